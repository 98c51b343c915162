#pragma once
// The application's wrappers of the PDF actions a link, a bookmark or a
// screen annotation runs, and the executer that runs them against the main
// document view. A wrapper reads its action once, under the document lock,
// when it is made; resolving and the question before anything is opened are
// DocumentActions.h's, so every caller asks the same way. Going to a page of
// the document is done at once; a remote go-to opens a PDF file in this
// program at its page, a launch a PDF in this program or another regular
// file with its default application, a URI an http, https or mailto
// address, a rendition its embedded clip, written into the private
// temporary folder; each only after the user confirmed the exact target.
// No action starts a program.

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

#include "Qira/Wrappers/DocumentActions.h"

namespace Corvane::Bast {
class Errors;
}
namespace Corvane::Varn::DAL {
class Action;
class GoToAction;
class RemoteGoToAction;
class LaunchAction;
class URIAction;
class RenditionAction;
class Destination;
}  // namespace Corvane::Varn::DAL

namespace Corvane::Qira {

class MainDocView;
class PdfDocument;
class Rendition;
class PDFAction;

using PDFActionPtr = std::shared_ptr<PDFAction>;

class PDFAction : public QObject, public std::enable_shared_from_this<PDFAction> {
    Q_OBJECT
public:
    // Kind numbers of the wrappers.
    enum { KindNone = 0, KindGoTo = 1, KindRemoteGoTo = 2, KindLaunch = 4, KindURI = 6, KindSubmitForm = 10,
           KindResetForm = 11, KindRendition = 15 };

    PDFAction(std::shared_ptr<Varn::DAL::Action> action, PdfDocument* document, QObject* parent);
    ~PDFAction() override;

    // A new wrapper of the class for the action's kind, the document its
    // parent; null for the kinds without one (and for no action).
    static PDFAction* Create(const std::shared_ptr<Varn::DAL::Action>& action, PdfDocument* document);

    std::shared_ptr<Varn::DAL::Action> GetNativeAction() const { return action; }
    int GetKind() const { return kind; }
    // The class name of the wrapper ("PDFGoToAction", ...).
    virtual QString GetKindName() const = 0;
    // What the action would do, as resolved when the wrapper was made.
    const DocumentActionTarget& GetTarget() const { return target; }
    // What became of the last run (Refused before the first).
    ActionOutcome GetLastOutcome() const { return lastOutcome; }

    // Performs the action against view; true when it was performed.
    virtual bool ExecuteAction(MainDocView* view) = 0;

signals:
    // The run of the action is over (the executer's runs of a held wrapper,
    // a form submission's end).
    void ActionExecutionTerminated(Corvane::Qira::PDFActionPtr action);

protected:
    PdfDocument* document;  // not owned
    std::shared_ptr<Varn::DAL::Action> action;
    int kind = KindNone;
    QList<QObject*> children;  // left empty by the wrappers here
    DocumentActionTarget target;
    ActionOutcome lastOutcome = ActionOutcome::Refused;
};

class PDFGoToAction : public PDFAction {
    Q_OBJECT
public:
    PDFGoToAction(std::shared_ptr<Varn::DAL::GoToAction> action, PdfDocument* document, QObject* parent);
    QString GetKindName() const override { return QStringLiteral("PDFGoToAction"); }
    // From 1; 0 when there is none or it is another file's.
    int GetDestinationPageNo(Bast::Errors* errors = nullptr) const;
    // Moves view to the page; false (nothing done) for page 0 or beyond the view.
    bool ExecuteAction(MainDocView* view) override;

private:
    std::shared_ptr<Varn::DAL::GoToAction> goTo;
};

// Opens a confirmed target the way DocumentActions.h does (remote go-to,
// launch and URI differ only in what they read).
class PDFOpeningAction : public PDFAction {
    Q_OBJECT
public:
    using PDFAction::PDFAction;
    bool ExecuteAction(MainDocView* view) override;
};

class PDFRemoteGoToAction : public PDFOpeningAction {
    Q_OBJECT
public:
    PDFRemoteGoToAction(std::shared_ptr<Varn::DAL::RemoteGoToAction> action, PdfDocument* document, QObject* parent);
    QString GetKindName() const override { return QStringLiteral("PDFRemoteGoToAction"); }
    int GetPageNo() const { return pageNo; }
    const QString& GetFile() const { return file; }
    bool GetNewWindow() const { return newWindow; }

private:
    std::shared_ptr<Varn::DAL::RemoteGoToAction> remote;
    int pageNo = 0;
    QString file;
    bool newWindow = false;
};

class PDFLaunchAction : public PDFOpeningAction {
    Q_OBJECT
public:
    PDFLaunchAction(std::shared_ptr<Varn::DAL::LaunchAction> action, PdfDocument* document, QObject* parent);
    QString GetKindName() const override { return QStringLiteral("PDFLaunchAction"); }
    const QString& GetFile() const { return file; }
    // The Windows launch parameters are read and never acted on.
    const QString& GetDefaultDirectory() const { return directory; }
    int GetOperation() const { return operation; }
    const QString& GetParameters() const { return parameters; }
    bool GetNewWindow() const { return newWindow; }

private:
    std::shared_ptr<Varn::DAL::LaunchAction> launch;
    QString file, directory, parameters;
    int operation = 0;
    bool newWindow = false;
};

class PDFURIAction : public PDFOpeningAction {
    Q_OBJECT
public:
    PDFURIAction(std::shared_ptr<Varn::DAL::URIAction> action, PdfDocument* document, QObject* parent);
    QString GetKindName() const override { return QStringLiteral("PDFURIAction"); }
    const QString& GetURI() const { return uri; }
    int GetIsMap() const { return isMap; }

private:
    std::shared_ptr<Varn::DAL::URIAction> uriAction;
    QString uri;
    int isMap = 0;
};

class PDFRenditionAction : public PDFAction {
    Q_OBJECT
public:
    PDFRenditionAction(std::shared_ptr<Varn::DAL::RenditionAction> action, PdfDocument* document, QObject* parent);
    QString GetKindName() const override { return QStringLiteral("PDFRenditionAction"); }
    // A new rendition wrapper (this its parent), or null.
    Rendition* GetRendition(Bast::Errors* errors = nullptr);
    // The clip written for playing; empty before the first run.
    const QString& GetMediaFilePath() const { return mediaPath; }
    // Whether the last run wrote the clip (false when it reused the file).
    bool GetLastRunExtracted() const { return extracted; }
    // Plays an embedded clip of a media rendition after the question;
    // false always, so the executer announces nothing.
    bool ExecuteAction(MainDocView* view) override;

signals:
    void PlayMediaInBoundingRect(QString file);

private:
    std::shared_ptr<Varn::DAL::RenditionAction> rendition;
    QString mediaPath;
    bool extracted = false;
};

// Shows a destination of the view's document as links, go-to actions and
// bookmarks all do: the position it names on its page (XYZ with a left or a
// top, FitH, FitR, ...), else the page. False when it names no page of the
// document (another file's destination, a page that is not there).
bool ShowDestination(MainDocView* view, PdfDocument* document,
                     const std::shared_ptr<Varn::DAL::Destination>& destination);

class ActionExecuter : public QObject {
    Q_OBJECT
public:
    ActionExecuter(MainDocView* view, QObject* parent);
    // Runs action against the view; emits ActionExecuted when it was done,
    // and, for a wrapper held by a PDFActionPtr, the wrapper's
    // ActionExecutionTerminated once the run is over, whatever its outcome.
    void ExecuteAction(PDFAction* action);

signals:
    void ActionExecuted(Corvane::Qira::PDFAction* action);

private:
    MainDocView* view;
};

}  // namespace Corvane::Qira

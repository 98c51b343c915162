#pragma once
// Running an action a document names (an outline item's, a link's) from the
// user interface: the action is first resolved under the document lock into
// what it would do, then done on the GUI thread. Going to a page of the
// document needs no question; a URI, a launch or a remote go-to opens its
// resolved target only after the user has confirmed it, and only when the
// target is allowed at all (http, https and mailto addresses, files by
// their resolved path). Nothing is started as a program or through a
// shell: a confirmed PDF file opens in this program (through the function
// SetOpenDocumentFunction installs), another confirmed file is handed to
// the desktop's default application. A launch target that is a program (an
// exec bit, an ELF or "#!" header, a desktop entry), a folder or missing is
// refused before anything is asked.

#include <QString>

#include <functional>
#include <memory>

class QUrl;

class QWidget;

namespace Corvane::Varn::DAL {
class Action;
}

namespace Corvane::Qira {

class PdfDocument;

struct DocumentActionTarget {
    // Pdf: a PDF file to open in this program at pageNo (from 1; 0 for its
    // first page). Media: a rendition's clip (the rendition wrapper plays it).
    enum Kind { None, Page, Uri, File, Pdf, Media, Unsupported };
    Kind kind = None;
    // The PDF name of the action's type ("GoTo", "URI", "Launch", "GoToR", ...).
    QString typeName;
    // The resolved address or path, exactly as the user is asked about it.
    QString target;
    quint32 pageNo = 0;
    // Whether the target may be opened at all (after the question).
    bool allowed = false;
    // Why a target is not allowed ("scheme", "relative", "executable",
    // "script", "desktop entry", "folder", "missing", "not a PDF file", ...).
    QString reason;
};

// What became of a target handed to OpenActionTarget.
enum class ActionOutcome { Opened, Declined, Refused, Failed };

// Never throws: a failure is logged and resolves to Unsupported.
DocumentActionTarget ResolveDocumentAction(const std::shared_ptr<Varn::DAL::Action>& action, PdfDocument* document);

// The question before a target is opened: true when the user agreed.
using ActionConfirmFunction = std::function<bool(const DocumentActionTarget& target, QWidget* parent)>;
// Replaces the question (tests and tools answer it); an empty function
// restores the message dialog. Returns the one before.
ActionConfirmFunction SetActionConfirmFunction(ActionConfirmFunction function);
// Asks the question (or the installed function): true when the user agreed.
bool ConfirmActionTarget(const DocumentActionTarget& target, QWidget* parent);

// Opens a confirmed PDF file in this program at a page (from 1; 0 for the
// first page); the main window installs it. Without one a Pdf target is
// refused. Returns the one before.
using OpenDocumentFunction = std::function<bool(const QString& path, quint32 pageNo)>;
OpenDocumentFunction SetOpenDocumentFunction(OpenDocumentFunction function);

// Opens a confirmed web address (http, https, mailto) on the desktop; true
// when the opening was started. A desktop without a browser for it tells the
// user so. Tools install a function of their own; an empty one restores the
// desktop's. Returns the one before.
using OpenWebAddressFunction = std::function<bool(const QUrl& url, QWidget* parent)>;
OpenWebAddressFunction SetOpenWebAddressFunction(OpenWebAddressFunction function);

// The checks of a launch target on the file system: an empty reason when a
// readable regular file that is no program (ProgramFileRefusal on its name
// and content), else why it is refused.
QString LaunchTargetRefusal(const QString& path);

// Opens a Uri, File or Pdf target once confirmed; a refused target or one
// of another kind shows "The action is not supported." and opens nothing.
ActionOutcome OpenActionTarget(const DocumentActionTarget& target, QWidget* parent);

// Opens a Uri or File target once confirmed; shows "The action is not
// supported." for a target that is refused or of another kind. Page targets
// are the caller's (it knows its view). True when something was opened.
bool OpenConfirmedActionTarget(const DocumentActionTarget& target, QWidget* parent);

}  // namespace Corvane::Qira

/*
 * Turns the action behind a document's link into a target the user can be asked about, then opens
 * that target. ResolveDocumentAction fills kind, target, page, permission and refusal reason under
 * the document lock and opens nothing. OpenActionTarget takes that result, refuses or asks, checks
 * a file on disk a second time after the answer, and hands it to the program, a web address opener
 * or the desktop. The question and two of the openers can be replaced through setters; these
 * functions are process-wide state with no lock around them.
 */
#include "Qira/Wrappers/DocumentActions.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>

#include "Qira/Common/ProgramFiles.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/WrapperFailures.h"
#include "varn/adp/Action.h"
#include "varn/dal/Action.h"
#include "varn/dal/Destination.h"
#include "varn/dal/FileSpecUrl.h"

namespace Corvane::Qira {

namespace {

// A function-local static is built on first use, so a setter may run before this file's own
// globals exist. The reference lets setter and reader share one object. While it is empty,
// AskToOpen puts the question.
ActionConfirmFunction& ConfirmFunction()
{
    static ActionConfirmFunction function;
    return function;
}

// While this is empty, OpenActionTarget refuses PDF targets, since nothing here can show them.
OpenDocumentFunction& DocumentOpener()
{
    static OpenDocumentFunction function;
    return function;
}

// While this is empty, web addresses go to OpenWebAddressOnDesktop.
OpenWebAddressFunction& WebAddressOpener()
{
    static OpenWebAddressFunction function;
    return function;
}

void TellNoBrowser(const QString& address, QWidget* parent)
{
    ErrorMessageDialog::ShowMessage(
        QObject::tr("%1 could not be opened: no web browser or mail program is set up on this computer.").arg(address),
        parent);
}

// The desktop's way. On X11 desktops the opener (xdg-open) is watched: it
// ends with an error when no program takes the address, which Qt's own
// opening does not report.
bool OpenWebAddressOnDesktop(const QUrl& url, QWidget* parent)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        // Owned by the application and not by the parent widget, so closing the window does not
        // end the opener. Each of the two handlers below deletes it.
        auto* process = new QProcess(QCoreApplication::instance());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        // The opener may end long after this function returned; the pointer reads null once the
        // widget is gone, and the message then has no parent.
        const QPointer<QWidget> owner(parent);
        const QString shown = url.toDisplayString();
        QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                         [process, owner, shown](int code, QProcess::ExitStatus status) {
                             process->deleteLater();
                             if (status != QProcess::NormalExit || code != 0) TellNoBrowser(shown, owner);
                         });
        QObject::connect(process, &QProcess::errorOccurred, process, [process, owner, shown](QProcess::ProcessError e) {
            // A process that failed to start sends no finished signal, so it is reported here. A
            // crash sends both signals and is left to the finished handler; otherwise the user
            // would be told twice.
            if (e != QProcess::FailedToStart) return;
            process->deleteLater();
            TellNoBrowser(shown, owner);
        });
        // The encoded address goes as one argument, with no shell to split or expand it.
        process->start(opener, {url.toString(QUrl::FullyEncoded)});
        // True says only that the start was requested. A later failure reaches the user through
        // the handlers, not through the result.
        return true;
    }
#endif
    if (QDesktopServices::openUrl(url)) return true;
    TellNoBrowser(url.toDisplayString(), parent);
    return false;
}

// A link's address as documents write it: characters a URL may not hold
// ('|', a lone '%', '^', quotes) are percent-encoded, as browsers do. The
// question and the opening both parse it so, and so name the same host.
QUrl WebAddressOf(const QString& address) { return QUrl(address, QUrl::TolerantMode); }

bool AskToOpen(const DocumentActionTarget& target, QWidget* parent)
{
    QString text;
    switch (target.kind) {
    case DocumentActionTarget::Uri: {
        text = QObject::tr("Open the address %1?").arg(target.target);
        // Where it goes, as the address is parsed for opening (host names in
        // their ASCII form): the text alone can hide it.
        const QUrl url = WebAddressOf(target.target);
        // A mailto address has no host; its recipients stand in the path. An address with neither
        // shows just the first line.
        if (url.scheme() == QLatin1String("mailto"))
            text += QLatin1String("\n\n") + QObject::tr("Recipients: %1").arg(url.path(QUrl::FullyDecoded));
        else if (!url.host().isEmpty())
            text += QLatin1String("\n\n") + QObject::tr("Host: %1").arg(url.host(QUrl::EncodeUnicode));
        break;
    }
    case DocumentActionTarget::Pdf:
        // A page number of 0 means none is known and is shown as page 1; the opener still receives
        // the 0.
        text = QObject::tr("Open the document %1 at page %2?").arg(target.target).arg(std::max(target.pageNo, 1u));
        break;
    case DocumentActionTarget::Media: text = QObject::tr("Play the media file %1?").arg(target.target); break;
    default: text = QObject::tr("Open the file %1 with its default application?").arg(target.target); break;
    }
    // No is the default button, and any answer but Yes counts as a refusal.
    return QuestionMessageDialog::Ask(text, QuestionMessageDialog::Yes | QuestionMessageDialog::No,
                                      QuestionMessageDialog::No, QString(), parent) == QuestionMessageDialog::Yes;
}

void SetResolved(DocumentActionTarget& out, const Varn::DAL::ActionTarget& resolved, DocumentActionTarget::Kind kind)
{
    out.kind = kind;
    out.target = WStringToQString(resolved.text);
    out.allowed = resolved.allowed;
    out.reason = QString::fromStdString(resolved.reason);
    // A refused file always leaves with a reason, "refused" when the library gave none. A web
    // address keeps the library's reason even when that is empty.
    if (resolved.allowed || kind == DocumentActionTarget::Uri) return;
    if (out.reason.isEmpty()) out.reason = QStringLiteral("refused");
}

bool IsPdfName(const QString& path) { return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive); }

// A resolved file: a PDF opens in this program, another file (launch only)
// with the desktop's application once it passed the program checks.
void ClassifyFile(DocumentActionTarget& out, bool launch, bool url)
{
    // A target already refused keeps the kind and reason SetResolved gave it.
    if (!out.allowed) return;
    // An address has no file on disk, so it must leave before the checks below.
    if (url) {
        out.kind = DocumentActionTarget::Uri;
        return;
    }
    // Runs before the name is looked at, so a PDF has to pass the same checks as any other file.
    const QString refusal = LaunchTargetRefusal(out.target);
    if (!refusal.isEmpty()) {
        out.allowed = false;
        out.reason = refusal;
        return;
    }
    if (IsPdfName(out.target)) {
        // With the name "a.txt", a launch keeps the kind File, while a remote go-to is refused
        // here.
        out.kind = DocumentActionTarget::Pdf;
    } else if (!launch) {
        out.allowed = false;
        out.reason = QStringLiteral("not a PDF file");
    }
}

}  // namespace

DocumentActionTarget ResolveDocumentAction(const std::shared_ptr<Varn::DAL::Action>& action, PdfDocument* document)
{
    static constexpr const char* fn = "Corvane::Qira::ResolveDocumentAction";
    DocumentActionTarget out;
    if (!action || document == nullptr) return out;
    // Stays the answer for action types not handled below and for a go-to without a local
    // destination.
    out.kind = DocumentActionTarget::Unsupported;
    QIRA_ACTION_OR_VALUE(fn, nullptr, false, [&] {
        // Held while the action's objects are read. Nothing in this block may take the conversion
        // lock, which comes before this one.
        auto lock = document->Lock();
        if (const auto& source = action->GetSource()) out.typeName = QString::fromLatin1(source->TypeName());
        // Files an action names are resolved against the document's folder.
        const std::wstring documentPath =
            QStringToWString(QFileInfo(document->GetFilePathName()).absoluteFilePath());
        using Varn::DAL::ActionType;
        switch (action->GetType()) {
        case ActionType::GoTo:
            if (const auto* goTo = dynamic_cast<const Varn::DAL::GoToAction*>(action.get())) {
                const auto& dest = goTo->GetDestination();
                if (dest && !dest->IsRemote()) {
                    out.kind = DocumentActionTarget::Page;
                    out.pageNo = dest->GetPageNo();
                    // Page numbers start at 1, so 0 means the destination leads to no page.
                    out.allowed = out.pageNo != 0;
                }
            }
            break;
        case ActionType::URI:
            if (const auto* uri = dynamic_cast<const Varn::DAL::URIAction*>(action.get()))
                SetResolved(out, uri->GetTarget(), DocumentActionTarget::Uri);
            break;
        case ActionType::Launch:
            if (const auto* launch = dynamic_cast<const Varn::DAL::LaunchAction*>(action.get())) {
                SetResolved(out, launch->GetTarget(documentPath), DocumentActionTarget::File);
                ClassifyFile(out, true, launch->IsURL());
            }
            break;
        case ActionType::RemoteGoTo:
            if (const auto* remote = dynamic_cast<const Varn::DAL::RemoteGoToAction*>(action.get())) {
                SetResolved(out, remote->GetTarget(documentPath), DocumentActionTarget::File);
                ClassifyFile(out, false, remote->IsURL());
                // Must follow ClassifyFile, which is what turns the kind from File to Pdf.
                if (out.kind == DocumentActionTarget::Pdf && remote->GetDestination()) {
                    // A named destination of another file cannot be looked
                    // up here: the file opens at its first page.
                    try {
                        out.pageNo = remote->GetDestination()->GetPageNo();
                    } catch (const Bast::Errors&) {
                        out.pageNo = 0;
                    }
                }
            }
            break;
        case ActionType::Rendition:
            // Carries no target text, and OpenActionTarget does not open this kind.
            out.kind = DocumentActionTarget::Media;
            out.allowed = true;
            break;
        default: break;
        }
        return true;
    });
    return out;
}

// Hands back the previous function so that a caller can restore it; an empty one brings AskToOpen
// back.
ActionConfirmFunction SetActionConfirmFunction(ActionConfirmFunction function)
{
    return std::exchange(ConfirmFunction(), std::move(function));
}

bool ConfirmActionTarget(const DocumentActionTarget& target, QWidget* parent)
{
    const ActionConfirmFunction& confirm = ConfirmFunction();
    return confirm ? confirm(target, parent) : AskToOpen(target, parent);
}

OpenWebAddressFunction SetOpenWebAddressFunction(OpenWebAddressFunction function)
{
    return std::exchange(WebAddressOpener(), std::move(function));
}

OpenDocumentFunction SetOpenDocumentFunction(OpenDocumentFunction function)
{
    return std::exchange(DocumentOpener(), std::move(function));
}

// Returns an empty string when nothing speaks against opening the file, else the first reason
// found. RefusalMessage compares against the word "missing", so the two must change together.
QString LaunchTargetRefusal(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // stat follows symbolic links, so the file behind a link is judged and a dangling link counts
    // as missing.
    if (::stat(native.constData(), &st) != 0) return QStringLiteral("missing");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("folder");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("not a regular file");
    // One execute bit of the three is enough: mode 0744 is refused, 0644 passes.
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return QStringLiteral("executable");
    // A name with bidi controls or zero-width characters reads otherwise in
    // the question than what it is.
    for (const wchar_t c : QStringToWString(path))
        if (Varn::DAL::IsHiddenCodePoint(c)) return QStringLiteral("invisible characters");
    // Stands after the regular-file test because opening a named pipe can wait for a writer.
    if (!QFile(path).open(QIODevice::ReadOnly)) return QStringLiteral("unreadable");
    return ProgramFileRefusal(path);
}

namespace {

// What a refused target tells the user: a file that is not there is named,
// unless its name holds characters that would show it as another; any other
// refusal keeps the plain sentence.
QString RefusalMessage(const DocumentActionTarget& target, const QString& reason)
{
    // The reason is a separate parameter because the second check in OpenActionTarget finds one
    // that the target does not carry.
    if (reason == QLatin1String("missing") && target.kind != DocumentActionTarget::Uri && !target.target.isEmpty()) {
        bool plain = true;
        for (const wchar_t c : QStringToWString(target.target)) plain = plain && !Varn::DAL::IsHiddenCodePoint(c);
        if (plain) return QObject::tr("The file %1 cannot be found.").arg(target.target);
    }
    return QObject::tr("The action is not supported.");
}

}  // namespace

// Refused comes with a message, Declined is silent, and Failed adds no message of its own.
ActionOutcome OpenActionTarget(const DocumentActionTarget& target, QWidget* parent)
{
    // Page, Media and Unsupported targets end as refused, even when allowed is set.
    const bool opens = target.kind == DocumentActionTarget::Uri || target.kind == DocumentActionTarget::File ||
                       (target.kind == DocumentActionTarget::Pdf && DocumentOpener());
    if (!opens || !target.allowed || target.target.isEmpty()) {
        ErrorMessageDialog::ShowMessage(RefusalMessage(target, target.reason), parent);
        return ActionOutcome::Refused;
    }
    // fromLocalFile keeps characters such as '#' or '%' as part of the file name; parsed as an
    // address, they would have a meaning of their own.
    const QUrl url = target.kind == DocumentActionTarget::Uri ? WebAddressOf(target.target)
                                                              : QUrl::fromLocalFile(target.target);
    if (!url.isValid()) {
        ErrorMessageDialog::ShowMessage(QObject::tr("The action is not supported."), parent);
        return ActionOutcome::Refused;
    }
    if (!ConfirmActionTarget(target, parent)) return ActionOutcome::Declined;
    // The file may have been changed while the question was open.
    if (target.kind != DocumentActionTarget::Uri) {
        // A file deleted meanwhile gives "missing" here, and the user is told its name.
        if (const QString refusal = LaunchTargetRefusal(target.target); !refusal.isEmpty()) {
            ErrorMessageDialog::ShowMessage(RefusalMessage(target, refusal), parent);
            return ActionOutcome::Refused;
        }
    }
    bool done = false;
    if (target.kind == DocumentActionTarget::Pdf) {
        const OpenDocumentFunction opener = DocumentOpener();
        done = opener && opener(target.target, target.pageNo);
    } else if (target.kind == DocumentActionTarget::Uri) {
        const OpenWebAddressFunction& opener = WebAddressOpener();
        done = opener ? opener(url, parent) : OpenWebAddressOnDesktop(url, parent);
    } else {
        done = QDesktopServices::openUrl(url);
    }
    return done ? ActionOutcome::Opened : ActionOutcome::Failed;
}

// Folds refused, declined and failed into false, for callers that need no distinction.
bool OpenConfirmedActionTarget(const DocumentActionTarget& target, QWidget* parent)
{
    return OpenActionTarget(target, parent) == ActionOutcome::Opened;
}

}  // namespace Corvane::Qira

/*
 * Lists the actions of a page's links and screen annotations and runs chosen ones through the
 * view's executer, printing a line for what would otherwise reach the desktop. ActionsProgram
 * starts the application and hands the words to ActionsCommand, which checks them, opens the
 * document, installs printing hooks for messages, questions and opened documents, and then lists
 * and runs. A --run number is an index into the same vector of wrappers that the listing numbers.
 * The hooks are set globally, so they are emptied again before the command returns.
 */
#include "tools/qt/ActionCommands.h"
#include "tools/qt/CommandText.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "Qira/Annotations/desktopurlrecorder.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Common/Common.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Main/Application.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/Startup.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/ActionExecuter.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/dal/LinkAnnotation.h"
#include "varn/dal/MediaAnnotations.h"

using namespace Corvane::Qira;
namespace Bast = Corvane::Bast;

namespace TavroQt {

namespace {

QString KindText(DocumentActionTarget::Kind kind)
{
    switch (kind) {
    case DocumentActionTarget::Page: return QStringLiteral("page");
    case DocumentActionTarget::Uri: return QStringLiteral("uri");
    case DocumentActionTarget::File: return QStringLiteral("file");
    case DocumentActionTarget::Pdf: return QStringLiteral("pdf");
    case DocumentActionTarget::Media: return QStringLiteral("media");
    case DocumentActionTarget::Unsupported: return QStringLiteral("unsupported");
    default: return QStringLiteral("none");
    }
}

// The path itself is examined, so a symbolic link reports its own mode and not that of its target.
// The mask drops the file type: 0100600 becomes 0600 and is padded to four octal digits, "0600". A
// path that cannot be examined gives "-".
QString ModeOf(const QString& path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0) return QStringLiteral("-");
    return QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

// The wrapper's run, as one line.
void Report(const PDFAction& action, bool done)
{
    const DocumentActionTarget& target = action.GetTarget();
    const ActionOutcome outcome = action.GetLastOutcome();
    // A go-to action is judged by done, which the caller's signal handler sets, and not by the
    // outcome; it has its whole line here.
    if (const auto* goTo = dynamic_cast<const PDFGoToAction*>(&action)) {
        if (done) PrintLine(QStringLiteral("goto page %1").arg(goTo->GetDestinationPageNo()));
        else PrintLine(QStringLiteral("refused page %1").arg(goTo->GetDestinationPageNo()));
        return;
    }
    if (const auto* rendition = dynamic_cast<const PDFRenditionAction*>(&action)) {
        // This line about the media file comes before the outcome, so a failed run can print two
        // lines: the file, then "failed". An empty path that was not extracted prints nothing.
        if (outcome == ActionOutcome::Opened || outcome == ActionOutcome::Failed) {
            const QString& path = rendition->GetMediaFilePath();
            if (rendition->GetLastRunExtracted()) PrintLine(QStringLiteral("extracted %1 %2").arg(path, ModeOf(path)));
            else if (!path.isEmpty()) PrintLine(QStringLiteral("reused %1 %2").arg(path, ModeOf(path)));
        }
    }
    switch (outcome) {
    case ActionOutcome::Declined: PrintLine(QStringLiteral("declined")); break;
    case ActionOutcome::Refused:
        PrintLine(QStringLiteral("refused ") + (target.reason.isEmpty() ? QStringLiteral("unsupported") : target.reason));
        break;
    case ActionOutcome::Failed: PrintLine(QStringLiteral("failed")); break;
    // Silent, because the hooks and the URL recorder set up in ActionsCommand print what was
    // opened.
    case ActionOutcome::Opened: break;
    }
}

}  // namespace

int ActionsProgram(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), [](Application&, const QStringList& args) {
                                                           return ActionsCommand(args);
                                                       }});
    // ActionsCommand returns 2 for bad arguments without printing anything, so the usage line is
    // added here.
    if (rc == 2)
        std::fprintf(stderr, "usage: tavro-qt actions FILE --page N [--run K ...] [--confirm yes|no]\n");
    return rc;
}

int ActionsCommand(const QStringList& args)
{
    // The file is args[2], and --page with its number must follow it directly; the other options
    // start at args[5].
    if (args.size() < 5 || args[3] != QLatin1String("--page")) return 2;
    bool ok = false;
    const int pageNo = args[4].toInt(&ok);
    if (!ok || pageNo < 1) return 2;
    QList<int> runs;
    bool yes = false;
    for (int i = 5; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--run") && i + 1 < args.size()) {
            // The runs keep the order and the repeats of the command line: "--run 2 --run 0 --run
            // 2" runs three times. 0 is valid because the listing counts from 0.
            const int k = args[++i].toInt(&ok);
            if (!ok || k < 0) return 2;
            runs << k;
        } else if (args[i] == QLatin1String("--confirm") && i + 1 < args.size()) {
            const QString answer = args[++i];
            if (answer != QLatin1String("yes") && answer != QLatin1String("no")) return 2;
            // The last --confirm counts; without one the answer is no.
            yes = answer == QLatin1String("yes");
        } else {
            return 2;
        }
    }
    PdfDocument* document = nullptr;
    try {
        document = new PdfDocument(args[2], QString(), nullptr);
    } catch (const Bast::Errors& e) {
        std::fprintf(stderr, "tavro-qt: %s: %s\n", args[2].toUtf8().constData(), ErrorsToQString(e).toUtf8().constData());
        return 1;
    }
    // pageNo is at least 1 here, so the cast cannot wrap. No view owns the document yet, so this
    // path deletes it itself.
    if (quint32(pageNo) > document->GetPageCount()) {
        std::fprintf(stderr, "tavro-qt: the document has %u pages\n", document->GetPageCount());
        delete document;
        return 1;
    }
    // The view owns the document from here on.
    std::unique_ptr<MainDocView> view(MainDocView::Create(document, nullptr, nullptr));

    // Nothing reaches the desktop: what would open is told.
    ErrorMessageDialog::SetDisplay([](const QString& text, QWidget*) {
        // Line breaks become spaces so that one message stays one line of output.
        PrintLine(QStringLiteral("message: ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    });
    SetActionConfirmFunction([yes](const DocumentActionTarget& target, QWidget*) {
        PrintLine(QStringLiteral("asked %1 %2").arg(KindText(target.kind), target.target));
        return yes;
    });
    SetOpenDocumentFunction([](const QString& path, quint32 page) {
        // Page 0 is told as page 1, and true tells the caller that the document was opened.
        PrintLine(QStringLiteral("open-pdf %1 page %2").arg(path).arg(std::max(page, 1u)));
        return true;
    });
    DesktopUrlRecorder urls;
    QObject::connect(&urls, &DesktopUrlRecorder::Opened,
                     [](const QUrl& url) { PrintLine(QStringLiteral("opened ") + url.toString(QUrl::FullyEncoded)); });

    int rc = 0;
    {
        // The block ends before the hooks are emptied and before the view goes, so the wrappers
        // are destroyed while the document they were created with still exists.
        std::vector<std::unique_ptr<PDFAction>> wrappers;
        try {
            const std::shared_ptr<PdfPage> page = document->GetPdfPage(quint32(pageNo));
            const auto all = page ? page->GetAnnotations() : nullptr;
            if (all) {
                for (const AnnotationPtr& a : *all) {
                    std::shared_ptr<Corvane::Varn::DAL::Action> action;
                    if (auto link = std::dynamic_pointer_cast<LinkAnnotation>(a)) {
                        // A link whose action cannot be read is left out, as
                        // the view leaves it; the others are still listed.
                        try {
                            // The lock covers only the reading of the typed action and is released
                            // before the wrapper is created.
                            auto lock = document->Lock();
                            action = link->GetTyped()->GetAction();
                        } catch (const Bast::Errors&) {
                            continue;
                        }
                    }
                    else if (auto screen = std::dynamic_pointer_cast<ScreenAnnotation>(a)) {
                        auto lock = document->Lock();
                        action = screen->GetTyped()->GetAction();
                    }
                    // An annotation without an action takes no number: a link with an action, a
                    // note and a screen with an action are listed as 0 and 1.
                    if (!action) continue;
                    wrappers.emplace_back(PDFAction::Create(action, document));
                }
            }
        } catch (const Bast::Errors& e) {
            std::fprintf(stderr, "tavro-qt: %s\n", ErrorsToQString(e).toUtf8().constData());
            // Collecting stops here, but the wrappers gathered so far are still listed and run;
            // the exit code stays 1.
            rc = 1;
        }
        for (std::size_t k = 0; k < wrappers.size(); ++k) {
            const PDFAction* w = wrappers[k].get();
            // A null wrapper keeps its place in the vector, so the numbers after it do not shift.
            if (w == nullptr) {
                PrintLine(QStringLiteral("action %1 - none").arg(k));
                continue;
            }
            const DocumentActionTarget& t = w->GetTarget();
            // The three texts go in with one call, so a percent sign in the target, as in "a%20b",
            // is not taken for a placeholder.
            QString line = QStringLiteral("action %1 %2 %3 %4").arg(k).arg(w->GetKindName(), KindText(t.kind), t.target);
            if (t.kind == DocumentActionTarget::Page || t.kind == DocumentActionTarget::Pdf)
                line += QStringLiteral(" page %1").arg(t.pageNo);
            line += t.allowed ? QStringLiteral(" allowed") : QStringLiteral(" refused ") + t.reason;
            // An action refused without a reason would leave a space at the end.
            PrintLine(line.trimmed());
        }
        ActionExecuter* executer = view->GetActionExecuter();
        for (const int k : runs) {
            // k was checked to be non-negative, so the cast is exact. A number out of range or a
            // null wrapper prints a line and leaves the exit code alone.
            if (std::size_t(k) >= wrappers.size() || !wrappers[std::size_t(k)]) {
                PrintLine(QStringLiteral("refused no action %1").arg(k));
                continue;
            }
            PDFAction* w = wrappers[std::size_t(k)].get();
            bool done = false;
            // The handler writes to the local done, so it must be disconnected before this pass
            // ends. With w as context, the disconnect below removes just this connection. Only a
            // signal sent before ExecuteAction returns can count.
            QObject::connect(executer, &ActionExecuter::ActionExecuted, w, [&done, w](PDFAction* a) {
                if (a == w) done = true;
            });
            executer->ExecuteAction(w);
            QObject::disconnect(executer, nullptr, w, nullptr);
            Report(*w, done);
        }
    }
    // The early returns above all come before the hooks are set, so this is the one place that
    // empties them.
    SetActionConfirmFunction({});
    SetOpenDocumentFunction({});
    ErrorMessageDialog::SetDisplay({});
    return rc;
}

}  // namespace TavroQt

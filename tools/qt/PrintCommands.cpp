/*
 * Prints a document through the reader's PrintController with no dialog shown. ParseArgs turns the
 * command line into a PrintArgs, Print opens the file in a view, and a hook answers the print
 * dialog from those same arguments. Printing runs on while the event loop turns: the controller's
 * signals count the pages and set a flag, and WaitUntil returns once that flag is set or time runs
 * out. The hook refers to Print's local arguments, so it is taken down on each way out after
 * printing was tried.
 */
#include "tools/qt/PrintCommands.h"

#include <QPrinter>

#include <cstdio>
#include <memory>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/PrintController.h"
#include "Qira/Main/Startup.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "tools/qt/PageGrab.h"

using namespace Corvane::Qira;

namespace TavroQt {

// The seven leading blanks line this text up below another usage line. PrintCommand skips six of
// them and puts "usage:" in their place.
const char* const kPrintUsage =
    "       tavro-qt print FILE -o OUT.pdf [--pages A-B|--current N] [--paper letter|a4] [--landscape]\n"
    "                [--page-paper] [--dpi N] [--cancel-after K] [--printer NAME]\n";

namespace {

// Two pairs exclude each other: out against printerName, and current against first and last.
// ParseArgs enforces both.
struct PrintArgs {
    QString file, out, printerName;
    quint32 first = 0, last = 0, current = 0;  // 0: all pages
    bool landscape = false;
    bool pagePaper = false;  // each page on a paper of its own size
    QPageSize::PageSizeId paper = QPageSize::Letter;
    int dpi = PrintController::kDefaultRenderDpi;
    int cancelAfter = 0;
};

bool ParseArgs(const QStringList& args, PrintArgs& a)
{
    for (int i = 2; i < args.size(); ++i) {
        const QString& arg = args[i];
        // A word without a leading dash is the file; a second such word is an error.
        if (!arg.startsWith(QLatin1Char('-'))) {
            if (!a.file.isEmpty()) return false;
            a.file = arg;
            continue;
        }
        if (arg == QLatin1String("--landscape")) {
            a.landscape = true;
            continue;
        }
        if (arg == QLatin1String("--page-paper")) {
            a.pagePaper = true;
            continue;
        }
        // The options below all take a value, so it is fetched before the option is recognised,
        // and an option at the very end fails here.
        if (i + 1 >= args.size()) return false;
        const QString value = args[++i];
        bool ok = true;
        if (arg == QLatin1String("-o")) a.out = value;
        else if (arg == QLatin1String("--printer")) a.printerName = value;
        else if (arg == QLatin1String("--pages")) {
            // "3-7" gives first 3 and last 7. "5" has one part, so both become 0 and the test
            // fails, as it does for "7-3" or "0-4". ok2 first holds the part count's verdict and
            // then that of the second number.
            const QStringList parts = value.split(QLatin1Char('-'));
            bool ok2 = parts.size() == 2;
            a.first = ok2 ? parts[0].toUInt(&ok) : 0;
            a.last = ok2 ? parts[1].toUInt(&ok2) : 0;
            ok = ok && ok2 && a.first >= 1 && a.first <= a.last;
        } else if (arg == QLatin1String("--current")) {
            a.current = value.toUInt(&ok);
            ok = ok && a.current >= 1;
        } else if (arg == QLatin1String("--paper")) {
            if (value == QLatin1String("letter")) a.paper = QPageSize::Letter;
            else if (value == QLatin1String("a4")) a.paper = QPageSize::A4;
            else return false;
        } else if (arg == QLatin1String("--dpi")) {
            a.dpi = value.toInt(&ok);
            ok = ok && a.dpi >= 10 && a.dpi <= 1200;
        } else if (arg == QLatin1String("--cancel-after")) {
            a.cancelAfter = value.toInt(&ok);
            ok = ok && a.cancelAfter >= 1;
        } else return false;
        if (!ok) return false;
    }
    if (a.current != 0 && a.first != 0) return false;
    // Exactly one target has to be named: a file or a printer.
    return !a.file.isEmpty() && (a.out.isEmpty() != a.printerName.isEmpty());
}

int Print(Application&, const QStringList& args)
{
    PrintArgs a;
    if (!ParseArgs(args, a)) return 2;
    MainDocView* view = nullptr;
    try {
        view = MainDocView::Create(new PdfDocument(a.file, QString(), nullptr), nullptr, nullptr);
    } catch (const Corvane::Bast::Errors& e) {
        std::fprintf(stderr, "tavro-qt: %s: %s\n", a.file.toUtf8().constData(), ErrorsToQString(e).toUtf8().constData());
        return 1;
    }
    // Declared before the controller below, so the view is destroyed after it.
    std::unique_ptr<MainDocView> owner(view);
    const quint32 count = view->GetPageCount();
    // Numbers that were not given are 0 and pass. With five pages, "--pages 3-7" stops here
    // because 7 is more than 5.
    if (a.current > count || a.last > count) {
        std::fprintf(stderr, "tavro-qt: the document has %u pages\n", count);
        return 1;
    }
    // The hook prints the current page it is handed, not a.current, so the document has to be
    // moved to that page first.
    if (a.current != 0) view->GetDocument()->SetCurrentPageNo(a.current);
    MainUIOptions::GetInstance()->SetPaperSize(int(a.paper));
    MainUIOptions::GetInstance()->SetPageOrientation(int(a.landscape ? QPageLayout::Landscape : QPageLayout::Portrait));

    // The print dialog answered by the options.
    PrintController::SetPrintDialogHook([&a](QPrinter& printer, QWidget*, quint32 pageCount, quint32 current) {
        // Runs inside PrintDocument. The output is chosen here, then the page range: one page, the
        // range given, or 1 up to the page count.
        if (a.printerName.isEmpty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(a.out);
        } else {
            printer.setOutputFormat(QPrinter::NativeFormat);
            printer.setPrinterName(a.printerName);
        }
        if (a.current != 0) return PrintChoice{true, current, current};
        if (a.first != 0) return PrintChoice{true, a.first, a.last};
        return PrintChoice{true, 1, pageCount};
    });
    PrintController controller(nullptr);
    controller.SetRenderDpi(a.dpi);
    // The paper of the options, as a page setup chooses it, unless each page
    // is to keep its own (the window's way until then).
    controller.SetPaperChosen(!a.pagePaper);
    controller.SetShowErrors(false);
    int printed = 0;
    bool done = false;
    // Connected before printing starts, so that no page is missed. With "--cancel-after 2" page 1
    // passes and the signal for page 2 cancels.
    QObject::connect(&controller, &PrintController::PagePrinted, &controller, [&](int n) {
        printed = n;
        if (a.cancelAfter != 0 && n >= a.cancelAfter) controller.Cancel();
    });
    QObject::connect(&controller, &PrintController::PrintFinished, &controller, [&] { done = true; });
    view->resize(800, 600);
    view->show();
    // A refusal here means no run was started, so there is nothing to wait for or cancel.
    if (!controller.PrintDocument(view)) {
        PrintController::SetPrintDialogHook({});
        std::fprintf(stderr, "tavro-qt: nothing was printed\n");
        return 1;
    }
    // Refused while the run is under way.
    if (controller.PrintDocument(view)) std::fprintf(stderr, "tavro-qt: a second print was started\n");
    // Gives the run up to ten minutes.
    const bool finished = WaitUntil([&] { return done; }, 600000);
    PrintController::SetPrintDialogHook({});
    if (!finished) {
        // The run is ended before this function's locals go, since the signal handlers write to
        // them.
        controller.CancelAndWait();
        std::fprintf(stderr, "tavro-qt: the print did not finish\n");
        return 1;
    }
    // Finishing is not success by itself. Errors turn the result into 1 and suppress the page
    // count, while a cancelled run without errors still reports its pages.
    if (!controller.GetLastErrors().empty()) {
        std::fprintf(stderr, "tavro-qt: %s\n", ErrorsToQString(controller.GetLastErrors()).toUtf8().constData());
        return 1;
    }
    std::printf("printed: %d pages\n", printed);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int PrintCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), Print});
    if (rc == 2) std::fprintf(stderr, "usage:%s", kPrintUsage + 6);
    return rc;
}

}  // namespace TavroQt

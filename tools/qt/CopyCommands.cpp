/*
 * Turns command-line arguments into a page selection, runs the view's clipboard conversion on it
 * and writes the resulting text to standard output. CopyCommand starts the program with RunCopy as
 * its body, and RunCopy has ParseCopy check the arguments before a document is opened. The
 * document then passes to a view, whose controller converts the selection while RunCopy waits. Two
 * temporary handlers report errors and scanned pages back through local flags, which decide the
 * exit code and whether the clipboard is read.
 */
#include "tools/qt/CopyCommands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cmath>
#include <cstdio>
#include <memory>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Conversion/ClipboardConversion.h"
#include "Qira/Conversion/ConversionSelection.h"
#include "Qira/Conversion/ConversionSelectionController.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Main/Startup.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "tools/qt/PageGrab.h"

using namespace Corvane::Qira;

namespace TavroQt {

namespace {

struct CopyRequest {
    QString file;
    // Kept as text, since checking a range needs the page count, known only once the document is
    // open.
    QStringList pageRanges;
    QList<QPair<quint32, QRectF>> rects;
};

// Returns false for an unknown option, an option short of values, a second file name, or when no
// file or nothing to select was given.
bool ParseCopy(const QStringList& args, CopyRequest& r)
{
    for (int i = 2; i < args.size(); ++i) {
        const QString& name = args[i];
        if (name == QLatin1String("--pages") && i + 1 < args.size()) {
            r.pageRanges << args[++i];
        } else if (name == QLatin1String("--rect") && i + 5 < args.size()) {
            bool ok = true;
            const quint32 page = args[i + 1].toUInt(&ok);
            double v[4] = {};
            for (int k = 0; k < 4 && ok; ++k) {
                v[k] = args[i + 2 + k].toDouble(&ok);
                ok = ok && std::isfinite(v[k]);
            }
            if (!ok || page == 0) return false;
            r.rects.append({page, QRectF(v[0], v[1], v[2], v[3])});
            // Steps to the last value, and the loop's own increment goes past it. With --rect at
            // index 3, the page is at 4, the numbers at 5 to 8, and reading resumes at 9. Negative
            // coordinates are thus never taken for options.
            i += 5;
        } else if (!name.startsWith(QLatin1Char('-')) && r.file.isEmpty()) {
            r.file = name;
        } else {
            return false;
        }
    }
    return !r.file.isEmpty() && (!r.pageRanges.isEmpty() || !r.rects.isEmpty());
}

int RunCopy(Application&, const QStringList& args)
{
    CopyRequest request;
    if (!ParseCopy(args, request)) return 2;
    PdfDocument* document = nullptr;
    try {
        document = new PdfDocument(request.file, QString(), nullptr);
    } catch (const Corvane::Bast::Errors& e) {
        std::fprintf(stderr, "tavro-qt: %s: %s\n", request.file.toUtf8().constData(),
                     ErrorsToQString(e).toUtf8().constData());
        return 1;
    }
    const quint32 count = document->GetPageCount();
    // The view owns the document.
    std::unique_ptr<MainDocView> view(MainDocView::Create(document, nullptr, nullptr));
    view->resize(800, 600);
    view->show();
    view->Initialize();
    ConversionSelection* selection = document->GetConversionSelection();
    for (const QString& text : request.pageRanges) {
        ConversionSelectionController::PageRanges ranges;
        ConversionSelectionController::ParsePageRanges(ranges, text, 1, count);
        // Each --pages value must give exactly one range, so text that parses to none or to
        // several ends the command before anything is copied.
        if (ranges.size() != 1) {
            std::fprintf(stderr, "tavro-qt: %s: not a page range of the document\n", text.toUtf8().constData());
            return 2;
        }
        selection->SelectPageRange(ranges[0].first, ranges[0].second);
    }
    for (const auto& entry : request.rects) selection->AddSelectionOnPage({entry});

    bool failed = false;
    bool scanned = false;
    // Both handlers capture locals by reference, so the old ones must be back in place before this
    // function returns.
    const auto oldError = ErrorMessageDialog::SetDisplay([&failed](const QString& text, QWidget*) {
        failed = true;
        std::fprintf(stderr, "tavro-qt: %s\n", text.toUtf8().constData());
    });
    const auto oldNotice = ConversionController::SetScannedPageNotice([&scanned](QWidget*, quint32 pageNo) {
        scanned = true;
        std::printf("scanned page %u\n", pageNo);
    });
    view->OnInteractionToolSelected();
    ConversionController* controller = view->GetConversionController();
    controller->ConvertToClipboard();
    // The conversion goes on after the call above, so both the controller and the view have to be
    // idle before the flags and the clipboard mean anything.
    const bool ended = WaitUntil([&] { return !controller->IsConverting() && !view->GetInteractionMode().busy; },
                                 600000);
    // Restored ahead of the checks below, so that the timeout and failure returns are covered too.
    ErrorMessageDialog::SetDisplay(oldError);
    ConversionController::SetScannedPageNotice(oldNotice);
    if (!ended) {
        std::fprintf(stderr, "tavro-qt: the copy did not end\n");
        return 1;
    }
    if (failed) return 1;
    // After a scanned page the clipboard holds nothing from this copy, so it is not read.
    if (!scanned) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
        if (data != nullptr) {
            const QByteArray bytes = data->data(QStringLiteral("text/plain"));
            // Written by length, with no newline added, so the output matches the clipboard byte
            // for byte.
            std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
        }
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int CopyCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), RunCopy});
    if (rc == 2) std::fprintf(stderr, "usage: tavro-qt copy FILE (--pages A-B | --rect P X Y W H)...\n");
    return rc;
}

}  // namespace TavroQt

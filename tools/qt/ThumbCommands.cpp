/*
 * Draws the thumbnail column of one document in a view of its own, without a main window, and
 * reports where each visible picture lies. ThumbCommand hands Thumbs to RunProgram; Thumbs reads
 * the words, opens the document, shows the view and runs the event loop until rendering has
 * settled. Only then does it measure the pictures and pass the lines to WriteViewportGrab with the
 * widget to grab. Status 2 from Thumbs means bad arguments and makes ThumbCommand print the usage
 * line.
 */
#include "tools/qt/ThumbCommands.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPixmap>

#include <cstdio>
#include <memory>

#include "Qira/AcroForms/acroformfielditem.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Main/Startup.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/ThumbnailView.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "tools/qt/PageGrab.h"

using namespace Corvane::Qira;

namespace TavroQt {

namespace {

int Thumbs(Application&, const QStringList& args)
{
    QString file, out;
    double zoom = 1;
    int height = 600;
    bool fields = false;
    for (int i = 2; i < args.size(); ++i) {
        // A word without a dash is the file, and a second one is refused. An option's value never
        // gets here, because the option's branch steps over it.
        if (!args[i].startsWith(QLatin1Char('-'))) {
            if (!file.isEmpty()) return 2;
            file = args[i];
            continue;
        }
        if (args[i] == QLatin1String("--fields")) {
            fields = true;
            continue;
        }
        // The options left all take a value, so one standing last is a usage error.
        if (i + 1 >= args.size()) return 2;
        bool ok = true;
        if (args[i] == QLatin1String("-o")) out = args[++i];
        else if (args[i] == QLatin1String("--zoom")) zoom = args[++i].toDouble(&ok);
        else if (args[i] == QLatin1String("--height")) height = args[++i].toInt(&ok);
        else return 2;
        if (!ok || !(zoom >= 0.35 && zoom <= 3) || height < 50 || height > 8192) return 2;
    }
    if (file.isEmpty() || out.isEmpty()) return 2;
    MainDocView* main = nullptr;
    try {
        main = MainDocView::Create(new PdfDocument(file, QString(), nullptr), nullptr, nullptr);
    } catch (const Corvane::Bast::Errors& e) {
        std::fprintf(stderr, "tavro-qt: %s: %s\n", file.toUtf8().constData(), ErrorsToQString(e).toUtf8().constData());
        return 1;
    }
    std::unique_ptr<MainDocView> owner(main);
    // Declared after owner, so on an early return the view is destroyed before the document view
    // it was made from.
    std::unique_ptr<ThumbnailViewArea> view(CreateThumbnailViewArea(main, nullptr));
    // The 40 is added after scaling: zoom 2 gives UIScaled(300) + 40.
    view->resize(UIScaled(150 * zoom) + 40, height);
    view->show();
    view->Initialize();
    view->SetZoom(zoom, false);
    Renderer* renderer = main->GetDocument()->GetRenderer();
    QDeadlineTimer deadline(120000);
    int calm = 0;
    // Settled twice over: what one round posted is handled too.
    while (calm < 2 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const bool settled = renderer->IsIdle() && view->AreVisiblePagesCurrent();
        // One busy round starts the count again: settled, busy, settled, settled leaves after the
        // fourth round.
        calm = settled ? calm + 1 : 0;
    }
    if (calm < 2) {
        std::fprintf(stderr, "tavro-qt: the thumbnails did not settle\n");
        return 1;
    }
    const GraphicsView* graphics = view->GetGraphicsView();
    // The graphics viewport lies inside the widget that is grabbed; without this offset the
    // printed rectangles would not match the picture's pixels.
    const QPoint origin = graphics->viewport()->mapTo(view->GetViewport(), QPoint(0, 0));
    QString lines;
    for (quint32 n = 1; n <= view->GetPageCount(); ++n) {
        if (!view->GetVisiblePages().contains(n)) continue;
        const ThumbnailPageItem* item = view->GetThumbnailItem(n);
        // From item to scene, to graphics viewport, to grabbed widget.
        const QRectF r =
            graphics->viewportTransform().mapRect(item->mapRectToScene(item->GetPictureRect())).translated(origin);
        lines += QStringLiteral("page %1: %2 %3 %4 %5\n")
                     .arg(n)
                     .arg(r.x(), 0, 'f', 2)
                     .arg(r.y(), 0, 'f', 2)
                     .arg(r.width(), 0, 'f', 2)
                     .arg(r.height(), 0, 'f', 2);
        // The form field items show only when asked for (the pictures
        // alone are the page).
        for (AcroFormFieldItem* field : item->GetFormFieldItems()) {
            auto* thumb = dynamic_cast<ThumbnailAcroFormFieldItem*>(field);
            if (thumb == nullptr) continue;
            // Set in both directions, and before the grab below, so the picture and the "field"
            // lines agree.
            thumb->GetBackground()->setVisible(fields);
            if (!fields) continue;
            const QRectF f = graphics->viewportTransform()
                                 .mapRect(thumb->GetBackground()->mapRectToScene(thumb->GetBackground()->boundingRect()))
                                 .translated(origin);
            lines += QStringLiteral("field %1 %2 %3 %4 %5 %6\n")
                         .arg(n)
                         .arg(field->GetField()->GetName())
                         .arg(f.x(), 0, 'f', 2)
                         .arg(f.y(), 0, 'f', 2)
                         .arg(f.width(), 0, 'f', 2)
                         .arg(f.height(), 0, 'f', 2);
        }
    }
    lines += QStringLiteral("zoom: %1\n").arg(view->GetZoom().scale);
    const int rc = WriteViewportGrab(*view, *view->GetViewport(), out, lines);
    // Goes while owner still holds the document view.
    view.reset();
    return rc;
}

}  // namespace

int ThumbCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), Thumbs});
    if (rc == 2) std::fprintf(stderr, "usage: tavro-qt thumbs FILE -o OUT.png [--zoom Z] [--height H] [--fields]\n");
    return rc;
}

}  // namespace TavroQt

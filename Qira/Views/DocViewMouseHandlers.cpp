/*
 * Turns the view's mouse events into calls on the selection controller or into a snapshot. For a
 * snapshot, a press clears the state, the moves outline the dragged area on a page item, and the
 * release reads that outline back, renders the part of the view under it and copies it. The first
 * move that overlaps a visible page fixes the page for the rest of the drag.
 */
#include "Qira/Views/DocViewMouseHandlers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>

#include "Qira/Conversion/ConversionSelectionController.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewPageItem.h"

namespace Corvane::Qira {

ConversionDocViewMouseHandler::ConversionDocViewMouseHandler(ConversionSelectionController* controller_)
    : NoOpDocViewMouseHandler(controller_), controller(controller_)
{
}

void ConversionDocViewMouseHandler::MousePressEvent(QMouseEvent* event) { controller->MousePress(event); }

void ConversionDocViewMouseHandler::MouseMoveEvent(QMouseEvent* event) { controller->MouseMove(event); }

void ConversionDocViewMouseHandler::MouseReleaseEvent(QMouseEvent* event) { controller->MouseRelease(event); }

SnapshotDocViewMouseHandler::SnapshotDocViewMouseHandler(MainDocView* view_)
    : NoOpDocViewMouseHandler(view_), view(view_)
{
}

void SnapshotDocViewMouseHandler::MousePressEvent(QMouseEvent*)
{
    rect = QRectF();
    pageChosen = false;
}

// The rectangle is kept in scene coordinates, while the item wants its own; mapping yields a
// polygon, whose bounding rectangle is taken.
void SnapshotDocViewMouseHandler::ShowOnPage()
{
    if (MainDocViewPageItem* item = view->GetMainDocViewPageItem(pageNo))
        item->SetSnapshotSelection(item->mapFromScene(rect).boundingRect());
}

void SnapshotDocViewMouseHandler::MouseMoveEvent(QMouseEvent* event)
{
    // A drag up or to the left gives negative sizes: from (50, 40) to (20, 10) is -30 by -30,
    // which normalized() turns into a 30 by 30 rectangle at (20, 10).
    const QRectF r = QRectF(view->GetDragStartPosition(), view->MapToScene(event)).normalized();
    // The page stays chosen even when the pointer is over a neighbour. Dragging wholly off the
    // page empties the rectangle, so a release there counts as no selection.
    if (pageChosen) {
        if (MainDocViewPageItem* item = view->GetMainDocViewPageItem(pageNo))
            rect = r.intersected(item->sceneBoundingRect());
        ShowOnPage();
        return;
    }
    bool chosen = false;
    const quint32 current = view->GetCurrentPageNo();
    // A shown page has its item.
    for (quint32 i = 1; i <= view->GetPageCount(); ++i) {
        const auto* item = static_cast<const MainDocViewPageItem*>(view->GetMadePageItem(i));
        if (item == nullptr || !item->isVisible()) continue;
        const QRectF hit = r.intersected(item->sceneBoundingRect());
        if (hit.isEmpty()) continue;
        // The current page wins over a lower number: if the first hit covers pages 3 and 4 and 4
        // is current, 3 is noted, then replaced by 4. Without the current page among the hits, the
        // lowest number stays.
        if (i == current) {
            pageNo = i;
            rect = hit;
            chosen = true;
            break;
        }
        if (!chosen) {
            pageNo = i;
            rect = hit;
            chosen = true;
        }
    }
    if (!chosen) return;
    pageChosen = true;
    ShowOnPage();
}

QImage SnapshotDocViewMouseHandler::Grab(const QRectF& area) const
{
    // Whole pixels inside the view: a page larger than the view is cut to
    // what the view shows.
    const GraphicsView* graphicsView = view->GetGraphicsView();
    const QRect source = area.toRect().intersected(graphicsView->rect());
    if (source.isEmpty()) return {};
    QImage image(source.size(), QImage::Format_ARGB32);
    if (image.isNull()) return {};
    // A new QImage holds uninitialised memory.
    image.fill(Qt::transparent);
    // The document view paints the background around the pages; render it
    // for the area below the graphics view.
    const QPoint origin = graphicsView->viewport()->mapTo(view, QPoint(0, 0));
    // render() wants the region in the document view's coordinates: with the viewport at (0, 30),
    // a source at (10, 10) becomes (10, 40). Its top left corner lands at (0, 0) of the image.
    view->render(&image, QPoint(0, 0), QRegion(source.translated(origin)),
                 QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

void SnapshotDocViewMouseHandler::MouseReleaseEvent(QMouseEvent*)
{
    const bool hadPage = pageChosen;
    pageChosen = false;
    QImage image;
    if (hadPage && !rect.isEmpty()) {
        MainDocViewPageItem* item = view->GetMainDocViewPageItem(pageNo);
        QRectF area = rect;
        if (item != nullptr) {
            // Read back from the item rather than from rect, so the area follows the page if it
            // moved after the last mouse move.
            area = item->mapToScene(item->GetSnapshotSelection()).boundingRect();
            // Cleared before Grab(), or the outline would be rendered into the image.
            item->SetSnapshotSelection(QRectF());
        }
        image = Grab(area);
    }
    rect = QRectF();
    if (image.isNull()) {
        InfoMessageDialog::ShowInfo(tr("No selection was made."), view, 0);
    } else {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image, QClipboard::Clipboard);
        InfoMessageDialog::ShowInfo(tr("The selected area has been copied to the clipboard."), view, 0);
    }
    // Sent with or without an image, so each release asks for the mode change.
    emit RequestSetInteractionMode(InteractionMode{1, 0, 0, 0});
}

}  // namespace Corvane::Qira

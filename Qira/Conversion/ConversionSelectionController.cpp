/*
 * Translates mouse drags and menu commands into calls on the selection of the view's document.
 * Press, move and page scrolling each rebuild the drag rectangle and pass it to UpdateSelection as
 * a preview, while release passes the final one to be committed. The start point comes from the
 * view and is corrected by the accumulated page shift, so the rectangle stays attached to the
 * pages. The menu commands look up the selection on each call and do nothing when there is none.
 */
#include "Qira/Conversion/ConversionSelectionController.h"

#include <QMouseEvent>

#include <algorithm>

#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/ZoomDialogs.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Wrappers/ConversionDocument.h"

namespace Corvane::Qira {

namespace {

// One asker shared by all controllers; while it is empty, the dialog is used.
ConversionSelectionController::PageRangeAsker& PageRangeAskerHook()
{
    static ConversionSelectionController::PageRangeAsker hook;
    return hook;
}

bool AskPageRange(QWidget* parent, QString& text)
{
    if (PageRangeAskerHook()) return PageRangeAskerHook()(parent, text);
    SelectPageRangeDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    text = dialog.GetRange();
    return true;
}

}  // namespace

ConversionSelectionController::ConversionSelectionController(MainDocView* view_) : QObject(view_), view(view_) {}

ConversionSelectionController::PageRangeAsker ConversionSelectionController::SetPageRangeAsker(PageRangeAsker asker)
{
    PageRangeAsker old = std::move(PageRangeAskerHook());
    PageRangeAskerHook() = std::move(asker);
    // The former asker goes back to the caller, who can set it again afterwards.
    return old;
}

ConversionSelection* ConversionSelectionController::Selection() const
{
    ConversionDocument* document = view->GetDocument();
    return document != nullptr ? document->GetConversionSelection() : nullptr;
}

// Even view mode numbers count as page by page, odd ones as continuous scrolling.
bool ConversionSelectionController::IsPageByPage() const { return view->GetViewMode() % 2 == 0; }

void ConversionSelectionController::MousePress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    dragging = true;
    lastPosition = view->MapToScene(event);
    shiftX = shiftY = 0;
    // Scrolling stays off until MouseRelease turns it on again, so both must see the same kind of
    // view mode.
    if (IsPageByPage()) view->SetScrollingEnabled(false);
    view->ClearSearchResult();
    // Holding Ctrl keeps the earlier selection, so the new drag adds to it.
    if (!(event->modifiers() & Qt::ControlModifier))
        if (ConversionSelection* selection = Selection()) selection->DeselectAll();
    UpdateSelection(QRectF(lastPosition, QSizeF(0, 0)), true);
}

void ConversionSelectionController::MouseMove(QMouseEvent* event)
{
    if (!dragging) return;
    lastPosition = view->MapToScene(event);
    const QRectF bounds(view->GetGraphicsView()->rect());
    // A pointer dragged out of the view is held at its edge, so the rectangle never extends past
    // what the view can show.
    lastPosition.setX(std::clamp(lastPosition.x(), bounds.left(), bounds.right()));
    lastPosition.setY(std::clamp(lastPosition.y(), bounds.top(), bounds.bottom()));
    UpdateDrag();
}

void ConversionSelectionController::UpdateDrag()
{
    const QPointF start = view->GetDragStartPosition() + QPointF(shiftX, shiftY);
    // Normalising allows drags in any direction: from (100, 100) to (40, 60) the size would be -60
    // by -40, and it becomes a 60 by 40 rectangle at (40, 60).
    UpdateSelection(QRectF(start, lastPosition).normalized(), true);
}

void ConversionSelectionController::FirstPageMoved(double dx, double dy)
{
    if (!dragging) return;
    // Just the start moves with the pages; the pointer stays where it is. A start at y 100 with dy
    // -50 becomes 50, so a pointer below it now spans 50 more.
    shiftX += dx;
    shiftY += dy;
    UpdateDrag();
}

void ConversionSelectionController::MouseRelease(QMouseEvent*)
{
    if (!dragging) return;
    dragging = false;
    if (IsPageByPage()) view->SetScrollingEnabled(true);
    const QPointF start = view->GetDragStartPosition() + QPointF(shiftX, shiftY);
    UpdateSelection(QRectF(start, lastPosition).normalized(), false);
}

void ConversionSelectionController::UpdateSelection(const QRectF& rect, bool inProgress)
{
    QList<QPair<quint32, QRectF>> entries;
    QList<MainDocViewPageItem*> committed;
    const bool pageByPage = IsPageByPage();
    for (quint32 i = 1; i <= view->GetPageCount(); ++i) {
        if (pageByPage && !view->GetVisiblePages().contains(i)) continue;
        MainDocViewPageItem* item = view->GetMainDocViewPageItem(i);
        if (item == nullptr) continue;
        const QRectF pageRect = item->sceneBoundingRect();
        QRectF area;
        bool hit = false;
        // A plain click or an exactly straight drag has an empty rectangle, and intersecting it
        // would give no area. The page is then found by the top left point alone, and the missing
        // width or height becomes 1 below.
        if (rect.isEmpty()) {
            hit = pageRect.contains(rect.topLeft());
            area = rect;
        } else {
            area = rect.intersected(pageRect);
            hit = !area.isEmpty();
        }
        if (!hit) {
            // The drag may have shrunk away from this page, so its preview from an earlier move is
            // removed.
            if (inProgress) item->ClearInteractiveConversionSelection();
            continue;
        }
        QRectF local = item->mapFromScene(area).boundingRect();
        if (local.width() == 0) local.setWidth(1);
        if (local.height() == 0) local.setHeight(1);
        if (inProgress) {
            item->SetInteractiveConversionSelection(local);
            continue;
        }
        const QRectF selected = item->SelectedAreaInPoints(local);
        if (selected.width() > 0 && selected.height() > 0) {
            entries.append({i, selected});
            committed.append(item);
        }
    }
    if (inProgress || entries.isEmpty()) return;
    for (MainDocViewPageItem* item : committed) item->ClearInteractiveConversionSelection();
    if (ConversionSelection* selection = Selection()) selection->AddSelectionOnPage(entries);
}

// Accepts comma-separated numbers and ranges, and one bad part discards the whole text. With
// limits 1 to 10, "3-5,9,8-2" gives (3,5), (9,9) and (2,8), while "4,", "1-2-3" and "3-11" give
// nothing. Empty parts are kept when splitting so that a stray comma or dash is noticed.
void ConversionSelectionController::ParsePageRanges(PageRanges& ranges, const QString& text, quint32 lowest,
                                                    quint32 highest)
{
    ranges.clear();
    if (text.isEmpty()) return;
    const auto number = [&](const QString& piece, quint32& value) {
        bool ok = false;
        value = piece.toUInt(&ok, 10);
        return ok && value >= lowest && value <= highest;
    };
    for (const QString& part : text.split(QLatin1Char(','), Qt::KeepEmptyParts)) {
        const QStringList pieces = part.split(QLatin1Char('-'), Qt::KeepEmptyParts);
        quint32 a = 0, b = 0;
        bool valid = !part.isEmpty() && pieces.size() <= 2 && number(pieces[0], a);
        if (valid && pieces.size() == 2) valid = !pieces[1].isEmpty() && number(pieces[1], b);
        else b = a;
        if (!valid) {
            ranges.clear();
            return;
        }
        ranges.append({std::min(a, b), std::max(a, b)});
    }
}

void ConversionSelectionController::SetSelectionForcing(SelectionForcing selectionForcing)
{
    if (ConversionSelection* selection = Selection()) selection->SetSelectionForcing(selectionForcing);
}

void ConversionSelectionController::SelectCurrentPage()
{
    ConversionSelection* selection = Selection();
    if (selection == nullptr) return;
    const quint32 n = view->GetCurrentPageNo();
    const bool whole = selection->IsWholePageSelected(n);
    // A page without a selection gets a history entry. One that has rectangles becomes whole
    // without a new entry, so the entry that added its newest rectangle now takes the whole page
    // back.
    if (!whole && selection->GetSelectionRectsFromPage(n).isEmpty()) selection->SelectPage(n);
    else if (!whole) selection->SelectWholePage(n);
}

void ConversionSelectionController::SelectPageRange()
{
    ConversionSelection* selection = Selection();
    if (selection == nullptr) return;
    QString text;
    if (!AskPageRange(view, text)) return;
    PageRanges ranges;
    // The ranges may name any page of the document.
    view->TakeAllPages();
    ParsePageRanges(ranges, text, 1, view->GetPageCount());
    if (ranges.isEmpty()) {
        InfoMessageDialog::ShowInfo(tr("Invalid page range. Please enter a valid page range."), nullptr, 0);
        return;
    }
    for (const auto& [low, high] : ranges) {
        // Each range records its own entry, so after "3-5,9" the first DeselectLast takes back
        // page 9 and the second pages 3 to 5.
        if (low == high) selection->SelectPage(low);
        else selection->SelectPageRange(low, high);
    }
}

void ConversionSelectionController::SelectAll()
{
    if (ConversionSelection* selection = Selection()) selection->SelectAll();
}

void ConversionSelectionController::DeselectAll()
{
    if (ConversionSelection* selection = Selection()) selection->DeselectAll();
}

void ConversionSelectionController::DeselectLast()
{
    if (ConversionSelection* selection = Selection()) selection->DeselectLast();
}

}  // namespace Corvane::Qira

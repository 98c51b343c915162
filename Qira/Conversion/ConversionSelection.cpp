/*
 * Keeps what is selected for conversion page by page and lets the newest addition be taken back. A
 * page object holds either rectangles or the whole-page flag and signals its changes;
 * ConversionSelection owns one such object per page, passes their signals on as page numbers and
 * remembers which pages each addition changed. Taking back pops the newest history entry and asks
 * the pages in it to drop their own last item, so the history holds page numbers and no geometry.
 * InitPageSelections has to run first, because until then every page number is refused.
 */
#include "Qira/Conversion/ConversionSelection.h"

#include <QBrush>

#include <algorithm>

#include "Qira/Common/MessagesLogger.h"
#include "Qira/Wrappers/ConversionDocument.h"

namespace Corvane::Qira {

bool PageConversionSelection::AddSelection(const QRectF& rect)
{
    if (rect.width() <= 0 || rect.height() <= 0 || wholePage) return false;
    // A covered rectangle reports false, so the caller leaves the page out of the history entry;
    // otherwise a later DeselectLast would remove an older rectangle in its place.
    if (IsRectCovered(rects, rect)) return false;
    rects.append(rect);
    emit SelectionChanged(this);
    return true;
}

void PageConversionSelection::DeselectAll()
{
    if (!wholePage && rects.isEmpty()) return;
    wholePage = false;
    rects.clear();
    emit SelectionChanged(this);
}

void PageConversionSelection::DeselectLast()
{
    // SelectWholePage has emptied the list, so clearing the flag leaves the page with no
    // selection; rectangles from before do not come back. Older history entries naming this page
    // may then reach the last branch, which changes and signals nothing.
    if (wholePage) {
        wholePage = false;
    } else if (!rects.isEmpty()) {
        rects.removeLast();
    } else {
        return;
    }
    emit SelectionChanged(this);
}

bool PageConversionSelection::SelectWholePage()
{
    if (wholePage) return false;
    rects.clear();
    wholePage = true;
    emit SelectionChanged(this);
    return true;
}

namespace {

bool CornerIn(double x, double y, const QRectF& p)
{
    return p.left() <= x && x <= p.right() && p.top() <= y && y <= p.bottom();
}

QRectF FromEdges(double left, double top, double right, double bottom)
{
    return QRectF(left, top, right - left, bottom - top);
}

}  // namespace

bool PageConversionSelection::IsRectCovered(const QList<QRectF>& existing, const QRectF& rect)
{
    // Many small rectangles can cut the new one into very many pieces; past
    // this many the rectangle counts as not covered (it is added).
    static constexpr int kMaxPieces = 20000;
    QList<QRectF> pieces{rect};
    for (const QRectF& e : existing) {
        if (pieces.isEmpty()) break;
        if (pieces.size() > kMaxPieces) return false;
        for (int i = 0; i < pieces.size();) {
            // This has to be a copy: the removal and the appends below change the list, so a
            // reference into it would not stay valid.
            const QRectF p = pieces[i];
            if (e.left() <= p.left() && e.top() <= p.top() && e.right() >= p.right() && e.bottom() >= p.bottom()) {
                pieces.removeAt(i);
                continue;
            }
            const bool degenerate = e.width() <= 0 || e.height() <= 0 || p.width() <= 0 || p.height() <= 0;
            const bool overlap =
                e.left() < p.right() && e.top() < p.bottom() && p.left() < e.right() && p.top() < e.bottom();
            // Touching edges do not count as overlap. That also ends the loop: the pieces cut
            // below go to the end of the list, meet the same rectangle again and are passed over
            // or removed as contained, but never cut again.
            if (degenerate || !overlap) {
                ++i;
                continue;
            }
            pieces.removeAt(i);
            // Corner pieces come first, then the strips above, below, left and right, limited to
            // the overlap's span so that they don't repeat the corners. With p 0..10 and e 5..15
            // on both axes, this gives the corner 0..5 by 0..5, the strip above at x 5..10, y 0..5
            // and the left strip at x 0..5, y 5..10.
            if (CornerIn(e.left(), e.top(), p)) pieces.append(FromEdges(p.left(), p.top(), e.left(), e.top()));
            if (CornerIn(e.right(), e.top(), p)) pieces.append(FromEdges(e.right(), p.top(), p.right(), e.top()));
            if (CornerIn(e.left(), e.bottom(), p))
                pieces.append(FromEdges(p.left(), e.bottom(), e.left(), p.bottom()));
            if (CornerIn(e.right(), e.bottom(), p))
                pieces.append(FromEdges(e.right(), e.bottom(), p.right(), p.bottom()));
            const double x0 = std::max(p.left(), e.left()), x1 = std::min(p.right(), e.right());
            const double y0 = std::max(p.top(), e.top()), y1 = std::min(p.bottom(), e.bottom());
            if (p.top() < e.top()) pieces.append(FromEdges(x0, p.top(), x1, e.top()));
            if (e.bottom() < p.bottom()) pieces.append(FromEdges(x0, e.bottom(), x1, p.bottom()));
            if (p.left() < e.left() && e.left() < p.right()) pieces.append(FromEdges(p.left(), y0, e.left(), y1));
            if (p.left() < e.right() && e.right() < p.right()) pieces.append(FromEdges(e.right(), y0, p.right(), y1));
        }
    }
    return pieces.isEmpty();
}

ConversionSelection::ConversionSelection(ConversionDocument* document_) : QObject(document_), document(document_)
{
    if (document != nullptr)
        connect(this, &ConversionSelection::CanDeselectLastChanged, document,
                &ConversionDocument::CanDeselectLastChanged);
}

// The page objects are created without a parent, so they are deleted here.
ConversionSelection::~ConversionSelection() { qDeleteAll(pages); }

void ConversionSelection::InitPageSelections()
{
    if (initialised) return;
    const quint32 n = PageCount();
    for (quint32 i = 0; i < n; ++i) {
        auto* page = new PageConversionSelection();
        connect(page, &PageConversionSelection::SelectionChanged, this, &ConversionSelection::SelectionOnPageChanged);
        pages.append(page);
    }
    initialised = true;
}

quint32 ConversionSelection::PageCount() const
{
    // The page selections bound the numbers too: they were made for the
    // document's count.
    const quint32 n = document != nullptr ? document->GetPageCount() : 0;
    return initialised ? std::min<quint32>(n, static_cast<quint32>(pages.size())) : n;
}

bool ConversionSelection::PageExists(quint32 pageNo, const char* function) const
{
    // Callers index the list with pageNo - 1, so page 0 must be refused here before the unsigned
    // subtraction wraps.
    if (initialised && pageNo >= 1 && pageNo <= PageCount()) return true;
    LogMessage(LOG_AT(function), QStringLiteral("Error, page with number %1 doesn't exist").arg(pageNo));
    return false;
}

void ConversionSelection::Record(QVector<quint32> entry)
{
    const bool wasEmpty = history.empty();
    history.push_back(std::move(entry));
    while (history.size() > kMaxHistory) history.pop_front();
    if (wasEmpty) emit CanDeselectLastChanged(true);
}

void ConversionSelection::AddSelectionOnPage(const QList<QPair<quint32, QRectF>>& entries)
{
    static constexpr const char* fn = "Corvane::Qira::ConversionSelection::AddSelectionOnPage";
    QVector<quint32> changed;
    for (const auto& [pageNo, rect] : entries) {
        if (!PageExists(pageNo, fn)) continue;
        // A page is listed once per accepted rectangle, so two rectangles on page 3 record 3, 3
        // and one DeselectLast removes both.
        if (pages[static_cast<int>(pageNo - 1)]->AddSelection(rect)) changed.append(pageNo);
    }
    if (!changed.isEmpty()) Record(std::move(changed));
}

void ConversionSelection::DeselectAll()
{
    // Cleared before the pages signal, so a listener that asks CanDeselectLast during those
    // signals already gets false.
    history.clear();
    for (quint32 p = 1; p <= PageCount(); ++p) DeselectAllFromPage(p);
    emit CanDeselectLastChanged(false);
}

void ConversionSelection::DeselectAllFromPage(quint32 pageNo)
{
    if (PageExists(pageNo, "Corvane::Qira::ConversionSelection::DeselectAllFromPage"))
        pages[static_cast<int>(pageNo - 1)]->DeselectAll();
}

QVector<quint32> ConversionSelection::DeselectLast()
{
    QVector<quint32> entry;
    if (!history.empty()) {
        entry = std::move(history.back());
        history.pop_back();
        for (quint32 pageNo : entry)
            if (PageExists(pageNo, "Corvane::Qira::ConversionSelection::DeselectLastFromPage"))
                pages[static_cast<int>(pageNo - 1)]->DeselectLast();
    }
    if (history.empty()) emit CanDeselectLastChanged(false);
    return entry;
}

const QList<QRectF>& ConversionSelection::GetSelectionRectsFromPage(quint32 pageNo) const
{
    // The result is a reference, so an unknown page gets the member list, which lives as long as
    // this object, and not a temporary.
    if (!PageExists(pageNo, "Corvane::Qira::ConversionSelection::GetSelectionRectsFromPage")) return emptyList;
    return pages[static_cast<int>(pageNo - 1)]->GetSelectionRects();
}

bool ConversionSelection::IsWholePageSelected(quint32 pageNo) const
{
    if (!PageExists(pageNo, "Corvane::Qira::ConversionSelection::IsWholePageSelected")) return false;
    return pages[static_cast<int>(pageNo - 1)]->IsWholePageSelected();
}

bool ConversionSelection::SelectWholePage(quint32 pageNo)
{
    if (!PageExists(pageNo, "Corvane::Qira::ConversionSelection::SelectWholePage")) return false;
    pages[static_cast<int>(pageNo - 1)]->SelectWholePage();
    return true;
}

void ConversionSelection::SelectPage(quint32 pageNo)
{
    if (!SelectWholePage(pageNo)) return;
    const bool wasEmpty = history.empty();
    Record({pageNo});
    // A whole page taken says so every time, not only on the first entry.
    if (!wasEmpty) emit CanDeselectLastChanged(true);
}

void ConversionSelection::SelectPageRange(quint32 first, quint32 last)
{
    // Ends beyond the document are clamped: with 10 pages, 3 to 25 selects 3 to 10, and 0 to 5
    // selects 1 to 5. A zero paired with an end past the last page is refused, and a reversed
    // range such as 8 to 3 selects nothing. The test for n in the loop matters because lo and hi
    // are both 1 in an empty document.
    const quint32 n = PageCount();
    if ((first == 0 || last == 0) && (first > n || last > n)) return;
    const quint32 lo = std::max<quint32>(1, std::min(first, n));
    const quint32 hi = std::max<quint32>(1, std::min(last, n));
    QVector<quint32> selected;
    for (quint32 p = lo; p <= hi && n > 0; ++p)
        if (SelectWholePage(p)) selected.append(p);
    if (!selected.isEmpty()) Record(std::move(selected));
}

void ConversionSelection::SelectAll()
{
    const quint32 n = PageCount();
    QVector<quint32> selected;
    selected.reserve(static_cast<int>(n));
    for (quint32 p = 1; p <= n; ++p)
        if (SelectWholePage(p)) selected.append(p);
    if (!selected.isEmpty()) Record(std::move(selected));
}

void ConversionSelection::SetSelectionForcing(SelectionForcing value)
{
    // Setting a value drops the whole selection and its history, even when the value is unchanged.
    forcing = value;
    DeselectAll();
}

QVector<quint32> ConversionSelection::GetSelectedPages() const
{
    QVector<quint32> result;
    for (int i = 0; i < pages.size(); ++i)
        if (pages[i]->IsWholePageSelected() || !pages[i]->GetSelectionRects().isEmpty())
            result.append(static_cast<quint32>(i + 1));
    return result;
}

void ConversionSelection::SelectionOnPageChanged(PageConversionSelection* page)
{
    const int i = pages.indexOf(page);
    if (i >= 0) emit SelectionOnPageChangedSignal(i + 1);
}

CustomGraphicsPathItem::CustomGraphicsPathItem(QGraphicsItem* parent) : QGraphicsPathItem(parent)
{
    setBrush(QBrush(QColor(0, 100, 162, 102)));
    setPen(Qt::NoPen);
    setAcceptedMouseButtons(Qt::NoButton);
}

// Replaces the base class painting, so no outline or selection frame is drawn. Saving and
// restoring keeps the composition mode from leaking into whatever uses the painter next.
void CustomGraphicsPathItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!fillVisible) return;
    painter->save();
    painter->setCompositionMode(compositionMode);
    painter->fillPath(path(), brush());
    painter->restore();
}

void SetPathWindingFill(QGraphicsPathItem* item, QPainterPath path)
{
    if (item == nullptr) return;
    // Qt's default odd-even rule would leave an area that lies in two rectangles unfilled. The
    // path is taken by value, so the caller's own path keeps its rule.
    path.setFillRule(Qt::WindingFill);
    item->setPath(path);
}

}  // namespace Corvane::Qira

/*
 * Places the pages of a document for scrolling and works out scroll values, zoom fits and which
 * pages are on show, in one or two columns. The continuous mode stacks the rows in one scene and
 * stores scaled positions; the discrete mode gives each row a slot at least as high as the view
 * and stores unscaled ones. Laying out measures the pages, fitting then settles the scale, the
 * scroll bar values follow from that scale, and the visible positions come last. Step sizes, slot
 * height and scale are kept between these calls, so a call out of order works with old values.
 * Page numbers start at 1, array indexes at 0.
 */
#include "Qira/Views/ViewModes.h"

#include <QAbstractSlider>
#include <QGraphicsItem>

#include <algorithm>
#include <climits>
#include <cmath>

#include "Qira/Common/MessagesLogger.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace Corvane::Qira {

namespace {

// Cuts towards zero, after limiting the value to the int range, since converting an out-of-range
// double to int is undefined. NaN would pass through the clamp unchanged, so it is turned into 0
// first.
int Truncated(double value)
{
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// value / maximum, with a maximum of 0 counting as 1.
double Ratio(int value, int maximum) { return static_cast<double>(value) / (maximum == 0 ? 1 : maximum); }

}  // namespace

// There are 72 points to an inch, so 96 dpi at a content scale of 1 gives 1.333 pixels per point
// and gaps of 13.33 pixels. The vertical factor is copied from the horizontal one. The
// initializers read one another, so the factors must stay declared before the gaps.
AbstractViewMode::AbstractViewMode(ViewModeHost& host, QObject* parent)
    : QObject(parent),
      host(host),
      pixelsPerPointX(GetContentScaleFactor() * GetLogicalDpiX() / 72.0),
      pixelsPerPointY(pixelsPerPointX),
      hGap(10 * pixelsPerPointX),
      vGap(10 * pixelsPerPointY)
{
}

// Both modes call this first when laying out, because it sets the column count that later code
// divides by. The widths are unscaled.
void AbstractViewMode::MeasureGrid()
{
    pageSizes = MeasurePages();
    const auto n = static_cast<quint32>(pageSizes.size());
    columns = GetColumnsCount();
    // Rounds up so that a last, incomplete row counts: 5 pages in 2 columns give (5 + 1) / 2 = 3
    // rows. No pages give 0 rows.
    rows = (n + columns - 1) / columns;
    columnWidths.fill(0.0, static_cast<int>(columns));
    double* const widths = columnWidths.data();
    const QSizeF* const sizes = pageSizes.constData();
    for (quint32 t = 0; t < n; ++t) {
        double& w = widths[t % columns];
        w = std::max(w, sizes[t].width());
    }
}

// Settles the scale for the current zoom mode and hands it back in newScale. The result is true
// when a given scale changed the old one or when mode 0, 1 or 2 set the scale, even to the same
// value. unscaledWidth and rowExtent are sizes at scale 1 with the gaps included.
bool AbstractViewMode::FitScale(double& newScale, bool scaleGiven, double unscaledWidth, double rowExtent,
                                const char* fn)
{
    const int mode = host.GetZoom().mode;
    // Modes 1 and 2 derive the scale from the viewport, so a scale given by the caller counts only
    // in the other modes.
    if (scaleGiven && mode != 1 && mode != 2) {
        const double old = scale;
        scale = ClampScale(newScale);
        newScale = scale;
        return scale != old;
    }
    switch (mode) {
    case 0:
        scale = 1.0;
        newScale = scale;
        return true;
    case 1:
    case 2: {
        // Read and cleared by the next GetScrollBarsValues, which then scrolls to the current row
        // instead of keeping the old relative position.
        fitRequested = true;
        const QSize viewport = host.GetViewportSize();
        // Content fitted to the width needs no horizontal bar, so the height a visible bar takes
        // is added back.
        const double effectiveHeight =
            viewport.height() +
            (host.IsScrollBarVisible(Qt::Horizontal) ? host.GetScrollBarExtent(Qt::Horizontal) : 0);
        // Mode 2 fits the width alone; mode 1 also lowers the scale until the row fits the height.
        // With an 800 x 600 viewport, a width of 1000 and a row of 1500, the width gives 0.8; 600
        // is less than 0.8 * 1500, so mode 1 ends at 0.4. Without a width the old scale stays. The
        // zoom steps may still limit the result.
        double fit = unscaledWidth > 0 ? viewport.width() / unscaledWidth : (scale > 0 ? scale : 1.0);
        if (mode == 1 && rowExtent > 0 && effectiveHeight < fit * rowExtent) fit = effectiveHeight / rowExtent;
        scale = ClampScale(fit);
        newScale = scale;
        return true;
    }
    case 3:
        // A scale of 0 means none has been set yet; it must not survive, as sizes are multiplied
        // by it.
        if (scale == 0) scale = 1.0;
        newScale = scale;
        return false;
    default:
        LogMessage(LOG_AT(fn), QStringLiteral("Unhandled fitting mode: %1").arg(mode));
        newScale = scale;
        return false;
    }
}

// Fills the horizontal values and also sets the single steps of both directions, so the vertical
// step is ready only after this call. Content 1200 wide in a viewport of 800 gives a maximum of
// 400, and a ratio of 0.25 a value of 100.
void AbstractViewMode::HorizontalBarValues(double scaledWidth, double hRatio, int& hValue, int& hPage, int& hMaximum)
{
    const double vw = host.GetViewportSize().width();
    if (!WiderThan(scaledWidth, vw)) {
        // Content that fits still gets a range, with the value at its middle: 400 of 800. The
        // position code centres such content whatever the value is, and GetPageScrollPosition
        // answers with the same middle.
        hMaximum = Truncated(vw);
        hRatio = 0.5;
    } else {
        hMaximum = NearestInt(scaledWidth - vw);
    }
    hSingleStep = NearestInt(pixelsPerPointX * 20);
    hPage = hPageStep = Truncated(vw);
    hValue = NearestInt(hMaximum * hRatio);
    vSingleStep = NearestInt(pixelsPerPointY * 20);
}

// The upper edge of the higher page in the current row. Pages are centred in their row, so the
// partner of a short page may start above it. Odd pages pair with the next one and even pages with
// the one before: 4 goes with 3, and 5 with 6 if there is a page 6.
double AbstractViewMode::CurrentRowTop(const QVector<QPointF>& positions) const
{
    const auto n = static_cast<quint32>(positions.size());
    if (n == 0) return 0;
    const quint32 pageNo = std::clamp<quint32>(host.GetCurrentPageNo(), 1, n);
    double top = positions[static_cast<int>(pageNo - 1)].y();
    if (columns == 2) {
        const quint32 partner = pageNo % 2 == 0 ? pageNo - 1 : pageNo + 1;
        if (partner >= 1 && partner <= n) top = std::min(top, positions[static_cast<int>(partner - 1)].y());
    }
    return top;
}

// The result is not limited to the bar's range here. SliderMove reads the slider position, which
// can differ from the value while the slider is dragged.
int AbstractViewMode::StepValue(Qt::Orientation orientation, int action, int singleStep, int pageStep) const
{
    const int value = host.GetScrollValue(orientation);
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return value + singleStep;
    case QAbstractSlider::SliderSingleStepSub: return value - singleStep;
    case QAbstractSlider::SliderPageStepAdd: return value + pageStep;
    case QAbstractSlider::SliderPageStepSub: return value - pageStep;
    case QAbstractSlider::SliderToMinimum: return 0;
    case QAbstractSlider::SliderToMaximum: return host.GetScrollMaximum(orientation);
    case QAbstractSlider::SliderMove: return host.GetSliderPosition(orientation);
    default: return value;
    }
}

// Gives 1 or 2 and never 0, since rows and columns are found by dividing by it. A document of one
// page gets one column even in the two-page layout.
quint32 AbstractViewMode::GetColumnsCount() const
{
    static constexpr const char* fn = "Corvane::Qira::AbstractViewMode::GetColumnsCount";
    const int twoPages = host.IsTwoPageLayout();
    if (twoPages == 0) return 1;
    if (twoPages == 1) return host.GetPageCount() > 1 ? 2 : 1;
    LogMessage(LOG_AT(fn), QStringLiteral("Invalid case: %1").arg(twoPages));
    return 1;
}

int AbstractViewMode::GetHScrollValueForAction(int action)
{
    return StepValue(Qt::Horizontal, action, hSingleStep, hPageStep);
}

// The zoom steps must be in ascending order, as the first and last serve as the limits. NaN and
// infinity become 1.0, with or without steps.
double AbstractViewMode::ClampScale(double value) const
{
    const QVector<double> steps = host.GetZoomSteps();
    if (steps.isEmpty() || !std::isfinite(value)) return std::isfinite(value) ? value : 1.0;
    return std::clamp(value, steps.front(), steps.back());
}

// The scene rectangle includes an item's rotation as well as its scale, so a page turned by 90
// degrees comes out with its sides swapped. The scale is taken from page 1 and divided out of all
// sizes, which holds only while the items share one scale. A missing item counts as 1 x 1, keeping
// indexes in step with page numbers.
QVector<QSizeF> ViewModeHost::GetLaidOutPageSizes() const
{
    const quint32 n = GetPageCount();
    QVector<QSizeF> sizes;
    sizes.reserve(static_cast<int>(n));
    const BasicPageItem* first = GetPageItem(1);
    const double itemScale = first != nullptr && first->scale() > 0 ? first->scale() : 1.0;
    for (quint32 pageNo = 1; pageNo <= n; ++pageNo) {
        const BasicPageItem* item = GetPageItem(pageNo);
        const QSizeF s = item != nullptr ? item->sceneBoundingRect().size() / itemScale : QSizeF(1, 1);
        sizes.append(s);
    }
    return sizes;
}

QVector<QSizeF> AbstractViewMode::MeasurePages() const { return host.GetLaidOutPageSizes(); }

bool AbstractViewMode::WiderThan(double extent, double available)
{
    // A fitted width computes to the viewport's width give or take the last
    // bits of a double: less than half a pixel more is no overflow (the
    // horizontal bar would show for nothing).
    return extent > available + 0.5;
}

// Foretells the viewport height once the horizontal bar is shown or hidden as needed. With a
// height of 600 and a bar of 17, a bar about to appear leaves 583 and one about to go gives 617.
// Using the present height would give a vertical range that is wrong as soon as the bar changes.
double AbstractViewMode::EffectiveHeight(bool horizontalNeeded) const
{
    const double vh = host.GetViewportSize().height();
    const bool shown = host.IsScrollBarVisible(Qt::Horizontal);
    const int extent = host.GetScrollBarExtent(Qt::Horizontal);
    if (horizontalNeeded) return shown ? vh : vh - extent;
    return shown ? vh + extent : vh;
}

// Starting at the viewport's own size means that no overflow shows before the first layout, as
// long as the viewport keeps that size.
ContinuousViewMode::ContinuousViewMode(ViewModeHost& host, QObject* parent)
    : AbstractViewMode(host, parent),
      sceneWidth(host.GetViewportSize().width()),
      sceneHeight(host.GetViewportSize().height())
{
}

// Row heights are kept unscaled, so a new scale needs only PositionPages and no new measuring.
void ContinuousViewMode::LayOutPages()
{
    MeasureGrid();
    const auto n = static_cast<quint32>(pageSizes.size());
    rowHeights.fill(0.0, static_cast<int>(rows));
    double* const heights = rowHeights.data();
    const QSizeF* const sizes = pageSizes.constData();
    for (quint32 t = 0; t < n; ++t) {
        double& h = heights[t / columns];
        h = std::max(h, sizes[t].height());
    }
    PositionPages();
    laidOut = true;
}

// Computes scaled positions from the unscaled sizes. At scale 0.5 with a vGap of 20, two single
// pages 800 and 600 high start at 10 and 10 + 400 + 10 = 420, and the scene ends at 420 + 300 + 10
// = 730, with a gap above the first row and below the last.
void ContinuousViewMode::PositionPages()
{
    const auto n = static_cast<quint32>(pageSizes.size());
    pagePositions.resize(static_cast<int>(n));
    QPointF* const out = pagePositions.data();
    const QSizeF* const sizes = pageSizes.constData();
    const double* const widths = columnWidths.constData();
    const double* const heights = rowHeights.constData();
    const double s = scale > 0 ? scale : 1.0;
    // A gap keeps at least one pixel at small scales: 13.33 at a scale of 0.05 would shrink to
    // 0.67, and neighbouring pages could run together.
    const double hg = std::max(1.0, hGap * s);
    const double vg = std::max(1.0, vGap * s);
    sceneWidth = 0;
    double y = vg;
    int previousRowBottom = 0;
    if (columns == 1 && rows > 0) {
        // One page a row: every row ends at the same right edge, and a page
        // has no neighbour to keep clear of on its left.
        const double columnWidth = widths[0];
        sceneWidth = std::max(sceneWidth, hg + columnWidth * s + hg);
        for (quint32 i = 0; i < rows; ++i) {
            const QSizeF& page = sizes[i];
            const double rowHeight = heights[i];
            double py = (rowHeight - page.height()) * 0.5 * s + y;
            // If rounding puts this page's top on the pixel where the previous row ended, the page
            // moves one pixel down. y moves too, so the rows below follow and the scene height
            // stays in step.
            if (i > 0 && NearestInt(py) == previousRowBottom) {
                py = previousRowBottom + 1;
                y = previousRowBottom + 1;
            }
            out[i] = QPointF((columnWidth - page.width()) * 0.5 * s + hg, py);
            y += rowHeight * s + vg;
            previousRowBottom = NearestInt(std::max(0.0, page.height() * s + py));
        }
    }
    // With one column this starts at the end and does nothing, the rows having been placed above.
    for (quint32 i = columns == 1 ? rows : 0; i < rows; ++i) {
        double x = hg;
        int previousRight = 0;
        double rowBottom = 0;
        const double rowHeight = heights[i];
        const quint32 rowStart = columns * i;
        const quint32 rowEnd = std::min(n, rowStart + columns);
        for (quint32 t = rowStart; t < rowEnd; ++t) {
            const quint32 j = t - rowStart;
            const QSizeF& page = sizes[t];
            const double columnWidth = widths[j];
            double px = (columnWidth - page.width()) * 0.5 * s + x;
            // Keeps the right page off the pixel where the left column ends. Only the page moves,
            // not x, so the column edges and the scene width stay as computed.
            if (j > 0 && NearestInt(px) == previousRight) px = previousRight + 1;
            x += columnWidth * s;
            // Only the next page of the row compares with this right edge.
            if (t + 1 < rowEnd) previousRight = NearestInt(x);
            x += hg;
            double py = (rowHeight - page.height()) * 0.5 * s + y;
            if (i > 0 && NearestInt(py) == previousRowBottom) {
                py = previousRowBottom + 1;
                y = previousRowBottom + 1;
            }
            rowBottom = std::max(rowBottom, page.height() * s + py);
            out[t] = QPointF(px, py);
        }
        sceneWidth = std::max(sceneWidth, x);
        y += rowHeight * s + vg;
        previousRowBottom = NearestInt(rowBottom);
    }
    sceneHeight = y;
    if (rows == 0) {
        sceneWidth = 0;
        sceneHeight = 0;
    }
    // FitPages compares the scale with this to tell whether the stored positions still hold.
    positionedScale = s;
}

// The scene width was computed at a scale, so it is divided by the current one to get the width at
// scale 1 before FitScale replaces that scale. The row to fit is the one holding the current page,
// with a gap on both sides.
bool ContinuousViewMode::FitPages(double& newScale, bool scaleGiven)
{
    static constexpr const char* fn = "Corvane::Qira::ContinuousViewMode::FitPages";
    const double current = scale > 0 ? scale : 1.0;
    double rowExtent = 0;
    if (rows > 0) {
        const quint32 pageNo = std::clamp<quint32>(host.GetCurrentPageNo(), 1, host.GetPageCount());
        const quint32 row = std::min((pageNo - 1) / columns, rows - 1);
        rowExtent = 2 * vGap + rowHeights[static_cast<int>(row)];
    }
    const bool rescale = FitScale(newScale, scaleGiven, sceneWidth / current, rowExtent, fn);
    // The positions depend on nothing else the fit changes.
    if ((scale > 0 ? scale : 1.0) != positionedScale) PositionPages();
    return rescale;
}

// Keeps the relative position across a change of size: a value of 300 out of 1200 is a ratio of
// 0.25, which becomes 500 when the new maximum is 2000. A fit just made replaces the ratios, so
// that the current row comes to the top.
void ContinuousViewMode::GetScrollBarsValues(int& vValue, int& vPage, int& vMaximum, int& hValue, int& hPage,
                                             int& hMaximum)
{
    const QSize viewport = host.GetViewportSize();
    const double vw = viewport.width();
    double vRatio = Ratio(host.GetScrollValue(Qt::Vertical), host.GetScrollMaximum(Qt::Vertical));
    double hRatio = Ratio(host.GetScrollValue(Qt::Horizontal), host.GetScrollMaximum(Qt::Horizontal));
    const double effectiveHeight = EffectiveHeight(WiderThan(sceneWidth, vw));
    const quint32 n = host.GetPageCount();
    if (fitRequested) {
        const int mode = host.GetZoom().mode;
        if ((mode == 1 || mode == 2) && n > 0 && !pagePositions.isEmpty()) {
            hRatio = 0.5;
            const double top = CurrentRowTop(pagePositions);
            const double range = sceneHeight - effectiveHeight;
            // Multiplying by the new maximum below undoes this division: a top of 420 less a gap
            // of 10 over a range of 1000 is 0.41, giving the value 410. A row near the end can
            // give a ratio above 1, which the clamp on the value cuts off.
            vRatio = range > 0 ? (top - std::max(1.0, vGap * scale)) / range : 0;
        }
        fitRequested = false;
    }
    HorizontalBarValues(sceneWidth, hRatio, hValue, hPage, hMaximum);
    if (effectiveHeight >= sceneHeight) {
        vMaximum = 0;
        vValue = 0;
    } else {
        vMaximum = NearestInt(sceneHeight - effectiveHeight);
        vValue = std::clamp(NearestInt(vMaximum * vRatio), 0, vMaximum);
    }
    vPage = vPageStep = Truncated(effectiveHeight);
}

// Positions come back for all pages, in viewport coordinates, while the sets hold page numbers.
// With useValues false the slider positions are read, so the pages can follow a slider being
// dragged.
void ContinuousViewMode::GetVisiblePagesPositions(QVector<QPointF>& positions, QSet<quint32>& visiblePages,
                                                  QSet<quint32>& predictionPages, quint32& currentPage,
                                                  double& outScale, bool& hOverflow, bool& vOverflow, bool useValues)
{
    outScale = scale;
    positions.clear();
    visiblePages.clear();
    predictionPages.clear();
    const QSize viewport = host.GetViewportSize();
    const double vw = viewport.width();
    const double vh = viewport.height();
    const int vValue = useValues ? host.GetScrollValue(Qt::Vertical) : host.GetSliderPosition(Qt::Vertical);
    const int hValue = useValues ? host.GetScrollValue(Qt::Horizontal) : host.GetSliderPosition(Qt::Horizontal);
    hOverflow = WiderThan(sceneWidth, vw);
    vOverflow = vh < sceneHeight;
    const auto n = static_cast<quint32>(pagePositions.size());
    if (n == 0) {
        currentPage = 0;
        return;
    }
    const double effectiveHeight = EffectiveHeight(hOverflow);
    double vOffset = 0;
    // A scene shorter than the view is centred in it by whole pixels: 600 against 401 gives 99,
    // not 99.5.
    if (effectiveHeight > sceneHeight) vOffset = std::trunc(std::floor((effectiveHeight - sceneHeight) * 0.5));
    const int hMaximum = host.GetScrollMaximum(Qt::Horizontal);
    // The ratio 0.5 centres content that fits: a scene of 600 in a viewport of 800 is moved right
    // by 100.
    const double hRatio = hMaximum == 0 || !hOverflow ? 0.5 : static_cast<double>(hValue) / hMaximum;

    const auto top = [&](quint32 j) { return pagePositions[static_cast<int>(j)].y(); };
    const auto height = [&](quint32 j) { return pageSizes[static_cast<int>(j)].height() * scale; };
    quint32 first = 0;
    // The first page whose bottom lies below the scroll value. In two columns this may be the
    // right page of a row whose shorter left page has already scrolled out.
    for (quint32 j = 0; j < n; ++j)
        if (top(j) + height(j) > vValue) {
            first = j;
            break;
        }
    quint32 last = first;
    for (quint32 j = first + 1; j < n; ++j) {
        if (top(j) <= vValue + effectiveHeight)
            last = j;
        else if (!(columns == 2 && j % 2 == 0))
            break;
    }
    positions.reserve(static_cast<int>(n));
    for (quint32 j = 0; j < n; ++j) {
        const QPointF& p = pagePositions[static_cast<int>(j)];
        positions.append(QPointF(p.x() - (sceneWidth - vw) * hRatio, p.y() - vValue + vOffset));
    }
    const QRectF shown(0, 0, vw, effectiveHeight);
    // The page showing the largest area becomes the current one; starting at -1 lets the first
    // candidate win even with no area. Areas within 1e-4 of each other count as equal, and then
    // the page further left at the same height, or higher at the same left edge, is taken.
    double bestArea = -1;
    QPointF bestCorner;
    quint32 best = first;
    for (quint32 j = first; j <= last; ++j) {
        visiblePages.insert(j + 1);
        const QRectF pageRect(positions[static_cast<int>(j)], pageSizes[static_cast<int>(j)] * scale);
        const QRectF part = pageRect.intersected(shown);
        const double area = part.isValid() ? part.width() * part.height() : 0;
        const QPointF corner = part.isValid() ? part.topLeft() : pageRect.topLeft();
        bool better = area > bestArea + 1e-4;
        if (!better && std::abs(area - bestArea) <= 1e-4) {
            better = (corner.x() < bestCorner.x() - 1e-4 && std::abs(corner.y() - bestCorner.y()) <= 1e-4) ||
                     (corner.y() < bestCorner.y() - 1e-4 && std::abs(corner.x() - bestCorner.x()) <= 1e-4);
        }
        if (better) {
            best = j;
            bestArea = area;
            bestCorner = corner;
        }
    }
    currentPage = best + 1;
    // An index equals the number of the page before it, so a first of 4, which is page 5, predicts
    // page 4, and page 3 too in two columns. After the end, a last of 3 predicts pages 5 and 6
    // where they exist.
    if (first >= 1) {
        predictionPages.insert(first);
        if (columns == 2 && first > 1 && first % 2 == 0) predictionPages.insert(first - 1);
    }
    if (last + 1 < n) {
        predictionPages.insert(last + 2);
        if (columns == 2 && last + 2 < n && last % 2 == 1) predictionPages.insert(last + 3);
    }
}

int ContinuousViewMode::GetVScrollValueForAction(int action)
{
    return StepValue(Qt::Vertical, action, vSingleStep, vPageStep);
}

// Scrolls so that the gap before the page stays in view. An unknown page gives 0 and 0, and
// content that fits sideways gives the middle of the bar, matching HorizontalBarValues.
void ContinuousViewMode::GetPageScrollPosition(quint32 pageNo, int& vValue, int& hValue)
{
    vValue = 0;
    hValue = 0;
    if (pageNo < 1 || pageNo > static_cast<quint32>(pagePositions.size())) return;
    const QPointF& p = pagePositions[static_cast<int>(pageNo - 1)];
    const QSize viewport = host.GetViewportSize();
    const int vMaximum = host.GetScrollMaximum(Qt::Vertical);
    const int hMaximum = host.GetScrollMaximum(Qt::Horizontal);
    if (viewport.height() < sceneHeight) {
        vValue = std::min(NearestInt(p.y() - vGap * scale), vMaximum);
        if (vValue < 1) vValue = 0;
    }
    if (!WiderThan(sceneWidth, viewport.width())) {
        hValue = hMaximum / 2;
    } else {
        hValue = std::min(NearestInt(p.x() - hGap * scale), hMaximum);
        if (hValue < 1) hValue = 0;
    }
}

// Finds the values that bring a point in the item's own coordinates to a place in the viewport. If
// either view coordinate is negative, both are replaced by the centre. For a page at 420, a y of
// 100 at scale 0.5 and a viewport 600 high, the value is 420 + 50 - 300 = 170.
void ContinuousViewMode::GetScrollPositionForPagePoint(quint32 pageNo, double x, double y, int& vValue, int& hValue,
                                                       int viewX, int viewY)
{
    vValue = 0;
    hValue = 0;
    const BasicPageItem* item = host.GetPageItem(pageNo);
    if (item == nullptr || pageNo > static_cast<quint32>(pagePositions.size())) return;
    const QPointF origin = item->boundingRect().topLeft();
    const QPointF& p = pagePositions[static_cast<int>(pageNo - 1)];
    const QSize viewport = host.GetViewportSize();
    const bool centred = viewX < 0 || viewY < 0;
    const double atY = centred ? viewport.height() / 2.0 : viewY;
    const double atX = centred ? viewport.width() / 2.0 : viewX;
    vValue = std::clamp(NearestInt(p.y() + (y - origin.y()) * scale - atY), 0,
                        std::max(0, host.GetScrollMaximum(Qt::Vertical)));
    hValue = std::clamp(NearestInt(p.x() + (x - origin.x()) * scale - atX), 0,
                        std::max(0, host.GetScrollMaximum(Qt::Horizontal)));
}

}  // namespace Corvane::Qira

namespace Corvane::Qira {

DiscreteViewMode::DiscreteViewMode(ViewModeHost& host, QObject* parent)
    : AbstractViewMode(host, parent),
      contentWidth(host.GetViewportSize().width())
{
}

// Positions are unscaled and y counts from the top of the tallest page's area, not from the
// document's start: with a tallest page of 800, one of 600 gets y = 100. The row's place is added
// when positions are asked for, so a change of scale needs no new layout.
void DiscreteViewMode::LayOutPages()
{
    MeasureGrid();
    const auto n = static_cast<quint32>(pageSizes.size());
    tallestRow = 0;
    for (const QSizeF& s : pageSizes) tallestRow = std::max(tallestRow, s.height());
    pagePositions.fill(QPointF(), static_cast<int>(n));
    contentWidth = 0;
    for (quint32 i = 0; i < rows; ++i) {
        double x = hGap;
        for (quint32 j = 0; j < columns; ++j) {
            const quint32 t = i * columns + j;
            if (t >= n) break;
            const QSizeF& page = pageSizes[static_cast<int>(t)];
            const double columnWidth = columnWidths[static_cast<int>(j)];
            pagePositions[static_cast<int>(t)] =
                QPointF(x + (columnWidth - page.width()) / 2, (tallestRow - page.height()) / 2);
            x += columnWidth + hGap;
        }
        // The first row sets the width, as the last one may lack its right page.
        if (i == 0) contentWidth = x;
    }
    // This is still an unscaled height; GetScrollBarsValues replaces it with scaled slots before
    // it can be compared with the viewport.
    totalHeight = (2 * vGap + tallestRow) * rows;
    laidOut = true;
}

bool DiscreteViewMode::FitPages(double& newScale, bool scaleGiven)
{
    static constexpr const char* fn = "Corvane::Qira::DiscreteViewMode::FitPages";
    return FitScale(newScale, scaleGiven, contentWidth, rows > 0 ? 2 * vGap + tallestRow : 0, fn);
}

// Sets the slot height on which the discrete scrolling and position methods rely. A scaled row of
// 500 in a view of 600 gets a slot of 600, so one row fills the view; a row of 900 gets a slot of
// 900, and three of them give a range of 2700 - 600 = 2100.
void DiscreteViewMode::GetScrollBarsValues(int& vValue, int& vPage, int& vMaximum, int& hValue, int& hPage,
                                           int& hMaximum)
{
    const double vw = host.GetViewportSize().width();
    double vRatio = Ratio(host.GetScrollValue(Qt::Vertical), host.GetScrollMaximum(Qt::Vertical));
    double hRatio = Ratio(host.GetScrollValue(Qt::Horizontal), host.GetScrollMaximum(Qt::Horizontal));
    const double scaledWidth = scale * contentWidth;
    const double effectiveHeight = EffectiveHeight(WiderThan(scaledWidth, vw));
    slotHeight = rows == 0 ? 0
                           : static_cast<quint32>(
                                 std::max(0, NearestInt(std::max(effectiveHeight, (2 * vGap + tallestRow) * scale))));
    const double slot = slotHeight;
    totalHeight = slot * rows;
    const quint32 n = host.GetPageCount();
    const quint32 pageNo = n == 0 ? 0 : std::clamp<quint32>(host.GetCurrentPageNo(), 1, n);
    const quint32 row = n == 0 ? 0 : (pageNo - 1) / columns;
    if (fitRequested) {
        const int mode = host.GetZoom().mode;
        if ((mode == 1 || mode == 2) && n > 0 && !pagePositions.isEmpty()) {
            hRatio = 0.5;
            const double w = CurrentRowTop(pagePositions);
            const double range = totalHeight - effectiveHeight;
            // The numerator is the pixel position of the row's top less its gap. With a slot of
            // 900, a tallest row of 880, a scaled gap of 10 and w = 0, row 1 gives 10 - 10 + 900 =
            // 900.
            vRatio = range > 0 ? ((slot - scale * tallestRow) * 0.5 + (w - vGap) * scale + row * slot) / range : 0;
        }
        fitRequested = false;
    }
    HorizontalBarValues(scaledWidth, hRatio, hValue, hPage, hMaximum);
    vMaximum = effectiveHeight >= totalHeight ? 0 : NearestInt(totalHeight - effectiveHeight);
    vPage = vPageStep = Truncated(effectiveHeight);
    // When a slot just fills the view, the value can only rest at the start of a row, so the ratio
    // is dropped. In a taller slot the view stays inside the current row: with slots of 900 and a
    // view of 600, row 1 allows 900 to 1200, and a computed 1500 becomes 1200.
    if (effectiveHeight == slot) {
        vValue = NearestInt(row * slot);
    } else {
        vValue = NearestInt(vMaximum * vRatio);
        if (vValue + effectiveHeight > slot * (row + 1)) vValue = Truncated(slot * (row + 1) - effectiveHeight);
        if (vValue < slot * row) vValue = NearestInt(slot * row);
    }
    vValue = std::clamp(vValue, 0, vMaximum);
}

// Keeps the view from straddling two slots. With slots of 900 and a view of 600, 200 stays; 400
// overruns by 100 and is pulled back to 300; 700 overruns by 400, more than half the view, and
// goes on to the next slot at 900. The last row has no next slot, so there it is always pulled
// back. The wider type keeps the products from overflowing.
int DiscreteViewMode::AdjustVScrollValue(int value)
{
    if (slotHeight == 0) return value;
    const long long h = host.GetViewportSize().height();
    const long long slot = slotHeight;
    const long long r = value / slot + 1;
    const long long end = slot * r;
    const long long e = end - (value + h);
    if (e >= 0) return value;
    if (r < static_cast<long long>(rows) && -e > h * 0.5) return static_cast<int>(end);
    return static_cast<int>(value + e);
}

// Only one row is shown at a time. A slider position is first moved to a whole slot view, while a
// settled scroll value is used as it is.
void DiscreteViewMode::GetVisiblePagesPositions(QVector<QPointF>& positions, QSet<quint32>& visiblePages,
                                                QSet<quint32>& predictionPages, quint32& currentPage,
                                                double& outScale, bool& hOverflow, bool& vOverflow, bool useValues)
{
    outScale = scale;
    positions.clear();
    visiblePages.clear();
    predictionPages.clear();
    const QSize viewport = host.GetViewportSize();
    const double vw = viewport.width();
    const int vValue = useValues ? host.GetScrollValue(Qt::Vertical)
                                 : AdjustVScrollValue(host.GetSliderPosition(Qt::Vertical));
    const int hValue = useValues ? host.GetScrollValue(Qt::Horizontal) : host.GetSliderPosition(Qt::Horizontal);
    hOverflow = WiderThan(scale * contentWidth, vw);
    vOverflow = viewport.height() < totalHeight;
    const auto n = static_cast<quint32>(pagePositions.size());
    if (n == 0) {
        currentPage = 0;
        return;
    }
    const double effectiveHeight = EffectiveHeight(hOverflow);
    const int vMaximum = host.GetScrollMaximum(Qt::Vertical);
    const int hMaximum = host.GetScrollMaximum(Qt::Horizontal);
    const double vRatio = vMaximum == 0 ? 0 : static_cast<double>(vValue) / vMaximum;
    const double hRatio = hMaximum == 0 || !hOverflow ? 0.5 : static_cast<double>(hValue) / hMaximum;
    const double slot = slotHeight;
    quint32 row = slotHeight == 0 || vValue < 0 ? 0 : static_cast<quint32>(vValue / slotHeight);
    row = std::min(row, rows - 1);
    const quint32 first = row * columns;
    const quint32 last = std::min(first + columns - 1, n - 1);
    // The current page stays if it is in the shown row; otherwise the nearest page of that row
    // takes over. When pages 5 and 6 are shown, 3 becomes 5 and 6 stays 6.
    currentPage = std::clamp(host.GetCurrentPageNo(), first + 1, last + 1);
    visiblePages.insert(first + 1);
    visiblePages.insert(last + 1);
    if (first >= 1) predictionPages.insert(first);
    if (columns == 2 && first >= 2) predictionPages.insert(first - 1);
    if (n >= last + 2) predictionPages.insert(last + 2);
    if (columns == 2 && n >= last + 3) predictionPages.insert(last + 3);
    // Tops the gap between two columns up to one pixel when the scale makes it smaller.
    const double extraGap = hGap * scale < 1 ? 1 - hGap * scale : 0;
    positions.reserve(static_cast<int>(n));
    for (quint32 t = 0; t < n; ++t) {
        const quint32 i = t / columns;
        const quint32 j = t % columns;
        const QPointF& u = pagePositions[static_cast<int>(t)];
        const double x = (vw - contentWidth * scale) * hRatio + scale * u.x() + (j > 0 ? extraGap : 0);
        // The first term is the scroll offset, the next the start of the row's slot, and the third
        // centres the tallest row in that slot.
        const double y = (effectiveHeight - totalHeight) * vRatio + slot * i + (slot - tallestRow * scale) * 0.5 +
                         u.y() * scale;
        positions.append(QPointF(x, y));
    }
}

// Steps stop at the edges of a slot and cross them only from the edge itself. With slots of 900
// and a page step of 600, a single step from 290 goes at most to 300, and from 300 it jumps to
// 900, the next row's top. Going back from 900 leads to 300, the bottom of the row above.
int DiscreteViewMode::GetVScrollValueForAction(int action)
{
    const int value = host.GetScrollValue(Qt::Vertical);
    // Without a slot height the divisions below would be by zero.
    if (slotHeight == 0) return rows == 0 ? 0 : value;
    const int slot = static_cast<int>(slotHeight);
    const int toEnd = std::max(0, slot * (value / slot + 1) - (value + vPageStep));
    const int fromStart = value % slot;
    const double gap = vGap * scale;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return toEnd == 0 ? value + vPageStep : value + std::min(toEnd, vSingleStep);
    case QAbstractSlider::SliderSingleStepSub:
        return fromStart == 0 ? value - vPageStep : value - std::min(fromStart, vSingleStep);
    case QAbstractSlider::SliderPageStepAdd: {
        int step = vPageStep;
        // A remainder smaller than the gap holds only blank space, so it is joined to a full page
        // step: with a gap of 10, 295 goes on to 900, while 200 stops at 300.
        if (toEnd > 0 && toEnd < vPageStep) step = toEnd < gap ? toEnd + vPageStep : toEnd;
        return value + step;
    }
    case QAbstractSlider::SliderPageStepSub: {
        int step = vPageStep;
        if (fromStart > 0 && fromStart < vPageStep) step = fromStart < gap ? fromStart + vPageStep : fromStart;
        return value - step;
    }
    default: return StepValue(Qt::Vertical, action, vSingleStep, vPageStep);
    }
}

void DiscreteViewMode::GetPageScrollPosition(quint32 pageNo, int& vValue, int& hValue)
{
    vValue = 0;
    hValue = 0;
    if (pageNo < 1 || pageNo > static_cast<quint32>(pagePositions.size())) return;
    const QPointF& u = pagePositions[static_cast<int>(pageNo - 1)];
    const QSize viewport = host.GetViewportSize();
    const int vMaximum = host.GetScrollMaximum(Qt::Vertical);
    const int hMaximum = host.GetScrollMaximum(Qt::Horizontal);
    const double slot = slotHeight;
    const quint32 row = (pageNo - 1) / columns;
    if (viewport.height() <= totalHeight) {
        double o = u.y() * scale + (slot - tallestRow * scale) * 0.5 + slot * row - vGap * scale;
        // A page low in its slot would pull the next row into view, so the value is held to the
        // slot's end: 1300 in row 1, with slots of 900 and a viewport of 600, becomes 1200.
        if (o + viewport.height() > slot * (row + 1)) o = slot * (row + 1) - viewport.height();
        vValue = std::min(NearestInt(o), vMaximum);
        if (vValue < 1) vValue = 0;
    }
    if (!WiderThan(contentWidth * scale, viewport.width())) {
        hValue = hMaximum / 2;
    } else {
        // Positions here are unscaled, so the gap is subtracted before scaling, unlike in the
        // continuous mode.
        hValue = std::min(NearestInt((u.x() - hGap) * scale), hMaximum);
        if (hValue < 1) hValue = 0;
    }
}

void DiscreteViewMode::GetScrollPositionForPagePoint(quint32 pageNo, double x, double y, int& vValue, int& hValue,
                                                     int viewX, int viewY)
{
    vValue = 0;
    hValue = 0;
    const BasicPageItem* item = host.GetPageItem(pageNo);
    if (item == nullptr || pageNo > static_cast<quint32>(pagePositions.size())) return;
    const QPointF origin = item->boundingRect().topLeft();
    const QPointF& u = pagePositions[static_cast<int>(pageNo - 1)];
    const double slot = slotHeight;
    const quint32 row = (pageNo - 1) / columns;
    const double top = (slot - tallestRow * scale) * 0.5 + row * slot + u.y() * scale;
    const double left = u.x() * scale;
    const QSize viewport = host.GetViewportSize();
    const bool centred = viewX < 0 || viewY < 0;
    const double atY = centred ? viewport.height() / 2.0 : viewY;
    const double atX = centred ? viewport.width() / 2.0 : viewX;
    const int vMaximum = std::max(0, host.GetScrollMaximum(Qt::Vertical));
    vValue = std::clamp(NearestInt(top + (y - origin.y()) * scale - atY), 0, vMaximum);
    hValue = std::clamp(NearestInt(left + (x - origin.x()) * scale - atX), 0,
                        std::max(0, host.GetScrollMaximum(Qt::Horizontal)));
    // The slot rule comes last and outranks the wanted place, so the point may land elsewhere in
    // the view near the edge of a row.
    vValue = AdjustVScrollValue(vValue);
}

}  // namespace Corvane::Qira

// The continuous page layout: positions of mixed page sizes in one and two
// columns, scroll ranges, visible and neighbouring pages, the current page,
// fitting and clamping, scroll actions, and the empty document.

#include <QAbstractSlider>

#include <cmath>

#include "Views/ViewModeTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// The tests share no state beyond the base fixture. Each adds its pages to a FakeHost first, then
// calls LayOutPages, then FitPages or host.Apply, and only then reads positions or scroll values,
// since each step works on the result of the one before.
class ContinuousViewModeTest : public WidgetTest {};

// The layout written out for one column: every page centred in the widest
// page's column, one gap (at least one pixel) around and between pages.
TEST_F(ContinuousViewModeTest, OneColumnPositionsFollowTheLayoutRule)
{
    const double f = BasicPageItem::PixelsPerPoint();
    // These are sizes in points as the pages lie in the layout. The 842 of the second page is the
    // widest and sets the column for all four.
    const QSizeF laidOut[] = {{612, 792}, {842, 595}, {792, 612}, {216, 360}};
    for (const double zoom : {0.05, 1.0, 4.0}) {
        SCOPED_TRACE(zoom);
        FakeHost host;
        AddPageFixture(host);
        host.SetItemScale(zoom);
        ContinuousViewMode mode(host, nullptr);
        mode.LayOutPages();
        double s = zoom;
        mode.FitPages(s, true);
        // 0.05 and 4.0 are the ends of the zoom range, so this also checks that clamping leaves
        // the limits themselves alone.
        ASSERT_DOUBLE_EQ(s, zoom);
        // At zoom 0.05 the gap would be f / 2 pixels, so the minimum of one pixel takes over
        // whenever f is below 2.
        const double gap = std::max(1.0, 10 * f * zoom);
        const double column = 842 * f;
        double y = gap;
        for (int t = 0; t < 4; ++t) {
            SCOPED_TRACE(t);
            const QPointF p = mode.GetPagePositions()[t];
            // The page 216 points wide has (842 - 216) / 2 = 313 points of free column on its
            // left, scaled by f and the zoom. The gap already includes the zoom and is added as it
            // is.
            EXPECT_NEAR(p.x(), (column - laidOut[t].width() * f) * 0.5 * zoom + gap, 1e-6);
            EXPECT_NEAR(p.y(), y, 1e-6);
            y += laidOut[t].height() * f * zoom + gap;
        }
        // After the last page y has moved past the closing gap, so it equals the height of the
        // whole scene.
        EXPECT_NEAR(mode.GetSceneHeight(), y, 1e-6);
        EXPECT_NEAR(mode.GetSceneWidth(), column * zoom + 2 * gap, 1e-6);
    }
}

TEST_F(ContinuousViewModeTest, TwoColumnsCentrePagesInTheirRowAndColumn)
{
    const double f = BasicPageItem::PixelsPerPoint();
    FakeHost host;
    host.twoPages = 1;
    AddPageFixture(host);
    ContinuousViewMode mode(host, nullptr);
    mode.LayOutPages();
    ASSERT_EQ(mode.GetColumns(), 2u);
    ASSERT_EQ(mode.GetRows(), 2u);
    const double gap = 10 * f;
    const double col0 = 792 * f, col1 = 842 * f;  // widest of pages 1, 3 and of 2, 4
    const double row0 = 792 * f, row1 = 612 * f;  // tallest of pages 1, 2 and of 3, 4
    // The second page is 595 high in a row of 792 and starts 98.5 points below the row's top. The
    // third is both the widest of its column and the tallest of its row, so it gets no centring
    // offset at all.
    const QPointF expected[] = {
        {(col0 - 612 * f) * 0.5 + gap, gap},
        {(col1 - 842 * f) * 0.5 + gap + col0 + gap, (row0 - 595 * f) * 0.5 + gap},
        {gap, gap + row0 + gap},
        {(col1 - 216 * f) * 0.5 + gap + col0 + gap, (row1 - 360 * f) * 0.5 + gap + row0 + gap},
    };
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(mode.GetPagePositions()[t].x(), expected[t].x(), 1e-6);
        EXPECT_NEAR(mode.GetPagePositions()[t].y(), expected[t].y(), 1e-6);
    }
}

TEST_F(ContinuousViewModeTest, OnePageInATwoPageLayoutIsOneColumn)
{
    FakeHost host;
    host.twoPages = 1;
    host.AddPage(QSizeF(612, 792));
    ContinuousViewMode mode(host, nullptr);
    mode.LayOutPages();
    EXPECT_EQ(mode.GetColumns(), 1u);
    EXPECT_EQ(mode.GetRows(), 1u);
}

TEST_F(ContinuousViewModeTest, AnEmptyDocumentIsAnEmptyView)
{
    FakeHost host;
    host.twoPages = 1;
    ContinuousViewMode mode(host, nullptr);
    mode.LayOutPages();
    host.Apply(mode);
    EXPECT_EQ(host.vMax, 0);
    EXPECT_EQ(host.vValue, 0);
    QVector<QPointF> positions;
    QSet<quint32> visible, prediction;
    // The outputs start with values that are wrong for an empty view, so the checks fail if the
    // call returns early without writing them.
    quint32 current = 99;
    double scale = 0;
    bool hOverflow = true, vOverflow = true;
    mode.GetVisiblePagesPositions(positions, visible, prediction, current, scale, hOverflow, vOverflow, true);
    EXPECT_TRUE(positions.isEmpty());
    EXPECT_TRUE(visible.isEmpty());
    EXPECT_TRUE(prediction.isEmpty());
    EXPECT_EQ(current, 0u);
    EXPECT_FALSE(hOverflow);
    EXPECT_FALSE(vOverflow);
    // Fitting divides the viewport by the size of the layout, and with no pages there is no such
    // size. The scale still has to come out as a finite number.
    for (int zoomMode : {0, 1, 2}) {
        host.zoom.mode = zoomMode;
        double s = 1.0;
        mode.FitPages(s, false);
        EXPECT_TRUE(std::isfinite(s));
    }
    int v = 5, h = 5;
    mode.GetPageScrollPosition(1, v, h);
    EXPECT_EQ(v, 0);
}

TEST_F(ContinuousViewModeTest, FittingAndGivenScalesStayInTheZoomRange)
{
    const double f = BasicPageItem::PixelsPerPoint();
    // The gaps grow with the zoom, so they belong in the divisor: fit width is 800 / (632 * f) and
    // fit page is 600 / (812 * f). With mode 3 the scale passed in is used, subject to the range.
    const struct {
        const char* name;
        int fittingMode;
        double given;
        bool scaleGiven;
        double expected;
    } cases[] = {
        {"below the range", 3, 0.001, true, 0.05},
        {"above the range", 3, 100, true, 4.0},
        {"inside", 3, 1.5, true, 1.5},
        {"actual size", 0, 3.0, false, 1.0},
        {"fit width", 2, 1.0, false, 800 / (612 * f + 20 * f)},
        {"fit page", 1, 1.0, false, 600 / (792 * f + 20 * f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.AddPage(QSizeF(612, 792));
        host.AddPage(QSizeF(612, 792));
        host.zoom.mode = c.fittingMode;
        ContinuousViewMode mode(host, nullptr);
        mode.LayOutPages();
        double s = c.given;
        // Without a given scale, modes 0 to 2 work out their own and overwrite s: actual size
        // turns the 3.0 passed in into 1.0.
        mode.FitPages(s, c.scaleGiven);
        EXPECT_NEAR(s, std::clamp(c.expected, 0.05, 4.0), 1e-9);
        EXPECT_NEAR(mode.GetScale(), s, 1e-12);
    }
}

TEST_F(ContinuousViewModeTest, ALayoutThatFitsIsCentredWithNoVerticalRange)
{
    FakeHost host;
    host.AddPage(QSizeF(100, 100));
    host.viewport = QSize(800, 600);
    ContinuousViewMode mode(host, nullptr);
    mode.LayOutPages();
    host.Apply(mode);
    // With no scroll range the scroll value cannot centre the page, so the offset has to be part
    // of the positions.
    EXPECT_EQ(host.vMax, 0);
    QVector<QPointF> positions;
    QSet<quint32> visible, prediction;
    quint32 current = 0;
    double scale = 0;
    bool hOverflow = true, vOverflow = true;
    mode.GetVisiblePagesPositions(positions, visible, prediction, current, scale, hOverflow, vOverflow, true);
    ASSERT_EQ(positions.size(), 1);
    const double side = 100 * BasicPageItem::PixelsPerPoint();
    const double gap = 10 * BasicPageItem::PixelsPerPoint();
    // Horizontally: the scene (page and gaps) centred in the viewport.
    EXPECT_NEAR(positions[0].x(), gap - (side + 2 * gap - 800) * 0.5, 1e-6);
    // The vertical offset is cut to whole pixels and the horizontal one is not. A scene 161 pixels
    // high in 600 leaves 439, half of which is 219.5, and the page moves down by 219.
    EXPECT_NEAR(positions[0].y(), gap + std::floor((600 - (side + 2 * gap)) * 0.5), 1e-6);
    EXPECT_EQ(current, 1u);
    EXPECT_EQ(visible, QSet<quint32>({1}));
}

TEST_F(ContinuousViewModeTest, VisiblePagesCurrentPageAndNeighbours)
{
    FakeHost host;
    for (int i = 0; i < 6; ++i) host.AddPage(QSizeF(300, 300));
    host.viewport = QSize(800, 600);
    ContinuousViewMode mode(host, nullptr);
    mode.LayOutPages();
    host.Apply(mode);
    const double pitch = (300 + 10) * BasicPageItem::PixelsPerPoint();  // page and gap
    // The prediction holds the pages next to the visible run on either side, and the first row has
    // none before page 1. The current page need not be the first visible one: at 1.6 pages 2, 3
    // and 4 show and page 3 is current.
    const struct {
        double top;  // scroll value in pages
        QSet<quint32> visible, prediction;
        quint32 current;
    } cases[] = {
        {0, {1, 2}, {3}, 1},
        {1.05, {2, 3}, {1, 4}, 2},
        {1.6, {2, 3, 4}, {1, 5}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        host.vValue = static_cast<int>(c.top * pitch);
        QVector<QPointF> positions;
        QSet<quint32> visible, prediction;
        quint32 current = 0;
        double scale = 0;
        bool hOverflow = false, vOverflow = false;
        mode.GetVisiblePagesPositions(positions, visible, prediction, current, scale, hOverflow, vOverflow, true);
        EXPECT_EQ(visible, c.visible);
        EXPECT_EQ(prediction, c.prediction);
        EXPECT_EQ(current, c.current);
        EXPECT_TRUE(vOverflow);
    }
}

TEST_F(ContinuousViewModeTest, ScrollActionsUseTheStepsOfTheLastValues)
{
    FakeHost host;
    for (int i = 0; i < 6; ++i) host.AddPage(QSizeF(300, 300));
    ContinuousViewMode mode(host, nullptr);
    mode.LayOutPages();
    host.Apply(mode);
    // The value is set after Apply, which fills in the range; vMax in the table below is also
    // valid only from then on.
    host.vValue = 500;
    const int single = NearestInt(BasicPageItem::PixelsPerPoint() * 20);
    // A page step is 600 here, so going back from 500 gives -100. The mode returns the plain sum
    // without limiting it to the scroll range, and a caller has to expect values outside it.
    const struct {
        QAbstractSlider::SliderAction action;
        int expected;
    } cases[] = {
        {QAbstractSlider::SliderSingleStepAdd, 500 + single},
        {QAbstractSlider::SliderSingleStepSub, 500 - single},
        {QAbstractSlider::SliderPageStepAdd, 1100},
        {QAbstractSlider::SliderPageStepSub, -100},
        {QAbstractSlider::SliderToMinimum, 0},
        {QAbstractSlider::SliderToMaximum, host.vMax},
        {QAbstractSlider::SliderMove, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(mode.GetVScrollValueForAction(c.action), c.expected);
    }
}

// The layout rule worked out page by page from the measured sizes: every
// position, and the scene, as the mode must give them at the scale s.
struct ReferenceLayout {
    QVector<QPointF> positions;
    double sceneWidth = 0;
    double sceneHeight = 0;
};

// A first pass finds the widest page of each column and the tallest of each row, and a second
// places the pages from those. Sizes are in pixels at scale 1, and columns must be at least 1
// because it is a divisor. The results are compared bit for bit, so the order of the floating
// point operations matters: regrouping a sum can change its last bit.
ReferenceLayout LayOutByTheRule(const QVector<QSizeF>& sizes, quint32 columns, double s)
{
    const double f = BasicPageItem::PixelsPerPoint();
    const auto n = static_cast<quint32>(sizes.size());
    // This rounds up: five pages in two columns give (5 + 1) / 2 = 3 rows, and no pages give none.
    const quint32 rows = (n + columns - 1) / columns;
    QVector<double> widths(static_cast<int>(columns), 0.0);
    QVector<double> heights(static_cast<int>(rows), 0.0);
    for (quint32 t = 0; t < n; ++t) {
        // Pages fill the rows from left to right. With two columns, t = 4 is in column 0 and row
        // 2.
        widths[t % columns] = std::max(widths[t % columns], sizes[t].width());
        heights[t / columns] = std::max(heights[t / columns], sizes[t].height());
    }
    ReferenceLayout out;
    out.positions.fill(QPointF(), static_cast<int>(n));
    const double hg = std::max(1.0, 10 * f * s);
    const double vg = std::max(1.0, 10 * f * s);
    double y = vg;
    int previousRowBottom = 0;
    for (quint32 i = 0; i < rows; ++i) {
        double x = hg;
        int previousRight = 0;
        double rowBottom = 0;
        for (quint32 j = 0; j < columns && columns * i + j < n; ++j) {
            const quint32 t = columns * i + j;
            double px = (widths[j] - sizes[t].width()) * 0.5 * s + x;
            // A page whose left edge rounds to the pixel where the previous column ended is moved
            // one pixel on, so neighbours do not share a pixel column.
            if (j > 0 && NearestInt(px) == previousRight) px = previousRight + 1;
            x += widths[j] * s;
            // The edge is taken after the full column width and before the gap, so a narrow page
            // does not pull the next column closer.
            previousRight = NearestInt(x);
            x += hg;
            double py = (heights[i] - sizes[t].height()) * 0.5 * s + y;
            if (i > 0 && NearestInt(py) == previousRowBottom) {
                py = previousRowBottom + 1;
                // y moves along with the page, so the rest of this row and the rows below start
                // from the shifted line as well.
                y = previousRowBottom + 1;
            }
            rowBottom = std::max(rowBottom, sizes[t].height() * s + py);
            out.positions[t] = QPointF(px, py);
        }
        out.sceneWidth = std::max(out.sceneWidth, x);
        // The next row starts below the tallest page of this one, even where a page was placed
        // lower by centring.
        y += heights[i] * s + vg;
        previousRowBottom = NearestInt(rowBottom);
    }
    // y starts at one gap, so without this case an empty document would be given the height of
    // that gap.
    out.sceneHeight = rows == 0 ? 0 : y;
    if (rows == 0) out.sceneWidth = 0;
    return out;
}

// Positions kept across fits (a fit to the same scale keeps them) and worked
// out anew at a new scale agree, bit for bit, with the rule over runs of one
// size, mixed sizes and turns, odd counts, one and two columns, degenerate
// pages and the empty document.
TEST_F(ContinuousViewModeTest, PositionsAtEveryScaleFollowTheRuleExactly)
{
    const struct {
        const char* name;
        std::vector<std::pair<QSizeF, quint16>> pages;
    } documents[] = {
        {"empty", {}},
        {"one page", {{{612, 792}, 0}}},
        {"mixed", {{{612, 792}, 0}, {{842, 595}, 0}, {{612, 792}, 90}, {{216, 360}, 270}, {{595, 842}, 180}}},
        {"runs", {{{612, 792}, 0}, {{612, 792}, 0}, {{612, 792}, 0}, {{842, 595}, 0}, {{842, 595}, 0},
                  {{612, 792}, 90}, {{612, 792}, 90}, {{612, 792}, 0}}},
        {"degenerate", {{{0, 0}, 0}, {{1, 1}, 0}, {{0.25, 900}, 90}, {{14400, 3}, 0}, {{-5, 20}, 0}}},
    };
    // 1.25 comes twice to fit again at an unchanged scale, and 0.05 returns after 4.0 to show that
    // nothing of an earlier scale remains in the positions.
    const double scales[] = {0.05, 1.0 / 3, 1.25, 1.25, 4.0, 0.05, 1.0};
    for (const auto& doc : documents) {
        for (const int twoPages : {0, 1}) {
            SCOPED_TRACE(std::string(doc.name) + (twoPages ? " two columns" : " one column"));
            FakeHost host;
            for (const auto& [points, turn] : doc.pages) host.AddPage(points, turn);
            host.twoPages = twoPages;
            ContinuousViewMode mode(host, nullptr);
            mode.LayOutPages();
            // The sizes come from the host and not from the table, so turned and degenerate pages
            // enter the reference just as the host measures them.
            const QVector<QSizeF> sizes = host.GetLaidOutPageSizes();
            const auto check = [&](double s) {
                // The mode may report no columns for the empty document, and the reference divides
                // by the count, so it is given 1 instead.
                const ReferenceLayout want = LayOutByTheRule(sizes, mode.GetColumns() == 0 ? 1 : mode.GetColumns(), s);
                // A failed ASSERT in a lambda leaves only the lambda. It prevents indexing past
                // the end here, but the test goes on with the next scale.
                ASSERT_EQ(mode.GetPagePositions().size(), want.positions.size());
                for (int t = 0; t < want.positions.size(); ++t) {
                    EXPECT_EQ(mode.GetPagePositions()[t].x(), want.positions[t].x()) << "page " << t + 1;
                    EXPECT_EQ(mode.GetPagePositions()[t].y(), want.positions[t].y()) << "page " << t + 1;
                }
                EXPECT_EQ(mode.GetSceneWidth(), want.sceneWidth);
                EXPECT_EQ(mode.GetSceneHeight(), want.sceneHeight);
            };
            check(1.0);
            for (const double given : scales) {
                SCOPED_TRACE(given);
                double s = given;
                mode.FitPages(s, true);
                ASSERT_EQ(s, given);
                check(s);
                // A fit that keeps the scale keeps the positions.
                host.zoom.mode = 3;
                // In mode 3 with no scale given, the fit keeps the current one, so the same
                // positions are expected again.
                mode.FitPages(s, false);
                check(s);
            }
            // Laid out again at the scale it has.
            mode.LayOutPages();
            // The list of scales ends with 1.0, which is the scale the mode has at this point. A
            // different last entry would call for another look at this check.
            check(1.0);
        }
    }
}

TEST_F(ContinuousViewModeTest, NearestRoundsHalvesUp)
{
    // Halves go towards positive infinity, so -2.5 gives -2 where std::round would give -3. Values
    // beyond int have to stop at its limits, because converting them directly is undefined in C++.
    const struct {
        double in;
        int out;
    } cases[] = {{2.5, 3}, {-2.5, -2}, {-2.6, -3}, {0.49, 0}, {1e300, INT_MAX}, {-1e300, INT_MIN}};
    for (const auto& c : cases) EXPECT_EQ(NearestInt(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace Tavro::Test

// The continuous page layout: positions of mixed page sizes in one and two
// columns, scroll ranges, visible and neighbouring pages, the current page,
// fitting and clamping, scroll actions, and the empty document.

#include <QAbstractSlider>

#include <cmath>

#include "Views/ViewModeTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

class ContinuousViewModeTest : public WidgetTest {};

// The layout written out for one column: every page centred in the widest
// page's column, one gap (at least one pixel) around and between pages.
TEST_F(ContinuousViewModeTest, OneColumnPositionsFollowTheLayoutRule)
{
    const double f = BasicPageItem::PixelsPerPoint();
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
        ASSERT_DOUBLE_EQ(s, zoom);
        const double gap = std::max(1.0, 10 * f * zoom);
        const double column = 842 * f;
        double y = gap;
        for (int t = 0; t < 4; ++t) {
            SCOPED_TRACE(t);
            const QPointF p = mode.GetPagePositions()[t];
            EXPECT_NEAR(p.x(), (column - laidOut[t].width() * f) * 0.5 * zoom + gap, 1e-6);
            EXPECT_NEAR(p.y(), y, 1e-6);
            y += laidOut[t].height() * f * zoom + gap;
        }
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
    host.vValue = 500;
    const int single = NearestInt(BasicPageItem::PixelsPerPoint() * 20);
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

TEST_F(ContinuousViewModeTest, NearestRoundsHalvesUp)
{
    const struct {
        double in;
        int out;
    } cases[] = {{2.5, 3}, {-2.5, -2}, {-2.6, -3}, {0.49, 0}, {1e300, INT_MAX}, {-1e300, INT_MIN}};
    for (const auto& c : cases) EXPECT_EQ(NearestInt(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace Tavro::Test

// The discrete page layout: one row at a time, rows in slots of the
// vertical range, snapping to the next row past half the viewport, steps
// that stop at row ends, and the empty document.

#include <QAbstractSlider>

#include <cmath>

#include "Views/ViewModeTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Lays out pages of known sizes through a fake host and checks the positions, the scroll range and
// the answers to scroll requests. The host supplies the pages, the viewport and the column
// setting. The mode computes from them in LayOutPages, and Apply then brings the result to the
// host, where the tests read the range as vMax. The scroll tests take that order as done, since
// their fixture does it once in SetUp and afterwards they change only the host's scroll value and
// current page.
class DiscreteViewModeTest : public WidgetTest {};

TEST_F(DiscreteViewModeTest, RowsCentrePagesInTheTallestRow)
{
    const double f = BasicPageItem::PixelsPerPoint();
    const double gap = 10 * f;
    for (const int twoPages : {0, 1}) {
        SCOPED_TRACE(twoPages);
        FakeHost host;
        host.twoPages = twoPages;
        AddPageFixture(host);
        DiscreteViewMode mode(host, nullptr);
        mode.LayOutPages();
        // The first page, 612 by 792 points, is the tallest and so sets the height for every row,
        // with one column as with two.
        const double tallest = 792 * f;
        EXPECT_NEAR(mode.GetTallestRow(), tallest, 1e-6);
        const quint32 columns = twoPages ? 2 : 1;
        EXPECT_EQ(mode.GetColumns(), columns);
        // A slot is the tallest row with a gap above and below. Four pages make four slots in one
        // column and two in two columns.
        EXPECT_NEAR(mode.GetTotalHeight(), (2 * gap + tallest) * (4 / columns), 1e-6);
        const QSizeF laidOut[] = {{612, 792}, {842, 595}, {792, 612}, {216, 360}};
        // Column widths: one column, the widest page; two, the widest of each.
        const double widths1[] = {842 * f};
        const double widths2[] = {792 * f, 842 * f};
        for (int t = 0; t < 4; ++t) {
            SCOPED_TRACE(t);
            const int j = t % columns;
            const double* widths = twoPages ? widths2 : widths1;
            // The first column starts after one gap, the second after the first column's width and
            // another gap. With two columns, pages 1 and 3 go left and pages 2 and 4 right.
            const double x0 = gap + (j == 1 ? widths[0] + gap : 0);
            const QPointF p = mode.GetPagePositions()[t];
            // In one column the first page gets x = 10 + (842 - 612) / 2 = 125 points, times f.
            EXPECT_NEAR(p.x(), x0 + (widths[j] - laidOut[t].width() * f) / 2, 1e-6);
            // The y is counted from the top of the page's own row, without the gap above it or the
            // rows before. The third page gets (792 - 612) / 2 = 90 points, times f, whatever its
            // row.
            EXPECT_NEAR(p.y(), (tallest - laidOut[t].height() * f) / 2, 1e-6);
        }
        const double content = twoPages ? gap + widths2[0] + gap + widths2[1] + gap : gap + widths1[0] + gap;
        EXPECT_NEAR(mode.GetContentWidth(), content, 1e-6);
    }
}

// Four equal pages in one column, so all slots are alike and a scroll value is easy to place. The
// cases use slot - 500 as the last value inside a row, which needs rows taller than the 500 pixel
// viewport.
class DiscreteScrollTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        hostPtr = std::make_unique<FakeHost>();
        for (int i = 0; i < 4; ++i) host().AddPage(QSizeF(400, 800));
        host().viewport = QSize(800, 500);
        mode = std::make_unique<DiscreteViewMode>(host(), nullptr);
        mode->LayOutPages();
        host().Apply(*mode);
        // The cast loses nothing as long as the slot height is a whole number, which
        // EveryRowOwnsOneSlot checks.
        slot = static_cast<int>(mode->GetSlotHeight());
    }
    // The mode is built on the host and therefore goes first.
    void TearDown() override
    {
        // The scene goes before the application object.
        mode.reset();
        hostPtr.reset();
        WidgetTest::TearDown();
    }
    FakeHost& host() { return *hostPtr; }
    std::unique_ptr<FakeHost> hostPtr;
    std::unique_ptr<DiscreteViewMode> mode;
    // Pixels of the vertical range that one row takes, its gaps included. Row n, counted from 0,
    // starts at n * slot.
    int slot = 0;
};

TEST_F(DiscreteScrollTest, EveryRowOwnsOneSlot)
{
    const double f = BasicPageItem::PixelsPerPoint();
    // The page's 800 points plus 10 above and 10 below, rounded once as a sum.
    EXPECT_EQ(slot, NearestInt(800 * f + 20 * f));
    // At the greatest value the viewport's bottom edge meets the end of the fourth slot.
    EXPECT_EQ(host().vMax, slot * 4 - 500);
    EXPECT_EQ(host().vValue, 0);
}

TEST_F(DiscreteScrollTest, MoreThanHalfTheViewportInTheNextRowSnapsToIt)
{
    const struct {
        int value;
        int expected;
    } cases[] = {
        {0, 0},                    // inside the first row
        {slot - 500, slot - 500},  // bottom at the row's end
        {slot - 300, slot - 500},  // 200 of 500 into the next row: back to the end of this one
        {slot - 200, slot},        // 300 of 500 into the next row: onto it
        {slot * 3 + 100, slot * 3 + 100},
    };
    // The part of the next row in view is value + 500 - slot, and the turning point is half the
    // viewport, 250. The value slot - 300 shows 200 and goes back, while slot - 200 shows 300 and
    // goes on. The last row has no next one, so its value stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(mode->AdjustVScrollValue(c.value), c.expected);
    }
}

TEST_F(DiscreteScrollTest, StepsStopAtRowEndsAndJumpAPageAtThem)
{
    // A single step is 20 points in whole pixels, a page step the height of the viewport.
    const int single = NearestInt(BasicPageItem::PixelsPerPoint() * 20);
    const int page = 500;
    const struct {
        int value;
        QAbstractSlider::SliderAction action;
        int expected;
    } cases[] = {
        {0, QAbstractSlider::SliderSingleStepAdd, single},
        {slot - page - 3, QAbstractSlider::SliderSingleStepAdd, slot - page},
        {slot - page, QAbstractSlider::SliderSingleStepAdd, slot},  // at the bottom: a page step
        {slot, QAbstractSlider::SliderSingleStepSub, slot - page},  // at a slot's start: a page step back
        {slot + 5, QAbstractSlider::SliderSingleStepSub, slot},
        {0, QAbstractSlider::SliderPageStepAdd, page},
        {slot - page - 100, QAbstractSlider::SliderPageStepAdd, slot - page},
        {slot - page - 3, QAbstractSlider::SliderPageStepAdd, slot - page - 3 + 3 + page},  // only the gap is left
        {slot + 100, QAbstractSlider::SliderPageStepSub, slot},
        {0, QAbstractSlider::SliderToMinimum, 0},
    };
    // Three pixels before a row's end the two steps differ: a single step stops at slot - page,
    // but a page step goes on to the next slot, as 3 + page is just what is missing. With 100
    // pixels left the page step stops at the row's end too. The first page step from 0 reaches 500
    // unstopped only because a slot is at least two viewports high.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " action " << c.action);
        // The method is given only the action and takes the current value from the host.
        host().vValue = c.value;
        EXPECT_EQ(mode->GetVScrollValueForAction(c.action), c.expected);
    }
}

TEST_F(DiscreteScrollTest, TheRowOfTheScrollValueIsShown)
{
    const struct {
        int value;
        quint32 current;  // the document's
        QSet<quint32> visible, prediction;
        quint32 shown;
    } cases[] = {
        {0, 1, {1}, {2}, 1},
        {slot, 1, {2}, {1, 3}, 2},
        {slot * 3, 4, {4}, {3}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        host().vValue = c.value;
        host().current = c.current;
        QVector<QPointF> positions;
        QSet<quint32> visible, prediction;
        quint32 current = 0;
        double scale = 0;
        bool hOverflow = false, vOverflow = false;
        // In the second case the host still names page 1 as current while the scroll value is at
        // row 2. The page given back must follow the scroll value.
        mode->GetVisiblePagesPositions(positions, visible, prediction, current, scale, hOverflow, vOverflow, true);
        EXPECT_EQ(visible, c.visible);
        // The prediction holds the pages of the neighbouring rows, so the first and the last row
        // have just one.
        EXPECT_EQ(prediction, c.prediction);
        EXPECT_EQ(current, c.shown);
        // Positions are given for all four pages, not only for the visible one.
        ASSERT_EQ(positions.size(), 4);
        // The shown row starts inside the viewport (a whole slot per row).
        const int row = c.value / slot;
        EXPECT_GE(positions[row].y(), -1.0);
        EXPECT_LT(positions[row].y(), 500.0);
    }
}

TEST_F(DiscreteViewModeTest, AnEmptyDocumentAndOnePageInTwoColumns)
{
    FakeHost empty;
    empty.twoPages = 1;
    DiscreteViewMode none(empty, nullptr);
    none.LayOutPages();
    empty.Apply(none);
    EXPECT_EQ(empty.vMax, 0);
    QVector<QPointF> positions;
    QSet<quint32> visible, prediction;
    // Starts at 7 so that the 0 below, meaning no page, can come only from the call.
    quint32 current = 7;
    double scale = 0;
    bool hOverflow = true, vOverflow = true;
    none.GetVisiblePagesPositions(positions, visible, prediction, current, scale, hOverflow, vOverflow, false);
    EXPECT_TRUE(positions.isEmpty());
    EXPECT_TRUE(visible.isEmpty());
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(none.GetVScrollValueForAction(QAbstractSlider::SliderSingleStepAdd), 0);

    FakeHost one;
    one.twoPages = 1;
    one.AddPage(QSizeF(612, 792));
    DiscreteViewMode single(one, nullptr);
    single.LayOutPages();
    // Two columns are asked for, but a single page gets only one.
    EXPECT_EQ(single.GetColumns(), 1u);
    one.Apply(single);
    single.GetVisiblePagesPositions(positions, visible, prediction, current, scale, hOverflow, vOverflow, true);
    EXPECT_EQ(visible, QSet<quint32>({1}));
    EXPECT_TRUE(prediction.isEmpty());
}

}  // namespace
}  // namespace Tavro::Test

// The document scroll area: keys and the wheel as slider actions, zoom
// requests from Ctrl+wheel, touchpad deltas summed into whole steps, the
// scrolling switch and the themed border.

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "Qira/Widgets/BasicScrollArea.h"
#include "WidgetTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Sends synthetic key and wheel events to a BasicScrollArea and reads the outcome from its scroll
// bars and zoom signals. SetUp leaves both bars at 5000 in a range of 0 to 10000, with a single
// step of 20 and a page step of 250, so most expected values are 5000 plus or minus the steps
// taken. The events are delivered synchronously, so the bars can be read as soon as a send
// returns. The accumulator test needs no area and drives WheelAccumulator directly.
class BasicScrollAreaTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        area = std::make_unique<BasicScrollArea>(false, nullptr);
        area->resize(400, 300);
        for (auto o : {Qt::Vertical, Qt::Horizontal}) {
            auto* bar = area->GetScrollBar(o);
            bar->setRange(0, 10000);
            bar->setSingleStep(20);
            bar->setPageStep(250);
            // The value has to follow setRange: a slider clamps its value to the current range,
            // and Qt's default maximum of 99 would turn 5000 into 99.
            bar->setValue(5000);
        }
        area->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        area.reset();
        WidgetTest::TearDown();
    }
    static void Wheel(QWidget* target, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Only the vertical angle delta is filled in, and the pixel delta stays null, so any
        // sideways movement comes from the modifiers. The delta is in eighths of a degree, where
        // 120 is one notch; a negative one raises the bar's value.
        QWheelEvent e(QPointF(5, 5), QPointF(target->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    }
    int V() const { return area->GetScrollBar(Qt::Vertical)->value(); }
    int H() const { return area->GetScrollBar(Qt::Horizontal)->value(); }

    std::unique_ptr<BasicScrollArea> area;
};

TEST_F(BasicScrollAreaTest, KeysMoveTheBarsByTheirSteps)
{
    // Home and End go to the ends of the vertical range and leave the horizontal bar alone; Key_A
    // stands for keys that scroll nothing.
    const struct {
        Qt::Key key;
        int v, h;
    } cases[] = {
        {Qt::Key_Up, 4980, 5000},       {Qt::Key_Down, 5020, 5000},  {Qt::Key_PageUp, 4750, 5000},
        {Qt::Key_PageDown, 5250, 5000}, {Qt::Key_Left, 5000, 4980},  {Qt::Key_Right, 5000, 5020},
        {Qt::Key_Home, 0, 5000},        {Qt::Key_End, 10000, 5000},  {Qt::Key_A, 5000, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Both bars go back to the middle, or the row after Home would start from 0.
        for (auto o : {Qt::Vertical, Qt::Horizontal}) area->GetScrollBar(o)->setValue(5000);
        QKeyEvent e(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(area.get(), &e);
        EXPECT_FALSE(e.isAccepted());  // always travels on to the view
        EXPECT_EQ(V(), c.v);
        EXPECT_EQ(H(), c.h);
    }
}

// A key held with Ctrl, Alt or Meta is a command's (Ctrl+Shift+Page Down is
// Last Page, off on the last page's top): it moves no bar, and still
// travels on; Shift alone scrolls as the key does.
TEST_F(BasicScrollAreaTest, KeysHeldWithACommandModifierScrollNothing)
{
    // Page Down appears with Ctrl and with Shift, so the modifier alone makes the difference
    // between 5000 and 5250.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int v, h;
    } cases[] = {
        {Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier, 5000, 5000},
        {Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier, 5000, 5000},
        {Qt::Key_PageDown, Qt::ControlModifier, 5000, 5000},
        {Qt::Key_Down, Qt::AltModifier, 5000, 5000},
        {Qt::Key_Right, Qt::MetaModifier, 5000, 5000},
        {Qt::Key_PageDown, Qt::ShiftModifier, 5250, 5000},
        {Qt::Key_Left, Qt::ShiftModifier, 5000, 4980},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << static_cast<int>(c.modifiers));
        for (auto o : {Qt::Vertical, Qt::Horizontal}) area->GetScrollBar(o)->setValue(5000);
        QKeyEvent e(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(area.get(), &e);
        EXPECT_FALSE(e.isAccepted());
        EXPECT_EQ(V(), c.v);
        EXPECT_EQ(H(), c.h);
    }
}

TEST_F(BasicScrollAreaTest, LeftAndRightDoNothingWhileTheHorizontalBarIsHidden)
{
    area->ShowScrollBar(Qt::Horizontal, false);
    QTest::keyClick(area.get(), Qt::Key_Left);
    QTest::keyClick(area.get(), Qt::Key_Right);
    // The second Right matters: one Left and one Right would cancel out and leave 5000 even if the
    // keys still worked. Here a working pair of keys would end at 5020.
    QTest::keyClick(area.get(), Qt::Key_Right);
    EXPECT_EQ(H(), 5000);
}

TEST_F(BasicScrollAreaTest, DisabledScrollingIgnoresKeysAndTheWheelButPassesKeysOn)
{
    area->SetScrollingEnabled(false);
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(area.get(), &e);
    EXPECT_FALSE(e.isAccepted());
    Wheel(area->GetViewport(), -120);
    EXPECT_EQ(V(), 5000);
    area->SetScrollingEnabled(true);
    Wheel(area->GetViewport(), -120);
    // One step, not two: the notch sent while scrolling was off was dropped, not stored. Had it
    // been kept, the sum of -240 would give 5040.
    EXPECT_EQ(V(), 5020);
}

TEST_F(BasicScrollAreaTest, WheelOverTheViewportScrollsOrZooms)
{
    const struct {
        const char* name;
        int delta;
        Qt::KeyboardModifiers modifiers;
        int v, h, zoomIn, zoomOut;
    } cases[] = {
        {"down", -120, Qt::NoModifier, 5020, 5000, 0, 0},
        {"up", 120, Qt::NoModifier, 4980, 5000, 0, 0},
        {"shift: sideways", -120, Qt::ShiftModifier, 5000, 5020, 0, 0},
        {"ctrl+shift: sideways, no zoom", 120, Qt::ControlModifier | Qt::ShiftModifier, 5000, 4980, 0, 0},
        {"ctrl up: zoom in", 120, Qt::ControlModifier, 5000, 5000, 1, 0},
        {"ctrl down: zoom out", -120, Qt::ControlModifier, 5000, 5000, 0, 1},
        {"two notches at once", -240, Qt::NoModifier, 5040, 5000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new area per row keeps bar positions, signal counts and any partial wheel sum of one
        // row out of the next.
        BasicScrollArea fresh(false, nullptr);
        for (auto o : {Qt::Vertical, Qt::Horizontal}) {
            auto* bar = fresh.GetScrollBar(o);
            bar->setRange(0, 10000);
            bar->setSingleStep(20);
            bar->setValue(5000);
        }
        QSignalSpy in(&fresh, &BasicScrollArea::RequestZoomIn);
        QSignalSpy out(&fresh, &BasicScrollArea::RequestZoomOut);
        Wheel(fresh.GetViewport(), c.delta, c.modifiers);
        EXPECT_EQ(fresh.GetScrollBar(Qt::Vertical)->value(), c.v);
        EXPECT_EQ(fresh.GetScrollBar(Qt::Horizontal)->value(), c.h);
        EXPECT_EQ(in.count(), c.zoomIn);
        EXPECT_EQ(out.count(), c.zoomOut);
    }
}

TEST_F(BasicScrollAreaTest, CtrlWheelOnADisabledBarStillZooms)
{
    auto* bar = area->GetScrollBar(Qt::Vertical);
    bar->setEnabled(false);
    QSignalSpy in(area.get(), &BasicScrollArea::RequestZoomIn);
    // Qt does not call a disabled widget's own wheel handler, so the zoom request cannot depend on
    // the bar handling the event itself.
    Wheel(bar, 120, Qt::ControlModifier);
    EXPECT_EQ(in.count(), 1);
    Wheel(bar, -120);
    EXPECT_EQ(V(), 5000);
}

TEST_F(BasicScrollAreaTest, TouchpadDeltasAddUpToWholeSteps)
{
    // 40 events of 3 eighths of a degree: 120 in all, one step.
    for (int i = 0; i < 40; ++i) Wheel(area->GetViewport(), -3);
    EXPECT_EQ(V(), 5020);
    // Ctrl with the same gesture: one zoom step, not forty.
    QSignalSpy out(area.get(), &BasicScrollArea::RequestZoomOut);
    for (int i = 0; i < 40; ++i) Wheel(area->GetViewport(), -3, Qt::ControlModifier);
    EXPECT_EQ(out.count(), 1);
    // A notched wheel: one step per event.
    for (int i = 0; i < 3; ++i) Wheel(area->GetViewport(), -120);
    // Three notches of 20 on top of 5020. The Ctrl gesture in between moved no bar, and neither
    // gesture left a remainder that would add a step here.
    EXPECT_EQ(V(), 5080);
}

TEST_F(BasicScrollAreaTest, WheelSumsStepOncePerNotchAndRestartOnReversal)
{
    const struct {
        // Steps are listed per event, with the sign of the delta. In 100, -30, -100 the reversal
        // drops the 100, so the sum runs -30, then -130, and yields -1; a sum that kept the 100
        // would reach only -30 and yield 0. In 0, 119, 1 the step comes exactly when the sum
        // reaches 120.
        std::vector<int> deltas;
        std::vector<int> steps;
    } cases[] = {
        {{120, 120}, {1, 1}},
        {{-120}, {-1}},
        {{60, 60, 60, 60}, {0, 1, 0, 1}},
        {{100, -30, -100}, {0, 0, -1}},
        {{0, 119, 1}, {0, 0, 1}},
        {{360}, {3}},
    };
    for (const auto& c : cases) {
        WheelAccumulator sum;
        for (std::size_t i = 0; i < c.deltas.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "event " << i << " delta " << c.deltas[i]);
            EXPECT_EQ(sum.Add(c.deltas[i]), c.steps[i]);
        }
    }
}

TEST_F(BasicScrollAreaTest, ABorderedAreaHasTheThemesOnePixelBorder)
{
    SetTheme(UITheme::Light);
    BasicScrollArea bordered(true, nullptr);
    EXPECT_TRUE(bordered.styleSheet().contains(QStringLiteral("border: 1px solid rgb(192, 192, 192)")))
        << bordered.styleSheet().toStdString();
    SetScale(1.5);
    // The border is checked after this call, which has to bring in both the new theme's colour and
    // the new scale: 1 pixel at 1.5 becomes 2.
    bordered.SetUITheme(UITheme::Dark);
    EXPECT_TRUE(bordered.styleSheet().contains(QStringLiteral("border: 2px solid rgb(44, 44, 44)")))
        << bordered.styleSheet().toStdString();
    BasicScrollArea plain(false, nullptr);
    EXPECT_TRUE(plain.styleSheet().isEmpty());
}

}  // namespace
}  // namespace Tavro::Test

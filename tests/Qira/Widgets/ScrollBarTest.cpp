// The themed scroll bar and scroll area: thickness, arrows, handle edges and
// minimum handle length at every scale; groove and handle colours in both
// themes; arrow pictures of each theme and state.

#include <cstdlib>

#include <QStyle>
#include <QTest>
#include <QStyleOptionSlider>

#include "Qira/Widgets/ScrollBar.h"
#include "WidgetTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

class ScrollBarTest : public WidgetTest {};

// Asks the bar's style where it places a part, in the bar's own coordinates. The range, position
// and steps are copied by hand because initFrom() fills in just the general widget state; with the
// option's defaults the handle's rectangle would not match the bar.
QRect SubControl(const ScrollBar& bar, QStyle::SubControl sc)
{
    QStyleOptionSlider opt;
    opt.initFrom(&bar);
    opt.orientation = bar.orientation();
    opt.minimum = bar.minimum();
    opt.maximum = bar.maximum();
    opt.sliderPosition = bar.sliderPosition();
    opt.sliderValue = bar.value();
    opt.pageStep = bar.pageStep();
    opt.singleStep = bar.singleStep();
    // The orientation field alone is not enough: styles also read this flag, which initFrom() does
    // not set from the bar's orientation.
    if (bar.orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &opt, sc, &bar);
}

TEST_F(ScrollBarTest, SizesScaleWithTheUI)
{
    // Every size is its value at scale 1 times the scale. At 1.25, for example, 16, 4 and 20
    // become 20, 5 and 25.
    const struct {
        double scale;
        int thickness;  // bar and arrow buttons
        int edge;       // each thick edge of the handle
        int minHandle;
    } cases[] = {{1, 16, 4, 20}, {1.25, 20, 5, 25}, {1.5, 24, 6, 30}, {2, 32, 8, 40}};
    for (const auto& c : cases) {
        for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
            SCOPED_TRACE(testing::Message() << "scale " << c.scale << (o == Qt::Vertical ? " vertical" : " horizontal"));
            SetScale(c.scale);
            ScrollBar bar(o);
            // A range so long that the handle has its minimum length.
            bar.setRange(0, 1000000);
            // With a page step of 1 in a range of 1000000, a proportional handle in the 368 pixels
            // between the arrows (400 - 2 * 16 at scale 1) would be far below one pixel, so the
            // minimum length decides.
            bar.setPageStep(1);
            if (o == Qt::Vertical)
                bar.resize(bar.sizeHint().width(), 400);
            else
                bar.resize(400, bar.sizeHint().height());
            const QImage image = Grab(bar);
            EXPECT_EQ(o == Qt::Vertical ? bar.width() : bar.height(), c.thickness);
            const QRect add = SubControl(bar, QStyle::SC_ScrollBarAddLine);
            const QRect sub = SubControl(bar, QStyle::SC_ScrollBarSubLine);
            EXPECT_EQ(o == Qt::Vertical ? add.height() : add.width(), c.thickness);
            EXPECT_EQ(o == Qt::Vertical ? sub.height() : sub.width(), c.thickness);
            const QRect handle = SubControl(bar, QStyle::SC_ScrollBarSlider);
            EXPECT_EQ(o == Qt::Vertical ? handle.height() : handle.width(), c.minHandle);
            // Across the handle: the edges in the bar's colour, the rest in
            // the handle's.
            const QColor fill = GetUIColor(UITheme::Dark, 28);
            // Counts the pixels of the handle's exact colour on a line across its middle. At scale
            // 1.25 that is 20 - 2 * 5 = 10. The colour is the dark theme's, so the bar must have
            // been drawn in that theme.
            int inner = 0;
            for (int i = 0; i < c.thickness; ++i) {
                const QPoint p = o == Qt::Vertical ? QPoint(i, handle.center().y()) : QPoint(handle.center().x(), i);
                if (image.pixelColor(p) == fill) ++inner;
            }
            EXPECT_EQ(inner, c.thickness - 2 * c.edge);
        }
    }
}

TEST_F(ScrollBarTest, GrooveAndHandleColoursFollowTheTheme)
{
    for (UITheme theme : kThemes) {
        SCOPED_TRACE(ThemeName(theme));
        SetTheme(theme);
        ScrollBar bar(Qt::Vertical);
        // The value stays at 0, so the handle sits right below the upper arrow. It is about 268 *
        // 10 / 110 = 24 pixels long and ends near y = 40, which leaves y = 250 in the groove,
        // above the lower arrow that starts at 284.
        bar.setRange(0, 100);
        bar.setPageStep(10);
        bar.resize(16, 300);
        const QImage image = Grab(bar);
        const QRect handle = SubControl(bar, QStyle::SC_ScrollBarSlider);
        EXPECT_EQ(image.pixelColor(8, handle.center().y()), GetUIColor(theme, 28));
        // x = 1 lies in the handle's 4 pixel edge, while x = 8 above is in its filled middle.
        EXPECT_EQ(image.pixelColor(1, handle.center().y()), GetUIColor(theme, 30));
        EXPECT_EQ(image.pixelColor(8, 250), GetUIColor(theme, 27));  // the groove below the handle
    }
}

TEST_F(ScrollBarTest, HandleDarkensUnderTheMouse)
{
    for (UITheme theme : kThemes) {
        SCOPED_TRACE(ThemeName(theme));
        SetTheme(theme);
        ScrollBar bar(Qt::Vertical);
        bar.setRange(0, 100);
        bar.setPageStep(10);
        bar.resize(16, 300);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        const QRect handle = SubControl(bar, QStyle::SC_ScrollBarSlider);
        // Starts in the groove, just above the lower arrow, so that the next move really enters
        // the handle from outside.
        QTest::mouseMove(&bar, QPoint(8, 280));
        QTest::mouseMove(&bar, handle.center());
        // Lets pending events be handled before the picture is taken, so that the hover state is
        // in it.
        QCoreApplication::processEvents();
        const QColor hovered = Grab(bar).pixelColor(8, handle.center().y());
        EXPECT_EQ(hovered, GetUIColor(theme, 29));
        EXPECT_LT(hovered.red(), GetUIColor(theme, 28).red());  // darker than idle
    }
}

TEST_F(ScrollBarTest, ArrowPicturesExistForEveryThemeAndState)
{
    for (double scale : {1.0, 1.5}) {
        // Set before the paths are built, because the expected suffix is asked for under the same
        // scale.
        SetScale(scale);
        for (UITheme theme : kThemes)
            for (const char* arrow : {"Up", "Down", "Left", "Right"})
                for (UIImageState state : {UIImageStateNormal, UIImageStateHover, UIImageStatePressed,
                                           UIImageStateDisabled}) {
                    const QString path = ScrollBar::ArrowImagePath(arrow, state, theme);
                    SCOPED_TRACE(path.toStdString());
                    // Each theme and state has its own picture.
                    EXPECT_TRUE(path.startsWith(theme == UITheme::Dark ? QStringLiteral(":/Images/D/ScrollBar/")
                                                                       : QStringLiteral(":/Images/L/ScrollBar/")));
                    // Checked for every state, so the path of the normal picture needs a "-" as
                    // well.
                    EXPECT_TRUE(path.contains(QStringLiteral("-")));
                    EXPECT_TRUE(path.endsWith(GetUIImageSuffix()));
                }
    }
}

// A disabled bar shows its theme's "-Disabled" arrows: faded towards the
// groove; an enabled one shows them in (about) the handle's colour.
TEST_F(ScrollBarTest, DisabledBarsShowTheirDisabledArrows)
{
    for (UITheme theme : kThemes)
        for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
            SCOPED_TRACE(testing::Message() << ThemeName(theme) << (o == Qt::Vertical ? " vertical" : " horizontal"));
            SetTheme(theme);
            ScrollBar bar(o);
            bar.setRange(0, 100);
            bar.resize(o == Qt::Vertical ? QSize(16, 200) : QSize(200, 16));
            // The middle of the arrow at the start and at the end.
            const QPoint ends[] = {QPoint(8, 8), o == Qt::Vertical ? QPoint(8, 191) : QPoint(191, 8)};
            const QImage enabled = Grab(bar);
            bar.setEnabled(false);
            const QImage disabled = Grab(bar);
            const QColor arrow = GetUIColor(theme, 28), groove = GetUIColor(theme, 27);
            for (const QPoint& p : ends) {
                // The arrow is a picture, not a fill, so its red value may differ from the
                // handle's colour by up to 4.
                EXPECT_LE(std::abs(enabled.pixelColor(p).red() - arrow.red()), 4);
                const int faded = disabled.pixelColor(p).red();
                // More than 5 is beyond the tolerance above, so an arrow that still looks enabled
                // cannot pass.
                EXPECT_GT(std::abs(faded - arrow.red()), 5);
                // The difference must also go towards the groove. With red values of 100 for the
                // arrow and 40 for the groove, 70 passes (30 < 60), but 130 fails (90 > 60).
                EXPECT_LT(std::abs(faded - groove.red()), std::abs(arrow.red() - groove.red()));
            }
        }
}

TEST_F(ScrollBarTest, OrientationIsStyledWhenTheThemeIsApplied)
{
    ScrollBar bar(Qt::Vertical);
    const QString vertical = bar.styleSheet();
    bar.setOrientation(Qt::Horizontal);
    // Turning the bar leaves its style sheet as it was; the sheet for the new orientation comes
    // with the next SetUITheme. Code that turns a bar has to apply the theme again afterwards.
    EXPECT_EQ(bar.styleSheet(), vertical);
    bar.SetUITheme(UITheme::Dark);
    EXPECT_EQ(bar.styleSheet(), ScrollBar::StyleSheet(Qt::Horizontal, UITheme::Dark));
    EXPECT_NE(bar.styleSheet(), vertical);
}

TEST_F(ScrollBarTest, ScrollAreaInstallsThemedBarsAndPanelColour)
{
    for (UITheme theme : kThemes) {
        SCOPED_TRACE(ThemeName(theme));
        SetTheme(theme);
        ScrollArea area;
        // The cast gives null for a plain QScrollBar, so this shows that the area's constructor
        // has already put in the themed bars.
        EXPECT_NE(qobject_cast<ScrollBar*>(area.verticalScrollBar()), nullptr);
        EXPECT_NE(qobject_cast<ScrollBar*>(area.horizontalScrollBar()), nullptr);
        area.resize(100, 80);
        const QImage image = Grab(area);
        // The area has no content widget, so its middle shows the panel's own background, and the
        // leftmost column, checked next, shows its border.
        EXPECT_EQ(image.pixelColor(50, 40), GetUIColor(theme, 7));
        EXPECT_EQ(image.pixelColor(0, 40), GetUIColor(theme, 12));
    }
}

}  // namespace
}  // namespace Tavro::Test

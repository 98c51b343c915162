// The themed basic controls: Button's frame colour in every state, the fixed
// sizes at every scale, the colours of labels, fields and tables in both
// themes, and the picture format by scale.

#include <QAbstractItemView>
#include <QMenu>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <QTest>

#include "Qira/Widgets/BasicControls.h"
#include "Qira/Widgets/ScrollBar.h"
#include "WidgetTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Adds nothing to WidgetTest. The separate type only gives the tests below a suite name of their
// own.
class BasicControlsTest : public WidgetTest {};

// Pixels of the image equal to the colour (or within tolerance of it).
int Count(const QImage& image, const QColor& c, int tolerance = 0)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is not compared, and each channel must lie within the tolerance by itself.
            // With tolerance 1, a pixel one step off in red, green and blue still counts; one that
            // is two steps off in a single channel does not.
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) <= tolerance && std::abs(p.green() - c.green()) <= tolerance &&
                std::abs(p.blue() - c.blue()) <= tolerance)
                ++n;
        }
    return n;
}

// Blends a translucent colour over an opaque one, channel by channel, to predict what a grab
// shows. The alpha of the lower colour is ignored and the result is opaque. Adding 0.5 before the
// cast rounds to nearest. Grey 128 with alpha 102 has a = 0.4, so over (10, 20, 30) red is 51.2 +
// 6 = 57.2, which gives 57, and the whole result is (57, 63, 69).
QColor Over(const QColor& top, const QColor& below)
{
    const double a = top.alphaF();
    auto mix = [a](int t, int b) { return static_cast<int>(t * a + b * (1 - a) + 0.5); };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

TEST_F(BasicControlsTest, ButtonFrameFollowsTheState)
{
    enum Action { None, Hover, Press, HoverPress, Focus };
    // The combined rows fix which state wins: disabled beats checked and hovered, pressed beats
    // hovered, and hovered beats checked. A plain button that is idle or disabled has a
    // transparent frame, while an outlined one keeps its grey, at alpha 102 when disabled.
    const struct {
        const char* name;
        bool outlined;
        bool enabled;
        bool checked;
        Action action;
        int role;  // -1: the colour below
        QColor colour;
    } cases[] = {
        {"idle outlined", true, true, false, None, -1, QColor(128, 128, 128)},
        {"idle plain", false, true, false, None, -1, QColor(Qt::transparent)},
        {"hovered", false, true, false, Hover, 1, {}},
        {"checked", false, true, true, None, 0, {}},
        {"checked and hovered", true, true, true, Hover, 1, {}},
        {"pressed", true, true, false, HoverPress, 0, {}},
        {"checked, hovered and pressed", true, true, true, HoverPress, 0, {}},
        {"focused", true, true, false, Focus, 1, {}},
        {"disabled outlined", true, false, false, None, -1, QColor(128, 128, 128, 102)},
        {"disabled plain", false, false, true, Hover, -1, QColor(Qt::transparent)},
    };
    for (double scale : {1.0, 1.5, 2.0})
        for (UITheme theme : kThemes)
            for (const auto& c : cases) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << ThemeName(theme) << " at " << scale);
                // Scale and theme are set before any widget is built, so each case starts from a
                // fresh button made under them. Switching either on a live button is not covered
                // here.
                SetScale(scale);
                SetTheme(theme);
                QWidget window;
                window.setStyleSheet(QStringLiteral("QWidget{background: rgb(10, 20, 30);}"));
                window.resize(200, 100);
                auto* other = new QPushButton(QStringLiteral("x"), &window);  // takes the focus
                other->move(150, 50);
                auto* button = new Button(QString(), &window, c.outlined);
                button->setCheckable(true);
                button->setChecked(c.checked);
                button->setEnabled(c.enabled);
                button->setGeometry(10, 10, 60, 30);
                window.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
                // Parks the focus on the other button, so that only the Focus case has the tested
                // button focused. Otherwise an idle case could meet the focus frame instead of its
                // own.
                other->setFocus();
                if (c.action == Focus) button->setFocus();
                if (c.action == Hover || c.action == HoverPress) {
                    // The pointer first goes to a corner of the window outside the button, so that
                    // the second move really enters it, even if the pointer was left at that spot
                    // by an earlier case. The second position is in the button's own coordinates,
                    // its centre.
                    QTest::mouseMove(&window, QPoint(195, 95));
                    QTest::mouseMove(button, QPoint(30, 15));
                }
                if (c.action == HoverPress) QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(30, 15));
                const QColor expected = c.role >= 0 ? GetUIColor(theme, c.role) : c.colour;
                EXPECT_EQ(button->FrameColor(), expected);
                const QImage image = Grab(window);
                const QColor background(10, 20, 30);
                const int w = UIScaled(1);
                // The grab holds blended, opaque pixels, so a translucent frame has to be blended
                // with the window's background before comparing.
                const QColor seen = expected.alpha() == 0 ? background : Over(expected, background);
                // The button covers columns 10 to 69 and rows 10 to 39 at every scale, as its
                // geometry is not scaled; only the frame width w is. Each pass steps one pixel
                // inwards from the left, right and top edges.
                for (int i = 0; i < w; ++i) {
                    EXPECT_EQ(image.pixelColor(10 + i, 25), seen) << "left, column " << i;
                    // The message counts from the button's own left edge, so window column 69 is
                    // reported as 59.
                    EXPECT_EQ(image.pixelColor(69 - i, 25), seen) << "right, column " << 59 - i;
                    EXPECT_EQ(image.pixelColor(40, 10 + i), seen) << "top, row " << i;
                }
                // The first pixel inside the frame must be background already, which catches a
                // frame that is too thick.
                EXPECT_EQ(image.pixelColor(10 + w, 25), background);
                EXPECT_EQ(image.pixelColor(40, 25), background);  // no text: only the frame
                // The press is held while the frame is read and grabbed, and ends here, before the
                // window is destroyed.
                if (c.action == HoverPress)
                    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(30, 15));
            }
}

TEST_F(BasicControlsTest, FixedSizesAtEveryScale)
{
    // Sizes that fall on a half round up: 26 * 1.25 = 32.5 gives 33, and 22 * 1.25 = 27.5 gives
    // 28.
    const struct {
        const char* control;
        double scale;
        int width;  // -1: not fixed
        int height;
    } cases[] = {
        {"StandardButton", 1, 100, 26},  {"StandardButton", 1.25, 125, 33}, {"StandardButton", 1.5, 150, 39},
        {"StandardButton", 2, 200, 52},  {"LineEdit", 1, -1, 22},           {"LineEdit", 1.25, -1, 28},
        {"LineEdit", 1.5, -1, 33},       {"LineEdit", 2, -1, 44},           {"ComboBox", 1, -1, 22},
        {"ComboBox", 1.25, -1, 28},      {"ComboBox", 1.5, -1, 33},         {"ComboBox", 2, -1, 44},
        {"SpinBox", 1, -1, 22},          {"SpinBox", 1.25, -1, 28},         {"SpinBox", 1.5, -1, 33},
        {"SpinBox", 2, -1, 44},          {"DoubleSpinBox", 1, -1, 22},      {"DoubleSpinBox", 1.25, -1, 28},
        {"DoubleSpinBox", 1.5, -1, 33},  {"DoubleSpinBox", 2, -1, 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " at " << c.scale);
        SetScale(c.scale);
        std::unique_ptr<QWidget> w;
        const std::string name = c.control;
        if (name == "StandardButton") w = std::make_unique<StandardButton>(QStringLiteral("OK"));
        if (name == "LineEdit") w = std::make_unique<LineEdit>();
        if (name == "ComboBox") w = std::make_unique<ComboBox>();
        if (name == "SpinBox") w = std::make_unique<SpinBox>();
        if (name == "DoubleSpinBox") w = std::make_unique<DoubleSpinBox>();
        // A control name in the table that matches none of the branches leaves the pointer null,
        // and the test stops here rather than dereferencing it.
        ASSERT_TRUE(w);
        w->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(w->height(), c.height);
        // Equal minimum and maximum prove that the height is fixed; the current height alone could
        // match by way of a size hint.
        EXPECT_EQ(w->minimumHeight(), c.height);
        EXPECT_EQ(w->maximumHeight(), c.height);
        if (c.width >= 0) {
            EXPECT_EQ(w->width(), c.width);
        }
    }
}

TEST_F(BasicControlsTest, PictureFormatFollowsTheScale)
{
    for (const auto& [scale, suffix] : {std::pair{1.0, ".png"}, std::pair{1.25, ".svg"}, std::pair{2.0, ".svg"}}) {
        SetScale(scale);
        CheckBox check(QStringLiteral("x"));
        ComboBox combo;
        SpinBox spin;
        RadioButton radio(QStringLiteral("x"));
        for (const QWidget* w : {static_cast<QWidget*>(&check), static_cast<QWidget*>(&combo),
                                 static_cast<QWidget*>(&spin), static_cast<QWidget*>(&radio)}) {
            const QString sheet = w->styleSheet();
            // The closing bracket ties the suffix to the end of a url(...) in the style sheet.
            EXPECT_TRUE(sheet.contains(QLatin1String(suffix) + QLatin1Char(')'))) << sheet.toStdString();
            // The other format must be absent altogether, so a sheet that mixes both fails. The
            // comparison goes through std::string because suffix is a plain char pointer, and ==
            // would compare addresses.
            EXPECT_FALSE(sheet.contains(QLatin1String(std::string(suffix) == ".png" ? ".svg" : ".png")));
        }
    }
    // The images exist and are drawn: a checked box shows its picture's
    // white tick, an unchecked one does not.
    SetScale(1);
    // Braces are needed: with round brackets this line would declare a function.
    CheckBox on{QString()};
    on.setChecked(true);
    CheckBox off{QString()};
    EXPECT_GT(Count(Grab(on), QColor(255, 255, 255)), 0);
    EXPECT_GT(Count(Grab(on), QColor(128, 128, 128)), 20);
    // Compared with the checked box rather than with zero, so an unchecked box may have some grey
    // of its own.
    EXPECT_LT(Count(Grab(off), QColor(128, 128, 128)), Count(Grab(on), QColor(128, 128, 128)));
}

TEST_F(BasicControlsTest, TextAndFieldColoursFollowTheTheme)
{
    for (UITheme theme : kThemes) {
        SCOPED_TRACE(ThemeName(theme));
        SetTheme(theme);
        const QColor panel = GetUIColor(theme, 7);
        QWidget window;
        // The selector limits the background to the widget with this object name, so the labels
        // and the field do not take it from this rule.
        window.setStyleSheet(QStringLiteral("QWidget#window{background: %1;}").arg(ColorToStyleSheet(panel)));
        window.setObjectName(QStringLiteral("window"));
        // Full block characters fill their cells, so many pixels carry the exact text colour. Thin
        // glyphs would be mostly smoothed edges and the exact counts below would fail.
        auto* label = new Label(QStringLiteral("\u2588\u2588\u2588"), &window);
        auto* disabled = new Label(QStringLiteral("\u2588\u2588\u2588"), &window);
        disabled->setEnabled(false);
        auto* edit = new LineEdit(&window);
        edit->setText(QStringLiteral("\u2588\u2588\u2588"));
        label->setGeometry(0, 0, 80, 20);
        disabled->setGeometry(0, 30, 80, 20);
        edit->setGeometry(0, 60, 80, 22);
        window.resize(100, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The text colour of the opposite theme, which must not appear in the label at all.
        const QColor other = GetUIColor(theme == UITheme::Dark ? UITheme::Light : UITheme::Dark, 15);
        const QImage all = Grab(window);
        const QImage text = all.copy(label->geometry());
        const QImage dimmed = all.copy(disabled->geometry());
        EXPECT_GT(Count(text, GetUIColor(theme, 15)), 30);
        EXPECT_EQ(Count(text, other), 0);
        // Disabled text: role 16 (alpha 102) over the panel, within the
        // rounding of the blend.
        EXPECT_GT(Count(dimmed, Over(GetUIColor(theme, 16), panel), 1), 30);
        // Disabled text must not show the full text colour anywhere.
        EXPECT_EQ(Count(dimmed, GetUIColor(theme, 15)), 0);
        // Fields stay white with dark text in both themes.
        const QImage field = all.copy(edit->geometry());
        // Sampled near the right end, past the three blocks, to read the field's fill; the next
        // check reads column 0, its border.
        EXPECT_EQ(field.pixelColor(field.width() - 4, field.height() / 2), GetUIColor(theme, 10));
        EXPECT_EQ(field.pixelColor(0, field.height() / 2), GetUIColor(theme, 12));
        EXPECT_GT(Count(field, GetUIColor(theme, 13)), 30);
    }
}

TEST_F(BasicControlsTest, TablesTreesAndGroupBoxes)
{
    for (UITheme theme : kThemes) {
        SCOPED_TRACE(ThemeName(theme));
        SetTheme(theme);
        TableWidget table;
        table.setRowCount(2);
        table.setColumnCount(2);
        table.resize(300, 200);
        // qobject_cast gives null for any other class, so these checks show that the themed
        // headers and scroll bars replaced Qt's own.
        EXPECT_NE(qobject_cast<HeaderView*>(table.horizontalHeader()), nullptr);
        EXPECT_NE(qobject_cast<HeaderView*>(table.verticalHeader()), nullptr);
        EXPECT_NE(qobject_cast<ScrollBar*>(table.verticalScrollBar()), nullptr);
        EXPECT_NE(qobject_cast<ScrollBar*>(table.horizontalScrollBar()), nullptr);
        const QImage image = Grab(table);
        EXPECT_EQ(image.pixelColor(150, 170), GetUIColor(theme, 17));  // below the rows
        // The grab is in the table's coordinates, so the header's origin is mapped to them before
        // sampling.
        const QRect header(table.horizontalHeader()->mapTo(&table, QPoint(0, 0)), table.horizontalHeader()->size());
        EXPECT_EQ(image.pixelColor(header.left() + 5, header.top() + 3), GetUIColor(theme, 7));

        TreeWidget tree;
        // Unlike the table, the tree is expected not to use HeaderView.
        EXPECT_EQ(qobject_cast<HeaderView*>(tree.header()), nullptr);
        EXPECT_NE(qobject_cast<ScrollBar*>(tree.verticalScrollBar()), nullptr);
        tree.resize(150, 100);
        EXPECT_EQ(Grab(tree).pixelColor(140, 90), GetUIColor(theme, 7));

        GroupBox group(QStringLiteral("Group"));
        group.resize(150, 80);
        const QImage g = Grab(group);
        EXPECT_EQ(g.pixelColor(75, 60), GetUIColor(theme, 7));
        // Row 79 is the last of the 80, so this reads the bottom border, while the check before it
        // reads the fill.
        EXPECT_EQ(g.pixelColor(75, 79), GetUIColor(theme, 19));
    }
}

TEST_F(BasicControlsTest, ComboBoxPopUpScrollsWithAThemedBar)
{
    ComboBox combo;
    auto* bar = qobject_cast<ScrollBar*>(combo.view()->verticalScrollBar());
    // Stops the test on null, as the next line dereferences the bar. The pop-up need not be
    // opened, since its view can be had from the combo box directly.
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
}

}  // namespace
}  // namespace Tavro::Test

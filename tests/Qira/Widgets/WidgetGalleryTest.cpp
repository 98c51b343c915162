// The gallery of every control: sampled pixels equal the palette roles in
// both themes, the controls' rectangles at every scale, and tavro-qt's
// gallery command (its picture and one rectangle line per control).

#include <QFile>
#include <QProcess>

#include "Qira/Widgets/WidgetGallery.h"
#include "WidgetTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// The tests build the gallery, look its controls up by name and compare pixels or sizes with fixed
// expectations, once per theme or scale. Theme and scale are set before each gallery is built,
// since its controls are laid out and styled from them. The last test runs the command-line tool
// in a process of its own, so it passes theme, scale and state as arguments and judges the printed
// rectangles, the picture and the exit code.
class WidgetGalleryTest : public WidgetTest {};

TEST_F(WidgetGalleryTest, SampledPixelsArePaletteRoles)
{
    for (UITheme theme : kThemes) {
        SCOPED_TRACE(ThemeName(theme));
        SetTheme(theme);
        WidgetGallery gallery;
        gallery.resize(gallery.sizeHint());
        const QImage image = Grab(gallery);
        // Reads a pixel by coordinates within a control. Negative values count from the far edge:
        // x = -3 in a control 120 wide is column 117, and y = -1 is the bottom row.
        auto at = [&](const char* name, int x, int y) {
            const QWidget* w = gallery.Control(QLatin1String(name));
            const QPoint origin = w->mapTo(&gallery, QPoint(0, 0));
            return image.pixelColor(origin.x() + (x < 0 ? w->width() + x : x), origin.y() + (y < 0 ? w->height() + y : y));
        };
        // The points fit the sizes at scale 1. The progress bar, for instance, is 300 wide, so at
        // 50% x = 75 lies in the chunk and x = 225 beyond it. Changing a control's size or the
        // bar's value can move a point onto another part.
        const struct {
            const char* control;
            int x;
            int y;
            QColor colour;
        } samples[] = {
            {"StandardButton", 0, 13, QColor(128, 128, 128)},           // outlined frame
            {"StandardButton", 3, 3, GetUIColor(theme, 7)},             // transparent face
            {"LineEdit", -3, 11, GetUIColor(theme, 10)},                // field
            {"LineEdit", 0, 11, GetUIColor(theme, 12)},                 // its border
            {"ScrollBarVertical", 8, 50, GetUIColor(theme, 27)},        // groove below the handle
            {"ScrollBarVertical", 8, 20, GetUIColor(theme, 28)},        // handle
            {"ScrollBarVertical", 1, 20, GetUIColor(theme, 30)},        // handle edge
            {"ScrollBarHorizontal", 100, 8, GetUIColor(theme, 27)},
            {"ScrollArea", 60, 30, GetUIColor(theme, 7)},
            {"ScrollArea", 0, 30, GetUIColor(theme, 12)},
            {"GroupBox", 60, 40, GetUIColor(theme, 7)},
            {"GroupBox", 60, -1, GetUIColor(theme, 19)},
            {"TableWidget", 70, 60, GetUIColor(theme, 17)},
            {"ProgressBar", 75, 5, QColor(0, 164, 212)},                // chunk at 50%
            {"ProgressBar", 225, 0, QColor(128, 128, 128)},             // border
        };
        for (const auto& s : samples)
            EXPECT_EQ(at(s.control, s.x, s.y), s.colour) << s.control << " at " << s.x << ", " << s.y;
        // The label's solid glyphs are drawn in the text role.
        const QWidget* label = gallery.Control(QStringLiteral("Label"));
        const QImage text = image.copy(QRect(label->mapTo(&gallery, QPoint(0, 0)), label->size()));
        // Smoothed glyph edges blend with the background, so only pixels of exactly the text
        // colour count. Requiring more than 30 of them rules out a few chance matches.
        int hits = 0;
        for (int y = 0; y < text.height(); ++y)
            for (int x = 0; x < text.width(); ++x) hits += text.pixelColor(x, y) == GetUIColor(theme, 15);
        EXPECT_GT(hits, 30);
    }
}

TEST_F(WidgetGalleryTest, DisabledStateUsesTheDisabledRoles)
{
    for (UITheme theme : kThemes) {
        SCOPED_TRACE(ThemeName(theme));
        SetTheme(theme);
        WidgetGallery gallery;
        gallery.resize(gallery.sizeHint());
        gallery.show();
        gallery.SetState(WidgetGallery::State::Disabled);
        const QImage image = Grab(gallery);
        const QWidget* edit = gallery.Control(QStringLiteral("LineEdit"));
        // The same spot as the LineEdit field sample in the test above, three pixels in from the
        // right edge.
        const QPoint e = edit->mapTo(&gallery, QPoint(edit->width() - 3, 11));
        const QColor panel = GetUIColor(theme, 7);
        const QColor field = GetUIColor(theme, 11);  // white at alpha 102 over the panel
        const QColor seen = image.pixelColor(e);
        // Alpha 102 of 255 is 0.4. White over a panel with red 224 gives 255 * 0.4 + 224 * 0.6 =
        // 236.4, and the tolerance of 1 allows for rounding.
        const double a = field.alphaF();
        EXPECT_NEAR(seen.red(), field.red() * a + panel.red() * (1 - a), 1);
        const QWidget* button = gallery.Control(QStringLiteral("StandardButton"));
        const QColor frame = image.pixelColor(button->mapTo(&gallery, QPoint(0, 13)));
        // The disabled frame is the usual grey 128 at 40% over the panel. With a panel red of 224
        // that makes 51.2 + 134.4 = 185.6.
        EXPECT_NEAR(frame.red(), 128 * 0.4 + panel.red() * 0.6, 1);
    }
}

TEST_F(WidgetGalleryTest, RectanglesScaleWithTheUI)
{
    // Sizes are those of scale 1 multiplied, with halves rounded up: a height of 26 at 1.25 is
    // 32.5 and becomes 33, and 22 becomes 28 from 27.5. The width of the spin boxes is left open,
    // so only their height is checked.
    const struct {
        const char* control;
        double scale;
        int width;  // -1: free
        int height;
    } cases[] = {
        {"StandardButton", 1, 100, 26},       {"StandardButton", 1.25, 125, 33},    {"StandardButton", 1.5, 150, 39},
        {"StandardButton", 2, 200, 52},       {"LineEdit", 1, 120, 22},             {"LineEdit", 1.25, 150, 28},
        {"LineEdit", 1.5, 180, 33},           {"LineEdit", 2, 240, 44},             {"ComboBox", 1, 120, 22},
        {"ComboBox", 1.25, 150, 28},          {"ComboBox", 1.5, 180, 33},           {"ComboBox", 2, 240, 44},
        {"SpinBox", 1, -1, 22},               {"SpinBox", 1.25, -1, 28},            {"SpinBox", 1.5, -1, 33},
        {"SpinBox", 2, -1, 44},               {"DoubleSpinBox", 1, -1, 22},         {"DoubleSpinBox", 1.25, -1, 28},
        {"DoubleSpinBox", 1.5, -1, 33},       {"DoubleSpinBox", 2, -1, 44},         {"ScrollBarVertical", 1, 16, 80},
        {"ScrollBarVertical", 1.25, 20, 100}, {"ScrollBarVertical", 1.5, 24, 120},  {"ScrollBarVertical", 2, 32, 160},
        {"ScrollBarHorizontal", 1, 120, 16},  {"ScrollBarHorizontal", 1.25, 150, 20}, {"ScrollBarHorizontal", 1.5, 180, 24},
        {"ScrollBarHorizontal", 2, 240, 32},  {"ProgressBar", 1, 300, 10},          {"ProgressBar", 1.25, 375, 13},
        {"ProgressBar", 1.5, 450, 15},        {"ProgressBar", 2, 600, 20},          {"ProgressStandardButton", 1, 100, 26},
        {"ProgressStandardButton", 1.25, 125, 33}, {"ProgressStandardButton", 1.5, 150, 39},
        {"ProgressStandardButton", 2, 200, 52}, {"CloseButton", 1, 14, 14},         {"CloseButton", 1.25, 18, 18},
        {"CloseButton", 1.5, 21, 21},         {"CloseButton", 2, 28, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " at " << c.scale);
        SetScale(c.scale);
        WidgetGallery gallery;
        gallery.resize(gallery.sizeHint());
        gallery.show();
        // Showing the gallery may leave layout work in the event queue, so it is handled before
        // sizes are read.
        QCoreApplication::processEvents();
        const QWidget* w = gallery.Control(QLatin1String(c.control));
        // A name the gallery does not know ends the test here instead of crashing on the next
        // line.
        ASSERT_NE(w, nullptr);
        if (c.width >= 0) {
            EXPECT_EQ(w->width(), c.width);
        }
        EXPECT_EQ(w->height(), c.height);
    }
}

TEST_F(WidgetGalleryTest, ToolWritesTheGrabAndTheRectangles)
{
    const fs::path out = env.Root() / "gallery.png";
    for (const char* state : {"normal", "hover", "pressed", "disabled"}) {
        SCOPED_TRACE(state);
        QProcess tool;
        // The theme and scale set in this process do not reach the tool, hence the explicit
        // options.
        tool.start(QStringLiteral(TAVRO_QT_TOOL), {QStringLiteral("gallery"), QStringLiteral("--theme"),
                                                   QStringLiteral("light"), QStringLiteral("--scale"),
                                                   QStringLiteral("1.5"), QStringLiteral("--state"),
                                                   QLatin1String(state), QStringLiteral("-o"), Q(out)});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One line per control, so adding a control to the gallery or removing one means changing
        // this number.
        EXPECT_EQ(lines.size(), 32);
        // filter() matches substrings. The colon ends the name, and "FontSizeComboBox: " does not
        // contain "FontComboBox: ", so each finds only its own line.
        for (const char* chooser : {"ColorPickerButton: ", "FontComboBox: ", "FontSizeComboBox: "})
            EXPECT_EQ(lines.filter(QLatin1String(chooser)).size(), 1) << chooser;
        // The size 150 by 39 is 100 by 26 at scale 1.5, as in the table above. The line is the
        // same for all four states, so a state must not move or resize the button.
        EXPECT_TRUE(lines.contains(QStringLiteral("StandardButton: 210 15 150 39"))) << lines.join(QLatin1Char('|')).toStdString();
        const QImage image(Q(out));
        ASSERT_FALSE(image.isNull());
        // The light panel fills the margin.
        EXPECT_EQ(image.pixelColor(2, 2), QColor(224, 224, 224));
    }
    QProcess bad;
    bad.start(QStringLiteral(TAVRO_QT_TOOL), {QStringLiteral("gallery"), QStringLiteral("--state"), QStringLiteral("odd"),
                                             QStringLiteral("-o"), Q(out)});
    ASSERT_TRUE(bad.waitForFinished(60000));
    // Only the state is wrong here, so the exit code 2 is the tool's answer to an unknown state
    // name.
    EXPECT_EQ(bad.exitCode(), 2);
}

}  // namespace
}  // namespace Tavro::Test

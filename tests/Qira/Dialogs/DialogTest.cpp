// The themed dialog frame: the two background bands in both themes and at
// two scales, the button row's order, a row of nothing, and a theme change
// that repaints.

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "DialogTestUtil.h"
#include "Qira/Dialogs/Dialog.h"
#include "Qira/Dialogs/DocumentInformationDialog.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/GoToPageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/OptionsDialogs.h"
#include "Qira/Dialogs/PasswordDialog.h"
#include "Qira/Dialogs/ZoomDialogs.h"
#include "Qira/Widgets/BasicControls.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Draws dialogs into images and checks them by pixel colour, and checks the button row by its
// layout items and geometry. ExpectBands measures one picture, and the band tests call it for
// dialogs built after the scale and theme are set, so that order matters. The theme tests keep a
// dark picture, switch the same dialog to light and back, and require an identical picture, which
// shows any colour left over from the other theme.
class DialogTest : public WidgetTest {};

// The rows whose left column pixel has the band's colour, counted from the
// bottom; and that every row above is the upper colour.
void ExpectBands(const QImage& image, UITheme theme, double scale, const char* what)
{
    // Many dialogs pass through this one function, so a failure has to name the dialog, theme and
    // scale it came from.
    SCOPED_TRACE(testing::Message() << what << " " << ThemeName(theme) << " scale " << scale);
    const QColor upper = GetUIColor(theme, Dialog::kUpperRole);
    const QColor band = GetUIColor(theme, Dialog::kBandRole);
    // With equal colours the count below would not stop at the band's edge. A failure here leaves
    // only this function, and the calling test goes on.
    ASSERT_NE(upper.rgb(), band.rgb());
    int bandRows = 0;
    // Walks up from the bottom row and stops at the first other colour. The test of y comes before
    // the pixel is read, so a picture that is all band ends the loop at the top.
    for (int y = image.height() - 1; y >= 0 && image.pixelColor(1, y).rgb() == band.rgb(); --y) ++bandRows;
    // At scale 1.5 this is 69 rows, with one row of rounding allowed.
    EXPECT_NEAR(bandRows, 46 * scale, 1);
    EXPECT_EQ(image.pixelColor(1, 1).rgb(), upper.rgb());
    // The right side, just above the band: in a picture 200 high with 46 band rows the band starts
    // at row 154, and row 152 is read.
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - bandRows - 2).rgb(), upper.rgb());
}

TEST_F(DialogTest, BandsFollowThemeAndScale)
{
    for (double scale : {1.0, 1.5})
        for (UITheme theme : kThemes) {
            SetScale(scale);
            SetTheme(theme);
            {
                Dialog d;
                d.MainLayout()->addWidget(new QWidget(&d));
                // An empty widget asks for no room of its own, so the fixed size gives the upper
                // part a height to measure.
                d.MainLayout()->itemAt(0)->widget()->setFixedSize(200, 150);
                d.AddButtonBar(nullptr, new StandardButton("&OK", &d));
                ExpectBands(Grab(d), theme, scale, "frame");
            }
            {
                InfoMessageDialog d("Some notice", nullptr, 0);
                EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
                ExpectBands(Grab(d), theme, scale, "info");
            }
            {
                // Six lines make the upper part taller. The band must keep its height however long
                // the message is.
                ErrorMessageDialog d(QStringLiteral("line 1\nline 2\nline 3\nline 4\nline 5\nline 6"), nullptr);
                EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
                ExpectBands(Grab(d), theme, scale, "error");
            }
            {
                QuestionMessageDialog d("Go on?", 11, QString(), nullptr, 0);
                EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
                ExpectBands(Grab(d), theme, scale, "question");
            }
        }
}

// Every dialog on the frame: the bands at both scales in both themes, no
// context-help button, and two theme switches that give the same picture.
TEST_F(DialogTest, EveryDialogHasTheFrame)
{
    // Functions instead of finished dialogs, because each dialog must be created after the scale
    // and theme of its turn are set. The caller owns what they return.
    const std::pair<const char*, std::function<Dialog*()>> makers[] = {
        {"go to page", [] { return new GoToPageDialog(12, 3); }},
        {"password", [] { return new Corvane::Qira::PasswordDialog("/x/locked.pdf"); }},
        {"information",
         [] {
             auto* d = new DocumentInformationDialog;
             d->SetProperties({{"Title", "T"}, {"Keywords", "a\nb"}});
             return d;
         }},
        {"page range", [] { return new SelectPageRangeDialog; }},
        {"zoom", [] { return new ZoomToDialog({0.5, 1, 2}, ZoomChoice{1, 1.0}); }},
        {"options", [] { return new OptionsDialog; }},
        {"ui scale", [] { return new AdvancedUIOptionsDialog; }},
    };
    for (double scale : {1.0, 1.5})
        for (const auto& [name, make] : makers) {
            SetScale(scale);
            for (UITheme theme : kThemes) {
                SetTheme(theme);
                std::unique_ptr<Dialog> d(make());
                EXPECT_FALSE(d->windowFlags() & Qt::WindowContextHelpButtonHint) << name;
                ExpectBands(Grab(*d), theme, scale, name);
            }
            // The loop above ends on whichever theme comes last, so the starting theme of the
            // round trip is set outright.
            SetTheme(UITheme::Dark);
            std::unique_ptr<Dialog> d(make());
            const QImage dark = Grab(*d);
            // Light comes first so that both steps are real changes and the dialog ends in the
            // theme of the kept picture.
            for (UITheme theme : {UITheme::Light, UITheme::Dark}) {
                SetTheme(theme);
                ApplyUIThemeToDescendants(d.get(), theme);
                d->SetUITheme(theme);
            }
            // QImage compares contents, so one differing pixel fails.
            EXPECT_EQ(Grab(*d), dark) << name << " at " << scale;
        }
}

TEST_F(DialogTest, ThemeChangeRepaintsAndRoundTrips)
{
    QuestionMessageDialog d("Keep?", 3, QString(), nullptr, 0);
    const QImage dark = Grab(d);
    SetTheme(UITheme::Light);
    ApplyUIThemeToDescendants(&d, UITheme::Light);
    d.SetUITheme(UITheme::Light);
    const QImage light = Grab(d);
    EXPECT_EQ(At(light, 1, 1).rgb(), GetUIColor(UITheme::Light, Dialog::kUpperRole).rgb());
    // Without a visible change in between, the equality at the end would prove nothing.
    EXPECT_NE(dark, light);
    SetTheme(UITheme::Dark);
    ApplyUIThemeToDescendants(&d, UITheme::Dark);
    d.SetUITheme(UITheme::Dark);
    EXPECT_EQ(Grab(d), dark);
}

TEST_F(DialogTest, ButtonRowOrderAndEmptyRow)
{
    {
        // Only null widgets: the gap, an empty stretched row, the layout on.
        Dialog d;
        d.AddButtonBar(nullptr, nullptr);
        // The layout has to be installed even when the row has no buttons.
        ASSERT_EQ(d.layout(), d.MainLayout());
        // This constraint holds the dialog at the size its contents ask for, so it can't be
        // resized by hand.
        EXPECT_EQ(d.MainLayout()->sizeConstraint(), QLayout::SetFixedSize);
        ASSERT_EQ(d.MainLayout()->count(), 2);
        // spacerItem() is null for an item that holds a widget or a layout, so this tells the kind
        // of item.
        EXPECT_NE(d.MainLayout()->itemAt(0)->spacerItem(), nullptr);
        auto* row = qobject_cast<QHBoxLayout*>(d.MainLayout()->itemAt(1)->layout());
        ASSERT_NE(row, nullptr);
        // Only the stretch: a null widget must not leave an item behind.
        ASSERT_EQ(row->count(), 1);
        EXPECT_NE(row->itemAt(0)->spacerItem(), nullptr);
    }
    {
        Dialog d;
        auto* left = new QLabel("left", &d);
        auto* a = new StandardButton("a", &d);
        auto* b = new StandardButton("b", &d);
        // The null between the two buttons must be skipped without changing their order.
        d.AddButtonBar(left, a, nullptr, b);
        // The picture itself is not used. The geometry read below means something only after the
        // layout has run.
        Grab(d);
        EXPECT_LT(left->geometry().right(), a->geometry().left());
        EXPECT_LT(a->geometry().right(), b->geometry().left());
        // QRect::right() is the last pixel inside, so a margin of 10 in a dialog 300 wide puts the
        // button's right edge at 289.
        EXPECT_NEAR(b->geometry().right(), d.width() - 1 - 10, 1);
    }
}

}  // namespace
}  // namespace Tavro::Test

// The About box: its sizes and margins with the UI scale, the close button
// in the top-right corner, the library versions of the tooltip, and the
// frame without a close button.

#include <QTest>
#include <QVBoxLayout>

#include "DialogTestUtil.h"
#include "Qira/Dialogs/AboutDialog.h"
#include "bast/Init.h"
#include "glyx/Init.h"
#include "morx/Init.h"
#include "varn/dal/Library.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

class AboutDialogTest : public WidgetTest {};

TEST_F(AboutDialogTest, SizesFollowTheScale)
{
    // Expected sizes in pixels for one UI scale; closeGap is the distance of the close button from
    // the top and from the right edge.
    struct Case {
        double scale;
        int icon, logoW, logoH, margin, font, closeW, closeH, closeGap;
    };
    // At 1.5 the icon would be 39 * 1.5 = 58.5 and 59 is expected, so a half rounds up; the other
    // values scale without a remainder.
    for (const Case& c : {Case{1, 39, 126, 20, 20, 24, 28, 24, 10}, Case{1.5, 59, 189, 30, 30, 36, 42, 36, 15},
                          Case{2, 78, 252, 40, 40, 48, 56, 48, 20}}) {
        SCOPED_TRACE(c.scale);
        SetScale(c.scale);
        AboutDialog d(nullptr);
        // A Qt layout places its children only once it is activated, so the geometry below is read
        // after the grab and not straight after construction.
        Grab(d);
        EXPECT_TRUE(d.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_EQ(d.GetIconLogo()->GetIcon()->size(), QSize(c.icon, c.icon));
        EXPECT_EQ(d.GetLogo()->size(), QSize(c.logoW, c.logoH));
        EXPECT_EQ(d.MainLayout()->contentsMargins(), QMargins(c.margin, c.margin, c.margin, c.margin));
        // Qt settles a widget's final font when it polishes it, so font() is read only after that.
        d.GetIconLogo()->GetLabel()->ensurePolished();
        EXPECT_EQ(d.GetIconLogo()->GetLabel()->font().pixelSize(), c.font);
        EXPECT_EQ(d.GetIconLogo()->GetLabel()->text(), "Tavro PDF Reader 2");
        ASSERT_NE(d.GetCloseButton(), nullptr);
        const QRect close = d.GetCloseButton()->geometry();
        EXPECT_EQ(close.size(), QSize(c.closeW, c.closeH));
        EXPECT_EQ(close.top(), c.closeGap);
        // QRect::right() is the last column inside the rectangle, hence the width less one: at
        // scale 1 the button must leave 10 free columns.
        EXPECT_EQ(d.width() - 1 - close.right(), c.closeGap);
        EXPECT_EQ(d.GetLogo()->geometry().right(), d.width() - 1 - c.margin);
    }
}

TEST_F(AboutDialogTest, VersionTooltipAndClosing)
{
    AboutDialog d(nullptr);
    EXPECT_EQ(d.VersionLabel()->text(), "2.0.14");
    const QStringList lines = d.VersionLabel()->toolTip().split('\n');
    // Asserted, not just expected, because the lines are indexed next.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QString::fromStdString(Corvane::Bast::GetVersion()));
    EXPECT_EQ(lines[1], QString::fromStdString(Corvane::Morx::GetVersionString()));
    EXPECT_EQ(lines[2], QString::fromStdString(Corvane::Varn::GetLibraryVersion()));
    EXPECT_EQ(lines[3], QString::fromStdString(Corvane::Glyx::GetVersion()));
    // The same dialog runs twice, so closing it by the button must leave it fit to be run again
    // and left with Escape.
    for (bool escape : {false, true}) {
        const int result = WhileModal(
            [&](QDialog*) {
                if (escape) QTest::keyClick(&d, Qt::Key_Escape);
                else d.GetCloseButton()->click();
            },
            [&] { return d.exec(); });
        EXPECT_EQ(result, QDialog::Rejected);
    }
}

class BareLicensingDialog : public LicensingDialog {
public:
    // The test below finds these as margins of 10, 20, 30 and 40; four different numbers make a
    // swapped side show.
    BareLicensingDialog() : LicensingDialog(1, 2, 3, 4)
    {
        MainLayout()->addWidget(new SmallLabel("text", this));
        // Called after the content is added; with false the dialog has no close button, and
        // GetCloseButton() returns null.
        FinishLayout(false);
    }
};

TEST_F(AboutDialogTest, FrameWithoutCloseButton)
{
    BareLicensingDialog d;
    Grab(d);
    EXPECT_EQ(d.GetCloseButton(), nullptr);
    EXPECT_EQ(d.MainLayout()->contentsMargins(), QMargins(10, 20, 30, 40));
    EXPECT_EQ(d.layout(), d.MainLayout());
    d.resize(d.size());  // nothing to move
    // The fill and the one-pixel border.
    const QImage image = Grab(d);
    // The corner pixel lies on the border; (5, 5) lies inside it and still clear of the label,
    // which starts 10 pixels in and 20 down.
    EXPECT_EQ(image.pixelColor(0, 0).rgb(), QColor(9, 45, 84).rgb());
    EXPECT_EQ(image.pixelColor(5, 5).rgb(), QColor(17, 90, 167).rgb());
}

}  // namespace
}  // namespace Tavro::Test

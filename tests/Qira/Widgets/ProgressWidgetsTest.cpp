// The menu and the progress parts: percentages (64-bit), animated dots,
// sizes at every scale, the menu's colours through a theme walk, and the
// replaceable wait dialog.

#include <QDialog>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

#include "Qira/Dialogs/ProgressDialogs.h"
#include "Qira/Widgets/ProgressWidgets.h"
#include "WidgetTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Checks the progress parts mostly by direct calls: the labels are stepped by hand, the sized
// widgets are rebuilt at each scale and drawn into images, and the menu and wait dialog are built
// under a plain parent. Nothing waits for a real timer tick, so results don't depend on timing.
// The one piece of state that outlives a test here is the wait dialog factory, which is shared by
// all callers of MakeWaitDialog and is therefore cleared after each test.
class ProgressWidgetsTest : public WidgetTest {
protected:
    // The factory set in the wait dialog test holds a reference to a local of that test, so it
    // must not stay installed once the test has ended. An empty function brings back the standard
    // dialog.
    void TearDown() override
    {
        Progress::SetWaitDialogFactory({});
        WidgetTest::TearDown();
    }
};

// The percentage is value * 100 / (max - min), cut to a whole number. For 100..400 and 150 that is
// 15000 / 300 = 50; shifting by the minimum first would give 16. For 30000000 the product is
// 3000000000, more than a 32-bit int holds, hence the 64-bit arithmetic.
TEST_F(ProgressWidgetsTest, PercentageLabel)
{
    const struct {
        int min;
        int max;
        int value;
        const char* text;
    } cases[] = {
        {0, 300, 150, "50%"},
        {0, 300, 1, "0%"},
        {0, 300, 300, "100%"},
        {0, 0, 150, "0%"},  // an empty range leaves the text
        {0, 40000000, 30000000, "75%"},
        {0, 2147483647, 2147483647, "100%"},
        {0, 300, -150, "-50%"},  // truncated toward zero
        {0, 300, -1, "0%"},
        {100, 400, 150, "50%"},  // the value is not shifted by the minimum
    };
    for (const auto& c : cases) {
        Progress::ProgressLabel label;
        EXPECT_EQ(label.text(), QStringLiteral("0%"));
        label.SetRange(c.min, c.max);
        EXPECT_EQ(label.text(), QStringLiteral("0%"));
        label.SetValue(c.value);
        EXPECT_EQ(label.text(), QLatin1String(c.text)) << c.value << " of " << c.min << ".." << c.max;
    }
    // An empty range keeps the last text rather than resetting it: 5 of 10 gives 50%, and the 9
    // set under 3..3 changes nothing.
    Progress::ProgressLabel kept;
    kept.SetRange(0, 10);
    kept.SetValue(5);
    kept.SetRange(3, 3);
    kept.SetValue(9);
    EXPECT_EQ(kept.text(), QStringLiteral("50%"));
    EXPECT_EQ(kept.alignment(), Qt::AlignTop);
}

TEST_F(ProgressWidgetsTest, AnimatedDots)
{
    Progress::AnimatedDotsLabel label(QStringLiteral("Opening"));
    EXPECT_TRUE(label.text().isEmpty());  // nothing until the first tick
    EXPECT_EQ(label.Timer()->interval(), 250);
    EXPECT_FALSE(label.Timer()->isSingleShot());
    EXPECT_FALSE(label.Timer()->isActive());
    // The cycle has six steps, one to five dots and then the bare text. The seventh entry shows
    // that it starts over.
    const char* cycle[] = {"Opening .", "Opening ..", "Opening ...", "Opening ....", "Opening .....", "Opening",
                           "Opening ."};
    for (const char* expected : cycle) {
        label.OnTimer();
        EXPECT_EQ(label.text(), QLatin1String(expected));
    }
    // SetBaseText cuts the trailing dots, since the animation adds its own; otherwise the two
    // would pile up. The visible text isn't touched until OnTimer runs.
    label.SetBaseText(QStringLiteral("Cancelling..."));
    EXPECT_EQ(label.BaseText(), QStringLiteral("Cancelling"));
    EXPECT_EQ(label.text(), QStringLiteral("Opening ."));  // shown from the next tick
    Progress::AnimatedDotsLabel cancelling(QStringLiteral("x"));
    cancelling.SetBaseText(QStringLiteral("Cancelling..."));
    for (int i = 0; i < 3; ++i) cancelling.OnTimer();
    EXPECT_EQ(cancelling.text(), QStringLiteral("Cancelling ..."));
    // A text made of dots alone is cut down to nothing.
    cancelling.SetBaseText(QStringLiteral("..."));
    EXPECT_TRUE(cancelling.BaseText().isEmpty());
}

TEST_F(ProgressWidgetsTest, SizesAtEveryScale)
{
    // Halves round up: at 1.25 a height of 10 becomes 12.5 and then 13, 26 becomes 32.5 and then
    // 33, and 14 becomes 17.5 and then 18.
    const struct {
        double scale;
        QSize bar;
        QSize button;
        QSize close;
    } cases[] = {
        {1, {300, 10}, {100, 26}, {14, 14}},
        {1.25, {375, 13}, {125, 33}, {18, 18}},
        {1.5, {450, 15}, {150, 39}, {21, 21}},
        {2, {600, 20}, {200, 52}, {28, 28}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        // The scale has to be set before the widgets are built, because their sizes are read
        // straight after construction.
        SetScale(c.scale);
        Progress::ProgressBar bar;
        Progress::StandardButton button(QStringLiteral("Cancel"));
        Progress::CloseButton close;
        EXPECT_EQ(bar.size(), c.bar);
        // Equal minimum and maximum sizes keep a layout from stretching or squeezing the bar.
        EXPECT_EQ(bar.minimumSize(), c.bar);
        EXPECT_EQ(bar.maximumSize(), c.bar);
        EXPECT_EQ(button.size(), c.button);
        EXPECT_EQ(close.size(), c.close);
        EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(close.focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(bar.isTextVisible());
        // The bar's border and corner radius scale too; its chunk is drawn
        // in its own colour in both themes.
        bar.setRange(0, 100);
        // Half full, so a sample at a quarter of the width lies inside the chunk; at scale 1 that
        // is x = 75 of 300.
        bar.setValue(50);
        const QImage image = Grab(bar);
        const int border = UIScaled(1);
        EXPECT_EQ(image.pixelColor(c.bar.width() / 4, c.bar.height() / 2), QColor(0, 164, 212));
        // Row border - 1 is the last row of the frame and row border the first one inside it, so
        // the pair pins the frame's exact thickness.
        EXPECT_EQ(image.pixelColor(c.bar.width() / 4, border - 1), QColor(128, 128, 128));
        EXPECT_NE(image.pixelColor(c.bar.width() / 4, border), QColor(128, 128, 128));
    }
}

TEST_F(ProgressWidgetsTest, MenuTakesTheNewThemeThroughTheWalk)
{
    SetTheme(UITheme::Dark);
    QWidget parent;
    // The parent owns the menu and deletes it. Being its child is also what lets the walk from the
    // parent reach it.
    auto* menu = new Menu(&parent);
    menu->addAction(QStringLiteral("Item"));
    const QString dark = menu->styleSheet();
    EXPECT_TRUE(dark.contains(QStringLiteral("background-color: rgb(66, 66, 66);"))) << dark.toStdString();
    EXPECT_TRUE(dark.contains(QStringLiteral("color: rgb(222, 222, 222);")));
    ApplyUIThemeToDescendants(&parent, UITheme::Light);
    const QString light = menu->styleSheet();
    EXPECT_TRUE(light.contains(QStringLiteral("background-color: rgb(224, 224, 224);"))) << light.toStdString();
    EXPECT_TRUE(light.contains(QStringLiteral("color: rgb(64, 64, 64);")));
    for (const QString& sheet : {dark, light})
        EXPECT_TRUE(sheet.contains(QStringLiteral("QMenu::item:selected{\tbackground: rgba(100, 100, 100, 150);}")));
    // Shown, the menu's face is the panel colour.
    menu->setWindowFlags(Qt::Widget);
    menu->resize(menu->sizeHint());
    const QImage image = Grab(*menu);
    EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() / 2), QColor(224, 224, 224));
}

TEST_F(ProgressWidgetsTest, WaitDialogIsReplaceable)
{
    // Declared before the dialogs and so destroyed after them: each unique_ptr deletes its dialog
    // first, which takes it off the parent's child list and avoids a second delete.
    QWidget parent;
    // By default the progress panel of the dialog kit.
    std::unique_ptr<QDialog> standard(Progress::MakeWaitDialog(QStringLiteral("Opening..."), &parent));
    auto* wait = qobject_cast<ConversionProgressDialog*>(standard.get());
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->windowTitle(), QStringLiteral("Opening..."));
    // The caption keeps its dots here, unlike a text that goes through SetBaseText, as the one
    // shown after cancelling does.
    EXPECT_EQ(wait->MessageLabel()->BaseText(), QStringLiteral("Opening..."));
    EXPECT_TRUE(wait->MessageLabel()->Timer()->isActive());
    // The dialog is never shown, so isVisible() would be false; isVisibleTo() asks whether the
    // button would appear along with it.
    EXPECT_TRUE(wait->CancelButton()->isVisibleTo(wait));
    // Progress is given in scaled units. The bar stores that number as it is, while the label
    // turns it into a share of the range.
    wait->OnProgressSetProgress(UIScaled(150));
    EXPECT_EQ(wait->Percentage()->text(), QStringLiteral("50%"));
    EXPECT_EQ(wait->Bar()->value(), UIScaled(150));
    QSignalSpy aborted(wait, &ProgressDialog::Aborted);
    wait->CancelButton()->click();
    EXPECT_EQ(aborted.count(), 1);
    EXPECT_EQ(wait->MessageLabel()->BaseText(), QStringLiteral("Cancelling"));

    QString asked;
    // The factory receives the caption and the parent, and the dialog it returns belongs to the
    // caller, here the unique_ptr.
    Progress::SetWaitDialogFactory([&asked](const QString& caption, QWidget* p) {
        asked = caption;
        return new QDialog(p);
    });
    std::unique_ptr<QDialog> replaced(Progress::MakeWaitDialog(QStringLiteral("Please wait"), &parent));
    EXPECT_EQ(asked, QStringLiteral("Please wait"));
    // A plain QDialog fails this cast, which shows that the standard panel was not built.
    EXPECT_EQ(qobject_cast<ProgressDialog*>(replaced.get()), nullptr);
}

}  // namespace
}  // namespace Tavro::Test

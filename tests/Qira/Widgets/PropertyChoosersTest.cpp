// The colour, font and font-size choosers: the rows of the font list and
// what selecting by name or index gives, the size list's checking of typed
// sizes, and when the colour button tells of a change.

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Widgets/PropertyChoosers.h"
#include "WidgetTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Drives the font, size and colour choosers through their setters, key presses and clicks, and
// counts signals to tell silent changes from announced ones. Two hooks stand in for modal dialogs
// that would otherwise block a test: error texts are gathered in a list, and the colour dialog is
// replaced by a function with a prepared answer. Both hooks are static, so they are installed for
// a test and removed after it.
class PropertyChoosersTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        ErrorMessageDialog::SetDisplay([this](const QString& text, QWidget*) { messages << text; });
    }
    // The error hook captures this fixture and the colour hook captures locals of its test. Both
    // have to go before another test runs, or they would refer to destroyed objects.
    void TearDown() override
    {
        ErrorMessageDialog::SetDisplay({});
        ColorPickerButton::SetColorDialogFunction({});
        WidgetTest::TearDown();
    }
    // Each name serves as the map key and as both names of the font, so a row's text and the name
    // of the font behind it can be compared directly.
    static FontComboBox::FontMap SystemFonts(const QStringList& names)
    {
        FontComboBox::FontMap fonts;
        for (const QString& n : names) fonts.insert(n, std::make_shared<PdfSysFont>(n.toStdString(), n.toStdWString()));
        return fonts;
    }
    QStringList messages;
};

TEST_F(PropertyChoosersTest, FontListRowsAndSelection)
{
    FontComboBox box(FontComboBox::kStandardFonts | FontComboBox::kSystemFonts, nullptr);
    QSignalSpy changed(&box, &FontComboBox::FontNameChanged);
    // Given out of order on purpose: the rows are expected sorted by name, with Alpha Sans first.
    box.SetSysFonts(SystemFonts({"Beta Serif", "Alpha Sans"}));
    box.FillFontList();
    // A header and 14 standard fonts, then a header and the two system fonts: 18 rows, numbered 0
    // to 17.
    ASSERT_EQ(box.count(), 1 + 14 + 1 + 2);
    EXPECT_EQ(box.itemText(0), "--- Standard Fonts ---");
    EXPECT_EQ(box.itemText(15), "--- System Fonts ---");
    EXPECT_EQ(box.itemText(16), "Alpha Sans");
    EXPECT_EQ(box.itemData(0, Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(box.itemData(1, Qt::BackgroundRole).value<QColor>(), QColor(230, 255, 255));
    EXPECT_EQ(box.itemData(16, Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 230));
    // Filling makes "Times-Roman" current without telling.
    ASSERT_TRUE(box.GetCurrentFont());
    EXPECT_EQ(box.GetCurrentFont()->GetName(), "Times-Roman");
    EXPECT_EQ(changed.count(), 0);

    // The second system font: rows 0 .. 14 standard, 15 the header, 16 the first.
    box.SelectSysFontByName(QStringLiteral("Beta Serif"));
    EXPECT_EQ(box.currentIndex(), 17);
    EXPECT_EQ(changed.count(), 0);
    // An unknown name clears the selection instead of leaving the previous font current.
    box.SelectSysFontByName(QStringLiteral("Gamma"));
    EXPECT_EQ(box.currentIndex(), -1);

    // A header row names no font and emits nothing.
    EXPECT_FALSE(box.GetFontByIndex(0));
    EXPECT_FALSE(box.GetFontByIndex(15));
    // Row 18 is one past the end and gives no font, just like a header.
    EXPECT_FALSE(box.GetFontByIndex(18));
    // The index really moves here, from -1 to 15, so the silence comes from the row being a header
    // and not from an unchanged index.
    box.setCurrentIndex(15);
    EXPECT_EQ(changed.count(), 0);
    box.setCurrentIndex(16);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<PdfFont::ConstPtr>()->GetName(), "Alpha Sans");
}

TEST_F(PropertyChoosersTest, SystemOnlyListStartsAtTimesRoman)
{
    struct Case {
        QStringList fonts;
        int row;
    };
    // Row 0 is the header. In the first case Times New Roman sits at row 3 and is chosen over the
    // fonts before it; in the second there is none, so the first font, at row 1, is taken.
    const Case cases[] = {{{"Arial", "Liberation Serif", "Times New Roman"}, 3}, {{"Arial", "DejaVu Sans"}, 1}};
    for (const Case& c : cases) {
        FontComboBox box(FontComboBox::kSystemFonts, nullptr);
        box.SetSysFonts(SystemFonts(c.fonts));
        box.FillFontList();
        EXPECT_EQ(box.currentIndex(), c.row) << c.fonts.join(",").toStdString();
    }
    // Without the system section the fonts given are not taken.
    FontComboBox standard(FontComboBox::kStandardFonts, nullptr);
    standard.SetSysFonts(SystemFonts({"Arial"}));
    standard.FillFontList();
    // The header and 14 standard fonts; Arial is not among them.
    EXPECT_EQ(standard.count(), 15);
}

TEST_F(PropertyChoosersTest, FontSizes)
{
    FontSizeComboBox box(nullptr);
    box.FillSizes(false);
    EXPECT_EQ(box.count(), 16);
    EXPECT_EQ(box.currentText(), "10");
    // SetFontSize writes the size into the field with two decimals and doesn't select a row
    // reading "12". GetFontSize must therefore go by the field's text, not by the current row.
    box.SetFontSize(12);
    EXPECT_EQ(box.currentText(), "12.00");
    EXPECT_NE(box.itemText(box.currentIndex()), "12");
    EXPECT_DOUBLE_EQ(box.GetFontSize(), 12);
    EXPECT_TRUE(messages.isEmpty());

    struct Case {
        const char* text;
        bool large;
        double size;
    };
    // The fallback is the first entry of the list in use, 8 for the standard sizes and 72 for the
    // large ones. Besides sizes that are too big, zero or negative, "nan" and "inf" are refused
    // too, though they can be read as floating-point numbers.
    const Case bad[] = {{"1500", false, 8}, {"nan", false, 8}, {"inf", true, 72}, {"-3", true, 72}, {"0", false, 8}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, so that exactly one message can be expected from the first
        // GetFontSize.
        messages.clear();
        box.FillSizes(c.large);
        box.setEditText(QString::fromLatin1(c.text));
        EXPECT_DOUBLE_EQ(box.GetFontSize(), c.size);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0], QStringLiteral("Invalid font size: %1!\nUsing first valid value.").arg(c.text));
        EXPECT_DOUBLE_EQ(box.GetFontSize(), c.size);
    }
    box.FillSizes(true);
    EXPECT_EQ(box.currentText(), "72");
    // The large list begins where the standard one ends, at 72.
    EXPECT_EQ(FontSizeComboBox::LargeSizes().first(), FontSizeComboBox::StandardSizes().last());

    // Typed sizes (the box hands its keys to its field): Return gives what
    // the validator takes as final.
    QSignalSpy changed(&box, &FontSizeComboBox::FontSizeChanged);
    box.show();
    // The field still holds the current size, and typed keys would be added to it.
    box.lineEdit()->clear();
    QTest::keyClicks(&box, "1500");
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(changed.count(), 0);
    box.lineEdit()->clear();
    QTest::keyClicks(&box, "30");
    QTest::keyClick(&box, Qt::Key_Return);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(changed[0][0].toDouble(), 30);
    // The large sizes are still loaded, so row 2 is 96. Picking a row announces the size just as
    // Return does.
    box.setCurrentIndex(2);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_DOUBLE_EQ(changed[1][0].toDouble(), 96);
}

TEST_F(PropertyChoosersTest, ColorButton)
{
    ColorPickerButton button(nullptr);
    QSignalSpy changed(&button, &ColorPickerButton::ColorChanged);
    EXPECT_EQ(button.GetColor(), QColor(Qt::black));
    // Setting the colour it already has is not a change and emits nothing.
    button.SetColor(Qt::black);
    EXPECT_EQ(changed.count(), 0);
    button.SetColor(QColor(200, 0, 0));
    ASSERT_EQ(changed.count(), 1);
    // darker(200) halves the brightness, so red 200 gets an outline of about red 100.
    EXPECT_EQ(button.OutlineColor(), QColor(200, 0, 0).darker(200));

    // The dialog: cancelled, the same colour, a new one; alpha shown only
    // for a colour that has some.
    QList<bool> alphaShown;
    QColor answer;
    // The answer is captured by reference, so each assignment below decides what the next dialog
    // returns.
    ColorPickerButton::SetColorDialogFunction([&](const QColor&, bool showAlpha) {
        alphaShown << showAlpha;
        return answer;
    });
    // An invalid colour stands for a cancelled dialog; the button keeps its red.
    answer = QColor();
    button.ShowColorDialog();
    answer = QColor(200, 0, 0);
    button.ShowColorDialog();
    EXPECT_EQ(changed.count(), 1);
    answer = QColor(0, 0, 255, 128);
    // A click takes the same path as ShowColorDialog. The new colour is translucent, and its
    // outline is a fixed light grey instead of a darker shade.
    button.click();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(button.GetColor(), answer);
    EXPECT_EQ(button.OutlineColor(), QColor(192, 192, 192));
    button.ShowColorDialog();
    // Alpha is decided by the colour held when the dialog opens, not by the answer. The third
    // opening still starts from opaque red and gives false; the fourth starts from alpha 128 and
    // gives true.
    EXPECT_EQ(alphaShown, (QList<bool>{false, false, false, true}));
    {
        // Blocking holds back only the signal: the colour still changes, while the count stays at
        // 2.
        const QSignalBlocker blocker(&button);
        answer = QColor(Qt::green);
        button.ShowColorDialog();
    }
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(button.GetColor(), QColor(Qt::green));

    // The picture: the colour inside, grey when disabled.
    button.resize(40, 20);
    const QImage enabled = Grab(button);
    EXPECT_EQ(At(enabled, 20, 10), QColor(Qt::green));
    button.setEnabled(false);
    const QImage disabled = Grab(button);
    // The disabled grey replaces the colour in the picture only; the button was green just before.
    EXPECT_EQ(At(disabled, 20, 10), QColor(243, 243, 243));
}

}  // namespace
}  // namespace Tavro::Test

// The add link and add stamp dialogs: what each control enables, what the
// getters give, which keys accept, and where a new dialog opens.

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include "DialogTestUtil.h"
#include "Qira/Dialogs/AddLinkDialog.h"
#include "Qira/Dialogs/AddStampDialog.h"
#include "Qira/Widgets/BasicControls.h"
#include "Qira/Wrappers/PdfPage.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Works the add link and add stamp dialogs through their own controls and keys, then reads back
// the getters, the enabled states and the result. Simple state is checked on a dialog that is
// never shown, typing on one opened with show(), and results mostly through WhileModal around
// exec(). The position tests open several dialogs in a row, because each new one starts where the
// last of its kind closed, so their order matters.
class AddLinkDialogTest : public WidgetTest {};

TEST_F(AddLinkDialogTest, StartsWithNothingChosen)
{
    // One page leaves no page to choose: the page box is then disabled and the focus goes to the
    // fitting box instead.
    for (int pages : {1, 5}) {
        SCOPED_TRACE(pages);
        AddLinkDialog d(pages, nullptr);
        EXPECT_EQ(d.windowTitle(), "Add Link");
        EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_FALSE(d.IsGoToUrl());
        EXPECT_FALSE(d.IsGoToPage());
        // Neither destination is preset, so there is nothing to accept yet.
        EXPECT_FALSE(d.OkButton()->isEnabled());
        EXPECT_EQ(d.PageBox()->isEnabled(), pages > 1);
        EXPECT_EQ(d.ZoomBox()->text(), "Same");
        // 0 stands for "Same", the text the zoom box shows at that value.
        EXPECT_EQ(d.GetZoom(), 0);
        EXPECT_EQ(d.FittingBox()->count(), 3);
        EXPECT_EQ(d.FittingBox()->itemText(1), "Whole page");
        d.PageChoice()->setChecked(true);
        // Choosing the page is enough, since page 1 is already a valid destination.
        EXPECT_TRUE(d.OkButton()->isEnabled());
        EXPECT_FALSE(d.UrlField()->isEnabled());
        // The cast gives both sides of the conditional one type, QWidget. focusWidget() works on a
        // dialog that is not shown, as it names the child that would get the focus.
        EXPECT_EQ(d.focusWidget(), pages > 1 ? static_cast<QWidget*>(d.PageBox()) : d.FittingBox());
        EXPECT_EQ(d.GetPageNumber(), 1);
        // The page choice has no address.
        EXPECT_EQ(d.GetDestUrl(), "");
    }
}

TEST_F(AddLinkDialogTest, FittingAndZoom)
{
    AddLinkDialog d(3, nullptr);
    // Setting a zoom selects the page destination by itself; the choice is not clicked here.
    d.ZoomBox()->setValue(150);
    EXPECT_TRUE(d.IsGoToPage());
    // The box counts in percent and the getter gives a factor, so 150 becomes 1.5.
    EXPECT_DOUBLE_EQ(d.GetZoom(), 1.5);
    d.FittingBox()->setCurrentIndex(AddLinkDialog::WholePage);
    // A whole-page fit leaves no use for a zoom. The box is only disabled, and its 150 is still
    // there when the fitting goes back to the top left.
    EXPECT_FALSE(d.ZoomBox()->isEnabled());
    EXPECT_EQ(d.GetFitting(), 1);
    d.FittingBox()->setCurrentIndex(AddLinkDialog::TopLeft);
    EXPECT_TRUE(d.ZoomBox()->isEnabled());
    EXPECT_EQ(d.ZoomBox()->value(), 150);

    // The box never holds 1 to 4: up from "Same" gives 5, down from above gives "Same".
    d.ZoomBox()->setValue(0);
    d.ZoomBox()->setValue(3);
    EXPECT_EQ(d.ZoomBox()->value(), 5);
    d.ZoomBox()->setValue(10);
    d.ZoomBox()->setValue(3);
    EXPECT_EQ(d.ZoomBox()->value(), 0);
    EXPECT_EQ(d.ZoomBox()->text(), "Same");
    // One step has to cross the whole gap, or the arrows would be stuck at "Same".
    d.ZoomBox()->stepUp();
    EXPECT_EQ(d.ZoomBox()->value(), 5);
    d.ZoomBox()->stepDown();
    EXPECT_EQ(d.ZoomBox()->value(), 0);
}

// A zoom is typed digit by digit: the first digit of 150 % or 25 % must not
// be pushed to 5 % or "Same" while the user is still typing; what is left
// below 5 % when the typing ends still snaps as the arrows do.
TEST_F(AddLinkDialogTest, TypedZoom)
{
    struct Case {
        // The value before typing decides which way a leftover below 5 snaps: "3" typed over 0
        // ends as 5, over 10 it ends as "Same".
        int start;
        const char* typed;
        int zoom;
    };
    // "400" over 10 passes through 4. A snap at that digit would turn it into "Same" before the
    // zeros arrive.
    for (const Case& c : {Case{0, "150", 150}, Case{0, "25", 25}, Case{10, "400", 400}, Case{0, "3", 5},
                          Case{10, "3", 0}, Case{0, "7", 7}}) {
        SCOPED_TRACE(c.typed);
        AddLinkDialog d(3, nullptr);
        d.ZoomBox()->setValue(c.start);
        d.show();
        d.ZoomBox()->setFocus();
        // The typed digits must replace the old value, not join it.
        d.ZoomBox()->selectAll();
        QTest::keyClicks(d.ZoomBox(), QString::fromLatin1(c.typed));
        // Return ends the typing and then accepts the dialog with that zoom.
        QTest::keyClick(d.ZoomBox(), Qt::Key_Return);
        EXPECT_EQ(d.ZoomBox()->value(), c.zoom);
        EXPECT_TRUE(d.IsGoToPage());
        // The dialog was opened with show(), so there is no exec() to return a value; result()
        // holds what accepting it set.
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
}

TEST_F(AddLinkDialogTest, AddressesAndTheKeysThatAccept)
{
    struct Case {
        const char* typed;
        // The text left in the field. Blanks and tabs are dropped, inside the address as well as
        // around it; a refused address stays readable with OK disabled.
        const char* kept;
        bool ok;
    };
    const Case cases[] = {
        {" \thttps://exa mple.org/a\t b ", "https://example.org/ab", true},
        {"mailto:someone@example.org", "mailto:someone@example.org", true},
        {"   \t ", "", false},
        {"javascript:alert(1)", "javascript:alert(1)", false},
        {"file:///etc/passwd", "file:///etc/passwd", false},
        {"www.example.org", "www.example.org", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        AddLinkDialog d(2, nullptr);
        d.show();
        d.UrlField()->setFocus();
        QTest::keyClicks(d.UrlField(), QString::fromLatin1(c.typed));
        // Typing selects the address choice, even when only blanks were typed and the field stays
        // empty.
        EXPECT_TRUE(d.IsGoToUrl());
        EXPECT_EQ(d.UrlField()->text(), c.kept);
        // The tooltip is expected to be empty for an accepted address and also for an empty field,
        // where there is no address to complain about.
        EXPECT_EQ(d.OkButton()->isEnabled(), c.ok);
        // A refused address says why.
        EXPECT_EQ(d.OkButton()->toolTip().isEmpty(), c.ok || *c.kept == '\0');
        // For a refused address Return leaves the dialog open, and WhileModal then rejects it,
        // which gives the Rejected expected below.
        const int result =
            WhileModal([](QDialog* shown) { QTest::keyClick(shown, Qt::Key_Return); }, [&] { return d.exec(); });
        EXPECT_EQ(result, c.ok ? QDialog::Accepted : QDialog::Rejected);
        if (c.ok) {
            EXPECT_EQ(d.GetDestUrl(), c.kept);
        }
    }
    // Return with nothing chosen does nothing; Escape rejects; other keys are swallowed.
    AddLinkDialog d(2, nullptr);
    bool open = false;
    const int result = WhileModal(
        [&](QDialog* shown) {
            QTest::keyClick(shown, Qt::Key_Return);
            QTest::keyClick(shown, Qt::Key_A);
            // Noted before Escape is sent. The result would be Rejected in any case, so only this
            // shows that Return and A closed nothing.
            open = shown->isVisible();
            QTest::keyClick(shown, Qt::Key_Escape);
        },
        [&] { return d.exec(); });
    EXPECT_TRUE(open);
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(AddLinkDialogTest, OpensWhereTheLastOneClosed)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint inside = screen.topLeft() + QPoint(20, 30);
    {
        AddLinkDialog d(2, nullptr);
        WhileModal([&](QDialog* shown) {
            shown->move(inside);
            shown->reject();
        }, [&] { return d.exec(); });
    }
    {
        AddLinkDialog d(2, nullptr);
        // Checked before the dialog is shown, so the position must already be set by the
        // constructor.
        EXPECT_EQ(d.pos(), inside);
        // Closed off the screen (a screen that went away): the next one opens on it.
        WhileModal([&](QDialog* shown) {
            // A point 500 pixels beyond the bottom right corner, so no part of the dialog is left
            // on this screen.
            shown->move(screen.bottomRight() + QPoint(500, 500));
            shown->reject();
        }, [&] { return d.exec(); });
    }
    AddLinkDialog d(2, nullptr);
    // Shown first because frameGeometry() counts the window's frame, which does not exist before
    // that. The whole frame must fit, not just its corner.
    d.show();
    EXPECT_TRUE(screen.contains(d.frameGeometry())) << d.pos().x() << "," << d.pos().y();
}

class AddStampDialogTest : public WidgetTest {};

TEST_F(AddStampDialogTest, StampTableAndKeys)
{
    AddStampDialog d(nullptr);
    EXPECT_EQ(d.windowTitle(), "Add Stamp");
    ASSERT_EQ(d.StampBox()->count(), PdfPage::kStampCount);
    // The rows must stand in the order of the page's own stamp table, with none missing.
    for (int i = 0; i < PdfPage::kStampCount; ++i) EXPECT_EQ(d.StampBox()->itemText(i), PdfPage::StampName(i));
    EXPECT_EQ(d.StampBox()->maxVisibleItems(), 5);
    const int result = WhileModal([](QDialog* shown) { QTest::keyClick(shown, Qt::Key_Return); }, [&] { return d.exec(); });
    EXPECT_EQ(result, QDialog::Accepted);
    // Nothing was picked, so Return accepts the preset stamp, number 4.
    EXPECT_EQ(d.GetStampType(), 4);
    EXPECT_EQ(d.StampBox()->currentText(), "Draft");

    AddStampDialog second(nullptr);
    EXPECT_EQ(second.GetStampType(), 4);
    // Chosen by its name, to check that the getter turns the row into the matching number, 30.
    second.StampBox()->setCurrentText(QStringLiteral("SHWitness"));
    EXPECT_EQ(second.GetStampType(), 30);
    EXPECT_EQ(WhileModal([](QDialog* shown) { QTest::keyClick(shown, Qt::Key_Escape); }, [&] { return second.exec(); }),
              QDialog::Rejected);
}

TEST_F(AddStampDialogTest, OpensWhereTheLastOneClosed)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint inside = screen.topLeft() + QPoint(40, 10);
    {
        AddStampDialog d(nullptr);
        WhileModal([&](QDialog* shown) {
            shown->move(inside);
            // Closed by Escape on purpose: the position is remembered for a rejected dialog too.
            QTest::keyClick(shown, Qt::Key_Escape);
        }, [&] { return d.exec(); });
    }
    AddStampDialog d(nullptr);
    EXPECT_EQ(d.pos(), inside);
}

}  // namespace
}  // namespace Tavro::Test

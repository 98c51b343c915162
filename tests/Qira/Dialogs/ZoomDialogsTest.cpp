// The zoom dialog: its list, the zoom it starts with, what typed
// magnifications become (held to the view's steps), the keys that do not step
// through the list; the page range dialog's text as typed.

#include <QLineEdit>
#include <QTest>

#include "DialogTestUtil.h"
#include "Qira/Dialogs/CommandDialogs.h"
#include "Qira/Dialogs/ZoomDialogs.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Scales in ascending order. The dialog lists them the other way round, and the two ends, 0.05 and
// 4, are the limits that typed magnifications are held to.
const QVector<double> kMainSteps{0.05, 0.1, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4};

class ZoomDialogsTest : public WidgetTest {};

TEST_F(ZoomDialogsTest, ListAndStartingZoom)
{
    {
        // In a ZoomChoice the mode comes first: 0 is Actual Size, 1 Fit Page, 2 Fit Width, and 3 a
        // magnification given by the scale. The first three carry 1.0 as their scale throughout
        // these tests.
        ZoomToDialog d(kMainSteps, ZoomChoice{1, 1.0}, nullptr);
        EXPECT_EQ(d.windowTitle(), "Zoom To");
        EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
        QStringList items;
        for (int i = 0; i < d.Combo()->count(); ++i) items << d.Combo()->itemText(i);
        EXPECT_EQ(items, QStringList({"400%", "300%", "200%", "150%", "125%", "100%", "75%", "50%", "25%", "10%",
                                      "5%", "Actual Size", "Fit Page", "Fit Width"}));
        // An editable QComboBox gets a completer by default, which would extend typed text to a
        // matching item, so that "1" could turn into a listed percentage before Return is pressed.
        EXPECT_EQ(d.Combo()->completer(), nullptr);
        // Its handlers are slots of its own.
        const QMetaObject* meta = d.Combo()->metaObject();
        // indexOfSlot also finds inherited slots and gives -1 for an unknown one. An index at or
        // above methodOffset therefore shows that the combo box's own class declares the slot.
        EXPECT_GE(meta->indexOfSlot("OnCurrentIndexChanged()"), meta->methodOffset());
        EXPECT_GE(meta->indexOfSlot("OnLineEditEditingFinished()"), meta->methodOffset());
    }
    struct Case {
        ZoomChoice start;
        QString shown;
    };
    // A scale that is not one of the steps, such as 0.4, is still shown as it is. 0.333333 is
    // 33.3333 percent and is cut to "33.33%".
    const Case cases[] = {
        {{3, 0.4}, "40%"},  {{1, 1.0}, "Fit Page"},      {{0, 1.0}, "Actual Size"}, {{2, 1.0}, "Fit Width"},
        {{3, 1.5}, "150%"}, {{3, 0.333333}, "33.33%"}, {{3, 0.05}, "5%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        ZoomToDialog d(kMainSteps, c.start, nullptr);
        EXPECT_EQ(d.Combo()->currentText(), c.shown);
        // OK at once hands back the zoom passed in.
        const int result = WhileModal([&](QDialog*) { d.OkButton()->click(); }, [&] { return d.exec(); });
        EXPECT_EQ(result, QDialog::Accepted);
        // The whole choice must come back unchanged. For 0.333333 this means that the shorter text
        // "33.33%" is not read back as 0.3333.
        EXPECT_EQ(d.GetZoom(), c.start);
    }
}

TEST_F(ZoomDialogsTest, TypedMagnifications)
{
    struct Case {
        QString typed;
        ZoomChoice start;
        ZoomChoice zoom;
        QString shown;
    };
    // Digits past the second decimal are dropped, not rounded: "077.505" becomes 77.50 percent, so
    // 0.775. Names match in either case, and text without a number falls back to Actual Size.
    const Case cases[] = {
        {"150", {1, 1.0}, {3, 1.5}, "150%"},
        {"150%", {1, 1.0}, {3, 1.5}, "150%"},
        {"33.3333", {1, 1.0}, {3, 0.3333}, "33.33%"},
        // The field keeps the number as typed, cut after two decimals.
        {"077.505", {1, 1.0}, {3, 0.775}, "077.50%"},
        {"fit width", {1, 1.0}, {2, 1.0}, "Fit Width"},
        {"FIT PAGE", {0, 1.0}, {1, 1.0}, "Fit Page"},
        {"", {1, 1.0}, {0, 1.0}, "Actual Size"},
        {".", {1, 1.0}, {0, 1.0}, "Actual Size"},
        // Held to the steps: no zero scale, no endless one.
        {"0", {1, 1.0}, {3, 0.05}, "5%"},
        {"90000", {1, 1.0}, {3, 4.0}, "400%"},
        {"99999999999999999999999999999", {1, 1.0}, {3, 4.0}, "400%"},
        // The item that is current already.
        {"400", {3, 4.0}, {3, 4.0}, "400%"},
        {"Actual Size", {0, 1.0}, {0, 1.0}, "Actual Size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ZoomToDialog d(kMainSteps, c.start, nullptr);
        d.show();
        QLineEdit* edit = d.Combo()->lineEdit();
        // The field opens with the starting zoom in it, so it is emptied first. For the empty case
        // nothing more is typed, and Return commits an empty field.
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(d.GetZoom().mode, c.zoom.mode);
        // The scale comes from a division by 100, so it is compared with a tolerance for the last
        // bits.
        EXPECT_DOUBLE_EQ(d.GetZoom().scale, c.zoom.scale);
        EXPECT_EQ(d.Combo()->currentText(), c.shown);
    }
}

TEST_F(ZoomDialogsTest, ArrowAndPageKeysChangeNothing)
{
    ZoomToDialog d(kMainSteps, ZoomChoice{3, 1.0}, nullptr);
    d.show();
    const int index = d.Combo()->currentIndex();
    ASSERT_EQ(d.Combo()->itemText(index), "100%");
    // Both widgets get the keys directly, since either one could handle them and step through the
    // list.
    for (QWidget* target : {static_cast<QWidget*>(d.Combo()), static_cast<QWidget*>(d.Combo()->lineEdit())})
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
            QTest::keyClick(target, key);
            EXPECT_EQ(d.Combo()->currentIndex(), index);
            EXPECT_EQ(d.GetZoom(), (ZoomChoice{3, 1.0}));
        }
}

TEST_F(ZoomDialogsTest, ThroughTheCommand)
{
    ZoomChoice choice;
    const bool ok = WhileModal(
        [](QDialog* d) {
            auto* dialog = static_cast<ZoomToDialog*>(d);
            dialog->Combo()->lineEdit()->clear();
            QTest::keyClicks(dialog->Combo()->lineEdit(), "75");
            QTest::keyClick(dialog->Combo()->lineEdit(), Qt::Key_Return);
            // Return may already have closed the dialog, so OK is clicked only while it is still
            // showing.
            if (dialog->isVisible()) dialog->OkButton()->click();
        },
        [&] { return AskZoomTo(nullptr, kMainSteps, ZoomChoice{1, 1.0}, choice); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(choice, (ZoomChoice{3, 0.75}));
    // This value differs from the zoom passed in and from the earlier result, so a write to choice
    // on Cancel would be noticed.
    choice = ZoomChoice{2, 1.0};
    EXPECT_FALSE(WhileModal([](QDialog* d) { static_cast<ZoomToDialog*>(d)->CancelButton()->click(); },
                            [&] { return AskZoomTo(nullptr, kMainSteps, ZoomChoice{1, 1.0}, choice); }));
    EXPECT_EQ(choice, (ZoomChoice{2, 1.0}));
}

TEST_F(ZoomDialogsTest, PageRangeComesBackAsTyped)
{
    // The second text is no valid range and has outer spaces: the dialog must neither check nor
    // trim it. The null string types nothing and compares equal to an empty result.
    for (const QString& typed : {QString("4-9, 11, 14-19"), QString("  2 ,, x-  "), QString()}) {
        SelectPageRangeDialog d(nullptr);
        EXPECT_EQ(d.windowTitle(), "Select Page Range");
        EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
        const int result = WhileModal(
            [&](QDialog*) {
                QTest::keyClicks(d.RangeField(), typed);
                d.OkButton()->click();
            },
            [&] { return d.exec(); });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(d.GetRange(), typed);
    }
    SelectPageRangeDialog d(nullptr);
    EXPECT_EQ(WhileModal([&](QDialog*) { QTest::keyClick(d.RangeField(), Qt::Key_Escape); }, [&] { return d.exec(); }),
              QDialog::Rejected);
}

}  // namespace
}  // namespace Tavro::Test

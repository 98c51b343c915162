// The message dialogs: the padded notice text, the label widths, the
// question's results by key, click and frame, Copy, the error list's text,
// texts shown as plain text, and a long error list that keeps its buttons on
// the screen.

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include "DialogTestUtil.h"
#include "Qira/Common/Common.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "varn/Errors.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Widgets/BasicControls.h"
#include "bast/Error.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;
using QD = QuestionMessageDialog;

class MessageDialogsTest : public WidgetTest {};

// The notice and the question share one rule for text and width, so each case builds both dialogs
// and puts their labels through the same checks.
TEST_F(MessageDialogsTest, NoticeTextAndWidths)
{
    struct Case {
        QString text;
        int minimumWidth;
        QString shown;
        // The label's minimum width in pixels at scale 1, after the default and the cap have been
        // applied to the width asked for.
        int labelMin;
    };
    // The text gains one newline unless it already ends in one: "Two\nlines" gains one,
    // "Three\nlines\n" stays as it is, and the empty text becomes a single newline. A width of 0
    // gives the default of 300, 500 and 800 are taken as asked, and 1200 is cut to the 800 that is
    // also the label's maximum.
    const Case cases[] = {
        {"One line", 0, "One line\n", 300},
        {"Two\nlines", 0, "Two\nlines\n", 300},
        {"Three\nlines\n", 500, "Three\nlines\n", 500},
        {"", 800, "\n", 800},
        {"Wide", 1200, "Wide\n", 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        InfoMessageDialog info(c.text, nullptr, c.minimumWidth);
        QD question(c.text, 3, QString(), nullptr, c.minimumWidth);
        for (QLabel* label : {info.TextLabel(), question.TextLabel()}) {
            EXPECT_EQ(label->text(), c.shown);
            EXPECT_EQ(label->minimumWidth(), c.labelMin);
            EXPECT_EQ(label->maximumWidth(), 800);
            EXPECT_TRUE(label->wordWrap());
        }
    }
    EXPECT_EQ(InfoMessageDialog("x", nullptr, 0).windowTitle(), "Information");
    // An empty title falls back to "Question"; a title that is given replaces it, as in the next
    // check.
    EXPECT_EQ(QD("x", 3, QString(), nullptr, 0).windowTitle(), "Question");
    EXPECT_EQ(QD("x", 3, "Warning", nullptr, 0).windowTitle(), "Warning");
}

// The default width and the cap are lengths of the UI scale; a width the
// caller asks for is scaled already.
TEST_F(MessageDialogsTest, NoticeWidthsFollowTheUIScale)
{
    // The scale is set before the dialogs are built, so their labels take their widths at scale 2.
    SetScale(2);
    // At scale 2 the default is 300 * 2 = 600 and the cap 800 * 2 = 1600. Asking for 500 still
    // gives 500, below the default, so the default stands in for 0 and is no lower bound. 1200 now
    // fits under the cap, and 2000 is cut to 1600.
    const struct {
        int minimumWidth;
        int labelMin;
    } cases[] = {{0, 600}, {500, 500}, {1200, 1200}, {2000, 1600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimumWidth);
        InfoMessageDialog info(QStringLiteral("x"), nullptr, c.minimumWidth);
        QD question(QStringLiteral("x"), 3, QString(), nullptr, c.minimumWidth);
        for (QLabel* label : {info.TextLabel(), question.TextLabel()}) {
            EXPECT_EQ(label->minimumWidth(), c.labelMin);
            EXPECT_EQ(label->maximumWidth(), 1600);
        }
    }
    // The error dialog has a maximum of its own, wider than the 1600 of the other two at the same
    // scale.
    EXPECT_EQ(ErrorMessageDialog(QStringLiteral("x"), nullptr).TextLabel()->maximumWidth(), 1700);
}

TEST_F(MessageDialogsTest, QuestionResults)
{
    struct Case {
        const char* what;
        // The number that picks the buttons: 3 shows Yes and No, 11 adds Cancel, 12 shows OK
        // alone, and 0 also falls back to OK.
        int set;
        // The code of the button expected to hold the focus when the dialog opens. It is also
        // passed to Ask; 0 asks for none and leaves the focus unchecked.
        int focus;
        std::vector<int> shown;  // codes, left to right
        // Must end the dialog, because Ask does not return while it is open.
        std::function<void(QDialog*)> act;
        int result;
    };
    // Both helpers return a function that runs later, inside the modal loop, so the key or code is
    // captured by value.
    const auto key = [](Qt::Key k) { return [k](QDialog* d) { QTest::keyClick(d, k); }; };
    const auto click = [](int code) {
        return [code](QDialog* d) { static_cast<QD*>(d)->ButtonFor(code)->click(); };
    };
    // Escape answers Cancel where the set has that button and No where it has not. Closing by the
    // frame answers Cancel even for set 3, which shows no such button, so a caller with a Yes/No
    // question must still expect that result.
    const Case cases[] = {
        {"set 3 Escape", 3, QD::No, {QD::Yes, QD::No}, key(Qt::Key_Escape), QD::No},
        // Escape at the save question must not discard the edits.
        {"set 11 Escape", 11, QD::Yes, {QD::Yes, QD::No, QD::Cancel}, key(Qt::Key_Escape), QD::Cancel},
        {"set 11 frame close", 11, QD::No, {QD::Yes, QD::No, QD::Cancel}, [](QDialog* d) { d->close(); }, QD::Cancel},
        {"set 3 frame close", 3, QD::Yes, {QD::Yes, QD::No}, [](QDialog* d) { d->close(); }, QD::Cancel},
        {"set 12 OK", 12, QD::Ok, {QD::Ok}, click(QD::Ok), QD::Ok},
        {"set 0 OK", 0, 0, {QD::Ok}, click(QD::Ok), QD::Ok},
        {"set 11 Yes", 11, QD::Yes, {QD::Yes, QD::No, QD::Cancel}, click(QD::Yes), QD::Yes},
        {"set 11 No", 11, QD::Yes, {QD::Yes, QD::No, QD::Cancel}, click(QD::No), QD::No},
        {"set 11 Cancel", 11, QD::Yes, {QD::Yes, QD::No, QD::Cancel}, click(QD::Cancel), QD::Cancel},
        // Return presses nothing; the step then says No.
        {"set 3 Return", 3, QD::Yes, {QD::Yes, QD::No},
         [](QDialog* d) {
             // One key goes to the focused Yes button and the other to the dialog itself, since
             // either could trigger a default button. The dialog must survive both before No ends
             // it.
             QTest::keyClick(static_cast<QD*>(d)->ButtonFor(QD::Yes), Qt::Key_Return);
             QTest::keyClick(d, Qt::Key_Enter);
             EXPECT_TRUE(d->isVisible());
             static_cast<QD*>(d)->ButtonFor(QD::No)->click();
         },
         QD::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> shown;
        int focused = 0;
        // The second function blocks in Ask while the first one works on the dialog it opened, so
        // the buttons and the focus have to be read before the action closes it.
        const int result = WhileModal(
            [&](QDialog* d) {
                auto* q = static_cast<QD*>(d);
                std::vector<std::pair<int, int>> order;
                // ButtonFor is used for all four codes whatever the set, so a button outside the
                // set is hidden, not absent, and visibility tells them apart.
                for (int code : {QD::Yes, QD::No, QD::Ok, QD::Cancel})
                    if (q->ButtonFor(code)->isVisible()) order.push_back({q->ButtonFor(code)->x(), code});
                // Pairs sort by their first member, here the x position, which turns the fixed
                // order of the codes into the order on the screen.
                std::sort(order.begin(), order.end());
                for (const auto& [x, code] : order) shown.push_back(code);
                for (int code : {QD::Yes, QD::No, QD::Ok, QD::Cancel})
                    if (q->focusWidget() == q->ButtonFor(code)) focused = code;
                c.act(d);
            },
            [&] { return QD::Ask("Save the changes?", c.set, c.focus, QString(), nullptr, 0); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(shown, c.shown);
        if (c.focus != 0) {
            EXPECT_EQ(focused, c.focus);
        }
        // Every way out must leave no dialog behind, or the next case could act on the wrong one.
        EXPECT_EQ(VisibleDialog(), nullptr);
    }
}

TEST_F(MessageDialogsTest, InfoClosesOnOk)
{
    QString shown;
    WhileModal(
        [&](QDialog* d) {
            // ShowInfo hands out no dialog, so the text is copied while the dialog is up and
            // compared after it has gone.
            shown = static_cast<InfoMessageDialog*>(d)->TextLabel()->text();
            static_cast<InfoMessageDialog*>(d)->OkButton()->click();
            EXPECT_FALSE(d->isVisible());
        },
        [] {
            // ShowInfo gives no result; the 0 that follows is there for WhileModal to return and
            // is ignored.
            InfoMessageDialog::ShowInfo("Done.", nullptr, 0);
            return 0;
        });
    EXPECT_EQ(shown, "Done.\n");
}

TEST_F(MessageDialogsTest, ErrorTextCopyAndPlainText)
{
    // Two records with different codes, places and data, so that the text shows which of them it
    // was made from.
    Corvane::Bast::Errors list(Corvane::Bast::ErrorInfo("ERR_ONE"), "Corvane::A::First", 10, L"first data");
    list.push_back(Corvane::Bast::Error(Corvane::Bast::ErrorInfo("ERR_TWO"), "Corvane::B::Second", 20, L"more"));
    ErrorMessageDialog fromList(list, nullptr);
    // A sentence in words, the code and data of the first record in
    // parentheses; not the records themselves (the log has them).
    EXPECT_EQ(fromList.GetText(), "The operation failed (ERR_ONE: first data).");
    EXPECT_EQ(fromList.TextLabel()->text(), fromList.GetText());
    EXPECT_FALSE(fromList.GetText().contains("Corvane::B::Second"));
    EXPECT_EQ(fromList.windowTitle(), "Error");
    // The name refers to an empty file; the list itself holds one record. It carries no data, and
    // its code and place give a sentence of their own, without the parentheses of the case above.
    const Corvane::Bast::Errors empty(Corvane::Varn::ToErrorInfo(Corvane::Varn::ERR_WRONG_PARAM),
                                      "Corvane::Varn::COS::Document::Document", 74);
    EXPECT_EQ(ErrorMessageDialog(empty, nullptr).GetText(), "The file is empty, not a PDF.");

    // Markup from a document or file name is shown as typed.
    const QString markup = QStringLiteral("<img src=\"file:///etc/hostname\"> <b>x</b>.pdf");
    ErrorMessageDialog plain(markup, nullptr);
    InfoMessageDialog info(markup, nullptr, 0);
    QD question(markup, 3, QString(), nullptr, 0);
    for (QLabel* label : {plain.TextLabel(), info.TextLabel(), question.TextLabel()}) {
        // A QLabel left to detect the format itself would render the tags and could load the image
        // they name.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // The comparison is by prefix because the notice and the question append a newline.
        EXPECT_TRUE(label->text().startsWith(markup));
    }

    // Copy replaces the clipboard with exactly the text and keeps the dialog.
    QGuiApplication::clipboard()->setText("before");
    bool openAfterCopy = false;
    WhileModal(
        [&](QDialog* d) {
            static_cast<ErrorMessageDialog*>(d)->CopyButton()->click();
            // Noted before OK closes the dialog, since afterwards it could no longer tell whether
            // Copy had kept it open.
            openAfterCopy = d->isVisible();
            static_cast<ErrorMessageDialog*>(d)->OkButton()->click();
        },
        [&] {
            ErrorMessageDialog::ShowMessage(markup + "\nsecond line", nullptr);
            return 0;
        });
    EXPECT_TRUE(openAfterCopy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), markup + "\nsecond line");
}

TEST_F(MessageDialogsTest, LongErrorListKeepsButtonsOnScreen)
{
    QStringList lines;
    // Far more lines than a screen can hold, so the text area must stop growing and scroll.
    for (int i = 0; i < 5000; ++i) lines << QStringLiteral("Record %1: the object could not be read").arg(i);
    const QString text = lines.join('\n');
    ErrorMessageDialog d(text, nullptr);
    Grab(d);
    const int available = QGuiApplication::primaryScreen()->availableGeometry().height();
    EXPECT_LE(d.height(), available);
    // The lower edge of OK in the dialog's coordinates. The height check alone would pass if the
    // button were laid out beyond the dialog's lower edge.
    EXPECT_LE(d.OkButton()->mapTo(&d, QPoint(0, d.OkButton()->height())).y(), available);
    // With this much text the area takes exactly the largest height allowed for the screen.
    EXPECT_EQ(d.TextArea()->height(), ErrorMessageDialog::MaxTextHeight(available));
    d.CopyButton()->click();
    // Copy takes the whole text, not the part in view. The lines were joined with newlines between
    // them and none at the end, so splitting gives 5000 pieces again.
    EXPECT_EQ(QGuiApplication::clipboard()->text().split('\n').size(), 5000);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);

    // A short text takes only the room it needs.
    ErrorMessageDialog shortOne(QStringLiteral("One problem"), nullptr);
    EXPECT_LT(shortOne.TextArea()->height(), 100);
}

}  // namespace
}  // namespace Tavro::Test

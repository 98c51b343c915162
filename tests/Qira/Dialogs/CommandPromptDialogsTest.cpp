// The go-to-page dialog's answers by what is typed, through the command's
// function too, and the password prompt: the file name as plain text, the
// masked field, and the password handed back and then cleared.

#include <QLabel>
#include <QTest>

#include "DialogTestUtil.h"
#include "Qira/Dialogs/CommandDialogs.h"
#include "Qira/Dialogs/GoToPageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/PasswordDialog.h"
#include "Qira/Main/DocumentPrompts.h"
#include "Qira/Widgets/BasicControls.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Drives the go-to-page and password dialogs with key presses and clicks, first as objects and
// then through AskGoToPage and AskDocumentPassword. Each modal run goes through WhileModal: its
// first function acts inside the dialog's event loop, its second enters that loop and gives the
// result. For the fixture's lifetime notices go to a list instead of a message dialog, so a test
// can count complaints and read their text without a second modal dialog to answer.
class CommandPromptDialogsTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The function holds this fixture and is set on the class, not on one dialog, so it must
        // be taken out again before the fixture is destroyed.
        InfoMessageDialog::SetDisplay([this](const QString& text, QWidget*) { notices << text; });
    }
    void TearDown() override
    {
        // Left in place, the function would append to a list that no longer exists when a later
        // test raises a notice.
        InfoMessageDialog::SetDisplay({});
        WidgetTest::TearDown();
    }
    QStringList notices;
};

TEST_F(CommandPromptDialogsTest, GoToPageAnswers)
{
    struct Case {
        QString typed;  // replaces the selected current page
        Qt::Key key;
        bool accepted;
        // What GetPageNumber gives afterwards, whether or not the entry was accepted: a refused
        // "13" still reads 13, while an empty field reads 0.
        quint32 page;
    };
    // The dialog is built for 12 pages, so 1 and 12 are the accepted ends and 0 and 13 lie just
    // outside. 4294967296 is one more than a quint32 can hold and is expected to read as 0.
    const Case cases[] = {
        {"12", Qt::Key_Return, true, 12},  {"1", Qt::Key_Enter, true, 1},   {"007", Qt::Key_Return, true, 7},
        {"13", Qt::Key_Return, false, 13}, {"0", Qt::Key_Return, false, 0}, {"", Qt::Key_Return, false, 0},
        {"4294967296", Qt::Key_Return, false, 0}, {"5", Qt::Key_Escape, false, 5},
        // The validator takes digits only.
        {"-3x", Qt::Key_Return, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The list belongs to the fixture and lasts over all cases, while the count below is for
        // one case.
        notices.clear();
        GoToPageDialog dialog(12, 4, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Go to Page");
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
        bool keptOpen = false;
        QString selected;
        const int result = WhileModal(
            [&](QDialog*) {
                EXPECT_EQ(dialog.PageField()->selectedText(), "4");
                EXPECT_EQ(dialog.focusWidget(), dialog.PageField());
                // Deletes the selected "4". The case with nothing typed needs this, since it sends
                // no other key that would clear the field.
                QTest::keyClick(dialog.PageField(), Qt::Key_Backspace);
                QTest::keyClicks(dialog.PageField(), c.typed);
                QTest::keyClick(dialog.PageField(), c.key);
                // Has to be read here: WhileModal rejects a dialog that is still open once this
                // function returns, so after exec() it is hidden either way.
                keptOpen = dialog.isVisible();
                selected = dialog.PageField()->selectedText();
            },
            [&] { return dialog.exec(); });
        EXPECT_EQ(result == QDialog::Accepted, c.accepted);
        EXPECT_EQ(dialog.GetPageNumber(), c.page);
        // Escape also ends unaccepted, but must do so without a notice.
        const bool complaint = !c.accepted && c.key != Qt::Key_Escape;
        EXPECT_EQ(notices.size(), complaint ? 1 : 0);
        if (complaint) {
            EXPECT_EQ(notices.value(0), "Invalid Page Number!\n\nPlease enter a page number in valid page range");
            EXPECT_TRUE(keptOpen);
            // The refused text is left selected, so the next key typed replaces it.
            EXPECT_EQ(selected, c.typed);
        }
    }
}

TEST_F(CommandPromptDialogsTest, GoToPageThroughTheCommand)
{
    quint32 page = 0;
    const bool ok = WhileModal(
        [](QDialog* d) {
            auto* dialog = static_cast<GoToPageDialog*>(d);
            EXPECT_EQ(dialog->PageField()->text(), "30");  // the current page held to the count
            // The 9 is typed without deleting first. Were the 30 not selected, the field would
            // hold 309 or 930, both beyond the 30 pages.
            QTest::keyClicks(dialog->PageField(), "9");
            dialog->OkButton()->click();
        },
        [&] { return AskGoToPage(nullptr, 30, 99, page); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(page, 9u);
    page = 5;
    // Cancelling must leave the caller's variable alone, hence the 5 set just before and checked
    // after.
    EXPECT_FALSE(WhileModal([](QDialog* d) { static_cast<GoToPageDialog*>(d)->CancelButton()->click(); },
                            [&] { return AskGoToPage(nullptr, 30, 2, page); }));
    EXPECT_EQ(page, 5u);
}

TEST_F(CommandPromptDialogsTest, PasswordDialog)
{
    // The file name holds tags and an entity, and the folder name a dot. The label must show
    // everything after the last slash, character for character.
    const QString path = QStringLiteral("/data/folder.d/<b>x<br>&amp;.pdf");
    {
        Corvane::Qira::PasswordDialog dialog(path, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Password");
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_EQ(dialog.GetFilePath(), path);
        EXPECT_EQ(dialog.FileNameLabel()->text(), "<b>x<br>&amp;.pdf");
        EXPECT_EQ(dialog.FileNameLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(dialog.PasswordField()->echoMode(), QLineEdit::Password);
        // OK with nothing typed gives an empty password.
        EXPECT_EQ(WhileModal([&](QDialog*) { dialog.OkButton()->click(); }, [&] { return dialog.exec(); }),
                  QDialog::Accepted);
        EXPECT_TRUE(dialog.GetPassword().isEmpty());
        QTest::keyClicks(dialog.PasswordField(), "s3cret");
        EXPECT_EQ(dialog.GetPassword(), "s3cret");
        // GetPassword gives the real text while displayText gives what is drawn, which must be the
        // mask.
        EXPECT_NE(dialog.PasswordField()->displayText(), "s3cret");
        dialog.ClearPassword();
        EXPECT_TRUE(dialog.GetPassword().isEmpty());
        EXPECT_FALSE(dialog.PasswordField()->isUndoAvailable() && dialog.PasswordField()->isModified());
    }
    // The opening flow's prompt, answered and declined.
    // A prompt after a refused password says so; the first one does not.
    struct Case {
        bool ok;
        QString answer;
        bool again;
    };
    for (const Case& c : {Case{true, "right one", false}, Case{false, QString(), false}, Case{true, "right one", true}}) {
        // A declined prompt must overwrite this with an empty string, unlike AskGoToPage, which
        // keeps the old value.
        QString password = "stale";
        const bool ok = WhileModal(
            [&](QDialog* d) {
                auto* dialog = static_cast<Corvane::Qira::PasswordDialog*>(d);
                EXPECT_EQ(dialog->FileNameLabel()->text(), "locked.pdf");
                EXPECT_EQ(dialog->IsPasswordWrongNoteShown(), c.again);
                // isVisible() is true only while the dialog itself is shown, so the label is
                // checked from inside the loop.
                EXPECT_EQ(dialog->WrongPasswordLabel()->isVisible(), c.again);
                EXPECT_TRUE(dialog->WrongPasswordLabel()->text().contains("not correct"));
                EXPECT_TRUE(dialog->GetPassword().isEmpty()) << "the field starts empty every time";
                // Typed in the declined case too, to show that Cancel does not hand back what
                // stands in the field.
                QTest::keyClicks(dialog->PasswordField(), "right one");
                (c.ok ? dialog->OkButton() : dialog->CancelButton())->click();
            },
            [&] { return AskDocumentPassword("locked.pdf", c.again, password); });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(password, c.answer);
    }
}

}  // namespace
}  // namespace Tavro::Test

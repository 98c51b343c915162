// The reader window tells a changed document: its tab's title gets the "*"
// mark and the window's title names the document, marked, until the change
// is undone; and a comment's text ends its edit with Return (committed as on
// leaving it), Shift+Return starting a new line instead.
#include "Annotations/AnnotationTestUtil.h"
#include "ReaderTabTestUtil.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "Qira/Main/DocumentFactory.h"
#include "Qira/Main/UndoCommand.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Panels/CommentThreads.h"
#include "Qira/Widgets/MainTabBar.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// A change that does nothing to the document but counts as one.
class NoChange : public UndoCommand {
public:
    explicit NoChange(MainDocView* view) : UndoCommand(view, nullptr) {}

protected:
    // All three steps are empty, so a mark seen by the tests comes from the undo stack holding the
    // command, not from altered PDF content.
    void Apply() override {}
    void Reapply() override {}
    void Revert() override {}
};

using ReaderWindowMarksTest = ReaderTabFixture;

TEST_F(ReaderWindowMarksTest, AChangedDocumentIsMarkedInItsTabAndInTheTitle)
{
    const QString path = Put("marked.pdf", MakeAnnotatedPdf({{"/MediaBox [0 0 300 300]", {}}}));
    MainDocView* view = OpenTab(path);
    ASSERT_NE(view, nullptr);
    MainTabWidget* tabs = Window().GetMainTabWidget();
    const int index = tabs->IndexOf(view);
    ASSERT_GE(index, 0);
    // The label's text is read anew at each call, but the index was taken once, so the tab must
    // keep its place for the whole test.
    const auto label = [&] { return tabs->GetTabBar()->GetTab(index)->GetTitleLabel()->text(); };
    const QString application = QCoreApplication::applicationName();
    // Qt's windowTitle() returns the raw text with the "[*]" placeholder still in it; the star is
    // drawn there while windowModified is set. The title string is therefore the same before and
    // after a change, and the modified flag has to be checked by itself.
    EXPECT_EQ(Window().windowTitle(), QStringLiteral("marked.pdf[*] - ") + application);
    EXPECT_FALSE(Window().isWindowModified());
    EXPECT_FALSE(label().startsWith(QLatin1Char('*')));

    ASSERT_TRUE(view->ExecuteCommand(new NoChange(view)));
    EXPECT_TRUE(label().startsWith(QStringLiteral("*marked.pdf"))) << label().toStdString();
    EXPECT_TRUE(Window().isWindowModified());

    // The undo goes straight to the stack and not through the view, so both marks must follow the
    // stack's own state.
    view->GetUndoStack()->Undo();
    EXPECT_FALSE(label().startsWith(QLatin1Char('*'))) << label().toStdString();
    EXPECT_FALSE(Window().isWindowModified());
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
}

// A change marks only its own document's tab; saving under a new name
// renames that tab and leaves its mark as the undo stack has it.
TEST_F(ReaderWindowMarksTest, OnlyTheChangedDocumentsTabIsMarkedAndARenameKeepsTheMark)
{
    const std::string pdf = MakeAnnotatedPdf({{"/MediaBox [0 0 300 300]", {}}});
    MainDocView* first = OpenTab(Put("first.pdf", pdf));
    ASSERT_NE(first, nullptr);
    MainDocView* second = OpenTab(Put("second.pdf", pdf));
    ASSERT_NE(second, nullptr);
    MainTabWidget* tabs = Window().GetMainTabWidget();
    // Looks the tab up by its view at each call, and trims the text so that whole titles can be
    // compared: "*first.pdf" against "first.pdf".
    const auto label = [&](MainDocView* view) {
        return tabs->GetTabBar()->GetTab(tabs->IndexOf(view))->GetTitleLabel()->text().trimmed();
    };
    EXPECT_EQ(label(first), QStringLiteral("first.pdf"));
    EXPECT_EQ(label(second), QStringLiteral("second.pdf"));

    ASSERT_TRUE(first->ExecuteCommand(new NoChange(first)));
    EXPECT_EQ(label(first), QStringLiteral("*first.pdf"));
    EXPECT_EQ(label(second), QStringLiteral("second.pdf"));
    // The second document becomes changed and then unchanged again. Neither step may touch the
    // first tab, whose command is still on its own stack.
    ASSERT_TRUE(second->ExecuteCommand(new NoChange(second)));
    second->GetUndoStack()->Undo();
    EXPECT_EQ(label(first), QStringLiteral("*first.pdf")) << "another document's change keeps this mark";
    EXPECT_EQ(label(second), QStringLiteral("second.pdf"));

    auto* doc = qobject_cast<PdfDocument*>(first->GetDocument());
    ASSERT_NE(doc, nullptr);
    Corvane::Bast::Errors errors;
    // The document is saved directly, without the window's help, and the label is read with no
    // event processing in between, so the new name must have reached the tab by the time SaveTo
    // returns.
    doc->SaveTo(Q(Files() / "renamed.pdf"), &errors);
    ASSERT_TRUE(errors.empty()) << Corvane::Bast::U16ToU8(errors.ToString(true));
    EXPECT_EQ(label(first), QStringLiteral("*renamed.pdf"));
    EXPECT_EQ(label(second), QStringLiteral("second.pdf"));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
}

// A document whose opening ends while the user looks at another tab takes
// its opening tab's place and becomes the current tab.
TEST_F(ReaderWindowMarksTest, AnOpenedDocumentBecomesCurrentWhereverTheUserWas)
{
    const QString path = Put("late.pdf", MakeAnnotatedPdf({{"/MediaBox [0 0 300 300]", {}}}));
    MainTabWidget tabs(nullptr);
    tabs.resize(600, 500);
    tabs.show();
    auto* other = new QWidget;
    ASSERT_EQ(tabs.AddTab(QStringLiteral("other.pdf"), other), 0);
    // The factory's address is the key that ties the steps together: the opening tab is shown,
    // found and replaced by it. The test loads nothing through the factory and hands over a
    // document of its own instead.
    DocumentFactory factory(path, QString(), nullptr);
    tabs.ShowOpeningTab(&factory);
    ASSERT_EQ(tabs.IndexOf(tabs.GetOpeningTab(&factory)), 1);
    // Puts the user on the other tab. Without this step the opening tab might already be current,
    // and the checks at the end would prove nothing.
    tabs.SetCurrentIndex(0);
    ASSERT_EQ(tabs.CurrentWidget(), other);
    // Set up after the switch to tab 0, so that switch is not among the recorded signals.
    QSignalSpy current(&tabs, &MainTabWidget::CurrentChanged);
    MainDocView* view = tabs.ReplaceOverlayTabByRegTab(&factory, new PdfDocument(path, QString(), nullptr));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(tabs.GetOpeningTab(&factory), nullptr);
    // Still two tabs, with the view at index 1: the opening tab was replaced in its place, not
    // joined by a third one.
    EXPECT_EQ(tabs.GetTabCount(), 2);
    EXPECT_EQ(tabs.IndexOf(view), 1);
    EXPECT_EQ(tabs.CurrentWidget(), view);
    EXPECT_FALSE(view->isHidden());
    EXPECT_TRUE(other->isHidden());
    // Needed before last(), which must not be called on an empty list. Just the final signal is
    // compared, so intermediate ones are allowed.
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(current.last().at(0).toInt(), 1);
    EXPECT_EQ(tabs.GetTabBar()->GetCurrentIndex(), 1);
    EXPECT_EQ(tabs.GetTabBar()->GetTab(1)->GetTitleLabel()->text().trimmed(), QStringLiteral("late.pdf"));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    tabs.RemoveTab(view);
    // Objects given to deleteLater() normally wait for an event loop, which this test does not
    // run. Delivering their deletion here destroys them while the tab widget and the factory still
    // exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ReaderWindowMarksTest, ACommentsTextEndsItsEditWithReturnAndTakesANewLineWithShift)
{
    QWidget window;
    auto* text = new CommentWidgetText(&window);
    window.show();
    window.activateWindow();
    text->setFocus(Qt::OtherFocusReason);
    // Focus arrives once the window's activation has been handled. Without it the later hasFocus()
    // checks would say nothing about the Return key.
    QApplication::processEvents();
    ASSERT_TRUE(text->hasFocus());
    QSignalSpy committed(text, &CommentWidgetText::NewContentRequested);

    QTest::keyClicks(text, QStringLiteral("first"));
    QTest::keyClick(text, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(text, QStringLiteral("second"));
    EXPECT_TRUE(text->hasFocus()) << "Shift+Return ended the edit";
    EXPECT_TRUE(committed.isEmpty());
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_FALSE(text->hasFocus()) << "Return did not end the edit";
    // Exactly one signal: the key press and the loss of focus it causes must not both commit the
    // text.
    ASSERT_EQ(committed.size(), 1);
    // The Return that ends the edit adds no line break of its own; the one in the text comes from
    // Shift+Return.
    EXPECT_EQ(committed.first().at(0).toString(), QStringLiteral("first\nsecond"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("first\nsecond"));
}

}  // namespace
}  // namespace Tavro::Test

// Closing a modified document's tab: Yes saves first (a working copy through
// Save As) and a failed or cancelled save keeps the tab, No closes unsaved,
// Cancel keeps it; after an error the question says so, offers no Cancel and
// closes whatever the answer. A cancelled window close leaves later
// openings shown.
#include "Wrappers/DocumentTestUtil.h"

#include <QFileInfo>

#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/FileDialogs.h"
#include "Qira/Main/CloseQuestions.h"
#include "Qira/Main/MainController.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Main/UndoCommand.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/MainTabWidget.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/Content.h"
#include "varn/dal/Document.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::TestPage;
using Q = QuestionMessageDialog;

// A change through the view's stack: page 1 loses its first operator.
class DropFirstOperator : public UndoCommand {
public:
    explicit DropFirstOperator(MainDocView* view) : UndoCommand(view, nullptr) {}

protected:
    void Apply() override
    {
        auto lock = GetPdfDocument()->Lock();
        auto native = GetPdfDocument()->GetNativeDocument();
        const auto content = native->GetCore()->GetContent(native->GetPage(1)->GetHandle());
        content->DeleteOperator(content->Begin());
    }
    void Revert() override {}
    void Reapply() override {}
};

// Stands in for a document opened from a read-only file.
class CopiedDocument : public PdfDocument {
public:
    CopiedDocument(const QString& path, const QString& copy) : PdfDocument(path, QString(), nullptr)
    {
        SetWorkingCopyPath(copy);
    }
};

class CloseQuestionsTest : public Tavro::Test::DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        ErrorMessageDialog::SetDisplay([this](const QString& text, QWidget*) { shown << text; });
        Q::SetAsker([this](const QString& text, int buttons, int focus, const QString&, QWidget*) {
            questions << QStringLiteral("%1|%2|%3").arg(text).arg(buttons).arg(focus);
            return answer;
        });
        SetSaveFileNameFunction([this](QWidget*, const QString&, const QString&) { return saveAs; });
    }
    void TearDown() override
    {
        controller.reset();
        SetSaveFileNameFunction({});
        Q::SetAsker({});
        ErrorMessageDialog::SetDisplay({});
        RecentFiles::DestroyInstance();
        MainUIOptions::ReleaseInstance();
        DocumentFixture::TearDown();
    }
    QString Pages(const std::string& name)
    {
        return Put(name, Tavro::Test::MakePdf(std::vector<TestPage>(2)));
    }
    MainTabWidget& Tabs() const { return *controller->GetMainWindow()->GetMainTabWidget(); }
    // The controller with the file open in tab 1, changed once.
    MainDocView* OpenChanged(const QString& path)
    {
        if (!controller) controller = std::make_unique<MainController>();
        controller->OnOpenFileRequested(path, QString());
        if (!WaitFor([this] { return controller->GetDispatcher()->GetFactoryCount() == 0; })) return nullptr;
        MainDocView* view = Tabs().CurrentMainDocView();
        if (view == nullptr || !view->ExecuteCommand(new DropFirstOperator(view))) return nullptr;
        return view;
    }

    std::unique_ptr<MainController> controller;
    QStringList shown, questions;
    int answer = Q::Cancel;
    QString saveAs;
};

TEST_F(CloseQuestionsTest, YesSavesNoDiscardsCancelKeeps)
{
    struct Case {
        int answer;
        bool dueToError;
        bool closed;
        bool saved;
    };
    const Case cases[] = {
        {Q::Cancel, false, false, false}, {Q::No, false, true, false}, {Q::Yes, false, true, true},
        {Q::Cancel, true, true, false},   {Q::No, true, true, false},  {Q::Yes, true, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = Pages("doc" + std::to_string(n++) + ".pdf");
        const std::string original = Bytes(path);
        MainDocView* view = OpenChanged(path);
        ASSERT_NE(view, nullptr);
        const int tabs = Tabs().GetTabCount();
        answer = c.answer;
        questions.clear();
        const bool closed = controller->CloseDocView(view, c.dueToError);
        const std::string trace = std::to_string(c.answer) + (c.dueToError ? " after an error" : "");
        EXPECT_EQ(closed, c.closed) << trace;
        EXPECT_EQ(Tabs().GetTabCount(), closed ? tabs - 1 : tabs) << trace;
        EXPECT_EQ(Bytes(path) != original, c.saved) << trace;
        ASSERT_EQ(questions.size(), 1) << trace;
        const QString asked = QFileInfo(path).fileName();
        const QString preamble = c.dueToError ? QStringLiteral("Some error has happened!\nDue to possibility of "
                                                               "inconsistency this document is about to close.\n\n")
                                              : QString();
        EXPECT_EQ(questions[0], preamble + "Do you want to save changes to '" + asked + "' before closing?|" +
                                    QString::number(c.dueToError ? 3 : 11) + "|1")
            << trace;
        answer = Q::No;
        if (!closed) {
            EXPECT_TRUE(controller->CloseDocView(view, false)) << "No closes it";
        }
    }
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
}

TEST_F(CloseQuestionsTest, AnUnchangedDocumentClosesWithoutAQuestion)
{
    MainDocView* view = OpenChanged(Pages("a.pdf"));
    ASSERT_NE(view, nullptr);
    view->GetUndoStack()->Undo();
    ASSERT_FALSE(view->IsDocumentModified());
    EXPECT_TRUE(controller->CloseDocView(view, false));
    EXPECT_TRUE(questions.isEmpty());
}

// Yes on a document worked on as a copy asks for a name; a cancelled dialog
// keeps the tab, a chosen one saves there and the copy goes.
TEST_F(CloseQuestionsTest, AWorkingCopyGoesToSaveAsAndACancelledSaveKeepsIt)
{
    const QString path = Pages("shown.pdf"), copy = Pages("copy.pdf");
    const std::string original = Bytes(path);
    auto view = std::unique_ptr<MainDocView>(MainDocView::Create(new CopiedDocument(path, copy), nullptr, nullptr));
    ASSERT_TRUE(view->ExecuteCommand(new DropFirstOperator(view.get())));
    answer = Q::Yes;
    saveAs.clear();
    EXPECT_FALSE(SaveBeforeClosing(*view, false, nullptr));
    EXPECT_TRUE(view->IsDocumentModified());
    saveAs = Q(Files() / "saved.pdf");
    EXPECT_TRUE(SaveBeforeClosing(*view, false, nullptr));
    EXPECT_FALSE(view->IsDocumentModified());
    EXPECT_EQ(view->GetDocument()->GetFilePathName(), saveAs);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(Bytes(path), original);
    EXPECT_EQ(questions.size(), 2);
}

// Quitting asks about every changed document before any tab closes: Cancel
// at the second question leaves all four tabs open (the one saved by Yes
// stays saved); answered, every tab closes without asking again.
TEST_F(CloseQuestionsTest, AWindowCloseAsksFirstAndClosesAfter)
{
    const QString plain = Pages("plain.pdf"), changed = Pages("changed.pdf"), yes = Pages("yes.pdf");
    ASSERT_NE(OpenChanged(plain), nullptr);
    Tabs().CurrentMainDocView()->GetUndoStack()->Undo();
    ASSERT_NE(OpenChanged(yes), nullptr);
    ASSERT_NE(OpenChanged(changed), nullptr);
    ASSERT_EQ(Tabs().GetTabCount(), 4);
    const std::string before = Bytes(yes);
    // Yes for the first changed document, Cancel for the second.
    int asked = 0;
    Q::SetAsker([&](const QString& text, int, int, const QString&, QWidget*) {
        questions << text;
        return ++asked == 1 ? Q::Yes : Q::Cancel;
    });
    questions.clear();
    EXPECT_FALSE(controller->CloseAllDocuments());
    EXPECT_EQ(Tabs().GetTabCount(), 4);
    ASSERT_EQ(questions.size(), 2) << questions.join('|').toStdString();
    EXPECT_TRUE(questions[0].contains("yes.pdf"));
    EXPECT_TRUE(questions[1].contains("changed.pdf"));
    EXPECT_NE(Bytes(yes), before);
    // Answered No: one question (the saved one is no longer changed), then
    // every tab goes.
    Q::SetAsker([&](const QString& text, int, int, const QString&, QWidget*) {
        questions << text;
        return int(Q::No);
    });
    questions.clear();
    EXPECT_TRUE(controller->CloseAllDocuments());
    EXPECT_EQ(Tabs().GetTabCount(), 1);
    EXPECT_EQ(questions.size(), 1);
}

TEST_F(CloseQuestionsTest, ACancelledWindowCloseKeepsTheTabAndLaterOpeningsShow)
{
    ASSERT_NE(OpenChanged(Pages("a.pdf")), nullptr);
    answer = Q::Cancel;
    EXPECT_FALSE(controller->CloseAllDocuments());
    EXPECT_EQ(Tabs().GetTabCount(), 2);
    controller->OnOpenFileRequested(Pages("b.pdf"), QString());
    ASSERT_TRUE(WaitFor([this] { return controller->GetDispatcher()->GetFactoryCount() == 0; }));
    EXPECT_EQ(Tabs().GetTabCount(), 3);
    answer = Q::No;
    EXPECT_TRUE(controller->CloseAllDocuments());
    EXPECT_EQ(Tabs().GetTabCount(), 1);
}

}  // namespace

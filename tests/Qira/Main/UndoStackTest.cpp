// The undo stack and its commands: the signals in the order the actions and
// the tab follow them, the limit that must match the document's snapshot
// depth, failed first applications rolled back to the state before them,
// and the question before a change to a signed document.
#include "Wrappers/DocumentTestUtil.h"

#include <QSignalSpy>

#include <new>

#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Main/UndoCommand.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/Content.h"
#include "varn/dal/Document.h"
#include "varn/Errors.h"
#include "Qira/Dialogs/MessageDialogs.h"

namespace {

using namespace Corvane::Qira;
namespace Bast = Corvane::Bast;

// What a command does to the document: delete the page's first operator, or
// fail in one of the ways Apply can.
enum class Step { deleteOperator, nothing, throwErrors, throwBadAlloc, throwInt, deleteThenUnmappable };

class ScriptedUndoCommand : public UndoCommand {
public:
    ScriptedUndoCommand(PdfDocument* doc, Step step, int* applied) : UndoCommand(doc, nullptr, nullptr), step(step), applied(applied) {}

protected:
    void Apply() override
    {
        switch (step) {
        case Step::deleteOperator: {
            auto lock = GetPdfDocument()->Lock();
            auto native = GetPdfDocument()->GetNativeDocument();
            const auto content = native->GetCore()->GetContent(native->GetPage(1)->GetHandle());
            auto it = content->Begin();
            while (it != content->End() && (*it)->GetType() == Corvane::Varn::ADP::Content::Code::Null) ++it;
            content->DeleteOperator(it);
            break;
        }
        case Step::nothing:
            break;
        case Step::throwErrors:
            throw Bast::Errors(ToErrorInfo(ERR_INCONSISTENCY), "ScriptedUndoCommand::Apply", __LINE__);
        case Step::throwBadAlloc:
            throw std::bad_alloc();
        case Step::throwInt:
            throw 7;
        case Step::deleteThenUnmappable: {
            // Part of the change made, then a character the font lacks.
            {
                auto lock = GetPdfDocument()->Lock();
                auto native = GetPdfDocument()->GetNativeDocument();
                const auto content = native->GetCore()->GetContent(native->GetPage(1)->GetHandle());
                auto it = content->Begin();
                while (it != content->End() && (*it)->GetType() == Corvane::Varn::ADP::Content::Code::Null) ++it;
                content->DeleteOperator(it);
            }
            throw Bast::Errors(Corvane::Varn::ToErrorInfo(Corvane::Varn::ERR_CANNOT_MAP_CHARACTER),
                               "ScriptedUndoCommand::Apply", __LINE__);
        }
        }
        if (applied != nullptr) ++*applied;
    }
    void Reapply() override {}
    void Revert() override {}

private:
    Step step;
    int* applied;
};

// The signals of a stack as one text: "U1" CanUndoChanged(true), "R0"
// CanRedoChanged(false), "C1" CleanChanged(true) and so on.
class SignalLog {
public:
    explicit SignalLog(UndoStack& stack)
    {
        QObject::connect(&stack, &UndoStack::CanUndoChanged, [this](bool b) { Add('U', b); });
        QObject::connect(&stack, &UndoStack::CanRedoChanged, [this](bool b) { Add('R', b); });
        QObject::connect(&stack, &UndoStack::CleanChanged, [this](bool b) { Add('C', b); });
    }
    std::string Take() { return std::exchange(text, std::string()); }

private:
    void Add(char c, bool b)
    {
        if (!text.empty()) text += ' ';
        text += c;
        text += b ? '1' : '0';
    }
    std::string text;
};

class UndoStackTest : public Tavro::Test::DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        oldDisplay = ErrorMessageDialog::SetDisplay([this](const QString& text, QWidget*) { shown << text; });
    }
    void TearDown() override
    {
        ErrorMessageDialog::SetDisplay(oldDisplay);
        DocumentFixture::TearDown();
    }
    // A page whose content has n operators (rectangles filled one by one).
    QString PageWithOperators(int n)
    {
        std::string ops;
        for (int i = 0; i < n; ++i) ops += std::to_string(i) + " 0 1 1 re ";
        const std::string content = DalTest::StreamObject(ops + "f");
        return Put("ops.pdf", DalTest::BuildPdf(
                                  {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                   {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                   {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"},
                                   {4, content}},
                                  "/Root 1 0 R"));
    }
    static long Operators(PdfDocument& doc)
    {
        auto lock = doc.Lock();
        auto native = doc.GetNativeDocument();
        const auto content = native->GetCore()->GetContent(native->GetPage(1)->GetHandle());
        long n = 0;
        for (auto it = content->Begin(); it != content->End(); ++it)
            n += (*it)->GetType() != Corvane::Varn::ADP::Content::Code::Null;
        return n;
    }

    ErrorMessageDialog::Display oldDisplay;
    QStringList shown;
};

TEST_F(UndoStackTest, SignalsComeInTheOrderTheActionsFollow)
{
    UndoStack stack(100, nullptr);
    SignalLog log(stack);
    stack.SetClean();
    EXPECT_EQ(log.Take(), "C1 U0 R0") << "a save always reports all three";

    ASSERT_TRUE(stack.Push(new ScriptedUndoCommand(nullptr, Step::nothing, nullptr)));
    EXPECT_EQ(log.Take(), "U1 C0");
    EXPECT_FALSE(stack.IsClean());
    stack.Undo();
    EXPECT_EQ(log.Take(), "U0 R1 C1");
    EXPECT_TRUE(stack.IsClean());
    stack.Redo();
    EXPECT_EQ(log.Take(), "R0 U1 C0");

    ASSERT_TRUE(stack.Push(new ScriptedUndoCommand(nullptr, Step::nothing, nullptr)));
    ASSERT_TRUE(stack.Push(new ScriptedUndoCommand(nullptr, Step::nothing, nullptr)));
    EXPECT_EQ(log.Take(), "");
    stack.Undo();
    EXPECT_EQ(log.Take(), "R1");
    stack.Undo();
    EXPECT_EQ(log.Take(), "");
    ASSERT_TRUE(stack.Push(new ScriptedUndoCommand(nullptr, Step::nothing, nullptr)));
    EXPECT_EQ(log.Take(), "R0") << "the two undone commands go";
    EXPECT_EQ(stack.GetCount(), 2);
    EXPECT_FALSE(stack.CanRedo());

    // A failed command leaves the stack as it was.
    EXPECT_FALSE(stack.Push(new ScriptedUndoCommand(nullptr, Step::throwErrors, nullptr)));
    EXPECT_EQ(log.Take(), "");
    EXPECT_EQ(stack.GetCount(), 2);
}

// Typing an editor has not sent yet counts as a change: the clean state
// is left and reached again with it, and a save that could not take it
// leaves the stack unclean.
TEST_F(UndoStackTest, UnsentTypingCountsAsAChange)
{
    UndoStack stack(100, nullptr);
    SignalLog log(stack);
    stack.SetPendingEdit(true);
    EXPECT_EQ(log.Take(), "C0");
    EXPECT_FALSE(stack.IsClean());
    stack.SetPendingEdit(true);
    EXPECT_EQ(log.Take(), "");
    stack.SetPendingEdit(false);
    EXPECT_EQ(log.Take(), "C1");
    EXPECT_TRUE(stack.IsClean());

    // Sent: the command leaves the clean state, the typing's end changes
    // nothing more.
    stack.SetPendingEdit(true);
    ASSERT_TRUE(stack.Push(new ScriptedUndoCommand(nullptr, Step::nothing, nullptr)));
    stack.SetPendingEdit(false);
    EXPECT_EQ(log.Take(), "C0 U1");
    // Undone while typing again: still a change until the typing goes.
    stack.SetPendingEdit(true);
    stack.Undo();
    EXPECT_EQ(log.Take(), "U0 R1");
    EXPECT_FALSE(stack.IsClean());
    stack.Redo();
    EXPECT_EQ(log.Take(), "R0 U1");
    // A save with the typing still unsent is not clean.
    stack.SetClean();
    EXPECT_EQ(log.Take(), "C0 U0 R0");
    EXPECT_FALSE(stack.IsClean());
    stack.SetPendingEdit(false);
    EXPECT_EQ(log.Take(), "C1");
}

TEST_F(UndoStackTest, PastTheLimitTheCleanStateIsNeverReachedAgain)
{
    UndoStack stack(100, nullptr);
    SignalLog log(stack);
    for (int i = 0; i < 101; ++i) ASSERT_TRUE(stack.Push(new ScriptedUndoCommand(nullptr, Step::nothing, nullptr)));
    EXPECT_EQ(stack.GetCount(), 100);
    log.Take();
    for (int i = 0; i < 100; ++i) stack.Undo();
    EXPECT_FALSE(stack.CanUndo());
    EXPECT_FALSE(stack.IsClean());
    EXPECT_EQ(log.Take().find("C1"), std::string::npos);
    // Emptied by a discard, the stack still knows the saved state is gone.
    stack.DiscardRedoCommands();
    ASSERT_TRUE(stack.Push(new ScriptedUndoCommand(nullptr, Step::nothing, nullptr)));
    stack.Undo();
    EXPECT_FALSE(stack.IsClean());
    EXPECT_EQ(log.Take().find("C1"), std::string::npos);
}

// The stack's limit is the document's snapshot depth: after 101 changes,
// all 100 commands left undo their own change and no other.
TEST_F(UndoStackTest, EveryCommandOnAFullStackStillHasItsSnapshot)
{
    PdfDocument doc(PageWithOperators(150), QString(), nullptr);
    const long start = Operators(doc);
    UndoStack stack(PdfDocument::kUndoDepth, nullptr);
    int applied = 0;
    for (int i = 0; i < 101; ++i)
        ASSERT_TRUE(stack.Push(new ScriptedUndoCommand(&doc, Step::deleteOperator, &applied))) << i << " " << shown.join('\n').toStdString();
    EXPECT_EQ(Operators(doc), start - 101);
    while (stack.CanUndo()) stack.Undo();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_EQ(Operators(doc), start - 1) << "the dropped command's change stays";
    for (int i = 0; i < 100; ++i) stack.Redo();
    EXPECT_EQ(Operators(doc), start - 101);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
}

// Whatever escapes Apply, the change is rolled back to the state of the
// last command, the user is told, and the stack keeps what it had.
TEST_F(UndoStackTest, AFailedFirstApplicationIsRolledBackAndReported)
{
    struct Case {
        Step step;
        const char* code;
    } cases[] = {{Step::throwErrors, "Qira::ERR_INCONSISTENCY"},
                 {Step::throwBadAlloc, "Qira::ERR_UNKNOWN"},
                 {Step::throwInt, "Qira::ERR_UNKNOWN"}};
    PdfDocument doc(PageWithOperators(10), QString(), nullptr);
    const long start = Operators(doc);
    UndoStack stack(PdfDocument::kUndoDepth, nullptr);
    ASSERT_TRUE(stack.Push(new ScriptedUndoCommand(&doc, Step::deleteOperator, nullptr)));
    const long afterFirst = Operators(doc);
    ASSERT_EQ(afterFirst, start - 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        shown.clear();
        EXPECT_FALSE(stack.Push(new ScriptedUndoCommand(&doc, c.step, nullptr)));
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(c.code)) << shown[0].toStdString();
        EXPECT_EQ(Operators(doc), afterFirst) << "the earlier change is kept";
        EXPECT_EQ(doc.GetUndoStepCount(), 1u);
        EXPECT_EQ(stack.GetCount(), 1);
    }
    stack.Undo();
    EXPECT_EQ(Operators(doc), afterFirst + 1) << "the first command still undoes its own change";
}


// A view without a PDF document edits nothing: the command goes unexecuted
// and the stack stays empty.
TEST_F(UndoStackTest, AViewWithoutAPdfDocumentRefusesCommands)
{
    std::unique_ptr<MainDocView> view(MainDocView::Create(nullptr, nullptr, nullptr));
    int applied = 0;
    EXPECT_FALSE(view->ExecuteCommand(new ScriptedUndoCommand(nullptr, Step::nothing, &applied)));
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(view->GetUndoStack()->GetCount(), 0);
    EXPECT_FALSE(view->IsDocumentModified());
}

// A character the field's font cannot map is told as a hint to choose
// another font, not as an error list, and the document is left as it was.
TEST_F(UndoStackTest, AnUnmappableCharacterAsksForAnotherFont)
{
    QStringList infos;
    const auto oldInfo = InfoMessageDialog::SetDisplay([&](const QString& text, QWidget*) { infos << text; });
    PdfDocument doc(PageWithOperators(10), QString(), nullptr);
    const long start = Operators(doc);
    UndoStack stack(PdfDocument::kUndoDepth, nullptr);
    EXPECT_FALSE(stack.Push(new ScriptedUndoCommand(&doc, Step::deleteThenUnmappable, nullptr)));
    InfoMessageDialog::SetDisplay(oldInfo);
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(infos[0], QStringLiteral("Current font does not contain the character you want to insert. "
                                       "Please, choose another font."));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_EQ(Operators(doc), start);
    EXPECT_EQ(doc.GetUndoStepCount(), 0u);
    EXPECT_EQ(stack.GetCount(), 0);
}

}  // namespace

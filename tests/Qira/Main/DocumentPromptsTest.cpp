// The password flow and the failure report of document opening, answered
// through the replaceable prompts.
#include "Wrappers/DocumentTestUtil.h"

#include <QFileInfo>

#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Main/DocumentPrompts.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace {

using namespace Corvane::Qira;
namespace fs = std::filesystem;

// Listener that keeps the outcome of one opening for the test to poll. Exactly one of its two
// fields is expected to change: document for a success, cancelled for a refusal.
class Keeper : public PromptingDocumentListener {
public:
    using PromptingDocumentListener::PromptingDocumentListener;
    // The raw pointer becomes owned here, so the document is deleted with the Keeper.
    void OnOpenSucceeded(DocumentFactory*, ConversionDocument* d) override { document.reset(d); }
    void OnOpenCancelled(DocumentFactory* f) override
    {
        // The base handler still runs after the note is taken, as this override adds a record and
        // does not replace the handling of a cancelled opening.
        cancelled = true;
        PromptingDocumentListener::OnOpenCancelled(f);
    }
    std::unique_ptr<ConversionDocument> document;
    bool cancelled = false;
};

class DocumentPromptsTest : public Tavro::Test::DocumentFixture {
protected:
    // The prompts installed by the tests capture their locals by reference. They are removed here
    // so that a later opening cannot call a lambda whose captures have gone.
    void TearDown() override
    {
        SetPasswordPrompt(nullptr);
        SetOpenErrorPrompt(nullptr);
        DocumentFixture::TearDown();
    }
};

TEST_F(DocumentPromptsTest, AnswersAreTriedUntilRightAndARefusalCancels)
{
    const QString path = Copy(fs::path(TAVRO_TEST_DATA) / "document/aes-128.pdf", "locked.pdf");
    struct Case {
        std::vector<const char*> answers;  // null: the user declines
        bool opens;
        std::vector<bool> again;
    };
    // The flag is false for the first prompt and true for each later one. With "no", "nope", "dev"
    // the prompt runs three times, gives false, true, true, and the document opens.
    const Case cases[] = {
        {{"dev"}, true, {false}},
        {{"no", "nope", "dev"}, true, {false, true, true}},
        {{"no", nullptr}, false, {false, true}},
    };
    for (const Case& c : cases) {
        std::size_t next = 0;
        std::vector<bool> again;
        SetPasswordPrompt([&](const QString& name, bool a, QString& password) {
            EXPECT_EQ(name, QStringLiteral("locked.pdf"));
            again.push_back(a);
            // Past the end of the list the answer is null. A prompt too many therefore declines,
            // and its extra entry in again fails the comparison below.
            const char* answer = next < c.answers.size() ? c.answers[next++] : nullptr;
            if (!answer) return false;
            password = QString::fromUtf8(answer);
            return true;
        });
        MainDocumentDispatcher dispatcher;
        Keeper keeper(dispatcher);
        dispatcher.OpenDocuments({{path, QString()}});
        // The factories exist once OpenDocuments has returned, and the listener must be on them
        // before StartDocumentsOpening, or an early result would be missed.
        for (DocumentFactory* f : dispatcher.GetDocumentFactories()) dispatcher.AddListener(f, &keeper);
        dispatcher.StartDocumentsOpening({path});
        ASSERT_TRUE(WaitFor([&] { return keeper.document || keeper.cancelled; }));
        EXPECT_EQ(static_cast<bool>(keeper.document), c.opens);
        EXPECT_EQ(again, c.again);
        // The factory has to leave the dispatcher after either outcome. The wait comes before
        // keeper and dispatcher go out of scope.
        EXPECT_TRUE(WaitFor([&] { return dispatcher.GetFactoryCount() == 0; }));
    }
}

TEST_F(DocumentPromptsTest, FailureIsReportedWithItsReason)
{
    QString shownName;
    std::string code;
    bool hasErrors = false;
    SetOpenErrorPrompt([&](const QString& name, const Corvane::Bast::Errors& e, bool has) {
        shownName = name;
        code = e.LastCode();
        hasErrors = has;
    });
    const QString path = Put("notes.txt", "text");
    MainDocumentDispatcher dispatcher;
    Keeper keeper(dispatcher);
    dispatcher.OpenDocuments({{path, QString()}});
    for (DocumentFactory* f : dispatcher.GetDocumentFactories()) dispatcher.AddListener(f, &keeper);
    dispatcher.StartDocumentsOpening({path});
    // The name is what the wait polls. The callback fills the code and the flag in the same call,
    // so the checks below read one report.
    ASSERT_TRUE(WaitFor([&] { return !shownName.isEmpty(); }));
    EXPECT_EQ(shownName, QStringLiteral("notes.txt"));
    EXPECT_EQ(code, "Qira::ERR_WRONG_FORMAT");
    EXPECT_TRUE(hasErrors);
    EXPECT_TRUE(WaitFor([&] { return dispatcher.GetFactoryCount() == 0; }));
}

// What the error dialog says when a file cannot be opened: the reason in
// words with the file's name, never the error records (they go to the log).
TEST_F(DocumentPromptsTest, OpenFailureDialogSaysWhyInWords)
{
    // The files are written while this array is initialised. The two with text but no header
    // differ in their extension, and both get the same reason, so the wording does not depend on
    // the extension.
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {Put("empty.pdf", ""), "empty.pdf is empty, not a PDF."},
        {Put("notpdf.pdf", "just some text\n"), "notpdf.pdf is not a PDF (no %PDF- header)."},
        {Put("notes.txt", "just some text\n"), "notes.txt is not a PDF (no %PDF- header)."},
        {Copy(fs::path(TAVRO_TEST_DATA) / "document/aes-256.pdf", "aes-256.pdf"),
         "aes-256.pdf: This file uses AES-256 encryption, which Tavro cannot open."},
    };
    QStringList shown;
    // No open-error prompt is installed in this test, so the report goes on to the dialog's
    // display, which is replaced here. The former display is kept and put back at the end.
    const auto old = ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { shown << text; });
    // The password the AES-256 file is asked for: it fails all the same.
    SetPasswordPrompt([](const QString&, bool again, QString& password) {
        // The first prompt is answered and a second one is declined, so the opening ends even if
        // the password is asked for again.
        password = QStringLiteral("dev");
        return !again;
    });
    for (const auto& c : cases) {
        shown.clear();
        MainDocumentDispatcher dispatcher;
        Keeper listener(dispatcher);
        dispatcher.OpenDocuments({{c.path, QString()}});
        for (DocumentFactory* f : dispatcher.GetDocumentFactories()) dispatcher.AddListener(f, &listener);
        dispatcher.StartDocumentsOpening({c.path});
        ASSERT_TRUE(WaitFor([&] { return !shown.isEmpty(); })) << c.path.toStdString();
        const QString name = QFileInfo(c.path).fileName();
        // The message has two lines: for the first case, "empty.pdf" could not be opened, in
        // quotes, and below it the reason from the table.
        EXPECT_EQ(shown.front(), "\"" + name + "\" could not be opened.\n" + c.reason);
        EXPECT_FALSE(shown.front().contains("Code:")) << shown.front().toStdString();
        EXPECT_FALSE(shown.front().contains("ERR_")) << shown.front().toStdString();
        EXPECT_TRUE(WaitFor([&] { return dispatcher.GetFactoryCount() == 0; }));
    }
    ErrorMessageDialog::SetDisplay(old);
}

}  // namespace

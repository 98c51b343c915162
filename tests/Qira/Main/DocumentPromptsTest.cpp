// The password flow and the failure report of document opening, answered
// through the replaceable prompts.
#include "Wrappers/DocumentTestUtil.h"

#include "Qira/Main/DocumentPrompts.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace {

using namespace Corvane::Qira;
namespace fs = std::filesystem;

class Keeper : public PromptingDocumentListener {
public:
    using PromptingDocumentListener::PromptingDocumentListener;
    void OnOpenSucceeded(DocumentFactory*, ConversionDocument* d) override { document.reset(d); }
    void OnOpenCancelled(DocumentFactory* f) override
    {
        cancelled = true;
        PromptingDocumentListener::OnOpenCancelled(f);
    }
    std::unique_ptr<ConversionDocument> document;
    bool cancelled = false;
};

class DocumentPromptsTest : public Tavro::Test::DocumentFixture {
protected:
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
            const char* answer = next < c.answers.size() ? c.answers[next++] : nullptr;
            if (!answer) return false;
            password = QString::fromUtf8(answer);
            return true;
        });
        MainDocumentDispatcher dispatcher;
        Keeper keeper(dispatcher);
        dispatcher.OpenDocuments({{path, QString()}});
        for (DocumentFactory* f : dispatcher.GetDocumentFactories()) dispatcher.AddListener(f, &keeper);
        dispatcher.StartDocumentsOpening({path});
        ASSERT_TRUE(WaitFor([&] { return keeper.document || keeper.cancelled; }));
        EXPECT_EQ(static_cast<bool>(keeper.document), c.opens);
        EXPECT_EQ(again, c.again);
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
    ASSERT_TRUE(WaitFor([&] { return !shownName.isEmpty(); }));
    EXPECT_EQ(shownName, QStringLiteral("notes.txt"));
    EXPECT_EQ(code, "Qira::ERR_WRONG_FORMAT");
    EXPECT_TRUE(hasErrors);
    EXPECT_TRUE(WaitFor([&] { return dispatcher.GetFactoryCount() == 0; }));
}

}  // namespace

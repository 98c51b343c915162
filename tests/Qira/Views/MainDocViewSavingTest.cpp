// The view's Save and Save As: the dialog's answers, the document moving to
// the new file, an in-place save onto its own file, a write that fails
// leaving the target byte for byte and asking again, the fall-back of a
// working copy to Save As, and signing an empty field only with a save.
#include "Wrappers/DocumentTestUtil.h"

#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>

#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/FileDialogs.h"
#include "Qira/Dialogs/SigningCertificateDialog.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Main/UndoCommand.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/dal/Content.h"
#include "varn/dal/Document.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::TestPage;
namespace fs = std::filesystem;

// An undoable change: page 1 loses its content's first operator.
void ChangeFirstPage(PdfDocument& doc)
{
    doc.TakeSnapshot();
    auto lock = doc.Lock();
    auto native = doc.GetNativeDocument();
    const auto content = native->GetCore()->GetContent(native->GetPage(1)->GetHandle());
    content->DeleteOperator(content->Begin());
}

// A document that stands in for one opened from a read-only file: it works
// on a private copy (here any file of the test's).
class WorkingCopyDocument : public PdfDocument {
public:
    WorkingCopyDocument(const QString& path, const QString& copy) : PdfDocument(path, QString(), nullptr)
    {
        SetWorkingCopyPath(copy);
    }
};

class MainDocViewSavingTest : public Tavro::Test::DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        ErrorMessageDialog::SetDisplay([this](const QString& text, QWidget*) { shown << text; });
        SetSaveFileNameFunction([this](QWidget*, const QString& start, const QString& filter) {
            starts << start;
            filters << filter;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
    }
    void TearDown() override
    {
        view.reset();
        SetSaveFileNameFunction({});
        ErrorMessageDialog::SetDisplay({});
        QuestionMessageDialog::SetAsker({});
        SetSigningCertificateChooser({});
        RecentFiles::DestroyInstance();
        DocumentFixture::TearDown();
    }
    QString Pages(const std::string& name, int count = 2)
    {
        return Put(name, Tavro::Test::MakePdf(std::vector<TestPage>(static_cast<std::size_t>(count))));
    }
    PdfDocument& Open(PdfDocument* document)
    {
        view.reset(MainDocView::Create(document, nullptr, nullptr));
        return *document;
    }
    PdfDocument& Open(const QString& path) { return Open(new PdfDocument(path, QString(), nullptr)); }
    static QImage RenderPage(PdfDocument& doc, quint32 pageNo)
    {
        QImage image(612, 792, QImage::Format_RGB888);
        auto page = doc.GetPdfPage(pageNo);
        auto lock = doc.Lock();
        page->Render(image, nullptr, {}, false);
        return image;
    }
    static ino_t Inode(const QString& path)
    {
        struct stat s {};
        return ::stat(path.toLocal8Bit().constData(), &s) == 0 ? s.st_ino : 0;
    }

    std::unique_ptr<MainDocView> view;
    QStringList shown, starts, filters, answers;
};

TEST_F(MainDocViewSavingTest, SaveAsMovesTheDocumentToTheChosenFile)
{
    const QString path = Pages("a.pdf");
    PdfDocument& doc = Open(path);
    ChangeFirstPage(doc);
    const QString out = Q(Files() / "copy.pdf");
    answers << out;
    QSignalSpy moved(view.get(), &MainDocView::FilePathChanged);
    ASSERT_TRUE(view->SaveAs());
    EXPECT_EQ(starts, QStringList{path});
    EXPECT_EQ(filters, QStringList{QStringLiteral("PDF Files (*.pdf)")});
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    EXPECT_EQ(doc.GetFilePathName(), out);
    EXPECT_TRUE(doc.IsSaved());
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(1).toString(), out);
    EXPECT_EQ(RecentFiles::GetInstance()->GetFiles().value(0), out);
    EXPECT_EQ(Bytes(out).rfind("%PDF-", 0), 0u);
    // A cancelled dialog saves nothing.
    EXPECT_FALSE(view->SaveAs());
    EXPECT_EQ(starts.value(1), out);
}

TEST_F(MainDocViewSavingTest, SaveAsOntoItsOwnFileSavesInPlaceAndLaterPagesStillRender)
{
    const QString path = Pages("own.pdf", 3);
    const std::string original = Bytes(path);
    const ino_t inode = Inode(path);
    PdfDocument& doc = Open(path);
    const QImage before = RenderPage(doc, 2);
    ChangeFirstPage(doc);
    // The dialog's default answer: the path it starts at.
    SetSaveFileNameFunction([](QWidget*, const QString& start, const QString&) { return start; });
    QSignalSpy moved(view.get(), &MainDocView::FilePathChanged);
    ASSERT_TRUE(view->SaveAs());
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    // The path is announced on every Save As, an unchanged one too.
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(1).toString(), path);
    EXPECT_EQ(doc.GetFilePathName(), path);
    EXPECT_TRUE(doc.IsSaved());
    // In place: the same file, its old bytes kept and the update appended.
    EXPECT_EQ(Inode(path), inode);
    const std::string after = Bytes(path);
    ASSERT_GT(after.size(), original.size());
    EXPECT_EQ(after.compare(0, original.size(), original), 0);
    const QImage again = RenderPage(doc, 2);
    EXPECT_EQ(again, before);
    EXPECT_LT(again.pixelColor(0, 791).lightness(), 128);
    PdfDocument reopened(path, QString(), nullptr);
    EXPECT_EQ(RenderPage(reopened, 2), before);
}

// Replacing a file that has another hard link cannot keep the link: the
// save goes ahead and says so.
TEST_F(MainDocViewSavingTest, ReplacingAHardLinkedFileSaysTheLinkIsBroken)
{
    PdfDocument& doc = Open(Pages("a.pdf"));
    ChangeFirstPage(doc);
    const QString target = Put("target.pdf", "old");
    fs::create_hard_link(target.toStdString(), Files() / "link.pdf");
    answers << target;
    ASSERT_TRUE(view->SaveAs());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("The document was saved, but:")) << shown[0].toStdString();
    EXPECT_EQ(Tavro::Test::ReadFile(Files() / "link.pdf"), "old");
    EXPECT_EQ(Bytes(target).rfind("%PDF-", 0), 0u);
}

// As root no permission stops a write: the file-size limit (with SIGXFSZ
// ignored) makes it fail, in a child process.
TEST_F(MainDocViewSavingTest, AFailedSaveAsLeavesTheTargetAsItWasAndAsksAgainAtItsPath)
{
    std::string big;
    for (int i = 0; i < 400; ++i) big += "0 0 1 1 re f\n";
    const QString path =
        Put("big.pdf", Tavro::Test::MakePdf(std::vector<TestPage>(40), "", "", {{100, DalTest::StreamObject(big)}}));
    const QString target = Put("target.pdf", std::string(100, 'x'));
    const std::string before = Bytes(target);
    PdfDocument& doc = Open(path);
    ChangeFirstPage(doc);
    answers << target;
    const auto child = Tavro::Test::RunLimitedText([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
        std::string out = view->SaveAs() ? "saved" : "not-saved";
        out += " asked " + std::to_string(starts.size());
        out += starts.value(1) == target ? " again-at-target" : " elsewhere";
        out += shown.size() == 1 && shown[0].startsWith("Failed to create specified file: \n\n" + target)
                   ? " told"
                   : " untold";
        out += doc.IsSaved() ? " saved-flag" : " modified";
        out += doc.GetFilePathName() == path ? " same-path" : " new-path";
        return out;
    });
    ASSERT_TRUE(child.Succeeded()) << child.Describe();
    EXPECT_EQ(child.output, "not-saved asked 2 again-at-target told modified same-path");
    EXPECT_EQ(Bytes(target), before);
}

TEST_F(MainDocViewSavingTest, SaveOfAWorkingCopyGoesToSaveAs)
{
    const QString path = Pages("shown.pdf");
    const QString copy = Pages("working-copy.pdf");
    PdfDocument& doc = Open(new WorkingCopyDocument(path, copy));
    ChangeFirstPage(doc);
    const std::string original = Bytes(path);
    // Cancelled: nothing is written, the copy stays in use.
    EXPECT_FALSE(view->Save());
    EXPECT_EQ(starts, QStringList{path});
    EXPECT_TRUE(doc.IsWorkingOnCopy());
    EXPECT_EQ(Bytes(path), original);
    const QString out = Q(Files() / "saved.pdf");
    answers << out;
    ASSERT_TRUE(view->Save());
    EXPECT_EQ(doc.GetFilePathName(), out);
    EXPECT_FALSE(doc.IsWorkingOnCopy());
    EXPECT_FALSE(QFileInfo::exists(copy));
}

// A field that records what the view does with it; Sign changes the
// document (page 1 loses an operator) as a signing's save would carry.
class RecordingSignature : public SignatureAcroForm {
public:
    explicit RecordingSignature(PdfDocument& doc) : doc(doc) {}
    quint32 GetPageNo() const override { return 1; }
    bool IsSigned() const override { return isSigned; }
    void Sign(const CertificateInfo& certificate, const QImage&) override
    {
        calls << "sign " + QString::fromStdString(certificate.id);
        ChangeFirstPage(doc);
        isSigned = true;
    }
    void CancelSigning() noexcept override
    {
        calls << "cancel";
        doc.Undo(false);
        isSigned = false;
    }
    PdfDocument& doc;
    QStringList calls;
    bool isSigned = false;
};

TEST_F(MainDocViewSavingTest, AFieldShowsSignedOnlyAfterItsSave)
{
    const QString path = Pages("sign.pdf");
    PdfDocument& doc = Open(new WorkingCopyDocument(path, Pages("copy.pdf")));
    const std::string original = Bytes(path);
    QStringList questions;
    int answer = QuestionMessageDialog::No;
    QuestionMessageDialog::SetAsker([&](const QString& text, int buttons, int focus, const QString&, QWidget*) {
        questions << QStringLiteral("%1 %2 %3").arg(text).arg(buttons).arg(focus);
        return answer;
    });
    bool choose = false;
    SetSigningCertificateChooser([&](const QVector<CertificateInfo>&, QWidget*, CertificateInfo& chosen) {
        chosen.id = "cert-1";
        return choose;
    });
    auto field = std::make_shared<RecordingSignature>(doc);
    QSignalSpy signedSpy(view.get(), &MainDocView::SignatureFieldSigned);
    struct Round {
        int answer;
        bool choose;
        bool saveAs;  // whether the save dialog gives a path
        const char* calls;
        int signedCount;
        const char* told;  // the start of the message shown, or none
    };
    const QString out = Q(Files() / "signed.pdf");
    const Round rounds[] = {
        {QuestionMessageDialog::No, true, false, "", 0, ""},
        {QuestionMessageDialog::Yes, false, false, "", 0, ""},
        {QuestionMessageDialog::Yes, true, false, "sign cert-1|cancel", 0, "The document was not saved"},
        {QuestionMessageDialog::Yes, true, true, "sign cert-1|cancel|sign cert-1", 1, ""},
    };
    for (const Round& r : rounds) {
        answer = r.answer;
        choose = r.choose;
        shown.clear();
        answers = QStringList{r.saveAs ? out : QString()};
        view->OnEmptySignatureClicked(field);
        EXPECT_EQ(field->calls.join('|'), QString(r.calls)) << r.calls;
        EXPECT_EQ(signedSpy.count(), r.signedCount) << r.calls;
        EXPECT_EQ(field->isSigned, r.signedCount > 0) << r.calls;
        const QString told(r.told);
        EXPECT_EQ(shown.size(), told.isEmpty() ? 0 : 1) << r.calls;
        if (!told.isEmpty()) {
            EXPECT_TRUE(shown.value(0).startsWith(told)) << r.calls;
        }
    }
    ASSERT_EQ(questions.size(), 4);
    EXPECT_EQ(questions[0], "The document will be signed and saved. Do you want to continue? 3 2");
    EXPECT_EQ(view->GetLastSigningCertificate().id, "cert-1");
    EXPECT_EQ(doc.GetFilePathName(), out);
    EXPECT_TRUE(doc.IsSaved());
    EXPECT_EQ(Bytes(path), original);
    // No field to sign: an inconsistency, reported.
    shown.clear();
    view->OnEmptySignatureClicked(nullptr);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("Qira::ERR_INCONSISTENCY")) << shown[0].toStdString();
}

// A change on the view's undo stack that does nothing to the document.
class NoChange : public UndoCommand {
public:
    explicit NoChange(MainDocView* view) : UndoCommand(view, nullptr) {}

protected:
    void Apply() override {}
    void Reapply() override {}
    void Revert() override {}
};

// The signing question says whether pending changes are saved with the
// signature; a No signs nothing and asks for no certificate.
TEST_F(MainDocViewSavingTest, TheSigningQuestionSaysWhetherPendingChangesGoAlong)
{
    PdfDocument& doc = Open(Pages("ask.pdf"));
    QStringList questions;
    QuestionMessageDialog::SetAsker([&](const QString& text, int, int, const QString&, QWidget*) {
        questions << text;
        return int(QuestionMessageDialog::No);
    });
    int chooserCalls = 0;
    SetSigningCertificateChooser([&](const QVector<CertificateInfo>&, QWidget*, CertificateInfo&) {
        ++chooserCalls;
        return false;
    });
    auto field = std::make_shared<RecordingSignature>(doc);
    const struct {
        bool modified;
        const char* question;
    } cases[] = {
        {false, "The document will be signed and saved. Do you want to continue?"},
        {true,
         "The document will be signed and then saved along with all pending changes. Do you want to continue?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modified);
        if (c.modified) {
            ASSERT_TRUE(view->ExecuteCommand(new NoChange(view.get())));
        }
        ASSERT_EQ(view->IsDocumentModified(), c.modified);
        questions.clear();
        view->OnEmptySignatureClicked(field);
        EXPECT_EQ(questions, QStringList{QString::fromUtf8(c.question)});
    }
    EXPECT_EQ(chooserCalls, 0);
    EXPECT_TRUE(field->calls.isEmpty());
    EXPECT_TRUE(view->IsDocumentModified());
}

}  // namespace

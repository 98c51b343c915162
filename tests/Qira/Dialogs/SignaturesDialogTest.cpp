// The signatures dialog: the certificate table, when Sign may be pressed, a
// certificate that cannot sign keeping the dialog open with the token
// notice, and what Cancel returns and writes (nothing).

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTest>

#include "DialogTestUtil.h"
#include "Qira/Common/Common.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/SignaturesDialog.h"
#include "Qira/Dialogs/SigningCertificateDialog.h"
#include "Qira/Options/SignatureOptions.h"
#include "Qira/Widgets/BasicControls.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Wrappers/DocumentTestUtil.h"
#include "varn/cos/sign/CertStore.h"

#include <filesystem>

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Builds a list entry from names and an id alone. The other fields keep their defaults, so the
// entry has neither a reason against it nor a locked file, and the dialog offers it for signing
// until Sign is pressed.
CertificateInfo Certificate(const char* to, const char* by, const std::string& id)
{
    CertificateInfo c;
    c.issuedTo = Corvane::Bast::StrToWStr(to);
    c.issuedBy = Corvane::Bast::StrToWStr(by);
    c.id = id;
    return c;
}

struct SignaturesScale : WidgetTest {
    using WidgetTest::SetScale;
};

// Gives each test an open document and collects the notices that would otherwise appear as modal
// dialogs and stop the run. The document, the notice display and the error presenter are all
// undone in TearDown while the base fixture is still up.
class SignaturesDialogTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        SignaturesScale::SetScale(1);
        // The function captures the fixture, so it must not stay installed after the test;
        // TearDown replaces it with an empty one.
        InfoMessageDialog::SetDisplay([this](const QString& text, QWidget*) { notices << text; });
        // Swallows the errors of a failed certificate check, leaving the dialog's own notice as
        // the thing to test.
        PdfDocument::SetCheckCertificateErrorPresenter([](const Corvane::Bast::Errors&) {});
        document = std::make_unique<PdfDocument>(Put("a.pdf", MakePdf({TestPage{}})), QString(), nullptr);
    }
    void TearDown() override
    {
        // The document goes before the base fixture is taken down, as it needs what that fixture
        // set up.
        document.reset();
        InfoMessageDialog::SetDisplay({});
        PdfDocument::SetCheckCertificateErrorPresenter({});
        DocumentFixture::TearDown();
    }
    // The ids are 20 equal bytes each and differ between the two entries, so an id tells which row
    // was chosen.
    const QVector<CertificateInfo> two{Certificate("Alice", "Root A", std::string(20, '\x11')),
                                       Certificate("Bob", "Root B", std::string(20, '\x22'))};
    std::unique_ptr<PdfDocument> document;
    QStringList notices;
};

TEST_F(SignaturesDialogTest, TableAndSignButton)
{
    SignaturesDialog d(two, document.get(), nullptr);
    EXPECT_EQ(d.windowTitle(), "Signatures");
    EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
    ASSERT_EQ(d.Table()->rowCount(), 2);
    EXPECT_EQ(d.Table()->item(0, 0)->text(), "Alice");
    EXPECT_EQ(d.Table()->item(1, 1)->text(), "Root B");
    EXPECT_EQ(d.Table()->horizontalHeaderItem(0)->text(), "Issued To");
    EXPECT_EQ(d.Table()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    // Rows stay in the order of the list, so row 1 stands for two[1] in the last check of this
    // test.
    EXPECT_FALSE(d.Table()->isSortingEnabled());
    EXPECT_FALSE(d.Table()->verticalHeader()->isVisible());
    EXPECT_FALSE(d.SignButton()->isEnabled());
    EXPECT_FALSE(d.DefaultCheckBox()->isChecked());
    // With no row chosen the dialog returns an empty certificate, which a caller can tell by its
    // empty id.
    EXPECT_TRUE(d.GetSelectedCertificate().id.empty());
    d.Table()->selectRow(1);
    EXPECT_TRUE(d.SignButton()->isEnabled());
    EXPECT_EQ(d.GetSelectedCertificate().id, two[1].id);
}

// A certificate the store lists with a reason is greyed with the reason as
// its tip and cannot be chosen; when no certificate can sign the signing
// road says why, naming each.
TEST_F(SignaturesDialogTest, ACertificateListedWithAReasonIsGreyed)
{
    QVector<CertificateInfo> list = two;
    // The reason is a bare clause. The tip and the summary text add the words in front of it and
    // the full stop.
    list[0].unusable = L"its key usage does not allow signing";
    SignaturesDialog d(list, document.get(), nullptr);
    EXPECT_FALSE(d.Table()->item(0, 0)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(d.Table()->item(0, 1)->toolTip(), "This certificate cannot sign: its key usage does not allow signing.");
    EXPECT_TRUE(d.Table()->item(1, 0)->flags() & Qt::ItemIsEnabled);
    // Moving the current cell from code reaches the greyed row all the same, so Sign must depend
    // on more than the current row.
    d.Table()->setCurrentCell(0, 0);
    EXPECT_FALSE(d.SignButton()->isEnabled());
    d.Table()->selectRow(1);
    EXPECT_TRUE(d.SignButton()->isEnabled());

    // One usable certificate, Bob's, is enough to leave the text empty.
    EXPECT_TRUE(NoSigningCertificateText(list).isEmpty());
    EXPECT_TRUE(NoSigningCertificateText({}).isEmpty());  // the chooser says so
    list[1].unusable = L"it expired on 2020-01-01";
    // Now that both have a reason, the text lists them in the order of the list, one line for
    // each.
    EXPECT_EQ(NoSigningCertificateText(list), "None of your certificates can sign:\n"
                                              "Alice: its key usage does not allow signing.\n"
                                              "Bob: it expired on 2020-01-01.");
}

TEST_F(SignaturesDialogTest, ACertificateThatCannotSignKeepsTheDialogOpen)
{
    // Used after Cancel to show that no options file was written.
    const QString optionsFile = SignatureOptions::GetDefaultPath();
    // The outcome must be the same with a document and without one: the dialog also takes null and
    // still gives the notice.
    for (PdfDocument* doc : {document.get(), static_cast<PdfDocument*>(nullptr)}) {
        SCOPED_TRACE(doc != nullptr ? "document" : "no document");
        notices.clear();
        SignaturesDialog d(two, doc, nullptr);
        d.DefaultCheckBox()->setChecked(true);
        // Read while the dialog is open and right after Sign, because the Cancel that follows
        // would hide the difference.
        bool open = false, cleared = false, signDisabled = false;
        const int result = WhileModal(
            [&](QDialog*) {
                d.Table()->selectRow(0);
                // The entry was made up in the test and cannot sign, so Sign gives the token
                // notice, drops the selection and returns to the dialog.
                d.SignButton()->click();
                open = d.isVisible();
                // The current row and the selection are separate in Qt's table, so both must be
                // gone before the row counts as not chosen.
                cleared = d.Table()->currentRow() < 0 && d.Table()->selectedItems().isEmpty();
                signDisabled = !d.SignButton()->isEnabled();
                d.CancelButton()->click();
            },
            [&] { return d.ChooseCertificate(); });
        // ChooseCertificate returns 2 for Cancel; a certificate accepted for signing gives 0, as
        // in the tests further down.
        EXPECT_EQ(result, 2);
        EXPECT_TRUE(open);
        EXPECT_TRUE(cleared);
        EXPECT_TRUE(signDisabled);
        EXPECT_EQ(notices, QStringList{SignaturesDialog::TokenMessage()});
        // Nothing is stored on Cancel, even with "Save as Default" checked.
        EXPECT_FALSE(QFile::exists(optionsFile));
    }
}

TEST_F(SignaturesDialogTest, EmptyListAndTheChooser)
{
    SignaturesDialog d({}, document.get(), nullptr);
    EXPECT_EQ(d.Table()->rowCount(), 0);
    EXPECT_FALSE(d.SignButton()->isEnabled());
    // Escape gives the same 2 as the Cancel button.
    EXPECT_EQ(WhileModal([](QDialog* shown) { QTest::keyClick(shown, Qt::Key_Escape); },
                         [&] { return d.ChooseCertificate(); }),
              2);

    // The signing road's chooser runs this dialog: cancelled, it chooses nothing.
    CertificateInfo chosen = two[0];
    // The chooser turns the dialog's result into a bool, and a rejected dialog gives false.
    const bool ok = WhileModal([](QDialog* shown) { shown->reject(); },
                               [&] { return ChooseSigningCertificate(two, document.get(), nullptr, chosen); });
    EXPECT_FALSE(ok);
}

// A password-protected file of the store is a row by its file name; Sign
// asks for its password (again, saying so, after a wrong one) and the row
// then shows the certificate inside; Cancel at the prompt leaves it locked.
TEST_F(SignaturesDialogTest, ALockedFileAsksForItsPasswordWhenChosen)
{
    namespace COS = Corvane::Varn::COS;
    // The store's settings are shared by the whole program, so they are kept here and put back at
    // the end of the test.
    const COS::CertStoreSettings saved = COS::GetCertStoreSettings();
    const std::filesystem::path my = env.Root() / "my";
    std::filesystem::create_directories(my);
    std::filesystem::copy_file(std::filesystem::path(TAVRO_TEST_DATA) / "sign/rsa.p12", my / "signer.p12");
    // The folder is given with a slash at its end, and the trusted folder is carried over
    // unchanged.
    COS::SetCertStoreSettings({Corvane::Bast::StrToWStr(my.string() + "/"), saved.trustedFolder, false});
    const QVector<CertificateInfo> list = document->GetSigningCertificates();
    ASSERT_EQ(list.size(), 1);
    // The entry names the file it could not open, which marks it as locked.
    ASSERT_FALSE(list[0].lockedFile.empty());

    // Both rounds start from the same list, in which the file is still locked, so the password
    // given in one round does not help the other.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "password");
        QList<bool> prompts;
        // The flag tells the user that the last password was wrong. It is false at the first
        // prompt and true at the second, so a wrong answer followed by the right one records
        // {false, true}.
        SetCertificatePasswordPrompt([&](const QString& file, bool wrongBefore, QWidget*) -> std::optional<QString> {
            EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("signer.p12"));
            prompts << wrongBefore;
            // An empty optional means the user cancelled, which is different from an empty
            // password.
            if (cancel) return std::nullopt;
            return prompts.size() == 1 ? QStringLiteral("wrong") : QStringLiteral("rsa-pass");
        });
        // A copy, not a reference: saving the default changes the shared object, and the copy
        // restores it at the end of the round.
        const SignatureOptions savedOptions = SignatureOptions::GetInstance();
        // Removed first, so that a file found later was written in this round.
        QFile::remove(SignatureOptions::GetDefaultPath());
        SignaturesDialog d(list, document.get(), nullptr);
        d.DefaultCheckBox()->setChecked(true);
        EXPECT_EQ(d.Table()->item(0, 0)->text(), QStringLiteral("signer.p12"));
        const int result = WhileModal(
            [&](QDialog*) {
                d.Table()->selectRow(0);
                d.SignButton()->click();
                // After a cancelled prompt the dialog is still open and has to be closed here, or
                // exec would not return. After the right password Sign has closed it already.
                if (d.isVisible()) d.CancelButton()->click();
            },
            [&] { return d.ChooseCertificate(); });
        if (cancel) {
            EXPECT_EQ(result, 2);
            EXPECT_EQ(prompts, QList<bool>{false});
            // The entry is unchanged after a cancelled prompt, so the user may press Sign again
            // and be asked anew.
            EXPECT_FALSE(d.GetSelectedCertificate().lockedFile.empty());
            EXPECT_EQ(d.Table()->item(0, 0)->text(), QStringLiteral("signer.p12"));
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(prompts, (QList<bool>{false, true}));
            // The selected entry is now the certificate from inside the file, with no locked file
            // and with its real name, and the row has followed it.
            const CertificateInfo chosen = d.GetSelectedCertificate();
            EXPECT_TRUE(chosen.lockedFile.empty());
            EXPECT_EQ(chosen.issuedTo, L"Tavro RSA Signer");
            EXPECT_EQ(d.Table()->item(0, 0)->text(), QStringLiteral("Tavro RSA Signer"));
            // The document accepts the unlocked entry, so the choice can be used for signing and
            // not just shown.
            EXPECT_TRUE(document->CheckCertificate(chosen));
            // Saved as the default: the signing type and the certificate,
            // its serial number as hexadecimal digits.
            QFile file(SignatureOptions::GetDefaultPath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString xml = QString::fromUtf8(file.readAll());
            EXPECT_TRUE(xml.contains(QStringLiteral(">DigSigOnly<"))) << xml.toStdString();
            EXPECT_TRUE(xml.contains(QStringLiteral(">Tavro RSA Signer<"))) << xml.toStdString();
            // The id holds raw bytes and the file holds hexadecimal digits, two for each byte: a
            // byte of 0x1f becomes "1f". The search ignores case, since either form is the same
            // number.
            const QString serial = QString::fromLatin1(QByteArray::fromStdString(chosen.id).toHex());
            // Checked first, because an empty serial would reduce the search below to "><", which
            // proves nothing.
            EXPECT_FALSE(serial.isEmpty());
            EXPECT_TRUE(xml.contains(QStringLiteral(">%1<").arg(serial), Qt::CaseInsensitive)) << xml.toStdString();
        }
        // The box "Save as Default" takes effect when Sign succeeds; with a cancelled prompt no
        // file appears although the box is checked.
        EXPECT_EQ(QFile::exists(SignatureOptions::GetDefaultPath()), !cancel);
        SignatureOptions::GetInstance() = savedOptions;
        EXPECT_TRUE(notices.isEmpty());
    }
    // The prompt refers to variables of the loop, so it must not stay installed once they are
    // gone.
    SetCertificatePasswordPrompt({});
    COS::SetCertStoreSettings(saved);
}

// A certificate named in other scripts is listed, chosen and saved as the
// default with its names as written.
TEST_F(SignaturesDialogTest, ACertificateNamedInOtherScriptsIsListedAndSavedAsWritten)
{
    namespace COS = Corvane::Varn::COS;
    const COS::CertStoreSettings saved = COS::GetCertStoreSettings();
    const std::filesystem::path my = env.Root() / "my";
    std::filesystem::create_directories(my);
    std::filesystem::copy_file(std::filesystem::path(TAVRO_TEST_DATA) / "sign/scripts.p12", my / "scripts.p12");
    COS::SetCertStoreSettings({Corvane::Bast::StrToWStr(my.string() + "/"), saved.trustedFolder, false});
    // Gives the right password each time, so this test goes straight to the names.
    SetCertificatePasswordPrompt(
        [](const QString&, bool, QWidget*) -> std::optional<QString> { return QStringLiteral("scripts-pass"); });
    const SignatureOptions savedOptions = SignatureOptions::GetInstance();
    QFile::remove(SignatureOptions::GetDefaultPath());
    // Cyrillic, Chinese and Arabic in one name, so no single 8-bit code page could carry it
    // through unharmed.
    const QString name = QString::fromUtf8("Иван Петров 张伟 مريم");

    SignaturesDialog d(document->GetSigningCertificates(), document.get(), nullptr);
    ASSERT_EQ(d.Table()->rowCount(), 1);
    d.DefaultCheckBox()->setChecked(true);
    const int result = WhileModal(
        [&](QDialog*) {
            d.Table()->selectRow(0);
            d.SignButton()->click();
            if (d.isVisible()) d.CancelButton()->click();
        },
        [&] { return d.ChooseCertificate(); });
    EXPECT_EQ(result, 0);
    // The row shows the name from the certificate, which replaced the file name once the password
    // was accepted.
    EXPECT_EQ(d.Table()->item(0, 0)->text(), name);
    // Issuer and subject are the same here, so both columns must show the name.
    EXPECT_EQ(d.Table()->item(0, 1)->text(), name) << "self-signed";
    // The name must also survive as a wide string in the certificate entry, not just in the
    // table's text.
    EXPECT_EQ(QString::fromStdWString(d.GetSelectedCertificate().issuedTo), name);
    QFile file(SignatureOptions::GetDefaultPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    // The file must hold the characters themselves; names written as question marks or as numeric
    // escapes would not match.
    EXPECT_TRUE(xml.contains(QStringLiteral(">%1<").arg(name))) << xml.toStdString();

    // The options, the prompt and the store's settings are shared by the whole program, so each is
    // put back for the tests that follow.
    SignatureOptions::GetInstance() = savedOptions;
    SetCertificatePasswordPrompt({});
    COS::SetCertStoreSettings(saved);
    EXPECT_TRUE(notices.isEmpty());
}

}  // namespace
}  // namespace Tavro::Test

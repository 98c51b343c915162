// What the user is shown of a document's signatures: each signature's status
// from the verified certificate and the signed bytes, the chain texts, the
// signing time's offset, and the document's overall status through edits
// and saves.
#include "Wrappers/SignedDocumentFixture.h"

#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/UndoCommand.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/cos/Document.h"
#include "varn/cos/SignatureFields.h"
#include "varn/cos/sign/CertStore.h"
#include "varn/dal/Content.h"
#include "varn/io/File.h"
#include "varn/io/SafeSave.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::TestPage;
namespace Bast = Corvane::Bast;
namespace COS = Corvane::Varn::COS;
namespace IO = Corvane::Varn::IO;
namespace fs = std::filesystem;

using PdfDocumentSignaturesTest = Tavro::Test::SignedDocumentFixture;

TEST_F(PdfDocumentSignaturesTest, UnsignedDocumentHasNone)
{
    // Status 0 means no signature at all. The tests below meet the others: 1 for valid, 2 for a
    // reservation and 3 for invalid.
    PdfDocument doc(Put("plain.pdf", Tavro::Test::MakePdf({TestPage{}})), QString(), nullptr);
    EXPECT_TRUE(doc.GetSignaturesInfo().isEmpty());
    EXPECT_EQ(doc.GetSignaturesStatus(), 0);
    EXPECT_FALSE(doc.HasSignatures());
}

// The status goes from 1 to 2 with the edit and stays at 2 after the save, since the signature
// then covers only part of the file.
TEST_F(PdfDocumentSignaturesTest, TrustedSignatureIsValidUntilAnEditAndAgainAfterTheSave)
{
    const QString path = Signed("signed.pdf");
    PdfDocument doc(path, QString(), nullptr);
    ASSERT_TRUE(doc.HasSignatures());
    QVector<SignatureInfo> info = doc.GetSignaturesInfo();
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info[0].status, 1);
    EXPECT_FALSE(info[0].signatureInvalid);
    EXPECT_TRUE(info[0].coversWholeDocument);
    EXPECT_EQ(info[0].fieldName, QStringLiteral("Signature1"));
    ASSERT_EQ(info[0].certificates.size(), 1);
    EXPECT_FALSE(info[0].signerName.isEmpty());
    EXPECT_EQ(info[0].signerName, info[0].certificates[0].name) << "the signer is the certificate's";
    EXPECT_TRUE(info[0].certificates[0].errors.isEmpty());
    EXPECT_EQ(doc.GetSignaturesStatus(), 1);

    // The snapshot comes before the change, so the state it keeps is the one the signature still
    // covers.
    doc.TakeSnapshot();
    {
        auto lock = doc.Lock();
        auto native = doc.GetNativeDocument();
        const auto content = native->GetCore()->GetContent(native->GetPage(1)->GetHandle());
        content->DeleteOperator(std::next(content->Begin()));
    }
    info = doc.GetSignaturesInfo();
    // The status drops as soon as the content changes in memory, before anything is written to the
    // file.
    EXPECT_EQ(info[0].status, 2);
    EXPECT_FALSE(info[0].coversWholeDocument);
    EXPECT_EQ(doc.GetSignaturesStatus(), 2);

    Bast::Errors errors;
    doc.Save(&errors);
    ASSERT_TRUE(errors.empty()) << Bast::U16ToU8(errors.ToString(true));
    // Checked again: the signed bytes still verify but no longer end the file.
    info = doc.GetSignaturesInfo();
    // Saving must keep the signature in the document, even though it covers less than the whole.
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info[0].status, 2);
    EXPECT_FALSE(info[0].coversWholeDocument);
    // This holds only if the save leaves the signed bytes as they were. If it changed them, the
    // signature would be invalid with status 3, like the tampered file in the next test.
    EXPECT_FALSE(info[0].signatureInvalid);
}

TEST_F(PdfDocumentSignaturesTest, AnUntrustedRootIsAReservationChangedBytesMakeItInvalid)
{
    const QString path = Signed("signed.pdf");
    // One signed byte changed (inside the page content, same length).
    std::string bytes = Bytes(path);
    // The search works on the raw file, so the page content has to be stored uncompressed; the
    // assertion stops the test if the text is not found.
    const std::size_t at = bytes.find("1 1 1 1 re f");
    ASSERT_NE(at, std::string::npos);
    // One digit replaces another, so no offset or length in the file moves and only the signed
    // content differs.
    bytes[at] = '2';
    const QString tampered = Put("tampered.pdf", bytes);
    struct Case {
        bool trusted;
        bool changed;
        int status;
        bool warned;  // the untrusted root among the warnings, no error
    };
    // Changed bytes give 3 whatever the trust. With unchanged bytes, trust decides between 1 and
    // 2. The warning depends on trust alone, so it also appears for the changed file under an
    // untrusted root.
    const Case cases[] = {{false, false, 2, true}, {true, false, 1, false}, {false, true, 3, true}, {true, true, 3, false}};
    for (const Case& c : cases) {
        // Trust is set before the document is opened, so whatever is checked from then on sees
        // this case's setting.
        Trust(c.trusted);
        PdfDocument doc(c.changed ? tampered : path, QString(), nullptr);
        const QVector<SignatureInfo> info = doc.GetSignaturesInfo();
        ASSERT_EQ(info.size(), 1);
        EXPECT_EQ(info[0].status, c.status) << c.trusted << c.changed;
        EXPECT_EQ(info[0].signatureInvalid, c.changed) << c.trusted << c.changed;
        ASSERT_EQ(info[0].certificates.size(), 1);
        // An untrusted root belongs to the warnings; the certificate's error list stays empty in
        // all four cases.
        EXPECT_TRUE(info[0].certificates[0].errors.isEmpty()) << c.trusted << c.changed;
        EXPECT_EQ(!info[0].certificates[0].warnings.isEmpty(), c.warned) << c.trusted << c.changed;
        // With a single signature, the document's overall status equals that signature's.
        EXPECT_EQ(doc.GetSignaturesStatus(), c.status);
    }
}

// A change that breaks a signature covering the whole document asks
// first; declining leaves document and stack as they were, and once the
// signature no longer covers the document nothing is asked.
class DeleteFirstOperator : public SignedDocChangeStateUndoCommand {
public:
    explicit DeleteFirstOperator(PdfDocument* doc) : SignedDocChangeStateUndoCommand(doc, nullptr, nullptr) {}

protected:
    // This is the change itself. When the question is declined it must have no effect, which the
    // test sees from the coverage flag.
    void Apply() override
    {
        auto lock = GetPdfDocument()->Lock();
        auto native = GetPdfDocument()->GetNativeDocument();
        const auto content = native->GetCore()->GetContent(native->GetPage(1)->GetHandle());
        // Entries of type Null at the front are passed over, so each run removes a real operator.
        // The page must still hold one, because the iterator is used for the deletion without
        // another check against the end.
        auto it = content->Begin();
        while (it != content->End() && (*it)->GetType() == Corvane::Varn::ADP::Content::Code::Null) ++it;
        content->DeleteOperator(it);
    }
    // The test only pushes commands and never undoes or redoes them, so these two have nothing to
    // do.
    void Reapply() override {}
    void Revert() override {}
};

TEST_F(PdfDocumentSignaturesTest, ChangingASignedDocumentAsksFirst)
{
    PdfDocument doc(Signed("signed.pdf"), QString(), nullptr);
    int asked = 0;
    int answer = QuestionMessageDialog::No;
    // The asker takes the place of the dialog and returns the current value of answer, which it
    // holds by reference. The previous asker is kept to be put back, since this one refers to
    // local variables of the test.
    const auto old = QuestionMessageDialog::SetAsker([&](const QString& text, int buttons, int focus, const QString&,
                                                         QWidget*) {
        ++asked;
        EXPECT_TRUE(text.contains(QStringLiteral("Digital Signature(s)")));
        EXPECT_EQ(buttons, QuestionMessageDialog::Yes | QuestionMessageDialog::No);
        // The focus is on No, so accepting the dialog's default does not change the signed
        // document.
        EXPECT_EQ(focus, QuestionMessageDialog::No);
        return answer;
    });
    UndoStack stack(PdfDocument::kUndoDepth, nullptr);
    // Cancel is not among the buttons offered, but as an answer it must decline just as No does.
    for (int declined : {QuestionMessageDialog::No, QuestionMessageDialog::Cancel}) {
        answer = declined;
        EXPECT_FALSE(stack.Push(new DeleteFirstOperator(&doc)));
    }
    EXPECT_EQ(asked, 2);
    // A declined command leaves no entry on the stack and no undo step in the document.
    EXPECT_EQ(stack.GetCount(), 0);
    EXPECT_EQ(doc.GetUndoStepCount(), 0u);
    EXPECT_TRUE(doc.GetSignaturesInfo()[0].coversWholeDocument) << "nothing changed";

    answer = QuestionMessageDialog::Yes;
    EXPECT_TRUE(stack.Push(new DeleteFirstOperator(&doc)));
    // Two declined questions and this accepted one make three.
    EXPECT_EQ(asked, 3);
    // The first accepted change ended the coverage, so there is nothing left to ask about. The
    // count stays at 3 while the stack grows to 2.
    EXPECT_TRUE(stack.Push(new DeleteFirstOperator(&doc)));
    EXPECT_EQ(asked, 3) << "the signature no longer covers the document";
    EXPECT_EQ(stack.GetCount(), 2);
    // The checks above are all EXPECT, which let the test run on after a failure, so this line is
    // still reached.
    QuestionMessageDialog::SetAsker(old);
}

TEST(PdfDocumentSignatureTexts, ChainBitsGiveTheirTextsInTableOrder)
{
    EXPECT_TRUE(PdfDocument::ChainErrorTexts(0).isEmpty());
    // The order in which the bits are combined here has no influence; the texts follow the
    // function's own table.
    const QStringList errors = PdfDocument::ChainErrorTexts(COS::ChainError::kRevocationStatusUnknown |
                                                            COS::ChainError::kPartialChain |
                                                            COS::ChainError::kExplicitDistrust);
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[0], QStringLiteral("The revocation status of the certificate or one of the certificates in the "
                                        "certificate chain is unknown."));
    // Bit 26 is listed before bit 16.
    EXPECT_EQ(errors[1], QStringLiteral("The certificate is explicitly distrusted."));
    EXPECT_EQ(errors[2], QStringLiteral("The certificate chain is not complete."));
    // Bits without a text add nothing.
    EXPECT_TRUE(PdfDocument::ChainErrorTexts(std::uint64_t(1) << 1 | std::uint64_t(1) << 40).isEmpty());
    // Notes have a bit set and a function of their own, apart from the errors.
    const QStringList notes = PdfDocument::ChainInfoTexts(COS::ChainInfo::kSelfSigned);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0], QStringLiteral("This certificate is self-signed."));
}

// A certificate record is told by its kind: the certificate store's chain
// bits, OpenSSL's verification codes, or nothing but its name.
TEST(PdfDocumentSignatureTexts, CertificateRecordsAreToldByTheirKind)
{
    COS::SignerStatus signer;
    signer.commonName = L"Signer";
    // The same three bits are read for each kind. Bits 2 and 10 have a text in both tables but a
    // different one in each; bit 62 has one only for kind 1, so kind 0 gives two errors and kind 1
    // gives three.
    signer.chainErrors = std::uint64_t(1) << 2 | std::uint64_t(1) << 10 | std::uint64_t(1) << 62;
    // Bit 3 also changes its meaning: self-signed for kind 0, a key usage note for kind 1.
    signer.chainInfo = 1u << 3;
    struct Case {
        std::uint32_t kind;
        QStringList errors, notes;
    };
    // Kind 7 is unknown, so its bits are not interpreted and only the name remains.
    const Case cases[] = {
        {0,
         {QStringLiteral("Trust for this certificate or one of the certificates in the certificate chain has been "
                         "revoked."),
          QStringLiteral("The certificate or one of the certificates in the certificate chain has a basic "
                         "constraints extension, and either the certificate cannot be used to issue other "
                         "certificates, or the chain path length has been exceeded.")},
         {QStringLiteral("This certificate is self-signed.")}},
        {1,
         {QStringLiteral("Unable to get issuer certificate. This occurs if the issuer certificate of an untrusted "
                         "certificate cannot be found."),
          QStringLiteral("Certificate has expired. The 'notAfter' date is before the current time."),
          QStringLiteral("Proxy subject name violation.")},
         {QStringLiteral("Key usage does not include certificate signing. The current candidate issuer certificate "
                         "was rejected because its keyUsage extension does not permit certificate signing.")}},
        {7, {}, {}},
    };
    for (const Case& c : cases) {
        // The field named reserved carries the kind that decides how the bits are read.
        signer.reserved = c.kind;
        const SignatureCertificateInfo info = PdfDocument::DescribeCertificate(signer);
        EXPECT_EQ(info.name, QStringLiteral("Signer")) << c.kind;
        EXPECT_EQ(info.errors, c.errors) << c.kind;
        EXPECT_EQ(info.notes, c.notes) << c.kind;
        if (c.kind != 0) {
            EXPECT_TRUE(info.warnings.isEmpty()) << c.kind;
        }
    }
    // Every OpenSSL code with a text, and no other: bits 0, 5, 22 and 41 have none.
    EXPECT_EQ(PdfDocument::VerifyErrorTexts(~std::uint64_t(0)).size(), 59);
    // Bit 41 needs the 64-bit operand, because shifting a 32-bit value that far is undefined.
    EXPECT_TRUE(PdfDocument::VerifyErrorTexts(1u | 1u << 5 | 1u << 22 | std::uint64_t(1) << 41).isEmpty());
    // With all 32 bits set only four notes come back; the other bits add nothing.
    EXPECT_EQ(PdfDocument::VerifyNoteTexts(~0u).size(), 4);
}

TEST(PdfDocumentSignatureTexts, SigningTimeOffsetCountsSignedHoursAndMinutes)
{
    struct Case {
        int hours, minutes, seconds;
    };
    // The offset is hours * 3600 + minutes * 60, and both parts carry the sign: -5 and -30 give
    // -18000 - 1800 = -19800. With 0 hours only the minutes can hold the sign, so 0 and -30 must
    // give -1800.
    const Case cases[] = {{0, 0, 0}, {5, 30, 19800}, {-5, -30, -19800}, {0, 30, 1800}, {0, -30, -1800}, {14, 0, 50400}};
    for (const Case& c : cases)
        EXPECT_EQ(PdfDocument::UtcOffsetSeconds(c.hours, c.minutes), c.seconds) << c.hours << ":" << c.minutes;
}

}  // namespace

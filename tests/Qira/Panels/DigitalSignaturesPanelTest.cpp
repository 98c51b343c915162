// The digital signatures panel: the detail texts of a record, the colours,
// document texts shown as plain text with the verified signer first, and
// the cards of a signed document through an edit and its undo.
#include <QLabel>
#include <QScrollBar>
#include <QTextDocument>

#include <cmath>

#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/UndoCommand.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Panels/DigitalSignaturesPanel.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Wrappers/SignedDocumentFixture.h"
#include "varn/dal/Content.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::TestPage;

// Only the members set here are fixed; the others keep the defaults of SignatureInfo, and the
// first texts test relies on those meaning no signing time, no invalid flag and no certificates.
SignatureInfo Record(const QString& field, int status)
{
    SignatureInfo r;
    r.fieldName = field;
    r.status = status;
    r.signerName = QStringLiteral("Test Signer");
    r.coversWholeDocument = true;
    return r;
}

TEST(DigitalSignatureTexts, DetailTextsFollowTheRecord)
{
    SignatureInfo r = Record(QStringLiteral("S"), 1);
    SignatureDetailTexts t = SignatureCardWidget::BuildDetailTexts(r);
    EXPECT_TRUE(t.tampered.isEmpty());
    EXPECT_TRUE(t.clock.isEmpty());
    EXPECT_EQ(t.modified, QStringLiteral("The document has not been modified since this signature was applied"));
    EXPECT_TRUE(t.details.isEmpty());

    r.signatureInvalid = true;
    r.hasSigningTime = true;
    // On its own this flag brings up the "has been modified" text, as the later step shows, so the
    // empty text expected below proves that an invalid signature suppresses it.
    r.coversWholeDocument = false;
    // The lists after the name are errors, then information. Certificate b has no errors, which
    // checks that an empty list leaves out its heading as well.
    r.certificates = {{QStringLiteral("a"), {QStringLiteral("E1"), QStringLiteral("E2")}, {QStringLiteral("I1")}},
                      {QStringLiteral("b"), {}, {QStringLiteral("I2")}}};
    t = SignatureCardWidget::BuildDetailTexts(r);
    EXPECT_EQ(t.tampered, QStringLiteral("The document has been tampered. The signature is not valid"));
    EXPECT_EQ(t.clock, QStringLiteral("Signing time is from the clock on the signer's computer"));
    // Tampered says it alone: nothing about later changes beside it.
    EXPECT_TRUE(t.modified.isEmpty());
    // Blocks come certificate by certificate, without the names a and b. A blank line follows each
    // heading and separates the blocks, and the text ends in a single newline.
    EXPECT_EQ(t.details, QStringLiteral("- Errors:\n\nE1\nE2\n\n- Information:\n\nI1\n\n- Information:\n\nI2\n"));
    // The bytes as signed, after a later change, the root not trusted: a
    // warning, not an error.
    r.signatureInvalid = false;
    // Warnings are the fourth member, after information, yet they are printed before it.
    r.certificates = {{QStringLiteral("a"), {}, {QStringLiteral("I1")}, {QStringLiteral("W1")}}};
    t = SignatureCardWidget::BuildDetailTexts(r);
    EXPECT_EQ(t.modified, QStringLiteral("The document has been modified since this signature was applied"));
    EXPECT_EQ(t.details, QStringLiteral("- Warnings:\n\nW1\n\n- Information:\n\nI1\n"));

    // The status picks the hue and the flag the opacity: true goes with alpha 153, false with 92.
    // Status 0 is fully transparent even with the flag set.
    EXPECT_EQ(SignatureStatusColor(1, true), QColor(80, 190, 0, 153));
    EXPECT_EQ(SignatureStatusColor(2, false), QColor(255, 170, 0, 92));
    EXPECT_EQ(SignatureStatusColor(3, true), QColor(191, 0, 0, 153));
    EXPECT_EQ(SignatureStatusColor(0, true).alpha(), 0);
}

class DigitalSignaturesPanelTest : public Tavro::Test::SignedDocumentFixture {
protected:
    void SetUp() override
    {
        SignedDocumentFixture::SetUp();
        InitScreenMetrics();
    }
};

// One undoable edit of page 1's content.
class DeleteFirstOperator : public SignedDocChangeStateUndoCommand {
public:
    explicit DeleteFirstOperator(PdfDocument* doc) : SignedDocChangeStateUndoCommand(doc, nullptr, nullptr) {}

protected:
    void Apply() override
    {
        // The lock is held to the end of the scope, so it covers both the lookup of the content
        // and the deletion.
        auto lock = GetPdfDocument()->Lock();
        auto native = GetPdfDocument()->GetNativeDocument();
        const auto content = native->GetCore()->GetContent(native->GetPage(1)->GetHandle());
        // Begin equals End on an empty page, where there is no operator to delete.
        if (content->Begin() != content->End()) content->DeleteOperator(content->Begin());
    }
    void Reapply() override {}
    // Since this does nothing, the return to status 1 that the test expects after Undo has to come
    // from the base command.
    void Revert() override {}
};

TEST_F(DigitalSignaturesPanelTest, CardsShowTheVerifiedSignerAndFollowEditsAndUndo)
{
    std::unique_ptr<MainDocView> view(
        MainDocView::Create(new PdfDocument(Signed("signed.pdf"), QString(), nullptr), nullptr, nullptr));
    PDFDigitalSignaturesPanel panel(nullptr);
    panel.SetMainDocView(view.get());
    ASSERT_NE(panel.GetCardColumn(), nullptr);
    // The list is taken once, before the edit. The later checks go through these same pointers, so
    // a refresh has to update the existing card and not replace it.
    const QVector<SignatureCardWidget*> cards = panel.GetCardColumn()->GetCards();
    ASSERT_EQ(cards.size(), 1);
    auto* pdf = qobject_cast<PdfDocument*>(view->GetDocument());
    EXPECT_EQ(cards[0]->GetFieldName(), QStringLiteral("Signature1"));
    EXPECT_EQ(cards[0]->GetTop()->GetStatus(), 1);
    EXPECT_EQ(cards[0]->GetTop()->GetSignerText(), pdf->GetSignaturesInfo()[0].signerName);
    // The panel is never shown here, so isVisible would be false whatever the card's state;
    // isHidden still tells an opened bottom part from a closed one.
    EXPECT_TRUE(cards[0]->GetBottom()->isHidden());

    // Answers Yes to any question raised while the command runs, so no dialog waits for a user.
    // The previous asker is kept and put back right after the command.
    const auto old = QuestionMessageDialog::SetAsker(
        [](const QString&, int, int, const QString&, QWidget*) { return int(QuestionMessageDialog::Yes); });
    ASSERT_TRUE(view->ExecuteCommand(new DeleteFirstOperator(pdf)));
    QuestionMessageDialog::SetAsker(old);
    // The test runs no event loop of its own before this check, so the card must be up to date by
    // the time ExecuteCommand returns.
    EXPECT_EQ(cards[0]->GetTop()->GetStatus(), 2);
    EXPECT_TRUE(cards[0]->GetBottom()->GetTexts().contains(
        QStringLiteral("The document has been modified since this signature was applied")));
    view->GetUndoStack()->Undo();
    EXPECT_EQ(cards[0]->GetTop()->GetStatus(), 1);
    EXPECT_TRUE(cards[0]->GetBottom()->GetTexts().contains(
        QStringLiteral("The document has not been modified since this signature was applied")));
    // Detaches the panel while the view is still alive; the view is destroyed after the panel, as
    // it was declared first.
    panel.SetMainDocView(nullptr);
}

TEST_F(DigitalSignaturesPanelTest, DocumentTextsArePlainAndEveryRecordGetsACard)
{
    SignatureInfo a = Record(QStringLiteral("A"), 1);
    a.signerName = QStringLiteral("<img src=\"x.png\">Mallory");
    a.claimedName = QStringLiteral("<b>Alice</b>");
    SignatureInfo b = Record(QStringLiteral("B"), 3);
    SigCardsContainerWidget column({a, b}, nullptr);
    ASSERT_EQ(column.GetCards().size(), 2);
    SignatureCardWidget* card = column.FindCard(QStringLiteral("A"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetTop()->GetSignerText(), a.signerName);
    // A QLabel defaults to AutoText, which would render the markup in these names as rich text.
    // The search is recursive, so labels in both parts of the card are covered.
    for (const QLabel* label : card->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
    bool claimShown = false;
    for (const QLabel* label : card->GetTop()->findChildren<QLabel*>())
        claimShown |= label->text() == QStringLiteral("Name in the signature (not verified): <b>Alice</b>");
    EXPECT_TRUE(claimShown) << "the dictionary's Name only as an unverified claim";

    // Refreshed by field name: a record in the middle and a new one at the
    // end each land on their own card.
    SignatureInfo m = Record(QStringLiteral("M"), 2);
    b.status = 1;
    // Matching by position would hand M's status 2 to card B. By name, B goes from 3 to 1, and M
    // gets a new card at the end although its record stands in the middle.
    column.UpdateSigDetailsAndStatus({a, m, b});
    ASSERT_EQ(column.GetCards().size(), 3);
    EXPECT_EQ(column.FindCard(QStringLiteral("B"))->GetTop()->GetStatus(), 1);
    EXPECT_EQ(column.GetCards().back()->GetFieldName(), QStringLiteral("M"));

    QSignalSpy pressed(&column, &SigCardsContainerWidget::CardPressed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
    QApplication::sendEvent(card->GetTop(), &enter);
    // Backspace must not count as a press: two keys are sent, but one signal is expected.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(card->GetTop(), &other);
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed[0][0].toString(), QStringLiteral("A"));
    EXPECT_FALSE(card->GetBottom()->isHidden());
    EXPECT_EQ(column.GetCurrentCard(), card);
}

// A signature the document no longer has loses its card at the next
// refresh; the others keep theirs.
TEST_F(DigitalSignaturesPanelTest, ACardGoesWithItsSignature)
{
    SigCardsContainerWidget column({Record(QStringLiteral("A"), 1), Record(QStringLiteral("B"), 1)}, nullptr);
    // B is made current so that its removal also tests the selection, which must become null and
    // not keep pointing at the removed card.
    column.SelectCard(QStringLiteral("B"));
    column.UpdateSigDetailsAndStatus({Record(QStringLiteral("A"), 2)});
    ASSERT_EQ(column.GetCards().size(), 1);
    EXPECT_EQ(column.GetCards()[0]->GetFieldName(), QStringLiteral("A"));
    EXPECT_EQ(column.GetCards()[0]->GetTop()->GetStatus(), 2);
    EXPECT_EQ(column.FindCard(QStringLiteral("B")), nullptr);
    EXPECT_EQ(column.GetCurrentCard(), nullptr);
}

// Opened, a card shows the whole of its chain's texts: the box is as tall
// as its text, with 10 above and below, at the first width and at a later
// one, and it never scrolls.
TEST_F(DigitalSignaturesPanelTest, DetailBoxFitsItsTextWhenShown)
{
    SignatureInfo r = Record(QStringLiteral("S"), 2);
    QStringList errors;
    for (int i = 0; i < 12; ++i)
        errors << QStringLiteral("The certificate chain ends in a root that is not trusted (%1)").arg(i);
    r.certificates = {{QStringLiteral("a"), errors, {QStringLiteral("Issued by a test authority")}}};
    SigCardsContainerWidget column({r}, nullptr);
    column.resize(UIScaled(300), UIScaled(400));
    // A child is visible only when its ancestors are shown, so the column must be shown before
    // isVisible says anything about the box.
    column.show();
    SignatureCardWidget* card = column.FindCard(QStringLiteral("S"));
    ASSERT_NE(card, nullptr);
    auto* box = card->GetBottom()->GetDetailBox();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible());
    for (const int width : {300, 500}) {
        column.resize(UIScaled(width), UIScaled(400));
        // Opens the card in the first pass only; toggling again at width 500 would close it.
        if (card->GetBottom()->isHidden()) card->ToggleDetails();
        // Layout changes arrive as posted events, so they are processed before any size is
        // measured.
        QApplication::processEvents();
        ASSERT_TRUE(box->isVisible()) << width;
        const QTextDocument* text = box->document();
        // The document's height depends on its wrap width, so the height check below means
        // something only if the text is laid out at the viewport's width.
        EXPECT_DOUBLE_EQ(text->textWidth(), box->viewport()->width()) << width;
        // The fractional text height is rounded up so the last line is not cut: with UIScaled(10)
        // equal to 10, a height of 241.3 gives 242 + 20 = 262.
        EXPECT_EQ(box->height(), int(std::ceil(text->size().height())) + 2 * UIScaled(10)) << width;
        EXPECT_GT(text->size().height(), 6 * box->fontMetrics().height()) << "wrapped over many lines";
        EXPECT_EQ(box->verticalScrollBar()->maximum(), 0) << width;
    }
}

}  // namespace

// Under the side panel's sheet, which gives every widget a dark background,
// a card's texts stand on the card's status colour, not in dark boxes.
TEST_F(DigitalSignaturesPanelTest, CardTextsStandOnTheCardsColour)
{
    QWidget panel;
    panel.setStyleSheet(QStringLiteral("QWidget{\tbackground-color: rgb(68, 68, 68);}"));
    SignatureInfo r = Record(QStringLiteral("S"), 2);
    // A very narrow name leaves most of the label empty, so the sampled pixel shows background and
    // not a glyph.
    r.signerName = QStringLiteral("i");
    TopCardWidget top(r, &panel);
    top.resize(UIScaled(300), top.sizeHint().height());
    panel.resize(top.size());
    panel.show();
    QApplication::processEvents();
    const QLabel* signer = top.findChild<QLabel*>();
    ASSERT_NE(signer, nullptr);
    const QImage picture = top.grab().toImage();
    // Right of the one-letter name, inside the name's own box.
    const QRect box = signer->geometry();
    const QColor inBox = picture.pixelColor(box.right() - UIScaled(4), box.center().y());
    // Samples the same column just above the label, clamped to the top row: unscaled, a label top
    // of 10 reads row 7, and a top of 2 reads row 0.
    const QColor card = picture.pixelColor(box.right() - UIScaled(4), box.top() - UIScaled(3) > 0 ? box.top() - UIScaled(3) : 0);
    EXPECT_EQ(inBox.name(), card.name());
    // The sheet's grey has red 68. Status 2's red of 255 blended over it, even at the fainter
    // alpha 92, gives about 135, so 100 separates the two.
    EXPECT_GT(inBox.red(), 100) << "the status colour, not the panel's dark grey";
}

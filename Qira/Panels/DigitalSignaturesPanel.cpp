/*
 * Turns the signature records of the PDF in the current view into a scrollable column of cards,
 * each with a coloured top half and a bottom half that folds away. SetMainDocView replaces the
 * whole column when the view changes; later refreshes re-read the records and pair them with cards
 * by field name. A press travels up as signals: the top half tells its card, the card toggles its
 * details and reports its field name, and the column forwards that name to the panel and marks the
 * card. Selection from outside comes down through direct calls and emits no press signal. The
 * column pointer may be null, so the panel tests it before each use.
 */
#include "Qira/Panels/DigitalSignaturesPanel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/ScrollBar.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace Corvane::Qira {

namespace {

// Texts of the document (names, chain texts) never become rich text.
QLabel* PlainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // QLabel by default guesses from the text whether it is rich, so a name containing markup
    // would be rendered instead of shown letter for letter.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    // The side panel's sheet gives every widget its dark background; a
    // card's texts stand on the card's own status colour.
    label->setStyleSheet(QStringLiteral("QLabel{background: transparent;}"));
    return label;
}

// Gives the key by which cards are found. A null pointer, an object that is not an AcroFormField
// and a field whose name cannot be read all end as an empty string, so callers need no error
// handling of their own.
QString FieldNameOf(const SignatureAcroFormPtr& signature)
{
    const auto* field = dynamic_cast<const AcroFormField*>(signature.get());
    if (field == nullptr) return QString();
    try {
        return field->GetName();
    } catch (const Bast::Errors&) {
        return QString();
    }
}

QString SigningTimeText(const SignatureInfo& record)
{
    return record.hasSigningTime ? record.signingTime.toString(Qt::TextDate) : QString();
}

// Returns an empty text when there is no claimed name or when it equals signerName, and
// TopCardWidget then hides the label. With signerName "Ann" and claimedName "Bob" the card shows
// both, the second one with the warning in front.
QString ClaimedNameText(const SignatureInfo& record)
{
    if (record.claimedName.isEmpty() || record.claimedName == record.signerName) return QString();
    return TopCardWidget::tr("Name in the signature (not verified): ") + record.claimedName;
}

}  // namespace

// Leaves a text empty when it does not apply, and BottomCardWidget makes no label or box for an
// empty one. An invalid signature with a signing time gets tampered and clock but no modified
// text; a valid one without a time that covers the whole document gets modified alone.
SignatureDetailTexts SignatureCardWidget::BuildDetailTexts(const SignatureInfo& record)
{
    SignatureDetailTexts texts;
    if (record.signatureInvalid)
        texts.tampered = SignatureCardWidget::tr("The document has been tampered. The signature is not valid");
    if (record.hasSigningTime)
        texts.clock = SignatureCardWidget::tr("Signing time is from the clock on the signer's computer");
    // A tampered signature says so alone: whether the file goes on after
    // the signed range says nothing about the changed bytes inside it.
    if (!record.signatureInvalid)
        texts.modified =
            record.coversWholeDocument
                ? SignatureCardWidget::tr("The document has not been modified since this signature was applied")
                : SignatureCardWidget::tr("The document has been modified since this signature was applied");
    // The messages of all the certificates are joined in one string, in record order. A single
    // certificate with error E and note N gives "- Errors:", a blank line, E, a blank line, "-
    // Information:", a blank line and N.
    for (const SignatureCertificateInfo& entry : record.certificates) {
        if (!entry.errors.isEmpty()) {
            texts.details += QStringLiteral("- Errors:\n\n");
            for (const QString& e : entry.errors) texts.details += e + QLatin1Char('\n');
        }
        if (!entry.warnings.isEmpty()) {
            // The blank line separates this block from what is already there, so a text that
            // starts with warnings has no empty line on top.
            if (!texts.details.isEmpty()) texts.details += QLatin1Char('\n');
            texts.details += QStringLiteral("- Warnings:\n\n");
            for (const QString& w : entry.warnings) texts.details += w + QLatin1Char('\n');
        }
        if (!entry.notes.isEmpty()) {
            if (!texts.details.isEmpty()) texts.details += QLatin1Char('\n');
            texts.details += QStringLiteral("- Information:\n\n");
            for (const QString& n : entry.notes) texts.details += n + QLatin1Char('\n');
        }
    }
    return texts;
}

QColor SignatureStatusColor(int status, bool top)
{
    // Both halves share a hue and differ in opacity: 153 of 255 is 60 percent for the top, 92 is
    // about 36 percent for the details below it.
    const int alpha = top ? 153 : 92;
    switch (status) {
    case 1: return QColor(80, 190, 0, alpha);
    case 2: return QColor(255, 170, 0, alpha);
    case 3: return QColor(191, 0, 0, alpha);
    default: return QColor(Qt::transparent);
    }
}

// ---------------------------------------------------------------- card halves

TopCardWidget::TopCardWidget(const SignatureInfo& record, QWidget* parent)
    : QWidget(parent), status(record.status)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(UIScaled(10));
    signer = PlainLabel(record.signerName, this);
    claimed = PlainLabel(ClaimedNameText(record), this);
    // A hidden label takes no room in the layout, so a card without a differing claimed name shows
    // no gap between signer and time.
    claimed->setVisible(!claimed->text().isEmpty());
    time = PlainLabel(SigningTimeText(record), this);
    column->addWidget(signer);
    column->addWidget(claimed);
    column->addWidget(time);
    // Without a focus policy the widget would get no key events, and the details could not be
    // opened from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TopCardWidget::Update(const SignatureInfo& record)
{
    status = record.status;
    signer->setText(record.signerName);
    claimed->setText(ClaimedNameText(record));
    claimed->setVisible(!claimed->text().isEmpty());
    time->setText(SigningTimeText(record));
    // The labels repaint themselves when their text changes, but the background is painted from
    // status, so a change of status alone needs this call.
    update();
}

QString TopCardWidget::GetSignerText() const { return signer->text(); }

// Reacts to the press, not the release, and to whichever mouse button it was. Presses on the
// labels arrive here too, since a plain text QLabel leaves them to its parent.
void TopCardWidget::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    emit TopCardTriggered();
}

void TopCardWidget::keyPressEvent(QKeyEvent* event)
{
    QWidget::keyPressEvent(event);
    // Key_Return is the main key and Key_Enter the one on the number pad.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) emit TopCardTriggered();
}

void TopCardWidget::paintEvent(QPaintEvent*)
{
    // Fills the whole widget whatever part was asked for; the labels have transparent backgrounds,
    // so the colour shows behind the text.
    QPainter(this).fillRect(rect(), SignatureStatusColor(status, true));
}

BottomCardWidget::BottomCardWidget(const SignatureInfo& record, QWidget* parent)
    : QWidget(parent), status(record.status)
{
    const SignatureDetailTexts texts = SignatureCardWidget::BuildDetailTexts(record);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(UIScaled(10));
    // The position in this array is the position in labels: 0 tampered, 1 clock, 2 modified.
    // Update builds the same array, and the two must keep the same order or a label would receive
    // another label's text.
    const QString* firsts[3] = {&texts.tampered, &texts.clock, &texts.modified};
    for (int i = 0; i < 3; ++i)
        if (!firsts[i]->isEmpty()) {
            labels[i] = PlainLabel(*firsts[i], this);
            column->addWidget(labels[i]);
        }
    if (!texts.details.isEmpty()) {
        detailBox = new BottomCardTextWidget(this);
        detailBox->setPlainText(texts.details);
        column->addWidget(detailBox);
    }
    column->addStretch();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void BottomCardWidget::Update(const SignatureInfo& record)
{
    status = record.status;
    const SignatureDetailTexts texts = SignatureCardWidget::BuildDetailTexts(record);
    const QString* firsts[3] = {&texts.tampered, &texts.clock, &texts.modified};
    for (int i = 0; i < 3; ++i)
        if (labels[i] != nullptr) labels[i]->setText(*firsts[i]);
    if (detailBox != nullptr) {
        detailBox->setPlainText(texts.details);
        // A hidden box has no settled width to wrap at, so its height is left to showEvent, which
        // fits it when the details open.
        if (detailBox->isVisible()) detailBox->FitHeight();
    }
    update();
}

QStringList BottomCardWidget::GetTexts() const
{
    QStringList out;
    for (QLabel* label : labels)
        if (label != nullptr && !label->text().isEmpty()) out << label->text();
    if (detailBox != nullptr) out << detailBox->toPlainText();
    return out;
}

BottomCardWidget::BottomCardTextWidget::BottomCardTextWidget(QWidget* parent) : TextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setWordWrapMode(QTextOption::WordWrap);
}

void BottomCardWidget::BottomCardTextWidget::FitHeight()
{
    document()->setTextWidth(viewport()->width());
    setFixedHeight(static_cast<int>(std::ceil(document()->size().height())) + 2 * UIScaled(10));
}

void BottomCardWidget::BottomCardTextWidget::showEvent(QShowEvent* event)
{
    // The details start hidden, so this is the first moment at which the box has a width worth
    // measuring.
    TextEdit::showEvent(event);
    FitHeight();
}

// A new width wraps the text anew.
void BottomCardWidget::BottomCardTextWidget::resizeEvent(QResizeEvent* event)
{
    TextEdit::resizeEvent(event);
    // FitHeight changes the height and so causes another resize event. That one has the old width,
    // and this test ends the chain there.
    if (isVisible() && event->size().width() != event->oldSize().width()) FitHeight();
}

void BottomCardWidget::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), SignatureStatusColor(status, false));
}

// ---------------------------------------------------------------- card

SignatureCardWidget::SignatureCardWidget(const SignatureInfo& record_, QWidget* parent)
    : QWidget(parent), fieldName(record_.fieldName), record(std::make_unique<SignatureInfo>(record_))
{
    // Both halves are built at once, the lower one hidden, so a new card starts closed and opening
    // it needs no further work on the record.
    top = new TopCardWidget(record_, this);
    bottom = new BottomCardWidget(record_, this);
    bottom->hide();
    connect(top, &TopCardWidget::TopCardTriggered, this, &SignatureCardWidget::OnTopCardPressed);
    auto* column = new QVBoxLayout(this);
    // With no margin and no spacing the two halves touch and read as one card.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    column->addWidget(bottom);
}

// Defined here and not in the header, where SignatureInfo is only declared: unique_ptr needs the
// complete type to delete the record.
SignatureCardWidget::~SignatureCardWidget() = default;

// Replaces the record and refreshes both halves, but leaves fieldName alone. That name is the
// card's identity, so the new record must belong to the same field; UpdateSigDetailsAndStatus
// ensures this by looking the card up by the record's name.
void SignatureCardWidget::Update(const SignatureInfo& newRecord)
{
    *record = newRecord;
    top->Update(newRecord);
    bottom->Update(newRecord);
}

void SignatureCardWidget::SetMarked(bool marked)
{
    top->marked = marked;
    bottom->marked = marked;
    top->update();
    bottom->update();
}

void SignatureCardWidget::OnTopCardPressed()
{
    // Toggling comes before the signal, so receivers find the details already in their new state.
    ToggleDetails();
    emit TopCardPressed(fieldName);
}

// Asks isHidden and not isVisible, because isVisible is also false while a parent is hidden, and a
// toggle on a closed panel would then open details that are already open.
void SignatureCardWidget::ToggleDetails() { bottom->setVisible(bottom->isHidden()); }

void SignatureCardWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Opening or closing the details changes the card's height, and this is how the column learns
    // that it may have to scroll.
    emit CardResized(this);
}

// ---------------------------------------------------------------- column

SigCardsContainerWidget::SigCardsContainerWidget(const QVector<SignatureInfo>& records, QWidget* parent)
    : QWidget(parent)
{
    scrollArea = new QScrollArea(this);
    scrollArea->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    scrollArea->setVerticalScrollBar(new ScrollBar(Qt::Vertical, scrollArea));
    scrollArea->setStyleSheet(QStringLiteral("QScrollArea{border: 0px solid transparent;margin: 0px;}"));
    auto* inner = new QWidget(scrollArea);
    inner->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    QPalette p = inner->palette();
    p.setBrush(QPalette::All, QPalette::Window, QColor(235, 235, 235));
    inner->setPalette(p);
    // A plain QWidget paints its palette's Window brush only with this flag set.
    inner->setAutoFillBackground(true);
    cardLayout = new QVBoxLayout;
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(UIScaled(10));
    for (const SignatureInfo& record : records) Insert(new SignatureCardWidget(record, inner));
    // Added after the first cards, the stretch takes the spare height and keeps a short list at
    // the top. Insert relies on it being the last item.
    cardLayout->addStretch();
    // The layout has to be in place before setWidget, as QScrollArea requires of the widget it is
    // given.
    inner->setLayout(cardLayout);
    scrollArea->setWidget(inner);
    // The inner widget follows the width of the viewport, so the cards wrap their texts to the
    // panel.
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scrollArea);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SigCardsContainerWidget::Insert(SignatureCardWidget* card)
{
    connect(card, &SignatureCardWidget::TopCardPressed, this, &SigCardsContainerWidget::OnCardPressed);
    // Queued so that the column scrolls after the layout has settled, not from inside a resize.
    // After a press, the card has also become current by then, so newly opened details come into
    // view.
    connect(card, &SignatureCardWidget::CardResized, this, &SigCardsContainerWidget::OnCardResized,
            Qt::QueuedConnection);
    // Before the stretch, when there is one.
    const int at = cardLayout->count() > 0 && cardLayout->itemAt(cardLayout->count() - 1)->spacerItem() != nullptr
                       ? cardLayout->count() - 1
                       : cardLayout->count();
    // While the constructor fills the column there is no stretch and cards are appended. Later,
    // two cards and the stretch make a count of 3, so the new card goes in at 2, behind the cards
    // and in front of the stretch.
    cardLayout->insertWidget(at, card);
}

void SigCardsContainerWidget::AddCard(const SignatureInfo& record)
{
    Insert(new SignatureCardWidget(record, scrollArea->widget()));
}

// Reads the cards from the layout, which is the one list of them, in the order shown. The stretch
// has no widget, so the cast yields null and it is passed over.
QVector<SignatureCardWidget*> SigCardsContainerWidget::GetCards() const
{
    QVector<SignatureCardWidget*> cards;
    for (int i = 0; i < cardLayout->count(); ++i)
        if (auto* card = qobject_cast<SignatureCardWidget*>(cardLayout->itemAt(i)->widget())) cards << card;
    return cards;
}

SignatureCardWidget* SigCardsContainerWidget::FindCard(const QString& fieldName) const
{
    for (SignatureCardWidget* card : GetCards())
        if (card->GetFieldName() == fieldName) return card;
    return nullptr;
}

void SigCardsContainerWidget::UpdateSigDetailsAndStatus(const QVector<SignatureInfo>& records)
{
    // By field name: a record without a card gets one, so no signature is
    // left out; a card whose signature the document no longer has goes, so
    // that none is shown with a result it no longer has.
    QSet<QString> names;
    // The names are gathered along the way, so the second loop can tell which cards had no record
    // in this round. An empty list of records removes all cards.
    for (const SignatureInfo& record : records) {
        names.insert(record.fieldName);
        if (SignatureCardWidget* card = FindCard(record.fieldName)) card->Update(record);
        else AddCard(record);
    }
    // GetCards returns a list of its own, so taking cards out of the layout does not disturb the
    // loop.
    for (SignatureCardWidget* card : GetCards())
        if (!names.contains(card->GetFieldName())) {
            // deleteLater keeps the object alive until control returns to the event loop, so the
            // QPointer would not yet be null and a leaving card would still count as current.
            if (card == currentCard) currentCard = nullptr;
            cardLayout->removeWidget(card);
            // Hidden at once, since the card would otherwise stay on screen outside the layout
            // until it is deleted.
            card->hide();
            card->deleteLater();
        }
}

// Keeps at most one card marked by clearing the old mark before setting the new one. Choosing the
// current card again leaves it marked, and null leaves no card current.
void SigCardsContainerWidget::MakeCurrent(SignatureCardWidget* card)
{
    if (currentCard) currentCard->SetMarked(false);
    currentCard = card;
    if (card != nullptr) card->SetMarked(true);
}

void SigCardsContainerWidget::OnCardPressed(const QString& fieldName)
{
    emit CardPressed(fieldName);
    // The card is looked up only after the signal, so if a receiver has rebuilt the cards, the
    // mark goes to the one that bears the name now.
    MakeCurrent(FindCard(fieldName));
}

void SigCardsContainerWidget::OnCardResized(SignatureCardWidget* card)
{
    // Only the current card may scroll the column; otherwise each card rewrapped by a change of
    // width would pull the view to itself. The pointer is compared before use because the queued
    // call can arrive after its card is gone, when currentCard is null.
    if (card == currentCard) scrollArea->ensureWidgetVisible(card, 50, 50);
}

void SigCardsContainerWidget::SelectCard(const QString& fieldName)
{
    if (fieldName.isEmpty()) {
        if (currentCard) currentCard->SetMarked(false);
        return;
    }
    // A name without a card changes nothing: the earlier mark and the scroll position stay.
    if (SignatureCardWidget* card = FindCard(fieldName)) {
        MakeCurrent(card);
        scrollArea->ensureWidgetVisible(card, 50, 50);
    }
}

void SigCardsContainerWidget::ToggleCardDetails(const QString& fieldName)
{
    if (SignatureCardWidget* card = FindCard(fieldName)) card->ToggleDetails();
}

// ---------------------------------------------------------------- panel

PDFDigitalSignaturesPanel::PDFDigitalSignaturesPanel(QWidget* parent)
    : RightSidePanel(tr("Digital Signatures"), QStringLiteral(":/Images/SidePanels/TabBar-Conversion-PDFDigitalSignatures.%1"),
                     parent)
{
    auto* content = new QVBoxLayout;
    const int ten = UIScaled(10);
    content->setContentsMargins(ten, ten, ten, ten);
    content->setSpacing(ten);
    auto* group = new GroupBox(tr("Existing Digital Signatures"), ContentWidget());
    group->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setSpacing(0);
    // The host lives as long as the panel and keeps the column's place in the group, so
    // SetMainDocView can swap columns without touching the rest of the layout.
    cardHost = new QWidget(group);
    cardHost->setMinimumWidth(UIScaled(280));
    auto* hostLayout = new QVBoxLayout(cardHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(0);
    groupLayout->addWidget(cardHost);
    content->addWidget(group);
    ContentWidget()->setLayout(content);
    FinishLayout(false);
}

void PDFDigitalSignaturesPanel::SetMainDocView(MainDocView* newView)
{
    // Without this, the undo stack of the view left behind would go on refreshing the cards of the
    // new one. view is a QPointer, so it is null if that view has been destroyed, and Qt has then
    // dropped its connections.
    if (view != nullptr) disconnect(view->GetUndoStack(), &UndoStack::CleanChanged, this, nullptr);
    if (column != nullptr) {
        cardHost->layout()->removeWidget(column);
        column->deleteLater();
        // The old column is deleted later, so the pointer is cleared now; the early returns below
        // would otherwise leave it pointing at a dying widget.
        column = nullptr;
    }
    view = newView;
    if (newView == nullptr) return;
    connect(newView->GetUndoStack(), &UndoStack::CleanChanged, this, &PDFDigitalSignaturesPanel::OnCleanStateChanged);
    auto* pdf = qobject_cast<PdfDocument*>(newView->GetDocument());
    // A document that is not a PdfDocument, or a view that is busy, gets no column, and the other
    // methods then do nothing.
    if (pdf == nullptr || newView->GetInteractionMode().busy != 0) return;
    column = new SigCardsContainerWidget(pdf->GetSignaturesInfo(), cardHost);
    cardHost->layout()->addWidget(column);
    connect(column, &SigCardsContainerWidget::CardPressed, this, &PDFDigitalSignaturesPanel::CardPressed);
}

void PDFDigitalSignaturesPanel::OnInteractionModeChanged(const InteractionMode& mode) { setEnabled(mode.busy == 0); }

// Ignores the flag: a change either way can alter the validation results, so both re-read the
// records.
void PDFDigitalSignaturesPanel::OnCleanStateChanged(bool)
{
    if (view == nullptr || column == nullptr) return;
    if (auto* pdf = qobject_cast<PdfDocument*>(view->GetDocument())) column->UpdateSigDetailsAndStatus(pdf->GetSignaturesInfo());
}

void PDFDigitalSignaturesPanel::AddSignatureCard(const SignatureAcroFormPtr&)
{
    // The records after the save name the new signature: it gets its card
    // at the end, the others are refreshed.
    OnCleanStateChanged(true);
}

void PDFDigitalSignaturesPanel::SelectSignatureCard(const SignatureAcroFormPtr& signature)
{
    // A null signature becomes an empty name, which SelectCard takes as the request to clear the
    // mark.
    if (column != nullptr) column->SelectCard(signature ? FieldNameOf(signature) : QString());
}

void PDFDigitalSignaturesPanel::ToggleSignatureDetails(const SignatureAcroFormPtr& signature)
{
    if (column != nullptr && signature) column->ToggleCardDetails(FieldNameOf(signature));
}

}  // namespace Corvane::Qira

#pragma once
// The "Digital Signatures" panel of the right dock: one card per signature
// of the current tab's document, coloured by its validation (green valid,
// amber not established, red invalid), with the signer from the verified
// certificate and the signing time; pressing a card opens its details. The
// cards are refreshed whenever the view's undo stack becomes clean or
// dirty. Every text from the document is shown as plain text.

#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include <memory>

#include "Qira/Panels/SidePanels.h"
#include "Qira/Wrappers/SignatureAcroForm.h"

class QLabel;
class QVBoxLayout;

namespace Corvane::Qira {

struct SignatureInfo;
class SignatureCardWidget;

// The four detail texts of a record (SignatureCardWidget::BuildDetailTexts):
// tampering, the signing time's source, modification since signing, and the
// chain's error and information texts.
struct SignatureDetailTexts {
    QString tampered;
    QString clock;
    QString modified;
    QString details;
};
// The fill of a card half with the status (transparent for others).
QColor SignatureStatusColor(int status, bool top);

class TopCardWidget : public QWidget {
    Q_OBJECT
public:
    TopCardWidget(const SignatureInfo& record, QWidget* parent);
    void Update(const SignatureInfo& record);
    int GetStatus() const { return status; }
    QString GetSignerText() const;
    bool marked = false;

signals:
    void TopCardTriggered();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int status;
    QLabel* signer;
    QLabel* claimed;
    QLabel* time;
};

class BottomCardWidget : public QWidget {
    Q_OBJECT
public:
    // The read-only box of the chain's texts: shown, it is as tall as its
    // text laid out at its width and 10 more above and below, so that the
    // card shows the whole of it.
    class BottomCardTextWidget : public TextEdit {
    public:
        explicit BottomCardTextWidget(QWidget* parent);
        void FitHeight();

    protected:
        void showEvent(QShowEvent* event) override;
        void resizeEvent(QResizeEvent* event) override;
    };

    BottomCardWidget(const SignatureInfo& record, QWidget* parent);
    void Update(const SignatureInfo& record);
    int GetStatus() const { return status; }
    // The texts shown, in order (the empty ones left out).
    QStringList GetTexts() const;
    BottomCardTextWidget* GetDetailBox() const { return detailBox; }
    bool marked = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int status;
    QLabel* labels[3] = {nullptr, nullptr, nullptr};
    BottomCardTextWidget* detailBox = nullptr;
};

class SignatureCardWidget : public QWidget {
    Q_OBJECT
public:
    SignatureCardWidget(const SignatureInfo& record, QWidget* parent);
    ~SignatureCardWidget() override;
    const QString& GetFieldName() const { return fieldName; }
    // The record the card shows now.
    const SignatureInfo& GetRecord() const { return *record; }
    TopCardWidget* GetTop() const { return top; }
    BottomCardWidget* GetBottom() const { return bottom; }
    void Update(const SignatureInfo& record);
    void SetMarked(bool marked);
    void ToggleDetails();
    // The four detail texts of a record.
    static SignatureDetailTexts BuildDetailTexts(const SignatureInfo& record);

signals:
    void TopCardPressed(const QString& fieldName);
    void CardResized(Corvane::Qira::SignatureCardWidget* card);

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    // The top half was pressed: the details open or close.
    void OnTopCardPressed();

private:
    QString fieldName;
    std::unique_ptr<SignatureInfo> record;
    TopCardWidget* top;
    BottomCardWidget* bottom;
};

// The scrollable column of cards. Records and fields are paired by the
// record's field name, and every record gets a card.
class SigCardsContainerWidget : public QWidget {
    Q_OBJECT
public:
    SigCardsContainerWidget(const QVector<SignatureInfo>& records, QWidget* parent);

    void UpdateSigDetailsAndStatus(const QVector<SignatureInfo>& records);
    // A card for a record not shown yet (a field just signed).
    void AddCard(const SignatureInfo& record);
    SignatureCardWidget* FindCard(const QString& fieldName) const;
    void SelectCard(const QString& fieldName);
    void ToggleCardDetails(const QString& fieldName);
    QVector<SignatureCardWidget*> GetCards() const;
    SignatureCardWidget* GetCurrentCard() const { return currentCard; }

signals:
    void CardPressed(const QString& fieldName);

private slots:
    void OnCardPressed(const QString& fieldName);
    void OnCardResized(Corvane::Qira::SignatureCardWidget* card);

private:
    void Insert(SignatureCardWidget* card);
    void MakeCurrent(SignatureCardWidget* card);

    QVBoxLayout* cardLayout;
    QScrollArea* scrollArea;
    QPointer<SignatureCardWidget> currentCard;
};

class PDFDigitalSignaturesPanel : public RightSidePanel {
    Q_OBJECT
public:
    explicit PDFDigitalSignaturesPanel(QWidget* parent);

    void SetMainDocView(MainDocView* view) override;
    void OnInteractionModeChanged(const InteractionMode& mode) override;
    // A card for the field just signed, at the end; a field that has a
    // card already is only refreshed.
    void AddSignatureCard(const SignatureAcroFormPtr& signature);
    // Marks the field's card and scrolls to it; null clears the mark.
    void SelectSignatureCard(const SignatureAcroFormPtr& signature);
    void ToggleSignatureDetails(const SignatureAcroFormPtr& signature);
    SigCardsContainerWidget* GetCardColumn() const { return column; }

signals:
    // The full name of the field whose card was pressed.
    void CardPressed(const QString& fieldName);

protected slots:
    void OnCleanStateChanged(bool state);

private:
    QPointer<MainDocView> view;
    QWidget* cardHost;
    SigCardsContainerWidget* column = nullptr;
};

}  // namespace Corvane::Qira

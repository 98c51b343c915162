#pragma once
// Signature fields on the page. An empty field shows a red "Sign here"
// arrow and, in the selection mode, a tooltip inviting a click; a click (or
// Return/Enter on the focused field) emits Clicked, which the controller
// turns into signing for an empty field. The signed look comes only once the
// signed file is written (ShowSignedPicture); ShowUnsignedLook takes it back.

#include <QGraphicsObject>
#include <QPainterPath>

#include "Qira/AcroForms/acroformfielditem.h"

namespace Corvane::Qira {

class SignatureWidgetItem : public QGraphicsObject {
    Q_OBJECT
public:
    SignatureWidgetItem(bool isSigned, const QVector<QImage>& pictures, const QRectF& rect, BasicPageItem* pageItem);
    QRectF boundingRect() const override { return rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void SetRect(const QRectF& r);
    void SetPictures(const QVector<QImage>& p) { pictures = p; }
    void SetState(int s) { state = s; }
    int GetState() const { return state; }
    bool IsSigned() const { return signedLook; }
    // Signed: no arrow, no tooltip, the arrow cursor; unsigned: the arrow,
    // the tooltip and the pointing hand.
    void SetSigned(bool value);
    // The tooltip an unsigned field shows in the selection mode.
    static QString UnsignedToolTip();

signals:
    void Clicked();
    void Deactivated();

public slots:
    void OnEditingPredictionMouseHoverEntered();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool signedLook;
    int state = 0;
    QVector<QImage> pictures;
    QRectF rect;
    QPainterPath arrow;
    BasicPageItem* pageItem;
};

class SignatureFormFieldMainViewItem : public MainViewAcroFormFieldItem {
    Q_OBJECT
public:
    SignatureFormFieldMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field, BasicPageItem* pageItem,
                                   QObject* parent = nullptr);
    ~SignatureFormFieldMainViewItem() override;

    void UpdateGeometry() override;
    void SetPictures(QVector<QImage> pictures) override;
    void UpdateState() override;
    void SetActive(bool active) override;
    void SetEnabled(bool enabled) override;
    void UpdateProperties() override {}
    // All three pictures become the picture; the field looks signed.
    void ShowSignedPicture(const QImage& picture);
    // The field's own pictures again, with the arrow and the tooltip.
    void ShowUnsignedLook();
    SignatureWidgetItem* GetWidgetItem() const { return widgetItem; }

signals:
    void Clicked(Corvane::Qira::SignatureAcroFormPtr signatureFormField);

protected slots:
    void ActivateWidget();
    void DeactivateWidget();
    void OnClicked();

private:
    SignatureWidgetItem* widgetItem;
};

}  // namespace Corvane::Qira

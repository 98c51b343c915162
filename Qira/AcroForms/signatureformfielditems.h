#pragma once
// Signature fields on the page. An empty field shows a red "Sign here"
// arrow and, in the selection mode, a tooltip inviting a click; a click (or
// Return/Enter on the focused field) emits Clicked, which the controller
// turns into signing for an empty field. The signed look comes only once the
// signed file is written (ShowSignedPicture); ShowUnsignedLook takes it back.

#include <QPainterPath>

#include "Qira/AcroForms/picturewidgetitem.h"

namespace Corvane::Qira {

class SignatureWidgetItem : public PictureWidgetItem {
    Q_OBJECT
public:
    SignatureWidgetItem(bool isSigned, const QVector<QImage>& pictures, const QRectF& rect, BasicPageItem* pageItem);
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void SetRect(const QRectF& r) override;
    bool IsSigned() const { return signedLook; }
    // Signed: no arrow, no tooltip, the arrow cursor; unsigned: the arrow,
    // the tooltip and the pointing hand.
    void SetSigned(bool value);
    // The tooltip an unsigned field shows in the selection mode.
    static QString UnsignedToolTip();

public slots:
    void OnEditingPredictionMouseHoverEntered();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool signedLook;
    QPainterPath arrow;
};

class SignatureFormFieldMainViewItem : public PictureWidgetFormFieldItem {
    Q_OBJECT
public:
    SignatureFormFieldMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field, BasicPageItem* pageItem,
                                   QObject* parent = nullptr);

    // All three pictures become the picture; the field looks signed.
    void ShowSignedPicture(const QImage& picture);
    // The field's own pictures again, with the arrow and the tooltip.
    void ShowUnsignedLook();
    SignatureWidgetItem* GetWidgetItem() const { return static_cast<SignatureWidgetItem*>(widgetItem); }

signals:
    void Clicked(Corvane::Qira::SignatureAcroFormPtr signatureFormField);

protected slots:
    void ActivateWidget();
    void OnClicked();
};

// The field on a thumbnail: its pictures only, no input.
class SignatureFormFieldThumbnailViewItem : public ThumbnailAcroFormFieldItem {
    Q_OBJECT
public:
    using ThumbnailAcroFormFieldItem::ThumbnailAcroFormFieldItem;
};

}  // namespace Corvane::Qira

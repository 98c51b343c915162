#pragma once
// A link on its page: hovering tells what it does (its action, else its
// destination) with the hint to press Alt; Alt and a left click run it.
// Only a destination in this document or a go-to action is followed at
// once; a URI opens with the desktop's handler after the user confirmed
// the resolved address, and only for http, https and mailto. Launch and
// remote go-to actions, and every other kind, are never carried out here.

#include "Qira/Annotations/annotationviewitem.h"

namespace Corvane::Qira {

class LinkAnnotation;
class MainDocView;

class LinkAnnotationViewItem : public AnnotationViewItem {
    Q_OBJECT
public:
    LinkAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);

    // What the link does, its contents, and the Alt hint unless the erase
    // tool is active.
    static QString HoverText(const LinkAnnotation& link, bool eraseTool);
    // Carries the link out in view (a MainDocView; may be null: nothing is
    // followed then).
    static void Activate(const LinkAnnotation& link, MainDocView* view);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
    void SetBorderRect(Qira::RectXUS rectInUserSpace) override { AnnotationViewItem::SetBorderRect(rectInUserSpace); }

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
};

}  // namespace Corvane::Qira

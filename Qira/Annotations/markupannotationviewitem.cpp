/*
 * Puts annotations on the page as scene items whose paint calls all end in the base class's
 * picture-and-frame routine. Markup items add an opacity, read from the annotation once at
 * construction and afterwards changed only through the setter, and turn pop-up and reply requests
 * into signals that carry the item itself. The erase tool's layer paints nothing visible and just
 * holds the rectangle it is given.
 */
#include "Qira/Annotations/markupannotationviewitem.h"

#include <QPainter>

namespace Corvane::Qira {

PlainAnnotationViewItem::PlainAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                 QGraphicsItem* parent)
    : AnnotationViewItem(std::move(annotation_), pageItem_, parent)
{
}

void PlainAnnotationViewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    PaintImageAndFrame(painter);
}

// The base gets a copy of the pointer and the member takes the original: bases are initialised
// first, so moving it there already would leave markup null.
MarkupAnnotationViewItem::MarkupAnnotationViewItem(MarkupAnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                   QGraphicsItem* parent)
    : AnnotationViewItem(annotation_, pageItem_, parent), markup(std::move(annotation_))
{
    if (markup) opacity = markup->GetOpacity();
}

// For an annotation that is no markup the cast gives null, so GetMarkupAnnotation returns null and
// opacity stays at 1.0.
MarkupAnnotationViewItem::MarkupAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                   QGraphicsItem* parent)
    : AnnotationViewItem(annotation_, pageItem_, parent),
      markup(std::dynamic_pointer_cast<MarkupAnnotation>(annotation_))
{
    // Items of other kinds (watermarks) share the markup item's looks and
    // keep their annotation without the markup side.
    if (markup) opacity = markup->GetOpacity();
}

void MarkupAnnotationViewItem::RenderBackgroundImages()
{
    AnnotationViewItem::RenderBackgroundImages();
}

void MarkupAnnotationViewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    PaintImageAndFrame(painter);
}

void MarkupAnnotationViewItem::OpenPopNote()
{
    emit ShowPopUp(this);
}

void MarkupAnnotationViewItem::SetOpacity(double value)
{
    // Only the item's own value changes here; nothing is written to the annotation.
    opacity = value;
    update();
}

void MarkupAnnotationViewItem::Replay()
{
    emit AddReplayRequested(this);
}

TextMarkupAnnotationViewItem::TextMarkupAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                           QGraphicsItem* parent)
    : MarkupAnnotationViewItem(std::move(annotation_), pageItem_, parent)
{
}

RemovingAnnotationLayer::RemovingAnnotationLayer(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    setZValue(3.0);
}

void RemovingAnnotationLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!rect.isEmpty()) painter->fillRect(rect, Qt::transparent);
}

void RemovingAnnotationLayer::SetBoundingRect(QRectF boundingRect)
{
    // Must come before rect changes, because the scene still has to find the item by its old
    // bounds.
    prepareGeometryChange();
    rect = boundingRect;
}

}  // namespace Corvane::Qira

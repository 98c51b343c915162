#include "Qira/Annotations/Screen/screenannotationviewitem.h"

#include <cmath>

#include "Qira/Annotations/typedannotations.h"
#include "varn/dal/Rendition.h"

namespace Corvane::Qira {

ScreenAnnotationViewItem::ScreenAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                   QGraphicsItem* parent)
    : PlainAnnotationViewItem(std::move(annotation_), pageItem_, parent)
{
    setAcceptHoverEvents(true);
    if (annotation) {
        const double width = annotation->GetBorderLineWidth();
        penWidth = std::isfinite(width) && width > 0 && width < 1e6 ? int(width) : 0;
        borderStyle = annotation->GetBorderStyle();
    }
    UpdateShape();
    auto screen = std::dynamic_pointer_cast<ScreenAnnotation>(annotation);
    if (screen && std::dynamic_pointer_cast<Varn::DAL::RenditionAction>(screen->GetAction())) {
        trigger = new ScreenRenditionTrigger(this);
        connect(trigger, &ScreenRenditionTrigger::PlayMediaInBoundingRect, this, &ScreenAnnotationViewItem::PlayMedia);
    }
}

void ScreenAnnotationViewItem::UpdateGeometry()
{
    PlainAnnotationViewItem::UpdateGeometry();
    UpdateShape();
}

void ScreenAnnotationViewItem::SetBorderRect(Qira::RectXUS rectInUserSpace)
{
    PlainAnnotationViewItem::SetBorderRect(rectInUserSpace);
    UpdateShape();
}

void ScreenAnnotationViewItem::SetPenThickness(double width)
{
    penWidth = std::isfinite(width) && width > 0 && width < 1e6 ? int(width) : 0;
    update();
}

void ScreenAnnotationViewItem::PlayMedia(QString)
{
    // The application plays no media.
}

void ScreenAnnotationViewItem::UpdateShape()
{
    const double half = (penWidth + margin) / 2;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRect(rect.adjusted(-half, -half, half, half));
    prepareGeometryChange();
    shapePath = path;
}

}  // namespace Corvane::Qira

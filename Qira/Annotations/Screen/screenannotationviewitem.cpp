#include "Qira/Annotations/Screen/screenannotationviewitem.h"

#include <cmath>

#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/MediaAnnotations.h"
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
    try {
        if (auto screen = std::dynamic_pointer_cast<ScreenAnnotation>(annotation)) {
            std::shared_ptr<Varn::DAL::Action> action;
            {
                auto lock = screen->GetDocument()->Lock();
                action = screen->GetTyped()->GetAction();
            }
            if (std::dynamic_pointer_cast<Varn::DAL::RenditionAction>(action)) {
                trigger = new ScreenRenditionTrigger(this);
                connect(trigger, &ScreenRenditionTrigger::PlayMediaInBoundingRect, this,
                        &ScreenAnnotationViewItem::PlayMedia);
            }
        }
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::ScreenAnnotationViewItem::ScreenAnnotationViewItem")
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

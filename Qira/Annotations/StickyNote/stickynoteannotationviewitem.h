#pragma once
// The icon of a sticky note on its page: it stays upright when the view
// turns, and a selected note is dragged through a dashed outline that
// moves in the page item's coordinates and stops at the page's edges.

#include "Qira/Annotations/Icons/draggedannotationviewitem.h"
#include "Qira/Annotations/StickyNote/stickynoteannotation.h"

namespace Corvane::Qira {

// The dashed outline of a note being dragged; it keeps the note it stands
// for.
class StickyNoteAnnotationPrediction final : public DraggedAnnotationPrediction {
    Q_OBJECT
public:
    StickyNoteAnnotationPrediction(AnnotationPtr annotation_, QGraphicsItem* parent)
        : DraggedAnnotationPrediction(parent), annotation(std::move(annotation_))
    {
    }
    const AnnotationPtr& GetAnnotation() const { return annotation; }

private:
    AnnotationPtr annotation;
};

class StickyNoteAnnotationViewItem : public DraggedAnnotationViewItem {
    Q_OBJECT
public:
    StickyNoteAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent)
        : DraggedAnnotationViewItem(annotation, pageItem, parent, true,
                                    new StickyNoteAnnotationPrediction(annotation, parent)),
          note(std::dynamic_pointer_cast<StickyNoteAnnotation>(annotation))
    {
    }
    // Null when the item was made for another kind of annotation.
    const std::shared_ptr<StickyNoteAnnotation>& GetStickyNoteAnnotation() const { return note; }

private:
    std::shared_ptr<StickyNoteAnnotation> note;
};

}  // namespace Corvane::Qira

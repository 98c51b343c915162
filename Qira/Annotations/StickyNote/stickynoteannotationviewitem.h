#pragma once
// The icon of a sticky note on its page: it stays upright when the view
// turns, and a selected note is dragged through a dashed outline that
// moves in the page item's coordinates and stops at the page's edges.

#include "Qira/Annotations/Icons/draggedannotationviewitem.h"
#include "Qira/Annotations/StickyNote/stickynoteannotation.h"

namespace Corvane::Qira {

class StickyNoteAnnotationViewItem : public DraggedAnnotationViewItem {
    Q_OBJECT
public:
    StickyNoteAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent)
        : DraggedAnnotationViewItem(std::move(annotation), pageItem, parent, true)
    {
    }
};

}  // namespace Corvane::Qira

/*
 * Wraps a pop-up annotation and finds the markup annotation it belongs to.
 */
#include "Qira/Annotations/PopUp/popupannotation.h"

#include "Qira/Annotations/annotationlog.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/MarkupAnnotation.h"
#include "varn/dal/PopupAnnotation.h"

namespace Corvane::Qira {

// annotation_ is copied for the base and moved only into popup, which is initialised after it.
PopUpAnnotation::PopUpAnnotation(std::shared_ptr<Varn::DAL::Popup> annotation_, PdfDocument* document_,
                                 std::shared_ptr<PdfPage> page_, QObject* parent)
    : Annotation(annotation_, document_, std::move(page_), parent), popup(std::move(annotation_))
{
}

PopUpAnnotation::~PopUpAnnotation() = default;

AnnotationPtr PopUpAnnotation::GetParent() const
{
    try {
        std::shared_ptr<Varn::DAL::Annotation> parent;
        {
            // The lock covers only the read of the parent; it is released before CreateMarkup
            // builds the wrapper.
            auto lock = document->Lock();
            parent = popup->GetParent();
        }
        if (!parent) return nullptr;
        return Annotation::CreateMarkup(parent, document, page);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::PopUpAnnotation::GetParent")
    return nullptr;
}

}  // namespace Corvane::Qira

#include "Qira/Annotations/PopUp/popupannotation.h"

#include "varn/dal/PopupAnnotation.h"

namespace Corvane::Qira {

PopUpAnnotation::PopUpAnnotation(std::shared_ptr<Varn::DAL::Popup> annotation_, PdfDocument* document_,
                                 std::shared_ptr<PdfPage> page_, QObject* parent)
    : Annotation(annotation_, document_, std::move(page_), parent), popup(std::move(annotation_))
{
}

PopUpAnnotation::~PopUpAnnotation() = default;

}  // namespace Corvane::Qira

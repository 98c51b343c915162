#include "Qira/AcroForms/resetaction.h"

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Common/Common.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/Action.h"

namespace Corvane::Qira::Model::PDF {

ResetAction::ResetAction(std::shared_ptr<Varn::DAL::ResetFormAction> action, PdfDocument* document_,
                         QObject* parent)
    : PDFAction(action, document_, parent), resetFormAction(std::move(action))
{
}

ResetAction::~ResetAction()
{
    // The library's action goes under the document's lock.
    if (document != nullptr) {
        PdfDocumentLocker lock(document);
        resetFormAction.reset();
        this->action.reset();
    }
}

bool ResetAction::ExecuteAction(MainDocView* view)
{
    if (view == nullptr) return false;
    return ExecuteOn(dynamic_cast<PdfDocument*>(view->GetDocument()));
}

bool ResetAction::ExecuteOn(PdfDocument* pdf)
{
    if (pdf == nullptr || !resetFormAction) return false;
    PdfDocumentLocker lock(pdf);
    resetFormAction->Execute(pdf->GetNativeDocument());
    return true;
}

}  // namespace Corvane::Qira::Model::PDF

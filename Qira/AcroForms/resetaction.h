#pragma once
// A reset-form action of the document: the fields it names (or all but
// those) go back to their default values. Signature fields that hold a
// signature are left as they are. The caller repaints and records the change.

#include <memory>

#include "Qira/Wrappers/ActionExecuter.h"

namespace Corvane::Varn::DAL {
class ResetFormAction;
}

namespace Corvane::Qira {
class MainDocView;
class PdfDocument;
}

namespace Corvane::Qira::Model::PDF {

// A wrapper like the document's other actions, of kind 11. The form
// controller does not run it through the view's executer: it pushes the
// reset command, which runs it, so it never tells that its run ended.
class ResetAction : public PDFAction {
    Q_OBJECT
public:
    static constexpr int kActionKind = KindResetForm;

    ResetAction(std::shared_ptr<Varn::DAL::ResetFormAction> action, PdfDocument* document,
                QObject* parent = nullptr);
    ~ResetAction() override;
    int GetActionKind() const { return kActionKind; }
    QString GetKindName() const override { return QStringLiteral("ResetAction"); }
    // False without a view or without a PDF document in it. Raises
    // Bast::Errors with the lock released.
    bool ExecuteAction(MainDocView* view) override;
    // The same on a document directly (what the view's form runs).
    bool ExecuteOn(PdfDocument* document);

private:
    std::shared_ptr<Varn::DAL::ResetFormAction> resetFormAction;
};

}  // namespace Corvane::Qira::Model::PDF

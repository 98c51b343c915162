#pragma once
// A reset-form action of the document: the fields it names (or all but
// those) go back to their default values. Signature fields that hold a
// signature are left as they are. The caller repaints and records the change.

#include <QObject>

#include <memory>

namespace Corvane::Varn::DAL {
class ResetFormAction;
}

namespace Corvane::Qira {
class MainDocView;
class PdfDocument;
}

namespace Corvane::Qira::Model::PDF {

class ResetAction : public QObject, public std::enable_shared_from_this<ResetAction> {
    Q_OBJECT
public:
    static constexpr int kActionKind = 11;

    ResetAction(std::shared_ptr<Varn::DAL::ResetFormAction> action, PdfDocument* document,
                QObject* parent = nullptr);
    ~ResetAction() override;
    int GetActionKind() const { return kActionKind; }
    // False without a view or without a PDF document in it. Raises
    // Bast::Errors with the lock released.
    bool ExecuteAction(MainDocView* view);
    // The same on a document directly (what the view's form runs).
    bool ExecuteOn(PdfDocument* document);

private:
    std::shared_ptr<Varn::DAL::ResetFormAction> resetFormAction;
    PdfDocument* document;
};

}  // namespace Corvane::Qira::Model::PDF

#include "Qira/Main/CloseQuestions.h"

#include <QCoreApplication>

#include "Qira/AcroForms/formfieldscontroller.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace Corvane::Qira {

bool SaveBeforeClosing(MainDocView& view, bool dueToError, QWidget* parent)
{
    // Typing in a field editor that still has the focus counts as a change.
    if (MainViewFormFieldsController* fields = view.GetFormFieldsController()) fields->CommitFocusedEditor();
    auto* pdf = qobject_cast<PdfDocument*>(view.GetDocument());
    if (pdf == nullptr || !view.IsDocumentModified()) return true;
    QString text;
    if (dueToError)
        text = QCoreApplication::translate("MainController",
                                           "Some error has happened!\nDue to possibility of inconsistency this "
                                           "document is about to close.\n\n");
    text += QCoreApplication::translate("MainController", "Do you want to save changes to '") + pdf->GetFileName() +
            QCoreApplication::translate("MainController", "' before closing?");
    using Q = QuestionMessageDialog;
    const int buttons = dueToError ? Q::Yes | Q::No : Q::Yes | Q::No | Q::Cancel;
    switch (Q::Ask(text, buttons, Q::Yes, QString(), parent, UIScaled(350))) {
    case Q::Yes:
        return view.Save();
    case Q::No:
        return true;
    default:
        return dueToError;
    }
}

}  // namespace Corvane::Qira

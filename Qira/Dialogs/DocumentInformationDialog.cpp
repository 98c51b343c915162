/*
 * Reads four texts from the current view's PDF document into a map and shows them, either through
 * an installed display or in a modal dialog. The controller's slot is the entry point: it checks
 * the view, has ReadProperties fill the map, then picks the way of showing it. Exceptions raised
 * on the way end in the log and do not leave the slot.
 */
#include "Qira/Dialogs/DocumentInformationDialog.h"

#include <QFormLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/DialogHooks.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/BasicControls.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "bast/Error.h"

namespace Corvane::Qira {

DocumentInformationDialog::DocumentInformationDialog(QWidget* parent)
    : Dialog(parent),
      titleField(new LineEdit(this)),
      authorField(new LineEdit(this)),
      subjectField(new LineEdit(this)),
      keywordsField(new TextEdit(this)),
      closeButton(new StandardButton(QString(), this))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Document Information"));
    auto* form = new QFormLayout;
    form->setSpacing(UIScaled(10));
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setLabelAlignment(Qt::AlignLeft);
    for (LineEdit* field : {titleField, authorField, subjectField}) field->setMinimumWidth(UIScaled(300));
    keywordsField->setMinimumSize(UIScaled(300), UIScaled(62));
    keywordsField->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    keywordsField->setAcceptRichText(false);
    form->addRow(new Label(tr("Title:"), this), titleField);
    form->addRow(new Label(tr("Author:"), this), authorField);
    form->addRow(new Label(tr("Subject:"), this), subjectField);
    form->addRow(new Label(tr("Keywords:"), this), keywordsField);
    MainLayout()->addLayout(form);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // This has to stay last: it installs the main layout, and the form must already be in it.
    AddButtonBar(nullptr, closeButton);
}

// May be called again on the same dialog: value() yields an empty string for a missing key, so a
// text from an earlier call is cleared, not kept.
void DocumentInformationDialog::SetProperties(const DocumentProperties& properties)
{
    titleField->setText(properties.value(QStringLiteral("Title")));
    authorField->setText(properties.value(QStringLiteral("Author")));
    subjectField->setText(properties.value(QStringLiteral("Subject")));
    // Plain text: a document's keywords are never read as markup.
    keywordsField->setPlainText(properties.value(QStringLiteral("Keywords")));
    for (LineEdit* field : {titleField, authorField, subjectField}) {
        field->setReadOnly(true);
        // setText leaves the cursor at the end, which would scroll a long title to its tail;
        // position 0 shows its beginning.
        field->setCursorPosition(0);
    }
    keywordsField->setReadOnly(true);
    // Must follow setReadOnly, which resets the interaction flags itself; this adds selection by
    // keyboard to selection by mouse.
    keywordsField->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The style sheets' read-only look follows the property only when the
    // fields are polished again.
    for (QWidget* field : {static_cast<QWidget*>(titleField), static_cast<QWidget*>(authorField),
                           static_cast<QWidget*>(subjectField), static_cast<QWidget*>(keywordsField)}) {
        field->style()->unpolish(field);
        field->style()->polish(field);
        field->update();
    }
    // Moves the focus off the text fields, so the dialog opens with the button ready to be
    // pressed.
    closeButton->setFocus(Qt::OtherFocusReason);
    closeButton->setDefault(true);
    // The constructor creates the button without a text, so it has a caption only once this has
    // run.
    closeButton->setText(tr("&Close"));
}

int DocumentInformationDialog::ShowProperties(const DocumentProperties& properties)
{
    SetProperties(properties);
    // Return and Enter press the close button, which rejects.
    return exec();
}

// --- the controller ---------------------------------------------------------------

DocumentPropertiesEditingController::DocumentPropertiesEditingController(QWidget* dialogParent, QObject* parent)
    : QObject(parent), dialogParent(dialogParent)
{
}

// The slot is static and shared by all controllers; a caller keeps the returned function to put it
// back later. An empty function brings the dialog back.
DocumentPropertiesEditingController::Display DocumentPropertiesEditingController::SetDisplay(Display display)
{
    return DialogHooks::Replace(std::move(display));
}

// The map is cleared only once the document has proved to be a PDF, so on false the caller's
// entries are untouched.
bool DocumentPropertiesEditingController::ReadProperties(MainDocView* view, DocumentProperties& properties)
{
    // qobject_cast passes null through, so a view without a document ends in the same false as one
    // with another kind of document.
    auto* pdf = view != nullptr ? qobject_cast<PdfDocument*>(view->GetDocument()) : nullptr;
    if (pdf == nullptr) return false;
    properties.clear();
    properties.insert(QStringLiteral("Author"), pdf->GetAuthor());
    properties.insert(QStringLiteral("Subject"), pdf->GetSubject());
    properties.insert(QStringLiteral("Title"), pdf->GetTitle());
    properties.insert(QStringLiteral("Keywords"), pdf->GetKeywords());
    return true;
}

void DocumentPropertiesEditingController::DoPropertiesEditing()
{
    static constexpr const char* fn = "Corvane::Qira::DocumentPropertiesEditingController::DoPropertiesEditing";
    // docView is a QPointer and turns null when the view is destroyed, so a closed tab is caught
    // here as well as a view that was never set.
    if (docView == nullptr) {
        LogMessage(LOG_AT(fn), QStringLiteral("Error, current doc view is null object"));
        return;
    }
    try {
        DocumentProperties properties;
        // A document that is no PDF is not treated as an error: nothing is shown or logged.
        if (!ReadProperties(docView, properties)) return;
        if (const Display& display = DialogHooks::Hook<Display>()) {
            display(properties, dialogParent);
            return;
        }
        DocumentInformationDialog dialog(dialogParent);
        dialog.ShowProperties(properties);
    } catch (const Bast::Errors& errors) {
        ErrorMessageDialog::ShowError(errors, nullptr);
        // With an error display installed, ShowError itself logs nothing, so this line is what
        // records the errors in that case.
        LogMessage(LOG_AT(fn), ErrorsToQString(errors));
    } catch (...) {
        // Qt does not support exceptions thrown out of a slot into its event loop, so unknown ones
        // stop here too, logged but not shown to the user.
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
    }
}

}  // namespace Corvane::Qira

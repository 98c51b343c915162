// The view's save operations: in place, under a new name, and after signing
// an empty signature field. The document does the writing (a new file is
// made beside the target and renamed over it, a target that is the
// document's own file is saved in place); here are the order of the steps,
// the fall-back from saving in place to saving under a new name, and what
// the user is told.

#include <QDir>
#include <QImage>

#include "Qira/AcroForms/formfieldscontroller.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/FileDialogs.h"
#include "Qira/Dialogs/SigningCertificateDialog.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace Corvane::Qira {

namespace {

// What a save left the user to know (another hard link of the replaced
// file, its owner or group), logged and shown.
void ReportSaveWarnings(PdfDocument& document, QWidget* parent, const char* function)
{
    const Bast::Errors warnings = document.GetSaveWarnings();
    if (warnings.empty()) return;
    const QString text = ErrorsToQString(warnings);
    LogMessage(LOG_AT(function), text);
    ErrorMessageDialog::ShowMessage(MainDocView::tr("The document was saved, but:\n\n") + text, parent);
}

}  // namespace

PdfDocument* MainDocView::SavablePdfDocument(const char* function)
{
    auto* pdf = qobject_cast<PdfDocument*>(GetDocument());
    if (pdf == nullptr) ShowWidgetError(ERR_INCONSISTENCY, function, __LINE__, this);
    return pdf;
}

bool MainDocView::Save()
{
    static constexpr const char* fn = "Corvane::Qira::MainDocView::Save";
    // Typing in a focused field editor is sent before the save.
    if (formFieldsController != nullptr) formFieldsController->CommitFocusedEditor();
    PdfDocument* pdf = SavablePdfDocument(fn);
    if (pdf == nullptr) return false;
    // A working copy is not the user's file: its changes go under a name.
    if (pdf->IsWorkingOnCopy()) return SaveAs();
    Bast::Errors errors;
    pdf->Save(&errors);
    if (errors.empty()) {
        OnSaveSucceeded();
        ReportSaveWarnings(*pdf, this, fn);
        return true;
    }
    if (errors.LastCode() == "Varn::ERR_FILE_READ_ONLY") return SaveAs();
    ErrorMessageDialog::ShowError(errors, this);
    return false;
}

bool MainDocView::SaveAs()
{
    static constexpr const char* fn = "Corvane::Qira::MainDocView::SaveAs";
    // Typing in a focused field editor is sent before the save.
    if (formFieldsController != nullptr) formFieldsController->CommitFocusedEditor();
    PdfDocument* pdf = SavablePdfDocument(fn);
    if (pdf == nullptr) return false;
    QString path = pdf->GetFilePathName();
    while (true) {
        const QString answer = GetSaveFileName(this, path, tr("PDF Files (*.pdf)"));
        if (answer.isEmpty()) return false;
        path = QDir::toNativeSeparators(answer);
        // Nothing is removed first: an existing file is replaced only by a
        // complete new one, and the document's own file is saved in place.
        Bast::Errors errors;
        pdf->SaveTo(path, &errors);
        if (errors.empty()) {
            OnSaveSucceeded();
            const QString saved = QDir::toNativeSeparators(pdf->GetFilePathName());
            RecentFiles::GetInstance()->AddFile(saved);
            // Sent on every Save As, its own file too: listeners show the path.
            emit FilePathChanged(this, saved);
            ReportSaveWarnings(*pdf, this, fn);
            return true;
        }
        // The document has logged the errors; the user sees them too, and
        // the document stays as it was (still modified, on its old file).
        ErrorMessageDialog::ShowMessage(tr("Failed to create specified file: \n\n") + path +
                                            tr("\n\nTry another file name or path") + QStringLiteral("\n\n") +
                                            ErrorsToQString(errors),
                                        this);
    }
}

void MainDocView::OnEmptySignatureClicked(SignatureAcroFormPtr signature)
{
    static constexpr const char* fn = "Corvane::Qira::MainDocView::OnEmptySignatureClicked";
    PdfDocument* pdf = SavablePdfDocument(fn);
    if (pdf == nullptr) return;
    const QString question =
        IsDocumentModified()
            ? tr("The document will be signed and then saved along with all pending changes. Do you want to continue?")
            : tr("The document will be signed and saved. Do you want to continue?");
    using Q = QuestionMessageDialog;
    if (Q::Ask(question, Q::Yes | Q::No, Q::No, QString(), this, UIScaled(350)) != Q::Yes) return;
    bool signedNotSaved = false;
    try {
        const QVector<CertificateInfo> certificates = pdf->GetSigningCertificates();
        if (const QString why = NoSigningCertificateText(certificates); !why.isEmpty()) {
            ErrorMessageDialog::ShowMessage(why, this);
            return;
        }
        CertificateInfo chosen;
        if (!ChooseSigningCertificate(certificates, pdf, this, chosen)) return;
        lastSigningCertificate = chosen;
        if (!signature) {
            ShowWidgetError(ERR_INCONSISTENCY, fn, __LINE__, this);
            return;
        }
        signature->Sign(lastSigningCertificate, QImage());
        signedNotSaved = true;
        // The field shows signed only once the signed file is written.
        if (!Save()) {
            signature->CancelSigning();
            signedNotSaved = false;
            ErrorMessageDialog::ShowMessage(tr("The document was not saved, so the field was not signed."), this);
            return;
        }
        signedNotSaved = false;
        emit SignatureFieldSigned(signature);
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
        ErrorMessageDialog::ShowError(e, this);
    } catch (const std::exception& e) {
        ErrorMessageDialog::ShowError(Bast::Errors(Bast::ErrorInfo::FromStdException(e), fn, __LINE__), this);
    } catch (...) {
        ErrorMessageDialog::ShowError(Bast::Errors(ToErrorInfo(ERR_UNKNOWN), fn, __LINE__), this);
    }
    if (signedNotSaved && signature) signature->CancelSigning();
}

void MainDocView::OnSaveSucceeded()
{
    // Nothing can be undone across a save. The Save and Save As actions
    // follow the stack's CleanChanged through the action manager, the only
    // state they are enabled by besides the view's mode.
    GetUndoStack()->SetClean();
}

}  // namespace Corvane::Qira

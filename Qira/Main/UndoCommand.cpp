/*
 * Runs a change to a document as a snapshot plus the command's own work, and turns exceptions into
 * log entries, message boxes and a false result. Execute asks ConfirmChange on a signed document,
 * then calls redo, which takes the snapshot and calls Apply; once that has succeeded, redo goes
 * through the document's Redo and Reapply, and undo restores the document before Revert. A first
 * application that fails is rolled back. When a restore itself reports Bast::Errors, the tab is
 * closed, because document and command may no longer agree.
 */
#include "Qira/Main/UndoCommand.h"

#include <QTimer>

#include <new>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace Corvane::Qira {

namespace {

constexpr const char* kUndoAt = "Corvane::Qira::UndoCommand::undo";
constexpr const char* kRedoAt = "Corvane::Qira::UndoCommand::redo";

void LogUnknown(const char* function)
{
    LogMessage(LOG_AT(function), QStringLiteral("Some unknown exception is caught"));
}

}  // namespace

UndoCommand::UndoCommand(PdfDocument* document_, QUndoCommand* parent, MainDocView* view_)
    : QUndoCommand(parent), view(view_), document(document_)
{
}

// A null view, or a view whose document is not a PdfDocument, gives a null document; the command
// then runs without snapshots and without the signature question.
UndoCommand::UndoCommand(MainDocView* view_, QUndoCommand* parent)
    : QUndoCommand(parent), view(view_),
      document(view_ != nullptr ? dynamic_cast<PdfDocument*>(view_->GetDocument()) : nullptr)
{
}

bool UndoCommand::Execute()
{
    try {
        if (document != nullptr && document->HasSignatures() && !ConfirmChange()) return false;
    } catch (const Bast::Errors& errors) {
        LogMessage(LOG_AT("Corvane::Qira::UndoCommand::Execute"), ErrorsToQString(errors));
        ErrorMessageDialog::ShowError(errors, nullptr);
        return false;
    } catch (...) {
        LogUnknown("Corvane::Qira::UndoCommand::Execute");
        return false;
    }
    // redo returns nothing and lets no exception out, so a failure comes back through succeeded.
    redo();
    return succeeded;
}

void UndoCommand::CloseDocument()
{
    // Not from inside the stack's own call: once the running command is
    // done, the stack drops every command and the tab closes through its
    // close path, which asks whether to save the unsaved changes.
    if (view == nullptr) return;
    // The lambda holds the view and not this, because Clear deletes this command before the close
    // signal is sent. With the view as context object, the call is dropped if the view is
    // destroyed first.
    MainDocView* target = view;
    QTimer::singleShot(0, target, [target] {
        if (UndoStack* stack = target->GetUndoStack()) stack->Clear();
        emit target->CloseDocumentSignal(target);
    });
}

void UndoCommand::redo()
{
    if (!firstApplicationPending) {
        try {
            if (document != nullptr) document->Redo();
            Reapply();
        } catch (const Bast::Errors& errors) {
            LogMessage(LOG_AT(kRedoAt), QStringLiteral("Bast::Errors error"));
            ErrorMessageDialog::ShowError(errors, nullptr);
            CloseDocument();
        } catch (...) {
            LogUnknown(kRedoAt);
        }
        return;
    }
    // The roll-back restores the snapshot this change took, and no older one:
    // when taking it failed, the document still has its last command's state.
    std::size_t stepsBefore = 0;
    bool snapshotTaken = false;
    Bast::Errors failure;
    try {
        if (document != nullptr) {
            stepsBefore = document->GetUndoStepCount();
            document->TakeSnapshot();
        }
        snapshotTaken = true;
        Apply();
        // Cleared once Apply has returned, so that a failed first application is not taken for one
        // that can be re-applied.
        firstApplicationPending = false;
        return;
    } catch (const Bast::Errors& errors) {
        failure = errors;
        if (failure.LastCode() == "Varn::ERR_CANNOT_MAP_CHARACTER") {
            InfoMessageDialog::ShowInfo(
                tr("Current font does not contain the character you want to insert. Please, choose another font."),
                nullptr, 0);
        } else {
            ErrorMessageDialog::ShowError(failure, nullptr);
        }
    } catch (const std::bad_alloc&) {
        failure = Bast::Errors(ToErrorInfo(ERR_UNKNOWN), kRedoAt, __LINE__, L"out of memory");
        LogMessage(LOG_AT(kRedoAt), ErrorsToQString(failure));
        ErrorMessageDialog::ShowError(failure, nullptr);
    } catch (...) {
        failure = Bast::Errors(ToErrorInfo(ERR_UNKNOWN), kRedoAt, __LINE__);
        LogUnknown(kRedoAt);
        ErrorMessageDialog::ShowError(failure, nullptr);
    }
    succeeded = false;
    if (document == nullptr) return;
    try {
        // With 3 steps before, a snapshot that threw and left 3 gives nothing to roll back, while
        // 4 means that its step was added and has to go. Once snapshotTaken is set, the count no
        // longer matters.
        if (snapshotTaken || document->GetUndoStepCount() > stepsBefore) document->Undo(false);
    } catch (const Bast::Errors& errors) {
        ErrorMessageDialog::ShowError(errors, nullptr);
        CloseDocument();
    } catch (...) {
        LogMessage(LOG_AT(kRedoAt), QStringLiteral("Unknown exception raised"));
        CloseDocument();
    }
}

void UndoCommand::undo()
{
    try {
        if (document != nullptr) document->Undo(true);
        Revert();
    } catch (const Bast::Errors& errors) {
        ErrorMessageDialog::ShowError(errors, nullptr);
        CloseDocument();
    } catch (...) {
        LogUnknown(kUndoAt);
    }
}

bool SignedDocChangeStateUndoCommand::ConfirmChange()
{
    PdfDocument* doc = GetPdfDocument();
    if (doc == nullptr) return true;
    bool coversWhole = false;
    for (const SignatureInfo& info : doc->GetSignaturesInfo())
        if (info.coversWholeDocument) {
            coversWhole = true;
            break;
        }
    // Signatures that cover a part of the document raise no question; among several, a single one
    // covering the whole is enough to ask.
    if (!coversWhole) return true;
    const int answer = QuestionMessageDialog::Ask(
        tr("This operation will affect the state of Digital Signature(s) in this document. Do you want to continue?"),
        QuestionMessageDialog::Yes | QuestionMessageDialog::No, QuestionMessageDialog::No, QString(), GetView(),
        UIScaled(350));
    return answer == QuestionMessageDialog::Yes;
}

}  // namespace Corvane::Qira

#pragma once
// The base of every change the user makes to a document (annotations, form
// fields, form resets): the command's own work coupled with the document's
// snapshot undo, every step guarded, failures reported to the user. A
// command runs through its view's undo stack (MainDocView::ExecuteCommand).

#include <QCoreApplication>
#include <QUndoCommand>

namespace Corvane::Qira {

class MainDocView;
class PdfDocument;

class UndoCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(UndoCommand)
public:
    UndoCommand(PdfDocument* document, QUndoCommand* parent, MainDocView* view);
    // The document is the view's, when it is a PDF document.
    UndoCommand(MainDocView* view, QUndoCommand* parent);

    // The first call applies the change (snapshot, then Apply), every later
    // one re-applies it; neither lets an exception out.
    void redo() override;
    void undo() override;
    // What the stack calls with a new command: asks first on a signed
    // document, then applies; false when the change was declined or failed.
    bool Execute();

    PdfDocument* GetPdfDocument() const { return document; }
    MainDocView* GetView() const { return view; }

protected:
    // Undoes the command's effects on the application's objects, after the
    // document's snapshot has been restored.
    virtual void Revert() = 0;
    // Makes the change for the first time, after the snapshot was taken.
    virtual void Apply() = 0;
    // Makes it again after an undo, after the snapshot was re-applied.
    virtual void Reapply() = 0;
    // Whether the change may go ahead on a signed document.
    virtual bool ConfirmChange() { return true; }

private:
    void CloseDocument();

    bool firstApplicationPending = true;
    bool succeeded = true;
    MainDocView* view;
    PdfDocument* document;
};

// A change that breaks a signature covering the whole document asks first.
class SignedDocChangeStateUndoCommand : public UndoCommand {
    Q_DECLARE_TR_FUNCTIONS(SignedDocChangeStateUndoCommand)
public:
    using UndoCommand::UndoCommand;

protected:
    bool ConfirmChange() override;
};

}  // namespace Corvane::Qira

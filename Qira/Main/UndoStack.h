#pragma once
// The undo stack of one document view: the commands applied to its document,
// oldest first, with the state the undo and redo actions, the tab and the
// signature panel follow. A save empties it (SetClean): nothing is undone
// across a save. The limit must equal the document's snapshot depth, so that
// every command on the stack still has its snapshot.

#include <QList>
#include <QObject>

namespace Corvane::Qira {

class UndoCommand;

class UndoStack : public QObject {
    Q_OBJECT
public:
    UndoStack(int limit, QObject* parent);
    ~UndoStack() override;

    // Executes the command and records it; the stack owns it from now on (a
    // command that declined or failed is deleted at once, and false returned).
    bool Push(UndoCommand* command);
    bool CanUndo() const { return canUndo; }
    bool CanRedo() const { return canRedo; }
    // Nothing applied since the last clean state, which is still reachable,
    // and no typing in an editor that is not a command yet.
    bool IsClean() const { return cleanReachable && index == -1 && !pendingEdit; }
    // Typing that an editor holds and sends as a command when it is left (or
    // before a save): it counts as a change already.
    void SetPendingEdit(bool pending);
    bool HasPendingEdit() const { return pendingEdit; }
    // Deletes every command after the current one (nothing when there is
    // none): for a change the document cannot redo past.
    void DiscardRedoCommands();
    // Drops every command after a failed undo or redo: nothing is undone
    // into a state the document may no longer have, and the stack stays
    // unclean (the changes are still unsaved).
    void Clear();

    int GetLimit() const { return limit; }
    int GetCount() const { return commands.size(); }
    int GetIndex() const { return index; }

signals:
    void CanRedoChanged(bool canRedo);
    void CanUndoChanged(bool canUndo);
    void CleanChanged(bool clean);
    // A command was applied, undone or redone (also one whose undo or redo
    // failed part way): the document may look different.
    void DocumentChanged();

public slots:
    void SetClean();
    void Undo();
    void Redo();

private:
    void DeleteFrom(int first);

    bool canRedo = false;
    bool canUndo = false;
    bool cleanReachable = true;
    bool pendingEdit = false;
    int index = -1;
    int limit;
    QList<UndoCommand*> commands;
};

}  // namespace Corvane::Qira

/*
 * Keeps the executed commands in one list with a cursor, index, at the last one applied: up to
 * index they can be undone, after it redone, and -1 means that none is applied. Push executes a
 * command before recording it, and Undo and Redo move the cursor by one. SetClean and Clear both
 * empty the list, but SetClean makes the empty state the saved one while Clear makes the clean
 * state unreachable.
 */
#include "Qira/Main/UndoStack.h"

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/UndoCommand.h"

namespace Corvane::Qira {

// At least 1, since with a limit of 0 Push would take the first command from an empty list.
UndoStack::UndoStack(int limit_, QObject* parent) : QObject(parent), limit(limit_ > 0 ? limit_ : 1) {}

UndoStack::~UndoStack()
{
    DeleteFrom(0);
}

void UndoStack::DeleteFrom(int first)
{
    while (commands.size() > first) delete commands.takeLast();
}

bool UndoStack::Push(UndoCommand* command)
{
    if (command == nullptr) return false;
    // Executed before the list is touched, so a declined or failed command leaves the undone
    // commands available for redo.
    if (!command->Execute()) {
        delete command;
        return false;
    }
    // A stack that dropped its oldest command can no longer get back to the
    // clean state, also once it has been emptied by undoing and discarding.
    const bool leftClean = IsClean();
    // With 5 commands and index 2, commands 3 and 4 are deleted, the new one lands at 3 and index
    // becomes 3. At least one command has gone, so the limit cannot be exceeded here.
    if (canRedo) {
        // The undone commands go, oldest first.
        for (int i = index + 1; i < commands.size(); ++i) delete commands[i];
        commands.erase(commands.begin() + (index + 1), commands.end());
        canRedo = false;
        commands.append(command);
        ++index;
        emit CanRedoChanged(false);
    } else if (commands.size() < limit) {
        commands.append(command);
        ++index;
    } else {
        // At a limit of 3 with index 2, the oldest command goes, index drops to 1 and the new
        // command brings it back to 2.
        delete commands.takeFirst();
        --index;
        cleanReachable = false;
        commands.append(command);
        ++index;
    }
    if (!canUndo) {
        canUndo = true;
        emit CanUndoChanged(true);
    }
    if (leftClean) emit CleanChanged(false);
    emit DocumentChanged();
    return true;
}

void UndoStack::Undo()
{
    if (!canUndo || index < 0) return;
    try {
        commands[index]->undo();
        --index;
    } catch (const Bast::Errors& errors) {
        LogMessage(LOG_AT("Corvane::Qira::UndoStack::Undo"), ErrorsToQString(errors));
    } catch (...) {
        LogMessage(LOG_AT("Corvane::Qira::UndoStack::Undo"), QStringLiteral("Some unknown exception is caught"));
    }
    if (index < 0) {
        canUndo = false;
        emit CanUndoChanged(false);
    }
    // Holds for the first undo from the top: 3 commands with index now 1. The next undo compares 3
    // with 0 + 2, so the signal is not repeated.
    if (commands.size() == index + 2) {
        canRedo = true;
        emit CanRedoChanged(true);
    }
    if (IsClean()) emit CleanChanged(true);
    emit DocumentChanged();
}

void UndoStack::Redo()
{
    if (!canRedo || index + 1 >= commands.size()) return;
    ++index;
    try {
        commands[index]->redo();
    } catch (const Bast::Errors& errors) {
        LogMessage(LOG_AT("Corvane::Qira::UndoStack::Redo"), ErrorsToQString(errors));
    } catch (...) {
        LogMessage(LOG_AT("Corvane::Qira::UndoStack::Redo"), QStringLiteral("Some unknown exception is caught"));
    }
    if (index >= commands.size() - 1) {
        canRedo = false;
        emit CanRedoChanged(false);
    }
    if (index == 0) {
        canUndo = true;
        emit CanUndoChanged(true);
        // A pending edit had already made the stack unclean, so there is no change to report.
        if (!pendingEdit) emit CleanChanged(false);
    }
    emit DocumentChanged();
}

void UndoStack::DiscardRedoCommands()
{
    if (index + 1 >= commands.size()) return;
    DeleteFrom(index + 1);
    canRedo = false;
    emit CanRedoChanged(false);
}

void UndoStack::Clear()
{
    const bool wasClean = IsClean();
    DeleteFrom(0);
    index = -1;
    cleanReachable = false;
    if (canUndo) {
        canUndo = false;
        emit CanUndoChanged(false);
    }
    if (canRedo) {
        canRedo = false;
        emit CanRedoChanged(false);
    }
    if (wasClean) emit CleanChanged(false);
}

void UndoStack::SetPendingEdit(bool pending)
{
    if (pending == pendingEdit) return;
    const bool wasClean = IsClean();
    pendingEdit = pending;
    if (IsClean() != wasClean) emit CleanChanged(!wasClean);
}

void UndoStack::SetClean()
{
    DeleteFrom(0);
    canRedo = false;
    canUndo = false;
    cleanReachable = true;
    index = -1;
    // Typing that could not be sent before the save is still unsaved.
    emit CleanChanged(IsClean());
    emit CanUndoChanged(false);
    emit CanRedoChanged(false);
}

}  // namespace Corvane::Qira

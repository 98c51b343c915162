/*
 * Keeps the position of a closed dialog and moves the next one there if its whole frame fits one
 * screen.
 */
#include "Qira/Dialogs/StoredPosition.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace Corvane::Qira {

bool StoredDialogPosition::Restore(QWidget* dialog) const
{
    if (!stored || dialog == nullptr) return false;
    dialog->adjustSize();
    // pos() and move() include the window frame, so the frame size is tested, after adjustSize()
    // has settled it.
    const QRect frame(position, dialog->frameSize());
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (!screen->availableGeometry().contains(frame)) continue;
        dialog->move(position);
        return true;
    }
    return false;
}

void StoredDialogPosition::Remember(const QWidget* dialog)
{
    if (dialog == nullptr) return;
    position = dialog->pos();
    stored = true;
}

}  // namespace Corvane::Qira

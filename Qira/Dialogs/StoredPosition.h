#pragma once
// Where a kind of dialog was last closed, for the life of the process: the
// next dialog of that kind opens there, but only when it then lies wholly
// inside a screen's available area (after a screen change it opens where
// Qt puts a new dialog, centred).

#include <QPoint>

class QWidget;

namespace Corvane::Qira {

class StoredDialogPosition {
public:
    // Moves dialog (laid out, at its final size) to the stored position
    // when there is one that keeps it on a screen. True when moved.
    bool Restore(QWidget* dialog) const;
    void Remember(const QWidget* dialog);
    bool IsStored() const { return stored; }
    QPoint Position() const { return position; }

private:
    QPoint position;
    bool stored = false;
};

}  // namespace Corvane::Qira

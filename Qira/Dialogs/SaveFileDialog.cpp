/*
 * Asks for a save path through a replaceable function or, when none is installed, Qt's chooser,
 * and returns it with native separators; a cancelled choice gives an empty text.
 */
#include "Qira/Dialogs/SaveFileDialog.h"

#include <QDir>
#include <QFileDialog>

namespace Corvane::Qira {

namespace {

SaveFileNameFunction& SaveFileNameHook()
{
    // Built on the first call, so a hook can be installed even while other static objects are
    // still being set up.
    static SaveFileNameFunction hook;
    return hook;
}

}  // namespace

QString GetSaveFileName(QWidget* parent, const QString& startPath, const QString& filter)
{
    const QString path = SaveFileNameHook() ? SaveFileNameHook()(parent, startPath, filter)
                                            : QFileDialog::getSaveFileName(parent, QString(), startPath, filter);
    return path.isEmpty() ? QString() : QDir::toNativeSeparators(path);
}

SaveFileNameFunction SetSaveFileNameFunction(SaveFileNameFunction function)
{
    SaveFileNameFunction old = std::move(SaveFileNameHook());
    SaveFileNameHook() = std::move(function);
    return old;
}

}  // namespace Corvane::Qira

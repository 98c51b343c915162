#pragma once
// The save-file dialog (QFileDialog) behind a replaceable function, so that
// tests and tools answer it.

#include <QString>

#include <functional>

class QWidget;

namespace Corvane::Qira {

using SaveFileNameFunction =
    std::function<QString(QWidget* parent, const QString& startPath, const QString& filter)>;

// The chosen path with native separators; empty when cancelled.
QString GetSaveFileName(QWidget* parent, const QString& startPath, const QString& filter);
// Installs a function (an empty one restores the dialog); the one replaced
// is returned.
SaveFileNameFunction SetSaveFileNameFunction(SaveFileNameFunction function);

}  // namespace Corvane::Qira

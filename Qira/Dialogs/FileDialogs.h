#pragma once
// The file choosers of the whole reader: one existing file, several, or a
// file to write. Each starts in the folder the user last chose a file in
// (GetLastFileOpenDir) when the caller names none, hands back paths with
// native separators, and remembers the chosen file's folder; a cancelled
// chooser returns a null result and remembers nothing.
//
// The system dialog runs behind a replaceable function, so that tests and
// tools answer it; on a platform without a desktop (offscreen, minimal) Qt's
// own dialog is used.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace Corvane::Qira {

// What the replaceable functions receive: the resolved start folder (for a
// save, the start path of the proposed file) and the filter.
using OpenFileNameFunction =
    std::function<QString(QWidget* parent, const QString& startDir, const QString& filter)>;
using OpenFileNamesFunction =
    std::function<QStringList(QWidget* parent, const QString& startDir, const QString& filter)>;
using SaveFileNameFunction =
    std::function<QString(QWidget* parent, const QString& startPath, const QString& filter)>;

// startDir null: the remembered folder.
QString GetOpenFileName(QWidget* parent, const QString& filter, QString* selectedFilter = nullptr,
                        const QString& startDir = QString());
QStringList GetOpenFileNames(QWidget* parent, const QString& filter, QString* selectedFilter = nullptr,
                             const QString& startDir = QString());
// The dialog proposes fileName inside startDir (an absolute fileName is
// taken as it is; an empty one starts in the folder itself). With
// noOverwriteQuestion an existing file is returned without asking.
QString GetSaveFileName(QWidget* parent, const QString& fileName, const QString& filter,
                        QString* selectedFilter = nullptr, const QString& startDir = QString(),
                        bool noOverwriteQuestion = false);

// Each installs a function (an empty one restores the dialog) and returns
// the one replaced.
OpenFileNameFunction SetOpenFileNameFunction(OpenFileNameFunction function);
OpenFileNamesFunction SetOpenFileNamesFunction(OpenFileNamesFunction function);
SaveFileNameFunction SetSaveFileNameFunction(SaveFileNameFunction function);

}  // namespace Corvane::Qira

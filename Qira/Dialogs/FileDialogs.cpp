/*
 * The three choosers follow one path: settle the start folder, ask an installed function or else
 * QFileDialog, and treat an empty answer as a cancel. Only after a real choice is the folder
 * remembered, which becomes the start of the next call that names none. That remembered folder is
 * shared by all three.
 */
#include "Qira/Dialogs/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

#include "Qira/Common/Common.h"
#include "Qira/Dialogs/DialogHooks.h"

namespace Corvane::Qira {

using DialogHooks::Hook;
using DialogHooks::Replace;

namespace {

// Without a desktop there is no system dialog to ask for.
QFileDialog::Options DialogOptions(QFileDialog::Options options = {})
{
    // The flag is added to the caller's options, so a request such as DontConfirmOverwrite
    // survives on these platforms.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        options |= QFileDialog::DontUseNativeDialog;
    return options;
}

// Only a null string selects the remembered folder; an empty but non-null one is passed on as
// given.
QString StartFolder(const QString& startDir) { return startDir.isNull() ? GetLastFileOpenDir() : startDir; }

// Stores the path without the file name: "/docs/a.pdf" leaves "/docs".
void RememberFolderOf(const QString& path)
{
    SetLastFileOpenDir(QDir::toNativeSeparators(QFileInfo(path).path()));
}

}  // namespace

QString GetOpenFileName(QWidget* parent, const QString& filter, QString* selectedFilter, const QString& startDir)
{
    const QString folder = StartFolder(startDir);
    // An installed function is not handed selectedFilter, so the caller's string then keeps its
    // old value.
    const QString path = Hook<OpenFileNameFunction>()
                             ? Hook<OpenFileNameFunction>()(parent, folder, filter)
                             : QFileDialog::getOpenFileName(parent, QString(), folder, filter, selectedFilter,
                                                            DialogOptions());
    if (path.isEmpty()) return QString();
    RememberFolderOf(path);
    return QDir::toNativeSeparators(path);
}

QStringList GetOpenFileNames(QWidget* parent, const QString& filter, QString* selectedFilter,
                             const QString& startDir)
{
    const QString folder = StartFolder(startDir);
    QStringList files = Hook<OpenFileNamesFunction>()
                            ? Hook<OpenFileNamesFunction>()(parent, folder, filter)
                            : QFileDialog::getOpenFileNames(parent, QString(), folder, filter, selectedFilter,
                                                            DialogOptions());
    // Empty names are dropped before the test, so a list holding nothing else counts as a cancel
    // and first() below has a real path: "" and "/docs/a.pdf" leave just the latter.
    files.removeAll(QString());
    if (files.isEmpty()) return files;
    for (QString& f : files) f = QDir::toNativeSeparators(f);
    // One folder is remembered for the whole selection, that of the first file.
    RememberFolderOf(files.first());
    return files;
}

QString GetSaveFileName(QWidget* parent, const QString& fileName, const QString& filter, QString* selectedFilter,
                        const QString& startDir, bool noOverwriteQuestion)
{
    // With the folder "/docs", the name "a.pdf" gives the start path "/docs/a.pdf", while
    // "/tmp/a.pdf" stays as it is because QFileInfo ignores the folder for an absolute name.
    const QString folder = StartFolder(startDir);
    // An empty name leaves the folder itself.
    const QString start = fileName.isEmpty() ? folder : QFileInfo(QDir(folder), fileName).filePath();
    QFileDialog::Options options;
    // This affects QFileDialog only; an installed function is not told whether the question was to
    // be left out.
    if (noOverwriteQuestion) options |= QFileDialog::DontConfirmOverwrite;
    const QString path = Hook<SaveFileNameFunction>()
                             ? Hook<SaveFileNameFunction>()(parent, start, filter)
                             : QFileDialog::getSaveFileName(parent, QString(), start, filter, selectedFilter,
                                                            DialogOptions(options));
    if (path.isEmpty()) return QString();
    RememberFolderOf(path);
    return QDir::toNativeSeparators(path);
}

OpenFileNameFunction SetOpenFileNameFunction(OpenFileNameFunction function) { return Replace(std::move(function)); }
OpenFileNamesFunction SetOpenFileNamesFunction(OpenFileNamesFunction function) { return Replace(std::move(function)); }
SaveFileNameFunction SetSaveFileNameFunction(SaveFileNameFunction function) { return Replace(std::move(function)); }

}  // namespace Corvane::Qira

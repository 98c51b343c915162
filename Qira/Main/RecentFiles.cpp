/*
 * Keeps one shared list of document paths, newest first; Load and Save exchange it with the main
 * options, while AddFile and Clear change it in memory and emit a signal.
 */
#include "Qira/Main/RecentFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "Qira/Options/MainUIOptions.h"

namespace Corvane::Qira {

namespace {
RecentFiles* theRecentFiles = nullptr;
}

RecentFiles* RecentFiles::GetInstance()
{
    if (theRecentFiles == nullptr) theRecentFiles = new RecentFiles();
    return theRecentFiles;
}

void RecentFiles::DestroyInstance()
{
    delete theRecentFiles;
    theRecentFiles = nullptr;
}

void RecentFiles::Load()
{
    QStringList list = MainUIOptions::GetInstance()->GetRecentFiles();
    // remove_if only moves the kept paths forward, in order; erase then cuts off the rest.
    list.erase(std::remove_if(list.begin(), list.end(), [](const QString& p) { return !QFile::exists(p); }),
               list.end());
    files = list;
}

void RecentFiles::Save() const { MainUIOptions::GetInstance()->SetRecentFiles(files); }

void RecentFiles::AddFile(const QString& path)
{
    // One entry per file however it was named: the absolute, clean path.
    const QString native =
        QDir::toNativeSeparators(path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const int at = files.indexOf(native);
    // Reopening C in A, B, C gives C, A, B; a path already first stays put, yet FileAdded is still
    // emitted.
    if (at > 0) {
        files.move(at, 0);
    } else if (at < 0) {
        files.prepend(native);
        if (files.size() > kMaxFiles) files.removeLast();
    }
    emit FileAdded(native);
}

void RecentFiles::Clear()
{
    QStringList().swap(files);
    emit Cleared();
}

}  // namespace Corvane::Qira

#pragma once
// The recently opened documents, most recent first, taken from and given back
// to the main options.

#include <QObject>
#include <QStringList>

namespace Corvane::Qira {

class RecentFiles : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxFiles = 10;

    static RecentFiles* GetInstance();
    static void DestroyInstance();

    // The main options' list less the entries whose file is gone; no signal.
    void Load();
    void Save() const;
    void AddFile(const QString& path);
    int GetCount() const { return static_cast<int>(files.size()); }
    const QStringList& GetFiles() const { return files; }

signals:
    void FileAdded(const QString& path);
    void Cleared();

public slots:
    void Clear();

private:
    RecentFiles() = default;
    QStringList files;
};

}  // namespace Corvane::Qira

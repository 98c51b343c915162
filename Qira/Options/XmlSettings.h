#pragma once
// The settings store in XML: a QSettings format whose file is a plain XML tree
// (root "QiraSettings", any root name read) in which the slash-separated keys
// are nested elements, and XmlSettings, which stores every value with its Qt
// type number beside it so that it reads back with its type.
//
// The file is untrusted: the reader walks it without recursion, skips
// elements nested deeper than kMaxDepth, stops at kMaxKeys keys and reads a
// file larger than kMaxFileSize as empty.

#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

class QIODevice;

namespace Corvane::Qira {

inline constexpr int kXmlSettingsMaxDepth = 64;
inline constexpr int kXmlSettingsMaxKeys = 100'000;
inline constexpr qint64 kXmlSettingsMaxFileSize = 4 << 20;

// Always true: a damaged file is an empty store.
bool ReadXmlSettings(QIODevice& device, QSettings::SettingsMap& map);
// False when the device fails, so that the settings file is left as it was.
bool WriteXmlSettings(QIODevice& device, const QSettings::SettingsMap& map);

// True when the file at path is there, not empty, and the reader would not
// take it whole: malformed XML, larger than the size cap, more keys than the
// key cap or elements nested deeper than the depth cap. Such a file reads as
// a partial or empty store, and a save would write over what it holds.
bool IsXmlSettingsFileDamaged(const QString& path);
// Copies a settings file found damaged next to itself as "<name>.damaged"
// (then "<name>.damaged (2)", ...), never over an earlier copy, so that the
// next save loses nothing of it; the copy is the owner's alone. Returns the
// copy's path, or an empty text when it could not be copied. The caller has
// found the file damaged (IsXmlSettingsFileDamaged) and does not ask again.
QString KeepDamagedXmlSettingsFile(const QString& path);

// Registers the format once (the application does it at start-up) and
// returns it.
QSettings::Format GetXmlSettingsFormat();

class XmlSettings : public QObject {
    Q_OBJECT

public:
    explicit XmlSettings(const QString& fileName, QObject* parent = nullptr);

    void SetValue(const QString& key, const QVariant& value);
    // The value stored under key converted to its stored type; the default
    // only when no value is stored.
    QVariant Value(const QString& key, const QVariant& defaultValue = QVariant()) const;

    int BeginReadArray(const QString& prefix);
    void BeginWriteArray(const QString& prefix, int size = -1);
    void SetArrayIndex(int index);
    void EndArray();
    void Clear();
    // Writes now; false when the file could not be written.
    bool Sync();

    QSettings& Store() { return *settings; }

private:
    QSettings* settings;
};

}  // namespace Corvane::Qira

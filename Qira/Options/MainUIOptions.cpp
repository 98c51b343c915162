/*
 * Loads and saves the main window's options through an XmlSettings store, with one lazily created
 * MainUIOptions as the program's instance. Load resets to defaults, keeps a copy of a damaged file
 * and then reads value by value; Save clears the store, writes the values and returns the result
 * of Sync. Two of the values live outside the object, conversionUnit and the folder behind
 * SetLastFileOpenDir, so a load also changes program-wide state.
 */
#include "Qira/Options/MainUIOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Options/XmlSettings.h"

namespace Corvane::Qira {

namespace {

MainUIOptions* theMainUIOptions = nullptr;
// Kept apart from the options object, so ReleaseInstance and ResetToDefaults leave it as it is.
int conversionUnit = 1;

// An int read from the store; false for an absent value or one that did not
// convert to an int.
bool ReadInt(const XmlSettings& s, const QString& key, int& out)
{
    const QVariant v = s.Value(key);
    // The output is written on success alone, so the caller's value survives an absent entry or a
    // text such as 12abc.
    if (!v.isValid() || v.isNull()) return false;
    bool ok = false;
    const int i = v.toInt(&ok);
    if (ok) out = i;
    return ok;
}

QStringList ReadList(XmlSettings& s, const QString& array, const QString& key)
{
    QStringList out;
    const int n = s.BeginReadArray(array);
    // The size is untrusted: no store holds more entries than the reader's
    // key cap. Every entry is kept, as stored: the recent lists decide
    // what they show and how they grow.
    const int count = qMin(n, kXmlSettingsMaxKeys);
    // A negative size gives no turns. The index follows the store while empty entries are skipped,
    // so three entries with an empty one in the middle come back as a list of two.
    for (int i = 0; i < count; ++i) {
        s.SetArrayIndex(i);
        const QString v = s.Value(key).toString();
        if (!v.isEmpty()) out.append(v);
    }
    s.EndArray();
    return out;
}

void WriteList(XmlSettings& s, const QString& array, const QString& key, const QStringList& list)
{
    s.BeginWriteArray(array);
    for (int i = 0; i < list.size(); ++i) {
        s.SetArrayIndex(i);
        s.SetValue(key, list[i]);
    }
    s.EndArray();
}

}  // namespace

int GetConversionOptionsCommonUnit() { return conversionUnit; }
void SetConversionOptionsCommonUnit(int unit) { conversionUnit = unit; }

MainUIOptions* MainUIOptions::GetInstance()
{
    // A new instance holds the defaults; nothing is read from disk until Load is called.
    if (theMainUIOptions == nullptr) theMainUIOptions = new MainUIOptions();
    return theMainUIOptions;
}

void MainUIOptions::ReleaseInstance()
{
    // Pointers handed out by GetInstance become invalid here, and values not yet saved are lost. A
    // later GetInstance builds a fresh object with the defaults.
    delete theMainUIOptions;
    theMainUIOptions = nullptr;
}

MainUIOptions::MainUIOptions() { ResetToDefaults(); }

void MainUIOptions::ResetToDefaults()
{
    geometry.clear();
    state.clear();
    // A default QSize is -1 by -1, so the size stays invalid until both sides have been set.
    size = QSize();
    recentFiles.clear();
    recentSearches.clear();
    searchWholeWords = false;
    searchCaseSensitive = false;
    paperSize = 2;
    pageOrientation = 0;
    pnIdToIgnore.clear();
    readApplyViewerPreferences = false;
    useViewerPreferencesForAll = true;
    viewerPageLayout = QStringLiteral("Automatic");
    viewerZoom = QStringLiteral("Automatic");
}

QString MainUIOptions::GetDefaultPath() { return GetAppDataDirPath(true) + QStringLiteral("Options.UI.Main.xml"); }

void MainUIOptions::Load()
{
    QString path;
    try {
        path = GetDefaultPath();
    } catch (...) {
        ResetToDefaults();
        return;
    }
    Load(path);
}

void MainUIOptions::Load(const QString& path)
{
    // The reset comes before the path check, so a missing file means defaults and not the values
    // of an earlier load.
    ResetToDefaults();
    loadNotice.clear();
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    // A damaged file reads as a partial store and the next save writes over
    // it: its copy is kept first, and the user is told where.
    if (IsXmlSettingsFileDamaged(path)) {
        const QString copy = KeepDamagedXmlSettingsFile(path);
        // An empty copy name means that no copy was made. In the second text a single arg call
        // fills both places, so a %2 inside the first path is not replaced by the second.
        loadNotice =
            copy.isEmpty()
                ? QCoreApplication::translate("MainUIOptions",
                                              "The options file \"%1\" is damaged and no copy of it could be made; "
                                              "the options it still holds are used.")
                      .arg(QDir::toNativeSeparators(path))
                : QCoreApplication::translate("MainUIOptions",
                                              "The options file \"%1\" is damaged; it was kept as \"%2\" and the "
                                              "options it still holds are used.")
                      .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(copy));
        LogMessage(LOG_AT("Corvane::Qira::MainUIOptions::Load"), loadNotice);
        std::fprintf(stderr, "tavro: %s\n", loadNotice.toUtf8().constData());
    }
    try {
        XmlSettings s(path);
        showConversionCSVOptions = s.Value(QStringLiteral("ShowConversionOptionsCSVDialog"), true).toBool();
        // Hex text carries the binary values through XML: the bytes 01 d9 are stored as 01d9 and
        // turned back here. An absent value gives an empty array.
        geometry = QByteArray::fromHex(s.Value(QStringLiteral("MainWindow/Geometry")).toByteArray());
        state = QByteArray::fromHex(s.Value(QStringLiteral("MainWindow/State")).toByteArray());
        int v = 0;
        // An absent side keeps its -1 from the reset, so a file with a Width of 1280 and no Height
        // leaves the size invalid.
        if (ReadInt(s, QStringLiteral("MainWindow/Width"), v)) size.setWidth(v);
        if (ReadInt(s, QStringLiteral("MainWindow/Height"), v)) size.setHeight(v);
        recentFiles = ReadList(s, QStringLiteral("RecentFiles"), QStringLiteral("FilePath"));
        recentSearches = ReadList(s, QStringLiteral("RecentSearches"), QStringLiteral("SearchText"));
        // ReadInt has to succeed first, because v may still hold the window's height. A stored 5
        // is ignored and the unit in force stays.
        if (ReadInt(s, QStringLiteral("Conversion/OptionsCommonUnit"), v) && v >= 1 && v <= 4) conversionUnit = v;
        SetLastFileOpenDir(s.Value(QStringLiteral("FileOpenDialog/LastFileOpenedDir")).toString());
        pnIdToIgnore = s.Value(QStringLiteral("PNIDToIgnore")).toString();
        readApplyViewerPreferences = s.Value(QStringLiteral("ReadApplyDocViewerPreferences")).toBool();
        useViewerPreferencesForAll = s.Value(QStringLiteral("UseViewerPreferencesForAllDocs")).toBool();
        viewerZoom = s.Value(QStringLiteral("ViewerPreferencesZoom")).toString();
        viewerPageLayout = s.Value(QStringLiteral("ViewerPreferencesPageLayout")).toString();
    } catch (...) {
        // What was read so far stays.
    }
}

bool MainUIOptions::Save() const
{
    // The path is worked out inside the try, so a failure there also comes back as false.
    try {
        return Save(GetDefaultPath());
    } catch (...) {
        return false;
    }
}

bool MainUIOptions::Save(const QString& path) const
{
    if (path.isEmpty()) return false;
    try {
        XmlSettings s(path);
        // Cleared first so that a recent list that has become shorter leaves no old entries
        // behind: when 3 files are saved over 5, the last two must not remain.
        s.Clear();
        s.SetValue(QStringLiteral("ShowConversionOptionsCSVDialog"), showConversionCSVOptions);
        s.SetValue(QStringLiteral("MainWindow/Geometry"), QString::fromLatin1(geometry.toHex()));
        s.SetValue(QStringLiteral("MainWindow/State"), QString::fromLatin1(state.toHex()));
        s.SetValue(QStringLiteral("MainWindow/Width"), size.width());
        s.SetValue(QStringLiteral("MainWindow/Height"), size.height());
        WriteList(s, QStringLiteral("RecentFiles"), QStringLiteral("FilePath"), recentFiles);
        WriteList(s, QStringLiteral("RecentSearches"), QStringLiteral("SearchText"), recentSearches);
        s.SetValue(QStringLiteral("Conversion/OptionsCommonUnit"), conversionUnit);
        s.SetValue(QStringLiteral("FileOpenDialog/LastFileOpenedDir"), GetLastFileOpenDir());
        s.SetValue(QStringLiteral("PNIDToIgnore"), pnIdToIgnore);
        s.SetValue(QStringLiteral("ReadApplyDocViewerPreferences"), readApplyViewerPreferences);
        s.SetValue(QStringLiteral("UseViewerPreferencesForAllDocs"), useViewerPreferencesForAll);
        s.SetValue(QStringLiteral("ViewerPreferencesZoom"), viewerZoom);
        s.SetValue(QStringLiteral("ViewerPreferencesPageLayout"), viewerPageLayout);
        return s.Sync();
    } catch (...) {
        return false;
    }
}

}  // namespace Corvane::Qira

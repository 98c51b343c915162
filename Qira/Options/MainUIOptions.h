#pragma once
// The main window's remembered state and the viewer preferences, kept in
// "Options.UI.Main.xml" in the per-user data folder through XmlSettings.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

namespace Corvane::Qira {

// The most entries the program itself keeps in a recent list.
inline constexpr int kMaxRecentEntries = 10;

class MainUIOptions {
public:
    static MainUIOptions* GetInstance();
    static void ReleaseInstance();

    void ResetToDefaults();
    // Neither throws. Save writes the whole file anew (temporary file and
    // rename) and returns false when that failed; the old file then stays.
    void Load();
    void Load(const QString& path);
    // After a load that met a damaged file: the sentence that tells the user
    // where the file's copy was kept; empty after a sound load.
    const QString& GetLoadNotice() const { return loadNotice; }
    bool Save() const;
    bool Save(const QString& path) const;
    static QString GetDefaultPath();

    bool GetShowConversionOptionsCSVDialog() const { return showConversionCSVOptions; }
    void SetShowConversionOptionsCSVDialog(bool v) { showConversionCSVOptions = v; }
    const QByteArray& GetMainWindowGeometry() const { return geometry; }
    void SetMainWindowGeometry(const QByteArray& v) { geometry = v; }
    const QByteArray& GetMainWindowState() const { return state; }
    void SetMainWindowState(const QByteArray& v) { state = v; }
    QSize GetMainWindowSize() const { return size; }
    void SetMainWindowSize(const QSize& v) { size = v; }
    const QStringList& GetRecentFiles() const { return recentFiles; }
    void SetRecentFiles(const QStringList& v)
    {
        if (v != recentFiles) recentFiles = v;
    }
    const QStringList& GetRecentSearches() const { return recentSearches; }
    void SetRecentSearches(const QStringList& v)
    {
        if (v != recentSearches) recentSearches = v;
    }
    bool IsSearchWholeWords() const { return searchWholeWords; }
    void SetSearchWholeWords(bool v) { searchWholeWords = v; }
    bool IsSearchCaseSensitive() const { return searchCaseSensitive; }
    void SetSearchCaseSensitive(bool v) { searchCaseSensitive = v; }
    int GetPaperSize() const { return paperSize; }
    void SetPaperSize(int v) { paperSize = v; }
    int GetPageOrientation() const { return pageOrientation; }
    void SetPageOrientation(int v) { pageOrientation = v; }
    const QString& GetPNIDToIgnore() const { return pnIdToIgnore; }
    void SetPNIDToIgnore(const QString& v) { pnIdToIgnore = v; }
    bool GetReadApplyDocViewerPreferences() const { return readApplyViewerPreferences; }
    void SetReadApplyDocViewerPreferences(bool v) { readApplyViewerPreferences = v; }
    bool GetUseViewerPreferencesForAllDocs() const { return useViewerPreferencesForAll; }
    void SetUseViewerPreferencesForAllDocs(bool v) { useViewerPreferencesForAll = v; }
    const QString& GetViewerPreferencesPageLayout() const { return viewerPageLayout; }
    void SetViewerPreferencesPageLayout(const QString& v) { viewerPageLayout = v; }
    const QString& GetViewerPreferencesZoom() const { return viewerZoom; }
    void SetViewerPreferencesZoom(const QString& v) { viewerZoom = v; }

private:
    MainUIOptions();

    bool showConversionCSVOptions = true;
    QByteArray geometry;
    QByteArray state;
    QSize size;
    QStringList recentFiles;
    QStringList recentSearches;
    bool searchWholeWords = false;
    bool searchCaseSensitive = false;
    int paperSize = 2;
    int pageOrientation = 0;
    QString pnIdToIgnore;
    QString loadNotice;
    bool readApplyViewerPreferences = false;
    bool useViewerPreferencesForAll = true;
    QString viewerPageLayout;
    QString viewerZoom;
};

// The conversion options' unit (1 to 4), kept in the main options file.
int GetConversionOptionsCommonUnit();
void SetConversionOptionsCommonUnit(int unit);

}  // namespace Corvane::Qira

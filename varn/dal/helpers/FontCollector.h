#pragma once
// The system font collector: one list of the installed outline fonts for
// the whole process, made once from fontconfig and the data folders'
// "Fonts" folders, and the choice of a system font for every PDF font.
//
// The list is built under a process-wide lock on first use and is read-only
// afterwards; fontconfig is asked only then (a private configuration, so
// FONTCONFIG_FILE chooses the folders), never while mapping, and not at all
// while the saved copy of what it answered is current (FontListCache.h).
// Mapping keeps its scores per call, so documents on different threads may
// map at once.
//
// Records are sorted by name, path and face index, so that equal font sets
// give equal choices on every machine. The standard names take their URW
// design where the list has it (the font helpers open those files without
// the list; see StandardMetrics.h), and so do the Windows names whose
// metric-compatible files the distribution installs, while nothing else
// can be installed (KnownMapping). Windows names that PDF mappings
// expect (Arial, Times New Roman, Courier New, Symbol) get alias records on
// the files of metric-compatible fonts, and any standard slot still empty
// takes fontconfig's sans, serif or monospace match in its style: with any
// font installed, a mapping always finds one. With none, the collector is
// still built and maps every name to nothing.

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "varn/dal/helpers/FontListCache.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/InstalledFont.h"

struct _FcConfig;

namespace Corvane::Varn::ADP {
class Dictionary_Font;
}
namespace Corvane::Varn::FreeType {
class Library;
}

namespace Corvane::Varn::DAL::Helpers {

// What a mapping is asked for, taken from a font dictionary (or given by hand).
struct FontRequest {
    std::string baseFont;      // cut to 127 bytes before use
    std::uint32_t flags = 0;   // the descriptor's Flags
    std::string language;      // "ja", "zh-cn", "zh-tw", "ko" or empty (Type 0 fonts only)
};

// What a mapping chose.
struct FontMapping {
    std::string name;
    std::wstring path;
    long faceIndex = 0;
    // The stage that chose it: "standard", "zapfdingbats", "score", "family",
    // "language", "style", "first" or "none" (no font known at all).
    std::string stage = "none";
};

class Fonts::FontCollector {
public:
    // Standard substitute slots 0 to 14 (Arial ... Courier New Bold Italic).
    static constexpr int substituteCount = 15;
    // A slot's substitute: a copy of the record chosen for it.
    using StandardSubstitute = InstalledFont;

    // The process-wide collector, built by the first call.
    static std::shared_ptr<FontCollector> GetInstance();
    // fontconfig's configuration from its default files (FONTCONFIG_FILE
    // as the process started), loaded by the first call and then shared by
    // every caller that lists or matches the installed fonts; null when it
    // cannot be loaded. Nothing is added to it, so it lists the same fonts
    // as a configuration of one's own.
    static std::shared_ptr<_FcConfig> DefaultConfig();
    // The mapping the process-wide collector makes for a request that the
    // distribution's own fonts decide, found without the list: a Windows
    // name on a metric-compatible font (Arial, Arial Narrow, Times New
    // Roman, Courier New in their styles, Symbol) whose every word the
    // request has, drawn from a file where the distribution installs it.
    // Null for any other request, and while fonts beside the
    // distribution's may be installed (FONTCONFIG_FILE, the user's or the
    // local font folders, the Microsoft core fonts, fonts in the data
    // folders): then only the list tells.
    static std::optional<FontMapping> KnownMapping(const FontRequest& request);
    // The process-wide list of the default configuration (DefaultList at
    // its default place), made by the first call; the collector and the
    // converters' font catalogue are made from it.
    static std::shared_ptr<const InstalledFontList> InstalledList();
    // How many times the process-wide collector, its list or fontconfig's
    // default configuration has been asked for (each call of GetInstance,
    // InstalledList and DefaultConfig counts).
    static std::uint64_t InstalledListRequests() noexcept;
    // When DefaultConfig loaded the configuration (0 before): DefaultList
    // saves a list only when nothing it stamps changed after that.
    static std::time_t DefaultConfigLoadedAt() noexcept;
    // A collector over an explicit fontconfig file (tests, tools); the
    // data-folder fonts are added as for the process-wide one. Without a
    // file, over InstalledList.
    explicit FontCollector(const std::string& fontconfigFile = {});
    // A collector over a list made before (ListFrom, DefaultList).
    explicit FontCollector(const InstalledFontList& list);
    // What the collector takes from fontconfig over an explicit file: its
    // faces and the matcher's answers to every question a collector asks,
    // stamped with the files and folders they rest on. ERR_NOT_INITIALIZED
    // when the file cannot be loaded.
    static InstalledFontList ListFromFile(const std::string& fontconfigFile);
    // The same from the default configuration: the saved copy at savedCopy
    // when it is current and whole, else made from DefaultConfig and saved
    // there (unless something it rests on changed while it was made; an
    // empty savedCopy neither reads nor saves). ERR_NOT_INITIALIZED when it
    // has to be made and fontconfig cannot start.
    static InstalledFontList DefaultList(const std::string& savedCopy);
    ~FontCollector();
    FontCollector(const FontCollector&) = delete;
    FontCollector& operator=(const FontCollector&) = delete;

    // Both outputs are cleared first; ERR_WRONG_PARAM without font. With no
    // font known at all both stay empty.
    void GetFontMapping(std::string& name, std::wstring& path, const ADP::Dictionary_Font* font) const;
    // The same with the whole choice.
    FontMapping MapFont(const ADP::Dictionary_Font& font) const;
    FontMapping MapRequest(const FontRequest& request) const;
    // The style substitute alone (then the first record), for a chosen file
    // that turns out unreadable.
    FontMapping StyleFallback(const FontRequest& request) const;
    // What MapFont asks for this font (BaseFont, Flags, language).
    static FontRequest RequestOf(const ADP::Dictionary_Font& font);

    const std::vector<InstalledFont>& Records() const noexcept { return records; }
    const StandardSubstitute* Substitute(int slot) const;
    // Files that were found but could not be read (skipped).
    const std::vector<std::wstring>& SkippedFiles() const noexcept { return skipped; }

    // ERR_WRONG_PARAM for an empty name.
    static bool IsExactMatch(const InstalledFont& record, const std::string& name, const char* styleWord);
    // Fills the words (and, from a PostScript name, the name); true with at least one word.
    static bool SplitFontName(InstalledFont& record, const std::string& postscriptName);
    // Sets the record's score, misses and candidate flag.
    static void ScoreFontMatch(const std::string& requested, InstalledFont& record);
    // A record from the file's first face (its PostScript name); false on any failure.
    bool LoadFontRecord(const std::wstring& path, InstalledFont& record) const;

private:
    struct Score {
        std::uint32_t score = 0, misses = 0;
        bool candidate = false;
    };
    static Score ComputeScore(const std::string& requested, const InstalledFont& record);
    void Build(const InstalledFontList& list);
    void SetSubstitutes();
    std::optional<FontMapping> FromSlot(int slot, const char* stage) const;
    FontMapping FromRecord(const InstalledFont& r, const char* stage) const;

    std::vector<InstalledFont> records;
    std::map<int, StandardSubstitute> standardSubstitutes;
    std::shared_ptr<FreeType::Library> library;
    // The font for a CJK language ("ja", "zh-cn", "zh-tw", "ko"), or null;
    // each is looked up among the records at the first call for it.
    const InstalledFont* LanguageFont(const std::string& language) const;

    // Chosen while building: the ZapfDingbats stand-in.
    std::optional<InstalledFont> zapfDingbats;
    // fontconfig's answers, kept for the language matches.
    std::map<std::string, ListedAnswer> answers;
    mutable std::mutex languageLock;
    // Per language asked: its font, or none (nullopt) once matched in vain.
    mutable std::map<std::string, std::optional<InstalledFont>> languageFonts;
    std::vector<std::wstring> skipped;
};

}  // namespace Corvane::Varn::DAL::Helpers

#pragma once
// The catalogue of installed fonts that the conversion writers name in their
// output, and the choice of an installed font for a PDF font: first by the
// PDF font's name (FontEnum_MatchByName), then by its descriptor's traits
// (FontEnum_GetBestMatch).
//
// The catalogue is made once per process from the system font collector's
// list of the installed fonts (on a thread of its own, started with the
// conversion library and waited for by the first lookup): fontconfig's, under
// a private configuration (FONTCONFIG_FILE chooses the folders), or the saved
// copy of it while that is current. One record per scalable TrueType or CFF
// face (and a Type 1 face named exactly "Symbol"). A table of 21 standard slots
// (Times New Roman, Arial, Arial Narrow, Arial Unicode MS, Courier New in
// their styles, Symbol and the Wingdings) is filled from the records; a
// slot no installed name fills takes a metric-compatible family (Liberation,
// the URW base 35) and, failing that, the font collector's serif, sans or
// monospace match in the slot's style. Records keep their real names.
//
// Slot numbers are part of the interface: serif, sans, narrow sans and
// monospace styles are base + bold + 2 * italic from 0, 4, 8 and 13.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Corvane::Varn::DAL::Helpers {
struct ListedFace;
}

namespace Corvane::Morx {

struct FontRecord {
    std::wstring fullName;
    std::wstring faceName;  // the family
    std::vector<std::wstring> words;
    // Scratch of the latest name lookup (Score).
    int matched = 0;
    int unmatched = 0;

    // What the enumeration reports besides the names.
    int weight = 400;  // OpenType scale, 100 to 900
    bool italic = false;
    std::string format;  // fontconfig's font format ("TrueType", "CFF", "Type 1")
    std::wstring file;
    int faceIndex = 0;

    // Full name equal to name, or name's words in the record's words in
    // order, the record's "PS" and "MT" words and the extra words skipped.
    bool Matches(const std::wstring& name, const wchar_t* extra1, const wchar_t* extra2) const;
    // Counts the record's words found in a PDF font name.
    void Score(const std::wstring& pdfName);
    // The full name cut into words at spaces.
    void SplitWords();
};

// The traits of a PDF font that the flag-based match looks at.
struct FontTraits {
    std::wstring name;
    bool fixedPitch = false;
    bool serif = false;
    bool script = false;
    bool italic = false;
};

// The catalogue's logic over a given list of records, without any platform
// call; the process-wide catalogue is one of these.
class FontCatalogue {
public:
    static constexpr int slotCount = 21;

    // Builds the slots from the records (enumeration order) and then takes
    // the symbol and Unicode fonts out of the list.
    explicit FontCatalogue(std::vector<std::shared_ptr<FontRecord>> records);

    const std::vector<std::shared_ptr<FontRecord>>& Records() const noexcept { return records_; }
    const std::shared_ptr<FontRecord>& Slot(int key) const;
    // Fills an empty slot (the platform's fallbacks).
    void SetSlot(int key, std::shared_ptr<FontRecord> record);
    static const wchar_t* SlotName(int key);

    // The slot's record or the first filled one of its fallback order; the
    // key chosen is written back. inconsistency for an empty slot past 20,
    // notInitialized when the whole order is empty.
    void GetCommonFontData(int& key, std::wstring& fullName, std::wstring& faceName) const;
    bool HasUnicodeFont() const { return Slot(12) != nullptr; }
    // False when the name gives no answer (outputs untouched).
    bool MatchByName(const std::wstring& pdfName, std::wstring& fullName, std::wstring& faceName);
    void GetBestMatch(const FontTraits& font, bool preferUnicode, std::wstring& fullName,
                      std::wstring& faceName) const;

private:
    void FontEnum_BuildCommonFonts();
    void FontEnum_RemoveByName(const std::wstring& name);

    std::vector<std::shared_ptr<FontRecord>> records_;
    std::vector<std::shared_ptr<FontRecord>> slots_;
};

// The first call makes the process-wide catalogue loadable and returns at
// once, without reading any font list; later calls count. The calls below
// load the catalogue where they first need it (or wait for a load that
// FontEnum_Prefetch started) and raise the load's errors there: unknown
// when the list cannot be had (fontconfig cannot start),
// externalResourceNotFound when no scalable font is installed at all (raised
// again by every later call until a new first start, after the last release,
// loads a catalogue).
void FontEnum_Init();
// One start given back; the last one waits for a load under way. The
// catalogue itself stays.
void FontEnum_Release();
// Starts loading the catalogue on a thread of its own, for a user that will
// need it soon; nothing when not started, loaded or being loaded.
void FontEnum_Prefetch();
// How many loads of the catalogue this process has started.
std::uint64_t FontEnum_LoadsStarted();
// The lock of the process-wide catalogue. GetCommonFontData,
// FontEnum_HasUnicodeFont, FontEnum_MatchByName and FontEnum_Catalogue
// expect their caller to hold it; FontEnum_Init, FontEnum_Release and
// FontEnum_GetBestMatch take it themselves. notInitialized from every call
// below before the first FontEnum_Init.
std::mutex& FontEnum_Lock();
void GetCommonFontData(int& key, std::wstring& fullName, std::wstring& faceName);
bool FontEnum_HasUnicodeFont();
bool FontEnum_MatchByName(const std::wstring& pdfName, std::wstring& fullName, std::wstring& faceName);
// wrongParam without a font.
void FontEnum_GetBestMatch(const FontTraits* font, bool preferUnicode, std::wstring& fullName, std::wstring& faceName);
// The record of one face of the installed-font list (null for a face the
// catalogue leaves out): English names where the font has them, else its
// names in their own script.
std::shared_ptr<FontRecord> FontEnum_StyleProc(const Varn::DAL::Helpers::ListedFace& face);
// The process-wide catalogue (null before the first FontEnum_Init; the
// load's errors when it failed); its records must be read under
// FontEnum_Lock.
std::shared_ptr<FontCatalogue> FontEnum_Catalogue();

}  // namespace Corvane::Morx

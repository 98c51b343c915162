#pragma once
// The record of one installed font as the system-font collector keeps it,
// and the two small tests its name matching rests on: the table of foundry
// and vendor words that font names carry as a first or last word, and a
// comparison of byte strings that ignores the case of ASCII letters.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Varn::DAL::Helpers {

struct InstalledFont {
    InstalledFont() = default;

    std::string name;                // UTF-8 bytes
    std::vector<std::string> words;  // name cut into words by the collector's splitter
    std::wstring filePath;
    // Scratch of the latest scoring (see FontCollector::ScoreFontMatch).
    std::uint32_t score = 0;
    std::uint32_t misses = 0;
    bool candidate = false;
    // The face inside a collection file (0 for a single-face file).
    long faceIndex = 0;
};

// The collector's name for the same record.
using FontRecord = InstalledFont;

// Rows of (leading word, trailing word); nullptr marks an empty cell, and a
// row with both cells empty ends the table.
struct FoundryWordRow {
    const char* leading;
    const char* trailing;
};
extern const FoundryWordRow FoundryWords[];

// True when word is a leading-column word of FoundryWords (same bytes, case counts).
bool IsLeadingFoundryWord(std::string_view word) noexcept;
// The same for the trailing column.
bool IsTrailingFoundryWord(std::string_view word) noexcept;

// Equality of two zero-terminated byte strings (a zero byte inside ends
// one), with A to Z taken as a to z.
bool IsEqualNoCase(std::string_view a, std::string_view b) noexcept;

}  // namespace Corvane::Varn::DAL::Helpers

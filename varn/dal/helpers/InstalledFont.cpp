/*
 * Answers whether a word of a font name is a foundry or vendor word in first or last position, and
 * compares names without regard to ASCII case. Both word tests scan one constant table, so there
 * is no state to set up and calls may come in any order.
 */
#include "varn/dal/helpers/InstalledFont.h"

namespace Corvane::Varn::DAL::Helpers {

// A word that counts in both positions fills both cells of one row or has a row for each, as LP
// and LT do. The row with two empty cells must stay last, because nothing else stops the scans.
const FoundryWordRow FoundryWords[] = {
    {nullptr, "4F"}, {"AE", "AE"},   {nullptr, "AEF"}, {"AF", nullptr},  {nullptr, "AF"},   {"AG", nullptr},
    {nullptr, "AOE"}, {nullptr, "AR"}, {nullptr, "AS"}, {"AT", "AT"},    {"AZ", nullptr},   {nullptr, "BB"},
    {nullptr, "BE"}, {nullptr, "BQ"},  {nullptr, "BP"}, {nullptr, "BT"}, {nullptr, "BTN"},  {nullptr, "BV"},
    {nullptr, "CC"}, {"CC", nullptr},  {"CG", "CG"},    {"EF", "EF"},    {"F2F", "F2F"},    {nullptr, "FB"},
    {"FF", "FF"},    {"FG", nullptr},  {"FP", "FP"},    {"FS", "FS"},    {"FTN", "FTN"},    {nullptr, "GD"},
    {"HS", nullptr}, {"HVD", nullptr}, {"ITC", "ITC"},  {nullptr, "JNL"}, {"LP", nullptr},  {nullptr, "LP"},
    {"LT", nullptr}, {nullptr, "LT"},  {"LTC", "LTC"},  {nullptr, "MD"}, {"MFC", nullptr}, {"MS", "MS"},
    {nullptr, "MT"}, {"MVB", "MVB"},   {nullptr, "ND"}, {nullptr, "NF"}, {nullptr, "OC"},  {"OL", nullptr},
    {"P22", "P22"},  {"PF", nullptr},  {"PTL", "PTL"},  {"RTF", "RTF"},  {nullptr, "SB"},  {nullptr, "SH"},
    {"SF", nullptr}, {nullptr, "SF"},  {nullptr, "SF"}, {nullptr, "TB"}, {nullptr, "TH"},  {nullptr, "TD"},
    {"TC", "TC"},    {"TS", nullptr},  {nullptr, "UPC"}, {"URW", "URW"}, {"WTC", "WTC"},   {nullptr, nullptr},
};

bool IsLeadingFoundryWord(std::string_view word) noexcept
{
    // Both cells are tested for the end, since a row such as the first one has only a trailing
    // word.
    for (const FoundryWordRow* row = FoundryWords; row->leading != nullptr || row->trailing != nullptr; ++row)
        if (row->leading != nullptr && word == row->leading) return true;
    return false;
}

bool IsTrailingFoundryWord(std::string_view word) noexcept
{
    for (const FoundryWordRow* row = FoundryWords; row->leading != nullptr || row->trailing != nullptr; ++row)
        if (row->trailing != nullptr && word == row->trailing) return true;
    return false;
}

namespace {
std::string_view InstalledFontCutAtZero(std::string_view s) noexcept
{
    const auto z = s.find('\0');
    return z == std::string_view::npos ? s : s.substr(0, z);
}
// Bytes outside A to Z pass unchanged whatever the locale, so UTF-8 sequences are compared byte
// for byte.
char InstalledFontLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
}  // namespace

bool IsEqualNoCase(std::string_view a, std::string_view b) noexcept
{
    a = InstalledFontCutAtZero(a);
    b = InstalledFontCutAtZero(b);
    // The lengths count only after the cut, since bytes behind a zero do not matter.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (InstalledFontLower(a[i]) != InstalledFontLower(b[i])) return false;
    return true;
}

}  // namespace Corvane::Varn::DAL::Helpers

// Glyph text cleaning, ligatures and accent composition.

#include "morx/layout/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/ushape.h>

#include "morx/Errors.h"
#include "morx/Options.h"

namespace Corvane::Morx {

namespace {

// Accents whose rows compose each listed base letter canonically with the
// accent's combining counterpart: accent, bases, results in the same order.
struct AccentGroup {
    // Mostly the spacing form of the accent; 0x030F and 0x0311 are combining marks themselves.
    wchar_t accent;
    // Runs parallel to results: the character at index k here yields the one at index k there. The
    // table builder stops at the end of bases alone, so both strings must have the same length.
    const wchar_t* bases;
    const wchar_t* results;
};

// In the 0x00A8 group, O is at index 3 of the bases and gives 0x00D6, index 3 of the results. A
// hex escape ends only at a character that is no hex digit, so the results stay written as escapes
// throughout: a plain letter a to f after one would be read into it.
const AccentGroup kAccentGroups[] = {
    {0x00B4, L"ACEIOUYaceouy", L"\x00C1\x0106\x00C9\x00CD\x00D3\x00DA\x00DD\x00E1\x0107\x00E9\x00F3\x00FA\x00FD"},
    {0x02C6, L"ACEGHIJOSUWYaceghosuwy", L"\x00C2\x0108\x00CA\x011C\x0124\x00CE\x0134\x00D4\x015C\x00DB\x0174\x0176\x00E2\x0109\x00EA\x011D\x0125\x00F4\x015D\x00FB\x0175\x0177"},
    {0x00A8, L"AEIOUYaeouy", L"\x00C4\x00CB\x00CF\x00D6\x00DC\x0178\x00E4\x00EB\x00F6\x00FC\x00FF"},
    {0x0060, L"AEIOUaeou", L"\x00C0\x00C8\x00CC\x00D2\x00D9\x00E0\x00E8\x00F2\x00F9"},
    {0x02DA, L"AUau", L"\x00C5\x016E\x00E5\x016F"},
    {0x02DC, L"AINOUanou", L"\x00C3\x0128\x00D1\x00D5\x0168\x00E3\x00F1\x00F5\x0169"},
    {0x02C9, L"AEIOUaeou", L"\x0100\x0112\x012A\x014C\x016A\x0101\x0113\x014D\x016B"},
    {0x02D8, L"AEGIOUaegou", L"\x0102\x0114\x011E\x012C\x014E\x016C\x0103\x0115\x011F\x014F\x016D"},
    {0x02DB, L"AEIOUaeou", L"\x0104\x0118\x012E\x01EA\x0172\x0105\x0119\x01EB\x0173"},
    {0x02C7, L"ACDEGIKLNORSTUZacegklnorstuz", L"\x01CD\x010C\x010E\x011A\x01E6\x01CF\x01E8\x013D\x0147\x01D1\x0158\x0160\x0164\x01D3\x017D\x01CE\x010D\x011B\x01E7\x01E9\x013E\x0148\x01D2\x0159\x0161\x0165\x01D4\x017E"},
    {0x030F, L"AEIORUaeoru", L"\x0200\x0204\x0208\x020C\x0210\x0214\x0201\x0205\x020D\x0211\x0215"},
    {0x0311, L"AEIORUaeoru", L"\x0202\x0206\x020A\x020E\x0212\x0216\x0203\x0207\x020F\x0213\x0217"},
    {0x00B8, L"Cc", L"\x00C7\x00E7"},
    {0x02D9, L"CEGIZcegz", L"\x010A\x0116\x0120\x0130\x017B\x010B\x0117\x0121\x017C"},
    {0x02CA, L"GLNRSZglnrsz", L"\x01F4\x0139\x0143\x0154\x015A\x0179\x01F5\x013A\x0144\x0155\x015B\x017A"},
    {0x02DD, L"OUou", L"\x0150\x0170\x0151\x0171"},
};

// The rows outside that rule: marks drawn over or through a letter.
const CompositionRow kOtherRows[] = {
    {L'C', 0x25CB, 0xA9}, {L'C', 0x25E6, 0xA9}, {L'C', 0x25EF, 0xA9}, {L'C', 0x20DD, 0xA9},
    {L'c', 0x25CB, 0xA9}, {L'c', 0x25E6, 0xA9}, {L'c', 0x25EF, 0xA9}, {L'c', 0x20DD, 0xA9},
    {L'R', 0x25CB, 0xAE}, {L'R', 0x25E6, 0xAE}, {L'R', 0x25EF, 0xAE}, {L'R', 0x20DD, 0xAE},
    {L'D', L'-', 0xD0},   {L'D', 0xAD, 0xD0},    {L'T', L'-', 0x166},  {L'T', 0xAD, 0x166},
    {L't', L'-', 0x167},  {L't', 0xAD, 0x167},   {L'Z', L'-', 0x1B5},  {L'Z', 0xAD, 0x1B5},
    {L'z', L'-', 0x1B6},  {L'z', 0xAD, 0x1B6},   {L'+', L'-', 0xB1},   {L'+', L'_', 0xB1},
    {L'G', L',', 0x122},  {L'K', L',', 0x136},   {L'L', L',', 0x13B},  {L'N', L',', 0x145},
    {L'R', L',', 0x156},  {L'S', L',', 0x15E},   {L'T', L',', 0x162},  {L'k', L',', 0x137},
    {L'l', L',', 0x13C},  {L'n', L',', 0x146},   {L'r', L',', 0x157},  {L's', L',', 0x15F},
    {L't', L',', 0x163},  {L'L', L'/', 0x141},   {L'O', L'/', 0xD8},   {L'c', L'/', 0xA2},
    {L'l', L'/', 0x142},  {L'=', L'/', 0x2260},  {L'o', L'/', 0xF8},   {L'H', 0x2C9, 0x126},
    {L'd', 0x2C9, 0x111}, {L'h', 0x2C9, 0x127},  {L'd', 0x2BC, 0x10F}, {L'g', 0x2BB, 0x123},
    {L'Y', L'=', 0xA5},   {0x131, 0xB4, 0xED},   {0x131, 0x2C6, 0xEE}, {0x131, 0xA8, 0xEF},
    {0x131, L'`', 0xEC},  {0x131, 0x2DC, 0x129}, {0x131, 0x2C9, 0x12B}, {0x131, 0x2D8, 0x12D},
    {0x131, 0x2DB, 0x12F}, {0x131, 0x2C7, 0x1D0}, {0x131, 0x30F, 0x209}, {0x131, 0x311, 0x20B},
    {0xF6BE, 0x2C6, 0x135}, {0xF6BE, 0x2C7, 0x1F0},
    // Caron on S, Z, s and z is listed a second time with the same result.
    {L'S', 0x2C7, 0x160}, {L'Z', 0x2C7, 0x17D}, {L's', 0x2C7, 0x161}, {L'z', 0x2C7, 0x17E},
};

// Zero is not listed here; SanitizeGlyphText looks for it separately.
bool IsUnprintable(wchar_t c)
{
    return (c >= 0x01 && c <= 0x1F) || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D ||
           c == 0xFFFD;
}

wchar_t Replacement(wchar_t c)
{
    // The joiners U+200C and U+200D stay: they belong inside words (Persian,
    // the Indic scripts), where a space would cut the word in two.
    if (c == 0xA0 || (c >= 0x2002 && c <= 0x200B) || c == 0x2029) return L' ';
    if (c == 0x2010 || c == 0x2011) return L'-';
    if (c == 0xF8E8 || c == 0xF6DA) return 0xAE;
    return c;
}

// Linear search in which the first match wins, so a repeated pair is harmless as long as both rows
// give the same result. The pointer stays valid because the table is never changed once built.
const CompositionRow* FindRow(wchar_t base, wchar_t accent)
{
    for (const CompositionRow& r : CompositionRows())
        if (r.base == base && r.accent == accent) return &r;
    return nullptr;
}

}  // namespace

const std::vector<CompositionRow>& CompositionRows()
{
    // Built on the first call, under the language's guarantee that a local static is initialised
    // once even when threads race for it.
    static const std::vector<CompositionRow> rows = [] {
        std::vector<CompositionRow> out;
        for (const AccentGroup& g : kAccentGroups)
            for (std::size_t k = 0; g.bases[k]; ++k) out.push_back({g.bases[k], g.accent, g.results[k]});
        out.insert(out.end(), std::begin(kOtherRows), std::end(kOtherRows));
        return out;
    }();
    return rows;
}

const std::vector<LigatureRow>& LigatureRows()
{
    static const std::vector<LigatureRow> rows{{0xFB00, L"ff"}, {0xFB01, L"fi"}, {0xFB02, L"fl"},
                                               {0xFB03, L"ffi"}, {0xFB04, L"ffl"}, {0xFB06, L"st"}};
    return rows;
}

// A character without a row leaves out empty, not as it was. Zero throws before out is touched.
bool UnicodeSingleToMultiple(wchar_t c, std::wstring& out)
{
    if (c == 0) CORVANE_THROW(wrongParam, "Corvane::Morx::UnicodeSingleToMultiple");
    out.clear();
    for (const LigatureRow& r : LigatureRows())
        if (r.ligature == c) {
            out = r.letters;
            return true;
        }
    return false;
}

GlyphTextSettings GlyphTextSettingsOf(const Options& options) noexcept
{
    GlyphTextSettings s;
    s.markUnprintableCharacters = options.MarkUnprintableCharacters;
    s.expandLigatures = options.ExpandLigatures;
    return s;
}

// Works in place and on the text as a whole: without marking, one unprintable character empties
// all of it. So A, 0x02, B becomes an empty string, or with marking A, 0xA4, B.
void SanitizeGlyphText(std::wstring& text, const GlyphTextSettings& settings)
{
    for (wchar_t& c : text) {
        if (IsUnprintable(c)) {
            if (!settings.markUnprintableCharacters) {
                text.clear();
                return;
            }
            c = 0xA4;
        }
        c = Replacement(c);
    }
    // A zero empties the text even when marking is on. This must come before the ligatures are
    // expanded, as UnicodeSingleToMultiple throws on zero.
    if (text.find(L'\0') != std::wstring::npos) {
        text.clear();
        return;
    }
    if (!settings.expandLigatures) return;
    std::wstring letters;
    for (std::size_t p = 0; p < text.size();) {
        if (UnicodeSingleToMultiple(text[p], letters)) {
            text.replace(p, 1, letters);
            // Steps past the inserted letters, so they are not looked up again: o, 0xFB03, c, e
            // becomes "office", and the search goes on from index 1 + 3 = 4, the c.
            p += letters.size();
        } else {
            ++p;
        }
    }
}

void SanitizeGlyphText(std::wstring& text, const Options& options)
{
    SanitizeGlyphText(text, GlyphTextSettingsOf(options));
}

wchar_t SubstituteFontCharacter(wchar_t c, const std::wstring& fontName)
{
    // The name is compared exactly, case included, so a name with a prefix or a style added does
    // not match.
    if ((c == 0x201C || c == 0x201D) && fontName == L"Arial Unicode MS") return L'"';
    return c;
}

// Accepts letter and accent in either order and reports the font of the letter, not the accent's.
// With e in font 3 and 0xB4 in font 7 the result is 0xE9 in font 3, whichever comes first. A space
// gives way to the other character and its font. When nothing composes, out and outFont are left
// untouched.
bool ComposeCharacterPair(wchar_t first, std::int32_t firstFont, wchar_t second, std::int32_t secondFont,
                          wchar_t& out, std::int32_t& outFont)
{
    if (first == L' ') {
        out = second;
        outFont = secondFont;
        return true;
    }
    if (second == L' ') {
        out = first;
        outFont = firstFont;
        return true;
    }
    if (const CompositionRow* r = FindRow(first, second)) {
        out = r->result;
        outFont = firstFont;
        return true;
    }
    if (const CompositionRow* r = FindRow(second, first)) {
        out = r->result;
        outFont = secondFont;
        return true;
    }
    return false;
}

bool IsExtendedScriptCharacter(wchar_t c)
{
    // Where wchar_t has 16 bits the last test never holds, but surrogates fall into the range from
    // 0x2670 to 0xF71D and so still count. The basic Arabic block lies below 0x76E and does not.
    const auto u = std::uint32_t(c);
    return (u >= 0x76E && u <= 0x1CFF) || (u >= 0x2322 && u <= 0x24FF) || (u >= 0x2670 && u <= 0xF71D) ||
           (u >= 0xF900 && u <= 0xFB00) || u >= 0x10000;
}


namespace {

// ArabicJoinedForms picks the ligature by these same four letters and takes any but the first
// three for 0x0627, so a letter added here needs a case there too.
bool IsAlefForLigature(wchar_t c) { return c == 0x0622 || c == 0x0623 || c == 0x0625 || c == 0x0627; }

bool IsJoinTransparent(wchar_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE) == U_JT_TRANSPARENT;
}

}  // namespace

// Returns one entry per character of text: the presentation form to draw, or 0 where there is none
// to substitute. Only the sign of rightStep counts: below zero the string is in reading order,
// otherwise it is in visual order from left to right. An alef drawn as part of a lam's ligature
// also gets 0, and ligatureTails is what tells it apart.
std::vector<wchar_t> ArabicJoinedForms(const std::wstring& text, int rightStep, std::vector<bool>* ligatureTails)
{
    const std::size_t n = text.size();
    std::vector<wchar_t> forms(n, 0);
    std::vector<bool> tails(n, false);
    // The shaper takes 32-bit signed lengths. The tails are still handed over at full size, all
    // false.
    if (n == 0 || n > std::size_t(INT32_MAX)) {
        if (ligatureTails) *ligatureTails = std::move(tails);
        return forms;
    }
    const int after = rightStep < 0 ? 1 : -1;  // towards the letter read next
    // One code unit per character, so that the shaped text lines up with
    // the string; characters past the BMP join nothing.
    std::vector<UChar> units(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto u = std::uint32_t(text[i]);
        units[i] = u <= 0xFFFF && !(u >= 0xD800 && u <= 0xDFFF) ? UChar(u) : UChar(0xFFFD);
    }
    // A lam and the alef read after it (marks between them aside) are drawn
    // as one ligature. The shaper would fold the pair into one code unit and
    // shift the rest, so the alef is shaped as another letter joining from
    // the right only: the lam's form then tells whether it joins the letter
    // before it.
    std::vector<std::size_t> lams;
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] != 0x0644) continue;
        std::size_t j = i;
        for (;;) {
            // Tested before the step, since j is unsigned and must not go below 0. If the string
            // ends in marks, j rests on a mark, which the alef test below rejects.
            if (after < 0 ? j == 0 : j + 1 >= n) break;
            j = after < 0 ? j - 1 : j + 1;
            if (!IsJoinTransparent(text[j])) break;
        }
        if (j == i || !IsAlefForLigature(text[j])) continue;
        lams.push_back(i);
        // Only the shaper's copy changes; text keeps the alef, which is read again below to choose
        // the ligature.
        units[j] = 0x062F;  // dal: joins from the right only, as an alef does
        tails[j] = true;
    }
    std::vector<UChar> shaped(n);
    UErrorCode status = U_ZERO_ERROR;
    // The fixed-length option keeps each shaped letter at its own index, on which the loops below
    // rely.
    const std::int32_t length = u_shapeArabic(
        units.data(), std::int32_t(n), shaped.data(), std::int32_t(n),
        U_SHAPE_LETTERS_SHAPE | U_SHAPE_LENGTH_FIXED_SPACES_NEAR |
            (rightStep < 0 ? U_SHAPE_TEXT_DIRECTION_LOGICAL : U_SHAPE_TEXT_DIRECTION_VISUAL_LTR),
        &status);
    const bool ok = U_SUCCESS(status) && length == std::int32_t(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (tails[i] || !ok || shaped[i] == units[i] || IsJoinTransparent(text[i])) continue;
        forms[i] = wchar_t(shaped[i]);
    }
    // Runs after the loop above because it overwrites the plain form a lam got there. If shaping
    // failed, the pairs still get their ligature, in the isolated form.
    for (const std::size_t i : lams) {
        // The lam's medial or final form joins it to the letter before.
        const bool fromBefore = ok && (shaped[i] == 0xFEE0 || shaped[i] == 0xFEDE);
        std::size_t j = i;
        // Needs no bounds test: lams holds only positions from which the same walk over the same
        // text already reached an alef.
        do j = after < 0 ? j - 1 : j + 1;
        while (IsJoinTransparent(text[j]));
        // Each base is the isolated ligature, and its final form is the next code. A lam with
        // 0x0627 gives 0xFEFB, or 0xFEFC when joined to the letter before.
        const wchar_t base = text[j] == 0x0622 ? 0xFEF5 : text[j] == 0x0623 ? 0xFEF7 : text[j] == 0x0625 ? 0xFEF9 : 0xFEFB;
        forms[i] = wchar_t(base + (fromBefore ? 1 : 0));
    }
    if (ligatureTails) *ligatureTails = std::move(tails);
    return forms;
}

}  // namespace Corvane::Morx

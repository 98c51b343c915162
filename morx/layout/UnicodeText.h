#pragma once
// Helpers of the text path: cleaning the text of a shown glyph, ligature
// expansion, font-specific quotation marks, composing a letter and a
// separately drawn accent, and the extended script ranges. Characters are
// code points.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvane::Morx {

class Options;

// The switches of glyph text cleaning.
struct GlyphTextSettings {
    // Unprintable characters become U+00A4 instead of dropping the text.
    bool markUnprintableCharacters{false};
    bool expandLigatures{true};
    bool operator==(const GlyphTextSettings&) const = default;
};

// The letters of a Latin ligature; false (out empty) for any other character.
bool UnicodeSingleToMultiple(wchar_t c, std::wstring& out);
void SanitizeGlyphText(std::wstring& text, const GlyphTextSettings& settings);
// The same with the switches of the conversion options.
void SanitizeGlyphText(std::wstring& text, const Options& options);
// The cleaning switches the conversion options give.
GlyphTextSettings GlyphTextSettingsOf(const Options& options) noexcept;
wchar_t SubstituteFontCharacter(wchar_t c, const std::wstring& fontName);
// A letter and an accent (in either order), or a blank and a character,
// as one character with the font of the letter; false when they do not pair.
bool ComposeCharacterPair(wchar_t first, std::int32_t firstFont, wchar_t second, std::int32_t secondFont,
                          wchar_t& out, std::int32_t& outFont);
// Code points from U+10000 count as extended script too.
bool IsExtendedScriptCharacter(wchar_t c);

// The forms an application draws the Arabic letters of `text` in, joined to
// their neighbours (isolated, final, initial or medial), as presentation-form
// code points, one for each character: 0 for a character with no joined
// form (marks keep their own). A lam and the alef after it are one
// ligature, given for the lam; `ligatureTails` (when given) is set for the
// alef, which then takes no room of its own. `rightStep` is +1 when the
// text runs left to right on the page (the letter before in reading order
// is the one after it in the string), -1 when it is in reading order.
std::vector<wchar_t> ArabicJoinedForms(const std::wstring& text, int rightStep,
                                       std::vector<bool>* ligatureTails = nullptr);

// The tables behind composition and ligature expansion, in search order.
struct CompositionRow {
    wchar_t base;
    wchar_t accent;
    wchar_t result;
};
const std::vector<CompositionRow>& CompositionRows();
struct LigatureRow {
    wchar_t ligature;
    const wchar_t* letters;
};
const std::vector<LigatureRow>& LigatureRows();

}  // namespace Corvane::Morx

/*
 * Checks the character-level helpers used on extracted text: cleaning a glyph's text, merging an
 * accent with its letter, replacing characters for certain fonts and choosing joined Arabic forms.
 * They are free functions tried with tables of input and expected output. Cleaning edits its
 * string in place, while composing and expanding report through a return value and out parameters,
 * so the tests also check what these hold when nothing was done.
 */
#include "morx/layout/UnicodeText.h"

#include <gtest/gtest.h>

#include <string>

#include "bast/Error.h"
#include "morx/Options.h"

namespace Morx = Corvane::Morx;

namespace {

TEST(UnicodeText, SanitizeGlyphText)
{
    struct Case {
        std::wstring in;
        bool mark;
        bool ligatures;
        std::wstring out;
    };
    // One unprintable character empties the whole text unless marking is on, when U+00A4 takes its
    // place. Expansion has exceptions: U+FB05 stays even when it is on. The text with an embedded
    // null needs its length spelled out, or it would end after the a.
    const Case cases[] = {
        {L"A\tB", false, true, L""},
        {L"A\tB", true, true, L"A\u00A4B"},
        {L"\uFB03x", false, true, L"ffix"},
        {L"\uFB03x", false, false, L"\uFB03x"},
        {L"\uFB05", false, true, L"\uFB05"},
        {L"a\u2011b", false, true, L"a-b"},
        {std::wstring(L"a\0b", 3), false, true, L""},
        {L"a\u00A0b\u2029\uF8E8", false, true, L"a b \u00AE"},
        {L"\uFFFD", true, true, L"\u00A4"},
        {L"\U0001F600\uFB00", false, true, L"\U0001F600ff"},
        // Typographic spaces become blanks; the joiners of Persian and the
        // Indic scripts stay inside their words.
        {L"a\u2002b\u200Bc", false, true, L"a b c"},
        {L"\u0645\u06CC\u200C\u062E", false, true, L"\u0645\u06CC\u200C\u062E"},
        {L"\u0915\u094D\u200D\u0937", false, true, L"\u0915\u094D\u200D\u0937"},
    };
    for (const Case& c : cases) {
        std::wstring t = c.in;
        Morx::SanitizeGlyphText(t, {c.mark, c.ligatures});
        EXPECT_EQ(t, c.out) << c.in.size() << " " << c.mark;
    }
    // The switches as the conversion options give them.
    Morx::Options options;
    std::wstring text = L"A\tB\uFB01";
    Morx::SanitizeGlyphText(text, options);
    // With the default options marking is off, so the tab wipes out the letters and the ligature
    // too.
    EXPECT_EQ(text, L"");
    options.MarkUnprintableCharacters = true;
    options.ExpandLigatures = false;
    text = L"A\tB\uFB01";
    Morx::SanitizeGlyphText(text, options);
    EXPECT_EQ(text, L"A\u00A4B\uFB01");
    std::wstring out = L"x";
    // A character without an expansion returns false and clears the output. A caller that wants to
    // keep the character has to do so itself.
    EXPECT_FALSE(Morx::UnicodeSingleToMultiple(L'a', out));
    EXPECT_TRUE(out.empty());
    out = L"kept";
    try {
        Morx::UnicodeSingleToMultiple(0, out);
        FAIL() << "no error";
    } catch (const Corvane::Bast::Errors& e) {
        EXPECT_EQ(e.LastCode(), "Morx::wrongParam");
        EXPECT_STREQ(e.back().function, "Corvane::Morx::UnicodeSingleToMultiple");
        EXPECT_EQ(e.back().Data1, L"");
    }
    // The code is checked before the output is touched, so a failed call leaves the old text in
    // place.
    EXPECT_EQ(out, L"kept");
}

TEST(UnicodeText, ComposeAndScripts)
{
    struct Case {
        wchar_t first;
        int f1;
        wchar_t second;
        int f2;
        bool composed;
        wchar_t out;
        int font;
    };
    // The order of the pair does not matter, and the result takes the font of the base letter, not
    // of the accent: e in font 9 with an acute in font 7 gives U+00E9 in font 9. A blank gives way
    // to the other character.
    const Case cases[] = {
        {0xB4, 7, L'e', 9, true, 0xE9, 9}, {L'e', 9, 0xB4, 7, true, 0xE9, 9}, {L'x', 1, 0xB4, 2, false, 0, 0},
        {L' ', 3, L'q', 4, true, L'q', 4}, {L'q', 4, L' ', 3, true, L'q', 4}, {0x131, 1, 0x2C7, 2, true, 0x1D0, 1},
        {L'S', 1, 0x2C7, 2, true, 0x160, 1}, {L'=', 5, L'/', 6, true, 0x2260, 5},
    };
    for (const Case& c : cases) {
        // Starts at 0, as does the font, because the failing pair is expected to leave both at 0.
        wchar_t out = 0;
        std::int32_t font = 0;
        EXPECT_EQ(Morx::ComposeCharacterPair(c.first, c.f1, c.second, c.f2, out, font), c.composed);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(font, c.font);
    }
    EXPECT_EQ(Morx::CompositionRows().size(), 240u);
    EXPECT_EQ(Morx::SubstituteFontCharacter(0x201C, L"Arial Unicode MS"), L'"');
    // The font name must match in full; a longer name that begins the same way gets no
    // substitution.
    EXPECT_EQ(Morx::SubstituteFontCharacter(0x201C, L"Arial Unicode MS Bold"), 0x201C);
    // The values sit near the borders: 0x76D is outside and 0x76E inside.
    for (wchar_t c : {0x76D, 0xF800, 0x41}) EXPECT_FALSE(Morx::IsExtendedScriptCharacter(c)) << unsigned(c);
    for (wchar_t c : {0x76E, 0xF71D, 0xFB00, 0x1F600}) EXPECT_TRUE(Morx::IsExtendedScriptCharacter(c)) << unsigned(c);
}

// The joined forms of Arabic words, in reading order and as a page stores
// them left to right: joining both ways and from the right only, lam with
// alef as one ligature, marks and the tatweel between letters, hamza and
// other text breaking the joining.
TEST(MorxUnicodeText, ArabicLettersTakeTheirJoinedForms)
{
    struct Case {
        std::wstring text;
        // The offset from a letter to its neighbour on the right: -1 for text in reading order, 1
        // for text stored left to right.
        int rightStep;
        std::wstring drawn;  // the forms; a ligature's alef takes no place
    };
    // In the first word reh joins only to its right, so beh after it starts afresh with an initial
    // form, and yeh closes the word with a final one.
    const Case cases[] = {
        {L"\u0639\u0631\u0628\u064A", -1, L"\uFECB\uFEAE\uFE91\uFEF2"},
        {L"\u064A\u0628\u0631\u0639", 1, L"\uFEF2\uFE91\uFEAE\uFECB"},
        {L"\u0633\u0644\u0627\u0645", -1, L"\uFEB3\uFEFC\uFEE1"},
        {L"\u0644\u0627", -1, L"\uFEFB"},
        {L"\u0645\u0627\u0621", -1, L"\uFEE3\uFE8E\u0621"},  // a lone hamza is its own form
        {L"\u0628\u064E\u0628", -1, L"\uFE91\u064E\uFE90"},
        {L"\u0628\u0640", -1, L"\uFE91\u0640"},
        {L"\u0628\u0649", -1, L"\uFE91\uFEF0"},
        {L"a \u0628 b", -1, L"a \uFE8F b"},
        {L"\u0628\u0621\u0628", -1, L"\uFE8F\u0621\uFE8F"},
        {L"\u0628\u0644\u0651\u0627", -1, L"\uFE91\uFEFC\u0651"},          // a mark inside the ligature
        {L"\u0644\u0627\u0628", 1, L"\uFEDD\uFE8E\uFE91"},                 // alef, then lam: no ligature
        {L"\u06A9\u062A\u0627\u0628", -1, L"\uFB90\uFE98\uFE8E\uFE8F"},  // Persian keheh
        {L"\U0001F600\u0628\u0628", -1, L"\U0001F600\uFE91\uFE90"},
    };
    for (const Case& c : cases) {
        std::vector<bool> tails;
        // Forms and tails have one entry for each character of the text. A form of 0 means that
        // the character is drawn as it is, and a tail marks an alef already drawn within its
        // ligature.
        const std::vector<wchar_t> forms = Morx::ArabicJoinedForms(c.text, c.rightStep, &tails);
        ASSERT_EQ(forms.size(), c.text.size());
        ASSERT_EQ(tails.size(), c.text.size());
        std::wstring drawn;
        for (std::size_t i = 0; i < c.text.size(); ++i)
            if (!tails[i]) drawn += forms[i] != 0 ? forms[i] : c.text[i];
        EXPECT_EQ(drawn, c.drawn) << c.rightStep;
    }
    EXPECT_TRUE(Morx::ArabicJoinedForms(L"", 1).empty());
}

}  // namespace

/*
 * Fills the 256-entry code table of a TrueType font while it is constructed. It first selects one
 * charmap, by whether the font has an encoding entry and is symbolic, and then finds each code's
 * glyph by the rule that fits that charmap: by the code itself, by the character its name stands
 * for, or by the name in the program. SetEntry of the base class adds width and text. The charmap
 * must be settled before any look-up, since the flags and the glyph searches all go by the
 * selected one.
 */
#include <algorithm>
#include <vector>

#include "varn/Errors.h"
#include "varn/adp/Font.h"
#include "varn/dal/GlyphNameMap.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/FreeType.h"

namespace Corvane::Varn::DAL::Helpers {

FontTrueType::FontTrueType(FontMaps& maps, const FontMapping& mapping, std::shared_ptr<UseCounter> useCounter,
                           FontPtr fontDict, std::shared_ptr<FreeType::Library> lib, FontCollectorSource collector)
    : SimpleFont(maps, mapping, std::move(useCounter), std::move(fontDict), std::move(lib), std::move(collector))
{
    ADP::Memory::AutoLockPtr pin(font);
    const bool hasEncoding = HasEncodingEntry();
    const bool symbolic = IsSymbolic();
    FreeType::Face& f = *face;

    // The charmap the rules below are written for.
    bool set = false;
    // Symbolic fonts, and those without an encoding, try the Windows symbol table (3,0) first; the
    // rest try Windows Unicode (3,1). Both fall back on Macintosh Roman (1,0), and the second call
    // runs only if the first fails.
    if (!hasEncoding || symbolic) set = f.SetCharmapIds(3, 0) || f.SetCharmapIds(1, 0);
    else set = f.SetCharmapIds(3, 1) || f.SetCharmapIds(1, 0);  // by glyph names, whatever the base encoding
    if (!set) SelectAnyCharmap(f);
    // A program without any cmap draws codes as glyph ids, or by name.
    const bool noCmap = f.NumCharmaps() == 0;
    const bool winSymbol = f.CharmapEncodingIs(FreeType::charmapWinSymbol);
    const bool winUnicode = f.CharmapEncodingIs(FreeType::charmapWinUnicode);
    const bool macRomanMap = f.CharmapEncodingIs(FreeType::charmapMacRoman);
    const bool wingdings = baseFont.find("Wingdings") != std::string::npos;

    // Symbol tables often place their codes in a private range, so code 0x41 is tried as 0x41,
    // 0xF041, 0xF141 and 0xF241, and the first glyph found is taken. Other charmaps are asked for
    // the plain code only.
    auto symbolicLookup = [&](unsigned code) -> unsigned {
        if (!winSymbol) return f.GetCharIndex(code);
        for (unsigned base : {0u, 0xF000u, 0xF100u, 0xF200u})
            if (unsigned g = f.GetCharIndex(base + code)) return g;
        return 0;
    };
    // Codes a (3,0) table of the embedded program itself maps to glyph 0:
    // that glyph is what the program draws for them.
    std::vector<std::uint32_t> zeroCodes;
    if (winSymbol && faceEmbedded) zeroCodes = f.CodesMappedToGlyphZero();
    auto mapsToZero = [&](unsigned code) {
        // Uses the same offsets as symbolicLookup, so that both agree on which entries belong to a
        // code. The binary search needs zeroCodes in ascending order.
        for (unsigned base : {0u, 0xF000u, 0xF100u, 0xF200u})
            if (std::binary_search(zeroCodes.begin(), zeroCodes.end(), base + code)) return true;
        return false;
    };
    auto bullet = [&]() -> unsigned {
        for (unsigned c : {0xB7u, 0xF0B7u, 0xF1B7u, 0xF2B7u})
            if (unsigned g = f.GetCharIndex(c)) return g;
        return 0;
    };

    for (int c = 0; c < 256; ++c) {
        const auto code = std::uint8_t(c);
        std::string name = GlyphNameOf(code, true);
        unsigned glyph = 0;
        bool zeroDrawn = false;
        if (noCmap) {
            glyph = f.GetNameIndex(name);
            // Codes serve as glyph ids only in an embedded program; in a substitute font the same
            // number would pick an unrelated glyph.
            if (glyph == 0 && faceEmbedded) glyph = code;
        } else if (!hasEncoding && !symbolic) {
            glyph = f.GetCharIndex(code);
        } else if (symbolic) {
            glyph = symbolicLookup(code);
            if (glyph != 0) {
                // The glyph is already chosen, so this name only serves the width and the text.
                // Dingbat and Wingdings fonts are left out because Roman names would turn their
                // pictures into letters.
                if (!hasEncoding && name.empty() && encoding != zapfDingbats && !wingdings)
                    GlyphNameMap::GetName(GlyphNameMap::macRomanEncoding, code, name);
            } else if (!zeroCodes.empty() && mapsToZero(code)) {
                // Glyph 0 is kept on purpose here, without the bullet that replaces a code not
                // found at all.
                zeroDrawn = true;
            } else {
                glyph = bullet();
            }
        } else if (winUnicode) {
            std::uint16_t u = 0;
            if (name.empty()) glyph = 0;
            else if (GlyphNameMap::GetCode(GlyphNameMap::adobeGlyphList, name, u)) glyph = f.GetCharIndex(u);
            else if (const std::uint32_t named = UnicodeNamed(name); named != 0 && f.GetCharIndex(named) != 0)
                glyph = f.GetCharIndex(named);  // "uni0041" is the character U+0041
            else glyph = f.GetNameIndex(name);
        } else if (macRomanMap) {
            std::uint16_t m = 0;
            if (name.empty()) glyph = 0;
            else if (GlyphNameMap::GetCode(GlyphNameMap::macOSRoman, name, m)) glyph = f.GetCharIndex(m);
            else glyph = f.GetNameIndex(name);
        } else {
            glyph = f.GetCharIndex(code);
        }
        SetEntry(code, glyph, std::move(name), false);
        // Set for every code, since SetEntry does not touch this mark and DrawsGlyphZero relies on
        // it.
        table[code].glyphZeroDrawn = zeroDrawn;
    }
}

}  // namespace Corvane::Varn::DAL::Helpers

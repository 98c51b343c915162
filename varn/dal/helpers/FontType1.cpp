#include "varn/Errors.h"
#include "varn/adp/Font.h"
#include "varn/dal/GlyphNameMap.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/FreeType.h"

namespace Corvane::Varn::DAL::Helpers {

namespace {

bool Type1CodeOf(const GlyphNameMap& t, const std::string& name, std::uint32_t& code)
{
    std::uint16_t value = 0;
    if (!GlyphNameMap::GetCode(t, name, value)) return false;
    code = value;
    return true;
}

}  // namespace

FontType1::FontType1(FontMaps& maps, const FontMapping& mapping, std::shared_ptr<UseCounter> useCounter, FontPtr fontDict,
                     std::shared_ptr<FreeType::Library> lib, FontCollectorSource collector)
    : SimpleFont(maps, mapping, std::move(useCounter), std::move(fontDict), std::move(lib), std::move(collector))
{
    ADP::Memory::AutoLockPtr pin(font);
    const bool symbolic = IsSymbolic();
    FreeType::Face& f = *face;

    // The charmap: the program's own encoding where it has one, else
    // Adobe standard or Unicode, else the first FreeType takes. None that
    // can be selected is not fatal: lookups then go by name.
    bool set = false;
    if (encoding == zapfDingbats)
        set = f.SetCharmapKind(faceEmbedded ? FreeType::charmapAdobeCustom : FreeType::charmapUnicode);
    else if (encoding == builtIn && faceEmbedded)
        // The program's own encoding, symbolic or not (an embedded program
        // read without an Encoding, or with Differences alone, is read in
        // its own): custom, or the standard one a program built on
        // StandardEncoding names; before the Unicode charmap, which would
        // read its codes as characters.
        set = f.SetCharmapKind(FreeType::charmapAdobeCustom) || f.SetCharmapKind(FreeType::charmapAdobeStandard);
    if (!set && !symbolic) set = f.SetCharmapKind(FreeType::charmapAdobeStandard);
    if (!set) set = f.SetCharmapKind(FreeType::charmapUnicode);
    if (!set) SelectAnyCharmap(f);

    const int charmaps = std::min(f.NumCharmaps(), maxTriedCharmaps);
    // Runs lookup under each charmap that can be selected until one finds a
    // glyph, then selects the charmap of before again.
    auto tryEvery = [&](auto&& lookup) -> unsigned {
        const int before = f.GetCharmapNo();
        unsigned g = 0;
        for (int i = 0; i < charmaps && g == 0; ++i)
            if (f.SetCharmapNo(i)) g = lookup();
        f.SetCharmapNo(before);
        return g;
    };
    // A code for a glyph name under the charmap in force.
    auto codeOfName = [&](const std::string& name, std::uint32_t& code) -> bool {
        const bool unicode = f.CharmapEncodingIs(FreeType::charmapUnicode);
        const GlyphNameMap* t = nullptr;
        switch (encoding) {
        case builtIn: t = unicode ? &GlyphNameMap::adobeGlyphList : nullptr; break;
        case standard: t = unicode ? &GlyphNameMap::adobeGlyphList : &GlyphNameMap::standardEncoding; break;
        case macRoman: t = unicode ? &GlyphNameMap::adobeGlyphList : &GlyphNameMap::macRomanEncoding; break;
        case winAnsi: t = unicode ? &GlyphNameMap::adobeGlyphList : &GlyphNameMap::winAnsiEncoding; break;
        case macExpert: t = unicode ? &GlyphNameMap::adobeGlyphList : &GlyphNameMap::macExpertEncoding; break;
        case pdfDoc: t = nullptr; break;
        case zapfDingbats:
            if (faceEmbedded) t = unicode ? &GlyphNameMap::zapfDingbatsToUnicode : &GlyphNameMap::zapfDingbatsEncoding;
            else t = unicode ? &GlyphNameMap::zapfDingbatsEncoding : nullptr;
            break;
        }
        if (t != nullptr && Type1CodeOf(*t, name, code)) return true;
        if (unicode) {
            return Type1CodeOf(GlyphNameMap::symbolToPrivate, name, code) ||
                   (faceEmbedded && Type1CodeOf(GlyphNameMap::zapfDingbatsToUnicode, name, code)) ||
                   Type1CodeOf(GlyphNameMap::adobeGlyphList, name, code) ||
                   Type1CodeOf(GlyphNameMap::mathExtension, name, code) ||
                   Type1CodeOf(GlyphNameMap::texGlyphNames, name, code) ||
                   // "uniXXXX" and "uXXXX" to "uXXXXXX" name the character itself,
                   // as the text of the code reads them: the glyph drawn is the
                   // one the text says.
                   (code = UnicodeNamed(name)) != 0;
        }
        return Type1CodeOf(GlyphNameMap::symbolEncoding, name, code) ||
               (faceEmbedded && Type1CodeOf(GlyphNameMap::zapfDingbatsEncoding, name, code)) ||
               Type1CodeOf(GlyphNameMap::winAnsiEncoding, name, code) ||
               Type1CodeOf(GlyphNameMap::standardEncoding, name, code) ||
               Type1CodeOf(GlyphNameMap::macRomanEncoding, name, code) ||
               Type1CodeOf(GlyphNameMap::macExpertEncoding, name, code);
    };

    // The symbol fonts of the standard fourteen draw from their own encoding
    // when a system font stands in for them, whatever the Encoding names (the
    // text still follows the Encoding); Differences name real glyphs.
    const GlyphNameMap* builtInNames = nullptr;
    if (!faceEmbedded) {
        if (baseFont.find("Symbol") != std::string::npos) builtInNames = &GlyphNameMap::symbolEncoding;
        else if (baseFont.find("ZapfDingbats") != std::string::npos) builtInNames = &GlyphNameMap::zapfDingbatsEncoding;
    }

    // A system font standing in for a font whose encoding is a named table
    // (StandardEncoding too, the standard Latin fonts' own) draws only the
    // glyphs that table, or Differences, name: a code it leaves empty, or
    // whose glyph the stand-in lacks, is .notdef. The stand-in's charmaps
    // read the code in their own encoding (Mac Roman, Unicode) and would
    // draw and read a character the document never encoded.
    const bool namedOnly = !faceEmbedded && builtInNames == nullptr &&
                           (encoding == standard || encoding == macRoman || encoding == winAnsi ||
                            encoding == macExpert);

    for (int c = 0; c < 256; ++c) {
        const auto code = std::uint8_t(c);
        std::string name = GlyphNameOf(code, false);
        const std::string textName = name;
        if (builtInNames != nullptr && (differences.empty() || differences[code].empty())) {
            name.clear();
            GlyphNameMap::GetName(*builtInNames, code, name);
        }
        unsigned glyph = 0;
        if (name != ".notdef") {
            bool byCode = true;
            if (!name.empty()) {
                glyph = f.GetNameIndex(name);
                if (glyph == 0)
                    glyph = tryEvery([&]() -> unsigned {
                        std::uint32_t v = 0;
                        return codeOfName(name, v) ? f.GetCharIndex(v) : 0;
                    });
                byCode = glyph == 0;
            }
            bool nameStep = true;
            if (byCode && namedOnly) {
                glyph = 0;
                nameStep = false;
            } else if (byCode) {
                glyph = f.GetCharIndex(code);
                if (glyph == 0) glyph = tryEvery([&]() -> unsigned { return f.GetCharIndex(code); });
                if (glyph == 0) {
                    // The code as glyph id is a guess only an embedded program can back,
                    // and not where Differences named a glyph it lacks (.notdef then).
                    const bool named = !differences.empty() && !differences[code].empty();
                    glyph = faceEmbedded && !named ? code : 0;
                    nameStep = false;
                }
            }
            if (nameStep && glyph != 0 && name.empty()) name = f.GetGlyphName(glyph);
        }
        // Such an unencoded code has no text of its own either (a ToUnicode
        // map still gives one).
        static const std::string notdef = ".notdef";
        const std::string* text = !textName.empty() ? &textName : namedOnly ? &notdef : nullptr;
        SetEntry(code, glyph, std::move(name), true, text);
    }
}

}  // namespace Corvane::Varn::DAL::Helpers

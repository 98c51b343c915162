/*
 * Holds what the simple (one byte per code) fonts share: choosing the base encoding, naming the
 * glyph of each code, and finding its width and its text. The constructor settles the encoding and
 * the differences but fills no table. A derived constructor then picks a glyph for each code and
 * passes it to SetEntry, which stores glyph, width, text and name. The public look-ups afterwards
 * read only those stored entries, by the first byte of the code they are given.
 */
#include <algorithm>
#include <cmath>

#include "varn/Errors.h"
#include "varn/adp/Font.h"
#include "varn/adp/Values.h"
#include "varn/dal/GlyphNameMap.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/FreeType.h"
#include "varn/dal/helpers/StandardMetrics.h"

namespace Corvane::Varn::DAL::Helpers {

namespace {

// Null means that the encoding names no codes by itself, as with builtIn; names then come from the
// differences or from the later steps of GlyphNameOf. The PDFDoc table is given only to callers
// that ask for it.
const GlyphNameMap* SimpleFontTableOf(SimpleFont::BaseEncoding e, bool withPdfDoc)
{
    switch (e) {
    case SimpleFont::standard: return &GlyphNameMap::standardEncoding;
    case SimpleFont::macRoman: return &GlyphNameMap::macRomanEncoding;
    case SimpleFont::winAnsi: return &GlyphNameMap::winAnsiEncoding;
    case SimpleFont::macExpert: return &GlyphNameMap::macExpertEncoding;
    case SimpleFont::pdfDoc: return withPdfDoc ? &GlyphNameMap::pdfDocEncoding : nullptr;
    case SimpleFont::zapfDingbats: return &GlyphNameMap::zapfDingbatsEncoding;
    default: return nullptr;
    }
}

// "uniXXXX" and "uXXXX" to "uXXXXXX" names give their value (one BMP unit,
// or a surrogate pair above it).
bool SimpleFontUnicodeName(const std::string& name, std::u16string& text)
{
    // Takes upper-case digits only, so "uni00e9" is not read as a value. The callers pass at most
    // six digits, which cannot overflow 32 bits.
    auto hex = [](std::string_view s, std::uint32_t& v) {
        v = 0;
        for (char c : s) {
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + std::uint32_t(d);
        }
        return !s.empty();
    };
    std::uint32_t v = 0;
    if (name.size() == 7 && name.compare(0, 3, "uni") == 0) {
        if (!hex(std::string_view(name).substr(3), v)) return false;
    } else if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
        if (!hex(std::string_view(name).substr(1), v)) return false;
    } else {
        return false;
    }
    // Zero, lone surrogates and values past the end of Unicode are no characters. Refusing zero
    // also lets UnicodeNamed use 0 for "no value".
    if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return false;
    if (v <= 0xFFFF) {
        text.assign(1, char16_t(v));
    } else {
        // For example "u1F600" leaves 0xF600 here; its upper bits 0x3D give 0xD83D and its lower
        // ten bits 0x200 give 0xDE00.
        v -= 0x10000;
        text = {char16_t(0xD800 + (v >> 10)), char16_t(0xDC00 + (v & 0x3FF))};
    }
    return true;
}

// A name the lists lack, read as the Adobe glyph list reads it: what
// follows the first full stop is a variant suffix ("one.os", "a.sc",
// "zero.tf"), and the rest is one name or several joined by low lines
// ("f_f_i"), each giving its own text. False when the name has neither form
// or a part is unknown.
template <class Lookup>
bool SuffixedNameText(const std::string& name, const Lookup& lookup, std::u16string& text)
{
    const std::string_view base = std::string_view(name).substr(0, name.find('.'));
    // ".notdef" has an empty base and ends here. A name with neither suffix nor low line is
    // refused too, as the caller has already looked it up whole.
    if (base.empty() || (base.size() == name.size() && base.find('_') == std::string_view::npos)) return false;
    std::u16string out, part;
    // "f_f_i" is read at 0, 2 and 4, and the step to 6 ends the loop. The test is <= so that a
    // trailing low line is seen as an empty part: "f_" comes round with at equal to the size 2 and
    // is refused.
    for (std::size_t at = 0; at <= base.size();) {
        const std::size_t end = std::min(base.find('_', at), base.size());
        if (end == at || !lookup(base.substr(at, end - at), part)) return false;
        out += part;
        at = end + 1;
    }
    // The text is written only once every part is known, so a failed name leaves the caller's text
    // as it was.
    text = std::move(out);
    return true;
}

}  // namespace

SimpleFont::SimpleFont(FontMaps& maps, const FontMapping& mapping, std::shared_ptr<UseCounter> useCounter, FontPtr fontDict,
                       std::shared_ptr<FreeType::Library> lib, FontCollectorSource collector)
    : BasicFont(maps, mapping, std::move(useCounter), std::move(fontDict), std::move(lib), std::move(collector))
{
    ADP::Memory::AutoLockPtr pin(font);
    const ADP::Dictionary_Font& dict = Dict();
    // The base encoding; a name outside the known ones is ignored.
    bool chosen = false;
    const std::string& name = dict.Encoding;
    // An encoding dictionary goes before a name. The names excluded here count as no choice, so
    // the default further down decides.
    if (!dict.EncodingDictionary && !name.empty() && name != "NULL" && name != "null" && name != "FontSpecific") {
        static const std::pair<const char*, BaseEncoding> names[] = {
            {"MacRomanEncoding", macRoman},   {"WinAnsiEncoding", winAnsi}, {"MacExpertEncoding", macExpert},
            {"PDFDocEncoding", pdfDoc},       {"StandardEncoding", standard}, {"SymbolSetEncoding", standard},
            {"ZapfDingbatsEncoding", zapfDingbats},
        };
        for (const auto& [n, e] : names)
            if (name == n) encoding = e, chosen = true;
    } else if (dict.EncodingDictionary) {
        const auto& ed = *dict.EncodingDictionary;
        const std::string& base = ed.BaseEncoding;
        if (base == "MacRomanEncoding") encoding = macRoman, chosen = true;
        else if (base == "WinAnsiEncoding") encoding = winAnsi, chosen = true;
        else if (base == "MacExpertEncoding") encoding = macExpert, chosen = true;
        if (ed.Differences) {
            // Sized for all byte values so that GlyphNameOf can index it with any code; an empty
            // entry means no difference for that code. The vector itself stays empty when the font
            // has no Differences.
            differences.assign(256, std::string());
            for (const auto& [code, glyph] : ed.Differences->map) differences[code] = glyph;
        }
    }
    // Reached also by a dictionary that has Differences but no known base. A font that is neither
    // embedded nor symbolic gets the standard names; an embedded or symbolic one keeps its
    // program's own encoding, which has no table here.
    if (!chosen) {
        if (baseFont.find("ZapfDingbats") != std::string::npos) encoding = zapfDingbats;
        else if (!faceEmbedded && !IsSymbolic()) encoding = standard;
        else encoding = builtIn;
    }
}

// Tells whether the font has an entry at all, not whether the constructor recognised it: a name it
// ignored still gives true.
bool SimpleFont::HasEncodingEntry() const
{
    const ADP::Dictionary_Font& dict = Dict();
    return static_cast<bool>(dict.EncodingDictionary) || !dict.Encoding.empty();
}

bool SimpleFont::IsSymbolic() const
{
    if (baseFont.find("ZapfDingbats") != std::string::npos || baseFont.find("Symbol") != std::string::npos) return true;
    // 0x20 is the descriptor's Nonsymbolic flag, so a descriptor without it makes the font
    // symbolic. A font with no descriptor counts as not symbolic unless its name says otherwise.
    return descriptor && (descriptor->Flags & 0x20) == 0;
}

// The sources are tried in order, each only while the name is still empty: the font's differences,
// the base encoding's table, the WinAnsi bullet, and the standard encoding if the caller wants
// that step. The result may be empty.
std::string SimpleFont::GlyphNameOf(std::uint8_t code, bool standardStep) const
{
    std::string name;
    if (!differences.empty()) name = differences[code];
    if (name.empty())
        if (const GlyphNameMap* t = SimpleFontTableOf(encoding, standardStep)) GlyphNameMap::GetName(*t, code, name);
    // Codes above the space that WinAnsi leaves without a name show a bullet. This comes before
    // the standard encoding step, which would otherwise name some of them differently.
    if (name.empty() && code > 32 && encoding == winAnsi) name = "bullet";
    if (name.empty() && standardStep && HasEncodingEntry()) GlyphNameMap::GetName(GlyphNameMap::standardEncoding, code, name);
    return name;
}

// Widths here are in thousandths of the text unit. The font's own list goes before the
// descriptor's missing width; on false the width is left untouched.
bool SimpleFont::DictWidthOf(std::uint8_t code, double& width) const
{
    const ADP::Dictionary_Font& dict = Dict();
    if (const auto w = dict.WidthOf(code)) {
        width = *w;
        return true;
    }
    if (descriptor && descriptor->MissingWidth) {
        width = descriptor->MissingWidth->GetValue();
        return true;
    }
    return false;
}

double SimpleFont::WidthOf(std::uint8_t code, std::uint32_t glyph, const std::string& glyphName) const
{
    double w = 0;
    // An infinite or NaN width from the dictionary becomes 0, so that it cannot spread into text
    // positions.
    if (DictWidthOf(code, w)) return std::isfinite(w) ? w : 0;
    // An embedded program whose font lists its widths gives the codes
    // outside the list the missing width, 0 when none is named, as ISO 32000
    // and other readers take it: such a code does not move on by its
    // glyph's own advance (a space a Differences name finds there would
    // part the words around it).
    if (faceEmbedded && !Dict().Widths.empty()) return 0;
    if (standardMetrics != nullptr && standardMetrics->Width(glyphName, w)) return w;
    // The face's advance is scaled by 1000 to match the dictionary's units. An advance of 0.5
    // gives 500 here, and SetEntry stores it as 0.5 again.
    if (glyph != 0 && face) return face->GetGlyphHorAdvance(glyph) * 1000;
    return 0;
}

std::u16string SimpleFont::UnicodeOf(std::uint8_t code, const std::string& glyphName, bool type1Rule) const
{
    std::u16string text;
    if (toUnicode) {
        const char byte = char(code);
        // An answer that holds U+0000 is dropped like a missing one, so the glyph's name gets its
        // turn.
        if (toUnicode->CharCode2Unicode(std::string_view(&byte, 1), text) == 0 ||
            text.find(char16_t(0)) != std::u16string::npos)
            text.clear();
    }
    const bool dingbats = baseFont.find("ZapfDingbats") != std::string::npos;
    // The dingbat names are asked first, and only for a ZapfDingbats font. The general lists
    // follow, then the "uni" and "u" forms, so a listed name wins over its reading as a number.
    auto listed = [&](std::string_view name, std::u16string& out) {
        std::uint16_t value = 0;
        if ((dingbats && GlyphNameMap::GetCode(GlyphNameMap::zapfDingbatsToUnicode, name, value)) ||
            GlyphNameMap::GetCode(GlyphNameMap::adobeGlyphList, name, value) ||
            GlyphNameMap::GetCode(GlyphNameMap::mathExtension, name, value) ||
            GlyphNameMap::GetCode(GlyphNameMap::texGlyphNames, name, value)) {
            out.assign(1, char16_t(value));
            return true;
        }
        return SimpleFontUnicodeName(std::string(name), out);
    };
    if (text.empty() && !glyphName.empty() && glyphName != ".notdef") {
        // The first two branches are empty because their conditions write the text themselves.
        if (listed(glyphName, text)) {
        } else if (SuffixedNameText(glyphName, listed, text)) {
        } else if (type1Rule && glyphName.size() == 5 && glyphName[0] == 'C') {
            // "C" and a decimal code; anything else falls through.
            std::uint32_t v = 0;
            // "C0065" gives 65, the letter A. One character that is no digit spoils the whole
            // name, and the code's own value is used below.
            bool digits = true;
            for (std::size_t i = 1; i < 5; ++i) {
                if (glyphName[i] < '0' || glyphName[i] > '9') digits = false;
                else v = v * 10 + std::uint32_t(glyphName[i] - '0');
            }
            if (digits && v <= 0xFFFF) text.assign(1, char16_t(v));
        }
    }
    // The last resort takes the code as its own character, except for ".notdef", whose text stays
    // empty unless ToUnicode gave one.
    if (text.empty() && glyphName != ".notdef") text.assign(1, char16_t(code));
    return text;
}

// When textName is given, it replaces glyphName for finding the text only; the width and the
// stored name still go by glyphName.
void SimpleFont::SetEntry(std::uint8_t code, std::uint32_t glyph, std::string glyphName, bool type1Rule,
                          const std::string* textName)
{
    CodeEntry& e = table[code];
    e.glyph = glyph;
    e.width = WidthOf(code, glyph, glyphName) * 0.001;
    e.text = UnicodeOf(code, textName != nullptr ? *textName : glyphName, type1Rule);
    // The name is moved last, since the width and text above still read it.
    names[code] = std::move(glyphName);
}

std::uint32_t SimpleFont::UnicodeNamed(const std::string& glyphName)
{
    std::u16string text;
    if (!SimpleFontUnicodeName(glyphName, text)) return 0;
    // Joins the pair again: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200, which is 0x1F600.
    if (text.size() == 2) return 0x10000 + ((std::uint32_t(text[0]) - 0xD800) << 10) + (std::uint32_t(text[1]) - 0xDC00);
    return text[0];
}

bool SimpleFont::SelectAnyCharmap(FreeType::Face& face)
{
    // The limit keeps a font that claims a great many charmaps from holding up the load.
    for (int i = 0; i < face.NumCharmaps() && i < maxTriedCharmaps; ++i)
        if (face.SetCharmapNo(i)) return true;
    return false;
}

std::string SimpleFont::GetCharName(std::string_view code)
{
    if (code.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::SimpleFont::GetCharName");
    return names[std::uint8_t(code[0])];
}

std::uint32_t SimpleFont::GetCharCodeSize(std::string_view)
{
    Touch();
    return 1;
}

std::uint32_t SimpleFont::GetU16Code(std::string_view code, std::u16string& text)
{
    if (code.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::SimpleFont::GetU16Code");
    Touch();
    text = table[std::uint8_t(code[0])].text;
    return 1;
}

std::size_t SimpleFont::GetCharCode(std::u16string_view text, std::string& code)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Helpers::SimpleFont::GetCharCode";
    if (text.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    code.clear();
    Touch();
    // The first code whose text starts the input; the control codes last,
    // as fonts that map them to the space or another glyph do not make them
    // the character's own code. A first match without a width cannot be
    // written (it would show nothing), and no later code is tried.
    for (int k = 0; k < 256; ++k) {
        // Runs through 32 to 255 and then 0 to 31: k = 223 is code 255, and k = 224 wraps to code
        // 0.
        const int c = (k + 32) % 256;
        const CodeEntry& e = table[std::size_t(c)];
        // An entry's text may be several characters long. A code with the text "fi" matches "fish"
        // and returns 2, the units the caller steps over. The first match in code order wins, not
        // the longest.
        if (e.text.empty() || text.substr(0, e.text.size()) != e.text) continue;
        code.assign(1, char(c));
        if (GetWidth(code) != 0) return e.text.size();
        code.clear();
        break;
    }
    CORVANE_THROW(ERR_CANNOT_MAP_CHARACTER, fn, Bast::ToWStr(unsigned(text[0])));
}

double SimpleFont::GetWidth(std::string_view code)
{
    if (code.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::SimpleFont::GetWidth");
    Touch();
    return table[std::uint8_t(code[0])].width;
}

bool SimpleFont::IsHorizontal()
{
    Touch();
    return true;
}

std::shared_ptr<FreeType::Face> SimpleFont::GetFace()
{
    Touch();
    return face;
}

std::uint32_t SimpleFont::GetGID(std::string_view code)
{
    if (code.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::SimpleFont::GetGID");
    Touch();
    return table[std::uint8_t(code[0])].glyph;
}

// Glyph 0 usually stands for "not found", so the entry's mark is needed to tell the codes that the
// program itself maps to it. An empty code gives false here instead of an error.
bool SimpleFont::DrawsGlyphZero(std::string_view code)
{
    if (code.empty()) return false;
    const CodeEntry& e = table[std::uint8_t(code[0])];
    return e.glyph == 0 && e.glyphZeroDrawn;
}

}  // namespace Corvane::Varn::DAL::Helpers

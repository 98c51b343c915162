#include <algorithm>
#include <cmath>

#include "varn/Errors.h"
#include "varn/dal/GlyphNameMap.h"
#include "varn/adp/Font.h"
#include "varn/adp/FontStreams.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/FreeType.h"

namespace Corvane::Varn::DAL::Helpers {

namespace {

// A CIDToGIDMap covers at most 65536 CIDs.
constexpr std::size_t type0MaxMapBytes = 2 * 65536;

bool Type0NoZero(const std::u16string& t) { return !t.empty() && t.find(char16_t(0)) == std::u16string::npos; }

// The code point a text stands for as one character: a single unit, a
// surrogate pair, or a ligature of several letters; else its first unit.
std::uint32_t Type0CharOf(const std::u16string& t)
{
    if (t.size() == 2 && t[0] >= 0xD800 && t[0] <= 0xDBFF && t[1] >= 0xDC00 && t[1] <= 0xDFFF)
        return 0x10000 + ((std::uint32_t(t[0]) - 0xD800) << 10) + (std::uint32_t(t[1]) - 0xDC00);
    char16_t single = 0;
    if (t.size() > 1 && BasicFont::UnicodeMultipleToSingle(t, single)) return single;
    return t[0];
}

// The text a glyph name stands for: a name of the Adobe glyph list, or
// "uniXXXX" / "uXXXX" to "uXXXXXX" (one character, a suffix after a dot
// ignored); empty when it names none.
std::u16string Type0GlyphNameText(std::string name)
{
    if (const auto dot = name.find('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    std::u16string text;
    if (name.empty() || name == ".notdef") return text;
    std::uint16_t value = 0;
    if (GlyphNameMap::GetCode(GlyphNameMap::adobeGlyphList, name, value) && value != 0) return std::u16string(1, value);
    std::string_view digits;
    if (name.size() == 7 && name.compare(0, 3, "uni") == 0) digits = std::string_view(name).substr(3);
    else if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') digits = std::string_view(name).substr(1);
    else return text;
    std::uint32_t v = 0;
    for (char c : digits) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return text;
        v = v * 16 + std::uint32_t(d);
    }
    if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return text;
    if (v <= 0xFFFF) return std::u16string(1, char16_t(v));
    v -= 0x10000;
    return {char16_t(0xD800 + (v >> 10)), char16_t(0xDC00 + (v & 0x3FF))};
}

}  // namespace

void FontType0::IndexRanges(std::vector<WidthRange>& ranges, std::vector<std::uint32_t>& maxLast)
{
    std::stable_sort(ranges.begin(), ranges.end(), [](const WidthRange& a, const WidthRange& b) { return a.first < b.first; });
    maxLast.resize(ranges.size());
    std::uint32_t m = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) maxLast[i] = m = std::max(m, ranges[i].last);
}

bool FontType0::FindRange(const std::vector<WidthRange>& ranges, const std::vector<std::uint32_t>& maxLast,
                          std::uint32_t cid, double& value)
{
    // Ranges that start at or before cid, then the first of them reaching it.
    const auto end = std::upper_bound(ranges.begin(), ranges.end(), cid,
                                      [](std::uint32_t v, const WidthRange& r) { return v < r.first; });
    const std::size_t n = std::size_t(end - ranges.begin());
    std::size_t i = std::size_t(std::lower_bound(maxLast.begin(), maxLast.begin() + std::ptrdiff_t(n), cid) - maxLast.begin());
    for (; i < n; ++i)
        if (ranges[i].last >= cid) {
            value = ranges[i].value;
            return true;
        }
    return false;
}

FontType0::FontType0(FontMaps& maps, const FontMapping& mapping, std::shared_ptr<UseCounter> useCounter, FontPtr fontDict,
                     std::shared_ptr<FreeType::Library> lib, FontCollectorSource collector)
    : BasicFont(maps, mapping, std::move(useCounter), std::move(fontDict), std::move(lib), std::move(collector))
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Helpers::FontType0::FontType0";
    ADP::Memory::AutoLockPtr pin(font);
    const ADP::Dictionary_Font& dict = Dict();
    const auto descendant = dict.DescendantFont();
    if (!descendant) CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, fn, L"DescendantFonts");
    encodingMap = maps.EncodingOf(font);
    if (!encodingMap) CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, fn, L"Encoding");
    cidUnicode = maps.DeferredCIDToUnicodeOf(font, *encodingMap);
    horizontal = encodingMap->IsHorizontal();

    ADP::Memory::AutoLockPtr pinDescendant(descendant);
    const ADP::Dictionary_CID_Font& cid = *descendant;
    cidType2 = cid.Subtype == ADP::CIDFontSubtype::CIDFontType2;
    try {
        identityCollection = cid.CIDSystemInfo && cid.CIDSystemInfo->Ordering == "Identity";
    } catch (const Bast::Errors&) {
        identityCollection = false;
    }
    if (const COS::ObjectPtr source = dict.GetSource(); source && source->IsDictionary()) {
        const COS::ObjectPtr& named = source->GetDictionary().Get("ToUnicode");
        identityText = named && named->IsName() && (named->Text() == "Identity-H" || named->Text() == "Identity-V");
    }
    defaultWidth = std::isfinite(cid.DW) ? cid.DW : 1000;
    if (cid.DW2.size() == 2 && std::isfinite(cid.DW2[1])) defaultVertical = cid.DW2[1];
    for (const auto& r : cid.W) widths.push_back({r.First, r.Last, r.Width});
    if (cid.DW2.size() == 2 && std::isfinite(cid.DW2[0])) defaultOriginY = cid.DW2[0];
    for (const auto& r : cid.W2) {
        verticals.push_back({r.First, r.Last, r.W1y});
        originsX.push_back({r.First, r.Last, r.Vx});
        originsY.push_back({r.First, r.Last, r.Vy});
    }
    IndexRanges(widths, widthsMaxLast);
    IndexRanges(verticals, verticalsMaxLast);
    std::vector<std::uint32_t> unused;
    IndexRanges(originsX, unused);
    IndexRanges(originsY, unused);
    // The CIDToGIDMap, copied once (only the part any CID can reach).
    if (cidType2 && faceEmbedded && cid.CIDToGIDMap && cid.CIDToGIDMapName != "Identity") {
        try {
            ADP::Memory::AutoLockPtr pinMap(cid.CIDToGIDMap);
            const std::string& data = cid.CIDToGIDMap->GetData();
            cidToGid = std::make_shared<const std::string>(data.substr(0, std::min(data.size(), type0MaxMapBytes)));
        } catch (const Bast::Errors&) {
            cidToGid.reset();  // a damaged map reads as the identity
        }
    }
    if (face && !faceEmbedded) unicodeCharmap = face->CharmapEncodingIs(FreeType::charmapUnicode);
}

std::uint32_t FontType0::GetCID(std::string_view code, std::size_t& length)
{
    std::uint32_t cid = 0;
    length = encodingMap->CharCode2CID(code, cid);
    return cid;
}

std::uint32_t FontType0::GetCharCodeSize(std::string_view code)
{
    Touch();
    return std::uint32_t(encodingMap->GetCharCodeSize(code));
}

std::uint32_t FontType0::GetU16Code(std::string_view code, std::u16string& text)
{
    if (code.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::FontType0::GetU16Code");
    text.clear();
    Touch();
    std::size_t length = 0;
    const std::uint32_t cid = GetCID(code, length);
    const std::string_view own = code.substr(0, std::max<std::size_t>(1, length));
    // ToUnicode, then the collection's map, then the name of the glyph; a
    // failed look-up passes on. A ToUnicode entry of no text ("<>") says the
    // code has none.
    if (toUnicode) {
        try {
            if (toUnicode->CharCode2Unicode(own, text) > 0 && (text.empty() || Type0NoZero(text)))
                return std::uint32_t(own.size());
        } catch (const Bast::Errors&) {
        }
        text.clear();
    }
    const FontCIDUnicodeMap* collection = CIDUnicode();
    auto fromCollection = [&] {
        try {
            if (collection->CID2Unicode(cid, text) && Type0NoZero(text)) return true;
        } catch (const Bast::Errors&) {
        }
        text.clear();
        return false;
    };
    if (collection != nullptr && !identityCollection && fromCollection()) return std::uint32_t(own.size());
    if (face && faceEmbedded) {
        try {
            text = Type0GlyphNameText(face->GetGlyphName(GetGID(code)));
        } catch (const Bast::Errors&) {
            text.clear();
        }
        if (Type0NoZero(text)) return std::uint32_t(own.size());
        text.clear();
    }
    // A code that a ToUnicode mapping other codes leaves out has no text,
    // and neither has a CID the collection's map lacks: in the Identity
    // collection a CID is a glyph's number. Only a font with no other way
    // to tell its text stands for the character its CID names (the
    // Identity's own map, Adobe-Identity-UCS2, says the same).
    if ((toUnicode && !toUnicode->MapsNothing()) || (!identityCollection && collection != nullptr))
        return std::uint32_t(own.size());
    if (collection != nullptr && fromCollection()) return std::uint32_t(own.size());
    if (cid <= 0xFFFF) text.assign(1, char16_t(cid));
    else {
        const std::uint32_t v = cid - 0x10000;
        text = {char16_t(0xD800 + ((v >> 10) & 0x3FF)), char16_t(0xDC00 + (v & 0x3FF))};
    }
    return std::uint32_t(own.size());
}

std::size_t FontType0::GetCharCode(std::u16string_view text, std::string& code)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Helpers::FontType0::GetCharCode";
    if (text.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    code.clear();
    Touch();
    std::size_t used = 0;
    if (toUnicode) {
        used = toUnicode->Unicode2CharCode(text, code);
    } else {
        // The first unit as the CID, unless the collection's map knows the
        // text (in the Identity collection a CID is the unit itself).
        std::uint32_t cid = text[0];
        used = 1;
        const FontCIDUnicodeMap* collection = CIDUnicode();
        if (collection != nullptr && !identityCollection) {
            used = collection->Unicode2CID(text, cid);
            if (used == 0) CORVANE_THROW(ERR_CANNOT_MAP_CHARACTER, fn, Bast::ToWStr(unsigned(text[0])));
        }
        code = encodingMap->CID2CharCode(cid);
    }
    if (code.empty() || GetWidth(code) == 0) {
        code.clear();
        CORVANE_THROW(ERR_CANNOT_MAP_CHARACTER, fn, Bast::ToWStr(unsigned(text[0])));
    }
    return used;
}

double FontType0::GetWidth(std::string_view code)
{
    Touch();
    std::size_t length = 0;
    const std::uint32_t cid = GetCID(code, length);
    double value = 0;
    if (horizontal) {
        if (!FindRange(widths, widthsMaxLast, cid, value)) value = defaultWidth;
    } else if (!FindRange(verticals, verticalsMaxLast, cid, value)) {
        value = defaultVertical;
    }
    const double w = value / 1000;
    return std::isfinite(w) ? w : 0;
}

void FontType0::GetPositionVector(std::string_view code, double& vx, double& vy)
{
    Touch();
    std::size_t length = 0;
    const std::uint32_t cid = GetCID(code, length);
    double x = 0, y = 0;
    if (!FindRange(originsX, verticalsMaxLast, cid, x) || !FindRange(originsY, verticalsMaxLast, cid, y)) {
        if (!FindRange(widths, widthsMaxLast, cid, x)) x = defaultWidth;
        x /= 2;
        y = defaultOriginY;
    }
    vx = std::isfinite(x) ? x / 1000 : 0;
    vy = std::isfinite(y) ? y / 1000 : 0;
}

bool FontType0::IsHorizontal()
{
    Touch();
    return horizontal;
}

std::shared_ptr<FreeType::Face> FontType0::GetFace()
{
    Touch();
    return face;
}

std::uint32_t FontType0::GetGID(std::string_view code)
{
    if (code.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::FontType0::GetGID");
    Touch();
    std::size_t length = 0;
    const std::uint32_t cid = GetCID(code, length);
    if (faceEmbedded) {
        if (!cidType2 || !cidToGid) return cid;
        const std::uint64_t at = std::uint64_t(cid) * 2;
        if (cidToGid->size() < at + 2) return cid;
        return std::uint32_t(std::uint8_t((*cidToGid)[at])) << 8 | std::uint8_t((*cidToGid)[at + 1]);
    }
    const std::uint32_t fallback = cidType2 ? cid : (face ? face->GetCharIndex(cid) : 0);
    if (!face) return fallback;
    // The character of the glyph: the collection's text of the CID, else the
    // ToUnicode text of the code. In the Identity collection CIDs stand for
    // glyphs, not characters: only ToUnicode tells the character there.
    std::u16string text;
    try {
        const FontCIDUnicodeMap* collection = identityCollection ? nullptr : CIDUnicode();
        if (collection != nullptr) {
            if (!collection->CID2Unicode(cid, text)) text.clear();
        } else if (toUnicode) {
            if (toUnicode->CharCode2Unicode(code.substr(0, std::max<std::size_t>(1, length)), text) == 0) text.clear();
        } else if (identityText && length >= 2 && length % 2 == 0 && length <= code.size()) {
            // The substitute's glyph numbers are not the missing font's:
            // its glyph is found by the character the code names.
            for (std::size_t i = 0; i < length; i += 2)
                text.push_back(char16_t(std::uint8_t(code[i]) << 8 | std::uint8_t(code[i + 1])));
        } else {
            return fallback;
        }
    } catch (const Bast::Errors&) {
        return fallback;
    }
    if (text.empty()) return fallback;
    return face->GetCharIndex(Type0CharOf(text));
}

bool FontType0::DrawsGlyphZero(std::string_view code)
{
    if (code.empty()) return false;
    Touch();
    if (!faceEmbedded || cidType2) return false;
    std::size_t length = 0;
    return GetCID(code, length) == 0 && length > 0;
}

}  // namespace Corvane::Varn::DAL::Helpers

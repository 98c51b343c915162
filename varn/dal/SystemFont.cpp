/*
 * Turns a font file on disk into the font dictionary, descriptor and optional embedded program of
 * a PDF document. AddSysFontResADP is the entry point: it builds a SystemFontProgram, whose
 * constructor opens the face through FreeType, refuses unsupported kinds and settles the format,
 * and then calls Make, which measures glyphs and fills the dictionaries. The format chosen at
 * construction decides the font subtype, the stream's lengths or subtype, and the descriptor key
 * that holds the program. Type 1 files are first split into clear, encrypted and trailer portions,
 * because their stream has to state the three lengths. Only after Make has returned are objects
 * added to the store and the font registered.
 */
#include "varn/dal/SystemFont.h"

#include <cmath>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_TYPE1_TABLES_H

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/FontRegistry.h"
#include "varn/dal/Core.h"
#include "varn/dal/GlyphNameMap.h"
#include "varn/dal/helpers/FreeType.h"

namespace Corvane::Varn::DAL {

using ADP::Memory::SwapablePtr;

namespace Detail {

// ---------------------------------------------------------------- Type 1 programs

namespace {

constexpr std::size_t kType1TrailerZeros = 512;

bool SysFontIsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Returns 0 to 15, or -1 for any other character, so callers test the sign before using the value.
int SysFontHexValue(char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The segments of a PFB file: ASCII (1) and binary (2) segments, each
// with a 32-bit little-endian length, ended by an end segment (3).
bool SysFontSplitPfb(std::string_view file, Type1Program& out)
{
    std::string clear, binary, trailer;
    std::size_t at = 0;
    bool sawBinary = false;
    while (true) {
        // The subtraction cannot wrap: at starts at zero and moves past a segment only after its
        // length was checked against the bytes left. A file that runs out before an end segment
        // fails here.
        if (file.size() - at < 2 || static_cast<unsigned char>(file[at]) != 0x80) return false;
        const int type = static_cast<unsigned char>(file[at + 1]);
        if (type == 3) break;
        if ((type != 1 && type != 2) || file.size() - at < 6) return false;
        std::uint64_t length = 0;
        // The low byte comes first: bytes 34 12 00 00 (hexadecimal) give 0x1234, a segment of 4660
        // bytes. The 64-bit type keeps the shift of the top byte free of sign trouble.
        for (int i = 0; i < 4; ++i) length |= std::uint64_t(static_cast<unsigned char>(file[at + 2 + i])) << (8 * i);
        at += 6;
        if (length > file.size() - at) return false;
        const std::string_view part = file.substr(at, static_cast<std::size_t>(length));
        at += static_cast<std::size_t>(length);
        if (type == 2) {
            // A second binary run after clear text again is no program we know.
            if (sawBinary && !trailer.empty()) return false;
            // Consecutive binary segments are joined into one encrypted portion. ASCII segments
            // count as clear text before the first binary one and as trailer after it.
            binary.append(part);
            sawBinary = true;
        } else {
            (sawBinary ? trailer : clear).append(part);
        }
    }
    if (clear.empty() || binary.empty()) return false;
    // The lengths are taken before clear is moved from in the concatenation below. They add up to
    // the size of data, and the trailer may be empty.
    out.length1 = clear.size();
    out.length2 = binary.size();
    out.length3 = trailer.size();
    out.data = std::move(clear) + binary + trailer;
    return true;
}

// Where the trailer starts: the 512 zeros (white space between them) before
// the last cleartomark, with the white space before them; the end of the
// file when there is no cleartomark. Fewer zeros: the trailer starts at the
// first of them.
std::size_t SysFontTrailerStart(std::string_view file, std::size_t from)
{
    const std::size_t mark = file.rfind("cleartomark");
    if (mark == std::string_view::npos || mark < from) return file.size();
    // The scan runs backwards from cleartomark and never passes from, so the trailer cannot reach
    // into the clear text. White space is stepped over without being counted, so line breaks among
    // the zeros do not matter.
    std::size_t start = mark, zeros = 0;
    while (start > from && zeros < kType1TrailerZeros) {
        const char c = file[start - 1];
        if (c == '0') ++zeros;
        else if (!SysFontIsSpace(c)) break;
        --start;
    }
    while (start > from && SysFontIsSpace(file[start - 1])) --start;
    return start;
}

// Splits a file without segment headers by searching for its landmarks: eexec ends the clear text
// and the zeros before cleartomark begin the trailer. The result has the same layout as the one
// from SysFontSplitPfb, with the encrypted portion always in binary.
bool SysFontSplitPfa(std::string_view file, Type1Program& out)
{
    const std::size_t eexec = file.find("eexec");
    if (eexec == std::string_view::npos) return false;
    // The 5 is the length of the word eexec. White space after it is counted as clear text, so the
    // encrypted portion starts at its first real character.
    std::size_t length1 = eexec + 5;
    while (length1 < file.size() && SysFontIsSpace(file[length1])) ++length1;
    const std::size_t trailer = SysFontTrailerStart(file, length1);
    // Nothing lies between eexec and the trailer, so there is no encrypted portion to embed.
    if (trailer <= length1) return false;
    const std::string_view encrypted = file.substr(length1, trailer - length1);
    // Four hexadecimal digits first: the portion is written in hexadecimal.
    bool hex = encrypted.size() >= 4;
    for (std::size_t i = 0; hex && i < 4; ++i) hex = SysFontHexValue(encrypted[i]) >= 0;
    std::string binary;
    if (hex) {
        binary.reserve(encrypted.size() / 2);
        // Holds the first digit of a pair until the second arrives, with -1 meaning none is
        // waiting. For "4F", 4 is kept and then 4 * 16 + 15 = 79 is written. White space may fall
        // even inside a pair, while any other character rejects the file.
        int high = -1;
        for (const char c : encrypted) {
            const int v = SysFontHexValue(c);
            if (v < 0) {
                if (SysFontIsSpace(c)) continue;
                return false;
            }
            if (high < 0) {
                high = v;
            } else {
                binary.push_back(static_cast<char>(high * 16 + v));
                high = -1;
            }
        }
    } else {
        binary.assign(encrypted);
    }
    if (binary.empty()) return false;
    // length2 counts the decoded bytes, not the digits in the file, since data carries the decoded
    // form. Without a cleartomark the trailer offset is the file size and length3 becomes 0.
    out.length1 = length1;
    out.length2 = binary.size();
    out.length3 = file.size() - trailer;
    out.data.reserve(out.length1 + out.length2 + out.length3);
    out.data.assign(file.substr(0, length1));
    out.data += binary;
    out.data.append(file.substr(trailer));
    return true;
}

}  // namespace

// A first byte of 0x80 selects the segmented form; anything else, an empty file included, is tried
// as plain text. The work is done on a local copy, so out stays untouched on failure.
bool SplitType1Program(std::string_view file, Type1Program& out)
{
    Type1Program made;
    const bool ok = !file.empty() && static_cast<unsigned char>(file[0]) == 0x80 ? SysFontSplitPfb(file, made)
                                                                                 : SysFontSplitPfa(file, made);
    if (ok) out = std::move(made);
    return ok;
}

// ---------------------------------------------------------------- the face

namespace {

constexpr const char* kSysFontFn = "Corvane::Varn::DAL::Core::AddSysFontResADP";

// With a null buffer and a length of zero FreeType copies nothing and only reports the table's
// size. A table that is present but empty counts as missing.
bool SysFontHasTable(FT_Face f, FT_ULong tag)
{
    FT_ULong length = 0;
    return FT_Load_Sfnt_Table(f, tag, 0, nullptr, &length) == 0 && length > 0;
}

// The glyph of a glyph name: through the Unicode charmap (the name's value
// in the glyph list), else by the face's own glyph names; 0 for none.
FT_UInt SysFontGlyphOf(FT_Face f, bool unicode, const std::string& name)
{
    // The character lookup uses whichever charmap is active on the face, so unicode may be true
    // only after the Unicode charmap was selected. A name that is listed but has no glyph there
    // still gets the second lookup by name.
    std::uint16_t value = 0;
    if (unicode && Helpers::GlyphNameMap::GetCode(Helpers::GlyphNameMap::adobeGlyphList, name, value))
        if (const FT_UInt g = FT_Get_Char_Index(f, value)) return g;
    if (FT_HAS_GLYPH_NAMES(f)) return FT_Get_Name_Index(f, const_cast<FT_String*>(name.c_str()));
    return 0;
}

// Loads one glyph in unscaled font units, so no character size has to be set first. The metrics
// are returned by value because the next load overwrites the face's glyph slot. A glyph that fails
// to load throws, so it cannot pass as one of zero width.
FT_Glyph_Metrics SysFontLoad(FT_Face f, FT_UInt glyph)
{
    if (const FT_Error err = FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
        CORVANE_THROW(ERR_UNKNOWN, kSysFontFn, Bast::ToWStr(std::int64_t(err)));
    return f->glyph->metrics;
}

// Whole values are stored as integers and others as reals: 722.0 becomes 722, while -12.5 stays a
// real.
SwapablePtr<ADP::Number> SysFontNumber(double v)
{
    auto n = std::make_unique<ADP::Number>();
    if (v == std::round(v)) n->SetInteger(static_cast<std::int64_t>(v));
    else n->SetReal(v);
    return SwapablePtr<ADP::Number>::Make(std::move(n));
}

SwapablePtr<ADP::Integer> SysFontInteger(std::size_t v)
{
    auto n = std::make_unique<ADP::Integer>();
    n->value = static_cast<std::int64_t>(v);
    return SwapablePtr<ADP::Integer>::Make(std::move(n));
}

SwapablePtr<ADP::Name> SysFontName(std::string v)
{
    return SwapablePtr<ADP::Name>::Make(std::make_unique<ADP::Name>(std::move(v)));
}

}  // namespace

// Opens and classifies the file, throwing for whatever cannot be used. Once it returns, format and
// postscriptName are set, and type1 is filled for Type 1 files, so Make can rely on them.
SystemFontProgram::SystemFontProgram(const std::wstring& p) : path(p)
{
    library = std::make_shared<FreeType::Library>();
    face = std::make_shared<FreeType::Face>(library, path, 0);
    FT_Face f = face->Handle();
    // Index 0 opens the first face only, so a file holding several is refused instead of one being
    // picked silently.
    if (f->num_faces > 1) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kSysFontFn, path, L"collection");
    if (!FT_IS_SCALABLE(f))
        CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kSysFontFn, path, L"bitmap");
    const char* name = FT_Get_Font_Format(f);
    // An unknown format arrives as null and becomes an empty string, which matches no branch and
    // ends in the last throw.
    const std::string kind = name != nullptr ? name : "";
    if (kind == "TrueType" && FT_IS_SFNT(f)) {
        // Outlines in the glyf table: a face of bitmap strikes alone is refused.
        if (!SysFontHasTable(f, TTAG_glyf))
            CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kSysFontFn, path, L"bitmap");
        format = SystemFontFormat::TrueType;
    } else if (kind == "CFF") {
        // Both CFF cases share one format name in FreeType; the sfnt wrapper tells them apart. The
        // difference matters in Make, where the stream's Subtype depends on it.
        format = FT_IS_SFNT(f) ? SystemFontFormat::OpenTypeCFF : SystemFontFormat::BareCFF;
    } else if (kind == "Type 1") {
        format = SystemFontFormat::Type1;
        if (!SplitType1Program(*face->Bytes(), type1)) CORVANE_THROW(ERR_RESOURCE_DAMAGED, kSysFontFn, path);
    } else {
        CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kSysFontFn, path, Bast::StrToWStr(kind));
    }
    // The name becomes both BaseFont and FontName, so a face without one cannot be described.
    postscriptName = face->GetPostscriptName();
    if (postscriptName.empty()) CORVANE_THROW(ERR_RESOURCE_DAMAGED, kSysFontFn, path);
}

SystemFontProgram::~SystemFontProgram() = default;

// The font dictionary knows only two subtypes here: both CFF forms go under Type1 along with real
// Type 1 programs.
ADP::FontSubtype SystemFontProgram::Subtype() const noexcept
{
    return format == SystemFontFormat::TrueType ? ADP::FontSubtype::TrueType : ADP::FontSubtype::Type1;
}

// Describes the font that Make would produce. Subtype, base font and encoding must stay equal to
// what Make writes into the font dictionary, so change them together.
ADP::FontExpectation SystemFontProgram::Expectation(bool embedded) const
{
    ADP::FontExpectation e;
    e.subtype = Subtype();
    e.baseFont = postscriptName;
    e.encoding = "WinAnsiEncoding";
    e.embedded = embedded;
    return e;
}

// Being const does not cover the face behind the handle: the active charmap and the glyph slot
// change during the call. The document is not touched; the caller adds the returned objects.
SystemFontProgram::Made SystemFontProgram::Make(bool embed) const
{
    FT_Face f = face->Handle();
    // Held as a double so that the division below keeps its fraction. With 2048 units per em, an
    // advance of 1139 gives 556.15 and is rounded to 556.
    const double unitsPerEm = f->units_per_EM;
    // Font units into glyph space, rounded half away from zero.
    auto s = [&](double v) { return std::round(v * 1000.0 / unitsPerEm); };
    // Has to come before the first SysFontGlyphOf call, since it activates the charmap used there.
    // When it fails, glyphs are found by their names alone.
    const bool unicode = FT_Select_Charmap(f, FT_ENCODING_UNICODE) == 0;

    auto descriptor = std::make_unique<ADP::Dictionary_FontDescriptor>();
    ADP::Dictionary_FontDescriptor& d = *descriptor;
    d.Type = "FontDescriptor";
    d.FontName = postscriptName;
    if (f->family_name != nullptr && *f->family_name != '\0') {
        auto family = std::make_unique<ADP::ByteString>();
        family->value = f->family_name;
        d.FontFamily = SwapablePtr<ADP::ByteString>::Make(std::move(family));
    }
    if (f->style_name != nullptr) {
        const std::string style = f->style_name;
        // Only an exact match is written: a style such as "Bold Condensed" leaves FontStretch
        // unset.
        if (style == "Condensed" || style == "Normal" || style == "Expanded") d.FontStretch = SysFontName(style);
    }
    // The bits add up: a bold, italic, fixed-width face ends with 0x40061.
    std::int32_t flags = 0x20;  // nonsymbolic: the codes are WinAnsiEncoding's
    if (f->style_flags & FT_STYLE_FLAG_ITALIC) flags |= 0x40;
    if (f->style_flags & FT_STYLE_FLAG_BOLD) flags |= 0x40000;
    if (FT_IS_FIXED_WIDTH(f)) flags |= 0x1;
    d.Flags = flags;
    {
        auto box = std::make_unique<ADP::Rectangle>();
        box->llx.SetInteger(static_cast<std::int64_t>(s(double(f->bbox.xMin))));
        box->lly.SetInteger(static_cast<std::int64_t>(s(double(f->bbox.yMin))));
        box->urx.SetInteger(static_cast<std::int64_t>(s(double(f->bbox.xMax))));
        box->ury.SetInteger(static_cast<std::int64_t>(s(double(f->bbox.yMax))));
        d.FontBBox = SwapablePtr<ADP::Rectangle>::Make(std::move(box));
    }
    // Stays 0 for a face that supplies no angle. The post table stores 16.16 fixed point, so
    // -786432 there means -12 degrees.
    double italicAngle = 0;
    PS_FontInfoRec info;
    if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST)))
        italicAngle = double(post->italicAngle) / 65536.0;
    else if (FT_Get_PS_Font_Info(f, &info) == 0)
        italicAngle = double(info.italic_angle);
    d.ItalicAngle = SysFontNumber(std::round(italicAngle * 100) / 100);
    d.Ascent = SysFontNumber(s(double(f->ascender)));
    d.Descent = SysFontNumber(s(double(f->descender)));
    // Cap height from the top of X, stem width from l; a face without them
    // takes the OS/2 table's values, else the ascender's.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    // FreeType marks an absent OS/2 table with version 0xFFFF. The cap height field exists only
    // from version 2 on, hence the further test below.
    const bool hasOs2 = os2 != nullptr && os2->version != 0xFFFF;
    if (const FT_UInt x = SysFontGlyphOf(f, unicode, "X")) {
        d.CapHeight = SysFontNumber(s(double(SysFontLoad(f, x).horiBearingY)));
    } else if (hasOs2 && os2->version >= 2 && os2->sCapHeight > 0) {
        d.CapHeight = SysFontNumber(s(double(os2->sCapHeight)));
    } else {
        d.CapHeight = SysFontNumber(s(double(f->ascender)));
    }
    if (const FT_UInt l = SysFontGlyphOf(f, unicode, "l")) {
        d.StemV = SysFontNumber(s(double(SysFontLoad(f, l).width)));
    } else if (hasOs2 && os2->usWeightClass > 0) {
        // The customary estimate from the weight class (glyph space).
        const double w = os2->usWeightClass / 65.0;
        // The estimate is already in glyph space and so does not pass through s. Weight 400 gives
        // 50 + 6.15 squared, about 87.9, stored as 88; weight 700 gives 166.
        d.StemV = SysFontNumber(std::round(50 + w * w));
    } else {
        // Last resort, 12 percent of the scaled ascender: 905 gives 108.6, stored as 109.
        d.StemV = SysFontNumber(std::round(s(double(f->ascender)) * 0.12));
    }

    auto font = std::make_unique<ADP::Dictionary_Font>();
    font->Type = "Font";
    font->Subtype = Subtype();
    font->BaseFont = postscriptName;
    font->Encoding = "WinAnsiEncoding";
    font->FirstChar = 0;
    font->LastChar = 255;
    // The array needs one entry for each code from FirstChar to LastChar, so code can index it
    // directly. Codes with no name in the encoding, or whose glyph the face lacks, keep the width
    // 0.
    font->Widths.assign(256, 0.0);
    for (std::uint16_t code = 0; code < 256; ++code) {
        std::string glyphName;
        if (!Helpers::GlyphNameMap::GetName(Helpers::GlyphNameMap::winAnsiEncoding, code, glyphName)) continue;
        if (const FT_UInt g = SysFontGlyphOf(f, unicode, glyphName))
            font->Widths[code] = s(double(SysFontLoad(f, g).horiAdvance));
    }

    Made made;
    // Without embedding, made.program stays empty, which the caller tests before adding it to the
    // store.
    if (embed) {
        auto program = std::make_unique<ADP::Stream_FontFile>();
        std::string bytes;
        switch (format) {
        case SystemFontFormat::TrueType:
            bytes = *face->Bytes();
            // The whole file is the program, so Length1 is simply its size.
            program->Length1 = SysFontInteger(bytes.size());
            break;
        case SystemFontFormat::OpenTypeCFF:
            bytes = *face->Bytes();
            program->Subtype = SysFontName("OpenType");
            break;
        case SystemFontFormat::BareCFF:
            bytes = *face->Bytes();
            program->Subtype = SysFontName("Type1C");
            break;
        case SystemFontFormat::Type1:
            // The rearranged data from the constructor is used, not the file's bytes: the three
            // lengths fit only that form, with segment headers and hexadecimal digits gone.
            bytes = type1.data;
            program->Length1 = SysFontInteger(type1.length1);
            program->Length2 = SysFontInteger(type1.length2);
            program->Length3 = SysFontInteger(type1.length3);
            break;
        }
        program->SetData(std::move(bytes));
        made.program = SwapablePtr<ADP::Stream_FontFile>::Make(std::move(program));
        // Each kind of program has its own descriptor key. Both CFF forms share FontFile3, where
        // the stream's Subtype set above tells a reader which one it is.
        switch (format) {
        case SystemFontFormat::TrueType: d.FontFile2 = made.program; break;
        case SystemFontFormat::Type1: d.FontFile = made.program; break;
        default: d.FontFile3 = made.program; break;
        }
    }
    // Ownership of the descriptor passes on here, so all writes through d, the program reference
    // included, come before it.
    made.descriptor = SwapablePtr<ADP::Dictionary_FontDescriptor>::Make(std::move(descriptor));
    font->FontDescriptor = made.descriptor;
    made.font = SwapablePtr<ADP::Dictionary_Font>::Make(std::move(font));
    return made;
}

}  // namespace Detail

// ---------------------------------------------------------------- Core

SwapablePtr<ADP::Dictionary_Font> Core::AddSysFontResADP(const std::string& name, const std::wstring& path, bool embed)
{
    if (name.empty() || path.empty()) CORVANE_THROW(ERR_WRONG_PARAM, Detail::kSysFontFn);
    // Everything is read and made before the document changes.
    const Detail::SystemFontProgram program(path);
    const Detail::SystemFontProgram::Made made = program.Make(embed);
    if (embed && program.Format() == Detail::SystemFontFormat::OpenTypeCFF && store.GetFormat().versionCode < 6) {
        // An OpenType program needs PDF 1.6: the catalog's Version says so.
        const auto& version = catalog->version;
        // Accepts exactly "1.6" to "1.9". A catalog with no version, or with "1.4", gets "1.6",
        // while "1.7" is kept.
        const bool named = version && version->value.size() == 3 && version->value[0] == '1' &&
                           version->value[1] == '.' && version->value[2] >= '6' && version->value[2] <= '9';
        if (!named) {
            // The catalog is marked as modified only when its version really changes.
            catalog.SetModified();
            catalog->version = SwapablePtr<ADP::Name>::Make(std::make_unique<ADP::Name>("1.6"));
        }
    }
    // Objects go in before those that refer to them: the program, then the descriptor, then the
    // font.
    if (made.program) store.AddNewObject(made.program);
    store.AddNewObject(made.descriptor);
    store.AddNewObject(made.font);
    // Registration comes last, when the font is already in the store. The registry and the caller
    // are handed the same font object.
    ADP::AddSystemFont(store, catalog, name, path, embed, made.font);
    return made.font;
}

}  // namespace Corvane::Varn::DAL

/*
 * Opens font programs with FreeType, from bytes in memory or from a file, and answers questions
 * about their charmaps, glyph names and measures. Both Face constructors check their input and end
 * in Open, which builds the FreeType face directly over the shared bytes. File bytes are found
 * through a process-wide map under a mutex, while the rest of the state belongs to one face. The
 * selected charmap is part of that state, so look-ups by code depend on the last selection made.
 * The first look-up by name builds an index that later ones reuse.
 */
#include "varn/dal/helpers/FreeType.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "bast/Files.h"
#include "varn/Errors.h"

namespace Corvane::Varn::FreeType {

Library::Library()
{
    FT_Library lib = nullptr;
    const FT_Error err = FT_Init_FreeType(&lib);
    if (err != 0 || lib == nullptr)
        CORVANE_THROW(ERR_UNKNOWN, "Corvane::Varn::FreeType::Library::Library", Bast::ToWStr(int(err)));
    // Stored only after both checks, since the destructor does not run for a constructor that
    // throws.
    handle = lib;
}

Library::~Library()
{
    // FT_Done_FreeType also destroys the faces still open in the library, so it must come after
    // each FT_Done_Face; the shared pointer in Face sees to that order.
    if (handle != nullptr) FT_Done_FreeType(handle);
    handle = nullptr;
}

Face::Face(std::shared_ptr<const std::string> data, std::shared_ptr<Library> lib, long faceIndex)
    : library(std::move(lib)), bytes(std::move(data))
{
    static constexpr const char* fn = "Corvane::Varn::FreeType::Face::Face";
    // Tests the members, because the moves above have emptied the parameters.
    if (!library || !bytes || bytes->empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // The limit also keeps the size within FT_Long where that type has 32 bits, so the cast in
    // Open cannot overflow.
    if (bytes->size() > maxFontBytes) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(std::uint64_t(bytes->size())));
    Open(faceIndex, fn);
}

namespace {

// The bytes of the font files that faces still hold, by path: a file that
// several faces open at once (a document's helper and a measuring face of
// the same installed font) is read once.
std::mutex sharedFilesLock;
// Weak entries do not keep font bytes in memory. They expire with the last owner, and the dead
// entry stays until a later read sweeps it out.
std::map<std::wstring, std::weak_ptr<const std::string>> sharedFiles;

// A held copy is reused only when its length equals the size the caller has just taken from the
// file, so a file that has grown or shrunk is read anew.
std::shared_ptr<const std::string> SharedFileBytes(const std::wstring& path, std::uint64_t size)
{
    {
        // The lock is given up before the file is read, so a slow read holds up no other path. Two
        // threads may then both read one file; the later entry replaces the earlier, and each
        // keeps valid bytes of its own.
        std::lock_guard<std::mutex> guard(sharedFilesLock);
        const auto it = sharedFiles.find(path);
        if (it != sharedFiles.end())
            if (auto held = it->second.lock(); held && held->size() == size) return held;
    }
    auto content = std::make_shared<std::string>();
    Bast::FileReadContent(path, *content);
    std::shared_ptr<const std::string> read = std::move(content);
    // Empty content is not entered in the map; the constructor turns it into an error.
    if (read->empty()) return read;
    std::lock_guard<std::mutex> guard(sharedFilesLock);
    // Dropping expired entries at each insertion keeps the map from growing with the number of
    // paths ever opened.
    for (auto it = sharedFiles.begin(); it != sharedFiles.end();)
        it = it->second.expired() ? sharedFiles.erase(it) : std::next(it);
    sharedFiles[path] = read;
    return read;
}

}  // namespace

Face::Face(std::shared_ptr<Library> lib, const std::wstring& path, long faceIndex) : library(std::move(lib))
{
    static constexpr const char* fn = "Corvane::Varn::FreeType::Face::Face";
    if (!library || path.empty() || !Bast::FileDirExists(path)) CORVANE_THROW(ERR_WRONG_PARAM, fn, path);
    const std::uint64_t size = Bast::GetFileSize(path);
    // Checked before the read, so an oversized file is refused without being loaded.
    if (size == 0 || size > maxFontBytes) CORVANE_THROW(ERR_WRONG_PARAM, fn, path);
    std::shared_ptr<const std::string> content = SharedFileBytes(path, size);
    // The size was taken before the read, so a file emptied in between is caught here.
    if (content->empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn, path);
    bytes = std::move(content);
    Open(faceIndex, fn);
}

// FT_New_Memory_Face does not copy the font: the face reads from bytes until FT_Done_Face, so the
// string must be neither changed nor released before then. Both library and bytes must be set on
// entry.
void Face::Open(long faceIndex, const char* fn)
{
    // Starts at 1, which leaves 0 for a face that has not been opened.
    static std::atomic<std::uint64_t> nextSerial{1};
    FT_Face f = nullptr;
    const FT_Error err = FT_New_Memory_Face(library->Handle(), reinterpret_cast<const FT_Byte*>(bytes->data()),
                                            FT_Long(bytes->size()), FT_Long(faceIndex), &f);
    if (err != 0 || f == nullptr) CORVANE_THROW(ERR_UNKNOWN, fn, Bast::ToWStr(int(err)));
    // Only outline fonts with a usable em square can give metrics.
    if (!FT_IS_SCALABLE(f) || f->units_per_EM == 0) {
        // Must be closed here: the member face is still null, and the destructor does not run
        // after the throw.
        FT_Done_Face(f);
        CORVANE_THROW(ERR_UNKNOWN, fn, L"not scalable");
    }
    face = f;
    // Relaxed order is enough, as only the uniqueness of the number matters.
    serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
}

Face::~Face()
{
    // The destructor body runs before the members are destroyed, so the bytes and the library
    // still exist while FreeType closes the face.
    if (face != nullptr) FT_Done_Face(face);
    face = nullptr;
}

long Face::NumFaces() const noexcept { return face->num_faces; }
int Face::NumCharmaps() const noexcept { return face->num_charmaps; }
unsigned Face::UnitsPerEm() const noexcept { return face->units_per_EM; }

std::string Face::GetPostscriptName() const
{
    const char* name = FT_Get_Postscript_Name(face);
    return name != nullptr ? std::string(name) : std::string();
}

int Face::GetCharmapNo() const
{
    if (face->charmap == nullptr) return -1;
    // Compares pointers rather than identifiers, since two charmaps may carry the same platform
    // and encoding.
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i] == face->charmap) return i;
    CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::FreeType::Face::GetCharmapNo");
}

bool Face::CharmapEncodingIs(int kind) const
{
    // Tested before the charmap, so a wrong selector throws even when no charmap is selected.
    if (kind < 0 || kind > 6) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::FreeType::Face::CharmapEncodingIs", Bast::ToWStr(kind));
    const FT_CharMap cm = face->charmap;
    if (cm == nullptr) return false;
    switch (kind) {
    case charmapAny: return true;
    case charmapUnicode: return cm->encoding == FT_ENCODING_UNICODE;
    case charmapAdobeStandard: return cm->encoding == FT_ENCODING_ADOBE_STANDARD;
    case charmapAdobeCustom: return cm->encoding == FT_ENCODING_ADOBE_CUSTOM;
    case charmapMacRoman: return cm->platform_id == 1 && cm->encoding_id == 0;
    case charmapWinSymbol: return cm->platform_id == 3 && cm->encoding_id == 0;
    // Only charmapWinUnicode (6) gets here, the range check having refused the rest.
    default: return cm->platform_id == 3 && cm->encoding_id == 1;
    }
}

bool Face::SetCharmapNo(int position)
{
    if (position >= face->num_charmaps) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::FreeType::Face::SetCharmapNo", Bast::ToWStr(position));
    if (position < 0) {
        // FT_Set_Charmap does not accept a null charmap, so the field is cleared directly.
        // GetCharmapNo then gives -1 and GetCharIndex 0.
        face->charmap = nullptr;
        return true;
    }
    return FT_Set_Charmap(face, face->charmaps[position]) == 0;
}

bool Face::SetCharmapIds(unsigned platform, unsigned encoding)
{
    for (int i = 0; i < face->num_charmaps; ++i) {
        const FT_CharMap cm = face->charmaps[i];
        // The first match decides: if FreeType refuses it, the result is false and no later
        // charmap is tried.
        if (cm->platform_id == platform && cm->encoding_id == encoding) return FT_Set_Charmap(face, cm) == 0;
    }
    return false;
}

bool Face::SetCharmapKind(int kind)
{
    for (int i = 0; i < face->num_charmaps; ++i) {
        const FT_CharMap cm = face->charmaps[i];
        bool fits = false;
        switch (kind) {
        case charmapUnicode: fits = cm->encoding == FT_ENCODING_UNICODE; break;
        case charmapAdobeStandard: fits = cm->encoding == FT_ENCODING_ADOBE_STANDARD; break;
        case charmapAdobeCustom: fits = cm->encoding == FT_ENCODING_ADOBE_CUSTOM; break;
        case charmapMacRoman: fits = cm->platform_id == 1 && cm->encoding_id == 0; break;
        case charmapWinSymbol: fits = cm->platform_id == 3 && cm->encoding_id == 0; break;
        case charmapWinUnicode: fits = cm->platform_id == 3 && cm->encoding_id == 1; break;
        // charmapAny ends here as well: it is a test for CharmapEncodingIs, not something to
        // select by. Unknown kinds give false instead of an error.
        default: return false;
        }
        if (fits) return FT_Set_Charmap(face, cm) == 0;
    }
    return false;
}

void Face::GetCharmapIds(int i, unsigned& platform, unsigned& encoding) const noexcept
{
    platform = face->charmaps[i]->platform_id;
    encoding = face->charmaps[i]->encoding_id;
}

unsigned Face::GetCharIndex(std::uint32_t code) const noexcept
{
    if (face->charmap == nullptr) return 0;
    return FT_Get_Char_Index(face, code);
}

std::vector<std::uint32_t> Face::CodesMappedToGlyphZero() const
{
    std::vector<std::uint32_t> codes;
    if (face->charmap == nullptr || FT_Get_CMap_Format(face->charmap) != 4) return codes;
    FT_ULong length = 0;
    // With no buffer and a length of 0, the call only reports the length of the table; the second
    // call fills the buffer. Below 4 bytes there is not even a header with the subtable count.
    if (FT_Load_Sfnt_Table(face, TTAG_cmap, 0, nullptr, &length) != 0 || length < 4 || length > maxFontBytes)
        return codes;
    std::vector<unsigned char> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_cmap, 0, table.data(), &length) != 0) return codes;
    // Big-endian reads; a position past the end gives 0, so a truncated table cannot lead outside
    // the buffer.
    auto u16 = [&](std::size_t at) -> unsigned {
        return at + 2 <= table.size() ? unsigned(table[at]) << 8 | table[at + 1] : 0u;
    };
    auto u32 = [&](std::size_t at) -> std::size_t { return std::size_t(u16(at)) << 16 | u16(at + 2); };
    // The first subtable with the selected charmap's identifiers, as
    // FreeType lists them.
    std::size_t sub = 0;
    const unsigned count = u16(2);
    // Record i takes the 8 bytes from 4 + 8 * i, so record 1 covers bytes 12 to 19. The loop stops
    // at the first record that does not fit.
    for (unsigned i = 0; i < count && 4 + 8 * (i + 1) <= table.size(); ++i) {
        const std::size_t rec = 4 + 8 * std::size_t(i);
        if (u16(rec) == face->charmap->platform_id && u16(rec + 2) == face->charmap->encoding_id) {
            sub = u32(rec + 4);
            break;
        }
    }
    // An offset of 0 would point at the cmap header itself, so it can stand for "not found". The
    // 14 bytes are the fixed part of a format 4 subtable before its arrays.
    if (sub == 0 || sub + 14 > table.size() || u16(sub) != 4) return codes;
    const std::size_t segments = u16(sub + 6) / 2;
    // The header stores twice the segment count, and 2 bytes of padding follow the end codes. With
    // 3 segments, the ends lie at sub + 14, the starts at sub + 22, the deltas at sub + 28 and the
    // offsets at sub + 34.
    const std::size_t ends = sub + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                      offsets = deltas + 2 * segments;
    if (offsets + 2 * segments > table.size()) return codes;
    // Segments of a sound table do not overlap, so no more than 65536 codes
    // are read from glyph arrays in all.
    std::size_t budget = 0x10000;
    for (std::size_t i = 0; i < segments; ++i) {
        const unsigned end = u16(ends + 2 * i), start = u16(starts + 2 * i);
        const unsigned delta = u16(deltas + 2 * i), offset = u16(offsets + 2 * i);
        if (start > end) continue;
        // 0xFFFF is left out because format 4 closes with a segment for it that is no real
        // character. A segment starting there becomes empty.
        const unsigned last = std::min(end, 0xFFFEu);
        if (offset == 0) {
            // Code plus delta, modulo 65536, is the glyph.
            const unsigned code = (0x10000u - delta) & 0xFFFFu;
            if (code >= start && code <= last) codes.push_back(code);
            continue;
        }
        // A non-zero entry of the glyph array plus delta; an entry of 0
        // means no glyph.
        const std::size_t at = offsets + 2 * i + offset;
        // The offset counts from its own entry in the offsets array: for the last of 3 segments,
        // an offset of 2 leads to the first word after that array.
        for (unsigned code = start; code <= last; ++code) {
            // Overlapping segments could otherwise demand billions of reads. Past the budget the
            // table counts as damaged, and the codes found so far are dropped too.
            if (budget-- == 0) return {};
            const std::size_t pos = at + 2 * std::size_t(code - start);
            if (pos + 2 > table.size()) break;
            const unsigned g = u16(pos);
            // For example, entry 5 with delta 0xFFFB adds up to 0x10000 and wraps to glyph 0.
            if (g != 0 && ((g + delta) & 0xFFFFu) == 0) codes.push_back(code);
        }
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

void Face::IndexGlyphNames() const
{
    // Set first, so a face that gets no index is not tried again at each look-up. An empty
    // nameSlots then sends GetNameIndex to FreeType.
    namesIndexed = true;
    const char* format = FT_Get_Font_Format(face);
    if (format == nullptr || std::strcmp(format, "TrueType") != 0 || face->num_glyphs <= 0) return;
    // Names of up to 255 bytes and 4 MiB in all; past either, FreeType
    // answers each look-up itself.
    static constexpr std::size_t kMaxNameBytes = std::size_t(4) << 20;
    // A power of two, so that a mask can replace the modulo, and at least twice the glyph count,
    // so that probing meets a free slot: 100 glyphs give 256 slots.
    std::size_t size = 64;
    while (size < 2 * std::size_t(face->num_glyphs)) size *= 2;
    nameSlots.assign(size, 0);
    nameEntries.reserve(std::size_t(face->num_glyphs));
    const std::size_t mask = size - 1;
    char buffer[256];
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
        buffer[0] = 0;
        if (FT_Get_Glyph_Name(face, FT_UInt(g), buffer, sizeof buffer) != 0 || buffer[0] == 0) continue;
        const std::string_view name(buffer, std::strlen(buffer));
        // A name of 255 bytes fills the buffer and cannot be told from a longer one cut short. The
        // whole index is then dropped, because a partial one would report missing names as absent.
        if (name.size() + 1 >= sizeof buffer || glyphNames.size() + name.size() > kMaxNameBytes) {
            nameSlots.clear();
            nameEntries.clear();
            glyphNames.clear();
            return;
        }
        std::size_t k = std::hash<std::string_view>()(name) & mask;
        while (nameSlots[k] != 0 && NameOf(nameEntries[nameSlots[k] - 1]) != name) k = (k + 1) & mask;
        if (nameSlots[k] != 0) continue;  // the first glyph of a name stays
        // Entries hold offsets instead of views, since glyphNames may move as it grows. The entry
        // is made before the append, while the current length is still the start of the name.
        nameEntries.push_back({std::uint32_t(glyphNames.size()), std::uint32_t(name.size()), std::uint32_t(g)});
        glyphNames.append(name);
        nameSlots[k] = std::uint32_t(nameEntries.size());
    }
}

unsigned Face::GetNameIndex(const std::string& name) const
{
    if (name.empty() || !FT_HAS_GLYPH_NAMES(face)) return 0;
    if (!namesIndexed) IndexGlyphNames();
    // FreeType reads the name up to its first zero byte.
    const std::string_view key(name.c_str());
    if (!nameSlots.empty() && !key.empty()) {
        const std::size_t mask = nameSlots.size() - 1;
        for (std::size_t k = std::hash<std::string_view>()(key) & mask; nameSlots[k] != 0; k = (k + 1) & mask)
            if (NameOf(nameEntries[nameSlots[k] - 1]) == key) return nameEntries[nameSlots[k] - 1].glyph;
        // The index is complete when it exists, so a miss is final and FreeType need not be asked.
        return 0;
    }
    return FT_Get_Name_Index(face, name.c_str());
}

double Face::GetGlyphHorAdvance(unsigned glyph) const noexcept
{
    if (glyph >= unsigned(face->num_glyphs) || face->units_per_EM == 0) return 0;
    // FT_LOAD_NO_SCALE gives font units, so no size need be set: an advance of 1024 at 2048 units
    // per em returns 0.5. The load replaces what the face's glyph slot held before.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0 || face->glyph == nullptr) return 0;
    return double(face->glyph->metrics.horiAdvance) / face->units_per_EM;
}

std::string Face::GetGlyphName(unsigned glyph) const
{
    if (!FT_HAS_GLYPH_NAMES(face)) return {};
    char buffer[1024] = {};
    if (FT_Get_Glyph_Name(face, glyph, buffer, sizeof buffer) != 0) return {};
    return std::string(buffer);
}

void Face::GetProgramBoundingBox(double& xMin, double& yMin, double& xMax, double& yMax) const noexcept
{
    const double em = face->units_per_EM == 0 ? 1.0 : double(face->units_per_EM);
    const FT_BBox& b = face->bbox;
    xMin = b.xMin / em, yMin = b.yMin / em, xMax = b.xMax / em, yMax = b.yMax / em;
}

void Face::GetBoundingBox(double& left, double& bottom, double& right, double& top) const
{
    const double em = face->units_per_EM;
    if (em == 0) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, "Corvane::Varn::FreeType::Face::GetBoundingBox");
    const FT_BBox& b = face->bbox;
    // A box whose sides are crossed is as empty as one of no size.
    const double l = b.xMin / em, r = b.xMax / em, bo = b.yMin / em, t = b.yMax / em;
    if (!(l < r) || !(bo < t)) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, "Corvane::Varn::FreeType::Face::GetBoundingBox");
    // Written only after the check, so the caller's variables keep their values when the box is
    // refused.
    left = l, bottom = bo, right = r, top = t;
}

}  // namespace Corvane::Varn::FreeType

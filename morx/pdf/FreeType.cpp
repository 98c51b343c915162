/*
 * Owns a FreeType library and faces opened from font data in memory, and releases both through
 * their destructors. Each face shares ownership of its library, which therefore outlives it. A
 * caller selects a character map, looks up a glyph in it, then asks for that glyph's advance as a
 * fraction of the em.
 */
#include "morx/pdf/FreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "bast/Strings.h"
#include "morx/Errors.h"

namespace Corvane::Morx::FreeType {

Library::Library()
{
    FT_Library lib = nullptr;
    const FT_Error err = FT_Init_FreeType(&lib);
    if (err != 0 || lib == nullptr)
        CORVANE_THROW(unknown, "Corvane::Morx::FreeType::Library::Library", Bast::ToWStr(int(err)));
    handle = lib;
}

Library::~Library()
{
    if (handle != nullptr) FT_Done_FreeType(handle);
}

Face::Face(const std::uint8_t* data, std::size_t length, std::shared_ptr<Library> lib, long faceIndex)
    : library(std::move(lib))
{
    static constexpr const char* fn = "Corvane::Morx::FreeType::Face::Face";
    if (!library || data == nullptr || length == 0 || faceIndex < 0) CORVANE_THROW(wrongParam, fn);
    // (FreeType takes the length as a signed long)
    if (length > std::size_t(0x7fffffff)) CORVANE_THROW(wrongParam, fn, Bast::ToWStr(std::uint64_t(length)));
    FT_Face f = nullptr;
    const FT_Error err = FT_New_Memory_Face(library->Handle(), data, FT_Long(length), FT_Long(faceIndex), &f);
    if (err != 0 || f == nullptr) CORVANE_THROW(unknown, fn, Bast::ToWStr(int(err)));
    face = f;
}

Face::~Face()
{
    // FreeType's face must be closed while its library is still running, so the share of the
    // library is given up last.
    if (face != nullptr) FT_Done_Face(face);
    face = nullptr;
    library.reset();
}

long Face::NumFaces() const noexcept { return face->num_faces; }

bool Face::SelectUnicodeCharmap() noexcept { return FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0; }

bool Face::SelectCharmap(int platform, int encoding) noexcept
{
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap map = face->charmaps[i];
        if (map->platform_id == platform && map->encoding_id == encoding) return FT_Set_Charmap(face, map) == 0;
    }
    return false;
}

unsigned Face::GetCharIndex(std::uint32_t character) const noexcept
{
    // Without a selected map the answer is glyph 0, the same as for a character the map lacks.
    return face->charmap == nullptr ? 0 : FT_Get_Char_Index(face, character);
}

double Face::GetGlyphHorAdvance(unsigned glyph) const
{
    // FT_LOAD_NO_SCALE keeps the metrics in font units, so an advance of 1024 at 2048 units per em
    // gives 0.5. A zero em would divide by zero.
    if (face->units_per_EM == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) return 0;
    if (face->glyph == nullptr)
        CORVANE_THROW(operationNotAvailable, "Corvane::Morx::FreeType::Face::GetGlyphHorAdvance");
    return double(face->glyph->metrics.horiAdvance) / face->units_per_EM;
}

}  // namespace Corvane::Morx::FreeType

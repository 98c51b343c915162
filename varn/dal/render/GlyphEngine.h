#pragma once
// The glyph outline engine over a FreeType face: glyphs as 32-bit integer
// outlines (26.6) for the glyph cache manager of Anti-Grain Geometry. The
// face is the caller's (kept alive while set); the signature names the face
// (its serial and index), the size, hinting, flip and transform, so that one
// cache entry per font state exists.

#include <cstdint>
#include <memory>
#include <vector>

#include <agg_font_cache_manager.h>
#include <agg_path_storage_integer.h>
#include <agg_scanline_bin.h>
#include <agg_scanline_storage_aa.h>
#include <agg_scanline_storage_bin.h>
#include <agg_trans_affine.h>

namespace Corvane::Varn::FreeType {
class Face;
}

struct FT_Outline_;

namespace Corvane::Varn::AGG {

// The integer outline path of the engine: 26.6 coordinates in 32 bits.
using glyph_outline_path = agg::path_storage_integer<agg::int32, 6>;

// Appends a FreeType outline to path, contour by contour: each point is
// taken in pixels (y negated when flipY), mapped by mtx and stored in 26.6
// (truncating x * 64 + 0.5). A contour begins with a move (no close
// command ends it); one that starts on a quadratic control point starts at
// its last point when that is on the curve, else at the midpoint of the
// two; consecutive quadratic controls meet at their midpoints. False, with
// part of the outline appended, for a contour that starts on a cubic
// control point, a cubic control not followed by a second one, a contour
// index out of order or a point that maps to no finite position.
bool decompose_ft_outline(const FT_Outline_& outline, bool flipY, const agg::trans_affine& mtx,
                          glyph_outline_path& path);

}  // namespace Corvane::Varn::AGG

namespace Corvane::Varn::AGG {

class font_engine_freetype_int32 {
public:
    using path_adaptor_type = agg::serialized_integer_path_adaptor<agg::int32, 6>;
    using gray8_adaptor_type = agg::serialized_scanlines_adaptor_aa<agg::int8u>;
    using mono_adaptor_type = agg::serialized_scanlines_adaptor_bin;
    using scanlines_aa_type = agg::scanline_storage_aa8;
    using scanlines_bin_type = agg::scanline_storage_bin;

    // Glyphs are loaded at most this size (px); larger sizes are scaled.
    static constexpr double maxLoadSize = 4096.0;

    font_engine_freetype_int32();
    ~font_engine_freetype_int32();
    font_engine_freetype_int32(const font_engine_freetype_int32&) = delete;
    font_engine_freetype_int32& operator=(const font_engine_freetype_int32&) = delete;

    // The state; apply with update_char_size (face and size) or
    // update_signature (the rest).
    void face(std::shared_ptr<FreeType::Face> f) noexcept { m_face = std::move(f); }
    const std::shared_ptr<FreeType::Face>& face() const noexcept { return m_face; }
    // Pixel sizes (at resolution 0: FreeType char size in 26.6 at 72 dpi);
    // width 0 means the height.
    void char_size(double widthPx, double heightPx) noexcept;
    void resolution(int dpi) noexcept { m_resolution = dpi; }
    void char_map(unsigned encoding) noexcept { m_char_map = encoding; }
    void hinting(bool on) noexcept { m_hinting = on; }
    void flip_y(bool on) noexcept { m_flip_y = on; }
    void transform(const agg::trans_affine& m) noexcept { m_transform = m; }
    const agg::trans_affine& transform() const noexcept { return m_transform; }

    void update_char_size();
    void update_signature();

    bool prepare_glyph(unsigned glyph_index);

    // For the cache manager.
    const char* font_signature() const noexcept { return m_signature; }
    int change_stamp() const noexcept { return int(m_change_stamp); }
    unsigned glyph_index() const noexcept { return m_glyph_index; }
    unsigned data_size() const noexcept { return m_data_size; }
    agg::glyph_data_type data_type() const noexcept { return agg::glyph_data_outline; }
    const agg::rect_i& bounds() const noexcept { return m_bounds; }
    double advance_x() const noexcept { return m_advance_x; }
    double advance_y() const noexcept { return m_advance_y; }
    void write_glyph_to(agg::int8u* data) const;
    bool add_kerning(unsigned, unsigned, double*, double*) const noexcept { return false; }

    int last_error() const noexcept { return m_last_error; }
    // How many glyphs were asked of FreeType so far.
    unsigned long prepared_count() const noexcept { return m_prepared; }
    int height26() const noexcept { return m_height; }
    int width26() const noexcept { return m_width; }

private:
    std::uint32_t m_change_stamp = 0;
    int m_last_error = 0;
    unsigned m_char_map = 0;
    char m_signature[496] = {};
    int m_height = 0, m_width = 0;  // 26.6
    bool m_hinting = false;
    bool m_flip_y = false;
    std::shared_ptr<FreeType::Face> m_face;
    int m_resolution = 0;
    unsigned m_glyph_index = 0;
    unsigned m_data_size = 0;
    agg::rect_i m_bounds{1, 1, 0, 0};
    double m_advance_x = 0, m_advance_y = 0;
    agg::trans_affine m_transform;
    glyph_outline_path m_path;
    // Sizes applied to the face, and the scale from them to the asked size.
    bool m_size_ok = false;
    double m_scale_x = 1.0, m_scale_y = 1.0;
    unsigned long m_prepared = 0;
};

// The glyph cache over the engine: a pool of at most maxFonts fonts, each
// named by the engine's signature, each with a 256 x 256 table of glyphs
// (Anti-Grain Geometry's font_cache); when the pool is full the oldest font
// is discarded and the others move up. The manager follows the engine's
// change stamp: a new stamp switches to the font of the current signature.
// (The library's own manager moves its pool with an overlapping memcpy.)
class font_cache_manager {
public:
    explicit font_cache_manager(font_engine_freetype_int32& engine, unsigned maxFonts = 32);
    ~font_cache_manager();
    font_cache_manager(const font_cache_manager&) = delete;
    font_cache_manager& operator=(const font_cache_manager&) = delete;

    // The cached glyph, or the engine's preparation of it; null when the
    // engine cannot prepare it.
    const agg::glyph_cache* glyph(unsigned glyph_code);
    // Discards the current font's glyphs and forgets the last glyphs.
    void reset_cache();
    void reset_last_glyph() noexcept { prev = last = nullptr; }
    std::size_t font_count() const noexcept { return fonts.size(); }

private:
    void select(const char* signature, bool reset);
    void synchronize();

    font_engine_freetype_int32& engine;
    unsigned maxFonts;
    std::vector<std::unique_ptr<agg::font_cache>> fonts;  // oldest first
    agg::font_cache* current = nullptr;
    long long stamp = -1;
    const agg::glyph_cache* prev = nullptr;
    const agg::glyph_cache* last = nullptr;
};

}  // namespace Corvane::Varn::AGG

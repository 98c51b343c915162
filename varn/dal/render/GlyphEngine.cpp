/*
 * Turns glyphs of a FreeType face into serialized integer outlines and caches them per font state.
 * Sizes and settings are stored first, and the update methods then apply them, rebuild the
 * signature and raise the change stamp. The cache manager compares that stamp on each glyph
 * request, picks the font for the signature, and on a miss has the engine prepare the glyph,
 * allocates room for it and lets the engine write into it. The engine holds one prepared glyph at
 * a time, so these steps must not be interleaved with another glyph.
 */
#include "varn/dal/render/GlyphEngine.h"

#include <cmath>
#include <cstdio>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "varn/dal/helpers/FreeType.h"

namespace Corvane::Varn::AGG {

namespace {

// Outline points beyond this many pixels are clamped: the integer path keeps
// 26.6 values shifted left by one in 32 bits.
constexpr double maxOutlineCoordinate = 8388608.0;  // 2^23

struct IntPoint {
    int x, y;
};

}  // namespace

font_engine_freetype_int32::font_engine_freetype_int32() { update_signature(); }

font_engine_freetype_int32::~font_engine_freetype_int32() = default;

// Rounds to the nearest 1/64 px: 12.3 px is 787.2 and becomes 787. Negative, NaN and infinite
// sizes become 0, which update_char_size treats as nothing to draw.
void font_engine_freetype_int32::char_size(double widthPx, double heightPx) noexcept
{
    auto to26 = [](double px) -> int {
        if (!std::isfinite(px) || px <= 0) return 0;
        const double v = px * 64.0;
        if (v >= 2147483647.0) return 2147483647;
        return int(std::floor(v + 0.5));
    };
    m_height = to26(heightPx);
    m_width = widthPx == 0 ? m_height : to26(widthPx);
}

void font_engine_freetype_int32::update_char_size()
{
    if (!m_face) return;
    FT_Face f = m_face->Handle();
    m_size_ok = false;
    m_scale_x = m_scale_y = 1.0;
    // Below 1/64 px nothing is drawn.
    if (m_height >= 1 && m_width >= 1) {
        // A size over the cap is loaded at the cap and the rest is left to the scale: 8192 px is
        // 524288 units, loaded as 262144 with a scale of 2, which prepare_glyph applies to outline
        // and advance.
        const int cap = int(maxLoadSize * 64.0);
        const int h = m_height > cap ? cap : m_height;
        const int w = m_width > cap ? cap : m_width;
        m_scale_x = double(m_width) / double(w);
        m_scale_y = double(m_height) / double(h);
        const FT_UInt dpi = m_resolution > 0 ? FT_UInt(m_resolution) : 72;
        m_size_ok = FT_Set_Char_Size(f, FT_F26Dot6(w), FT_F26Dot6(h), dpi, dpi) == 0;
    }
    update_signature();
}

// Without a face neither the signature nor the stamp changes. With one, the stamp rises even when
// the text comes out the same, and the manager then finds the same font again.
void font_engine_freetype_int32::update_signature()
{
    if (!m_face) return;
    double m[6];
    m_transform.store_to(m);
    auto fixed = [](double v) -> unsigned {
        const double s = v * 65536.0;
        // Written as a negation so that NaN fails too; converting such values to int would be
        // undefined. In range, 1.5 becomes 98304, printed as 00018000.
        if (!(s > -2147483648.0 && s < 2147483647.0)) return 0x80000000u;
        return unsigned(int(s));
    };
    std::snprintf(m_signature, sizeof m_signature,
                  "%u,%d:%dx%d,%d,%d,%08X,%08X%08X%08X%08X%08X%08X,%llu,%ld", m_char_map, m_resolution, m_height,
                  m_width, m_hinting ? 1 : 0, m_flip_y ? 1 : 0, 0u, fixed(m[0]), fixed(m[1]), fixed(m[2]),
                  fixed(m[3]), fixed(m[4]), fixed(m[5]), static_cast<unsigned long long>(m_face->Serial()),
                  long(m_face->Handle()->face_index));
    ++m_change_stamp;
}

bool decompose_ft_outline(const FT_Outline_& outline, bool flipY, const agg::trans_affine& mtx, glyph_outline_path& path)
{
    bool ok = true;
    auto point = [&](int i) -> IntPoint {
        double x = double(outline.points[i].x) / 64.0;
        double y = double(outline.points[i].y) / 64.0;
        if (flipY) y = -y;
        mtx.transform(&x, &y);
        if (!std::isfinite(x) || !std::isfinite(y)) {
            ok = false;
            return {0, 0};
        }
        // The finite test has to come first, because fmin and fmax discard a NaN. At the limit a
        // coordinate is 2^29 units, so both the later shift by one and the sum in mid reach 2^30
        // and fit in an int.
        x = std::fmax(-maxOutlineCoordinate, std::fmin(maxOutlineCoordinate, x));
        y = std::fmax(-maxOutlineCoordinate, std::fmin(maxOutlineCoordinate, y));
        return {int(x * 64.0 + 0.5), int(y * 64.0 + 0.5)};
    };
    auto tag = [&](int i) { return FT_CURVE_TAG(outline.tags[i]); };
    auto mid = [](IntPoint a, IntPoint b) { return IntPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; };

    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        const int last = outline.contours[c];
        // Checked before any point of the contour is read, since the indices come from the font;
        // an empty contour fails here as well.
        if (last < first || last >= outline.n_points) return false;
        IntPoint start = point(first);
        IntPoint closing = point(last);
        int limit = last;
        int p = first;
        const int firstTag = tag(first);
        if (firstTag == FT_CURVE_TAG_CUBIC) return false;
        if (firstTag == FT_CURVE_TAG_CONIC) {
            if (tag(last) == FT_CURVE_TAG_ON) {
                start = closing;
                // The last point now serves as the start and must not be visited again. With
                // points 0 (control), 1 and 2 (on the curve), the path starts at 2, limit is 1,
                // and the loop draws one curve from 2 through control 0 to 1.
                --limit;
            } else {
                start = mid(start, closing);
            }
            // Steps back so that the loop's first increment lands on the first point and handles
            // it as a control.
            --p;
        }
        path.move_to(start.x, start.y);
        bool closed = false;
        while (p < limit && !closed) {
            ++p;
            const int t = tag(p);
            if (t == FT_CURVE_TAG_ON) {
                const IntPoint v = point(p);
                path.line_to(v.x, v.y);
            } else if (t == FT_CURVE_TAG_CONIC) {
                IntPoint control = point(p);
                for (;;) {
                    // The contour ended on a control point, so its last curve returns to the
                    // start.
                    if (p >= limit) {
                        path.curve3(control.x, control.y, start.x, start.y);
                        closed = true;
                        break;
                    }
                    ++p;
                    const IntPoint v = point(p);
                    const int t2 = tag(p);
                    if (t2 == FT_CURVE_TAG_ON) {
                        path.curve3(control.x, control.y, v.x, v.y);
                        break;
                    }
                    if (t2 != FT_CURVE_TAG_CONIC) return false;
                    // Controls at (64, 0) and (128, 64) give an implied curve point at (96, 32);
                    // the second control then shapes the next curve.
                    const IntPoint m = mid(control, v);
                    path.curve3(control.x, control.y, m.x, m.y);
                    control = v;
                }
            } else {
                if (p + 1 > limit || tag(p + 1) != FT_CURVE_TAG_CUBIC) return false;
                const IntPoint c1 = point(p);
                const IntPoint c2 = point(p + 1);
                p += 2;
                if (p <= limit) {
                    const IntPoint v = point(p);
                    path.curve4(c1.x, c1.y, c2.x, c2.y, v.x, v.y);
                } else {
                    path.curve4(c1.x, c1.y, c2.x, c2.y, start.x, start.y);
                    closed = true;
                }
            }
        }
        // A point that failed was stored as (0, 0), so the contour is unusable; prepare_glyph
        // empties the path on false.
        if (!ok) return false;
        first = last + 1;
    }
    return ok;
}

// Leaves the outline in m_path for write_glyph_to, with its size, bounds and advance in the fields
// the manager reads. Those fields describe this glyph only when the result is true.
bool font_engine_freetype_int32::prepare_glyph(unsigned glyph_index)
{
    m_glyph_index = glyph_index;
    ++m_prepared;
    if (!m_face || !m_size_ok) return false;
    FT_Face f = m_face->Handle();
    const FT_Int32 flags = m_hinting ? (FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT) : (FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING);
    const FT_Error err = FT_Load_Glyph(f, glyph_index, flags);
    if (err != 0) {
        m_last_error = int(err);
        return false;
    }
    m_last_error = 0;
    if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    // The scale that makes up for the size cap comes first, then the caller's transform, so a
    // translation in the latter is not scaled.
    agg::trans_affine mtx = agg::trans_affine_scaling(m_scale_x, m_scale_y);
    mtx *= m_transform;
    m_path.remove_all();
    if (!decompose_ft_outline(f->glyph->outline, m_flip_y, mtx, m_path)) {
        m_path.remove_all();
        return false;
    }
    // A glyph without contours, such as a space, still succeeds, so its advance gets cached.
    if (m_path.size() == 0) {
        m_bounds = agg::rect_i(0, 0, 0, 0);
    } else {
        const agg::rect_d b = m_path.bounding_rect();
        m_bounds = agg::rect_i(int(std::floor(b.x1)), int(std::floor(b.y1)), int(std::ceil(b.x2)), int(std::ceil(b.y2)));
    }
    m_data_size = m_path.byte_size();
    double ax = double(f->glyph->advance.x) / 64.0 * m_scale_x;
    double ay = double(f->glyph->advance.y) / 64.0 * m_scale_y;
    m_transform.transform(&ax, &ay);
    m_advance_x = ax;
    m_advance_y = ay;
    return true;
}

// The buffer must hold data_size() bytes, as counted by the last successful prepare_glyph.
void font_engine_freetype_int32::write_glyph_to(agg::int8u* data) const
{
    if (data != nullptr && m_data_size != 0) m_path.serialize(data);
}

// At least one font is kept, because select erases the first element once the pool is full and
// needs one to exist.
font_cache_manager::font_cache_manager(font_engine_freetype_int32& e, unsigned max)
    : engine(e), maxFonts(max == 0 ? 1 : max)
{
}

font_cache_manager::~font_cache_manager() = default;

void font_cache_manager::select(const char* signature, bool reset)
{
    for (auto& f : fonts) {
        if (!f->font_is(signature)) continue;
        if (reset) {
            f = std::make_unique<agg::font_cache>();
            f->signature(signature);
        }
        current = f.get();
        return;
    }
    // The font created first goes, however recently it was used, and its glyphs are freed with it.
    // The others are held by pointer, so their addresses survive the shift.
    if (fonts.size() >= maxFonts) fonts.erase(fonts.begin());
    auto f = std::make_unique<agg::font_cache>();
    f->signature(signature);
    current = f.get();
    fonts.push_back(std::move(f));
}

void font_cache_manager::synchronize()
{
    if (current != nullptr && stamp == engine.change_stamp()) return;
    select(engine.font_signature(), false);
    stamp = engine.change_stamp();
    // These may point into a font that select has just discarded.
    prev = last = nullptr;
}

void font_cache_manager::reset_cache()
{
    select(engine.font_signature(), true);
    stamp = engine.change_stamp();
    prev = last = nullptr;
}

// The result belongs to the current font and is valid until that font is discarded or reset. A
// glyph that cannot be prepared is not recorded, so the engine is asked again next time.
const agg::glyph_cache* font_cache_manager::glyph(unsigned glyph_code)
{
    synchronize();
    if (const agg::glyph_cache* gl = current->find_glyph(glyph_code)) {
        prev = last;
        return last = gl;
    }
    if (!engine.prepare_glyph(glyph_code)) return nullptr;
    agg::glyph_cache* gl = current->cache_glyph(glyph_code, engine.glyph_index(), engine.data_size(),
                                                engine.data_type(), engine.bounds(), engine.advance_x(),
                                                engine.advance_y());
    if (gl == nullptr) return nullptr;
    engine.write_glyph_to(gl->data);
    prev = last;
    return last = gl;
}

}  // namespace Corvane::Varn::AGG

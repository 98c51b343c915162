#pragma once
// Compositing of transparency-group pixels onto a target: the separable
// blend modes and one row of premultiplied group pixels blended onto a
// target row. Internal to the renderer's sources and their tests.

#include <cstddef>
#include <cstdint>

#include "varn/dal/render/PixelFormats.h"

namespace Corvane::Varn::AGG {

// The blend codes the graphics state keeps: Anti-Grain Geometry's numbers
// of its compositing operations for the separable modes, then the four
// non-separable modes of our own.
enum comp_op_e : int {
    comp_op_src = 1,       // Normal (and every name not known)
    comp_op_src_over = 3,  // groups painted inside a knockout group: blends as Normal
    comp_op_multiply = 14,
    comp_op_screen,
    comp_op_overlay,
    comp_op_darken,
    comp_op_lighten,
    comp_op_color_dodge,
    comp_op_color_burn,
    comp_op_hard_light,
    comp_op_soft_light,
    comp_op_difference,
    comp_op_exclusion,
    // The non-separable modes: they blend the colour as a whole.
    comp_op_hue,
    comp_op_saturation,
    comp_op_color,
    comp_op_luminosity,
};

}  // namespace Corvane::Varn::AGG

namespace Corvane::Varn::DAL::Rendering {

// A level of 0 to 255 (already clamped; NaN gives 0) rounded as
// std::lround rounds it, halves up, without the library call: the fraction
// the truncation leaves is exact at this size.
inline std::uint8_t RoundedLevel(double v) noexcept
{
    if (!(v > 0)) return 0;
    const unsigned whole = unsigned(v);
    return std::uint8_t(v - whole >= 0.5 ? whole + 1 : whole);
}

// B(cb, cs) of a separable mode over 0..1 (Normal and unknown modes: cs).
double BlendChannel(int mode, double cb, double cs) noexcept;

// B(cb, cs) of a non-separable mode on three components over 0..1 (RGB, or
// the complements of C, M and Y), written into result.
void BlendNonSeparable(int mode, const double* cb, const double* cs, double* result) noexcept;

// Blends count source pixels (inks components then alpha, premultiplied)
// onto destination pixels (inks components, then alpha when dstAlpha; a
// destination with alpha holds premultiplied colour, one without is an
// opaque backdrop). Each source alpha is weighed by cover / 255, cover
// being constant when mask is null, else (mask[i] x constant + 255) >> 8.
// Normal works on the premultiplied channels; other modes un-premultiply,
// blend and store premultiplied. subtractive (CMYK) blends the
// complements; the non-separable modes take gray as three equal components
// and, on CMYK, K from the backdrop (Luminosity: from the source).
//
// backdropped: the source already holds the destination it was drawn on
// (a non-isolated group started from it), so the destination moves
// towards the source by the cover, alpha included.
void CompositeGroupRow(const std::uint8_t* source, std::uint8_t* destination, unsigned count, unsigned inks,
                       bool subtractive, bool dstAlpha, int mode, const std::uint8_t* mask, unsigned constant,
                       bool backdropped = false) noexcept;

}  // namespace Corvane::Varn::DAL::Rendering

namespace Corvane::Varn::AGG {

// A group-compositing pixel format: group pixels (the colour type's bytes,
// alpha last, premultiplied) composited onto the rows of a target of the
// colour type's model, with or without a stored alpha, under a blend code
// (CompositeGroupRow). It takes the place of a target format under
// pixfmt_amask_adaptor, which hands it the soft mask's bytes as covers.
template<class Color, bool StoredAlpha>
class pixfmt_group_blend {
public:
    using color_type = Color;
    using rbuf_type = row_accessor<unsigned char>;
    using row_data = typename rbuf_type::row_data;
    static constexpr unsigned inks = Color::channels;
    enum pix_width_e { pix_width = inks + (StoredAlpha ? 1 : 0) };
    static_assert(sizeof(Color) == inks + 1, "a group pixel holds its colour's bytes");

    explicit pixfmt_group_blend(rbuf_type& rb) noexcept : m_rbuf(&rb) {}
    unsigned width() const { return m_rbuf->width(); }
    unsigned height() const { return m_rbuf->height(); }

    // The blend code (comp_op_src_over at construction).
    void comp_op(int op) noexcept { m_comp_op = op; }
    int comp_op() const noexcept { return m_comp_op; }
    // The group's pixels already hold the target they were drawn on.
    void backdropped(bool b) noexcept { m_backdropped = b; }

    // Composites len group pixels onto row y from column x. Each pixel's
    // coverage is cover, or (covers[i] x cover + 255) >> 8 with covers
    // (the covers as they are at cover 255).
    void blend_color_hspan(int x, int y, unsigned len, const color_type* colors, const agg::int8u* covers,
                           agg::int8u cover) noexcept
    {
        DAL::Rendering::CompositeGroupRow(reinterpret_cast<const std::uint8_t*>(colors),
                                          m_rbuf->row_ptr(y) + std::size_t(x) * pix_width, len, inks,
                                          std::is_same_v<Color, cmyka8>, StoredAlpha, m_comp_op, covers, cover,
                                          m_backdropped);
    }

private:
    rbuf_type* m_rbuf;
    int m_comp_op = comp_op_src_over;
    bool m_backdropped = false;
};

using pixfmt_group_blend_gray = pixfmt_group_blend<gray8, false>;
using pixfmt_group_blend_graya = pixfmt_group_blend<gray8, true>;
using pixfmt_group_blend_rgb = pixfmt_group_blend<rgba8, false>;
using pixfmt_group_blend_rgba = pixfmt_group_blend<rgba8, true>;
using pixfmt_group_blend_cmyk = pixfmt_group_blend<cmyka8, false>;
using pixfmt_group_blend_cmyka = pixfmt_group_blend<cmyka8, true>;

}  // namespace Corvane::Varn::AGG

#include <cstdlib>
#include <memory>
#include <vector>

#include "varn/dal/helpers/Colors.h"

namespace Corvane::Varn::DAL::Rendering {

struct RasterObjects;
struct ContentRunner;

// Frees a group buffer: mapped for it (mapped, its size) or from calloc.
struct FreeBytes {
    std::size_t mapped = 0;
    void operator()(std::uint8_t* p) const noexcept;
};

struct GroupTarget;

// The rasters of groups that have ended, kept for the later groups of the
// same rendering (a page of many transparent objects makes a group for each):
// a buffer is given back all zero again, only the box its group could write
// cleared, so that the next group pays neither the allocation nor the page
// faults of fresh memory, and sees what a new lazily zeroed one shows.
struct GroupBuffers {
    struct Held {
        std::unique_ptr<std::uint8_t, FreeBytes> pixels, mask;
        std::size_t pixelBytes = 0, maskBytes = 0;
    };
    static constexpr std::size_t kMaxHeld = 4;
    std::vector<Held> held;

    // Buffers of these sizes (zero), from the kept ones or new.
    Held Take(std::size_t pixelBytes, std::size_t maskBytes);
    // Keeps the group's buffers when there is room (the group keeps them
    // otherwise, and frees them).
    void GiveBack(GroupTarget& group) noexcept;
};

// A raster a group draws into: target-sized rows of the target's model
// with alpha (premultiplied, zero at the start) and a coverage mask of its
// own, both zero where the group has not written, and written only over
// the device box. While it is the drawing target, the renderer's own raster
// objects are kept here; the destructor gives them back if EndGroup did
// not, and its buffers to the rendering's kept ones.
struct GroupTarget {
    using Free = FreeBytes;
    GroupTarget() = default;
    ~GroupTarget();
    GroupTarget(const GroupTarget&) = delete;
    GroupTarget& operator=(const GroupTarget&) = delete;

    ContentRunner* run = nullptr;  // set while the group is the target
    std::unique_ptr<std::uint8_t, Free> pixels, mask;
    std::unique_ptr<RasterObjects> raster;
    unsigned char* savedBuffer = nullptr;
    std::int32_t savedStride = 0;
    bool savedAlpha = false;
    double savedClip[4] = {0, 0, 0, 0};
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // device box, whole pixels
    unsigned pixelBytes = 0;
    // A group of another colour model: its space, and the target's kind
    // and model while the group draws.
    ColorSpacePtr space;
    int savedKind = 0, savedModel = 0;
    // Started from a copy of the backdrop (a non-isolated group).
    bool backdropped = false;
    // Where the buffers go back to, their sizes, and the box first given
    // (the one the group may write; x0 to y1 may shrink later).
    GroupBuffers* pool = nullptr;
    std::size_t pixelBytesTotal = 0, maskBytes = 0;
    int written[4] = {0, 0, 0, 0};
};

}  // namespace Corvane::Varn::DAL::Rendering

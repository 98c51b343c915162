#pragma once
// The six pixel formats of the raster back end (gray, gray with alpha, RGB,
// RGBA, CMYK, CMYK with alpha) over a row accessor, with the pixel-format
// interface of Anti-Grain Geometry (blend_solid_hspan, blend_color_hspan,
// blend_hline, copy_hline, pixel, make_pix, pix_ptr).
//
// Every paint of a pixel goes through BlendPix, the one blending rule of all
// formats: a source of alpha A at coverage c weighs α = (A * (c + 1)) >> 8;
// α 0 keeps the pixel, α 255 copies the colour (a stored alpha becomes 255),
// otherwise each component d becomes (s * α + d * (256 - α)) >> 8 and a
// stored alpha a becomes a + α - ((a * α + 255) >> 8). Colours come straight
// (not premultiplied); a buffer that starts at zero ends premultiplied.

#include <cstring>
#include <type_traits>

#include <agg_basics.h>
#include <agg_rendering_buffer.h>

#include "varn/dal/render/Colors.h"

namespace Corvane::Varn::AGG {

template<class T>
using row_accessor = agg::row_accessor<T>;

// Byte orders: components first, alpha (where stored) last.
struct order_gray { enum { V = 0 }; };
struct order_graya { enum { V = 0, A = 1 }; };
struct order_rgb { enum { R = 0, G = 1, B = 2 }; };
struct order_rgba { enum { R = 0, G = 1, B = 2, A = 3 }; };
struct order_cmyk { enum { C = 0, M = 1, Y = 2, K = 3 }; };
struct order_cmyka { enum { C = 0, M = 1, Y = 2, K = 3, A = 4 }; };

template<class Color, class Order, bool StoredAlpha>
class pixfmt_blend8 {
public:
    using color_type = Color;
    using order_type = Order;
    using value_type = typename Color::value_type;
    using calc_type = typename Color::calc_type;
    using rbuf_type = row_accessor<unsigned char>;
    using row_data = typename rbuf_type::row_data;
    static constexpr unsigned inks = Color::channels;
    static constexpr bool stored_alpha = StoredAlpha;
    enum pix_width_e { pix_width = inks + (StoredAlpha ? 1 : 0) };
    enum base_scale_e { base_shift = 8, base_scale = 256, base_mask = 255 };

    pixfmt_blend8() = default;
    explicit pixfmt_blend8(rbuf_type& rb) : m_rbuf(&rb) {}
    void attach(rbuf_type& rb) { m_rbuf = &rb; }

    unsigned width() const { return m_rbuf->width(); }
    unsigned height() const { return m_rbuf->height(); }
    int stride() const { return m_rbuf->stride(); }
    agg::int8u* row_ptr(int y) { return m_rbuf->row_ptr(y); }
    const agg::int8u* row_ptr(int y) const { return m_rbuf->row_ptr(y); }
    row_data row(int y) const { return m_rbuf->row(y); }
    agg::int8u* pix_ptr(int x, int y) { return m_rbuf->row_ptr(y) + x * int(pix_width); }
    const agg::int8u* pix_ptr(int x, int y) const { return m_rbuf->row_ptr(y) + x * int(pix_width); }

    // The one blending routine of the format.
    static void BlendPix(value_type* p, const color_type& c, unsigned cover) noexcept
    {
        const unsigned A = c.a;
        if (A == 0) return;
        const unsigned alpha = (A * (cover + 1)) >> 8;
        if (alpha == 255) {
            for (unsigned i = 0; i < inks; ++i) p[i] = c[i];
            if constexpr (StoredAlpha) p[inks] = 255;
            return;
        }
        const unsigned keep = 256 - alpha;
        for (unsigned i = 0; i < inks; ++i) p[i] = value_type((unsigned(c[i]) * alpha + unsigned(p[i]) * keep) >> 8);
        if constexpr (StoredAlpha) {
            const unsigned a = p[inks];
            p[inks] = value_type(a + alpha - ((a * alpha + 255) >> 8));
        }
    }

    static void make_pix(agg::int8u* p, const color_type& c) noexcept
    {
        for (unsigned i = 0; i < inks; ++i) p[i] = c[i];
        if constexpr (StoredAlpha) p[inks] = c.a;
    }

    color_type pixel(int x, int y) const noexcept
    {
        const value_type* p = pix_ptr(x, y);
        color_type c;
        for (unsigned i = 0; i < inks; ++i) c[i] = p[i];
        c.a = StoredAlpha ? p[inks] : 255;
        return c;
    }

    void copy_pixel(int x, int y, const color_type& c) { make_pix(pix_ptr(x, y), c); }
    void blend_pixel(int x, int y, const color_type& c, agg::int8u cover) { BlendPix(pix_ptr(x, y), c, cover); }

    void copy_hline(int x, int y, unsigned len, const color_type& c)
    {
        value_type* p = pix_ptr(x, y);
        for (; len > 0; --len, p += pix_width) make_pix(p, c);
    }
    void copy_vline(int x, int y, unsigned len, const color_type& c)
    {
        for (; len > 0; --len, ++y) make_pix(pix_ptr(x, y), c);
    }

    void blend_hline(int x, int y, unsigned len, const color_type& c, agg::int8u cover)
    {
        if (c.a == 0) return;
        value_type* p = pix_ptr(x, y);
        for (; len > 0; --len, p += pix_width) BlendPix(p, c, cover);
    }
    void blend_vline(int x, int y, unsigned len, const color_type& c, agg::int8u cover)
    {
        if (c.a == 0) return;
        for (; len > 0; --len, ++y) BlendPix(pix_ptr(x, y), c, cover);
    }

    void blend_solid_hspan(int x, int y, unsigned len, const color_type& c, const agg::int8u* covers)
    {
        if (c.a == 0) return;
        value_type* p = pix_ptr(x, y);
        for (; len > 0; --len, p += pix_width) BlendPix(p, c, *covers++);
    }
    void blend_solid_vspan(int x, int y, unsigned len, const color_type& c, const agg::int8u* covers)
    {
        if (c.a == 0) return;
        for (; len > 0; --len, ++y) BlendPix(pix_ptr(x, y), c, *covers++);
    }

    void copy_color_hspan(int x, int y, unsigned len, const color_type* colors)
    {
        value_type* p = pix_ptr(x, y);
        for (; len > 0; --len, p += pix_width) make_pix(p, *colors++);
    }
    void copy_color_vspan(int x, int y, unsigned len, const color_type* colors)
    {
        for (; len > 0; --len, ++y) make_pix(pix_ptr(x, y), *colors++);
    }

    void blend_color_hspan(int x, int y, unsigned len, const color_type* colors, const agg::int8u* covers,
                           agg::int8u cover)
    {
        value_type* p = pix_ptr(x, y);
        for (; len > 0; --len, p += pix_width) BlendPix(p, *colors++, covers ? *covers++ : cover);
    }
    void blend_color_vspan(int x, int y, unsigned len, const color_type* colors, const agg::int8u* covers,
                           agg::int8u cover)
    {
        for (; len > 0; --len, ++y) BlendPix(pix_ptr(x, y), *colors++, covers ? *covers++ : cover);
    }

private:
    rbuf_type* m_rbuf = nullptr;
};

// The blenders name a format's colour type and byte order; every format
// blends by the one rule of pixfmt_blend8.
template<class Color, class Order = order_gray>
struct blender_gray {
    using color_type = Color;
    using order_type = Order;
};
template<class Color, class Order>
struct blender_graya : blender_gray<Color, Order> {};
template<class Color, class Order>
struct blender_rgb : blender_gray<Color, Order> {};
template<class Color, class Order>
struct blender_rgba : blender_gray<Color, Order> {};
template<class Color, class Order>
struct blender_cmyk : blender_gray<Color, Order> {};
template<class Color, class Order>
struct blender_cmyka : blender_gray<Color, Order> {};

namespace Detail {
// The format over a blender; only rows of bytes are drawn into, and a gray
// pixel is one byte at offset 0.
template<class Blender, class RenBuf, bool StoredAlpha, unsigned Step = 1, unsigned Offset = 0>
struct PixelFormatOf {
    static_assert(std::is_same_v<RenBuf, row_accessor<unsigned char>>, "pixel formats draw into rows of bytes");
    static_assert(Step == 1 && Offset == 0, "a gray pixel is one byte");
    using type = pixfmt_blend8<typename Blender::color_type, typename Blender::order_type, StoredAlpha>;
};
}  // namespace Detail

template<class Blender, class RenBuf, unsigned Step = 1, unsigned Offset = 0>
using pixfmt_alpha_blend_gray = typename Detail::PixelFormatOf<Blender, RenBuf, false, Step, Offset>::type;
template<class Blender, class RenBuf>
using pixfmt_alpha_blend_graya = typename Detail::PixelFormatOf<Blender, RenBuf, true>::type;
template<class Blender, class RenBuf>
using pixfmt_alpha_blend_rgb = typename Detail::PixelFormatOf<Blender, RenBuf, false>::type;
template<class Blender, class RenBuf, class PixelType = unsigned int>
using pixfmt_alpha_blend_rgba = typename Detail::PixelFormatOf<Blender, RenBuf, true>::type;
template<class Blender, class RenBuf>
using pixfmt_alpha_blend_cmyk = typename Detail::PixelFormatOf<Blender, RenBuf, false>::type;
template<class Blender, class RenBuf>
using pixfmt_alpha_blend_cmyka = typename Detail::PixelFormatOf<Blender, RenBuf, true>::type;

using pixfmt_gray = pixfmt_alpha_blend_gray<blender_gray<gray8>, row_accessor<unsigned char>, 1, 0>;
using pixfmt_graya = pixfmt_alpha_blend_graya<blender_graya<gray8, order_graya>, row_accessor<unsigned char>>;
using pixfmt_rgb = pixfmt_alpha_blend_rgb<blender_rgb<rgba8, order_rgb>, row_accessor<unsigned char>>;
using pixfmt_rgba = pixfmt_alpha_blend_rgba<blender_rgba<rgba8, order_rgba>, row_accessor<unsigned char>, unsigned int>;
// The CMYK format stores the four inks of a cmyka8; its alpha only weighs
// the blend.
using pixfmt_cmyk = pixfmt_alpha_blend_cmyk<blender_cmyk<cmyka8, order_cmyka>, row_accessor<unsigned char>>;
using pixfmt_cmyka = pixfmt_alpha_blend_cmyka<blender_cmyka<cmyka8, order_cmyka>, row_accessor<unsigned char>>;

}  // namespace Corvane::Varn::AGG

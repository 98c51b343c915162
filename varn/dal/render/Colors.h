#pragma once
// The 8-bit colour types of the raster back end: gray with alpha, RGBA and
// CMYK with alpha. Components come in as doubles in 0..1 and become bytes
// once, here (x * 255 + 0.5, truncated); values outside 0..1 are clamped
// first, so 1.002 stays 255 instead of wrapping to 0 and NaN becomes 0.
//
// The types offer what Anti-Grain Geometry's renderers and span generators
// ask of a colour type (value_type, base_mask, the cover enums and the
// transparency tests), so the library's templates run on them unchanged.

#include <cstdint>

namespace Corvane::Varn::AGG {

// One component byte from a double in 0..1.
inline std::uint8_t ComponentByte(double x) noexcept
{
    if (!(x > 0.0)) return 0;  // also NaN
    if (x >= 1.0) return 255;
    return static_cast<std::uint8_t>(static_cast<unsigned>(x * 255.0 + 0.5));
}

struct ColorBase8 {
    using value_type = std::uint8_t;
    using calc_type = std::uint32_t;
    using long_type = std::int32_t;
    enum base_scale_e { base_shift = 8, base_scale = 1 << base_shift, base_mask = base_scale - 1 };
    bool operator==(const ColorBase8&) const = default;
};

struct gray8 : ColorBase8 {
    static constexpr unsigned channels = 1;
    value_type v = 0;
    value_type a = 0;

    gray8() = default;
    // From bytes.
    static gray8 FromBytes(unsigned v, unsigned a = 255) noexcept
    {
        gray8 c;
        c.v = value_type(v);
        c.a = value_type(a);
        return c;
    }
    gray8(double value, double alpha) noexcept : v(ComponentByte(value)), a(ComponentByte(alpha)) {}
    // Components in memory order: v.
    value_type operator[](unsigned) const noexcept { return v; }
    value_type& operator[](unsigned) noexcept { return v; }
    bool is_transparent() const noexcept { return a == 0; }
    bool is_opaque() const noexcept { return a == base_mask; }
    static gray8 no_color() noexcept { return gray8(); }
    bool operator==(const gray8&) const = default;
};

struct rgba8 : ColorBase8 {
    static constexpr unsigned channels = 3;
    value_type r = 0, g = 0, b = 0, a = 0;

    rgba8() = default;
    static rgba8 FromBytes(unsigned r, unsigned g, unsigned b, unsigned a = 255) noexcept
    {
        rgba8 c;
        c.r = value_type(r);
        c.g = value_type(g);
        c.b = value_type(b);
        c.a = value_type(a);
        return c;
    }
    // r, g, b, a.
    explicit rgba8(const double* c) noexcept
        : r(ComponentByte(c[0])), g(ComponentByte(c[1])), b(ComponentByte(c[2])), a(ComponentByte(c[3]))
    {
    }
    value_type operator[](unsigned i) const noexcept { return i == 0 ? r : i == 1 ? g : b; }
    value_type& operator[](unsigned i) noexcept { return i == 0 ? r : i == 1 ? g : b; }
    bool is_transparent() const noexcept { return a == 0; }
    bool is_opaque() const noexcept { return a == base_mask; }
    static rgba8 no_color() noexcept { return rgba8(); }
    bool operator==(const rgba8&) const = default;
};

// CMYK with alpha in doubles (0..1).
struct cmyka {
    double c = 0, m = 0, y = 0, k = 0, a = 0;
    cmyka() = default;
    cmyka(double c_, double m_, double y_, double k_, double a_) noexcept : c(c_), m(m_), y(y_), k(k_), a(a_) {}
};

// Ink amounts: 0 no ink, 255 full ink.
struct cmyka8 : ColorBase8 {
    static constexpr unsigned channels = 4;
    value_type c = 0, m = 0, y = 0, k = 0, a = 0;

    cmyka8() = default;
    static cmyka8 FromBytes(unsigned c, unsigned m, unsigned y, unsigned k, unsigned a = 255) noexcept
    {
        cmyka8 o;
        o.c = value_type(c);
        o.m = value_type(m);
        o.y = value_type(y);
        o.k = value_type(k);
        o.a = value_type(a);
        return o;
    }
    // c, m, y, k, a.
    explicit cmyka8(const double* v) noexcept
        : c(ComponentByte(v[0])), m(ComponentByte(v[1])), y(ComponentByte(v[2])), k(ComponentByte(v[3])),
          a(ComponentByte(v[4]))
    {
    }
    explicit cmyka8(const cmyka& v) noexcept
        : c(ComponentByte(v.c)), m(ComponentByte(v.m)), y(ComponentByte(v.y)), k(ComponentByte(v.k)),
          a(ComponentByte(v.a))
    {
    }
    value_type operator[](unsigned i) const noexcept { return i == 0 ? c : i == 1 ? m : i == 2 ? y : k; }
    value_type& operator[](unsigned i) noexcept { return i == 0 ? c : i == 1 ? m : i == 2 ? y : k; }
    bool is_transparent() const noexcept { return a == 0; }
    bool is_opaque() const noexcept { return a == base_mask; }
    static cmyka8 no_color() noexcept { return cmyka8(); }
    bool operator==(const cmyka8&) const = default;
};

}  // namespace Corvane::Varn::AGG

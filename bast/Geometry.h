#pragma once
// Plane geometry with coordinate-space tags: points, sizes, rectangles,
// parallelograms, affine matrices and right-angle rotations. A tag is an empty
// type naming the space a value lives in, so that a matrix from content space
// to user space cannot be applied to a text-space point by mistake.
//
// Matrices follow the PDF convention: six numbers a, b, c, d, e, f applied to
// row vectors, x' = a*x + c*y + e, y' = b*x + d*y + f; A * B applies A first.

#include <cmath>
#include <cstdint>
#include <string>

#include "bast/Error.h"

namespace Corvane::Varn {

// The coordinate spaces of page content.
struct ContentSpace {
    static constexpr const char* name = "Corvane::Varn::ContentSpace";
};
struct UserSpace {
    static constexpr const char* name = "Corvane::Varn::UserSpace";
};
struct TextSpace {
    static constexpr const char* name = "Corvane::Varn::TextSpace";
};
struct UnscaledTextSpace {
    static constexpr const char* name = "Corvane::Varn::UnscaledTextSpace";
};

}  // namespace Corvane::Varn

namespace Corvane::Bast {

namespace GeometryDetail {
// The qualified name of a member of a class template instance, spelled
// "cls<class from,class to>::member" (or with one space), kept for the
// process's lifetime (error records hold function names as static text).
const char* MemberName(const char* cls, const char* from, const char* to, const char* member);
const char* MemberName(const char* cls, const char* space, const char* member);
// Raises wrongParam when any of the values is not finite (data: the values).
void RequireFinite(const char* function, double a, double b = 0, double c = 0, double d = 0, double e = 0,
                   double f = 0);
}  // namespace GeometryDetail

template <class Space>
struct Point {
    double x = 0, y = 0;

    constexpr Point() = default;
    constexpr Point(double x_, double y_) : x(x_), y(y_) {}
    bool operator==(const Point&) const = default;
};

template <class Space>
struct Rect;

// A width and a height, never negative: a negative side raises wrongParam
// with the two sides as Data1 and Data2.
template <class Space>
struct Size {
    double width = 0, height = 0;

    constexpr Size() = default;
    Size(double width_, double height_) : width(width_), height(height_)
    {
        if (width_ < 0 || height_ < 0)
            CORVANE_THROW(wrongParam, GeometryDetail::MemberName("Corvane::Bast::Size", Space::name, "Size"),
                          ToWStr(width_), ToWStr(height_));
    }
    // The sides of a rectangle: x1 - x0 and y1 - y0.
    explicit Size(const Rect<Space>& r);
    bool operator==(const Size&) const = default;
};

// An axis-aligned rectangle by two corners; empty when x0 >= x1 or y0 >= y1.
template <class Space>
struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    Rect() = default;
    Rect(double x0_, double y0_, double x1_, double y1_) : x0(x0_), y0(y0_), x1(x1_), y1(y1_) {}

    bool IsEmpty() const noexcept { return !(x0 < x1) || !(y0 < y1); }
    double Width() const noexcept { return x1 - x0; }
    double Height() const noexcept { return y1 - y0; }
    // Raises wrongParam for a rectangle whose corners are not in order.
    Size<Space> GetSize() const { return Size<Space>(x1 - x0, y1 - y0); }
    // Corners in increasing order.
    Rect Normalized() const noexcept
    {
        return Rect(std::fmin(x0, x1), std::fmin(y0, y1), std::fmax(x0, x1), std::fmax(y0, y1));
    }
    bool Contains(const Point<Space>& p) const noexcept { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
    // The smallest rectangle holding both; an empty argument changes nothing
    // and an empty rectangle becomes the argument.
    void Unite(const Rect& other) noexcept
    {
        if (other.IsEmpty()) return;
        if (IsEmpty()) {
            *this = other;
            return;
        }
        x0 = std::fmin(x0, other.x0);
        y0 = std::fmin(y0, other.y0);
        x1 = std::fmax(x1, other.x1);
        y1 = std::fmax(y1, other.y1);
    }
    bool operator==(const Rect&) const = default;
};

template <class Space>
Size<Space>::Size(const Rect<Space>& r) : Size(r.x1 - r.x0, r.y1 - r.y0)
{
}

// A rectangle whose corners may come in any order, with scaling.
template <class Space>
struct RectAlt : Rect<Space> {
    using Rect<Space>::Rect;
    RectAlt() = default;
    RectAlt(const Rect<Space>& r) : Rect<Space>(r) {}
    // Every coordinate times factor; a negative or non-finite factor raises
    // wrongParam with the factor as Data1 and Data2.
    RectAlt Scale(double factor) const
    {
        if (!(factor >= 0) || !std::isfinite(factor))
            CORVANE_THROW(wrongParam, GeometryDetail::MemberName("Corvane::Bast::RectAlt", Space::name, "Scale"),
                          ToWStr(factor), ToWStr(factor));
        return RectAlt(this->x0 * factor, this->y0 * factor, this->x1 * factor, this->y1 * factor);
    }
};

// The image of a rectangle under an affine map: the images of its corners
// (x0, y0), (x1, y0) and (x1, y1); the fourth is p0 + p2 - p1.
template <class Space>
struct Parallelogram {
    Point<Space> p0, p1, p2;
    Point<Space> Fourth() const noexcept { return {p0.x + p2.x - p1.x, p0.y + p2.y - p1.y}; }
    // The smallest axis-aligned rectangle holding all four corners.
    Rect<Space> BoundingRect() const noexcept
    {
        const Point<Space> p3 = Fourth();
        return Rect<Space>(std::fmin(std::fmin(p0.x, p1.x), std::fmin(p2.x, p3.x)),
                           std::fmin(std::fmin(p0.y, p1.y), std::fmin(p2.y, p3.y)),
                           std::fmax(std::fmax(p0.x, p1.x), std::fmax(p2.x, p3.x)),
                           std::fmax(std::fmax(p0.y, p1.y), std::fmax(p2.y, p3.y)));
    }
};

// The six coefficients and what every matrix class does with them.
template <class From, class To>
class SimpleMatrix {
public:
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    SimpleMatrix() = default;
    // Any finite coefficients; non-finite ones raise wrongParam.
    SimpleMatrix(double a_, double b_, double c_, double d_, double e_, double f_)
        : a(a_), b(b_), c(c_), d(d_), e(e_), f(f_)
    {
        // The name is made only for the error: building it costs more than
        // the matrix.
        if (!(std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
              std::isfinite(f)))
            GeometryDetail::RequireFinite(Name("SimpleMatrix"), a, b, c, d, e, f);
    }

    // The matrix that maps rectangle `from` onto `to`: the inverse of the
    // placement [w 0 0 h x0 y0] of from, then the placement of to; x and y
    // scale on their own (the aspect ratio is not kept). wrongParam for a
    // `from` without width or height (its width and height) and, through
    // the constructor, for coefficients that are not finite.
    static SimpleMatrix FromRects(const Rect<From>& from, const Rect<To>& to)
    {
        const double w = from.x1 - from.x0, h = from.y1 - from.y0;
        if (w == 0 || h == 0) CORVANE_THROW(wrongParam, Name("FromRects"), ToWStr(w), ToWStr(h));
        const double sx = (to.x1 - to.x0) / w, sy = (to.y1 - to.y0) / h;
        return SimpleMatrix(sx, 0, 0, sy, to.x0 - from.x0 * sx, to.y0 - from.y0 * sy);
    }

    bool IsIdentity() const noexcept { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
    // No shear or rotation other than by right angles: a matrix that maps
    // axis-aligned rectangles to axis-aligned rectangles.
    bool IsAxisAligned() const noexcept { return (a == 0 && d == 0) || (b == 0 && c == 0); }
    double Determinant() const noexcept { return a * d - b * c; }
    // The angle in radians of the image of the x unit vector, atan2(b, a).
    double GetRotationAngle() const noexcept { return std::atan2(b, a); }

    Point<To> Transform(const Point<From>& p) const noexcept { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    Parallelogram<To> TransformCorners(const Rect<From>& r) const noexcept
    {
        return {Transform({r.x0, r.y0}), Transform({r.x1, r.y0}), Transform({r.x1, r.y1})};
    }
    Rect<To> TransformBoundingRect(const Rect<From>& r) const noexcept { return TransformCorners(r).BoundingRect(); }
    Rect<To> TransformBoundingRect(const Parallelogram<From>& p) const noexcept
    {
        const Point<From> q = p.Fourth();
        Parallelogram<To> t{Transform(p.p0), Transform(p.p1), Transform(p.p2)};
        Rect<To> r = t.BoundingRect();
        const Point<To> tq = Transform(q);
        r.x0 = std::fmin(r.x0, tq.x);
        r.y0 = std::fmin(r.y0, tq.y);
        r.x1 = std::fmax(r.x1, tq.x);
        r.y1 = std::fmax(r.y1, tq.y);
        return r;
    }
    // The exact image of an axis-aligned rectangle, which only an
    // axis-aligned matrix has: others raise wrongParam with a, b, c, d.
    Rect<To> TransformAlignedRect(const Rect<From>& r) const
    {
        if (!IsAxisAligned())
            CORVANE_THROW(wrongParam, Name("TransformAlignedRect"), ToWStr(a), ToWStr(b), ToWStr(c), ToWStr(d));
        return TransformBoundingRect(r);
    }

    bool operator==(const SimpleMatrix&) const = default;

protected:
    static const char* Name(const char* member)
    {
        return GeometryDetail::MemberName("Corvane::Bast::SimpleMatrix", From::name, To::name, member);
    }
};

template <class From, class To>
class Matrix : public SimpleMatrix<From, To> {
public:
    using SimpleMatrix<From, To>::SimpleMatrix;
    Matrix() = default;
    Matrix(const SimpleMatrix<From, To>& m) : SimpleMatrix<From, To>(m) {}

    // This matrix applied first, then next.
    template <class Next>
    Matrix<From, Next> operator*(const SimpleMatrix<To, Next>& n) const noexcept
    {
        Matrix<From, Next> r;
        r.a = this->a * n.a + this->b * n.c;
        r.b = this->a * n.b + this->b * n.d;
        r.c = this->c * n.a + this->d * n.c;
        r.d = this->c * n.b + this->d * n.d;
        r.e = this->e * n.a + this->f * n.c + n.e;
        r.f = this->e * n.b + this->f * n.d + n.f;
        return r;
    }
    // The same product between any two spaces, for matrices whose tags are
    // bookkeeping only (a placement split into parts).
    template <class F2, class T2>
    Matrix Times(const SimpleMatrix<F2, T2>& n) const noexcept
    {
        Matrix r;
        r.a = this->a * n.a + this->b * n.c;
        r.b = this->a * n.b + this->b * n.d;
        r.c = this->c * n.a + this->d * n.c;
        r.d = this->c * n.b + this->d * n.d;
        r.e = this->e * n.a + this->f * n.c + n.e;
        r.f = this->e * n.b + this->f * n.d + n.f;
        return r;
    }
    // The inverse; a singular matrix raises operationNotAvailable.
    Matrix<To, From> GetInverted() const
    {
        const double det = this->Determinant();
        if (det == 0 || !std::isfinite(det))
            CORVANE_THROW(operationNotAvailable,
                          GeometryDetail::MemberName("Corvane::Bast::Matrix", From::name, To::name, "GetInverted"));
        Matrix<To, From> r;
        r.a = this->d / det;
        r.b = -this->b / det;
        r.c = -this->c / det;
        r.d = this->a / det;
        r.e = (this->c * this->f - this->d * this->e) / det;
        r.f = (this->b * this->e - this->a * this->f) / det;
        return r;
    }
};

// The tag of rotations measured in degrees, clockwise positive.
struct RightAnglesDegsCS {};

// A rotation by a multiple of 90 degrees, kept as 0, 90, 180 or 270.
template <class Tag>
class RightAngles {
public:
    RightAngles() = default;
    // degrees taken as given (clockwise) or, with clockwise false, the other
    // way round; a value that is no multiple of 90 raises wrongParam.
    RightAngles(std::int16_t degrees, bool clockwise)
    {
        if (degrees % 90 != 0)
            CORVANE_THROW(wrongParam, "Corvane::Bast::RightAngles::RightAngles", ToWStr(static_cast<int>(degrees)));
        const int m = ((degrees % 360) + 360) % 360;
        value = static_cast<std::int16_t>(clockwise ? m : (360 - m) % 360);
    }
    std::int16_t Get() const noexcept { return value; }
    bool operator==(const RightAngles&) const = default;

private:
    std::int16_t value = 0;
};

}  // namespace Corvane::Bast

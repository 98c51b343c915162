// Matrices, rectangles and right angles of the common geometry.
#include <gtest/gtest.h>

#include "bast/Geometry.h"

namespace geometry_test {

using namespace Corvane;
using M = Bast::Matrix<Varn::ContentSpace, Varn::UserSpace>;
using R = Bast::Rect<Varn::ContentSpace>;

std::string CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Bast::Errors& e) {
        return e.LastCode();
    }
    return "";
}

TEST(GeometryTest, ProductAppliesTheLeftMatrixFirst)
{
    const M scale(2, 0, 0, 3, 0, 0);
    const Bast::Matrix<Varn::UserSpace, Varn::UserSpace> shift(1, 0, 0, 1, 10, 20);
    const auto both = scale * shift;
    const auto p = both.Transform({1, 1});
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 23);
    const M rot(0, 1, -1, 0, 5, 6);
    const auto inv = rot.GetInverted();
    const auto back = (rot * inv).Transform({3, 4});
    EXPECT_NEAR(back.x, 3, 1e-12);
    EXPECT_NEAR(back.y, 4, 1e-12);
}

TEST(GeometryTest, RefusedValues)
{
    EXPECT_EQ(CodeOf([] { M(1, 0, 0, 0, 0, 0).GetInverted(); }), "Bast::operationNotAvailable");
    EXPECT_EQ(CodeOf([] { M(std::nan(""), 0, 0, 1, 0, 0); }), "Bast::wrongParam");
    EXPECT_EQ(CodeOf([] { M(1, 0, 0, HUGE_VAL, 0, 0); }), "Bast::wrongParam");
    EXPECT_EQ(CodeOf([] { Bast::RectAlt<Varn::UserSpace>(0, 0, 1, 1).Scale(-1); }), "Bast::wrongParam");
    EXPECT_EQ(CodeOf([] { Bast::RightAngles<Bast::RightAnglesDegsCS>(45, true); }), "Bast::wrongParam");
    // Any matrix is accepted; only an exact rectangle image needs alignment.
    const M skew(1, 0.5, 0, 1, 0, 0);
    EXPECT_EQ(CodeOf([&] { skew.TransformAlignedRect(R(0, 0, 1, 1)); }), "Bast::wrongParam");
    EXPECT_EQ(CodeOf([&] { (void)skew.TransformBoundingRect(R(0, 0, 1, 1)); }), "");
}

// A size is never negative, and the refusals of the templates name the
// instance that raised them.
TEST(GeometryTest, RefusalsNameTheInstanceAndSizesAreNeverNegative)
{
    const auto functionOf = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const Bast::Errors& e) {
            return e.back().function;
        }
        return "";
    };
    struct Case {
        std::function<void()> call;
        const char* function;
    };
    const Case cases[] = {
        {[] { Bast::Size<Varn::UserSpace>(-1, 2); }, "Corvane::Bast::Size<class Corvane::Varn::UserSpace>::Size"},
        {[] { Bast::Size<Varn::ContentSpace>(1, -0.5); },
         "Corvane::Bast::Size<class Corvane::Varn::ContentSpace>::Size"},
        {[] { Bast::Size<Varn::UserSpace>(Bast::Rect<Varn::UserSpace>(5, 0, 1, 1)); },
         "Corvane::Bast::Size<class Corvane::Varn::UserSpace>::Size"},
        {[] { (void)R(0, 3, 1, 1).GetSize(); }, "Corvane::Bast::Size<class Corvane::Varn::ContentSpace>::Size"},
        {[] { Bast::RectAlt<Varn::TextSpace>(0, 0, 1, 1).Scale(-2); },
         "Corvane::Bast::RectAlt<class Corvane::Varn::TextSpace>::Scale"},
        {[] { M(1, 0, 0, 0, 0, 0).GetInverted(); },
         "Corvane::Bast::Matrix<class Corvane::Varn::ContentSpace,class Corvane::Varn::UserSpace>::GetInverted"},
    };
    for (const Case& c : cases) EXPECT_EQ(functionOf(c.call), c.function);
    const Bast::Size<Varn::UserSpace> fromRect(Bast::Rect<Varn::UserSpace>(1, 2, 4, 8));
    EXPECT_EQ(fromRect, (Bast::Size<Varn::UserSpace>(3, 6)));
    EXPECT_EQ(functionOf([] { Bast::Size<Varn::UserSpace>(0, 0); }), "");
}

// The matrix from one rectangle onto another scales x and y on their own
// and takes each corner onto the matching corner; a rectangle without width
// or height has none.
TEST(GeometryTest, TheMatrixFromOneRectangleOntoAnother)
{
    using S = Bast::SimpleMatrix<Varn::ContentSpace, Varn::UserSpace>;
    using U = Bast::Rect<Varn::UserSpace>;
    const struct {
        R from;
        U to;
    } cases[] = {
        {R(0, 0, 20, 20), U(100, 200, 120, 220)},   // a shift
        {R(0, 0, 20, 10), U(50, 50, 90, 100)},      // 2 across, 5 up
        {R(-10, 5, 10, 25), U(0, 0, 10, 40)},       // from off the origin
        {R(0, 0, 10, 10), U(10, 10, 0, 0)},         // onto a reversed one
    };
    for (const auto& c : cases) {
        const S m = S::FromRects(c.from, c.to);
        EXPECT_EQ(m.b, 0);
        EXPECT_EQ(m.c, 0);
        const auto p0 = m.Transform({c.from.x0, c.from.y0}), p1 = m.Transform({c.from.x1, c.from.y1});
        EXPECT_NEAR(p0.x, c.to.x0, 1e-12);
        EXPECT_NEAR(p0.y, c.to.y0, 1e-12);
        EXPECT_NEAR(p1.x, c.to.x1, 1e-12);
        EXPECT_NEAR(p1.y, c.to.y1, 1e-12);
    }
    EXPECT_EQ(CodeOf([] { S::FromRects(R(0, 0, 0, 10), U(0, 0, 1, 1)); }), "Bast::wrongParam");
    EXPECT_EQ(CodeOf([] { S::FromRects(R(5, 5, 6, 5), U(0, 0, 1, 1)); }), "Bast::wrongParam");
    EXPECT_EQ(CodeOf([] { S::FromRects(R(0, 0, 1e-300, 1), U(0, 0, 1e300, 1)); }), "Bast::wrongParam");
}

TEST(GeometryTest, RectanglesThroughMatrices)
{
    const M rot90(0, 1, -1, 0, 0, 0);
    const auto r = rot90.TransformAlignedRect(R(0, 0, 10, 20));
    EXPECT_EQ(r, (Bast::Rect<Varn::UserSpace>(-20, 0, 0, 10)));
    const M rot45(0.7071067811865476, 0.7071067811865476, -0.7071067811865476, 0.7071067811865476, 0, 0);
    const auto box = rot45.TransformBoundingRect(R(0, 0, 1, 1));
    EXPECT_NEAR(box.x0, -0.70710678, 1e-8);
    EXPECT_NEAR(box.x1, 0.70710678, 1e-8);
    EXPECT_NEAR(box.y1, 1.41421356, 1e-8);
    const auto corners = rot45.TransformCorners(R(0, 0, 1, 1));
    EXPECT_NEAR(corners.Fourth().x, -0.70710678, 1e-8);
}

// The turn of a matrix is where it sends the x axis, in radians.
TEST(GeometryTest, RotationAngleOfTheXAxis)
{
    const struct {
        double a, b, c, d, radians;
    } cases[] = {
        {1, 0, 0, 1, 0},
        {0, 1, -1, 0, M_PI / 2},
        {-1, 0, 0, -1, M_PI},
        {0, -1, 1, 0, -M_PI / 2},
        {2, 2, -3, 3, M_PI / 4},  // scaled: only the direction counts
        {1, 0, 0.5, 1, 0},        // a shear along x leaves the x axis alone
    };
    for (const auto& c : cases)
        EXPECT_NEAR(M(c.a, c.b, c.c, c.d, 7, 9).GetRotationAngle(), c.radians, 1e-12) << c.a << " " << c.b;
}

TEST(GeometryTest, UniteScaleAndRightAngles)
{
    R a(0, 0, 1, 1);
    a.Unite(R(5, 5, 5, 9));  // empty: no change
    EXPECT_EQ(a, R(0, 0, 1, 1));
    a.Unite(R(-1, 2, 0, 3));
    EXPECT_EQ(a, R(-1, 0, 1, 3));
    R empty;
    empty.Unite(R(1, 2, 3, 4));
    EXPECT_EQ(empty, R(1, 2, 3, 4));
    EXPECT_EQ(Bast::RectAlt<Varn::UserSpace>(1, 2, 3, 4).Scale(0), (Bast::RectAlt<Varn::UserSpace>(0, 0, 0, 0)));
    const struct {
        std::int16_t degrees;
        bool clockwise;
        std::int16_t stored;
    } cases[] = {{90, true, 90}, {90, false, 270}, {450, true, 90}, {-90, true, 270}, {0, false, 0}, {360, false, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Bast::RightAngles<Bast::RightAnglesDegsCS>(c.degrees, c.clockwise).Get(), c.stored) << c.degrees;
    EXPECT_TRUE((Bast::SimpleMatrix<Varn::TextSpace, Varn::UnscaledTextSpace>().IsIdentity()));
}

}  // namespace geometry_test

#pragma once
// The path machinery both content drawers share: paths built in user space
// with curves flattened as they are added, seen in page space through the
// CTM, and intersected as integer polygons (1/100 unit) with the clip
// region.
//
// Bounded for hostile content: curves are flattened at a tolerance that
// follows the CTM's scale (1.5 x sqrt|det|, within 1e-3..1e3) and into at
// most kMaxCurveChords chords; a curve with a non-finite point is dropped;
// page-space coordinates are clamped to +/-kMaxCoordinate before they become
// 64-bit integers, and non-finite vertices are dropped.

#include <cstddef>
#include <memory>

#include <agg_path_storage.h>
#include <agg_trans_affine.h>

namespace Corvane::Varn::ADP::Content {
class Operator;
}

namespace Corvane::Morx::PDF {

inline constexpr double kClipScale = 100.0;
inline constexpr double kMaxCoordinate = 1e7;
inline constexpr std::size_t kMaxCurveChords = 1024;
// Curves whose control polygon is longer (times the flattening scale) are
// cut into kMaxCurveChords even chords without subdivision.
inline constexpr double kMaxCurveReach = 1e5;

// Fill rules as the drawers carry them: 0 even-odd, anything else non-zero.
enum FillRule : int { evenOdd = 0, nonZero = 1 };

void MoveTo(agg::path_storage& path, double x, double y);
void LineTo(agg::path_storage& path, double x, double y);
// Ends the current subpath (flags 0 or agg::path_flags_close) when its last
// command is a vertex; ending twice adds one command.
void EndSubpath(agg::path_storage& path, unsigned flags);
// The path's last point, (0, 0) for an empty path.
void LastPoint(const agg::path_storage& path, double& x, double& y);
// A cubic from the last point through (x1, y1), (x2, y2) to (x3, y3),
// flattened for a path that will be shown through ctm and joined to it.
void AppendCurve(agg::path_storage& path, double x1, double y1, double x2, double y2, double x3, double y3,
                 const agg::trans_affine& ctm);
// Adds a path-building operator (m, l, c, v, y, h, re) to path, its curves
// flattened for ctm; any other operator leaves the path as it is.
void AppendPathOperator(agg::path_storage& path, const Varn::ADP::Content::Operator& op,
                        const agg::trans_affine& ctm);
// The flattening scale used under ctm.
double CurveScale(const agg::trans_affine& ctm) noexcept;

// The intersection of a (page space, ctmA) with b (already page space when
// ctmB is the identity), as closed polygons in result (which is cleared).
// An empty input gives an empty result.
void Intersect(agg::path_storage& a, const agg::trans_affine& ctmA, int ruleA, agg::path_storage& b,
               const agg::trans_affine& ctmB, int ruleB, agg::path_storage& result);

// A clip region (page space) read once into integer polygons, each contour
// with its box, for intersecting many paths with it: only the contours that
// reach a path's box take part in each intersection.
class PreparedClip;
std::shared_ptr<const PreparedClip> PrepareClip(const agg::path_storage& clip);
// The same as Intersect with b, for the region prepared from b.
void Intersect(agg::path_storage& a, const agg::trans_affine& ctmA, int ruleA, const PreparedClip& b, int ruleB,
               agg::path_storage& result);

// A page-space coordinate as an integer point coordinate: clamped, times
// 100, rounded half away from zero (0.005 gives 1, -0.005 gives -1).
long long ToClipInteger(double v) noexcept;

}  // namespace Corvane::Morx::PDF

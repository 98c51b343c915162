#pragma once
// The geometry of smooth shadings, in doubles throughout: the parameter of
// a device point along an axial or radial shading and its entry in the
// shading's colour table. Internal to the renderer's sources and tests.

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Corvane::Varn {

// The unsigned value of the bits start (included) to end (excluded) of a
// packed buffer of size bytes, most significant bit first; of a range wider
// than 32 bits the low 32 are kept. False, with out 0, when the bits pass the
// end of the buffer.
bool GetBits(const unsigned char* data, std::size_t size, std::uint64_t start, std::uint64_t end,
             std::uint32_t& out) noexcept;

}  // namespace Corvane::Varn

namespace Corvane::Varn::DAL::Rendering {

// Entries of a shading's colour table: entry 0 is the colour at the start
// of the shading's Domain (t0), the last entry the colour at its end (t1).
inline constexpr int kShadingTableSize = 1024;

// The table entry of the parameter s (0 at the start, 1 at the end); -1
// where nothing is painted: before the start or after the end where the
// shading does not extend, and for a parameter that is not a number.
inline int GradientIndex(double s, bool extendStart, bool extendEnd) noexcept
{
    if (!(s == s)) return -1;
    if (s < 0) return extendStart ? 0 : -1;
    if (s > 1) return extendEnd ? kShadingTableSize - 1 : -1;
    // At least one half: the truncation is the floor.
    return int(s * (kShadingTableSize - 1) + 0.5);
}

// An axial shading's axis from (x0, y0) to (x1, y1): the parameter of a
// point is its projection on the axis, so that the bands stand
// perpendicular to it whatever its direction.
class AxialAxis {
public:
    AxialAxis(double x0, double y0, double x1, double y1) noexcept;
    // False when the points coincide (or are not finite): nothing is painted.
    bool Valid() const noexcept { return valid; }
    double Parameter(double x, double y) const noexcept { return (x - x0) * ux + (y - y0) * uy; }

private:
    double x0, y0, ux = 0, uy = 0;
    bool valid = false;
};

// A radial shading's two circles, (x0, y0, r0) at the start and
// (x1, y1, r1) at the end, and the circles between and beyond them: the
// circle of parameter s has its centre and radius interpolated (and
// extrapolated) linearly, and where several circles pass through a point,
// the one of the largest parameter paints it. Only circles of a radius of
// at least 0 count, and beyond 0 or 1 only on a side that extends.
class RadialCircles {
public:
    RadialCircles(double x0, double y0, double r0, double x1, double y1, double r1) noexcept;
    // Which sides extend (both false at construction).
    void SetFlag(bool extendStart, bool extendEnd) noexcept
    {
        extend0 = extendStart;
        extend1 = extendEnd;
    }
    // From now on a point takes only the larger of its two parameters: where
    // that circle does not count, no other circle paints the point.
    void SetLargerRoot() noexcept { largerRoot = true; }
    // False for circles that cover no area (both radii 0, or a value that
    // is not finite): nothing is painted.
    bool Valid() const noexcept { return valid; }
    // The parameter of the circle painting (x, y); false when none does.
    bool Parameter(double x, double y, double& s) const noexcept;

private:
    bool Accept(double s) const noexcept
    {
        if (!std::isfinite(s) || r0 + s * dr < 0) return false;
        return (s >= 0 || extend0) && (s <= 1 || extend1);
    }

    double x0, y0, r0, dx, dy, dr, a;
    bool extend0 = false, extend1 = false, largerRoot = false, valid = false;
};

// The order in which a patch's outline visits its 4 x 4 control points:
// the grid (32 doubles: the 16 x first, then the 16 y; point row r, column c
// at 4r + c), set by the caller, and a table of 46 bytes that the
// initialiser fills: a cursor of 4 bytes (0), then 14 triples of row,
// column and AGG path command (1 move to, 4 cubic curve point, 0 stop): a
// move to (0, 0), four cubic curves through the corners (0, 3), (3, 3),
// (3, 0) back to (0, 0), and the stop. The corners' rows and columns stand
// at bytes 4 and 5, 13 and 14, 22 and 23, 31 and 32, and (0, 0) again at 40
// and 41.
struct ShadingPatchOrder {
    static constexpr std::size_t kSize = 46;
    static constexpr std::size_t kFirstStep = 4, kSteps = 14;
    static constexpr std::size_t kCorners[5] = {4, 13, 22, 31, 40};

    ShadingPatchOrder() noexcept;

    const double* grid = nullptr;
    std::uint8_t table[kSize];
};

// The boundary of a patch (its grid as ShadingPatchOrder holds it) as a
// vertex source: the points and commands of the order's triples, then the
// stop command for good.
class MeshIndexTable {
public:
    explicit MeshIndexTable(const double* points) noexcept { order.grid = points; }
    void rewind(unsigned = 0) noexcept { step = 0; }
    unsigned vertex(double* x, double* y) noexcept;
    const ShadingPatchOrder& Order() const noexcept { return order; }

private:
    ShadingPatchOrder order;
    unsigned step = 0;
};

}  // namespace Corvane::Varn::DAL::Rendering

namespace Corvane::Varn {

// Half the absolute shoelace sum over the patch's four corners.
double GetPatchArea(DAL::Rendering::MeshIndexTable& table) noexcept;

}  // namespace Corvane::Varn

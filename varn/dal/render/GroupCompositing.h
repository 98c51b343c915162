#pragma once
// Compositing of transparency-group pixels onto a target: the separable
// blend modes and one row of premultiplied group pixels blended onto a
// target row. Internal to the renderer's sources and their tests.

#include <cstdint>

namespace Corvane::Varn::DAL::Rendering {

// Blend mode numbers as the graphics state keeps them.
enum BlendMode : int {
    kBlendNormal = 1,
    kBlendMultiply = 14,
    kBlendScreen,
    kBlendOverlay,
    kBlendDarken,
    kBlendLighten,
    kBlendColorDodge,
    kBlendColorBurn,
    kBlendHardLight,
    kBlendSoftLight,
    kBlendDifference,
    kBlendExclusion,
    // The non-separable modes: they blend the colour as a whole.
    kBlendHue,
    kBlendSaturation,
    kBlendColor,
    kBlendLuminosity,
};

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

#include <cstdlib>
#include <memory>
#include <vector>

#include "varn/dal/helpers/Colors.h"

namespace Corvane::Varn::DAL::Rendering {

struct RasterObjects;
struct ContentRunner;

struct FreeBytes {
    void operator()(std::uint8_t* p) const noexcept { std::free(p); }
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

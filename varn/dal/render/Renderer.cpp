/*
 * Paints the background into a caller-supplied pixel buffer, keeps the state that limits drawing
 * on it, and turns cached glyphs into path outlines. The constructor validates its input, fills
 * the buffer, creates the raster objects and only then sets the render area and resets the clip.
 * Two limits work together: the render area, which is pushed into the rasterisers' clip boxes, and
 * the graphics state's clip, which ScissorBox merges with it and ClipShape rasterises. Glyph
 * outlines go through AppendGlyphOutline into the current path, which can then be added to the
 * text clip.
 */
#include "varn/dal/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <agg_conv_contour.h>
#include <agg_conv_curve.h>

#include "varn/Errors.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/dal/render/GlyphEngine.h"
#include "varn/dal/render/RasterObjects.h"

namespace Corvane::Varn::DAL::Rendering {

struct Renderer::GlyphObjects {
    AGG::font_engine_freetype_int32 engine;
    // Built on the engine, so the engine must stay declared first: it is then constructed before
    // the cache and destroyed after it.
    AGG::font_cache_manager cache{engine, 32};
};

namespace {

// Anything but 20 and 30 counts as four inks, the same default as RasterObjects::WithStack. The
// two must agree, since row sizes are computed from this count.
unsigned InksOf(int model) { return model == 20 ? 1 : model == 30 ? 3 : 4; }

}  // namespace

Renderer::Renderer(unsigned char* buf, std::uint32_t w, std::uint32_t h, int kind, const std::vector<double>& background,
                   bool withAlpha, std::int32_t rowStride, const double* area)
    : buffer(buf), width(w), height(h), colorKind(kind), alpha(withAlpha), glyphs(std::make_unique<GlyphObjects>())
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Rendering::Renderer::Renderer";
    CORVANE_GUARD_BEGIN
    if (buffer == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // The negated test makes NaN fail too.
    for (double v : background)
        if (!(v >= 0.0 && v <= 1.0)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(v));
    colorModel = GetColorModel(kind);
    const unsigned inks = InksOf(colorModel);
    std::vector<double> bg = background;
    // No background given means white: full components in gray and RGB, no ink in CMYK.
    if (bg.empty()) bg.assign(inks, colorModel == 40 ? 0.0 : 1.0);
    if (bg.size() != inks) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(std::uint64_t(bg.size())));
    // 64-bit arithmetic, since the product can pass 32 bits: 1,000,000,000 RGB pixels with alpha
    // need 4,000,000,000 bytes, refused below because a row must fit the 32-bit stride.
    const std::int64_t pixelBytes = inks + (alpha ? 1 : 0);
    const std::int64_t rowBytes = std::int64_t(width) * pixelBytes;
    if (rowBytes > std::int64_t(0x7fffffff)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(std::uint64_t(width)));
    // Rows are packed tightly by default, with a negative stride: 100 RGB pixels without alpha
    // give -300. A given stride may have either sign but must span a whole row.
    if (rowStride == 0) rowStride = std::int32_t(-rowBytes);
    if (std::llabs(std::int64_t(rowStride)) < rowBytes) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(rowStride));
    stride = rowStride;

    // The background: round(v * 255) per component, alpha 0.
    unsigned char pixel[5] = {0, 0, 0, 0, 0};
    for (unsigned i = 0; i < inks; ++i) pixel[i] = static_cast<unsigned char>(std::lround(bg[i] * 255.0));
    // The first row pixel by pixel (one value: at once), the others copied from it.
    const std::size_t step = std::size_t(std::llabs(std::int64_t(stride)));
    const std::size_t bytes = std::size_t(rowBytes);
    if (height > 0 && bytes > 0) {
        // Alpha takes part in the comparison: white RGB is 255, 255, 255 and set at once, but with
        // alpha it ends in 0 and takes the other branch.
        if (std::all_of(pixel + 1, pixel + pixelBytes, [&](unsigned char b) { return b == pixel[0]; })) {
            // One value (white, black): every row set at once, nothing read back.
            for (std::uint32_t y = 0; y < height; ++y) std::memset(buffer + std::size_t(y) * step, pixel[0], bytes);
        } else {
            for (std::uint32_t x = 0; x < width; ++x) std::memcpy(buffer + std::size_t(x) * pixelBytes, pixel, pixelBytes);
            // Rows are found by the stride's magnitude, so its sign does not matter here, and
            // padding beyond rowBytes is left untouched.
            for (std::uint32_t y = 1; y < height; ++y) std::memcpy(buffer + std::size_t(y) * step, buffer, bytes);
        }
    }

    if (area == nullptr || !(area[0] < area[2]) || !(area[1] < area[3])) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    std::memcpy(pageArea, area, sizeof pageArea);
    // Pixels per unit of the page area: 200 pixels over an area from 50 to 150 give 2.
    sx = double(width) / (pageArea[2] - pageArea[0]);
    sy = double(height) / (pageArea[3] - pageArea[1]);

    // Smaller targets get no raster objects, which is why SetRenderArea and ResetRaster test
    // raster.
    if (width > 1 && height > 1) {
        // The coverage mask's rows are made only when a soft mask is drawn
        // into them: most pages never need them.
        raster = std::make_unique<RasterObjects>(buffer, width, height, stride, nullptr);
        SetRenderArea(0, 0, width, height);
        ResetRaster(true);
    }
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN, fn)
}


Renderer::~Renderer() = default;

void Renderer::SetRenderArea(double x1, double y1, double x2, double y2)
{
    // A bound that is not finite becomes 0, not the target's edge, so no NaN reaches the
    // comparisons and clamps below.
    auto bound = [](double v) { return std::isfinite(v) ? ClampCoordinate(v) : 0.0; };
    x1 = bound(x1), y1 = bound(y1), x2 = bound(x2), y2 = bound(y2);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Never beyond the target: cells outside it would only cost time. The
    // edges stay where they are given: an area left unrounded clips the
    // pixels it cuts to the part inside it.
    deviceClip[0] = std::clamp(x1, 0.0, double(width));
    deviceClip[1] = std::clamp(y1, 0.0, double(height));
    deviceClip[2] = std::clamp(x2, 0.0, double(width));
    deviceClip[3] = std::clamp(y2, 0.0, double(height));
    if (!raster) return;
    // Setting a clip box also empties the rasteriser, so the area has to be set before any path is
    // added.
    for (Rasterizer* r : {&raster->stroke, &raster->fill, &raster->clip})
        r->clip_box(deviceClip[0], deviceClip[1], deviceClip[2], deviceClip[3]);
}

// With maskFull the caller vouches that the mask rows are already 255 (or not made), and the fill
// is skipped.
void Renderer::ResetRaster(bool maskFull)
{
    CORVANE_GUARD_BEGIN
    SetClipRect(0, 0, width, height);
    gs.clipActive = false;
    if (!raster) return;
    // Rows known to hold no soft mask are all 255 already.
    if (!maskFull && !raster->MaskAllFull() && raster->MaskRowsMade())
        std::fill(raster->ownMask.begin(), raster->ownMask.end(), static_cast<unsigned char>(255));
    raster->maskKnown = true;
    raster->maskHeld.reset();
    // Recording the whole target as the known area lets MaskAllFull succeed, so a further reset
    // need not refill the rows.
    raster->maskArea[0] = raster->maskArea[1] = 0;
    raster->maskArea[2] = int(width), raster->maskArea[3] = int(height);
    raster->stroke.reset();
    raster->fill.reset();
    raster->clip.reset();
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN, "Corvane::Varn::DAL::Rendering::Renderer::ResetRaster")
}

// An empty or inverted rectangle stores an empty path but keeps its raw edges, from which
// ScissorBox finds an empty box. Whether the clip applies is clipActive's matter, which is not
// changed here.
void Renderer::SetClipRect(double x1, double y1, double x2, double y2)
{
    agg::path_storage rect;
    if (x1 < x2 && y1 < y2) {
        rect.move_to(x1, y1);
        rect.line_to(x1, y2);
        rect.line_to(x2, y2);
        rect.line_to(x2, y1);
        rect.close_polygon();
    }
    gs.clipPath.Set(std::move(rect));
    gs.clipIsRect = true;
    gs.clipRect[0] = x1, gs.clipRect[1] = y1, gs.clipRect[2] = x2, gs.clipRect[3] = y2;
}

// Writes four doubles to box even when the result is false, which means that nothing can be
// painted.
bool Renderer::ScissorBox(double* box) const
{
    std::memcpy(box, deviceClip, sizeof deviceClip);
    if (gs.clipActive) {
        const double* c = gs.clipRect;
        if (gs.clipIsRect) {
            box[0] = std::max(box[0], c[0]), box[1] = std::max(box[1], c[1]);
            box[2] = std::min(box[2], c[2]), box[3] = std::min(box[3], c[3]);
        } else {
            // Whole pixels: the clip path's own coverage decides its edges.
            box[0] = std::max(box[0], std::floor(c[0])), box[1] = std::max(box[1], std::floor(c[1]));
            // A path clip spanning x 10.3 to 20.6 gives 10 to 21 here, where a rectangle keeps its
            // fractional edges.
            box[2] = std::min(box[2], std::ceil(c[2])), box[3] = std::min(box[3], std::ceil(c[3]));
        }
    }
    return box[0] < box[2] && box[1] < box[3];
}

Rasterizer& Renderer::ClipShape()
{
    if (!clipShape) clipShape = std::make_unique<Rasterizer>();
    // The shape is rebuilt only when the clip path or the render area has changed. The key is
    // cleared first and stored last, so an exception in between does not leave the old key on a
    // half-built shape.
    if (clipShapePath != gs.clipPath.Shared() || std::memcmp(clipShapeArea, deviceClip, sizeof deviceClip) != 0) {
        clipShapePath.reset();
        clipShape->clip_box(deviceClip[0], deviceClip[1], deviceClip[2], deviceClip[3]);
        clipShape->filling_rule(agg::fill_non_zero);
        // A vertex that is not finite leaves the shape empty, and an intersection with it then
        // paints nothing.
        clipShape->add_path(gs.clipPath);
        clipShapePath = gs.clipPath.Shared();
        std::memcpy(clipShapeArea, deviceClip, sizeof deviceClip);
    }
    return *clipShape;
}

// ---- glyph outlines

AGG::font_engine_freetype_int32& Renderer::GlyphEngine() { return glyphs->engine; }

const agg::glyph_cache* Renderer::Glyph(unsigned glyphIndex)
{
    CORVANE_GUARD_BEGIN
    return glyphs->cache.glyph(glyphIndex);
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN, "Corvane::Varn::DAL::Rendering::Renderer::Glyph")
}

void Renderer::ResetGlyphCache()
{
    CORVANE_GUARD_BEGIN
    glyphs->cache.reset_cache();
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN, "Corvane::Varn::DAL::Rendering::Renderer::ResetGlyphCache")
}

// Returns false, with the path unchanged, for a missing glyph, one that is not an outline, or
// numbers out of range. Flattening comes before glyphMatrix, so approximationScale has to allow
// for any enlargement by the matrix.
bool Renderer::AppendGlyphOutline(const agg::glyph_cache* glyph, double x, double y, double scale,
                                  const agg::trans_affine& glyphMatrix, double approximationScale,
                                  double contourWidth)
{
    if (glyph == nullptr || glyph->data_type != agg::glyph_data_outline) return false;
    double m[6];
    glyphMatrix.store_to(m);
    for (double v : m)
        if (!std::isfinite(v)) return false;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(scale) || !std::isfinite(contourWidth)) return false;
    // A flattening tolerance out of all proportion would subdivide every
    // curve to the recursion limit.
    if (!(approximationScale > 0) || !std::isfinite(approximationScale)) approximationScale = 1.0;
    approximationScale = std::fmin(1000.0, std::fmax(0.001, approximationScale));
    // Curves are flattened in glyph units: the number of points grows with
    // the square root of extent x approximation scale, which is bounded so
    // that one glyph stays some thousands of points.
    const double extent =
        std::fabs(scale) * double(std::max(glyph->bounds.x2 - glyph->bounds.x1, glyph->bounds.y2 - glyph->bounds.y1));
    if (!(extent < 1e7) || std::fabs(x) > 1e12 || std::fabs(y) > 1e12) return false;
    // An extent of 2000 at scale 1000 is cut to scale 50. A zero extent never gets to the
    // division.
    if (extent * approximationScale > 1e5) approximationScale = 1e5 / extent;
    CORVANE_GUARD_BEGIN
    agg::trans_affine matrix = glyphMatrix;
    using Adaptor = AGG::font_engine_freetype_int32::path_adaptor_type;
    Adaptor adaptor;
    adaptor.init(glyph->data, glyph->data_size, x, y, scale);
    agg::conv_curve<Adaptor> curves(adaptor);
    curves.approximation_scale(approximationScale);
    if (contourWidth == 0) {
        agg::conv_transform<agg::conv_curve<Adaptor>> placed(curves, matrix);
        path.concat_path(placed);
    } else {
        // The contour is offset before the matrix is applied, so contourWidth is transformed along
        // with the glyph.
        agg::conv_contour<agg::conv_curve<Adaptor>> contour(curves);
        contour.width(contourWidth);
        agg::conv_transform<agg::conv_contour<agg::conv_curve<Adaptor>>> placed(contour, matrix);
        path.concat_path(placed);
    }
    return true;
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN,
                      "Corvane::Varn::DAL::Rendering::Renderer::AppendGlyphOutline")
}

void Renderer::AppendPathToTextClip()
{
    // The current path is copied, not consumed, so it can still be painted afterwards.
    CORVANE_GUARD_BEGIN
    textClip.concat_path(path);
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN,
                      "Corvane::Varn::DAL::Rendering::Renderer::AppendPathToTextClip")
}

}  // namespace Corvane::Varn::DAL::Rendering

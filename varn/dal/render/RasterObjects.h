#pragma once
// The raster objects a Renderer owns for its life: the target and coverage
// mask row accessors, one renderer stack per pixel format and the three
// rasterisers (stroke, fill, clip). Internal to the renderer's sources.

#include <agg_scanline_boolean_algebra.h>

#include "varn/dal/render/Raster.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL::Rendering {

// A soft mask as drawn from its group: one byte per pixel of the group's box
// (x0..x1, y0..y1 in device pixels, row y0 first), and the one value the
// empty group gives everywhere outside the box.
struct SoftMaskValues {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint8_t outside = 255;
    std::vector<std::uint8_t> values;
};

struct RasterObjects {
    // Without a mask buffer the mask is 255 everywhere until MaskRows makes
    // its rows.
    RasterObjects(unsigned char* buffer, unsigned width, unsigned height, int stride, unsigned char* maskBuffer)
        : target(buffer, width, height, stride),
          mask(maskRows),
          gray(target, mask),
          graya(target, mask),
          rgb(target, mask),
          rgba(target, mask),
          cmyk(target, mask),
          cmyka(target, mask)
    {
        if (maskBuffer != nullptr) maskRows.attach(maskBuffer, width, height, -int(width));
        else mask.SetFull(true);
    }

    // The mask rows (made at the first call, all 255, where none were given):
    // only what writes or reads them directly needs them.
    AGG::row_accessor<unsigned char>& MaskRows()
    {
        if (mask.Full()) {
            ownMask.assign(std::size_t(target.width()) * target.height(), 255);
            maskRows.attach(ownMask.data(), target.width(), target.height(), -int(target.width()));
            mask.SetFull(false);
        }
        return maskRows;
    }
    // Whether the rows are made (or were given).
    bool MaskRowsMade() const noexcept { return !mask.Full(); }

    AGG::row_accessor<unsigned char> target;
    std::vector<unsigned char> ownMask;
    AGG::row_accessor<unsigned char> maskRows;
    AGG::amask_no_clip_u8 mask;
    RendererStack<AGG::pixfmt_gray> gray;
    RendererStack<AGG::pixfmt_graya> graya;
    RendererStack<AGG::pixfmt_rgb> rgb;
    RendererStack<AGG::pixfmt_rgba> rgba;
    RendererStack<AGG::pixfmt_cmyk> cmyk;
    RendererStack<AGG::pixfmt_cmyka> cmyka;
    Rasterizer stroke;
    Rasterizer fill;
    Rasterizer clip;
    // What the mask rows hold, when known: the soft mask last written into
    // them (null: all 255). The pointer is kept so that its values cannot
    // be freed and another mask made at the same address.
    // The rows hold it inside maskArea (x0, y0, x1, y1), the render area
    // it was written for: nothing is drawn outside the render area, so a
    // mask set inside a small group costs that group's box, not the page.
    // maskTouched spans every area the soft masks were written into.
    bool maskKnown = false;
    std::shared_ptr<const SoftMaskValues> maskHeld;
    int maskArea[4] = {0, 0, 0, 0};
    int maskTouched[4] = {0, 0, 0, 0};
    // The rows known to be 255 everywhere.
    bool MaskAllFull() const noexcept
    {
        return maskKnown && !maskHeld && maskArea[0] <= 0 && maskArea[1] <= 0 &&
               maskArea[2] >= int(target.width()) && maskArea[3] >= int(target.height());
    }

    // Calls f with the stack of the target's format (model 20, 30 or 40 and
    // the alpha flag).
    template<class F>
    void WithStack(int model, bool alpha, F&& f)
    {
        switch (model) {
        case 20:
            if (alpha) f(graya); else f(gray);
            break;
        case 30:
            if (alpha) f(rgba); else f(rgb);
            break;
        default:
            if (alpha) f(cmyka); else f(cmyk);
            break;
        }
    }
};

}  // namespace Corvane::Varn::DAL::Rendering

namespace Corvane::Varn::AGG {

// Renders the coverage of sg1 times that of sg2: the library's anti-aliased
// intersection of two shapes (the same scanlines and covers), but each
// rasteriser is swept only over rows the other has reached: a small shape
// under a large clip costs the shape's rows, not every row of the clip
// above it.
template<class ScanlineGen1, class ScanlineGen2, class Scanline1, class Scanline2, class Scanline, class Renderer>
void sbool_intersect_shapes_aa(ScanlineGen1& sg1, ScanlineGen2& sg2, Scanline1& sl1, Scanline2& sl2, Scanline& sl,
                               Renderer& ren)
{
    if (!sg1.rewind_scanlines() || !sg2.rewind_scanlines()) return;
    const agg::rect_i box = agg::intersect_rectangles(agg::rect_i(sg1.min_x(), sg1.min_y(), sg1.max_x(), sg1.max_y()),
                                                      agg::rect_i(sg2.min_x(), sg2.min_y(), sg2.max_x(), sg2.max_y()));
    if (!box.is_valid()) return;
    sl.reset(box.x1, box.x2);
    sl1.reset(sg1.min_x(), sg1.max_x());
    sl2.reset(sg2.min_x(), sg2.max_x());
    // The next row of g at or after row y (false when there is none).
    auto next = [&box](auto& g, auto& line, int y) {
        if (y > box.y2 || !g.navigate_scanline(y)) return false;
        return g.sweep_scanline(line);
    };
    if (!next(sg1, sl1, box.y1) || !next(sg2, sl2, box.y1)) return;
    using Combine = agg::sbool_intersect_spans_aa<Scanline1, Scanline2, Scanline>;
    ren.prepare();
    for (;;) {
        if (sl1.y() < sl2.y()) {
            if (!next(sg1, sl1, sl2.y())) return;
            continue;
        }
        if (sl2.y() < sl1.y()) {
            if (!next(sg2, sl2, sl1.y())) return;
            continue;
        }
        agg::sbool_intersect_scanlines(sl1, sl2, sl, Combine());
        if (sl.num_spans()) {
            sl.finalize(sl1.y());
            ren.render(sl);
        }
        if (!next(sg1, sl1, sl1.y() + 1) || !next(sg2, sl2, sl2.y() + 1)) return;
    }
}

}  // namespace Corvane::Varn::AGG

namespace Corvane::Varn::DAL::Rendering {

template<class BaseRenderer, class SpanAllocator, class SpanGenerator>
void Renderer::RenderClippedSpans(Rasterizer& shape, BaseRenderer& base, SpanAllocator& alloc, SpanGenerator& gen,
                                  bool meetClipPath)
{
    AGG::scanline_u8 sl;
    CountPainted(shape);
    // A rectangular clip is the shape's clip box already.
    if (!meetClipPath || !ClipByPath()) {
        agg::render_scanlines_aa(shape, sl, base, alloc, gen);
        return;
    }
    agg::renderer_scanline_aa<BaseRenderer, SpanAllocator, SpanGenerator> spans(base, alloc, gen);
    AGG::scanline_u8 sl1, sl2;
    AGG::sbool_intersect_shapes_aa(shape, ClipShape(), sl1, sl2, sl, spans);
}

}  // namespace Corvane::Varn::DAL::Rendering

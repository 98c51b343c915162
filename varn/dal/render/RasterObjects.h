#pragma once
// The raster objects a Renderer owns for its life: the target and coverage
// mask row accessors, one renderer stack per pixel format and the three
// rasterisers (stroke, fill, clip). Internal to the renderer's sources.

#include <agg_scanline_boolean_algebra.h>

#include "varn/dal/render/Raster.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL::Rendering {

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
    bool maskKnown = false;
    std::shared_ptr<const std::vector<std::uint8_t>> maskHeld;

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

// Renders the coverage of shape times that of clip (AGG's anti-aliased
// intersection of two shapes, the same scanlines and covers), but each
// rasteriser is swept only over rows the other has reached: a small shape
// under a large clip costs the shape's rows, not every row of the clip
// above it.
template<class ScanlineRenderer>
void RenderIntersection(Rasterizer& shape, Rasterizer& clip, ScanlineRenderer& ren)
{
    if (!shape.rewind_scanlines() || !clip.rewind_scanlines()) return;
    const agg::rect_i box = agg::intersect_rectangles(agg::rect_i(shape.min_x(), shape.min_y(), shape.max_x(), shape.max_y()),
                                                      agg::rect_i(clip.min_x(), clip.min_y(), clip.max_x(), clip.max_y()));
    if (!box.is_valid()) return;
    Scanline sl, sl1, sl2;
    sl.reset(box.x1, box.x2);
    sl1.reset(shape.min_x(), shape.max_x());
    sl2.reset(clip.min_x(), clip.max_x());
    // The next row of g at or after row y (false when there is none).
    auto next = [&box](Rasterizer& g, Scanline& line, int y) {
        if (y > box.y2 || !g.navigate_scanline(y)) return false;
        return g.sweep_scanline(line);
    };
    if (!next(shape, sl1, box.y1) || !next(clip, sl2, box.y1)) return;
    using Combine = agg::sbool_intersect_spans_aa<Scanline, Scanline, Scanline>;
    ren.prepare();
    for (;;) {
        if (sl1.y() < sl2.y()) {
            if (!next(shape, sl1, sl2.y())) return;
            continue;
        }
        if (sl2.y() < sl1.y()) {
            if (!next(clip, sl2, sl1.y())) return;
            continue;
        }
        agg::sbool_intersect_scanlines(sl1, sl2, sl, Combine());
        if (sl.num_spans()) {
            sl.finalize(sl1.y());
            ren.render(sl);
        }
        if (!next(shape, sl1, sl1.y() + 1) || !next(clip, sl2, sl2.y() + 1)) return;
    }
}

template<class BaseRenderer, class SpanAllocator, class SpanGenerator>
void Renderer::RenderClippedSpans(Rasterizer& shape, BaseRenderer& base, SpanAllocator& alloc, SpanGenerator& gen,
                                  bool meetClipPath)
{
    Scanline sl;
    CountPainted(shape);
    // A rectangular clip is the shape's clip box already.
    if (!meetClipPath || !ClipByPath()) {
        agg::render_scanlines_aa(shape, sl, base, alloc, gen);
        return;
    }
    agg::renderer_scanline_aa<BaseRenderer, SpanAllocator, SpanGenerator> spans(base, alloc, gen);
    RenderIntersection(shape, ClipShape(), spans);
}

}  // namespace Corvane::Varn::DAL::Rendering

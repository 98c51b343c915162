#pragma once
// The raster objects a Renderer owns for its life: the target and coverage
// mask row accessors, one renderer stack per pixel format and the three
// rasterisers (stroke, fill, clip). Internal to the renderer's sources.

#include <agg_scanline_boolean_algebra.h>

#include "varn/dal/render/Raster.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL::Rendering {

struct RasterObjects {
    RasterObjects(unsigned char* buffer, unsigned width, unsigned height, int stride, unsigned char* maskBuffer)
        : target(buffer, width, height, stride),
          maskRows(maskBuffer, width, height, -int(width)),
          mask(maskRows),
          gray(target, mask),
          graya(target, mask),
          rgb(target, mask),
          rgba(target, mask),
          cmyk(target, mask),
          cmyka(target, mask)
    {
    }

    AGG::row_accessor<unsigned char> target;
    AGG::row_accessor<unsigned char> maskRows;
    CoverageMask mask;
    RendererStack<AGG::pixfmt_gray> gray;
    RendererStack<AGG::pixfmt_graya> graya;
    RendererStack<AGG::pixfmt_rgb> rgb;
    RendererStack<AGG::pixfmt_rgba> rgba;
    RendererStack<AGG::pixfmt_cmyk> cmyk;
    RendererStack<AGG::pixfmt_cmyka> cmyka;
    Rasterizer stroke;
    Rasterizer fill;
    Rasterizer clip;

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

template<class BaseRenderer, class SpanAllocator, class SpanGenerator>
void Renderer::RenderClippedSpans(Rasterizer& shape, BaseRenderer& base, SpanAllocator& alloc, SpanGenerator& gen,
                                  bool meetClipPath)
{
    Scanline sl;
    // A rectangular clip is the shape's clip box already.
    if (!meetClipPath || !ClipByPath()) {
        agg::render_scanlines_aa(shape, sl, base, alloc, gen);
        return;
    }
    Scanline sl1, sl2;
    agg::renderer_scanline_aa<BaseRenderer, SpanAllocator, SpanGenerator> spans(base, alloc, gen);
    agg::sbool_intersect_shapes_aa(shape, ClipShape(), sl1, sl2, sl, spans);
}

}  // namespace Corvane::Varn::DAL::Rendering

#pragma once
// The page renderer's raster half: the target, the graphics-state values
// that painting reads, and the routines that paint paths and glyphs onto the
// target. The raster objects themselves (rasterisers, pixel formats,
// renderer stacks, the glyph cache) live behind RasterObjects, so this
// header stays light.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bast/Error.h"

#include <agg_path_storage.h>
#include <agg_trans_affine.h>

namespace agg {
struct glyph_cache;
}

namespace Corvane::Varn::FreeType {
class Face;
}

namespace Corvane::Bast {
class ProgressMonitor;
}

namespace Corvane::Varn::ADP {
class ColorSpace;
class Dictionary_Resource;
class Function;
namespace Memory {
template <class T>
class SwapablePtr;
}
namespace Content {
class Operator;
class Operators;
}  // namespace Content
}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::DAL {
class Core;
}

namespace Corvane::Varn::AGG {
class font_engine_freetype_int32;
}

namespace Corvane::Varn::DAL::Rendering {

struct Rasterizer;
struct RasterObjects;
class ImageCache;
struct MaskSource;
class GlyphCache;

// The minimum stroke width in device pixels for a stroke of device width w
// when the page is shown at sx, sy device pixels per unit: the larger of w
// and a minimum that depends on min(sx, sy) (0.6 up to 0.2, 1.2 at 0.5, 0.6
// at 1, 0.34 at 2, 0.24 at 3, none from 9 on).
double MinimumStrokeWidth(double w, double sx, double sy);

class Renderer {
public:
    struct RenderOptions {
        bool drawText = true;
        bool drawImages = true;
        bool drawForms = true;
        bool drawPaths = true;
        bool applyClipping = true;
        bool pageRendering = false;
        double curveScale = 2.0;
        bool firstFlag = true;
        bool smoothImages = true;
        bool minimumLineWidth = true;
        bool glyphBitmaps = true;
        bool prepareImages = true;
        bool standardFontFallback = false;
        // The glyph bitmaps kept across renders; null: the process's own
        // (GlyphCache::Process).
        std::shared_ptr<GlyphCache> glyphCache;
    };

    // A path shared by the graphics states saved from one another until one
    // of them replaces it: saving a state copies a pointer, not the path.
    // Reads like the path it holds (also as a vertex source, with its own
    // position).
    class SharedPath {
    public:
        SharedPath() : held(Empty()) {}
        const agg::path_storage& Path() const noexcept { return *held; }
        // Tells paths apart (a path is never changed once shared).
        const void* Identity() const noexcept { return held.get(); }
        const std::shared_ptr<const agg::path_storage>& Shared() const noexcept { return held; }
        operator const agg::path_storage&() const noexcept { return *held; }
        void Set(agg::path_storage&& p) { held = std::make_shared<const agg::path_storage>(std::move(p)); }
        unsigned total_vertices() const { return held->total_vertices(); }
        unsigned vertex(unsigned i, double* x, double* y) const { return held->vertex(i, x, y); }
        void rewind(unsigned) noexcept { at = 0; }
        unsigned vertex(double* x, double* y)
        {
            if (at >= held->total_vertices()) return agg::path_cmd_stop;
            return held->vertex(at++, x, y);
        }

    private:
        static const std::shared_ptr<const agg::path_storage>& Empty()
        {
            static const std::shared_ptr<const agg::path_storage> none = std::make_shared<const agg::path_storage>();
            return none;
        }
        std::shared_ptr<const agg::path_storage> held;
        unsigned at = 0;
    };

    // What painting reads of the graphics state (the interpreter keeps the
    // rest). Colours are components of the target's colour model in 0..1.
    struct GraphicsState {
        agg::trans_affine ctm;
        SharedPath clipPath;  // device space
        bool clipActive = false;
        // clipRect bounds the clip path (x1, y1, x2, y2 in device space;
        // nothing is inside when x1 >= x2 or y1 >= y2); clipIsRect: the
        // clip path is that one upright rectangle, and painting then only
        // narrows the rasterisers' clip box.
        bool clipIsRect = true;
        double clipRect[4] = {0, 0, 0, 0};
        std::vector<double> strokeColor;
        std::vector<double> fillColor;
        double lineWidth = 1.0;
        int lineCap = 0;
        int lineJoin = 0;
        double miterLimit = 10.0;
        std::vector<double> dashArray;
        double dashPhase = 0.0;
        double strokeAlpha = 1.0;  // CA
        double fillAlpha = 1.0;    // ca
    };

    // Told of each operator of the top-level list and of form contents
    // before it runs; OnOperator answers whether it may paint (state changes
    // happen either way).
    class Monitor {
    public:
        virtual bool OnOperator(const ADP::Content::Operator& op) = 0;
        virtual void EnteringXObjectForm(const std::string& name) { (void)name; }
        virtual void ExitingXObjectForm(const std::string& name) { (void)name; }
        virtual ~Monitor() = default;
    };

    using ResourcesHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>;

    // At most this many warnings are kept per Render; the rest are counted.
    static constexpr std::size_t kMaxWarnings = 100;

    // buffer: the caller's pixels (not owned); colorKind 1 to 6 (gray 1, 2;
    // RGB 3 to 5; CMYK 6); background: one value per component of the model
    // (empty: white); stride 0: -(width x bytes per pixel), rows bottom-up;
    // pageArea: x0, y0, x1, y1 of user space shown by the whole raster.
    // ERR_WRONG_PARAM for a null buffer, a background value outside 0..1 or
    // of the wrong count, a too small stride or an empty page area;
    // ERR_INCONSISTENCY for another colour kind.
    Renderer(unsigned char* buffer, std::uint32_t width, std::uint32_t height, int colorKind,
             const std::vector<double>& background, bool alpha, std::int32_t stride, const double* pageArea);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    std::uint32_t Width() const noexcept { return width; }
    std::uint32_t Height() const noexcept { return height; }
    std::int32_t Stride() const noexcept { return stride; }
    int ColorModel() const noexcept { return colorModel; }
    bool HasAlpha() const noexcept { return alpha; }
    // Target pixels per unit of the page area.
    double ScaleX() const noexcept { return sx; }
    double ScaleY() const noexcept { return sy; }

    // The clip rounding of the library's own drawings over a page (annotation
    // and field looks, tokens drawn alone): outwards, so that an edge pixel
    // the area cuts is painted whole, as other readers paint it, and not
    // half over the page beneath.
    static constexpr std::int32_t kAppearanceClipRounding = 2;

    // Draws an operator list with its resources (may be empty) onto the
    // target. area: the part of the page area to draw (user space);
    // rotation 0, 90, 180 or 270; clipRounding 1 rounds the device clip box
    // inwards, 2 outwards, 3 to the nearest pixel, others not at all.
    // ERR_WRONG_PARAM for a null core or options, an area outside the page
    // area or another rotation. An operator whose handler raises a library
    // error is skipped with a warning and the list goes on; only the
    // progress monitor's abort and memory exhaustion end the render.
    void Render(const std::shared_ptr<Core>& core, std::array<double, 4> area, const std::uint16_t& rotation,
                std::int32_t clipRounding, const ADP::Content::Operators& operators,
                const ResourcesHandle& resources, const RenderOptions* options, Monitor* monitor,
                Bast::ProgressMonitor* progress);
    // The matrix from the space of the operators drawn by the next Renders
    // to the page's user space (a form drawn by itself, as an annotation's
    // appearance: its Matrix fitted to the place it is shown). It is the
    // space patterns and clips of the operators start from; the identity
    // until set.
    void SetContentMatrix(const std::array<double, 6>& m) noexcept { contentMatrix = m; }

    // The errors the last Render stepped over: the first kMaxWarnings
    // records, and how many there were in all.
    const Bast::Errors& Warnings() const noexcept { return warnings; }
    std::size_t WarningCount() const noexcept { return warningCount; }
    // The work of the last Render: the operators it ran, those of forms,
    // patterns, soft masks and Type 3 glyphs included, and the device
    // pixels it painted (the boxes of the painted shapes, groups and
    // images). Past either budget a Render stops drawing with one warning
    // (ERR_NOT_ENOUGH_RESOURCES, data "work budget"; kept among the records
    // even when they are full, in place of the last) and keeps what it drew
    // so far.
    std::uint64_t OperatorsRun() const noexcept;
    double PixelsPainted() const noexcept { return painted; }
    // The budgets stand far above what real pages need (some 300,000
    // operators and 40 render areas painted at most) and end hostile content
    // within about a second.
    static constexpr std::uint64_t kMaxOperators = 8000000;
    // The painting budget in render areas, never less than kMinPaintedPixels.
    static constexpr double kMaxPaintedAreas = 200;
    static constexpr double kMinPaintedPixels = 5e7;
    // True once the last Render ran out of its budget.
    bool BudgetSpent() const noexcept;
    // Entries of the converted-colour cache.
    std::size_t ColorCacheSize() const noexcept;
    // How many colours were converted (not found in the cache) since
    // construction.
    std::uint64_t ColorConversions() const noexcept;
    // How many images the last Render reduced (averaged into blocks) before
    // drawing them.
    std::uint64_t ImageReductions() const noexcept;
    // The glyph bitmaps the last Render drew (found in the glyph cache or
    // made), and how many of them FreeType rendered during it.
    std::size_t GlyphBitmapCount() const noexcept;
    std::uint64_t GlyphBitmapRenders() const noexcept;

    GraphicsState& State() noexcept { return gs; }
    agg::path_storage& CurrentPath() noexcept { return path; }
    agg::path_storage& TextClipPath() noexcept { return textClip; }
    void SetUncoloredGlyph(bool on) noexcept { uncoloredGlyph = on; }

    // The render area in device pixels: the clip box of the rasterisers
    // (normalised, within the target, kept as given: a Render call rounds
    // it by its clip rounding first). At construction the whole target.
    void SetRenderArea(double x1, double y1, double x2, double y2);
    // Back to the start of a rendering: coverage mask all 255, clip path the
    // target rectangle with the flag clear, rasterisers empty (maskFull: the
    // mask is known to be all 255 already).
    void ResetRaster(bool maskFull = false);

    // ---- path painting (the current path, user space)
    void StrokePath(const RenderOptions& options);
    void FillPath(const RenderOptions& options, bool nonZero);
    void StrokeAndFillPath(const RenderOptions& options, bool nonZero);
    // Intersects the clip path with path (user space) under the rule.
    void IntersectClip(const agg::path_storage& userPath, bool evenOdd);

    // The stroke outline of the current path into ras (reset first); returns
    // the factor the stroke's opacity takes (below 1 for a stroke widened to
    // the minimum width). The painting operators' side knows this step and
    // PrepareFill as adding the stroke outline and the fill path
    // (AddStrokeOutline, AddFillPath).
    double PrepareStroke(const RenderOptions& options, Rasterizer& ras);
    // The same outline (dashes, widths, hairlines as PrepareStroke makes
    // them) as a path in device space, for a stroke painted through a
    // pattern. It becomes a clip path, clipped polygon by polygon: an
    // outline of more than kMaxStrokeOutlineVertices (a hostile dash array)
    // is not made, out is left empty and tooLarge says so.
    enum class Outline { none, made, tooLarge };
    static constexpr unsigned kMaxStrokeOutlineVertices = 1u << 20;
    Outline StrokeOutline(const RenderOptions& options, agg::path_storage& out);
    // The fill area of the current path into ras (reset first).
    void PrepareFill(Rasterizer& ras, bool nonZero);

    // ---- glyphs
    // One glyph bitmap: width x rows pixels of the target's model with alpha
    // (gray, alpha / R, G, B, alpha / C, M, Y, K, alpha), rows top down; left
    // and top place its top-left corner in glyph space (y up); glyphMatrix
    // maps glyph space to user space. The alpha (coverage) is weighed by the
    // fill alpha ca.
    void DrawGlyph(const unsigned char* pixels, std::int32_t width, std::int32_t rows, std::int32_t left,
                   std::int32_t top, const double* glyphMatrix);

    // The glyph bitmap of DrawGlyph given as width x rows coverage bytes and
    // one ink (inks components of the target's model, bytes): drawn here
    // when it is upright on whole pixels inside the clip box with no clip
    // path to meet, with the same pixels as DrawGlyph; false (nothing drawn)
    // otherwise, for DrawGlyph to draw it.
    bool DrawGlyphCoverage(const unsigned char* coverage, std::int32_t width, std::int32_t rows, std::int32_t left,
                           std::int32_t top, const double* glyphMatrix, const unsigned char* ink, unsigned inks);

    // ---- images
    // Draws w x h converted pixels over the unit square of the CTM, each
    // pixel's opacity taken from the mask (null: opaque; stretched over the
    // same square) and weighed by the fill alpha ca. across and down, where
    // positive, are how many pixel widths (heights) the square spans: more
    // than w (h) where the last column (row) is a part one.
    void DrawImage(const RenderOptions& options, ImageCache& pixels, std::uint32_t w, std::uint32_t h,
                   const MaskSource* mask, double across = 0, double down = 0);
    // Paints the fill colour through a stencil over the unit square of the
    // CTM, weighed by ca.
    void DrawImageMask(const RenderOptions& options, const MaskSource& stencil);

    // The glyph outline engine and the cache over it (32 fonts).
    AGG::font_engine_freetype_int32& GlyphEngine();
    // The cached entry of a glyph index of the engine's current font; null
    // when the engine cannot prepare it.
    const agg::glyph_cache* Glyph(unsigned glyphIndex);
    // Discards the current font's glyphs. The renderer itself never needs
    // to: a font's entries are named by its face, size and transform, and
    // nothing of the graphics state (Q, gs) goes into them, so they stay
    // valid for the life of the renderer and each glyph is asked of the
    // engine once per font.
    void ResetGlyphCache();
    // Appends a cached outline at origin (x, y) (glyph units times scale),
    // flattened with the approximation scale, offset by contourWidth and
    // mapped by glyphMatrix, to the current path. The offset moves every edge
    // by half the width, outwards where the outline turns counter-clockwise
    // (Type 1 and CFF outer contours) and inwards where it turns clockwise
    // (TrueType outer contours); 0 leaves the outline as it is. False for a
    // null or non-outline entry, or for values that are not finite.
    // The cache tells faces apart by their serial, so it needs no reset when
    // only the face or size changes.
    bool AppendGlyphOutline(const agg::glyph_cache* glyph, double x, double y, double scale,
                            const agg::trans_affine& glyphMatrix, double approximationScale, double contourWidth);
    // Appends the current path to the text clip path.
    void AppendPathToTextClip();

    // For the raster sources of the renderer.
    RasterObjects& Raster() noexcept { return *raster; }

private:
    struct GlyphObjects;
    struct ContentState;
    struct ContentDeleter {
        void operator()(ContentState* state) const noexcept;
    };
    friend struct ContentRunner;

    // ---- the content operators: one handler per operator, called by the
    // operator loop once the operator's place allows it (the loop keeps the
    // guards: no state change while a path is open, no colour change while
    // a clip waits or an uncoloured glyph is drawn, ...). q, Q and cm also
    // serve the content drawn inside other content. The painting handlers
    // take whether the operator may paint (the monitor's answer); the
    // operator passed is of the handler's own type. Defined in
    // RendererContent.cpp, the text ones in RendererText.cpp.
    void ProcessOperator_q();
    void ProcessOperator_Q();
    void ProcessOperator_cm(const agg::trans_affine& m);
    void ProcessOperator_gs(const ADP::Content::Operator& op);
    void ProcessOperator_m(const ADP::Content::Operator& op);
    void ProcessOperator_l(const ADP::Content::Operator& op);
    void ProcessOperator_re(const ADP::Content::Operator& op);
    // S, s (close: s); f, f* (nonZero: f); B, B*, b, b*; n.
    void ProcessOperator_S(bool paint, bool close);
    void ProcessOperator_f(bool paint, bool nonZero);
    void ProcessOperator_B(bool paint, bool nonZero, bool close);
    void ProcessOperator_n(bool paint);
    void ProcessOperator_Tf(const ADP::Content::Operator& op);
    void ProcessOperator_Td(const ADP::Content::Operator& op);
    void ProcessOperator_Tm(const ADP::Content::Operator& op);
    void ProcessOperator_T_star();
    void ProcessOperator_TJ(const ADP::Content::Operator& op, bool paint);
    void ProcessOperator_CS(const ADP::Content::Operator& op);
    void ProcessOperator_cs(const ADP::Content::Operator& op);
    void ProcessOperator_SC(const ADP::Content::Operator& op);
    void ProcessOperator_sc(const ADP::Content::Operator& op);
    // The colour of one side from its components (and, in a Pattern space,
    // the pattern's name): SCN and scn directly, SC and sc through them.
    void ProcessOperator_SC_Common(std::vector<double> components, const std::string& pattern);
    void ProcessOperator_sc_Common(std::vector<double> components, const std::string& pattern);
    void ProcessOperator_G(const ADP::Content::Operator& op);
    void ProcessOperator_g(const ADP::Content::Operator& op);
    void ProcessOperator_RG(const ADP::Content::Operator& op);
    void ProcessOperator_rg(const ADP::Content::Operator& op);
    void ProcessOperator_K(const ADP::Content::Operator& op);
    void ProcessOperator_k(const ADP::Content::Operator& op);
    void ProcessOperator_sh(const ADP::Content::Operator& op, bool paint);
    void ProcessOperator_BI_ID_EI(const ADP::Content::Operator& op, bool paint);
    void ProcessOperator_Do(const ADP::Content::Operator& op, bool paint);

    // ---- patterns (RendererPatterns.cpp)
    // A path painted where a side's colour is a pattern: the fill (when
    // fill) and the stroke (when stroke), each through its pattern when it
    // has one, else as usual (what the painting operators ask for as
    // FillAndStrokeWithPatterns).
    void StrokeAndFillWithPattern(const RenderOptions& options, bool fill, bool stroke, bool nonZero);
    // The cells of a tiling pattern (cell: its box x0, y0, x1, y1 in pattern
    // space, stepped by xStep, yStep; toDevice: pattern space to device
    // space) that overlap what the clip leaves of the render area: range
    // gets the first and last column and row (i0, j0, i1, j1); false when
    // none does.
    bool SetUpTilingPatternFill(const agg::trans_affine& toDevice, const double* cell, double xStep, double yStep,
                                double* range);

    // Adds a device-space vertex source to ras (the plain paint area: solid
    // colours; tiling patterns go through the pattern painter).
    template<class VertexSource>
    void PreparePaintArea(Rasterizer& ras, VertexSource& vs);
    // The current path's stroke outline in device space, handed to finish
    // as a vertex source (once, or not at all for a dash of no length);
    // box: the render area. Returns PrepareStroke's opacity factor.
    template <class Finish>
    double EmitStroke(const RenderOptions& options, const double* box, Finish&& finish);
    // Renders the shape's coverage through the clip path (unless the clip is
    // off or one rectangle, or meetClipPath is false) with a span generator.
    template<class BaseRenderer, class SpanAllocator, class SpanGenerator>
    void RenderClippedSpans(Rasterizer& shape, BaseRenderer& base, SpanAllocator& alloc, SpanGenerator& gen,
                            bool meetClipPath = true);
    // The coverage of the clip path over the render area, rasterised once
    // for each clip path and render area.
    Rasterizer& ClipShape();
    // Adds the box of ras's cells to the pixels painted.
    void CountPainted(const Rasterizer& ras) noexcept;
    // Paints the coverage of ras in the components with the alpha, through
    // the stroke (or fill) solid renderer of the target's format.
    void PaintCoverageWithColour(Rasterizer& ras, const std::vector<double>& components, double alpha, bool stroke);
    // The same in the stroke (or fill) colour and alpha of the graphics
    // state, the alpha weighed by opacity.
    void PaintCoverage(Rasterizer& ras, bool stroke, double opacity = 1.0);
    // The image (or, with null pixels, the stencil mask) through the clip.
    void DrawSampled(const RenderOptions& options, ImageCache* pixels, std::uint32_t w, std::uint32_t h,
                     const MaskSource* mask, double across = 0, double down = 0);
    // The colour table of an axial or radial shading (RendererShadings.cpp):
    // the function (or, when it is empty, one function per component)
    // sampled at the table's entries over the Domain t0 to t1, clamped to
    // the space's ranges and converted in one batch into the target's
    // model: entry after entry, the target's components.
    void FillColorArray(const Core& core, const ADP::Memory::SwapablePtr<ADP::ColorSpace>& space,
                        std::vector<double>& table, const ADP::Memory::SwapablePtr<ADP::Function>& function,
                        const std::vector<ADP::Memory::SwapablePtr<ADP::Function>>& functions, double t0,
                        double t1) const;
    // The current path and the CTM give finite device coordinates.
    bool PathIsBounded() const;
    // The box painting is limited to: the render area, narrowed by the
    // clip's box (whole pixels outwards unless the clip is that rectangle;
    // whether the clip path must be met besides is ClipByPath()). False when
    // nothing is inside.
    bool ScissorBox(double* box) const;
    bool ClipByPath() const noexcept { return gs.clipActive && !gs.clipIsRect; }
    // Replaces the clip path by the rectangle x1, y1, x2, y2 (device space).
    void SetClipRect(double x1, double y1, double x2, double y2);

    unsigned char* buffer = nullptr;
    std::uint32_t width = 0, height = 0;
    int colorKind = 0;
    int colorModel = 0;
    bool alpha = false;
    std::int32_t stride = 0;
    double pageArea[4] = {0, 0, 0, 0};
    GraphicsState gs;
    bool uncoloredGlyph = false;
    agg::path_storage path;
    agg::path_storage textClip;
    double deviceClip[4] = {0, 0, 0, 0};
    double sx = 1.0, sy = 1.0;
    std::array<double, 6> contentMatrix{1, 0, 0, 1, 0, 0};
    // Full covers for the rows of a glyph bitmap drawn on whole pixels.
    std::vector<unsigned char> glyphCovers;
    // DrawGlyphCoverage's bitmap columns and rows of a glyph's pixels.
    std::vector<int> glyphCells;
    std::unique_ptr<RasterObjects> raster;
    // ClipShape's rasteriser, and the clip path and render area it holds.
    std::unique_ptr<Rasterizer> clipShape;
    std::shared_ptr<const agg::path_storage> clipShapePath;
    double clipShapeArea[4] = {0, 0, 0, 0};
    std::unique_ptr<GlyphObjects> glyphs;
    std::unique_ptr<ContentState, ContentDeleter> content;
    Bast::Errors warnings;
    std::size_t warningCount = 0;
    double painted = 0;  // device pixels painted in this Render
};

}  // namespace Corvane::Varn::DAL::Rendering

// The renderer's interpreter: Render and the handlers of the graphics-state,
// path, colour, shading and XObject operators (the loop and the colour
// conversion with its cache are ContentRunner.h). Painting itself is
// RendererPaths.cpp.
//
// A handler that raises a library error loses only its own operator: the
// loop records the error as a warning and goes on. Handlers therefore
// resolve everything first and change the state last, so a failed operator
// leaves the state as it was.

#include <algorithm>
#include <cmath>
#include <utility>

#include "bast/Progress.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/dal/render/ContentRunner.h"
#include "varn/dal/render/GroupCompositing.h"

namespace Corvane::Varn::DAL::Rendering {

// Runs one page's operator list against the raster target. Render throws away the state of the
// previous call, builds the matrix from page to device space, limits the render area and hands the
// list to ContentRunner, which calls back into the handlers below. Most handlers only unpack their
// operator and pass it to a short-lived ContentRunner over the same renderer and content state;
// the path ones also write to the shared current path. They use the content state without a check,
// so they may run only after Render has made it.
void Renderer::ContentDeleter::operator()(ContentState* state) const noexcept { delete state; }

// These five answer zero before the first Render makes a content state. Afterwards the state stays
// in place until the next Render, so the figures of a finished one can still be read.
std::size_t Renderer::ColorCacheSize() const noexcept { return content ? content->colorCache.size() : 0; }
std::uint64_t Renderer::ColorConversions() const noexcept { return content ? content->conversions : 0; }
std::uint64_t Renderer::ImageReductions() const noexcept { return content ? content->imageReductions : 0; }
std::uint64_t Renderer::OperatorsRun() const noexcept { return content ? content->operatorsRun : 0; }
bool Renderer::BudgetSpent() const noexcept { return content && content->budgetSpent; }


// The area is taken by value and cut to the page area in place. The order of the steps matters:
// the state is cleared, the page matrix set, the area mapped through it, and only then is the
// content matrix put in front.
void Renderer::Render(const std::shared_ptr<Core>& core, std::array<double, 4> area, const std::uint16_t& rotation,
                      std::int32_t clipRounding, const ADP::Content::Operators& operators,
                      const ResourcesHandle& resources, const RenderOptions* options, Monitor* monitor,
                      Bast::ProgressMonitor* progress)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Rendering::Renderer::Render";
    if (!core || !options) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    area[0] = std::max(area[0], pageArea[0]);
    area[1] = std::max(area[1], pageArea[1]);
    area[2] = std::min(area[2], pageArea[2]);
    area[3] = std::min(area[3], pageArea[3]);
    // An area beside the page ends up inverted and is refused: on a page 0 to 612 wide, 700 to 800
    // is cut to 700 to 612. The negated comparisons also catch a NaN, which a plain >= would let
    // through.
    if (!(area[0] < area[2]) || !(area[1] < area[3])) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!raster) return;

    CORVANE_GUARD_BEGIN
    // A fresh state; the cache too, since another Render may bring other
    // resources under the same names.
    const std::uint64_t conversions = content ? content->conversions : 0;
    // The conversion count runs since construction, so it is read from the old state before this
    // reset destroys it.
    content.reset(new ContentState());
    content->conversions = conversions;
    warnings.clear();
    warningCount = 0;
    painted = 0;
    ContentState& c = *content;
    c.core = core;
    c.resources = &resources;
    c.options = options;
    // Must come before ResetRaster, which sets the clip path inside gs to the target rectangle;
    // the other way round that clip would be lost.
    gs = GraphicsState{};
    uncoloredGlyph = false;
    path.remove_all();
    textClip.remove_all();
    ResetRaster();

    const double X0 = pageArea[0], Y0 = pageArea[1], X1 = pageArea[2], Y1 = pageArea[3];
    const double W = width, H = height;
    sx = W / (X1 - X0);
    sy = H / (Y1 - Y0);
    // Each matrix maps the page area onto the whole raster, 0 to W and 0 to H. At 90 the corner
    // (X0, Y0) goes to (0, H) and (X1, Y1) to (W, 0); at 270 they go to (W, 0) and (0, H). Angles
    // are not reduced, so 360 is refused.
    switch (rotation) {
    case 0: gs.ctm = agg::trans_affine(sx, 0, 0, sy, -X0 * sx, -Y0 * sy); break;
    case 90:
        gs.ctm = agg::trans_affine(0, -H / (X1 - X0), W / (Y1 - Y0), 0, -Y0 * W / (Y1 - Y0), H + X0 * H / (X1 - X0));
        break;
    case 180: gs.ctm = agg::trans_affine(-sx, 0, 0, -sy, X0 * sx + W, Y0 * sy + H); break;
    case 270:
        gs.ctm = agg::trans_affine(0, H / (X1 - X0), -W / (Y1 - Y0), 0, W + Y0 * W / (Y1 - Y0), -X0 * H / (X1 - X0));
        break;
    default: CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(unsigned(rotation)));
    }
    // The scales are device pixels per unit along the device's axes: a
    // quarter turn lays the page's x extent along the raster's height, so
    // that a page shown turned gets the minimum stroke width it gets upright.
    if (rotation == 90 || rotation == 270) {
        // A 200 x 100 page turned onto a 100 x 200 raster had 0.5 and 2 from the upright formula;
        // here both become 1.
        sx = W / (Y1 - Y0);
        sy = H / (X1 - X0);
    }
    // Two opposite corners are enough, since quarter turns keep the rectangle upright. A turn can
    // reverse their order, hence the swaps.
    double ax = area[0], ay = area[1], bx = area[2], by = area[3];
    gs.ctm.transform(&ax, &ay);
    gs.ctm.transform(&bx, &by);
    if (ax > bx) std::swap(ax, bx);
    if (ay > by) std::swap(ay, by);
    // The flag tells the low edges from the high ones, as rounding inwards or outwards moves them
    // in opposite directions: outwards, 10.3 to 20.6 becomes 10 to 21.
    SetRenderArea(RoundClip(ax, clipRounding, true), RoundClip(ay, clipRounding, true),
                  RoundClip(bx, clipRounding, false), RoundClip(by, clipRounding, false));

    // Needs the device clip just set. A 1000 x 1000 area may paint 2e8 pixels; a 100 x 100 one
    // would get 2e6 and is raised to the minimum of 5e7.
    c.paintBudget = std::max(kMinPaintedPixels, kMaxPaintedAreas * (deviceClip[2] - deviceClip[0]) *
                                                   (deviceClip[3] - deviceClip[1]));
    ContentRunner run{*this, c};
    const int family = colorModel == 20 ? 1 : colorModel == 30 ? 3 : 4;
    // The fresh graphics state has empty colour vectors, so both sides get the default colour of
    // the target's own device space before any operator paints.
    for (bool stroke : {true, false}) {
        ColorSpacePtr space = run.DeviceSpace(family);
        std::vector<double> initial;
        Colors::GetDefaultColor(space, initial);
        run.SetColor(stroke, space, std::move(initial));
    }
    const std::array<double, 6>& m = contentMatrix;
    // Content points pass through the content matrix first and the page matrix second. The render
    // area was mapped before this because it is given in page space.
    gs.ctm.premultiply(agg::trans_affine(m[0], m[1], m[2], m[3], m[4], m[5]));
    c.baseMatrix = gs.ctm;

    // The content state outlives the call, while the resources and the progress monitor belong to
    // the caller. The destructor drops those pointers and any saves left without a Q, also when an
    // abort leaves by exception.
    struct Unwind {
        ContentState& c;
        ~Unwind()
        {
            c.stack.clear();
            c.baseDepth = 0;
            c.refusedSaves = 0;
            c.savesRefused = false;
            c.core.reset();
            c.resources = nullptr;
            c.progress = nullptr;
            // The default spaces found belong to this document's resources.
            for (ColorSpacePtr& s : c.deviceSpaces) s = {};
            c.deviceSpacesOf = {};
            c.groupBuffers.held.clear();
        }
    } unwind{c};
    c.progress = progress;
    // Blend modes blend with what the page has painted, not with the
    // paper: such a page draws as a group of its own.
    GroupTarget page;
    bool grouped = false;
    if (!alpha && ContentRunner::UsesBlendModes(core->GetStore(), resources)) {
        double box[4] = {deviceClip[0], deviceClip[1], deviceClip[2], deviceClip[3]};
        grouped = run.BeginGroup(page, box);
    }
    run.Process(operators, monitor, progress);
    if (grouped) {
        run.EndGroup(page);
        // A soft mask still set when the content ends applies to that content's operators, not to
        // the finished page, which is put down at full opacity.
        c.x.softMask.reset();
        run.CompositeGroup(page, AGG::comp_op_src, 1.0);
    }
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN, fn)
}

// ---- the operator handlers (the loop, ContentRunner::Dispatch, applies
// their guards)

void Renderer::ProcessOperator_q() { content->stack.push_back({gs, content->x}); }

// Restores the state q saved. All comparisons with the saved state come before the moves, which
// empty it.
void Renderer::ProcessOperator_Q()
{
    ContentState& c = *content;
    // Saves below baseDepth belong to the surrounding content, so a surplus Q in nested content is
    // ignored: with a base of 2 and two entries, nothing is popped.
    if (c.stack.size() <= c.baseDepth) return;
    ContentState::Saved& top = c.stack.back();
    // Cached colours were converted under the current black generation and undercolour removal, so
    // they are stale once either changes; otherwise the cache is kept.
    if (!(top.extra.blackGeneration == c.x.blackGeneration) || !(top.extra.undercolorRemoval == c.x.undercolorRemoval))
        c.colorCache.clear();
    const bool maskChanged = top.extra.softMask != c.x.softMask;
    gs = std::move(top.paint);
    c.x = std::move(top.extra);
    c.stack.pop_back();
    // Comes last, as the mask to apply is the one just restored.
    if (maskChanged) ContentRunner{*this, c}.ApplySoftMask();
}

// The new matrix acts on points before the old CTM: under a scale of 2, a shift by 10 moves
// content 20 device pixels. Path points are kept in user space and mapped when painted, which is
// why the loop allows no cm while a path is open.
void Renderer::ProcessOperator_cm(const agg::trans_affine& m) { gs.ctm.premultiply(m); }

void Renderer::ProcessOperator_gs(const ADP::Content::Operator& op)
{
    ContentRunner{*this, *content}.ExtGState(As<ADP::Content::Operator_gs>(op).name);
}

void Renderer::ProcessOperator_m(const ADP::Content::Operator& op)
{
    ContentRunner{*this, *content}.BeginPath();
    const auto& v = As<ADP::Content::Operator_m>(op).Values();
    path.move_to(v[0], v[1]);
}

// Continues the subpath already begun, so unlike m and re it does not call BeginPath.
void Renderer::ProcessOperator_l(const ADP::Content::Operator& op)
{
    const auto& v = As<ADP::Content::Operator_l>(op).Values();
    path.line_to(v[0], v[1]);
}

// Width and height keep their sign: one negative value reverses the direction the rectangle turns,
// which counts under the nonzero rule. 10 20 30 40 gives (10,20), (40,20), (40,60), (10,60).
void Renderer::ProcessOperator_re(const ADP::Content::Operator& op)
{
    ContentRunner{*this, *content}.BeginPath();
    const auto& v = As<ADP::Content::Operator_re>(op).Values();
    path.move_to(v[0], v[1]);
    path.line_to(v[0] + v[2], v[1]);
    path.line_to(v[0] + v[2], v[1] + v[3]);
    path.line_to(v[0], v[1] + v[3]);
    path.close_polygon();
}

// The paint flag is passed on and not tested here, because a painting operator changes state, such
// as ending the path, even when it may not paint.
void Renderer::ProcessOperator_S(bool paint, bool close)
{
    ContentRunner{*this, *content}.PaintPath(close ? Code::s : Code::S, paint);
}

void Renderer::ProcessOperator_f(bool paint, bool nonZero)
{
    ContentRunner{*this, *content}.PaintPath(nonZero ? Code::f : Code::f_star, paint);
}

void Renderer::ProcessOperator_B(bool paint, bool nonZero, bool close)
{
    const std::int32_t code = close ? (nonZero ? Code::b : Code::b_star) : (nonZero ? Code::B : Code::B_star);
    ContentRunner{*this, *content}.PaintPath(code, paint);
}

// Paints nothing itself, yet takes the same route as the others, since it ends the path and is the
// usual partner of a waiting clip.
void Renderer::ProcessOperator_n(bool paint) { ContentRunner{*this, *content}.PaintPath(Code::n, paint); }

void Renderer::ProcessOperator_CS(const ADP::Content::Operator& op)
{
    ContentRunner{*this, *content}.SetSpace(true, As<ADP::Content::Operator_CS>(op).name);
}

void Renderer::ProcessOperator_cs(const ADP::Content::Operator& op)
{
    ContentRunner{*this, *content}.SetSpace(false, As<ADP::Content::Operator_cs>(op).name);
}

// Passes an empty pattern name; SCN, which may carry one, calls the common routine directly.
void Renderer::ProcessOperator_SC(const ADP::Content::Operator& op)
{
    ProcessOperator_SC_Common(ContentRunner::Components(As<ADP::Content::Operator_SC>(op)), {});
}

void Renderer::ProcessOperator_sc(const ADP::Content::Operator& op)
{
    ProcessOperator_sc_Common(ContentRunner::Components(As<ADP::Content::Operator_sc>(op)), {});
}

void Renderer::ProcessOperator_SC_Common(std::vector<double> components, const std::string& pattern)
{
    ContentRunner{*this, *content}.SetComponents(true, std::move(components), pattern);
}

void Renderer::ProcessOperator_sc_Common(std::vector<double> components, const std::string& pattern)
{
    ContentRunner{*this, *content}.SetComponents(false, std::move(components), pattern);
}

// The device colour operators set space and colour in one step, so that a
// colour that fails to convert leaves both as they were.
void Renderer::ProcessOperator_G(const ADP::Content::Operator& op)
{
    // True selects the stroke side. The number is the component count that names the device space,
    // as in Render: 1 gray, 3 RGB, 4 CMYK.
    ContentRunner{*this, *content}.SetDevice(true, 1, ContentRunner::Numbers(As<ADP::Content::Operator_G>(op)));
}

void Renderer::ProcessOperator_g(const ADP::Content::Operator& op)
{
    ContentRunner{*this, *content}.SetDevice(false, 1, ContentRunner::Numbers(As<ADP::Content::Operator_g>(op)));
}

void Renderer::ProcessOperator_RG(const ADP::Content::Operator& op)
{
    ContentRunner{*this, *content}.SetDevice(true, 3, ContentRunner::Numbers(As<ADP::Content::Operator_RG>(op)));
}

void Renderer::ProcessOperator_rg(const ADP::Content::Operator& op)
{
    ContentRunner{*this, *content}.SetDevice(false, 3, ContentRunner::Numbers(As<ADP::Content::Operator_rg>(op)));
}

void Renderer::ProcessOperator_K(const ADP::Content::Operator& op)
{
    ContentRunner{*this, *content}.SetDevice(true, 4, ContentRunner::Numbers(As<ADP::Content::Operator_K>(op)));
}

void Renderer::ProcessOperator_k(const ADP::Content::Operator& op)
{
    ContentRunner{*this, *content}.SetDevice(false, 4, ContentRunner::Numbers(As<ADP::Content::Operator_k>(op)));
}

// Unlike the path operators, sh has no path to end, so a refused one is simply dropped.
void Renderer::ProcessOperator_sh(const ADP::Content::Operator& op, bool paint)
{
    if (paint) ContentRunner{*this, *content}.PaintShadingOperator(As<ADP::Content::Operator_sh>(op).name);
}

void Renderer::ProcessOperator_BI_ID_EI(const ADP::Content::Operator& op, bool paint)
{
    ContentRunner{*this, *content}.InlineImage(As<ADP::Content::Operator_BI_ID_EI>(op), paint);
}

void Renderer::ProcessOperator_Do(const ADP::Content::Operator& op, bool paint)
{
    ContentRunner{*this, *content}.DoXObject(As<ADP::Content::Operator_Do>(op).name, paint);
}

}  // namespace Corvane::Varn::DAL::Rendering

// Transparency: groups drawn into a raster of their own and composited with
// the blend mode, the fill alpha and the soft mask; soft masks drawn from
// their group into one byte per target pixel, which the target's coverage
// mask then applies to every paint; paints under a blend mode other than
// Normal, drawn through a group of their own.
//
// Group rasters hold premultiplied colour in the target's model: the pixel
// formats' blending rule, applied to a raster that starts at zero, leaves
// it premultiplied.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "varn/dal/render/ContentRunner.h"
#include "varn/dal/render/GroupCompositing.h"
#include "varn/dal/render/ImageSampling.h"
#include "varn/dal/render/RasterObjects.h"

namespace Corvane::Varn::DAL::Rendering {

namespace {

constexpr const char* kGroupFn = "Corvane::Varn::DAL::Rendering::Renderer::DrawTransparentForm";
constexpr const char* kSoftMaskFn = "Corvane::Varn::DAL::Rendering::Renderer::LoadSoftMask";

double SoftLightD(double cb) { return cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb); }

}  // namespace

double BlendChannel(int mode, double cb, double cs) noexcept
{
    switch (mode) {
    case kBlendMultiply: return cb * cs;
    case kBlendScreen: return cb + cs - cb * cs;
    case kBlendOverlay: return BlendChannel(kBlendHardLight, cs, cb);
    case kBlendDarken: return std::min(cb, cs);
    case kBlendLighten: return std::max(cb, cs);
    case kBlendColorDodge:
        if (cb <= 0) return 0;
        return cs >= 1 ? 1 : std::min(1.0, cb / (1 - cs));
    case kBlendColorBurn:
        if (cb >= 1) return 1;
        return cs <= 0 ? 0 : 1 - std::min(1.0, (1 - cb) / cs);
    case kBlendHardLight:
        return cs <= 0.5 ? cb * 2 * cs : BlendChannel(kBlendScreen, cb, 2 * cs - 1);
    case kBlendSoftLight:
        return cs <= 0.5 ? cb - (1 - 2 * cs) * cb * (1 - cb) : cb + (2 * cs - 1) * (SoftLightD(cb) - cb);
    case kBlendDifference: return std::fabs(cb - cs);
    case kBlendExclusion: return cb + cs - 2 * cb * cs;
    default: return cs;
    }
}

void CompositeGroupRow(const std::uint8_t* src, std::uint8_t* dst, unsigned count, unsigned inks, bool subtractive,
                       bool dstAlpha, int mode, const std::uint8_t* mask, unsigned constant) noexcept
{
    const unsigned srcStep = inks + 1, dstStep = inks + (dstAlpha ? 1 : 0);
    for (unsigned i = 0; i < count; ++i, src += srcStep, dst += dstStep) {
        const unsigned sa = src[inks];
        if (sa == 0) continue;
        const unsigned cover = mask ? (unsigned(mask[i]) * constant + 255) >> 8 : constant;
        if (cover == 0) continue;
        const double k = cover / 255.0;      // weight of the source
        const double as = sa / 255.0 * k;    // effective source alpha
        const double ab = dstAlpha ? dst[inks] / 255.0 : 1.0;
        for (unsigned c = 0; c < inks; ++c) {
            const double sp = src[c] / 255.0 * k;  // premultiplied at the effective alpha
            const double bp = dst[c] / 255.0;
            double r;
            if (mode == kBlendNormal) {
                r = sp + bp * (1 - as);
            } else {
                const double cs = std::min(1.0, sp / as);
                const double cb = ab > 0 ? std::min(1.0, bp / ab) : 0.0;
                const double blended = subtractive ? 1 - BlendChannel(mode, 1 - cb, 1 - cs) : BlendChannel(mode, cb, cs);
                r = (1 - as) * bp + as * ((1 - ab) * cs + ab * blended);
            }
            dst[c] = std::uint8_t(std::lround(std::clamp(r, 0.0, 1.0) * 255.0));
        }
        if (dstAlpha) dst[inks] = std::uint8_t(std::lround(std::clamp(as + ab - as * ab, 0.0, 1.0) * 255.0));
    }
}

GroupTarget::~GroupTarget()
{
    if (run) run->EndGroup(*this);
}

// ---- group targets

void ContentRunner::DeviceBox(const std::array<double, 4>& user, double* box)
{
    double xs[4] = {user[0], user[2], user[2], user[0]}, ys[4] = {user[1], user[1], user[3], user[3]};
    box[0] = box[1] = std::numeric_limits<double>::infinity();
    box[2] = box[3] = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < 4; ++i) {
        gs().ctm.transform(&xs[i], &ys[i]);
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
            box[0] = box[1] = box[2] = box[3] = 0;
            return;
        }
        box[0] = std::min(box[0], xs[i]), box[1] = std::min(box[1], ys[i]);
        box[2] = std::max(box[2], xs[i]), box[3] = std::max(box[3], ys[i]);
    }
    ClipBox(box);
}

void ContentRunner::ClipBox(double* box)
{
    box[0] = std::max(box[0], r.deviceClip[0]), box[1] = std::max(box[1], r.deviceClip[1]);
    box[2] = std::min(box[2], r.deviceClip[2]), box[3] = std::min(box[3], r.deviceClip[3]);
    if (gs().clipActive) {
        double x1 = std::numeric_limits<double>::infinity(), y1 = x1, x2 = -x1, y2 = -x1;
        const unsigned n = gs().clipPath.total_vertices();
        for (unsigned i = 0; i < n; ++i) {
            double x, y;
            if (!agg::is_vertex(gs().clipPath.vertex(i, &x, &y))) continue;
            x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
        }
        box[0] = std::max(box[0], x1), box[1] = std::max(box[1], y1);
        box[2] = std::min(box[2], x2), box[3] = std::min(box[3], y2);
    }
    box[0] = std::floor(box[0]), box[1] = std::floor(box[1]);
    box[2] = std::ceil(box[2]), box[3] = std::ceil(box[3]);
}

bool ContentRunner::BeginGroup(GroupTarget& group, const double* box)
{
    if (!r.raster || !(box[0] < box[2]) || !(box[1] < box[3])) return false;
    const unsigned inks = r.colorModel == 20 ? 1 : r.colorModel == 30 ? 3 : 4;
    const std::uint64_t pixels = std::uint64_t(r.width) * r.height;
    const std::uint64_t bytes = pixels * (inks + 1);
    if (pixels > kMaxRasterPixels || bytes > kMaxBufferBytes) {
        Warn(Bast::Errors(ToErrorInfo(ERR_NOT_ENOUGH_RESOURCES), kGroupFn, __LINE__, Bast::ToWStr(bytes)));
        return false;
    }
    // Lazily zeroed memory: only the pages the box touches are ever written.
    group.pixels.reset(static_cast<std::uint8_t*>(std::calloc(std::size_t(bytes), 1)));
    group.mask.reset(static_cast<std::uint8_t*>(std::calloc(std::size_t(pixels), 1)));
    if (!group.pixels || !group.mask) throw std::bad_alloc();
    group.pixelBytes = inks + 1;
    const std::int32_t stride = -std::int32_t(r.width * group.pixelBytes);
    group.raster = std::make_unique<RasterObjects>(group.pixels.get(), r.width, r.height, stride, group.mask.get());
    group.x0 = int(box[0]), group.y0 = int(box[1]), group.x1 = int(box[2]), group.y1 = int(box[3]);
    for (int y = group.y0; y < group.y1; ++y)
        std::memset(group.raster->maskRows.row_ptr(y) + group.x0, 255, std::size_t(group.x1 - group.x0));
    group.savedBuffer = r.buffer;
    group.savedStride = r.stride;
    group.savedAlpha = r.alpha;
    std::memcpy(group.savedClip, r.deviceClip, sizeof group.savedClip);
    r.raster.swap(group.raster);
    r.buffer = group.pixels.get();
    r.stride = stride;
    r.alpha = true;
    r.SetRenderArea(box[0], box[1], box[2], box[3]);
    group.run = this;
    return true;
}

void ContentRunner::EndGroup(GroupTarget& group)
{
    if (!group.run) return;
    group.run = nullptr;
    r.raster.swap(group.raster);
    r.buffer = group.savedBuffer;
    r.stride = group.savedStride;
    r.alpha = group.savedAlpha;
    r.SetRenderArea(group.savedClip[0], group.savedClip[1], group.savedClip[2], group.savedClip[3]);
}

void ContentRunner::CompositeGroup(GroupTarget& group, int mode, double alpha)
{
    if (!group.raster || group.run) return;
    const unsigned inks = group.pixelBytes - 1;
    const unsigned dstBytes = inks + (r.alpha ? 1 : 0);
    const unsigned constant = AGG::ComponentByte(alpha);
    const bool masked = c.x.softMask != nullptr;
    for (int y = group.y0; y < group.y1; ++y) {
        const std::uint8_t* src = group.raster->target.row_ptr(y) + std::size_t(group.x0) * group.pixelBytes;
        std::uint8_t* dst = r.raster->target.row_ptr(y) + std::size_t(group.x0) * dstBytes;
        const std::uint8_t* mask = masked ? r.raster->maskRows.row_ptr(y) + group.x0 : nullptr;
        CompositeGroupRow(src, dst, unsigned(group.x1 - group.x0), inks, r.colorModel == 40, r.alpha, mode, mask,
                          constant);
    }
}

void ContentRunner::Blended(const std::function<void()>& paint)
{
    if (c.x.blendMode == kBlendNormal || !r.raster) return paint();
    GroupTarget group;
    const std::array<double, 4> all{r.deviceClip[0], r.deviceClip[1], r.deviceClip[2], r.deviceClip[3]};
    double box[4] = {all[0], all[1], all[2], all[3]};
    if (!BeginGroup(group, box)) return paint();
    paint();
    EndGroup(group);
    // The paint carried its own alpha into the group.
    CompositeGroup(group, c.x.blendMode, 1.0);
}

// ---- soft masks

void ContentRunner::ApplySoftMask()
{
    if (!r.raster) return;
    const std::vector<std::uint8_t>* mask = c.x.softMask.get();
    for (std::uint32_t y = 0; y < r.height; ++y) {
        std::uint8_t* row = r.raster->maskRows.row_ptr(int(y));
        if (mask) std::memcpy(row, mask->data() + std::size_t(y) * r.width, r.width);
        else std::memset(row, 255, r.width);
    }
}

void ContentRunner::SetSoftMask(const SwapablePtr<ADP::Dictionary_SoftMask>& handle)
{
    if (!handle || !r.raster) {
        c.x.softMask.reset();
        return ApplySoftMask();
    }
    ADP::Memory::AutoLockPtr pin(handle);
    const ADP::Dictionary_SoftMask& sm = *handle;
    if (!sm.g) CORVANE_THROW(ERR_PDF_STRUCTURE, kSoftMaskFn, L"G");
    Nesting entry(*this, sm.g.GetRep(), "soft mask");
    if (!entry) return;
    ADP::Memory::AutoLockPtr formPin(sm.g);
    const ADP::Stream_XObject_Form& form = *sm.g;
    const bool luminosity = sm.s == ADP::Dictionary_SoftMask::Luminosity;
    const bool transparency = form.group && form.group->s == ADP::Dictionary_GroupAttributes::Transparency;
    if (!transparency)
        Warn(Bast::Errors(ToErrorInfo(ERR_PDF_UNSUPPORTED_FEATURE), kSoftMaskFn, __LINE__, L"Group"));
    const unsigned inks = r.colorModel == 20 ? 1 : r.colorModel == 30 ? 3 : 4;

    // The backdrop in the target's model: BC in the group's space, else
    // black.
    std::vector<double> backdrop(inks, 0.0);
    if (inks == 4) backdrop[3] = 1;
    if (luminosity && sm.bc) {
        std::vector<double> bc;
        for (const auto& n : sm.bc->items)
            if (n) bc.push_back(n->GetValue());
        ColorSpacePtr space = transparency && form.group->cs ? form.group->cs : DeviceSpace(inks == 1 ? 1 : inks);
        try {
            const std::uint32_t n = GetCompNum(space);
            if (bc.size() < n) CORVANE_THROW(ERR_PDF_SYNTAX, kSoftMaskFn, L"BC");
            bc.resize(n);
            Clamp(space, bc);
            backdrop = Convert(space, SpaceId(space), bc);
        } catch (const Bast::Errors& e) {
            if (IsFatal(e)) throw;
            Warn(e);
        }
    }

    GroupTarget group;
    std::array<double, 4> bbox{0, 0, 0, 0};
    const std::array<double, 4> whole{r.deviceClip[0], r.deviceClip[1], r.deviceClip[2], r.deviceClip[3]};
    double box[4] = {whole[0], whole[1], whole[2], whole[3]};
    if (!BeginGroup(group, box)) return;
    if (luminosity) {
        std::uint8_t pixel[5] = {0, 0, 0, 0, 0};
        for (unsigned i = 0; i < inks; ++i) pixel[i] = AGG::ComponentByte(backdrop[i]);
        pixel[inks] = 255;
        for (int y = group.y0; y < group.y1; ++y) {
            std::uint8_t* row = r.raster->target.row_ptr(y) + std::size_t(group.x0) * group.pixelBytes;
            for (int x = group.x0; x < group.x1; ++x, row += group.pixelBytes) std::memcpy(row, pixel, group.pixelBytes);
        }
    }
    {
        std::array<double, 6> m{1, 0, 0, 1, 0, 0};
        if (!form.GetMatrix(m)) CORVANE_THROW(ERR_PDF_SYNTAX, kSoftMaskFn, L"Matrix");
        const bool boxed = form.GetBBox(bbox);
        const std::shared_ptr<Content> content = c.core->GetContent(sm.g);
        if (!content) CORVANE_THROW(ERR_PDF_STRUCTURE, kSoftMaskFn, L"G");
        NestedState nested(*this, true);
        const Renderer::ResourcesHandle own = form.resources;
        c.x.softMask.reset();
        c.x.blendMode = kBlendNormal;
        gs().fillAlpha = gs().strokeAlpha = 1;
        gs().ctm.premultiply(agg::trans_affine(m[0], m[1], m[2], m[3], m[4], m[5]));
        c.baseMatrix = gs().ctm;
        if (boxed && c.options->applyClipping) ClipToBox(bbox[0], bbox[1], bbox[2], bbox[3]);
        if (own) c.resources = &own;
        Process(content->GetOperators(), c.monitor, nullptr);
    }

    // The transfer table.
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = std::uint8_t(i);
    if (const FunctionPtr tr = sm.tr.Get<ADP::Function>()) {
        try {
            double in[256], out[256];
            for (int i = 0; i < 256; ++i) in[i] = i / 255.0;
            c.core->GetFunctions().Execute(tr, in, 256, out, 256);
            for (int i = 0; i < 256; ++i)
                table[i] = std::uint8_t(std::isfinite(out[i]) ? std::clamp(out[i], 0.0, 1.0) * 255.0 : 0.0);
        } catch (const Bast::Errors& e) {
            if (IsFatal(e)) throw;
            Warn(e);
        }
    }
    auto value = [&](const std::uint8_t* p) {
        unsigned v;
        if (!luminosity) v = p[inks];
        else if (inks == 1) v = p[0];
        else if (inks == 3) v = (77u * p[0] + 150u * p[1] + 29u * p[2]) >> 8;
        else v = ((65280u - 77u * p[0] - 150u * p[1] - 29u * p[2]) * (255u - p[3])) >> 16;
        return table[std::min(v, 255u)];
    };
    // Outside the box the mask is what the empty group gives.
    std::uint8_t empty[5] = {0, 0, 0, 0, 0};
    if (luminosity) {
        for (unsigned i = 0; i < inks; ++i) empty[i] = AGG::ComponentByte(backdrop[i]);
        empty[inks] = 255;
    }
    auto values = std::make_shared<std::vector<std::uint8_t>>(std::size_t(r.width) * r.height, value(empty));
    const RasterObjects& drawn = *r.raster;  // still the group's raster
    for (int y = group.y0; y < group.y1; ++y) {
        const std::uint8_t* p = drawn.target.row_ptr(y) + std::size_t(group.x0) * group.pixelBytes;
        std::uint8_t* out = values->data() + std::size_t(y) * r.width + group.x0;
        for (int x = group.x0; x < group.x1; ++x, p += group.pixelBytes, ++out) *out = value(p);
    }
    EndGroup(group);
    c.x.softMask = std::move(values);
    ApplySoftMask();
}

}  // namespace Corvane::Varn::DAL::Rendering

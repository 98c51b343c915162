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
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <type_traits>
#include <utility>

#include <sys/mman.h>

#include "varn/dal/render/ContentRunner.h"
#include "varn/dal/render/GroupCompositing.h"
#include "varn/dal/render/ImageSampling.h"
#include "varn/dal/render/RasterObjects.h"

namespace Corvane::Varn::DAL::Rendering {

namespace {

constexpr const char* kGroupFn = "Corvane::Varn::DAL::Rendering::Renderer::DrawTransparentForm";
constexpr const char* kSoftMaskFn = "Corvane::Varn::DAL::Rendering::Renderer::LoadSoftMask";

// Calls f with the type (as std::type_identity) of the group-compositing
// format of a target of the model (20, 30 or 40) and alpha flag.
template<class F>
void WithGroupFormat(int model, bool alpha, F&& f)
{
    switch (model) {
    case 20:
        if (alpha) f(std::type_identity<AGG::pixfmt_group_blend_graya>{});
        else f(std::type_identity<AGG::pixfmt_group_blend_gray>{});
        break;
    case 30:
        if (alpha) f(std::type_identity<AGG::pixfmt_group_blend_rgba>{});
        else f(std::type_identity<AGG::pixfmt_group_blend_rgb>{});
        break;
    default:
        if (alpha) f(std::type_identity<AGG::pixfmt_group_blend_cmyka>{});
        else f(std::type_identity<AGG::pixfmt_group_blend_cmyk>{});
        break;
    }
}

double SoftLightD(double cb) { return cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb); }

// Each level of 0 to 255 divided by 255: compositing looks its fractions up
// instead of dividing per channel (the same doubles).
constexpr std::array<double, 256> kLevelFractions = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = i / 255.0;
    return t;
}();

}  // namespace

double BlendChannel(int mode, double cb, double cs) noexcept
{
    switch (mode) {
    case AGG::comp_op_multiply: return cb * cs;
    case AGG::comp_op_screen: return cb + cs - cb * cs;
    case AGG::comp_op_overlay: return BlendChannel(AGG::comp_op_hard_light, cs, cb);
    case AGG::comp_op_darken: return std::min(cb, cs);
    case AGG::comp_op_lighten: return std::max(cb, cs);
    case AGG::comp_op_color_dodge:
        if (cb <= 0) return 0;
        return cs >= 1 ? 1 : std::min(1.0, cb / (1 - cs));
    case AGG::comp_op_color_burn:
        if (cb >= 1) return 1;
        return cs <= 0 ? 0 : 1 - std::min(1.0, (1 - cb) / cs);
    case AGG::comp_op_hard_light:
        return cs <= 0.5 ? cb * 2 * cs : BlendChannel(AGG::comp_op_screen, cb, 2 * cs - 1);
    case AGG::comp_op_soft_light:
        return cs <= 0.5 ? cb - (1 - 2 * cs) * cb * (1 - cb) : cb + (2 * cs - 1) * (SoftLightD(cb) - cb);
    case AGG::comp_op_difference: return std::fabs(cb - cs);
    case AGG::comp_op_exclusion: return cb + cs - 2 * cb * cs;
    default: return cs;
    }
}

namespace {

double Lum(const double* c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }

void ClipColor(double* c)
{
    const double l = Lum(c);
    const double n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    for (int i = 0; i < 3; ++i) {
        if (n < 0 && l - n > 0) c[i] = l + (c[i] - l) * l / (l - n);
        if (x > 1 && x - l > 0) c[i] = l + (c[i] - l) * (1 - l) / (x - l);
    }
}

void SetLum(const double* c, double l, double* out)
{
    const double d = l - Lum(c);
    for (int i = 0; i < 3; ++i) out[i] = c[i] + d;
    ClipColor(out);
}

double Sat(const double* c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }

void SetSat(const double* c, double s, double* out)
{
    int lo = 0, hi = 0;
    for (int i = 1; i < 3; ++i) {
        if (c[i] < c[lo]) lo = i;
        if (c[i] >= c[hi]) hi = i;
    }
    if (lo == hi) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const int mid = 3 - lo - hi;
    const double range = c[hi] - c[lo];
    out[mid] = (c[mid] - c[lo]) * s / range;
    out[hi] = s;
    out[lo] = 0;
}

}  // namespace

void BlendNonSeparable(int mode, const double* cb, const double* cs, double* result) noexcept
{
    double t[3];
    switch (mode) {
    case AGG::comp_op_hue:
        SetSat(cs, Sat(cb), t);
        SetLum(t, Lum(cb), result);
        break;
    case AGG::comp_op_saturation:
        SetSat(cb, Sat(cs), t);
        SetLum(t, Lum(cb), result);
        break;
    case AGG::comp_op_color: SetLum(cs, Lum(cb), result); break;
    case AGG::comp_op_luminosity: SetLum(cb, Lum(cs), result); break;
    default:
        for (int i = 0; i < 3; ++i) result[i] = cs[i];
        break;
    }
    for (int i = 0; i < 3; ++i) result[i] = std::clamp(result[i], 0.0, 1.0);
}

void CompositeGroupRow(const std::uint8_t* src, std::uint8_t* dst, unsigned count, unsigned inks, bool subtractive,
                       bool dstAlpha, int mode, const std::uint8_t* mask, unsigned constant,
                       bool backdropped) noexcept
{
    const unsigned srcStep = inks + 1, dstStep = inks + (dstAlpha ? 1 : 0);
    const bool nonSeparable = mode >= AGG::comp_op_hue && mode <= AGG::comp_op_luminosity;
    for (unsigned i = 0; i < count; ++i, src += srcStep, dst += dstStep) {
        const unsigned cover = mask ? (unsigned(mask[i]) * constant + 255) >> 8 : constant;
        if (cover == 0) continue;
        if (backdropped) {
            // The group's result already holds the backdrop: the group's
            // alpha and mask weigh between the two.
            for (unsigned c = 0; c < dstStep; ++c)
                dst[c] = std::uint8_t((int(dst[c]) * 255 + (int(src[c]) - int(dst[c])) * int(cover) + 127) / 255);
            continue;
        }
        const unsigned sa = src[inks];
        if (sa == 0) continue;
        const double k = cover <= 255 ? kLevelFractions[cover] : cover / 255.0;  // weight of the source
        const double as = kLevelFractions[sa] * k;                              // effective source alpha
        const double ab = dstAlpha ? kLevelFractions[dst[inks]] : 1.0;
        if (nonSeparable) {
            // Straight colours as RGB (gray thrice, CMY complemented).
            double cs[4], cb[4], blended[3];
            for (unsigned c = 0; c < inks; ++c) {
                cs[c] = std::min(1.0, kLevelFractions[src[c]] * k / as);
                cb[c] = ab > 0 ? std::min(1.0, kLevelFractions[dst[c]] / ab) : 0.0;
            }
            if (inks == 1) cs[1] = cs[2] = cs[0], cb[1] = cb[2] = cb[0];
            double rs[3], rb[3];
            for (unsigned c = 0; c < 3; ++c) {
                rs[c] = subtractive ? 1 - cs[c] : cs[c];
                rb[c] = subtractive ? 1 - cb[c] : cb[c];
            }
            BlendNonSeparable(mode, rb, rs, blended);
            double out[4];
            if (inks == 1) out[0] = Lum(blended);
            else
                for (unsigned c = 0; c < 3; ++c) out[c] = subtractive ? 1 - blended[c] : blended[c];
            if (inks == 4) out[3] = mode == AGG::comp_op_luminosity ? cs[3] : cb[3];
            for (unsigned c = 0; c < inks; ++c) {
                const double bp = kLevelFractions[dst[c]];
                const double r = (1 - as) * bp + as * ((1 - ab) * cs[c] + ab * out[c]);
                dst[c] = RoundedLevel(std::clamp(r, 0.0, 1.0) * 255.0);
            }
        } else {
            for (unsigned c = 0; c < inks; ++c) {
                const double sp = kLevelFractions[src[c]] * k;  // premultiplied at the effective alpha
                const double bp = kLevelFractions[dst[c]];
                double r;
                if (mode == AGG::comp_op_src || mode == AGG::comp_op_src_over) {
                    r = sp + bp * (1 - as);
                } else {
                    const double cs = std::min(1.0, sp / as);
                    const double cb = ab > 0 ? std::min(1.0, bp / ab) : 0.0;
                    const double blended =
                        subtractive ? 1 - BlendChannel(mode, 1 - cb, 1 - cs) : BlendChannel(mode, cb, cs);
                    r = (1 - as) * bp + as * ((1 - ab) * cs + ab * blended);
                }
                dst[c] = RoundedLevel(std::clamp(r, 0.0, 1.0) * 255.0);
            }
        }
        if (dstAlpha) dst[inks] = RoundedLevel(std::clamp(as + ab - as * ab, 0.0, 1.0) * 255.0);
    }
}

GroupTarget::~GroupTarget()
{
    if (run) run->EndGroup(*this);
    if (pool) pool->GiveBack(*this);
}

void FreeBytes::operator()(std::uint8_t* p) const noexcept
{
    if (mapped) munmap(p, mapped);
    else std::free(p);
}

namespace {

// Zeroed bytes whose pages are made only when first written. calloc clears
// memory it takes back from the heap byte by byte, and the heap keeps
// buffers of tens of megabytes once one was freed: a group nested in
// groups on a large page would then write all of each buffer, not the box
// it draws in. A large buffer is therefore mapped of its own.
std::unique_ptr<std::uint8_t, FreeBytes> ZeroedBytes(std::size_t bytes)
{
    constexpr std::size_t kMappedFrom = std::size_t(1) << 20;
    if (bytes >= kMappedFrom) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return {static_cast<std::uint8_t*>(p), FreeBytes{bytes}};
    }
    void* p = std::calloc(bytes ? bytes : 1, 1);
    if (!p) throw std::bad_alloc();
    return {static_cast<std::uint8_t*>(p), FreeBytes{}};
}

}  // namespace

GroupBuffers::Held GroupBuffers::Take(std::size_t pixelBytes, std::size_t maskBytes)
{
    held.reserve(kMaxHeld);  // GiveBack never allocates
    for (std::size_t i = held.size(); i-- > 0;) {
        if (held[i].pixelBytes != pixelBytes || held[i].maskBytes != maskBytes) continue;
        Held found = std::move(held[i]);
        held.erase(held.begin() + std::ptrdiff_t(i));
        return found;
    }
    // Lazily zeroed memory: only the pages a box touches are ever written.
    Held made;
    made.pixels = ZeroedBytes(pixelBytes);
    made.mask = ZeroedBytes(maskBytes);
    made.pixelBytes = pixelBytes, made.maskBytes = maskBytes;
    return made;
}

void GroupBuffers::GiveBack(GroupTarget& group) noexcept
{
    if (!group.pixels || !group.mask || !group.raster || held.size() >= kMaxHeld) return;
    RasterObjects& raster = *group.raster;
    const int x0 = group.written[0], y0 = group.written[1], x1 = group.written[2], y1 = group.written[3];
    for (int y = y0; y < y1; ++y)
        std::memset(raster.target.row_ptr(y) + std::size_t(x0) * group.pixelBytes, 0,
                    std::size_t(x1 - x0) * group.pixelBytes);
    // A soft mask writes the rows of the areas it was set in.
    for (int y = y0; y < y1; ++y) std::memset(raster.MaskRows().row_ptr(y) + x0, 0, std::size_t(x1 - x0));
    const int* t = raster.maskTouched;
    for (int y = t[1]; y < t[3]; ++y)
        if (t[0] < t[2]) std::memset(raster.MaskRows().row_ptr(y) + t[0], 0, std::size_t(t[2] - t[0]));
    Held kept;
    kept.pixels = std::move(group.pixels);
    kept.mask = std::move(group.mask);
    kept.pixelBytes = group.pixelBytesTotal, kept.maskBytes = group.maskBytes;
    group.raster.reset();
    held.push_back(std::move(kept));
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

bool ContentRunner::BeginGroup(GroupTarget& group, const double* box, const ColorSpacePtr& space)
{
    if (!r.raster || !(box[0] < box[2]) || !(box[1] < box[3])) return false;
    // Made, painted into and composited: its box counts as painted.
    r.painted += (box[2] - box[0]) * (box[3] - box[1]);
    int kind = r.colorKind, model = r.colorModel;
    if (space) {
        int best = 0;
        try {
            if (GetBestCSMatch(space, best) && GetColorModel(best) != r.colorModel &&
                GetCompNum(space) == Colors::GetCompNum(best))
                kind = best, model = GetColorModel(best);
        } catch (const Bast::Errors& e) {
            if (IsFatal(e)) throw;
            Warn(e);
        }
    }
    const unsigned inks = model == 20 ? 1 : model == 30 ? 3 : 4;
    const std::uint64_t pixels = std::uint64_t(r.width) * r.height;
    const std::uint64_t bytes = pixels * (inks + 1);
    if (pixels > kMaxRasterPixels || bytes > kMaxBufferBytes) {
        Warn(Bast::Errors(ToErrorInfo(ERR_NOT_ENOUGH_RESOURCES), kGroupFn, __LINE__, Bast::ToWStr(bytes)));
        return false;
    }
    GroupBuffers::Held buffers = c.groupBuffers.Take(std::size_t(bytes), std::size_t(pixels));
    group.pixels = std::move(buffers.pixels);
    group.mask = std::move(buffers.mask);
    group.pool = &c.groupBuffers;
    group.pixelBytesTotal = std::size_t(bytes), group.maskBytes = std::size_t(pixels);
    group.pixelBytes = inks + 1;
    const std::int32_t stride = -std::int32_t(r.width * group.pixelBytes);
    group.raster = std::make_unique<RasterObjects>(group.pixels.get(), r.width, r.height, stride, group.mask.get());
    group.x0 = int(std::floor(box[0])), group.y0 = int(std::floor(box[1]));
    group.x1 = int(std::ceil(box[2])), group.y1 = int(std::ceil(box[3]));
    group.written[0] = std::clamp(group.x0, 0, int(r.width)), group.written[1] = std::clamp(group.y0, 0, int(r.height));
    group.written[2] = std::clamp(group.x1, group.written[0], int(r.width));
    group.written[3] = std::clamp(group.y1, group.written[1], int(r.height));
    for (int y = group.y0; y < group.y1; ++y)
        std::memset(group.raster->MaskRows().row_ptr(y) + group.x0, 255, std::size_t(group.x1 - group.x0));
    group.savedBuffer = r.buffer;
    group.savedStride = r.stride;
    group.savedAlpha = r.alpha;
    std::memcpy(group.savedClip, r.deviceClip, sizeof group.savedClip);
    r.raster.swap(group.raster);
    r.buffer = group.pixels.get();
    r.stride = stride;
    r.alpha = true;
    // The group's pixels are whole, its render area the caller's within them.
    r.SetRenderArea(std::max(box[0], group.savedClip[0]), std::max(box[1], group.savedClip[1]),
                    std::min(box[2], group.savedClip[2]), std::min(box[3], group.savedClip[3]));
    group.savedKind = r.colorKind, group.savedModel = r.colorModel;
    group.run = this;
    if (model != r.colorModel) {
        // Drawing in the group's model: colours are converted anew.
        group.space = space;
        r.colorKind = kind, r.colorModel = model;
        c.colorCache.clear();
        if (!c.x.fillPattern && c.x.fillSpace) gs().fillColor = Convert(c.x.fillSpace, c.x.fillSpaceId, c.x.fillComponents);
        if (!c.x.strokePattern && c.x.strokeSpace)
            gs().strokeColor = Convert(c.x.strokeSpace, c.x.strokeSpaceId, c.x.strokeComponents);
    }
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
    if (r.colorModel != group.savedModel) c.colorCache.clear();
    r.colorKind = group.savedKind, r.colorModel = group.savedModel;
}

bool ContentRunner::StartFromBackdrop(GroupTarget& group)
{
    if (!group.run || group.space || !group.raster) return false;
    const unsigned inks = group.pixelBytes - 1;
    const unsigned from = inks + (group.savedAlpha ? 1 : 0);
    for (int y = group.y0; y < group.y1; ++y) {
        const std::uint8_t* p = group.raster->target.row_ptr(y) + std::size_t(group.x0) * from;
        std::uint8_t* q = r.raster->target.row_ptr(y) + std::size_t(group.x0) * group.pixelBytes;
        for (int x = group.x0; x < group.x1; ++x, p += from, q += group.pixelBytes) {
            std::memcpy(q, p, inks);
            q[inks] = group.savedAlpha ? p[inks] : 255;
        }
    }
    group.backdropped = true;
    return true;
}

bool ContentRunner::ShrinkToPainted(GroupTarget& group)
{
    const RasterObjects& drawn = *group.raster;
    const unsigned step = group.pixelBytes, at = group.pixelBytes - 1;
    int x0 = group.x1, x1 = group.x0, y0 = group.y1, y1 = group.y0;
    for (int y = group.y0; y < group.y1; ++y) {
        const std::uint8_t* row = drawn.target.row_ptr(y);
        int first = group.x0;
        while (first < group.x1 && row[std::size_t(first) * step + at] == 0) ++first;
        if (first == group.x1) continue;
        int last = group.x1 - 1;
        while (row[std::size_t(last) * step + at] == 0) --last;
        x0 = std::min(x0, first), x1 = std::max(x1, last + 1);
        y0 = std::min(y0, y), y1 = y + 1;
    }
    if (x0 >= x1) return false;
    group.x0 = x0, group.x1 = x1, group.y0 = y0, group.y1 = y1;
    return true;
}

void ContentRunner::CompositeGroup(GroupTarget& group, int mode, double alpha)
{
    if (!group.raster || group.run) return;
    const unsigned inks = r.colorModel == 20 ? 1 : r.colorModel == 30 ? 3 : 4;
    // The group's constant alpha as a byte, truncated: ca 0.5 weighs 127.
    const unsigned constant = alpha >= 1.0 ? 255u : alpha > 0.0 ? unsigned(alpha * 255.0) : 0u;
    const bool masked = c.x.softMask != nullptr;
    // Pixels the group left transparent change nothing (a group that starts
    // from its backdrop covers its box): only the box of what it painted is
    // converted and composited.
    if (!group.backdropped && !ShrinkToPainted(group)) return;
    // A group of another model: its box un-premultiplied, converted into the
    // target's model, premultiplied again, a band of rows at a time (so that
    // a tall group holds the conversion of one band, not of its whole box).
    const auto width = unsigned(group.x1 - group.x0);
    const unsigned band = group.space ? kImageBandLength : unsigned(group.y1 - group.y0);
    std::vector<std::uint8_t> straight, out, converted;
    boost::shared_array<unsigned char> table;
    for (int top = group.y0; top < group.y1; top += int(band)) {
        const auto rows = unsigned(std::min(group.y1 - top, int(band)));
        if (group.space && width > 0) {
            const unsigned from = group.pixelBytes - 1;
            const std::size_t pixels = std::size_t(width) * rows;
            straight.assign(pixels * from, 0);
            for (unsigned j = 0; j < rows; ++j) {
                const std::uint8_t* p = group.raster->target.row_ptr(top + int(j)) + std::size_t(group.x0) * (from + 1);
                std::uint8_t* q = straight.data() + std::size_t(j) * width * from;
                for (unsigned i = 0; i < width; ++i, p += from + 1, q += from)
                    for (unsigned k = 0; k < from; ++k)
                        q[k] = p[from] ? std::uint8_t(std::min(255u, p[k] * 255u / p[from])) : 0;
            }
            out.assign(pixels * inks, 0);
            if (!c.core->GetColors().ConvertImage(width, rows, 0, width, 0, rows, group.space, false, {}, 8,
                                                  std::int32_t(width * from), straight.data(), r.colorKind, false, 8,
                                                  std::int32_t(width * inks), out.data(), std::uint32_t(out.size()),
                                                  {}, {}, &table))
                CORVANE_THROW(ERR_INCONSISTENCY, kGroupFn, Bast::ToWStr(std::uint64_t(r.colorKind)));
            converted.resize(pixels * (inks + 1));
            for (std::size_t n = 0; n < pixels; ++n) {
                const unsigned a =
                    group.raster->target.row_ptr(top + int(n / width))[(group.x0 + n % width) * (from + 1) + from];
                for (unsigned k = 0; k < inks; ++k)
                    converted[n * (inks + 1) + k] = std::uint8_t((unsigned(out[n * inks + k]) * a + 127) / 255);
                converted[n * (inks + 1) + inks] = std::uint8_t(a);
            }
        }
        WithGroupFormat(r.colorModel, r.alpha, [&](auto kind) {
            using Format = typename decltype(kind)::type;
            using Color = typename Format::color_type;
            Format format(r.raster->target);
            format.comp_op(mode);
            format.backdropped(group.backdropped && !group.space);
            // The soft mask's bytes weigh the alpha byte of each pixel.
            AGG::amask_no_clip_u8 softMask(masked ? r.raster->MaskRows() : r.raster->maskRows);
            agg::pixfmt_amask_adaptor<Format, AGG::amask_no_clip_u8> adaptor(format, softMask);
            for (int y = top; y < top + int(rows); ++y) {
                const std::uint8_t* src =
                    group.space ? converted.data() + std::size_t(y - top) * width * (inks + 1)
                                : group.raster->target.row_ptr(y) + std::size_t(group.x0) * group.pixelBytes;
                const Color* colors = reinterpret_cast<const Color*>(src);
                if (masked) adaptor.blend_color_hspan(group.x0, y, width, colors, nullptr, agg::int8u(constant));
                else format.blend_color_hspan(group.x0, y, width, colors, nullptr, agg::int8u(constant));
            }
        });
    }
}

void ContentRunner::Blended(const std::function<void()>& paint, const std::array<double, 4>* user)
{
    const bool knocking = c.knockout && c.knockoutStart && r.raster && c.knockoutStart->target == r.raster.get();
    if ((c.x.blendMode == AGG::comp_op_src && !knocking) || !r.raster) return paint();
    GroupTarget group;
    double box[4] = {r.deviceClip[0], r.deviceClip[1], r.deviceClip[2], r.deviceClip[3]};
    // Only the paint's own box is drawn and composited.
    if (user) {
        // Two pixels more for the minimum stroke width and anti-aliasing.
        DeviceBox(*user, box);
        box[0] -= 2, box[1] -= 2, box[2] += 2, box[3] += 2;
    }
    ClipBox(box);
    if (knocking) return KnockedOut(paint, box);
    if (!BeginGroup(group, box)) return paint();
    paint();
    EndGroup(group);
    // The paint carried its own alpha into the group.
    CompositeGroup(group, c.x.blendMode, 1.0);
}

// An object in a knockout group is composited with the group's start, not
// with what the group's earlier objects painted. Drawn alone it gives its
// colour and opacity, drawn again at full opacity its shape f. Composited
// onto the start under its blend mode it gives X, and the group's pixel
// becomes X + (1 - f)(prev - start), in premultiplied values: the object
// over the start where its shape is whole, the earlier paint where it is
// absent (an isolated group starts from nothing).
void ContentRunner::KnockedOut(const std::function<void()>& paint, double* box)
{
    GroupTarget painted, shape;
    if (!BeginGroup(painted, box)) return paint();
    paint();
    EndGroup(painted);
    if (!BeginGroup(shape, box)) return CompositeGroup(painted, c.x.blendMode, 1.0);
    {
        const double fill = gs().fillAlpha, stroke = gs().strokeAlpha;
        gs().fillAlpha = gs().strokeAlpha = 1;
        struct Back {
            Renderer::GraphicsState& state;
            double fill, stroke;
            ~Back() { state.fillAlpha = fill, state.strokeAlpha = stroke; }
        } back{gs(), fill, stroke};
        paint();
    }
    EndGroup(shape);
    const Renderer::ContentState::KnockoutStart& start = *c.knockoutStart;
    const unsigned bytes = painted.pixelBytes, inks = bytes - 1;
    if (bytes != shape.pixelBytes || !r.alpha || shape.x0 >= shape.x1)
        return CompositeGroup(painted, c.x.blendMode, 1.0);
    const bool masked = c.x.softMask != nullptr;
    const std::size_t count = std::size_t(shape.x1 - shape.x0);
    std::vector<std::uint8_t> over(count * bytes), under(count * bytes);
    for (int y = shape.y0; y < shape.y1; ++y) {
        // Only the pixels the object covers change: the row's span from its
        // first to its last pixel of shape (none on many rows of a small or
        // slanted object's box).
        const std::uint8_t* const f = shape.raster->target.row_ptr(y) + std::size_t(shape.x0) * bytes;
        std::size_t lo = 0, hi = count;
        while (lo < hi && f[lo * bytes + inks] == 0) ++lo;
        while (hi > lo && f[(hi - 1) * bytes + inks] == 0) --hi;
        if (lo == hi) continue;
        const std::size_t spanBytes = (hi - lo) * bytes;
        const int x0 = shape.x0 + int(lo), x1 = shape.x0 + int(hi);
        // The start under the span (zero outside the group's box).
        std::fill(under.begin(), under.begin() + std::ptrdiff_t(spanBytes), 0);
        if (!start.pixels.empty() && y >= start.y0 && y < start.y1 && start.pixelBytes == bytes) {
            const int from = std::max(x0, start.x0), to = std::min(x1, start.x1);
            if (from < to)
                std::memcpy(under.data() + std::size_t(from - x0) * bytes,
                            start.pixels.data() + (std::size_t(y - start.y0) * std::size_t(start.x1 - start.x0) +
                                                   std::size_t(from - start.x0)) * bytes,
                            std::size_t(to - from) * bytes);
        }
        std::copy(under.begin(), under.begin() + std::ptrdiff_t(spanBytes), over.begin());
        const std::uint8_t* p = painted.raster->target.row_ptr(y) + std::size_t(x0) * bytes;
        const std::uint8_t* mask = masked ? r.raster->MaskRows().row_ptr(y) + x0 : nullptr;
        CompositeGroupRow(p, over.data(), unsigned(hi - lo), inks, r.colorModel == 40, true, c.x.blendMode, mask, 255);
        std::uint8_t* g = r.raster->target.row_ptr(y) + std::size_t(x0) * bytes;
        const std::uint8_t* fs = f + lo * bytes;
        for (std::size_t i = 0; i < hi - lo; ++i) {
            const unsigned shapeLevel = fs[i * bytes + inks];
            if (shapeLevel == 0) continue;
            for (unsigned k = 0; k <= inks; ++k) {
                const std::size_t at = i * bytes + k;
                const double v = over[at] + kLevelFractions[255 - shapeLevel] * (double(g[at]) - under[at]);
                g[at] = RoundedLevel(std::clamp(v, 0.0, 255.0));
            }
        }
    }
}

// ---- the page group

namespace {

bool BlendsIn(const Renderer::ResourcesHandle& handle, std::vector<const void*>& seen, unsigned depth)
{
    if (!handle || depth > 8 || seen.size() > 256) return false;
    if (std::find(seen.begin(), seen.end(), handle.GetRep()) != seen.end()) return false;
    seen.push_back(handle.GetRep());
    ADP::Memory::AutoLockPtr pin(handle);
    const ADP::Dictionary_Resource& res = *handle;
    if (res.extGState)
        for (const auto& [name, state] : res.extGState->entries) {
            if (!state) continue;
            ADP::Memory::AutoLockPtr statePin(state);
            const COS::ObjectPtr& src = state->GetSource();
            if (!src || !src->IsDictionary()) continue;
            const COS::ObjectPtr bm = src->GetDictionary().Get("BM");
            if (!bm) continue;
            const bool plain = bm->IsName() && (bm->Text() == "Normal" || bm->Text() == "Compatible");
            if (!plain) return true;
        }
    if (res.xObject)
        for (const auto& [name, form] : res.xObject->entries3) {
            if (!form) continue;
            ADP::Memory::AutoLockPtr formPin(form);
            if (BlendsIn(form->resources, seen, depth + 1)) return true;
        }
    if (res.pattern)
        for (const auto& [name, pattern] : res.pattern->entries1) {
            if (!pattern) continue;
            ADP::Memory::AutoLockPtr patternPin(pattern);
            if (BlendsIn(pattern->resources, seen, depth + 1)) return true;
        }
    return false;
}

// The same question asked of the objects as the file has them: only each
// graphics state's /BM and the resources of forms and patterns are read, and
// each indirect object once. Bounded as the typed walk is: eight levels of
// nesting and 256 resource dictionaries.
class FileBlendWalk {
public:
    explicit FileBlendWalk(ADP::Document& store_) : store(store_) {}

    bool Resources(const COS::ObjectPtr& value, unsigned depth)
    {
        if (depth > 8 || dictionaries > 256) return false;
        const COS::ObjectPtr res = Resolve(value, true);
        if (!res || !res->IsDictionary()) return false;
        ++dictionaries;
        const COS::Dictionary& dict = res->GetDictionary();
        if (const COS::ObjectPtr states = Resolve(dict.Get("ExtGState"), false); states && states->IsDictionary())
            for (const auto& entry : states->GetDictionary()) {
                const COS::ObjectPtr state = Resolve(entry.value, true);
                if (!state || !state->IsDictionary()) continue;
                const COS::ObjectPtr bm = Resolve(state->GetDictionary().Get("BM"), false);
                if (!bm) continue;
                const bool plain = bm->IsName() && (bm->Text() == "Normal" || bm->Text() == "Compatible");
                if (!plain) return true;
            }
        if (const COS::ObjectPtr forms = Resolve(dict.Get("XObject"), false); forms && forms->IsDictionary())
            for (const auto& entry : forms->GetDictionary()) {
                const COS::ObjectPtr form = Resolve(entry.value, true);
                if (!form || !form->IsStream()) continue;
                const COS::Dictionary& fd = form->GetDictionary();
                const COS::ObjectPtr subtype = fd.Get("Subtype");
                if (!subtype || !subtype->IsName("Form")) continue;
                if (Resources(fd.Get("Resources"), depth + 1)) return true;
            }
        if (const COS::ObjectPtr patterns = Resolve(dict.Get("Pattern"), false); patterns && patterns->IsDictionary())
            for (const auto& entry : patterns->GetDictionary()) {
                const COS::ObjectPtr pattern = Resolve(entry.value, true);
                if (!pattern || !pattern->IsStream()) continue;
                if (Resources(pattern->GetDictionary().Get("Resources"), depth + 1)) return true;
            }
        return false;
    }

private:
    // The value itself, or the object a reference names; null for an
    // object that cannot be read or, with once, one looked at before.
    COS::ObjectPtr Resolve(const COS::ObjectPtr& value, bool once)
    {
        if (!value || !value->IsReference()) return value;
        const COS::ObjID id = value->GetID();
        if (once && !visited.insert({id.number, id.generation}).second) return nullptr;
        COS::ObjectPtr found;
        const Bast::Errors errors = store.PeekClassState(value, found);
        if (!errors.empty()) {
            if (IsFatal(errors)) throw errors;
            return nullptr;
        }
        return found;
    }

    ADP::Document& store;
    std::set<std::pair<std::uint64_t, std::uint16_t>> visited;
    unsigned dictionaries = 0;
};

}  // namespace

bool ContentRunner::UsesBlendModes(ADP::Document& store, const Renderer::ResourcesHandle& resources)
{
    std::vector<const void*> seen;
    try {
        if (!resources) return false;
        // A change in memory may sit in a direct dictionary the file's
        // view does not show: the typed objects answer then.
        COS::ObjectPtr source;
        if (!store.IsModified()) {
            ADP::Memory::AutoLockPtr pin(resources);
            source = resources->GetSource();
        }
        if (source) return FileBlendWalk(store).Resources(source, 0);
        return BlendsIn(resources, seen, 0);
    } catch (const Bast::Errors& e) {
        if (IsFatal(e)) throw;
        return false;
    }
}

// ---- soft masks

void ContentRunner::ApplySoftMask()
{
    if (!r.raster) return;
    RasterObjects& raster = *r.raster;
    const SoftMaskValues* mask = c.x.softMask.get();
    // Only the render area is ever drawn in: the rows are written there.
    const int w = int(r.width), h = int(r.height);
    const int a[4] = {std::clamp(int(std::floor(r.deviceClip[0])), 0, w), std::clamp(int(std::floor(r.deviceClip[1])), 0, h),
                      std::clamp(int(std::ceil(r.deviceClip[2])), 0, w), std::clamp(int(std::ceil(r.deviceClip[3])), 0, h)};
    // A graphics state that sets the mask the rows hold already (commonly
    // /SMask /None, again and again) writes nothing.
    if (raster.maskKnown && raster.maskHeld == c.x.softMask && raster.maskArea[0] <= a[0] &&
        raster.maskArea[1] <= a[1] && raster.maskArea[2] >= a[2] && raster.maskArea[3] >= a[3])
        return;
    raster.maskKnown = false;
    // Rows not made yet are 255 already.
    if (mask || raster.MaskRowsMade()) {
        AGG::row_accessor<unsigned char>& rows = raster.MaskRows();
        for (int y = a[1]; y < a[3]; ++y) {
            std::uint8_t* row = rows.row_ptr(y);
            if (!mask) {
                std::memset(row + a[0], 255, std::size_t(a[2] - a[0]));
                continue;
            }
            const bool inRows = y >= mask->y0 && y < mask->y1;
            const int from = inRows ? std::clamp(mask->x0, a[0], a[2]) : a[2];
            const int to = inRows ? std::clamp(mask->x1, from, a[2]) : a[2];
            std::memset(row + a[0], mask->outside, std::size_t(from - a[0]));
            if (from < to)
                std::memcpy(row + from,
                            mask->values.data() + std::size_t(y - mask->y0) * std::size_t(mask->x1 - mask->x0) +
                                std::size_t(from - mask->x0),
                            std::size_t(to - from));
            std::memset(row + to, mask->outside, std::size_t(a[2] - to));
        }
        if (a[0] < a[2] && a[1] < a[3]) {
            int* t = raster.maskTouched;
            if (t[0] >= t[2] || t[1] >= t[3]) {
                std::copy(a, a + 4, t);
            } else {
                t[0] = std::min(t[0], a[0]), t[1] = std::min(t[1], a[1]);
                t[2] = std::max(t[2], a[2]), t[3] = std::max(t[3], a[3]);
            }
        }
    }
    raster.maskHeld = c.x.softMask;
    std::copy(a, a + 4, raster.maskArea);
    raster.maskKnown = true;
}

void ContentRunner::LoadSoftMask(const SwapablePtr<ADP::Dictionary_SoftMask>& handle)
{
    if (!handle || !r.raster) {
        c.x.softMask.reset();
        return ApplySoftMask();
    }
    ADP::Memory::AutoLockPtr pin(handle);
    const ADP::Dictionary_SoftMask& sm = *handle;
    if (!sm.g) CORVANE_THROW(ERR_PDF_STRUCTURE, kSoftMaskFn, L"G");
    // A mask drawn inside the groups of too many masks is left out, as
    // content nested too deep is.
    if (c.softMaskDepth >= Renderer::ContentState::kMaxNestedSoftMasks) {
        Warn(Bast::Errors(ToErrorInfo(ERR_PDF_STRUCTURE), "Corvane::Varn::DAL::Rendering::Renderer::EnterNested",
                          __LINE__, L"soft mask"));
        return;
    }
    Nesting entry(*this, sm.g.GetRep(), "soft mask");
    if (!entry) return;
    struct Depth {
        unsigned& depth;
        explicit Depth(unsigned& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth{c.softMaskDepth};
    ADP::Memory::AutoLockPtr formPin(sm.g);
    const ADP::Stream_XObject_Form& form = *sm.g;
    const bool luminosity = sm.s == ADP::Dictionary_SoftMask::Luminosity;
    const bool transparency = form.group && form.group->s == ADP::Dictionary_GroupAttributes::Transparency;
    if (!transparency)
        Warn(Bast::Errors(ToErrorInfo(ERR_PDF_UNSUPPORTED_FEATURE), kSoftMaskFn, __LINE__, L"Group"));
    // A luminosity mask draws in its group's colour space (in the target's
    // when the group has none, or one of no other model).
    GroupTarget group;
    std::array<double, 4> bbox{0, 0, 0, 0};
    const std::array<double, 4> whole{r.deviceClip[0], r.deviceClip[1], r.deviceClip[2], r.deviceClip[3]};
    double box[4] = {whole[0], whole[1], whole[2], whole[3]};
    // The mask's group is drawn only where its values can differ from the
    // empty group's and can be used: inside its form's BBox (which clips
    // the form) and inside the clip (the mask lasts no longer than the
    // graphics state it is set in, whose clip can only shrink meanwhile).
    {
        const std::array<double, 6> m = form.GetDrawingMatrix();
        std::array<double, 4> user{0, 0, 0, 0};
        if (c.options->applyClipping && form.GetDrawingBBox(user)) {
            const agg::trans_affine ctm = gs().ctm;
            gs().ctm.premultiply(agg::trans_affine(m[0], m[1], m[2], m[3], m[4], m[5]));
            DeviceBox(user, box);
            gs().ctm = ctm;
        } else {
            ClipBox(box);
        }
        // Nothing can be drawn there: one pixel stands for the empty group,
        // so that the mask is still made (the empty group's value
        // everywhere).
        if (!(box[0] < box[2]) || !(box[1] < box[3])) {
            box[0] = whole[0], box[1] = whole[1];
            box[2] = std::min(whole[0] + 1, whole[2]), box[3] = std::min(whole[1] + 1, whole[3]);
        }
    }
    // Colours set before the mask are the caller's: kept in the target's
    // model whatever the group converts them to.
    const auto fillColor = gs().fillColor, strokeColor = gs().strokeColor;
    struct Colours {
        ContentRunner& run;
        const decltype(fillColor)& fill;
        const decltype(strokeColor)& stroke;
        ~Colours() { run.gs().fillColor = fill, run.gs().strokeColor = stroke; }
    } colours{*this, fillColor, strokeColor};
    if (!BeginGroup(group, box, luminosity && transparency ? form.group->cs : ColorSpacePtr{})) return;
    const unsigned inks = group.pixelBytes - 1;

    // The backdrop in the group's model: BC in the group's space, else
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
        const std::array<double, 6> m = form.GetDrawingMatrix();
        const bool boxed = form.GetDrawingBBox(bbox);
        const std::shared_ptr<Content> content = c.core->GetContent(sm.g);
        if (!content) CORVANE_THROW(ERR_PDF_STRUCTURE, kSoftMaskFn, L"G");
        NestedState nested(*this, true);
        const Renderer::ResourcesHandle own = form.resources;
        struct Plain {
            Renderer::ContentState& state;
            bool saved;
            ~Plain()
            {
                state.plainDevice = saved;
                state.colorCache.clear();
            }
        } plain{c, c.plainDevice};
        c.plainDevice = luminosity;
        c.colorCache.clear();
        c.x.softMask.reset();
        c.x.blendMode = AGG::comp_op_src;
        gs().fillAlpha = gs().strokeAlpha = 1;
        r.ProcessOperator_cm(agg::trans_affine(m[0], m[1], m[2], m[3], m[4], m[5]));
        c.baseMatrix = gs().ctm;
        if (boxed && c.options->applyClipping) ClipToBox(bbox[0], bbox[1], bbox[2], bbox[3]);
        if (own) c.resources = &own;
        // The group is the mask's own drawing: the monitor of the content
        // that sets the mask neither hears of its operators nor vetoes them.
        Process(content->GetOperators(), nullptr, nullptr);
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
    // The values are kept over the group's box only.
    auto values = std::make_shared<SoftMaskValues>();
    values->outside = value(empty);
    values->x0 = std::clamp(group.x0, 0, int(r.width)), values->y0 = std::clamp(group.y0, 0, int(r.height));
    values->x1 = std::clamp(group.x1, values->x0, int(r.width));
    values->y1 = std::clamp(group.y1, values->y0, int(r.height));
    values->values.resize(std::size_t(values->x1 - values->x0) * std::size_t(values->y1 - values->y0));
    const RasterObjects& drawn = *r.raster;  // still the group's raster
    std::uint8_t* out = values->values.data();
    for (int y = values->y0; y < values->y1; ++y) {
        const std::uint8_t* p = drawn.target.row_ptr(y) + std::size_t(values->x0) * group.pixelBytes;
        for (int x = values->x0; x < values->x1; ++x, p += group.pixelBytes, ++out) *out = value(p);
    }
    EndGroup(group);
    c.x.softMask = std::move(values);
    ApplySoftMask();
}

}  // namespace Corvane::Varn::DAL::Rendering

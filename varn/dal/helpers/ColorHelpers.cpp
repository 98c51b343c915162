/*
 * Converts colours between ICC profiles through Little CMS and supplies the ink arithmetic for
 * special colorants. Single colours go through ColorOne, while arrays go through GetColors or
 * GetColorArray, the latter handing its transform to GetColorArrayThrough. The conversions read
 * input in Little CMS's own double units, so source inks of CMYK run 0..100. Except in GetColors,
 * results other than Lab are brought to 0..1 afterwards. The tint and colorant functions use no
 * profile and work on plain 0..1 values.
 */
#include "varn/dal/helpers/ColorHelpers.h"

#include <lcms2.h>

#include <algorithm>
#include <memory>

#include "varn/Errors.h"

namespace Corvane::Varn::DAL {

namespace {

// Little CMS transforms are untyped handles, so unique_ptr<void> needs this deleter to free them,
// also when an exception leaves the function.
struct ColorTransformCloser {
    void operator()(void* t) const noexcept { cmsDeleteTransform(t); }
};
using ColorTransform = std::unique_ptr<void, ColorTransformCloser>;

double ColorUnit(double v) noexcept { return v < 0 ? 0 : v > 1 ? 1 : v; }

void ColorOne(const char* name, cmsHPROFILE src, const double* in, cmsHPROFILE dst, std::uint32_t dstFormat,
              std::vector<double>& out, std::uint32_t n)
{
    if (!src || !dst || !in || n == 0) CORVANE_THROW(ERR_WRONG_PARAM, name);
    const std::uint32_t srcFormat = GetLCMSFormat(src, false);
    // A dstFormat of 0 means the format follows the destination profile, as GetIccColor asks.
    if (dstFormat == 0) dstFormat = GetLCMSFormat(dst, false);
    // Guards the size of out: with a CMYK destination and n = 3 the format has 4 channels, and the
    // transform would write past the end.
    if (T_CHANNELS(dstFormat) != n) CORVANE_THROW(ERR_WRONG_PARAM, name, Bast::ToWStr(n));
    out.assign(n, 0.0);
    ColorTransform t(cmsCreateTransform(src, srcFormat, dst, dstFormat, INTENT_RELATIVE_COLORIMETRIC, 0));
    // Creation fails, for example, when the fixed format does not fit the profile, such as
    // GetRGBColor with a CMYK destination. By then out has already been overwritten with zeros.
    if (!t) CORVANE_THROW(ERR_WRONG_PARAM, name);
    cmsDoTransform(t.get(), in, out.data(), 1);
    const cmsColorSpaceSignature space = cmsGetColorSpace(dst);
    // Lab leaves before the clamp, which would squash an L of 50 to 1.
    if (T_COLORSPACE(dstFormat) == PT_Lab) return;
    // Little CMS gives CMYK doubles as percentages: an ink of 45 becomes 0.45.
    const double divisor = space == cmsSigCmykData ? 100.0 : 1.0;
    for (double& v : out) v = ColorUnit(v / divisor);
}

}  // namespace

std::int32_t KindColorModel(CSKind kind)
{
    switch (kind) {
        case 1: case 2: return ColorModelGray;
        case 3: case 4: case 5: return ColorModelRGB;
        case 6: return ColorModelCMYK;
        default: CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::DAL::GetColorModel", Bast::ToWStr(kind));
    }
}

double Clip(double x, double lo, double hi)
{
    // Equal bounds are allowed and give that one value; only reversed bounds raise.
    if (lo > hi) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Clip");
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}

std::int32_t GetBPC(std::int8_t bits)
{
    if (bits == 8 || bits == 16) return bits;
    CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::GetBPC", Bast::ToWStr(int(bits)));
}

std::uint32_t GetLCMSFormat(cmsHPROFILE profile, bool withExtra)
{
    constexpr const char* name = "Corvane::Varn::DAL::GetLCMSFormat";
    if (!profile) CORVANE_THROW(ERR_WRONG_PARAM, name);
    std::uint32_t f;
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    switch (space) {
        case cmsSigGrayData: f = TYPE_GRAY_DBL; break;
        case cmsSigRgbData: f = TYPE_RGB_DBL; break;
        case cmsSigCmykData: f = TYPE_CMYK_DBL; break;
        case cmsSigLabData: f = TYPE_Lab_DBL; break;
        default: CORVANE_THROW(ERR_WRONG_PARAM, name, Bast::ToWStr(static_cast<unsigned>(space)));
    }
    // The extra channel makes each pixel one double longer, so RGB takes 4 doubles. It does not
    // change T_CHANNELS, which counts colour channels only.
    return withExtra ? (f | EXTRA_SH(1)) : f;
}

std::uint32_t ProfileComponents(cmsHPROFILE profile) noexcept
{
    // Being noexcept, this reports a null profile or another colour space as 0. Callers that
    // divide by the result or size buffers with it must test for that.
    if (!profile) return 0;
    switch (cmsGetColorSpace(profile)) {
        case cmsSigGrayData: return 1;
        case cmsSigRgbData: case cmsSigLabData: return 3;
        case cmsSigCmykData: return 4;
        default: return 0;
    }
}

double GetTint(CSKind kind, double tint)
{
    // A tint is an amount of ink. CMYK takes it as it is, while gray and RGB measure light and
    // take the complement: 0.3 becomes 0.7.
    switch (KindColorModel(kind)) {
        case ColorModelCMYK: return tint;
        default: return 1 - tint;
    }
}

void GetTint(CSKind kind, const double* tints, std::uint32_t count, double* out)
{
    const std::int32_t model = KindColorModel(kind);
    const int comps = model == ColorModelGray ? 1 : model == ColorModelRGB ? 3 : 4;
    // out must hold count times the component count. For an RGB kind a tint of 0.25 writes 0.75
    // three times; for CMYK it writes 0.25 to all four inks.
    for (std::uint32_t i = 0; i < count; ++i)
        for (int c = 0; c < comps; ++c) *out++ = model == ColorModelCMYK ? tints[i] : 1 - tints[i];
}

// No ink at all: 0 for CMYK, and full light, 1, for gray and RGB.
double GetNone(CSKind kind) { return KindColorModel(kind) == ColorModelCMYK ? 0.0 : 1.0; }

void GetNone(CSKind kind, double* out, std::uint32_t count)
{
    const double v = GetNone(kind);
    // count is the number of values here, not of pixels as in the tint version: 10 RGB pixels need
    // 30.
    for (std::uint32_t i = 0; i < count; ++i) out[i] = v;
}

bool AreAllColorantsNone(const std::vector<std::string>& names)
{
    // An empty list gives true, and the comparison is case-sensitive.
    for (const std::string& n : names)
        if (n != "None") return false;
    return true;
}

bool MapProcessColorants(const std::vector<std::string>& names, std::vector<std::int32_t>& map)
{
    static const char* const process[] = {"Cyan", "Magenta", "Yellow", "Black"};
    map.clear();
    for (const std::string& n : names) {
        std::int32_t index = -1;
        for (std::int32_t i = 0; i < 4; ++i)
            if (n == process[i]) index = i;
        // One name outside the four inks, "None" included, rejects the whole list and leaves map
        // empty. {"Black", "Cyan"} succeeds with {3, 0}.
        if (index < 0) {
            map.clear();
            return false;
        }
        map.push_back(index);
    }
    return true;
}

void ScatterColorantsToCMYK(const std::vector<double>& in, const std::vector<std::int32_t>& map,
                            std::vector<double>& out)
{
    out.assign(4, 0.0);
    // With map {3, 0}, input {0.2, 0.9} gives {0.9, 0, 0, 0.2}: inks not named stay 0. The mask
    // keeps the index within the four values. in and out must be different vectors, as out is
    // cleared first.
    for (std::size_t i = 0; i < map.size() && i < in.size(); ++i) out[std::size_t(map[i]) & 3] = in[i];
}

void ScatterColorantsToCMYK(const double* in, const std::vector<std::int32_t>& map, double* out,
                            std::uint64_t outLength)
{
    // outLength counts doubles. A length of 10 gives 2 colours and leaves the last 2 values
    // untouched; in must hold map.size() values for each colour.
    const std::uint64_t colours = outLength / 4;
    for (std::uint64_t c = 0; c < colours; ++c) {
        double* o = out + 4 * c;
        o[0] = o[1] = o[2] = o[3] = 0;
        for (std::size_t i = 0; i < map.size(); ++i) o[std::size_t(map[i]) & 3] = in[i];
        in += map.size();
    }
}

void GetGrayColor(cmsHPROFILE src, const double* in, cmsHPROFILE dst, std::vector<double>& out)
{
    ColorOne("Corvane::Varn::DAL::GetGrayColor", src, in, dst, TYPE_GRAY_DBL, out, 1);
}
void GetRGBColor(cmsHPROFILE src, const double* in, cmsHPROFILE dst, std::vector<double>& out)
{
    ColorOne("Corvane::Varn::DAL::GetRGBColor", src, in, dst, TYPE_RGB_DBL, out, 3);
}
void GetCMYKColor(cmsHPROFILE src, const double* in, cmsHPROFILE dst, std::vector<double>& out)
{
    ColorOne("Corvane::Varn::DAL::GetCMYKColor", src, in, dst, TYPE_CMYK_DBL, out, 4);
}
void GetLABColor(cmsHPROFILE src, const double* in, cmsHPROFILE dst, std::vector<double>& out)
{
    ColorOne("Corvane::Varn::DAL::GetLABColor", src, in, dst, TYPE_Lab_DBL, out, 3);
}
void GetIccColor(cmsHPROFILE src, const double* in, cmsHPROFILE dst, std::vector<double>& out, std::uint32_t n)
{
    // The only one of these wrappers without a fixed format: n has to equal the channel count of
    // the destination profile.
    ColorOne("Corvane::Varn::DAL::GetIccColor", src, in, dst, 0, out, n);
}

void GetColors(std::uint64_t count, cmsHPROFILE src, const double* in, cmsHPROFILE dst, double* out)
{
    constexpr const char* name = "Corvane::Varn::DAL::GetColors";
    if (!src || !dst || !in || !out) CORVANE_THROW(ERR_WRONG_PARAM, name);
    ColorTransform t(cmsCreateTransform(src, GetLCMSFormat(src, false), dst, GetLCMSFormat(dst, false),
                                        INTENT_RELATIVE_COLORIMETRIC, 0));
    if (!t) CORVANE_THROW(ERR_WRONG_PARAM, name);
    const std::uint32_t inComps = ProfileComponents(src), outComps = ProfileComponents(dst);
    // cmsDoTransform takes a 32-bit pixel count, so a larger job is split into blocks of 16777216
    // pixels. One pixel more than that makes two calls, the second for a single pixel.
    constexpr std::uint64_t chunk = std::uint64_t{1} << 24;
    for (std::uint64_t done = 0; done < count; done += chunk) {
        const std::uint64_t now = std::min(chunk, count - done);
        cmsDoTransform(t.get(), in + done * inComps, out + done * outComps, static_cast<cmsUInt32Number>(now));
    }
}

void GetColorArray(std::uint32_t count, cmsHPROFILE src, const double* in, cmsHPROFILE dst, double* out)
{
    constexpr const char* name = "Corvane::Varn::DAL::GetColorArray";
    if (!src || !dst || !in || !out) CORVANE_THROW(ERR_WRONG_PARAM, name);
    const std::uint32_t inComps = ProfileComponents(src), outComps = ProfileComponents(dst);
    // Tested before the call below, which divides count by inComps.
    if (inComps == 0 || outComps == 0) CORVANE_THROW(ERR_WRONG_PARAM, name);
    ColorTransform t(cmsCreateTransform(src, GetLCMSFormat(src, false), dst, GetLCMSFormat(dst, false),
                                        INTENT_RELATIVE_COLORIMETRIC, 0));
    if (!t) CORVANE_THROW(ERR_WRONG_PARAM, name);
    GetColorArrayThrough(t.get(), count, inComps, in, dst, out);
}

void GetColorArrayThrough(void* transform, std::uint32_t count, std::uint32_t inComps, const double* in,
                          cmsHPROFILE dst, double* out)
{
    constexpr const char* name = "Corvane::Varn::DAL::GetColorArrayThrough";
    if (!transform || !dst || !in || !out || inComps == 0) CORVANE_THROW(ERR_WRONG_PARAM, name);
    const std::uint32_t outComps = ProfileComponents(dst);
    if (outComps == 0) CORVANE_THROW(ERR_WRONG_PARAM, name);
    // Leftover values that do not fill a pixel are ignored: 10 values of RGB make 3 pixels. For a
    // CMYK destination out then needs 12 doubles.
    const std::uint32_t pixels = count / inComps;
    // The transform stays the caller's and is not freed here. It must have been made for this same
    // dst, because the scaling below is chosen from dst alone.
    cmsDoTransform(transform, in, out, pixels);
    const cmsColorSpaceSignature space = cmsGetColorSpace(dst);
    if (space == cmsSigLabData) return;
    const double divisor = space == cmsSigCmykData ? 100.0 : 1.0;
    // The product is taken in 64 bits, as pixels times 4 can exceed 32.
    for (std::uint64_t i = 0; i < std::uint64_t(pixels) * outComps; ++i) out[i] = ColorUnit(out[i] / divisor);
}

std::uint32_t GetRowBytes(std::uint32_t width, std::uint8_t components, std::uint8_t bitsPerComponent)
{
    const std::uint64_t bits = std::uint64_t(width) * components * bitsPerComponent;
    // Adding 7 rounds up to whole bytes: 10 pixels of 3 one-bit components are 30 bits, and 37 / 8
    // gives 4 bytes. A width of 2^30 with four 8-bit components needs 2^32 bytes and raises.
    const std::uint64_t bytes = (bits + 7) / 8;
    if (bytes > 0xFFFFFFFFull)
        CORVANE_THROW(ERR_OUT_OF_RANGE, "Corvane::Varn::DAL::GetRowBytes", Bast::ToWStr(width));
    return static_cast<std::uint32_t>(bytes);
}

}  // namespace Corvane::Varn::DAL

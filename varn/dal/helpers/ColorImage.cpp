// Whole-image conversion of the colour manager: direct copies between equal
// device spaces, tables for sources of at most 256 pixel values, and a
// per-pixel path whose rows run in parallel.
#include "varn/dal/helpers/Colors.h"

#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "varn/Errors.h"
#include "varn/adp/ColorSpace.h"
#include "varn/dal/helpers/SampleConversions.h"

namespace Corvane::Varn::DAL {

namespace {

constexpr const char* kImageName = "Corvane::Varn::DAL::Colors::ConvertImage";
using ImgCS = ADP::ColorSpace;

std::atomic<int> gImageRowThreads{0};
// Pixels below which an image's rows are converted on the calling thread.
constexpr std::uint64_t kParallelImageSamples = 1u << 16;

// A value of 0..1 as a byte (clamped, a number that is not one as 0).
inline std::uint8_t ByteOf(double v) noexcept
{
    v = std::isnan(v) ? 0 : v < 0 ? 0 : v > 1 ? 1 : v;
    // At least one half: the truncation is the floor.
    return static_cast<std::uint8_t>(static_cast<unsigned>(v * 255 + 0.5));
}

void ImagePut(std::uint8_t* row, std::uint64_t index, unsigned bits, double v) noexcept
{
    if (bits == 8) {
        row[index] = ByteOf(v);
    } else {
        v = std::isnan(v) ? 0 : v < 0 ? 0 : v > 1 ? 1 : v;
        const auto s = static_cast<std::uint32_t>(std::floor(v * 65535 + 0.5));
        row[2 * index] = static_cast<std::uint8_t>(s >> 8);
        row[2 * index + 1] = static_cast<std::uint8_t>(s);
    }
}

std::size_t ImageCount(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t r;
    if (__builtin_mul_overflow(a, b, &r) || r > 0xFFFFFFFFull) throw std::bad_alloc();
    return static_cast<std::size_t>(r);
}

}  // namespace

struct Colors::ImageJob {
    std::uint32_t width, height, x, columns, y, rows;
    bool srcAlpha;
    const std::vector<double>* decode;
    std::uint8_t bits;
    std::int32_t srcStride;
    const std::uint8_t* src;
    CSKind dstKind;
    bool dstAlpha;
    std::uint32_t dstBits;
    std::int32_t dstStride;
    std::uint8_t* dst;
    std::uint32_t dstSize;
    boost::shared_array<unsigned char>* tableCache;
};

void Colors::SetRowThreads(int threads) noexcept { gImageRowThreads = threads < 0 ? 0 : threads; }

bool Colors::ConvertImage(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t columns,
                          std::uint32_t y, std::uint32_t rows, ColorSpacePtr colorSpace, bool srcAlpha,
                          const std::vector<double>& decode, std::uint8_t bitsPerComponent, std::int32_t srcStride,
                          const std::uint8_t* src, CSKind dstKind, bool dstAlpha, std::uint32_t dstBitsPerComponent,
                          std::int32_t dstStride, std::uint8_t* dst, std::uint32_t dstSize, FunctionPtr, FunctionPtr,
                          boost::shared_array<unsigned char>* tableCache) const
{
    if (!colorSpace) CORVANE_THROW(ERR_WRONG_PARAM, kImageName);
    ADP::Memory::AutoLockPtr pin(colorSpace);
    const ImgCS& cs = *colorSpace.Get();
    const std::uint32_t srcComps = GetCompNum(colorSpace) + (srcAlpha ? 1 : 0);
    const std::uint32_t dstComps = GetCompNum(dstKind) + (dstAlpha ? 1 : 0);
    if (!decode.empty() && decode.size() != 2 * std::size_t(srcComps))
        CORVANE_THROW(ERR_WRONG_PARAM, kImageName, Bast::ToWStr(static_cast<unsigned long long>(decode.size())));
    const unsigned b = bitsPerComponent;
    if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16) CORVANE_THROW(ERR_WRONG_PARAM, kImageName);
    if (!src || width == 0 || height == 0) CORVANE_THROW(ERR_WRONG_PARAM, kImageName);
    if (columns == 0 || std::uint64_t(x) + columns > width) CORVANE_THROW(ERR_WRONG_PARAM, kImageName);
    if (rows == 0 || std::uint64_t(y) + rows > height) CORVANE_THROW(ERR_WRONG_PARAM, kImageName);
    if (!dst) CORVANE_THROW(ERR_WRONG_PARAM, kImageName);
    if (dstBitsPerComponent != 8 && dstBitsPerComponent != 16)
        CORVANE_THROW(ERR_WRONG_PARAM, kImageName, Bast::ToWStr(dstBitsPerComponent));
    const std::uint64_t dstRow = GetRowBytes(columns, std::uint8_t(dstComps), std::uint8_t(dstBitsPerComponent));
    if (dstRow * rows > dstSize) CORVANE_THROW(ERR_SMALL_BUFFER, kImageName, Bast::ToWStr(dstSize));
    // Buffers are sized from the checked row lengths only.
    const std::uint64_t srcRow = GetRowBytes(width, std::uint8_t(srcComps), bitsPerComponent);
    const std::uint64_t srcStep = std::uint64_t(std::abs(std::int64_t{srcStride}));
    const std::uint64_t dstStep = std::uint64_t(std::abs(std::int64_t{dstStride}));
    if (srcStep != 0 && srcStep < srcRow)
        CORVANE_THROW(ERR_SMALL_BUFFER, kImageName, Bast::ToWStr(srcStride));
    if ((dstStep != 0 && dstStep < dstRow) || (dstStep == 0 && rows > 1))
        CORVANE_THROW(ERR_SMALL_BUFFER, kImageName, Bast::ToWStr(dstStride));
    if (dstStep * (rows - 1) + dstRow > dstSize) CORVANE_THROW(ERR_SMALL_BUFFER, kImageName, Bast::ToWStr(dstSize));
    const ImageJob job{width, height, x, columns, y, rows, srcAlpha, &decode, bitsPerComponent, srcStride, src,
                       dstKind, dstAlpha, dstBitsPerComponent, dstStride, dst, dstSize, tableCache};
    return ConvertImageAt(job, cs, 0);
}

bool Colors::ConvertImageAt(const ImageJob& job, const ImgCS& cs, int depth) const
{
    if (depth > kMaxColorSpaceDepth) CORVANE_THROW(ERR_PDF_STRUCTURE, kImageName, Bast::ToWStr(depth));
    std::uint32_t family = cs.family;
    const std::uint32_t colourComps = [&] {
        switch (family) {
            case ImgCS::DeviceGray: case ImgCS::CalGray: case ImgCS::Indexed: case ImgCS::Separation: return 1u;
            case ImgCS::DeviceRGB: case ImgCS::CalRGB: case ImgCS::Lab: return 3u;
            case ImgCS::DeviceCMYK: return 4u;
            case ImgCS::ICCBased: return std::uint32_t(cs.profile->n);
            default: return std::uint32_t(cs.colorants.size());
        }
    }();
    const std::uint32_t srcComps = colourComps + (job.srcAlpha ? 1 : 0);
    const std::uint32_t mc = GetCompNum(job.dstKind);
    const std::uint32_t dstComps = mc + (job.dstAlpha ? 1 : 0);
    const unsigned b = job.bits;
    const double maxS = double((std::uint64_t{1} << b) - 1);
    const std::vector<double>& decode = *job.decode;

    if (job.srcAlpha && (family == ImgCS::Indexed || family == ImgCS::Separation || family == ImgCS::DeviceN))
        CORVANE_THROW(ERR_WRONG_PARAM, kImageName, L"alpha");

    // The profile of the source, when its family has one.
    ProfileHolder srcProfile;
    std::vector<double> D(2 * std::size_t(srcComps)), R;  // decode pairs in Little CMS units, clamp pairs
    for (std::uint32_t c = 0; c < srcComps; ++c) D[2 * c] = 0, D[2 * c + 1] = 1;
    double scale = 1;  // the input scale Little CMS wants (100 for CMYK)
    bool copy = false, spread = false;
    if ((family == ImgCS::CalGray || family == ImgCS::CalRGB || family == ImgCS::Lab) && !HasUsableCalibration(cs)) {
        AddWarning(Bast::Error(ToErrorInfo(ERR_PDF_STRUCTURE), kImageName, __LINE__, L"WhitePoint"));
        family = family == ImgCS::CalGray ? ImgCS::DeviceGray : ImgCS::DeviceRGB;
    }
    if (!decode.empty()) D = decode;
    switch (family) {
        case ImgCS::DeviceGray: case ImgCS::DeviceRGB: case ImgCS::DeviceCMYK: {
            const CSKind preferred = family == ImgCS::DeviceGray ? grayKind : family == ImgCS::DeviceRGB ? rgbKind : cmykKind;
            copy = job.dstKind == preferred;
            // Gray samples become RGB pixels of three equal components.
            spread = family == ImgCS::DeviceGray && job.dstKind == rgbKind;
            if (family == ImgCS::DeviceCMYK) scale = 100;
            break;
        }
        case ImgCS::CalGray: case ImgCS::CalRGB: case ImgCS::Lab: {
            const ColorSpacePtr self = ColorSpacePtr::Make(std::make_unique<ImgCS>(cs));
            srcProfile.Reset(family == ImgCS::CalGray ? CreateProfile_CalGray(self)
                             : family == ImgCS::CalRGB ? CreateProfile_CalRGB(self)
                                                       : CreateProfile_CalLab(self));
            if (family == ImgCS::Lab) {
                const std::vector<double> lab{0, 100, cs.range[0], cs.range[1], cs.range[2], cs.range[3]};
                if (decode.empty()) std::copy(lab.begin(), lab.end(), D.begin());
                R = lab;
            }
            break;
        }
        case ImgCS::ICCBased: {
            const std::string& bytes = cs.profile->GetData();
            cmsHPROFILE p = bytes.size() >= 128 ? cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())) : nullptr;
            srcProfile.Reset(p);
            if (!p || ProfileComponents(p) != colourComps) {
                srcProfile.Reset(nullptr);
                if (cs.profile->alternate) {
                    ADP::Memory::AutoLockPtr altPin(cs.profile->alternate);
                    return ConvertImageAt(job, *cs.profile->alternate.Get(), depth + 1);
                }
                const std::uint32_t dev = colourComps == 1   ? std::uint32_t(ImgCS::DeviceGray)
                                          : colourComps == 3 ? std::uint32_t(ImgCS::DeviceRGB)
                                          : colourComps == 4 ? std::uint32_t(ImgCS::DeviceCMYK)
                                                             : 99u;
                if (dev == 99) CORVANE_THROW(ERR_WRONG_PARAM, kImageName, Bast::ToWStr(srcComps));
                const ImgCS device(dev);
                return ConvertImageAt(job, device, depth + 1);
            }
            const std::vector<double>& range = cs.profile->range;
            R.assign(2 * std::size_t(colourComps), 0);
            for (std::uint32_t c = 0; c < colourComps; ++c) {
                const bool ranged = range.size() == 2 * std::size_t(colourComps);
                R[2 * c] = ranged ? range[2 * c] : 0;
                R[2 * c + 1] = ranged ? range[2 * c + 1] : 1;
                if (decode.empty()) D[2 * c] = R[2 * c], D[2 * c + 1] = R[2 * c + 1];
            }
            if (cmsGetColorSpace(p) == cmsSigCmykData) scale = 100;
            break;
        }
        default: break;
    }
    const bool profileFamily = family <= ImgCS::ICCBased;
    cmsHPROFILE source = srcProfile.Get();
    if (profileFamily && !copy && !source) source = PreferredProfile(family);
    cmsHPROFILE dstProfile = GetKindProfile(job.dstKind);

    // Indexed: the palette is converted once, here on the calling thread.
    std::vector<double> palette;
    if (family == ImgCS::Indexed) {
        if (!cs.base) CORVANE_THROW(ERR_PDF_STRUCTURE, kImageName);
        ADP::Memory::AutoLockPtr basePin(cs.base);
        const std::uint32_t bc = GetCompNum(cs.base);
        const std::string lookup = IndexedLookup(cs, bc, kImageName);
        const std::uint32_t entries = std::uint32_t(cs.hival) + 1;
        std::vector<double> v(std::size_t(entries) * bc);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = PaletteComponent(*cs.base.Get(), std::uint32_t(i % bc), static_cast<unsigned char>(lookup[i]));
        palette.resize(std::size_t(entries) * mc);
        ConvertColors(*cs.base.Get(), v.data(), entries, job.dstKind, palette.data(), depth + 1);
    }
    bool tints = family == ImgCS::Separation || family == ImgCS::DeviceN;
    if (tints) {
        // Checked once here, so that rows fail only for their own data.
        const std::vector<std::string> names =
            family == ImgCS::Separation ? std::vector<std::string>{cs.colorant} : cs.colorants;
        std::vector<std::int32_t> map;
        const bool special = (family == ImgCS::Separation && cs.colorant == "All") || AreAllColorantsNone(names) ||
                             (family == ImgCS::DeviceN && cs.alternate && cs.alternate->family == ImgCS::DeviceCMYK &&
                              MapProcessColorants(names, map));
        if (!special) {
            if (!cs.alternate || !cs.tintTransform || !functions) CORVANE_THROW(ERR_PDF_STRUCTURE, kImageName);
            if (GetFuncM(cs.tintTransform) != colourComps || GetFuncN(cs.tintTransform) != GetCompNum(cs.alternate))
                CORVANE_THROW(ERR_PDF_STRUCTURE, kImageName);
        }
    }

    // The shared transform of the per-pixel path and of a table being made,
    // made when first needed: a call that finds its table kept makes none.
    // Kept by the manager for the device families and embedded profiles.
    std::shared_ptr<void> transform;
    const auto needTransform = [&] {
        if (transform || !profileFamily || copy || spread) return;
        std::string key;
        if (family == ImgCS::ICCBased) key = IccTransformKey(cs);
        else if (!srcProfile.Get()) key = "device " + std::to_string(family);
        transform = FloatTransform(key, source, job.dstKind).transform;
        if (!transform) CORVANE_THROW(ERR_WRONG_PARAM, kImageName);
    };
    const double outScale = ProfileComponents(dstProfile) == 4 ? 100.0 : 1.0;

    // Colour values of count pixels (decoded, colour components only) into
    // destination values in 0..1. Runs without the lock for profile families.
    std::mutex lock;
    auto convertPixels = [&](const double* in, std::size_t count, double* out) {
        if (copy) {
            std::copy(in, in + count * colourComps, out);
            return;
        }
        if (spread) {
            for (std::size_t p = 0; p < count; ++p) out[3 * p] = out[3 * p + 1] = out[3 * p + 2] = in[p];
            return;
        }
        if (profileFamily) {
            std::vector<double> v(in, in + count * colourComps);
            for (std::size_t i = 0; i < v.size(); ++i) {
                const std::size_t c = i % colourComps;
                if (!R.empty()) v[i] = std::min(std::max(v[i], R[2 * c]), R[2 * c + 1]);
                v[i] *= scale;
            }
            cmsDoTransform(transform.get(), v.data(), out, static_cast<cmsUInt32Number>(count));
            for (std::size_t i = 0; i < count * mc; ++i) out[i] /= outScale;
            return;
        }
        if (family == ImgCS::Indexed) {
            for (std::size_t p = 0; p < count; ++p) {
                double v = std::isnan(in[p]) ? 0 : std::floor(in[p] + 0.5);
                v = std::min(std::max(v, 0.0), double(cs.hival));
                std::copy_n(&palette[std::size_t(v) * mc], mc, out + p * mc);
            }
            return;
        }
        // Tint transforms and nested conversions touch typed handles.
        std::lock_guard<std::mutex> guard(lock);
        ConvertColors(cs, in, static_cast<std::uint32_t>(count), job.dstKind, out, depth);
    };
    // Sample s of component c as a decoded value.
    // An Indexed sample is an index: its Decode maps into 0..2^b - 1.
    auto decoded = [&](double s, std::uint32_t c) {
        if (family == ImgCS::Indexed) return decode.empty() ? s : D[2 * c] + s * (D[2 * c + 1] - D[2 * c]) / maxS;
        return D[2 * c] + s * (D[2 * c + 1] - D[2 * c]) / maxS;
    };

    // Rows lie a signed stride apart: a negative stride walks down in memory.
    const std::ptrdiff_t srcStep = job.srcStride;
    const std::ptrdiff_t dstStep = job.dstStride;
    const unsigned db = job.dstBits;

    // The table path: every pixel value converted once. The converters take
    // the decode and clamp pairs in Little CMS's units (CMYK inks 0..100)
    // and a CMYK kind's inks by their 0..100 range; their colours go
    // through the kept transform, made only when a table is made.
    const bool tableable = profileFamily && !copy && !job.srcAlpha && !job.dstAlpha && job.tableCache &&
                           std::ldexp(1.0, int(srcComps * b)) <= 256;
    if (tableable) {
        std::vector<double> tableDecode = D, tableRange = R, outRange;
        for (double& v : tableDecode) v *= scale;
        for (double& v : tableRange) v *= scale;
        if (outScale == 100) outRange.assign(2 * std::size_t(mc), 0);
        for (std::size_t c = 1; c < outRange.size(); c += 2) outRange[c] = 100;
        const TableColours colours = [&](const double* in, std::uint64_t count, double* out) {
            if (spread) {
                for (std::uint64_t p = 0; p < count; ++p) out[3 * p] = out[3 * p + 1] = out[3 * p + 2] = in[p];
                return;
            }
            needTransform();
            cmsDoTransform(transform.get(), in, out, static_cast<cmsUInt32Number>(count));
        };
        const auto convert = colourComps == 1   ? &ConvertSamplesByTable1
                             : colourComps == 3 ? &ConvertSamplesByTable3
                                                : &ConvertSamplesByTable4;
        return convert(job.width, job.height, job.x, job.columns, job.y, job.rows, {}, tableDecode, tableRange, job.bits,
                       job.srcStride, job.src, job.dstKind, db, job.dstStride, job.dst, job.dstSize, {}, {},
                       job.tableCache, source, dstProfile, outRange, colours);
    }

    needTransform();
    const bool allTint = family == ImgCS::Separation && cs.colorant == "All";
    const bool noneTint = (family == ImgCS::Separation && cs.colorant == "None") ||
                          (family == ImgCS::DeviceN && AreAllColorantsNone(cs.colorants));
    Bast::Errors gathered;
    // Profile rows hand their samples to Little CMS straight from a table of
    // each component's levels (decoded, clamped into R, scaled), when the
    // depth keeps the table small.
    const bool profileRows = profileFamily && !copy && !spread;
    std::vector<double> levels;
    const std::size_t levelCount = b <= 8 ? std::size_t{1} << b : 0;
    if (profileRows && levelCount) {
        levels.resize(levelCount * colourComps);
        for (std::uint32_t c = 0; c < colourComps; ++c)
            for (std::size_t s = 0; s < levelCount; ++s) {
                double v = decoded(double(s), c);
                if (!R.empty()) v = std::min(std::max(v, R[2 * c]), R[2 * c + 1]);
                levels[c * levelCount + s] = v * scale;
            }
    }
    auto profileRow = [&](const std::uint8_t* row, std::uint8_t* out) {
        const std::size_t n = job.columns;
        std::vector<double> colour(ImageCount(n, colourComps)), result(ImageCount(n, mc));
        std::vector<double> alpha(job.srcAlpha ? n : 0);
        const std::uint64_t first = std::uint64_t(job.x) * srcComps;
        double* v = colour.data();
        // One byte a sample: each looked up straight from the row (the same
        // levels as below).
        const bool byteSamples = b == 8 && levelCount && !job.srcAlpha;
        for (std::size_t p = 0; byteSamples && p < n; ++p) {
            const std::uint8_t* samples = row + first + p * srcComps;
            for (std::uint32_t c = 0; c < colourComps; ++c) *v++ = levels[c * levelCount + samples[c]];
        }
        for (std::size_t p = 0; !byteSamples && p < n; ++p) {
            const std::uint64_t at = first + p * srcComps;
            for (std::uint32_t c = 0; c < colourComps; ++c) {
                const std::uint32_t sample = ReadSample(row, at + c, b);
                if (levelCount) {
                    *v++ = levels[c * levelCount + sample];
                } else {
                    double x = decoded(sample, c);
                    if (!R.empty()) x = std::min(std::max(x, R[2 * c]), R[2 * c + 1]);
                    *v++ = x * scale;
                }
            }
            if (job.srcAlpha) alpha[p] = decoded(ReadSample(row, at + colourComps, b), colourComps);
        }
        // A pixel equal to the one before it is converted once: runs of one
        // colour are common, and equal inputs give equal outputs.
        std::vector<std::uint32_t> slot(n);
        std::size_t unique = 0;
        for (std::size_t p = 0; p < n; ++p) {
            const double* here = colour.data() + p * colourComps;
            if (unique && std::equal(here, here + colourComps, colour.data() + (unique - 1) * colourComps)) {
                slot[p] = static_cast<std::uint32_t>(unique - 1);
                continue;
            }
            if (unique != p) std::copy(here, here + colourComps, colour.data() + unique * colourComps);
            slot[p] = static_cast<std::uint32_t>(unique++);
        }
        cmsDoTransform(transform.get(), colour.data(), result.data(), static_cast<cmsUInt32Number>(unique));
        if (db == 8) {
            // Bytes written in place (the same bytes as ImagePut's).
            for (std::size_t p = 0; p < n; ++p) {
                const double* o = result.data() + std::size_t(slot[p]) * mc;
                std::uint8_t* pixel = out + p * dstComps;
                if (outScale == 1.0)
                    for (std::uint32_t c = 0; c < mc; ++c) pixel[c] = ByteOf(o[c]);
                else
                    for (std::uint32_t c = 0; c < mc; ++c) pixel[c] = ByteOf(o[c] / outScale);
                if (job.dstAlpha) pixel[mc] = ByteOf(job.srcAlpha ? alpha[p] : 1.0);
            }
            return;
        }
        for (std::size_t p = 0; p < n; ++p) {
            const double* o = result.data() + std::size_t(slot[p]) * mc;
            for (std::uint32_t c = 0; c < mc; ++c) ImagePut(out, p * dstComps + c, db, o[c] / outScale);
            if (job.dstAlpha) ImagePut(out, p * dstComps + mc, db, job.srcAlpha ? alpha[p] : 1.0);
        }
    };
    // 8-bit samples into 8-bit pixels without alpha take byte paths. A copy
    // or a spread of gray goes through one table per component of what the
    // decoded value becomes, the very bytes of the general path. A device
    // space through its preferred profile, undecoded, goes through the
    // manager's 8-bit table sampled from the same float transform, once per
    // row (within a level or two of the general path).
    const bool bytes = b == 8 && db == 8 && !job.srcAlpha && !job.dstAlpha;
    std::vector<std::uint8_t> byteLevels;
    if (bytes && (copy || spread)) {
        byteLevels.resize(256 * std::size_t(colourComps));
        for (std::uint32_t c = 0; c < colourComps; ++c)
            for (std::uint32_t s = 0; s < 256; ++s) ImagePut(byteLevels.data() + 256 * c, s, 8, decoded(double(s), c));
    }
    // The inverted CMYK of many JPEGs (a Decode of 1 0 for every ink) takes
    // that table too, each sample read as 255 - v (exact).
    const ByteTable* byteTransform = nullptr;
    std::uint32_t byteInvert = 0;
    if (bytes && profileRows && !srcProfile.Get() && R.empty() && family == ImgCS::DeviceCMYK && colourComps == 4) {
        bool plain = true, inverted = true;
        for (std::uint32_t c = 0; c < colourComps; ++c) {
            plain = plain && D[2 * c] == 0 && D[2 * c + 1] == 1;
            inverted = inverted && D[2 * c] == 1 && D[2 * c + 1] == 0;
        }
        if (plain || inverted) byteTransform = ByteTransform(family, job.dstKind);
        if (inverted) byteInvert = 0xFFFFFFFFu;
    }
    auto byteRow = [&](const std::uint8_t* row, std::uint8_t* out) {
        const std::uint8_t* in = row + std::size_t(job.x) * colourComps;
        const std::size_t n = job.columns;
        if (byteTransform) return ByteTableRow(*byteTransform, in, out, n, byteInvert);
        const std::uint8_t* lut = byteLevels.data();
        if (spread) {
            for (std::size_t p = 0; p < n; ++p) out[3 * p] = out[3 * p + 1] = out[3 * p + 2] = lut[in[p]];
            return;
        }
        if (colourComps == 3) {
            for (std::size_t p = 0; p < n; ++p, in += 3, out += 3)
                out[0] = lut[in[0]], out[1] = lut[256 + in[1]], out[2] = lut[512 + in[2]];
            return;
        }
        for (std::size_t i = 0, m = n * colourComps; i < m; ++i) out[i] = lut[256 * (i % colourComps) + in[i]];
    };
    auto rowBody = [&](std::uint32_t r) {
        const std::uint8_t* row = job.src + std::ptrdiff_t(job.y + r) * srcStep;
        std::uint8_t* out = job.dst + std::ptrdiff_t(r) * dstStep;
        if (byteTransform || !byteLevels.empty()) return byteRow(row, out);
        if (profileRows) return profileRow(row, out);
        const std::size_t n = job.columns;
        std::vector<double> colour(ImageCount(n, colourComps)), alpha(job.srcAlpha ? n : 0);
        std::vector<double> result(ImageCount(n, mc));
        for (std::size_t p = 0; p < n; ++p)
            for (std::uint32_t c = 0; c < srcComps; ++c) {
                const double s = ReadSample(row, (std::uint64_t(job.x) + p) * srcComps + c, b);
                double v = decoded(s, c);
                if (c < colourComps) colour[p * colourComps + c] = v;
                else alpha[p] = v;
            }
        if (allTint) GetTint(job.dstKind, colour.data(), static_cast<std::uint32_t>(n), result.data());
        else if (noneTint) GetNone(job.dstKind, result.data(), static_cast<std::uint32_t>(result.size()));
        else convertPixels(colour.data(), n, result.data());
        for (std::size_t p = 0; p < n; ++p) {
            for (std::uint32_t c = 0; c < mc; ++c) ImagePut(out, p * dstComps + c, db, result[p * mc + c]);
            if (job.dstAlpha) ImagePut(out, p * dstComps + mc, db, job.srcAlpha ? alpha[p] : 1.0);
        }
    };
    auto record = [&](const Bast::Errors* e, ErrorCode code) {
        try {
            std::lock_guard<std::mutex> guard(lock);
            if (e) gathered.insert(gathered.end(), e->begin(), e->end());
            else gathered.push_back(Bast::Error(ToErrorInfo(code), kImageName, __LINE__));
        } catch (...) {
        }
    };
    const std::int64_t rowCount = job.rows;
#ifdef _OPENMP
    const int threads = gImageRowThreads > 0 ? int(gImageRowThreads) : omp_get_num_procs();
    // Left to itself, a small image is done before a team of threads is
    // even woken: on a busy machine the waking and spinning of the team
    // costs far more than the rows (a page of a thousand small pictures
    // took seconds). A thread count that was set is used as it stands.
    const bool parallel = threads > 1 && rowCount > 1 &&
                          (gImageRowThreads > 0 || std::uint64_t(rowCount) * job.columns >= kParallelImageSamples);
#pragma omp parallel for schedule(static) num_threads(threads) if (parallel)
#endif
    for (std::int64_t r = 0; r < rowCount; ++r) {
        try {
            rowBody(static_cast<std::uint32_t>(r));
        } catch (const Bast::Errors& e) {
            record(&e, ERR_UNKNOWN);
        } catch (const std::bad_alloc&) {
            record(nullptr, ERR_NOT_ENOUGH_MEMORY);
        } catch (...) {
            record(nullptr, ERR_UNKNOWN);
        }
    }
    if (!gathered.empty()) throw gathered;
    return true;
}

}  // namespace Corvane::Varn::DAL

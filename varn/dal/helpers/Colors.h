#pragma once
// The colour manager of one document: Little CMS profiles of the six
// colour-space kinds (1 gray 1.8, 2 gray 2.2, 3 sRGB, 4 Adobe RGB, 5 Apple
// RGB, 6 the default CMYK profile) and the conversions between PDF colour
// spaces and those kinds, for single colours, colour arrays and whole
// images (rows in parallel).
//
// Its fields never change after construction, so several threads may
// convert through one manager at once. Typed handles are not thread-safe:
// image rows touch colour spaces and functions only under the call's lock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include <boost/shared_array.hpp>

#include "bast/Error.h"
#include "varn/adp/Memory.h"
#include "varn/dal/helpers/ColorHelpers.h"
#include "varn/dal/helpers/Functions.h"

namespace Corvane::Varn::ADP {
class ColorSpace;
class Document;
}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::DAL {

using ColorSpacePtr = ADP::Memory::SwapablePtr<ADP::ColorSpace>;

inline constexpr int kMaxColorSpaceDepth = 8;
inline constexpr std::size_t kMaxDeviceNColorants = 32;

// The lookup bytes of an Indexed space for a base of baseComps components,
// at least (hival + 1) x baseComps long (ERR_PDF_STRUCTURE from fn, the
// entry count as data, otherwise).
std::string IndexedLookup(const ADP::ColorSpace& indexed, std::uint32_t baseComps, const char* fn);
// What the kept float transforms of an ICCBased space are known by: its
// profile stream in the document (a manager is one document's), or the
// profile's bytes for one made in memory; empty without a profile.
std::string IccTransformKey(const ADP::ColorSpace& iccBased);
// The value of palette byte v (0..255) as component c of the base space:
// over the component's range (Lab: L 0..100, a and b by Range; ICCBased by
// its Range), 0..1 elsewhere.
double PaletteComponent(const ADP::ColorSpace& base, std::uint32_t c, unsigned char v);

class Colors {
public:
    // Reads the preferred gray, RGB and CMYK kinds of the document access
    // layer once; they stay in force for the manager's life. Fails with
    // ERR_INCONSISTENCY for preferred kinds outside their model. A missing
    // default CMYK profile is replaced by a plain Little CMS one, with a
    // warning (GetWarnings).
    Colors(ADP::Document* document, const Functions* functions);
    virtual ~Colors();
    Colors(const Colors&) = delete;
    Colors& operator=(const Colors&) = delete;

    // Components of a colour space (Pattern: ERR_WRONG_PARAM; DeviceN with
    // 0 or more than 32 colorants and nesting deeper than 8: ERR_PDF_STRUCTURE).
    static std::uint8_t GetCompNum(ColorSpacePtr colorSpace);
    static std::uint8_t GetCompNum(CSKind kind);
    static void GetDefaultColor(ColorSpacePtr colorSpace, std::vector<double>& color);

    // A colour of a PDF colour space into a kind (one colour, or count
    // values of count / n colours into capacity values).
    bool ConvertColor(ColorSpacePtr colorSpace, const std::vector<double>& in, CSKind kind, std::vector<double>& out,
                      FunctionPtr blackGeneration = {}, FunctionPtr undercolorRemoval = {}) const;
    bool ConvertColor(ColorSpacePtr colorSpace, const double* in, std::uint32_t count, CSKind kind, double* out,
                      std::uint32_t capacity, FunctionPtr blackGeneration = {},
                      FunctionPtr undercolorRemoval = {}) const;
    // The colour space whose values mean exactly the kind: the device family
    // when the layer's preferences are in force and the kind is the
    // preferred one of its model, else CalGray, CalRGB or (kind 6) ICCBased
    // over the default CMYK profile, whose stream is added to the document.
    // A new direct object; ERR_WRONG_PARAM for a kind outside 1..6.
    ColorSpacePtr CreateColorSpace(CSKind kind) const;
    // Whether the colour space stands for the kind: the device family of a
    // preferred kind, or the parameters CreateColorSpace writes, compared
    // exactly. Preferences are read afresh on every call.
    bool IsEqualCS(CSKind kind, ColorSpacePtr colorSpace) const;

    // A colour of a kind into a device, calibrated or ICC-based colour space.
    bool ConvertColor(CSKind kind, const std::vector<double>& in, ColorSpacePtr colorSpace, std::vector<double>& out,
                      FunctionPtr blackGeneration = {}, FunctionPtr undercolorRemoval = {}) const;

    // Converts the region (x, columns, y, rows) of a packed image into a kind
    // at 8 or 16 bits. tableCache is the caller's, one per image conversion.
    // Source row j starts at src + j x srcStride, the region's row i at
    // dst + i x dstStride: a negative stride walks down in memory from the
    // first row, and dstSize counts the region's bytes either way.
    bool ConvertImage(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t columns,
                      std::uint32_t y, std::uint32_t rows, ColorSpacePtr colorSpace, bool srcAlpha,
                      const std::vector<double>& decode, std::uint8_t bitsPerComponent, std::int32_t srcStride,
                      const std::uint8_t* src, CSKind dstKind, bool dstAlpha, std::uint32_t dstBitsPerComponent,
                      std::int32_t dstStride, std::uint8_t* dst, std::uint32_t dstSize, FunctionPtr blackGeneration,
                      FunctionPtr undercolorRemoval, boost::shared_array<unsigned char>* tableCache) const;

    // The profile of a kind (owned by the manager).
    cmsHPROFILE GetKindProfile(CSKind kind) const;
    // The preferred kinds read at construction.
    CSKind GetGrayKind() const noexcept { return grayKind; }
    CSKind GetRGBKind() const noexcept { return rgbKind; }
    CSKind GetCMYKKind() const noexcept { return cmykKind; }
    // Warnings of the manager's life: the replaced CMYK profile, calibrated
    // spaces converted as device spaces.
    Bast::Errors GetWarnings() const;

    // Makes the profiles now if they are not made yet (a failure is left to
    // the first use, which tries again and raises it). Safe on any thread:
    // it touches only the profiles, under their once flag.
    void Prepare() const noexcept;

    // Threads of the image row loop: 0 (the default) uses one per processor.
    static void SetRowThreads(int threads) noexcept;
    // Little CMS float transforms made so far by every manager of the
    // process (kept ones count once), for checks that a cache serves.
    static std::uint64_t GetFloatTransformsMade() noexcept;

    // Implementation, shared by the manager's source files.
    struct ImageJob;
    // single: the one-colour form, whose ICC space without a usable profile
    // hands its caller's values (not those brought into its Range) on.
    void ConvertColors(const ADP::ColorSpace& cs, const double* in, std::uint32_t colours, CSKind kind, double* out,
                       int depth, bool single = false) const;
    void AddWarning(const Bast::Error& warning) const;
    bool ConvertImageAt(const ImageJob& job, const ADP::ColorSpace& cs, int depth) const;
    // The table of 8-bit samples of a device family (CMYK only) through its
    // preferred profile into 8-bit pixels of a kind: 17 points a component,
    // each the float transform's colour at the point. It is made once per
    // process for the profiles it is made from (every manager over the same
    // profile bytes shares it), on first use; its points are sampled as
    // pixels first need them, under its own lock, so any thread may use it.
    // The manager keeps it alive. Null where there is none.
    struct ByteTable;
    const ByteTable* ByteTransform(std::uint32_t family, CSKind kind) const;
    // n pixels of 4 bytes through a table; invert holds 0xFF in the bytes of
    // the components read as 255 - v (a Decode of 1 0), 0 elsewhere.
    static void ByteTableRow(const ByteTable& table, const std::uint8_t* in, std::uint8_t* out, std::size_t n,
                             std::uint32_t invert = 0);

private:
    ADP::Document* document;
    const Functions* functions;
    CSKind grayKind, rgbKind, cmykKind;
    // The profiles of the preferred gray and RGB kinds and of kinds 1 to 5,
    // each made when a colour first goes through it (Profile); a preferred
    // profile is an object of its own, made by the same creator as its
    // kind's. The CMYK ones are made together by EnsureCMYKProfiles.
    enum ProfileSlot : std::size_t { kPrefGray, kKind1, kKind2, kPrefRGB, kKind3, kKind4, kKind5, kProfileSlots };
    mutable std::array<std::once_flag, kProfileSlots> profileMade;
    mutable cmsHPROFILE prefGrayProfile = nullptr, kind1Profile = nullptr, kind2Profile = nullptr;
    mutable cmsHPROFILE prefRGBProfile = nullptr, kind3Profile = nullptr, kind4Profile = nullptr,
                        kind5Profile = nullptr;
    mutable std::once_flag cmykProfilesMade;
    mutable cmsHPROFILE prefCMYKProfile = nullptr, kind6Profile = nullptr;
    cmsHPROFILE& ProfileField(ProfileSlot slot) const noexcept;
    mutable std::mutex warningLock;
    mutable std::mutex byteTransformLock;
    mutable std::shared_ptr<const ByteTable> byteTransforms[3][7];
    // What the preferred CMYK profile was made from: the key of the default
    // profile's bytes, or the plain stand-in.
    mutable std::uint64_t cmykContentKey = 0;
    mutable bool cmykStandIn = false;
    // The float transforms of single colours and colour arrays, by source
    // and kind (see FloatTransform); the bytes of their keys, bounded.
    mutable std::mutex floatTransformLock;
    struct KeptTransform {
        std::shared_ptr<void> transform;  // null: none
        std::uint32_t inputs = 0;         // the source profile's components
        bool cmykSource = false;          // its values in Little CMS's 0..100
    };
    mutable std::map<std::string, KeptTransform> floatTransforms;
    mutable std::size_t floatTransformKeyBytes = 0;
    mutable Bast::Errors warnings;

    cmsHPROFILE Profile(ProfileSlot slot) const;
    void EnsureCMYKProfiles() const;
    void MakeProfile(ProfileSlot slot) const;
    void MakeCMYKProfiles() const;
    void Close() const noexcept;
    cmsHPROFILE PreferredProfile(std::uint32_t family) const;
    // The float transform from source into kind, kept under key (what the
    // source profile is made from) for the manager's life: making one, with
    // the profile's tables read into its pipeline, costs far more than the
    // colours of a gradient or a shading that ask for it. An empty key makes
    // one for the call alone. Null where none can be made.
    KeptTransform FloatTransform(const std::string& key, cmsHPROFILE source, CSKind kind) const;
    // The one kept under key for kind, without its source profile at hand;
    // a null transform when there is none yet.
    KeptTransform KeptFloatTransform(const std::string& key, CSKind kind) const;
    // Keeps t under key for kind (nothing for an empty or oversized key).
    void KeepFloatTransform(const std::string& key, CSKind kind, const KeptTransform& t) const;
};

}  // namespace Corvane::Varn::DAL

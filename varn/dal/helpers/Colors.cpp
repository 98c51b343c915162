#include "varn/dal/helpers/Colors.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "varn/Errors.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/Document.h"
#include "varn/dal/Library.h"

namespace Corvane::Varn::DAL {

namespace {

constexpr const char* kConvertName = "Corvane::Varn::DAL::Colors::ConvertColor";
using CS = ADP::ColorSpace;

// The float transforms a manager keeps, and the largest embedded profile
// kept by its bytes (four times that for all the keys).
constexpr std::size_t kKeptFloatTransforms = 64;
constexpr std::size_t kKeptProfileBytes = std::size_t(1) << 20;

std::uint32_t ColorsCompNum(const CS& cs, int depth)
{
    constexpr const char* name = "Corvane::Varn::DAL::Colors::GetCompNum";
    if (depth > kMaxColorSpaceDepth) CORVANE_THROW(ERR_PDF_STRUCTURE, name, Bast::ToWStr(depth));
    switch (cs.family) {
        case CS::DeviceGray: case CS::CalGray: case CS::Indexed: case CS::Separation: return 1;
        case CS::DeviceRGB: case CS::CalRGB: case CS::Lab: return 3;
        case CS::DeviceCMYK: return 4;
        case CS::ICCBased: {
            if (!cs.profile) CORVANE_THROW(ERR_MM_GENERAL_FAILURE, name);
            const std::int32_t n = cs.profile->n;
            if (n < 1 || n > 32) CORVANE_THROW(ERR_PDF_STRUCTURE, name, Bast::ToWStr(n));
            return std::uint32_t(n);
        }
        case CS::DeviceN: {
            const std::size_t n = cs.colorants.size();
            if (n == 0 || n > kMaxDeviceNColorants)
                CORVANE_THROW(ERR_PDF_STRUCTURE, name, Bast::ToWStr(static_cast<unsigned long long>(n)));
            return std::uint32_t(n);
        }
        case CS::Pattern: CORVANE_THROW(ERR_WRONG_PARAM, name);
        default: CORVANE_THROW(ERR_INCONSISTENCY, name, Bast::ToWStr(cs.family));
    }
}

const CS& ColorsSpace(const ColorSpacePtr& p, const char* name)
{
    if (!p) CORVANE_THROW(ERR_WRONG_PARAM, name);
    return *p.Get();
}

double ColorsZeroInto(double lo, double hi) noexcept { return lo >= 0 ? lo : hi <= 0 ? hi : 0; }

cmsHPROFILE ColorsOpenIcc(const CS& cs)
{
    if (!cs.profile) return nullptr;
    const std::string& bytes = cs.profile->GetData();
    if (bytes.size() < 128) return nullptr;
    cmsHPROFILE p = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (!p) return nullptr;
    // A profile of another colour space or channel count than the stream
    // says is treated as one that does not open.
    if (ProfileComponents(p) != std::uint32_t(cs.profile->n)) {
        cmsCloseProfile(p);
        return nullptr;
    }
    return p;
}

// The colour space standing in for one whose profile cannot be used.
ColorSpacePtr ColorsDeviceFor(std::uint32_t n, const char* name)
{
    std::uint32_t family;
    switch (n) {
        case 1: family = CS::DeviceGray; break;
        case 3: family = CS::DeviceRGB; break;
        case 4: family = CS::DeviceCMYK; break;
        default: CORVANE_THROW(ERR_WRONG_PARAM, name, Bast::ToWStr(n));
    }
    return ColorSpacePtr::Make(std::make_unique<CS>(family));
}

}  // namespace

// The calibrated family and the numbers its profile is made from, as bytes.
std::string CalibrationKey(const CS& cs)
{
    std::string key = "cal " + std::to_string(cs.family) + " ";
    auto add = [&](const auto& a) { key.append(reinterpret_cast<const char*>(a.data()), sizeof(double) * a.size()); };
    add(cs.whitePoint), add(cs.blackPoint), add(cs.gamma), add(cs.matrix), add(cs.range);
    return key;
}

std::string IccTransformKey(const CS& cs)
{
    if (!cs.profile) return std::string();
    if (cs.profile.IsIndirect()) {
        const COS::ObjID id = cs.profile.GetObjID();
        return "icc object " + std::to_string(id.number) + " " + std::to_string(id.generation);
    }
    return "icc " + cs.profile->GetData();
}

double PaletteComponent(const CS& base, std::uint32_t c, unsigned char v)
{
    double lo = 0, hi = 1;
    if (base.family == CS::Lab) {
        if (c == 0) hi = 100;
        else if (c <= 2) lo = base.range[2 * (c - 1)], hi = base.range[2 * (c - 1) + 1];
    } else if (base.family == CS::ICCBased && base.profile) {
        const std::vector<double>& r = base.profile->range;
        if (r.size() >= 2 * std::size_t(c) + 2) lo = r[2 * c], hi = r[2 * c + 1];
    }
    return lo + v * (hi - lo) / 255.0;
}

std::string IndexedLookup(const CS& cs, std::uint32_t baseComps, const char* fn)
{
    std::string bytes;
    if (cs.BaseComponents() == baseComps) {
        // As the typed space reads it: a short table padded with zeros.
        ADP::Memory::AutoLockPtr pin(cs.lookupStream);
        bytes = cs.GetLookupTable();
    } else if (cs.lookupStream) {
        ADP::Memory::AutoLockPtr pin(cs.lookupStream);
        bytes = cs.lookupStream->GetData();
    } else {
        bytes = cs.lookup;
    }
    const std::size_t entries = std::size_t(cs.hival) + 1;
    if (bytes.size() < entries * baseComps)
        CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::ToWStr(static_cast<unsigned long long>(entries)));
    return bytes;
}

// ---------------------------------------------------------------- life

Colors::Colors(ADP::Document* doc, const Functions* fns)
    : document(doc),
      functions(fns),
      grayKind(GetPreferredGrayCSKind()),
      rgbKind(GetPreferredRGBCSKind()),
      cmykKind(GetPreferredCMYKCSKind())
{
    constexpr const char* name = "Corvane::Varn::DAL::Colors::Colors";
    if (grayKind != 1 && grayKind != 2) CORVANE_THROW(ERR_INCONSISTENCY, name, Bast::ToWStr(grayKind));
    if (rgbKind < 3 || rgbKind > 5) CORVANE_THROW(ERR_INCONSISTENCY, name, Bast::ToWStr(rgbKind));
    if (cmykKind != 6) CORVANE_THROW(ERR_INCONSISTENCY, name, Bast::ToWStr(cmykKind));
}

// The profiles are made when a colour first goes through them: many
// documents (the program's own icon documents among them) never convert a
// colour, and most that do need one or two of the nine (a page of DeviceRGB
// drawn to RGB, say), each costing more than opening a small file. The two
// CMYK ones, the dearest, are made together at the first CMYK colour. A
// failure leaves the profile unmade, and the next use tries again.
cmsHPROFILE Colors::Profile(ProfileSlot slot) const
{
    std::call_once(profileMade[slot], [this, slot] { MakeProfile(slot); });
    return ProfileField(slot);
}

cmsHPROFILE& Colors::ProfileField(ProfileSlot slot) const noexcept
{
    switch (slot) {
        case kPrefGray: return prefGrayProfile;
        case kKind1: return kind1Profile;
        case kKind2: return kind2Profile;
        case kPrefRGB: return prefRGBProfile;
        case kKind3: return kind3Profile;
        case kKind4: return kind4Profile;
        default: return kind5Profile;
    }
}

void Colors::EnsureCMYKProfiles() const
{
    std::call_once(cmykProfilesMade, [this] { MakeCMYKProfiles(); });
}

void Colors::Prepare() const noexcept
{
    try {
        for (std::size_t s = 0; s < kProfileSlots; ++s) Profile(ProfileSlot(s));
        EnsureCMYKProfiles();
    } catch (...) {
        // Raised again at the first use.
    }
}

void Colors::MakeProfile(ProfileSlot slot) const
{
    auto rgb = [](CSKind k) {
        return k == 3 ? cmsCreate_sRGBProfile() : k == 4 ? CreateProfile_AdobeRGB1998() : CreateProfile_AppleRGB();
    };
    cmsHPROFILE made = nullptr;
    switch (slot) {
        case kPrefGray: made = grayKind == 1 ? CreateProfile_Gray18() : CreateProfile_Gray22(); break;
        case kPrefRGB: made = rgb(rgbKind); break;
        case kKind1: made = CreateProfile_Gray18(); break;
        case kKind2: made = CreateProfile_Gray22(); break;
        case kKind3: made = rgb(3); break;
        case kKind4: made = rgb(4); break;
        case kKind5: made = rgb(5); break;
        default: break;
    }
    if (!made) CORVANE_THROW(ERR_UNKNOWN, "Corvane::Varn::DAL::Colors::MakeProfile", Bast::ToWStr(int(slot)));
    ProfileField(slot) = made;
}

void Colors::MakeCMYKProfiles() const
{
    constexpr const char* name = "Corvane::Varn::DAL::Colors::MakeCMYKProfiles";
    auto close = [this]() noexcept {
        for (cmsHPROFILE* p : {&kind6Profile, &prefCMYKProfile}) {
            if (*p) cmsCloseProfile(*p);
            *p = nullptr;
        }
    };
    try {
        try {
            cmykStandIn = false;
            prefCMYKProfile = CreateProfile_CMYKISOcoated_v2_bas(&cmykContentKey);
            kind6Profile = CreateProfile_CMYKISOcoated_v2_bas();
        } catch (const Bast::Errors& e) {
            // A document must open without the profile: Little CMS's own
            // CMYK model stands in, and the reason is kept as a warning.
            {
                std::lock_guard<std::mutex> guard(warningLock);
                for (const Bast::Error& r : e) warnings.push_back(r);
            }
            close();
            prefCMYKProfile = CreateProfile_PlainCMYK();
            cmykStandIn = true, cmykContentKey = 0;
            kind6Profile = CreateProfile_PlainCMYK();
        }
        if (!prefCMYKProfile || !kind6Profile) CORVANE_THROW(ERR_UNKNOWN, name);
    } catch (...) {
        close();
        throw;
    }
}

// A grid of 17 points a component over four components (the first
// slowest). Each grid point holds eight values: output by output, its own
// and that of the point one step further along the first component (the
// same point at the last step), each output 255 x 128 for 1, unused outputs
// 0. A pixel is read by linear interpolation along the first component and
// tetrahedral interpolation over the other three, both folded into one
// weight per value in fixed point with 12 fraction bits, so that the eight
// values of one corner take one load and one multiply-add (the bytes stay
// within a level or two of the float transform's colours).
//
// The grid is filled as pixels first need its cells (a photo needs a fifth
// of them or less): a cell is read only once its flag says its sixteen
// points are there; the pixels of a row that find a cell missing are drawn
// after the row's missing cells were filled, under the table's lock. Each
// point is written once, before the flags of its cells are set, and never
// while a reader may hold it.
struct Colors::ByteTable {
    static constexpr unsigned kGrid = 17;
    static constexpr std::size_t kPoints = std::size_t(kGrid) * kGrid * kGrid * kGrid;
    static constexpr std::int32_t kOne = 255 * 128;
    unsigned outputs = 0;
    double outScale = 1;
    // Written only by FillByteTableCells, under the lock.
    mutable std::vector<std::int16_t> grid;
    // The float transform the points are sampled from (it keeps no cache,
    // so it is used from any thread holding the lock).
    std::unique_ptr<void, void (*)(void*)> exact{nullptr, [](void* x) { if (x) cmsDeleteTransform(x); }};
    // Per cell (by its lowest point): whether its points are in the grid.
    std::unique_ptr<std::atomic<std::uint8_t>[]> cellMade;
    // Per point, under the lock: whether it is in the grid.
    mutable std::mutex fill;
    mutable std::vector<std::uint8_t> pointMade;
    // Per component and byte: the offset of the grid point below it.
    std::uint32_t lower[4][256] = {};
    // Per byte: the fraction (0..4096) between the points below and above
    // it, for the first component as it is, for the others with the step to
    // the point above in the low 12 bits (0 at the last point), so that
    // sorting these sorts the fractions and carries the steps along.
    std::int32_t fraction[256] = {};
    std::uint32_t steps[3][256] = {};
};

Colors::~Colors() { Close(); }

void Colors::Close() const noexcept
{
    for (auto& row : byteTransforms)
        for (std::shared_ptr<const ByteTable>& t : row) t.reset();
    for (cmsHPROFILE* p : {&kind6Profile, &prefCMYKProfile}) {
        if (*p) cmsCloseProfile(*p);
        *p = nullptr;
    }
    for (std::size_t s = kProfileSlots; s-- > 0;) {
        cmsHPROFILE& p = ProfileField(ProfileSlot(s));
        if (p) cmsCloseProfile(p);
        p = nullptr;
    }
}

cmsHPROFILE Colors::GetKindProfile(CSKind kind) const
{
    switch (kind) {
        case 1: return Profile(kKind1);
        case 2: return Profile(kKind2);
        case 3: return Profile(kKind3);
        case 4: return Profile(kKind4);
        case 5: return Profile(kKind5);
        case 6: EnsureCMYKProfiles(); return kind6Profile;
        default: CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::DAL::Colors::GetKindProfile", Bast::ToWStr(kind));
    }
}

cmsHPROFILE Colors::PreferredProfile(std::uint32_t family) const
{
    if (family == CS::DeviceGray) return Profile(kPrefGray);
    if (family == CS::DeviceRGB) return Profile(kPrefRGB);
    EnsureCMYKProfiles();
    return prefCMYKProfile;
}

namespace {

cmsUInt32Number ByteFormat(cmsHPROFILE p)
{
    switch (cmsGetColorSpace(p)) {
        case cmsSigGrayData: return TYPE_GRAY_8;
        case cmsSigRgbData: return TYPE_RGB_8;
        case cmsSigCmykData: return TYPE_CMYK_8;
        default: return 0;
    }
}

// The byte table from a CMYK profile into a gray, RGB or CMYK one, or null
// where the profiles give none.
std::shared_ptr<const Colors::ByteTable> MakeByteTable(cmsHPROFILE source, cmsHPROFILE target)
{
    using Table = Colors::ByteTable;
    const cmsUInt32Number in = ByteFormat(source), out = ByteFormat(target);
    if (in == 0 || out == 0 || T_CHANNELS(in) != 4) return nullptr;
    const unsigned outputs = T_CHANNELS(out);
    if (outputs < 1 || outputs > 4) return nullptr;
    // The table is sampled from the float transform the general path runs,
    // so that the bytes follow its colours (Little CMS's own 16-bit
    // pipeline of the same profiles clips on the way and drifts in the
    // shadows).
    std::unique_ptr<void, void (*)(void*)> exact(
        cmsCreateTransform(source, GetLCMSFormat(source, false), target, GetLCMSFormat(target, false),
                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE),
        [](void* x) { if (x) cmsDeleteTransform(x); });
    if (!exact) return nullptr;
    constexpr unsigned n = Table::kGrid;
    auto table = std::make_shared<Table>();
    table->outputs = outputs;
    table->outScale = outputs == 4 ? 100.0 : 1.0;
    table->grid.assign(Table::kPoints * 8, 0);
    table->exact = std::move(exact);
    table->cellMade.reset(new std::atomic<std::uint8_t>[Table::kPoints]);
    for (std::size_t i = 0; i < Table::kPoints; ++i) table->cellMade[i].store(0, std::memory_order_relaxed);
    table->pointMade.assign(Table::kPoints, 0);
    const std::uint32_t strides[4] = {n * n * n * 8, n * n * 8, n * 8, 8};
    for (unsigned v = 0; v < 256; ++v) {
        // The byte's place in the grid in 16.16 fixed point.
        const std::uint32_t a = v * 257u * (n - 1);
        const std::uint32_t fixed = a + (a + 0x7fff) / 0xffff;
        const std::uint32_t cell = fixed >> 16;
        const std::uint32_t fraction = ((fixed & 0xffff) + 8) >> 4;
        table->fraction[v] = std::int32_t(fraction);
        for (unsigned c = 0; c < 4; ++c) table->lower[c][v] = cell * strides[c];
        for (unsigned c = 1; c < 4; ++c) table->steps[c - 1][v] = fraction << 12 | (cell + 1 < n ? strides[c] : 0);
    }
    return table;
}

// The byte tables of the process, one per source profile and kind: any
// manager over the same profiles finds the table another one made.
struct SharedByteTable {
    std::once_flag made;
    std::shared_ptr<const Colors::ByteTable> table;
};
struct ByteTableKey {
    std::uint64_t content;
    bool standIn;
    CSKind kind;
    auto operator<=>(const ByteTableKey&) const = default;
};
// Distinct tables kept for the process (two source profiles and five kinds
// need ten); past it, a manager makes its own.
constexpr std::size_t kMaxSharedByteTables = 16;

std::shared_ptr<SharedByteTable> SharedByteTableSlot(const ByteTableKey& key)
{
    static std::mutex lock;
    static std::map<ByteTableKey, std::shared_ptr<SharedByteTable>> tables;
    std::lock_guard<std::mutex> guard(lock);
    auto it = tables.find(key);
    if (it != tables.end()) return it->second;
    if (tables.size() >= kMaxSharedByteTables) return nullptr;
    return tables.emplace(key, std::make_shared<SharedByteTable>()).first->second;
}

}  // namespace

namespace {

std::atomic<std::uint64_t> gFloatTransformsMade{0};

}  // namespace

std::uint64_t Colors::GetFloatTransformsMade() noexcept { return gFloatTransformsMade.load(); }

Colors::KeptTransform Colors::FloatTransform(const std::string& key, cmsHPROFILE source, CSKind kind) const
{
    cmsHPROFILE target = GetKindProfile(kind);
    auto make = [&]() {
        ++gFloatTransformsMade;
        KeptTransform made;
        // Without Little CMS's cache of the last colour, the one state a
        // transform changes, so that threads may share it.
        void* t = cmsCreateTransform(source, GetLCMSFormat(source, false), target, GetLCMSFormat(target, false),
                                     INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        if (!t) return made;
        made.transform = std::shared_ptr<void>(t, [](void* x) { cmsDeleteTransform(x); });
        made.inputs = ProfileComponents(source);
        made.cmykSource = cmsGetColorSpace(source) == cmsSigCmykData;
        return made;
    };
    if (key.empty() || key.size() > kKeptProfileBytes || !source || !target) return make();
    if (KeptTransform kept = KeptFloatTransform(key, kind); kept.transform) return kept;
    KeptTransform t = make();
    if (t.transform) KeepFloatTransform(key, kind, t);
    return t;
}

void Colors::KeepFloatTransform(const std::string& key, CSKind kind, const KeptTransform& t) const
{
    if (key.empty() || key.size() > kKeptProfileBytes || !t.transform) return;
    const std::string full = std::to_string(int(kind)) + " " + key;
    std::lock_guard<std::mutex> guard(floatTransformLock);
    // A document of many profiles: the kept ones go and the next are kept.
    if (floatTransforms.size() >= kKeptFloatTransforms || floatTransformKeyBytes + full.size() > kKeptProfileBytes * 4) {
        floatTransforms.clear();
        floatTransformKeyBytes = 0;
    }
    if (floatTransforms.emplace(full, t).second) floatTransformKeyBytes += full.size();
}

Colors::KeptTransform Colors::KeptFloatTransform(const std::string& key, CSKind kind) const
{
    if (key.empty() || key.size() > kKeptProfileBytes) return {};
    const std::string full = std::to_string(int(kind)) + " " + key;
    std::lock_guard<std::mutex> guard(floatTransformLock);
    const auto it = floatTransforms.find(full);
    return it == floatTransforms.end() ? KeptTransform{} : it->second;
}

const Colors::ByteTable* Colors::ByteTransform(std::uint32_t family, CSKind kind) const
{
    // CMYK sources only: their float conversion is the slow one (the others
    // keep the exact path, which their copies and tables make cheap).
    const int f = family == CS::DeviceCMYK ? 2 : -1;
    if (f < 0 || kind < 1 || kind > 6) return nullptr;
    cmsHPROFILE source = PreferredProfile(family), target = GetKindProfile(kind);
    std::lock_guard<std::mutex> guard(byteTransformLock);
    std::shared_ptr<const ByteTable>& t = byteTransforms[f][kind];
    if (t) return t.get();
    // The kinds' profiles are made the same way by every manager; the
    // source is the default profile's file or the stand-in.
    if (const auto slot = SharedByteTableSlot({cmykContentKey, cmykStandIn, kind})) {
        std::call_once(slot->made, [&] { slot->table = MakeByteTable(source, target); });
        t = slot->table;
    } else {
        t = MakeByteTable(source, target);
    }
    return t.get();
}

namespace {

// One pixel of a byte table: its Outputs bytes from the four bytes v.
template<unsigned Outputs>
[[gnu::always_inline]] inline void ByteTablePixel(const Colors::ByteTable& t, const std::int16_t* grid, const unsigned v[4],
                                                  std::uint8_t* out)
{
    static_assert(Colors::ByteTable::kGrid * Colors::ByteTable::kGrid * 8 < 4096, "steps fit in 12 bits");
    // The tetrahedron over the last three components: from the point below,
    // one step along each axis in the order of falling fractions, its
    // corners weighed by the differences of the sorted fractions; each
    // corner's weight is split between its two points along the first
    // component. The swaps of the sort are masks, not conditions (photos
    // make the order unpredictable, and compilers make branches of
    // conditions); equal fractions may come in either order, which changes
    // no weight.
    std::uint32_t a = t.steps[0][v[1]], b = t.steps[1][v[2]], c = t.steps[2][v[3]];
    auto order = [](std::uint32_t& hi, std::uint32_t& lo) {
        // Both below 2^25: the sign of the difference says which is larger.
        const std::uint32_t swap = std::uint32_t(std::int32_t(hi - lo) >> 31);
        const std::uint32_t x = (hi ^ lo) & swap;
        hi ^= x, lo ^= x;
    };
    order(a, b);
    order(b, c);
    order(a, b);
    const std::uint32_t o0 = t.lower[0][v[0]] + t.lower[1][v[1]] + t.lower[2][v[2]] + t.lower[3][v[3]];
    const std::uint32_t o1 = o0 + (a & 0xfff), o2 = o1 + (b & 0xfff), o3 = o2 + (c & 0xfff);
    const std::int32_t ra = std::int32_t(a >> 12), rb = std::int32_t(b >> 12), rc = std::int32_t(c >> 12);
    const std::int32_t w[4] = {4096 - ra, ra - rb, rb - rc, rc};
    const std::int32_t rk = t.fraction[v[0]];
    const std::uint32_t at[4] = {o0, o1, o2, o3};
#if defined(__SSE2__)
    // The four weights at once: (w x rk + 2048) >> 12 for the upper point,
    // the rest for the lower, as pairs of 16-bit values per corner.
    const __m128i weights = _mm_setr_epi32(w[0], w[1], w[2], w[3]);
    const __m128i high = _mm_srai_epi32(
        _mm_madd_epi16(_mm_or_si128(weights, _mm_set1_epi32(1 << 16)), _mm_set1_epi32(rk | (2048 << 16))), 12);
    const __m128i pairs = _mm_or_si128(_mm_sub_epi32(weights, high), _mm_slli_epi32(high, 16));
    auto corner = [&](std::uint32_t offset, __m128i pair) {
        return _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(grid + offset)), pair);
    };
    const __m128i sum = _mm_add_epi32(
        _mm_add_epi32(corner(at[0], _mm_shuffle_epi32(pairs, 0x00)), corner(at[1], _mm_shuffle_epi32(pairs, 0x55))),
        _mm_add_epi32(corner(at[2], _mm_shuffle_epi32(pairs, 0xAA)), corner(at[3], _mm_shuffle_epi32(pairs, 0xFF))));
    // 12 fraction bits and 128 a level: a byte, rounded.
    const __m128i level = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << 18)), 19);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(level, level), level);
    const std::uint32_t word = std::uint32_t(_mm_cvtsi128_si32(bytes));
    std::memcpy(out, &word, Outputs);
#else
    std::int32_t sums[4] = {};
    for (unsigned i = 0; i < 4; ++i) {
        const std::int32_t high = (w[i] * rk + 2048) >> 12, low = w[i] - high;
        const std::int16_t* point = grid + at[i];
        for (unsigned k = 0; k < Outputs; ++k) sums[k] += point[2 * k] * low + point[2 * k + 1] * high;
    }
    for (unsigned k = 0; k < Outputs; ++k) out[k] = std::uint8_t(std::clamp((sums[k] + (1 << 18)) >> 19, 0, 255));
#endif
}

// Fills the cells of the grid at the given lowest points (grid point
// indices) that are not filled yet: their missing points through the float
// transform, at one call, then their flags.
void FillByteTableCells(const Colors::ByteTable& t, std::vector<std::uint32_t>& cells)
{
    using Table = Colors::ByteTable;
    constexpr unsigned n = Table::kGrid;
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    // Everything is allocated before the first point is marked, so that a
    // failure leaves no point marked that is not there.
    std::vector<std::uint32_t> points, fresh;
    points.reserve(cells.size() * 16), fresh.reserve(cells.size());
    std::vector<double> colours(cells.size() * 16 * 4), results(cells.size() * 16 * t.outputs);
    std::lock_guard<std::mutex> guard(t.fill);
    for (const std::uint32_t cell : cells) {
        if (t.cellMade[cell].load(std::memory_order_relaxed)) continue;
        const unsigned at[4] = {cell / (n * n * n), cell / (n * n) % n, cell / n % n, cell % n};
        for (unsigned corner = 0; corner < 16; ++corner) {
            std::uint32_t point = 0;
            for (unsigned c = 0; c < 4; ++c) point = point * n + std::min(at[c] + ((corner >> c) & 1), n - 1);
            if (!t.pointMade[point]) t.pointMade[point] = 1, points.push_back(point);
        }
        fresh.push_back(cell);
    }
    if (!points.empty()) {
        // Grid point i of a component at i / 16 of the full ink, as Little
        // CMS takes CMYK (0..100).
        for (std::size_t i = 0; i < points.size(); ++i)
            for (unsigned c = 0, q = points[i]; c < 4; ++c, q /= n) colours[i * 4 + 3 - c] = (q % n) * 100.0 / (n - 1);
        cmsDoTransform(t.exact.get(), colours.data(), results.data(), static_cast<cmsUInt32Number>(points.size()));
        // Grid values are written only here, under the lock, and read only
        // for cells whose flag is set below.
        std::int16_t* grid = t.grid.data();
        constexpr std::uint32_t slice = n * n * n;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::uint32_t point = points[i], c = point / slice;
            for (unsigned o = 0; o < t.outputs; ++o) {
                const double x = results[i * t.outputs + o] / t.outScale;
                const auto value = std::int16_t(std::isnan(x) || x <= 0 ? 0
                                                : x >= 1            ? Table::kOne
                                                                    : std::floor(x * Table::kOne + 0.5));
                // The point's own values, and the upper half of the point
                // one step before it along the first component.
                grid[std::size_t(point) * 8 + 2 * o] = value;
                if (c > 0) grid[std::size_t(point - slice) * 8 + 2 * o + 1] = value;
                if (c + 1 == n) grid[std::size_t(point) * 8 + 2 * o + 1] = value;
            }
        }
    }
    for (const std::uint32_t cell : fresh) t.cellMade[cell].store(1, std::memory_order_release);
}

template<unsigned Outputs>
void ByteTableRowOf(const Colors::ByteTable& t, const std::uint8_t* in, std::uint8_t* out, std::size_t n,
                    std::uint32_t invert)
{
    const std::int16_t* grid = t.grid.data();
    // Pixels whose cell is missing: drawn once the row's cells are filled.
    std::vector<std::uint32_t> missed, cells;
    auto bytes = [invert](const std::uint8_t* at, unsigned v[4]) {
        // Inverted components read 255 - v: exactly the byte's complement.
        std::uint32_t word;
        std::memcpy(&word, at, 4);
        word ^= invert;
        std::uint8_t b[4];
        std::memcpy(b, &word, 4);
        for (unsigned c = 0; c < 4; ++c) v[c] = b[c];
    };
    std::uint32_t last = 0;
    bool drawn = false;  // the pixel before was drawn (not left for later)
    for (std::size_t p = 0; p < n; ++p) {
        const std::uint8_t* at = in + p * 4;
        std::uint8_t* to = out + p * Outputs;
        // A pixel like the one before it (flat areas) takes its result.
        std::uint32_t word;
        std::memcpy(&word, at, 4);
        if (drawn && word == last) {
            std::memcpy(to, to - Outputs, Outputs);
            continue;
        }
        last = word;
        unsigned v[4];
        bytes(at, v);
        const std::uint32_t cell = (t.lower[0][v[0]] + t.lower[1][v[1]] + t.lower[2][v[2]] + t.lower[3][v[3]]) / 8;
        drawn = t.cellMade[cell].load(std::memory_order_acquire) != 0;
        if (!drawn) {
            missed.push_back(std::uint32_t(p)), cells.push_back(cell);
            continue;
        }
        ByteTablePixel<Outputs>(t, grid, v, to);
    }
    if (missed.empty()) return;
    FillByteTableCells(t, cells);
    for (const std::uint32_t p : missed) {
        unsigned v[4];
        bytes(in + std::size_t(p) * 4, v);
        ByteTablePixel<Outputs>(t, grid, v, out + std::size_t(p) * Outputs);
    }
}

}  // namespace

void Colors::ByteTableRow(const ByteTable& t, const std::uint8_t* in, std::uint8_t* out, std::size_t n,
                          std::uint32_t invert)
{
    switch (t.outputs) {
        case 1: return ByteTableRowOf<1>(t, in, out, n, invert);
        case 3: return ByteTableRowOf<3>(t, in, out, n, invert);
        case 4: return ByteTableRowOf<4>(t, in, out, n, invert);
        default: return;
    }
}

Bast::Errors Colors::GetWarnings() const
{
    for (std::size_t s = 0; s < kProfileSlots; ++s) Profile(ProfileSlot(s));
    EnsureCMYKProfiles();
    std::lock_guard<std::mutex> guard(warningLock);
    return warnings;
}

void Colors::AddWarning(const Bast::Error& warning) const
{
    std::lock_guard<std::mutex> guard(warningLock);
    // One record per kind of warning is enough.
    for (const Bast::Error& w : warnings)
        if (w.code == warning.code && w.Data1 == warning.Data1) return;
    warnings.push_back(warning);
}

// ---------------------------------------------------------------- queries

std::uint8_t Colors::GetCompNum(ColorSpacePtr colorSpace)
{
    return static_cast<std::uint8_t>(
        ColorsCompNum(ColorsSpace(colorSpace, "Corvane::Varn::DAL::Colors::GetCompNum"), 0));
}

std::uint8_t Colors::GetCompNum(CSKind kind)
{
    switch (KindColorModel(kind)) {
        case ColorModelGray: return 1;
        case ColorModelRGB: return 3;
        default: return 4;
    }
}

void Colors::GetDefaultColor(ColorSpacePtr colorSpace, std::vector<double>& color)
{
    constexpr const char* name = "Corvane::Varn::DAL::Colors::GetDefaultColor";
    color.clear();
    const CS& cs = ColorsSpace(colorSpace, name);
    switch (cs.family) {
        case CS::DeviceGray: case CS::CalGray: case CS::Indexed: color = {0}; break;
        case CS::DeviceRGB: case CS::CalRGB: color = {0, 0, 0}; break;
        case CS::DeviceCMYK: color = {0, 0, 0, 1}; break;
        case CS::Lab: color = {0, ColorsZeroInto(cs.range[0], cs.range[1]), ColorsZeroInto(cs.range[2], cs.range[3])}; break;
        case CS::ICCBased: {
            const std::uint32_t n = ColorsCompNum(cs, 0);
            const std::vector<double>& r = cs.profile->range;
            for (std::uint32_t i = 0; i < n; ++i)
                color.push_back(r.size() == 2 * std::size_t(n) ? ColorsZeroInto(r[2 * i], r[2 * i + 1]) : 0.0);
            break;
        }
        case CS::Separation: color = {1}; break;
        case CS::DeviceN: color.assign(ColorsCompNum(cs, 0), 1.0); break;
        case CS::Pattern: CORVANE_THROW(ERR_NOT_IMPLEMENTED, name);
        default: CORVANE_THROW(ERR_INCONSISTENCY, name, Bast::ToWStr(cs.family));
    }
}

// ---------------------------------------------------------------- colours into kinds

bool Colors::ConvertColor(ColorSpacePtr colorSpace, const std::vector<double>& in, CSKind kind,
                          std::vector<double>& out, FunctionPtr, FunctionPtr) const
{
    out.clear();
    const CS& cs = ColorsSpace(colorSpace, kConvertName);
    if (in.empty()) CORVANE_THROW(ERR_WRONG_PARAM, kConvertName);
    ADP::Memory::AutoLockPtr pin(colorSpace);
    const std::uint32_t n = ColorsCompNum(cs, 0);
    const std::uint32_t m = GetCompNum(kind);
    if (in.size() != n) CORVANE_THROW(ERR_WRONG_PARAM, kConvertName, Bast::ToWStr(static_cast<unsigned long long>(in.size())));
    out.resize(m);
    ConvertColors(cs, in.data(), 1, kind, out.data(), 0, true);
    return true;
}

bool Colors::ConvertColor(ColorSpacePtr colorSpace, const double* in, std::uint32_t count, CSKind kind, double* out,
                          std::uint32_t capacity, FunctionPtr, FunctionPtr) const
{
    const CS& cs = ColorsSpace(colorSpace, kConvertName);
    if (!in || !out) CORVANE_THROW(ERR_WRONG_PARAM, kConvertName);
    ADP::Memory::AutoLockPtr pin(colorSpace);
    const std::uint32_t n = ColorsCompNum(cs, 0);
    const std::uint32_t m = GetCompNum(kind);
    if (count % n != 0) CORVANE_THROW(ERR_WRONG_PARAM, kConvertName, Bast::ToWStr(count));
    if (count == 0) CORVANE_THROW(ERR_WRONG_PARAM, kConvertName);
    const std::uint32_t colours = count / n;
    if (std::uint64_t(colours) * m > capacity) CORVANE_THROW(ERR_WRONG_PARAM, kConvertName, Bast::ToWStr(capacity));
    ConvertColors(cs, in, colours, kind, out, 0);
    return true;
}

void Colors::ConvertColors(const CS& cs, const double* in, std::uint32_t colours, CSKind kind, double* out,
                           int depth, bool single) const
{
    if (depth > kMaxColorSpaceDepth) CORVANE_THROW(ERR_PDF_STRUCTURE, kConvertName, Bast::ToWStr(depth));
    const std::uint32_t n = ColorsCompNum(cs, depth);
    const std::uint32_t m = GetCompNum(kind);
    const std::uint64_t values = std::uint64_t(colours) * n;
    cmsHPROFILE dstProfile = GetKindProfile(kind);
    // Converts values (in Little CMS's units) from a source profile, made
    // from what key names.
    auto throughProfile = [&](cmsHPROFILE srcProfile, const double* v, const std::string& key = std::string()) {
        if (ProfileComponents(srcProfile) != n) CORVANE_THROW(ERR_WRONG_PARAM, kConvertName, Bast::ToWStr(n));
        const KeptTransform t = FloatTransform(key, srcProfile, kind);
        if (!t.transform) CORVANE_THROW(ERR_WRONG_PARAM, kConvertName);
        GetColorArrayThrough(t.transform.get(), static_cast<std::uint32_t>(values), n, v, dstProfile, out);
    };
    auto nested = [&](const ColorSpacePtr& other, const double* v, std::uint32_t count) {
        if (!other) CORVANE_THROW(ERR_PDF_STRUCTURE, kConvertName);
        ADP::Memory::AutoLockPtr pin(other);
        ConvertColors(*other.Get(), v, count, kind, out, depth + 1, single);
    };
    std::uint32_t family = cs.family;
    if ((family == CS::CalGray || family == CS::CalRGB || family == CS::Lab) && !HasUsableCalibration(cs)) {
        AddWarning(Bast::Error(ToErrorInfo(ERR_PDF_STRUCTURE), kConvertName, __LINE__, L"WhitePoint"));
        if (family == CS::Lab) family = CS::DeviceRGB;  // three components, as the device family of its size
        else family = family == CS::CalGray ? CS::DeviceGray : CS::DeviceRGB;
        if (cs.family == CS::Lab) {
            // Lab values are not device values: bring them into 0..1 first.
            std::vector<double> v(in, in + values);
            for (std::uint64_t i = 0; i < values; i += 3) {
                v[i] = Clip(v[i] / 100.0, 0, 1);
                for (int c = 1; c < 3; ++c) {
                    const double lo = cs.range[2 * (c - 1)], hi = cs.range[2 * (c - 1) + 1];
                    v[i + c] = hi > lo ? Clip((v[i + c] - lo) / (hi - lo), 0, 1) : 0;
                }
            }
            return nested(ColorsDeviceFor(3, kConvertName), v.data(), colours);
        }
    }
    switch (family) {
        case CS::DeviceGray: case CS::DeviceRGB: case CS::DeviceCMYK: {
            const CSKind preferred = family == CS::DeviceGray ? grayKind : family == CS::DeviceRGB ? rgbKind : cmykKind;
            if (kind == preferred) {
                std::copy(in, in + values, out);
                return;
            }
            if (family == CS::DeviceGray && kind == rgbKind) {
                // Gray is the RGB colour of three equal components.
                for (std::uint32_t i = 0; i < colours; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
                return;
            }
            // The preferred profiles live as long as the manager.
            const std::string key = "device " + std::to_string(family);
            if (family == CS::DeviceCMYK) {
                std::vector<double> v(in, in + values);
                for (double& x : v) x *= 100.0;
                return throughProfile(PreferredProfile(family), v.data(), key);
            }
            return throughProfile(PreferredProfile(family), in, key);
        }
        case CS::CalGray: case CS::CalRGB: case CS::Lab: {
            const double* v = in;
            std::vector<double> clamped;
            if (family == CS::Lab) {
                clamped.assign(in, in + values);
                for (std::uint64_t i = 0; i < values; i += 3) {
                    clamped[i + 1] = std::min(std::max(clamped[i + 1], cs.range[0]), cs.range[1]);
                    clamped[i + 2] = std::min(std::max(clamped[i + 2], cs.range[2]), cs.range[3]);
                }
                v = clamped.data();
            }
            // The transform of calibration values met before is kept: making
            // the profile's curves and the transform is most of a colour's cost.
            const std::string key = CalibrationKey(cs);
            if (const KeptTransform kept = KeptFloatTransform(key, kind); kept.transform && kept.inputs == n)
                return GetColorArrayThrough(kept.transform.get(), static_cast<std::uint32_t>(values), n, v, dstProfile,
                                            out);
            const ColorSpacePtr self = ColorSpacePtr::Make(std::make_unique<CS>(cs));
            ProfileHolder p(family == CS::CalGray ? CreateProfile_CalGray(self)
                            : family == CS::CalRGB ? CreateProfile_CalRGB(self)
                                                   : CreateProfile_CalLab(self));
            return throughProfile(p.Get(), v, key);
        }
        case CS::ICCBased: {
            std::vector<double> v(in, in + values);
            const std::vector<double>& r = cs.profile->range;
            const bool ranged = r.size() == 2 * std::size_t(n);
            for (std::uint64_t i = 0; i < values; ++i) {
                const std::size_t c = i % n;
                v[i] = std::min(std::max(v[i], ranged ? r[2 * c] : 0.0), ranged ? r[2 * c + 1] : 1.0);
            }
            // A profile kept from an earlier colour is not opened again.
            const std::string key = IccTransformKey(cs);
            KeptTransform kept = KeptFloatTransform(key, kind);
            // The same profile in another stream object (each picture of a
            // document may carry its own copy): the transform is kept under
            // the profile's bytes too, and found there.
            std::string bytesKey;
            // (Only a profile small enough to be kept at all: a larger one
            // would be copied into the key on every call for nothing.)
            if (!kept.transform && cs.profile.IsIndirect() && cs.profile->GetData().size() < kKeptProfileBytes - 4) {
                bytesKey = "icc " + cs.profile->GetData();
                kept = KeptFloatTransform(bytesKey, kind);
                if (kept.transform) KeepFloatTransform(key, kind, kept);
            }
            if (kept.transform) {
                if (kept.inputs != n) CORVANE_THROW(ERR_WRONG_PARAM, kConvertName, Bast::ToWStr(n));
                if (kept.cmykSource)
                    for (double& x : v) x *= 100.0;
                return GetColorArrayThrough(kept.transform.get(), static_cast<std::uint32_t>(values), n, v.data(),
                                            dstProfile, out);
            }
            ProfileHolder p(ColorsOpenIcc(cs));
            if (!p.Get()) {
                // The Range belongs to the profile: one colour reaches the
                // alternate as the caller gave it; an array, as clamped.
                const double* given = single ? in : v.data();
                if (cs.profile->alternate) return nested(cs.profile->alternate, given, colours);
                return nested(ColorsDeviceFor(n, kConvertName), given, colours);
            }
            if (cmsGetColorSpace(p.Get()) == cmsSigCmykData)
                for (double& x : v) x *= 100.0;
            if (!bytesKey.empty() && ProfileComponents(p.Get()) == n)
                if (const KeptTransform made = FloatTransform(bytesKey, p.Get(), kind); made.transform)
                    KeepFloatTransform(key, kind, made);
            return throughProfile(p.Get(), v.data(), key);
        }
        case CS::Indexed: {
            if (!cs.base) CORVANE_THROW(ERR_PDF_STRUCTURE, kConvertName);
            ADP::Memory::AutoLockPtr basePin(cs.base);
            const std::uint32_t b = ColorsCompNum(*cs.base.Get(), depth + 1);
            const std::string lookup = IndexedLookup(cs, b, kConvertName);
            std::vector<double> v(std::size_t(colours) * b);
            for (std::uint32_t i = 0; i < colours; ++i) {
                // Indices are rounded and clamped into 0..hival.
                double x = std::isnan(in[i]) ? 0 : std::floor(in[i] + 0.5);
                x = std::min(std::max(x, 0.0), double(cs.hival));
                const std::size_t offset = std::size_t(x) * b;
                if (offset + b > lookup.size()) CORVANE_THROW(ERR_PDF_STRUCTURE, kConvertName, Bast::ToWStr(x));
                for (std::uint32_t c = 0; c < b; ++c)
                    v[std::size_t(i) * b + c] =
                        PaletteComponent(*cs.base.Get(), c, static_cast<unsigned char>(lookup[offset + c]));
            }
            return nested(cs.base, v.data(), colours);
        }
        case CS::Separation: case CS::DeviceN: {
            const std::vector<std::string> names =
                family == CS::Separation ? std::vector<std::string>{cs.colorant} : cs.colorants;
            if (family == CS::Separation && cs.colorant == "All") return GetTint(kind, in, colours, out);
            if (AreAllColorantsNone(names)) return GetNone(kind, out, colours * m);
            if (!cs.alternate) CORVANE_THROW(ERR_PDF_STRUCTURE, kConvertName);
            std::vector<std::int32_t> map;
            if (family == CS::DeviceN && cs.alternate->family == CS::DeviceCMYK && MapProcessColorants(names, map)) {
                std::vector<double> v(std::size_t(colours) * 4);
                ScatterColorantsToCMYK(in, map, v.data(), v.size());
                return nested(cs.alternate, v.data(), colours);
            }
            if (!cs.tintTransform || !functions) CORVANE_THROW(ERR_PDF_STRUCTURE, kConvertName);
            const std::uint32_t alt = ColorsCompNum(*cs.alternate.Get(), depth + 1);
            if (GetFuncM(cs.tintTransform) != n || GetFuncN(cs.tintTransform) != alt)
                CORVANE_THROW(ERR_PDF_STRUCTURE, kConvertName);
            std::vector<double> v(std::size_t(colours) * alt);
            functions->Execute(cs.tintTransform, in, static_cast<std::uint32_t>(values), v.data(),
                               static_cast<std::uint32_t>(v.size()));
            return nested(cs.alternate, v.data(), colours);
        }
        case CS::Pattern: CORVANE_THROW(ERR_WRONG_PARAM, kConvertName);
        default: CORVANE_THROW(ERR_INCONSISTENCY, kConvertName, Bast::ToWStr(cs.family));
    }
}

// ---------------------------------------------------------------- kinds as colour spaces

namespace {

constexpr std::array<double, 3> kKindWhitePoint{0.9505, 1.0, 1.089};
constexpr std::array<double, 3> kKindBlackPoint{0, 0, 0};
constexpr std::array<double, 3> kKindRGBGamma{2.2, 2.2, 2.2};

const std::array<double, 9>& KindMatrix(CSKind kind)
{
    static constexpr std::array<double, 9> srgb{0.4124564, 0.2126729, 0.0193339, 0.3575761, 0.7151522,
                                                0.119192,  0.1804375, 0.072175,  0.9503041};
    static constexpr std::array<double, 9> adobe{0.5767309, 0.2973769, 0.0270343, 0.185554, 0.6273491,
                                                 0.0706872, 0.1881852, 0.0752741, 0.9911085};
    static constexpr std::array<double, 9> apple{0.4497288, 0.2446525, 0.0251848, 0.3162486, 0.6720283,
                                                 0.1411824, 0.1844926, 0.0833192, 0.9224628};
    return kind == 3 ? srgb : kind == 4 ? adobe : apple;
}

// The preferred kind of the kind's model as the layer gives it now.
CSKind KindPreferredNow(CSKind kind)
{
    return kind <= 2 ? GetPreferredGrayCSKind() : kind <= 5 ? GetPreferredRGBCSKind() : GetPreferredCMYKCSKind();
}

std::uint32_t KindDeviceFamily(CSKind kind)
{
    return kind <= 2 ? CS::DeviceGray : kind <= 5 ? CS::DeviceRGB : CS::DeviceCMYK;
}

// The default CMYK profile's bytes; a file no folder holds or that cannot be
// read gets ERR_MISSING_RESOURCE appended under the caller's name.
std::string KindProfileBytes(const char* name)
{
    try {
        return ReadResourceProfileBytes(kDefaultCMYKProfileName);
    } catch (Bast::Errors& e) {
        if (CheckErrorCode(e, ERR_OBJECT_NOT_FOUND) || CheckErrorCode(e, ERR_FILE_OPEN) ||
            e.LastCode() == Bast::GetErrorCodeName(Bast::externalResourceNotFound))
            e.push_back(Bast::Error(ToErrorInfo(ERR_MISSING_RESOURCE), name, __LINE__, kDefaultCMYKProfileName));
        throw;
    }
}

}  // namespace

ColorSpacePtr Colors::CreateColorSpace(CSKind kind) const
{
    constexpr const char* name = "Corvane::Varn::DAL::Colors::CreateColorSpace";
    if (kind < 1 || kind > 6) CORVANE_THROW(ERR_WRONG_PARAM, name, Bast::ToWStr(kind));
    const bool use = GetUseCSKindPreferences();
    const CSKind stored = kind <= 2 ? grayKind : kind <= 5 ? rgbKind : cmykKind;
    if (use && stored == kind) return ColorSpacePtr::Make(std::make_unique<CS>(KindDeviceFamily(kind)));
    if (kind <= 2) {
        auto cs = std::make_unique<CS>(CS::CalGray);
        cs->gamma[0] = kind == 1 ? 1.8 : 2.2;
        cs->whitePoint = kKindWhitePoint;
        return ColorSpacePtr::Make(std::move(cs));
    }
    if (kind <= 5) {
        auto cs = std::make_unique<CS>(CS::CalRGB);
        cs->gamma = kKindRGBGamma;
        cs->whitePoint = kKindWhitePoint;
        cs->matrix = KindMatrix(kind);
        return ColorSpacePtr::Make(std::move(cs));
    }
    if (!document) CORVANE_THROW(ERR_NOT_INITIALIZED, name, L"document");
    // The file is read before anything is added to the document.
    std::string bytes = KindProfileBytes(name);
    auto stream = std::make_unique<ADP::Stream_ICC_Profile>();
    stream->n = 4;
    stream->alternate = ColorSpacePtr::Make(std::make_unique<CS>(CS::DeviceCMYK));
    stream->range.clear();
    stream->SetData(std::move(bytes));
    auto profile = ADP::Memory::SwapablePtr<ADP::Stream_ICC_Profile>::Make(std::move(stream));
    auto cs = std::make_unique<CS>(CS::ICCBased);
    cs->profile = profile;
    ColorSpacePtr result = ColorSpacePtr::Make(std::move(cs));
    document->AddNewObject(profile);
    return result;
}

bool Colors::IsEqualCS(CSKind kind, ColorSpacePtr colorSpace) const
{
    constexpr const char* name = "Corvane::Varn::DAL::Colors::IsEqualCS";
    if (!colorSpace) CORVANE_THROW(ERR_WRONG_PARAM, name);
    if (kind < 1 || kind > 6) CORVANE_THROW(ERR_WRONG_PARAM, name, Bast::ToWStr(kind));
    ADP::Memory::AutoLockPtr pin(colorSpace);
    const CS& cs = *colorSpace.Get();
    if (GetUseCSKindPreferences() && KindPreferredNow(kind) == kind && cs.family == KindDeviceFamily(kind)) return true;
    if (kind <= 2)
        return cs.family == CS::CalGray && cs.gamma[0] == (kind == 1 ? 1.8 : 2.2) && cs.whitePoint == kKindWhitePoint &&
               cs.blackPoint == kKindBlackPoint;
    if (kind <= 5)
        return cs.family == CS::CalRGB && cs.gamma == kKindRGBGamma && cs.whitePoint == kKindWhitePoint &&
               cs.blackPoint == kKindBlackPoint && cs.matrix == KindMatrix(kind);
    if (cs.family != CS::ICCBased || !cs.profile) return false;
    ADP::Memory::AutoLockPtr profilePin(cs.profile);
    const ADP::Stream_ICC_Profile& stream = *cs.profile.Get();
    if (stream.n != 4 || !stream.alternate || !stream.range.empty()) return false;
    {
        ADP::Memory::AutoLockPtr alternatePin(stream.alternate);
        if (stream.alternate->family != CS::DeviceCMYK) return false;
    }
    const std::string& data = stream.GetData();
    return data == KindProfileBytes(name);
}

// ---------------------------------------------------------------- kinds into colour spaces

bool Colors::ConvertColor(CSKind kind, const std::vector<double>& in, ColorSpacePtr colorSpace,
                          std::vector<double>& out, FunctionPtr bg, FunctionPtr ucr) const
{
    // Alternates of ICC-based targets nest; their depth is capped.
    thread_local int nesting = 0;
    struct Nesting {
        int& n;
        explicit Nesting(int& v) : n(++v) {}
        ~Nesting() { --n; }
    } guard(nesting);
    if (nesting > kMaxColorSpaceDepth + 1) CORVANE_THROW(ERR_PDF_STRUCTURE, kConvertName, Bast::ToWStr(nesting));
    out.clear();
    if (in.empty()) CORVANE_THROW(ERR_WRONG_PARAM, kConvertName);
    const CS& cs = ColorsSpace(colorSpace, kConvertName);
    ADP::Memory::AutoLockPtr pin(colorSpace);
    if (cs.family == CS::Indexed || cs.family == CS::Pattern || cs.family == CS::Separation || cs.family == CS::DeviceN)
        CORVANE_THROW(ERR_WRONG_PARAM, kConvertName, Bast::ToWStr(cs.family));
    const std::uint32_t k = GetCompNum(kind);
    const std::uint32_t c = ColorsCompNum(cs, 0);
    if (in.size() != k) CORVANE_THROW(ERR_WRONG_PARAM, kConvertName, Bast::ToWStr(static_cast<unsigned long long>(in.size())));
    std::vector<double> v = in;
    if (k == 4)
        for (double& x : v) x *= 100.0;
    cmsHPROFILE src = GetKindProfile(kind);
    switch (cs.family) {
        case CS::DeviceGray:
            if ((kind == 1 || kind == 2) && kind == grayKind) return out = in, true;
            GetGrayColor(src, v.data(), PreferredProfile(CS::DeviceGray), out);
            return true;
        case CS::DeviceRGB:
            if (kind >= 3 && kind <= 5 && kind == rgbKind) return out = in, true;
            GetRGBColor(src, v.data(), PreferredProfile(CS::DeviceRGB), out);
            return true;
        case CS::DeviceCMYK:
            if (kind == 6 && kind == cmykKind) return out = in, true;
            GetCMYKColor(src, v.data(), PreferredProfile(CS::DeviceCMYK), out);
            return true;
        case CS::CalGray: case CS::CalRGB: case CS::Lab: {
            if (!HasUsableCalibration(cs)) {
                AddWarning(Bast::Error(ToErrorInfo(ERR_PDF_STRUCTURE), kConvertName, __LINE__, L"WhitePoint"));
                ConvertColor(kind, in, ColorsDeviceFor(c, kConvertName), out, bg, ucr);
                if (cs.family == CS::Lab) {
                    // The inverse of reading such a space as device RGB:
                    // 0..1 spread over L 0..100 and the a and b ranges.
                    out[0] *= 100.0;
                    out[1] = cs.range[0] + out[1] * (cs.range[1] - cs.range[0]);
                    out[2] = cs.range[2] + out[2] * (cs.range[3] - cs.range[2]);
                }
                return true;
            }
            ProfileHolder p(cs.family == CS::CalGray ? CreateProfile_CalGray(colorSpace)
                            : cs.family == CS::CalRGB ? CreateProfile_CalRGB(colorSpace)
                                                      : CreateProfile_CalLab(colorSpace));
            if (cs.family == CS::CalGray) GetGrayColor(src, v.data(), p.Get(), out);
            else if (cs.family == CS::CalRGB) GetRGBColor(src, v.data(), p.Get(), out);
            else {
                // Lab results stay in natural units, within the space's Range.
                GetLABColor(src, v.data(), p.Get(), out);
                out[1] = std::min(std::max(out[1], cs.range[0]), cs.range[1]);
                out[2] = std::min(std::max(out[2], cs.range[2]), cs.range[3]);
            }
            return true;
        }
        case CS::ICCBased: {
            ProfileHolder p(ColorsOpenIcc(cs));
            if (!p.Get()) {
                if (cs.profile->alternate) return ConvertColor(kind, in, cs.profile->alternate, out, bg, ucr);
                return ConvertColor(kind, in, ColorsDeviceFor(c, kConvertName), out, bg, ucr);
            }
            GetIccColor(src, v.data(), p.Get(), out, c);
            return true;
        }
        default: CORVANE_THROW(ERR_INCONSISTENCY, kConvertName, Bast::ToWStr(cs.family));
    }
}

}  // namespace Corvane::Varn::DAL

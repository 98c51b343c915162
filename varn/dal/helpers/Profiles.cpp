/*
 * Opens and builds ICC profiles with Little CMS: gray and RGB ones from a gamma and primaries,
 * CMYK ones from a file or from a simple ink model, and others from the calibrated colour spaces
 * of a document. A handle that is returned belongs to the caller, who has to close it. The fixed
 * gray and RGB builders and LoadResourceProfile report a refusal by the library as nullptr, while
 * the other creators throw.
 */
#include "varn/dal/helpers/Profiles.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>

#include "bast/Dirs.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/ColorSpace.h"
#include "varn/cos/Services.h"

namespace Corvane::Varn::DAL {

namespace {

// Little CMS reports through a process-wide handler; the colour manager
// reports through its own errors, so the library is kept silent.
void ProfileSilentLog(cmsContext, cmsUInt32Number, const char*) {}

// A second thread waits in call_once until the handler is set, so the creators here make no
// library call with the default one.
void ProfileSilenceLcms()
{
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler(&ProfileSilentLog); });
}

cmsCIExyY ProfileD65()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    return white;
}

cmsHPROFILE ProfileGray(double gamma)
{
    ProfileSilenceLcms();
    const cmsCIExyY white = ProfileD65();
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    if (!curve) return nullptr;
    cmsHPROFILE p = cmsCreateGrayProfile(&white, curve);
    cmsFreeToneCurve(curve);
    return p;
}

cmsHPROFILE ProfileRGB(const cmsCIExyYTRIPLE& primaries, double gamma)
{
    ProfileSilenceLcms();
    const cmsCIExyY white = ProfileD65();
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    if (!curve) return nullptr;
    // One curve serves all three channels and the profile keeps its own copy, so it is freed
    // exactly once below.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return p;
}

// Splits a colour into x = X / (X + Y + Z), y = Y / (X + Y + Z) and the luminance Y: 0.9505, 1,
// 1.089 gives about 0.3127, 0.3290, 1. A sum of zero has no chromaticity, so HasUsableCalibration
// has to refuse it beforehand.
cmsCIExyY ProfileXYZToxyY(double X, double Y, double Z)
{
    const cmsCIEXYZ xyz{X, Y, Z};
    cmsCIExyY out;
    cmsXYZ2xyY(&out, &xyz);
    return out;
}

bool ProfileWhiteUsable(const std::array<double, 3>& w) noexcept
{
    return std::isfinite(w[0]) && std::isfinite(w[1]) && std::isfinite(w[2]) && w[0] > 0 && w[1] > 0 && w[2] > 0;
}

// Creators call this before they allocate curves, so a throw from here leaks nothing.
const ADP::ColorSpace& ProfileCalibrated(const ADP::Memory::SwapablePtr<ADP::ColorSpace>& cs, const char* function)
{
    if (!cs) CORVANE_THROW(ERR_WRONG_PARAM, function);
    const ADP::ColorSpace& space = *cs.Get();
    // Little CMS makes no sound profile of these (a white point or gamma
    // that is not positive), so they fail as a refused profile does.
    if (!HasUsableCalibration(space)) CORVANE_THROW(ERR_WRONG_PARAM, function, L"WhitePoint");
    return space;
}

// The simple ink model of the plain CMYK profile, through sRGB.
struct PlainCMYKModel {
    cmsHTRANSFORM toLab = nullptr;    // sRGB -> Lab
    cmsHTRANSFORM fromLab = nullptr;  // Lab -> sRGB
};

// Float pipelines carry Lab as L / 100 and (a + 128) / 255, (b + 128) / 255.
cmsInt32Number PlainCMYKToLab(const cmsFloat32Number in[], cmsFloat32Number out[], void* cargo)
{
    auto* model = static_cast<PlainCMYKModel*>(cargo);
    const double k = in[3];
    // Each ink takes away its complement and black scales all three: cyan 1 with black 0 gives 0,
    // 1, 1, and black 1 gives 0, 0, 0 whatever the other inks are.
    const double rgb[3] = {(1 - in[0]) * (1 - k), (1 - in[1]) * (1 - k), (1 - in[2]) * (1 - k)};
    cmsCIELab lab;
    cmsDoTransform(model->toLab, rgb, &lab, 1);
    out[0] = cmsFloat32Number(lab.L / 100.0);
    out[1] = cmsFloat32Number((lab.a + 128.0) / 255.0);
    out[2] = cmsFloat32Number((lab.b + 128.0) / 255.0);
    return TRUE;
}

cmsInt32Number PlainLabToCMYK(const cmsFloat32Number in[], cmsFloat32Number out[], void* cargo)
{
    auto* model = static_cast<PlainCMYKModel*>(cargo);
    const cmsCIELab lab{in[0] * 100.0, in[1] * 255.0 - 128.0, in[2] * 255.0 - 128.0};
    double rgb[3];
    cmsDoTransform(model->fromLab, &lab, rgb, 1);
    // The Lab grid also covers colours outside sRGB; a component above 1 would make k negative.
    for (double& v : rgb) v = v < 0 ? 0 : v > 1 ? 1 : v;
    // Black takes the part common to all three inks, and the rest is scaled by what black leaves:
    // 0.2, 0.5, 0.4 gives k = 0.5 and the inks 0.6, 0, 0.2, which PlainCMYKToLab turns back into
    // the same RGB. Full black would divide zero by zero, so its inks are set to 0.
    const double k = 1 - std::max({rgb[0], rgb[1], rgb[2]});
    for (int i = 0; i < 3; ++i) out[i] = cmsFloat32Number(k >= 1 ? 0 : (1 - rgb[i] - k) / (1 - k));
    out[3] = cmsFloat32Number(k);
    return TRUE;
}

}  // namespace

ProfileHolder::~ProfileHolder()
{
    if (profile) cmsCloseProfile(profile);
}

// Takes ownership of p after closing the held profile, so p must be a different handle; nullptr
// just empties the holder.
void ProfileHolder::Reset(cmsHPROFILE p) noexcept
{
    if (profile) cmsCloseProfile(profile);
    profile = p;
}

// Asks the resource resolver first and tries the installed data folder only when that throws. If
// the file is not there either, the resolver's own error goes on to the caller. An empty file
// gives an empty string, which callers have to handle.
std::string ReadResourceProfileBytes(const std::wstring& fileName)
{
    constexpr const char* name = "Corvane::Varn::DAL::LoadResourceProfile";
    const std::wstring relative = L"ICCs/" + fileName;
    std::wstring full;
    try {
        full = COS::GetResourceFullPath(relative, false);
    } catch (const Bast::Errors&) {
        // The program's installed data folder holds the profiles it ships.
        const std::wstring installed = Bast::GetInstalledDataDir() + relative;
        std::ifstream probe(Bast::U16ToU8(installed), std::ios::binary);
        if (!probe) throw;
        full = installed;
    }
    std::ifstream file(Bast::U16ToU8(full), std::ios::binary | std::ios::ate);
    if (!file) CORVANE_THROW(ERR_FILE_OPEN, name, full);
    const std::streamoff size = file.tellg();
    if (size < 0) CORVANE_THROW(ERR_FILE_OPEN, name, full);
    // The size is tested before the buffer is allocated.
    if (std::uint64_t(size) > kMaxProfileBytes) CORVANE_THROW(ERR_RESOURCE_DAMAGED, name, full);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    if (!file.read(bytes.data(), size)) CORVANE_THROW(ERR_FILE_OPEN, name, full);
    return bytes;
}

cmsHPROFILE LoadResourceProfile(const std::wstring& fileName)
{
    ProfileSilenceLcms();
    const std::string bytes = ReadResourceProfileBytes(fileName);
    if (bytes.empty()) return nullptr;
    // The library copies the bytes, so the local string may go away while the profile stays open.
    // The cast relies on kMaxProfileBytes fitting into 32 bits.
    return cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
}

cmsHPROFILE CreateProfile_Gray18() { return ProfileGray(1.8); }
cmsHPROFILE CreateProfile_Gray22() { return ProfileGray(2.2); }

cmsHPROFILE CreateProfile_AdobeRGB1998()
{
    // Each triple is x, y and Y, for red, green and blue in turn; the three Y add up to about 1,
    // the luminance of white.
    const cmsCIExyYTRIPLE p{{0.64, 0.33, 0.297361}, {0.21, 0.71, 0.627355}, {0.15, 0.06, 0.075285}};
    return ProfileRGB(p, 563.0 / 256.0);
}

cmsHPROFILE CreateProfile_AppleRGB()
{
    const cmsCIExyYTRIPLE p{{0.625, 0.34, 0.244634}, {0.28, 0.595, 0.672034}, {0.155, 0.07, 0.083332}};
    return ProfileRGB(p, 1.8);
}

cmsHPROFILE CreateProfile_CMYKISOcoated_v2_bas(std::uint64_t* contentKey)
{
    constexpr const char* name = "Corvane::Varn::DAL::CreateProfile_CMYKISOcoated_v2_bas";
    cmsHPROFILE p = nullptr;
    try {
        ProfileSilenceLcms();
        const std::string bytes = ReadResourceProfileBytes(kDefaultCMYKProfileName);
        // The key mixes a hash of the bytes with their count and is set before the profile is
        // parsed, so it is filled even if parsing then fails. std::hash may differ between
        // programs, so the key is not fit for storing.
        if (contentKey) *contentKey = std::hash<std::string_view>{}(bytes) ^ (std::uint64_t(bytes.size()) << 40);
        if (!bytes.empty()) p = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    } catch (Bast::Errors& e) {
        // A file that is there but cannot be read names the resource; one
        // that no folder holds arrives with the resolver's records only.
        if (e.LastCode() == GetErrorCodeName(ERR_FILE_OPEN))
            e.push_back(Bast::Error(ToErrorInfo(ERR_MISSING_RESOURCE), name, __LINE__, kDefaultCMYKProfileName));
        throw;
    }
    if (!p) CORVANE_THROW(ERR_RESOURCE_DAMAGED, name, kDefaultCMYKProfileName);
    if (cmsGetColorSpace(p) != cmsSigCmykData) {
        // The handle has no holder here, so it must be closed before the throw.
        cmsCloseProfile(p);
        CORVANE_THROW(ERR_RESOURCE_DAMAGED, name, kDefaultCMYKProfileName);
    }
    return p;
}

namespace {

// The two sampled tables of the plain CMYK model, made once a process (every
// document's stand-in profile is the same, and sampling them costs far more
// than opening a small file); a profile takes its own copies of them.
struct PlainCMYKTables {
    std::mutex lock;
    bool made = false;
    std::unique_ptr<cmsPipeline, void (*)(cmsPipeline*)> a2b{nullptr, cmsPipelineFree};
    std::unique_ptr<cmsPipeline, void (*)(cmsPipeline*)> b2a{nullptr, cmsPipelineFree};
};

// False when Little CMS could not make them (tried again by the next call).
bool MakePlainCMYKTables(PlainCMYKTables& tables)
{
    ProfileHolder srgb(cmsCreate_sRGBProfile());
    ProfileHolder lab(cmsCreateLab4Profile(nullptr));
    if (!srgb.Get() || !lab.Get()) return false;
    PlainCMYKModel model;
    model.toLab = cmsCreateTransform(srgb.Get(), TYPE_RGB_DBL, lab.Get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    model.fromLab = cmsCreateTransform(lab.Get(), TYPE_Lab_DBL, srgb.Get(), TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::unique_ptr<cmsPipeline, void (*)(cmsPipeline*)> a2b(cmsPipelineAlloc(nullptr, 4, 3), cmsPipelineFree);
    std::unique_ptr<cmsPipeline, void (*)(cmsPipeline*)> b2a(cmsPipelineAlloc(nullptr, 3, 4), cmsPipelineFree);
    bool ok = model.toLab && model.fromLab && a2b && b2a;
    if (ok) {
        // With 9 grid points for each of 4 inputs the forward table has 6561 nodes, and with 17
        // for each of 3 the backward one has 4913. An added grid point therefore costs more in the
        // forward table.
        cmsStage* forward = cmsStageAllocCLutFloat(nullptr, 9, 4, 3, nullptr);
        cmsStage* backward = cmsStageAllocCLutFloat(nullptr, 17, 3, 4, nullptr);
        // Sampling calls the model once for each node, so both transforms must live until it is
        // done; afterwards the tables no longer need them.
        ok = forward && backward && cmsStageSampleCLutFloat(forward, &PlainCMYKToLab, &model, 0) &&
             cmsStageSampleCLutFloat(backward, &PlainLabToCMYK, &model, 0);
        if (ok) {
            // An inserted stage belongs to its pipeline and is freed with it; in the other branch
            // no pipeline has the stages yet, so they are freed by hand.
            ok = cmsPipelineInsertStage(a2b.get(), cmsAT_END, forward) && cmsPipelineInsertStage(b2a.get(), cmsAT_END, backward);
        } else {
            if (forward) cmsStageFree(forward);
            if (backward) cmsStageFree(backward);
        }
    }
    if (model.toLab) cmsDeleteTransform(model.toLab);
    if (model.fromLab) cmsDeleteTransform(model.fromLab);
    if (!ok) return false;
    tables.a2b = std::move(a2b);
    tables.b2a = std::move(b2a);
    tables.made = true;
    return true;
}

}  // namespace

cmsHPROFILE CreateProfile_PlainCMYK()
{
    constexpr const char* name = "Corvane::Varn::DAL::CreateProfile_PlainCMYK";
    ProfileSilenceLcms();
    static PlainCMYKTables tables;
    // The lock is held until the tags are written, because that reads the shared tables too.
    std::lock_guard<std::mutex> guard(tables.lock);
    if (!tables.made && !MakePlainCMYKTables(tables)) CORVANE_THROW(ERR_UNKNOWN, name);
    ProfileHolder out(cmsCreateProfilePlaceholder(nullptr));
    bool ok = out.Get() != nullptr;
    if (ok) {
        // The version has to be set before the tags, as Little CMS picks the stored type of a
        // table by it.
        cmsSetProfileVersion(out.Get(), 4.3);
        cmsSetDeviceClass(out.Get(), cmsSigOutputClass);
        cmsSetColorSpace(out.Get(), cmsSigCmykData);
        cmsSetPCS(out.Get(), cmsSigLabData);
        // Writing a tag copies the table into the profile.
        cmsPipeline* a2b = tables.a2b.get();
        cmsPipeline* b2a = tables.b2a.get();
        // The perceptual tags (0) and the colorimetric tags (1) get the same tables, so both
        // intents give the same colours.
        ok = cmsWriteTag(out.Get(), cmsSigAToB0Tag, a2b) && cmsWriteTag(out.Get(), cmsSigBToA0Tag, b2a) &&
             cmsWriteTag(out.Get(), cmsSigBToA1Tag, b2a) && cmsWriteTag(out.Get(), cmsSigAToB1Tag, a2b);
        const cmsCIEXYZ* d50 = cmsD50_XYZ();
        ok = ok && cmsWriteTag(out.Get(), cmsSigMediaWhitePointTag, const_cast<cmsCIEXYZ*>(d50));
    }
    if (!ok) CORVANE_THROW(ERR_UNKNOWN, name);
    return out.Release();
}

// Lab and other families need only a usable white point; CalGray adds its first gamma and CalRGB
// all three gammas and the matrix.
bool HasUsableCalibration(const ADP::ColorSpace& cs) noexcept
{
    if (!ProfileWhiteUsable(cs.whitePoint)) return false;
    if (cs.family == ADP::ColorSpace::CalGray) return std::isfinite(cs.gamma[0]) && cs.gamma[0] > 0;
    if (cs.family == ADP::ColorSpace::CalRGB) {
        for (double g : cs.gamma)
            if (!std::isfinite(g) || g <= 0) return false;
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int i = 0; i < 3; ++i) {
                if (!std::isfinite(cs.matrix[3 * c + i])) return false;
                sum += cs.matrix[3 * c + i];
            }
            // The row is the XYZ of one primary, and ProfileXYZToxyY would divide by this sum.
            if (sum == 0) return false;
        }
    }
    return true;
}

cmsHPROFILE CreateProfile_CalGray(ADP::Memory::SwapablePtr<ADP::ColorSpace> colorSpace)
{
    constexpr const char* name = "Corvane::Varn::DAL::CreateProfile_CalGray";
    ProfileSilenceLcms();
    const ADP::ColorSpace& cs = ProfileCalibrated(colorSpace, name);
    cmsToneCurve* curve = cmsBuildGamma(nullptr, cs.gamma[0]);
    if (!curve) CORVANE_THROW(ERR_WRONG_PARAM, name);
    const cmsCIExyY white = ProfileXYZToxyY(cs.whitePoint[0], cs.whitePoint[1], cs.whitePoint[2]);
    cmsHPROFILE p = cmsCreateGrayProfile(&white, curve);
    cmsFreeToneCurve(curve);
    if (!p) CORVANE_THROW(ERR_WRONG_PARAM, name);
    return p;
}

cmsHPROFILE CreateProfile_CalRGB(ADP::Memory::SwapablePtr<ADP::ColorSpace> colorSpace)
{
    constexpr const char* name = "Corvane::Varn::DAL::CreateProfile_CalRGB";
    ProfileSilenceLcms();
    const ADP::ColorSpace& cs = ProfileCalibrated(colorSpace, name);
    cmsToneCurve* curves[3] = {};
    for (int i = 0; i < 3; ++i) curves[i] = cmsBuildGamma(nullptr, cs.gamma[i]);
    const cmsCIExyY white = ProfileXYZToxyY(cs.whitePoint[0], cs.whitePoint[1], cs.whitePoint[2]);
    const auto& m = cs.matrix;
    // The matrix holds the XYZ of red, green and blue one after the other, three numbers each.
    const cmsCIExyYTRIPLE primaries{ProfileXYZToxyY(m[0], m[1], m[2]), ProfileXYZToxyY(m[3], m[4], m[5]),
                                    ProfileXYZToxyY(m[6], m[7], m[8])};
    cmsHPROFILE p = curves[0] && curves[1] && curves[2] ? cmsCreateRGBProfile(&white, &primaries, curves) : nullptr;
    // The curves are freed before the result is tested, so the throw below leaks none, even when
    // only some of them could be built.
    for (cmsToneCurve* c : curves)
        if (c) cmsFreeToneCurve(c);
    if (!p) CORVANE_THROW(ERR_WRONG_PARAM, name);
    return p;
}

cmsHPROFILE CreateProfile_CalLab(ADP::Memory::SwapablePtr<ADP::ColorSpace> colorSpace)
{
    constexpr const char* name = "Corvane::Varn::DAL::CreateProfile_CalLab";
    ProfileSilenceLcms();
    const ADP::ColorSpace& cs = ProfileCalibrated(colorSpace, name);
    const cmsCIExyY white = ProfileXYZToxyY(cs.whitePoint[0], cs.whitePoint[1], cs.whitePoint[2]);
    // A Lab profile needs no curves or primaries; the white point is the only value taken from the
    // colour space.
    cmsHPROFILE p = cmsCreateLab4Profile(&white);
    if (!p) CORVANE_THROW(ERR_WRONG_PARAM, name);
    return p;
}

}  // namespace Corvane::Varn::DAL

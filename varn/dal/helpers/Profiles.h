#pragma once
// Little CMS profiles of the colour manager: the fixed profiles of the six
// colour-space kinds and the profiles of the calibrated PDF colour spaces.
// Every function returns a new handle that the caller closes
// (cmsCloseProfile).

#include <cstdint>
#include <string>

#include "bast/Error.h"
#include "varn/adp/Memory.h"

namespace Corvane::Varn::ADP {
class ColorSpace;
}

namespace Corvane::Varn::DAL {

// The profile handle of Little CMS (lcms2.h declares the same type).
typedef void* cmsHPROFILE;

// The name of the default CMYK profile in the resource folder "ICCs".
inline constexpr const wchar_t* kDefaultCMYKProfileName = L"ISOcoated_v2_bas.ICC";
// Profile files above this size are refused.
inline constexpr std::uint64_t kMaxProfileBytes = std::uint64_t{64} << 20;

// The bytes of a file of the resource folder "ICCs": the data folders first,
// then the installed data folder. Errors of the resolver when no folder
// holds it, ERR_FILE_OPEN when it cannot be read, ERR_RESOURCE_DAMAGED when
// it is larger than kMaxProfileBytes.
std::string ReadResourceProfileBytes(const std::wstring& fileName);
// The profile of such a file, or null when its bytes are no profile;
// errors as above.
cmsHPROFILE LoadResourceProfile(const std::wstring& fileName);

cmsHPROFILE CreateProfile_Gray18();
cmsHPROFILE CreateProfile_Gray22();
cmsHPROFILE CreateProfile_AdobeRGB1998();
cmsHPROFILE CreateProfile_AppleRGB();
// The default CMYK profile from the resource folder; never null. A file that
// is no profile raises ERR_RESOURCE_DAMAGED; one that cannot be read raises
// the file errors with ERR_MISSING_RESOURCE appended; one that no data folder
// holds raises the resolver's errors unchanged. contentKey, when
// given, receives a key of the file's bytes (equal bytes, equal keys; it
// tells tables made from one file apart from those of another).
cmsHPROFILE CreateProfile_CMYKISOcoated_v2_bas(std::uint64_t* contentKey = nullptr);
// A plain CMYK profile built by Little CMS from a simple ink model, for when
// the default CMYK profile is missing; never null.
cmsHPROFILE CreateProfile_PlainCMYK();

// Profiles of CalGray, CalRGB and Lab spaces; never null (ERR_WRONG_PARAM).
// A degenerate white point (X or Z <= 0, Y <= 0) or a Gamma <= 0 raises
// ERR_WRONG_PARAM as a refused profile does; the colour manager checks
// HasUsableCalibration first and converts such a space as its device family.
cmsHPROFILE CreateProfile_CalGray(ADP::Memory::SwapablePtr<ADP::ColorSpace> colorSpace);
cmsHPROFILE CreateProfile_CalRGB(ADP::Memory::SwapablePtr<ADP::ColorSpace> colorSpace);
cmsHPROFILE CreateProfile_CalLab(ADP::Memory::SwapablePtr<ADP::ColorSpace> colorSpace);
// Whether the calibrated parameters of a space can be made into a profile.
bool HasUsableCalibration(const ADP::ColorSpace& colorSpace) noexcept;

// Owns one profile handle.
class ProfileHolder {
public:
    explicit ProfileHolder(cmsHPROFILE p = nullptr) noexcept : profile(p) {}
    ~ProfileHolder();
    ProfileHolder(const ProfileHolder&) = delete;
    ProfileHolder& operator=(const ProfileHolder&) = delete;
    cmsHPROFILE Get() const noexcept { return profile; }
    void Reset(cmsHPROFILE p) noexcept;
    cmsHPROFILE Release() noexcept
    {
        cmsHPROFILE p = profile;
        profile = nullptr;
        return p;
    }

private:
    cmsHPROFILE profile;
};

}  // namespace Corvane::Varn::DAL

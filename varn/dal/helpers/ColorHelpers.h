#pragma once
// Colour value helpers shared by the colour manager: clamping, destination
// depths, Little CMS formats, the values of the colorants "All" and "None",
// process-colour DeviceN spaces and conversions of single colours and colour
// arrays between two profiles. All are stateless and reentrant.

#include <cstdint>
#include <string>
#include <vector>

#include "varn/dal/helpers/Profiles.h"

namespace Corvane::Varn::DAL {

using CSKind = std::int32_t;
enum ColorModel : std::int32_t { ColorModelGray = 20, ColorModelRGB = 30, ColorModelCMYK = 40 };

// 20 for kinds 1 and 2, 30 for 3 to 5, 40 for 6; ERR_INCONSISTENCY otherwise.
std::int32_t KindColorModel(CSKind kind);

double Clip(double x, double lo, double hi);
// 8 or 16; any other depth raises ERR_WRONG_PARAM.
std::int32_t GetBPC(std::int8_t bits);
// The double format of Little CMS for the profile's colour space (gray,
// RGB, CMYK, Lab), with one extra channel when withExtra.
std::uint32_t GetLCMSFormat(cmsHPROFILE profile, bool withExtra);
// Components of a profile's colour space, 0 for one outside gray, RGB, CMYK, Lab.
std::uint32_t ProfileComponents(cmsHPROFILE profile) noexcept;

double GetTint(CSKind kind, double tint);
void GetTint(CSKind kind, const double* tints, std::uint32_t count, double* out);
double GetNone(CSKind kind);
void GetNone(CSKind kind, double* out, std::uint32_t count);

bool AreAllColorantsNone(const std::vector<std::string>& names);
bool MapProcessColorants(const std::vector<std::string>& names, std::vector<std::int32_t>& map);
void ScatterColorantsToCMYK(const std::vector<double>& in, const std::vector<std::int32_t>& map,
                            std::vector<double>& out);
void ScatterColorantsToCMYK(const double* in, const std::vector<std::int32_t>& map, double* out,
                            std::uint64_t outLength);

// One colour from src to dst; results in 0..1 (CMYK as fractions), Lab in
// its natural units (L 0..100, a and b about -128..127).
void GetGrayColor(cmsHPROFILE src, const double* in, cmsHPROFILE dst, std::vector<double>& out);
void GetRGBColor(cmsHPROFILE src, const double* in, cmsHPROFILE dst, std::vector<double>& out);
void GetCMYKColor(cmsHPROFILE src, const double* in, cmsHPROFILE dst, std::vector<double>& out);
void GetLABColor(cmsHPROFILE src, const double* in, cmsHPROFILE dst, std::vector<double>& out);
void GetIccColor(cmsHPROFILE src, const double* in, cmsHPROFILE dst, std::vector<double>& out, std::uint32_t n);
// count pixels in Little CMS's double encodings, unclipped.
void GetColors(std::uint64_t count, cmsHPROFILE src, const double* in, cmsHPROFILE dst, double* out);
// count values (count / source components pixels); results as the
// single-colour conversions give them.
void GetColorArray(std::uint32_t count, cmsHPROFILE src, const double* in, cmsHPROFILE dst, double* out);
// The same through a transform made from src into dst as GetColorArray makes
// it (float formats, relative colorimetric); inComps are src's components.
void GetColorArrayThrough(void* transform, std::uint32_t count, std::uint32_t inComps, const double* in,
                          cmsHPROFILE dst, double* out);

// Bytes of one row of packed samples, computed in 64 bits: a row longer
// than 32 bits can count raises ERR_OUT_OF_RANGE.
std::uint32_t GetRowBytes(std::uint32_t width, std::uint8_t components, std::uint8_t bitsPerComponent);

}  // namespace Corvane::Varn::DAL

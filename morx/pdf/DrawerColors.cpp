#include "morx/pdf/DrawerColors.h"

#include <cmath>
#include <memory>

#include "morx/pdf/Document.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/Resource.h"
#include "varn/dal/helpers/Colors.h"

namespace Corvane::Morx::PDF {

namespace {

using Family = Varn::ADP::ColorSpaceParams;

std::uint32_t Pack(const std::vector<double>& rgb)
{
    auto at = [&](std::size_t i) { return std::uint32_t(i < rgb.size() ? ColorByte(rgb[i]) : 0); };
    return 0xFF000000u | (at(0) << 16) | (at(1) << 8) | at(2);
}

bool IsPattern(const ColorSpaceHandle& space) { return space->family == Family::Pattern; }

}  // namespace

ColorSpaceHandle NewColorSpace(std::uint32_t family)
{
    return ColorSpaceHandle::Make(std::make_unique<Varn::ADP::ColorSpace>(family));
}

ColorSpaceHandle GetColorSpace(const ResourcesHandle& resources, const std::string& name)
{
    if (name == "DeviceRGB" || name == "RGB") return NewColorSpace(Family::DeviceRGB);
    if (name == "DeviceGray" || name == "G") return NewColorSpace(Family::DeviceGray);
    if (name == "DeviceCMYK" || name == "CMYK" || name == "CalCMYK") return NewColorSpace(Family::DeviceCMYK);
    if (name == "Pattern") return NewColorSpace(Family::Pattern);
    if (!name.empty() && resources) {
        Varn::ADP::Memory::AutoLockPtr pin(resources);
        if (const auto& spaces = resources->colorSpace) {
            const auto it = spaces->entries.find(name);
            if (it != spaces->entries.end() && it->second) return it->second;
        }
    }
    return NewColorSpace(Family::DeviceGray);
}

std::uint32_t DefaultColorToARGB(const Varn::DAL::Colors& colors, const ColorSpaceHandle& space)
{
    std::vector<double> initial;
    Varn::DAL::Colors::GetDefaultColor(space, initial);
    return ColorValuesToARGB(colors, std::move(initial), space);
}

std::uint32_t ColorValuesToARGB(const Varn::DAL::Colors& colors, std::vector<double> values,
                                const ColorSpaceHandle& space)
{
    values.resize(Varn::DAL::Colors::GetCompNum(space), 0.0);
    for (double& v : values)
        if (std::isnan(v)) v = 0;
    std::vector<double> rgb;
    colors.ConvertColor(space, values, 3, rgb);
    return Pack(rgb);
}

std::uint32_t WithAlpha(std::uint32_t color, double alpha) noexcept
{
    return (std::uint32_t(ColorByte(alpha)) << 24) | (color & 0xFFFFFFu);
}

void DrawerColorState::SetSpace(bool stroke, const Varn::DAL::Colors& colors, const ResourcesHandle& resources,
                                const std::string& name)
{
    ColorSpaceHandle& space = stroke ? strokeSpace : fillSpace;
    std::uint32_t& color = stroke ? strokeColor : fillColor;
    space = GetColorSpace(resources, name);
    color = WithAlpha(IsPattern(space) ? kPatternColor : DefaultColorToARGB(colors, space),
                      stroke ? strokeAlpha : fillAlpha);
}

void DrawerColorState::SetColor(bool stroke, const Varn::DAL::Colors& colors, const std::vector<double>& values,
                                bool isN)
{
    const ColorSpaceHandle& space = stroke ? strokeSpace : fillSpace;
    if (IsPattern(space)) {
        if (isN) return;  // a pattern name
    }
    std::uint32_t& color = stroke ? strokeColor : fillColor;
    color = WithAlpha(IsPattern(space) ? kPatternColor : ColorValuesToARGB(colors, values, space),
                      stroke ? strokeAlpha : fillAlpha);
}

void DrawerColorState::SetDeviceColor(bool stroke, const Varn::DAL::Colors& colors, std::uint32_t family,
                                      const std::vector<double>& values)
{
    ColorSpaceHandle& space = stroke ? strokeSpace : fillSpace;
    space = NewColorSpace(family);
    (stroke ? strokeColor : fillColor) = WithAlpha(ColorValuesToARGB(colors, values, space),
                                                   stroke ? strokeAlpha : fillAlpha);
}

}  // namespace Corvane::Morx::PDF

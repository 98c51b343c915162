/*
 * Turns the colour operators of a content stream into ready 0xAARRGGBB values, one for strokes and
 * one for fills. SetSpace resolves a space and loads its initial colour. Value operators then go
 * through ApplyValueOperator either to SetColor, which reads the numbers in the space left there,
 * or to SetDeviceColor, which replaces the space as well. SetSpace and SetColor convert through
 * the shared ConvertedColors store, and the side's current alpha is written into the top byte
 * last.
 */
#include "morx/pdf/DrawerColors.h"

#include <cmath>
#include <memory>

#include "morx/pdf/Document.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/Resource.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/helpers/Colors.h"

namespace Corvane::Morx::PDF {

namespace {

using Family = Varn::ADP::ColorSpaceParams;

// Missing components count as 0, so a short result still gives an opaque colour: {1, 0} packs to
// 0xFFFF0000.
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
            // This hands out the space held by the resources, not a new one, so naming the same
            // resource again gives the same identity and lets ConvertedColors find earlier
            // results. A null entry falls through to DeviceGray.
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
                                const ColorSpaceHandle& space, int format)
{
    // In a three-component space {0.2, 0.4} becomes {0.2, 0.4, 0}, and a fourth value would be
    // dropped.
    values.resize(Varn::DAL::Colors::GetCompNum(space), 0.0);
    for (double& v : values)
        if (std::isnan(v)) v = 0;
    std::vector<double> out;
    if (format < 0) {
        colors.ConvertColor(space, values, 3, out);
        return Pack(out);
    }
    colors.ConvertColor(space, values, Document::GetColorSpaceVarn(format), out);
    return Document::ColorValuesToColor(format, out);
}

std::uint32_t ConvertedColors::Convert(const Varn::DAL::Colors& colors, const std::vector<double>& values,
                                       const ColorSpaceHandle& space, int format)
{
    // The key holds the raw values before padding, so {0.5} and {0.5, 0} are separate entries even
    // where they give one colour. NaN is unequal to itself, so values holding one never match and
    // are converted again.
    for (const Entry& e : entries)
        if (e.space == space && e.format == format && e.values == values) return e.argb;
    const std::uint32_t argb = ColorValuesToARGB(colors, values, space, format);
    if (entries.size() < kEntries) {
        entries.push_back({space, values, argb, format});
    } else {
        // With 32 entries in use the slots are reused in a ring, oldest first: the 33rd distinct
        // colour overwrites slot 0, the 34th slot 1, and after slot 31 next returns to 0.
        entries[next] = {space, values, argb, format};
        next = (next + 1) % kEntries;
    }
    return argb;
}

std::uint32_t WithAlpha(std::uint32_t color, double alpha) noexcept
{
    // The old alpha is discarded, not multiplied: 0xFF102030 with alpha 0 gives 0x00102030.
    return (std::uint32_t(ColorByte(alpha)) << 24) | (color & 0xFFFFFFu);
}

void DrawerColorState::SetSpace(bool stroke, const Varn::DAL::Colors& colors, const ResourcesHandle& resources,
                                const std::string& name)
{
    ColorSpaceHandle& space = stroke ? strokeSpace : fillSpace;
    std::uint32_t& color = stroke ? strokeColor : fillColor;
    space = GetColorSpace(resources, name);
    std::uint32_t initial = kPatternColor;
    if (!IsPattern(space)) {
        std::vector<double> values;
        Varn::DAL::Colors::GetDefaultColor(space, values);
        initial = converted->Convert(colors, values, space, format);
    }
    color = WithAlpha(initial, stroke ? strokeAlpha : fillAlpha);
}

void DrawerColorState::SetColor(bool stroke, const Varn::DAL::Colors& colors, const std::vector<double>& values,
                                bool isN)
{
    const ColorSpaceHandle& space = stroke ? strokeSpace : fillSpace;
    // In a pattern space SCN and scn leave the colour that SetSpace stored, while SC and sc write
    // kPatternColor again with the alpha of this moment.
    if (IsPattern(space)) {
        if (isN) return;  // a pattern name
    }
    std::uint32_t& color = stroke ? strokeColor : fillColor;
    color = WithAlpha(IsPattern(space) ? kPatternColor : converted->Convert(colors, values, space, format),
                      stroke ? strokeAlpha : fillAlpha);
}

void DrawerColorState::SetDeviceColor(bool stroke, const Varn::DAL::Colors& colors, std::uint32_t family,
                                      const std::vector<double>& values)
{
    ColorSpaceHandle& space = stroke ? strokeSpace : fillSpace;
    // The space is stored before the conversion, which reads it through the reference, and it
    // stays current for later SC or sc values. The result bypasses ConvertedColors, because a
    // space made just now can equal none held there.
    space = NewColorSpace(family);
    (stroke ? strokeColor : fillColor) = WithAlpha(ColorValuesToARGB(colors, values, space, format),
                                                   stroke ? strokeAlpha : fillAlpha);
}

bool DrawerColorState::ApplyValueOperator(const Varn::DAL::Colors& colors, const Varn::ADP::Content::Operator& op)
{
    namespace C = Varn::ADP::Content;
    namespace Code = Varn::ADP::Content::Code;
    auto first = [](const auto& o, std::size_t n) {
        const auto& v = o.Values();
        return std::vector<double>(v.begin(), v.begin() + n);
    };
    auto all = [](const auto& o) {
        std::vector<double> values;
        for (std::size_t i = 0; i < o.Count(); ++i) values.push_back(o.Get(i));
        return values;
    };
    // The casts rely on GetType naming the operator's real class. Capital operators set the stroke
    // side and small ones the fill side.
    switch (op.GetType()) {
    case Code::SC: SetColor(true, colors, all(static_cast<const C::Operator_SC&>(op)), false); return true;
    case Code::sc: SetColor(false, colors, all(static_cast<const C::Operator_sc&>(op)), false); return true;
    case Code::SCN: SetColor(true, colors, static_cast<const C::Operator_SCN&>(op).Components(), true); return true;
    case Code::scn: SetColor(false, colors, static_cast<const C::Operator_scn&>(op).Components(), true); return true;
    case Code::G: SetDeviceColor(true, colors, 0, first(static_cast<const C::Operator_G&>(op), 1)); return true;
    case Code::g: SetDeviceColor(false, colors, 0, first(static_cast<const C::Operator_g&>(op), 1)); return true;
    case Code::RG: SetDeviceColor(true, colors, 1, first(static_cast<const C::Operator_RG&>(op), 3)); return true;
    case Code::rg: SetDeviceColor(false, colors, 1, first(static_cast<const C::Operator_rg&>(op), 3)); return true;
    case Code::K: SetDeviceColor(true, colors, 2, first(static_cast<const C::Operator_K&>(op), 4)); return true;
    case Code::k: SetDeviceColor(false, colors, 2, first(static_cast<const C::Operator_k&>(op), 4)); return true;
    // CS and cs need the resources, which this method is not given, so the caller takes them to
    // SetSpace.
    default: return false;
    }
}

}  // namespace Corvane::Morx::PDF

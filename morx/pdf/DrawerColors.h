#pragma once
// Colour spaces and colours as both content drawers resolve them: the
// operand of CS/cs against the current resources, and colours converted to
// one 0xAARRGGBB value. DrawerColorState carries one drawer's stroke and
// fill sides through the colour operators.
//
// Resolution always gives a space: the device names (exactly "DeviceRGB",
// "RGB", "DeviceGray", "G", "DeviceCMYK", "CMYK", "CalCMYK") and "Pattern"
// make new spaces without looking at the resources; any other name is a
// ColorSpace resource; a missing name, missing resources or an empty
// operand give DeviceGray. Components are padded with 0 or cut to the
// space's count (NaN counts as 0), and the converter's results and the
// alphas are clamped to 0..1 before they become bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varn/adp/Memory.h"

namespace Corvane::Varn::ADP {
class ColorSpace;
class Dictionary_Resource;
}  // namespace Corvane::Varn::ADP
namespace Corvane::Varn::ADP::Content {
class Operator;
}
namespace Corvane::Varn::DAL {
class Colors;
}

namespace Corvane::Morx::PDF {

using ColorSpaceHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::ColorSpace>;
using ResourcesHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Resource>;

inline constexpr std::uint32_t kPatternColor = 0xFF808080;

ColorSpaceHandle GetColorSpace(const ResourcesHandle& resources, const std::string& name);
// A new space of a family (0 DeviceGray, 1 DeviceRGB, 2 DeviceCMYK, 8 Pattern).
ColorSpaceHandle NewColorSpace(std::uint32_t family);
std::uint32_t DefaultColorToARGB(const Varn::DAL::Colors& colors, const ColorSpaceHandle& space);
// format: the conversion's colour kind (0..4, gray kinds give gray
// colours; inconsistency for another) or -1 for RGB.
std::uint32_t ColorValuesToARGB(const Varn::DAL::Colors& colors, std::vector<double> values,
                                const ColorSpaceHandle& space, int format = -1);
// The colour with its alpha byte replaced.
std::uint32_t WithAlpha(std::uint32_t color, double alpha) noexcept;

// The last colours converted in named spaces, by space (the handle keeps
// it alive, so its identity stays its own) and values: a page that sets a
// calibrated colour before every run of text converts each colour once.
struct ConvertedColors {
    static constexpr std::size_t kEntries = 32;
    struct Entry {
        ColorSpaceHandle space;
        std::vector<double> values;
        std::uint32_t argb = 0;
        int format = -1;
    };
    std::vector<Entry> entries;
    std::size_t next = 0;  // the entry replaced next once all are used

    std::uint32_t Convert(const Varn::DAL::Colors& colors, const std::vector<double>& values,
                          const ColorSpaceHandle& space, int format);
};

// The colour operators' effect on one drawer's colours.
struct DrawerColorState {
    ColorSpaceHandle strokeSpace = NewColorSpace(0), fillSpace = NewColorSpace(0);
    std::uint32_t strokeColor = 0xFF000000, fillColor = 0xFF000000;
    double strokeAlpha = 1.0, fillAlpha = 1.0;
    // The colour kind colours are converted to (ColorValuesToARGB).
    int format = -1;
    // Shared by the saved copies of the state.
    std::shared_ptr<ConvertedColors> converted = std::make_shared<ConvertedColors>();

    // CS / cs.
    void SetSpace(bool stroke, const Varn::DAL::Colors& colors, const ResourcesHandle& resources,
                  const std::string& name);
    // SC / sc, and SCN / scn (isN: a pattern space ignores them).
    void SetColor(bool stroke, const Varn::DAL::Colors& colors, const std::vector<double>& values, bool isN);
    // G / g (family 0), RG / rg (1), K / k (2): a new device space and its colour.
    void SetDeviceColor(bool stroke, const Varn::DAL::Colors& colors, std::uint32_t family,
                        const std::vector<double>& values);
    // A colour-value operator (SC, sc, SCN, scn, G, g, RG, rg, K, k) applied;
    // false, nothing changed, for any other operator (CS and cs included).
    bool ApplyValueOperator(const Varn::DAL::Colors& colors, const Varn::ADP::Content::Operator& op);
};

}  // namespace Corvane::Morx::PDF

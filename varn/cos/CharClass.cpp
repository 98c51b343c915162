/*
 * Tells whether a name stands for a given colour space or filter. Colour-space names are compared
 * with literals in this code, while each filter test hands its Filter::Kind to
 * Filter::IsFilterName, so that filter spellings are not repeated here. Some tests take a flag for
 * the short forms, and the family tests without one accept them at any time. Nothing is stored
 * between calls.
 */
#include "varn/cos/CharClass.h"

#include <initializer_list>

#include "varn/cos/filters/FilterNames.h"

namespace Corvane::Varn::COS {

namespace {

// Walks the list in turn; a name that is not in it, an empty one included, gives false.
bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) noexcept
{
    for (std::string_view n : names) {
        if (name == n) return true;
    }
    return false;
}

// The short form counts only with abbreviations set: "G" passes for DeviceGray when it is true and
// fails when it is false.
bool FullOrShort(std::string_view name, std::string_view full, std::string_view abbr, bool abbreviations) noexcept
{
    return name == full || (abbreviations && name == abbr);
}

}  // namespace

bool IsColorSpaceName(std::string_view name) noexcept
{
    return OneOf(name, {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray", "CalRGB", "CalCMYK", "Lab", "ICCBased",
                        "Indexed", "Separation", "DeviceN", "G", "RGB", "CMYK", "I"});
}

bool IsDeviceGrayName(std::string_view name, bool abbreviations) noexcept
{
    return FullOrShort(name, "DeviceGray", "G", abbreviations);
}

bool IsDeviceRGBName(std::string_view name, bool abbreviations) noexcept
{
    return FullOrShort(name, "DeviceRGB", "RGB", abbreviations);
}

bool IsDeviceCMYKName(std::string_view name, bool abbreviations) noexcept
{
    // CalCMYK passes whatever the flag says, whereas CalGray and CalRGB fail the two device tests
    // above.
    return name == "CalCMYK" || FullOrShort(name, "DeviceCMYK", "CMYK", abbreviations);
}

bool IsGrayColorSpaceName(std::string_view name) noexcept { return OneOf(name, {"DeviceGray", "CalGray", "G"}); }
bool IsRGBColorSpaceName(std::string_view name) noexcept { return OneOf(name, {"DeviceRGB", "CalRGB", "RGB"}); }
bool IsCMYKColorSpaceName(std::string_view name) noexcept { return OneOf(name, {"DeviceCMYK", "CalCMYK", "CMYK"}); }
// The short form "I" passes without a flag, so a caller that must refuse it outside inline images
// has to tell the two apart itself.
bool IsIndexedName(std::string_view name) noexcept { return OneOf(name, {"Indexed", "I"}); }

bool IsASCIIHexDecodeName(std::string_view name, bool abbreviations) noexcept
{
    return Filter::IsFilterName(name, Filter::Kind::ASCIIHex, abbreviations);
}

bool IsASCII85DecodeName(std::string_view name, bool abbreviations) noexcept
{
    return Filter::IsFilterName(name, Filter::Kind::ASCII85, abbreviations);
}

bool IsLZWDecodeName(std::string_view name, bool abbreviations) noexcept
{
    return Filter::IsFilterName(name, Filter::Kind::LZW, abbreviations);
}

bool IsFlateDecodeName(std::string_view name, bool abbreviations) noexcept
{
    return Filter::IsFilterName(name, Filter::Kind::Flate, abbreviations);
}

bool IsRunLengthDecodeName(std::string_view name, bool abbreviations) noexcept
{
    return Filter::IsFilterName(name, Filter::Kind::RunLength, abbreviations);
}

bool IsCCITTFaxDecodeName(std::string_view name, bool abbreviations) noexcept
{
    return Filter::IsFilterName(name, Filter::Kind::CCITTFax, abbreviations);
}

bool IsDCTDecodeName(std::string_view name, bool abbreviations) noexcept
{
    return Filter::IsFilterName(name, Filter::Kind::DCT, abbreviations);
}

}  // namespace Corvane::Varn::COS

#include "varn/cos/CharClass.h"

#include <initializer_list>

namespace Corvane::Varn::COS {

namespace {

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) noexcept
{
    for (std::string_view n : names) {
        if (name == n) return true;
    }
    return false;
}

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
    return name == "CalCMYK" || FullOrShort(name, "DeviceCMYK", "CMYK", abbreviations);
}

bool IsGrayColorSpaceName(std::string_view name) noexcept { return OneOf(name, {"DeviceGray", "CalGray", "G"}); }
bool IsRGBColorSpaceName(std::string_view name) noexcept { return OneOf(name, {"DeviceRGB", "CalRGB", "RGB"}); }
bool IsCMYKColorSpaceName(std::string_view name) noexcept { return OneOf(name, {"DeviceCMYK", "CalCMYK", "CMYK"}); }
bool IsIndexedName(std::string_view name) noexcept { return OneOf(name, {"Indexed", "I"}); }

bool IsASCIIHexDecodeName(std::string_view name, bool abbreviations) noexcept
{
    return FullOrShort(name, "ASCIIHexDecode", "AHx", abbreviations);
}

bool IsASCII85DecodeName(std::string_view name, bool abbreviations) noexcept
{
    return FullOrShort(name, "ASCII85Decode", "A85", abbreviations);
}

bool IsLZWDecodeName(std::string_view name, bool abbreviations) noexcept
{
    return FullOrShort(name, "LZWDecode", "LZW", abbreviations);
}

bool IsFlateDecodeName(std::string_view name, bool abbreviations) noexcept
{
    return FullOrShort(name, "FlateDecode", "Fl", abbreviations);
}

bool IsRunLengthDecodeName(std::string_view name, bool abbreviations) noexcept
{
    return FullOrShort(name, "RunLengthDecode", "RL", abbreviations);
}

bool IsCCITTFaxDecodeName(std::string_view name, bool abbreviations) noexcept
{
    return FullOrShort(name, "CCITTFaxDecode", "CCF", abbreviations);
}

bool IsDCTDecodeName(std::string_view name, bool abbreviations) noexcept
{
    return FullOrShort(name, "DCTDecode", "DCT", abbreviations);
}

}  // namespace Corvane::Varn::COS

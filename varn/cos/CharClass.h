#pragma once
// The character classes of the PDF syntax and tests for the colour-space and
// filter names, with the abbreviations that inline images allow.

#include <string_view>

namespace Corvane::Varn::COS {

// NUL, TAB, LF, FF, CR and SPACE.
constexpr bool IsWhiteSpace(unsigned char c) noexcept
{
    return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// ( ) < > [ ] { } / %
constexpr bool IsDelimiter(unsigned char c) noexcept
{
    switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return true;
    default:
        return false;
    }
}

constexpr bool IsDigit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool IsHexDigit(unsigned char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whole names, compared exactly (case matters). Where a test takes
// `abbreviations`, it also accepts the inline-image short form then.

// DeviceGray, DeviceRGB, DeviceCMYK, CalGray, CalRGB, CalCMYK, Lab, ICCBased,
// Indexed, Separation, DeviceN, G, RGB, CMYK, I (not Pattern).
bool IsColorSpaceName(std::string_view name) noexcept;
bool IsDeviceGrayName(std::string_view name, bool abbreviations) noexcept;  // G
bool IsDeviceRGBName(std::string_view name, bool abbreviations) noexcept;   // RGB
bool IsDeviceCMYKName(std::string_view name, bool abbreviations) noexcept;  // also CalCMYK; CMYK
bool IsGrayColorSpaceName(std::string_view name) noexcept;  // DeviceGray, CalGray, G
bool IsRGBColorSpaceName(std::string_view name) noexcept;   // DeviceRGB, CalRGB, RGB
bool IsCMYKColorSpaceName(std::string_view name) noexcept;  // DeviceCMYK, CalCMYK, CMYK
bool IsIndexedName(std::string_view name) noexcept;         // Indexed, I

bool IsASCIIHexDecodeName(std::string_view name, bool abbreviations) noexcept;   // AHx
bool IsASCII85DecodeName(std::string_view name, bool abbreviations) noexcept;    // A85
bool IsLZWDecodeName(std::string_view name, bool abbreviations) noexcept;        // LZW
bool IsFlateDecodeName(std::string_view name, bool abbreviations) noexcept;      // Fl
bool IsRunLengthDecodeName(std::string_view name, bool abbreviations) noexcept;  // RL
bool IsCCITTFaxDecodeName(std::string_view name, bool abbreviations) noexcept;   // CCF
bool IsDCTDecodeName(std::string_view name, bool abbreviations) noexcept;        // DCT

}  // namespace Corvane::Varn::COS

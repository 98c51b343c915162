#pragma once
// Locale-independent number parsing, rounding and the point-to-device scale.
//
// The parsers always work in the "C" locale (decimal point ".", no grouping),
// whatever locale the user or the process has set; they never change it.

#include <cstdint>
#include <string>

namespace Corvane::Bast {

// Half away from zero: 2.5 gives 3, -2.5 gives -3.
double Round(double x);

// True when the whole text is an integer in the given base (0 or 2 to 36), as
// the C library's strtol reads it: optional leading white space, an optional
// sign, an optional "0x" for base 16 (base 0 picks the base from the prefix).
// Values beyond 32 bits are clamped to the nearest end and still give true.
// An empty text raises wrongParam, so does a base outside 0 and 2 to 36.
bool Str2Int(const std::string& text, int base, int& out);
bool Str2Int(const std::wstring& text, int& out);  // base 10
// As above, but a text that is no integer raises wrongFormat.
int Str2Int(const std::string& text, int base);
int Str2Int(const std::wstring& text);  // base 10

// True when the whole text is a real as strtod reads it in the "C" locale
// (also hexadecimal floating text, "inf" and "nan"); an overflow gives an
// infinite value and still counts. An empty text raises wrongParam.
bool Str2Double(const std::string& text, double& out);
bool Str2Double(const std::wstring& text, double& out);
// As above, but a text that is no number raises wrongFormat.
double Str2Double(const std::string& text);
double Str2Double(const std::wstring& text);

// The scale between PDF points (1/72 inch) and a device resolution in units per inch.
class SPI {
public:
    // A resolution of 0 raises wrongParam with Data1 "0".
    explicit SPI(unsigned resolution);

    // Round(scale * length); negative or not-a-number results give 0 and
    // results beyond 32 bits give the largest 32-bit value.
    std::uint32_t Scale(double length) const;
    double GetScale() const { return scale; }

private:
    double scale;
};

}  // namespace Corvane::Bast

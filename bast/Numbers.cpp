/*
 * Parses int and double values with the C library's locale-taking functions under one shared "C"
 * locale, and rounds and scales lengths for a device. The bool overloads do the parsing and answer
 * a bad format with false; the value-returning overloads call them and raise wrongFormat instead.
 * Integers are clamped from long to int on the way out, and SPI::Scale applies Round before its
 * own clamp to the unsigned 32-bit range.
 */
#include "bast/Numbers.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <locale.h>
#include <new>

#include "bast/Error.h"

namespace Corvane::Bast {

namespace {

// One "C" locale object for the whole process, used read-only by every
// conversion; the process locale stays whatever the program set.
locale_t CLocale()
{
    // Built on the first call, with concurrent first calls serialised by the language. If
    // newlocale fails, the throw leaves the static uninitialised, so the next call tries again.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (l == static_cast<locale_t>(nullptr)) throw std::bad_alloc();
        return l;
    }();
    return loc;
}

int ClampToInt(long v)
{
    // strtol_l has already saturated at the limits of long, so "-99999999999999999999" arrives as
    // LONG_MIN and leaves as INT_MIN.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

void CheckBase(int base)
{
    if (base != 0 && (base < 2 || base > 36)) CORVANE_THROW(wrongParam, "Corvane::Bast::Str2Int", ToWStr(base));
}

}  // namespace

double Round(double x)
{
    // Not-a-number fails the test, passes through ceil unchanged and is caught later in
    // SPI::Scale.
    return x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
}

bool Str2Int(const std::string& text, int base, int& out)
{
    if (text.empty()) CORVANE_THROW(wrongParam, "Corvane::Bast::Str2Int");
    CheckBase(base);
    out = 0;
    char* end = nullptr;
    // An embedded NUL stops the conversion short of the text's end, so such a text is refused.
    const long v = strtol_l(text.c_str(), &end, base, CLocale());
    out = ClampToInt(v);
    // A false result can still leave a value in out: "12abc" stops at the "a", so out holds 12.
    return end == text.c_str() + text.size() && end != text.c_str();
}

bool Str2Int(const std::wstring& text, int& out)
{
    if (text.empty()) CORVANE_THROW(wrongParam, "Corvane::Bast::Str2Int");
    out = 0;
    wchar_t* end = nullptr;
    const long v = wcstol_l(text.c_str(), &end, 10, CLocale());
    out = ClampToInt(v);
    return end == text.c_str() + text.size() && end != text.c_str();
}

int Str2Int(const std::string& text, int base)
{
    int v = 0;
    if (!Str2Int(text, base, v)) CORVANE_THROW(wrongFormat, "Corvane::Bast::Str2Int");
    return v;
}

int Str2Int(const std::wstring& text)
{
    int v = 0;
    if (!Str2Int(text, v)) CORVANE_THROW(wrongFormat, "Corvane::Bast::Str2Int");
    return v;
}

bool Str2Double(const std::string& text, double& out)
{
    if (text.empty()) CORVANE_THROW(wrongParam, "Corvane::Bast::Str2Double");
    out = 0;
    char* end = nullptr;
    out = strtod_l(text.c_str(), &end, CLocale());
    return end == text.c_str() + text.size() && end != text.c_str();
}

bool Str2Double(const std::wstring& text, double& out)
{
    if (text.empty()) CORVANE_THROW(wrongParam, "Corvane::Bast::Str2Double");
    out = 0;
    wchar_t* end = nullptr;
    out = wcstod_l(text.c_str(), &end, CLocale());
    return end == text.c_str() + text.size() && end != text.c_str();
}

double Str2Double(const std::string& text)
{
    double v = 0;
    if (!Str2Double(text, v)) CORVANE_THROW(wrongFormat, "Corvane::Bast::Str2Double");
    return v;
}

double Str2Double(const std::wstring& text)
{
    double v = 0;
    if (!Str2Double(text, v)) CORVANE_THROW(wrongFormat, "Corvane::Bast::Str2Double");
    return v;
}

SPI::SPI(unsigned resolution) : scale(0)
{
    if (resolution == 0) CORVANE_THROW(wrongParam, "Corvane::Bast::SPI::SPI", ToWStr(resolution));
    // The decimal constant, not 1.0 / 72: scaled sizes must match to the last bit.
    scale = resolution * 0.0138888888888889;
}

std::uint32_t SPI::Scale(double length) const
{
    // At resolution 300 a length of 72 comes to just over 300, which Round brings back to 300.
    const double v = Round(scale * length);
    if (!(v > 0)) return 0;  // also not-a-number
    // Tested before the cast, because converting a double outside the target's range is undefined.
    if (v >= 4294967295.0) return UINT32_MAX;
    return static_cast<std::uint32_t>(v);
}

}  // namespace Corvane::Bast

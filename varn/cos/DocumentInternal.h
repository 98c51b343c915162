#pragma once
// Helpers shared by the file container's source files (not a public header).

#include <cstdint>
#include <string>
#include <string_view>

#include "varn/cos/Object.h"

namespace Corvane::Varn::COS::Detail {

// The value of a number object written as plain decimal digits (no sign, no
// point) that fits 64 bits; false for anything else. Never raises, so that
// tokens from a damaged file can be tested without exceptions.
inline bool ToUnsigned(const Object& object, std::uint64_t& out) noexcept
{
    if (!object.IsNumber()) return false;
    const std::string& t = object.Text();
    if (t.empty() || t.size() > 19) return false;
    std::uint64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    out = v;
    return true;
}

// An integer value of a number object with an optional sign; false for reals,
// malformed text or values beyond 63 bits.
inline bool ToSigned(const Object& object, std::int64_t& out) noexcept
{
    if (!object.IsNumber()) return false;
    std::string_view t = object.Text();
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty() || t.size() > 18) return false;
    std::int64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = negative ? -v : v;
    return true;
}

// The value of count decimal digits at text; false when one is no digit.
template <int count>
inline bool FixedDigits(const char* text, std::int64_t& value) noexcept
{
    std::int64_t v = 0;
    bool digits = true;
    for (int i = 0; i < count; ++i) {
        const unsigned d = static_cast<unsigned char>(text[i]) - unsigned{'0'};
        digits &= d <= 9;
        v = v * 10 + static_cast<std::int64_t>(d);
    }
    value = v;
    return digits;
}

}  // namespace Corvane::Varn::COS::Detail

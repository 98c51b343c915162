#pragma once
// Helpers shared by the file container's source files (not a public header).

#include <bit>
#include <cstdint>
#include <cstring>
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
// Eight at a time where the bytes load in order into a word.
template <int count>
inline bool FixedDigits(const char* text, std::int64_t& value) noexcept
{
    std::uint64_t v = 0;
    bool digits = true;
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= count; i += 8) {
            std::uint64_t x = 0;
            std::memcpy(&x, text + i, 8);
            // Each byte 0x30 to 0x39: its high half 3, and still 3 after adding 6.
            constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u, kSix = 0x0606060606060606u;
            digits &= ((x & kHigh) | (((x + kSix) & kHigh) >> 4)) == 0x3333333333333333u;
            // The first digit is in the lowest byte: pairs, fours, then all eight.
            x -= 0x3030303030303030u;
            x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FFu;
            x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFFu;
            x = (x * 10000 + (x >> 32)) & 0xFFFFFFFFu;
            v = v * 100000000 + x;
        }
    }
    for (; i < count; ++i) {
        const unsigned d = static_cast<unsigned char>(text[i]) - unsigned{'0'};
        digits &= d <= 9;
        v = v * 10 + d;
    }
    value = static_cast<std::int64_t>(v);
    return digits;
}

}  // namespace Corvane::Varn::COS::Detail

/*
 * Compares the needle at each start in a clamped range, upwards for direction 0 and downwards for
 * 1, and returns the first matching start or -1.
 */
#pragma once
// The byte search shared by the stream classes (not a public header).

#include <cstdint>
#include <string>

#include "varn/Errors.h"

namespace Corvane::Varn::IO::Detail {

// getByte(position) returns the stream's byte; length is the stream's length.
template <class GetByte>
std::int64_t SearchBytes(const std::string& needle, std::int64_t from, std::int64_t to, int direction,
                         std::int64_t length, GetByte&& getByte, const char* function)
{
    if (needle.empty() || (direction != 0 && direction != 1)) CORVANE_THROW(ERR_WRONG_PARAM, function);
    const auto n = static_cast<std::int64_t>(needle.size());
    if (length < n) return -1;
    // The last start where the needle still fits: length 10 and n 3 give 7.
    const std::int64_t last = length - n;
    if (from < 0) from = 0;
    if (from > last) return -1;
    // Both bounds limit where a match starts, not where it ends; a to below from leaves from as
    // the only candidate.
    if (to < 0 || to > last)
        to = last;
    else if (to < from)
        to = from;

    auto matchesAt = [&](std::int64_t start) {
        for (std::int64_t i = 0; i < n; ++i)
            if (getByte(start + i) != static_cast<std::uint8_t>(needle[static_cast<std::size_t>(i)])) return false;
        return true;
    };
    if (direction == 0) {
        for (std::int64_t s = from; s <= to; ++s)
            if (matchesAt(s)) return s;
    } else {
        // With from 0, s ends at -1, so it must be signed.
        for (std::int64_t s = to; s >= from; --s)
            if (matchesAt(s)) return s;
    }
    return -1;
}

}  // namespace Corvane::Varn::IO::Detail

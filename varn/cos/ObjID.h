#pragma once
// The identifier of an indirect PDF object: object number and generation.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace Corvane::Varn::COS {

struct ObjID {
    // The largest object number a file may use (ten decimal digits).
    static constexpr std::uint64_t maxNumber = 9'999'999'999ull;
    // The generation of a free entry that can never be used again.
    static constexpr std::uint16_t lastGeneration = 65535;

    std::uint64_t number = 0;
    std::uint16_t generation = 0;

    constexpr ObjID() noexcept = default;
    constexpr ObjID(std::uint64_t num, std::uint16_t gen) noexcept : number(num), generation(gen) {}

    // A number of 1 to maxNumber and a generation below 65535; never raises.
    constexpr bool IsValid() const noexcept
    {
        return number >= 1 && number <= maxNumber && generation != lastGeneration;
    }

    constexpr void Clear() noexcept
    {
        number = 0;
        generation = 0;
    }

    // Equal when number and generation are; ordered by number, then generation.
    friend constexpr bool operator==(const ObjID&, const ObjID&) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(const ObjID&, const ObjID&) noexcept = default;
};

}  // namespace Corvane::Varn::COS

template <>
struct std::hash<Corvane::Varn::COS::ObjID> {
    std::size_t operator()(const Corvane::Varn::COS::ObjID& id) const noexcept
    {
        // Numbers stay below 2^34, so the generation fits in the high bits.
        return std::hash<std::uint64_t>()(id.number ^ (static_cast<std::uint64_t>(id.generation) << 48));
    }
};

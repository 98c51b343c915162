#pragma once
// The standard stream filters by name: one table read by the filter chain,
// the encoder, the inline-image reader and the name tests.

#include <cstdint>
#include <string_view>

namespace Corvane::Varn::COS::Filter {

// The filters, numbered as the container's FilterType.
enum class Kind : std::uint8_t { ASCIIHex, ASCII85, LZW, Flate, RunLength, CCITTFax, JBIG2, DCT, JPX, Crypt };

struct FilterName {
    Kind kind;
    std::string_view name;          // as in a Filter entry
    std::string_view abbreviation;  // the inline-image short form; empty for none
    std::int32_t sinceVersion;      // the first version code (0 for 1.0) that has it
    bool imageOnly;                 // meant for image data only
};

// The row of a full name or, with abbreviations, of a short form; null for
// any other name (case matters).
const FilterName* FindFilterName(std::string_view name, bool abbreviations) noexcept;
const FilterName& GetFilterName(Kind kind) noexcept;
bool IsFilterName(std::string_view name, Kind kind, bool abbreviations) noexcept;

}  // namespace Corvane::Varn::COS::Filter

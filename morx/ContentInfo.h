#pragma once
// The one-byte summary of what a page holds: text, bitmaps, vector graphics,
// vector graphics over patterns or shadings, form fields. A byte of 0 is a
// summary not yet computed; every bit set comes with the valid bit.

#include <cstdint>

namespace Corvane::Morx {

class ContentInfo {
public:
    static constexpr std::uint8_t valid = 1, text = 2, bitmap = 4, vg = 8, vgPattern = 16, form = 32;

    ContentInfo() = default;
    explicit ContentInfo(std::uint8_t bits) noexcept : flags(bits) {}

    std::uint8_t GetFlags() const noexcept { return flags; }
    // inconsistency for a non-zero byte without the valid bit.
    bool IsValid() const;
    // notInitialized when the summary is not valid.
    bool HasText() const;
    bool HasBitmap() const;
    bool HasVG() const;
    bool HasVGPattern() const;
    bool HasForm() const;
    // No text or form fields, and bitmaps or vector graphics without patterns.
    bool IsPictureOnly() const;
    // notInitialized when either side is not valid.
    ContentInfo operator|(const ContentInfo& other) const;

protected:
    std::uint8_t flags = 0;
};

}  // namespace Corvane::Morx

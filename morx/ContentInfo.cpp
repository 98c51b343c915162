/*
 * Answers what a page holds from one byte of flags, where each query checks the valid bit through
 * IsValid before it reads its own bit.
 */
#include "morx/ContentInfo.h"

#include "morx/Errors.h"

namespace Corvane::Morx {

namespace {

bool Bit(const ContentInfo& info, std::uint8_t bit, const char* fn)
{
    if (!info.IsValid()) CORVANE_THROW(notInitialized, fn);
    return (info.GetFlags() & bit) != 0;
}

}  // namespace

bool ContentInfo::IsValid() const
{
    // Byte 0 is merely not computed yet; byte 2, text without the valid bit, is a broken summary
    // and throws.
    if (flags == 0) return false;
    if ((flags & valid) == 0)
        CORVANE_THROW(inconsistency, "Corvane::Morx::ContentInfo::IsValid", Bast::ToWStr(unsigned(flags)));
    return true;
}

bool ContentInfo::HasText() const { return Bit(*this, text, "Corvane::Morx::ContentInfo::HasText"); }
bool ContentInfo::HasBitmap() const { return Bit(*this, bitmap, "Corvane::Morx::ContentInfo::HasBitmap"); }
bool ContentInfo::HasVG() const { return Bit(*this, vg, "Corvane::Morx::ContentInfo::HasVG"); }
bool ContentInfo::HasVGPattern() const { return Bit(*this, vgPattern, "Corvane::Morx::ContentInfo::HasVGPattern"); }
bool ContentInfo::HasForm() const { return Bit(*this, form, "Corvane::Morx::ContentInfo::HasForm"); }

bool ContentInfo::IsPictureOnly() const
{
    if (HasText() || HasForm()) return false;
    // A bitmap decides before patterns are looked at: byte 29 (bitmap, graphics and pattern) is
    // picture only, byte 25 (the same without the bitmap) is not.
    if (HasBitmap()) return true;
    return HasVG() && !HasVGPattern();
}

ContentInfo ContentInfo::operator|(const ContentInfo& other) const
{
    static const char* const fn = "Corvane::Morx::ContentInfo::operator |";
    if (!IsValid() || !other.IsValid()) CORVANE_THROW(notInitialized, fn);
    // Both sides carry the valid bit, so the union does too: 3 | 5 gives 7.
    return ContentInfo(static_cast<std::uint8_t>(flags | other.flags));
}

}  // namespace Corvane::Morx

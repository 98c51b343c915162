/*
 * Converts text between single bytes, UTF-8, UTF-16 and wide strings in which one wchar_t holds a
 * whole code point, even where a function name says U16. The UTF-8 functions share one strict
 * decoder and one encoder, which report failure as false; the public wrappers turn that into
 * wrongFormat under their own name. Byte strings map each byte to the code point of the same
 * value. The overloads that return a string call the ones that fill a caller's buffer.
 */
#include "bast/Strings.h"

#include "bast/Error.h"

namespace Corvane::Bast {

namespace {

// These values are reserved for the halves of UTF-16 pairs, so neither UTF-8 nor a wide string may
// hold them as characters.
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The well-formed UTF-8 sequence at in[i] (i < in.size()): its length and
// value, or 0 when the bytes there start none (malformed, overlong, cut
// off, a surrogate or a value above U+10FFFF).
std::size_t ReadUtf8Sequence(const std::string& in, std::size_t i, char32_t& value)
{
    const unsigned char lead = static_cast<unsigned char>(in[i]);
    if (lead < 0x80) {
        value = lead;
        return 1;
    }
    std::size_t extra;
    // The lead byte gives the number of continuation bytes and the top bits of the value. C0 and
    // C1 could only start overlong forms and F5 upwards only values above U+10FFFF, so they fall
    // through to 0, as do stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) { extra = 1; value = lead & 0x1F; }
    else if (lead >= 0xE0 && lead <= 0xEF) { extra = 2; value = lead & 0x0F; }
    else if (lead >= 0xF0 && lead <= 0xF4) { extra = 3; value = lead & 0x07; }
    else return 0;
    // The sequence needs extra + 1 bytes. The subtraction cannot wrap because i is below
    // in.size(), and the test keeps the loop's reads inside the string.
    if (in.size() - i <= extra) return 0;  // cut off
    for (std::size_t k = 1; k <= extra; ++k) {
        const unsigned char c = static_cast<unsigned char>(in[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        // Only the first continuation byte can reveal these cases: E0 80 80 would be a three-byte
        // form of U+0000.
        if (k == 1) {
            if (lead == 0xE0 && c < 0xA0) return 0;  // overlong
            if (lead == 0xF0 && c < 0x90) return 0;  // overlong
            if (lead == 0xF4 && c > 0x8F) return 0;  // above U+10FFFF
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (c & 0x3F);
    }
    // ED A0 80 has valid lead and continuation bytes but yields 0xD800, so surrogates are refused
    // here.
    if (IsSurrogate(value) || value > 0x10FFFF) return 0;
    return extra + 1;
}

// Strict UTF-8 decoding; returns false on any malformed or cut-off sequence.
bool DecodeUtf8(const std::string& in, std::wstring& out)
{
    std::wstring result;
    // Each sequence takes at least one byte per character, so the byte count is an upper bound.
    result.reserve(in.size());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        char32_t value = 0;
        const std::size_t length = ReadUtf8Sequence(in, i, value);
        if (length == 0) return false;
        result.push_back(static_cast<wchar_t>(value));
        i += length;
    }
    // Reached only when the whole input decoded; on failure out keeps what it held, which is why
    // the callers clear it first.
    out.swap(result);
    return true;
}

// Writes the UTF-8 form of in over out, whose storage is reused; false, with
// out emptied, for a surrogate or a value above U+10FFFF.
bool EncodeUtf8(const std::wstring& in, std::string& out)
{
    out.clear();
    out.reserve(in.size());
    const wchar_t* p = in.data();
    const wchar_t* const end = p + in.size();
    while (p != end) {
        // A run of ASCII (most text) goes over in one piece.
        const wchar_t* run = p;
        while (run != end && static_cast<char32_t>(*run) < 0x80) ++run;
        if (run != p) {
            const std::size_t at = out.size();
            out.resize(at + static_cast<std::size_t>(run - p));
            char* to = out.data() + at;
            for (; p != run; ++p) *to++ = static_cast<char>(*p);
            // Without this exit, text ending in ASCII would go on to read a character past the
            // end.
            if (p == end) break;
        }
        const char32_t c = static_cast<char32_t>(*p++);
        if (IsSurrogate(c) || c > 0x10FFFF) {
            out.clear();
            return false;
        }
        // From here c is at least 0x80, so the shortest form has two bytes. U+20AC takes the
        // three-byte branch and gives E2 82 AC; U+1F600 takes the last one and gives F0 9F 98 80.
        if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

}  // namespace

void StrToWStr(const std::string& in, std::wstring& out, wchar_t /*replacement*/)
{
    // The process locale stays "C", in which every byte stands for the code
    // point of the same value; glibc's own "C" conversion refuses 0x80-0xFF,
    // so the mapping is done here and never fails.
    out.clear();
    out.reserve(in.size());
    // The step through unsigned char matters where char is signed: byte 0xE9 must become U+00E9,
    // not a negative value.
    for (char c : in) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
}

std::wstring StrToWStr(const std::string& in, wchar_t replacement)
{
    std::wstring out;
    StrToWStr(in, out, replacement);
    return out;
}

void WStrToStr(const std::wstring& in, std::string& out, char replacement)
{
    out.clear();
    out.reserve(in.size());
    for (wchar_t wc : in) {
        // As an unsigned number, a negative wchar_t becomes a large value and is treated as
        // unrepresentable.
        const auto c = static_cast<std::uint32_t>(wc);
        if (c <= 0xFF) {
            out.push_back(static_cast<char>(c));
        } else if (replacement != 0) {
            out.push_back(replacement);
        } else {
            // A replacement of 0 means that unrepresentable characters are errors. Unlike the
            // UTF-8 conversions, out then keeps the part converted so far.
            CORVANE_THROW(wrongFormat, "Corvane::Bast::WStrToStr", ToWStr(static_cast<unsigned long>(c)));
        }
    }
}

std::string WStrToStr(const std::wstring& in, char replacement)
{
    std::string out;
    WStrToStr(in, out, replacement);
    return out;
}

void U8ToU16(const std::string& in, std::wstring& out)
{
    out.clear();
    if (!DecodeUtf8(in, out)) CORVANE_THROW(wrongFormat, "Corvane::Bast::U8ToU16");
}

std::wstring U8ToU16(const std::string& in)
{
    std::wstring out;
    U8ToU16(in, out);
    return out;
}

void U8SysToU16(const std::string& in, std::wstring& out)
{
    // Does the same strict conversion as U8ToU16; only the function name in the error differs.
    out.clear();
    if (!DecodeUtf8(in, out)) CORVANE_THROW(wrongFormat, "Corvane::Bast::U8SysToU16");
}

std::wstring U8ToU16Lenient(const std::string& in, void (*invalid)(unsigned char byte, std::wstring& out))
{
    std::wstring out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        char32_t value = 0;
        const std::size_t length = ReadUtf8Sequence(in, i, value);
        if (length == 0) {
            // The callback decides what stands in for a bad byte and may append nothing or several
            // characters. It must not be null if the input can be malformed.
            invalid(static_cast<unsigned char>(in[i]), out);
            // Skips just one byte, so that a valid character after a broken lead survives: E2 41
            // reports E2 and then decodes "A". A cut-off E2 82 at the end is reported as two
            // bytes.
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(value));
        i += length;
    }
    return out;
}

std::wstring U8SysToU16(const std::string& in)
{
    std::wstring out;
    U8SysToU16(in, out);
    return out;
}

void U16ToU8(const std::wstring& in, std::string& out)
{
    out.clear();
    if (!EncodeUtf8(in, out)) CORVANE_THROW(wrongFormat, "Corvane::Bast::U16ToU8");
}

std::string U16ToU8(const std::wstring& in)
{
    std::string out;
    U16ToU8(in, out);
    return out;
}

void U16ToU8Sys(const std::wstring& in, std::string& out)
{
    out.clear();
    if (!EncodeUtf8(in, out)) CORVANE_THROW(wrongFormat, "Corvane::Bast::U16ToU8Sys");
}

std::string U16ToU8Sys(const std::wstring& in)
{
    std::string out;
    U16ToU8Sys(in, out);
    return out;
}

std::string StrToU8(const std::string& in)
{
    // The wide step yields values up to 0xFF only, so the encoding cannot meet an invalid
    // character. Bytes from 0x80 grow to two: E9 becomes C3 A9.
    return U16ToU8(StrToWStr(in, 0));
}

std::u16string WStrToUtf16(const std::wstring& in)
{
    std::u16string out;
    out.reserve(in.size());
    for (wchar_t wc : in) {
        const char32_t c = static_cast<char32_t>(wc);
        if (IsSurrogate(c) || c > 0x10FFFF) CORVANE_THROW(wrongFormat, "Corvane::Bast::WStrToUtf16");
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D, and its lower
            // ten, 0x200, give DE00. The low half can use c directly because 0x10000 has no bits
            // there.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
    }
    return out;
}

std::wstring Utf16ToWStr(const std::u16string& in)
{
    std::wstring out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char16_t u = in[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            // The bounds test comes first, so a high surrogate at the end of the text raises the
            // error without reading past it.
            if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF)
                CORVANE_THROW(wrongFormat, "Corvane::Bast::Utf16ToWStr");
            // Reverses WStrToUtf16: D83D DE00 gives 0xF400 + 0x200 + 0x10000, which is 0x1F600.
            // The extra increment below steps over the low half.
            out.push_back(static_cast<wchar_t>(((u - 0xD800) << 10) + (in[i + 1] - 0xDC00) + 0x10000));
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            CORVANE_THROW(wrongFormat, "Corvane::Bast::Utf16ToWStr");
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

std::size_t Utf16Length(const std::wstring& in)
{
    std::size_t n = 0;
    // Counts without validating: a lone surrogate counts as one unit and a value above U+10FFFF as
    // two, where WStrToUtf16 would raise wrongFormat. For input it accepts, the count equals the
    // length of its result.
    for (wchar_t wc : in) n += static_cast<std::uint32_t>(wc) >= 0x10000 ? 2 : 1;
    return n;
}

}  // namespace Corvane::Bast

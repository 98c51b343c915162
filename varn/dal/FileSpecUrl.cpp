#include "varn/dal/FileSpecUrl.h"

#include <cstdint>

#include "bast/Error.h"
#include "bast/Numbers.h"
#include "bast/Strings.h"
#include "varn/Errors.h"

namespace Corvane::Varn::DAL {

namespace {

constexpr const char* kUrl2UriFn = "Corvane::Varn::DAL::FileSpecificationStringURL2URI";

int UrlHexValue(char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool UrlKeepsByte(unsigned char b) noexcept
{
    return b == 0x20 || b == 0x21 || b == 0x24 || (b >= 0x26 && b <= 0x29) || (b >= 0x2B && b <= 0x3B) ||
           b == 0x3D || (b >= 0x3F && b <= 0x5A) || b == 0x5F || (b >= 0x61 && b <= 0x7A);
}

bool IsPathSeparator(wchar_t c) noexcept { return c == L':' || c == L'/' || c == L'\\'; }

// Unicode's format characters (general category Cf): invisible, they can
// reorder or hide what a name shows (the bidi overrides and isolates, the
// zero-width characters, the tags).
bool IsFormatCodePoint(std::uint32_t v) noexcept
{
    static constexpr std::uint32_t ranges[][2] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    for (const auto& r : ranges)
        if (v >= r[0] && v <= r[1]) return true;
    return false;
}


std::size_t Utf8Length(wchar_t c) noexcept
{
    const auto v = static_cast<std::uint32_t>(c);
    return v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
}

}  // namespace

std::wstring FileSpecificationStringURL2URI(const std::string& spec)
{
    std::string bytes;
    bytes.reserve(spec.size());
    for (std::size_t i = 0; i < spec.size(); ++i) {
        if (spec[i] != '%') {
            bytes.push_back(spec[i]);
            continue;
        }
        if (i + 2 >= spec.size())
            CORVANE_THROW(ERR_PDF_SYNTAX, kUrl2UriFn, Bast::StrToWStr(spec), Bast::ToWStr(bytes.size()));
        const int hi = UrlHexValue(spec[i + 1]), lo = UrlHexValue(spec[i + 2]);
        if (hi < 0 || lo < 0) {
            // Two hexadecimal digits and nothing else: what the number
            // reader refuses comes with its own error first; a sign or a
            // space it would take is refused here alone.
            const std::string digits = spec.substr(i + 1, 2);
            try {
                Bast::Str2Int(digits, 16);
            } catch (Bast::Errors& e) {
                e.emplace_back(
                    Bast::Errors(ToErrorInfo(ERR_PDF_SYNTAX), kUrl2UriFn, __LINE__, Bast::StrToWStr(digits)).front());
                throw;
            }
            CORVANE_THROW(ERR_PDF_SYNTAX, kUrl2UriFn, Bast::StrToWStr(digits));
        }
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x20 || b == 0x7F)
            CORVANE_THROW(ERR_PDF_SYNTAX, kUrl2UriFn, Bast::StrToWStr(spec), Bast::ToWStr(i));
    }
    try {
        return Bast::U8ToU16(bytes);
    } catch (Bast::Errors& e) {
        e.emplace_back(ToErrorInfo(ERR_PDF_SYNTAX), kUrl2UriFn, __LINE__, Bast::StrToWStr(spec));
        throw;
    }
}

std::string URI2FileSpecificationStringURL(const std::string& uri)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(uri.size());
    for (const char c : uri) {
        const auto b = static_cast<unsigned char>(c);
        if (UrlKeepsByte(b)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 0x0F]);
        }
    }
    return out;
}

bool IsHiddenCodePoint(wchar_t c) noexcept
{
    const auto v = static_cast<std::uint32_t>(c);
    return v < 0x20 || (v >= 0x7F && v <= 0x9F) || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF ||
           v == 0x2028 || v == 0x2029 || (v >= 0xFDD0 && v <= 0xFDEF) || (v & 0xFFFE) == 0xFFFE ||
           IsFormatCodePoint(v);
}

std::wstring GetPathFileName(const std::wstring& path)
{
    const std::size_t last = path.find_last_of(L":/\\");
    return last == std::wstring::npos ? path : path.substr(last + 1);
}

std::wstring GetSafeFileName(const std::wstring& name)
{
    static constexpr std::size_t kMaxBytes = 255;
    // The last part that still holds something once cleaned.
    std::size_t end = name.size();
    while (true) {
        std::size_t begin = end;
        while (begin > 0 && !IsPathSeparator(name[begin - 1])) --begin;
        std::wstring out;
        std::size_t bytes = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const wchar_t c = name[i];
            if (IsHiddenCodePoint(c)) continue;
            if (out.empty() && (c == L'.' || c == L' ')) continue;
            const std::size_t n = Utf8Length(c);
            if (bytes + n > kMaxBytes) break;
            bytes += n;
            out.push_back(c);
        }
        // Trailing dots and spaces go too (some systems drop them, and they
        // hide the real extension).
        while (!out.empty() && (out.back() == L'.' || out.back() == L' ')) out.pop_back();
        if (!out.empty()) return out;
        if (begin == 0) return L"attachment";
        end = begin - 1;
    }
}

}  // namespace Corvane::Varn::DAL

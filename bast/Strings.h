#pragma once
// Conversions between the narrow system text ("C" locale: byte n is U+00nn),
// wide text (UTF-32 code points on this platform), UTF-8 and UTF-16.
//
// Bad input is treated one way everywhere: a malformed or cut-off UTF-8
// sequence, a lone surrogate in wide or UTF-16 text and a value above
// U+10FFFF raise Bast::wrongFormat; nothing is dropped or replaced silently.

#include <string>

namespace Corvane::Bast {

void StrToWStr(const std::string& in, std::wstring& out, wchar_t replacement);
std::wstring StrToWStr(const std::string& in, wchar_t replacement = 0);

void WStrToStr(const std::wstring& in, std::string& out, char replacement);
std::string WStrToStr(const std::wstring& in, char replacement = 0);

void U8ToU16(const std::string& in, std::wstring& out);
std::wstring U8ToU16(const std::string& in);
void U8SysToU16(const std::string& in, std::wstring& out);
std::wstring U8SysToU16(const std::string& in);
// UTF-8 read leniently, for bytes a file holds where text is expected: each
// byte that starts no well-formed sequence is handed to invalid, which
// appends what stands for it to the text; the next byte is read afresh.
std::wstring U8ToU16Lenient(const std::string& in, void (*invalid)(unsigned char byte, std::wstring& out));

void U16ToU8(const std::wstring& in, std::string& out);
std::string U16ToU8(const std::wstring& in);
void U16ToU8Sys(const std::wstring& in, std::string& out);
std::string U16ToU8Sys(const std::wstring& in);

std::string StrToU8(const std::string& in);

// Wide text to and from real UTF-16 code units (surrogate pairs combined).
std::u16string WStrToUtf16(const std::wstring& in);
std::wstring Utf16ToWStr(const std::u16string& in);
// Number of UTF-16 code units the wide text takes.
std::size_t Utf16Length(const std::wstring& in);

}  // namespace Corvane::Bast

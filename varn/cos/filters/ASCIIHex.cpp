/*
 * Converts byte strings to and from hexadecimal text in place, working in an OutputBuffer whose
 * full size is reserved up front. The encoder writes two lowercase digits a byte and no end
 * marker. The decoder looks each byte up in a compile-time class table and pairs digits through
 * high, until ">" or the end of the data.
 */
#include <array>

#include "varn/Errors.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/WorkBuffer.h"

namespace Corvane::Varn::COS::Filter {

namespace {

// What a byte means to the decoder: 0 to 15 a digit's value, or one of these.
constexpr std::uint8_t kHexSkip = 16, kHexEnd = 17, kHexForeign = 18;

constexpr std::array<std::uint8_t, 256> MakeHexClasses()
{
    std::array<std::uint8_t, 256> t{};
    for (auto& c : t) c = kHexForeign;
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::uint8_t>(c - 'A' + 10);
    for (int c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) t[c] = kHexSkip;
    t['>'] = kHexEnd;
    return t;
}

constexpr std::array<std::uint8_t, 256> kHexClasses = MakeHexClasses();

}  // namespace

void ASCIIHexEncode(std::string& data)
{
    static const char* const fn = "Corvane::Varn::COS::Filter::ASCIIHexEncode";
    if (data.empty()) return;
    CORVANE_GUARD_BEGIN
    static const char digits[] = "0123456789abcdef";
    const std::size_t n = data.size();
    if (n > OutputBuffer::noLimit / 2) CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn);
    OutputBuffer out(fn, 2 * n);
    std::uint8_t* w = out.Reserve(2 * n);
    for (const char ch : data) {
        const auto c = static_cast<std::uint8_t>(ch);
        *w++ = static_cast<std::uint8_t>(digits[c >> 4]);
        *w++ = static_cast<std::uint8_t>(digits[c & 15]);
    }
    out.Commit(2 * n);
    out.CopyTo(data);
    VARN_GUARD_END(fn)
}

// A digit left over before ">" is completed with 0; one left over at the end
// of data without ">" is dropped.
void ASCIIHexDecode(std::string& data, const DecodeOptions& options)
{
    static const char* const fn = "Corvane::Varn::COS::Filter::ASCIIHexDecode";
    if (data.empty()) return;
    CORVANE_GUARD_BEGIN
    const std::size_t n = data.size();
    // Room for every pair plus one completed digit: "414>" has n = 4, reserves 3 bytes and uses 2.
    OutputBuffer out(fn, n / 2 + 1);
    std::uint8_t* const start = out.Reserve(n / 2 + 1);
    std::uint8_t* w = start;
    // -1 means no digit is waiting; 0 cannot serve, being a digit's value.
    int high = -1;
    try {
        // White space matches no branch below and leaves high alone, so a pair may be split: "4 1"
        // gives 0x41.
        for (const char ch : data) {
            const std::uint8_t v = kHexClasses[static_cast<std::uint8_t>(ch)];
            if (v < 16) {
                if (high < 0) {
                    high = v;
                } else {
                    *w++ = static_cast<std::uint8_t>(high << 4 | v);
                    high = -1;
                }
            } else if (v == kHexEnd) {
                // The lone digit is the high half: "4>" gives 0x40.
                if (high >= 0) *w++ = static_cast<std::uint8_t>(high << 4);
                break;
            } else if (v == kHexForeign) {
                // Bytes decoded so far must be committed before the throw, so that out holds them
                // when TolerateDamage gets it. Resetting w makes the Commit after the catch add 0
                // bytes instead of counting them twice. A digit waiting in high is lost.
                out.Commit(static_cast<std::size_t>(w - start));
                w = start;
                // The byte is reported as a signed number, so 0xE9 shows as -23.
                CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, fn, Bast::ToWStr(static_cast<int>(static_cast<signed char>(ch))));
            }
        }
    } catch (const Bast::Errors&) {
        TolerateDamage(options, out, "ASCIIHexDecode");
    }
    out.Commit(static_cast<std::size_t>(w - start));
    out.CopyTo(data);
    VARN_GUARD_END(fn)
}

void ASCIIHexDecode(std::string& data) { ASCIIHexDecode(data, DecodeOptions{}); }

}  // namespace Corvane::Varn::COS::Filter

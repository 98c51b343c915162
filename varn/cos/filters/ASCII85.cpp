/*
 * Converts byte strings to and from base-85 text in place, building the result in an OutputBuffer
 * and copying it over data at the end. Encoding reads four bytes as one big-endian number and
 * writes five digits. Decoding classifies each byte through a compile-time table, gathers digits
 * in value and k, and writes a group once it is complete. Errors raised while decoding reach
 * TolerateDamage with the finished groups already committed.
 */
#include <array>

#include "varn/Errors.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/WorkBuffer.h"

namespace Corvane::Varn::COS::Filter {

namespace {

// What a byte means to the decoder: 0 to 84 a digit's value, or one of these.
constexpr std::uint8_t k85Skip = 100, k85Zero = 101, k85End = 102, k85Foreign = 103;

// The foreign default goes in first and the other classes overwrite it; their bytes do not
// overlap, since z and ~ lie above u.
constexpr std::array<std::uint8_t, 256> Make85Classes()
{
    std::array<std::uint8_t, 256> t{};
    for (auto& c : t) c = k85Foreign;
    for (int c = '!'; c <= 'u'; ++c) t[c] = static_cast<std::uint8_t>(c - '!');
    // All six PDF white-space bytes may appear anywhere, also inside a group.
    for (int c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) t[c] = k85Skip;
    t['z'] = k85Zero;
    t['~'] = k85End;
    return t;
}

constexpr std::array<std::uint8_t, 256> k85Classes = Make85Classes();

// Writes the top count bytes of v, highest first; count must not exceed 4, or the shift amount
// wraps around.
void PutBigEndian(std::uint8_t* w, std::uint32_t v, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i) w[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

void ASCII85Encode(std::string& data)
{
    static const char* const fn = "Corvane::Varn::COS::Filter::ASCII85Encode";
    if (data.empty()) return;
    CORVANE_GUARD_BEGIN
    const std::size_t n = data.size();
    const std::size_t groups = n / 4, rest = n % 4;
    if (groups > (OutputBuffer::noLimit - 8) / 5) CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn);
    // An upper bound, as a zero group shrinks to one z: 6 bytes give at most 5 + 3 + 2 = 10.
    const std::size_t most = groups * 5 + (rest != 0 ? rest + 1 : 0) + 2;
    OutputBuffer out(fn, most);
    std::uint8_t* const start = out.Reserve(most);
    std::uint8_t* w = start;
    const auto* in = reinterpret_cast<const std::uint8_t*>(data.data());

    // Fills from the last digit back; five suffice because 85^5 is above 2^32.
    auto digits = [](std::uint32_t v, std::uint8_t* d) {
        for (int i = 4; i >= 0; --i) {
            d[i] = static_cast<std::uint8_t>(v % 85 + '!');
            v /= 85;
        }
    };
    for (std::size_t g = 0; g < groups; ++g, in += 4) {
        const std::uint32_t v = std::uint32_t{in[0]} << 24 | std::uint32_t{in[1]} << 16 | std::uint32_t{in[2]} << 8 | in[3];
        if (v == 0) {
            *w++ = 'z';
        } else {
            digits(v, w);
            w += 5;
        }
    }
    // The rest is padded with zero bytes and rest + 1 digits are kept: the single byte 0x4D
    // becomes digits 24 and 63. A zero rest is not shortened to z, which would decode to four
    // bytes.
    if (rest != 0) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < rest; ++i) v |= std::uint32_t{in[i]} << (24 - 8 * i);
        std::uint8_t d[5];
        digits(v, d);
        std::memcpy(w, d, rest + 1);
        w += rest + 1;
    }
    *w++ = '~';
    *w++ = '>';
    out.Commit(static_cast<std::size_t>(w - start));
    out.CopyTo(data);
    VARN_GUARD_END(fn)
}

// Groups of five digits give four bytes, "z" four zero bytes, a final group of
// k digits (2 to 4) k - 1 bytes; "~" or the end of the data ends decoding.
void ASCII85Decode(std::string& data, const DecodeOptions& options)
{
    static const char* const fn = "Corvane::Varn::COS::Filter::ASCII85Decode";
    if (data.empty()) return;
    CORVANE_GUARD_BEGIN
    OutputBuffer out(fn, 0, GetDecodeLimit());
    try {
        std::uint64_t value = 0;
        std::size_t k = 0;
        std::size_t at = 0;
        for (; at < data.size(); ++at) {
            const std::uint8_t c = k85Classes[static_cast<std::uint8_t>(data[at])];
            if (c < 85) {
                value = value * 85 + c;
                if (++k == 5) {
                    // Five digits can reach 85^5 - 1, beyond 32 bits, hence the 64-bit value and
                    // this check before narrowing.
                    if (value > 0xFFFFFFFFu) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, fn, L"group value too large", Bast::ToWStr(at));
                    PutBigEndian(out.Reserve(4), static_cast<std::uint32_t>(value), 4);
                    out.Commit(4);
                    value = 0;
                    k = 0;
                }
            } else if (c == k85Skip) {
                continue;
            } else if (c == k85Zero) {
                if (k != 0) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, fn, L"z inside a group", Bast::ToWStr(at));
                // Here one input byte grows to four, so the output can outgrow the input.
                out.Fill(0, 4);
            } else if (c == k85End) {
                break;
            } else {
                CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, fn, L"foreign byte",
                              Bast::ToWStr(static_cast<int>(static_cast<std::uint8_t>(data[at]))), Bast::ToWStr(at));
            }
        }
        if (k == 1) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, fn, L"final group of one digit");
        if (k > 1) {
            // Padding with the highest digit makes up for the digits the encoder cut: 24 and 63
            // give 1292118999, top byte 0x4D, where padding with 0 would give 0x4C.
            for (std::size_t i = k; i < 5; ++i) value = value * 85 + 84;
            if (value > 0xFFFFFFFFu) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, fn, L"group value too large");
            PutBigEndian(out.Reserve(k - 1), static_cast<std::uint32_t>(value), k - 1);
            out.Commit(k - 1);
        }
    } catch (const Bast::Errors&) {
        // A group cut by the damage is dropped; the whole groups before it stay.
        TolerateDamage(options, out, "ASCII85Decode");
    }
    out.CopyTo(data);
    VARN_GUARD_END(fn)
}

void ASCII85Decode(std::string& data) { ASCII85Decode(data, DecodeOptions{}); }

}  // namespace Corvane::Varn::COS::Filter

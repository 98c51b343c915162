/*
 * Computes SHA-1 digests incrementally, keeping the chaining words, a partial block and the bit
 * count in state_. The Update overloads compress each block once it is full, and Digest pads in
 * the buffer, writes the words high byte first and calls Reset, so the object is ready for another
 * message.
 */
#include "varn/cos/crypto/SHA1.h"

#include <bit>
#include <cstring>

namespace Corvane::Varn::COS {

namespace {


void Sha1Compress(std::uint32_t H[5], const std::uint8_t* block)
{
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t(block[4 * i]) << 24) | (std::uint32_t(block[4 * i + 1]) << 16) |
               (std::uint32_t(block[4 * i + 2]) << 8) | std::uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i) w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    std::uint32_t a = H[0], b = H[1], c = H[2], d = H[3], e = H[4];
    // Captures the working variables by reference. The argument f is computed from b, c and d
    // before the call shifts them, so each step sees the values left by the previous one.
    auto step = [&](std::uint32_t f, std::uint32_t k, std::uint32_t wi) {
        std::uint32_t t = std::rotl(a, 5) + f + e + k + wi;
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = t;
    };
    for (int i = 0; i < 20; ++i) step((b & c) | (~b & d), 0x5A827999u, w[i]);
    for (int i = 20; i < 40; ++i) step(b ^ c ^ d, 0x6ED9EBA1u, w[i]);
    for (int i = 40; i < 60; ++i) step((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, w[i]);
    for (int i = 60; i < 80; ++i) step(b ^ c ^ d, 0xCA62C1D6u, w[i]);

    H[0] += a;
    H[1] += b;
    H[2] += c;
    H[3] += d;
    H[4] += e;
}

}  // namespace

SHA1::SHA1() { Reset(); }

SHA1::~SHA1() { Reset(); }

void SHA1::Reset()
{
    static const std::uint32_t initial[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    std::memcpy(state_.H, initial, sizeof initial);
    std::memset(state_.buffer, 0, sizeof state_.buffer);
    state_.position = 0;
    state_.bitCount = 0;
}

void SHA1::Update(const void* data, std::size_t length)
{
    if (data == nullptr || length == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    state_.bitCount += std::uint64_t(length) << 3;
    if (state_.position != 0) {
        std::size_t room = 64 - state_.position;
        if (length < room) {
            std::memcpy(state_.buffer + state_.position, p, length);
            state_.position += static_cast<std::uint32_t>(length);
            return;
        }
        std::memcpy(state_.buffer + state_.position, p, room);
        Sha1Compress(state_.H, state_.buffer);
        state_.position = 0;
        p += room;
        length -= room;
    }
    for (; length >= 64; p += 64, length -= 64) Sha1Compress(state_.H, p);
    // At this point the buffer is empty and length is 0 to 63, so the rest starts at offset 0 and
    // position becomes its size.
    std::memcpy(state_.buffer, p, length);
    state_.position = static_cast<std::uint32_t>(length);
}

void SHA1::Update(const std::string& data)
{
    Update(data.data(), data.size());
}

void SHA1::Update(std::uint8_t byte)
{
    state_.bitCount += 8;
    state_.buffer[state_.position++] = byte;
    // Compressing at once keeps position below 64 between calls, which guarantees Digest room for
    // the 0x80 byte.
    if (state_.position == 64) {
        Sha1Compress(state_.H, state_.buffer);
        state_.position = 0;
    }
}

std::string SHA1::Digest()
{
    std::uint64_t bits = state_.bitCount;
    state_.buffer[state_.position++] = 0x80;
    // The length needs the last 8 bytes. A 55-byte tail plus 0x80 ends at 56 and still fits; a
    // 56-byte tail ends at 57, so this block is zero-filled and the length goes into another.
    if (state_.position > 56) {
        std::memset(state_.buffer + state_.position, 0, 64 - state_.position);
        Sha1Compress(state_.H, state_.buffer);
        state_.position = 0;
    }
    std::memset(state_.buffer + state_.position, 0, 56 - state_.position);
    // High byte first, unlike MD5: a 3-byte message has 24 bits, stored as 24 in buffer[63] with
    // zeros before it.
    for (int i = 0; i < 8; ++i) state_.buffer[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Sha1Compress(state_.H, state_.buffer);

    std::string digest(20, '\0');
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<char>(state_.H[i] >> (24 - 8 * j));
    Reset();
    return digest;
}

}  // namespace Corvane::Varn::COS

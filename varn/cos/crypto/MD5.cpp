/*
 * Computes MD5 digests incrementally over a context that holds the chaining state, the bit count
 * and a partial block. MD5Update completes any partial block, compresses further full blocks
 * straight from the caller's data and buffers the rest. MD5Final pads by feeding bytes through
 * MD5Update, writes the state out and restarts the context. The MD5 class wraps one such context,
 * so its updates and digest follow the same path.
 */
#include "varn/cos/crypto/MD5.h"

#include <bit>
#include <cstring>

namespace Corvane::Varn::COS {

namespace {


inline std::uint32_t LoadLE(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Compression on the raw state words; words are assembled bytewise, so the
// block may have any alignment.
void Md5Compress(std::uint32_t st[4], const std::uint8_t* block)
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE(block + 4 * i);
    std::uint32_t a = st[0], b = st[1], c = st[2], d = st[3];

// Only the variable passed as a changes. The calls rotate the argument order (a, b, c, d, then d,
// a, b, c) instead of moving values between variables, so the sequence of steps must not be
// altered.
#define MD5_STEP(f, a, b, c, d, k, s, t) a = b + std::rotl(a + f(b, c, d) + x[k] + t, s)
// A bitwise choice without a branch: where x has a 1 bit the result takes y, elsewhere z. MD5_G
// does the same with z choosing between x and y.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
    MD5_STEP(MD5_F, a, b, c, d, 0, 7, 0xd76aa478u);
    MD5_STEP(MD5_F, d, a, b, c, 1, 12, 0xe8c7b756u);
    MD5_STEP(MD5_F, c, d, a, b, 2, 17, 0x242070dbu);
    MD5_STEP(MD5_F, b, c, d, a, 3, 22, 0xc1bdceeeu);
    MD5_STEP(MD5_F, a, b, c, d, 4, 7, 0xf57c0fafu);
    MD5_STEP(MD5_F, d, a, b, c, 5, 12, 0x4787c62au);
    MD5_STEP(MD5_F, c, d, a, b, 6, 17, 0xa8304613u);
    MD5_STEP(MD5_F, b, c, d, a, 7, 22, 0xfd469501u);
    MD5_STEP(MD5_F, a, b, c, d, 8, 7, 0x698098d8u);
    MD5_STEP(MD5_F, d, a, b, c, 9, 12, 0x8b44f7afu);
    MD5_STEP(MD5_F, c, d, a, b, 10, 17, 0xffff5bb1u);
    MD5_STEP(MD5_F, b, c, d, a, 11, 22, 0x895cd7beu);
    MD5_STEP(MD5_F, a, b, c, d, 12, 7, 0x6b901122u);
    MD5_STEP(MD5_F, d, a, b, c, 13, 12, 0xfd987193u);
    MD5_STEP(MD5_F, c, d, a, b, 14, 17, 0xa679438eu);
    MD5_STEP(MD5_F, b, c, d, a, 15, 22, 0x49b40821u);

    // Each group of 16 steps reads every block word once in its own order: here the index grows by
    // 5 modulo 16, in the next group by 3 and in the last by 7.
    MD5_STEP(MD5_G, a, b, c, d, 1, 5, 0xf61e2562u);
    MD5_STEP(MD5_G, d, a, b, c, 6, 9, 0xc040b340u);
    MD5_STEP(MD5_G, c, d, a, b, 11, 14, 0x265e5a51u);
    MD5_STEP(MD5_G, b, c, d, a, 0, 20, 0xe9b6c7aau);
    MD5_STEP(MD5_G, a, b, c, d, 5, 5, 0xd62f105du);
    MD5_STEP(MD5_G, d, a, b, c, 10, 9, 0x02441453u);
    MD5_STEP(MD5_G, c, d, a, b, 15, 14, 0xd8a1e681u);
    MD5_STEP(MD5_G, b, c, d, a, 4, 20, 0xe7d3fbc8u);
    MD5_STEP(MD5_G, a, b, c, d, 9, 5, 0x21e1cde6u);
    MD5_STEP(MD5_G, d, a, b, c, 14, 9, 0xc33707d6u);
    MD5_STEP(MD5_G, c, d, a, b, 3, 14, 0xf4d50d87u);
    MD5_STEP(MD5_G, b, c, d, a, 8, 20, 0x455a14edu);
    MD5_STEP(MD5_G, a, b, c, d, 13, 5, 0xa9e3e905u);
    MD5_STEP(MD5_G, d, a, b, c, 2, 9, 0xfcefa3f8u);
    MD5_STEP(MD5_G, c, d, a, b, 7, 14, 0x676f02d9u);
    MD5_STEP(MD5_G, b, c, d, a, 12, 20, 0x8d2a4c8au);

    MD5_STEP(MD5_H, a, b, c, d, 5, 4, 0xfffa3942u);
    MD5_STEP(MD5_H, d, a, b, c, 8, 11, 0x8771f681u);
    MD5_STEP(MD5_H, c, d, a, b, 11, 16, 0x6d9d6122u);
    MD5_STEP(MD5_H, b, c, d, a, 14, 23, 0xfde5380cu);
    MD5_STEP(MD5_H, a, b, c, d, 1, 4, 0xa4beea44u);
    MD5_STEP(MD5_H, d, a, b, c, 4, 11, 0x4bdecfa9u);
    MD5_STEP(MD5_H, c, d, a, b, 7, 16, 0xf6bb4b60u);
    MD5_STEP(MD5_H, b, c, d, a, 10, 23, 0xbebfbc70u);
    MD5_STEP(MD5_H, a, b, c, d, 13, 4, 0x289b7ec6u);
    MD5_STEP(MD5_H, d, a, b, c, 0, 11, 0xeaa127fau);
    MD5_STEP(MD5_H, c, d, a, b, 3, 16, 0xd4ef3085u);
    MD5_STEP(MD5_H, b, c, d, a, 6, 23, 0x04881d05u);
    MD5_STEP(MD5_H, a, b, c, d, 9, 4, 0xd9d4d039u);
    MD5_STEP(MD5_H, d, a, b, c, 12, 11, 0xe6db99e5u);
    MD5_STEP(MD5_H, c, d, a, b, 15, 16, 0x1fa27cf8u);
    MD5_STEP(MD5_H, b, c, d, a, 2, 23, 0xc4ac5665u);

    MD5_STEP(MD5_I, a, b, c, d, 0, 6, 0xf4292244u);
    MD5_STEP(MD5_I, d, a, b, c, 7, 10, 0x432aff97u);
    MD5_STEP(MD5_I, c, d, a, b, 14, 15, 0xab9423a7u);
    MD5_STEP(MD5_I, b, c, d, a, 5, 21, 0xfc93a039u);
    MD5_STEP(MD5_I, a, b, c, d, 12, 6, 0x655b59c3u);
    MD5_STEP(MD5_I, d, a, b, c, 3, 10, 0x8f0ccc92u);
    MD5_STEP(MD5_I, c, d, a, b, 10, 15, 0xffeff47du);
    MD5_STEP(MD5_I, b, c, d, a, 1, 21, 0x85845dd1u);
    MD5_STEP(MD5_I, a, b, c, d, 8, 6, 0x6fa87e4fu);
    MD5_STEP(MD5_I, d, a, b, c, 15, 10, 0xfe2ce6e0u);
    MD5_STEP(MD5_I, c, d, a, b, 6, 15, 0xa3014314u);
    MD5_STEP(MD5_I, b, c, d, a, 13, 21, 0x4e0811a1u);
    MD5_STEP(MD5_I, a, b, c, d, 4, 6, 0xf7537e82u);
    MD5_STEP(MD5_I, d, a, b, c, 11, 10, 0xbd3af235u);
    MD5_STEP(MD5_I, c, d, a, b, 2, 15, 0x2ad7d2bbu);
    MD5_STEP(MD5_I, b, c, d, a, 9, 21, 0xeb86d391u);
#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

    // Adding the result to the old state chains the blocks together and keeps the compression from
    // being simply run backwards.
    st[0] += a;
    st[1] += b;
    st[2] += c;
    st[3] += d;
}

}  // namespace

// Touches neither count nor buffer, so a block passed here is not included in the length that
// MD5Final appends.
void MD5Transform(MD5Context& context, const std::uint8_t block[64])
{
    Md5Compress(context.state, block);
}

void MD5Update(MD5Context& context, const std::uint8_t* data, std::int64_t length)
{
    if (length <= 0 || data == nullptr) return;
    std::uint64_t n = static_cast<std::uint64_t>(length);
    // The fill level of buffer is not stored but derived from the bit count, so it must be read
    // before count is advanced. A count of 24 bits means 3 bytes are waiting.
    std::size_t used = (context.count[0] >> 3) & 63;

    // Joining the halves carries between them: a low word of 0xFFFFFFF8 plus one byte (8 bits)
    // gives low 0 and high 1. The total wraps modulo 2^64.
    std::uint64_t bits = (std::uint64_t(context.count[1]) << 32 | context.count[0]) + (n << 3);
    context.count[0] = static_cast<std::uint32_t>(bits);
    context.count[1] = static_cast<std::uint32_t>(bits >> 32);

    if (used != 0) {
        std::size_t room = 64 - used;
        // Input that exactly fills the room falls through and is compressed, so a full buffer is
        // not left waiting. With 60 bytes used and 10 given, 4 complete the block and 6 are
        // buffered at the end.
        if (n < room) {
            std::memcpy(context.buffer + used, data, static_cast<std::size_t>(n));
            return;
        }
        std::memcpy(context.buffer + used, data, room);
        Md5Compress(context.state, context.buffer);
        data += room;
        n -= room;
    }
    for (; n >= 64; data += 64, n -= 64) Md5Compress(context.state, data);
    if (n != 0) std::memcpy(context.buffer, data, static_cast<std::size_t>(n));
}

void MD5Final(MD5Context& context, std::uint8_t digest[16])
{
    // The length is captured before padding, because the MD5Update calls below advance count.
    std::uint8_t length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = static_cast<std::uint8_t>(context.count[0] >> (8 * i));
        length[4 + i] = static_cast<std::uint8_t>(context.count[1] >> (8 * i));
    }
    static const std::uint8_t padding[64] = {0x80};
    std::size_t used = (context.count[0] >> 3) & 63;
    // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes used it adds 53; with 60
    // used it adds 60 and runs into another block. The result is 1 to 64, so the padding array
    // suffices.
    std::size_t padLength = used < 56 ? 56 - used : 120 - used;
    MD5Update(context, padding, static_cast<std::int64_t>(padLength));
    MD5Update(context, length, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(context.state[i] >> (8 * j));
    context = MD5Context();
}

void MD5::Update(const void* data, std::size_t length)
{
    if (data == nullptr) return;
    MD5Update(context_, static_cast<const std::uint8_t*>(data), static_cast<std::int64_t>(length));
}

void MD5::Update(const std::string& data)
{
    Update(data.data(), data.size());
}

void MD5::Update(std::uint8_t byte)
{
    MD5Update(context_, &byte, 1);
}

std::string MD5::Digest()
{
    std::uint8_t d[16];
    MD5Final(context_, d);
    return std::string(reinterpret_cast<const char*>(d), sizeof d);
}

}  // namespace Corvane::Varn::COS

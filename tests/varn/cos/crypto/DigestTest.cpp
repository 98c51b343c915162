/*
 * Checks MD5 and SHA-1 against the published examples and against OpenSSL. Md5Hex and Sha1Hex
 * digest a message in one go and EvpHex gets OpenSSL's digest of the same bytes, all as hex. The
 * later tests vary how a message arrives: cut in two, through different Update forms, with empty
 * updates, or after an earlier message was finished. MD5 is driven both as a context with free
 * functions and as an engine that shares the DigestEngine interface with SHA1.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

#include "tests/varn/cos/crypto/CryptoTestUtil.h"
#include "varn/cos/crypto/MD5.h"
#include "varn/cos/crypto/SHA1.h"

using namespace Corvane::Varn;
using CryptoTest::ToHex;

namespace {

std::string Md5Hex(const std::string& msg)
{
    COS::MD5Context ctx;
    COS::MD5Update(ctx, reinterpret_cast<const std::uint8_t*>(msg.data()), static_cast<std::int64_t>(msg.size()));
    std::uint8_t d[16];
    COS::MD5Final(ctx, d);
    return ToHex(d, 16);
}

std::string Sha1Hex(const std::string& msg)
{
    COS::SHA1 sha;
    sha.Update(msg);
    return ToHex(sha.Digest());
}

// OpenSSL sets len to the digest's length, 16 for MD5 and 20 for SHA-1, so one buffer of the
// largest size serves both.
std::string EvpHex(const EVP_MD* md, const std::uint8_t* data, std::size_t n)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // string.
    EXPECT_EQ(EVP_Digest(data, n, out, &len, md, nullptr), 1);
    return ToHex(out, len);
}

}  // namespace

TEST(Digest, MD5TestSuiteOfRfc1321)
{
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [msg, hex] : cases) EXPECT_EQ(Md5Hex(msg), hex) << msg;
}

TEST(Digest, SHA1ExamplesOfFips180)
{
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    COS::SHA1 sha;
    const std::string chunk(1000, 'a');
    // A million letters in all. 1000 is 15 * 64 + 40, so the chunks start at varying offsets
    // within a 64-byte block.
    for (int i = 0; i < 1000; ++i) sha.Update(chunk);
    EXPECT_EQ(ToHex(sha.Digest()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// Lengths around the padding boundaries and block multiples, against OpenSSL.
TEST(Digest, PaddingBoundariesMatchOpenSSL)
{
    // Padding adds at least 9 bytes, one marker byte and an 8-byte length. 55 + 9 is 64 and still
    // fits one block, while 56 needs a second; 119 and 120 are the same step for two blocks.
    for (std::size_t n : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 4099u}) {
        auto data = CryptoTest::RandomBytes(n, static_cast<unsigned>(n));
        std::string s(data.begin(), data.end());
        EXPECT_EQ(Md5Hex(s), EvpHex(EVP_md5(), data.data(), n)) << n;
        EXPECT_EQ(Sha1Hex(s), EvpHex(EVP_sha1(), data.data(), n)) << n;
    }
}

// Every split point of a message that spans several blocks, and SHA-1 fed by
// a mix of the three update forms.
TEST(Digest, PiecewiseEqualsOneShot)
{
    auto data = CryptoTest::RandomBytes(150, 7);
    std::string all(data.begin(), data.end());
    const std::string md5 = Md5Hex(all), sha1 = Sha1Hex(all);
    // The bound is inclusive, so the first and the last pass each have an empty piece.
    for (std::size_t cut = 0; cut <= data.size(); ++cut) {
        COS::MD5Context ctx;
        COS::MD5Update(ctx, data.data(), static_cast<std::int64_t>(cut));
        COS::MD5Update(ctx, data.data() + cut, static_cast<std::int64_t>(data.size() - cut));
        std::uint8_t d[16];
        COS::MD5Final(ctx, d);
        EXPECT_EQ(ToHex(d, 16), md5) << cut;

        COS::SHA1 sha;
        sha.Update(data.data(), cut);
        sha.Update(all.substr(cut));
        EXPECT_EQ(ToHex(sha.Digest()), sha1) << cut;
    }

    // Odd piece sizes cycling through the three forms, through the interface.
    COS::SHA1 sha;
    COS::MD5 md;
    // Spelling out the first pair's type fixes the element type of the list, so &md in the second
    // pair converts to a DigestEngine pointer.
    for (auto [engine, expected] : {std::pair<COS::DigestEngine*, std::string>{&sha, sha1}, {&md, md5}}) {
        std::size_t pos = 0, step = 0;
        const std::size_t sizes[] = {1, 3, 17, 63, 1, 64, 2};
        while (pos < data.size()) {
            // The seven sizes add up to 151, one more than the message, so min cuts the last piece
            // from 2 bytes to 1.
            std::size_t n = std::min(sizes[step % 7], data.size() - pos);
            switch (step++ % 3) {
            case 0: engine->Update(data.data() + pos, n); break;
            case 1: engine->Update(all.substr(pos, n)); break;
            default:
                for (std::size_t i = 0; i < n; ++i) engine->Update(data[pos + i]);
            }
            pos += n;
        }
        EXPECT_EQ(ToHex(engine->Digest()), expected);
    }
}

TEST(Digest, EmptyAndNullUpdatesChangeNothing)
{
    const std::uint8_t byte = 'a';
    COS::MD5Context ctx;
    COS::MD5Update(ctx, &byte, 1);
    const COS::MD5Context before = ctx;
    COS::MD5Update(ctx, &byte, 0);
    COS::MD5Update(ctx, &byte, -5);
    COS::MD5Update(ctx, nullptr, 10);
    // Compares the whole context, so a change to any byte of it shows.
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);

    COS::SHA1 sha;
    sha.Update(nullptr, 10);
    sha.Update(&byte, 0);
    sha.Update(std::string());
    sha.Update(&byte, 1);
    EXPECT_EQ(ToHex(sha.Digest()), "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8");  // SHA-1("a")
}

// A finished engine or context starts over instead of padding twice.
TEST(Digest, DigestStartsANewMessage)
{
    COS::SHA1 sha;
    sha.Update(std::string("junk"));
    // The result is dropped; the call is there to finish the first message, so that "junk" must
    // not count towards the next one.
    sha.Digest();
    sha.Update(std::string("abc"));
    EXPECT_EQ(ToHex(sha.Digest()), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // No update came since the last Digest, so this is the digest of the empty message.
    EXPECT_EQ(ToHex(sha.Digest()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

    COS::MD5Context ctx;
    std::uint8_t d[16];
    COS::MD5Update(ctx, reinterpret_cast<const std::uint8_t*>("junk"), 4);
    COS::MD5Final(ctx, d);
    COS::MD5Update(ctx, reinterpret_cast<const std::uint8_t*>("abc"), 3);
    COS::MD5Final(ctx, d);
    EXPECT_EQ(ToHex(d, 16), "900150983cd24fb0d6963f7d28e17f72");
}

// MD5Transform takes blocks at any address.
TEST(Digest, MD5TransformUnalignedBlock)
{
    // One byte more than a block, so that a full block fits at offset 1.
    auto data = CryptoTest::RandomBytes(65, 3);
    COS::MD5Context a, b;
    COS::MD5Transform(a, data.data() + 1);
    std::uint8_t copy[64];
    std::memcpy(copy, data.data() + 1, 64);
    COS::MD5Transform(b, copy);
    EXPECT_EQ(std::memcmp(a.state, b.state, sizeof a.state), 0);
    // Two contexts left untouched would also be equal, so this shows that the transform changed
    // the state.
    EXPECT_NE(a.state[0], COS::MD5Context().state[0]);
}

/*
 * Checks the RC4 functions against RFC 6229 and OpenSSL, and checks that data may be fed in
 * pieces. RC4SetKey prepares a state from the key; RC4Crypt then XORs the keystream into the
 * buffer in place and moves the state on. Later calls therefore continue the same stream, and
 * decryption is the same call on a freshly keyed state.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include "tests/varn/cos/crypto/CryptoTestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/crypto/RC4.h"

using namespace Corvane::Varn;
using CryptoTest::FromHex;
using CryptoTest::ToHex;

namespace {

// Encrypts n zero bytes; since x ^ 0 is x, what comes back is the keystream itself.
std::vector<std::uint8_t> Keystream(const std::vector<std::uint8_t>& key, std::size_t n)
{
    COS::RC4State st;
    COS::RC4SetKey(st, key.data(), key.size());
    std::vector<std::uint8_t> out(n, 0);
    COS::RC4Crypt(st, out.data(), out.size());
    return out;
}

}  // namespace

// RFC 6229: keystream bytes at the given offsets for several key lengths.
TEST(RC4, KeystreamOfRfc6229)
{
    struct Case {
        const char* key;
        // Counted in bytes from the start of the keystream.
        std::size_t offset;
        const char* stream;
    };
    // The windows at 240 and 256 cover bytes 240 to 271, the stretch in which the cipher's 8-bit
    // counter wraps to 0.
    const Case cases[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
        {"833222772a", 16, "20f060c2f2e5126501d3d4fea10d5fc0"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0,
         "eaa6bd25880bf93d3f5d1e4ca2611d91"},
        {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 16,
         "cfa45c9f7e714b54bdfa80027cb14380"},
    };
    for (const auto& c : cases) {
        // The stream has to be produced from its start, so offset 240 takes 256 bytes, of which
        // the last 16 are compared.
        auto ks = Keystream(FromHex(c.key), c.offset + 16);
        EXPECT_EQ(ToHex(ks.data() + c.offset, 16), c.stream) << c.key << " @" << c.offset;
    }
}

// Pieces continue one keystream; a second pass with a fresh state restores
// the data.
TEST(RC4, PiecesAndRoundTrip)
{
    const auto key = CryptoTest::RandomBytes(13, 1);
    const auto plain = CryptoTest::RandomBytes(1000, 2);

    auto whole = plain;
    COS::RC4State st;
    COS::RC4SetKey(st, key.data(), key.size());
    COS::RC4Crypt(st, whole.data(), whole.size());
    EXPECT_NE(whole, plain);

    // 0 makes the first piece empty, 255 to 257 cut around the wrap of the 8-bit counter, and 999
    // leaves a single byte for the second piece.
    for (std::size_t cut : {0u, 1u, 255u, 256u, 257u, 999u}) {
        auto pieces = plain;
        COS::RC4State s;
        COS::RC4SetKey(s, key.data(), key.size());
        COS::RC4Crypt(s, pieces.data(), cut);
        COS::RC4Crypt(s, pieces.data() + cut, pieces.size() - cut);
        EXPECT_EQ(pieces, whole) << cut;
    }

    // Decryption must start at keystream byte 0, but st has already moved on by 1000 bytes.
    COS::RC4State back;
    COS::RC4SetKey(back, key.data(), key.size());
    COS::RC4Crypt(back, whole.data(), whole.size());
    EXPECT_EQ(whole, plain);
}

// A zero length with a valid pointer and a null pointer with a length must both throw.
TEST(RC4, EmptyKeyIsRefused)
{
    COS::RC4State st;
    const std::uint8_t k = 1;
    try {
        COS::RC4SetKey(st, &k, 0);
        // Reached only when nothing was thrown; it records a fatal failure and leaves the test.
        FAIL() << "no error";
    } catch (const Corvane::Bast::Errors& e) {
        EXPECT_TRUE(CheckErrorCode(e, ERR_WRONG_PARAM));
        EXPECT_STREQ(e.front().function, "Corvane::Varn::COS::RC4SetKey");
    }
    EXPECT_THROW(COS::RC4SetKey(st, nullptr, 5), Corvane::Bast::Errors);
}

// Random keys of PDF key lengths (40 to 128 bits) and odd data lengths.
TEST(RC4, MatchesOpenSSL)
{
    // A library context of its own, so that loading and unloading providers
    // here does not change what the rest of the process gets from OpenSSL.
    OSSL_LIB_CTX* libctx = OSSL_LIB_CTX_new();
    ASSERT_NE(libctx, nullptr);
    // OpenSSL 3 keeps RC4 in the legacy provider. Loading a provider by hand stops the default one
    // from being loaded automatically, so that one is loaded by hand as well.
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(libctx, "legacy");
    OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(libctx, "default");
    EVP_CIPHER* rc4 = EVP_CIPHER_fetch(libctx, "RC4", nullptr);
    // An OpenSSL installed without the legacy provider is no failure of this code, so the test
    // releases what it got and skips.
    if (rc4 == nullptr) {
        if (deflt) OSSL_PROVIDER_unload(deflt);
        if (legacy) OSSL_PROVIDER_unload(legacy);
        OSSL_LIB_CTX_free(libctx);
        GTEST_SKIP() << "OpenSSL legacy provider not available";
    }
    unsigned seed = 100;
    for (std::size_t keyLen : {1u, 5u, 7u, 10u, 16u}) {
        for (std::size_t n : {1u, 15u, 300u, 4097u}) {
            auto key = CryptoTest::RandomBytes(keyLen, ++seed);
            auto data = CryptoTest::RandomBytes(n, ++seed);
            std::vector<std::uint8_t> expect(n);
            EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
            // The cipher is set without a key first, because the key length must be changed from
            // RC4's default of 16 bytes before the key is read. The second init passes a null
            // cipher to keep this one and supplies the key.
            ASSERT_EQ(EVP_EncryptInit_ex2(ctx, rc4, nullptr, nullptr, nullptr), 1);
            ASSERT_EQ(EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(keyLen)), 1);
            ASSERT_EQ(EVP_EncryptInit_ex2(ctx, nullptr, key.data(), nullptr, nullptr), 1);
            int outLen = 0;
            ASSERT_EQ(EVP_EncryptUpdate(ctx, expect.data(), &outLen, data.data(), static_cast<int>(n)), 1);
            EVP_CIPHER_CTX_free(ctx);

            COS::RC4State st;
            COS::RC4SetKey(st, key.data(), key.size());
            // Overwrites data with the result, so it has to run after OpenSSL has read the
            // plaintext.
            COS::RC4Crypt(st, data.data(), data.size());
            EXPECT_EQ(data, expect) << keyLen << " " << n;
        }
    }
    // The library context goes last, since the cipher and both providers were obtained from it.
    EVP_CIPHER_free(rc4);
    OSSL_PROVIDER_unload(deflt);
    OSSL_PROVIDER_unload(legacy);
    OSSL_LIB_CTX_free(libctx);
}

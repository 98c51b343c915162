/*
 * Checks the AES block cipher class against the FIPS 197 vectors and against OpenSSL's CBC, then
 * checks when it refuses to work. Encrypt and Decrypt build a new object for one block and keep
 * the order the class needs: SetKeySize in bits, then a schedule for one direction, then blocks of
 * 16 bytes. Results are compared as lower-case hex, so a mismatch prints readable bytes. The error
 * tests compare the code name that CodeOf yields with the expected one.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <functional>
#include <thread>

#include "tests/TestUtil.h"
#include "tests/varn/cos/crypto/CryptoTestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/crypto/AES.h"

using namespace Corvane::Varn;
using CryptoTest::FromHex;
using CryptoTest::ToHex;

namespace {

using Tavro::Test::CodeOf;

// The plaintext of the three appendix C vectors; the reuse, error and thread tests use it too.
const std::string plainC = "00112233445566778899aabbccddeeff";

// FIPS 197 appendix C (C.1 to C.3) and the appendix B walk-through.
struct Vector {
    // The number of hex digits picks the key size: 32, 48 or 64 digits give keys of 16, 24 or 32
    // bytes.
    const char* key;
    const char* plain;
    const char* cipher;
};
const Vector fips197[] = {
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089"},
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
};

// The key's length sets the size, so 24 bytes give SetKeySize(192). Only a pointer to the input is
// passed on, so it must hold at least 16 bytes.
std::string Encrypt(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& in)
{
    COS::AES aes;
    aes.SetKeySize(static_cast<int>(key.size() * 8));
    aes.MakeEncryptionKey(key.data(), key.size());
    std::uint8_t out[16];
    aes.EncryptBlock(in.data(), out);
    return ToHex(out, 16);
}

// Mirrors Encrypt, but makes the decryption schedule, because an encryption schedule does not
// serve DecryptBlock.
std::string Decrypt(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& in)
{
    COS::AES aes;
    aes.SetKeySize(static_cast<int>(key.size() * 8));
    aes.MakeDecryptionKey(key.data(), key.size());
    std::uint8_t out[16];
    aes.DecryptBlock(in.data(), out);
    return ToHex(out, 16);
}

// Lengths other than 16 and 24 fall through to AES-256, so callers must pass 16, 24 or 32.
const EVP_CIPHER* EvpCbc(std::size_t keyLen)
{
    return keyLen == 16 ? EVP_aes_128_cbc() : keyLen == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
}

}  // namespace

TEST(AES, Fips197Vectors)
{
    for (const auto& v : fips197) {
        // The left side is a std::string, so the comparison with the table's char pointer is by
        // content and not by address.
        EXPECT_EQ(Encrypt(FromHex(v.key), FromHex(v.plain)), v.cipher) << v.key;
        EXPECT_EQ(Decrypt(FromHex(v.key), FromHex(v.cipher)), v.plain) << v.key;
    }
}

// One object serves many blocks, and a block may be transformed in place.
TEST(AES, InPlaceAndReusedObject)
{
    const auto key = FromHex(fips197[0].key);
    COS::AES enc, dec;
    enc.SetKeySize(128);
    enc.MakeEncryptionKey(key.data(), key.size());
    dec.SetKeySize(128);
    dec.MakeDecryptionKey(key.data(), key.size());
    auto block = FromHex(plainC);
    for (int i = 0; i < 3; ++i) {
        // Input and output are one buffer here. Each pass brings the block back to plainC, so a
        // schedule changed by use would show in the second or third pass.
        enc.EncryptBlock(block.data(), block.data());
        EXPECT_EQ(ToHex(block), fips197[0].cipher);
        dec.DecryptBlock(block.data(), block.data());
        EXPECT_EQ(ToHex(block), plainC);
    }
}

// CBC done the way the security handler does it, against OpenSSL, for every
// key size and random buffers of several block counts.
TEST(AES, CbcChainMatchesOpenSSL)
{
    // Incremented before each buffer is made, so the 12 cases draw their keys, IVs and plaintexts
    // from the 36 different seeds 2 to 37.
    unsigned seed = 1;
    for (std::size_t keyLen : {16u, 24u, 32u}) {
        for (std::size_t blocks : {1u, 2u, 7u, 64u}) {
            const auto key = CryptoTest::RandomBytes(keyLen, ++seed);
            const auto iv = CryptoTest::RandomBytes(16, ++seed);
            const auto plain = CryptoTest::RandomBytes(16 * blocks, ++seed);

            // One block more than the plaintext, since EVP_EncryptUpdate may in general write more
            // than it is given; the buffer is cut to the reported length afterwards.
            std::vector<std::uint8_t> expect(plain.size() + 16);
            EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
            ASSERT_EQ(EVP_EncryptInit_ex(ctx, EvpCbc(keyLen), nullptr, key.data(), iv.data()), 1);
            // Without padding the ciphertext is as long as the plaintext. The input is whole
            // blocks, so EVP_EncryptUpdate gives out all of it and no final call is needed.
            EVP_CIPHER_CTX_set_padding(ctx, 0);
            int n = 0;
            ASSERT_EQ(EVP_EncryptUpdate(ctx, expect.data(), &n, plain.data(), static_cast<int>(plain.size())), 1);
            EVP_CIPHER_CTX_free(ctx);
            expect.resize(static_cast<std::size_t>(n));

            COS::AES enc;
            enc.SetKeySize(static_cast<int>(keyLen * 8));
            enc.MakeEncryptionKey(key.data(), key.size());
            std::vector<std::uint8_t> cipher(plain.size());
            // Holds what is XORed into the next plaintext block: the IV at first, then the cipher
            // block just made.
            std::array<std::uint8_t, 16> chain;
            std::memcpy(chain.data(), iv.data(), 16);
            for (std::size_t b = 0; b < blocks; ++b) {
                for (int i = 0; i < 16; ++i) chain[i] ^= plain[16 * b + i];
                enc.EncryptBlock(chain.data(), &cipher[16 * b]);
                std::memcpy(chain.data(), &cipher[16 * b], 16);
            }
            EXPECT_EQ(ToHex(cipher), ToHex(expect)) << keyLen << " " << blocks;

            COS::AES dec;
            dec.SetKeySize(static_cast<int>(keyLen * 8));
            dec.MakeDecryptionKey(key.data(), key.size());
            // A separate output buffer keeps the ciphertext intact, because undoing the XOR of
            // block b needs cipher block b - 1, or the IV when b is 0.
            std::vector<std::uint8_t> back(plain.size());
            for (std::size_t b = 0; b < blocks; ++b) {
                dec.DecryptBlock(&cipher[16 * b], &back[16 * b]);
                const std::uint8_t* prev = b ? &cipher[16 * (b - 1)] : iv.data();
                for (int i = 0; i < 16; ++i) back[16 * b + i] ^= prev[i];
            }
            EXPECT_EQ(back, plain) << keyLen << " " << blocks;
        }
    }
}

// For the three accepted sizes Nk is the size divided by 32 and Nr is Nk + 6, so 192 gives 6 and
// 12. One object runs through all rows, so 112 right after 256 also shows that a refused size
// resets the earlier values to 0.
TEST(AES, KeySizes)
{
    COS::AES aes;
    EXPECT_EQ(aes.Nr(), 0);
    const int table[][4] = {{128, 4, 4, 10}, {192, 4, 6, 12}, {256, 4, 8, 14}, {112, 0, 0, 0},
                            {0, 0, 0, 0},    {-128, 0, 0, 0}, {160, 0, 0, 0},  {512, 0, 0, 0}};
    for (const auto& row : table) {
        aes.SetKeySize(row[0]);
        EXPECT_EQ(aes.Nb(), row[1]) << row[0];
        EXPECT_EQ(aes.Nk(), row[2]) << row[0];
        EXPECT_EQ(aes.Nr(), row[3]) << row[0];
    }
}

// An object without a schedule for the requested direction refuses to
// transform instead of passing data through unencrypted or producing
// garbage, and writes nothing.
TEST(AES, UnusableScheduleIsAnError)
{
    const auto key = FromHex(fips197[0].key);
    const auto in = FromHex(plainC);
    // Shared by the refused calls below and not cleared between them, so the single memcmp further
    // down catches a write by any of them.
    std::uint8_t out[16] = {};
    const std::uint8_t zero[16] = {};
    const std::string notInit = "Varn::ERR_NOT_INITIALIZED";

    COS::AES fresh;
    EXPECT_EQ(CodeOf([&] { fresh.EncryptBlock(in.data(), out); }), notInit);
    EXPECT_EQ(CodeOf([&] { fresh.DecryptBlock(in.data(), out); }), notInit);
    EXPECT_EQ(CodeOf([&] { fresh.MakeEncryptionKey(key.data(), key.size()); }), notInit);

    COS::AES refused;  // what a 40-bit AES file key asks for: 14 bytes of key material
    refused.SetKeySize(112);
    // The key has 16 bytes, yet the error is about the missing size and not about the key's
    // length.
    EXPECT_EQ(CodeOf([&] { refused.MakeDecryptionKey(key.data(), key.size()); }), notInit);
    EXPECT_EQ(CodeOf([&] { refused.DecryptBlock(in.data(), out); }), notInit);

    COS::AES enc;
    enc.SetKeySize(128);
    enc.MakeEncryptionKey(key.data(), key.size());
    EXPECT_EQ(CodeOf([&] { enc.DecryptBlock(in.data(), out); }), notInit);
    enc.SetKeySize(256);  // a new size drops the old schedule
    EXPECT_EQ(CodeOf([&] { enc.EncryptBlock(in.data(), out); }), notInit);
    // The key has 16 bytes where 256 bits need 32. The failed call must leave no schedule behind,
    // which the next EncryptBlock checks.
    EXPECT_EQ(CodeOf([&] { enc.MakeEncryptionKey(key.data(), key.size()); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { enc.EncryptBlock(in.data(), out); }), notInit);
    EXPECT_EQ(CodeOf([&] { enc.MakeEncryptionKey(nullptr, 32); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(std::memcmp(out, zero, 16), 0);

    try {
        fresh.EncryptBlock(in.data(), out);
    } catch (const Corvane::Bast::Errors& e) {
        // The first entry of the error list must name the refusing method with its full
        // qualification.
        EXPECT_STREQ(e.front().function, "Corvane::Varn::COS::AES::EncryptBlock");
    }
}

// The first constructions may race; every thread must see complete tables.
TEST(AES, ConcurrentFirstConstruction)
{
    // Sized before the threads start, so the vector never reallocates and each thread writes only
    // its own element without a lock.
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = Encrypt(FromHex(fips197[2].key), FromHex(plainC)); });
    // The results may be read only after all threads have been joined.
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, fips197[2].cipher);
}

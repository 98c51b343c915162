#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "tests/varn/cos/security/SecurityTestUtil.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/cos/Services.h"
#include "varn/cos/crypto/AES.h"
#include "varn/cos/security/ObjectEncryption.h"
#include "varn/io/RandomBytes.h"

using namespace Corvane;
using namespace Corvane::Varn;
using namespace SecurityTest;
using CryptoTest::ToHex;

namespace {

// The AES paths borrow the library's work buffer.
class ObjectEncryption : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(COS::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr).empty()); }
    static void TearDownTestSuite() { COS::UnInitialize(); }
};

std::string Inflate(const std::string& data)
{
    std::string out(1 << 16, '\0');
    uLongf size = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                         data.size()),
              Z_OK);
    out.resize(size);
    return out;
}

// Raw AES-CBC of whole blocks under an object key, for crafting damaged data.
std::string CbcEncrypt(const std::string& key, const std::string& iv, const std::string& plain)
{
    COS::AES aes;
    aes.SetKeySize(128);
    aes.MakeEncryptionKey(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    std::string out = iv;
    for (std::size_t pos = 0; pos < plain.size(); pos += 16) {
        std::uint8_t block[16];
        for (int i = 0; i < 16; ++i) block[i] = std::uint8_t(plain[pos + i] ^ out[out.size() - 16 + i]);
        aes.EncryptBlock(block, block);
        out.append(reinterpret_cast<const char*>(block), 16);
    }
    return out;
}

}  // namespace

// Strings and streams of the sample files, as stored, decrypt to what qpdf
// shows (streams compared after inflating, with qpdf --filtered-stream-data).
TEST_F(ObjectEncryption, SampleFileStringsAndStreams)
{
    struct Case {
        const SampleFile* file;
        bool aes;
        COS::ObjID id;
        const char* encrypted;  // hex of a string, or a fixture file name of a stream
        const char* plain;
    };
    const Case strings[] = {
        {&kRc4_40, false, {2, 0}, "af494e500938817c83ab68785e91b1bf", "Developer sample"},
        {&kRc4_128, false, {2, 0}, "b8c9f9a1257f314fc6a66dd6986680c0", "Developer sample"},
        {&kAes128, true, {2, 0},
         "b8c49a7f2ab375595045646e0bdeecc5aec3a6c43b969cc38a862b6eb8cb3243532214510ada3b8c1fdd68cd23abc261",
         "Developer sample"},
        {&kAes128Empty, true, {2, 0},
         "3d21c74e969bb81ea9d3f7c47d46b19a9f3bfa7a0bfcd286d188b9b96dc2d52d225ae02470281b0f0f88864a88c7896b",
         "LaTeX with hyperref"},
    };
    for (const Case& c : strings) {
        SCOPED_TRACE(c.file->name);
        std::string data = Bytes(c.encrypted);
        COS::Encrypt_Algorithm_3_1(data, Bytes(c.file->fileKey), c.id, c.aes, true);
        EXPECT_EQ(data, c.plain);
    }

    const Case streams[] = {
        {&kRc4_40, false, {11, 0}, "rc4-40-obj11.enc", "obj11.plain"},
        {&kRc4_128, false, {11, 0}, "rc4-128-obj11.enc", "obj11.plain"},
        {&kAes128, true, {11, 0}, "aes-128-obj11.enc", "obj11.plain"},
        {&kAes128Empty, true, {26, 0}, "aes-128-empty-obj26.enc", "aes-128-empty-obj26.plain"},
    };
    for (const Case& c : streams) {
        SCOPED_TRACE(c.encrypted);
        std::string data = ReadFile(c.encrypted);
        ASSERT_FALSE(data.empty());
        COS::Encrypt_Algorithm_3_1(data, Bytes(c.file->fileKey), c.id, c.aes, true);
        EXPECT_EQ(Inflate(data), ReadFile(c.plain));
    }
}

namespace {

// Every byte the random source hands out is a counter's next value, so that
// vectors are known.
std::uint8_t counter = 0;
void CountingSource(std::uint8_t* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) out[i] = counter++;
}

struct CountingRandom {
    CountingRandom() : saved(IO::SetRandomSource(CountingSource)) { counter = 0; }
    ~CountingRandom() { IO::SetRandomSource(saved); }
    IO::RandomSource saved;
};

std::string Counted(std::uint8_t first, std::size_t n)
{
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(first++);
    return s;
}

}  // namespace

TEST_F(ObjectEncryption, RoundTrips)
{
    const std::string key40 = Bytes("d0c0ed085c");
    const std::string key128 = Bytes("7776d2e8667edb29a07912ac6dc90512");
    for (const std::string* key : {&key40, &key128}) {
        for (bool aes : {false, true}) {
            for (std::size_t size : {0, 1, 15, 16, 17, 31, 32, 1000}) {
                SCOPED_TRACE(testing::Message() << key->size() << (aes ? " AES " : " RC4 ") << size);
                const auto v = CryptoTest::RandomBytes(size, static_cast<unsigned>(size));
                const std::string plain(v.begin(), v.end());
                std::string data = plain;
                COS::Encrypt_Algorithm_3_1(data, *key, {12, 3}, aes, false);
                if (aes) {
                    // The vector in front, then CBC over the data and 1 to 16
                    // bytes of padding: rebuilt from the output's own vector,
                    // whatever the source gave.
                    ASSERT_EQ(data.size(), 16 + (size / 16 + 1) * 16);
                    const std::size_t pad = 16 - size % 16;
                    EXPECT_EQ(data, CbcEncrypt(COS::ComputeObjectKey(*key, {12, 3}, true), data.substr(0, 16),
                                               plain + std::string(pad, static_cast<char>(pad))));
                } else {
                    EXPECT_EQ(data.size(), size);
                    if (size > 0) {
                        EXPECT_NE(data, plain);  // fixed key and data: no chance involved
                    }
                }
                COS::Encrypt_Algorithm_3_1(data, *key, {12, 3}, aes, true);
                EXPECT_EQ(data, plain);
            }
        }
    }
}

// Known answers with a known source: each encryption takes a fresh vector from
// it, and data that fill their blocks get a whole block of padding.
TEST_F(ObjectEncryption, AesTakesEachVectorFromTheRandomSource)
{
    const std::string key128 = Bytes("7776d2e8667edb29a07912ac6dc90512");
    const std::string objectKey = COS::ComputeObjectKey(key128, {1, 0}, true);
    const std::string full = std::string(16, 'x') + std::string(16, '\x10');
    CountingRandom random;
    std::string a(16, 'x'), b(16, 'x');
    COS::Encrypt_Algorithm_3_1(a, key128, {1, 0}, true, false);
    COS::Encrypt_Algorithm_3_1(b, key128, {1, 0}, true, false);
    EXPECT_EQ(ToHex(a), ToHex(CbcEncrypt(objectKey, Counted(0, 16), full)));
    EXPECT_EQ(ToHex(b), ToHex(CbcEncrypt(objectKey, Counted(16, 16), full)));
    // One answer from another implementation (openssl enc), so that a fault
    // the helper above shares cannot hide.
    std::string c = "abc";
    COS::Encrypt_Algorithm_3_1(c, key128, {1, 0}, true, false);
    EXPECT_EQ(ToHex(objectKey), "9a633ef49574d74736f1e7e5e98fe033");
    EXPECT_EQ(ToHex(c), "202122232425262728292a2b2c2d2e2f89ed9079d1bb1c231b903176cb49368c");
}

TEST_F(ObjectEncryption, DamagedAesDataIsRefusedAndKept)
{
    const std::string fileKey = Bytes("7776d2e8667edb29a07912ac6dc90512");
    const COS::ObjID id(5, 0);
    const std::string key = COS::ComputeObjectKey(fileKey, id, true);
    const std::string iv(16, '\x42');
    auto lastBlock = [](std::string tail) { return std::string(16 - tail.size(), 'd') + tail; };

    struct Case {
        const char* what;
        std::string data;
        bool accepted;
        std::string plain;
    };
    const std::string zeroEnd = lastBlock(std::string(1, '\0'));
    const Case cases[] = {
        {"vector only", std::string(16, 'v'), false, {}},
        {"15 bytes", std::string(15, 'v'), false, {}},
        {"33 bytes", std::string(33, 'v'), false, {}},
        {"empty", "", true, ""},
        {"last byte 17", CbcEncrypt(key, iv, lastBlock("\x11")), false, {}},
        {"uneven padding", CbcEncrypt(key, iv, lastBlock("\x02\x03\x03")), false, {}},
        {"last byte 0 cuts nothing", CbcEncrypt(key, iv, zeroEnd), true, zeroEnd},
        {"padding 3", CbcEncrypt(key, iv, lastBlock("\x03\x03\x03")), true, std::string(13, 'd')},
        {"padding 16", CbcEncrypt(key, iv, std::string(16, '\x10')), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data = c.data;
        const Bast::Errors e = Catch([&] { COS::Encrypt_Algorithm_3_1(data, fileKey, id, true, true); });
        if (c.accepted) {
            EXPECT_TRUE(e.empty());
            EXPECT_EQ(data, c.plain);
        } else {
            EXPECT_EQ(e.LastCode(), "Varn::ERR_PDF_OBJECT_DAMAGED");
            EXPECT_EQ(data, c.data);
        }
    }
}

TEST_F(ObjectEncryption, ObjectKeys)
{
    const std::string key40 = Bytes("d0c0ed085c");
    const std::string key128 = Bytes("7776d2e8667edb29a07912ac6dc90512");
    EXPECT_EQ(COS::ComputeObjectKey(key40, {1, 0}, false).size(), 10u);
    EXPECT_EQ(COS::ComputeObjectKey(key128, {1, 0}, false).size(), 16u);
    // AESV2 is AES-128: a 40-bit file key still gives a 16-byte object key,
    // and so a usable cipher.
    EXPECT_EQ(COS::ComputeObjectKey(key40, {1, 0}, true).size(), 16u);
    // Only the low three bytes of the number and two of the generation count.
    for (bool aes : {false, true}) {
        EXPECT_EQ(COS::ComputeObjectKey(key128, {1, 0}, aes), COS::ComputeObjectKey(key128, {16'777'217, 0}, aes));
        EXPECT_NE(COS::ComputeObjectKey(key128, {1, 0}, aes), COS::ComputeObjectKey(key128, {1, 1}, aes));
        EXPECT_NE(COS::ComputeObjectKey(key128, {1, 0}, aes), COS::ComputeObjectKey(key128, {257, 0}, aes));
    }
    EXPECT_NE(COS::ComputeObjectKey(key128, {1, 0}, false), COS::ComputeObjectKey(key128, {1, 0}, true));

    for (std::size_t n : {0, 4, 17}) {
        std::string data = "abc";
        EXPECT_EQ(Catch([&] { COS::Encrypt_Algorithm_3_1(data, std::string(n, 'k'), {1, 0}, false, true); })
                      .LastCode(),
                  "Varn::ERR_WRONG_PARAM");
    }
}

// The system source fills exactly the bytes asked for; a replaced source is
// used for every byte and the system's comes back afterwards.
TEST(RandomBytes, SourceAndSizes)
{
    for (std::size_t n : {0, 1, 16, 4097}) EXPECT_EQ(IO::RandomBytes(n).size(), n);
    {
        CountingRandom random;
        EXPECT_EQ(IO::RandomBytes(0), "");
        EXPECT_EQ(IO::RandomBytes(3), Counted(0, 3));
        std::uint8_t buffer[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        IO::RandomBytes(buffer + 1, 3);
        EXPECT_EQ(ToHex(buffer, 5), "aa030405aa");
    }
    EXPECT_EQ(IO::SetRandomSource(nullptr), nullptr);
}

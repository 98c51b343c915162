#pragma once
// Encrypt dictionaries and keys of the encrypted sample files, shared by the
// security handler and object encryption tests.

#include <string>

#include "tests/TestUtil.h"
#include "tests/varn/cos/crypto/CryptoTestUtil.h"
#include "varn/cos/Object.h"

namespace SecurityTest {

namespace COS = Corvane::Varn::COS;

inline std::string Bytes(const std::string& hex)
{
    const auto v = CryptoTest::FromHex(hex);
    return std::string(v.begin(), v.end());
}

using Tavro::Test::Catch;

// A file of tests/data/security.
inline std::string ReadFile(const std::string& name)
{
    return Tavro::Test::ReadFile(Tavro::Test::DataPath("security/" + name));
}

// One encrypted file as the container would see it: its Encrypt dictionary
// values, the first file identifier, its version code and the file key that
// qpdf --show-encryption-key reports.
struct SampleFile {
    const char* name;
    int versionCode;
    int v;
    int r;
    int length;  // 0: no Length entry
    const char* o;
    const char* u;
    int p;
    const char* firstID;
    const char* user;
    const char* owner;
    const char* fileKey;
};

inline const char* const kID = "45764e417562db0920a537ebf0ba9052";
inline const char* const kO128 = "067166979dd5a1192ff2a1966a1c46abed216f2877cf627bcb540c7dfdf283d0";
inline const char* const kU128 = "31abfd75afbb0096ae5cad23875eeb9a0122456a91bae5134273a6db134c87c4";

// encrypted-rc4-40-pw-dev.pdf (tests/data), then the three corpus files, then
// a 128-bit RC4 file with printing and changes forbidden (P -3376).
inline const SampleFile kRc4_40{"rc4-40", 4, 1, 2, 40,
    "2e6d305472060d02b1f2cb525adc0777d1d7960fb3692ebc32fdfda2dda2f0e6",
    "fad42ff42ac52e0161ce13bff78cb06359e974b54d06b157253847874da6adf6", -4, kID, "dev", "devowner",
    "d0c0ed085c"};
inline const SampleFile kRc4_128{"rc4-128", 4, 2, 3, 128, kO128, kU128, -4, kID, "dev", "devowner",
    "7776d2e8667edb29a07912ac6dc90512"};
inline const SampleFile kAes128{"aes-128", 6, 4, 4, 128, kO128, kU128, -4, kID, "dev", "devowner",
    "7776d2e8667edb29a07912ac6dc90512"};
inline const SampleFile kAes128Empty{"aes-128-empty", 6, 4, 4, 128,
    "4aab5ee16cee75163e78aea495a8115c390e67b089a7ea2b8c6625ac950814ce",
    "6df33a62410cdfe9083bf11f3934283c0122456a91bae5134273a6db134c87c4", -4, "40d0a004e03c9ae8e9732602952ab742",
    "", "devowner", "5ae6206603aa26f0df85ffd3680cdb78"};
inline const SampleFile kRc4Restricted{"rc4-128-restricted", 4, 2, 3, 128, kO128,
    "1ef0a4f067e320c8bf59d32d74cdcffc0122456a91bae5134273a6db134c87c4", -3376, kID, "dev", "devowner",
    "c452ba99f9d060aa0736f389788d610a"};

inline COS::ObjectPtr Num(long long v) { return COS::NewObject(static_cast<std::int64_t>(v)); }

// The Encrypt dictionary as the file has it (the AES files with their StdCF
// crypt filter).
inline COS::Object EncryptDict(const SampleFile& f)
{
    COS::Object d;
    d.MakeDictionary();
    auto& dict = d.GetDictionary();
    dict.Set("Filter", COS::NewName("Standard"));
    if (f.length != 0) dict.Set("Length", Num(f.length));
    dict.Set("O", COS::NewString(Bytes(f.o)));
    dict.Set("P", Num(f.p));
    dict.Set("R", Num(f.r));
    dict.Set("U", COS::NewString(Bytes(f.u)));
    dict.Set("V", Num(f.v));
    if (f.v == 4) {
        auto stdCF = COS::NewDictionary();
        stdCF->GetDictionary().Set("AuthEvent", COS::NewName("DocOpen"));
        stdCF->GetDictionary().Set("CFM", COS::NewName("AESV2"));
        stdCF->GetDictionary().Set("Length", Num(16));
        auto cf = COS::NewDictionary();
        cf->GetDictionary().Set("StdCF", stdCF);
        dict.Set("CF", cf);
        dict.Set("StmF", COS::NewName("StdCF"));
        dict.Set("StrF", COS::NewName("StdCF"));
    }
    return d;
}

}  // namespace SecurityTest

#include "varn/cos/security/KeyAlgorithms.h"

#include <openssl/crypto.h>

#include <cstring>

#include "varn/Errors.h"
#include "varn/cos/crypto/MD5.h"
#include "varn/cos/crypto/RC4.h"

namespace Corvane::Varn::COS {

const std::uint8_t kPasswordPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                           0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                           0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

const std::uint8_t* KeyBytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Wipes key material held in locals when they go out of scope.
struct Wiper {
    std::string& s;
    ~Wiper() { OPENSSL_cleanse(s.data(), s.size()); }
};

void CheckArguments(unsigned keyLength, int revision, const std::string& O, const char* fn)
{
    if (keyLength < 40 || keyLength > 128 || keyLength % 8 != 0)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, L"key length", Bast::ToWStr(keyLength));
    if (revision < 2 || revision > 4) CORVANE_THROW(ERR_WRONG_PARAM, fn, L"revision", Bast::ToWStr(revision));
    if (O.size() != 32) CORVANE_THROW(ERR_WRONG_PARAM, fn, L"O length", Bast::ToWStr(O.size()));
}

std::string Md5(const std::string& data)
{
    MD5Context ctx;
    MD5Update(ctx, KeyBytes(data), static_cast<std::int64_t>(data.size()));
    std::string digest(16, '\0');
    MD5Final(ctx, reinterpret_cast<std::uint8_t*>(digest.data()));
    return digest;
}

// 50 further passes over the first n bytes (revision 3 and above).
void Rehash(std::string& digest, std::size_t n)
{
    for (int i = 0; i < 50; ++i) {
        std::string head = digest.substr(0, n);
        Wiper w{head};
        digest = Md5(head);
    }
}

void Rc4(std::string& data, const std::string& key)
{
    RC4State st;
    RC4SetKey(st, KeyBytes(key), key.size());
    RC4Crypt(st, reinterpret_cast<std::uint8_t*>(data.data()), data.size());
    OPENSSL_cleanse(&st, sizeof st);
}

std::string FileKey(const std::string& password, const std::string& firstID, unsigned keyLength, int revision,
                    const std::string& O, std::int32_t P, bool encryptMetadata)
{
    const std::size_t n = keyLength / 8;
    std::string input = PadPassword(password);
    Wiper w{input};
    input += O;
    const auto p = static_cast<std::uint32_t>(P);
    for (int shift = 0; shift < 32; shift += 8) input += static_cast<char>((p >> shift) & 0xFF);
    input += firstID;
    if (revision >= 4 && !encryptMetadata) input.append(4, '\xFF');
    std::string digest = Md5(input);
    if (revision >= 3) Rehash(digest, n);
    digest.resize(n);
    return digest;
}

std::string UserValue(const std::string& key, const std::string& firstID, int revision)
{
    if (revision == 2) {
        std::string u(reinterpret_cast<const char*>(kPasswordPadding), 32);
        Rc4(u, key);
        return u;
    }
    std::string u = Md5(std::string(reinterpret_cast<const char*>(kPasswordPadding), 32) + firstID);
    for (int i = 0; i < 20; ++i) {
        std::string k = XorBytes(key, static_cast<std::uint8_t>(i));
        Wiper w{k};
        Rc4(u, k);
    }
    u.append(16, '\0');
    return u;
}

}  // namespace

std::string PadPassword(const std::string& password)
{
    std::string padded = password.substr(0, 32);
    padded.append(reinterpret_cast<const char*>(kPasswordPadding), 32 - padded.size());
    return padded;
}

std::string XorBytes(const std::string& bytes, std::uint8_t value)
{
    std::string out = bytes;
    for (char& c : out) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ value);
    return out;
}

std::string Encrypt_Algorithm_3_2(const std::string& password, const std::string& firstID, unsigned keyLength,
                                  int revision, const std::string& O, std::int32_t P, bool encryptMetadata)
{
    CheckArguments(keyLength, revision, O, "Corvane::Varn::COS::Encrypt_Algorithm_3_2");
    return FileKey(password, firstID, keyLength, revision, O, P, encryptMetadata);
}

std::string Encrypt_Algorithm_3_4(const std::string& userPassword, const std::string& firstID, unsigned keyLength,
                                  int revision, const std::string& O, std::int32_t P, bool encryptMetadata)
{
    CheckArguments(keyLength, revision, O, "Corvane::Varn::COS::Encrypt_Algorithm_3_4");
    std::string key = FileKey(userPassword, firstID, keyLength, revision, O, P, encryptMetadata);
    Wiper w{key};
    return UserValue(key, firstID, 2);
}

std::string Encrypt_Algorithm_3_5(const std::string& userPassword, const std::string& firstID, unsigned keyLength,
                                  int revision, const std::string& O, std::int32_t P, bool encryptMetadata)
{
    CheckArguments(keyLength, revision, O, "Corvane::Varn::COS::Encrypt_Algorithm_3_5");
    std::string key = FileKey(userPassword, firstID, keyLength, revision, O, P, encryptMetadata);
    Wiper w{key};
    return UserValue(key, firstID, 3);
}

bool Encrypt_Algorithm_3_6(const std::string& password, const std::string& firstID, unsigned keyLength,
                           int revision, const std::string& O, const std::string& U, std::int32_t P,
                           bool encryptMetadata, std::string& key)
{
    static const char* const fn = "Corvane::Varn::COS::Encrypt_Algorithm_3_6";
    CheckArguments(keyLength, revision, O, fn);
    if (U.size() != 32) CORVANE_THROW(ERR_WRONG_PARAM, fn, L"U length", Bast::ToWStr(U.size()));
    std::string candidate = FileKey(password, firstID, keyLength, revision, O, P, encryptMetadata);
    Wiper w{candidate};
    const std::string u = UserValue(candidate, firstID, revision);
    const std::size_t compared = revision == 2 ? 32 : 16;
    if (CRYPTO_memcmp(u.data(), U.data(), compared) != 0) return false;
    key = candidate;
    return true;
}

bool Encrypt_Algorithm_3_7(const std::string& password, const std::string& firstID, unsigned keyLength,
                           int revision, const std::string& O, const std::string& U, std::int32_t P,
                           bool encryptMetadata, std::string& key)
{
    CheckArguments(keyLength, revision, O, "Corvane::Varn::COS::Encrypt_Algorithm_3_7");
    const std::size_t n = keyLength / 8;
    std::string padded = PadPassword(password);
    Wiper wp{padded};
    std::string rc4Key = Md5(padded);
    Wiper wk{rc4Key};
    if (revision >= 3) Rehash(rc4Key, n);
    rc4Key.resize(n);

    std::string userPassword = O;
    Wiper wu{userPassword};
    if (revision == 2) {
        Rc4(userPassword, rc4Key);
    } else {
        for (int i = 19; i >= 0; --i) {
            std::string k = XorBytes(rc4Key, static_cast<std::uint8_t>(i));
            Wiper w{k};
            Rc4(userPassword, k);
        }
    }
    return Encrypt_Algorithm_3_6(userPassword, firstID, keyLength, revision, O, U, P, encryptMetadata, key);
}

}  // namespace Corvane::Varn::COS

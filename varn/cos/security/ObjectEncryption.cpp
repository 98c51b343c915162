#include "varn/cos/security/ObjectEncryption.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "varn/Errors.h"
#include "varn/cos/Services.h"
#include "varn/cos/crypto/AES.h"
#include "varn/cos/crypto/MD5.h"
#include "varn/cos/crypto/RC4.h"
#include "varn/io/RandomBytes.h"

namespace Corvane::Varn::COS {

namespace {

constexpr const char* fn = "Corvane::Varn::COS::Encrypt_Algorithm_3_1";
constexpr std::size_t kBlock = 16;

std::uint8_t* Bytes(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }
const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

void XorBlock(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b)
{
    for (std::size_t i = 0; i < kBlock; ++i) out[i] = static_cast<std::uint8_t>(a[i] ^ b[i]);
}

void DecryptAes(std::string& data, const std::string& key)
{
    if (data.size() % kBlock != 0)
        CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, fn, L"AES data length", Bast::ToWStr(data.size()));
    if (data.empty()) return;
    if (data.size() < 2 * kBlock)
        CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, fn, L"AES data length", Bast::ToWStr(data.size()));

    const std::size_t plainSize = data.size() - kBlock;  // the vector is not part of the result
    BufferHolder holder(plainSize);
    std::uint8_t* out = holder.Data();
    AES aes;
    aes.SetKeySize(128);
    aes.MakeDecryptionKey(Bytes(key), key.size());
    const std::uint8_t* in = Bytes(data);
    for (std::size_t pos = 0; pos < plainSize; pos += kBlock) {
        aes.DecryptBlock(in + kBlock + pos, out + pos);
        XorBlock(out + pos, out + pos, in + pos);  // the previous ciphertext block, the vector first
    }

    // A last byte of 0 is no valid padding, but some writers leave it; keep
    // everything rather than refuse the data.
    const std::uint8_t v = out[plainSize - 1];
    if (v > kBlock) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, fn, L"AES padding");
    for (std::size_t i = 2; i <= v; ++i)
        if (out[plainSize - i] != v) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, fn, L"AES padding");
    data.assign(reinterpret_cast<const char*>(out), plainSize - v);
    OPENSSL_cleanse(out, plainSize);
}

void EncryptAes(std::string& data, const std::string& key)
{
    const std::size_t pad = kBlock - data.size() % kBlock;
    if (data.size() > std::numeric_limits<std::size_t>::max() - 2 * kBlock)
        CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn);
    const std::size_t total = kBlock + data.size() + pad;
    std::string result(total, '\0');  // allocated before the buffer is held

    BufferHolder holder(total);
    std::uint8_t* out = holder.Data();
    IO::RandomBytes(out, kBlock);  // the initialisation vector
    std::memcpy(out + kBlock, data.data(), data.size());
    std::memset(out + kBlock + data.size(), static_cast<int>(pad), pad);

    AES aes;
    aes.SetKeySize(128);
    aes.MakeEncryptionKey(Bytes(key), key.size());
    for (std::size_t pos = kBlock; pos < total; pos += kBlock) {
        XorBlock(out + pos, out + pos, out + pos - kBlock);
        aes.EncryptBlock(out + pos, out + pos);
    }
    std::memcpy(result.data(), out, total);
    OPENSSL_cleanse(out, total);
    data.swap(result);
}

}  // namespace

std::string ComputeObjectKey(const std::string& fileKey, const ObjID& id, bool aes)
{
    std::string input = fileKey;
    input += static_cast<char>(id.number & 0xFF);
    input += static_cast<char>((id.number >> 8) & 0xFF);
    input += static_cast<char>((id.number >> 16) & 0xFF);
    input += static_cast<char>(id.generation & 0xFF);
    input += static_cast<char>((id.generation >> 8) & 0xFF);
    if (aes) input += "sAlT";

    MD5Context ctx;
    MD5Update(ctx, Bytes(input), static_cast<std::int64_t>(input.size()));
    OPENSSL_cleanse(input.data(), input.size());
    std::string key(16, '\0');
    MD5Final(ctx, Bytes(key));
    if (!aes && fileKey.size() + 5 < 16) key.resize(fileKey.size() + 5);
    return key;
}

void Encrypt_Algorithm_3_1(std::string& data, const std::string& fileKey, const ObjID& id, bool aes, bool decrypt)
{
    if (fileKey.size() < 5 || fileKey.size() > 16)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, L"file key length", Bast::ToWStr(fileKey.size()));
    CORVANE_GUARD_BEGIN
    std::string key = ComputeObjectKey(fileKey, id, aes);
    struct Wipe {
        std::string& k;
        ~Wipe() { OPENSSL_cleanse(k.data(), k.size()); }
    } wipe{key};
    if (!aes) {
        RC4State st;
        RC4SetKey(st, Bytes(key), key.size());
        RC4Crypt(st, Bytes(data), data.size());
        OPENSSL_cleanse(&st, sizeof st);
    } else if (decrypt) {
        DecryptAes(data, key);
    } else {
        EncryptAes(data, key);
    }
    VARN_GUARD_END(fn)
}

}  // namespace Corvane::Varn::COS

#pragma once
// MD5 (RFC 1321) as plain functions over a context record, used by the
// standard security handler for its file and object keys; MD5 also exists
// as a DigestEngine for callers that hash through the interface.

#include <cstdint>
#include <string>

#include "varn/cos/crypto/DigestEngine.h"

namespace Corvane::Varn::COS {

// A context declared by its user is already started (RFC 1321 initial values).
struct MD5Context {
    std::uint32_t count[2] = {0, 0};  // bits fed so far, low word first
    std::uint32_t state[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    std::uint8_t buffer[64] = {};     // input waiting for a full block
};

// Feeds length bytes; a length of 0 or less does nothing.
void MD5Update(MD5Context& context, const std::uint8_t* data, std::int64_t length);

// Pads, writes the 16-byte digest and restarts the context, so the key
// material it held does not linger and a further use hashes a new message.
void MD5Final(MD5Context& context, std::uint8_t digest[16]);

// Compresses one 64-byte block (any alignment) into the context's state.
void MD5Transform(MD5Context& context, const std::uint8_t block[64]);

class MD5 final : public DigestEngine {
public:
    void Update(const void* data, std::size_t length) override;
    void Update(const std::string& data) override;
    void Update(std::uint8_t byte) override;
    std::string Digest() override;  // 16 bytes

private:
    MD5Context context_;
};

}  // namespace Corvane::Varn::COS

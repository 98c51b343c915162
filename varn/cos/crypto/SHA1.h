#pragma once
// SHA-1 (FIPS 180), the digest of the signed byte ranges of a signature.

#include <cstdint>
#include <string>

#include "varn/cos/crypto/DigestEngine.h"

namespace Corvane::Varn::COS {

class SHA1 final : public DigestEngine {
public:
    SHA1();
    ~SHA1() override;

    void Update(const void* data, std::size_t length) override;
    void Update(const std::string& data) override;
    void Update(std::uint8_t byte) override;
    std::string Digest() override;  // 20 bytes

private:
    struct State {
        std::uint32_t H[5];
        std::uint8_t buffer[64];
        std::uint32_t position;  // bytes in buffer, 0 to 63
        std::uint64_t bitCount;
    };
    void Reset();

    State state_;
};

}  // namespace Corvane::Varn::COS

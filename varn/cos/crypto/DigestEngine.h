#pragma once
// The digest interface through which the signature code hashes byte ranges
// without knowing the algorithm.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Corvane::Varn::COS {

class DigestEngine {
public:
    virtual ~DigestEngine() = default;

    // Feed bytes; any mix of the three gives the digest of all bytes in order.
    // A null data pointer feeds nothing.
    virtual void Update(const void* data, std::size_t length) = 0;
    virtual void Update(const std::string& data) = 0;
    virtual void Update(std::uint8_t byte) = 0;

    // Finishes the message and returns its digest as raw bytes. The engine
    // then starts over, so later updates hash a new message.
    virtual std::string Digest() = 0;

protected:
    DigestEngine() = default;
    DigestEngine(const DigestEngine&) = default;
    DigestEngine& operator=(const DigestEngine&) = default;
};

}  // namespace Corvane::Varn::COS

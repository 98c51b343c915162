#pragma once
// RC4, the stream cipher of the standard security handler.

#include <cstddef>
#include <cstdint>

namespace Corvane::Varn::COS {

struct RC4State {
    std::int32_t x = 0;  // keystream indices
    std::int32_t y = 0;
    std::uint32_t S[256] = {};  // permutation of 0 to 255
};

// Key schedule with the key repeated over the 256 steps. An empty key has no
// schedule and raises Varn::ERR_WRONG_PARAM.
void RC4SetKey(RC4State& state, const std::uint8_t* key, std::size_t keyLength);

// XORs data in place with the next length keystream bytes; consecutive calls
// continue one keystream. Encryption and decryption are the same operation.
void RC4Crypt(RC4State& state, std::uint8_t* data, std::size_t length);

}  // namespace Corvane::Varn::COS

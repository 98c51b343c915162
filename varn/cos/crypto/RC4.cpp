#include "varn/cos/crypto/RC4.h"

#include "varn/Errors.h"

namespace Corvane::Varn::COS {

void RC4SetKey(RC4State& state, const std::uint8_t* key, std::size_t keyLength)
{
    // The schedule cycles over the key; without key bytes there is nothing to
    // cycle over, and a silent identity cipher would leave data unencrypted.
    if (key == nullptr || keyLength == 0)
        CORVANE_THROW(Varn::ERR_WRONG_PARAM, "Corvane::Varn::COS::RC4SetKey", L"empty key");
    state.x = 0;
    state.y = 0;
    for (std::uint32_t i = 0; i < 256; ++i) state.S[i] = i;
    std::uint32_t j = 0;
    std::size_t k = 0;
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t t = state.S[i];
        j = (j + t + key[k]) & 0xFF;
        state.S[i] = state.S[j];
        state.S[j] = t;
        if (++k == keyLength) k = 0;
    }
}

void RC4Crypt(RC4State& state, std::uint8_t* data, std::size_t length)
{
    // Work on locals; the state keeps the indices for the next call.
    std::uint32_t x = static_cast<std::uint32_t>(state.x) & 0xFF;
    std::uint32_t y = static_cast<std::uint32_t>(state.y) & 0xFF;
    std::uint32_t* S = state.S;
    for (std::size_t i = 0; i < length; ++i) {
        x = (x + 1) & 0xFF;
        std::uint32_t sx = S[x];
        y = (y + sx) & 0xFF;
        std::uint32_t sy = S[y];
        S[x] = sy;
        S[y] = sx;
        data[i] ^= static_cast<std::uint8_t>(S[(sx + sy) & 0xFF]);
    }
    state.x = static_cast<std::int32_t>(x);
    state.y = static_cast<std::int32_t>(y);
}

}  // namespace Corvane::Varn::COS

/*
 * Turns hex text into bytes and back and makes seeded buffers, so tests can state vectors as text
 * and compare results as readable strings.
 */
#pragma once
// Hex and random-buffer helpers shared by the cipher and digest tests.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace CryptoTest {

// Pairs digits through high, which is -1 while no first digit waits: "4f" sets high to 4, then
// pushes 0x4f. Other characters are skipped, and an odd last digit is dropped.
inline std::vector<std::uint8_t> FromHex(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    int high = -1;
    for (char c : hex) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) continue;  // spaces group the digits
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

inline std::string ToHex(const std::uint8_t* p, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::string ToHex(const std::string& bytes)
{
    return ToHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

inline std::string ToHex(const std::vector<std::uint8_t>& bytes) { return ToHex(bytes.data(), bytes.size()); }

// Deterministic pseudo-random bytes, so a failure can be reproduced.
inline std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> v(n);
    // Keeps the low 8 bits of each 32-bit output, one generator step per byte.
    for (auto& b : v) b = static_cast<std::uint8_t>(gen());
    return v;
}

}  // namespace CryptoTest

#pragma once
// The AES block cipher (FIPS 197) for the AESV2 crypt filter: single 16-byte
// blocks only; chaining, vector and padding belong to the caller. One object
// holds one key schedule for one direction and is used for one string or
// stream.

#include <cstddef>
#include <cstdint>

namespace Corvane::Varn::COS {

class AES {
public:
    // Builds the process-wide lookup tables on first use (thread-safe).
    AES();
    AES(const AES&) = delete;
    AES& operator=(const AES&) = delete;

    // 128, 192 or 256 bits; any other size leaves the object without a key
    // size (Nb, Nk and Nr 0). Drops any key schedule made before.
    void SetKeySize(int bits);

    // Key schedules from the first Nk x 4 bytes of key. Raise
    // Varn::ERR_NOT_INITIALIZED without a valid key size and
    // Varn::ERR_WRONG_PARAM when fewer bytes are given.
    void MakeEncryptionKey(const std::uint8_t* key, std::size_t length);
    void MakeDecryptionKey(const std::uint8_t* key, std::size_t length);

    // One block each; in and out may be the same buffer. Each raises
    // Varn::ERR_NOT_INITIALIZED unless the schedule of its own direction was
    // made, instead of passing data through or producing garbage.
    void EncryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const;
    void DecryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const;

    int Nb() const { return nb_; }  // block size in words
    int Nk() const { return nk_; }  // key size in words
    int Nr() const { return nr_; }  // rounds

    struct Tables;

private:
    enum class Schedule : std::uint8_t { none, encryption, decryption };

    void ExpandKey(const std::uint8_t* key, std::size_t length, const char* function);

    const Tables* tables_;
    int nb_ = 0;
    int nk_ = 0;
    int nr_ = 0;
    Schedule schedule_ = Schedule::none;
    std::uint32_t rk_[60] = {};  // (Nr + 1) x 4 round-key words in use
};

}  // namespace Corvane::Varn::COS

/*
 * Encrypts and decrypts single 16-byte blocks with AES by table lookup, so that one lookup covers
 * both the byte substitution and the column mixing of a round. The tables are computed and checked
 * at run time, and AES objects share one copy through tables_. SetKeySize comes first, then a key
 * method that expands the key into rk_ and marks its direction, then the block method of that same
 * direction. A new size or key clears the mark before anything else, so a block method refuses an
 * outdated or half-built schedule.
 */
#include "varn/cos/crypto/AES.h"

#include <bit>

#include "varn/Errors.h"

namespace Corvane::Varn::COS {

// Words hold four state or key bytes with the first byte lowest (a
// little-endian reading), so byte 0 of a column is bits 0 to 7.
struct AES::Tables {
    std::uint8_t inverse[256];
    std::uint8_t sbox[256];
    std::uint8_t isbox[256];
    std::uint32_t rcon[59];
    std::uint32_t te[4][256];   // MixColumns(SubBytes) per input row
    std::uint32_t tel[4][256];  // SubBytes only, for the last round
    std::uint32_t td[4][256];
    std::uint32_t tdl[4][256];
};

namespace {

constexpr const char* tablesFailed = "Tables failed to initialize";

// Multiplies by 2 in GF(2^8). A bit shifted out of the byte is folded back with 0x1B, so 0x40
// gives 0x80 and 0x80 gives 0x1B.
inline std::uint8_t XTime(std::uint8_t a)
{
    return static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
}

// Shift-and-add product in the same field, with XOR as the addition: Mul(s, 3) comes out as s ^
// XTime(s).
std::uint8_t Mul(std::uint8_t a, std::uint8_t b)
{
    std::uint8_t r = 0;
    for (; b != 0; b >>= 1, a = XTime(a))
        if (b & 1) r ^= a;
    return r;
}


inline std::uint32_t Word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    return std::uint32_t(b0) | (std::uint32_t(b1) << 8) | (std::uint32_t(b2) << 16) | (std::uint32_t(b3) << 24);
}

inline std::uint32_t Load(const std::uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }

inline void Store(std::uint8_t* p, std::uint32_t w)
{
    p[0] = static_cast<std::uint8_t>(w);
    p[1] = static_cast<std::uint8_t>(w >> 8);
    p[2] = static_cast<std::uint8_t>(w >> 16);
    p[3] = static_cast<std::uint8_t>(w >> 24);
}

// The stages depend on each other in this order: inverses, both S-boxes, then the round tables
// built from them. A false result means a check failed and the tables must not be used.
bool Fill(AES::Tables& t)
{
    // Multiplicative inverses by search: slow, but it runs once and leaves
    // nothing to get wrong.
    t.inverse[0] = 0;
    for (int a = 1; a < 256; ++a) {
        t.inverse[a] = 0;
        for (int b = 1; b < 256; ++b)
            if (Mul(std::uint8_t(a), std::uint8_t(b)) == 1) {
                t.inverse[a] = std::uint8_t(b);
                break;
            }
        if (t.inverse[a] == 0) return false;
    }

    bool seen[256] = {};
    for (int x = 0; x < 256; ++x) {
        std::uint8_t b = t.inverse[x];
        // The affine step XORs the inverse with its rotations by 1 to 4 bits; the cast drops what
        // the int shifts push above bit 7. For x = 1 the inverse is 1, the rotations combine to
        // 0x1F, and 0x1F ^ 0x63 gives 0x7C.
        std::uint8_t s = static_cast<std::uint8_t>(b ^ (b << 1 | b >> 7) ^ (b << 2 | b >> 6) ^
                                                   (b << 3 | b >> 5) ^ (b << 4 | b >> 4) ^ 0x63);
        if (seen[s]) return false;  // not a permutation
        seen[s] = true;
        t.sbox[x] = s;
        t.isbox[s] = std::uint8_t(x);
    }

    t.rcon[0] = 0;
    std::uint8_t r = 1;
    // Doubling gives 1, 2, 4 up to 0x80 at index 8, then 0x1B and 0x36. ExpandKey reads no index
    // above 10.
    for (int i = 1; i < 59; ++i, r = XTime(r)) t.rcon[i] = r;

    for (int x = 0; x < 256; ++x) {
        std::uint8_t s = t.sbox[x], si = t.isbox[x];
        // These are the MixColumns factors 2, 1, 1, 3 with which a row 0 byte enters output rows 0
        // to 3; for x = 0, s is 0x63 and e is 0xA56363C6. Rotating by k bytes below gives the
        // factors for row k.
        std::uint32_t e = Word(Mul(s, 2), s, s, Mul(s, 3));
        std::uint32_t d = Word(Mul(si, 14), Mul(si, 9), Mul(si, 13), Mul(si, 11));
        for (int k = 0; k < 4; ++k) {
            t.te[k][x] = k ? std::rotl(e, 8 * k) : e;
            t.td[k][x] = k ? std::rotl(d, 8 * k) : d;
            t.tel[k][x] = std::uint32_t(s) << (8 * k);
            t.tdl[k][x] = std::uint32_t(si) << (8 * k);
        }
    }

    // Cross-check: the decryption tables undo the encryption tables'
    // MixColumns, and the known anchors of FIPS 197 hold.
    for (int x = 0; x < 256; ++x) {
        std::uint32_t w = t.te[0][x];
        // Looking up sbox first cancels the inverse S-box inside td and leaves plain
        // InvMixColumns. Unmixing a column that came from s in row 0 must give back s alone, which
        // is tel[0][x].
        std::uint32_t back = t.td[0][t.sbox[w & 0xFF]] ^ t.td[1][t.sbox[(w >> 8) & 0xFF]] ^
                             t.td[2][t.sbox[(w >> 16) & 0xFF]] ^ t.td[3][t.sbox[w >> 24]];
        if (back != t.tel[0][x]) return false;
    }
    return t.sbox[0x00] == 0x63 && t.isbox[0x63] == 0x00 && t.sbox[0x53] == 0xED && t.rcon[10] == 0x36;
}

const AES::Tables& BuildTables()
{
    static AES::Tables storage;
    if (!Fill(storage))
        CORVANE_THROW(Varn::ERR_UNKNOWN, "Corvane::Varn::COS::AES::AES", Bast::ToWStr(tablesFailed));
    return storage;
}

// The local static runs the build once per process even under concurrent
// first constructions, publishes it only when complete, and retries on the
// next construction if the build threw.
const AES::Tables& GetTables()
{
    static const AES::Tables& tables = BuildTables();
    return tables;
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowNoSchedule(const char* function, const wchar_t* what)
{
    CORVANE_THROW(Varn::ERR_NOT_INITIALIZED, function, what);
}

}  // namespace

AES::AES() : tables_(&GetTables()) {}

void AES::SetKeySize(int bits)
{
    // The words in rk_ fit only the round count they were made for, so the mark must go when nr_
    // changes.
    schedule_ = Schedule::none;
    if (bits == 128 || bits == 192 || bits == 256) {
        nb_ = 4;
        nk_ = bits / 32;
        nr_ = nk_ + 6;
    } else {
        nb_ = nk_ = nr_ = 0;
    }
}

void AES::ExpandKey(const std::uint8_t* key, std::size_t length, const char* function)
{
    // Cleared before the checks, so a rejected key also disables the previous schedule.
    schedule_ = Schedule::none;
    if (nr_ == 0) ThrowNoSchedule(function, L"no valid key size set");
    if (key == nullptr || length < std::size_t(nk_) * 4)
        CORVANE_THROW(Varn::ERR_WRONG_PARAM, function, Bast::ToWStr(key ? length : 0), Bast::ToWStr(nk_ * 4));

    const Tables& t = *tables_;
    for (int i = 0; i < nk_; ++i) rk_[i] = Load(key + 4 * i);
    // This is 44, 52 or 60 words; the largest fills rk_ exactly.
    const int total = (nr_ + 1) * nb_;
    for (int n = nk_; n < total; ++n) {
        std::uint32_t w = rk_[n - 1];
        if (n % nk_ == 0) {
            w = (w >> 8) | (w << 24);  // RotWord: byte 1 becomes byte 0
            w = Word(t.sbox[w & 0xFF], t.sbox[(w >> 8) & 0xFF], t.sbox[(w >> 16) & 0xFF], t.sbox[w >> 24]) ^
                t.rcon[n / nk_];
        } else if (nk_ == 8 && n % nk_ == 4) {
            // Only 256-bit keys take this extra substitution, midway through each group of eight
            // words (n = 12, 20, 28 and so on), without rotation or round constant.
            w = Word(t.sbox[w & 0xFF], t.sbox[(w >> 8) & 0xFF], t.sbox[(w >> 16) & 0xFF], t.sbox[w >> 24]);
        }
        rk_[n] = rk_[n - nk_] ^ w;
    }
}

void AES::MakeEncryptionKey(const std::uint8_t* key, std::size_t length)
{
    ExpandKey(key, length, "Corvane::Varn::COS::AES::MakeEncryptionKey");
    schedule_ = Schedule::encryption;
}

void AES::MakeDecryptionKey(const std::uint8_t* key, std::size_t length)
{
    ExpandKey(key, length, "Corvane::Varn::COS::AES::MakeDecryptionKey");
    const Tables& t = *tables_;
    // Equivalent inverse cipher: InvMixColumns on the inner round keys (the
    // S-box lookup cancels the inverse S-box folded into the Td tables) ...
    for (int i = 4; i < 4 * nr_; ++i) {
        // Round keys 0 and nr_ stay as they are, because they are XORed in at the two ends, where
        // no InvMixColumns applies.
        std::uint32_t w = rk_[i];
        rk_[i] = t.td[0][t.sbox[w & 0xFF]] ^ t.td[1][t.sbox[(w >> 8) & 0xFF]] ^ t.td[2][t.sbox[(w >> 16) & 0xFF]] ^
                 t.td[3][t.sbox[w >> 24]];
    }
    // ... and the rounds in reverse order.
    for (int j = 0; j < nr_ / 2; ++j)
        for (int k = 0; k < 4; ++k) {
            // nr_ is even, so the middle round key keeps its place: with 10 rounds, keys 0 to 4
            // trade with 10 to 6 and key 5 stays.
            std::uint32_t tmp = rk_[4 * j + k];
            rk_[4 * j + k] = rk_[4 * (nr_ - j) + k];
            rk_[4 * (nr_ - j) + k] = tmp;
        }
    schedule_ = Schedule::decryption;
}

// One table round: output column c takes row r from input column c + r
// (encryption) or c - r (decryption), as ShiftRows and InvShiftRows dictate.
#define AES_ENC_COL(T, a, b, c, d, k) \
    (T[0][(a) & 0xFF] ^ T[1][((b) >> 8) & 0xFF] ^ T[2][((c) >> 16) & 0xFF] ^ T[3][(d) >> 24] ^ (k))
// The o and i variables must be different sets, since the last column still reads all four inputs
// after three outputs are written.
#define AES_ENC_ROUND(T, o, i, rk)                               \
    o##0 = AES_ENC_COL(T, i##0, i##1, i##2, i##3, (rk)[0]);      \
    o##1 = AES_ENC_COL(T, i##1, i##2, i##3, i##0, (rk)[1]);      \
    o##2 = AES_ENC_COL(T, i##2, i##3, i##0, i##1, (rk)[2]);      \
    o##3 = AES_ENC_COL(T, i##3, i##0, i##1, i##2, (rk)[3])
#define AES_DEC_ROUND(T, o, i, rk)                               \
    o##0 = AES_ENC_COL(T, i##0, i##3, i##2, i##1, (rk)[0]);      \
    o##1 = AES_ENC_COL(T, i##1, i##0, i##3, i##2, (rk)[1]);      \
    o##2 = AES_ENC_COL(T, i##2, i##1, i##0, i##3, (rk)[2]);      \
    o##3 = AES_ENC_COL(T, i##3, i##2, i##1, i##0, (rk)[3])

void AES::EncryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const
{
    if (schedule_ != Schedule::encryption)
        ThrowNoSchedule("Corvane::Varn::COS::AES::EncryptBlock", L"no encryption key schedule");
    const Tables& t = *tables_;
    const std::uint32_t* rk = rk_;
    // The whole input is held in locals before the first Store, which is what lets in and out be
    // the same buffer.
    std::uint32_t s0 = Load(in) ^ rk[0], s1 = Load(in + 4) ^ rk[1], s2 = Load(in + 8) ^ rk[2],
                  s3 = Load(in + 12) ^ rk[3];
    std::uint32_t t0, t1, t2, t3;
    // Nine mixing rounds are common to all key sizes. That odd number leaves the state in t0 to
    // t3, and the further rounds come in pairs, so the last round can read t for every size.
    AES_ENC_ROUND(t.te, t, s, rk + 4);
    AES_ENC_ROUND(t.te, s, t, rk + 8);
    AES_ENC_ROUND(t.te, t, s, rk + 12);
    AES_ENC_ROUND(t.te, s, t, rk + 16);
    AES_ENC_ROUND(t.te, t, s, rk + 20);
    AES_ENC_ROUND(t.te, s, t, rk + 24);
    AES_ENC_ROUND(t.te, t, s, rk + 28);
    AES_ENC_ROUND(t.te, s, t, rk + 32);
    AES_ENC_ROUND(t.te, t, s, rk + 36);
    if (nr_ > 10) {
        AES_ENC_ROUND(t.te, s, t, rk + 40);
        AES_ENC_ROUND(t.te, t, s, rk + 44);
        if (nr_ > 12) {
            AES_ENC_ROUND(t.te, s, t, rk + 48);
            AES_ENC_ROUND(t.te, t, s, rk + 52);
        }
    }
    // The last round key starts at word 40, 48 or 56, directly after the last one used above.
    rk += 4 * nr_;
    AES_ENC_ROUND(t.tel, s, t, rk);
    Store(out, s0);
    Store(out + 4, s1);
    Store(out + 8, s2);
    Store(out + 12, s3);
}

void AES::DecryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const
{
    if (schedule_ != Schedule::decryption)
        ThrowNoSchedule("Corvane::Varn::COS::AES::DecryptBlock", L"no decryption key schedule");
    const Tables& t = *tables_;
    const std::uint32_t* rk = rk_;
    // The reversed schedule has the last encryption round key at rk[0], so this XOR undoes the
    // final key addition of EncryptBlock.
    std::uint32_t s0 = Load(in) ^ rk[0], s1 = Load(in + 4) ^ rk[1], s2 = Load(in + 8) ^ rk[2],
                  s3 = Load(in + 12) ^ rk[3];
    std::uint32_t t0, t1, t2, t3;
    AES_DEC_ROUND(t.td, t, s, rk + 4);
    AES_DEC_ROUND(t.td, s, t, rk + 8);
    AES_DEC_ROUND(t.td, t, s, rk + 12);
    AES_DEC_ROUND(t.td, s, t, rk + 16);
    AES_DEC_ROUND(t.td, t, s, rk + 20);
    AES_DEC_ROUND(t.td, s, t, rk + 24);
    AES_DEC_ROUND(t.td, t, s, rk + 28);
    AES_DEC_ROUND(t.td, s, t, rk + 32);
    AES_DEC_ROUND(t.td, t, s, rk + 36);
    if (nr_ > 10) {
        AES_DEC_ROUND(t.td, s, t, rk + 40);
        AES_DEC_ROUND(t.td, t, s, rk + 44);
        if (nr_ > 12) {
            AES_DEC_ROUND(t.td, s, t, rk + 48);
            AES_DEC_ROUND(t.td, t, s, rk + 52);
        }
    }
    rk += 4 * nr_;
    AES_DEC_ROUND(t.tdl, s, t, rk);
    Store(out, s0);
    Store(out + 4, s1);
    Store(out + 8, s2);
    Store(out + 12, s3);
}

#undef AES_ENC_COL
#undef AES_ENC_ROUND
#undef AES_DEC_ROUND

}  // namespace Corvane::Varn::COS

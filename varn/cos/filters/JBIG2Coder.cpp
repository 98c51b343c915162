/*
 * Produces JBIG2 segment data: an arithmetic coder, the integer and symbol-id coders that feed it,
 * and helpers that lay out headers and region fields. GenericRegion shows the whole path:
 * EncodeGeneric hands every pixel with its context to MQEncoder::Encode, Renormalize and ByteOut
 * move finished bits out, and Flush must close the code before Bytes is appended to the region
 * fields. The coder's interval runs on across calls until Flush, while the adaptive contexts live
 * with the caller or inside the coders that use them.
 */
#include "varn/cos/filters/JBIG2Coder.h"

namespace Corvane::Varn::COS::Filter::Jbig2 {

namespace {

// The probability estimation table of the MQ coder: Qe, next index after an
// MPS, next index after an LPS, and whether an LPS swaps the MPS.
struct QeEntry {
    std::uint16_t qe;
    std::uint8_t nmps, nlps, swap;
};

constexpr QeEntry kQe[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

}  // namespace

MQEncoder::MQEncoder() = default;

// The newest byte waits in b_ and only the one before it goes to out_, because ByteOut may still
// add a carry to b_.
void MQEncoder::Put(std::uint8_t byte)
{
    if (started_) out_.push_back(b_);
    started_ = true;
    b_ = byte;
}

// Splits the interval a_ into e.qe for the less probable symbol and the rest. In a fresh coder and
// context a_ becomes 0x8000 - 0x5601 = 0x29FF, less than 0x5601, so the parts change places: an
// MPS takes 0x5601 and c_ stays.
void MQEncoder::Encode(Context& cx, int bit)
{
    const QeEntry& e = kQe[cx.index];
    a_ -= e.qe;
    if (bit == cx.mps) {
        if ((a_ & 0x8000) != 0) {
            c_ += e.qe;
            return;
        }
        if (a_ < e.qe) {
            a_ = e.qe;
        } else {
            c_ += e.qe;
        }
        cx.index = e.nmps;
    } else {
        if (a_ < e.qe) {
            c_ += e.qe;
        } else {
            a_ = e.qe;
        }
        if (e.swap) cx.mps ^= 1;
        cx.index = e.nlps;
    }
    Renormalize();
}

void MQEncoder::Renormalize()
{
    do {
        a_ <<= 1;
        c_ <<= 1;
        if (--ct_ == 0) ByteOut();
    } while ((a_ & 0x8000) == 0);
}

// The byte before the code (b_ while nothing was put) is never emitted, so a
// carry into it is lost as the coder's definition allows.
void MQEncoder::ByteOut()
{
    // After 0xFF only seven new bits are taken, which leaves the next byte's top bit free to catch
    // a carry; it could not pass back through the 0xFF.
    if (b_ == 0xFF) {
        Put(static_cast<std::uint8_t>(c_ >> 20));
        c_ &= 0xFFFFF;
        ct_ = 7;
    } else if (c_ < 0x8000000) {
        Put(static_cast<std::uint8_t>(c_ >> 19));
        c_ &= 0x7FFFF;
        ct_ = 8;
    } else {
        // Bit 27 of c_ is a carry owed to the held byte. If that turns b_ into 0xFF, the seven-bit
        // rule applies to the next byte too.
        ++b_;
        if (b_ == 0xFF) {
            c_ &= 0x7FFFFFF;
            Put(static_cast<std::uint8_t>(c_ >> 20));
            c_ &= 0xFFFFF;
            ct_ = 7;
        } else {
            Put(static_cast<std::uint8_t>(c_ >> 19));
            c_ &= 0x7FFFF;
            ct_ = 8;
        }
    }
}

void MQEncoder::Flush()
{
    // Picks a value in the final interval that ends in one bits: the low 16 bits are set, and
    // 0x8000 is taken off if that reaches the upper end.
    const std::uint32_t temp = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= temp) c_ -= 0x8000;
    c_ <<= ct_;
    ByteOut();
    c_ <<= ct_;
    ByteOut();
    // A held 0xFF serves as the marker's first byte. The last push empties the one-byte delay of
    // Put, or 0xAC would stay behind in b_.
    if (b_ != 0xFF) Put(0xFF);
    Put(0xAC);
    if (started_) out_.push_back(b_);
    started_ = false;
}

// prev_ is the path of bits so far behind a leading 1. From 256 on it keeps bit 8 and the latest
// eight bits, so it stays below 512: 256 and a 1 give (513 & 511) | 256 = 257.
void IntegerEncoder::Bit(MQEncoder& mq, int bit)
{
    mq.Encode(contexts_[prev_], bit);
    prev_ = prev_ < 256 ? (prev_ << 1 | static_cast<std::uint32_t>(bit)) : (((prev_ << 1 | static_cast<std::uint32_t>(bit)) & 511) | 256);
}

void IntegerEncoder::Bits(MQEncoder& mq, std::uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) Bit(mq, static_cast<int>(value >> i & 1));
}

// Sends the sign, a unary prefix for the range and the offset in it. For -25 that is 1, then 110
// for the range from 20, then 5 in six bits, 000101. The last range has no closing 0.
void IntegerEncoder::Encode(MQEncoder& mq, std::int32_t value)
{
    struct Range {
        std::uint32_t low;
        int prefix, bits;
    };
    static constexpr Range ranges[] = {{0, 0, 2}, {4, 1, 4}, {20, 2, 6}, {84, 3, 8}, {340, 4, 12}, {4436, 5, 32}};
    const std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    std::size_t r = 0;
    while (r + 1 < std::size(ranges) && magnitude >= ranges[r + 1].low) ++r;
    prev_ = 1;
    Bit(mq, value < 0 ? 1 : 0);
    for (int i = 0; i < ranges[r].prefix; ++i) Bit(mq, 1);
    if (ranges[r].prefix < 5) Bit(mq, 0);
    Bits(mq, magnitude - ranges[r].low, ranges[r].bits);
}

// The code of a negative zero, which Encode cannot produce because it gives 0 the sign bit 0.
void IntegerEncoder::EncodeOOB(MQEncoder& mq)
{
    prev_ = 1;
    Bit(mq, 1);
    Bit(mq, 0);
    Bits(mq, 0, 2);
}

SymbolIdEncoder::SymbolIdEncoder(int codeLength)
    : length_(codeLength), contexts_(std::size_t{1} << codeLength)
{
}

// The path with its leading 1 picks the context: for length 3 and id 5 the bits 1, 0, 1 use
// contexts 1, 3 and 6. Bits of id above the length are ignored.
void SymbolIdEncoder::Encode(MQEncoder& mq, std::uint32_t id)
{
    std::uint32_t prev = 1;
    for (int i = length_ - 1; i >= 0; --i) {
        const int bit = static_cast<int>(id >> i & 1);
        mq.Encode(contexts_[prev], bit);
        prev = prev << 1 | static_cast<std::uint32_t>(bit);
    }
}

void EncodeGeneric(MQEncoder& mq, std::vector<Context>& contexts, const Bitmap& bm)
{
    // Template 0 with the AT pixels at (3,-1), (-3,-1), (2,-2) and (-2,-2):
    // context bits 0-3 are x-1 .. x-4 of the row, 4-10 are x+3 .. x-3 of the
    // row above and 11-15 x+2 .. x-2 of the one above that. Each row's part
    // slides one pixel along per pixel, so each pixel is read once per row
    // that uses it (pixels off the bitmap are 0).
    for (std::int64_t y = 0; y < bm.height; ++y) {
        unsigned row = 0;
        // Primed with pixels 0 to 2, so that the first slide, which brings in pixel 3, gives the
        // window for x = 0.
        unsigned above = static_cast<unsigned>(bm.Pixel(0, y - 1) << 2 | bm.Pixel(1, y - 1) << 1 | bm.Pixel(2, y - 1));
        unsigned top = static_cast<unsigned>(bm.Pixel(0, y - 2) << 1 | bm.Pixel(1, y - 2));
        for (std::int64_t x = 0; x < bm.width; ++x) {
            above = (above << 1 | static_cast<unsigned>(bm.Pixel(x + 3, y - 1))) & 0x7F;
            top = (top << 1 | static_cast<unsigned>(bm.Pixel(x + 2, y - 2))) & 0x1F;
            const int pixel = bm.Pixel(x, y);
            mq.Encode(contexts[row | above << 4 | top << 11], pixel);
            row = (row << 1 | static_cast<unsigned>(pixel)) & 0xF;
        }
    }
}

std::string NominalAT() { return std::string("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8); }

std::string BigEndian32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string SegmentHeader(std::uint32_t number, std::uint8_t type, const std::vector<std::uint32_t>& referred,
                          std::uint32_t page, std::uint32_t dataLength)
{
    std::string h = BigEndian32(number);
    h += static_cast<char>(type & 0x3F);  // page association in one byte, retained
    h += static_cast<char>(referred.size() << 5);
    for (std::uint32_t r : referred) {
        // A segment refers only to lower numbers, so its own number fixes the width: segment 256
        // can name 255 at most, which fits one byte.
        if (number <= 256) {
            h += static_cast<char>(r);
        } else if (number <= 65536) {
            h += static_cast<char>(r >> 8);
            h += static_cast<char>(r);
        } else {
            h += BigEndian32(r);
        }
    }
    h += static_cast<char>(page);
    h += BigEndian32(dataLength);
    return h;
}

std::string PageInformation(std::uint32_t width, std::uint32_t height, std::uint32_t dotsPerMetre)
{
    return PageInformation(width, height, dotsPerMetre, dotsPerMetre);
}

std::string PageInformation(std::uint32_t width, std::uint32_t height, std::uint32_t xDotsPerMetre,
                            std::uint32_t yDotsPerMetre)
{
    return BigEndian32(width) + BigEndian32(height) + BigEndian32(xDotsPerMetre) + BigEndian32(yDotsPerMetre) +
           std::string("\x01\x00\x00", 3);
}

std::string RegionInformation(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t y)
{
    return BigEndian32(width) + BigEndian32(height) + BigEndian32(x) + BigEndian32(y) + std::string(1, '\0');
}

std::string GenericRegion(const Bitmap& bitmap)
{
    MQEncoder mq;
    std::vector<Context> contexts(65536);
    EncodeGeneric(mq, contexts, bitmap);
    mq.Flush();
    std::string data = RegionInformation(bitmap.width, bitmap.height, 0, 0);
    data += '\0';  // arithmetic coding, template 0, no typical prediction
    data += NominalAT();
    data.append(reinterpret_cast<const char*>(mq.Bytes().data()), mq.Bytes().size());
    return data;
}

}  // namespace Corvane::Varn::COS::Filter::Jbig2

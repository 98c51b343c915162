#pragma once
// The encoding side of JBIG2 (ISO/IEC 14492) that JBIG2Encode needs: the MQ
// arithmetic coder, the integer and symbol-id coders, generic-region coding
// with template 0 and the segment headers. Kept apart from the codec so that
// tests can build streams with any segments from the same pieces.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvane::Varn::COS::Filter::Jbig2 {

// One coding context: its probability state and its more probable symbol.
struct Context {
    std::uint8_t index = 0;
    std::uint8_t mps = 0;
};

class MQEncoder {
public:
    MQEncoder();
    void Encode(Context& cx, int bit);
    // Ends the code with the 0xFF 0xAC marker; call once, then take Bytes.
    void Flush();
    const std::vector<std::uint8_t>& Bytes() const noexcept { return out_; }

private:
    void Renormalize();
    void ByteOut();

    std::uint32_t a_ = 0x8000, c_ = 0;
    int ct_ = 12;
    std::vector<std::uint8_t> out_;
    bool started_ = false;  // no byte yet: the byte before the code is virtual
    std::uint8_t b_ = 0;    // the last byte (or the virtual one)
    void Put(std::uint8_t byte);
};

// The integer coders (IADH, IADW, IAEX, IADT, IAFS, IADS, ...): 512 contexts each.
class IntegerEncoder {
public:
    void Encode(MQEncoder& mq, std::int32_t value);
    void EncodeOOB(MQEncoder& mq);

private:
    void Bit(MQEncoder& mq, int bit);
    void Bits(MQEncoder& mq, std::uint32_t value, int count);
    std::vector<Context> contexts_ = std::vector<Context>(512);
    std::uint32_t prev_ = 1;
};

// The symbol-id coder (IAID) for codes of codeLength bits.
class SymbolIdEncoder {
public:
    explicit SymbolIdEncoder(int codeLength);
    void Encode(MQEncoder& mq, std::uint32_t id);

private:
    int length_;
    std::vector<Context> contexts_;
};

// A bilevel bitmap, 1 = black, rows of stride bytes, most significant bit first.
struct Bitmap {
    std::uint32_t width = 0, height = 0;
    std::size_t stride = 0;
    const std::uint8_t* rows = nullptr;
    bool invert = false;  // the bytes hold 0 for black

    int Pixel(std::int64_t x, std::int64_t y) const noexcept
    {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        const int bit = rows[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x >> 3)] >> (7 - (x & 7)) & 1;
        return invert ? bit ^ 1 : bit;
    }
};

// Generic-region coding with template 0, the nominal AT pixels and no typical
// prediction; contexts holds the 65536 contexts of template 0.
void EncodeGeneric(MQEncoder& mq, std::vector<Context>& contexts, const Bitmap& bitmap);

// The eight AT bytes of template 0 with the nominal pixels.
std::string NominalAT();

// A segment header for a page association and data length below 256 and 2^32.
std::string SegmentHeader(std::uint32_t number, std::uint8_t type, const std::vector<std::uint32_t>& referred,
                          std::uint32_t page, std::uint32_t dataLength);

std::string BigEndian32(std::uint32_t v);

// A page-information segment's data: eventually lossless, white default, no striping.
std::string PageInformation(std::uint32_t width, std::uint32_t height, std::uint32_t dotsPerMetre);
std::string PageInformation(std::uint32_t width, std::uint32_t height, std::uint32_t xDotsPerMetre,
                            std::uint32_t yDotsPerMetre);

// A region segment information field, combination operator OR.
std::string RegionInformation(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t y);

// The data of an immediate lossless generic region covering the bitmap at (0, 0).
std::string GenericRegion(const Bitmap& bitmap);

}  // namespace Corvane::Varn::COS::Filter::Jbig2

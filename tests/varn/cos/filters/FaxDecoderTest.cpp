#include <random>

#include "FaxTestUtil.h"
#include "varn/cos/filters/FaxDecoder.h"

using namespace FaxTest;
using namespace Corvane::Varn::COS::Filter;

namespace {

// Codes written as bit texts (spaces ignored), padded with 0 bits.
std::string Bits(const std::string& text)
{
    std::string bytes;
    int n = 0, value = 0;
    for (char c : text) {
        if (c == ' ') continue;
        value = (value << 1) | (c == '1');
        if (++n == 8) {
            bytes.push_back(static_cast<char>(value));
            n = value = 0;
        }
    }
    if (n > 0) bytes.push_back(static_cast<char>(value << (8 - n)));
    return bytes;
}

FaxParams Params(std::int64_t k, std::int64_t columns, std::int64_t rows = 0, bool endOfBlock = true)
{
    FaxParams p;
    p.k = k;
    p.columns = columns;
    p.rows = rows;
    p.endOfBlock = endOfBlock;
    return p;
}

std::string Decode(const std::string& data, const FaxParams& p, std::size_t capacity = 64)
{
    FaxDecoder decoder(p);
    std::string out(capacity, '\x55');
    const std::size_t n = decoder.Decode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                                         reinterpret_cast<std::uint8_t*>(out.data()), capacity);
    out.resize(n);
    return out;
}

// Codes used below: horizontal 001, V0 1, white 3 1000, white 10 00111,
// black 5 0011, white 0 00110101, black 0 0000110111, EOL 000000000001,
// vertical left 3 0000010, vertical right 3 0000011.
TEST(FaxDecoderTest, HandMadeRows)
{
    struct Case {
        const char* name;
        std::string data;
        FaxParams params;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // A white run of 10 in a row of 8 is cut; the next row follows.
        {"row wider than Columns", Bits("00111 1000 0011"), Params(0, 8, 2, false), "\xFF\xE0"},
        // K > 0: the tag bit after each end-of-line code picks the coding.
        {"tag 0: two-dimensional", Bits("000000000001 1 1000 0011  000000000001 0 1 1"), Params(1, 8, 2, false),
         "\xE0\xE0"},
        {"tag 1: one-dimensional", Bits("000000000001 1 1000 0011  000000000001 1 00111"), Params(1, 8, 2, false),
         "\xE0\xFF"},
        // An invalid mode code ends the data; rows before it stay.
        {"invalid mode code", Bits("001 1000 0011  0000001 111"), Params(-1, 8), "\xE0"},
        // T.6 end of block after the first row.
        {"end of block", Bits("001 1000 0011 000000000001 000000000001 001 1000 0011"), Params(-1, 8), "\xE0"},
        // A row needs its end: data cut inside a row drop that row.
        {"cut inside a row", Bits("001 1000 0011 001 1000"), Params(-1, 8), "\xE0"},
        // Runs of length 0 without end overflow no row: the data end.
        {"endless zero runs", Bits(std::string(400, ' ') + [] {
             std::string s;
             for (int i = 0; i < 200; ++i) s += "00110101 0000110111 ";
             return s;
         }()),
         Params(0, 8), ""},
        // Vertical codes that point left of a0 or beyond the row stay inside it.
        // (left 3 from 3 gives -3, right 3 from 8 gives 11).
        {"positions outside the row", Bits("001 1000 0011  0000010 0000011"), Params(-1, 8, 2, false),
         std::string("\xE0\x00", 2)},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.data, c.params), c.expected) << c.name;
}

TEST(FaxDecoderTest, OutputNeverPassesItsCapacity)
{
    // Three white rows of 16 pixels (vertical 0 each), into less room.
    const std::string data = Bits("1 1 1");
    FaxParams p = Params(-1, 16);
    EXPECT_EQ(Decode(data, p, 6), std::string(6, '\xFF'));
    std::string out(8, '\x55');
    FaxDecoder decoder(p);
    EXPECT_EQ(decoder.Decode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                             reinterpret_cast<std::uint8_t*>(out.data()), 5),
              5u);
    EXPECT_EQ(out.substr(5), std::string(3, '\x55'));
}

// Byte by byte: the same bytes as a whole decoding, row after row, then -1
// for good; new data start afresh.
TEST(FaxDecoderTest, ReadByteHandsOutTheRowsInTurn)
{
    // Two rows of 16: white 3, black 5, white 8; then the same by vertical 0.
    const std::string data = Bits("001 1000 0011 001 10011 0000110111 1 1 1");
    const FaxParams p = Params(-1, 16);
    const std::string whole = Decode(data, p);
    ASSERT_EQ(whole, std::string("\xE0\xFF\xE0\xFF", 4));
    FaxDecoder decoder(p);
    EXPECT_EQ(decoder.ReadByte(), -1) << "no data yet";
    for (int round = 0; round < 2; ++round) {
        decoder.SetInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
        std::string bytes;
        for (int b; (b = decoder.ReadByte()) >= 0;) bytes.push_back(static_cast<char>(b));
        EXPECT_EQ(bytes, whole) << round;
        EXPECT_EQ(decoder.ReadByte(), -1);
    }
}

TEST(FaxDecoderTest, ParameterLimits)
{
    for (std::int64_t columns : {0, -5, 32768, 1'000'000})
        EXPECT_EQ(CodeOf([&] { FaxDecoder d(Params(0, columns)); }), "Varn::ERR_PDF_OBJECT_DAMAGED") << columns;
    EXPECT_EQ(CodeOf([&] { FaxDecoder d(Params(0, 8, -1)); }), "Varn::ERR_PDF_OBJECT_DAMAGED");
    EXPECT_EQ(CodeOf([&] { FaxDecoder d(Params(0, 32767)); }), "none");
}

// Random bytes in every mode: whatever they decode to stays inside the output
// (the sanitizer build checks every access).
TEST(FaxDecoderTest, RandomDataStayInBounds)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::string data(1 + rng() % 400, '\0');
        for (char& c : data) c = static_cast<char>(rng() % 4 == 0 ? 0 : rng());
        // One draw per statement: the order of function arguments is the
        // compiler's, and the inputs must not depend on it.
        const int k = static_cast<int>(rng() % 3) - 1;
        const auto columns = 1 + rng() % 200;
        const auto rows = rng() % 20;
        const bool endOfBlock = rng() % 2 == 0;
        FaxParams p = Params(k, columns, rows, endOfBlock);
        p.encodedByteAlign = rng() % 2 == 0;
        p.endOfLine = rng() % 2 == 0;
        p.blackIs1 = rng() % 2 == 0;
        FaxDecoder decoder(p);
        const std::size_t capacity = rng() % 300;
        std::vector<std::uint8_t> out(capacity + 16, 0xA5);
        const std::size_t n =
            decoder.Decode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), out.data(), capacity);
        ASSERT_LE(n, capacity);
        for (std::size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << round;
    }
}

}  // namespace

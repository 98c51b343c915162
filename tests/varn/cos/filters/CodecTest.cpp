// Known answers, round trips and malformed input for the byte codecs.

#include <random>

#include "tests/varn/cos/filters/FilterTestUtil.h"

using namespace FilterTest;
using namespace Corvane::Varn;

namespace {

using Codec = FilterTest::Codec;
using Coder = void (*)(std::string&);

// Coders rewrite their argument in place, so one signature serves encoders and decoders alike.
// Input and output are std::string because both may hold zero bytes; such values need Bytes() or
// an explicit length, since a plain literal ends at its first zero.
struct Known {
    const char* name;
    Coder coder;
    std::string in;
    std::string out;
};

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

TEST_F(Codec, KnownAnswers)
{
    // In RunLength a length byte L below 80 copies L + 1 literals, and one above 80 repeats the
    // next byte 257 - L times. So 300 A's become 128 + 128 + 44: 81, 81 and D5 (257 - 213 = 44),
    // then the end byte 80. Odd hex digits differ by ending: "616>" pads the last digit to 60,
    // while "616" without the marker drops it. In ASCII85, n leftover bytes give n + 1 digits, and
    // z stands only for four zero bytes.
    const Known cases[] = {
        // RunLength: runs of 2 or more, literals that stop before a repeated byte.
        {"rl empty", Filter::RunLengthEncode, "", Bytes("80")},
        {"rl run then literal", Filter::RunLengthEncode, Bytes("41 41 41 42"), Bytes("FE 41 00 42 80")},
        {"rl literal keeps first of run", Filter::RunLengthEncode, Bytes("41 42 43 43 43 44"),
         Bytes("02 41 42 43 FF 43 00 44 80")},
        {"rl long run", Filter::RunLengthEncode, Repeat('A', 300), Bytes("81 41 81 41 D5 41 80")},
        {"rl decode stops at 80", Filter::RunLengthDecode, Bytes("01 41 42 FE 43 80 05 FF"), "ABCCC"},
        {"rl decode without end", Filter::RunLengthDecode, Bytes("00 41 81 42"), "A" + Repeat('B', 128)},
        {"rl decode empty", Filter::RunLengthDecode, "", ""},
        // ASCIIHex.
        {"hex encode", Filter::ASCIIHexEncode, Bytes("00 AB"), "00ab"},
        {"hex encode empty", Filter::ASCIIHexEncode, "", ""},
        {"hex white space", Filter::ASCIIHexDecode, std::string("6\x00" "1 \t\r\n\f6B>", 11), "ak"},
        {"hex odd digit before end", Filter::ASCIIHexDecode, "616>", Bytes("61 60")},
        {"hex odd digit at data end", Filter::ASCIIHexDecode, "616", Bytes("61")},
        {"hex stops at end marker", Filter::ASCIIHexDecode, "41>zz", "A"},
        {"hex decode empty", Filter::ASCIIHexDecode, "", ""},
        // ASCII85.
        {"a85 zero group", Filter::ASCII85Encode, Bytes("00 00 00 00"), "z~>"},
        {"a85 partial group", Filter::ASCII85Encode, Bytes("FF FF FF"), "s8W*~>"},
        {"a85 no z for partial zeros", Filter::ASCII85Encode, Bytes("00 00"), "!!!~>"},
        {"a85 encode empty", Filter::ASCII85Encode, "", ""},
        {"a85 z", Filter::ASCII85Decode, "z~>", Bytes("00 00 00 00")},
        {"a85 max group", Filter::ASCII85Decode, "s8W-!~>", Bytes("FF FF FF FF")},
        {"a85 end marker alone", Filter::ASCII85Decode, "~>", ""},
        {"a85 white space anywhere", Filter::ASCII85Decode, std::string("s8\x00W\t-\f!\r\n z~>", 14),
         Bytes("FF FF FF FF 00 00 00 00")},
        {"a85 partial group", Filter::ASCII85Decode, "s8W*~>", Bytes("FF FF FF")},
        {"a85 data end ends group", Filter::ASCII85Decode, "87cURDZ", "Hello"},
        {"a85 ignores after tilde", Filter::ASCII85Decode, "87cURD]j7BEbo7~>\x01", "Hello world"},
        {"a85 decode empty", Filter::ASCII85Decode, "", ""},
    };
    for (const Known& c : cases) {
        // The coder overwrites its argument, and the table is const, so each case works on a copy.
        std::string data = c.in;
        c.coder(data);
        // Comparing as hex keeps control and zero bytes readable when a case fails.
        EXPECT_EQ(Hex(data), Hex(c.out)) << c.name;
    }
}

// Every encoder's output decodes to its input, over the awkward lengths and
// contents: empty, short partial groups, long runs, random bytes.
TEST_F(Codec, EncodersRoundTrip)
{
    struct Pair {
        const char* name;
        Coder encode, decode;
    };
    const Pair pairs[] = {
        {"Flate", Filter::FlateEncode, Filter::FlateDecode},
        {"RunLength", Filter::RunLengthEncode, Filter::RunLengthDecode},
        {"ASCIIHex", Filter::ASCIIHexEncode, Filter::ASCIIHexDecode},
        {"ASCII85", Filter::ASCII85Encode, Filter::ASCII85Decode},
    };
    // A fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 gen(7);
    // Four zero bytes fill one ASCII85 group exactly; five leave a partial group of one after it.
    std::vector<std::string> inputs = {"", "\x00", std::string(4, '\0'), std::string(5, '\0'), "ab", "abc", "abcd"};
    // 129 and 257 are one more than one and two full runs of 128, so the encoder must split them,
    // with literals between and after.
    inputs.push_back(Repeat('x', 129) + "yz" + Repeat('\0', 257) + "q");
    // The lengths 1 to 3 leave partial ASCII85 groups, and 127 to 129 straddle the longest
    // RunLength run or literal.
    for (std::size_t n : {1u, 2u, 3u, 127u, 128u, 129u, 1000u, 70000u}) {
        std::string s(n, '\0');
        for (auto& c : s) c = static_cast<char>(gen() % 3 == 0 ? 'r' : gen());  // random with short runs
        inputs.push_back(s);
    }
    for (const Pair& p : pairs)
        for (const std::string& in : inputs) {
            std::string data = in;
            p.encode(data);
            p.decode(data);
            EXPECT_EQ(data, in) << p.name << " length " << in.size();
        }
}

struct Bad {
    const char* name;
    Coder decode;
    std::string in;
    const char* function;
    // For a foreign character in hex data this is its code in decimal, taken as a signed char: 'G'
    // gives 71, the byte FF gives -1.
    const wchar_t* data1;
};

// Every decoder refuses bad data with its own recorded name and leaves the data
// as they were.
TEST_F(Codec, MalformedInputIsRefusedAndLeftUnchanged)
{
    const char* const rl = "Corvane::Varn::COS::Filter::RunLengthDecode";
    const char* const hex = "Corvane::Varn::COS::Filter::ASCIIHexDecode";
    const char* const a85 = "Corvane::Varn::COS::Filter::ASCII85Decode";
    const char* const fl = "Corvane::Varn::COS::Filter::FlateDecode";
    std::string good = "some text that compresses";
    Filter::FlateEncode(good);
    std::string badBlock = good;
    // Bytes 0 and 1 are the zlib header, so byte 2 opens the first deflate block; its low three
    // bits are the final flag and the block type.
    badBlock[2] = static_cast<char>(0xFF);  // block type 3 does not exist
    std::string badCheck = good;
    // The checksum is the stream's last four bytes, so this flip leaves the compressed data
    // intact.
    badCheck.back() ^= 1;  // Adler-32 mismatch
    // "s8W-!" is FFFFFFFF, the largest group, so a last digit of '"' is one too many, and "s8W-"
    // overflows once padded with the highest digit. The header 78 BB passes zlib's check (30907 is
    // a multiple of 31) and sets the dictionary flag, so the refusal comes from that flag.
    const Bad cases[] = {
        {"rl literal past end", Filter::RunLengthDecode, Bytes("05 41 42"), rl, nullptr},
        {"rl literal past end after data", Filter::RunLengthDecode, Bytes("00 41 01 42"), rl, nullptr},
        {"rl run without byte", Filter::RunLengthDecode, Bytes("00 41 FE"), rl, nullptr},
        {"hex foreign letter", Filter::ASCIIHexDecode, "6G", hex, L"71"},
        {"hex foreign high byte", Filter::ASCIIHexDecode, "41\xFF", hex, L"-1"},
        {"hex x", Filter::ASCIIHexDecode, "x", hex, L"120"},
        {"a85 one-digit group", Filter::ASCII85Decode, "!~>", a85, nullptr},
        {"a85 one-digit group at end", Filter::ASCII85Decode, "s8W-!s", a85, nullptr},
        {"a85 value too large", Filter::ASCII85Decode, "s8W-\"~>", a85, nullptr},
        {"a85 padded value too large", Filter::ASCII85Decode, "s8W-~>", a85, nullptr},
        {"a85 z inside group", Filter::ASCII85Decode, "!!z!!~>", a85, nullptr},
        {"a85 foreign byte", Filter::ASCII85Decode, "!!!!!v~>", a85, nullptr},
        {"a85 leading angle", Filter::ASCII85Decode, "<~z~>", a85, nullptr},
        {"flate not zlib", Filter::FlateDecode, "plain text", fl, nullptr},
        {"flate bad block", Filter::FlateDecode, badBlock, fl, nullptr},
        {"flate preset dictionary", Filter::FlateDecode, Bytes("78 BB 00 00 00 01"), fl, nullptr},
    };
    for (const Bad& c : cases) {
        std::string data = c.in;
        EXPECT_TRUE(Raises([&] { c.decode(data); }, ERR_PDF_STREAM_CORRUPTED, c.function, c.data1)) << c.name;
        // Decoders must not write to the caller's string until the whole input has been accepted.
        EXPECT_EQ(data, c.in) << c.name;
    }
    // A checksum that does not match is no reason to lose the data zlib gave.
    Filter::FlateDecode(badCheck);
    EXPECT_EQ(badCheck, "some text that compresses");
}

// Random garbage never crashes a decoder: it decodes or raises a library error.
TEST_F(Codec, RandomInputNeverCrashes)
{
    const Coder decoders[] = {Filter::FlateDecode, Filter::RunLengthDecode, Filter::ASCIIHexDecode,
                              Filter::ASCII85Decode};
    std::mt19937 gen(11);
    for (int round = 0; round < 300; ++round) {
        std::string in(gen() % 200, '\0');
        for (auto& c : in) c = static_cast<char>(gen());
        // Without a valid header, random bytes would rarely get past FlateDecode's first check.
        // Even rounds therefore reach the block parser, while odd rounds keep the raw start.
        if (round % 2 == 0 && in.size() > 2) in[0] = 0x78, in[1] = static_cast<char>(0x9C);  // zlib header
        for (Coder d : decoders) {
            std::string data = in;
            try {
                // A normal return needs no check, as random input has no known answer. An
                // exception of another type is not caught here and fails the test.
                d(data);
            } catch (const Errors& e) {
                EXPECT_TRUE(CheckErrorCode(e, ERR_PDF_STREAM_CORRUPTED)) << Describe(e);
                EXPECT_EQ(data, in);
            }
        }
    }
}

// Expanding decoders stop at the decode limit instead of filling memory.
TEST_F(Codec, ExpandingDecodersKeepTheLimit)
{
    const DecodeLimit limit(1000);
    std::string runs;
    // Seven pairs give 896 bytes and the eighth would reach 1024, so the limit is crossed midway
    // through the input. The missing end byte 80 is not an error, which leaves the limit as the
    // only ground for refusal.
    for (int i = 0; i < 20; ++i) runs += Bytes("81 00");  // 20 x 128 bytes
    std::string zs(300, 'z');                              // 300 x 4 bytes
    std::string data = runs;
    EXPECT_TRUE(Raises([&] { Filter::RunLengthDecode(data); }, ERR_PDF_STREAM_CORRUPTED,
                       "Corvane::Varn::COS::Filter::RunLengthDecode", L"decode limit"));
    // The runs that fitted before the limit was hit must not show up in the caller's data.
    EXPECT_EQ(data, runs);
    data = zs;
    EXPECT_TRUE(Raises([&] { Filter::ASCII85Decode(data); }, ERR_PDF_STREAM_CORRUPTED,
                       "Corvane::Varn::COS::Filter::ASCII85Decode", L"decode limit"));
    EXPECT_EQ(data, zs);
    // 250 x 4 = 1000 bytes: the limit is inclusive, and only output beyond it is refused.
    data = zs.substr(0, 250);  // exactly the limit
    Filter::ASCII85Decode(data);
    EXPECT_EQ(data.size(), 1000u);
}

}  // namespace

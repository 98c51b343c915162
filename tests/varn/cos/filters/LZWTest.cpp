#include <random>
#include <unordered_map>

#include "FaxTestUtil.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/LZW.h"

using namespace FaxTest;
using namespace Corvane::Varn::COS;
using namespace Corvane::Varn::COS::Filter;

namespace {

// Codes packed most significant bit first, each with its own width.
std::string Pack(const std::vector<std::pair<int, int>>& codes)
{
    std::string out;
    std::uint32_t buffer = 0;
    int count = 0;
    for (auto [code, width] : codes) {
        buffer = (buffer << width) | static_cast<std::uint32_t>(code);
        count += width;
        while (count >= 8) {
            out.push_back(static_cast<char>(buffer >> (count - 8)));
            count -= 8;
        }
    }
    if (count > 0) out.push_back(static_cast<char>(buffer << (8 - count)));
    return out;
}

// A plain LZW encoder for the tests: widths by the EarlyChange rule (the
// encoder's table runs one entry ahead of the decoder's), and when
// clearWhenFull is false a full table stays frozen and no clear code is sent.
std::string ReferenceEncode(const std::string& data, int earlyChange, bool clearWhenFull, bool startWithClear = true)
{
    std::vector<std::pair<int, int>> codes;
    // A string of the table is the code of its prefix and its last byte.
    std::unordered_map<int, int> table;
    int next = 258, width = 9;
    auto reset = [&] {
        table.clear();
        next = 258;
        width = 9;
    };
    reset();
    if (startWithClear) codes.push_back({256, 9});
    int w = -1;  // the code of the string matched so far; none at first
    for (char ch : data) {
        const int c = static_cast<unsigned char>(ch);
        if (w < 0) {
            w = c;
            continue;
        }
        const int key = w << 8 | c;
        if (auto found = table.find(key); found != table.end()) {
            w = found->second;
            continue;
        }
        codes.push_back({w, width});
        if (next < 4096) {
            table[key] = next++;
            if (next + earlyChange == 513) width = 10;
            else if (next + earlyChange == 1025) width = 11;
            else if (next + earlyChange == 2049) width = 12;
        } else if (clearWhenFull) {
            codes.push_back({256, width});
            reset();
        }
        w = c;
    }
    if (w >= 0) codes.push_back({w, width});
    codes.push_back({257, width});
    return Pack(codes);
}

ObjectPtr Params(const std::string& key, ObjectPtr value)
{
    ObjectPtr d = NewObject();
    d->MakeDictionary();
    d->GetDictionary().Set(key, std::move(value));
    return d;
}

std::string RandomBytes(std::size_t n, unsigned seed, int alphabet = 256)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() % alphabet);
    return s;
}

class LZWTest : public CodecFixture {};

TEST_F(LZWTest, DecodesCodeSequences)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> codes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // The example of the PDF reference.
        {"standard example", {{256, 9}, {45, 9}, {258, 9}, {258, 9}, {65, 9}, {259, 9}, {66, 9}, {257, 9}}, "-----A---B"},
        {"no leading clear", {{45, 9}, {258, 9}, {258, 9}, {65, 9}, {259, 9}, {66, 9}, {257, 9}}, "-----A---B"},
        {"end first", {{257, 9}, {65, 9}}, ""},
        {"no end code", {{256, 9}, {65, 9}, {66, 9}}, "AB"},
        {"code beyond the next entry", {{65, 9}, {66, 9}, {300, 9}, {67, 9}, {257, 9}}, "AB"},
        {"next entry right after a clear", {{65, 9}, {256, 9}, {258, 9}, {66, 9}}, "A"},
        {"clear in the middle", {{65, 9}, {66, 9}, {256, 9}, {67, 9}, {67, 9}, {258, 9}, {257, 9}}, "ABCCCC"},
    };
    for (const Case& c : cases) {
        std::string data = Pack(c.codes);
        LZWDecode({}, {}, data);
        EXPECT_EQ(data, c.expected) << c.name;
    }
    // An incomplete last code is dropped; nothing past the input is read.
    std::string cut = Pack({{65, 9}, {66, 9}}).substr(0, 2);
    LZWDecode({}, {}, cut);
    EXPECT_EQ(cut, "A");
}

TEST_F(LZWTest, EarlyChangeDecidesWhenCodesWiden)
{
    // Enough distinct pairs to pass 512, 1024 and 2048 entries.
    const std::string data = RandomBytes(20000, 1, 64);
    const std::string late = ReferenceEncode(data, 0, true);
    const std::string early = ReferenceEncode(data, 1, true);
    ASSERT_NE(late, early);

    std::string a = early;
    LZWDecode({}, {}, a);  // default EarlyChange 1
    EXPECT_TRUE(a == data);
    std::string b = late;
    LZWDecode(Params("EarlyChange", NewObject(0)), {}, b);
    EXPECT_TRUE(b == data);
    std::string c = late;
    LZWDecode({}, {}, c);  // the wrong setting must not give the data
    EXPECT_FALSE(c == data);
    // A value of another kind leaves the default.
    std::string d = early;
    LZWDecode(Params("EarlyChange", NewName("Zero")), {}, d);
    EXPECT_TRUE(d == data);
    // Another number is taken as it is: it moves the width edges by as
    // much, and the data coded that way come back.
    for (const int odd : {2, -1, 7}) {
        std::string e = ReferenceEncode(data, odd, true);
        LZWDecode(Params("EarlyChange", NewObject(odd)), {}, e);
        EXPECT_TRUE(e == data) << odd;
    }
    // So far away that no edge is ever reached: the codes stay 9 bits wide,
    // so the data of 9-bit codes read back, with nothing overflowing.
    std::vector<std::pair<int, int>> narrow = {{256, 9}};
    std::string expected;
    for (int i = 0; i < 600; ++i) {
        narrow.push_back({'a' + i % 3, 9});
        expected.push_back(char('a' + i % 3));
    }
    narrow.push_back({257, 9});
    for (const std::int64_t huge : {INT64_MAX, INT64_MIN, std::int64_t{100000}}) {
        std::string e = Pack(narrow);
        LZWDecode(Params("EarlyChange", NewObject(huge)), {}, e);
        EXPECT_EQ(e, expected) << huge;
    }
}

TEST_F(LZWTest, FullTableWithoutClearStaysFrozen)
{
    // 200 kB of a small alphabet fill the table many times over.
    for (int earlyChange : {0, 1}) {
        const std::string data = RandomBytes(200000, 2, 16);
        std::string encoded = ReferenceEncode(data, earlyChange, false);
        LZWDecode(Params("EarlyChange", NewObject(earlyChange)), {}, encoded);
        EXPECT_TRUE(encoded == data) << "EarlyChange " << earlyChange << ": " << encoded.size() << " bytes";
    }
}

TEST_F(LZWTest, ReferenceInDecodeParmsNeedsDocument)
{
    std::string data = Pack({{65, 9}, {257, 9}});
    const std::string before = data;
    EXPECT_EQ(CodeOf([&] { LZWDecode(Params("EarlyChange", NewObject(ObjID(5, 0))), {}, data); }),
              "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(data, before);
}

TEST_F(LZWTest, OutputBeyondDecodeLimitFailsAndKeepsData)
{
    // Long repeats: each code doubles the string, a classic small-input bomb.
    std::string bomb = ReferenceEncode(std::string(3'000'000, 'x'), 1, true);
    ASSERT_LT(bomb.size(), 20000u);
    const std::string before = bomb;
    const std::size_t limit = Filter::GetDecodeLimit();
    Filter::SetDecodeLimit(1'000'000);
    EXPECT_EQ(CodeOf([&] { LZWDecode({}, {}, bomb); }), "Varn::ERR_PDF_STREAM_CORRUPTED");
    Filter::SetDecodeLimit(limit);
    EXPECT_TRUE(bomb == before);
    LZWDecode({}, {}, bomb);
    EXPECT_TRUE(bomb == std::string(3'000'000, 'x'));
}

TEST_F(LZWTest, EncodeRoundTrips)
{
    const std::vector<std::string> inputs = {
        "", "A", "-----A---B", RandomBytes(100000, 3), RandomBytes(300000, 4, 4), std::string(5'000'000, '\0'),
        // Larger than the work buffer's first size once encoded.
        RandomBytes(40'000'000, 5),
    };
    for (const std::string& input : inputs) {
        std::string data = input;
        LZWEncode(data);
        if (input.size() > 1000) {
            EXPECT_FALSE(data == input);
        }
        LZWDecode({}, {}, data);
        EXPECT_TRUE(data == input) << input.size() << " bytes";
    }
}

TEST_F(LZWTest, DecodesLibtiffStripsOfImageMagickFiles)
{
    std::string magic, pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadNetpbm(DataPath("lzw-gray.pgm"), magic, width, height, pixels));

    Strip plain = ReadStrip(DataPath("lzw-gray.tif"));
    ASSERT_EQ(plain.compression, COMPRESSION_LZW);
    EXPECT_EQ(plain.predictor, 1);
    LZWDecode({}, {}, plain.data);
    EXPECT_TRUE(plain.data == pixels);

    // The horizontal predictor comes from the chain's step, with the same
    // parameter dictionary.
    Strip predicted = ReadStrip(DataPath("lzw-gray-predictor.tif"));
    ASSERT_EQ(predicted.predictor, 2);
    ObjectPtr params = Params("Predictor", NewObject(2));
    params->GetDictionary().Set("Columns", NewObject(width));
    params->GetDictionary().Set("EarlyChange", NewObject(1));
    Filter::LZWDecodeStep(predicted.data, {}, params);
    EXPECT_TRUE(predicted.data == pixels);
}

// Our encoder's streams in a PDF, read back by qpdf, poppler and MuPDF.
TEST_F(LZWTest, EncodedStreamsDecodeInOtherReaders)
{
    std::string magic, pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadNetpbm(DataPath("lzw-gray.pgm"), magic, width, height, pixels));
    std::string encoded = pixels;
    LZWEncode(encoded);
    const std::string path = dir + "lzw.pdf";
    std::ofstream(path, std::ios::binary) << ImagePdf(width, height, 8, "LZWDecode", "", encoded);

    if (HaveTool("qpdf")) {
        const std::string out = dir + "qpdf.bin";
        ASSERT_EQ(std::system(("qpdf --show-object=4 --filtered-stream-data '" + path + "' > '" + out + "'").c_str()), 0);
        EXPECT_TRUE(ReadFile(out) == pixels);
    }
    int tools = 0;
    if (HaveTool("pdfimages")) {
        ++tools;
        std::string kind, samples;
        int w = 0, h = 0;
        ASSERT_TRUE(PopplerImage(path, kind, w, h, samples));
        EXPECT_EQ(kind, "P5");
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_TRUE(SameBytes(pixels, samples)) << "poppler";
    }
    if (HaveTool("mutool")) {
        ++tools;
        int w = 0, h = 0;
        const std::string rendered = MupdfRender(path, w, h);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_TRUE(SameBytes(pixels, rendered)) << "MuPDF";
    }
    if (tools == 0) GTEST_SKIP() << "neither pdfimages nor mutool";
}

}  // namespace

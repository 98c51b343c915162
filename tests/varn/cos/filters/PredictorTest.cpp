// TIFF and PNG predictors: known answers, parameter checks, short rows, and the
// streams of real files compared with what qpdf decodes them to.

#include <openssl/evp.h>

#include <limits>

#include "tests/varn/cos/filters/FilterTestUtil.h"

using namespace FilterTest;
using namespace Corvane::Varn;

namespace {

using Predictor = FilterTest::Codec;
// The function name the refusal tests expect an error to carry. Errors raised further down, such
// as by ToInt or the document pointer, are matched against their own names instead.
const char* const predictorName = "Corvane::Varn::COS::Filter::PredictorDecode";

// One set of decode parameters. The tests fill it by position, so the field order is part of every
// case table and of the line format in streams.txt.
struct P {
    // Wider than 32 bits so that a case can hold a value just past the int32 maximum and hand it
    // to the decoder unclipped.
    long long predictor, colors, bits, columns;
};

// Writes all four keys each time, so no default applies. Tests of absent keys build their own
// dictionary.
COS::ObjectPtr Params(const P& p)
{
    auto d = COS::NewDictionary();
    auto& dict = d->GetDictionary();
    dict.Set("Predictor", COS::NewObject(static_cast<std::int64_t>(p.predictor)));
    dict.Set("Colors", COS::NewObject(static_cast<std::int64_t>(p.colors)));
    dict.Set("BitsPerComponent", COS::NewObject(static_cast<std::int64_t>(p.bits)));
    dict.Set("Columns", COS::NewObject(static_cast<std::int64_t>(p.columns)));
    return d;
}

// Runs the predictor alone on hex input, with no document, and returns spaced hex so that a failed
// comparison shows readable bytes.
std::string Decode(const std::string& hex, const P& p)
{
    std::string data = Bytes(hex);
    Filter::PredictorDecode(data, {}, Params(p));
    return Hex(data);
}

TEST_F(Predictor, NoPredictorLeavesDataAlone)
{
    // These bytes form a valid PNG "up" row of three columns. If a predictor ran by mistake, the
    // leading 02 would be taken as a row type and dropped, and the comparison would fail.
    const std::string in = Bytes("02 01 02 03");
    auto predictorOne = COS::NewDictionary();
    predictorOne->GetDictionary().Set("Predictor", COS::NewObject(1));
    auto columnsOnly = COS::NewDictionary();
    columnsOnly->GetDictionary().Set("Columns", COS::NewObject(0));  // not read without a predictor
    // Five ways to ask for no prediction: no object, a null object, an empty dictionary, Predictor
    // 1, and Columns without Predictor.
    for (const COS::ObjectPtr& params : {COS::ObjectPtr(), COS::NewNull(), COS::NewDictionary(), predictorOne, columnsOnly}) {
        std::string data = in;
        Filter::PredictorDecode(data, {}, params);
        EXPECT_EQ(data, in);
    }
}

TEST_F(Predictor, PngKnownAnswers)
{
    struct Case {
        const char* name;
        const char* in;
        P p;
        const char* out;
    };
    // PNG input rows start with a type byte that the output lacks. In "average" the second row
    // gives 02 + (00+10)/2 = 0A, then 02 + (0A+20)/2 = 17, then 02 + (17+30)/2 = 25, halves
    // rounded down. In "paeth picks upleft" the last byte has left 64, up 0A and upleft 37; the
    // estimate 64+0A-37 is exactly 37, so 01 becomes 38.
    const Case cases[] = {
        {"up", "02 01 02 03 02 01 01 01", {12, 1, 8, 3}, "01 02 03 02 03 04"},
        {"none", "00 05 06", {10, 1, 8, 2}, "05 06"},
        {"sub, 2-byte pixels", "01 01 02 03 04 05 06", {11, 2, 8, 3}, "01 02 04 06 09 0C"},
        {"average first row", "03 10 20 08", {13, 1, 8, 3}, "10 28 1C"},
        {"average", "00 10 20 30 03 02 02 02", {13, 1, 8, 3}, "10 20 30 0A 17 25"},
        {"paeth first row is sub", "04 01 02 03", {14, 1, 8, 3}, "01 03 06"},
        {"paeth", "00 0A 14 1E 04 01 01 01", {14, 1, 8, 3}, "0A 14 1E 0B 15 1F"},
        {"paeth picks upleft", "00 37 0A 04 2D 01", {14, 1, 8, 2}, "37 0A 64 38"},
        {"sum wraps", "01 FF 02", {15, 1, 8, 2}, "FF 01"},
        {"type 7 under 12 is up", "00 01 02 07 01 01", {12, 1, 8, 2}, "01 02 02 03"},
        {"type 7 under 10 is none", "00 01 02 07 01 01", {10, 1, 8, 2}, "01 02 01 01"},
        {"1-bit: bpp 1, row of 2 bytes", "00 F0 0F 02 FF FF", {15, 1, 1, 16}, "F0 0F EF 0E"},
        {"16-bit: bpp 6", "01 00 01 00 02 00 03 00 01 00 01 00 01", {15, 3, 16, 2}, "00 01 00 02 00 03 00 02 00 03 00 04"},
        {"last chunk only a type byte", "02 01 02 03 02", {12, 1, 8, 3}, "01 02 03"},
        {"short last row", "00 01 02 03 02 01", {15, 1, 8, 3}, "01 02 03 02"},
        {"short last row under bpp", "00 01 02 03 04 05 06 04 01 01", {15, 3, 8, 2}, "01 02 03 04 05 06 02 03"},
        {"short first row, average", "03 04 06", {15, 1, 8, 8}, "04 08"},
    };
    // The expected text goes through Bytes and Hex too, so the comparison depends on the bytes and
    // not on how the literal is spaced.
    for (const Case& c : cases) EXPECT_EQ(Decode(c.in, c.p), Hex(Bytes(c.out))) << c.name;
}

TEST_F(Predictor, TiffKnownAnswers)
{
    struct Case {
        const char* name;
        const char* in;
        P p;
        const char* out;
    };
    // TIFF rows have no type byte, and each sample adds the one of the same colour to its left.
    // Below 8 bits the sums stay within the sample: 55 is 1,1,1,1 in 2-bit samples, which add up
    // to 1,2,3,0 and pack to 6C. With 4-bit samples in two colours, 1,2,1,1 becomes 1,2,2,3.
    const Case cases[] = {
        {"8-bit, one colour", "01 01 01 05 05 05", {2, 1, 8, 3}, "01 02 03 05 0A 0F"},
        {"8-bit, rows restart", "01 01 01 01", {2, 1, 8, 2}, "01 02 01 02"},
        {"8-bit, 3 colours wrap", "FF 10 20 02 01 01", {2, 3, 8, 2}, "FF 10 20 01 11 21"},
        {"partial row stays", "01 01 01 05 05", {2, 1, 8, 3}, "01 02 03 05 05"},
        {"16-bit carries into the high byte", "00 FF 00 01 FF FF 00 02", {2, 1, 16, 4}, "00 FF 01 00 00 FF 01 01"},
        {"1-bit is a running xor", "80 00", {2, 1, 1, 16}, "FF FF"},
        {"1-bit, padding bits cleared", "80 7F", {2, 1, 1, 9}, "FF 80"},
        {"2-bit", "55", {2, 1, 2, 4}, "6C"},
        {"4-bit, 2 colours", "12 11", {2, 2, 4, 2}, "12 23"},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.in, c.p), Hex(Bytes(c.out))) << c.name;
}

TEST_F(Predictor, BadParametersAreRefusedBeforeAnyChange)
{
    constexpr long long big = std::numeric_limits<std::int32_t>::max();
    struct Case {
        P p;
        const wchar_t* what;
    };
    // Each case breaks one parameter and names the key expected in the error. 264 equals 8 modulo
    // 256, so it would pass if the depth were narrowed to a byte before the check. The last case
    // has values that are each in range, and only their product is too large.
    const Case cases[] = {
        {{0, 1, 8, 1}, L"Predictor"},         {{3, 1, 8, 1}, L"Predictor"},
        {{16, 1, 8, 1}, L"Predictor"},        {{-2, 1, 8, 1}, L"Predictor"},
        {{12, 0, 8, 1}, L"Colors"},           {{2, -1, 8, 1}, L"Colors"},
        {{12, big + 1, 8, 1}, L"Colors"},     {{12, 1, 3, 1}, L"BitsPerComponent"},
        {{12, 1, 0, 1}, L"BitsPerComponent"}, {{12, 1, 32, 1}, L"BitsPerComponent"},
        {{2, 1, 264, 1}, L"BitsPerComponent"}, {{12, 1, 8, 0}, L"Columns"},
        {{2, 1, 8, 0}, L"Columns"},           {{12, 1, 8, -5}, L"Columns"},
        {{12, 1, 8, big + 1}, L"Columns"},    {{12, big, 16, big}, L"Columns"},  // row size overflows
    };
    const std::string in = Bytes("02 01 02 03 02 01 01 01");
    for (const Case& c : cases) {
        std::string data = in;
        EXPECT_TRUE(Raises([&] { Filter::PredictorDecode(data, {}, Params(c.p)); }, ERR_PDF_STREAM_CORRUPTED,
                           predictorName, c.what))
            << c.p.predictor << " " << c.p.colors << " " << c.p.bits << " " << c.p.columns;
        EXPECT_EQ(data, in);
    }
    // A value that is no integer is the object's own refusal.
    auto params = Params({12, 1, 8, 3});
    // The other parameters are valid, so the failure can only come from converting this name to an
    // integer. It has a different error code from a number out of range.
    params->GetDictionary().Set("Columns", COS::NewName("Three"));
    std::string data = in;
    EXPECT_TRUE(Raises([&] { Filter::PredictorDecode(data, {}, params); }, ERR_WRONG_FORMAT,
                       "Corvane::Varn::COS::Object::ToInt"));
    EXPECT_EQ(data, in);
}

// Huge rows are fine in the parameters: with little data they make one short row.
TEST_F(Predictor, HugeColumnsWithLittleData)
{
    constexpr long long big = std::numeric_limits<std::int32_t>::max();
    // The first 01 is the row type "sub". A pixel is 4 colours of 2 bytes, so none of the three
    // remaining bytes has a left neighbour and they come out unchanged.
    EXPECT_EQ(Decode("01 01 01 01", {15, 4, 16, big}), Hex(Bytes("01 01 01")));
    // Without a type byte all four bytes are data, and as a partial row they stay as they are.
    EXPECT_EQ(Decode("01 01 01 01", {2, 4, 16, big}), Hex(Bytes("01 01 01 01")));
}

// Under Predictor 15 a bad row type anywhere fails the stream before the first
// row changes.
TEST_F(Predictor, BadRowTypeUnderPredictor15)
{
    // Three rows of four bytes: two valid "up" rows, then one of type 7. Decoding row by row
    // without checking ahead would already have altered the first two.
    const std::string in = Bytes("02 01 02 03 02 01 01 01 07 01 01 01");
    std::string data = in;
    EXPECT_TRUE(Raises([&] { Filter::PredictorDecode(data, {}, Params({15, 1, 8, 3})); }, ERR_PDF_STREAM_CORRUPTED,
                       predictorName, L"row type"));
    EXPECT_EQ(data, in);
}

TEST_F(Predictor, IndirectParametersComeThroughTheDocument)
{
    // Colors and BitsPerComponent are left out, so the result also relies on their defaults of 1
    // and 8.
    MapSource doc;
    doc.objects[{7, 0}] = COS::NewObject(3);
    doc.objects[{8, 0}] = COS::NewObject(12);
    auto params = COS::NewDictionary();
    params->GetDictionary().Set("Predictor", COS::NewObject(COS::ObjID(8, 0)));
    params->GetDictionary().Set("Columns", COS::NewObject(COS::ObjID(7, 0)));
    std::string data = Bytes("02 01 02 03 02 01 01 01");
    Filter::PredictorDecode(data, &doc, params);
    EXPECT_EQ(Hex(data), "01 02 03 02 03 04");
    // One read for each of the two references.
    EXPECT_EQ(doc.reads, 2);

    // Without a document (inline images) a reference cannot be read.
    data = Bytes("02 01 02 03");
    EXPECT_TRUE(Raises([&] { Filter::PredictorDecode(data, {}, params); }, ERR_PDF_SYNTAX,
                       "Corvane::Varn::COS::Filter::DocPtr::operator ->"));
    EXPECT_EQ(Hex(data), "02 01 02 03");
}

// Lowercase hex without spaces, the form compared with the .sha256 fixtures.
std::string Sha256(const std::string& data)
{
    // The buffer fits the largest digest; n receives the length actually written, and only that
    // many bytes are converted.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
    std::string hex = Hex(std::string(reinterpret_cast<char*>(md), n));
    std::string out;
    for (char c : hex)
        if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Flate streams with and without predictors, from the sample PDFs and made
// for every bit depth, decode to what qpdf makes of them
// (tests/data/filters/make-fixtures.sh).
TEST_F(Predictor, StreamsMatchQpdf)
{
    std::istringstream list(Fixture("streams.txt"));
    const Filter::Decoder flate = Filter::FindDecoder("FlateDecode", false);
    ASSERT_NE(flate, nullptr);
    std::string name;
    P p{};
    int count = 0;
    while (list >> name >> p.predictor >> p.colors >> p.bits >> p.columns) {
        std::string data = Fixture(name + ".raw");
        // The Flate decoder gets the predictor parameters as well, so this one call both inflates
        // and undoes the prediction.
        flate(data, {}, Params(p));
        const std::string expectedPath = std::string(TAVRO_TEST_DATA) + "/filters/" + name + ".out";
        // A fixture has either the full expected output or, failing that, its digest and size.
        if (std::ifstream(expectedPath).good()) {
            EXPECT_TRUE(data == ReadFile(expectedPath)) << name;
        } else {
            std::istringstream digest(Fixture(name + ".sha256"));
            std::string sha;
            std::size_t size = 0;
            digest >> sha >> size;
            EXPECT_EQ(data.size(), size) << name;
            EXPECT_EQ(Sha256(data), sha) << name;
        }
        ++count;
    }
    // The loop ends quietly at the first line it cannot parse, so the count is what shows that the
    // whole list was run.
    EXPECT_EQ(count, 16);
}

}  // namespace

#include "varn/cos/filters/JBIG2.h"

#include <functional>

#include "tests/varn/cos/DocumentTestUtil.h"
#include "tests/varn/cos/filters/ImageCodecTestUtil.h"
#include "varn/cos/Document.h"
#include "varn/io/Buffers.h"
#include "varn/cos/filters/JBIG2Coder.h"
#include "varn/cos/filters/LZW.h"

namespace {

using namespace ImageCodecTest;
namespace Varn = Corvane::Varn;
namespace Jbig2 = Corvane::Varn::COS::Filter::Jbig2;

class JBIG2 : public Codec {};

// PDF rows (0 = black) of a width x height page with text-like strokes; the
// padding bits are 1, as the decoder's inversion leaves them.
std::string Page(std::uint32_t w, std::uint32_t h)
{
    const std::size_t stride = (w + 7) / 8;
    std::string rows(stride * h, '\xff');
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            if ((x / 3 + y / 5) % 4 == 0 || (x * x + 3 * y) % 17 == 0) rows[y * stride + x / 8] &= static_cast<char>(~(0x80 >> (x % 8)));
    return rows;
}

std::string Segment(std::uint32_t number, std::uint8_t type, std::uint32_t page, const std::string& body,
                    std::vector<std::uint32_t> referred = {})
{
    return Jbig2::SegmentHeader(number, type, referred, page, static_cast<std::uint32_t>(body.size())) + body;
}

std::string GenericPage(std::uint32_t number, std::uint32_t page, const std::string& rows, std::uint32_t w, std::uint32_t h)
{
    Jbig2::Bitmap bm{w, h, (w + 7) / 8, reinterpret_cast<const std::uint8_t*>(rows.data()), true};
    return Segment(number, 48, page, Jbig2::PageInformation(w, h, 3800)) + Segment(number + 1, 39, page, Jbig2::GenericRegion(bm));
}

std::string Decoded(std::string data, COS::ObjectPtr params = {}, Filter::DocPtr doc = {})
{
    Filter::JBIG2Decode(params, data, doc);
    return data;
}

TEST_F(JBIG2, RoundTripsThroughOurDecoder)
{
    for (auto [w, h] : {std::pair{1u, 1u}, {8u, 3u}, {77u, 33u}, {200u, 150u}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::string rows = Page(w, h);
        std::string data = rows;
        Filter::JBIG2Encode(data, w, h, 1);
        EXPECT_EQ(Decoded(data), rows);
    }
}

// The generic coder slides its context along each row; its code is that of
// the template read pixel by pixel, at every size (rows shorter than the
// context, widths off a byte, one row), for black as 1 and as 0.
TEST_F(JBIG2, GenericCoderContextsAreTheTemplatesPixels)
{
    std::uint32_t seed = 12345;
    for (auto [w, h] : {std::pair{1u, 1u}, {2u, 5u}, {5u, 1u}, {9u, 4u}, {77u, 33u}}) {
        for (bool invert : {false, true}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (invert ? " inverted" : ""));
            const std::size_t stride = (w + 7) / 8 + 1;
            std::vector<std::uint8_t> rows(stride * h);
            for (auto& b : rows) b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 23);
            const Jbig2::Bitmap bm{w, h, stride, rows.data(), invert};
            Jbig2::MQEncoder sliding, plain;
            std::vector<Jbig2::Context> a(65536), b(65536);
            Jbig2::EncodeGeneric(sliding, a, bm);
            for (std::int64_t y = 0; y < h; ++y)
                for (std::int64_t x = 0; x < w; ++x) {
                    const int at[16][2] = {{-1, 0}, {-2, 0}, {-3, 0}, {-4, 0}, {3, -1}, {2, -1}, {1, -1}, {0, -1},
                                           {-1, -1}, {-2, -1}, {-3, -1}, {2, -2}, {1, -2}, {0, -2}, {-1, -2}, {-2, -2}};
                    unsigned cx = 0;
                    for (int k = 0; k < 16; ++k) cx |= unsigned(bm.Pixel(x + at[k][0], y + at[k][1])) << k;
                    plain.Encode(b[cx], bm.Pixel(x, y));
                }
            sliding.Flush();
            plain.Flush();
            EXPECT_EQ(sliding.Bytes(), plain.Bytes());
            EXPECT_FALSE(plain.Bytes().empty());
        }
    }
}

TEST_F(JBIG2, WritesPageInformationRegionAndEndOfPage)
{
    std::string data = Page(20, 10);
    Filter::JBIG2Encode(data, 20, 10, 1);
    // Segment 0: page information, page 1, 19 bytes: 20 x 10 at 3800 dots per metre both ways.
    EXPECT_EQ(data.substr(0, 11), std::string("\0\0\0\0\x30\0\x01\0\0\0\x13", 11));
    EXPECT_EQ(data.substr(11, 16), Jbig2::BigEndian32(20) + Jbig2::BigEndian32(10) + Jbig2::BigEndian32(3800) + Jbig2::BigEndian32(3800));
    EXPECT_EQ(data[30 + 4], '\x27');  // immediate lossless generic region
    EXPECT_EQ(data.substr(data.size() - 11), std::string("\0\0\0\x02\x31\0\x01\0\0\0\0", 11));
}

// jbig2dec's own command reads what we write, pixel for pixel.
TEST_F(JBIG2, OurStreamDecodesWithJbig2dec)
{
    if (!HaveTool("jbig2dec")) GTEST_SKIP() << "jbig2dec missing";
    const std::uint32_t w = 77, h = 33;
    const std::string rows = Page(w, h);
    std::string data = rows;
    Filter::JBIG2Encode(data, w, h, 1);
    TempDir dir;
    WriteFile(dir.path + "/in.jb2", data);
    ASSERT_EQ(std::system(("jbig2dec -q -e -t pbm -o " + dir.path + "/out.pbm " + dir.path + "/in.jb2").c_str()), 0);
    std::string pbm = ReadFile(dir.path + "/out.pbm");  // P4: 1 = black
    const std::string header = "P4\n77 33\n";
    ASSERT_EQ(pbm.substr(0, header.size()), header);
    std::string expected = rows;
    for (char& b : expected) b = static_cast<char>(~b);
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (i % 10 == 9) expected[i] &= static_cast<char>(0xF8), pbm[header.size() + i] &= static_cast<char>(0xF8);  // padding
    EXPECT_EQ(pbm.substr(header.size()), expected);
}

// A symbol in a JBIG2Globals stream, placed on a 16 x 12 page by a text
// region: the globals, the page's segments and the rows they decode to.
struct SymbolOnPage {
    std::string globals, page, expected;
};

SymbolOnPage MakeSymbolOnPage()
{
    const std::uint32_t sw = 5, sh = 7, pw = 16, ph = 12, sx = 3, sy = 2;
    const std::string symbol = {'\x88', '\x50', '\x20', '\x20', '\x50', '\x88', '\xf8'};  // 5 x 7, 1 = black
    Jbig2::MQEncoder dictCoder;
    Jbig2::IntegerEncoder iadh, iadw, iaex;
    std::vector<Jbig2::Context> gb(65536);
    iadh.Encode(dictCoder, sh);
    iadw.Encode(dictCoder, sw);
    Jbig2::EncodeGeneric(dictCoder, gb, {sw, sh, 1, reinterpret_cast<const std::uint8_t*>(symbol.data()), false});
    iadw.EncodeOOB(dictCoder);
    iaex.Encode(dictCoder, 0);  // no input symbols are exported ...
    iaex.Encode(dictCoder, 1);  // ... and the one new symbol is
    dictCoder.Flush();
    const std::string dictionary = std::string(2, '\0') + Jbig2::NominalAT() + Jbig2::BigEndian32(1) + Jbig2::BigEndian32(1) +
                                   std::string(dictCoder.Bytes().begin(), dictCoder.Bytes().end());

    Jbig2::MQEncoder textCoder;
    Jbig2::IntegerEncoder iadt, iafs, iads;
    iadt.Encode(textCoder, 0);   // initial strip T
    iadt.Encode(textCoder, sy);  // the strip's delta T
    iafs.Encode(textCoder, sx);  // first S; one symbol, so no symbol id bits
    iads.EncodeOOB(textCoder);   // end of strip
    textCoder.Flush();
    const std::string text = Jbig2::RegionInformation(pw, ph, 0, 0) + std::string("\x00\x10", 2) /* top-left corner */ +
                             Jbig2::BigEndian32(1) + std::string(textCoder.Bytes().begin(), textCoder.Bytes().end());

    const std::string globals = Segment(0, 0, 0, dictionary);
    const std::string page = Segment(1, 48, 1, Jbig2::PageInformation(pw, ph, 3800)) + Segment(2, 6, 1, text, {0});

    std::string expected(2 * ph, '\xff');
    for (std::uint32_t y = 0; y < sh; ++y)
        for (std::uint32_t x = 0; x < sw; ++x)
            if (symbol[y] & (0x80 >> x)) expected[(y + sy) * 2 + (x + sx) / 8] &= static_cast<char>(~(0x80 >> ((x + sx) % 8)));

    return {globals, page, expected};
}

// A symbol in a JBIG2Globals stream, placed on the page by a text region.
TEST_F(JBIG2, UsesGlobalSegments)
{
    const SymbolOnPage image = MakeSymbolOnPage();
    const std::string& globals = image.globals;
    const std::string& page = image.page;
    const std::string& expected = image.expected;
    const std::uint32_t ph = 12;

    MapSource doc;
    auto stream = COS::NewObject();
    stream->MakeStream(globals);
    doc.objects[COS::ObjID(9, 0)] = stream;
    auto params = COS::NewDictionary();
    params->GetDictionary().Set("JBIG2Globals", COS::NewObject(COS::ObjID(9, 0)));
    EXPECT_EQ(Decoded(page, params, &doc), expected);
    // Without the globals the text region has no symbols to place.
    EXPECT_EQ(Decoded(page), std::string(2 * ph, '\xff'));

    // A source other than the file container hands its streams out decoded:
    // one that still names a filter is refused, not read as segments.
    std::string flated = globals;
    Filter::FlateEncode(flated);
    auto compressed = COS::NewObject();
    compressed->MakeStream(flated);
    compressed->GetDictionary().Set("Filter", COS::NewName("FlateDecode"));
    doc.objects[COS::ObjID(10, 0)] = compressed;
    auto named = COS::NewDictionary();
    named->GetDictionary().Set("JBIG2Globals", COS::NewObject(COS::ObjID(10, 0)));
    std::string refused = page;
    EXPECT_TRUE(Raises([&] { Filter::JBIG2Decode(named, refused, &doc); }, Varn::ERR_PDF_UNSUPPORTED_FEATURE,
                       L"JBIG2Globals", L"FlateDecode"));
    EXPECT_EQ(refused, page);
    // A globals stream behind an image filter is refused, the data kept.
    auto imaged = COS::NewObject();
    imaged->MakeStream(globals);
    imaged->GetDictionary().Set("Filter", COS::NewName("DCTDecode"));
    doc.objects[COS::ObjID(13, 0)] = imaged;
    auto p = COS::NewDictionary();
    p->GetDictionary().Set("JBIG2Globals", COS::NewObject(COS::ObjID(13, 0)));
    std::string kept = page;
    EXPECT_TRUE(Raises([&] { Filter::JBIG2Decode(p, kept, &doc); }, Varn::ERR_PDF_UNSUPPORTED_FEATURE, L"JBIG2Globals",
                       L"DCTDecode"));
    EXPECT_EQ(kept, page);
}

// The globals as a file holds them, compressed with their own filters, come
// through the container's decoding when the image is decoded: every filter
// form and both spellings of the parameters, and within the document's
// decode budget.
TEST_F(JBIG2, GlobalsInAFileAreDecodedByTheDocument)
{
    const SymbolOnPage image = MakeSymbolOnPage();
    std::string flated = image.globals;
    Filter::FlateEncode(flated);
    std::string hexed = flated;
    Filter::ASCIIHexEncode(hexed);
    std::string lzw = image.globals;
    Filter::LZWEncode(lzw);
    // One PNG row (type 0) holding the whole stream.
    std::string predicted = std::string(1, '\0') + image.globals;
    Filter::FlateEncode(predicted);
    const std::string columns = std::to_string(image.globals.size());
    std::string bomb(std::size_t{1} << 20, '\0');
    Filter::FlateEncode(bomb);

    auto streamObject = [](const std::string& entries, const std::string& data) {
        return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    const struct {
        const char* what;
        std::string globals;
        std::uint64_t budget;  // 0: none
        bool decodes;
    } cases[] = {
        {"Flate", streamObject("/Filter /FlateDecode", flated), 0, true},
        {"a list with a short name", streamObject("/Filter [/AHx /FlateDecode]", hexed), 0, true},
        {"LZW", streamObject("/Filter /LZWDecode", lzw), 0, true},
        {"a predictor under DecodeParams",
         streamObject("/Filter /FlateDecode /DecodeParams << /Predictor 12 /Columns " + columns + " >>", predicted), 0,
         true},
        {"a predictor under DecodeParms given by reference",
         streamObject("/Filter /FlateDecode /DecodeParms 7 0 R", predicted), 0, true},
        {"inflating past the document's decode budget", streamObject("/Filter /FlateDecode", bomb), 100000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentTest::PdfBuilder pdf;
        pdf.Add(1, "<< /Type /Catalog >>");
        pdf.Add(5, streamObject("/Type /XObject /Subtype /Image /Width 16 /Height 12 /ImageMask true "
                                "/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 9 0 R >>",
                                image.page));
        pdf.Add(7, "<< /Predictor 12 /Columns " + columns + " >>");
        pdf.Add(9, c.globals);
        const std::string bytes = pdf.Build();
        COS::DocumentOptions options;
        options.decodeBudget = c.budget;
        COS::Document doc(std::make_shared<Corvane::Varn::IO::ConstStringBuffer>(bytes), false, nullptr, 0, options,
                          nullptr);
        const COS::ObjectPtr picture = doc.GetObject(COS::ObjID(5, 0));
        ASSERT_TRUE(picture && picture->IsStream());
        if (c.decodes) {
            ASSERT_TRUE(doc.DecodeIndirectObject(*picture));
            EXPECT_EQ(picture->Text(), image.expected);
        } else {
            EXPECT_TRUE(Raises([&] { doc.DecodeIndirectObject(*picture); }, Varn::ERR_PDF_STREAM_CORRUPTED,
                               L"document decode budget"));
            EXPECT_EQ(picture->Text(), image.page);
        }
    }
}

TEST_F(JBIG2, RefusesOtherThanOnePage)
{
    const std::string a = Page(16, 4), b = Page(24, 6);
    std::string two = GenericPage(0, 1, a, 16, 4) + Segment(2, 49, 1, "") + GenericPage(3, 2, b, 24, 6);
    const std::string copy = two;
    EXPECT_TRUE(Raises([&] { Filter::JBIG2Decode({}, two, {}); }, Varn::ERR_PDF_UNSUPPORTED_FEATURE, L"0 or more than one page", L"2"));
    EXPECT_EQ(two, copy);
    std::string none = Segment(0, 62, 0, std::string(4, '\0'));  // an extension segment and no page
    EXPECT_TRUE(Raises([&] { Filter::JBIG2Decode({}, none, {}); }, Varn::ERR_PDF_UNSUPPORTED_FEATURE, L"0 or more than one page", L"0"));
}

TEST_F(JBIG2, RefusesBadParametersAndDataLeavingThemUnchanged)
{
    MapSource doc;
    doc.objects[COS::ObjID(4, 0)] = COS::NewDictionary();
    auto with = [](COS::ObjectPtr v) {
        auto d = COS::NewDictionary();
        d->GetDictionary().Set("JBIG2Globals", v);
        return d;
    };
    const std::string good = GenericPage(0, 1, Page(16, 4), 16, 4);
    const std::string huge = Segment(0, 48, 1, Jbig2::PageInformation(100000, 100000, 3800));
    const std::string overflowing = Segment(0, 48, 1, Jbig2::PageInformation(0x7FFFFFF0, 0x7FFFFFF0, 3800));
    // An intermediate region past the limit that a refinement refers to, on a small page.
    std::string region = Jbig2::RegionInformation(100000, 100000, 0, 0) + std::string(1, '\0') + Jbig2::NominalAT() + "\xff\xac";
    const std::string hugeIntermediate = Segment(0, 48, 1, Jbig2::PageInformation(16, 4, 3800)) + Segment(1, 36, 1, region) +
                                         Segment(2, 42, 1, Jbig2::RegionInformation(16, 4, 0, 0) + "\x01\xff\xac", {1});
    struct Case {
        const char* what;
        COS::ObjectPtr params;
        Filter::DocPtr doc;
        std::string data;
        unsigned code;
    } cases[] = {
        {"globals a dictionary", with(COS::NewDictionary()), &doc, good, Varn::ERR_PDF_STRUCTURE},
        {"globals not a stream", with(COS::NewObject(COS::ObjID(4, 0))), &doc, good, Varn::ERR_PDF_STRUCTURE},
        {"globals without a document", with(COS::NewObject(COS::ObjID(4, 0))), {}, good, Varn::ERR_PDF_SYNTAX},
        {"empty data", {}, {}, "", Varn::ERR_WRONG_PARAM},
        {"garbage: no page", {}, {}, std::string(40, '\x5a'), Varn::ERR_PDF_UNSUPPORTED_FEATURE},
        {"page beyond the decode limit", {}, {}, huge, Varn::ERR_PDF_STREAM_CORRUPTED},
        {"page size overflowing", {}, {}, overflowing, Varn::ERR_UNKNOWN},
        {"intermediate region beyond the decode limit", {}, {}, hugeIntermediate, Varn::ERR_PDF_STREAM_CORRUPTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data = c.data;
        EXPECT_TRUE(Raises([&] { Filter::JBIG2Decode(c.params, data, c.doc); }, c.code));
        EXPECT_EQ(data, c.data);
    }
}

TEST_F(JBIG2, EncoderRefusesBadArgumentsLeavingDataUnchanged)
{
    struct Case {
        const char* what;
        std::string data;
        std::uint32_t w, h;
        int bits;
        unsigned code;
    } cases[] = {
        {"short rows", std::string(5, '\0'), 9, 3, 1, Varn::ERR_PDF_OBJECT_DAMAGED},
        {"8 bits", std::string(27, '\0'), 9, 3, 8, Varn::ERR_WRONG_PARAM},
        {"width 0", std::string(6, '\0'), 0, 3, 1, Varn::ERR_WRONG_PARAM},
        {"height 0", std::string(6, '\0'), 9, 0, 1, Varn::ERR_WRONG_PARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data = c.data;
        EXPECT_TRUE(Raises([&] { Filter::JBIG2Encode(data, c.w, c.h, c.bits); }, c.code));
        EXPECT_EQ(data, c.data);
    }
}

// Each refusal names the coder step that raised it, with the figure it refused.
TEST_F(JBIG2, RefusalsNameTheCodersStep)
{
    const std::string two = GenericPage(0, 1, Page(16, 4), 16, 4) + Segment(2, 49, 1, "") +
                            GenericPage(3, 2, Page(24, 6), 24, 6);
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* function;
        const wchar_t* data1;
    } cases[] = {
        {"empty data", [] { std::string d; Filter::JBIG2Decode({}, d, {}); },
         "Corvane::Varn::COS::Filter::Jbig2Stream::Jbig2Stream", L"0"},
        {"two pages", [&] { std::string d = two; Filter::JBIG2Decode({}, d, {}); },
         "Corvane::Varn::COS::Filter::Jbig2Stream::GetProperties", L"0 or more than one page"},
        {"width 0", [] { std::string d(6, '\0'); Filter::JBIG2Encode(d, 0, 3, 1); },
         "Corvane::Varn::COS::Filter::Jbig2Stream::SetWidth", L"0"},
        {"height 0", [] { std::string d(6, '\0'); Filter::JBIG2Encode(d, 9, 0, 1); },
         "Corvane::Varn::COS::Filter::Jbig2Stream::SetHeight", L"0"},
        {"short rows", [] { std::string d(5, '\0'); Filter::JBIG2Encode(d, 9, 3, 1); },
         "Corvane::Varn::COS::Filter::JBIG2Encode", L"5"},
        // Fewer bits than width x height samples, before any coder step.
        {"fewer bits than samples", [] { std::string d(3, '\0'); Filter::JBIG2Encode(d, 9, 3, 1); },
         "Corvane::Varn::COS::Filter::JBIG2Encode", L"3"},
        {"no rows for a page of no width", [] { std::string d; Filter::JBIG2Encode(d, 0, 3, 1); },
         "Corvane::Varn::COS::Filter::Jbig2Stream::Jbig2Stream", L"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.run();
            ADD_FAILURE() << "nothing raised";
        } catch (const Errors& e) {
            ASSERT_FALSE(e.empty());
            ASSERT_NE(e.front().function, nullptr);
            EXPECT_STREQ(e.front().function, c.function);
            EXPECT_EQ(e.front().Data1, c.data1);
        }
    }
}

TEST_F(JBIG2, DamagedDataNeverCrash)
{
    std::string good = Page(77, 33);
    Filter::JBIG2Encode(good, 77, 33, 1);
    SurvivesDamage(good, 300, [](std::string& d) { Filter::JBIG2Decode({}, d, {}); });
}

}  // namespace

namespace {

// The data of a generic refinement region with template 1 (no AT pixels, no
// typical prediction) that codes target against reference (both at (0, 0)).
std::string RefinementRegion(const Jbig2::Bitmap& target, const Jbig2::Bitmap& reference, std::uint32_t x,
                             std::uint32_t y)
{
    Jbig2::MQEncoder mq;
    std::vector<Jbig2::Context> contexts(1024);
    for (std::int64_t j = 0; j < target.height; ++j)
        for (std::int64_t i = 0; i < target.width; ++i) {
            const unsigned cx = static_cast<unsigned>(
                target.Pixel(i - 1, j) | target.Pixel(i + 1, j - 1) << 1 | target.Pixel(i, j - 1) << 2 |
                target.Pixel(i - 1, j - 1) << 3 | reference.Pixel(i + 1, j + 1) << 4 | reference.Pixel(i, j + 1) << 5 |
                reference.Pixel(i + 1, j) << 6 | reference.Pixel(i, j) << 7 | reference.Pixel(i - 1, j) << 8 |
                reference.Pixel(i, j - 1) << 9);
            mq.Encode(contexts[cx], target.Pixel(i, j));
        }
    mq.Flush();
    return Jbig2::RegionInformation(target.width, target.height, x, y) + std::string(1, '\x01') /* template 1 */ +
           std::string(mq.Bytes().begin(), mq.Bytes().end());
}

}  // namespace

// An intermediate generic region that a refinement region refines: the
// refined bitmap is drawn at the refinement's place (jbig2dec alone draws
// nothing); an intermediate region that nothing refines is not drawn.
TEST_F(JBIG2, RefinesIntermediateGenericRegions)
{
    const std::uint32_t pw = 40, ph = 30, w = 21, h = 13, x = 9, y = 11;
    const std::string coarse = Page(w, h);  // PDF rows: 0 = black
    std::string fine = coarse;
    for (std::uint32_t i = 2; i < 7; ++i) fine[3 * ((w + 7) / 8) + i / 8] ^= static_cast<char>(0x80 >> (i % 8));
    const Jbig2::Bitmap reference{w, h, (w + 7) / 8, reinterpret_cast<const std::uint8_t*>(coarse.data()), true};
    const Jbig2::Bitmap target{w, h, (w + 7) / 8, reinterpret_cast<const std::uint8_t*>(fine.data()), true};
    std::string intermediate = Jbig2::GenericRegion(reference);
    const std::string refined = RefinementRegion(target, reference, x, y);
    for (const std::uint8_t type : {42, 43}) {
        SCOPED_TRACE(int(type));
        const std::string stream = Segment(0, 48, 1, Jbig2::PageInformation(pw, ph, 3800)) + Segment(1, 36, 1, intermediate) +
                                   Segment(2, 36, 1, intermediate) /* refined by nothing */ +
                                   Segment(3, type, 1, refined, {1}) + Segment(4, 49, 1, "");
        const std::string out = Decoded(stream);
        const std::size_t stride = (pw + 7) / 8;
        ASSERT_EQ(out.size(), stride * ph);
        for (std::uint32_t r = 0; r < ph; ++r)
            for (std::uint32_t c = 0; c < pw; ++c) {
                const bool black = (out[r * stride + c / 8] >> (7 - c % 8) & 1) == 0;
                const bool inside = c >= x && c < x + w && r >= y && r < y + h;
                EXPECT_EQ(black, inside && target.Pixel(c - x, r - y) == 1) << c << "," << r;
            }
    }
}

namespace {

// A stream cut short decodes as far as it goes: its end is read as
// end-of-file segments, so the rows coded before the cut come out; a cut
// before any coded data gives a blank page, not an error.
TEST_F(JBIG2, StreamCutShortDecodesTheRowsBeforeTheCut)
{
    const std::string rows = Page(77, 33);  // 10 bytes a row
    std::string data = rows;
    Filter::JBIG2Encode(data, 77, 33, 1);
    const std::string noEnd = data.substr(0, data.size() - 11);  // no end-of-page segment
    // Page information: 30 bytes; the region's header and fixed fields: 37 more.
    const struct {
        std::size_t cut;
        std::size_t leadingRows;  // at least this many rows as encoded
        bool blank;
    } cases[] = {
        {noEnd.size(), 33, false},     {noEnd.size() - 1, 30, false}, {noEnd.size() / 2 + 70, 12, false},
        {120, 4, false},               {30, 0, true},                 {60, 0, true},
    };
    for (const auto& c : cases) {
        std::string d = noEnd.substr(0, c.cut);
        ASSERT_NO_THROW(Filter::JBIG2Decode({}, d, {})) << c.cut;
        ASSERT_EQ(d.size(), rows.size()) << c.cut;
        std::size_t same = 0;
        while (same < 33 && d.compare(same * 10, 10, rows, same * 10, 10) == 0) ++same;
        EXPECT_GE(same, c.leadingRows) << c.cut;
        EXPECT_EQ(d.find_first_not_of('\xff') == std::string::npos, c.blank) << c.cut;
    }
    // A damaged region length far beyond the data is not completed to it
    // (the decoder would copy it whole, past its budget): the stream is
    // decoded as it stands.
    std::string huge = noEnd.substr(0, noEnd.size() / 2 + 70);
    // The region's data length, after the page information and its own
    // 7 header bytes before it.
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(noEnd[at])) << 24 | std::uint32_t(std::uint8_t(noEnd[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(noEnd[at + 2])) << 8 | std::uint32_t(std::uint8_t(noEnd[at + 3]));
    };
    ASSERT_EQ(be32(37), noEnd.size() - 41);
    huge.replace(37, 4, std::string("\x10\x00\x00\x00", 4));
    ASSERT_NO_THROW(Filter::JBIG2Decode({}, huge, {}));
    EXPECT_EQ(huge.size(), rows.size());
}

}  // namespace

#include "varn/cos/filters/DCT.h"

#include "tests/varn/cos/filters/ImageCodecTestUtil.h"

namespace {

using namespace ImageCodecTest;
namespace Varn = Corvane::Varn;

class DCT : public Codec {};

COS::ObjectPtr Image(long long w, long long h)
{
    return ImageStream({{"Width", Int(w)}, {"Height", Int(h)}, {"BitsPerComponent", Int(8)}});
}

std::string Decoded(const std::string& jpeg, long long w, long long h, COS::ObjectPtr params = {})
{
    std::string data = jpeg;
    Filter::DCTDecode(params, data, *Image(w, h), {});
    return data;
}

// 8-bit samples with smooth gradients, which a good JPEG keeps above 40 dB.
std::string Smooth(int w, int h, int components)
{
    std::string s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c) s += static_cast<char>(40 + x * 120 / w + y * 60 / h + c * 15);
    return s;
}

// Samples as poppler decodes them from the same PDF: equal, since poppler uses
// the same libjpeg. The CMYK file carries Decode [1 0 1 0 1 0 1 0] (Adobe's
// inverted CMYK), which poppler applies and DCTDecode must not.
TEST_F(DCT, DecodesAsPopplerDoes)
{
    struct Case {
        const char* name;
        int components;
    } cases[] = {{"rgb", 3}, {"gray", 1}, {"cmyk", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string samples = Decoded(Fixture(std::string("dct-") + c.name + ".jpg"), 37, 23);
        ASSERT_EQ(samples.size(), 37u * 23 * c.components);
        if (c.components == 4) {
            std::string inverted = samples;
            for (char& b : inverted) b = static_cast<char>(255 - static_cast<unsigned char>(b));
            EXPECT_EQ(inverted, Fixture("dct-cmyk.ref.cmyk"));
        } else {
            const Pnm ref = ParsePnm(Fixture(std::string("dct-") + c.name + ".ref.pnm"));
            EXPECT_EQ(samples, c.components == ref.depth ? ref.samples : Channel(ref.samples, ref.depth, 0));
        }
    }
}

TEST_F(DCT, DecodesTheCorpusImageAsPopplerDoes)
{
    const std::string pdf = std::string(TAVRO_CORPUS) + "/image-jpeg.pdf";
    if (!HaveTool("qpdf") || !HaveTool("pdfimages") || ReadFile(pdf).empty()) GTEST_SKIP() << "qpdf, pdfimages or corpus missing";
    TempDir dir;
    ASSERT_EQ(std::system(("qpdf --show-object=7 --raw-stream-data " + pdf + " > " + dir.path + "/im.jpg && pdfimages " +
                           pdf + " " + dir.path + "/ref")
                              .c_str()),
              0);
    EXPECT_EQ(Decoded(ReadFile(dir.path + "/im.jpg"), 320, 240), ParsePnm(ReadFile(dir.path + "/ref-000.ppm")).samples);
}

// The JPEG's own size wins; the result is cut or padded with zero samples to
// Width x Height, so the caller's geometry holds.
TEST_F(DCT, CropsOrPadsToTheDictionarySize)
{
    const std::string jpeg = Fixture("dct-rgb.jpg");
    const std::string full = Decoded(jpeg, 37, 23);
    struct Case {
        int w, h;
    } cases[] = {{36, 23}, {38, 23}, {37, 22}, {37, 24}, {20, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::string got = Decoded(jpeg, c.w, c.h);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(c.w) * c.h * 3);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int k = 0; k < 3; ++k) {
                    const char want = x < 37 && y < 23 ? full[(y * 37 + x) * 3 + k] : 0;
                    ASSERT_EQ(got[(y * c.w + x) * 3 + k], want) << x << "," << y;
                }
    }
}

TEST_F(DCT, TruncatedDataDecodeAsFarAsTheyGo)
{
    const std::string jpeg = Fixture("dct-rgb.jpg");
    EXPECT_EQ(Decoded(jpeg.substr(0, jpeg.size() / 2), 37, 23).size(), 37u * 23 * 3);
}

// White space before the start-of-image marker (an inline image's CR LF
// after ID) is skipped; beyond a few bytes the data are not a JPEG.
TEST_F(DCT, SkipsBytesBeforeTheStartOfImage)
{
    const std::string jpeg = Fixture("dct-rgb.jpg");
    const std::string plain = Decoded(jpeg, 37, 23);
    EXPECT_EQ(Decoded("\n" + jpeg, 37, 23), plain);
    EXPECT_EQ(Decoded("\r\n  \t" + jpeg, 37, 23), plain);
    std::string far = std::string(40, ' ') + jpeg;
    EXPECT_TRUE(Raises([&] { Filter::DCTDecode({}, far, *Image(37, 23), {}); }, Varn::ERR_PDF_STREAM_CORRUPTED));
}

TEST_F(DCT, RefusesBadParametersAndDataLeavingThemUnchanged)
{
    const std::string jpeg = Fixture("dct-rgb.jpg");
    auto dict = [](std::initializer_list<std::pair<const char*, COS::ObjectPtr>> e) { return ImageStream(e); };
    auto params = [](COS::ObjectPtr v) {
        auto d = COS::NewDictionary();
        d->GetDictionary().Set("ColorTransform", v);
        return d;
    };
    // The frame header's sample precision (after FF C0 and its length) set to 12.
    std::string twelveBit = jpeg;
    const std::size_t frame = twelveBit.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    twelveBit[frame + 4] = 12;
    struct Case {
        const char* what;
        COS::ObjectPtr stream;
        COS::ObjectPtr params;
        std::string data;
        unsigned code;
    } cases[] = {
        {"no Width", dict({{"Height", Int(23)}, {"BPC", Int(8)}}), {}, jpeg, Varn::ERR_PDF_OBJECT_DAMAGED},
        {"Width a name", dict({{"W", COS::NewName("x")}, {"H", Int(23)}, {"BPC", Int(8)}}), {}, jpeg, Varn::ERR_PDF_SYNTAX},
        {"Height 0", dict({{"W", Int(37)}, {"H", Int(0)}, {"BPC", Int(8)}}), {}, jpeg, Varn::ERR_PDF_OBJECT_DAMAGED},
        {"Width by reference, no document", dict({{"W", COS::NewObject(COS::ObjID(5, 0))}, {"H", Int(23)}, {"BPC", Int(8)}}), {}, jpeg,
         Varn::ERR_PDF_SYNTAX},
        {"16 bits", dict({{"W", Int(37)}, {"H", Int(23)}, {"BPC", Int(16)}}), {}, jpeg, Varn::ERR_IMG_UNRECOGNIZED_FORMAT},
        {"no depth", dict({{"W", Int(37)}, {"H", Int(23)}}), {}, jpeg, Varn::ERR_PDF_STREAM_CORRUPTED},
        {"image mask", dict({{"W", Int(37)}, {"H", Int(23)}, {"IM", COS::NewObject(true)}}), {}, jpeg, Varn::ERR_PDF_STREAM_CORRUPTED},
        {"ColorTransform a name", Image(37, 23), params(COS::NewName("Yes")), jpeg, Varn::ERR_PDF_SYNTAX},
        {"empty data", Image(37, 23), {}, "", Varn::ERR_PDF_STREAM_CORRUPTED},
        {"not a JPEG", Image(37, 23), {}, "GIF89a and some more bytes", Varn::ERR_PDF_STREAM_CORRUPTED},
        {"damaged header", Image(37, 23), {}, jpeg.substr(0, 150) + std::string(200, '\xff'), Varn::ERR_PDF_STREAM_CORRUPTED},
        {"12-bit samples", Image(37, 23), {}, twelveBit, Varn::ERR_PDF_STREAM_CORRUPTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data = c.data;
        EXPECT_TRUE(Raises([&] { Filter::DCTDecode(c.params, data, *c.stream, {}); }, c.code));
        EXPECT_EQ(data, c.data);
    }
    // ColorTransform 0 on a YCbCr JPEG: libjpeg's defaults still give RGB.
    EXPECT_EQ(Decoded(jpeg, 37, 23, params(Int(0))), Decoded(jpeg, 37, 23));
}

TEST_F(DCT, DecodeLimitRefusesHugeImages)
{
    const std::size_t old = Filter::GetDecodeLimit();
    Filter::SetDecodeLimit(1000);
    std::string data = Fixture("dct-rgb.jpg");
    EXPECT_TRUE(Raises([&] { Filter::DCTDecode({}, data, *Image(37, 23), {}); }, Varn::ERR_PDF_STREAM_CORRUPTED, L"decode limit"));
    EXPECT_TRUE(Raises([&] { Filter::DCTDecode({}, data, *Image(4'000'000'000LL, 4'000'000'000LL), {}); },
                       Varn::ERR_PDF_STREAM_CORRUPTED, L"decode limit"));
    Filter::SetDecodeLimit(old);
}

// A few hundred bytes of JPEG whose frame says width x height: a small gray
// image encoded, its frame header rewritten, the data cut two bytes into the
// entropy-coded data (well before the end of its first block row).
std::string DeclaringJpeg(std::uint16_t width, std::uint16_t height)
{
    std::string jpeg(16 * 16, '\x80');
    Filter::DCTEncode(jpeg, 16, 16, 8, "DeviceGray", 75);
    const std::size_t sof = jpeg.find("\xff\xc0");
    const std::size_t sos = jpeg.find("\xff\xda");
    if (sof == std::string::npos || sos == std::string::npos) return {};
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xff);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xff);
    return jpeg.substr(0, sos + 12);
}

// A small JPEG that declares a huge image is refused before its samples are
// allocated, by the limit of one stream or by what the document's budget
// still allows; one within both decodes in a tolerant run as far as its data
// go, in memory that follows the output.
TEST_F(DCT, DeclaredSizeIsBoundedBeforeAllocating)
{
    const std::string huge = DeclaringJpeg(60000, 60000);
    const std::string tall = DeclaringJpeg(2000, 8000);
    ASSERT_FALSE(huge.empty());
    ASSERT_LT(huge.size(), 1000u);
    struct Case {
        const char* what;
        const std::string* jpeg;
        long long w, h;
        std::uint64_t budgetLeft;
        const wchar_t* refusal;  // Data1 of the error, null: decodes
    } cases[] = {
        {"60000 x 60000 declared by both", &huge, 60000, 60000, UINT64_MAX, L"decode limit"},
        {"60000 x 60000 frame, small dictionary", &huge, 64, 64, UINT64_MAX, L"decode limit"},
        {"16 MB against a budget of 8 MB", &tall, 2000, 8000, std::uint64_t{8} << 20, L"document decode budget"},
        {"16 MB within the budget", &tall, 2000, 8000, std::uint64_t{32} << 20, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto use = Tavro::Test::RunLimited(
            [&] {
                std::string data = *c.jpeg;
                Errors warnings;
                Filter::DecodeOptions options{COS::DecodeMode::Tolerant, &warnings};
                options.budgetLeft = c.budgetLeft;
                options.budget = std::uint64_t{8} << 20;
                if (c.refusal) {
                    const bool refused = Raises([&] { Filter::DCTDecode({}, data, *Image(c.w, c.h), {}, options); },
                                                Varn::ERR_PDF_STREAM_CORRUPTED, c.refusal);
                    return refused && data == *c.jpeg ? 0 : 1;
                }
                Filter::DCTDecode({}, data, *Image(c.w, c.h), {}, options);
                if (data.size() != static_cast<std::size_t>(c.w * c.h)) return 2;
                if (warnings.size() != 1) return 4;
                // Only the first block rows had data; the rest are zero samples.
                return data.find_first_not_of('\0', static_cast<std::size_t>(c.w) * 16) == std::string::npos ? 0 : 3;
            },
            {std::uint64_t{96} << 20, 20});
        // The address-space limit bounds the work (its peak RSS would count the
        // parent's own memory too): exit 0 means it kept within it.
        EXPECT_EQ(use.exitCode, 0) << use.Describe();
    }
}

TEST_F(DCT, EncodesWhatDecodesBack)
{
    struct Case {
        const char* space;
        int components;
        const char* marker;  // expected in the output, or empty
    } cases[] = {{"DeviceRGB", 3, ""}, {"G", 1, ""}, {"CalRGB", 3, ""}, {"DeviceCMYK", 4, "Adobe"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        const std::string samples = Smooth(61, 40, c.components);
        std::string data = samples;
        Filter::DCTEncode(data, 61, 40, 8, c.space, 95);
        EXPECT_EQ(data.substr(0, 2), "\xff\xd8");
        EXPECT_EQ(data.find("JFIF"), std::string::npos);
        if (*c.marker) {
            EXPECT_NE(data.find(c.marker), std::string::npos);
        }
        // Not inverted on the way back, Adobe marker or not.
        EXPECT_GE(Psnr(Decoded(data, 61, 40), samples), 40);
    }
}

TEST_F(DCT, EncoderRefusesBadArgumentsLeavingDataUnchanged)
{
    struct Case {
        const char* what;
        std::string data;
        std::uint32_t w, h;
        int bits;
        const char* space;
        unsigned code;
    } cases[] = {
        {"Indexed", std::string(18, 'x'), 3, 2, 8, "Indexed", Varn::ERR_INCONSISTENCY},
        {"17 bytes for 3 x 2 RGB", std::string(17, 'x'), 3, 2, 8, "DeviceRGB", Varn::ERR_PDF_OBJECT_DAMAGED},
        {"16 bits", std::string(36, 'x'), 3, 2, 16, "DeviceRGB", Varn::ERR_WRONG_PARAM},
        {"empty image", "", 0, 0, 8, "DeviceGray", Varn::ERR_PDF_STREAM_CORRUPTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data = c.data;
        EXPECT_TRUE(Raises([&] { Filter::DCTEncode(data, c.w, c.h, c.bits, c.space, 75); }, c.code));
        EXPECT_EQ(data, c.data);
    }
}

// Output larger than the work buffer's first size grows it.
TEST_F(DCT, EncodesBeyondTheWorkBufferSize)
{
    // Noise at quality 100 takes more room as JPEG than as samples.
    const std::uint32_t side = 6000;
    std::string data(std::size_t{side} * side, '\0');
    std::uint32_t x = 1;
    for (char& b : data) b = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    Filter::DCTEncode(data, side, side, 8, "DeviceGray", 100);
    EXPECT_GT(data.size(), COS::kWorkBufferSize);
    std::string back = data;
    Filter::DCTDecode({}, back, *Image(side, side), {});
    EXPECT_EQ(back.size(), std::size_t{side} * side);
}

// What we write, put into a PDF, renders in poppler and MuPDF like the
// samples themselves (poppler places images slightly differently from the
// pixel grid, so both sides go through the renderer).
TEST_F(DCT, OurJpegRendersInPopplerAndMuPDF)
{
    const std::string samples = Smooth(64, 48, 3);
    std::string jpeg = samples;
    Filter::DCTEncode(jpeg, 64, 48, 8, "DeviceRGB", 95);
    const std::string pdf = TinyPdf(64, 48, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", jpeg);
    const std::string plain = TinyPdf(64, 48, "/ColorSpace /DeviceRGB /BitsPerComponent 8", samples);
    for (const char* tool : {"pdftoppm", "mutool"}) {
        SCOPED_TRACE(tool);
        if (!HaveTool(tool)) {
            GTEST_SKIP() << tool << " missing";
        }
        EXPECT_GE(Psnr(Render(tool, pdf), Render(tool, plain)), 40);
    }
}

// Smooth samples within the byte range for up to four components.
std::string Waves(int w, int h, int n)
{
    std::string s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c) s += static_cast<char>(40 + x * 100 / w + y * 50 / h + c * 20);
    return s;
}

// The block means of 8-bit samples over r x r blocks (edge blocks over the
// samples they hold): what a reduced decode should come close to.
std::string BlockMeans(const std::string& s, int w, int h, int n, int r)
{
    const int ow = (w + r - 1) / r, oh = (h + r - 1) / r;
    std::string out;
    for (int by = 0; by < oh; ++by)
        for (int bx = 0; bx < ow; ++bx)
            for (int c = 0; c < n; ++c) {
                int sum = 0, count = 0;
                for (int y = by * r; y < std::min(h, by * r + r); ++y)
                    for (int x = bx * r; x < std::min(w, bx * r + r); ++x, ++count)
                        sum += static_cast<unsigned char>(s[(std::size_t(y) * w + x) * n + c]);
                out += static_cast<char>((sum + count / 2) / count);
            }
    return out;
}

// A JPEG made at test time (gray, RGB, CMYK; sizes that are no multiple of
// a block) decoded at 1/2, 1/4 and 1/8: ceil(W / r) x ceil(H / r) samples,
// close to the block means of the full decode.
TEST_F(DCT, ReducedDecodeIsCloseToTheMeansOfTheFullDecode)
{
    struct Space {
        const char* name;
        int n;
    };
    for (const Space space : {Space{"DeviceGray", 1}, Space{"DeviceRGB", 3}, Space{"DeviceCMYK", 4}})
        for (const auto& [w, h] : {std::pair{101, 67}, std::pair{37, 23}}) {
            std::string jpeg = Waves(w, h, space.n);
            Filter::DCTEncode(jpeg, w, h, 8, space.name, 90);
            const std::string full = Decoded(jpeg, w, h);
            ASSERT_EQ(full.size(), std::size_t(w) * h * space.n);
            for (const std::uint32_t r : {2u, 4u, 8u}) {
                SCOPED_TRACE(std::string(space.name) + " " + std::to_string(w) + "x" + std::to_string(h) + " 1/" +
                             std::to_string(r));
                std::string data = jpeg;
                Filter::DecodeOptions options;
                options.reduction = r;
                Filter::DCTDecode({}, data, *Image(w, h), {}, options);
                const std::string means = BlockMeans(full, w, h, space.n, int(r));
                ASSERT_EQ(data.size(), means.size());
                EXPECT_GE(Psnr(data, means), 38);
                EXPECT_LE(MaxDifference(data, means), 12);
            }
        }
    // Another reduction is refused, the data left as they were.
    const std::string jpeg = Fixture("dct-rgb.jpg");
    std::string data = jpeg;
    Filter::DecodeOptions three;
    three.reduction = 3;
    EXPECT_TRUE(Raises([&] { Filter::DCTDecode({}, data, *Image(37, 23), {}, three); }, Varn::ERR_WRONG_PARAM));
    EXPECT_EQ(data, jpeg);
}

// Data cut short decode at a reduced scale as at full scale: the rows
// decoded before the end, the rest zero, one warning.
TEST_F(DCT, ReducedDecodeOfCutDataKeepsTheRowsBeforeTheEnd)
{
    const int w = 37, h = 23, r = 2, ow = 19, oh = 12;
    const std::string jpeg = Fixture("dct-rgb.jpg");
    ASSERT_FALSE(jpeg.empty());
    const auto decode = [&](const std::string& in, Corvane::Bast::Errors* warnings) {
        std::string data = in;
        Filter::DecodeOptions options{COS::DecodeMode::Tolerant, warnings};
        options.reduction = r;
        Filter::DCTDecode({}, data, *Image(w, h), {}, options);
        return data;
    };
    Corvane::Bast::Errors none, warnings;
    const std::string whole = decode(jpeg, &none);
    EXPECT_TRUE(none.empty());
    const std::string cut = decode(jpeg.substr(0, jpeg.size() - 20), &warnings);  // into the last block row
    const std::size_t rowBytes = std::size_t(ow) * 3;
    ASSERT_EQ(cut.size(), rowBytes * oh);
    ASSERT_EQ(warnings.size(), 1u);
    const std::size_t kept = std::stoul(Corvane::Bast::WStrToStr(warnings[0].Data2));
    EXPECT_EQ(kept % rowBytes, 0u);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, cut.size());
    EXPECT_EQ(cut.compare(0, kept, whole, 0, kept), 0);
    EXPECT_EQ(cut.find_first_not_of('\0', kept), std::string::npos);
}

TEST_F(DCT, DamagedDataNeverCrash)
{
    for (const char* name : {"dct-rgb.jpg", "dct-cmyk.jpg"})
        SurvivesDamage(Fixture(name), 300, [](std::string& d) { Filter::DCTDecode({}, d, *Image(37, 23), {}); });
}

}  // namespace

/*
 * Runs the JPX decoder and encoder over stored fixtures, synthetic gradients and hand-built
 * headers, and compares the results with other tools' output, with exact samples or with an error
 * bound. Both filters rewrite one string in place, and the decoder also updates the image stream's
 * dictionary. The tests therefore inspect string and dictionary together, and where input is
 * refused they expect to find what they passed in. Small builders supply the streams and samples
 * that the tests share. The decode limit is state outside any single test, so whoever changes it
 * has to put it back.
 */
#include "varn/cos/filters/JPX.h"

#include <sched.h>

#include <thread>

#include "tests/TestUtil.h"
#include "tests/varn/cos/filters/ImageCodecTestUtil.h"

namespace {

using namespace ImageCodecTest;
namespace Varn = Corvane::Varn;

class JPX : public Codec {};

// The dictionary holds Width and Height alone, so a ColorSpace or BitsPerComponent found after
// decoding was put there by the decoder.
COS::ObjectPtr Image(long long w, long long h) { return ImageStream({{"Width", Int(w)}, {"Height", Int(h)}}); }

// Builds interleaved 8-bit samples, row by row, that rise gently to the right, downwards and from
// one component to the next. With up to three components the largest value is 40 + 119 + 59 + 30 =
// 248, so no byte wraps and the gradient has no jump that would spoil a lossy or reduced
// comparison.
std::string Smooth(int w, int h, int components)
{
    std::string s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c) s += static_cast<char>(40 + x * 120 / w + y * 60 / h + c * 15);
    return s;
}

// Takes the data by value because the filter overwrites its argument with the samples; the
// caller's encoded string stays usable for another decode. Through dictOut the caller gets the
// stream whose dictionary the decoder has updated.
std::string Decoded(std::string data, long long w, long long h, COS::ObjectPtr* dictOut = nullptr)
{
    auto s = Image(w, h);
    Filter::JPXDecode(data, *s, {});
    if (dictOut != nullptr) *dictOut = s;
    return data;
}

// Samples equal poppler's (same openjpeg, same rounding of 16 bits to 8).
// With an opacity channel: colour and opacity as openjpeg's own tool gives
// them, the opacity as MuPDF extracts it, and the colour within MuPDF's
// rounding (it keeps colour premultiplied).
TEST_F(JPX, DecodesAsPopplerAndMuPDFDo)
{
    // The dictionary promises 16 bits but the decoder delivers 8 per sample, so it must also
    // rewrite BitsPerComponent; a reader trusting the old value would take two samples for one.
    auto s16 = ImageStream({{"Width", Int(37)}, {"Height", Int(23)}, {"ColorSpace", COS::NewName("DeviceRGB")}, {"BitsPerComponent", Int(16)}});
    std::string data = Fixture("jpx-16.jp2");
    Filter::JPXDecode(data, *s16, {});
    EXPECT_EQ(data, ParsePnm(Fixture("jpx-16.ref.pnm")).samples);
    EXPECT_EQ(s16->GetDictionary().Get("BitsPerComponent")->Text(), "8");

    // SMaskInData 1 asks for the opacity channel as a separate soft mask, which comes back through
    // the extras argument, while data receives the three colour components only.
    auto sa = ImageStream({{"Width", Int(37)}, {"Height", Int(23)}, {"SMaskInData", Int(1)}});
    data = Fixture("jpx-rgba.jp2");
    Filter::JPXDecodeExtras extras;
    Filter::JPXDecode(data, *sa, {}, &extras);
    EXPECT_TRUE(sa->GetDictionary().Get("ColorSpace")->IsName("DeviceRGB"));
    const std::string exact = Fixture("jpx-rgba.opj.rgba"), mupdf = Fixture("jpx-rgba.ref.rgba");
    // Drops every fourth byte, the opacity, so that RGBA reference data lines up with the
    // decoder's RGB output.
    auto colourOf = [](const std::string& rgba) {
        std::string colour;
        for (std::size_t i = 0; i < rgba.size(); ++i)
            if (i % 4 != 3) colour += rgba[i];
        return colour;
    };
    const std::string colour = colourOf(exact);
    EXPECT_EQ(data, colour);
    EXPECT_LE(MaxDifference(data, colourOf(mupdf)), 3);
    // Fatal on failure, because the following lines dereference the mask.
    ASSERT_TRUE(extras.softMask);
    EXPECT_EQ(extras.softMask->Text(), Channel(exact, 4, 3));
    EXPECT_EQ(extras.softMask->Text(), Channel(mupdf, 4, 3));
    const auto& mask = extras.softMask->GetDictionary();
    EXPECT_TRUE(mask.Get("ColorSpace")->IsName("DeviceGray"));
    EXPECT_EQ(mask.Get("Width")->Text(), "37");
    EXPECT_EQ(mask.Get("BitsPerComponent")->Text(), "8");

    // SMaskInData 0: the opacity channel is ignored, as PDF says.
    auto s0 = ImageStream({{"Width", Int(37)}, {"Height", Int(23)}});
    data = Fixture("jpx-rgba.jp2");
    // Extras are passed here as well, so an empty softMask shows that the dictionary entry
    // decides, not the presence of the argument.
    Filter::JPXDecodeExtras none;
    Filter::JPXDecode(data, *s0, {}, &none);
    EXPECT_EQ(data, colour);
    EXPECT_FALSE(none.softMask);
}

TEST_F(JPX, DecodesTheCorpusImageAsPopplerDoes)
{
    const std::string pdf = std::string(TAVRO_CORPUS) + "/image-jpx.pdf";
    // Needs external tools and a corpus file, so it skips rather than fails on a machine without
    // them.
    if (!HaveTool("qpdf") || !HaveTool("pdfimages") || ReadFile(pdf).empty()) GTEST_SKIP() << "qpdf, pdfimages or corpus missing";
    TempDir dir;
    // qpdf writes the stream of object 7 with its filter still in place, which is the JP2 itself,
    // and pdfimages decodes the same picture on its own. Joined with &&, the command returns 0
    // only if both succeed.
    ASSERT_EQ(std::system(("qpdf --show-object=7 --raw-stream-data " + pdf + " > " + dir.path + "/im.jp2 && pdfimages " +
                           pdf + " " + dir.path + "/ref")
                              .c_str()),
              0);
    EXPECT_EQ(Decoded(ReadFile(dir.path + "/im.jp2"), 320, 240), ParsePnm(ReadFile(dir.path + "/ref-000.ppm")).samples);
}

TEST_F(JPX, UpdatesTheDictionaryOnlyAsNeeded)
{
    const std::string jp2 = Fixture("jpx-16.jp2");
    COS::ObjectPtr s;
    Decoded(jp2, 37, 23, &s);
    EXPECT_TRUE(s->GetDictionary().Get("ColorSpace")->IsName("DeviceRGB"));
    EXPECT_EQ(s->GetDictionary().Get("BitsPerComponent")->Text(), "8");

    // A ColorSpace already in the dictionary wins over the one the decoder would supply: CalRGB
    // must survive where the stream above was given DeviceRGB.
    auto cal = ImageStream({{"Width", Int(37)}, {"Height", Int(23)}, {"ColorSpace", COS::NewName("CalRGB")}});
    std::string data = jp2;
    Filter::JPXDecode(data, *cal, {});
    EXPECT_TRUE(cal->GetDictionary().Get("ColorSpace")->IsName("CalRGB"));

    // A mask: rows of one bit, and no ColorSpace or BitsPerComponent added.
    std::string gray(16 * 4, '\0');
    // The first five of every 16 pixels are white. Packed to one bit each, a row is 11111000
    // 00000000, the bytes F8 00 expected below for each of the four rows.
    for (std::size_t i = 0; i < gray.size(); ++i) gray[i] = (i % 16) < 5 ? '\xff' : '\0';
    Filter::JPXEncode(gray, 16, 4, 8, "DeviceGray", 100);
    // Uses the abbreviated keys W, H and IM, which the decoder has to understand like the long
    // ones. The final count of 3 proves that nothing was added beside them.
    auto im = ImageStream({{"W", Int(16)}, {"H", Int(4)}, {"IM", COS::NewObject(true)}});
    Filter::JPXDecode(gray, *im, {});
    EXPECT_EQ(gray, std::string("\xF8\x00\xF8\x00\xF8\x00\xF8\x00", 8));
    EXPECT_EQ(im->GetDictionary().Count(), 3u);
}

// The JP2 of a gray image with a palette box added to its header.
std::string WithPalette(std::string jp2)
{
    // A JP2 box starts with a four-byte length followed by its four-byte type, so the box begins 4
    // bytes before the name. The input must contain a jp2h box, since the result of find is not
    // checked.
    const std::size_t at = jp2.find("jp2h") - 4;
    // The box's own length field, 0x10, covers all 16 bytes: the 14 of the literal and two zeros.
    // The explicit count of 14 is needed because the literal contains NUL bytes.
    const std::string pclr = std::string("\0\0\0\x10pclr\0\x02\x01\x07\x00\xff", 14) + std::string(2, '\0');
    std::uint32_t length = 0;
    // The length is big-endian. Without the cast to unsigned char, a byte of 0x80 or more could be
    // sign-extended and corrupt the sum.
    for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(jp2[at + i]);
    const std::uint32_t grown = length + static_cast<std::uint32_t>(pclr.size());
    // The enclosing jp2h box must grow by the same 16 bytes, or a parser would look for the box
    // after it in the wrong place. The insertion point, at + 8, is just behind the length and type
    // of jp2h.
    for (int i = 0; i < 4; ++i) jp2[at + i] = static_cast<char>(grown >> (24 - 8 * i));
    return jp2.insert(at + 8, pclr);
}

TEST_F(JPX, RefusesBadParametersAndDataLeavingThemUnchanged)
{
    const std::string jp2 = Fixture("jpx-16.jp2");
    std::string gray = Smooth(8, 8, 1);
    Filter::JPXEncode(gray, 8, 8, 8, "DeviceGray", 100);
    auto dict = [](std::initializer_list<std::pair<const char*, COS::ObjectPtr>> e) { return ImageStream(e); };
    // Each row fixes the error code as well as the refusal. A Width that is a string gives a
    // syntax error, one that contradicts the image gives a damaged object, and a missing one an
    // unrecognized format. Data that still starts as a JP2 but breaks off or turns to noise ends
    // in ERR_UNKNOWN.
    struct Case {
        const char* what;
        COS::ObjectPtr stream;
        std::string data;
        unsigned code;
    } cases[] = {
        {"no Width", dict({{"Height", Int(23)}}), jp2, Varn::ERR_IMG_UNRECOGNIZED_FORMAT},
        {"Width a string", dict({{"Width", COS::NewString("37")}, {"Height", Int(23)}}), jp2, Varn::ERR_PDF_SYNTAX},
        {"Width other than the image's", Image(36, 23), jp2, Varn::ERR_PDF_OBJECT_DAMAGED},
        {"ImageMask a number", dict({{"W", Int(37)}, {"H", Int(23)}, {"IM", Int(1)}}), jp2, Varn::ERR_PDF_SYNTAX},
        {"SMaskInData 3", dict({{"W", Int(37)}, {"H", Int(23)}, {"SMaskInData", Int(3)}}), jp2, Varn::ERR_IMG_UNRECOGNIZED_FORMAT},
        {"SMaskInData a name", dict({{"W", Int(37)}, {"H", Int(23)}, {"SMaskInData", COS::NewName("A")}}), jp2, Varn::ERR_NOT_IMPLEMENTED},
        {"SMaskInData with SMask", dict({{"W", Int(37)}, {"H", Int(23)}, {"SMaskInData", Int(1)}, {"SMask", COS::NewObject(COS::ObjID(3, 0))}}),
         jp2, Varn::ERR_PDF_OBJECT_DAMAGED},
        {"not JPEG 2000", Image(37, 23), "\x89PNG\r\n\x1a\n and more", Varn::ERR_IMG_UNRECOGNIZED_FORMAT},
        {"empty", Image(37, 23), "", Varn::ERR_IMG_UNRECOGNIZED_FORMAT},
        {"colour map", Image(8, 8), WithPalette(gray), Varn::ERR_PDF_UNSUPPORTED_FEATURE},
        {"cut short", Image(37, 23), jp2.substr(0, 90), Varn::ERR_UNKNOWN},
        {"damaged codestream", Image(37, 23), jp2.substr(0, 120) + std::string(400, '\x33'), Varn::ERR_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data = c.data;
        // Taken before the call so that the dictionary can be compared afterwards; the decoder may
        // not leave a half-made update behind when it raises.
        const COS::Object before = *c.stream;
        EXPECT_TRUE(Raises([&] { Filter::JPXDecode(data, *c.stream, {}); }, c.code));
        EXPECT_EQ(data, c.data);
        EXPECT_TRUE(*c.stream == before);
    }
}

// Under an Indexed space the samples are indices: a palette box is not
// applied, and shallow indices are not scaled to 8 bits.
TEST_F(JPX, DeliversIndicesUnderAnIndexedSpace)
{
    std::string gray = Smooth(8, 8, 1);
    const std::string samples = gray;
    Filter::JPXEncode(gray, 8, 8, 8, "DeviceGray", 100);
    COS::ObjectPtr indexed = COS::NewArray();
    indexed->GetArray().PushBack(COS::NewName("Indexed"));
    indexed->GetArray().PushBack(COS::NewName("DeviceRGB"));
    // The highest index is 255, so the lookup string holds 256 entries of three RGB bytes, 768 in
    // all.
    indexed->GetArray().PushBack(Int(255));
    indexed->GetArray().PushBack(COS::NewString(std::string(768, '\x40')));
    // With and without the palette box the result must be the same original samples, which shows
    // that the box is neither applied nor refused here. Under a dictionary without ColorSpace the
    // same kind of data is refused as a colour map.
    for (const std::string& data : {WithPalette(gray), gray}) {
        auto s = ImageStream({{"Width", Int(8)}, {"Height", Int(8)}, {"ColorSpace", indexed}});
        std::string decoded = data;
        Filter::JPXDecode(decoded, *s, {});
        EXPECT_EQ(decoded, samples);
        // Compares the pointers, so the entry must still be the very object put in, not an equal
        // replacement.
        EXPECT_EQ(s->GetDictionary().Get("ColorSpace"), indexed);
        EXPECT_EQ(s->GetDictionary().Get("BitsPerComponent")->Text(), "8");
    }
    // Four-bit indices stay 0 to 15.
    std::string nibbles;
    for (int i = 0; i < 64; ++i) nibbles += static_cast<char>((i % 16) * 0x11 & 0xff);
    std::string packed;
    // Packs two indices into a byte, the left pixel in the high half: pixels 2 and 3 become 0x23.
    // A row of eight pixels fills exactly four bytes, so no padding is needed.
    for (int i = 0; i < 64; i += 2) packed += static_cast<char>((i % 16) << 4 | ((i + 1) % 16));
    Filter::JPXEncode(packed, 8, 8, 4, "DeviceGray", 100);
    auto s4 = ImageStream({{"Width", Int(8)}, {"Height", Int(8)}, {"ColorSpace", indexed}});
    Filter::JPXDecode(packed, *s4, {});
    // Decoding widens each index to a byte of its own, 32 bytes to 64, without changing its value.
    // Index 15 must stay 15; scaled as a gray level it would become 255 and point at another
    // palette entry.
    ASSERT_EQ(packed.size(), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<unsigned char>(packed[i]), i % 16) << i;
}

TEST_F(JPX, DecodeLimitRefusesHugeImages)
{
    // The limit outlives this test, so the old value is kept and set again at the end; otherwise
    // later decodes in the same process would be refused too.
    const std::size_t old = Filter::GetDecodeLimit();
    // The picture has 37 x 23 = 851 pixels, fewer than 1000, but 2553 samples in three components.
    // A limit that counted pixels would let it through.
    Filter::SetDecodeLimit(1000);
    std::string data = Fixture("jpx-16.jp2");
    EXPECT_TRUE(Raises([&] { Filter::JPXDecode(data, *Image(37, 23), {}); }, Varn::ERR_PDF_STREAM_CORRUPTED, L"decode limit"));
    Filter::SetDecodeLimit(old);
}

// A bare codestream whose main header claims a size x size image of
// `components` 8-bit components in one tile, with one empty tile-part.
std::string HugeCodestream(std::uint32_t size, std::uint16_t components)
{
    // Codestream fields are big-endian, hence the high byte first; u32 is built from two such
    // halves.
    auto u16 = [](std::string& s, std::uint32_t v) { s += static_cast<char>(v >> 8), s += static_cast<char>(v); };
    auto u32 = [&](std::string& s, std::uint32_t v) { u16(s, v >> 16), u16(s, v & 0xFFFF); };
    std::string s = "\xFF\x4F\xFF\x51";  // SOC, SIZ
    // The segment length counts itself and the fixed fields, 38 bytes, plus three bytes per
    // component: 41 for one component, 50 for four.
    u16(s, 38 + 3 * components);
    u16(s, 0);                                      // capabilities
    u32(s, size), u32(s, size), u32(s, 0), u32(s, 0);  // image size and offset
    // The tile is as large as the image, so a decoder that believed the header would have to
    // provide for the whole picture at once.
    u32(s, size), u32(s, size), u32(s, 0), u32(s, 0);  // tile size and offset
    u16(s, components);
    for (std::uint16_t c = 0; c < components; ++c) s += "\x07\x01\x01";  // 8 bits, no subsampling
    // The explicit lengths here and below keep the NUL bytes, at which a plain literal would end.
    s += std::string("\xFF\x52\x00\x0C\x00\x00\x00\x01\x00\x05\x04\x04\x00\x01", 14);  // COD, 5 levels, 5/3
    // Five decomposition levels make 1 + 3 x 5 = 16 subbands, with one byte for each; the length
    // 0x13 is 19, being 2 + 1 + 16.
    s += std::string("\xFF\x5C\x00\x13\x40", 5) + std::string(16, '\x48');     // QCD, no quantisation
    // The tile-part length is given as 0, which means that it runs to the end of the codestream,
    // so it needs no adjusting to the bytes that follow.
    s += std::string("\xFF\x90\x00\x0A\x00\x00\x00\x00\x00\x00\x00\x01", 12);  // SOT
    s += "\xFF\x93";                                                              // SOD
    s += std::string(64, '\0') + "\xFF\xD9";
    return s;
}

// openjpeg keeps 4 bytes per sample: the limit counts bytes, so a header whose
// samples fit the limit but whose bytes do not is refused before openjpeg
// allocates, and the process stays small.
TEST_F(JPX, DecodeLimitCountsFourBytesPerSample)
{
    // The smallest case has 16384 x 16384 = 268435456 samples, which is 1 GiB at four bytes each.
    // The largest has 14.4 billion samples, so the product below is computed in 64 bits.
    struct Case {
        std::uint32_t size;
        std::uint16_t components;
    } cases[] = {{16384, 1}, {12000, 3}, {60000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " x " + std::to_string(c.components));
        const std::uint64_t samples = std::uint64_t{c.size} * c.size * c.components;
        // Guards the premise: if the default limit were raised to these sizes, the refusal
        // expected below would no longer be the right answer.
        ASSERT_GT(samples * 4, Filter::GetDecodeLimit());
        const std::string original = HugeCodestream(c.size, c.components);
        // The decode runs in a child process so that its memory can be measured apart from this
        // one. The lambda's result is the exit code, 0 only if the decoder refused for the right
        // reason and left the data alone. The growth allowed, 512 MiB, is half of what the
        // smallest case would take if it were allocated.
        const auto use = Tavro::Test::RunLimited(
            [&] {
                std::string data = original;
                auto image = Image(c.size, c.size);
                const bool refused = Raises([&] { Filter::JPXDecode(data, *image, {}); }, Varn::ERR_PDF_STREAM_CORRUPTED,
                                            L"decode limit");
                return refused && data == original ? 0 : 1;
            },
            {std::uint64_t{512} << 20, 20});
        EXPECT_EQ(use.exitCode, 0) << use.Describe();
        // What the child added: it starts with the RSS of the test process.
        EXPECT_LT(use.maxRssKiB - use.inheritedRssKiB, 512 * 1024) << use.Describe();
    }
}

TEST_F(JPX, LosslessEncodingRoundTrips)
{
    // The space names mix device, abbreviated and calibrated forms, and the depths include the two
    // whose decoded form differs from the input, 1 and 16 bits.
    struct Case {
        const char* space;
        int components, bits;
    } cases[] = {{"DeviceGray", 1, 8}, {"RGB", 3, 8}, {"DeviceCMYK", 4, 8}, {"CalGray", 1, 1}, {"DeviceRGB", 3, 16}};
    const int w = 29, h = 17;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.space) + " " + std::to_string(c.bits));
        std::string samples;
        std::string expected;  // what decoding gives: 8 bits per sample
        if (c.bits == 8) {
            samples = expected = Smooth(w, h, c.components);
        } else if (c.bits == 16) {
            for (int i = 0; i < w * h * c.components; ++i) {
                // The multiplier spreads the values over the 16-bit range, so that both ways of
                // rounding occur. Samples are stored high byte first.
                const int v = (i * 997) % 65536;
                samples += static_cast<char>(v >> 8);
                samples += static_cast<char>(v);
                // Rounds to the nearest 8-bit value by adding the top bit of the low byte: 0x1280
                // gives 0x13, 0x127F gives 0x12. The cap is for values such as 0xFFC0, which would
                // otherwise reach 256 and wrap to 0.
                expected += static_cast<char>(std::min(255, (v >> 8) + (v >> 7 & 1)));
            }
        } else {
            for (int y = 0; y < h; ++y) {
                // One-bit rows are padded to whole bytes: 29 pixels take four bytes with three
                // bits unused. Starting a new row string each time keeps that padding out of the
                // next row.
                std::string row((w + 7) / 8, '\0');
                for (int x = 0; x < w; ++x) {
                    const bool on = (x + y) % 3 == 0;
                    if (on) row[x / 8] |= static_cast<char>(0x80 >> (x % 8));
                    // The decoder returns a byte per pixel, 0 or 255, unlike the image mask case,
                    // where it returns packed bits.
                    expected += on ? '\xff' : '\0';
                }
                samples += row;
            }
        }
        std::string data = samples;
        Filter::JPXEncode(data, w, h, c.bits, c.space, 100);
        // Bytes 4 to 7 hold the type of the JP2 signature box, so the encoder writes a full JP2
        // file, not a bare codestream.
        EXPECT_EQ(data.substr(4, 4), "jP  ");
        EXPECT_EQ(Decoded(data, w, h), expected);
    }
}

TEST_F(JPX, LossyEncodingKeepsQuality)
{
    const std::string samples = Smooth(64, 48, 3);
    std::string data = samples;
    Filter::JPXEncode(data, 64, 48, 8, "DeviceRGB", 90);
    // Quality 90 may lose detail, so the test asks for a smaller size and a minimum likeness
    // instead of equal bytes.
    EXPECT_LT(data.size(), samples.size());
    EXPECT_GE(Psnr(Decoded(data, 64, 48), samples), 40);
}

// A big picture decodes on several threads where the cores allow it; on
// one core it decodes on the caller's thread. The samples are the same.
TEST_F(JPX, APictureDecodesAlikeOnOneCoreAndOnSeveral)
{
    const int w = 640, h = 480;
    const std::string samples = Smooth(w, h, 3);
    std::string data = samples;
    Filter::JPXEncode(data, w, h, 8, "DeviceRGB", 80);
    const std::string several = Decoded(data, w, h);
    cpu_set_t all;
    CPU_ZERO(&all);
    // Starts from the cores this thread may use. In a restricted environment core 0 may not be
    // among them, and pinning to it would fail.
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    std::string one;
    // Pins a thread of its own, because affinity belongs to a thread: the test's thread keeps its
    // cores, and threads started by the pinned one inherit the single core.
    std::thread pinned([&] {
        cpu_set_t single;
        CPU_ZERO(&single);
        CPU_SET(first, &single);
        // If pinning fails, nothing is decoded and the empty string makes the assertion after the
        // join fail, rather than passing a run that was not confined to one core.
        if (sched_setaffinity(0, sizeof single, &single) == 0) one = Decoded(data, w, h);
    });
    // Must come before one is read, as the other thread writes it.
    pinned.join();
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one, several);
    EXPECT_GE(Psnr(several, samples), 35);
}

// The means of r x r blocks of 8-bit samples of n components (the last
// blocks partial), rounded.
std::string BlockMeans(const std::string& full, int w, int h, int n, int r)
{
    std::string out;
    for (int by = 0; by < h; by += r)
        for (int bx = 0; bx < w; bx += r)
            for (int c = 0; c < n; ++c) {
                // count is the number of pixels really inside the picture. For a width of 101 and
                // r = 8 the 13th block is only five pixels wide, and dividing by 64 would darken
                // it.
                int sum = 0, count = 0;
                for (int y = by; y < std::min(h, by + r); ++y)
                    for (int x = bx; x < std::min(w, bx + r); ++x, ++count)
                        sum += static_cast<unsigned char>(full[(std::size_t(y) * w + x) * n + c]);
                // Adding half the count rounds halves up: a sum of 7 over 2 pixels gives (7 + 1) /
                // 2 = 4.
                out += static_cast<char>((sum + count / 2) / count);
            }
    return out;
}

// Decoded at a lower resolution level: ceil(W / r) x ceil(H / r) samples
// close to the block means of the full picture (the opacity channel at the
// same size); a reduction that is no power of two or that the codestream
// has no level for is refused, data and dictionary unchanged.
TEST_F(JPX, ReducedDecodeGivesTheLowerResolutionLevels)
{
    // Neither side is a multiple of a reduction tested, so a decoder that rounded down would
    // return too few samples.
    const int w = 101, h = 67;
    const std::string samples = Smooth(w, h, 3);
    std::string jp2 = samples;
    Filter::JPXEncode(jp2, w, h, 8, "DeviceRGB", 100);
    for (const std::uint32_t r : {2u, 4u, 8u, 32u}) {
        SCOPED_TRACE(r);
        std::string data = jp2;
        auto s = Image(w, h);
        Filter::JPXDecode(data, *s, {}, nullptr, r);
        // Rounds up: r = 8 gives 13 x 9 samples and r = 32 gives 4 x 3. The dictionary passed in
        // still states the full 101 x 67.
        const int rw = int((w + r - 1) / r), rh = int((h + r - 1) / r);
        ASSERT_EQ(data.size(), std::size_t(rw) * rh * 3);
        if (r <= 8) {
            const std::string means = BlockMeans(samples, w, h, 3, int(r));
            EXPECT_GE(Psnr(data, means), 30);
            EXPECT_LE(MaxDifference(data, means), 10);
        } else {
            // The coarsest level is no block mean, but the picture's rise
            // to the right and downwards is still there, row by row.
            for (int y = 0; y < rh; ++y)
                for (int x = 1; x < rw; ++x)
                    EXPECT_LT(static_cast<unsigned char>(data[(std::size_t(y) * rw + x - 1) * 3]),
                              static_cast<unsigned char>(data[(std::size_t(y) * rw + x) * 3]));
            // Checks the downward rise on the first component of the first column only.
            for (int y = 1; y < rh; ++y)
                EXPECT_LT(static_cast<unsigned char>(data[std::size_t(y - 1) * rw * 3]),
                          static_cast<unsigned char>(data[std::size_t(y) * rw * 3]));
        }
    }
    {
        const std::string rgba = Fixture("jpx-rgba.jp2");
        ASSERT_FALSE(rgba.empty());
        std::string data = rgba;
        auto s = ImageStream({{"Width", Int(37)}, {"Height", Int(23)}, {"SMaskInData", Int(1)}});
        Filter::JPXDecodeExtras extras;
        Filter::JPXDecode(data, *s, {}, &extras, 2);
        // Half of 37 x 23, rounded up, is 19 x 12. The soft mask is reduced with the colour, and
        // its own dictionary must state the reduced size.
        EXPECT_EQ(data.size(), 19u * 12u * 3u);
        ASSERT_TRUE(extras.softMask);
        EXPECT_EQ(extras.softMask->Text().size(), 19u * 12u);
        EXPECT_EQ(extras.softMask->GetDictionary().Get("Width")->ToInt(), 19);
        EXPECT_EQ(extras.softMask->GetDictionary().Get("Height")->ToInt(), 12);
    }
    std::string small = Smooth(8, 8, 1);
    Filter::JPXEncode(small, 8, 8, 8, "DeviceGray", 100);  // four levels: 1/8 at most
    // The reductions 3 and 0 are no powers of two. 64 and 16 are, but lie beyond the coarsest
    // level of their picture: 32 is accepted above for the large one, and 8 below for the small
    // one.
    const struct {
        std::string data;
        int side;
        std::uint32_t r;
    } refused[] = {{jp2, w, 3}, {jp2, w, 64}, {jp2, w, 0}, {small, 8, 16}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.r);
        std::string data = c.data;
        // The row stores one side only: the large picture is told by its width and gets its own
        // height, the small one is square.
        auto s = Image(c.side, c.side == w ? h : c.side);
        const COS::Object before = *s;
        EXPECT_TRUE(Raises([&] { Filter::JPXDecode(data, *s, {}, nullptr, c.r); }, Varn::ERR_WRONG_PARAM));
        EXPECT_EQ(data, c.data);
        EXPECT_TRUE(*s == before);
    }
    std::string data = small;
    auto s = Image(8, 8);
    Filter::JPXDecode(data, *s, {}, nullptr, 8);
    // The deepest level allowed turns 8 x 8 gray pixels into a single sample, which shows that the
    // refusal of 16 is not off by one level.
    EXPECT_EQ(data.size(), 1u);
}

TEST_F(JPX, EncoderRefusesBadArgumentsLeavingDataUnchanged)
{
    // The colour family and the data's size are checked first, by the filter;
    // each parameter then by the coder's step that takes it.
    const std::string encode = "Corvane::Varn::COS::Filter::JPXEncode";
    const std::string step = "Corvane::Varn::COS::Filter::JpxStream::";
    // The row with five bytes and quality 0 is wrong in two ways and pins the order: the size
    // error must win. Elsewhere the data is long enough to pass the size check, so that the
    // intended parameter is what fails.
    struct Case {
        const char* what;
        std::string data;
        std::uint32_t w, h;
        int bits;
        const char* space;
        int quality;
        unsigned code;
        std::string function;
    } cases[] = {
        {"quality 0", std::string(6, 'x'), 3, 2, 8, "DeviceGray", 0, Varn::ERR_WRONG_PARAM, step + "SetQuality"},
        {"quality 101", std::string(6, 'x'), 3, 2, 8, "DeviceGray", 101, Varn::ERR_WRONG_PARAM, step + "SetQuality"},
        {"Indexed", std::string(6, 'x'), 3, 2, 8, "Indexed", 90, Varn::ERR_INCONSISTENCY, encode},
        {"17 bytes for 3 x 2 RGB", std::string(17, 'x'), 3, 2, 8, "DeviceRGB", 90, Varn::ERR_PDF_OBJECT_DAMAGED, encode},
        {"short data before a bad quality", std::string(5, 'x'), 3, 2, 8, "DeviceGray", 0, Varn::ERR_PDF_OBJECT_DAMAGED,
         encode},
        {"12 bits", std::string(64, 'x'), 3, 2, 12, "DeviceGray", 90, Varn::ERR_WRONG_PARAM, step + "SetBitsPerSample"},
        {"width 0", std::string(6, 'x'), 0, 2, 8, "DeviceGray", 90, Varn::ERR_WRONG_PARAM, step + "SetWidth"},
        {"height 0", std::string(6, 'x'), 3, 0, 8, "DeviceGray", 90, Varn::ERR_WRONG_PARAM, step + "SetHeight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data = c.data;
        // Catches the errors itself because the function recorded in the first entry is checked
        // along with the code.
        try {
            Filter::JPXEncode(data, c.w, c.h, c.bits, c.space, c.quality);
            ADD_FAILURE() << "nothing raised";
        } catch (const Errors& e) {
            ASSERT_FALSE(e.empty());
            EXPECT_EQ(e.front().code, Varn::GetErrorCodeName(c.code));
            // The function pointer may be null, and building a std::string from a null pointer is
            // undefined, so it is replaced by an empty text.
            EXPECT_EQ(std::string(e.front().function != nullptr ? e.front().function : ""), c.function);
        }
        EXPECT_EQ(data, c.data);
    }
}

// What we write, put into a PDF, renders in poppler and MuPDF like the samples.
TEST_F(JPX, OurJpeg2000RendersInPopplerAndMuPDF)
{
    const std::string samples = Smooth(64, 48, 3);
    std::string jp2 = samples;
    Filter::JPXEncode(jp2, 64, 48, 8, "DeviceRGB", 90);
    const std::string pdf = TinyPdf(64, 48, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode", jp2);
    // The same picture without a filter. Rendering both files with the same tool cancels out that
    // tool's own scaling and colour handling, so what differs comes from the JPEG 2000 data.
    const std::string plain = TinyPdf(64, 48, "/ColorSpace /DeviceRGB /BitsPerComponent 8", samples);
    for (const char* tool : {"pdftoppm", "mutool"}) {
        SCOPED_TRACE(tool);
        if (!HaveTool(tool)) {
            // GTEST_SKIP returns from the whole test, so the loop ends at the first missing tool.
            GTEST_SKIP() << tool << " missing";
        }
        EXPECT_GE(Psnr(Render(tool, pdf), Render(tool, plain)), 40);
    }
}

TEST_F(JPX, DamagedDataNeverCrash)
{
    // Both fixtures are 37 x 23, matching the dictionary below, so damage that spares the header
    // is not stopped by the size check. Asking for the soft mask brings the opacity path into the
    // run as well.
    for (const char* name : {"jpx-16.jp2", "jpx-rgba.jp2"})
        SurvivesDamage(Fixture(name), 300, [](std::string& d) {
            auto s = ImageStream({{"Width", Int(37)}, {"Height", Int(23)}, {"SMaskInData", Int(1)}});
            Filter::JPXDecodeExtras extras;
            Filter::JPXDecode(d, *s, {}, &extras);
        });
}

}  // namespace

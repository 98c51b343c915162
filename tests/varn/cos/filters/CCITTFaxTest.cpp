/*
 * Checks CCITTFaxDecode, CCITTFaxEncode and the FaxDecoder class. Coded data come from stored
 * files or from libtiff's coder and go through the filter and, by OwnDecode, through FaxDecoder
 * alone; both results must match the source bitmap. CCITTFaxDecode replaces the string it is
 * given, so a test that needs the coded bytes again works on a copy. The bitmaps hold 1 for black,
 * so the expected picture is inverted wherever BlackIs1 is false. Further tests cover bad
 * parameters, cut-off data, row counts that disagree with the image, and reading by other PDF
 * tools.
 */
#include <random>

#include "FaxTestUtil.h"
#include "varn/cos/filters/CCITTFax.h"
#include "varn/cos/filters/FaxDecoder.h"

using namespace FaxTest;
using namespace Corvane::Varn::COS;
using namespace Corvane::Varn::COS::Filter;

namespace {

// Builds the decode parameters. An empty list gives a dictionary without entries, which is not the
// same argument as a null pointer.
ObjectPtr Dict(std::initializer_list<std::pair<const char*, ObjectPtr>> entries)
{
    ObjectPtr d = NewObject();
    d->MakeDictionary();
    for (const auto& [key, value] : entries) d->GetDictionary().Set(key, value);
    return d;
}

// Builds a one-bit image object from which the filter takes its dimensions. Its own stream stays
// empty, because the coded bytes are passed to CCITTFaxDecode separately.
ObjectPtr Image(int width, int height)
{
    ObjectPtr image = NewObject();
    image->MakeStream("");
    image->GetDictionary().Set("Width", NewObject(width));
    image->GetDictionary().Set("Height", NewObject(height));
    image->GetDictionary().Set("BitsPerComponent", NewObject(1));
    return image;
}

// Our own decoder alone, with the result padded to the image as the filter does.
std::string OwnDecode(const std::string& data, const FaxParams& p, std::size_t height)
{
    FaxDecoder decoder(p);
    // Room for exactly height rows, filled with 0 bytes. Rows the decoder does not reach stay 0,
    // which is the padding; the returned count is checked against the room but does not shorten
    // the result.
    std::string out(decoder.RowBytes() * height, '\0');
    const std::size_t n = decoder.Decode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                                         reinterpret_cast<std::uint8_t*>(out.data()), out.size());
    EXPECT_LE(n, out.size());
    return out;
}

// A drawing with runs of every length 0 to 2600 of both colours (so every
// terminating, make-up and extended make-up code occurs), vertical edges that
// move by up to three pixels, and noise.
Bitmap TestBitmap(int width = 2611, int height = 700)
{
    // Each row is rounded up to whole bytes: 2611 pixels take 327 bytes, which leaves 5 unused
    // bits at the end of the row.
    Bitmap m{width, height, std::string(static_cast<std::size_t>((width + 7) / 8) * height, '\0')};
    // The fixed seed gives the same noise in each run.
    std::mt19937 rng(11);
    for (int y = 0; y < height; ++y) {
        if (y < 400) {
            // A white run of one length, a black run of another, then white.
            const int white = (y * 7) % 2601, black = (y * 13 + 5) % 2601;
            // The black run is clipped at the right edge. Row 399 has white 2793 % 2601 = 192 and
            // black 5192 % 2601 = 2591, so the run would end at 2783 and is cut at 2611.
            for (int x = white; x < std::min(width, white + black); ++x) m.Set(x, y, true);
        } else if (y < 600) {
            // Slanted bars: edges shift by -3..3 from row to row.
            for (int bar = 0; bar < 40; ++bar) {
                // bar % 7 - 3 is the slope: bar 0 moves three pixels to the left per row and bar 6
                // three to the right. The remainder keeps its sign, so the shift stays within -49
                // to 49 and the bar jumps back when it wraps.
                const int shift = static_cast<int>((y * (bar % 7 - 3)) % 50);
                const int x0 = bar * 60 + 25 + shift;
                // Bars are 10 to 14 pixels wide. Bar 0 can start as far left as 25 - 49 = -24,
                // hence the lower clip at 0.
                for (int x = std::max(0, x0); x < std::min(width, x0 + 10 + bar % 5); ++x) m.Set(x, y, true);
            }
        } else {
            // About one pixel in three is black, which gives mostly very short runs.
            for (int x = 0; x < width; ++x) m.Set(x, y, rng() % 3 == 0);
        }
    }
    return m;
}

// Writes one character per bit, the highest bit of each byte first, so that codes can be searched
// and cut at any bit with string functions.
std::string BitsOf(const std::string& bytes)
{
    std::string bits;
    for (char c : bytes)
        for (int i = 7; i >= 0; --i) bits.push_back(((static_cast<unsigned char>(c) >> i) & 1) ? '1' : '0');
    return bits;
}

// The reverse of BitsOf. The text is first filled up with 0 bits to whole bytes, so 13 bits become
// 16 and give 2 bytes.
std::string BytesOf(std::string bits)
{
    bits.resize((bits.size() + 7) / 8 * 8, '0');
    std::string bytes;
    for (std::size_t i = 0; i < bits.size(); i += 8) bytes.push_back(static_cast<char>(std::stoi(bits.substr(i, 8), nullptr, 2)));
    return bytes;
}

// Copies count rows from row first on into a bitmap of their own. Cutting by bytes works because
// each row starts on a byte.
Bitmap Rows(const Bitmap& m, int first, int count)
{
    return Bitmap{m.width, count, m.bits.substr(first * m.RowBytes(), count * m.RowBytes())};
}

// Group 4 with every row starting on a byte (libtiff's coder does not align
// T.6 rows): each row's codes are cut out of libtiff's coding of that row
// under the row above it. The codes of a strip end where its end-of-block
// code starts: two end-of-line codes, which no row's codes can imitate.
std::string ByteAlignedGroup4(const std::string& path, const Bitmap& m)
{
    // Codes a small bitmap as Group 4 and returns its bits up to the end-of-block code, so only
    // the codes of its rows remain.
    auto codes = [&](const Bitmap& part) {
        const std::string bits = BitsOf(LibtiffFaxEncode(path, part, COMPRESSION_CCITTFAX4, 0, FAXMODE_CLASSIC));
        return bits.substr(0, bits.find("000000000001000000000001"));
    };
    std::string out;
    std::string above;  // codes of the row above, coded as a first row
    for (int y = 0; y < m.height; ++y) {
        const std::string first = codes(Rows(m, y, 1));
        // For y = 5, rows 4 and 5 are coded as a two-row image. Its bits begin with row 4 coded as
        // a first row, which is exactly what above holds, and what follows is row 5 coded against
        // row 4.
        std::string row = y == 0 ? first : codes(Rows(m, y - 1, 2)).substr(above.size());
        // Must be the row coded as a first row and not the codes just cut out, since the next pair
        // of rows will start with this form.
        above = first;
        // Fills the row with 0 bits so that the next one starts on a byte: 21 bits become 24.
        row.resize((row.size() + 7) / 8 * 8, '0');
        out += row;
    }
    return BytesOf(out + "000000000001000000000001");
}

// Takes its set-up from CodecFixture and adds nothing but the suite name.
class CCITTFaxTest : public CodecFixture {};

TEST_F(CCITTFaxTest, DecodesTheCorpusGroup4Image)
{
    const Bitmap expected = ReadPbm(DataPath("ccitt-g4-320x240.pbm"));  // 1 black
    const std::string encoded = ReadFile(DataPath("ccitt-g4-320x240.bin"));
    ASSERT_EQ(expected.width, 320);
    ASSERT_EQ(expected.height, 240);

    std::string data = encoded;
    CCITTFaxDecode(*Image(320, 240), data,
                   Dict({{"K", NewObject(-1)}, {"Columns", NewObject(320)}, {"Rows", NewObject(240)},
                         {"BlackIs1", NewObject(false)}}),
                   {});
    EXPECT_TRUE(SamePixels(expected.Inverted(), data));

    // The same settings for FaxDecoder. blackIs1 keeps its default, and the inverted picture
    // expected below shows that this default makes black 0.
    FaxParams p;
    p.k = -1;
    p.columns = 320;
    p.rows = 240;
    EXPECT_TRUE(SamePixels(expected.Inverted(), OwnDecode(encoded, p, 240)));
}

// Derives the decode parameters from the tags of each TIFF strip. Rows is given to neither
// decoder, so the height comes from the image object and from the buffer of OwnDecode.
TEST_F(CCITTFaxTest, DecodesImageMagickFaxFiles)
{
    const Bitmap expected = ReadPbm(DataPath("fax-source.pbm"));
    for (const char* file : {"fax-g4.tif", "fax-g3.tif"}) {
        const Strip strip = ReadStrip(DataPath(file));
        ASSERT_EQ(strip.width, static_cast<std::uint32_t>(expected.width)) << file;
        FaxParams p;
        // K is negative for Group 4, 0 for purely one-dimensional rows and positive for mixed
        // rows. In PDF the size of a positive K does not matter to a decoder, so 2 stands for any
        // of them.
        p.k = strip.compression == COMPRESSION_CCITTFAX4 ? -1 : (strip.t4Options & GROUP3OPT_2DENCODING) ? 2 : 0;
        p.endOfLine = p.k >= 0;  // TIFF Group 3 rows carry end-of-line codes
        // With this option the coder puts fill bits before an end-of-line code so that the code
        // ends on a byte boundary, which the decoder has to expect.
        p.encodedByteAlign = (strip.t4Options & GROUP3OPT_FILLBITS) != 0;
        p.columns = expected.width;
        for (bool blackIs1 : {true, false}) {
            p.blackIs1 = blackIs1;
            const Bitmap want = blackIs1 ? expected : expected.Inverted();
            std::string data = strip.data;
            CCITTFaxDecode(*Image(expected.width, expected.height), data,
                           Dict({{"K", NewObject(p.k)}, {"EndOfLine", NewObject(p.endOfLine)},
                                 {"EncodedByteAlign", NewObject(p.encodedByteAlign)},
                                 {"Columns", NewObject(p.columns)}, {"BlackIs1", NewObject(blackIs1)}}),
                           {});
            EXPECT_TRUE(SamePixels(want, data)) << file << " BlackIs1 " << blackIs1;
            EXPECT_TRUE(SamePixels(want, OwnDecode(strip.data, p, expected.height))) << file << " own";
        }
    }
}

// libtiff's coder in each of the forms PDF allows, decoded by the filter and
// by our own decoder alone.
TEST_F(CCITTFaxTest, DecodesEveryCodingVariant)
{
    const Bitmap bitmap = TestBitmap();
    // Pairs the settings for libtiff's coder (compression, t4Options, faxMode) with the decode
    // parameters that describe its output. The two halves must agree, or the decoder is told to
    // expect another form than it gets.
    struct Variant {
        const char* name;
        int compression;
        std::uint32_t t4Options;
        int faxMode;
        FaxParams params;
    };
    auto params = [](std::int64_t k, bool eol, bool align, bool eob) {
        FaxParams p;
        p.k = k;
        p.endOfLine = eol;
        p.encodedByteAlign = align;
        p.endOfBlock = eob;
        return p;
    };
    // In T.4 the classic mode writes end-of-line codes, so endOfLine is true there and false with
    // FAXMODE_NOEOL. FAXMODE_NORTC leaves out the closing codes, so endOfBlock is false and Rows
    // has to tell where the image ends. K is 4 in one mixed entry and 1 in the other, as any
    // positive value means the same coding.
    const std::vector<Variant> variants = {
        {"T.6", COMPRESSION_CCITTFAX4, 0, FAXMODE_CLASSIC, params(-1, false, false, true)},
        {"T.6 byte-aligned", COMPRESSION_CCITTFAX4, 0, FAXMODE_BYTEALIGN, params(-1, false, true, true)},
        {"T.4 1-D", COMPRESSION_CCITTFAX3, 0, FAXMODE_CLASSIC, params(0, true, false, true)},
        {"T.4 1-D without end-of-line codes", COMPRESSION_CCITTFAX3, 0, FAXMODE_NOEOL, params(0, false, false, true)},
        {"T.4 1-D byte-aligned without end-of-line codes", COMPRESSION_CCITTFAX3, 0, FAXMODE_NOEOL | FAXMODE_BYTEALIGN,
         params(0, false, true, true)},
        {"T.4 1-D without end of block", COMPRESSION_CCITTFAX3, 0, FAXMODE_NORTC, params(0, true, false, false)},
        {"T.4 1-D byte-aligned", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, FAXMODE_CLASSIC, params(0, true, true, true)},
        {"T.4 2-D", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, FAXMODE_CLASSIC, params(4, true, false, true)},
        {"T.4 2-D byte-aligned", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, FAXMODE_CLASSIC,
         params(1, true, true, true)},
    };
    for (const Variant& v : variants) {
        // Only the byte-aligned T.6 entry takes this branch; the aligned T.4 entries are coded by
        // libtiff itself.
        const std::string encoded = v.faxMode == FAXMODE_BYTEALIGN && v.compression == COMPRESSION_CCITTFAX4
                                        ? ByteAlignedGroup4(dir + "variant.tif", bitmap)
                                        : LibtiffFaxEncode(dir + "variant.tif", bitmap, v.compression, v.t4Options, v.faxMode);
        ASSERT_FALSE(encoded.empty()) << v.name;
        FaxParams p = v.params;
        // Columns and Rows depend on the bitmap and not on the variant, so they are filled in
        // here.
        p.columns = bitmap.width;
        p.rows = bitmap.height;
        for (bool blackIs1 : {true, false}) {
            p.blackIs1 = blackIs1;
            const Bitmap want = blackIs1 ? bitmap : bitmap.Inverted();
            std::string data = encoded;
            CCITTFaxDecode(*Image(bitmap.width, bitmap.height), data,
                           Dict({{"K", NewObject(p.k)}, {"EndOfLine", NewObject(p.endOfLine)},
                                 {"EncodedByteAlign", NewObject(p.encodedByteAlign)},
                                 {"Columns", NewObject(p.columns)}, {"Rows", NewObject(p.rows)},
                                 {"EndOfBlock", NewObject(p.endOfBlock)}, {"BlackIs1", NewObject(blackIs1)}}),
                           {});
            EXPECT_TRUE(SamePixels(want, data)) << v.name << " BlackIs1 " << blackIs1;
            EXPECT_TRUE(SamePixels(want, OwnDecode(encoded, p, bitmap.height))) << v.name << " own";
        }
    }
}

TEST_F(CCITTFaxTest, CutOffDataArePadded)
{
    // 300 pixels take 38 bytes per row, so the full result has 7600 bytes.
    const Bitmap bitmap = TestBitmap(300, 200);
    const std::string encoded = LibtiffFaxEncode(dir + "cut.tif", bitmap, COMPRESSION_CCITTFAX4, 0, FAXMODE_CLASSIC);
    // Half of the coded bytes: the data stop without an end-of-block code, and possibly inside a
    // row.
    const std::string cut = encoded.substr(0, encoded.size() / 2);
    FaxParams p;
    p.k = -1;
    p.columns = 300;
    // With 1 for black the result can be compared with the bitmap directly, and the 0 bytes of the
    // padding read as white.
    p.blackIs1 = true;
    const std::size_t rowBytes = bitmap.RowBytes();

    std::string data = cut;
    CCITTFaxDecode(*Image(300, 200), data, Dict({{"K", NewObject(-1)}, {"Columns", NewObject(300)}, {"BlackIs1", NewObject(true)}}), {});
    const std::string own = OwnDecode(cut, p, 200);
    for (const std::string& result : {data, own}) {
        // A fatal check, because the substr calls below would throw on a result that is too short.
        ASSERT_EQ(result.size(), rowBytes * 200);
        // The first rows are there, the last ones are 0 bytes.
        EXPECT_EQ(result.substr(0, rowBytes * 20), bitmap.bits.substr(0, rowBytes * 20));
        EXPECT_EQ(result.substr(rowBytes * 199), std::string(rowBytes, '\0'));
    }
}

TEST_F(CCITTFaxTest, ParameterErrorsLeaveDataUnchanged)
{
    struct Case {
        const char* name;
        // Spoils one entry of an otherwise valid image or parameter dictionary, so the error can
        // be traced to that entry.
        std::function<void(Object&, ObjectPtr&)> change;
        const char* code;
    };
    // A missing entry and one of the wrong type can give different codes: without BitsPerComponent
    // the stream counts as corrupted, while a name in its place is a syntax error.
    const std::vector<Case> cases = {
        {"BitsPerComponent 8", [](Object& i, ObjectPtr&) { i.GetDictionary().Set("BitsPerComponent", NewObject(8)); },
         "Varn::ERR_IMG_UNRECOGNIZED_FORMAT"},
        {"no BitsPerComponent", [](Object& i, ObjectPtr&) { i.GetDictionary().Remove("BitsPerComponent"); },
         "Varn::ERR_PDF_STREAM_CORRUPTED"},
        {"BitsPerComponent a name", [](Object& i, ObjectPtr&) { i.GetDictionary().Set("BitsPerComponent", NewName("One")); },
         "Varn::ERR_PDF_SYNTAX"},
        {"no Width", [](Object& i, ObjectPtr&) { i.GetDictionary().Remove("Width"); }, "Varn::ERR_PDF_OBJECT_DAMAGED"},
        {"Width a name", [](Object& i, ObjectPtr&) { i.GetDictionary().Set("Width", NewName("W")); }, "Varn::ERR_PDF_SYNTAX"},
        {"Height 0", [](Object& i, ObjectPtr&) { i.GetDictionary().Set("Height", NewObject(0)); },
         "Varn::ERR_PDF_OBJECT_DAMAGED"},
        {"Rows beyond any image", [](Object&, ObjectPtr& p) { p->GetDictionary().Set("Rows", NewObject(1LL << 40)); },
         "Varn::ERR_PDF_OBJECT_DAMAGED"},
        {"Rows negative", [](Object&, ObjectPtr& p) { p->GetDictionary().Set("Rows", NewObject(-1)); },
         "Varn::ERR_PDF_OBJECT_DAMAGED"},
        {"Columns 0", [](Object&, ObjectPtr& p) { p->GetDictionary().Set("Columns", NewObject(0)); },
         "Varn::ERR_PDF_OBJECT_DAMAGED"},
        {"BlackIs1 a number", [](Object&, ObjectPtr& p) { p->GetDictionary().Set("BlackIs1", NewObject(1)); },
         "Varn::ERR_INCONSISTENCY"},
        {"indirect K without document", [](Object&, ObjectPtr& p) { p->GetDictionary().Set("K", NewObject(ObjID(3, 0))); },
         "Varn::ERR_PDF_SYNTAX"},
        {"beyond the decode limit", [](Object& i, ObjectPtr&) {
             // Each value still fits a 32-bit int, but together they make 4e18 pixels, so it is
             // the size of the image that is refused here.
             i.GetDictionary().Set("Width", NewObject(2'000'000'000));
             i.GetDictionary().Set("Height", NewObject(2'000'000'000));
         }, "Varn::ERR_PDF_STREAM_CORRUPTED"},
    };
    const std::string encoded = ReadFile(DataPath("ccitt-g4-320x240.bin"));
    for (const Case& c : cases) {
        // Made anew for each case, so that changes do not add up from one case to the next.
        ObjectPtr image = Image(320, 240);
        ObjectPtr params = Dict({{"K", NewObject(-1)}, {"Columns", NewObject(320)}});
        c.change(*image, params);
        std::string data = encoded;
        EXPECT_EQ(CodeOf([&] { CCITTFaxDecode(*image, data, params, {}); }), c.code) << c.name;
        // After an error the caller must still have the coded bytes. Comparing inside EXPECT_TRUE
        // keeps binary data out of the failure message.
        EXPECT_TRUE(data == encoded) << c.name;
    }

    // An image mask is one bit without BitsPerComponent; inline-image keys work.
    ObjectPtr mask = NewObject();
    mask->MakeDictionary();
    // W, H and IM are the inline-image short forms of Width, Height and ImageMask. This object is
    // a plain dictionary and not a stream.
    mask->GetDictionary().Set("W", NewObject(320));
    mask->GetDictionary().Set("H", NewObject(240));
    mask->GetDictionary().Set("IM", NewObject(true));
    std::string data = encoded;
    CCITTFaxDecode(*mask, data, Dict({{"K", NewObject(-1)}, {"Columns", NewObject(320)}}), {});
    EXPECT_TRUE(SamePixels(ReadPbm(DataPath("ccitt-g4-320x240.pbm")).Inverted(), data));
}

// Rows above Height: libtiff's strip follows Rows, so the result has Rows
// rows; our own decoder still gives Height rows.
TEST_F(CCITTFaxTest, RowsAboveHeight)
{
    const std::string encoded = ReadFile(DataPath("ccitt-g4-320x240.bin"));
    std::string full = encoded;
    CCITTFaxDecode(*Image(320, 240), full, Dict({{"K", NewObject(-1)}, {"Columns", NewObject(320)}}), {});
    // 320 one-bit pixels take 40 bytes per row. The length is checked here because full is the
    // reference for the next decode.
    ASSERT_EQ(full.size(), 40u * 240);
    std::string taller = encoded;
    CCITTFaxDecode(*Image(320, 200), taller,
                   Dict({{"K", NewObject(-1)}, {"Columns", NewObject(320)}, {"Rows", NewObject(240)}}), {});
    EXPECT_TRUE(taller == full);

    // libtiff finds no row here; our decoder's result is cut to Height.
    std::string own = "\x83\x83";
    CCITTFaxDecode(*Image(8, 1), own,
                   Dict({{"K", NewObject(0)}, {"EndOfLine", NewObject(true)}, {"Columns", NewObject(8)},
                         {"Rows", NewObject(2)}}),
                   {});
    // 0x83 is 1000 0011, the code for white 3 followed by the code for black 5, which fills the 8
    // columns. With black as 0 the row is 111 00000, or E0, and Height 1 keeps only the first of
    // the two rows.
    EXPECT_EQ(own, std::string("\xE0", 1));
}

// Rows far above Height and above anything the data could hold (no row is
// coded in less than one bit): the result has room only for rows the data
// can hold, not for every row Rows names, and is what those rows decode to.
TEST_F(CCITTFaxTest, RowsBeyondTheDataMakeNoRoom)
{
    const std::string encoded = ReadFile(DataPath("ccitt-g4-320x240.bin"));
    // The most rows the data can hold, as libtiff decodes them.
    const auto held = std::int64_t(encoded.size()) * 8;
    std::string full = encoded;
    CCITTFaxDecode(*Image(320, 200), full,
                   Dict({{"K", NewObject(-1)}, {"Columns", NewObject(320)}, {"Rows", NewObject(held)}}), {});
    // This reference does have room for each row that Rows names, at 40 bytes a row, since Rows is
    // no more than the data could hold.
    ASSERT_EQ(full.size(), std::size_t(held) * 40);
    Tavro::Test::Limits limits;
    // 96 MiB is far below the 400 MB that all the named rows would need, so making room for them
    // would break the limit.
    limits.memoryBytes = 96ull << 20;
    const auto result = Tavro::Test::RunLimited(
        [&] {
            std::string data = encoded;
            // 10,000,000 rows of 40 bytes: 400 MB, within the decode limit.
            CCITTFaxDecode(*Image(320, 200), data,
                           Dict({{"K", NewObject(-1)}, {"Columns", NewObject(320)}, {"Rows", NewObject(10'000'000)}}),
                           {});
            // The comparison takes place inside the limited run and leaves it as a number, 0 for
            // equal and 2 for different.
            return data == full ? 0 : 2;
        },
        limits);
    EXPECT_TRUE(result.WithinLimits(limits)) << result.Describe();
}

TEST_F(CCITTFaxTest, OwnDecoderTakesOverWhenLibtiffFails)
{
    // Two one-dimensional rows (white 3, black 5) without the end-of-line
    // codes that EndOfLine promises: libtiff finds no row, our decoder both.
    const std::string data = "\x83\x83";
    ObjectPtr params = Dict({{"K", NewObject(0)}, {"EndOfLine", NewObject(true)}, {"Columns", NewObject(8)}});
    std::string out = data;
    // Rows is absent, so Height sets the size of the result: two decoded rows and one 0 byte. As
    // BlackIs1 is absent too, that padded row reads as black.
    CCITTFaxDecode(*Image(8, 3), out, params, {});
    EXPECT_EQ(out, std::string("\xE0\xE0\x00", 3));  // the missing row is padded

    // Columns beyond what our decoder handles are an error there.
    std::string wide = data;
    // params is shared with the first half of the test, so K and EndOfLine stay as they were and
    // only the width changes.
    params->GetDictionary().Set("Columns", NewObject(40000));
    EXPECT_EQ(CodeOf([&] { CCITTFaxDecode(*Image(40000, 2), wide, params, {}); }), "Varn::ERR_PDF_OBJECT_DAMAGED");
    EXPECT_TRUE(wide == data);
}

// Without DecodeParms the data are one-dimensional T.4 rows of 1728 pixels
// without end-of-line codes, ended by the end-of-block codes, 0 bits black.
TEST_F(CCITTFaxTest, AbsentDecodeParmsMeanAStandardFaxLine)
{
    // 1728 is the default of Columns, so the bitmap must have this width for decoding without
    // parameters to find the row ends.
    const Bitmap bitmap = TestBitmap(1728, 40);
    const std::string encoded = LibtiffFaxEncode(dir + "default.tif", bitmap, COMPRESSION_CCITTFAX3, 0, FAXMODE_NOEOL);
    ASSERT_FALSE(encoded.empty());
    // A null pointer and a dictionary without entries must lead to the same defaults.
    for (const ObjectPtr& params : {ObjectPtr(), Dict({})}) {
        std::string data = encoded;
        CCITTFaxDecode(*Image(1728, 40), data, params, {});
        EXPECT_TRUE(SamePixels(bitmap.Inverted(), data)) << (params ? "empty dictionary" : "no dictionary");
    }
}

TEST_F(CCITTFaxTest, EncodeRoundTripsAndChecksItsInput)
{
    // 77 pixels take 10 bytes with 3 unused bits, which tests the row ends. Heights of 50 and 120
    // stay in the part of TestBitmap with one black run per row, which Group 4 codes compactly;
    // this matters for the size check below.
    for (const Bitmap& bitmap : {TestBitmap(77, 50), TestBitmap(2611, 120), ReadPbm(DataPath("fax-source.pbm"))}) {
        std::string data = bitmap.bits;
        // Starts out null; the encoder creates the dictionary that describes its output, and the
        // decode below uses it as it is.
        ObjectPtr params;
        CCITTFaxEncode(params, data, bitmap.width, bitmap.height, 1);
        ASSERT_TRUE(params && params->IsDictionary());
        const Dictionary& d = params->GetDictionary();
        EXPECT_EQ(d.Get("K")->ToInt(), -1);
        EXPECT_EQ(d.Get("Columns")->ToInt(), bitmap.width);
        EXPECT_EQ(d.Get("Rows")->ToInt(), bitmap.height);
        // The coder treats 1 as black, and BlackIs1 true makes the decoder do the same, so bits
        // come back as they went in.
        EXPECT_TRUE(d.Get("BlackIs1")->ToBoolean());
        EXPECT_LT(data.size(), bitmap.bits.size());
        // Keeps the coded bytes for OwnDecode, because the filter is about to replace data with
        // pixels.
        const std::string encoded = data;
        CCITTFaxDecode(*Image(bitmap.width, bitmap.height), data, params, {});
        EXPECT_TRUE(SamePixels(bitmap, data)) << bitmap.width;
        FaxParams p;
        p.k = -1;
        p.columns = bitmap.width;
        p.rows = bitmap.height;
        p.blackIs1 = true;
        EXPECT_TRUE(SamePixels(bitmap, OwnDecode(encoded, p, bitmap.height))) << bitmap.width << " own";
    }

    std::string data(10, '\0');
    ObjectPtr params;
    // 9 pixels take 2 bytes per row, so 8 rows need 16 bytes and the 10 given are too few.
    EXPECT_EQ(CodeOf([&] { CCITTFaxEncode(params, data, 9, 8, 1); }), "Varn::ERR_PDF_OBJECT_DAMAGED");
    // Ten bytes are enough for 8 by 1 pixels even at 8 bits each, so the refusal is about the last
    // argument, which is 1 in the calls that succeed.
    EXPECT_EQ(CodeOf([&] { CCITTFaxEncode(params, data, 8, 1, 8); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { CCITTFaxEncode(params, data, 0, 1, 1); }), "Varn::ERR_WRONG_PARAM");
    // The failed calls must leave both the data and the null params as they were.
    EXPECT_EQ(data, std::string(10, '\0'));
    EXPECT_FALSE(params);
}

// Our Group 4 stream in a PDF, read back by poppler and MuPDF. The encoder
// takes image samples (DeviceGray: 0 black) and BlackIs1 true gives them back
// unchanged, so the page shows black where a sample is 0.
TEST_F(CCITTFaxTest, EncodedStreamsDecodeInOtherReaders)
{
    const Bitmap samples = ReadPbm(DataPath("fax-source.pbm")).Inverted();  // 0 black
    std::string encoded = samples.bits;
    ObjectPtr params;
    CCITTFaxEncode(params, encoded, samples.width, samples.height, 1);
    const std::string path = dir + "g4.pdf";
    // Repeats as PDF text the entries that the round-trip test checks in the encoder's dictionary.
    // They must stay in step, or the readers would decode with the wrong settings.
    const std::string parms = "<< /K -1 /Columns " + std::to_string(samples.width) + " /Rows " +
                              std::to_string(samples.height) + " /BlackIs1 true >>";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // another program opens it.
    std::ofstream(path, std::ios::binary) << ImagePdf(samples.width, samples.height, 1, "CCITTFaxDecode", parms, encoded);

    // Counts the readers found on this machine. One is enough for a result, and the test is
    // skipped only when there is none.
    int tools = 0;
    if (HaveTool("pdfimages")) {
        ++tools;
        std::string kind, pbm;
        int w = 0, h = 0;
        ASSERT_TRUE(PopplerImage(path, kind, w, h, pbm));
        ASSERT_EQ(kind, "P4");  // 1 black
        ASSERT_EQ(w, samples.width);
        ASSERT_EQ(h, samples.height);
        // The P4 format has 1 for black and the samples have 0, hence the inversion.
        EXPECT_TRUE(SamePixels(samples.Inverted(), pbm)) << "poppler";
    }
    if (HaveTool("mutool")) {
        ++tools;
        int w = 0, h = 0;
        const std::string grey = MupdfRender(path, w, h);
        // The sizes are fatal checks because the loop below indexes both pictures with the same
        // coordinates.
        ASSERT_EQ(w, samples.width);
        ASSERT_EQ(h, samples.height);
        // Copied only for its size; the loop sets each pixel anew. Grey values from 128 up count
        // as white, which is 1 in the samples, so no inversion is needed here.
        Bitmap rendered = samples;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) rendered.Set(x, y, static_cast<unsigned char>(grey[y * w + x]) >= 128);
        EXPECT_TRUE(SamePixels(samples, rendered.bits)) << "MuPDF";
    }
    if (tools == 0) GTEST_SKIP() << "neither pdfimages nor mutool";
}

}  // namespace

// The inline-image stages of the content pipelines: the decoder that undoes
// an image's filters and the encoder that codes a raw image.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bast/Error.h"
#include "bast/Strings.h"
#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/Content.h"
#include "varn/cos/ContentCoding.h"
#include "varn/cos/ContentReader.h"
#include "varn/cos/ContentWriter.h"
#include "varn/cos/Services.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/LZW.h"
#include "varn/io/Buffers.h"

using namespace Corvane;
using namespace Corvane::Varn;
using namespace Corvane::Varn::COS;

namespace content_coding_test {

using Tavro::Test::CodeOf;
using Tavro::Test::kNone;

// The codecs need the library's services.
class ContentStage : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests share one initialised library and
    // none of them may shut it down itself.
    static void SetUpTestSuite()
    {
        // Initialize hands its failures back as a list instead of a code, and an empty list means
        // success. The ASSERT prints the whole list, because without the services the later tests
        // would fail in ways that hide the cause.
        const Bast::Errors e = COS::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr);
        ASSERT_TRUE(e.empty()) << Bast::U16ToU8(e.ToString(true));
    }
    static void TearDownTestSuite() { COS::UnInitialize(); }
};

// Stands at the far end of a stage chain and keeps the operators in the order they arrive. The
// tests read both what a stage passed on and, from an empty list, that it passed on nothing.
class Recorder : public Content::Consumer {
public:
    bool Consume(const Content::Operator& op) override
    {
        ops.push_back(op);
        return true;
    }
    std::vector<Content::Operator> ops;
};

// Turns content-stream text into operators with the real reader, so the test images have the same
// shape as parsed ones.
std::vector<Content::Operator> Tokenize(const std::string& bytes)
{
    // Declared before the reader and so destroyed after it, which keeps the text alive for the
    // whole enumeration.
    auto text = std::make_shared<std::string>(bytes);
    Content::Reader reader(7, false, std::make_shared<IO::ConstStringBuffer>(*text));
    Recorder rec;
    reader.Enumerate(rec);
    // A member of a local object is not moved implicitly on return, so without std::move the
    // vector would be copied.
    return std::move(rec.ops);
}

// An inline image with the entries written as in a content stream and the
// given data.
Content::Operator Image(const std::string& entries, const std::string& data)
{
    // The data between ID and EI are only a placeholder. The real bytes are put in afterwards, so
    // test data may hold any byte values, even an EI, without ending the image early in the
    // tokenizer.
    std::vector<Content::Operator> ops = Tokenize("BI " + entries + " ID ~>\r\nEI ");
    EXPECT_EQ(ops.size(), 1u);
    // If the text did not give an operator, at(0) throws and ends the test, where an unchecked
    // index would read past the vector. The EXPECT before it does not stop the function.
    Content::Operator op = ops.at(0);
    // An inline image carries two operands in fixed order: the dictionary of entries at 0 and the
    // data string at 1.
    op.operands.at(1)->Text() = data;
    return op;
}

// Writes the operators through the real content writer. The buffer is built on the local string,
// which therefore holds the written bytes when it is returned.
std::string Bytes(const std::vector<Content::Operator>& ops)
{
    std::string out;
    Content::Writer writer(7, std::make_shared<IO::StringBuffer>(out));
    for (const auto& op : ops) writer.Consume(op);
    return out;
}

// The entries of an image as the content writer puts them between "BI" and "ID".
std::string Entries(const Content::Operator& image)
{
    // The data are replaced by one fixed letter, so the written text depends on the entries alone
    // and two images can be compared whatever their samples are.
    Content::Operator shown = image;
    shown.operands.at(1)->Text() = "x";
    const std::string bytes = Bytes({shown});
    // The first "ID " ends the entries, so no test entry may contain that text itself. For "BI /W
    // 1 ID x" it is found at 8, and the 5 characters from position 3 give "/W 1 ", with the
    // trailing space that the expected strings of the tests also carry.
    const std::size_t id = bytes.find("ID ");
    return bytes.substr(3, id == std::string::npos ? std::string::npos : id - 3);
}

std::string Data(const Content::Operator& image) { return image.operands.at(1)->Text(); }

// The filter encoders change their argument in place. Taking the data by value leaves the caller's
// string as it was, so one plain text can feed several encoders.
template <class F>
std::string Coded(F encode, std::string data)
{
    encode(data);
    return data;
}

// Gives repeatable, varied sample bytes: index 0 gives 0, 1 gives 37, and 7 gives 259 + 1 = 260,
// which the mask cuts to 4. A constant fill would not show samples that were lost or swapped.
std::string Ramp(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t k = 0; k < n; ++k) s[k] = static_cast<char>((k * 37 + k / 7) & 0xFF);
    return s;
}

// Runs a stage over one operator; what reached the far side into *out.
template <class Stage>
std::string RunStage(Stage& stage, Recorder& rec, const Content::Operator& op, Content::Operator* out,
                     Bast::Errors* raised)
{
    const std::string code = CodeOf([&] { stage.Consume(op); }, raised);
    // *out is written only when the stage raised nothing and something was recorded. After a
    // refusal it keeps the value the caller gave it.
    if (code == kNone && !rec.ops.empty()) *out = rec.ops.back();
    return code;
}

TEST_F(ContentStage, DecoderUndoesTheFiltersAnImageNames)
{
    const std::string abc = "ABC";
    const std::string hex = Coded(Filter::ASCIIHexEncode, abc);
    // Hex is applied first and ASCII85 last, so a decoder must undo ASCII85 first. The matching
    // filter list is therefore [/A85 /AHx], the reverse of the coding order.
    const std::string hex85 = Coded(Filter::ASCII85Encode, hex);
    const std::string flate = Coded(Filter::FlateEncode, abc);
    const std::string flateHex = Coded(Filter::ASCIIHexEncode, flate);
    const std::string lzw = Coded(Filter::LZWEncode, abc);
    const std::string rl = Coded(Filter::RunLengthEncode, abc);
    // The version is the minor number of the PDF version, so 1 stands for 1.1 and 7 for 1.7. With
    // an error code expected, result and kept are left empty and are not compared.
    struct Case {
        const char* what;
        std::string entries;
        std::string data;
        bool strict;
        std::int32_t version;
        std::string code;
        std::string result;   // the data that went on
        std::string kept;     // the entries that went on
    };
    // Three pixels of 8-bit gray in one row take 3 bytes, the length of "ABC".
    const std::string wh = "/W 3 /H 1 /BPC 8 /CS /G";
    // After decoding, the filter and its parameters are gone from the entries under whichever key
    // they stood. Two cases keep theirs: empty data go on with the filter still named, and
    // parameters without a filter stay. A filter value that is neither name nor array counts as no
    // filter, yet its entry is dropped. Flate below 1.2 is refused only in strict mode.
    const std::vector<Case> cases = {
        {"full key and name", wh + " /Filter /ASCIIHexDecode", hex, false, 7, kNone, abc, wh},
        {"abbreviations", "/F /AHx " + wh, hex, false, 7, kNone, abc, wh},
        {"array in list order", wh + " /F [/A85 /AHx]", hex85, false, 7, kNone, abc, wh},
        {"array of one", wh + " /F [/RL]", rl, false, 7, kNone, abc, wh},
        {"LZW", wh + " /F /LZWDecode /DecodeParms << /EarlyChange 1 >>", lzw, false, 7, kNone, abc, wh},
        {"Flate with a parameter dictionary", wh + " /F /Fl /DP << /Predictor 1 >>", flate, false, 7, kNone, abc, wh},
        {"parameters under their third key", wh + " /F [/AHx /Fl] /DecodeParams [null << /Predictor 1 >>]",
         flateHex, false, 7, kNone, abc, wh},
        {"Flate before 1.2, tolerant", wh + " /F /Fl", flate, false, 1, kNone, abc, wh},
        {"Flate before 1.2, strict", wh + " /F /Fl", flate, true, 1, "Varn::ERR_PDF_OBJECT_DAMAGED", "", ""},
        {"Flate at 1.2, strict", wh + " /F /Fl", flate, true, 2, kNone, abc, wh},
        {"a filter value of no list kind: no filters", wh + " /F 5", "raw", false, 7, kNone, "raw", wh},
        {"empty data pass as they are", wh + " /F /AHx", "", false, 7, kNone, "", wh + " /F /AHx"},
        {"no filter: parameters stay", wh + " /DP << /K -1 >>", "raw", false, 7, kNone, "raw",
         wh + " /DP << /K -1 >>"},
        {"more parameters than filters", wh + " /F /AHx /DP [null null]", hex, false, 7, "Varn::ERR_PDF_SYNTAX", "",
         ""},
        {"parameters of no list kind", wh + " /F /AHx /DP 4", hex, false, 7, "Varn::ERR_PDF_SYNTAX", "", ""},
        {"a filter that is no name", wh + " /F [/AHx 5] /DP [null null]", hex, false, 7, "Varn::ERR_PDF_SYNTAX", "",
         ""},
        {"an unknown filter", wh + " /F /Foo", hex, false, 7, "Varn::ERR_PDF_SYNTAX", "", ""},
        {"JBIG2 is no inline-image filter", wh + " /F /JBIG2Decode", hex, false, 7, "Varn::ERR_PDF_SYNTAX", "", ""},
        {"Crypt neither", wh + " /F /Crypt", hex, false, 7, "Varn::ERR_PDF_SYNTAX", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Content::Operator given = Image(c.entries, c.data);
        // Taken before the stage runs, as the reference for the checks that the input operator
        // stays unchanged.
        const Content::Operator before = given;
        Recorder rec;
        Content::Decoder decoder(c.strict, c.version, rec);
        Content::Operator out;
        Bast::Errors raised;
        // An ASSERT, because the checks below read the raised list or the recorded operator, and
        // which of them is filled depends on this code.
        ASSERT_EQ(RunStage(decoder, rec, given, &out, &raised), c.code);
        // The operator given is never touched.
        EXPECT_TRUE(*given.operands[0] == *before.operands[0]);
        EXPECT_EQ(Data(given), Data(before));
        if (c.code != kNone) {
            EXPECT_TRUE(rec.ops.empty());
            // The last entry of the raised list must name the stage's own method. STREQ compares
            // the characters, since comparing two C strings with EQ would compare pointers.
            EXPECT_STREQ(raised.back().function, "Corvane::Varn::COS::Content::Decoder::Consume");
            continue;
        }
        ASSERT_EQ(rec.ops.size(), 1u);
        EXPECT_EQ(Data(out), c.result);
        // The expected entries take the same way through reader and writer, so differences in
        // spacing between the test text and the written form do not matter.
        EXPECT_EQ(Entries(out), Entries(Image(c.kept, "x")));
    }
}

// An operator that is no inline image goes through unchanged, while an image record must have
// exactly the shape dictionary, then data string. Both stages make that check.
TEST_F(ContentStage, DecoderOtherOperatorsPassAndBadImageRecordsAreRefused)
{
    Recorder rec;
    Content::Decoder decoder(false, 7, rec);
    EXPECT_TRUE(decoder.Consume(Content::Operator("q")));
    ASSERT_EQ(rec.ops.size(), 1u);
    EXPECT_EQ(rec.ops[0].keyword, "q");

    // One record lacks the data operand, the other has both operands in the wrong order.
    Content::Operator one(Content::Operator::kInlineImage, {NewDictionary()});
    Content::Operator swapped(Content::Operator::kInlineImage, {NewString("x"), NewDictionary()});
    for (const Content::Operator* op : {&one, &swapped}) {
        Bast::Errors raised;
        EXPECT_EQ(CodeOf([&] { decoder.Consume(*op); }, &raised), "Varn::ERR_WRONG_PARAM");
        EXPECT_STREQ(raised.back().function, "Corvane::Varn::COS::Content::Decoder::Consume");
        Content::Encoder encoder(7, {}, rec);
        EXPECT_EQ(CodeOf([&] { encoder.Consume(*op); }, &raised), "Varn::ERR_WRONG_PARAM");
        EXPECT_STREQ(raised.back().function, "Corvane::Varn::COS::Content::Encoder::Consume");
    }
    // Still only the "q" from above: none of the four refused calls passed anything on.
    EXPECT_EQ(rec.ops.size(), 1u);
}

TEST_F(ContentStage, EncoderChoosesTheFilterByDepthFamilyModeAndVersion)
{
    // Sizes follow from rows padded to whole bytes. A 1-bit RGB row of 4 pixels has 12 bits and
    // takes 2 bytes, so two rows give 4; a 4-bit gray row of 2 pixels takes 1 byte, so two rows
    // give 2. In the cases, mode 0 is lossless, 1 is JPEG and 2 is no compression, while bilevel 0
    // is CCITT and 1 turns it off.
    struct Case {
        const char* what;
        std::string entries;
        std::size_t size;
        std::int32_t version, mode, bilevel;
        bool armour;
        std::string filters;  // the entries the encoder added ("" for none)
    };
    // One-bit gray that is no mask is decided by the bilevel mode alone: CCITT even under no
    // compression, and no filter at all when bilevel is off. JPEG mode takes only 8-bit gray, RGB
    // and CMYK families; other images fall back to Flate, or to LZW below 1.2. Armour adds ASCII85
    // in front, and an image that already names a filter goes on untouched, even with armour set.
    const std::vector<Case> cases = {
        {"1-bit gray: CCITT", "/W 16 /H 2 /BPC 1 /CS /G", 4, 7, 0, 0, false, "/F /CCF /DP << "},
        {"1-bit gray, full name, JPEG mode", "/W 16 /H 2 /BPC 1 /CS /DeviceGray", 4, 7, 1, 0, false, "/F /CCF /DP << "},
        {"1-bit gray, bilevel off", "/W 16 /H 2 /BPC 1 /CS /G", 4, 7, 0, 1, false, ""},
        {"1-bit RGB: lossless", "/W 4 /H 2 /BPC 1 /CS /RGB", 4, 7, 0, 0, false, "/F /Fl "},
        {"mask: never CCITT", "/W 16 /H 2 /IM true", 4, 7, 0, 0, false, "/F /Fl "},
        {"mask before 1.2: LZW", "/W 16 /H 2 /IM true", 4, 1, 1, 0, false, "/F /LZW "},
        {"8-bit RGB lossless", "/W 2 /H 2 /BPC 8 /CS /RGB", 12, 7, 0, 0, false, "/F /Fl "},
        {"8-bit RGB before 1.2", "/W 2 /H 2 /BPC 8 /CS /RGB", 12, 1, 0, 0, false, "/F /LZW "},
        {"8-bit RGB, JPEG mode", "/W 2 /H 2 /BPC 8 /CS /RGB", 12, 7, 1, 0, false, "/F /DCT "},
        {"8-bit CalGray array, JPEG mode", "/W 2 /H 2 /BPC 8 /CS [/CalGray << /WhitePoint [1 1 1] >>]", 4, 7, 1, 0,
         false, "/F /DCT "},
        {"8-bit CMYK, JPEG mode, 1.0", "/W 2 /H 2 /BPC 8 /CS /CMYK", 16, 0, 1, 0, false, "/F /DCT "},
        {"8-bit indexed, JPEG mode: lossless", "/W 2 /H 2 /BPC 8 /CS [/I /RGB 1 <000000ffffff>]", 4, 7, 1, 0, false,
         "/F /Fl "},
        {"8-bit Lab, JPEG mode: lossless", "/W 2 /H 2 /BPC 8 /CS /Lab", 12, 7, 1, 0, false, "/F /Fl "},
        {"4-bit gray, JPEG mode: lossless", "/W 2 /H 2 /BPC 4 /CS /G", 2, 7, 1, 0, false, "/F /Fl "},
        {"16-bit at 1.5", "/W 2 /H 1 /BPC 16 /CS /G", 4, 5, 1, 0, false, "/F /Fl "},
        {"no compression", "/W 2 /H 2 /BPC 8 /CS /RGB", 12, 7, 2, 0, false, ""},
        {"1-bit gray under no compression: still CCITT", "/W 16 /H 2 /BPC 1 /CS /G", 4, 7, 2, 0, false,
         "/F /CCF /DP << "},
        {"armour on lossless", "/W 2 /H 2 /BPC 8 /CS /RGB", 12, 7, 0, 0, true, "/F [ /A85 /Fl ] /DP [ null null ] "},
        {"armour alone", "/W 2 /H 2 /BPC 8 /CS /RGB", 12, 7, 2, 0, true, "/F /A85 "},
        {"an image with a filter passes", "/W 2 /H 2 /BPC 8 /CS /RGB /F /AHx", 12, 7, 0, 0, true, ""},
        {"so does one under the full key", "/W 2 /H 2 /BPC 8 /CS /RGB /Filter /AHx", 12, 7, 0, 0, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Content::Operator given = Image(c.entries, Ramp(c.size));
        const Content::Operator before = given;
        Recorder rec;
        Content::EncoderOptions options;
        options.compressionMode = c.mode;
        options.bilevelMode = c.bilevel;
        options.asciiArmour = c.armour;
        Content::Encoder encoder(c.version, options, rec);
        ASSERT_EQ(CodeOf([&] { EXPECT_TRUE(encoder.Consume(given)); }), kNone);
        ASSERT_EQ(rec.ops.size(), 1u);
        EXPECT_TRUE(*given.operands[0] == *before.operands[0]);
        EXPECT_EQ(Data(given), Data(before));
        const std::string base = Entries(given);
        const std::string entries = Entries(rec.ops[0]);
        // New entries must follow the existing ones. This has to hold before the next line, whose
        // substr throws if the written entries are shorter than the base.
        ASSERT_EQ(entries.substr(0, base.size()), base);
        // Compares only as many characters as the case gives. The CCITT cases stop at the opening
        // of the parameter dictionary, so its contents are not pinned here. For an empty
        // expectation this compares nothing, which is why the branch below checks the full
        // entries.
        EXPECT_EQ(entries.substr(base.size(), c.filters.size()), c.filters);
        if (c.filters.empty()) {
            EXPECT_EQ(entries, base);
            EXPECT_EQ(Data(rec.ops[0]), Data(given));
        } else {
            EXPECT_NE(Data(rec.ops[0]), Data(given));
        }
    }
}

TEST_F(ContentStage, EncoderRefusesImagesItCannotDescribe)
{
    struct Case {
        std::string entries;
        std::int32_t version;
        std::string code;
    };
    const std::string damaged = "Varn::ERR_PDF_OBJECT_DAMAGED";
    // Bits per component may be missing only for a mask, and a mask must not name a colour space.
    // Sixteen bits are refused at 1.4 as unsupported, not as damaged; the test above has them
    // accepted at 1.5. A real is cut to its integer part, so 8.5 counts as 8.
    const std::vector<Case> cases = {
        {"/H 2 /BPC 8 /CS /G", 7, damaged},
        {"/W -1 /H 2 /BPC 8 /CS /G", 7, damaged},
        {"/W /Two /H 2 /BPC 8 /CS /G", 7, damaged},
        {"/W 2 /BPC 8 /CS /G", 7, damaged},
        {"/W 2 /H (2) /BPC 8 /CS /G", 7, damaged},
        {"/W 2 /H 2 /IM 1", 7, damaged},
        {"/W 2 /H 2 /CS /G", 7, damaged},
        {"/W 2 /H 2 /BPC 3 /CS /G", 7, damaged},
        {"/W 2 /H 2 /BPC /Eight /CS /G", 7, damaged},
        {"/W 2 /H 2 /BPC 16 /CS /G", 4, "Varn::ERR_PDF_UNSUPPORTED_FEATURE"},
        {"/W 2 /H 2 /IM true /CS /G", 7, damaged},
        {"/W 2 /H 2 /BPC 8", 7, damaged},
        {"/W 2 /H 2 /BPC 8 /CS /CS0", 7, damaged},
        {"/W 2 /H 2 /BPC 8 /CS /Pattern", 7, damaged},
        {"/W 2 /H 2 /BPC 8 /CS []", 7, damaged},
        {"/W 2 /H 2 /BPC 8 /CS [5]", 7, damaged},
        {"/W 2 /H 2 /BPC 8 /CS 5", 7, damaged},
        // Accepted: integer part of a real, a mask without BPC.
        {"/W 2 /H 2 /BPC 8.5 /CS /G", 7, kNone},
        {"/W 16 /H 2 /IM true", 7, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        Recorder rec;
        Content::Encoder encoder(c.version, {}, rec);
        Bast::Errors raised;
        // All cases get 8 bytes. The two accepted images need only 4 each (2 x 2 x 1, and 2 bytes
        // x 2 rows), so surplus data are no reason to refuse.
        EXPECT_EQ(CodeOf([&] { encoder.Consume(Image(c.entries, Ramp(8))); }, &raised), c.code);
        if (c.code != kNone) {
            EXPECT_STREQ(raised.back().function, "Corvane::Varn::COS::Content::Encoder::Consume");
            EXPECT_TRUE(raised.back().Data1.empty());
            EXPECT_TRUE(rec.ops.empty());
        }
    }
}

// Calls Encode directly, without Consume's choice of filter. The filter applied last must be
// undone first, so a new one goes to the front of the list.
TEST_F(ContentStage, EncoderEncodePutsTheNewFilterInFront)
{
    Recorder rec;
    const Content::Encoder encoder(7, {}, rec);
    const Content::Encoder old(1, {}, rec);
    const std::string damaged = "Varn::ERR_PDF_OBJECT_DAMAGED";
    // The cases show the numbering of kind: 0 ASCIIHex, 1 ASCII85, 2 LZW, 3 Flate, 4 RunLength, 5
    // CCITT, 6 JPEG. The value 7 is already out of range.
    struct Case {
        const char* what;
        const Content::Encoder* encoder;
        std::string entries;
        std::int32_t kind;
        bool geometry;
        std::string code;
        std::string result;  // the entries afterwards
    };
    // A first filter is written as a single name without parameters. From the second on, both
    // entries become arrays of equal length under the short keys F and DP, placed after the other
    // entries, with null for each filter that has no parameters: [/Fl /RL] plus ASCIIHex gives
    // three names and three nulls. Existing parameters that do not match the filters in kind or
    // length are refused, since they could not be paired.
    const std::vector<Case> cases = {
        {"no filter yet", &encoder, "/W 1", 0, false, kNone, "/W 1 /F /AHx "},
        {"parameters without a filter", &encoder, "/DP << /K 1 >>", 0, false, damaged, ""},
        {"a name under the full key moves to F", &encoder, "/Filter /Fl /W 1", 1, false, kNone,
         "/W 1 /F [ /A85 /Fl ] /DP [ null null ] "},
        {"its parameters move to DP", &encoder, "/F /Fl /DecodeParms << /Predictor 1 >>", 0, false, kNone,
         "/F [ /AHx /Fl ] /DP [ null << /Predictor 1 >> ] "},
        {"parameters of a name that are no dictionary", &encoder, "/F /Fl /DP [1]", 0, false, damaged, ""},
        {"an array without parameters", &encoder, "/F [/Fl /RL]", 0, false, kNone,
         "/F [ /AHx /Fl /RL ] /DP [ null null null ] "},
        {"an array with parameters", &encoder, "/F [/Fl] /DecodeParams [<< /Predictor 1 >>]", 4, false, kNone,
         "/F [ /RL /Fl ] /DP [ null << /Predictor 1 >> ] "},
        {"parameters of another length", &encoder, "/F [/Fl] /DP [null null]", 0, false, damaged, ""},
        {"parameters of another kind", &encoder, "/F [/Fl] /DP << >>", 0, false, damaged, ""},
        {"a filter of no kind", &encoder, "/F 5", 0, false, damaged, ""},
        {"CCITT without geometry", &encoder, "/W 1", 5, false, "Varn::ERR_INCONSISTENCY", ""},
        {"JPEG without geometry", &encoder, "/W 1", 6, false, "Varn::ERR_INCONSISTENCY", ""},
        {"Flate before 1.2", &old, "/W 1", 3, false, "Varn::ERR_PDF_UNSUPPORTED_FEATURE", ""},
        {"LZW before 1.2", &old, "/W 1", 2, false, kNone, "/W 1 /F /LZW "},
        {"a kind of no filter", &encoder, "/W 1", 7, false, "Varn::ERR_WRONG_PARAM", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Not const, because Encode changes the operator it is given, unlike Consume, which leaves
        // its input alone.
        Content::Operator image = Image(c.entries, "samples");
        Bast::Errors raised;
        ASSERT_EQ(CodeOf([&] { c.encoder->Encode(image, c.kind, c.geometry, 0, 0, 0, {}); }, &raised), c.code);
        if (c.code != kNone) {
            EXPECT_STREQ(raised.back().function, "Corvane::Varn::COS::Content::Encoder::Encode");
            // The image is not looked at after a refusal, so its state then is not pinned by this
            // test.
            continue;
        }
        EXPECT_EQ(Entries(image), c.result);
        EXPECT_NE(Data(image), "samples");
    }
    // Empty data: nothing is done.
    Content::Operator empty = Image("/F [/Fl] /DP << >>", "");
    // The same entries are refused as damaged above when there are data. Passing here shows that
    // empty data end the call before the entries are checked.
    EXPECT_EQ(CodeOf([&] { encoder.Encode(empty, 0, false, 0, 0, 0, {}); }), kNone);
    EXPECT_EQ(Entries(empty), Entries(Image("/F [/Fl] /DP << >>", "")));
}

// Encoded, written, tokenized and decoded again: the same samples.
TEST_F(ContentStage, CodingEncodedImagesDecodeToTheSameSamples)
{
    // Both CCITT images are 24 pixels wide, exactly 3 bytes a row. CCITT codes pixels, so padding
    // bits at the end of a row need not come back and an exact comparison could fail. The mask of
    // width 9 does have padding, but Flate keeps whole bytes.
    struct Case {
        const char* what;
        std::string entries;
        std::size_t size;
        std::int32_t version, mode;
        bool armour;
        bool lossy;
    };
    const std::vector<Case> cases = {
        {"1-bit gray through CCITT", "/W 24 /H 3 /BPC 1 /CS /G", 9, 7, 0, false, false},
        {"1-bit gray through CCITT and ASCII85", "/W 24 /H 3 /BPC 1 /CS /G", 9, 7, 0, true, false},
        {"8-bit RGB through Flate", "/W 5 /H 3 /BPC 8 /CS /RGB", 45, 7, 0, false, false},
        {"8-bit RGB through LZW and ASCII85", "/W 5 /H 3 /BPC 8 /CS /RGB", 45, 1, 0, true, false},
        {"mask through Flate", "/W 9 /H 2 /IM true", 4, 7, 0, false, false},
        {"8-bit gray through JPEG", "/W 8 /H 8 /BPC 8 /CS /G", 64, 7, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A JPEG keeps a flat image close to what it was; the others exactly.
        const std::string samples = c.lossy ? std::string(c.size, '\x80') : Ramp(c.size);
        // Lives outside the inner block because the decoder there delivers into it and the checks
        // read it after the block has ended.
        Recorder rec;
        Content::EncoderOptions options;
        options.compressionMode = c.mode;
        options.asciiArmour = c.armour;
        {
            std::string bytes;
            Content::Writer writer(c.version, std::make_shared<IO::StringBuffer>(bytes));
            // The encoder feeds the writer directly, so the bytes are those of a real pipeline and
            // the reader must find the end of coded, possibly binary data by itself.
            Content::Encoder encoder(c.version, options, writer);
            ASSERT_EQ(CodeOf([&] { encoder.Consume(Image(c.entries, samples)); }), kNone);
            // Copied while the writer still exists, so the image must be complete in the bytes
            // once Consume has returned.
            auto text = std::make_shared<std::string>(bytes);
            Content::Reader reader(c.version, false, std::make_shared<IO::ConstStringBuffer>(*text));
            Content::Decoder decoder(false, c.version, rec);
            ASSERT_EQ(CodeOf([&] { reader.Enumerate(decoder); }), kNone);
        }
        ASSERT_EQ(rec.ops.size(), 1u);
        // The decoder must take out exactly the filter and parameter entries that the encoder
        // added, which leaves the original entries.
        EXPECT_EQ(Entries(rec.ops[0]), Entries(Image(c.entries, "")));
        const std::string back = Data(rec.ops[0]);
        if (!c.lossy) {
            EXPECT_EQ(back, samples);
            continue;
        }
        // The sizes must agree first, because the loop indexes both strings by the same position.
        ASSERT_EQ(back.size(), samples.size());
        // The cast to unsigned char comes first because plain char may be signed: 0x80 would then
        // read as -128 and be 256 away from the expected 128. With it, values from 126 to 130
        // pass.
        for (std::size_t k = 0; k < back.size(); ++k)
            EXPECT_LE(std::abs(static_cast<int>(static_cast<unsigned char>(back[k])) - 0x80), 2);
    }
}

}  // namespace content_coding_test

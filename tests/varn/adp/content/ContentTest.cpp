// Reading content into typed operators and writing it back: the CTM caches,
// inline images, and what a tolerant read keeps of a malformed operator.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "bast/Strings.h"
#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/adp/content/Content.h"
#include "varn/adp/content/InlineImage.h"
#include "varn/cos/ContentCoding.h"
#include "varn/cos/ContentReader.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/Flate.h"
#include "varn/io/Buffers.h"

namespace content_read_test {

using namespace Corvane::Varn;
namespace Content = ADP::Content;
using Matrix = Content::CTMCache::BaseMatrix;

using Tavro::Test::CodeOf;

std::vector<const Content::Operator*> List(const Content::Operators& ops)
{
    std::vector<const Content::Operator*> v;
    for (const auto& op : ops) v.push_back(op.get());
    return v;
}

// The filters need the library started.
class ContentRead : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const Corvane::Bast::Errors e = ADP::Initialize({Corvane::Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr);
        ASSERT_TRUE(e.empty()) << Corvane::Bast::U16ToU8(e.ToString(true));
    }
    static void TearDownTestSuite() { ADP::UnInitialize(); }
};

TEST(ContentCTMCache, DecomposesAxisAlignedMatrices)
{
    Content::CTMCache c;
    c.SetFromMatrix(Matrix(100, 0, 0, 50, 10, 20));
    EXPECT_TRUE(c.base.IsIdentity());
    EXPECT_EQ(c.tx, 10);
    EXPECT_EQ(c.ty, 20);
    EXPECT_EQ(c.sx, 100);
    EXPECT_EQ(c.sy, 50);
    EXPECT_EQ(c.GetFlattened(), Matrix(100, 0, 0, 50, 10, 20));

    // The rotation of a right-angle matrix, and the matrix back from it.
    const struct {
        Matrix m;
        double rotation;
    } rotations[] = {{Matrix(0, 1, -1, 0, 5, 6), 270}, {Matrix(-2, 0, 0, -3, 1, 1), 180},
                     {Matrix(0, -1, 1, 0, 0, 0), 90}, {Matrix(2, 0, 0, -1, 0, 400), 0}};
    for (const auto& r : rotations) {
        c.SetFromMatrix(r.m);
        EXPECT_EQ(c.rotation, r.rotation) << r.rotation;
        EXPECT_TRUE(c.base.IsIdentity()) << r.rotation;
        EXPECT_EQ(c.GetFlattened(), r.m) << r.rotation;
    }

    // Other matrices keep their linear part and give up their translation.
    const Matrix r30(0.8660254037844387, 0.5, -0.5, 0.8660254037844387, 7, 8);
    c.SetFromMatrix(r30);
    EXPECT_EQ(c.base, Matrix(r30.a, r30.b, r30.c, r30.d, 0, 0));
    EXPECT_EQ(c.tx, 7);
    c.SetFromMatrix(Matrix(1, 2, 2, 4, 3, 3));  // singular
    EXPECT_EQ(c.base, Matrix(1, 2, 2, 4, 0, 0));
    EXPECT_EQ(c.ty, 3);

    // Decompose leaves set components alone; Flatten keeps the full matrix.
    c.SetFromMatrix(Matrix(2, 0, 0, 2, 0, 0));
    c.rotation = 30;
    const Matrix before = c.GetFlattened();
    c.base = Matrix(3, 0, 0, 3, 1, 1);
    const Content::CTMCache kept = c;
    c.Decompose();
    EXPECT_EQ(c, kept);
    const Matrix full = c.GetFlattened();
    c.Flatten();
    EXPECT_TRUE(c.ComponentsReset());
    EXPECT_NEAR(c.GetFlattened().a, full.a, 1e-12);
    EXPECT_NEAR(c.GetFlattened().f, full.f, 1e-12);
    (void)before;
}

TEST_F(ContentRead, TheCTMFollowsSaveRestoreAndConcatenation)
{
    const auto ops = Content::ReadOperators("Q q 2 0 0 2 10 10 cm 0 0 m S Q 1 1 l S", 7);
    const auto v = List(ops);
    ASSERT_EQ(v.size(), 8u);
    const auto& first = v[4]->AsDrawing()->ctm;
    const auto& second = v[7]->AsDrawing()->ctm;
    EXPECT_EQ(first.GetFlattened(), Matrix(2, 0, 0, 2, 10, 10));
    EXPECT_EQ(first.sx, 2);
    EXPECT_TRUE(second.GetFlattened().IsIdentity());
    // cm applies in front of the matrix in force.
    const auto nested = Content::ReadOperators("1 0 0 1 5 0 cm 2 0 0 2 0 0 cm /X Do", 7);
    EXPECT_EQ(nested.back()->AsDrawing()->ctm.GetFlattened(), Matrix(2, 0, 0, 2, 5, 0));
}

TEST_F(ContentRead, RunsOfSavesRestoreTheMatrixOfEachSave)
{
    // Saves of one matrix in a row, saves after a cm, restores past the
    // first save: each S carries the matrix its Q put back.
    const struct {
        const char* text;
        std::vector<double> scales;  // of each S, in order
    } cases[] = {
        {"q q 2 0 0 2 0 0 cm q q Q 0 0 m S Q 0 0 m S Q 0 0 m S Q 0 0 m S", {2, 2, 1, 1}},
        {"q 2 0 0 2 0 0 cm q 3 0 0 3 0 0 cm q Q 0 0 m S Q 0 0 m S Q 0 0 m S Q 0 0 m S", {6, 2, 1, 1}},
        {"2 0 0 2 0 0 cm q q 0.5 0 0 0.5 0 0 cm q Q 0 0 m S Q 0 0 m S Q 0 0 m S", {1, 2, 2}},
    };
    for (const auto& c : cases) {
        std::vector<double> scales;
        for (const auto& op : Content::ReadOperators(c.text, 7))
            if (op->GetType() == Content::Code::S) scales.push_back(op->AsDrawing()->ctm.GetFlattened().a);
        EXPECT_EQ(scales, c.scales) << c.text;
    }
}

TEST_F(ContentRead, SavesWithoutRestoresTakeNoMemoryPerSave)
{
    // Four million saves of one matrix (8 MB of content, a few kB once
    // compressed), each kept as a matrix of its own, would take 200 MB.
    const Tavro::Test::Limits limits{128ull << 20, 20};
    const Tavro::Test::ChildResult r = Tavro::Test::RunLimited(
        [] {
            std::string text;
            for (int i = 0; i < 4000000; ++i) text += "q ";
            text += "0 0 m";
            struct Count : Content::Consumer {
                std::size_t seen = 0;
                bool Consume(const Content::Operator&) override { return ++seen != 0; }
            } count;
            Content::Read(count, std::make_shared<IO::ConstStringBuffer>(text), 7, false);
            return count.seen == 4000001 ? 0 : 1;
        },
        limits);
    EXPECT_TRUE(r.WithinLimits(limits)) << r.Describe();
}

TEST_F(ContentRead, UndocumentedKeywordsUnderStrict)
{
    EXPECT_EQ(CodeOf([] { Content::ReadOperators("xyz", 7, true); }), "Varn::ERR_PDF_STREAM_CORRUPTED");
    EXPECT_EQ(CodeOf([] { Content::ReadOperators("BX xyz EX", 7, true); }), "none");
    EXPECT_EQ(CodeOf([] { Content::ReadOperators("xyz", 7, false); }), "none");
    EXPECT_EQ(CodeOf([] { Content::ReadOperators("1 2 SC", 7, true); }), "Varn::ERR_PDF_SYNTAX");
}

// Reading from or writing to no stream at all is the caller's error, raised by
// the content tokenizer or writer; an empty stream is no error and gives no
// operator.
TEST_F(ContentRead, MissingStreamsAreRefusedByTheContentLayer)
{
    Content::Operators ops;
    const struct {
        const char* label;
        std::function<void()> run;
        const char* function;
    } cases[] = {
        {"read", [&] { Content::Read(ops, nullptr, 7, false); }, "Corvane::Varn::COS::Content::Reader::Reader"},
        {"write", [&] { Content::Write(nullptr, ops, 7); }, "Corvane::Varn::COS::Content::Writer::Writer"},
        {"write with options", [&] { Content::WriteOperators(COS::Content::EncoderOptions{}, nullptr, ops, 7); },
         "Corvane::Varn::COS::Content::Writer::Writer"},
        {"write through the encoder", [&] { Content::Write(COS::Content::EncoderOptions{}, nullptr, ops, 7); },
         "Corvane::Varn::COS::Content::Writer::Writer"},
    };
    for (const auto& c : cases) {
        Corvane::Bast::Errors raised;
        EXPECT_EQ(CodeOf(c.run, &raised), "Varn::ERR_WRONG_PARAM") << c.label;
        ASSERT_FALSE(raised.empty()) << c.label;
        ASSERT_NE(raised.back().function, nullptr);
        EXPECT_EQ(std::string(raised.back().function), c.function) << c.label;
    }
    struct Counter : Content::Consumer {
        int seen = 0;
        bool Consume(const Content::Operator&) override { return ++seen, true; }
    } counter;
    Content::Read(counter, std::make_shared<IO::ConstStringBuffer>(std::string()), 7, true);
    EXPECT_EQ(counter.seen, 0);
    // Through the encoder, the operators read come back in their order.
    Content::Operators read = Content::ReadOperators("q 1 0 0 1 5 5 cm 0 0 m 1 1 l S Q", 7);
    std::string written;
    Content::Write(COS::Content::EncoderOptions{}, std::make_shared<IO::StringBuffer>(written), read, 7);
    EXPECT_EQ(written, "q 1 0 0 1 5 5 cm 0 0 m 1 1 l S Q ");
}

// A record its class refuses stays as read, is written back unchanged, and
// the operators around it are read as usual.
TEST_F(ContentRead, AMalformedOperatorSurvivesTheRoundTrip)
{
    Content::ReadReport report;
    const auto ops = Content::ReadOperators("1 0 0 rg 1 2 3 4 5 SC 3 J 5 TD 0 0 10 10 re f", 7, false, &report);
    const auto v = List(ops);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(report.skipped, 3u);
    EXPECT_EQ(v[0]->GetType(), Content::Code::rg);
    for (int k : {1, 2, 3}) {
        ASSERT_EQ(v[k]->GetType(), Content::Code::Undocumented);
        EXPECT_TRUE(static_cast<const Content::Operator_Undocumented&>(*v[k]).IsMalformed());
    }
    EXPECT_EQ(v[5]->GetType(), Content::Code::f);
    const std::string written = Content::WriteOperators(ops, 7);
    EXPECT_EQ(written, "1 0 0 rg 1 2 3 4 5 SC 3 J 5 TD 0 0 10 10 re f ");
    EXPECT_EQ(Content::WriteOperators(Content::ReadOperators(written, 7), 7), written);
}

TEST_F(ContentRead, AnASCIIHexInlineImageIsDecodedAndKeptAsRead)
{
    const std::string text = "q BI /W 5 /H 1 /BPC 8 /CS /G /F /AHx ID 48656C6C6F> EI Q";
    const auto ops = Content::ReadOperators(text, 7);
    const auto v = List(ops);
    ASSERT_EQ(v.size(), 3u);
    ASSERT_EQ(v[1]->GetType(), Content::Code::BI_ID_EI);
    const auto& image = static_cast<const Content::Operator_BI_ID_EI&>(*v[1]);
    EXPECT_TRUE(image.IsDecoded());
    EXPECT_EQ(image.GetData(), "Hello");
    EXPECT_EQ(image.Components(), 1u);
    EXPECT_FALSE(image.IsChanged());
    const std::string written = Content::WriteOperators(ops, 7);
    EXPECT_NE(written.find("/F /AHx ID 48656C6C6F>"), std::string::npos) << written;
    EXPECT_EQ(Content::WriteOperators(Content::ReadOperators(written, 7), 7), written);

    // Changed samples are written anew without loss and read back the same.
    Content::Operators changed(ops);
    auto& copy = static_cast<Content::Operator_BI_ID_EI&>(**std::next(changed.begin()));
    copy.SetData("World");
    const std::string rewritten = Content::WriteOperators(changed, 7);
    EXPECT_NE(rewritten.find("/A85 /Fl"), std::string::npos) << rewritten;
    const auto again = Content::ReadOperators(rewritten, 7);
    EXPECT_EQ(static_cast<const Content::Operator_BI_ID_EI&>(**std::next(again.begin())).GetData(), "World");
}

// The decoder put in front of the reader: the typed image gets the samples
// with no filter left, and is written back raw.
TEST_F(ContentRead, TheInlineImageDecoderCanStandBeforeTheReader)
{
    const std::string text = "BI /W 5 /H 1 /BPC 8 /CS /G /F [/AHx] /DP [null] ID 48656C6C6F> EI 1 w";
    auto bytes = std::make_shared<std::string>(text);
    COS::Content::Reader tokenizer(7, false, std::make_shared<IO::ConstStringBuffer>(*bytes));
    Content::Operators ops;
    Content::Reader reader(7, false, ops);
    COS::Content::Decoder decoder(false, 7, reader);
    tokenizer.Enumerate(decoder);
    ASSERT_EQ(ops.size(), 2u);
    const auto& image = static_cast<const Content::Operator_BI_ID_EI&>(*ops.front());
    EXPECT_TRUE(image.IsDecoded());
    EXPECT_EQ(image.GetData(), "Hello");
    EXPECT_EQ(Content::WriteOperators(ops, 7), "BI /W 5 /H 1 /BPC 8 /CS /G ID Hello\r\nEI 1 w ");
}

// Saving edited content codes a raw inline image without loss and leaves
// one that has a filter as it was read; one the encoder cannot describe
// makes the whole content come out as read.
TEST_F(ContentRead, EditedContentCodesRawInlineImagesLosslessly)
{
    const std::string rgb = "q 2 0 0 2 0 0 cm BI /W 2 /H 1 /CS /RGB /BPC 8 ID abcdef\r\nEI Q";
    struct Case {
        std::string text;
        std::int32_t version;
        std::string wanted;  // in the written content; empty: written as read
    };
    const std::vector<Case> cases = {
        {rgb, 7, "/F /Fl ID "},
        {rgb, 1, "/F /LZW ID "},
        {"BI /W 16 /H 2 /CS /G /BPC 1 ID abcd\r\nEI", 7, "/F /CCF /DP << "},
        {"BI /W 16 /H 2 /IM true ID abcd\r\nEI", 7, "/F /Fl ID "},
        {"BI /W 2 /H 1 /CS /G /BPC 8 /F /AHx ID 00ff> EI", 7, ""},
        {"BI /W 2 /H 1 /CS /CS0 /BPC 8 ID ab\r\nEI 1 w", 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Content::Operators ops = Content::ReadOperators(c.text, c.version);
        const std::string plain = Content::WriteOperators(ops, c.version);
        const std::string written = Content::WriteEditedContent(ops, c.version);
        if (c.wanted.empty()) {
            EXPECT_EQ(written, plain);
            continue;
        }
        EXPECT_NE(written.find(c.wanted), std::string::npos) << written;
        const Content::Operators back = Content::ReadOperators(written, c.version);
        // Saved again, the coded content comes out byte for byte the same.
        EXPECT_EQ(Content::WriteEditedContent(back, c.version), written);
        ASSERT_EQ(back.size(), ops.size());
        for (auto a = ops.begin(), b = back.begin(); a != ops.end(); ++a, ++b) {
            ASSERT_EQ((*a)->GetType(), (*b)->GetType());
            if ((*a)->GetType() != Content::Code::BI_ID_EI) continue;
            const auto& was = static_cast<const Content::Operator_BI_ID_EI&>(**a);
            const auto& is = static_cast<const Content::Operator_BI_ID_EI&>(**b);
            ASSERT_TRUE(is.IsDecoded());
            EXPECT_EQ(is.GetData(), was.GetData());
        }
    }
    // The options reach the encoder: JPEG allowed, 8-bit RGB goes to DCT.
    COS::Content::EncoderOptions jpeg;
    jpeg.compressionMode = 1;
    const std::string lossy = Content::WriteOperators(jpeg, Content::ReadOperators(rgb, 7), 7);
    EXPECT_NE(lossy.find("/F /DCT ID "), std::string::npos) << lossy;
}

// Flate came with PDF 1.2: only a strict read of an older stream refuses a
// Flate inline image; a tolerant one decodes it all the same.
TEST_F(ContentRead, StrictReadsRefuseFlateInlineImagesBeforeItsVersion)
{
    std::string data = "\x7F\x01";
    COS::Filter::FlateEncode(data);
    COS::Filter::ASCII85Encode(data);
    const std::string text = "BI /W 2 /H 1 /BPC 8 /CS /G /F [/A85 /Fl] ID " + data + " EI";
    const struct {
        std::int32_t version;
        bool strict;
        const char* code;
    } cases[] = {
        {1, true, "Varn::ERR_PDF_OBJECT_DAMAGED"}, {0, true, "Varn::ERR_PDF_OBJECT_DAMAGED"},
        {2, true, "none"},                         {1, false, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + (c.strict ? " strict" : " tolerant"));
        Content::Operators ops;
        EXPECT_EQ(CodeOf([&] { ops = Content::ReadOperators(text, c.version, c.strict); }), c.code);
        if (std::string(c.code) != "none") continue;
        ASSERT_EQ(ops.size(), 1u);
        const auto& image = static_cast<const Content::Operator_BI_ID_EI&>(*ops.front());
        EXPECT_TRUE(image.IsDecoded());
        EXPECT_EQ(image.GetData(), "\x7F\x01");
    }
}

// A strict read raises what a tolerant one keeps raw: filter and parameter
// lists of different lengths, a filter that is no name or that inline
// images cannot have.
TEST_F(ContentRead, StrictReadsRaiseInlineImageFilterFaults)
{
    const char* const images[] = {
        "BI /W 1 /H 1 /BPC 8 /CS /G /F [/AHx /Fl] /DP [null] ID 41> EI",
        "BI /W 1 /H 1 /BPC 8 /CS /G /F /JBIG2Decode ID abcdef EI",
        "BI /W 1 /H 1 /BPC 8 /CS /G /F [5] ID a EI",
        "BI /W 1 /H 1 /BPC 8 /CS /G /F /Crypt ID a EI",
    };
    for (const char* text : images) {
        EXPECT_EQ(CodeOf([&] { Content::ReadOperators(text, 7, true); }), "Varn::ERR_PDF_SYNTAX") << text;
        Content::ReadReport report;
        const auto ops = Content::ReadOperators(text, 7, false, &report);
        ASSERT_EQ(ops.size(), 1u) << text;
        EXPECT_FALSE(static_cast<const Content::Operator_BI_ID_EI&>(*ops.front()).IsDecoded()) << text;
        EXPECT_EQ(report.skipped, 1u) << text;
    }
}

TEST_F(ContentRead, InlineImageSizesAndFaults)
{
    auto image = [](const std::string& text) {
        Content::ReadReport report;
        auto ops = Content::ReadOperators(text, 7, false, &report);
        EXPECT_EQ(ops.size(), 1u) << text;
        auto copy = Content::Operator::Clone(*ops.front());
        return std::make_pair(std::unique_ptr<Content::Operator_BI_ID_EI>(
                                  static_cast<Content::Operator_BI_ID_EI*>(copy.release())),
                              report.skipped);
    };
    // Short data padded, long data cut at rows of ceil(3 x 8 x 2 / 8) bytes.
    auto [shortImage, s1] = image("BI /W 2 /H 2 /BPC 8 /CS /RGB /F /AHx ID 0102> EI");
    EXPECT_EQ(shortImage->GetData(), std::string("\x01\x02", 2) + std::string(10, '\0'));
    EXPECT_EQ(s1, 0u);
    auto [longImage, s2] = image("BI /W 1 /H 1 /BPC 1 /IM true /F /AHx ID FFFF> EI");
    EXPECT_EQ(longImage->GetData(), "\xFF");
    // BPC 3 or a width beyond 31 bits keep the image raw, counted as skipped.
    for (const char* text : {"BI /W 2 /H 2 /BPC 3 /CS /G ID abcd EI", "BI /W 4294967297 /H 1 /BPC 8 /CS /G ID a EI",
                             "BI /W 1 /H 1 /BPC 8 /CS /G /F /JBIG2Decode ID abcdef EI"}) {
        auto [raw, skipped] = image(text);
        EXPECT_FALSE(raw->IsDecoded()) << text;
        EXPECT_EQ(skipped, 1u) << text;
        Content::Operators one;
        one.push_back(std::move(raw));
        const std::string written = Content::WriteOperators(one, 7);
        EXPECT_EQ(Content::WriteOperators(Content::ReadOperators(written, 7), 7), written) << text;
    }
    // A resource-named colour space is kept by name and written back.
    auto [named, s3] = image("BI /W 2 /H 1 /BPC 8 /CS /CS0 ID ab EI");
    EXPECT_EQ(named->attributes.colorSpaceName, "CS0");
    EXPECT_TRUE(named->IsDecoded());
    named->attributes.interpolate = true;
    Content::Operators one;
    one.push_back(std::move(named));
    const std::string written = Content::WriteOperators(one, 7);
    EXPECT_NE(written.find("/CS /CS0"), std::string::npos) << written;
}

// Small inline images whose data decode to 128 MiB: decoding stops once the
// image has its samples (for a colour space named by resource, as many as
// 32 components could use), so memory stays far below the data's decoded
// size. Measured in a child, whose peak resident size starts from what it
// holds when forked.
TEST_F(ContentRead, InlineImageBombsDecodeNoFurtherThanTheirSamples)
{
    constexpr std::size_t kDecoded = std::size_t{128} << 20;
    std::string flate, runs;
    {
        COS::Filter::FlateEncoder encoder(9);
        const std::string zeros(std::size_t{1} << 20, '\0');
        for (std::size_t i = 0; i < kDecoded / zeros.size(); ++i) encoder.Add(zeros.data(), zeros.size());
        flate = encoder.Finish();
        for (std::size_t i = 0; i < kDecoded / 128; ++i) runs.append("\x81\x00", 2);  // 128 zeros each
    }
    const struct {
        const char* entries;
        const std::string* data;
        bool cut;  // cut to 16 x 16 x 3 bytes; else at most 32 components' worth
    } cases[] = {
        {"/W 16 /H 16 /BPC 8 /CS /RGB /F /Fl", &flate, true},
        {"/W 16 /H 16 /BPC 8 /CS /RGB /F [/Fl] /DP [<< /Predictor 12 /Columns 48 >>]", &flate, true},
        {"/W 16 /H 16 /BPC 8 /CS /RGB /F /RL", &runs, true},
        {"/W 16 /H 16 /BPC 8 /CS /CS0 /F /Fl", &flate, false},
    };
    std::vector<COS::Content::Operator> records;
    for (const auto& c : cases) {
        struct Keep : COS::Content::Consumer {
            std::vector<COS::Content::Operator> ops;
            bool Consume(const COS::Content::Operator& op) override
            {
                ops.push_back(op);
                return true;
            }
        } keep;
        const std::string text = std::string("BI ") + c.entries + " ID x EI";
        COS::Content::Reader reader(7, false, std::make_shared<IO::ConstStringBuffer>(text));
        reader.Enumerate(keep);
        ASSERT_EQ(keep.ops.size(), 1u) << c.entries;
        keep.ops[0].operands[1] = COS::NewString(*c.data);
        records.push_back(std::move(keep.ops[0]));
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        int status = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const Content::Operator_BI_ID_EI image(records[i], 7, false);
            const std::string& samples = image.GetData();
            const bool sized = cases[i].cut ? samples.size() == 768 : samples.size() <= 16 * 16 * 32;
            if (!image.IsDecoded() || !sized || samples.find_first_not_of('\0') != std::string::npos)
                status |= 1;
        }
        getrusage(RUSAGE_SELF, &after);
        if (after.ru_maxrss - before.ru_maxrss > 32 * 1024) status |= 2;  // KiB
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "samples wrong";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "more than 32 MiB of memory taken";
}

// Many small inline images that claim a large size: each is padded to its
// size, so past one decode limit in all the rest stay undecoded (counted as
// skipped) and are written back as read, and memory stays near that limit.
TEST_F(ContentRead, InlineImagesOfAStreamShareOneDecodeLimit)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        COS::Filter::SetDecodeLimit(std::size_t{8} << 20);
        std::string text;
        for (int i = 0; i < 50; ++i) text += "BI /W 2000 /H 2000 /CS /G /BPC 8 ID abcd EI\n";
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        Content::ReadReport report;
        const Content::Operators ops = Content::ReadOperators(text, 7, false, &report);
        getrusage(RUSAGE_SELF, &after);
        int status = 0;
        std::size_t decoded = 0;
        for (const auto& op : ops) {
            const auto& image = static_cast<const Content::Operator_BI_ID_EI&>(*op);
            if (image.IsDecoded()) ++decoded;
            else if (image.GetDecodeErrors().LastCode() != "Varn::ERR_PDF_STREAM_CORRUPTED") status |= 1;
        }
        // Two images of 4,000,000 bytes fit in 8 MiB.
        if (ops.size() != 50 || decoded != 2 || report.skipped != 48) status |= 1;
        const Content::Operators again = Content::ReadOperators(Content::WriteOperators(ops, 7), 7, false);
        for (const auto& op : again)
            if (static_cast<const Content::Operator_BI_ID_EI&>(*op).GetRecord().operands.at(1)->Text() != "abcd")
                status |= 4;
        if (again.size() != 50) status |= 4;
        // KiB. The sanitizer keeps the freed samples of every image it
        // decoded and dropped, so memory is measured in the plain build.
        if (!Tavro::Test::kAddressSanitizer && after.ru_maxrss - before.ru_maxrss > 48 * 1024) status |= 2;
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "images decoded past the limit";
    EXPECT_EQ(WEXITSTATUS(status) & 4, 0) << "images not written back as read";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "more than 48 MiB of memory taken";
}

TEST_F(ContentRead, AConsumerCanStopTheRead)
{
    struct First : Content::Consumer {
        int seen = 0;
        bool Consume(const Content::Operator&) override
        {
            ++seen;
            return false;
        }
    } first;
    const std::string text = "1 2 (x) \" q Q";
    Content::Read(first, std::make_shared<IO::ConstStringBuffer>(text), 7, false);
    EXPECT_EQ(first.seen, 4);  // every operator of the split record, then stop
}

// Lists far larger than one block of the operators' memory, made, copied,
// spliced and released on two threads at once: each thread's bytes stay its
// own, and lists that outlive the ones they came from stay whole.
TEST(ContentMemory, ListsSpanningManyBlocksOnTwoThreads)
{
    auto work = [](int seed, std::string* out) {
        std::string text;
        for (int k = 0; k < 40'000; ++k)
            text += std::to_string(seed + k % 97) + " " + std::to_string(k % 89) + ".5 m q 1 0 0 1 2 3 cm S Q\n";
        Content::Operators kept;
        for (int round = 0; round < 3; ++round) {
            Content::Operators ops = Content::ReadOperators(text, 7);
            Content::Operators copy(ops);
            ops.clear();  // the copy outlives its source
            if (round == 0) kept.splice(kept.end(), copy);
        }
        *out = Content::WriteOperators(kept, 7);
        if (Content::ReadOperators(*out, 7).size() != kept.size()) out->clear();
    };
    std::string a, b;
    std::thread other(work, 1000, &b);
    work(5, &a);
    other.join();
    std::string wantA, wantB;
    for (int k = 0; k < 40'000; ++k) {
        const std::string tail = " " + std::to_string(k % 89) + ".5 m q 1 0 0 1 2 3 cm S Q ";
        wantA += std::to_string(5 + k % 97) + tail;
        wantB += std::to_string(1000 + k % 97) + tail;
    }
    EXPECT_EQ(a, wantA);
    EXPECT_EQ(b, wantB);
}

}  // namespace content_read_test

namespace content_read_test {

// The sample content streams and the fuzz seeds: read, written, read again
// give the same operators, and writing those again the same bytes.
TEST_F(ContentRead, SampleStreamsRoundTrip)
{
    namespace fs = std::filesystem;
    std::size_t files = 0;
    for (const char* folder : {"content", "fuzz/content"}) {
        const fs::path dir = fs::path(TAVRO_TEST_DATA) / folder;
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            if (!e.is_regular_file() || e.path().extension() == ".sh" || e.path().extension() == ".md") continue;
            // An image shorter than its dictionary says takes in the next
            // "EI" once written: the tokenizer's known ambiguity, not ours.
            if (e.path().filename() == "image-short-data-takes-next-ei") continue;
            std::ifstream in(e.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            const auto first = Content::ReadOperators(bytes, 7);
            const std::string written = Content::WriteOperators(first, 7);
            const auto again = Content::ReadOperators(written, 7);
            EXPECT_EQ(again.size(), first.size()) << e.path();
            EXPECT_EQ(Content::WriteOperators(again, 7), written) << e.path();
            ++files;
        }
    }
    if (files == 0) GTEST_SKIP() << "no sample content streams";
}

// The text of the operators bytes give (what they write, and every TJ's
// items exactly) and the faults counted, by the reader as it is and by the
// records one by one, so that no TJ array is handed over as its elements.
std::string ReadBothWays(const std::string& bytes, bool strict, std::string& byRecords)
{
    auto describe = [](const Content::Operators& ops, std::size_t skipped) {
        std::string out = Content::WriteOperators(ops, 7) + "| skipped " + std::to_string(skipped);
        for (const auto& op : ops)
            if (op->GetType() == Content::Code::TJ)
                for (const auto& item : static_cast<const Content::Operator_TJ&>(*op).Items())
                    out += item.IsAdjustment() ? " " + std::to_string(item.AsAdjTS() * 1e6) : " (" + item.AsStr() + ")";
        return out;
    };
    std::string direct;
    {
        Content::ReadReport report;
        Content::Operators ops;
        direct = CodeOf([&] { ops = Content::ReadOperators(bytes, 7, strict, &report); });
        direct += " " + describe(ops, report.skipped);
    }
    struct Records : COS::Content::Consumer {
        Content::Reader* adapter = nullptr;
        bool Consume(const COS::Content::Operator& op) override { return adapter->Consume(op); }
    } records;
    Content::ReadReport report;
    Content::Operators ops;
    Content::Reader adapter(7, strict, ops, &report);
    records.adapter = &adapter;
    COS::Content::Reader tokenizer(7, strict, std::make_shared<IO::ConstStringBuffer>(bytes));
    byRecords = CodeOf([&] { tokenizer.Enumerate(records); });
    byRecords += " " + describe(ops, report.skipped + tokenizer.GetSkippedCount());
    return direct;
}

// TJ arrays read straight into their items give what their records give:
// plain ones, and every kind the straight way leaves to the records.
TEST_F(ContentRead, TextArraysReadStraightAsTheirRecordsRead)
{
    std::vector<std::string> cases = {
        "BT [(a) -120 (b)] TJ ET", "[] TJ q", "[<414243> 5 <> -0 .5 3.] TJ q", "[007 -999999999 1234567890 -0012] TJ q",
        "[-000000000 999999999 0000000001 -1234567890 1-2 --5 5- 5.] TJ q", "[(a) -] TJ q", "[ (a)\n-1.25\t(b) ]\nTJ\n",
        "[(a\\051b) (x(y)z) (l\r\nm) (\\101\\n)] TJ q", "[(a)]TJ(b)Tj", "[(a)] %note\n TJ q", "[(a)]TJ[(b)]TJ/F1 1 Tf",
        // left to the records: numbers not read straight, other kinds, no TJ after, operands before
        "[(a) 1.2.3] TJ q", "[<41> (b) 1.2.3] TJ q", "[(a) +5 -.5] TJ q", "[12345678901234567890] TJ q", "[(a) /N] TJ q", "[(a) [1]] TJ q",
        "[(a) 1 0 R] TJ q", "[(a) true] TJ q", "[<4G>] TJ q", "[<414> 1] TJ q", "[(a)] TJ", "[(a)] TJx q",
        "[(a)] Tj q", "[1 2] 0 d [(a)] TJ q", "1 [(a)] TJ q", "[(a)] [(b)] TJ q", "[(a) 5", "[(unterminated] TJ",
        "[<41", "[(a)] T", "[(a)] TJ%c\nq", "[(a) -5]TJ", "BI /W 1 /H 1 /BPC 8 /CS /G ID \x01\nEI [(a)] TJ q"};
    // An array across the reader's window of 16 KiB, at each offset.
    for (std::size_t pad = 16'360; pad < 16'400; ++pad)
        cases.push_back(std::string(pad, ' ') + "[(abcdef) -12.5 <41424344> 77 (gh\\)i)] TJ q");
    // The element count's and the texts' limits, at and past them.
    for (std::size_t n : {4095u, 4096u, 4097u}) {
        std::string many = "[";
        for (std::size_t k = 0; k < n; ++k) many += k % 2 ? "(x) " : "-3 ";
        cases.push_back(many + "] TJ q");
    }
    for (std::size_t n : {65'535u, 65'536u, 65'537u})
        cases.push_back("[(a) " + std::string(n, 'z').insert(0, "(") + ") 1] TJ q");
    for (const std::string& text : cases)
        for (const bool strict : {false, true}) {
            std::string byRecords;
            EXPECT_EQ(ReadBothWays(text, strict, byRecords), byRecords) << text.substr(0, 80) << " strict " << strict;
        }
}

// The same of every sample content stream.
TEST_F(ContentRead, SampleStreamsReadStraightAsTheirRecordsRead)
{
    namespace fs = std::filesystem;
    for (const char* folder : {"content", "fuzz/content"}) {
        const fs::path dir = fs::path(TAVRO_TEST_DATA) / folder;
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            std::string byRecords;
            EXPECT_EQ(ReadBothWays(bytes, false, byRecords), byRecords) << e.path();
        }
    }
}

}  // namespace content_read_test

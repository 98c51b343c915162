// The content summary: its readers, and the analysis of page content built
// in memory, read both from the raw stream and from the core's parsed
// content.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "TestUtil.h"
#include "morx/ContentInfo.h"
#include "morx/Init.h"
#include "morx/Options.h"
#include "morx/pdf/ContentAnalyzer.h"
#include "varn/cos/DocumentTestUtil.h"
#include "varn/cos/filters/Filter.h"
#include "varn/dal/Core.h"
#include "varn/dal/Document.h"
#include "varn/dal/Page.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/io/Buffers.h"

namespace {

using namespace Corvane;
using Morx::ContentInfo;
using Tavro::Test::CodeOf;

TEST(MorxContentInfo, Readers)
{
    EXPECT_FALSE(ContentInfo().IsValid());
    EXPECT_EQ(CodeOf([] { ContentInfo(2).IsValid(); }), "Morx::inconsistency");
    EXPECT_EQ(CodeOf([] { ContentInfo().HasText(); }), "Morx::notInitialized");
    EXPECT_EQ(CodeOf([] { ContentInfo().HasForm(); }), "Morx::notInitialized");
    EXPECT_EQ(CodeOf([] { (void)(ContentInfo(1) | ContentInfo()); }), "Morx::notInitialized");
    EXPECT_EQ(CodeOf([] { (void)(ContentInfo() | ContentInfo(1)); }), "Morx::notInitialized");
    EXPECT_EQ((ContentInfo(3) | ContentInfo(5)).GetFlags(), 7);
    struct Case {
        std::uint8_t bits;
        bool pictureOnly;
    };
    const Case cases[] = {
        {1, false},                                 // nothing at all
        {ContentInfo::valid | ContentInfo::bitmap, true},
        {ContentInfo::valid | ContentInfo::bitmap | ContentInfo::text, false},
        {ContentInfo::valid | ContentInfo::bitmap | ContentInfo::form, false},
        {ContentInfo::valid | ContentInfo::vg, true},
        {ContentInfo::valid | ContentInfo::vg | ContentInfo::vgPattern, false},
        {ContentInfo::valid | ContentInfo::vg | ContentInfo::vgPattern | ContentInfo::bitmap, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ContentInfo(c.bits).IsPictureOnly(), c.pictureOnly) << int(c.bits);
}

std::string Stream(const std::string& dict, const std::string& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

class MorxContentAnalyzer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static Tavro::Test::TempDir temp("morx-content");
        const Bast::Errors e = Morx::Initialize({temp.WPath()}, temp.WPath(), nullptr);
        ASSERT_TRUE(e.empty()) << Tavro::Test::Describe(e);
    }
    static void TearDownTestSuite() { Morx::UnInitialize(); }

    // A one-page document whose page shows content with these resources
    // (the XObjects Im, an image; Fm, a form showing text; Self, a form
    // drawing itself), or with the resources given.
    static std::string Pdf(const std::string& content, const std::string& resources = "")
    {
        DocumentTest::PdfBuilder pdf;
        pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " +
                       (resources.empty() ? std::string("<< /XObject << /Im 5 0 R /Fm 6 0 R /Self 7 0 R >> >>")
                                          : resources) +
                       " /Contents 4 0 R >>");
        pdf.Add(4, Stream("", content));
        pdf.Add(5, Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 8",
                          std::string(1, '\0')));
        pdf.Add(6, Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "BT (form) Tj ET"));
        pdf.Add(7, Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Self 7 0 R "
                          "/Fm 6 0 R >> >>",
                          "/Self Do 0 0 1 1 re f"));
        return pdf.Build();
    }

    struct Result {
        int flags = -1;
        Bast::Errors warnings;
    };
    static Result Analyze(const std::string& bytes, const Morx::Options& options, bool cached, bool formFields = false)
    {
        std::string buffer = bytes;
        Varn::DAL::Document doc(std::make_shared<Varn::IO::StringBuffer>(buffer), nullptr, nullptr, nullptr);
        const auto page = doc.GetPage(1);
        if (cached) doc.GetCore()->GetContent(page->GetHandle());
        Morx::PDF::BasicContentAnalyzer analyzer(doc.GetCore(), options);
        Result r;
        r.flags = analyzer.AnalyzePage(page->GetHandle(), formFields).GetFlags();
        r.warnings = analyzer.Warnings();
        return r;
    }
};

constexpr int V = ContentInfo::valid, T = ContentInfo::text, I = ContentInfo::bitmap, G = ContentInfo::vg,
              P = ContentInfo::vgPattern;

TEST_F(MorxContentAnalyzer, Summaries)
{
    struct Case {
        const char* content;
        int flags;
        bool invisibleOption = false;
    };
    const Case cases[] = {
        {"", V},
        {"0 0 10 10 re W n", V},
        {"0 0 10 10 re W f", V},
        {"0 0 10 10 re W* n 0 0 5 5 re f", V | G},
        {"0 0 10 10 re f", V | G},
        {"0 0 10 10 re S", V | G},
        {"BT (   ) Tj ET", V},
        {"BT (a) Tj ET", V | T},
        {"BT [(  ) -20 (b)] TJ ET", V | T},
        {"BT [( ) 5] TJ ET", V},
        {"BT (x) ' ET", V | T},
        {"BT 1 2 (x) \" ET", V | T},
        {"BT 3 Tr (a) Tj ET", V},
        {"BT 3 Tr (a) Tj ET", V | T, true},
        {"/Morx::ConvertInvisibleText BMC BT 3 Tr (a) Tj ET EMC", V | T},
        {"/Morx::ConvertInvisibleText BMC EMC BT 3 Tr (a) Tj ET", V},
        {"BT 3 Tr 0 Tr (a) Tj ET", V | T},
        {"/Morx::DoNotConvert BMC BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI EMC", V},
        {"/Morx::DoNotConvert BMC EMC BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI", V | I},
        {"/Morx::DoNotConvert BMC 0 0 1 1 re f BT (a) Tj ET /Im Do EMC", V},
        {"/Im Do", V | I},
        {"/Fm Do", V | T},
        {"/Morx::DoNotConvert BMC /Fm Do EMC", V | T},  // forms are analysed whatever the section
        {"/None Do", V},
        {"/Self Do", V | G},
        {"/Im Do 0 0 1 1 re f BT (a) Tj ET", V | T | I | G},
    };
    for (const Case& c : cases) {
        Morx::Options options;
        options.ConvertInvisibleText = c.invisibleOption;
        for (bool cached : {false, true}) {
            const Result r = Analyze(Pdf(c.content), options, cached);
            EXPECT_EQ(r.flags, c.flags) << c.content << (cached ? " (parsed)" : " (raw)");
        }
    }
}

// A bad operand loses that operator only; the summary stays valid.
TEST_F(MorxContentAnalyzer, BadOperandsAreSkipped)
{
    struct Case {
        const char* content;
        int flags;
    };
    const Case cases[] = {
        {"BT 9 Tr (a) Tj ET", V | T},
        {"BT 3 Tr 9 Tr (a) Tj ET", V},
        {"BT /x Tr (a) Tj ET", V | T},
        {"1 Do BT (a) Tj ET", V | T},
        {"Do BT (a) Tj ET", V | T},
        {"BT 5 Tj (a) Tj ET", V | T},
        {"BT [/x (a)] TJ ET", V | T},
        {"BT (a) (b) Tj 0 0 1 1 re f ET", V | G},
    };
    for (const Case& c : cases) {
        const Result r = Analyze(Pdf(c.content), Morx::Options(), false);
        EXPECT_EQ(r.flags, c.flags) << c.content;
        EXPECT_FALSE(r.warnings.empty()) << c.content;
    }
    const Result tr = Analyze(Pdf("BT 9 Tr ET"), Morx::Options(), false);
    ASSERT_FALSE(tr.warnings.empty());
    EXPECT_EQ(tr.warnings[0].code, "Morx::pdfSyntax");
    EXPECT_EQ(tr.warnings[0].Data1, L"9");
}

TEST_F(MorxContentAnalyzer, SelfInvokingFormEnds)
{
    for (bool cached : {false, true}) {
        const Result r = Analyze(Pdf("/Self Do"), Morx::Options(), cached);
        EXPECT_EQ(r.flags, V | G);
        ASSERT_FALSE(r.warnings.empty());
        EXPECT_EQ(r.warnings[0].code, "Morx::pdfStructure");
    }
}

TEST_F(MorxContentAnalyzer, ResourcesAndFormFields)
{
    struct Case {
        const char* resources;
        int flags;
    };
    const Case cases[] = {
        {"<< >>", V},
        {"<< /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function << "
         "/FunctionType 2 /Domain [0 1] /N 1 >> >> >> >>",
         V | P},
        {"<< /ColorSpace << /CS0 [/Pattern] >> >>", V | P},
        {"<< /ColorSpace << /CS0 /DeviceRGB >> >>", V},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Analyze(Pdf("", c.resources), Morx::Options(), false).flags, c.flags) << c.resources;
    }
    EXPECT_EQ(Analyze(Pdf(""), Morx::Options(), false, true).flags, V | ContentInfo::form);
    std::string buffer = Pdf("");
    Varn::DAL::Document doc(std::make_shared<Varn::IO::StringBuffer>(buffer), nullptr, nullptr, nullptr);
    EXPECT_FALSE(Morx::PDF::BasicContentAnalyzer::PageHasWidgets(doc.GetPage(1)->GetHandle()));
    EXPECT_EQ(CodeOf([] { Morx::PDF::BasicContentAnalyzer(nullptr, Morx::Options()); }), "Morx::wrongParam");
    Morx::PDF::BasicContentAnalyzer analyzer(doc.GetCore(), Morx::Options());
    EXPECT_EQ(CodeOf([&] { analyzer.AnalyzeForm({}); }), "Varn::ERR_WRONG_PARAM");
}

}  // namespace

// A form whose content the cache holds is analysed as the cache holds it
// (an edit not yet saved included), not from its stream's bytes.
TEST_F(MorxContentAnalyzer, FormAsTheCacheHoldsIt)
{
    std::string buffer = Pdf("/Fm Do");
    Varn::DAL::Document doc(std::make_shared<Varn::IO::StringBuffer>(buffer), nullptr, nullptr, nullptr);
    const auto page = doc.GetPage(1);
    const auto resources = Varn::DAL::PageGetResourcesADP(page->GetHandle());
    ASSERT_TRUE(resources && resources->xObject);
    const auto form = resources->xObject->entries3.at("Fm");
    const auto core = doc.GetCore();
    EXPECT_FALSE(core->ContentExists(form));
    {
        Morx::PDF::BasicContentAnalyzer analyzer(core, Morx::Options());
        EXPECT_EQ(analyzer.AnalyzePage(page->GetHandle(), false).GetFlags(), V | T);
    }
    const auto content = core->GetContent(form);
    ASSERT_TRUE(core->ContentExists(form));
    for (auto it = content->Begin(); it != content->End(); ++it) content->DeleteOperator(it);  // each becomes a null
    Morx::PDF::BasicContentAnalyzer analyzer(core, Morx::Options());
    EXPECT_EQ(analyzer.AnalyzePage(page->GetHandle(), false).GetFlags(), V);
}

// A Contents array may name one stream many times: joined for the analysis,
// the streams are held to what one decoded stream may be, so a small file
// cannot make the summary take any amount of memory; what fits still counts.
TEST_F(MorxContentAnalyzer, AStreamNamedOverAndOverInContentsStaysWithinTheDecodeLimit)
{
    std::string body;
    for (int i = 0; i < 2400; ++i) body += "0 0 m 1 1 l S\n";  // 33.6 KB
    std::string kids;
    for (int i = 0; i < 2000; ++i) kids += "4 0 R ";  // 67 MB joined
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [" + kids + "] >>");
    pdf.Add(4, Stream("", body));
    const std::string file = pdf.Build();
    Tavro::Test::Limits limits;
    limits.memoryBytes = std::uint64_t(48) << 20;
    const auto result = Tavro::Test::RunLimitedText(
        [&]() -> std::string {
            Varn::COS::Filter::SetDecodeLimit(256 << 10);
            const Result r = Analyze(file, Morx::Options(), false);
            bool limited = false;
            for (const auto& w : r.warnings) limited = limited || w.Data1 == L"decode limit";
            return std::to_string(r.flags) + (limited ? " limited" : " whole");
        },
        limits);
    ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_EQ(result.output, std::to_string(V | G) + " limited") << "the summary of what fits, with the limit said";
}

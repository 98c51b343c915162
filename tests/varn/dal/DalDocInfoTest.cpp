#include <string>
#include <vector>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/sign/CertStore.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;

class DalDocInfo : public DalFixture {};

TEST_F(DalDocInfo, InformationTexts)
{
    // Title in UTF-16 with a surrogate pair, Author in PDFDocEncoding.
    DAL::Document& doc = Open(BuildPdf(
        {
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
            {5, "<< /Title <FEFF0054D83DDE00> /Author (J\\374rgen) /Keywords () /Custom (x) >>"},
        },
        "/Root 1 0 R /Info 5 0 R"));
    EXPECT_EQ(doc.GetTitle(), L"T\U0001F600");
    EXPECT_EQ(doc.GetAuthor(), L"J\u00fcrgen");
    EXPECT_EQ(doc.GetSubject(), L"");
    EXPECT_EQ(doc.GetKeywords(), L"");

    // Without an information dictionary every text is empty.
    DAL::Document& bare = Open(BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                         {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}));
    EXPECT_EQ(bare.GetTitle(), L"");
    EXPECT_EQ(bare.GetPageLayout(), 0u);
    EXPECT_EQ(bare.GetPageMode(), 0u);
}

TEST_F(DalDocInfo, PageLayoutAndMode)
{
    const struct {
        const char* layout;
        const char* mode;
        std::uint32_t layoutNumber, modeNumber;
    } cases[] = {
        {"SinglePage", "UseNone", 0, 0},       {"OneColumn", "UseOutlines", 1, 1},
        {"TwoColumnLeft", "UseThumbs", 2, 2},  {"TwoColumnRight", "FullScreen", 3, 3},
        {"TwoPageLeft", "UseOC", 4, 4},        {"TwoPageRight", "UseAttachments", 5, 5},
        {"NoSuchLayout", "NoSuchMode", 0, 0},
    };
    for (const auto& c : cases) {
        DAL::Document& doc = Open(BuildPdf({
            {1, std::string("<< /Type /Catalog /Pages 2 0 R /PageLayout /") + c.layout + " /PageMode /" + c.mode + " >>"},
            {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
        }));
        EXPECT_EQ(doc.GetPageLayout(), c.layoutNumber) << c.layout;
        EXPECT_EQ(doc.GetPageMode(), c.modeNumber) << c.mode;
    }
}

TEST_F(DalDocInfo, Certificates)
{
    const auto saved = Varn::COS::GetCertStoreSettings();
    Tavro::Test::TempDir dir;
    Varn::COS::CertStoreSettings settings;
    settings.personalFolder = dir.WPath("none");
    settings.trustedFolder = settings.personalFolder;
    Varn::COS::SetCertStoreSettings(settings);
    std::vector<Varn::COS::CertInfo> certs(1);
    DAL::Document::ListCertificates(certs);
    EXPECT_TRUE(certs.empty());

    Varn::COS::SignParams params;
    params.file.path = dir.WPath("missing.p12");
    EXPECT_EQ(CodeOf([&] { DAL::Document::CheckCertificate(params); }), "Varn::ERR_FILE_OPEN");
    params.certificate = {std::string(20, '\x01'), L"Issuer", L"Subject"};
    EXPECT_FALSE(DAL::Document::CheckCertificate(params));
    Varn::COS::SetCertStoreSettings(saved);
}

}  // namespace

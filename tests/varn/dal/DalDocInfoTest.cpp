/*
 * Checks what a document reports about itself: information texts, page layout and mode as numbers,
 * the destination it opens at and its top-level bookmarks. These tests build a small PDF in memory
 * and open it through the fixture. The certificate test needs no document; it replaces the shared
 * certificate store settings and restores them at the end.
 */
#include <string>
#include <vector>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/sign/CertStore.h"
#include "varn/dal/Destination.h"
#include "varn/dal/Outline.h"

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
    // After the FEFF mark, 0054 is T and the pair D83D DE00 joins to U+1F600. Octal 374 in the
    // author is 0xFC, the u with diaeresis.
    EXPECT_EQ(doc.GetTitle(), L"T\U0001F600");
    EXPECT_EQ(doc.GetAuthor(), L"J\u00fcrgen");
    // An absent entry (Subject) and an empty one (Keywords) read the same, so a caller cannot tell
    // them apart.
    EXPECT_EQ(doc.GetSubject(), L"");
    EXPECT_EQ(doc.GetKeywords(), L"");

    // Without an information dictionary every text is empty.
    DAL::Document& bare = Open(BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                         {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}));
    EXPECT_EQ(bare.GetTitle(), L"");
    // Absent layout and mode give 0, the same number as SinglePage and UseNone.
    EXPECT_EQ(bare.GetPageLayout(), 0u);
    EXPECT_EQ(bare.GetPageMode(), 0u);
}

TEST_F(DalDocInfo, PageLayoutAndMode)
{
    // The numbers follow the order of the rows, and an unknown name falls back to 0 instead of
    // raising.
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
    // Nothing creates this folder, so the listing has to cope with a directory that does not
    // exist.
    settings.personalFolder = dir.WPath("none");
    settings.trustedFolder = settings.personalFolder;
    Varn::COS::SetCertStoreSettings(settings);
    // The list starts with one blank entry to show that the call replaces the contents and does
    // not append.
    std::vector<Varn::COS::CertInfo> certs(1);
    DAL::Document::ListCertificates(certs);
    EXPECT_TRUE(certs.empty());

    Varn::COS::SignParams params;
    params.file.path = dir.WPath("missing.p12");
    EXPECT_EQ(CodeOf([&] { DAL::Document::CheckCertificate(params); }), "Varn::ERR_FILE_OPEN");
    // With a certificate set, an unknown one gives false and no error, although the missing file
    // is still named in the parameters.
    params.certificate = {std::string(20, '\x01'), L"Issuer", L"Subject"};
    EXPECT_FALSE(DAL::Document::CheckCertificate(params));
    Varn::COS::SetCertStoreSettings(saved);
}

}  // namespace

namespace {

using namespace DalTest;

class DalDocNavigation : public DalFixture {};

TEST_F(DalDocNavigation, OpenDestinationAndTopLevelBookmarks)
{
    const std::string pages = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>";
    // A destination array and a GoTo action lead to a page, whether the action holds an array or a
    // string. URI and JavaScript actions give no destination.
    const struct {
        const char* openAction;
        std::uint32_t page;  // 0: no destination
    } cases[] = {
        {"", 0},
        {"/OpenAction [4 0 R /Fit]", 2},
        {"/OpenAction << /S /GoTo /D [3 0 R /XYZ null null 0] >>", 1},
        {"/OpenAction << /S /GoTo /D (second) >> /Names << /Dests << /Names [(second) [4 0 R /Fit]] >> >>", 2},
        {"/OpenAction << /S /URI /URI (https://example.org/) >>", 0},
        {"/OpenAction << /S /JavaScript /JS (app.alert(1)) >>", 0},
    };
    for (const auto& c : cases) {
        DAL::Document& doc = Open(BuildPdf({
            {1, std::string("<< /Type /Catalog /Pages 2 0 R ") + c.openAction + " >>"}, {2, pages}, {3, page}, {4, page}}));
        const auto dest = doc.GetOpenDestination();
        if (c.page == 0) {
            EXPECT_FALSE(dest) << c.openAction;
            continue;
        }
        ASSERT_TRUE(dest) << c.openAction;
        // A destination given by string comes back in its named form, so it is followed to the
        // explicit one first. Here "second" resolves to object 4, page 2.
        const auto target = dest->GetKind() == DAL::Destination::kindNamed ? dest->GetNamedDestination() : dest;
        ASSERT_TRUE(target) << c.openAction;
        EXPECT_EQ(target->GetPageNo(), c.page) << c.openAction;
    }

    // Inner is a child of One and must stay out of the result, which covers the top level alone.
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>"}, {2, pages}, {3, page}, {4, page},
        {5, "<< /Type /Outlines /First 6 0 R /Last 7 0 R >>"},
        {6, "<< /Title (One) /Parent 5 0 R /Next 7 0 R /First 8 0 R /Last 8 0 R /Count 1 >>"},
        {7, "<< /Title (Two) /Parent 5 0 R /Prev 6 0 R >>"},
        {8, "<< /Title (Inner) /Parent 6 0 R >>"},
    }));
    // Three null entries go in and two items come out, so old contents are discarded. The same
    // vector is passed again below and must end empty for a document without outlines.
    std::vector<std::shared_ptr<DAL::Outline>> items(3);
    doc.GetOutlines(items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->GetTitle(), L"One");
    EXPECT_EQ(items[1]->GetTitle(), L"Two");
    DAL::Document& bare = Open(BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, pages}, {3, page}, {4, page}}));
    bare.GetOutlines(items);
    EXPECT_TRUE(items.empty());
}

}  // namespace

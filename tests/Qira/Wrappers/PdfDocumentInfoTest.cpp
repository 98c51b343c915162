// A PDF document's information texts, page layout and mode, outline, new
// destinations and the destination it opens at.
#include "Wrappers/DocumentTestUtil.h"

#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/Destination.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::TestPage;
namespace Bast = Corvane::Bast;

// Each test describes a catalog as PDF text, has Open write and load it, and compares what the
// document's getters return. Nothing is kept between tests but this helper, so a case is complete
// in its catalog string, Info text and extra objects.
class PdfDocumentInfoTest : public Tavro::Test::DocumentFixture {
protected:
    // With the default two pages, page 1 is object 10 and page 2 is object 12; the destinations in
    // the tests name them by these numbers.
    std::unique_ptr<PdfDocument> Open(const std::string& catalog, const std::string& info = "",
                                      const std::map<std::uint64_t, std::string>& extra = {}, int pages = 2)
    {
        // The crop box is set off from the media box on every side, so a result taken from the
        // wrong box shows: the top left corner is (10, 420) in one and (0, 792) in the other.
        const std::vector<TestPage> list(pages, TestPage{"/MediaBox [0 0 612 792] /CropBox [10 20 310 420]"});
        return std::make_unique<PdfDocument>(Put("info.pdf", Tavro::Test::MakePdf(list, catalog, info, extra)),
                                             QString(), nullptr);
    }
};

TEST_F(PdfDocumentInfoTest, InformationTextsAreDecodedAsPdfText)
{
    // "Tïtle" in UTF-16BE with its byte-order mark.
    auto doc = Open("", "<< /Title <FEFF005400EF0074006C0065> /Author (A. Writer) /Subject (S) /Keywords (k1, k2) >>");
    EXPECT_EQ(doc->GetTitle(), QString::fromUtf8("Tïtle"));
    EXPECT_EQ(doc->GetAuthor(), QStringLiteral("A. Writer"));
    EXPECT_EQ(doc->GetSubject(), QStringLiteral("S"));
    EXPECT_EQ(doc->GetKeywords(), QStringLiteral("k1, k2"));
    auto bare = Open("");
    // An empty info text writes no Info dictionary at all. Qt's comparison treats a null and an
    // empty string as equal, so either passes.
    EXPECT_EQ(bare->GetTitle(), QString());
}

TEST_F(PdfDocumentInfoTest, LayoutAndModeFollowTheCatalog)
{
    struct Case {
        const char* catalog;
        PageLayout layout;
        PageMode mode;
    };
    // The first case has neither entry and pins the defaults, a single page and no side panel.
    const Case cases[] = {
        {"", PageLayout::SinglePage, PageMode::UseNone},
        {"/PageLayout /OneColumn /PageMode /UseOutlines", PageLayout::OneColumn, PageMode::UseOutlines},
        {"/PageLayout /TwoColumnRight /PageMode /FullScreen", PageLayout::TwoColumnRight, PageMode::FullScreen},
        {"/PageLayout /TwoPageRight /PageMode /UseAttachments", PageLayout::TwoPageRight, PageMode::UseAttachments},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.catalog);
        auto doc = Open(c.catalog);
        EXPECT_EQ(doc->GetPageLayout(), c.layout);
        EXPECT_EQ(doc->GetPageMode(), c.mode);
    }
}

TEST_F(PdfDocumentInfoTest, OutlineIsReadWholeAndALoopEndsIt)
{
    // Root 100: A (page 2, with kid A1 going to page 1), B (no target).
    // A1's First points back at itself: the walk must end.
    auto doc = Open("/Outlines 100 0 R", "",
                    {{100, "<< /Type /Outlines /First 101 0 R /Last 102 0 R /Count 3 >>"},
                     {101, "<< /Title (A) /Parent 100 0 R /Next 102 0 R /First 103 0 R /Last 103 0 R /Count 1 "
                           "/Dest [12 0 R /Fit] >>"},
                     {102, "<< /Title (B) /Parent 100 0 R /Prev 101 0 R >>"},
                     {103, "<< /Title (A1) /Parent 101 0 R /First 103 0 R /Last 103 0 R /Dest [10 0 R /XYZ 0 0 0] >>"}});
    Bast::Errors errors;
    // Siblings are found through /Next and kids through /First, so A and B come back at the top
    // level and A1 inside A.
    const QVector<BookmarkEntry> top = doc->GetBookmarks(&errors);
    EXPECT_TRUE(errors.empty()) << Bast::U16ToU8(errors.ToString(true));
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0].title, QStringLiteral("A"));
    // Page numbers count from 1: object 12 is the second page.
    EXPECT_EQ(top[0].pageNo, 2u);
    // A's /Count is positive, which in PDF marks an item shown open.
    EXPECT_TRUE(top[0].open);
    ASSERT_EQ(top[0].kids.size(), 1);
    EXPECT_EQ(top[0].kids[0].title, QStringLiteral("A1"));
    EXPECT_EQ(top[0].kids[0].pageNo, 1u);
    // A1 names itself as its first kid. The repeated item is left out, and the loop is not
    // reported as an error.
    EXPECT_TRUE(top[0].kids[0].kids.isEmpty());
    EXPECT_EQ(top[1].title, QStringLiteral("B"));
    // Zero stands for an entry without a target page.
    EXPECT_EQ(top[1].pageNo, 0u);

    auto none = Open("");
    // A document without an outline gives an empty list and no error.
    EXPECT_TRUE(none->GetBookmarks(&errors).isEmpty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(PdfDocumentInfoTest, NewDestinationsUseTheCropBox)
{
    auto doc = Open("");
    struct Case {
        DestinationFitType type;
        std::int32_t fit;
        double left, top;  // NaN where the type has none
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    // Left and top come from the crop box [10 20 310 420]. FitR is left out because it needs a
    // rectangle and is tested below.
    const Case cases[] = {
        {XYZ, 0, 10, 420}, {Fit, 1, none, none},  {FitH, 2, none, 420}, {FitV, 3, 10, none},
        {FitB, 5, none, none}, {FitBH, 6, none, 420}, {FitBV, 7, 10, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Bast::Errors errors;
        // The lock is held until the end of the round, so the destination is also read under it.
        auto lock = doc->Lock();
        auto dest = doc->CreateDestination(2, c.type, RectXUS(), 1.5, &errors);
        ASSERT_TRUE(dest) << Bast::U16ToU8(errors.ToString(true));
        EXPECT_FALSE(dest->IsRemote());
        EXPECT_EQ(dest->GetExplicitType(), c.fit);
        EXPECT_EQ(dest->GetPageNo(), 2u);
        // NaN is unequal even to itself, so a coordinate the type lacks has to be skipped, not
        // compared.
        if (!std::isnan(c.left)) {
            EXPECT_EQ(dest->GetLeft(), c.left);
        }
        if (!std::isnan(c.top)) {
            EXPECT_EQ(dest->GetTop(), c.top);
        }
        if (c.type == XYZ) {
            EXPECT_EQ(dest->GetZoom(), 1.5);
        }
    }
    // FitR: a rectangle of the page space back in PDF space.
    Bast::Errors errors;
    {
        auto lock = doc->Lock();
        // Page space starts at the crop box's top left corner with y growing downwards. So left is
        // 10 + 0, right 10 + 100 = 110, top 420 - 0 and bottom 420 - 50 = 370.
        auto fitR = doc->CreateDestination(1, FitR, RectXUS(0, 0, 100, 50), 0, &errors);
        ASSERT_TRUE(fitR);
        EXPECT_EQ(fitR->GetLeft(), 10);
        EXPECT_EQ(fitR->GetRight(), 110);
        EXPECT_EQ(fitR->GetTop(), 420);
        EXPECT_EQ(fitR->GetBottom(), 370);
    }
    // An unknown type is only logged: the message, then the number.
    const QString unknown = QStringLiteral("Unknow destination fitting type: 8");
    // The log may already hold such lines, so the test counts the increase, which must be exactly
    // one.
    const int before = LogLines(unknown);
    EXPECT_FALSE(doc->CreateDestination(1, static_cast<DestinationFitType>(8), RectXUS(), 0, &errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(LogLines(unknown), before + 1);
    // Pages run from 1 to 2 here, so 0 and 3 are the nearest numbers outside. Unlike the unknown
    // type, they are reported through errors.
    EXPECT_FALSE(doc->CreateDestination(0, Fit, RectXUS(), 0, &errors));
    EXPECT_FALSE(errors.empty());
    // Without clearing, the error for page 0 would let the check for page 3 pass.
    errors.clear();
    EXPECT_FALSE(doc->CreateDestination(3, Fit, RectXUS(), 0, &errors));
    EXPECT_FALSE(errors.empty());
}

TEST_F(PdfDocumentInfoTest, OpenDestinationGivesModePageAndScale)
{
    struct Case {
        const char* action;
        bool found;
        int mode, pageNo;
        double scale;
    };
    // A zoom of 6 comes back as 4.0, a zoom of 0 (in PDF, keep the current one) as 1.0, and 2.5
    // unchanged. FitR and FitBV give mode 3 with page 1, although they name object 12. A URI
    // action has no destination, so it counts as not found.
    const Case cases[] = {
        {"", false, -1, -1, -1},
        {"/OpenAction [12 0 R /XYZ 0 0 6]", true, 0, 2, 4.0},
        {"/OpenAction [12 0 R /XYZ 0 0 0]", true, 0, 2, 1.0},
        {"/OpenAction [12 0 R /XYZ 0 0 2.5]", true, 0, 2, 2.5},
        {"/OpenAction [12 0 R /Fit]", true, 1, 2, 1.0},
        {"/OpenAction << /S /GoTo /D [12 0 R /FitH 100] >>", true, 2, 2, 1.0},
        {"/OpenAction [12 0 R /FitR 0 0 10 10]", true, 3, 1, 1.0},
        {"/OpenAction [12 0 R /FitBV 0]", true, 3, 1, 1.0},
        {"/OpenAction << /S /URI /URI (http://example.org) >>", false, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        auto doc = Open(c.action);
        // The -1 values show whether a field was written: when nothing is found, the caller's zoom
        // must stay untouched.
        Zoom zoom{-1, -1, -1};
        EXPECT_EQ(doc->GetOpenDestination(zoom), c.found);
        EXPECT_EQ(zoom.mode, c.mode);
        EXPECT_EQ(zoom.pageNo, c.pageNo);
        EXPECT_EQ(zoom.scale, c.scale);
    }
}

}  // namespace

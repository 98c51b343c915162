// The PDF document and page adapters over documents built in memory: the
// page list, inherited boxes and rotation, sizes and matrices of the
// conversion spaces, resources, information, colour formats and rendering.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "MorxStarted.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Font.h"
#include "morx/pdf/Page.h"
#include "varn/adp/Resource.h"
#include "varn/cos/DocumentTestUtil.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"

namespace {

using namespace Corvane;
using Tavro::Test::CodeOf;
using Tavro::Test::StreamObject;

// A conversion document over PDF bytes, kept with its buffer.
struct Opened {
    // The buffer is built from the member bytes, not from the parameter, which has already been
    // moved from and may be empty. The members are declared in the order bytes, pdf, doc, so they
    // are destroyed in reverse and the text outlives both documents that were opened from it.
    explicit Opened(std::string data, const Morx::Options& options = {}) : bytes(std::move(data))
    {
        pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(bytes), nullptr,
                                                    nullptr, nullptr);
        doc = std::make_unique<Morx::PDF::Document>(options, pdf, nullptr);
    }
    // The conversion document is released by hand while the PDF document is locked. The lock is a
    // local of this body, so it is let go before the members are destroyed, and pdf is still alive
    // at that moment. A test that holds the lock itself must declare it after its Opened, so that
    // it is released before this destructor asks for it.
    ~Opened()
    {
        auto lock = pdf->Lock();
        doc.reset();
    }
    // Page numbers count from 1, so the first entry given to Tree is Page(1).
    std::shared_ptr<Morx::PDF::Page> Page(std::uint32_t n) const { return doc->GetPDFPage(n); }
    std::string bytes;
    std::shared_ptr<Varn::DAL::Document> pdf;
    std::unique_ptr<Morx::PDF::Document> doc;
};

// Adds nothing to its base. It gives these tests a suite of their own, and the inherited static
// set-up starts the library before the first of them and stops it after the last. Whatever a test
// opens must therefore be gone by the end of its body.
class MorxPdfDocument : public Tavro::Test::MorxStarted {};

// Pages below one node: each page dictionary's own entries given.
std::string Tree(const std::string& nodeEntries, const std::vector<std::string>& pageEntries,
                 const std::string& trailerExtra = "", const std::string& catalogExtra = "")
{
    // Object numbers are fixed so that callers can refer to them: 1 is the catalog, 2 the page
    // tree node, 3 the information dictionary, and pages start at 10. Two page entries, for
    // example, become objects 10 and 11, and Kids reads "10 0 R 11 0 R ".
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
    std::string kids;
    for (std::size_t i = 0; i < pageEntries.size(); ++i) {
        const int n = int(10 + i);
        kids += std::to_string(n) + " 0 R ";
        pdf.Add(n, "<< /Type /Page /Parent 2 0 R " + pageEntries[i] + " >>");
    }
    // The node comes after the loop because its Kids text is complete only then. Its own entries
    // come last, which is where a test puts the values that pages are to inherit.
    pdf.Add(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageEntries.size()) + " " +
                   nodeEntries + " >>");
    // The author is a hexadecimal string in UTF-16 with a byte order mark: 0041 006C reads "Al".
    // The dictionary takes effect only when the caller passes "/Info 3 0 R" as trailerExtra.
    pdf.Add(3, "<< /Title (The title) /Author <FEFF0041006C> /CreationDate (D:20240102030405+01'30') >>");
    pdf.Add(4, "<< /Fonts 1 >>");
    pdf.trailer = "/Root 1 0 R " + trailerExtra;
    return pdf.Build();
}

TEST_F(MorxPdfDocument, PageBoxesAndRotation)
{
    struct Case {
        std::string node, page;
        double x0, y0, x1, y1;
        int rotate;
    };
    // Expected values rest on a few rules. Without a media box the page is 612 by 792, and
    // reversed corners are put in order. A crop box is cut to the media box, so [5 5 50 60] in [0
    // 0 30 40] gives 5 5 30 40, but one lying wholly outside is kept as written. Rotation is
    // brought into 0 to 270: -90 gives 270, 450 gives 90, and 45, no quarter turn, gives 0. A
    // page's own 0 beats the node's 90.
    const Case cases[] = {
        {"", "/CropBox [612 792 0 0]", 0, 0, 612, 792, 0},
        {"", "", 0, 0, 612, 792, 0},
        {"/MediaBox [0 0 300 400]", "/CropBox [10 20 110 220]", 10, 20, 110, 220, 0},
        {"/CropBox [5 5 50 60] /MediaBox [0 0 300 400]", "", 5, 5, 50, 60, 0},
        {"/CropBox [5 5 50 60]", "/MediaBox [0 0 30 40]", 5, 5, 30, 40, 0},  // within the media box
        {"", "/MediaBox [0 0 30 40] /CropBox [50 50 60 60]", 50, 50, 60, 60, 0},
        {"", "/MediaBox [0 0 30 40] /Rotate -90", 0, 0, 30, 40, 270},
        {"", "/Rotate 450", 0, 0, 612, 792, 90},
        {"", "/Rotate 45", 0, 0, 612, 792, 0},
        {"/Rotate 90", "", 0, 0, 612, 792, 90},
        {"/Rotate 90", "/Rotate 0", 0, 0, 612, 792, 0},
    };
    for (const Case& c : cases) {
        Opened o(Tree(c.node, {c.page}));
        // An assertion rather than an expectation, because Page(1) is dereferenced right after it
        // and a document without pages would leave nothing to look at.
        ASSERT_EQ(o.doc->GetPageCount(), 1u) << c.node << c.page;
        const auto page = o.Page(1);
        EXPECT_EQ(page->GetBox(), Bast::Rect<Varn::UserSpace>(c.x0, c.y0, c.x1, c.y1)) << c.node << c.page;
        EXPECT_EQ(page->GetRotation().Get(), c.rotate) << c.node << c.page;
        // GetOwnRotation is expected to include the inherited value: with /Rotate 90 on the node
        // and nothing on the page it is 90 as well.
        EXPECT_EQ(page->GetOwnRotation().Get(), c.rotate) << c.node << c.page;
    }
}

// Plain pages are sized from their entries alone: each must come out as the
// typed look-ups size it, through two levels of nodes handing values down.
TEST_F(MorxPdfDocument, PlainPagesSizedAsTheTypedLookUps)
{
    // Besides ordinary entries the list holds awkward ones: a box without width, an array of three
    // numbers, a box given by reference to object 4, and a rotation written as a real number. Each
    // has to give the same result on both routes, whatever that result is.
    const std::vector<std::string> pages = {
        "", "/MediaBox [612 792 0 0]", "/MediaBox [0 0 612 792] /CropBox [10 10 300 400]",
        "/MediaBox [0 0 612 792] /CropBox [-50 -50 300 900]", "/MediaBox [0 0 612 792] /CropBox [700 800 900 1000]",
        "/MediaBox [0 0 0 792]", "/CropBox [5 5 100 100]", "/Rotate 90", "/Rotate -90", "/Rotate 45",
        "/Rotate 450", "/Rotate 0", "/MediaBox [0.5 0.25 611.75 791.5] /Rotate 180", "/UserUnit 2",
        "/MediaBox [0 0 612]", "/MediaBox 4 0 R", "/Rotate 90.0"};
    // Each pair holds the entries of the root node and of the node below it, the direct parent of
    // the pages. With 4 pairs and 17 pages, 68 combinations are compared, among them an empty
    // media box in the middle node that stands between the page and the root.
    const std::pair<std::string, std::string> nodes[] = {
        {"", ""},
        {"/MediaBox [0 0 400 500]", "/CropBox [1 2 300 400] /Rotate 90"},
        {"/Rotate 270 /CropBox [0 0 10 10]", "/MediaBox [0 0 0 0]"},
        {"/MediaBox 4 0 R", "/Rotate -180"},
    };
    for (const auto& [root, middle] : nodes) {
        DocumentTest::PdfBuilder pdf;
        pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        std::string kids;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            kids += std::to_string(10 + i) + " 0 R ";
            pdf.Add(int(10 + i), "<< /Type /Page /Parent 3 0 R " + pages[i] + " >>");
        }
        // Both nodes carry the same count, since Count gives the leaf pages below a node and the
        // root has the middle node as its only kid.
        const std::string count = " /Count " + std::to_string(pages.size()) + " ";
        pdf.Add(2, "<< /Type /Pages /Kids [3 0 R]" + count + root + " >>");
        pdf.Add(3, "<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "]" + count + middle + " >>");
        pdf.Add(4, "[0 0 200 300]");
        pdf.trailer = "/Root 1 0 R";
        Opened o(pdf.Build());
        ASSERT_EQ(o.doc->GetPageCount(), pages.size()) << root << middle;
        // Held while the core's page list is read and pages are built from it directly. It is
        // declared after o, so it is released before ~Opened takes the lock again.
        auto lock = o.pdf->Lock();
        const auto& list = o.pdf->GetCore()->GetPages();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const auto page = o.Page(std::uint32_t(i + 1));
            // This page is built directly from the core's page object, bypassing GetPDFPage, and
            // serves as the reference. No expected numbers are written down, so a failure here
            // says that the two routes disagree, not which of them is wrong.
            const Morx::PDF::Page typed(o.pdf->GetCore(), list[i], {}, {}, {}, o.doc.get(), int(i + 1));
            const std::string where = root + " | " + middle + " | " + pages[i];
            EXPECT_EQ(page->GetBox(), typed.GetBox()) << where;
            EXPECT_EQ(page->GetRotation().Get(), typed.GetRotation().Get()) << where;
            EXPECT_EQ(page->GetOwnRotation().Get(), typed.GetOwnRotation().Get()) << where;
            EXPECT_EQ(page->GetUserUnit(), typed.GetUserUnit()) << where;
        }
    }
}

TEST_F(MorxPdfDocument, PagesMadeOnRequestAreOnePerNumber)
{
    // Plain pages are made on their first request, the one with a UserUnit
    // at the open: requests from several threads at once, each in its own
    // order, get one page per number, the one every later request gets.
    std::vector<std::string> entries(40, "/MediaBox [0 0 300 400]");
    // Index 7 is page 8 and index 20 is page 21. These two differ from the rest, so the checks at
    // the end show that a page landed under its proper number and not merely that each number got
    // some page.
    entries[7] = "/MediaBox [0 0 300 400] /UserUnit 2";
    entries[20] = "/MediaBox [0 0 500 600] /Rotate 90";
    Opened o(Tree("", entries));
    ASSERT_EQ(o.doc->GetPageCount(), entries.size());
    const std::uint32_t n = o.doc->GetPageCount();
    // With n = 40 the orders are 1 to 40; 40 down to 1; the even numbers 2 to 40 followed by the
    // odd ones 1 to 39; and steps of seven, 1, 8, 15 and so on. Each must reach every number once,
    // or a slot in got would stay null and fail the comparison.
    const auto order = [n](int kind, std::uint32_t i) {  // a permutation of 1..n per kind
        switch (kind) {
        case 0: return i + 1;
        case 1: return n - i;
        case 2: return i < n / 2 ? 2 * i + 2 : 2 * (i - n / 2) + 1;
        default: return (i * 7) % n + 1;  // 7 and 40 share no factor
        }
    };
    // One row per thread, sized before the threads start. Each thread writes only to its own row
    // and nothing is resized, so the results need no lock of their own.
    std::vector<std::vector<std::shared_ptr<Morx::Page>>> got(4, std::vector<std::shared_ptr<Morx::Page>>(n));
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                // The page found is stored under its number, not under the step at which it was
                // asked for, so the rows can be compared column by column. t is captured by value
                // because the loop variable changes while the threads run.
                for (std::uint32_t i = 0; i < n; ++i) got[t][order(t, i) - 1] = o.doc->GetPage(order(t, i));
            });
        // All threads must have finished before got is read below, and a std::thread destroyed
        // while still joinable ends the program.
        for (auto& t : threads) t.join();
    }
    for (std::uint32_t p = 1; p <= n; ++p) {
        const std::shared_ptr<Morx::Page> page = o.doc->GetPage(p);
        ASSERT_NE(page, nullptr) << p;
        // Comparing shared pointers compares addresses, so this fails if two threads were given
        // separate pages for one number, even if the pages are equal in content.
        for (int t = 0; t < 4; ++t) EXPECT_EQ(got[t][p - 1], page) << "thread " << t << " page " << p;
        EXPECT_EQ(page->GetPageNo(), int(p));
    }
    EXPECT_EQ(o.Page(8)->GetUserUnit(), 2);
    EXPECT_EQ(o.Page(21)->GetRotation().Get(), 90);
    EXPECT_EQ(o.Page(21)->GetBox(), Bast::Rect<Varn::UserSpace>(0, 0, 500, 600));
    // The page references are dropped while the document is locked, as ~Opened does with the
    // conversion document. Left to the end of the scope, got would be destroyed after the lock,
    // which is declared later and so goes first.
    auto lock = o.pdf->Lock();
    got.clear();
}

TEST_F(MorxPdfDocument, SelectionsAndOptionsReachPagesMadeLater)
{
    // Page 3 is made and selected while the others are not made yet: the
    // walks over all pages see its selection alone, a new scale scales it,
    // and a page made after the change is sized by the new scale.
    Opened o(Tree("", std::vector<std::string>(12, "/MediaBox [0 0 100 200]")));
    EXPECT_FALSE(o.doc->IsAnythingSelected());
    // The returned pointer is not kept here, so the selection survives only if the document itself
    // holds on to the page it has made.
    o.doc->GetPage(3)->SetSelections({Bast::Rect<Morx::UnrotatedSpace>(1, 2, 3, 4)});
    EXPECT_TRUE(o.doc->IsAnythingSelected());
    Morx::PageSelectionMap selected;
    o.doc->GetSelections(selected);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.begin()->first, 3u);
    // The options are copied, changed and set as a whole. Doubling whatever scale is in force
    // keeps the expectations independent of the default value.
    Morx::Options twice = o.doc->GetOptions();
    twice.Scale *= 2;
    o.doc->SetOptions(twice);
    // The same map is passed a second time. It must again hold one entry, now with the rectangle
    // (1, 2, 3, 4) scaled by two to (2, 4, 6, 8).
    o.doc->GetSelections(selected);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_TRUE(selected.at(3).front() == Bast::Rect<Morx::UnrotatedSpace>(2, 4, 6, 8));
    EXPECT_EQ(o.Page(10)->GetSize().width, o.Page(3)->GetSize().width);
    // The page is 200 units high, so its height is 200 times the new scale, written here as 2 *
    // Scale * 100.
    EXPECT_EQ(o.Page(10)->GetSize().height, 2 * twice.Scale * 100);
    o.doc->ClearSelections();
    EXPECT_FALSE(o.doc->IsAnythingSelected());
}

TEST_F(MorxPdfDocument, SizesAndMatrices)
{
    Morx::Options options;
    // Scale 2 and the page's UserUnit 1.5 multiply to 3. The box of 100 by 200 units thus measures
    // 300 by 600 before the turn, and 600 by 300 after the turn by 90 degrees.
    options.Scale = 2.0;
    Opened o(Tree("", {"/MediaBox [10 20 110 220] /UserUnit 1.5 /Rotate 90", "/MediaBox [0 0 100 200]"}), options);
    const auto turned = o.Page(1);
    EXPECT_EQ(turned->GetSize().width, 600);
    EXPECT_EQ(turned->GetSize().height, 300);
    EXPECT_EQ(turned->GetUnrotatedSize().width, 300);
    EXPECT_EQ(turned->GetUnrotatedSize().height, 600);
    EXPECT_EQ(turned->GetOriginalSize().width, 600);
    // The lower right corner of the box in user space becomes the lower left one after a clockwise
    // quarter turn. As y runs downwards in the target space, that is x 0 and y 300, the full
    // height.
    EXPECT_EQ(turned->GetUserToOriginalMatrix().Transform({110, 20}), (Bast::Point<Morx::OriginalSpace>{0, 300}));
    // Every rotation maps the top-left corner as displayed onto the origin
    // and the opposite corner onto the far corner of GetSize.
    struct Case {
        int turn;
        double x, y;  // the user-space corner that lands on (0, 0)
    };
    // The box runs from (10, 20) to (110, 220) with y upwards. Unturned, its top left corner is
    // (10, 220); each clockwise quarter turn brings the next corner to that place, first the lower
    // left, then the lower right, then the upper right.
    const Case cases[] = {{0, 10, 220}, {90, 10, 20}, {180, 110, 20}, {270, 110, 220}};
    for (const Case& c : cases) {
        Opened one(Tree("", {"/MediaBox [10 20 110 220] /Rotate " + std::to_string(c.turn)}));
        const auto page = one.Page(1);
        const auto m = page->GetUserToMorxMatrix();
        const auto size = page->GetSize();
        EXPECT_EQ(m.Transform({c.x, c.y}), (Bast::Point<Morx::Space>{0, 0})) << c.turn;
        // The opposite corner is found by mirroring in the box: 10 + 110 = 120 and 20 + 220 = 240.
        // For turn 0, (10, 220) gives (110, 20). The target is taken from GetSize, so the check
        // holds at any default scale.
        EXPECT_EQ(m.Transform({120 - c.x, 240 - c.y}), (Bast::Point<Morx::Space>{size.width, size.height}))
            << c.turn;
    }
}

TEST_F(MorxPdfDocument, DamagedTreesKeepTheirGoodPages)
{
    // A kid that refers back to the root, a kid that is no dictionary and a
    // Count far beyond the pages: the good page is the document.
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Kid 2 is the node itself, so a walk that did not notice the loop would never end. Kid 99 is
    // not defined at all. The count is 2 to the power of 31, one more than a signed 32-bit integer
    // holds, so it must neither be believed nor used to reserve space.
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R 99 0 R] /Count 2147483648 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 20] >>");
    pdf.Add(4, "(not a page)");
    Opened o(pdf.Build());
    ASSERT_EQ(o.doc->GetPageCount(), 1u);
    EXPECT_EQ(o.Page(1)->GetBox(), Bast::Rect<Varn::UserSpace>(0, 0, 10, 20));
    // The document underneath must have arrived at the same count, since page numbers are used
    // with both.
    EXPECT_EQ(o.pdf->GetPageCount(), 1u);

    DocumentTest::PdfBuilder none;
    none.Add(1, "<< /Type /Catalog >>");
    // The temporary lives until the end of the full expression, so the count is read before the
    // document is closed.
    EXPECT_EQ(Opened(none.Build()).doc->GetPageCount(), 0u);
}

TEST_F(MorxPdfDocument, ResourcesAreInherited)
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Only the root node has resources. Object 4 lies two levels down without any and must find
    // them through object 3, while object 5 has an empty dictionary of its own.
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /Resources << /ColorSpace << /CS0 /DeviceRGB >> >> >>");
    pdf.Add(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>");
    pdf.Add(4, "<< /Type /Page /Parent 3 0 R >>");
    pdf.Add(5, "<< /Type /Page /Parent 2 0 R /Resources << >> >>");
    Opened o(pdf.Build());
    ASSERT_EQ(o.doc->GetPageCount(), 2u);
    auto lock = o.pdf->Lock();
    const auto inherited = o.Page(1)->GetResourcesADP();
    ASSERT_TRUE(inherited);
    ASSERT_TRUE(inherited->colorSpace);
    EXPECT_EQ(inherited->colorSpace->entries.count("CS0"), 1u);
    // An empty dictionary on the page is still a dictionary, so the result is not null. This
    // differs from the bare document below, where no level has the entry and the result is null.
    EXPECT_TRUE(o.Page(2)->GetResourcesADP());
    // No resources anywhere: empty, as the content summary reads it.
    Opened bare(Tree("", {""}));
    auto bareLock = bare.pdf->Lock();
    EXPECT_FALSE(bare.Page(1)->GetResourcesADP());
}

// A font dictionary's conversion font is made once and handed to every
// page after; the fonts used last are kept, one used longest ago is made
// again.
TEST_F(MorxPdfDocument, FontsAreKeptForThePagesAfter)
{
    // Two more than the cache holds: after F0, the test uses F1 and kKeptFonts others, which makes
    // kKeptFonts + 1 different fonts and leaves no room for F0.
    constexpr int kFonts = int(Morx::PDF::Document::kKeptFonts) + 2;
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string fonts;
    for (int i = 0; i < kFonts; ++i) {
        fonts += "/F" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R ";
        // All the dictionaries have the same entries and differ only in object number. That F1
        // gives another font than F0 shows that fonts are told apart by dictionary and not by
        // content.
        pdf.Add(10 + i, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    }
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << " + fonts + " >> >> >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    Opened o(pdf.Build());
    auto lock = o.pdf->Lock();
    const auto resources = o.Page(1)->GetResourcesADP();
    ASSERT_TRUE(resources && resources->font);
    auto dict = [&](const std::string& name) { return resources->font->entries.at(name); };
    const Morx::Options options;
    const auto first = o.doc->FontOfDictionary(options, dict("F0"));
    ASSERT_TRUE(first);
    EXPECT_EQ(o.doc->FontOfDictionary(options, dict("F0")), first);
    EXPECT_EQ(first->name, L"Helvetica");
    const auto second = o.doc->FontOfDictionary(options, dict("F1"));
    EXPECT_NE(second, first);
    // F1 used again keeps its place while F2 .. F17 push F0 out.
    for (int i = 2; i < kFonts; ++i) {
        // Asking for F1 before each new font makes it recently used again. If fonts were dropped
        // in the order they were made, F1 would go soon after F0 and this comparison would fail.
        EXPECT_EQ(o.doc->FontOfDictionary(options, dict("F1")), second);
        EXPECT_TRUE(o.doc->FontOfDictionary(options, dict("F" + std::to_string(i))));
    }
    EXPECT_EQ(o.doc->FontOfDictionary(options, dict("F1")), second);
    const auto again = o.doc->FontOfDictionary(options, dict("F0"));
    // first is still held here, so its address cannot have been given to the new font, and
    // different pointers do prove that the font was made again.
    EXPECT_NE(again, first);
    EXPECT_EQ(again->name, first->name);
}

// What a conversion font takes from its dictionary: the name (a default
// when there is none, "?" for bytes past ASCII), the descriptor's traits
// (a composite font's from its descendant), symbolic for Dingbats, no size
// for a Type 3 font; the box is asked for again only when the mode changes.
TEST_F(MorxPdfDocument, FontTraitsComeFromTheDictionary)
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F0 10 0 R /F1 11 0 R /F2 12 0 R "
               "/F3 13 0 R /F4 14 0 R /F5 15 0 R /F6 16 0 R >> >> >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    // Has no BaseFont, which is the case for the default name. The Type 3 font in object 14 has
    // none either and is expected to get the same name.
    pdf.Add(10, "<< /Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding >>");
    pdf.Add(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Foo-Regular /FontDescriptor 20 0 R >>");
    // #e9 is the escape for a byte in a PDF name. The table below expects that byte as the letter
    // U+00E9 in the font's name.
    pdf.Add(12, "<< /Type /Font /Subtype /Type1 /BaseFont /Caf#e9-Bold /FontDescriptor 21 0 R >>");
    pdf.Add(13, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats /FontDescriptor 21 0 R >>");
    pdf.Add(14, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                "/CharProcs << /a 30 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                "/Widths [500] >>");
    // The composite font has no descriptor itself. Its italic flag can only come through object
    // 22, the descendant, whose descriptor is object 24.
    pdf.Add(15, "<< /Type /Font /Subtype /Type0 /BaseFont /Bar-Italic /Encoding /Identity-H "
                "/DescendantFonts [22 0 R] >>");
    pdf.Add(16, "<< /Type /Font /Subtype /TrueType /BaseFont /Plain /FontDescriptor 23 0 R >>");
    // 75 is 1 + 2 + 8 + 64: fixed pitch, serif, script and italic. Bit 32, Nonsymbolic, is not
    // among them, so the font is expected to count as symbolic.
    pdf.Add(20, "<< /Type /FontDescriptor /FontName /Foo-Regular /Flags 75 /FontBBox [0 -200 1000 800] "
                "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>");
    // Flags 32 is Nonsymbolic alone. Objects 12 and 13 share this descriptor, so ZapfDingbats can
    // be found symbolic only by its name, against what the flag says.
    pdf.Add(21, "<< /Type /FontDescriptor /FontName /X /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
                "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>");
    pdf.Add(22, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Bar-Italic /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 24 0 R /DW 1000 >>");
    // 34 is 32 + 2, nonsymbolic with serifs. The composite font's 96 in the next descriptor is 32
    // + 64, nonsymbolic and italic.
    pdf.Add(23, "<< /Type /FontDescriptor /FontName /Plain /Flags 34 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
                "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>");
    pdf.Add(24, "<< /Type /FontDescriptor /FontName /Bar-Italic /Flags 96 /FontBBox [0 -200 1000 800] "
                "/ItalicAngle -12 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>");
    pdf.Add(30, Tavro::Test::StreamObject("", "500 0 0 0 500 500 d1 0 0 500 500 re f"));
    Opened o(pdf.Build());
    auto lock = o.pdf->Lock();
    const auto resources = o.Page(1)->GetResourcesADP();
    ASSERT_TRUE(resources && resources->font);
    const Morx::Options options;
    struct Case {
        const char* resource;
        const wchar_t* name;
        bool fixedPitch, serif, script, italic, symbolic, sized;
    } cases[] = {
        {"F0", L"Times New Roman", false, false, false, false, false, true},
        // Flags 1 + 2 + 8 + 64, Nonsymbolic clear.
        {"F1", L"Foo-Regular", true, true, true, true, true, true},
        {"F2", L"Caf\u00e9-Bold", false, false, false, false, false, true},
        {"F3", L"ZapfDingbats", false, false, false, false, true, true},
        {"F4", L"Times New Roman", false, false, false, false, false, false},
        {"F5", L"Bar-Italic", false, false, false, true, false, true},
        {"F6", L"Plain", false, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        const auto font = o.doc->FontOfDictionary(options, resources->font->entries.at(c.resource));
        ASSERT_TRUE(font);
        EXPECT_EQ(font->name, c.name);
        EXPECT_EQ(font->fixedPitch, c.fixedPitch);
        EXPECT_EQ(font->serif, c.serif);
        EXPECT_EQ(font->script, c.script);
        EXPECT_EQ(font->italic, c.italic);
        EXPECT_EQ(font->symbolic, c.symbolic);
        EXPECT_EQ(font->sized, c.sized);
        EXPECT_FALSE(font->underline);
    }
    const auto font = o.doc->FontOfDictionary(options, resources->font->entries.at("F1"));
    // Only the box of the last mode is remembered. The repeated 1 and the repeated 2 ask for
    // nothing new, but going back to mode 1 is a change and raises the count to 3, and the final 2
    // raises it to 4.
    const int modes[] = {1, 1, 2, 2, 1, 2};
    const int asked[] = {1, 1, 2, 2, 3, 4};
    for (std::size_t i = 0; i < std::size(modes); ++i) {
        font->GetBoundingBox(modes[i]);
        EXPECT_EQ(font->BoxRequests(), asked[i]) << i;
    }
    // Mode 0 and empty character strings are refused with an error instead of yielding an empty
    // result. The last check does the same for a font constructed from null pointers.
    EXPECT_EQ(CodeOf([&] { font->GetBoundingBox(0); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { font->GetCharWidth_(""); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { font->GetCharCodeSize(""); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { font->GetUnicodeValue(""); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { Morx::PDF::Font(options, nullptr, {}, nullptr); }), "Morx::wrongParam");
}

// Two Type 1 fonts name a glyph of their own for a character: the minus of
// a Calibri subset and the division sign of a mathematical font; glyph
// names of other scripts give their characters.
TEST_F(MorxPdfDocument, UnicodeTextOfGlyphNames)
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F0 10 0 R /F1 11 0 R /F2 12 0 R "
               "/F3 13 0 R >> >> >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    // A number in Differences sets the code of the name after it, and further names count on from
    // there. So g882 is code 1, H11004 is code 2, and the four names after 192 take codes 192 to
    // 195, or C0 to C3 in hexadecimal. The text also closes the font dictionary that the callers
    // open.
    const std::string differences = " /Encoding << /Differences [1 /g882 /H11004 192 /afii10017 /alpha /uni05D0 "
                                    "/uni0915] >> >>";
    pdf.Add(10, "<< /Type /Font /Subtype /Type1 /BaseFont /DENBOP+Calibri" + differences);
    pdf.Add(11, "<< /Type /Font /Subtype /Type1 /BaseFont /MathematicalPi-One" + differences);
    pdf.Add(12, "<< /Type /Font /Subtype /Type1 /BaseFont /Other" + differences);
    pdf.Add(13, "<< /Type /Font /Subtype /TrueType /BaseFont /DENBOP+Calibri" + differences);
    Opened o(pdf.Build());
    auto lock = o.pdf->Lock();
    const auto resources = o.Page(1)->GetResourcesADP();
    ASSERT_TRUE(resources && resources->font);
    const Morx::Options options;
    const struct {
        const char* resource;
        const wchar_t *minus, *division;
    } cases[] = {
        {"F0", L"-", nullptr},
        {"F1", nullptr, L"\u00F7"},
        {"F2", nullptr, nullptr},
        {"F3", nullptr, nullptr},  // a TrueType font of that name is not repaired
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resource);
        const auto font = o.doc->FontOfDictionary(options, resources->font->entries.at(c.resource));
        ASSERT_TRUE(font);
        // Where no repair applies, only the repaired character is ruled out. What the font returns
        // instead is left open, so this test does not tie it down.
        if (c.minus) EXPECT_EQ(font->GetUnicodeValue("\x01"), c.minus);
        else EXPECT_NE(font->GetUnicodeValue("\x01"), L"-");
        if (c.division) EXPECT_EQ(font->GetUnicodeValue("\x02"), c.division);
        else EXPECT_NE(font->GetUnicodeValue("\x02"), L"\u00F7");
        // These four must come out alike in every font of the table, repaired or not. For the
        // names beginning with uni, the hexadecimal digits are the character's code itself.
        EXPECT_EQ(font->GetUnicodeValue("\xc0"), L"\u0410");
        EXPECT_EQ(font->GetUnicodeValue("\xc1"), L"\u03B1");
        EXPECT_EQ(font->GetUnicodeValue("\xc2"), L"\u05D0");
        EXPECT_EQ(font->GetUnicodeValue("\xc3"), L"\u0915");
    }
}

// A PDF font is drawn bold by hand when the installed face chosen for it
// lacks a weight its name asks for; each weight word is judged on its own.
TEST(MorxPdfFont, SimulatedBoldWhereTheInstalledFaceLacksTheWeight)
{
    // Only weights count, not families: Arial Bold satisfies Helvetica-Bold. A Semibold name is
    // satisfied by an installed Bold but not by an installed Semibold. BoldBlack asks for two
    // weights, so Foo Bold leaves Black lacking and the result is true. The function works on the
    // two names alone, so this test does without the started library.
    const struct {
        const wchar_t* pdf;
        const wchar_t* installed;
        bool simulated;
    } cases[] = {
        {L"Helvetica-Bold", L"Arial Bold", false},
        {L"Garamond-Bold", L"Garamond", true},
        {L"Foo-Black", L"Arial", true},
        {L"Foo-Black", L"Foo Black", false},
        {L"Foo-Semibold", L"Foo Semibold", true},
        {L"Foo-Semibold", L"Foo Bold", false},
        {L"Foo-BoldBlack", L"Foo Bold", true},
        {L"Foo-BoldBlack", L"Foo Bold Black", false},
        {L"Foo-Regular", L"Foo", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Morx::PDF::NeedsSimulatedBold(c.pdf, c.installed), c.simulated)
            << std::string(c.pdf, c.pdf + wcslen(c.pdf));
}

TEST_F(MorxPdfDocument, Information)
{
    // The first document names object 3 as its information dictionary, while the second leaves it
    // unreferenced. Missing entries, and a missing dictionary as a whole, give empty texts and not
    // errors.
    Opened with(Tree("", {""}, "/Info 3 0 R"));
    EXPECT_EQ(with.doc->GetTitle(), L"The title");
    EXPECT_EQ(with.doc->GetAuthor(), L"Al");
    EXPECT_EQ(with.doc->GetProducer(), L"");
    Morx::DocumentDate date;
    ASSERT_TRUE(with.doc->GetCreationDate(date));
    EXPECT_EQ(date.year, 2024);
    EXPECT_EQ(date.second, 5);
    EXPECT_EQ(date.utOffsetHours, 1);
    EXPECT_EQ(date.utOffsetMinutes, 30);
    // date still holds the creation date from the call above. The year of 0 on the next line shows
    // that a failed look-up clears the result instead of leaving the old values in it.
    EXPECT_FALSE(with.doc->GetModificationDate(date));
    EXPECT_EQ(date.year, 0);
    Opened without(Tree("", {""}));
    EXPECT_EQ(without.doc->GetTitle(), L"");
    EXPECT_FALSE(without.doc->GetCreationDate(date));
    // Asking for form resources in a document without a form raises an error, unlike the missing
    // texts and dates above.
    EXPECT_EQ(CodeOf([&] { without.doc->GetAcroFormResources(); }), "Morx::inconsistency");
    Opened form(Tree("", {""}, "", "/AcroForm << /Fields [] /DR << /Font << >> >> >>"));
    EXPECT_TRUE(form.doc->GetAcroFormResources());
    EXPECT_EQ(CodeOf([] { Morx::PDF::Document(Morx::Options(), nullptr, nullptr); }), "Morx::wrongParam");
}

// The information texts in other scripts (PDFDocEncoding, UTF-16 with a
// pair beyond the 16-bit plane); a catalog without a page tree has no pages.
TEST_F(MorxPdfDocument, InformationInOtherScriptsAndNoPageTree)
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog >>");
    // Backslash 351 is an octal escape in the PDF string, byte E9, which is U+00E9 in
    // PDFDocEncoding; the backslash is doubled for the C++ literal. In the keywords, D83D DE00 is
    // a surrogate pair that joins to the single character U+1F600.
    pdf.Add(2, "<< /Title <FEFF041F04400438043C0435044000204E2D6587> /Author (Gr\\351ce) "
               "/Subject <FEFF03B103B20627064405D00915093F> /Keywords <FEFFD83DDE00> >>");
    pdf.trailer = "/Root 1 0 R /Info 2 0 R";
    Opened o(pdf.Build());
    EXPECT_EQ(o.doc->GetPageCount(), 0u);
    EXPECT_EQ(o.doc->GetTitle(), L"\u041f\u0440\u0438\u043c\u0435\u0440 \u4e2d\u6587");
    EXPECT_EQ(o.doc->GetAuthor(), L"Gr\u00e9ce");
    EXPECT_EQ(o.doc->GetSubject(), L"\u03b1\u03b2\u0627\u0644\u05d0\u0915\u093f");
    EXPECT_EQ(o.doc->GetKeywords(), L"\U0001F600");
}

TEST_F(MorxPdfDocument, ColourFormats)
{
    using D = Morx::PDF::Document;
    struct Case {
        int format;
        std::vector<double> values;
        std::uint32_t argb;
    };
    const double nan = std::nan("");
    // Components are held within 0 to 1, multiplied by 255 and cut off, not rounded: 0.5 gives
    // 127.5 and so 7F, 0.999 gives 254.745 and so FE. Values below 0 and not-a-number become 0,
    // values above 1 become FF, and a missing component counts as 0. The top byte, alpha, is FF
    // throughout.
    const Case cases[] = {
        {0, {0.5}, 0xFF7F7F7F},         {1, {1.01}, 0xFFFFFFFF},           {2, {1, 0, 0.999}, 0xFFFF00FE},
        {3, {-0.2, nan, 2}, 0xFF0000FF}, {4, {0.25}, 0xFF3F0000},           {0, {}, 0xFF000000},
    };
    for (const Case& c : cases) EXPECT_EQ(D::ColorValuesToColor(c.format, c.values), c.argb) << c.format;
    for (int f = 0; f <= 4; ++f) EXPECT_EQ(D::GetColorSpaceVarn(f), f + 1);
    std::wstring data;
    // The error must carry the refused format number as its data, so that a report shows which
    // value was passed.
    EXPECT_EQ(CodeOf([] { D::GetColorSpaceVarn(5); }, &data), "Morx::inconsistency");
    EXPECT_EQ(data, L"5");
    EXPECT_EQ(CodeOf([] { D::ColorValuesToColor(-1, {}); }), "Morx::inconsistency");
}

TEST_F(MorxPdfDocument, Render)
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 10] /Contents 4 0 R >>");
    pdf.Add(4, StreamObject("", "0 0 10 10 re f"));  // the left half black
    Opened o(pdf.Build());
    const auto page = o.Page(1);
    std::uint32_t w = 0, h = 0, row = 0;
    // Ten units at scale 2.5 make 25 pixels each way. Format 2 takes three bytes per pixel, so a
    // row has 75 bytes without padding. Byte 30 of row 12 belongs to pixel 10, well within the
    // black part.
    auto pixels = page->Render({0, 0, 10, 10}, 2.5, 2, w, h, row, nullptr);
    EXPECT_EQ(w, 25u);
    EXPECT_EQ(h, 25u);
    EXPECT_EQ(row, 75u);
    EXPECT_EQ(pixels[12 * 75 + 30], 0);
    // Format 1 takes one byte per pixel, so the row length equals the width of 20. The black
    // rectangle covers columns 0 to 9; column 2 is tested inside it and column 17 outside.
    pixels = page->Render({0, 0, 20, 10}, 1, 1, w, h, row, nullptr);
    EXPECT_EQ(row, w);
    EXPECT_EQ(pixels[5 * 20 + 2], 0);    // drawn
    EXPECT_EQ(pixels[5 * 20 + 17], 255);  // white background
    struct Bad {
        Bast::Rect<Morx::Space> area;
        double scale;
        int format;
        const char* code;
    };
    // In turn: an area without width, a scale of zero, a scale that is not a number, an image too
    // large to hold and an unknown format. At scale 100 the large area would be 100 million pixels
    // on each side.
    const Bad bad[] = {
        {{5, 0, 5, 10}, 1, 2, "Morx::wrongParam"},       {{0, 0, 10, 10}, 0, 2, "Morx::wrongParam"},
        {{0, 0, 10, 10}, std::nan(""), 2, "Morx::wrongParam"},
        {{0, 0, 1e6, 1e6}, 100, 2, "Morx::notEnoughMemory"}, {{0, 0, 10, 10}, 1, 7, "Morx::inconsistency"},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(CodeOf([&] { page->Render(b.area, b.scale, b.format, w, h, row, nullptr); }), b.code) << b.code;
    // The component count refuses the unknown colour format.
    Bast::Errors raised;
    CodeOf([&] { page->Render({0, 0, 10, 10}, 1, 7, w, h, row, nullptr); }, &raised);
    // An assertion, because back() on an empty list would be undefined behaviour.
    ASSERT_FALSE(raised.empty());
    EXPECT_STREQ(raised.back().function, "Corvane::Morx::GetNumOfColorComponents");
}

// Ten pages of text sharing one font, "needle" on pages 2 (twice), 3, 7
// and 10, the last one also turned by 90 degrees.
std::string NeedlePdf()
{
    // The parentheses in the last line are balanced, so they may stand unescaped inside a PDF
    // string. A new line of text with a single parenthesis would end the string early or leave it
    // open.
    const char* lines[10] = {"plain text", "a needle and a needle", "needle", "plain", "plain", "plain",
                             "one Needle here", "plain", "plain", "last (needle)"};
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string kids;
    for (int i = 0; i < 10; ++i) {
        // Pages take the even numbers from 10 and their contents the odd number after each: page 1
        // is object 10 with contents in 11, and page 10 is object 28 with contents in 29. Objects
        // 1 to 3 stay free for the catalog, the page node and the font.
        const int page = 10 + 2 * i;
        kids += std::to_string(page) + " 0 R ";
        std::string content = "BT /F1 12 Tf 72 700 Td (" + std::string(lines[i]) + ") Tj ET";
        // The matrix 0 1 -1 0 turns the text a quarter turn counter-clockwise and places it at
        // (300, 300), away from the upright line at (72, 700). Page 10 thus gives two hits with
        // rectangles of different shape.
        if (i == 9) content += " BT /F1 12 Tf 0 1 -1 0 300 300 Tm (needle) Tj ET";
        pdf.Add(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                          " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        pdf.Add(page + 1, StreamObject("", content));
    }
    pdf.Add(2, "<< /Type /Pages /Kids [" + kids + "] /Count 10 >>");
    pdf.trailer = "/Root 1 0 R";
    return pdf.Build();
}

TEST_F(MorxPdfDocument, SearchThreadsFindTheHitsOfOneThread)
{
    // Every hit of one session from page start: its page and rectangle.
    auto session = [](Morx::PDF::Document& doc, std::uint32_t start) {
        std::vector<std::pair<std::uint32_t, Bast::Rect<Morx::Space>>> hits;
        std::uint32_t page = start;
        // The search is expected to end by itself after six hits. The limit only keeps the test
        // from running forever if it never reports an end.
        for (int guard = 0; guard < 50; ++guard) {
            const auto r = doc.Search(page, L"needle", false, false, false, Morx::SearchCache::kDefaultSeparators,
                                      nullptr);
            // A rectangle without width means that nothing more was found. Search updates page to
            // the page of the hit, which is why page is read only after this check.
            if (!(r.x0 < r.x1)) break;
            hits.push_back({page, r});
        }
        return hits;
    };
    // Two separate documents, so that nothing found or kept by one search can serve the other.
    Opened single(NeedlePdf()), threaded(NeedlePdf());
    single.doc->SetSearchThreads(1);
    threaded.doc->SetSearchThreads(Morx::Document::kMaxSearchThreads);
    for (const std::uint32_t start : {1u, 3u, 8u}) {
        // The session before has run to its end in both documents. The search is reset so that the
        // next one starts afresh from its own page.
        single.doc->ResetSearch();
        threaded.doc->ResetSearch();
        const auto expected = session(*single.doc, start);
        // Six from every start page: two on page 2, one each on pages 3 and 7, two on page 10. The
        // search therefore goes on from the last page to the first, and as page 7 has "Needle", it
        // ignores case.
        ASSERT_EQ(expected.size(), 6u) << "from page " << start;
        const auto hits = session(*threaded.doc, start);
        ASSERT_EQ(hits.size(), expected.size()) << "from page " << start;
        // Hits are compared place by place, so the order must agree too: threads that finish early
        // must not bring their pages' hits forward.
        for (std::size_t i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(hits[i].first, expected[i].first) << "hit " << i << " from page " << start;
            EXPECT_TRUE(hits[i].second == expected[i].second) << "hit " << i << " from page " << start;
        }
    }
}

}  // namespace

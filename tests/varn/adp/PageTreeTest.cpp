#include <gtest/gtest.h>

#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/DocumentWalk.h"
#include "varn/adp/content/PageContent.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace {

ADP::Memory::SwapablePtr<ADP::Dictionary_PageTreeNode> Node(ADP::Document& doc, std::uint64_t n)
{
    return ADP::GetSwapablePtr<ADP::Dictionary_PageTreeNode>(doc, Ref(n));
}

COS::ObjectPtr Box(const char* a, const char* b, const char* c, const char* d)
{
    return Arr({Num(a), Num(b), Num(c), Num(d)});
}

}  // namespace

// Which class a kid dictionary is, and what each class refuses.
TEST(AdpPageTree, KidsAreClassedByTypeOrByTheirKeys)
{
    TestStore doc;
    doc.Put(2, Dict({{"Type", Nm("Page")}, {"Kids", Arr({Ref(9)})}}));      // a node after all
    doc.Put(3, Dict({{"Type", Nm("Pages")}, {"Contents", Ref(10)}}));       // a page after all
    doc.Put(4, Dict({{"MediaBox", Box("0", "0", "1", "1")}}));             // no Type: a page
    doc.Put(5, Dict({{"Kids", Arr({})}}));                                 // no Type: a node
    doc.Put(6, Dict({{"Types", Nm("Pages")}}));                            // neither
    doc.Put(7, Num("5"));                                                  // neither
    doc.Put(1, Dict({{"Type", Nm("Pages")}, {"Kids", Arr({Ref(2), Ref(3), Ref(4), Ref(5), Ref(6), Ref(7), Ref(99)})},
                     {"Count", Num("3")}}));
    const auto root = Node(doc, 1);
    const auto& items = root->kids->items;
    ASSERT_EQ(items.size(), 7u);
    const char* expected[] = {"node", "page", "page", "node", "-", "-", "-"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const char* got = items[i].first ? "node" : items[i].second ? "page" : "-";
        EXPECT_STREQ(got, expected[i]) << "kid " << i;
    }
    // The constructors apply the same test.
    EXPECT_EQ(CodeOf([&] { ADP::Dictionary_Page(doc, Dict({{"Type", Nm("Page")}, {"Kids", Arr({Ref(2)})}})); }),
              "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(CodeOf([&] { ADP::Dictionary_PageTreeNode(doc, Dict({{"Contents", Ref(3)}})); }),
              "Varn::ERR_INCONSISTENCY");
    // Unusable kids come back in their places on save.
    const COS::ObjectPtr kids = root->kids->Serialize();
    ASSERT_EQ(kids->GetArray().Count(), 7u);
    EXPECT_EQ(kids->GetArray().Get(4)->GetID(), COS::ObjID(6, 0));
    EXPECT_EQ(kids->GetArray().Get(6)->GetID(), COS::ObjID(99, 0));
}

// The page list's walk marks the pages it saw pass the page test; a node's
// Kids read afterwards class every kid as they are classed without it.
TEST(AdpPageTree, KidsKeepTheirClassesAfterThePageListSawThem)
{
    TestStore doc;
    doc.Put(2, Dict({{"Type", Nm("Page")}, {"Kids", Arr({Ref(9)})}}));
    doc.Put(3, Dict({{"Type", Nm("Pages")}, {"Contents", Ref(10)}}));
    doc.Put(4, Dict({{"MediaBox", Box("0", "0", "1", "1")}}));
    doc.Put(5, Dict({{"Kids", Arr({})}}));
    doc.Put(6, Num("5"));
    doc.Put(9, Dict({{"Type", Nm("Page")}}));
    doc.Put(1, Dict({{"Type", Nm("Pages")}, {"Kids", Arr({Ref(2), Ref(3), Ref(4), Ref(5), Ref(6), Ref(9)})}}));
    const auto root = Node(doc, 1);
    Bast::Errors problems;
    ASSERT_EQ(ADP::ListPages(doc, root, &problems).size(), 4u);  // 9 (below 2), 3, 4, 9
    const auto& items = root->kids->items;
    ASSERT_EQ(items.size(), 6u);
    const char* expected[] = {"node", "page", "page", "node", "-", "page"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const char* got = items[i].first ? "node" : items[i].second ? "page" : "-";
        EXPECT_STREQ(got, expected[i]) << "kid " << i;
    }
    // A page is still refused as a node through a handle of its own.
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Dictionary_PageTreeNode>(doc, Ref(4), true));
    EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Dictionary_Page>(doc, Ref(4), true));
    EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Dictionary_PageTreeNode>(doc, Ref(2), true));
}

// Counts that lie, a Kids cycle, a Parent cycle, a kid that is no dictionary:
// the tree still opens with the pages found, in order, with the values
// inherited along the walk (page 2 is listed again under node 3, as other
// readers list it).
TEST(AdpPageTree, DamagedTreesListThePagesFound)
{
    struct Case {
        const char* what;
        const char* count;
    };
    for (const Case c : {Case{"Count -1", "-1"}, Case{"Count 10^9", "1000000000"}, Case{"Count 3", "3"},
                         Case{"Count 1.5", "1.5"}, Case{"Count 0", "0"}}) {
        TestStore doc;
        doc.Put(1, Dict({{"Type", Nm("Pages")}, {"Kids", Arr({Ref(2), Ref(3), Num("7"), Ref(1)})}, {"Count", Num(c.count)},
                         {"MediaBox", Box("0", "0", "200", "100")}, {"Rotate", Num("-90")}, {"Parent", Ref(3)}}));
        doc.Put(2, Dict({{"Type", Nm("Page")}, {"Parent", Ref(1)}, {"CropBox", Box("-5", "10", "150", "300")}}));
        // A node whose Parent leads back into a cycle, holding one page and itself.
        doc.Put(3, Dict({{"Type", Nm("Pages")}, {"Kids", Arr({Ref(4), Ref(3), Ref(2)})}, {"Count", Num("1")},
                         {"Parent", Ref(1)}, {"Rotate", Num("135")}}));
        doc.Put(4, Dict({{"Type", Nm("Page")}, {"Parent", Ref(3)}, {"MediaBox", Box("10", "20", "0", "0")}}));
        Corvane::Bast::Errors problems;
        const auto result = Tavro::Test::RunLimitedText(
            [&] {
                std::string out;
                for (const auto& p : ADP::ListPages(doc, Node(doc, 1), &problems)) {
                    out += std::to_string(p.id.number) + ":";
                    for (double v : p.values.mediaBox) out += " " + std::to_string(static_cast<int>(v));
                    out += " /";
                    for (double v : p.values.cropBox) out += " " + std::to_string(static_cast<int>(v));
                    out += " r" + std::to_string(p.values.rotate) + "\n";
                }
                return out + (problems.empty() ? "" : "reported");
            },
            {64ull << 20, 5});
        ASSERT_TRUE(result.Succeeded()) << c.what << ": " << result.Describe();
        EXPECT_EQ(result.output,
                  "2: 0 0 200 100 / 0 10 150 100 r270\n"  // crop clipped to the media box
                  "4: 0 0 10 20 / 0 0 10 20 r180\n"       // 135 rounds to 180
                  "2: 0 0 200 100 / 0 10 150 100 r180\n"
                  "reported")
            << c.what;
    }
}

namespace {

// "3 4 | kid cycle": the pages' object numbers (0 for a direct one) and the
// first data string of each repair.
std::string Listing(ADP::Document& doc, const COS::ObjectPtr& root, const ADP::PageListOptions& options = {})
{
    Corvane::Bast::Errors problems;
    ADP::PageListReport report;
    report.problems = &problems;
    std::string out;
    for (const auto& p : ADP::ListPageTree(doc, root, report, options))
        out += (out.empty() ? "" : " ") + std::to_string(p.id.number);
    out += " |";
    for (const auto& e : problems) out += " " + Corvane::Bast::WStrToStr(e.Data1);
    return out;
}

COS::ObjectPtr PageDict() { return Dict({{"Type", Nm("Page")}}); }

}  // namespace

// Each kind of damage other readers get past: the pages they show, and a
// record of each repair.
TEST(AdpPageTree, TolerantWalkRepairsEachDamageAndRecordsIt)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, COS::ObjectPtr>> objects;
        std::uint64_t root;
        const char* expected;
    };
    const auto pages = [](std::initializer_list<COS::ObjectPtr> kids) {
        return Dict({{"Type", Nm("Pages")}, {"Kids", Arr(kids)}});
    };
    const auto counted = [](const char* count, std::initializer_list<COS::ObjectPtr> kids) {
        return Dict({{"Type", Nm("Pages")}, {"Kids", Arr(kids)}, {"Count", Num(count)}});
    };
    const Case cases[] = {
        {"Pages names a page", {{2, PageDict()}}, 2, "2 | page root"},
        {"Kids one reference", {{1, Dict({{"Type", Nm("Pages")}, {"Kids", Ref(3)}})}, {3, PageDict()}}, 1, "3 | kids"},
        {"Kids one dictionary", {{1, Dict({{"Type", Nm("Pages")}, {"Kids", PageDict()}})}}, 1, "0 | kids"},
        {"unloadable kids",
         {{1, pages({Ref(3), Ref(9), Ref(4), Ref(5), Num("7"), Ref(6)})},
          {3, PageDict()}, {4, Num("42")}, {5, StreamOf("x", {{"Type", Nm("Page")}})}, {6, PageDict()}},
         1, "3 6 | kid kid kid kid"},
        {"a node in its own ancestry",
         {{1, pages({Ref(3), Ref(4)})}, {3, PageDict()}, {4, pages({Ref(5), Ref(1), Ref(4)})}, {5, PageDict()}},
         1, "3 5 | cycle cycle"},
        {"a leaf listed twice", {{1, pages({Ref(3), Ref(3), Ref(4)})}, {3, PageDict()}, {4, PageDict()}}, 1,
         "3 3 4 |"},
        {"a node shared by two parents", {{1, pages({Ref(2), Ref(2)})}, {2, pages({Ref(3)})}, {3, PageDict()}}, 1,
         "3 3 |"},
        // The root's Count cuts a longer walk, as other readers show no page
        // past it; a Count they do not agree on is not used.
        {"a leaf listed twice, counted once", {{1, counted("2", {Ref(3), Ref(4), Ref(3)})}, {3, PageDict()}, {4, PageDict()}},
         1, "3 4 | count"},
        {"a leaf listed twice, counted twice", {{1, counted("2", {Ref(3), Ref(3)})}, {3, PageDict()}}, 1, "3 3 |"},
        {"a cycle and a repeat under a Count", {{1, counted("2", {Ref(3), Ref(1), Ref(4), Ref(3)})}, {3, PageDict()}, {4, PageDict()}},
         1, "3 4 | cycle count"},
        {"a Count below a nested walk", {{1, counted("1", {Ref(2)})}, {2, pages({Ref(3), Ref(4)})}, {3, PageDict()}, {4, PageDict()}},
         1, "3 | count"},
        {"a Count past the pages", {{1, counted("5", {Ref(3), Ref(4)})}, {3, PageDict()}, {4, PageDict()}}, 1, "3 4 |"},
        {"a Count by reference",
         {{1, Dict({{"Type", Nm("Pages")}, {"Kids", Arr({Ref(3), Ref(4), Ref(3)})}, {"Count", Ref(7)}})},
          {3, PageDict()}, {4, PageDict()}, {7, Num("2")}},
         1, "3 4 | count"},
        {"a Count that is no whole number",
         {{1, Dict({{"Type", Nm("Pages")}, {"Kids", Arr({Ref(3), Ref(4)})}, {"Count", Num("1.5")}})}, {3, PageDict()}, {4, PageDict()}},
         1, "3 4 |"},
        {"a Count that is a name",
         {{1, Dict({{"Type", Nm("Pages")}, {"Kids", Arr({Ref(3), Ref(4)})}, {"Count", Nm("X")}})}, {3, PageDict()}, {4, PageDict()}},
         1, "3 4 |"},
        {"no root", {{3, PageDict()}, {4, PageDict()}, {5, pages({Ref(4), Ref(3)})}}, 99, "3 4 | scan"},
        {"root no dictionary", {{2, Num("17")}, {4, PageDict()}, {3, PageDict()}}, 2, "3 4 | scan"},
        {"tree lost", {{1, pages({Ref(8), Ref(9)})}, {3, PageDict()}, {4, PageDict()}}, 1, "3 4 | kid kid scan"},
        {"an empty tree", {{1, pages({})}, {3, PageDict()}}, 1, " |"},
    };
    for (const Case& c : cases) {
        TestStore doc;
        for (const auto& [n, o] : c.objects) doc.Put(n, o);
        EXPECT_EQ(Listing(doc, Ref(c.root)), c.expected) << c.what;
        // Strict reading refuses what the tolerant one repairs.
        const bool repaired = std::string(c.expected).find('|') + 1 != std::string(c.expected).size();
        ADP::PageListOptions strict;
        strict.strict = true;
        if (repaired)
            EXPECT_EQ(CodeOf([&] { Listing(doc, Ref(c.root), strict); }), "Varn::ERR_PDF_STRUCTURE") << c.what;
        else
            EXPECT_EQ(Listing(doc, Ref(c.root), strict), c.expected) << c.what;
    }
}

// The document's page list walks without values and looks at a kid's class
// keys alone; it lists, and repairs, as the walk that reads every kid whole.
TEST(AdpPageTree, WalkWithoutValuesListsAsTheWholeReads)
{
    ASSERT_TRUE(ADP::Initialize({Corvane::Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr).empty());
    // Kids 10 on: each a page, a node or neither as its bytes say.
    const std::vector<std::string> kids = {
        "<< /Type /Page /MediaBox [0 0 1 1] /Resources << /ProcSet [/PDF /Text] >> >>",
        "<< /Type /Page /T (a string) >>",
        "<< /Contents 5 0 R >>",                      // a page by its keys
        "<< /Contents 99 0 R >>",                     // a page: the reference is kept though nothing is there
        "<< /Type 5 0 R /Contents 5 0 R >>",          // a Type by reference: neither
        "<< /Type /Page /Kids [6 0 R] >>",            // a node after all
        "<< /Type /Pages /Contents 5 0 R >>",         // a page after all
        "<< /Type /Page /Kids [] >>",
        "<< /Type null /MediaBox [0 0 1 1] >>",       // no Type: a page by its MediaBox
        "<< /Type % a note\n /Page >>",
        "<< /Type /Page /Length 1 >>\nstream\nx\nendstream",
        "7 0 R",                                      // a reference to a reference to a page
        "<< /Type /Pages /Kids [2 0 R 6 0 R] >>",     // the root again, in a cycle
        "<< /Type /Page /Rotate 90 /Rotate null /UserUnit 2 /Parent 2 0 R >>",
    };
    DocumentTest::PdfBuilder pdf;
    std::string list;
    for (std::size_t i = 0; i < kids.size(); ++i) {
        pdf.Add(10 + i, kids[i]);
        list += std::to_string(10 + i) + " 0 R ";
    }
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [" + list + "] >>");
    pdf.Add(5, "<< /Length 0 >>\nstream\n\nendstream").Add(6, "<< /Type /Page >>").Add(7, "6 0 R");
    const std::string bytes = pdf.Build();
    std::string listed[2];
    for (const bool values : {false, true}) {
        ADP::Document doc(std::make_shared<IO::ConstStringBuffer>(bytes), nullptr, 100, nullptr);
        ADP::PageListOptions options;
        options.values = values;
        listed[values] = Listing(doc, Ref(2), options);
    }
    EXPECT_EQ(listed[0], "10 11 12 13 6 16 17 18 19 21 6 23 | kid kid cycle");
    // Reading values adds the repairs of the values (page 21's resources
    // through a chain of references); the pages are the same.
    EXPECT_EQ(listed[1].substr(0, listed[1].find('|')), listed[0].substr(0, listed[0].find('|')));
    ADP::UnInitialize();
}

// Boxes given by reference, boxes that cannot be used (falling back to the
// inherited box; US Letter when none is inherited is in the pages check), and a rectangle with references written
// back as it was.
TEST(AdpPageTree, BoxesResolveReferencesAndFallBack)
{
    TestStore doc;
    const auto box = [](const char* a, const char* b, const char* c, const char* d) { return Box(a, b, c, d); };
    doc.Put(1, Dict({{"Type", Nm("Pages")}, {"Kids", Arr({Ref(3), Ref(4), Ref(5), Ref(6), Ref(7), Ref(20)})},
                     {"MediaBox", box("0", "0", "300", "400")}}));
    doc.Put(3, Dict({{"Type", Nm("Page")}, {"MediaBox", Arr({Ref(10), Ref(10), Ref(11), Ref(12)})},
                     {"CropBox", Arr({Ref(10), Ref(10), Ref(11), Ref(11)})}}));
    doc.Put(4, Dict({{"Type", Nm("Page")}, {"MediaBox", Arr({Num("0"), Num("0"), Num("100")})}}));
    doc.Put(5, Dict({{"Type", Nm("Page")}, {"MediaBox", box("0", "0", "0", "100")}}));
    doc.Put(6, Dict({{"Type", Nm("Page")}, {"MediaBox", Ref(13)}, {"CropBox", Arr({Num("1"), Str("x"), Num("2"), Num("3")})}}));
    doc.Put(7, Dict({{"Type", Nm("Page")}, {"Rotate", Ref(14)}, {"MediaBox", box("0", "0", "50", "60")}}));
    doc.Put(10, Num("0"));
    doc.Put(11, Num("200"));
    doc.Put(12, Num("100.5"));
    doc.Put(13, Str("no box"));
    doc.Put(14, Num("90"));
    doc.Put(20, Dict({{"Type", Nm("Pages")}, {"Kids", Arr({Ref(21)})}, {"MediaBox", box("5", "5", "5", "9")}}));
    doc.Put(21, Dict({{"Type", Nm("Page")}, {"MediaBox", Arr({Num("1")})}}));
    Corvane::Bast::Errors problems;
    ADP::PageListReport report;
    report.problems = &problems;
    std::string out;
    for (const auto& p : ADP::ListPageTree(doc, Ref(1), report)) {
        out += std::to_string(p.id.number) + ":";
        for (double v : p.values.mediaBox) out += " " + std::to_string(v).substr(0, std::to_string(v).find('.') + 2);
        out += " /";
        for (double v : p.values.cropBox) out += " " + std::to_string(static_cast<int>(v));
        out += " r" + std::to_string(p.values.rotate) + "\n";
    }
    EXPECT_EQ(out,
              "3: 0.0 0.0 200.0 100.5 / 0 0 200 100 r0\n"
              "4: 0.0 0.0 300.0 400.0 / 0 0 300 400 r0\n"
              "5: 0.0 0.0 300.0 400.0 / 0 0 300 400 r0\n"
              "6: 0.0 0.0 300.0 400.0 / 0 0 300 400 r0\n"
              "7: 0.0 0.0 50.0 60.0 / 0 0 50 60 r90\n"
              "21: 0.0 0.0 300.0 400.0 / 0 0 300 400 r0\n");  // past node 20 to the root
    std::string repairs;
    for (const auto& e : problems) repairs += Corvane::Bast::WStrToStr(e.Data1) + Corvane::Bast::WStrToStr(e.Data2) + " ";
    EXPECT_EQ(repairs, "MediaBox4 MediaBox5 MediaBox6 CropBox6 MediaBox20 MediaBox21 ");

    // The typed rectangle reads the numbers a reference names and keeps the
    // references while unchanged.
    auto page = ADP::GetSwapablePtr<ADP::Dictionary_Page>(doc, Ref(3));
    ASSERT_TRUE(page->mediaBox);
    EXPECT_EQ(page->mediaBox->ury.GetValue(), 100.5);
    EXPECT_EQ(page->mediaBox->Serialize()->GetArray().Get(3)->GetID(), COS::ObjID(12, 0));
    page.SetModified();
    page->mediaBox->ury.SetInteger(7);
    EXPECT_EQ(page->mediaBox->Serialize()->GetArray().Get(3)->Text(), "7");
    EXPECT_EQ(page->mediaBox->Serialize()->GetArray().Get(2)->Text(), "200");
}

// A tree that shares its nodes over and over (2^40 paths) stops within its
// budget and says so.
TEST(AdpPageTree, SharedNodesCannotMultiplyTheWalk)
{
    TestStore doc;
    constexpr std::uint64_t levels = 40;
    for (std::uint64_t n = 1; n < levels; ++n)
        doc.Put(n, Dict({{"Type", Nm("Pages")}, {"Kids", Arr({Ref(n + 1), Ref(n + 1)})}}));
    doc.Put(levels, Dict({{"Type", Nm("Pages")}, {"Kids", Arr({Ref(levels + 1)})}}));
    doc.Put(levels + 1, PageDict());
    const auto result = Tavro::Test::RunLimitedText(
        [&] {
            const std::string listed = Listing(doc, Ref(1));
            return listed.substr(0, 6) + "..." + listed.substr(listed.rfind('|'));
        },
        {256ull << 20, 20});
    ASSERT_TRUE(result.Succeeded()) << result.Describe();
    EXPECT_EQ(result.output, "41 41 ...| budget");
}

TEST(AdpPageTree, RotationIsRoundedToTheNearestQuarterTurn)
{
    const std::pair<std::int64_t, std::int32_t> cases[] = {
        {0, 0}, {90, 90}, {450, 90}, {-90, 270}, {44, 0}, {45, 90}, {134, 90}, {316, 0}, {-720, 0}, {INT64_MIN, 0}};
    for (const auto& [in, out] : cases) EXPECT_EQ(ADP::NormalizeRotation(in), out) << in;
}

// Contents is bound without decoding: a stream whose data cannot be decoded
// is kept, its bytes unchanged, through a change of the page and a save.
TEST(AdpPageTree, UndecodableContentsSurviveASave)
{
    TestStore doc;
    doc.Put(1, Dict({{"Type", Nm("Pages")}, {"Kids", Arr({Ref(2), Ref(5)})}, {"Count", Num("2")}}));
    doc.Put(2, Dict({{"Type", Nm("Page")}, {"Parent", Ref(1)}, {"Contents", Ref(3)}, {"Rotate", Num("450")},
                     {"Unknown", Str("kept")}}));
    doc.Put(3, StreamOf("not flate at all", {{"Filter", Nm("FlateDecode")}}));
    doc.Put(4, Arr({Ref(3), Ref(3)}));
    doc.Put(5, Dict({{"Type", Nm("Page")}, {"Parent", Ref(1)}, {"Contents", Ref(4)}}));
    auto page = ADP::GetSwapablePtr<ADP::Dictionary_Page>(doc, Ref(2));
    ASSERT_TRUE(page->contents.Holds<ADP::Stream>());
    EXPECT_FALSE(page->contents.Get<ADP::Stream>()->IsDecoded());
    auto second = ADP::GetSwapablePtr<ADP::Dictionary_Page>(doc, Ref(5));
    ASSERT_TRUE(second->contents.Holds<ADP::Dictionary_Page::ContentStreams>());
    EXPECT_FALSE(second->contents.Get<ADP::Stream>());
    EXPECT_EQ(second->contents.Get<ADP::Dictionary_Page::ContentStreams>()->items.size(), 2u);

    const auto walk = [&] {
        ADP::TypedWalk w(doc, {true});
        w.Reach(Node(doc, 1));
        w.Run();
        return !w.Failed();
    }();
    EXPECT_TRUE(walk);
    page.SetModified();
    page->rotate->value = 90;
    const COS::ObjectPtr written = page->Serialize();
    EXPECT_EQ(written->GetDictionary().Get("Contents")->GetID(), COS::ObjID(3, 0));
    EXPECT_EQ(written->GetDictionary().Get("Unknown")->Text(), "kept");
    EXPECT_EQ(written->GetDictionary().Get("Rotate")->Text(), "90");
    std::string saved;
    doc.Doc().SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
    EXPECT_NE(saved.find("not flate at all"), std::string::npos);
    const COS::ObjectPtr after = doc.Doc().GetFileDocument().ReadIndirectObject(*Ref(3));
    EXPECT_EQ(after->Text(), "not flate at all");
}

// Contents is one member whichever form it takes: content saved as one new
// stream replaces a single stream, an array and an array given by
// reference alike, and nothing of the old form is written back.
TEST(AdpPageTree, SavedContentReplacesEveryFormOfContents)
{
    const struct {
        const char* name;
        COS::ObjectPtr contents;
        bool array;
    } cases[] = {
        {"one stream", Ref(3), false},
        {"a direct array", Arr({Ref(3), Ref(4)}), true},
        {"an array by reference", Ref(5), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestStore doc;
        doc.Put(1, Dict({{"Type", Nm("Pages")}, {"Kids", Arr({Ref(2)})}, {"Count", Num("1")}}));
        doc.Put(2, Dict({{"Type", Nm("Page")}, {"Parent", Ref(1)}, {"Contents", c.contents}}));
        doc.Put(3, StreamOf("0 0 10 10 re "));
        doc.Put(4, StreamOf("f"));
        doc.Put(5, Arr({Ref(3), Ref(4)}));
        auto page = ADP::GetSwapablePtr<ADP::Dictionary_Page>(doc, Ref(2));
        ASSERT_TRUE(page->contents);
        EXPECT_EQ(page->contents.Holds<ADP::Dictionary_Page::ContentStreams>(), c.array);

        ADP::Content::PageContent content(doc, page, true);
        ASSERT_TRUE(content.IsComplete());
        content.Save(true);
        ASSERT_TRUE(page->contents.Holds<ADP::Stream>());
        const COS::ObjectPtr written = page->Serialize()->GetDictionary().Get("Contents");
        ASSERT_TRUE(written && written->IsReference()) << "one stream, not an array";
        EXPECT_GT(written->GetID().number, 5u) << "a new object";
        const std::string data = page->contents.Get<ADP::Stream>()->GetData();
        EXPECT_NE(data.find("re"), std::string::npos);
        EXPECT_EQ(data.find('f') != std::string::npos, c.array) << data << ": the second stream's fill";
    }
}

// A page's own entries: UserUnit is kept only when it is a number other than
// 1, the members read what the dictionary holds, and a page written anew
// puts Type first and its entries in one fixed order.
TEST(AdpPageTree, PageEntriesAndTheirWrittenOrder)
{
    const struct {
        const char* what;
        COS::ObjectPtr userUnit;
        double value;
        const char* written;
    } cases[] = {
        {"absent", nullptr, 1.0, "none"},
        {"one", Num("1"), 1.0, "none"},
        {"a real", Num("2.5"), 2.5, "2.5"},
        {"a name", Nm("Big"), 1.0, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestStore doc;
        doc.Put(1, Dict({{"Type", Nm("Pages")}, {"Kids", Arr({})}}));
        doc.Put(3, StreamOf("q Q"));
        std::vector<std::pair<std::string, COS::ObjectPtr>> entries = {
            {"Contents", Ref(3)}, {"Rotate", Num("450")}, {"Type", Nm("Page")}, {"Parent", Ref(1)}};
        if (c.userUnit) entries.emplace_back("UserUnit", c.userUnit);
        COS::ObjectPtr source = COS::NewDictionary();
        for (const auto& [key, value] : entries) source->GetDictionary().Set(key, value);
        ADP::Dictionary_Page page(doc, source);
        EXPECT_DOUBLE_EQ(page.userUnit, c.value);
        EXPECT_FALSE(page.mediaBox);
        ASSERT_TRUE(page.contents.Holds<ADP::Stream>());
        ASSERT_TRUE(page.rotate);
        EXPECT_EQ(page.rotate->value, 450);

        // Written anew (no dictionary read from the file behind it).
        ADP::Dictionary_Page fresh;
        fresh.parent = page.parent;
        fresh.contents = page.contents;
        fresh.rotate = page.rotate;
        fresh.userUnit = page.userUnit;
        const COS::ObjectPtr written = fresh.Serialize();
        std::vector<std::string> keys;
        for (const auto& e : written->GetDictionary()) keys.push_back(e.key);
        std::vector<std::string> expected = {"Type", "Parent", "Contents", "Rotate"};
        if (std::string(c.written) != "none") expected.push_back("UserUnit");
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(Entry(written, "Type"), "/Page");
        EXPECT_EQ(Entry(written, "Rotate"), "450");
        EXPECT_EQ(Entry(written, "UserUnit"), c.written);
    }
}

#include <gtest/gtest.h>

#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/DocumentWalk.h"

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

// Counts that lie, a Kids cycle, a Parent cycle, a kid that is no dictionary:
// the tree still opens with the pages found, in order, with inherited values.
TEST(AdpPageTree, DamagedTreesListThePagesFound)
{
    struct Case {
        const char* what;
        const char* count;
    };
    for (const Case c : {Case{"Count -1", "-1"}, Case{"Count 10^9", "1000000000"}, Case{"Count 2", "2"}}) {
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
                  "reported")
            << c.what;
    }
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
    ASSERT_TRUE(page->contents);
    EXPECT_FALSE(page->contentsArray);
    EXPECT_FALSE(page->contents->IsDecoded());
    auto second = ADP::GetSwapablePtr<ADP::Dictionary_Page>(doc, Ref(5));
    EXPECT_FALSE(second->contents);
    ASSERT_TRUE(second->contentsArray);
    EXPECT_EQ(second->contentsArray->items.size(), 2u);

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

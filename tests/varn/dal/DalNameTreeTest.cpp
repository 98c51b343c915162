#include <sys/resource.h>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/dal/NameTree.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;

const std::string kNotFound = "Varn::ERR_OBJECT_NOT_FOUND";

class DalNameTree : public DalFixture {
protected:
    // A one-page document whose catalog gets catalogExtra and holds the
    // further objects (numbers from 4 up).
    DAL::Document& OpenWith(const std::string& catalogExtra, const std::map<std::uint64_t, std::string>& more)
    {
        std::map<std::uint64_t, std::string> objects{
            {1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
        };
        objects.insert(more.begin(), more.end());
        return Open(BuildPdf(objects));
    }
};

// A destination whose top tells which entry it came from.
std::string Dest(int tag) { return "[3 0 R /XYZ 0 " + std::to_string(tag) + " 0]"; }

// The tag of the destination key resolves to, -1 for an empty one, or the
// error code.
std::string ByString(const std::shared_ptr<DAL::Core>& core, const std::string& key)
{
    std::string out;
    const std::string code = CodeOf([&] {
        const DAL::DestHandle d = DAL::NameTreeGetDestADPStr(core, key);
        out = d ? std::to_string(static_cast<int>(d->top)) : "-1";
    });
    return code == Tavro::Test::kNone ? out : code;
}
std::string ByName(const std::shared_ptr<DAL::Core>& core, const std::string& key)
{
    std::string out;
    const std::string code = CodeOf([&] {
        const DAL::DestHandle d = DAL::NameTreeGetDestADPName(core, key);
        out = d ? std::to_string(static_cast<int>(d->top)) : "-1";
    });
    return code == Tavro::Test::kNone ? out : code;
}

TEST_F(DalNameTree, DestsDictionaryAndTreeAnswerEachOther)
{
    DAL::Document& doc = OpenWith("/Dests 4 0 R /Names << /Dests 5 0 R >>",
                                  {
                                      {4, "<< /Chap1 " + Dest(1) + " /Dict << /D " + Dest(2) +
                                              " >> /NoD << /S /GoTo >> /Both " + Dest(3) + " >>"},
                                      {5, "<< /Names [(InTree) " + Dest(4) + " (Both) " + Dest(5) + "] >>"},
                                  });
    const auto core = doc.GetCore();
    const struct {
        std::string key, byName, byString;
    } cases[] = {
        {"Chap1", "1", "1"},   // the dictionary's array form, by string too
        {"chap1", kNotFound, kNotFound},  // names compare case-sensitively
        {"Dict", "2", "2"},    // the D of the dictionary form
        {"NoD", "-1", "-1"},   // a dictionary form without D: empty, no error
        {"InTree", "4", "4"},  // only in the tree: found by name as well
        {"Both", "3", "5"},    // each lookup asks its own place first
        {"Nowhere", kNotFound, kNotFound},
        {"", kWrongParam, kWrongParam},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByName(core, c.key), c.byName) << c.key;
        EXPECT_EQ(ByString(core, c.key), c.byString) << c.key;
    }
    EXPECT_EQ(CodeOf([] { DAL::NameTreeGetDestADPName(nullptr, "Chap1"); }), kWrongParam);
    EXPECT_EQ(CodeOf([] { DAL::NameTreeGetDestADPStr(nullptr, "Chap1"); }), kWrongParam);
}

TEST_F(DalNameTree, NoDestsAnywhereIsNotFound)
{
    DAL::Document& doc = OpenWith("", {});
    EXPECT_EQ(ByName(doc.GetCore(), "A"), kNotFound);
    EXPECT_EQ(ByString(doc.GetCore(), "A"), kNotFound);
}

// Two kids under the root: the table's Limits and leaves; keys looked up
// with the answers expected.
TEST_F(DalNameTree, KidsAreChosenByTheirLimits)
{
    const struct {
        const char* what;
        std::string limits1, names1, limits2, names2;
        std::vector<std::pair<std::string, std::string>> lookups;
    } cases[] = {
        {"A..M and N..Z",
         "/Limits [(A) (M)]", "(A) " + Dest(1) + " (M) " + Dest(2),
         "/Limits [(N) (Z)]", "(N) " + Dest(3) + " (Z) " + Dest(4),
         {{"A", "1"}, {"M", "2"}, {"N", "3"}, {"Z", "4"}, {"MA", kNotFound}, {"0", kNotFound}, {"ZZ", kNotFound}}},
        {"leaves outside their kid's Limits are not searched",
         "/Limits [(A) (B)]", "(A) " + Dest(1) + " (X) " + Dest(2),
         "/Limits [(N) (Z)]", "(N) " + Dest(3),
         {{"X", kNotFound}, {"A", "1"}}},
        {"overlapping Limits: a key in both is found in one, the others where they are",
         "/Limits [(A) (M)]", "(A) " + Dest(1) + " (D) " + Dest(5),
         "/Limits [(C) (Z)]", "(D) " + Dest(2) + " (E) " + Dest(3),
         {{"D", "2"}, {"A", "1"}, {"E", "3"}}},
        {"Limits out of order",
         "/Limits [(N) (Z)]", "(N) " + Dest(1),
         "/Limits [(A) (M)]", "(B) " + Dest(2),
         {{"B", "2"}, {"N", "1"}, {"C", kNotFound}}},
        {"a kid without Limits is searched, and the walk goes on",
         "", "(K) " + Dest(1),
         "/Limits [(N) (Z)]", "(N) " + Dest(3),
         {{"K", "1"}, {"N", "3"}, {"Q", kNotFound}}},
        {"one-string Limits count as none",
         "/Limits [(A)]", "(K) " + Dest(1),
         "/Limits [(N) (Z)]", "(N) " + Dest(3),
         {{"K", "1"}, {"N", "3"}}},
        {"bytes compare unsigned: a high byte sorts after ASCII",
         "/Limits [(A) (Z)]", "(B) " + Dest(1),
         "/Limits [(a) <FF>]", "<E9> " + Dest(2),
         {{"\xE9", "2"}, {"B", "1"}}},
    };
    for (const auto& c : cases) {
        DAL::Document& doc = OpenWith("/Names << /Dests 4 0 R >>",
                                      {
                                          {4, "<< /Kids [5 0 R 6 0 R] >>"},
                                          {5, "<< " + c.limits1 + " /Names [" + c.names1 + "] >>"},
                                          {6, "<< " + c.limits2 + " /Names [" + c.names2 + "] >>"},
                                      });
        for (const auto& [key, expected] : c.lookups) EXPECT_EQ(ByString(doc.GetCore(), key), expected) << c.what << ": " << key;
    }
}

TEST_F(DalNameTree, DamagedTreesStillAnswer)
{
    // Kids that come back to the root, an empty kid, a kid that is no
    // dictionary and an unsorted leaf with a damaged entry.
    DAL::Document& doc = OpenWith("/Names << /Dests 4 0 R /EmbeddedFiles 7 0 R >>",
                                  {
                                      {4, "<< /Kids [4 0 R 9 0 R 5 0 R 6 0 R] >>"},
                                      {5, "42"},
                                      {6, "<< /Names [(B) " + Dest(2) + " (A) 17 (A) " + Dest(1) + "] >>"},
                                      {7, "<< /Kids [7 0 R 8 0 R null 10 0 R] >>"},
                                      {8, "<< /Names [(z.txt) 11 0 R (a.txt) 5 0 R (bad) 12 (m.txt) 11 0 R] >>"},
                                      {10, "<< /Kids [10 0 R] >>"},
                                      {11, "<< /Type /Filespec /F (x) >>"},
                                  });
    const auto core = doc.GetCore();
    EXPECT_EQ(ByString(core, "A"), "1");  // the damaged first A is stepped over
    EXPECT_EQ(ByString(core, "B"), "2");
    EXPECT_EQ(ByString(core, "C"), kNotFound);

    std::vector<std::string> names{"left over"};
    std::vector<DAL::FileSpecHandle> specs(2);
    Bast::Errors problems;
    ASSERT_EQ(CodeOf([&] { DAL::NameTreeGetEmbeddedFilesADP(core, names, specs, &problems); }), Tavro::Test::kNone);
    // Stored order, each node once; values that are no dictionary (the
    // integer, the reference to one) are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"z.txt", "m.txt"}));
    EXPECT_EQ(specs.size(), names.size());
    EXPECT_FALSE(problems.empty());
    EXPECT_TRUE(DAL::NameTreeGetEmbeddedFileADP(core, "m.txt"));
    EXPECT_FALSE(DAL::NameTreeGetEmbeddedFileADP(core, "nope"));
}

// A loop through several nodes of the EmbeddedFiles tree is cut where it
// comes back: every entry the tree reaches is listed and found, once.
TEST_F(DalNameTree, LoopsInTheEmbeddedFilesTreeKeepWhatIsReachable)
{
    const struct {
        const char* what;
        std::string root, middle;
    } cases[] = {
        {"a kid names the root", "<< /Kids [5 0 R 6 0 R] >>", "<< /Kids [4 0 R 8 0 R] /Limits [(b) (b)] >>"},
        {"the loop comes first", "<< /Kids [5 0 R 6 0 R] >>", "<< /Kids [6 0 R 4 0 R 8 0 R] >>"},
        {"a kid named twice", "<< /Kids [5 0 R 6 0 R 6 0 R] >>", "<< /Kids [8 0 R 4 0 R] >>"},
    };
    for (const auto& c : cases) {
        DAL::Document& doc = OpenWith("/Names << /EmbeddedFiles 4 0 R >>",
                                      {
                                          {4, c.root},
                                          {5, "<< /Names [(a) 7 0 R] /Limits [(a) (a)] >>"},
                                          {6, c.middle},
                                          {7, "<< /Type /Filespec /F (a) >>"},
                                          {8, "<< /Names [(b) 9 0 R] /Limits [(b) (b)] >>"},
                                          {9, "<< /Type /Filespec /F (b) >>"},
                                      });
        std::vector<std::string> names;
        std::vector<DAL::FileSpecHandle> specs;
        Bast::Errors problems;
        ASSERT_EQ(CodeOf([&] { DAL::NameTreeGetEmbeddedFilesADP(doc.GetCore(), names, specs, &problems); }),
                  Tavro::Test::kNone)
            << c.what;
        EXPECT_EQ(names, (std::vector<std::string>{"a", "b"})) << c.what;
        EXPECT_FALSE(problems.empty()) << c.what << ": the cut is reported";
        // Without a list for problems the same entries come, silently.
        ASSERT_EQ(CodeOf([&] { DAL::NameTreeGetEmbeddedFilesADP(doc.GetCore(), names, specs); }), Tavro::Test::kNone);
        EXPECT_EQ(names.size(), 2u) << c.what;
        for (const char* key : {"a", "b"}) EXPECT_TRUE(DAL::NameTreeGetEmbeddedFileADP(doc.GetCore(), key)) << key;
        EXPECT_FALSE(DAL::NameTreeGetEmbeddedFileADP(doc.GetCore(), "c")) << c.what;
    }
}

TEST_F(DalNameTree, EmbeddedFilesOnALeafRootAndWithoutATree)
{
    DAL::Document& doc = OpenWith("/Names 4 0 R", {
                                                      {4, "<< /EmbeddedFiles << /Names [(b) 5 0 R (a) 6 0 R] >> >>"},
                                                      {5, "<< /Type /Filespec /F (b) >>"},
                                                      {6, "<< /Type /Filespec /F (a) >>"},
                                                  });
    std::vector<std::string> names;
    std::vector<DAL::FileSpecHandle> specs;
    DAL::NameTreeGetEmbeddedFilesADP(doc.GetCore(), names, specs);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_EQ(specs[1].GetRep(), DAL::NameTreeGetEmbeddedFileADP(doc.GetCore(), "a").GetRep());
    EXPECT_EQ(CodeOf([&] { DAL::NameTreeGetEmbeddedFileADP(doc.GetCore(), ""); }), kWrongParam);

    DAL::Document& bare = OpenWith("", {});
    DAL::NameTreeGetEmbeddedFilesADP(bare.GetCore(), names, specs);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(specs.empty());
    EXPECT_EQ(CodeOf([&] { DAL::NameTreeGetEmbeddedFileADP(bare.GetCore(), "a"); }), kNotFound);
    EXPECT_EQ(CodeOf([&] { DAL::NameTreeGetEmbeddedFilesADP(nullptr, names, specs); }), kWrongParam);
    EXPECT_EQ(CodeOf([] { DAL::TreeGetRecursive({}, "a"); }), kWrongParam);
    EXPECT_EQ(CodeOf([] { DAL::Tree2GetRecursive({}, "a"); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { DAL::TreeGatherRecursive({}, names, specs); }), kWrongParam);
}

// Many keys looked up together answer as one look-up each: a leaf out of
// byte order (scanned, then indexed), a key twice (its first usable
// entry, or the one the binary search meets), an entry without a value,
// kids with and without Limits, keys the tree does not hold.
TEST_F(DalNameTree, KeysLookedUpTogetherAnswerAsEachAlone)
{
    std::string leaf;
    std::map<std::uint64_t, std::string> objects{
        {4, "<< /EmbeddedFiles 5 0 R >>"},
        {5, "<< /Kids [6 0 R 7 0 R] >>"},
        {7, "<< /Limits [(x0) (x9)] /Names [(x1) 300 0 R (x0) 301 0 R] >>"},
        {300, "<< /Type /Filespec /F (x1) >>"},
        {301, "<< /Type /Filespec /F (x0) >>"},
    };
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) {
        // k0, k1, ... k39: k10 sorts before k2, so the leaf is out of order.
        const std::string key = "k" + std::to_string(i);
        leaf += "(" + key + ") " + std::to_string(100 + i) + " 0 R ";
        objects[100 + i] = "<< /Type /Filespec /F (" + key + ") >>";
        keys.push_back(key);
    }
    leaf += "(k3) 200 0 R (k7) null (dup) 201 0 R (dup) 202 0 R";
    objects[200] = "<< /Type /Filespec /F (k3 again) >>";
    objects[201] = "<< /Type /Filespec /F (dup 1) >>";
    objects[202] = "<< /Type /Filespec /F (dup 2) >>";
    objects[6] = "<< /Names [" + leaf + "] >>";
    for (const char* more : {"dup", "x0", "x1", "x5", "zz", "", "k7"}) keys.push_back(more);
    // Every key a second time, so that the later look-ups meet the index.
    const std::vector<std::string> once = keys;
    keys.insert(keys.end(), once.begin(), once.end());
    DAL::Document& doc = OpenWith("/Names 4 0 R", objects);
    const auto root = doc.GetCore()->GetCatalog()->names->embeddedFiles;
    const std::vector<DAL::FileSpecHandle> together = DAL::TreeGetEach(root, keys);
    ASSERT_EQ(together.size(), keys.size());
    int found = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const DAL::FileSpecHandle alone = DAL::TreeGetRecursive(root, keys[i]);
        EXPECT_EQ(together[i].GetRep(), alone.GetRep()) << keys[i];
        found += alone ? 1 : 0;
    }
    EXPECT_EQ(found, 2 * 44);  // k0..k39, dup, x0, x1 and k7 again
    EXPECT_EQ(CodeOf([] { DAL::TreeGetEach({}, {"a"}); }), kWrongParam);
}

// Kids nested far deeper than any real tree, each node also naming the
// root again: look-ups and gathering end at the depth cap, within budgets.
TEST_F(DalNameTree, DeepTreesEndWithinBudgets)
{
    constexpr std::uint64_t kDepth = 20000;
    std::map<std::uint64_t, std::string> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 10 0 R /EmbeddedFiles 10 0 R >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
    };
    for (std::uint64_t i = 0; i < kDepth; ++i)
        objects[10 + i] = "<< /Kids [10 0 R " + std::to_string(11 + i) + " 0 R] >>";
    objects[10 + kDepth] = "<< /Names [(deep) " + Dest(1) + "] >>";
    const std::string file = BuildPdf(objects);
    const Tavro::Test::Limits limits{256ull << 20, 10};
    const auto u = Tavro::Test::RunLimitedText(
        [&] {
            DAL::Document& doc = Open(file);
            std::vector<std::string> names;
            std::vector<DAL::FileSpecHandle> specs;
            Bast::Errors problems;
            DAL::NameTreeGetEmbeddedFilesADP(doc.GetCore(), names, specs, &problems);
            return ByString(doc.GetCore(), "deep") + " " + std::to_string(names.size()) + " " +
                   (problems.empty() ? "clean" : "noted");
        },
        limits);
    EXPECT_TRUE(u.WithinLimits(limits)) << u.Describe();
    EXPECT_EQ(u.output, kNotFound + " 0 noted");
}

}  // namespace

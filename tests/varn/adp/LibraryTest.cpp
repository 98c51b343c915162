/*
 * Tests the start and stop count of the library, the following of reference chains and the check
 * of a dictionary's Type. The first test walks one process-wide state through a fixed order of
 * calls, so each step depends on the ones before it. The other two start nothing: they use a
 * FakeDocument that answers from objects put into it, and mostly compare error codes taken by
 * CodeOf.
 */
#include <gtest/gtest.h>

#include "AdpTestUtil.h"
#include "bast/Strings.h"
#include "varn/adp/Library.h"
#include "varn/cos/Services.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace {

std::vector<std::wstring> DataDirs() { return {Bast::U8ToU16(testing::TempDir())}; }

}  // namespace

TEST(AdpLibrary, CountsStartsAndRefusesToStopUnderADocument)
{
    // The counts below start from zero, so a start left over from another test in the same process
    // would spoil them. ASSERT ends the test at once in that case.
    ASSERT_FALSE(ADP::IsInitialized());
    ASSERT_FALSE(COS::IsInitialized());

    // UnInitialize hands its errors back, while the two document calls below raise theirs, which
    // is why those go through CodeOf.
    const Bast::Errors notStarted = ADP::UnInitialize();
    ASSERT_EQ(notStarted.size(), 1u);
    EXPECT_EQ(notStarted.LastCode(), "Varn::ERR_NOT_INITIALIZED");
    EXPECT_STREQ(notStarted.back().function, "Corvane::Varn::ADP::UnInitialize");
    EXPECT_EQ(CodeOf([] { ADP::RegisterDocument(); }), "Varn::ERR_NOT_INITIALIZED");
    EXPECT_EQ(CodeOf([] { ADP::UnregisterDocument(); }), "Varn::ERR_NOT_INITIALIZED");

    // A file layer that cannot start (it needs a data folder) leaves nothing started.
    EXPECT_FALSE(ADP::Initialize({}, L"", nullptr).empty());
    EXPECT_FALSE(ADP::IsInitialized());
    EXPECT_FALSE(COS::IsInitialized());

    ASSERT_TRUE(ADP::Initialize(DataDirs(), L"", nullptr).empty());
    // The second start only raises the count to 2, so two stops are needed.
    ASSERT_TRUE(ADP::Initialize(DataDirs(), L"", nullptr).empty());
    EXPECT_TRUE(COS::IsInitialized());

    ADP::RegisterDocument();
    EXPECT_TRUE(ADP::UnInitialize().empty());  // 2 -> 1
    // This would be the last stop, 1 to 0, and it is refused while a document is registered. The
    // refusal must leave the count at 1 and both layers running.
    const Bast::Errors busy = ADP::UnInitialize();
    EXPECT_EQ(busy.LastCode(), "Varn::ERR_OBJECT_BUSY");
    EXPECT_STREQ(busy.back().function, "Corvane::Varn::ADP::UnInitialize");
    EXPECT_TRUE(ADP::IsInitialized());
    EXPECT_TRUE(COS::IsInitialized());

    ADP::UnregisterDocument();
    // No document is left to take off. The library still runs, so the code differs from the one
    // raised before the first start.
    EXPECT_EQ(CodeOf([] { ADP::UnregisterDocument(); }), "Varn::ERR_OBJECT_NOT_FOUND");
    // Succeeds only if the refused stop above did not use up the remaining count.
    EXPECT_TRUE(ADP::UnInitialize().empty());
    EXPECT_FALSE(ADP::IsInitialized());
    // Started once, so the one stop ends it.
    EXPECT_FALSE(COS::IsInitialized());
    EXPECT_EQ(ADP::UnInitialize().LastCode(), "Varn::ERR_NOT_INITIALIZED");

    // A second life works like the first.
    ASSERT_TRUE(ADP::Initialize(DataDirs(), L"", nullptr).empty());
    EXPECT_TRUE(ADP::UnInitialize().empty());
    EXPECT_FALSE(COS::IsInitialized());
}

TEST(AdpLibrary, ResolveReferenceFollowsChainsWithinTheCap)
{
    FakeDocument doc;
    doc.Put(1, Num("42"));
    doc.Put(2, Ref(1));
    doc.Put(3, Ref(3));  // names itself

    const auto direct = Num("5");
    // Compares pointers: a value that is no reference comes back as the same object. The call
    // count below shows that the document was not asked.
    EXPECT_EQ(ADP::ResolveReference(true, direct, doc), direct);
    EXPECT_EQ(ADP::ResolveReference(true, nullptr, doc), nullptr);
    EXPECT_EQ(doc.calls, 0);

    EXPECT_EQ(ADP::ResolveReference(true, Ref(1), doc)->Text(), "42");
    // Two steps, from 2 to 1 to 42. The flag decides only what a failure does: true raises, false
    // gives null.
    EXPECT_EQ(ADP::ResolveReference(false, Ref(2), doc)->Text(), "42");

    // The document's own errors travel unchanged.
    try {
        ADP::ResolveReference(true, Ref(99), doc);
        ADD_FAILURE() << "no error";
    } catch (const Bast::Errors& e) {
        EXPECT_EQ(e.LastCode(), "Varn::ERR_OBJECT_NOT_FOUND");
        EXPECT_STREQ(e.back().function, "AdpTest::FakeDocument");
    }
    EXPECT_EQ(ADP::ResolveReference(false, Ref(99), doc), nullptr);

    // Object 3 leads back to itself, so only the cap on reads ends the loop.
    EXPECT_EQ(CodeOf([&] { ADP::ResolveReference(true, Ref(3), doc); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(ADP::ResolveReference(false, Ref(3), doc), nullptr);

    // A straight chain: kMaxReferenceChain reads are allowed, one more is not.
    FakeDocument chain;
    const int n = ADP::kMaxReferenceChain;
    // With n = 3 this stores 101 and 102 as references and 103 as the number 7, so starting at 101
    // takes exactly 3 reads.
    for (int i = 1; i < n; ++i) chain.Put(100 + i, Ref(100 + i + 1));
    chain.Put(100 + n, Num("7"));
    EXPECT_EQ(ADP::ResolveReference(true, Ref(101), chain)->Text(), "7");
    // Object 100 is not stored yet, so this is a missing object. Once it points to 101 the chain
    // needs n + 1 reads, and the code changes to that of a broken structure.
    EXPECT_EQ(CodeOf([&] { ADP::ResolveReference(true, Ref(100), chain); }), "Varn::ERR_OBJECT_NOT_FOUND");
    chain.Put(100, Ref(101));
    EXPECT_EQ(CodeOf([&] { ADP::ResolveReference(true, Ref(100), chain); }), "Varn::ERR_PDF_STRUCTURE");
}

TEST(AdpLibrary, CheckDictionaryType)
{
    FakeDocument doc;
    doc.Put(7, Nm("Page"));
    const COS::ObjectPtr page = Dict({{"Type", Nm("Page")}});
    const COS::ObjectPtr indirect = Dict({{"Type", Ref(7)}});
    const COS::ObjectPtr string = Dict({{"Type", Str("Page")}});
    // Begins with the wanted name, so a comparison of the beginning alone would wrongly accept it.
    const COS::ObjectPtr longer = Dict({{"Type", Nm("Pages")}});
    const COS::ObjectPtr none = Dict({{"Kids", Arr({})}});
    const COS::ObjectPtr unreadable = Dict({{"Type", Ref(99)}});

    // Expected result for the four flag combinations (raise, acceptMissing):
    // "1" true, "0" false, else the code raised.
    struct Case {
        const char* what;
        COS::ObjectPtr dict;
        const char* results[4];  // (0,0) (0,1) (1,0) (1,1)
    };
    const Case cases[] = {
        {"name", page, {"1", "1", "1", "1"}},
        {"name through a reference", indirect, {"1", "1", "1", "1"}},
        {"string", string, {"0", "0", "Varn::ERR_PDF_SYNTAX", "Varn::ERR_PDF_SYNTAX"}},
        {"other name", longer, {"0", "0", "Varn::ERR_PDF_SYNTAX", "Varn::ERR_PDF_SYNTAX"}},
        {"missing", none, {"0", "1", "Varn::ERR_PDF_OBJECT_DAMAGED", "1"}},
        {"unreadable", unreadable, {"0", "1", "Varn::ERR_OBJECT_NOT_FOUND", "1"}},
    };
    for (const Case& c : cases) {
        for (int flags = 0; flags < 4; ++flags) {
            // Splits the counter into the two flags in the order of the results: 1 is accept
            // alone, 2 is raise alone.
            const bool raise = flags >= 2, accept = flags % 2 == 1;
            std::string got;
            const std::string code = CodeOf(
                [&] { got = ADP::CheckDictionaryType(doc, c.dict, "Page", raise, accept) ? "1" : "0"; });
            // The answer counts only if nothing was raised; otherwise the code stands in for it.
            // An unreadable Type passes as missing when that is accepted, and otherwise raises the
            // document's own code.
            EXPECT_EQ(code == Tavro::Test::kNone ? got : code, c.results[flags])
                << c.what << " raise " << raise << " accept " << accept;
        }
    }
    EXPECT_TRUE(ADP::CheckDictionaryNameValue(doc, page, "Type", "Page", true, false));
    // A null dictionary is a caller's mistake, not a missing Type, so it raises even with raise
    // off and accept on.
    EXPECT_EQ(CodeOf([&] { ADP::CheckDictionaryType(doc, nullptr, "Page", false, true); }),
              "Varn::ERR_WRONG_PARAM");
}

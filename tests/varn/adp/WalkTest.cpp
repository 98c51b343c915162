#include <gtest/gtest.h>

#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Walk.h"

namespace ADP = Corvane::Varn::ADP;
namespace COS = Corvane::Varn::COS;

namespace WalkFixture {

class Dictionary_Chain;
// A node of a linked chain: Next leads on, Data to a stream placeholder; the
// walk follows both from the key table alone.
class Stream_Data final : public ADP::PlaceholderStream<Stream_Data> {
public:
    using PlaceholderStream::PlaceholderStream;
};
class Dictionary_Chain final : public ADP::TypedDictionary<Dictionary_Chain> {
public:
    Dictionary_Chain() { SetKeyDefaults(); }
    Dictionary_Chain(ADP::Document& doc, const COS::ObjectPtr& o) : TypedDictionary(doc, o) { ReadKeys(doc); }
    ADP::Memory::SwapablePtr<Dictionary_Chain> next;
    ADP::Memory::SwapablePtr<Stream_Data> data;
    static constexpr ADP::KeyDef keys[] = {
        ADP::Key<&Dictionary_Chain::next>("Next"),
        ADP::Key<&Dictionary_Chain::data>("Data"),
    };
};

// Another class over the same dictionaries: Side leads to what the chain's
// keys do not name.
class Dictionary_Side final : public ADP::TypedDictionary<Dictionary_Side> {
public:
    Dictionary_Side() { SetKeyDefaults(); }
    Dictionary_Side(ADP::Document& doc, const COS::ObjectPtr& o) : TypedDictionary(doc, o) { ReadKeys(doc); }
    ADP::Memory::SwapablePtr<Stream_Data> side;
    static constexpr ADP::KeyDef keys[] = {
        ADP::Key<&Dictionary_Side::side>("Side"),
    };
};

}  // namespace WalkFixture

using WalkFixture::Dictionary_Chain;

TEST(TypedWalk, ShortNamesDropTheLibraryNamespace)
{
    EXPECT_EQ(ADP::Detail::ShortTypeName("class Corvane::Varn::ADP::Array<class Corvane::Varn::ADP::Memory::"
                                         "SwapablePtr<class Corvane::Varn::ADP::Dictionary_Thread> >"),
              "Array<SwapablePtr<Dictionary_Thread> >");
}

// A chain far longer than any stack would take, closed into a cycle, each
// node also reaching one shared stream; one node names a missing object.
TEST(TypedWalk, LongCycleReachesEachObjectOnceAndRecordsFailures)
{
    using namespace AdpTest;
    constexpr std::uint64_t nodes = 20000;
    TestStore store;
    store.Put(1, StreamOf("shared"));
    for (std::uint64_t n = 2; n < nodes + 2; ++n) {
        const std::uint64_t next = n + 1 < nodes + 2 ? n + 1 : 2;
        store.Put(n, Dict({{"Next", Ref(n == 100 ? 999999 : next)}, {"Data", Ref(1)}}));
    }
    // Node 100 is cut off from the rest; node 101 still joins through the cycle's start.
    store.Put(nodes + 2, Dict({{"Next", Ref(101)}}));

    ADP::TypedWalk walk(store);
    walk.Reach(ADP::GetSwapablePtr<Dictionary_Chain>(store, Ref(2)));
    walk.Reach(ADP::GetSwapablePtr<Dictionary_Chain>(store, Ref(nodes + 2)));
    walk.Run();

    const auto& reached = walk.Reached();
    ASSERT_EQ(reached.size(), nodes + 3);  // the chain, its extra head, the stream, the missing object
    EXPECT_EQ(reached.at(COS::ObjID(1, 0)).className, "WalkFixture::Stream_Data");
    EXPECT_EQ(reached.at(COS::ObjID(500, 0)).className, "WalkFixture::Dictionary_Chain");
    EXPECT_TRUE(walk.Failed());
    EXPECT_FALSE(reached.at(COS::ObjID(999999, 0)).errors.empty());
    EXPECT_TRUE(reached.at(COS::ObjID(2, 0)).errors.empty());
}

// One object reached through two classes is visited through each: what only
// the second class leads to is reached, the object lists both names in the
// order reached, and reaching a pair again adds nothing.
TEST(TypedWalk, AnObjectReachedThroughTwoClassesIsWalkedThroughEach)
{
    using namespace AdpTest;
    TestStore store;
    store.Put(1, Dict({{"Next", Ref(2)}, {"Side", Ref(3)}}));
    store.Put(2, Dict({{"Data", Ref(4)}}));
    store.Put(3, StreamOf("only the side class names this"));
    store.Put(4, StreamOf("data"));

    ADP::TypedWalk walk(store);
    walk.Reach(ADP::GetSwapablePtr<Dictionary_Chain>(store, Ref(1)));
    walk.Reach(ADP::GetSwapablePtr<WalkFixture::Dictionary_Side>(store, Ref(1)));
    walk.Reach(ADP::GetSwapablePtr<Dictionary_Chain>(store, Ref(1)));
    walk.Run();

    const auto& reached = walk.Reached();
    ASSERT_EQ(reached.size(), 4u);
    const auto& first = reached.at(COS::ObjID(1, 0));
    EXPECT_EQ(first.className, "WalkFixture::Dictionary_Chain");
    EXPECT_EQ(first.names, (std::vector<std::string>{"WalkFixture::Dictionary_Chain", "WalkFixture::Dictionary_Side"}));
    EXPECT_EQ(reached.at(COS::ObjID(3, 0)).className, "WalkFixture::Stream_Data");
    EXPECT_EQ(reached.at(COS::ObjID(4, 0)).className, "WalkFixture::Stream_Data");
    EXPECT_FALSE(walk.Failed());
}

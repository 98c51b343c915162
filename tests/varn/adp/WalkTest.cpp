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

// The typed handles and the typed object store: records, stamps, pins, the
// swap rule, creating and deleting, and the undo history.

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "tests/varn/adp/StoreFixtures.h"
#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/NameTree.h"
#include "varn/adp/Values.h"

using namespace AdpTest;
namespace Memory = Corvane::Varn::ADP::Memory;

namespace {

COS::ObjectPtr StreamObj(const std::string& data)
{
    auto s = COS::NewObject();
    s->MakeStream(data);
    return s;
}

using Tavro::Test::Blob;

int destroyed = 0;
class Counted : public ADP::Number {
public:
    Counted() = default;
    Counted(ADP::Document& doc, const COS::ObjectPtr& object) : Number(doc, object) {}
    ~Counted() override { ++destroyed; }
};

using BlobPtr = Memory::SwapablePtr<Blob>;
using NumberPtr = Memory::SwapablePtr<ADP::Number>;

BlobPtr BlobAt(ADP::Document& doc, std::uint64_t n) { return BlobPtr(doc.GetObjectPtr(COS::ObjID(n, 0))); }
NumberPtr NumberAt(ADP::Document& doc, std::uint64_t n) { return NumberPtr(doc.GetObjectPtr(COS::ObjID(n, 0))); }

// A store whose objects 1..count are streams "data N", followed by a few
// numbers (count+1 = 42, count+2 = 7).
void PutStreams(TestStore& store, std::uint64_t count)
{
    for (std::uint64_t n = 1; n <= count; ++n) store.Put(n, StreamObj("data " + std::to_string(n)));
    store.Put(count + 1, Num("42"));
    store.Put(count + 2, Num("7"));
}

}  // namespace

TEST(AdpHandles, CountsSharesAndDestroysDirectObjectsOnce)
{
    destroyed = 0;
    Memory::SwapablePtr<Counted> a;
    a.New();
    Memory::ObjRep* rep = a.GetRep();
    {
        Memory::SwapablePtr<Counted> b = a;
        EXPECT_EQ(rep->refCount, 2);
        auto& same = b;
        b = same;  // assignment to itself
        b = a;
        EXPECT_EQ(rep->refCount, 2);
    }
    EXPECT_EQ(rep->refCount, 1);
    {
        Memory::AutoLockPtr pin(a);
        EXPECT_FALSE(pin.IsSet()) << "a direct object is never pinned";
        EXPECT_EQ(rep->lockCount, 0);
    }
    EXPECT_EQ(rep->refCount, 1);
    EXPECT_FALSE(a.IsIndirect());
    EXPECT_EQ(rep->timeStamp, 0u);
    a->SetInteger(3);
    EXPECT_EQ(rep->timeStamp, 0u) << "direct objects are never stamped";
    a.SetNew(nullptr);
    EXPECT_FALSE(a);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(CodeOf([&] { a.GetObjID(); }), "Varn::ERR_MM_GENERAL_FAILURE");
    EXPECT_EQ(CodeOf([&] { (void)a->value; }), "Varn::ERR_MM_GENERAL_FAILURE");
}

TEST(AdpHandles, IdentifierValidity)
{
    TestStore store;
    ADP::Document& doc = store;
    const struct {
        std::uint64_t number;
        std::uint16_t generation;
        bool valid;
    } cases[] = {{0, 0, false}, {10'000'000'000ull, 0, false}, {5, 65535, false}, {9'999'999'999ull, 65534, true}};
    for (const auto& c : cases) {
        const COS::ObjID id(c.number, c.generation);
        if (c.valid) {
            EXPECT_TRUE(Memory::SwapablePtrBase(doc.GetObjectPtr(*COS::NewObject(id))).IsIndirect());
        } else {
            EXPECT_EQ(CodeOf([&] { Memory::ObjRepPtr(&doc, id); }), "Varn::ERR_WRONG_PARAM") << c.number;
        }
    }
}

TEST(AdpHandles, StampsAccessesAndRefusesAnotherClass)
{
    TestStore store;
    PutStreams(store, 2);
    ADP::Document& doc = store;
    NumberPtr a = NumberAt(doc, 3);
    NumberPtr b = NumberAt(doc, 3);
    EXPECT_EQ(a->GetValue(), 42);
    const std::uint64_t first = a.GetRep()->timeStamp;
    (void)b->GetValue();
    EXPECT_EQ(b.GetRep()->timeStamp, first + 1);

    // The record holds a Number: a class that does not take numbers gets a
    // library error and the record stays as it was.
    Memory::SwapablePtr<ADP::Boolean> wrong(a);
    EXPECT_EQ(CodeOf([&] { (void)wrong->value; }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_TRUE(wrong);
    EXPECT_EQ(a->GetValue(), 42);
    // One that does takes a view of its own over the same record.
    Memory::SwapablePtr<ADP::Integer> integer(a);
    EXPECT_EQ(integer->value, 42);
    EXPECT_EQ(a->GetValue(), 42);
    EXPECT_EQ(a.GetRep(), integer.GetRep());
}

// An access through an empty handle names the handle's own class.
TEST(AdpHandles, AccessErrorsNameTheInstantiation)
{
    Bast::Errors e;
    EXPECT_EQ(CodeOf([] { (void)NumberPtr()->GetValue(); }, &e), "Varn::ERR_MM_GENERAL_FAILURE");
    EXPECT_STREQ(e.back().function,
                 "Corvane::Varn::ADP::Memory::SwapablePtr<class Corvane::Varn::ADP::Number>::operator ->");
    using Label = Memory::SwapablePtr<ADP::Dictionary_NumberTreeNode<Memory::SwapablePtr<ADP::Dictionary_PageLabel>>>;
    EXPECT_EQ(CodeOf([] { (void)Label()->kids; }, &e), "Varn::ERR_MM_GENERAL_FAILURE");
    EXPECT_STREQ(e.back().function,
                 "Corvane::Varn::ADP::Memory::SwapablePtr<class Corvane::Varn::ADP::Dictionary_NumberTreeNode<class "
                 "Corvane::Varn::ADP::Memory::SwapablePtr<class Corvane::Varn::ADP::Dictionary_PageLabel> > "
                 ">::operator ->");
}

TEST(AdpHandles, SetModifiedLoadsOnceAndPinsAreCapped)
{
    TestStore store;
    PutStreams(store, 1);
    ADP::Document& doc = store;
    NumberPtr n = NumberAt(doc, 2);
    EXPECT_FALSE(n.IsLoaded());
    n.SetModified();
    EXPECT_TRUE(n.IsLoaded());
    EXPECT_TRUE(n.GetRep()->modified);
    n.SetModified();
    EXPECT_TRUE(doc.IsModified());

    n.GetRep()->lockCount = 65534;
    Memory::AutoLockPtr last(n);
    EXPECT_EQ(n.GetRep()->lockCount, 65535);
    EXPECT_EQ(CodeOf([&] { Memory::AutoLockPtr more(n); }), "Varn::ERR_NOT_ENOUGH_RESOURCES");
    EXPECT_EQ(n.GetRep()->lockCount, 65535);
    n.GetRep()->lockCount = 1;  // only `last` is real
}

TEST(AdpStore, OpensWithOneRecordPerObjectAndLoadsNothing)
{
    TestStore store;
    for (std::uint64_t i = 1; i <= 10; ++i) store.Put(i, Num("1"));
    ADP::Document& doc = store;
    EXPECT_EQ(doc.GetObjectCount(), 12u) << "ten objects, the catalog and the number kept for a missing Info";
    for (const auto& r : doc.GetTable()) EXPECT_FALSE(r.IsLoaded());
    EXPECT_GE(doc.GetAccessClock(), 10u);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetUndoSteps(), 0);
}

// The records of the file's objects are stamped in table order and shared
// by the table alone (and the store's own handles); held after their store is gone, they outlive it
// without their typed objects (each destroyed once, by the store), whatever
// the order the handles go in, beside a record made later for a missing
// object.
TEST(AdpStore, FileRecordsLiveWhileHeldAfterTheStore)
{
    destroyed = 0;
    using CountedPtr = Memory::SwapablePtr<Counted>;
    std::vector<CountedPtr> held;
    Memory::ObjRepPtr missing;
    {
        TestStore store;
        for (std::uint64_t n = 1; n <= 300; ++n) store.Put(n, Num(std::to_string(n).c_str()));
        ADP::Document& doc = store;
        std::vector<COS::ObjID> ids;
        doc.GetFileDocument().ListIndirectObjects(ids);
        const auto& table = doc.GetTable();
        ASSERT_EQ(table.size(), ids.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            const Memory::ObjRep& r = *table[i].GetRep();
            EXPECT_EQ(r.id, ids[i]);
            EXPECT_EQ(r.document, &doc);
            // The store keeps a handle on the catalog and the Info dictionary.
            const bool kept = r.id == doc.GetFileDocument().GetRootID() || r.id == doc.GetFileDocument().GetInfoID();
            EXPECT_EQ(r.refCount, kept ? 2 : 1) << i;
            EXPECT_FALSE(r.object);
            if (i > 0) {
                EXPECT_EQ(r.timeStamp, table[i - 1].GetRep()->timeStamp + 1) << i;
            }
        }
        for (const std::uint64_t n : {1, 150, 300, 2, 299}) {
            held.emplace_back(doc.GetObjectPtr(COS::ObjID(n, 0)));
            EXPECT_EQ(held.back()->GetValue(), static_cast<double>(n));
        }
        missing = doc.GetObjectPtr(*COS::NewObject(COS::ObjID(5000, 0)));
        EXPECT_EQ(doc.GetObjectPtr(COS::ObjID(150, 0)).GetRep(), held[1].GetRep());
    }
    EXPECT_EQ(destroyed, 5);
    const std::uint64_t numbers[] = {1, 150, 300, 2, 299};
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(held[i].GetRep()->id, COS::ObjID(numbers[i], 0));
        EXPECT_EQ(held[i].GetRep()->document, nullptr);
        EXPECT_FALSE(held[i].IsLoaded());
    }
    EXPECT_EQ(missing.GetRep()->document, nullptr);
    held.erase(held.begin() + 1);
    missing.Reset();
    held.erase(held.begin());
    EXPECT_EQ(held.front().GetRep()->id, COS::ObjID(300, 0));
    held.clear();
    EXPECT_EQ(destroyed, 5);
}

TEST(AdpStore, SwapRuleKeepsFiftyOneLargeObjects)
{
    TestStore store;
    PutStreams(store, 120);
    ADP::Document& doc = store;
    std::vector<BlobPtr> blobs;
    for (std::uint64_t n = 1; n <= 120; ++n) blobs.push_back(BlobAt(doc, n));

    for (int i = 0; i < 51; ++i) (void)blobs[i]->GetData();
    EXPECT_EQ(doc.GetLoadedLargeCount(), 51u) << "50 loaded: the next load swaps nothing";
    // The 52nd load swaps out exactly the least recently used: touch 0 first.
    (void)blobs[0]->GetData();
    (void)blobs[51]->GetData();
    EXPECT_EQ(doc.GetLoadedLargeCount(), 51u);
    EXPECT_TRUE(blobs[0].IsLoaded());
    EXPECT_FALSE(blobs[1].IsLoaded());
    // Loading a value swaps nothing.
    EXPECT_EQ(NumberAt(doc, 121)->GetValue(), 42);
    EXPECT_EQ(doc.GetLoadedLargeCount(), 51u);

    // 60 loaded, 55 of them pinned: the unpinned ones go and the rule stops.
    std::vector<std::unique_ptr<Memory::AutoLockPtr>> pins;
    for (int i = 60; i < 115; ++i) {
        (void)blobs[i]->GetData();
        pins.push_back(std::make_unique<Memory::AutoLockPtr>(blobs[i]));
    }
    EXPECT_EQ(doc.GetLoadedLargeCount(), 55u);
    for (int i = 60; i < 115; ++i) EXPECT_TRUE(blobs[i].IsLoaded());
    (void)blobs[115]->GetData();
    EXPECT_EQ(doc.GetLoadedLargeCount(), 56u) << "every unpinned one swapped, then stopped";
    pins.clear();
    (void)blobs[116]->GetData();
    EXPECT_EQ(doc.GetLoadedLargeCount(), 51u);
}

TEST(AdpStore, ByteBudgetBoundsLargeObjects)
{
    TestStore store;
    const std::string big(100'000, 'x');
    for (std::uint64_t n = 1; n <= 40; ++n) store.Put(n, StreamObj(big));
    store.Put(41, Num("1"));
    ADP::StoreOptions options;
    options.byteBudget = 350'000;
    // The store of TestStore uses the default options; build one with a budget.
    (void)store.Doc();
    auto stream = std::make_shared<IO::ConstStringBuffer>(store.Bytes());
    ADP::Document doc(stream, nullptr, 10, nullptr, options);
    for (std::uint64_t n = 1; n <= 40; ++n) {
        EXPECT_EQ(BlobAt(doc, n)->GetData().size(), big.size());
        EXPECT_LE(doc.GetLoadedLargeBytes(), options.byteBudget + big.size() + 1024) << n;
    }
    EXPECT_LE(doc.GetLoadedLargeCount(), 4u);
}

TEST(AdpStore, PinnedPointersStayValid)
{
    TestStore store;
    PutStreams(store, 80);
    ADP::Document& doc = store;
    BlobPtr first = BlobAt(doc, 1);
    {
        // What operator-> hands out is pinned for the whole expression.
        auto&& held = first.operator->();
        for (std::uint64_t n = 2; n <= 80; ++n) (void)BlobAt(doc, n)->GetData();
        EXPECT_EQ(held->GetData(), "data 1");
    }
    // A pinned object that is deleted stays alive for its pin.
    Memory::AutoLockPtr pin(first);
    Blob* raw = first.Get();
    ASSERT_EQ(doc.TakeSnapshot(), 1);
    doc.DeleteObject(first);
    EXPECT_FALSE(first.IsLoaded());
    EXPECT_EQ(raw->GetData(), "data 1");
}

TEST(AdpStore, ChangedStreamComesBackFromTheTemporaryStore)
{
    TestStore store;
    PutStreams(store, 60);
    ADP::Document& doc = store;
    BlobPtr b = BlobAt(doc, 1);
    b.SetModified();
    b->SetData("changed");
    for (std::uint64_t n = 2; n <= 60; ++n) (void)BlobAt(doc, n)->GetData();
    ASSERT_FALSE(b.IsLoaded());
    EXPECT_EQ(doc.GetCOSObject(COS::ObjID(1, 0))->Text(), "changed") << "the current state, not the file's";
    EXPECT_EQ(b->GetData(), "changed");
    EXPECT_TRUE(b.GetRep()->modified);
    // Swapped out and back again, the change is still there.
    for (std::uint64_t n = 2; n <= 60; ++n) (void)BlobAt(doc, n)->GetData();
    EXPECT_EQ(b->GetData(), "changed");
}

TEST(AdpStore, LookupsAndReadErrors)
{
    TestStore store;
    store.Put(1, Num("5"));
    ADP::Document& doc = store;
    // An absent number gets a record; its use fails as a structure error.
    NumberPtr absent(doc.GetObjectPtr(*Ref(500)));
    EXPECT_TRUE(absent.IsIndirect());
    EXPECT_EQ(CodeOf([&] { (void)absent->GetValue(); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(CodeOf([&] { doc.GetObjectPtr(COS::ObjID(600, 0)); }), "Varn::ERR_MM_INCONSISTENCY");
    COS::ObjectPtr found;
    EXPECT_EQ(doc.GetCOSObject(Num("1"), found).LastCode(), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(doc.GetCOSObject(Ref(1), found).size(), 0u);
    EXPECT_EQ(found->Text(), "5");

    // A direct object gets a number; an indirect one is refused.
    NumberPtr fresh;
    fresh.New();
    EXPECT_EQ(CodeOf([&] { doc.AddNewObject(NumberAt(doc, 1)); }), "Varn::ERR_WRONG_PARAM");
    doc.AddNewObject(fresh);
    EXPECT_TRUE(fresh.IsIndirect());
    EXPECT_TRUE(fresh.GetRep()->modified);
    EXPECT_EQ(doc.GetObjectPtr(fresh.GetObjID()), fresh);

    // Deleting a never-loaded object frees its number and keeps its record.
    NumberPtr one = NumberAt(doc, 1);
    doc.DeleteObject(one);
    EXPECT_FALSE(doc.GetFileDocument().CheckIfIndirectObjectExists(COS::ObjID(1, 0)));
    EXPECT_EQ(doc.GetObjectPtr(COS::ObjID(1, 0)), one);
    EXPECT_EQ(CodeOf([&] { doc.DeleteObject(NumberPtr()); }), "Varn::ERR_MM_GENERAL_FAILURE");
}

TEST(AdpStore, EveryIdentifierFindsItsOneRecord)
{
    // Records found by number and the others (other generations, numbers
    // far past the file's, numbers asked in any order): each identifier
    // asked gets a record of that identifier, the same one every time, and
    // no two identifiers share one; the file's objects are found as before.
    TestStore store;
    for (std::uint64_t n = 1; n <= 40; n += 3) store.Put(n, Num(std::to_string(n).c_str()));
    store.Put(5000, Num("5000"));
    ADP::Document& doc = store;
    std::vector<COS::ObjID> asked;
    for (std::uint64_t n = 1; n <= 40; n += 3) asked.emplace_back(n, 0);
    asked.emplace_back(5000, 0);
    const COS::ObjID odd[] = {{4, 1},    {4, 2},        {2, 0},     {2, 7},      {41, 0},          {6000, 0},
                              {4200, 3}, {9'999'999'999ull, 0}, {3, 0},     {100000, 65534}, {43, 0},  {4097, 0}};
    asked.insert(asked.end(), std::begin(odd), std::end(odd));
    // Enough new numbers that those asked by number come and go past the
    // records: twice each, in both orders.
    for (std::uint64_t n = 8000; n < 8200; ++n) asked.emplace_back(n, n % 3 == 0 ? 1 : 0);
    std::map<COS::ObjID, const Memory::ObjRep*> records;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < asked.size(); ++i) {
            const COS::ObjID& id = round == 0 ? asked[i] : asked[asked.size() - 1 - i];
            const Memory::ObjRepPtr record = doc.GetObjectPtr(*COS::NewObject(id));
            ASSERT_NE(record.GetRep(), nullptr);
            EXPECT_EQ(record.GetRep()->id, id) << id.number << " " << id.generation;
            const auto [at, fresh] = records.emplace(id, record.GetRep());
            if (!fresh) {
                EXPECT_EQ(at->second, record.GetRep()) << id.number << " " << id.generation;
            }
            EXPECT_EQ(doc.GetObjectPtr(id).GetRep(), record.GetRep());
        }
    }
    std::set<const Memory::ObjRep*> distinct;
    for (const auto& [id, rep] : records) distinct.insert(rep);
    EXPECT_EQ(distinct.size(), records.size());
    for (std::uint64_t n = 1; n <= 40; n += 3) EXPECT_EQ(NumberAt(doc, n)->GetValue(), static_cast<double>(n));
    EXPECT_EQ(NumberAt(doc, 5000)->GetValue(), 5000);
}

TEST(AdpStore, PeekingReadsAStreamsDictionaryAloneAndStringsWhole)
{
    // A class test of a large stream reads its dictionary, not its data;
    // values holding strings come back as the file has them.
    TestStore store;
    store.Put(1, StreamOf(std::string(1 << 20, 'x'), {{"Type", Nm("XObject")}, {"Subtype", Nm("Image")}}));
    store.Put(2, Dict({{"T", Str("title")}, {"K", Arr({Num("1"), Arr({Str("deep")})})}}));
    store.Put(3, Str("D:20260101"));
    store.Put(4, StreamOf("abc", {{"N", Str("named")}}));
    ADP::Document& doc = store;
    COS::ObjectPtr found;
    ASSERT_TRUE(doc.PeekCOSObject(Ref(1), found).empty());
    ASSERT_TRUE(found && found->IsStream());
    EXPECT_EQ(Entry(found, "Subtype"), "/Image");
    EXPECT_TRUE(found->Text().empty());
    ASSERT_TRUE(doc.PeekCOSObject(Ref(2), found).empty());
    EXPECT_EQ(Entry(found, "T"), "(title)");
    EXPECT_EQ(Entry(found, "K"), "[ 1 [ (deep) ] ]");
    ASSERT_TRUE(doc.PeekCOSObject(Ref(3), found).empty());
    EXPECT_EQ(found->Text(), "D:20260101");
    ASSERT_TRUE(doc.PeekCOSObject(Ref(4), found).empty());
    EXPECT_EQ(Entry(found, "N"), "(named)");
    EXPECT_EQ(found->Text(), "abc");
    // The full read still has the data.
    EXPECT_EQ(doc.GetCOSObject(COS::ObjID(1, 0))->Text().size(), std::size_t(1) << 20);
}

namespace {

// The flat entries as text, every field, so that two reads compare whole.
std::string FlatText(const COS::PageTreeEntries& e)
{
    std::ostringstream out;
    out << static_cast<int>(e.typeName);
    for (std::size_t k = 0; k < COS::PageTreeEntries::kKeys; ++k)
        out << ' ' << static_cast<int>(e.kinds[k]) << ':' << e.ids[k].number << '.' << e.ids[k].generation
            << (e.emptyArray[k] ? "e" : "");
    for (std::size_t b = 0; b < 2; ++b) {
        out << (e.boxPlain[b] ? " box" : " -");
        for (const double v : e.box[b]) out << ' ' << std::bit_cast<std::uint64_t>(v);
    }
    if (e.rotatePlain) out << " rotate " << e.rotate;
    return out.str();
}

}  // namespace

// The flat page-tree entries the store keeps answer as a fresh read of the
// file does, from the kept copy once read (no read, no copy), and not at all
// while the object is changed or kept whole or as a dictionary of entries.
TEST(AdpStore, KeptFlatPageEntriesAnswerAsTheFileRead)
{
    TestStore store;
    const auto box = [](const char* a, const char* b, const char* c, const char* d) {
        return Arr({Num(a), Num(b), Num(c), Num(d)});
    };
    store.Put(1, Dict({{"Type", Nm("Pages")}, {"Kids", Arr({Ref(2), Ref(3), Ref(4)})}, {"MediaBox", box("0", "0", "612", "792")}}));
    store.Put(2, Dict({{"Type", Nm("Page")}, {"Parent", Ref(1)}}));
    store.Put(3, Dict({{"Type", Nm("Page")}, {"Parent", Ref(1)}, {"CropBox", box("10", "20", "300.5", "-4")}, {"Rotate", Num("-90")}}));
    store.Put(4, Dict({{"Type", Nm("Page")}, {"Parent", Ref(1)}, {"MediaBox", Arr({Num("1"), Num("2")})}, {"UserUnit", Num("2")}}));
    store.Put(5, Dict({{"Type", Nm("Page")}, {"Contents", Arr({})}, {"Rotate", Num("99999999999999999999")}}));
    store.Put(6, Dict({{"Type", Nm("Page")}, {"T", Str("a string")}}));
    store.Put(7, StreamOf("q Q", {{"Type", Nm("Page")}}));
    store.Put(8, Num("42"));
    store.Put(9, Dict({{"Type", Nm("Page")}, {"Parent", Ref(1)}}));
    store.Put(10, Dict({{"Type", Nm("Page")}, {"Parent", Ref(1)}}));
    store.Put(11, Dict({{"Type", Nm("Page")}, {"Parent", Ref(1)}}));
    ADP::Document& doc = store;
    const std::uint64_t last = 14;  // past the file's objects too
    // The general answer: the file read alone.
    const auto fresh = [&](std::uint64_t n, std::string& text) {
        COS::PageTreeEntries e;
        const bool answered = doc.GetFileDocument().ReadPageTreeEntries(COS::ObjID(n, 0), e);
        text = FlatText(e);
        return answered;
    };
    std::vector<std::string> expected(last + 1);
    std::vector<bool> answers(last + 1);
    for (std::uint64_t n = 1; n <= last; ++n) answers[n] = fresh(n, expected[n]);
    answers[12] = false;  // the catalog the store adds is never answered flat
    ASSERT_TRUE(answers[1] && answers[2] && answers[3] && answers[9]);
    for (int round = 0; round < 2; ++round) {
        for (std::uint64_t n = 1; n <= last; ++n) {
            SCOPED_TRACE(std::to_string(round) + " object " + std::to_string(n));
            const COS::ObjID id(n, 0);
            store.ResetReads();
            COS::PageTreeEntries spare;
            const COS::PageTreeEntries* found = doc.PeekFlatPageTreeEntries(id, spare);
            ASSERT_EQ(found != nullptr, answers[n]);
            if (found == nullptr) continue;
            EXPECT_EQ(FlatText(*found), expected[n]);
            if (round == 1) {
                EXPECT_NE(found, &spare) << "the kept entries are handed out as they are";
                EXPECT_EQ(store.Reads(), 0);
            }
            COS::PageTreeEntries copy;
            ASSERT_TRUE(doc.PeekPageTreeEntries(id, copy));
            EXPECT_EQ(FlatText(copy), expected[n]);
        }
    }
    COS::PageTreeEntries spare;
    // Kept as a dictionary of entries, whole, or changed: the flat form does not answer.
    COS::ObjectPtr found;
    ASSERT_TRUE(doc.PeekPageTreeEntries(Ref(9), found).empty());
    EXPECT_EQ(doc.PeekFlatPageTreeEntries(COS::ObjID(9, 0), spare), nullptr);
    ASSERT_TRUE(doc.PeekCOSObject(Ref(10), found).empty());
    EXPECT_EQ(doc.PeekFlatPageTreeEntries(COS::ObjID(10, 0), spare), nullptr);
    EXPECT_FALSE(doc.PeekPageTreeEntries(COS::ObjID(10, 0), spare));
    Memory::SwapablePtr<ADP::Stub> changed(doc.GetObjectPtr(COS::ObjID(11, 0)));
    changed.SetModified();
    EXPECT_EQ(doc.PeekFlatPageTreeEntries(COS::ObjID(11, 0), spare), nullptr);
    // Another generation of a kept number is another object.
    EXPECT_EQ(doc.PeekFlatPageTreeEntries(COS::ObjID(2, 1), spare), nullptr);
    // The others still answer from what was kept.
    store.ResetReads();
    const COS::PageTreeEntries* kept = doc.PeekFlatPageTreeEntries(COS::ObjID(3, 0), spare);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, &spare);
    EXPECT_EQ(FlatText(*kept), expected[3]);
    EXPECT_EQ(store.Reads(), 0);
}

TEST(AdpStore, ReadOnlyFileRefusesSaveAndClearsNothing)
{
    TestStore store;
    PutStreams(store, 1);
    ADP::Document& doc = store;
    ASSERT_EQ(doc.TakeSnapshot(), 1);
    NumberPtr n = NumberAt(doc, 2);
    n.SetModified();
    n->SetInteger(5);
    EXPECT_EQ(CodeOf([&] { doc.Save(nullptr); }), "Varn::ERR_FILE_READ_ONLY");
    EXPECT_EQ(doc.GetUndoSteps(), 1);
    EXPECT_TRUE(n.GetRep()->modified);
    EXPECT_EQ(n->GetValue(), 5);
}

TEST(AdpUndo, StepsRecordFirstStatesAndRestoreThem)
{
    TestStore store;
    PutStreams(store, 3);  // numbers: 4 = 42, 5 = 7
    ADP::Document& doc = store;
    NumberPtr four = NumberAt(doc, 4);

    // Changed twice in one step: undo gives the state before the first change.
    ASSERT_EQ(doc.TakeSnapshot(), 1);
    four.SetModified();
    four->SetInteger(1);
    four.SetModified();
    four->SetInteger(2);
    EXPECT_EQ(doc.Undo(true), 0);
    EXPECT_FALSE(four.IsLoaded());
    EXPECT_FALSE(four.GetRep()->modified) << "a clean object stays clean and is read from the file";
    EXPECT_EQ(four->GetValue(), 42);
    EXPECT_EQ(doc.GetRedoSteps(), 1);
    EXPECT_EQ(doc.Redo(), 0);
    EXPECT_EQ(four->GetValue(), 2);
    EXPECT_EQ(doc.GetUndoSteps(), 1);

    // A change on top of a changed object restores the changed state.
    ASSERT_EQ(doc.TakeSnapshot(), 2);
    four.SetModified();
    four->SetInteger(3);
    EXPECT_EQ(doc.Undo(false), 1);
    EXPECT_EQ(doc.GetRedoSteps(), 0);
    EXPECT_EQ(four->GetValue(), 2);
    EXPECT_TRUE(four.GetRep()->modified);

    // Changed then deleted: one Deleted entry; undo brings back the state before.
    ASSERT_EQ(doc.TakeSnapshot(), 2);
    NumberPtr five = NumberAt(doc, 5);
    five.SetModified();
    five->SetInteger(70);
    doc.DeleteObject(five);
    EXPECT_FALSE(doc.GetFileDocument().CheckIfIndirectObjectExists(COS::ObjID(5, 0)));
    EXPECT_EQ(doc.Undo(true), 1);
    EXPECT_TRUE(doc.GetFileDocument().CheckIfIndirectObjectExists(COS::ObjID(5, 0)));
    EXPECT_EQ(five->GetValue(), 7);
    EXPECT_EQ(doc.Redo(), 0);
    EXPECT_FALSE(doc.GetFileDocument().CheckIfIndirectObjectExists(COS::ObjID(5, 0)));
}

TEST(AdpUndo, CreatedAndDeletedInOneStepLeavesNoTrace)
{
    TestStore store;
    PutStreams(store, 1);
    ADP::Document& doc = store;
    ASSERT_EQ(doc.TakeSnapshot(), 1);
    NumberPtr fresh;
    fresh.New();
    doc.AddNewObject(fresh);
    const COS::ObjID id = fresh.GetObjID();
    doc.DeleteObject(fresh);
    EXPECT_EQ(CodeOf([&] { doc.DeleteObject(fresh); }), "Varn::ERR_OBJECT_NOT_FOUND")
        << "a freed number cannot be freed again";
    EXPECT_EQ(doc.Undo(true), 0);
    EXPECT_FALSE(fresh.GetRep()->modified);
    EXPECT_FALSE(doc.GetFileDocument().CheckIfIndirectObjectExists(id));

    // Created in a step: undo frees the number, redo gives the object back.
    ASSERT_EQ(doc.TakeSnapshot(), 1);
    NumberPtr made;
    made.New();
    made->SetInteger(11);
    doc.AddNewObject(made);
    EXPECT_EQ(doc.Undo(true), 0);
    EXPECT_FALSE(doc.GetFileDocument().CheckIfIndirectObjectExists(made.GetObjID()));
    EXPECT_EQ(doc.Redo(), 0);
    EXPECT_EQ(made->GetValue(), 11);
}

TEST(AdpUndo, RedoListsDepthAndSynchronizer)
{
    TestStore store;
    PutStreams(store, 1);
    ADP::Document& doc = store;
    NumberPtr n = NumberAt(doc, 2);
    n.SetModified();  // before any step: not undoable
    EXPECT_EQ(doc.GetUndoSteps(), 0);

    ASSERT_EQ(doc.TakeSnapshot(), 1);
    n.SetModified();
    n->SetInteger(1);
    ASSERT_EQ(doc.TakeSnapshot(), 2);
    n.SetModified();
    n->SetInteger(2);
    EXPECT_EQ(doc.Undo(true), 1);
    EXPECT_EQ(doc.GetRedoSteps(), 1);
    // A change while a step is open empties the redo lists.
    n.SetModified();
    EXPECT_EQ(doc.GetRedoSteps(), 0);
    EXPECT_EQ(doc.GetFileDocument().GetRedoCount(), 0u);
    EXPECT_EQ(doc.Undo(true), 0);
    EXPECT_EQ(doc.GetRedoSteps(), 1);
    n.SetModified();  // no step open: the redo list stays
    EXPECT_EQ(doc.GetRedoSteps(), 1);
    EXPECT_EQ(doc.TakeSnapshot(), 1);
    EXPECT_EQ(doc.GetRedoSteps(), 0);
    EXPECT_EQ(CodeOf([&] { doc.Redo(); }), "Varn::ERR_OBJECT_NOT_FOUND");

    struct Sync : Corvane::Varn::SnapshotSynchronizer {
        int calls = 0;
        void OnChange() override { ++calls; }
    } sync;
    doc.SetSynchronizer(&sync);
    n.SetModified();
    n.SetModified();
    EXPECT_EQ(sync.calls, 2);
    doc.SetSynchronizer(nullptr);

    for (int i = 0; i < 100; ++i) doc.TakeSnapshot();
    EXPECT_EQ(doc.TakeSnapshot(), 100) << "the oldest step is dropped at the depth";
    EXPECT_EQ(doc.GetUndoSteps(), 100);

    auto bytes = std::make_shared<IO::ConstStringBuffer>(store.Bytes());
    ADP::Document noUndo(bytes, nullptr, 0, nullptr);
    EXPECT_EQ(noUndo.TakeSnapshot(), 0);
    NumberAt(noUndo, 2).SetModified();
    EXPECT_EQ(CodeOf([&] { noUndo.Undo(true); }), "Varn::ERR_OBJECT_NOT_FOUND");
}

TEST(AdpStore, ARefusedLoadKeepsTheChangedState)
{
    TestStore store;
    PutStreams(store, 1);
    ADP::Document& doc = store;
    NumberPtr n = NumberAt(doc, 2);
    ASSERT_EQ(doc.TakeSnapshot(), 1);
    n.SetModified();
    n->SetInteger(1);
    ASSERT_EQ(doc.TakeSnapshot(), 2);
    n.SetModified();
    n->SetInteger(2);
    ASSERT_EQ(doc.Undo(false), 1);
    ASSERT_FALSE(n.IsLoaded());
    ASSERT_TRUE(n.GetRep()->modified);
    // The stored state "1" is no Boolean: that load fails and keeps it.
    Memory::SwapablePtr<ADP::Boolean> wrong(n);
    EXPECT_EQ(CodeOf([&] { (void)wrong->value; }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(n->GetValue(), 1);
}

TEST(AdpStore, NewNumbersPassOverRecordsOfMissingObjects)
{
    TestStore store;
    store.Put(1, Num("1"));
    ADP::Document& doc = store;
    // The lowest numbers the file lacks already have records.
    std::vector<NumberPtr> dangling;
    for (std::uint64_t n = 1; n <= 8; ++n)
        if (!doc.GetFileDocument().CheckIfIndirectObjectExists(COS::ObjID(n, 0)))
            dangling.emplace_back(doc.GetObjectPtr(*Ref(n)));
    ASSERT_FALSE(dangling.empty());
    NumberPtr fresh;
    fresh.New();
    doc.AddNewObject(fresh);
    for (const NumberPtr& d : dangling) {
        EXPECT_NE(d.GetObjID(), fresh.GetObjID());
        EXPECT_EQ(doc.GetObjectPtr(d.GetObjID()), d);
    }
    EXPECT_EQ(doc.GetObjectPtr(fresh.GetObjID()), fresh);
}

// The cross-reference table on its own: number allocation, what a load keeps,
// the table steps of a save and the undo history of row changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/TestUtil.h"
#include "varn/cos/ObjectTable.h"

namespace object_table_test {

namespace COS = Corvane::Varn::COS;
using Tavro::Test::CodeOf;
using Entry = COS::ObjectTable::Entry;


// A table as a load leaves it: the free head, then rows in use at the given
// numbers (offset 100 * number) and free rows at the others given.
COS::ObjectTable Loaded(const std::vector<std::uint64_t>& inUse, const std::vector<std::uint64_t>& free = {},
                        bool reuse = true, std::int32_t undoSteps = 0)
{
    COS::ObjectTable t(reuse, undoSteps);
    t.BeginLoad();
    for (auto n : inUse) t.Add(Entry(COS::ObjID(n, 0), 0, 100 * n, true, false), false, SIZE_MAX);
    for (auto n : free) t.Add(Entry(COS::ObjID(n, 1), 0, 0, false, false), false, SIZE_MAX);
    t.FinishLoad();
    return t;
}

std::vector<std::uint64_t> Numbers(const COS::ObjectTable& t)
{
    std::vector<std::uint64_t> out;
    for (const auto& e : t.Entries()) out.push_back(e.number);
    return out;
}

// Rows arrive in any order; the first word on a number stands (the newest
// section is read first), a scan's later header replaces it, a hybrid
// section's stream row replaces only a free row of its own table; the end
// sorts, heads the table with object 0 and marks the object streams named.
TEST(ObjectTable, LoadKeepsTheNewestRowAndEndsSorted)
{
    COS::ObjectTable t;
    t.BeginLoad();
    t.Add(Entry(COS::ObjID(5, 0), 0, 500, true, false), false, SIZE_MAX);
    t.Add(Entry(COS::ObjID(2, 0), 0, 200, true, false), false, SIZE_MAX);
    t.Add(Entry(COS::ObjID(5, 3), 0, 999, true, false), false, SIZE_MAX);  // older section: ignored
    t.Add(Entry(COS::ObjID(2, 1), 0, 250, true, false), true, SIZE_MAX);   // scan: the later header wins
    const std::size_t hybridFrom = t.Count();
    t.Add(Entry(COS::ObjID(7, 0), 0, 0, false, false), false, SIZE_MAX);
    t.Add(Entry(COS::ObjID(5, 0), 9, 4, true, false), false, hybridFrom);  // in use before: stays
    t.Add(Entry(COS::ObjID(7, 0), 9, 1, true, false), false, hybridFrom);  // free in this section: replaced
    t.Add(Entry(COS::ObjID(0, 0), 0, 42, true, false), false, SIZE_MAX);   // never taken as is
    EXPECT_TRUE(t.IsLoading());
    EXPECT_EQ(t.Get(7).container, 9u);  // found through the load's index while unsorted
    t.FinishLoad();

    EXPECT_FALSE(t.IsLoading());
    EXPECT_EQ(Numbers(t), (std::vector<std::uint64_t>{0, 2, 5, 7}));
    EXPECT_EQ(t.Get(0).generation, COS::ObjID::lastGeneration);
    EXPECT_FALSE(t.Get(0).IsInUse());
    EXPECT_EQ(t.Get(2).generation, 1);
    EXPECT_EQ(t.Get(2).position, 250u);
    EXPECT_EQ(t.Get(5).position, 500u);
    EXPECT_EQ(t.Get(5).container, 0u);
    EXPECT_EQ(t.Get(7).container, 9u);
    EXPECT_EQ(t.Get(7).GetIndex(), 1u);
    EXPECT_TRUE(t.IsStructural(9));
    EXPECT_TRUE(t.IsObjectStream(9));
    EXPECT_FALSE(t.IsStructural(7));
    EXPECT_FALSE(t.IsModified());  // what a file holds is no change

    // Listed: the stored objects; ListInUse leaves structure objects out.
    const auto stored = t.ListStored();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2].GetID(), COS::ObjID(7, 0));
    EXPECT_EQ(stored[2].container, 9u);
    t.AddStructural(5);
    std::vector<COS::ObjID> ids;
    t.ListInUse(ids);
    EXPECT_EQ(ids, (std::vector<COS::ObjID>{COS::ObjID(2, 1), COS::ObjID(7, 0)}));
}

// Allocation takes the lowest missing number, then extends the table; an
// exact claim takes a missing number or a free row of a lower generation;
// freeing raises the generation. Each change marks the table modified.
// Rows found by number agree with a search of all rows, in tables dense
// from 0, dense from a later number, with gaps, sparse, huge numbers, while
// a load adds rows rising or not, and after claims and releases.
TEST(ObjectTable, FindAgreesWithASearchOfTheRows)
{
    const auto agrees = [](const COS::ObjectTable& t, const std::string& what) {
        std::uint64_t highest = 0;
        for (const auto& e : t.Entries()) highest = std::max(highest, e.number);
        std::vector<std::uint64_t> probes = {highest + 1, highest + 1000, ~std::uint64_t{0}, ~std::uint64_t{0} - 1};
        for (std::uint64_t n = 0; n <= std::min<std::uint64_t>(highest + 3, 5000); ++n) probes.push_back(n);
        for (const auto& e : t.Entries()) probes.insert(probes.end(), {e.number, e.number + 1, e.number - 1});
        for (const std::uint64_t n : probes) {
            const Entry* want = nullptr;
            for (const auto& e : t.Entries())
                if (e.number == n) want = &e;
            ASSERT_EQ(t.Find(n), want) << what << " number " << n;
        }
    };
    std::vector<std::uint64_t> dense, later, gaps, sparse, descending;
    for (std::uint64_t n = 1; n < 600; ++n) dense.push_back(n);
    for (std::uint64_t n = 300; n < 700; ++n) later.push_back(n);
    for (std::uint64_t n = 1; n < 900; ++n)
        if (n % 7 != 3 && n % 11 != 0) gaps.push_back(n);
    for (std::uint64_t n = 1; n < 40; ++n) sparse.push_back(n * n * n * 1000 + n);
    for (std::uint64_t n = 500; n > 0; --n) descending.push_back(n);
    const std::vector<std::pair<const char*, std::vector<std::uint64_t>>> shapes = {
        {"dense", dense}, {"later", later}, {"gaps", gaps}, {"sparse", sparse}, {"descending", descending},
        {"one", {5}},     {"none", {}},     {"huge", {1, 2, 3, COS::ObjID::maxNumber}}};
    for (const auto& [name, numbers] : shapes) {
        // While a load runs (rising rows found by halving, others by index).
        COS::ObjectTable loading;
        loading.BeginLoad();
        for (const std::uint64_t n : numbers) {
            loading.Add(Entry(COS::ObjID(n, 0), 0, 100 * n, true, false), false, SIZE_MAX);
            if (n % 97 == 0) agrees(loading, std::string(name) + " loading");
        }
        agrees(loading, std::string(name) + " loaded");
        COS::ObjectTable t = Loaded(numbers, {numbers.empty() ? 9 : numbers.back() + 2});
        agrees(t, name);
        // The table without its free head, as Put and claims leave it.
        if (!numbers.empty()) t.Release(COS::ObjID(numbers.front(), 0));
        t.Put(Entry(COS::ObjID(numbers.empty() ? 3 : numbers.front() + 1, 4), 0, 7, true, false));
        std::uint64_t missing = 1;
        while (t.Find(missing)) ++missing;
        t.Claim(COS::ObjID(missing, 0));
        t.ClaimLowest(false);
        agrees(t, std::string(name) + " changed");
    }
}

TEST(ObjectTable, ClaimsAndReleasesNumbers)
{
    auto t = Loaded({1, 2, 5}, {4});
    EXPECT_EQ(t.ClaimLowest(false), COS::ObjID(3, 0));
    EXPECT_TRUE(t.IsModified());
    EXPECT_EQ(t.ClaimLowest(false), COS::ObjID(6, 0));
    EXPECT_TRUE(t.Get(6).IsInUse());
    EXPECT_FALSE(t.Get(6).IsStored());  // handed out, not written
    EXPECT_TRUE(t.Get(6).IsChanged());

    EXPECT_EQ(CodeOf([&] { t.Claim(COS::ObjID(2, 0)); }), "Varn::ERR_WRONG_PARAM");  // in use
    EXPECT_EQ(CodeOf([&] { t.Claim(COS::ObjID(4, 0)); }), "Varn::ERR_WRONG_PARAM");  // free at generation 1
    EXPECT_EQ(CodeOf([&] { t.Claim(COS::ObjID(0, 0)); }), "Varn::ERR_WRONG_PARAM");  // never an object
    t.Claim(COS::ObjID(4, 1));
    t.Claim(COS::ObjID(20, 3));
    EXPECT_TRUE(t.IsInUse(COS::ObjID(20, 3)));
    EXPECT_EQ(Numbers(t), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 20}));
    EXPECT_EQ(t.ClaimLowest(false), COS::ObjID(7, 0));

    t.Release(COS::ObjID(5, 0));
    EXPECT_FALSE(t.Get(5).IsInUse());
    EXPECT_EQ(t.GetGeneration(5), 1);
    EXPECT_EQ(CodeOf([&] { t.Release(COS::ObjID(5, 1)); }), "Varn::ERR_INCONSISTENCY");   // already free
    EXPECT_EQ(CodeOf([&] { t.Release(COS::ObjID(2, 7)); }), "Varn::ERR_OBJECT_NOT_FOUND");  // other generation
    EXPECT_EQ(CodeOf([&] { t.Release(COS::ObjID(99, 0)); }), "Varn::ERR_OBJECT_NOT_FOUND");
    EXPECT_EQ(CodeOf([&] { (void)t.GetGeneration(99); }), "Varn::ERR_OBJECT_NOT_FOUND");
    EXPECT_EQ(CodeOf([&] { (void)t.GetInUse(COS::ObjID(5, 0)); }), "Varn::ERR_OBJECT_NOT_FOUND");

    t.SetPosition(COS::ObjID(6, 0), 1234);
    EXPECT_EQ(t.GetInUse(COS::ObjID(6, 0)).position, 1234u);
    t.SetContainer(COS::ObjID(6, 0), 11, 7);
    EXPECT_EQ(t.GetInUse(COS::ObjID(6, 0)).container, 11u);
    EXPECT_EQ(t.GetInUse(COS::ObjID(6, 0)).GetIndex(), 7u);
    EXPECT_EQ(CodeOf([&] { t.SetPosition(COS::ObjID(5, 0), 1); }), "Varn::ERR_OBJECT_NOT_FOUND");
}

// A save's steps: unwritten numbers become free, every gap gets a free row,
// the free rows form one chain from object 0, and only changed rows make
// the runs of an incremental section.
TEST(ObjectTable, SaveStepsCloseGapsAndLinkTheFreeList)
{
    auto t = Loaded({1, 2, 6}, {4});
    const COS::ObjID unwritten = t.ClaimLowest(false);  // 3
    t.Claim(COS::ObjID(9, 0));
    t.SetPosition(COS::ObjID(9, 0), 900);

    t.FreeUnwritten();
    EXPECT_FALSE(t.Get(unwritten.number).IsInUse());
    EXPECT_EQ(t.Get(unwritten.number).generation, 1);
    t.CloseGaps(COS::ObjID::maxNumber, "test");
    EXPECT_EQ(Numbers(t), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    t.LinkFreeList();
    // 0 -> 3 -> 4 -> 5 -> 7 -> 8 -> 0
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> chain = {{0, 3}, {3, 4}, {4, 5},
                                                                        {5, 7}, {7, 8}, {8, 0}};
    for (const auto& [from, to] : chain) EXPECT_EQ(t.Get(from).position, to) << from;

    using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(t.Runs(true), (Runs{{0, 10}}));
    // Changed: 0 (relinked), 3 (freed), every free row the list reaches (4,
    // 5, 7, 8), and 9 (claimed): a section lists the whole free list.
    EXPECT_EQ(t.Runs(false), (Runs{{0, 1}, {3, 3}, {7, 3}}));
    t.ClearChanged();
    EXPECT_TRUE(t.Runs(false).empty());

    // A lone huge number is refused before any gap is filled, as is one past the writer's range.
    auto sparse = Loaded({1, 5'000'000});
    EXPECT_EQ(CodeOf([&] { sparse.CloseGaps(COS::ObjID::maxNumber, "test"); }), "Varn::ERR_OUT_OF_RANGE");
    EXPECT_EQ(sparse.Count(), 3u);
    auto beyond = Loaded({1, 5});
    EXPECT_EQ(CodeOf([&] { beyond.CloseGaps(4, "test"); }), "Varn::ERR_OUT_OF_RANGE");
}

// Undo puts back every row an edit touched and the modified mark of before;
// redo reapplies; a new change drops the redo side; the oldest snapshot goes
// when the limit is reached, and without undo steps no snapshot is taken.
TEST(ObjectTable, UndoAndRedoRestoreRowsAndTheModifiedMark)
{
    auto t = Loaded({1, 2}, {}, true, 2);
    EXPECT_TRUE(t.TakeSnapshot());
    const COS::ObjID added = t.ClaimLowest(true);
    t.Release(COS::ObjID(2, 0));
    EXPECT_TRUE(t.IsModified());

    EXPECT_EQ(t.Undo(true), 0);
    EXPECT_FALSE(t.IsModified());
    EXPECT_FALSE(t.Get(added.number).IsInUse());
    EXPECT_TRUE(t.IsInUse(COS::ObjID(2, 0)));
    EXPECT_EQ(t.GetRedoCount(), 1u);

    EXPECT_EQ(t.Redo(), 0);
    EXPECT_TRUE(t.IsModified());
    EXPECT_TRUE(t.IsInUse(added));
    EXPECT_EQ(t.GetGeneration(2), 1);
    EXPECT_EQ(t.GetUndoCount(), 1u);
    EXPECT_EQ(CodeOf([&] { t.Redo(); }), "Varn::ERR_OBJECT_NOT_FOUND");

    EXPECT_TRUE(t.TakeSnapshot());
    EXPECT_TRUE(t.TakeSnapshot());
    EXPECT_EQ(t.GetUndoCount(), 2u);  // the oldest went
    t.ClaimLowest(true);
    EXPECT_EQ(t.Undo(false), 1);
    EXPECT_EQ(t.GetRedoCount(), 0u);
    t.ClearHistory();
    EXPECT_EQ(CodeOf([&] { t.Undo(true); }), "Varn::ERR_OBJECT_NOT_FOUND");

    auto plain = Loaded({1});
    EXPECT_FALSE(plain.TakeSnapshot());
    plain.ClaimLowest(true);
    EXPECT_EQ(plain.GetUndoCount(), 0u);
}

}  // namespace object_table_test

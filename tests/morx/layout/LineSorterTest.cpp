#include "morx/layout/LineSorter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "TestUtil.h"
#include "bast/Error.h"
#include "morx/layout/TableStructure.h"
#include "morx/layout/TextToken.h"

namespace Morx = Corvane::Morx;
using Corvane::Bast::Errors;

namespace {

std::vector<int> Values(const Morx::LineSorter& s)
{
    std::vector<int> out;
    for (const Morx::Line& l : *s.GetLines()) out.push_back(l.value);
    return out;
}

void AddPlain(Morx::LineSorter& s, int value, double size = 0.0, int count = 1)
{
    s.Add(value, count, 10, 0, 10, false, 2, size);
}

TEST(LayoutIterator, ReleasedListAndTableEdges)
{
    auto list = std::make_shared<Morx::LineList>(3);
    Morx::LineIterator it(list, list->begin());
    Morx::LineIterator copy = it;
    EXPECT_FALSE(copy.IsEnd());
    EXPECT_TRUE(copy.IsValid());
    copy.MoveNext();
    copy.MoveNext();
    copy.MoveNext();
    EXPECT_TRUE(copy.IsEnd());
    copy.MoveNext();
    EXPECT_TRUE(copy.IsEnd());
    Morx::LineIterator back(list, list->begin());
    back.MovePrev();
    EXPECT_TRUE(back.IsEnd());
    back.MovePrev();
    EXPECT_TRUE(back.IsEnd());
    list.reset();
    EXPECT_TRUE(it.IsEnd());
    EXPECT_FALSE(it.IsValid());
    const Errors e = Tavro::Test::Catch([&] { it.Validate(); });
    EXPECT_EQ(e.LastCode(), "Morx::notInitialized");
    EXPECT_NE(std::string(e.back().function).find("Corvane::Morx::Line"), std::string::npos);
    EXPECT_EQ(Tavro::Test::Catch([&] { it.MoveNext(); }).LastCode(), "Morx::notInitialized");

    struct Case {
        std::vector<int> kinds;
        int left, right;
    };
    for (const Case& c : {Case{{2, 0, 0, 2}, 1, 3}, Case{{0, 0}, 0, 2}}) {
        Morx::TableStructure t;
        for (int k : c.kinds) t.verticalLines.push_back({0, k});
        EXPECT_EQ(t.GetTableLeftVLNo(), c.left);
        EXPECT_EQ(t.GetTableRightVLNo(), c.right);
    }
    for (const std::vector<int>& kinds : {std::vector<int>{2, 2}, std::vector<int>{}}) {
        Morx::TableStructure t;
        for (int k : kinds) t.verticalLines.push_back({0, k});
        EXPECT_EQ(Tavro::Test::Catch([&] { t.GetTableLeftVLNo(); }).LastCode(), "Morx::inconsistency");
        EXPECT_EQ(Tavro::Test::Catch([&] { t.GetTableRightVLNo(); }).LastCode(), "Morx::inconsistency");
    }
}

TEST(LineSorter, AddMergesAndOrders)
{
    Morx::LineSorter s(false);
    s.Add(20, 1, 5, 10, 15, false, 3, 8);
    s.Add(20, 1, 5, 4, 12, true, 3, 10);
    s.Add(20, 1, 5, 4, 12, false, 4, 12);
    ASSERT_EQ(s.lineCount, 1);
    const Morx::Line& l = s.GetLines()->front();
    EXPECT_EQ(l.count, 3);
    EXPECT_EQ(l.start, 4);
    EXPECT_EQ(l.end, 15);
    EXPECT_TRUE(l.flagged);
    EXPECT_EQ(l.fontId, 0);
    EXPECT_DOUBLE_EQ(l.fontSize, 10.5);
    EXPECT_DOUBLE_EQ(l.density, 15.0 / 11.0);
    AddPlain(s, 30);
    AddPlain(s, 10);
    AddPlain(s, 25);
    EXPECT_EQ(Values(s), (std::vector<int>{10, 20, 25, 30}));
    EXPECT_EQ(s.addedMin, 10);
    EXPECT_EQ(s.addedMax, 30);
    EXPECT_EQ(s.GetValueAt(0), 10);
    EXPECT_EQ(s.GetValueAt(-3), 10);
    EXPECT_EQ(s.GetValueAt(3), 30);
    EXPECT_EQ(s.GetValueAt(5), -1);

    Morx::LineSorter other(false);
    AddPlain(other, 25);
    AddPlain(other, 40);
    s.Merge(&other);
    EXPECT_EQ(Values(s), (std::vector<int>{10, 20, 25, 30, 40}));
    EXPECT_EQ(std::next(s.GetLines()->begin(), 2)->count, 2);
    EXPECT_EQ(other.lineCount, 2);
    EXPECT_EQ(Tavro::Test::Catch([&] { s.Merge(nullptr); }).LastCode(), "Morx::wrongParam");

    Morx::LineIterator it = s.GetLineWithValue(31);
    s.Delete(it);
    EXPECT_EQ(Values(s), (std::vector<int>{10, 20, 25, 40}));
    EXPECT_EQ(s.lineCount, 4);
    EXPECT_EQ(Tavro::Test::Catch([&] { s.Delete(Morx::LineIterator(s.GetLines(), s.GetLines()->end())); }).LastCode(),
              "Morx::wrongParam");
    AddPlain(s, 30);
    EXPECT_EQ(Values(s), (std::vector<int>{10, 20, 25, 30, 40}));
}

// Adds in a row to one value go to its line only while that line stands
// with that value: not after it was deleted or clustered away. A copy of
// the list is a list of its own.
TEST(LineSorter, RepeatedAddsAfterChanges)
{
    Morx::LineSorter s(false);
    AddPlain(s, 50);
    AddPlain(s, 50);
    ASSERT_EQ(s.lineCount, 1);
    s.Delete(s.GetLineWithValue(50));
    AddPlain(s, 50);
    ASSERT_EQ(s.lineCount, 1);
    EXPECT_EQ(s.GetLines()->front().count, 1);

    AddPlain(s, 60);
    AddPlain(s, 62);
    s.Cluster(3);  // 60 and 62 become 61
    EXPECT_EQ(Values(s), (std::vector<int>{50, 61}));
    AddPlain(s, 62);
    AddPlain(s, 61);
    EXPECT_EQ(Values(s), (std::vector<int>{50, 61, 62}));
    EXPECT_EQ(std::next(s.GetLines()->begin())->count, 3);

    Morx::LineList copy = *s.GetLines();
    EXPECT_FALSE(copy.get_allocator() == s.GetLines()->get_allocator());
    copy.pop_front();
    copy.push_back(copy.front());
    AddPlain(s, 70);
    EXPECT_EQ(Values(s), (std::vector<int>{50, 61, 62, 70}));
    std::vector<int> copied;
    for (const Morx::Line& l : copy) copied.push_back(l.value);
    EXPECT_EQ(copied, (std::vector<int>{61, 62, 61}));
}

// The list goes with its sorter unless someone holds it: then it stays
// whole, and so do iterators over it.
TEST(LineSorter, ListOutlivesSorterWhileHeld)
{
    for (const bool held : {false, true}) {
        auto s = std::make_unique<Morx::LineSorter>(false);
        for (int v = 0; v < 500; ++v) AddPlain(*s, v * 4);
        s->Cluster(2);
        std::shared_ptr<Morx::LineList> list = held ? s->GetLines() : nullptr;
        Morx::LineIterator it = s->GetLineWithValue(1001);
        s.reset();
        if (!held) {
            EXPECT_TRUE(it.IsEnd());
            EXPECT_EQ(Tavro::Test::Catch([&] { it.Validate(); }).LastCode(), "Morx::notInitialized");
            continue;
        }
        EXPECT_EQ(it.Validate().value, 1000);
        ASSERT_EQ(list->size(), 500u);
        EXPECT_EQ(list->back().value, 1996);
    }
}

TEST(LineSorter, Cluster)
{
    Morx::LineSorter s(false);
    for (int v : {10, 12, 14}) AddPlain(s, v);
    s.Cluster(3);
    EXPECT_EQ(Values(s), (std::vector<int>{11, 14}));
    EXPECT_EQ(s.GetLines()->front().count, 2);
    EXPECT_EQ(s.lineCount, 2);
    EXPECT_EQ(s.GetLineWithValue(11).Validate().value, 11);

    struct Case {
        double a, b;
        bool sizeTolerances;
        int gap;
        bool merged;
    };
    const Case cases[] = {
        {8.0, 6.0, true, 2, true},   {8.0, 6.0, true, 3, false},  {10.0, 10.0, true, 2, true},
        {10.0, 10.0, true, 3, false}, {8.0, 8.0, true, 3, true},   {8.0, 0.0, true, 3, false},
        {4.0, 4.0, false, 2, true},   {4.0, 4.0, true, 2, false},
    };
    for (const Case& c : cases) {
        Morx::LineSorter t(false);
        t.sizeTolerances = c.sizeTolerances;
        AddPlain(t, 100, c.a);
        AddPlain(t, 100 + c.gap, c.b);
        t.Cluster(3);
        EXPECT_EQ(t.lineCount == 1, c.merged) << c.a << " " << c.b << " " << c.gap;
    }
}

TEST(LineSorter, NearestLines)
{
    Morx::LineSorter empty(false);
    EXPECT_EQ(empty.GetClosestLineIndex(5, false), -1);
    EXPECT_EQ(Tavro::Test::Catch([&] { empty.GetLineWithValue(5); }).LastCode(), "Morx::inconsistency");
    Morx::LineSorter s(false);
    AddPlain(s, 10);
    AddPlain(s, 20);
    EXPECT_EQ(s.GetLineWithValue(15).Validate().value, 10);
    EXPECT_EQ(s.GetLineWithValue(-1000).Validate().value, 10);
    EXPECT_EQ(s.GetLineWithValue(1000).Validate().value, 20);
    Morx::LineSorter t(false);
    AddPlain(t, 10);
    AddPlain(t, 19);
    EXPECT_EQ(t.GetLineWithValue(15).Validate().value, 19);
    EXPECT_EQ(Tavro::Test::Catch([&] { t.GetClosestLineIndex(15, true); }).LastCode(), "Morx::unknown");
    EXPECT_EQ(t.GetClosestLineIndex(15, false), 1);
    AddPlain(t, 15);  // after the snapshot: not seen
    EXPECT_EQ(t.GetClosestLineIndex(15, false), 1);
}

// The walk that the bisection replaces, over the first n snapshot entries.
int ScanClosest(const std::vector<std::pair<int, bool>>& entries, int value, bool flaggedOnly)
{
    std::size_t start = 0;
    if (flaggedOnly)
        while (start < entries.size() && !entries[start].second) ++start;
    if (start == entries.size()) return -2;
    long long best = std::llabs((long long)value - entries[start].first);
    int result = int(start);
    for (std::size_t k = start + 1; k < entries.size(); ++k) {
        if (flaggedOnly && !entries[k].second) continue;
        const long long d = std::llabs((long long)value - entries[k].first);
        if (d >= best) break;
        best = d;
        result = int(k);
    }
    return result;
}

TEST(LineSorter, ClosestIndexMatchesScan)
{
    std::mt19937 random(12345);  // fixed seed: the same sets every run
    for (int round = 0; round < 200; ++round) {
        Morx::LineSorter s(false);
        std::set<int> values;
        const int n = 1 + int(random() % 40);
        while (int(values.size()) < n) values.insert(int(random() % 400) - 100);
        std::vector<std::pair<int, bool>> entries;
        for (int v : values) {
            const bool flagged = random() % 3 == 0;
            s.Add(v, 1, 1, 0, 1, flagged, 0, 0);
            entries.emplace_back(v, flagged);
        }
        for (int q = -150; q <= 350; q += 7) {
            EXPECT_EQ(s.GetClosestLineIndex(q, false), ScanClosest(entries, q, false)) << round << " " << q;
            const int flagged = ScanClosest(entries, q, true);
            if (flagged == -2) EXPECT_FALSE(Tavro::Test::Catch([&] { s.GetClosestLineIndex(q, true); }).empty());
            else EXPECT_EQ(s.GetClosestLineIndex(q, true), flagged) << round << " " << q;
        }
    }
}

// Sets larger than the index's runs and sampling steps, with deletions and
// a clustering between the checks: the lines stay ordered, the nearest line
// and the closest snapshot entry match a scan over a plain model.
TEST(LineSorter, LargeSetsMatchModel)
{
    std::mt19937 random(777);  // fixed seed
    Morx::LineSorter s(false);
    std::set<int> model;
    for (int k = 0; k < 3000; ++k) {
        const int v = int(random() % 6000) * 3 - 9000;
        const bool flagged = random() % 4 == 0;
        s.Add(v, 1, 1, 0, 1, flagged, 0, 0);
        model.insert(v);
    }
    for (int k = 0; k < 600; ++k) {
        const auto it = s.GetLineWithValue(int(random() % 18000) - 9000);
        model.erase(it.GetNode()->value);
        s.Delete(it);
    }
    auto nearest = [&](int q) {
        const auto above = model.lower_bound(q);
        if (above == model.end()) return *model.rbegin();
        if (above == model.begin() || *above == q) return *above;
        const int below = *std::prev(above);
        return std::llabs((long long)*above - q) < std::llabs((long long)below - q) ? *above : below;
    };
    auto check = [&](const char* stage) {
        ASSERT_EQ(Values(s), std::vector<int>(model.begin(), model.end())) << stage;
        ASSERT_EQ(s.lineCount, int(model.size())) << stage;
        for (int q = -9100; q <= 9100; q += 5) ASSERT_EQ(s.GetLineWithValue(q).Validate().value, nearest(q)) << q;
    };
    check("added");
    s.Cluster(5);  // neighbours 3 apart merge
    model.clear();
    for (int v : Values(s)) model.insert(v);
    check("clustered");
    std::vector<std::pair<int, bool>> entries;
    for (const Morx::Line& l : *s.GetLines()) entries.emplace_back(l.value, l.flagged);
    for (int q = -9100; q <= 9100; q += 7) {
        ASSERT_EQ(s.GetClosestLineIndex(q, false), ScanClosest(entries, q, false)) << q;
        ASSERT_EQ(s.GetClosestLineIndex(q, true), ScanClosest(entries, q, true)) << q;
    }
}

// Adds in orders that take every way to a line (the line of the add before,
// its neighbours, a search of the index before and after its exact-look-up
// table is made), with deletions and a clustering in between: the lines
// match a map of their aggregates.
TEST(LineSorter, AddOrdersMatchMap)
{
    struct Aggregate {
        int count = 0, length = 0, start = 0, end = 0;
        bool operator==(const Aggregate&) const = default;
    };
    using Model = std::map<int, Aggregate>;
    // The smallest and greatest value that made a line at either end.
    int addedMin = 0, addedMax = 0;
    auto add = [&](Morx::LineSorter& s, Model& m, int v, int k) {
        const int start = k % 13, end = 20 + k % 7;
        s.Add(v, 1, 2, start, end, false, 0, 0);
        if (m.empty()) addedMin = addedMax = v;
        else if (v < m.begin()->first) addedMin = v;
        else if (v > m.rbegin()->first) addedMax = v;
        auto [at, fresh] = m.try_emplace(v, Aggregate{1, 2, start, end});
        if (fresh) return;
        at->second.count += 1;
        at->second.length += 2;
        at->second.start = std::min(at->second.start, start);
        at->second.end = std::max(at->second.end, end);
    };
    auto lines = [](const Morx::LineSorter& s) {
        Model out;
        for (const Morx::Line& l : *s.GetLines()) out[l.value] = {l.count, l.length, l.start, l.end};
        return out;
    };
    // Sequence k of an order gives a value; every order has 900 adds over
    // at most 300 values, 10 apart.
    struct Order {
        const char* name;
        int (*value)(int k);
    };
    const Order orders[] = {
        {"page order", [](int k) { return k / 3 * 10; }},
        {"bottom up", [](int k) { return (299 - k / 3) * 10; }},
        {"both ends in turn", [](int k) { return (k % 2 ? 299 - k / 6 : k / 6) * 10; }},
        {"strided", [](int k) { return k * 37 % 300 * 10; }},
        {"one row back now and then", [](int k) { return (k % 9 == 8 ? k / 3 - 5 : k / 3) * 10; }},
        {"two columns", [](int k) { return (k % 6 < 3 ? k / 6 : 150 + k / 6) * 10; }},
        {"few values", [](int k) { return k % 5 * 10; }},
    };
    for (const Order& o : orders) {
        SCOPED_TRACE(o.name);
        Morx::LineSorter s(false);
        Model m;
        for (int k = 0; k < 900; ++k) add(s, m, o.value(k), k);
        ASSERT_EQ(lines(s), m);
        ASSERT_EQ(s.lineCount, int(m.size()));
        // Deleting every third line, then adding the same order again.
        int n = 0;
        for (auto it = m.begin(); it != m.end(); ++n) {
            if (n % 3 != 1) {
                ++it;
                continue;
            }
            s.Delete(s.GetLineWithValue(it->first));
            it = m.erase(it);
        }
        for (int k = 0; k < 900; ++k) add(s, m, o.value(k) + (k % 4 == 0 ? 5 : 0), k);
        ASSERT_EQ(lines(s), m);
        ASSERT_EQ(s.lineCount, int(m.size()));
        // Values 5 apart merge; adds after that go to the merged lines.
        s.Cluster(6);
        m = lines(s);
        for (int k = 0; k < 900; ++k) add(s, m, o.value(k) + 1, k);
        ASSERT_EQ(lines(s), m);
        ASSERT_EQ(s.lineCount, int(m.size()));
        EXPECT_EQ(s.addedMin, addedMin);
        EXPECT_EQ(s.addedMax, addedMax);
    }
}

// Value sets whose look-up buckets fill unevenly: a dense run beside far
// outliers, the whole integer range, one value. The closest entry matches
// the scan, also once lines deleted after the snapshot shorten the part of
// it in use.
TEST(LineSorter, ClosestIndexOnUnevenValues)
{
    std::vector<int> dense;
    for (int v = 1000; v < 1600; v += 2) dense.push_back(v);
    dense.insert(dense.begin(), -2000000000);
    dense.push_back(5000);
    dense.push_back(2000000000);
    const std::vector<std::vector<int>> sets = {
        dense, {INT32_MIN, -1, 0, 1, INT32_MAX}, {42}, {-7, 9}};
    const std::vector<int> queries = {INT32_MIN, -2000000001, -5, 0, 999, 1000, 1001, 1299, 1300, 1599,
                                      1600, 3000, 3300, 5000, 1000000000, INT32_MAX};
    for (std::size_t set = 0; set < sets.size(); ++set) {
        Morx::LineSorter s(false);
        std::vector<std::pair<int, bool>> entries;
        for (std::size_t k = 0; k < sets[set].size(); ++k) {
            const bool flagged = k % 3 == 1;
            s.Add(sets[set][k], 1, 1, 0, 1, flagged, 0, 0);
            entries.emplace_back(sets[set][k], flagged);
        }
        for (int deleted = 0; deleted < 3 && deleted < int(entries.size()); ++deleted) {
            // Deleting a line shortens the snapshot's part in use from its end.
            if (deleted > 0) s.Delete(s.Begin());
            const std::vector<std::pair<int, bool>> used(entries.begin(), entries.end() - deleted);
            for (int q : queries) {
                EXPECT_EQ(s.GetClosestLineIndex(q, false), ScanClosest(used, q, false)) << set << " " << q;
                const int flagged = ScanClosest(used, q, true);
                if (flagged == -2) EXPECT_FALSE(Tavro::Test::Catch([&] { s.GetClosestLineIndex(q, true); }).empty());
                else EXPECT_EQ(s.GetClosestLineIndex(q, true), flagged) << set << " " << q;
            }
        }
    }
}

TEST(LineSorter, Grouping)
{
    Morx::LineSorter all(false);
    for (int v : {10, 22, 34}) {
        all.Add(v, 1, 100, 0, 100, false, 2, 10);
        all.GetLineWithValue(v).Validate().paragraph = true;
    }
    EXPECT_EQ(all.NumberGroups(), 0);
    EXPECT_TRUE(std::prev(all.GetLines()->end())->groupEnd);
    Morx::LineSorter one(false);
    AddPlain(one, 10);
    EXPECT_EQ(one.NumberGroups(), 1);
    EXPECT_EQ(one.GetMaxCountInGroup(0), 1);
    EXPECT_EQ(one.GetMaxCountInGroup(5), 0);

    // Table rows of three tokens around dense running-text lines.
    auto build = [](int dense, double lastDensity) {
        auto s = std::make_unique<Morx::LineSorter>(true);
        int y = 10;
        s->Add(y, 3, 30, 0, 100, false, 2, 10);
        for (int k = 0; k < dense; ++k) {
            y += 12;
            const bool last = k == dense - 1;
            s->Add(y, 1, last ? int(lastDensity * 100) : 95, 0, 100, false, 2, 10);
            s->GetLineWithValue(y).Validate().paragraph = true;
        }
        s->Add(y + 12, 3, 30, 0, 100, false, 2, 10);
        s->DemoteEnclosedParagraphLines(1, nullptr);
        int paragraphs = 0;
        for (const Morx::Line& l : *s->GetLines()) paragraphs += l.paragraph;
        return paragraphs;
    };
    EXPECT_EQ(build(3, 0.95), 0);
    EXPECT_EQ(build(4, 0.95), 4);
    EXPECT_EQ(build(2, 0.5), 2);
}

TEST(LineSorter, PromoteParagraphStartsShiftsLaterGroups)
{
    Morx::LineSorter s(false);
    // A heading row right above running text, then two more groups.
    const struct {
        int value;
        bool paragraph;
        int group;
    } rows[] = {{10, false, 0}, {20, true, 1}, {50, true, 2}, {80, false, 3}, {140, true, 4}};
    for (const auto& r : rows) {
        s.Add(r.value, 1, 80, 0, 100, false, 2, 11);
        Morx::Line& l = s.GetLineWithValue(r.value).Validate();
        l.paragraph = r.paragraph;
        l.groupIndex = r.group;
    }
    s.PromoteParagraphStarts(nullptr);
    std::vector<int> groups;
    for (const Morx::Line& l : *s.GetLines()) groups.push_back(l.groupIndex);
    EXPECT_EQ(groups, (std::vector<int>{0, 0, 1, 2, 3}));
    EXPECT_TRUE(s.GetLines()->front().paragraph);
}

TEST(LineSorter, PromoteDenseLines)
{
    struct Row {
        bool paragraph;
        int length;  // over a span of 100
        int group;
    };
    const struct {
        const char* name;
        std::vector<Row> rows;
        std::vector<bool> paragraphs;
    } cases[] = {
        {"dense row after running text", {{true, 50, 0}, {false, 95, 0}}, {true, true}},
        {"dense row kept by the row after it", {{true, 50, 0}, {false, 95, 1}, {false, 40, 1}}, {true, false, false}},
        {"dense row inside its table", {{false, 50, 0}, {false, 95, 0}}, {false, false}},
        {"dense row opening another table", {{false, 50, 0}, {false, 95, 1}, {false, 40, 2}}, {false, true, false}},
        {"density of exactly 0.9", {{true, 50, 0}, {false, 90, 0}}, {true, false}},
        {"a promoted row leads the next", {{true, 50, 0}, {false, 95, 1}, {false, 95, 2}}, {true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Morx::LineSorter s(false);
        int y = 10;
        for (const Row& r : c.rows) {
            s.Add(y, 1, r.length, 0, 100, false, 2, 10);
            Morx::Line& l = s.GetLineWithValue(y).Validate();
            l.paragraph = r.paragraph;
            l.groupIndex = r.group;
            y += 12;
        }
        s.PromoteDenseLines();
        std::vector<bool> got;
        for (const Morx::Line& l : *s.GetLines()) got.push_back(l.paragraph);
        EXPECT_EQ(got, c.paragraphs);
    }
}

TEST(LineSorter, NarrowSpacingLeavesRunsBeforeRunningText)
{
    // Table row, one dense line, table row, then running text: only wide
    // spacing demotes the dense line.
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        Morx::LineSorter s(wide);
        const struct {
            int value, count, length;
            bool paragraph;
        } rows[] = {{10, 3, 30, false}, {22, 1, 95, true}, {34, 3, 30, false}, {46, 1, 50, true}};
        for (const auto& r : rows) {
            s.Add(r.value, r.count, r.length, 0, 100, false, 2, 10);
            s.GetLineWithValue(r.value).Validate().paragraph = r.paragraph;
        }
        s.DemoteEnclosedParagraphLines(1, nullptr);
        const Morx::Line& dense = s.GetLineWithValue(22).Validate();
        EXPECT_EQ(dense.paragraph, !wide);
        EXPECT_EQ(int(dense.demotedInPass), wide ? 1 : 0);
        EXPECT_TRUE(s.GetLineWithValue(46).Validate().paragraph);
    }
}

TEST(LineSorter, HugeKeysDoNotOverflow)
{
    Morx::LineSorter s(false);
    s.Add(INT32_MAX, 1, 1, INT32_MIN, INT32_MAX, false, 0, 0);
    s.Add(INT32_MIN, 1, 1, 0, 1, false, 0, 0);
    s.Add(INT32_MAX - 1, 5, 1, 0, 1, false, 0, 0);
    s.Cluster(3);
    EXPECT_EQ(s.lineCount, 2);
    EXPECT_EQ(Values(s), (std::vector<int>{INT32_MIN, INT32_MAX - 1}));
    EXPECT_EQ(s.GetClosestLineIndex(0, false), 1);
    EXPECT_EQ(s.GetLineWithValue(-1).Validate().value, INT32_MIN);
}

}  // namespace

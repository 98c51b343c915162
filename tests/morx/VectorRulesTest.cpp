// The rule and shape analysis of painted paths: runs, pieces and their
// merging into the tokenizer's rule segments, filled boxes and what they
// paint over, box areas, the drawn extent and content regions, and the
// argument checks.

#include "morx/VectorRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "TestUtil.h"
#include "morx/Document.h"
#include "morx/Draw.h"
#include "morx/Options.h"
#include "morx/Page.h"
#include "morx/VectorShapes.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"

namespace Morx = Corvane::Morx;
using Tavro::Test::CodeOf;

namespace {

class RulesPage final : public Morx::Page {
public:
    explicit RulesPage(Morx::Document* d) : Page(d, 1) {}
    Corvane::Bast::Size<Morx::Space> GetSize() const override { return {612, 792}; }
    Corvane::Bast::Size<Morx::UnrotatedSpace> GetUnrotatedSize() const override { return {612, 792}; }
    Corvane::Bast::Size<Morx::OriginalSpace> GetOriginalSize() const override { return {612, 792}; }
};

class RulesDocument final : public Morx::Document {
public:
    RulesDocument() : Document(Morx::Options()) { pages.push_back(std::make_shared<RulesPage>(this)); }
};

// A drawer whose page routine only makes the tokenizer: the rules are
// handed in by the test.
class RulesDrawer final : public Morx::Draw {
public:
    using Draw::Draw;
    void DrawThePage(std::shared_ptr<Morx::ImageConverter>&, int, const Morx::Options&,
                     std::shared_ptr<Morx::FontTrackers>, const Morx::DrawSettings&, const Morx::DrawPassFlags&,
                     Morx::ProgressMonitor*) override
    {
    }
    void Start(const Morx::Options& options)
    {
        tokenizer = std::make_shared<Morx::Tokenizer>(page, options, std::make_shared<Morx::FontTrackers>(),
                                                      Morx::DrawSettings(options));
    }
};

using Pt = Morx::Draw::PathPoint;

struct RulePathIn {
    std::vector<Pt> points;
    std::vector<int> commands;
};

RulePathIn LinePath(double x1, double y1, double x2, double y2) { return {{{x1, y1}, {x2, y2}}, {0, 1}}; }
RulePathIn RectPath(double x, double y, double w, double h)
{
    return {{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, {0, 1, 1, 2}};
}

struct RulesFixture {
    RulesDocument doc;
    RulesDrawer drawer{&doc, doc.GetPage(1)};
    Morx::Tokenizer* t = nullptr;
    const Pt page[4] = {{0, 0}, {612, 0}, {612, 792}, {0, 792}};
    explicit RulesFixture(const Morx::Options& options = Morx::Options())
    {
        drawer.Start(options);
        t = drawer.GetTokenizer().get();
    }
    void Paint(const RulePathIn& p, int order, bool fill, double width = 1.0, bool box = true)
    {
        drawer.AddVGHL(p.points, p.commands, int(p.points.size()), page, 0x123456, order, fill, width, box);
        drawer.AddVGVL(p.points, p.commands, int(p.points.size()), 0x123456, order, fill, width, box);
    }
};

TEST(MorxVectorRules, PathsBecomeMergedRuleSegments)
{
    {
        // A thin filled bar: one rule and one run, both keyed to the path.
        RulesFixture r;
        r.Paint(RectPath(100, 200, 100, 1), 7, true);
        ASSERT_EQ(r.t->horizontalRules.size(), 1u);
        ASSERT_EQ(r.t->horizontalRuns.size(), 1u);
        EXPECT_EQ(r.t->horizontalRules[0].key, 7u);
        EXPECT_EQ(r.t->horizontalRuns[0].key, 7u);
        EXPECT_DOUBLE_EQ(r.t->horizontalRules[0].from, 100);
        EXPECT_DOUBLE_EQ(r.t->horizontalRules[0].to, 200);
        EXPECT_EQ(r.t->horizontalRules[0].tag, 0x123456);
        EXPECT_TRUE(r.t->verticalRules.empty());
    }
    {
        // Two strokes a point apart: one rule, a run of each path.
        RulesFixture r;
        r.Paint(LinePath(100, 100, 110, 100), 1, false);
        r.Paint(LinePath(105, 101, 115, 101), 2, false);
        ASSERT_EQ(r.t->horizontalRules.size(), 1u);
        EXPECT_DOUBLE_EQ(r.t->horizontalRules[0].from, 100);
        EXPECT_DOUBLE_EQ(r.t->horizontalRules[0].to, 115);
        EXPECT_EQ(r.t->horizontalRuns.size(), 2u);
    }
    {
        // A piece of 5 or less makes no rule of its own but lengthens the
        // rule it meets, across and along.
        RulesFixture r;
        r.Paint(LinePath(50, 100, 50, 200), 1, false);
        r.Paint(LinePath(50, 201, 50, 205), 2, false);
        r.Paint(LinePath(300, 60, 304, 60), 3, false);
        r.Paint(LinePath(100, 60, 200, 60), 4, false);
        r.Paint(LinePath(201, 60, 205, 60), 5, false);
        ASSERT_EQ(r.t->verticalRules.size(), 1u);
        EXPECT_DOUBLE_EQ(r.t->verticalRules[0].from, 100);
        EXPECT_DOUBLE_EQ(r.t->verticalRules[0].to, 205);
        EXPECT_EQ(r.t->verticalRuns.size(), 1u);
        ASSERT_EQ(r.t->horizontalRules.size(), 1u) << "the lone short stroke at 300 makes none";
        EXPECT_DOUBLE_EQ(r.t->horizontalRules[0].from, 100);
        EXPECT_DOUBLE_EQ(r.t->horizontalRules[0].to, 205);
        EXPECT_EQ(r.t->horizontalRuns.size(), 1u);
    }
    {
        // A short, thick stroke is a vertical bar of its width, not a rule.
        RulesFixture r;
        r.Paint(LinePath(100, 200, 104, 200), 1, false, 6.0);
        EXPECT_TRUE(r.t->horizontalRules.empty());
        ASSERT_EQ(r.t->verticalRules.size(), 1u);
        EXPECT_DOUBLE_EQ(r.t->verticalRules[0].position, 102);
        EXPECT_DOUBLE_EQ(r.t->verticalRules[0].to - r.t->verticalRules[0].from, 6);
    }
    {
        // A table's strokes: four horizontal and three vertical rules, the
        // cell borders drawn one by one merging into whole lines.
        RulesFixture r;
        int order = 1;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 2; ++col)
                r.Paint(LinePath(100 + col * 100, 100 + row * 20, 200 + col * 100, 100 + row * 20), order++, false);
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row)
                r.Paint(LinePath(100 + col * 100, 100 + row * 20, 100 + col * 100, 120 + row * 20), order++, false);
        ASSERT_EQ(r.t->horizontalRules.size(), 4u);
        for (const Morx::RuleSegment& s : r.t->horizontalRules) {
            EXPECT_DOUBLE_EQ(s.from, 100);
            EXPECT_DOUBLE_EQ(s.to, 300);
        }
        ASSERT_EQ(r.t->verticalRules.size(), 3u);
        for (const Morx::RuleSegment& s : r.t->verticalRules) {
            EXPECT_DOUBLE_EQ(s.from, 100);
            EXPECT_DOUBLE_EQ(s.to, 160);
        }
    }
    {
        // A rule leaving the page is cut at the clip; too many points give nothing.
        RulesFixture r;
        r.Paint(LinePath(500, 300, 700, 300), 1, false);
        ASSERT_EQ(r.t->horizontalRules.size(), 1u);
        EXPECT_NEAR(r.t->horizontalRules[0].to, 612, 0.02);
        RulePathIn many;
        for (int i = 0; i < 5001; ++i) many.points.emplace_back(i * 0.1, 400), many.commands.push_back(i ? 1 : 0);
        r.Paint(many, 2, false);
        EXPECT_EQ(r.t->horizontalRules.size(), 1u);
    }
}

TEST(MorxVectorRules, PositionIndexVisitsAsAPlainScan)
{
    // Appends, moves and removals in a fixed pseudo-random order; every
    // query visits what a scan of the vector meets, in its order: windows
    // of one band, of several, wider than the index looks through, and of
    // more hits than its inline buffer holds. A visit that moves the
    // segment it is given changes nothing of that query.
    std::vector<Morx::RuleSegment> rules;
    Morx::RuleIndex index;
    index.Sync(rules);
    std::uint32_t seed = 7;
    const auto next = [&](unsigned range) { return unsigned((seed = seed * 1664525u + 1013904223u) >> 8) % range; };
    const auto scan = [&](double lo, double hi) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < rules.size(); ++i)
            if (rules[i].position >= lo && rules[i].position <= hi) out.push_back(i);
        return out;
    };
    int queries = 0;
    for (int step = 0; step < 4000; ++step) {
        const unsigned op = next(10);
        if (op < 5 || rules.empty()) {
            // Crowded around a few positions, so that windows hold many.
            const double position = next(4) == 0 ? next(60000) * 0.01 : 300 + next(800) * 0.01;
            index.Append(rules, {0, 10, position, unsigned(step), 0});
        } else if (op < 7) {
            const std::size_t i = next(unsigned(rules.size()));
            const double old = rules[i].position;
            rules[i].position = next(60000) * 0.01;
            index.Moved(rules, i, old);
        } else if (op < 8) {
            index.Remove(rules, next(unsigned(rules.size())));
        } else {
            const double width = std::array<double, 4>{2, 6, 40, 400}[next(4)];
            const double lo = next(60000) * 0.01 - width / 2, hi = lo + width;
            const std::vector<std::size_t> expected = scan(lo, hi);
            std::vector<std::size_t> got;
            const bool move = next(2) == 0;
            index.ForEach(rules, lo, hi, [&](std::size_t i) {
                got.push_back(i);
                if (move) {
                    const double old = rules[i].position;
                    rules[i].position += 5;
                    index.Moved(rules, i, old);
                }
            });
            ASSERT_EQ(got, expected) << "step " << step << " window " << lo << ".." << hi;
            ++queries;
        }
    }
    EXPECT_GT(queries, 500);
    // The index still agrees with the vector after all of it.
    EXPECT_EQ(rules.size() > 128, true);
    std::vector<std::size_t> all;
    index.ForEach(rules, 290, 320, [&](std::size_t i) { all.push_back(i); });
    EXPECT_EQ(all, scan(290, 320));
    EXPECT_GT(all.size(), 128u);
}

TEST(MorxVectorRules, ExtentIndexVisitsAtLeastWhatAScanMeets)
{
    // Appends, removals and changes of position and ends (short segments,
    // long ones past the cells a segment is filed in, ends the wrong way
    // round, ends far off), each told to the index; a query by position
    // and extent visits, in vector order and once each, every segment a
    // scan finds in its window and over its extent, and none outside its
    // window. A visit that widens the segment it is given changes nothing
    // of that query.
    std::vector<Morx::RuleSegment> rules;
    Morx::RuleIndex index;
    index.Sync(rules);
    std::uint32_t seed = 11;
    const auto next = [&](unsigned range) { return unsigned((seed = seed * 1664525u + 1013904223u) >> 8) % range; };
    const auto meets = [](const Morx::RuleSegment& s, double lo, double hi, double from, double to) {
        return s.position >= lo && s.position <= hi && std::max(s.from, s.to) >= from && std::min(s.from, s.to) <= to;
    };
    const auto ends = [&](double& from, double& to) {
        const unsigned kind = next(10);
        from = next(60000) * 0.01;
        to = from + (kind < 6 ? next(2000) * 0.01 : kind < 8 ? 1200 + next(400000) * 0.01 : -next(1000) * 0.01);
        if (kind == 9) to = 5e6;
    };
    int queries = 0, visited = 0;
    for (int step = 0; step < 6000; ++step) {
        const unsigned op = next(12);
        if (op < 5 || rules.empty()) {
            double from, to;
            ends(from, to);
            const double position = next(4) == 0 ? next(60000) * 0.01 : 300 + next(800) * 0.01;
            index.Append(rules, {from, to, position, unsigned(step), 0});
        } else if (op < 7) {
            const std::size_t i = next(unsigned(rules.size()));
            const Morx::RuleSegment old = rules[i];
            if (next(2) == 0) rules[i].position = next(60000) * 0.01;
            if (next(3) != 0) ends(rules[i].from, rules[i].to);
            else rules[i].to += next(300) * 0.1;
            index.Changed(rules, i, old);
        } else if (op < 8) {
            index.Remove(rules, next(unsigned(rules.size())));
        } else {
            const double height = std::array<double, 4>{2, 6, 40, 400}[next(4)];
            const double length = std::array<double, 4>{0, 10, 100, 3000}[next(4)];
            const double lo = next(60000) * 0.01 - height / 2, hi = lo + height;
            const double from = next(60000) * 0.01, to = from + length;
            std::vector<std::size_t> expected, inWindow;
            for (std::size_t i = 0; i < rules.size(); ++i) {
                if (meets(rules[i], lo, hi, from, to)) expected.push_back(i);
                if (rules[i].position >= lo && rules[i].position <= hi) inWindow.push_back(i);
            }
            std::vector<std::size_t> got;
            const bool widen = next(2) == 0;
            index.ForEach(rules, lo, hi, from, to, [&](std::size_t i) {
                got.push_back(i);
                if (widen) {
                    const Morx::RuleSegment old = rules[i];
                    rules[i].from -= 50, rules[i].position += 3;
                    index.Changed(rules, i, old);
                }
            });
            ASSERT_TRUE(std::is_sorted(got.begin(), got.end())) << "step " << step;
            ASSERT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end()) << "step " << step;
            ASSERT_TRUE(std::includes(got.begin(), got.end(), expected.begin(), expected.end()))
                << "step " << step << " window " << lo << ".." << hi << " extent " << from << ".." << to;
            ASSERT_TRUE(std::includes(inWindow.begin(), inWindow.end(), got.begin(), got.end())) << "step " << step;
            visited += int(expected.size());
            ++queries;
        }
    }
    EXPECT_GT(queries, 1000);
    EXPECT_GT(visited, 1000);
    // After all of it the index still agrees with the vector, by position
    // alone too.
    std::vector<std::size_t> all, scan;
    index.ForEach(rules, 290, 320, [&](std::size_t i) { all.push_back(i); });
    for (std::size_t i = 0; i < rules.size(); ++i)
        if (rules[i].position >= 290 && rules[i].position <= 320) scan.push_back(i);
    EXPECT_EQ(all, scan);
}

TEST(MorxVectorRules, FilledBoxesRemoveAndCutTheRulesUnderThem)
{
    for (const bool opaque : {true, false}) {
        SCOPED_TRACE(opaque);
        RulesFixture r;
        r.Paint(LinePath(110, 110, 140, 110), 1, false);  // under the box
        r.Paint(LinePath(50, 115, 250, 115), 2, false);   // through it
        r.Paint(RectPath(100, 100, 50, 20), 3, true, 1.0, opaque);
        if (!opaque) {
            // A translucent fill hides nothing and is no box.
            EXPECT_TRUE(r.t->filledBoxes.empty());
            EXPECT_EQ(r.t->horizontalRules.size(), 2u);
            continue;
        }
        ASSERT_EQ(r.t->filledBoxes.size(), 1u);
        const Morx::FilledBox& b = r.t->filledBoxes[0];
        EXPECT_EQ(b.x, 100);
        EXPECT_EQ(b.y, 100);
        EXPECT_EQ(b.width, 50);
        EXPECT_EQ(b.height, 20);
        EXPECT_EQ(b.drawOrder, 3);
        // The rule through it is in two pieces; its own edges made none.
        ASSERT_EQ(r.t->horizontalRules.size(), 2u);
        std::vector<std::pair<double, double>> pieces;
        for (const Morx::RuleSegment& s : r.t->horizontalRules) pieces.emplace_back(s.from, s.to);
        std::sort(pieces.begin(), pieces.end());
        EXPECT_EQ(pieces[0], std::make_pair(50.0, 100.0));
        EXPECT_EQ(pieces[1], std::make_pair(150.0, 250.0));
        EXPECT_EQ(r.t->horizontalRuns.size(), 1u);
    }
}

TEST(MorxVectorRules, RulesWidenedByARunMergeBeforeTheNextRunsBox)
{
    // Rules at 300 (under the box to come), at 100 and a short one at 103.1
    // (too far from the rule at 100 to join it). One filled path: a thin
    // bar whose edge takes the short rule onto the rule at 100, then a box
    // over the rule at 300. The two rules at 100 become one, whatever the
    // box removes afterwards.
    RulesFixture r;
    r.Paint(LinePath(10, 300, 60, 300), 1, false);
    r.Paint(LinePath(5, 100, 205, 100), 2, false);
    r.Paint(LinePath(50, 103.1, 75, 103.1), 3, false);
    ASSERT_EQ(r.t->horizontalRules.size(), 3u);
    RulePathIn path = RectPath(40, 100.2, 50, 0.2);
    const RulePathIn box = RectPath(5, 290, 60, 20);
    path.points.insert(path.points.end(), box.points.begin(), box.points.end());
    path.commands.insert(path.commands.end(), box.commands.begin(), box.commands.end());
    r.Paint(path, 4, true);
    ASSERT_EQ(r.t->horizontalRules.size(), 1u);
    EXPECT_DOUBLE_EQ(r.t->horizontalRules[0].from, 5);
    EXPECT_DOUBLE_EQ(r.t->horizontalRules[0].to, 205);
    EXPECT_NEAR(r.t->horizontalRules[0].position, 100, 0.5);
}

TEST(MorxVectorRules, BadArgumentsAndHostileCoordinates)
{
    RulesFixture r;
    const RulePathIn p = LinePath(0, 0, 10, 0);
    EXPECT_EQ(CodeOf([&] { r.drawer.AddVGHL(p.points, p.commands, 3, r.page, 0, 1, false, 1); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { r.drawer.AddVGVL(p.points, {0}, 2, 0, 1, false, 1); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { r.drawer.AddVGHL(p.points, p.commands, 2, nullptr, 0, 1, false, 1); }),
              "Morx::wrongParam");
    // A count below 2, a negative one too, draws nothing and is no error.
    for (const int count : {-1, 0, 1}) {
        EXPECT_EQ(CodeOf([&] { r.drawer.AddVGHL(p.points, p.commands, count, r.page, 0, 1, false, 1); }),
                  Tavro::Test::kNone)
            << count;
        EXPECT_EQ(CodeOf([&] { r.drawer.AddVGVL(p.points, p.commands, count, 0, 1, false, 1); }), Tavro::Test::kNone)
            << count;
    }
    EXPECT_TRUE(r.t->horizontalRules.empty() && r.t->verticalRules.empty());
    // Non-finite points are dropped, huge ones clamped.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    r.Paint({{{nan, 50}, {10, 50}, {80, 50}, {1e30, 1e30}}, {0, 1, 1, 1}}, 2, false);
    ASSERT_EQ(r.t->horizontalRules.size(), 1u);
    EXPECT_DOUBLE_EQ(r.t->horizontalRules[0].from, 10);
    EXPECT_DOUBLE_EQ(r.t->horizontalRules[0].to, 80);
}

TEST(MorxVectorShapes, ContentRegionsMergeWhatTheyTouch)
{
    RulesFixture r;
    auto regions = [&] {
        std::vector<std::array<double, 5>> out;
        for (const Morx::ContentRegion& g : r.t->contentRegions) out.push_back({g.x1, g.y1, g.x2, g.y2, double(g.drawOrder)});
        return out;
    };
    r.drawer.AddRegion(10, 10, 50, 50, 1);
    r.drawer.AddRegion(40, 40, 80, 60, 2);  // overlaps the first: their union
    r.drawer.AddRegion(200, 100, 300, 100, 3);  // a line: two units high
    using R = std::vector<std::array<double, 5>>;
    EXPECT_EQ(regions(), (R{{10, 10, 80, 60, 1}, {200, 99, 300, 101, 3}}));
    // A rectangle touching both joins them; the last to take it in stays.
    r.drawer.AddRegion(80, 60, 200, 99, 4);
    EXPECT_EQ(regions(), (R{{10, 10, 300, 101, 3}}));
    // Many regions apart stay apart; one across them all takes them in.
    for (int i = 0; i < 2000; ++i) r.drawer.AddRegion(400 + i % 40 * 5, 200 + i / 40 * 5, 403 + i % 40 * 5, 203 + i / 40 * 5, 5);
    EXPECT_EQ(r.t->contentRegions.size(), 2001u);
    r.drawer.AddRegion(399, 199, 600, 500, 6);
    EXPECT_EQ(regions(), (R{{10, 10, 300, 101, 3}, {399, 199, 600, 500, 5}}));
}

// The merge as a plain scan of the list from the front after every union.
std::vector<std::array<double, 5>> ScanMerge(const std::vector<std::array<int, 5>>& rects)
{
    std::vector<std::array<double, 5>> regions;
    for (auto [x1, y1, x2, y2, order] : rects) {
        if (x1 == x2) --x1, ++x2;
        if (y1 == y2) --y1, ++y2;
        std::array<double, 5> q{double(std::min(x1, x2)), double(std::min(y1, y2)), double(std::max(x1, x2)),
                                double(std::max(y1, y2)), double(order)};
        int absorber = -1;
        for (std::size_t i = 0; i < regions.size(); ++i) {
            auto& r = regions[i];
            if (int(i) == absorber || !(r[0] <= q[2] && q[0] <= r[2] && r[1] <= q[3] && q[1] <= r[3])) continue;
            r[0] = std::min(r[0], q[0]), r[1] = std::min(r[1], q[1]);
            r[2] = std::max(r[2], q[2]), r[3] = std::max(r[3], q[3]);
            std::copy(r.begin(), r.begin() + 4, q.begin());
            if (absorber >= 0) {
                regions.erase(regions.begin() + absorber);
                if (absorber < int(i)) --i;
            }
            absorber = int(i);
            i = std::size_t(-1);
        }
        if (absorber < 0) regions.push_back(q);
    }
    return regions;
}

std::uint32_t NextRandom(std::uint32_t& s) { return s = s * 1664525u + 1013904223u, s >> 8; }

TEST(MorxVectorShapes, ContentRegionsMergeAsAScanOfTheListWould)
{
    struct Case {
        const char* what;
        int count, spread, size;
    };
    // Strokes of a few units, longer lines, large rectangles over small
    // ones, and regions of more cells than the grid files: each set just
    // below the density at which everything would become one region.
    const Case cases[] = {{"strokes over a page", 6000, 5000, 40},
                          {"clusters of lines", 3000, 25000, 300},
                          {"large over small", 800, 120000, 4000},
                          {"large regions off the grid's cells", 400, 16000000, 500000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t seed = 121;
        std::vector<std::array<int, 5>> rects;
        for (int i = 0; i < c.count; ++i) {
            const int x = int(NextRandom(seed) % std::uint32_t(c.spread)) - c.spread / 8;
            const int y = int(NextRandom(seed) % std::uint32_t(c.spread)) - c.spread / 8;
            const int w = i % 5 == 0 ? 0 : int(NextRandom(seed) % std::uint32_t(c.size));
            const int h = i % 7 == 0 ? 0 : int(NextRandom(seed) % std::uint32_t(c.size));
            const bool big = c.size == 4000 && i % 50 == 0;
            rects.push_back({x, y, x + (big ? w * 3 : w), y - (big ? h * 3 : h), i});
        }
        RulesFixture r;
        for (const auto& [x1, y1, x2, y2, order] : rects) r.drawer.AddRegion(x1, y1, x2, y2, order);
        std::vector<std::array<double, 5>> got;
        for (const Morx::ContentRegion& g : r.t->contentRegions) got.push_back({g.x1, g.y1, g.x2, g.y2, double(g.drawOrder)});
        const auto want = ScanMerge(rects);
        EXPECT_GT(want.size(), 1u);
        EXPECT_EQ(got, want);
    }
}

TEST(MorxVectorShapes, ContentRegionsOfAMapOfStrokesStayWithinABudget)
{
    // 35,000 strokes of 90,000 short segments over a Letter page in twips:
    // the regions soon become one, which every later stroke falls inside.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    RulesFixture r;
    std::uint32_t seed = 35000;
    for (int i = 0; i < 35000; ++i) {
        int x = 400 + int(NextRandom(seed) % 11400), y = 400 + int(NextRandom(seed) % 15000);
        for (int k = 0; k < 2 + (i % 7 < 4); ++k) {
            const int nx = x + int(NextRandom(seed) % 240) - 120, ny = y + int(NextRandom(seed) % 240) - 120;
            r.drawer.AddRegion(std::min(x, nx), std::min(y, ny), std::max(x, nx), std::max(y, ny), i + 1);
            x = nx, y = ny;
        }
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const double cpu = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                       double(after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 2.0);
    EXPECT_EQ(r.t->contentRegions.size(), 1u);
}

TEST(MorxVectorShapes, BoxesPointsAndTheDrawnExtent)
{
    RulesFixture r;
    const std::vector<Pt> clip(std::begin(r.page), std::end(r.page));
    const std::vector<int> clipCommands{0, 1, 1, 1};
    const RulePathIn square = RectPath(100, 100, 20, 20);
    // A filled square looked at for boxes: all samples inside.
    r.drawer.AddPath(square.points, square.commands, 4, clip, clipCommands, 124, 96, 96, 124, 3, true, true, true, false);
    ASSERT_EQ(r.t->boxAreas.size(), 1u);
    EXPECT_EQ(r.t->boxAreas.front().minX, 100);
    EXPECT_EQ(r.t->boxAreas.front().maxY, 120);
    ASSERT_EQ(r.t->boxOutlines.size(), 1u);
    EXPECT_EQ(r.t->boxOutlines.front().points.size(), 4u);
    EXPECT_EQ(r.t->firstBoxDrawOrder, 3);
    EXPECT_EQ(r.t->pathPointCount, 4);
    // A triangle is no box.
    const RulePathIn triangle{{{100, 300}, {140, 300}, {100, 340}, {100, 300}}, {0, 1, 1, 2}};
    r.drawer.AddPath(triangle.points, triangle.commands, 4, clip, clipCommands, 144, 296, 96, 344, 4, true, false, true, false);
    EXPECT_EQ(r.t->boxAreas.size(), 1u);
    // Recording: the extent, cut at the clip.
    r.drawer.AddPath(square.points, square.commands, 4, clip, clipCommands, 700, 96, 96, 124, 5, false, false, true, true);
    EXPECT_EQ(r.t->drawnMinX, 96);
    EXPECT_EQ(r.t->drawnMaxX, 612);
    EXPECT_EQ(r.t->drawnMaxY, 124);
    EXPECT_EQ(CodeOf([&] { r.drawer.AddPath(square.points, {0}, 1, clip, clipCommands, 1, 1, 1, 1, 1, false, false, true, true); }),
              "Morx::wrongParam");
}

// The shapes of painted paths, in drawing order.
struct ShapeRec {
    int type, x1, y1, x2, y2, info;
    double width;
    bool operator==(const ShapeRec&) const = default;
};

std::vector<ShapeRec> ShapesOf(const Morx::Tokenizer& t)
{
    std::vector<ShapeRec> out;
    for (auto it = t.shapes->rbegin(); it != t.shapes->rend(); ++it)
        out.push_back({int(it->type), it->x1, it->y1, it->x2, it->y2, it->colorOrCount, it->lineWidth});
    return out;
}

void PaintShape(RulesFixture& r, const RulePathIn& path, bool fill, const std::vector<Pt>& clip,
                const std::vector<int>& clipCommands, const std::vector<double>& widths = {}, double lineWidth = 1)
{
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const Pt& q : path.points)
        x0 = std::min(x0, q.first), x1 = std::max(x1, q.first), y0 = std::min(y0, q.second), y1 = std::max(y1, q.second);
    r.drawer.AddPath(path.points, path.commands, int(path.points.size()), clip, clipCommands, int(x1 + 3 + lineWidth),
                     int(y0 - 3 - lineWidth), int(x0 - 3 - lineWidth), int(y1 + 3 + lineWidth), 7, false, false, fill,
                     false, widths.empty() ? nullptr : widths.data(), 0xFF102030u, lineWidth);
}

RulePathIn Joined(std::initializer_list<RulePathIn> parts)
{
    RulePathIn out;
    for (const RulePathIn& p : parts) {
        out.points.insert(out.points.end(), p.points.begin(), p.points.end());
        out.commands.insert(out.commands.end(), p.commands.begin(), p.commands.end());
    }
    return out;
}

// Whether a point lies inside the polygon of the records (twips), as an
// even-odd fill of its single contour would paint it.
bool PaintedAt(const std::vector<ShapeRec>& records, double x, double y)
{
    std::vector<Morx::LayoutPoint> polygon;
    for (const ShapeRec& s : records)
        if (s.type == 2 || s.type == 3) polygon.push_back({double(s.x1), double(s.y1)});
    return Morx::HitTestPolyline(int(polygon.size()), true, 0.5, {x * 20, y * 20}, polygon.data()) == 1;
}

TEST(MorxVectorShapes, FillsBecomePolygonsAndStrokesClippedLines)
{
    constexpr int kLine = 0, kStart = 1, kPoint = 2, kEnd = 3;
    const std::int32_t colour = 0x302010;  // 0xFF102030 with red and blue exchanged
    const std::vector<Pt> page{{0, 0}, {612, 0}, {612, 792}, {0, 792}};
    const std::vector<int> four{0, 1, 1, 1};
    const RulePathIn outer = RectPath(100, 100, 100, 100), inner = RectPath(130, 130, 40, 40);
    struct Case {
        const char* name;
        RulePathIn path;
        bool fill;
        std::vector<Pt> clip;
        std::vector<int> clipCommands;
        std::vector<double> widths;
        std::vector<ShapeRec> expected;  // empty: only the hole checks below
        std::vector<std::array<double, 3>> painted{};  // x, y, 1 when painted
    };
    const std::vector<Case> cases{
        // A ring: one polygon, the hole walked from its nearest vertex and
        // back over the bridge, closed back at the first vertex.
        {"ring", Joined({outer, inner}), true, page, four, {},
         {{kStart, 2000, 2000, 4000, 4000, 11, 1},
          {kPoint, 2000, 2000, 0, 0, colour, 1}, {kPoint, 2600, 2600, 0, 0, colour, 1},
          {kPoint, 3400, 2600, 0, 0, colour, 1}, {kPoint, 3400, 3400, 0, 0, colour, 1},
          {kPoint, 2600, 3400, 0, 0, colour, 1}, {kPoint, 2600, 2600, 0, 0, colour, 1},
          {kPoint, 2000, 2000, 0, 0, colour, 1}, {kPoint, 4000, 2000, 0, 0, colour, 1},
          {kPoint, 4000, 4000, 0, 0, colour, 1}, {kPoint, 2000, 4000, 0, 0, colour, 1},
          {kEnd, 2000, 2000, 0, 0, colour, 1}}},
        // A letter O drawn hole first, the hole a diamond turning the other
        // way: the outer contour is put first and the hole stays a hole.
        {"letter O",
         Joined({{{{150, 120}, {125, 150}, {150, 180}, {175, 150}}, {0, 1, 1, 2}},
                 {{{110, 100}, {190, 100}, {200, 150}, {190, 200}, {110, 200}, {100, 150}}, {0, 1, 1, 1, 1, 2}}}),
         true, page, four, {}, {}},
        // A target: a hole with an island holding a hole of its own, each
        // bridged to the contour around it; the rings alternate.
        {"target",
         Joined({RectPath(100, 100, 100, 100), RectPath(110, 110, 80, 80), RectPath(120, 120, 60, 60),
                 RectPath(130, 130, 40, 40)}),
         true, page, four, {}, {}, {{115, 150, 0}, {125, 150, 1}, {150, 115, 0}, {150, 125, 1}, {175, 175, 1}}},
        // Few outer vertices for many holes: the holes' nearest points on
        // the outer edges become vertices of it, and every hole stays a hole.
        {"five holes",
         Joined({RectPath(100, 100, 100, 100), RectPath(145, 105, 10, 10), RectPath(145, 185, 10, 10),
                 RectPath(105, 145, 10, 10), RectPath(185, 145, 10, 10), RectPath(160, 160, 10, 10)}),
         true, page, four, {}, {},
         {{150, 110, 0}, {150, 190, 0}, {110, 150, 0}, {190, 150, 0}, {165, 165, 0}, {130, 130, 1}, {150, 150, 1},
          {180, 180, 1}, {105, 195, 1}}},
        // Two squares apart stay two polygons.
        {"two squares", Joined({RectPath(10, 10, 20, 20), RectPath(50, 10, 20, 20)}), true, page, four, {},
         {{kStart, 200, 200, 600, 600, 5, 1}, {kPoint, 200, 200, 0, 0, colour, 1}, {kPoint, 600, 200, 0, 0, colour, 1},
          {kPoint, 600, 600, 0, 0, colour, 1}, {kPoint, 200, 600, 0, 0, colour, 1}, {kEnd, 200, 200, 0, 0, colour, 1},
          {kStart, 1000, 200, 1400, 600, 5, 1}, {kPoint, 1000, 200, 0, 0, colour, 1},
          {kPoint, 1400, 200, 0, 0, colour, 1}, {kPoint, 1400, 600, 0, 0, colour, 1},
          {kPoint, 1000, 600, 0, 0, colour, 1}, {kEnd, 1000, 200, 0, 0, colour, 1}}},
        // Drawn right to left, the open last square goes first and is
        // closed like the other.
        {"two squares reordered", Joined({RectPath(50, 10, 20, 20), {{{10, 10}, {30, 10}, {30, 30}, {10, 30}}, {0, 1, 1, 1}}}),
         true, page, four, {},
         {{kStart, 200, 200, 600, 600, 5, 1}, {kPoint, 200, 200, 0, 0, colour, 1}, {kPoint, 600, 200, 0, 0, colour, 1},
          {kPoint, 600, 600, 0, 0, colour, 1}, {kPoint, 200, 600, 0, 0, colour, 1}, {kEnd, 200, 200, 0, 0, colour, 1},
          {kStart, 1000, 200, 1400, 600, 5, 1}, {kPoint, 1000, 200, 0, 0, colour, 1},
          {kPoint, 1400, 200, 0, 0, colour, 1}, {kPoint, 1400, 600, 0, 0, colour, 1},
          {kPoint, 1000, 600, 0, 0, colour, 1}, {kEnd, 1000, 200, 0, 0, colour, 1}}},
        // Thinner than a point: widened to one (20 twips) downwards or to
        // the right.
        {"thin bar", RectPath(100, 100, 200, 0.5), true, page, four, {},
         {{kStart, 2000, 2000, 6000, 2020, 5, 1}, {kPoint, 2000, 2020, 0, 0, colour, 1},
          {kPoint, 6000, 2020, 0, 0, colour, 1}, {kPoint, 6000, 2000, 0, 0, colour, 1},
          {kPoint, 2000, 2000, 0, 0, colour, 1}, {kEnd, 2000, 2020, 0, 0, colour, 1}}},
        {"thin post", RectPath(100, 100, 0.5, 100), true, page, four, {},
         {{kStart, 2000, 2000, 2020, 4000, 5, 1}, {kPoint, 2000, 4000, 0, 0, colour, 1},
          {kPoint, 2020, 4000, 0, 0, colour, 1}, {kPoint, 2020, 2000, 0, 0, colour, 1},
          {kPoint, 2000, 2000, 0, 0, colour, 1}, {kEnd, 2000, 4000, 0, 0, colour, 1}}},
        // A stroke leaving a rectangular clip is cut at its edge.
        {"line out of the clip", LinePath(100, 150, 400, 150), false, {{0, 0}, {300, 0}, {300, 300}, {0, 300}}, four,
         {}, {{kLine, 6000, 3000, 2000, 3000, colour, 1}}},
        // An L-shaped clip: of the pieces between the crossings those inside.
        {"line across an L",
         Joined({LinePath(-50, 50, 400, 50), LinePath(50, 200, 400, 200)}), false,
         {{0, 0}, {300, 0}, {300, 100}, {100, 100}, {100, 300}, {0, 300}}, {0, 1, 1, 1, 1, 1}, {},
         {{kLine, 0, 1000, 6000, 1000, colour, 1}, {kLine, 1000, 4000, 2000, 4000, colour, 1}}},
        // Measured widths where given, the line width elsewhere.
        {"polyline widths", {{{50, 50}, {100, 50}, {100, 100}}, {0, 1, 1}}, false, page, four, {3.5, -1.0, -1.0},
         {{kLine, 1000, 1000, 2000, 1000, colour, 3.5}, {kLine, 2000, 1000, 2000, 2000, colour, 1}}},
        // Widths apart by rounding only are one width, so the writers join
        // the segments again.
        {"polyline rounding", {{{50, 50}, {100, 50}, {100, 100}}, {0, 1, 1}}, false, page, four,
         {1 + 1e-12, 1 - 1e-12, -1.0},
         {{kLine, 1000, 1000, 2000, 1000, colour, 1}, {kLine, 2000, 1000, 2000, 2000, colour, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RulesFixture r;
        PaintShape(r, c.path, c.fill, c.clip, c.clipCommands, c.widths);
        const std::vector<ShapeRec> got = ShapesOf(*r.t);
        if (!c.expected.empty()) EXPECT_EQ(got, c.expected);
        if (c.fill && c.path.points.size() > 4 && std::string(c.name).rfind("two squares", 0) != 0) {
            // One polygon that leaves its hole unpainted.
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const ShapeRec& s) { return s.type == 1; }), 1);
            EXPECT_EQ(got.front().info, int(got.size()) - 1);
            if (c.painted.empty()) {
                EXPECT_FALSE(PaintedAt(got, 150, 150));
                EXPECT_TRUE(PaintedAt(got, 105, 150));
                EXPECT_TRUE(PaintedAt(got, 150, 195));
            }
        }
        for (const auto& [x, y, on] : c.painted) EXPECT_EQ(PaintedAt(got, x, y), on == 1) << x << " " << y;
        if (std::string(c.name) == "five holes")  // the top hole's foot on the top edge
            EXPECT_TRUE(std::any_of(got.begin(), got.end(),
                                    [](const ShapeRec& v) { return v.type == 2 && v.x1 == 2900 && v.y1 == 2000; }));
        // The first record in drawing order is the current one, the top
        // the least y.
        if (!got.empty()) {
            EXPECT_EQ(&r.t->currentShape.Validate(), &r.t->shapes->back());
            int top = INT32_MAX;
            for (const ShapeRec& s : got) top = std::min(top, s.type == 0 ? std::min(s.y1, s.y2) : s.y1);
            EXPECT_EQ(r.t->shapesTop, top);
        }
    }
    // A square with thousands of holes: past the hole search's budget each
    // contour is a polygon of its own, and nothing is lost.
    RulesFixture r;
    std::vector<RulePathIn> parts{RectPath(10, 10, 500, 500)};
    for (int i = 0; i < 3000; ++i) parts.push_back(RectPath(20 + i % 60 * 8, 20 + i / 60 * 8, 4, 4));
    RulePathIn many;
    for (const RulePathIn& p : parts) {
        many.points.insert(many.points.end(), p.points.begin(), p.points.end());
        many.commands.insert(many.commands.end(), p.commands.begin(), p.commands.end());
    }
    PaintShape(r, many, true, page, four);
    const std::vector<ShapeRec> got = ShapesOf(*r.t);
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const ShapeRec& s) { return s.type == 1; }), 3001);
    EXPECT_EQ(got.size(), 3001u * 6);
}

}  // namespace

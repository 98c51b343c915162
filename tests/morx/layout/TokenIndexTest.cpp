// The text-run builder's token index on its own: a crowded band filled
// right to left, thinned out and moved about answers every window as a
// plain scan of the live tokens would, newest first, within a CPU budget.

#include "morx/layout/TokenIndex.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "morx/layout/TextToken.h"
#include "TestUtil.h"

namespace Morx = Corvane::Morx;

namespace {

double CpuSeconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec) + double(r.ru_utime.tv_usec) / 1e6;
}

struct Placed {
    std::unique_ptr<Morx::TextToken> token;
    std::size_t added;  // place in the look-back order
    bool live{true};
};

void SetBox(Morx::Token& t, float x1, float y1)
{
    t.x1 = x1;
    t.x2 = t.rightEdge = t.finalRightEdge = x1 + 3.0f;
    t.y1 = y1;
    t.y2 = y1 - 10.0f;
}

}  // namespace

TEST(TokenIndex, CrowdedBandAnswersAsAScan)
{
    for (const int n : {2000, 20000}) {
        const double start = CpuSeconds();
        Morx::TextTokenIndex index;
        std::vector<Placed> tokens;
        // One band (the same whole point of the lower edge), each token
        // left of the one before it.
        for (int k = 0; k < n; ++k) {
            auto t = std::make_unique<Morx::TextToken>(0.0f, 0.0f, 0.0f, 0.0f, false);
            SetBox(*t, float(4 * (n - k)), 100.25f + float(k % 3) * 0.25f);
            index.Append(t.get());
            tokens.push_back({std::move(t), std::size_t(k)});
        }
        // Every third goes, every fifth moves to the far left and back in
        // again, with its place in the order kept.
        for (int k = 0; k < n; k += 3) {
            index.Remove(tokens[k].token.get());
            tokens[k].live = false;
        }
        for (int k = 1; k < n; k += 5) {
            SetBox(*tokens[k].token, float(-4 * k), 100.5f);
            index.Update(tokens[k].token.get());
        }
        EXPECT_EQ(index.Size(), std::size_t(std::count_if(tokens.begin(), tokens.end(),
                                                          [](const Placed& p) { return p.live; })));
        // The scan the answers are checked against, over the tokens sorted
        // by left edge: a hit starts at most the widest token's width left of
        // the window, so the scan begins there (the sanitizer build runs the
        // check's own code unoptimised, and a scan of every token per window
        // took most of the test's time).
        std::vector<std::pair<double, const Placed*>> byX;
        std::unordered_map<const Morx::Token*, const Placed*> placeOf;
        double widest = 0;
        for (const Placed& p : tokens) {
            placeOf.emplace(p.token.get(), &p);
            if (!p.live) continue;
            byX.emplace_back(p.token->x1, &p);
            widest = std::max(widest, double(p.token->x2) - double(p.token->x1));
        }
        std::stable_sort(byX.begin(), byX.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const std::uint64_t stepsBefore = index.Steps();
        int queries = 0;
        std::vector<Morx::Token*> out;
        for (int x = -4 * n; x <= 4 * n + 8; x += 37) {
            for (const bool startsOnly : {false, true}) {
                const double low = x, high = x + 2.0;
                index.Query(99.0, 101.0, low, high, startsOnly, out);
                ++queries;
                std::vector<const Placed*> expected;
                auto from = std::lower_bound(byX.begin(), byX.end(), low - widest,
                                             [](const auto& e, double v) { return e.first < v; });
                for (; from != byX.end() && from->first <= high; ++from) {
                    const Placed& p = *from->second;
                    const double x1 = p.token->x1, x2 = p.token->x2;
                    const bool hit = startsOnly ? (x1 >= low && x1 <= high) : (x1 <= high && x2 >= low);
                    if (hit) expected.push_back(&p);
                }
                // Every expected token is answered, nothing removed is, and
                // the answer runs newest first.
                for (const Placed* p : expected)
                    EXPECT_NE(std::find(out.begin(), out.end(), p->token.get()), out.end()) << n << " at " << x;
                std::size_t previous = tokens.size();
                for (const Morx::Token* t : out) {
                    const auto it = placeOf.find(t);
                    ASSERT_NE(it, placeOf.end());
                    EXPECT_TRUE(it->second->live) << n << " at " << x;
                    EXPECT_LT(it->second->added, previous) << n << " at " << x;
                    previous = it->second->added;
                }
            }
        }
        // Each window reads the few entries near it.
        EXPECT_LT(index.Steps() - stepsBefore, std::uint64_t(8 * queries)) << n;
        // The budget covers the check's own scan too; instrumented builds get more.
        EXPECT_LT(CpuSeconds() - start, 20.0 * Tavro::Test::kSanitizerCpuScale) << n;
    }
}

// The builder's shortcut: "only the token itself" exactly when a query over
// the same bands, with the widest window, answers nothing else.
TEST(TokenIndex, OnlyTokenInBandsAgreesWithTheQuery)
{
    struct Case {
        const char* name;
        std::vector<float> others;  // lower edges of further tokens
        bool indexed;               // the token itself is in the index
        double low, high;
        bool only;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"alone", {}, true, 90.5, 111.0, true},
        {"empty index", {}, false, 90.5, 111.0, true},
        {"another in its band", {100.5f}, true, 90.5, 111.0, false},
        {"another in a band in reach", {108.0f}, true, 90.5, 111.0, false},
        {"another a band past the bound", {112.75f}, true, 90.5, 111.0, false},
        {"another out of reach", {130.0f, 60.0f}, true, 90.5, 111.0, true},
        {"only another", {100.0f}, false, 90.5, 111.0, false},
        {"no bound", {100.0f}, true, nan, 111.0, true},
    };
    for (const Case& c : cases) {
        Morx::TextTokenIndex index;
        std::vector<std::unique_ptr<Morx::TextToken>> tokens;
        auto self = std::make_unique<Morx::TextToken>(0.0f, 0.0f, 0.0f, 0.0f, false);
        SetBox(*self, 40.0f, 100.0f);
        for (const float y1 : c.others) {
            tokens.push_back(std::make_unique<Morx::TextToken>(0.0f, 0.0f, 0.0f, 0.0f, false));
            SetBox(*tokens.back(), 500.0f, y1);
            index.Append(tokens.back().get());
        }
        if (c.indexed) index.Append(self.get());
        std::vector<Morx::Token*> answer;
        index.Query(c.low, c.high, -1e9, 1e9, false, answer);
        const bool onlySelf = std::all_of(answer.begin(), answer.end(), [&](Morx::Token* t) { return t == self.get(); });
        EXPECT_EQ(index.OnlyTokenInBands(c.low, c.high, self.get()), c.only) << c.name;
        EXPECT_EQ(onlySelf, c.only) << c.name;
    }
}

// The answers kept between characters follow every change of the index:
// after each step, asked twice for each range and token, the shortcut gives
// what a query over the widest window gives.
TEST(TokenIndex, KeptOnlyTokenAnswersFollowTheIndex)
{
    Morx::TextTokenIndex index;
    std::vector<std::unique_ptr<Morx::TextToken>> tokens;
    for (int k = 0; k < 3; ++k) tokens.push_back(std::make_unique<Morx::TextToken>(0.0f, 0.0f, 0.0f, 0.0f, false));
    Morx::TextToken& self = *tokens[0];
    Morx::TextToken& other = *tokens[1];
    Morx::TextToken& third = *tokens[2];
    const std::vector<std::pair<double, double>> ranges = {{90.5, 111.0}, {95.0, 105.0}, {290.0, 310.0}};
    auto check = [&](const char* step, bool selfAloneNearHundred) {
        for (int round = 0; round < 2; ++round)
            for (const auto& [low, high] : ranges)
                for (const auto& t : tokens) {
                    std::vector<Morx::Token*> answer;
                    index.Query(low, high, -1e9, 1e9, false, answer);
                    const bool onlyT =
                        std::all_of(answer.begin(), answer.end(), [&](Morx::Token* a) { return a == t.get(); });
                    EXPECT_EQ(index.OnlyTokenInBands(low, high, t.get()), onlyT) << step << " from " << low;
                }
        EXPECT_EQ(index.OnlyTokenInBands(90.5, 111.0, &self), selfAloneNearHundred) << step;
    };
    SetBox(self, 40.0f, 100.0f);
    index.Append(&self);
    check("one token", true);
    SetBox(other, 300.0f, 130.0f);
    index.Append(&other);
    check("another out of reach", true);
    SetBox(other, 300.0f, 101.0f);
    index.Update(&other);
    check("moved into reach", false);
    SetBox(self, 45.0f, 100.0f);
    self.rightEdge = self.finalRightEdge = 90.0f;
    index.Update(&self);
    check("grown in place", false);
    index.Remove(&other);
    check("removed", true);
    SetBox(third, 10.0f, 100.5f);
    index.InsertAfter(&third, &self);
    check("inserted beside", false);
    SetBox(self, 40.0f, 300.0f);
    index.Update(&self);
    check("moved away", false);
    index.Remove(&third);
    check("band left empty", true);
    index.Clear();
    check("cleared", true);
    SetBox(third, 10.0f, 100.0f);
    index.Append(&third);
    check("another after the clearing", false);
}

// An update in the same place folds in only the edges that moved: over a
// long mixed run of growing, shrinking, non-finite and moved edges, added
// and removed characters, removals and crowded insertions (which renumber),
// every answer, its cost in steps and the height agree with an index that
// folds in every edge (the first index taking half of its updates in the
// builder's unchecked form).
TEST(TokenIndex, MovedEdgesFoldAsAllEdges)
{
    constexpr int kTokens = 24;
    Morx::TextTokenIndex fast, full;
    full.foldMovedEdgesOnly = false;
    std::vector<std::unique_ptr<Morx::TextToken>> tokens[2];
    std::vector<bool> live(kTokens, false);
    for (auto& set : tokens)
        for (int k = 0; k < kTokens; ++k)
            set.push_back(std::make_unique<Morx::TextToken>(0.0f, 0.0f, 0.0f, 0.0f, false));
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[] = {nan, inf, -inf, 3e38f, -3e38f, 1e31f};
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto apply = [&](auto&& change) {
        for (int s = 0; s < 2; ++s) change(s, s == 0 ? fast : full);
    };
    std::vector<Morx::Token*> answers[2];
    // The answers of both indexes, as places in their own sets.
    auto same = [&] {
        if (answers[0].size() != answers[1].size()) return false;
        for (std::size_t a = 0; a < answers[0].size(); ++a)
            for (int k = 0; k < kTokens; ++k)
                if ((answers[0][a] == tokens[0][k].get()) != (answers[1][a] == tokens[1][k].get())) return false;
        return true;
    };
    const std::vector<int> rotations = {0, 90};
    for (int step = 0; step < 6000; ++step) {
        const int k = int(next(kTokens));
        const std::uint32_t what = next(100);
        // Values drawn once for both sets.
        const float v = what % 17 == 0 ? odd[next(6)] : float(int(next(4000)) - 500) * 0.25f;
        const std::uint32_t field = next(9);
        if (!live[k] || what < 4) {
            const float x = float(next(600)), y = float(next(300));
            const bool after = live[k] ? false : next(3) == 0;
            const int anchor = int(next(4));
            apply([&](int s, Morx::TextTokenIndex& index) {
                Morx::TextToken& t = *tokens[s][k];
                SetBox(t, x, y);
                if (after) index.InsertAfter(&t, tokens[s][anchor].get());
                else index.Append(&t);
            });
            live[k] = true;
        } else if (what < 8) {
            apply([&](int s, Morx::TextTokenIndex& index) { index.Remove(tokens[s][k].get()); });
            live[k] = false;
        } else {
            apply([&](int s, Morx::TextTokenIndex& index) {
                Morx::TextToken& t = *tokens[s][k];
                switch (field) {
                case 0: t.x2 = v; break;
                case 1: t.rightEdge = v; break;
                case 2: t.finalRightEdge = v; break;
                case 3: t.y2 = t.y1 - std::fabs(v) * 0.1f; break;
                case 4: t.AddCharBack(L'a', 0, v, {}, false); break;
                case 5:
                    if (!t.GetText().empty()) t.RemoveCharBack();
                    break;
                case 6:
                    if (!t.GetText().empty()) t.SetXPosFront(v);
                    break;
                case 7: t.rotation = what % 2 == 0 ? 0 : 90; break;
                default:
                    // Moved: its start, rarely.
                    if (what % 5 == 0) t.y1 += 1.5f;
                    else if (what % 5 == 1) t.x1 = std::isfinite(v) ? v : t.x1;
                    break;
                }
                // Every other update of the fast index by the builder's
                // form, after its own check of the arrays.
                if (s == 0 && step % 2 == 1) {
                    t.CheckArrays("test");
                    index.UpdateInStep(t);
                } else {
                    index.Update(&t);
                }
            });
        }
        ASSERT_EQ(fast.MaxHeight(), full.MaxHeight()) << step;
        const double qx = double(next(900)) - 150.0, qy = double(next(320)) - 10.0, width = double(next(80));
        for (const bool startsOnly : {false, true}) {
            apply([&](int s, Morx::TextTokenIndex& index) {
                index.Query(qy - 20.0, qy + 20.0, qx, qx + width, startsOnly, answers[s]);
            });
            ASSERT_TRUE(same()) << step;
        }
        const double angle = double(next(2)) * 90.0;
        apply([&](int s, Morx::TextTokenIndex& index) {
            index.QueryAlong(rotations, angle, qx, qy, width * 0.1, answers[s]);
        });
        ASSERT_TRUE(same()) << step;
        ASSERT_EQ(fast.Steps(), full.Steps()) << step;
    }
}

// A window's query reads only the entries whose own edges come near it:
// over a seeded run of appends and insertions beside others, edges grown
// left past other tokens and shrunk again, moves across band edges,
// removals in the middle and many tokens at the same x, every answer holds
// each token a plain scan finds, keeps to the tokens within a point or two
// of the window and runs in the look-back order.
TEST(TokenIndex, WindowAnswersFollowTheTokensOwnEdges)
{
    constexpr int kTokens = 300;
    Morx::TextTokenIndex index;
    std::vector<std::unique_ptr<Morx::TextToken>> tokens;
    for (int k = 0; k < kTokens; ++k) tokens.push_back(std::make_unique<Morx::TextToken>(0.0f, 0.0f, 0.0f, 0.0f, false));
    std::vector<const Morx::Token*> order;  // the look-back order, oldest first
    std::uint32_t seed = 20261228;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto live = [&](const Morx::Token* t) { return std::find(order.begin(), order.end(), t) != order.end(); };
    auto edges = [](const Morx::Token& t, float& low, float& high) {
        low = std::min({t.x1, t.x2, t.rightEdge, t.finalRightEdge});
        high = std::max({t.x1, t.x2, t.rightEdge, t.finalRightEdge});
    };
    std::vector<Morx::Token*> out;
    for (int step = 0; step < 12000; ++step) {
        Morx::TextToken& t = *tokens[next(kTokens)];
        const std::uint32_t what = next(100);
        // Starts on a coarse grid (many equal), in three lines.
        const float x = float(next(120)) * 2.0f, y = 100.0f + float(next(3)) * 12.0f + float(next(4)) * 0.25f;
        if (!live(&t) || what < 10) {
            SetBox(t, x, y);
            // Mostly a new token at its first character: edges still at 0.
            if (what % 3 == 0) t.rightEdge = t.finalRightEdge = 0.0f;
            order.erase(std::remove(order.begin(), order.end(), &t), order.end());
            const Morx::Token* anchor = order.empty() ? nullptr : order[next(std::uint32_t(order.size()))];
            if (anchor && what % 4 == 1) {
                index.InsertAfter(&t, anchor);
                order.insert(std::find(order.begin(), order.end(), anchor) + 1, &t);
            } else {
                index.Append(&t);
                order.push_back(&t);
            }
        } else if (what < 20) {
            index.Remove(&t);
            order.erase(std::remove(order.begin(), order.end(), &t), order.end());
        } else {
            const float v = float(next(260)) - 10.0f;
            switch (what % 6) {
            case 0: t.x2 = v; break;
            case 1: t.rightEdge = v; break;
            case 2: t.finalRightEdge = v; break;
            case 3: t.x2 = t.rightEdge = t.finalRightEdge = t.x1 + float(next(6)); break;
            case 4: t.y1 = y; break;
            default: t.x1 = x; break;
            }
            index.Update(&t);
        }
        for (int q = 0; q < 2; ++q) {
            const double low = double(next(2600)) * 0.1 - 10.0, high = low + double(next(40)) * 0.1;
            const double yLow = 95.0 + double(next(30)), yHigh = yLow + 4.0;
            index.Query(yLow, yHigh, low, high, false, out);
            std::size_t previous = order.size();
            for (const Morx::Token* a : out) {
                const std::size_t at = std::size_t(std::find(order.begin(), order.end(), a) - order.begin());
                ASSERT_LT(at, order.size()) << step;
                EXPECT_LT(at, previous) << step;
                previous = at;
                float least = 0, greatest = 0;
                edges(*a, least, greatest);
                EXPECT_TRUE(greatest >= low - 2.0 && least <= high + 2.0) << step;
            }
            for (const Morx::Token* p : order) {
                float least = 0, greatest = 0;
                edges(*p, least, greatest);
                const bool inBands = p->y1 >= yLow && p->y1 <= yHigh;
                if (inBands && greatest >= low && least <= high)
                    EXPECT_NE(std::find(out.begin(), out.end(), p), out.end()) << step << " at " << low;
            }
        }
    }
}

// The streak's growth taken in later answers as the update made at once:
// one token grows along its line (right edges and last positions moving up,
// back and to non-finite values, now and then its start, lower edge, height,
// rotation, left edge or first position moving too, which ends the
// deferral), while others are appended, inserted beside it (crowded, which
// renumbers), updated, moved and removed, the growing token itself moved,
// split off, removed, appended again or the index cleared. The queries come
// after every step or only now and then (several growths pending at once);
// every answer, its cost in steps, the height, the size and the revision
// agree with an index updated at once, and with one folding in every edge.
TEST(TokenIndex, GrowthTakenInLaterAnswersAsAtOnce)
{
    constexpr int kTokens = 16;
    struct Case {
        const char* name;
        std::uint32_t queryEvery;  // a query after one step in this many
        std::uint32_t growPercent;  // steps growing the building token
        std::uint32_t movePercent;  // of those, moving a kept edge
        std::uint32_t seed;
    };
    const std::vector<Case> cases = {
        {"queried after every step", 1, 60, 5, 1},
        {"long growths between queries", 40, 90, 2, 2},
        {"growth only, seldom queried", 200, 100, 1, 3},
        {"busy neighbours", 3, 30, 5, 4},
        {"the place moving often", 5, 80, 40, 5},
    };
    for (const Case& c : cases) {
        Morx::TextTokenIndex later, now, full;
        full.foldMovedEdgesOnly = false;
        Morx::TextTokenIndex* indexes[3] = {&later, &now, &full};
        std::vector<std::unique_ptr<Morx::TextToken>> tokens[3];
        std::vector<bool> live(kTokens, false);
        for (auto& set : tokens)
            for (int k = 0; k < kTokens; ++k)
                set.push_back(std::make_unique<Morx::TextToken>(0.0f, 0.0f, 0.0f, 0.0f, false));
        const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
        const float odd[] = {nan, inf, -inf, 3e38f, -0.0f, 1e31f};
        std::uint32_t seed = c.seed;
        auto next = [&seed](std::uint32_t n) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % n;
        };
        auto apply = [&](auto&& change) {
            for (int s = 0; s < 3; ++s) change(s, *indexes[s]);
        };
        std::vector<Morx::Token*> answers[3];
        auto same = [&] {
            for (int s = 1; s < 3; ++s) {
                if (answers[0].size() != answers[s].size()) return false;
                for (std::size_t a = 0; a < answers[0].size(); ++a)
                    for (int k = 0; k < kTokens; ++k)
                        if ((answers[0][a] == tokens[0][k].get()) != (answers[s][a] == tokens[s][k].get()))
                            return false;
            }
            return true;
        };
        const std::vector<int> rotations = {0, 90};
        // Token 0 is the one being built; it starts with characters.
        auto build = [&](float x, float y) {
            apply([&](int s, Morx::TextTokenIndex& index) {
                Morx::TextToken& t = *tokens[s][0];
                while (!t.GetText().empty()) t.RemoveCharBack();
                SetBox(t, x, y);
                for (int k = 0; k < 3; ++k) t.AddCharBack(L'a', 0, x + float(k), {}, false);
                index.Append(&t);
            });
            live[0] = true;
        };
        build(50, 100);
        for (int step = 0; step < 4000; ++step) {
            const std::uint32_t what = next(100);
            const float v = what % 23 == 0 ? odd[next(6)] : float(int(next(2400)) - 200) * 0.25f;
            if (what < c.growPercent) {
                if (!live[0]) {
                    build(float(next(400)), float(next(200)));
                    continue;
                }
                const bool move = next(100) < c.movePercent;
                const std::uint32_t field = next(move ? 6 : 4);
                apply([&](int s, Morx::TextTokenIndex& index) {
                    Morx::TextToken& t = *tokens[s][0];
                    if (move) {
                        switch (field) {
                        case 0: t.x1 = std::isfinite(v) ? v : t.x1; break;
                        case 1: t.y1 += 0.5f; break;
                        case 2: t.y2 -= 0.75f; break;
                        case 3: t.rotation = t.rotation == 0 ? 90 : 0; break;
                        case 4: t.x2 = v; break;
                        default: t.SetXPosFront(v); break;
                        }
                    } else {
                        // As the streak grows it: a letter or a space, or an
                        // edge alone.
                        switch (field) {
                        case 0:
                            t.AddCharBack(L'b', 0, v, {}, false);
                            t.finalRightEdge = std::max(t.rightEdge, v + 2.0f);
                            t.rightEdge = t.finalRightEdge;
                            break;
                        case 1:
                            t.AddCharBack(L' ', 0, v, {}, false);
                            t.finalRightEdge = std::max(t.rightEdge, v + 1.0f);
                            break;
                        case 2: t.finalRightEdge = v; break;
                        default: t.rightEdge = v; break;
                        }
                    }
                    t.CheckArrays("test");
                    if (s == 0) index.GrowInStreak(t);
                    else index.UpdateInStep(t);
                });
            } else {
                const std::uint32_t kind = next(8);
                // Mostly another token; the building one now and then.
                const int k = next(4) == 0 ? 0 : 1 + int(next(kTokens - 1));
                const float x = float(next(500)), y = float(next(220));
                if (kind == 7 && next(20) == 0) {
                    apply([&](int, Morx::TextTokenIndex& index) { index.Clear(); });
                    std::fill(live.begin(), live.end(), false);
                } else if (!live[k] || kind < 2) {
                    // Appended, or inserted right after the building token
                    // (a split's second part), crowding its neighbours.
                    const bool after = kind % 2 == 1 && k != 0;
                    apply([&](int s, Morx::TextTokenIndex& index) {
                        Morx::TextToken& t = *tokens[s][k];
                        if (k != 0) SetBox(t, x, y);
                        if (after) index.InsertAfter(&t, tokens[s][0].get());
                        else index.Append(&t);
                    });
                    live[k] = true;
                } else if (kind < 4) {
                    apply([&](int s, Morx::TextTokenIndex& index) { index.Remove(tokens[s][k].get()); });
                    live[k] = false;
                } else {
                    // Moved or grown by the general steps (a join takes in
                    // its partner's edges), or updated as it is.
                    apply([&](int s, Morx::TextTokenIndex& index) {
                        Morx::TextToken& t = *tokens[s][k];
                        if (kind == 4) t.finalRightEdge = t.rightEdge = v;
                        else if (kind == 5) t.y1 = y;
                        index.Update(&t);
                    });
                }
            }
            // What a pending growth never moves, asked without taking it in.
            for (int s = 1; s < 3; ++s) {
                ASSERT_EQ(later.MaxHeight(), indexes[s]->MaxHeight()) << c.name << " " << step;
                ASSERT_EQ(later.Size(), indexes[s]->Size()) << c.name << " " << step;
            }
            ASSERT_EQ(later.EntriesRevision(), now.EntriesRevision()) << c.name << " " << step;
            if (next(c.queryEvery) != 0) continue;
            const double qx = double(next(700)) - 100.0, qy = double(next(240)) - 10.0, width = double(next(80));
            for (const bool startsOnly : {false, true}) {
                for (int s = 0; s < 3; ++s) indexes[s]->Query(qy - 20.0, qy + 20.0, qx, qx + width, startsOnly, answers[s]);
                ASSERT_TRUE(same()) << c.name << " " << step;
            }
            const double angle = double(next(2)) * 90.0;
            for (int s = 0; s < 3; ++s) indexes[s]->QueryAlong(rotations, angle, qx, qy, width * 0.1, answers[s]);
            ASSERT_TRUE(same()) << c.name << " " << step;
            for (int s = 0; s < 3; ++s) {
                const bool only = indexes[s]->OnlyTokenInBands(qy - 20.0, qy + 20.0, tokens[s][0].get());
                ASSERT_EQ(only, later.OnlyTokenInBands(qy - 20.0, qy + 20.0, tokens[0][0].get())) << c.name;
            }
            ASSERT_EQ(later.Steps(), now.Steps()) << c.name << " " << step;
            ASSERT_EQ(later.Steps(), full.Steps()) << c.name << " " << step;
        }
    }
}

// The index's slot table under crowding: keys a fixed stride apart (as
// pooled blocks are) added and erased in a long fixed sequence, with every
// key looked up after each step, agree with a plain map; erasing from the
// middle of a run of colliding keys must leave the later ones findable.
TEST(TokenIndex, SlotTableAgreesWithAMapUnderChurn)
{
    struct Key {
        alignas(64) int unused;
    };
    std::vector<Key> keys(700);
    std::vector<int> values(keys.size());
    Morx::IndexStorage::PointerTable<Key, int> table;
    std::unordered_map<const Key*, int*> reference;
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int step = 0; step < 20000; ++step) {
        const Key* key = &keys[next() % keys.size()];
        int* value = &values[std::size_t(key - keys.data())];
        // Mostly growing, then mostly shrinking, then cleared once, so
        // the table passes through sparse and crowded states.
        const bool add = (step < 8000 ? next() % 4 != 0 : next() % 4 == 0);
        if (step == 15000) {
            table.Clear();
            reference.clear();
        } else if (add && !reference.count(key)) {
            table.Add(key, value);
            reference[key] = value;
        } else if (!add) {
            table.Erase(key);
            reference.erase(key);
        }
        ASSERT_EQ(table.Size(), reference.size()) << "step " << step;
        if (step % 97 != 0 && step != 15000) continue;
        for (const Key& k : keys) {
            const auto it = reference.find(&k);
            ASSERT_EQ(table.Find(&k), it == reference.end() ? nullptr : it->second) << "step " << step;
        }
    }
}

// A pool's blocks given back are handed out again, and after a reset the
// chunks it has are taken again before any new one: no block is handed out
// twice while in use.
TEST(TokenIndex, BlockPoolHandsOutEachBlockOnce)
{
    Morx::IndexStorage::BlockPool pool;
    ASSERT_TRUE(pool.Serves(40));
    EXPECT_FALSE(pool.Serves(100));
    for (int round = 0; round < 3; ++round) {
        std::vector<void*> inUse;
        for (int k = 0; k < 500; ++k) {
            inUse.push_back(pool.Get());
            if (k % 3 == 0) {
                pool.Put(inUse[inUse.size() / 2]);
                inUse.erase(inUse.begin() + std::ptrdiff_t(inUse.size() / 2));
            }
        }
        std::vector<void*> sorted = inUse;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "round " << round;
        // Blocks are at least 40 bytes apart and writable as such.
        for (std::size_t k = 1; k < sorted.size(); ++k)
            EXPECT_GE(static_cast<char*>(sorted[k]) - static_cast<char*>(sorted[k - 1]), 40);
        for (void* p : inUse) std::fill_n(static_cast<char*>(p), 40, char(round));
        pool.Reset();
    }
}

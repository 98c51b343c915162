    // One glyph's text spread over its box from the left: a text that
    // begins with a right-to-left letter is turned, any other stays.
    struct Case {
        std::wstring units;
        std::wstring shown;
    };
    const Case cases[] = {
        {L"\u0644\u0627", L"\u0627\u0644"},              // lam-alef
        {L"\u05D1\u05BC\u05B8", L"\u05B8\u05BC\u05D1"},  // bet with dagesh and qamats
        {L"(\u05D0", L"(\u05D0"},
        {L"1\u05D0", L"1\u05D0"},
        {L"fi", L"fi"},
    };
// The text collector: reading order within and between lines, the column
// gutters, what goes along with each character to the tokenizer, and pages
// whose sizes or boxes would make the grid or the repairs blow up.

#include "morx/layout/TextCollector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "morx/Options.h"
#include "morx/pdf/Font.h"

namespace Morx = Corvane::Morx;

namespace {

using Rect = Corvane::Bast::Rect<Morx::Space>;

void Put(Morx::TextCollector& tc, wchar_t ch, double x, double y, double w = 5, double h = 10, int rotation = 0)
{
    tc.AddGlyph(ch, {x, y, w, h}, rotation, {{x, y}, {x + w, y}, {x, y - h}}, 0, 0xff000000u, nullptr);
}

std::wstring Text(const Morx::TextCollector& tc)
{
    std::wstring out;
    for (const Morx::CollectedGlyph* g : tc.Ordered()) out += g->character;
    return out;
}

// Characters of one line laid out from `text` at x0, 6 points apart, in the
// order `drawOrder` gives (indices into text).
void DrawLine(Morx::TextCollector& tc, const std::wstring& text, const std::vector<int>& drawOrder, double y,
              double x0 = 100)
{
    for (const int i : drawOrder) Put(tc, text[std::size_t(i)], x0 + 6.0 * i, y);
}

// Every cell of the collector's gutter grid, column by column with its
// margin, then each fed character's gutter-left flag.
std::string GridAndGutterFlags(const Morx::TextCollector& tc)
{
    std::string out;
    const Morx::GutterGrid& g = *tc.Grid();
    for (int x = 0; x < g.width + 5; ++x)
        for (int y = 0; y < g.height + 5; ++y) out += char('0' + g.At(x, y));
    tc.ForEachFed([&](const Morx::FedGlyph& f) { out += f.gutterLeft ? 'L' : '.'; });
    return out;
}

}  // namespace

TEST(TextCollector, InLineRepairCases)
{
    struct Case {
        const char* name;
        std::vector<std::tuple<wchar_t, double, double>> glyphs;  // character, x, y
        std::wstring expected;
    };
    const Case cases[] = {
        {"in order", {{'a', 100, 50}, {'b', 106, 50}, {'c', 112, 50}}, L"abc"},
        {"drawn after its right neighbour", {{'a', 100, 50}, {'c', 112, 50}, {'b', 106, 50}}, L"abc"},
        {"left of the line's first", {{'x', 10, 40}, {'b', 106, 50}, {'c', 112, 50}, {'a', 100, 50}}, L"xabc"},
        {"simulated bold stays", {{'a', 100, 50}, {'b', 106, 50}, {'b', 106.3, 50}, {'c', 112, 50}}, L"abbc"},
        {"baselines 1.0 apart: no repair", {{'a', 100, 50}, {'c', 112, 50}, {'b', 106, 51}}, L"acb"},
        {"baselines 0.5 apart: one line", {{'a', 100, 50}, {'c', 112, 50}, {'b', 106, 50.5}}, L"abc"},
        {"next line starts afresh", {{'a', 100, 50}, {'b', 106, 50}, {'c', 10, 70}, {'d', 16, 70}}, L"abcd"},
    };
    for (const Case& c : cases) {
        Morx::TextCollector tc;
        for (const auto& [ch, x, y] : c.glyphs) Put(tc, ch, x, y);
        tc.FixInLineOrder();
        EXPECT_EQ(Text(tc), c.expected) << c.name;
    }
}

// The scans that leave out the order repairs' walks when those would move
// nothing: pages in order, with characters and lines drawn out of order,
// turned-over, rotated and NaN boxes, baselines a little apart and lines
// overlapping end in the order and fallback of the walks done in any case.
TEST(TextCollector, OrderScansLeaveTheOrderOfTheFullWalks)
{
    struct Glyph {
        double x, y, w, h;
        int rotation;
    };
    std::vector<std::vector<Glyph>> pages;
    // In order: lines of words, then the same page with one kind of fault
    // each.
    const auto inOrder = [] {
        std::vector<Glyph> page;
        for (int line = 0; line < 12; ++line)
            for (int k = 0; k < 30; ++k) page.push_back({40.0 + 5.0 * k, 30.0 + 14.0 * line, 5, 10, 0});
        return page;
    };
    pages.push_back(inOrder());
    {
        auto page = inOrder();
        std::swap(page[45], page[47]);  // a letter drawn after its right neighbour
        pages.push_back(page);
    }
    {
        auto page = inOrder();
        std::rotate(page.begin() + 60, page.begin() + 90, page.begin() + 120);  // a line drawn after the next
        pages.push_back(page);
    }
    {
        auto page = inOrder();
        std::reverse(page.begin(), page.begin() + 30);  // the first line backwards
        pages.push_back(page);
    }
    {
        auto page = inOrder();
        page[100].rotation = 180;
        page[101].rotation = 90;
        page[130].x = std::nan("");
        page[160].y = std::nan("");
        page[190].w = std::nan("");
        pages.push_back(page);
    }
    {
        auto page = inOrder();
        page[200].y += 0.8;  // on its line within the tolerance
        page[230].y += 1.0;
        page[231].y -= 3.0;  // between the lines
        pages.push_back(page);
    }
    {
        // The last line above the first one.
        auto page = inOrder();
        for (std::size_t k = page.size() - 30; k < page.size(); ++k) page[k].y = 10;
        pages.push_back(page);
    }
    // Generated pages: short lines, with swaps, moved lines and overlaps.
    unsigned v = 4711;
    const auto next = [&v](unsigned n) { return (v = v * 1103515245u + 12345u) / 65536u % n; };
    for (int p = 0; p < 40; ++p) {
        std::vector<Glyph> page;
        const int lines = 2 + int(next(8));
        for (int line = 0; line < lines; ++line) {
            double x = 20.0 + next(40);
            const double y = 30.0 + 12.0 * line + 0.5 * next(3);
            const int n = 1 + int(next(12));
            for (int k = 0; k < n; ++k) {
                const double w = 1.0 + next(6);
                page.push_back({x, y, w, 4.0 + next(8), next(31) == 0 ? 180 : 0});
                x += w - 1.0 + next(3);
            }
        }
        const unsigned n = unsigned(page.size());
        if (p % 4 == 1 && n > 3) {
            const unsigned a = next(n), b = next(n);
            std::swap(page[a], page[b]);
        }
        if (p % 4 == 2 && n > 8) std::rotate(page.begin(), page.begin() + 3, page.end());
        pages.push_back(page);
    }
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::vector<std::size_t> orders[2];
        bool fallback[2] = {};
        for (const bool scans : {false, true}) {
            Morx::TextCollector tc;
            for (const Glyph& g : pages[p])
                tc.AddGlyph(L'a', {g.x, g.y, g.w, g.h}, g.rotation, {{g.x, g.y}, {g.x + g.w, g.y}, {g.x, g.y - g.h}},
                            0, 0xff000000u, nullptr);
            tc.orderScans = scans;
            tc.OrderGlyphs();
            for (const Morx::CollectedGlyph* g : tc.Ordered())
                orders[scans].push_back(std::size_t(g - tc.Glyphs().data()));
            fallback[scans] = tc.UsedFallbackOrder();
        }
        EXPECT_EQ(orders[1], orders[0]) << "page " << p;
        EXPECT_EQ(fallback[1], fallback[0]) << "page " << p;
    }
}

TEST(TextCollector, LongLineDrawnBackwardsEndsInXOrder)
{
    Morx::TextCollector tc;
    const int n = 20000;
    for (int i = n - 1; i >= 0; --i) Put(tc, wchar_t(L'A' + i % 26), 0.5 * i, 300, 0.4, 8);
    tc.OrderGlyphs();
    const auto ordered = tc.Ordered();
    ASSERT_EQ(ordered.size(), std::size_t(n));
    for (int i = 1; i < n; ++i) ASSERT_LT(ordered[i - 1]->box.x, ordered[i]->box.x) << i;
}

TEST(TextCollector, LinesDrawnOutOfOrderAndOneRotatedGlyph)
{
    // Lines A (top), C (bottom) and B (between), drawn A, C, B.
    const auto draw = [](Morx::TextCollector& tc) {
        DrawLine(tc, L"AAAA", {0, 1, 2, 3}, 100);
        DrawLine(tc, L"CCCC", {0, 1, 3, 2}, 140);
        DrawLine(tc, L"BBBB", {0, 1, 2, 3}, 120);
    };
    Morx::TextCollector upright;
    draw(upright);
    upright.OrderGlyphs();
    EXPECT_EQ(Text(upright), L"AAAABBBBCCCC");
    EXPECT_EQ(upright.Ordered()[10]->box.x, 112);  // the swapped pair of C repaired

    Morx::TextCollector rotated;
    draw(rotated);
    Put(rotated, L'R', 500, 300, 5, 10, 90);
    rotated.OrderGlyphs();
    EXPECT_EQ(Text(rotated), L"AAAACCCCBBBBR");
    EXPECT_EQ(rotated.Ordered()[6]->box.x, 112);
}

TEST(TextCollector, FeedsNextCharactersAndGutterFlags)
{
    // Two columns of 60 justified lines: words of 5 letters and a space,
    // left column from x 50 to 278, right column from 300.
    Morx::TextCollector tc;
    for (int line = 0; line < 60; ++line) {
        const double y = 60 + 12.0 * line;
        for (const double x0 : {50.0, 300.0})
            for (int k = 0; k < 38; ++k) Put(tc, k % 6 == 5 ? L' ' : L'a' + k % 6, x0 + 6.0 * k, y, 6, 9);
    }
    Morx::Options options;
    tc.OrderGlyphs();
    tc.MarkColumnGutters(options, Rect(0, 0, 612, 792), false);
    ASSERT_NE(tc.Grid(), nullptr);
    EXPECT_TRUE(tc.Warnings().empty());
    int rightStarts = 0, flagged = 0, flaggedElsewhere = 0;
    tc.ForEachFed([&](const Morx::FedGlyph& fed) {
        if (fed.glyph->box.x == 300) {
            ++rightStarts;
            flagged += fed.gutterLeft;
        } else {
            flaggedElsewhere += fed.gutterLeft;
        }
    });
    EXPECT_EQ(rightStarts, 60);
    EXPECT_GE(flagged, 58);
    EXPECT_EQ(flaggedElsewhere, 0);

    Morx::TextCollector words;
    for (const wchar_t ch : std::wstring(L"a b  c")) Put(words, ch, 0, 0);
    std::wstring next, nonSpace;
    words.ForEachFed([&](const Morx::FedGlyph& fed) {
        next += fed.nextChar ? fed.nextChar : L'0';
        nonSpace += fed.nextNonSpaceChar ? fed.nextNonSpaceChar : L'0';
    });
    EXPECT_EQ(next, L" b  c0");
    EXPECT_EQ(nonSpace, L"bccc00");

    // The same along a list the order repair changed: its order, not the
    // order the characters came in.
    const std::wstring line = L"ab c  d e";
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "first two drawn swapped" : "drawn in order");
        Morx::TextCollector repaired;
        for (std::size_t k = 0; k < line.size(); ++k) {
            const std::size_t i = swapped && k < 2 ? 1 - k : k;
            Put(repaired, line[i], 6.0 * double(i), 50, 6, 9);
        }
        repaired.OrderGlyphs();
        std::wstring order, following, ahead;
        repaired.ForEachFed([&](const Morx::FedGlyph& fed) {
            order += fed.glyph->character;
            following += fed.nextChar ? fed.nextChar : L'0';
            ahead += fed.nextNonSpaceChar ? fed.nextNonSpaceChar : L'0';
        });
        EXPECT_EQ(order, line);
        EXPECT_EQ(following, L"b c  d e0");
        EXPECT_EQ(ahead, L"ccdddee00");
        EXPECT_EQ(repaired.Glyphs()[0].character, swapped ? L'b' : L'a');
    }
}

TEST(TextCollector, EachCharacterKeepsItsFontAfterTheCallerLetsGo)
{
    // Fonts taken in runs, alternating, without one, and one dropped by the
    // caller right after its character: every record still names its own
    // font, the collector holds each font once, and lets go with it.
    struct PlainFont : Morx::Font {};
    std::vector<std::weak_ptr<Morx::Font>> watched;
    {
        Morx::TextCollector tc;
        std::vector<std::shared_ptr<Morx::Font>> fonts;
        for (int k = 0; k < 3; ++k) fonts.push_back(std::make_shared<PlainFont>());
        const int pattern[] = {0, 0, 1, 0, -1, -1, 2, 1, 1, -1, 0, 2};
        std::vector<const Morx::Font*> expected;
        double x = 10;
        for (const int f : pattern) {
            const std::shared_ptr<Morx::Font> font = f < 0 ? nullptr : fonts[std::size_t(f)];
            tc.AddGlyph(L'a', {x, 50, 5, 10}, 0, {{x, 50}, {x + 5, 50}, {x, 40}}, 0, 0xff000000u, font);
            expected.push_back(font.get());
            x += 6;
        }
        {
            std::shared_ptr<Morx::Font> passing = std::make_shared<PlainFont>();
            watched.push_back(passing);
            tc.AddGlyph(L'b', {x, 50, 5, 10}, 0, {{x, 50}, {x + 5, 50}, {x, 40}}, 0, 0xff000000u, passing);
            expected.push_back(passing.get());
        }
        for (const auto& f : fonts) {
            watched.push_back(f);
            EXPECT_EQ(f.use_count(), 2);
        }
        fonts.clear();
        ASSERT_FALSE(watched.front().expired());
        ASSERT_EQ(tc.Glyphs().size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            ASSERT_NE(tc.Glyphs()[k].font, nullptr);
            EXPECT_EQ(tc.Glyphs()[k].font->get(), expected[k]) << k;
        }
        std::vector<const Morx::Font*> fed;
        tc.ForEachFed([&](const Morx::FedGlyph& g) { fed.push_back(g.glyph->font->get()); });
        EXPECT_EQ(fed, expected);
    }
    for (const auto& w : watched) EXPECT_TRUE(w.expired());
}

TEST(TextCollector, SpacesAlignedDownTheLinesOfAFixedPitchFont)
{
    // 60 lines "aaaaaaaaaa bbbbbbbbbb" with their spaces one under another:
    // in Courier the spaces are white and make a gutter before the b's, in
    // a proportional font a single space is ink.
    struct NamedFont : Morx::Font {
        explicit NamedFont(const wchar_t* n) { name = n; }
    };
    for (const wchar_t* fontName : {L"Courier", L"Helvetica"}) {
        const auto font = std::make_shared<NamedFont>(fontName);
        Morx::TextCollector tc;
        for (int line = 0; line < 60; ++line) {
            const double y = 60 + 12.0 * line;
            const std::wstring text = L"aaaaaaaaaa bbbbbbbbbb";
            for (std::size_t k = 0; k < text.size(); ++k) {
                const double x = 100 + 6.0 * double(k);
                tc.AddGlyph(text[k], {x, y, 6, 9}, 0, {{x, y}, {x + 6, y}, {x, y - 9}}, 0, 0xff000000u, font);
            }
        }
        tc.MarkColumnGutters(Morx::Options(), Rect(0, 0, 612, 792), false);
        int flagged = 0, flaggedB = 0;
        tc.ForEachFed([&](const Morx::FedGlyph& fed) {
            flagged += fed.gutterLeft;
            flaggedB += fed.gutterLeft && fed.glyph->box.x == 166;
        });
        const bool fixed = std::wstring(fontName) == L"Courier";
        EXPECT_EQ(flaggedB, fixed ? 60 : 0) << fontName;
        EXPECT_EQ(flagged, flaggedB) << fontName;
    }
}

// Three pages for the gutter grid: two columns of lines with one line
// running across the gutter, a table of six columns with a few cells
// reaching into the next column, and fixed-pitch lines with aligned spaces.
// Their gutter cells, counted and summed by place, are those the grid has
// always found for them.
TEST(TextCollector, GutterCellsOfColumnsTablesAndAlignedSpaces)
{
    struct NamedFont : Morx::Font {
        explicit NamedFont(const wchar_t* n) { name = n; }
    };
    const auto courier = std::make_shared<NamedFont>(L"Courier");
    const auto layout = [&](int which, Morx::TextCollector& tc) {
        const auto put = [&](wchar_t ch, double x, double y, double w, double h, bool fixed) {
            tc.AddGlyph(ch, {x, y, w, h}, 0, {{x, y}, {x + w, y}, {x, y - h}}, 0, 0xff000000u,
                        fixed ? courier : nullptr);
        };
        if (which == 0) {
            for (int line = 0; line < 60; ++line) {
                const double y = 60 + 12.0 * line;
                if (line == 29) {
                    for (int k = 0; k < 90; ++k) put(k % 6 == 5 ? L' ' : L'a' + k % 6, 50 + 6.0 * k, y, 6, 9, false);
                    continue;
                }
                for (const double x0 : {50.0, 300.0})
                    for (int k = 0; k < 38 - (line % 5) * 3; ++k)
                        put(k % 6 == 5 ? L' ' : L'a' + k % 6, x0 + 6.0 * k, y, 6, 9, false);
            }
        } else if (which == 1) {
            for (int row = 0; row < 40; ++row) {
                const double y = 60 + 16.0 * row;
                for (int c = 0; c < 6; ++c) {
                    const int chars = row % 10 == 4 && c == 2 ? 22 : (row * 7 + c * 3) % 5 + 2;
                    for (int k = 0; k < chars; ++k)
                        put(wchar_t(L'0' + (row + k) % 10), 50 + 85.0 * c + 5.0 * k, y, 5, 10, false);
                }
            }
        } else {
            for (int line = 0; line < 60; ++line) {
                const std::wstring text = line % 3 == 2 ? L"aaaaaaaaaa bbbb bbbbb cccccccccccccccc"
                                                        : L"aaaaaaaaaa bbbbbbbbbb cccccccccc dddd";
                for (std::size_t k = 0; k < text.size(); ++k)
                    put(text[k], 100 + 6.0 * double(k), 60 + 12.0 * line, 6, 9, true);
            }
        }
    };
    struct Case {
        int layout;
        bool reduced;
        long long count;
        unsigned long long weighted;
    };
    const Case cases[] = {
        {0, false, 0, 0ull},
        {0, true, 35030, 15657925455ull},
        {1, false, 75360, 20292337920ull},
        {1, true, 75360, 20292337920ull},
        {2, false, 8544, 1688935200ull},
        {2, true, 8544, 1688935200ull},
    };
    for (const Case& c : cases) {
        Morx::TextCollector tc;
        layout(c.layout, tc);
        tc.OrderGlyphs();
        tc.MarkColumnGutters(Morx::Options(), Rect(0, 0, 612, 792), c.reduced);
        ASSERT_NE(tc.Grid(), nullptr);
        const Morx::GutterGrid& g = *tc.Grid();
        long long count = 0;
        unsigned long long weighted = 0;
        for (int x = 0; x <= g.width; ++x)
            for (int y = 0; y <= g.height; ++y)
                if (g.At(x, y) == Morx::GutterGrid::gutter) {
                    ++count;
                    weighted += (unsigned long long)(x) * 1009ull + (unsigned long long)(y);
                }
        EXPECT_EQ(count, c.count) << c.layout << " " << c.reduced;
        EXPECT_EQ(weighted, c.weighted) << c.layout << " " << c.reduced;
    }
}

// The grid's characters are painted a run of touching ones of one row and
// value at a time: over lines of words and spaces in a proportional and a
// fixed-pitch font, kerned and backwards-drawn letters, boxes of negative,
// zero and fractional width, columns one cell apart and two apart, spaces
// drawn over ink and ink over spaces, rotated and off-page characters
// between the letters of a run, the painted cells, the touched rectangle,
// the gutters found from them and the gutter flags equal those of painting
// each character on its own.
TEST(TextCollector, GridPaintedInSpansAsCharacterByCharacter)
{
    struct NamedFont : Morx::Font {
        explicit NamedFont(const wchar_t* n) { name = n; }
    };
    const auto courier = std::make_shared<NamedFont>(L"Courier");
    const auto times = std::make_shared<NamedFont>(L"Times-Roman");
    struct Glyph {
        wchar_t ch;
        double x, y, w;
        int rotation;
        bool fixed;
    };
    using Layout = std::vector<Glyph>;
    std::vector<Layout> layouts;
    // Two columns of running text in both fonts, words 5 or 6 points a letter.
    Layout text;
    for (int line = 0; line < 50; ++line)
        for (const double x0 : {40.0, 320.0}) {
            const double advance = line % 3 == 2 ? 6.0 : 5.0;
            for (int k = 0; k < 45; ++k)
                text.push_back({k % 7 == 6 || (line % 4 == 1 && k % 7 == 5) ? L' ' : wchar_t(L'a' + k % 7),
                                x0 + advance * k, 30.0 + 14.0 * line, advance, 0, line % 3 == 1});
        }
    layouts.push_back(text);
    // One row each: kerned letters, letters drawn right to left, widths
    // below zero, zero and fractional, columns one apart (touching) and two
    // apart (not), spaces over ink and ink over spaces, a rotated and an
    // off-page character inside a run, rows sharing a truncated baseline.
    layouts.push_back({{L'a', 100, 50, 5, 0, false},    {L'b', 103, 50, 5, 0, false},   {L'c', 106.5, 50, 5, 0, false},
                       {L'd', 140, 60, 5, 0, false},    {L'e', 134, 60, 5, 0, false},   {L'f', 128, 60, 5, 0, false},
                       {L'g', 200, 70, -3, 0, false},   {L'h', 205, 70, 0, 0, false},   {L'i', 205.5, 70, 0.4, 0, false},
                       {L'j', 210, 70, 4, 0, false},    {L'k', 216, 70, 4, 0, false},   {L'l', 223, 70, 4, 0, false},
                       {L' ', 100, 80, 20, 0, false},   {L'm', 104, 80, 5, 0, false},   {L' ', 106, 80, 5, 0, false},
                       {L'n', 110, 80, 5, 0, false},    {L' ', 111, 80, 5, 0, true},    {L' ', 116, 80, 5, 0, true},
                       {L'o', 150, 90, 5, 0, false},    {L'p', 155, 90, 5, 90, false},  {L'q', 160, 90, 5, 0, false},
                       {L'r', 165, 90, 5, 0, false},    {L's', 170, 5000, 5, 0, false}, {L't', 175, 90, 5, 0, false},
                       {L'u', 180, 90.2, 5, 0, false},  {L'v', 185, 90.9, 5, 0, false}, {L'w', 190, 91, 5, 0, false},
                       {L'x', 610, 100, 5, 0, false},   {L'y', 605, 100, 5, 0, false},  {L'z', -2, 100, 5, 0, false},
                       {L'A', 0, 100, 5, 0, false},     {L' ', 5, 100, 5, 0, false},    {L' ', 10, 100, 5, 0, false},
                       {L'B', 15, 100, 5, 180, false},  {L'C', 20, 100, 5, 0, false},   {L'D', 20, 100, 5, 0, false}});
    // Generated rows: runs of letters and spaces at varying advances,
    // overlaps and gaps, both fonts.
    Layout mixed;
    unsigned v = 12345;
    const auto next = [&v](unsigned n) { return (v = v * 1103515245u + 12345u) / 65536u % n; };
    for (int line = 0; line < 40; ++line) {
        double x = 20 + next(30);
        const double y = 40 + 17.0 * line + 0.25 * next(4);
        while (x < 580) {
            const double w = 2 + 0.5 * next(12);
            mixed.push_back({next(5) == 0 ? L' ' : L'a', x, y, w, next(23) == 0 ? 90 : 0, line % 2 == 0});
            x += w + (next(4) == 0 ? 1.0 * next(4) - 1.5 : 0.0);
        }
    }
    layouts.push_back(mixed);
    struct Snapshot {
        std::string cells, fed;
        int minCol, maxCol, minRow, maxRow;
    };
    const auto snapshot = [&](const Layout& layout, int spaceLevel, bool spans, bool analyse) {
        Morx::TextCollector tc;
        for (const Glyph& g : layout)
            tc.AddGlyph(g.ch, {g.x, g.y, g.w, 10}, g.rotation, {{g.x, g.y}, {g.x + g.w, g.y}, {g.x, g.y - 10}}, 0,
                        0xff000000u, g.fixed ? std::shared_ptr<Morx::Font>(courier) : times);
        tc.rasterInSpans = spans;
        tc.analyseGutters = analyse;
        Morx::Options options;
        options.MiscIntD = spaceLevel;
        options.MiscIntC = 3;
        tc.OrderGlyphs();
        tc.MarkColumnGutters(options, Rect(0, 0, 612, 792), false);
        Snapshot out;
        const Morx::GutterGrid& g = *tc.Grid();
        for (int x = 0; x < g.width + 5; ++x)
            for (int y = 0; y < g.height + 5; ++y) out.cells += char('0' + g.At(x, y));
        tc.ForEachFed([&](const Morx::FedGlyph& f) { out.fed += f.gutterLeft ? 'L' : '.'; });
        out.minCol = g.minCol, out.maxCol = g.maxCol, out.minRow = g.minRow, out.maxRow = g.maxRow;
        return out;
    };
    for (std::size_t k = 0; k < layouts.size(); ++k)
        for (const int spaceLevel : {0, 2})
            for (const bool analyse : {false, true}) {
                const Snapshot a = snapshot(layouts[k], spaceLevel, true, analyse);
                const Snapshot b = snapshot(layouts[k], spaceLevel, false, analyse);
                const std::string where = std::to_string(k) + " " + std::to_string(spaceLevel) + " " +
                                          std::to_string(analyse);
                EXPECT_TRUE(a.cells == b.cells) << where;
                EXPECT_EQ(a.fed, b.fed) << where;
                EXPECT_EQ(std::vector<int>({a.minCol, a.maxCol, a.minRow, a.maxRow}),
                          std::vector<int>({b.minCol, b.maxCol, b.minRow, b.maxRow}))
                    << where;
                EXPECT_NE(a.cells.find(analyse ? '3' : '4'), std::string::npos) << where;
            }
    // The first layout finds its gutter between the columns.
    EXPECT_NE(snapshot(layouts[0], 2, true, true).cells.find('2'), std::string::npos);
}

// Grids reuse the cells of the grid before them on their thread, which
// clears only the rectangle that one touched: a run of pages of other
// sizes (other column lengths) and other places of text, each gives the
// cells and gutter flags it gives on a thread of its own.
TEST(TextCollector, GridCellsDoNotDependOnEarlierPages)
{
    struct Page {
        double width, height, x0, y0;
        int rows, columns;
    };
    const Page pages[] = {
        {900, 1200, 60, 80, 60, 8},  {300, 400, 20, 30, 20, 3}, {612, 792, 200, 300, 25, 4},
        {1000, 500, 500, 40, 25, 5}, {612, 792, 40, 40, 45, 6},
    };
    const auto snapshot = [](const Page& p) {
        Morx::TextCollector tc;
        for (int row = 0; row < p.rows; ++row)
            for (int c = 0; c < p.columns; ++c) {
                const int chars = (row * 7 + c * 3) % 5 + 2 + (row % 9 == 4 && c == 1 ? 12 : 0);
                for (int k = 0; k < chars; ++k)
                    Put(tc, k == 3 ? L' ' : wchar_t(L'0' + (row + k) % 10), p.x0 + 85.0 * c + 5.0 * k,
                        p.y0 + 16.0 * row);
            }
        tc.OrderGlyphs();
        tc.MarkColumnGutters(Morx::Options(), Rect(0, 0, p.width, p.height), false);
        return GridAndGutterFlags(tc);
    };
    std::vector<std::string> alone;
    for (const Page& p : pages) {
        std::thread t([&] { alone.push_back(snapshot(p)); });
        t.join();
    }
    ASSERT_NE(alone[0].find('2'), std::string::npos);
    std::vector<std::string> inTurn;
    std::thread t([&] {
        for (int round = 0; round < 2; ++round)
            for (const Page& p : pages) inTurn.push_back(snapshot(p));
    });
    t.join();
    for (std::size_t k = 0; k < inTurn.size(); ++k) EXPECT_TRUE(inTurn[k] == alone[k % alone.size()]) << k;
}

TEST(TextCollector, EmptyPage)
{
    Morx::TextCollector tc;
    tc.OrderGlyphs();
    tc.MarkColumnGutters(Morx::Options(), Rect(0, 0, 612, 792), false);
    ASSERT_NE(tc.Grid(), nullptr);
    EXPECT_FALSE(tc.Grid()->IsTouched());
    EXPECT_EQ(tc.Grid()->minCol, 612);
    int fed = 0;
    tc.ForEachFed([&](const Morx::FedGlyph&) { ++fed; });
    EXPECT_EQ(fed, 0);
    EXPECT_EQ(Morx::TextCollector::ReverseAngle(90), 270);
    EXPECT_EQ(Morx::TextCollector::ReverseAngle(-90), 90);
    EXPECT_EQ(Morx::TextCollector::ReverseAngle(720), 0);
}

TEST(TextCollector, HostilePagesStayWithinMemory)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const auto result = Tavro::Test::RunLimited(
        [&] {
            // A 200-inch page: no gutter analysis, with a warning.
            Morx::TextCollector big;
            for (int i = 0; i < 1000; ++i) Put(big, L'x', 10.0 * i, 14000);
            big.MarkColumnGutters(Morx::Options(), Rect(0, 0, 14400, 14400), false);
            if (big.Grid() != nullptr || big.Warnings().empty()) return 1;
            // Boxes that are not numbers or reach anywhere, on pages that
            // are not.
            Morx::TextCollector odd;
            for (const double v : {nan, inf, -inf, 1e300, -1e300, 3e9}) {
                Put(odd, L'a', v, 100);
                Put(odd, L'b', 100, v);
                Put(odd, L'c', 100, 100, v, v);
                Put(odd, L'd', 100, 100, 5, 10, std::numeric_limits<int>::min());
            }
            odd.OrderGlyphs();
            for (const double side : {nan, inf, -1.0, 1e12, 612.0}) {
                odd.MarkColumnGutters(Morx::Options(), Rect(0, 0, side, side), true);
                int fed = 0;
                odd.ForEachFed([&](const Morx::FedGlyph&) { ++fed; });
                if (fed != 24) return 2;
            }
            // A bottom-up page of 300 lines of 300 characters ends top down.
            Morx::TextCollector upward;
            for (int line = 0; line < 300; ++line)
                for (int k = 0; k < 300; ++k) Put(upward, L'a', 2.0 * k, 3000 - 10.0 * line, 2, 8);
            upward.OrderGlyphs();
            upward.MarkColumnGutters(Morx::Options(), Rect(0, 0, 612, 3100), false);
            const auto ordered = upward.Ordered();
            for (std::size_t k = 1; k < ordered.size(); ++k)
                if (ordered[k - 1]->box.y > ordered[k]->box.y) return 3;
            return ordered.size() == 90000 ? 0 : 4;
        },
        {256ull << 20, 20});
    EXPECT_TRUE(result.WithinLimits({256ull << 20, 20})) << result.Describe();
}



// The run marker passes the columns that have ink in every block of half
// its shortest run: over two columns joined by lines across both (gutter
// runs with ink above and below them), ragged and tabular text, generated
// rows with gaps, pages so short that the shortest run is a row or none,
// and damaged boxes, the cells and the gutter flags equal those of walking
// every column, and some columns are passed.
TEST(TextCollector, ColumnsWithoutLongRunsPassedAsWalked)
{
    struct Glyph {
        wchar_t ch;
        double x, y, w;
        int rotation;
    };
    struct Page {
        std::vector<Glyph> glyphs;
        double width, height;
    };
    std::vector<Page> pages;
    // Two ragged columns with a line across both at a few places.
    for (const int across : {-1, 0, 12, 29, 47}) {
        Page p{{}, 612, 792};
        for (int line = 0; line < 60; ++line) {
            const double y = 40 + 12.0 * line;
            if (line == across || (across == 12 && line == 13)) {
                for (int k = 0; k < 90; ++k) p.glyphs.push_back({k % 6 == 5 ? L' ' : L'a', 50 + 6.0 * k, y, 6, 0});
                continue;
            }
            for (const double x0 : {50.0, 300.0})
                for (int k = 0; k < 38 - (line % 5) * 3; ++k)
                    p.glyphs.push_back({k % 6 == 5 ? L' ' : L'b', x0 + 6.0 * k, y, 6, 0});
        }
        pages.push_back(p);
    }
    // Two columns with wide line spacing (blank bands about as long as the
    // longest a run crosses), and a page with a long blank band between
    // its paragraphs and a page number below.
    for (int spacing = 30; spacing <= 44; spacing += 2) {
        Page p{{}, 612, 792};
        for (double y = 40; y < 760; y += spacing)
            for (const double x0 : {50.0, 300.0})
                for (int k = 0; k < 38 - int(y) % 4; ++k)
                    p.glyphs.push_back({k % 6 == 5 ? L' ' : L'd', x0 + 6.0 * k, y, 6, 0});
        pages.push_back(p);
    }
    for (const double gap : {60.0, 200.0, 400.0}) {
        Page p{{}, 612, 792};
        for (int line = 0; line < 30; ++line) {
            const double y = 40 + 12.0 * line + (line >= 20 ? gap : 0.0);
            if (y > 700) break;
            for (const double x0 : {50.0, 300.0})
                for (int k = 0; k < 36 - (line % 4) * 2; ++k)
                    p.glyphs.push_back({k % 7 == 6 ? L' ' : L'e', x0 + 6.0 * k, y, 6, 0});
        }
        p.glyphs.push_back({L'7', 300, 760, 6, 0});
        pages.push_back(p);
    }
    // A table of short numbers.
    {
        Page p{{}, 612, 792};
        for (int row = 0; row < 40; ++row)
            for (int c = 0; c < 6; ++c) {
                const int chars = row % 10 == 4 && c == 2 ? 22 : (row * 7 + c * 3) % 5 + 2;
                for (int k = 0; k < chars; ++k)
                    p.glyphs.push_back({wchar_t(L'0' + (row + k) % 10), 50 + 85.0 * c + 5.0 * k, 60 + 16.0 * row, 5, 0});
            }
        pages.push_back(p);
    }
    // Generated rows with gaps, some pages short, one with damaged boxes.
    unsigned v = 777;
    const auto next = [&v](unsigned n) { return (v = v * 1103515245u + 12345u) / 65536u % n; };
    for (const double height : {792.0, 792.0, 300.0, 30.0, 9.0, 4.0}) {
        Page p{{}, 612, height};
        const int lines = std::max(1, int(height / 14));
        for (int line = 0; line < lines; ++line) {
            double x = 20 + next(40);
            const double y = 6 + 14.0 * line + 0.5 * next(3);
            while (x < 590) {
                const double w = 2 + 0.5 * next(12);
                const bool gap = next(7) == 0;
                p.glyphs.push_back({next(5) == 0 ? L' ' : L'c', x, y, w, next(29) == 0 ? 90 : 0});
                x += w + (gap ? 10.0 + next(60) : 0.0);
            }
        }
        pages.push_back(p);
    }
    {
        Page p = pages[1];
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t k = 0; k < p.glyphs.size(); k += 37) p.glyphs[k].x = k % 2 ? nan : -1e12;
        for (std::size_t k = 5; k < p.glyphs.size(); k += 41) p.glyphs[k].w = k % 2 ? -4 : 1e9;
        for (std::size_t k = 9; k < p.glyphs.size(); k += 43) p.glyphs[k].y = k % 2 ? 5000 : -3;
        pages.push_back(p);
    }
    const auto snapshot = [](const Page& p, bool pass, bool reduced, int threshold, int spaces, int& passed) {
        Morx::TextCollector tc;
        for (const Glyph& g : p.glyphs)
            tc.AddGlyph(g.ch, {g.x, g.y, g.w, 10}, g.rotation, {{g.x, g.y}, {g.x + g.w, g.y}, {g.x, g.y - 10}}, 0,
                        0xff000000u, nullptr);
        tc.passShortRunColumns = pass;
        Morx::Options options;
        options.MiscIntC = threshold;
        options.MiscIntD = spaces;
        tc.OrderGlyphs();
        tc.MarkColumnGutters(options, Rect(0, 0, p.width, p.height), reduced);
        std::string out;
        const Morx::GutterGrid& g = *tc.Grid();
        for (int x = 0; x < g.width + 5; ++x)
            for (int y = 0; y < g.height + 5; ++y) out += char('0' + g.At(x, y));
        tc.ForEachFed([&](const Morx::FedGlyph& f) { out += f.gutterLeft ? 'L' : '.'; });
        passed = g.passedColumns;
        return out;
    };
    int passedTotal = 0, withGutters = 0;
    for (std::size_t k = 0; k < pages.size(); ++k)
        for (const bool reduced : {false, true})
            for (const int threshold : {0, 3, 6})
                for (const int spaces : {0, 2}) {
                    int passed = 0, walked = 0;
                    const std::string a = snapshot(pages[k], true, reduced, threshold, spaces, passed);
                    const std::string b = snapshot(pages[k], false, reduced, threshold, spaces, walked);
                    EXPECT_TRUE(a == b) << k << " " << reduced << " " << threshold << " " << spaces;
                    EXPECT_EQ(walked, 0);
                    passedTotal += passed;
                    if (b.find('2') != std::string::npos) ++withGutters;
                }
    EXPECT_GT(passedTotal, 1000);
    EXPECT_GT(withGutters, 20);
}

// The rows with ink, taken from the painted ink spans, and the column
// settling in the widest vector steps, against the scan of every touched
// cell and the narrower steps: letters whose cells later spaces paint over
// in full or in part, spaces painted first, rows of spaces alone, rows one
// to three points apart (their cells shared), widths below zero, a table,
// generated rows, and pages of 1 to 6 lines (columns of 4 to 74 rows, about
// one vector step); each with and without spans and at both space levels.
TEST(TextCollector, InkedRowsAndWideSettlingAsTheReferenceWalks)
{
    struct Glyph {
        wchar_t ch;
        double x, y, w;
    };
    using Layout = std::vector<Glyph>;
    std::vector<Layout> layouts;
    layouts.push_back({{L'a', 100, 50, 5},      {L' ', 99, 50, 8},       {L'b', 200, 80, 5},      {L'c', 205, 80, 5},
                       {L' ', 199, 80, 6},      {L' ', 300, 120, 5},     {L'd', 302, 120, 2},     {L' ', 100, 200, 30},
                       {L'e', 100, 201, 5},     {L' ', 100, 201, 9},     {L'f', 100, 203, 5},     {L'g', 150, 300, -2},
                       {L' ', 149, 300, 1},     {L'h', 400, 700, 5},     {L' ', 398, 701, 12},    {L'i', 420, 760, 5},
                       {L'j', 150.5, 400, 0.2}, {L' ', 150.7, 400, 3},   {L'k', 250.2, 500, 0.3}, {L' ', 250.4, 500, 4},
                       {L' ', 254.5, 500, 4}});
    Layout table;
    for (int row = 0; row < 45; ++row)
        for (int c = 0; c < 6; ++c)
            for (int k = 0; k < (row * 5 + c) % 6 + 2; ++k) {
                const double x = 40 + 90.0 * c + 5.0 * k, y = 30 + 16.0 * row;
                table.push_back({wchar_t(L'0' + k), x, y, 5});
                if (row % 7 == 3) table.push_back({L' ', x - 1, y, 7});
            }
    layouts.push_back(table);
    Layout mixed;
    unsigned v = 4242;
    const auto next = [&v](unsigned n) { return (v = v * 1103515245u + 12345u) / 65536u % n; };
    for (int line = 0; line < 70; ++line) {
        double x = 20 + next(30);
        const double y = 20 + 10.0 * line + next(4);
        while (x < 580) {
            const double w = next(9) == 0 ? -1.0 * next(4) : 1 + 0.5 * next(12);
            mixed.push_back({next(3) == 0 ? L' ' : L'a', x, y, w});
            x += std::max(w, 0.5) + (next(5) == 0 ? 1.0 * next(9) - 3.0 : 0.0);
        }
    }
    layouts.push_back(mixed);
    for (int lines = 1; lines <= 6; ++lines) {
        Layout few;
        for (int line = 0; line < lines; ++line)
            for (int k = 0; k < 40 + 9 * line; ++k)
                few.push_back({k % 6 == 5 || (line == lines - 1 && k % 4 == 1) ? L' ' : L'x', 60 + 6.0 * k,
                               300 + 14.0 * line, 6});
        layouts.push_back(few);
    }
    struct Way {
        bool fromSpans, widest;
    };
    const auto snapshot = [](const Layout& layout, Way way, bool spans, int spaceLevel) {
        Morx::TextCollector tc;
        for (const Glyph& g : layout) Put(tc, g.ch, g.x, g.y, g.w);
        tc.inkedRowsFromSpans = way.fromSpans;
        tc.widestSettling = way.widest;
        tc.rasterInSpans = spans;
        Morx::Options options;
        options.MiscIntC = 2;
        options.MiscIntD = spaceLevel;
        tc.OrderGlyphs();
        tc.MarkColumnGutters(options, Rect(0, 0, 612, 792), false);
        return GridAndGutterFlags(tc);
    };
    for (std::size_t k = 0; k < layouts.size(); ++k)
        for (const bool spans : {true, false})
            for (const int spaceLevel : {0, 2}) {
                const std::string reference = snapshot(layouts[k], {false, false}, spans, spaceLevel);
                // Blank rows on every page but the one of one line.
                EXPECT_EQ(reference.find('3') != std::string::npos, k != 3) << k;
                for (const Way way : {Way{true, false}, Way{false, true}, Way{true, true}})
                    EXPECT_TRUE(snapshot(layouts[k], way, spans, spaceLevel) == reference)
                        << k << " " << spans << " " << spaceLevel << " " << way.fromSpans << way.widest;
            }
}

// A Brahmic vowel sign drawn left of its consonant cluster (as shaping
// shows it) comes after the cluster in reading order; text drawn in reading
// order by a maker that does not shape, and replacement text, stay.
TEST(TextCollector, PreBaseVowelSignsIntoReadingOrder)
{
    struct Case {
        std::wstring drawn;  // left to right, 6 points apart
        std::wstring read;
        std::size_t replacedFrom, replacedTo;  // records of replacement text
    };
    const Case cases[] = {
        // हिन्दी and स्थित कहिए as shaped: each i sign before its cluster.
        {L"\u093F\u0939\u0928\u094D\u0926\u0940", L"\u0939\u093F\u0928\u094D\u0926\u0940", 0, 0},
        {L"\u093F\u0938\u094D\u0925\u0924 \u0915\u093F\u0939\u090F", L"\u0938\u094D\u0925\u093F\u0924 \u0915\u0939\u093F\u090F",
         0, 0},
        // A nukta and a joiner after the virama stay in the cluster.
        {L"\u093F\u0921\u093C\u094D\u200D\u092F", L"\u0921\u093C\u094D\u200D\u092F\u093F", 0, 0},
        // Bengali e before its consonant.
        {L" \u09C7\u0995\u09BE", L" \u0995\u09C7\u09BE", 0, 0},
        // Drawn as read: किताब कि (one sign ends a word) stays.
        {L"\u0915\u093F\u0924\u093E\u092C \u0915\u093F", L"\u0915\u093F\u0924\u093E\u092C \u0915\u093F", 0, 0},
        // Only signs that follow consonants: nothing shows how it was drawn.
        {L"\u0915\u093F\u0939\u090F", L"\u0915\u093F\u0939\u090F", 0, 0},
        // An ActualText span's text is in reading order.
        {L"\u093F\u0939", L"\u093F\u0939", 0, 2},
    };
    for (const Case& c : cases) {
        Morx::TextCollector tc;
        for (std::size_t i = 0; i < c.drawn.size(); ++i) Put(tc, c.drawn[i], 100 + 6.0 * double(i), 50);
        tc.MarkReplacementText(c.replacedFrom, c.replacedTo);
        tc.OrderGlyphs();
        EXPECT_EQ(Text(tc), c.read) << c.drawn.size();
        // The line still runs left to right, over the same extent.
        const auto ordered = tc.Ordered();
        for (std::size_t i = 1; i < ordered.size(); ++i) EXPECT_LE(ordered[i - 1]->box.x, ordered[i]->box.x);
        EXPECT_DOUBLE_EQ(ordered.front()->box.x, 100);
    }
    // A sign that is a unit of one glyph's text (a ligature of क and ि)
    // stands where that text puts it, also on a page drawn as shown.
    {
        Morx::TextCollector tc;
        const std::wstring drawn = L"\u093F\u0939 \u0915\u093F\u0924";
        for (std::size_t i = 0; i < drawn.size(); ++i) Put(tc, drawn[i], 100 + 6.0 * double(i), 50);
        tc.MarkGlyphUnits(3, 5);
        tc.OrderGlyphs();
        EXPECT_EQ(Text(tc), L"\u0939\u093F \u0915\u093F\u0924");
    }
    // A sign whose consonant lies on another line stays.
    Morx::TextCollector tc;
    Put(tc, L' ', 94, 50);
    Put(tc, 0x093F, 100, 50);
    Put(tc, 0x0939, 100, 80);
    tc.OrderGlyphs();
    EXPECT_EQ(Text(tc), L" \u093F\u0939");
}

namespace {

TEST(TextCollector, RightToLeftSpanTextIsGivenOutFromTheRight)
{
    // A span's characters in drawing order at their x: a right-to-left text
    // goes out from the rightmost record leftwards (the later of two at one
    // place first); one with a left-to-right letter, or on two lines, stays.
    struct Case {
        const char* name;
        std::vector<std::pair<wchar_t, double>> records;
        double secondLine;  // y of the last record (50: the same line)
        std::wstring shown;  // characters by ascending x, ties in record order
    };
    const Case cases[] = {
        // bet, dagesh, qamats: a point drawn at 30, then the letter back at 20
        {"drawn back", {{0x5D1, 30}, {0x5BC, 20}, {0x5B8, 25}}, 50, L"\u05B8\u05BC\u05D1"},
        {"drawn left to right", {{0x5D0, 20}, {0x5D1, 26}}, 50, L"\u05D1\u05D0"},
        {"one place", {{0x5D1, 20}, {0x5B8, 20}}, 50, L"\u05B8\u05D1"},
        {"a Latin letter", {{0x5D0, 20}, {L'a', 26}}, 50, L"\u05D0a"},
        {"two lines", {{0x5D0, 20}, {0x5D1, 26}}, 80, L"\u05D0\u05D1"},
    };
    for (const Case& c : cases) {
        Morx::TextCollector tc;
        for (std::size_t k = 0; k < c.records.size(); ++k)
            Put(tc, c.records[k].first, c.records[k].second, k + 1 == c.records.size() ? c.secondLine : 50, 3);
        tc.ShowSpanRightToLeft(0, tc.Size());
        std::vector<std::size_t> order(tc.Size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return tc.Glyphs()[a].box.x < tc.Glyphs()[b].box.x; });
        std::wstring got;
        for (std::size_t k : order) got += tc.Glyphs()[k].character;
        EXPECT_EQ(got, c.shown) << c.name;
    }
}

TEST(TextCollector, GlyphUnitsOfRightToLeftTextAreShownRightToLeft)
{
    // One glyph's text spread over its box from the left: a text that
    // begins with a right-to-left letter is turned, any other stays.
    struct Case {
        std::wstring units;
        std::wstring shown;
    };
    const Case cases[] = {
        {L"\u0644\u0627", L"\u0627\u0644"},              // lam-alef
        {L"\u05D1\u05BC\u05B8", L"\u05B8\u05BC\u05D1"},  // bet with dagesh and qamats
        {L"(\u05D0", L"(\u05D0"},
        {L"1\u05D0", L"1\u05D0"},
        {L"fi", L"fi"},
    };
    for (const Case& c : cases) {
        Morx::TextCollector tc;
        Put(tc, L'x', 10, 50);
        for (std::size_t k = 0; k < c.units.size(); ++k) Put(tc, c.units[k], 20 + 3.0 * double(k), 50, 3);
        tc.MarkGlyphUnits(1, tc.Size());
        std::wstring got;
        for (std::size_t k = 1; k < tc.Size(); ++k) got += tc.Glyphs()[k].character;
        EXPECT_EQ(got, c.shown) << int(c.units[0]);
        EXPECT_EQ(tc.Glyphs()[0].character, L'x');
    }
}

}  // namespace

// Three columns drawn one after the other, their lines read across the page
// in the fallback order: a vowel sign of no advance (Devanagari ै, Thai ่,
// a Hebrew point) stays after its letter though the space after it was
// moved back a little past the sign.
TEST(TextCollector, MarkStaysWithItsLetterWhenLinesAreSortedAcrossColumns)
{
    struct Case {
        wchar_t letter, mark;
    };
    const Case cases[] = {{0x0939, 0x0948}, {0x0E01, 0x0E48}, {0x05DE, 0x05B4}};
    for (const Case& c : cases) {
        Morx::TextCollector tc;
        const int columns = 3, lines = 40;
        for (int col = 0; col < columns; ++col)
            for (int line = 0; line < lines; ++line) {
                double x = 50 + 180.0 * col;
                const double y = 100 + 12.0 * line;
                for (int word = 0; word < 4; ++word) {
                    Put(tc, L'a', x, y, 6);
                    Put(tc, c.letter, x + 6, y, 6);
                    Put(tc, c.mark, x + 12, y, 0);
                    Put(tc, L' ', x + 11.9, y, 3);
                    x += 15;
                }
            }
        tc.OrderGlyphs();
        const std::wstring text = Text(tc);
        ASSERT_EQ(text.size(), std::size_t(columns * lines * 4 * 4));
        const std::wstring cluster = std::wstring(1, c.letter) + c.mark + L' ';
        std::size_t found = 0;
        for (std::size_t at = text.find(cluster); at != std::wstring::npos; at = text.find(cluster, at + 1)) ++found;
        EXPECT_EQ(found, std::size_t(columns * lines * 4)) << int(c.letter);
        // The lines read across: the first line of each column, then the second.
        EXPECT_EQ(tc.Ordered()[16]->box.x, 230) << int(c.letter);
    }
}

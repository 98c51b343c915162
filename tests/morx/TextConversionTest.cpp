// Plain text of selected areas: pages, line breaks, the padded grid
// columns and their cut, the rich text and the delimited values of a
// selection.

#include "morx/TextConversion.h"

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "TextPagesFixture.h"
#include "morx/layout/TextToken.h"

namespace {

namespace Morx = Corvane::Morx;
using Tavro::Test::CodeOf;
using Tavro::Test::TextLinesDocument;

// Selected text tokens of one grid walk: (row, column, text) each.
struct GridCell {
    int row, column;
    std::wstring text;
};

std::wstring GridText(const std::vector<GridCell>& cells, const std::vector<unsigned>& widths)
{
    std::vector<std::unique_ptr<Morx::TextToken>> tokens;
    for (const GridCell& c : cells) {
        auto t = std::make_unique<Morx::TextToken>(0, 10, 0, 10, false);
        for (wchar_t ch : c.text) t->AddCharBack(ch, 0, 0, {}, false);
        t->row = c.row;
        t->column = c.column;
        t->use = true;
        if (!tokens.empty()) tokens.back()->next = t.get();
        tokens.push_back(std::move(t));
    }
    std::wstring out;
    bool pageText = false;
    Morx::AppendGridText(tokens.empty() ? nullptr : tokens.front().get(), widths, L"\n", out, pageText);
    return out;
}

TEST(MorxTextConversion, GridColumnsStartAfterTheWidthsBeforeThem)
{
    // Columns 1, 2 and 3 of widths 5, 7 and 4.
    const std::vector<unsigned> widths{0, 5, 7, 4};
    EXPECT_EQ(GridText({{0, 1, L"aaaaa"}, {0, 2, L"bb"}, {0, 3, L"cccc"}, {1, 3, L"dd"}, {3, 1, L"e"}, {3, 1, L"f"}},
                       widths),
              L"aaaaa   bb        cccc\n" + std::wstring(18, L' ') + L"dd\nef");
    // A column far right is cut where every line is.
    const std::wstring cut = GridText({{0, 1, L"x"}, {0, 2, L"far"}}, {0, 100000});
    EXPECT_EQ(cut.size(), Morx::kMaxTextLineColumns);
    EXPECT_EQ(GridText({{0, 1, std::wstring(5000, L'y')}}, widths).size(), Morx::kMaxTextLineColumns);
}

TEST(MorxTextConversion, ChainRowsJoinTokensThatTouch)
{
    // (x1, x2, row, text): a word cut in two tokens, a word after a gap, the
    // next row.
    struct Piece {
        float x1, x2;
        int row;
        const wchar_t* text;
    };
    const Piece pieces[] = {{72, 86, 0, L"Q"}, {86, 120, 0, L"uick"}, {125, 160, 0, L"brown"}, {72, 90, 1, L"next"}};
    std::vector<std::unique_ptr<Morx::TextToken>> tokens;
    for (const Piece& p : pieces) {
        auto t = std::make_unique<Morx::TextToken>(p.x1, p.x2, 100 + 20.0f * float(p.row), 90, false);
        for (const wchar_t* c = p.text; *c; ++c) t->AddCharBack(*c, 0, 0, {}, false);
        t->row = p.row;
        t->use = true;
        t->fontSize = 9;
        if (!tokens.empty()) tokens.back()->next = t.get();
        tokens.push_back(std::move(t));
    }
    std::wstring out;
    bool pageText = false;
    Morx::AppendChainText(tokens.front().get(), L"\n", out, pageText);
    EXPECT_EQ(out, L"Quick brown\nnext");
    EXPECT_TRUE(pageText);
}

TEST(MorxTextConversion, JustifiedLineInGridColumnsIsOneRunOfWords)
{
    // Lines of 10-point text 12 points apart between x 54 and 288; the
    // middle row (its grid columns from its wide spaces) as given. Grid
    // column 1 is 24 wide: columns 2, 3 and 4 start at 27, 30 and 33.
    struct Piece {
        float x1, x2;
        int column;
        const wchar_t* text;
    };
    struct Case {
        const char* name;
        std::vector<Piece> middle;
        bool fullAbove, fullBelow;  // a full line of one piece, else a short one
        std::wstring expected;      // the middle line
    };
    const std::wstring full = L"aaaaaaaaaaaaaaaaaaaaaaaa";
    const Case cases[] = {
        {"justified, spaces of one width",
         {{54, 96, 1, L"κείμενο."}, {116, 173, 2, L"Ξεσκεπάζω"}, {193, 210, 3, L"την"}, {230, 288, 4, L"ψυχοφθόρα"}},
         true, false, L"κείμενο. Ξεσκεπάζω την ψυχοφθόρα"},
        {"two pieces between full lines", {{54, 96, 1, L"one"}, {230, 288, 4, L"two"}}, true, true, L"one two"},
        // Cells, not one line: padded to their columns as before.
        {"gaps of different widths", {{54, 96, 1, L"a"}, {116, 173, 2, L"b"}, {230, 288, 4, L"c"}}, true, true,
         std::wstring(L"a") + std::wstring(26, L' ') + L"b" + std::wstring(5, L' ') + L"c"},
        {"two pieces, one full line beside", {{54, 96, 1, L"one"}, {230, 288, 4, L"two"}}, true, false,
         std::wstring(L"one") + std::wstring(30, L' ') + L"two"},
        {"no full line beside", {{54, 96, 1, L"p"}, {116, 173, 2, L"q"}, {178, 235, 3, L"r"}}, false, false,
         std::wstring(L"p") + std::wstring(26, L' ') + L"q  r"},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<Morx::TextToken>> tokens;
        const auto add = [&](float x1, float x2, int row, int column, const std::wstring& text) {
            const float y = 100 + 12.0f * float(row);
            auto t = std::make_unique<Morx::TextToken>(x1, x2, y, y - 10, false);
            for (wchar_t ch : text) t->AddCharBack(ch, 0, 0, {}, false);
            t->x1 = x1;
            t->x2 = x2;
            t->row = row;
            t->column = column;
            t->fontSize = 10;
            t->use = true;
            if (!tokens.empty()) tokens.back()->next = t.get();
            tokens.push_back(std::move(t));
        };
        add(54, c.fullAbove ? 288 : 150, 0, 1, full);
        for (const Piece& p : c.middle) add(p.x1, p.x2, 1, p.column, p.text);
        add(54, c.fullBelow ? 288 : 150, 2, 1, full);
        std::wstring out;
        bool pageText = false;
        Morx::AppendGridText(tokens.front().get(), {0, unsigned(full.size()), 0, 0, 0}, L"\n", out, pageText);
        EXPECT_EQ(out, full + L"\n" + c.expected + L"\n" + full) << c.name;
    }
}

class MorxTextDocument : public Tavro::Test::MorxStarted {};

TEST_F(MorxTextDocument, SelectionsOnTwoPagesAndTheLineBreakChoices)
{
    TextLinesDocument doc({{L"p1"}, {L"page two", L"second line"}, {L"p3"}, {L"p4"}, {L"page five"}});
    std::wstring out = L"kept";
    EXPECT_EQ(CodeOf([&] { doc.ConvertToTXT(out, nullptr); }), "Morx::operationNotAvailable");
    EXPECT_EQ(out, L"kept");
    doc.GetPage(2)->Select();
    doc.GetPage(5)->Select();
    out.clear();
    doc.ConvertToTXT(out, nullptr);
    EXPECT_EQ(out, L"page two\r\nsecond line\r\n\r\npage five\r\n");
    struct Case {
        int option;
        std::wstring lineBreak;
    };
    for (const Case& c : {Case{1, L"\n"}, Case{2, L"\r\n"}, Case{7, L""}}) {
        Morx::Options options;
        options.TextLineBreak = c.option;
        EXPECT_EQ(Morx::TextLineBreakOf(options), c.lineBreak) << c.option;
    }
    std::string bytes = "old";
    doc.ConvertToRTF(bytes, nullptr);
    EXPECT_EQ(bytes.rfind("{\\rtf1{\\fonttbl", 0), 0u);
    EXPECT_NE(bytes.find("page"), std::string::npos);
    EXPECT_NE(bytes.find("five"), std::string::npos);
    EXPECT_EQ(bytes.find("p4"), std::string::npos);
    bytes = "old";
    doc.ConvertToDSV(bytes, nullptr);
    EXPECT_EQ(bytes, "page two\n\nsecond line\n\n\npage five");
}

// A selected page that gives no text still ends the text of the page
// before it; a selection that only grazes a line takes all of it.
TEST_F(MorxTextDocument, PagesWithoutTextAndGrazingSelections)
{
    using URect = Corvane::Bast::Rect<Morx::UnrotatedSpace>;
    TextLinesDocument doc({{L"page one"}, {}, {L"page three", L"below"}});
    doc.GetPage(1)->Select();
    doc.GetPage(2)->Select();
    // The first line's glyphs stand from x 72 to 132, y 90 to 100: one
    // point of it at its right end.
    doc.GetPage(3)->SetSelections({URect(131, 95, 140, 96)});
    std::wstring out;
    doc.ConvertToTXT(out, nullptr);
    EXPECT_EQ(out, L"page one\r\n\r\npage three\r\n");
}

TEST_F(MorxTextDocument, TokenInformationOfAPage)
{
    TextLinesDocument doc({{L"ab cd"}});
    std::vector<Morx::TokenInfo> infos;
    doc.GetPage(1)->GetTokenInfos(infos, nullptr);
    ASSERT_FALSE(infos.empty());
    double left = 1e9, right = -1e9;
    for (const Morx::TokenInfo& i : infos) {
        EXPECT_EQ(i.kind, Morx::TokenInfo::text);
        left = std::min(left, i.glyphRect.x0), right = std::max(right, i.glyphRect.x1);
        EXPECT_NEAR(i.glyphRect.y0, 90, 0.01);
        EXPECT_NEAR(i.glyphRect.y1, 100, 0.01);
    }
    EXPECT_NEAR(left, 72, 0.01);
    EXPECT_NEAR(right, 72 + 5 * 6, 0.01);
    EXPECT_TRUE(doc.GetPage(1)->AreTokenInfosValid());
    doc.GetPage(1)->GetTokenInfos(infos, nullptr);
    EXPECT_EQ(doc.Draws(1), 1);
}

}  // namespace

// Text tokens, text blocks, the content editor and the text quadrilaterals
// over small pages shown in Helvetica.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "TestCommand.h"
#include "tests/varn/dal/DalTestUtil.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/ContentEditor.h"
#include "varn/dal/Core.h"
#include "varn/dal/ImageToken.h"
#include "varn/dal/Page.h"
#include "varn/dal/RenderingMonitor.h"
#include "varn/dal/TextBlock.h"
#include "varn/dal/TextToken.h"
#include "varn/dal/Font.h"
#include "varn/dal/helpers/TextFallback.h"

namespace {

using namespace DalTest;
namespace AC = Corvane::Varn::ADP::Content;
using Tavro::Test::CodeOf;

// One page with Helvetica as F1, an image Im0 and a form Fm0 showing content
// (further resource entries given in extra).
std::string TextPdf(const std::string& content, const std::string& extra = "")
{
    return BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> "
            "/XObject << /Im0 6 0 R /Fm0 7 0 R >> " + extra + " >> /Contents 5 0 R >>"},
        {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
        {5, StreamObject(content)},
        {6, StreamObject("\xff", " /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                  "/BitsPerComponent 8")},
        {7, StreamObject("0 0 1 1 re f", " /Type /XObject /Subtype /Form /BBox [0 0 1 1]")},
    });
}

class DalTextTest : public DalFixture {
protected:
    // The page holds its document: it goes first, so the library stops.
    void TearDown() override
    {
        page.reset();
        DalFixture::TearDown();
    }
    // The page's editor, with the text-block mode given.
    std::shared_ptr<DAL::ContentEditor> Editor(const std::string& content, bool blocks, const std::string& extra = "")
    {
        buffers.push_back(std::make_unique<std::string>(TextPdf(content, extra)));
        DAL::DocumentOptions options;
        options.textBlockMode = blocks;
        docs.push_back(std::make_unique<DAL::Document>(std::make_shared<IO::StringBuffer>(*buffers.back()), nullptr,
                                                       &options, nullptr));
        page = docs.back()->GetPage(1);
        return page->GetContentEditor();
    }
    std::vector<std::shared_ptr<DAL::TextToken>> Tokens(const std::string& content, const std::string& extra = "")
    {
        std::vector<std::shared_ptr<DAL::TextToken>> out;
        Editor(content, false, extra)->GetTextTokens(out);
        return out;
    }
    std::vector<std::shared_ptr<DAL::TextBlock>> Blocks(const std::string& content)
    {
        std::vector<std::shared_ptr<DAL::TextBlock>> out;
        Editor(content, true)->GetTextBlocks(out);
        return out;
    }
    // Where a text object's first TJ is drawn: the text matrix in force there.
    static std::pair<double, double> Origin(const DAL::TextObject& t)
    {
        const auto m = t.CalcTmRel(t.GetTokenFirstOpIt());
        return {m.e, m.f};
    }
    // The bytes of a text token's single string.
    static std::string Shown(const DAL::TextObject& t)
    {
        std::string out;
        for (const auto& item : static_cast<const AC::Operator_TJ&>(**t.GetTokenFirstOpIt()).Items())
            if (!item.IsAdjustment()) out += item.AsStr();
        return out;
    }
    std::shared_ptr<DAL::Page> page;
};

TEST_F(DalTextTest, DeletingTheFirstOfTwoStringsKeepsTheSecondInPlace)
{
    // The same line, once sized by Tf and once by a scaling text matrix.
    for (const char* start : {"/F1 12 Tf 1 0 0 1 100 700 Tm", "/F1 1 Tf 12 0 0 12 100 700 Tm"}) {
        SCOPED_TRACE(start);
        const auto tokens = Tokens(std::string("BT ") + start + " (Hello) Tj (World) Tj 0 -2 Td (Next) Tj ET");
        ASSERT_EQ(tokens.size(), 3u);
        const auto second = Origin(*tokens[1]), third = Origin(*tokens[2]);
        EXPECT_GT(second.first, 120);
        tokens[0]->Delete();
        EXPECT_TRUE(tokens[0]->IsNull());
        EXPECT_NEAR(Origin(*tokens[1]).first, second.first, 1e-6);
        EXPECT_NEAR(Origin(*tokens[1]).second, second.second, 1e-6);
        EXPECT_NEAR(Origin(*tokens[2]).first, third.first, 1e-6);
        EXPECT_NEAR(Origin(*tokens[2]).second, third.second, 1e-6);
        EXPECT_EQ(CodeOf([&] { tokens[0]->Delete(); }), "Varn::ERR_OBJECT_NOT_FOUND");
        // The text state of a deleted token is not that of the text around it.
        const DAL::TextObject& gone = *tokens[0];
        const auto at = tokens[1]->GetTokenFirstOpIt();
        const std::vector<std::function<void()>> lookups{
            [&] { gone.GetTh(at); },         [&] { gone.GetTl(at); },   [&] { gone.GetTrise(at); },
            [&] { gone.GetTc(at); },         [&] { gone.GetTw(at); },   [&] { gone.GetTmode(at); },
            [&] { gone.GetTf(at); },         [&] { gone.GetThOpIt(at); }, [&] { gone.OpItToTc(at); },
            [&] { gone.GetStrokeMode(); },   [&] { gone.GetFont(); },
        };
        for (std::size_t k = 0; k < lookups.size(); ++k)
            EXPECT_EQ(CodeOf(lookups[k]), "Varn::ERR_OBJECT_NOT_FOUND") << k;
        EXPECT_EQ(tokens[1]->GetTh(at), 1.0);
    }
}

TEST_F(DalTextTest, TheFontInForceIsAFontOfTheDocument)
{
    const auto tokens = Tokens("BT /F1 12 Tf 100 700 Td (A) Tj ET BT /F2 12 Tf (B) Tj ET");
    ASSERT_EQ(tokens.size(), 2u);
    const auto font = tokens[0]->GetFont();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetFont().GetObjID().number, 4u);
    // A font the resources lack: none to hand out.
    EXPECT_EQ(CodeOf([&] { tokens[1]->GetFont(); }), "Varn::ERR_PDF_STREAM_CORRUPTED");
    // A graphics state sets the font and size, its font named by reference.
    const auto byState = Tokens("BT /GS0 gs 100 700 Td (A) Tj ET BT /GS1 gs (B) Tj ET",
                                "/ExtGState << /GS0 << /Font [4 0 R 9] >> "
                                "/GS1 << /Font [<< /Type /Font /Subtype /Type1 /BaseFont /Courier >> 7.5] >> >>");
    ASSERT_EQ(byState.size(), 2u);
    DAL::TextObject::FontHandle stateFont;
    double size = 0;
    byState[0]->GetTffs(byState[0]->GetTokenFirstOpIt(), stateFont, size);
    EXPECT_EQ(size, 9);
    EXPECT_EQ(byState[0]->GetFont()->GetFont().GetObjID().number, 4u);
    EXPECT_EQ(CodeOf([&] { byState[1]->GetTffs(byState[1]->GetTokenFirstOpIt(), stateFont, size); }),
              "Varn::ERR_PDF_SYNTAX");
    // A graphics state read for its font: one the resources lack or hold
    // as no dictionary fails as its lookup does; one without a Font entry
    // sets no font.
    const auto states = Tokens("BT /F1 12 Tf /GX gs /GS3 gs /GS2 gs (A) Tj ET",
                               "/ExtGState << /GS2 << /LW 2 >> /GS3 (text) >>");
    ASSERT_EQ(states.size(), 1u);
    const auto gs2 = std::prev(states[0]->GetTokenFirstOpIt()), gs3 = std::prev(gs2), gx = std::prev(gs3);
    EXPECT_EQ(CodeOf([&] { states[0]->OpItToTffs(gx, stateFont, size); }), "Varn::ERR_PDF_STREAM_CORRUPTED");
    EXPECT_EQ(CodeOf([&] { states[0]->OpItToTffs(gs3, stateFont, size); }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(CodeOf([&] { states[0]->OpItToTffs(gs2, stateFont, size); }), "Varn::ERR_INCONSISTENCY");
    // A font resource written in place is read, but is no font of the
    // document to hand out.
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font "
            "/Subtype /Type1 /BaseFont /Courier >> >> >> /Contents 4 0 R >>"},
        {4, StreamObject("BT /F1 10 Tf (C) Tj ET")},
    }));
    page = doc.GetPage(1);
    std::vector<std::shared_ptr<DAL::TextBlock>> direct;
    page->GetContentEditor()->GetTextBlocks(direct);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0]->GetTf(direct[0]->GetTokenFirstOpIt())->BaseFont, "Courier");
    EXPECT_EQ(CodeOf([&] { direct[0]->GetFont(); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
}

TEST_F(DalTextTest, MovingATokenInsideItsLineMovesOnlyIt)
{
    for (const char* start : {"/F1 12 Tf 100 700 Td", "/F1 1 Tf 12 0 0 12 100 700 Tm"}) {
        SCOPED_TRACE(start);
        const auto tokens = Tokens(std::string("BT ") + start + " (Hello) Tj (World) Tj (Again) Tj ET");
        ASSERT_EQ(tokens.size(), 3u);
        const auto first = Origin(*tokens[0]), second = Origin(*tokens[1]), third = Origin(*tokens[2]);
        const auto box = tokens[1]->GetBoundingRectF();
        tokens[1]->Translate({10, 5});
        tokens[1]->Translate({1, 0});
        EXPECT_NEAR(Origin(*tokens[1]).first, second.first + 11, 1e-6);
        EXPECT_NEAR(Origin(*tokens[1]).second, second.second + 5, 1e-6);
        const auto moved = tokens[1]->GetBoundingRectF();
        EXPECT_NEAR(moved.x0, box.x0 + 11, 1e-6);
        EXPECT_NEAR(moved.y1, box.y1 + 5, 1e-6);
        for (const auto& [token, origin] : {std::pair{tokens[0], first}, std::pair{tokens[2], third}}) {
            EXPECT_NEAR(Origin(*token).first, origin.first, 1e-6);
            EXPECT_NEAR(Origin(*token).second, origin.second, 1e-6);
        }
    }
}

// A moved text writes its place as a Tm: the Tm that starts its line when
// nothing stands between them, else one of its own before it, with one after
// it that keeps the rest of the line where it was.
TEST_F(DalTextTest, PlacementRewritesTheLineTmOrBracketsTheText)
{
    auto keywords = [](const DAL::TextObject& t) {
        std::string out;
        for (const auto& op : t.GetContent()->GetOperators())
            if (op->GetType() != AC::Code::Null) out += std::string(AC::SpecOf(op->GetType()).keyword) + " ";
        return out;
    };
    const auto only = Tokens("BT /F1 12 Tf 1 0 0 1 100 700 Tm (Only) Tj ET");
    ASSERT_EQ(only.size(), 1u);
    only[0]->Translate({5, -3});
    EXPECT_EQ(keywords(*only[0]), "BT Tf Tm TJ ET ");
    EXPECT_EQ(Origin(*only[0]), (std::pair<double, double>{105, 697}));

    const auto three = Tokens("BT /F1 12 Tf 1 0 0 1 100 700 Tm (A) Tj (B) Tj (C) Tj ET");
    ASSERT_EQ(three.size(), 3u);
    const auto second = Origin(*three[1]), third = Origin(*three[2]);
    three[1]->Translate({0, 10});
    EXPECT_EQ(keywords(*three[1]), "BT Tf Tm TJ Tm TJ Tm TJ ET ");
    EXPECT_NEAR(Origin(*three[1]).first, second.first, 1e-9);
    EXPECT_NEAR(Origin(*three[1]).second, second.second + 10, 1e-9);
    EXPECT_NEAR(Origin(*three[2]).first, third.first, 1e-9);
    EXPECT_NEAR(Origin(*three[2]).second, third.second, 1e-9);
    EXPECT_EQ(Origin(*three[0]), (std::pair<double, double>{100, 700}));
}

TEST_F(DalTextTest, UndoRestoresTextPlacementAndDeletion)
{
    const auto tokens = Tokens("BT /F1 12 Tf 100 700 Td (Hello) Tj (World) Tj (Again) Tj ET");
    ASSERT_EQ(tokens.size(), 3u);
    DAL::Document& doc = *docs.back();
    const auto origin = Origin(*tokens[1]);
    const auto translate = tokens[1]->GetTranslate();
    const auto box = tokens[2]->GetBoundingRectF();
    doc.TakeSnapshot();
    tokens[1]->Translate({10, 20});
    tokens[2]->Delete();
    doc.Undo(false);
    EXPECT_FALSE(tokens[2]->IsNull());
    EXPECT_EQ(tokens[2]->GetBoundingRectF(), box);
    EXPECT_EQ(Origin(*tokens[1]), origin);
    EXPECT_EQ(tokens[1]->GetTranslate(), translate);
    std::size_t live = 0;
    for (const auto& op : tokens[1]->GetContent()->GetOperators()) live += op->GetType() != AC::Code::Null;
    EXPECT_EQ(live, 7u);
}

TEST_F(DalTextTest, MovingABlockThatStartsMidLineKeepsItsLines)
{
    const auto blocks = Blocks("BT /F1 24 Tf 100 400 Td (Left ) Tj /F1 20 Tf (Mid) Tj 60 -30 Td (Below) Tj ET");
    ASSERT_EQ(blocks.size(), 2u);
    // Where each line's first glyph is drawn on the page.
    auto starts = [&] {
        std::list<DAL::TextBlock::Line> lines;
        blocks[1]->GetLines(lines);
        std::vector<std::pair<double, double>> out;
        const auto m = blocks[1]->GetTransMtxF();
        for (const auto& line : lines) {
            const auto& r = line.chars.front().rect;
            const auto p = m.Transform({r.x0, r.y0});
            out.emplace_back(p.x, p.y);
        }
        return out;
    };
    const auto before = starts();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_GT(before[0].first, 140);
    EXPECT_NEAR(before[1].first, 160, 1e-9);
    blocks[1]->Translate({30, 120});
    blocks[1]->Translate({-10, 0});
    const auto after = starts();
    ASSERT_EQ(after.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(after[i].first, before[i].first + 20, 1e-6);
        EXPECT_NEAR(after[i].second, before[i].second + 120, 1e-6);
    }
    // The text before it stays.
    EXPECT_NEAR(Origin(*blocks[0]).first, 100, 1e-9);
}

TEST_F(DalTextTest, RenderingPaintsOnlyTheTokenAtItsPlace)
{
    const auto tokens = Tokens("BT /F1 40 Tf 10 10 Td (II) Tj (II) Tj ET 0 0 m 100 50 l S");
    ASSERT_EQ(tokens.size(), 2u);
    const std::uint32_t w = 100, h = 60;
    std::vector<unsigned char> px(std::size_t(w) * h * 3, 0);
    tokens[1]->Render(px.data(), w, h, 3, {}, false, std::int64_t(w) * 3, DAL::PageRect(0, 0, w, h), {});
    // Dark pixels per column, rows top down.
    auto inkBetween = [&](std::uint32_t x0, std::uint32_t x1) {
        std::size_t n = 0;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = x0; x < x1; ++x) n += px[(std::size_t(y) * w + x) * 3] < 128;
        return n;
    };
    const auto box = tokens[1]->GetBoundingRectF();
    EXPECT_EQ(inkBetween(0, std::uint32_t(box.x0) - 1), 0u);  // neither the first token nor the line
    EXPECT_GT(inkBetween(std::uint32_t(box.x0) + 1, std::uint32_t(box.x1)), 100u);
    EXPECT_EQ(inkBetween(std::uint32_t(box.x1) + 2, w), 0u);
    EXPECT_EQ(CodeOf([&] { DAL::RenderingMonitor(nullptr); }), "Varn::ERR_WRONG_PARAM");
}

TEST_F(DalTextTest, RefusedEditsChangeNothing)
{
    const auto tokens = Tokens("BT /F1 12 Tf 100 700 Td (Hello) Tj (World) Tj ET");
    ASSERT_EQ(tokens.size(), 2u);
    DAL::TextToken& t = *tokens[1];
    const auto before = t.GetTransMtxF();
    const std::size_t ops = t.GetContent()->GetOperators().size();
    EXPECT_EQ(CodeOf([&] { t.SetTransMtxF(DAL::TextObject::Matrix(1, 2, 2, 4, 0, 0)); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { t.Scale({0, 0}, 0, 1); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { t.SetHorScaling(0); }), "Varn::ERR_WRONG_PARAM");
    // An unassigned code point: neither the font nor any installed font has it.
    EXPECT_EQ(CodeOf([&] { t.SetText(L"W\u0378"); }), "Varn::ERR_CANNOT_MAP_CHARACTER");
    EXPECT_EQ(t.GetTransMtxF(), before);
    EXPECT_EQ(t.GetContent()->GetOperators().size(), ops);
    EXPECT_EQ(Shown(t), "World");
    // Neutral edits write nothing either.
    t.Translate({0, 0});
    t.Rotate({50, 50}, 0);
    t.Scale({50, 50}, 1, 1);
    t.Skew({50, 50}, 0, 0);
    t.Shear({50, 50}, 0, 0);
    t.SetTransMtxF(before);
    t.SetText(L"");
    EXPECT_EQ(t.GetContent()->GetOperators().size(), ops);
    EXPECT_FALSE(t.GetContent()->IsModified());
    t.SetText(L"W\u00e9lt");
    EXPECT_EQ(Shown(t), "W\xe9lt");

    // Text at the very end of the content (not even an ET after it) cannot
    // be placed or deleted, and stays as it was.
    const auto last = Tokens("BT /F1 12 Tf 100 700 Td (End) Tj");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(CodeOf([&] { last[0]->Translate({5, 5}); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(CodeOf([&] { last[0]->Delete(); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_FALSE(last[0]->IsNull());
    EXPECT_EQ(last[0]->GetTranslate(), (DAL::Token::UserPoint{100, 700}));
    EXPECT_FALSE(last[0]->GetContent()->IsModified());
}

// New text stands in the old TJ's place as one string in the font in force:
// the kerning goes, the placement stays.
TEST_F(DalTextTest, SetTextReplacesTheWholeTJ)
{
    const auto tokens = Tokens("BT /F1 12 Tf 100 700 Td [(A) 120 (B)] TJ (C) Tj ET");
    ASSERT_EQ(tokens.size(), 2u);
    DAL::TextToken& t = *tokens[0];
    const auto placed = t.GetTransMtxF();
    const auto origin = Origin(t);
    t.SetText(L"Hi");
    const auto& items = static_cast<const AC::Operator_TJ&>(**t.GetTokenFirstOpIt()).Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].IsAdjustment());
    EXPECT_EQ(Shown(t), "Hi");
    EXPECT_EQ(t.GetTransMtxF(), placed);
    EXPECT_EQ(Origin(t), origin);
    EXPECT_EQ(Shown(*tokens[1]), "C");
}

TEST_F(DalTextTest, TextStateChangesStayWithTheToken)
{
    // The keywords of the content from the token's line on.
    auto keywords = [](const DAL::TextObject& t) {
        std::string out;
        for (const auto& op : t.GetContent()->GetOperators())
            if (op->GetType() != AC::Code::Null) out += std::string(AC::SpecOf(op->GetType()).keyword) + " ";
        return out;
    };
    {
        // Later text uses the old spacing: the reset is undone after the token.
        const auto tokens = Tokens("BT /F1 12 Tf 2 Tc (A) Tj (B) Tj (C) Tj ET");
        tokens[1]->ResetPropertiesToDefaults();
        EXPECT_NEAR(tokens[1]->GetTc(tokens[1]->GetTokenFirstOpIt()), 0, 1e-12);
        EXPECT_NEAR(tokens[2]->GetTc(tokens[2]->GetTokenFirstOpIt()), 2, 1e-12);
    }
    {
        // The first string depends on the old spacing, nothing after the
        // token does: a reset only before the token.
        const auto tokens = Tokens("BT /F1 12 Tf 2 Tc (A) Tj (B) Tj ET");
        tokens[1]->ResetPropertiesToDefaults();
        EXPECT_EQ(keywords(*tokens[1]), "BT Tf Tc TJ Tc TJ ET ");
    }
    {
        // Nothing after the token shows text: no restoring operator.
        const auto tokens = Tokens("BT /F1 12 Tf 2 Tc (A) Tj (B) Tj ET");
        tokens[1]->SetTextRise(3);
        tokens[1]->SetHorScaling(1.0);  // already in force: nothing written
        EXPECT_EQ(keywords(*tokens[1]), "BT Tf Tc TJ Ts TJ ET ");
    }
    {
        // Nothing between the setting operator and the token uses it: it is
        // changed where it stands.
        const auto tokens = Tokens("BT /F1 12 Tf 50 Tz 1 0 0 1 5 5 Tm (A) Tj ET");
        tokens[0]->SetHorScaling(0.8);
        EXPECT_EQ(keywords(*tokens[0]), "BT Tf Tz Tm TJ ET ");
        EXPECT_DOUBLE_EQ(tokens[0]->GetTh(tokens[0]->GetTokenFirstOpIt()), 0.8);
    }
    // The rendering-mode views: mode in, the call, mode out.
    struct Case {
        int mode;
        char call;  // s stroke, f fill, c clip
        int value, result;
    } cases[] = {{7, 'f', 1, 4}, {2, 'c', 0, 2}, {0, 's', 1, 2}, {6, 's', 0, 4}, {3, 'c', 1, 7}, {1, 'f', 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + c.call + std::to_string(c.value));
        const auto tokens = Tokens("BT /F1 12 Tf " + std::to_string(c.mode) + " Tr (A) Tj ET");
        DAL::TextToken& t = *tokens[0];
        if (c.call == 's') t.SetStrokeMode(c.value != 0);
        else if (c.call == 'f') t.SetFillMode(c.value);
        else t.SetClipMode(c.value);
        EXPECT_EQ(t.GetTmode(t.GetTokenFirstOpIt()), c.result);
        EXPECT_EQ(t.GetContent()->IsModified(), c.result != c.mode);
    }
    const auto tokens = Tokens("BT /F1 12 Tf (A) Tj ET");
    EXPECT_EQ(CodeOf([&] { tokens[0]->SetFillMode(2); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    EXPECT_EQ(CodeOf([&] { tokens[0]->SetClipMode(5); }), "Varn::ERR_WRONG_PARAM");
}

TEST_F(DalTextTest, LineMovesStartNewLines)
{
    struct Case {
        const char* move;
        double secondY;
    } cases[] = {{"0 -12 Td", -12}, {"T*", 0}, {"20 0 Td", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        const auto blocks = Blocks(std::string("BT /F1 12 Tf 100 700 Td (A) Tj ") + c.move + " (B) Tj ET");
        ASSERT_EQ(blocks.size(), 1u);
        std::list<DAL::TextBlock::Line> lines;
        blocks[0]->GetLines(lines);
        blocks[0]->GetLines(lines);
        const bool sameLine = std::string(c.move) == "20 0 Td";
        ASSERT_EQ(lines.size(), sameLine ? 1u : 2u);
        ASSERT_EQ(lines.front().chars.size(), sameLine ? 2u : 1u);
        EXPECT_EQ(lines.front().chars.front().text, L"A");
        EXPECT_DOUBLE_EQ(lines.front().chars.front().rect.x0, 0);
        if (sameLine) continue;
        const auto& second = lines.back().chars.front();
        EXPECT_EQ(second.text, L"B");
        EXPECT_DOUBLE_EQ(second.rect.x0, 0);
        EXPECT_DOUBLE_EQ(second.rect.y0 - lines.front().chars.front().rect.y0, c.secondY);
    }
}

// A line that shows no glyph still has its place: 0.001 wide where the pen
// stands, as high as the font's box.
TEST_F(DalTextTest, LinesWithoutGlyphsKeepTheirPlace)
{
    const auto blocks = Blocks("BT /F1 12 Tf 100 700 Td (A) Tj 0 -12 Td [ -500 ] TJ ET");
    ASSERT_EQ(blocks.size(), 1u);
    std::list<DAL::TextBlock::Line> lines;
    blocks[0]->GetLines(lines);
    ASSERT_EQ(lines.size(), 2u);
    const auto& shown = lines.front().rect;
    const auto& empty = lines.back();
    EXPECT_TRUE(empty.chars.empty());
    EXPECT_NEAR(empty.rect.x0, 6, 1e-9);  // 500 thousandths of 12 to the right
    EXPECT_NEAR(empty.rect.x1 - empty.rect.x0, 0.001, 1e-12);
    EXPECT_NEAR(empty.rect.y0, shown.y0 - 12, 1e-9);
    EXPECT_NEAR(empty.rect.y1, shown.y1 - 12, 1e-9);
    EXPECT_GT(shown.y1 - shown.y0, 12);  // the whole box, not the glyph's ink
}

TEST_F(DalTextTest, BlocksEndWhereTheTextStateChanges)
{
    const auto blocks = Blocks("BT /F1 12 Tf 100 700 Td (A) Tj 2 Tc (B) Tj /F1 10 Tf (C) Tj [ -500 ] TJ ET");
    ASSERT_EQ(blocks.size(), 2u);
    std::list<DAL::TextBlock::Line> lines;
    blocks[0]->GetLines(lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().chars.size(), 2u);
    EXPECT_EQ(CodeOf([&] { blocks[0]->SetText(L"X"); }), "Varn::ERR_NOT_IMPLEMENTED");
    // The second block runs from C through the string of adjustments.
    blocks[1]->GetLines(lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().chars.size(), 1u);
}

// The measured box of a token starts where the strings before it on its
// line leave the text position; a line or token without glyphs still
// measures as a box 0.001 wide of the font's height.
TEST_F(DalTextTest, TextBoxesStartWhereTheLineLeavesThem)
{
    // Helvetica at 10: A and B 6.67 wide, C 7.22.
    const auto tokens = Tokens("BT /F1 10 Tf 0 0 Td (AB) Tj (C) Tj [ -500 ] TJ ET");
    ASSERT_EQ(tokens.size(), 3u);
    const auto first = tokens[0]->GetBoundingRectOUTS();
    EXPECT_NEAR(first.x0, 0, 1e-9);
    EXPECT_NEAR(first.x1, 13.34, 1e-9);
    ASSERT_GT(first.y1 - first.y0, 10);  // the font's box, not the glyphs' ink
    const struct {
        std::size_t token;
        double x0, x1;
    } cases[] = {
        {1, 13.34, 20.56},            // after the first string's advance, not at 0
        {2, 25.56, 25.56 + 0.001},    // only an adjustment: the empty box where it leads
    };
    for (const auto& c : cases) {
        const auto r = tokens[c.token]->GetBoundingRectOUTS();
        EXPECT_NEAR(r.x0, c.x0, 1e-9) << c.token;
        EXPECT_NEAR(r.x1, c.x1, 1e-9) << c.token;
        EXPECT_NEAR(r.y0, first.y0, 1e-9) << c.token;
        EXPECT_NEAR(r.y1, first.y1, 1e-9) << c.token;
        const auto o = tokens[c.token]->GetBoundingRectO();
        EXPECT_EQ(o.x0, r.x0);
        EXPECT_EQ(o.y1, r.y1);
    }

    // The edges count as inside; the point is in user space (the line
    // starts at the origin, so that the edges are exact there too).
    const double midY = (first.y0 + first.y1) / 2;
    const auto second = tokens[1]->GetBoundingRectOUTS();
    const struct {
        double x, y;
        bool inside;
    } points[] = {
        {second.x0, midY, true}, {second.x1, midY, true}, {second.x1 + 0.01, midY, false},
        {second.x0 - 0.01, midY, false},
        {15, first.y1, true}, {15, first.y1 + 0.01, false}, {15, first.y0, true},  {15, first.y0 - 0.01, false},
    };
    for (const auto& p : points) EXPECT_EQ(tokens[1]->IsInside({p.x, p.y}), p.inside) << p.x << " " << p.y;

    // A placement that maps everything onto a line has no inside.
    const auto flat = Tokens("BT /F1 10 Tf 1 0 2 0 100 700 Tm (A) Tj ET");
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(CodeOf([&] { flat[0]->IsInside({100, 700}); }), "Bast::operationNotAvailable");

    // A deleted token measures nothing.
    tokens[0]->Delete();
    EXPECT_EQ(CodeOf([&] { tokens[0]->GetBoundingRectOUTS(); }), "Varn::ERR_OBJECT_NOT_FOUND");
    EXPECT_EQ(CodeOf([&] { tokens[0]->IsInside({100, 700}); }), "Varn::ERR_OBJECT_NOT_FOUND");
}

TEST_F(DalTextTest, NegativeFontSizeMeasuresMirrored)
{
    const auto blocks = Blocks("BT /F1 -12 Tf 100 700 Td (A) Tj ET");
    ASSERT_EQ(blocks.size(), 1u);
    const auto r = blocks[0]->GetBoundingRectOUTS();
    EXPECT_LT(r.x0, -5);
    EXPECT_NEAR(r.x1, 0, 1e-9);
    EXPECT_LT(r.y0, -5);  // the ascent, turned downwards
    EXPECT_GT(r.y1, 0);
}

TEST_F(DalTextTest, BatesNumberSectionsOfferNoText)
{
    const auto tokens = Tokens(
        "/Varn::BatesNumber BMC BT /F1 12 Tf 10 10 Td (A) Tj /Span << /MCID 0 >> BDC (B) Tj EMC /X BMC EMC (C) Tj "
        "ET EMC BT /F1 12 Tf 10 30 Td (D) Tj ET");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(Shown(*tokens[0]), "D");
    // The mode decides which kind the editor hands out.
    std::vector<std::shared_ptr<DAL::TextBlock>> blocks;
    Editor("BT /F1 12 Tf (A) Tj ET", false)->GetTextBlocks(blocks);
    EXPECT_TRUE(blocks.empty());
    EXPECT_EQ(Tokens("BT (A) Tj ET").size(), 0u);  // no font set
}

// The editor's lists make room a hundred tokens at a time: the 101st token
// finds room for 200.
TEST_F(DalTextTest, TokenListsGrowByHundreds)
{
    std::string shows;
    for (int i = 0; i < 101; ++i) shows += "(a) Tj ";
    const auto tokens = Tokens("BT /F1 12 Tf " + shows + "ET");
    ASSERT_EQ(tokens.size(), 101u);
    EXPECT_GE(tokens.capacity(), 200u);
}

// Which text the editor offers: a TJ once a font is set, by Tf inside a
// text object or by a graphics state with a Font entry, and from there on
// to the end of the content (ET and Q do not take it back). A state name
// the resources lack sets nothing and raises nothing.
TEST_F(DalTextTest, TextQualifiesOnceAFontIsSet)
{
    const std::string states = "/ExtGState << /GS0 << /Font [4 0 R 12] >> /GS1 << /LW 2 >> >>";
    const struct {
        const char* content;
        const char* shown;
    } cases[] = {
        {"BT /F1 12 Tf (Hello) Tj ET", "Hello"},
        {"/F1 12 Tf BT (A) Tj ET", ""},
        {"BT (A) Tj /F1 12 Tf (B) Tj ET BT (C) Tj ET", "BC"},
        {"q BT /F1 12 Tf ET Q BT (D) ' ET", "D"},
        {"/GS0 gs BT (E) Tj ET", "E"},
        {"/GS1 gs /GSX gs BT (F) Tj ET", ""},
    };
    for (const auto& c : cases) {
        std::string shown;
        EXPECT_EQ(CodeOf([&] {
                      for (const auto& t : Tokens(c.content, states)) shown += Shown(*t);
                  }),
                  Tavro::Test::kNone)
            << c.content;
        EXPECT_EQ(shown, c.shown) << c.content;
    }
    // An inline image is an image token even on a page without resources.
    DAL::Document& bare = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>"},
        {4, StreamObject("q 10 0 0 10 0 0 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \xff EI Q")},
    }));
    std::vector<std::shared_ptr<DAL::ImageToken>> images;
    bare.GetPage(1)->GetContentEditor()->GetImageTokens(images);
    EXPECT_EQ(images.size(), 1u);
}

TEST_F(DalTextTest, ImagesUnderTheRectangleComeAfterTheText)
{
    const auto editor = Editor("q 20 0 0 10 50 50 cm /Im0 Do Q q 20 0 0 10 50 50 cm /Fm0 Do Q "
                               "BT /F1 12 Tf 100 50 Td (Text) Tj ET",
                               true);
    std::vector<std::shared_ptr<DAL::ImageToken>> images;
    editor->GetImageTokens(images);
    ASSERT_EQ(images.size(), 1u);  // the form is no image
    std::vector<DAL::Page::QuadPoint> points;
    page->GetAnnotQuadPoints(DAL::PageRect(40, 40, 200, 70), true, points);
    ASSERT_EQ(points.size(), 8u);
    EXPECT_NEAR(points[0].x, 100, 0.01);  // the text first
    EXPECT_EQ(points[4], (DAL::Page::QuadPoint{50, 50}));
    EXPECT_EQ(points[6], (DAL::Page::QuadPoint{70, 60}));
}

TEST_F(DalTextTest, QuadPointsFollowTheLines)
{
    Editor("BT /F1 12 Tf 100 700 Td (Hello World) Tj 0 -20 Td (Far) Tj 200 0 Td (Away) Tj ET", true);
    std::vector<DAL::Page::QuadPoint> points;
    std::vector<DAL::Page::QuadExtent> extents;
    // The first line: one quadrilateral over the glyph boxes.
    page->GetAnnotQuadPoints(DAL::PageRect(90, 695, 300, 715), true, points, extents);
    ASSERT_EQ(points.size(), 4u);
    ASSERT_EQ(extents.size(), 1u);
    EXPECT_NEAR(points[0].x, 100, 0.01);
    EXPECT_GT(points[1].x, 160);
    EXPECT_LT(points[0].y, 700);
    EXPECT_GT(points[2].y, 708);
    EXPECT_EQ(points[0].y, points[1].y);
    EXPECT_EQ(points[1].x, points[2].x);
    // Two words far apart on one line stay apart.
    page->GetAnnotQuadPoints(DAL::PageRect(90, 670, 400, 690), true, points, extents);
    EXPECT_EQ(points.size(), 8u);
    // Nothing under the rectangle, or no text asked for: the rectangle.
    for (bool useText : {true, false}) {
        page->GetAnnotQuadPoints(DAL::PageRect(10, 10, 20, 30), useText, points, extents);
        ASSERT_EQ(points.size(), 4u);
        EXPECT_EQ(points[0], (DAL::Page::QuadPoint{10, 10}));
        EXPECT_EQ(points[2], (DAL::Page::QuadPoint{20, 30}));
        EXPECT_TRUE(extents.empty());
    }
    EXPECT_EQ(CodeOf([&] { page->GetAnnotQuadPoints(DAL::PageRect(5, 5, 5, 9), true, points); }),
              "Varn::ERR_WRONG_PARAM");

    // Text turned a quarter counterclockwise starts at the lower right
    // corner; sheared text is not taken.
    Editor("BT /F1 12 Tf 0 1 -1 0 300 300 Tm (Up) Tj 1 0 0.5 1 100 100 Tm (Slanted) Tj ET", true);
    page->GetAnnotQuadPoints(DAL::PageRect(280, 290, 320, 330), true, points, extents);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_GT(points[0].x, 300);
    EXPECT_NEAR(points[0].y, 300, 0.01);
    EXPECT_EQ(points[1].x, points[0].x);
    EXPECT_GT(points[1].y, 310);
    EXPECT_LT(points[2].x, 292);
    page->GetAnnotQuadPoints(DAL::PageRect(90, 90, 200, 120), true, points, extents);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], (DAL::Page::QuadPoint{90, 90}));
    EXPECT_TRUE(extents.empty());

    // Whole text tokens are cut to the rectangle along the line only.
    Editor("BT /F1 12 Tf 100 700 Td (Hello World) Tj ET", false);
    page->GetAnnotQuadPoints(DAL::PageRect(120, 705, 140, 706), true, points, extents);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0].x, 120);
    EXPECT_EQ(points[1].x, 140);
    EXPECT_LT(points[0].y, 700);
    EXPECT_GT(points[2].y, 708);
}

// Whole text tokens side by side join when they share their bottom and top
// exactly and lie within a fifth of their height of each other.
TEST_F(DalTextTest, QuadPointsJoinTokensOfOneLineOnly)
{
    std::vector<DAL::Page::QuadPoint> points;
    std::vector<DAL::Page::QuadExtent> extents;
    const DAL::PageRect over(50, 650, 400, 750);
    // One token's box, to place the second after it.
    Editor("BT /F1 10 Tf 100 700 Td (A) Tj ET", false);
    page->GetAnnotQuadPoints(over, true, points, extents);
    ASSERT_EQ(points.size(), 4u);
    const double left = points[0].x, right = points[1].x, height = points[2].y - points[0].y;
    ASSERT_GT(height, 0);
    const double tol = 0.2 * height;
    const struct {
        double gap;      // from the first token's right edge to the second's left edge
        const char* rise;
        std::size_t quads;
    } cases[] = {
        {0, "", 1},
        {0.5 * tol, "", 1},
        {1.5 * tol, "", 2},
        {0, "0.001 Ts ", 2},  // bottoms apart by any amount: never one
    };
    for (const auto& c : cases) {
        const double x = right + c.gap - (left - 100);
        const std::string content = "BT /F1 10 Tf 100 700 Td (A) Tj ET BT /F1 10 Tf " + std::string(c.rise) +
                                    std::to_string(x) + " 700 Td (A) Tj ET";
        SCOPED_TRACE(content);
        Editor(content, false);
        page->GetAnnotQuadPoints(over, true, points, extents);
        EXPECT_EQ(points.size(), 4 * c.quads);
        EXPECT_EQ(extents.size(), c.quads);
    }
}

// Spaces at either end of a line are not covered: the quadrilateral of a
// line padded with two spaces on each side is that of the same words set
// where the padding put them. A character that only touches the rectangle
// is not taken.
TEST_F(DalTextTest, QuadPointsLeaveOutLineEndSpacesAndTouchingCharacters)
{
    std::vector<DAL::Page::QuadPoint> points, bare;
    std::vector<DAL::Page::QuadExtent> extents;
    const DAL::PageRect over(80, 690, 300, 720);
    Editor("BT /F1 12 Tf 100 700 Td (  Hi there  ) Tj ET", true);
    page->GetAnnotQuadPoints(over, true, points, extents);
    ASSERT_EQ(points.size(), 4u);
    // Helvetica's space is 278 units wide: two of them at 12 points.
    Editor("BT /F1 12 Tf 106.672 700 Td (Hi there) Tj ET", true);
    page->GetAnnotQuadPoints(over, true, bare, extents);
    ASSERT_EQ(bare.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(points[k].x, bare[k].x, 1e-6) << k;
        EXPECT_NEAR(points[k].y, bare[k].y, 1e-6) << k;
    }
    const double right = points[1].x;
    page->GetAnnotQuadPoints(DAL::PageRect(right, 690, right + 40, 720), true, points, extents);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], (DAL::Page::QuadPoint{right, 690})) << "the rectangle itself";
    EXPECT_TRUE(extents.empty());
}

// The operators' keywords, Null ones left out.
std::string Keywords(const DAL::TextObject& t)
{
    std::string out;
    for (const auto& op : t.GetContent()->GetOperators())
        if (op->GetType() != AC::Code::Null) out += std::string(AC::SpecOf(op->GetType()).keyword) + " ";
    return out;
}

TEST_F(DalTextTest, ReplacedTextTakesWhatTheFontLacksFromAnInstalledFont)
{
    if (DAL::Helpers::FallbackFonts("Helvetica").FaceFor(U'\u041f') < 0) GTEST_SKIP() << "no installed font has Cyrillic";
    // The font in force set by Tf, and by an ExtGState's Font entry (then
    // added as a Font resource of its own to switch back to).
    struct Case {
        const char* content;
        const char* extra;
        const char* keywords;
    } cases[] = {
        {"BT /F1 12 Tf 100 700 Td (Hello) Tj (World) Tj ET", "",
         "BT Tf Td TJ Tf TJ Tf TJ ET "},
        {"BT /GS1 gs 100 700 Td (Hello) Tj (World) Tj ET", "/ExtGState << /GS1 << /Font [4 0 R 12] >> >>",
         "BT gs Td TJ Tf TJ Tf TJ ET "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const auto tokens = Tokens(c.content, c.extra);
        ASSERT_EQ(tokens.size(), 2u);
        const auto helvetica = tokens[1]->GetTf(tokens[1]->GetTokenFirstOpIt());
        tokens[0]->SetText(L"Ok \u041f\u0440\u0438");
        EXPECT_EQ(Keywords(*tokens[0]), c.keywords);
        // The Latin stays in the font, first, and is the token.
        EXPECT_EQ(Shown(*tokens[0]), "Ok ");
        EXPECT_EQ(tokens[0]->GetTf(tokens[0]->GetTokenFirstOpIt()), helvetica);
        std::vector<std::shared_ptr<DAL::TextToken>> now;
        page->GetContentEditor()->GetTextTokens(now);
        ASSERT_EQ(now.size(), 3u);
        // The Cyrillic in a new Type 0 font of the page's resources, two
        // bytes a glyph, at the size in force.
        DAL::TextObject::FontHandle added;
        double size = 0;
        now[1]->GetTffs(now[1]->GetTokenFirstOpIt(), added, size);
        ASSERT_TRUE(added);
        EXPECT_NE(added, helvetica);
        EXPECT_EQ(size, 12);
        EXPECT_EQ(Shown(*now[1]).size(), 6u);
        const auto resources = now[1]->GetContent()->GetResources();
        std::string name;
        for (const auto& [key, font] : resources->font->entries)
            if (font == added) name = key;
        EXPECT_EQ(name.rfind("FbF", 0), 0u) << name;
        EXPECT_EQ(added->Subtype, ADP::FontSubtype::Type0);
        // The text after it is in the font again, at its size.
        now[2]->GetTffs(now[2]->GetTokenFirstOpIt(), added, size);
        EXPECT_EQ(added, helvetica);
        EXPECT_EQ(size, 12);
        EXPECT_EQ(Shown(*now[2]), "World");
    }
    {
        // Undo takes the runs, the font switches and the added font back out.
        const auto tokens = Tokens("BT /F1 12 Tf 100 700 Td (Hello) Tj (World) Tj ET");
        DAL::Document& doc = *docs.back();
        doc.TakeSnapshot();
        tokens[0]->SetText(L"\u041f\u0440\u0438 Ok");
        EXPECT_EQ(Keywords(*tokens[0]), "BT Tf Td Tf TJ Tf TJ TJ ET ");
        doc.Undo(false);
        EXPECT_EQ(Keywords(*tokens[0]), "BT Tf Td TJ TJ ET ");
        EXPECT_EQ(Shown(*tokens[0]), "Hello");
        EXPECT_EQ(tokens[0]->GetContent()->GetResources()->font->entries.size(), 1u);
    }
    // Text the font shows whole stays one string in it, resources untouched.
    const auto tokens = Tokens("BT /F1 12 Tf 100 700 Td (Hello) Tj ET");
    tokens[0]->SetText(L"Caf\u00e9");
    EXPECT_EQ(Keywords(*tokens[0]), "BT Tf Td TJ ET ");
    EXPECT_EQ(tokens[0]->GetContent()->GetResources()->font->entries.size(), 1u);
}

// The monitor paints from its target TJ on, and nothing that is not a TJ;
// a target that is no TJ is refused with its type code.
TEST(DalRenderingMonitor, PaintsTheTargetsTJsOnly)
{
    const AC::Operator_TJ before, target, after;
    const AC::Operator_h path;
    DAL::RenderingMonitor monitor(&target);
    const struct {
        const AC::Operator* op;
        bool paints;
    } steps[] = {{&before, false}, {&path, false}, {&target, true}, {&path, false}, {&after, true}, {&before, true}};
    for (std::size_t k = 0; k < std::size(steps); ++k) EXPECT_EQ(monitor.OnOperator(*steps[k].op), steps[k].paints) << k;

    const auto refused = Tavro::Test::ErrorOf([&] { DAL::RenderingMonitor m(&path); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->LastCode(), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(refused->back().Data1, L"35");
}

}  // namespace


// Deleting text shown in two-byte codes (an added Type 0 font) moves the
// text after it back by exactly that text's advance: poppler finds it where
// it stood.
TEST_F(DalTextTest, DeletingTwoByteTextKeepsTheRestInPlace)
{
    TAVRO_REQUIRE_TOOL("pdftotext");
    if (DAL::Helpers::FallbackFonts("Helvetica").FaceFor(U'\u4e16') < 0) GTEST_SKIP() << "no installed font has CJK";
    Tokens("BT /F1 12 Tf 100 700 Td (Hello) Tj (World) Tj (Again) Tj ET")[1]->SetText(L"\u041f\u0440\u0438\u4e16\u754c");
    std::vector<std::shared_ptr<DAL::TextToken>> now;
    page->GetContentEditor()->GetTextTokens(now);
    ASSERT_GE(now.size(), 4u);
    const auto& cjk = *now[now.size() - 2];
    ASSERT_EQ(Shown(cjk).size(), 4u) << "two glyphs of two bytes";
    const auto again = Origin(*now.back());
    now[now.size() - 2]->Delete();
    EXPECT_NEAR(Origin(*now.back()).first, again.first, 1e-9);
    EXPECT_NEAR(Origin(*now.back()).second, again.second, 1e-9);

    const Tavro::Test::TempDir dir("dal-text");
    const std::string file = (dir / "two-byte.pdf").string();
    docs.back()->SaveCopyTo(std::make_shared<IO::File>(dir.WPath("two-byte.pdf"), true, false), nullptr);
    const auto words = TestCommand::Run("pdftotext -bbox '" + file + "' -", TestCommand::Errors::Drop);
    const std::size_t at = words.text.find(">Again</word>");
    ASSERT_NE(at, std::string::npos) << words.text;
    const std::size_t x = words.text.rfind("xMin=\"", at);
    ASSERT_NE(x, std::string::npos);
    EXPECT_NEAR(std::stod(words.text.substr(x + 6)), again.first, 0.01) << words.text;
    EXPECT_EQ(words.text.find("\u4e16"), std::string::npos) << words.text;
}

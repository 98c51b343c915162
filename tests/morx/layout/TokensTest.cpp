/*
 * Checks how layout tokens are built, copied, edited, finished and searched for addresses, and
 * where the body of a table begins and ends. Word fills text tokens with characters of a fixed
 * width, so the expected edges can be worked out by hand, and Glyph supplies the matching boxes.
 * Finish then trims a run, settles its font and decides whether it stays in the layout. It also
 * works through shared state, a LeaderState handed from run to run and the link to an earlier run,
 * so in those tests the order of the calls matters. Failures are checked by error code, function
 * name and data fields.
 */
#include "morx/layout/TextToken.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "bast/Error.h"
#include "morx/Options.h"
#include "morx/layout/TableStructure.h"
#include "morx/pdf/Font.h"
#include "morx/pdf/FontTrackers.h"

namespace Morx = Corvane::Morx;
using Corvane::Bast::Errors;

namespace {

// Stands in where a character must bring a geometry but the test never looks at it: tokens without
// glyph boxes, and calls that are expected to fail.
const Morx::GlyphGeometry kNoGlyph{};

// Three corners describe the box, and the fourth follows as second plus third less first. Glyph(5,
// 5) gives (5,10), (10,10) and (5,0), which leaves (10,0): a box 5 wide and 10 high.
Morx::GlyphGeometry Glyph(double x, double w)
{
    return {{x, 10}, {x + w, 10}, {x, 0}};
}

// A token with one character per letter of s, each 5 units wide from x.
Morx::TextToken Word(const std::wstring& s, float x = 10, int fontId = 2, bool geometry = false)
{
    // The larger y comes first, so the token spans 10 to 20 vertically. Its glyph boxes lie at 0
    // to 10 instead, which lets a test tell whether a rectangle came from the glyphs or from the
    // token's own edges.
    Morx::TextToken t(x, x + 5 * float(s.size()), 20, 10, geometry);
    for (std::size_t k = 0; k < s.size(); ++k)
        t.AddCharBack(s[k], fontId, x + 5 * float(k), Glyph(x + 5 * double(k), 5), false);
    // With the defaults, a word of four letters ends at 10 + 4 * 5 = 30.
    t.rightEdge = x + 5 * float(s.size());
    // A new text token starts out excluded, and some edits refuse to work on an excluded run,
    // RemoveFirstChar for one.
    t.excluded = false;  // as the run builder leaves a run it keeps
    return t;
}

TEST(LayoutTokens, KindsCastsAndCopies)
{
    const Morx::TokenBox box(1, 2, 11, 12);
    Morx::BitmapToken bitmap(box, 0, nullptr, 7, 0, nullptr, 0, 0, nullptr);
    EXPECT_FALSE(bitmap.excluded);
    EXPECT_EQ(bitmap.type, 1);
    // The box is given as x0, y0, x1, y1, while a token keeps the larger y in y1 and the smaller
    // in y2.
    EXPECT_EQ(bitmap.y1, 12);
    EXPECT_EQ(bitmap.y2, 2);
    EXPECT_EQ(bitmap.rightEdge, 11);
    EXPECT_EQ(bitmap.drawOrder, 7);
    // A cast to the wrong kind throws instead of returning null, and the error carries the token's
    // type number, here 1 for a bitmap.
    const Errors e = Tavro::Test::Catch([&] { bitmap.AsText(); });
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.LastCode(), "Morx::operationNotAvailable");
    EXPECT_STREQ(e.back().function, "Corvane::Morx::Token::AsText");
    EXPECT_EQ(e.back().Data1, L"1");

    Morx::TextToken text(0, 5, 10, 0, false);
    EXPECT_TRUE(text.excluded);
    EXPECT_TRUE(text.IsText());
    EXPECT_FALSE(bitmap.IsText());
    EXPECT_DOUBLE_EQ(text.GetWeightedY(), 2.0);  // 0.8 * 0 + 0.2 * 10
    Morx::ControlToken control(box, 1, 0, 2, 1, {L"On"});
    Morx::TextToken a(0, 1, 1, 0, false), b(0, 1, 1, 0, false);
    // The links are set before the copy so that the test can see whether CopyFrom overwrites them.
    control.next = &a;
    control.previous = &b;
    Morx::ControlToken other(Morx::TokenBox(5, 5, 6, 6), 3, 1, 0, 0, {L"x", L"y"});
    // CopyFrom takes over content and position but leaves the target's place in the list alone:
    // texts and x1 come from the other token, next and previous stay.
    control.CopyFrom(other);
    EXPECT_EQ(control.next, &a);
    EXPECT_EQ(control.previous, &b);
    EXPECT_EQ(control.texts.size(), 2u);
    EXPECT_EQ(control.x1, 5);
    // The source must be of the same kind as the target.
    EXPECT_FALSE(Tavro::Test::Catch([&] { control.CopyFrom(bitmap); }).empty());

    // Unlike CopyFrom, Clone does carry the next link over, so the copy points at a neighbour that
    // was never told about it. Whoever inserts a clone has to set the links anew.
    const auto clone = control.Clone();
    EXPECT_EQ(clone->type, 2);
    EXPECT_EQ(clone->next, &a);
    EXPECT_EQ(clone->AsControl().texts, control.texts);
    Morx::Token& broken = bitmap;
    // Clone goes by the type field, so a number that matches no kind ends in an inconsistency
    // error that reports that number.
    broken.type = 9;
    const Errors c = Tavro::Test::Catch([&] { broken.Clone(); });
    EXPECT_EQ(c.LastCode(), "Morx::inconsistency");
    EXPECT_EQ(c.back().Data1, L"9");
}

// Tokens of every kind, made and deleted in turns, some on another thread:
// every token keeps its own fields and characters while the others come
// and go (blocks of the token heap never overlap, nor serve two tokens at
// once), and outside the address checker each starts on a cache line.
TEST(LayoutTokens, TokenBlocksServeOneTokenEach)
{
    // Alignment is only promised when tokens come from the pool, so the check at the end of the
    // test depends on this answer.
    const bool lineAligned = Morx::Token::FromPool();
    const Morx::TokenBox box(1, 2, 11, 12);
    // The maker is chosen by k % 5, so a token remade for the same k is of the same kind and can
    // be checked against its index alone. The last maker clones a token on the stack, which covers
    // blocks handed out by Clone.
    const std::function<std::unique_ptr<Morx::Token>(int)> makers[] = {
        [](int k) {
            auto t = std::make_unique<Morx::TextToken>(float(k), float(k + 1), 2, 1, k % 2 == 0);
            // Lengths run from 0 to 35 here, since only multiples of 5 reach this maker: k = 45
            // gives 5 characters, each with font 45. Differing lengths make mixed-up character
            // arrays show.
            for (int c = 0; c < k % 40; ++c) t->AddCharBack(L'a' + wchar_t(c % 26), k, float(c), Glyph(c, 5), false);
            return std::unique_ptr<Morx::Token>(std::move(t));
        },
        [&](int k) {
            return std::unique_ptr<Morx::Token>(
                std::make_unique<Morx::BitmapToken>(box, 0, nullptr, k, 0, nullptr, 0, 0, nullptr));
        },
        [&](int k) {
            return std::unique_ptr<Morx::Token>(std::make_unique<Morx::ControlToken>(
                box, k, 0, 2, 1, std::vector<std::wstring>{std::to_wstring(k)}));
        },
        [&](int k) {
            return std::unique_ptr<Morx::Token>(std::make_unique<Morx::VGPictureToken>(
                box, std::vector<Morx::PathVertex>(std::size_t(k % 5), Morx::PathVertex{double(k), 1, 0}), k, k, k));
        },
        [](int k) { return Morx::TextToken(float(k), float(k), 2, 1, false).Clone(); },
    };
    // Stamps fields common to all kinds with values derived from k, so that a block shared by two
    // tokens would show up as a wrong number in one of them.
    const auto make = [&](int k) {
        std::unique_ptr<Morx::Token> t = makers[k % 5](k);
        t->drawOrder = k;
        t->groupId = -k;
        t->rowValue = k * 3;
        return t;
    };
    // Recomputes from k what the token must still hold. Bitmaps and clones are checked by the
    // common fields only.
    const auto intact = [&](const Morx::Token& t, int k) {
        bool ok = t.drawOrder == k && t.groupId == -k && t.rowValue == k * 3;
        // Adding characters does not set the token's own fontId, so it is still 0 although the
        // characters carry font k. The empty runs, where k % 40 is 0, have no last font to look
        // at.
        if (k % 5 == 0) ok = ok && t.AsText().GetText().size() == std::size_t(k % 40) && t.AsText().fontId == 0 &&
                             (k % 40 == 0 || t.AsText().GetFontIDs().back() == k);
        if (k % 5 == 2) ok = ok && t.AsControl().texts == std::vector<std::wstring>{std::to_wstring(k)};
        // Only k % 5 == 3 gets here, so the path has three vertices.
        if (k % 5 == 3) ok = ok && t.AsVGPicture().path.size() == std::size_t(k % 5);
        return ok;
    };
    std::vector<std::unique_ptr<Morx::Token>> tokens;
    for (int k = 0; k < 3000; ++k) tokens.push_back(make(k));
    // Round r replaces the indexes r, r + 3, r + 6 and so on, so after three rounds each token has
    // been replaced once.
    for (int round = 0; round < 3; ++round) {
        // Every third token goes, half of them on another thread, and new
        // ones take their places.
        std::vector<std::unique_ptr<Morx::Token>> away;
        for (std::size_t i = std::size_t(round); i < tokens.size(); i += 3) {
            // Odd indexes are moved out to be deleted on the other thread, even ones are deleted
            // here. Either way the slot is null until it is refilled.
            if (i % 2) away.push_back(std::move(tokens[i]));
            else tokens[i].reset();
        }
        // clear() runs the destructors on the new thread. The join must come before the refill: it
        // ensures that the deletions are over and that the vector is no longer in use.
        std::thread([&] { away.clear(); }).join();
        for (std::size_t i = std::size_t(round); i < tokens.size(); i += 3) tokens[i] = make(int(i));
        // Goes through the survivors as well as the new tokens, because an overlapping block would
        // damage a token that was not touched in this round.
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            ASSERT_TRUE(intact(*tokens[i], int(i))) << "round " << round << " token " << i;
            if (lineAligned) {
                ASSERT_EQ(reinterpret_cast<std::uintptr_t>(tokens[i].get()) % 64, 0u) << i;
            }
        }
    }
}

// A crop outside the unit square or without area is replaced by the whole image, 0 to 1 both ways.
// Small overshoots are tolerated: 0.005 below zero is kept, 0.1 above one is not.
TEST(LayoutTokens, CropRectangles)
{
    struct Case {
        Corvane::Bast::Rect<Morx::UnitImageSpace> crop;
        bool taken;
    };
    const Case cases[] = {
        {{0.5, 0.5, 1.0, 1.0}, true},
        {{0.6, 0, 1.1, 1}, false},
        {{0, 0, 0, 1}, false},
        {{-0.005, 0, 1.0, 1}, true},
    };
    for (const auto& c : cases) {
        Morx::BitmapToken t(Morx::TokenBox(0, 0, 1, 1), 0, nullptr, 0, 0, &c.crop, 0, 0, nullptr);
        EXPECT_EQ(t.crop == c.crop, c.taken) << c.crop.x0 << " " << c.crop.x1;
        if (!c.taken) {
            EXPECT_EQ(t.crop, (Corvane::Bast::Rect<Morx::UnitImageSpace>(0, 0, 1, 1)));
        }
    }
}

// A 600 x 300 gray image; remembers the region it was asked for.
class FakeImage : public Morx::Image {
public:
    std::shared_ptr<Morx::ImageConverter> ProduceImage(std::uint32_t, const double region[4], bool, std::int16_t,
                                                       int) override
    {
        // The region arrives as a bare pointer to four numbers, so they are copied for a look
        // after the call.
        asked.assign(region, region + 4);
        const std::vector<std::uint8_t> gray(600 * 300, 128);
        return std::make_shared<Morx::ImageConverter>(gray.data(), 600, 300, 8, 600, false, nullptr);
    }
    std::vector<double> asked;
};

// The fake returns 600 x 300 pixels whatever region is asked for. On a token 2 wide and 1 high
// that makes 300 pixels per unit in both directions, before the limit is applied.
TEST(LayoutTokens, ImageScaling)
{
    const double limit = 150;
    auto image = std::make_shared<FakeImage>();
    // Given as two corners but passed on as corner and size: 0.75 - 0.25 and 1 - 0.5 both give
    // 0.5.
    const Corvane::Bast::Rect<Morx::UnitImageSpace> crop(0.25, 0.5, 0.75, 1);
    Morx::BitmapToken shown(Morx::TokenBox(0, 0, 2, 1), 0, nullptr, 0, 0, &crop, 0, 0, image);
    auto out = shown.GetImage(true, &limit, 0);
    ASSERT_TRUE(out);
    // 300 pixels per unit against a limit of 150: half the size.
    EXPECT_EQ(out->Width(), 300u);
    EXPECT_EQ(out->Height(), 150u);
    EXPECT_EQ(out->Pixels()[0], 128);
    EXPECT_EQ(image->asked, (std::vector<double>{0.25, 0.5, 0.5, 0.5})) << "the crop as left, top, width, height";
    // Both y values are 1, so the height is zero and a vertical resolution would need a division
    // by zero. The picture is left at its full 600 pixels.
    Morx::BitmapToken flat(Morx::TokenBox(0, 1, 2, 1), 0, nullptr, 0, 0, nullptr, 0, 0, std::make_shared<FakeImage>());
    out = flat.GetImage(true, &limit, 0);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Width(), 600u) << "a flat token gives no resolution to scale against";
}

// Each edit has to move text, fonts, x positions and glyph boxes together, and shift the script
// ranges that lie behind the edited place.
TEST(TextTokens, EditsKeepArraysInStep)
{
    Morx::TextToken t = Word(L"ace", 0, 2, true);
    // Both ends of the range are inclusive: 1 to 2 covers c and e. The insertion of b at index 1
    // pushes it to 2 to 3.
    t.scriptRanges.push_back({1, 2, 1});
    t.AddChar(1, L'b', 3, 5, Glyph(5, 5));
    EXPECT_EQ(t.GetText(), L"abce");
    EXPECT_EQ(t.GetFontIDs(), (std::vector<int>{2, 3, 2, 2}));
    EXPECT_EQ(t.GetGlyphGeometries().size(), 4u);
    EXPECT_EQ(t.scriptRanges[0].first, 2);
    EXPECT_EQ(t.scriptRanges[0].last, 3);
    // An index equal to the length, here 4, is allowed and appends. One past that is refused, as
    // the 6 against a length of 5 shows.
    t.AddChar(4, L'f', 2, 20, Glyph(20, 5));
    EXPECT_EQ(t.GetText(), L"abcef");
    const Errors beyond = Tavro::Test::Catch([&] { t.AddChar(6, L'x', 2, 0, kNoGlyph); });
    EXPECT_EQ(beyond.LastCode(), "Morx::operationNotAvailable");
    EXPECT_EQ(beyond.back().Data1, L"6");
    // Takes out c, the first character of the range 2 to 3. The range shrinks at its end and
    // becomes 2 to 2, which now covers e.
    t.RemoveChar(2);
    EXPECT_EQ(t.GetText(), L"abef");
    EXPECT_EQ(t.GetXPoses().size(), 4u);
    EXPECT_EQ(t.scriptRanges[0].first, 2);
    EXPECT_EQ(t.scriptRanges[0].last, 2);
    // The right edges fall back to the x of the removed character: f stood at 20.
    t.RemoveCharBack();
    EXPECT_EQ(t.x2, 20);
    EXPECT_EQ(t.finalRightEdge, 20);
    EXPECT_EQ(t.GetText(), L"abe");
    EXPECT_EQ(t.SetCharCode(0, L'A'), L'A');
    // Replacing needs an existing character, so index 3 fails for a text of length 3, where
    // AddChar would accept it. The error reports the text and the index.
    const Errors set = Tavro::Test::Catch([&] { t.SetCharCode(3, L'x'); });
    EXPECT_EQ(set.LastCode(), "Morx::wrongParam");
    EXPECT_EQ(set.back().Data1, L"Abe");
    EXPECT_EQ(set.back().Data3, L"3");
    t.excluded = true;
    // An excluded run is left untouched and the call returns false, so callers must look at the
    // result.
    EXPECT_FALSE(t.RemoveFirstChar());
    t.excluded = false;
    EXPECT_TRUE(t.RemoveFirstChar());
    EXPECT_EQ(t.GetText(), L"be");
    // The left edge follows to the x of the new first character: b was added at 5.
    EXPECT_EQ(t.x1, 5);

    const auto clone = t.Clone();
    EXPECT_EQ(clone->AsText().GetText(), L"be");
    EXPECT_EQ(clone->AsText().GetGlyphGeometries().size(), 2u);

    Morx::TextToken plain(0, 1, 1, 0, false);
    // Without geometry the glyph passed in is dropped. Asking for the boxes afterwards is an
    // error, not an empty list.
    plain.AddCharBack(L'a', 2, 0, kNoGlyph, false);
    EXPECT_EQ(plain.GetText(), L"a");
    EXPECT_FALSE(Tavro::Test::Catch([&] { plain.GetGlyphGeometries(); }).empty());
    // The first call empties the token, so the second has nothing to remove and throws.
    plain.RemoveCharFront();
    EXPECT_EQ(Tavro::Test::Catch([&] { plain.RemoveCharFront(); }).LastCode(), "Morx::operationNotAvailable");
}

// A new token takes the arrays a deleted one left behind: they come back
// empty and in step, with room for a word, with or without glyph boxes.
TEST(TextTokens, NewTokensStartEmptyAfterDeletedOnes)
{
    // The middle pass asks for no geometry right after tokens that had it, so boxes left in reused
    // arrays would show.
    for (const bool geometry : {true, false, true}) {
        for (int k = 0; k < 3; ++k) {
            // Each old token dies at the end of its pass through the loop, filled with 60
            // characters, so leftovers would be plain to see in the next one.
            auto old = std::make_unique<Morx::TextToken>(0, 1, 1, 0, true);
            for (int c = 0; c < 60; ++c) old->AddCharBack(L'a' + wchar_t(c % 26), c, float(c), Glyph(c, 5), false);
        }
        Morx::TextToken t(3, 4, 5, 1, geometry);
        EXPECT_TRUE(t.GetText().empty()) << geometry;
        EXPECT_TRUE(t.GetFontIDs().empty()) << geometry;
        EXPECT_TRUE(t.GetXPoses().empty()) << geometry;
        EXPECT_EQ(t.hasGlyphGeometry, geometry);
        if (geometry) EXPECT_TRUE(t.GetGlyphGeometries().empty());
        else EXPECT_FALSE(Tavro::Test::Catch([&] { t.GetGlyphGeometries(); }).empty());
        // One character must give exactly one entry in each array, which proves that they all
        // start from the same length.
        t.AddCharBack(L'z', 7, 3, Glyph(3, 5), false);
        EXPECT_EQ(t.GetText(), L"z");
        EXPECT_EQ(t.GetFontIDs(), std::vector<int>{7});
        EXPECT_EQ(t.GetXPoses(), std::vector<float>{3});
        if (geometry) EXPECT_EQ(t.GetGlyphGeometries().size(), 1u);
    }
}

TEST(TextTokens, BrokenArraysAreRefused)
{
    Morx::TextToken t(0, 10, 10, 0, true);
    Morx::TextToken plain = Word(L"ab");
    // The copy brings two characters and no boxes, so after the flag is set by hand the lengths
    // are 2 and 0.
    t.CopyFrom(plain);  // geometry now claimed but not held
    t.hasGlyphGeometry = true;
    // The arrays are compared before any work is done, even by calls that need no boxes, such as
    // GetText and SetXPos. The error names the method that was called.
    for (const auto& [name, op] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"Corvane::Morx::TextToken::GetText", [&] { t.GetText(); }},
             {"Corvane::Morx::TextToken::AddCharBack", [&] { t.AddCharBack(L'x', 0, 0, kNoGlyph, false); }},
             {"Corvane::Morx::TextToken::RemoveChar", [&] { t.RemoveChar(0); }},
             {"Corvane::Morx::TextToken::SetXPos", [&] { t.SetXPos(0, 1); }},
         }) {
        const Errors e = Tavro::Test::Catch(op);
        ASSERT_FALSE(e.empty()) << name;
        EXPECT_EQ(e.LastCode(), "Morx::inconsistency");
        EXPECT_STREQ(e.back().function, name);
    }
}

TEST(TextTokens, GlyphBoxes)
{
    Morx::TextToken t = Word(L"ab", 0, 2, true);
    EXPECT_EQ(t.GetBoundingRect(), Morx::TokenBox(0, 0, 10, 10));
    // A glyph turned by 45 degrees: its midpoint box is the smaller one.
    Morx::TextToken turned(0, 1, 1, 0, true);
    // The fourth corner is (1,1) + (-1,1) - (0,0) = (0,2), hence the bounds -1 to 1 and 0 to 2.
    // The midpoints of the four sides are (0.5,0.5), (-0.5,0.5), (0.5,1.5) and (-0.5,1.5), and
    // these span the core.
    turned.AddCharBack(L'x', 2, 0, {{0, 0}, {1, 1}, {-1, 1}}, false);
    EXPECT_EQ(turned.GetBoundingRect(), Morx::TokenBox(-1, 0, 1, 2));
    EXPECT_EQ(turned.GetCoreRect(), Morx::TokenBox(-0.5, 0.5, 0.5, 1.5));
    const auto& g = t.GetGlyphGeometries();
    EXPECT_EQ(Morx::GetGlyphsBoundingRect(g.begin() + 1, g.end()), Morx::TokenBox(5, 0, 10, 10));
    // An empty range gives a default box, so callers need not test for it first.
    EXPECT_EQ(Morx::GetGlyphsBoundingRect(g.end(), g.end()), Morx::TokenBox());
    Morx::TextToken plain = Word(L"ab");
    // Puts x2 left of x1, which is 10. Without glyph boxes the rectangle is built from the token's
    // own edges, and these are put in order: 3 to 10.
    plain.x2 = 3;
    EXPECT_EQ(plain.GetBoundingRect(), Morx::TokenBox(3, 10, 10, 20));
}

TEST(TextTokens, Finish)
{
    const Morx::Options options;
    struct SerifFont : Morx::Font {
        SerifFont() { matchedFullName = L"Serif"; }
    };
    Morx::FontTrackers fonts;
    // Finish looks up the font by the id the characters carry, so the font has to be registered
    // before the words are built with it.
    const int font = fonts.Add(0, false, std::make_shared<SerifFont>(), 10.0);
    // A parked run has its x1 moved far to the left, to -100000, in addition to being excluded.
    struct Case {
        std::wstring text;
        bool dropLeaders;
        int ruleChars;
        bool excluded;
        bool parked;
    };
    // Five dots are dropped even with dropLeaders off. For '=' the count decides: five stay plain
    // text, six become a rule. Seven '#' are kept as a rule or parked, depending on dropLeaders.
    const Case cases[] = {
        {L".....", false, 0, true, true},  {L"======", false, 1, false, false}, {L"=====", false, 0, false, false},
        {L"#######", false, 2, false, false}, {L"#######", true, 0, true, true}, {L"12.5", false, 0, false, false},
        // Six of one letter or digit of another script are a word, not a filler run.
        {L"\u54C8\u54C8\u54C8\u54C8\u54C8\u54C8", true, 0, false, false},
        {L"\u314B\u314B\u314B\u314B\u314B\u314B", true, 0, false, false},
        {L"\u0430\u0430\u0430\u0430\u0430\u0430", false, 0, false, false},
        {L"\u0660\u0660\u0660\u0660\u0660\u0660", true, 0, false, false},
        // A run of box-drawing lines still is one.
        {L"\u2500\u2500\u2500\u2500\u2500\u2500", false, 2, false, false},
    };
    for (const Case& c : cases) {
        Morx::TextToken t = Word(c.text, 10, font);
        // Finish writes to this state, so each case gets a new one and cannot be swayed by the
        // case before.
        Morx::LeaderState leaders;
        t.Finish(&leaders, options, c.dropLeaders, false, &fonts);
        EXPECT_EQ(t.ruleChars, c.ruleChars) << c.text.size();
        EXPECT_EQ(t.excluded, c.excluded) << c.text.size();
        EXPECT_EQ(t.x1 == -100000.0f, c.parked) << c.text.size();
        EXPECT_EQ(t.GetText().size(), t.GetFontIDs().size());
    }
    // Two trailing blanks are trimmed and the right edge with them: 10 + 6 * 5 = 40 becomes 10 + 4
    // * 5 = 30.
    Morx::TextToken word = Word(L"word  ", 10, font);
    Morx::LeaderState leaders;
    word.Finish(&leaders, options, false, false, &fonts);
    EXPECT_EQ(word.GetText(), L"word");
    EXPECT_EQ(word.x2, 30);
    EXPECT_FALSE(word.excluded);
    EXPECT_DOUBLE_EQ(word.fontSize, 10.0);
    EXPECT_EQ(word.fontId, font);
    EXPECT_DOUBLE_EQ(word.fontScale, 1.0);

    Morx::TextToken number = Word(L"1,234", 10, font);
    // The leader state may be null when a run is finished by itself.
    number.Finish(nullptr, options, false, false, &fonts);
    EXPECT_TRUE(number.isNumber);
    Morx::TextToken date = Word(L"1/1/1900", 10, font);
    date.Finish(nullptr, options, false, false, &fonts);
    // Dates become day numbers, with the first of January 1900 as day 1.
    EXPECT_EQ(date.dateValue, 1);

    // Three stars, then a token of two stars and a word: the stars go.
    Morx::TextToken stars = Word(L"***", 10, font);
    // The memory of the stars lives in leaders, not in the token, so both calls must share that
    // object and come in this order. The second call uses the mark up and clears it.
    stars.Finish(&leaders, options, false, false, &fonts);
    EXPECT_TRUE(leaders.starRun);
    Morx::TextToken starred = Word(L"**ab", 40, font);
    starred.excluded = false;
    starred.Finish(&leaders, options, false, false, &fonts);
    EXPECT_EQ(starred.GetText(), L"ab");
    EXPECT_FALSE(leaders.starRun);
}

// What a finished run does to the runs before it: a dot leader carries the
// text it follows on to its own end, a rule of underscores takes in the
// underscores drawn just before it, a number after a leader is marked, and
// a lone letter beside rotated text floats with it.
TEST(TextTokens, FinishReachesBackAlongTheLinks)
{
    Morx::FontTrackers fonts;
    struct PlainFont : Morx::Font {};
    const int font = fonts.Add(0, false, std::make_shared<PlainFont>(), 10.0);
    const Morx::Options options;

    Morx::TextToken title = Word(L"Chapter", 10, font);  // 10..45
    // Set by hand because title itself is never finished here. The gap from 45 to 50 is then one
    // average character wide.
    title.avgCharWidth = 5;
    Morx::TextToken dots = Word(L"......", 50, font);  // 50..80
    // link is how Finish finds the earlier run, and it changes that run directly: title must still
    // be alive at this point.
    dots.link = &title;
    dots.Finish(nullptr, options, true, false, &fonts);
    EXPECT_EQ(title.leaderEndX, 80.0f);
    EXPECT_TRUE(dots.excluded);
    EXPECT_FALSE(dots.use);
    EXPECT_EQ(dots.x1, -100000.0f);

    Morx::Options untyped;
    untyped.KeepSeparatorRuns = false;
    Morx::TextToken before = Word(L"___", 0, font);  // 0..15
    // Set to true first, so that the false expected below can only come from finishing the rule.
    // The two runs touch at x = 15.
    before.use = true;
    Morx::TextToken rule = Word(L"______", 15, font);
    rule.link = &before;
    rule.Finish(nullptr, untyped, true, false, &fonts);
    EXPECT_TRUE(before.excluded);
    EXPECT_FALSE(before.use);

    Morx::Options unrecorded;
    unrecorded.RecordLeaders = false;
    // Stands for a leader still in progress. The number that follows takes the mark and resets the
    // state, and it does so even with RecordLeaders off.
    Morx::LeaderState leaders{40, 20, 6, true, false};
    Morx::TextToken page = Word(L"12", 50, font);
    page.Finish(&leaders, unrecorded, false, false, &fonts);
    EXPECT_TRUE(page.afterLeader);
    EXPECT_FALSE(leaders.active);
    EXPECT_EQ(leaders.count, 0);

    Morx::TextToken turned = Word(L"abc", 10, font);  // 10..25
    turned.rotation = 5;
    turned.Finish(nullptr, options, false, true, &fonts);
    EXPECT_TRUE(turned.floating);
    EXPECT_TRUE(turned.excluded);
    Morx::TextToken letter = Word(L"x", 27, font);
    // The letter has no rotation of its own and floats through its neighbour, so turned must be
    // finished first. It starts 2 units behind the end of turned at 25, while the run at 40 is 15
    // away and stays in the layout.
    letter.link = &turned;
    letter.Finish(nullptr, options, false, true, &fonts);
    EXPECT_TRUE(letter.floating);
    EXPECT_TRUE(letter.excluded);
    Morx::TextToken apart = Word(L"x", 40, font);
    apart.link = &turned;
    apart.Finish(nullptr, options, false, true, &fonts);
    EXPECT_FALSE(apart.floating);
}

// A run narrower than the least width (at most a fifth of its font size
// less, never below half the option) takes no part in the layout.
TEST(TextTokens, FinishWeighsTheWidthAgainstTheOption)
{
    struct PlainFont : Morx::Font {};
    Morx::FontTrackers fonts;
    const int font = fonts.Add(0, false, std::make_shared<PlainFont>(), 10.0);
    // The run is 5 wide. Half of 12 is 6, more than the run has, so it is excluded. With 8 it is
    // narrower than the option but wider than the half, 4, and stays. Zero excludes nothing here.
    const std::pair<double, bool> cases[] = {{1.0, false}, {8.0, false}, {12.0, true}, {0.0, false}};
    for (const auto& [width, excluded] : cases) {
        Morx::Options options;
        options.MinTokenWidth = width;
        Morx::TextToken t = Word(L"i", 10, font);  // 5 points wide
        // Finish has to clear this flag along with setting excluded, so it must be on beforehand.
        t.use = true;
        t.Finish(nullptr, options, false, false, &fonts);
        EXPECT_EQ(t.excluded, excluded) << width;
        EXPECT_EQ(t.use, !excluded) << width;
    }
}

TEST(TextTokens, Hyperlinks)
{
    Morx::TextToken t = Word(L"see www.abcde, x");
    t.DetectHyperlinks();
    ASSERT_EQ(t.hyperlinks.size(), 1u);
    // Positions count from 1 and both ends are included: the first w has index 4 and the last e
    // index 12, which gives 5 and 13. The comma is not part of the address. The uri gains the
    // scheme and a closing '/'.
    EXPECT_EQ(t.hyperlinks[0].first, 5);
    EXPECT_EQ(t.hyperlinks[0].last, 13);
    EXPECT_EQ(t.hyperlinks[0].uri, L"http://www.abcde/");

    // An address at the end of a run goes on in the next row's run.
    Morx::TextToken head = Word(L"http://a.org/Long");
    Morx::TextToken tail = Word(L"Page.html next");
    // The two runs lie in successive rows and are joined by next. The tail is read up to its first
    // blank, so "next" stays out.
    head.row = 1;
    tail.row = 2;
    head.next = &tail;
    head.DetectHyperlinks();
    ASSERT_EQ(head.hyperlinks.size(), 1u);
    EXPECT_EQ(head.hyperlinks[0].uri, L"http://a.org/LongPage.html");
    // Broken after a '/' of its own, the address keeps that '/'.
    const std::pair<const wchar_t*, const wchar_t*> broken[] = {
        {L"see www.a.org/", L"http://www.a.org/index.html"},
        {L"see http://a.org/x/", L"http://a.org/x/index.html"},
    };
    for (const auto& [text, uri] : broken) {
        Morx::TextToken first = Word(text);
        Morx::TextToken rest = Word(L"index.html");
        first.row = 1;
        rest.row = 2;
        first.next = &rest;
        first.DetectHyperlinks();
        ASSERT_EQ(first.hyperlinks.size(), 1u) << text;
        EXPECT_EQ(first.hyperlinks[0].uri, uri) << text;
    }

    // Of three addresses the first two are taken; one between angle
    // brackets ends at '>' and a page address gets no '/'.
    Morx::TextToken three = Word(L"www.a.org, www.b.org, www.c.org");
    three.DetectHyperlinks();
    ASSERT_EQ(three.hyperlinks.size(), 2u);
    EXPECT_EQ(three.hyperlinks[0].uri, L"http://www.a.org/");
    EXPECT_EQ(three.hyperlinks[1].uri, L"http://www.b.org/");
    Morx::TextToken bracketed = Word(L"see <http://a.org/x.html> now");
    bracketed.DetectHyperlinks();
    ASSERT_EQ(bracketed.hyperlinks.size(), 1u);
    EXPECT_EQ(bracketed.hyperlinks[0].first, 6);
    EXPECT_EQ(bracketed.hyperlinks[0].last, 24);
    EXPECT_EQ(bracketed.hyperlinks[0].uri, L"http://a.org/x.html");
    // An address of another script keeps its letters.
    Morx::TextToken cyrillic = Word(L"\u0441\u043C. www.\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444");
    cyrillic.DetectHyperlinks();
    ASSERT_EQ(cyrillic.hyperlinks.size(), 1u);
    EXPECT_EQ(cyrillic.hyperlinks[0].uri, L"http://www.\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444/");
}

// The table body's edge lines: lines of kind 2 lie outside it.
TEST(TableStructure, BodyEdgeLines)
{
    struct Case {
        std::vector<int> kinds;
        int left, right;  // -1: inconsistency
    };
    const Case cases[] = {
        {{2, 0, 0, 2}, 1, 3},
        {{0, 0}, 0, 2},
        {{1, 2, 2}, 0, 1},
        {{2, 2}, -1, -1},
        {{}, -1, -1},
    };
    for (const Case& c : cases) {
        Morx::TableStructure table;
        // The size is read before the line is added, so the lines stand at 0, 10, 20 and so on.
        for (int k : c.kinds) table.verticalLines.push_back({double(table.verticalLines.size()) * 10, k});
        SCOPED_TRACE(c.kinds.size());
        if (c.left < 0) {
            EXPECT_EQ(Tavro::Test::Catch([&] { table.GetTableLeftVLNo(); }).LastCode(), "Morx::inconsistency");
            EXPECT_EQ(Tavro::Test::Catch([&] { table.GetTableRightVLNo(); }).LastCode(), "Morx::inconsistency");
            continue;
        }
        EXPECT_EQ(table.GetTableLeftVLNo(), c.left);
        EXPECT_EQ(table.GetTableRightVLNo(), c.right);
    }
}

}  // namespace

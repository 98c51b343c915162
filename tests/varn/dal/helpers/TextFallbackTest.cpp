// Text in scripts a PDF font lacks, set through the installed fonts: the
// type setter switches to them, shapes (Arabic joining, right-to-left order,
// mirrored brackets), and the fonts made of them read back as the text
// written through our own font helpers. Rows whose script no installed font
// has are skipped.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestUtil.h"
#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/Font.h"
#include "varn/adp/FontDescriptor.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/FontTestUtil.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/TextFallback.h"
#include "varn/dal/helpers/TypeSetter.h"

namespace {

using Corvane::Varn::DAL::Helpers::BasicFont;
using Corvane::Varn::DAL::Helpers::FallbackFonts;
using Corvane::Varn::DAL::Helpers::Fonts;
using Corvane::Varn::DAL::Helpers::TypeSetter;
namespace C = Corvane::Varn::ADP::Content;

std::u32string U32(const std::wstring& s)
{
    std::u32string out;
    for (const wchar_t c : s) out += static_cast<char32_t>(c);
    return out;
}

class TextFallback : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Tavro::Test::LiberationUrwCollector()) GTEST_SKIP() << "Liberation or URW fonts missing";
        store = std::make_unique<AdpTest::TextStore>(std::map<std::uint64_t, std::string>{
            {1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
        });
        cache = std::make_unique<Fonts>(Tavro::Test::LiberationUrwCollector());
        helvetica = cache->CacheFont(Corvane::Varn::ADP::GetSwapablePtr<Corvane::Varn::ADP::Dictionary_Font>(
            *store->doc, AdpTest::Ref(1)));
    }
    void TearDown() override
    {
        helvetica.reset();
        cache.reset();
        store.reset();
    }

    // The text of each piece of the first line, in the order drawn, read
    // back through the helper of the font it is set in.
    std::vector<std::u16string> ReadBack(const TypeSetter& setter,
                                         const std::vector<std::pair<std::string, FallbackFonts::FontHandle>>& made)
    {
        std::vector<std::u16string> out;
        C::Operators ops;
        std::int32_t font = -1;
        setter.AppendLineOps(ops, setter.Columns().front().lines.front(), font);
        std::shared_ptr<BasicFont> current = helvetica;
        for (const auto& op : ops) {
            if (op->GetType() == C::Code::Tf) {
                const std::string& name = static_cast<const C::Operator_Tf&>(*op).font;
                current = helvetica;
                for (const auto& [n, f] : made)
                    if (n == name) current = cache->CacheFont(f);
                continue;
            }
            if (op->GetType() != C::Code::TJ) continue;
            std::u16string text;
            for (const auto& item : static_cast<const C::Operator_TJ&>(*op).Items()) {
                if (item.IsAdjustment()) continue;
                std::string_view codes(item.AsStr());
                while (!codes.empty()) {
                    const std::size_t n = std::max<std::uint32_t>(1, current->GetCharCodeSize(codes));
                    std::u16string t;
                    current->GetU16Code(codes.substr(0, n), t);
                    text += t;
                    codes.remove_prefix(std::min(n, codes.size()));
                }
            }
            out.push_back(text);
        }
        return out;
    }

    std::unique_ptr<AdpTest::TextStore> store;
    std::unique_ptr<Fonts> cache;
    std::shared_ptr<BasicFont> helvetica;
};

TEST_F(TextFallback, EveryScriptIsSetInAnInstalledFontAndReadsBack)
{
    struct Row {
        const char* script;
        std::wstring text;
        std::wstring drawn;  // the pieces' text in the order drawn, joined
    };
    const Row rows[] = {
        {"Cyrillic", L"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440", L"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440"},
        {"Greek", L"\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1", L"\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1"},
        // Right to left: the words and their letters drawn from the right.
        {"Hebrew", L"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd", L"\u05dd\u05dc\u05d5\u05e2 \u05dd\u05d5\u05dc\u05e9"},
        {"Arabic", L"\u0645\u0631\u062d\u0628\u0627 123", L"123 \u0627\u0628\u062d\u0631\u0645"},
        {"CJK", L"\u4f60\u597d\u4e16\u754c", L"\u4f60\u597d\u4e16\u754c"},
        {"Devanagari", L"\u0928\u092e\u0938\u094d\u0924\u0947", L""},
        // Thai: the vowel and tone marks stand over their consonants, each
        // its own glyph in the order written.
        {"Thai", L"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35", L"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        auto fallback = std::make_shared<FallbackFonts>("Helvetica");
        bool covered = true;
        for (const wchar_t c : row.text)
            if (c > 0x7F && fallback->FaceFor(static_cast<char32_t>(c)) < 0) covered = false;
        if (!covered) {
            std::printf("skipped %s: no installed font has it\n", row.script);
            continue;
        }
        TypeSetter::Options o;
        o.SetBox({0, 0, 1000, 100}).SetFont(helvetica).SetFallback(fallback).SetFontName("Helv").SetFontSize(10)
            .SetText(row.text).SetMultiline(false);
        const TypeSetter setter(o);
        EXPECT_TRUE(setter.Unshown().empty());
        ASSERT_EQ(setter.Columns().front().lines.size(), 1u);
        EXPECT_GT(setter.Columns().front().lines.front().width, 0);
        EXPECT_TRUE(fallback->Used());
        const auto made = fallback->MakeFonts();
        ASSERT_FALSE(made.empty());
        for (const auto& [name, font] : made) {
            EXPECT_EQ(font->Subtype, Corvane::Varn::ADP::FontSubtype::Type0);
            EXPECT_EQ(font->Encoding, "Identity-H");
            ASSERT_TRUE(font->ToUnicode);
            const auto descendant = font->DescendantFont();
            ASSERT_TRUE(descendant && descendant->FontDescriptor && descendant->FontDescriptor->FontFile2);
            EXPECT_FALSE(descendant->FontDescriptor->FontFile2->GetData().empty());
            EXPECT_TRUE(cache->CacheFont(font)->FaceFromEmbeddedProgram());
        }
        std::u16string drawn;
        for (const std::u16string& piece : ReadBack(setter, made)) drawn += piece;
        if (!row.drawn.empty()) {
            EXPECT_EQ(drawn, Corvane::Bast::WStrToUtf16(row.drawn));
        } else {
            // Clusters of several glyphs: the words are given as actual text.
            std::u32string actual;
            for (const auto& piece : setter.Columns().front().lines.front().pieces) actual += piece.actualText;
            EXPECT_EQ(actual, U32(row.text));
            C::Operators ops;
            std::int32_t font = -1;
            setter.AppendLineOps(ops, setter.Columns().front().lines.front(), font);
            EXPECT_NE(C::WriteOperators(ops, 7).find("/Span << /ActualText <FEFF0928"), std::string::npos);
        }
    }
}

// A box made exactly as wide as a text measured in it and one line high
// holds the whole text on that line: the widths summed in another order
// never push the last word onto a line the box has no room for (which
// dropped the text, as a line caption's was).
TEST_F(TextFallback, ABoxAsWideAsItsMeasuredTextKeepsItOnItsLine)
{
    const std::wstring texts[] = {L"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 Plain", L"Plain \u0395\u03bb\u03bb\u03ac\u03b4\u03b1 x",
                                  L"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440 and more", L"a b c d e f g h"};
    int checked = 0;
    for (const std::wstring& text : texts) {
        auto fallback = std::make_shared<FallbackFonts>("Helvetica");
        bool covered = true;
        for (const wchar_t c : text)
            if (c > 0x7F && fallback->FaceFor(static_cast<char32_t>(c)) < 0) covered = false;
        if (!covered) continue;
        for (const double size : {9.0, 10.0, 11.5, 12.0}) {
            TypeSetter::Options o;
            o.SetBox({0, 0, 1e6, 1e6}).SetFont(helvetica).SetFallback(fallback).SetFontName("Helv").SetFontSize(size)
                .SetText(text).SetMultiline(true);
            const TypeSetter measure(o);
            ASSERT_EQ(measure.Columns().front().lines.size(), 1u);
            const double width = measure.Columns().front().lines.front().width;
            o.SetBox({0, 0, width, size}).SetHorizontalAlignment(TypeSetter::alignCenter);
            const TypeSetter fitted(o);
            ASSERT_EQ(fitted.Columns().size(), 1u);
            ASSERT_EQ(fitted.Columns().front().lines.size(), 1u) << size;
            EXPECT_DOUBLE_EQ(fitted.Columns().front().lines.front().width, width) << size;
            ++checked;
        }
    }
    if (checked == 0) GTEST_SKIP() << "no installed font has Greek or Cyrillic";
}

TEST_F(TextFallback, ArabicLettersJoinAndBracketsMirror)
{
    FallbackFonts fallback("Helvetica");
    const int face = fallback.FaceFor(U'\u0645');
    if (face < 0) GTEST_SKIP() << "no installed font has Arabic";
    // The same letter alone and joined on both sides: different glyphs.
    FallbackFonts::Glyphs alone, joined;
    fallback.Shape(face, U"\u0645", true, alone);
    fallback.Shape(face, U"\u0645\u0645\u0645", true, joined);
    ASSERT_EQ(alone.codes.size(), 2u);
    ASSERT_EQ(joined.codes.size(), 6u);
    EXPECT_NE(joined.codes.substr(2, 2), alone.codes);
    EXPECT_NE(joined.codes.substr(0, 2), joined.codes.substr(2, 2));

    // Orders: left to right stays, right to left turns, numbers and Latin
    // inside right-to-left text keep theirs.
    const std::pair<std::wstring, std::vector<std::size_t>> orders[] = {
        {L"abc", {0, 1, 2}},
        {L"\u05d0\u05d1\u05d2", {2, 1, 0}},
        {L"a \u05d0\u05d1 b", {0, 1, 3, 2, 4, 5}},
        {L"\u05d0 12", {2, 3, 1, 0}},
    };
    for (const auto& [text, order] : orders) EXPECT_EQ(FallbackFonts::VisualOrder(U32(text)), order);
    EXPECT_EQ(FallbackFonts::Mirrored(U'('), U')');
    EXPECT_EQ(FallbackFonts::Mirrored(U'a'), U'a');
}

TEST_F(TextFallback, WithoutFallbackOrFontTheQuestionMarkStays)
{
    // No fallback given: the font's "?" as before, and the character is
    // reported as unshown; so is one no installed font has.
    TypeSetter::Options o;
    o.SetBox({0, 0, 1000, 100}).SetFont(helvetica).SetFontName("Helv").SetFontSize(10).SetText(L"a\u0436")
        .SetMultiline(false);
    const TypeSetter plain(o);
    EXPECT_EQ(plain.Columns().front().lines.front().text, "a?");
    EXPECT_EQ(plain.Unshown(), U"\u0436");
    o.SetFallback(std::make_shared<FallbackFonts>("Helvetica")).SetText(L"a\U0010FFFD");
    const TypeSetter none(o);
    EXPECT_EQ(none.Columns().front().lines.front().text, "a?");
    EXPECT_EQ(none.Unshown(), U"\U0010FFFD");
}

TEST_F(TextFallback, GlyphsAnEmbeddedProgramLacksComeFromTheFallback)
{
    // A simple TrueType font whose embedded program has outlines but no
    // character map (a subset) draws neither "a" nor "b": both are set in
    // the installed font.
    auto maker = std::make_shared<FallbackFonts>("Helvetica");
    const int face = maker->FaceFor(U'\u0436');
    if (face < 0) GTEST_SKIP() << "no installed font has Cyrillic";
    FallbackFonts::Glyphs glyphs;
    maker->Shape(face, U"\u0436", false, glyphs);
    const auto made = maker->MakeFonts();
    ASSERT_EQ(made.size(), 1u);
    const std::string program = made[0].second->DescendantFont()->FontDescriptor->FontFile2->GetData();
    namespace A = Corvane::Varn::ADP;
    auto descriptor = std::make_unique<A::Dictionary_FontDescriptor>();
    descriptor->Type = "FontDescriptor";
    descriptor->FontName = "ABCDEF+Subset";
    descriptor->Flags = 32;
    descriptor->FontFile2.New();
    descriptor->FontFile2->SetData(program);
    auto dict = std::make_unique<A::Dictionary_Font>();
    dict->Type = "Font";
    dict->Subtype = A::FontSubtype::TrueType;
    dict->BaseFont = "ABCDEF+Subset";
    dict->Encoding = "WinAnsiEncoding";
    dict->FontDescriptor = A::Memory::SwapablePtr<A::Dictionary_FontDescriptor>::Make(std::move(descriptor));
    const auto subset = cache->CacheFont(FallbackFonts::FontHandle::Make(std::move(dict)));
    ASSERT_TRUE(subset->FaceFromEmbeddedProgram());

    TypeSetter::Options o;
    o.SetBox({0, 0, 1000, 100}).SetFont(subset).SetFontName("F1").SetFontSize(10).SetText(L"ab").SetMultiline(false);
    const TypeSetter helped(o.SetFallback(std::make_shared<FallbackFonts>("Helvetica")));
    const auto& pieces = helped.Columns().front().lines.front().pieces;
    ASSERT_FALSE(pieces.empty());
    for (const auto& piece : pieces) EXPECT_GE(piece.font, 0);
}

TEST_F(TextFallback, LongTextsInOtherScriptsWithinLimits)
{
    FallbackFonts probe("Helvetica");
    if (probe.FaceFor(U'\u4e00') < 0 || probe.FaceFor(U'\u0645') < 0) GTEST_SKIP() << "no font has Han or Arabic";
    const Tavro::Test::Limits limits{512ull << 20, 10};
    // 3,000 different ideographs on one line, and 5,000 Arabic words
    // wrapped in a narrow column; then the fonts of both, with every glyph.
    const auto run = Tavro::Test::RunLimited(
        [&] {
            std::wstring han;
            for (wchar_t c = 0x4E00; c < 0x4E00 + 3000; ++c) han += c;
            std::wstring words;
            for (int k = 0; k < 5000; ++k) words += L"\u0645\u0631\u062d\u0628\u0627 ";
            auto fallback = std::make_shared<FallbackFonts>("Helvetica");
            TypeSetter::Options o;
            o.SetBox({0, 0, 1e9, 1e9}).SetFont(helvetica).SetFallback(fallback).SetFontName("Helv").SetFontSize(10)
                .SetText(han).SetMultiline(false);
            const TypeSetter one(o);
            o.SetBox({0, 0, 60, 1e9}).SetText(words).SetMultiline(true);
            const TypeSetter wrapped(o);
            C::Operators ops;
            wrapped.GenerateOps(ops);
            const auto made = fallback->MakeFonts();
            return one.Unshown().empty() && wrapped.Columns()[0].lines.size() >= 2500 && !made.empty() ? 0 : 1;
        },
        limits);
    EXPECT_TRUE(run.WithinLimits(limits)) << run.Describe();
}

}  // namespace

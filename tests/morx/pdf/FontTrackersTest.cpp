// The conversion's font registry: entries and their variants, sizes, and
// advances measured in installed fonts.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestUtil.h"
#include "morx/FontEnum.h"
#include "MorxStarted.h"
#include "morx/pdf/Font.h"
#include "morx/pdf/FontTrackers.h"

namespace {

using namespace Corvane;

struct TestFont : Morx::Font {
    explicit TestFont(std::wstring full, bool isSized = true, bool bold = false)
    {
        matchedFullName = matchedFaceName = std::move(full);
        unicodeFullName = L"Unicode " + matchedFullName;
        sized = isSized;
        simulatedBold = bold;
    }
};

TEST(MorxFontTrackers, EntriesAndVariants)
{
    Morx::FontTrackers r;
    const auto serif = std::make_shared<TestFont>(L"Serif");
    EXPECT_FALSE(r.Get(0));
    EXPECT_FALSE(r.Get(1));
    EXPECT_FALSE(r.Get(2));
    EXPECT_EQ(r.Add(1, false, serif, 0), 2);  // size 0: the last size, 12 at first
    EXPECT_EQ(r.Get(2)->GetSize(), 12.0);
    EXPECT_EQ(r.Add(1, false, serif, 12), 2);
    EXPECT_EQ(r.Add(2, false, serif, 12), 3);                                    // another colour
    EXPECT_EQ(r.Add(1, true, serif, 12), 4);                                     // the Unicode fallback's name
    EXPECT_EQ(r.Add(1, false, std::make_shared<TestFont>(L"Serif", true, true), 12), 5);  // bold
    EXPECT_EQ(r.Get(4)->GetName(), L"Unicode Serif");
    EXPECT_EQ(r.Get(4)->GetFamilyName(), L"Serif");
    EXPECT_EQ(r.Get(5)->GetStyle(), Morx::FontTracker::bold);
    // Type 3 fonts always take 8, and so do the unsized ones after them.
    const int type3 = r.Add(1, false, std::make_shared<TestFont>(L"T3", false), 30);
    EXPECT_EQ(r.Get(type3)->GetSize(), 8.0);
    EXPECT_EQ(r.Get(r.Add(1, false, serif, 0.5))->GetSize(), 8.0);
    EXPECT_EQ(r.Find(L"T3"), r.Get(type3));
    EXPECT_FALSE(r.Find(L"t3"));

    const int under = r.GetOrAddVariant(5, Morx::FontTrackers::underline);
    EXPECT_EQ(r.GetOrAddVariant(5, Morx::FontTrackers::underline), under);
    EXPECT_EQ(r.Get(under)->GetStyle(), Morx::FontTracker::bold | Morx::FontTracker::underline);
    const int struck = r.GetOrAddVariant(under, Morx::FontTrackers::strikeThrough);
    EXPECT_NE(struck, under);
    EXPECT_EQ(r.Get(struck)->GetStyle(), Morx::FontTracker::bold | Morx::FontTracker::strikeThrough);
    EXPECT_EQ(r.GetOrAddVariant(99, Morx::FontTrackers::underline), 99);
    const int table = r.GetOrAddTableFont(7);
    EXPECT_EQ(r.GetOrAddTableFont(7), table);
    EXPECT_EQ(r.Get(table)->GetName(), L"MSWordTableFont");
    EXPECT_EQ(r.Get(table)->GetSize(), 8.0);
    EXPECT_EQ(Tavro::Test::CodeOf([&] { r.Add(0, false, nullptr, 1); }), "Morx::wrongParam");
}

class MorxFontAdvances : public Tavro::Test::MorxStarted {};

TEST_F(MorxFontAdvances, InstalledFontsAndDefaults)
{
    Morx::FontTrackers r;
    // Arial's metrics, from whichever metric-compatible face stands in.
    std::wstring full, face;
    {
        std::lock_guard<std::mutex> lock(Morx::FontEnum_Lock());
        int key = 4;  // the sans slot
        Morx::GetCommonFontData(key, full, face);
    }
    const auto sans = r.Get(r.Add(0, false, std::make_shared<TestFont>(full), 12));
    double hello = 0;
    for (const char16_t c : std::u16string(u"Hello")) hello += sans->GetCharAdvance(0, c);
    EXPECT_NEAR(hello, 2.278, 0.002);
    EXPECT_EQ(sans->GetCharAdvance(0.5, u'\u0001'), 0.5);    // no glyph: the default, twice
    EXPECT_EQ(sans->GetCharAdvance(0.25, u'\u0001'), 0.25);
    EXPECT_EQ(sans->GetCharAdvance(0.7, u'\uE9F1'), 0.7);
    const auto missing = r.Get(r.Add(0, false, std::make_shared<TestFont>(L"No Such Font 123"), 12));
    EXPECT_EQ(missing->GetCharAdvance(0.6, u'H'), 0.6);
    EXPECT_EQ(Tavro::Test::CodeOf([] {
                  std::wstring f;
                  int i = 0;
                  Morx::FontTracker::GetSystemFontData(L"", false, f, i);
              }),
              "Morx::wrongParam");
}

}  // namespace

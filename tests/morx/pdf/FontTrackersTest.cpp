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
#include "morx/pdf/FreeType.h"

namespace {

using namespace Corvane;

// A font given only by its names and flags. The "Unicode " prefix lets a test tell which of the
// two names an entry took.
struct TestFont : Morx::Font {
    explicit TestFont(std::wstring full, bool isSized = true, bool bold = false)
    {
        matchedFullName = matchedFaceName = std::move(full);
        unicodeFullName = L"Unicode " + matchedFullName;
        sized = isSized;
        simulatedBold = bold;
    }
};

// The expected indices depend on the order of the Add calls: 0 and 1 hold no entry, the first one
// gets 2, and each new combination takes the next number, while a repeated one gets its old index
// back.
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
    // 0.5 is not kept as a size either. The entry takes the 8 of the T3 entry just before it, so
    // this line has to follow that Add.
    EXPECT_EQ(r.Get(r.Add(1, false, serif, 0.5))->GetSize(), 8.0);
    EXPECT_EQ(r.Find(L"T3"), r.Get(type3));
    // Names are matched with their case.
    EXPECT_FALSE(r.Find(L"t3"));

    const int under = r.GetOrAddVariant(5, Morx::FontTrackers::underline);
    EXPECT_EQ(r.GetOrAddVariant(5, Morx::FontTrackers::underline), under);
    EXPECT_EQ(r.Get(under)->GetStyle(), Morx::FontTracker::bold | Morx::FontTracker::underline);
    // Underline and strike-through replace each other, while bold stays: asked of the bold
    // underlined entry, strike-through gives bold and struck, without the underline.
    const int struck = r.GetOrAddVariant(under, Morx::FontTrackers::strikeThrough);
    EXPECT_NE(struck, under);
    EXPECT_EQ(r.Get(struck)->GetStyle(), Morx::FontTracker::bold | Morx::FontTracker::strikeThrough);
    // An index without an entry comes back unchanged.
    EXPECT_EQ(r.GetOrAddVariant(99, Morx::FontTrackers::underline), 99);
    const int table = r.GetOrAddTableFont(7);
    EXPECT_EQ(r.GetOrAddTableFont(7), table);
    EXPECT_EQ(r.Get(table)->GetName(), L"MSWordTableFont");
    EXPECT_EQ(r.Get(table)->GetSize(), 8.0);
    EXPECT_EQ(Tavro::Test::CodeOf([&] { r.Add(0, false, nullptr, 1); }), "Morx::wrongParam");
}

// A suite name of its own, because GoogleTest does not let TEST and TEST_F share one.
class MorxFontAdvances : public Tavro::Test::MorxStarted {};

TEST_F(MorxFontAdvances, InstalledFontsAndDefaults)
{
    Morx::FontTrackers r;
    // Arial's metrics, from whichever metric-compatible face stands in.
    std::wstring full, face;
    {
        // The lock covers only the catalogue lookup, which fills both names; it is released before
        // the entries below are made and measured.
        std::lock_guard<std::mutex> lock(Morx::FontEnum_Lock());
        int key = 4;  // the sans slot
        Morx::GetCommonFontData(key, full, face);
    }
    const auto sans = r.Get(r.Add(0, false, std::make_shared<TestFont>(full), 12));
    double hello = 0;
    // Advances are fractions of the em, whatever the entry's size of 12: H 0.722, e 0.556, l 0.222
    // twice and o 0.556 add up to 2.278. With 0 as the default, a missing glyph would lower the
    // sum.
    for (const char16_t c : std::u16string(u"Hello")) hello += sans->GetCharAdvance(0, c);
    EXPECT_NEAR(hello, 2.278, 0.002);
    EXPECT_EQ(sans->GetCharAdvance(0.5, u'\u0001'), 0.5);    // no glyph: the default, twice
    // The other default matters: had the first call stored its 0.5 as the advance, it would come
    // back here.
    EXPECT_EQ(sans->GetCharAdvance(0.25, u'\u0001'), 0.25);
    EXPECT_EQ(sans->GetCharAdvance(0.7, u'\uE9F1'), 0.7);
    const auto missing = r.Get(r.Add(0, false, std::make_shared<TestFont>(L"No Such Font 123"), 12));
    EXPECT_EQ(missing->GetCharAdvance(0.6, u'H'), 0.6);
    EXPECT_FALSE(missing->GetFontData());

    // Glyphs of the installed font: DejaVu Sans has the Arabic fatha, the
    // sans slot's Latin face not; a font not installed cannot tell.
    const auto dejavu = r.Get(r.Add(0, false, std::make_shared<TestFont>(L"DejaVu Sans"), 12));
    EXPECT_EQ(dejavu->HasGlyph(0x064E), 1);
    EXPECT_EQ(dejavu->HasGlyph(0xE9F1), 0);
    EXPECT_EQ(sans->HasGlyph(u'H'), 1);
    EXPECT_EQ(missing->HasGlyph(u'H'), -1);

    // The entry's font data: the installed file of its name; refused names
    // leave none.
    sans->GetSystemFontData(full, false);
    ASSERT_TRUE(sans->GetFontData());
    EXPECT_GT(sans->GetFontData()->size(), 1000u);
    // The empty name is tried while the data loaded above is still there, so the null pointer
    // afterwards shows that a refused call drops what an earlier one had loaded.
    const struct {
        const wchar_t* name;
        const char* code;
    } refused[] = {{L"", "Morx::wrongParam"}, {L"No Such Font 123", "Morx::externalResourceNotFound"}};
    for (const auto& c : refused) {
        Corvane::Bast::Errors raised;
        EXPECT_EQ(Tavro::Test::CodeOf([&] { sans->GetSystemFontData(c.name, false); }, &raised), c.code);
        ASSERT_FALSE(raised.empty());
        EXPECT_STREQ(raised.back().function, "Corvane::Morx::FontTracker::GetSystemFontData");
        EXPECT_FALSE(sans->GetFontData());
    }
}

// The measuring faces refuse what FreeType cannot open, under their own
// names, and share the registry's library.
TEST(MorxFontTrackers, FacesRefuseMissingAndDamagedData)
{
    const auto library = std::make_shared<Morx::FreeType::Library>();
    const std::string junk = "not a font at all";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(junk.data());
    // The first three rows each spoil one argument. The last passes usable arguments and fails
    // only on the content, hence its different code.
    const struct {
        const std::uint8_t* data;
        std::size_t length;
        std::shared_ptr<Morx::FreeType::Library> library;
        const char* code;
    } cases[] = {
        {nullptr, junk.size(), library, "Morx::wrongParam"},
        {bytes, 0, library, "Morx::wrongParam"},
        {bytes, junk.size(), nullptr, "Morx::wrongParam"},
        {bytes, junk.size(), library, "Morx::unknown"},
    };
    for (const auto& c : cases) {
        Corvane::Bast::Errors raised;
        EXPECT_EQ(Tavro::Test::CodeOf([&] { Morx::FreeType::Face(c.data, c.length, c.library); }, &raised), c.code);
        ASSERT_FALSE(raised.empty());
        EXPECT_STREQ(raised.back().function, "Corvane::Morx::FreeType::Face::Face");
    }
}

std::uint32_t Get32(const std::string& b, std::size_t at)
{
    // Big-endian, as sfnt files store numbers. The cast to an unsigned byte comes first, since a
    // signed char of 0x80 would otherwise widen to 0xFFFFFF80 and spoil the higher bytes. The
    // caller makes sure that four bytes exist at the position.
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint8_t(b[at + 3]);
}
void Put32(std::string& b, std::size_t at, std::uint32_t v)
{
    // Overwrites four existing bytes, highest first; the string does not grow.
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (24 - 8 * i));
}
std::string Be16(std::uint32_t v) { return {char(v >> 8), char(v)}; }

// The installed file of a catalogue slot (an sfnt file holding one face),
// or empty.
std::string SlotFile(int key)
{
    std::wstring full, face;
    {
        std::lock_guard<std::mutex> lock(Morx::FontEnum_Lock());
        Morx::GetCommonFontData(key, full, face);
    }
    Morx::FontTracker entry(std::make_shared<Morx::FreeType::Library>(), full, face, 12, 0, 0);
    entry.GetSystemFontData(full, false);
    const std::string bytes = entry.GetFontData() ? *entry.GetFontData() : std::string();
    // The size is tested before Get32 reads the tag. Anything but face 0 of a file tagged
    // 0x00010000 gives an empty string, which makes the calling test skip.
    return entry.GetFontDataFace() == 0 && bytes.size() > 12 && Get32(bytes, 0) == 0x00010000u ? bytes
                                                                                              : std::string();
}

// A font collection of the given single-face files.
std::string Collection(const std::vector<std::string>& fonts)
{
    // The header takes 12 bytes plus 4 per font, so 20 for two fonts; the count and the offsets
    // are zeros until Put32 fills them in.
    std::string out = "ttcf" + Be16(1) + Be16(0) + std::string(4, 0) + std::string(4 * fonts.size(), 0);
    Put32(out, 8, std::uint32_t(fonts.size()));
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        // Rounds up to a multiple of four: 20 stays 20, 21 becomes 24.
        out.resize((out.size() + 3) & ~std::size_t(3), 0);
        const std::uint32_t base = std::uint32_t(out.size());
        Put32(out, 12 + 4 * f, base);
        std::string font = fonts[f];
        const std::uint32_t tables = Get32(font, 4) >> 16;
        // Table offsets count from the start of the whole file, so each moves by the font's base:
        // with base 20, a table at 300 is found at 320. The records are 16 bytes long, start at
        // byte 12 and keep the offset at their byte 8.
        for (std::uint32_t t = 0; t < tables; ++t) Put32(font, 12 + 16 * t + 8, Get32(font, 12 + 16 * t + 8) + base);
        out += font;
    }
    return out;
}

// The font with its cmap replaced by a symbol one (3, 0) that maps
// 0xF020..0xF07E to the glyphs of U+0020..U+007E.
std::string SymbolFont(const std::string& font, Morx::FreeType::Face& original)
{
    // The glyph numbers are looked up by Unicode value and written into the copy, so the face must
    // have been opened from the same font.
    original.SelectUnicodeCharmap();
    std::string glyphs;
    for (char16_t c = 0x20; c <= 0x7E; ++c) glyphs += Be16(original.GetCharIndex(c));
    // A format 4 subtable with two segments: 0xF020..0xF07E and the closing 0xFFFF, whose delta of
    // 1 wraps to glyph 0. The range offset of 4 counts from its own position, past itself and the
    // second segment's offset, to the first glyph number.
    std::string sub = Be16(4) + Be16(0) + Be16(0) + Be16(4) + Be16(4) + Be16(1) + Be16(0) + Be16(0xF07E) +
                      Be16(0xFFFF) + Be16(0) + Be16(0xF020) + Be16(0xFFFF) + Be16(0) + Be16(1) + Be16(4) + Be16(0) +
                      glyphs;
    // The length is known only now: 32 bytes of fields and 95 glyphs of 2 bytes make 222.
    sub.replace(2, 2, Be16(std::uint32_t(sub.size())));
    // The subtable starts at 12, after 4 bytes of header and one 8-byte record. The explicit
    // length of 4 is needed because the literal begins with zero bytes, where a plain C string
    // would end.
    std::string cmap = Be16(0) + Be16(1) + Be16(3) + Be16(0) + std::string("\0\0\0\x0c", 4) + sub;
    std::string out = font;
    out.resize((out.size() + 3) & ~std::size_t(3), 0);
    const std::uint32_t at = std::uint32_t(out.size());
    // Appended at the end, so no other table moves and only the cmap record needs a new offset and
    // length.
    out += cmap;
    const std::uint32_t tables = Get32(font, 4) >> 16;
    for (std::uint32_t t = 0; t < tables; ++t)
        if (font.compare(12 + 16 * t, 4, "cmap") == 0) {
            Put32(out, 12 + 16 * t + 8, at);
            Put32(out, 12 + 16 * t + 12, std::uint32_t(cmap.size()));
        }
    return out;
}

TEST_F(MorxFontAdvances, CollectionMembersAndSymbolFonts)
{
    const std::string sans = SlotFile(4), mono = SlotFile(13);
    if (sans.empty() || mono.empty()) GTEST_SKIP() << "no single-face TrueType files for the sans and mono slots";
    // The pointer leads into the string itself and holds only while that string lives unchanged.
    const auto bytesOf = [](const std::string& b) { return reinterpret_cast<const std::uint8_t*>(b.data()); };
    auto library = std::make_shared<Morx::FreeType::Library>();
    auto sansFace = std::make_shared<Morx::FreeType::Face>(bytesOf(sans), sans.size(), library);
    auto monoFace = std::make_shared<Morx::FreeType::Face>(bytesOf(mono), mono.size(), library);
    const double sansH = Morx::FontTracker::MeasureAdvance(*sansFace, u'H');
    const double monoH = Morx::FontTracker::MeasureAdvance(*monoFace, u'H');
    EXPECT_NEAR(sansH, 0.722, 0.001);
    EXPECT_NEAR(monoH, 0.6, 0.001);
    // Each member of a collection measures as itself.
    const std::string ttc = Collection({sans, mono});
    Morx::FreeType::Face first(bytesOf(ttc), ttc.size(), library, 0), second(bytesOf(ttc), ttc.size(), library, 1);
    EXPECT_EQ(first.NumFaces(), 2);
    // Exact equality is meant, as the same glyph data is measured. The two advances, 0.722 and
    // 0.6, differ enough to expose a mixed-up member.
    EXPECT_EQ(Morx::FontTracker::MeasureAdvance(first, u'H'), sansH);
    EXPECT_EQ(Morx::FontTracker::MeasureAdvance(second, u'H'), monoH);
    // A symbol font mapped in the private-use area answers for 0x20..0x7E.
    const std::string symbolBytes = SymbolFont(sans, *sansFace);
    Morx::FreeType::Face symbol(bytesOf(symbolBytes), symbolBytes.size(), library);
    // The space and the tilde are the two ends of the mapped range.
    for (char16_t c : std::u16string(u" Hello~"))
        EXPECT_EQ(Morx::FontTracker::MeasureAdvance(symbol, c), Morx::FontTracker::MeasureAdvance(*sansFace, c))
            << int(c);
    // Neither 0x00E9 nor 0xF0E9 is in the map, so nothing is measured.
    EXPECT_EQ(Morx::FontTracker::MeasureAdvance(symbol, u'\u00e9'), 0);
}

}  // namespace

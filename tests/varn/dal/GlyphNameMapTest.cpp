// The glyph-name tables and the last-error test.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "varn/Errors.h"
#include "varn/dal/GlyphNameMap.h"
#include "varn/dal/LastError.h"

namespace glyph_name_map_test {

using Corvane::Varn::DAL::Helpers::GlyphNameMap;

struct Table {
    const char* what;
    const GlyphNameMap& map;
};

const Table kTables[] = {
    {"Symbol to private codes", GlyphNameMap::symbolToPrivate},
    {"ZapfDingbats encoding", GlyphNameMap::zapfDingbatsEncoding},
    {"PDFDocEncoding", GlyphNameMap::pdfDocEncoding},
    {"math extension", GlyphNameMap::mathExtension},
    {"Mac OS Roman", GlyphNameMap::macOSRoman},
    {"Symbol encoding", GlyphNameMap::symbolEncoding},
    {"control names", GlyphNameMap::controlNames},
    {"ZapfDingbats alternative codes", GlyphNameMap::zapfDingbatsAlternative},
    {"ZapfDingbats to Unicode", GlyphNameMap::zapfDingbatsToUnicode},
    {"TeX glyph names", GlyphNameMap::texGlyphNames},
    {"MacRomanEncoding", GlyphNameMap::macRomanEncoding},
    {"StandardEncoding", GlyphNameMap::standardEncoding},
    {"MacExpertEncoding", GlyphNameMap::macExpertEncoding},
    {"WinAnsiEncoding", GlyphNameMap::winAnsiEncoding},
    {"Adobe Glyph List", GlyphNameMap::adobeGlyphList},
};

// "code" when found, "-" when not.
std::string CodeText(const GlyphNameMap& map, const std::string& name)
{
    std::uint16_t code = 7;
    const bool found = GlyphNameMap::GetCode(map, name, code);
    if (!found) return code == 0 ? "-" : "- but code " + std::to_string(code);
    return std::to_string(code);
}

std::size_t NamedEntries(const GlyphNameMap& map)
{
    std::size_t n = 0;
    for (const GlyphNameMap::Entry* e = map.entries; map.NameOf(*e) || e->code != 0; ++e)
        n += map.NameOf(*e) ? 1 : 0;
    return n;
}

}  // namespace glyph_name_map_test

TEST(GlyphNameMap, LooksUpNamesInEachTable)
{
    using namespace glyph_name_map_test;
    struct Case {
        const GlyphNameMap& map;
        const char* name;
        const char* code;
    };
    const Case cases[] = {
        {GlyphNameMap::symbolToPrivate, "Alpha", "61505"},
        {GlyphNameMap::symbolToPrivate, "aleph", "61632"},
        {GlyphNameMap::symbolToPrivate, "zero", "61488"},
        {GlyphNameMap::zapfDingbatsEncoding, "a1", "33"},
        {GlyphNameMap::zapfDingbatsEncoding, "a206", "136"},
        {GlyphNameMap::zapfDingbatsEncoding, "space", "32"},
        {GlyphNameMap::pdfDocEncoding, "breve", "24"},
        {GlyphNameMap::pdfDocEncoding, "bullet", "128"},
        {GlyphNameMap::pdfDocEncoding, "Euro", "160"},
        {GlyphNameMap::mathExtension, "arrowvertexdbl", "57344"},
        {GlyphNameMap::mathExtension, "bullet", "8226"},
        {GlyphNameMap::mathExtension, "fraction", "8260"},
        {GlyphNameMap::mathExtension, "uni0028.alt1", "57348"},
        {GlyphNameMap::macOSRoman, "AE", "174"},
        {GlyphNameMap::macOSRoman, "Euro", "219"},
        {GlyphNameMap::macOSRoman, "apple", "240"},
        {GlyphNameMap::macOSRoman, "currency", "-"},
        {GlyphNameMap::symbolEncoding, "Alpha", "65"},
        {GlyphNameMap::symbolEncoding, "aleph", "192"},
        {GlyphNameMap::controlNames, "NUL", "0"},
        {GlyphNameMap::controlNames, "ESC", "27"},
        {GlyphNameMap::controlNames, "SP", "32"},
        {GlyphNameMap::controlNames, "IS1", "31"},
        {GlyphNameMap::zapfDingbatsAlternative, "a1", "33"},
        {GlyphNameMap::zapfDingbatsAlternative, "a101", "192"},
        {GlyphNameMap::zapfDingbatsAlternative, "a110", "8482"},
        {GlyphNameMap::zapfDingbatsToUnicode, "a1", "9985"},
        {GlyphNameMap::zapfDingbatsToUnicode, "a206", "10096"},  // the current list's ornament, no private code
        {GlyphNameMap::texGlyphNames, "Ifractur", "8465"},
        {GlyphNameMap::texGlyphNames, "Cbb", "8450"},
        {GlyphNameMap::texGlyphNames, "Cfractur", "8493"},
        {GlyphNameMap::texGlyphNames, "zerojoin", "8205"},
        {GlyphNameMap::macRomanEncoding, "AE", "174"},
        {GlyphNameMap::macRomanEncoding, "Aacute", "231"},
        {GlyphNameMap::macRomanEncoding, "space", "32"},
        {GlyphNameMap::standardEncoding, "AE", "225"},
        {GlyphNameMap::standardEncoding, "Aacute", "-"},
        {GlyphNameMap::macExpertEncoding, "AEsmall", "190"},
        {GlyphNameMap::macExpertEncoding, "zerooldstyle", "48"},
        {GlyphNameMap::winAnsiEncoding, "AE", "198"},
        {GlyphNameMap::winAnsiEncoding, "zcaron", "158"},
        {GlyphNameMap::winAnsiEncoding, "Aacute", "193"},
        {GlyphNameMap::winAnsiEncoding, "bullet", "149"},
        {GlyphNameMap::adobeGlyphList, "A", "65"},
        {GlyphNameMap::adobeGlyphList, "Euro", "8364"},
        {GlyphNameMap::adobeGlyphList, "afii10017", "1040"},
        {GlyphNameMap::adobeGlyphList, "space", "32"},  // the first of its two values
        {GlyphNameMap::adobeGlyphList, "Omega", "8486"},
        // The same name has its own code in each encoding.
        {GlyphNameMap::standardEncoding, "quoteright", "39"},
        {GlyphNameMap::macRomanEncoding, "quoteright", "213"},
        {GlyphNameMap::pdfDocEncoding, "quoteright", "144"},
        {GlyphNameMap::winAnsiEncoding, "Euro", "128"},
        {GlyphNameMap::macExpertEncoding, "dollaroldstyle", "36"},
        {GlyphNameMap::zapfDingbatsEncoding, "a100", "126"},
        {GlyphNameMap::zapfDingbatsEncoding, "a102", "162"},
        {GlyphNameMap::zapfDingbatsAlternative, "a102", "194"},
        {GlyphNameMap::controlNames, "ACK", "6"},
        {GlyphNameMap::controlNames, "BEL", "7"},
        {GlyphNameMap::texGlyphNames, "Bscript", "8492"},
        // No name in the standard encoding begins with a tilde.
        {GlyphNameMap::standardEncoding, "~", "-"},
        {GlyphNameMap::standardEncoding, "\x1F", "-"},
        // Names are whole: no prefix, no longer name, no other case.
        {GlyphNameMap::adobeGlyphList, "Eur", "-"},
        {GlyphNameMap::adobeGlyphList, "Euros", "-"},
        {GlyphNameMap::adobeGlyphList, "EURO", "-"},
        // Bytes outside 32 to 127 begin no name.
        {GlyphNameMap::adobeGlyphList, "\xC3\x89", "-"},
    };
    for (const Case& c : cases) EXPECT_EQ(CodeText(c.map, c.name), c.code) << c.name;

    // In every table .notdef is 0, the empty name is not found, and a name
    // with a NUL inside is not the name before it.
    for (const Table& t : kTables) {
        EXPECT_EQ(CodeText(t.map, ".notdef"), "0") << t.what;
        EXPECT_EQ(CodeText(t.map, ""), "-") << t.what;
        EXPECT_EQ(CodeText(t.map, std::string("A\0", 2)), "-") << t.what;
    }
}

// Glyph names of other scripts give their letters, and the first name of a
// letter leads back to it.
TEST(GlyphNameMap, NamesOfOtherScriptsGiveTheirLetters)
{
    using namespace glyph_name_map_test;
    const struct {
        const char* name;
        std::uint16_t code;
    } cases[] = {
        {"afii10017", 0x0410}, {"afii10049", 0x042F}, {"afii10065", 0x0430},  // Cyrillic
        {"alpha", 0x03B1},     {"Omega", 0x2126},                            // Greek
        {"afii57664", 0x05D0}, {"shin", 0x05E9},                             // Hebrew
        {"alefarabic", 0x0627}, {"beharabic", 0x0628},                       // Arabic
        {"kadeva", 0x0915},    {"nadeva", 0x0928},                           // Devanagari
        {"kahiragana", 0x304B}, {"kakatakana", 0x30AB},                      // Japanese kana
    };
    for (const auto& c : cases) {
        std::uint16_t code = 0;
        EXPECT_TRUE(GlyphNameMap::GetCode(GlyphNameMap::adobeGlyphList, c.name, code)) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        std::string name;
        ASSERT_TRUE(GlyphNameMap::GetName(GlyphNameMap::adobeGlyphList, c.code, name)) << c.name;
        std::uint16_t back = 0;
        EXPECT_TRUE(GlyphNameMap::GetCode(GlyphNameMap::adobeGlyphList, name, back)) << name;
        EXPECT_EQ(back, c.code) << name;
    }
}

TEST(GlyphNameMap, FindsTheFirstNameOfACode)
{
    using namespace glyph_name_map_test;
    struct Case {
        const GlyphNameMap& map;
        std::uint16_t code;
        const char* name;  // "(unchanged)" when none
    };
    const Case cases[] = {
        {GlyphNameMap::controlNames, 32, "SP"},
        {GlyphNameMap::controlNames, 28, "FS"},  // before IS4
        {GlyphNameMap::controlNames, 31, "IS1"},  // the I group comes before the U group
        {GlyphNameMap::controlNames, 0, ".notdef"},
        {GlyphNameMap::controlNames, 127, "(unchanged)"},
        {GlyphNameMap::winAnsiEncoding, 160, "space"},  // both codes of space have a name
        {GlyphNameMap::winAnsiEncoding, 173, "hyphen"},
        {GlyphNameMap::winAnsiEncoding, 129, "(unchanged)"},
        {GlyphNameMap::macRomanEncoding, 202, "space"},
        {GlyphNameMap::adobeGlyphList, 160, "nbspace"},  // nbspace comes before space's second value
        {GlyphNameMap::adobeGlyphList, 0x0394, "Delta"},
        {GlyphNameMap::symbolToPrivate, 0xF041, "Alpha"},
        {GlyphNameMap::zapfDingbatsEncoding, 136, "a206"},
        {GlyphNameMap::standardEncoding, 1, "(unchanged)"},  // separators carry 1: never a name
        {GlyphNameMap::standardEncoding, 0xFFFF, "(unchanged)"},
    };
    for (const Case& c : cases) {
        std::string name = "(unchanged)";
        const bool found = GlyphNameMap::GetName(c.map, c.code, name);
        EXPECT_EQ(name, c.name) << c.code;
        EXPECT_EQ(found, name != "(unchanged)") << c.code;
    }
}

// The sizes of the tables and the shape every look-up relies on.
TEST(GlyphNameMap, TablesHaveTheirSizesAndShape)
{
    using namespace glyph_name_map_test;
    // Named entries, .notdef included. Debian's lists are shorter than the
    // ones the tables were first made from: the TeX list has 285 names (and
    // four added), the Adobe Glyph List 4281 (plus the twelve second values).
    const std::size_t sizes[] = {190, 203, 230, 130, 223, 190, 38, 203, 203, 289, 209, 150, 166, 219, 4294};
    static_assert(std::size(sizes) == std::size(kTables));
    for (std::size_t i = 0; i < std::size(kTables); ++i) {
        const GlyphNameMap& map = kTables[i].map;
        SCOPED_TRACE(kTables[i].what);
        EXPECT_EQ(NamedEntries(map), sizes[i]);
        ASSERT_STREQ(map.NameOf(map.entries[0]), ".notdef");
        EXPECT_EQ(map.entries[0].code, 0);
        for (int b = 0; b < 256; ++b) {
            const std::int32_t at = map.index[b];
            if (b < 32 || b > 127) {
                EXPECT_EQ(at, -1) << b;
                continue;
            }
            if (at < 0) continue;
            // The group of b: names that begin with b, up to a separator.
            ASSERT_TRUE(map.NameOf(map.entries[at])) << b;
            for (const GlyphNameMap::Entry* e = map.entries + at; map.NameOf(*e); ++e)
                EXPECT_EQ(static_cast<unsigned char>(map.NameOf(*e)[0]), b) << map.NameOf(*e);
            if (b != '.') {
                EXPECT_FALSE(map.NameOf(map.entries[at - 1])) << b;  // a separator before each group
            }
        }
        // Every name is found, with the code of its first entry.
        std::map<std::string, std::uint16_t> first;
        for (const GlyphNameMap::Entry* e = map.entries; map.NameOf(*e) || e->code != 0; ++e) {
            const char* name = map.NameOf(*e);
            if (!name) continue;
            first.emplace(name, e->code);
            std::uint16_t code = 0;
            ASSERT_TRUE(GlyphNameMap::GetCode(map, name, code)) << name;
            EXPECT_EQ(code, first.at(name)) << name;
        }
    }
}

TEST(LastErrorIsNot, ComparesTheNewestRecordsCode)
{
    namespace Varn = Corvane::Varn;
    namespace Bast = Corvane::Bast;
    EXPECT_TRUE(Varn::LastErrorIsNot(Bast::Errors(), Varn::ERR_CANNOT_MAP_CHARACTER));
    Bast::Errors errors(Varn::ToErrorInfo(Varn::ERR_PDF_SYNTAX), "GlyphNameMapTest", 1);
    errors.emplace_back(Varn::ToErrorInfo(Varn::ERR_CANNOT_MAP_CHARACTER), "GlyphNameMapTest", 2);
    EXPECT_FALSE(Varn::LastErrorIsNot(errors, Varn::ERR_CANNOT_MAP_CHARACTER));
    EXPECT_TRUE(Varn::LastErrorIsNot(errors, Varn::ERR_PDF_SYNTAX));  // only the newest counts
    EXPECT_TRUE(Varn::LastErrorIsNot(errors, Varn::ERR_UNKNOWN));
    EXPECT_TRUE(Varn::LastErrorIsNot(errors, 9999));  // names no code: the empty text
    Bast::Errors blank(Bast::ErrorInfo(""), "GlyphNameMapTest", 3);
    EXPECT_FALSE(Varn::LastErrorIsNot(blank, 9999));
}

// Typed fonts: the forms of their arrays, the damage they keep, what they
// write back and what the walk reaches below them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/Font.h"
#include "varn/adp/Walk.h"
#include "varn/io/Buffers.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace {

// The PDF text of a value, spaced as people write it ("[1 [2]]").
std::string Plain(const COS::Object& value)
{
    std::string text = ToText(value), out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && (i + 1 == text.size() || text[i + 1] == ']' || (i > 0 && text[i - 1] == '['))) continue;
        out += text[i];
    }
    return out;
}

// The text of the value a class wrote under key, or "absent".
std::string Written(const COS::ObjectPtr& dict, const char* key)
{
    const COS::ObjectPtr v = dict->GetDictionary().Get(key);
    return v ? Plain(*v) : "absent";
}

// A minimal simple font with extra entries.
COS::ObjectPtr FontDict(std::initializer_list<std::pair<const char*, COS::ObjectPtr>> entries)
{
    COS::ObjectPtr d = Dict({{"Type", Nm("Font")}, {"Subtype", Nm("Type1")}, {"BaseFont", Nm("Helvetica")}});
    for (const auto& [k, v] : entries) d->GetDictionary().Set(k, v);
    return d;
}

}  // namespace

// Numbers move the code, names and strings take it; nothing wraps into range;
// unchanged arrays come back as read, changed maps in the shortest run form.
TEST(FontEncoding, DifferencesWithStringsAndCompaction)
{
    struct Case {
        const char* what;
        COS::ObjectPtr array;
        std::map<std::uint8_t, std::string> map;
        std::size_t skipped;
    };
    const Case cases[] = {
        {"empty", Arr({}), {}, 0},
        {"codes from 0", Arr({Nm("a"), Nm("b")}), {{0, "a"}, {1, "b"}}, 0},
        {"a later name replaces", Arr({Num("65"), Nm("A"), Num("65"), Nm("B")}), {{65, "B"}}, 0},
        {"a string is a glyph name", Arr({Num("65"), Str("A"), Nm("B")}), {{65, "A"}, {66, "B"}}, 0},
        {"other kinds are skipped", Arr({Num("65"), Bool(true), Nm("B"), Arr({})}), {{65, "B"}}, 2},
        {"a code out of range names nothing", Arr({Num("300"), Nm("x"), Num("-1"), Nm("y"), Num("66"), Nm("B")}),
         {{66, "B"}}, 0},
        {"names run out at 255", Arr({Num("255"), Nm("a"), Nm("b")}), {{255, "a"}}, 0},
        {"reordered", Arr({Num("5"), Nm("x"), Num("3"), Nm("y"), Nm("z"), Num("5"), Nm("w")}),
         {{3, "y"}, {4, "z"}, {5, "w"}}, 0},
        {"a lone number", Arr({Num("65")}), {}, 0},
        {"a real code is cut to its integer part", Arr({Num("65.7"), Nm("A")}), {{65, "A"}}, 0},
    };
    TestStore doc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ADP::Array_Font_Encoding_Differences d(doc, c.array);
        EXPECT_EQ(d.map, c.map);
        EXPECT_EQ(d.Skipped(), c.skipped);
        EXPECT_EQ(ToText(*d.Serialize()), ToText(*c.array)) << "unchanged: as read";
    }

    ADP::Array_Font_Encoding_Differences d(
        doc, Arr({Num("39"), Nm("quotesingle"), Num("96"), Nm("grave"), Num("97"), Str("a"), Num("98"), Nm("b")}));
    d.map[99] = "c";
    EXPECT_EQ(ToText(*d.Serialize()), ToText(*Arr({Num("39"), Nm("quotesingle"), Num("96"), Nm("grave"), Nm("a"),
                                                     Nm("b"), Nm("c")})));
    d.map.clear();
    EXPECT_EQ(Plain(*d.Serialize()), "[]");
}

// Both forms of W and W2, sorted and apart (where entries overlap the one
// given first holds); one element of no use loses its own entry.
TEST(CIDFont, WidthsAndVerticalMetricsInBothForms)
{
    using W = ADP::CIDWidthRange;
    using V = ADP::CIDVerticalMetricsRange;
    struct Case {
        const char* what;
        COS::ObjectPtr w, w2;
        std::vector<W> widths;
        std::vector<V> vertical;
        std::size_t skipped;
        const char* compact;  // W (else W2) as a new font writes the entries
    };
    const Case cases[] = {
        {"a run", Arr({Num("1"), Arr({Num("500"), Num("600"), Num("700")})}), nullptr,
         {{1, 1, 500}, {2, 2, 600}, {3, 3, 700}}, {}, 0, "[1 [500 600 700]]"},
        {"sorted, both forms", Arr({Num("10"), Num("20"), Num("1000"), Num("1"), Arr({Num("250")})}), nullptr,
         {{1, 1, 250}, {10, 20, 1000}}, {}, 0, "[1 [250] 10 20 1000]"},
        {"consecutive runs join", Arr({Num("5"), Arr({Num("100")}), Num("6"), Arr({Num("200")})}), nullptr,
         {{5, 5, 100}, {6, 6, 200}}, {}, 0, "[5 [100 200]]"},
        {"a gap keeps runs apart", Arr({Num("5"), Arr({Num("100")}), Num("9"), Arr({Num("200")})}), nullptr,
         {{5, 5, 100}, {9, 9, 200}}, {}, 0, "[5 [100] 9 [200]]"},
        {"a one-CID range is a run", Arr({Num("7"), Num("7"), Num("500")}), nullptr, {{7, 7, 500}}, {}, 0,
         "[7 [500]]"},
        {"an incomplete range", Arr({Num("1"), Num("2")}), nullptr, {}, {}, 1, nullptr},
        {"a lone CID", Arr({Num("3")}), nullptr, {}, {}, 1, nullptr},
        {"bad elements lose only themselves",
         Arr({Num("1"), Nm("Foo"), Num("3"), Arr({Num("300")}), Nm("Bad"), Arr({Num("100")}), Num("10"),
              Arr({Num("1"), Str("x"), Num("3")}), Num("20"), Num("10"), Num("5"), Num("30"), Num("31"), Nm("w")}),
         nullptr, {{3, 3, 300}, {10, 10, 1}, {12, 12, 3}}, {}, 6, "[3 [300] 10 [1] 12 [3]]"},
        {"overlapping entries: the one given first holds",
         Arr({Num("5"), Num("10"), Num("700"), Num("1"), Num("20"), Num("300"), Num("8"), Arr({Num("1"), Num("2")}),
              Num("30"), Num("30"), Num("9")}),
         nullptr, {{1, 4, 300}, {5, 10, 700}, {11, 20, 300}, {30, 30, 9}}, {}, 0,
         "[1 4 300 5 10 700 11 20 300 30 [9]]"},
        {"a negative CID", Arr({Num("-1"), Arr({Num("100")}), Num("2"), Arr({Num("200")})}), nullptr,
         {{2, 2, 200}}, {}, 2, "[2 [200]]"},
        {"vertical run", nullptr, Arr({Num("1"), Arr({Num("-1000"), Num("500"), Num("880"), Num("-900"), Num("500"),
                                                       Num("880")})}),
         {}, {{1, 1, -1000, 500, 880}, {2, 2, -900, 500, 880}}, 0, "[1 [-1000 500 880 -900 500 880]]"},
        {"vertical incomplete group", nullptr, Arr({Num("1"), Arr({Num("-1000"), Num("500")})}), {}, {}, 1, nullptr},
        {"vertical range", nullptr, Arr({Num("4"), Num("8"), Num("-1000"), Num("500"), Num("880")}), {},
         {{4, 8, -1000, 500, 880}}, 0, "[4 8 -1000 500 880]"},
        {"vertical range cut short", nullptr, Arr({Num("4"), Num("8"), Num("-1000"), Num("500")}), {}, {}, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestStore doc;
        COS::ObjectPtr font = Dict({{"Type", Nm("Font")},
                                    {"Subtype", Nm("CIDFontType2")},
                                    {"BaseFont", Nm("X")},
                                    {"Unknown", Num("1.50")}});
        if (c.w) font->GetDictionary().Set("W", c.w);
        if (c.w2) font->GetDictionary().Set("W2", c.w2);
        ADP::Dictionary_CID_Font f(doc, font);
        EXPECT_EQ(f.W, c.widths);
        EXPECT_EQ(f.W2, c.vertical);
        EXPECT_EQ(f.SkippedMetrics(), c.skipped);
        // Unchanged: every value comes back as read, damage included.
        EXPECT_EQ(ToText(*f.Serialize()), ToText(*font));

        ADP::Dictionary_CID_Font fresh;
        fresh.W = f.W;
        fresh.W2 = f.W2;
        const COS::ObjectPtr out = fresh.Serialize();
        const char* key = c.w ? "W" : "W2";
        EXPECT_EQ(Written(out, key), c.compact ? c.compact : "absent");
    }
}

TEST(CIDFont, ChangedMetricsAndTheMapAreWrittenAnew)
{
    TestStore doc;
    doc.Put(4, StreamOf(std::string(8, '\0')));
    COS::ObjectPtr source = Dict({{"Type", Nm("Font")},
                                  {"Subtype", Nm("CIDFontType0")},
                                  {"BaseFont", Nm("X")},
                                  {"W", Arr({Num("1"), Arr({Num("500.50")})})},
                                  {"CIDToGIDMap", Ref(4)}});
    ADP::Dictionary_CID_Font f(doc, source);
    ASSERT_TRUE(f.CIDToGIDMap);
    EXPECT_TRUE(f.CIDToGIDMapName.empty());
    EXPECT_EQ(Written(f.Serialize(), "W"), "[1 [500.50]]");
    f.W.push_back({2, 2, 600});
    f.CIDToGIDMapName = "Identity";
    const COS::ObjectPtr out = f.Serialize();
    EXPECT_EQ(Written(out, "W"), "[1 [500.5 600]]");
    EXPECT_EQ(Written(out, "CIDToGIDMap"), "/Identity") << "the name stands";
    f.W.clear();
    f.CIDToGIDMapName.clear();
    f.CIDToGIDMap.Reset();
    const COS::ObjectPtr cleared = f.Serialize();
    EXPECT_EQ(Written(cleared, "W"), "absent");
    EXPECT_EQ(Written(cleared, "CIDToGIDMap"), "absent");

    for (const auto& [what, value, code] :
         {std::tuple{"no Type", COS::ObjectPtr(), "none"},
          std::tuple{"Type not Font", Nm("FontDescriptor"), "Varn::ERR_PDF_SYNTAX"}}) {
        SCOPED_TRACE(what);
        COS::ObjectPtr d = Dict({{"Subtype", Nm("CIDFontType0")}, {"BaseFont", Nm("X")}});
        if (value) d->GetDictionary().Set("Type", value);
        EXPECT_EQ(CodeOf([&] { ADP::Dictionary_CID_Font bad(doc, d); }), code);
    }
}

// A descendant font without Type, behind a reference or given in place, is
// read with its metrics as other readers read it; the missing Type is
// reported by the key check, and the font is written back without one. A
// Type of another name is still no CID font.
TEST(CIDFont, ADescendantWithoutTypeIsReadAndReported)
{
    TestStore doc;
    const auto untyped = [](const char* base) {
        return Dict({{"Subtype", Nm("CIDFontType2")}, {"BaseFont", Nm(base)}, {"W", Arr({Num("1"), Arr({Num("600")})})}});
    };
    doc.Put(3, untyped("ByReference"));
    doc.Put(4, Dict({{"Type", Nm("FontDescriptor")}, {"Subtype", Nm("CIDFontType2")}, {"BaseFont", Nm("X")}}));
    const auto referenced = ADP::GetSwapablePtr<ADP::Dictionary_CID_Font>(doc, Ref(3));
    ASSERT_TRUE(referenced);
    ASSERT_EQ(CodeOf([&] { EXPECT_EQ(referenced->BaseFont, "ByReference"); }), "none");
    ASSERT_EQ(referenced->W.size(), 1u);
    EXPECT_EQ(referenced->W[0].Width, 600);
    const Bast::Errors reported = referenced->ValidateKeys();
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.LastCode(), "Varn::ERR_PDF_OBJECT_DAMAGED");
    EXPECT_EQ(Written(referenced->Serialize(), "Type"), "absent");

    const auto direct = ADP::GetSwapablePtr<ADP::Dictionary_CID_Font>(doc, untyped("InPlace"));
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->BaseFont, "InPlace");
    COS::ObjectPtr wrong = untyped("Wrong");
    wrong->GetDictionary().Set("Type", Nm("FontDescriptor"));
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Dictionary_CID_Font>(doc, wrong));
    EXPECT_EQ(CodeOf([&] { EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Dictionary_CID_Font>(doc, Ref(4))->W.empty()); }),
              "Varn::ERR_PDF_SYNTAX");
}

// The map holds two bytes per CID up to the highest CID the metrics name,
// and no more than 65536 CIDs; the check decodes the map only when asked.
TEST(CIDFont, CIDToGIDMapLengthIsCheckedAgainstWhatItMustHold)
{
    struct Case {
        std::size_t bytes;
        std::size_t faults;
    };
    const Case cases[] = {{8, 0}, {10, 0}, {7, 2}, {6, 1}, {0, 1}, {2 * 65536, 0}, {2 * 65536 + 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        TestStore doc;
        doc.Put(4, StreamOf(std::string(c.bytes, '\1')));
        ADP::Dictionary_CID_Font f(doc, Dict({{"Type", Nm("Font")},
                                              {"Subtype", Nm("CIDFontType2")},
                                              {"BaseFont", Nm("X")},
                                              {"W", Arr({Num("0"), Arr({Num("500")}), Num("2"), Num("3"), Num("9")})},
                                              {"CIDToGIDMap", Ref(4)}}));
        EXPECT_FALSE(f.CIDToGIDMap->IsDecoded()) << "reading the font decodes no map";
        const Bast::Errors faults = f.CheckCIDToGIDMap();
        EXPECT_EQ(faults.size(), c.faults) << Tavro::Test::Describe(faults);
        for (const auto& e : faults) EXPECT_EQ(e.GetCode(), "Varn::ERR_PDF_OBJECT_DAMAGED");
    }
}

// FirstChar, LastChar and Widths in full width: 300 stays 300 and is a
// fault, never code 44.
TEST(Font, WidthsAreCheckedInFullWidth)
{
    struct Case {
        const char* first;
        const char* last;
        std::size_t widths;
        std::vector<std::wstring> faults;  // the start of each fault's data
        std::int64_t code;                 // a code to look up
        bool found;
    };
    const Case cases[] = {
        {"32", "126", 95, {}, 126, true},
        {"32", "126", 94, {L"Widths"}, 126, false},
        {"300", "301", 2, {L"FirstChar", L"LastChar"}, 44, false},
        {"10", "5", 1, {L"LastChar"}, 10, false},
        {"-1", "0", 2, {L"FirstChar"}, 0, false},
        {"0", "255", 256, {}, 255, true},
        {"0", "256", 257, {L"LastChar"}, 255, true},
    };
    TestStore doc;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.last);
        std::vector<COS::ObjectPtr> widths(c.widths);
        COS::ObjectPtr array = COS::NewArray();
        for (std::size_t i = 0; i < c.widths; ++i) array->GetArray().PushBack(Num("500"));
        COS::ObjectPtr source = FontDict({{"FirstChar", Num(c.first)}, {"LastChar", Num(c.last)}, {"Widths", array}});
        ADP::Dictionary_Font f(doc, source);
        EXPECT_EQ(std::to_string(f.FirstChar), c.first);
        const Bast::Errors faults = f.CheckWidths();
        ASSERT_EQ(faults.size(), c.faults.size()) << Tavro::Test::Describe(faults);
        for (std::size_t i = 0; i < faults.size(); ++i) {
            EXPECT_EQ(faults[i].GetCode(), "Varn::ERR_PDF_OBJECT_DAMAGED");
            EXPECT_EQ(faults[i].Data1.rfind(c.faults[i], 0), 0u) << Bast::U16ToU8(faults[i].Data1);
        }
        EXPECT_EQ(f.WidthOf(c.code).has_value(), c.found);
        EXPECT_EQ(Written(f.Serialize(), "FirstChar"), c.first) << "written back as read";
    }

    // A damaged element keeps its place, read as 0.
    ADP::Dictionary_Font f(doc, FontDict({{"FirstChar", Num("65")},
                                          {"LastChar", Num("68")},
                                          {"Widths", Arr({Num("500"), Num("600"), Nm("x"), Num("700")})}}));
    EXPECT_EQ(f.Widths, (std::vector<double>{500, 600, 0, 700}));
    EXPECT_EQ(f.WidthOf(68), 700);
    EXPECT_TRUE(f.CheckWidths().empty());
    EXPECT_EQ(Written(f.Serialize(), "Widths"), "[500 600 /x 700]");
    f.Widths[2] = 650;
    EXPECT_EQ(Written(f.Serialize(), "Widths"), "[500 600 650 700]");
}

TEST(Font, SubtypesEncodingsAndFactories)
{
    TestStore doc;
    doc.Put(2, Dict({{"Differences", Arr({Num("65"), Nm("A")})}}));
    doc.Put(3, StreamOf("cmap", {{"Type", Nm("CMap")}, {"CMapName", Nm("X")}}));
    doc.Put(4, StreamOf("not a cmap"));
    doc.Put(5, Dict({{"Subtype", Nm("Type1")}, {"BaseFont", Nm("NoType")}}));

    doc.Put(6, Dict({{"Type", Nm("Font")}, {"Subtype", Nm("CIDFontType2")}, {"BaseFont", Nm("X")}}));
    // A Subtype of no use is inferred from DescendantFonts and never written
    // back in its place while unchanged.
    for (const auto& [what, subtype, descendants, expected] :
         {std::tuple{"absent", COS::ObjectPtr(), false, ADP::FontSubtype::Type1},
          std::tuple{"absent, descendants", COS::ObjectPtr(), true, ADP::FontSubtype::Type0},
          std::tuple{"unknown", Nm("OpenType"), false, ADP::FontSubtype::Type1},
          std::tuple{"unknown, descendants", Nm("OpenType"), true, ADP::FontSubtype::Type0},
          std::tuple{"not a name", Num("5"), true, ADP::FontSubtype::Type0},
          std::tuple{"empty name", Nm(""), false, ADP::FontSubtype::TrueType},
          std::tuple{"Type0", Nm("Type0"), false, ADP::FontSubtype::Type0},
          std::tuple{"MMType1", Nm("MMType1"), false, ADP::FontSubtype::MMType1}}) {
        SCOPED_TRACE(what);
        COS::ObjectPtr d = Dict({{"Type", Nm("Font")}});
        if (subtype) d->GetDictionary().Set("Subtype", subtype);
        if (descendants) d->GetDictionary().Set("DescendantFonts", Arr({Ref(6)}));
        std::unique_ptr<ADP::Dictionary_Font> f;
        EXPECT_EQ(CodeOf([&] { f = std::make_unique<ADP::Dictionary_Font>(doc, d); }), "none");
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Subtype, expected);
        EXPECT_EQ(ToText(*f->Serialize()), ToText(*d));
        // A Subtype set by the user is written.
        f->Subtype = ADP::FontSubtype::Type3;
        EXPECT_EQ(Written(f->Serialize(), "Subtype"), "/Type3");
    }

    struct Encoding {
        const char* what;
        COS::ObjectPtr value;
        bool name, dictionary, cmap;
    };
    const Encoding encodings[] = {
        {"a name", Nm("WinAnsiEncoding"), true, false, false},
        {"a dictionary", Ref(2), false, true, false},
        {"a direct dictionary", Dict({{"BaseEncoding", Nm("Anything")}}), false, true, false},
        {"a CMap stream", Ref(3), false, false, true},
        {"a stream without Type CMap", Ref(4), false, false, false},
    };
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.what);
        const COS::ObjectPtr source = FontDict({{"Encoding", e.value}});
        ADP::Dictionary_Font f(doc, source);
        EXPECT_EQ(!f.Encoding.empty(), e.name);
        EXPECT_EQ(static_cast<bool>(f.EncodingDictionary), e.dictionary);
        EXPECT_EQ(static_cast<bool>(f.EncodingCMapStream), e.cmap);
        EXPECT_EQ(ToText(*f.Serialize()), ToText(*source)) << "unchanged: as read";
        // Changed to a name: the name replaces the form that was there.
        f.EncodingDictionary.Reset();
        f.EncodingCMapStream.Reset();
        f.Encoding = "MacRomanEncoding";
        EXPECT_EQ(Written(f.Serialize(), "Encoding"), "/MacRomanEncoding");
        f.Encoding.clear();
        EXPECT_EQ(Written(f.Serialize(), "Encoding"), e.name || e.dictionary || e.cmap ? "absent" : "4 0 R")
            << "cleared forms remove the key; a value no form took stays";
    }

    // Type decides for checked references; a direct dictionary without one
    // is a font by its Subtype, as an unchecked reference is.
    EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Dictionary_Font>(doc, Dict({{"Subtype", Nm("Type1")}})));
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Dictionary_Font>(doc, Dict({{"BaseFont", Nm("Helvetica")}})));
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Dictionary_Font>(doc, Dict({{"Type", Nm("XObject")}, {"Subtype", Nm("Type1")}})));
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Dictionary_Font>(doc, Dict({{"Subtype", Num("1")}})));
    EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Dictionary_Font>(doc, FontDict({})));
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Dictionary_Font>(doc, Ref(5), true));
    const auto unchecked = ADP::GetSwapablePtr<ADP::Dictionary_Font>(doc, Ref(5));
    ASSERT_TRUE(unchecked);
    EXPECT_EQ(unchecked->BaseFont, "NoType");
}

// The glyph box reads normalised, a box of no use leaves the member empty;
// only one descendant makes a composite font's descendant; glyph
// procedures are kept by name in byte order, a direct value that is no
// stream left out of the map; every font reads the Type 3 keys, and what was read
// comes back (glyph procedures in byte order of their names).
TEST(Font, GlyphKeysAndDescendantCounts)
{
    TestStore doc;
    doc.Put(6, Dict({{"Type", Nm("Font")}, {"Subtype", Nm("CIDFontType2")}, {"BaseFont", Nm("X")}}));
    doc.Put(7, StreamOf("0 0 d0"));
    doc.Put(8, StreamOf("500 0 d0"));
    struct Case {
        const char* what;
        COS::ObjectPtr descendants, box;
        bool descendant;
        std::vector<double> corners;  // empty: no box
    };
    const Case cases[] = {
        {"one descendant, box reversed", Arr({Ref(6)}), Arr({Num("100"), Num("200"), Num("-50"), Num("-20")}), true,
         {-50, -20, 100, 200}},
        {"no descendant", Arr({}), Arr({Num("0"), Num("0"), Num("1000"), Num("1000")}), false, {0, 0, 1000, 1000}},
        {"two descendants, three numbers", Arr({Ref(6), Ref(6)}), Arr({Num("0"), Num("0"), Num("1000")}), false, {}},
        {"descendant not an array, box a number", Ref(6), Num("5"), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const COS::ObjectPtr source = Dict({{"Type", Nm("Font")},
                                            {"Subtype", Nm("Type0")},
                                            {"BaseFont", Nm("X")},
                                            {"DescendantFonts", c.descendants},
                                            {"FontBBox", c.box}});
        ADP::Dictionary_Font f(doc, source);
        EXPECT_EQ(static_cast<bool>(f.DescendantFont()), c.descendant);
        ASSERT_EQ(static_cast<bool>(f.FontBBox), !c.corners.empty());
        if (f.FontBBox) {
            EXPECT_EQ((std::vector<double>{f.FontBBox->llx.GetValue(), f.FontBBox->lly.GetValue(),
                                           f.FontBBox->urx.GetValue(), f.FontBBox->ury.GetValue()}),
                      c.corners);
        }
        EXPECT_EQ(ToText(*f.Serialize()), ToText(*source)) << "unchanged: as read";
    }

    const COS::ObjectPtr source =
        FontDict({{"CharProcs", Dict({{"b", Ref(7)}, {"a", Ref(8)}, {"c", Num("5")}})},
                  {"FontMatrix", Arr({Num("0.001"), Num("0"), Num("0"), Num("0.001"), Num("0"), Num("0")})}});
    ADP::Dictionary_Font type1(doc, source);
    EXPECT_EQ(type1.Subtype, ADP::FontSubtype::Type1);
    ASSERT_TRUE(type1.CharProcs);
    std::vector<std::string> names;
    for (const auto& [name, proc] : type1.CharProcs->entries) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(type1.FontMatrix, (std::vector<double>{0.001, 0, 0, 0.001, 0, 0}));
    EXPECT_EQ(Entry(type1.Serialize(), "CharProcs"), "<< /a 8 0 R /b 7 0 R /c 5 >>")
        << "in byte order of the names, the entry of no use too";
    EXPECT_EQ(Entry(type1.Serialize(), "FontMatrix"), Entry(source, "FontMatrix"));
}

// A descriptor without Flags is kept and read on; Validate tells what is missing.
TEST(FontDescriptor, MissingFlagsIsKeptAndReported)
{
    TestStore doc;
    doc.Put(3, StreamOf("program", {{"Length1", Ref(4)}, {"Subtype", Nm("AnyName")}}));
    doc.Put(4, Num("7"));
    const COS::ObjectPtr source = Dict({{"Type", Nm("FontDescriptor")},
                                        {"FontName", Nm("F")},
                                        {"Ascent", Num("-200")},
                                        {"Descent", Str("wrong kind")},
                                        {"FontFile2", Ref(3)}});
    ADP::Dictionary_FontDescriptor d(doc, source);
    EXPECT_EQ(d.Flags, 0);
    ASSERT_TRUE(d.Ascent);
    EXPECT_EQ(d.Ascent->GetValue(), -200);
    EXPECT_FALSE(d.Descent);
    ASSERT_TRUE(d.HasFontFile());
    EXPECT_FALSE(d.FontFile2->IsDecoded());
    EXPECT_EQ(d.FontFile2->Subtype->value, "AnyName");
    const Bast::Errors missing = d.ValidateKeys();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].Data1, L"Flags");
    EXPECT_EQ(ToText(*d.Serialize()), ToText(*source));
    d.Flags = 262176;
    EXPECT_EQ(Written(d.Serialize(), "Flags"), "262176");

    EXPECT_EQ(CodeOf([&] { ADP::Dictionary_FontDescriptor bad(doc, Dict({{"Type", Nm("Font")}})); }),
              "Varn::ERR_PDF_SYNTAX");
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Dictionary_FontDescriptor>(doc, Dict({{"Flags", Num("4")}})));
    // A new descriptor holds its required keys.
    const COS::ObjectPtr fresh = ADP::Dictionary_FontDescriptor().Serialize();
    EXPECT_EQ(Written(fresh, "Type"), "/FontDescriptor");
    EXPECT_EQ(Written(fresh, "Flags"), "0");
}

// CharSet fills its text and its byte form; a value of another kind fills
// neither and stays; the byte form, changed, is what is written.
TEST(FontDescriptor, CharSetInBothForms)
{
    TestStore doc;
    doc.Put(5, Str("/r/s"));
    const struct {
        const char* what;
        COS::ObjectPtr charSet;
        bool filled;
        const char* text;
        bool direct;
    } cases[] = {
        {"direct string", Str("/a/b/c"), true, "/a/b/c", true},
        // A changed string object stays behind its reference.
        {"string behind a reference", Ref(5), true, "/r/s", false},
        {"a name", Nm("abc"), false, "", true},
    };
    for (const auto& c : cases) {
        const COS::ObjectPtr source =
            Dict({{"Type", Nm("FontDescriptor")}, {"FontName", Nm("F")}, {"Flags", Num("32")}, {"CharSet", c.charSet}});
        ADP::Dictionary_FontDescriptor d(doc, source);
        ASSERT_EQ(bool(d.CharSet), c.filled) << c.what;
        ASSERT_EQ(bool(d.CharSetBytes), c.filled) << c.what;
        EXPECT_EQ(ToText(*d.Serialize()), ToText(*source)) << c.what;
        if (!c.filled) continue;
        EXPECT_EQ(d.CharSet->value, c.text) << c.what;
        EXPECT_EQ(d.CharSetBytes->value, c.text) << c.what;
        // A changed text form alone is written; changed both, the bytes stand.
        d.CharSet->value = "/t";
        EXPECT_EQ(Written(d.Serialize(), "CharSet"), c.direct ? "(/t)" : "5 0 R") << c.what;
        d.CharSetBytes->value = "/u";
        EXPECT_EQ(Written(d.Serialize(), "CharSet"), c.direct ? "(/u)" : "5 0 R") << c.what;
    }
    ADP::Dictionary_FontDescriptor fresh;
    EXPECT_FALSE(fresh.CharSetBytes);
    fresh.CharSetBytes.New();
    fresh.CharSetBytes->value = "/v";
    EXPECT_EQ(Written(fresh.Serialize(), "CharSet"), "(/v)");
}

// FD maps names to descriptors: a reference binds without loading, a typed
// direct one is built, a direct dictionary that shows no descriptor is no
// entry (but stays in the file); the map is written in key order.
TEST(FontDescriptor, FDHoldsDescriptorsByName)
{
    TestStore doc;
    doc.Put(6, Dict({{"Type", Nm("FontDescriptor")}, {"FontName", Nm("B")}, {"Flags", Num("4")}}));
    const COS::ObjectPtr source = Dict(
        {{"Type", Nm("FontDescriptor")},
         {"FontName", Nm("F")},
         {"Flags", Num("4")},
         {"FD", Dict({{"Zb", Ref(6)},
                      {"Ya", Dict({{"Type", Nm("FontDescriptor")}, {"FontName", Nm("A")}, {"Flags", Num("32")}})},
                      {"Xc", Dict({{"Flags", Num("4")}})}})}});
    ADP::Dictionary_FontDescriptor d(doc, source);
    ASSERT_TRUE(d.FD);
    const auto& entries = d.FD->entries;
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(entries.count("Ya") && entries.count("Zb"));
    EXPECT_FALSE(entries.at("Zb").IsLoaded());
    EXPECT_EQ(entries.at("Ya")->Flags, 32);
    EXPECT_EQ(entries.at("Zb")->FontName, "B");
    // The map is written in key order, the entry it does not hold after it.
    EXPECT_EQ(Written(d.Serialize(), "FD"),
              "<< /Ya << /Type /FontDescriptor /FontName /A /Flags 32 >> /Zb 6 0 R /Xc << /Flags 4 >> >>");

    d.FD->entries.at("Ya")->Flags = 36;
    const std::string fd = Written(d.Serialize(), "FD");
    EXPECT_NE(fd.find("/Flags 36"), std::string::npos) << fd;
    EXPECT_LT(fd.find("/Ya"), fd.find("/Zb")) << fd;
    // Anything but a dictionary under FD is no map.
    ADP::Dictionary_FontDescriptor odd(
        doc, Dict({{"Type", Nm("FontDescriptor")}, {"Flags", Num("4")}, {"FD", Arr({Ref(6)})}}));
    EXPECT_FALSE(odd.FD);
}

// Through the store: the object behind reference 1 bound to T, marked
// changed, changed, saved; the saved file's object holds the unknown key.
template <class T, class Change>
void CheckUnknownKeyKept(COS::ObjectPtr object, Change change, const char* key, const char* written)
{
    object->GetDictionary().Set("Zz", Arr({Num("1.50"), Str("kept")}));
    std::string saved;
    {
        TestStore doc;
        doc.Put(1, object);
        const auto handle = ADP::GetSwapablePtr<T>(doc, Ref(1));
        ASSERT_TRUE(handle);
        handle.SetModified();
        change(*handle);
        doc.Doc().SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
        ADP::Document reopened(std::make_shared<IO::ConstStringBuffer>(saved), nullptr, 0, nullptr);
        const COS::ObjectPtr state = reopened.GetCOSObject(COS::ObjID(1, 0));
        EXPECT_EQ(Written(state, "Zz"), "[1.50 (kept)]");
        EXPECT_EQ(Written(state, key), written);
    }
}

// Every class of the family keeps a key it does not model through a change
// of one it does and a save.
TEST(FontFamily, UnknownKeysSurviveAChangeAndASave)
{
    {
        SCOPED_TRACE("font");
        CheckUnknownKeyKept<ADP::Dictionary_Font>(
            FontDict({}), [](ADP::Dictionary_Font& f) { f.BaseFont = "Courier"; }, "BaseFont", "/Courier");
    }
    {
        SCOPED_TRACE("CID font");
        CheckUnknownKeyKept<ADP::Dictionary_CID_Font>(
            Dict({{"Type", Nm("Font")}, {"Subtype", Nm("CIDFontType2")}, {"BaseFont", Nm("X")}}),
            [](ADP::Dictionary_CID_Font& f) { f.W2.push_back({3, 4, -1000, 500, 880}); }, "W2", "[3 4 -1000 500 880]");
    }
    {
        SCOPED_TRACE("descriptor");
        CheckUnknownKeyKept<ADP::Dictionary_FontDescriptor>(
            Dict({{"Type", Nm("FontDescriptor")}, {"Flags", Num("4")}}),
            [](ADP::Dictionary_FontDescriptor& d) { d.Flags = 32; }, "Flags", "32");
    }
    {
        SCOPED_TRACE("encoding");
        CheckUnknownKeyKept<ADP::Dictionary_Encoding>(
            Dict({{"BaseEncoding", Nm("WinAnsiEncoding")}}),
            [](ADP::Dictionary_Encoding& e) { e.BaseEncoding = "MacRomanEncoding"; }, "BaseEncoding",
            "/MacRomanEncoding");
    }
    {
        SCOPED_TRACE("character collection");
        CheckUnknownKeyKept<ADP::Dictionary_CID_SystemInfo>(
            Dict({{"Registry", Str("Adobe")}, {"Ordering", Str("Japan1")}}),
            [](ADP::Dictionary_CID_SystemInfo& i) { i.Supplement = 6; }, "Supplement", "6");
    }
    {
        SCOPED_TRACE("style");
        CheckUnknownKeyKept<ADP::Dictionary_FontDescriptor_CIDFonts_Style>(
            Dict({}), [](ADP::Dictionary_FontDescriptor_CIDFonts_Style& s) { s.Panose.New(); }, "Panose", "()");
    }
    {
        SCOPED_TRACE("font program");
        CheckUnknownKeyKept<ADP::Stream_FontFile>(
            StreamOf("program"),
            [](ADP::Stream_FontFile& f) {
                f.Subtype = ADP::Memory::SwapablePtr<ADP::Name>::Make(std::make_unique<ADP::Name>("Type1C"));
            },
            "Subtype", "/Type1C");
    }
    {
        SCOPED_TRACE("CMap");
        CheckUnknownKeyKept<ADP::Stream_CMap>(
            StreamOf("cmap", {{"Type", Nm("CMap")}, {"CMapName", Nm("A")}}),
            [](ADP::Stream_CMap& c) { c.UseCMapName = "Identity-H"; }, "UseCMap", "/Identity-H");
    }
    {
        SCOPED_TRACE("ToUnicode");
        CheckUnknownKeyKept<ADP::Stream_Font_ToUnicode>(
            StreamOf("cmap"), [](ADP::Stream_Font_ToUnicode& t) { t.SetData("changed"); }, "Type", "absent");
    }
}

// A character collection whose Registry is a name or whose Supplement is
// fractional still builds, so the font it belongs to keeps its text; the
// odd values are written back as they were read.
TEST(CIDFont, OddCharacterCollectionValuesAreReadLenientlyAndKept)
{
    const struct {
        COS::ObjectPtr dict;
        std::string registry;
        std::uint32_t supplement;
    } cases[] = {
        {Dict({{"Registry", Nm("Adobe")}, {"Ordering", Str("Japan1")}, {"Supplement", Num("2")}}), "", 2},
        {Dict({{"Registry", Str("Adobe")}, {"Ordering", Str("GB1")}, {"Supplement", Num("4.5")}}), "Adobe", 4},
    };
    for (const auto& c : cases) {
        TestStore doc;
        doc.Put(1, c.dict);
        const auto info = ADP::GetSwapablePtr<ADP::Dictionary_CID_SystemInfo>(doc, Ref(1));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->Registry, c.registry);
        EXPECT_EQ(info->Supplement, c.supplement);
        EXPECT_EQ(ToText(*info->Serialize()), ToText(*c.dict));
    }
}

// An embedded CMap must say it is one; its writing mode is vertical only for
// 1, and its UseCMap is either a predefined CMap's name or another stream.
// A ToUnicode stream may leave its Type out.
TEST(FontCMap, TypeWritingModeAndUseCMapForms)
{
    TestStore doc;
    const auto cidInfo = [] {
        return Dict({{"Registry", Str("Adobe")}, {"Ordering", Str("Identity")}, {"Supplement", Num("0")}});
    };
    // A CMap stream with its required keys and one more entry.
    const auto cmap = [&](const char* key = nullptr, COS::ObjectPtr value = {}) {
        COS::ObjectPtr s =
            StreamOf("begincmap endcmap", {{"Type", Nm("CMap")}, {"CMapName", Nm("Custom")}, {"CIDSystemInfo", cidInfo()}});
        if (key) s->GetDictionary().Set(key, std::move(value));
        return s;
    };
    doc.Put(2, cmap());
    const COS::ObjectPtr noType =
        StreamOf("begincmap endcmap", {{"CMapName", Nm("Custom")}, {"CIDSystemInfo", cidInfo()}});
    const COS::ObjectPtr wrongType = StreamOf("begincmap endcmap", {{"Type", Nm("Font")}, {"CMapName", Nm("Custom")}});
    doc.Put(3, noType);
    doc.Put(4, wrongType);

    EXPECT_EQ(CodeOf([&] { ADP::Stream_CMap(doc, noType); }), "Varn::ERR_PDF_OBJECT_DAMAGED");
    EXPECT_EQ(CodeOf([&] { ADP::Stream_CMap(doc, wrongType); }), "Varn::ERR_PDF_SYNTAX");
    for (const auto& [n, value] : {std::pair{3, noType}, std::pair{4, wrongType}}) {
        EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Stream_CMap>(doc, Ref(n))) << n;
        EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Stream_CMap>(doc, value)) << n;
    }
    EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Stream_CMap>(doc, Ref(2)));

    for (const auto& [mode, vertical] : {std::pair{"0", false}, std::pair{"1", true}, std::pair{"2", false}}) {
        ADP::Stream_CMap c(doc, cmap("WMode", Num(mode)));
        EXPECT_EQ(c.IsVertical(), vertical) << mode;
    }
    ADP::Stream_CMap byName(doc, cmap("UseCMap", Nm("Identity-H")));
    EXPECT_EQ(byName.UseCMapName, "Identity-H");
    EXPECT_FALSE(byName.UseCMap);
    ADP::Stream_CMap byStream(doc, cmap("UseCMap", Ref(2)));
    EXPECT_TRUE(byStream.UseCMapName.empty());
    ASSERT_TRUE(byStream.UseCMap);
    EXPECT_EQ(byStream.UseCMap->CMapName, "Custom");
    EXPECT_EQ(Written(byStream.Serialize(), "UseCMap"), "2 0 R");

    // ToUnicode: Type absent or CMap; a name is no UseCMap of it.
    ADP::Stream_Font_ToUnicode plain(doc, StreamOf("begincmap endcmap", {{"UseCMap", Nm("Identity-H")}}));
    EXPECT_FALSE(plain.UseCMap);
    EXPECT_EQ(CodeOf([&] { ADP::Stream_Font_ToUnicode(doc, wrongType); }), "Varn::ERR_PDF_SYNTAX");
    ADP::Stream_Font_ToUnicode made;
    made.SetData("begincmap endcmap");
    EXPECT_EQ(Written(made.Serialize(), "Type"), "/CMap");
}

// The CMap entries, the parser and the look-ups of the three map classes.

#include <sys/resource.h>

#include <optional>
#include <thread>

#include "tests/varn/dal/helpers/CMapTestUtil.h"

using namespace CMapTest;
using Tavro::Test::Catch;
using Tavro::Test::CodeOf;

namespace {

const std::string kWrongParam = "Varn::ERR_WRONG_PARAM";
const std::string kSyntax = "Varn::ERR_PDF_SYNTAX";
const std::string kCannotMap = "Varn::ERR_CANNOT_MAP_CHARACTER";
const std::string kDamaged = "Varn::ERR_PDF_RESOURCE_DAMAGED";
const std::string kNotFound = "Varn::ERR_OBJECT_NOT_FOUND";
const std::string kStructure = "Varn::ERR_PDF_STRUCTURE";

bool HasCode(const Bast::Errors& e, const std::string& code)
{
    for (const auto& r : e)
        if (r.code == code) return true;
    return false;
}

std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

TEST(CMapEntries, ConstructionAndArithmetic)
{
    EXPECT_EQ(CodeOf([] { CSRange(Bytes({0x20}), Bytes({0x1F})); }), kSyntax);
    EXPECT_EQ(CodeOf([] { CSRange(Bytes({0x00}), Bytes({0, 0})); }), kWrongParam);
    EXPECT_EQ(CodeOf([] { CSRange("", ""); }), kWrongParam);
    EXPECT_EQ(CodeOf([] { BFChar(Bytes({1}), ""); }), kWrongParam);
    EXPECT_EQ(CodeOf([] { CIDChar(Bytes({1}), 0); }), kWrongParam);

    BFRange wrap(Bytes({0x41}), Bytes({0x5A}), Bytes({0xFF, 0xFF}));
    EXPECT_EQ(wrap.CharCode2Unicode(Bytes({0x42})), std::u16string(1, u'\0'));
    BFRange whole(Bytes({0, 0}), Bytes({0xFF, 0xFF}), Bytes({0, 0}));
    EXPECT_EQ(whole.CharCode2Unicode(Bytes({0x12, 0x34})), u"\u1234");
    EXPECT_EQ(CodeOf([&] { whole.Unicode2CharCode(u"\u1234"); }), "Varn::ERR_OUT_OF_RANGE");
    EXPECT_EQ(whole.Unicode2CharCode(u"\u0034"), Bytes({0x00, 0x34}));

    // A range whose bytes differ before the last covers a rectangle of codes.
    CIDRange rect(Bytes({0x81, 0x40}), Bytes({0x84, 0xBE}), 633);
    EXPECT_EQ(rect.LastCID(), 633u + 0x037E);
    EXPECT_TRUE(rect.Matches(Bytes({0x82, 0x40})));
    EXPECT_FALSE(rect.Matches(Bytes({0x81, 0xFF})));
    EXPECT_EQ(rect.CharCode2CID(Bytes({0x82, 0x40})), 889u);
    EXPECT_EQ(rect.CharCode2CID(Bytes({0x81, 0x40, 0xFF})), 633u);
    std::string code;
    EXPECT_TRUE(rect.CID2CharCode(889, code));
    EXPECT_EQ(code, Bytes({0x82, 0x40}));
    // 633 + 0x7F advances <8140> to <81BF>, outside the second byte's bounds.
    EXPECT_FALSE(rect.CID2CharCode(633 + 0x7F, code));

    EXPECT_EQ(AdjustCharCode(Bytes({0x00, 0xFF}), 1), Bytes({0x01, 0x00}));
    EXPECT_EQ(AdjustCharCode(Bytes({0xFF, 0xFF}), 2), Bytes({0x00, 0x01}));
    EXPECT_EQ(CodeOf([] { AdjustCharCode(std::string(9, '\1'), 1); }), "Varn::ERR_NOT_IMPLEMENTED");
}

TEST(CMapParse, SectionsAndFirstMatch)
{
    auto map = Loaded<ToUnicodeCMap>(Wrap(
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "2 beginbfchar <01> <0065> <0102> <0041> <01> <0042> <05> <00660069> endbfchar\n"
        "1 beginbfrange <10> <12> [<0041> <0042>] <20> <21> [<0061> <0062> <0063> <0064>] "
        "<40> <4F> <0030> endbfrange\n"));
    std::uint32_t len = 0;
    std::u16string text;
    map->CharCode2Unicode(Bytes({0x01, 0x02}), len, text);  // the first prefix wins
    EXPECT_EQ(len, 1u);
    EXPECT_EQ(text, u"e");
    len = 2;
    map->CharCode2Unicode(Bytes({0x01, 0x02}), len, text);
    EXPECT_EQ(text, u"A");
    len = 0;
    map->CharCode2Unicode(Bytes({0x11}), len, text);
    EXPECT_EQ(text, u"B");
    EXPECT_EQ(CodeOf([&] { map->CharCode2Unicode(Bytes({0x12}), len, text); }), kCannotMap);
    map->CharCode2Unicode(Bytes({0x21}), len, text);
    EXPECT_EQ(text, u"b");
    EXPECT_EQ(CodeOf([&] { map->CharCode2Unicode(Bytes({0x22}), len, text); }), kCannotMap);
    map->CharCode2Unicode(Bytes({0x45}), len, text);
    EXPECT_EQ(text, u"5");
    EXPECT_EQ(map->BFChars().size(), 4u + 2u + 2u);

    std::string code;
    std::uint32_t count = 0;
    map->Unicode2CharCode(u"fix", count, code);
    EXPECT_EQ(code, Bytes({0x05}));
    EXPECT_EQ(count, 2u);
    map->Unicode2CharCode(u"7", count, code);
    EXPECT_EQ(code, Bytes({0x47}));
}

TEST(CMapParse, BadEntriesAreSkipped)
{
    // A CID 0 target, a non-number, a reversed range, a length mismatch and
    // a 5-byte code are left out; the rest of the map loads.
    auto map = Loaded<EncodingCMap>(Wrap(
        "1 begincodespacerange <00> <FF> <0000> <FFFF> endcodespacerange\n"
        "5 begincidchar <01> 0 <02> /x <0102030405> 9 <03> 3 <0004> 4 endcidchar\n"
        "3 begincidrange <20> <10> 5 <30> <3000> 6 <40> <4F> 100 endcidrange\n"));
    EXPECT_EQ(map->SkippedEntries(), 5u);
    EXPECT_EQ(map->CIDChars().size(), 2u);
    EXPECT_EQ(map->CIDRanges().size(), 1u);
    std::uint32_t len = 0, cid = 0;
    map->CharCode2CID(Bytes({0x03}), len, cid);
    EXPECT_EQ(cid, 3u);
    map->CharCode2CID(Bytes({0x41}), len, cid);
    EXPECT_EQ(cid, 101u);
    // A 5-byte code as input: the code-space decides its length.
    EXPECT_EQ(map->CharCode2CID(Bytes({0x01, 0x02, 0x03, 0x04, 0x05}), len, cid), 1u);
    EXPECT_EQ(cid, 0u);

    // Only a text that yields nothing is damaged.
    EXPECT_EQ(CodeOf([] { Loaded<EncodingCMap>(Wrap("1 begincidchar <01> 0 endcidchar")); }), kDamaged);
}

TEST(CMapParse, SystemInfoAsDictionary)
{
    // Written as a dictionary, the system information is taken from it and
    // the sections after it are read.
    auto map = Loaded<EncodingCMap>(Wrap(
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> def\n"
        "/WMode 1 def\n1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "1 begincidrange <8140> <817E> 633 endcidrange\n"));
    EXPECT_EQ(map->Registry(), "Adobe");
    EXPECT_EQ(map->Ordering(), "Japan1");
    EXPECT_EQ(map->Supplement(), 2);
    EXPECT_FALSE(map->IsHorizontal());
    std::uint32_t len = 0, cid = 0;
    map->CharCode2CID(Bytes({0x81, 0x50}), len, cid);
    EXPECT_EQ(cid, 649u);

    // The dict/begin form left without its end stops at the first section.
    auto open = Loaded<EncodingCMap>(Wrap(
        "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) /Ordering (GB1) def\n"
        "1 begincidrange <00> <FF> 10 endcidrange\n"));
    EXPECT_EQ(open->Ordering(), "GB1");
    EXPECT_EQ(open->CIDRanges().size(), 1u);
}

TEST(CMapParse, TruncatedToUnicodeKeepsWhatWasRead)
{
    const std::string whole = Wrap("2 beginbfchar <01> <0041> <02> <0042> <03> <0043> endbfchar");
    const std::string cut = whole.substr(0, whole.find("<03>") + 2);
    auto map = Loaded<ToUnicodeCMap>(cut);
    EXPECT_EQ(map->BFChars().size(), 2u);
    std::uint32_t len = 0;
    std::u16string text;
    map->CharCode2Unicode(Bytes({0x02}), len, text);
    EXPECT_EQ(text, u"B");
    // A stray ">" before the sections sends the load to the tolerant form.
    auto stray = Loaded<ToUnicodeCMap>("> " + whole);
    EXPECT_EQ(stray->BFChars().size(), 3u);
    // Nothing to read at all is damaged.
    EXPECT_EQ(CodeOf([] { Loaded<ToUnicodeCMap>("begincmap /x def"); }), kDamaged);
    EXPECT_EQ(CodeOf([] { Loaded<ToUnicodeCMap>(Wrap("1 beginbfchar <01> endbfchar").substr(0, 60)); }),
              kDamaged);
}

// CMap text in the plain form is read by a dedicated scanner, the rest by the
// object reader; every text, odd or damaged, must give the same map or the
// same error either way, in each of the four loads.
TEST(CMapParse, ScannerAndObjectReaderAgree)
{
    const std::string ranges = "1 begincodespacerange <00> <ff> endcodespacerange\n";
    const std::string texts[] = {
        // the plain form
        Wrap("/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def /Supplement 6 def end def\n"
             "/WMode 1 def /XUID [1 10 25359] def\n" + ranges +
             "2 begincidrange <20> <7e> 1 <a1> <df> 327 endcidrange 1 begincidchar <80> 99 endcidchar\n"
             "1 beginnotdefrange <00> <1f> 1 endnotdefrange 2 beginbfchar <41> <0041> <42> <> endbfchar\n"
             "1 beginbfrange <50> <52> <00500051> endbfrange"),
        // comments, CR line ends, stray brackets, white space and odd digits in hex
        Wrap("% a comment\r/WMode 0 def } { ) %another\n1 begincodespacerange <0 0><F\tF>endcodespacerange\r"
             "1 begincidchar <1> 7 endcidchar 1 beginbfchar <4 1> <004> endbfchar"),
        // strings with nested parentheses, empty names, bytes above 127
        Wrap("/CIDSystemInfo 3 dict dup begin /Registry (Ad(o)be) def /Ordering () def end def / usecmap\n"
             "\x80\xff keyword " + ranges + "1 begincidchar <41> 3 endcidchar"),
        // what the scanner leaves to the object reader
        Wrap("/CIDSystemInfo 3 dict dup begin /Regi#73try (X) def end def /Identity#2DH usecmap " + ranges +
             "1 begincidchar <41> 3 endcidchar"),
        Wrap("/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> def " + ranges +
             "1 begincidchar <41> 3 endcidchar"),
        Wrap("/CIDSystemInfo 3 dict dup begin /Registry (Ad\\(obe) def end def " + ranges + "1 begincidchar <41> 3 endcidchar"),
        Wrap("/CIDSystemInfo 3 dict dup begin /Registry (A\rB) def end def " + ranges + "1 begincidchar <41> 3 endcidchar"),
        Wrap("/XUID [1 [2] 3] def " + ranges + "1 begincidchar <41> 3 endcidchar"),
        Wrap("/XUID [1 0 R] def true null " + ranges + "1 begincidchar <41> 3 endcidchar"),
        Wrap(ranges + "1 begincidchar <4g> 3 endcidchar"),
        Wrap(ranges + "> 1 begincidchar <41> 3 endcidchar"),
        // numbers of every form where numbers are read
        Wrap("/WMode 1.0 def /CIDSystemInfo 3 dict dup begin /Supplement 2.7 def end def " + ranges +
             "6 begincidchar <41> -1 <42> +5 <43> 1.9 <44> 99999999999999999999 <45> 1e3 <46> 000000000000000000012 endcidchar"),
        Wrap("/WMode -0 def " + ranges + "1 begincidrange <00> <10> 4294967295 endcidrange"),
        // array destinations, sections left open, a section word as a value
        Wrap(ranges + "1 beginbfrange <00> <03> [<0041> <> (B) /C] endbfrange 1 beginbfchar <10> endbfchar"),
        Wrap(ranges + "2 begincidrange <00> <10> 1 begincidchar <20> 5 endcidchar 1 begincidchar <30> begincidrange"),
        // damaged ends
        "/CIDInit begin begincmap " + ranges + "1 begincidchar <41> 3 <42",
        "/CIDInit begin begincmap " + ranges + "2 beginbfchar <41> <0041> <42> (B",
        "/CIDInit begin begincmap " + ranges + "1 beginbfchar <41> <0041> endbfchar",
        std::string("begincmap\0 1 begincodespacerange <00> <ff> endcodespacerange endcmap", 67),
        "",
        "% nothing but a comment",
    };
    auto outcome = [](auto load) {
        try {
            return load();
        } catch (const Bast::Errors& e) {
            return "error " + e.LastCode();
        }
    };
    auto all = [&](const std::string& text) {
        return std::vector<std::string>{
            outcome([&] { return Dump(*Loaded<EncodingCMap>(text)); }),
            outcome([&] { return Dump(*Loaded<ToUnicodeCMap>(text)); }),
            outcome([&] { return Dump(*Loaded<CIDToUnicodeCMap>(text)); }),
            outcome([&] {
                ToUnicodeCMap m;
                m.LoadDamaged(TextStream(text));
                return Dump(m);
            }),
        };
    };
    int loaded = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::vector<std::string> fast = all(text);
        std::vector<std::string> general;
        {
            ObjectReaderOnly only;
            general = all(text);
        }
        for (std::size_t i = 0; i < fast.size(); ++i) {
            EXPECT_EQ(fast[i], general[i]) << "load " << i;
            loaded += fast[i].rfind("error", 0) != 0;
        }
    }
    EXPECT_GT(loaded, 40);  // most texts load, so the lists are compared and not only the errors

    // Every byte of a short plain text replaced by each byte that matters to
    // either reader, and the text cut at every byte.
    const std::string base = "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Supplement 2 def end def\n"
                             "/WMode 0 def /XUID [1 10] def /Identity-H usecmap\n" + ranges +
                             "1 begincidrange <20> <7e> 1 endcidrange 1 beginbfchar <41> <0041> endbfchar\n"
                             "1 beginbfrange <50> <52> [<0050> <0051>] endbfrange endcmap\n";
    const char specials[] = {'<', '>', '(', ')', '\\', '/', '[', ']', '{', '%', '#', '\0', '\r', '-', '.', 'R'};
    int differing = 0, cases = 0;
    auto compare = [&](const std::string& text) {
        const std::vector<std::string> fast = all(text);
        std::vector<std::string> general;
        {
            ObjectReaderOnly only;
            general = all(text);
        }
        ++cases;
        if (fast != general) {
            ++differing;
            ADD_FAILURE() << "text: " << text;
        }
    };
    for (std::size_t i = 0; i < base.size() && differing < 5; ++i) {
        compare(base.substr(0, i));
        for (char c : specials) {
            std::string text = base;
            text[i] = c;
            compare(text);
        }
    }
    EXPECT_EQ(differing, 0) << "of " << cases;
}

TEST(CMapLookups, UnmappedCodesNeverEndAString)
{
    auto map = Loaded<EncodingCMap>(Wrap(
        "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
        "1 begincidrange <81> <81> 5 endcidrange\n"
        "1 beginnotdefrange <00> <1F> 1 endnotdefrange\n"));
    EXPECT_EQ(map->GetCharCodeSize(Bytes({0x81, 0x40})), 1u);  // the mapping entry decides
    std::uint32_t len = 0, cid = 0;
    map->CharCode2CID(Bytes({0x05}), len, cid);
    EXPECT_EQ(cid, 1u);
    std::string code;
    map->CID2CharCode(1, code);
    EXPECT_EQ(code, Bytes({0x00}));
    EXPECT_EQ(map->CharCode2CID(Bytes({0x82, 0x41}), len, cid), 2u);  // in the code space, unmapped
    EXPECT_EQ(cid, 0u);
    EXPECT_EQ(map->CharCode2CID(Bytes({0x90}), len, cid), 1u);  // first byte of <8140> <9FFC>, one byte left
    EXPECT_EQ(map->CharCode2CID(Bytes({0xF0, 0x00}), len, cid), 1u);  // the shortest code length
    EXPECT_EQ(cid, 0u);
    EXPECT_EQ(CodeOf([&] { map->GetCharCodeSize(""); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { map->CID2CharCode(0, code); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { map->CID2CharCode(999, code); }), kCannotMap);
}

// A map that takes over its parent's mappings (usecmap) and declares a code
// space of its own still gets from the parent the codes of that space it
// leaves unmapped; what no map of the chain maps is notdef, with the length
// of the code space that holds it.
TEST(CMapLookups, EncodingAsksItsParentForCodesItLeavesUnmapped)
{
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "with the direct table" : "with the index");
        std::string body = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                           "1 begincidchar <0001> 36 endcidchar\n";
        if (large) {
            body += "100 begincidchar\n";
            for (int i = 0; i < 100; ++i) {
                char line[32];
                std::snprintf(line, sizeof line, "<30%02X> %d\n", i, 1000 + i);
                body += line;
            }
            body += "endcidchar\n";
        }
        auto map = Loaded<EncodingCMap>(Wrap(body));
        std::uint32_t len = 0, cid = 0;
        bool mapped = true;
        EXPECT_EQ(map->CharCode2CID(Bytes({0x00, 0x25}), len, cid, mapped), 2u);
        EXPECT_EQ(cid, 0u) << "no parent: notdef";
        EXPECT_FALSE(mapped);

        auto parent = Loaded<EncodingCMap>(Wrap("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                                "1 begincidrange <0000> <2FFF> 0 endcidrange\n"));
        map->SetParent(parent);
        map->CharCode2CID(Bytes({0x00, 0x01}), len, cid);
        EXPECT_EQ(cid, 36u) << "its own entry first";
        EXPECT_EQ(map->CharCode2CID(Bytes({0x00, 0x25, 0x00}), len, cid, mapped), 2u);
        EXPECT_EQ(cid, 0x25u) << "the parent's";
        EXPECT_TRUE(mapped);
        EXPECT_EQ(map->GetCharCodeSize(Bytes({0x00, 0x25})), 2u);
        EXPECT_EQ(map->CharCode2CID(Bytes({0xF0, 0x00}), len, cid, mapped), 2u);
        EXPECT_EQ(cid, 0u) << "mapped by no map of the chain";
        EXPECT_FALSE(mapped);
        std::string code;
        map->CID2CharCode(0x25, code);
        EXPECT_EQ(code, Bytes({0x00, 0x25}));
    }
}

TEST(CMapLookups, HugeRangeStaysOneEntry)
{
    auto map = Loaded<EncodingCMap>(Wrap(
        "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
        "2 begincidrange <00000010> <00000010> 7 <00000000> <FFFFFFFF> 1 endcidrange\n"));
    std::uint32_t len = 0, cid = 0;
    map->CharCode2CID(Bytes({0, 0, 0, 0x10}), len, cid);
    EXPECT_EQ(cid, 7u);  // the first in text order
    map->CharCode2CID(Bytes({0, 1, 0, 0}), len, cid);
    EXPECT_EQ(cid, 1u + 0x10000);
    EXPECT_EQ(len, 4u);
}

TEST(CMapBuiltIn, IdentityMaps)
{
    EncodingCMap h;
    h.LoadStandard("Identity-H");
    EXPECT_TRUE(h.IsHorizontal());
    EXPECT_EQ(h.Registry(), "Adobe");
    EXPECT_EQ(h.Ordering(), "Identity");
    EXPECT_EQ(h.GetCharCodeSize(Bytes({0x00, 0x41, 0x00, 0x42})), 2u);
    std::uint32_t len = 0, cid = 0;
    h.CharCode2CID(Bytes({0x00, 0x41}), len, cid);
    EXPECT_EQ(cid, 65u);
    // An odd trailing byte is one code of its own, the notdef CID.
    EXPECT_EQ(h.CharCode2CID(Bytes({0x41}), len, cid), 1u);
    EXPECT_EQ(cid, 0u);
    std::string code;
    h.CID2CharCode(65, code);
    EXPECT_EQ(code, Bytes({0x00, 0x41}));

    EncodingCMap v;
    v.LoadStandard("Identity-V");
    EXPECT_FALSE(v.IsHorizontal());
    ASSERT_TRUE(v.Parent());
    v.CharCode2CID(Bytes({0x01, 0x02}), len, cid);
    EXPECT_EQ(cid, 258u);

    CIDToUnicodeCMap ucs;
    ucs.LoadStandard("Adobe", "Identity");
    std::u16string text;
    ucs.CID2Unicode(65 + 65536, text);
    EXPECT_EQ(text, u"A");
    std::uint32_t count = 0;
    ucs.Unicode2CID(u"A", count, cid);
    EXPECT_EQ(cid, 65u);
    EXPECT_EQ(CodeOf([&] { ucs.Unicode2CID(u"\u3042", count, cid); }), kCannotMap);

    ToUnicodeCMap tu;
    tu.LoadStandard("Adobe-Identity-UCS2");
    len = 0;
    EXPECT_EQ(CodeOf([&] { tu.CharCode2Unicode(Bytes({0x41}), len, text); }), kCannotMap);
}

// CID look-ups take the CID as a two-byte code: a one-byte entry is never
// found for a CID but gives its CID (the byte, then a zero byte) in reverse;
// a CID in the code space that no entry maps is refused without asking the
// parent; one outside it is the parent's. The same with enough entries for
// the map's direct table of two-byte codes.
TEST(CMapLookups, CIDToUnicodeReadsCIDsAsTwoByteCodes)
{
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "with the direct table" : "with the index");
        std::string body = "1 begincodespacerange <0100> <01FF> endcodespacerange\n"
                           "2 beginbfchar <41> <0042> <0120> <0043> endbfchar\n";
        if (large) {
            body += "100 beginbfchar\n";
            for (int i = 0; i < 100; ++i) {
                char line[32];
                std::snprintf(line, sizeof line, "<02%02X> <%04X>\n", i, 0x3000 + i);
                body += line;
            }
            body += "endbfchar\n";
        }
        auto map = Loaded<CIDToUnicodeCMap>(Wrap(body));
        auto parent = Loaded<CIDToUnicodeCMap>(Wrap("1 beginbfrange <0000> <FFFF> <0000> endbfrange"));
        map->SetParent(parent);
        std::u16string text;
        // CID 0x41: no two-byte entry here, outside the code space: the parent's.
        map->CID2Unicode(0x41, text);
        EXPECT_EQ(text, u"A");
        map->CID2Unicode(0x120, text);
        EXPECT_EQ(text, u"C");
        // Inside the code space, unmapped: refused, the parent not asked.
        EXPECT_EQ(CodeOf([&] { map->CID2Unicode(0x121, text); }), kCannotMap);
        if (large) {
            map->CID2Unicode(0x205, text);
            EXPECT_EQ(text, u"\u3005");
        }
        std::uint32_t count = 0, cid = 0;
        map->Unicode2CID(u"BX", count, cid);
        EXPECT_EQ(cid, 0x4100u);
        EXPECT_EQ(count, 1u);
    }
}

TEST(CMapParse, MillionEntriesStayWithinBudget)
{
    const Tavro::Test::Limits limits{768ull << 20, 20};
    const auto result = Tavro::Test::RunLimited(
        [] {
            std::string text = "1 beginbfchar\n";
            text.reserve(14u << 20);
            char line[32];
            const unsigned n = static_cast<unsigned>(kMaxCMapEntries) + 100;
            for (unsigned i = 0; i < n; ++i) {
                std::snprintf(line, sizeof line, "<%06X><41>\n", i);
                text += line;
            }
            text += "endbfchar\nendcmap\n";
            auto map = Loaded<ToUnicodeCMap>(text);
            if (map->BFChars().size() != kMaxCMapEntries || map->SkippedEntries() != 100) return 1;
            std::uint32_t len = 0;
            std::u16string out;
            map->CharCode2Unicode(Bytes({0x0F, 0x42, 0x3F}), len, out);
            return out == u"A" && len == 3 ? 0 : 2;
        },
        limits);
    EXPECT_TRUE(result.WithinLimits(limits)) << result.Describe();
}

// ---- predefined maps in the data folders -----------------------------------

class CMapFolders : public CMapEnvironment {};

TEST_F(CMapFolders, UseCMapLoopsAndDepthAreStructureErrors)
{
    PutCMap("Loop-Self", Wrap("/Loop-Self usecmap 1 begincidrange <00> <FF> 1 endcidrange"));
    PutCMap("Loop-A", Wrap("/Loop-B usecmap 1 begincidrange <00> <FF> 1 endcidrange"));
    PutCMap("Loop-B", Wrap("/Loop-A usecmap 1 begincidrange <00> <FF> 1 endcidrange"));
    for (int i = 0; i < 100; ++i)
        PutCMap("Deep-" + std::to_string(i),
                Wrap((i < 99 ? "/Deep-" + std::to_string(i + 1) + " usecmap " : std::string()) +
                     "1 begincidrange <00> <FF> 1 endcidrange"));
    for (const char* name : {"Loop-Self", "Loop-A", "Deep-0"}) {
        EncodingCMap map;
        const Bast::Errors e = Catch([&] { map.LoadStandard(name); });
        EXPECT_TRUE(HasCode(e, kStructure)) << name << ": " << Tavro::Test::Describe(e);
    }
    EncodingCMap shallow;
    shallow.LoadStandard("Deep-90");
    int depth = 0;
    for (const EncodingCMap* m = &shallow; m != nullptr; m = m->Parent().get()) ++depth;
    EXPECT_EQ(depth, 10);
    // An embedded text naming itself through a file it uses fails the same way.
    const Bast::Errors e = Catch([] { Loaded<EncodingCMap>(Wrap("/Loop-A usecmap")); });
    EXPECT_TRUE(HasCode(e, kStructure)) << Tavro::Test::Describe(e);
}

// A ToUnicode that inherits: a code inside its own code space that it has no
// entry for is the parent's; an empty destination is a code of no text,
// found as mapped and never found by its text.
TEST_F(CMapFolders, ToUnicodeAsksItsParentAndKeepsEntriesOfNoText)
{
    PutCMap("Test-UCS2", Wrap("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                              "1 beginbfrange <0100> <01FF> <0041> endbfrange\n"));
    auto map = Loaded<ToUnicodeCMap>(Wrap("/Test-UCS2 usecmap\n"
                                          "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                          "2 beginbfchar <0001> <0078> <0002> <> endbfchar\n"
                                          "1 beginbfrange <0010> <0011> [<0079> <>] endbfrange\n"));
    std::uint32_t len = 0;
    std::u16string text;
    map->CharCode2Unicode(Bytes({0x00, 0x01}), len, text);
    EXPECT_EQ(text, u"x");
    map->CharCode2Unicode(Bytes({0x01, 0x02}), len, text);  // the parent's
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(text, u"C");
    for (const std::string& empty : {Bytes({0x00, 0x02}), Bytes({0x00, 0x11})}) {
        text = u"?";
        len = 0;
        map->CharCode2Unicode(empty, len, text);
        EXPECT_EQ(len, 2u);
        EXPECT_TRUE(text.empty());
    }
    EXPECT_EQ(map->SkippedEntries(), 0u);
    // Unmapped in the whole chain: the length still comes from the code space.
    len = 0;
    EXPECT_EQ(CodeOf([&] { map->CharCode2Unicode(Bytes({0x30, 0x00}), len, text); }), kCannotMap);
    EXPECT_EQ(len, 2u);
    std::string code;
    std::uint32_t count = 0;
    map->Unicode2CharCode(u"yx", count, code);
    EXPECT_EQ(code, Bytes({0x00, 0x10}));
    EXPECT_EQ(count, 1u);
}

// A predefined parent that a data folder has is read at the first look-up
// that reaches it, once, from any thread: codes of the ToUnicode's own
// entries never read it, and a file gone by then leaves its codes unmapped.
TEST_F(CMapFolders, ToUnicodeReadsItsNamedParentAtFirstUse)
{
    const std::string own = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                            "1 beginbfchar <0001> <0078> endbfchar\n";
    auto parentText = [](const char* first) {
        return Wrap(std::string("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                "1 beginbfrange <0100> <01FF> <") + first + "> endbfrange\n");
    };
    auto look = [](const ToUnicodeCMap& map, const std::string& code) {
        std::uint32_t len = 0;
        std::u16string text;
        try {
            map.CharCode2Unicode(code, len, text);
        } catch (const Bast::Errors&) {
            return std::u16string(u"unmapped");
        }
        return text;
    };
    PutCMap("Later-UCS2", parentText("0041"));
    auto map = Loaded<ToUnicodeCMap>(Wrap("/Later-UCS2 usecmap\n" + own));
    EXPECT_TRUE(map->HasParent());
    EXPECT_EQ(look(*map, Bytes({0x00, 0x01})), u"x");
    // The file changes before the first look-up that needs it: the text read is the file's then.
    PutCMap("Later-UCS2", parentText("0061"));
    std::vector<std::u16string> seen(4);
    {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&, i] { seen[i] = look(*map, Bytes({0x01, 0x02})); });
        for (auto& t : threads) t.join();
    }
    for (const auto& text : seen) EXPECT_EQ(text, u"c");
    PutCMap("Later-UCS2", parentText("0041"));
    EXPECT_EQ(look(*map, Bytes({0x01, 0x03})), u"d");  // read once

    PutCMap("Gone-UCS2", parentText("0041"));
    auto orphan = Loaded<ToUnicodeCMap>(Wrap("/Gone-UCS2 usecmap\n" + own));
    fs::remove(Folder() / "CMaps" / "Gone-UCS2");
    EXPECT_EQ(look(*orphan, Bytes({0x01, 0x02})), u"unmapped");
    EXPECT_EQ(look(*orphan, Bytes({0x00, 0x01})), u"x");
    EXPECT_EQ(orphan->Parent(), nullptr);

    // A name no folder has is still looked for at once: the text loads as damaged, without a parent.
    auto missing = Loaded<ToUnicodeCMap>(Wrap("/Absent-UCS2 usecmap\n" + own));
    EXPECT_FALSE(missing->HasParent());
    EXPECT_EQ(look(*missing, Bytes({0x00, 0x01})), u"x");
}

TEST_F(CMapFolders, NamesAreCheckedBeforeAnyRequest)
{
    SetCMapResourceRequests(true);
    const std::string names[] = {std::string("a\0b", 3), "x\x01y", "caf\xC3\xA9", std::string(128, 'n'),
                                 "../CMaps/Identity-H", "a/b", "a\\b", ".."};
    for (const std::string& name : names) {
        EncodingCMap map;
        EXPECT_EQ(CodeOf([&] { map.LoadStandard(name); }), kNotFound);
    }
    EXPECT_TRUE(Handler().asked.empty());
    // A usable name goes to the handler once per refused-name set; with
    // requests off it never does.
    std::set<std::string> refused;
    CMapLoadContext context;
    context.refused = &refused;
    for (int i = 0; i < 2; ++i) {
        EncodingCMap map;
        EXPECT_EQ(CodeOf([&] { map.LoadStandard("No-Such-CMap", context); }), kNotFound);
    }
    EXPECT_EQ(Handler().asked.size(), 1u);
    SetCMapResourceRequests(false);
    EncodingCMap map;
    EXPECT_EQ(CodeOf([&] { map.LoadStandard("Another-Missing"); }), kNotFound);
    EXPECT_EQ(Handler().asked.size(), 1u);
    // The built-in names need no folder; their lower-case forms are files.
    EXPECT_EQ(CodeOf([&] { map.LoadStandard("identity-h"); }), kNotFound);
}

// A text the dedicated scanner gives up on part way through is read again by
// the object reader: a parent is asked for no more often, and a map loaded
// before ends as the object reader alone leaves it.
TEST_F(CMapFolders, TextsGivenUpPartWayAreReadAsTheObjectReaderReadsThem)
{
    const std::string ranges = "1 begincodespacerange <00> <ff> endcodespacerange ";
    PutCMap("Test-Late-Parent", Wrap(ranges + "1 begincidrange <00> <ff> 7 endcidrange"));
    const std::string texts[] = {
        Wrap("/Test-Late-Parent usecmap " + ranges + "1 begincidchar <41> 3 endcidchar /XUID << /A 1 >> def"),
        Wrap("/Missing-Late-Parent usecmap " + ranges + "1 begincidchar <41> 3 endcidchar /Flag true def"),
        Wrap(ranges + "1 begincidchar <41> 3 endcidchar /Flag true def /Missing-Late-Parent usecmap"),
        Wrap("/CIDSystemInfo 3 dict dup begin /Registry (Late) def end def /WMode 0 def " + ranges +
             "1 begincidrange <00> <10> 2 endcidrange /N#41 1 def"),
        Wrap(ranges + "1 begincidchar <41> 3 endcidchar") + "(a\\) b)",
        Wrap(ranges + "1 begincidchar <41> 3 endcidchar <<"),
    };
    const std::string seed = Wrap("/CIDSystemInfo 3 dict dup begin /Registry (Seed) def /Ordering (Seed) def "
                                  "/Supplement 4 def end def /WMode 1 def " + ranges + "1 begincidchar <20> 1 endcidchar");
    SetCMapResourceRequests(true);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::string out[2];
        std::size_t asked[2] = {};
        for (int general = 0; general < 2; ++general) {
            std::optional<ObjectReaderOnly> only;
            if (general) only.emplace();
            EncodingCMap map;
            map.Load(TextStream(seed));
            Handler().asked.clear();
            try {
                map.Load(TextStream(text));
                out[general] = Dump(map);
            } catch (const Bast::Errors& e) {
                out[general] = "error " + e.LastCode() + " " + Dump(map);
            }
            asked[general] = Handler().asked.size();
        }
        EXPECT_EQ(out[0], out[1]);
        EXPECT_EQ(asked[0], asked[1]);
        EXPECT_LE(asked[0], 1u);
    }
}

}  // namespace

// The direct two-byte tables of the larger maps answer exactly as a plain
// first-match walk over the entry lists does, through parents and past codes
// of four bytes, and maps whose tables would cost too much still answer.

#include <cstdio>

#include "tests/varn/dal/helpers/CMapTestUtil.h"

using namespace CMapTest;
using Tavro::Test::CodeOf;

namespace {

// Writes CMap texts with overlapping entries, loads them, and compares the maps' look-ups with
// slow reference functions that walk the entry lists in order. The sweeps cover all 65536 two-byte
// values, count the differences and keep only the first for the message. Fixed values checked
// afterwards show that the texts really reach the cases meant, since a sweep alone would also pass
// if both sides found nothing. The interval index is tested on its own against a linear scan, and
// the last test loads maps a second time with a text that fails.
std::string TableHex(unsigned value, int bytes)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "<%0*X>", bytes * 2, value);
    return buf;
}

// A section of lines.
std::string TableSection(const char* name, const std::vector<std::string>& lines)
{
    std::string out = std::to_string(lines.size()) + " begin" + name + "\n";
    for (const std::string& l : lines) out += l + "\n";
    return out + "end" + name + "\n";
}

// An encoding with codes of one, two and four bytes, rectangles, entries
// hidden by earlier ones and more than enough entries for a table; wide adds
// rectangles that together exceed the table's budget.
std::string TableEncodingText(bool wide)
{
    // The bounds hold for each byte, so <8140> <9FFC> takes second bytes 40 to FC only. First
    // bytes D8 to DB begin four-byte codes.
    std::vector<std::string> space = {"<00> <1F>", "<2000> <D7FF>", "<D800DC00> <DBFFDFFF>", "<E000> <EFFF>",
                                      "<8140> <9FFC>"};
    // <2041> appears twice and 100 must win, so 999 must not be found. <3105> gives 77 although
    // the range from <3100> would give 3005.
    std::vector<std::string> chars = {"<05> 5", "<2041> 100", "<2041> 999", "<D800DC05> 7000", "<D801DC00> 7001",
                                      "<3105> 77"};
    // Every fourth code from <3000> to <30EC> hides one code of the range <3000> <30FF>: <3004>
    // gives 1001, while <3005> gives 2005 from the range.
    for (unsigned i = 0; i < 60; ++i) chars.push_back(TableHex(0x3000 + i * 4, 2) + " " + std::to_string(1000 + i));
    std::vector<std::string> ranges = {"<3000> <30FF> 2000", "<8140> <84BE> 633", "<10> <18> 50",
                                       "<D802DC00> <D802DFFF> 8000", "<D900DC00> <D9FFDCFF> 9000", "<3100> <31FF> 3000"};
    // Each row maps only its lower half. <4101> gives 10201, while <4180> is in the code space but
    // has no entry.
    for (unsigned i = 0; i < 20; ++i)
        ranges.push_back(TableHex(0x4000 + i * 0x100, 2) + " " + TableHex(0x4000 + i * 0x100 + 0x7F, 2) + " " +
                         std::to_string(10000 + i * 200));
    // Each of these rectangles covers 208 rows of 256 codes, 53248 in all, and a hundred of them
    // over five million. They come last and cover the same codes, so only the first of them can
    // ever answer.
    if (wide)
        for (unsigned i = 0; i < 100; ++i) ranges.push_back("<2000> <EFFF> " + std::to_string(40000 + i));
    // The whole of a notdef range gives one CID. <4010> <4020> lies under a CID range, which is
    // asked first, so its CID 2 must not appear.
    const std::vector<std::string> notdefs = {"<A000> <A0FF> 1", "<E000> <E0FF> 3", "<4010> <4020> 2"};
    return Wrap("/WMode 0 def\n" + TableSection("codespacerange", space) + TableSection("cidchar", chars) +
                TableSection("cidrange", ranges) + TableSection("notdefrange", notdefs));
}

std::string TableEncodingParentText()
{
    // The parent's codes start at <F000>, just above the child's last code space, so no code is
    // claimed by both.
    std::vector<std::string> chars;
    for (unsigned i = 0; i < 70; ++i) chars.push_back(TableHex(0xF100 + i * 3, 2) + " " + std::to_string(20000 + i));
    return Wrap(TableSection("codespacerange", {"<F000> <FEFF>"}) + TableSection("cidchar", chars) +
                TableSection("cidrange", {"<F000> <F0FF> 30000"}));
}

struct TableCodeResult {
    std::uint32_t length = 0, cid = 0;
    // Tells a CID 0 that an entry gives from the 0 of a code without an entry.
    bool mapped = false;
    bool operator==(const TableCodeResult& o) const
    {
        return length == o.length && cid == o.cid && mapped == o.mapped;
    }
};

// The first match of each list in turn, map by map up the chain.
TableCodeResult TableReferenceCode(const EncodingCMap& map, std::string_view bytes)
{
    TableCodeResult r;
    // Within a map the order is single codes, ranges, notdef ranges, code spaces, and all four are
    // tried before the parent. This order is what the tables must reproduce.
    for (const EncodingCMap* m = &map; m != nullptr; m = m->Parent().get()) {
        for (const CIDChar& c : m->CIDChars())
            if (c.Matches(bytes)) return {std::uint32_t(c.Code().size()), c.CID(), true};
        for (const CIDRange& c : m->CIDRanges())
            if (c.Matches(bytes)) return {std::uint32_t(c.Length()), c.CharCode2CID(bytes), true};
        for (const CIDRange& c : m->NotdefRanges())
            if (c.Matches(bytes)) return {std::uint32_t(c.Length()), c.FirstCID(), true};
        // A code held only by a code space ends the walk without asking the parent. Texts used
        // with this function must therefore keep a parent's entries outside the code spaces of its
        // children.
        for (const CSRange& c : m->CodeSpaceRanges())
            if (c.Matches(bytes)) return {std::uint32_t(c.Length()), 0, false};
    }
    std::size_t shortest = 0, found = 0;
    // Reads the first byte, so the input must not be empty.
    const auto b = static_cast<std::uint8_t>(bytes[0]);
    for (const EncodingCMap* m = &map; m != nullptr && found == 0; m = m->Parent().get()) {
        for (const CSRange& c : m->CodeSpaceRanges()) {
            // The casts matter where char is signed, since bytes from 80 up would otherwise
            // compare as negative.
            if (b >= static_cast<std::uint8_t>(c.Low()[0]) && b <= static_cast<std::uint8_t>(c.High()[0])) {
                found = c.Length();
                break;
            }
            if (shortest == 0 || c.Length() < shortest) shortest = c.Length();
        }
    }
    // The length comes from the first code space whose first byte fits, else from the shortest
    // one, else it is 1, and it is cut to the bytes there are. A lone <81> fits <2000> <D7FF>,
    // which says 2, and so gives 1.
    r.length = std::uint32_t(std::min<std::size_t>(found ? found : (shortest ? shortest : 1), bytes.size()));
    return r;
}

TableCodeResult TableLookUp(const EncodingCMap& map, std::string_view bytes)
{
    TableCodeResult r;
    map.CharCode2CID(bytes, r.length, r.cid, r.mapped);
    return r;
}

// Sorted lists of intervals apart from one another are indexed without the
// painting; both kinds of list must answer as the first interval in list
// order holding the value.
TEST(CMapTables, IntervalIndexFindsTheFirstInterval)
{
    using Intervals = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    constexpr std::uint64_t kTop = UINT64_MAX;
    // Both ends are included. An interval whose low end is above its high end holds nothing but
    // keeps its place, so in the list with {1, 0} in the middle the value 10 is found at index 2.
    const Intervals lists[] = {
        {},
        {{1, 0}},                                       // never found
        {{5, 5}},
        {{0, 0xFFFF}},
        {{3, 3}, {0x44, 0x44}, {0x45, 0x50}, {0x60, 0x6F}},  // apart and touching
        {{3, 3}, {1, 0}, {9, 12}, {13, 13}},            // an empty one among them
        {{0x100, 0x1FF}, {0x200, kTop}},                // up to the top
        {{10, kTop}},
        {{0, kTop}, {5, 6}},                           // not in order: painted
        {{4, 8}, {2, 5}, {7, 20}, {1, 1}},
        {{3, 3}, {3, 3}, {2, 4}},
    };
    for (const Intervals& list : lists) {
        std::vector<std::uint64_t> probes = {0, 1, kTop, kTop - 1};
        for (const auto& [lo, hi] : list)
            for (std::uint64_t v : {lo, hi})
                for (std::uint64_t d : {0, 1, 2}) {
                    // The arithmetic is unsigned and wraps: 0 - 1 becomes the top value, which is
                    // itself a useful probe.
                    probes.push_back(v - d);
                    probes.push_back(v + d);
                }
        // The shift is a matter of how the index is built, so both values must give the same
        // answers.
        for (unsigned shift : {0u, 8u}) {
            IntervalIndex index;
            index.Build(list, shift);
            for (std::uint64_t v : probes) {
                std::uint32_t expected = IntervalIndex::npos;
                // The scan stops at the first hit. For {4, 8}, {2, 5}, {7, 20} the value 5 gives 0
                // and the value 3 gives 1.
                for (std::uint32_t k = 0; k < list.size() && expected == IntervalIndex::npos; ++k)
                    if (list[k].first <= list[k].second && list[k].first <= v && v <= list[k].second) expected = k;
                EXPECT_EQ(index.Find(v), expected) << "value " << v << ", list of " << list.size();
            }
        }
    }
}

TEST(CMapTables, EncodingLookUpsAgreeWithFirstMatch)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "over the table budget" : "with a table");
        auto map = Loaded<EncodingCMap>(TableEncodingText(wide));
        map->SetParent(Loaded<EncodingCMap>(TableEncodingParentText()));
        map->Parent()->SetParent(Loaded<EncodingCMap>(Wrap(TableSection("cidchar", {"<FF00> 4"}))));
        // With fewer entries than this the sweep would not reach the table at all and would still
        // pass.
        ASSERT_GE(map->EntryCount(), kMinCMapTableEntries);
        std::size_t differ = 0;
        std::string first;
        for (unsigned c = 0; c < 0x10000; ++c) {
            // Alone, and followed by bytes that complete a four-byte code.
            const std::string two = {char(c >> 8), char(c & 0xFF)};
            // <D800> alone is half a code, while with DC 05 after it the code <D800DC05> gives
            // 7000.
            for (const std::string& bytes : {two, two + "\xDC\x05"}) {
                if (TableLookUp(*map, bytes) == TableReferenceCode(*map, bytes)) continue;
                if (differ++ == 0) first = TableHex(c, 2) + " in " + std::to_string(bytes.size()) + " bytes";
            }
        }
        for (unsigned c = 0; c < 0x100; ++c) {
            const std::string one(1, char(c));
            // The count goes up only on a mismatch, because && leaves its right side out
            // otherwise.
            if (!(TableLookUp(*map, one) == TableReferenceCode(*map, one)) && differ++ == 0) first = TableHex(c, 1);
        }
        EXPECT_EQ(differ, 0u) << "first: " << first;
        // Spot checks that the walk above covers what it should.
        EXPECT_EQ(TableLookUp(*map, "\x20\x41"), (TableCodeResult{2, 100, true}));
        // <8240> is 0x100 past <8140>, so the CID is 633 + 256 = 889.
        EXPECT_EQ(TableLookUp(*map, "\x82\x40"), (TableCodeResult{2, 889, true}));
        EXPECT_EQ(TableLookUp(*map, std::string("\xD8\x00\xDC\x05", 4)), (TableCodeResult{4, 7000, true}));
        EXPECT_EQ(TableLookUp(*map, "\xF0\x10"), (TableCodeResult{2, 30016, true}));
        // The length is given because a plain literal would end at its zero byte.
        EXPECT_EQ(TableLookUp(*map, std::string("\xFF\x00", 2)), (TableCodeResult{2, 4, true}));
        // <7000> has no entry in the narrow text and is unmapped with length 2. In the wide one
        // the first added rectangle gives 40000 + (0x7000 - 0x2000) = 60480.
        EXPECT_EQ(TableLookUp(*map, std::string("\x70\x00", 2)), (TableCodeResult{2, wide ? 40000u + 0x5000u : 0u, wide}));
    }
}

std::string TableUnicodeText()
{
    // The destinations include two letters, a surrogate pair, and a code, <0103>, that also begins
    // a range and must win over it. <41> is a one-byte code, which a CID look-up must pass over.
    std::vector<std::string> chars = {"<41> <0058>", "<0101> <00660069>", "<0102> <D83DDE00>", "<0103> <0031>"};
    for (unsigned i = 0; i < 70; ++i) chars.push_back(TableHex(0x0500 + i, 2) + " " + TableHex(0x4E00 + i, 2));
    const std::vector<std::string> ranges = {"<0103> <01FF> <0100>", "<20> <2F> <0041>", "<0200> <02FF> <00410300>",
                                             "<1010> <12FF> <3000>", "<0300> <03FF> <FFF0>"};
    return Wrap(TableSection("codespacerange", {"<0000> <7FFF>"}) + TableSection("bfchar", chars) +
                TableSection("bfrange", ranges));
}

// The first match of each list in turn, map by map; false when unmapped.
bool TableReferenceText(const CIDToUnicodeCMap& map, std::uint32_t cid, std::u16string& text)
{
    const char c[2] = {char((cid >> 8) & 0xFF), char(cid & 0xFF)};
    const std::string_view code(c, 2);
    for (const CIDToUnicodeCMap* m = &map; m != nullptr; m = m->Parent().get()) {
        // Without the size test the one-byte <41> could answer for CID 0x4100, which begins with
        // the same byte. The return assigns the text first and then gives true.
        for (const BFChar& e : m->BFChars())
            if (e.Code().size() == 2 && e.Matches(code)) return text = e.Unicode(), true;
        for (const BFRange& e : m->BFRanges())
            if (e.Matches(code)) return text = e.CharCode2Unicode(code), true;
        // A CID inside the code space without an entry is refused here, and the parent is not
        // asked.
        for (const CSRange& e : m->CodeSpaceRanges())
            if (e.Matches(code)) return false;
    }
    return false;
}

TEST(CMapTables, CIDLookUpsAgreeWithFirstMatch)
{
    auto map = Loaded<CIDToUnicodeCMap>(TableUnicodeText());
    map->SetParent(Loaded<CIDToUnicodeCMap>(
        Wrap(TableSection("codespacerange", {"<8000> <FFFF>"}) + TableSection("bfrange", {"<8000> <80FF> <3000>"}))));
    ASSERT_GE(map->EntryCount(), kMinCMapTableEntries);
    std::size_t differ = 0;
    std::uint32_t first = 0;
    std::u16string got, want;
    for (std::uint32_t cid = 0; cid < 0x10000; ++cid) {
        // Only the low 16 bits count.
        for (const std::uint32_t asked : {cid, cid % 7 == 0 ? cid + 0x30000 : cid}) {
            const bool mapped = TableReferenceText(*map, asked, want);
            const std::string code = CodeOf([&] { map->CID2Unicode(asked, got); });
            // A refusal must also leave the text empty. The string is reused from one CID to the
            // next, so text left from the last one would show.
            if (mapped ? code == Tavro::Test::kNone && got == want : code == "Varn::ERR_CANNOT_MAP_CHARACTER" && got.empty()) continue;
            if (differ++ == 0) first = asked;
        }
    }
    EXPECT_EQ(differ, 0u) << "first: " << first;
    map->CID2Unicode(0x0101, got);
    EXPECT_EQ(got, u"fi");
    map->CID2Unicode(0x0310, got);
    // The destination starts at FFF0, and 0x10 further it wraps to 0000. The string is built with
    // a count because a literal would end at the zero and compare as empty.
    EXPECT_EQ(got, std::u16string(1, u'\0'));
    map->CID2Unicode(0x8042, got);
    EXPECT_EQ(got, u"\u3042");
}

// A map loaded again from a text that fails answers from neither load's
// lists rather than from the indexes of the first.
TEST(CMapTables, FailedReloadLeavesNoStaleIndex)
{
    EncodingCMap encoding;
    encoding.Load(TextStream(TableEncodingText(false)));
    EXPECT_NE(CodeOf([&] { encoding.Load(TextStream("begincmap endcmap")); }), Tavro::Test::kNone);
    // Both start with values the look-up must overwrite, so a call that left them alone would
    // fail.
    std::uint32_t length = 0, cid = 7;
    bool mapped = true;
    // The first load gave <3105> the CID 77.
    encoding.CharCode2CID("\x31\x05", length, cid, mapped);
    EXPECT_EQ(cid, 0u);
    EXPECT_FALSE(mapped);

    CIDToUnicodeCMap unicode;
    unicode.Load(TextStream(TableUnicodeText()));
    EXPECT_NE(CodeOf([&] { unicode.Load(TextStream("begincmap endcmap")); }), Tavro::Test::kNone);
    std::u16string text;
    // The first load mapped 0x0510 to U+4E10, so finding any text here would mean the old index is
    // still in use.
    EXPECT_EQ(CodeOf([&] { unicode.CID2Unicode(0x0510, text); }), "Varn::ERR_CANNOT_MAP_CHARACTER");
}

}  // namespace

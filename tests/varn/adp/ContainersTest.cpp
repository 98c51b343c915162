/*
 * Checks how typed containers take elements from a COS array or dictionary and how they write them
 * back. A test builds its source with helpers such as Arr, Dict, Nm and Num and hands it to a
 * loading constructor or to Fill. Elements of the right class become handles in the public items
 * or entries, while most containers keep refused ones aside for Serialize to merge in again.
 * Results are mostly compared as PDF text through Written, and raised errors as code strings
 * through CodeOf. The strict flag of Fill decides whether an element that cannot be built raises
 * or is passed over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/Containers.h"
#include "varn/adp/Font.h"
#include "varn/adp/Values.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace {

// The PDF syntax of a container's write-back.
template <class C>
std::string Written(const C& c)
{
    return ToText(*c.Serialize());
}

// Returns the keys in the order the dictionary holds them, without sorting, because the callers
// check the order in which Serialize writes.
std::vector<std::string> Keys(const COS::ObjectPtr& dict)
{
    std::vector<std::string> keys;
    for (const COS::DictionaryEntry& e : dict->GetDictionary()) keys.push_back(e.key);
    return keys;
}

// The code the store itself reports for an unreadable reference.
std::string StoreCode(ADP::Document& doc, const COS::ObjectPtr& reference)
{
    // This overload returns its errors and delivers the object through the second argument. Only
    // the code matters here, so the object is dropped; an empty code means that nothing was
    // reported.
    COS::ObjectPtr found;
    return doc.GetCOSObject(reference, found).LastCode();
}

}  // namespace

// The vector has one slot for each source element, so an index in items is also the index in the
// source. A refused element shows up as an empty handle, not as a gap.
TEST(AdpContainers, ArrayKeepsLengthAndOrder)
{
    TestStore doc;
    ADP::Array<H<ADP::Name>> a(doc, Arr({Nm("A"), Num("5"), Nm("B")}));
    ASSERT_EQ(a.items.size(), 3u);
    EXPECT_EQ(a.items[0]->value, "A");
    EXPECT_FALSE(a.items[1]);
    EXPECT_EQ(a.items[2]->value, "B");
    // Unchanged, the element no handle took is written back where it stood.
    EXPECT_EQ(Written(a), ToText(*Arr({Nm("A"), Num("5"), Nm("B")})));
    // Edits of the vector keep it where it stands among the handles.
    a.items.push_back(ADP::Memory::SwapablePtr<ADP::Name>::Make(std::make_unique<ADP::Name>("C")));
    EXPECT_EQ(Written(a), ToText(*Arr({Nm("A"), Num("5"), Nm("B"), Nm("C")})));
    a.items.erase(a.items.begin());
    // The first name is gone and the untyped 5 moves to the front, so its place follows its
    // neighbours and not its old index 1.
    EXPECT_EQ(Written(a), ToText(*Arr({Num("5"), Nm("B"), Nm("C")})));

    ADP::Array<H<ADP::Name>> empty(doc, Arr({}));
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(Written(empty), ToText(*Arr({})));
    // A container that never read anything still writes an empty array, not null.
    EXPECT_EQ(Written(ADP::Array<H<ADP::Name>>()), ToText(*Arr({})));

    // A second Fill appends; the kept element still lines up.
    ASSERT_TRUE(empty.Fill(doc, false, Arr({Nm("X"), Str("s")})));
    // The first Fill left two slots, X and an empty one for the string. Y must land at index 2,
    // and the kept string must still be matched with slot 1 after the vector has grown.
    ASSERT_TRUE(empty.Fill(doc, false, Arr({Nm("Y")})));
    ASSERT_EQ(empty.items.size(), 3u);
    EXPECT_EQ(empty.items[2]->value, "Y");
    EXPECT_EQ(Written(empty), ToText(*Arr({Nm("X"), Str("s"), Nm("Y")})));
}

// Covers edits made straight on the vector, where a kept element can be placed again only by the
// empty slots and the handles around it.
TEST(AdpContainers, EditedArraysKeepTheElementsNoHandleTook)
{
    TestStore doc;
    // Elements: handles a b c d e around the refused numbers 1 2 3 4.
    const auto source = Arr({Nm("a"), Num("1"), Nm("b"), Num("2"), Num("3"), Nm("c"), Nm("d"), Num("4"), Nm("e")});
    using Edit = std::function<void(std::vector<H<ADP::Name>>&)>;
    // Makes a new direct name, which shows up as /n in the expected text.
    const auto fresh = [] { return H<ADP::Name>::Make(std::make_unique<ADP::Name>("n")); };
    // Before an edit the vector has nine slots, and those at 1, 3, 4 and 7 are empty for the
    // numbers 1, 2, 3 and 4. Filling slot 3 leaves one empty slot between the new name and c, and
    // the later number, 3, is the one written there. Inserting at 4 instead splits the pair, so 2
    // comes before the new name and 3 after it. Reversing the vector breaks the match with the
    // neighbours, and every empty slot is then written as null.
    const struct {
        const char* what;
        Edit edit;
        const char* written;
    } cases[] = {
        {"unchanged", [](auto&) {}, "[ /a 1 /b 2 3 /c /d 4 /e ] "},
        {"erase a handle", [](auto& v) { v.erase(v.begin() + 2); }, "[ /a 1 2 3 /c /d 4 /e ] "},
        {"erase the first", [](auto& v) { v.erase(v.begin()); }, "[ 1 /b 2 3 /c /d 4 /e ] "},
        {"insert a handle", [&](auto& v) { v.insert(v.begin() + 4, fresh()); }, "[ /a 1 /b 2 /n 3 /c /d 4 /e ] "},
        {"fill an empty slot", [&](auto& v) { v[3] = fresh(); }, "[ /a 1 /b /n 3 /c /d 4 /e ] "},
        {"append", [&](auto& v) { v.push_back(fresh()); }, "[ /a 1 /b 2 3 /c /d 4 /e /n ] "},
        {"erase an empty slot", [](auto& v) { v.erase(v.begin() + 1); }, "[ /a /b 2 3 /c /d 4 /e ] "},
        {"swap two handles", [](auto& v) { std::swap(v[5], v[6]); }, "[ /a 1 /b 2 3 /d /c 4 /e ] "},
        {"reverse (places lost)", [](auto& v) { std::reverse(v.begin(), v.end()); }, "[ /e null /d /c null null /b null /a ] "},
        {"clear", [](auto& v) { v.clear(); }, "[ ] "},
    };
    for (const auto& c : cases) {
        ADP::Array<H<ADP::Name>> a(doc, source);
        // The edit works on a plain std::vector, so the container is told nothing about it.
        // Serialize has to work out from the result alone where the kept elements belong.
        c.edit(a.items);
        EXPECT_EQ(Written(a), c.written) << c.what;
    }
}

// Covers the check of the value's kind that comes before any element is read, for an array and a
// dictionary, leniently and strictly.
TEST(AdpContainers, FillPrologue)
{
    TestStore doc;
    // Objects 5 and 6 are the targets of the references in the table. Number 99 is left unset on
    // purpose.
    doc.Put(5, Arr({Nm("R")}));
    doc.Put(6, Dict({{"K", Num("1")}}));
    // A reference to an object the file lacks reads as null.
    EXPECT_EQ(StoreCode(doc, Ref(99)), "");

    // "1"/"0": Fill's answer; else the code raised.
    struct Case {
        const char* what;
        COS::ObjectPtr value;
        const char* arrayLenient;
        const char* arrayStrict;
        const char* dictLenient;
        const char* dictStrict;
    };
    // A reference is judged by what it leads to, so Ref(5) behaves like the direct array. A null
    // pointer only gives false, even when strict, whereas a reference to an absent object counts
    // as a value of the wrong kind and raises when strict.
    const Case cases[] = {
        {"empty", nullptr, "0", "0", "0", "0"},
        {"array", Arr({Nm("A")}), "1", "1", "0", "Varn::ERR_PDF_SYNTAX"},
        {"dictionary", Dict({{"K", Num("1")}}), "0", "Varn::ERR_PDF_SYNTAX", "1", "1"},
        {"number", Num("1"), "0", "Varn::ERR_PDF_SYNTAX", "0", "Varn::ERR_PDF_SYNTAX"},
        {"reference to an array", Ref(5), "1", "1", "0", "Varn::ERR_PDF_SYNTAX"},
        {"reference to a dictionary", Ref(6), "0", "Varn::ERR_PDF_SYNTAX", "1", "1"},
        {"reference to a missing object", Ref(99), "0", "Varn::ERR_PDF_SYNTAX", "0", "Varn::ERR_PDF_SYNTAX"},
    };
    for (const Case& c : cases) {
        for (const bool strict : {false, true}) {
            // Both containers are new on each pass, so a size of 1 can only come from the Fill
            // under test.
            ADP::Array<H<ADP::Name>> array;
            ADP::Dictionary<H<ADP::Number>> dict;
            std::string got;
            std::string code = CodeOf([&] { got = array.Fill(doc, strict, c.value) ? "1" : "0"; });
            // When nothing was raised, the Fill's own answer is compared; otherwise the code takes
            // its place. One table column can thus hold both kinds of result.
            EXPECT_EQ(code == Tavro::Test::kNone ? got : code, strict ? c.arrayStrict : c.arrayLenient)
                << c.what << strict;
            EXPECT_EQ(array.items.size(), got == "1" ? 1u : 0u) << c.what;
            // Clears the array's answer, because a raise in the next call leaves got unassigned.
            // For the direct array read strictly, the old "1" would otherwise remain and the size
            // check below would expect one dictionary entry.
            got.clear();
            code = CodeOf([&] { got = dict.Fill(doc, strict, c.value) ? "1" : "0"; });
            EXPECT_EQ(code == Tavro::Test::kNone ? got : code, strict ? c.dictStrict : c.dictLenient)
                << c.what << strict;
            EXPECT_EQ(dict.entries.size(), got == "1" ? 1u : 0u) << c.what;
        }
    }

    // The loading constructors check the kind through their bases.
    EXPECT_EQ(CodeOf([&] { ADP::Array<H<ADP::Name>>(doc, Dict({})); }), "Varn::ERR_WRONG_PARAM");
    // A value of the wrong kind raises in the loading constructors although they read elements
    // leniently. The code differs by family: the arrays report a wrong parameter, the dictionaries
    // a syntax error.
    EXPECT_EQ(CodeOf([&] { ADP::FixedArray2<H<ADP::Name>, H<ADP::Name>>(doc, Num("1")); }),
              "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { ADP::Dictionary2<H<ADP::Name>, H<ADP::Number>>(doc, Arr({})); }),
              "Varn::ERR_PDF_SYNTAX");
    // Object 6 is a dictionary and Fill follows the same reference, but the loading constructor
    // wants the dictionary itself and raises.
    EXPECT_EQ(CodeOf([&] { ADP::Dictionary<H<ADP::Name>>(doc, Ref(6)); }), "Varn::ERR_PDF_SYNTAX");
}

// A strict Fill is all or nothing. Elements that were read before the failing one must not show up
// in the container.
TEST(AdpContainers, ElementErrorsPassOnAndLeaveTheContainerAsItWas)
{
    // Strict reading: an element whose construction raises fails the Fill.
    TestStore doc;
    ADP::Array<H<ADP::Number>> a(doc, Arr({Num("1")}));
    // The 2 is readable and comes before the bad number, yet the array must still hold only the 1
    // it had.
    EXPECT_EQ(CodeOf([&] { a.Fill(doc, true, Arr({Num("2"), Num("1x")})); }), "Varn::ERR_WRONG_FORMAT");
    EXPECT_EQ(a.items.size(), 1u);
    ADP::Dictionary2<H<ADP::Name>, H<ADP::Number>> d(doc, Dict({{"A", Nm("a")}}));
    EXPECT_EQ(CodeOf([&] { d.Fill(doc, true, Dict({{"B", Nm("b")}, {"C", Num("1x")}})); }),
              "Varn::ERR_WRONG_FORMAT");
    EXPECT_EQ(d.entries1.size(), 1u);
    ADP::Array<H<ADP::Number>> fresh;
    EXPECT_EQ(CodeOf([&] { fresh.Fill(doc, true, Arr({Num("--")})); }), "Varn::ERR_WRONG_FORMAT");
    EXPECT_TRUE(fresh.items.empty());
    // An element that raised has failed the whole Fill, so it is not counted as skipped as well.
    EXPECT_EQ(fresh.Skipped().Count(), 0u);
}

// Lenient reading (the loading constructors, Fill without the strict flag):
// an element whose construction raises (a CIDFont dictionary without Subtype)
// is kept untyped where it stood, noted as skipped, and written back through
// edits of the others; the rest is typed.
namespace containers_test {

// A dictionary the CIDFont class can build. BrokenFont differs from it only in having no Subtype,
// so any difference in the results comes from that one key.
COS::ObjectPtr GoodFont(const char* base)
{
    return Dict({{"Type", Nm("Font")}, {"Subtype", Nm("CIDFontType2")}, {"BaseFont", Nm(base)}});
}
COS::ObjectPtr BrokenFont(const char* base) { return Dict({{"Type", Nm("Font")}, {"BaseFont", Nm(base)}}); }

// The count and the error list must grow together, one error for each skipped element.
void ExpectSkipped(const ADP::Detail::SkippedElements& s, std::size_t count = 1)
{
    EXPECT_EQ(s.Count(), count);
    EXPECT_EQ(s.Errors().size(), count);
    EXPECT_EQ(s.Errors().LastCode(), "Varn::ERR_PDF_SYNTAX");
}

}  // namespace containers_test

// Each block takes one container through the same steps: read a mix of good and broken fonts,
// check what was typed and what was noted as skipped, then, where the container writes such
// elements back, edit a good font and compare the text.
TEST(AdpContainers, LenientReadingKeepsAnElementThatCannotBeBuilt)
{
    using namespace containers_test;
    using Font = H<ADP::Dictionary_CID_Font>;
    TestStore doc;
    {
        SCOPED_TRACE("Array");
        ADP::Array<Font> a(doc, Arr({GoodFont("A"), BrokenFont("B"), GoodFont("C")}));
        ASSERT_EQ(a.items.size(), 3u);
        EXPECT_TRUE(a.items[0] && !a.items[1] && a.items[2]);
        ExpectSkipped(a.Skipped());
        EXPECT_EQ(Written(a), ToText(*Arr({GoodFont("A"), BrokenFont("B"), GoodFont("C")})));
        a.items[2]->BaseFont = "D";
        // Erasing A leaves an empty slot followed by the edited font. B must come out in front of
        // D, although it stood at index 1 when it was read.
        a.items.erase(a.items.begin());
        EXPECT_EQ(Written(a), ToText(*Arr({BrokenFont("B"), GoodFont("D")})));
        ADP::Array<Font> strict;
        EXPECT_EQ(CodeOf([&] { strict.Fill(doc, true, Arr({GoodFont("A"), BrokenFont("B")})); }),
                  "Varn::ERR_PDF_SYNTAX");
        EXPECT_TRUE(strict.items.empty());
    }
    {
        SCOPED_TRACE("Array2");
        ADP::Array2<H<ADP::Name>, Font> a(doc, Arr({Nm("N"), BrokenFont("B"), GoodFont("C")}));
        ASSERT_EQ(a.items.size(), 3u);
        // An item is a pair with one handle for each class. Both being empty marks an element that
        // is kept but untyped.
        EXPECT_TRUE(!a.items[1].first && !a.items[1].second);
        ASSERT_TRUE(a.items[2].second);
        ExpectSkipped(a.Skipped());
        a.items[2].second->BaseFont = "D";
        EXPECT_EQ(Written(a), ToText(*Arr({Nm("N"), BrokenFont("B"), GoodFont("D")})));
    }
    {
        SCOPED_TRACE("Dictionary");
        ADP::Dictionary<Font> d(doc, Dict({{"F1", GoodFont("A")}, {"F2", BrokenFont("B")}}));
        // A dictionary needs no placeholder, because the key alone says where an entry belongs.
        // The broken font is simply absent from the map and found only among the skipped ones.
        EXPECT_EQ(d.entries.size(), 1u);
        ExpectSkipped(d.Skipped());
        d.entries.at("F1")->BaseFont = "D";
        EXPECT_EQ(Written(d), ToText(*Dict({{"F1", GoodFont("D")}, {"F2", BrokenFont("B")}})));
        ADP::Dictionary<Font> strict;
        EXPECT_EQ(CodeOf([&] { strict.Fill(doc, true, Dict({{"F2", BrokenFont("B")}})); }),
                  "Varn::ERR_PDF_SYNTAX");
    }
    {
        SCOPED_TRACE("Dictionary3");
        // The entry the first class cannot build is offered to no other.
        ADP::Dictionary3<Font, H<ADP::Name>, H<ADP::Stub>> d(doc, Dict({{"A", Nm("n")}, {"B", BrokenFont("B")}}));
        EXPECT_EQ(d.entries2.size(), 1u);
        // The last class would take a dictionary, so an empty third map shows that the failed
        // build ended the search for this entry.
        EXPECT_TRUE(d.entries1.empty() && d.entries3.empty());
        ExpectSkipped(d.Skipped());
        EXPECT_EQ(Written(d), ToText(*Dict({{"A", Nm("n")}, {"B", BrokenFont("B")}})));
    }
    {
        SCOPED_TRACE("FixedArray2");
        ADP::FixedArray2<H<ADP::Name>, Font> a(doc, Arr({Nm("A"), BrokenFont("B"), Nm("C"), GoodFont("D")}));
        // A pair is typed only when both halves are. The name A is dropped together with the
        // broken font beside it, and C with its good font is the one pair left.
        ASSERT_EQ(a.items.size(), 1u);
        EXPECT_EQ(a.items[0].first->value, "C");
        ExpectSkipped(a.Skipped());
    }
    // A second lenient Fill adds to the count and keeps both in place.
    ADP::Array<Font> twice;
    ASSERT_TRUE(twice.Fill(doc, false, Arr({BrokenFont("A")})));
    ASSERT_TRUE(twice.Fill(doc, false, Arr({BrokenFont("B"), GoodFont("C")})));
    // One skipped element comes from each of the two calls, so the count runs over the container's
    // whole life and not over the last Fill.
    ExpectSkipped(twice.Skipped(), 2);
    EXPECT_EQ(Written(twice), ToText(*Arr({BrokenFont("A"), BrokenFont("B"), GoodFont("C")})));
}

TEST(AdpContainers, ReferencesAreBoundUnreadInArraysAndCheckedInArray2)
{
    TestStore doc;
    doc.Put(5, Num("7"));
    doc.Put(6, Nm("N"));
    doc.Doc();
    // Sets the counter back to zero after the setup, so that Reads() below counts only what
    // building the array causes.
    doc.ResetReads();

    // Array asks its factory without the check flag: bound unread.
    ADP::Array<H<ADP::Name>> a(doc, Arr({Ref(5), Ref(6)}));
    EXPECT_EQ(doc.Reads(), 0);
    ASSERT_TRUE(a.items[0] && a.items[0].IsIndirect());
    // The handles are written as the references they were bound to, and not as the objects behind
    // them, although object 5 is not a name at all.
    EXPECT_EQ(Written(a), ToText(*Arr({Ref(5), Ref(6)})));
    EXPECT_EQ(a.items[1]->value, "N");
    // Tested only on loading: a number is no name.
    EXPECT_EQ(CodeOf([&] { a.items[0].Get(); }), "Varn::ERR_PDF_SYNTAX");

    // Array2 reads each reference at once and binds it to the class that takes it.
    ADP::Array2<H<ADP::Name>, H<ADP::Number>> a2(doc, Arr({Ref(5), Ref(6), Ref(99)}));
    ASSERT_EQ(a2.items.size(), 3u);
    EXPECT_TRUE(!a2.items[0].first && a2.items[0].second.IsIndirect());
    EXPECT_TRUE(a2.items[1].first.IsIndirect() && !a2.items[1].second);
    // Unreadable: an empty item, not an error even when strict; the reference survives.
    EXPECT_TRUE(!a2.items[2].first && !a2.items[2].second);
    EXPECT_EQ(Written(a2), ToText(*Arr({Ref(5), Ref(6), Ref(99)})));
    // Loaded as a number, the object is of another class for the name's handle.
    EXPECT_EQ(a2.items[0].second->GetValue(), 7);
    EXPECT_EQ(CodeOf([&] { a.items[0].Get(); }), "Varn::ERR_PDF_SYNTAX");
}

// An item has at most one handle set after reading. Values that neither class takes, here the 5
// and the null, stay as items with both handles empty.
TEST(AdpContainers, Array2TakesOneClassPerElement)
{
    TestStore doc;
    ADP::Array2<H<ADP::Name>, H<ADP::TextString>> a(doc, Arr({Nm("A"), Str("t"), Num("5"), COS::NewNull()}));
    ASSERT_EQ(a.items.size(), 4u);
    EXPECT_EQ(a.items[0].first->value, "A");
    EXPECT_FALSE(a.items[0].second);
    EXPECT_EQ(a.items[1].second->text, L"t");
    EXPECT_TRUE(!a.items[2].first && !a.items[2].second);
    EXPECT_EQ(Written(a), ToText(*Arr({Nm("A"), Str("t"), Num("5"), COS::NewNull()})));
    a.items.pop_back();
    // Two untyped elements stood at the end, 5 and null, and one empty item is left after the pop.
    // It is written as null, not as 5.
    EXPECT_EQ(Written(a), ToText(*Arr({Nm("A"), Str("t"), COS::NewNull()})));
    a.items[0].second = a.items[1].second;  // both set: first wins
    EXPECT_EQ(Written(a), ToText(*Arr({Nm("A"), Str("t"), COS::NewNull()})));

    // An element both classes take.
    const auto both = Arr({Num("1"), Num("3")});
    using Ambiguous = ADP::Array2<H<ADP::Number>, H<ADP::Integer>>;
    // The loading constructor reads leniently: the element is left untyped.
    const Ambiguous read(doc, both);
    // A whole number fits both Number and Integer, so the class cannot be decided. The lenient
    // reading leaves both handles empty and still writes the original values back.
    ASSERT_EQ(read.items.size(), 2u);
    EXPECT_TRUE(!read.items[0].first && !read.items[0].second);
    EXPECT_EQ(Written(read), ToText(*both));
    Ambiguous lenient;
    // The strict reading raises a structure error here, not the syntax error that a wrong kind
    // gives, and adds no items.
    EXPECT_EQ(CodeOf([&] { lenient.Fill(doc, true, both); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_TRUE(lenient.items.empty());
    ASSERT_TRUE(lenient.Fill(doc, false, both));
    ASSERT_EQ(lenient.items.size(), 2u);
    EXPECT_TRUE(!lenient.items[1].first && !lenient.items[1].second);
}

// This container reads by position, two elements at a time, and unlike the other arrays it does
// not write back what it could not type.
TEST(AdpContainers, FixedArray2ReadsPairs)
{
    TestStore doc;
    using Pairs = ADP::FixedArray2<H<ADP::Name>, H<ADP::Number>>;
    struct Case {
        COS::ObjectPtr source;
        std::size_t pairs;
        COS::ObjectPtr written;
    };
    // Pairs are cut at even positions and never shifted to find a better match. In the source 1,
    // a, b, 2 the first pair is (1, a), which fails, and the second is (b, 2), which is kept. An
    // odd last element has no partner and is dropped.
    const Case cases[] = {
        {Arr({Nm("a"), Num("1"), Nm("b")}), 1, Arr({Nm("a"), Num("1")})},
        {Arr({Nm("a")}), 0, Arr({})},
        {Arr({}), 0, Arr({})},
        {Arr({Nm("a"), Str("x"), Nm("b"), Num("2")}), 1, Arr({Nm("b"), Num("2")})},
        {Arr({Num("1"), Nm("a"), Nm("b"), Num("2")}), 1, Arr({Nm("b"), Num("2")})},
        {Arr({Nm("a"), Num("1"), Nm("b"), Num("2.5")}), 2, Arr({Nm("a"), Num("1"), Nm("b"), Num("2.5")})},
    };
    for (const Case& c : cases) {
        Pairs p(doc, c.source);
        EXPECT_EQ(p.items.size(), c.pairs) << ToText(*c.source);
        EXPECT_EQ(Written(p), ToText(*c.written)) << ToText(*c.source);
    }
    Pairs p(doc, cases[0].source);
    // Emptying the number alone removes the name from the output too, so a written array has an
    // even number of elements.
    p.items[0].second.Reset();
    EXPECT_EQ(Written(p), ToText(*Arr({}))) << "a pair with an empty handle is left out";
}

// The map's entries are written first, sorted by key, and the untyped ones follow.
TEST(AdpContainers, DictionaryWritesKeysInOrderAndKeepsWhatNoMapTook)
{
    TestStore doc;
    ADP::Dictionary<H<ADP::Number>> d(doc, Dict({{"Zeta", Num("1")}, {"Odd", Nm("x")}, {"Alpha", Num("2")}}));
    ASSERT_EQ(d.entries.size(), 2u);
    EXPECT_EQ(d.entries.begin()->first, "Alpha");
    // Odd is a name and not a number, so it comes after Zeta although it would sort before it.
    EXPECT_EQ(Keys(d.Serialize()), (std::vector<std::string>{"Alpha", "Zeta", "Odd"}));
    EXPECT_EQ(d.Serialize()->GetDictionary().Get("Odd")->Text(), "x");

    // Erased from the map: gone. A kept key taken over by the map: the map's value.
    d.entries.erase("Alpha");
    // Both keys now share one handle with the value 1. Since Odd is now in the map, it is written
    // once, in sorted place before Zeta, and the old name x must not come back.
    d.entries["Odd"] = d.entries["Zeta"];
    const COS::ObjectPtr out = d.Serialize();
    EXPECT_EQ(Keys(out), (std::vector<std::string>{"Odd", "Zeta"}));
    EXPECT_EQ(out->GetDictionary().Get("Odd")->Text(), "1");

    // Keys compare as bytes.
    ADP::Dictionary<H<ADP::Number>> bytes(doc, Dict({{"\xE9", Num("1")}, {"b", Num("2")}, {"B", Num("3")}}));
    // As unsigned bytes the order is 0x42, 0x62, 0xE9. Compared as signed values, the last key
    // would be negative and come first.
    EXPECT_EQ(Keys(bytes.Serialize()), (std::vector<std::string>{"B", "b", "\xE9"}));
}

// The output has three groups: the first map, the second map, then the untyped entries, with the
// keys of each map sorted.
TEST(AdpContainers, Dictionary2WritesItsFirstClassFirst)
{
    TestStore doc;
    ADP::Dictionary2<H<ADP::Name>, H<ADP::TextString>> d(
        doc, Dict({{"b", Str("t")}, {"z", Num("5")}, {"c", Str("u")}, {"a", Nm("N")}}));
    EXPECT_EQ(d.entries1.size(), 1u);
    EXPECT_EQ(d.entries2.size(), 2u);
    // The name a comes from the first map, the strings b and c from the second, and the number z
    // was taken by neither, so it is last.
    EXPECT_EQ(Keys(d.Serialize()), (std::vector<std::string>{"a", "b", "c", "z"}));

    // A later Fill moves a key to the map of the class that now takes it.
    ASSERT_TRUE(d.Fill(doc, true, Dict({{"b", Nm("M")}, {"z", Str("v")}})));
    EXPECT_EQ(d.entries1.count("b"), 1u);
    // The key has to leave its old map. Otherwise the second map, which is written later, would
    // put the old string back over the new name.
    EXPECT_EQ(d.entries2.count("b"), 0u);
    EXPECT_EQ(d.entries2.at("z")->text, L"v");
    const COS::ObjectPtr out = d.Serialize();
    // The list is the same as before the second Fill but is made up differently: b now belongs to
    // the first map and z to the second, whose string replaces the kept 5.
    EXPECT_EQ(Keys(out), (std::vector<std::string>{"a", "b", "c", "z"}));
    EXPECT_TRUE(out->GetDictionary().Get("z")->IsString());

    // A key present in two maps after a user's change ends with the later map's value.
    d.entries2["a"] = d.entries2["c"];
    // Here the later map wins, the opposite of an Array2 item with both handles set, where the
    // first class is the one written.
    EXPECT_TRUE(d.Serialize()->GetDictionary().Get("a")->IsString());
}

TEST(AdpContainers, LaterClassesBindReferencesUnchecked)
{
    TestStore doc;
    doc.Put(5, Num("7"));
    doc.Put(6, Nm("N"));
    const auto source = Dict({{"num", Ref(5)}, {"name", Ref(6)}, {"direct", Str("s")}});

    // The first class looks at the target, refuses the number behind object 5, and leaves that
    // reference to the second class.
    ADP::Dictionary2<H<ADP::Name>, H<ADP::Stub>> d2(doc, source);
    EXPECT_EQ(d2.entries1.count("name"), 1u);
    EXPECT_EQ(d2.entries2.count("num"), 1u);
    EXPECT_EQ(d2.entries2.count("direct"), 1u);

    // The second class is asked without the check flag, so it takes a
    // reference the first refused, whatever it refers to.
    ADP::Dictionary3<H<ADP::Name>, H<ADP::Boolean>, H<ADP::Stub>> d3;
    ASSERT_TRUE(d3.Fill(doc, true, source));
    EXPECT_EQ(d3.entries1.count("name"), 1u);
    // Object 5 holds the number 7, yet the Boolean map gets the reference because nothing reads it
    // at this point. A direct string is tested at once, so Boolean refuses it and it goes on to
    // the third class.
    EXPECT_EQ(d3.entries2.count("num"), 1u);
    EXPECT_EQ(d3.entries3.count("direct"), 1u);
    EXPECT_EQ(Keys(d3.Serialize()), (std::vector<std::string>{"name", "num", "direct"}));
}

// Containers are typed objects themselves. They can therefore be elements of other containers and
// be reached through handles like any single value.
TEST(AdpContainers, ContainersAsTypedObjects)
{
    TestStore doc;
    doc.Put(5, Arr({Nm("A")}));
    doc.Put(6, Dict({}));
    using Names = ADP::Array<H<ADP::Name>>;
    EXPECT_EQ(ADP::Array<H<ADP::Name>>().kind, ADP::kindComposite);
    EXPECT_EQ((ADP::Dictionary3<H<ADP::Name>, H<ADP::Name>, H<ADP::Name>>().kind), ADP::kindComposite);

    // Nested and built at once from a direct value.
    ADP::Array<H<Names>> nested(doc, Arr({Arr({Nm("A"), Nm("B")}), Nm("C"), Ref(5)}));
    ASSERT_EQ(nested.items.size(), 3u);
    EXPECT_EQ(nested.items[0]->items.size(), 2u);
    EXPECT_FALSE(nested.items[1]);
    // The third element is a reference to an array. Going through its handle loads object 5, and
    // the inner container is then used like the one built from a direct value.
    EXPECT_EQ(nested.items[2]->items[0]->value, "A");
    EXPECT_EQ(Written(nested), ToText(*Arr({Arr({Nm("A"), Nm("B")}), Nm("C"), Ref(5)})));

    // Checked on request by default: a reference to a dictionary is refused with the flag.
    EXPECT_TRUE(ADP::GetSwapablePtr<Names>(doc, Ref(6)));
    EXPECT_FALSE(ADP::GetSwapablePtr<Names>(doc, Ref(6), true));
    EXPECT_TRUE(ADP::GetSwapablePtr<Names>(doc, Ref(5), true));
    // A direct value is tested even without the flag, since its kind can be seen without reading
    // another object. Only a reference can be bound unchecked.
    EXPECT_FALSE(ADP::GetSwapablePtr<Names>(doc, Dict({})));
    EXPECT_TRUE((ADP::GetSwapablePtr<ADP::Dictionary<H<ADP::Name>>>(doc, Ref(6), true)));

    // A copy shares the elements.
    const Names copy = *nested.items[0];
    // Copying duplicates the vector but not the objects behind the handles, so a change made
    // through the copy's handles would also show in the original.
    EXPECT_EQ(copy.items[0], nested.items[0]->items[0]);
}

// In these cases each qualified type inside the angle brackets gets the word class in front, while
// the outermost name, built-in types and plain numbers stay as they are. Spaces after commas go,
// and two closing brackets are always set apart by a space.
TEST(AdpContainers, ErrorNamesInTheQualifiedForm)
{
    EXPECT_EQ(ADP::Detail::ToQualifiedForm(
                  "Corvane::Varn::ADP::Array<Corvane::Varn::ADP::Memory::SwapablePtr<Corvane::Varn::ADP::TextString> >"),
              "Corvane::Varn::ADP::Array<class Corvane::Varn::ADP::Memory::SwapablePtr<class "
              "Corvane::Varn::ADP::TextString> >");
    EXPECT_EQ(ADP::Detail::ToQualifiedForm("N::M<N::Y<N::Z>>, unsigned int, N::F<3> >"),
              "N::M<class N::Y<class N::Z> >,unsigned int,class N::F<3> >");
    EXPECT_EQ(ADP::Detail::ToQualifiedForm("N::X<N::Y, int>"), "N::X<class N::Y,int>");
}

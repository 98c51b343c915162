/*
 * Exercises the PDF object model in memory, without a document: object identifiers, typed objects
 * that keep their value as text, and the arrays and dictionaries that nest them. Failures are
 * checked through RaisedBy, which turns a raised error into a code and a function name, so the
 * tests pin which error is raised and, in places, by whom. Containers hold shared pointers, so
 * much of the code separates sharing a child from copying it deeply. The rest covers number
 * formatting and parsing at their limits, storage growth, very deep nesting and lookups in large
 * dictionaries. Each test builds its own objects, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <locale>
#include <sstream>
#include <limits>
#include <unordered_set>

#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/ObjID.h"
#include "varn/cos/Object.h"

using namespace Corvane;
using namespace Corvane::Varn::COS;
using Kind = Object::Kind;

namespace {

// Both fields stay empty when nothing was raised, so a comparison with an expected code then fails
// as an ordinary mismatch.
struct Raised {
    std::string code;
    std::string function;
};

// The code and raising function of the last record f raised.
template <class F>
Raised RaisedBy(F f)
{
    const auto e = Tavro::Test::ErrorOf(f);
    if (!e || e->empty()) return {};
    // The function pointer of a record may be null, and building a std::string from null is
    // undefined, hence the fallback to an empty text.
    return {e->LastCode(), e->back().function ? e->back().function : ""};
}

// Puts the text in directly instead of going through a numeric constructor, so malformed input
// such as "1.2.3" reaches the conversions under test unchanged.
Object Number(const char* text)
{
    Object o;
    o.SetKind(Kind::Number);
    o.Text() = text;
    return o;
}

// Keys come in iteration order, so comparing the result checks the order of entries as well as
// their presence.
std::vector<std::string> Keys(const Dictionary& d)
{
    std::vector<std::string> keys;
    for (const auto& e : d) keys.push_back(e.key);
    return keys;
}

// An array holding an array holding ... depth levels down, with a dictionary at the bottom.
ObjectPtr Nest(int depth)
{
    ObjectPtr top = NewArray();
    Object* cur = top.get();
    for (int i = 0; i < depth; ++i) {
        // Even steps add a dictionary and odd steps an array, so copying, comparing and releasing
        // must cope with both container kinds in one chain.
        ObjectPtr next = (i % 2) ? NewArray() : NewDictionary();
        if (cur->IsArray())
            cur->GetArray().PushBack(next);
        else
            cur->GetDictionary().Set("K", next);
        // The raw pointer stays valid after next goes out of scope because the parent container
        // now shares ownership of the child.
        cur = next.get();
    }
    return top;
}

}  // namespace

TEST(ObjID, ValidityEqualityAndHash)
{
    EXPECT_FALSE(ObjID().IsValid());
    // The accepted range is pinned from both sides: numbers up to 9,999,999,999 and generations up
    // to 65534 are valid, one more of either is not.
    EXPECT_TRUE(ObjID(1, 0).IsValid());
    EXPECT_TRUE(ObjID(9'999'999'999ull, 65534).IsValid());
    EXPECT_FALSE(ObjID(10'000'000'000ull, 0).IsValid());
    EXPECT_FALSE(ObjID(5, 65535).IsValid());
    ObjID id(7, 2);
    EXPECT_EQ(id, ObjID(7, 2));
    EXPECT_NE(id, ObjID(7, 3));
    // The number decides before the generation: 7 with generation 9 sorts below 8 with generation
    // 0.
    EXPECT_LT(ObjID(7, 9), ObjID(8, 0));
    id.Clear();
    EXPECT_EQ(id, ObjID());
    std::unordered_set<ObjID> set{ObjID(1, 0), ObjID(1, 1), ObjID(1, 0)};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Object, Constructors)
{
    Object fresh;
    // A default object is an empty keyword, not a null; null has to be asked for with nullptr.
    EXPECT_EQ(fresh.GetKind(), Kind::Keyword);
    EXPECT_EQ(fresh.Text(), "");
    EXPECT_EQ(fresh.GetID(), ObjID());
    EXPECT_EQ(Object(nullptr).GetKind(), Kind::Null);

    Object ref(ObjID(12, 3));
    EXPECT_TRUE(ref.IsReference());
    EXPECT_EQ(ref.GetID(), ObjID(12, 3));

    EXPECT_EQ(Object(true).Text(), "true");
    EXPECT_EQ(Object(false).Text(), "false");
    EXPECT_TRUE(Object(false).IsBoolean());

    EXPECT_EQ(Object(0).Text(), "0");
    EXPECT_EQ(Object(-42).Text(), "-42");
    // The two extremes catch shortcuts in formatting: the smallest signed value has no positive
    // counterpart in 64 bits, and the largest unsigned one does not fit a signed integer.
    EXPECT_EQ(Object(std::numeric_limits<std::int64_t>::min()).Text(), "-9223372036854775808");
    EXPECT_EQ(Object(std::numeric_limits<std::uint64_t>::max()).Text(), "18446744073709551615");
    EXPECT_EQ(Object(7u).GetKind(), Kind::Number);

    // The explicit length keeps the embedded zero byte, which a plain literal would end at.
    // Strings accept such a byte, while names refuse it.
    Object str(std::string("a\0b", 3), false);
    EXPECT_TRUE(str.IsString());
    EXPECT_EQ(str.Text().size(), 3u);
    EXPECT_TRUE(Object("Type", true).IsName("Type"));
    const Raised r = RaisedBy([] { Object bad(std::string("a\0b", 3), true); });
    EXPECT_EQ(r.code, "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(r.function, "Corvane::Varn::COS::Object::Object");
}

// The operand checks of the content reader and the colour spaces ask for
// what an object is not as often as for what it is.
TEST(Object, KindTestsAndTheirNegations)
{
    // The objects are const, so the kind tests must be callable without write access.
    const Object number(7), string(std::string("s"), false), name(std::string("N"), true);
    Object dict;
    dict.MakeDictionary();
    EXPECT_FALSE(number.IsNotNumber());
    EXPECT_TRUE(number.IsNotString());
    EXPECT_TRUE(string.IsNotNumber());
    EXPECT_FALSE(string.IsNotString());
    EXPECT_TRUE(name.IsNotNumber());
    EXPECT_TRUE(name.IsNotString());
    EXPECT_TRUE(dict.IsDictionary());
    EXPECT_TRUE(dict.IsNotNumber());
    EXPECT_TRUE(dict.IsNotString());
    EXPECT_TRUE(string.IsString());
    EXPECT_FALSE(name.IsDictionary());
}

TEST(Object, RealsAreWrittenInFixedNotation)
{
    // Values are rounded to ten decimals, then trailing zeros and a bare point are dropped: 2.0 /
    // 3 gives 0.6666666667 and 2.0 gives 2. A tiny negative value keeps its sign, so -1e-11
    // becomes -0.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.0, "2"},       {100.0, "100"},  {2.5, "2.5"},          {0.1, "0.1"},
        {1.0 / 3, "0.3333333333"},         {2.0 / 3, "0.6666666667"},
        {3.0, "3"},       {-2.25, "-2.25"}, {1e20, "100000000000000000000"},
        {1e-11, "0"},     {-1e-11, "-0"},   {0.0, "0"},            {123.45678901234, "123.4567890123"}, {0.00000000005, "0.0000000001"},
    };
    for (const auto& c : cases) {
        const Object o(c.value);
        EXPECT_EQ(o.GetKind(), Kind::Number);
        EXPECT_EQ(o.Text(), c.text) << c.value;
    }
    // The largest double is about 1.8e308, which takes 309 digits in fixed notation and leaves no
    // fraction to write.
    EXPECT_EQ(Object(std::numeric_limits<double>::max()).Text().size(), 309u);
    // The same digits as a "C" stream with fixed notation and precision 10.
    for (double v : {0.15, 1.0000000005, 2.675, -1234567.00000000049, 1e15 / 7, 5e-324}) {
        std::ostringstream s;
        // The classic locale keeps the expected text free of a decimal comma or digit grouping.
        s.imbue(std::locale::classic());
        s << std::fixed << std::setprecision(10) << v;
        std::string expect = s.str();
        // Precision 10 guarantees a point in the text, so trimming zeros stops there at the latest
        // and the zeros of a whole number such as 100 survive.
        expect.erase(expect.find_last_not_of('0') + 1);
        if (expect.back() == '.') expect.pop_back();
        EXPECT_EQ(Object(v).Text(), expect) << v;
    }
    // Infinities and NaN have no digits to write, so construction has to refuse them.
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(RaisedBy([bad] { Object o(bad); }).code, "Varn::ERR_WRONG_PARAM");
    }
}

TEST(Object, ToIntTruncatesAndRefusesOverflow)
{
    // The fraction is cut off towards zero, not rounded: -3.7 gives -3 and -.9 gives 0. Digits may
    // be missing on one side of the point, and both ends of the 64-bit range are still accepted.
    const struct {
        const char* text;
        std::int64_t value;
    } good[] = {
        {"42", 42},   {"+7", 7},   {"-0012", -12}, {"12.5", 12},   {"3.7", 3},
        {"-3.7", -3}, {".5", 0},   {"-.9", 0},     {"5.", 5},      {"0", 0},
        {"12345678901.9", 12345678901},            {"-2147483648", -2147483648LL},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"4294967296", 4294967296LL},
    };
    for (const auto& c : good) EXPECT_EQ(Number(c.text).ToInt(), c.value) << c.text;

    // Well-formed numbers one step beyond either end of the range report a range error, which
    // keeps them apart from the malformed texts below.
    for (const char* text : {"9223372036854775808", "-9223372036854775809", "99999999999999999999.5"}) {
        const Raised r = RaisedBy([text] { Number(text).ToInt(); });
        EXPECT_EQ(r.code, "Varn::ERR_OUT_OF_RANGE") << text;
        EXPECT_EQ(r.function, "Corvane::Varn::COS::Object::ToInt");
    }
    // At least one digit is required, and a second point or sign, a blank, an exponent or a
    // trailing letter is refused rather than ending the number early.
    for (const char* text : {"", ".", "+-", "-", "1.2.3", "12a", "123456789012x", " 1", "1e5", "--1"})
        EXPECT_EQ(RaisedBy([text] { Number(text).ToInt(); }).code, "Varn::ERR_WRONG_FORMAT") << text;
    EXPECT_EQ(RaisedBy([] { Object(true).ToInt(); }).code, "Varn::ERR_WRONG_FORMAT");
}

TEST(Object, ToDoubleAndToBoolean)
{
    EXPECT_EQ(Number("12").ToDouble(), 12.0);
    EXPECT_EQ(Number(".5").ToDouble(), 0.5);
    EXPECT_EQ(Number("-.5").ToDouble(), -0.5);
    EXPECT_EQ(Number("1.").ToDouble(), 1.0);
    EXPECT_EQ(Number("+1.50").ToDouble(), 1.5);
    EXPECT_EQ(Object(-2.25).ToDouble(), -2.25);
    // The same text fails with a different code here than in ToInt, so callers that tell errors
    // apart must not expect one shared code.
    EXPECT_EQ(RaisedBy([] { Number("1.2.3").ToDouble(); }).code, "Bast::wrongFormat");
    // Four hundred nines are valid syntax but exceed the largest double, so this is a range error
    // and not an infinite result.
    EXPECT_EQ(RaisedBy([] { Number((std::string(400, '9') + ".0").c_str()).ToDouble(); }).code,
              "Varn::ERR_OUT_OF_RANGE");
    EXPECT_EQ(RaisedBy([] { Object("x", true).ToDouble(); }).code, "Varn::ERR_INCONSISTENCY");

    EXPECT_FALSE(Object(false).ToBoolean());
    EXPECT_TRUE(Object(true).ToBoolean());
    // The kind is what counts: a number is not converted to a truth value, even when it is 1.
    EXPECT_EQ(RaisedBy([] { Object(1).ToBoolean(); }).code, "Varn::ERR_INCONSISTENCY");
}

TEST(Object, MakeAndClear)
{
    Object o(5);
    // MakeName must check the text before it touches the object, since the comparison below
    // expects the old number to be intact after the refusal.
    const Raised r = RaisedBy([&] { o.MakeName(std::string("a\0", 2)); });
    EXPECT_EQ(r.code, "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(r.function, "Corvane::Varn::COS::Object::MakeName");
    EXPECT_EQ(o, Object(5));  // unchanged

    o.MakeName("Font");
    EXPECT_TRUE(o.IsName("Font"));

    Object s("raw data", false);
    // The argument may refer to the very text being replaced, so an implementation that clears the
    // object before taking the data would lose it.
    s.MakeStream(s.Text());  // its own text is kept
    EXPECT_TRUE(s.IsStream());
    EXPECT_EQ(s.Text(), "raw data");
    EXPECT_TRUE(s.GetDictionary().Empty());

    Object a;
    a.MakeArray();
    a.GetArray().PushBack(NewNull());
    a.SetID(ObjID(3, 0));
    a.Clear();
    EXPECT_TRUE(a.IsKeyword());
    EXPECT_EQ(a.GetID(), ObjID());
    // The containers can be asked for on an object of another kind; after Clear they are simply
    // empty.
    EXPECT_TRUE(a.GetArray().Empty());
    EXPECT_EQ(a.GetDictionary().Capacity(), 0u);
}

TEST(Array, SharingAndRefusals)
{
    Array a, b;
    ObjectPtr shared = NewObject(1);
    a.PushBack(shared);
    b.PushBack(shared);
    shared->Text() = "2";
    EXPECT_EQ(b.Get(0)->Text(), "2");  // one object, seen through both

    ObjectPtr stream = NewObject();
    stream->MakeStream("x");
    // A null pointer and a stream are both refused as elements; PDF requires streams to be
    // indirect objects, so an array can hold just a reference to one.
    for (ObjectPtr bad : {ObjectPtr(), stream}) {
        EXPECT_EQ(RaisedBy([&] { a.PushBack(bad); }).function, "Corvane::Varn::COS::Array::PushBack");
        EXPECT_EQ(RaisedBy([&] { a.Insert(0, bad); }).code, "Varn::ERR_WRONG_PARAM");
    }
    EXPECT_EQ(a.Count(), 1u);

    a.Insert(0, NewObject(0));
    // Inserting at an index equal to the count appends. The array goes from 2 to 0 2, then 0 2 9,
    // and finally 0 mid 2 9.
    a.Insert(2, NewObject(9));
    a.Insert(1, NewName("mid"));
    ASSERT_EQ(a.Count(), 4u);
    EXPECT_EQ(a.Get(0)->Text(), "0");
    EXPECT_EQ(a.Get(1)->Text(), "mid");
    EXPECT_EQ(a.Get(3)->Text(), "9");
    // With four elements, Insert accepts indexes 0 to 4, while Get and Erase stop at 3.
    EXPECT_EQ(RaisedBy([&] { a.Insert(5, NewNull()); }).code, "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(RaisedBy([&] { a.Get(4); }).code, "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(RaisedBy([&] { a.Erase(4); }).code, "Varn::ERR_WRONG_PARAM");
    a.Erase(1);
    EXPECT_EQ(a.Get(1)->Text(), "2");
    EXPECT_EQ(a.Count(), 3u);
}

TEST(Array, CopiesAreDeep)
{
    Object src;
    src.MakeArray();
    ObjectPtr dict = NewDictionary();
    dict->GetDictionary().Set("Type", NewName("Page"));
    src.GetArray().PushBack(dict);
    src.GetArray().PushBack(NewObject(ObjID(4, 0)));

    Object copy(src);
    EXPECT_EQ(copy, src);
    // This compares pointers, not values: the copy must own a separate child, or the change made
    // next would show in the source.
    EXPECT_NE(copy.GetArray().Get(0), src.GetArray().Get(0));  // a new dictionary
    copy.GetArray().Get(0)->GetDictionary().Set("Type", NewName("Pages"));
    EXPECT_TRUE(dict->GetDictionary().Get("Type")->IsName("Page"));
    EXPECT_EQ(copy.GetArray().Get(1)->GetID(), ObjID(4, 0));  // references stay references

    Array assigned;
    assigned.PushBack(NewNull());
    // Assignment replaces the null already held instead of appending to it, hence a count of 2.
    assigned = src.GetArray();
    EXPECT_EQ(assigned.Count(), 2u);
    EXPECT_NE(assigned.Get(0), dict);
}

TEST(Dictionary, OrderLookupAndRemoval)
{
    Dictionary d;
    d.Set("A", NewObject(1));
    d.Set("B", NewObject(2));
    d.Set("C", NewObject(3));
    // Setting an existing key replaces the value but keeps the entry's place, so A stays first.
    d.Set("A", NewObject(4));
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(d.Get("A")->Text(), "4");
    EXPECT_EQ(d["C"]->Text(), "3");
    EXPECT_EQ(d.Get("Z"), nullptr);
    EXPECT_EQ(d.Get("a"), nullptr);  // case matters

    // A null pointer removes the entry. This differs from storing NewNull(), which is a value and
    // counts as an entry.
    d.Set("B", nullptr);
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"A", "C"}));
    d.Remove("absent");
    EXPECT_EQ(d.Count(), 2u);
    EXPECT_EQ(d[1].key, "C");
    // Two entries remain, so index 2 is the first one out of range.
    const Raised r = RaisedBy([&] { d[2]; });
    EXPECT_EQ(r.code, "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(r.function, "Corvane::Varn::COS::Dictionary::operator []");

    ObjectPtr stream = NewObject();
    stream->MakeStream("");
    EXPECT_EQ(RaisedBy([&] { d.Set("S", stream); }).code, "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(RaisedBy([&] { d.Set(std::string("a\0b", 3), NewNull()); }).code, "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(d.Count(), 2u);
}

TEST(Dictionary, GetAnyTakesTheFirstMatchInEntryOrder)
{
    Dictionary d;
    d.Set("Filter", NewName("FlateDecode"));
    d.Set("F", NewName("AHx"));
    d.Set("W", NewObject(10));
    // Filter was set before F, so it wins although F is the first argument.
    EXPECT_TRUE(d.GetAny("F", "Filter")->IsName("FlateDecode"));
    EXPECT_EQ(d.GetAny("Width", "W")->Text(), "10");
    EXPECT_EQ(d.GetAny("Height", "H"), nullptr);
    EXPECT_EQ(d.GetAny("", ""), nullptr);  // an empty second or third key matches nothing
}

TEST(Dictionary, StorageGrowsByThreeAndCopiesExactly)
{
    Dictionary d;
    EXPECT_EQ(d.Capacity(), 0u);
    for (const char* k : {"A", "B", "C"}) d.Set(k, NewNull());
    EXPECT_EQ(d.Capacity(), 3u);
    d.Set("D", NewNull());
    EXPECT_EQ(d.Capacity(), 6u);

    Dictionary copy(d);
    // The copy holds room for its four entries and does not take over the source's capacity of 6.
    EXPECT_EQ(copy.Capacity(), 4u);
    EXPECT_NE(copy.Get("A"), d.Get("A"));

    Dictionary big;
    // Seven entries guarantee more room than the four of d need, so the assignment below can reuse
    // the storage.
    for (const char* k : {"1", "2", "3", "4", "5", "6", "7"}) big.Set(k, NewObject(1));
    const std::uint32_t cap = big.Capacity();
    big = d;  // enough room: the storage stays
    EXPECT_EQ(big.Capacity(), cap);
    EXPECT_EQ(Keys(big), Keys(d));
    Dictionary small;
    small = big;  // too small: exactly the source count
    EXPECT_EQ(small.Capacity(), 4u);
}

TEST(Object, AssignmentFromItsOwnChild)
{
    ObjectPtr root = NewArray();
    ObjectPtr child = NewDictionary();
    child->GetDictionary().Set("X", NewObject(1));
    root->GetArray().PushBack(child);
    // Dropping this pointer leaves the array as the sole owner of the dictionary, so overwriting
    // root would destroy the source midway if the value were not secured first.
    child.reset();
    *root = *root->GetArray().Get(0);  // the source dies with the old value
    ASSERT_TRUE(root->IsDictionary());
    EXPECT_EQ(root->GetDictionary().Get("X")->Text(), "1");

    ObjectPtr again = NewArray();
    again->GetArray().PushBack(NewObject(7));
    *again = std::move(*again->GetArray().Get(0));
    EXPECT_EQ(*again, Object(7));
}

TEST(Object, EqualityIsStructural)
{
    Object a;
    a.MakeDictionary();
    a.GetDictionary().Set("A", NewObject(1));
    a.GetDictionary().Set("B", NewString("s"));
    Object b;
    b.MakeDictionary();
    // The keys go in the opposite order to those of a, so a comparison entry by entry would fail.
    b.GetDictionary().Set("B", NewString("s"));
    b.GetDictionary().Set("A", NewObject(1));
    EXPECT_EQ(a, b);  // order of keys does not matter
    b.GetDictionary().Set("A", NewObject(1.0));
    EXPECT_EQ(a, b);  // 1.0 is written "1"
    b.GetDictionary().Set("A", NewObject(2));
    EXPECT_NE(a, b);
    EXPECT_NE(Number("1.0"), Object(1));  // numbers compare by text
    // Equal text is not enough; a name and a string with the same characters differ by kind.
    EXPECT_NE(Object("x", true), Object("x", false));
    EXPECT_NE(Object(ObjID(1, 0)), Object(ObjID(1, 1)));
    EXPECT_EQ(Object(nullptr), Object(nullptr));
}

TEST(Object, DeepNestingNeedsNoDeepStack)
{
    // Deep enough that recursive copy, compare or release would overflow the stack.
    constexpr int depth = 300000;
    ObjectPtr top = Nest(depth);
    {
        // The inner block also tests release: both deep copies are destroyed at its end, while the
        // original lives on.
        Object copy(*top);
        EXPECT_EQ(copy, *top);
        Object assigned;
        assigned = copy;
        EXPECT_TRUE(assigned == *top);
    }
    // Clear takes the nesting down while the top object survives; the second tree is released
    // through its last pointer instead.
    top->Clear();
    top = Nest(depth);
    top.reset();
    // Reaching this point is the result, as a stack overflow would end the process instead of
    // failing an expectation.
    SUCCEED();
}

TEST(Object, HelpersAndKindNames)
{
    EXPECT_TRUE(NewName("N")->IsName("N"));
    EXPECT_TRUE(NewString("s")->IsString());
    EXPECT_TRUE(NewKeyword("BT")->IsKeyword("BT"));
    EXPECT_TRUE(NewArray()->IsArray());
    EXPECT_TRUE(NewDictionary()->IsDictionary());
    EXPECT_TRUE(NewNull()->IsNull());
    EXPECT_STREQ(GetKindName(Kind::Dictionary), "Dictionary");
    EXPECT_STREQ(GetKindName(Kind::Null), "Null");
    // The numeric value is pinned, so reordering the kinds shows up here.
    EXPECT_EQ(static_cast<std::uint32_t>(Kind::Stream), 8u);
}

TEST(Dictionary, LargeDictionariesStayConsistentThroughTheIndex)
{
    // Crossing the index threshold both ways, with the order and every lookup
    // checked against a plain model after each kind of change.
    Dictionary d;
    std::vector<std::string> model;
    auto check = [&](const Dictionary& x) {
        // A fatal assertion leaves just this lambda, so it protects the loop below but the test
        // itself carries on.
        ASSERT_EQ(Keys(x), model);
        // A value is the number in its key, so k42 must give 42; a lookup that lands on a
        // neighbouring entry is noticed.
        for (std::size_t i = 0; i < model.size(); ++i) EXPECT_EQ(x.Get(model[i])->Text(), model[i].substr(1));
        EXPECT_EQ(x.Get("absent"), nullptr);
    };
    for (int i = 0; i < 100; ++i) {
        const std::string key = "k" + std::to_string(i);
        d.Set(key, NewObject(i));
        model.push_back(key);
    }
    check(d);
    d.Set("k5", NewObject(5));  // replaced in place
    // Removes k0, k3 and so on up to k99, 34 keys in all. The 66 left have shifted places, so any
    // stored position must have been updated.
    for (int i = 0; i < 100; i += 3) {
        d.Remove("k" + std::to_string(i));
        std::erase(model, "k" + std::to_string(i));
    }
    check(d);
    EXPECT_TRUE(d.GetAny("x", "k98", "k1")->Text() == "1");  // first in entry order wins

    Dictionary copy(d);
    check(copy);
    Dictionary assigned;
    assigned = d;
    check(assigned);
    Dictionary moved(std::move(copy));
    check(moved);
    // The dictionary moved from must answer as empty and not through an index left behind.
    EXPECT_EQ(copy.Get("k1"), nullptr);

    ObjectPtr holder = NewDictionary();
    holder->GetDictionary() = d;
    const Object deep(*holder);
    check(deep.GetDictionary());
    EXPECT_TRUE(deep == *holder);

    // Shrinks from the back until k1, k2 and k4 remain, which takes the dictionary down to a small
    // size again.
    while (model.size() > 3) {
        d.Remove(model.back());
        model.pop_back();
    }
    check(d);
    d.Clear();
    model.clear();
    check(d);
    // Reuse after Clear shows that no old entry for k1 lingers in the lookup.
    d.Set("k1", NewObject(1));
    model.push_back("k1");
    check(d);
}

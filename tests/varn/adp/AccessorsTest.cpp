/*
 * Tests how typed values are read out of COS objects, how dictionaries are classified, and how
 * values and member objects are written back. Via and ViaSpan wrap accessors with different output
 * types into one Run signature, so a single table can mix them. RunCases then calls each row with
 * raise clear and with raise set, and compares outputs as text made by the Show overloads. The
 * fixture gives every test a fresh fake document with objects 7 to 10, against which references
 * are resolved. The last test needs no document: small fake typed objects and handles stand in for
 * the real classes.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "AdpTestUtil.h"
#include "bast/Strings.h"
#include "varn/adp/Accessors.h"

using namespace AdpTest;
using namespace std::string_literals;
namespace ADP = Corvane::Varn::ADP;

namespace {

// ---------------------------------------------------------------- showing outputs

std::string Show(bool v) { return v ? "true" : "false"; }
std::string Show(double v)
{
    // Default stream formatting keeps six significant digits and drops trailing zeros: 3.0 shows
    // as "3" and 792.5 as "792.5". Expected texts in the tables must follow that form.
    std::ostringstream s;
    s << v;
    return s.str();
}
// A bool or a string never lands in a template here, because the plain overloads above and below
// win on an exact match.
template <class T>
    requires std::is_integral_v<T>
std::string Show(T v)
{
    // Widening first makes a std::uint8_t of 255 show as "255" and not as a character. The split
    // by signedness keeps large unsigned values from showing as negative.
    return std::is_signed_v<T> ? std::to_string(static_cast<long long>(v))
                               : std::to_string(static_cast<unsigned long long>(v));
}
std::string Show(const std::string& v) { return v; }
std::string Show(const std::wstring& v) { return Bast::U16ToU8(v); }
// Takes any container and joins its elements with commas, so {1, -2, 42} shows as "1,-2,42" and an
// empty one as an empty text.
template <class C>
    requires requires(const C& c) { c.begin(); typename C::value_type; }
std::string Show(const C& items)
{
    std::string s;
    // Iterating a std::vector<bool> may yield proxy objects; the cast to value_type turns them
    // into real bools, so that Show(bool) is chosen.
    for (const auto& i : items) s += (s.empty() ? "" : ",") + Show(static_cast<typename C::value_type>(i));
    return s;
}

// An accessor run on a value: whether it succeeded and what the output shows.
using Run = std::function<std::pair<bool, std::string>(bool raise, COS::ObjectPtr, ADP::ObjectResolver&)>;

// A scalar or vector accessor whose output starts as initial.
template <class T>
Run Via(bool (*accessor)(bool, COS::ObjectPtr, ADP::ObjectResolver&, T&), T initial)
{
    // Captures by value, since the Run outlives this call. Each call starts again from initial, so
    // a row that still shows the initial value proves the accessor left its output alone.
    return [=](bool raise, COS::ObjectPtr v, ADP::ObjectResolver& d) {
        T out = initial;
        const bool ok = accessor(raise, std::move(v), d, out);
        return std::pair(ok, Show(out));
    };
}

// A fixed-count accessor over n places that start as initial.
template <class T>
Run ViaSpan(bool (*accessor)(bool, COS::ObjectPtr, ADP::ObjectResolver&, std::span<T>), std::size_t n, T initial)
{
    return [=](bool raise, COS::ObjectPtr v, ADP::ObjectResolver& d) {
        // A plain array rather than a std::vector, because std::vector<bool> packs its elements
        // and cannot back a std::span<bool>. The copy into a vector below serves only Show.
        std::unique_ptr<T[]> places(new T[n]);
        // new T[n] leaves doubles and bools uninitialized; the fill gives places the accessor
        // skips a known value to compare.
        for (std::size_t i = 0; i < n; ++i) places[i] = initial;
        const bool ok = accessor(raise, std::move(v), d, std::span<T>(places.get(), n));
        return std::pair(ok, Show(std::vector<T>(places.get(), places.get() + n)));
    };
}

// One table row. A null value is allowed and stands for no object at all; code is read only when
// ok is false, so successful rows pass nullptr.
struct Case {
    const char* what;
    Run run;
    COS::ObjectPtr value;
    bool ok;             // the result
    std::string shown;   // the output afterwards (raise clear)
    const char* code;    // raised with raise set when ok is false
};

// The three failures that the raise flag governs: with it clear the accessor returns false, with
// it set it raises the code. Errors in converting a number's text are tested apart, as they ignore
// the flag.
const char* const kSyntax = "Varn::ERR_PDF_SYNTAX";
const char* const kRange = "Varn::ERR_OUT_OF_RANGE";
const char* const kMissing = "Varn::ERR_OBJECT_NOT_FOUND";

void RunCases(const std::vector<Case>& cases, ADP::ObjectResolver& doc)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::pair<bool, std::string> quiet, raised;
        // With raise clear even a failing row must not throw; it reports through the returned
        // false and whatever it left in the output.
        EXPECT_EQ(CodeOf([&] { quiet = c.run(false, c.value, doc); }), Tavro::Test::kNone);
        EXPECT_EQ(quiet, std::pair(c.ok, c.shown));
        const std::string code = CodeOf([&] { raised = c.run(true, c.value, doc); });
        if (c.ok) {
            EXPECT_EQ(code, Tavro::Test::kNone);
            EXPECT_EQ(raised, std::pair(true, c.shown));
        } else {
            // The exception leaves before raised is assigned, so only the code can be compared
            // here; the output of a failure is checked in the quiet run alone.
            EXPECT_EQ(code, c.code);
        }
    }
}

using ADP::GetInteger;

class AdpAccessors : public testing::Test {
protected:
    // Object 9 is an array whose second element is itself a reference to 10, so reading it tests
    // resolving at both levels. Number 99 is deliberately never put: the tests use it as the
    // missing object.
    AdpAccessors()
    {
        doc.Put(7, Num("42"));
        doc.Put(8, Bool(false));
        doc.Put(9, Arr({Nm("A"), Ref(10)}));
        doc.Put(10, Nm("B"));
    }
    FakeDocument doc;
};

}  // namespace

TEST_F(AdpAccessors, Scalars)
{
    // The initial values differ from what successful rows yield, so an accessor that returns true
    // without writing is caught. Unsigned types start at 1, as they cannot hold -1.
    const auto boolean = Via<bool>(ADP::GetBoolean, true);
    const auto i64 = Via<std::int64_t>(GetInteger<std::int64_t>, -1);
    const auto i32 = Via<std::int32_t>(GetInteger<std::int32_t>, -1);
    const auto u32 = Via<std::uint32_t>(GetInteger<std::uint32_t>, 1);
    const auto u8 = Via<std::uint8_t>(GetInteger<std::uint8_t>, 1);
    const auto u64 = Via<std::uint64_t>(GetInteger<std::uint64_t>, 1);
    const auto real = Via<double>(ADP::GetDouble, -1.0);
    const auto string = Via<std::string>(ADP::GetString, "-");
    const auto name = Via<std::string>(ADP::GetName, "-");
    const auto text = Via<std::wstring>(ADP::GetTextString, L"-");

    // Reals are cut toward zero (12.5 gives 12, -3.7 gives -3), and integers out of range are
    // refused, not wrapped: 300 as uint8 leaves the initial 1 instead of giving 44. In the UTF-16
    // row the bytes after the mark FE FF are 00E9, shown in UTF-8 as C3 A9, and the surrogate pair
    // D83D DE00, which is U+1F600 and shows as F0 9F 98 80.
    RunCases({
        {"boolean", boolean, Bool(false), true, "false", nullptr},
        {"boolean by reference", boolean, Ref(8), true, "false", nullptr},
        {"boolean of a name", boolean, Nm("true"), false, "true", kSyntax},
        {"boolean of a missing object", boolean, Ref(99), false, "true", kMissing},
        {"boolean of nothing", boolean, nullptr, false, "true", kSyntax},
        {"integer", i64, Num("-17"), true, "-17", nullptr},
        {"integer by reference", i64, Ref(7), true, "42", nullptr},
        {"integer of a real", i64, Num("12.5"), true, "12", nullptr},
        {"integer of a negative real", i64, Num("-3.7"), true, "-3", nullptr},
        {"integer of a string", i64, Str("42"), false, "-1", kSyntax},
        {"integer of a missing object", i64, Ref(99), false, "-1", kMissing},
        {"int32 top", i32, Num("2147483647"), true, "2147483647", nullptr},
        {"int32 bottom", i32, Num("-2147483648"), true, "-2147483648", nullptr},
        {"int32 too big", i32, Num("2147483648"), false, "-1", kRange},
        {"uint32 top", u32, Num("4294967295"), true, "4294967295", nullptr},
        {"uint32 negative", u32, Num("-1"), false, "1", kRange},
        {"uint8 top", u8, Num("255"), true, "255", nullptr},
        {"uint8 of 300", u8, Num("300"), false, "1", kRange},
        {"uint8 negative", u8, Num("-1"), false, "1", kRange},
        {"uint64 big", u64, Num("9223372036854775807"), true, "9223372036854775807", nullptr},
        {"uint64 negative", u64, Num("-1"), false, "1", kRange},
        {"double of a real", real, Num("12.5"), true, "12.5", nullptr},
        {"double of an integer", real, Num("3"), true, "3", nullptr},
        {"double by reference", real, Ref(7), true, "42", nullptr},
        {"double of a boolean", real, Bool(true), false, "-1", kSyntax},
        {"string", string, Str("a\0b"s), true, "a\0b"s, nullptr},
        {"string of a name", string, Nm("abc"), false, "-", kSyntax},
        {"name", name, Nm("abc"), true, "abc", nullptr},
        {"name of a string", name, Str("abc"), false, "-", kSyntax},
        {"text in PDFDocEncoding", text, Str("Hi"), true, "Hi", nullptr},
        {"text in UTF-16", text, Str("\xFE\xFF\x00\xE9\xD8\x3D\xDE\x00"s), true, "\xC3\xA9\xF0\x9F\x98\x80",
         nullptr},
        {"text of odd-length UTF-16", text, Str("\xFE\xFF\x00"s), false, "-", kSyntax},
        {"text of a name", text, Nm("Hi"), false, "-", kSyntax},
    }, doc);
}

// These inputs cannot go into a RunCases table, whose quiet run expects no exception.
TEST_F(AdpAccessors, ConversionErrorsRaiseWhateverTheFlag)
{
    std::int64_t out = 0;
    double d = 0;
    for (bool raise : {false, true}) {
        // One above the largest std::int64_t, so the number fails before any narrowing to the
        // target type.
        EXPECT_EQ(CodeOf([&] { GetInteger(raise, Num("9223372036854775808"), doc, out); }), kRange);
        EXPECT_EQ(CodeOf([&] { GetInteger(raise, Num("1.2.3"), doc, out); }), "Varn::ERR_WRONG_FORMAT");
        EXPECT_NE(CodeOf([&] { ADP::GetDouble(raise, Num("1.2.3"), doc, d); }), Tavro::Test::kNone);
    }
    // None of the throwing calls wrote to the output.
    EXPECT_EQ(out, 0);
}

TEST_F(AdpAccessors, Arrays)
{
    // The vectors start with an old element to show that they are cleared first: reading a name as
    // an array leaves them empty. Elements read before a failure stay, so [A B 5] read as names
    // returns false with "A,B".
    const auto names = Via<std::vector<std::string>>(ADP::GetArrayOfName, {"old"});
    const auto strings = Via<std::vector<std::string>>(ADP::GetArrayOfString, {"old"});
    const auto i32s = Via<std::vector<std::int32_t>>(ADP::GetArrayOfIntegerT1<std::int32_t>, {9});
    const auto u64s = Via<std::vector<std::uint64_t>>(ADP::GetArrayOfIntegerT1<std::uint64_t>, {9});
    const auto i64s = Via<std::vector<std::int64_t>>(ADP::GetArrayOfIntegerT1<std::int64_t>, {9});
    const auto reals = Via<std::vector<double>>(ADP::GetArrayOfDoubleT1, {9});
    // The fixed forms differ on failure. The doubles are zeroed first, so a two-number box shows
    // 0,0,0,0 and not the initial nines, and [1 2 x 4] shows 1,2,0,0. The strings keep what they
    // held: a wrong count leaves "s,s", and a bad second element gives "a,s".
    const auto box = ViaSpan<double>(ADP::GetArrayOfDoubleT2, 4, 9.0);
    const auto pair = ViaSpan<std::string>(ADP::GetArrayOfString, 2, "s");
    const auto flags = ViaSpan<bool>(ADP::GetArrayOfBoolean, 2, true);

    RunCases({
        {"names", names, Arr({Nm("A"), Nm("B")}), true, "A,B", nullptr},
        {"names by reference, one element indirect", names, Ref(9), true, "A,B", nullptr},
        {"names with a number", names, Arr({Nm("A"), Nm("B"), Num("5")}), false, "A,B", kSyntax},
        {"names of a name", names, Nm("A"), false, "", kSyntax},
        {"names of a missing object", names, Ref(99), false, "", kMissing},
        {"names with a missing element", names, Arr({Nm("A"), Ref(99)}), false, "A", kMissing},
        {"empty array", names, Arr({}), true, "", nullptr},
        {"strings", strings, Arr({Str("x"), Str("y")}), true, "x,y", nullptr},
        {"int32s", i32s, Arr({Num("1"), Num("-2"), Ref(7)}), true, "1,-2,42", nullptr},
        {"int32s out of range", i32s, Arr({Num("1"), Num("3000000000")}), false, "1", kRange},
        {"uint64s", u64s, Arr({Num("0"), Num("5")}), true, "0,5", nullptr},
        {"int64s", i64s, Arr({Num("-5000000000")}), true, "-5000000000", nullptr},
        {"reals", reals, Arr({Num(".5"), Num("2")}), true, "0.5,2", nullptr},
        {"box", box, Arr({Num("0"), Num("0"), Num("612"), Num("792.5")}), true, "0,0,612,792.5", nullptr},
        {"box of two numbers", box, Arr({Num("1"), Num("2")}), false, "0,0,0,0", kSyntax},
        {"box of a number", box, Num("1"), false, "0,0,0,0", kSyntax},
        {"box with a name", box, Arr({Num("1"), Num("2"), Nm("x"), Num("4")}), false, "1,2,0,0", kSyntax},
        {"string pair", pair, Arr({Str("a"), Str("b")}), true, "a,b", nullptr},
        {"string pair of one string", pair, Str("a"), false, "s,s", kSyntax},
        {"string pair of one element", pair, Arr({Str("a")}), false, "s,s", kSyntax},
        {"string pair with a name", pair, Arr({Str("a"), Nm("b")}), false, "a,s", kSyntax},
        {"boolean pair", flags, Arr({Bool(false), Bool(true)}), true, "false,true", nullptr},
    }, doc);
}

TEST_F(AdpAccessors, DictionaryType)
{
    // Targets for the rows whose Type or Subtype is a reference, which must classify like the
    // direct names.
    doc.Put(20, Nm("Page"));
    doc.Put(21, Nm("Widget"));
    // Hides the outer Case within this test. Each dictionary carries two expected answers, one for
    // each question that can be asked about it.
    struct Case {
        const char* what;
        COS::ObjectPtr dict;
        ADP::DictionaryType nodeOrPage;
        ADP::DictionaryType annotOrField;
    };
    using T = ADP::DictionaryType;
    // Kids decides only in some forms: a Page whose direct Kids array has an element counts as a
    // tree node, but with an empty or indirect Kids it stays a Page. Without Type, Kids outranks
    // MediaBox, and Contents or MediaBox alone means Page. For the other question only the Link
    // row is an annotation; a missing Subtype counts as a form field.
    const Case cases[] = {
        {"page, empty Kids", Dict({{"Type", Nm("Page")}, {"Kids", Arr({})}}), T::Page, T::FormField},
        {"page with Kids", Dict({{"Type", Nm("Page")}, {"Kids", Arr({Ref(3)})}}), T::PageTreeNode, T::FormField},
        {"page, Kids indirect", Dict({{"Type", Nm("Page")}, {"Kids", Ref(3)}}), T::Page, T::FormField},
        {"page by reference", Dict({{"Type", Ref(20)}}), T::Page, T::FormField},
        {"page as a string", Dict({{"Type", Str("Page")}}), T::Page, T::FormField},
        {"pages", Dict({{"Type", Nm("Pages")}, {"Kids", Arr({})}}), T::PageTreeNode, T::FormField},
        {"pages with Contents", Dict({{"Type", Nm("Pages")}, {"Contents", Ref(4)}}), T::Page, T::FormField},
        {"Types Pages with Kids", Dict({{"Types", Nm("Pages")}, {"Kids", Arr({})}}), T::PageTreeNode, T::FormField},
        {"no Type, Kids", Dict({{"Types", Str("Pages")}, {"Kids", Ref(3)}}), T::PageTreeNode, T::FormField},
        {"no Type, Contents", Dict({{"Contents", Ref(4)}}), T::Page, T::FormField},
        {"no Type, MediaBox", Dict({{"MediaBox", Arr({})}}), T::Page, T::FormField},
        {"no Type, Kids and MediaBox", Dict({{"MediaBox", Arr({})}, {"Kids", Arr({})}}), T::PageTreeNode, T::FormField},
        {"Types Pages alone", Dict({{"Types", Nm("Pages")}}), T::None, T::FormField},
        {"nothing", Dict({}), T::None, T::FormField},
        {"widget", Dict({{"Type", Nm("Annot")}, {"Subtype", Nm("Widget")}}), T::None, T::FormField},
        {"widget by reference", Dict({{"Subtype", Ref(21)}}), T::None, T::FormField},
        {"link", Dict({{"Subtype", Nm("Link")}}), T::None, T::Annotation},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ADP::GetDictionaryType(c.dict, doc, ADP::kAskPageTreeNodeOrPage), c.nodeOrPage) << c.what;
        EXPECT_EQ(ADP::GetDictionaryType(c.dict, doc, ADP::kAskAnnotationOrField), c.annotOrField) << c.what;
    }
    // A Type or Subtype that points to a missing object raises, unlike an absent entry, which
    // merely gives None or FormField.
    const auto unreadable = Dict({{"Type", Ref(99)}, {"Subtype", Ref(99)}});
    EXPECT_EQ(CodeOf([&] { ADP::GetDictionaryType(unreadable, doc, 0); }), kMissing);
    EXPECT_EQ(CodeOf([&] { ADP::GetDictionaryType(unreadable, doc, 1); }), kMissing);
    // Both a question number other than 0 and 1 and an object that is not a dictionary are refused
    // as wrong parameters.
    EXPECT_EQ(CodeOf([&] { ADP::GetDictionaryType(Dict({}), doc, 2); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { ADP::GetDictionaryType(Nm("Page"), doc, 1); }), "Varn::ERR_WRONG_PARAM");
}

TEST_F(AdpAccessors, BuildersRoundTrip)
{
    COS::ObjectPtr o;
    std::int64_t i = 0;
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would give a wider type.
    ADP::MakeInteger<std::int32_t>(o, -2147483647 - 1);
    EXPECT_EQ(o->Text(), "-2147483648");
    ADP::MakeInteger<std::uint32_t>(o, 4294967295u);
    // Read back into 64 bits, so a builder that went through a signed 32-bit value would show up
    // as -1.
    EXPECT_TRUE(GetInteger(true, o, doc, i));
    EXPECT_EQ(i, 4294967295);
    ADP::MakeInteger<std::uint8_t>(o, 255);
    EXPECT_EQ(o->Text(), "255");

    double d = 0;
    // 0.25 has an exact binary form, so text and value can be compared without a tolerance.
    ADP::MakeDouble(o, 0.25);
    EXPECT_EQ(o->Text(), "0.25");
    EXPECT_TRUE(ADP::GetDouble(true, o, doc, d));
    EXPECT_EQ(d, 0.25);

    std::wstring text;
    // The accented letter takes one UTF-16 unit and U+1F600 takes two, so the round trip also
    // covers surrogate pairs.
    const std::wstring sample = L"caf\u00E9 \U0001F600";
    ADP::MakeTextString(o, sample);
    EXPECT_EQ(o->Text().substr(0, 2), "\xFE\xFF");
    EXPECT_TRUE(ADP::GetTextString(true, o, doc, text));
    EXPECT_EQ(text, sample);

    // Starts as false, so the check on b fails if the accessor returns true without writing.
    bool b = false;
    ADP::MakeBoolean(o, true);
    EXPECT_TRUE(ADP::GetBoolean(true, o, doc, b) && b);
    ADP::MakeNull(o);
    EXPECT_TRUE(o->IsNull());
    ADP::MakeString(o, "s");
    EXPECT_TRUE(o->IsString());
    ADP::MakeName(o, "N");
    EXPECT_TRUE(o->IsName("N"));
    // The explicit length of 3 keeps the zero byte inside the string; built from the literal alone
    // it would end after "a". A name holding a zero byte is refused.
    EXPECT_EQ(CodeOf([&] { ADP::MakeName(o, std::string("a\0b", 3)); }), "Varn::ERR_WRONG_PARAM");

    // Empty vectors give no object; the fixed forms always give one.
    std::vector<std::string> names;
    // Put into o before each call, so the null found afterwards must come from the builder.
    const COS::ObjectPtr placeholder = Nm("x");
    // The unary plus turns each lambda into a plain function pointer; without it the lambdas would
    // have different types and could not share one braced list.
    for (auto make : {+[](COS::ObjectPtr& out) { ADP::MakeArrayOfName(out, {}); },
                      +[](COS::ObjectPtr& out) { ADP::MakeArrayOfString(out, std::vector<std::string>{}); },
                      +[](COS::ObjectPtr& out) { ADP::MakeArrayOfInteger(out, std::vector<std::uint32_t>{}); },
                      +[](COS::ObjectPtr& out) { ADP::MakeArrayOfInteger(out, std::vector<std::int64_t>{}); },
                      +[](COS::ObjectPtr& out) { ADP::MakeArrayOfDouble(out, std::vector<double>{}); }}) {
        o = placeholder;
        make(o);
        EXPECT_EQ(o, nullptr);
    }
    // The span overload has a fixed count, so even with no elements it makes an array object where
    // the vector overload gives null.
    ADP::MakeArrayOfDouble(o, std::span<const double>());
    ASSERT_TRUE(o && o->IsArray());
    EXPECT_TRUE(o->GetArray().Empty());

    ADP::MakeArrayOfName(o, {"A", "B"});
    EXPECT_TRUE(ADP::GetArrayOfName(true, o, doc, names));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    const std::array<std::string, 2> pairIn{"x", "y"};
    std::array<std::string, 2> pairOut;
    ADP::MakeArrayOfString(o, pairIn);
    EXPECT_TRUE(ADP::GetArrayOfString(true, o, doc, std::span<std::string>(pairOut)));
    EXPECT_EQ(pairOut, pairIn);
    std::vector<std::int64_t> ints;
    // -5000000000 lies outside 32 bits, so a narrowing step on either way would change it.
    ADP::MakeArrayOfInteger(o, std::vector<std::int64_t>{-5000000000, 3});
    EXPECT_TRUE(ADP::GetArrayOfIntegerT1(true, o, doc, ints));
    EXPECT_EQ(ints, (std::vector<std::int64_t>{-5000000000, 3}));
    std::vector<double> reals;
    ADP::MakeArrayOfDouble(o, std::vector<double>{0.5, 612});
    EXPECT_TRUE(ADP::GetArrayOfDoubleT1(true, o, doc, reals));
    EXPECT_EQ(reals, (std::vector<double>{0.5, 612}));
    const bool flagsIn[2] = {true, false};
    // Starts as the opposite of flagsIn, so both places must be overwritten for the check to pass.
    bool flagsOut[2] = {false, true};
    ADP::MakeArrayOfBoolean(o, flagsIn);
    EXPECT_TRUE(ADP::GetArrayOfBoolean(true, o, doc, flagsOut));
    EXPECT_TRUE(flagsOut[0] && !flagsOut[1]);
}

namespace {

// A typed object and its handle, as the write-back helpers see them.
struct FakeTyped {
    COS::ObjID id;
    bool writesNothing = false;
    void SaveSerialize(COS::ObjectPtr& out) const
    {
        if (writesNothing) {
            out.reset();
            return;
        }
        // Changes the object in place, so the caller must pass an out that already holds one.
        out->MakeDictionary();
        out->GetDictionary().Set("K", Nm("V"));
    }
};

// Offers the operations the write-back helpers use on a handle. IsIndirect, GetObjID and the arrow
// all go through object, so they may be used only after the bool conversion has given true.
struct FakeHandle {
    std::shared_ptr<FakeTyped> object;
    explicit operator bool() const { return object != nullptr; }
    bool IsIndirect() const { return object->id.IsValid(); }
    COS::ObjID GetObjID() const { return object->id; }
    const FakeTyped* operator->() const { return object.get(); }
};

}  // namespace

TEST(AdpSaveSerialize, MembersBecomeNullReferencesOrTheirOwnForm)
{
    const FakeHandle empty;
    const FakeHandle indirect{std::make_shared<FakeTyped>(FakeTyped{COS::ObjID(5, 0)})};
    const FakeHandle direct{std::make_shared<FakeTyped>()};
    // Direct, as its id is not valid, and its SaveSerialize yields no object.
    const FakeHandle broken{std::make_shared<FakeTyped>(FakeTyped{COS::ObjID(), true})};

    COS::ObjectPtr o;
    // The same variable is reused for all three forms, so each call must replace what the one
    // before left: null, then the reference 5 0, then the member's own dictionary.
    ADP::SaveSerializeToObject(o, empty);
    EXPECT_TRUE(o->IsNull());
    ADP::SaveSerializeToObject(o, indirect);
    EXPECT_EQ(*o, COS::Object(COS::ObjID(5, 0)));
    ADP::SaveSerializeToObject(o, direct);
    EXPECT_EQ(*o, *Dict({{"K", Nm("V")}}));

    // A starts with an old value so that an entry left alone can be told from one replaced.
    const COS::ObjectPtr dict = Dict({{"A", Nm("old")}});
    COS::Dictionary& d = dict->GetDictionary();
    // Unlike SaveSerializeToObject, which turns an empty handle into null, the dictionary form
    // leaves the existing entry as it is.
    ADP::SaveSerializeToDictionary(d, "A", empty);
    EXPECT_TRUE(d.Get("A")->IsName("old"));
    // The member must fail before the dictionary is touched: the old entry is still there after
    // the exception.
    EXPECT_EQ(CodeOf([&] { ADP::SaveSerializeToDictionary(d, "A", broken); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_TRUE(d.Get("A")->IsName("old"));
    ADP::SaveSerializeToDictionary(d, "A", indirect);
    // The entry holds the reference itself, not a copy of the member's contents.
    EXPECT_EQ(d.Get("A")->GetID(), COS::ObjID(5, 0));
    ADP::SaveSerializeToDictionary(d, "B", direct);
    EXPECT_TRUE(d.Get("B")->IsDictionary());
    // A was replaced rather than added twice, and B is the one new entry.
    EXPECT_EQ(d.Count(), 2u);
}

/*
 * Exercises colour spaces, their Indexed tables, DeviceN parts and ICC profiles, read from PDF
 * text or made from a family code. Objects go into a TextStore, a typed object is constructed over
 * one of them, and then its members, its serialized text or the error code caught by CodeOf are
 * compared. Construction refuses what makes a space unusable, while lesser oddities fall back to
 * defaults and are written back as read. Checking an ICC header is a separate call after
 * construction, so a profile with a bad header can still be loaded.
 */
#include <gtest/gtest.h>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/Function.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;
using CS = ADP::ColorSpace;
using Tavro::Test::kNone;

// Short names such as /G select the same family as the long ones, and are also written back in
// their short form.
TEST(AdpColorSpace, NamesAndArraysSelectTheFamilyAndComeBackAsRead)
{
    const struct {
        const char* text;
        std::uint32_t family;
        std::uint32_t components;
    } cases[] = {
        {"/G", CS::DeviceGray, 1},
        {"/CalCMYK", CS::DeviceCMYK, 4},
        {"[/RGB]", CS::DeviceRGB, 3},
        {"/Pattern", CS::Pattern, 0},
        {"[/Pattern /DeviceRGB]", CS::Pattern, 0},
        {"[/Pattern 5]", CS::Pattern, 0},  // a base of another kind is no base
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] /Private 7 >>]", CS::CalGray, 1},
        {"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [100 -100 -100 100] >>]", CS::Lab, 3},
        {"[/Separation /Spot /DeviceCMYK 5]", CS::Separation, 1},
        {"[/DeviceN [/Cyan /Spot] /DeviceCMYK 3 0 R 9]", CS::DeviceN, 2},
    };
    // Object 3 is the tint function of the DeviceN row; the other rows ignore it. The Lab row has
    // a reversed Range and the Separation row a number in place of its function, and both are
    // still accepted.
    for (const auto& c : cases) {
        TextStore doc({{1, c.text}, {3, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}});
        const COS::ObjectPtr source = doc.Get(1);
        CS cs(doc, source);
        EXPECT_EQ(cs.family, c.family) << c.text;
        // The count is fixed by the family except for DeviceN, where it is the number of colorant
        // names: /Cyan and /Spot give 2. Pattern reports 0 with or without a base.
        EXPECT_EQ(cs.ComponentCount(), c.components) << c.text;
        EXPECT_EQ(ToText(*cs.Serialize()), ToText(*source)) << "unchanged, written as read: " << c.text;
    }
}

TEST(AdpColorSpace, MalformedSpacesAreRefused)
{
    // The highest Indexed value must lie within 0 to 255, so 256 and -1 fail. A Pattern base that
    // is an array naming an unknown family is refused, unlike the plain number accepted in the
    // test above. The last row nests Indexed nine deep.
    const char* bad[] = {
        "/Indexed",
        "/Unknown",
        "[]",
        "(DeviceRGB)",
        "[/Pattern /DeviceRGB /DeviceRGB]",
        "[/Pattern [/Unknown]]",
        "[/Pattern [/Indexed /DeviceRGB 256 <00>]]",
        "[/Indexed /DeviceRGB 256 <00>]",
        "[/Indexed /DeviceRGB -1 <00>]",
        "[/Indexed /DeviceRGB 1 5]",
        "[/DeviceN [] /DeviceCMYK 3 0 R]",
        "[/DeviceN [/A (B)] /DeviceCMYK 3 0 R]",
        "[/Separation (Spot) /DeviceCMYK 3 0 R]",
        "[/ICCBased << /N 3 >>]",
        ("[/Indexed [/Indexed [/Indexed [/Indexed [/Indexed [/Indexed [/Indexed [/Indexed [/Indexed /DeviceRGB 0 <00>] "
         "0 <00>] 0 <00>] 0 <00>] 0 <00>] 0 <00>] 0 <00>] 0 <00>] 0 <00>]"),
    };
    for (const char* text : bad) {
        TextStore doc({{1, text}});
        // Any error will do here; the test does not pin down which code a malformed space raises.
        EXPECT_NE(CodeOf([&] { CS(doc, doc.Get(1)); }), kNone) << text;
    }
}

TEST(AdpColorSpace, WhitePointAndCalibratedParameters)
{
    // A white point is required and needs three numbers, the middle one equal to 1 and the first
    // above 0: 1.0001 in the middle is already refused. A poor BlackPoint or Gamma does not refuse
    // the space.
    const struct {
        const char* dict;
        bool accepted;
        const char* written;  // the dictionary after a change of the white point
    } cases[] = {
        {"<< /WhitePoint [0.9505 1 1.089] >>", true, "<< /WhitePoint [ 0.5 1 1 ] >> "},
        {"<< /WhitePoint [0.9505 1.0001 1.089] >>", false, ""},
        {"<< /WhitePoint [0.9505 1] >>", false, ""},
        {"<< /WhitePoint [0 1 1] >>", false, ""},
        {"<< /Gamma 2.2 >>", false, ""},
        {"<< /WhitePoint [0.9505 1 1.089] /BlackPoint [0.1 -0.1 0] /Gamma -1 >>", true,
         "<< /WhitePoint [ 0.5 1 1 ] /BlackPoint [ 0.1 -0.1 0 ] /Gamma -1 >> "},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, std::string("[/CalGray ") + c.dict + "]"}});
        if (!c.accepted) {
            EXPECT_EQ(CodeOf([&] { CS(doc, doc.Get(1)); }), "Varn::ERR_PDF_SYNTAX") << c.dict;
            continue;
        }
        CS cs(doc, doc.Get(1));
        // These hold for both accepted rows. In the last one -0.1 and -1 are not taken, so the
        // members show the defaults, while the source values remain in the written text because
        // those members were not changed.
        EXPECT_EQ(cs.blackPoint, (std::array<double, 3>{0, 0, 0}));
        EXPECT_EQ(cs.gamma[0], 1);
        // The change forces the dictionary to be written anew, which shows which other entries are
        // carried over.
        cs.whitePoint = {0.5, 1, 1};
        const COS::ObjectPtr out = cs.Serialize();
        EXPECT_EQ(ToText(*out->GetArray().Get(1)), c.written) << c.dict;
    }
    // The family dictionaries may be given by reference; they keep the reference until changed.
    for (const char* family : {"CalGray", "CalRGB", "Lab"}) {
        TextStore doc({{1, std::string("[/") + family + " 2 0 R]"},
                       {2, "<< /WhitePoint [0.9505 1 1.089] /Gamma [1 0 1] /Range [-50 50 -50 50] >>"}});
        // One dictionary serves all three families, so it has entries that not all of them use.
        CS cs(doc, doc.Get(1));
        EXPECT_EQ(ToText(*cs.Serialize()), std::string("[ /") + family + " 2 0 R ] ");
        // Gamma is [1 0 1] in the source; the zero is not taken and the member reads 1 1 1.
        EXPECT_EQ(cs.gamma, (std::array<double, 3>{1, 1, 1})) << family;
    }
}

TEST(AdpColorSpace, IndexedLookupAsStringAndStreamAndTooShort)
{
    // With a highest index of 1 there are two colours of three DeviceRGB components, so a complete
    // table has 2 x 3 = 6 bytes.
    const std::string table(6, '\x7f');
    TextStore doc({{1, "[/Indexed /DeviceRGB 1 <7f7f7f7f7f7f>]"},
                   {2, "[/Indexed /DeviceRGB 1 5 0 R]"},
                   {3, "[/Indexed /DeviceRGB 1 6 0 R]"},
                   {4, "[/Indexed 7 0 R 3 <0102>]"},
                   {5, StreamText("", table)},
                   {6, "<7f7f7f7f7f7f>"},
                   {7, "[/DeviceN [/A /B] /DeviceCMYK 8 0 R]"},
                   {8, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}});
    // The same table arrives as an inline string, as a stream and as a reference to a string. Only
    // the stream sets lookupStream, yet GetLookupTable gives the same bytes for all three.
    for (const std::uint64_t n : {1, 2, 3}) {
        CS cs(doc, doc.Get(n));
        EXPECT_EQ(cs.hival, 1);
        EXPECT_EQ(cs.LookupSize(), 6u);
        EXPECT_TRUE(cs.IsLookupComplete()) << n;
        EXPECT_EQ(cs.GetLookupTable(), table) << n;
        EXPECT_EQ(cs.lookupStream.IsSet(), n == 2);
    }
    // A reference to a string is written back as the reference while unchanged.
    EXPECT_EQ(ToText(*CS(doc, doc.Get(3)).Serialize()), "[ /Indexed /DeviceRGB 1 6 0 R ] ");
    // A referenced lookup that is neither a stream nor a string, or that
    // names no object, is refused as a wrong string.
    for (const char* target : {"42", "[<00>]", "/Name", "no object"}) {
        // For the last target the extra object is stored under number 3, so that 2 0 R in the
        // colour space leads nowhere.
        const bool none = std::string(target) == "no object";
        TextStore bad({{1, "[/Indexed /DeviceRGB 0 2 0 R]"}, {none ? 3 : 2, none ? "1" : target}});
        Corvane::Bast::Errors raised;
        EXPECT_EQ(CodeOf([&] { CS(bad, bad.Get(1)); }, &raised), "Varn::ERR_PDF_SYNTAX") << target;
        ASSERT_FALSE(raised.empty());
        // The last recorded error names the function that refused, which shows that the string
        // reader is the one to reject these targets.
        EXPECT_STREQ(raised.back().function, "Corvane::Varn::ADP::GetString") << target;
    }
    // Too short: padded, reported, never read past; the base told by reference.
    CS shortTable(doc, doc.Get(4));
    // The base is a DeviceN space with two names, so the table needs (3 + 1) x 2 = 8 bytes. The
    // source supplies two, and six zero bytes make up the rest.
    EXPECT_EQ(shortTable.BaseComponents(), 2u);
    EXPECT_FALSE(shortTable.IsLookupComplete());
    EXPECT_EQ(shortTable.GetLookupTable(), std::string("\x01\x02", 2) + std::string(6, '\0'));
    // Replacing the table changes the last element alone; the base is still written as its
    // reference.
    shortTable.lookup = "x";
    EXPECT_EQ(ToText(*shortTable.Serialize()), "[ /Indexed 7 0 R 3 (x) ] ");
}

TEST(AdpColorSpace, ReferencedPartsAreAcceptedAndWalkable)
{
    // Object 2 serves as tint function both for the DeviceN space and for the Separation space
    // among its colorants.
    TextStore doc({{1, "[/DeviceN [/A] /DeviceGray 2 0 R 3 0 R]"},
                   {2, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"},
                   {3, "<< /Subtype /NChannel /Colorants << /A [/Separation /A /DeviceGray 2 0 R] >> /Odd 1 >>"},
                   {4, "[/ICCBased 5 0 R]"},
                   {5, StreamText("/N 3 /Alternate /DeviceRGB", "icc")}});
    CS deviceN(doc, doc.Get(1));
    ASSERT_TRUE(deviceN.attributes);
    EXPECT_EQ(deviceN.attributes->subtype, "NChannel");
    ASSERT_TRUE(deviceN.attributes->colorants);
    EXPECT_EQ(deviceN.attributes->colorants->entries.size(), 1u);
    EXPECT_EQ(deviceN.tintTransform->type, 2);
    CS icc(doc, doc.Get(4));
    // The count comes from /N and not from the profile data, which is just three bytes long. That
    // is why the space loads and the error appears only when CheckHeader is called.
    EXPECT_EQ(icc.ComponentCount(), 3u);
    EXPECT_EQ(CodeOf([&] { icc.profile->CheckHeader(); }), "Varn::ERR_PDF_SYNTAX") << "a profile too short";
}

// A reference that leads to a number or to nothing leaves colorSpace empty without an error. The
// component names are read regardless, and the unusable reference is still written.
TEST(AdpColorSpace, DeviceNProcessTakesOnlyAColourSpaceBehindAReference)
{
    const struct {
        const char* value;
        bool taken;
    } cases[] = {
        {"/DeviceCMYK", true},
        {"2 0 R", true},   // an array
        {"3 0 R", true},   // a name
        {"4 0 R", false},  // a number
        {"9 0 R", false},  // nothing there
    };
    for (const auto& c : cases) {
        TextStore doc({{1, std::string("<< /ColorSpace ") + c.value + " /Components [/Cyan /Black] >>"},
                       {2, "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]"},
                       {3, "/DeviceCMYK"},
                       {4, "12"}});
        const COS::ObjectPtr source = doc.Get(1);
        ADP::Dictionary_CS_DeviceN_Process process(doc, source);
        EXPECT_EQ(static_cast<bool>(process.colorSpace), c.taken) << c.value;
        EXPECT_EQ(process.components, (std::vector<std::string>{"Cyan", "Black"})) << c.value;
        EXPECT_EQ(ToText(*process.Serialize()), ToText(*source)) << "as read: " << c.value;
    }
}

TEST(AdpColorSpace, IccHeaderMustAgreeWithN)
{
    // A minimal ICC header: the first four bytes hold the profile size, high byte first, so 128 in
    // the fourth matches the length of the data. Bytes 16 to 19 name the colour space, and RGB has
    // three components, so N of 3 agrees and 4 does not.
    std::string header(128, '\0');
    header[2] = 0;
    header[3] = static_cast<char>(128);
    header.replace(16, 4, "RGB ");
    for (const auto& [n, ok] : std::vector<std::pair<int, bool>>{{3, true}, {4, false}}) {
        TextStore doc({{1, StreamText("/N " + std::to_string(n), header)}});
        ADP::Stream_ICC_Profile p(doc, doc.Get(1));
        EXPECT_EQ(CodeOf([&] { p.CheckHeader(); }), ok ? kNone : "Varn::ERR_PDF_SYNTAX") << n;
    }
    // Without N the constructor itself throws, so CheckHeader is never reached.
    TextStore none({{1, StreamText("", header)}});
    EXPECT_EQ(CodeOf([&] { ADP::Stream_ICC_Profile(none, none.Get(1)); }), "Varn::ERR_PDF_OBJECT_DAMAGED");
}

// N absent is damage the profile reports; an N of another kind is refused by
// the integer reader; a count outside what a colour space can hold by the
// profile.
TEST(AdpColorSpace, IccComponentCountRefusalsNameTheirReader)
{
    // Object 2 is an array, so /N 2 0 R fails in the integer reader just as a string or a name
    // does. A zero passes that reader and is refused by the profile. The row with N of 2 is
    // accepted despite an all-zero header, since construction does not check it.
    const struct {
        const char* entries;
        const char* code;
        const char* function;
    } cases[] = {
        {"", "Varn::ERR_PDF_OBJECT_DAMAGED", "Corvane::Varn::ADP::Stream_ICC_Profile::Stream_ICC_Profile"},
        {"/N (3)", "Varn::ERR_PDF_SYNTAX", "Corvane::Varn::ADP::GetInteger"},
        {"/N /Three", "Varn::ERR_PDF_SYNTAX", "Corvane::Varn::ADP::GetInteger"},
        {"/N 2 0 R", "Varn::ERR_PDF_SYNTAX", "Corvane::Varn::ADP::GetInteger"},
        {"/N 0", "Varn::ERR_PDF_SYNTAX", "Corvane::Varn::ADP::Stream_ICC_Profile::Stream_ICC_Profile"},
        {"/N 2", "none", ""},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, StreamText(c.entries, std::string(128, '\0'))}, {2, "[3]"}});
        Corvane::Bast::Errors raised;
        EXPECT_EQ(CodeOf([&] { ADP::Stream_ICC_Profile(doc, doc.Get(1)); }, &raised), c.code) << c.entries;
        // Nothing is recorded for the accepted row, and reading the last error of an empty list
        // must be avoided.
        if (!raised.empty()) {
            ASSERT_NE(raised.back().function, nullptr);
            EXPECT_EQ(std::string(raised.back().function), c.function) << c.entries;
        }
    }
}

TEST(AdpColorSpace, IccRangeDefaultsPerComponentAndIsNotWrittenBack)
{
    const std::string data(128, '\0');
    auto written = [](const ADP::Stream_ICC_Profile& p) {
        const COS::ObjectPtr v = p.Serialize()->GetDictionary().Get("Range");
        return v ? ToText(*v) : std::string("absent");
    };
    // A usable Range has two numbers per component. With N of 3, [0 1] has two where six are
    // needed, so the member is empty; with N of 2, the two numbers before /x fall short of four.
    // With N of 1 the same two numbers suffice. An absent Range gives a 0 to 1 pair per component
    // without adding the key on writing.
    for (const auto& [entries, expected, kept] :
         {std::tuple{"/N 3", std::vector<double>{0, 1, 0, 1, 0, 1}, std::string("absent")},
          std::tuple{"/N 1 /Range [0 2]", std::vector<double>{0, 2}, ToText(*Arr({Num("0"), Num("2")}))},
          std::tuple{"/N 3 /Range [0 1]", std::vector<double>{}, ToText(*Arr({Num("0"), Num("1")}))},
          // The numbers before an element of another kind, when they are 2 x N.
          std::tuple{"/N 1 /Range [0 2 /x]", std::vector<double>{0, 2}, ToText(*Arr({Num("0"), Num("2"), Nm("x")}))},
          std::tuple{"/N 2 /Range [0 2 /x]", std::vector<double>{}, ToText(*Arr({Num("0"), Num("2"), Nm("x")}))}}) {
        SCOPED_TRACE(entries);
        TextStore doc({{1, StreamText(entries, data)}});
        ADP::Stream_ICC_Profile p(doc, doc.Get(1));
        EXPECT_EQ(p.range, expected);
        EXPECT_EQ(written(p), kept);
        // A changed Range is written.
        p.n = 1;
        p.range = {0, 0.5};
        EXPECT_EQ(written(p), ToText(*Arr({Num("0"), Num("0.5")})));
    }
}

TEST(AdpColorSpace, IccProfileKeepsItsMetadataStream)
{
    const std::string data(128, '\0');
    TextStore doc({{1, StreamText("/N 1 /Metadata 2 0 R", data)},
                   {2, StreamText("/Type /Metadata /Subtype /XML", "<x/>")},
                   {3, StreamText("/N 1 /Metadata /NotAStream", data)}});
    ADP::Stream_ICC_Profile p(doc, doc.Get(1));
    ASSERT_TRUE(p.metadata);
    // The profile holds the stream as an indirect object, so it is written as the same reference.
    // In object 3 a name stands in its place, which leaves the member empty but does not refuse
    // the profile.
    EXPECT_TRUE(p.metadata.IsIndirect());
    EXPECT_EQ(Entry(p.Serialize(), "Metadata"), Entry(doc.Get(1), "Metadata"));
    ADP::Stream_ICC_Profile odd(doc, doc.Get(3));
    EXPECT_FALSE(odd.metadata);
    EXPECT_EQ(Entry(odd.Serialize(), "Metadata"), "/NotAStream") << "kept as read";
}

// A space made here from its family code carries that family's defaults and
// is written in its plain form; a code beyond the eleven families is refused
// when made and when written.
TEST(AdpColorSpace, SpacesMadeFromAFamilyCode)
{
    // Device families are written as a bare name. The CIE-based ones need an array with a
    // dictionary, in which only the white point appears; the other parameters are left out while
    // they equal their defaults.
    const struct {
        std::uint32_t family;
        const char* written;
    } cases[] = {
        {CS::DeviceGray, "/DeviceGray "},
        {CS::DeviceCMYK, "/DeviceCMYK "},
        {CS::CalGray, "[ /CalGray << /WhitePoint [ 1 1 1 ] >> ] "},
        {CS::CalRGB, "[ /CalRGB << /WhitePoint [ 1 1 1 ] >> ] "},
        {CS::Lab, "[ /Lab << /WhitePoint [ 1 1 1 ] >> ] "},
        {CS::Pattern, "[ /Pattern ] "},
    };
    for (const auto& c : cases) {
        const CS cs(c.family);
        EXPECT_EQ(cs.family, c.family);
        EXPECT_EQ(ToText(*cs.Serialize()), c.written) << c.family;
    }
    const CS lab(CS::Lab);
    EXPECT_EQ(lab.whitePoint, (std::array<double, 3>{1, 1, 1}));
    EXPECT_EQ(lab.blackPoint, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(lab.range, (std::array<double, 4>{-100, 100, -100, 100}));
    CS cal(CS::CalRGB);
    EXPECT_EQ(cal.gamma, (std::array<double, 3>{1, 1, 1}));
    EXPECT_EQ(cal.matrix, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // Once gamma differs from its default it joins the white point in the output; the matrix is
    // still the identity and stays out.
    cal.gamma = {2.2, 2.2, 2.2};
    EXPECT_EQ(ToText(*cal.Serialize()), "[ /CalRGB << /WhitePoint [ 1 1 1 ] /Gamma [ 2.2 2.2 2.2 ] >> ] ");

    // The eleven families have codes 0 to 10, so 11 is the first one refused.
    EXPECT_EQ(CodeOf([] { CS(11); }), "Varn::ERR_WRONG_PARAM");
    // A DeviceN space without colorant names is not written, made here or
    // read and emptied.
    TextStore doc({{1, "[/DeviceN [/A] /DeviceGray 2 0 R]"}, {2, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}});
    CS emptied(doc, doc.Get(1));
    emptied.colorants.clear();
    const CS fresh(CS::DeviceN);
    // The cast gives both list elements the type const CS*; with one plain and one const pointer
    // the element type could not be deduced. Making the empty DeviceN space succeeds, and the
    // error comes only when it is written.
    for (const CS* cs : {static_cast<const CS*>(&emptied), &fresh}) {
        Corvane::Bast::Errors raised;
        EXPECT_EQ(CodeOf([&] { cs->Serialize(); }, &raised), "Varn::ERR_WRONG_PARAM");
        ASSERT_FALSE(raised.empty());
        EXPECT_STREQ(raised.back().function, "Corvane::Varn::COS::Array::PushBack");
    }
    CS odd(CS::DeviceRGB);
    // The family member can be set freely after construction, so Serialize checks it again. It
    // reports an inconsistency there, not the wrong parameter that the constructor reports for the
    // same code.
    odd.family = 11;
    EXPECT_EQ(CodeOf([&] { odd.Serialize(); }), "Varn::ERR_INCONSISTENCY");
}

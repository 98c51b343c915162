/*
 * Checks how graphics state and halftone dictionaries are read into members and written back. The
 * usual pattern is to parse an object from a TextStore, compare the members and serialize at once,
 * expecting the text of the source; a member is then changed and its entry should come out new
 * while the others stay. A value that fits no member leaves that member empty but survives the
 * save, so an empty member does not mean that the key is absent. Entries with several legal forms,
 * such as TR, HT and BM, are held in a variant that is queried with Holds or Get.
 */
#include <gtest/gtest.h>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/Halftone.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;
using Tavro::Test::kNone;
using GS = ADP::Dictionary_GraphicsStateParameter;

TEST(AdpGraphicsState, KeysAreHeldPerTypeAndEverythingElseKept)
{
    // At most one flag is set per row, as TR holds one form at a time. References are resolved
    // before the form is chosen: 2 0 R counts as a function, 3 0 R as an array and 4 0 R as a
    // name. The number 12 fits none of them, so nothing is held, yet it must still be written
    // back.
    const struct {
        const char* tr;
        bool function, array, name;
    } cases[] = {
        {"<< /FunctionType 2 /Domain [0 1] /N 1 >>", true, false, false},
        {"2 0 R", true, false, false},
        {"3 0 R", false, true, false},
        {"[2 0 R 2 0 R 2 0 R 2 0 R]", false, true, false},
        {"/Identity", false, false, true},
        {"4 0 R", false, false, true},
        {"12", false, false, false},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, std::string("<< /Type /ExtGState /LW 2.5 /D [[3] 0] /BM [/Multiply /Normal] /TR ") + c.tr +
                               " /Private (x) /CA 0.5 >>"},
                       {2, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"},
                       {3, "[2 0 R 2 0 R 2 0 R 2 0 R]"},
                       {4, "/Identity"}});
        const COS::ObjectPtr source = doc.Get(1);
        GS gs(doc, source);
        EXPECT_EQ(gs.tr.Holds<ADP::Function>(), c.function) << c.tr;
        EXPECT_EQ(gs.tr.Holds<GS::FunctionArray>(), c.array) << c.tr;
        const std::string* name = gs.tr.Get<ADP::NameForm>();
        // Get gives null when another form is held, so the pointer is tested before it is read.
        EXPECT_EQ(name && *name == "Identity", c.name) << c.tr;
        if (c.array) {
            EXPECT_EQ(gs.tr.Get<GS::FunctionArray>()->items.size(), 4u);
        }
        EXPECT_EQ(gs.lineWidth, 2.5);
        EXPECT_EQ(gs.strokeAlpha, 0.5);
        EXPECT_EQ(gs.fillAlpha, 1) << "the default of an absent key";
        EXPECT_EQ(ToText(*gs.Serialize()), ToText(*source)) << "unchanged: as read: " << c.tr;
        // Changing one member must not disturb the rest. The loop below compares the remaining
        // entries with the source, among them the unknown key Private and a TR that no form could
        // hold.
        gs.lineWidth = 1;
        const COS::ObjectPtr out = gs.Serialize();
        EXPECT_EQ(out->GetDictionary().Get("LW")->Text(), "1");
        for (const char* key : {"D", "BM", "TR", "Private"})
            EXPECT_EQ(ToText(*out->GetDictionary().Get(key)), ToText(*source->GetDictionary().Get(key))) << key;
    }
    TextStore other({{1, "<< /Type /Pattern >>"}, {2, "<< /LW 3 >>"}});
    // Constructing directly from a dictionary whose Type names something else raises an error,
    // unlike the lookup through GetSwapablePtr below.
    EXPECT_EQ(CodeOf([&] { GS(other, other.Get(1)); }), "Varn::ERR_PDF_SYNTAX");
    // Given in place, such a dictionary gives no handle and no error; one
    // without Type is a graphics state.
    EXPECT_EQ(CodeOf([&] { EXPECT_FALSE(ADP::GetSwapablePtr<GS>(other, other.Get(1))); }), kNone);
    const auto plain = ADP::GetSwapablePtr<GS>(other, other.Get(2));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->lineWidth, 3);
}

// A font given directly in the state (not by reference) comes back as it was
// read while nothing changes: its dictionary and its size, 12.0 included.
TEST(AdpGraphicsState, DirectFontWrittenBackAsRead)
{
    TextStore doc({{1, "<< /Type /ExtGState /Font [<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                       "/Private [1 2.50] >> 12.0] /LW 1 >>"},
                   {2, "<< /Font [<< /BaseFont /Courier /Subtype /Type1 /Type /Font >> 9] >>"}});
    // Object 2 has no Type in the state and lists the font's keys in another order, so matching
    // text also proves that nothing is added or sorted.
    for (const int n : {1, 2}) {
        GS gs(doc, doc.Get(n));
        ASSERT_TRUE(gs.font) << n;
        EXPECT_TRUE(gs.font->font.IsDirect()) << n;
        EXPECT_EQ(ToText(*gs.Serialize()), ToText(*doc.Get(n))) << n;
    }
    // A changed size writes the entry anew; the font stays as read.
    GS gs(doc, doc.Get(1));
    // The size and the font share one array, so changing the size rebuilds the array around a font
    // that must stay untouched.
    gs.font->size = 10;
    const std::string font = ToText(*gs.Serialize()->GetDictionary().Get("Font"));
    // The 2.50 tells the two cases apart: a number written anew would lose its trailing zero.
    EXPECT_NE(font.find("/Private [ 1 2.50 ]"), std::string::npos) << font;
    EXPECT_NE(font.find(" 10 ]"), std::string::npos) << font;
}

TEST(AdpGraphicsState, HalftonesSurviveASave)
{
    // The length is passed explicitly because this is binary data. The four bytes match the Width
    // 2 by Height 2 of the halftone in object 2.
    const std::string thresholds("\x10\x80\xc0\xff", 4);
    TextStore doc({{1, "<< /HT 2 0 R /SA true >>"},
                   {2, StreamText("/Type /Halftone /HalftoneType 6 /Width 2 /Height 2 /TransferFunction /Identity "
                                  "/Private 3",
                                  thresholds)},
                   {3, "<< /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round >>"},
                   {4, "<< /HalftoneType 7 >>"},
                   {5, "<< /Type /Halftone /Frequency 60 >>"},
                   {6, "<< /HalftoneType /Five /Private 1 >>"},
                   {7, "<< /HalftoneType 5.9 >>"}});
    GS gs(doc, doc.Get(1));
    const auto halftone = gs.halftone.Get<ADP::Halftone>();
    ASSERT_TRUE(halftone);
    EXPECT_EQ(halftone->halftoneType, 6);
    EXPECT_EQ(halftone->GetData(), thresholds);
    const COS::ObjectPtr saved = halftone->Serialize();
    // The threshold data lives in the stream body, so saving a plain dictionary would lose it.
    EXPECT_TRUE(saved->IsStream());
    EXPECT_EQ(saved->Text(), thresholds);
    EXPECT_EQ(ToText(*saved), ToText(*doc.Get(2)));
    ADP::Halftone spot(doc, doc.Get(3));
    // Assigns the value that was already read. This must not count as a change, and the keys no
    // member knows, such as Frequency, have to stay.
    spot.halftoneType = 1;
    EXPECT_EQ(ToText(*spot.Serialize()), ToText(*doc.Get(3))) << "keys beyond Type kept";
    EXPECT_EQ(CodeOf([&] { ADP::Halftone(doc, doc.Get(4)); }), "Varn::ERR_PDF_SYNTAX");
    // Without a numeric type: type 0, every entry written back as read.
    for (const int n : {5, 6}) {
        // Object 5 has no HalftoneType and object 6 has a name there. Both give type 0, a value
        // that is refused when a file states it as a number.
        ADP::Halftone untyped(doc, doc.Get(n));
        EXPECT_EQ(untyped.halftoneType, 0) << n;
        EXPECT_EQ(ToText(*untyped.Serialize()), ToText(*doc.Get(n))) << n;
    }
    // A real number is cut to its integer part, not rounded: 5.9 gives 5.
    EXPECT_EQ(ADP::Halftone(doc, doc.Get(7)).halftoneType, 5);
}

TEST(AdpGraphicsState, HalftoneTypesNamesAndTheHTEntry)
{
    // The numeric types a halftone may have; every other number is refused.
    const struct {
        const char* type;
        int held;  // -1: refused
    } types[] = {{"1", 1},   {"5", 5},   {"6", 6},   {"10", 10}, {"16", 16}, {"0", -1},
                 {"2", -1},  {"4", -1},  {"11", -1}, {"17", -1}, {"-1", -1}, {"4294967301", -1}};
    for (const auto& c : types) {
        TextStore doc({{1, std::string("<< /HalftoneType ") + c.type + " >>"}});
        if (c.held < 0) {
            EXPECT_EQ(CodeOf([&] { ADP::Halftone(doc, doc.Get(1)); }), "Varn::ERR_PDF_SYNTAX") << c.type;
        } else {
            EXPECT_EQ(ADP::Halftone(doc, doc.Get(1)).halftoneType, c.held) << c.type;
        }
    }

    // HalftoneName: a string is held, by reference too; another kind is not,
    // and every form is written back as read.
    TextStore doc({{1, "<< /HalftoneType 1 /HalftoneName (Screen A) >>"},
                   {2, "<< /HalftoneType 1 /HalftoneName 9 0 R >>"},
                   {3, "<< /HalftoneType 1 /HalftoneName /ScreenB >>"},
                   {9, "(Screen C)"},
                   {10, "<< /HT 11 0 R >>"},
                   {11, "<< /Type /ExtGState /HalftoneType 1 >>"},
                   {12, "<< /HT /Default >>"},
                   {13, "<< /HT << /Type /Halftone /HalftoneType 5 /HalftoneName (D) >> >>"}});
    const struct {
        int n;
        const char* name;  // null: none held
    } names[] = {{1, "Screen A"}, {2, "Screen C"}, {3, nullptr}};
    // Object 2 gets its name through object 9, and the save has to keep the reference. Object 3
    // gives a name object where a string is expected, so no member is set, but the entry stays.
    for (const auto& c : names) {
        ADP::Halftone h(doc, doc.Get(c.n));
        if (c.name) {
            ASSERT_TRUE(h.halftoneName) << c.n;
            EXPECT_EQ(h.halftoneName->value, c.name);
        } else {
            EXPECT_FALSE(h.halftoneName) << c.n;
        }
        EXPECT_EQ(ToText(*h.Serialize()), ToText(*doc.Get(c.n))) << c.n;
    }
    ADP::Halftone renamed(doc, doc.Get(1));
    // The value is changed inside the held string, without assigning the member itself, and the
    // save has to notice that as well.
    renamed.halftoneName->value = "Screen B";
    EXPECT_NE(ToText(*renamed.Serialize()).find("(Screen B)"), std::string::npos);

    // HT: a reference to a dictionary of another Type holds no halftone and
    // stays as read; the name Default is a name; a direct halftone is built.
    GS other(doc, doc.Get(10));
    // Object 11 has a valid HalftoneType of 1, so it is the Type ExtGState alone that keeps it
    // from being held.
    EXPECT_FALSE(other.halftone.Holds<ADP::Halftone>());
    EXPECT_EQ(ToText(*other.Serialize()), ToText(*doc.Get(10)));
    GS byName(doc, doc.Get(12));
    EXPECT_FALSE(byName.halftone.Holds<ADP::Halftone>());
    // The empty fallback makes a missing name fail as a comparison instead of reading through a
    // null pointer.
    EXPECT_EQ(byName.halftone.ValueOr<ADP::NameForm>(""), "Default");
    GS direct(doc, doc.Get(13));
    const auto made = direct.halftone.Get<ADP::Halftone>();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->halftoneType, 5);
    ASSERT_TRUE(made->halftoneName);
    EXPECT_EQ(made->halftoneName->value, "D");
}

TEST(AdpGraphicsState, DashFontAndBlendModesAreHeldAndWrittenBack)
{
    TextStore doc({{1, "<< /D [[3 2.50] 1] /Font [5 0 R 12] /BM [/Multiply /Screen] >>"},
                   {2, "<< /D [[3 /x] 0] /Font [/F1 12] /BM [/Multiply 3] >>"},
                   {3, "<< /D 6 0 R /BM /Screen /Font [5 0 R (12)] >>"},
                   {4, "<< /BM 5 /D [[3] 0 1] >>"},
                   {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                   {6, "[[] 0]"}});
    GS full(doc, doc.Get(1));
    ASSERT_TRUE(full.dash);
    EXPECT_EQ(full.dash->dashes, (std::vector<double>{3, 2.5}));
    EXPECT_EQ(full.dash->phase, 1);
    ASSERT_TRUE(full.font);
    // The font was given as 5 0 R and the handle keeps that object number, which is what lets the
    // entry be written as a reference again.
    EXPECT_EQ(full.font->font.GetObjID().number, 5u);
    EXPECT_EQ(full.font->size, 12);
    EXPECT_EQ(full.font->font->BaseFont, "Helvetica");
    ASSERT_TRUE(full.blendMode.Get<ADP::NamesForm>());
    EXPECT_EQ(*full.blendMode.Get<ADP::NamesForm>(), (std::vector<std::string>{"Multiply", "Screen"}));
    // A list of modes is reduced to its first entry here.
    EXPECT_EQ(full.BlendModeName(), "Multiply");
    EXPECT_EQ(ToText(*full.Serialize()), ToText(*doc.Get(1))) << "unchanged: as read, 2.50 included";

    // Forms no member takes: nothing held, each written back as read. A
    // list of modes is read up to its first element that is no name.
    GS odd(doc, doc.Get(2));
    // One dash length is a name, which rejects the whole pattern; it is not cut short as the list
    // of modes is. The font entry starts with a name where a font is needed.
    EXPECT_FALSE(odd.dash);
    EXPECT_FALSE(odd.font);
    ASSERT_TRUE(odd.blendMode.Get<ADP::NamesForm>());
    EXPECT_EQ(*odd.blendMode.Get<ADP::NamesForm>(), (std::vector<std::string>{"Multiply"}));
    EXPECT_EQ(odd.BlendModeName(), "Multiply");
    // The held list has one mode, while the saved entry still has both elements, the number 3
    // included.
    EXPECT_EQ(ToText(*odd.Serialize()), ToText(*doc.Get(2)));
    odd.blendMode.SetValue<ADP::NamesForm>({"Multiply", "Screen"});
    EXPECT_EQ(ToText(*odd.Serialize()->GetDictionary().Get("BM")), "[ /Multiply /Screen ] ");
    odd.blendMode.SetValue<ADP::NamesForm>({"Darken"});
    EXPECT_EQ(ToText(*odd.Serialize()->GetDictionary().Get("BM")), "/Darken ") << "a list of one is a name";

    // A dash pattern by reference is read through it; a name is one mode.
    GS other(doc, doc.Get(3));
    ASSERT_TRUE(other.dash);
    // An empty list of dashes is a valid pattern, a solid line, so the member is set and differs
    // from a missing one.
    EXPECT_TRUE(other.dash->dashes.empty());
    EXPECT_EQ(other.BlendModeName(), "Screen");
    EXPECT_FALSE(other.font) << "a size that is no number";
    EXPECT_EQ(ToText(*other.Serialize()), ToText(*doc.Get(3)));
    GS none(doc, doc.Get(4));
    EXPECT_FALSE(none.blendMode);
    // When no name comes before the cut, the member stays empty altogether; it does not hold a
    // list without entries.
    TextStore lists({{1, "<< /BM [3 /Multiply] >>"}, {2, "<< /BM [] >>"}});
    for (unsigned n : {1u, 2u}) {
        GS noNames(lists, lists.Get(n));
        EXPECT_FALSE(noNames.blendMode) << n;
        EXPECT_EQ(ToText(*noNames.Serialize()), ToText(*lists.Get(n))) << n;
    }
    EXPECT_FALSE(none.dash) << "three elements";

    // Changed members are written anew, in the table's order.
    full.dash->dashes = {4};
    full.dash->phase = 0;
    full.font->size = 9;
    full.blendMode.SetValue<ADP::NameForm>("Normal");
    const COS::ObjectPtr changed = full.Serialize();
    EXPECT_EQ(ToText(*changed->GetDictionary().Get("D")), "[ [ 4 ] 0 ] ");
    // Only the size was changed, so the font must remain a reference and not be copied into the
    // array.
    EXPECT_EQ(ToText(*changed->GetDictionary().Get("Font")), "[ 5 0 R 9 ] ");
    EXPECT_EQ(ToText(*changed->GetDictionary().Get("BM")), "/Normal ");
    GS made;
    made.lineWidth = 2;
    // The members are set in the order LW, Font, D, BM, while the output is expected as LW, D,
    // Font, BM. The order thus comes from the writer and not from the assignments.
    made.font = ADP::FontAndSize{full.font->font, 10};
    made.dash = ADP::DashPattern{{1, 1}, 0.5};
    made.blendMode.SetValue<ADP::NamesForm>({"Darken", "Normal"});
    std::string keys;
    const COS::ObjectPtr fresh = made.Serialize();
    // Joins the keys with a space after each, so the order can be checked by comparing positions
    // in one string.
    for (const auto& entry : fresh->GetDictionary()) keys += entry.key + " ";
    EXPECT_NE(keys.find("LW D "), std::string::npos) << keys;
    EXPECT_LT(keys.find("D "), keys.find("Font "));
    EXPECT_LT(keys.find("Font "), keys.find("BM "));
    EXPECT_EQ(ToText(*fresh->GetDictionary().Get("BM")), "[ /Darken /Normal ] ");
    EXPECT_EQ(ToText(*fresh->GetDictionary().Get("D")), "[ [ 1 1 ] 0.5 ] ");
}

// A graphics state made anew is written with its Type; one read without a
// Type stays without it, and one read with it keeps it, whatever changes.
TEST(AdpGraphicsState, NewStatesNameTheirType)
{
    GS made;
    made.strokeAlpha = made.fillAlpha = 0.5;
    const COS::ObjectPtr fresh = made.Serialize();
    ASSERT_TRUE(fresh->GetDictionary().Get("Type"));
    EXPECT_TRUE(fresh->GetDictionary().Get("Type")->IsName("ExtGState"));
    EXPECT_EQ(fresh->GetDictionary().begin()->key, "Type") << "the Type comes first";
    // A state with nothing set writes its Type alone, so default values such as a line width are
    // left out.
    EXPECT_EQ(ToText(*GS().Serialize()), "<< /Type /ExtGState >> ");

    TextStore doc({{1, "<< /LW 2 >>"}, {2, "<< /Type /ExtGState /LW 2 >>"}});
    for (const std::uint64_t n : {1u, 2u}) {
        GS gs(doc, doc.Get(n));
        gs.lineWidth = 3;
        const COS::ObjectPtr out = gs.Serialize();
        // Type is expected for object 2 alone. Object 1 was read without one, and changing its
        // line width must not add it.
        EXPECT_EQ(static_cast<bool>(out->GetDictionary().Get("Type")), n == 2) << n;
        EXPECT_EQ(out->GetDictionary().Get("LW")->Text(), "3") << n;
    }
}

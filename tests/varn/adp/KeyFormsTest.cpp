// Keys of several forms, each held by one member: the form read, an
// unchanged write-back, and one form put in place of another.
#include <gtest/gtest.h>

#include <string>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/Action.h"
#include "varn/adp/Annotation.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/Form.h"
#include "varn/adp/FormField.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/OptionalContent.h"
#include "varn/adp/Outline.h"

using namespace AdpTest;

namespace key_forms_test {

using Action = ADP::Dictionary_Action;
using Annotation = ADP::Dictionary_Annotation;
using Appearance = ADP::Dictionary_Appearance;
using Catalog = ADP::Dictionary_Catalog;
using KeyField = ADP::Dictionary_InteractiveForm_Field;
using GS = ADP::Dictionary_GraphicsStateParameter;
using Membership = ADP::Dictionary_OC_Membership;
using Outline = ADP::Dictionary_Outline;
using Transition = ADP::Dictionary_Transition;

// The objects the cases name besides object 1.
const std::map<std::uint64_t, std::string>& Shared()
{
    // Built once and copied by each case, which then adds its own object 1. Number 99 is left out
    // so that a case can name a missing object. Number 7 is named only as the catalog row's Pages,
    // which that row merely writes back.
    static const std::map<std::uint64_t, std::string> objects = {
        {2, "[3 0 R /Fit]"},
        {3, "<< /Type /Page /MediaBox [0 0 10 10] >>"},
        {4, "<< /S /URI /URI (https://example.org/) >>"},
        {5, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"},
        {6, "(by reference)"},
        {8, "<< /Type /OCG /Name (A) >>"},
        {9, "<< /Type /OCMD /OCGs 8 0 R >>"},
        {10, StreamText("", "app.alert(1);")},
        {11, StreamText("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "")},
        {12, "[4 0 R]"},
        {13, "<< /On 11 0 R >>"},
        {14, "[8 0 R]"},
    };
    return objects;
}

// Makes a reference to object n, generation 0, not the object itself. Members set from it are
// therefore expected to write "n 0 R".
COS::ObjectPtr At(std::uint64_t n) { return COS::NewObject(COS::ObjID(n, 0)); }

// The form the member M of a C read from object holds, and C's unchanged
// write-back.
struct Read {
    // Place of the held form in the member's own list, counted from 0. The same number means
    // different forms in different members: 1 is a name for an action's D but a stream for its JS.
    std::size_t form;
    std::string written;
};
// The member is a template argument, so each use, such as ReadAs<Action, &Action::next>, is a
// plain function. That gives all of them one signature and lets the table below keep them as
// function pointers.
template <class C, auto M>
Read ReadAs(ADP::Document& doc, const COS::ObjectPtr& object)
{
    // Built const, so nothing can change between reading and Serialize, and the text is that of an
    // untouched object.
    const C typed(doc, object);
    return {(typed.*M).Index(), ToText(*typed.Serialize())};
}

// A dictionary's text without one key.
std::string Without(const COS::ObjectPtr& dict, const char* key)
{
    // Removes the key from a copy, because the caller still needs the source whole for its other
    // comparisons.
    COS::ObjectPtr copy = COS::NewObject(*dict);
    copy->GetDictionary().Remove(key);
    return ToText(*copy);
}

}  // namespace key_forms_test

TEST(AdpKeyForms, EachFormIsReadKeptAndReplacedInOneMember)
{
    using namespace key_forms_test;
    // Each row gives an object, the member under test, the form it should hold at first, and a
    // step that puts in another form. The lambdas capture nothing, which is what lets them convert
    // to the function pointer in the replaced column.
    const struct {
        const char* what;
        const char* object;  // object 1
        const char* key;
        Read (*read)(ADP::Document&, const COS::ObjectPtr&);
        std::size_t form;  // the form held, by its place among the member's forms
        // The write-back after another form was put in the member.
        COS::ObjectPtr (*replaced)(ADP::Document&, const COS::ObjectPtr&);
        const char* written;  // the key's value in it
    } cases[] = {
        {"action D: a name, then a destination", "<< /S /GoTo /D /chapter /Next 4 0 R >>", "D",
         ReadAs<Action, &Action::destination>, 1,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             Action a(d, o);
             // The new value is made from a reference, so the key is written as 2 0 R and not as
             // the array in object 2.
             a.destination = ADP::GetSwapablePtr<ADP::Destination>(d, At(2), true);
             return a.Serialize();
         },
         "2 0 R"},
        {"action D: a destination, then a name", "<< /S /GoTo /D 2 0 R /Private 1 >>", "D",
         ReadAs<Action, &Action::destination>, 0,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             Action a(d, o);
             // The other direction: SetValue stores a value in place, so the old reference 2 0 R
             // gives way to the direct name /other.
             a.destination.SetValue<ADP::NameForm>("other");
             return a.Serialize();
         },
         "/other"},
        {"action D: a string by reference, then a string", "<< /S /GoTo /D 6 0 R >>", "D",
         ReadAs<Action, &Action::destination>, 2,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             Action a(d, o);
             // The form does not change here, only the way it is stored. D held a string through 6
             // 0 R, and the new string is written directly in the dictionary.
             a.destination.SetValue<ADP::StringForm>("new");
             return a.Serialize();
         },
         "(new)"},
        {"action JS: a string, then a stream", "<< /S /JavaScript /JS (app.alert\\(2\\);) >>", "JS",
         ReadAs<Action, &Action::script>, 0,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             Action a(d, o);
             a.script = ADP::GetSwapablePtr<ADP::TextStream>(d, At(10), true);
             return a.Serialize();
         },
         "10 0 R"},
        {"action JS: a stream, then a string", "<< /S /JavaScript /JS 10 0 R >>", "JS",
         ReadAs<Action, &Action::script>, 1,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             Action a(d, o);
             // The text form takes a wide string, and the key is written as the plain PDF string
             // (x).
             a.script.SetValue<ADP::TextForm>(L"x");
             return a.Serialize();
         },
         "(x)"},
        {"action Next: one action, then an array", "<< /S /URI /URI (a) /Next 4 0 R >>", "Next",
         ReadAs<Action, &Action::next>, 0,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             Action a(d, o);
             // Next held a single action through 4 0 R. Object 12 is an array with that same
             // action in it, so the two values differ in form, not in the action they lead to.
             a.next = ADP::GetSwapablePtr<Action::ActionList>(d, At(12), true);
             return a.Serialize();
         },
         "12 0 R"},
        {"graphics state TR: a name, then a function", "<< /Type /ExtGState /TR /Identity /LW 2 >>", "TR",
         ReadAs<GS, &GS::tr>, 2,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             GS gs(d, o);
             // The name is form 2 here, while the TR2 row finds a function as form 0. LW is in the
             // source so that the later comparison has another key that must stay.
             gs.tr = ADP::GetSwapablePtr<ADP::Function>(d, At(5), true);
             return gs.Serialize();
         },
         "5 0 R"},
        {"graphics state TR2: a function, then a name", "<< /TR2 5 0 R /SA true >>", "TR2",
         ReadAs<GS, &GS::tr2>, 0,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             GS gs(d, o);
             gs.tr2.SetValue<ADP::NameForm>("Default");
             return gs.Serialize();
         },
         "/Default"},
        {"annotation OC: a group, then a membership", "<< /Subtype /Square /Rect [0 0 1 1] /OC 8 0 R >>", "OC",
         ReadAs<Annotation, &Annotation::oc>, 0,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             Annotation a(d, o);
             // Both forms are dictionaries behind a reference, so the value's outer shape cannot
             // tell them apart. The expected form 0 shows that object 8 was taken as a group
             // before the membership replaces it.
             a.oc = ADP::GetSwapablePtr<Membership>(d, At(9), true);
             return a.Serialize();
         },
         "9 0 R"},
        {"annotation RC: a string, then a stream", "<< /Subtype /Text /Rect [0 0 1 1] /RC (<p/>) >>", "RC",
         ReadAs<Annotation, &Annotation::richText>, 0,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             Annotation a(d, o);
             a.richText = ADP::GetSwapablePtr<ADP::TextStream>(d, At(10), true);
             return a.Serialize();
         },
         "10 0 R"},
        {"field V: a text, then a name", "<< /FT /Btn /T (f) /V (old) >>", "V", ReadAs<KeyField, &KeyField::value>, 1,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             KeyField f(d, o);
             // This handle is made from a direct name instead of a reference, so the name itself
             // is written.
             f.value = ADP::GetSwapablePtr<ADP::Name>(d, COS::NewName("Off"));
             return f.Serialize();
         },
         "/Off"},
        {"appearance N: a form, then states", "<< /N 11 0 R /D 11 0 R >>", "N",
         ReadAs<Appearance, &Appearance::normal>, 0,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             Appearance a(d, o);
             // D names the same form as N did. Only N may change, and the comparison without N
             // would show it if D moved too.
             a.normal = ADP::GetSwapablePtr<Appearance::StateForms>(d, At(13), true);
             return a.Serialize();
         },
         "13 0 R"},
        {"catalog OpenAction: a destination, then an action", "<< /Type /Catalog /Pages 7 0 R /OpenAction [3 0 R /Fit] >>",
         "OpenAction", ReadAs<Catalog, &Catalog::openAction>, 0,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             Catalog c(d, o);
             // The source holds its destination as an array directly in the catalog, so this case
             // goes from a value in place to a reference.
             c.openAction = ADP::GetSwapablePtr<Action>(d, At(4), true);
             return c.Serialize();
         },
         "4 0 R"},
        {"membership OCGs: one group, then an array", "<< /Type /OCMD /OCGs 8 0 R /P /AllOn >>", "OCGs",
         ReadAs<Membership, &Membership::groups>, 0,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             Membership m(d, o);
             m.groups = ADP::GetSwapablePtr<ADP::Array_OC_Groups>(d, At(14), true);
             return m.Serialize();
         },
         "14 0 R"},
        {"outline Dest: a name, then a string", "<< /Title (t) /Dest /chapter >>", "Dest",
         ReadAs<Outline, &Outline::dest>, 1,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             Outline item(d, o);
             // The characters stay the same and only the form differs: /chapter becomes (chapter).
             // Ignoring the form would leave the name in place.
             item.dest.SetValue<ADP::StringForm>("chapter");
             return item.Serialize();
         },
         "(chapter)"},
        {"transition Di: a number, then a name", "<< /S /Wipe /Di 90 >>", "Di", ReadAs<Transition, &Transition::direction>,
         0,
         [](ADP::Document& d, const COS::ObjectPtr& o) {
             Transition t(d, o);
             // The number 90 is replaced by a name. The expected value is /None, a name that is
             // written, which is not the same as an absent key.
             t.direction.SetValue<ADP::NameForm>("None");
             return t.Serialize();
         },
         "/None"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::uint64_t, std::string> objects = Shared();
        // Adds the row's own object to the copy; the shared map has no number 1.
        objects[1] = c.object;
        TextStore doc(objects);
        const COS::ObjectPtr source = doc.Get(1);
        // The read and the replacement each build their own typed object from the same source. The
        // replacement must therefore leave source as it was, or the last check would compare
        // changed text with changed text.
        const Read read = c.read(doc, source);
        EXPECT_EQ(read.form, c.form);
        EXPECT_EQ(read.written, ToText(*source)) << "unchanged: as read";
        const COS::ObjectPtr replaced = c.replaced(doc, source);
        EXPECT_EQ(Entry(replaced, c.key), c.written);
        // Taking the key out of both sides leaves the rest to compare, order included. For the
        // first action row that is S and Next.
        EXPECT_EQ(Without(replaced, c.key), Without(source, c.key)) << "nothing else changes";
    }
}

// A member emptied by its user removes its key, whatever form it held; a
// value no form takes stays as read, and so does a reference to a missing
// object.
TEST(AdpKeyForms, AnEmptiedMemberRemovesItsKeyAndRefusedValuesStay)
{
    using namespace key_forms_test;
    // The held column tells whether the member took the value. It is false for true, which is no
    // form of D, and for 99 0 R, which names no object.
    const struct {
        const char* object;
        bool held;
    } cases[] = {
        {"<< /S /GoTo /D /chapter >>", true},
        {"<< /S /GoTo /D 6 0 R >>", true},
        {"<< /S /GoTo /D 2 0 R >>", true},
        {"<< /S /GoTo /D true >>", false},
        {"<< /S /GoTo /D 99 0 R >>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        std::map<std::uint64_t, std::string> objects = Shared();
        objects[1] = c.object;
        TextStore doc(objects);
        const COS::ObjectPtr source = doc.Get(1);
        Action a(doc, source);
        EXPECT_EQ(static_cast<bool>(a.destination), c.held);
        EXPECT_EQ(ToText(*a.Serialize()), ToText(*source));
        // Reset removes a key only if the member had taken its value. After it, /D /chapter gives
        // "none", while /D true is still written as true, because the member was empty already and
        // nothing of the user's was removed.
        a.destination.Reset();
        EXPECT_EQ(Entry(a.Serialize(), "D"), c.held ? "none" : Entry(source, "D"));
    }
}

// A key table declared longer than its entries ends in zeroed entries: using
// it raises instead of calling through a null kind.
TEST(AdpKeyForms, AZeroedTableEntryRaises)
{
    // Deriving from KeyedSource lets the test call SetKeyDefaults directly with a table of its
    // own, without a typed class around it.
    struct Probe : ADP::KeyedSource {
        static void Defaults(void* object, std::span<const ADP::KeyDef> keys) { SetKeyDefaults(object, keys); }
    };
    // The empty braces zero both entries, so the very first one is already unusable.
    const ADP::KeyDef keys[2] = {};
    // Merely supplies an address to pass, since no entry describes a member to fill.
    int object = 0;
    EXPECT_EQ(Tavro::Test::CodeOf([&] { Probe::Defaults(&object, keys); }), "Varn::ERR_INCONSISTENCY");
}

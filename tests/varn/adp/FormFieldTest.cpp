// The field tree: inherited entries, cycles, the merged field and widget
// seen through both of its classes, and the interactive form.
#include <gtest/gtest.h>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/DocumentWalk.h"
#include "varn/adp/FormField.h"
#include "varn/adp/PageTree.h"

using namespace AdpTest;

namespace form_field_test {

using Field = H<ADP::Dictionary_InteractiveForm_Field>;
using Form = H<ADP::Dictionary_InteractiveForm>;

// Wraps the number, with generation 0, in a reference and resolves it as class T. Calling it twice
// for one number is harmless: the handles are not separate copies, as the merged field test below
// relies on.
template <class T>
H<T> At(TextStore& doc, std::uint64_t n)
{
    return ADP::GetSwapablePtr<T>(doc, COS::NewObject(COS::ObjID(n, 0)), false);
}

// Puts the value of an entry into one string for comparing. A name gets a slash, so that the name
// Yes and the text Yes stay apart, and a dash stands for an entry with none of the three members
// set.
std::string FieldValue(const ADP::FieldEntry& e)
{
    if (e.valueName) return "/" + e.valueName->value;
    if (e.valueText) return Bast::U16ToU8(e.valueText->text);
    if (e.valueSignature) return "sig";
    return "-";
}

}  // namespace form_field_test

using namespace form_field_test;

TEST(AdpFormField, TerminalFieldsInheritTypeValueAppearanceAndFlags)
{
    // Object 2 is a group with two kids. Object 3 is field and widget in one, while 4 has a kid
    // that is a widget without a name of its own, so 4 is the terminal field and 5 merely its
    // widget. Together with 6 that makes three terminal fields out of five objects.
    TextStore doc({
        {1, "<< /Fields [2 0 R 6 0 R] /DA (/Helv 12 Tf 0 g) >>"},
        {2, "<< /T (top) /FT /Tx /Ff 4096 /V (shared) /DA (/Cour 9 Tf) /Kids [3 0 R 4 0 R] >>"},
        {3, "<< /T (a) /Parent 2 0 R /Subtype /Widget /Rect [0 0 1 1] >>"},
        {4, "<< /T (b) /Parent 2 0 R /V (own) /Ff 0 /Kids [5 0 R] >>"},
        {5, "<< /Parent 4 0 R /Subtype /Widget /Rect [0 0 1 1] >>"},
        {6, "<< /T (box) /FT /Btn /V /Yes /Subtype /Widget /Rect [0 0 1 1] >>"},
    });
    using F = ADP::Dictionary_InteractiveForm_Field;
    Bast::Errors problems;
    const auto fields = ADP::ListTerminalFields(At<ADP::Dictionary_InteractiveForm>(doc, 1), &problems);
    EXPECT_TRUE(problems.empty()) << problems;
    ASSERT_EQ(fields.size(), 3u);
    // The full name joins the T entries from the root down with dots.
    EXPECT_EQ(fields[0].fullName, L"top.a");
    EXPECT_EQ(fields[0].type, F::TextField);
    // Object 3 has neither FT, Ff, V nor DA, so all four values come from its parent. It has no
    // Kids either and is itself the one widget counted below.
    EXPECT_EQ(fields[0].flags, 4096);
    EXPECT_EQ(FieldValue(fields[0]), "shared");
    EXPECT_EQ(fields[0].defaultAppearance, "/Cour 9 Tf");
    EXPECT_EQ(fields[0].widgets.size(), 1u);
    EXPECT_EQ(fields[1].fullName, L"top.b");
    // Ff 0 on object 4 is an entry that is present, so it overrides the inherited 4096. Treating
    // zero as absent would give 4096 here.
    EXPECT_EQ(fields[1].flags, 0);
    EXPECT_EQ(FieldValue(fields[1]), "own");
    ASSERT_EQ(fields[1].widgets.size(), 1u);
    EXPECT_EQ(fields[1].widgets[0].GetObjID().number, 5u);
    EXPECT_EQ(fields[2].fullName, L"box");
    EXPECT_EQ(fields[2].type, F::Button);
    EXPECT_EQ(FieldValue(fields[2]), "/Yes");
    // Object 6 has no DA and no parent to take one from. The fields under object 2 do not get this
    // far, since the nearer /Cour 9 Tf wins.
    EXPECT_EQ(fields[2].defaultAppearance, "/Helv 12 Tf 0 g") << "the form's default";

    // The same entries found upwards from a widget.
    const ADP::FieldEntry up = ADP::ResolveField(At<F>(doc, 5), &problems);
    // From 5 the way goes through Parent to 4 and then to 2: the value is found on 4, which ends
    // the search for it before the shared one on 2, while the type and the appearance are found
    // only on 2.
    EXPECT_EQ(up.type, F::TextField);
    EXPECT_EQ(FieldValue(up), "own");
    EXPECT_EQ(up.defaultAppearance, "/Cour 9 Tf");
}

TEST(AdpFormField, CyclesInTheTreeEndTheWalkAndTheRestOpens)
{
    // Objects 2 and 3 are each the parent and a kid of the other. On the way down the second visit
    // to 2 is cut off, but the other kid of 3, the leaf, must still be listed, and so must field 5
    // after the loop.
    TextStore doc({
        {1, "<< /Fields [2 0 R 5 0 R] >>"},
        {2, "<< /T (loop) /FT /Tx /Parent 3 0 R /Kids [3 0 R] >>"},
        {3, "<< /T (inner) /Parent 2 0 R /Kids [2 0 R 4 0 R] >>"},
        {4, "<< /T (leaf) /Parent 3 0 R /V (x) >>"},
        {5, "<< /T (ok) /FT /Ch /V (y) >>"},
    });
    using F = ADP::Dictionary_InteractiveForm_Field;
    Bast::Errors problems;
    const auto fields = ADP::ListTerminalFields(At<ADP::Dictionary_InteractiveForm>(doc, 1), &problems);
    ASSERT_EQ(fields.size(), 2u);
    // Each name of the loop occurs once, and the type Tx is still inherited from 2 across it. The
    // cycle is reported in problems and does not cost the caller the fields that were found.
    EXPECT_EQ(fields[0].fullName, L"loop.inner.leaf");
    EXPECT_EQ(fields[0].type, F::TextField);
    EXPECT_EQ(fields[1].fullName, L"ok");
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.LastCode(), "Varn::ERR_PDF_STRUCTURE");

    // A list of its own, so that the error seen below can only come from the way upwards.
    Bast::Errors up;
    const ADP::FieldEntry entry = ADP::ResolveField(At<F>(doc, 3), &up);
    // Object 3 has no FT. Its parent 2 supplies Tx, and the parent of 2 is 3 again, where the
    // search has to stop.
    EXPECT_EQ(entry.type, F::TextField);
    ASSERT_FALSE(up.empty()) << "the Parent cycle is reported";
    EXPECT_EQ(up.LastCode(), "Varn::ERR_PDF_STRUCTURE");
}

TEST(AdpFormField, ValuesOfEachKindFillTheirOwnMember)
{
    TextStore doc({
        {1, "<< /FT /Tx /V 2 0 R /DV (d) >>"},
        {2, "(by reference)"},
        {3, "<< /FT /Sig /V 4 0 R >>"},
        {4, "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 5] /Contents <00> >>"},
        {5, "<< /FT /Btn /V /Off /Opt [(a) [(b) (B)]] >>"},
        {6, "<< /FT /Ch /V [(x) (y)] /I [0 1] >>"},
        {7, "<< /Subtype /Link /Rect [0 0 1 1] >>"},
    });
    using F = ADP::Dictionary_InteractiveForm_Field;
    const Field text = At<F>(doc, 1);
    // The value is one of several kinds, and just the kind that fits may answer. V is a reference
    // here, so the kind is that of object 2, the string it leads to.
    EXPECT_TRUE(text->value.Holds<ADP::TextString>());
    EXPECT_FALSE(text->value.Holds<ADP::Name>());
    EXPECT_FALSE(text->value.Holds<F::TextList>());
    EXPECT_FALSE(text->value.Holds<ADP::Dictionary_Signature>());
    ASSERT_TRUE(text->value.Get<ADP::TextString>());
    EXPECT_EQ(text->value.Get<ADP::TextString>()->text, L"by reference");
    ASSERT_TRUE(text->defaultValue.Get<ADP::TextString>());
    EXPECT_EQ(text->defaultValue.Get<ADP::TextString>()->text, L"d");
    const Field sig = At<F>(doc, 3);
    // A dictionary as V is taken as a signature.
    EXPECT_TRUE(sig->value.Holds<ADP::Dictionary_Signature>());
    EXPECT_FALSE(sig->value.Holds<ADP::TextString>());
    EXPECT_FALSE(sig->value.Holds<ADP::Name>());
    ASSERT_TRUE(sig->value.Get<ADP::Dictionary_Signature>());
    EXPECT_EQ(sig->value.Get<ADP::Dictionary_Signature>()->filter, "Adobe.PPKLite");
    const Field button = At<F>(doc, 5);
    ASSERT_TRUE(button->value.Get<ADP::Name>());
    EXPECT_EQ(button->value.Get<ADP::Name>()->value, "Off");
    ASSERT_TRUE(button->options);
    ASSERT_EQ(button->options->items.size(), 2u);
    // An option is either a plain text, held in first, or a pair of export value and shown text,
    // held in second: (a) is the one and [(b) (B)] the other.
    EXPECT_TRUE(button->options->items[0].first);
    EXPECT_TRUE(button->options->items[1].second);
    const Field choice = At<F>(doc, 6);
    ASSERT_TRUE(choice->value.Get<F::TextList>());
    EXPECT_EQ(choice->value.Get<F::TextList>()->items.size(), 2u);
    EXPECT_EQ(choice->selected, (std::vector<std::int32_t>{0, 1}));
    // A link annotation cannot be opened as a field. The access stands inside the lambda because
    // the error is thrown and CodeOf turns it into its code.
    EXPECT_EQ(CodeOf([&] { (void)At<F>(doc, 7)->fieldType; }), "Varn::ERR_PDF_SYNTAX");
    // Reading all these members must not change what is written: object 1, for instance, keeps V
    // as the reference 2 0 R and not as the string behind it. Object 7 is left out because it does
    // not open.
    for (std::uint64_t n : {1, 3, 5, 6}) EXPECT_EQ(ToText(*At<F>(doc, n)->Serialize()), ToText(*doc.Get(n))) << n;
}

TEST(AdpFormField, AMergedFieldAndWidgetIsOneObjectSeenThroughBothClasses)
{
    // Object 4 is named both in the Annots of the page and in the Fields of the form, and it has
    // entries of both kinds: FT, T and V of a field, Rect, Border, C and MK of a widget.
    TextStore doc({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>"},
        {4, "<< /FT /Tx /T (name) /V (old) /Subtype /Widget /Rect [0 0 100 20] /Border [0 0 2] /C [1 0 0]"
            " /MK << /BG [1 1 1] >> /P 3 0 R >>"},
    });
    ADP::Document& d = doc;
    const auto page = At<ADP::Dictionary_Page>(doc, 3);
    const auto catalog = At<ADP::Dictionary_Catalog>(doc, 1);
    ASSERT_TRUE(page->annots);
    const Field fromPage = page->annots->items.at(0).first;
    ASSERT_TRUE(fromPage);
    const Field fromForm = catalog->acroForm->fields->items.at(0);
    // All that follows rests on this: a change made through one handle is seen through the other,
    // and the SetModified on fromForm also covers the rotation that is set through fromPage.
    ASSERT_EQ(fromPage.GetRep(), fromForm.GetRep()) << "one record";
    fromForm.SetModified();
    fromForm->value.Get<ADP::TextString>()->text = L"new";
    EXPECT_EQ(fromPage->value.Get<ADP::TextString>()->text, L"new");
    fromPage->characteristics->rotation = 90;
    // The document hands out the object with the typed changes in it, so no explicit Serialize is
    // needed before looking at the text.
    const COS::ObjectPtr state = d.GetCOSObject(COS::ObjID(4, 0));
    const std::string written = ToText(*state);
    EXPECT_NE(written.find("/V (new)"), std::string::npos) << written;
    EXPECT_NE(written.find("/R 90"), std::string::npos) << written;
    EXPECT_NE(written.find("/Border [ 0 0 2 ]"), std::string::npos) << written;
    EXPECT_NE(written.find("/C [ 1 0 0 ]"), std::string::npos) << written;
    // The source has no Type, and changing other entries must not bring one in. A widget made anew
    // does get one, as the last test shows.
    EXPECT_EQ(written.find("/Type"), std::string::npos) << "nothing added: " << written;
}

// The form's own entries: a negative SigFlags is its unsigned 32-bit value,
// a Fields element of another subtype is an empty handle in its place, and
// XFA is one stream or packets paired two by two (a pair with a wrong half
// and an odd last element are left out).
TEST(AdpFormField, TheFormReadsSigFlagsFieldsAndXfaInTheirForms)
{
    // XFA has seven elements, taken two by two: template with stream 3, then 5 with (x), which is
    // dropped, then datasets with stream 4, and last (odd), which has no partner. Two packets
    // remain.
    TextStore doc({
        {1, "<< /Fields [2 0 R << /Subtype /Link >>] /SigFlags -1 "
            "/XFA [(template) 3 0 R 5 (x) (datasets) 4 0 R (odd)] >>"},
        {2, "<< /T (a) /FT /Tx >>"},
        {3, StreamText("", "t")},
        {4, StreamText("", "d")},
        {5, "<< /XFA 3 0 R /SigFlags 3 /NeedAppearances 7 >>"},
        {6, "<< /XFA 7 0 R /Fields 8 0 R >>"},
        {7, "[(template) 3 0 R]"},
        {8, "[2 0 R]"},
    });
    const Form form = At<ADP::Dictionary_InteractiveForm>(doc, 1);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->sigFlags, 0xFFFFFFFFu);
    ASSERT_TRUE(form->fields);
    // The size stays 2 because positions are kept, so code that goes over the items has to test
    // each handle before using it.
    ASSERT_EQ(form->fields->items.size(), 2u);
    EXPECT_TRUE(form->fields->items[0]);
    EXPECT_FALSE(form->fields->items[1]) << "a link is no field";
    const auto packets = form->xfa.Get<ADP::Dictionary_InteractiveForm::XFAPackets>();
    ASSERT_TRUE(packets);
    ASSERT_EQ(packets->items.size(), 2u);
    EXPECT_EQ(Bast::U16ToU8(packets->items[0].first->text), "template");
    EXPECT_EQ(Bast::U16ToU8(packets->items[1].first->text), "datasets");
    // The stream and the packets exclude each other: asking for the kind that is not there gives
    // an empty handle.
    EXPECT_FALSE(form->xfa.Get<ADP::Stream>());

    const Form other = At<ADP::Dictionary_InteractiveForm>(doc, 5);
    ASSERT_TRUE(other);
    // Objects 5 and 6 both give XFA as a reference. What it leads to decides the kind: a stream
    // here, an array of packets for object 6.
    EXPECT_TRUE(other->xfa.Get<ADP::Stream>());
    EXPECT_FALSE(other->xfa.Get<ADP::Dictionary_InteractiveForm::XFAPackets>());
    EXPECT_FALSE(other->needAppearances) << "a number is no boolean";
    EXPECT_EQ(other->sigFlags, 3u);

    // Both given by reference: the packets and the fields are read through it.
    const Form indirect = At<ADP::Dictionary_InteractiveForm>(doc, 6);
    ASSERT_TRUE(indirect);
    EXPECT_FALSE(indirect->xfa.Get<ADP::Stream>());
    const auto referred = indirect->xfa.Get<ADP::Dictionary_InteractiveForm::XFAPackets>();
    ASSERT_TRUE(referred);
    EXPECT_EQ(referred->items.size(), 1u);
    ASSERT_TRUE(indirect->fields);
    EXPECT_EQ(indirect->fields->items.size(), 1u);
}

// Fields is required of a form: one written without it, new or read without
// it, gets an empty array; one that has it keeps it as it is.
TEST(AdpFormField, TheFormAlwaysWritesFields)
{
    TextStore doc({
        {1, "<< /DA (/Helv 0 Tf 0 g) >>"},
        {2, "<< /DA (x) /Fields [3 0 R] >>"},
        {3, "<< /T (a) /FT /Tx >>"},
    });
    // This form belongs to no document and nothing was set on it, so whatever is written comes
    // from Serialize itself.
    ADP::Dictionary_InteractiveForm fresh;
    const COS::ObjectPtr written = fresh.Serialize();
    EXPECT_EQ(Entry(written, "Fields"), "[ ]");
    // Has to be an ASSERT: with an empty dictionary the next line would dereference the end
    // iterator.
    ASSERT_GT(written->GetDictionary().Count(), 0u);
    EXPECT_EQ(written->GetDictionary().begin()->key, "Fields");

    ADP::Dictionary_InteractiveForm without(doc, doc.Get(1));
    // A change to another member makes the form differ from what was read. Fields is added and DA
    // must come through as it was.
    without.needAppearances = true;
    const COS::ObjectPtr changed = without.Serialize();
    EXPECT_EQ(Entry(changed, "Fields"), "[ ]");
    EXPECT_EQ(Entry(changed, "NeedAppearances"), "true");
    EXPECT_EQ(Entry(changed, "DA"), "(/Helv 0 Tf 0 g)");

    ADP::Dictionary_InteractiveForm with(doc, doc.Get(2));
    EXPECT_EQ(Entry(with.Serialize(), "Fields"), "[ 3 0 R ]");
}

// NeedAppearances cleared after it was read is written as no flag at all;
// what the file held is written back as read while the member keeps it.
TEST(AdpFormField, TheFormWritesNeedAppearancesClearedAsNone)
{
    TextStore doc({
        {1, "<< /Fields [] /NeedAppearances true >>"},
        {2, "<< /Fields [] /NeedAppearances false >>"},
        {3, "<< /Fields [] /NeedAppearances 7 >>"},
        {4, "<< /Fields [] /NeedAppearances 5 0 R >>"},
        {5, "true"},
    });
    // Each row names an object, whether the flag is cleared after reading, and the text expected.
    // Object 4 shows both sides: its reference leads to true, so clearing is a change and removes
    // the entry, while without it the reference itself is written back. Object 3 reads as false,
    // yet the 7 stays because the member was not changed.
    const struct {
        int object;
        bool clear;
        const char* written;
    } cases[] = {
        {1, true, "none"}, {1, false, "true"}, {2, false, "false"},
        {3, false, "7"},   {4, true, "none"},  {4, false, "5 0 R"},
    };
    for (const auto& c : cases) {
        ADP::Dictionary_InteractiveForm form(doc, doc.Get(c.object));
        // Clearing is a change only where the flag was read as true, which holds for objects 1 and
        // 4. With 2 and 3 the member is false already.
        if (c.clear) form.needAppearances = false;
        EXPECT_EQ(Entry(form.Serialize(), "NeedAppearances"), c.written) << c.object << " " << c.clear;
    }
}

TEST(AdpFormField, TheWalkReachesFieldsFromTheForm)
{
    // Field 2 is named in both Fields and CO. The font is reached through the direct dictionaries
    // DR and Font, and the action through the AA of the field.
    TextStore doc({
        {1, "<< /Fields [2 0 R] /CO [2 0 R] /DR << /Font << /Helv 4 0 R >> >> /NeedAppearances true >>"},
        {2, "<< /T (f) /FT /Tx /Kids [3 0 R] /AA << /K 5 0 R >> >>"},
        {3, "<< /Parent 2 0 R /Subtype /Widget /Rect [0 0 1 1] >>"},
        {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {5, "<< /S /JavaScript /JS (1;) >>"},
    });
    ADP::TypedWalk walk(doc);
    walk.Reach(At<ADP::Dictionary_InteractiveForm>(doc, 1));
    walk.Run();
    EXPECT_FALSE(walk.Failed());
    std::map<std::uint64_t, std::string> classes;
    // The lookups below use operator[], so an object the walk missed gives an empty name and a
    // failed comparison instead of an exception.
    for (const auto& [id, entry] : walk.Reached()) classes[id.number] = entry.className;
    EXPECT_EQ(classes[2], "Dictionary_InteractiveForm_Field");
    // Object 3 has no FT and no T, just a Parent and the entries of a widget, and is still walked
    // with the class of a field.
    EXPECT_EQ(classes[3], "Dictionary_InteractiveForm_Field");
    EXPECT_EQ(classes[4], "Dictionary_Font");
    EXPECT_EQ(classes[5], "Dictionary_Action");
    EXPECT_TRUE(At<ADP::Dictionary_InteractiveForm>(doc, 1)->needAppearances);
}

// The widget entries read as their kind says, and the forms a reader meets
// in files that are taken rather than refused (each written back as read).
TEST(AdpFormField, WidgetFlagsTemplatesAndTolerantForms)
{
    using F = ADP::Dictionary_InteractiveForm_Field;
    // The corners are given in the wrong order on purpose of the rectangle check: from [100 200 50
    // 20] NormalizedRect gives the smaller x and y first, {50, 20, 100, 200}, in every case.
    const std::string w = "/Subtype /Widget /Rect [100 200 50 20] ";
    // Flags are the low 32 bits of the number: -4 gives 0xFFFFFFFC, and -4294967296, which is
    // -2^32, gives 0. Both are still written as read. An unknown highlight mode such as Q reads as
    // the default 1 and also keeps its text. The template differs: an unknown name, or a string in
    // place of a name, is read as Gray and written as /Gray.
    const struct {
        const char* entries;
        std::uint32_t flags;
        F::APTemplate look;
        std::int32_t highlight;
        const char* written;  // a key's text in the written dictionary, or null
    } cases[] = {
        {"/F 4", 4, F::NoTemplate, 1, "/F 4"},
        {"/F -4", 0xFFFFFFFCu, F::NoTemplate, 1, "/F -4"},
        {"/F -4294967296", 0, F::NoTemplate, 1, "/F -4294967296"},
        {"/CorvAPTemplate /LightGray", 0, F::LightGray, 1, "/CorvAPTemplate /LightGray"},
        {"/CorvAPTemplate /Blue", 0, F::Gray, 1, "/CorvAPTemplate /Gray"},
        {"/CorvAPTemplate (DarkGray)", 0, F::Gray, 1, "/CorvAPTemplate /Gray"},
        {"/H /P", 0, F::NoTemplate, 3, "/H /P"},
        {"/H /Q", 0, F::NoTemplate, 1, "/H /Q"},
        {"/Type /Widget", 0, F::NoTemplate, 1, "/Type /Widget"},
        {"/FT /Xx /Kids 2 0 R", 0, F::NoTemplate, 1, "/Kids 2 0 R"},
        {"/Kids []", 0, F::NoTemplate, 1, "/Kids [ ]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        // A new document for each case. Objects 2 and 3 matter only to the case whose Kids is a
        // reference.
        TextStore doc({{1, "<< " + w + c.entries + " >>"}, {2, "[3 0 R]"}, {3, "<< /T (k) /Parent 1 0 R >>"}});
        const Field field = At<F>(doc, 1);
        EXPECT_EQ(field->annotationFlags, c.flags);
        EXPECT_EQ(field->apTemplate, c.look);
        EXPECT_EQ(field->highlight, c.highlight);
        EXPECT_EQ(field->NormalizedRect(), (std::array<double, 4>{50, 20, 100, 200}));
        const std::string written = ToText(*field->Serialize());
        // A search for a part of the text, so each case names just the entry it is about.
        EXPECT_NE(written.find(c.written), std::string::npos) << written;
    }
}

// A field whose kids were all removed is written without Kids, so that it
// reads back as a terminal field; an empty Kids read as such is left alone.
TEST(AdpFormField, KidsEmptiedAreNotWritten)
{
    using F = ADP::Dictionary_InteractiveForm_Field;
    // Two ways to have no kids: object 1 loses its one kid after reading, object 3 has an empty
    // array in the file.
    TextStore doc({
        {1, "<< /T (a) /FT /Btn /Kids [2 0 R] /V /Off >>"},
        {2, "<< /Parent 1 0 R /Subtype /Widget /Rect [0 0 10 10] >>"},
        {3, "<< /T (b) /Kids [] >>"},
    });
    const Field parent = At<F>(doc, 1);
    // Written once before the change, to show that Kids is there as long as the list is not empty.
    EXPECT_NE(ToText(*parent->Serialize()).find("/Kids [ 2 0 R ]"), std::string::npos);
    parent.SetModified();
    // The list is emptied but the member stays set, so Serialize has to look at the items and not
    // just at whether there is a list. V must survive the change.
    parent->kids->items.clear();
    const std::string written = ToText(*parent->Serialize());
    EXPECT_EQ(written.find("/Kids"), std::string::npos) << written;
    EXPECT_NE(written.find("/V /Off"), std::string::npos) << written;
    // Here the array was empty when read and nothing was changed, so it is written back.
    EXPECT_NE(ToText(*At<F>(doc, 3)->Serialize()).find("/Kids [ ]"), std::string::npos);
}

// A widget made anew writes what an annotation needs: Type Annot before its
// Subtype, its Rect (zeros when none was given) and its highlighting mode,
// the default I included. A new field that is no widget gets none of them.
TEST(AdpFormField, ANewWidgetWritesTypeRectAndHighlight)
{
    using F = ADP::Dictionary_InteractiveForm_Field;
    // Built without a document, so no entry can come from a file. Type is never set below: it
    // follows from the subtype Widget.
    F widget;
    widget.fieldType = "Tx";
    widget.partialName = L"name";
    widget.subtype = "Widget";
    // The whole text is compared, so the order of the keys counts, and so does the space ToText
    // leaves at the end.
    EXPECT_EQ(ToText(*widget.Serialize()), "<< /FT /Tx /T (name) /Type /Annot /Subtype /Widget /Rect [ 0 0 0 0 ] /H /I >> ");
    widget.highlight = F::HighlightPush;
    widget.apTemplate = F::DarkGray;
    const std::string pushed = ToText(*widget.Serialize());
    // The template follows directly after H, and it appears only now that one is set: the text
    // above has none.
    EXPECT_NE(pushed.find("/H /P /CorvAPTemplate /DarkGray"), std::string::npos) << pushed;
    F field;
    field.partialName = L"group";
    // Without a subtype the field is no widget, so Type, Rect and H stay away and the one entry
    // that was set is all that is written.
    EXPECT_EQ(ToText(*field.Serialize()), "<< /T (group) >> ");
}

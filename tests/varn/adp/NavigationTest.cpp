/*
 * Builds small PDF documents in memory from a table of object numbers and object texts, reads
 * typed navigation objects from them, and checks the members, the error codes and the text they
 * serialize to. A typical test constructs an object straight from its parsed source, or through a
 * reference that resolves to a handle, compares its fields, and serializes it untouched to show
 * that the source comes back. It then edits a field and serializes again, so the untouched check
 * has to come before the edit. Expected texts are mostly parsed through a second store, which
 * gives both sides of a comparison the same spacing. Objects with cyclic links are also passed to
 * the list functions, which must end and name an object once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "tests/varn/adp/RewriteTestUtil.h"
#include "varn/adp/Action.h"
#include "varn/adp/FileSpec.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/DocInfo.h"
#include "varn/adp/NameTree.h"
#include "varn/adp/OptionalContent.h"
#include "varn/adp/Outline.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Walk.h"
#include "varn/cos/TextString.h"

using namespace AdpTest;
using Tavro::Test::kNone;

namespace navigation_test {


// Makes a reference to object n, generation 0, and resolves it to a typed handle through the
// document. When the class refuses the object the result is an empty handle and not an exception,
// as the action test shows with the same call on an object of the wrong Type. Tests that
// dereference the result therefore depend on the object being readable.
template <class T>
H<T> Handle(TextStore& doc, std::uint64_t n)
{
    return ADP::GetSwapablePtr<T>(doc, COS::NewObject(COS::ObjID(n, 0)), false);
}

}  // namespace navigation_test

using namespace navigation_test;

// Runs a table of destination arrays through three stages: read and compare the members, serialize
// untouched, then change one coordinate and serialize again. The third stage shows that an edit
// rewrites the array in the same fit type and with the same kind of page element, be it a
// reference, a number or null.
TEST(AdpNavigation, EveryDestinationFormReadsAndWritesBackInItsForm)
{
    using F = ADP::Destination::FitType;
    using P = ADP::Destination::PageForm;
    // NaN is what left and top hold when the array gives null or leaves the operand out, so that
    // an absent coordinate differs from a real 0. Right, bottom and zoom hold 0 instead: "/XYZ 100
    // null 0" reads as left 100, top NaN, zoom 0.
    const double u = std::nan("");
    // The expected coordinates stand in the order left, top, right, bottom, while a FitR array
    // lists left, bottom, right, top. So "/FitR 1 2 3 4" is expected as 1, 4, 3, 2, and setting
    // top to 9 changes the last operand, giving "/FitR 1 2 3 9".
    const struct {
        const char* text;
        P form;
        std::int32_t number;
        F fit;
        double left, top, right, bottom, zoom;
        const char* rewritten;  // after a change of zoom to 2 (XYZ) or of top to 9 (others)
    } cases[] = {
        {"[7 0 R /XYZ]", P::Object, 0, F::XYZ, u, u, 0, 0, 0, "[7 0 R /XYZ null null 2]"},
        {"[7 0 R /XYZ 100 null 0]", P::Object, 0, F::XYZ, 100, u, 0, 0, 0, "[7 0 R /XYZ 100 null 2]"},
        {"[7 0 R /XYZ null 700 1.5]", P::Object, 0, F::XYZ, u, 700, 0, 0, 1.5, "[7 0 R /XYZ null 700 2]"},
        {"[7 0 R /Fit]", P::Object, 0, F::Fit, u, u, 0, 0, 0, "[7 0 R /Fit]"},
        {"[7 0 R /FitH 500]", P::Object, 0, F::FitH, u, 500, 0, 0, 0, "[7 0 R /FitH 9]"},
        {"[7 0 R /FitH null]", P::Object, 0, F::FitH, u, u, 0, 0, 0, "[7 0 R /FitH 9]"},
        {"[7 0 R /FitV 30]", P::Object, 0, F::FitV, 30, u, 0, 0, 0, "[7 0 R /FitV 30]"},
        {"[7 0 R /FitR 1 2 3 4]", P::Object, 0, F::FitR, 1, 4, 3, 2, 0, "[7 0 R /FitR 1 2 3 9]"},
        {"[7 0 R /FitB]", P::Object, 0, F::FitB, u, u, 0, 0, 0, "[7 0 R /FitB]"},
        {"[7 0 R /FitBH 8]", P::Object, 0, F::FitBH, u, 8, 0, 0, 0, "[7 0 R /FitBH 9]"},
        {"[7 0 R /FitBV null]", P::Object, 0, F::FitBV, u, u, 0, 0, 0, "[7 0 R /FitBV null]"},
        // Another document's page: a number from 0, kept as a number.
        {"[0 /Fit]", P::Number, 0, F::Fit, u, u, 0, 0, 0, "[0 /Fit]"},
        {"[3 /FitH 500]", P::Number, 3, F::FitH, u, 500, 0, 0, 0, "[3 /FitH 9]"},
        {"[null /XYZ 1 2 0]", P::Null, 0, F::XYZ, 1, 2, 0, 0, 0, "[null /XYZ 1 2 2]"},
    };
    for (const auto& c : cases) {
        // Object 7 is the page that the reference forms name. The number and null forms leave it
        // unused, but keeping it in the store lets one fixture serve the whole table.
        TextStore doc({{1, c.text}, {7, "<< /Type /Page /MediaBox [0 0 10 10] >>"}});
        const COS::ObjectPtr source = doc.Get(1);
        ADP::Destination d(doc, source);
        EXPECT_EQ(d.pageForm, c.form) << c.text;
        EXPECT_EQ(d.pageNumber, c.number) << c.text;
        EXPECT_EQ(d.fitType, c.fit) << c.text;
        // NaN compares unequal to itself, so a plain == would fail for each absent coordinate. The
        // helper counts two NaNs as equal and otherwise compares exactly.
        auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        EXPECT_TRUE(same(d.left, c.left) && same(d.top, c.top) && same(d.right, c.right) &&
                    same(d.bottom, c.bottom) && same(d.zoom, c.zoom))
            << c.text;
        // The page handle is compared just for the reference form, because a destination that
        // gives a number or null has no page object whose number could be checked.
        if (c.form == P::Object) {
            EXPECT_EQ(d.page.GetObjID(), COS::ObjID(7, 0)) << c.text;
        }
        // Has to run before the edit below, since it proves that an untouched destination keeps
        // its operands as they were, for example "[7 0 R /XYZ]" without added nulls. The
        // comparison is with the parsed source and not with the literal, because ToText puts in
        // its own spacing.
        EXPECT_EQ(ToText(*d.Serialize()), ToText(*source)) << "unchanged: as read: " << c.text;
        // Zoom is the third XYZ operand, so writing it into an array that had none forces nulls
        // into the two places before it: "[7 0 R /XYZ]" becomes "[7 0 R /XYZ null null 2]". The
        // fit types without a top, such as Fit and FitV, are left unedited and must serialize the
        // same a second time.
        if (c.fit == F::XYZ) {
            d.zoom = 2;
        } else if (c.fit == F::FitH || c.fit == F::FitBH || c.fit == F::FitR) {
            d.top = 9;
        }
        // The expected text is parsed and printed by the same code as the result, so a difference
        // in white space between literal and output cannot fail the test.
        TextStore expected({{1, c.rewritten}});
        EXPECT_EQ(ToText(*d.Serialize()), ToText(*expected.Get(1))) << c.text;
    }
}

// A faulty destination raises a syntax error when it is constructed directly. The same fault
// inside an outline item must not cost the reader the whole item: the item still constructs, its
// destination stays empty, and the faulty value is written back.
TEST(AdpNavigation, BadDestinationsAreRefusedAndKeptByTheirHolder)
{
    // The faults in turn: an operand too many for Fit, one too many for XYZ, one too few for FitR,
    // a fit name in the wrong case, a string as coordinate, no fit type, a string as page, a
    // negative page number, and a reference where the fit name belongs.
    for (const char* bad : {"[7 0 R /Fit 0]", "[7 0 R /XYZ 1 2 3 4]", "[7 0 R /FitR 1 2 3]", "[7 0 R /fit]",
                            "[7 0 R /FitH (x)]", "[7 0 R]", "[(p) /Fit]", "[-1 /Fit]", "[7 0 R 8 0 R]"}) {
        // The bad array appears twice, alone as object 1 for the direct construction and inline in
        // object 2 as the Dest of an outline item.
        TextStore doc({{1, bad}, {2, std::string("<< /Title (t) /Dest ") + bad + " >>"}, {7, "<< /Type /Page >>"}});
        EXPECT_EQ(CodeOf([&] { ADP::Destination(doc, doc.Get(1)); }), "Varn::ERR_PDF_SYNTAX") << bad;
        // Constructed outside CodeOf, so an exception that escaped from the item would fail the
        // test here.
        ADP::Dictionary_Outline item(doc, doc.Get(2));
        EXPECT_FALSE(item.dest) << bad;
        EXPECT_EQ(ToText(*item.Serialize()), ToText(*doc.Get(2))) << "kept as read: " << bad;
    }
    // A first element that is neither a page nor null nor a number fails as a
    // page number; every other fault fails in the destination itself.
    {
        // Compares the recorded function as well as the code, since the code is the same in the
        // four cases. In "[/P /Fit]" the name is tried as a page number and fails in GetInteger,
        // while "[7 0 R /fit]" gets past the page and fails in the destination's own constructor.
        TextStore doc({{1, "[(p) /Fit]"}, {2, "[<< /Type /Annot >> /Fit]"}, {3, "[7 0 R /fit]"}, {4, "[/P /Fit]"}});
        const std::pair<int, const char*> cases[] = {{1, "Corvane::Varn::ADP::GetInteger"},
                                                     {2, "Corvane::Varn::ADP::GetInteger"},
                                                     {3, "Corvane::Varn::ADP::Destination::Destination"},
                                                     {4, "Corvane::Varn::ADP::GetInteger"}};
        for (const auto& [number, function] : cases) {
            const int n = number;  // (the sanitizer build's compiler lets no lambda take a structured binding)
            Corvane::Bast::Errors raised;
            EXPECT_EQ(CodeOf([&] { ADP::Destination(doc, doc.Get(n)); }, &raised), "Varn::ERR_PDF_SYNTAX") << n;
            // Calling back() on an empty list is undefined, so the test has to stop here if
            // nothing was recorded. The last entry is the one that names the function where the
            // fault was found.
            ASSERT_FALSE(raised.empty()) << n;
            EXPECT_STREQ(raised.back().function, function) << n;
        }
    }
    // A link to an object that is no page reads, and the walk does not fail on it.
    TextStore doc({{1, "[5 0 R /Fit]"}, {5, "<< /Type /Annot /Subtype /Link >>"}});
    // The destination takes the reference without testing what it points to, so an annotation in
    // the page's place still gives a handle that carries the object number 5.
    const auto dest = Handle<ADP::Destination>(doc, 1);
    ASSERT_TRUE(dest);
    EXPECT_EQ(dest->page.GetObjID(), COS::ObjID(5, 0));
    ADP::TypedWalk walk(doc);
    walk.Reach(dest);
    walk.Run();
    EXPECT_FALSE(walk.Failed());
    // One object is recorded although two are involved, so the destination and the annotation it
    // points to are not both counted as reached.
    EXPECT_EQ(walk.Reached().size(), 1u);
}

TEST(AdpNavigation, ActionsHoldEachFormOfTheirKeys)
{
    // Objects 1, 2 and 3 form a cycle through Next, and the list in object 2 also contains the
    // number 9, which is no action. Objects 6 and 8 are refused, the first for its unknown S and
    // the second for its Type. Object 10 gives its D through a reference to a string.
    TextStore doc({{1, "<< /S /GoTo /D [7 0 R /Fit] /Next 2 0 R >>"},
                   {2, "<< /Type /Action /S /GoToR /F (other.pdf) /D [2 /XYZ null null 0] /Next [3 0 R 1 0 R 9] >>"},
                   {3, "<< /S /URI /URI (https://example.org/) /Next 1 0 R >>"},
                   {4, "<< /S /GoTo /D /chapter >>"},
                   {5, "<< /S /Launch /F << /Type /Filespec /F (a.exe) /UF (a.exe) >> >>"},
                   {6, "<< /S /Frobnicate >>"},
                   {7, "<< /Type /Page >>"},
                   {8, "<< /Type /Annot /S /URI >>"},
                   {10, "<< /S /GoTo /D 11 0 R /Private 1 >>"},
                   {11, "(named)"}});
    ADP::Dictionary_Action goTo(doc, doc.Get(1));
    EXPECT_EQ(goTo.type, ADP::Dictionary_Action::GoTo);
    // The destination member holds one of several alternatives. Holds<T> asks whether T is the one
    // in use, and Get<T> gives an empty result when another one is, which is why the tests assert
    // on Get before they dereference it.
    ASSERT_TRUE(goTo.destination.Holds<ADP::Destination>());
    EXPECT_TRUE(goTo.next.Holds<ADP::Dictionary_Action>());
    // A single Next is kept as an action and not turned into a list with one item, so it can be
    // written back in the form it had.
    EXPECT_FALSE(goTo.next.Holds<ADP::Dictionary_Action::ActionList>());

    ADP::Dictionary_Action remote(doc, doc.Get(2));
    EXPECT_EQ(remote.type, ADP::Dictionary_Action::GoToR);
    ASSERT_TRUE(remote.file.Get<ADP::StringForm>());
    EXPECT_EQ(*remote.file.Get<ADP::StringForm>(), "other.pdf") << "the string form of a file specification";
    EXPECT_FALSE(remote.file.Get<ADP::Dictionary_FileSpecification>());
    const auto remoteDestination = remote.destination.Get<ADP::Destination>();
    ASSERT_TRUE(remoteDestination);
    EXPECT_EQ(remoteDestination->pageForm, ADP::Destination::PageForm::Number);
    EXPECT_EQ(remoteDestination->pageNumber, 2) << "counted from 0";
    const auto remoteNext = remote.next.Get<ADP::Dictionary_Action::ActionList>();
    ASSERT_TRUE(remoteNext);
    // The number 9 is counted too. Refused elements keep a slot in the list, which lets the
    // serialized array return them in their old position.
    EXPECT_EQ(remoteNext->items.size(), 3u);
    // The handle refers to the destination that the action itself holds, so this edit shows up
    // when the action is serialized below. Going from XYZ to Fit also drops the three operands.
    remoteDestination->fitType = ADP::Destination::FitType::Fit;
    const COS::ObjectPtr out = remote.Serialize();
    EXPECT_EQ(ToText(*out->GetDictionary().Get("D")), "[ 2 /Fit ] ") << "still a number, not a reference";
    EXPECT_EQ(ToText(*out->GetDictionary().Get("F")), "(other.pdf) ");
    EXPECT_EQ(ToText(*out->GetDictionary().Get("Next")), "[ 3 0 R 1 0 R 9 ] ") << "the refused element in place";

    EXPECT_EQ(ADP::Dictionary_Action(doc, doc.Get(3)).uri, "https://example.org/");
    ADP::Dictionary_Action named(doc, doc.Get(4));
    ASSERT_TRUE(named.destination.Get<ADP::NameForm>());
    EXPECT_EQ(*named.destination.Get<ADP::NameForm>(), "chapter");
    ADP::Dictionary_Action launch(doc, doc.Get(5));
    ASSERT_TRUE(launch.file.Get<ADP::Dictionary_FileSpecification>());
    EXPECT_EQ(launch.file.Get<ADP::Dictionary_FileSpecification>()->DisplayName(), L"a.exe");
    // The reference in D is followed, so the member holds the string "named" from object 11.
    // Serializing still gives "11 0 R" and keeps the Private key, as the comparison with the
    // source shows.
    ADP::Dictionary_Action byReference(doc, doc.Get(10));
    ASSERT_TRUE(byReference.destination.Get<ADP::StringForm>());
    EXPECT_EQ(*byReference.destination.Get<ADP::StringForm>(), "named");
    EXPECT_FALSE(byReference.destination.Get<ADP::Destination>());
    EXPECT_EQ(ToText(*byReference.Serialize()), ToText(*doc.Get(10)));

    EXPECT_EQ(CodeOf([&] { ADP::Dictionary_Action(doc, doc.Get(6)); }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(CodeOf([&] { ADP::Dictionary_Action(doc, doc.Get(8)); }), "Varn::ERR_PDF_SYNTAX");
    // The same object that raises an error when constructed directly gives an empty handle here,
    // which is how links to unusable actions are read without failing their holder.
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Dictionary_Action>(doc, COS::NewObject(COS::ObjID(8, 0)), false));

    // 1 -> 2 -> [3 -> 1, 1]: each action once, in the order they run.
    const auto chain = ADP::ListActionChain(Handle<ADP::Dictionary_Action>(doc, 1));
    // The walk takes 1, then its Next 2, then 3 from the list of 2. The Next of 3 and the second
    // list element both lead back to 1, which is listed already, and the 9 adds nothing, so three
    // remain.
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].GetObjID(), COS::ObjID(1, 0));
    EXPECT_EQ(chain[1].GetObjID(), COS::ObjID(2, 0));
    EXPECT_EQ(chain[2].GetObjID(), COS::ObjID(3, 0));
}

// Covers two things on one outline: that listing ends in spite of cyclic links, and that the
// counts stay as read until UpdateOutlineCounts is called, even where they are wrong.
TEST(AdpNavigation, OutlineCyclesEndAndColourAndCountFollowTheRules)
{
    // Item 3 names item 2 as its Next, closing a ring among siblings, and item 4 names itself as
    // its First child. The root's Count of 7 does not fit the three items, so a recount can be
    // told apart from the value read.
    TextStore doc({{1, "<< /Type /Outlines /First 2 0 R /Last 3 0 R /Count 7 >>"},
                   {2, "<< /Title (One) /Parent 1 0 R /Next 3 0 R /First 4 0 R /Last 4 0 R /Count 1 /C [1 0 0] "
                       "/Dest [9 0 R /Fit] >>"},
                   {3, "<< /Title <FEFF00540077006F> /Parent 1 0 R /Prev 2 0 R /Next 2 0 R /C /Red /F 2 >>"},
                   {4, "<< /Title (One.one) /Parent 2 0 R /First 4 0 R /C [1 0] /Dest /named >>"},
                   {9, "<< /Type /Page >>"}});
    const auto root = Handle<ADP::Dictionary_Outline>(doc, 1);
    Corvane::Bast::Errors problems;
    const auto items = ADP::ListOutline(root, &problems);
    ASSERT_EQ(items.size(), 3u) << "the Next back to the first item and the item its own child end the walk";
    // The order is depth first: the child One.one comes between its parent One and the parent's
    // next sibling Two.
    EXPECT_EQ(items[0].item->title, L"One");
    EXPECT_EQ(items[1].item->title, L"One.one");
    EXPECT_EQ(items[1].depth, 1u);
    EXPECT_EQ(items[2].item->title, L"Two") << "UTF-16 title";
    // Links that lead back to an item seen before end the walk quietly and are not reported as
    // problems.
    EXPECT_TRUE(problems.empty());

    const auto one = items[0].item, two = items[2].item, sub = items[1].item;
    // A colour needs an array of three numbers. The two items below, with a name and with two
    // numbers, are read as having none, but their C must still be there when they are written.
    ASSERT_TRUE(one->color);
    EXPECT_EQ((*one->color)[0], 1);
    EXPECT_FALSE(two->color) << "C not an array is no colour";
    EXPECT_FALSE(sub->color) << "C of two numbers is no colour";
    EXPECT_EQ(two->flags, 2);
    ASSERT_TRUE(sub->dest.Get<ADP::NameForm>());
    EXPECT_EQ(*sub->dest.Get<ADP::NameForm>(), "named");
    EXPECT_EQ(ToText(*two->Serialize()), ToText(*doc.Get(3))) << "C kept as read";
    EXPECT_EQ(ToText(*sub->Serialize()), ToText(*doc.Get(4)));

    // Count as read until an edit recounts it.
    EXPECT_EQ(root->count, 7);
    EXPECT_EQ(ToText(*root->Serialize()), ToText(*doc.Get(1)));
    // The recount starts at the item given and reaches its ancestors: called on the child, it sets
    // One to 1 and the root to 3, replacing the 7.
    ADP::UpdateOutlineCounts(sub);
    EXPECT_EQ(root->count, 3) << "One (open), One.one below it, Two";
    EXPECT_EQ(one->count, 1);
    // A negative count marks the item as closed. The recount keeps the sign, and the root no
    // longer includes the hidden child: One and Two are visible, so it falls from 3 to 2.
    one->count = -1;  // closed
    ADP::UpdateOutlineCounts(one);
    EXPECT_EQ(one->count, -1);
    EXPECT_EQ(root->count, 2);
    EXPECT_EQ(root->Serialize()->GetDictionary().Get("Count")->Text(), "2");
}

// A new item writes only what it was given; each Dest form reads into its
// own alternative, a dictionary into none (and stays as read).
TEST(AdpNavigation, NewOutlineItemsWriteWhatTheyAreGivenAndDestFormsReadApart)
{
    // Five forms of Dest: an explicit array, a name, a string, a reference to a string, and a
    // dictionary. The titles differ so that a mismatch is easy to place.
    TextStore doc({{1, "<< /Title (a) /Dest [9 0 R /Fit] >>"},
                   {2, "<< /Title (b) /Dest /chap1 >>"},
                   {3, "<< /Title (c) /Dest (chap1) >>"},
                   {4, "<< /Title (d) /Dest 8 0 R >>"},
                   {5, "<< /Title (e) /Dest << /D [9 0 R /Fit] >> >>"},
                   {8, "(chap1)"},
                   {9, "<< /Type /Page >>"}});
    ADP::Dictionary_Outline fresh;
    // A default-constructed item writes an empty dictionary, so the keys seen in the checks that
    // follow come from the assignments made in this test.
    EXPECT_TRUE(fresh.Serialize()->GetDictionary().Empty());
    fresh.count = -3;
    fresh.flags = 2;
    fresh.color = std::array<double, 3>{1, 0, 0};
    const COS::ObjectPtr written = fresh.Serialize();
    EXPECT_EQ(ToText(*written->GetDictionary().Get("Count")), "-3 ");
    EXPECT_EQ(ToText(*written->GetDictionary().Get("F")), "2 ");
    EXPECT_EQ(ToText(*written->GetDictionary().Get("C")), "[ 1 0 0 ] ");
    // Count, flags and colour were assigned in that sequence, yet C comes out before F. The class
    // fixes the order of the keys, not the order of the assignments.
    EXPECT_EQ(ToText(*written), "<< /Count -3 /C [ 1 0 0 ] /F 2 >> ") << "in the outline's order";
    fresh.flags = 0;
    EXPECT_FALSE(fresh.Serialize()->GetDictionary().Get("F")) << "F 0 is not written";

    // A new root names its Type; keys come in the outline's order.
    ADP::Dictionary_Outline made;
    // The fields are filled in a scrambled order on purpose, with next first and type last, so
    // that the expected text proves the order of writing.
    made.next = Handle<ADP::Dictionary_Outline>(doc, 3);
    made.SetTitle(L"t");
    made.count = 2;
    made.last = Handle<ADP::Dictionary_Outline>(doc, 2);
    made.first = Handle<ADP::Dictionary_Outline>(doc, 1);
    made.type = "Outlines";
    EXPECT_EQ(ToText(*made.Serialize()), "<< /Type /Outlines /First 1 0 R /Last 2 0 R /Count 2 /Title (t) /Next 3 0 R >> ");

    // At most one of the three flags is true in a row. Row 4 counts as a string because its
    // reference is followed, and row 5 has none, since the dictionary form fits no alternative.
    const struct {
        std::uint64_t n;
        bool destination, name, string;
    } cases[] = {{1, true, false, false}, {2, false, true, false}, {3, false, false, true},
                 {4, false, false, true}, {5, false, false, false}};
    for (const auto& c : cases) {
        ADP::Dictionary_Outline item(doc, doc.Get(c.n));
        EXPECT_EQ(item.dest.Holds<ADP::Destination>(), c.destination) << c.n;
        EXPECT_EQ(item.dest.Holds<ADP::NameForm>(), c.name) << c.n;
        EXPECT_EQ(item.dest.Holds<ADP::StringForm>(), c.string) << c.n;
        // Holds for the dictionary Dest too: the member is empty, but the value read is still
        // written back.
        EXPECT_EQ(ToText(*item.Serialize()), ToText(*doc.Get(c.n))) << c.n;
    }
}

// Limits in a name tree speed up a search but may be wrong in a file. These checks show that a key
// outside the limits of its node is still found, and that a child pointing back to the root does
// not make a search or a listing run on for ever.
TEST(AdpNavigation, NameTreeLookUpsSurviveWrongLimitsAndCycles)
{
    // Node 2 is correct, node 3 claims x to y but holds m, and node 4 has the root as its child.
    // Objects 10 and 12 are destination arrays, and 11 is a dictionary with the destination under
    // D.
    TextStore doc({{1, "<< /Kids [2 0 R 3 0 R 4 0 R] >>"},
                   {2, "<< /Limits [(a) (c)] /Names [(a) 10 0 R (c) 11 0 R] >>"},
                   // Wrong limits: the keys lie outside them.
                   {3, "<< /Limits [(x) (y)] /Names [(m) 12 0 R] >>"},
                   {4, "<< /Limits [(p) (q)] /Kids [1 0 R] >>"},
                   {10, "[20 0 R /Fit]"},
                   {11, "<< /D [20 0 R /FitH 5] >>"},
                   {12, "[20 0 R /XYZ 1 2 0]"},
                   {20, "<< /Type /Page >>"}});
    using Tree = ADP::Dictionary_Name::DestsTree;
    const auto root = Handle<Tree>(doc, 1);
    const auto a = ADP::FindInTree(root, std::string("a"));
    ASSERT_TRUE(a);
    // An entry's value is a pair: first is set for a destination array, and second for the
    // dictionary form, as the check on "c" shows.
    EXPECT_TRUE(a->value.first);
    const auto c = ADP::FindInTree(root, std::string("c"));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->value.second) << "the dictionary form";
    // The key m lies in none of the three ranges, a to c, x to y and p to q, so a search guided by
    // Limits alone would miss it.
    const auto m = ADP::FindInTree(root, std::string("m"));
    ASSERT_TRUE(m) << "found by the full scan";
    EXPECT_EQ(m->value.first.GetObjID(), COS::ObjID(12, 0));
    // A key that is absent takes the search through the whole tree, including the child that leads
    // back to the root, and it must still return.
    EXPECT_FALSE(ADP::FindInTree(root, std::string("z")));
    EXPECT_EQ(ADP::ListTreeEntries(root).size(), 3u) << "the Kids back to the root end";
    EXPECT_EQ(ToText(*root->Serialize()), ToText(*doc.Get(1)));
    EXPECT_EQ(ToText(*Handle<Tree>(doc, 3)->Serialize()), ToText(*doc.Get(3))) << "Limits as read";

    // Keys given by reference: the text the object holds, whatever its kind.
    TextStore byRef({{1, "<< /Names [2 0 R 10 0 R 3 0 R 10 0 R 4 0 R 10 0 R] >>"},
                     {2, "(s)"},
                     {3, "/n"},
                     {4, "[1]"},
                     {10, "[20 0 R /Fit]"},
                     {20, "<< /Type /Page >>"}});
    const auto node = Handle<Tree>(byRef, 1);
    std::vector<std::string> keys;
    for (const auto& e : node->entries) keys.push_back(e.key);
    // The three keys are references to a string, a name and an array. The first two give their
    // text, and the array gives an empty key, but its pair is kept so that the node can be written
    // back complete.
    EXPECT_EQ(keys, (std::vector<std::string>{"s", "n", ""}));
    EXPECT_EQ(ToText(*node->Serialize()), ToText(*byRef.Get(1)));
}

// Reads a dictionary that has a tree under each of the ten keys used here, then one whose values
// are no trees, then writes a newly made one. The typed values behind the appearance, page and
// template trees are followed down to their object numbers.
TEST(AdpNavigation, NameDictionaryHoldsTheRootOfEveryTree)
{
    // Object 2 is an empty tree shared by seven keys, which shows that a tree without names still
    // gives a handle. The page tree holds one usable value and the number 7, and the template tree
    // keeps its names one level down in a child.
    TextStore doc({{1, "<< /Dests 2 0 R /AP << /Names [(stamp) 3 0 R] >> /JavaScript 2 0 R "
                       "/Pages << /Names [(cover) 4 0 R (odd) 7] >> /Templates 5 0 R /IDS 2 0 R /URLS 2 0 R "
                       "/EmbeddedFiles 2 0 R /AlternatePresentations 2 0 R /Renditions 2 0 R /Private 1 >>"},
                   {2, "<< /Names [] >>"},
                   {3, StreamText("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 m")},
                   {4, "<< /Type /Page >>"},
                   {5, "<< /Kids [6 0 R] >>"},
                   {6, "<< /Limits [(t) (t)] /Names [(t) 4 0 R] >>"},
                   {8, "<< /Dests [1 2] /AP 5 /Pages (no tree) >>"}});
    ADP::Dictionary_Name names(doc, doc.Get(1));
    EXPECT_TRUE(names.dests && names.javaScript && names.ids && names.urls && names.embeddedFiles &&
                names.alternatePresentations && names.renditions);
    ASSERT_TRUE(names.appearances && names.pages && names.templates);
    const auto stamp = ADP::FindInTree(names.appearances, std::string("stamp"));
    // The entry's value wraps a handle of its own, so two things are asserted before the object
    // number is read: that the key was found, and that its value could be used.
    ASSERT_TRUE(stamp && stamp->value.value);
    EXPECT_EQ(stamp->value.value.GetObjID(), COS::ObjID(3, 0));
    const auto cover = ADP::FindInTree(names.pages, std::string("cover"));
    ASSERT_TRUE(cover && cover->value.value);
    EXPECT_EQ(cover->value.value.GetObjID(), COS::ObjID(4, 0));
    const auto odd = ADP::FindInTree(names.pages, std::string("odd"));
    // Finding the key and being able to use its value are separate results. The entry "odd"
    // exists, and just its handle is empty.
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->value.value) << "a number is no page";
    const auto t = ADP::FindInTree(names.templates, std::string("t"));
    ASSERT_TRUE(t && t->value.value);
    EXPECT_EQ(t->value.value.GetObjID(), COS::ObjID(4, 0));
    EXPECT_EQ(ToText(*names.Serialize()), ToText(*doc.Get(1))) << "written back as read";

    // Roots of the wrong kind are no trees; they stay as read.
    ADP::Dictionary_Name wrong(doc, doc.Get(8));
    // An array, a number and a string are refused as tree roots without making the constructor
    // fail.
    EXPECT_FALSE(wrong.dests || wrong.appearances || wrong.pages);
    EXPECT_EQ(ToText(*wrong.Serialize()), ToText(*doc.Get(8)));

    // A new name dictionary writes its trees in their order.
    ADP::Dictionary_Name made;
    // Templates is set before appearances, and the expected text has AP first, so the order
    // written does not follow the assignments.
    made.templates = Handle<ADP::Dictionary_Name::PagesTree>(doc, 5);
    made.appearances = Handle<ADP::Dictionary_Name::AppearancesTree>(doc, 2);
    TextStore expected({{1, "<< /AP 2 0 R /Templates 5 0 R >>"}});
    EXPECT_EQ(ToText(*made.Serialize()), ToText(*expected.Get(1)));
}

// A page-label node reads what it can use and keeps the rest: keys become
// numbers, a value of another kind an empty handle, a Limits of another
// count no limits; an unchanged node writes back as read, an edited list
// is written from its entries.
TEST(AdpNavigation, PageLabelNodesReadTolerantlyAndWriteBackAsRead)
{
    using Tree = ADP::Dictionary_NumberTreeNode<H<ADP::Dictionary_PageLabel>>;
    // The columns are the number of entries, how many of them have an empty value, the number of
    // kids, how many of those are empty, and whether limits were accepted. In "[1 .. 2 .. 3]" the
    // last key has no partner, giving 2 entries; "1 7" gives an entry with an empty value; a
    // string as key drops its pair altogether.
    const struct {
        const char* node;
        std::size_t entries, emptyValues, kids, emptyKids;
        bool limits;
    } cases[] = {
        {"<< /Nums [0 << /S /D >>] >>", 1, 0, 0, 0, false},
        {"<< /Nums [0.0 << /S /D >> 4 << /Type /PageLabel /S /r >>] /Limits [0 4] >>", 2, 0, 0, 0, true},
        {"<< /Nums [1 << /S /D >> 2 << /S /r >> 3] >>", 2, 0, 0, 0, false},
        {"<< /Nums [0 << /S /D >> 1 7] >>", 2, 1, 0, 0, false},
        {"<< /Nums [(a) << /S /D >> 2 << /S /D >>] >>", 1, 0, 0, 0, false},
        {"<< /Nums [0 << /Type /Font >>] >>", 1, 1, 0, 0, false},
        {"<< /Limits [1] /Nums [1 << /S /D >>] >>", 1, 0, 0, 0, false},
        {"<< /Limits [1 2 3] >>", 0, 0, 0, 0, false},
        {"<< /Kids [2 0 R 9] >>", 0, 0, 2, 1, false},
        {"<< /Kids 5 /Nums 6 >>", 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        // Adds the node's text to the message of any failure in this pass of the loop, so the
        // checks below need no text of their own.
        SCOPED_TRACE(c.node);
        TextStore doc({{1, c.node}, {2, "<< /Nums [0 << /S /D >>] >>"}});
        Tree node(doc, doc.Get(1));
        // The size is asserted first, because the count of empty values that follows means little
        // if the entries themselves are wrong.
        ASSERT_EQ(node.entries.size(), c.entries);
        EXPECT_EQ(std::size_t(std::count_if(node.entries.begin(), node.entries.end(),
                                            [](const Tree::Entry& e) { return e.value.Empty(); })),
                  c.emptyValues);
        ASSERT_EQ(node.kids.size(), c.kids);
        EXPECT_EQ(std::size_t(std::count_if(node.kids.begin(), node.kids.end(), [](const auto& k) { return !k; })),
                  c.emptyKids);
        EXPECT_EQ(node.limits.has_value(), c.limits);
        // Even the parts that gave no entry, such as the pair with a string key or the one-element
        // Limits, must come back while the node is untouched.
        EXPECT_EQ(ToText(*node.Serialize()), ToText(*doc.Get(1)));
    }
    // Edited lists are written from the entries: the unpaired element is
    // gone, the pair the class could not use keeps its value as read, an
    // empty kid is null. A pair given no value cannot be written.
    TextStore doc({{1, "<< /Nums [1 << /S /D >> 2 7 3] /Kids [2 0 R 9] /Type /X >>"},
                   {2, "<< /Nums [0 << /S /D >>] >>"}});
    Tree node(doc, doc.Get(1));
    ASSERT_EQ(node.entries.size(), 2u);
    // Swapping moves whole entries, and with them the value that was read: the entry for key 2 has
    // an empty handle but still writes its 7 in the new position. The empty kid behaves
    // differently and becomes null in place of the 9.
    std::swap(node.entries[0], node.entries[1]);
    std::swap(node.kids[0], node.kids[1]);
    TextStore expected({{1, "<< /Nums [2 7 1 << /S /D >>] /Kids [null 2 0 R] /Type /X >>"}});
    EXPECT_EQ(ToText(*node.Serialize()), ToText(*expected.Get(1)));
    // This entry has neither a handle nor a value kept from reading, so there is nothing to write
    // after the key 9. Serializing reports that as an error and does not leave out the pair.
    node.entries.push_back(Tree::Entry{9, {}});
    EXPECT_EQ(CodeOf([&] { node.Serialize(); }), "Varn::ERR_INCONSISTENCY");
}

// Follows page labels from a number tree to finished strings: how ranges from different nodes
// combine, how numbers are formatted in each style, and what happens at the edges of the start
// value.
TEST(AdpNavigation, NumberTreeWithKidsAndNumsGivesPageLabels)
{
    // The root carries Nums and Kids side by side. A reader that took one and ignored the other
    // would lose either the range starting at page 0 or those starting at 3 and 5.
    TextStore doc({{1, "<< /Kids [2 0 R] /Nums [0 << /S /r >>] >>"},
                   {2, "<< /Limits [3 5] /Nums [3 3 0 R 5 << /Type /PageLabel /P (App-) /S /A /St 27 >>] >>"},
                   {3, "<< /S /D /P (Part ) /St 7 >>"},
                   {4, "<< /Type /Font >>"}});
    using Tree = ADP::Dictionary_NumberTreeNode<H<ADP::Dictionary_PageLabel>>;
    const auto root = Handle<Tree>(doc, 1);
    const auto labels = ADP::ComputePageLabels(root, 8);
    // Pages are counted from 0. Pages 0 to 2 use lower-case roman numerals from 1, pages 3 and 4
    // use the prefix "Part " from 7, and pages 5 to 7 use letters from 27, which doubles the
    // letter: AA, BB, CC.
    const std::vector<std::wstring> expected = {L"i",      L"ii",      L"iii",     L"Part 7",
                                                L"Part 8", L"App-AA", L"App-BB", L"App-CC"};
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(ToText(*root->Serialize()), ToText(*doc.Get(1)));
    const auto kid = Handle<Tree>(doc, 2);
    ASSERT_TRUE(kid->limits);
    EXPECT_EQ(kid->limits->second, 5);
    EXPECT_EQ(ToText(*kid->Serialize()), ToText(*doc.Get(2)));
    EXPECT_EQ(CodeOf([&] { ADP::Dictionary_PageLabel(doc, doc.Get(4)); }), "Varn::ERR_PDF_SYNTAX");

    using S = ADP::Dictionary_PageLabel;
    // Letters repeat after 26, so 28 gives "bb" and not a two-digit count in base 26. A style of
    // none gives no text, and a roman number as large as 5000 falls back to decimal digits.
    const struct {
        S::Style style;
        std::int64_t n;
        const wchar_t* text;
    } numbers[] = {{S::decimal, 12, L"12"},     {S::upperRoman, 1994, L"MCMXCIV"}, {S::lowerRoman, 4, L"iv"},
                   {S::upperLetters, 1, L"A"}, {S::lowerLetters, 28, L"bb"},     {S::none, 5, L""},
                   {S::upperRoman, 5000, L"5000"}};
    for (const auto& c : numbers) EXPECT_EQ(ADP::FormatPageNumber(c.style, c.n), c.text) << c.n;
    TextStore labelDoc({{1, "<< /S /D /St 0 /P (x) >>"}});
    S label(labelDoc, labelDoc.Get(1));
    // Label takes an offset from the start of the range, so 0 asks for its first page. The stored
    // St of 0 is left alone, as the next check shows.
    EXPECT_EQ(label.Label(0), L"x1") << "a start below 1 counts as 1";
    EXPECT_EQ(ToText(*label.Serialize()), ToText(*labelDoc.Get(1)));

    // A range that starts at the largest integer counts on past it instead
    // of wrapping round to negative numbers.
    TextStore topDoc({{1, "<< /Nums [0 << /S /D /St 9223372036854775806 >>] >>"},
                      {2, "<< /Nums [0 << /S /A /P (p) /St 9223372036854775807 >>] >>"},
                      {3, "<< /Nums [0 << /P (q) /St 9223372036854775807 >>] >>"}});
    // The numbers run past the largest signed 64-bit value, 9223372036854775807, so adding the
    // page offset in that type would overflow. The second range has the letter style, yet numbers
    // of this size come out in digits. The third has no style, so its prefix stands alone.
    const struct {
        int node;
        std::vector<std::wstring> labels;
    } tops[] = {{1, {L"9223372036854775806", L"9223372036854775807", L"9223372036854775808"}},
                {2, {L"p9223372036854775807", L"p9223372036854775808", L"p9223372036854775809"}},
                {3, {L"q", L"q", L"q"}}};
    for (const auto& c : tops) EXPECT_EQ(ADP::ComputePageLabels(Handle<Tree>(topDoc, c.node), 3), c.labels) << c.node;
}

// Shows that the labels computed for pages carry a shortened prefix, which bounds the memory used
// by the number of pages and not by the length of a string in the file.
TEST(AdpNavigation, ALongLabelPrefixIsNotCopiedIntoEveryPage)
{
    // One prefix of 100,000 characters and 5,000 pages: copied whole into
    // every label, the labels would hold 500 million characters.
    const std::string prefix(100000, 'x');
    TextStore doc({{1, "<< /Nums [0 2 0 R] >>"}, {2, "<< /S /D /P (" + prefix + ") >>"}});
    using Tree = ADP::Dictionary_NumberTreeNode<H<ADP::Dictionary_PageLabel>>;
    const auto labels = ADP::ComputePageLabels(Handle<Tree>(doc, 1), 5000);
    ASSERT_EQ(labels.size(), 5000u);
    // The cut keeps the first kMaxPageLabelPrefix characters, and the number follows in full, so
    // labels with a long prefix can still be told apart.
    const std::wstring cut(ADP::kMaxPageLabelPrefix, L'x');
    EXPECT_EQ(labels.front(), cut + L"1");
    EXPECT_EQ(labels.back(), cut + L"5000");
    std::size_t total = 0;
    for (const std::wstring& l : labels) total += l.size();
    // The 4 allows for the digits of the longest number, 5000. Shorter numbers make the real total
    // smaller, hence a bound and not an exact sum.
    EXPECT_LE(total, labels.size() * (ADP::kMaxPageLabelPrefix + 4));
    // The label dictionary itself keeps its whole prefix.
    ADP::Dictionary_PageLabel label(doc, doc.Get(2));
    // One character more than the prefix: the first page of the range adds the single digit 1.
    EXPECT_EQ(label.Label(0).size(), prefix.size() + 1);
}

TEST(AdpNavigation, DocumentInformationKeepsCustomKeysAndReadsBothEncodings)
{
    // The title is UTF-16BE with a byte-order mark, written in hexadecimal, and the author has one
    // byte above ASCII. Company and Pages are keys without a member in the class, so they can
    // survive just by being carried along.
    TextStore doc({{1, "<< /Title <FEFF004B00F6006C006E> /Author (Ren\351) /CreationDate (D:20240301120000+01'00') "
                       "/ModDate (D:20240302) /Trapped /False /Company (ACME) /Pages 3 >>"}});
    ADP::Dictionary_DocumentInformation info(doc, doc.Get(1));
    EXPECT_EQ(info.title, L"K\u00f6ln");
    EXPECT_EQ(info.author, L"Ren\u00e9") << "PDFDocEncoding";
    EXPECT_EQ(info.trapped, ADP::Dictionary_DocumentInformation::trappedFalse);
    ADP::Date created, modified;
    ASSERT_TRUE(info.GetCreationDate(created));
    ASSERT_TRUE(info.GetModDate(modified));
    // The offset of +01'00' is taken off to give UTC, so 12:00 becomes 11:00. The second date has
    // no time and no offset, and is read as midnight UTC.
    EXPECT_EQ(ADP::FormatDateUtc(created), "Fri Mar  1 11:00:00 2024 UTC");
    EXPECT_EQ(ADP::FormatDateUtc(modified), "Sat Mar  2 00:00:00 2024 UTC");
    EXPECT_EQ(ToText(*info.Serialize()), ToText(*doc.Get(1)));
    // Changing one member replaces its key alone. The new title fits PDFDocEncoding, so it is
    // written as plain bytes although the old one was UTF-16.
    info.title = L"Bonn";
    const COS::ObjectPtr out = info.Serialize();
    EXPECT_EQ(out->GetDictionary().Get("Title")->Text(), "Bonn");
    EXPECT_EQ(ToText(*out->GetDictionary().Get("Company")), "(ACME) ") << "a custom key survives the save";
    EXPECT_EQ(ToText(*out->GetDictionary().Get("Pages")), "3 ");
    // Text outside PDFDocEncoding is written in UTF-16BE (a surrogate pair
    // for a character past the first plane) and read back as it was.
    info.title = L"\u041f\u0440\u0438\u0432\u0435\u0442 \u65e5\u672c \U0001F600";
    const std::string bytes = info.Serialize()->GetDictionary().Get("Title")->Text();
    // FE FF is the byte-order mark and 04 1F the first letter, U+041F.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xFE\xFF\x04\x1F", 4));
    // U+1F600 becomes the surrogate pair D83D DE00. The length is passed to the string constructor
    // because the last byte is zero, and a constructor that looks for the end of the text would
    // stop there.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\xD8\x3D\xDE\x00", 4));
    // The bytes contain zeros and may contain brackets or backslashes, which a literal PDF string
    // would need escaped. Written as a hexadecimal string they pass through the parser unchanged.
    TextStore again({{1, "<< /Title <" + [&] {
                         static const char* hex = "0123456789ABCDEF";
                         std::string h;
                         // Writes two digits for a byte, the high four bits first. The loop
                         // variable is unsigned because a signed char above 7F would give a
                         // negative index into the digits.
                         for (unsigned char c : bytes) h += hex[c >> 4], h += hex[c & 15];
                         return h;
                     }() + "> >>"}});
    EXPECT_EQ(ADP::Dictionary_DocumentInformation(again, again.Get(1)).title, info.title);
}

// Each key of the information dictionary in the forms a file may give it:
// what the member reads, and that an untouched odd value comes back as read
// when another key changes.
TEST(AdpNavigation, DocumentInformationReadsOnlyTheFormsItsKeysTake)
{
    // Object 9 is not in the store, so Author is a reference that leads nowhere. Keywords, Creator
    // and CreationDate point to a string, a number and a date string, showing that references are
    // followed before the kind of value is judged.
    TextStore doc({{1, "<< /Producer (P) /Title () /Subject /NoText /Author 9 0 R /Keywords 2 0 R /Creator 3 0 R "
                       "/Trapped /Unknown /CreationDate 4 0 R /ModDate (d:20240302) >>"},
                   {2, "(kw)"},
                   {3, "7"},
                   {4, "(D:20240301120000Z)"},
                   {5, "<< /Trapped true /CreationDate 20240301 >>"},
                   {6, "<< /Trapped /True /ModDate (D:2024) >>"},
                   {7, "<< /Author (x) /Trapped /False >>"},
                   {8, "<< /CreationDate (20240301120000) /ModDate (Monday, January 15, 2001) >>"}});
    using I = ADP::Dictionary_DocumentInformation;
    // Shared by the blocks below and overwritten by each successful call, so it is formatted just
    // after a call that was asserted to succeed.
    ADP::Date date;
    {
        I info(doc, doc.Get(1));
        EXPECT_EQ(info.producer, L"P");
        EXPECT_EQ(info.title, L"") << "an empty string";
        EXPECT_EQ(info.subject, L"") << "a name is no text";
        EXPECT_EQ(info.author, L"") << "a reference to an object the file lacks";
        EXPECT_EQ(info.keywords, L"kw") << "a reference to a string";
        EXPECT_EQ(info.creator, L"") << "a reference to a number";
        EXPECT_EQ(info.trapped, I::trappedUnknown);
        ASSERT_TRUE(info.GetCreationDate(date)) << "a date given by reference";
        EXPECT_EQ(ADP::FormatDateUtc(date), "Fri Mar  1 12:00:00 2024 UTC");
        ASSERT_TRUE(info.GetModDate(date)) << "the prefix in small letters";
        EXPECT_EQ(ADP::FormatDateUtc(date), "Sat Mar  2 00:00:00 2024 UTC");
        // Editing Producer makes the dictionary differ from its source. The loop after it checks
        // that the other eight keys still have their values as read, including those whose members
        // came out empty.
        info.producer = L"Q";
        const COS::ObjectPtr out = info.Serialize();
        EXPECT_EQ(out->GetDictionary().Get("Producer")->Text(), "Q");
        for (const char* key : {"Title", "Subject", "Author", "Keywords", "Creator", "Trapped", "CreationDate", "ModDate"})
            EXPECT_EQ(ToText(*out->GetDictionary().Get(key)), ToText(*doc.Get(1)->GetDictionary().Get(key))) << key;
    }
    {
        I info(doc, doc.Get(5));
        // Trapped must be a name; the boolean true is not taken to mean trappedTrue.
        EXPECT_EQ(info.trapped, I::trappedUnknown) << "a boolean is no name";
        EXPECT_FALSE(info.GetCreationDate(date)) << "a number is no date";
    }
    {
        // Texts without the prefix name no date, and are kept as they are.
        I info(doc, doc.Get(8));
        EXPECT_FALSE(info.GetCreationDate(date));
        EXPECT_FALSE(info.GetModDate(date));
        EXPECT_EQ(ToText(*info.Serialize()), ToText(*doc.Get(8)));
    }
    {
        I info(doc, doc.Get(6));
        EXPECT_EQ(info.trapped, I::trappedTrue);
        ASSERT_TRUE(info.GetModDate(date));
        // A date may stop after the year. The missing month and day are read as 1 and the time as
        // midnight, so "D:2024" is the first of January.
        EXPECT_EQ(ADP::FormatDateUtc(date), "Mon Jan  1 00:00:00 2024 UTC");
    }
    {
        // An emptied text and the trapping state set to "unknown" leave the
        // dictionary; "True" is written as a name.
        I info(doc, doc.Get(7));
        EXPECT_EQ(info.trapped, I::trappedFalse);
        info.author.clear();
        info.trapped = I::trappedUnknown;
        // Not const, because a second serialization is assigned to it after the state has changed
        // again. An object already serialized is not expected to follow later edits.
        COS::ObjectPtr out = info.Serialize();
        EXPECT_FALSE(out->GetDictionary().Get("Author")) << ToText(*out);
        EXPECT_FALSE(out->GetDictionary().Get("Trapped"));
        info.trapped = I::trappedTrue;
        out = info.Serialize();
        ASSERT_TRUE(out->GetDictionary().Get("Trapped"));
        EXPECT_EQ(ToText(*out->GetDictionary().Get("Trapped")), "/True ");
    }
    EXPECT_EQ(CodeOf([&] { (void)I(doc, doc.Get(2)); }), "Varn::ERR_PDF_SYNTAX") << "a string is no dictionary";
}

// Checks the path from the embedded-files tree through the file specification to the stream's
// bytes, and two ways in which reading stops with a range error: a limit given by the caller and a
// size declared by the file.
TEST(AdpNavigation, EmbeddedFilesAreReadWithinTheLimit)
{
    const std::string data = "hello, attachment";
    // The Size of 17 is the true length of the data. Object 5 holds the same 17 bytes but declares
    // 99999999999, so just the declaration can make the two behave differently.
    TextStore doc({{1, "<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 2 0 R >> /Private 1 >>"},
                   {2, StreamText("/Type /EmbeddedFile /Subtype /text#2Fplain /Params << /Size 17 >>", data)},
                   {3, "<< /Names [(a.txt) 1 0 R (bad) 4 0 R] >>"},
                   {4, "(just a string)"},
                   {5, StreamText("/Type /EmbeddedFile /Params << /Size 99999999999 >>", data)}});
    const auto tree = Handle<ADP::Dictionary_Name::EmbeddedFilesTree>(doc, 3);
    const auto entries = ADP::ListTreeEntries(tree);
    ASSERT_EQ(entries.size(), 2u);
    // The refused value keeps its entry, with an empty handle, so a caller has to test the handle
    // before using it.
    EXPECT_FALSE(entries[1].value.value) << "a string is no file specification";
    const auto& spec = entries[0].value.value;
    ASSERT_TRUE(spec && spec->ef);
    const auto stream = spec->ef->Preferred();
    ASSERT_TRUE(stream);
    // The "#2F" in the name stands for a slash and is decoded on reading.
    EXPECT_EQ(stream->subtype, "text/plain");
    EXPECT_EQ(ADP::ReadEmbeddedFile(*stream), data);
    // The limit of 5 is below the 17 bytes of the stream, so the call fails and does not return
    // the first five.
    EXPECT_EQ(CodeOf([&] { ADP::ReadEmbeddedFile(*stream, 5); }), "Varn::ERR_OUT_OF_RANGE");
    // No limit is passed, so the default applies. The same data was read under that default above,
    // which means that the declared size alone causes the refusal.
    EXPECT_EQ(CodeOf([&] { ADP::ReadEmbeddedFile(*Handle<ADP::Stream_File>(doc, 5)); }), "Varn::ERR_OUT_OF_RANGE");
    EXPECT_EQ(ToText(*spec->Serialize()), ToText(*doc.Get(1)));
    EXPECT_EQ(ToText(*tree->Serialize()), ToText(*doc.Get(3))) << "the refused value stays";
    // Swapping makes the node write its names from the entries. The entry for "bad" must take its
    // reference along, although it has no usable handle.
    std::swap(tree->entries[0], tree->entries[1]);
    TextStore swapped({{3, "<< /Names [(bad) 4 0 R (a.txt) 1 0 R] >>"}});
    EXPECT_EQ(ToText(*tree->Serialize()), ToText(*swapped.Get(3))) << "and stays when the pairs are edited";
}

TEST(AdpNavigation, ThreadsBeadsAndTransitionsKeepWhatTheyRead)
{
    // Beads 2 and 3 point at each other through N and V, the smallest ring with two members. The
    // two transitions give Di once as a number and once as a name.
    TextStore doc({{1, "<< /Type /Thread /F 2 0 R /I << /Title (Story) >> >>"},
                   {2, "<< /Type /Bead /T 1 0 R /N 3 0 R /V 3 0 R /P 9 0 R /R [0 0 10 10] >>"},
                   {3, "<< /T 1 0 R /N 2 0 R /V 2 0 R /P 9 0 R /R [10 10 20 20] >>"},
                   {4, "<< /Type /Trans /S /Wipe /Di 90 /D 2 >>"},
                   {5, "<< /Type /Trans /S /Fly /Di /None /SS 0.5 >>"},
                   {9, "<< /Type /Page >>"}});
    const auto thread = Handle<ADP::Dictionary_Thread>(doc, 1);
    ASSERT_TRUE(thread->info);
    EXPECT_EQ(thread->info->title, L"Story");
    // The listing starts at the thread's first bead and ends when N comes back to it, so each of
    // the two beads is listed once.
    EXPECT_EQ(ADP::ListBeads(*thread).size(), 2u) << "the ring closes";
    ADP::Dictionary_Transition wipe(doc, doc.Get(4)), fly(doc, doc.Get(5));
    // ValueOr gives the fallback when another form is held. The expected 90 and "None" differ from
    // the fallbacks 0 and "", so a wrong form would show.
    EXPECT_EQ(wipe.direction.ValueOr<ADP::NumberForm>(0), 90);
    EXPECT_FALSE(wipe.direction.Holds<ADP::NameForm>());
    EXPECT_EQ(fly.direction.ValueOr<ADP::NameForm>(""), "None");
    EXPECT_EQ(fly.scale, 0.5);
    EXPECT_EQ(ToText(*wipe.Serialize()), ToText(*doc.Get(4)));
    EXPECT_EQ(ToText(*fly.Serialize()), ToText(*doc.Get(5)));
}

// Only a thread action tests the thread and bead it refers to; the links of
// threads and beads and the catalog's list take a reference as it stands.
TEST(AdpNavigation, ThreadAndBeadReferencesAreTestedOnlyByAThreadAction)
{
    // The Types are crossed on purpose: bead 1 names a bead as its thread and a thread as its next
    // bead, thread 7 names a thread as its first bead, and action 4 has D and B exchanged. Action
    // 5 is the correct counterpart.
    TextStore doc({{1, "<< /Type /Bead /T 2 0 R /N 3 0 R /V 3 0 R >>"},
                   {2, "<< /Type /Bead >>"},
                   {3, "<< /Type /Thread >>"},
                   {4, "<< /S /Thread /D 2 0 R /B 3 0 R >>"},
                   {5, "<< /S /Thread /D 3 0 R /B 1 0 R >>"},
                   {6, "<< /Type /Catalog /Pages 8 0 R /Threads [2 0 R 3 0 R] >>"},
                   {7, "<< /Type /Thread /F 3 0 R >>"},
                   {8, "<< /Type /Pages /Kids [] /Count 0 >>"}});
    // Constructing the bead does not look into the objects it refers to, so three references of
    // the wrong Type still give handles.
    ADP::Dictionary_Bead bead(doc, doc.Get(1));
    EXPECT_TRUE(bead.thread) << "T taken unread";
    EXPECT_TRUE(bead.next) << "N taken unread";
    EXPECT_TRUE(bead.previous) << "V taken unread";
    ADP::Dictionary_Thread thread(doc, doc.Get(7));
    EXPECT_TRUE(thread.first) << "F taken unread";

    ADP::Dictionary_Action wrong(doc, doc.Get(4)), right(doc, doc.Get(5));
    // This kNone is the member's own index for "no alternative held". It is not the text constant
    // of the same name that stands for "no error" in other tests.
    EXPECT_EQ(wrong.destination.Index(), wrong.destination.kNone) << "D names a bead, not a thread";
    EXPECT_EQ(wrong.bead.Index(), wrong.bead.kNone) << "B names a thread, not a bead";
    EXPECT_TRUE(right.destination.Holds<ADP::Dictionary_Thread>());
    EXPECT_TRUE(right.bead.Holds<ADP::Dictionary_Bead>());

    ADP::Dictionary_Catalog catalog(doc, doc.Get(6));
    ASSERT_TRUE(catalog.threads);
    ASSERT_EQ(catalog.threads->items.size(), 2u);
    EXPECT_TRUE(catalog.threads->items[0]) << "the catalog's list keeps the reference unread";
    EXPECT_TRUE(catalog.threads->items[1]);
}

TEST(AdpNavigationExtra, TargetsReadEachFormAndTheirChainsEnd)
{
    // A page or annotation can be given by number or by string, so there are two columns for each,
    // with -1 and "" meaning that this form is not held. In the last row no value has a usable
    // kind, and the edited N replaces the number 5 in its place.
    const struct {
        const char* text;
        const char* r;
        const char* n;
        std::int32_t pageIndex;
        const char* pageName;
        std::int32_t annotationIndex;
        const char* annotationName;
        bool next;
        const char* changed;  // after N set to (new.pdf)
    } cases[] = {
        {"<< /R /C /N (doc.pdf) >>", "C", "doc.pdf", -1, "", -1, "", false, "<< /R /C /N (new.pdf) >>"},
        {"<< /R /P >>", "P", "", -1, "", -1, "", false, "<< /R /P /N (new.pdf) >>"},
        {"<< /R /C /N (a) /P 2 /A 0 /Private 1 >>", "C", "a", 2, "", 0, "", false,
         "<< /R /C /N (new.pdf) /P 2 /A 0 /Private 1 >>"},
        {"<< /R /C /N (a) /P (chap) /A (note) >>", "C", "a", -1, "chap", -1, "note", false,
         "<< /R /C /N (new.pdf) /P (chap) /A (note) >>"},
        {"<< /R /C /N (a) /T << /R /C /N (b) >> >>", "C", "a", -1, "", -1, "", true,
         "<< /R /C /N (new.pdf) /T << /R /C /N (b) >> >>"},
        // Values of no use stay as read.
        {"<< /R (C) /N 5 /P /Name /A [1] /T 7 >>", "", "", -1, "", -1, "", false,
         "<< /R (C) /N (new.pdf) /P /Name /A [1] /T 7 >>"},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, c.text}});
        const COS::ObjectPtr source = doc.Get(1);
        ADP::Dictionary_Target t(doc, source);
        EXPECT_EQ(t.relationship, c.r) << c.text;
        EXPECT_EQ(t.fileName, c.n) << c.text;
        // Asks for both forms in turn. With /P 2 the first gives 2 and the second "", and with /P
        // (chap) it is -1 and "chap".
        EXPECT_EQ(t.page.ValueOr<ADP::IntegerForm>(-1), c.pageIndex) << c.text;
        EXPECT_EQ(t.page.ValueOr<ADP::StringForm>(""), c.pageName) << c.text;
        EXPECT_EQ(t.annotation.ValueOr<ADP::IntegerForm>(-1), c.annotationIndex) << c.text;
        EXPECT_EQ(t.annotation.ValueOr<ADP::StringForm>(""), c.annotationName) << c.text;
        EXPECT_EQ(static_cast<bool>(t.next), c.next) << c.text;
        EXPECT_EQ(ToText(*t.Serialize()), ToText(*source)) << "unchanged: as read: " << c.text;
        // Sets N even where the source had none: "<< /R /P >>" gains the key behind R, while
        // private and unusable keys keep their place.
        t.fileName = "new.pdf";
        TextStore expected({{1, c.changed}});
        EXPECT_EQ(ToText(*t.Serialize()), ToText(*expected.Get(1))) << c.text;
    }

    // 1 -> 2 -> 3 -> 2: each target once; one that cannot be read ends the chain.
    TextStore doc({{1, "<< /R /C /N (a) /T 2 0 R >>"},
                   {2, "<< /R /C /N (b) /T 3 0 R >>"},
                   {3, "<< /R /C /N (c) /T 2 0 R >>"},
                   {4, "<< /R /P /T 4 0 R >>"},
                   {5, "<< /R /C /T 6 0 R >>"},
                   {6, "(not a target)"}});
    const auto chain = ADP::ListTargetChain(Handle<ADP::Dictionary_Target>(doc, 1));
    // Object 3 points back to 2, which is listed already, so the chain stops after a, b and c.
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[2]->fileName, "c");
    EXPECT_EQ(ADP::ListTargetChain(Handle<ADP::Dictionary_Target>(doc, 4)).size(), 1u) << "a target naming itself";
    const auto five = Handle<ADP::Dictionary_Target>(doc, 5);
    ASSERT_TRUE(five);
    // The target itself stays readable when its T cannot be used, and the chain then has one
    // member.
    EXPECT_FALSE(five->next) << "a string is no target";
    EXPECT_EQ(ADP::ListTargetChain(five).size(), 1u);
    // An empty handle is valid input and gives an empty chain.
    EXPECT_TRUE(ADP::ListTargetChain({}).empty());
}

// The key T means a target in a GoToE action and annotations in a Hide action, and Win belongs to
// Launch. The checks show that the type decides which member is filled, and that a key which the
// type does not use is still written back.
TEST(AdpNavigationExtra, ActionsBindTargetsAndLaunchParametersOnlyForTheirTypes)
{
    // Four backslashes in the C++ source leave two in the PDF text, where a doubled backslash
    // stands for a single one. The directory is therefore read as C:\tmp.
    TextStore doc({{1, "<< /S /GoToE /D (dest) /T << /R /C /N (inner.pdf) >> /NewWindow true >>"},
                   {2, "<< /S /Launch /Win << /F (setup.exe) /D (C:\\\\tmp) /O (open) /P (-q) /X 1 >> >>"},
                   {3, "<< /S /Hide /T << /Type /Annot /Subtype /Text >> /H true >>"},
                   {4, "<< /S /GoTo /D /x /Win << /F (a) >> >>"}});
    ADP::Dictionary_Action goToE(doc, doc.Get(1));
    ASSERT_TRUE(goToE.target);
    EXPECT_EQ(goToE.target->fileName, "inner.pdf");
    // The target is an inline dictionary, so its edit has to appear inside the text of the action
    // that holds it.
    goToE.target->relationship = "P";
    TextStore expected({{1, "<< /S /GoToE /D (dest) /T << /R /P /N (inner.pdf) >> /NewWindow true >>"}});
    EXPECT_EQ(ToText(*goToE.Serialize()), ToText(*expected.Get(1)));

    ADP::Dictionary_Action launch(doc, doc.Get(2));
    ASSERT_TRUE(launch.windows);
    EXPECT_EQ(launch.windows->fileName, "setup.exe");
    EXPECT_EQ(launch.windows->defaultDirectory, "C:\\tmp");
    EXPECT_EQ(launch.windows->operation, "open");
    EXPECT_EQ(launch.windows->parameters, "-q");
    // Alters one field of the nested dictionary. The keys F, D and P and the unknown X must come
    // back with the values they had.
    launch.windows->operation = "print";
    const COS::ObjectPtr out = launch.Serialize();
    TextStore win({{1, "<< /F (setup.exe) /D (C:\\\\tmp) /O (print) /P (-q) /X 1 >>"}});
    EXPECT_EQ(ToText(*out->GetDictionary().Get("Win")), ToText(*win.Get(1))) << "the unknown key kept";

    // A hide action's T names annotations; Win means nothing to a go-to action.
    for (std::uint64_t n : {3, 4}) {
        ADP::Dictionary_Action other(doc, doc.Get(n));
        EXPECT_FALSE(other.target) << n;
        EXPECT_FALSE(other.windows) << n;
        EXPECT_EQ(ToText(*other.Serialize()), ToText(*doc.Get(n))) << n;
    }
}

TEST(AdpNavigationExtra, ActionRefusalsAndTheirCodes)
{
    // The first two rows are accepted and give kNone. The others are refused: a Type other than
    // Action, a missing S, an unknown S, an S that is a number, a URI that is a number, and an N
    // given as a string and not as a name.
    const struct {
        const char* text;
        std::string code;
    } cases[] = {
        {"<< /S /URI /URI (https://example.org/) >>", kNone},
        {"<< /Type /Action /S /Named /N /NextPage >>", kNone},
        {"<< /Type /Annot /S /URI /URI (a) >>", "Varn::ERR_PDF_SYNTAX"},
        {"<< /URI (a) >>", "Varn::ERR_PDF_SYNTAX"},
        {"<< /S /Teleport >>", "Varn::ERR_PDF_SYNTAX"},
        {"<< /S 5 >>", "Varn::ERR_PDF_SYNTAX"},
        {"<< /S /URI /URI 5 >>", "Varn::ERR_PDF_SYNTAX"},
        {"<< /S /Named /N (NextPage) >>", "Varn::ERR_PDF_SYNTAX"},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, c.text}});
        // Builds a temporary action and drops it; what counts is whether the constructor raises
        // and with which code.
        EXPECT_EQ(CodeOf([&] { ADP::Dictionary_Action(doc, doc.Get(1)); }), c.code) << c.text;
    }
}

TEST(AdpNavigationExtra, SoundMovieHideFormAndStateActionsReadTheirGroups)
{
    // Each action uses keys of its own type, apart from object 8, a go-to action that carries form
    // flags and an H it has no use for. Objects 11 and 15 hold faulty state lists: a name without
    // a group, and a name that is no state.
    TextStore doc({{1, "<< /S /Sound /Sound 9 0 R /Volume 1.5 /Repeat true >>"},
                   {2, "<< /S /Sound /Sound 9 0 R /Volume -0.5 /Mix true >>"},
                   {3, "<< /S /Movie /Annotation 10 0 R /Operation /Rewind >>"},
                   {4, "<< /S /Hide /T (field) /H false >>"},
                   {5, "<< /S /SubmitForm /F (https://example.org) /Flags 12289 >>"},
                   {6, "<< /S /ResetForm /Flags 7 >>"},
                   {7, "<< /S /SetOCGState /State [/OFF 12 0 R 13 0 R /ON 14 0 R] /PreserveRB false >>"},
                   {8, "<< /S /GoTo /D /x /Flags 3 /H false >>"},
                   {9, StreamText("/R 8000", "pcm")},
                   {10, "<< /Type /Annot /Subtype /Movie >>"},
                   {11, "<< /S /SetOCGState /State [/ON /OFF 12 0 R] >>"},
                   {12, "<< /Type /OCG /Name (a) >>"},
                   {13, "<< /Type /OCG /Name (b) >>"},
                   {14, "<< /Type /OCG /Name (c) >>"},
                   {15, "<< /S /SetOCGState /State [/Hide 12 0 R] >>"}});
    using A = ADP::Dictionary_Action;
    A loud(doc, doc.Get(1));
    EXPECT_TRUE(loud.sound);
    // The accessor answers with a usable value, 1.0 in place of 1.5, while the number read is kept
    // for writing, as the loop further down confirms.
    EXPECT_EQ(loud.Volume(), 1.0) << "out of range";
    EXPECT_TRUE(loud.repeat);
    EXPECT_FALSE(loud.mix);
    A soft(doc, doc.Get(2));
    EXPECT_EQ(soft.Volume(), -0.5);
    EXPECT_TRUE(soft.mix);
    A movie(doc, doc.Get(3));
    EXPECT_TRUE(movie.movie);
    EXPECT_EQ(movie.MovieOperation(), "Play") << "a name outside the set";
    A show(doc, doc.Get(4));
    EXPECT_FALSE(show.hide);
    // 12289 is 0x3001. The accessor leaves out the bit 0x1000, and 0x2001 remains.
    EXPECT_EQ(A(doc, doc.Get(5)).FormFlags(), 0x2001u);
    // A reset action recognises fewer flags than a submit action: of the 7, just the lowest bit is
    // left.
    EXPECT_EQ(A(doc, doc.Get(6)).FormFlags(), 1u);
    A goTo(doc, doc.Get(8));
    EXPECT_EQ(goTo.FormFlags(), 0u);
    // True is the default of the member, so the "/H false" in this object would show if it had
    // been read.
    EXPECT_TRUE(goTo.hide) << "H means nothing to a go-to action";

    A state(doc, doc.Get(7));
    EXPECT_FALSE(state.preserveRB);
    // A name in the State array opens a new entry, and the references after it belong to that
    // entry until the next name: OFF takes 12 and 13, ON takes 14.
    ASSERT_EQ(state.states.size(), 2u);
    EXPECT_EQ(state.states[0].state, A::Off);
    EXPECT_EQ(state.states[0].groups.size(), 2u);
    EXPECT_EQ(state.states[1].state, A::On);
    ASSERT_EQ(state.states[1].groups.size(), 1u);
    EXPECT_EQ(state.states[1].groups[0]->name, L"c");
    for (std::uint64_t n : {1, 2, 3, 4, 5, 6, 7, 8, 11, 15}) {
        A action(doc, doc.Get(n));
        EXPECT_EQ(ToText(*action.Serialize()), ToText(*doc.Get(n))) << "written back as read: " << n;
    }
    // One faulty element makes the whole list unusable. In object 11 the OFF entry alone would be
    // fine, but the ON before it has no group.
    for (std::uint64_t n : {11, 15}) EXPECT_TRUE(A(doc, doc.Get(n)).states.empty()) << "no state list: " << n;

    // Once the list is edited it is written from the entries: the changed name in front of its two
    // groups, and no trace of the entry that was removed.
    state.states[0].state = A::Toggle;
    state.states.pop_back();
    TextStore changed({{1, "<< /S /SetOCGState /State [/Toggle 12 0 R 13 0 R] /PreserveRB false >>"}});
    EXPECT_EQ(ToText(*state.Serialize()), ToText(*changed.Get(1)));
}

TEST(AdpNavigationExtra, HideMovieFormAnd3DViewTargetsAreHeldForTheirTypes)
{
    // The key T has a different meaning in Hide, Movie and go-to actions, and Fields and V are
    // likewise tied to certain types. Object 9 carries T, Fields and V in a go-to action to show
    // that they fill no member there.
    TextStore doc({{1, "<< /S /Hide /T (form.name) >>"},
                   {2, "<< /S /Hide /T 10 0 R /H false >>"},
                   {3, "<< /S /Hide /T [10 0 R (other)] >>"},
                   {4, "<< /S /Movie /T (Intro) >>"},
                   {5, "<< /S /SubmitForm /F (https://example.org) /Fields [11 0 R (b.c)] /Flags 4 >>"},
                   {6, "<< /S /ResetForm /Fields [(a)] /Flags 1 >>"},
                   {7, "<< /S /GoTo3DView /TA 10 0 R /V 2 >>"},
                   {8, "<< /S /GoTo3DView /TA 10 0 R /V /L >>"},
                   {9, "<< /S /GoTo /D /x /T (n) /Fields [(a)] /V 1 >>"},
                   {10, "<< /Type /Annot /Subtype /Text >>"},
                   {11, "<< /FT /Tx /T (field) >>"}});
    using A = ADP::Dictionary_Action;
    // In each of the first eight rows one column differs from its empty value, so a key that
    // filled a wrong member would show up. The view takes two columns, -1 for no index and "" for
    // no name.
    const struct {
        std::uint64_t object;
        const wchar_t* hideName;
        bool hideAnnotation;
        std::size_t hideList;
        const wchar_t* movieTitle;
        std::size_t fields;
        std::int64_t viewIndex;
        const char* viewName;
    } cases[] = {
        {1, L"form.name", false, 0, L"", 0, -1, ""},
        {2, L"", true, 0, L"", 0, -1, ""},
        {3, L"", false, 2, L"", 0, -1, ""},
        {4, L"", false, 0, L"Intro", 0, -1, ""},
        {5, L"", false, 0, L"", 2, -1, ""},
        {6, L"", false, 0, L"", 1, -1, ""},
        {7, L"", false, 0, L"", 0, 2, ""},
        {8, L"", false, 0, L"", 0, -1, "L"},
        {9, L"", false, 0, L"", 0, -1, ""},  // T, Fields and V mean nothing to a go-to action
    };
    for (const auto& c : cases) {
        A action(doc, doc.Get(c.object));
        EXPECT_EQ(action.hideTargets.ValueOr<ADP::TextForm>(L""), c.hideName) << c.object;
        EXPECT_EQ(static_cast<bool>(action.hideTargets.Get<ADP::Dictionary_Annotation>()), c.hideAnnotation)
            << c.object;
        const auto list = action.hideTargets.Get<A::HideTargets>();
        // The list handle is empty unless T was an array, so it is tested before its size is read;
        // an absent list counts as 0.
        EXPECT_EQ(list ? list->items.size() : 0u, c.hideList) << c.object;
        EXPECT_EQ(action.movieTitle, c.movieTitle) << c.object;
        EXPECT_EQ(action.fields ? action.fields->items.size() : 0u, c.fields) << c.object;
        EXPECT_EQ(action.view3D.ValueOr<ADP::IntegerForm>(-1), c.viewIndex) << c.object;
        EXPECT_EQ(action.view3D.ValueOr<ADP::NameForm>(""), c.viewName) << c.object;
        EXPECT_EQ(ToText(*action.Serialize()), ToText(*doc.Get(c.object))) << "written back as read: " << c.object;
    }

    A list(doc, doc.Get(3));
    const auto targets = list.hideTargets.Get<A::HideTargets>();
    ASSERT_TRUE(targets && targets->items.size() == 2u);
    // An element is a pair: first is the handle of an annotation and second the name as text. The
    // array form may mix the two, as here.
    EXPECT_TRUE(targets->items[0].first);
    ASSERT_TRUE(targets->items[1].second);
    EXPECT_EQ(targets->items[1].second->text, L"other");
    A submit(doc, doc.Get(5));
    ASSERT_TRUE(submit.fields && submit.fields->items.size() == 2u);
    EXPECT_TRUE(submit.fields->items[0].first) << "a field";
    EXPECT_TRUE(submit.fields->items[1].second) << "a name";

    A movie(doc, doc.Get(4));
    movie.movieTitle = L"Outro";
    TextStore changed({{1, "<< /S /Movie /T (Outro) >>"}});
    EXPECT_EQ(ToText(*movie.Serialize()), ToText(*changed.Get(1)));
    A hide(doc, doc.Get(1));
    // Replaces the alternative held by the member with new text, in contrast to the edits made
    // through a handle elsewhere.
    hide.hideTargets.SetValue<ADP::TextForm>(L"x");
    TextStore shown({{1, "<< /S /Hide /T (x) >>"}});
    EXPECT_EQ(ToText(*hide.Serialize()), ToText(*shown.Get(1)));
}

TEST(AdpNavigationExtra, RelatedFilesPairNamesWithStreamsAndKeepTheRest)
{
    // The F list is well formed, the Unix list is a reference to a damaged one, and DOS is a
    // number. Object 4 has no Type, which does not keep it from being used as a file.
    TextStore doc({{1, "<< /Type /Filespec /F (main.tex) /EF << /F 2 0 R >> "
                       "/RF << /F [(a.tex) 3 0 R (b.tex) 4 0 R] /Unix 5 0 R /DOS 7 /Private 1 >> >>"},
                   {2, StreamText("/Type /EmbeddedFile", "main")},
                   {3, StreamText("/Type /EmbeddedFile", "a")},
                   {4, StreamText("", "b")},
                   {5, "[(x) 9 (y) (z) 3 0 R 6 0 R null]"},
                   {6, "<< /Not /AStream >>"}});
    ADP::Dictionary_FileSpecification spec(doc, doc.Get(1));
    ASSERT_TRUE(spec.rf);
    EXPECT_FALSE(spec.rf->dos) << "a number is no array";
    ASSERT_TRUE(spec.rf->f && spec.rf->unix_);
    // The items are kept flat, names and streams alike, so two pairs make four items.
    // ListRelatedFiles does the pairing.
    EXPECT_EQ(spec.rf->f->items.size(), 4u);
    Bast::Errors problems;
    const auto pairs = ADP::ListRelatedFiles(*spec.rf->f, &problems);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].name, "a.tex");
    EXPECT_EQ(pairs[1].name, "b.tex");
    EXPECT_EQ(ADP::ReadEmbeddedFile(*pairs[1].file), "b");
    // Must hold before the second listing, which adds to the same collection; the count of 5 below
    // relies on starting from zero.
    EXPECT_TRUE(problems.empty());

    // (x) 9: no stream after x; (y) (z): y without one; z 3 0 R pairs; 6 0 R and null pair with nothing.
    const auto odd = ADP::ListRelatedFiles(*spec.rf->unix_, &problems);
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].name, "z");
    // The array has seven elements, and two of them make up the pair for z. The other five give
    // one problem each.
    EXPECT_EQ(problems.size(), 5u);

    // Two items have to go to remove one pair, first the stream and then its name.
    spec.rf->f->items.pop_back();
    spec.rf->f->items.pop_back();
    TextStore expected({{1, "<< /Type /Filespec /F (main.tex) /EF << /F 2 0 R >> "
                            "/RF << /F [(a.tex) 3 0 R] /Unix 5 0 R /DOS 7 /Private 1 >> >>"}});
    EXPECT_EQ(ToText(*spec.Serialize()), ToText(*expected.Get(1)));
    COS::ObjectPtr unix;
    // The Unix array is an object of its own, which the specification writes as a reference, so it
    // is serialized separately here.
    spec.rf->unix_->SaveSerialize(unix);
    EXPECT_EQ(ToText(*unix), ToText(*doc.Get(5))) << "elements of no use written back as read";
}

TEST(AdpNavigationExtra, FileIdentifiersAndMacFileInformationAreRead)
{
    // An identifier is accepted just as an array of exactly two strings, of which the first may be
    // empty. Three strings, one string, a number among them or a bare string leave the member
    // empty, and the value is still written back.
    const struct {
        const char* id;
        std::vector<std::string> expected;
    } cases[] = {
        {"[(perm) (chg)]", {"perm", "chg"}},
        {"[() (chg)]", {"", "chg"}},
        {"[(a) (b) (c)]", {}},
        {"[(a) 5]", {}},
        {"[(a)]", {}},
        {"(a)", {}},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, std::string("<< /Type /Filespec /F (a.txt) /ID ") + c.id + " >>"}});
        ADP::Dictionary_FileSpecification spec(doc, doc.Get(1));
        EXPECT_EQ(spec.id, c.expected) << c.id;
        EXPECT_EQ(ToText(*spec.Serialize()), ToText(*doc.Get(1))) << "written back as read: " << c.id;
    }

    ADP::Dictionary_FileSpecification made;
    made.f = "a.txt";
    made.id = {"", "chg"};
    TextStore expected({{1, "<< /Type /Filespec /F (a.txt) /ID [() (chg)] >>"}});
    EXPECT_EQ(ToText(*made.Serialize()), ToText(*expected.Get(1)));

    // The Mac dictionary is nested two levels below the stream, in Params, and holds a reference
    // to another stream for the resource fork.
    TextStore doc({{1, StreamText("/Type /EmbeddedFile /Params << /Size 4 /Mac << /Subtype 1413830740 "
                                  "/Creator 1129468018 /ResFork 2 0 R >> >>",
                                  "data")},
                   {2, StreamText("", "fork")}});
    ADP::Stream_File file(doc, doc.Get(1));
    ASSERT_TRUE(file.params);
    ASSERT_TRUE(file.params->mac);
    EXPECT_EQ(file.params->mac->subtype, 1413830740);  // 'TEXT'
    EXPECT_EQ(file.params->mac->creator, 1129468018);
    ASSERT_TRUE(file.params->mac->resFork);
    // Changes one number deep in the nesting. Serializing Params must then show it and leave Size,
    // Subtype and the reference as they were.
    file.params->mac->creator = 1;
    COS::ObjectPtr params;
    file.params->SaveSerialize(params);
    TextStore changed({{1, "<< /Size 4 /Mac << /Subtype 1413830740 /Creator 1 /ResFork 2 0 R >> >>"}});
    EXPECT_EQ(ToText(*params), ToText(*changed.Get(1)));
}

// The Type of a file specification is followed through a reference.
TEST(AdpNavigationExtra, AFileSpecificationsTypeIsFollowedThroughAReference)
{
    // The names Filespec, F and FileSpec are accepted. Annot is refused both directly and through
    // a reference, and so is a string with the right letters, because the Type must be a name.
    const struct {
        const char* type;
        const char* code;
    } cases[] = {
        {"2 0 R", "none"},
        {"3 0 R", "none"},
        {"4 0 R", "Varn::ERR_PDF_SYNTAX"},
        {"5 0 R", "Varn::ERR_PDF_SYNTAX"},
        {"/FileSpec", "none"},
        {"/Annot", "Varn::ERR_PDF_SYNTAX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TextStore holder({{2, "/Filespec"}, {3, "/F"}, {4, "/Annot"}, {5, "(Filespec)"},
                          {1, std::string("<< /Type ") + c.type + " /F (a.txt) >>"}});
        // Declared outside the lambda so that the value read is still there after the temporary
        // specification is gone.
        std::string f;
        EXPECT_EQ(CodeOf([&] { f = ADP::Dictionary_FileSpecification(holder, holder.Get(1)).f; }), c.code);
        if (std::string(c.code) == kNone) EXPECT_EQ(f, "a.txt");
    }
}

// Sends a document through the typed walk, writes it out and has qpdf check the result. It shows
// that the classes are reached from the catalog by their own links, and that private keys and odd
// elements survive a full save.
TEST(AdpNavigationExtra, TheWalkReachesTargetsLaunchParametersAndRelatedFilesAndASaveKeepsThem)
{
    // The check of the written file needs the external tool, so without it the test is skipped and
    // does not fail.
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    Tavro::Test::TempDir dir("tavro-navigation-extra");
    // The open action leads to targets 5 and 6, which point at each other, and by Next to the
    // launch action 7 with its parameters 8. The name tree leads to the file specification 10, its
    // stream 11 and the related files 12 and 13.
    const Rewritten r = RewriteThroughWalk(
        dir, {{1, "<< /Type /Catalog /Pages 2 0 R /OpenAction 4 0 R /Names << /EmbeddedFiles 9 0 R >> >>"},
              {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
              {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << >> >>"},
              {4, "<< /S /GoToE /D (dest) /T 5 0 R /Next 7 0 R >>"},
              {5, "<< /R /C /N (a.pdf) /T 6 0 R /PrivateTarget 1 >>"},
              {6, "<< /R /C /N (b.pdf) /T 5 0 R >>"},
              {7, "<< /S /Launch /F (a.exe) /Win 8 0 R >>"},
              {8, "<< /F (a.exe) /O (open) /PrivateWin (kept) >>"},
              {9, "<< /Names [(main) 10 0 R] >>"},
              {10, "<< /Type /Filespec /F (main) /EF << /F 11 0 R >> /RF << /F 12 0 R >> >>"},
              {11, StreamText("/Type /EmbeddedFile", "main")},
              {12, "[(part) 13 0 R 99]"},
              {13, StreamText("/Type /EmbeddedFile", "part")}});
    EXPECT_EQ(r.walkErrors, "");
    EXPECT_EQ(r.classes.at(5), "Dictionary_Target");
    EXPECT_EQ(r.classes.at(6), "Dictionary_Target");
    EXPECT_EQ(r.classes.at(8), "Dictionary_WindowsLaunchParameter");
    // Confirms just that the array of related files was recorded once under its number, whatever
    // class name it was given.
    EXPECT_EQ(r.classes.count(12), 1u);
    EXPECT_EQ(r.classes.at(13), "Stream_File");
    EXPECT_EQ(r.checkStatus, 0) << r.checkText;
    // Looked for separately from the exit status, so that a warning in the tool's output also
    // fails the test.
    EXPECT_EQ(r.checkText.find("WARNING"), std::string::npos) << r.checkText;
    EXPECT_NE(ShowObject(r, 5).find("/PrivateTarget 1"), std::string::npos) << ShowObject(r, 5);
    // The cycle between the two targets must be written as the references it was read from, not
    // cut or expanded.
    EXPECT_NE(ShowObject(r, 6).find("/T 5 0 R"), std::string::npos) << ShowObject(r, 6);
    EXPECT_NE(ShowObject(r, 8).find("/PrivateWin (kept)"), std::string::npos) << ShowObject(r, 8);
    // The unpaired 99 has no meaning in a list of related files, and it is still in the saved
    // array.
    EXPECT_NE(ShowObject(r, 12).find("99"), std::string::npos) << ShowObject(r, 12);
}

// The faults of file specifications and embedded files, each raised by the
// function that finds it: a Type that is no name, an embedded file of
// another Type, and a file system whose name holds a NUL when written.
TEST(AdpNavigationExtra, FileSpecificationFaultsNameTheirFunction)
{
    TextStore doc({{1, "<< /Type 5 /F (a.txt) >>"},
                   {2, StreamText("/Type /Foo", "x")},
                   {3, StreamText("/Type (EmbeddedFile)", "x")}});
    // The calls are stored as functions so that different classes can share one table. The lambdas
    // refer to the store above, which therefore has to outlive the loop.
    const struct {
        const char* name;
        std::function<void()> run;
        const char* function;
    } cases[] = {
        {"Type 5", [&] { ADP::Dictionary_FileSpecification s(doc, doc.Get(1)); },
         "Corvane::Varn::ADP::Dictionary_FileSpecification::Dictionary_FileSpecification"},
        {"Type /Foo", [&] { ADP::Stream_File f(doc, doc.Get(2)); }, "Corvane::Varn::ADP::CheckDictionaryNameValue"},
        {"Type (EmbeddedFile)", [&] { ADP::Stream_File f(doc, doc.Get(3)); },
         "Corvane::Varn::ADP::CheckDictionaryNameValue"},
    };
    for (const auto& c : cases) {
        Bast::Errors raised;
        EXPECT_EQ(CodeOf(c.run, &raised), "Varn::ERR_PDF_SYNTAX") << c.name;
        ASSERT_FALSE(raised.empty()) << c.name;
        EXPECT_STREQ(raised.back().function, c.function) << c.name;
        // Confirms that the recorded error carries no extra data besides its code and function.
        EXPECT_TRUE(raised.back().Data1.empty()) << c.name;
    }
    ADP::Dictionary_FileSpecification made;
    // The length is given because the text has a zero byte inside; without it the string would end
    // after the "U". The name is not tested when it is assigned, and the fault comes up on
    // serializing, when the PDF object is made.
    made.fs = std::string("U\0RL", 4);
    Bast::Errors raised;
    EXPECT_EQ(CodeOf([&] { made.Serialize(); }, &raised), "Varn::ERR_WRONG_PARAM");
    ASSERT_FALSE(raised.empty());
    EXPECT_STREQ(raised.back().function, "Corvane::Varn::COS::Object::Object");
}

// UF and Desc are PDF text: UTF-16BE after a byte-order mark (letters of any
// script), else PDFDocEncoding; document text is read tolerantly, so a
// trailing odd byte of UTF-16 is dropped rather than losing the name.
// A new or changed text is written in PDFDocEncoding when it can be, else as
// UTF-16BE; V is written only when true.
TEST(AdpNavigationExtra, AttachedFileNamesDecodeAndEncodeAsPdfText)
{
    // The same value is used for UF and Desc, so both members are shown to decode alike. The value
    // 5 is no string and gives an empty text, yet it is written back.
    const struct {
        const char* uf;
        std::wstring text;
    } cases[] = {
        {"<FEFF041E0442044704510442002E007400780074>", L"\u041E\u0442\u0447\u0451\u0442.txt"},
        {"<FEFF03A9002005D005D1>", L"\u03A9 \u05D0\u05D1"},
        {"<FEFF4ED8933209390627>", L"\u4ED8\u9332\u0939\u0627"},
        {"<FEFFD83DDE00>", L"\U0001F600"},
        {"(R\351sum\351)", L"R\u00E9sum\u00E9"},
        {"<FEFF0041>", L"A"},
        {"<FEFF004100>", L"A"},  // an odd number of bytes after the mark
        {"5", L""},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, std::string("<< /Type /Filespec /F (a) /UF ") + c.uf + " /Desc " + c.uf + " >>"}});
        ADP::Dictionary_FileSpecification file(doc, doc.Get(1));
        EXPECT_EQ(file.uf, c.text) << c.uf;
        EXPECT_EQ(file.desc, c.text) << c.uf;
        EXPECT_EQ(ToText(*file.Serialize()), ToText(*doc.Get(1))) << "left alone, written back as read: " << c.uf;
    }

    // The expected bytes follow from the text: five Cyrillic letters take 2 bytes for the mark and
    // 2 for each letter, 12 in all. In the last row the character beyond the first plane takes 4
    // bytes, so the total is 2 + 2 + 2 + 4 = 10.
    const struct {
        std::wstring text;
        std::string bytes;
    } made[] = {
        {L"R\u00E9sum\u00E9.txt", "R\xE9sum\xE9.txt"},
        {L"\u041E\u0442\u0447\u0451\u0442", std::string("\xFE\xFF\x04\x1E\x04\x42\x04\x47\x04\x51\x04\x42", 12)},
        {L"\u4ED8 \U0001F600", std::string("\xFE\xFF\x4E\xD8\x00\x20\xD8\x3D\xDE\x00", 10)},
    };
    for (const auto& m : made) {
        ADP::Dictionary_FileSpecification file;
        file.f = "a";
        file.uf = m.text;
        const COS::ObjectPtr out = file.Serialize();
        EXPECT_EQ(Entry(out, "Type"), "/Filespec");
        const COS::ObjectPtr uf = out->GetDictionary().Get("UF");
        ASSERT_TRUE(uf && uf->IsString());
        EXPECT_EQ(uf->Text(), m.bytes);
        std::wstring back;
        // Decodes the written bytes again, so the test covers the round trip as well as the exact
        // encoding.
        EXPECT_TRUE(COS::TextStringDecode(back, uf->Text(), true));
        EXPECT_EQ(back, m.text);
    }

    // A UTF-16 text read whose letters all have PDFDocEncoding codes is
    // written in PDFDocEncoding once it is changed.
    TextStore doc({{1, "<< /Type /Filespec /F (a) /UF <FEFF0041> /V false >>"}});
    ADP::Dictionary_FileSpecification file(doc, doc.Get(1));
    EXPECT_FALSE(file.v);
    // The source was "A" in UTF-16BE. The changed text is encoded afresh, and the encoding of the
    // old value has no influence on it.
    file.uf = L"AB";
    file.v = true;
    EXPECT_EQ(Entry(file.Serialize(), "UF"), "(AB)");
    EXPECT_EQ(Entry(file.Serialize(), "V"), "true");
    ADP::Dictionary_FileSpecification plain;
    plain.f = "a";
    // Entry gives "none" for a key that is not in the dictionary. V was not set, so its default of
    // false must not be written.
    EXPECT_EQ(Entry(plain.Serialize(), "V"), "none");
}

// New page labels, threads and beads name their Type ahead of their other
// keys, and a new bead always has its rectangle ([0 0 0 0] until it is
// given four numbers); ones read without a Type, or without R, stay so.
TEST(AdpNavigationExtra, NewLabelsThreadsAndBeadsNameTheirType)
{
    // None of the three objects has a Type, and the bead has no R. The first checks show that
    // reading and writing adds neither.
    TextStore doc({{1, "<< /S /D /St 3 >>"}, {2, "<< /F 3 0 R >>"}, {3, "<< /T 2 0 R >>"}, {9, "<< /Type /Page >>"}});
    EXPECT_EQ(ToText(*ADP::Dictionary_PageLabel(doc, doc.Get(1)).Serialize()), ToText(*doc.Get(1)));
    EXPECT_EQ(ToText(*ADP::Dictionary_Thread(doc, doc.Get(2)).Serialize()), ToText(*doc.Get(2)));
    EXPECT_EQ(ToText(*ADP::Dictionary_Bead(doc, doc.Get(3)).Serialize()), ToText(*doc.Get(3)));

    ADP::Dictionary_PageLabel label;
    label.style = ADP::Dictionary_PageLabel::upperRoman;
    label.prefix = L"\u0413\u043B\u0430\u0432\u0430 ";
    label.start = 4;
    ADP::Dictionary_Thread thread;
    thread.first = Handle<ADP::Dictionary_Bead>(doc, 3);
    ADP::Dictionary_Bead bead;
    bead.page = Handle<ADP::Dictionary_Page>(doc, 9);
    ADP::Dictionary_Bead placed;
    placed.rect = {10, 20, 300, 400};
    // The label's expected P is a plain "x", which stands in for the Cyrillic prefix. The prefix
    // is compared on its own as bytes and then replaced in the output.
    TextStore expected({{1, "<< /Type /PageLabel /S /R /P (x) /St 4 >>"},
                        {2, "<< /Type /Thread /F 3 0 R >>"},
                        {3, "<< /Type /Bead /P 9 0 R /R [0 0 0 0] >>"},
                        {4, "<< /Type /Bead /R [10 20 300 400] >>"}});
    const COS::ObjectPtr written = label.Serialize();
    const COS::ObjectPtr prefix = written->GetDictionary().Get("P");
    ASSERT_TRUE(prefix && prefix->IsString());
    // Two bytes of mark and two for each of the six characters, the last of them the space, make
    // 14.
    EXPECT_EQ(prefix->Text(), std::string("\xFE\xFF\x04\x13\x04\x3B\x04\x30\x04\x32\x04\x30\x00\x20", 14));
    // Changes the serialized dictionary in place, so that the comparison after it covers the order
    // and the values of the other keys. It must come after the check of the prefix bytes.
    written->GetDictionary().Set("P", COS::NewString("x"));
    EXPECT_EQ(ToText(*written), ToText(*expected.Get(1)));
    EXPECT_EQ(ToText(*thread.Serialize()), ToText(*expected.Get(2)));
    EXPECT_EQ(ToText(*bead.Serialize()), ToText(*expected.Get(3)));
    EXPECT_EQ(ToText(*placed.Serialize()), ToText(*expected.Get(4)));
    EXPECT_EQ(label.Label(0), L"\u0413\u043B\u0430\u0432\u0430 IV");
    // A start of 1 is the default and is left out. Values below 1 count as 1 and are left out too,
    // so the three give the same label and no St.
    for (const std::int64_t start : {0, -3, 1}) {
        ADP::Dictionary_PageLabel from;
        from.style = ADP::Dictionary_PageLabel::decimal;
        from.start = start;
        EXPECT_EQ(Entry(from.Serialize(), "St"), "none") << start;
        EXPECT_EQ(from.Label(0), L"1") << start;
    }
    TextStore odd({{1, "<< /S /D /St 0 >>"}});
    ADP::Dictionary_PageLabel read(odd, odd.Get(1));
    EXPECT_EQ(ToText(*read.Serialize()), ToText(*odd.Get(1))) << "left alone, as read";
    // An St of 0 that was read stays as long as it is not touched. Assigning a new start replaces
    // it with the new number.
    read.start = 7;
    EXPECT_EQ(Entry(read.Serialize(), "St"), "7");
}

// A new action names its Type; values written anew are the ones that mean
// something (the defined form flags, a volume within -1 to 1, a known movie
// operation), each left out at its default, and a new state action has its
// State. Values read and left alone are written back as read.
TEST(AdpNavigationExtra, NewActionsWriteTheirTypeAndTheValuesThatMeanSomething)
{
    using A = ADP::Dictionary_Action;
    // Each row fills a fresh action through a function and gives the full text expected, so a key
    // written without need fails as surely as one that is missing. The URI row also shows that
    // bytes above ASCII are passed on unchanged.
    const struct {
        std::function<void(A&)> fill;
        const char* written;
    } cases[] = {
        {[](A&) {}, "<< /Type /Action /S /GoTo >>"},
        {[](A& a) { a.type = A::URI, a.uri = "https://example.org/\xD0\x9F"; },
         "<< /Type /Action /S /URI /URI (https://example.org/\xD0\x9F) >>"},
        {[](A& a) { a.type = A::SubmitForm, a.flags = 0x3001; }, "<< /Type /Action /S /SubmitForm /Flags 8193 >>"},
        {[](A& a) { a.type = A::SubmitForm, a.flags = 0x1000; }, "<< /Type /Action /S /SubmitForm >>"},
        {[](A& a) { a.type = A::ResetForm, a.flags = 7; }, "<< /Type /Action /S /ResetForm /Flags 1 >>"},
        {[](A& a) { a.type = A::Sound, a.volume = 1.5; }, "<< /Type /Action /S /Sound >>"},
        {[](A& a) { a.type = A::Sound, a.volume = -0.5; }, "<< /Type /Action /S /Sound /Volume -0.5 >>"},
        {[](A& a) { a.type = A::Movie, a.movieOperation = "Rewind"; }, "<< /Type /Action /S /Movie >>"},
        {[](A& a) { a.type = A::Movie, a.movieOperation = "Pause"; }, "<< /Type /Action /S /Movie /Operation /Pause >>"},
        {[](A& a) { a.type = A::SetOCGState; }, "<< /Type /Action /S /SetOCGState /State [] >>"},
    };
    for (const auto& c : cases) {
        A action;
        c.fill(action);
        TextStore expected({{1, c.written}});
        EXPECT_EQ(ToText(*action.Serialize()), ToText(*expected.Get(1))) << c.written;
    }

    // The same kinds of values that a new action would leave out, such as a volume of 1.5 or the
    // operation Rewind, but read from a document. Untouched, they have to be kept.
    TextStore doc({{1, "<< /S /SubmitForm /Flags 12289 >>"},
                   {2, "<< /S /Sound /Volume 1.5 >>"},
                   {3, "<< /S /Movie /Operation /Rewind >>"},
                   {4, "<< /S /SetOCGState /State [] >>"}});
    for (std::uint64_t n : {1, 2, 3, 4})
        EXPECT_EQ(ToText(*A(doc, doc.Get(n)).Serialize()), ToText(*doc.Get(n))) << "as read: " << n;
    A submit(doc, doc.Get(1));
    // 0x3004 loses the bit 0x1000 on writing and becomes 0x2004, which is 8196. The filter thus
    // applies to an action that was read as soon as its flags are changed.
    submit.flags = 0x3004;
    EXPECT_EQ(Entry(submit.Serialize(), "Flags"), "8196");
    EXPECT_EQ(Entry(submit.Serialize(), "Type"), "none") << "one read without a Type stays so";
    A movie(doc, doc.Get(3));
    movie.movieOperation = "Stop";
    EXPECT_EQ(Entry(movie.Serialize(), "Operation"), "/Stop");
}

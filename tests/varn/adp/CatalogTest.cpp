/*
 * Builds small PDF object graphs in memory and checks how the typed ADP classes read them and
 * write them back. A test puts numbered objects into a TestStore, constructs a typed class over a
 * dictionary or a reference, looks at its public members, and often changes one before calling
 * Serialize to see what the output holds. A value that a class cannot use mostly leaves its member
 * empty or at a default while the source entry survives the write; the procedure-set list is the
 * exception and loses its odd elements. References are resolved against the store, so the Put
 * calls come before the construction that follows them.
 */
#include <gtest/gtest.h>

#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/DocumentWalk.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace {

}  // namespace

// A present but unusable Pages is tolerated, a missing one is not: the number 5 leaves the pages
// member empty, while a dictionary without the key throws.
TEST(AdpCatalog, ReadsCodesAndOpenActionAndRefusesWhatIsNoCatalog)
{
    TestStore doc;
    doc.Put(1, Arr({Ref(2), Nm("Fit")}));
    auto read = [&](COS::ObjectPtr dict) { return ADP::Dictionary_Catalog(doc, dict); };
    const auto c = read(Dict({{"Type", Nm("Catalog")}, {"Pages", Num("5")}, {"PageLayout", Nm("TwoPageRight")},
                              {"PageMode", Nm("UseOC")}, {"OpenAction", Ref(1)}, {"Unknown", Num("1")}}));
    EXPECT_FALSE(c.pages);
    // The two codes stand for names, here 5 for TwoPageRight and 4 for UseOC. Further down the
    // string (OneColumn) gives layout 0, because a string is not accepted in place of a name.
    EXPECT_EQ(c.pageLayout, 5);
    EXPECT_EQ(c.pageMode, 4);
    EXPECT_TRUE(c.openAction.Holds<ADP::Destination>());
    EXPECT_FALSE(c.openAction.Holds<ADP::Dictionary_Action>());
    // Type is left out here and the catalog is still accepted, so it is checked only when present.
    // Object 3 was never put in the store, yet the reference to it is enough for Pages.
    const auto action = read(Dict({{"Pages", Ref(3)}, {"OpenAction", Dict({{"S", Nm("URI")}})}, {"PageLayout", Str("OneColumn")}}));
    EXPECT_TRUE(action.openAction.Holds<ADP::Dictionary_Action>());
    EXPECT_FALSE(action.openAction.Holds<ADP::Destination>());
    EXPECT_EQ(action.pageLayout, 0);
    // Unknown keys and refused values survive a change and a save.
    auto changed = read(Dict({{"Pages", Ref(3)}, {"PageLayout", Str("OneColumn")}, {"Unknown", Num("1")}}));
    changed.pageMode = 1;
    // Only the changed member is written anew: code 1 becomes the name UseOutlines. The layout
    // member reads 0, but nobody set it, so the source string is kept instead of being replaced by
    // the name for 0.
    const COS::ObjectPtr out = changed.Serialize();
    EXPECT_EQ(out->GetDictionary().Get("Unknown")->Text(), "1");
    EXPECT_TRUE(out->GetDictionary().Get("PageLayout")->IsString());
    EXPECT_TRUE(out->GetDictionary().Get("PageMode")->IsName("UseOutlines"));

    // The error code tells the two refusals apart: a missing Pages is a structure error, a Type
    // naming another kind of dictionary is a syntax error even though Pages is there.
    EXPECT_EQ(CodeOf([&] { read(Dict({{"Type", Nm("Catalog")}})); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(CodeOf([&] { read(Dict({{"Type", Nm("Pages")}, {"Pages", Ref(3)}})); }), "Varn::ERR_PDF_SYNTAX");
}

// OpenAction is a destination (an array) or an action (a dictionary typed
// Action or untyped), directly or behind a reference read at once; anything
// else, or a reference that cannot be read, holds neither.
TEST(AdpCatalog, OpenActionTakesADestinationOrAnActionOnly)
{
    TestStore doc;
    doc.Put(1, Arr({Ref(2), Nm("Fit")}));
    doc.Put(3, Dict({{"Type", Nm("Action")}, {"S", Nm("JavaScript")}}));
    doc.Put(4, Dict({{"Type", Nm("Annot")}}));
    doc.Put(5, Num("7"));
    doc.Put(7, Nm("TwoColumnRight"));
    doc.Put(8, Nm("FullScreen"));
    // At most one of the two flags is true in a row. Both false means the entry was present but
    // was taken as neither kind, and reading the catalog still succeeded.
    struct Case {
        const char* what;
        COS::ObjectPtr value;
        bool destination, action;
    } cases[] = {
        {"direct array", Arr({Ref(2), Nm("Fit")}), true, false},
        {"reference to an array", Ref(1), true, false},
        {"untyped dictionary", Dict({{"S", Nm("URI")}}), false, true},
        {"reference to an action", Ref(3), false, true},
        {"dictionary typed Annot", Dict({{"Type", Nm("Annot")}}), false, false},
        {"reference to an annotation", Ref(4), false, false},
        {"reference to a number", Ref(5), false, false},
        {"reference to no object", Ref(99), false, false},
        {"a name", Nm("Fit"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pages must be given although object 6 does not exist: without the key the constructor
        // would throw before OpenAction could be examined.
        const ADP::Dictionary_Catalog catalog(doc, Dict({{"Type", Nm("Catalog")}, {"Pages", Ref(6)}, {"OpenAction", c.value}}));
        EXPECT_EQ(catalog.openAction.Holds<ADP::Destination>(), c.destination);
        EXPECT_EQ(catalog.openAction.Holds<ADP::Dictionary_Action>(), c.action);
    }
    // The two codes follow a reference to their name.
    const ADP::Dictionary_Catalog referenced(
        doc, Dict({{"Type", Nm("Catalog")}, {"Pages", Ref(6)}, {"PageLayout", Ref(7)}, {"PageMode", Ref(8)}}));
    EXPECT_EQ(referenced.pageLayout, 3);
    EXPECT_EQ(referenced.pageMode, 3);
}

TEST(AdpViewerPreferences, DefaultsNameSetsAndDerivedValues)
{
    TestStore doc;
    doc.Put(1, Bool(true));
    // Most entries here are deliberately off: an odd count of page numbers, a Duplex name outside
    // the set and six copies. ViewArea is absent, to show its default of CropBox.
    ADP::Dictionary_ViewerPreferences v(
        doc, Dict({{"HideToolbar", Ref(1)}, {"Direction", Nm("L2R")}, {"PrintClip", Nm("ArtBox")},
                   {"Duplex", Nm("Sideways")}, {"PrintPageRange", Arr({Num("1"), Num("3"), Num("5")})},
                   {"NumCopies", Num("6")}, {"Other", Nm("x")}}));
    EXPECT_TRUE(v.hideToolbar);
    EXPECT_EQ(v.direction, 0);
    EXPECT_EQ(v.printClip, ADP::Dictionary_ViewerPreferences::ArtBox);
    EXPECT_EQ(v.viewArea, ADP::Dictionary_ViewerPreferences::CropBox);
    EXPECT_EQ(v.duplex, 0);
    // Page numbers count in pairs, so from [1 3 5] the 5 has no partner and is dropped, leaving 1
    // and 3.
    EXPECT_EQ(v.GetPrintPageRanges(), (std::vector<std::uint32_t>{1, 3}));
    // The getter does not hand out the 6 from the dictionary but answers 1.
    EXPECT_EQ(v.GetNumCopies(), 1);
    // Code 0 of this member is written as the name None. Duplex also reads as 0, but it was not
    // changed, so its unknown name is not overwritten.
    v.printScaling = 0;
    const COS::ObjectPtr out = v.Serialize();
    EXPECT_TRUE(out->GetDictionary().Get("PrintScaling")->IsName("None"));
    EXPECT_TRUE(out->GetDictionary().Get("Duplex")->IsName("Sideways")) << "a name outside the set is kept";
    EXPECT_TRUE(out->GetDictionary().Get("Other")->IsName("x"));
    // The member was filled from the object behind the reference, yet the entry goes out as the
    // reference and not as a copied boolean.
    EXPECT_TRUE(out->GetDictionary().Get("HideToolbar")->IsReference());
    // A negative number empties the whole result, including the valid 1 before it. This differs
    // from an element of another kind, which merely ends the list: [1 2 /X 4] below still yields 1
    // and 2.
    ADP::Dictionary_ViewerPreferences negative(doc, Dict({{"PrintPageRange", Arr({Num("1"), Num("-2")})}}));
    EXPECT_TRUE(negative.GetPrintPageRanges().empty());
    ADP::Dictionary_ViewerPreferences mixed(
        doc, Dict({{"PrintPageRange", Arr({Num("1"), Num("2"), Nm("X"), Num("4")})}}));
    EXPECT_EQ(mixed.GetPrintPageRanges(), (std::vector<std::uint32_t>{1, 2})) << "the numbers before the name";
    EXPECT_TRUE(mixed.Serialize()->GetDictionary().Get("PrintPageRange")->GetArray().Get(2)->IsName("X"))
        << "kept as read";
}

// A metadata packet that is not XML comes back byte for byte; a direct
// stream of another kind is no metadata.
TEST(AdpMetadata, PacketsAreKeptAsBytes)
{
    TestStore doc;
    // The length is passed explicitly because the text contains a zero byte, where construction
    // from a plain C string would stop. The 40 bytes also take in the literal's own terminator, so
    // the packet ends in a second zero byte.
    const std::string packet = std::string("<?xpacket begin='\xEF\xBB\xBF' <unclosed \0 bytes", 40);
    doc.Put(1, StreamOf(packet, {{"Type", Nm("Metadata")}, {"Subtype", Nm("XML")}, {"Extra", Num("2")}}));
    auto m = ADP::GetSwapablePtr<ADP::Stream_Metadata>(doc, Ref(1));
    m.SetModified();
    const COS::ObjectPtr out = m->Serialize();
    EXPECT_EQ(out->Text(), packet);
    EXPECT_EQ(out->GetDictionary().Get("Extra")->Text(), "2");
    // The two ways in fail differently: GetSwapablePtr answers with an empty pointer for this
    // direct stream without a Subtype, while the constructor throws when the Subtype is a wrong
    // one.
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Stream_Metadata>(doc, StreamOf("x", {{"Type", Nm("Metadata")}})));
    EXPECT_EQ(CodeOf([&] { ADP::Stream_Metadata(doc, StreamOf("x", {{"Subtype", Nm("Image")}})); }),
              "Varn::ERR_PDF_SYNTAX");
}

// Entries are classed from their dictionaries, reading no stream's data: a
// broken image stream is still an image; an entry no class takes is kept.
TEST(AdpResource, EntriesAreClassedWithoutDecoding)
{
    TestStore doc;
    // The data is no valid Flate stream, so decoding it would fail. That makes this entry a probe
    // for whether classing touches the data.
    doc.Put(1, StreamOf("broken", {{"Subtype", Nm("Image")}, {"Filter", Nm("FlateDecode")}, {"Width", Num("1")},
                                   {"Height", Num("1")}, {"BitsPerComponent", Num("8")}, {"ColorSpace", Nm("DeviceGray")}}));
    doc.Put(2, StreamOf("q Q", {{"Subtype", Nm("Form")}}));
    doc.Put(3, StreamOf("%!", {{"Subtype", Nm("PS")}}));
    doc.Put(4, Dict({{"PatternType", Num("2")}, {"Shading", Ref(9)}}));
    doc.Put(5, StreamOf("tile", {{"PatternType", Num("1")}, {"PaintType", Num("1")}, {"TilingType", Num("1")},
                                 {"BBox", Arr({Num("0"), Num("0"), Num("1"), Num("1")})}, {"XStep", Num("1")},
                                 {"YStep", Num("1")}, {"Resources", Dict({})}, {"Filter", Nm("FlateDecode")}}));
    doc.Put(6, Dict({{"Type", Nm("OCMD")}}));
    doc.Put(7, Dict({{"XObject", Dict({{"Im", Ref(1)}, {"Fm", Ref(2)}, {"Ps", Ref(3)}, {"Bad", Num("3")}})},
                     {"Pattern", Dict({{"Sh", Ref(4)}, {"Ti", Ref(5)}})},
                     {"Properties", Dict({{"M", Ref(6)}, {"Other", Ref(4)}})},
                     {"Font", Dict({{"F1", Dict({{"Type", Nm("Font")}, {"Subtype", Nm("Type1")}, {"BaseFont", Nm("Courier")}})}})},
                     {"ProcSet", Arr({Nm("PDF"), Nm("Text")})},
                     {"Unknown", Str("kept")}}));
    auto r = ADP::GetSwapablePtr<ADP::Dictionary_Resource>(doc, Ref(7));
    // The numbered maps split one sub-dictionary by class. For XObject, 1 holds images, 2
    // PostScript and 3 forms; for Pattern, 1 holds tilings and 2 shadings. The number under Bad is
    // in none of them but must reappear in the output.
    const auto& x = *r->xObject;
    EXPECT_EQ(x.entries1.count("Im"), 1u);
    EXPECT_EQ(x.entries2.count("Ps"), 1u);
    EXPECT_EQ(x.entries3.count("Fm"), 1u);
    EXPECT_EQ(r->pattern->entries1.count("Ti"), 1u);
    EXPECT_EQ(r->pattern->entries2.count("Sh"), 1u);
    EXPECT_EQ(r->properties->entries2.count("M"), 1u);
    // Object 4 is a pattern dictionary without the OCMD type, so as a property list it lands in
    // the map for the remainder.
    EXPECT_EQ(r->properties->entries3.count("Other"), 1u);
    EXPECT_EQ(r->font->entries.size(), 1u);
    EXPECT_EQ(r->procSet, (std::vector<std::string>{"PDF", "Text"}));
    EXPECT_FALSE(x.entries1.at("Im")->IsDecoded());

    // Reach gives the walk its starting point and Run follows it from there, so Reach has to come
    // first. Neither the undecodable image data nor the absent object 9 behind the shading pattern
    // makes the walk fail.
    ADP::TypedWalk walk(doc, {true});
    walk.Reach(r);
    walk.Run();
    EXPECT_FALSE(walk.Failed());
    EXPECT_EQ(walk.Reached().at(COS::ObjID(1, 0)).className, "Stream_XObject_Image");
    EXPECT_EQ(walk.Reached().at(COS::ObjID(6, 0)).className, "Dictionary_OC_Membership");
    r->procSet.push_back("ImageB");
    const COS::ObjectPtr out = r->Serialize();
    EXPECT_EQ(out->GetDictionary().Get("Unknown")->Text(), "kept");
    EXPECT_EQ(out->GetDictionary().Get("XObject")->GetDictionary().Get("Bad")->Text(), "3");
    EXPECT_EQ(out->GetDictionary().Get("ProcSet")->GetArray().Count(), 3u);
}

// A procedure-set list keeps its names in order, following references to
// them, and skips every other element instead of dropping the list; a list
// that held other elements is written back as its names.
TEST(AdpResource, ProcSetKeepsItsNamesAndSkipsOtherElements)
{
    TestStore doc;
    doc.Put(1, Nm("ImageC"));
    doc.Put(2, Arr({Nm("PDF"), Ref(1)}));
    doc.Put(3, Num("4"));
    struct Case {
        const char* label;
        COS::ObjectPtr value;
        std::vector<std::string> names;
    };
    // In the third row Ref(1) leads to the name ImageC, Ref(3) to a number, the string is no name
    // and object 9 does not exist, so one name is left.
    const Case cases[] = {
        {"names only", Arr({Nm("PDF"), Nm("Text")}), {"PDF", "Text"}},
        {"a number among names", Arr({Nm("PDF"), Nm("Text"), Num("5"), Nm("ImageB")}), {"PDF", "Text", "ImageB"}},
        {"references to a name and to a number", Arr({Ref(1), Ref(3), Str("x"), Ref(9)}), {"ImageC"}},
        {"the list by reference", Ref(2), {"PDF", "ImageC"}},
        {"no element is a name", Arr({Num("1")}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ADP::Dictionary_Resource r(doc, Dict({{"ProcSet", c.value}}));
        EXPECT_EQ(r.procSet, c.names);
        const COS::ObjectPtr entry = r.Serialize()->GetDictionary().Get("ProcSet");
        // Written as a direct array of the names alone, or not at all.
        std::vector<std::string> written;
        // An absent entry leaves the written list empty, which is what the row without names
        // expects.
        if (entry) {
            ASSERT_TRUE(entry->IsArray());
            for (const COS::ObjectPtr& e : entry->GetArray()) {
                ASSERT_TRUE(e && e->IsName());
                written.push_back(e->Text());
            }
        }
        EXPECT_EQ(written, c.names);
    }
}

// Which class each form of an entry becomes: a direct membership
// dictionary is one, a reference to an untyped dictionary and a direct
// string are stubs (the reference written back as the same reference), a
// stream of neither Type nor Subtype by reference is a form; a number in
// place of a sub-dictionary leaves its member empty; images are written
// before forms.
TEST(AdpResource, EachFormOfAnEntryBecomesItsClass)
{
    TestStore doc;
    doc.Put(1, Dict({{"X", Num("1")}}));
    doc.Put(2, StreamOf("q Q", {}));
    doc.Put(4, StreamOf("x", {{"Subtype", Nm("Image")}}));
    // Fm is listed before Im on purpose, so that a later write in class order can be told from a
    // copy of the source order.
    const COS::ObjectPtr source =
        Dict({{"Properties", Dict({{"M", Dict({{"Type", Nm("OCMD")}})}, {"R", Ref(1)}, {"S", Str("s")}})},
              {"XObject", Dict({{"Fm", Ref(2)}, {"Im", Ref(4)}})},
              {"Shading", Num("3")}});
    ADP::Dictionary_Resource r(doc, source);
    ASSERT_TRUE(r.properties);
    EXPECT_EQ(r.properties->entries2.count("M"), 1u);
    EXPECT_EQ(r.properties->entries3.count("R"), 1u);
    EXPECT_EQ(r.properties->entries3.count("S"), 1u);
    ASSERT_TRUE(r.xObject);
    EXPECT_EQ(r.xObject->entries3.count("Fm"), 1u);
    EXPECT_EQ(r.xObject->entries1.count("Im"), 1u);
    EXPECT_FALSE(r.shading);
    const COS::ObjectPtr out = r.Serialize();
    EXPECT_TRUE(out->GetDictionary().Get("Properties")->GetDictionary().Get("R")->IsReference());
    // The source had no Type, and writing does not add one.
    EXPECT_FALSE(out->GetDictionary().Get("Type"));
    // Marking the member as modified has it written from its typed maps, where images come first;
    // that moves Im ahead of Fm.
    r.xObject.SetModified();
    const COS::ObjectPtr again = r.Serialize();
    const COS::Dictionary& x = again->GetDictionary().Get("XObject")->GetDictionary();
    ASSERT_EQ(x.Count(), 2u);
    EXPECT_EQ(x[0].key, "Im");
}

/*
 * Checks that the typed classes for a PDF's logical structure read each permitted form of an entry
 * into the right member and write it back unchanged. One test walks and rewrites a whole tagged
 * file and compares its objects through qpdf; the others build small stores from object text.
 * Their common pattern is to construct a typed object from a source object, ask which form a
 * member holds, and compare the text of Serialize with that of the source. Values that fit no
 * member must survive this round trip as well. Wrong types are checked twice, by the error a
 * constructor raises and by the empty handle a factory returns.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/TestCommand.h"
#include "tests/varn/adp/GraphicsTestUtil.h"
#include "tests/varn/adp/RewriteTestUtil.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/DocumentWalk.h"
#include "varn/adp/Structure.h"

using namespace AdpTest;

namespace structure_test {

// Every object of a file as qpdf --json shows it, one per line.
std::string StructureObjects(const std::string& path, const std::string& dir)
{
    // The save writes stream lengths directly and the version into the
    // catalog; everything else must be as it was.
    static const char* script =
        "import json,sys\n"
        "d=json.load(sys.stdin)['qpdf'][1]\n"
        "for k in sorted(d):\n"
        "  if k.startswith('obj:'):\n"
        "    v=d[k]\n"
        "    if 'stream' in v: v={'dict':v['stream']['dict']}; v['dict'].pop('/Length',None)\n"
        "    elif isinstance(v.get('value'),dict) and v['value'].get('/Type')=='/Catalog': v['value'].pop('/Version',None)\n"
        "    print(k, json.dumps(v, sort_keys=True))\n";
    const std::string py = dir + "/objects.py";
    Tavro::Test::WriteFile(py, script);
    // Keys are sorted, so a different order of dictionary entries does not count as a change.
    // Stream data are left out and only their dictionaries compared. If a tool fails, the text may
    // be empty, so callers must check for that before they compare.
    return TestCommand::Run("qpdf --json=2 '" + path + "' | python3 '" + py + "'", TestCommand::Errors::Drop).text;
}

}  // namespace structure_test

using namespace structure_test;

// Walks the whole sample with the option to mark objects as changed, saves it under a new name and
// compares both files object by object.
TEST(StructureTest, TaggedExportKeepsItsStructureThroughRewrite)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    if (!Tavro::Test::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    const std::string in = std::string(TAVRO_TEST_DATA) + "/structure/libreoffice-tagged.pdf";
    if (!std::filesystem::exists(in)) GTEST_SKIP() << "the tagged sample is missing";
    Tavro::Test::TempDir dir;
    const std::string out = (dir / "out.pdf").string();
    std::map<std::string, int> classes;
    ASSERT_TRUE(ADP::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr).empty());
    {
        // The document lives in this block so that it is gone before the library is stopped below.
        ADP::Document doc(std::make_shared<IO::File>(Bast::U8ToU16(in), false, true), nullptr, 0, nullptr);
        ADP::WalkOptions options;
        options.markChanged = true;
        const auto walk = ADP::WalkDocument(doc, options);
        std::string errors;
        for (const auto& [id, entry] : walk->Reached()) {
            ++classes[entry.className];
            // Errors are collected with their object numbers rather than asserted one by one, so a
            // failure lists every damaged object at once.
            if (!entry.errors.empty()) errors += std::to_string(id.number) + ": " + Bast::U16ToU8(entry.errors.ToString(true));
        }
        EXPECT_EQ(errors, "");
        doc.SaveAs(Bast::U8ToU16(out), nullptr);
    }
    ADP::UnInitialize();
    // A class that was not met is created here with count 0, so its absence shows as a failed
    // comparison.
    EXPECT_EQ(classes["Dictionary_StructureTreeRoot"], 1);
    EXPECT_GT(classes["Dictionary_StructureElement"], 10) << "headings, table cells, figure";
    EXPECT_GE(classes["Dictionary_ParentTreeNode"], 1);
    const auto check = TestCommand::Run("qpdf --check '" + out + "'");
    EXPECT_EQ(check.status, 0) << check.text;
    EXPECT_EQ(check.text.find("WARNING"), std::string::npos) << check.text;
    const std::string before = StructureObjects(in, dir.Path().string());
    // Without this, two failed tool runs would give two empty texts and pass as equal.
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(StructureObjects(out, dir.Path().string()), before) << "every object as it was";
}

TEST(StructureTest, RoleMapChainsEnd)
{
    // The map holds a cycle of two names, a name mapped to itself and a chain of two steps.
    TextStore doc({{1, "<< /Type /StructTreeRoot /RoleMap << /A /B /B /A /Self /Self /Chapter /Sect /Sect /Part >> >>"}});
    ADP::Dictionary_StructureTreeRoot root(doc, doc.Get(1));
    EXPECT_EQ(root.ResolveRole("A"), "B") << "A to B to A ends before it repeats";
    EXPECT_EQ(root.ResolveRole("Self"), "Self");
    // The chain is followed to its end: Chapter gives Sect, Sect gives Part, and Part has no
    // entry.
    EXPECT_EQ(root.ResolveRole("Chapter"), "Part");
    // A name without an entry resolves to itself.
    EXPECT_EQ(root.ResolveRole("P"), "P");
    TextStore bad({{1, "<< /RoleMap << >> >>"}, {2, "<< /Type /Catalog2 >>"}});
    // A missing Type and a wrong one raise different errors: object 1 has none, object 2 has
    // another name.
    EXPECT_EQ(CodeOf([&] { ADP::Dictionary_StructureTreeRoot(bad, bad.Get(1)); }), "Varn::ERR_PDF_OBJECT_DAMAGED");
    EXPECT_EQ(CodeOf([&] { ADP::Dictionary_StructureTreeRoot(bad, bad.Get(2)); }), "Varn::ERR_PDF_SYNTAX");
}

// Puts each value in turn into the K entry of an element and checks that exactly the matching form
// is held. References count as what they point to: object 9 is the integer 12, object 6 an array.
// A dictionary without a Type is taken as an element.
TEST(StructureTest, KidFormsFillTheirOwnMember)
{
    // With none, all five checks below expect false, yet the value must still be written back.
    enum Form { mcid, element, mcr, objr, array, none };
    const struct {
        const char* k;
        Form form;
    } cases[] = {
        {"5", mcid},
        {"9 0 R", mcid},
        {"3 0 R", element},
        {"<< /S /Span /K 2 >>", element},
        {"<< /Type /MCR /Pg 7 0 R /MCID 4 >>", mcr},
        {"4 0 R", objr},
        {"6 0 R", array},
        {"[3 0 R 1 << /Type /MCR /MCID 2 >> [[3 0 R]]]", array},
        {"/Name", none},
    };
    for (const auto& c : cases) {
        // C as an array and A as a plain dictionary are in each case too, so that the round trip
        // also covers entries beside the kids.
        TextStore doc({{1, std::string("<< /Type /StructElem /S /P /P 2 0 R /K ") + c.k + " /C [/a /b] /A << /O /Layout >> >>"},
                       {2, "<< /Type /StructTreeRoot /K 1 0 R >>"},
                       {3, "<< /Type /StructElem /S /Span >>"},
                       {4, "<< /Type /OBJR /Obj 8 0 R >>"},
                       {6, "[3 0 R 7]"},
                       {7, "<< /Type /Page /MediaBox [0 0 1 1] >>"},
                       {8, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>"},
                       {9, "12"}});
        const COS::ObjectPtr source = doc.Get(1);
        ADP::Dictionary_StructureElement e(doc, source);
        using E = ADP::Dictionary_StructureElement;
        EXPECT_EQ(e.kids.Holds<ADP::Integer>(), c.form == mcid) << c.k;
        EXPECT_EQ(e.kids.Holds<E>(), c.form == element) << c.k;
        EXPECT_EQ(e.kids.Holds<ADP::Dictionary_MarkedContentReference>(), c.form == mcr) << c.k;
        EXPECT_EQ(e.kids.Holds<ADP::Dictionary_ObjectReference>(), c.form == objr) << c.k;
        EXPECT_EQ(e.kids.Holds<E::ElementArray>(), c.form == array) << c.k;
        EXPECT_TRUE(e.parent.Holds<ADP::Dictionary_StructureTreeRoot>()) << c.k;
        EXPECT_FALSE(e.parent.Holds<E>()) << c.k;
        // For the /Name case this is the main check: no member holds the value, so it must come
        // back from what was kept of the source.
        EXPECT_EQ(ToText(*e.Serialize()), ToText(*source)) << "written back as read: " << c.k;
    }
}

// The root's kids: one element, an array of them, or a reference to such an
// array, which is kept as that array's shared handle and written back as the
// reference.
TEST(StructureTest, RootKidsAreOneElementOrAnArray)
{
    using Root = ADP::Dictionary_StructureTreeRoot;
    using Element = ADP::Dictionary_StructureElement;
    TextStore doc({{1, "<< /Type /StructTreeRoot /K 3 0 R >>"},
                   {2, "<< /Type /StructTreeRoot /K [3 0 R null 4 0 R] >>"},
                   {5, "<< /Type /StructTreeRoot /K 6 0 R >>"},
                   {3, "<< /Type /StructElem /S /Document >>"},
                   {4, "<< /S /Sect >>"},
                   {6, "[3 0 R 4 0 R]"}});
    const struct {
        int object;
        bool array;
        // Null entries count: [3 0 R null 4 0 R] gives three items, so the positions of the others
        // are kept.
        std::size_t items;  // of the array form
        bool shared;        // the array is the document's object
    } cases[] = {{1, false, 0, false}, {2, true, 3, false}, {5, true, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        const COS::ObjectPtr source = doc.Get(c.object);
        const Root root(doc, source);
        EXPECT_EQ(root.kids.Holds<Element>(), !c.array);
        EXPECT_EQ(root.kids.Holds<Element::ElementArray>(), c.array);
        if (c.array) {
            const auto kids = root.kids.Get<Element::ElementArray>();
            ASSERT_TRUE(kids);
            // Indirect only for object 5, whose K refers to object 6. The array of object 2 stands
            // directly in its dictionary.
            EXPECT_EQ(kids.IsIndirect(), c.shared);
            ASSERT_EQ(kids->items.size(), c.items);
            EXPECT_TRUE(kids->items.front());
        } else {
            EXPECT_TRUE(root.kids.Get<Element>().IsIndirect());
        }
        // A shared array must come back as "6 0 R" and not as its contents, which comparing the
        // text would reveal.
        EXPECT_EQ(ToText(*root.Serialize()), ToText(*source));
    }
}

// The root requires its Type, an element refuses another one; their
// factories leave such dictionaries out instead of raising.
TEST(StructureTest, TypesDecideWhatIsARootOrAnElement)
{
    using Root = ADP::Dictionary_StructureTreeRoot;
    using Element = ADP::Dictionary_StructureElement;
    TextStore doc({{1, "<< /K 3 0 R >>"},
                   {2, "<< /Type /StructElem /K 3 0 R >>"},
                   {3, "<< /Type /Foo /S /P >>"},
                   {4, "<< /S /P >>"},
                   {5, "<< /Type /StructTreeRoot >>"}});
    struct Case {
        int object;
        // Object 2 appears both ways: its Type makes it an error as a root and correct as an
        // element.
        bool root;  // read as the root, else as an element
        const char* code;
    } cases[] = {
        {1, true, "Varn::ERR_PDF_OBJECT_DAMAGED"},
        {2, true, "Varn::ERR_PDF_SYNTAX"},
        {5, true, Tavro::Test::kNone.c_str()},
        {3, false, "Varn::ERR_PDF_SYNTAX"},
        {4, false, Tavro::Test::kNone.c_str()},
        {2, false, Tavro::Test::kNone.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        const COS::ObjectPtr o = doc.Get(c.object);
        // kNone stands for "no error raised", so one column gives both the expected code and
        // whether the factory returns a handle.
        const bool accepted = std::string(c.code) == Tavro::Test::kNone;
        if (c.root) {
            EXPECT_EQ(CodeOf([&] { Root(doc, o); }), c.code);
            // The factory gets the same object as the constructor above but answers a wrong type
            // with an empty handle, so callers can test the handle instead of catching an error.
            EXPECT_EQ(static_cast<bool>(ADP::GetSwapablePtr<Root>(doc, o)), accepted);
        } else {
            EXPECT_EQ(CodeOf([&] { Element(doc, o); }), c.code);
            EXPECT_EQ(static_cast<bool>(ADP::GetSwapablePtr<Element>(doc, o, true)), accepted);
        }
    }
}

// The page of a reference XObject's target is a number or a label, written
// back once; mark information writes what it holds and nothing else.
TEST(StructureTest, ReferencePageFormsAndMarkInformation)
{
    TextStore doc({{1, "<< /F (other.pdf) /Page 3 >>"},
                   {2, "<< /F (other.pdf) /Page (iii) >>"},
                   {3, "<< /Marked true >>"}});
    const ADP::Dictionary_Reference number(doc, doc.Get(1));
    EXPECT_TRUE(number.page.Holds<ADP::Integer>());
    EXPECT_FALSE(number.page.Holds<ADP::TextString>());
    EXPECT_EQ(Entry(number.Serialize(), "Page"), "3");
    const ADP::Dictionary_Reference label(doc, doc.Get(2));
    EXPECT_TRUE(label.page.Holds<ADP::TextString>());
    EXPECT_FALSE(label.page.Holds<ADP::Integer>());
    EXPECT_EQ(Entry(label.Serialize(), "Page"), "(iii)");
    // F and Page are the only entries, so the page was not written a second time from another
    // form.
    EXPECT_EQ(label.Serialize()->GetDictionary().Count(), 2u);
    const ADP::Dictionary_MarkInformation mark(doc, doc.Get(3));
    EXPECT_EQ(ToText(*mark.Serialize()), ToText(*doc.Get(3)));
    EXPECT_TRUE(mark.marked && mark.marked->value);
    // Keys missing from the source leave their members empty, which is distinct from holding
    // false.
    EXPECT_FALSE(mark.userProperties);
    EXPECT_FALSE(mark.suspects);
}

TEST(StructureTest, AttributesAndClassAreReadWhereTheyHaveTheirForm)
{
    // Object 1 has the forms the members take, a stream and a name; object 2 has a dictionary and
    // an array, which they do not.
    TextStore doc({{1, "<< /Type /StructElem /S /P /A 3 0 R /C /Note >>"},
                   {2, "<< /Type /StructElem /S /P /A 4 0 R /C [/a /b] >>"},
                   {3, StreamText("", "attributes")},
                   {4, "<< /O /Layout >>"}});
    ADP::Dictionary_StructureElement named(doc, doc.Get(1));
    EXPECT_TRUE(named.attributes);
    EXPECT_EQ(named.className, "Note");
    EXPECT_EQ(ToText(*named.Serialize()), ToText(*doc.Get(1)));
    ADP::Dictionary_StructureElement other(doc, doc.Get(2));
    EXPECT_FALSE(other.attributes) << "a dictionary is no attribute stream";
    // An array of class names does not fit the single name, so the member stays empty and the
    // array is kept for writing.
    EXPECT_TRUE(other.className.empty());
    EXPECT_EQ(ToText(*other.Serialize()), ToText(*doc.Get(2))) << "kept as read";
    // Once the member is set it takes precedence: the new name is written in place of the kept
    // array.
    other.className = "Note";
    EXPECT_EQ(Entry(other.Serialize(), "C"), "/Note");
}

// One indirect object seen through several typed classes: a merged form
// field and widget dictionary reached as a field and as a widget.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/TestCommand.h"
#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/Rect.h"
#include "varn/adp/Values.h"
#include "varn/io/File.h"

using namespace AdpTest;
namespace fs = std::filesystem;
namespace Memory = Corvane::Varn::ADP::Memory;

namespace {

// The key table ties members to dictionary entries, and entries it leaves out, such as Rect and P,
// belong to the same object and have to survive a change made through this view.
class FieldView : public ADP::TypedDictionary<FieldView> {
public:
    FieldView() { SetKeyDefaults(); }
    // ReadKeys has to run in this body: the base constructor finishes before the members below are
    // initialised, so values read there would be lost.
    FieldView(ADP::Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object) { ReadKeys(doc); }

    std::string type, value;
    std::wstring name;
    // FT and V both land in a std::string, so the member type cannot tell a PDF name from a PDF
    // string; NameKey makes that distinction.
    static constexpr ADP::KeyDef keys[] = {
        ADP::NameKey<&FieldView::type>("FT"),
        ADP::Key<&FieldView::name>("T"),
        ADP::Key<&FieldView::value>("V"),
    };
    // The presence of FT is enough, whatever its value, so a merged dictionary is taken here as
    // well as by the widget view.
    static bool Accepts(const COS::Object& o, bool) { return o.IsDictionary() && o.GetDictionary().Get("FT"); }
};

class WidgetView : public ADP::TypedDictionary<WidgetView> {
public:
    WidgetView() { SetKeyDefaults(); }
    WidgetView(ADP::Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object) { ReadKeys(doc); }

    std::string subtype;
    Memory::SwapablePtr<ADP::Rectangle> rect;
    static constexpr ADP::KeyDef keys[] = {
        ADP::NameKey<&WidgetView::subtype>("Subtype", ADP::required),
        ADP::Key<&WidgetView::rect>("Rect"),
    };
    static bool Accepts(const COS::Object& o, bool)
    {
        const COS::ObjectPtr subtype = o.GetDictionary().Get("Subtype");
        return o.IsDictionary() && subtype && subtype->IsName("Widget");
    }
};

using FieldPtr = Memory::SwapablePtr<FieldView>;
using WidgetPtr = Memory::SwapablePtr<WidgetView>;

// Holds the entries of both views in one dictionary, plus P, which neither key table names.
const char* const kMerged = "<< /FT /Tx /T (name) /V (old) /Subtype /Widget /Rect [0 0 100 20] /P 3 0 R >>";

// Catalog 1 with the form's Fields, pages 2, page 3 with its Annots, and the
// merged dictionary 4 in both lists.
std::string FormFile()
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>");
    pdf.Add(4, kMerged);
    return pdf.Build();
}

// A null dictionary or a missing key gives "(none)", so a failed comparison prints a readable
// value instead of dereferencing null.
std::string Text(const COS::ObjectPtr& dict, const char* key)
{
    const COS::ObjectPtr v = dict ? dict->GetDictionary().Get(key) : nullptr;
    return v ? v->Text() : "(none)";
}

}  // namespace

TEST(AdpViews, AChangeThroughOneViewIsSeenByTheOtherAndUndoneForBoth)
{
    TestStore store;
    store.Put(4, Dict({{"FT", Nm("Tx")}, {"V", Str("old")}, {"Subtype", Nm("Widget")},
                       {"Rect", Arr({Num("0"), Num("0"), Num("100"), Num("20")})}}));
    ADP::Document& doc = store;
    FieldPtr field(doc.GetObjectPtr(COS::ObjID(4, 0)));
    WidgetPtr widget(doc.GetObjectPtr(COS::ObjID(4, 0)));
    // Everything below depends on this: two handles of different classes share one record, so a
    // change has a single place to live.
    ASSERT_EQ(field.GetRep(), widget.GetRep()) << "one record";

    // Both edits come after this one snapshot, so a single Undo takes back V and Rect together.
    doc.TakeSnapshot();
    field.SetModified();
    field->value = "new";
    EXPECT_EQ(widget->subtype, "Widget");
    EXPECT_EQ(Text(widget->GetSource(), "V"), "new") << "the widget is read from the field's state";
    widget.SetModified();
    // The rectangle is a direct array inside the widget's dictionary, so the widget is what gets
    // marked as modified. Only the right edge moves, from 100 to 150.
    widget->rect->urx.SetInteger(150);
    EXPECT_EQ(field->value, "new");
    // The untyped object already shows the new edge although nothing has been saved.
    EXPECT_EQ(ToText(*doc.GetCOSObject(COS::ObjID(4, 0))->GetDictionary().Get("Rect")), "[ 0 0 150 20 ] ");

    doc.Undo(true);
    EXPECT_EQ(field->value, "old");
    EXPECT_EQ(widget->rect->urx.GetValue(), 100);
    doc.Redo();
    EXPECT_EQ(field->value, "new");
    EXPECT_EQ(widget->rect->urx.GetValue(), 150);

    // A class that does not take the object, a pinned record: library errors,
    // and the record stays as it was.
    Memory::SwapablePtr<ADP::Number> number(field);
    // Making the handle from another class does not fail; the dictionary is refused as a number
    // only on first use.
    EXPECT_EQ(CodeOf([&] { (void)number->GetValue(); }), "Varn::ERR_PDF_SYNTAX");
    {
        // While the pin holds the record as a widget, it cannot be turned into a field. The inner
        // block ends the pin, so the reads after it work again.
        Memory::AutoLockPtr pin(widget);
        EXPECT_EQ(CodeOf([&] { (void)field->value; }), "Varn::ERR_OBJECT_BUSY");
    }
    EXPECT_EQ(widget->rect->urx.GetValue(), 150);
    EXPECT_EQ(field->value, "new");
    EXPECT_TRUE(field.GetRep()->modified);
}

TEST(AdpViews, MergedFieldAndWidgetSavedOnce)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    // mkdtemp replaces the X characters in place, so the string must be writable and the directory
    // is taken from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "tavro-views-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path path = dir / "form.pdf";
    {
        // The block closes the stream, so the whole form is on disk before the document opens it.
        std::ofstream out(path, std::ios::binary);
        out << FormFile();
    }
    {
        // Declared before the document, and so destroyed after it.
        TestStore library;  // starts the library
        (void)static_cast<ADP::Document&>(library);
        ADP::Document doc(std::make_shared<Corvane::Varn::IO::File>(Bast::U8ToU16(path.string()), false, false),
                          nullptr, 10, nullptr);
        // Reached the way the page and the form reach it.
        const COS::ObjectPtr annots = doc.GetCOSObject(COS::ObjID(3, 0))->GetDictionary().Get("Annots");
        // The array element is the reference 4 0 R itself, as in Fields below, so both routes lead
        // to object 4.
        WidgetPtr widget(doc.GetObjectPtr(*annots->GetArray().Get(0)));
        const COS::ObjectPtr form = doc.GetCOSObject(COS::ObjID(1, 0))->GetDictionary().Get("AcroForm");
        FieldPtr field(doc.GetObjectPtr(*form->GetDictionary().Get("Fields")->GetArray().Get(0)));

        EXPECT_EQ(widget->rect->urx.GetValue(), 100);
        field.SetModified();
        field->value = "changed";
        EXPECT_EQ(Text(widget->GetSource(), "V"), "changed");
        // The last access before saving goes through the widget, so the field's new value must
        // survive the change of view to reach the file.
        EXPECT_EQ(widget->subtype, "Widget");
        doc.Save(nullptr);
        EXPECT_FALSE(doc.IsModified());
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string saved = bytes.str();
    std::size_t versions = 0;
    // A separate write for each view would give three matches. The search would also match "14 0
    // obj", so it relies on the form's small object numbers.
    for (auto at = saved.find("4 0 obj"); at != std::string::npos; at = saved.find("4 0 obj", at + 1)) ++versions;
    EXPECT_EQ(versions, 2u) << "the original and one new version";

    const std::string quoted = "'" + path.string() + "'";
    const auto check = TestCommand::Run("qpdf --check " + quoted);
    EXPECT_EQ(check.status, 0) << check.text;
    EXPECT_EQ(check.text.find("WARNING"), std::string::npos) << check.text;
    const auto shown = TestCommand::Run("qpdf --show-object=4 " + quoted, TestCommand::Errors::Drop);
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.text.find("/V (changed)"), std::string::npos) << shown.text;
    EXPECT_NE(shown.text.find("/Rect [ 0 0 100 20 ]"), std::string::npos) << shown.text;
    // T was never assigned, so finding it shows that the save kept untouched entries.
    EXPECT_NE(shown.text.find("/T (name)"), std::string::npos) << shown.text;
    // With an error code, a failed cleanup does not throw and cannot fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

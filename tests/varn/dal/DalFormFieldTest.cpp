/*
 * Checks the behaviour that form field classes share, on small PDFs built in memory from numbered
 * object strings. A test opens its document, wraps chosen objects as field and widget handles,
 * calls a bare field object and compares the results with the dictionaries behind it. Several
 * tests then save the document, open the saved bytes and read the values again. The fixture keeps
 * the core and page that the helpers work on, so a document must be open before a handle is made,
 * and the core must be replaced after reopening. Refusals are compared by error code, often
 * followed by a check that nothing was written.
 */
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/Resource.h"
#include "varn/adp/FormField.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/DefaultAppearance.h"
#include "varn/dal/Font.h"
#include "varn/dal/FormField.h"
#include "varn/dal/PageFormFields.h"
#include "varn/dal/render/Renderer.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;

// The base alone, for the members every field class shares.
class PlainField final : public DAL::FormField {
public:
    PlainField(Kind kind, std::shared_ptr<DAL::Core> core, PageHandle page, DAL::FieldHandle field,
               DAL::FieldHandle widget)
        : FormField(kind, std::move(core), std::move(page), std::move(field), std::move(widget))
    {
    }
    // The two overrides carry no behaviour; they are here so that the class can be created. No
    // test in this suite calls them directly.
    bool HasValue() const override { return false; }
    void Reset(bool) override {}
};

// Holds the core and page of the document under test. Field and Make resolve object numbers
// through these members, so they answer for whichever document was assigned last, not for the one
// opened last. A test that reopens a saved document has to reassign core itself.
class DalFormField : public DalFixture {
protected:
    // Builds a one-page document around the given objects. Objects 1 to 3 are the catalog, page
    // tree and page, so callers number theirs from 10. The text in form is spliced into the
    // AcroForm dictionary, for instance a DA entry. Fields stays empty and the page has no Annots,
    // so the objects are reached by number through Field, not by walking the form or the page.
    DAL::Document& OpenFields(const std::map<std::uint64_t, std::string>& fields, const std::string& form = "")
    {
        std::map<std::uint64_t, std::string> objects = {
            {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] " + form + " >> >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
        };
        // Insert keeps a key that already exists, so a caller's object numbered 1, 2 or 3 would be
        // dropped without notice.
        objects.insert(fields.begin(), fields.end());
        DAL::Document& doc = Open(BuildPdf(objects));
        // Set before returning, because Field and Make read both members. Tests that call Open
        // directly must assign them on their own.
        core = doc.GetCore();
        page = doc.GetPage(1)->GetHandle();
        return doc;
    }
    // Looks the object up in the store of the current core, with generation 0. Two calls with one
    // number are expected to reach the same representation, which is why tests can compare GetRep
    // results and can see a change through a handle fetched afterwards.
    DAL::FieldHandle Field(std::uint64_t number)
    {
        return DAL::FieldHandle(core->GetStore().GetObjectPtr(*Varn::COS::NewObject(Varn::COS::ObjID(number, 0))));
    }
    // The kind is fixed as text whatever FT says, so buttons and choice fields made here still
    // carry TextKind. Tests that depend on the kind construct PlainField themselves or go through
    // Create. Passing the same number twice stands for a merged field and widget.
    std::shared_ptr<PlainField> Make(std::uint64_t field, std::uint64_t widget)
    {
        return std::make_shared<PlainField>(DAL::FormField::TextKind, core, page, Field(field), Field(widget));
    }
    // Saves into a string in memory, so that a test can search the written bytes or hand them to
    // Open as a new document.
    std::string Saved(DAL::Document& doc)
    {
        std::string saved;
        doc.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
        return saved;
    }

    // The page handle and the core are let go before the base cleans up, so the fixture no longer
    // holds on to the document when the base's own TearDown runs.
    void TearDown() override
    {
        page.Reset();
        core.reset();
        DalFixture::TearDown();
    }
    std::shared_ptr<DAL::Core> core;
    DAL::Page::PageHandle page;
};

// Starts with a space so that it can be appended straight after another entry. The rectangle is
// 100 wide and 20 high, the same size as the BBox of most appearance streams below.
const std::string kWidget = " /Type /Annot /Subtype /Widget /Rect [10 20 110 40]";

// Button and choice kinds need both FT and Ff. 32768 (0x8000) makes a button a radio button, 65536
// (0x10000) a push button, and 98304 is both bits together. 131072 (0x20000) makes a choice field
// a combo box, but on the text field 15 it must change nothing.
TEST_F(DalFormField, KindsComeFromInheritedTypeAndFlags)
{
    OpenFields({
        {10, "<< /FT /Btn" + kWidget + " >>"},
        {11, "<< /FT /Btn /Ff 32768" + kWidget + " >>"},
        {12, "<< /FT /Btn /Ff 65536" + kWidget + " >>"},
        // Radio and push button bits inherited together: a push button.
        {13, "<< /FT /Btn /Ff 98304 /Kids [14 0 R] >>"},
        {14, "<< /Parent 13 0 R /T (k)" + kWidget + " >>"},
        {15, "<< /FT /Tx /Ff 131072" + kWidget + " >>"},
        {16, "<< /FT /Ch /Ff 131072 /Kids [17 0 R 18 0 R] >>"},
        {17, "<< /Parent 16 0 R /T (c)" + kWidget + " >>"},
        // The kid's own Ff overrides the parent's Combo bit: a list box.
        {18, "<< /Parent 16 0 R /T (l) /Ff 0" + kWidget + " >>"},
        {19, "<< /FT /Sig" + kWidget + " >>"},
        // An unknown FT name reads as none; the parent's type holds.
        {20, "<< /FT /Tx /Kids [21 0 R] >>"},
        {21, "<< /Parent 20 0 R /T (u) /FT /Xyz" + kWidget + " >>"},
    });
    // Objects 13, 16 and 20 are missing from the table because they only supply inherited entries;
    // their kids are the widgets.
    const std::pair<std::uint64_t, DAL::FormField::Kind> cases[] = {
        {10, DAL::FormField::CheckBoxKind}, {11, DAL::FormField::RadioButtonKind},
        {12, DAL::FormField::PushButtonKind}, {14, DAL::FormField::PushButtonKind},
        {15, DAL::FormField::TextKind},     {17, DAL::FormField::ComboBoxKind},
        {18, DAL::FormField::ListBoxKind},  {19, DAL::FormField::SignatureKind},
        {21, DAL::FormField::TextKind},
    };
    for (const auto& [number, kind] : cases) {
        EXPECT_EQ(DAL::FormField::GetType(Field(number)), kind) << number;
        const auto field = Field(number);
        // The factory makes the class of every kind.
        EXPECT_EQ(DAL::FormField::Create(core, page, field, field)->GetKind(), kind) << number;
    }
    // Field 14 has no FT, so the search climbs to 13. Field 18 has an Ff of its own, and its value
    // 0 still counts as present, so the search stops there and the parent's 131072 is not seen.
    EXPECT_EQ(DAL::FormField::GetContainerForType(Field(14)).GetRep(), Field(13).GetRep());
    EXPECT_EQ(DAL::FormField::GetContainerForFlags(Field(18)).GetRep(), Field(18).GetRep());
    EXPECT_EQ(DAL::FormField::GetInheritedFlags(Field(17)), 131072u);
    // With no Ff on the whole chain the container is a null handle, and the inherited flags then
    // read as 0 instead of failing.
    EXPECT_FALSE(DAL::FormField::GetContainerForFlags(Field(10)));
    EXPECT_EQ(DAL::FormField::GetInheritedFlags(Field(10)), 0u);
}

TEST_F(DalFormField, WidgetsWhoseParentLoopsAreListedAndDrawn)
{
    // One widget names itself as its Parent, another's chain leads back
    // through a second dictionary. Each stands as itself: it is paired with
    // itself, made as the kind it names and drawn from its own appearance
    // (red), with a form listing it and on a page no form lists.
    const std::string look = kWidget + " /AP << /N 30 0 R >>";
    // The work runs under limits because a walk along Parent that never ended would otherwise hang
    // the suite. The lambda returns its findings as text, and the checks on that text are made
    // outside it.
    const Tavro::Test::Limits limits{512ull << 20, 10};
    for (const bool withForm : {true, false}) {
        SCOPED_TRACE(withForm ? "form" : "no form");
        const auto child = Tavro::Test::RunLimitedText([&]() -> std::string {
            // Opened directly and not through OpenFields, since this case needs Annots on the page
            // and, in the second round, a catalog without an AcroForm.
            DAL::Document& doc = Open(BuildPdf({
                {1, withForm ? "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R] >> >>"
                             : "<< /Type /Catalog /Pages 2 0 R >>"},
                {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R] >>"},
                {10, "<< /FT /Tx /T (self) /V (a) /Parent 10 0 R" + look + " >>"},
                {11, "<< /FT /Tx /T (up) /V (b) /Parent 12 0 R" + look + " >>"},
                {12, "<< /T (p) /Parent 11 0 R /Kids [11 0 R] >>"},
                {30, StreamObject("1 0 0 rg 0 0 100 20 re f", " /Type /XObject /Subtype /Form /BBox [0 0 100 20]")},
            }));
            core = doc.GetCore();
            const auto pdfPage = doc.GetPage(1);
            page = pdfPage->GetHandle();
            std::ostringstream out;
            DAL::FormFieldPairs pairs;
            DAL::FormFieldProblems problems;
            // With a form, both widgets are expected as pairs and the two loops are reported as
            // problems. Without a form there are no pairs and no reports, yet the fields can still
            // be created and drawn below.
            DAL::EnumTerminalFormFields(*pdfPage, pairs, &problems);
            for (const auto& p : pairs)
                out << "pair " << p.field.GetObjID().number << " " << p.widget.GetObjID().number << "\n";
            // Each loop is reported, nothing is skipped.
            out << "warned " << problems.errors.size() << " skipped " << problems.skippedWidgets << "\n";
            for (const std::uint64_t n : {10u, 11u}) {
                const auto field = DAL::FormField::Create(core, page, Field(n), Field(n));
                // The buffer is filled with 7 first, so a pixel that was not drawn would print as
                // 7,7,7 and not pass for red.
                std::vector<unsigned char> px(40 * 8 * 3, 7);
                field->Render(0, px.data(), 40, 8, 3, {}, false, 40 * 3, {0, 0, 100, 20}, 0);
                // Row 4, column 20 of a 40 by 8 picture with 3 bytes a pixel, which is byte 540.
                // The point is in the middle, well away from edges where smoothing could mix
                // colours.
                const std::size_t at = (4 * 40 + 20) * 3;
                out << n << " kind " << field->GetKind() << " " << int(px[at]) << "," << int(px[at + 1]) << ","
                    << int(px[at + 2]) << "\n";
            }
            return out.str();
        }, limits);
        EXPECT_TRUE(child.WithinLimits(limits)) << child.Describe();
        // The kind goes into the text as a number, so the expected text is built from the constant
        // and does not depend on its value.
        const std::string kind = std::to_string(DAL::FormField::TextKind);
        EXPECT_EQ(child.output, std::string(withForm ? "pair 10 10\npair 11 11\nwarned 2" : "warned 0") + " skipped 0\n10 kind " + kind +
                                    " 255,0,0\n11 kind " + kind + " 255,0,0\n");
    }
}

// Two sorts of refusal are told apart. A broken tree, with no FT or with a looping Parent chain,
// gives ERR_PDF_STRUCTURE, while a null core, page or handle gives ERR_WRONG_PARAM.
TEST_F(DalFormField, BadTreesAndHandlesAreRefused)
{
    OpenFields({
        {10, "<< /T (a)" + kWidget + " >>"},  // no FT anywhere
        // A Parent chain that leads back to its start.
        {11, "<< /T (b) /Parent 12 0 R" + kWidget + " >>"},
        {12, "<< /T (c) /Parent 11 0 R >>"},
        {13, "<< /FT /Tx /T (d)" + kWidget + " >>"},
    });
    EXPECT_EQ(CodeOf([&] { DAL::FormField::Create(core, page, Field(10), Field(10)); }), "Varn::ERR_PDF_STRUCTURE");
    {
        // Refused by the lookup of the inherited type.
        const Bast::Errors e = Tavro::Test::Catch([&] { DAL::FormField::Create(core, page, Field(10), Field(10)); });
        // Must stop the test when nothing was thrown, since back() on an empty list is undefined.
        ASSERT_FALSE(e.empty());
        EXPECT_STREQ(e.back().function, "Corvane::Varn::DAL::FormField::GetContainerForType");
    }
    // Both lookups share one signature, which lets the braced list deduce a single pointer type.
    // Each must notice that 11 leads to 12 and back to 11, although neither object has the entry
    // being looked for.
    for (auto f : {&DAL::FormField::GetContainerForType, &DAL::FormField::GetContainerForFlags})
        EXPECT_EQ(CodeOf([&] { f(Field(11)); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(CodeOf([&] { Make(11, 11)->GetName(); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(CodeOf([&] { DAL::FormField::GetType(DAL::FieldHandle()); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { DAL::FormField::Create(nullptr, page, Field(13), Field(13)); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { DAL::FormField::Create(core, page, Field(13), DAL::FieldHandle()); }),
              "Varn::ERR_WRONG_PARAM");
    // The control case: the same core, page and field 13 are accepted when nothing is missing, so
    // the refusals around it come from the one argument that was changed.
    EXPECT_EQ(CodeOf([&] { Make(13, 13); }), Tavro::Test::kNone);
    // A direct field dictionary cannot be saved under its own object.
    DAL::FieldHandle direct;
    direct.New();
    EXPECT_EQ(CodeOf([&] { PlainField(DAL::FormField::TextKind, core, page, direct, direct); }),
              "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(CodeOf([&] { PlainField(DAL::FormField::TextKind, core, DAL::Page::PageHandle(), Field(13), Field(13)); }),
              "Varn::ERR_WRONG_PARAM");
}

TEST_F(DalFormField, InstalledFactoryServesThePage)
{
    // Index 0 needs a widget in Annots and a field in the form, and OpenFields provides neither,
    // so the document is written out in full. FT Ch with 131072 must come back as a combo box.
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>"},
        {10, "<< /FT /Ch /Ff 131072 /T (a)" + kWidget + " >>"},
    }));
    // The field's own class, not the placeholder's refusal.
    EXPECT_EQ(DAL::GetFormField(*doc.GetPage(1), 0)->GetKind(), DAL::FormField::ComboBoxKind);
}

TEST_F(DalFormField, ValidationPairsFieldAndWidget)
{
    OpenFields({
        // Merged, but no widget: every member refuses.
        {10, "<< /FT /Tx /T (a) >>"},
        // A field with widget kids, given as both field and widget.
        {11, "<< /FT /Tx /T (b) /Kids [12 0 R 13 0 R] >>"},
        {12, "<< /Parent 11 0 R" + kWidget + " >>"},
        {13, "<< /Parent 11 0 R /Type /Annot /Subtype /Widget /Rect [0 0 5 5] >>"},
        // A merged field and widget paired with another widget.
        {14, "<< /FT /Tx /T (c)" + kWidget + " >>"},
    });
    // Making the object succeeds outside any CodeOf, so a field without a widget is not refused by
    // the constructor. The refusal comes when a member is used, which is why each member is tried
    // on its own.
    const auto notWidget = Make(10, 10);
    EXPECT_EQ(CodeOf([&] { notWidget->GetKind(); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(CodeOf([&] { notWidget->GetRect(); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(CodeOf([&] { notWidget->SetFlag(DAL::FormField::ReadOnly, true); }), "Varn::ERR_INCONSISTENCY");
    // The object is checked before the argument.
    EXPECT_EQ(CodeOf([&] { notWidget->SetBorderStyle(9); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(CodeOf([&] { notWidget->SetBorderWidth(std::nan("")); }), "Varn::ERR_INCONSISTENCY");
    // Widget 12 belongs to field 11. Pairing it with the unrelated field 14 is refused, although
    // both are valid widgets by themselves.
    EXPECT_EQ(CodeOf([&] { Make(14, 12)->GetName(); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(CodeOf([&] { Make(12, 12)->GetName(); }), Tavro::Test::kNone);  // a kid merged with nothing

    const auto parent = Make(11, 11);
    // Field 11 has no widget entries of its own, so the object settles on kid 12. The rectangle
    // checked below is therefore 10 20 110 40 and not the 0 0 5 5 of kid 13.
    EXPECT_EQ(parent->GetKind(), DAL::FormField::TextKind);
    EXPECT_EQ(parent->GetWidgetHandle().GetRep(), Field(12).GetRep());  // the first kid from now on
    EXPECT_EQ(parent->GetRect(), (std::array<double, 4>{10, 20, 110, 40}));
    // Equality depends on the widget as well as the field: 11 with 12 is the same field object, 11
    // with 13 is not.
    EXPECT_TRUE(*parent == *Make(11, 12));
    EXPECT_FALSE(*parent == *Make(11, 13));
    // The same widget under another field is no field object of ours.
    EXPECT_EQ(CodeOf([&] { (void)(*Make(12, 12) == *parent); }), "Varn::ERR_INCONSISTENCY");
}

TEST_F(DalFormField, FlagsAreWrittenOnTheFieldOnly)
{
    DAL::Document& doc = OpenFields({
        {10, "<< /FT /Btn /Ff 32768 /Kids [11 0 R] >>"},
        {11, "<< /Parent 10 0 R /T (r)" + kWidget + " >>"},
    });
    // Built by hand because Make would pass the text kind, and this test is about a radio button
    // whose kind bit lives on its parent.
    const auto f = std::make_shared<PlainField>(DAL::FormField::RadioButtonKind, core, page, Field(11), Field(11));
    EXPECT_FALSE(f->GetFlag(DAL::FormField::ReadOnly));
    // Writing the flag gives field 11 an Ff of its own, which from then on hides the parent's. The
    // new value must therefore start from the inherited 0x8000, giving 0x8001. Writing just 0x1
    // would turn the radio button into a check box.
    f->SetFlag(DAL::FormField::ReadOnly, true);
    EXPECT_EQ(Field(11)->flags->value, 0x8001);  // the inherited kind bit kept
    EXPECT_EQ(Field(10)->flags->value, 0x8000);
    EXPECT_TRUE(f->GetFlag(DAL::FormField::ReadOnly));
    EXPECT_TRUE(f->GetFieldFlag(0x1));
    // Traced from 0x8001: setting Required (0x2) gives 0x8003, clearing ReadOnly (0x1) gives
    // 0x8002, and setting Required again leaves 0x8002.
    f->SetFlag(DAL::FormField::Required, true);
    f->SetFlag(DAL::FormField::ReadOnly, false);
    f->SetFlag(DAL::FormField::Required, true);  // unchanged
    EXPECT_EQ(Field(11)->flags->value, 0x8002);
    EXPECT_TRUE(f->GetFlag(DAL::FormField::Required));
    EXPECT_FALSE(f->GetFlag(DAL::FormField::NoExport));

    // Identifiers of the field classes, and masks outside the table.
    std::wstring data1;
    // NoToggleToOff is a valid identifier, but not one the shared base accepts. The error carries
    // the refused identifier as its first datum.
    EXPECT_EQ(CodeOf([&] { f->GetFlag(DAL::FormField::NoToggleToOff); }, &data1), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(data1, L"3");
    EXPECT_EQ(CodeOf([&] { f->SetFlag(DAL::FormField::Comb, true); }), "Varn::ERR_WRONG_PARAM");
    // The first three masks are the kind bits; 0x3 names two flags at once and 0 names none. A
    // settable mask has to be a single bit from the table, or a caller could change the kind of a
    // field through its flags.
    for (std::uint32_t mask : {0x8000u, 0x10000u, 0x20000u, 0x3u, 0u})
        EXPECT_EQ(CodeOf([&] { f->SetFieldFlag(mask, true); }), "Varn::ERR_WRONG_PARAM") << mask;
    // Reading works for each mask in the table, and after the steps above only Required is set.
    // The line after it shows that the refused calls wrote nothing.
    for (std::uint32_t mask : DAL::FormField::kFlagMasks) EXPECT_EQ(f->GetFieldFlag(mask), mask == 0x2) << mask;
    EXPECT_EQ(Field(11)->flags->value, 0x8002);

    // The saved file holds the decimal forms: 32770 is the kid's 0x8002 and 32768 the parent's
    // untouched 0x8000.
    const std::string saved = Saved(doc);
    EXPECT_NE(saved.find("/Ff 32770"), std::string::npos);
    EXPECT_NE(saved.find("/Ff 32768"), std::string::npos);
}

TEST_F(DalFormField, NamesRectangleAndRotation)
{
    DAL::Document& doc = OpenFields({
        {10, "<< /T (r) /Kids [11 0 R] >>"},
        {11, "<< /Parent 10 0 R /Kids [12 0 R] >>"},  // no T
        {12, "<< /Parent 11 0 R /T (a) /Kids [13 0 R] >>"},
        {13, "<< /Parent 12 0 R /T (n) /TM (mapped) /FT /Tx" + kWidget + " /MK << /R 270 >> >>"},
        {14, "<< /Parent 12 0 R /T () /FT /Tx /Type /Annot /Subtype /Widget /Rect [50 60 5 6] >>"},
    });
    // The full name joins the partial names from the root down with dots. For 13 the chain is r, a
    // node without T, a, n, giving r.a.n: the node without T adds neither text nor a dot.
    const auto f = Make(13, 13), g = Make(14, 14);
    EXPECT_EQ(f->GetName(), L"r.a.n");
    EXPECT_EQ(f->GetPartialName(), L"n");
    EXPECT_EQ(f->GetMappingName(), L"mapped");
    EXPECT_EQ(g->GetName(), L"r.a");  // an empty T adds nothing
    EXPECT_EQ(g->GetPartialName(), L"");
    // Field 14 has no TM, so the mapping name falls back to the full name.
    EXPECT_EQ(g->GetMappingName(), L"r.a");
    EXPECT_EQ(f->GetRotation(), 270);
    EXPECT_EQ(g->GetRotation(), 0);
    // The file stores this rectangle as 50 60 5 6, with the corners swapped. Reading puts the
    // lower left corner first.
    EXPECT_EQ(g->GetRect(), (std::array<double, 4>{5, 6, 50, 60}));
    EXPECT_EQ(f->GetPage()->GetHandle().GetRep(), page.GetRep());

    // No width, no height, swapped corners, not a number, infinite. Swapped corners are put right
    // when read but refused when set, so callers must pass them in order.
    const std::array<double, 4> bad[] = {
        {10, 10, 10, 20}, {10, 10, 20, 10}, {20, 20, 10, 10}, {0, 0, std::nan(""), 1}, {0, 0, std::numeric_limits<double>::infinity(), 1},
    };
    for (const auto& r : bad) EXPECT_EQ(CodeOf([&] { f->SetRect(r); }), "Varn::ERR_WRONG_PARAM") << r[0] << r[2];
    // None of the refused rectangles may have been stored, not even in part.
    EXPECT_EQ(f->GetRect(), (std::array<double, 4>{10, 20, 110, 40}));
    f->SetRect({1, 2, 30.5, 40});
    EXPECT_EQ(f->GetRect(), (std::array<double, 4>{1, 2, 30.5, 40}));
    // Read back from the saved file.
    Open(Saved(doc));
    // Field looks in the store of core, so core must move to the newest document before the next
    // checks; otherwise they would read the old document in memory and prove nothing about the
    // saved file.
    core = docs.back()->GetCore();
    EXPECT_EQ(Field(13)->NormalizedRect(), (std::array<double, 4>{1, 2, 30.5, 40}));
    EXPECT_EQ(Field(14)->NormalizedRect(), (std::array<double, 4>{5, 6, 50, 60}));
}

// The option lists of choice fields: kept entries in stored order with their
// places in "Opt", the sort by UTF-16 code units, and the lists written back
// as pairs of text strings that read back the same.
TEST_F(DalFormField, OptionsAndTextListsReadSortAndWrite)
{
    // Eight entries, of which places 2, 3 and 4 are dropped: an array of one, a number and an
    // array of three. What remains is single strings and arrays of exactly two. The two escaped
    // strings start with the UTF-16 byte order mark and hold D83D DE00 and FF21.
    DAL::Document& doc = OpenFields({
        {10, "<< /FT /Ch /T (c) /Opt [(b) [(a) (Apple)] [(x)] 5 [(ab) (AB) (extra)] (\\376\\377\\330\\075\\336\\000)"
             " (\\376\\377\\377\\041) (a)] /V [(one) (two)]" + kWidget + " >>"},
    });
    using Option = DAL::FormField::Option;
    const DAL::FieldHandle field = Field(10);
    std::vector<std::uint32_t> stored;
    const std::vector<Option> read = DAL::FormField::ReadOptions(field, false, &stored);
    // Members are the export value, the display text and whether the entry was a pair. A single
    // string leaves the display text empty, and Shown then falls back to the export value.
    const std::vector<Option> expected = {
        {L"b", L"", false}, {L"a", L"Apple", true}, {L"\U0001F600", L"", false}, {L"\uFF21", L"", false}, {L"a", L"", false}};
    EXPECT_EQ(read, expected);
    // Places count the dropped entries too, so that an index stored elsewhere against Opt still
    // matches: after 1 comes 5.
    EXPECT_EQ(stored, (std::vector<std::uint32_t>{0, 1, 5, 6, 7}));
    EXPECT_EQ(read[1].Shown(), L"Apple");
    EXPECT_EQ(read[0].Shown(), L"b");
    // By code units: the surrogate pair (D83D) before U+FF21, equal values
    // in their stored order.
    std::vector<std::uint32_t> sortedAt;
    const std::vector<Option> sorted = DAL::FormField::ReadOptions(field, true, &sortedAt);
    // Going by whole code points, U+FF21 would sort before U+1F600. By code units D83D is smaller
    // than FF21, so the emoji comes first. The two entries for a keep the order 1, 7.
    EXPECT_EQ(sorted, (std::vector<Option>{expected[1], expected[4], expected[0], expected[2], expected[3]}));
    EXPECT_EQ(sortedAt, (std::vector<std::uint32_t>{1, 7, 0, 5, 6}));
    // Sorting an already read list must agree with sorting while reading, or places taken from one
    // would not fit the other.
    std::vector<Option> toSort = read;
    DAL::FormField::SortOptions(toSort);
    EXPECT_EQ(toSort, sorted);

    // The empty string in the middle must survive, and the accented text shows that characters
    // outside ASCII come back unchanged.
    const std::vector<std::wstring> texts = {L"x", L"", L"\u00e9t\u00e9"};
    DAL::FormField::TextListHandle list;
    // A null list reads as empty. Writing into the same null handle must then create the list,
    // since the next read goes through it.
    EXPECT_TRUE(DAL::FormField::ReadTextStrings(list).empty());
    DAL::FormField::WriteTextStrings(list, texts);
    EXPECT_EQ(DAL::FormField::ReadTextStrings(list), texts);
    EXPECT_EQ(DAL::FormField::ReadTextStrings(field->value.Get<Varn::ADP::Dictionary_InteractiveForm_Field::TextList>()),
              (std::vector<std::wstring>{L"one", L"two"}));

    DAL::FormField::WriteOptions(field, sorted);
    Open(Saved(doc));
    core = docs.back()->GetCore();
    std::vector<std::uint32_t> again;
    const std::vector<Option> back = DAL::FormField::ReadOptions(Field(10), false, &again);
    // Sizes are compared first and stop the test on a mismatch, because the loop indexes both
    // lists.
    ASSERT_EQ(back.size(), sorted.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].exportValue, sorted[i].exportValue) << i;
        EXPECT_TRUE(back[i].pair) << "every option is written as a pair";
        // An option that had no display text is written as a pair as well, so the comparison uses
        // Shown and not the raw display text.
        EXPECT_EQ(back[i].Shown(), sorted[i].Shown()) << i;
    }
    // The dropped entries were not written back, so the places now run without gaps.
    EXPECT_EQ(again, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    // An empty list removes the Opt entry instead of leaving an empty array behind.
    DAL::FormField::WriteOptions(Field(10), {});
    EXPECT_FALSE(Field(10)->options);
}

// Which stream a widget shows for each mode, and how it is fitted to the
// target.
TEST_F(DalFormField, DrawingPicksTheModesStreamAndFitsItToTheTarget)
{
    const std::string form = " /Type /XObject /Subtype /Form /BBox [0 0 100 20]";
    // The table covers the ways a stream is chosen: 10 has states under N and D, 11 adds H /N, 12
    // has no AS, 13 names a state its R does not have, and 14 has no appearance at all.
    OpenFields({
        {10, "<< /FT /Btn /AS /Yes /AP << /N << /Yes 30 0 R /Off 31 0 R >> /D << /Yes 32 0 R >> >>" + kWidget + " >>"},
        {11, "<< /FT /Btn /H /N /AS /Yes /AP << /N << /Yes 30 0 R >> /D << /Yes 32 0 R >> >>" + kWidget + " >>"},
        {12, "<< /FT /Btn /AP << /N << /Yes 30 0 R >> /R 33 0 R >>" + kWidget + " >>"},  // no AS
        {13, "<< /FT /Btn /AS /Off /AP << /N 33 0 R /R << /Yes 30 0 R >> >>" + kWidget + " >>"},
        {14, "<< /FT /Tx" + kWidget + " >>"},
        // Left half red; the turned one paints the lower half of its box.
        {30, StreamObject("1 0 0 rg 0 0 50 20 re f", form)},
        {31, StreamObject("0 g 0 0 100 20 re f", form)},
        {32, StreamObject("0 0 1 rg 0 0 100 20 re f", form)},
        {33, StreamObject("1 0 0 rg 0 0 100 10 re f", form + " /Matrix [0 1 -1 0 0 0]")},
    });
    struct Pick {
        std::uint64_t widget;
        std::int32_t mode;
        std::uint64_t stream;  // 0: none
    };
    // Mode 1 looks at R and mode 2 at D; anything else, like 7, takes N. A missing entry or state
    // falls back to N. So widget 12 in mode 1 finds 33, a plain stream that needs no AS, but in
    // mode 2 it falls to N, whose states cannot be chosen without AS, and gets none.
    const Pick picks[] = {
        {10, 0, 30}, {10, 1, 30}, {10, 2, 32}, {10, 7, 30},  // no R: the normal one
        {12, 0, 0},  {12, 1, 33}, {12, 2, 0},                 // N states without AS
        {13, 0, 33}, {13, 1, 33},                             // R lacks the AS name
    };
    for (const Pick& p : picks) {
        const DAL::FormField::FormHandle f = Make(p.widget, p.widget)->FindActiveAppStm(p.mode);
        EXPECT_EQ(f ? f.GetObjID().number : 0u, p.stream) << p.widget << " mode " << p.mode;
    }
    // Rows of RGB pixels: the colour at (x, y) from the top.
    const auto draw = [&](std::uint64_t widget, std::int32_t mode, std::uint32_t w, std::uint32_t h,
                          const std::array<double, 4>& target, bool alpha) {
        // Rows are packed without padding, so the stride is simply w times n. The 7 in the fill is
        // neither white nor a colour used here, so bytes left alone are noticed.
        const std::uint32_t n = alpha ? 4 : 3;
        std::vector<unsigned char> px(std::size_t(w) * h * n, 7);
        Make(widget, widget)->Render(mode, px.data(), w, h, 3, {}, alpha, static_cast<std::int32_t>(w * n), target, 0);
        // The pixels are captured by value because the local buffer is gone once draw returns.
        return [px, w, n](std::uint32_t x, std::uint32_t y) {
            const std::size_t at = (std::size_t(y) * w + x) * n;
            std::vector<int> c(px.begin() + static_cast<std::ptrdiff_t>(at),
                               px.begin() + static_cast<std::ptrdiff_t>(at + n));
            return c;
        };
    };
    const std::vector<int> red{255, 0, 0}, blue{0, 0, 255};
    // BBox [0 0 100 20] onto [10 10 60 30]: the red half covers 10 to 35.
    const auto fitted = draw(10, 0, 50, 20, {10, 10, 60, 30}, false);
    // One pixel covers one unit, and the box is squeezed to half its width. The red 0 to 50 lands
    // on 10 to 35 of the target, which is columns 0 to 24, so column 5 is red and column 45 is
    // not.
    EXPECT_EQ(fitted(5, 10), red);
    EXPECT_NE(fitted(45, 10), red);
    // Pressing: the down stream, unless H is N.
    EXPECT_EQ(draw(10, 2, 50, 20, {10, 10, 60, 30}, false)(45, 10), blue);
    // Widget 11 has the same down stream as 10, so H /N is what keeps the blue stream out and
    // leaves the normal one with its red left half.
    EXPECT_EQ(draw(11, 2, 50, 20, {10, 10, 60, 30}, false)(5, 10), red);
    EXPECT_NE(draw(11, 2, 50, 20, {10, 10, 60, 30}, false)(45, 10), blue);
    // A quarter turn: the box turned to [-20 0 0 100], its lower half now
    // the right half of a tall target.
    const auto turned = draw(13, 0, 20, 100, {0, 0, 20, 100}, false);
    // The matrix sends (x, y) to (-y, x). The painted strip with y from 0 to 10 goes to x from -10
    // to 0, which is the right half of the box and columns 10 to 19 of the target.
    EXPECT_EQ(turned(15, 50), red);
    EXPECT_NE(turned(5, 50), red);
    // Nothing to draw: transparent white with alpha, white without.
    EXPECT_EQ(draw(14, 0, 4, 2, {0, 0, 4, 2}, true)(3, 1), (std::vector<int>{255, 255, 255, 0}));
    EXPECT_EQ(draw(14, 0, 4, 2, {0, 0, 4, 2}, false)(3, 1), (std::vector<int>{255, 255, 255}));
    // Every pixel of every kind is blanked whole: grey and CMYK with alpha
    // hold 2 and 5 bytes a pixel.
    const struct {
        // The number names the colour kind and is not a byte count: kind 6 uses four colour bytes.
        // Its blank is all zeros because white in CMYK is no ink, while grey and RGB blank to 255.
        // Alpha is 0 in each case.
        std::int32_t kind;
        bool alpha;
        std::vector<int> pixel;
    } blanks[] = {
        {1, false, {255}},          {1, true, {255, 0}},          {3, false, {255, 255, 255}},
        {3, true, {255, 255, 255, 0}}, {6, false, {0, 0, 0, 0}}, {6, true, {0, 0, 0, 0, 0}},
    };
    for (const auto& b : blanks) {
        const std::uint32_t w = 3, h = 2, n = std::uint32_t(b.pixel.size());
        std::vector<unsigned char> px(std::size_t(w) * h * n, 7);
        Make(14, 14)->Render(0, px.data(), w, h, b.kind, {}, b.alpha, static_cast<std::int32_t>(w * n), {0, 0, 3, 2}, 0);
        // Steps through the whole buffer one pixel at a time. A fill that got the pixel size wrong
        // would leave some 7s or shift the alpha byte.
        for (std::size_t at = 0; at < px.size(); at += n)
            EXPECT_EQ(std::vector<int>(px.begin() + std::ptrdiff_t(at), px.begin() + std::ptrdiff_t(at + n)), b.pixel)
                << "kind " << b.kind << " alpha " << b.alpha << " byte " << at;
    }
}

// A stream is drawn only when it is given and its box has an area; the
// drawing changes nothing in the document.
TEST_F(DalFormField, DrawingAStreamRefusesNoneAndABoxWithoutArea)
{
    const std::string form = " /Type /XObject /Subtype /Form";
    // Three states with the same drawing: Yes has a 10 by 10 box, Flat a box of height 0, and Line
    // a square box whose matrix maps every x to 0, leaving a width of 0.
    OpenFields({
        {10, "<< /FT /Btn /AS /Yes /AP << /N << /Yes 30 0 R /Flat 31 0 R /Line 32 0 R >> >>" + kWidget + " >>"},
        {30, StreamObject("0 g 0 0 10 10 re f", form + " /BBox [0 0 10 10]")},
        {31, StreamObject("0 g 0 0 10 10 re f", form + " /BBox [0 0 10 0]")},
        {32, StreamObject("0 g 0 0 10 10 re f", form + " /BBox [0 0 10 10] /Matrix [0 0 0 1 0 0]")},
    });
    const auto field = Make(10, 10);
    const auto states = Field(10)->appearance->normal.Get<ADP::Dictionary_Appearance::StateForms>();
    std::vector<unsigned char> px(4 * 4 * 3, 7);
    const double area[4] = {0, 0, 4, 4};
    // Draws into px, which is declared before it and so outlives it. The 12 is the stride, 4
    // pixels of 3 bytes.
    DAL::Rendering::Renderer renderer(px.data(), 4, 4, 3, {}, false, 12, area);
    // The good stream comes last, after the refusals, so the same renderer must still be usable
    // once calls on it have failed.
    const struct {
        DAL::FormField::FormHandle stream;
        std::string code;
    } cases[] = {
        {DAL::FormField::FormHandle(), "Varn::ERR_WRONG_PARAM"},
        {states->entries.at("Flat"), "Bast::operationNotAvailable"},
        {states->entries.at("Line"), "Bast::operationNotAvailable"},  // the matrix flattens it
        {states->entries.at("Yes"), Tavro::Test::kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeOf([&] { field->RenderExisting(renderer, c.stream, {0, 0, 4, 4}, 0); }), c.code);
    EXPECT_EQ(px[0], 0);  // the square drawn
    // Drawing goes through the live field and core, so a lookup that created entries on the way
    // would show up here as a change.
    EXPECT_FALSE(core->IsModified());
}

// A standard font keeps its conventional name; any other font, or a
// registered standard font whose encoding is not the table's, gets the
// first free name F1, F2 ... in DR and in every stream of the widget.
TEST_F(DalFormField, FontNamesAreStandardOrTheFirstFreeOne)
{
    const std::string form = " /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /Old 40 0 R >> >>";
    // DR starts with Helv and F1. Objects 42 and 43 are registered standard fonts, but 43 uses
    // MacRomanEncoding where the others use WinAnsiEncoding. Object 44 is registered nowhere and
    // is not a standard font.
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R] /DR << /Font << /Helv 40 0 R "
            "/F1 41 0 R >> >> >> /CorvStdFonts << /Type /CorvStdFonts /Helvetica 42 0 R /Courier 43 0 R >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
        {10, "<< /FT /Tx /T (a) /DA (/F3 9 Tf 0.5 g)" + kWidget + " >>"},
        {11, "<< /FT /Tx /T (b) /DA (/Helv 9 Tf 0 g) /AP << /N << /Off 30 0 R /Yes 31 0 R >> >>" + kWidget + " >>"},
        {12, "<< /FT /Tx /T (c) /DA (/Helv 0 Tf)" + kWidget + " >>"},
        {30, StreamObject("", form)},
        {31, StreamObject("", form)},
        {40, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
        {41, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"},
        {42, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
        {43, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /MacRomanEncoding >>"},
        {44, "<< /Type /Font /Subtype /TrueType /BaseFont /Other >>"},
    }));
    core = doc.GetCore();
    page = doc.GetPage(1)->GetHandle();
    const auto font = [&](std::uint64_t n) { return std::make_shared<DAL::Font>(core, DAL::FontHandle(Field(n))); };
    // Reads DR afresh on each call, so that it shows names added since the last one. The names
    // come out sorted.
    const auto drNames = [&] {
        std::string names;
        for (const auto& [name, f] : core->GetCatalog()->acroForm->defaultResources->font->entries) names += name + " ";
        return names;
    };
    // Helvetica by its index: only the DA changes, size and colour kept.
    const auto a = Make(10, 10);
    // Helv is in DR already, so the name list stays F1 and Helv. The 9 and the grey 0.5 of the old
    // DA are carried into the new one.
    EXPECT_TRUE(a->SetFont(std::make_shared<DAL::Font>(core, 4)));
    EXPECT_EQ(a->GetDAFontName(), "Helv");
    EXPECT_EQ(a->GetDAFontSize(), 9);
    EXPECT_EQ(a->GetDAColor(), std::vector<double>{0.5});
    EXPECT_EQ(drNames(), "F1 Helv ");
    // Other fonts: F1 is taken by DR, so F2, then F3.
    const auto b = Make(11, 11);
    // Applied in turn to the same field, so each name depends on those before it. Font 44 gets F2
    // as F1 is taken, and when set again gets F3, not its old name. Font 42 is the registered
    // Helvetica and keeps Helv. Font 43 is registered but has the other encoding, so it becomes
    // F4.
    const std::pair<std::uint64_t, std::string> choices[] = {{44, "F2"}, {44, "F3"}, {42, "Helv"}, {43, "F4"}};
    for (const auto& [n, name] : choices) {
        EXPECT_TRUE(b->SetFont(font(n))) << n;
        EXPECT_EQ(b->GetDAFontName(), name) << n;
        EXPECT_EQ(b->GetDAFontSize(), 9) << n;
    }
    EXPECT_EQ(drNames(), "F1 F2 F3 F4 Helv ");
    // The new name must point to the given font object itself and not to a copy of it.
    EXPECT_EQ(core->GetCatalog()->acroForm->defaultResources->font->entries.at("F4").GetRep(), Field(43).GetRep());
    // Both state streams hold the new name.
    for (const std::uint64_t n : {30u, 31u}) {
        DAL::FormField::FormHandle f(core->GetStore().GetObjectPtr(*Varn::COS::NewObject(Varn::COS::ObjID(n, 0))));
        EXPECT_EQ(f->resources->font->entries.count("F4"), 1u) << n;
    }
    EXPECT_EQ(CodeOf([&] { b->SetFont(std::make_shared<DAL::Font>(core, 14)); }), "Varn::ERR_INCONSISTENCY");
    // Sizes: the current one changes nothing, 0 and less are refused, an
    // automatic size reads as 10.
    EXPECT_FALSE(b->SetFontSize(9));
    EXPECT_EQ(CodeOf([&] { b->SetFontSize(-1); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { b->SetFontSize(0); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_TRUE(b->SetFontSize(12));
    EXPECT_EQ(b->GetFontSize(), 12);
    // GetFontSize replaces the automatic size 0 with 10, while GetDAFontSize reports the size as
    // the DA states it.
    EXPECT_EQ(Make(12, 12)->GetFontSize(), 10);
}

// What a DA is expected to give. The number of colour components tells the colour space: one for
// grey, three for RGB, four for CMYK.
struct DACase {
    std::uint64_t field;
    std::string font;
    double size;
    std::vector<double> color;
};

TEST_F(DalFormField, DefaultAppearanceIsFoundAndParsed)
{
    OpenFields(
        {
            {10, "<< /FT /Tx /DA (/TiRo 10 Tf 0 0 1 rg) /Kids [11 0 R] >>"},
            {11, "<< /Parent 10 0 R /T (a)" + kWidget + " >>"},
            {12, "<< /FT /Tx /T (b)" + kWidget + " >>"},  // the form's DA
            {13, "<< /FT /Tx /DA (/Helv 0 Tf) /T (c)" + kWidget + " >>"},
            {14, "<< /FT /Tx /DA (1 0 0 RG /Cour 9 Tf) /T (d)" + kWidget + " >>"},
            {15, "<< /FT /Tx /DA (1 g /Helv 9 Tf 0 1 0 rg /Cour 11 Tf) /T (e)" + kWidget + " >>"},
            {16, "<< /FT /Tx /DA (0.1 0.2 0.3 0.4 k /F1 8 Tf) /T (f)" + kWidget + " >>"},
            // Operators the reader expands into several, and an unknown one.
            {17, "<< /FT /Tx /DA (/Helv 9 Tf 1 2 TD \\(x\\) ' 0.5 g zz) /T (g)" + kWidget + " >>"},
            // The field's own DA wins over its parent's.
            {18, "<< /FT /Tx /DA (/TiBo 6 Tf) /Kids [19 0 R] >>"},
            {19, "<< /Parent 18 0 R /DA (/Symb 5 Tf 1 g) /T (h)" + kWidget + " >>"},
            // An empty DA is the field's own: neither the parent's nor the form's is taken.
            {20, "<< /FT /Tx /DA (/TiBo 6 Tf 1 g) /Kids [21 0 R] >>"},
            {21, "<< /Parent 20 0 R /DA () /T (i)" + kWidget + " >>"},
            {22, "<< /FT /Tx /DA () /T (j)" + kWidget + " >>"},
        },
        "/DA (/HeBo 7 Tf 0.5 g)");
    // Later operators win, so 15 ends with Cour 11 and green. RG sets the stroking colour, which
    // is not the text colour, so 14 stays at the default black {0}. A missing part takes its
    // default: 13 gives no colour, and 21 and 22 give nothing, which makes Helv, 0 and {0}.
    const DACase cases[] = {
        {11, "TiRo", 10, {0, 0, 1}}, {12, "HeBo", 7, {0.5}},           {13, "Helv", 0, {0}},
        {14, "Cour", 9, {0}},        {15, "Cour", 11, {0, 1, 0}},      {16, "F1", 8, {0.1, 0.2, 0.3, 0.4}},
        {17, "Helv", 9, {0.5}},      {19, "Symb", 5, {1}},             {21, "Helv", 0, {0}},
        {22, "Helv", 0, {0}},
    };
    for (const DACase& c : cases) {
        const auto f = Make(c.field, c.field);
        EXPECT_EQ(f->GetDAFontName(), c.font) << c.field;
        EXPECT_EQ(f->GetDAFontSize(), c.size) << c.field;
        EXPECT_EQ(f->GetDAColor(), c.color) << c.field;
    }
    // GetDA returns the string as it was found, here the form's, without parsing it or filling in
    // defaults.
    EXPECT_EQ(Make(12, 12)->GetDA(), "/HeBo 7 Tf 0.5 g");
    EXPECT_EQ(Make(21, 21)->GetDA(), "");
    EXPECT_EQ(Make(22, 22)->GetDA(), "");
    EXPECT_EQ(CodeOf([&] { DAL::DAParser("", nullptr); }), "Varn::ERR_WRONG_PARAM");
}

// One field, two widgets: the one with a DA of its own is drawn with it (as
// other readers draw it), the other with the field's; a change of the look
// through the first is written where it is read, on that widget.
TEST_F(DalFormField, AWidgetsOwnDAWinsAndIsTheOneRewritten)
{
    OpenFields({
        {30, "<< /FT /Tx /T (w) /DA (/TiRo 10 Tf 0 g) /Kids [31 0 R 32 0 R] >>"},
        {31, "<< /Parent 30 0 R /DA (/Cour 14 Tf 1 0 0 rg)" + kWidget + " >>"},
        {32, "<< /Parent 30 0 R" + kWidget + " >>"},
    });
    // Both cases use field 30 and differ in the widget alone, so any difference in the result
    // comes from the widget's own DA.
    const DACase cases[] = {{31, "Cour", 14, {1, 0, 0}}, {32, "TiRo", 10, {0}}};
    for (const DACase& c : cases) {
        const auto f = Make(30, c.field);
        EXPECT_EQ(f->GetDAFontName(), c.font) << c.field;
        EXPECT_EQ(f->GetDAFontSize(), c.size) << c.field;
        EXPECT_EQ(f->GetDAColor(), c.color) << c.field;
    }
    // The string is expected to change on widget 31, where the look was read from. Written to
    // field 30 instead, it would stay hidden behind 31's own DA and would alter widget 32.
    Make(30, 31)->SetDA("Helv", {0, 0, 1}, 9);
    EXPECT_EQ(Make(30, 31)->GetDAFontSize(), 9);
    EXPECT_EQ(Make(30, 31)->GetDAColor(), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(Field(30)->defaultAppearance, "/TiRo 10 Tf 0 g");
    EXPECT_EQ(Make(30, 32)->GetDAFontSize(), 10);
}

TEST_F(DalFormField, DAParserTakesTheReadersRecordsOneByOne)
{
    // The document serves only to provide a core, which the parser refuses to do without.
    OpenFields({{10, "<< /FT /Tx /T (a)" + kWidget + " >>"}});
    namespace COS = Varn::COS;
    namespace CC = COS::Content;
    DAL::DAParser parser("", core);
    EXPECT_TRUE(parser.GetOperators().empty());
    // A Tf without its size is kept as read and plays no part; the quote
    // operator becomes two operators, in order.
    const CC::Operator records[] = {
        CC::Operator("Tf", {COS::NewName("Cour"), COS::NewObject(9)}),
        CC::Operator("rg", {COS::NewObject(0), COS::NewObject(1), COS::NewObject(0)}),
        CC::Operator("Tf", {COS::NewName("Helv")}),
        CC::Operator("'", {COS::NewString("x")}),
    };
    for (const CC::Operator& r : records) EXPECT_TRUE(parser.Consume(r));
    // Five operators from four records: Tf, rg, the incomplete Tf, and two for the quote.
    ASSERT_EQ(parser.GetOperators().size(), 5u);
    EXPECT_EQ(parser.GetOperators().back()->GetType(), ADP::Content::Code::TJ);
    // Consume only collects operators. The font name, size and colour are checked after Extract
    // has gone through them, and the later Tf naming Helv without a size must not replace Cour.
    parser.Extract();
    EXPECT_EQ(parser.fontName, "Cour");
    EXPECT_EQ(parser.fontSize, 9);
    EXPECT_EQ(parser.color, (std::vector<double>{0, 1, 0}));
    // The same text through the reader gives the same values.
    DAL::DAParser read("/Cour 9 Tf 0 1 0 rg /Helv Tf (x) '", core);
    read.Extract();
    EXPECT_EQ(read.fontName, "Cour");
    EXPECT_EQ(read.fontSize, 9);
    EXPECT_EQ(read.color, (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(read.GetOperators().size(), 5u);
}

TEST_F(DalFormField, WithoutAnyDADefaultsHold)
{
    // Neither the field nor the form has a DA here, so the search ends empty. The result is an
    // empty string and the defaults, not an error.
    OpenFields({{10, "<< /FT /Tx /T (a)" + kWidget + " >>"}});
    const auto f = Make(10, 10);
    EXPECT_EQ(f->GetDA(), "");
    EXPECT_EQ(f->GetDAFontName(), "Helv");
    EXPECT_EQ(f->GetDAFontSize(), 0);
    EXPECT_EQ(f->GetDAColor(), std::vector<double>{0});
}

TEST_F(DalFormField, SetDAWritesTheFieldsOwnString)
{
    DAL::Document& doc = OpenFields({
        {10, "<< /FT /Tx /DA (/TiRo 10 Tf 0 0 1 rg 2 Tc) /Kids [11 0 R] >>"},
        {11, "<< /Parent 10 0 R /T (a)" + kWidget + " >>"},
    });
    const auto f = Make(11, 11);
    // Only the first element spells out the type; the list takes it from there and the bare braces
    // convert to it. None of the sizes 0, 2 and 5 is a colour, since one, three or four components
    // are needed.
    for (const std::vector<double>& bad : {std::vector<double>{}, {0, 1}, {0, 0, 0, 0, 0}})
        EXPECT_EQ(CodeOf([&] { f->SetDA("Helv", bad, 12); }), "Varn::ERR_WRONG_PARAM") << bad.size();
    // A refused colour must leave the field without a DA of its own, so that the parent's still
    // applies.
    EXPECT_EQ(Field(11)->defaultAppearance, "");
    f->SetDA("Helv", {1, 0, 0}, 12);
    const DAL::DAParser own(Field(11)->defaultAppearance, core);
    // The new string holds just the font and the colour. The parent's 2 Tc is not copied into it,
    // and the parent keeps its own string unchanged.
    ASSERT_EQ(own.GetOperators().size(), 2u);
    EXPECT_EQ(own.GetOperators().front()->GetType(), ADP::Content::Code::Tf);
    EXPECT_EQ(own.GetOperators().back()->GetType(), ADP::Content::Code::rg);
    EXPECT_EQ(f->GetDAFontName(), "Helv");
    EXPECT_EQ(f->GetDAFontSize(), 12);
    EXPECT_EQ(f->GetDAColor(), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(Field(10)->defaultAppearance, "/TiRo 10 Tf 0 0 1 rg 2 Tc");
    EXPECT_NE(Saved(doc).find("/DA (/Helv 12 Tf 1 0 0 rg"), std::string::npos);
}

// The factor changes the brightness: below 1 darkens, above 1 lightens, 0 gives black. The case in
// the keyword follows PDF, with capitals for stroking.
struct ColorOpCase {
    std::vector<double> in;
    bool stroking;
    double factor;
    std::string keyword;
    std::vector<double> out;
};

TEST_F(DalFormField, ColorOperatorsScaleLightAndInk)
{
    OpenFields({});
    // Darkening multiplies the light: grey 0.5 at 0.8 gives 0.4. Lightening divides the distance
    // to white: at 1.25, 0.5 / 1.25 is 0.4, so the result is 0.6 and can't pass 1. Ink is that
    // distance already, so at 2 an ink of 0.6 becomes 0.3, and at 0.5 it becomes 1 - 0.4 * 0.5 =
    // 0.8.
    const ColorOpCase cases[] = {
        {{0.5}, false, 0.8, "g", {0.4}},
        {{0.5}, false, 1.25, "g", {0.6}},
        {{0.5}, true, 1.0, "G", {0.5}},
        {{0.2, 0.4, 1}, true, 0.5, "RG", {0.1, 0.2, 0.5}},
        {{0.2, 0.4, 1}, false, 0, "rg", {0, 0, 0}},
        {{0.2, 0.6, 0, 1}, false, 2, "k", {0.1, 0.3, 0, 0.5}},
        {{0.2, 0.6, 0, 1}, true, 0.5, "K", {0.6, 0.8, 0.5, 1}},
        {{0, 0, 0, 0}, false, 0, "k", {1, 1, 1, 1}},
    };
    const auto version = core->GetStore().GetFormat().versionCode;
    for (const ColorOpCase& c : cases) {
        ADP::Content::Operators ops;
        ops.push_back(DAL::FormField::CreateColorOp(c.in, c.stroking, c.factor));
        // The operator is checked through its written text. Operands come before the keyword in a
        // content stream, so numbers are collected until the first token that starts with a
        // letter.
        std::istringstream text(ADP::Content::WriteOperators(ops, version));
        std::vector<double> values;
        std::string token;
        while (text >> token) {
            if (std::isalpha(static_cast<unsigned char>(token[0]))) break;
            values.push_back(std::stod(token));
        }
        EXPECT_EQ(token, c.keyword) << c.keyword << c.factor;
        ASSERT_EQ(values.size(), c.out.size()) << c.keyword << c.factor;
        // Compared with a tolerance because the values went through arithmetic and text.
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], c.out[i], 1e-9) << c.keyword << i;
    }
    std::wstring data1;
    EXPECT_EQ(CodeOf([&] { DAL::FormField::CreateColorOp({0, 0}, false, 1); }, &data1), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(data1, L"2");
    // A negative factor is refused, but 0 is allowed, as the cases with black results show.
    EXPECT_EQ(CodeOf([&] { DAL::FormField::CreateColorOp({0}, false, -0.5); }), "Varn::ERR_WRONG_PARAM");
}

TEST_F(DalFormField, ColoursReadAsRGBAndWriteOnlyWhatChanged)
{
    DAL::Document& doc = OpenFields({
        {10, "<< /FT /Tx /T (a) /DA (/Cour 9 Tf 0 0 0 1 k)" + kWidget + " >>"},  // no MK
        {11, "<< /FT /Tx /T (b)" + kWidget + " /MK << /BC [0 0 1] /BG [0.5] >> >>"},
        {12, "<< /FT /Tx /T (c)" + kWidget + " /MK << /BC [0 1] /BG [0 0 0 0 0] >> >>"},
        {13, "<< /FT /Tx /T (d)" + kWidget + " /MK 14 0 R >>"},
        {14, "<< /BC [] /R 90 >>"},
    });
    const auto a = Make(10, 10), b = Make(11, 11), c = Make(12, 12), d = Make(13, 13);
    // No MK: neither colour.
    EXPECT_TRUE(a->GetBorderColor().none);
    EXPECT_TRUE(a->GetBGColor().none);
    // Setting no colour where there is none reports no change and must not create an empty MK.
    EXPECT_FALSE(a->SetBGColor(DAL::FormField::ColorRGBOrNone()));
    EXPECT_FALSE(Field(10)->characteristics);

    const auto bc = b->GetBorderColor(), bg = b->GetBGColor();
    EXPECT_FALSE(bc.none);
    EXPECT_NEAR(bc.blue, 1, 1e-6);
    EXPECT_NEAR(bc.red, 0, 1e-6);
    // The grey 0.5 is converted to RGB, so a small deviation is allowed. The raw getter below
    // returns the single stored number.
    EXPECT_NEAR(bg.green, 0.5, 0.01);
    EXPECT_EQ(b->GetBGColorRaw(), std::vector<double>{0.5});

    EXPECT_EQ(CodeOf([&] { c->GetBorderColor(); }), "Varn::ERR_PDF_STRUCTURE");
    std::wstring data1;
    EXPECT_EQ(CodeOf([&] { c->GetBGColorRaw(); }, &data1), "Varn::ERR_PDF_STRUCTURE");
    // The error carries the number of components found, here 5.
    EXPECT_EQ(data1, L"5");
    // Even a valid new colour is refused while the stored one is malformed, so a broken array is
    // not silently replaced.
    EXPECT_EQ(CodeOf([&] { c->SetBGColor({1, 0, 0, false}); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_TRUE(d->GetBorderColor().none);  // an empty array

    // A new MK holds only the new entry; an indirect MK is changed in place.
    EXPECT_TRUE(a->SetBorderColor({1, 0, 0, false}));
    // The setters return whether anything changed; the same colour a second time does not count as
    // a change.
    EXPECT_FALSE(a->SetBorderColor({1, 0, 0, false}));
    EXPECT_EQ(Field(10)->characteristics->borderColor, (std::vector<double>{1, 0, 0}));
    EXPECT_TRUE(Field(10)->characteristics->backgroundColor.empty());
    EXPECT_EQ(Field(10)->characteristics->rotation, 0);
    EXPECT_TRUE(d->SetBGColor({0, 1, 0, false}));
    // Setting none on an existing colour removes it, so the raw value is empty as well.
    EXPECT_TRUE(b->SetBorderColor(DAL::FormField::ColorRGBOrNone()));
    EXPECT_TRUE(b->GetBorderColor().none);
    EXPECT_TRUE(b->GetBorderColorRaw().empty());

    // The text colour replaces k by rg and keeps font and size; clamped input.
    EXPECT_FALSE(a->SetFontColor(a->GetFontColor()));
    // Components are limited to 0 to 1, so 2, -1, 0 becomes 1, 0, 0, which is pure red.
    EXPECT_TRUE(a->SetFontColor({2, -1, 0}));
    EXPECT_EQ(a->GetDAFontName(), "Cour");
    EXPECT_EQ(a->GetDAFontSize(), 9);
    EXPECT_EQ(a->GetDAColor(), (std::vector<double>{1, 0, 0}));

    Open(Saved(doc));
    core = docs.back()->GetCore();
    EXPECT_EQ(Field(13)->characteristics->backgroundColor, (std::vector<double>{0, 1, 0}));
    // Object 14 held R before the background was set through field 13. That R is still 90 after
    // saving shows the shared dictionary was extended and not replaced.
    EXPECT_EQ(Field(13)->characteristics->Rotation(), 90);
    EXPECT_EQ(Field(10)->characteristics->borderColor, (std::vector<double>{1, 0, 0}));
}

TEST_F(DalFormField, BorderStyleWidthAndDash)
{
    DAL::Document& doc = OpenFields({
        {10, "<< /FT /Tx /T (a)" + kWidget + " >>"},
        {11, "<< /FT /Tx /T (b)" + kWidget + " /BS << /S /I /W 2 /D [4 1] >> >>"},
    });
    const auto a = Make(10, 10), b = Make(11, 11);
    // Without a BS the defaults are read: style 0, width 1 and a dash of 3. Setting any of them to
    // that same value reports no change, and no BS may appear in the file because of it.
    EXPECT_EQ(a->GetBorderStyle(), 0);
    EXPECT_EQ(a->GetBorderWidth(), 1.0);
    EXPECT_EQ(a->GetBorderDashPattern().dashes, std::vector<double>{3});
    EXPECT_FALSE(a->SetBorderWidth(1.0));
    EXPECT_FALSE(a->SetBorderStyle(0));
    EXPECT_FALSE(a->SetBorderDashPattern({{3}, 0}));
    EXPECT_FALSE(Field(10)->borderStyle);
    // A BS has no place to store a dash phase, so a phase other than 0 is refused instead of being
    // lost, and the refusal must not leave an empty BS behind.
    EXPECT_EQ(CodeOf([&] { a->SetBorderDashPattern({{2, 1}, 1}); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    EXPECT_FALSE(Field(10)->borderStyle);
    // Creates the BS with the dash in it. Width and style are still read as their defaults
    // afterwards, so adding one entry does not disturb the others.
    EXPECT_TRUE(a->SetBorderDashPattern({{2, 1}, 0}));
    EXPECT_EQ(a->GetBorderDashPattern().dashes, (std::vector<double>{2, 1}));
    EXPECT_EQ(a->GetBorderWidth(), 1.0);
    EXPECT_EQ(a->GetBorderStyle(), 0);

    EXPECT_EQ(b->GetBorderStyle(), 3);
    EXPECT_EQ(b->GetBorderWidth(), 2.0);
    // Style and width are changed one after the other, and the dash 4 1 from the file must outlast
    // both changes.
    EXPECT_TRUE(b->SetBorderStyle(4));
    EXPECT_TRUE(b->SetBorderWidth(0.5));
    EXPECT_EQ(b->GetBorderStyle(), 4);
    EXPECT_EQ(b->GetBorderWidth(), 0.5);
    EXPECT_EQ(b->GetBorderDashPattern().dashes, (std::vector<double>{4, 1}));
    // Styles run from 0 to 4, so 5 is the first value refused.
    EXPECT_EQ(CodeOf([&] { b->SetBorderStyle(5); }), "Varn::ERR_WRONG_PARAM");

    Open(Saved(doc));
    core = docs.back()->GetCore();
    EXPECT_EQ(Field(10)->borderStyle->dash, (std::vector<double>{2, 1}));
    // The style set as number 4 comes back from the saved file as Underline, which ties the number
    // to the stored name.
    EXPECT_EQ(Field(11)->borderStyle->style, ADP::Dictionary_BorderStyle::Underline);
}

}  // namespace

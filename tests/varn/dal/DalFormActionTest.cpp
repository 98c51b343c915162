#include <functional>
#include <map>
#include <set>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/FormField.h"
#include "varn/dal/Action.h"
#include "varn/dal/Core.h"
#include "varn/dal/PageFormFields.h"
#include "varn/dal/TextField.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;
namespace COS = Corvane::Varn::COS;

const std::string kW = " /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R";

// A form of every kind on page 3: text name (10), address.city (11, 12),
// radio r (20, widgets 21 and 22), check box c (30, widgets 31 and 32),
// list box l with three selections (40), a signed signature s (50) and a
// push button go (60); the action under test is object 70, the catalog's
// OpenAction.
std::string DalFormFile(const std::string& action, const std::map<std::uint64_t, std::string>& replace = {})
{
    const std::string ap = StreamObject("", " /Type /XObject /Subtype /Form /BBox [0 0 10 10]");
    std::map<std::uint64_t, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R /OpenAction 70 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 12 0 R 21 0 R 22 0 R 31 0 R 32 0 R 40 0 R 50 0 R 60 0 R] >>"},
        {5, "<< /Fields [10 0 R 11 0 R 20 0 R 30 0 R 40 0 R 50 0 R 60 0 R] >>"},
        {10, "<< /FT /Tx /T (name) /V (Ann) /DV (Bob)" + kW + " >>"},
        {11, "<< /T (address) /Kids [12 0 R] >>"},
        {12, "<< /FT /Tx /T (city) /Parent 11 0 R /V (Oslo)" + kW + " >>"},
        {20, "<< /FT /Btn /Ff 49152 /T (r) /V /b /DV /a /Kids [21 0 R 22 0 R] >>"},
        {21, "<< /Parent 20 0 R /AS /Off /AP << /N << /a 90 0 R /Off 90 0 R >> >>" + kW + " >>"},
        {22, "<< /Parent 20 0 R /AS /b /AP << /N << /b 90 0 R /Off 90 0 R >> >>" + kW + " >>"},
        {30, "<< /FT /Btn /T (c) /V /Yes /Kids [31 0 R 32 0 R] >>"},
        {31, "<< /Parent 30 0 R /AS /Off /AP << /N << /Yes 90 0 R /Off 90 0 R >> >>" + kW + " >>"},
        {32, "<< /Parent 30 0 R /AS /Yes /AP << /N << /Yes 90 0 R /Off 90 0 R >> >>" + kW + " >>"},
        {40, "<< /FT /Ch /Ff 2097152 /T (l) /Opt [(x) (y) (z)] /V [(x) (y) (z)] /DV (y) /I [0 1 2]" + kW + " >>"},
        {50, "<< /FT /Sig /T (s) /V 51 0 R" + kW + " >>"},
        {51, "<< /Type /Sig /Filter /Adobe.PPKLite >>"},
        {60, "<< /FT /Btn /Ff 65536 /T (go) /A 70 0 R" + kW + " >>"},
        {70, action},
        {90, ap},
    };
    for (const auto& [n, body] : replace) objects[n] = body;
    return BuildPdf(objects);
}

class DalFormAction : public DalFixture {
protected:
    template <class T>
    std::shared_ptr<const T> Load(const std::string& bytes)
    {
        DAL::Document& doc = Open(bytes);
        document = std::shared_ptr<DAL::Document>(std::shared_ptr<void>(), &doc);
        core = doc.GetCore();
        const auto a = DAL::Action::Create(core->GetCatalog()->openAction.Get<ADP::Dictionary_Action>(), core);
        return std::dynamic_pointer_cast<const T>(a);
    }
    // Each terminal field's value as the fields listing shows it, by name.
    std::map<std::wstring, std::wstring> Values() const
    {
        std::map<std::wstring, std::wstring> out;
        for (const ADP::FieldEntry& f : ADP::ListTerminalFields(core->GetCatalog()->acroForm, nullptr)) {
            std::wstring v = L"-";
            if (f.valueName) v = Bast::U8ToU16(f.valueName->value);
            else if (f.valueText) v = f.valueText->text;
            else if (f.valueList) {
                v.clear();
                for (const auto& t : f.valueList->items) v += t->text + L";";
            } else if (f.valueSignature) v = L"(signed)";
            out[f.fullName] = v;
        }
        return out;
    }
    std::vector<std::string> States(std::initializer_list<std::uint64_t> widgets) const
    {
        std::vector<std::string> out;
        for (const auto n : widgets) {
            const auto h = ADP::GetSwapablePtr<ADP::Dictionary_InteractiveForm_Field>(
                core->GetStore(), COS::NewObject(COS::ObjID(n, 0)), true);
            out.push_back(h->appearanceState);
        }
        return out;
    }
    void TearDown() override
    {
        document.reset();
        core.reset();
        DalFixture::TearDown();
    }
    std::shared_ptr<DAL::Document> document;
    std::shared_ptr<DAL::Core> core;
};

TEST_F(DalFormAction, FieldListsNameEachWidgetOnce)
{
    // A field and its ancestor both named, a name that finds nothing and one
    // in another letter case: every widget once, the two names warned of.
    const auto reset = Load<DAL::ResetFormAction>(
        DalFormFile("<< /S /ResetForm /Fields [(address) (address.city) (nope) 20 0 R (City) 20 0 R] >>"));
    ASSERT_TRUE(reset);
    EXPECT_TRUE(reset->IsInclude());
    std::vector<std::uint32_t> widgets;
    for (const DAL::FormTarget& t : reset->GetFields()) {
        widgets.push_back(t.widget.GetObjID().number);
        EXPECT_TRUE(t.page);
    }
    EXPECT_EQ(widgets, (std::vector<std::uint32_t>{12, 21, 22}));
    EXPECT_EQ(reset->GetFields()[1].field.GetObjID().number, 20u);
    EXPECT_EQ(reset->GetWarnings().size(), 2u);

    EXPECT_EQ(CodeOf([&] { Load<DAL::ResetFormAction>(DalFormFile("<< /S /ResetForm /Fields [10 0 R 5] >>")); }),
              "Varn::ERR_PDF_STRUCTURE");
}

// Partial names in other scripts (UTF-16 text strings, one beyond the
// basic plane) are matched code point by code point; a widget no page lists
// is still named, with no page.
TEST_F(DalFormAction, QualifiedNamesInOtherScripts)
{
    // address is "Адрес", city "市" with U+1F3E0 (a surrogate pair) after it.
    const std::string address = "<FEFF04100434044004350441>", city = "<FEFF5E02D83CDFE0>";
    const auto reset = Load<DAL::ResetFormAction>(DalFormFile(
        "<< /S /ResetForm /Fields [" + address.substr(0, address.size() - 1) + "002E5E02D83CDFE0> (" + "\\x) ] >>",
        {{3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R] >>"},
         {11, "<< /T " + address + " /Kids [12 0 R] >>"},
         {12, "<< /FT /Tx /T " + city + " /Parent 11 0 R /V (Oslo)" + kW + " >>"}}));
    ASSERT_TRUE(reset);
    ASSERT_EQ(reset->GetFields().size(), 1u);
    EXPECT_EQ(reset->GetFields()[0].widget.GetObjID().number, 12u);
    EXPECT_FALSE(reset->GetFields()[0].page);  // on no page's Annots
    EXPECT_EQ(reset->GetWarnings().size(), 1u);  // the other name finds nothing
}

TEST_F(DalFormAction, EmptyNameComponentsMatchOnlyAnEmptyPartialName)
{
    // The parent of city with an empty T is named by the empty component
    // before the dot; one without T is passed over.
    const struct {
        const char* parent;
        std::vector<std::uint32_t> widgets;
        std::size_t warnings;
    } cases[] = {
        {"<< /T () /Kids [12 0 R] >>", {12}, 0},
        {"<< /Kids [12 0 R] >>", {}, 1},
    };
    for (const auto& c : cases) {
        const auto reset = Load<DAL::ResetFormAction>(
            DalFormFile("<< /S /ResetForm /Fields [(.city)] >>", {{11, c.parent}}));
        ASSERT_TRUE(reset) << c.parent;
        std::vector<std::uint32_t> widgets;
        for (const DAL::FormTarget& t : reset->GetFields()) widgets.push_back(t.widget.GetObjID().number);
        EXPECT_EQ(widgets, c.widgets) << c.parent;
        EXPECT_EQ(reset->GetWarnings().size(), c.warnings) << c.parent;
    }
}

TEST_F(DalFormAction, WrittenFieldListsReferToTheTerminalFields)
{
    // address.city's widget is its field; the radio group r is named once
    // for each of its two widgets.
    const auto reset = Load<DAL::ResetFormAction>(DalFormFile("<< /S /ResetForm /Fields [(address) 20 0 R] >>"));
    ASSERT_TRUE(reset);
    const auto numbers = [](const COS::ObjectPtr& array) {
        std::vector<std::uint32_t> out;
        for (const COS::ObjectPtr& e : array->GetArray()) out.push_back(e && e->IsReference() ? e->GetID().number : 0);
        return out;
    };
    const COS::ObjectPtr written = COS::NewArray();
    DAL::Action::FormWriteFields(reset->GetFields(), written);
    EXPECT_EQ(numbers(written), (std::vector<std::uint32_t>{12, 20, 20}));

    // Read back, the written list names the same widgets.
    DAL::FormTargets again;
    Corvane::Bast::Errors warnings;
    DAL::Action::FormReadFields(core, written, again, warnings);
    ASSERT_EQ(again.size(), 3u);
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].widget.GetObjID(), reset->GetFields()[i].widget.GetObjID());
        EXPECT_EQ(again[i].field.GetObjID(), reset->GetFields()[i].field.GetObjID());
    }

    // An empty list appends nothing; bad arguments change nothing.
    DAL::Action::FormWriteFields({}, written);
    EXPECT_EQ(written->GetArray().Count(), 3u);
    DAL::FormTargets fieldless = reset->GetFields();
    fieldless[2].field.Reset();
    EXPECT_EQ(CodeOf([&] { DAL::Action::FormWriteFields(fieldless, written); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(written->GetArray().Count(), 3u);
    EXPECT_EQ(CodeOf([&] { DAL::Action::FormWriteFields(reset->GetFields(), COS::ObjectPtr()); }),
              "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { DAL::Action::FormWriteFields(reset->GetFields(), COS::NewObject(std::int64_t{1})); }),
              "Varn::ERR_WRONG_PARAM");
}

TEST_F(DalFormAction, ResetPutsDefaultsBackAndLeavesSignaturesAlone)
{
    const auto all = Load<DAL::ResetFormAction>(DalFormFile("<< /S /ResetForm /Flags 1 /Fields [12 0 R] >>"));
    ASSERT_TRUE(all);
    EXPECT_FALSE(all->IsInclude());
    all->Execute(document);
    const auto v = Values();
    EXPECT_EQ(v.at(L"name"), L"Bob");
    EXPECT_EQ(v.at(L"address.city"), L"Oslo");  // excluded
    EXPECT_EQ(v.at(L"r"), L"a");
    EXPECT_EQ(v.at(L"c"), L"-");
    EXPECT_EQ(v.at(L"l"), L"y");
    EXPECT_EQ(v.at(L"s"), L"(signed)");
    EXPECT_EQ(States({21, 22, 31, 32}), (std::vector<std::string>{"a", "Off", "Off", "Off"}));

    // Include with an empty list resets nothing; an action of another
    // document is refused before anything changes.
    const auto none = Load<DAL::ResetFormAction>(DalFormFile("<< /S /ResetForm /Fields [] >>"));
    none->Execute(document);
    EXPECT_EQ(Values().at(L"name"), L"Ann");
    Load<DAL::ResetFormAction>(DalFormFile("<< /S /ResetForm >>"));
    EXPECT_EQ(CodeOf([&] { none->Execute(document); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    EXPECT_EQ(CodeOf([&] { none->Execute(nullptr); }), kWrongParam);
}

TEST_F(DalFormAction, SubmissionPairsAndFilters)
{
    const std::string url = " /F << /FS /URL /F (http://h.example/s) >>";
    // Every field (no Fields), HTML by POST: each field once, the check box's
    // own value whatever its first widget shows, no signature, no button.
    const auto post = Load<DAL::SubmitFormAction>(DalFormFile("<< /S /SubmitForm" + url + " /Flags 4 >>"));
    std::string bytes;
    DAL::SubmitPairs pairs;
    post->Execute(document, L"/x/form.pdf", bytes, pairs);
    EXPECT_TRUE(pairs.empty());
    EXPECT_EQ(bytes, "name=Ann&address.city=Oslo&r=b&c=Yes&l%5B%5D=x&l%5B%5D=y&l%5B%5D=z");

    const auto get = Load<DAL::SubmitFormAction>(DalFormFile("<< /S /SubmitForm" + url + " /Flags 12 /Fields [20 0 R 30 0 R] >>"));
    get->Execute(document, L"/x/form.pdf", bytes, pairs);
    EXPECT_TRUE(bytes.empty());
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].name + L"=" + pairs[0].value, L"r=b");
    EXPECT_EQ(pairs[1].name + L"=" + pairs[1].value, L"c=Yes");

    // A required Password field whose value is in memory only is sent
    // without it; with no value at all it stops the submission.
    const std::string secret = "<< /FT /Tx /T (name) /Ff 8194" + kW + " >>";
    const auto withSecret = Load<DAL::SubmitFormAction>(DalFormFile("<< /S /SubmitForm" + url + " /Flags 4 >>", {{10, secret}}));
    EXPECT_EQ(CodeOf([&] { withSecret->Execute(document, L"/x/form.pdf", bytes, pairs); }), "Varn::ERR_FORM_NO_DATA");
    const DAL::FormTarget first = DAL::CollectAllFormTargets(core).front();
    const auto text = std::dynamic_pointer_cast<DAL::Text>(DAL::FormField::Create(core, first.page, first.field, first.widget));
    ASSERT_TRUE(text);
    text->SetText(L"s3cret");
    withSecret->Execute(document, L"/x/form.pdf", bytes, pairs);
    EXPECT_EQ(bytes, "address.city=Oslo&r=b&c=Yes&l%5B%5D=x&l%5B%5D=y&l%5B%5D=z");

    // A required field without value stops the submission, naming the field;
    // with nothing left to send, or the whole PDF asked for, nothing is made.
    const struct {
        std::string action;
        std::map<std::uint64_t, std::string> replace;
        std::string code;
    } failures[] = {
        {"<< /S /SubmitForm" + url + " /Flags 4 >>",
         {{10, "<< /FT /Tx /T (name) /Ff 6" + kW + " >>"}},
         "Varn::ERR_FORM_NO_DATA"},
        {"<< /S /SubmitForm" + url + " /Fields [60 0 R 10 0 R] /Flags 4 >>",
         {{10, "<< /FT /Tx /T (name) /Ff 8192 /V (secret)" + kW + " >>"}},
         "Varn::ERR_OBJECT_NOT_FOUND"},
        {"<< /S /SubmitForm" + url + " /Flags 256 >>", {}, "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION"},
        {"<< /S /SubmitForm" + url + " /Flags 8192 >>", {}, "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION"},
    };
    for (const auto& f : failures) {
        const auto a = Load<DAL::SubmitFormAction>(DalFormFile(f.action, f.replace));
        Bast::Errors raised;
        EXPECT_EQ(CodeOf([&] { a->Execute(document, L"/x/form.pdf", bytes, pairs); }, &raised), f.code) << f.action;
        if (f.code == "Varn::ERR_FORM_NO_DATA") {
            EXPECT_NE(Bast::U16ToU8(raised.ToString(true)).find("name"), std::string::npos);
        }
    }
}

TEST_F(DalFormAction, FdfAndXfdfBytes)
{
    // The two top-level text fields name and city of a document without
    // file identifier at C:\Forms\order.pdf.
    const std::string two = BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R] >> /OpenAction 70 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R] >>"},
        {10, "<< /FT /Tx /T (name) /V (Ann)" + kW + " >>"},
        {11, "<< /FT /Tx /T (city) /V <C0263C0A>" + kW + " >>"},
        {70, "<< /S /SubmitForm /F << /FS /URL /F (http://h.example/) >> >>"},
    });
    const auto fdf = Load<DAL::SubmitFormAction>(two);
    std::string bytes;
    DAL::SubmitPairs pairs;
    fdf->Execute(document, L"C:\\Forms\\order.pdf", bytes, pairs);
    const std::string eol = "\r\n";
    EXPECT_EQ(bytes, "%FDF-1.2" + eol + "%\xE2\xE3\xCF\xD3" + eol + "1 0 obj" + eol +
                         "<< /FDF << /F (order.pdf) /Fields 2 0 R >> /Version /1.2 >> " + eol + "endobj" + eol +
                         "2 0 obj" + eol + "[ << /T (name) /V (Ann) >> << /T (city) /V (\xC0&<\\n) >> ] " + eol +
                         "endobj" + eol + "trailer" + eol + "<< /Root 1 0 R >> " + eol + "%%EOF" + eol);

    // XFDF: the file-name part as href; bytes of UTF-8 text copied, the
    // markup characters and the line feed escaped.
    bytes.clear();
    DAL::SubmitFormAction::WriteXFDFObject(core, L"/home/ann/order.pdf", true, DAL::CollectAllFormTargets(core), false,
                                           bytes);
    EXPECT_EQ(bytes, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n"
                     "\t<f href=\"order.pdf\"/>\n"
                     "\t<fields>\n"
                     "\t\t<field name=\"name\">\n\t\t\t<value>Ann</value>\n\t\t</field>\n"
                     "\t\t<field name=\"city\">\n\t\t\t<value>\xC3\x80&amp;&lt;&#xA;</value>\n\t\t</field>\n"
                     "\t</fields>\n</xfdf>\n");
    EXPECT_EQ(DAL::EscapeXFDFText("\t\x7F\"'>"), "\\011\\177&quot;'&gt;");
    EXPECT_EQ(DAL::EncodeHTMLPairs({{L"a b", L"+\u00C0"}, {L"x", L""}}), "a%20b=%2B%C3%80&x=");
}

TEST_F(DalFormAction, WritersRefusePushButtons)
{
    // The writers take the fields they are given as they are: a push button
    // among them (go, object 60) is refused by the writer it reaches, naming
    // the button; without it the same fields are written.
    Load<DAL::SubmitFormAction>(DalFormFile("<< /S /SubmitForm /F (http://h.example/) >>"));
    const DAL::FormTargets all = DAL::CollectAllFormTargets(core);
    DAL::FormTargets noButton;
    for (const DAL::FormTarget& t : all)
        if (DAL::ReadFormTargetValue(core, t).kind != DAL::FormField::PushButtonKind) noButton.push_back(t);
    ASSERT_EQ(noButton.size() + 1, all.size());
    const struct {
        const char* writer;
        std::function<void(const DAL::FormTargets&)> write;
    } writers[] = {
        {"Corvane::Varn::DAL::SubmitFormAction::WriteHTMLPairs",
         [&](const DAL::FormTargets& t) {
             DAL::SubmitPairs pairs;
             DAL::SubmitFormAction::WriteHTMLPairs(core, t, false, pairs);
         }},
        {"Corvane::Varn::DAL::SubmitFormAction::WriteXFDFObject",
         [&](const DAL::FormTargets& t) {
             std::string bytes;
             DAL::SubmitFormAction::WriteXFDFObject(core, L"/x/form.pdf", true, t, false, bytes);
         }},
    };
    for (const auto& w : writers) {
        Bast::Errors raised;
        EXPECT_EQ(CodeOf([&] { w.write(all); }, &raised), "Varn::ERR_INCONSISTENCY") << w.writer;
        const std::string text = Tavro::Test::Describe(raised);
        EXPECT_NE(text.find(w.writer), std::string::npos) << text;
        EXPECT_NE(text.find("go"), std::string::npos) << text;
        EXPECT_EQ(CodeOf([&] { w.write(noButton); }), Tavro::Test::kNone) << w.writer;
    }
}

TEST_F(DalFormAction, PairTextsPastAscii)
{
    // ASCII before, after and between other characters: the bytes of the
    // whole text as UTF-8, escaped; a text that is no UTF-16 raises as its
    // conversion does.
    const struct {
        std::wstring name, value;
        std::string pairs;
    } cases[] = {
        {L"k\u00C0", L"a b\u20AC~", "k%C3%80=a%20b%E2%82%AC~"},
        {L"\u00C0k", L"\U0001F600z.", "%C3%80k=%F0%9F%98%80z."},
        {L"ab-_", L"x\u00E9y\u00E9", "ab-_=x%C3%A9y%C3%A9"},
    };
    for (const auto& c : cases) EXPECT_EQ(DAL::EncodeHTMLPairs({{L"q", L"1"}, {c.name, c.value}}), "q=1&" + c.pairs);
    for (const std::wstring& bad : {std::wstring(L"ab") + wchar_t(0xD800), std::wstring(1, wchar_t(0x110000)) + L"a"}) {
        Bast::Errors pairs, text;
        std::string out;
        EXPECT_NE(CodeOf([&] { DAL::EncodeHTMLPairs({{L"n", bad}}); }, &pairs), Tavro::Test::kNone);
        EXPECT_NE(CodeOf([&] { Bast::U16ToU8Sys(bad, out); }, &text), Tavro::Test::kNone);
        EXPECT_EQ(Tavro::Test::Describe(pairs), Tavro::Test::Describe(text));
    }
}

TEST_F(DalFormAction, EachQualifiedNameSentOnce)
{
    // Twenty text fields f0 to f19 and a second field named f3: each name
    // once, with the value of the first field that has it.
    std::map<std::uint64_t, std::string> objects = {
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>"},
        {70, "<< /S /SubmitForm /F << /FS /URL /F (http://h.example/) >> /Flags 4 >>"},
    };
    std::string refs, expected;
    for (int i = 0; i <= 20; ++i) {
        const std::string name = "f" + std::to_string(i == 20 ? 3 : i);
        objects[10 + i] = "<< /FT /Tx /T (" + name + ") /V (v" + std::to_string(i) + ")" + kW + " >>";
        refs += std::to_string(10 + i) + " 0 R ";
        if (i < 20) expected += (i ? "&" : "") + name + "=v" + std::to_string(i);
    }
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + refs + "] >> /OpenAction 70 0 R >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /Annots [" + refs + "] >>";
    const auto post = Load<DAL::SubmitFormAction>(BuildPdf(objects));
    ASSERT_TRUE(post);
    std::string bytes;
    DAL::SubmitPairs pairs;
    post->Execute(document, L"/x/form.pdf", bytes, pairs);
    EXPECT_EQ(bytes, expected);
}

TEST_F(DalFormAction, FdfFromTheFormWalkAgreesWithTheGeneralWriter)
{
    // A submission of every field as FDF takes what the form's walk and the
    // value reading learnt of the fields; the FDF writer given the same
    // fields reads them itself. Both give the same bytes, or the same error,
    // on the form of every kind and on odd trees: nested names, a kid whose
    // Parent is another field, a field and widget beside a bare widget, a
    // Parent loop, a kid listed twice, a field between a group and its
    // widget.
    const std::string page = "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 12 0 R 14 0 R 21 0 R 22 0 R 31 0 R 32 0 R "
                             "40 0 R 50 0 R 60 0 R] >>";
    const std::map<std::uint64_t, std::string> nested = {
        {3, page},
        {11, "<< /T (address) /Kids [12 0 R 13 0 R] >>"},
        {13, "<< /T (zip) /Parent 11 0 R /Kids [14 0 R 14 0 R] >>"},
        {14, "<< /FT /Tx /Parent 13 0 R /V (0150)" + kW + " >>"},
    };
    const struct {
        std::map<std::uint64_t, std::string> replace;
    } forms[] = {
        {{}},
        {nested},
        {{{12, "<< /FT /Tx /T (city) /Parent 20 0 R /V (Oslo)" + kW + " >>"}}},
        {{{21, "<< /Parent 20 0 R /T (own) /AS /Off /AP << /N << /a 90 0 R /Off 90 0 R >> >>" + kW + " >>"}}},
        {{{11, "<< /T (address) /Parent 12 0 R /Kids [12 0 R] >>"}}},
        {{{11, "<< /T (address) /Kids [13 0 R] >>"},
          {13, "<< /FT /Tx /T (city) /Parent 11 0 R /V (Oslo) /Kids [12 0 R] >>"},
          {12, "<< /Parent 13 0 R" + kW + " >>"}}},
        {{{30, "<< /FT /Btn /T (c) /Kids [31 0 R 32 0 R] >>"}, {40, "<< /FT /Ch /T (l) /Opt [(x)]" + kW + " >>"}}},
    };
    const std::string url = " /F << /FS /URL /F (http://h.example/s) >>";
    for (std::size_t i = 0; i < std::size(forms); ++i) {
        for (const char* flags : {"0", "2"}) {
            const auto a = Load<DAL::SubmitFormAction>(
                DalFormFile("<< /S /SubmitForm" + url + " /Flags " + flags + " >>", forms[i].replace));
            ASSERT_TRUE(a);
            std::string walked, general;
            DAL::SubmitPairs pairs;
            const std::string walkedCode = CodeOf([&] { a->Execute(document, L"/x/form.pdf", walked, pairs); });
            const std::string generalCode = CodeOf([&] {
                DAL::FormTargets chosen;
                for (const DAL::FormTarget& t : DAL::CollectAllFormTargets(core)) {
                    const DAL::FormTargetValue v = DAL::ReadFormTargetValue(core, t);
                    if (v.kind == DAL::FormField::PushButtonKind || (v.flags & 4) != 0) continue;
                    if (v.kind == DAL::FormField::TextKind && (v.flags & ADP::kFieldFlagPassword) != 0) continue;
                    chosen.push_back(t);
                }
                DAL::SubmitFormAction::WriteFDFObject(core, L"/x/form.pdf", true, chosen, *flags == '2', general);
            });
            EXPECT_EQ(walkedCode, generalCode) << i << " " << flags;
            EXPECT_EQ(walked, general) << i << " " << flags;
            if (walkedCode.empty()) {
                EXPECT_NE(walked.find("/Fields"), std::string::npos) << i << " " << flags;
            }
        }
    }
}

TEST_F(DalFormAction, AllTargetsAreTheFormsWidgetsWithTheirFields)
{
    // The widgets of every page with their fields, as the form's enumeration
    // pairs them, on the form of every kind and on odd trees: a kid field
    // listed twice and an empty Kids (the root fails; its merged widget
    // stands alone), a merged field beside a bare widget (both the parent's
    // widgets), a root with a Parent, a root listed twice, Fields entries that
    // are no field, a merged widget outside Fields and a bare one (passed
    // over), a widget listed twice in Annots; a root that fails after its
    // walk met a field with bare widgets (those widgets belong to no field,
    // and the next root's widgets to that root alone).
    const std::string odd = BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 20 0 R 30 0 R 40 0 R 30 0 R 5 80 0 R 70 0 R] >> "
            ">>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [11 0 R 21 0 R 22 0 R 32 0 R 40 0 R 50 0 R 51 0 R 32 0 R] >>"},
        {10, "<< /FT /Tx /T (twice) /Kids [11 0 R 11 0 R] >>"},
        {11, "<< /Parent 10 0 R /T (kid)" + kW + " >>"},
        {20, "<< /FT /Btn /T (mixed) /Kids [21 0 R 22 0 R] >>"},
        {21, "<< /Parent 20 0 R /T (own) /V /Yes" + kW + " >>"},
        {22, "<< /Parent 20 0 R" + kW + " >>"},
        {30, "<< /T (group) /Kids [31 0 R] >>"},
        {31, "<< /FT /Tx /T (inner) /Parent 30 0 R /Kids [32 0 R] >>"},
        {32, "<< /Parent 31 0 R" + kW + " >>"},
        {40, "<< /FT /Tx /T (stray) /Parent 30 0 R" + kW + " >>"},
        {50, "<< /FT /Ch /T (alone)" + kW + " >>"},
        {51, "<< /Parent 30 0 R" + kW + " >>"},
        {70, "<< /FT /Tx /T (empty) /Kids [] >>"},
        {80, "7"},
    });
    const std::string failedRoot = BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 20 0 R] >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [12 0 R 21 0 R 14 0 R 22 0 R] >>"},
        {10, "<< /T (bad) /Kids [11 0 R 11 0 R] >>"},
        {11, "<< /FT /Btn /Ff 49152 /T (first) /Parent 10 0 R /Kids [12 0 R 14 0 R] >>"},
        {12, "<< /Parent 11 0 R" + kW + " >>"},
        {14, "<< /Parent 11 0 R" + kW + " >>"},
        {20, "<< /FT /Btn /Ff 49152 /T (next) /Kids [21 0 R 22 0 R] >>"},
        {21, "<< /Parent 20 0 R" + kW + " >>"},
        {22, "<< /Parent 20 0 R" + kW + " >>"},
    });
    const struct {
        std::string file;
        std::vector<std::uint32_t> widgets;  // with their fields
    } forms[] = {
        {DalFormFile("<< /S /ResetForm >>"), {10, 10, 12, 12, 21, 20, 22, 20, 31, 30, 32, 30, 40, 40, 50, 50, 60, 60}},
        {odd, {11, 11, 21, 20, 22, 20, 32, 31, 40, 40, 50, 50, 32, 31}},
        {failedRoot, {21, 20, 22, 20}},
    };
    for (const auto& [file, widgets] : forms) {
        DAL::Document& doc = Open(file);
        const auto c = doc.GetCore();
        std::vector<DAL::PageFormFieldPair> pairs;
        DAL::EnumDocumentFormFields(c, pairs);
        const DAL::FormTargets targets = DAL::CollectAllFormTargets(c);
        std::vector<std::uint32_t> got;
        for (const DAL::FormTarget& t : targets) {
            got.push_back(t.widget.GetObjID().number);
            got.push_back(t.field.GetObjID().number);
        }
        EXPECT_EQ(got, widgets);
        ASSERT_EQ(targets.size(), pairs.size());
        for (std::size_t i = 0; i < targets.size(); ++i) {
            EXPECT_EQ(targets[i].field.GetRep(), pairs[i].field.GetRep()) << i;
            EXPECT_EQ(targets[i].widget.GetRep(), pairs[i].widget.GetRep()) << i;
            EXPECT_EQ(targets[i].page.GetRep(), pairs[i].page.GetRep()) << i;
            // The kind and flags read in one walk up the parents are the
            // field classes' own.
            const DAL::FormTargetValue v = DAL::ReadFormTargetValue(c, targets[i]);
            EXPECT_EQ(v.kind, DAL::FormField::GetType(targets[i].field)) << i;
            EXPECT_EQ(v.flags, DAL::FormField::GetInheritedFlags(targets[i].field)) << i;
            EXPECT_EQ(DAL::FormActionNodeKind(targets[i].widget), DAL::GetFormFieldNodeKind(targets[i].widget)) << i;
        }
    }
}

TEST_F(DalFormAction, SourceKeysAreTheDictionarysEntries)
{
    // The keys a field dictionary notes when it reads its source, against
    // the source's entries looked up one by one, and the walk's node kind
    // from them against the form enumeration's own: every dictionary of the
    // form of every kind and of odd ones (a Kids that is empty, no array or
    // a reference, keys of a field on a bare widget, a widget without FT or
    // Parent, a Parent that is no dictionary, field keys of every kind).
    const std::string w = " /Type /Annot /Subtype /Widget";
    const std::map<std::uint64_t, std::string> odd = {
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 20 0 R 30 0 R 40 0 R] >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [11 0 R 12 0 R 21 0 R 31 0 R 41 0 R] >>"},
        {10, "<< /FT /Tx /T (a) /Kids [11 0 R 12 0 R] >>"},
        {11, "<< /Parent 10 0 R /Kids []" + w + " >>"},
        {12, "<< /Parent 10 0 R /Kids 7" + w + " >>"},
        {20, "<< /T (b) /Kids 25 0 R >>"},
        {21, "<< /Parent 20 0 R /Kids [22 0 R]" + w + " >>"},
        {22, "<< /Parent 21 0 R /TU (u) /TM (m) /Ff 1 /V (v) /DV (d)" + w + " >>"},
        {25, "[21 0 R]"},
        {30, "<< /Parent 5 /DA (x) /Q 1 /DS (s) /RV (r) /Opt [] /MaxLen 3 /TI 0 /I [] /Lock << >> /SV << >>" + w +
                 " >>"},
        {31, "<< /Subtype /Widget >>"},
        {40, "<< /Kids [41 0 R] >>"},
        {41, "<< /Parent 40 0 R /SV 1" + w + " >>"},
    };
    const std::string files[] = {DalFormFile("<< /S /ResetForm >>"), BuildPdf(odd)};
    std::size_t compared = 0;
    for (const std::string& file : files) {
        DAL::Document& doc = Open(file);
        const auto c = doc.GetCore();
        for (std::uint32_t n = 1; n < 100; ++n) {
            DAL::FieldHandle field;
            const std::string loaded = CodeOf([&] {
                field = ADP::GetSwapablePtr<ADP::Dictionary_InteractiveForm_Field>(
                    c->GetStore(), COS::NewObject(COS::ObjID(n, 0)), true);
                (void)field->sourceKeys;
            });
            if (loaded != Tavro::Test::kNone || !field) continue;
            const COS::ObjectPtr source = field->GetSource();
            if (!source || !source->IsDictionary()) continue;
            const COS::Dictionary& d = source->GetDictionary();
            std::uint32_t expected = 0;
            for (std::size_t i = 0; i < std::size(ADP::Dictionary_InteractiveForm_Field::kSourceKeys); ++i)
                if (d.Get(ADP::Dictionary_InteractiveForm_Field::kSourceKeys[i])) expected |= 1u << i;
            const COS::ObjectPtr kids = d.Get("Kids");
            if (kids && kids->IsArray() && kids->GetArray().Count() > 0)
                expected |= ADP::Dictionary_InteractiveForm_Field::kSourceKidsFilled;
            EXPECT_EQ(field->sourceKeys, expected) << n;
            int walked = -1, general = -1;
            const std::string walkedCode = CodeOf([&] { walked = DAL::FormActionNodeKind(field); });
            const std::string generalCode = CodeOf([&] { general = DAL::GetFormFieldNodeKind(field); });
            EXPECT_EQ(walkedCode, generalCode) << n;
            EXPECT_EQ(walked, general) << n;
            ++compared;
        }
    }
    EXPECT_GE(compared, 25u);
}

}  // namespace

namespace {

// A submission of the targets as Execute makes it, each field read by the
// general reading: ERR_FORM_NO_DATA for a required field without value,
// push buttons, NoExport and Password fields left out, then the writer of
// the format given the chosen widgets.
std::string GeneralSubmission(const std::shared_ptr<DAL::Core>& core, const DAL::FormTargets& targets,
                              std::uint32_t flags)
{
    DAL::FormTargets chosen;
    std::set<const void*> fields;
    for (const DAL::FormTarget& t : targets) {
        const DAL::FormTargetValue v = DAL::ReadFormTargetValue(core, t);
        if ((v.flags & 2) && !v.hasValue) return "no data " + Bast::U16ToU8(v.key);
        if (v.kind == DAL::FormField::PushButtonKind || (v.flags & 4) != 0) continue;
        if (v.kind == DAL::FormField::TextKind && (v.flags & ADP::kFieldFlagPassword) != 0) continue;
        if (fields.insert(t.field.GetRep()).second) chosen.push_back(t);
    }
    if (chosen.empty()) return "none";
    const bool noValue = (flags & 2) != 0;
    std::string bytes;
    if (flags & 4) {
        DAL::SubmitPairs pairs;
        DAL::SubmitFormAction::WriteHTMLPairs(core, chosen, noValue, pairs);
        return DAL::EncodeHTMLPairs(pairs);
    }
    if (flags & 32) DAL::SubmitFormAction::WriteXFDFObject(core, L"/x/form.pdf", true, chosen, noValue, bytes);
    else DAL::SubmitFormAction::WriteFDFObject(core, L"/x/form.pdf", true, chosen, noValue, bytes);
    return bytes;
}

}  // namespace

TEST_F(DalFormAction, WalkRecordsAgreeWithTheGeneralReading)
{
    // The form's walk reads each terminal field's value with its name, type
    // and flags carried down from the root; where it vouches for a record,
    // the record is the general reading's answer, and a submission built
    // from the records equals one built by the general reading (bytes or
    // error) in every format, with and without include-no-value, and with
    // an exclude list. The trees: inherited FT, Ff and V, kids without T, a
    // Parent loop, a Parent that is another field, a kid that is no
    // dictionary, a kid listed twice, a radio group with a string value, a
    // list box with several selections and a bad one, a combo box with a
    // list, a text with a name value or a default alone, a required text
    // without value, no FT, a V that is the field itself, a password, a
    // merged field with kids, an export name, a required radio group
    // without value.
    const std::string tx = "<< /FT /Tx /T (name)";
    const std::map<std::uint64_t, std::string> trees[] = {
        {},
        {{11, "<< /T (address) /FT /Tx /Ff 1 /V (Inherited) /DV (D) /Kids [12 0 R] >>"},
         {12, "<< /Parent 11 0 R /T (city)" + kW + " >>"}},
        {{12, "<< /FT /Tx /Parent 11 0 R /V (Oslo)" + kW + " >>"},
         {20, "<< /FT /Btn /Ff 49152 /V /b /Kids [21 0 R 22 0 R] >>"}},
        {{12, "<< /FT /Tx /T (city) /Parent 12 0 R /V (Oslo)" + kW + " >>"}},
        {{12, "<< /FT /Tx /T (city) /Parent 20 0 R /V (Oslo)" + kW + " >>"}},
        {{11, "<< /T (address) /Kids [12 0 R 7] >>"}},
        {{11, "<< /T (address) /Kids [12 0 R 12 0 R] >>"}},
        {{20, "<< /FT /Btn /Ff 49152 /T (r) /V (str) /Kids [21 0 R 22 0 R] >>"}},
        {{40, "<< /FT /Ch /Ff 2097152 /T (l) /Opt [(x) (y) (z)] /V [(x) 7 (z)]" + kW + " >>"}},
        {{40, "<< /FT /Ch /Ff 131072 /T (l) /Opt [(x) (y)] /V [(y) (x)]" + kW + " >>"}},
        {{10, tx + " /V /Nm" + kW + " >>"}},
        {{10, tx + " /DV (Bob)" + kW + " >>"}},
        {{10, "<< /FT /Tx /Ff 2 /T (name)" + kW + " >>"}},
        {{10, "<< /T (name) /V (Ann)" + kW + " >>"}},
        {{10, tx + " /V 10 0 R" + kW + " >>"}},
        {{10, "<< /FT /Tx /Ff 8192 /T (name) /V (pw)" + kW + " >>"}},
        {{10, tx + " /V (Ann) /Kids [12 0 R]" + kW + " >>"}},
        {{12, "<< /FT /Tx /T (city) /TM (town) /Parent 11 0 R /V (Oslo)" + kW + " >>"}},
        {{20, "<< /FT /Btn /Ff 49154 /T (r) /TM (radio) /Kids [21 0 R 22 0 R] >>"}},
    };
    const std::string url = " /F << /FS /URL /F (http://h.example/s) >>";
    for (std::size_t i = 0; i < std::size(trees); ++i) {
        for (const std::uint32_t flags : {0u, 2u, 4u, 6u, 32u, 34u, 1u, 7u, 35u}) {
            const std::string fields = (flags & 1) ? " /Fields [(address) 20 0 R]" : "";
            const std::string at = std::to_string(i) + " flags " + std::to_string(flags);
            std::shared_ptr<const DAL::SubmitFormAction> a;
            // An exclude list the tree cannot give fails the action itself.
            const std::string made = CodeOf([&] {
                a = Load<DAL::SubmitFormAction>(DalFormFile(
                    "<< /S /SubmitForm" + url + fields + " /Flags " + std::to_string(flags) + " >>", trees[i]));
            });
            if (made != Tavro::Test::kNone) {
                EXPECT_TRUE(flags & 1) << at << " " << made;
                document.reset();
                core.reset();
                docs.clear();
                buffers.clear();
                continue;
            }
            ASSERT_TRUE(a);
            if (flags == 0) {
                // The records the walk vouches for, against the general reading.
                DAL::FormNodeFacts facts;
                DAL::FormFieldRecords records;
                const DAL::FormTargets targets = DAL::CollectAllFormTargets(core, &facts, &records);
                ASSERT_EQ(records.ofTarget.size(), targets.size()) << at;
                std::size_t usable = 0;
                for (std::size_t k = 0; k < targets.size(); ++k) {
                    const DAL::FormFieldRecord* r = records.Usable(k, targets[k]);
                    if (!r) continue;
                    ++usable;
                    DAL::FormTargetValue v;
                    EXPECT_EQ(CodeOf([&] { v = DAL::ReadFormTargetValue(core, targets[k]); }), Tavro::Test::kNone)
                        << at << " " << k;
                    const DAL::FormTargetValue rv = records.ValueOf(*r);
                    EXPECT_EQ(rv.key, v.key) << at << " " << k;
                    EXPECT_EQ(rv.exportName, v.exportName) << at << " " << k;
                    EXPECT_EQ(rv.kind, v.kind) << at << " " << k;
                    EXPECT_EQ(rv.flags, v.flags) << at << " " << k;
                    EXPECT_EQ(rv.hasValue, v.hasValue) << at << " " << k;
                    EXPECT_EQ(rv.values, v.values) << at << " " << k;
                }
                // The form of every kind: every widget's record holds.
                if (i == 0) {
                    EXPECT_EQ(usable, targets.size());
                }
                // Without texts: the same records but for their texts, none for a required field without
                // a value (the name it raises with is read the general way), and each terminal told with
                // the kind the walk knows, FormActionNodeKind's answer.
                DAL::FormFieldRecords bare;
                bare.texts = false;
                std::size_t told = 0;
                bare.walked = [&](const DAL::FieldHandle& field, int kind) {
                    ++told;
                    EXPECT_FALSE(bare.records.empty()) << at;  // its record is in, the last one
                    if (kind >= 0) EXPECT_EQ(kind, DAL::FormActionNodeKind(field)) << at;
                };
                const DAL::FormTargets again = DAL::CollectAllFormTargets(core, nullptr, &bare);
                ASSERT_EQ(again.size(), targets.size()) << at;
                EXPECT_GE(told, bare.records.size()) << at;
                EXPECT_TRUE(bare.text.empty()) << at;
                for (std::size_t k = 0; k < again.size(); ++k) {
                    const DAL::FormFieldRecord* full = records.Usable(k, targets[k]);
                    const DAL::FormFieldRecord* r = bare.Usable(k, again[k]);
                    const bool noName = full && (full->flags & 2) && !full->hasValue;
                    EXPECT_EQ(r != nullptr, full != nullptr && !noName) << at << " " << k;
                    if (!r || !full) continue;
                    EXPECT_EQ(r->kind, full->kind) << at << " " << k;
                    EXPECT_EQ(r->flags, full->flags) << at << " " << k;
                    EXPECT_EQ(r->hasValue, full->hasValue) << at << " " << k;
                    EXPECT_EQ(r->valueCount, full->valueCount) << at << " " << k;
                }
                // The reading without texts at every target: the general
                // reading's error, kind, flags and whether there is a value,
                // the name only where a required field has no value.
                for (std::size_t k = 0; k < targets.size(); ++k) {
                    DAL::FormTargetValue v, state;
                    const std::string code = CodeOf([&] { v = DAL::ReadFormTargetValue(core, targets[k]); });
                    EXPECT_EQ(CodeOf([&] { state = DAL::ReadFormTargetState(core, targets[k]); }), code)
                        << at << " " << k;
                    if (code != Tavro::Test::kNone) continue;
                    EXPECT_EQ(state.kind, v.kind) << at << " " << k;
                    EXPECT_EQ(state.flags, v.flags) << at << " " << k;
                    EXPECT_EQ(state.hasValue, v.hasValue) << at << " " << k;
                    EXPECT_EQ(state.key, (v.flags & 2) && !v.hasValue ? v.key : L"") << at << " " << k;
                    EXPECT_EQ(state.exportName, L"") << at << " " << k;
                    EXPECT_TRUE(state.values.empty()) << at << " " << k;
                }
            }
            std::string walked;
            DAL::SubmitPairs pairs;
            std::wstring data1;
            std::string walkedCode = CodeOf([&] { a->Execute(document, L"/x/form.pdf", walked, pairs); }, &data1);
            std::string general;
            std::string generalCode = CodeOf([&] {
                DAL::FormTargets all = DAL::CollectAllFormTargets(core), kept;
                std::set<const void*> left;
                for (const DAL::FormTarget& t : a->GetFields()) left.insert(t.widget.GetRep());
                for (DAL::FormTarget& t : all)
                    if (!left.count(t.widget.GetRep())) kept.push_back(std::move(t));
                general = GeneralSubmission(core, kept, flags);
            });
            if (walkedCode == "Varn::ERR_FORM_NO_DATA") {
                walkedCode = Tavro::Test::kNone;
                walked = "no data " + Bast::U16ToU8(data1);
            } else if (walkedCode == "Varn::ERR_OBJECT_NOT_FOUND") {
                walkedCode = Tavro::Test::kNone;
                walked = "none";
            }
            EXPECT_EQ(walkedCode, generalCode) << at;
            EXPECT_EQ(walked, general) << at;
            // One document open at a time: the library caps how many are.
            a.reset();
            document.reset();
            core.reset();
            docs.clear();
            buffers.clear();
        }
    }
}

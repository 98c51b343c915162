#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/FormField.h"
#include "varn/adp/Resource.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/Font.h"
#include "varn/dal/FormField.h"
#include "varn/dal/TextField.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;
namespace C = ADP::Content;

const std::string kTextWidget = " /FT /Tx /Type /Annot /Subtype /Widget /Rect [0 0 100 20]";

class DalTextField : public DalFixture {
protected:
    // A page showing objects 10 to 19 that are widgets; form: extra
    // AcroForm entries (DR Helv is there unless form names its own DR).
    DAL::Document& OpenFields(const std::map<std::uint64_t, std::string>& fields, const std::string& form = "",
                              const std::string& annots = "10 0 R")
    {
        const std::string dr = form.find("/DR") == std::string::npos ? " /DR << /Font << /Helv 40 0 R >> >>" : "";
        std::map<std::uint64_t, std::string> objects = {
            {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] /DA (/Helv 0 Tf 0 g)" + dr + " " + form +
                    " >> >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] >>"},
            {40, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
        };
        for (const auto& [n, body] : fields) objects[n] = body;
        DAL::Document& doc = Open(BuildPdf(objects));
        core = doc.GetCore();
        page = doc.GetPage(1)->GetHandle();
        return doc;
    }
    DAL::FieldHandle Field(std::uint64_t number)
    {
        return DAL::FieldHandle(core->GetStore().GetObjectPtr(*Varn::COS::NewObject(Varn::COS::ObjID(number, 0))));
    }
    std::shared_ptr<DAL::Text> Make(std::uint64_t field, std::uint64_t widget = 0)
    {
        auto f = DAL::FormField::Create(core, page, Field(field), Field(widget ? widget : field));
        return std::dynamic_pointer_cast<DAL::Text>(f);
    }
    static DAL::FormField::FormHandle Normal(const DAL::FieldHandle& widget)
    {
        const auto ap = widget->appearance;
        return ap ? ap->normal.Get<ADP::Stream_XObject_Form>() : DAL::FormField::FormHandle();
    }
    static C::Operators Ops(const DAL::FormField::FormHandle& form) { return C::ReadOperators(form->GetData(), 7); }
    // Where each Tm starts a line, across: its e operand plus that of the
    // cm in force (the streams translate only).
    static std::vector<double> TmX(const C::Operators& ops)
    {
        std::vector<double> x, shift{0};
        for (const auto& op : ops) {
            const std::int32_t t = op->GetType();
            if (t == C::Code::q) shift.push_back(shift.back());
            if (t == C::Code::Q && shift.size() > 1) shift.pop_back();
            if (t == C::Code::cm) shift.back() += static_cast<const C::Operator_cm&>(*op).Values()[4];
            if (t == C::Code::Tm) x.push_back(shift.back() + static_cast<const C::Operator_Tm&>(*op).Values()[4]);
        }
        return x;
    }
    // The bytes every TJ shows, joined.
    static std::string Shown(const C::Operators& ops)
    {
        std::string out;
        for (const auto& op : ops)
            if (op->GetType() == C::Code::TJ)
                for (const auto& item : static_cast<const C::Operator_TJ&>(*op).Items())
                    if (!item.IsAdjustment()) out += item.AsStr();
        return out;
    }
    // The name of the stream's (last) Tf, and whether its resources hold it.
    // Every font a Tf names is in the form's resources; name: the first.
    static bool HoldsItsFont(const DAL::FormField::FormHandle& form, std::string& name)
    {
        const auto res = form->resources;
        if (!res || !res->font) return false;
        name.clear();
        for (const auto& op : Ops(form)) {
            if (op->GetType() != C::Code::Tf) continue;
            const std::string& font = static_cast<const C::Operator_Tf&>(*op).font;
            if (name.empty()) name = font;
            const auto it = res->font->entries.find(font);
            if (it == res->font->entries.end() || !it->second) return false;
        }
        return !name.empty();
    }
    std::string Saved(DAL::Document& doc)
    {
        std::string saved;
        doc.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
        return saved;
    }

    void TearDown() override
    {
        page.Reset();
        core.reset();
        DalFixture::TearDown();
    }
    std::shared_ptr<DAL::Core> core;
    DAL::Page::PageHandle page;
};

TEST_F(DalTextField, SetTextWritesTheValueAndAFreshLook)
{
    DAL::Document& doc = OpenFields({
        {10, "<<" + kTextWidget + " /T (t) /DA (/Helv 12 Tf 0 0 1 rg) >>"},
    });
    const auto text = Make(10);
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->HasValue());
    // Latin, Greek, CJK and several lines: the value reads back unchanged
    // and every build gives N, R and D that hold the font they name.
    for (const std::wstring value : {L"Hello", L"\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1", L"\u65e5\u672c",
                                     L"one\ntwo"}) {
        text->SetText(value);
        EXPECT_EQ(text->GetText(), value);
        EXPECT_TRUE(text->HasValue());
        const auto w = Field(10);
        const auto ap = w->appearance;
        ASSERT_TRUE(ap);
        for (const auto* entry : {&ap->normal, &ap->rollover, &ap->down}) {
            const auto form = entry->Get<ADP::Stream_XObject_Form>();
            ASSERT_TRUE(form);
            EXPECT_EQ(form->bbox, (std::vector<double>{0, 0, 100, 20}));
            std::string name;
            EXPECT_TRUE(HoldsItsFont(form, name)) << name;
            EXPECT_EQ(name, "Helv");
        }
    }
    text->SetText(L"Hello");
    EXPECT_EQ(Shown(Ops(Normal(Field(10)))), "Hello");
    // Saved and read again: the same text.
    DAL::Document& again = Open(Saved(doc));
    core = again.GetCore();
    page = again.GetPage(1)->GetHandle();
    EXPECT_EQ(Make(10)->GetText(), L"Hello");
}

// A rebuild gives every look that has no stream a stream of its own: the
// three show the same drawing, a later change of one leaves the others as
// they were, and a saved file holds three objects. A stream the widget had
// is rebuilt where it is.
TEST_F(DalTextField, EachLookWithoutAStreamGetsOneOfItsOwn)
{
    const struct {
        const char* name;
        const char* ap;
        bool keepsNormal;
    } cases[] = {
        {"no AP", "", false},
        {"N only", " /AP << /N 50 0 R >>", true},
        {"N as states", " /AP << /N << /On 50 0 R >> /D << /On 50 0 R >> >>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAL::Document& doc = OpenFields({
            {10, "<<" + kTextWidget + " /T (t)" + c.ap + " >>"},
            {50, StreamObject("", " /Type /XObject /Subtype /Form /BBox [0 0 100 20]")},
        });
        Make(10)->SetText(L"Hello");
        {
            const auto ap = Field(10)->appearance;
            ASSERT_TRUE(ap);
            const DAL::FormField::FormHandle n = ap->normal.Get<ADP::Stream_XObject_Form>(),
                                             r = ap->rollover.Get<ADP::Stream_XObject_Form>(),
                                             d = ap->down.Get<ADP::Stream_XObject_Form>();
            ASSERT_TRUE(n && r && d);
            EXPECT_NE(n.GetRep(), r.GetRep());
            EXPECT_NE(n.GetRep(), d.GetRep());
            EXPECT_NE(r.GetRep(), d.GetRep());
            EXPECT_EQ(n.GetObjID().number == 50, c.keepsNormal);
            for (const auto* look : {&r, &d}) EXPECT_EQ(Shown(Ops(*look)), "Hello");
        }
        // Saved and read again: three objects, each with the drawing.
        DAL::Document& again = Open(Saved(doc));
        core = again.GetCore();
        page = again.GetPage(1)->GetHandle();
        {
            const auto saved = Field(10)->appearance;
            ASSERT_TRUE(saved);
            const DAL::FormField::FormHandle looks[] = {saved->normal.Get<ADP::Stream_XObject_Form>(),
                                                        saved->rollover.Get<ADP::Stream_XObject_Form>(),
                                                        saved->down.Get<ADP::Stream_XObject_Form>()};
            std::set<std::uint64_t> numbers;
            for (const auto& look : looks) {
                ASSERT_TRUE(look);
                ASSERT_TRUE(look.IsIndirect());
                numbers.insert(look.GetObjID().number);
                EXPECT_EQ(Shown(Ops(look)), "Hello");
            }
            EXPECT_EQ(numbers.size(), 3u);
            // A later change of the rollover look leaves the other two.
            DAL::FormField::FormHandle rollover = looks[1];
            rollover.SetModified();
            rollover->SetData("BT /Helv 12 Tf (Over) Tj ET");
            EXPECT_EQ(Shown(Ops(looks[0])), "Hello");
            EXPECT_EQ(Shown(Ops(looks[2])), "Hello");
        }
        page.Reset();
        core.reset();
        docs.clear();
    }
}

TEST_F(DalTextField, FlagsOfTheTextField)
{
    OpenFields({{10, "<<" + kTextWidget + " /T (t) /V (abc) >>"}});
    const auto text = Make(10);
    const std::pair<DAL::FormField::Flag, std::uint32_t> flags[] = {
        {DAL::FormField::Multiline, 0x1000},  {DAL::FormField::FileSelect, 0x100000},
        {DAL::FormField::DoNotSpellCheck, 0x400000}, {DAL::FormField::DoNotScroll, 0x800000},
        {DAL::FormField::RichText, 0x2000000}, {DAL::FormField::Comb, 0x1000000},
    };
    std::uint32_t expected = 0;
    for (const auto& [flag, mask] : flags) {
        EXPECT_FALSE(text->GetFlag(flag));
        text->SetFlag(flag, true);
        expected |= mask;
        EXPECT_TRUE(text->GetFlag(flag));
        EXPECT_EQ(DAL::FormField::GetInheritedFlags(Field(10)), expected);
    }
    // Comb and rich text rebuild the look rather than leave the widget
    // without one.
    ASSERT_TRUE(Normal(Field(10)));
    EXPECT_EQ(Shown(Ops(Normal(Field(10)))), "abc");
    EXPECT_EQ(CodeOf([&] { text->GetFlag(DAL::FormField::Edit); }), kWrongParam);
    // Password on: the value leaves the file for the core's table; off:
    // it comes back as V.
    text->SetFlag(DAL::FormField::Password, true);
    EXPECT_FALSE(Field(10)->value);
    EXPECT_EQ(text->GetText(), L"abc");
    text->SetFlag(DAL::FormField::Password, false);
    ASSERT_TRUE(Field(10)->value);
    EXPECT_EQ(text->GetText(), L"abc");
}

TEST_F(DalTextField, EveryWidgetOfTheFieldShowsTheValue)
{
    OpenFields(
        {
            {20, "<< /FT /Tx /T (p) /DV (dv) /Kids [10 0 R 11 0 R] >>"},
            {10, "<< /Parent 20 0 R /Type /Annot /Subtype /Widget /Rect [0 0 100 20] >>"},
            {11, "<< /Parent 20 0 R /Type /Annot /Subtype /Widget /Rect [0 30 60 50] >>"},
        },
        "", "10 0 R 11 0 R");
    const auto text = Make(20, 10);
    text->SetText(L"both");
    for (const std::uint64_t w : {10, 11}) {
        ASSERT_TRUE(Normal(Field(w))) << w;
        EXPECT_EQ(Shown(Ops(Normal(Field(w)))), "both") << w;
    }
    EXPECT_EQ(Normal(Field(11))->bbox, (std::vector<double>{0, 0, 60, 20}));
    text->Reset(true);
    for (const std::uint64_t w : {10, 11}) EXPECT_EQ(Shown(Ops(Normal(Field(w)))), "dv") << w;
}

TEST_F(DalTextField, RefusalsChangeNothing)
{
    OpenFields({
        {10, "<<" + kTextWidget + " /T (t) /V (old) >>"},
        {11, "<<" + kTextWidget + " /T (r) /Ff 1 /V (old) >>"},
    });
    const auto text = Make(10);
    EXPECT_EQ(CodeOf([&] { text->SetText(std::wstring(1, static_cast<wchar_t>(0xD800))); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { Make(11)->SetText(L"new"); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    EXPECT_EQ(text->GetText(), L"old");
    EXPECT_EQ(Make(11)->GetText(), L"old");
    EXPECT_FALSE(Field(10)->appearance);
    EXPECT_FALSE(core->IsModified());
}

// A stored DA with a negative size (other writers leave such forms) is
// filled and drawn at the size's magnitude, as other readers fill it; the
// DA itself stays as stored.
TEST_F(DalTextField, NegativeDASizeFillsAtItsMagnitude)
{
    OpenFields({
        {10, "<<" + kTextWidget + " /T (a) /DA (/Helv -5 Tf 0 g) /V (old) >>"},
        {11, "<<" + kTextWidget + " /T (b) /Ff 4096 /DA (/Helv -12 Tf 0 g) /V (old) >>"},
        {12, "<<" + kTextWidget + " /T (c) /Ff 16777216 /MaxLen 4 /DA (/Helv -8 Tf 0 g) /V (old) >>"},
    });
    const std::tuple<std::uint64_t, std::string, double> cases[] = {
        {10, "/Helv -5 Tf 0 g", 5},
        {11, "/Helv -12 Tf 0 g", 12},
        {12, "/Helv -8 Tf 0 g", 8},
    };
    for (const auto& [n, da, size] : cases) {
        const auto text = Make(n);
        EXPECT_EQ(text->GetDAFontSize(), -size) << n;
        EXPECT_EQ(text->GetFontSize(), size) << n;
        ASSERT_NO_THROW(text->SetText(L"new")) << n;
        EXPECT_EQ(text->GetText(), L"new") << n;
        EXPECT_EQ(Field(n)->defaultAppearance, da) << n;
        ASSERT_TRUE(Normal(Field(n))) << n;
        const C::Operators ops = Ops(Normal(Field(n)));
        EXPECT_EQ(Shown(ops), "new") << n;
        std::vector<double> sizes;
        for (const auto& op : ops)
            if (op->GetType() == C::Code::Tf) sizes.push_back(static_cast<const C::Operator_Tf&>(*op).GetSize());
        ASSERT_FALSE(sizes.empty()) << n;
        for (const double s : sizes) EXPECT_EQ(s, size) << n;
    }
}

// A stored border or background colour that is no colour (two or five
// numbers, or out of range) is drawn as none, as other readers draw it: the
// field is still filled and drawn, and a usable colour beside it stays.
TEST_F(DalTextField, DamagedFrameColoursAreNoColours)
{
    OpenFields({
        {10, "<<" + kTextWidget + " /T (a) /MK << /BG [0.1 0.2 0.3 0.4 0.5] /BC [0 0 1] >> /V (old) >>"},
        {11, "<<" + kTextWidget + " /T (b) /MK << /BC [1 0] /BG [0 1 0] >> /V (old) >>"},
        {12, "<<" + kTextWidget + " /T (c) /MK << /BC [0 0 1 2 3 4] >> /V (old) >>"},
    });
    const std::tuple<std::uint64_t, bool, bool> cases[] = {{10, false, true}, {11, true, false}, {12, false, false}};
    for (const auto& [n, filled, stroked] : cases) {
        const auto text = Make(n);
        ASSERT_NO_THROW(text->SetText(L"new")) << n;
        ASSERT_TRUE(Normal(Field(n))) << n;
        const C::Operators ops = Ops(Normal(Field(n)));
        EXPECT_EQ(Shown(ops), "new") << n;
        bool fill = false, stroke = false;
        for (const auto& op : ops) {
            fill = fill || op->GetType() == C::Code::f;
            stroke = stroke || op->GetType() == C::Code::S;
        }
        EXPECT_EQ(fill, filled) << n;
        EXPECT_EQ(stroke, stroked) << n;
    }
}

TEST_F(DalTextField, MaxLenCountsCharacters)
{
    OpenFields({
        {10, "<<" + kTextWidget + " /T (a) /MaxLen 5 >>"},
        {11, "<<" + kTextWidget + " /T (b) /MaxLen 2 >>"},
        {12, "<<" + kTextWidget + " /T (c) /MaxLen -1 >>"},
        {13, "<<" + kTextWidget + " /T (d) >>"},
    });
    const std::wstring emoji = L"\U0001F600\U0001F601\U0001F602";
    const std::tuple<std::uint64_t, std::wstring, std::wstring> cases[] = {
        {10, L"abcdefgh", L"abcde"},
        {11, emoji, emoji.substr(0, 2)},  // characters, not UTF-16 units
        {12, L"abcdefgh", L"abcdefgh"},
        {13, L"abcdefgh", L"abcdefgh"},
    };
    for (const auto& [number, in, out] : cases) {
        const auto text = Make(number);
        text->SetText(in);
        EXPECT_EQ(text->GetText(), out) << number;
    }
}

TEST_F(DalTextField, ResetSharedAndNot)
{
    const std::map<std::uint64_t, std::string> tree = {
        {20, "<< /FT /Tx /T (p) /V (shared) /DV (def) /Kids [10 0 R 11 0 R 12 0 R] >>"},
        {10, "<< /Parent 20 0 R /T (a) /Type /Annot /Subtype /Widget /Rect [0 0 100 20] >>"},
        {11, "<< /Parent 20 0 R /T (b) /Type /Annot /Subtype /Widget /Rect [0 30 100 50] >>"},
        {12, "<< /Parent 20 0 R /T (c) /V (own) /Type /Annot /Subtype /Widget /Rect [0 60 100 80] >>"},
    };
    // Only this field: the other kids keep the shared value (one with a
    // value of its own keeps that), the parent's goes.
    OpenFields(tree, "", "10 0 R 11 0 R 12 0 R");
    Make(10)->Reset(false);
    EXPECT_EQ(Make(10)->GetText(), L"def");
    EXPECT_EQ(Make(11)->GetText(), L"shared");
    EXPECT_EQ(Make(12)->GetText(), L"own");
    EXPECT_FALSE(Field(20)->value);
    ASSERT_TRUE(Normal(Field(10)));
    EXPECT_EQ(Shown(Ops(Normal(Field(10)))), "def");
    // Every field that shares it: only the parent's value goes.
    OpenFields(tree, "", "10 0 R 11 0 R 12 0 R");
    Make(10)->Reset(true);
    EXPECT_EQ(Make(11)->GetText(), L"def");
    EXPECT_FALSE(Field(11)->value);
    // A widget-only kid beside the path cannot take a value.
    OpenFields({
        {20, "<< /FT /Tx /T (p) /V (shared) /Kids [21 0 R 11 0 R] >>"},
        {21, "<< /Parent 20 0 R /T (a) /Kids [10 0 R] >>"},
        {10, "<< /Parent 21 0 R /Type /Annot /Subtype /Widget /Rect [0 0 100 20] >>"},
        {11, "<< /Parent 20 0 R /Type /Annot /Subtype /Widget /Rect [0 30 100 50] >>"},
    });
    EXPECT_EQ(CodeOf([&] { Make(21, 10)->Reset(false); }), "Varn::ERR_PDF_SYNTAX");
    // A Parent chain that leads back is a structure error, never a hang.
    OpenFields({
        {10, "<<" + kTextWidget + " /T (a) /Parent 20 0 R >>"},
        {20, "<< /T (p) /Parent 10 0 R >>"},
    });
    EXPECT_EQ(CodeOf([&] { Make(10)->GetText(); }), "Varn::ERR_PDF_STRUCTURE");
}

TEST_F(DalTextField, QuaddingPlacesTheText)
{
    OpenFields({
        {10, "<<" + kTextWidget + " /T (l) /DA (/Helv 10 Tf 0 g) >>"},
        {11, "<<" + kTextWidget + " /T (c) /DA (/Helv 10 Tf 0 g) /Q 1 >>"},
        {12, "<<" + kTextWidget + " /T (r) /DA (/Helv 10 Tf 0 g) /Q 2 >>"},
    });
    std::vector<double> x;
    for (const std::uint64_t n : {10, 11, 12}) {
        Make(n)->SetText(L"ab");
        const std::vector<double> tm = TmX(Ops(Normal(Field(n))));
        ASSERT_EQ(tm.size(), 1u) << n;
        x.push_back(tm[0]);
    }
    EXPECT_LT(x[0], 5);  // left: inside the border
    EXPECT_LT(x[0], x[1]);
    EXPECT_LT(x[1], x[2]);
    EXPECT_NEAR(x[1] - x[0], x[2] - x[1], 1e-6);
}

TEST_F(DalTextField, CombCellsAndPasswordBullets)
{
    DAL::Document& doc = OpenFields({
        {10, "<<" + kTextWidget + " /T (comb) /Ff 16777216 /MaxLen 4 >>"},
        {11, "<<" + kTextWidget + " /T (pw) /Ff 8192 /V (stored) >>"},
    });
    Make(10)->SetText(L"1234");  // digits of one width: equal steps
    const std::vector<double> cells = TmX(Ops(Normal(Field(10))));
    ASSERT_EQ(cells.size(), 4u);
    for (std::size_t i = 1; i < cells.size(); ++i) EXPECT_NEAR(cells[i] - cells[i - 1], 25, 1e-6);
    // A password lives in memory: no V in the file, one bullet code per
    // character in the look.
    const auto pw = Make(11);
    pw->SetText(L"secret");
    EXPECT_EQ(pw->GetText(), L"secret");
    EXPECT_TRUE(pw->HasValue());
    EXPECT_FALSE(Field(11)->value);
    const std::string shown = Shown(Ops(Normal(Field(11))));
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown, std::string(6, shown[0]));
    EXPECT_EQ(shown.find_first_of("secrt"), std::string::npos);
    const std::string saved = Saved(doc);
    EXPECT_EQ(saved.find("secret"), std::string::npos);
    DAL::Document& again = Open(saved);
    EXPECT_FALSE(DAL::FieldHandle(again.GetCore()->GetStore().GetObjectPtr(
                                      *Varn::COS::NewObject(Varn::COS::ObjID(11, 0))))->value);
    pw->Reset(true);
    EXPECT_EQ(pw->GetText(), L"");
    EXPECT_FALSE(pw->HasValue());
}

// A comb with a border keeps its cell dividers once filled in: vertical
// lines across the box between the cells, stroked in the border's colour;
// none without a border colour or width, under an underline, or where the
// comb does not apply.
TEST_F(DalTextField, CombDividersFollowTheBorder)
{
    struct Case {
        const char* name;
        std::string entries;
        std::vector<double> dividers;
    };
    const std::string comb = " /Ff 16777216 /MaxLen 4";
    const std::string blue = " /MK << /BC [0 0 1] >>";
    const std::vector<double> three{25, 50, 75};
    const std::vector<Case> cases = {
        {"solid", comb + blue, three},
        {"dashed", comb + blue + " /BS << /S /D /D [2] >>", three},
        {"beveled", comb + blue + " /BS << /S /B /W 2 >>", three},
        {"inset", comb + blue + " /BS << /S /I >>", three},
        {"no border colour", comb, {}},
        {"no border width", comb + blue + " /BS << /W 0 >>", {}},
        {"underline", comb + blue + " /BS << /S /U >>", {}},
        {"multiline", " /Ff 16781312 /MaxLen 4" + blue, {}},
        {"one cell", " /Ff 16777216 /MaxLen 1" + blue, {}},
        {"turned", comb + " /MK << /R 90 /BC [0 0 1] >>", three},
    };
    std::map<std::uint64_t, std::string> fields;
    for (std::size_t i = 0; i < cases.size(); ++i)
        fields[10 + i] = "<< /FT /Tx /Type /Annot /Subtype /Widget /T (c" + std::to_string(i) + ")" +
                         // the last, turned a quarter, stands upright
                         (i + 1 == cases.size() ? " /Rect [0 0 20 100]" : " /Rect [0 0 100 20]") + cases[i].entries +
                         " >>";
    OpenFields(fields);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Make(10 + i)->SetText(L"1234");
        const C::Operators list = Ops(Normal(Field(10 + i)));
        std::vector<const C::Operator*> ops;
        for (const auto& op : list) ops.push_back(op.get());
        // Vertical segments: an m and an l at one x.
        std::vector<double> xs;
        for (std::size_t k = 0; k + 1 < ops.size(); ++k) {
            if (ops[k]->GetType() != C::Code::m || ops[k + 1]->GetType() != C::Code::l) continue;
            const auto& from = static_cast<const C::Operator_m&>(*ops[k]).Values();
            const auto& to = static_cast<const C::Operator_l&>(*ops[k + 1]).Values();
            if (from[0] != to[0]) continue;
            EXPECT_EQ(from[1], 0) << c.name;
            EXPECT_EQ(to[1], 20) << c.name;
            // The first in the border's colour, the last stroked.
            if (xs.empty()) {
                ASSERT_GT(k, 0u);
                ASSERT_EQ(ops[k - 1]->GetType(), C::Code::RG) << c.name;
                EXPECT_EQ(static_cast<const C::Operator_RG&>(*ops[k - 1]).Values(), (std::array<double, 3>{0, 0, 1}));
            }
            xs.push_back(from[0]);
            if (xs.size() == c.dividers.size()) {
                ASSERT_LT(k + 2, ops.size());
                EXPECT_EQ(ops[k + 2]->GetType(), C::Code::S) << c.name;
            }
        }
        EXPECT_EQ(xs, c.dividers) << c.name;
    }
}

// A comb whose MaxLen is damaged draws no more dividers than the cells its
// width is divided into, inside a memory and CPU budget.
TEST_F(DalTextField, HostileCombMaxLenDrawsBoundedDividers)
{
    struct Case {
        const char* name;
        std::string maxLen;
    };
    const Case cases[] = {
        {"largest 32-bit", "2147483647"},
        {"just above the cells", "100001"},
    };
    for (const Case& c : cases) {
        // 10 units a cell at most 100000 cells: wide enough for the border.
        OpenFields({{10, "<< /FT /Tx /Type /Annot /Subtype /Widget /T (c) /Rect [0 0 1000000 20] /Ff 16777216"
                         " /MK << /BC [0 0 1] >> /MaxLen " + c.maxLen + " >>"}});
        const auto child = Tavro::Test::RunLimitedText(
            [&]() -> std::string {
                Make(10)->SetText(L"1234");
                const C::Operators ops = Ops(Normal(Field(10)));
                const std::vector<const C::Operator*> list = [&] {
                    std::vector<const C::Operator*> all;
                    for (const auto& op : ops) all.push_back(op.get());
                    return all;
                }();
                std::size_t dividers = 0;
                double first = -1, last = -1;
                for (std::size_t k = 0; k + 1 < list.size(); ++k) {
                    if (list[k]->GetType() != C::Code::m || list[k + 1]->GetType() != C::Code::l) continue;
                    const double x = static_cast<const C::Operator_m&>(*list[k]).Values()[0];
                    if (x != static_cast<const C::Operator_l&>(*list[k + 1]).Values()[0]) continue;
                    if (dividers++ == 0) first = x;
                    last = x;
                }
                return std::to_string(dividers) + " " + std::to_string(first) + " " + std::to_string(last);
            },
            {256ull << 20, 10});
        ASSERT_TRUE(child.WithinLimits({256ull << 20, 10})) << c.name << ": " << child.Describe();
        EXPECT_EQ(child.output, "99999 10.000000 999990.000000") << c.name;
    }
}

// A DA size of 0 sizes the text to the widget: a tall box gets large text,
// a long text in a narrow box shrinks to its width, wrapped text takes the
// largest size up to 12 whose lines fit, a comb its cell; a size given stays.
TEST_F(DalTextField, AutoSizedTextFitsTheWidget)
{
    const std::string tx = " /FT /Tx /Type /Annot /Subtype /Widget";
    OpenFields({
        {10, "<<" + tx + " /Rect [0 0 200 40] /T (tall) >>"},
        {11, "<<" + tx + " /Rect [0 0 60 40] /T (narrow) >>"},
        {12, "<<" + tx + " /Rect [0 0 100 40] /T (wrapped) /Ff 4096 >>"},
        {13, "<<" + tx + " /Rect [0 0 40 40] /T (comb) /Ff 16777216 /MaxLen 2 >>"},
        {14, "<<" + tx + " /Rect [0 0 200 40] /T (given) /DA (/Helv 9 Tf 0 g) >>"},
    });
    const auto sizeOf = [&](std::uint64_t n, const std::wstring& text) {
        Make(n)->SetText(text);
        double size = -1;
        for (const auto& op : Ops(Normal(Field(n))))
            if (op->GetType() == C::Code::Tf) size = static_cast<const C::Operator_Tf&>(*op).GetSize();
        return size;
    };
    const double tall = sizeOf(10, L"Ab");
    EXPECT_GT(tall, 20);  // 40 high, border 1: about 36 over the font's box
    EXPECT_LT(tall, 38);
    const double narrow = sizeOf(11, L"A long line of text");
    EXPECT_GT(narrow, 2);
    // Helvetica's widths: the line is 7.671 em, narrowed to the 56 points
    // inside the border and a point of air each side.
    EXPECT_NEAR(narrow * 7.671, 56, 0.01);
    const double wrapped = sizeOf(12, L"one two three four five six seven eight nine ten eleven twelve");
    EXPECT_LE(wrapped, 12);
    EXPECT_GE(wrapped, 2);
    const std::vector<double> lines = TmX(Ops(Normal(Field(12))));
    EXPECT_LE(static_cast<double>(lines.size()) * wrapped * 1.2, 40 - 2 - 2);
    EXPECT_GT(static_cast<double>(lines.size() + 1) * (wrapped + 0.5) * 1.2, 40 - 2 - 2 - wrapped * 1.2);
    const double cell = sizeOf(13, L"WW");
    EXPECT_LT(cell * 0.944, 20);  // a W is 0.944 em: it fits its 20-point cell
    EXPECT_EQ(sizeOf(14, L"Ab"), 9);
}

TEST_F(DalTextField, QuarterTurnedWidget)
{
    OpenFields({
        {10, "<< /FT /Tx /Type /Annot /Subtype /Widget /Rect [0 0 20 100] /T (t) /MK << /R 90 /BC [1 0 0] >> >>"},
    });
    Make(10)->SetText(L"up");
    const auto form = Normal(Field(10));
    // The form's box is the upright text box; the matrix turns it onto the
    // widget, so the box it maps to is the widget's own.
    EXPECT_EQ(form->bbox, (std::vector<double>{0, 0, 100, 20}));
    EXPECT_EQ(form->matrix, (std::vector<double>{0, 1, -1, 0, 20, 0}));
    const C::Operators ops = Ops(form);
    ASSERT_FALSE(ops.empty());
    const auto& frame = static_cast<const C::Operator_re&>(*ops.front()).Values();
    EXPECT_EQ(frame, (std::array<double, 4>{0, 0, 100, 20}));
}

TEST_F(DalTextField, UnknownFontFallsBackToHelvetica)
{
    OpenFields({{10, "<<" + kTextWidget + " /T (t) /DA (/Nope 9 Tf 0 g) >>"}}, "/DR << /Font << >> >>");
    const auto text = Make(10);
    EXPECT_EQ(CodeOf([&] { text->GetFont(); }), "Varn::ERR_OBJECT_NOT_FOUND");
    text->SetText(L"a");
    text->SetText(L"b");
    std::string name;
    EXPECT_TRUE(HoldsItsFont(Normal(Field(10)), name));
    EXPECT_EQ(name, "Helv");
    // DR now holds the standard font the streams name; one warning.
    const auto dr = core->GetCatalog()->acroForm->defaultResources;
    EXPECT_TRUE(dr->font->entries.count("Helv"));
    EXPECT_EQ(core->GetFieldWarnings().size(), 1u);
    EXPECT_EQ(text->GetDAFontName(), "Nope");  // the field's DA stays as it was
}

TEST_F(DalTextField, SetFontKeepsSharedResources)
{
    OpenFields(
        {
            {10, "<<" + kTextWidget + " /T (a) /DA (/Helv 9 Tf 0 g) /AP << /N 30 0 R >> >>"},
            {11, "<<" + kTextWidget + " /T (b) /DA (/Helv 9 Tf 0 g) /AP << /N 31 0 R >> >>"},
            {30, StreamObject("/Tx BMC BT /Helv 9 Tf (a) Tj ET EMC",
                              " /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources 32 0 R")},
            {31, StreamObject("BT /ZaDb 9 Tf (4) Tj ET", " /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources 32 0 R")},
            {32, "<< /Font << /Helv 40 0 R /ZaDb 41 0 R >> >>"},
            {41, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"},
            {42, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>"},
        },
        "", "10 0 R 11 0 R");
    const auto text = Make(10);
    ASSERT_TRUE(text->SetFont(std::make_shared<DAL::Font>(core, DAL::FontHandle(Field(42)))));
    EXPECT_EQ(text->GetDAFontName(), "F1");
    // The shared dictionary only gains the new entry: the other widget's
    // symbol font stays.
    const auto shared = Normal(Field(11))->resources;
    EXPECT_TRUE(shared->font->entries.count("ZaDb"));
    EXPECT_TRUE(shared->font->entries.count("Helv"));
    std::string name;
    EXPECT_TRUE(HoldsItsFont(Normal(Field(10)), name));
    EXPECT_EQ(name, "F1");
    EXPECT_TRUE(core->GetCatalog()->acroForm->defaultResources->font->entries.count("F1"));
    // A standard font: only the DA changes, and the patched stream is given
    // the font it now names.
    ASSERT_TRUE(text->SetFont(std::make_shared<DAL::Font>(core, 8)));
    EXPECT_EQ(text->GetDAFontName(), "Cour");
    EXPECT_TRUE(HoldsItsFont(Normal(Field(10)), name));
    EXPECT_EQ(name, "Cour");
}

TEST_F(DalTextField, ColourPatchFindsItsAnchor)
{
    OpenFields({{10, "<<" + kTextWidget + " /T (t) >>"}});
    const auto text = Make(10);
    // Each stream and the operator codes the patch leaves.
    const std::pair<std::string, std::vector<std::int32_t>> cases[] = {
        {"BT 0 0 1 rg /Helv 12 Tf (x) Tj ET", {C::Code::BT, C::Code::rg, C::Code::Tf, C::Code::TJ, C::Code::ET}},
        {"q 1 1 98 18 re W n BT /Helv 12 Tf (x) Tj ET Q",
         {C::Code::q, C::Code::re, C::Code::rg, C::Code::W, C::Code::n, C::Code::BT, C::Code::Tf, C::Code::TJ,
          C::Code::ET, C::Code::Q}},
        {"0 g BT (a) Tj ET BT (b) Tj ET",
         {C::Code::rg, C::Code::BT, C::Code::TJ, C::Code::ET, C::Code::BT, C::Code::TJ, C::Code::ET}},
        {"(x) Tj", {C::Code::rg, C::Code::TJ}},
    };
    for (const auto& [content, codes] : cases) {
        DAL::FormField::FormHandle form;
        form.New();
        form->SetData(content);
        EXPECT_TRUE(text->UpdateAppStm({1, 0, 0}, form)) << content;
        std::vector<std::int32_t> got;
        for (const auto& op : Ops(form)) got.push_back(op->GetType());
        EXPECT_EQ(got, codes) << content;
    }
    // No colour and no anchor before the text: left alone, the caller rebuilds.
    DAL::FormField::FormHandle plain;
    plain.New();
    plain->SetData("BT /Helv 12 Tf (x) Tj ET");
    EXPECT_FALSE(text->UpdateAppStm({1, 0, 0}, plain));
    EXPECT_EQ(plain->GetData(), "BT /Helv 12 Tf (x) Tj ET");
    std::wstring data1;
    EXPECT_EQ(CodeOf([&] { text->UpdateAppStm({1, 0}, plain); }, &data1), kWrongParam);
    EXPECT_EQ(data1, L"2");
    // A colour of the wrong size is refused in the text field's own name,
    // and the stream stays as it was.
    for (const std::vector<double>& bad : {std::vector<double>{}, {1, 0}, {1, 0, 0, 0, 0}}) {
        Bast::Errors e;
        EXPECT_EQ(CodeOf([&] { text->UpdateAppStm(bad, plain); }, &e), kWrongParam);
        ASSERT_FALSE(e.empty());
        EXPECT_STREQ(e.back().function, "Corvane::Varn::DAL::Text::UpdateAppStm");
        EXPECT_EQ(e.back().Data1, Bast::ToWStr(static_cast<unsigned long>(bad.size())));
    }
    EXPECT_EQ(plain->GetData(), "BT /Helv 12 Tf (x) Tj ET");
}

TEST_F(DalTextField, NeedAppearancesDrawsTheValue)
{
    // A stale stored look: a red box. With NeedAppearances the field is
    // drawn from its value (white background here, black text).
    const std::map<std::uint64_t, std::string> fields = {
        {10, "<<" + kTextWidget + " /T (t) /V () /AP << /N 30 0 R >> /MK << /BG [1 1 1] >> >>"},
        {30, StreamObject("1 0 0 rg 0 0 100 20 re f", " /Type /XObject /Subtype /Form /BBox [0 0 100 20]")},
    };
    const auto centre = [&] {
        std::vector<unsigned char> px(40 * 8 * 3, 7);
        Make(10)->Render(0, px.data(), 40, 8, 3, {}, false, 40 * 3, {0, 0, 100, 20}, 0);
        const std::size_t at = (4 * 40 + 20) * 3;
        return std::vector<int>{px[at], px[at + 1], px[at + 2]};
    };
    OpenFields(fields);
    EXPECT_EQ(centre(), kRed);
    OpenFields(fields, "/NeedAppearances true");
    EXPECT_EQ(centre(), kWhite);
    EXPECT_FALSE(core->IsModified());  // drawing changes nothing
    // A stored box of no area draws the built look too.
    OpenFields({
        {10, "<<" + kTextWidget + " /T (t) /AP << /N 30 0 R >> /MK << /BG [0 0 1] >> >>"},
        {30, StreamObject("1 0 0 rg 0 0 100 20 re f", " /Type /XObject /Subtype /Form /BBox [0 0 0 20]")},
    });
    EXPECT_EQ(centre(), kBlue);
}

// A changed form whose NeedAppearances is set is saved with the looks it
// draws stored and without the flag, so that it shows the same when read
// again (and in readers that would build their own looks from DA); an
// unchanged one is saved as it was read.
TEST_F(DalTextField, SavingAFormThatNeedsAppearancesStoresItsLooks)
{
    const std::map<std::uint64_t, std::string> fields = {
        {10, "<<" + kTextWidget + " /T (t) /V (abc) /AP << /N 30 0 R >> /MK << /BG [1 1 1] >> >>"},
        {30, StreamObject("1 0 0 rg 0 0 100 20 re f", " /Type /XObject /Subtype /Form /BBox [0 0 100 20]")},
    };
    const auto centre = [&] {
        std::vector<unsigned char> px(40 * 8 * 3, 7);
        Make(10)->Render(0, px.data(), 40, 8, 3, {}, false, 40 * 3, {0, 0, 100, 20}, 0);
        const std::size_t at = (4 * 40 + 20) * 3;
        return std::vector<int>{px[at], px[at + 1], px[at + 2]};
    };
    const auto reopen = [&](DAL::Document& doc) {
        DAL::Document& again = Open(Saved(doc));
        core = again.GetCore();
        page = again.GetPage(1)->GetHandle();
    };
    for (const bool change : {true, false}) {
        DAL::Document& doc = OpenFields(fields, "/NeedAppearances true");
        if (change) Make(10)->SetText(L"\u041f\u0440\u0438\u0432\u0435\u0442");
        EXPECT_EQ(centre(), kWhite);
        reopen(doc);
        EXPECT_EQ(core->GetCatalog()->acroForm->needAppearances, !change) << change;
        EXPECT_EQ(centre(), kWhite) << change;
        const auto n = Field(10)->appearance->normal.Get<ADP::Stream_XObject_Form>();
        ASSERT_TRUE(n);
        EXPECT_EQ(Shown(Ops(n)).empty(), !change) << "the stored look shows the value";
    }
}

// A new font is patched into the stored looks only where it reads the
// shown codes as the same characters; text with runs in fonts of their own
// (other scripts), or a font with another encoding, is set again.
TEST_F(DalTextField, FontPatchKeepsWhatTheTextShows)
{
    const struct {
        std::wstring value;
        std::int32_t font;  // standard font index: 8 Courier, 12 Symbol
        bool patched;       // else built again with the new font
    } cases[] = {
        {L"Hello", 8, true},
        {L"A\u039a\u03b1\u03bb\u03b7", 8, false},                         // Greek after Latin
        {L"\u041c\u0438\u0440 \u05e9\u05dc\u05d5\u05dd", 8, false},  // Cyrillic and Hebrew
        {L"Hello", 12, false},                                            // Symbol reads them otherwise
    };
    for (const auto& c : cases) {
        OpenFields({{10, "<<" + kTextWidget + " /T (t) /DA (/Helv 9 Tf 0 g) >>"}});
        const auto text = Make(10);
        text->SetText(c.value);
        std::string before = Normal(Field(10))->GetData();
        ASSERT_TRUE(text->SetFont(std::make_shared<DAL::Font>(core, c.font))) << c.font;
        const DAL::FormField::FormHandle after = Normal(Field(10));
        const std::string shown = after->GetData();
        std::string first;
        EXPECT_TRUE(HoldsItsFont(after, first));
        if (c.patched) {
            // Only the font name changed.
            before.replace(before.find("/Helv"), 5, "/Cour");
            EXPECT_EQ(shown, before);
            continue;
        }
        // The look is the one a fresh build with the new font gives.
        text->RecreateAppStms(c.value);
        EXPECT_EQ(Normal(Field(10))->GetData(), shown) << c.font;
    }
}

}  // namespace

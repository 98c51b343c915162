#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/FormField.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/ButtonField.h"
#include "varn/dal/Core.h"
#include "varn/dal/PageFormFields.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;
using States = ADP::Dictionary_Appearance::StateForms;

const std::string kBoxWidget = " /Type /Annot /Subtype /Widget /Rect [0 0 20 20] /P 3 0 R";
const std::string kOnOffN = " /AP << /N << /Off 50 0 R /Yes 50 0 R >> >>";

class DalButtonField : public DalFixture {
protected:
    // A page showing objects 10 to 19 (those given); 50 is a form XObject.
    DAL::Document& OpenButtons(const std::map<std::uint64_t, std::string>& fields,
                               const std::string& annots = "10 0 R 11 0 R 12 0 R 13 0 R")
    {
        std::map<std::uint64_t, std::string> objects = {
            {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R] /DA (/ZaDb 0 Tf 0 g) >> >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] >>"},
            {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [14 0 R] >>"},
            {50, StreamObject("0 0 1 rg 0 0 20 20 re f", " /Type /XObject /Subtype /Form /BBox [0 0 20 20]")},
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
    template <class T = DAL::StateButton>
    std::shared_ptr<T> Make(std::uint64_t field, std::uint64_t widget = 0)
    {
        return std::dynamic_pointer_cast<T>(DAL::FormField::Create(core, page, Field(field), Field(widget ? widget : field)));
    }
    std::string V(std::uint64_t n)
    {
        const auto name = Field(n)->value.Get<ADP::Name>();
        return name ? name->value : "-";
    }
    std::string AS(std::uint64_t n) { return Field(n)->appearanceState; }
    // The state names of a widget's N dictionary, joined.
    std::string NKeys(std::uint64_t n)
    {
        const auto ap = Field(n)->appearance;
        if (!ap) return "none";
        const auto states = ap->normal.Get<States>();
        if (!states) return "stream";
        std::string out;
        for (const auto& [name, f] : states->entries) out += (out.empty() ? "" : " ") + name;
        return out;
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

TEST_F(DalButtonField, OnStateNamesFollowTheirRules)
{
    OpenButtons({
        // Check boxes: own V, AS, AP keys (N before D, byte order), "Yes".
        {10, "<< /FT /Btn /T (v) /V /Sel" + kBoxWidget +
                 " /AS /Off /AP << /N << /Off 50 0 R /Other 50 0 R /Sel 50 0 R >> >> >>"},
        {11, "<< /FT /Btn /T (as) /AS /Mine" + kBoxWidget + " >>"},
        {12, "<< /FT /Btn /T (ap)" + kBoxWidget + " /AP << /N << /Off 50 0 R >> /D << /Off 50 0 R /On 50 0 R >> >> >>"},
        {13, "<< /FT /Btn /T (none)" + kBoxWidget + " >>"},
        // Opt: the option's text and the widget's position; a name's bytes
        // read as UTF-8 when they can.
        {20, "<< /FT /Btn /T (opt) /Opt [(Yes) <FEFF00430061006600E9>] /Kids [15 0 R 16 0 R] >>"},
        {15, "<< /Parent 20 0 R" + kBoxWidget + " >>"},
        {16, "<< /Parent 20 0 R" + kBoxWidget + " >>"},
        // Radio buttons: AS, AP keys, "1" for a merged field, the position.
        {21, "<< /FT /Btn /Ff 32768 /T (r) /Kids [17 0 R 18 0 R] >>"},
        {17, "<< /Parent 21 0 R" + kBoxWidget + " >>"},
        {18, "<< /Parent 21 0 R" + kBoxWidget + " >>"},
        {19, "<< /FT /Btn /Ff 32768 /T (m)" + kBoxWidget + " >>"},
    });
    using N = DAL::StateButton::StateNames;
    const std::pair<N, N> cases[] = {
        {DAL::CheckBox::GetOnStateName(Field(10), Field(10)), N{"Sel"}},
        {DAL::CheckBox::GetOnStateName(Field(11), Field(11)), N{"Mine"}},
        {DAL::CheckBox::GetOnStateName(Field(12), Field(12)), N{"On"}},
        {DAL::CheckBox::GetOnStateName(Field(13), Field(13)), N{"Yes"}},
        {DAL::CheckBox::GetOnStateName(Field(20), Field(16)), N{"Caf\xc3\xa9", "1"}},
        {DAL::RadioButton::GetOnStateName(Field(21), Field(18)), N{"1"}},
        {DAL::RadioButton::GetOnStateName(Field(19), Field(19)), N{"1"}},
        {DAL::RadioButton::GetOnStateName(Field(10), Field(10)), N{"Other"}},  // V does not count
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].first, cases[i].second) << i;
    EXPECT_EQ(Make(20, 16)->GetExportValue(), L"Caf\u00e9");
    EXPECT_EQ(Make(20, 16)->GetOnStateValue(), L"1");  // the appearance state, not the export text
    EXPECT_EQ(DAL::StateButton::NameText("Caf\xe9"), L"Caf\u00e9");  // not UTF-8: Latin-1
    EXPECT_EQ(CodeOf([&] { DAL::CheckBox::GetOnStateName(DAL::FieldHandle(), Field(10)); }), "Varn::ERR_WRONG_PARAM");
}

// A negative DA size marks the box at its magnitude, as a positive one
// would; the DA stays as stored.
TEST_F(DalButtonField, NegativeDASizeMarksAtItsMagnitude)
{
    OpenButtons({
        {20, "<< /FT /Btn /T (c) /Type /Annot /Subtype /Widget /Rect [0 0 20 20] /DA (/ZaDb -8 Tf 0 g) >>"},
        {21, "<< /FT /Btn /T (d) /Type /Annot /Subtype /Widget /Rect [0 0 20 20] /DA (/ZaDb 8 Tf 0 g) >>"},
    });
    const auto negative = Make<DAL::CheckBox>(20), positive = Make<DAL::CheckBox>(21);
    ASSERT_TRUE(negative && positive);
    EXPECT_EQ(negative->GetDAFontSize(), -8);
    EXPECT_EQ(negative->GetFontSize(), 8);
    DAL::FormField::FormHandle a, b;
    a.New();
    b.New();
    negative->CreateAppStm(0, true, a);
    positive->CreateAppStm(0, true, b);
    EXPECT_EQ(Field(20)->defaultAppearance, "/ZaDb -8 Tf 0 g");
    EXPECT_FALSE(a->GetData().empty());
    EXPECT_EQ(a->GetData(), b->GetData());
}

TEST_F(DalButtonField, IsCheckedReadsVThenDVThenAS)
{
    OpenButtons({
        {10, "<< /FT /Btn /T (a) /V /Off /DV /Yes /AS /Yes" + kBoxWidget + kOnOffN + " >>"},
        {11, "<< /FT /Btn /T (b) /DV /Yes /AS /Off" + kBoxWidget + kOnOffN + " >>"},
        {12, "<< /FT /Btn /T (c) /AS /Yes" + kBoxWidget + kOnOffN + " >>"},
        // Opt: V and AS hold the index, DV the export text.
        {13, "<< /FT /Btn /T (d) /Opt [(Yes)] /DV /0 /AS /0" + kBoxWidget + " >>"},
    });
    EXPECT_FALSE(Make(10)->IsChecked());
    EXPECT_TRUE(Make(11)->IsChecked());
    EXPECT_TRUE(Make(12)->IsChecked());
    EXPECT_FALSE(Make(13)->IsChecked());
    EXPECT_FALSE(Make(13)->IsDefaultChecked());
    EXPECT_TRUE(Make(10)->IsDefaultChecked());
    EXPECT_TRUE(Make(12)->HasValue() == false && Make(11)->HasValue());
}

TEST_F(DalButtonField, CheckBoxWidgetsAgreeWithV)
{
    OpenButtons({
        // Kids with their own export values: only the ones sharing the
        // chosen state show on. Kid 14 sits on page 2.
        {20, "<< /FT /Btn /T (k) /Kids [10 0 R 11 0 R 14 0 R] >>"},
        {10, "<< /Parent 20 0 R /AS /Off" + kBoxWidget + " /AP << /N << /Off 50 0 R /A 50 0 R >> >> >>"},
        {11, "<< /Parent 20 0 R /AS /Off" + kBoxWidget + " /AP << /N << /Off 50 0 R /B 50 0 R >> >> >>"},
        {14, "<< /Parent 20 0 R /AS /Off /Type /Annot /Subtype /Widget /Rect [0 0 20 20] /P 4 0 R"
             " /AP << /N << /Off 50 0 R /A 50 0 R >> >> >>"},
    });
    const auto box = Make<DAL::CheckBox>(20, 10);
    box->SetChecked(true);
    EXPECT_EQ(V(20), "A");
    EXPECT_EQ(AS(10), "A");
    EXPECT_EQ(AS(11), "Off");
    EXPECT_EQ(AS(14), "A");
    EXPECT_FALSE(Make(20, 11)->IsChecked());
    EXPECT_TRUE(Make(20, 14)->IsChecked());
    std::vector<std::shared_ptr<DAL::CheckBox>> group;
    box->GetFieldsSameGroup(group);
    ASSERT_EQ(group.size(), 2u);
    EXPECT_EQ(group[1]->GetPage()->GetHandle().GetRep(), core->GetPages()[1].GetRep());
    box->SetChecked(false);
    EXPECT_EQ(V(20) + AS(10) + AS(11) + AS(14), "OffOffOffOff");
}

TEST_F(DalButtonField, GroupListingKeepsTheWidgetsBeforeOneOnNoPage)
{
    // Kid 12 is listed on no page: the listing fails there, naming it, and
    // keeps the object it made for kid 11 before it.
    OpenButtons({
                    {20, "<< /FT /Btn /T (g) /Kids [10 0 R 11 0 R 12 0 R] >>"},
                    {10, "<< /Parent 20 0 R /AS /Off" + kBoxWidget + kOnOffN + " >>"},
                    {11, "<< /Parent 20 0 R /AS /Off" + kBoxWidget + kOnOffN + " >>"},
                    {12, "<< /Parent 20 0 R /AS /Off" + kBoxWidget + kOnOffN + " >>"},
                },
                "10 0 R 11 0 R");
    std::vector<std::shared_ptr<DAL::CheckBox>> group;
    Corvane::Bast::Errors raised;
    EXPECT_EQ(CodeOf([&] { Make<DAL::CheckBox>(20, 10)->GetFieldsSameGroup(group); }, &raised),
              "Varn::ERR_INCONSISTENCY");
    ASSERT_FALSE(raised.empty());
    EXPECT_EQ(raised.back().Data1, L"12");
    EXPECT_EQ(raised.back().Data2, L"0");
    ASSERT_EQ(group.size(), 1u);
    EXPECT_TRUE(group[0]->GetWidgetHandle() == Field(11));
    std::vector<std::shared_ptr<DAL::RadioButton>> radios;
    EXPECT_EQ(CodeOf([&] {
                  DAL::RadioButton(core, page, Field(20), Field(10)).GetFieldsSameGroup(radios);
              }),
              "Varn::ERR_INCONSISTENCY");
    ASSERT_EQ(radios.size(), 1u);
    EXPECT_TRUE(radios[0]->GetWidgetHandle() == Field(11));
}

TEST_F(DalButtonField, SingleStreamLooksBecomeStateDictionaries)
{
    OpenButtons({
        {10, "<< /FT /Btn /T (s) /AS /Off" + kBoxWidget + " /AP << /N 50 0 R >> >>"},
    });
    Make<DAL::CheckBox>(10)->SetChecked(true);
    // The old stream stays under the state it showed, the on state is built.
    EXPECT_EQ(NKeys(10), "Off Yes");
    const auto states = Field(10)->appearance->normal.Get<States>();
    EXPECT_EQ(states->entries.at("Off").GetObjID().number, 50u);
    EXPECT_EQ(AS(10), "Yes");
    EXPECT_EQ(V(10), "Yes");
}

TEST_F(DalButtonField, DamagedOptChangesNothing)
{
    OpenButtons({
        {20, "<< /FT /Btn /T (o) /Opt [(a) (b) (c)] /Kids [10 0 R 11 0 R] >>"},
        {10, "<< /Parent 20 0 R /AS /Off" + kBoxWidget + " >>"},
        {11, "<< /Parent 20 0 R /AS /Off" + kBoxWidget + " >>"},
    });
    Bast::Errors raised;
    EXPECT_EQ(CodeOf([&] { Make<DAL::CheckBox>(20, 10)->SetChecked(true); }, &raised), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(V(20), "-");
    EXPECT_FALSE(core->IsModified());
}

TEST_F(DalButtonField, StructureErrorsNameWhatIsWrong)
{
    // An Opt of three texts for two kids names both counts (kids first); an
    // Opt entry that is no text names its position; a reset that would copy
    // the parent's V into a sibling that is a bare widget refuses.
    OpenButtons({
        {20, "<< /FT /Btn /T (o) /Opt [(a) (b) (c)] /Kids [10 0 R 11 0 R] >>"},
        {10, "<< /Parent 20 0 R /AS /Off" + kBoxWidget + " >>"},
        {11, "<< /Parent 20 0 R /AS /Off" + kBoxWidget + " >>"},
        {21, "<< /FT /Btn /T (n) /Opt [(a) 5] /Kids [12 0 R 13 0 R] >>"},
        {12, "<< /Parent 21 0 R /AS /Off" + kBoxWidget + " >>"},
        {13, "<< /Parent 21 0 R /AS /Off" + kBoxWidget + " >>"},
        {22, "<< /FT /Btn /T (p) /V /Yes /Kids [14 0 R 15 0 R] >>"},
        {14, "<< /Parent 22 0 R /T (a) /AS /Yes" + kBoxWidget + kOnOffN + " >>"},
        {15, "<< /Parent 22 0 R /AS /Yes" + kBoxWidget + kOnOffN + " >>"},
    });
    struct Case {
        std::function<void()> call;
        std::string code;
        std::wstring data1, data2;
    };
    const Case cases[] = {
        {[&] { DAL::CheckBox::GetOnStateName(Field(20), Field(11)); }, "Varn::ERR_PDF_STRUCTURE", L"2", L"3"},
        {[&] { DAL::CheckBox::GetOnStateName(Field(21), Field(13)); }, "Varn::ERR_PDF_STRUCTURE", L"1", L""},
        {[&] { Make<DAL::CheckBox>(14)->Reset(false); }, "Varn::ERR_PDF_SYNTAX", L"", L""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Corvane::Bast::Errors raised;
        EXPECT_EQ(CodeOf(cases[i].call, &raised), cases[i].code) << i;
        if (raised.empty()) continue;
        EXPECT_EQ(raised.back().Data1, cases[i].data1) << i;
        EXPECT_EQ(raised.back().Data2, cases[i].data2) << i;
    }
    // The first Opt entry is text: that kid has its names.
    EXPECT_EQ(DAL::CheckBox::GetOnStateName(Field(21), Field(12)), (DAL::StateButton::StateNames{"a", "0"}));
    EXPECT_EQ(V(22), "Yes");
}

TEST_F(DalButtonField, RadioSelectsOneAndHonoursItsFlags)
{
    OpenButtons({
        {20, "<< /FT /Btn /Ff 49152 /T (r) /Kids [10 0 R 11 0 R 12 0 R] >>"},
        {10, "<< /Parent 20 0 R /AS /Off" + kBoxWidget + " /AP << /N << /Off 50 0 R /A 50 0 R >> >> >>"},
        {11, "<< /Parent 20 0 R /AS /Off" + kBoxWidget + " /AP << /N << /Off 50 0 R /A 50 0 R >> >> >>"},
        {12, "<< /Parent 20 0 R /AS /Off" + kBoxWidget + " /AP << /N << /Off 50 0 R /B 50 0 R >> >> >>"},
    });
    const auto third = Make<DAL::RadioButton>(20, 12);
    third->SetChecked(true);
    EXPECT_EQ(V(20) + AS(10) + AS(11) + AS(12), "BOffOffB");
    // NoToggleToOff: the selected button stays on.
    EXPECT_EQ(CodeOf([&] { third->SetChecked(false); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    EXPECT_EQ(V(20), "B");
    // In unison the buttons sharing an export value go together.
    const auto first = Make<DAL::RadioButton>(20, 10);
    first->SetFlag(DAL::FormField::RadiosInUnison, true);
    first->SetChecked(true);
    EXPECT_EQ(V(20) + AS(10) + AS(11) + AS(12), "AAAOff");
    EXPECT_EQ(CodeOf([&] { first->GetFlag(static_cast<DAL::FormField::Flag>(5)); }), "Varn::ERR_WRONG_PARAM");
}

TEST_F(DalButtonField, RadioKidsCarryingTheirOwnLookStayWidgetsOfTheGroup)
{
    // Kids with a DA (and MK) of their own, as many producers write them:
    // the page pairs each with the parent field, so that a click sets the
    // parent's V and switches the other kid off, with no V on any kid.
    const std::string kid = " /DA (/ZaDb 0 Tf 0 g) /MK << /CA (l) >>" + kBoxWidget;
    for (const bool daOnFirstOnly : {false, true}) {
        DAL::Document& doc = OpenButtons(
            {
                {20, "<< /FT /Btn /Ff 49152 /T (r) /V /B /Kids [10 0 R 11 0 R] >>"},
                {10, "<< /Parent 20 0 R /AS /Off" + kid + " /AP << /N << /Off 50 0 R /A 50 0 R >> >> >>"},
                {11, "<< /Parent 20 0 R /AS /B" + (daOnFirstOnly ? kBoxWidget : kid) +
                         " /AP << /N << /Off 50 0 R /B 50 0 R >> >> >>"},
            },
            "10 0 R 11 0 R");
        DAL::FormFieldPairs pairs;
        DAL::EnumTerminalFormFields(*doc.GetPage(1), pairs);
        ASSERT_EQ(pairs.size(), 2u) << daOnFirstOnly;
        for (const auto& p : pairs) EXPECT_TRUE(p.field == Field(20)) << daOnFirstOnly;
        EXPECT_EQ(DAL::GetFormFieldNodeKind(Field(10)), 2) << daOnFirstOnly;
        const auto first = std::dynamic_pointer_cast<DAL::RadioButton>(
            DAL::FormField::Create(core, page, pairs[0].field, pairs[0].widget));
        ASSERT_TRUE(first);
        first->SetChecked(true);
        EXPECT_EQ(V(20) + " " + AS(10) + " " + AS(11) + " " + V(10) + V(11), "A A Off --") << daOnFirstOnly;
    }
}

TEST_F(DalButtonField, ResetSharedOrNot)
{
    const std::map<std::uint64_t, std::string> tree = {
        {20, "<< /FT /Btn /T (p) /V /Yes /Kids [21 0 R 22 0 R 23 0 R] >>"},
        {21, "<< /Parent 20 0 R /T (a) /AS /Yes" + kBoxWidget + kOnOffN + " >>"},
        {22, "<< /Parent 20 0 R /T (b) /AS /Yes" + kBoxWidget + kOnOffN + " >>"},
        {23, "<< /Parent 20 0 R /T (c) /AS /Yes" + kBoxWidget + kOnOffN + " >>"},
    };
    for (const bool shared : {false, true}) {
        OpenButtons(tree, "21 0 R 22 0 R 23 0 R");
        Make<DAL::CheckBox>(21)->Reset(shared);
        EXPECT_EQ(V(20), "-") << shared;
        EXPECT_EQ(AS(21), "Off") << shared;
        EXPECT_EQ(V(22) + V(23), shared ? "--" : "YesYes") << shared;
    }
}

// Kids 10 and 11 share an export value, 12 has another; kid 11 shows on.
// A reset through either shared kid shows only the first of them on, unless
// the field has RadiosInUnison; a check box shows every kid of the value,
// and what shows on reads checked.
TEST_F(DalButtonField, ResetShowsOneOfTheRadiosSharingTheDefault)
{
    const std::string a = " /AP << /N << /Off 50 0 R /A 50 0 R >> >>";
    const std::string b = " /AP << /N << /Off 50 0 R /B 50 0 R >> >>";
    const struct {
        const char* flags;  // the field's Ff
        const char* opt;    // the field's Opt, or nothing
        std::uint64_t through;
        std::string expected;  // V, then the AS of kids 10, 11 and 12
    } cases[] = {
        {"49152", "", 10, "A A Off Off"},
        {"49152", "", 11, "A A Off Off"},
        {"32768", " /Opt [(A) (A) (B)]", 11, "0 0 Off Off"},
        {"33587200", "", 11, "A A A Off"},    // in unison
        {"0", "", 11, "A A A Off"},           // a check box
        // A check box whose kids share an Opt value: each shows its own on
        // state, which no one V names; the default answers for them.
        {"0", " /Opt [(A) (A) (B)]", 11, "- 0 1 Off"},
    };
    for (const auto& c : cases) {
        const std::string on = c.opt[0] ? " /AS /1" : " /AS /A";
        OpenButtons({
            {20, std::string("<< /FT /Btn /Ff ") + c.flags + " /T (r) /V " + (c.opt[0] ? "/1" : "/A") +
                     " /DV /A" + c.opt + " /Kids [10 0 R 11 0 R 12 0 R] >>"},
            {10, "<< /Parent 20 0 R /AS /Off" + kBoxWidget + a + " >>"},
            {11, "<< /Parent 20 0 R" + on + kBoxWidget + a + " >>"},
            {12, "<< /Parent 20 0 R /AS /Off" + kBoxWidget + b + " >>"},
        });
        Make(20, c.through)->Reset(true);
        EXPECT_EQ(V(20) + " " + AS(10) + " " + AS(11) + " " + AS(12), c.expected) << c.flags << c.opt << c.through;
        // A check box's kid reads checked exactly when it shows on (radios
        // of one on-state name are alike to V, though one shows).
        if (std::string(c.flags) == "0")
            for (const std::uint64_t kid : {10u, 11u, 12u})
                EXPECT_EQ(std::dynamic_pointer_cast<DAL::StateButton>(Make(20, kid))->IsChecked(), AS(kid) != "Off")
                    << c.opt << kid;
    }
}

TEST_F(DalButtonField, ReadOnlyRefusesButResets)
{
    OpenButtons({
        {10, "<< /FT /Btn /Ff 1 /T (ro) /V /Yes /AS /Yes" + kBoxWidget + kOnOffN + " >>"},
        {11, "<< /FT /Btn /Ff 32769 /T (rr) /V /Yes /AS /Yes" + kBoxWidget + kOnOffN + " >>"},
    });
    for (const std::uint64_t n : {10u, 11u}) {
        const auto b = Make(n);
        const auto set = [&] {
            if (auto c = std::dynamic_pointer_cast<DAL::CheckBox>(b)) c->SetChecked(false);
            else std::dynamic_pointer_cast<DAL::RadioButton>(b)->SetChecked(false);
        };
        EXPECT_EQ(CodeOf(set), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION") << n;
        b->Reset(true);
        EXPECT_EQ(V(n) + AS(n), "-Off") << n;
    }
}

// A rectangle given the wrong way round: a check box refuses its negative
// size as the size's wrong parameter, a radio button (and any empty box) as
// the field's; nothing changes.
TEST_F(DalButtonField, SwappedCornersAreRefused)
{
    OpenButtons({
        {10, "<< /FT /Btn /T (box) /V /Yes /AS /Yes" + kBoxWidget + kOnOffN + " >>"},
        {11, "<< /FT /Btn /Ff 32768 /T (radio) /V /Yes /AS /Yes" + kBoxWidget + kOnOffN + " >>"},
    });
    struct Case {
        std::uint64_t field;
        std::array<double, 4> rect;
        const char* code;
        const char* function;
    };
    const char* size = "Corvane::Bast::Size<class Corvane::Varn::UserSpace>::Size";
    const std::vector<Case> cases = {
        {10, {20, 0, 0, 20}, "Bast::wrongParam", size},
        {10, {0, 20, 20, 0}, "Bast::wrongParam", size},
        {10, {5, 0, 5, 20}, "Varn::ERR_WRONG_PARAM", "Corvane::Varn::DAL::FormField::SetRect"},
        {11, {20, 0, 0, 20}, "Varn::ERR_WRONG_PARAM", "Corvane::Varn::DAL::FormField::SetRect"},
    };
    for (const Case& c : cases) {
        const auto button = Make(c.field);
        Bast::Errors raised;
        EXPECT_EQ(CodeOf([&] { button->SetRect(c.rect); }, &raised), c.code) << c.field << " " << c.rect[0];
        if (!raised.empty()) EXPECT_STREQ(raised.back().function, c.function);
        EXPECT_EQ(button->GetRect(), (std::array<double, 4>{0, 0, 20, 20}));
        EXPECT_FALSE(core->IsModified());
    }
}

TEST_F(DalButtonField, DefaultLookAndBuiltStreams)
{
    OpenButtons({
        {10, "<< /FT /Btn /T (d) /DV /Yes /V /Off /AS /Off" + kBoxWidget +
                 " /MK << /BC [0] /BG [1] >> /CorvAPTemplate /Gray"
                 " /AP << /N << /Off 50 0 R /Yes 51 0 R >> /D << /Yes 52 0 R >> >> >>"},
        {51, StreamObject("", " /Type /XObject /Subtype /Form /BBox [0 0 20 20]")},
        {52, StreamObject("", " /Type /XObject /Subtype /Form /BBox [0 0 20 20]")},
        {11, "<< /FT /Btn /Ff 32768 /T (n)" + kBoxWidget + " >>"},
    });
    const auto box = Make(10);
    // Current Off, default on: the default state's streams.
    EXPECT_EQ(box->GetDefaultAppStm(0).GetObjID().number, 51u);
    EXPECT_EQ(box->GetDefaultAppStm(1).GetObjID().number, 51u);
    EXPECT_EQ(box->GetDefaultAppStm(2).GetObjID().number, 52u);
    // A radio button without AP gets N, R and D for both states.
    Make<DAL::RadioButton>(11)->SetChecked(true);
    EXPECT_EQ(NKeys(11), "1 Off");
    EXPECT_EQ(V(11), "1");
    EXPECT_TRUE(Field(11)->appearance->down.Get<States>());
    // Selected, default off: the Off streams, D's own for kind 2.
    const auto radio = Make(11);
    const auto offStates = [&](const ADP::Dictionary_Appearance::Appearances& e) {
        return e.Get<States>()->entries.at("Off").GetRep();
    };
    EXPECT_EQ(radio->GetDefaultAppStm(0).GetRep(), offStates(Field(11)->appearance->normal));
    EXPECT_EQ(radio->GetDefaultAppStm(2).GetRep(), offStates(Field(11)->appearance->down));
    // The template's check mark fills; a border change rebuilds in place.
    box->SetBorderWidth(2);
    const auto on = Field(10)->appearance->normal.Get<States>()->entries.at("Yes");
    EXPECT_EQ(on.GetObjID().number, 51u);
    EXPECT_NE(on->GetData().find("0.4 g"), std::string::npos);
}

// A 20 by 10 check box: the square Q is (5, 0)-(15, 10), r 5; without
// border colour d is r/6 and the automatic size 12d, so u is 5/6.
TEST_F(DalButtonField, CheckBoxMarksFollowTemplateKindAndSize)
{
    const std::string widget = " /Type /Annot /Subtype /Widget /Rect [0 0 20 10] /P 3 0 R";
    OpenButtons({
        {10, "<< /FT /Btn /T (t) /DA (/ZaDb 0 Tf 1 0 0 rg) /CorvAPTemplate /Gray" + widget + " >>"},
        {11, "<< /FT /Btn /T (s) /DA (/ZaDb 6 Tf 0 g) /CorvAPTemplate /Gray" + widget + " >>"},
        {12, "<< /FT /Btn /T (x) /MK << /BC [0.5] /BG [0.5] >> /BS << /S /I /W 1 >>" + widget + " >>"},
    });
    const std::string frame = "5 0 10 10 re n ";
    const std::string mark =
        "5.85 5.1666666667 m 7.0333333333 6.3333333333 l 9.4166666667 3.9833333333 l "
        "12.9166666667 7.5166666667 l 14.0833333333 6.3333333333 l 9.3666666667 1.6166666667 l f";
    const std::string halo = "1 0.9 0.9 rg 6.6666666667 1.6666666667 6.6666666667 6.6666666667 re f ";
    // Inset, pressed: the border darkened by 4/7 and lightened by 7/4, the
    // background by 0.8; without template the cross spans the whole box.
    const std::string inset = "5 0 10 10 re n 0.4 g 5 0 10 10 re f 1 w 0.2857142857 G 5.5 0.5 9 9 re S q 0.7142857143 G "
                              "5 0 m 6 1 l 14 1 l 14 9 l 15 10 l 15 0 l h W n 5.5 0.5 9 9 re S Q 6 1 8 8 re W n ";
    const std::tuple<std::uint64_t, int, const char*, std::string> cases[] = {
        {10, 0, "Yes", frame + "0.4 g " + mark},
        {10, 0, "Off", "5 0 10 10 re n"},
        {10, 1, "Yes", frame + halo + "1 0 0 rg " + mark},
        {10, 1, "Off", frame + halo.substr(0, halo.size() - 1)},
        {10, 2, "Off", frame + halo + "1 0.6 0.6 rg " + mark},
        // A smaller DA size shrinks the mark: u 0.5.
        {11, 0, "Yes", frame + "0.4 g 7.51 5.1 m 8.22 5.8 l 9.65 4.39 l 11.75 6.51 l 12.45 5.8 l 9.62 2.97 l f"},
        {12, 2, "Yes", inset + "0 0 m 20 10 l 0 10 m 20 0 l S"},
        {12, 2, "Off", inset.substr(0, inset.size() - 1)},
    };
    for (const std::uint64_t n : {10u, 11u, 12u}) Make<DAL::CheckBox>(n)->SetChecked(true);
    namespace C = ADP::Content;
    const auto norm = [](const std::string& content) { return C::WriteOperators(C::ReadOperators(content, 7), 7); };
    for (const auto& [n, kind, state, expected] : cases) {
        const auto ap = Field(n)->appearance;
        const auto& entry = kind == 0 ? ap->normal : kind == 1 ? ap->rollover : ap->down;
        const auto stream = entry.Get<States>()->entries.at(state);
        EXPECT_EQ(norm(stream->GetData()), norm(expected)) << n << " kind " << kind << " " << state;
    }
}

TEST_F(DalButtonField, RoundButtonDrawsItsRingAndDot)
{
    // 20 by 10, white disc, black ring of width 1, template, automatic size:
    // s 10, r 5, b 1, d 0.8, ring radius 4.5, dot radius 1.6, halo 3.2.
    // Field 11 has no template: a square border, a cross when on, and a
    // pressed look whose disc is darkened by 0.8.
    OpenButtons({
        {10, "<< /FT /Btn /Ff 32768 /T (r) /Type /Annot /Subtype /Widget /Rect [0 0 20 10] /P 3 0 R"
             " /MK << /BG [1] /BC [0] >> /CorvAPTemplate /Gray >>"},
        {11, "<< /FT /Btn /Ff 32768 /T (q) /Type /Annot /Subtype /Widget /Rect [0 0 20 10] /P 3 0 R"
             " /MK << /BG [0.5] /BC [0] >> >>"},
    });
    Make<DAL::RadioButton>(10)->SetChecked(true);
    Make<DAL::RadioButton>(11)->SetChecked(true);
    const std::string disc =
        "5 5 m 5 7.76 7.24 10 10 10 c 12.76 10 15 7.76 15 5 c 15 2.24 12.76 0 10 0 c 7.24 0 5 2.24 5 5 c h f ";
    const std::string ring =
        "1 w 0 G 5.5 5 m 5.5 7.484 7.516 9.5 10 9.5 c 12.484 9.5 14.5 7.484 14.5 5 c "
        "14.5 2.516 12.484 0.5 10 0.5 c 7.516 0.5 5.5 2.516 5.5 5 c h S 6 1 8 8 re W n";
    const std::string round = "5 0 10 10 re n 1 g " + disc + ring;
    const std::string halo = " 0.9 g 6.8 5 m 6.8 6.7664 8.2336 8.2 10 8.2 c 11.7664 8.2 13.2 6.7664 13.2 5 c "
                             "13.2 3.2336 11.7664 1.8 10 1.8 c 8.2336 1.8 6.8 3.2336 6.8 5 c f";
    const std::string dot = "8.4 5 m 8.4 5.8832 9.1168 6.6 10 6.6 c 10.8832 6.6 11.6 5.8832 11.6 5 c "
                            "11.6 4.1168 10.8832 3.4 10 3.4 c 9.1168 3.4 8.4 4.1168 8.4 5 c f";
    const std::string square = " 1 w 0 G 5.5 0.5 9 9 re S 6 1 8 8 re W n";
    const std::string cross = " 0 0 m 20 10 l 0 10 m 20 0 l S";
    const std::tuple<std::uint64_t, int, const char*, std::string> cases[] = {
        {10, 0, "1", round + " 0.4 g " + dot},
        {10, 1, "1", round + halo + " 0 g " + dot},
        {10, 2, "1", round + halo + " 0 g " + dot},
        {10, 0, "Off", round},
        {10, 1, "Off", round + halo},
        {10, 2, "Off", round + halo + " 0.6 g " + dot},
        {11, 0, "1", "5 0 10 10 re n 0.5 g " + disc + square.substr(1) + cross},
        {11, 2, "1", "5 0 10 10 re n 0.4 g " + disc + square.substr(1) + cross},
        {11, 0, "Off", "5 0 10 10 re n 0.5 g " + disc + square.substr(1)},
    };
    namespace C = ADP::Content;
    const auto norm = [](const std::string& content) { return C::WriteOperators(C::ReadOperators(content, 7), 7); };
    for (const auto& [n, kind, state, expected] : cases) {
        const auto ap = Field(n)->appearance;
        const auto& entry = kind == 0 ? ap->normal : kind == 1 ? ap->rollover : ap->down;
        const auto stream = entry.Get<States>()->entries.at(state);
        EXPECT_EQ(norm(stream->GetData()), norm(expected)) << n << " kind " << kind << " " << state;
    }
}

// A turned widget that is not square: the form's box, mapped by its
// matrix, covers exactly the widget, so nothing of the drawing is cut off
// or squeezed (a reader fits the mapped box to Rect).
TEST_F(DalButtonField, TurnedButtonsKeepTheirWholeLook)
{
    const auto widget = [](int turn) {
        return " /Type /Annot /Subtype /Widget /Rect [0 0 40 20] /P 3 0 R /MK << /R " + std::to_string(turn) +
               " /BC [0] /BG [1] >>";
    };
    OpenButtons({
        {10, "<< /FT /Btn /Ff 32768 /T (r90)" + widget(90) + " >>"},
        {11, "<< /FT /Btn /Ff 32768 /T (r180)" + widget(180) + " >>"},
        {12, "<< /FT /Btn /T (c270) /CorvAPTemplate /Gray" + widget(270) + " >>"},
        {13, "<< /FT /Btn /T (c90)" + widget(90) + " >>"},
    });
    Make<DAL::RadioButton>(10)->SetChecked(true);
    Make<DAL::RadioButton>(11)->SetChecked(true);
    Make<DAL::CheckBox>(12)->SetChecked(true);
    Make<DAL::CheckBox>(13)->SetChecked(true);
    for (const std::uint64_t n : {10u, 11u, 12u, 13u}) {
        const auto ap = Field(n)->appearance;
        for (const auto* entry : {&ap->normal, &ap->rollover, &ap->down})
            for (const auto& [state, form] : entry->Get<States>()->entries) {
                ASSERT_EQ(form->bbox.size(), 4u);
                ASSERT_EQ(form->matrix.size(), 6u) << n << " " << state;
                EXPECT_EQ(PlacedBox(form->bbox, form->matrix), (std::vector<double>{0, 0, 40, 20}))
                    << n << " " << state;
            }
    }
}

// The streams of one state are made only where the widget lacks them, and
// rebuilt in place on request: a single N stream stays one stream. A border
// of 8 on a 10 by 10 button is drawn 5 wide (half the square) and leaves
// the mark no room: the inner clip is empty and the dot has radius 0.
TEST_F(DalButtonField, RadioStateStreamsWhereMissingAndRebuiltInPlace)
{
    const std::string widget = " /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R /MK << /BC [0] >> /BS << /W 8 >>";
    OpenButtons({
        {10, "<< /FT /Btn /Ff 32768 /T (r) /CorvAPTemplate /Gray" + widget + " /AP << /N 50 0 R >> >>"},
        {11, "<< /FT /Btn /Ff 32768 /T (n) /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R >>"},
        {12, "<< /FT /Btn /Ff 32768 /T (x)" + widget + " >>"},
    });
    namespace C = ADP::Content;
    const auto norm = [](const std::string& content) { return C::WriteOperators(C::ReadOperators(content, 7), 7); };
    const auto stateOf = [](std::uint64_t, const ADP::Dictionary_Appearance::Appearances& entry,
                            const std::string& name) {
        const auto states = entry.Get<States>();
        return states && states->entries.count(name) ? states->entries.at(name) : DAL::FormField::FormHandle();
    };

    const auto radio = Make<DAL::RadioButton>(10);
    radio->MakeStateAppStms(false, Field(10), true, "A");
    auto ap = Field(10)->appearance;
    EXPECT_EQ(NKeys(10), "stream");
    EXPECT_EQ(ap->normal.Get<ADP::Stream_XObject_Form>().GetObjID().number, 50u);
    const auto rollover = stateOf(10, ap->rollover, "A"), down = stateOf(10, ap->down, "A");
    ASSERT_TRUE(rollover && down);
    EXPECT_EQ(norm(ap->normal.Get<ADP::Stream_XObject_Form>()->GetData()), norm("0 0 1 rg 0 0 20 20 re f"));
    // With rebuild the one stream is drawn again in place, as the state asked.
    radio->MakeStateAppStms(true, Field(10), true, "A");
    ap = Field(10)->appearance;
    const auto normal = ap->normal.Get<ADP::Stream_XObject_Form>();
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal.GetObjID().number, 50u);
    const std::string ring = "0 0 10 10 re n 5 w 0 G 2.5 5 m 2.5 6.38 3.62 7.5 5 7.5 c 6.38 7.5 7.5 6.38 7.5 5 c "
                             "7.5 3.62 6.38 2.5 5 2.5 c 3.62 2.5 2.5 3.62 2.5 5 c h S 5 5 0 0 re W n ";
    const std::string dot = "5 5 m 5 5 5 5 5 5 c 5 5 5 5 5 5 c 5 5 5 5 5 5 c 5 5 5 5 5 5 c f";
    EXPECT_EQ(norm(normal->GetData()), norm(ring + "0.4 g " + dot));
    EXPECT_EQ(stateOf(10, ap->rollover, "A").GetRep(), rollover.GetRep());
    EXPECT_EQ(stateOf(10, ap->down, "A").GetRep(), down.GetRep());

    // Without AP: N, R and D dictionaries with Off, then the on state beside it.
    const auto plain = Make<DAL::RadioButton>(11);
    plain->MakeStateAppStms(false, Field(11), false, "Off");
    EXPECT_EQ(NKeys(11), "Off");
    plain->MakeStateAppStms(false, Field(11), true, "1");
    EXPECT_EQ(NKeys(11), "1 Off");
    for (const auto* entry : {&Field(11)->appearance->rollover, &Field(11)->appearance->down}) {
        EXPECT_TRUE(stateOf(11, *entry, "Off"));
        EXPECT_TRUE(stateOf(11, *entry, "1"));
    }

    // Without template the border square and the cross, clipped away.
    const auto square = Make<DAL::RadioButton>(12);
    square->MakeStateAppStms(false, Field(12), true, "1");
    EXPECT_EQ(norm(stateOf(12, Field(12)->appearance->normal, "1")->GetData()),
              norm("0 0 10 10 re n 5 w 0 G 2.5 2.5 5 5 re S 5 5 0 0 re W n 0 0 m 10 10 l 0 10 m 10 0 l S"));

    // An unset widget or stream fails as the handle's access does.
    EXPECT_EQ(CodeOf([&] { radio->MakeStateAppStms(false, DAL::FieldHandle(), true, "A"); }),
              "Varn::ERR_MM_GENERAL_FAILURE");
    DAL::FormField::FormHandle unset;
    EXPECT_EQ(CodeOf([&] { radio->CreateAppStm(0, true, unset); }), "Varn::ERR_MM_GENERAL_FAILURE");
}

}  // namespace

namespace {

// The radio rules a user meets through clicks and resets: Opt export values
// and index names, positions as names, DV before AS, reset to the default,
// the group across pages, and which look changes rebuild the streams.
TEST_F(DalButtonField, RadioValuesDefaultsGroupsAndRebuilds)
{
    const std::string box = kBoxWidget;
    const std::string ab = " /AS /Off /AP << /N << /Off 50 0 R /A 50 0 R >> >>";
    const std::string bb = " /AS /Off /AP << /N << /Off 50 0 R /B 50 0 R >> >>";
    OpenButtons({
        // Opt: V and AS take the index, DV the export text.
        {20, "<< /FT /Btn /Ff 32768 /T (o) /Opt [(Left) (Right)] /DV /Right /Kids [10 0 R 11 0 R] >>"},
        {10, "<< /Parent 20 0 R" + box + " >>"},
        {11, "<< /Parent 20 0 R" + box + " >>"},
        // Neither AS nor AP: the kids' positions; one kid on page 2.
        {21, "<< /FT /Btn /Ff 32768 /T (p) /Kids [12 0 R 13 0 R 14 0 R] >>"},
        {12, "<< /Parent 21 0 R" + box + " >>"},
        {13, "<< /Parent 21 0 R" + box + " >>"},
        {14, "<< /Parent 21 0 R" + box + " >>"},
        // No V: DV names the second kid's state, which shows Off.
        {22, "<< /FT /Btn /Ff 32768 /T (d) /DV /B /Kids [15 0 R 16 0 R] >>"},
        {15, "<< /Parent 22 0 R" + box + ab + " >>"},
        {16, "<< /Parent 22 0 R" + box + bb + " >>"},
        // Opt with three entries for two kids.
        {23, "<< /FT /Btn /Ff 32768 /T (bad) /Opt [(x) (y) (z)] /Kids [17 0 R 18 0 R] >>"},
        {17, "<< /Parent 23 0 R" + box + " >>"},
        {18, "<< /Parent 23 0 R" + box + " >>"},
        // Merged with its only widget.
        {19, "<< /FT /Btn /Ff 32768 /T (m) /V /Off" + box + ab + " >>"},
    },
               "10 0 R 11 0 R 12 0 R 13 0 R 15 0 R 16 0 R 17 0 R 18 0 R 19 0 R");
    using N = DAL::StateButton::StateNames;
    EXPECT_EQ(DAL::RadioButton::GetOnStateName(Field(20), Field(11)), (N{"Right", "1"}));
    EXPECT_EQ(DAL::RadioButton::GetOnStateName(Field(21), Field(13)), N{"1"});
    Corvane::Bast::Errors raised;
    EXPECT_EQ(CodeOf([&] { DAL::RadioButton::GetOnStateName(Field(23), Field(18)); }, &raised),
              "Varn::ERR_PDF_STRUCTURE");
    ASSERT_FALSE(raised.empty());
    EXPECT_EQ(raised.back().Data1 + L" " + raised.back().Data2, L"2 3");

    // Opt: the second kid is the default by its export text; selecting the
    // first writes its index.
    EXPECT_TRUE(Make<DAL::RadioButton>(20, 11)->IsDefaultChecked());
    EXPECT_FALSE(Make<DAL::RadioButton>(20, 10)->IsDefaultChecked());
    Make<DAL::RadioButton>(20, 10)->SetChecked(true);
    EXPECT_EQ(V(20) + " " + AS(10) + " " + AS(11), "0 0 Off");
    EXPECT_EQ(Make<DAL::RadioButton>(20, 10)->GetExportValue(), L"Left");
    EXPECT_EQ(Make<DAL::RadioButton>(20, 10)->GetOnStateValue(), L"0");
    EXPECT_EQ(Make<DAL::RadioButton>(21, 13)->GetOnStateValue(), L"1");
    // Reset through the kid that is not the default: the default kid shows
    // on, the other off, and V names the default again.
    Make<DAL::RadioButton>(20, 10)->Reset(true);
    EXPECT_EQ(V(20) + " " + AS(10) + " " + AS(11), "1 Off 1");

    // Positions as names.
    Make<DAL::RadioButton>(21, 13)->SetChecked(true);
    EXPECT_EQ(V(21) + " " + AS(12) + " " + AS(13) + " " + AS(14), "1 Off 1 Off");

    // DV is read before AS.
    EXPECT_TRUE(Make<DAL::RadioButton>(22, 16)->IsChecked());
    EXPECT_FALSE(Make<DAL::RadioButton>(22, 15)->IsChecked());

    // The other widgets of the group, each with the page that shows it; a
    // merged field has none.
    std::vector<std::shared_ptr<DAL::RadioButton>> group;
    Make<DAL::RadioButton>(21, 12)->GetFieldsSameGroup(group);
    ASSERT_EQ(group.size(), 2u);
    EXPECT_TRUE(group[0]->GetWidgetHandle() == Field(13));
    EXPECT_TRUE(group[1]->GetWidgetHandle() == Field(14));
    EXPECT_EQ(group[0]->GetPage()->GetHandle().GetRep(), page.GetRep());
    EXPECT_NE(group[1]->GetPage()->GetHandle().GetRep(), page.GetRep());
    Make<DAL::RadioButton>(19)->GetFieldsSameGroup(group);
    EXPECT_TRUE(group.empty());

    // A move keeps the streams; a resize by 0.001 rebuilds both states.
    const auto merged = Make<DAL::RadioButton>(19);
    const auto stream = [&] { return Field(19)->appearance->normal.Get<States>()->entries.at("A")->GetData(); };
    const std::string before = stream();
    merged->SetRect({50, 50, 70, 70});
    EXPECT_EQ(stream(), before);
    merged->SetRect({50, 50, 70.001, 70});
    EXPECT_NE(stream(), before);
}

}  // namespace

// Resetting a form gives every field its default value (DV) with the looks
// that show it, and clears a field without one; the buttons of a group
// follow the value. Radio kids that repeat FT but carry no T are widgets of
// their group, so setting one button sets the group.
#include <map>
#include <set>
#include <string>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/adp/FormField.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/ButtonField.h"
#include "varn/dal/Core.h"
#include "varn/dal/FormFields.h"
#include "varn/dal/PageFormFields.h"

namespace {

using namespace DalTest;
namespace C = ADP::Content;

const std::string kResetWidget = " /Type /Annot /Subtype /Widget /Rect [0 0 20 20] /P 3 0 R";
std::string ResetStates(const std::string& on) { return " /AP << /N << /Off 50 0 R /" + on + " 50 0 R >> >>"; }

class DalFieldResetTest : public DalFixture {
protected:
    DAL::Document& OpenForm()
    {
        DAL::Document& doc = Open(BuildPdf({
            {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 20 0 R 30 0 R]"
                " /DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv 60 0 R >> >> >> >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]"
                " /Annots [10 0 R 11 0 R 12 0 R 13 0 R 21 0 R 22 0 R 31 0 R 32 0 R] >>"},
            {10, "<< /FT /Tx /T (name) /V (Bob) /DV (Jane)" + kResetWidget + " >>"},
            {11, "<< /FT /Ch /Ff 131072 /T (fruit) /Opt [(Apple) (Pear)] /V (Apple) /DV (Pear)" + kResetWidget + " >>"},
            {12, "<< /FT /Tx /T (city) /V (Paris)" + kResetWidget + " >>"},
            {13, "<< /FT /Btn /T (subscribe) /V /Off /DV /Yes /AS /Off" + kResetWidget + ResetStates("Yes") + " >>"},
            // As ReportLab writes a group: the kids repeat FT and have no T.
            {20, "<< /FT /Btn /Ff 49152 /T (size) /V /L /DV /S /Kids [21 0 R 22 0 R] >>"},
            {21, "<< /FT /Btn /Parent 20 0 R /AS /Off" + kResetWidget + ResetStates("S") + " >>"},
            {22, "<< /FT /Btn /Parent 20 0 R /AS /L" + kResetWidget + ResetStates("L") + " >>"},
            // A group without a default.
            {30, "<< /FT /Btn /Ff 49152 /T (colour) /V /B /Kids [31 0 R 32 0 R] >>"},
            {31, "<< /FT /Btn /Parent 30 0 R /AS /Off" + kResetWidget + ResetStates("A") + " >>"},
            {32, "<< /FT /Btn /Parent 30 0 R /AS /B" + kResetWidget + ResetStates("B") + " >>"},
            {50, StreamObject("0 0 1 rg 0 0 20 20 re f", " /Type /XObject /Subtype /Form /BBox [0 0 20 20]")},
            {60, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        }));
        core = doc.GetCore();
        return doc;
    }
    DAL::FieldHandle Field(std::uint64_t number)
    {
        return DAL::FieldHandle(core->GetStore().GetObjectPtr(*Varn::COS::NewObject(Varn::COS::ObjID(number, 0))));
    }
    // V as text: a name, a text string, or "-" for none.
    std::string V(std::uint64_t n)
    {
        const auto& v = Field(n)->value;
        if (const auto name = v.Get<ADP::Name>()) return name->value;
        if (const auto text = v.Get<ADP::TextString>()) return Bast::U16ToU8(text->text);
        return "-";
    }
    std::string AS(std::uint64_t n) { return Field(n)->appearanceState; }
    void TearDown() override
    {
        core.reset();
        DalFixture::TearDown();
    }
    std::shared_ptr<DAL::Core> core;
};

TEST_F(DalFieldResetTest, RadioKidsWithoutNameAreWidgetsOfTheirGroup)
{
    DAL::Document& doc = OpenForm();
    EXPECT_EQ(DAL::GetFormFieldNodeKind(Field(21)), 2);
    EXPECT_EQ(DAL::GetFormFieldNodeKind(Field(13)), 1);
    DAL::FormFieldPairs pairs;
    DAL::EnumTerminalFormFields(*doc.GetPage(1), pairs);
    ASSERT_EQ(pairs.size(), 8u);
    EXPECT_TRUE(pairs[4].field == Field(20) && pairs[5].field == Field(20));
    // The tree's listing agrees: one field named size with both widgets.
    const auto listed = ADP::ListTerminalFields(core->GetCatalog()->acroForm, nullptr);
    std::size_t sizes = 0;
    for (const auto& f : listed)
        if (f.fullName == L"size") sizes += 1 + 10 * f.widgets.size();
    EXPECT_EQ(sizes, 21u);

    // Choosing Small, then Large: the group holds the value, one button on.
    const auto small = std::dynamic_pointer_cast<DAL::RadioButton>(
        DAL::FormField::Create(core, doc.GetPage(1)->GetHandle(), pairs[4].field, pairs[4].widget));
    const auto large = std::dynamic_pointer_cast<DAL::RadioButton>(
        DAL::FormField::Create(core, doc.GetPage(1)->GetHandle(), pairs[5].field, pairs[5].widget));
    ASSERT_TRUE(small && large);
    small->SetChecked(true);
    EXPECT_EQ(V(20) + " " + AS(21) + " " + AS(22) + " " + V(21) + V(22), "S S Off --");
    large->SetChecked(true);
    EXPECT_EQ(V(20) + " " + AS(21) + " " + AS(22) + " " + V(21) + V(22), "L Off L --");
}

TEST_F(DalFieldResetTest, EveryFieldTakesItsDefault)
{
    DAL::Document& doc = OpenForm();
    // As the reset-form action does: every field once, through one widget.
    std::set<const void*> done;
    for (const auto& f : DAL::EnumerateFormFields(*doc.GetPage(1)))
        if (done.insert(f->GetFieldHandle().GetRep()).second) f->Reset(true);
    struct Case {
        std::uint64_t object;
        std::string value;  // V after the reset
        std::string states; // the widgets' AS, joined
    };
    const Case cases[] = {
        {10, "Jane", ""},     {11, "Pear", ""},        {12, "-", ""},
        {13, "Yes", "Yes"},   {20, "S", "S Off"},      {30, "-", "Off Off"},
    };
    const std::map<std::uint64_t, std::vector<std::uint64_t>> widgets = {{13, {13}}, {20, {21, 22}}, {30, {31, 32}}};
    for (const Case& c : cases) {
        EXPECT_EQ(V(c.object), c.value) << c.object;
        std::string states;
        if (const auto it = widgets.find(c.object); it != widgets.end())
            for (const std::uint64_t w : it->second) states += (states.empty() ? "" : " ") + AS(w);
        EXPECT_EQ(states, c.states) << c.object;
    }
    // The looks show the defaults: the text widgets' N streams hold them.
    for (const auto& [n, text] : std::map<std::uint64_t, std::string>{{10, "Jane"}, {11, "Pear"}}) {
        const auto ap = Field(n)->appearance;
        ASSERT_TRUE(ap) << n;
        const auto form = ap->normal.Get<ADP::Stream_XObject_Form>();
        ASSERT_TRUE(form) << n;
        std::string shown;
        for (const auto& op : C::ReadOperators(form->GetData(), 7))
            if (op->GetType() == C::Code::TJ)
                for (const auto& item : static_cast<const C::Operator_TJ&>(*op).Items())
                    if (!item.IsAdjustment()) shown += item.AsStr();
        EXPECT_EQ(shown, text) << n;
    }
}

}  // namespace

#include <map>
#include <string>
#include <vector>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/FormField.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/ChoiceField.h"
#include "varn/dal/Core.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;
namespace C = ADP::Content;

const std::string kChoiceWidget = " /Type /Annot /Subtype /Widget /Rect [0 0 100 40] /P 3 0 R";

class DalChoiceField : public DalFixture {
protected:
    DAL::Document& OpenChoices(const std::map<std::uint64_t, std::string>& fields)
    {
        std::map<std::uint64_t, std::string> objects = {
            {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] /DA (/Helv 10 Tf 0 g)"
                " /DR << /Font << /Helv 40 0 R >> >> >> >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R 12 0 R] >>"},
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
    template <class T>
    std::shared_ptr<T> Make(std::uint64_t n)
    {
        return std::dynamic_pointer_cast<T>(DAL::FormField::Create(core, page, Field(n), Field(n)));
    }
    // The texts of V, joined with "|" ("-" without V).
    std::string V(std::uint64_t n)
    {
        const auto& v = Field(n)->value;
        if (const auto t = v.Get<ADP::TextString>()) return Bast::U16ToU8(t->text);
        if (const auto list = v.Get<ADP::Dictionary_InteractiveForm_Field::TextList>()) {
            std::string out = "[";
            for (std::size_t i = 0; i < list->items.size(); ++i) out += (i ? "|" : "") + Bast::U16ToU8(list->items[i]->text);
            return out + "]";
        }
        return "-";
    }
    std::vector<std::int32_t> I(std::uint64_t n) { return Field(n)->selected; }
    // The highlight bands (re after the highlight rg) of the normal stream.
    std::vector<double> BandTops(std::uint64_t n)
    {
        const auto f = Field(n)->appearance->normal.Get<ADP::Stream_XObject_Form>();
        const C::Operators ops = C::ReadOperators(f->GetData(), 7);
        std::vector<double> out;
        bool band = false;
        for (const auto& op : ops) {
            if (op->GetType() == C::Code::rg) band = true;
            else if (op->GetType() == C::Code::re && band) {
                const auto v = static_cast<const C::Operator_re&>(*op).Values();
                out.push_back(v[1] + v[3]);
                band = false;
            }
        }
        return out;
    }
    std::string Shown(std::uint64_t n)
    {
        const auto f = Field(n)->appearance->normal.Get<ADP::Stream_XObject_Form>();
        std::string out;
        for (const auto& op : C::ReadOperators(f->GetData(), 7))
            if (op->GetType() == C::Code::TJ)
                for (const auto& item : static_cast<const C::Operator_TJ&>(*op).Items())
                    if (!item.IsAdjustment()) out += item.AsStr() + ";";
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

TEST_F(DalChoiceField, ComboOptionsSelectionAndLook)
{
    OpenChoices({
        {10, "<< /FT /Ch /Ff 131072 /T (c) /Opt [(a) [(x) (Ex)] [(1) (2) (3)] (b)] /DV (b)" + kChoiceWidget + " >>"},
        {11, "<< /FT /Ch /Ff 393216 /T (e) /Opt [(a)] /V (zz)" + kChoiceWidget + " >>"},
    });
    const auto combo = Make<DAL::ComboBox>(10);
    const auto options = combo->GetOptions();
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[1].displayText, L"Ex");
    EXPECT_EQ(combo->GetSelection().index, 2);  // no V: the default b
    combo->SetSelection({1, 1, {}});
    EXPECT_EQ(V(10), "x");  // the export value, as text
    EXPECT_EQ(Shown(10), "Ex;");
    EXPECT_FALSE(combo->GetDefaultAppStm(0));
    std::wstring data1;
    EXPECT_EQ(CodeOf([&] { combo->SetSelection({1, -1, {}}); }, &data1), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(data1, L"4294967295");
    EXPECT_EQ(CodeOf([&] { combo->SetSelection({2, -1, L"free"}); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    combo->Reset(true);
    EXPECT_EQ(V(10), "b");  // the default becomes the value
    EXPECT_TRUE(combo->GetDefaultAppStm(0));
    const auto edit = Make<DAL::ComboBox>(11);
    EXPECT_EQ(edit->GetSelection().kind, 2);
    edit->SetFlag(DAL::FormField::Edit, false);  // drops the free text
    EXPECT_EQ(V(11), "-");
}

// The value is looked up the Parent chain: the nearest dictionary that
// holds it, as a text or a one-entry array, decides, so the field's own
// value wins over an inherited one in either form; an array of another
// length gives no value, no value gives the default, and a value no option
// exports is free text only with Edit and at least one option. HasValue
// counts texts and one-entry arrays of V, then of DV. A field merged with a
// widget that lacks the widget entries fails every read, HasValue too.
TEST_F(DalChoiceField, ComboValueUpTheChainAndHasValue)
{
    const struct {
        const char* parent;  // entries of the parent field besides FT, T and Kids
        const char* field;   // entries of the field itself besides T, Parent and Opt
        const char* opt;
        std::int32_t kind, index;
        const wchar_t* text;
        bool hasValue;
        bool loose = false;  // the field has no widget entries
    } cases[] = {
        {"/Ff 131072", "/V (b)", "[(a) (b) (c)]", 1, 1, L"", true},
        {"/Ff 131072 /V [(c)]", "/V (a)", "[(a) (b) (c)]", 1, 0, L"", true},
        {"/Ff 131072 /V [(c)]", "", "[(a) (b) (c)]", 1, 2, L"", true},
        {"/Ff 131072 /V [(a) (b)]", "/V (c)", "[(a) (b) (c)]", 1, 2, L"", true},
        {"/Ff 131072 /V [(c)]", "/V (zz)", "[(a) (b) (c)]", 0, -1, L"", true},
        {"/Ff 131072 /DV [(c)]", "/DV (b)", "[(a) (b) (c)]", 1, 1, L"", true},
        {"/Ff 131072", "/V [(a) (b)]", "[(a) (b) (c)]", 0, -1, L"", false},
        {"/Ff 131072 /V (b)", "/V [(a) (b)]", "[(a) (b) (c)]", 0, -1, L"", true},
        {"/Ff 131072", "/DV (c)", "[(a) (b) (c)]", 1, 2, L"", true},
        {"/Ff 131072 /DV (b)", "", "[(a) (b) (c)]", 1, 1, L"", true},
        {"/Ff 131072", "", "[(a) (b) (c)]", 0, -1, L"", false},
        {"/Ff 131072", "/V (zz)", "[(a) (b) (c)]", 0, -1, L"", true},
        {"/Ff 393216", "/V (zz)", "[(a) (b) (c)]", 2, -1, L"zz", true},
        {"/Ff 393216", "/V (zz)", "[]", 0, -1, L"", true},
        {"/Ff 131072", "/V (b)", "[(a) (b) (c)]", 0, -1, L"", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.parent) + " | " + c.field + " | " + c.opt);
        OpenChoices({
            {20, std::string("<< /FT /Ch /T (p) /Kids [10 0 R] ") + c.parent + " >>"},
            {10, std::string("<< /T (f) /Parent 20 0 R /Opt ") + c.opt + " " + c.field +
                     (c.loose ? "" : kChoiceWidget) + " >>"},
        });
        if (c.loose) {
            const auto loose = std::make_shared<DAL::ComboBox>(core, page, Field(10), Field(10));
            EXPECT_EQ(CodeOf([&] { loose->HasValue(); }), "Varn::ERR_INCONSISTENCY");
            EXPECT_EQ(CodeOf([&] { loose->GetSelection(); }), "Varn::ERR_INCONSISTENCY");
            page.Reset();
            core.reset();
            docs.clear();
            continue;
        }
        const auto combo = Make<DAL::ComboBox>(10);
        ASSERT_TRUE(combo);
        const DAL::ComboBox::Selection s = combo->GetSelection();
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.index, c.index);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(combo->HasValue(), c.hasValue);
        page.Reset();
        core.reset();
        docs.clear();
    }
}

// A selection set on a field whose ancestor holds V as an array is written
// on the field itself and read back from there, as its look shows it; the
// ancestor keeps its own value.
TEST_F(DalChoiceField, ComboSelectionUnderAnInheritedArrayReadsBackAsSet)
{
    OpenChoices({
        {20, "<< /FT /Ch /Ff 131072 /T (p) /V [(c)] /Kids [10 0 R] >>"},
        {10, "<< /T (f) /Parent 20 0 R /Opt [(a) (b) (c)]" + kChoiceWidget + " >>"},
    });
    const auto combo = Make<DAL::ComboBox>(10);
    EXPECT_EQ(combo->GetSelection().index, 2);
    combo->SetSelection({1, 1, {}});
    EXPECT_EQ(V(10), "b");
    EXPECT_EQ(V(20), "[c]");
    EXPECT_EQ(Shown(10), "b;");
    EXPECT_EQ(combo->GetSelection(), (DAL::ComboBox::Selection{1, 1, {}}));
    combo->SetSelection({1, 0, {}});
    EXPECT_EQ(V(10), "a");
    EXPECT_EQ(Shown(10), "a;");
    EXPECT_EQ(combo->GetSelection().index, 0);
}

// A reset of one field only clears the value up its chain and gives the
// other kids of an ancestor that held it a copy of their own, so they go on
// showing it; a kid with a value of its own keeps that value. The reset of
// every field that shares the value gives no copies.
TEST_F(DalChoiceField, ComboResetOfOneFieldCopiesTheSharedValueToItsSiblings)
{
    OpenChoices({
        {20, "<< /FT /Ch /Ff 131072 /T (p) /V (b) /Kids [10 0 R 11 0 R 12 0 R] >>"},
        {10, "<< /T (f) /Parent 20 0 R /Opt [(a) (b)] /V (a) /I [0]" + kChoiceWidget + " >>"},
        {11, "<< /T (g) /Parent 20 0 R /Opt [(a) (b)]" + kChoiceWidget + " >>"},
        {12, "<< /T (h) /Parent 20 0 R /Opt [(a) (b)] /V (a)" + kChoiceWidget + " >>"},
    });
    Make<DAL::ComboBox>(10)->Reset(false);
    EXPECT_EQ(V(10), "-");
    EXPECT_TRUE(I(10).empty());
    EXPECT_EQ(V(20), "-");
    EXPECT_EQ(V(11), "b");
    EXPECT_EQ(V(12), "a");
    const auto sibling = Make<DAL::ComboBox>(11);
    EXPECT_EQ(sibling->GetSelection().index, 1);
    sibling->Reset(true);
    EXPECT_EQ(V(11), "-");
    EXPECT_EQ(V(12), "a");
    EXPECT_EQ(sibling->GetSelection().kind, 0);
}

// Options: with Sort they are listed by export value while Opt keeps its
// stored order; setting the same list writes nothing, another list writes
// every entry as a pair and resets the field; the default may be changed on
// a read-only field.
TEST_F(DalChoiceField, ComboOptionsSortAndDefault)
{
    DAL::Document& doc = OpenChoices({
        {10, "<< /FT /Ch /Ff 131072 /T (c) /Opt [(c) (a) (b)] /V (b)" + kChoiceWidget + " >>"},
        {11, "<< /FT /Ch /Ff 131073 /T (r) /Opt [(a) (b)] /DV (b)" + kChoiceWidget + " >>"},
    });
    // What a copy of the document holds (the document stays on its own bytes).
    const auto saved = [&] {
        std::string out;
        doc.SaveCopyTo(std::make_shared<IO::StringBuffer>(out), nullptr);
        return out;
    };
    const auto combo = Make<DAL::ComboBox>(10);
    EXPECT_EQ(combo->GetSelection().index, 2);
    combo->SetFlag(DAL::FormField::Sort, true);
    const auto sorted = combo->GetOptions();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].exportValue, L"a");
    EXPECT_EQ(sorted[2].exportValue, L"c");
    EXPECT_EQ(combo->GetSelection().index, 1);
    combo->SetOptions(sorted);
    EXPECT_EQ(V(10), "b") << "the same list changes nothing";
    EXPECT_NE(saved().find("/Opt [ (c) (a) (b) ]"), std::string::npos);

    combo->SetOptions({{L"x", L"Ex", true}, {L"a", L"", false}});
    EXPECT_NE(saved().find("/Opt [ [ (a) (a) ] [ (x) (Ex) ] ]"), std::string::npos);
    EXPECT_EQ(combo->GetSelection().kind, 0) << "reset: no default";
    combo->SetDefaultSelection(1);
    EXPECT_EQ(combo->GetSelection().index, 1);
    EXPECT_EQ(combo->GetDefaultSelection(), 1);
    Bast::Errors e;
    EXPECT_EQ(CodeOf([&] { combo->SetDefaultSelection(2); }, &e), "Varn::ERR_WRONG_PARAM");
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.back().Data1, L"2");
    EXPECT_EQ(e.back().Data2, L"2");

    const auto readOnly = Make<DAL::ComboBox>(11);
    EXPECT_EQ(CodeOf([&] { readOnly->SetSelection({1, 0, {}}); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    readOnly->SetDefaultSelection(0xFFFFFFFFu);
    EXPECT_EQ(readOnly->GetDefaultSelection(), -1);
    EXPECT_FALSE(readOnly->HasValue());
    EXPECT_EQ(CodeOf([&] { combo->SetSelection({3, 0, {}}); }), "Varn::ERR_WRONG_PARAM");
}

TEST_F(DalChoiceField, SortedListWritesStoredPositionsInI)
{
    OpenChoices({
        {10, "<< /FT /Ch /Ff 2621440 /T (s) /Opt [(c) (a) (b)]" + kChoiceWidget + " >>"},
    });
    const auto list = Make<DAL::ListBox>(10);
    const auto options = list->GetOptions();
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0].exportValue, L"a");
    list->SetSelection({2, 0});  // sorted indices: c and a
    EXPECT_EQ(V(10), "[a|c]");
    EXPECT_EQ(I(10), (std::vector<std::int32_t>{0, 1}));  // c is Opt 0, a is Opt 1
    EXPECT_EQ(list->GetSelection(), (DAL::ListBox::Selection{0, 2}));
    EXPECT_EQ(CodeOf([&] { list->SetSelection({1, 1}); }), "Varn::ERR_WRONG_PARAM");
}

TEST_F(DalChoiceField, SharedExportValuesReadAsTheLowestOption)
{
    OpenChoices({
        {10, "<< /FT /Ch /T (d) /Opt [(a) (b) (c) (b)] /V (b)" + kChoiceWidget + " >>"},
        {11, "<< /FT /Ch /Ff 2097152 /T (m) /Opt [(a) (b) (c) (b)] /V (b)" + kChoiceWidget + " >>"},
    });
    const auto single = Make<DAL::ListBox>(10);
    EXPECT_EQ(single->GetSelection(), (DAL::ListBox::Selection{1}));
    EXPECT_FALSE(core->GetFieldWarnings().empty());
    single->SetSelection({2});
    EXPECT_EQ(V(10), "[c]");
    const auto multi = Make<DAL::ListBox>(11);
    EXPECT_EQ(multi->GetSelection(), (DAL::ListBox::Selection{1, 3}));
    multi->SetFlag(DAL::FormField::MultiSelect, false);  // keeps the lowest
    EXPECT_EQ(multi->GetSelection(), (DAL::ListBox::Selection{1}));
    EXPECT_EQ(I(11), (std::vector<std::int32_t>{1}));
}

TEST_F(DalChoiceField, ListLooksShowTheRowsFromTheTopIndex)
{
    // 40 high with border 1 and size 10: 3 rows of 12 fit.
    std::string opts;
    for (int i = 0; i < 1000; ++i) opts += "(o" + std::to_string(i) + ") ";
    OpenChoices({
        {10, "<< /FT /Ch /T (t) /Opt [" + opts + "] /TI 5" + kChoiceWidget + " >>"},
        {11, "<< /FT /Ch /Ff 1 /T (ro) /Opt [(a) (b)] /V (a)" + kChoiceWidget + " >>"},
    });
    const auto list = Make<DAL::ListBox>(10);
    EXPECT_EQ(list->GetVisibleRows(), 3u);
    list->SetSelection({6});
    EXPECT_EQ(Shown(10), "o5;o6;o7;");  // from TI, only what fits
    EXPECT_EQ(BandTops(10).size(), 1u);
    EXPECT_FALSE(list->GetDefaultAppStm(0));  // the default selects nothing
    list->SetSelection({900});  // outside the rows: TI follows
    EXPECT_EQ(Field(10)->topIndex, 900);
    EXPECT_EQ(Shown(10), "o900;o901;o902;");
    EXPECT_EQ(BandTops(10).size(), 1u);
    // A read-only list refuses a selection but resets.
    const auto ro = Make<DAL::ListBox>(11);
    EXPECT_EQ(CodeOf([&] { ro->SetSelection({1}); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    const auto combo = std::dynamic_pointer_cast<DAL::ComboBox>(DAL::FormField::Create(core, page, Field(11), Field(11)));
    EXPECT_FALSE(combo);  // no Combo flag: a list box
    ro->Reset(true);
    EXPECT_EQ(V(11), "-");
    EXPECT_EQ(ro->GetDefaultAppStm(1).GetRep(), Field(11)->appearance->rollover.Get<ADP::Stream_XObject_Form>().GetRep());
}

// How a list box reads its value: V in array form anywhere up the chain
// before a text, I only when it fits V, every option that exports a value,
// nothing for a value no option exports, and the option order of Sort.
TEST_F(DalChoiceField, ListSelectionReadsArrayFirstIAndSharedValues)
{
    const std::string abc = " /Opt [(a) (b) (c)]";
    const std::string multi = " /Ff 2097152";
    OpenChoices({
        {10, "<< /FT /Ch /T (n)" + abc + kChoiceWidget + " >>"},
        {11, "<< /FT /Ch /T (d)" + abc + " /DV (b)" + kChoiceWidget + " >>"},
        {12, "<< /Parent 50 0 R /T (t)" + abc + " /V (b)" + kChoiceWidget + " >>"},
        {50, "<< /FT /Ch /T (p) /V [(c)] /Kids [12 0 R] >>"},
        {13, "<< /FT /Ch /T (i1)" + multi + abc + " /V [(b) (c)] /I [1 2]" + kChoiceWidget + " >>"},
        {14, "<< /FT /Ch /T (i2)" + multi + abc + " /V [(b) (c)] /I [2 1]" + kChoiceWidget + " >>"},
        {15, "<< /FT /Ch /T (i3)" + multi + abc + " /V [(b) (c)] /I [1]" + kChoiceWidget + " >>"},
        {16, "<< /FT /Ch /T (i4)" + multi + abc + " /V [(b) (c)] /I [1 7]" + kChoiceWidget + " >>"},
        {17, "<< /FT /Ch /T (zz)" + abc + " /V (zz) /DV (a)" + kChoiceWidget + " >>"},
        {18, "<< /FT /Ch /T (sh)" + multi + " /Opt [(a) (b) (c) (a)] /V (a)" + kChoiceWidget + " >>"},
        {19, "<< /FT /Ch /T (no) /V (a)" + kChoiceWidget + " >>"},
        {21, "<< /FT /Ch /T (so) /Ff 524288 /Opt [(c) (a) (b)] /V (b)" + kChoiceWidget + " >>"},
        // I picks one of two options that export the same value.
        {22, "<< /FT /Ch /T (ip)" + multi + " /Opt [(a) (b) (a)] /V [(a)] /I [2]" + kChoiceWidget + " >>"},
    });
    const std::pair<std::uint64_t, DAL::ListBox::Selection> cases[] = {
        {10, {}},     {11, {1}},    {12, {2}},    {13, {1, 2}}, {14, {1, 2}}, {15, {1, 2}}, {16, {1, 2}},
        {17, {}},     {18, {0, 3}}, {19, {}},     {21, {1}},    {22, {2}},
    };
    for (const auto& [n, want] : cases) EXPECT_EQ(Make<DAL::ListBox>(n)->GetSelection(), want) << n;
    EXPECT_EQ(Make<DAL::ListBox>(11)->GetDefaultSelection(), (DAL::ListBox::Selection{1}));
    EXPECT_EQ(Make<DAL::ListBox>(10)->GetDefaultSelection(), DAL::ListBox::Selection{});
}

// A list of many options with as many selected: reading the selection (by
// I, and by the values when I is off by one), checking a selection of them
// all and finding a repeated index take work in step with the size, not with
// its square.
TEST_F(DalChoiceField, ManySelectedOptionsStayWithinBudget)
{
    constexpr std::uint32_t kCount = 60000;
    std::string opt, values, positions;
    for (std::uint32_t i = 0; i < kCount; ++i) {
        opt += "(o" + std::to_string(i) + ") ";
        values += "(o" + std::to_string(kCount - 1 - i) + ") ";
        positions += std::to_string(i) + " ";
    }
    const std::string multi = " /Ff 2097152 /Opt [" + opt + "] /V [" + values + "]";
    std::string same;
    for (std::uint32_t i = 0; i < kCount; ++i) same += "(a) ";
    OpenChoices({
        {10, "<< /FT /Ch /T (byI)" + multi + " /I [" + positions + "]" + kChoiceWidget + " >>"},
        {11, "<< /FT /Ch /T (byV)" + multi + " /I [" + positions + "0]" + kChoiceWidget + " >>"},
        // Every option exports the same value, and V names it as often: each
        // value would select every option.
        {12, "<< /FT /Ch /T (same) /Ff 2097152 /Opt [" + same + "] /V [" + same + "]" + kChoiceWidget + " >>"},
        {13, "<< /FT /Ch /T (rep) /Ff 2097152 /Opt [(a) (b) (c)] /V [(a) (a)]" + kChoiceWidget + " >>"},
    });
    const Tavro::Test::Limits limits{256ull << 20, 5};
    for (const std::uint64_t n : {10u, 11u}) {
        const Tavro::Test::ChildResult r = Tavro::Test::RunLimited(
            [&] {
                const auto list = Make<DAL::ListBox>(n);
                const DAL::ListBox::Selection got = list->GetSelection();
                if (got.size() != kCount || got.front() != 0 || got.back() != kCount - 1) return 1;
                // The same selection in another order: checked, then nothing to write.
                DAL::ListBox::Selection all(got.rbegin(), got.rend());
                list->SetSelection(all);
                // A repeat far apart: the first position that has a later twin.
                all.push_back(all[5]);
                std::wstring data1;
                Corvane::Bast::Errors e;
                if (CodeOf([&] { list->SetSelection(all); }, &e) != kWrongParam) return 2;
                if (e.back().Data1 != L"5" || e.back().Data2 != Bast::ToWStr(static_cast<unsigned>(kCount)) ||
                    e.back().Data3 != Bast::ToWStr(static_cast<unsigned>(all[5])))
                    return 3;
                return 0;
            },
            limits);
        EXPECT_TRUE(r.WithinLimits(limits)) << n << ": " << r.Describe();
    }
    const Tavro::Test::ChildResult r = Tavro::Test::RunLimited(
        [&] { return Make<DAL::ListBox>(12)->GetSelection().empty() ? 0 : 1; }, limits);
    EXPECT_TRUE(r.WithinLimits(limits)) << r.Describe();
    // Repeats that stay within the list's size are kept.
    EXPECT_EQ(Make<DAL::ListBox>(13)->GetSelection(), (DAL::ListBox::Selection{0, 0}));
}

// Setting a selection: checks before any change, V and I written on the
// field's own dictionary, nothing written for the selection it has, and the
// default set on a read-only field, which then shows it.
TEST_F(DalChoiceField, ListSelectionIsCheckedThenWrittenAsVAndI)
{
    const std::string abc = " /Opt [(a) (b) (c)]";
    OpenChoices({
        {10, "<< /FT /Ch /T (m) /Ff 2097152" + abc + " /DV [(b)]" + kChoiceWidget + " >>"},
        {11, "<< /FT /Ch /T (s)" + abc + kChoiceWidget + " >>"},
        {12, "<< /FT /Ch /T (ro) /Ff 1" + abc + " /V (a)" + kChoiceWidget + " >>"},
    });
    const auto multi = Make<DAL::ListBox>(10);
    multi->SetSelection({2, 0});
    EXPECT_EQ(V(10), "[a|c]");
    EXPECT_EQ(I(10), (std::vector<std::int32_t>{0, 2}));
    ASSERT_TRUE(Field(10)->appearance);
    EXPECT_EQ(BandTops(10).size(), 2u);
    // The selection it has, in another order: nothing written, no new look.
    Field(10)->appearance = {};
    multi->SetSelection({0, 2});
    EXPECT_FALSE(Field(10)->appearance);
    // Empty: V and I go, the default shows through.
    multi->SetSelection({});
    EXPECT_EQ(V(10), "-");
    EXPECT_TRUE(I(10).empty());
    ASSERT_TRUE(Field(10)->appearance);
    EXPECT_TRUE(BandTops(10).empty());
    EXPECT_EQ(multi->GetSelection(), (DAL::ListBox::Selection{1}));

    struct Bad {
        std::uint64_t field;
        DAL::ListBox::Selection selection;
        const char* code;
        std::vector<std::wstring> data;
    } const bad[] = {
        {10, {1, 1}, "Varn::ERR_WRONG_PARAM", {L"0", L"1", L"1"}},
        {10, {5}, "Varn::ERR_WRONG_PARAM", {L"0", L"5", L"3"}},
        {10, {0, 2, 0}, "Varn::ERR_WRONG_PARAM", {L"0", L"2", L"0"}},
        {11, {0, 1}, "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION", {L"", L"", L""}},
        {12, {1}, "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION", {L"", L"", L""}},
    };
    for (const Bad& b : bad) {
        const auto list = Make<DAL::ListBox>(b.field);
        const std::string before = V(b.field);
        Bast::Errors raised;
        EXPECT_EQ(CodeOf([&] { list->SetSelection(b.selection); }, &raised), b.code) << b.field;
        ASSERT_FALSE(raised.empty());
        EXPECT_EQ((std::vector<std::wstring>{raised.back().Data1, raised.back().Data2, raised.back().Data3}), b.data)
            << b.field;
        EXPECT_STREQ(raised.back().function, "Corvane::Varn::DAL::ListBox::SetSelection");
        EXPECT_EQ(V(b.field), before);
        if (b.field == 12) continue;  // the default has no read-only test
        EXPECT_EQ(CodeOf([&] { list->SetDefaultSelection(b.selection); }, &raised), b.code) << b.field;
        EXPECT_STREQ(raised.back().function, "Corvane::Varn::DAL::ListBox::SetDefaultSelection");
    }

    // The default of a read-only field is set, and the field resets to it.
    const auto ro = Make<DAL::ListBox>(12);
    ro->SetDefaultSelection({1});
    const auto dv = Field(12)->defaultValue.Get<ADP::Dictionary_InteractiveForm_Field::TextList>();
    ASSERT_TRUE(dv);
    ASSERT_EQ(dv->items.size(), 1u);
    EXPECT_EQ(dv->items[0]->text, L"b");
    EXPECT_EQ(ro->GetSelection(), (DAL::ListBox::Selection{1}));
    EXPECT_TRUE(I(12).empty());
}

// Resetting one kid of a parent that holds the value gives the other kids
// copies, so they keep their selection; resetting for every field that
// shares the value leaves them none. Turning Sort on changes only Ff.
TEST_F(DalChoiceField, ListResetCopiesTheSharedValueAndSortChangesOnlyFf)
{
    const std::string abc = " /Opt [(a) (b) (c)]";
    const std::string kid = abc + kChoiceWidget;
    OpenChoices({
        {60, "<< /FT /Ch /T (p) /V [(b)] /Kids [61 0 R 62 0 R 63 0 R] >>"},
        {61, "<< /Parent 60 0 R /T (x) /DV (a)" + kid + " >>"},
        {62, "<< /Parent 60 0 R /T (y)" + kid + " >>"},
        {63, "<< /Parent 60 0 R /T (z)" + kid + " >>"},
        {70, "<< /FT /Ch /T (q) /V [(c)] /Kids [71 0 R 72 0 R] >>"},
        {71, "<< /Parent 70 0 R /T (x)" + kid + " >>"},
        {72, "<< /Parent 70 0 R /T (y)" + kid + " >>"},
        {80, "<< /FT /Ch /T (u) /Opt [(c) (a) (b)] /V (a)" + kChoiceWidget + " >>"},
    });
    Make<DAL::ListBox>(61)->Reset(false);
    EXPECT_EQ(V(60), "-");
    EXPECT_EQ(Make<DAL::ListBox>(61)->GetSelection(), (DAL::ListBox::Selection{0}));
    for (const std::uint64_t n : {62u, 63u}) {
        EXPECT_EQ(V(n), "[b]") << n;
        EXPECT_EQ(Make<DAL::ListBox>(n)->GetSelection(), (DAL::ListBox::Selection{1})) << n;
    }
    Make<DAL::ListBox>(71)->Reset(true);
    EXPECT_EQ(V(70), "-");
    EXPECT_EQ(V(72), "-");
    EXPECT_EQ(Make<DAL::ListBox>(72)->GetSelection(), DAL::ListBox::Selection{});

    const auto unsorted = Make<DAL::ListBox>(80);
    EXPECT_EQ(unsorted->GetSelection(), (DAL::ListBox::Selection{1}));
    Field(80)->appearance = {};
    unsorted->SetFlag(DAL::FormField::Sort, true);
    EXPECT_EQ(Field(80)->flags->value, 0x80000);
    EXPECT_FALSE(Field(80)->appearance);  // no new look
    std::vector<std::wstring> stored;
    for (const auto& o : DAL::FormField::ReadOptions(Field(80))) stored.push_back(o.exportValue);
    EXPECT_EQ(stored, (std::vector<std::wstring>{L"c", L"a", L"b"}));  // Opt as stored
    std::vector<std::wstring> listed;
    for (const auto& o : unsorted->GetOptions()) listed.push_back(o.exportValue);
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(unsorted->GetSelection(), (DAL::ListBox::Selection{0}));
}

// HasValue counts V and DV in either form and of any length, and checks the
// field first as every member does.
TEST_F(DalChoiceField, ListHasValueCountsEveryFormAndValidatesFirst)
{
    const std::string abc = " /Opt [(a) (b) (c)]";
    OpenChoices({
        {10, "<< /FT /Ch /T (d)" + abc + " /DV (b)" + kChoiceWidget + " >>"},
        {11, "<< /FT /Ch /T (e)" + abc + " /DV []" + kChoiceWidget + " >>"},
        {12, "<< /FT /Ch /T (v) /Ff 2097152" + abc + " /V [(a) (b)]" + kChoiceWidget + " >>"},
        {13, "<< /FT /Ch /T (n)" + abc + kChoiceWidget + " >>"},
        {14, "<< /Parent 15 0 R /T (k)" + abc + kChoiceWidget + " >>"},
        {15, "<< /FT /Ch /T (p) /V (c) /Kids [14 0 R] >>"},
        // Merged field and widget without widget entries.
        {16, "<< /FT /Ch /T (w)" + abc + " /V (a) >>"},
    });
    const std::pair<std::uint64_t, bool> cases[] = {{10, true}, {11, true}, {12, true}, {13, false}, {14, true}};
    for (const auto& [n, want] : cases) EXPECT_EQ(Make<DAL::ListBox>(n)->HasValue(), want) << n;
    const auto loose = std::make_shared<DAL::ListBox>(core, page, Field(16), Field(16));
    EXPECT_EQ(CodeOf([&] { loose->HasValue(); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(CodeOf([&] { loose->GetSelection(); }), "Varn::ERR_INCONSISTENCY");
}

}  // namespace

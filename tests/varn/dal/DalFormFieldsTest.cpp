#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/dal/FormFields.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;

class DalFormFields : public DalFixture {
protected:
    DAL::FieldHandle Field(DAL::Document& doc, std::uint64_t number)
    {
        return DAL::FieldHandle(doc.GetCore()->GetStore().GetObjectPtr(*Varn::COS::NewObject(Varn::COS::ObjID(number, 0))));
    }
};

TEST_F(DalFormFields, KindsAndTerminalFields)
{
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 20 0 R] >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
        {10, "<< /FT /Tx /T (a) /Type /Annot /Subtype /Widget /Rect [0 0 1 1] >>"},
        {11, "<< /FT /Btn /T (r) /Kids [12 0 R 13 0 R 14 0 R] >>"},
        {12, "<< /Parent 11 0 R /Type /Annot /Subtype /Widget /AS /Off >>"},
        {13, "<< /Parent 11 0 R /Type /Annot /Subtype /Widget /AA << >> >>"},
        {14, "<< /Parent 11 0 R /Type /Annot /Subtype /Widget >>"},
        // A merged field and widget whose sibling is a pure widget counts as a widget.
        {20, "<< /FT /Tx /T (m) /Kids [21 0 R 22 0 R] >>"},
        {21, "<< /Parent 20 0 R /T (x) /Type /Annot /Subtype /Widget >>"},
        {22, "<< /Parent 20 0 R /Type /Annot /Subtype /Widget >>"},
        // A Kids chain back to its start.
        {30, "<< /T (c) /Kids [31 0 R] >>"},
        {31, "<< /T (d) /Parent 30 0 R /Kids [30 0 R] >>"},
        {40, "<< /FT /Tx /T (e) /Kids [] >>"},
    }));
    EXPECT_EQ(DAL::GetFormFieldNodeKind(Field(doc, 10)), 1);
    EXPECT_EQ(DAL::GetFormFieldNodeKind(Field(doc, 11)), 0);
    EXPECT_EQ(DAL::GetFormFieldNodeKind(Field(doc, 13)), 2);
    EXPECT_EQ(DAL::GetFormFieldNodeKind(Field(doc, 21)), 2);
    EXPECT_TRUE(DAL::FormFieldEntriesMissing(Field(doc, 13)));
    EXPECT_FALSE(DAL::FormFieldEntriesMissing(Field(doc, 21)));

    DAL::FieldList fields;
    doc.GetCore()->EnumTerminalFormFields(fields);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_TRUE(fields[0].first == Field(doc, 10));
    EXPECT_EQ(fields[0].second, 1);
    EXPECT_TRUE(fields[1].first == Field(doc, 11));
    EXPECT_EQ(fields[1].second, 0);
    EXPECT_TRUE(fields[2].first == Field(doc, 20));
    EXPECT_EQ(fields[2].second, 0);

    DAL::FieldList widgets;
    DAL::EnumTerminalFormChildWidgets(Field(doc, 11), widgets);
    ASSERT_EQ(widgets.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(widgets[i].first == Field(doc, 12 + i));
        EXPECT_EQ(widgets[i].second, 2);
    }
    DAL::FieldList out;
    EXPECT_EQ(CodeOf([&] { DAL::EnumTerminalFormChildFields(Field(doc, 21), out); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { DAL::EnumTerminalFormChildFields(Field(doc, 30), out); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(CodeOf([&] { DAL::EnumTerminalFormChildFields(Field(doc, 40), out); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(CodeOf([&] { DAL::FormFieldEntriesMissing({}); }), "Varn::ERR_WRONG_PARAM");
}

// The kind of each dictionary decides what the walks make of its tree: a
// merged field and widget beside no pure widget is a field of its own, a
// widget first among field kids is a broken tree, a widget reached among
// field kids is no field, and what was listed before a fault stays listed.
TEST_F(DalFormFields, WalksFollowEachKidsKind)
{
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
        {50, "<< /FT /Tx /T (p) /Kids [51 0 R 52 0 R] >>"},
        {51, "<< /Parent 50 0 R /T (x) /Type /Annot /Subtype /Widget >>"},
        {52, "<< /Parent 50 0 R /T (y) /Type /Annot /Subtype /Widget >>"},
        {60, "<< /T (bare) >>"},
        {70, "<< /FT /Tx /T (w) /Kids [71 0 R 72 0 R] >>"},
        {71, "<< /Parent 70 0 R /Type /Annot /Subtype /Widget >>"},
        {72, "<< /Parent 70 0 R /T (f) /Kids [73 0 R] >>"},
        {73, "<< /Parent 72 0 R /Type /Annot /Subtype /Widget >>"},
        {80, "<< /FT /Tx /T (v) /Kids [81 0 R 82 0 R] >>"},
        {81, "<< /Parent 80 0 R /T (g) /Kids [83 0 R] >>"},
        {82, "<< /Parent 80 0 R /Type /Annot /Subtype /Widget >>"},
        {83, "<< /Parent 81 0 R /Type /Annot /Subtype /Widget >>"},
        // Radio kids that carry their own default appearance stay widgets
        // of the group.
        {90, "<< /FT /Btn /Ff 32768 /T (r) /Kids [91 0 R 92 0 R] >>"},
        {91, "<< /Parent 90 0 R /Type /Annot /Subtype /Widget /DA (/ZaDb 0 Tf 0 g) >>"},
        {92, "<< /Parent 90 0 R /Type /Annot /Subtype /Widget /DA (/ZaDb 0 Tf 0 g) >>"},
        // DA is a field entry of its own (the kids above are widgets for want of T).
        {93, "<< /Parent 90 0 R /DA (/Helv 0 Tf 0 g) >>"},
        // Kids entries that name no dictionary: a widget group's later kid,
        // and the first kid of a field.
        {100, "<< /FT /Btn /T (e) /Kids [101 0 R null] >>"},
        {101, "<< /Parent 100 0 R /Type /Annot /Subtype /Widget >>"},
        {110, "<< /FT /Tx /T (n) /Kids [null 111 0 R] >>"},
        {111, "<< /Parent 110 0 R /Type /Annot /Subtype /Widget >>"},
        // A merged field and widget without Parent is a field of its own,
        // whatever its siblings are.
        {130, "<< /FT /Tx /T (o) /Kids [131 0 R 132 0 R] >>"},
        {131, "<< /FT /Tx /T (a) /Type /Annot /Subtype /Widget >>"},
        {132, "<< /Parent 130 0 R /Type /Annot /Subtype /Widget >>"},
    }));
    const struct {
        std::uint64_t object;
        int kind;
        bool entriesMissing;
    } kinds[] = {{50, 0, false}, {51, 1, false}, {60, 0, true}, {71, 2, true}, {72, 0, false},
                 {81, 0, false}, {82, 2, true},  {91, 2, false},
                 {93, 0, false}};
    for (const auto& k : kinds) {
        EXPECT_EQ(DAL::GetFormFieldNodeKind(Field(doc, k.object)), k.kind) << k.object;
        EXPECT_EQ(DAL::FormFieldEntriesMissing(Field(doc, k.object)), k.entriesMissing) << k.object;
    }

    using Listed = std::vector<std::pair<std::uint64_t, int>>;
    const struct {
        std::uint64_t start;
        bool widgets;
        const char* code;
        Listed listed;
    } walks[] = {
        {50, false, "none", {{51, 1}, {52, 1}}},
        {50, true, "none", {{51, 1}, {52, 1}}},
        {90, false, "none", {{90, 0}}},
        {90, true, "none", {{91, 2}, {92, 2}}},
        {60, false, "Varn::ERR_PDF_STRUCTURE", {}},
        {70, false, "Varn::ERR_PDF_STRUCTURE", {}},
        {70, true, "Varn::ERR_PDF_STRUCTURE", {{71, 2}}},
        {80, false, "Varn::ERR_WRONG_PARAM", {{81, 0}}},
        {80, true, "Varn::ERR_WRONG_PARAM", {{83, 2}}},
        {100, false, "Varn::ERR_MM_GENERAL_FAILURE", {}},
        {100, true, "Varn::ERR_MM_GENERAL_FAILURE", {{101, 2}}},
        {110, true, "Varn::ERR_MM_GENERAL_FAILURE", {}},
        {130, false, "Varn::ERR_WRONG_PARAM", {{131, 1}}},
        {130, true, "Varn::ERR_WRONG_PARAM", {{131, 1}}},
    };
    for (const auto& w : walks) {
        DAL::FieldList out;
        EXPECT_EQ(CodeOf([&] {
                      if (w.widgets) DAL::EnumTerminalFormChildWidgets(Field(doc, w.start), out);
                      else DAL::EnumTerminalFormChildFields(Field(doc, w.start), out);
                  }),
                  w.code)
            << w.start << (w.widgets ? " widgets" : " fields");
        ASSERT_EQ(out.size(), w.listed.size()) << w.start;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_TRUE(out[i].first == Field(doc, w.listed[i].first)) << w.start << " #" << i;
            EXPECT_EQ(out[i].second, w.listed[i].second) << w.start << " #" << i;
        }
    }
    DAL::FieldList out;
    EXPECT_EQ(CodeOf([&] { DAL::EnumTerminalFormChildWidgets({}, out); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { DAL::GetFormFieldNodeKind({}); }), "Varn::ERR_MM_GENERAL_FAILURE");
}

}  // namespace

namespace {

// The form's root fields as they stand: a field given directly in Fields is
// listed in its place, an entry that is no field is passed over, and a root
// field added in memory is listed before the document is saved.
TEST_F(DalFormFields, TerminalFieldsFollowTheFormsFieldsAsTheyStand)
{
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R << /FT /Tx /T (direct) /Subtype /Widget"
            " /Rect [0 0 1 1] >> null 5] >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
        {10, "<< /FT /Tx /T (a) /Type /Annot /Subtype /Widget /Rect [0 0 1 1] >>"},
        {11, "<< /FT /Btn /T (added) /Type /Annot /Subtype /Widget /Rect [0 0 1 1] >>"},
    }));
    DAL::FieldList fields;
    doc.GetCore()->EnumTerminalFormFields(fields);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_TRUE(fields[0].first == Field(doc, 10));
    EXPECT_FALSE(fields[1].first.IsIndirect());
    EXPECT_EQ(fields[1].first->partialName, L"direct");
    EXPECT_EQ(fields[1].second, 1);

    doc.GetCore()->GetCatalog()->acroForm->fields->items.push_back(Field(doc, 11));
    doc.GetCore()->EnumTerminalFormFields(fields);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_TRUE(fields[2].first == Field(doc, 11));

    // Fields naming a dictionary lists nothing and raises nothing.
    DAL::Document& odd = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields 9 0 R >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
        {9, "<< /FT /Tx /T (a) >>"},
    }));
    EXPECT_EQ(CodeOf([&] { odd.GetCore()->EnumTerminalFormFields(fields); }), Tavro::Test::kNone);
    EXPECT_TRUE(fields.empty());
}

}  // namespace

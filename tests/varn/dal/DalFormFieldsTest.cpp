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

}  // namespace

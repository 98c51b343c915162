/*
 * Pairs the widget annotations of a page with the form fields they belong to, and checks that
 * field objects are built from those pairs in the same order. One small PDF mixes good widgets
 * with broken ones and can be built with or without an AcroForm. Results are compared by the
 * address of the stored object, looked up by object number. A recording factory notes the
 * addresses it is handed, which shows what gets built without real field objects. The factory
 * setting and the recorder pointer outlive a test body, so tear-down has to clear both.
 */
#include <string>
#include <vector>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/dal/PageFormFields.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;

// Field address first, widget address second, one entry for each factory call in call order. The
// addresses are only compared, never followed.
struct PageFieldsMade {
    std::vector<std::pair<const void*, const void*>> pairs;
};
// Global because a plain function used as factory can carry no state of its own. Null turns
// recording off. It points at a local of the running test, so it must not be used after that test
// ends.
PageFieldsMade* pageFieldsMade = nullptr;

// Returns an empty pointer each time. Callers therefore get lists of empty entries whose length
// still counts the pairs.
std::shared_ptr<DAL::FormField> PageFieldsRecordingFactory(const std::shared_ptr<DAL::Core>&,
                                                           const DAL::Page::PageHandle&, const DAL::FieldHandle& field,
                                                           const DAL::FieldHandle& widget)
{
    if (pageFieldsMade) pageFieldsMade->pairs.emplace_back(field.GetRep(), widget.GetRep());
    return {};
}

class DalPageFormFields : public DalFixture {
protected:
    void TearDown() override
    {
        // A factory left installed would reach the next test, where the check of the library's own
        // factory expects none to be set.
        DAL::SetFormFieldFactory(nullptr);
        pageFieldsMade = nullptr;
        DalFixture::TearDown();
    }
    // Address of the object with this number and generation 0 in the document's own store. Equal
    // addresses mean the very same object, not just equal contents.
    const void* Rep(DAL::Document& doc, std::uint64_t number)
    {
        return doc.GetCore()->GetStore().GetObjectPtr(*Varn::COS::NewObject(Varn::COS::ObjID(number, 0))).GetRep();
    }
    // Fields names only root fields: 41 is reached through 40, while 17 is left out on purpose so
    // that its widget 16 finds no listed field.
    static std::string Catalog(bool form)
    {
        return std::string("<< /Type /Catalog /Pages 2 0 R") +
               (form ? " /AcroForm << /Fields [10 0 R 11 0 R 30 0 R 40 0 R] >>" : "") + " >>";
    }
    // The page lists widget 13 before 12 although field 11 has them the other way round, so page
    // order and field order give different results. The flag changes nothing but the catalog:
    // without a form the same widgets are still on the page.
    static std::map<std::uint64_t, std::string> Objects(bool form)
    {
        return {
            {1, Catalog(form)},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10]"
                " /Annots [15 0 R 13 0 R 10 0 R 16 0 R 12 0 R 18 0 R 14 0 R 41 0 R 19 0 R] >>"},
            {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
            // A text field merged with its widget.
            {10, "<< /FT /Tx /T (a) /Type /Annot /Subtype /Widget /Rect [0 0 1 1] >>"},
            // A radio group of three kid widgets.
            {11, "<< /FT /Btn /Ff 32768 /T (r) /Kids [12 0 R 13 0 R 14 0 R] >>"},
            {12, "<< /Parent 11 0 R /Type /Annot /Subtype /Widget /AS /Off >>"},
            {13, "<< /Parent 11 0 R /Type /Annot /Subtype /Widget /AS /Off >>"},
            {14, "<< /Parent 11 0 R /Type /Annot /Subtype /Widget /AS /Off >>"},
            {15, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>"},
            // A kid widget of a field the form does not list.
            {16, "<< /Parent 17 0 R /Type /Annot /Subtype /Widget >>"},
            {17, "<< /FT /Tx /T (lost) /Kids [16 0 R] >>"},
            // A widget whose parent is missing altogether.
            {18, "<< /Parent 99 0 R /Type /Annot /Subtype /Widget >>"},
            // A field dictionary that is no widget.
            {19, "<< /FT /Tx /T (nowidget) >>"},
            // A root whose Kids lead back to it: skipped, the others still pair.
            {30, "<< /T (c) /Kids [31 0 R] >>"},
            {31, "<< /T (d) /Parent 30 0 R /Kids [30 0 R] >>"},
            // A merged field and widget below a non-terminal parent.
            {40, "<< /T (p) /Kids [41 0 R] >>"},
            {41, "<< /FT /Tx /T (q) /Parent 40 0 R /Type /Annot /Subtype /Widget >>"},
        };
    }
};

TEST_F(DalPageFormFields, PairsWidgetsWithTheirFieldsAndSkipsBadOnes)
{
    DAL::Document& doc = Open(BuildPdf(Objects(true)));
    const auto page = doc.GetPage(1);

    std::vector<DAL::FieldHandle> widgets;
    DAL::GetWidgetFieldDicts(*page, widgets);
    // The broken widgets are still counted at this stage. Pairing drops them later: 8 dictionaries
    // less 3 skipped leave 5 pairs.
    ASSERT_EQ(widgets.size(), 8u);  // every field dictionary, the link left out

    DAL::FormFieldPairs pairs;
    DAL::FormFieldProblems problems;
    DAL::EnumTerminalFormFields(*page, pairs, &problems);
    // Each entry is field, then widget, in the order of Annots. Objects 10 and 41 are field and
    // widget in one, so both halves are the same object.
    const std::pair<std::uint64_t, std::uint64_t> expected[] = {{11, 13}, {10, 10}, {11, 12}, {11, 14}, {41, 41}};
    ASSERT_EQ(pairs.size(), std::size(expected));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].field.GetRep(), Rep(doc, expected[i].first)) << i;
        EXPECT_EQ(pairs[i].widget.GetRep(), Rep(doc, expected[i].second)) << i;
    }
    // 16 belongs to a field the form does not reach, 18 names a parent that does not exist, and 19
    // has no widget subtype.
    EXPECT_EQ(problems.skippedWidgets, 3u);  // 16, 18, 19
    // 30 leads to 31 and 31 back to 30. The loop counts as one skipped field and must not stop the
    // walk over the other roots.
    EXPECT_EQ(problems.skippedFields, 1u);   // the cycle
    EXPECT_FALSE(problems.errors.empty());
    EXPECT_EQ(DAL::GetFormFieldsNum(*page), 5);
    // The page answers the same.
    DAL::FormFieldPairs own;
    page->EnumTerminalFormFields(own);
    ASSERT_EQ(own.size(), pairs.size());
    for (std::size_t i = 0; i < own.size(); ++i) EXPECT_EQ(own[i].widget.GetRep(), pairs[i].widget.GetRep()) << i;
    EXPECT_EQ(page->GetFormFieldsNum(), 5);
    std::vector<DAL::FieldHandle> listed, ownWidgets;
    DAL::GetWidgetFieldDicts(*page, listed);
    page->GetWidgetFieldDicts(ownWidgets);
    EXPECT_EQ(ownWidgets.size(), listed.size());

    // The objects are made from the same pairs, in the same order.
    PageFieldsMade made;
    pageFieldsMade = &made;
    // Must run before the recording factory is installed. It adds nothing to the recorder, which
    // is why exactly five entries are expected after the enumeration below.
    EXPECT_TRUE(DAL::GetFormField(*page, 0));  // the library's factory
    DAL::SetFormFieldFactory(&PageFieldsRecordingFactory);
    EXPECT_EQ(DAL::EnumerateFormFields(*page).size(), 5u);
    ASSERT_EQ(made.pairs.size(), 5u);
    EXPECT_EQ(made.pairs[0], std::make_pair(Rep(doc, 11), Rep(doc, 13)));
    EXPECT_EQ(made.pairs[4], std::make_pair(Rep(doc, 41), Rep(doc, 41)));
    made.pairs.clear();
    // Only the requested field is built: one factory call, for the pair at index 3, not one for
    // every pair.
    DAL::GetFormField(*page, 3);
    ASSERT_EQ(made.pairs.size(), 1u);
    EXPECT_EQ(made.pairs[0], std::make_pair(Rep(doc, 11), Rep(doc, 14)));
    std::wstring data1;
    // With five pairs the last valid index is 4, so 5 is the first one refused. The error carries
    // the index as text.
    EXPECT_EQ(CodeOf([&] { DAL::GetFormField(*page, 5); }, &data1), "Varn::ERR_OUT_OF_RANGE");
    EXPECT_EQ(data1, L"5");
    EXPECT_EQ(CodeOf([&] { DAL::GetFormField(*page, -1); }), "Varn::ERR_OUT_OF_RANGE");
    made.pairs.clear();
    EXPECT_EQ(page->EnumerateFormFields().size(), 5u);
    page->GetFormField(3);
    // Five calls from the enumeration and one from the single lookup, so the lookup's pair is at
    // index 5.
    ASSERT_EQ(made.pairs.size(), 6u);
    EXPECT_EQ(made.pairs[5], std::make_pair(Rep(doc, 11), Rep(doc, 14)));
    EXPECT_EQ(CodeOf([&] { page->GetFormField(5); }), "Varn::ERR_OUT_OF_RANGE");

    // A page without Annots.
    const auto empty = doc.GetPage(2);
    EXPECT_EQ(DAL::GetFormFieldsNum(*empty), 0);
    EXPECT_TRUE(DAL::EnumerateFormFields(*empty).empty());
}

// The whole document at once: every page's pairs in page order, the same
// as page by page, a page without widgets adding none.
TEST_F(DalPageFormFields, DocumentPairsFollowThePages)
{
    auto objects = Objects(true);
    objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>";
    // Widget 14 is also on the first page. It must pair again here, so pairs are not merged across
    // pages.
    objects[5] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Annots [14 0 R 50 0 R 10 0 R] >>";
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 30 0 R 40 0 R 50 0 R] >> >>";
    objects[50] = "<< /FT /Btn /T (e) /Type /Annot /Subtype /Widget /Rect [0 0 1 1] >>";
    DAL::Document& doc = Open(BuildPdf(objects));
    std::vector<DAL::PageFormFieldPair> all;
    DAL::EnumDocumentFormFields(doc.GetCore(), all);
    std::vector<DAL::PageFormFieldPair> expected;
    // The expected list is put together page by page and carries the page handle, the only thing
    // that tells the two pairs of widget 14 apart.
    for (std::uint32_t n = 1; n <= 3; ++n) {
        const auto page = doc.GetPage(n);
        DAL::FormFieldPairs pairs;
        DAL::EnumTerminalFormFields(*page, pairs);
        for (const auto& p : pairs) expected.push_back({page->GetHandle(), p.field, p.widget});
    }
    ASSERT_EQ(expected.size(), 8u);  // five on the first page, none on the second, three on the third
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].page.GetRep(), expected[i].page.GetRep()) << i;
        EXPECT_EQ(all[i].field.GetRep(), expected[i].field.GetRep()) << i;
        EXPECT_EQ(all[i].widget.GetRep(), expected[i].widget.GetRep()) << i;
    }
    // Indexes 0 to 4 come from the first page. The third page follows with 14 at 5, 50 at 6 and 10
    // at 7.
    EXPECT_EQ(all[6].widget.GetRep(), Rep(doc, 50));

    DAL::Document& plain = Open(BuildPdf(Objects(false)));
    // A leftover entry is put in first, so the empty result proves that the call clears its output
    // list.
    all.resize(1);
    DAL::EnumDocumentFormFields(plain.GetCore(), all);
    EXPECT_TRUE(all.empty());
}

TEST_F(DalPageFormFields, WithoutInteractiveFormThereAreNoFields)
{
    DAL::Document& doc = Open(BuildPdf(Objects(false)));
    const auto page = doc.GetPage(1);
    // Starts with one blank pair for the same reason: the list must be emptied even when there is
    // no form to read.
    DAL::FormFieldPairs pairs{{DAL::FieldHandle(), DAL::FieldHandle()}};
    DAL::EnumTerminalFormFields(*page, pairs);
    EXPECT_TRUE(pairs.empty());
    EXPECT_EQ(DAL::GetFormFieldsNum(*page), 0);
    EXPECT_TRUE(DAL::EnumerateFormFields(*page).empty());
    // Without a form the error differs from the one for a bad index: here nothing exists to index
    // into.
    EXPECT_EQ(CodeOf([&] { DAL::GetFormField(*page, 0); }), "Varn::ERR_OBJECT_NOT_FOUND");
}

}  // namespace

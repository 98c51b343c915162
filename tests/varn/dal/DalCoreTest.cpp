#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/DocumentWalk.h"
#include "varn/adp/content/Operator.h"
#include "varn/cos/filters/Filter.h"
#include "varn/dal/helpers/Colors.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/dal/render/Renderer.h"

namespace {

using namespace DalTest;
namespace AC = Corvane::Varn::ADP::Content;
using Tavro::Test::CodeOf;

class DalCore : public DalFixture {};

std::vector<std::string> Keywords(const DAL::Content& content)
{
    std::vector<std::string> out;
    Corvane::Varn::COS::Content::Operator record;
    for (const auto& op : content.GetOperators()) {
        op->SaveSerialize(record);
        out.push_back(op->GetType() == AC::Code::Null ? "null" : record.keyword);
    }
    return out;
}

// Two pages under one node that holds Resources, MediaBox and Rotate; page 3
// has its own Contents array of three streams with a Tj split across two.
std::string TreeFile()
{
    return BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 300] /Rotate 90 "
            "/Resources << /ColorSpace << /RES0 /DeviceRGB /RES2 /DeviceGray >> /XObject << /Fm 9 0 R >> >> >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 6 0 R 7 0 R] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Rotate -90 /CropBox [10 10 100 100] >>"},
        {5, StreamObject("q 1 0 0 1 5 5 cm BT /F1 12 Tf (Hel")},
        {6, StreamObject("lo) ")},
        {7, StreamObject("Tj ET Q 0 0 10 10 re f")},
        {8, StreamObject("0 0 1 1 re f")},
        {9, StreamObject("", " /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /RES1 10 0 R >> >>")},
        {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    });
}

TEST_F(DalCore, ContentsArrayReadsAsOneStream)
{
    DAL::Document& doc = Open(TreeFile());
    ASSERT_EQ(doc.GetPageCount(), 2u);
    const auto page = doc.GetPage(1);
    const auto content = doc.GetCore()->GetContent(page->GetHandle());
    // "(Hel" + "lo) " joined by a separator would be two strings; the Tj
    // whose operand and keyword lie in different streams is one operator.
    const auto kw = Keywords(*content);
    const std::vector<std::string> expected{"q", "cm", "BT", "Tf", "TJ", "ET", "Q", "re", "f"};
    EXPECT_EQ(kw, expected);
    EXPECT_FALSE(content->IsReadOnly());
    EXPECT_EQ(doc.GetCore()->GetContent(page->GetHandle()), content);
    // The fill's CTM comes from the q/cm/Q before it: identity after Q.
    const AC::DrawingOperator* fill = content->GetOperators().back()->AsDrawing();
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(fill->ctm.GetFlattened().IsIdentity());
}

// The edited list goes into one new stream that replaces the array; the
// page that had one stream gets a new one too.
TEST_F(DalCore, ContentsArrayIsWrittenBackAsOneStream)
{
    DAL::Document& doc = Open(TreeFile());
    for (std::uint32_t n : {1u, 2u}) {
        const auto content = doc.GetCore()->GetContent(doc.GetPage(n)->GetHandle());
        content->DeleteOperator(std::prev(content->End()));
    }
    std::string out;
    doc.SaveTo(std::make_shared<IO::StringBuffer>(out), nullptr);
    DAL::Document& again = Open(out);
    const std::vector<std::vector<std::string>> expected{{"q", "cm", "BT", "Tf", "TJ", "ET", "Q", "re"}, {"re"}};
    for (std::uint32_t n : {1u, 2u}) {
        SCOPED_TRACE(n);
        const auto page = again.GetPage(n)->GetHandle();
        EXPECT_TRUE(page->contents.Holds<ADP::Stream>());
        EXPECT_FALSE(page->contents.Holds<ADP::Dictionary_Page::ContentStreams>());
        EXPECT_TRUE(page->lastModified);
        EXPECT_EQ(Keywords(*again.GetCore()->GetContent(page)), expected[n - 1]);
    }
}

// A page without Contents has an empty list. Written back unchanged it
// gains nothing; after an insertion it gets one new Contents stream of its
// own (an indirect object) and a LastModified date.
TEST_F(DalCore, PageWithoutContentsGetsAStreamOnlyWhenEdited)
{
    const std::string bytes = BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
    });
    DAL::Document& doc = Open(bytes);
    const auto page = doc.GetPage(1)->GetHandle();
    const auto content = doc.GetCore()->GetContent(page);
    EXPECT_TRUE(content->GetOperators().empty());
    content->WriteBack();
    EXPECT_FALSE(page->contents.Holds<ADP::Stream>());
    EXPECT_FALSE(page->lastModified);

    content->InsertOperator(content->End(), Corvane::Varn::ADP::Content::MakeRectangle(1, 1, 4, 4));
    content->InsertOperator(content->End(), std::make_unique<AC::Operator_f>());
    EXPECT_TRUE(content->IsModified());
    content->WriteBack();
    EXPECT_FALSE(content->IsModified());
    ASSERT_TRUE(page->contents.Holds<ADP::Stream>());
    EXPECT_TRUE(page->contents.Get<ADP::Stream>().IsIndirect());
    EXPECT_TRUE(page->lastModified);

    std::string out;
    doc.SaveTo(std::make_shared<IO::StringBuffer>(out), nullptr);
    DAL::Document& again = Open(out);
    const auto saved = again.GetPage(1)->GetHandle();
    EXPECT_TRUE(saved->contents.Get<ADP::Stream>().IsIndirect());
    EXPECT_EQ(Keywords(*again.GetCore()->GetContent(saved)), (std::vector<std::string>{"re", "f"}));
}

// A form drawn by both pages has one content; its list is its own stream's,
// placed from the identity, and a colour space entered into it lands in a
// copy of the form's own resources.
TEST_F(DalCore, FormContentsAreSharedAndKeepToTheForm)
{
    DAL::Document& doc = Open(TreeFile());
    const auto core = doc.GetCore();
    const auto page1 = doc.GetPage(1)->GetHandle(), page2 = doc.GetPage(2)->GetHandle();
    const auto form = core->GetContent(page1)->GetResources()->xObject->entries3.at("Fm");
    EXPECT_FALSE(core->ContentExists(form));
    EXPECT_FALSE(core->ContentExists(page2));
    const auto fromOne = core->GetContent(form);
    const auto fromTwo = core->GetContent(core->GetContent(page2)->GetResources()->xObject->entries3.at("Fm"));
    EXPECT_EQ(fromOne, fromTwo);
    EXPECT_TRUE(core->ContentExists(form));
    EXPECT_TRUE(core->ContentExists(page2));
    EXPECT_EQ(CodeOf([&] { core->GetContent(DAL::Core::FormHandle()); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { core->ContentExists(DAL::Core::PageHandle()); }), kWrongParam);

    EXPECT_TRUE(fromOne->GetOperators().empty());
    fromOne->InsertOperator(fromOne->End(), std::make_unique<AC::Operator_cm>(std::array<double, 6>{2, 0, 0, 2, 0, 0}));
    fromOne->InsertOperator(fromOne->End(), std::make_unique<AC::Operator_n>());
    EXPECT_EQ(fromOne->GetOperators().back()->AsDrawing()->ctm.GetFlattened(), AC::CTMCache::BaseMatrix(2, 0, 0, 2, 0, 0));
    const auto before = fromOne->GetResources();
    auto cs = ADP::Memory::SwapablePtr<ADP::ColorSpace>::Make(std::make_unique<ADP::ColorSpace>(2u));
    EXPECT_EQ(fromOne->AddResourceIfNotExists(cs), "CS0");
    const auto after = fromOne->GetResources();
    EXPECT_FALSE(after == before);
    EXPECT_TRUE(after == form->resources);
    EXPECT_EQ(after->font->entries.count("RES1"), 1u);
    EXPECT_FALSE(before->colorSpace);
}

TEST_F(DalCore, UniqueNamesAndInheritedResources)
{
    DAL::Document& doc = Open(TreeFile());
    const auto page = doc.GetPage(1);
    const auto content = doc.GetCore()->GetContent(page->GetHandle());
    const auto inherited = content->GetResources();
    ASSERT_TRUE(inherited);
    std::string name;
    DAL::Content::GenerateUniqueName(inherited, name);
    // RES0 and RES2 are colour spaces, RES1 a font of the form's own resources.
    EXPECT_EQ(name, "RES3");
    name = "CS";
    DAL::Content::GenerateUniqueName(inherited, name);
    EXPECT_EQ(name, "CS0");
    name = "Image";
    DAL::Content::GenerateUniqueName(inherited, name);
    EXPECT_EQ(name, "Image0");

    auto cs = ADP::Memory::SwapablePtr<ADP::ColorSpace>::Make(std::make_unique<ADP::ColorSpace>(2u));
    const std::string added = content->AddResourceIfNotExists(cs);
    EXPECT_EQ(added, "CS0");
    EXPECT_EQ(content->AddResourceIfNotExists(cs), "CS0");
    // The page has its own copy now; the node's dictionary is as it was.
    const auto own = content->GetResources();
    EXPECT_FALSE(own == inherited);
    EXPECT_EQ(inherited->colorSpace->entries.count("CS0"), 0u);
    EXPECT_EQ(own->colorSpace->entries.count("CS0"), 1u);
    EXPECT_EQ(own->colorSpace->entries.count("RES2"), 1u);
    ASSERT_TRUE(own->xObject);
    EXPECT_EQ(own->xObject->entries3.count("Fm"), 1u);
    // The second page still inherits the node's dictionary.
    const auto other = doc.GetCore()->GetContent(doc.GetPage(2)->GetHandle());
    EXPECT_TRUE(other->GetResources() == inherited);
}

TEST_F(DalCore, UniqueNameAfterRES0AndRES2IsRES1)
{
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] "
            "/Resources << /ExtGState << /RES0 << >> >> /Font << /RES2 4 0 R >> >> >>"},
        {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    }));
    const auto content = doc.GetCore()->GetContent(doc.GetPage(1)->GetHandle());
    std::string name;
    DAL::Content::GenerateUniqueName(content->GetResources(), name);
    EXPECT_EQ(name, "RES1");
}

// Entries that no typed class takes are still written back under their
// names, so a new resource name must not take one of them: content drawn
// with the old name would find the new resource.
TEST_F(DalCore, UniqueNamesPassOverEntriesKeptUntyped)
{
    // Each category holds one entry that no class takes, under its own prefix.
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /ExtGState << /A0 5 >> "
            "/ColorSpace << /CS0 5 >> /Pattern << /C0 5 >> /Shading << /D0 5 >> /XObject << /E0 5 >> "
            "/Font << /F0 (x) >> /Properties << /G0 5 >> >> >>"},
    }));
    const auto content = doc.GetCore()->GetContent(doc.GetPage(1)->GetHandle());
    for (const char* prefix : {"A", "CS", "C", "D", "E", "F", "G"}) {
        std::string name = prefix;
        DAL::Content::GenerateUniqueName(content->GetResources(), name);
        EXPECT_EQ(name, std::string(prefix) + "1");
    }
    auto cs = ADP::Memory::SwapablePtr<ADP::ColorSpace>::Make(std::make_unique<ADP::ColorSpace>(2u));
    EXPECT_EQ(content->AddResourceIfNotExists(cs), "CS1");
    // Written back, the kept entry is still there beside the new one.
    std::string out;
    doc.SaveTo(std::make_shared<IO::StringBuffer>(out), nullptr);
    DAL::Document& again = Open(out);
    const auto resources = DAL::PageGetResourcesADP(again.GetPage(1)->GetHandle());
    ASSERT_TRUE(resources && resources->colorSpace);
    EXPECT_TRUE(resources->colorSpace->KeepsUntyped("CS0"));
    EXPECT_EQ(resources->colorSpace->entries.count("CS1"), 1u);
}

// The root's Count only sizes the progress: one far beyond what any number
// type holds, or negative, still gives the pages the tree has.
TEST_F(DalCore, CountOutOfEveryRangeOpensWithTheTreesPages)
{
    for (const char* count : {"1e300", "-1e300", "9223372036854775808", "-3", "2.5"}) {
        DAL::Document& doc = Open(BuildPdf({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, std::string("<< /Type /Pages /Kids [3 0 R] /Count ") + count + " >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
        }));
        EXPECT_EQ(doc.GetPageCount(), 1u) << count;
    }
}

TEST_F(DalCore, DeleteUndoRedoSwapTheSameOperator)
{
    DAL::Document& doc = Open(TreeFile());
    const auto content = doc.GetCore()->GetContent(doc.GetPage(2)->GetHandle());
    ASSERT_EQ(Keywords(*content), (std::vector<std::string>{"re", "f"}));
    const auto fill = std::next(content->Begin());
    const AC::Operator* before = fill->get();
    // Without a snapshot the edit is made, recorded nowhere.
    EXPECT_EQ(doc.TakeSnapshot(), 1u);
    content->DeleteOperator(fill);
    EXPECT_EQ((*fill)->GetType(), AC::Code::Null);
    EXPECT_TRUE(content->IsModified());
    EXPECT_EQ(CodeOf([&] { content->DeleteOperator(fill); }), "Varn::ERR_WRONG_PARAM");
    doc.Undo(true);
    EXPECT_EQ(fill->get(), before);
    EXPECT_FALSE(content->IsModified());
    doc.Redo();
    EXPECT_EQ((*fill)->GetType(), AC::Code::Null);
    EXPECT_TRUE(content->IsModified());
    doc.Undo(false);
    EXPECT_EQ(fill->get(), before);
    EXPECT_EQ(CodeOf([&] { doc.Redo(); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(CodeOf([&] { doc.Undo(false); }), "Varn::ERR_INCONSISTENCY");
    // Undo with nothing left keeps the flag as it is.
    content->InsertOperator(content->End(), std::make_unique<AC::BareOperator<AC::Code::q>>());
    EXPECT_TRUE(content->IsModified());
    EXPECT_EQ(content->Undo(false), 0u);
    EXPECT_TRUE(content->IsModified());
}

// A content made after some of the document's snapshots undoes and redoes
// in step with them: an undo or redo it has nothing for still counts.
TEST_F(DalCore, ContentsMadeLateUndoAndRedoInStep)
{
    {
        DAL::Document& doc = Open(TreeFile());
        doc.TakeSnapshot();
        doc.TakeSnapshot();
        const auto content = doc.GetCore()->GetContent(doc.GetPage(2)->GetHandle());
        ASSERT_EQ(content->GetUndoSteps(), 1u);
        const auto fill = std::next(content->Begin());
        content->DeleteOperator(fill);  // after the second snapshot
        doc.Undo(true);
        doc.Undo(true);
        doc.Redo();  // the state after the first snapshot's edits
        EXPECT_NE((*fill)->GetType(), AC::Code::Null);
        doc.Redo();
        EXPECT_EQ((*fill)->GetType(), AC::Code::Null);
    }
    {
        DAL::Document& doc = Open(TreeFile());
        doc.TakeSnapshot();
        doc.Undo(true);
        const auto content = doc.GetCore()->GetContent(doc.GetPage(2)->GetHandle());
        ASSERT_EQ(content->GetUndoSteps(), 0u);
        doc.Redo();
        EXPECT_EQ(content->GetUndoSteps(), 1u);
        const auto fill = std::next(content->Begin());
        content->DeleteOperator(fill);  // an edit of the redone step
        doc.Undo(false);
        EXPECT_NE((*fill)->GetType(), AC::Code::Null);
    }
}

TEST_F(DalCore, InsertThenDeleteLeavesNoRecordAndChangesUndoToFirst)
{
    DAL::Document& doc = Open(TreeFile());
    const auto content = doc.GetCore()->GetContent(doc.GetPage(2)->GetHandle());
    doc.TakeSnapshot();
    content->InsertOperator(content->Begin(), std::make_unique<AC::BareOperator<AC::Code::q>>());
    const auto added = content->Begin();
    content->DeleteOperator(added);
    EXPECT_FALSE(content->HasRecordedChanges());
    const auto rect = std::next(added);
    content->ReplaceOperator(rect, std::make_unique<AC::Operator_Do>("X"));
    content->ReplaceOperator(rect, std::make_unique<AC::Operator_Do>("Y"));
    doc.Undo(false);
    EXPECT_EQ(Keywords(*content), (std::vector<std::string>{"null", "re", "f"}));
}

// A painting operator put in a painting operator's place takes over its
// placement (a text operator its text placement too); put in another's
// place it gets the CTM the list gives there.
TEST_F(DalCore, ReplacedOperatorsKeepOrFindTheirPlacement)
{
    DAL::Document& doc = Open(TreeFile());
    const auto content = doc.GetCore()->GetContent(doc.GetPage(1)->GetHandle());
    doc.TakeSnapshot();
    const auto show = std::next(content->Begin(), 4), font = std::next(content->Begin(), 3);
    auto* old = dynamic_cast<AC::TextDrawingOperator*>((*show)->AsDrawing());
    ASSERT_NE(old, nullptr);
    old->ctm.SetFromMatrix(AC::CTMCache::BaseMatrix(2, 0, 0, 2, 7, 8));  // as an edit leaves it
    old->textCache.SetFromMatrix(AC::CTMCache::BaseMatrix(12, 0, 0, 12, 100, 700));
    old->textInitialized = true;
    const AC::CTMCache ctm = old->ctm, text = old->textCache;
    content->ReplaceOperator(show, std::make_unique<AC::Operator_TJ>());
    const auto* now = dynamic_cast<const AC::TextDrawingOperator*>((*show)->AsDrawing());
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->ctm, ctm);
    EXPECT_EQ(now->textCache, text);
    EXPECT_TRUE(now->textInitialized);
    // The Tf's place lies inside q 1 0 0 1 5 5 cm.
    content->ReplaceOperator(font, std::make_unique<AC::Operator_Do>("Fm"));
    EXPECT_EQ((*font)->AsDrawing()->ctm.GetFlattened(), AC::CTMCache::BaseMatrix(1, 0, 0, 1, 5, 5));
    // A position changed in this snapshot cannot be recorded as inserted.
    EXPECT_EQ(CodeOf([&] { content->BackupOperator(font, DAL::Content::Inserted); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(content->BackupOperator(font, DAL::Content::Changed), 0);
    doc.Undo(false);
    EXPECT_EQ(Keywords(*content), (std::vector<std::string>{"q", "cm", "BT", "Tf", "TJ", "ET", "Q", "re", "f"}));
}

TEST_F(DalCore, SnapshotsDropTheOldestInCoreAndContents)
{
    DAL::Document& doc = Open(TreeFile());
    const auto content = doc.GetCore()->GetContent(doc.GetPage(2)->GetHandle());
    for (int i = 0; i < 101; ++i) doc.TakeSnapshot();
    EXPECT_EQ(doc.GetCore()->GetUndoSteps(), 100u);
    EXPECT_EQ(content->GetUndoSteps(), 100u);
    for (int i = 0; i < 100; ++i) doc.Undo(false);
    EXPECT_EQ(CodeOf([&] { doc.Undo(false); }), "Varn::ERR_INCONSISTENCY");
    // Undone without keeping: nothing to redo.
    EXPECT_EQ(CodeOf([&] { doc.Redo(); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(content->GetRedoSteps(), 0u);
}

TEST_F(DalCore, NoSnapshotsWithDepthZero)
{
    DAL::Document& doc = Open(TreeFile(), 0);
    EXPECT_EQ(doc.TakeSnapshot(), 0u);
    EXPECT_EQ(CodeOf([&] { doc.Undo(false); }), "Varn::ERR_INCONSISTENCY");
}

// Every page's number found from its object, over enough pages that the
// objects lie in no particular order; a page object listed twice answers
// with its first place.
TEST_F(DalCore, PageNumbersFromPageObjects)
{
    std::map<std::uint64_t, std::string> objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    std::string kids;
    std::vector<std::uint64_t> listed;
    for (std::uint64_t k = 0; k < 60; ++k) {
        const std::uint64_t number = 3 + (k * 37) % 60;
        listed.push_back(number);
        kids += std::to_string(number) + " 0 R ";
        if (k % 20 == 7) {
            listed.push_back(3 + (k * 11) % 60);
            kids += std::to_string(listed.back()) + " 0 R ";
        }
    }
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(listed.size()) + " >>";
    for (std::uint64_t k = 0; k < 60; ++k) objects[3 + k] = "<< /Type /Page /Parent 2 0 R >>";
    DAL::Document& doc = Open(BuildPdf(objects));
    const std::uint32_t count = doc.GetPageCount();
    ASSERT_GE(count, 60u);
    std::map<COS::ObjID, std::uint32_t> first;
    for (std::uint32_t n = 1; n <= count; ++n) {
        const auto page = doc.GetPage(n);
        const COS::ObjID id = page->GetHandle().GetObjID();
        first.emplace(id, n);
        EXPECT_EQ(page->GetPageNo(), first.at(id)) << n;
    }
    EXPECT_EQ(first.size(), 60u);
}

// ---- the page list read in steps

// Page-tree files of more pages than the open reads, each with its damage (if
// any) beyond the first leaves: objects 1 (catalog) and 2 (root), nodes from
// 3, pages from 100.
struct StepTree {
    const char* name;
    std::map<std::uint64_t, std::string> objects;
};

std::vector<StepTree> StepTrees()
{
    const auto pages = [](std::map<std::uint64_t, std::string>& o, std::uint64_t from, int n, std::uint64_t parent,
                          const std::string& extra = "") {
        std::string kids;
        for (int i = 0; i < n; ++i) {
            const std::uint64_t id = from + std::uint64_t(i);
            o[id] = "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 " +
                    std::to_string(100 + i) + " 200] " + extra + " >>";
            kids += std::to_string(id) + " 0 R ";
        }
        return kids;
    };
    std::vector<StepTree> trees;
    const auto tree = [&](const char* name, const std::function<void(std::map<std::uint64_t, std::string>&)>& fill) {
        StepTree t{name, {{1, "<< /Type /Catalog /Pages 2 0 R >>"}}};
        fill(t.objects);
        trees.push_back(std::move(t));
    };
    tree("flat", [&](auto& o) { o[2] = "<< /Type /Pages /Count 80 /Kids [" + pages(o, 100, 80, 2) + "] >>"; });
    tree("nodes inheriting", [&](auto& o) {
        std::string kids;
        for (int n = 0; n < 4; ++n) {
            const std::uint64_t node = 3 + std::uint64_t(n);
            const std::string own = pages(o, 100 + 20 * std::uint64_t(n), 20, node, n == 2 ? "/Rotate 180" : "");
            o[node] = "<< /Type /Pages /Parent 2 0 R /Rotate " + std::to_string(90 * n) + " /CropBox [0 0 50 " +
                      std::to_string(60 + n) + "] /Kids [" + own + "] /Count 20 >>";
            kids += std::to_string(node) + " 0 R ";
        }
        o[2] = "<< /Type /Pages /Count 80 /MediaBox [0 0 300 400] /Kids [" + kids + "] >>";
    });
    tree("cycle and bad kids late", [&](auto& o) {
        o[3] = "<< /Type /Pages /Parent 2 0 R /Kids [" + pages(o, 100, 40, 3) + "] /Count 40 >>";
        o[4] = "<< /Type /Pages /Parent 2 0 R /Kids [" + pages(o, 200, 10, 4) +
               " 2 0 R (no kid) 999 0 R 5 0 R] /Count 10 >>";
        o[5] = "<< /Type /Pages /Parent 4 0 R /Kids 6 0 R /Count 1 >>";  // one kid, not an array
        o[6] = "<< /Type /Page /Parent 5 0 R >>";
        o[2] = "<< /Type /Pages /Count 51 /Kids [3 0 R 4 0 R] >>";
    });
    tree("count cuts", [&](auto& o) { o[2] = "<< /Type /Pages /Count 50 /Kids [" + pages(o, 100, 70, 2) + "] >>"; });
    tree("count by reference cuts", [&](auto& o) {
        o[3] = "40";
        o[2] = "<< /Type /Pages /Count 3 0 R /Kids [" + pages(o, 100, 45, 2) + "] >>";
    });
    tree("count lies high, a page twice", [&](auto& o) {
        const std::string kids = pages(o, 100, 60, 2);
        o[2] = "<< /Type /Pages /Count 1000 /Kids [" + kids + "100 0 R] >>";
    });
    tree("no usable page", [&](auto& o) {
        o[2] = "<< /Type /Pages /Count 3 /Kids [(a) 999 0 R 2 0 R] >>";
        o[100] = "<< /Type /Page /MediaBox [0 0 10 10] >>";
    });
    tree("root is a page", [&](auto& o) { o[2] = "<< /Type /Page /MediaBox [0 0 10 20] >>"; });
    tree("no tree", [&](auto& o) {
        o[1] = "<< /Type /Catalog /Pages 3 0 R >>";
        pages(o, 100, 40, 2);
    });
    return trees;
}

std::vector<COS::ObjID> ListedIds(const DAL::PageList& list)
{
    std::vector<COS::ObjID> ids;
    for (const auto& page : list) ids.push_back(page.GetObjID());
    return ids;
}

TEST_F(DalCore, PagesReadInStepsAreThoseReadAtOnce)
{
    // One document asked for its count at once, one for pages here and
    // there first: the same page for each number, the same refusal past the
    // last, the same list and the same repairs (with their lines).
    const std::uint32_t asked[] = {1, 2, 33, 40, 41, 45, 49, 50, 51, 55, 60, 61, 80, 81, 0, 1000};
    for (const StepTree& t : StepTrees()) {
        SCOPED_TRACE(t.name);
        const std::string bytes = BuildPdf(t.objects);
        DAL::Document& whole = Open(bytes);
        auto wholeLock = whole.Lock();
        const std::uint32_t count = whole.GetPageCount();
        EXPECT_TRUE(whole.GetCore()->ArePagesComplete());
        DAL::Document& steps = Open(bytes);
        auto stepsLock = steps.Lock();
        const auto core = steps.GetCore();
        std::size_t known = core->GetKnownPageCount();
        EXPECT_LE(known, count);
        for (const std::uint32_t n : asked) {
            SCOPED_TRACE(n);
            Bast::Errors expected, got;
            std::shared_ptr<DAL::Page> a, b;
            const std::string codeA = CodeOf([&] { a = whole.GetPage(n); }, &expected);
            const std::string codeB = CodeOf([&] { b = steps.GetPage(n); }, &got);
            EXPECT_EQ(codeB, codeA);
            EXPECT_EQ(got.ToString(true), expected.ToString(true));
            ASSERT_EQ(bool(b), bool(a));
            if (a) EXPECT_EQ(b->GetHandle().GetObjID(), a->GetHandle().GetObjID());
            if (a) EXPECT_EQ(b->GetMediaBox(), a->GetMediaBox());
            // The known pages only grow, and never past the list.
            EXPECT_GE(core->GetKnownPageCount(), known);
            known = core->GetKnownPageCount();
            EXPECT_LE(known, count);
        }
        EXPECT_EQ(ListedIds(core->GetPages()), ListedIds(whole.GetCore()->GetPages()));
        const DAL::PageTreeProblems& p = core->GetPageTreeProblems();
        const DAL::PageTreeProblems& q = whole.GetCore()->GetPageTreeProblems();
        EXPECT_EQ(p.skippedKids, q.skippedKids);
        EXPECT_EQ(p.cycles, q.cycles);
        EXPECT_EQ(p.scanned, q.scanned);
        EXPECT_EQ(p.errors.ToString(true), q.errors.ToString(true));
        EXPECT_EQ(core->GetKnownPageCount(), count);
    }
}

TEST_F(DalCore, PageTreeWalkInStepsListsAsTheWholeWalk)
{
    // The typed walk with the values resolved (inherited boxes, rotation),
    // in steps of one and seven pages: the list, values and repairs of the
    // whole walk; the pages settled before the end are those it keeps.
    for (const StepTree& t : StepTrees()) {
        SCOPED_TRACE(t.name);
        DAL::Document& doc = Open(BuildPdf(t.objects));
        auto lock = doc.Lock();
        ADP::Document& store = doc.GetCore()->GetStore();
        Bast::Errors wholeErrors;
        ADP::PageListReport wholeReport;
        wholeReport.problems = &wholeErrors;
        const auto whole = ADP::ListDocumentPages(store, wholeReport);
        for (const std::size_t step : {std::size_t(1), std::size_t(7)}) {
            Bast::Errors errors;
            ADP::PageListReport report;
            report.problems = &errors;
            ADP::PageTreeWalk walk(store, ADP::GetPagesValue(store), report);
            for (std::size_t wanted = step; !walk.WalkTo(wanted); wanted += step) {
                ASSERT_LE(walk.Settled(), whole.size());
                for (std::size_t i = 0; i < walk.Settled(); ++i)
                    ASSERT_EQ(walk.Pages()[i].id, whole[i].id) << i;
            }
            const auto listed = walk.TakePages();
            ASSERT_EQ(listed.size(), whole.size());
            for (std::size_t i = 0; i < listed.size(); ++i) {
                EXPECT_EQ(listed[i].id, whole[i].id) << i;
                EXPECT_EQ(listed[i].values.mediaBox, whole[i].values.mediaBox) << i;
                EXPECT_EQ(listed[i].values.cropBox, whole[i].values.cropBox) << i;
                EXPECT_EQ(listed[i].values.rotate, whole[i].values.rotate) << i;
            }
            EXPECT_EQ(report.skippedKids, wholeReport.skippedKids);
            EXPECT_EQ(report.cycles, wholeReport.cycles);
            EXPECT_EQ(report.scanned, wholeReport.scanned);
            EXPECT_EQ(errors.ToString(true), wholeErrors.ToString(true));
        }
    }
}

TEST_F(DalCore, ChangesBeforeTheListIsCompleteFindItAsTheFileGaveIt)
{
    // Page 1 is read, then the store changes before the rest of the list is:
    // a node that loses its kids, a page deleted, a snapshot taken. The list
    // is the file's all the same, as when it was read at the open.
    std::map<std::uint64_t, std::string> o = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                              {2, "<< /Type /Pages /Count 90 /Kids [3 0 R 4 0 R 5 0 R] >>"}};
    for (std::uint64_t n = 0; n < 3; ++n) {
        std::string kids;
        for (std::uint64_t i = 0; i < 30; ++i) {
            const std::uint64_t id = 100 + 30 * n + i;
            o[id] = "<< /Type /Page /Parent " + std::to_string(3 + n) + " 0 R >>";
            kids += std::to_string(id) + " 0 R ";
        }
        o[3 + n] = "<< /Type /Pages /Parent 2 0 R /Count 30 /Kids [" + kids + "] >>";
    }
    const std::string bytes = BuildPdf(o);
    const std::vector<std::function<void(ADP::Document&)>> changes = {
        [](ADP::Document& store) {
            const auto node =
                ADP::GetSwapablePtr<ADP::Dictionary_PageTreeNode>(store, COS::NewObject(COS::ObjID(4, 0)));
            node->kids->items.clear();
            node.SetModified();
        },
        [](ADP::Document& store) {
            store.DeleteObject(ADP::GetSwapablePtr<ADP::Dictionary_Page>(store, COS::NewObject(COS::ObjID(170, 0))));
        },
        [](ADP::Document& store) { store.TakeSnapshot(); },
    };
    DAL::Document& reference = Open(bytes);
    auto referenceLock = reference.Lock();
    const auto expected = ListedIds(reference.GetCore()->GetPages());
    ASSERT_EQ(expected.size(), 90u);
    for (std::size_t c = 0; c < changes.size(); ++c) {
        SCOPED_TRACE(c);
        DAL::Document& doc = Open(bytes);
        auto lock = doc.Lock();
        EXPECT_EQ(doc.GetPage(1)->GetHandle().GetObjID(), COS::ObjID(100, 0));
        EXPECT_FALSE(doc.GetCore()->ArePagesComplete());
        changes[c](doc.GetCore()->GetStore());
        EXPECT_TRUE(doc.GetCore()->ArePagesComplete());
        EXPECT_EQ(ListedIds(doc.GetCore()->GetPages()), expected);
        EXPECT_EQ(doc.GetCore()->GetPageTreeProblems().errors.size(), 0u);
    }
}

TEST_F(DalCore, PagesReadInSlicesComeInOrder)
{
    std::map<std::uint64_t, std::string> o = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    std::string kids;
    for (std::uint64_t i = 0; i < 100; ++i) {
        o[100 + i] = "<< /Type /Page /Parent 2 0 R >>";
        kids += std::to_string(100 + i) + " 0 R ";
    }
    o[2] = "<< /Type /Pages /Count 100 /Kids [" + kids + "] >>";
    DAL::Document& doc = Open(BuildPdf(o));
    auto lock = doc.Lock();
    const auto core = doc.GetCore();
    EXPECT_EQ(core->GetKnownPageCount(), DAL::Core::kFirstPages);
    std::size_t slices = 0;
    while (!core->ReadMorePages(30)) ++slices;
    EXPECT_EQ(slices, 2u);  // 32, 62, 92, then the rest
    EXPECT_EQ(core->GetKnownPageCount(), 100u);
    for (std::uint32_t n = 1; n <= 100; ++n) EXPECT_EQ(core->GetPageNumber(doc.GetPage(n)->GetHandle().GetRep()), n);
}

TEST_F(DalCore, PagesBoxesAndRotation)
{
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R null 4 0 R 5 0 R 6 0 R 2 0 R] /Count 9 /CropBox [0 0 50 60] /Rotate 90 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [612 792 0 0] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Rotate -90 /UserUnit 2 >>"},
        {5, "<< /Type /Page /Parent 2 0 R /Rotate 450 /CropBox [0 0 900 900] >>"},
        {6, "<< /Type /Page /Parent 2 0 R /Rotate 44 /MediaBox [0 0 10.5 20] >>"},
        {7, "<< /Type /Page /Parent 2 0 R >>"},
    }));
    const auto& problems = doc.GetCore()->GetPageTreeProblems();
    ASSERT_EQ(doc.GetPageCount(), 4u);
    EXPECT_EQ(problems.skippedKids, 1u);
    EXPECT_EQ(problems.cycles, 1u);
    struct Expect {
        DAL::PageRect media, crop;
        int rotate;
        double unit;
    };
    const Expect expected[] = {
        {{0, 0, 612, 792}, {0, 0, 50, 60}, 90, 1},
        {{0, 0, 612, 792}, {0, 0, 50, 60}, 270, 2},
        {{0, 0, 612, 792}, {0, 0, 900, 900}, 90, 1},
        {{0, 0, 10.5, 20}, {0, 0, 50, 60}, 0, 1},
    };
    for (std::uint32_t n = 1; n <= 4; ++n) {
        const auto page = doc.GetPage(n);
        EXPECT_EQ(page->GetPageNo(), n);
        EXPECT_EQ(page->GetMediaBox(), expected[n - 1].media) << n;
        EXPECT_EQ(page->GetCropBox(), expected[n - 1].crop) << n;
        EXPECT_EQ(page->GetRotation().Get(), expected[n - 1].rotate) << n;
        EXPECT_EQ(page->GetUserUnit(), expected[n - 1].unit) << n;
    }
    EXPECT_TRUE(*doc.GetPage(1) == *doc.GetPage(1));
    EXPECT_TRUE(*doc.GetPage(1) != *doc.GetPage(2));
    // A page dictionary that no Kids entry lists has boxes but no number.
    const DAL::Page stray(doc.GetCore(), DAL::Page::PageHandle(doc.GetCore()->GetStore().GetObjectPtr(COS::ObjID{7, 0})));
    EXPECT_EQ(stray.GetCropBox(), (DAL::PageRect{0, 0, 50, 60}));
    Bast::Errors unlisted;
    EXPECT_EQ(CodeOf([&] { stray.GetPageNo(); }, &unlisted), "Varn::ERR_INCONSISTENCY");
    ASSERT_FALSE(unlisted.empty());
    EXPECT_EQ(unlisted.back().Data1, L"7");
    EXPECT_EQ(unlisted.back().Data2, L"0");
    EXPECT_TRUE(stray != *doc.GetPage(1));
    Bast::Errors e;
    EXPECT_EQ(CodeOf([&] { doc.GetPage(5); }, &e), "Varn::ERR_WRONG_PARAM");
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.back().Data1, L"5");
    EXPECT_EQ(e.back().Data2, L"4");
    EXPECT_EQ(CodeOf([&] { doc.GetPage(0); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { doc.GetPage(1)->Render(nullptr, 0, 0, 3, {}, false, 0, {}, {}, {}, 2, nullptr, 0, nullptr); }),
              "Varn::ERR_WRONG_PARAM");  // a null buffer
}

// Boxes and rotation come from the nearest ancestor up two levels of the
// tree; UserUnit is the page's alone.
TEST_F(DalCore, BoxesAndRotationInheritThroughTheWholeChain)
{
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 3 /CropBox [0 0 700 900] /Rotate 90 /UserUnit 3 >>"},
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R 6 0 R] /Count 3 /UserUnit 2 >>"},
        {4, "<< /Type /Page /Parent 3 0 R >>"},
        {5, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 50.5] /Rotate 360 >>"},
        {6, "<< /Type /Page /Parent 3 0 R /CropBox [5 5 10 10] /Rotate -270 /UserUnit 4 >>"},
    }));
    const struct {
        DAL::PageRect media, crop;
        int rotate;
        double unit;
    } expected[] = {
        {{0, 0, 612, 792}, {0, 0, 700, 900}, 90, 1},
        {{0, 0, 100, 50.5}, {0, 0, 700, 900}, 0, 1},
        {{0, 0, 612, 792}, {5, 5, 10, 10}, 90, 4},
    };
    ASSERT_EQ(doc.GetPageCount(), 3u);
    for (std::uint32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const auto page = doc.GetPage(n);
        const auto& e = expected[n - 1];
        EXPECT_EQ(page->GetMediaBox(), e.media);
        EXPECT_EQ(page->GetCropBox(), e.crop);
        EXPECT_EQ(page->GetRotation().Get(), e.rotate);
        EXPECT_EQ(page->GetUserUnit(), e.unit);
        const DAL::Page::Geometry g = page->GetGeometry();
        EXPECT_EQ(g.cropBox, e.crop);
        EXPECT_EQ(g.rotation.Get(), e.rotate);
        EXPECT_EQ(g.userUnit, e.unit);
    }
}

TEST_F(DalCore, UnusableBoxesFallBackAsThePageListDoes)
{
    // Each row: the node's entries, the page's, and the boxes in force. A
    // media box that is not four numbers or has no area gives way to the
    // inherited one, then to US Letter; a crop box that cannot be read to the
    // media box. Objects 8 to 11 are there for boxes given by reference.
    const struct {
        const char* name;
        std::string node, page;
        DAL::PageRect media, crop;
    } cases[] = {
        {"three numbers", "/MediaBox [0 0 300 400]", "/MediaBox [0 0 100]", {0, 0, 300, 400}, {0, 0, 300, 400}},
        {"a string among them", "/MediaBox [0 0 300 400]", "/MediaBox [0 0 (x) 100]", {0, 0, 300, 400},
         {0, 0, 300, 400}},
        {"no area", "/MediaBox [0 0 300 400]", "/MediaBox [0 0 0 100]", {0, 0, 300, 400}, {0, 0, 300, 400}},
        {"a reference to a string", "/MediaBox [0 0 300 400]", "/MediaBox 11 0 R", {0, 0, 300, 400},
         {0, 0, 300, 400}},
        {"nothing usable up the tree", "/MediaBox [5 5 5 5]", "/MediaBox [0 0 100]", {0, 0, 612, 792},
         {0, 0, 612, 792}},
        {"numbers by reference", "", "/MediaBox [8 0 R 8 0 R 9 0 R 10 0 R] /CropBox [8 0 R 8 0 R 10 0 R 10 0 R]",
         {0, 0, 300, 400.5}, {0, 0, 400.5, 400.5}},
        {"crop box of three numbers", "/MediaBox [0 0 300 400]", "/CropBox [0 0 10]", {0, 0, 300, 400},
         {0, 0, 300, 400}},
        {"crop box with a keyword", "/CropBox [1 1 50 50]", "/MediaBox [0 0 200 200] /CropBox [10 10 x 100]",
         {0, 0, 200, 200}, {1, 1, 50, 50}},
        {"crop box without area is kept", "", "/MediaBox [0 0 200 200] /CropBox [10 10 10 100]", {0, 0, 200, 200},
         {10, 10, 10, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAL::Document& doc = Open(BuildPdf({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + c.node + " >>"},
            {3, "<< /Type /Page /Parent 2 0 R " + c.page + " >>"},
            {8, "0"},
            {9, "300"},
            {10, "400.5"},
            {11, "(nope)"},
        }));
        ASSERT_EQ(doc.GetPageCount(), 1u);
        const auto page = doc.GetPage(1);
        EXPECT_EQ(page->GetMediaBox(), c.media);
        EXPECT_EQ(page->GetCropBox(), c.crop);
        // The typed page list agrees (its crop box is also within the media box).
        const auto listed = ADP::ListDocumentPages(doc.GetCore()->GetStore());
        ASSERT_EQ(listed.size(), 1u);
        const auto& m = listed[0].values.mediaBox;
        EXPECT_EQ(page->GetMediaBox(), (DAL::PageRect{m[0], m[1], m[2], m[3]}));
    }
}

TEST_F(DalCore, SizesReadWithoutBuildingThePageAgreeWithTheBuiltPage)
{
    // Each row: the page's entries. The sizes are read once from the page
    // not yet in memory and once after it was built; both must agree, and
    // the first reading must leave the page unbuilt.
    const struct {
        const char* name;
        std::string page;
    } cases[] = {
        {"own boxes", "/MediaBox [0 0 300 400] /CropBox [10 10 200 300] /Rotate 270 /UserUnit 2.5"},
        {"inherited", ""},
        {"by reference", "/MediaBox 8 0 R /Rotate 9 0 R /UserUnit 9 0 R"},
        {"unusable values", "/MediaBox [0 0 100] /CropBox (x) /Rotate /R /UserUnit (u)"},
        {"real rotation", "/Rotate 90.0 /UserUnit 3"},
        {"broken references", "/MediaBox 20 0 R /Rotate 21 0 R /UserUnit 22 0 R"},
        {"parent by reference to a page", "/Parent 4 0 R"},
        {"parent given directly", "/Parent << /Type /Pages /Kids [] /Count 0 /Rotate 180 >>"},
        {"parent chain that loops", "/Parent 10 0 R"},
        {"repeated and null entries", "/Rotate 90 /Rotate null /CropBox [1 2 3 4] /CropBox [0 0 99 98] /UserUnit null"},
        {"a comment among the entries", "/Rotate 180 % the page turned\n /CropBox [0 0 50 60]"},
        {"parent that is no dictionary", "/Parent 9 0 R /CropBox [1 2 3 4]"},
    };
    struct Sizes {
        DAL::PageRect media, crop;
        int rotate = 0;
        double unit = 0;
        std::string code;
        // The crop box, unit and rotation asked together (GetGeometry), and
        // the same three asked one by one, each on a fresh document.
        DAL::PageRect together, apartCrop;
        double togetherUnit = 0, apartUnit = 0;
        int togetherRotate = 0, apartRotate = 0;
        std::string togetherCode, apartCode;
    };
    const auto read = [&](const std::string& page, bool build, bool& stayedUnbuilt) {
        const std::string bytes = BuildPdf({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 500 600] /CropBox [5 5 400 500] "
                "/Rotate 90 >>"},
            {3, "<< /Type /Page /Parent 2 0 R " + page + " >>"},
            {4, "<< /Type /Page /Parent 2 0 R >>"},
            {8, "[0 0 50 70]"},
            {9, "180"},
            {10, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 10 0 R >>"},
        });
        DAL::Document& doc = Open(bytes);
        Sizes s;
        const auto p = doc.GetPage(1);
        if (build) (void)*p->GetHandle();
        s.code = CodeOf([&] {
            s.media = p->GetMediaBox();
            s.crop = p->GetCropBox();
            s.rotate = p->GetRotation().Get();
            s.unit = p->GetUserUnit();
        });
        stayedUnbuilt = !p->GetHandle().IsLoaded();
        for (int together = 0; together < 2; ++together) {
            DAL::Document& again = Open(bytes);
            const auto q = again.GetPage(1);
            if (build) (void)*q->GetHandle();
            if (together) {
                s.togetherCode = CodeOf([&] {
                    const DAL::Page::Geometry g = q->GetGeometry();
                    s.together = g.cropBox;
                    s.togetherUnit = g.userUnit;
                    s.togetherRotate = g.rotation.Get();
                });
            } else {
                s.apartCode = CodeOf([&] {
                    s.apartCrop = q->GetCropBox();
                    s.apartUnit = q->GetUserUnit();
                    s.apartRotate = q->GetRotation().Get();
                });
            }
        }
        return s;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool unbuilt = false, ignored = false;
        const Sizes light = read(c.page, false, unbuilt);
        const Sizes built = read(c.page, true, ignored);
        EXPECT_EQ(light.code, built.code);
        EXPECT_EQ(light.media, built.media);
        EXPECT_EQ(light.crop, built.crop);
        EXPECT_EQ(light.rotate, built.rotate);
        EXPECT_EQ(light.unit, built.unit);
        for (const Sizes* r : {&light, &built}) {
            EXPECT_EQ(r->togetherCode, r->apartCode);
            if (r->apartCode != Tavro::Test::kNone) continue;
            EXPECT_EQ(r->together, r->apartCrop);
            EXPECT_EQ(r->togetherUnit, r->apartUnit);
            EXPECT_EQ(r->togetherRotate, r->apartRotate);
        }
        if (light.code == Tavro::Test::kNone) {
            EXPECT_TRUE(unbuilt);
        }
    }
}

TEST_F(DalCore, GeometriesReadTogetherAgreeWithEachPage)
{
    // Each row: one page's entries. The pages' geometries read together
    // (DAL::Document::ReadPageGeometries, which reads plain pages from their
    // entries and keeps what a parent hands down for the next page) must
    // equal GetGeometry asked of each page of a fresh document: values,
    // error codes and error lists. Node 2 is the root, node 3 a node below
    // it (its pages sit between the root's), node 4 a node with damaged
    // values, 10 a node that is its own parent, 11 a page, 9 a number.
    const char* const rows[] = {
        "/Parent 2 0 R",
        "/Parent 2 0 R /MediaBox [0 0 300 400]",
        "/Parent 2 0 R /MediaBox [300 400 0 0] /CropBox [200 300 10 10] /Rotate 270",
        "/Parent 2 0 R /MediaBox [0 0 0 400]",
        "/Parent 2 0 R /MediaBox [-.5 +3 1. 007] /Rotate -90",
        "/Parent 2 0 R /Rotate 450",
        "/Parent 2 0 R /Rotate 90.0",
        "/Parent 2 0 R /Rotate 99999999999999999999",
        "/Parent 2 0 R /MediaBox [0 0 99999999999999999999 5]",
        "/Parent 2 0 R /UserUnit 2.5",
        "/Parent 2 0 R /MediaBox 8 0 R /Rotate 9 0 R",
        "/Parent 2 0 R /MediaBox [0 0 9 0 R 100]",
        "/Parent 2 0 R /CropBox (x)",
        "/Parent 2 0 R /CropBox [0 0 10] /Rotate /R",
        "/Parent 4 0 R",
        "/Parent 4 0 R /MediaBox [0 0 10 10] /CropBox [1 1 5 5] /Rotate 0",
        "/Parent 10 0 R",
        "/Parent 11 0 R /MediaBox [0 0 20 20]",
        "/Parent 9 0 R /CropBox [1 2 3 4]",
        "/Parent << /Type /Pages /Kids [] /Count 0 /Rotate 180 >>",
        "",
        "/Parent 2 0 R /Rotate 90 /Rotate null /CropBox [1 2 3 4] /CropBox [0 0 99 98]",
        "/Parent 2 0 R % a comment\n /CropBox [0 0 50 60]",
        "/Parent 2 0 R /MediaBox [0 0 612.5 792.25] /CropBox [0 0 1e3 5]",
        "/Parent 2 0 R /Type /Page /MediaBox [0 0 300 400] /Contents 30 0 R",
        "/Parent 3 0 R",
        "/Parent 3 0 R /MediaBox [0 0 200 200]",
        "/Parent 3 0 R /CropBox [0 0 1 1] /Rotate 180",
        "/Parent 2 0 R /MediaBox [0 0 250 250]",
        "/Parent 3 0 R /Rotate 1",
        "/Parent 2 0 R /CropBox [0 0 7 7]",
        "/Parent 99 0 R /MediaBox [0 0 10 10]",
        "/Parent 2 0 R /Rotate 1.2.3 /MediaBox [1-2 0 5 5]",
        "/Parent 2 0 R /Type /Pages /Contents 2 0 R /CropBox [0 0 1 1]",
        "/Parent 2 00 R /Rotate +180 /CropBox [+1 -0 .5 3.] /Resources << /X [1 2 0 R] >>",
    };
    constexpr std::size_t kRows = std::size(rows), kFirstUnderNode3 = 25, kUnderNode3 = 5;
    std::map<std::uint64_t, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {3, ""},
        {4, "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 /MediaBox [0 0 x] /Rotate (r) /CropBox 12 0 R >>"},
        {8, "[0 0 50 70]"},
        {9, "180"},
        {10, "<< /Type /Pages /Kids [] /Count 0 /Parent 10 0 R /Rotate 90 >>"},
        {11, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>"},
        {12, "(damaged)"},
    };
    std::string rootKids, node3Kids;
    for (std::size_t i = 0; i < kRows; ++i) {
        const std::uint64_t number = 40 + i;
        objects[number] = std::string("<< /Type /Page ") + rows[i] + " >>";
        const bool under3 = i >= kFirstUnderNode3 && i < kFirstUnderNode3 + kUnderNode3;
        (under3 ? node3Kids : rootKids) += std::to_string(number) + " 0 R ";
        if (i == 11) rootKids += "3 0 R ";  // node 3's pages come between the root's
    }
    objects[2] = "<< /Type /Pages /Kids [" + rootKids + "] /Count " + std::to_string(kRows) +
                 " /MediaBox [0 0 500 600] /Rotate 90 >>";
    objects[3] = "<< /Type /Pages /Parent 2 0 R /Kids [" + node3Kids + "] /Count " + std::to_string(kUnderNode3) +
                 " /CropBox [5 5 400 500] /Rotate 270 >>";
    const std::string bytes = BuildPdf(objects);
    // Once as the file is, once with a few pages and node 3 built first.
    for (const bool buildSome : {false, true}) {
        SCOPED_TRACE(buildSome ? "some built" : "none built");
        DAL::Document& together = Open(bytes);
        DAL::Document& apart = Open(bytes);
        ASSERT_EQ(together.GetPageCount(), kRows);
        ASSERT_EQ(apart.GetPageCount(), kRows);
        if (buildSome) {
            for (DAL::Document* d : {&together, &apart}) {
                for (std::uint32_t n : {2u, 13u, 14u}) (void)CodeOf([&] { (void)*d->GetPage(n)->GetHandle(); });
            }
        }
        const std::vector<DAL::PageGeometryRead> read = together.ReadPageGeometries();
        ASSERT_EQ(read.size(), kRows);
        std::size_t plainUnbuilt = 0;
        for (std::uint32_t n = 1; n <= kRows; ++n) {
            SCOPED_TRACE(n);
            Bast::Errors raised;
            DAL::Page::Geometry g;
            const std::string code = CodeOf([&] { g = apart.GetPage(n)->GetGeometry(); }, &raised);
            const DAL::PageGeometryRead& r = read[n - 1];
            EXPECT_EQ(r.errors.empty() ? Tavro::Test::kNone : r.errors.LastCode(), code);
            EXPECT_EQ(Tavro::Test::Describe(r.errors), Tavro::Test::Describe(raised));
            if (code != Tavro::Test::kNone) continue;
            EXPECT_EQ(r.geometry.cropBox, g.cropBox);
            EXPECT_EQ(r.geometry.userUnit, g.userUnit);
            EXPECT_EQ(r.geometry.rotation.Get(), g.rotation.Get());
            if (!together.GetPage(n)->GetHandle().IsLoaded()) ++plainUnbuilt;
        }
        // The plain pages were answered without being built.
        EXPECT_GE(plainUnbuilt, 15u);
    }
}

// The shown box is the crop box clipped to the media box, the media box
// where the two do not overlap; read together or page by page, and with
// the boxes on the page or inherited from its node.
TEST_F(DalCore, ShownBoxIsTheCropBoxClippedToTheMediaBox)
{
    struct Case {
        const char* node;
        const char* page;
        DAL::PageRect shown;
    } const cases[] = {
        {"", "/MediaBox [0 0 200 150] /CropBox [-50 -40 260 200]", {0, 0, 200, 150}},
        {"", "/MediaBox [0 0 200 150] /CropBox [100 60 300 250]", {100, 60, 200, 150}},
        {"", "/MediaBox [0 0 200 150] /CropBox [20 30 40 50]", {20, 30, 40, 50}},
        {"", "/MediaBox [0 0 200 150] /CropBox [300 300 400 400]", {0, 0, 200, 150}},
        {"/MediaBox [0 0 200 150]", "/CropBox [100 60 300 250]", {100, 60, 200, 150}},
        {"/CropBox [100 60 300 250]", "/MediaBox [0 0 200 150]", {100, 60, 200, 150}},
        // A crop box of no area shows the media box; a media box of none
        // the inherited one, else the default size.
        {"", "/MediaBox [0 0 200 150] /CropBox [0 0 0 0]", {0, 0, 200, 150}},
        {"", "/MediaBox [0 0 200 150] /CropBox [10 10 10 100]", {0, 0, 200, 150}},
        {"/CropBox [5 5 5 5]", "/MediaBox [0 0 200 150]", {0, 0, 200, 150}},
        {"/MediaBox [0 0 400 300]", "/MediaBox [0 0 0 0]", {0, 0, 400, 300}},
        {"", "/MediaBox [0 0 0 0] /CropBox [0 0 0 0]", {0, 0, 612, 792}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " | " + c.page);
        const std::string bytes = BuildPdf({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 ") + c.node + " >>"},
            {3, std::string("<< /Type /Page /Parent 2 0 R ") + c.page + " >>"},
        });
        DAL::Document& apart = Open(bytes);
        EXPECT_EQ(apart.GetPage(1)->GetShownBox(), c.shown);
        EXPECT_EQ(apart.GetPage(1)->GetGeometry().shownBox, c.shown);
        DAL::Document& together = Open(bytes);
        const std::vector<DAL::PageGeometryRead> read = together.ReadPageGeometries();
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].geometry.shownBox, c.shown);
    }
}

TEST_F(DalCore, GeometriesInheritedThroughNodesAgreeWithEachPage)
{
    // Pages below nodes that hand down their boxes and Rotate over chains
    // of parents: the geometries read together (which read the nodes' own
    // entries where they can, without loading the nodes) must equal
    // GetGeometry asked of each page of a fresh document. Node 3 gives a
    // crop box and Rotate, node 5 below it a media box without an area;
    // node 17 below 16 the same with Rotate, its media box coming from the
    // root; node 6's parent is missing, 7 and 13 are each other's parent,
    // 14's parent is a page, 15's crop box a reference and its Rotate a
    // real, 18's values damaged, 19 has a direct parent. Each root below is
    // tried in turn.
    const char* const roots[] = {"/MediaBox [0 0 500 600]", "/Rotate 90 /CropBox [1 2 300 400]", "",
                                 "/MediaBox [0 0 500 0] /Rotate 450"};
    const std::vector<std::pair<std::uint64_t, std::string>> nodes = {
        {3, "/Parent 2 0 R /CropBox [5 5 400 500] /Rotate 270"},
        {5, "/Parent 3 0 R /MediaBox [0 0 0 10]"},
        {6, "/Parent 99 0 R"},
        {7, "/Parent 13 0 R"},
        {13, "/Parent 7 0 R /MediaBox [0 0 30 30]"},
        {14, "/Parent 11 0 R"},
        {15, "/Parent 2 0 R /CropBox 12 0 R /Rotate 90.0"},
        {16, "/Parent 2 0 R"},
        {17, "/Parent 16 0 R /MediaBox [0 0 0 10] /Rotate 90"},
        {18, "/Parent 2 0 R /MediaBox [0 0 x 5] /Rotate (r)"},
        {19, "/Parent << /Type /Pages /Kids [] /Count 0 /Rotate 180 >>"},
    };
    // The tree as walked: each node's kids (the chains of Parent above
    // need not follow it).
    const std::map<std::uint64_t, std::vector<std::uint64_t>> below = {
        {2, {3, 6, 7, 14, 15, 16, 18, 19}}, {3, {5}}, {7, {13}}, {16, {17}}};
    const char* const pages[] = {"", "/MediaBox [0 0 200 300]", "/CropBox [0 0 50 50] /Rotate 180"};
    for (const char* root : roots) {
        SCOPED_TRACE(root);
        std::map<std::uint64_t, std::string> objects = {
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {11, "<< /Type /Page /Parent 2 0 R /Rotate 90 /CropBox [0 0 9 9] >>"},
            {12, "[1 1 8 8]"},
        };
        std::map<std::uint64_t, std::string> kids;
        for (const auto& [number, under] : below)
            for (std::uint64_t kid : under) kids[number] += std::to_string(kid) + " 0 R ";
        std::uint64_t next = 40;
        std::size_t count = 0;
        // Pages under every node, the root's included.
        std::vector<std::uint64_t> parents = {2};
        for (const auto& node : nodes) parents.push_back(node.first);
        for (std::uint64_t parent : parents) {
            for (const char* page : pages) {
                objects[next] = "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R " + page + " >>";
                kids[parent] += std::to_string(next++) + " 0 R ";
                ++count;
            }
        }
        objects[2] = "<< /Type /Pages /Kids [" + kids[2] + "] /Count " + std::to_string(count) + " " + root + " >>";
        for (const auto& [number, entries] : nodes)
            objects[number] = "<< /Type /Pages /Kids [" + kids[number] + "] /Count 3 " + entries + " >>";
        const std::string bytes = BuildPdf(objects);
        DAL::Document& together = Open(bytes);
        DAL::Document& apart = Open(bytes);
        ASSERT_EQ(together.GetPageCount(), count);
        ASSERT_EQ(apart.GetPageCount(), count);
        const std::vector<DAL::PageGeometryRead> read = together.ReadPageGeometries();
        ASSERT_EQ(read.size(), count);
        for (std::uint32_t n = 1; n <= count; ++n) {
            SCOPED_TRACE(n);
            Bast::Errors raised;
            DAL::Page::Geometry g;
            const std::string code = CodeOf([&] { g = apart.GetPage(n)->GetGeometry(); }, &raised);
            const DAL::PageGeometryRead& r = read[n - 1];
            EXPECT_EQ(Tavro::Test::Describe(r.errors), Tavro::Test::Describe(raised));
            if (code != Tavro::Test::kNone) continue;
            EXPECT_EQ(r.geometry.cropBox, g.cropBox);
            EXPECT_EQ(r.geometry.userUnit, g.userUnit);
            EXPECT_EQ(r.geometry.rotation.Get(), g.rotation.Get());
        }
        // Each box and the rotation asked alone of each page (read from the
        // nodes' entries where they can) must equal the helpers' walk over
        // the loaded nodes, page by page in another document: values and
        // errors.
        const auto rect = [](const ADP::Memory::SwapablePtr<ADP::Rectangle>& box) {
            const ADP::Rectangle& b = *box;
            return DAL::PageRect{std::fmin(b.llx.GetValue(), b.urx.GetValue()), std::fmin(b.lly.GetValue(), b.ury.GetValue()),
                                 std::fmax(b.llx.GetValue(), b.urx.GetValue()), std::fmax(b.lly.GetValue(), b.ury.GetValue())};
        };
        DAL::Document& alone = Open(bytes);
        DAL::Document& walked = Open(bytes);
        for (std::uint32_t n = 1; n <= count; ++n) {
            SCOPED_TRACE(n);
            struct Asked {
                DAL::PageRect crop, media;
                std::int64_t rotate = 0;
                std::string codes;
                Bast::Errors raised;
            } a, w;
            const auto page = alone.GetPage(n);
            a.codes = CodeOf([&] { a.crop = page->GetCropBox(); }, &a.raised) + " " +
                      CodeOf([&] { a.rotate = page->GetRotation().Get(); }, &a.raised) + " " +
                      CodeOf([&] { a.media = page->GetMediaBox(); }, &a.raised);
            const auto handle = walked.GetPage(n)->GetHandle();
            w.codes = CodeOf([&] {
                          const auto crop = DAL::PageGetCropBoxADP(handle);
                          w.crop = rect(crop ? crop : DAL::PageGetMediaBoxADP(handle));
                      }, &w.raised) +
                      " " +
                      CodeOf([&] {
                          const auto r = DAL::PageGetRotateADP(handle);
                          w.rotate = ADP::NormalizeRotation(r ? r->value : 0);
                      }, &w.raised) +
                      " " + CodeOf([&] { w.media = rect(DAL::PageGetMediaBoxADP(handle)); }, &w.raised);
            EXPECT_EQ(a.codes, w.codes);
            EXPECT_EQ(Tavro::Test::Describe(a.raised), Tavro::Test::Describe(w.raised));
            EXPECT_EQ(a.crop, w.crop);
            EXPECT_EQ(a.media, w.media);
            EXPECT_EQ(a.rotate, w.rotate);
        }
        // The plain nodes answered from their entries, read together and
        // each page's crop box and rotation alone: node 3 and the chain of
        // 17 and 16 were not loaded.
        DAL::Document& each = Open(bytes);
        for (std::uint32_t n = 1; n <= count; ++n) {
            const auto page = each.GetPage(n);
            (void)CodeOf([&] { (void)page->GetCropBox(), (void)page->GetRotation(); });
        }
        for (const DAL::Document* d : {&together, &each}) {
            for (std::uint64_t number : {3, 16, 17}) {
                const ADP::Memory::ObjRepPtr rep = d->GetCore()->GetStore().GetObjectPtr(Varn::COS::ObjID(number, 0));
                EXPECT_EQ(rep.GetRep()->object, nullptr) << number;
            }
        }
    }
}

TEST_F(DalCore, GeometriesReadTogetherAgreeOverTheSampleFiles)
{
    // Every PDF of the sample corpus and of the test data that opens: the
    // geometries read together equal GetGeometry of each page.
    namespace fs = std::filesystem;
    const std::vector<fs::path> files = Tavro::Test::SamplePdfs();
    if (files.empty()) GTEST_SKIP() << "no sample files";
    std::size_t compared = 0, pages = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::vector<DAL::PageGeometryRead> read;
        if (CodeOf([&] { read = OpenFile(file.string()).ReadPageGeometries(); }) != Tavro::Test::kNone) continue;
        DAL::Document* apart = nullptr;
        if (CodeOf([&] { apart = &OpenFile(file.string()); }) != Tavro::Test::kNone) continue;
        ASSERT_EQ(read.size(), apart->GetPageCount());
        for (std::uint32_t n = 1; n <= read.size(); ++n) {
            Bast::Errors raised;
            DAL::Page::Geometry g;
            const std::string code = CodeOf([&] { g = apart->GetPage(n)->GetGeometry(); }, &raised);
            EXPECT_EQ(Tavro::Test::Describe(read[n - 1].errors), Tavro::Test::Describe(raised)) << n;
            if (code != Tavro::Test::kNone) continue;
            EXPECT_EQ(read[n - 1].geometry.cropBox, g.cropBox) << n;
            EXPECT_EQ(read[n - 1].geometry.userUnit, g.userUnit) << n;
            EXPECT_EQ(read[n - 1].geometry.rotation.Get(), g.rotation.Get()) << n;
        }
        ++compared;
        pages += read.size();
        docs.clear();
    }
    RecordProperty("files", static_cast<int>(compared));
    RecordProperty("pages", static_cast<int>(pages));
    EXPECT_GT(compared, 0u);
}

TEST_F(DalCore, ColoursPreparedAheadDrawAsColoursMadeOnFirstUse)
{
    // Grey, RGB and CMYK fills: a document whose profiles were made on a
    // thread from its open draws the same bytes as one that makes them at
    // its first colour; documents closed while that thread may still run
    // wait for it.
    const std::string bytes = BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 30 10] /Contents 4 0 R >>"},
        {4, StreamObject("0.5 g 0 0 10 10 re f 0.2 0.6 0.9 rg 10 0 10 10 re f 0.1 0.7 0.3 0.2 k 20 0 10 10 re f")},
    });
    const auto draw = [&](bool ahead) {
        buffers.push_back(std::make_unique<std::string>(bytes));
        DAL::DocumentOptions options;
        options.prepareColours = ahead;
        DAL::Document doc(std::make_shared<IO::StringBuffer>(*buffers.back()), nullptr, &options, nullptr);
        const auto page = doc.GetPage(1);
        std::vector<unsigned char> pixels(30 * 10 * 3, 0);
        const DAL::PageRect box = page->GetCropBox();
        DAL::Rendering::Renderer::RenderOptions render;
        page->Render(pixels.data(), 30, 10, 3, {}, false, -30 * 3, box, box, DAL::PageRotation(0, true), 2, &render, 0,
                     nullptr, nullptr);
        return pixels;
    };
    const std::vector<unsigned char> onFirstUse = draw(false);
    EXPECT_EQ(draw(true), onFirstUse);
    for (int i = 0; i < 20; ++i) {
        buffers.push_back(std::make_unique<std::string>(bytes));
        DAL::DocumentOptions options;
        options.prepareColours = true;
        DAL::Document closed(std::make_shared<IO::StringBuffer>(*buffers.back()), nullptr, &options, nullptr);
        EXPECT_EQ(closed.GetPageCount(), 1u);
    }
}

TEST_F(DalCore, ParentCycleAndWrongNodeNeverCrash)
{
    // The page's Parent chain loops; a Kids entry names a page as a node's parent.
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Parent 5 0 R >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
        {4, "<< /Type /Page /Parent 3 0 R /Contents 6 0 R >>"},
        {5, "<< /Type /Pages /Kids [2 0 R] /Count 2 /Parent 2 0 R >>"},
        {6, StreamObject("0 0 1 1 re f")},
    }));
    ASSERT_EQ(doc.GetPageCount(), 2u);
    EXPECT_EQ(doc.GetPage(1)->GetMediaBox(), (DAL::PageRect{0, 0, 612, 792}));
    const std::string code = CodeOf([&] { doc.GetPage(2)->GetRotation(); });
    EXPECT_TRUE(code == "Varn::ERR_PDF_STRUCTURE" || code == Tavro::Test::kNone) << code;
}

TEST_F(DalCore, AngleFunctionsAndFitMatrix)
{
    EXPECT_EQ(DAL::NormalizeAngle(-90, true), 270);
    EXPECT_EQ(DAL::NormalizeAngle(90, false), 270);
    EXPECT_EQ(DAL::NormalizeAngle(1e20, true), std::fmod(1e20, 360));
    EXPECT_EQ(CodeOf([] { DAL::NormalizeAngle(std::nan(""), true); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([] { DAL::InvertRotationAngle(INFINITY); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(DAL::InvertRotationAngle(0), 0);
    EXPECT_EQ(DAL::InvertRotationAngle(90), 270);
    const DAL::PageRect box{10, 20, 110, 70};
    const auto m90 = DAL::CreateScaleRotateFitMtx(box, DAL::PageRotation(90, true), 1, 1);
    EXPECT_EQ(m90, (DAL::FitMatrix(0, -1, 1, 0, 0, 50)));
    const auto m180 = DAL::CreateScaleRotateFitMtx(box, DAL::PageRotation(180, true), 1, 1);
    EXPECT_EQ(m180, (DAL::FitMatrix(-1, 0, 0, -1, 100, 50)));
}

TEST_F(DalCore, SharedContentsStreamStaysWithTheOtherPage)
{
    std::string bytes = BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 10 10] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>"},
        {5, StreamObject("0 0 1 1 re f")},
    });
    DAL::Document& doc = Open(bytes);
    auto first = doc.GetPage(1);
    {
        const auto content = doc.GetCore()->GetContent(first->GetHandle());
        content->DeleteOperator(std::next(content->Begin()));
    }
    std::string out;
    doc.SaveTo(std::make_shared<IO::StringBuffer>(out), nullptr);
    first.reset();
    DAL::Document& again = Open(out);
    const auto c1 = again.GetCore()->GetContent(again.GetPage(1)->GetHandle());
    const auto c2 = again.GetCore()->GetContent(again.GetPage(2)->GetHandle());
    EXPECT_EQ(Keywords(*c1), (std::vector<std::string>{"re"}));
    EXPECT_EQ(Keywords(*c2), (std::vector<std::string>{"re", "f"}));
    EXPECT_TRUE(again.GetPage(1)->GetHandle()->lastModified);
    // A target that already holds bytes is refused before anything changes.
    std::string full = "x";
    EXPECT_EQ(CodeOf([&] { again.SaveTo(std::make_shared<IO::StringBuffer>(full), nullptr); }),
              "Varn::ERR_WRONG_PARAM");
}

TEST_F(DalCore, UndecodableContentIsReadOnly)
{
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
        {4, StreamObject("garbage", " /Filter /FlateDecode")},
    }));
    const auto content = doc.GetCore()->GetContent(doc.GetPage(1)->GetHandle());
    EXPECT_TRUE(content->IsReadOnly());
    EXPECT_EQ(CodeOf([&] { content->InsertOperator(content->End(), std::make_unique<AC::Operator_Null>()); }),
              "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    EXPECT_FALSE(content->IsModified());
}

// A Contents array may name one stream many times. Joined, the streams are
// held to what one decoded stream may be: the page keeps what fits, read
// only, and a small file cannot make the page take any amount of memory.
TEST_F(DalCore, AStreamNamedOverAndOverInContentsStaysWithinTheDecodeLimit)
{
    constexpr std::size_t kLimit = 64 << 10;
    std::string body;
    for (int i = 0; i < 300; ++i) body += "0 0 m 1 1 l S\n";  // 900 operators
    std::string kids;
    for (int i = 0; i < 2000; ++i) kids += "4 0 R ";
    const std::string file = BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents [" + kids + "] >>"},
        {4, StreamObject(body)},
    });
    const std::size_t saved = Corvane::Varn::COS::Filter::GetDecodeLimit();
    Corvane::Varn::COS::Filter::SetDecodeLimit(kLimit);
    const pid_t child = fork();
    if (child == 0) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        int status = 0;
        try {
            DAL::Document& doc = Open(file);
            const auto content = doc.GetCore()->GetContent(doc.GetPage(1)->GetHandle());
            const std::size_t n = content->GetOperators().size();
            // Whole streams only, as many as the limit holds.
            const std::size_t streams = kLimit / (body.size() + 1);
            if (n != streams * 900 || !content->IsReadOnly()) status |= 1;
        } catch (...) {
            status |= 4;
        }
        getrusage(RUSAGE_SELF, &after);
        if (after.ru_maxrss - before.ru_maxrss > 32 * 1024) status |= 2;  // KiB
        _exit(status);
    }
    Corvane::Varn::COS::Filter::SetDecodeLimit(saved);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "more than the limit read, or the content left editable";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "more than 32 MiB of memory taken";
    EXPECT_EQ(WEXITSTATUS(status) & 4, 0) << "the page could not be read";
}

TEST_F(DalCore, RecordsKeptVerbatimLeaveTheContentEditable)
{
    // A record the reader keeps as it was read is written back unchanged, so
    // the page can still be edited; content it could not read in full cannot.
    const struct {
        const char* name;
        std::string content;
        bool readOnly;
    } cases[] = {
        {"operator with the wrong operands", "0 0 10 10 re 1 Tf f", false},
        {"undocumented operator", "0 0 10 10 re foo f", false},
        {"inline image that does not decode", "BI /W 2 /H 2 /BPC 8 /CS /G /F /DCT ID abcd EI 0 0 1 1 re f", false},
        {"inline image with bad hex data", "BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID zz> EI 0 0 1 1 re f", false},
        {"unterminated string", "1 0 0 RG (abc", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAL::Document& doc = Open(BuildPdf({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>"},
            {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
            {4, StreamObject(c.content)},
        }));
        const auto content = doc.GetCore()->GetContent(doc.GetPage(1)->GetHandle());
        EXPECT_EQ(content->IsReadOnly(), c.readOnly);
        const std::string code =
            CodeOf([&] { content->InsertOperator(content->Begin(), std::make_unique<AC::BareOperator<AC::Code::q>>()); });
        EXPECT_EQ(code, c.readOnly ? "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION" : Tavro::Test::kNone);
        EXPECT_EQ(content->IsModified(), !c.readOnly);
    }
}

TEST_F(DalCore, FailedSaveKeepsFileHistoryAndModDate)
{
    Tavro::Test::TempDir dir;
    const std::string path = (dir.Path() / "in.pdf").string();
    // No Info dictionary at all.
    const std::string bytes = TreeFile();
    ASSERT_TRUE(Tavro::Test::WriteFile(path, bytes));
    DAL::Document& doc = OpenFile(path);
    EXPECT_TRUE(doc.GetCore()->GetInfo()->title.empty());
    doc.TakeSnapshot();
    const auto content = doc.GetCore()->GetContent(doc.GetPage(2)->GetHandle());
    content->DeleteOperator(std::next(content->Begin()));
    const std::string modDate = doc.GetCore()->GetInfo()->modDate;
    const std::string target = (dir.Path() / "missing-folder" / "out.pdf").string();
    EXPECT_NE(CodeOf([&] { doc.SaveAs(Bast::U8ToU16(target), nullptr); }), Tavro::Test::kNone);
    EXPECT_EQ(Tavro::Test::ReadFile(path), bytes);
    EXPECT_EQ(doc.GetCore()->GetUndoSteps(), 1u);
    EXPECT_EQ(content->GetUndoSteps(), 1u);
    EXPECT_EQ(doc.GetCore()->GetInfo()->modDate, modDate);
    // A save that works stamps ModDate (a new Info) and ends the history.
    const std::string good = (dir.Path() / "out.pdf").string();
    doc.SaveAs(Bast::U8ToU16(good), nullptr);
    EXPECT_EQ(doc.GetCore()->GetUndoSteps(), 0u);
    EXPECT_EQ(content->GetUndoSteps(), 0u);
    EXPECT_NE(Tavro::Test::ReadFile(good).find("/ModDate (D:"), std::string::npos);
}

// Saving a document with nothing changed stamps nothing, yet still ends
// the undo and redo history.
TEST_F(DalCore, UnchangedSaveKeepsModDateAndEndsTheHistory)
{
    DAL::Document& doc = Open(TreeFile());
    doc.TakeSnapshot();
    doc.TakeSnapshot();
    doc.Undo(true);
    ASSERT_FALSE(doc.IsModified());
    ASSERT_EQ(doc.GetCore()->GetUndoSteps(), 1u);
    ASSERT_EQ(doc.GetCore()->GetRedoSteps(), 1u);
    std::string out;
    doc.SaveTo(std::make_shared<IO::StringBuffer>(out), nullptr);
    EXPECT_EQ(doc.GetCore()->GetUndoSteps(), 0u);
    EXPECT_EQ(doc.GetCore()->GetRedoSteps(), 0u);
    EXPECT_EQ(doc.GetCore()->GetInfo()->modDate, "");
    EXPECT_EQ(out.find("/ModDate"), std::string::npos);
    EXPECT_EQ(CodeOf([&] { doc.Undo(false); }), "Varn::ERR_INCONSISTENCY");
}

// A changed document whose Info entry names no readable dictionary is saved
// all the same, without a stamp, its Info entry as the file had it; the
// copy opens again with the change.
TEST_F(DalCore, AnUnreadableInfoHasNoTextsAndAChangedDocumentIsSavedUnstamped)
{
    const struct {
        const char* what;
        std::string info;      // object 11, or none
        std::string trailer;
    } cases[] = {
        {"a number", "42", "/Root 1 0 R /Info 11 0 R"},
        {"an array", "[/Title (x)]", "/Root 1 0 R /Info 11 0 R"},
        {"a missing object", "", "/Root 1 0 R /Info 40 0 R"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::uint64_t, std::string> objects{
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 300] >>"},
            {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
            {4, StreamObject("0 0 1 1 re f 0 0 2 2 re f")},
        };
        if (!c.info.empty()) objects[11] = c.info;
        DAL::Document& doc = Open(BuildPdf(objects, c.trailer));
        // Its texts read as those of a dictionary without them.
        std::wstring texts = L"-";
        EXPECT_EQ(CodeOf([&] { texts = doc.GetTitle() + doc.GetAuthor() + doc.GetSubject() + doc.GetKeywords(); }),
                  Tavro::Test::kNone);
        EXPECT_EQ(texts, L"");
        const auto content = doc.GetCore()->GetContent(doc.GetPage(1)->GetHandle());
        doc.TakeSnapshot();
        content->DeleteOperator(content->Begin());
        ASSERT_TRUE(doc.IsModified());
        std::string out;
        EXPECT_EQ(CodeOf([&] { doc.SaveTo(std::make_shared<IO::StringBuffer>(out), nullptr); }), Tavro::Test::kNone);
        EXPECT_EQ(out.find("/ModDate"), std::string::npos);
        EXPECT_NE(out.find(c.trailer.substr(c.trailer.find("/Info"))), std::string::npos);
        EXPECT_EQ(doc.GetCore()->GetUndoSteps(), 0u);
        DAL::Document& again = Open(out);
        const auto kw = Keywords(*again.GetCore()->GetContent(again.GetPage(1)->GetHandle()));
        EXPECT_EQ(kw, (std::vector<std::string>{"f", "re", "f"}));
    }
}

TEST_F(DalCore, LockIsRecursiveAndChecksItsOwner)
{
    DAL::Document& doc = Open(TreeFile());
    // Released on a thread that does not hold it, a guard ends the program
    // (in a child process, before this test starts threads of its own).
    const auto foreign = Tavro::Test::RunLimited([&] {
        auto lock = doc.Lock();
        std::thread([&] { DAL::DocumentLock taken = std::move(lock); }).join();
        return 0;
    });
    EXPECT_FALSE(foreign.exited) << foreign.Describe();
    EXPECT_EQ(foreign.signal, SIGABRT) << foreign.Describe();

    EXPECT_FALSE(doc.HoldsLock());
    {
        auto outer = doc.Lock();
        {
            auto inner = doc.Lock();
            EXPECT_TRUE(inner.OwnsLock());
        }
        EXPECT_TRUE(doc.HoldsLock());  // one level is left
    }
    EXPECT_FALSE(doc.HoldsLock());
    bool taken = false;
    std::thread([&] {
        auto lock = doc.Lock();
        taken = doc.HoldsLock();
    }).join();
    EXPECT_TRUE(taken);
    EXPECT_FALSE(doc.HoldsLock());
}

// The guard lets the lock go when its scope ends, also by an exception, and
// when it is moved the new guard holds it; another thread gets it only then.
TEST_F(DalCore, LockGuardReleasesWhenItGoes)
{
    DAL::Document& doc = Open(TreeFile());
    EXPECT_THROW(
        {
            auto lock = doc.Lock();
            EXPECT_TRUE(doc.HoldsLock());
            throw std::runtime_error("leaves the scope");
        },
        std::runtime_error);
    EXPECT_FALSE(doc.HoldsLock());

    DAL::DocumentLock kept;
    EXPECT_FALSE(kept.OwnsLock());
    {
        auto lock = doc.Lock();
        kept = std::move(lock);
        EXPECT_FALSE(lock.OwnsLock());
    }
    EXPECT_TRUE(kept.OwnsLock());
    EXPECT_TRUE(doc.HoldsLock());

    // A second thread asks for the lock while the guard holds it; what it
    // sees once it has the lock tells whether the guard was gone by then.
    std::mutex m;
    std::condition_variable cv;
    bool asking = false;
    std::atomic<bool> released{false};
    bool releasedWhenTaken = false;
    std::thread other([&] {
        {
            std::lock_guard<std::mutex> g(m);
            asking = true;
        }
        cv.notify_one();
        auto lock = doc.Lock();
        releasedWhenTaken = released.load();
    });
    {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return asking; });
    }
    released = true;
    kept = DAL::DocumentLock();  // gives the lock up
    other.join();
    EXPECT_TRUE(releasedWhenTaken);
    EXPECT_FALSE(doc.HoldsLock());
}

TEST_F(DalCore, ContentsAreDroppedOnlyWhenUnused)
{
    std::map<std::uint64_t, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    std::string kids;
    for (int i = 0; i < 11; ++i) {
        objects[10 + i] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>";
        kids += std::to_string(10 + i) + " 0 R ";
    }
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count 11 >>";
    DAL::Document& doc = Open(BuildPdf(objects));
    for (std::uint32_t n = 1; n <= 11; ++n) doc.GetCore()->GetContent(doc.GetPage(n)->GetHandle());
    {
        DAL::Core::AutoContentRelease guard(doc.GetCore());
    }
    EXPECT_EQ(doc.GetCore()->GetContentCount(), 10u);
    EXPECT_EQ(CodeOf([] { DAL::Core::AutoContentRelease guard(nullptr); }), "Varn::ERR_WRONG_PARAM");

    // Edited contents are kept for their history until a save ends it.
    DAL::Document& edited = Open(BuildPdf(objects));
    edited.TakeSnapshot();
    for (std::uint32_t n = 1; n <= 11; ++n) {
        const auto content = edited.GetCore()->GetContent(edited.GetPage(n)->GetHandle());
        content->InsertOperator(content->End(), std::make_unique<AC::BareOperator<AC::Code::q>>());
    }
    std::string saved;
    edited.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
    EXPECT_EQ(edited.GetCore()->GetContentCount(), 10u);
}

// The core's colour manager converts through the document's own tint
// transforms: its function evaluator is wired in.
TEST_F(DalCore, ColourManagerRunsTheDocumentsTintTransform)
{
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Resources << /ColorSpace << "
            "/Spot [/Separation /Spot /DeviceGray 4 0 R] >> >> >>"},
        {4, "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"},
    }));
    const auto resources = DAL::PageGetResourcesADP(doc.GetPage(1)->GetHandle());
    ASSERT_TRUE(resources && resources->colorSpace);
    const auto spot = resources->colorSpace->entries.at("Spot");
    const DAL::Colors& colors = doc.GetCore()->GetColors();
    std::vector<double> gray;
    ASSERT_TRUE(colors.ConvertColor(spot, {0.25}, colors.GetGrayKind(), gray));
    ASSERT_EQ(gray.size(), 1u);
    EXPECT_NEAR(gray[0], 0.75, 1e-9);
}

// A default space the resources give that cannot stand in (wrong count, a
// Lab, a Pattern, a name differing in case) leaves the choice to the
// catalog's, and one the catalog cannot give either to a new device space.
TEST_F(DalCore, DefaultSpacesFallBackToTheCatalogThenTheDevice)
{
    using CS = ADP::ColorSpace;
    const struct {
        const char* resources;  // ColorSpace entries of the page
        const char* catalog;    // entries of the catalog
        std::uint32_t gray, rgb, cmyk;
    } cases[] = {
        {"/DefaultGray /DeviceRGB /DefaultRGB [/Lab << /WhitePoint [1 1 1] >>] /DefaultCMYK /Pattern",
         "/DefaultGray [/CalGray << /WhitePoint [1 1 1] >>] /DefaultRGB [/CalRGB << /WhitePoint [1 1 1] >>] "
         "/DefaultCMYK [/ICCBased 4 0 R]",
         CS::CalGray, CS::CalRGB, CS::ICCBased},
        {"/defaultgray [/CalGray << /WhitePoint [1 1 1] >>] /DefaultRGB [/CalRGB << /WhitePoint [1 1 1] >>]",
         "/DefaultGray /Pattern /DefaultCMYK [/ICCBased 5 0 R]", CS::DeviceGray, CS::CalRGB, CS::DeviceCMYK},
        {"", "", CS::DeviceGray, CS::DeviceRGB, CS::DeviceCMYK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resources);
        DAL::Document& doc = Open(BuildPdf({
            {1, std::string("<< /Type /Catalog /Pages 2 0 R ") + c.catalog + " >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Resources << /ColorSpace << ") +
                    c.resources + " >> >> >>"},
            {4, StreamObject("", " /N 4 /Alternate /DeviceCMYK")},
            {5, StreamObject("", " /N 3 /Alternate /DeviceRGB")},
        }));
        const auto resources = DAL::PageGetResourcesADP(doc.GetPage(1)->GetHandle());
        const auto& core = *doc.GetCore();
        EXPECT_EQ(DAL::FindDefaultGrayCS(resources, core)->family, c.gray);
        EXPECT_EQ(DAL::FindDefaultRGBCS(resources, core)->family, c.rgb);
        EXPECT_EQ(DAL::FindDefaultCMYKCS(resources, core)->family, c.cmyk);
        // Without resources the catalog answers alone.
        EXPECT_EQ(DAL::FindDefaultGrayCS({}, core)->family, c.gray == CS::CalGray ? CS::CalGray : CS::DeviceGray);
    }
}

TEST_F(DalCore, HelpersAnswerFromTheirTables)
{
    EXPECT_EQ(DAL::GetStdFontRecord(13).baseFont, "ZapfDingbats");
    EXPECT_TRUE(DAL::GetStdFontRecord(13).encoding.empty());
    EXPECT_TRUE(DAL::GetStdFontRecord(14).baseFont.empty());
    EXPECT_EQ(DAL::GetStdFontRecordByResName("Helv").id, 4);
    EXPECT_TRUE(DAL::GetStdFontRecordByResName("Helvetica").resName.empty());
    EXPECT_EQ(DAL::GetColorModel(2), 20);
    EXPECT_EQ(DAL::GetColorModel(5), 30);
    EXPECT_EQ(DAL::GetColorModel(6), 40);
    EXPECT_EQ(CodeOf([] { DAL::GetColorModel(0); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(CodeOf([] { DAL::GetColorModel(7); }), "Varn::ERR_INCONSISTENCY");

    using CS = ADP::ColorSpace;
    auto make = [](std::uint32_t family) { return ADP::Memory::SwapablePtr<CS>::Make(std::make_unique<CS>(family)); };
    auto indexed = [&](std::uint32_t baseFamily) {
        auto cs = make(CS::Indexed);
        cs->base = make(baseFamily);
        return cs;
    };
    int kind = 0;
    EXPECT_TRUE(DAL::GetBestCSMatch(indexed(CS::DeviceCMYK), kind));
    EXPECT_EQ(kind, 6);
    EXPECT_FALSE(DAL::GetBestCSMatch(indexed(CS::Lab), kind));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(CodeOf([&] { DAL::GetBestCSMatch(indexed(CS::Pattern), kind); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    // An Indexed chain longer than any colour space may nest ends with an error.
    auto chain = make(CS::DeviceRGB);
    for (int i = 0; i < 20; ++i) {
        auto next = make(CS::Indexed);
        next->base = chain;
        chain = next;
    }
    EXPECT_EQ(CodeOf([&] { DAL::GetBestCSMatch(chain, kind); }), "Varn::ERR_PDF_STRUCTURE");

    // Default spaces: a wrong count, a Lab and a profile-less ICCBased are passed over.
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Resources << /ColorSpace << "
            "/DefaultGray /DeviceRGB /DefaultRGB [/Lab << /WhitePoint [1 1 1] >>] /DefaultCMYK /DeviceCMYK "
            "/defaultgray /DeviceGray >> /ExtGState << /G0 << /LW 2 >> >> >> >>"},
    }));
    const auto resources = DAL::PageGetResourcesADP(doc.GetPage(1)->GetHandle());
    EXPECT_EQ(DAL::FindDefaultGrayCS(resources, *doc.GetCore())->family, CS::DeviceGray);
    EXPECT_EQ(DAL::FindDefaultRGBCS(resources, *doc.GetCore())->family, CS::DeviceRGB);
    EXPECT_EQ(DAL::FindDefaultCMYKCS(resources, *doc.GetCore())->family, CS::DeviceCMYK);
    EXPECT_TRUE(DAL::MapGSNameToGS(resources, "G0"));
    EXPECT_EQ(CodeOf([&] { DAL::MapFontNameToFont(resources, "G0"); }), "Varn::ERR_PDF_STREAM_CORRUPTED");
    EXPECT_EQ(CodeOf([&] { DAL::MapGSNameToGS({}, "G0"); }), "Varn::ERR_WRONG_PARAM");
    // A family number no colour space has: refused with the number.
    std::wstring data;
    EXPECT_EQ(CodeOf([&] { DAL::GetBestCSMatch(make(11), kind); }, &data), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(data, L"11");
    EXPECT_EQ(CodeOf([&] { DAL::GetBestCSMatch({}, kind); }), "Varn::ERR_WRONG_PARAM");
}

// A resource name whose entry holds nothing usable is a syntax error, one
// that is not there a corrupted stream.
TEST_F(DalCore, ResourceNamesWithoutUsableEntries)
{
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Resources << /Font << /F0 5 /F1 4 0 R >> "
            "/ExtGState << /G0 (text) >> >> >>"},
        {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    }));
    const auto resources = DAL::PageGetResourcesADP(doc.GetPage(1)->GetHandle());
    ASSERT_TRUE(resources);
    EXPECT_TRUE(DAL::MapFontNameToFont(resources, "F1"));
    EXPECT_EQ(CodeOf([&] { DAL::MapFontNameToFont(resources, "F0"); }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(CodeOf([&] { DAL::MapGSNameToGS(resources, "G0"); }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(CodeOf([&] { DAL::MapFontNameToFont(resources, "f1"); }), "Varn::ERR_PDF_STREAM_CORRUPTED");
    EXPECT_EQ(CodeOf([&] { DAL::MapFontNameToFont(resources, "F2"); }), "Varn::ERR_PDF_STREAM_CORRUPTED");  // null: none
    EXPECT_EQ(CodeOf([&] { DAL::MapGSNameToGS(resources, "F1"); }), "Varn::ERR_PDF_STREAM_CORRUPTED");
}

}  // namespace

#include <functional>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/dal/Action.h"
#include "varn/dal/Destination.h"
#include "varn/dal/Outline.h"
#include "varn/dal/Page.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;

const std::string kInconsistency = "Varn::ERR_INCONSISTENCY";
const std::string kNotSupported = "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION";

using OutlinePtr = std::shared_ptr<DAL::Outline>;

// Root 10 with A (11, no kids), B (12, open, kids B1 13 and B2 14) and
// C (15, an action, no title); pages 3 and 4.
std::string DalOutlineFile(const std::string& root = "/First 11 0 R /Last 15 0 R /Count 5")
{
    return BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
        {4, "<< /Type /Page /Parent 2 0 R >>"},
        {10, "<< /Type /Outlines " + root + " >>"},
        {11, "<< /Title (A) /Parent 10 0 R /Next 12 0 R /Dest /Named >>"},
        {12, "<< /Title (B) /Parent 10 0 R /Prev 11 0 R /Next 15 0 R /First 13 0 R /Last 14 0 R /Count 2 "
             "/Dest [4 0 R /Fit] >>"},
        {13, "<< /Title (B1) /Parent 12 0 R /Next 14 0 R /Dest [3 0 R /Fit] >>"},
        {14, "<< /Title (B2) /Parent 12 0 R /Prev 13 0 R /Dest (str) >>"},
        {15, "<< /Parent 10 0 R /Prev 12 0 R /A << /S /URI /URI (http://example.com/) >> >>"},
    });
}

std::vector<std::string> DalOutlineTitles(const DAL::Outline& item)
{
    std::vector<OutlinePtr> kids;
    item.GetKids(kids);
    std::vector<std::string> out;
    // The stored text: an item without Title reads as "".
    for (const auto& k : kids) out.push_back(Bast::U16ToU8(k->GetHandle()->title));
    return out;
}

// The kids' Prev, Next, Parent and the item's First and Last agree.
void DalOutlineExpectLinked(const DAL::Outline& item)
{
    std::vector<OutlinePtr> kids;
    item.GetKids(kids);
    const auto& h = item.GetHandle();
    ASSERT_FALSE(kids.empty());
    EXPECT_EQ(h->first.GetRep(), kids.front()->GetHandle().GetRep());
    EXPECT_EQ(h->last.GetRep(), kids.back()->GetHandle().GetRep());
    for (std::size_t i = 0; i < kids.size(); ++i) {
        const auto& k = kids[i]->GetHandle();
        EXPECT_EQ(k->parent.GetRep(), h.GetRep()) << i;
        EXPECT_EQ(k->prev.GetRep(), i == 0 ? nullptr : kids[i - 1]->GetHandle().GetRep()) << i;
        EXPECT_EQ(k->next.GetRep(), i + 1 == kids.size() ? nullptr : kids[i + 1]->GetHandle().GetRep()) << i;
    }
}

class DalOutline : public DalFixture {
protected:
    std::vector<OutlinePtr> Kids(const DAL::Outline& item)
    {
        std::vector<OutlinePtr> kids;
        item.GetKids(kids);
        return kids;
    }
    // The bytes of doc saved into a buffer the fixture keeps.
    const std::string& Saved(DAL::Document& doc)
    {
        buffers.push_back(std::make_unique<std::string>());
        doc.SaveTo(std::make_shared<IO::StringBuffer>(*buffers.back()), nullptr);
        return *buffers.back();
    }
    std::shared_ptr<DAL::Destination> ToPage(DAL::Document& doc, std::uint32_t n)
    {
        return std::make_shared<DAL::Destination>(doc.GetCore(), false, n, false);
    }
};

TEST_F(DalOutline, KidsComeFromTheChainAlone)
{
    const struct {
        const char* what;
        std::string root;
        std::size_t kids;
        bool open;
    } cases[] = {
        {"open", "/First 11 0 R /Last 15 0 R /Count 5", 3, true},
        {"closed", "/First 11 0 R /Last 15 0 R /Count -3", 3, false},
        {"no Count", "/First 11 0 R /Last 15 0 R", 3, false},
        {"Count without First", "/Last 15 0 R /Count 2", 0, true},
    };
    for (const auto& c : cases) {
        DAL::Document& doc = Open(DalOutlineFile(c.root));
        const auto root = DAL::GetOutlineRoot(doc.GetCore());
        ASSERT_TRUE(root) << c.what;
        EXPECT_EQ(root->GetKidsNum(), c.kids) << c.what;
        EXPECT_EQ(Kids(*root).size(), c.kids) << c.what;
        EXPECT_EQ(root->IsOpen(), c.open) << c.what;
    }

    // A chain that comes back to its first kid ends there.
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>"},
        {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
        {10, "<< /First 11 0 R /Count 2 >>"},
        {11, "<< /Title (x) /Next 12 0 R >>"},
        {12, "<< /Title (y) /Next 11 0 R >>"},
    }));
    EXPECT_EQ(DAL::GetOutlineRoot(doc.GetCore())->GetKidsNum(), 2u);
}

TEST_F(DalOutline, ItemsReadTitlesDestinationsAndActions)
{
    DAL::Document& doc = Open(DalOutlineFile());
    const auto root = DAL::GetOutlineRoot(doc.GetCore());
    const auto top = Kids(*root);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(Bast::U16ToU8(top[0]->GetTitle()), "A");
    EXPECT_EQ(Bast::U16ToU8(top[1]->GetTitle()), "B");
    EXPECT_EQ(CodeOf([&] { top[2]->GetTitle(); }), "Varn::ERR_PDF_OBJECT_DAMAGED");
    EXPECT_EQ(top[0]->GetDestination()->GetName(), "Named");
    EXPECT_EQ(top[1]->GetDestination()->GetPageNo(), 2u);
    EXPECT_EQ(Kids(*top[1])[1]->GetDestination()->GetStringName(), "str");
    EXPECT_FALSE(top[2]->GetDestination());
    EXPECT_FALSE(top[1]->GetAction());
    EXPECT_EQ(top[2]->GetAction()->GetType(), DAL::ActionType::URI);  // the layer's own factory

    static int made = 0;
    const DAL::ActionFactory before = DAL::SetActionFactory(
        [](const std::shared_ptr<DAL::Core>&, const ADP::Memory::SwapablePtr<ADP::Dictionary_Action>& a) {
            ++made;
            EXPECT_EQ(a->type, ADP::Dictionary_Action::URI);
            // An opaque, unowned stand-in: nothing here looks into actions.
            return std::shared_ptr<DAL::Action>(std::shared_ptr<void>(), reinterpret_cast<DAL::Action*>(&made));
        });
    EXPECT_TRUE(top[2]->GetAction());
    EXPECT_EQ(made, 1);
    DAL::SetActionFactory(before);

    for (const auto& call : std::vector<std::function<void()>>{
             [&] { root->GetTitle(); }, [&] { root->SetTitle(L"x"); }, [&] { root->GetDestination(); },
             [&] { root->SetDestination(ToPage(doc, 1)); }, [&] { root->GetAction(); }})
        EXPECT_EQ(CodeOf(call), kInconsistency);
}

// Inserting into the root's three kids, at the front, after the first and
// at the end: links agree, the new item has no Count, and the root's Count
// grows by one.
// An empty Title is a title; an item with neither Dest nor A is damaged for
// both the destination and the action, while one with either answers the
// other with an empty pointer.
TEST_F(DalOutline, MissingTitleAndTargetAreReported)
{
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
        {10, "<< /First 11 0 R /Last 12 0 R /Count 2 >>"},
        {11, "<< /Title () /Parent 10 0 R /Next 12 0 R >>"},
        {12, "<< /Parent 10 0 R /Prev 11 0 R /Title 13 0 R /Dest [3 0 R /Fit] >>"},
        {13, "(indirect)"},
    }));
    const auto top = Kids(*DAL::GetOutlineRoot(doc.GetCore()));
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->GetTitle(), L"");
    EXPECT_EQ(top[1]->GetTitle(), L"indirect");
    EXPECT_EQ(CodeOf([&] { top[0]->GetDestination(); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(CodeOf([&] { top[0]->GetAction(); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_FALSE(top[1]->GetAction());

    // A destination set on the bare item settles both. A new item's empty
    // title is a Title, in the file too.
    top[0]->SetDestination(ToPage(doc, 1));
    EXPECT_EQ(top[0]->GetDestination()->GetPageNo(), 1u);
    EXPECT_FALSE(top[0]->GetAction());
    const auto added = top[1]->InsertKid(0, L"", ToPage(doc, 1));
    EXPECT_EQ(added->GetTitle(), L"");
    const auto again = Kids(*DAL::GetOutlineRoot(Open(Saved(doc)).GetCore()));
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]->GetTitle(), L"");
    EXPECT_EQ(Kids(*again[1]).at(0)->GetTitle(), L"");
}

TEST_F(DalOutline, InsertKidKeepsLinksAndCounts)
{
    const struct {
        std::uint32_t pos;
        std::vector<std::string> titles;
    } cases[] = {
        {0, {"new", "A", "B", ""}},
        {1, {"A", "new", "B", ""}},
        {3, {"A", "B", "", "new"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        DAL::Document& doc = Open(DalOutlineFile());
        const auto root = DAL::GetOutlineRoot(doc.GetCore());
        const auto added = root->InsertKid(c.pos, L"new", ToPage(doc, 2));
        EXPECT_EQ(DalOutlineTitles(*root), c.titles);
        DalOutlineExpectLinked(*root);
        EXPECT_EQ(added->GetHandle()->count, 0);
        EXPECT_TRUE(added->GetHandle().IsIndirect());
        EXPECT_EQ(added->GetDestination()->GetPageNo(), 2u);
        EXPECT_EQ(root->GetHandle()->count, 6);

        // Saved and read again, the item is where it was put, going to the
        // page by its object.
        DAL::Document& again = Open(Saved(doc));
        const auto root2 = DAL::GetOutlineRoot(again.GetCore());
        EXPECT_EQ(DalOutlineTitles(*root2), c.titles);
        const auto kid = Kids(*root2)[c.pos];
        const auto explicitDest = kid->GetHandle()->dest.Get<ADP::Destination>();
        ASSERT_TRUE(explicitDest);
        EXPECT_EQ(explicitDest->pageForm, ADP::Destination::PageForm::Object);
        EXPECT_EQ(kid->GetDestination()->GetPageNo(), 2u);
        EXPECT_EQ(root2->GetHandle()->count, 6);
    }
}

TEST_F(DalOutline, CountsFollowOpenStateThroughTheAncestors)
{
    DAL::Document& doc = Open(DalOutlineFile());
    const auto root = DAL::GetOutlineRoot(doc.GetCore());
    const auto top = Kids(*root);
    const auto& a = top[0];
    const auto& b = top[1];
    auto count = [](const OutlinePtr& o) { return o->GetHandle()->count; };

    // A had no kids: it gets one, closed, so nothing more is visible.
    const auto a1 = a->InsertKid(0, L"A1", ToPage(doc, 1));
    DalOutlineExpectLinked(*a);
    EXPECT_EQ(count(a), -1);
    EXPECT_EQ(count(root), 5);
    a->SetOpen(true);
    EXPECT_EQ(count(a), 1);
    EXPECT_EQ(count(root), 6);

    // Into the open B, between B1 and B2; below A1, a grandchild.
    b->InsertKid(1, L"Bx", ToPage(doc, 1));
    EXPECT_EQ(DalOutlineTitles(*b), (std::vector<std::string>{"B1", "Bx", "B2"}));
    DalOutlineExpectLinked(*b);
    EXPECT_EQ(count(b), 3);
    EXPECT_EQ(count(root), 7);
    a1->InsertKid(0, L"A1a", ToPage(doc, 2));
    EXPECT_EQ(count(a1), -1);
    EXPECT_EQ(count(a), 1);
    a1->SetOpen(true);
    EXPECT_EQ(count(a1), 1);
    EXPECT_EQ(count(a), 2);
    EXPECT_EQ(count(root), 8);

    b->SetOpen(false);
    EXPECT_EQ(count(b), -3);
    EXPECT_EQ(count(root), 5);
    b->SetOpen(false);  // already closed: nothing changes
    EXPECT_EQ(count(b), -3);
    a->SetOpen(false);
    EXPECT_EQ(count(a), -2);  // A1 is open: A would show A1 and A1a
    EXPECT_EQ(count(root), 3);

    // Without kids there is nothing to open; closing changes nothing.
    const auto c = top[2];
    EXPECT_EQ(CodeOf([&] { c->SetOpen(true); }), kNotSupported);
    c->SetOpen(false);
    EXPECT_EQ(count(c), 0);
}

TEST_F(DalOutline, InsertKidRefusesBeforeChanging)
{
    DAL::Document& doc = Open(DalOutlineFile());
    const auto root = DAL::GetOutlineRoot(doc.GetCore());
    std::wstring data1;
    EXPECT_EQ(CodeOf([&] { root->InsertKid(4, L"x", ToPage(doc, 1)); }, &data1), kWrongParam);
    EXPECT_EQ(data1, L"4");
    EXPECT_EQ(CodeOf([&] { root->InsertKid(0, L"x", nullptr); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { root->InsertKid(0, L"x", std::make_shared<DAL::Destination>(doc.GetCore(), true, 1u, false)); }),
              kNotSupported);
    EXPECT_EQ(CodeOf([&] { root->InsertKid(0, L"x", ToPage(doc, 3)); }), "Varn::ERR_OBJECT_NOT_FOUND");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(root->GetKidsNum(), 3u);
}

TEST_F(DalOutline, EditsAreSavedAndUndone)
{
    DAL::Document& doc = Open(DalOutlineFile());
    const auto root = DAL::GetOutlineRoot(doc.GetCore());
    auto top = Kids(*root);
    doc.TakeSnapshot();
    // A named destination moves from A to C, replacing C's action; A gets
    // an explicit one in place of its name.
    top[2]->SetDestination(top[0]->GetDestination());
    top[0]->SetDestination(ToPage(doc, 2));
    top[1]->SetTitle(L"B\u00e9");
    EXPECT_FALSE(top[2]->GetAction());
    EXPECT_EQ(top[2]->GetDestination()->GetName(), "Named");

    DAL::Document& again = Open(Saved(doc));
    const auto kids = Kids(*DAL::GetOutlineRoot(again.GetCore()));
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(kids[0]->GetDestination()->GetPageNo(), 2u);
    EXPECT_FALSE(kids[0]->GetHandle()->dest.Holds<ADP::NameForm>());
    EXPECT_TRUE(kids[0]->GetHandle()->dest.Holds<ADP::Destination>());
    EXPECT_EQ(kids[1]->GetTitle(), L"B\u00e9");
    EXPECT_EQ(kids[2]->GetDestination()->GetName(), "Named");
    EXPECT_FALSE(kids[2]->GetHandle()->action);

    // A snapshot before an insertion brings the chain and Counts back.
    DAL::Document& fresh = Open(DalOutlineFile());
    const auto root3 = DAL::GetOutlineRoot(fresh.GetCore());
    fresh.TakeSnapshot();
    Kids(*root3)[1]->InsertKid(0, L"new", ToPage(fresh, 1));
    EXPECT_EQ(root3->GetHandle()->count, 6);
    fresh.Undo(false);
    EXPECT_EQ(DalOutlineTitles(*Kids(*root3)[1]), (std::vector<std::string>{"B1", "B2"}));
    EXPECT_EQ(root3->GetHandle()->count, 5);
    EXPECT_EQ(Kids(*root3)[1]->GetHandle()->count, 2);
}

TEST_F(DalOutline, NewRootOnADocumentWithoutOutline)
{
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
    }));
    EXPECT_FALSE(DAL::GetOutlineRoot(doc.GetCore()));
    EXPECT_TRUE(DAL::GetOutlineItems(doc.GetCore()).empty());
    const auto root = DAL::GetOutlineRoot(doc.GetCore(), true);
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->IsRoot());
    root->InsertKid(0, L"only", ToPage(doc, 1));
    EXPECT_EQ(root->GetHandle()->count, 1);
    const auto items = DAL::GetOutlineItems(Open(Saved(doc)).GetCore());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->GetTitle(), L"only");
    EXPECT_EQ(CodeOf([] { DAL::GetOutlineRoot(nullptr); }), kWrongParam);
}

}  // namespace

/*
 * Builds small PDF files in memory, opens them through the DAL and checks how annotations are
 * related, created, edited, deleted and drawn. AnnotFile turns object bodies into a one-page file,
 * OpenAnnots opens it and keeps its core and page handle in the fixture, and the helpers reach an
 * annotation from there, either as its typed dictionary or as a wrapper. Tests mostly act through
 * the wrapper or the free DAL functions and then check the dictionary, the page's Annots list, the
 * serialized entries or the rendered pixels. Refused calls run inside CodeOf, whose result is
 * compared with an expected error code. The core and page handle must be set before a helper is
 * used, and they belong to the file opened last.
 */
#include <cmath>
#include <functional>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/Page.h"
#include "varn/dal/PopupAnnotation.h"
#include "varn/dal/TextMarkup.h"

namespace dal_annotation_test {

using namespace DalTest;
namespace COS = Corvane::Varn::COS;
using Tavro::Test::CodeOf;

// CodeOf returns the code of a failing call as text, so these constants are compared as whole
// strings; a renamed error code must be renamed here too.
const std::string kNotFound = "Varn::ERR_OBJECT_NOT_FOUND";
const std::string kInconsistency = "Varn::ERR_INCONSISTENCY";
const std::string kNotSupported = "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION";
const std::string kNotImplemented = "Varn::ERR_NOT_IMPLEMENTED";
const std::string kStructure = "Varn::ERR_PDF_STRUCTURE";

using AnnotPtr = std::shared_ptr<DAL::Annotation>;
using Points = DAL::TextMarkupAnnotation::Points;

// Page 3 holds the annotations 10 and up given (object number to body).
std::string AnnotFile(const std::map<std::uint64_t, std::string>& annots, const std::string& page = "",
                      const std::string& annotsEntry = "")
{
    // Objects 1 and 2 are fixed and 3 is the page. The given bodies are written into the map last,
    // so one numbered 1, 2 or 3 would replace the catalog, the page tree or the page itself.
    std::map<std::uint64_t, std::string> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
    };
    // A given annotsEntry replaces the generated list, which lets a body be in the file without
    // being on the page. Without it each given body is listed, helper objects too: bodies 10 and
    // 20 give "[10 0 R 20 0 R ]" even when 20 is a form stream or a border dictionary.
    std::string list = annotsEntry;
    if (list.empty()) {
        list = "[";
        // The map iterates by ascending object number, so the page lists its annotations in number
        // order whatever order the test wrote them in. The expected results of Listed() and of the
        // reply lists depend on that.
        for (const auto& [n, body] : annots) list += std::to_string(n) + " 0 R ";
        list += "]";
    }
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + page + " /Annots " + list + " >>";
    for (const auto& [n, body] : annots) objects[n] = body;
    return BuildPdf(objects);
}

// The fixture for the tests below. Its helpers read the core and pageHandle members, so a test
// calls OpenAnnots first, or sets both by hand when it needs a page with content of its own.
class DalAnnotation : public DalFixture {
protected:
    // A reply starts as a sticky note, whose icon documents come from the
    // source tree's data folder.
    void SetUp() override
    {
        // Initialize hands its errors back as a list, so an empty list is the success condition.
        // The fatal assertion in SetUp keeps the test body from running on a library that did not
        // start.
        const Bast::Errors e = DAL::Initialize(
            {Bast::StrToWStr(TAVRO_TEST_DATA), Bast::StrToWStr(TAVRO_SOURCE_DATA)}, L"", nullptr, 1, 3, 6, true);
        ASSERT_TRUE(e.empty()) << Bast::U16ToU8(e.ToString(true));
    }
    // The handles go before the documents and the library.
    void TearDown() override
    {
        pageHandle.Reset();
        core.reset();
        DalFixture::TearDown();
    }
    DAL::Document& OpenAnnots(const std::map<std::uint64_t, std::string>& annots, const std::string& page = "",
                              const std::string& annotsEntry = "")
    {
        // Opening again replaces both members, so a test may call this in a loop and each round
        // starts from an untouched file. Pages are counted from 1, and the file has just the one.
        // The returned document is needed only by tests that go on to use snapshots and undo.
        DAL::Document& doc = Open(AnnotFile(annots, page, annotsEntry));
        core = doc.GetCore();
        pageHandle = doc.GetPage(1)->GetHandle();
        return doc;
    }
    // Looks the object up by number with generation 0. Handles to the same object compare equal,
    // so tests can match a result against Obj(n) instead of comparing entries.
    DAL::AnnotHandle Obj(std::uint64_t n) { return DAL::AnnotHandle(core->GetStore().GetObjectPtr({n, 0})); }
    // The object is no longer in the store.
    bool Gone(std::uint64_t n)
    {
        // Asks the file document behind the store rather than the page's list. An annotation
        // merely taken off the page would still be found here, so this tells a real deletion from
        // an unlisting.
        return !core->GetStore().GetFileDocument().CheckIfIndirectObjectExists(COS::ObjID(n, 0));
    }
    // Create chooses the wrapper class from the Subtype and fails for some subtypes, so a test
    // that needs a particular class casts the result. Each call makes a new wrapper over the same
    // dictionary.
    AnnotPtr Wrap(std::uint64_t n) { return DAL::Annotation::Create(core, pageHandle, Obj(n)); }
    // The base class alone over the dictionary (a Text is a sticky note to Create).
    AnnotPtr Base(std::uint64_t n) { return std::make_shared<DAL::Annotation>(Obj(n), pageHandle, core); }
    AnnotPtr Create(const DAL::AnnotHandle& h) { return DAL::Annotation::Create(core, pageHandle, h); }
    // The object numbers on the page in list order, duplicates included. Null items are skipped
    // and a dictionary written directly into the array counts as 0, so the size of the result can
    // be smaller than that of the array.
    std::vector<std::uint64_t> Listed()
    {
        std::vector<std::uint64_t> out;
        for (const auto& item : pageHandle->annots->items)
            if (item.second) out.push_back(item.second.IsIndirect() ? item.second.GetObjID().number : 0);
        return out;
    }
    // A new registered dictionary on the page, as the page's add operations make it.
    DAL::AnnotHandle NewOnPage()
    {
        // The dictionary is registered before it is put on the page, so the page's array can refer
        // to it by object number. It has no Subtype or Rect yet; the annotation constructors that
        // receive it fill those in.
        DAL::AnnotHandle h;
        h.New();
        h->page = pageHandle;
        core->GetStore().AddNewObject(h);
        DAL::PageAddAnnot(pageHandle, h);
        return h;
    }
    // The operators of a content stream without their operands. Words are split at blanks and line
    // ends and kept when they begin with a letter, which drops numbers and names: "/GS0 gs 1 1 0
    // rg" gives "gs" and "rg". It does not parse strings, so it suits only simple streams such as
    // those built for text markups.
    std::vector<std::string> OperatorKinds(const DAL::Annotation::FormHandle& form)
    {
        std::vector<std::string> out;
        std::string text = form->GetData();
        std::string word;
        // The added blank ends the last word, which would otherwise be lost when the data stops
        // right after an operator.
        for (const char c : text + " ") {
            if (c == ' ' || c == '\n' || c == '\r') {
                if (!word.empty() && std::isalpha(static_cast<unsigned char>(word[0]))) out.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        return out;
    }

    // Set as a pair from the file opened last. Mixing the core of one file with the page of
    // another would make Obj and Listed speak of different documents.
    std::shared_ptr<DAL::Core> core;
    ADP::Memory::SwapablePtr<ADP::Dictionary_Page> pageHandle;
};

// The entries come without the enclosing brackets so that each test can append its own keys. There
// is no M, NM, C or AP among them, and several tests rely on one of those being absent.
const std::string kText = "/Type /Annot /Subtype /Text /Rect [10 10 30 30]";

// ---------------------------------------------------------------- the tree

TEST_F(DalAnnotation, RelationsFollowTheirEntries)
{
    // Annotation 10 is the root, and the others differ from each other in a few keys. IRT alone
    // does not make a reply: 14 has one but is a Link, which is no markup annotation, so it stays
    // a root. A popup counts as a markup popup through its Parent, which 15 has and 16 lacks.
    OpenAnnots({
        {10, "<< " + kText + " >>"},
        {11, "<< " + kText + " /IRT 10 0 R >>"},                                    // reply
        {12, "<< " + kText + " /IRT 10 0 R /RT /Group >>"},                         // group member
        {13, "<< " + kText + " /IRT 10 0 R /StateModel (Review) /State (Accepted) >>"},  // state reply
        {14, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /IRT 10 0 R >>"},     // not markup
        {15, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 10 0 R >>"},  // markup popup
        {16, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] >>"},                 // lone popup
    });
    // One row holds the five answers expected for one annotation. 12 is the only row with two of
    // them true, because a group member is a root of its own thread as well as a subordinate of
    // 10.
    struct Case {
        std::uint64_t n;
        bool root, reply, state, group, popup;
    } cases[] = {
        {10, true, false, false, false, false}, {11, false, true, false, false, false},
        {12, true, false, false, true, false},  {13, false, false, true, false, false},
        {14, true, false, false, false, false}, {15, false, false, false, false, true},
        {16, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        const auto h = Obj(c.n);
        EXPECT_EQ(DAL::AnnotIsRoot(h), c.root) << c.n;
        EXPECT_EQ(DAL::AnnotIsReply(h), c.reply) << c.n;
        EXPECT_EQ(DAL::AnnotIsStateReply(h), c.state) << c.n;
        EXPECT_EQ(DAL::AnnotIsGroupSubordinate(h), c.group) << c.n;
        EXPECT_EQ(DAL::AnnotIsMarkupPopup(h), c.popup) << c.n;
    }
    // The list starts with an unrelated entry on purpose. A size of 1 after the call shows that
    // the function replaces what the caller passed and does not append to it.
    DAL::AnnotList out{Obj(16)};
    DAL::AnnotGetReplies(pageHandle, Obj(10), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], Obj(11));
    // The list still holds 11 from the call above, so this checks the replacement once more. 13
    // appears here and not among the plain replies, so the two lists do not overlap.
    DAL::AnnotGetStateReplies(pageHandle, Obj(10), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], Obj(13));
    // A null annotation is an error, and the list that held 13 comes back empty. The function
    // clears it before it fails, so a caller that catches the error does not go on with old
    // replies.
    EXPECT_EQ(CodeOf([&] { DAL::AnnotGetReplies(pageHandle, {}, out); }), kNotFound);
    EXPECT_TRUE(out.empty());
    // The two predicates answer a null handle with different codes, a wrong parameter here and a
    // missing object below. Code that tells errors apart by their code depends on each.
    EXPECT_EQ(CodeOf([&] { DAL::AnnotIsRoot({}); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { DAL::AnnotIsTextMarkup({}); }), kNotFound);
}

// Names are compared exactly, so "name" is free while "Name" is taken. The empty name counts as
// unique even though annotation 11 has no NM at all.
TEST_F(DalAnnotation, AnnotsEntriesAndNames)
{
    OpenAnnots({{10, "<< " + kText + " /NM (Name) >>"}, {11, "<< " + kText + " >>"}});
    EXPECT_TRUE(DAL::AnnotIsNameUnique(pageHandle, L""));
    EXPECT_FALSE(DAL::AnnotIsNameUnique(pageHandle, L"Name"));
    EXPECT_TRUE(DAL::AnnotIsNameUnique(pageHandle, L"name"));
    // Adding does not look for an earlier entry, so the list becomes 10, 11, 10. Removing takes
    // out the first match only and leaves 11, 10.
    DAL::PageAddAnnot(pageHandle, Obj(10));
    EXPECT_EQ(Listed(), (std::vector<std::uint64_t>{10, 11, 10}));
    DAL::PageRemoveAnnot(pageHandle, Obj(10));
    EXPECT_EQ(Listed(), (std::vector<std::uint64_t>{11, 10}));
    DAL::AnnotHandle other;
    // This dictionary was neither registered nor listed. Removing it is an error, and the list
    // keeps both of its entries.
    other.New();
    EXPECT_EQ(CodeOf([&] { DAL::PageRemoveAnnot(pageHandle, other); }), kNotFound);
    EXPECT_EQ(Listed(), (std::vector<std::uint64_t>{11, 10}));
}

// A new popup is 100 by 100 and stands just outside the page edge that the rotation shows on the
// right, centred along that edge. On the 612 by 792 page without rotation that is x 612 to 712 and
// y 396 minus and plus 50, so 346 to 446. Turned by 90 degrees the top edge is on the right, which
// gives y 792 to 892 and x 306 minus and plus 50, so 256 to 356.
TEST_F(DalAnnotation, PopupSitsBesideTheEdgeShownOnTheRight)
{
    const struct {
        int rotate;
        std::array<double, 4> rect;
    } cases[] = {
        {0, {612, 346, 712, 446}}, {90, {256, 792, 356, 892}}, {180, {-100, 346, 0, 446}}, {270, {256, -100, 356, 0}},
    };
    for (const auto& c : cases) {
        OpenAnnots({{10, "<< " + kText + " >>"}}, "/Rotate " + std::to_string(c.rotate));
        const auto popup = DAL::AnnotAddPopup(core, pageHandle, Obj(10));
        EXPECT_EQ(popup->NormalizedRect(), c.rect) << c.rotate;
        // 28 is the sum of the flag bits 4, 8 and 16, of which 4 is Print.
        EXPECT_EQ(popup->flags, 28u);
        // The link is kept on both sides: the popup names its parent and the parent names its
        // popup. Deleting and looking up popups read both directions.
        EXPECT_EQ(popup->popupKeys.parent, Obj(10));
        EXPECT_EQ(Obj(10)->popup, popup);
        EXPECT_EQ(Listed().size(), 2u);
        // A second popup is refused before anything is put on the page, which the unchanged size
        // of the list confirms.
        EXPECT_EQ(CodeOf([&] { DAL::AnnotAddPopup(core, pageHandle, Obj(10)); }), kNotSupported);
        EXPECT_EQ(Listed().size(), 2u);
    }
}

// Deleting an annotation takes its popup, its replies, its state replies and their own replies. A
// group subordinate is kept and loses its link, and a link from an unrelated annotation to a
// deleted object is cleared.
TEST_F(DalAnnotation, DeleteTakesTheThreadAndDetachesTheGroup)
{
    DAL::Document& doc = OpenAnnots({
        {10, "<< " + kText + " /Popup 11 0 R >>"},
        {11, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 10 0 R >>"},
        {12, "<< " + kText + " /IRT 10 0 R >>"},
        {13, "<< " + kText + " /IRT 10 0 R >>"},
        {14, "<< " + kText + " /IRT 13 0 R >>"},
        {15, "<< " + kText + " /IRT 10 0 R /StateModel (Marked) /State (Marked) >>"},
        {16, "<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] /IRT 10 0 R /RT /Group >>"},
        {17, "<< " + kText + " /Popup 11 0 R >>"},  // names the same popup
    });
    // The snapshot has to be taken before the deletion, since it is the state that Undo goes back
    // to further down.
    doc.TakeSnapshot();
    DAL::AnnotDeleteResult result;
    DAL::AnnotDelete(core, pageHandle, Obj(10), &result);
    std::vector<std::uint64_t> deleted;
    for (const auto& d : result.deleted) deleted.push_back(d.id.number);
    // The result lists the thread level by level: 10 itself, its popup 11, its replies 12 and 13,
    // its state reply 15, and then 14, which replies to 13. Within a level the plain replies come
    // before the state replies, so 15 stands ahead of 14.
    EXPECT_EQ(deleted, (std::vector<std::uint64_t>{10, 11, 12, 13, 15, 14}));
    ASSERT_EQ(result.detached.size(), 1u);
    EXPECT_EQ(Listed(), (std::vector<std::uint64_t>{16, 17}));
    // With its IRT gone, the former group member 16 is an ordinary root.
    EXPECT_FALSE(Obj(16)->inReplyTo);
    EXPECT_TRUE(DAL::AnnotIsRoot(Obj(16)));
    EXPECT_FALSE(Obj(17)->popup);  // no link to a deleted object is left
    for (const std::uint64_t n : deleted) EXPECT_TRUE(Gone(n)) << n;

    doc.Undo(false);
    // The page handle is fetched again after the undo so that Listed reads the restored page. The
    // links that the deletion had cleared in 16 and 17 must come back together with the objects.
    pageHandle = doc.GetPage(1)->GetHandle();
    EXPECT_EQ(Listed(), (std::vector<std::uint64_t>{10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(Obj(16)->inReplyTo, Obj(10));
    EXPECT_EQ(Obj(17)->popup, Obj(11));
}

// Annotations 10 and 11 each name the other as popup and as the one replied to, so following links
// without remembering visited objects would not end. Popup 13 is in the file but not in Annots, so
// it can be reached only through the Popup entry of 12.
TEST_F(DalAnnotation, DeleteEndsOnCyclesAndMembersOffThePage)
{
    // Popups and replies naming each other, and a popup listed on no page.
    OpenAnnots({
        {10, "<< " + kText + " /Popup 11 0 R /IRT 11 0 R >>"},
        {11, "<< " + kText + " /Popup 10 0 R /IRT 10 0 R >>"},
        {12, "<< " + kText + " /Popup 13 0 R >>"},
        {13, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 12 0 R >>"},
    }, "", "[10 0 R 11 0 R 12 0 R]");
    DAL::AnnotDeleteResult result;
    DAL::AnnotDelete(core, pageHandle, Obj(10), &result);
    // 10 and 11 reach each other by two kinds of link, yet each is reported once.
    EXPECT_EQ(result.deleted.size(), 2u);
    EXPECT_EQ(Listed(), (std::vector<std::uint64_t>{12}));
    // The same result object is passed again. Its size is 2 afterwards and not 4, so the function
    // starts from an empty result on each call.
    DAL::AnnotDelete(core, pageHandle, Obj(12), &result);
    EXPECT_EQ(result.deleted.size(), 2u);
    EXPECT_TRUE(Gone(13));
    EXPECT_TRUE(pageHandle->annots->items.empty());
}

// AnnotChildIndex can be built in two ways: given the store, it reads annotations that are not
// loaded straight from the file's objects; without it, it asks the typed objects. Both must agree
// on unusual input too, such as an unknown RT name, an RT that is a number, a link to an object
// the file lacks, a direct dictionary as IRT and a repeated key.
TEST_F(DalAnnotation, ChildIndexReadsUnloadedAnnotationsAsTheTypedObjectsAnswer)
{
    // Common and unusual forms of the thread keys, all on the page.
    OpenAnnots({
        {10, "<< " + kText + " /Popup 11 0 R >>"},
        {11, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 10 0 R >>"},
        {12, "<< " + kText + " /IRT 10 0 R >>"},
        {13, "<< " + kText + " /IRT 10 0 R /StateModel (Review) /State (Accepted) >>"},
        {14, "<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] /IRT 10 0 R /RT /Group >>"},
        {15, "<< " + kText + " /IRT 10 0 R /RT /Weird >>"},
        {16, "<< " + kText + " /IRT 10 0 R /RT 3 >>"},
        {17, "<< " + kText + " /IRT 99 0 R >>"},
        {18, "<< " + kText + " /IRT << /Type /Annot /Subtype /Text /Rect [0 0 1 1] >> >>"},
        {19, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /IRT 10 0 R >>"},
        {20, "<< /Type /Annot /Subtype /Foo /Rect [0 0 1 1] /IRT 10 0 R >>"},
        {21, "<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] /IRT 12 0 R /StateModel (Marked) >>"},
        {22, "<< " + kText + " /IRT 12 0 R /Popup 5 /IRT 12 0 R >>"},
        {23, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 12 0 R >>"},
    });
    using Index = DAL::AnnotChildIndex;
    // This index has to be built first. The typed one loads the annotations, and after that
    // nothing would be left to read in unloaded form. The loop below confirms that 12 was still
    // unloaded when the first index was done.
    const Index fromFile(pageHandle, &core->GetStore());
    for (const auto& h : fromFile.All()) EXPECT_FALSE(h.IsLoaded() && h.GetObjID().number == 12) << "read unloaded";
    const Index typed(pageHandle);
    ASSERT_EQ(fromFile.All().size(), typed.All().size());
    const auto numbers = [](const DAL::AnnotList& list) {
        std::vector<std::uint64_t> out;
        for (const auto& h : list) out.push_back(h.GetObjID().number);
        return out;
    };
    // AllLinks runs parallel to All, so one position means the same annotation in both lists and
    // in both indexes. The sizes are asserted equal beforehand because the loop indexes into the
    // two of them.
    for (std::size_t i = 0; i < typed.All().size(); ++i) {
        const DAL::AnnotHandle& h = typed.All()[i];
        for (const Index::Kind kind : {Index::Reply, Index::StateReply, Index::GroupSubordinate})
            EXPECT_EQ(numbers(fromFile.Get(h, kind)), numbers(typed.Get(h, kind))) << h.GetObjID().number << " " << kind;
        const Index::Links &f = fromFile.AllLinks()[i], &t = typed.AllLinks()[i];
        EXPECT_TRUE(f.self == t.self && f.popup == t.popup && f.parent == t.parent && f.markup == t.markup &&
                    f.groupSubordinate == t.groupSubordinate && f.subtype == t.subtype)
            << h.GetObjID().number;
        // The IRT targets are compared only where the typed object has one. Where it has none,
        // what the index read from the file is not checked.
        if (t.irt) {
            EXPECT_TRUE(f.irt == t.irt) << h.GetObjID().number;
        }
    }
    // 15 and 16 are plain replies although they have an RT, since an RT value that is not
    // understood does not make a group. 13 is left out as a state reply, 14 as a group member, and
    // 19 and 20 because their subtypes are no markup annotations.
    EXPECT_EQ(numbers(typed.Get(Obj(10), Index::Reply)), (std::vector<std::uint64_t>{12, 15, 16}));
}

// Runs the same deletion twice, once with annotations that are still unloaded and once with typed
// objects, and compares a text record of everything that went or stayed.
TEST_F(DalAnnotation, DeleteGivesTheSameOfLoadedAndUnloadedAnnotations)
{
    // Threads read from the file and, on the second pass, loaded first:
    // the same set goes and the same links are dropped.
    const std::map<std::uint64_t, std::string> annots{
        {10, "<< " + kText + " /Popup 11 0 R >>"},
        {11, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 10 0 R >>"},
        {12, "<< " + kText + " /IRT 10 0 R >>"},
        {13, "<< " + kText + " /IRT 12 0 R /StateModel (Review) /State (Rejected) >>"},
        {14, "<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] /IRT 12 0 R /RT /Group /Popup 15 0 R >>"},
        {15, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 14 0 R >>"},
        {16, "<< " + kText + " /IRT 12 0 R /RT /Weird >>"},
        {17, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 12 0 R >>"},
        {18, "<< /Type /Annot /Subtype /Foo /Rect [0 0 1 1] /IRT 13 0 R >>"},
        {19, "<< " + kText + " /Popup 11 0 R /IRT 99 0 R >>"},
    };
    // Indexed by the loop's bool: 0 is the pass over unloaded annotations, 1 the pass over loaded
    // ones.
    std::string outcome[2];
    for (const bool loaded : {false, true}) {
        // The file is opened anew for each pass, because the deletion of the first pass would
        // otherwise decide what the second one finds.
        OpenAnnots(annots);
        if (loaded) {
            // Asking for the subtype goes through the typed object, which loads it. That is the
            // only difference between the two passes.
            for (const auto& item : pageHandle->annots->items) EXPECT_FALSE(item.second->SubtypeName().empty());
        }
        DAL::AnnotDeleteResult result;
        DAL::AnnotDelete(core, pageHandle, Obj(10), &result);
        std::string& out = outcome[loaded];
        for (const auto& d : result.deleted) out += "deleted " + std::to_string(d.id.number) + " " + d.subtype + "\n";
        for (const auto& h : result.detached) out += "detached " + std::to_string(h.GetObjID().number) + "\n";
        for (const std::uint64_t n : Listed()) {
            // Reading the kept annotations loads them in both passes. It is done after the
            // deletion so that it cannot affect which way the deletion took.
            const auto a = Obj(n).operator->();
            out += "kept " + std::to_string(n) + (a->inReplyTo ? " irt" : "") + (a->popup ? " popup" : "") +
                   (a->subtype == ADP::Popup && a->popupKeys.parent ? " parent" : "") + "\n";
        }
    }
    EXPECT_EQ(outcome[0], outcome[1]);
    // 14 loses its IRT and keeps popup 15. Popup 17 names the deleted 12 as parent without being
    // named by it, so it stays and loses its parent. 18 is of an unknown subtype and stays without
    // its IRT. 19 loses its link to popup 11, while its IRT to 99, an object that was never in the
    // file, is left as it was.
    EXPECT_EQ(outcome[1],
              "deleted 10 Text\ndeleted 11 Popup\ndeleted 12 Text\ndeleted 16 Text\ndeleted 13 Text\n"
              "detached 14\n"
              "kept 14 popup\nkept 15 parent\nkept 17\nkept 18\nkept 19 irt\n");
}

// One thread of 100,000 annotations, numbered 10 to 100,009, in which each replies to the one
// before. Deleting the first must remove all of them, so neither the depth of the chain nor
// repeated scans of the page's list may make the work grow out of bounds.
TEST_F(DalAnnotation, LongReplyChainDeletesWithinBudget)
{
    constexpr std::uint64_t n = 100000;
    // The fixture is built in the child, so the test process keeps its size.
    const auto child = Tavro::Test::RunLimitedText([&]() -> std::string {
        std::map<std::uint64_t, std::string> annots{{10, "<< " + kText + " >>"}};
        // For i = 1 this writes object 11 with an IRT to object 10, so the chain has no gap and no
        // branch.
        for (std::uint64_t i = 1; i < n; ++i)
            annots[10 + i] = "<< " + kText + " /IRT " + std::to_string(9 + i) + " 0 R >>";
        DAL::Document& doc = Open(AnnotFile(annots));
        const auto page = doc.GetPage(1)->GetHandle();
        DAL::AnnotDeleteResult result;
        DAL::AnnotDelete(doc.GetCore(), page, DAL::AnnotHandle(doc.GetCore()->GetStore().GetObjectPtr({10, 0})),
                         &result);
        // The child hands back text, so both sizes are joined into one string. The expected value
        // is "100000 0": everything deleted and nothing left on the page.
        return std::to_string(result.deleted.size()) + " " + std::to_string(page->annots->items.size());
    }, {1024ull << 20, 20});
    // These limits repeat the pair given to the run above. Both places have to change together, or
    // the check would measure against other limits than the child ran under.
    EXPECT_TRUE(child.WithinLimits({1024ull << 20, 20})) << child.Describe();
    EXPECT_EQ(child.output, std::to_string(n) + " 0");
}

// ---------------------------------------------------------------- threads and states

TEST_F(DalAnnotation, RepliesAndStickyNoteReplies)
{
    // The page starts with a root and a group member, so adding a reply can be seen to change the
    // list of replies and to leave the list of subordinates at one.
    OpenAnnots({{10, "<< " + kText + " >>"}, {11, "<< " + kText + " /IRT 10 0 R /RT /Group >>"}});
    const auto root = Wrap(10);
    EXPECT_TRUE(root->GetReplies().empty());
    const auto note = root->AddReplyStickyNote(DAL::AnnotRect(1, 2, 3, 4), L"");
    ASSERT_EQ(root->GetReplies().size(), 1u);
    // The wrappers are dereferenced because two separate wrappers of one annotation are equal as
    // objects and not as pointers.
    EXPECT_TRUE(*root->GetReplies()[0] == *note);
    EXPECT_EQ(root->GetGroupSubordinates().size(), 1u);
    EXPECT_TRUE(Wrap(11)->GetReplies().empty());  // a group member is a root
    const std::size_t before = Listed().size();
    // A rectangle from x 1 to x 1 has no width and is refused. The list has the same size as
    // before, so a failed call leaves no half-made note on the page.
    EXPECT_EQ(CodeOf([&] { root->AddReplyStickyNote(DAL::AnnotRect(1, 2, 1, 4), L""); }), kWrongParam);
    EXPECT_EQ(Listed().size(), before);
}

// The marked state is kept in a hidden state reply with a popup of its own. The first real change
// creates the pair, and later changes rewrite that reply instead of adding further ones.
TEST_F(DalAnnotation, MarkedStateRewritesItsOneStateReply)
{
    OpenAnnots({{10, "<< " + kText + " /C [1 0 0] >>"}});
    const auto a = Wrap(10);
    EXPECT_EQ(a->GetStateMarked(), DAL::Annotation::Unmarked);
    EXPECT_EQ(a->GetStateReview(), DAL::Annotation::None);
    // Unmarked and None are what an annotation without state replies already reports. Setting them
    // changes nothing, so no reply is made and the page still has its one annotation.
    a->SetStateMarked(DAL::Annotation::Unmarked, L"me");
    a->SetStateReview(DAL::Annotation::None, L"me");
    EXPECT_EQ(Listed().size(), 1u);

    a->SetStateMarked(DAL::Annotation::Marked, L"A & B");
    EXPECT_EQ(Listed().size(), 3u);  // the state reply and its popup
    const auto s = a->GetMarkedStateAnnotADP(Obj(10));
    ASSERT_TRUE(s);
    // The state reply is told apart by its StateModel, so GetReplies does not show it among the
    // ordinary replies.
    EXPECT_TRUE(DAL::AnnotIsStateReply(s));
    // 30 is the 28 of a new popup plus 2, the Hidden bit that SetFlag turns on elsewhere in these
    // tests.
    EXPECT_EQ(s->flags, 30u);
    // The user's name goes into the contents as it is, while in the rich text below the ampersand
    // has to be escaped because that text is XML. The colour is taken over from the annotation
    // whose state is set.
    EXPECT_EQ(s->contents, L"Marked set by A & B");
    EXPECT_EQ(s->color, (std::vector<double>{1, 0, 0}));
    const std::wstring rc = *s->richText.Get<ADP::TextForm>();
    EXPECT_NE(rc.find(L"<p>Marked set by A &amp; B</p></body>"), std::wstring::npos) << Bast::U16ToU8(rc);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix
    // without scanning the rest of the text.
    EXPECT_EQ(rc.rfind(L"<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" ", 0), 0u);
    a->SetStateMarked(DAL::Annotation::Unmarked, L"me");
    a->SetStateMarked(DAL::Annotation::Marked, L"me");
    // Two more changes and still three entries: the annotation, its one state reply and that
    // reply's popup.
    EXPECT_EQ(Listed().size(), 3u);
    EXPECT_EQ(a->GetStateMarked(), DAL::Annotation::Marked);
    // 2 lies outside the two values Unmarked and Marked. A value cast into the enumeration is
    // checked and refused.
    EXPECT_EQ(CodeOf([&] { a->SetStateMarked(static_cast<DAL::Annotation::StateMarked>(2), L"me"); }), kWrongParam);
    // A state reply carries a state for another annotation and has none of its own to report.
    EXPECT_EQ(CodeOf([&] { Create(s)->GetStateMarked(); }), kNotSupported);
}

// Each review state becomes a new reply to the latest one, which keeps the history, unlike the
// marked state with its single reply.
TEST_F(DalAnnotation, ReviewStatesChainUnderTheLatest)
{
    OpenAnnots({{10, "<< " + kText + " >>"}});
    const auto a = Wrap(10);
    a->SetStateReview(DAL::Annotation::Accepted, L"me");
    const auto first = a->GetLatestStateAnnotADP(Obj(10));
    a->SetStateReview(DAL::Annotation::Rejected, L"me");
    EXPECT_EQ(a->GetStateReview(), DAL::Annotation::Rejected);
    const auto second = a->GetReviewStateAnnotADP(Obj(10));
    // The second state replies to the first and not to annotation 10. Two states with a popup each
    // and the annotation itself make the five entries counted below.
    EXPECT_EQ(second->inReplyTo, first);
    EXPECT_EQ(Listed().size(), 5u);
    // The two state models are independent: a marked state added after the reviews does not become
    // the latest review.
    a->SetStateMarked(DAL::Annotation::Marked, L"me");
    EXPECT_EQ(a->GetStateReview(), DAL::Annotation::Rejected);
    EXPECT_EQ(a->GetStateMarked(), DAL::Annotation::Marked);
}

// Review lookups on files whose state replies form a cycle, lack a date or name an unknown state.
// Each must end with an answer or an error.
TEST_F(DalAnnotation, StateLookupsOfDamagedFiles)
{
    // Ends before State so that each object can add its own State, IRT and date. The trailing
    // blank separates the keys.
    const std::string state = "/Type /Annot /Subtype /Text /Rect [0 0 1 1] /StateModel (Review) ";
    OpenAnnots({
        {10, "<< " + kText + " >>"},
        // Two state replies replying to each other under 10's first one.
        {11, "<< " + state + "/State (Accepted) /IRT 10 0 R /M (D:20240101000000Z) >>"},
        {12, "<< " + state + "/State (Rejected) /IRT 13 0 R /M (D:20240102000000Z) >>"},
        {13, "<< " + state + "/State (Bogus) /IRT 12 0 R /M (D:20240103000000Z) >>"},
        {20, "<< " + kText + " >>"},
        {21, "<< " + state + "/State (Accepted) /IRT 20 0 R >>"},
        {22, "<< " + state + "/State (Rejected) /IRT 20 0 R /M (D:20240101000000Z) >>"},
        {30, "<< " + kText + " >>"},
        {31, "<< " + state + "/State (Odd) /IRT 30 0 R >>"},
    });
    // 12 and 13 reply to each other and not to 11, so going down from 10 does not reach them. 11
    // is the answer although the other two have later dates.
    EXPECT_EQ(Wrap(10)->GetStateReview(), DAL::Annotation::Accepted);
    EXPECT_EQ(CodeOf([&] { Wrap(20)->GetStateReview(); }), kNotSupported);  // a date missing among two
    // With a single state reply no dates are compared, so the missing M does not matter here. The
    // state name itself is unknown and is reported as a syntax error.
    EXPECT_EQ(CodeOf([&] { Wrap(30)->GetStateReview(); }), "Varn::ERR_PDF_SYNTAX");
    // Starting inside the cycle of 12 and 13, the walk must still come to an end and return one of
    // the annotations rather than null.
    EXPECT_TRUE(Wrap(10)->GetLatestStateAnnotADP(Obj(12)));  // the cycle ends
}

// ---------------------------------------------------------------- the base

TEST_F(DalAnnotation, CreateWrapsBySubtype)
{
    OpenAnnots({
        {10, "<< " + kText + " >>"},
        {11, "<< /Type /Annot /Subtype /Highlight /Rect [0 0 1 1] >>"},
        {12, "<< /Type /Annot /Subtype /Watermark /Rect [0 0 1 1] >>"},
        {13, "<< /Type /Annot /Subtype /3D /Rect [0 0 1 1] >>"},
        {14, "<< /Type /Annot /Subtype /Redact /Rect [0 0 1 1] >>"},
    });
    // A Text annotation is wrapped as a markup annotation and a Highlight as its own class. A
    // Watermark is wrapped too, but not as markup.
    EXPECT_TRUE(Wrap(10)->IsMarkupAnnotation());
    EXPECT_NE(std::dynamic_pointer_cast<DAL::MarkupAnnotation>(Wrap(10)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<DAL::Highlight>(Wrap(11)), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<DAL::MarkupAnnotation>(Wrap(12)), nullptr);
    Bast::Errors e;
    // Two different refusals: for 3D the wrapper is not implemented, and the error carries the
    // subtype's number as text, while Redact is reported as an inconsistency.
    EXPECT_EQ(CodeOf([&] { Wrap(13); }, &e), kNotImplemented);
    EXPECT_EQ(e.back().Data1, L"23");
    EXPECT_EQ(CodeOf([&] { Wrap(14); }), kInconsistency);
    // Equality is about the annotation and not the wrapper: two wrappers made by separate calls
    // compare equal when they stand for the same dictionary.
    EXPECT_TRUE(*Wrap(10) == *Wrap(10));
    EXPECT_FALSE(*Wrap(10) == *Wrap(11));
    // Naming the class directly skips the choice that Create makes, so the constructor itself
    // checks that the dictionary's subtype fits.
    EXPECT_EQ(CodeOf([&] { DAL::Underline(Obj(11), pageHandle, core); }, &e), kWrongParam);
    EXPECT_EQ(e.back().Data1, L"8");
}

// What the base constructor writes for a new annotation: a generated name when none is given, the
// Print flag and the modification date. It also refuses bad rectangles and names that are already
// taken.
TEST_F(DalAnnotation, NewAnnotationEntries)
{
    OpenAnnots({{10, "<< " + kText + " /NM (taken) >>"}});
    const auto h = NewOnPage();
    DAL::Annotation a(core, h, pageHandle, ADP::Square, DAL::AnnotRect(1, 2, 3, 4), L"");
    const std::wstring nm = a.GetName();
    // The generated name has the text form of a random UUID: 36 characters with hyphens at 8, 13,
    // 18 and 23, the version digit 4 at position 14 and the variant digit at position 19, which is
    // one of 8, 9, a and b.
    ASSERT_EQ(nm.size(), 36u);
    for (const std::size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ(nm[at], L'-');
    EXPECT_EQ(nm[14], L'4');
    EXPECT_NE(std::wstring(L"89ab").find(nm[19]), std::wstring::npos);
    EXPECT_EQ(a.GetFlags(), 4u);  // Print
    DAL::Date date;
    std::wstring text;
    a.GetModificationDate(date, text);
    EXPECT_TRUE(date.IsSet());
    // The first rectangle has no width. The second has a coordinate that is not a number, which a
    // plain comparison of its sides could let through, since comparisons with NaN are false.
    for (const auto& bad : {DAL::AnnotRect(1, 2, 1, 4), DAL::AnnotRect(0, 0, NAN, 1)})
        EXPECT_EQ(CodeOf([&] { DAL::Annotation(core, NewOnPage(), pageHandle, ADP::Square, bad, L""); }), kWrongParam);
    Bast::Errors e;
    // The name is held by annotation 10 of the opened page. The refused name is the error's data,
    // so a message can show it.
    EXPECT_EQ(CodeOf([&] { DAL::Annotation(core, NewOnPage(), pageHandle, ADP::Square, {0, 0, 1, 1}, L"taken"); }, &e),
              kWrongParam);
    EXPECT_EQ(e.back().Data1, L"taken");
}

// A setter first compares the new value with the present one and leaves the annotation alone when
// they are equal. A real change also writes the current date to M.
TEST_F(DalAnnotation, SettersCompareFirstAndStampM)
{
    OpenAnnots({{10, "<< " + kText + " /F 4 /M (Yesterday) /C [0.5] >>"}});
    // The base class is used directly here because Create would return a sticky note, whose
    // setters may do more than those tested.
    const auto a = Base(10);
    DAL::Date date;
    std::wstring text;
    // "Yesterday" is no PDF date. The date comes back unset and the raw text is handed out beside
    // it, so a caller can still show what the file says.
    a->GetModificationDate(date, text);
    EXPECT_FALSE(date.IsSet());
    EXPECT_EQ(text, L"Yesterday");

    a->SetFlag(DAL::AnnotationFlag::Hidden, false);  // already clear: nothing changes
    // Writing back the rectangle just read is no change, so M still holds the old text afterwards.
    // Had either setter stamped it, the text would be gone.
    a->SetRect(a->GetRect());
    a->GetModificationDate(date, text);
    EXPECT_EQ(text, L"Yesterday");
    // Adds bit 2 to the 4 of the file, so the flags become 6.
    a->SetFlag(DAL::AnnotationFlag::Hidden, true);
    EXPECT_EQ(a->GetFlags(), 6u);
    a->GetModificationDate(date, text);
    EXPECT_TRUE(date.IsSet());
    Bast::Errors e;
    // 3 is two bits at once and no single flag, so it is refused, with the value as the error's
    // data.
    EXPECT_EQ(CodeOf([&] { a->SetFlag(static_cast<DAL::AnnotationFlag>(3), true); }, &e), kWrongParam);
    EXPECT_EQ(e.back().Data1, L"3");

    // Text that PDF text cannot hold is refused before anything changes.
    const std::wstring lone(1, static_cast<wchar_t>(0xD800));
    // 0xD800 is the first half of a surrogate pair without its second half, which cannot be
    // encoded. The contents are still empty after the refusal.
    EXPECT_EQ(CodeOf([&] { a->SetContents(lone); }), kWrongParam);
    EXPECT_TRUE(a->GetContents().empty());
    // A currency sign, two Chinese characters and one beyond the 16-bit range, so the text must
    // survive being written as a surrogate pair and read back.
    a->SetContents(L"\u20AC \u4E2D\u6587 \U0001F600");
    EXPECT_EQ(a->GetContents(), L"\u20AC \u4E2D\u6587 \U0001F600");
}

// An emptied text stays in the file as an empty string; a missing M is an error.
TEST_F(DalAnnotation, EmptiedTextsStayAsEmptyStrings)
{
    OpenAnnots({{10, "<< " + kText + " /NM (n1) >>"}});
    const auto a = Base(10);
    DAL::Date date;
    std::wstring text;
    // The file has no M. That is an error and not an unset date, unlike an M whose text cannot be
    // read as a date.
    EXPECT_EQ(CodeOf([&] { a->GetModificationDate(date, text); }), kNotFound);
    a->SetContents(L"");
    a->SetName(L"");
    COS::ObjectPtr written;
    // SaveSerialize turns the typed object back into plain PDF objects, which shows the keys that
    // would be written. The getters could not tell an empty string from a missing key.
    Obj(10)->SaveSerialize(written);
    ASSERT_TRUE(written && written->IsDictionary());
    const COS::Dictionary& d = written->GetDictionary();
    // Contents was absent from the file and is now present, so setting an empty text still writes
    // the key. The title behaves differently: an emptied T is removed, as MarkupEntries shows.
    for (const char* key : {"Contents", "NM"}) {
        const COS::ObjectPtr v = d.Get(key);
        ASSERT_TRUE(v) << key;
        EXPECT_TRUE(v->IsString()) << key;
    }
    // The setters changed the annotation, so it now has the date it lacked at the start.
    EXPECT_TRUE(d.Get("M"));
}

// After the marker, E2 82 AC is the euro sign, 20 a blank and E4 B8 AD a Chinese character. In the
// title the marker is followed by FF, a byte that cannot occur in UTF-8, so all four bytes, the
// marker included, are read one by one as PDFDocEncoding.
TEST_F(DalAnnotation, TextWithTheUtf8MarkerReadsAsUtf8)
{
    // EF BB BF then UTF-8 (PDF 2.0); bytes that are no UTF-8 stay PDFDocEncoding.
    OpenAnnots({{10, "<< " + kText + " /Contents <EFBBBFE282AC20E4B8AD> /T <EFBBBFFF> >>"}});
    const auto m = std::dynamic_pointer_cast<DAL::MarkupAnnotation>(Wrap(10));
    EXPECT_EQ(m->GetContents(), L"\u20AC \u4E2D");
    EXPECT_EQ(m->GetTitle(), L"\u00EF\u00BB\u00BF\u00FF");
}

// ColorRGB keeps eight bits a channel and takes 0, 1, 3 or 4 components as PDF writes them. Values
// passed by a caller are checked strictly, while those read from a file are accepted as far as
// possible.
TEST_F(DalAnnotation, Colours)
{
    using C = DAL::Annotation::ColorRGB;
    const C gray(std::vector<double>{0.5});
    // 0.5 times 255 is 127.5, which is rounded up to 128. Reading the components back therefore
    // gives 128/255, about 0.502, and not 0.5.
    EXPECT_EQ(gray.red, 128);
    EXPECT_EQ(gray.GetComponents(), std::vector<double>{128 / 255.0});
    // Four components are CMYK. Full black becomes red, green and blue 0, which comes back as the
    // single grey component 0.
    EXPECT_EQ(C(std::vector<double>{0, 0, 0, 1}).GetComponents(), std::vector<double>{0});
    EXPECT_TRUE(C(std::vector<double>{}).noColor);
    Bast::Errors e;
    // Values above 1 and NaN are refused. Two components fit no colour model, and the error then
    // carries their number as its data.
    EXPECT_EQ(CodeOf([&] { C(std::vector<double>{1.2}); }, &e), kWrongParam);
    EXPECT_EQ(CodeOf([&] { C(std::vector<double>{NAN}); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { C(std::vector<double>{0.1, 0.2}); }, &e), kWrongParam);
    EXPECT_EQ(e.back().Data1, L"2");

    // A file's colour out of range is read clamped, so it can still be drawn and changed.
    OpenAnnots({{10, "<< " + kText + " /C [1.5 -2 0.5] >>"}, {11, "<< " + kText + " /C [0.1 0.2] >>"}});
    // 1.5 is held at 1 and -2 at 0, which gives 255, 0 and 128. The constructor above would have
    // refused the same numbers.
    const C read = Base(10)->GetColor();
    EXPECT_EQ(read, C(255, 0, 128));
    // Two components in a file read as no colour instead of failing, so such an annotation can
    // still be opened.
    EXPECT_TRUE(Base(11)->GetColor().noColor);
    Base(10)->SetColor(C(0, 0, 255));
    EXPECT_EQ(Obj(10)->color, (std::vector<double>{0, 0, 1}));
}

// Dash, style and width depend on each other: a dash makes the style dashed, another style takes
// the dash away, and the width survives both.
TEST_F(DalAnnotation, BorderDashAndStyle)
{
    OpenAnnots({
        {10, "<< " + kText + " /Border [0 0 2] >>"},
        {11, "<< " + kText + " /BS 20 0 R >>"},
        {12, "<< " + kText + " /BS 20 0 R >>"},
        {20, "<< /W 3 /S /D /D [2 1] >>"},
    });
    const auto a = Wrap(10);
    // Three patterns are refused: one whose numbers are all zero, one with a negative number, and
    // one whose second member is 1 instead of 0.
    EXPECT_EQ(CodeOf([&] { a->SetBorderDashPattern({{0, 0}, 0}); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { a->SetBorderDashPattern({{-1, 2}, 0}); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { a->SetBorderDashPattern({{3}, 1}); }), kWrongParam);
    a->SetBorderDashPattern({{3, 1}, 0});
    EXPECT_EQ(a->GetBorderDashPattern().array, (std::vector<double>{3, 1}));
    // The file's Border had no dash and no style was set, so the style follows from the dash. The
    // width of 2 still comes from the file.
    EXPECT_EQ(a->GetBorderStyle(), ADP::Dictionary_BorderStyle::Dashed);
    EXPECT_EQ(a->GetBorderLineWidth(), 2);
    a->SetBorderStyle(ADP::Dictionary_BorderStyle::Beveled);
    EXPECT_TRUE(a->GetBorderDashPattern().array.empty());
    EXPECT_EQ(a->GetBorderLineWidth(), 2);

    // A shared BS is copied before it changes.
    Wrap(11)->SetBorderLineWidth(5);
    // 11 and 12 both refer to border dictionary 20 with width 3. After the change 11 reads 5 and
    // 12 still reads 3. Each check wraps anew, so it reads the dictionaries and nothing remembered
    // by an earlier wrapper.
    EXPECT_EQ(Wrap(11)->GetBorderLineWidth(), 5);
    EXPECT_EQ(Wrap(12)->GetBorderLineWidth(), 3);
    EXPECT_EQ(CodeOf([&] { Wrap(11)->SetBorderLineWidth(-1); }), kWrongParam);
}

// Without BS a dash of up to ten numbers is written into Border after its
// three numbers; a longer one moves the border into a new BS.
TEST_F(DalAnnotation, BorderKeepsDashesOfUpToTenNumbers)
{
    // Border and BS as written, numbers as text ("-" for a missing key).
    const auto text = [](const COS::ObjectPtr& v) {
        // A missing key gives "-", so an absent entry and an empty array, which would give "[]",
        // stay distinct in the comparison.
        if (!v) return std::string("-");
        std::string out;
        // A std::function, because the lambda calls itself for nested arrays. A blank goes before
        // each item except at the start and right after an opening bracket, so the nested array
        // comes out as "[0 0 2 [3 1]]".
        const std::function<void(const COS::Object&)> put = [&](const COS::Object& o) {
            if (!out.empty() && out.back() != '[') out += ' ';
            if (!o.IsArray()) {
                // Numbers go through double, so 2 and 2.0 in the file give the same text.
                out += Bast::WStrToStr(Bast::ToWStr(o.ToDouble()));
                return;
            }
            out += '[';
            for (const COS::ObjectPtr& item : o.GetArray()) put(*item);
            out += ']';
        };
        put(*v);
        return out;
    };
    using Edit = std::function<void(DAL::Annotation&)>;
    // Ten numbers are the longest dash that stays in Border; the list with one more crosses the
    // limit.
    const std::vector<double> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<double> eleven = ten;
    eleven.push_back(11);
    // Each row names a starting Border, an edit, and what the file and the getters show
    // afterwards. bs is "-" when no BS was written, otherwise the style name inside it, or "?" for
    // a BS without one.
    struct Case {
        const char* what;
        std::string border;
        Edit edit;
        std::string written, bs;
        std::vector<double> dash;
        double width;
    };
    // In the row with eleven numbers the dash and the width of 2 move to a BS of style D, and
    // Border is left as "[0 0 1]". The width is therefore read from BS from then on. Setting the
    // dashed style without a pattern writes a dash of 3, and changing the width keeps the two
    // numbers in front of it.
    const Case cases[] = {
        {"two numbers", "[0 0 2]", [](DAL::Annotation& a) { a.SetBorderDashPattern({{3, 1}, 0}); }, "[0 0 2 [3 1]]",
         "-", {3, 1}, 2},
        {"ten numbers", "[0 0 2]", [&](DAL::Annotation& a) { a.SetBorderDashPattern({ten, 0}); },
         "[0 0 2 [1 2 3 4 5 6 7 8 9 10]]", "-", ten, 2},
        {"eleven numbers", "[0 0 2]", [&](DAL::Annotation& a) { a.SetBorderDashPattern({eleven, 0}); }, "[0 0 1]",
         "D", eleven, 2},
        {"style dashed", "[0 0 2]", [](DAL::Annotation& a) { a.SetBorderStyle(ADP::Dictionary_BorderStyle::Dashed); },
         "[0 0 2 [3]]", "-", {3}, 2},
        {"width of a dashed border", "[1 1 2 [3 1]]", [](DAL::Annotation& a) { a.SetBorderLineWidth(5); },
         "[1 1 5 [3 1]]", "-", {3, 1}, 5},
        {"dash taken away", "[0 0 2 [3 1]]", [](DAL::Annotation& a) { a.SetBorderDashPattern({}); }, "[0 0 2]", "-",
         {}, 2},
        {"style solid", "[0 0 2 [3 1]]", [](DAL::Annotation& a) { a.SetBorderStyle(ADP::Dictionary_BorderStyle::Solid); },
         "[0 0 2]", "-", {}, 2},
    };
    // Each row opens its own file, so an edit cannot carry over into the next one. SCOPED_TRACE
    // adds the row's name to failures.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenAnnots({{10, "<< " + kText + " /Border " + c.border + " >>"}});
        const auto a = Wrap(10);
        c.edit(*a);
        EXPECT_EQ(a->GetBorderDashPattern().array, c.dash);
        EXPECT_EQ(a->GetBorderLineWidth(), c.width);
        COS::ObjectPtr written;
        Obj(10)->SaveSerialize(written);
        ASSERT_TRUE(written && written->IsDictionary());
        const COS::Dictionary& d = written->GetDictionary();
        EXPECT_EQ(text(d.Get("Border")), c.written);
        const COS::ObjectPtr bs = d.Get("BS");
        // Looks for S only when BS is there and is a dictionary, so a row without BS passes on to
        // the "-" below instead of touching a null pointer.
        const COS::ObjectPtr style = bs && bs->IsDictionary() ? bs->GetDictionary().Get("S") : nullptr;
        EXPECT_EQ(bs ? (style ? style->Text() : std::string("?")) : std::string("-"), c.bs);
    }
}

// ---------------------------------------------------------------- markup

TEST_F(DalAnnotation, MarkupEntries)
{
    // 10 is a group member of 11, so the calls about replying and those about the group can be
    // told apart on one annotation.
    OpenAnnots({{10, "<< " + kText + " /T (Me) /IRT 11 0 R /RT /Group >>"}, {11, "<< " + kText + " >>"}});
    const auto m = std::dynamic_pointer_cast<DAL::MarkupAnnotation>(Wrap(10));
    ASSERT_NE(m, nullptr);
    // An emptied title takes the T key out of the file, which the serialized dictionary below
    // confirms. Contents and NM stay as empty strings instead.
    m->SetTitle(L"");
    EXPECT_TRUE(m->GetTitle().empty());
    {
        COS::ObjectPtr written;
        Obj(10)->SaveSerialize(written);
        ASSERT_TRUE(written && written->IsDictionary());
        EXPECT_FALSE(written->GetDictionary().Get("T"));
    }
    EXPECT_EQ(CodeOf([&] { m->SetOpacity(-0.1); }), kWrongParam);
    // The IRT of a group member does not mean a reply, so asking what it replies to is refused and
    // the same link is returned as the group's primary.
    EXPECT_EQ(CodeOf([&] { m->GetRepliedTo(); }), kNotSupported);
    EXPECT_TRUE(*m->GetGroupPrimary() == *Wrap(11));
    // Without a popup the getter returns null and does not fail. Adding one works once, and the
    // second attempt is refused.
    EXPECT_EQ(m->GetMarkupPopup(), nullptr);
    EXPECT_NE(m->AddMarkupPopup(), nullptr);
    EXPECT_EQ(CodeOf([&] { m->AddMarkupPopup(); }), kNotSupported);
    EXPECT_EQ(CodeOf([&] { m->GetCreationDate(); }), kNotFound);

    // Rich text: a string below 1024 code units, else (without object streams) a stream of its own.
    m->SetText(std::wstring(1023, L'a'));
    EXPECT_NE(Obj(10)->richText.Get<ADP::TextForm>(), nullptr);
    m->SetText(std::wstring(1024, L'b'));
    // 1024 characters are one too many for a string, so the text is now in an indirect stream. The
    // handle is kept to look for that object after the next change.
    const auto stream = Obj(10)->richText.Get<ADP::TextStream>();
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream.IsIndirect());
    EXPECT_EQ(m->GetText(), std::wstring(1024, L'b'));
    m->SetText(L"short");
    // Going back to a short text deletes the stream from the store, so a long text that is
    // replaced leaves no unused object behind.
    EXPECT_TRUE(Gone(stream.GetObjID().number));
    EXPECT_EQ(m->GetText(), L"short");
    // Any name is accepted as intent, including ones that PDF does not define.
    m->SetIntent("Whatever");
    EXPECT_EQ(m->GetIntent(), "Whatever");
}

// A new markup annotation takes its opacity; an unchanged opacity and any
// intent leave M alone, a new opacity stamps it.
TEST_F(DalAnnotation, MarkupOpacityAndIntentAndM)
{
    OpenAnnots({{10, "<< " + kText + " /M (Yesterday) /CA 0.5 >>"}});
    // The opacity is passed to the constructor and read back through the getter. The second
    // construction goes over 1 and is refused with the value as text.
    DAL::MarkupAnnotation made(core, NewOnPage(), pageHandle, ADP::Square, {0, 0, 10, 10}, 0.5, L"");
    EXPECT_EQ(made.GetOpacity(), 0.5);
    Bast::Errors e;
    EXPECT_EQ(CodeOf([&] { DAL::MarkupAnnotation(core, NewOnPage(), pageHandle, ADP::Square, {0, 0, 1, 1}, 1.5, L""); },
                     &e),
              kWrongParam);
    EXPECT_EQ(e.back().Data1, L"1.5");

    const auto m = std::dynamic_pointer_cast<DAL::MarkupAnnotation>(Wrap(10));
    ASSERT_NE(m, nullptr);
    DAL::Date date;
    std::wstring text;
    // Reads M into the variables outside, so text holds what the latest call found. The check for
    // "Yesterday" below depends on stamped having just been called.
    const auto stamped = [&] {
        m->GetModificationDate(date, text);
        return date.IsSet();
    };
    // 0.5 is already the file's CA, so nothing changes. The intent does change and still leaves
    // the date alone, which sets it apart from the other setters.
    m->SetOpacity(0.5);
    m->SetIntent("Whatever");
    EXPECT_EQ(m->GetIntent(), "Whatever");
    EXPECT_FALSE(stamped());
    EXPECT_EQ(text, L"Yesterday");
    m->SetOpacity(0.7);
    EXPECT_TRUE(stamped());
}

// The popup comes back as a popup; a Popup entry naming another kind of
// annotation reads as no popup.
TEST_F(DalAnnotation, MarkupPopupIsAPopupOrNone)
{
    // Annotation 10 names a Square as its popup and 12 names a real one.
    OpenAnnots({{10, "<< " + kText + " /Popup 11 0 R >>"},
                {11, "<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] >>"},
                {12, "<< " + kText + " /Popup 13 0 R >>"},
                {13, "<< /Type /Annot /Subtype /Popup /Rect [0 0 5 5] /Parent 12 0 R >>"}});
    const auto wrong = std::dynamic_pointer_cast<DAL::MarkupAnnotation>(Wrap(10));
    ASSERT_NE(wrong, nullptr);
    EXPECT_EQ(wrong->GetMarkupPopup(), nullptr);
    // The wrong entry reads as no popup, yet it still occupies the place, so adding a popup is
    // refused. A caller cannot conclude from a null popup that one may be added.
    EXPECT_EQ(CodeOf([&] { wrong->AddMarkupPopup(); }), kNotSupported);
    const std::shared_ptr<DAL::Popup> popup =
        std::dynamic_pointer_cast<DAL::MarkupAnnotation>(Wrap(12))->GetMarkupPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(*popup == *Wrap(13));
}

// ---------------------------------------------------------------- text markup

TEST_F(DalAnnotation, TextMarkupCreation)
{
    OpenAnnots({});
    // Callers give a quadrilateral counterclockwise from its lower left corner. The file stores
    // upper left, upper right, lower left, lower right, so the points are reordered on writing and
    // put back by GetQuadPoints.
    const Points quad{{10, 20}, {110, 20}, {110, 32}, {10, 32}};
    DAL::Highlight h(core, NewOnPage(), pageHandle, quad, {}, L"h");
    const auto d = h.GetHandle();
    EXPECT_EQ(d->textMarkup.quadPoints, (std::vector<double>{10, 32, 110, 32, 10, 20, 110, 20}));
    EXPECT_EQ(d->NormalizedRect(), (std::array<double, 4>{10, 20, 110, 32}));
    EXPECT_EQ(h.GetQuadPoints(), quad);
    // No opacity was given, so the highlight uses its own default of 0.2.
    EXPECT_EQ(h.GetOpacity(), 0.2);
    EXPECT_EQ(d->color, (std::vector<double>{1, 1, 0}));  // the colour drawn, not white
    const auto form = h.GetAppStmADP(0);
    ASSERT_TRUE(form);
    // The appearance is drawn in a space that begins at the lower left corner of the Rect: 110
    // minus 10 gives the width of 100 and 32 minus 20 the height of 12.
    EXPECT_EQ(form->bbox, (std::vector<double>{0, 0, 100, 12}));
    // A highlight is a filled shape: graphics state, fill colour, a closed path with four corners,
    // fill. The strike-out further down sets a stroke colour and a line width and strokes a single
    // line.
    EXPECT_EQ(OperatorKinds(form), (std::vector<std::string>{"gs", "rg", "m", "l", "l", "l", "h", "f"}));

    // Two quadrilaterals: sixteen numbers, and the Rect around both.
    const Points two{{10, 20}, {110, 20}, {110, 32}, {10, 32}, {5, 40}, {60, 40}, {60, 52}, {5, 52}};
    DAL::Squiggly sq(core, NewOnPage(), pageHandle, two, {}, L"");
    EXPECT_EQ(sq.GetHandle()->textMarkup.quadPoints,
              (std::vector<double>{10, 32, 110, 32, 10, 20, 110, 20, 5, 52, 60, 52, 5, 40, 60, 40}));
    EXPECT_EQ(sq.GetHandle()->NormalizedRect(), (std::array<double, 4>{5, 20, 110, 52}));
    EXPECT_EQ(sq.GetQuadPoints(), two);

    Bast::Errors e;
    // Points have to come in fours; six make one and a half quadrilaterals, and the error carries
    // the 6. The next call has four points, one of them infinite.
    EXPECT_EQ(CodeOf([&] { DAL::Underline(core, NewOnPage(), pageHandle, Points(6), {}, L""); }, &e), kWrongParam);
    EXPECT_EQ(e.back().Data1, L"6");
    EXPECT_EQ(CodeOf([&] { DAL::Underline(core, NewOnPage(), pageHandle, {{0, 0}, {INFINITY, 0}, {1, 1}, {0, 1}}, {}, L""); }),
              kWrongParam);
    // The name "h" belongs to the highlight made at the start of this test, so the same call that
    // worked there is refused now.
    EXPECT_EQ(CodeOf([&] { DAL::Highlight(core, NewOnPage(), pageHandle, quad, {}, L"h"); }), kWrongParam);

    DAL::StrikeOut s(core, NewOnPage(), pageHandle, quad, {{-0.2, 0.9}}, L"");
    EXPECT_EQ(OperatorKinds(s.GetAppStmADP(0)), (std::vector<std::string>{"gs", "G", "w", "m", "l", "S"}));
    // At 0.45 of the height: 20 + 5.4, less the Rect's bottom.
    const auto ops = ADP::Content::ReadOperators(s.GetAppStmADP(0)->GetData(), 7);
    // The fourth operator, at index 3, follows gs, G and w and moves to the start of the line.
    // 0.45 of the height of 12 is 5.4, measured from the bottom of the BBox at 0.
    const auto* move = dynamic_cast<const ADP::Content::Operator_m*>(std::next(ops.begin(), 3)->get());
    ASSERT_NE(move, nullptr);
    EXPECT_NEAR(move->Get(1), 5.4, 1e-9);
    // Two pairs are given for one quadrilateral. The calls after it fail for a missing colour and
    // for an opacity just over 1, so no tolerance is allowed above the limit.
    EXPECT_EQ(CodeOf([&] { s.CreateAppStm(quad, {{1, 2}, {3, 4}}, 1, {}, DAL::Annotation::ColorRGB(0, 0, 0), 1); }),
              kWrongParam);
    EXPECT_EQ(CodeOf([&] { s.CreateAppStm(quad, {}, 1, {}, DAL::Annotation::ColorRGB::None(), 1); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { s.CreateAppStm(quad, {}, 1, {}, DAL::Annotation::ColorRGB(0, 0, 0), 1.0000001); }),
              kWrongParam);
}

// Checks the path of a squiggly line on its own, without an annotation around it.
TEST_F(DalAnnotation, SquigglePathGeometry)
{
    // Width 0: unit 1, period 4; a quadrilateral of length 10 peaks at 0, 4, 8.
    ADP::Content::Operators ops;
    DAL::AppendTextMarkupPath(ADP::Squiggly, {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, {}, 0, 0, 0, false, ops);
    // Collects the points of the move and line operators in drawing order and leaves out operators
    // of other kinds.
    std::vector<std::array<double, 2>> pts;
    for (const auto& op : ops) {
        if (const auto* m = dynamic_cast<const ADP::Content::Operator_m*>(op.get())) pts.push_back(m->Values());
        if (const auto* l = dynamic_cast<const ADP::Content::Operator_l*>(op.get())) pts.push_back(l->Values());
    }
    // Peaks lie at y 2 and valleys at y 1. The path moves to the peak at 0, goes back to the
    // valley at -2 half a period before it, and then alternates forward in steps of 2 until the
    // peak at 8.
    const std::vector<std::array<double, 2>> expected{{0, 2}, {-2, 1}, {0, 2}, {2, 1}, {4, 2}, {6, 1}, {8, 2}};
    EXPECT_EQ(pts, expected);

    // A huge quadrilateral draws at most 10,000 periods; one that is not finite draws nothing.
    ops.clear();
    DAL::AppendTextMarkupPath(ADP::Squiggly, {{0, 0}, {1e300, 0}, {1e300, 5}, {0, 5}}, {}, 1, 0, 0, false, ops);
    // Two lines for each of 10,000 periods make 20,000 operators, with room for two more at the
    // ends. Without the limit a length of 1e300 would fill the memory.
    EXPECT_LE(ops.size(), 20002u);
    ops.clear();
    DAL::AppendTextMarkupPath(ADP::Squiggly, {{0, 0}, {NAN, 0}, {1, 5}, {0, 5}}, {}, 1, 0, 0, false, ops);
    EXPECT_TRUE(ops.empty());
}

// Damaged QuadPoints do not keep an annotation from being wrapped; the error comes when the points
// are read. Twelve numbers are no multiple of eight, and a missing array counts as 0. The error's
// data is the count found.
TEST_F(DalAnnotation, QuadPointsOfAFile)
{
    OpenAnnots({
        {10, "<< /Type /Annot /Subtype /Underline /Rect [0 0 9 9] /QuadPoints [0 1 2 3 4 5 6 7 8 9 10 11] >>"},
        {11, "<< /Type /Annot /Subtype /Underline /Rect [0 0 9 9] >>"},
    });
    Bast::Errors e;
    const auto a = std::dynamic_pointer_cast<DAL::TextMarkupAnnotation>(Wrap(10));
    EXPECT_EQ(CodeOf([&] { a->GetQuadPoints(); }, &e), kStructure);
    EXPECT_EQ(e.back().Data1, L"12");
    EXPECT_EQ(CodeOf([&] { std::dynamic_pointer_cast<DAL::TextMarkupAnnotation>(Wrap(11))->GetQuadPoints(); }, &e),
              kStructure);
    EXPECT_EQ(e.back().Data1, L"0");
}

// The text-markup base wraps only the four text-markup subtypes.
TEST_F(DalAnnotation, TextMarkupBaseWrapsOnlyTextMarkup)
{
    OpenAnnots({{10, "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] >>"},
                {11, "<< /Type /Annot /Subtype /StrikeOut /Rect [0 0 9 9] /QuadPoints [0 9 9 9 0 0 9 0] >>"}});
    Bast::Errors e;
    EXPECT_EQ(CodeOf([&] { DAL::TextMarkupAnnotation(Obj(10), pageHandle, core); }, &e), kWrongParam);
    EXPECT_EQ(e.back().Data1, std::to_wstring(static_cast<int>(ADP::Square)));
    // A strike-out can be wrapped by the base class itself. The file's order of upper left, upper
    // right, lower left, lower right comes back counterclockwise from the lower left.
    const DAL::TextMarkupAnnotation strike(Obj(11), pageHandle, core);
    EXPECT_EQ(strike.GetQuadPoints(), (Points{{0, 0}, {9, 0}, {9, 9}, {0, 9}}));
}

// Changing the colour or the opacity of an annotation that has an appearance of its own edits that
// stream and does not make a new one.
TEST_F(DalAnnotation, ColourAndOpacityEditTheAppearanceInPlace)
{
    OpenAnnots({});
    DAL::Underline u(core, NewOnPage(), pageHandle, {{10, 20}, {110, 20}, {110, 32}, {10, 32}}, {}, L"");
    const auto before = u.GetAppStmADP(0);
    const std::string content = before->GetData();
    u.SetColor(DAL::Annotation::ColorRGB(255, 0, 0));
    // The handle taken before the edit still equals the current appearance, so the stream was
    // changed in place. An underline is stroked, so it is the stroke colour operator RG that
    // changes.
    EXPECT_TRUE(before == u.GetAppStmADP(0));
    EXPECT_NE(before->GetData().find("1 0 0 RG"), std::string::npos) << before->GetData();
    // The colour is written to C of the dictionary as well, so the entry and the picture agree.
    EXPECT_EQ(Obj(u.GetHandle().GetObjID().number)->color, (std::vector<double>{1, 0, 0}));
    const std::string recoloured = before->GetData();
    u.SetOpacity(0.5);
    EXPECT_EQ(before->resources->extGState->entries.at("GS0")->strokeAlpha, 0.5);
    EXPECT_EQ(before->GetData(), recoloured);  // the opacity lives in GS0 only
    EXPECT_EQ(CodeOf([&] { u.SetColor(DAL::Annotation::ColorRGB::None()); }), kWrongParam);
}

// The graphics state of a built appearance, and the one an opacity edit adds
// to a stream without any, are written in full: Type, AIS false, BM, CA, ca.
TEST_F(DalAnnotation, TextMarkupOpacityStatesAreWrittenInFull)
{
    // The named graphics state as it would be written to the file. A name the appearance does not
    // have makes at() throw, which fails the test.
    const auto written = [](const ADP::Memory::SwapablePtr<ADP::Stream_XObject_Form>& form, const std::string& name) {
        COS::ObjectPtr out;
        form->resources->extGState->entries.at(name)->SaveSerialize(out);
        return out;
    };
    // The count of five rules out extra entries, and the checks below name the five. The
    // assertions are fatal only to this lambda; the test goes on after it.
    const auto expectFull = [](const COS::ObjectPtr& gs, double opacity) {
        ASSERT_TRUE(gs && gs->IsDictionary());
        const COS::Dictionary& d = gs->GetDictionary();
        ASSERT_EQ(d.Count(), 5u);
        EXPECT_EQ(d.Get("Type")->Text(), "ExtGState");
        EXPECT_EQ(d.Get("AIS")->Text(), "false");
        EXPECT_EQ(d.Get("BM")->Text(), "Normal");
        EXPECT_DOUBLE_EQ(d.Get("CA")->ToDouble(), opacity);
        EXPECT_DOUBLE_EQ(d.Get("ca")->ToDouble(), opacity);
    };
    const std::string hl = "/Type /Annot /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] "
                           "/C [1 1 0]";
    OpenAnnots({
        {10, "<< " + hl + " /AP << /N 20 0 R >> >>"},
        {20, StreamObject("1 1 0 rg 0 0 10 10 re f", " /Type /XObject /Subtype /Form /BBox [0 0 10 10]")},
    });
    DAL::Highlight built(core, NewOnPage(), pageHandle, {{10, 20}, {110, 20}, {110, 32}, {10, 32}}, {}, L"");
    // The state made together with a new highlight, with the highlight's default opacity.
    expectFull(written(built.GetAppStmADP(0), "GS0"), 0.2);

    const auto h = std::dynamic_pointer_cast<DAL::Highlight>(Wrap(10));
    ASSERT_TRUE(h);
    h->SetOpacity(0.5);
    const auto form = h->GetAppStmADP(0);
    // The file's stream had no graphics state. The operator is put at the very beginning, because
    // it affects only what is painted after it.
    EXPECT_EQ(form->GetData().find("/GS0 gs"), 0u) << form->GetData();
    expectFull(written(form, "GS0"), 0.5);
    // Full opacity again keeps the state with its other entries.
    h->SetOpacity(1);
    // Opacity 1 is expressed by the absence of CA, and the rest of the state is kept. The operator
    // in the content can then go on naming it.
    const COS::ObjectPtr opaque = written(h->GetAppStmADP(0), "GS0");
    EXPECT_FALSE(opaque->GetDictionary().Get("CA"));
    EXPECT_EQ(opaque->GetDictionary().Get("AIS")->Text(), "false");
}

// Edits of appearances that came with the file, where forms are shared between annotations, draw
// each other in a circle or hold nothing to recolour.
TEST_F(DalAnnotation, AppearanceEditsOfDocumentForms)
{
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 10 10]";
    const std::string hl = "/Type /Annot /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] /C [1 1 0]";
    OpenAnnots({
        // 10 and 11 draw the same form 20, which draws 21, which draws 20 again.
        {10, "<< " + hl + " /AP << /N 20 0 R /R 22 0 R >> >>"},
        {11, "<< " + hl + " /AP << /N 20 0 R >> >>"},
        {12, "<< " + hl + " /AP << /N 22 0 R >> >>"},  // no colour operator: rebuilt
        {13, "<< " + hl + " >>"},                       // no AP: made
        {20, StreamObject("1 1 0 rg 0 0 5 5 re f /F1 Do", " " + form + " /Resources << /XObject << /F1 21 0 R >> >>")},
        {21, StreamObject("0.5 g 5 5 5 5 re f /F0 Do", " " + form + " /Resources << /XObject << /F0 20 0 R >> >>")},
        {22, StreamObject("0 0 10 10 re f", " " + form)},
    });
    // Taken before the edit, so that the original form can still be looked at after annotation 10
    // has moved to a copy.
    const DAL::Annotation::FormHandle shared(core->GetStore().GetObjectPtr({20, 0}));
    std::dynamic_pointer_cast<DAL::Highlight>(Wrap(10))->SetColor(DAL::Annotation::ColorRGB(0, 0, 255));
    const auto mine = Wrap(10)->GetAppStmADP(0);
    EXPECT_FALSE(mine == shared);  // copied: 11 still draws the yellow form
    EXPECT_NE(shared->GetData().find("1 1 0 rg"), std::string::npos);
    EXPECT_NE(mine->GetData().find("0 0 1 rg"), std::string::npos) << mine->GetData();
    // The recolouring goes down into the forms that are drawn by the appearance: the grey of form
    // 21 becomes blue as well. 21 draws 20 again, so the walk has to stop at forms it has already
    // seen.
    const auto nested = mine->resources->xObject->entries3.at("F1");
    EXPECT_NE(nested->GetData().find("0 0 1 rg"), std::string::npos) << nested->GetData();
    EXPECT_FALSE(Obj(10)->appearance->rollover);  // nothing to recolour in R: dropped

    // Form 22 paints without setting a colour, so there is nothing to edit. As the normal
    // appearance it is rebuilt, whereas the same form as the rollover of 10 is dropped.
    std::dynamic_pointer_cast<DAL::Highlight>(Wrap(12))->SetColor(DAL::Annotation::ColorRGB(0, 255, 0));
    EXPECT_NE(Wrap(12)->GetAppStmADP(0)->GetData().find("0 1 0 rg"), std::string::npos);
    // Without an AP the first edit of the opacity makes an appearance.
    const auto fresh = std::dynamic_pointer_cast<DAL::Highlight>(Wrap(13));
    fresh->SetOpacity(0.4);
    ASSERT_TRUE(fresh->GetAppStmADP(0));
    // Opacity 1 where no graphics state holds one: nothing to remove.
    fresh->SetOpacity(0.4);
    DAL::Annotation::FormHandle plain(core->GetStore().GetObjectPtr({22, 0}));
    // UpdateAppStm reports success even when there was nothing to remove. With 0.5 it then adds a
    // graphics state to the same plain form.
    EXPECT_TRUE(fresh->UpdateAppStm(plain, 1.0));
    EXPECT_TRUE(fresh->UpdateAppStm(plain, 0.5));
    EXPECT_NE(plain->GetData().find("/GS0 gs"), std::string::npos) << plain->GetData();
}

// Appearance state dictionaries: an N without On gains a rebuilt On, an
// On or Off with nothing to recolour is rebuilt (N's On) or dropped, and
// states other than On and Off are left as they are. A rebuilt strike-out
// line runs through the middle of its quadrilateral.
TEST_F(DalAnnotation, TextMarkupEditsOfStateDictionaries)
{
    // 20 has a fill and a stroke colour and 22 has none, so each state shows by its form whether
    // it can be recoloured. Form 22 is used in several places on purpose, to show which of them
    // are left alone.
    const std::string form = " /Type /XObject /Subtype /Form /BBox [0 0 10 10]";
    const std::string quad = " /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] /C [1 0 0]";
    OpenAnnots({
        {10, "<< /Type /Annot /Subtype /Highlight" + quad +
                 " /AP << /N << /Off 20 0 R /Other 22 0 R >> /R << /On 22 0 R /Off 20 0 R /Third 22 0 R >> >> >>"},
        {11, "<< /Type /Annot /Subtype /StrikeOut" + quad + " /AP << /N 22 0 R >> >>"},
        {20, StreamObject("1 0 0 rg 1 0 0 RG 0 0 5 5 re f", form)},
        {22, StreamObject("0 0 10 10 re f", form)},
    });
    std::dynamic_pointer_cast<DAL::Highlight>(Wrap(10))->SetColor(DAL::Annotation::ColorRGB(0, 0, 255));
    using States = ADP::Dictionary_Appearance::StateForms;
    const auto ap = Obj(10)->appearance;
    // Get returns null when the entry holds a stream instead of a state dictionary, which the
    // assertion below rules out for both.
    const auto n = ap->normal.Get<States>();
    const auto r = ap->rollover.Get<States>();
    ASSERT_TRUE(n && r);
    // Joins the state names with a blank after each, so the expected texts end in a blank. An
    // extra or a missing state shows up in one comparison.
    const auto keys = [](const ADP::Memory::SwapablePtr<States>& s) {
        std::string out;
        for (const auto& [name, f] : s->entries) out += name + " ";
        return out;
    };
    // The normal dictionary gains On, while Off is edited and Other stays. The rollover loses its
    // On, whose form had nothing to recolour, and is not given a new one; Third uses the same form
    // and stays.
    EXPECT_EQ(keys(n), "Off On Other ");
    EXPECT_EQ(keys(r), "Off Third ");
    // Still object 22 in both places, so these states were neither copied nor rebuilt.
    EXPECT_EQ(n->entries.at("Other").GetObjID().number, 22u);
    EXPECT_EQ(r->entries.at("Third").GetObjID().number, 22u);
    EXPECT_NE(n->entries.at("On")->GetData().find("0 0 1 rg"), std::string::npos);
    // Off: the fill colour recoloured, the stroke colour left.
    const std::string off = n->entries.at("Off")->GetData();
    EXPECT_NE(off.find("0 0 1 rg"), std::string::npos) << off;
    EXPECT_NE(off.find("1 0 0 RG"), std::string::npos) << off;
    // The range of the opacity is checked for appearances made of states too, not just for a
    // single stream.
    EXPECT_EQ(CodeOf([&] {
                  std::dynamic_pointer_cast<DAL::Highlight>(Wrap(10))->SetOpacity(1.5);
              }),
              kWrongParam);

    // The strike-out has no stroke colour to edit: rebuilt, its line at
    // half the height.
    std::dynamic_pointer_cast<DAL::StrikeOut>(Wrap(11))->SetColor(DAL::Annotation::ColorRGB(0, 255, 0));
    const auto rebuilt = Obj(11)->appearance->normal.Get<ADP::Stream_XObject_Form>();
    ASSERT_TRUE(rebuilt);
    // A different object number shows that a new stream was made and form 22 was not overwritten.
    // Other annotations could be drawing that one.
    EXPECT_NE(rebuilt.GetObjID().number, 22u);
    const ADP::Content::Operators ops = ADP::Content::ReadOperators(rebuilt->GetData(), 7, false);
    std::vector<double> ys;
    for (const auto& op : ops) {
        // Gathers the height of each point on the path. The quadrilateral goes from 0 to 10, so
        // each of them must be 5 for a level line through the middle.
        if (op->GetType() == ADP::Content::Code::m) ys.push_back(static_cast<const ADP::Content::Operator_m&>(*op).Values()[1]);
        if (op->GetType() == ADP::Content::Code::l) ys.push_back(static_cast<const ADP::Content::Operator_l&>(*op).Values()[1]);
    }
    ASSERT_FALSE(ys.empty()) << rebuilt->GetData();
    for (const double y : ys) EXPECT_NEAR(y, 5, 1e-9) << rebuilt->GetData();
}

// Opacity 1 takes "CA" and "ca" out of the appearance's graphics states,
// which keep their other entries; the content is not rewritten.
TEST_F(DalAnnotation, FullOpacityRemovesTheStatesOpacities)
{
    const std::string hl = "/Type /Annot /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] "
                           "/C [1 1 0] /CA 0.5";
    OpenAnnots({
        {10, "<< " + hl + " /AP << /N 20 0 R >> >>"},
        {20, StreamObject("/GS0 gs 1 1 0 rg 0 0 10 10 re f",
                          " /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /ExtGState << "
                          "/GS0 << /AIS false /BM /Normal /CA 0.5 /ca 0.5 >> >> >>")},
    });
    const auto h = std::dynamic_pointer_cast<DAL::Highlight>(Wrap(10));
    ASSERT_TRUE(h);
    // A copy of the text taken before the edit, so the comparison below is with the old content
    // and not with the stream itself.
    const std::string content = h->GetAppStmADP(0)->GetData();
    h->SetOpacity(1);
    const auto form = h->GetAppStmADP(0);
    EXPECT_EQ(form->GetData(), content);
    const auto gs = form->resources->extGState->entries.at("GS0");
    COS::ObjectPtr written;
    gs->SaveSerialize(written);
    ASSERT_TRUE(written && written->IsDictionary());
    const COS::Dictionary& d = written->GetDictionary();
    // Both opacities are gone, while the entries the file had beside them remain.
    EXPECT_FALSE(d.Get("CA"));
    EXPECT_FALSE(d.Get("ca"));
    EXPECT_TRUE(d.Get("AIS"));
    EXPECT_TRUE(d.Get("BM"));
    // The annotation's own opacity was 0.5 and is updated along with the graphics state.
    EXPECT_EQ(Obj(10)->opacity, 1.0);
}

// A graphics state that fades with one of CA and ca alone fades the
// appearance as much as one with both: full opacity takes it out, and
// another opacity sets both, for the text markups, the drawn shapes and
// the icons alike.
TEST_F(DalAnnotation, OpacityEditsAStateWithOneOfCAAndca)
{
    // Ends inside the graphics state, so that each case can add its one opacity entry and close
    // the brackets itself.
    const std::string form = " /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /ExtGState << /GS0 << ";
    const std::string kinds[] = {
        "/Type /Annot /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] /C [1 1 0] /CA 0.5",
        "/Type /Annot /Subtype /Square /Rect [0 0 10 10] /C [1 0 0] /CA 0.5",
        "/Type /Annot /Subtype /Text /Rect [0 0 10 10] /C [1 1 0] /Name /Note /CA 0.5",
    };
    for (const std::string& kind : kinds) {
        for (const std::string key : {"CA", "ca"}) {
            // Three kinds, two keys and two targets make twelve files. Each begins with an opacity
            // of 0.5 under just one of the two keys.
            for (const double target : {1.0, 0.4}) {
                OpenAnnots({
                    {10, "<< " + kind + " /AP << /N 20 0 R >> >>"},
                    {20, StreamObject("/GS0 gs 1 1 0 rg 0 0 10 10 re f",
                                      form + "/BM /Normal /" + key + " 0.5 >> >> >>")},
                });
                const auto a = std::dynamic_pointer_cast<DAL::MarkupAnnotation>(Wrap(10));
                ASSERT_TRUE(a) << kind;
                a->SetOpacity(target);
                const auto f = a->GetAppStmADP(0);
                ASSERT_TRUE(f && f->resources && f->resources->extGState) << kind;
                // Goes through every graphics state of the form and not only GS0, so a state left
                // with the old opacity beside a new one would be noticed too.
                for (const auto& [name, gs] : f->resources->extGState->entries) {
                    COS::ObjectPtr written;
                    gs->SaveSerialize(written);
                    ASSERT_TRUE(written && written->IsDictionary());
                    const COS::Dictionary& d = written->GetDictionary();
                    const std::string at = kind + " " + key + " " + std::to_string(target) + " " + name;
                    // At 1 neither key may remain. At 0.4 both must be set, although the file had
                    // only one of them.
                    if (target == 1) {
                        EXPECT_FALSE(d.Get("CA")) << at;
                        EXPECT_FALSE(d.Get("ca")) << at;
                    } else {
                        EXPECT_DOUBLE_EQ(gs->strokeAlpha, target) << at;
                        EXPECT_DOUBLE_EQ(gs->fillAlpha, target) << at;
                    }
                }
            }
        }
    }
}

// Each of the four raises its edits' errors under its own class: a colour
// without components, an opacity outside 0..1 (from the edit that takes it
// first: the stream's, or the rebuild's without an appearance), an empty
// stream, and a dictionary whose subtype changed under the wrapper. Nothing
// is stored by a refused edit.
TEST_F(DalAnnotation, TextMarkupEditsRaiseUnderTheirOwnClass)
{
    const std::string form = StreamObject("0 0 1 rg 0 0 10 10 re f", " /Type /XObject /Subtype /Form /BBox [0 0 10 10]");
    const std::string body = " /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] /C [1 0 0] /CA 0.5";
    // Pairs the subtype as the file writes it with the class name expected in the error's
    // function.
    const struct {
        const char* subtype;
        const char* name;
    } kinds[] = {{"Highlight", "Highlight"}, {"Underline", "Underline"}, {"Squiggly", "Squiggly"},
                 {"StrikeOut", "StrikeOut"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.subtype);
        const std::string type = std::string("<< /Type /Annot /Subtype /") + k.subtype + body;
        OpenAnnots({{10, type + " /AP << /N 20 0 R >> >>"}, {11, type + " >>"}, {20, form}});
        // Both are cast to the base that the four classes share, so the edits below are written
        // once and still run through each class.
        const auto withLook = std::dynamic_pointer_cast<DAL::TextMarkupSubtype>(Wrap(10));
        const auto without = std::dynamic_pointer_cast<DAL::TextMarkupSubtype>(Wrap(11));
        ASSERT_TRUE(withLook && without);
        const std::string prefix = std::string("Corvane::Varn::DAL::") + k.name + "::";
        // The cases differ in who raises first: with an appearance the stream's edit finds the bad
        // opacity, without one the rebuild does. The lambdas refer to the wrappers of this round,
        // so the table has to be inside the loop.
        const struct {
            const char* what;
            std::function<void()> call;
            std::string code, function;
            std::wstring data;
        } cases[] = {
            {"no colour", [&] { withLook->SetColor(DAL::Annotation::ColorRGB::None()); }, kWrongParam,
             prefix + "SetColor", L""},
            {"opacity above 1", [&] { withLook->SetOpacity(1.5); }, kWrongParam, prefix + "UpdateAppStm", L"1.5"},
            {"opacity below 0 without a look", [&] { without->SetOpacity(-1); }, kWrongParam, prefix + "CreateAppStm",
             L"-1"},
            {"empty stream", [&] {
                 DAL::Annotation::FormHandle none;
                 withLook->UpdateAppStm(none, DAL::Annotation::ColorRGB(0, 0, 0));
             },
             kWrongParam, prefix + "UpdateAppStm", L""},
        };
        for (const auto& c : cases) {
            // A fresh list for each case, so that the last error is the one this call raised.
            Bast::Errors e;
            EXPECT_EQ(CodeOf(c.call, &e), c.code) << c.what;
            ASSERT_FALSE(e.empty()) << c.what;
            EXPECT_STREQ(e.back().function, c.function.c_str()) << c.what;
            EXPECT_EQ(e.back().Data1, c.data) << c.what;
        }
        // The opacity in the file was 0.5 for both. The four refused calls have changed neither
        // the entries nor the stream, and 11 has not been given an appearance.
        EXPECT_EQ(Obj(10)->opacity, 0.5);
        EXPECT_EQ(Obj(11)->opacity, 0.5);
        EXPECT_FALSE(Obj(11)->appearance) << "nothing made for a refused opacity";
        EXPECT_NE(Obj(10)->appearance->normal.Get<ADP::Stream_XObject_Form>()->GetData().find("0 0 1 rg"),
                  std::string::npos);
        // The subtype changed under the wrapper: its number as data.
        Obj(10)->subtype = ADP::Square;
        Bast::Errors e;
        // The wrapper checks the subtype again at each edit and does not trust the check made when
        // it was created. 4 is the number of Square.
        EXPECT_EQ(CodeOf([&] { withLook->SetColor(DAL::Annotation::ColorRGB(0, 255, 0)); }, &e), kInconsistency);
        EXPECT_STREQ(e.back().function, (prefix + "SetColor").c_str());
        EXPECT_EQ(e.back().Data1, L"4");
        EXPECT_EQ(CodeOf([&] { withLook->SetOpacity(0.25); }, &e), kInconsistency);
        EXPECT_STREQ(e.back().function, (prefix + "SetOpacity").c_str());
    }
}

// ---------------------------------------------------------------- drawing

// The rollover and down appearances: a stream is taken as it is, a state
// dictionary by AS, and the normal appearance stands in where the entry is
// absent or AS's state holds something other than a stream; a state
// dictionary consulted without AS, or without a value for AS's state (null
// being none), is a structure fault naming the state.
TEST_F(DalAnnotation, RolloverAndDownAppearancesFallBackToTheNormalOne)
{
    const std::string form = StreamObject("0 g 0 0 1 1 re f", " /Type /XObject /Subtype /Form /BBox [0 0 1 1]");
    OpenAnnots({
        {10, "<< " + kText + " /AP << /N 20 0 R /R << /On 21 0 R >> /D 22 0 R >> >>"},
        {11, "<< " + kText + " /AP << /N << /On 20 0 R >> /R << /Off 21 0 R >> /D << /On 22 0 R >> >> /AS /On >>"},
        {12, "<< " + kText + " /AP << /N << /On 20 0 R >> /R << /On 5 >> /D << /On null >> >> /AS /On >>"},
        // A reference to a number, and one to an object the file lacks.
        {13, "<< " + kText + " /AP << /N << /On 20 0 R >> /R << /On 23 0 R >> /D << /On 99 0 R >> >> /AS /On >>"},
        {23, "5"},
        {20, form},
        {21, form},
        {22, form},
    });
    // form is 0 where the lookup must fail. That number is free to use as a mark, because no
    // ordinary PDF object has the number 0.
    struct Case {
        std::uint64_t annot;
        std::int32_t kind;
        std::uint64_t form;  // 0: the lookup fails
        std::wstring data;
    };
    // For 11 the rollover has only Off while AS is On, which is an error that names On. For 12 the
    // rollover's On is the number 5, a value that is no stream, so the normal form 20 is used. For
    // 13 a reference to such a number behaves the same, and a reference to an absent object counts
    // as null. Kind 7 is none of the known kinds and gives the normal appearance.
    const Case cases[] = {
        {10, 0, 20, L""}, {10, 1, 0, L""},  {10, 2, 22, L""}, {10, 7, 20, L""},
        {11, 0, 20, L""}, {11, 1, 0, L"On"}, {11, 2, 22, L""},
        {12, 1, 20, L""}, {12, 2, 0, L"On"},  // a null value is no value
        {13, 1, 20, L""}, {13, 2, 0, L"On"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.annot) + " kind " + std::to_string(c.kind));
        if (c.form != 0) {
            EXPECT_EQ(Wrap(c.annot)->GetAppStmADP(c.kind).GetObjID().number, c.form);
            continue;
        }
        Bast::Errors e;
        EXPECT_EQ(CodeOf([&] { Wrap(c.annot)->GetAppStmADP(c.kind); }, &e), kStructure);
        if (!e.empty()) EXPECT_EQ(e.back().Data1, c.data);
    }
}

// First the choice of the stream, then its placing: a form is fitted to the target rectangle
// through its BBox and Matrix, whatever their sizes.
TEST_F(DalAnnotation, AppearanceLookupAndMapping)
{
    const std::string red = "/Type /XObject /Subtype /Form /BBox [0 0 10 20]";
    OpenAnnots({
        {10, "<< " + kText + " /AP << /N 20 0 R >> >>"},
        {11, "<< " + kText + " /AP << /N << /On 20 0 R /Off 21 0 R >> >> /AS /Off >>"},
        {12, "<< " + kText + " /AP << /N << /On 20 0 R >> >> >>"},
        {13, "<< " + kText + " /AP << /N 22 0 R >> >>"},
        {14, "<< /Type /Annot /Subtype /Screen /Rect [10 10 30 30] >>"},  // draws nothing of its own
        {20, StreamObject("1 0 0 rg 0 0 10 20 re f", " " + red)},
        {21, StreamObject("0 0 1 rg 0 0 10 20 re f", " " + red)},
        // A quarter turn.
        {22, StreamObject("0 1 0 rg 0 0 10 20 re f", " " + red + " /Matrix [0 1 -1 0 0 0]")},
    });
    EXPECT_EQ(Wrap(10)->GetAppStmADP(1), Obj(10)->appearance->normal.Get<ADP::Stream_XObject_Form>());
    EXPECT_EQ(Wrap(11)->GetAppStmADP(0).GetObjID().number, 21u);
    // The normal appearance is a state dictionary and there is no AS to choose by, so the lookup
    // fails even though there is only one state.
    EXPECT_EQ(CodeOf([&] { Wrap(12)->GetAppStmADP(0); }), kStructure);

    // Each form fills the whole target, turned or not.
    const auto draw = [&](std::uint64_t n, const DAL::AnnotRect& r, int w, int h) {
        // Filled with 7 beforehand, so a pixel that Render did not write would differ from both a
        // form's colour and the cleared ground.
        std::vector<unsigned char> px(std::size_t(w) * h * 4, 7);
        Wrap(n)->Render(0, px.data(), w, h, 3, {}, true, -w * 4, &r, nullptr);
        return px;
    };
    for (const auto& [n, colour] : std::vector<std::pair<std::uint64_t, std::vector<int>>>{
             {10, kRed}, {11, kBlue}, {13, kGreen}}) {
        // The form is 10 by 20 and the target 10 by 40, so it is stretched to twice its height.
        // Form 22 is turned by its Matrix, which makes it 20 wide and 10 high before it is fitted.
        const auto px = draw(n, DAL::AnnotRect(100, 100, 110, 140), 10, 40);
        // With ten pixels a row these are the first pixel, the last one at 399 and one near the
        // middle at 205. Opposite corners and the middle would show a form that is shifted or too
        // small.
        for (const std::size_t at : {0u, 39u * 10 + 9, 20u * 10 + 5})
            EXPECT_EQ((std::vector<int>{px[at * 4], px[at * 4 + 1], px[at * 4 + 2], px[at * 4 + 3]}),
                      (std::vector<int>{colour[0], colour[1], colour[2], 255}))
                << n << " " << at;
    }
    // Without an appearance or a drawing of its own: cleared to white, transparent.
    const auto blank = draw(14, DAL::AnnotRect(0, 0, 4, 4), 4, 4);
    for (std::size_t i = 0; i < blank.size(); i += 4)
        EXPECT_EQ((std::vector<int>{blank[i], blank[i + 1], blank[i + 2], blank[i + 3]}),
                  (std::vector<int>{255, 255, 255, 0}));
}

// The rollover and down looks share the normal picture exactly when they
// fall back to the normal appearance's own stream.
TEST_F(DalAnnotation, RolloverAndDownShareTheNormalStreamOnlyWhenTheyAreIt)
{
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 10 20]";
    OpenAnnots({
        {10, "<< " + kText + " /AP << /N 20 0 R >> >>"},
        {11, "<< " + kText + " /AP << /N 20 0 R /R 21 0 R >> >>"},
        {12, "<< " + kText + " /AP << /N 20 0 R /D 20 0 R >> >>"},
        {13, "<< " + kText + " /AP << /N << /On 20 0 R /Off 21 0 R >> /D << /On 21 0 R /Off 21 0 R >> >> /AS /Off >>"},
        {14, "<< " + kText + " /AP << /N << /On 20 0 R /Off 21 0 R >> /D << /On 21 0 R /Off 21 0 R >> >> /AS /On >>"},
        {15, "<< " + kText + " >>"},
        {20, StreamObject("1 0 0 rg 0 0 10 20 re f", " " + form)},
        {21, StreamObject("0 0 1 rg 0 0 10 20 re f", " " + form)},
    });
    struct Case {
        std::uint64_t annot;
        bool rollover, down;
    };
    // What counts is the stream that is finally drawn. 12 has a down entry that names the normal
    // stream itself and shares it. 13 and 14 have the same dictionaries: under Off both looks lead
    // to 21, under On they lead to 20 and 21. 15 has no appearance, so its rollover and down looks
    // share nothing.
    for (const Case& c : {Case{10, true, true}, Case{11, false, true}, Case{12, true, true}, Case{13, true, true},
                          Case{14, true, false}, Case{15, false, false}}) {
        EXPECT_TRUE(Wrap(c.annot)->SharesNormalAppearance(0)) << c.annot;
        EXPECT_EQ(Wrap(c.annot)->SharesNormalAppearance(1), c.rollover) << c.annot;
        EXPECT_EQ(Wrap(c.annot)->SharesNormalAppearance(2), c.down) << c.annot;
    }
}

// The lookup goes into nested forms. 20 leads to 21, although FRM2 is written ahead of FRM1, and
// 21 names only 20, which has been seen already. The search stops there and returns 21.
TEST_F(DalAnnotation, ActiveAppearanceStopsAtAFormSeenBefore)
{
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 1 1]";
    OpenAnnots({
        {10, "<< " + kText + " /AP << /N 20 0 R >> >>"},
        {20, StreamObject("", " " + form + " /Resources << /XObject << /FRM2 22 0 R /FRM1 21 0 R >> >>")},
        {21, StreamObject("", " " + form + " /Resources << /XObject << /X 20 0 R >> >>")},
        {22, StreamObject("", " " + form)},
    });
    EXPECT_EQ(Wrap(10)->FindActiveAppearanceStream().GetObjID().number, 21u);
}

// The icon documents of the data folders: a rollover or down icon without a
// file of its own is the normal one, a name the folders lack fails with the
// lookup's error whichever kind was asked, and bad arguments are refused.
TEST_F(DalAnnotation, IconDocumentsOfTheDataFolders)
{
    using A = DAL::Annotation;
    // Returns the number of operators and the box as one value, so two kinds can be compared with
    // a single equality. The box begins with arbitrary numbers, which the call replaces by the
    // icon's own.
    const auto content = [](ADP::AnnotationSubtype type, const std::string& icon, int kind) {
        ADP::Content::Operators ops;
        DAL::AnnotRect box(1, 2, 3, 4);
        A::GetExtPDFResContent(type, icon, kind, ops, box);
        return std::make_pair(ops.size(), std::vector<double>{box.x0, box.y0, box.x1, box.y1});
    };
    const auto draft = content(ADP::Stamp, "Draft", 0);
    EXPECT_GT(draft.first, 0u);
    ASSERT_EQ(draft.second.size(), 4u);
    EXPECT_GT(draft.second[2], draft.second[0]);
    EXPECT_GT(draft.second[3], draft.second[1]);
    EXPECT_EQ(content(ADP::Stamp, "Draft", 1), draft);
    EXPECT_EQ(content(ADP::Stamp, "Draft", 2), draft);
    for (const int kind : {0, 1, 2}) {
        const auto note = A::GetExtPDFResDoc(ADP::Text, "Note", kind);
        ASSERT_TRUE(note) << kind;
        EXPECT_EQ(note->GetPageCount(), 1u) << kind;
    }
    const std::string missing = CodeOf([] { A::GetExtPDFResDoc(ADP::Stamp, "NoSuchIcon", 0); });
    // CodeOf returns kNone for a call that does not fail. Ruling that out first keeps the loop
    // below from passing because no lookup failed at all.
    EXPECT_NE(missing, Tavro::Test::kNone);
    for (const int kind : {1, 2})
        EXPECT_EQ(CodeOf([&] { A::GetExtPDFResDoc(ADP::Stamp, "NoSuchIcon", kind); }), missing) << kind;

    struct BadCase {
        ADP::AnnotationSubtype type;
        const char* icon;
        int kind;
        const wchar_t* data;  // null: none
    };
    // Refused are an empty name, a subtype without icons, kinds outside 0 to 2, and names with a
    // slash, a backslash or two dots. The number of the subtype or of the kind is the error's data
    // where one is at fault.
    for (const BadCase& c : {BadCase{ADP::Stamp, "", 0, nullptr}, BadCase{ADP::Other, "Draft", 0, L"24"},
                             BadCase{ADP::Stamp, "Draft", 3, L"3"}, BadCase{ADP::Stamp, "Draft", -1, L"-1"},
                             BadCase{ADP::Stamp, "../Annots/Stamp-Draft", 0, nullptr},
                             BadCase{ADP::Stamp, "x\\y", 0, nullptr}, BadCase{ADP::Stamp, "..", 0, nullptr}}) {
        std::wstring data;
        EXPECT_EQ(CodeOf([&] { A::GetExtPDFResDoc(c.type, c.icon, c.kind); }, &data), "Varn::ERR_WRONG_PARAM")
            << c.icon << " " << c.kind;
        if (c.data != nullptr) EXPECT_EQ(data, c.data) << c.icon << " " << c.kind;
    }
}

// Annotations without an AP are drawn from their own entries. For a highlight the page's content
// is laid over the mark, so black print stays black.
TEST_F(DalAnnotation, DrawingWithoutAppearance)
{
    // A red highlight without AP over a black square of the page: the page
    // is drawn again over the mark.
    std::map<std::uint64_t, std::string> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Annots [10 0 R 11 0 R] >>"},
        {4, StreamObject("0 g 0 0 5 10 re f")},
        {10, "<< /Type /Annot /Subtype /Highlight /Rect [0 0 10 10] /C [1 0 0] /QuadPoints [0 10 10 10 0 0 10 0] >>"},
        {11, "<< /Type /Annot /Subtype /StrikeOut /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] >>"},
    };
    DAL::Document& doc = Open(BuildPdf(objects));
    // The page needs a content stream, which AnnotFile does not write. The file is therefore built
    // here and the fixture's two members are set by hand, as Wrap needs both.
    core = doc.GetCore();
    pageHandle = doc.GetPage(1)->GetHandle();
    // Ten by ten pixels of three bytes for an area of 10 by 10 points, so a pixel is a point. The
    // stride of -30 below is the row length of 10 times 3.
    std::vector<unsigned char> px(10 * 10 * 3, 0);
    const DAL::AnnotRect r(0, 0, 10, 10);
    Wrap(10)->Render(0, px.data(), 10, 10, 3, {}, false, -30, &r, nullptr);
    const auto at = [&](int x, int y) {
        const std::size_t i = (std::size_t(y) * 10 + x) * 3;
        return std::vector<int>{px[i], px[i + 1], px[i + 2]};
    };
    // x 8 lies beside the black square, which ends at 5, and shows the mark. x 2 lies in it and
    // stays black.
    EXPECT_EQ(at(8, 5), kRed);
    EXPECT_EQ(at(2, 5), kBlack);
    // Without C a strike-out has no colour to draw with.
    EXPECT_EQ(CodeOf([&] { Wrap(11)->Render(0, px.data(), 10, 10, 3, {}, false, -30, &r, nullptr); }), kInconsistency);
}

// A 100 x 100 page of the given content under four text markups of the
// given colour over 0 0 30 10: a highlight (10), an underline (11), a
// squiggly (12) and a strike-out (13).
std::map<std::uint64_t, std::string> FourMarkupsOver(const std::string& content, const std::string& colour)
{
    // None of the four gets an AP, so rendering them uses each class's own drawing. The
    // quadrilateral is in the file's order: upper left, upper right, lower left, lower right.
    const std::string quads = " /Rect [0 0 30 10] /QuadPoints [0 10 30 10 0 0 30 0] /C [" + colour + "]";
    return {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
            "/Annots [10 0 R 11 0 R 12 0 R 13 0 R] >>"},
        {4, StreamObject(content)},
        {10, "<< /Type /Annot /Subtype /Highlight" + quads + " >>"},
        {11, "<< /Type /Annot /Subtype /Underline" + quads + " >>"},
        {12, "<< /Type /Annot /Subtype /Squiggly" + quads + " >>"},
        {13, "<< /Type /Annot /Subtype /StrikeOut" + quads + " >>"},
    };
}

// A page that paints its whole ground (a filled page, a scan) keeps the
// marks over it: its content tints a highlight, underline or squiggly
// instead of covering it. A strike-out is drawn over the page as it is.
TEST_F(DalAnnotation, MarksShowOverAPageThatPaintsItsGround)
{
    // A light grey ground over the whole page, a black square at x 0..5.
    DAL::Document& doc = Open(BuildPdf(FourMarkupsOver("0.8 g 0 0 100 100 re f 0 g 0 0 5 10 re f", "0 0 1")));
    core = doc.GetCore();
    pageHandle = doc.GetPage(1)->GetHandle();
    // Two pixels a point for the area of 30 by 10.
    constexpr int w = 60, h = 20;
    const DAL::AnnotRect area(0, 0, 30, 10);
    for (const std::uint64_t id : {10, 11, 12, 13}) {
        // As tavro-tool and the printing lay a picture over the page: RGB
        // over white with alpha, and RGB without alpha.
        for (const bool alpha : {true, false}) {
            const int step = alpha ? 4 : 3;
            std::vector<unsigned char> px(std::size_t(w) * h * step, 0);
            Wrap(id)->Render(0, px.data(), w, h, 3, {}, alpha, -w * step, &area, nullptr);
            int blue = 0, black = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const unsigned char* p = &px[(std::size_t(y) * w + x) * step];
                    // A pixel with alpha 0 was not painted, so its colour says nothing about the
                    // mark or the page.
                    if (alpha && p[3] == 0) continue;
                    // The bounds leave room for the tint: blue over a grey ground of 0.8 gives 0.8
                    // times 255, which is 204, and stays above 150.
                    if (p[2] > 150 && p[0] < 60) ++blue;
                    // The square is 5 points wide, which is 10 pixels, and 20 pixels high. Of
                    // those 200 pixels at least 180 have to stay black, so 20 may be softened at
                    // the edges.
                    if (x < 10 && p[0] < 10 && p[1] < 10 && p[2] < 10) ++black;
                }
            EXPECT_GT(blue, 10) << id << " alpha " << alpha;
            // The black square stays black wherever the page's content is
            // laid over the mark.
            if (id != 13) EXPECT_GE(black, 10 * 20 - 20) << id << " alpha " << alpha;
        }
    }
}

// A pattern in an appearance stream starts from the form's space (its
// BBox through its Matrix fitted to the Rect), as for a form painted from
// a page: the gradient runs across the annotation wherever the Rect stands
// on the page; with a Matrix it starts from the space the BBox is in.
TEST_F(DalAnnotation, PatternsOfAnAppearanceFollowTheForm)
{
    // The gradient runs from red at 0 to blue at 100 along x, and Extend continues the end colours
    // beyond both points.
    const std::string shading = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                                "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >> >>";
    for (const char* matrix : {"", "/Matrix [1 0 0 1 -50 0] /BBox [50 0 150 100]"}) {
        SCOPED_TRACE(matrix);
        // The empty text stands for the case without a Matrix. In the other case the BBox goes
        // from 50 to 150 and the Matrix moves it by -50, so it covers the same 0 to 100 as in the
        // first.
        const std::string bbox = *matrix ? matrix : "/BBox [0 0 100 100]";
        const std::string look = *matrix ? "/Pattern cs /P0 scn 50 0 100 100 re f" : "/Pattern cs /P0 scn 0 0 100 100 re f";
        std::map<std::uint64_t, std::string> objects{
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Annots [10 0 R] >>"},
            {10, "<< /Type /Annot /Subtype /Square /Rect [250 50 350 150] /AP << /N 11 0 R >> >>"},
            {11, StreamObject(look, " /Type /XObject /Subtype /Form " + bbox + " /Resources << /Pattern << /P0 12 0 R >> >>")},
            {12, shading},
        };
        DAL::Document& doc = Open(BuildPdf(objects));
        core = doc.GetCore();
        pageHandle = doc.GetPage(1)->GetHandle();
        const std::uint32_t w = 20, h = 20;
        std::vector<unsigned char> px(w * h * 3, 0);
        const DAL::AnnotRect r(250, 50, 350, 150);
        // The row length is cast to a signed type before the minus, because w is unsigned.
        Wrap(10)->Render(0, px.data(), w, h, 3, {}, false, -std::int32_t(w * 3), &r, nullptr);
        // Reads the red channel in row 10, the middle of the picture. Each of the 20 pixels covers
        // 5 points of the 100 wide annotation, and the gradient does not change from row to row.
        const auto red = [&](std::uint32_t x) { return int(px[(10 * w + x) * 3]); };
        // Without a Matrix: red at the left edge, blue at the right, halfway
        // between in the middle. With it the box starts halfway along the
        // gradient, which ends in its middle.
        EXPECT_NEAR(red(0), *matrix ? 128 : 242, 20);
        EXPECT_NEAR(red(w / 2), *matrix ? 0 : 128, 20);
        EXPECT_LT(red(w - 1), 20);
    }
}

}  // namespace dal_annotation_test

namespace dal_annotation_test {

// The page's content that a highlight, underline or squiggly gets over its
// mark can be drawn apart (once for many annotations): laid over the
// picture drawn without it, it gives Render's picture; alone it covers only
// its area and leaves the rest transparent.
TEST_F(DalAnnotation, PageContentOverTheMarkDrawnApart)
{
    // A black square at x 0..5 and a blue one at x 20..25, the full height
    // of the annotations.
    DAL::Document& doc = Open(BuildPdf(FourMarkupsOver("0 g 0 0 5 10 re f 0 0 1 rg 20 0 5 10 re f", "1 1 0")));
    core = doc.GetCore();
    pageHandle = doc.GetPage(1)->GetHandle();
    // Premultiplied pixels from transparent black, as the reader draws them;
    // two pixels a point.
    constexpr int w = 60, h = 20;
    // The background passed to each drawing call here. With alpha asked for, pixels that nothing
    // paints come out as transparent black.
    const std::vector<double> black{0, 0, 0};
    const DAL::AnnotRect area(0, 0, 30, 10);
    using Pixels = std::vector<unsigned char>;
    const auto pixel = [](const Pixels& px, int x, int y) {
        const std::size_t i = (std::size_t(y) * w + x) * 4;
        return std::vector<int>{px[i], px[i + 1], px[i + 2], px[i + 3]};
    };
    struct Case {
        std::uint64_t annot;
        bool contentOver;
    };
    for (const Case& c : {Case{10, true}, Case{11, true}, Case{12, true}, Case{13, false}}) {
        const AnnotPtr a = Wrap(c.annot);
        EXPECT_EQ(a->DrawsPageContentOver(), c.contentOver) << c.annot;
        // The full picture, the mark without the page's content, and that content alone. The last
        // two laid over each other must give the first.
        Pixels whole(std::size_t(w) * h * 4), apart(whole.size()), content(whole.size());
        a->Render(0, whole.data(), w, h, 3, black, true, -w * 4, &area, nullptr);
        a->RenderWithoutPageContent(0, apart.data(), w, h, 3, black, true, -w * 4, &area, nullptr);
        // Over the black square: Render has the page's black over the mark;
        // the picture without the content has the mark only.
        EXPECT_EQ(pixel(whole, 4, 10) == (std::vector<int>{0, 0, 0, 255}), c.contentOver) << c.annot;
        EXPECT_NE(pixel(apart, 4, 10), (std::vector<int>{0, 0, 0, 255})) << c.annot;
        // The strike-out has no content drawn over it, so leaving the content out makes no
        // difference and both pictures are equal byte for byte. There is nothing to combine for
        // it.
        if (!c.contentOver) {
            EXPECT_EQ(apart, whole) << c.annot;
            continue;
        }
        a->RenderPageContent(content.data(), w, h, 3, black, true, -w * 4, &area, nullptr);
        // The content multiplied over the mark (premultiplied values: each
        // alone where only it paints, their product where both do), within
        // rounding.
        int worst = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            // i minus i % 4 is the start of the pixel and 3 more its alpha, so each of the four
            // channels finds the alpha of its own pixel in both pictures.
            const int as = content[i - i % 4 + 3], ab = apart[i - i % 4 + 3];
            // The Multiply blend for premultiplied values; adding 127 before the division rounds
            // to the nearest number. Where opaque blue lies over opaque yellow both alphas are
            // 255, so only the product is left: 0 times 255, 0 times 255 and 255 times 0, which is
            // black.
            const int over = i % 4 == 3 ? as + ab - (as * ab + 127) / 255
                                        : (content[i] * (255 - ab) + apart[i] * (255 - as) + content[i] * apart[i] + 127) / 255;
            worst = std::max(worst, std::abs(over - int(whole[i])));
        }
        // The pictures went through separate roundings, so a difference of up to 2 of 255 is
        // accepted.
        EXPECT_LE(worst, 2) << c.annot;
        // The blue square multiplied by the yellow highlight: dark, as a
        // highlighter over coloured print.
        if (c.annot == 10) EXPECT_EQ(pixel(whole, 44, 10), (std::vector<int>{0, 0, 0, 255}));
    }
    // The content alone, within an area of the buffer: the black square
    // inside it, nothing beside it or outside the area.
    Pixels alone(std::size_t(w) * h * 4);
    // Limits the drawing to the left third, while the last argument says that the buffer still
    // stands for the whole area. The scale therefore remains two pixels a point.
    const DAL::AnnotRect left(0, 0, 10, 10);
    Wrap(10)->RenderPageContent(alone.data(), w, h, 3, black, true, -w * 4, &left, nullptr, &area);
    EXPECT_EQ(pixel(alone, 4, 10), (std::vector<int>{0, 0, 0, 255}));
    // x 15 is 7.5 points from the left: inside the limited area but beside the square, so nothing
    // is painted there.
    EXPECT_EQ(pixel(alone, 15, 10), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(alone, 45, 10), (std::vector<int>{0, 0, 0, 0}));  // the blue square, outside the area
}

}  // namespace dal_annotation_test

// Sticky notes, file attachments, links, popups, screens, movies and sounds,
// and the page's list of top-level annotations with its add operations.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Action.h"
#include "varn/io/Buffers.h"
#include "varn/dal/AnnotDrawing.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/Destination.h"
#include "varn/dal/FileAttachmentAnnotation.h"
#include "varn/dal/LinkAnnotation.h"
#include "varn/dal/MediaAnnotations.h"
#include "varn/dal/Page.h"
#include "varn/dal/StampAnnotation.h"
#include "varn/dal/MarkupAnnotation.h"
#include "varn/dal/TextAnnotation.h"
#include "varn/dal/PopupAnnotation.h"
#include "varn/dal/TextAnnotation.h"
#include "varn/dal/TextMarkup.h"

namespace dal_notes_test {

using namespace DalTest;
namespace C = Corvane::Varn::ADP::Content;
namespace COS = Corvane::Varn::COS;
using Tavro::Test::CodeOf;
using Tavro::Test::kNone;

// CodeOf runs a call and hands back the code of the error it raised, or kNone, as text. The
// expectations below compare these strings whole, so they have to match the library's spelling
// exactly.
const std::string kNotFound = "Varn::ERR_OBJECT_NOT_FOUND";
const std::string kInconsistency = "Varn::ERR_INCONSISTENCY";
const std::string kNotSupported = "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION";
const std::string kNotImplemented = "Varn::ERR_NOT_IMPLEMENTED";
const std::string kStructure = "Varn::ERR_PDF_STRUCTURE";
using Color = DAL::Annotation::ColorRGB;
using Form = DAL::Annotation::FormHandle;

// The entries of a sticky note without the enclosing << and >>, so that a test can append its own,
// such as /F 0 or /AP, before closing the dictionary. The Rect is 20 by 20 points.
const std::string kNote = "/Type /Annot /Subtype /Text /Rect [10 10 30 30]";

// A page (object 3) whose Annots lists the objects 10 and up given, and a
// page content (object 4) with one word of text at 100 700.
std::string NotesFile(const std::map<std::uint64_t, std::string>& annots, const std::string& list = "")
{
    // Object 3, the page, is left out here because its text depends on the Annots list worked out
    // below.
    std::map<std::uint64_t, std::string> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {4, StreamObject("BT /F1 20 Tf 100 700 Td (Word) Tj ET")},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    };
    // An empty list means "build it from the map": annots with the numbers 10 and 11 gives "[10 0
    // R 11 0 R ]", and an empty map gives "[]". Form streams and other helper objects in the map
    // are listed as annotations too. A test that needs repeats or an order of its own passes the
    // list itself, as RootAnnotations does to name object 10 twice.
    std::string entry = list;
    if (entry.empty()) {
        entry = "[";
        for (const auto& [n, body] : annots) entry += std::to_string(n) + " 0 R ";
        entry += "]";
    }
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                 "/Resources << /Font << /F1 5 0 R >> >> /Annots " + entry + " >>";
    // Assignment lets a given body replace a skeleton object of the same number, so the tests keep
    // clear of 1 to 5 and number their own objects from 10 up.
    for (const auto& [n, body] : annots) objects[n] = body;
    return BuildPdf(objects);
}

// Keeps the open document's core and page handle beside a scratch folder. OpenNotes has to run
// before PageView, Obj, Wrap, As, AnnotsCount or Exists, since these read the two members it sets.
// A second OpenNotes in one test points both at the new document, which is how the loops over
// cases work.
class DalNotes : public DalFixture {
protected:
    // The icon documents come from the source tree's data folder.
    void SetUp() override
    {
        // DalFixture::SetUp is not called from this override, so the library is started here, with
        // both data folders in one list. If it reports errors the test stops at once, since icon
        // look-ups would fail later with less telling messages.
        const Bast::Errors e = DAL::Initialize(
            {Bast::StrToWStr(TAVRO_TEST_DATA), Bast::StrToWStr(TAVRO_SOURCE_DATA)}, L"", nullptr, 1, 3, 6, true);
        ASSERT_TRUE(e.empty()) << Bast::U16ToU8(e.ToString(true));
        // mkdtemp writes the real name over the X's, so the pattern has to be a writable array and
        // not a pointer to a literal. The unique name keeps tests that run side by side out of one
        // another's files.
        char pattern[] = "/tmp/dal-notes-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // The handle and the core are let go before the base class tears down, so that the fixture
        // holds no share of the document by then.
        pageHandle.Reset();
        core.reset();
        DalFixture::TearDown();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    DAL::Document& OpenNotes(const std::map<std::uint64_t, std::string>& annots, const std::string& list = "")
    {
        // Handles and wrappers a test took from an earlier call still belong to the earlier
        // document; take them again after opening another.
        DAL::Document& doc = Open(NotesFile(annots, list));
        core = doc.GetCore();
        pageHandle = doc.GetPage(1)->GetHandle();
        return doc;
    }
    // Returns a new view by value on each call. The page's state is behind pageHandle, which the
    // views share, so an annotation added through one view is counted by AnnotsCount and seen by
    // the next view.
    DAL::Page PageView() { return DAL::Page(core, pageHandle); }
    // Gives the annotation's dictionary itself, by object number with generation 0. Tests use it
    // to see what a setter stored, without passing through the getter of the same class, which may
    // add to or override the stored value, as the flags of a note show.
    DAL::AnnotHandle Obj(std::uint64_t n) { return DAL::AnnotHandle(core->GetStore().GetObjectPtr({n, 0})); }
    // Goes through the factory and makes a new wrapper each time. What a setter stores is kept in
    // the dictionary, so a test can change an annotation through one wrapper and check it through
    // another or through Obj.
    std::shared_ptr<DAL::Annotation> Wrap(std::uint64_t n) { return DAL::Annotation::Create(core, pageHandle, Obj(n)); }
    template <class T>
    std::shared_ptr<T> As(std::uint64_t n)
    {
        // Null when the factory chose a class that is not T, which is what the factory test relies
        // on. Other tests use the result without checking, so they have to ask for the class that
        // fits the object's Subtype.
        return std::dynamic_pointer_cast<T>(Wrap(n));
    }
    // A page without an Annots list counts as having none, so the count can be taken before the
    // first annotation is added.
    std::size_t AnnotsCount() { return pageHandle->annots ? pageHandle->annots->items.size() : 0; }
    // Asks the store's file document whether the number is in use. Tests call it to show that a
    // refused or failed operation left no stray object behind.
    bool Exists(std::uint64_t n) { return core->GetStore().GetFileDocument().CheckIfIndirectObjectExists(COS::ObjID(n, 0)); }
    static std::vector<std::string> Words(const Form& form)
    {
        std::vector<std::string> out;
        // Keeps the operators' keywords in order and drops their operands: "0 0 m 10 0 l h S"
        // gives m, l, h, S. That is enough to tell a filled outline from a stroked one, or to see
        // whether the content opens with gs.
        for (const auto& op : C::ReadOperators(form->GetData(), 7, false)) out.push_back(C::SpecOf(op->GetType()).keyword);
        return out;
    }
    // Reads the normal appearance as a single form. The annotation must have an appearance
    // dictionary already, since the pointer is followed unchecked; where N holds one form per
    // state, ask for StateForms instead.
    static Form Normal(const DAL::Annotation& a) { return a.GetHandle()->appearance->normal.Get<ADP::Stream_XObject_Form>(); }
    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir + "/" + name;
        // The stream is a temporary, destroyed at the end of this statement, so the bytes are
        // flushed and the file closed before the path is returned. Binary mode keeps them
        // unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Path of the scratch folder, made in SetUp and removed with its contents in TearDown.
    std::string dir;
    std::shared_ptr<DAL::Core> core;
    ADP::Memory::SwapablePtr<ADP::Dictionary_Page> pageHandle;
};

// ---------------------------------------------------------------- factory

TEST_F(DalNotes, CreateMakesTheClassOfEachSubtype)
{
    // One object for each subtype under test, numbered in the order of the expectations below.
    OpenNotes({
        {10, "<< " + kNote + " >>"},
        {11, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>"},
        {12, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] >>"},
        {13, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] >>"},
        {14, "<< /Type /Annot /Subtype /Sound /Rect [0 0 1 1] >>"},
        {15, "<< /Type /Annot /Subtype /Movie /Rect [0 0 1 1] >>"},
        {16, "<< /Type /Annot /Subtype /Screen /Rect [0 0 1 1] >>"},
    });
    EXPECT_TRUE(As<DAL::StickyNote>(10));
    EXPECT_TRUE(As<DAL::Link>(11));
    EXPECT_TRUE(As<DAL::Popup>(12));
    EXPECT_TRUE(As<DAL::FileAttachment>(13));
    EXPECT_TRUE(As<DAL::Sound>(14));
    EXPECT_TRUE(As<DAL::Movie>(15));
    EXPECT_TRUE(As<DAL::Screen>(16));
    // Each wrapping constructor refuses another subtype, with its number.
    std::wstring data;
    // The number reported belongs to the object handed in, not to the class that refused it: 18
    // for the Movie in object 15, then 0 for the Text note in 10 and 1 for the Link in 11.
    EXPECT_EQ(CodeOf([&] { DAL::Screen(Obj(15), pageHandle, core); }, &data), kWrongParam);
    EXPECT_EQ(data, L"18");
    EXPECT_EQ(CodeOf([&] { DAL::FileAttachment(Obj(10), pageHandle, core); }, &data), kWrongParam);
    EXPECT_EQ(data, L"0");
    EXPECT_EQ(CodeOf([&] { DAL::StickyNote(Obj(11), pageHandle, core); }, &data), kWrongParam);
    EXPECT_EQ(data, L"1");
}

// ---------------------------------------------------------------- sticky notes

TEST_F(DalNotes, NoteFlagsKeepNoZoomAndNoRotate)
{
    // Note 10 states no flags, while note 11 has 28 already, which is Print (4), NoZoom (8) and
    // NoRotate (16) together. M of note 11 is no date on purpose, so that a new stamp would show.
    OpenNotes({{10, "<< " + kNote + " /F 0 >>"}, {11, "<< " + kNote + " /F 28 /M (Yesterday) >>"}});
    const auto a = As<DAL::StickyNote>(10);
    // F holds 0, yet the getter adds 8 and 16 for NoZoom and NoRotate and answers 24. The setter
    // adds the same bits before storing, so SetFlags(4) leaves 4 | 24 = 28 in the dictionary.
    EXPECT_EQ(a->GetFlags(), 24u);
    a->SetFlags(4);
    EXPECT_EQ(Obj(10)->flags, 28u);
    EXPECT_TRUE(Obj(10)->modified);
    const auto b = As<DAL::StickyNote>(11);
    // Both calls come out at the 28 that F holds, so neither counts as a change and M keeps its
    // text. The comparison has to be made after the two bits are added: the bare 4 would look like
    // a change.
    b->SetFlags(28);
    b->SetFlags(4);  // 4 | 24 is what F holds
    std::wstring text;
    DAL::Date date;
    b->GetModificationDate(date, text);
    EXPECT_EQ(text, L"Yesterday");
    // A new note prints.
    const auto made = PageView().AddRootStickyNote({100, 100, 120, 120}, L"");
    EXPECT_EQ(made->GetHandle()->flags, 28u);
    EXPECT_EQ(made->GetIcon(), "Note");
    EXPECT_EQ(As<DAL::StickyNote>(10)->GetIcon(), "Note");  // no Name
    // Its creation date is the date its M was stamped with, as its own object.
    DAL::Date stamped;
    std::wstring stampedText;
    made->GetModificationDate(stamped, stampedText);
    EXPECT_TRUE(made->GetCreationDate() == stamped);
    // The dates are equal in value but must be two objects. With one object shared by both
    // entries, a later change to the modification date would move the creation date with it.
    EXPECT_NE(made->GetHandle()->creationDate.GetRep(), made->GetHandle()->modified.Get<ADP::Date>().GetRep());
}

TEST_F(DalNotes, RecolouringRuleInMemory)
{
    // The note is here to call UpdateAppStm on; the operator lists come from the table and its own
    // appearance plays no part.
    OpenNotes({{10, "<< " + kNote + " >>"}});
    const auto note = As<DAL::StickyNote>(10);
    // The field changed is the value UpdateAppStm returns. It tells whether a painting operator
    // was switched, which is narrower than whether the list differs afterwards.
    struct Case {
        const char* content;
        Color color;
        const char* expected;
        bool changed;
    };
    // With a colour, a closing stroke turns into fill and stroke: "h S" becomes B* and "h s"
    // becomes b*, while fill colours are replaced. Red is written as "1 0 0 rg"; 128 in all three
    // parts is a grey, 128 / 255 = 0.5019607843, written with g. Without a colour, f, B and b* go
    // back to closed strokes. In the last row the colour operator is replaced but the answer is
    // still false, because no outline was switched.
    const Case cases[] = {
        {"0.5 g 0 0 m 1 0 l 1 1 l h S", Color(255, 0, 0), "1 0 0 rg 0 0 m 1 0 l 1 1 l B*", true},
        {"0 0 m 1 1 l h s", Color(255, 0, 0), "0 0 m 1 1 l b*", true},
        {"0.5 g 0 0 m 1 0 l 1 1 l h S", Color(128, 128, 128), "0.5019607843 g 0 0 m 1 0 l 1 1 l B*", true},
        {"0 0 m 1 0 l f", Color::None(), "0 0 m 1 0 l h S", true},
        {"0 0 m 1 0 l b*", Color::None(), "0 0 m 1 0 l h s", true},
        {"0 0 m 1 0 l B", Color::None(), "0 0 m 1 0 l h S", true},
        {"0 0 m 1 0 l h S", Color::None(), "0 0 m 1 0 l h S", false},
        // Strokes that close nothing, stroke colours and fills stay.
        {"S 0 0 m 1 0 l S", Color(255, 0, 0), "S 0 0 m 1 0 l S", false},
        {"0 0 1 RG 0 G 0 0 m 1 0 l f", Color(0, 255, 0), "0 0 1 RG 0 G 0 0 m 1 0 l f", false},
        {"0.2 g 0 0 m 1 0 l f", Color(0, 0, 255), "0 0 1 rg 0 0 m 1 0 l f", false},
    };
    for (const Case& c : cases) {
        C::Operators ops = C::ReadOperators(c.content, 7, false);
        EXPECT_EQ(note->UpdateAppStm(ops, c.color), c.changed) << c.content;
        std::string text = C::WriteOperators(ops, 7);
        // The writer puts line breaks between operators. They are turned into spaces and the
        // trailing ones cut, so that the expected text can stand on one line in the table.
        for (char& ch : text)
            if (ch == '\n') ch = ' ';
        while (!text.empty() && text.back() == ' ') text.pop_back();
        EXPECT_EQ(text, c.expected) << c.content;
    }
}

TEST_F(DalNotes, CreateAppStmOpacity)
{
    OpenNotes({{10, "<< " + kNote + " >>"}});
    const auto note = As<DAL::StickyNote>(10);
    // Full opacity needs no graphics state, so the form gets no resources at all and its content
    // does not begin with gs.
    const Form opaque = note->CreateAppStm("Note", Color::None(), 1);
    EXPECT_FALSE(opaque->resources);
    EXPECT_EQ(opaque->bbox, (std::vector<double>{0, 0, 20, 20}));
    EXPECT_NE(Words(opaque).front(), "gs");
    // Half opacity adds one graphics state, GS0, that fades strokes and fills alike. The gs
    // operator has to come first, since it affects just what is painted after it.
    const Form half = note->CreateAppStm("Note", Color(255, 0, 0), 0.5);
    ASSERT_TRUE(half->resources && half->resources->extGState);
    const auto gs = half->resources->extGState->entries.at("GS0");
    EXPECT_EQ(gs->strokeAlpha, 0.5);
    EXPECT_EQ(gs->fillAlpha, 0.5);
    EXPECT_EQ(gs->BlendModeName(), "Normal");
    EXPECT_EQ(Words(half).front(), "gs");
    // Refused before anything is made: the next object number stays free.
    const Form probe = note->CreateAppStm("Note", Color::None(), 1);
    const std::uint64_t next = probe.GetObjID().number + 1;
    // 1.0000001 shows that the upper end of the range is exact, with no allowance for rounding;
    // -0.1 tries the lower end.
    for (const double bad : {1.0000001, -0.1})
        EXPECT_EQ(CodeOf([&] { note->CreateAppStm("Note", Color::None(), bad); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { note->CreateAppStm("NoSuchIcon", Color::None(), 1); }), "Bast::externalResourceNotFound");
    EXPECT_FALSE(Exists(next));
}

// Every icon the application offers has a drawing, with at least one
// closed outline that takes the note's colour; a coloured outline is
// stroked all round: it comes back to where it began before it is painted
// (the fill closes it on its own, the stroke does not).
TEST_F(DalNotes, EveryOfferedIconIsDrawnWithClosedOutlines)
{
    OpenNotes({{10, "<< " + kNote + " >>"}});
    const auto note = As<DAL::StickyNote>(10);
    for (const char* icon : {"Comment", "Help", "Insert", "Key", "NewParagraph", "Note", "Paragraph", "Check",
                             "Checkmark", "Circle", "Cross", "CrossHairs", "RightArrow", "RightPointer", "Star",
                             "UpArrow", "UpLeftArrow"}) {
        Form form;
        // Run through CodeOf so that an icon without a drawing fails with its name and the error
        // code, instead of ending the test with an exception.
        ASSERT_EQ(CodeOf([&] { form = note->CreateAppStm(icon, Color(255, 0, 0), 1); }), kNone) << icon;
        ASSERT_EQ(form->bbox.size(), 4u);
        EXPECT_GT(form->bbox[2] - form->bbox[0], 0) << icon;
        // The beginning of the current outline and the point the pen has reached. They are reset
        // for each icon, as are the two counters.
        std::array<double, 2> start{}, at{};
        int filled = 0, open = 0;
        for (const auto& op : C::ReadOperators(form->GetData(), 7, false)) {
            const std::int32_t t = op->GetType();
            if (t == C::Code::m || t == C::Code::l || t == C::Code::c) {
                // A curve carries six numbers, of which the last two are its end point; moves and
                // lines carry just the point itself. The zeros stand in for the operators that are
                // not curves and are not read.
                const auto& v = t == C::Code::c ? static_cast<const C::Operator_c&>(*op).Values()
                                                : std::array<double, 6>{};
                at = t == C::Code::c ? std::array<double, 2>{v[4], v[5]}
                     : t == C::Code::m ? std::array<double, 2>{static_cast<const C::Operator_m&>(*op).Values()[0],
                                                              static_cast<const C::Operator_m&>(*op).Values()[1]}
                                       : std::array<double, 2>{static_cast<const C::Operator_l&>(*op).Values()[0],
                                                              static_cast<const C::Operator_l&>(*op).Values()[1]};
                if (t == C::Code::m) start = at;
            } else if (t == C::Code::B_star || t == C::Code::b_star) {
                // Both operators fill and stroke, so either shows that an outline took the colour.
                // The position is tested for B* alone, because b* closes the path itself before
                // painting. Recolouring turns "h S" into B* and so drops the h; an outline that
                // relied on it would now lack its last side.
                ++filled;
                if (t == C::Code::B_star && (std::fabs(at[0] - start[0]) > 1e-6 || std::fabs(at[1] - start[1]) > 1e-6))
                    ++open;
            }
        }
        // Without this check an icon with no coloured outline would pass, since its count of open
        // ones is 0 as well.
        EXPECT_GT(filled, 0) << icon;
        EXPECT_EQ(open, 0) << icon;
    }
}

TEST_F(DalNotes, ColourUpdatesInPlaceThenRebuilds)
{
    OpenNotes({});
    const auto note = PageView().AddRootStickyNote({100, 100, 120, 120}, L"");
    // The form's object number tells the two ways of recolouring apart: an edit in place keeps it,
    // while a rebuild from the icon gives the appearance a new form.
    const std::uint64_t first = Normal(*note).GetObjID().number;
    note->SetColor(Color(255, 0, 0));
    EXPECT_EQ(Normal(*note).GetObjID().number, first);  // edited in place: its outlines are filled now
    EXPECT_EQ(note->GetHandle()->color, (std::vector<double>{1, 0, 0}));
    note->SetColor(Color(0, 0, 255));
    EXPECT_NE(Normal(*note).GetObjID().number, first);  // nothing left to fill: rebuilt from the icon
    const auto words = Words(Normal(*note));
    EXPECT_NE(std::find(words.begin(), words.end(), "B*"), words.end());
    // The colour it has already changes nothing, not even M.
    note->GetHandle()->modified.SetValue<ADP::TextForm>(L"stamp");
    note->SetColor(Color(0, 0, 255));
    EXPECT_EQ(*note->GetHandle()->modified.Get<ADP::TextForm>(), L"stamp");
}

TEST_F(DalNotes, ColourOfStateDictionaries)
{
    // N and R as state dictionaries, D a single form; a third state stays.
    const std::string form = StreamObject("0 0 m 10 0 l 10 10 l h S", " /Type /XObject /Subtype /Form /BBox [0 0 20 20]");
    OpenNotes({{10, "<< " + kNote + " /C [1 0 0] /AP << /N << /On 20 0 R /Off 21 0 R /Other 22 0 R >> "
                    "/R << /On 23 0 R /Off 24 0 R >> /D 25 0 R >> >>"},
               {20, form}, {21, form}, {22, form}, {23, form}, {24, form}, {25, form}});
    // The note starts out red, so None is a real change. The outlines in its forms are stroked but
    // not filled, which leaves UpdateAppStm nothing to switch; the On form is therefore built anew
    // instead of edited.
    const auto note = As<DAL::StickyNote>(10);
    note->SetColor(Color::None());
    const auto ap = Obj(10)->appearance;
    const auto n = ap->normal.Get<ADP::Dictionary_Appearance::StateForms>();
    ASSERT_TRUE(n);
    // On gets a new form while Off is dropped, so that no state keeps a drawing in the old colour.
    // A state under another name is left with the form it had.
    EXPECT_FALSE(n->entries.at("On").GetObjID().number == 20);  // rebuilt
    EXPECT_EQ(n->entries.count("Off"), 0u);
    EXPECT_EQ(n->entries.at("Other").GetObjID().number, 22u);
    const auto r = ap->rollover.Get<ADP::Dictionary_Appearance::StateForms>();
    // Rollover may end up absent or as an empty dictionary; both mean that no old drawing is left
    // for it. The single down form has to be gone.
    EXPECT_TRUE(!r || r->entries.empty());
    EXPECT_FALSE(ap->down);
    EXPECT_TRUE(Obj(10)->color.empty());
}

TEST_F(DalNotes, OpacityThroughGraphicsStates)
{
    OpenNotes({{10, "<< " + kNote + " /AP << /N 20 0 R >> >>"},
               {20, StreamObject("0 0 m 10 0 l h S", " /Type /XObject /Subtype /Form /BBox [0 0 20 20]")}});
    const auto note = As<DAL::StickyNote>(10);
    // Full opacity asked of a form without graphics states is refused; the
    // note's own SetOpacity keeps such a form as it is (below).
    Form plain = Obj(10)->appearance->normal.Get<ADP::Stream_XObject_Form>();
    // The content is kept to show that the refused call did not touch the form before it raised
    // the error.
    const std::string before = plain->GetData();
    EXPECT_EQ(CodeOf([&] { note->UpdateAppStm(plain, 1.0); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(plain->GetData(), before);
    // The form carries no graphics state yet, so fading it puts a gs at the front and adds GS0 to
    // its resources. The form itself is edited in place and keeps the number 20.
    note->SetOpacity(0.5);
    Form n = Normal(*note);
    EXPECT_EQ(n.GetObjID().number, 20u);
    EXPECT_EQ(Words(n).front(), "gs");
    EXPECT_EQ(n->resources->extGState->entries.at("GS0")->fillAlpha, 0.5);
    // From the second change on the gs operator is there already. Just the values in GS0 need to
    // move from 0.5 to 0.3, and the content must not gain another gs.
    const std::string content = n->GetData();
    note->SetOpacity(0.3);
    EXPECT_EQ(n->GetData(), content);  // only the graphics state changed
    EXPECT_EQ(n->resources->extGState->entries.at("GS0")->strokeAlpha, 0.3);
    // Returning to full opacity keeps the form and its GS0. The state is emptied of its alphas
    // rather than removed, because the content still names it.
    note->SetOpacity(1);
    EXPECT_EQ(Normal(*note).GetObjID().number, 20u);
    EXPECT_EQ(Obj(10)->opacity, 1.0);
    // Full opacity takes CA and ca away; asked again, nothing is left to
    // change.
    const auto state = Normal(*note)->resources->extGState->entries.at("GS0");
    // The state is serialized to see which entries would be written. Reading strokeAlpha would not
    // do: an absent CA and a CA of 1 both give 1.
    COS::ObjectPtr written;
    state->SaveSerialize(written);
    EXPECT_FALSE(written->GetDictionary().Get("CA"));
    EXPECT_FALSE(written->GetDictionary().Get("ca"));
    EXPECT_TRUE(written->GetDictionary().Get("BM"));
    // Unlike the plain form above, this one has a graphics state, so asking for full opacity is no
    // error. The answer is false because the alphas are gone already.
    Form n1 = Normal(*note);
    EXPECT_FALSE(note->UpdateAppStm(n1, 1.0));
    EXPECT_DOUBLE_EQ(note->GetOpacity(), 1);
    EXPECT_EQ(CodeOf([&] { note->SetOpacity(1.5); }), kWrongParam);
    // A note faded through its CA alone, its graphics states carrying no
    // opacity: full opacity again keeps the drawing.
    note->SetOpacity(1);
    // Written straight into the dictionary, past the setter, so that the note says 0.5 while its
    // form says nothing. SetOpacity(1) has to correct the note's own entry without failing on the
    // form.
    Obj(10)->opacity = 0.5;
    note->SetOpacity(1);
    EXPECT_EQ(Obj(10)->opacity, 1.0);
}

TEST_F(DalNotes, AFormThatOnlyDrawsAChangedFormIsWrittenAgain)
{
    // Form 20 fills nothing itself and draws form 21, whose closed outline
    // takes the colour: both are rewritten, 20 with its colour replaced.
    OpenNotes({{10, "<< " + kNote + " /AP << /N 20 0 R >> >>"},
               {20, StreamObject("0.5 g /X Do", " /Type /XObject /Subtype /Form /BBox [0 0 20 20] "
                                                "/Resources << /XObject << /X 21 0 R >> >>")},
               {21, StreamObject("0 0 m 10 0 l 10 10 l h S", " /Type /XObject /Subtype /Form /BBox [0 0 20 20]")}});
    const auto note = As<DAL::StickyNote>(10);
    Form outer = Obj(10)->appearance->normal.Get<ADP::Stream_XObject_Form>();
    // True comes from the inner form. Replacing "0.5 g" in the outer content does not count as a
    // change by itself, but since form 21 was altered, form 20 is written again as well, with its
    // new colour.
    EXPECT_TRUE(note->UpdateAppStm(outer, Color(255, 0, 0)));
    EXPECT_EQ(outer.GetObjID().number, 20u);
    const auto outerWords = Words(outer);
    EXPECT_NE(std::find(outerWords.begin(), outerWords.end(), "rg"), outerWords.end());
    EXPECT_EQ(std::find(outerWords.begin(), outerWords.end(), "g"), outerWords.end());
    // Reached through the outer form's resources, so the check sees the form that is really drawn,
    // whichever object that is by now.
    const Form inner = outer->resources->xObject->entries3.at("X");
    const auto innerWords = Words(inner);
    EXPECT_NE(std::find(innerWords.begin(), innerWords.end(), "B*"), innerWords.end());
    // The h went when "h S" became B*, which is why a second colour finds no closed stroke to
    // switch.
    EXPECT_EQ(std::find(innerWords.begin(), innerWords.end(), "h"), innerWords.end());
    // Nothing is left to fill: another colour changes neither form.
    const std::string outerData = outer->GetData(), innerData = inner->GetData();
    // The outer content does hold a fill colour that could be replaced, but with no outline
    // switched in either form the answer is false and nothing is written back. SetColor meets the
    // same answer when it rebuilds a note from its icon.
    EXPECT_FALSE(note->UpdateAppStm(outer, Color(0, 0, 255)));
    EXPECT_EQ(outer->GetData(), outerData);
    EXPECT_EQ(inner->GetData(), innerData);
}

TEST_F(DalNotes, OpacityReachesEveryGraphicsStateThatCarriesOne)
{
    // Two states with CA and ca and one with CA alone take the new opacity
    // (the one alone fades the strokes as much); one with neither keeps
    // its own; the content is left as it was.
    OpenNotes({{10, "<< " + kNote + " /AP << /N 20 0 R >> >>"},
               {20, StreamObject("/A gs /B gs /C gs /D gs 0 0 m 10 0 l h S",
                                 " /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /ExtGState << "
                                 "/A << /CA 0.5 /ca 0.5 >> /B 21 0 R /C << /LW 3 >> /D << /CA 0.6 >> >> >>")},
               {21, "<< /Type /ExtGState /CA 0.7 /ca 0.7 /LW 2 >>"}});
    const auto note = As<DAL::StickyNote>(10);
    Form form = Obj(10)->appearance->normal.Get<ADP::Stream_XObject_Form>();
    // Four states are set one after another in this content. It must stay byte for byte as it is,
    // since the opacity can be changed inside the states it names.
    const std::string content = form->GetData();
    EXPECT_TRUE(note->UpdateAppStm(form, 0.3));
    EXPECT_EQ(form.GetObjID().number, 20u);
    EXPECT_EQ(form->GetData(), content);
    const auto& states = form->resources->extGState->entries;
    // A is written inline and B is an object of its own, so both ways of storing a state are
    // covered. D had no ca, yet its fill alpha follows its stroke alpha down to 0.3.
    for (const char* name : {"A", "B", "D"}) {
        EXPECT_DOUBLE_EQ(states.at(name)->strokeAlpha, 0.3) << name;
        EXPECT_DOUBLE_EQ(states.at(name)->fillAlpha, 0.3) << name;
    }
    // A state without alphas reads as 1 for both. It keeps that value: C is there for its line
    // width, and the new opacity does not belong in it.
    EXPECT_DOUBLE_EQ(states.at("C")->fillAlpha, 1);
    EXPECT_DOUBLE_EQ(states.at("C")->strokeAlpha, 1);
    // Still the four states of the file: since some of them carry an opacity, no further one is
    // added.
    EXPECT_EQ(states.size(), 4u);
}

// Fading a form whose graphics states carry no opacity adds one under a
// name the content does not use: its own GS0 (a line width here, set
// part of the way through) keeps working.
TEST_F(DalNotes, FadingKeepsTheGraphicsStatesTheContentUses)
{
    OpenNotes({{10, "<< " + kNote + " /AP << /N 20 0 R >> >>"},
               {20, StreamObject("0 0 m 10 0 l h S /GS0 gs 0 0 m 5 5 l S",
                                 " /Type /XObject /Subtype /Form /BBox [0 0 20 20] "
                                 "/Resources << /ExtGState << /GS0 << /LW 3 >> >> >>")}});
    const auto note = As<DAL::StickyNote>(10);
    Form form = Obj(10)->appearance->normal.Get<ADP::Stream_XObject_Form>();
    // No state here carries an opacity, so one has to be added. GS0 is taken, and the next free
    // name, GS1, is used.
    EXPECT_TRUE(note->UpdateAppStm(form, 0.4));
    const auto& states = form->resources->extGState->entries;
    ASSERT_EQ(states.size(), 2u);
    COS::ObjectPtr kept;
    states.at("GS0")->SaveSerialize(kept);
    // The old GS0 still has its line width and has gained no ca. As a gs operator sets just the
    // parameters its dictionary names, GS0 changes the width halfway through and leaves the
    // opacity set at the start in force.
    EXPECT_TRUE(kept->GetDictionary().Get("LW"));
    EXPECT_FALSE(kept->GetDictionary().Get("ca"));
    EXPECT_DOUBLE_EQ(states.at("GS1")->fillAlpha, 0.4);
    const C::Operators ops = C::ReadOperators(form->GetData(), 7, false);
    // Stops here if the content is empty, because front() below needs an operator to read.
    ASSERT_FALSE(ops.empty());
    // GS1 comes before the first path, so the whole drawing is faded and not merely the part after
    // GS0.
    EXPECT_EQ(static_cast<const C::Operator_gs&>(*ops.front()).name, "GS1");
}

TEST_F(DalNotes, IconChangeRebuildsAndDropsTheOthers)
{
    const std::string form = StreamObject("0 0 m 10 0 l h S", " /Type /XObject /Subtype /Form /BBox [0 0 20 20]");
    OpenNotes({{10, "<< " + kNote + " /AP << /N 20 0 R /R 21 0 R /D 22 0 R >> >>"}, {20, form}, {21, form}, {22, form}});
    const auto note = As<DAL::StickyNote>(10);
    // The note has no Name and so counts as "Note" already. Form 20 must survive, as it may hold a
    // drawing that differs from the stock icon.
    note->SetIcon("Note");  // its icon already
    EXPECT_EQ(Normal(*note).GetObjID().number, 20u);
    // The icon is looked up before anything is dropped, so an unknown name leaves the rollover and
    // down forms in place.
    EXPECT_EQ(CodeOf([&] { note->SetIcon("NoSuchIcon"); }), "Bast::externalResourceNotFound");
    EXPECT_TRUE(Obj(10)->appearance->rollover);
    // A real change of icon gives N a new form. The rollover and down forms show the old icon, so
    // they have to go as well.
    note->SetIcon("Comment");
    EXPECT_EQ(note->GetIcon(), "Comment");
    EXPECT_NE(Normal(*note).GetObjID().number, 20u);
    EXPECT_FALSE(Obj(10)->appearance->rollover);
    EXPECT_FALSE(Obj(10)->appearance->down);
}

TEST_F(DalNotes, SharedAndSelfDrawingFormsAreSafe)
{
    // Notes 10 and 11 draw form 20; form 21 draws itself.
    const std::string closed = StreamObject("0 0 m 10 0 l 10 10 l h S", " /Type /XObject /Subtype /Form /BBox [0 0 20 20]");
    OpenNotes({{10, "<< " + kNote + " /AP << /N 20 0 R >> >>"},
               {11, "<< " + kNote + " /AP << /N 20 0 R >> >>"},
               {12, "<< " + kNote + " /AP << /N 21 0 R >> >>"},
               {20, closed},
               {21, StreamObject("/X Do 0 0 m 1 0 l h S",
                                 " /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /XObject << /X 21 0 R >> >>")}});
    // The bytes of the shared form before note 10 is recoloured; note 11 has to draw the same ones
    // afterwards.
    const std::string before = Obj(11)->appearance->normal.Get<ADP::Stream_XObject_Form>()->GetData();
    As<DAL::StickyNote>(10)->SetColor(Color(255, 0, 0));
    // Two notes use form 20, so editing it in place would recolour both. Note 10 therefore gets a
    // form with a new number.
    EXPECT_NE(Normal(*Wrap(10)).GetObjID().number, 20u);  // a copy was edited
    EXPECT_EQ(Normal(*Wrap(11))->GetData(), before);
    // Form 21 names itself as X in its own resources. The walk through nested forms has to stop
    // when it meets a form it is already working on, and still switch that form's closed outline
    // to B*.
    As<DAL::StickyNote>(12)->SetColor(Color(0, 255, 0));
    const auto words = Words(Normal(*Wrap(12)));
    EXPECT_NE(std::find(words.begin(), words.end(), "B*"), words.end());
}

TEST_F(DalNotes, AppearancesThatAreTheAnnotationItselfAreNeverEditedUnderfoot)
{
    // The annotation is its own normal appearance (seen as a state
    // dictionary) and the form of its rollover's On state; or its appearance
    // dictionary (11) is also the resources of its form (12). Every edit
    // ends, done or with an error, and the document still saves. (A fuzzed
    // file: rebuilding a form read the annotation again while its appearance
    // dictionary, the same object, was being walked.)
    const std::string form = StreamObject("0 0 m 10 0 l 10 10 l h f", " /Type /XObject /Subtype /Form /BBox [0 0 20 20] "
                                                                      "/Resources 11 0 R");
    const std::string rect = " /Rect [0 0 10 10]";
    // One body for each way of drawing: a highlight, a sticky note, a square and a stamp. With the
    // two appearance variants below that makes eight documents.
    const std::vector<std::string> bodies = {"/Type /Annot /Subtype /Highlight" + rect + " /QuadPoints [0 10 10 10 0 0 10 0]",
                                             kNote, "/Type /Annot /Subtype /Square" + rect,
                                             "/Type /Annot /Subtype /Stamp" + rect};
    // In the first variant the annotation stands in for its own appearance; in the second, objects
    // 11 and 12 refer to each other, one as appearance dictionary and resources, the other as
    // form.
    for (const char* ap : {" /AP << /N 10 0 R /R << /On 10 0 R >> >> /AS /On", " /AP 11 0 R /AS /On"}) {
        for (const std::string& body : bodies) {
            SCOPED_TRACE(body + ap);
            DAL::Document& doc = OpenNotes({{10, "<< " + body + ap + " >>"},
                                            {11, "<< /N 12 0 R /R << /On 12 0 R /Off 12 0 R >> /D 12 0 R >>"},
                                            {12, form}});
            const auto a = Wrap(10);
            ASSERT_TRUE(a);
            (void)CodeOf([&] { a->SetColor(Color(10, 20, 30)); });
            // The casts pick the setters that the annotation's class has. The error codes are
            // thrown away, because a refusal is as good as a result here; what counts is that the
            // call comes back.
            if (auto* m = dynamic_cast<DAL::MarkupAnnotation*>(a.get())) (void)CodeOf([&] { m->SetOpacity(0.5); });
            if (auto* d = dynamic_cast<DAL::DrawnMarkup*>(a.get())) (void)CodeOf([&] { d->SetBorderLineWidth(3); });
            if (auto* t = dynamic_cast<DAL::Stamp*>(a.get()))
                (void)CodeOf([&] { t->SetRotation(DAL::RotationAngle(30, true)); });
            std::string saved;
            // Saving walks the objects the edits left behind, so a structure broken by a
            // half-finished edit would show here. The document must save without an error and
            // still have its Annots entry.
            EXPECT_EQ(CodeOf([&] { doc.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr); }), kNone);
            EXPECT_NE(saved.find("/Annots"), std::string::npos);
        }
    }
}

TEST_F(DalNotes, DrawingWithoutAppearance)
{
    OpenNotes({{10, "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /C [1 0 0] >>"},
               {11, "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /Name /NoSuchIcon >>"},
               {12, "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /Name / >>"}});
    // Twenty by twenty pixels of three bytes with no padding, so a row takes 60 bytes. The calls
    // pass -60, which stores the rows bottom up.
    std::vector<unsigned char> px(20 * 20 * 3, 0);
    const DAL::AnnotRect r(0, 0, 20, 20);
    // Counts the pixels whose three bytes match exactly. Smoothed edge pixels are left out, which
    // is why the outline is measured with a threshold instead.
    const auto count = [&](const std::vector<int>& rgb) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < px.size(); i += 3)
            if (px[i] == rgb[0] && px[i + 1] == rgb[1] && px[i + 2] == rgb[2]) ++n;
        return n;
    };
    // The rollover kind has its own icon document for Note; the down kind too.
    for (const int kind : {0, 1, 2}) {
        // Cleared to black before each kind, so that neither the previous picture nor an untouched
        // buffer can pass: the red has to come from this call.
        std::fill(px.begin(), px.end(), 0);
        Wrap(10)->Render(kind, px.data(), 20, 20, 3, {}, false, -60, &r, nullptr);
        EXPECT_GT(count(kRed), 50u) << kind;    // the page, filled with the colour
        std::size_t dark = 0;  // its outline, smoothed at this size
        for (std::size_t i = 0; i < px.size(); i += 3) dark += px[i] < 128 && px[i + 1] < 128 && px[i + 2] < 128;
        EXPECT_GT(dark, 10u) << kind;
    }
    std::fill(px.begin(), px.end(), 0);
    Wrap(11)->Render(0, px.data(), 20, 20, 3, {}, false, -60, &r, nullptr);
    // 20 x 20 = 400, so the whole area is white although the buffer began black. An unknown icon
    // name is no error when drawing, whereas SetIcon refuses one.
    EXPECT_EQ(count(kWhite), 400u);  // no icon found: the area is cleared
    // Drawing may make up a picture for the screen but must not store it in the annotation.
    EXPECT_FALSE(Obj(11)->appearance);
    EXPECT_EQ(CodeOf([&] { Wrap(12)->Render(0, px.data(), 20, 20, 3, {}, false, -60, &r, nullptr); }), kWrongParam);
}

// A link without an appearance shows the border it states, inside its Rect.
TEST_F(DalNotes, LinkBorderWithoutAppearance)
{
    struct Case {
        const char* entries;
        // Samples of the red byte: 0 where there is black ink and 255 on white paper. With a
        // border 2 wide on a 20 by 20 Rect, the three edge samples lie on the frame and (10, 10)
        // lies inside it.
        int left, centre, bottom, top;  // red of the pixels at (0, 10), (10, 10), (10, 0), (10, 19)
        bool dashed = false;             // then the frame has both ink and gaps (left, top, bottom unchecked)
    };
    // The expected values follow the border's width, style and colour. The second row is the odd
    // one: red ink has a red byte of 255, just as white paper does, so all four samples read 255
    // and the loop looks at the green byte as well.
    const Case cases[] = {
        {"/Border [0 0 2]", 0, 255, 0, 0},                     // black without C
        {"/Border [0 0 2] /C [1 0 0]", 255, 255, 255, 255},     // red (checked below)
        {"/Border [0 0 2] /C []", 255, 255, 255, 255},          // transparent
        {"/Border [0 0 0]", 255, 255, 255, 255},                // no width
        {"", 255, 255, 255, 255},                               // no border stated
        {"/BS << /W 2 /S /U >>", 255, 255, 0, 255},             // underline: its foot only
        {"/Border [0 0 2 [0 0]]", 0, 255, 0, 0},                // an unusable dash draws solid
        {"/BS << /W 2 /S /D /D [4 4] >>", 0, 255, 0, 0, true},  // dashed
    };
    // Row i becomes object 10 + i, and the loop below finds the link for a row by that number; new
    // rows can be added without other changes.
    std::map<std::uint64_t, std::string> annots;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        annots[10 + i] = std::string("<< /Type /Annot /Subtype /Link /Rect [0 0 20 20] ") + cases[i].entries + " >>";
    OpenNotes(annots);
    const DAL::AnnotRect r(0, 0, 20, 20);
    std::vector<unsigned char> px(20 * 20 * 3);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::fill(px.begin(), px.end(), 0);
        Wrap(10 + i)->Render(0, px.data(), 20, 20, 3, {}, false, -60, &r, nullptr);
        // Rows run bottom up in a buffer with a negative stride.
        const auto red = [&](int x, int y) { return int(px[((19 - y) * 20 + x) * 3]); };
        const Case& c = cases[i];
        EXPECT_EQ(red(10, 10), c.centre) << c.entries;
        if (c.dashed) {
            // Where the dashes fall is not fixed, so the foot of the frame is sampled along its
            // length. The columns 2 to 17 leave out the corners, which the 2 wide sides may ink.
            // Dashes of 4 and gaps of 4 share these 16 pixels about evenly, so more than 4 of each
            // is expected.
            int ink = 0, gaps = 0;
            for (int x = 2; x < 18; ++x) (red(x, 0) < 128 ? ink : gaps) += 1;
            EXPECT_GT(ink, 4) << c.entries;
            EXPECT_GT(gaps, 4) << c.entries;
            continue;
        }
        EXPECT_EQ(red(0, 10), c.left) << c.entries;
        EXPECT_EQ(red(10, 0), c.bottom) << c.entries;
        EXPECT_EQ(red(10, 19), c.top) << c.entries;
        // The green byte at (0, 10), offset (19 - 10) x 20 x 3 + 1 = 541, is 0 on a red frame and
        // would be 255 on bare paper.
        if (i == 1) {
            EXPECT_EQ(int(px[((19 - 10) * 20) * 3 + 1]), 0) << "the red border's green";
        }
    }
}

// ---------------------------------------------------------------- file attachments

TEST_F(DalNotes, AttachmentFileNames)
{
    // The name starts after the last backslash, slash or colon, whichever comes last:
    // "dir/sub\name.txt" mixes two of them and still gives name.txt. A path with none of them is
    // the name itself.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\docs\\report.pdf", L"report.pdf"}, {L"dir/sub\\name.txt", L"name.txt"},
        {L"D:name.txt", L"name.txt"},              {L"plain", L"plain"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(DAL::AttachmentFileNameOf(path), name);

    // The objects step through the sources of the name: UF goes before F, then F alone, then DOS.
    // Object 13 has a file specification without a name or data, and object 14 has no file
    // specification.
    OpenNotes({{10, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] /FS << /F (f.txt) /UF (u.txt) >> >>"},
               {11, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] /FS << /F (f.txt) >> /Name /Graph >>"},
               {12, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] /FS << /DOS (D.TXT) >> >>"},
               {13, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] /FS << /Type /Filespec >> >>"},
               {14, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] >>"}});
    EXPECT_EQ(As<DAL::FileAttachment>(10)->GetFileName(), L"u.txt");
    EXPECT_EQ(As<DAL::FileAttachment>(10)->GetIcon(), "PushPin");
    EXPECT_EQ(As<DAL::FileAttachment>(11)->GetFileName(), L"f.txt");
    EXPECT_EQ(As<DAL::FileAttachment>(11)->GetIcon(), "Graph");
    EXPECT_EQ(As<DAL::FileAttachment>(12)->GetFileName(), L"D.TXT");
    // A missing name, stream or whole specification is reported as an error and not as an empty
    // result, so a caller can tell it from a file that is really empty.
    EXPECT_EQ(CodeOf([&] { As<DAL::FileAttachment>(13)->GetFileName(); }), kNotFound);
    EXPECT_EQ(CodeOf([&] { As<DAL::FileAttachment>(13)->GetStream(); }), kNotFound);
    EXPECT_EQ(CodeOf([&] { As<DAL::FileAttachment>(14)->GetFileDescription(); }), kNotFound);
}

TEST_F(DalNotes, NewAttachmentEmbedsTheFile)
{
    OpenNotes({});
    // The name holds one letter that fits a single byte and a euro sign that does not. The content
    // has a zero byte and a byte of 255, and its length is given as 4 because a plain literal
    // would end at the zero.
    const std::string path = WriteFile("data\xc3\xa9\xe2\x82\xac.bin", std::string("a\0b\xff", 4));
    const auto att = PageView().AddRootFileAttachment({10, 10, 30, 40}, Bast::U8ToU16(path), L"the data", L"");
    const auto fs = att->GetHandle()->fileAttachment.file.Get<ADP::Dictionary_FileSpecification>();
    ASSERT_TRUE(fs);
    EXPECT_TRUE(fs.IsIndirect());
    // F is a byte string, so the letter becomes the byte E9 and the euro sign an underscore. UF
    // keeps both characters, and GetFileName prefers it, so the exact name comes back.
    EXPECT_EQ(fs->f, "data\xe9_.bin");  // the euro sign has no byte
    EXPECT_EQ(fs->uf, L"data\u00e9\u20ac.bin");
    EXPECT_EQ(att->GetFileName(), L"data\u00e9\u20ac.bin");
    EXPECT_EQ(att->GetFileDescription(), L"the data");
    ASSERT_TRUE(fs->ef->f && fs->ef->uf);
    // F and UF of the EF dictionary lead to one stream object, so the file's data is stored once.
    EXPECT_EQ(fs->ef->f.GetObjID().number, fs->ef->uf.GetObjID().number);
    EXPECT_FALSE(fs->ef->f->params);
    // The stream written is an embedded file, with neither Subtype nor Params.
    COS::ObjectPtr written;
    fs->ef->f->SaveSerialize(written);
    ASSERT_TRUE(written && written->IsStream());
    const COS::ObjectPtr type = written->GetDictionary().Get("Type");
    EXPECT_TRUE(type && type->IsName("EmbeddedFile"));
    EXPECT_FALSE(written->GetDictionary().Get("Subtype"));
    EXPECT_FALSE(written->GetDictionary().Get("Params"));
    EXPECT_EQ(att->GetFileStreamSize(), 4u);
    EXPECT_EQ(att->GetIcon(), "PushPin");
    EXPECT_TRUE(Normal(*att));
    EXPECT_EQ(att->GetHandle()->flags, 4u);

    // Export: the bytes into a new file; an existing file or folder is refused.
    const std::string out = dir + "/out.bin";
    // The target does not exist yet, which ExportFile requires.
    att->ExportFile(Bast::U8ToU16(out));
    EXPECT_EQ(ReadFile(out), std::string("a\0b\xff", 4));
    // With the attached source file and out.bin this makes three names in the folder, the number
    // the listing below expects. A partial file left by a refused export would raise it.
    const std::string keep = WriteFile("keep.bin", "keep");
    std::wstring data;
    EXPECT_EQ(CodeOf([&] { att->ExportFile(Bast::U8ToU16(keep)); }, &data), kWrongParam);
    EXPECT_EQ(data, Bast::U8ToU16(keep));
    // The refusal has to come before the target is opened for writing, or the old content would be
    // lost.
    EXPECT_EQ(ReadFile(keep), "keep");
    EXPECT_EQ(CodeOf([&] { att->ExportFile(Bast::U8ToU16(dir)); }), kWrongParam);
    // Nothing is left beside them.
    EXPECT_EQ(std::system(("test $(ls -A '" + dir + "' | wc -l) -eq 3").c_str()), 0);

    // An empty file, and a Params Size that lies.
    const auto empty = PageView().AddRootFileAttachment({10, 10, 30, 40}, Bast::U8ToU16(WriteFile("e", "")), L"", L"");
    // An attachment of no bytes is valid: it has the size 0 and exports as an empty file.
    EXPECT_EQ(empty->GetFileStreamSize(), 0u);
    empty->ExportFile(Bast::U8ToU16(dir + "/e.out"));
    EXPECT_EQ(ReadFile(dir + "/e.out"), "");
}

TEST_F(DalNotes, AttachmentSizeIsTheDataLength)
{
    OpenNotes({{10, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] /FS << /EF << /F 20 0 R >> >> >>"},
               {20, StreamObject("12345", " /Type /EmbeddedFile /Params << /Size 999 >>")}});
    // The five bytes of the stream are counted, and the 999 stated in Params is ignored, so a
    // caller can size a buffer by the answer.
    EXPECT_EQ(As<DAL::FileAttachment>(10)->GetFileStreamSize(), 5u);
}

// ---------------------------------------------------------------- links

TEST_F(DalNotes, NewLinksAndWhereTheyLead)
{
    OpenNotes({{10, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (http://x) >> /Dest [3 0 R /Fit] >>"},
               {11, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>"},
               {12, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest /Chapter >>"}});
    // Link 10 has both an action and a destination. The action wins, and GetDestination answers
    // null, so a caller never gets two targets for this link.
    EXPECT_EQ(As<DAL::Link>(10)->GetAction()->GetType(), DAL::ActionType::URI);
    EXPECT_FALSE(As<DAL::Link>(10)->GetDestination());
    // A link with neither entry is no error; both getters answer null.
    EXPECT_FALSE(As<DAL::Link>(11)->GetAction());
    EXPECT_FALSE(As<DAL::Link>(11)->GetDestination());
    EXPECT_EQ(As<DAL::Link>(12)->GetDestination()->GetName(), "Chapter");

    const auto dest = std::make_shared<DAL::Destination>(core, false, 1u, true);
    // Eight corners, that is two boxes. The tests below pass the first four for a link of one box,
    // and 3 or 5 of them for lists that do not make whole boxes.
    const DAL::Link::Points two{{10, 20}, {110, 20}, {110, 40}, {10, 40}, {0, 50}, {50, 50}, {50, 60}, {0, 60}};
    const auto made = std::make_shared<DAL::Link>(core, PageView().NewAnnotDictionary(), pageHandle,
                                                  DAL::Link::Points(two.begin(), two.begin() + 4), nullptr, dest, L"");
    const auto d = made->GetHandle();
    // Rect is worked out as the bounds of the points, and QuadPoints keeps them in the order
    // given, two numbers to a point.
    EXPECT_EQ(made->GetRect(), DAL::AnnotRect(10, 20, 110, 40));
    EXPECT_EQ(d->link.quadPoints, (std::vector<double>{10, 20, 110, 20, 110, 40, 10, 40}));
    // Without a width the link states a border of zero explicitly. An absent Border entry would
    // mean a line of width 1 to a viewer that follows the PDF standard.
    EXPECT_EQ(d->border, (std::vector<double>{0, 0, 0}));
    EXPECT_TRUE(d->color.empty());
    EXPECT_EQ(made->GetDestination()->GetPageNo(), 1u);
    const auto wide = std::make_shared<DAL::Link>(core, PageView().NewAnnotDictionary(), pageHandle, two, nullptr, dest,
                                                  L"", 1.0);
    // The bounds now cover both boxes: x from 0 to 110 and y from 20 to 60. Eight points give 16
    // numbers in QuadPoints.
    EXPECT_EQ(wide->GetRect(), DAL::AnnotRect(0, 20, 110, 60));
    EXPECT_EQ(wide->GetHandle()->link.quadPoints.size(), 16u);
    EXPECT_EQ(wide->GetBorderLineWidth(), 1.0);
    // The number of points has to be a multiple of four; the error carries the number that was
    // given.
    for (const std::size_t n : {3u, 5u}) {
        std::wstring data;
        EXPECT_EQ(CodeOf([&] {
                      DAL::Link(core, PageView().NewAnnotDictionary(), pageHandle,
                                DAL::Link::Points(two.begin(), two.begin() + n), nullptr, dest, L"");
                  },
                         &data),
                  kWrongParam);
        EXPECT_EQ(data, std::to_wstring(n));
    }
    // A named destination without a name is written as a string.
    const auto named = std::make_shared<DAL::Destination>(false, DAL::Destination::StringHandle::Make(
                                                                     [] { auto s = std::make_unique<ADP::ByteString>(); s->value = "s"; return s; }()),
                                                          core);
    const auto byString = std::make_shared<DAL::Link>(core, PageView().NewAnnotDictionary(), pageHandle,
                                                      DAL::Link::Points(two.begin(), two.begin() + 4), nullptr, named, L"");
    EXPECT_TRUE(byString->GetHandle()->link.destination.Get<ADP::StringForm>());
}

TEST_F(DalNotes, LinksWithAURIActionAndCopiesThatKeepTheHistory)
{
    DAL::Document& doc = OpenNotes({});
    const auto action = std::make_shared<DAL::URIAction>("https://example.org/", false);
    const DAL::Link::Points box{{10, 20}, {110, 20}, {110, 40}, {10, 40}};
    // The saved bytes serve as a fingerprint of the document. Comparing them works because saving
    // the same state twice gives the same output.
    std::string before;
    doc.SaveCopyTo(std::make_shared<IO::StringBuffer>(before), nullptr);
    // The snapshot has to come before the link is made: Undo goes back to the state it marks.
    core->TakeSnapshot();
    const auto made = std::make_shared<DAL::Link>(core, PageView().NewAnnotDictionary(), pageHandle, box, action, nullptr, L"");
    ASSERT_TRUE(made->GetAction());
    EXPECT_EQ(made->GetAction()->GetType(), DAL::ActionType::URI);
    EXPECT_FALSE(made->GetDestination());
    // The copy holds the change and leaves the document modified with its
    // undo step; undoing gives the first copy's bytes again.
    std::string after, undone;
    // SaveCopyTo must not behave like a normal save. The document stays modified and its undo step
    // survives, which the Undo call after it depends on.
    doc.SaveCopyTo(std::make_shared<IO::StringBuffer>(after), nullptr);
    EXPECT_NE(after, before);
    EXPECT_NE(after.find("/URI (https://example.org/)"), std::string::npos);
    EXPECT_TRUE(doc.IsModified());
    core->Undo(true);
    doc.SaveCopyTo(std::make_shared<IO::StringBuffer>(undone), nullptr);
    EXPECT_EQ(undone, before);
    // Redo after a copy was saved in the undone state shows that saving a copy does not discard
    // the redo step either.
    core->Redo();
    std::string redone;
    doc.SaveCopyTo(std::make_shared<IO::StringBuffer>(redone), nullptr);
    EXPECT_EQ(redone, after);
}

// ---------------------------------------------------------------- popups

TEST_F(DalNotes, MarkupPopupsSpeakForTheirParent)
{
    OpenNotes({{10, "<< " + kNote + " /Contents (parent) /C [0 0 1] /Popup 11 0 R >>"},
               {11, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 10 0 R /Contents (own) /C [0 1 0] >>"},
               {12, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Contents (alone) >>"},
               {13, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>"},
               {14, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 13 0 R >>"},
               {15, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 16 0 R >>"},
               {16, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 15 0 R >>"}});
    const auto popup = As<DAL::Popup>(11);
    // The popup has text and a colour of its own, but with a markup annotation as Parent its
    // getters and setters work on the parent. Its own entries are neither read nor overwritten.
    EXPECT_EQ(popup->GetContents(), L"parent");
    popup->SetColor(Color(255, 0, 0));
    EXPECT_EQ(Obj(10)->color, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(Obj(11)->color, (std::vector<double>{0, 1, 0}));
    EXPECT_TRUE(Obj(10)->appearance);  // the note's own SetColor built its appearance
    popup->SetContents(L"new");
    EXPECT_EQ(Obj(10)->contents, L"new");
    EXPECT_EQ(Obj(11)->contents, L"own");
    // The markup annotation's accessor gives the popup class.
    EXPECT_TRUE(std::dynamic_pointer_cast<DAL::Popup>(As<DAL::StickyNote>(10)->GetMarkupPopup()));

    const auto alone = As<DAL::Popup>(12);
    EXPECT_EQ(alone->GetContents(), L"alone");
    // Without a Parent the popup answers for itself, and asking for the parent is an error of its
    // own kind, unlike the structure error for a Parent of the wrong sort.
    EXPECT_EQ(CodeOf([&] { alone->GetParent(); }), kNotSupported);
    std::wstring data;
    EXPECT_EQ(CodeOf([&] { As<DAL::Popup>(14)->GetContents(); }, &data), kStructure);
    // The subtype number of the Link that stands as Parent, the same 1 that the sticky note's
    // constructor reported for a link.
    EXPECT_EQ(data, L"1");
    // Popups naming each other end at the first step.
    EXPECT_EQ(CodeOf([&] { As<DAL::Popup>(15)->GetColor(); }), kStructure);
}

// The date comes from the parent too; a popup of its own keeps its own
// text, date and colour. Text of any script passes through unchanged.
TEST_F(DalNotes, PopupDatesAndTextsOfTheirOwnOrTheParents)
{
    OpenNotes({{10, "<< " + kNote + " /M (D:20200102030405Z) /Popup 11 0 R >>"},
               {11, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 10 0 R /M (D:19990101000000Z) >>"},
               {12, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /M (Sometime) /C [0 0 1] >>"}});
    DAL::Date date;
    std::wstring text;
    As<DAL::Popup>(11)->GetModificationDate(date, text);
    // The year is the note's 2020 and not the 1999 in the popup's own M. The text stays empty when
    // M can be read as a date; it is filled when it cannot, as with "Sometime" below.
    EXPECT_EQ(date.GetYear(), 2020);
    EXPECT_EQ(text, L"");
    const auto alone = As<DAL::Popup>(12);
    alone->GetModificationDate(date, text);
    EXPECT_EQ(text, L"Sometime");
    EXPECT_EQ(alone->GetColor(), Color(0, 0, 255));
    // Several scripts, two of them written right to left, one with combining signs, and a
    // character beyond the first 65536 code points, which some platforms store as two units.
    const std::wstring scripts = L"\u041f\u0440\u0438\u0432\u0435\u0442 \u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627 "
                                 L"\u0928\u092e\u0938\u094d\u0924\u0947 \u65e5\u672c \U0001F600";
    alone->SetContents(scripts);
    alone->SetColor(Color(255, 0, 0));
    EXPECT_EQ(Obj(12)->contents, scripts);
    EXPECT_EQ(Obj(12)->color, (std::vector<double>{1, 0, 0}));
    // The setters replaced the text in M by a real date, so the entry now holds the other of its
    // two forms.
    EXPECT_TRUE(Obj(12)->modified.Get<ADP::Date>());  // stamped with a date now
    As<DAL::Popup>(11)->SetContents(scripts);
    EXPECT_EQ(As<DAL::StickyNote>(10)->GetContents(), scripts);
    // The text went to the note. The popup's own Contents, which the file did not have, must not
    // appear as a side effect.
    EXPECT_EQ(Obj(11)->contents, L"");
}

// A Parent that is no annotation at all (missing, no dictionary, a
// dictionary without a subtype) is no markup annotation either.
TEST_F(DalNotes, PopupParentsThatAreNoAnnotations)
{
    OpenNotes({{17, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 99 0 R /Contents (own) >>"},
               {18, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 19 0 R /Contents (own) >>"},
               {19, "42"},
               {20, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 21 0 R /Contents (own) >>"},
               {21, "<< /Type /Annot /Rect [0 0 1 1] /Contents (x) >>"}});
    // Each of the three has text of its own, yet the getter does not fall back on it: a Parent
    // entry that leads nowhere useful is an error, whereas a missing entry is not. The colour
    // setter refuses in the same way.
    for (const std::uint64_t n : {17, 18, 20}) {
        const auto popup = As<DAL::Popup>(n);
        EXPECT_EQ(CodeOf([&] { popup->GetParent(); }), kStructure) << n;
        EXPECT_EQ(CodeOf([&] { popup->GetContents(); }), kStructure) << n;
        EXPECT_EQ(CodeOf([&] { popup->SetColor(Color(255, 0, 0)); }), kStructure) << n;
    }
}

// ---------------------------------------------------------------- media

TEST_F(DalNotes, ScreenLineColourAndMediaEntries)
{
    const std::string form = " /Type /XObject /Subtype /Form /BBox [0 0 1 1]";
    OpenNotes({{10, "<< /Type /Annot /Subtype /Screen /Rect [0 0 1 1] /AP << /N 20 0 R >> /T (Clip) >>"},
               {11, "<< /Type /Annot /Subtype /Screen /Rect [0 0 1 1] /AP << /N 21 0 R >> >>"},
               {12, "<< /Type /Annot /Subtype /Screen /Rect [0 0 1 1] /C [1 0 0] >>"},
               {13, "<< /Type /Annot /Subtype /Screen /Rect [0 0 1 1] /C [0.2] >>"},
               {14, "<< /Type /Annot /Subtype /Screen /Rect [0 0 1 1] >>"},
               {15, "<< /Type /Annot /Subtype /Screen /Rect [0 0 1 1] /C [0 1 0] /AP << /N << /On 20 0 R >> >> >>"},
               {16, "<< /Type /Annot /Subtype /Screen /Rect [0 0 1 1] /AP << /N 22 0 R >> /A << /S /URI /URI (x) >> >>"},
               {17, "<< /Type /Annot /Subtype /Sound /Rect [0 0 1 1] >>"},
               {20, StreamObject("0 0 1 RG 0 0 m 1 1 l S", form)},
               {21, StreamObject("0.5 G 1 0 0 RG 0.1 G", form)},
               {22, StreamObject("0 0 m 1 1 l S", form)}});
    // The first stroke colour in a single normal form decides: "0.5 G 1 0 0 RG 0.1 G" gives 0.5,
    // spread over three parts. Without such a form, C is returned as it stands, so [0.2] stays one
    // number and no C gives an empty list. Object 15 has its form under a state, which does not
    // count, and so C is used.
    const std::pair<std::uint64_t, std::vector<double>> cases[] = {
        {10, {0, 0, 1}}, {11, {0.5, 0.5, 0.5}}, {12, {1, 0, 0}}, {13, {0.2}}, {14, {}}, {15, {0, 1, 0}},
    };
    for (const auto& [n, expected] : cases) {
        const std::vector<double> got = As<DAL::Screen>(n)->GetLineColor(3);
        // Stops on a wrong length, since the loop below reads both lists by the same index.
        ASSERT_EQ(got.size(), expected.size()) << n;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-6) << n;
    }
    // Here there is a single form, but it strokes without setting a colour. That is an error
    // rather than a fall back to C.
    EXPECT_EQ(CodeOf([&] { As<DAL::Screen>(16)->GetLineColor(3); }), kWrongParam);
    EXPECT_EQ(As<DAL::Screen>(10)->GetTitle(), L"Clip");
    EXPECT_EQ(As<DAL::Screen>(14)->GetTitle(), L"");
    EXPECT_FALSE(As<DAL::Screen>(14)->GetAction());
    EXPECT_EQ(As<DAL::Screen>(16)->GetAction()->GetType(), DAL::ActionType::URI);
    EXPECT_EQ(As<DAL::Sound>(17)->GetIcon(), "Speaker");
}

// ---------------------------------------------------------------- the page

TEST_F(DalNotes, RootAnnotations)
{
    OpenNotes({{10, "<< " + kNote + " /Popup 11 0 R >>"},
               {11, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 10 0 R >>"},
               {12, "<< " + kNote + " /IRT 10 0 R >>"},
               {13, "<< " + kNote + " /IRT 10 0 R /RT /Group >>"},
               {14, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [0 0 1 1] >>"},
               {15, "<< /Type /Annot /Subtype /Redact /Rect [0 0 1 1] >>"},
               {16, "<< /Type /Annot /Subtype /3D /Rect [0 0 1 1] >>"},
               {17, "(not a dictionary)"}},
              "[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R 10 0 R]");
    // With a list to write to, a bad entry is noted there and the walk goes on to the others.
    Bast::Errors problems;
    const auto roots = PageView().GetRootAnnotations(&problems);
    std::vector<std::uint64_t> numbers;
    // Object numbers are compared as a whole list, which checks the order and the entries left out
    // in one go: the popup, the plain reply, the form field and the second mention of note 10.
    for (const auto& a : roots) numbers.push_back(a->GetHandle().GetObjID().number);
    // The note once, the group member, the Redact and the 3D as plain
    // annotations; the entry that is no dictionary is a problem.
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{10, 13, 15, 16}));
    EXPECT_TRUE(std::dynamic_pointer_cast<DAL::StickyNote>(roots[0]));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].code, kStructure);
    // Places are counted from 1: object 17 is the eighth entry of the list given to OpenNotes.
    EXPECT_EQ(problems[0].Data1, L"8");  // its place in Annots
    OpenNotes({});
    EXPECT_TRUE(PageView().GetRootAnnotations().empty());
}

// What is made in memory draws as it will be saved: a new highlight's
// opacity (its graphics state has no file source yet) and a reply made
// blank, which draws nothing and drops the icon form it had.
TEST_F(DalNotes, NewAppearancesDrawAsTheyWillBeSaved)
{
    OpenNotes({});
    DAL::Page page = PageView();
    const DAL::AnnotRect r(300, 300, 340, 320);
    std::vector<unsigned char> px(40 * 20 * 3, 0);
    // The pixel in column 20 of row 10, at offset (10 x 40 + 20) x 3 = 1260. It lies well inside
    // the highlight, away from smoothed edges.
    const auto middle = [&] { return std::vector<int>{px[(10 * 40 + 20) * 3], px[(10 * 40 + 20) * 3 + 1], px[(10 * 40 + 20) * 3 + 2]}; };
    struct Case {
        // Red over white keeps its red at 255, while green and blue show how much paper comes
        // through: 255 x 0.8 = 204, 255 x 0.5 = 127.5, taken as 128, and 0 at full opacity. The
        // comparison allows 2 for rounding.
        double opacity;
        int greenAndBlue;  // over white: 255 x (1 - opacity)
    };
    for (const Case c : {Case{0.2, 204}, Case{0.5, 128}, Case{1.0, 0}}) {
        const auto hl = std::dynamic_pointer_cast<DAL::MarkupAnnotation>(page.AddRootHighlight(r, false, L""));
        ASSERT_TRUE(hl);
        hl->SetColor(Color(255, 0, 0));
        hl->SetOpacity(c.opacity);
        std::fill(px.begin(), px.end(), 0);
        // The area drawn is the highlight's own rectangle, asked for after it was made, since it
        // need not equal the one requested. The stride of -120 is 40 pixels of three bytes, bottom
        // up.
        const DAL::AnnotRect area = hl->GetRect();
        hl->Render(0, px.data(), 40, 20, 3, {}, false, -120, &area, nullptr);
        const std::vector<int> rgb = middle();
        EXPECT_EQ(rgb[0], 255) << c.opacity;
        EXPECT_NEAR(rgb[1], c.greenAndBlue, 2) << c.opacity;
        EXPECT_NEAR(rgb[2], c.greenAndBlue, 2) << c.opacity;
    }

    const auto note = page.AddRootStickyNote({10, 10, 30, 30}, L"");
    const auto reply = std::dynamic_pointer_cast<DAL::StickyNote>(note->AddReplyStickyNote({10, 10, 30, 30}, L""));
    ASSERT_TRUE(reply);
    // Remembered before the appearance is replaced, so that the old form can be looked for in the
    // store afterwards.
    const std::uint64_t icon = Normal(*reply).GetObjID().number;
    reply->SetBlankAppearance();
    const Form blank = Normal(*reply);
    ASSERT_TRUE(blank);
    // Blank means a form with empty content and the note's 20 by 20 box, not a missing appearance,
    // for which drawing would fall back on the icon. The icon's form has no other user and must
    // leave the store.
    EXPECT_NE(blank.GetObjID().number, icon);
    EXPECT_TRUE(blank->GetData().empty());
    EXPECT_EQ(blank->bbox, (std::vector<double>{0, 0, 20, 20}));
    EXPECT_FALSE(Exists(icon));
    EXPECT_TRUE(reply->IsReply());
    std::vector<unsigned char> icon20(20 * 20 * 3, 0);
    const DAL::AnnotRect nr(10, 10, 30, 30);
    reply->Render(0, icon20.data(), 20, 20, 3, {}, false, -60, &nr, nullptr);
    // The buffer started at zero, so 1200 bytes of 255 mean that the area was cleared to white and
    // nothing was drawn over it.
    EXPECT_EQ(std::count(icon20.begin(), icon20.end(), 255), 20 * 20 * 3);
    // The note itself keeps its icon.
    note->Render(0, icon20.data(), 20, 20, 3, {}, false, -60, &nr, nullptr);
    EXPECT_LT(std::count(icon20.begin(), icon20.end(), 255), 20 * 20 * 3);
}

TEST_F(DalNotes, AddRootChecksFirstAndCleansUp)
{
    OpenNotes({{10, "<< " + kNote + " /NM (taken) >>"}});
    DAL::Page page = PageView();
    const auto dest = std::make_shared<DAL::Destination>(core, false, 1u, true);
    const auto uri = std::make_shared<DAL::URIAction>("https://example.org/", false);
    // The field data is the detail expected with the error: the name when it is already taken,
    // otherwise empty.
    struct Case {
        const char* what;
        std::function<void()> call;
        std::wstring data;
    };
    // The row with both targets and a taken name pins the order of the checks: its data is empty,
    // so the targets are looked at before the name.
    const Case cases[] = {
        {"empty rectangle", [&] { page.AddRootHighlight({10, 10, 10, 20}, true, L""); }, L""},
        {"inverted rectangle", [&] { page.AddRootStickyNote({10, 20, 20, 10}, L""); }, L""},
        {"name taken", [&] { page.AddRootStickyNote({10, 10, 20, 20}, L"taken"); }, L"taken"},
        {"neither", [&] { page.AddRootLink({10, 10, 20, 20}, true, nullptr, nullptr, L""); }, L""},
        {"both", [&] { page.AddRootLink({10, 10, 20, 20}, true, uri, dest, L""); }, L""},
        {"both, name taken", [&] { page.AddRootLink({10, 10, 20, 20}, true, uri, dest, L"taken"); }, L""},
        {"no path", [&] { page.AddRootFileAttachment({10, 10, 20, 20}, L"", L"", L""); }, L""},
    };
    for (const Case& c : cases) {
        std::wstring data;
        EXPECT_EQ(CodeOf(c.call, &data), kWrongParam) << c.what;
        EXPECT_EQ(data, c.data) << c.what;
        // The one note from the file is still alone, so the refused call did not leave a half-made
        // entry in Annots.
        EXPECT_EQ(AnnotsCount(), 1u) << c.what;
    }
    // A constructor that fails late (a file that cannot be read) leaves
    // neither its dictionary in Annots nor its object in the store.
    const auto note = page.AddRootStickyNote({10, 10, 20, 20}, L"");
    // The form of the new note is the latest object made, so the failing attachment would take the
    // following number first. That number has to be free again afterwards.
    const std::uint64_t last = Normal(*note).GetObjID().number;
    EXPECT_NE(CodeOf([&] { page.AddRootFileAttachment({10, 10, 20, 20}, L"/nonexistent/file", L"", L""); }), "none");
    // The note from the file and the one just added.
    EXPECT_EQ(AnnotsCount(), 2u);
    EXPECT_FALSE(Exists(last + 1));

    // What the add operations make: the last entry of Annots, P, indirect.
    const auto link = page.AddRootLink({90, 690, 200, 730}, true, nullptr, dest, L"");
    // The rectangle is larger than the word at 100 700 on every side, so a markup that follows the
    // text comes out visibly smaller than what was asked for.
    const auto hl = page.AddRootHighlight({90, 690, 200, 730}, true, L"");
    const auto u = page.AddRootUnderline({90, 690, 200, 730}, true, L"");
    const auto sq = page.AddRootSquiggly({90, 690, 200, 730}, true, L"");
    const auto so = page.AddRootStrikeOut({90, 690, 200, 730}, true, L"");
    for (const std::shared_ptr<DAL::Annotation>& a : std::vector<std::shared_ptr<DAL::Annotation>>{link, hl, u, sq, so}) {
        EXPECT_TRUE(a->GetHandle().IsIndirect());
        EXPECT_TRUE(a->GetHandle()->page == pageHandle);
        // An empty name was passed for each of them, so the names found here were given by the
        // library.
        EXPECT_FALSE(a->GetName().empty());
    }
    // The strikeout was made last, and the page's list has to end with it.
    EXPECT_TRUE(pageHandle->annots->items.back().second == so->GetHandle());
    // Over the word the link and the markups hug the text, not the rectangle.
    const DAL::AnnotRect lr = link->GetRect();
    // The word begins at x = 100 and the rectangle at 90. A left edge beyond 95 and a right edge
    // short of 200 can come from the text but not from the rectangle.
    EXPECT_GT(lr.x0, 95);
    EXPECT_LT(lr.x1, 200);
    // (the link's to the ten-thousandth of a point it is written with)
    const DAL::AnnotRect hr = hl->GetRect();
    // The link's corners are rounded to four decimals, so they may differ from the highlight's by
    // half a step, 5e-5. The second check multiplies by 10000 and expects a whole number, which
    // shows that the rounding took place.
    for (const auto& [a, b] : {std::pair{hr.x0, lr.x0}, {hr.y0, lr.y0}, {hr.x1, lr.x1}, {hr.y1, lr.y1}}) {
        EXPECT_NEAR(a, b, 5e-5);
        EXPECT_NEAR(b * 1e4, std::round(b * 1e4), 1e-6);
    }
    // Over no text: the rectangle itself.
    EXPECT_EQ(page.AddRootLink({300, 300, 340, 320}, true, nullptr, dest, L"")->GetRect(), DAL::AnnotRect(300, 300, 340, 320));
    // A reply starts from a new sticky note.
    const auto reply = note->AddReplyStickyNote({30, 30, 40, 40}, L"");
    EXPECT_TRUE(std::dynamic_pointer_cast<DAL::StickyNote>(reply));
    EXPECT_TRUE(reply->IsReply());
    EXPECT_TRUE(reply->GetHandle()->appearance);
}

}  // namespace dal_notes_test

namespace dal_notes_test {

// A page changed by an earlier step keeps its list for undo before a
// deletion reorders it: undoing the deletion gives the whole list back in
// its order (not the list half-moved, with a null in place of the deleted
// entry), and redo deletes again.
TEST_F(DalNotes, UndoingADeletionOnAPageChangedBeforeGivesItsListBack)
{
    // Deletes the first and then the second of the two annotations of the file, so that the
    // entries that move up differ: two in one case, just the new link in the other.
    for (const std::uint64_t doomed : {10u, 11u}) {
        SCOPED_TRACE(doomed);
        DAL::Document& doc = OpenNotes({{10, "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /P 3 0 R >>"},
                                        {11, "<< /Type /Annot /Subtype /Text /Rect [60 60 80 80] /P 3 0 R >>"}});
        // The whole saved document as text, so that the order of Annots and each object in it are
        // compared at once.
        const auto bytes = [&] {
            std::string b;
            doc.SaveCopyTo(std::make_shared<IO::StringBuffer>(b), nullptr);
            return b;
        };
        // The first of two snapshots. The link added after it is the earlier change that makes the
        // page modified before the deletion starts, which is the situation under test.
        core->TakeSnapshot();
        const DAL::Link::Points box{{10, 20}, {110, 20}, {110, 40}, {10, 40}};
        const auto action = std::make_shared<DAL::URIAction>("https://example.org/", false);
        // The wrapper is a temporary and goes at once, while the annotation it made stays in the
        // page's list and is part of the bytes saved next.
        DAL::Link(core, PageView().NewAnnotDictionary(), pageHandle, box, action, nullptr, L"");
        const std::string added = bytes();
        // A second snapshot separates the deletion from the added link, so one Undo takes back the
        // deletion alone.
        core->TakeSnapshot();
        Wrap(doomed)->Delete();
        const std::string deleted = bytes();
        core->Undo(true);
        EXPECT_EQ(bytes(), added);
        core->Redo();
        EXPECT_EQ(bytes(), deleted);
        // Two steps back: the first takes back the deletion done again by Redo, the second the
        // added link. The two annotations of the file remain.
        core->Undo(true);
        core->Undo(true);
        EXPECT_EQ(PageView().GetRootAnnotations().size(), 2u);
    }
}

}  // namespace dal_notes_test

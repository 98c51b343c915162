// The annotation wrappers: rectangles through every page matrix and back,
// hostile rectangles, dates at their offset shown in local time, the typed
// wrappers of roots, replies and pop-ups, and what the setters write.
#include "Annotations/AnnotationTestUtil.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>

#include <QImage>
#include <QPainter>

#include "Qira/Annotations/PopUp/popupannotation.h"
#include "Qira/Annotations/StickyNote/stickynoteannotation.h"
#include "Qira/Annotations/markupannotation.h"
#include "Qira/Annotations/markupannotationviewitem.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/adp/Form.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/FreeTextAnnotation.h"
#include "varn/dal/Library.h"
#include "varn/dal/MarkupAnnotation.h"
#include "varn/dal/PopupAnnotation.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::AnnotatedPage;

// The fixture adds one thing to its base: a test may change the process's time zone, and TearDown
// puts back the value found at construction before the base class tears down.
class AnnotationWrapperTest : public Tavro::Test::AnnotationFixture {
protected:
    void TearDown() override
    {
        SetTimeZone(savedTz);
        AnnotationFixture::TearDown();
    }
    // An empty string means "no TZ at all", so the variable is removed instead of being set to
    // nothing. The call to tzset makes the C library read TZ again, so that later local time
    // conversions use the new zone.
    void SetTimeZone(const std::string& tz)
    {
        if (tz.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", tz.c_str(), 1);
        ::tzset();
    }
    // Read while the fixture is constructed, before a test body can change TZ. The null check
    // matters because a std::string must not be built from a null pointer. An unset TZ becomes the
    // empty string, which SetTimeZone turns back into an unset one.
    std::string savedTz = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
};

// One page's dictionary entries and the corners its annotation must show in page space, where y
// runs downwards from the top edge.
struct RectCase {
    const char* entries;
    double x0, y0, x1, y1;  // Rect [10 20 110 70] in the page space
};

// The same PDF rectangle is read through six page set-ups. Upright on a page 400 high, y 20 to 70
// becomes 400 - 70 = 330 to 400 - 20 = 380. Turned by 180, x 10 to 110 becomes 200 - 110 = 90 to
// 190. UserUnit 2 doubles every coordinate, so 330 becomes 660. The crop box [5 10 205 410] gives
// x 10 - 5 = 5 and y 410 - 70 = 340.
TEST_F(AnnotationWrapperTest, RectanglesFollowRotationUserUnitAndCropBoxBothWays)
{
    const RectCase cases[] = {
        {"/MediaBox [0 0 200 400]", 10, 330, 110, 380},
        {"/MediaBox [0 0 200 400] /Rotate 90", 20, 10, 70, 110},
        {"/MediaBox [0 0 200 400] /Rotate 180", 90, 20, 190, 70},
        {"/MediaBox [0 0 200 400] /Rotate 270", 330, 90, 380, 190},
        {"/MediaBox [0 0 200 400] /UserUnit 2", 20, 660, 220, 760},
        {"/MediaBox [0 0 300 500] /CropBox [5 10 205 410]", 5, 340, 105, 390},
    };
    std::vector<AnnotatedPage> pages;
    // Each case gets a page of its own, so case i is read from page i + 1 in the loop below.
    for (const RectCase& c : cases) pages.push_back({c.entries, {"/Subtype /Square /Rect [10 20 110 70]"}});
    auto doc = Open(pages);
    for (quint32 i = 0; i < std::size(cases); ++i) {
        const RectCase& c = cases[i];
        SCOPED_TRACE(c.entries);
        const auto annots = Annots(*doc, i + 1);
        ASSERT_EQ(annots.size(), 1);
        const AnnotationPtr a = annots[0];
        EXPECT_EQ(a->GetType(), AnnotationType::Square);
        EXPECT_EQ(a->GetBoundingRect(), RectXUS(c.x0, c.y0, c.x1, c.y1));
        // The position is the top-left corner in page space, the same x0 and y0 as the bounding
        // rectangle.
        EXPECT_EQ(a->GetPosition(), (PointXUS{c.x0, c.y0}));
        // Written back, a moved rectangle lands where it was put.
        a->SetBoundingRect(RectXUS(c.x0 + 4, c.y0 + 6, c.x1 + 4, c.y1 + 6));
        EXPECT_EQ(a->GetBoundingRect(), RectXUS(c.x0 + 4, c.y0 + 6, c.x1 + 4, c.y1 + 6));
        // Move takes an offset, not a target, so the opposite of the shift above must bring back
        // the starting rectangle exactly.
        a->Move({-4, -6});
        EXPECT_EQ(a->GetBoundingRect(), RectXUS(c.x0, c.y0, c.x1, c.y1));
    }
    // On the page turned by 90 degrees the page space's x is PDF's y.
    const AnnotationPtr turned = Annots(*doc, 2)[0];
    // Reading alone would not show on which PDF axis a value is stored, so the native rectangle is
    // checked too. Page x 30 to 60 must end up as PDF y 30 to 60, and page y 40 to 90 as PDF x 40
    // to 90.
    turned->SetBoundingRect(RectXUS(30, 40, 60, 90));
    // The native object is read directly from here on, so the document's lock is taken first.
    auto lock = doc->Lock();
    const auto native = turned->GetNative()->GetRect().Normalized();
    EXPECT_EQ(native, Corvane::Varn::DAL::AnnotRect(40, 30, 90, 60));
}

// The exact result is left open; what counts is that no coordinate comes out infinite or NaN.
TEST_F(AnnotationWrapperTest, HostileRectanglesReadAsFiniteRectangles)
{
    // On the first page the user unit would double 1e308 to 2e308, past the largest double (about
    // 1.8e308), so a plain multiplication gives infinity. The second page uses values far outside
    // the page on both sides of zero that still fit a double.
    auto doc = Open({{"/MediaBox [0 0 200 400] /UserUnit 2", {"/Subtype /Square /Rect [0 0 1e308 1e308]"}},
                     {"/MediaBox [0 0 200 400]", {"/Subtype /Square /Rect [-1e30 -1e30 1e30 1e30]"}}});
    for (quint32 pageNo : {1u, 2u}) {
        const RectXUS r = Annots(*doc, pageNo)[0]->GetBoundingRect();
        for (double v : {r.x0, r.y0, r.x1, r.y1}) EXPECT_TRUE(std::isfinite(v)) << pageNo;
    }
}

// The zone in force while the date is read, the annotation's entries without a rectangle, and the
// text the getter must return.
struct DateCase {
    const char* tz;
    const char* entries;
    const char* expected;
};

TEST_F(AnnotationWrapperTest, DatesAreTheirInstantInLocalTimeAndTextStaysText)
{
    // The first three rows share one clock time and vary offset and zone. 03:04:05 at +05'30 is
    // 21:34:05 UTC on the day before, and in Tokyo, nine hours ahead, 06:34:05 on 2 January. With
    // -05'30 the offset is added instead, which gives 08:34:05 UTC.
    const DateCase cases[] = {
        {"UTC", "/Subtype /Text /M (D:20240102030405+05'30)", "Mon Jan 1 21:34:05 2024"},
        {"Asia/Tokyo", "/Subtype /Text /M (D:20240102030405+05'30)", "Tue Jan 2 06:34:05 2024"},
        {"UTC", "/Subtype /Text /M (D:20240102030405-05'30)", "Tue Jan 2 08:34:05 2024"},
        // A markup annotation without a usable M shows its creation date.
        {"UTC", "/Subtype /Text /CreationDate (D:20230304050607Z)", "Sat Mar 4 05:06:07 2023"},
        {"UTC", "/Subtype /Text /M (last tuesday) /CreationDate (D:20230304050607Z)", "Sat Mar 4 05:06:07 2023"},
        // Anything else shows M's text as it stands.
        {"UTC", "/Subtype /Link /M (last tuesday)", "last tuesday"},
    };
    std::vector<AnnotatedPage> pages;
    // The rows leave out the rectangle, so one is added here; its position plays no part in the
    // dates.
    for (const DateCase& c : cases) pages.push_back({"/MediaBox [0 0 200 400]", {std::string(c.entries) + " /Rect [1 1 9 9]"}});
    // The last page holds a note with neither M nor CreationDate, for the check after the loop.
    pages.push_back({"/MediaBox [0 0 200 400]", {"/Subtype /Text /Rect [1 1 9 9]"}});
    auto doc = Open(pages);
    for (quint32 i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].entries);
        // The document is already open when the zone changes, so the conversion to local time has
        // to happen when the date is asked for, not when the file is loaded.
        SetTimeZone(cases[i].tz);
        EXPECT_EQ(Annots(*doc, i + 1)[0]->GetModificationDate().toStdString(), cases[i].expected);
    }
    // Log lines add up over the test, so the check compares the count before and after instead of
    // expecting a fixed number.
    const int before = LogLines(QStringLiteral("Annotation::GetModificationDate"));
    // The undated note sits on the last page, whose number equals the number of pages. Without a
    // date to show, the getter returns an empty string and logs once.
    EXPECT_EQ(Annots(*doc, quint32(pages.size()))[0]->GetModificationDate(), QString());
    EXPECT_EQ(LogLines(QStringLiteral("Annotation::GetModificationDate")), before + 1);
}

TEST_F(AnnotationWrapperTest, RootsRepliesAndPopUpsComeInTheWrappersOfTheirSubtypes)
{
    // In these entries "@n" stands for the annotation at zero-based place n in the same list:
    // "/Popup @2" points at the third entry and "/Parent @0" back at the first.
    auto doc = Open({{"/MediaBox [0 0 612 792]",
                      {"/Subtype /Text /Rect [100 600 120 620] /T (Alice) /Contents (<b>x</b> & y) /Popup @2",
                       "/Subtype /Highlight /Rect [50 700 150 720] /QuadPoints [50 720 150 720 50 700 150 700]",
                       "/Subtype /Popup /Rect [200 600 300 700] /Parent @0",
                       "/Subtype /Text /Rect [130 600 150 620] /T (Bob) /IRT @0",
                       "/Subtype /Link /Rect [10 10 50 30]"}}});
    // Replies and pop-ups are not among the roots, so the link, last in the file, is also the last
    // root. The checks further down rely on roots.back() being that link.
    const auto roots = Annots(*doc, 1);
    std::vector<int> types;
    for (const AnnotationPtr& a : roots) types.push_back(a->GetType());
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types[0], AnnotationType::StickyNote);
    EXPECT_EQ(types[1], AnnotationType::Highlight);
    const AnnotationPtr note = roots[0];
    EXPECT_EQ(note->GetTitle(), QStringLiteral("Alice"));
    // The content comes back as plain text: neither the tags nor the ampersand are interpreted or
    // escaped.
    EXPECT_EQ(note->GetAnnotationContent(), QStringLiteral("<b>x</b> & y"));
    // The info holds the page number counted from 1, the type, and the annotation's index on the
    // page counted from 0.
    EXPECT_EQ(note->GetAnnotationInfo(), (AnnotationInfo{1, AnnotationType::StickyNote, 0}));
    EXPECT_EQ(roots[1]->GetAnnotationInfo(), (AnnotationInfo{1, AnnotationType::Highlight, 1}));

    // Entries already in the vector stay.
    std::vector<AnnotationPtr> replies{roots.back()};
    ASSERT_TRUE(note->GetReplies(replies));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_NE(dynamic_cast<LinkAnnotation*>(replies[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<StickyNoteAnnotation*>(replies[1].get()), nullptr);
    // With the link removed, replies[0] is Bob's reply, which the comparisons below expect.
    replies.erase(replies.begin());
    const auto markupReplies = note->GetMarkupReplies();
    ASSERT_EQ(markupReplies->size(), 1);
    EXPECT_EQ(markupReplies->at(0)->GetTitle(), QStringLiteral("Bob"));
    // Fresh wrappers of one annotation are equal, and a reply has no index.
    EXPECT_TRUE(*markupReplies->at(0) == *replies[0]);
    // Equality compares the annotation behind the wrappers, not their addresses; two calls give
    // two objects for the same reply.
    EXPECT_NE(markupReplies->at(0).get(), replies[0].get());
    // A reply has no place in the index that roots are counted by, so the lookup reports -1 and
    // adds one line to the log.
    const int before = LogLines(QStringLiteral("Annotation::GetAnnotationIndex"));
    EXPECT_EQ(replies[0]->GetAnnotationInfo().index, -1);
    EXPECT_EQ(LogLines(QStringLiteral("Annotation::GetAnnotationIndex")), before + 1);
    // GetRepliedTo is reached through the markup wrapper, hence the cast. The raw pointer belongs
    // to the shared pointer in replies[0] and is valid only as long as that lives.
    auto* markupReply = dynamic_cast<MarkupAnnotation*>(replies[0].get());
    ASSERT_NE(markupReply, nullptr);
    const AnnotationPtr repliedTo = markupReply->GetRepliedTo();
    ASSERT_TRUE(repliedTo);
    EXPECT_TRUE(*repliedTo == *note);

    const auto popup = note->GetPopUpAnnotation();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->GetType(), AnnotationType::PopUp);
    // The link and the highlight have no Popup entry, so both give a null pointer, which is a
    // normal answer here.
    EXPECT_FALSE(roots.back()->GetPopUpAnnotation());
    EXPECT_FALSE(roots[1]->GetPopUpAnnotation());
}

// In-reply-to entries of the kinds without a wrapper (printer's marks, trap
// networks) and of links are in neither list of replies, and nothing is
// logged for them.
TEST_F(AnnotationWrapperTest, RepliesWithoutAWrapperAreLeftOutQuietly)
{
    auto doc = Open({{"/MediaBox [0 0 612 792]",
                      {"/Subtype /Text /Rect [100 600 120 620] /T (Alice)",
                       "/Subtype /PrinterMark /Rect [0 0 10 10] /IRT @0",
                       "/Subtype /Link /Rect [10 10 50 30] /IRT @0",
                       "/Subtype /TrapNet /Rect [0 0 10 10] /IRT @0",
                       "/Subtype /Text /Rect [130 600 150 620] /T (Bob) /IRT @0"}}});
    const auto roots = Annots(*doc, 1);
    ASSERT_FALSE(roots.empty());
    // The prefix names no method, so a message from any Annotation method would change the count.
    // It is taken after the roots are read, so it covers only the two reply lists.
    const int logged = LogLines(QStringLiteral("Annotation::"));
    std::vector<AnnotationPtr> replies;
    ASSERT_TRUE(roots.front()->GetReplies(replies));
    // Four entries reply to the first note, but the printer's mark, the link and the trap network
    // are left out, so one remains.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]->GetType(), AnnotationType::StickyNote);
    const auto markupReplies = roots.front()->GetMarkupReplies();
    ASSERT_EQ(markupReplies->size(), 1);
    EXPECT_EQ(markupReplies->at(0)->GetTitle(), QStringLiteral("Bob"));
    EXPECT_EQ(LogLines(QStringLiteral("Annotation::")), logged);
}

// A reply to a link gives a link wrapper; an annotation of no group has no
// group primary; writing the title it already has writes nothing.
TEST_F(AnnotationWrapperTest, RelatedAnnotationsAndUnchangedTitles)
{
    // Here the root is the link and the note answers it. The reply's title, subject and rich text
    // are given so that the setters below can be called with the values already stored.
    auto doc = Open({{"/MediaBox [0 0 612 792]",
                      {"/Subtype /Link /Rect [10 10 50 30]",
                       "/Subtype /Text /Rect [130 600 150 620] /T (Bob) /Subj (Re) /RC (c) /IRT @0"}}});
    const auto roots = Annots(*doc, 1);
    ASSERT_FALSE(roots.empty());
    std::vector<AnnotationPtr> replies;
    ASSERT_TRUE(roots.front()->GetReplies(replies));
    ASSERT_EQ(replies.size(), 1u);
    auto* reply = dynamic_cast<MarkupAnnotation*>(replies[0].get());
    ASSERT_NE(reply, nullptr);
    const AnnotationPtr link = reply->GetRepliedTo();
    EXPECT_NE(dynamic_cast<LinkAnnotation*>(link.get()), nullptr);
    // The variable link keeps the first wrapper alive during the comparison, so the second one
    // cannot reuse its address and the check cannot fail by chance.
    EXPECT_NE(link.get(), reply->GetRepliedTo().get()) << "each call wraps afresh";
    EXPECT_FALSE(reply->GetGroupPrimary());
    reply->SetTitle(QStringLiteral("Bob"));
    reply->SetSubject(QStringLiteral("Re"));
    reply->SetText(QStringLiteral("c"));
    // The entries hold no CA, so the opacity read is the default 1.0. Setting 1.0 must not write
    // that default into the file.
    reply->SetOpacity(1.0);
    {
        // The inner scope ends the lock before the next setter runs.
        auto lock = doc->Lock();
        EXPECT_FALSE(doc->GetNativeDocument()->IsModified());
    }
    // This is the counterpart of the check above: a title that does differ must set the modified
    // mark, which shows that the earlier "not modified" means something.
    reply->SetTitle(QStringLiteral("Ann"));
    EXPECT_EQ(reply->GetTitle(), QStringLiteral("Ann"));
    auto lock = doc->Lock();
    EXPECT_TRUE(doc->GetNativeDocument()->IsModified());
}

// A pop-up's parent comes in the wrapper of its subtype; a screen, a
// missing or a dangling parent gives none (and is logged, not thrown).
TEST_F(AnnotationWrapperTest, APopUpsParentComesInTheWrapperOfItsSubtype)
{
    // Places 0 to 2 are possible parents and 3 to 7 are the pop-ups under test. The last one names
    // object 999, which the list does not define.
    auto doc = Open({{"/MediaBox [0 0 612 792]",
                      {"/Subtype /Square /Rect [10 10 50 30]", "/Subtype /Ink /Rect [60 10 90 30] /InkList [[60 10 90 30]]",
                       "/Subtype /Screen /Rect [140 10 170 30]",
                       "/Subtype /Popup /Rect [200 600 300 700] /Parent @0",
                       "/Subtype /Popup /Rect [200 600 300 700] /Parent @1",
                       "/Subtype /Popup /Rect [200 600 300 700] /Parent @2",
                       "/Subtype /Popup /Rect [200 600 300 700]",
                       "/Subtype /Popup /Rect [200 600 300 700] /Parent 999 0 R"}}});
    const auto roots = Annots(*doc, 1);
    ASSERT_FALSE(roots.empty());
    // Pop-ups are not among the roots, so they are created by hand; the square's native object
    // supplies the page handle and the core needed for that.
    const auto native = roots[0]->GetNative();
    const struct {
        std::size_t index;
        int type;    // -1: no parent
        int parent;  // its index on the page
    } cases[] = {{3, AnnotationType::Square, 0}, {4, AnnotationType::Ink, 1}, {5, -1, 0}, {6, -1, 0}, {7, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Declared outside the locked block so that the native pop-up outlives the lock and can be
        // wrapped afterwards.
        std::shared_ptr<Corvane::Varn::DAL::Popup> popup;
        {
            auto lock = doc->Lock();
            const auto& page = native->GetPageHandle();
            // A list shorter than expected stops the test here, before the index is used to read
            // past its end. The early return releases the lock as well.
            ASSERT_LT(c.index, page->annots->items.size());
            // Create returns the base type. The cast gives null when the entry is not a pop-up,
            // which the assertion after the block catches.
            popup = std::dynamic_pointer_cast<Corvane::Varn::DAL::Popup>(
                Corvane::Varn::DAL::Annotation::Create(native->GetCore(), page, page->annots->items[c.index].second));
        }
        ASSERT_TRUE(popup);
        // The wrapper is built directly on the native object. It is given a plain pointer to the
        // document, which is declared earlier and so is destroyed later.
        const PopUpAnnotation wrapper(popup, doc.get(), roots[0]->GetPdfPage(), nullptr);
        EXPECT_EQ(wrapper.GetType(), AnnotationType::PopUp);
        const AnnotationPtr parent = wrapper.GetParent();
        // For a screen, missing or dangling parent the null result is the whole check; the lines
        // below would dereference it.
        if (c.type < 0) {
            EXPECT_FALSE(parent);
            continue;
        }
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->GetType(), c.type);
        EXPECT_EQ(parent->GetAnnotationInfo().index, c.parent);
    }
}

TEST_F(AnnotationWrapperTest, SettersWriteOnlyNewValuesAndTextMarkupsAlwaysKeepAColour)
{
    // The note's CA of 1.5 lies outside the range 0 to 1 on purpose: the getter shows it as 1.0,
    // while the stored value can still be told apart from a corrected one.
    auto doc = Open({{"/MediaBox [0 0 612 792]",
                      {"/Subtype /Text /Rect [100 600 120 620] /CA 1.5 /C [1 0 0] /F 4",
                       "/Subtype /Highlight /Rect [50 700 150 720] /QuadPoints [50 720 150 720 50 700 150 700] /C [1 1 0]"}}});
    const auto roots = Annots(*doc, 1);
    const AnnotationPtr note = roots[0];
    const AnnotationPtr highlight = roots[1];
    EXPECT_EQ(note->GetOpacity(), 1.0);
    // Values already there, or out of range, leave the stored ones alone.
    bool noColor = true;
    // The flag starts as true, so the check after the call proves that the getter itself clears it
    // when a colour is present.
    const QColor red = note->GetColor(noColor);
    EXPECT_EQ(red, QColor(255, 0, 0));
    EXPECT_FALSE(noColor);
    note->SetColor(red, false);
    note->SetFlag(4, true);
    note->SetBorderDashPattern(DashPattern());
    note->SetOpacity(1.5);
    note->SetOpacity(-0.1);
    EXPECT_EQ(note->GetOpacity(), 1.0);
    {
        auto lock = doc->Lock();
        // The native value shows what the getter hides. Had SetOpacity cut 1.5 or -0.1 to the
        // range and written the result, 1.0 or 0 would be stored here instead of 1.5.
        EXPECT_EQ(std::dynamic_pointer_cast<Corvane::Varn::DAL::MarkupAnnotation>(note->GetNative())->GetOpacity(),
                  1.5);
    }
    highlight->SetOpacity(0.25);
    EXPECT_EQ(highlight->GetOpacity(), 0.25);

    // The second argument asks for no colour, yet a highlight keeps the colour it is given, and
    // the flag reads back as false.
    highlight->SetColor(QColor(0, 0, 255), true);
    bool highlightNoColor = true;
    EXPECT_EQ(highlight->GetColor(highlightNoColor), QColor(0, 0, 255));
    EXPECT_FALSE(highlightNoColor);
    highlight->Move({30, 40});
    // The move has no effect on a highlight. The rectangle is still the one from the file: y 792 -
    // 720 = 72 to 792 - 700 = 92.
    EXPECT_EQ(highlight->GetBoundingRect(), RectXUS(50, 72, 150, 92));
}

// Each setter compares with its getter first and writes only a change.
TEST_F(AnnotationWrapperTest, SettersWriteWhatDiffersFromTheirGetter)
{
    // This note holds a value for each property the table sets, so "as it is" rows can repeat it:
    // red, flag 4, a solid border of width 2 and the name n1.
    const char* const kSolid = "/Subtype /Text /Rect [100 600 120 620] /NM (n1) /C [1 0 0] /F 4 /BS << /S /S /W 2 >>";
    const char* const kDashed = "/Subtype /Text /Rect [100 600 120 620] /BS << /S /D /W 2 /D [3 2] >>";
    const struct {
        const char* what;
        // Each row makes one setter call, and "writes" says whether that call may mark the
        // document as modified. For example {3, 2} equals the dashed note's D and writes nothing,
        // while the same pattern on the solid note is a change and is written. States past the end
        // of their lists are ignored.
        std::function<void(Annotation&)> set;
        bool writes;
        const char* entries = nullptr;  // kSolid unless given
    } cases[] = {
        {"style solid again", [](Annotation& a) { a.SetBorderStyle(BorderSolid); }, false},
        {"style dashed", [](Annotation& a) { a.SetBorderStyle(BorderDashed); }, true},
        {"the colour as it is", [](Annotation& a) { a.SetColor(QColor(255, 0, 0), false); }, false},
        {"Print set again", [](Annotation& a) { a.SetFlag(4, true); }, false},
        {"Print cleared", [](Annotation& a) { a.SetFlag(4, false); }, true},
        {"the dashes as they are", [](Annotation& a) { a.SetBorderDashPattern({{3, 2}, 0}); }, false, kDashed},
        {"other dashes", [](Annotation& a) { a.SetBorderDashPattern({{4, 1}, 0}); }, true, kDashed},
        {"dashes on a solid border", [](Annotation& a) { a.SetBorderDashPattern({{3, 2}, 0}); }, true},
        {"the width as it is", [](Annotation& a) { a.SetBorderLineWidth(2); }, false},
        {"another width", [](Annotation& a) { a.SetBorderLineWidth(3); }, true},
        {"the name as it is", [](Annotation& a) { a.SetName(QStringLiteral("n1")); }, false},
        {"another name", [](Annotation& a) { a.SetName(QStringLiteral("n2")); }, true},
        {"the rectangle as it is", [](Annotation& a) { a.SetBoundingRect(a.GetBoundingRect()); }, false},
        {"a move by nothing", [](Annotation& a) { a.Move({0, 0}); }, false},
        {"a review state beyond the list", [](Annotation& a) { a.SetStateReview(5); }, false},
        {"a marked state beyond the list", [](Annotation& a) { a.SetStateMarked(2); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row opens a fresh document, since a modified mark left by one row would hide the
        // result of the next.
        auto doc = Open({{"/MediaBox [0 0 612 792]", {c.entries ? c.entries : kSolid}}});
        const AnnotationPtr note = Annots(*doc, 1)[0];
        c.set(*note);
        auto lock = doc->Lock();
        EXPECT_EQ(doc->GetNativeDocument()->IsModified(), c.writes);
    }
    // A style beyond the list is written as the solid style, over a dashed
    // border too.
    {
        auto dashed = Open({{"/MediaBox [0 0 612 792]", {kDashed}}});
        const AnnotationPtr note = Annots(*dashed, 1)[0];
        // The border must start out dashed; otherwise reading solid afterwards would not prove
        // that the unknown style 7 was written as solid.
        ASSERT_EQ(note->GetBorderStyle(), BorderDashed);
        note->SetBorderStyle(7);
        EXPECT_EQ(note->GetBorderStyle(), BorderSolid);
    }
    // An empty pattern on a border without dashes writes nothing.
    auto doc = Open({{"/MediaBox [0 0 612 792]", {"/Subtype /Text /Rect [100 600 120 620] /BS << /W 1 >>"}}});
    const AnnotationPtr plain = Annots(*doc, 1)[0];
    // The border dictionary holds a width alone, so the getter returns the default pattern.
    // Setting the same default is then no difference and must not add a dash entry.
    ASSERT_EQ(plain->GetBorderDashPattern(), DashPattern());
    plain->SetBorderDashPattern(DashPattern());
    auto lock = doc->Lock();
    EXPECT_FALSE(doc->GetNativeDocument()->IsModified());
}

// The user's name from USER, else USERNAME (UTF-8), titles a new reply and
// signs a state; without either the reply has no title and the state is
// signed "Unknown".
TEST_F(AnnotationWrapperTest, RepliesAndStatesAreSignedWithTheUsersName)
{
    // A new note takes its icon from the program's own data folder.
    Corvane::Varn::DAL::UnInitialize();
    // The library is started again with two folders, the test data and the program's data. The
    // test goes on only if Initialize returns an empty result.
    ASSERT_TRUE(Corvane::Varn::DAL::Initialize({Corvane::Bast::StrToWStr(TAVRO_TEST_DATA),
                                                Corvane::Bast::StrToWStr(TAVRO_TEST_DATA "/../../data")},
                                               L"", nullptr, 1, 3, 6, true)
                    .empty());
    // The flag beside the value keeps an unset variable apart from an empty one, so that both can
    // be put back as they were.
    const auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return std::make_pair(v != nullptr, std::string(v != nullptr ? v : ""));
    };
    const auto savedUser = keep("USER"), savedUserName = keep("USERNAME");
    // A null value removes the variable and any other value, the empty string included, sets it.
    // The table needs both forms of "no name".
    const auto put = [](const char* name, const char* value) {
        if (value == nullptr)
            ::unsetenv(name);
        else
            ::setenv(name, value, 1);
    };
    // USER wins when both are set. An empty USER counts as missing, so the second row falls back
    // to USERNAME just as the third does, where USER is unset. With no name at all, the reply's
    // title and the state's signer part: one stays empty, the other reads "Unknown".
    const struct {
        const char* user;
        const char* userName;
        const char* title;   // of the reply
        const char* signer;  // of the state
    } cases[] = {
        {"Иван Петров", "ignored", "Иван Петров", "Иван Петров"},
        {"", "Ελένη", "Ελένη", "Ελένη"},
        {nullptr, "田中", "田中", "田中"},
        {"", "", "", "Unknown"},
        {nullptr, nullptr, "", "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        put("USER", c.user);
        put("USERNAME", c.userName);
        // A new document per row keeps the replies and states of one user out of the search for
        // the next.
        auto doc = Open({{"/MediaBox [0 0 612 792]", {"/Subtype /Text /Rect [100 600 120 620] /T (Alice)"}}});
        const AnnotationPtr note = Annots(*doc, 1)[0];
        const AnnotationPtr reply = note->AddReply(RectXUS(150, 150, 170, 170));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->GetTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(reply->GetBoundingRect(), RectXUS(150, 150, 170, 170));
        note->SetStateReview(ReviewAccepted);
        EXPECT_EQ(note->GetStateReview(), ReviewAccepted);
        // The state is a reply of its own, signed by its author.
        QStringList signers;
        {
            auto lock = doc->Lock();
            const auto& page = note->GetNative()->GetPageHandle();
            // The state is looked for among the native annotations of the page, because it is
            // stored there as an annotation of its own.
            for (const auto& entry : page->annots->items) {
                const auto a = Corvane::Varn::DAL::Annotation::Create(note->GetNative()->GetCore(), page, entry.second);
                auto m = std::dynamic_pointer_cast<Corvane::Varn::DAL::MarkupAnnotation>(a);
                // The state is recognised by the words " set by " in its contents, which sets it
                // apart from Alice's note and the reply added above.
                if (m && QString::fromStdWString(m->GetContents()).contains(QStringLiteral(" set by ")))
                    signers << QString::fromStdWString(m->GetTitle());
            }
        }
        // Comparing whole lists also checks the number: one state set must leave exactly one
        // signed entry.
        EXPECT_EQ(signers, QStringList{QString::fromUtf8(c.signer)});
    }
    // A variable that was unset before is removed again and not left behind as an empty string.
    put("USER", savedUser.first ? savedUser.second.c_str() : nullptr);
    put("USERNAME", savedUserName.first ? savedUserName.second.c_str() : nullptr);
}

// The wrappers of the kinds without an opacity say so in the log and leave
// the document alone.
TEST_F(AnnotationWrapperTest, OpacityOfAKindWithoutOneIsLoggedAndLeftAlone)
{
    auto doc = Open({{"/MediaBox [0 0 612 792]",
                      {"/Subtype /Square /Rect [100 100 150 150] /Popup @1",
                       "/Subtype /Popup /Rect [200 600 300 700] /Parent @0",
                       "/Subtype /Movie /Rect [10 10 50 50] /Movie << /F (m.mov) >>",
                       "/Subtype /Screen /Rect [60 10 90 50]"}}});
    const auto roots = Annots(*doc, 1);
    ASSERT_EQ(roots.size(), 3);
    // The pop-up is not a root, so it is fetched through the square that owns it. The roots are
    // the square, the movie and the screen, in that order, and this list must stay in step with
    // the types below.
    const std::vector<AnnotationPtr> kinds = {roots[0]->GetPopUpAnnotation(), roots[1], roots[2]};
    const int types[] = {AnnotationType::PopUp, AnnotationType::Movie, AnnotationType::Screen};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(types[i]);
        ASSERT_TRUE(kinds[i]);
        EXPECT_EQ(kinds[i]->GetType(), types[i]);
        const int before = LogLines(QStringLiteral("Override me!"));
        kinds[i]->SetOpacity(0.5);
        // One line per call is expected for each kind, and the opacity still reads as 1.0
        // afterwards, not 0.5.
        EXPECT_EQ(LogLines(QStringLiteral("Override me!")), before + 1);
        EXPECT_EQ(kinds[i]->GetOpacity(), 1.0);
    }
    auto lock = doc->Lock();
    EXPECT_FALSE(doc->GetNativeDocument()->IsModified());
}

TEST_F(AnnotationWrapperTest, ThrowingSettersRaiseWhatThePlainOnesLog)
{
    auto doc = Open({{"/MediaBox [0 0 612 792]", {"/Subtype /Text /Rect [100 600 120 620]"}}});
    const AnnotationPtr note = Annots(*doc, 1)[0];
    // Flag 3 is no flag bit.
    EXPECT_THROW(note->SetFlagOrThrow(3, true), Corvane::Bast::Errors);
    // The setter asks the getter for the present value first, so the failure shows up in the log
    // under GetFlag, once, and the plain setter returns without throwing.
    const int before = LogLines(QStringLiteral("Annotation::GetFlag"));
    note->SetFlag(3, true);
    EXPECT_EQ(LogLines(QStringLiteral("Annotation::GetFlag")), before + 1);
    EXPECT_THROW(note->SetBoundingRectOrThrow(RectXUS(0, 0, std::numeric_limits<double>::infinity(), 5)),
                 Corvane::Bast::Errors);
    // The refused infinite rectangle must leave the old one untouched: y 792 - 620 = 172 to 792 -
    // 600 = 192.
    EXPECT_EQ(note->GetBoundingRect(), RectXUS(100, 172, 120, 192));
}

// A free text's line ending, read back from its appearance, becomes one
// path in the application's page space: a close removes a move before it
// and does not follow a close, a move replaces a move, a line or a curve met first
// starts at the origin of the PDF space.
struct FreeTextEndingCase {
    const char* what;
    // Each element is a kind and three points. The kinds are 0 for close, 1 for move, 2 for line
    // and 3 for curve; the third point is the end, and the first two matter for curves.
    std::vector<Corvane::Varn::DAL::PathElement> in;
    std::vector<std::pair<int, QPointF>> out;  // kind and end point
};

// The first half feeds hand-made paths to MapLineEnding; the second half reads an ending the
// library drew and then covers callouts, the stored inner rectangle and moves. In the third row
// the last close removes the move to (9, 9) but is kept itself, so the expected path ends in two
// closes. A close on an empty path yields nothing.
TEST_F(AnnotationWrapperTest, AFreeTextsLineEndingIsOnePathInPageSpace)
{
    using Corvane::Varn::DAL::AnnotPoint;
    using Corvane::Varn::DAL::PathElement;
    // Puts the given point in the third place, the end point, and leaves both control points at
    // their defaults.
    const auto at = [](double x, double y) { return std::array<AnnotPoint, 3>{AnnotPoint{}, AnnotPoint{}, AnnotPoint{x, y}}; };
    // Page 200 high: (x, y) shows at (x, 200 - y).
    const FreeTextEndingCase cases[] = {
        {"triangle", {{1, at(10, 20)}, {2, at(30, 20)}, {2, at(20, 40)}, {0, at(0, 0)}},
         {{1, {10, 180}}, {2, {30, 180}}, {2, {20, 160}}, {0, {0, 0}}}},
        {"move replaces move", {{1, at(1, 1)}, {1, at(10, 20)}, {2, at(30, 20)}}, {{1, {10, 180}}, {2, {30, 180}}}},
        {"a close after a close is dropped, one after a move drops the move",
         {{1, at(5, 5)}, {2, at(6, 6)}, {0, at(0, 0)}, {0, at(0, 0)}, {1, at(9, 9)}, {0, at(0, 0)}},
         {{1, {5, 195}}, {2, {6, 194}}, {0, {0, 0}}, {0, {0, 0}}}},
        {"line first", {{2, at(30, 20)}}, {{1, {0, 200}}, {2, {30, 180}}}},
        {"close first", {{0, at(0, 0)}}, {}},
    };
    const UserToQiraMatrix m = PdfPage::MakeUserSpaceToQiraMatrix(Corvane::Varn::DAL::PageRect(0, 0, 100, 200), 1, 0);
    for (const FreeTextEndingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QVector<FreeTextPathElement> path = FreeTextAnnotation::MapLineEnding(c.in, m);
        ASSERT_EQ(std::size_t(path.size()), c.out.size());
        for (std::size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_EQ(path[int(i)].kind, c.out[i].first) << i;
            // A close has no meaningful end point, so only its kind is compared; the zeros in the
            // table are fillers.
            if (c.out[i].first != 0) {
                EXPECT_NEAR(path[int(i)].end.x, c.out[i].second.x(), 1e-9) << i;
                EXPECT_NEAR(path[int(i)].end.y, c.out[i].second.y(), 1e-9) << i;
            }
        }
    }
    // A curve keeps its control points.
    const auto curve = FreeTextAnnotation::MapLineEnding(
        {{1, at(0, 0)}, {3, {AnnotPoint{1, 2}, AnnotPoint{3, 4}, AnnotPoint{5, 6}}}}, m);
    ASSERT_EQ(curve.size(), 2);
    // On the page 200 high, the first control point (1, 2) shows at y 200 - 2 = 198, while x stays
    // as it is, as the second one shows with 3.
    EXPECT_NEAR(curve[1].control1.y, 198, 1e-9);
    EXPECT_NEAR(curve[1].control2.x, 3, 1e-9);

    // Through a document: the library draws the callout's open arrow, read
    // back near the callout's start point.
    auto doc = Open({{"/MediaBox [0 0 612 792]",
                      {"/Subtype /FreeText /Rect [300 600 400 650] /DA (0 0 0 rg /Helv 12 Tf) /Contents (Hi)"}}});
    const auto roots = Annots(*doc, 1);
    ASSERT_EQ(roots.size(), 1);
    auto* text = dynamic_cast<FreeTextAnnotation*>(roots[0].get());
    ASSERT_NE(text, nullptr);
    {
        auto lock = doc->Lock();
        text->GetTyped()->SetLineEndingStyle(Corvane::Varn::ADP::LineEndOpenArrow);
    }
    // The first point is the tip that carries the arrow. The last lies on the left edge of the box
    // at half height: PDF y 625 is 792 - 625 = 167.
    text->SetCalloutCoordinatesOrThrow({PointXUS(100, 100), PointXUS(200, 150), PointXUS(300, 167)});
    const QVector<FreeTextPathElement> ending = text->GetLineEnding();
    ASSERT_FALSE(ending.isEmpty());
    EXPECT_EQ(ending[0].kind, 1);
    // The arrow is drawn around the tip, so its first point need only lie within 15 units of (100,
    // 100).
    EXPECT_NEAR(ending[0].end.x, 100, 15);
    EXPECT_NEAR(ending[0].end.y, 100, 15);
    // Callouts of one to three points are kept; none, or four, remove the
    // entry; a point that is not finite writes nothing.
    const struct {
        QVector<PointXUS> points;
        // The number of callout points present after the call, whether the call wrote them or left
        // them from before.
        int kept;
    } callouts[] = {
        {{PointXUS(100, 100), PointXUS(200, 150)}, 2},
        {{PointXUS(100, 100), PointXUS(200, 150), PointXUS(300, 167), PointXUS(310, 170)}, 0},
        {{PointXUS(120, 110), PointXUS(200, 150), PointXUS(300, 167)}, 3},
        {{PointXUS(std::nan(""), 100), PointXUS(200, 150)}, 3},
        {{}, 0},
    };
    // The rows run on the same annotation, and their order matters. Four points remove the two set
    // before; the NaN row still reads 3 because the three points of the row before it stay; the
    // empty row then removes them.
    for (const auto& c : callouts) {
        text->SetCalloutCoordinates(c.points);
        EXPECT_EQ(text->GetCalloutCoordinates().size(), c.kept) << c.points.size();
    }
    text->StoreInnerRect();
    const RectXUS box = text->GetInnerRect();
    // The stored copy has position and size, while RectXUS holds two corners, hence the
    // subtractions.
    EXPECT_EQ(text->GetStoredInnerRect(), QRectF(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0));
    EXPECT_TRUE(text->GetDefaultAppearance().isEmpty());

    // A move carries the box and every callout point by the same offset.
    text->SetCalloutCoordinatesOrThrow({PointXUS(100, 100), PointXUS(200, 150), PointXUS(300, 167)});
    const RectXUS outer = text->GetBoundingRect(), inner = text->GetInnerRect();
    const QVector<PointXUS> callout = text->GetCalloutCoordinates();
    ASSERT_EQ(callout.size(), 3);
    text->Move({10, -5});
    // Coordinates go through the page matrix and back, so they are compared within 1e-6 and not
    // exactly.
    const auto near = [](const RectXUS& a, const RectXUS& b) {
        return std::abs(a.x0 - b.x0) < 1e-6 && std::abs(a.y0 - b.y0) < 1e-6 && std::abs(a.x1 - b.x1) < 1e-6 &&
               std::abs(a.y1 - b.y1) < 1e-6;
    };
    EXPECT_TRUE(near(text->GetInnerRect(), RectXUS(inner.x0 + 10, inner.y0 - 5, inner.x1 + 10, inner.y1 - 5)));
    EXPECT_TRUE(near(text->GetBoundingRect(), RectXUS(outer.x0 + 10, outer.y0 - 5, outer.x1 + 10, outer.y1 - 5)));
    const QVector<PointXUS> moved = text->GetCalloutCoordinates();
    ASSERT_EQ(moved.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(moved[i].x, callout[i].x + 10, 1e-6) << i;
        EXPECT_NEAR(moved[i].y, callout[i].y - 5, 1e-6) << i;
    }
}

// A free text's text box is its rectangle inside RD; RD that does not fit
// the rectangle leaves an empty box at the image of the PDF space's origin
// (the page's bottom-left corner here).
TEST_F(AnnotationWrapperTest, AFreeTextsInnerRectangleLiesInsideItsIndents)
{
    const char* const common = "/Subtype /FreeText /Rect [300 600 400 650] /DA (0 0 0 rg /Helv 12 Tf) ";
    const struct {
        const char* entries;
        RectXUS inner;
    } cases[] = {
        {"", RectXUS(300, 142, 400, 192)},
        {"/RD [10 5 20 15]", RectXUS(310, 147, 380, 177)},
        {"/RD [60 0 60 0]", RectXUS(0, 792, 0, 792)},
        {"/RD [0 30 0 30]", RectXUS(0, 792, 0, 792)},
    };
    std::vector<std::string> annots;
    // All cases share one page in table order, so root i belongs to case i.
    for (const auto& c : cases) annots.push_back(std::string(common) + c.entries);
    auto doc = Open({{"/MediaBox [0 0 612 792]", annots}});
    const auto roots = Annots(*doc, 1);
    ASSERT_EQ(roots.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* text = dynamic_cast<FreeTextAnnotation*>(roots[i].get());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetInnerRect(), cases[i].inner) << cases[i].entries;
        text->StoreInnerRect();
        const RectXUS& r = cases[i].inner;
        // The empty box must be stored too, as a rectangle of zero size at its corner.
        EXPECT_EQ(text->GetStoredInnerRect(), QRectF(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0)) << cases[i].entries;
    }
}

// A free text's border and text colours come from its appearance: RGB as
// drawn, and an appearance that draws no border gives a transparent line
// colour without any failure logged.
TEST_F(AnnotationWrapperTest, AFreeTextsColoursComeFromItsAppearanceAndNoBorderIsTransparent)
{
    const char* const common = "/Subtype /FreeText /Rect [300 600 400 650] /Contents (Hi) ";
    const struct {
        const char* entries;
        QColor line, text;
    } cases[] = {
        {"/C [1 0 0] /DA (0 0 1 rg /Helv 12 Tf)", QColor(255, 0, 0), QColor(0, 0, 255)},
        {"/DA (0 1 0 rg /Helv 12 Tf)", QColor(Qt::transparent), QColor(0, 255, 0)},
    };
    std::vector<std::string> annots;
    for (const auto& c : cases) annots.push_back(std::string(common) + c.entries);
    auto doc = Open({{"/MediaBox [0 0 612 792]", annots}});
    const auto roots = Annots(*doc, 1);
    ASSERT_EQ(roots.size(), std::size(cases));
    // Taken before the loop, so a message from any of the three colour getters, for either row,
    // would show in the final count.
    const int logged = LogLines(QStringLiteral("FreeTextAnnotation::Get"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].entries);
        auto* text = dynamic_cast<FreeTextAnnotation*>(roots[i].get());
        ASSERT_NE(text, nullptr);
        {
            // The library draws the appearance the colours are read from.
            auto lock = doc->Lock();
            text->GetTyped()->SetContents(L"Привет, Γειά, שלום");
        }
        EXPECT_EQ(text->GetLineColor(), cases[i].line);
        EXPECT_EQ(text->GetTextColor(), cases[i].text);
        // Neither row has an interior colour entry, so the fill reads as transparent.
        EXPECT_EQ(text->GetInteriorColor(), QColor(Qt::transparent));
    }
    EXPECT_EQ(LogLines(QStringLiteral("FreeTextAnnotation::Get")), logged);
}

// A move shifts a free text's whole rectangle, its text box and its callout
// by the same offset; the margins around the box (RD) are kept, so the
// rectangle keeps its size.
// A move from the window of the kinds the library draws, whose look
// another program wrote in a stream of its own (a fill and a border, no C or
// IC to draw them from), keeps that look: only the rectangle moves, on an
// upright page and on a turned one.
TEST_F(AnnotationWrapperTest, AMoveKeepsTheLookAnotherProgramWrote)
{
    // The form's box is 100 by 60, the same size as every annotation rectangle below.
    const std::string form = " /Type /XObject /Subtype /Form /BBox [0 0 100 60]";
    const std::vector<std::string> annots = {
        "/Subtype /FreeText /Rect [20 700 120 760] /DA (/Helv 10 Tf 0 g) /Contents (Note) /AP << /N 50 0 R >>",
        "/Subtype /Square /Rect [200 700 300 760] /AP << /N 51 0 R >>",
        "/Subtype /Circle /Rect [350 700 450 760] /AP << /N 51 0 R >>",
        "/Subtype /Ink /Rect [20 500 120 560] /C [0 0 1] /InkList [[30 510 110 550]] /AP << /N 52 0 R >>",
        "/Subtype /Line /Rect [200 500 300 560] /L [205 505 295 555] /C [0 0 1] /AP << /N 52 0 R >>",
        "/Subtype /Polygon /Rect [20 300 120 360] /Vertices [25 305 115 305 70 355] /AP << /N 51 0 R >>",
        "/Subtype /PolyLine /Rect [200 300 300 360] /Vertices [205 305 295 305 250 355] /C [0 0 1]"
        " /AP << /N 52 0 R >>",
    };
    // The file is put together object by object because the annotations need appearance streams of
    // their own. The streams have numbers from 50 up, clear of the pages and annotations added
    // below.
    std::map<std::uint64_t, std::string> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
        {50, DalTest::StreamObject("1 1 0 rg 1 0 0 RG 3 w 1.5 1.5 97 57 re B", form)},
        {51, DalTest::StreamObject("0 0.8 0 rg 0 0 100 60 re f", form)},
        {52, DalTest::StreamObject("1 0 1 RG 6 w 5 5 m 95 55 l S", form)},
    };
    const char* const pages[] = {"/MediaBox [0 0 612 792]", "/MediaBox [0 0 612 792] /Rotate 90"};
    for (std::uint64_t p = 0; p < 2; ++p) {
        std::string list;
        for (std::size_t k = 0; k < annots.size(); ++k) {
            // The first page's seven annotations become objects 10 to 16 and the second page's 30
            // to 36, so the numbers never meet each other or the streams.
            const std::uint64_t n = 10 + 20 * p + k;
            objects[n] = "<< /Type /Annot /P " + std::to_string(3 + p) + " 0 R " + annots[k] + " >>";
            list += std::to_string(n) + " 0 R ";
        }
        // Objects 3 and 4 are the two pages named in the Kids array above; each lists its own
        // copies of the annotations.
        objects[3 + p] = "<< /Type /Page /Parent 2 0 R " + std::string(pages[p]) + " /Annots [" + list + "] >>";
    }
    auto doc = std::make_unique<PdfDocument>(Put("looks.pdf", DalTest::BuildPdf(objects)), QString(), nullptr);
    for (quint32 pageNo = 1; pageNo <= 2; ++pageNo) {
        const auto roots = Annots(*doc, pageNo);
        ASSERT_EQ(roots.size(), static_cast<int>(annots.size()));
        for (const AnnotationPtr& a : roots) {
            const std::string what = "page " + std::to_string(pageNo) + " type " + std::to_string(a->GetType());
            // Returns the bytes of the appearance stream, or an empty string if there is none. The
            // lock ends with the call, so it is not held during the move.
            const auto look = [&] {
                auto lock = doc->Lock();
                const auto n = a->GetNative()->GetAppStmADP(0);
                return n ? n->GetData() : std::string();
            };
            const std::string before = look();
            // Without this check, an annotation that had lost its stream from the start would pass
            // by comparing empty with empty.
            ASSERT_FALSE(before.empty()) << what;
            const RectXUS r = a->GetBoundingRect();
            // The throwing variant is used so that a refused move fails the test with its own
            // error.
            a->MoveOrThrow({10, -5});
            EXPECT_EQ(look(), before) << what;
            const RectXUS now = a->GetBoundingRect();
            // The offset is in page space on both pages. On the turned page x is PDF's y, so the
            // same move shifts the native rectangle by 10 in y and by -5 in x.
            EXPECT_NEAR(now.x0, r.x0 + 10, 1e-6) << what;
            EXPECT_NEAR(now.y0, r.y0 - 5, 1e-6) << what;
            EXPECT_NEAR(now.x1, r.x1 + 10, 1e-6) << what;
            EXPECT_NEAR(now.y1, r.y1 - 5, 1e-6) << what;
        }
    }
}

TEST_F(AnnotationWrapperTest, AMovedFreeTextKeepsItsMarginsAndSize)
{
    const char* const common = "/Subtype /FreeText /Rect [300 600 380 650] /DA (0 0 0 rg /Helv 12 Tf) /Contents (Hi) ";
    const struct {
        const char* entries;
        // The margins in the order the file gives them; an empty list means that the annotation
        // has no RD.
        std::vector<double> rd;
    } cases[] = {
        {"", {}},
        {"/RD [25 0 0 0]", {25, 0, 0, 0}},
        {"/RD [0 12 0 0]", {0, 12, 0, 0}},
        {"/RD [0 0 25 0]", {0, 0, 25, 0}},
        {"/RD [0 0 0 12]", {0, 0, 0, 12}},
        {"/CL [310 612 320 620 330 625] /RD [40 5 5 5]", {40, 5, 5, 5}},
    };
    std::vector<std::string> annots;
    for (const auto& c : cases) annots.push_back(std::string(common) + c.entries);
    auto doc = Open({{"/MediaBox [0 0 612 792]", annots}});
    const auto roots = Annots(*doc, 1);
    ASSERT_EQ(roots.size(), std::size(cases));
    const auto near = [](const RectXUS& a, const RectXUS& b) {
        return std::abs(a.x0 - b.x0) < 1e-6 && std::abs(a.y0 - b.y0) < 1e-6 && std::abs(a.x1 - b.x1) < 1e-6 &&
               std::abs(a.y1 - b.y1) < 1e-6;
    };
    // The whole rectangle is shifted by one offset, so comparing with it checks the position and
    // the size together.
    const auto shifted = [](const RectXUS& r) { return RectXUS(r.x0 + 10, r.y0 - 5, r.x1 + 10, r.y1 - 5); };
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* text = dynamic_cast<FreeTextAnnotation*>(roots[i].get());
        ASSERT_NE(text, nullptr);
        const RectXUS outer = text->GetBoundingRect(), inner = text->GetInnerRect();
        const QVector<PointXUS> callout = text->GetCalloutCoordinates();
        text->Move({10, -5});
        EXPECT_TRUE(near(text->GetBoundingRect(), shifted(outer))) << cases[i].entries;
        EXPECT_TRUE(near(text->GetInnerRect(), shifted(inner))) << cases[i].entries;
        const QVector<PointXUS> moved = text->GetCalloutCoordinates();
        // Rows without a callout give an empty list before and after, and the loop below does
        // nothing for them.
        ASSERT_EQ(moved.size(), callout.size()) << cases[i].entries;
        for (int k = 0; k < moved.size(); ++k) {
            EXPECT_NEAR(moved[k].x, callout[k].x + 10, 1e-6) << cases[i].entries;
            EXPECT_NEAR(moved[k].y, callout[k].y - 5, 1e-6) << cases[i].entries;
        }
        std::array<double, 4> rd{};
        {
            auto lock = doc->Lock();
            rd = text->GetTyped()->GetInnerIndent();
        }
        if (cases[i].rd.empty()) {
            // All four values at -1 mean that there is no RD, so the move must not have added one.
            EXPECT_EQ(rd, (std::array<double, 4>{-1, -1, -1, -1})) << cases[i].entries;
        } else {
            // Bottom, top, left, right as the library gives them.
            const std::vector<double>& d = cases[i].rd;
            // The library's order differs from the file's: [0 12 0 0] is expected as {0, 12, 0,
            // 0}, but [25 0 0 0] as {0, 0, 25, 0}.
            EXPECT_EQ(rd, (std::array<double, 4>{d[3], d[1], d[0], d[2]})) << cases[i].entries;
        }
    }
}

// The eraser's layer lies above the annotation items, takes the rectangle it
// is given and never shows.
TEST(RemovingAnnotationLayerTest, LiesAboveTheItemsAndNeverShows)
{
    RemovingAnnotationLayer layer;
    EXPECT_EQ(layer.zValue(), 3.0);
    EXPECT_TRUE(layer.boundingRect().isEmpty());
    // The empty rectangle comes first, then a real one, so both the value of a new layer and a
    // usable area are painted.
    for (const QRectF& r : {QRectF(), QRectF(0, 0, 40, 30)}) {
        layer.SetBoundingRect(r);
        EXPECT_EQ(layer.boundingRect(), r);
        QImage image(50, 40, QImage::Format_ARGB32);
        // The image is filled with a known opaque colour, so anything painted over the tested
        // pixel in another colour would show.
        image.fill(qRgba(10, 20, 30, 255));
        QPainter painter(&image);
        // The layer is painted without style options or a widget, so paint has to cope with null
        // for both.
        layer.paint(&painter, nullptr, nullptr);
        // Painting is ended before the image is read, so that the pixel shows the finished result.
        painter.end();
        // Pixel (5, 5) lies inside the 40 by 30 rectangle, where a layer that did paint would
        // leave its mark.
        EXPECT_EQ(image.pixel(5, 5), qRgba(10, 20, 30, 255)) << "nothing painted";
    }
}

}  // namespace

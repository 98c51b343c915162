// The annotations panel and its comment threads, and the feature panel:
// which annotations get threads and replies, document text shown as plain
// text, the requests the comments send (and what they do not send), the
// reports that update the widgets, a long reply chain kept flat and short,
// the properties the tools preset, and the feature cells read from their
// content folder with pictures kept inside it and only web links opened.
#include <QApplication>
#include <QBoxLayout>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Annotations/desktopurlrecorder.h"
#include "Qira/Dialogs/ResDownloader.h"
#include "Qira/Panels/AnnotationsPanel.h"
#include "Qira/Panels/CommentThreads.h"
#include "Qira/Panels/FeaturesPanel.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Qira/Widgets/PropertyChoosers.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/BasicControls.h"
#include "Qira/Widgets/LinkLabels.h"
#include "Qira/Widgets/MainTabWidget.h"
#include "Qira/Widgets/MainWindow.h"
#include "Wrappers/DocumentTestUtil.h"


namespace {

using namespace Corvane::Qira;
using Tavro::Test::TestPage;
namespace fs = Tavro::Test::fs;

// Fixture for the tests of the annotations panel. Each test gets its own main window; Open then
// puts one small generated PDF into it and leaves the panel cut off from the annotation
// controller, so a request from the panel changes nothing until the test itself plays the
// controller and calls the matching On... report. Tests about the fill skip Open and build a
// CommentsTreeWidget over a document of their own.
class AnnotationsPanelTest : public Tavro::Test::DocumentFixture {
protected:
    // The window is really shown because later tests depend on laid out geometry, popups and mouse
    // events, which a widget that was never shown would not give them.
    void SetUp() override
    {
        DocumentFixture::SetUp();
        InitScreenMetrics();
        // QSignalSpy can only store arguments whose type the meta-object system knows. Registering
        // the pointer under the name used in the signal signatures is what lets tests read it
        // back, as in rootAsked[0][0].value of AnnotationPtr.
        qRegisterMetaType<AnnotationPtr>("AnnotationPtr");
        window = std::make_unique<MainWindow>();
        window->resize(1000, 700);
        window->show();
    }
    // Takes things down in the reverse order of their making: the window lets go of the view, then
    // the view is destroyed, then the window that holds it in a tab. With the window first, its
    // own cleanup could reach a view that the unique_ptr still owns.
    void TearDown() override
    {
        // The view is null in tests that never called Open, such as those that drive a tree of
        // their own.
        if (view) window->SetMainDocView(nullptr);
        view.reset();
        window.reset();
        DocumentFixture::TearDown();
    }
    // Writes a one-page PDF and shows it in the window. The first argument is the raw inside of
    // the page's Annots array, for example "100 0 R 102 0 R"; the second maps object numbers to
    // their bodies. An object that is in the map but not in the array is in the file without being
    // listed on the page. On return the comment threads are complete, so a test can read them at
    // once.
    void Open(const std::string& annots, const std::map<std::uint64_t, std::string>& objects)
    {
        // The counter outlives the single test, so each call in one process writes to another file
        // name (a1.pdf, a2.pdf and so on).
        static int n = 0;
        const QString path = Put("a" + std::to_string(++n) + ".pdf",
                                 Tavro::Test::MakePdf({TestPage{"/MediaBox [0 0 612 792] /Annots [" + annots + "]"}}, "",
                                                      "", objects));
        view.reset(MainDocView::Create(new PdfDocument(path, QString(), nullptr), nullptr, nullptr));
        window->GetMainTabWidget()->AddTab(QStringLiteral("doc"), view.get());
        window->SetMainDocView(view.get());
        // The four numbers are the interaction mode. As the mode tests further down show, the
        // third is the annotation tool and the fourth, when 1, disables the panel; both are 0
        // here, so each test starts with no tool and an enabled panel.
        window->UpdateInteractionMode(InteractionMode{2, 0, 0, 0});
        // The panel talks to the test, not to the controller.
        view->GetAnnotationController()->DisconnectAnnotationsPanel();
        // The tree builds its threads in turns of the event loop. This call brings the whole fill
        // to its end now; without it GetThreads would still be empty or partial when the test
        // looks.
        Tree()->FinishFilling();
    }
    // Looks the panel up through the window on each call, so the reference is good only while the
    // window lives.
    PDFAnnotationsPanel& Panel() { return *window->GetRightSidePanels()->GetPDFAnnotationsPanel(); }
    CommentsTreeWidget* Tree() { return Panel().GetCommentTree(); }
    CommentWidget* Comment(const CommentsBranchWidget* b) { return b->GetComment(); }
    // Delivers a focus-out event straight to the widget, which is the moment a comment's edited
    // text is compared and sent. The real focus is not moved, so the result does not depend on
    // whether the window is active, and sendEvent returns only after the widget has handled the
    // event, so any request is already out.
    static void FocusOut(QWidget* w)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(w, &out);
    }

    // Declared before the view on purpose of order: members are destroyed last to first, so the
    // view also goes first if the fixture is destroyed without TearDown having reset it.
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainDocView> view;
};

// The entries common to all sticky notes, without the dictionary brackets, so each test adds its
// own name, author, text and flags and closes the dictionary itself. All notes share one
// rectangle, as their place on the page plays no part here.
const std::string kNote = "/Type /Annot /Subtype /Text /Rect [10 10 30 30] /P 10 0 R";

// The standard set of objects. Object 100 is a root note and 102 a root highlight; 101 is a link;
// 103, 104 and 105 answer 100 through IRT as a visible note, a hidden note and a square. With all
// six on the page the fill gives two threads, n1 with the single reply r1, and h1 with none. The
// doubled backslash in the text of 100 puts a backslash and an r into the file, which PDF reads as
// a carriage return.
std::map<std::uint64_t, std::string> Threads()
{
    return {
        {100, "<< " + kNote + " /NM (n1) /T (<b>x</b>) /Contents (Hello\\rWorld) /M (D:20240101120000Z) >>"},
        {101, "<< /Type /Annot /Subtype /Link /Rect [50 50 80 80] /P 10 0 R >>"},
        {102, "<< /Type /Annot /Subtype /Highlight /Rect [100 100 200 120] /QuadPoints [100 120 200 120 100 100 200 100] "
              "/P 10 0 R /NM (h1) /T (Ann) >>"},
        {103, "<< " + kNote + " /NM (r1) /T (Bob) /Contents (reply) /IRT 100 0 R >>"},
        {104, "<< " + kNote + " /NM (hidden) /F 2 /IRT 100 0 R >>"},
        {105, "<< /Type /Annot /Subtype /Square /Rect [1 1 5 5] /P 10 0 R /NM (sq) /IRT 100 0 R >>"},
    };
}

TEST_F(AnnotationsPanelTest, ThreadsShowRootsAndVisibleNoteRepliesAsPlainText)
{
    Open("100 0 R 101 0 R 102 0 R 103 0 R 104 0 R 105 0 R", Threads());
    ASSERT_NE(Tree(), nullptr);
    const auto& threads = Tree()->GetThreads();
    // Six annotations are listed but only 100 and 102 become threads: the link is dropped, and 103
    // to 105 are replies and so no roots.
    ASSERT_EQ(threads.size(), 2) << "the link has no thread";
    EXPECT_EQ(Comment(threads[0])->GetAnnotation()->GetName(), QStringLiteral("n1"));
    ASSERT_EQ(threads[0]->GetReplies().size(), 1u) << "hidden and non-note replies are left out";
    EXPECT_EQ(Comment(threads[0]->GetReplies()[0])->GetAuthorText(), QStringLiteral("Bob"));
    EXPECT_EQ(Comment(threads[0])->GetAuthorText(), QStringLiteral("<b>x</b>"));
    // A QLabel left at its default format guesses whether its text is markup, and an author such
    // as the one of n1 would then show as a bold x. Checking the format of every label covers
    // names and dates alike, not just the one text tried here.
    for (QLabel* label : Comment(threads[0])->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(Comment(threads[0])->GetText()->toPlainText(), QStringLiteral("Hello\nWorld"));
    EXPECT_FALSE(Comment(threads[0])->GetDateText().isEmpty());
}

// Authors and comments in other scripts (UTF-16 in the file) show as written,
// in roots and in replies.
TEST_F(AnnotationsPanelTest, AuthorsAndCommentsInOtherScriptsShowAsWritten)
{
    // Each pair is used twice, once as author and text of a root and once swapped in its reply, so
    // both strings pass through both fields in both kinds of comment.
    const std::pair<const char*, const char*> cases[] = {
        {"Ελένη", "Привет, мир"},
        {"مريم", "שלום עולם"},
        {"田中", "你好，世界"},
        {"अनीता", "नमस्ते दुनिया"},
    };
    // Encodes a text as a PDF hex string in big-endian UTF-16: the byte order mark FEFF, then four
    // hex digits for each code unit. The Cyrillic capital П is unit 041F, so a text starting with
    // it begins FEFF041F. Without the mark a reader would take the bytes for PDFDocEncoding.
    const auto utf16 = [](const char* text) {
        std::string hex = "FEFF";
        for (const char16_t unit : QString::fromUtf8(text).toStdU16String()) {
            // Four digits and the closing null; a 16-bit unit never needs more.
            char buffer[5];
            std::snprintf(buffer, sizeof buffer, "%04X", unsigned(unit));
            hex += buffer;
        }
        return "<" + hex + ">";
    };
    std::map<std::uint64_t, std::string> objects;
    std::string annots;
    std::uint64_t n = 100;
    // Roots take the even numbers from 100 and each reply the odd number after its root, so the
    // four cases fill 100 to 107 and thread i on the panel belongs to case i.
    for (const auto& [author, text] : cases) {
        objects[n] = "<< " + kNote + " /NM (r" + std::to_string(n) + ") /T " + utf16(author) + " /Contents " +
                     utf16(text) + " >>";
        objects[n + 1] = "<< " + kNote + " /NM (p" + std::to_string(n) + ") /T " + utf16(text) + " /Contents " +
                         utf16(author) + " /IRT " + std::to_string(n) + " 0 R >>";
        annots += std::to_string(n) + " 0 R " + std::to_string(n + 1) + " 0 R ";
        n += 2;
    }
    Open(annots, objects);
    const auto& threads = Tree()->GetThreads();
    ASSERT_EQ(threads.size(), int(std::size(cases)));
    for (int i = 0; i < threads.size(); ++i) {
        const QString author = QString::fromUtf8(cases[i].first), text = QString::fromUtf8(cases[i].second);
        EXPECT_EQ(Comment(threads[i])->GetAuthorText(), author);
        EXPECT_EQ(Comment(threads[i])->GetText()->toPlainText(), text);
        ASSERT_EQ(threads[i]->GetReplies().size(), 1u) << i;
        // The reply was written with the two strings swapped, hence the crossed comparison.
        EXPECT_EQ(Comment(threads[i]->GetReplies()[0])->GetAuthorText(), text);
        EXPECT_EQ(Comment(threads[i]->GetReplies()[0])->GetText()->toPlainText(), author);
    }
}

// Of watermarks sharing a name the fill shows the first only; a reply of a
// kind the fill leaves out is shown once it is reported added, and a root
// reported added at -1 goes last (no name check) and becomes current.
TEST_F(AnnotationsPanelTest, OneWatermarkPerNameAtTheFillAndReportedAnnotationsAllShown)
{
    // Adds three watermarks to the standard objects: 106 and 107 share the name grp, 108 has its
    // own. The rectangle is appended to the common part for each.
    auto objects = Threads();
    const std::string mark = "/Type /Annot /Subtype /Watermark /P 10 0 R /Rect ";
    objects[106] = "<< " + mark + "[300 300 400 400] /NM (grp) >>";
    objects[107] = "<< " + mark + "[300 100 400 200] /NM (grp) >>";
    objects[108] = "<< " + mark + "[100 300 200 400] /NM (own) >>";
    Open("100 0 R 101 0 R 102 0 R 103 0 R 104 0 R 105 0 R 106 0 R 107 0 R 108 0 R", objects);
    // The names of the threads in the order the tree holds them, read anew at each call so that it
    // can be compared before and after a report.
    const auto names = [&] {
        QStringList out;
        for (const CommentsBranchWidget* t : Tree()->GetThreads()) out << Comment(t)->GetAnnotation()->GetName();
        return out;
    };
    EXPECT_EQ(names(), (QStringList{"n1", "h1", "grp", "own"}));

    CommentsBranchWidget* note = Tree()->GetThreads()[0];
    std::vector<AnnotationPtr> replies;
    ASSERT_TRUE(Comment(note)->GetAnnotation()->GetReplies(replies));
    // The annotation's own reply list is wider than what the fill shows: it still holds the square
    // that got no widget. That makes it possible to report the square as added, as the controller
    // would.
    const auto square = std::find_if(replies.begin(), replies.end(),
                                     [](const AnnotationPtr& a) { return a->GetName() == QLatin1String("sq"); });
    ASSERT_NE(square, replies.end());
    // Position -1 means at the end, so the square lands behind r1 at index 1.
    Tree()->OnAnnotationReplyAdded(Comment(note)->GetAnnotation(), *square, -1);
    ASSERT_EQ(note->GetReplies().size(), 2u);
    EXPECT_EQ(Comment(note->GetReplies()[1])->GetAnnotation()->GetName(), QStringLiteral("sq"));
    EXPECT_EQ(note->FindCommentWidget(*square), Comment(note->GetReplies()[1]));
    EXPECT_EQ(Tree()->GetCurrentComment(), Comment(note->GetReplies()[1]));
    // A thread places a reply added later where it is told.
    CommentWidget* first = note->AddReplyWidget(*square, 0);
    // The thread does not check for duplicates: the square now has two widgets, the new one at 0
    // in front of r1 and the earlier one at the end. Removing branch 0 below therefore brings the
    // count from three back to two.
    ASSERT_EQ(note->GetReplies().size(), 3u);
    EXPECT_EQ(Comment(note->GetReplies()[0]), first);
    note->DeleteAnnotationCommentBranch(note->GetReplies()[0]);
    EXPECT_EQ(note->GetReplies().size(), 2u);

    auto* pdf = dynamic_cast<PdfDocument*>(view->GetDocument());
    ASSERT_NE(pdf, nullptr);
    QVector<AnnotationPtr> roots;
    ASSERT_TRUE(pdf->GetPdfPage(1)->GetRootAnnotations(roots));
    AnnotationPtr second;
    // The loop runs on after a match, so it ends with object 107, the watermark that the fill left
    // out because 106 already had its name.
    for (const AnnotationPtr& a : roots)
        if (a->GetName() == QLatin1String("grp")) second = a;  // the last one met
    ASSERT_TRUE(second);
    Tree()->OnRootAnnotationAdded(second, -1);
    EXPECT_EQ(names(), (QStringList{"n1", "h1", "grp", "own", "grp"}));
    // Four threads stood before, so the one added at -1 is at index 4.
    EXPECT_EQ(Tree()->GetCurrentComment(), Comment(Tree()->GetThreads()[4]));
    EXPECT_TRUE(Comment(Tree()->GetThreads()[4])->IsSelected());

    // A delete request on a root names its thread's position and leaves the
    // thread until the removal is reported.
    QSignalSpy asked(Tree(), &CommentsTreeWidget::DeleteRootAnnotationRequest);
    // Thread 3 is the watermark named own, which is why the request must carry the position 3. The
    // count checked last is still five, since nobody has reported the removal.
    Comment(Tree()->GetThreads()[3])->GetDeleteButton()->click();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked[0][1].toInt(), 3);
    EXPECT_EQ(Tree()->GetThreads().size(), 5);
}

// Each comment's four state and action buttons are of their own kinds,
// with their tips and a fixed size.
TEST_F(AnnotationsPanelTest, CommentButtonsComeInTheirKindsWithTheirTips)
{
    Open("100 0 R 101 0 R 102 0 R 103 0 R", Threads());
    CommentWidget* comment = Comment(Tree()->GetThreads()[0]);
    ASSERT_NE(comment, nullptr);
    // The pointers are kept as plain widgets so that the loop can treat the four alike; the casts
    // after it then prove the real classes of the last two, which a right tip alone would not.
    const QWidget* const buttons[] = {comment->GetReviewStateButton(), comment->GetMarkedStateButton(),
                                      comment->GetReplyButton(), comment->GetDeleteButton()};
    const char* const tips[] = {"Review", "Mark", "Reply", "Delete"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(buttons[i], nullptr) << i;
        EXPECT_EQ(buttons[i]->toolTip(), QString::fromLatin1(tips[i])) << i;
        EXPECT_EQ(buttons[i]->minimumSize(), buttons[i]->maximumSize()) << i;  // a fixed size
    }
    EXPECT_NE(dynamic_cast<const CommentWidget::ReplyButton*>(buttons[2]), nullptr);
    EXPECT_NE(dynamic_cast<const CommentWidget::DeleteReplyButton*>(buttons[3]), nullptr);
}

// The mix-in can be found in two ways. A dynamic_cast follows C++ inheritance, while qobject_cast
// works only where the class has declared the interface to the meta-object system. A class that
// inherits the mix-in but lacks that declaration passes the first and gives null for the second,
// which is what the loop looks for.
TEST_F(AnnotationsPanelTest, EveryThemedPartOfTheThreadsAnswersTheMetaObjectCast)
{
    // Labels, scroll area and its content included: the theme walk and the
    // meta-object cast find the same mix-in.
    Open("100 0 R 101 0 R 102 0 R 103 0 R", Threads());
    int themed = 0;
    for (QWidget* w : Tree()->findChildren<QWidget*>()) {
        auto* mixIn = dynamic_cast<UIThemedWidget*>(w);
        if (mixIn == nullptr) continue;
        ++themed;
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_EQ(qobject_cast<UIThemedWidget*>(w), mixIn);
        // A class without its own Q_OBJECT reports the name of its nearest base that has one, for
        // example QLabel. The namespace prefix shows that the class has a meta-object of its own.
        EXPECT_TRUE(QString::fromLatin1(w->metaObject()->className()).startsWith(QLatin1String("Corvane::Qira::")));
    }
    // Keeps the loop from passing because it found nothing to check.
    EXPECT_GE(themed, 4);
}

// Runs the panel through both directions. First the widgets are used and the requests they cause
// are collected in order; then the test changes annotations itself and reports this to the panel,
// and the widgets must follow.
TEST_F(AnnotationsPanelTest, CommentsRequestAndReportsUpdateTheWidgets)
{
    Open("100 0 R 101 0 R 102 0 R 103 0 R", Threads());
    PDFAnnotationsPanel& panel = Panel();
    // One log for all requests, so that a single comparison checks their order, their arguments
    // and that nothing else was sent. Each entry starts with the kind of request, followed by
    // annotation names and positions.
    QStringList got;
    const auto name = [](const AnnotationPtr& a) { return a ? a->GetName() : QStringLiteral("null"); };
    QObject::connect(&panel, &PDFAnnotationsPanel::AddReplyRequested, &panel, [&](AnnotationPtr a) { got << "reply " + name(a); });
    QObject::connect(&panel, &PDFAnnotationsPanel::DeleteRootAnnotationRequest, &panel,
            [&](AnnotationPtr a, int i) { got << QStringLiteral("root %1 %2").arg(name(a)).arg(i); });
    QObject::connect(&panel, &PDFAnnotationsPanel::DeleteReplyRequested, &panel, [&](AnnotationPtr a, AnnotationPtr p, int i) {
        got << QStringLiteral("reply-delete %1 %2 %3").arg(name(a), name(p)).arg(i);
    });
    QObject::connect(&panel, &PDFAnnotationsPanel::AnnotationCommentChangeRequested, &panel,
            [&](AnnotationPtr a, QString t) { got << "text " + name(a) + " " + t; });
    QObject::connect(&panel, &PDFAnnotationsPanel::ReviewStateSetRequest, &panel,
            [&](AnnotationPtr a, AnnotationReviewState s) { got << QStringLiteral("review %1 %2").arg(name(a)).arg(int(s)); });
    QObject::connect(&panel, &PDFAnnotationsPanel::MarkStateSetRequest, &panel,
            [&](AnnotationPtr a, AnnotationMarkedState s) { got << QStringLiteral("mark %1 %2").arg(name(a)).arg(int(s)); });
    QObject::connect(&panel, &PDFAnnotationsPanel::AnnotationSelectionRequest, &panel,
            [&](AnnotationPtr a) { got << "select " + name(a); });

    CommentsBranchWidget* note = Tree()->GetThreads()[0];
    CommentsBranchWidget* highlight = Tree()->GetThreads()[1];
    CommentWidget* reply = Comment(note->GetReplies()[0]);
    reply->GetReplyButton()->click();
    // A click on delete only asks. The highlight's thread and the reply stay in the tree, which is
    // why both can still be used in the steps that follow.
    Comment(highlight)->GetDeleteButton()->click();
    reply->GetDeleteButton()->click();
    FocusOut(Comment(note)->GetText());  // stored with \r, shown with \n: unchanged
    // The text now differs from the stored one, so the second focus-out sends a request while the
    // one before it did not; the log holds just one text entry for n1.
    Comment(note)->GetText()->setPlainText(QStringLiteral("New"));
    FocusOut(Comment(note)->GetText());
    using ReviewButton = CommentWidget::ReviewStateButton;
    QSignalSpy reviewAsked(Comment(highlight)->GetReviewStateButton(), &ReviewButton::ReviewStateSetRequest);
    Comment(highlight)->GetReviewStateButton()->GetAction(ReviewRejected)->trigger();
    ASSERT_EQ(reviewAsked.count(), 1);
    EXPECT_EQ(reviewAsked[0][0].value<AnnotationReviewState>(), ReviewRejected);
    Comment(highlight)->GetMarkedStateButton()->click();
    // The click into the reply's text leaves no entry in the log; the same click into the
    // highlight, a root, gives the single select entry at its end.
    QTest::mouseClick(reply->GetText()->viewport(), Qt::LeftButton);
    QTest::mouseClick(Comment(highlight)->GetText()->viewport(), Qt::LeftButton);
    EXPECT_EQ(got, (QStringList{"reply r1", "root h1 1", "reply-delete r1 n1 0", "text n1 New", "review h1 1",
                                "mark h1 0", "select h1"}));
    EXPECT_EQ(Comment(highlight)->GetReviewStateButton()->GetState(), ReviewNone)
        << "the button waits for the controller's report";
    const auto checked = [&](AnnotationReviewState st) {
        return Comment(highlight)->GetReviewStateButton()->GetAction(st)->isChecked();
    };
    EXPECT_TRUE(checked(ReviewNone));
    EXPECT_FALSE(checked(ReviewRejected)) << "the menu's mark stays on the state shown";

    const AnnotationPtr h = Comment(highlight)->GetAnnotation();
    // The report carries only the annotation, not the new state, so the annotation must hold the
    // state before the panel is told. The same order holds for the changed text below.
    h->SetStateReview(ReviewRejected);
    panel.OnAnnotationStateSet(h);
    EXPECT_EQ(Comment(highlight)->GetReviewStateButton()->GetState(), ReviewRejected);
    EXPECT_TRUE(checked(ReviewRejected));
    EXPECT_FALSE(checked(ReviewNone));
    h->SetAnnotationContent(QStringLiteral("changed"));
    panel.OnAnnotationCommentChanged(h);
    EXPECT_EQ(Comment(highlight)->GetText()->toPlainText(), QStringLiteral("changed"));
    panel.OnAnnotationReplyRemoved(reply->GetAnnotation());
    // Removed widgets may be waiting for a deferred delete, and no event loop runs here to carry
    // it out. After this line the pointer to the reply's widget must not be used any more.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(note->GetReplies().empty());
    panel.OnRootAnnotationRemoved(h);
    EXPECT_EQ(Tree()->GetThreads().size(), 1);
    // The highlight stood behind n1 and is put back at 0, so the order of the two threads is now
    // reversed and h1 is read from index 0.
    panel.OnRootAnnotationAdded(h, 0);
    ASSERT_EQ(Tree()->GetThreads().size(), 2);
    EXPECT_EQ(Comment(Tree()->GetThreads()[0])->GetAnnotation()->GetName(), QStringLiteral("h1"));
    EXPECT_TRUE(Comment(Tree()->GetThreads()[0])->IsSelected()) << "an added thread becomes current";

    // Line ends stored as \r\n (and \r) are shown as one break each: left
    // as shown, the text is unchanged.
    got.clear();
    // Three lines with two kinds of ends. A conversion that turned \r and \n into a break each
    // would show an empty line after "one"; the text expected has exactly two breaks.
    h->SetAnnotationContent(QStringLiteral("one\r\ntwo\rthree"));
    panel.OnAnnotationCommentChanged(h);
    CommentWidget* shown = Comment(Tree()->GetThreads()[0]);
    EXPECT_EQ(shown->GetText()->toPlainText(), QStringLiteral("one\ntwo\nthree"));
    FocusOut(shown->GetText());
    EXPECT_TRUE(got.isEmpty()) << got.join(QLatin1Char(' ')).toStdString();
    // An added empty line is a real change and must be sent as it stands. A comparison that folded
    // neighbouring breaks together would miss it.
    shown->GetText()->setPlainText(QStringLiteral("one\n\ntwo\nthree"));
    FocusOut(shown->GetText());
    EXPECT_EQ(got, QStringList{"text h1 one\n\ntwo\nthree"});
}

// The reply arrow stands before the author, or before the date when the
// reply has no author; a press outside the text selects only a root; each
// comment is painted in the colour of its kind, and selected in one colour.
TEST_F(AnnotationsPanelTest, CommentsPlaceTheReplyArrowSelectOnPressAndPaintTheirKind)
{
    // One root and two replies, none of them alike: only the reply 301 has an author, while all
    // three have a date, so the reply 302 still has a label for its arrow to stand before.
    Open("300 0 R 301 0 R 302 0 R",
         {
             {300, "<< " + kNote + " /NM (root) /M (D:20240101120000Z) >>"},
             {301, "<< " + kNote + " /NM (named) /T (Bob) /M (D:20240101120000Z) /IRT 300 0 R >>"},
             {302, "<< " + kNote + " /NM (anon) /M (D:20240101120000Z) /IRT 300 0 R >>"},
         });
    const auto& threads = Tree()->GetThreads();
    ASSERT_EQ(threads.size(), 1);
    ASSERT_EQ(threads[0]->GetReplies().size(), 2u);
    CommentWidget* root = Comment(threads[0]);
    CommentWidget* named = Comment(threads[0]->GetReplies()[0]);
    CommentWidget* anon = Comment(threads[0]->GetReplies()[1]);
    EXPECT_TRUE(root->GetAuthorText().isEmpty());
    EXPECT_TRUE(root->findChildren<ImageLabel*>().isEmpty()) << "a root has no reply arrow";
    struct Row {
        CommentWidget* comment;
        bool beforeAuthor;
    };
    // Expected for each reply is the label next to the arrow: the author for the named reply, the
    // date for the anonymous one.
    for (const Row& r : {Row{named, true}, Row{anon, false}}) {
        SCOPED_TRACE(r.comment->GetAnnotation()->GetName().toStdString());
        const QList<ImageLabel*> arrows = r.comment->findChildren<ImageLabel*>();
        ASSERT_EQ(arrows.size(), 1);
        QLabel* beside = nullptr;
        // Labels are told apart by their text, since they are not reachable by name here. Empty
        // ones are passed over, as an author that is missing would otherwise match any blank
        // label.
        for (QLabel* l : r.comment->findChildren<QLabel*>())
            if (l->text() == (r.beforeAuthor ? r.comment->GetAuthorText() : r.comment->GetDateText()) &&
                !l->text().isEmpty())
                beside = l;
        ASSERT_NE(beside, nullptr);
        // The arrow and its label share one row, the arrow just before it.
        int rows = 0;
        // Goes through all rows of the comment, nested ones included. For a row that does not hold
        // the arrow itself indexOf gives -1; exactly one row must hold it, with the label at the
        // very next index.
        for (QHBoxLayout* row : r.comment->findChildren<QHBoxLayout*>()) {
            const int at = row->indexOf(arrows[0]);
            if (at < 0) continue;
            ++rows;
            EXPECT_EQ(row->indexOf(beside), at + 1);
        }
        EXPECT_EQ(rows, 1);
    }

    QSignalSpy rootAsks(root, &CommentWidget::AnnotationSelectionRequest);
    QSignalSpy replyAsks(named, &CommentWidget::AnnotationSelectionRequest);
    // The point (2, 2) is in the comment's corner, outside its text. Of the three presses only the
    // left one on the root may count: the right button and the press on a reply select nothing,
    // hence one and zero.
    QTest::mousePress(root, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mousePress(root, Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mousePress(named, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(rootAsks.count(), 1);
    EXPECT_EQ(replyAsks.count(), 0);

    // A plain left click on the review button opens its menu.
    bool opened = false;
    // Set up before the click because a menu that runs its own event loop would keep mouseClick
    // from returning until it is closed. The timer fires inside that loop, notes whether the open
    // popup is the button's menu and closes it.
    QTimer::singleShot(0, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            opened = popup == root->GetReviewStateButton()->GetMenu();
            popup->close();
        }
    });
    QTest::mouseClick(root->GetReviewStateButton(), Qt::LeftButton);
    EXPECT_TRUE(opened);

    // Paints the comment into an image and takes a pixel near the corner, where the background
    // shows and not the text or the buttons.
    const auto colour = [](CommentWidget* c) { return c->grab().toImage().pixelColor(1, 1); };
    // The press above may have left the root selected, which would hide the colour of its kind.
    root->Deselect();
    named->Deselect();
    EXPECT_EQ(colour(root), QColor(255, 243, 204));
    EXPECT_EQ(colour(named), QColor(255, 252, 240));
    // Unselected, root and reply differ; selected, both must show the same colour.
    for (CommentWidget* c : {root, named}) {
        c->Select();
        EXPECT_EQ(colour(c), QColor(255, 214, 64));
    }
}

TEST_F(AnnotationsPanelTest, StatesAreReadFromTheStateRepliesOfEachThread)
{
    // The part common to both state replies. The flags value 30 includes the hidden bit 2, so
    // these notes are invisible in the page, and the model and state that follow make them
    // carriers of a state.
    const std::string state = " /F 30 /StateModel ";
    // Object 202 marks the root 200, while 203 rejects the reply 201 and not the root. So the root
    // must show marked with no review, its reply unmarked but rejected, and the separate note 204
    // neither.
    Open("200 0 R 201 0 R 202 0 R 203 0 R 204 0 R",
         {
             {200, "<< " + kNote + " /NM (root) >>"},
             {201, "<< " + kNote + " /NM (rep) /IRT 200 0 R >>"},
             {202, "<< " + kNote + " /NM (sm) /IRT 200 0 R" + state + "(Marked) /State (Marked) >>"},
             {203, "<< " + kNote + " /NM (sr) /IRT 201 0 R" + state + "(Review) /State (Rejected) >>"},
             {204, "<< " + kNote + " /NM (plain) >>"},
         });
    const auto& threads = Tree()->GetThreads();
    ASSERT_EQ(threads.size(), 2);
    // Two annotations answer the root, 201 and the state reply 202, and only the first may become
    // a comment.
    ASSERT_EQ(threads[0]->GetReplies().size(), 1u) << "state replies are no comments";
    struct Want {
        const CommentWidget* comment;
        AnnotationMarkedState marked;
        AnnotationReviewState review;
    };
    const Want wants[] = {{Comment(threads[0]), StateMarked, ReviewNone},
                          {Comment(threads[0]->GetReplies()[0]), StateUnmarked, ReviewRejected},
                          {Comment(threads[1]), StateUnmarked, ReviewNone}};
    for (const Want& w : wants) {
        const QString name = w.comment->GetAnnotation()->GetName();
        EXPECT_EQ(w.comment->GetMarkedStateButton()->GetState(), w.marked) << name.toStdString();
        EXPECT_EQ(w.comment->GetReviewStateButton()->GetState(), w.review) << name.toStdString();
    }
}

// Guards two limits of the tree against a file whose replies answer each other endlessly: how deep
// the widgets nest, and how many replies of a thread are shown at all.
TEST_F(AnnotationsPanelTest, ALongReplyChainNestsAtMostSixteenLevelsAndIsCut)
{
    // Longer than the limit by 200, so the cut must happen and is not just reached by chance.
    constexpr int kChain = CommentsTreeWidget::kMaxShownReplies + 200;
    std::map<std::uint64_t, std::string> objects;
    std::string annots;
    for (int i = 0; i <= kChain; ++i) {
        const std::uint64_t n = 1000 + i;
        // Note 0 is the root and has no IRT; each later one answers the note before it, so object
        // 1001 answers 1000 and 1002 answers 1001. In the file the chain is therefore as deep as
        // it is long.
        objects[n] = "<< " + kNote + " /NM (c" + std::to_string(i) + ")" +
                     (i ? " /IRT " + std::to_string(n - 1) + " 0 R" : std::string()) + " >>";
        annots += std::to_string(n) + " 0 R ";
    }
    Open(annots, objects);
    ASSERT_EQ(Tree()->GetThreads().size(), 1);
    int depth = 0, shown = 0;
    // Walks the thread with a work list of branches and their depths, the root being at depth 0.
    // Every branch taken out is counted once and its replies are put in one level deeper.
    std::vector<std::pair<const CommentsBranchWidget*, int>> work{{Tree()->GetThreads()[0], 0}};
    while (!work.empty()) {
        const auto [b, d] = work.back();
        work.pop_back();
        depth = std::max(depth, d);
        ++shown;
        for (const CommentsBranchWidget* r : b->GetReplies()) work.push_back({r, d + 1});
    }
    // Equal and not merely below: the replies do nest down to the limit, and those beyond it are
    // placed without going deeper.
    EXPECT_EQ(depth, CommentsTreeWidget::kMaxNesting);
    // The limit counts replies, so the root adds one to the number of branches met.
    EXPECT_EQ(shown, CommentsTreeWidget::kMaxShownReplies + 1);
}

// A page of sticky notes, each a root of its own.
std::string Notes(int count, std::map<std::uint64_t, std::string>& objects)
{
    // Fills the caller's map with the objects 1000 to 1000 + count - 1, named n0, n1 and so on,
    // and returns the matching list for the page in the same order. A caller that adds objects of
    // its own must choose numbers outside that range.
    std::string annots;
    for (int i = 0; i < count; ++i) {
        objects[1000 + i] = "<< " + kNote + " /NM (n" + std::to_string(i) + ") /T (A) >>";
        annots += std::to_string(1000 + i) + " 0 R ";
    }
    return annots;
}

TEST_F(AnnotationsPanelTest, ThreadsFillInBoundedTurnsOfTheEventLoop)
{
    // Ten slices' worth of roots, enough for the fill to need several turns and for something to
    // be seen between them.
    constexpr int kRoots = 10 * CommentsTreeWidget::kSliceItems;
    std::map<std::uint64_t, std::string> objects;
    const std::string annots = Notes(kRoots, objects);
    // Declared before the widget that holds the tree, so it is destroyed after it; the tree reads
    // its annotations from this document while it lives.
    PdfDocument document(Put("notes.pdf", Tavro::Test::MakePdf({TestPage{"/MediaBox [0 0 612 792] /Annots [" + annots + "]"}},
                                                                  "", "", objects)),
                         QString(), nullptr);
    QWidget holder;
    holder.show();
    // The holder owns the tree as its parent and deletes it at the end of the test.
    auto* tree = new CommentsTreeWidget(true, &document, &holder);
    EXPECT_TRUE(tree->IsFilling());
    EXPECT_TRUE(tree->GetThreads().isEmpty()) << "nothing is built before the event loop runs";
    // What the event loop saw between the turns of the fill.
    std::vector<int> seen;
    // A timer with interval 0 fires whenever the event loop is free, so it gets its turn between
    // two turns of the fill. The samples are taken only while the fill is still going on.
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (tree->IsFilling()) seen.push_back(tree->GetThreads().size());
    });
    ticker.start();
    // The large number is an upper limit in milliseconds for slow machines and no delay; the wait
    // ends as soon as the fill does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree->IsFilling(); }, 120000));
    EXPECT_EQ(tree->GetThreads().size(), kRoots);
    // With ten times kSliceItems roots the quotient is 10. A turn may take fewer items than a full
    // slice, so more turns are fine, but fewer would mean that one turn did too much.
    EXPECT_GE(tree->GetFillSlices(), kRoots / CommentsTreeWidget::kSliceItems);
    // One sample strictly between none and all is enough: a fill done in a single turn could never
    // produce it.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int n) { return n > 0 && n < kRoots; }))
        << "the event loop ran while the threads were coming in";
}

TEST_F(AnnotationsPanelTest, AFillPausesWhileBusyAndEndsWithItsTree)
{
    constexpr int kRoots = 4 * CommentsTreeWidget::kSliceItems;
    std::map<std::uint64_t, std::string> objects;
    const std::string annots = Notes(kRoots, objects);
    const QString path =
        Put("paused.pdf", Tavro::Test::MakePdf({TestPage{"/MediaBox [0 0 612 792] /Annots [" + annots + "]"}}, "", "", objects));
    PdfDocument document(path, QString(), nullptr);
    {
        // The tree is a local of the inner block, so it is gone before the document that it reads.
        CommentsTreeWidget tree(true, &document, nullptr);
        // Paused before the event loop has run at all. The wait that follows gives the fill every
        // chance to start, and zero slices show that the pause held.
        tree.SetFillPaused(true);
        QTest::qWait(20);
        EXPECT_EQ(tree.GetFillSlices(), 0) << "no turn runs while the document is busy";
        EXPECT_TRUE(tree.GetThreads().isEmpty());
        tree.SetFillPaused(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.IsFilling(); }, 120000));
        EXPECT_EQ(tree.GetThreads().size(), kRoots);
    }
    // Trees that go while they fill, at once and after their first turn:
    // no turn runs on them afterwards.
    for (const bool firstTurn : {false, true}) {
        auto* tree = new CommentsTreeWidget(true, &document, nullptr);
        if (firstTurn) {
            // Waits only for the first turn. With four slices' worth of roots this is meant to
            // catch the tree partway, with more turns still to come.
            ASSERT_TRUE(QTest::qWaitFor([&] { return tree->GetFillSlices() > 0; }, 120000));
        }
        delete tree;
        // Runs the event loop after the delete. A turn still scheduled for the dead tree would
        // come up here and touch freed memory.
        QTest::qWait(10);
    }
}

// The tree keeps its root threads in blocks, so a position has to be turned into a block and a
// place within it. The test moves threads over the block edges and then compares both the order of
// the list and the order on the screen.
TEST_F(AnnotationsPanelTest, RootThreadsMovedAcrossBlocksShowInTheirOrder)
{
    // Two full blocks and three threads more, which gives inner edges at kBlock and 2 * kBlock and
    // a last block that is only partly filled.
    constexpr int kRoots = 2 * CommentsTreeWidget::kBlockThreads + 3;
    constexpr int kBlock = CommentsTreeWidget::kBlockThreads;
    std::map<std::uint64_t, std::string> objects;
    const std::string annots = Notes(kRoots, objects);
    PdfDocument document(Put("blocks.pdf", Tavro::Test::MakePdf({TestPage{"/MediaBox [0 0 612 792] /Annots [" + annots + "]"}},
                                                                   "", "", objects)),
                         QString(), nullptr);
    QWidget holder;
    holder.resize(400, 600);
    holder.show();
    auto* tree = new CommentsTreeWidget(true, &document, &holder);
    tree->resize(400, 600);
    tree->show();
    tree->FinishFilling();
    const auto names = [&] {
        QStringList out;
        for (const CommentsBranchWidget* t : tree->GetThreads()) out << Comment(t)->GetAnnotation()->GetName();
        return out;
    };
    QStringList expected = names();
    ASSERT_EQ(expected.size(), kRoots);
    // A thread taken out and put back elsewhere, as the controller reports
    // it: from the end to the front, onto block edges, and to the end.
    const std::pair<int, int> moves[] = {{kRoots - 1, 0}, {0, kBlock}, {kBlock + 1, kBlock}, {3, kRoots - 1}, {kBlock, 2 * kBlock}};
    // Each move is a removal followed by an addition, and the target position counts with the
    // thread already taken out. From 3 to kRoots - 1 is thus a move to the end, because only
    // kRoots - 1 threads are left when it is put back.
    for (const auto& [from, to] : moves) {
        const AnnotationPtr a = Comment(tree->GetThreads()[from])->GetAnnotation();
        tree->OnRootAnnotationRemoved(a);
        tree->OnRootAnnotationAdded(a, to);
        // takeAt runs before insert, so the expected list follows the same rule as the tree: first
        // out, then in.
        expected.insert(to, expected.takeAt(from));
    }
    // Handling a layout request can post another one for the parent, so one pass might leave the
    // positions below half updated.
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
    EXPECT_EQ(names(), expected);
    // The names alone show the order of the list; a block laid out in the wrong place would go
    // unnoticed. Here each thread's top is taken in the coordinates of the scrolled content and
    // must lie strictly below the one before. Starting from -1 allows the first thread to stand at
    // 0.
    QWidget* content = tree->GetScrollArea()->widget();
    int last = -1;
    for (const CommentsBranchWidget* t : tree->GetThreads()) {
        const int y = t->mapTo(content, QPoint(0, 0)).y();
        EXPECT_GT(y, last) << Comment(t)->GetAnnotation()->GetName().toStdString() << " is shown out of its order";
        last = y;
    }
}

// A thread passes its own comment's requests on as its own: a delete on a
// root names the thread, one on a reply its position; a reply's click
// selects nothing. Deleting a comment of a thread takes its reply thread
// away, never the thread's own comment.
TEST_F(AnnotationsPanelTest, ThreadsPassTheirRequestsOnAndDropReplyComments)
{
    // The square and the hidden note are not listed on the page, so the note has the single reply
    // r1 and the highlight follows as a second thread.
    Open("100 0 R 102 0 R 103 0 R", Threads());
    CommentsBranchWidget* note = Tree()->GetThreads()[0];
    ASSERT_EQ(note->GetReplies().size(), 1u);
    // A QPointer turns null when its widget is destroyed. That is how the end of the test can tell
    // that the reply's thread is really gone and not only out of the list.
    QPointer<CommentsBranchWidget> reply = note->GetReplies()[0];
    // The spies listen to the root thread and not to its comments, so what they see has been
    // passed on, including the requests made by the reply one level below.
    QSignalSpy rootAsked(note, &CommentsBranchWidget::DeleteRootAnnotationRequest);
    QSignalSpy replyAsked(note, &CommentsBranchWidget::DeleteReplyRequested);
    QSignalSpy selected(note, &CommentsBranchWidget::AnnotationSelectionRequest);
    QSignalSpy replyWanted(note, &CommentsBranchWidget::AddReplyRequested);
    Comment(note)->GetDeleteButton()->click();
    Comment(reply)->GetDeleteButton()->click();
    Comment(reply)->GetReplyButton()->click();
    QTest::mouseClick(Comment(reply)->GetText()->viewport(), Qt::LeftButton);
    EXPECT_EQ(selected.count(), 0) << "a reply selects nothing on the page";
    QTest::mouseClick(Comment(note)->GetText()->viewport(), Qt::LeftButton);
    ASSERT_EQ(rootAsked.count(), 1);
    EXPECT_EQ(rootAsked[0][0].value<AnnotationPtr>()->GetName(), QStringLiteral("n1"));
    // At this level the second argument is the thread itself; the tree above turns it into a
    // position, as the tests on its own signal show.
    EXPECT_EQ(qvariant_cast<CommentsBranchWidget*>(rootAsked[0][1]), note);
    ASSERT_EQ(replyAsked.count(), 1);
    EXPECT_EQ(replyAsked[0][0].value<AnnotationPtr>()->GetName(), QStringLiteral("r1"));
    // A reply's delete request names the reply, its parent and its index among the parent's
    // replies, here r1, n1 and 0.
    EXPECT_EQ(replyAsked[0][1].value<AnnotationPtr>()->GetName(), QStringLiteral("n1"));
    EXPECT_EQ(replyAsked[0][2].toInt(), 0);
    ASSERT_EQ(replyWanted.count(), 1);
    EXPECT_EQ(replyWanted[0][0].value<AnnotationPtr>()->GetName(), QStringLiteral("r1"));
    EXPECT_EQ(selected.count(), 1);

    // Neither the thread's own comment nor null may remove anything. Deferred deletes are carried
    // out right after, so that a comment wrongly scheduled for deletion would be gone before the
    // checks.
    note->DeleteAnnotationComment(Comment(note));
    note->DeleteAnnotationComment(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(Comment(note), nullptr);
    EXPECT_EQ(note->GetReplies().size(), 1u) << "the own comment stays with its thread";
    note->DeleteAnnotationComment(Comment(reply));
    // The list drops the reply at once, but the widget may live on until its deferred delete is
    // carried out, so the pointer is checked only after the next line.
    EXPECT_TRUE(note->GetReplies().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(reply.isNull());
}

// The panel and the comments reach a thread's folding by name.
TEST_F(AnnotationsPanelTest, ThreadsFoldTheirRepliesThroughSlotsCalledByName)
{
    Open("100 0 R 102 0 R 103 0 R", Threads());
    CommentsBranchWidget* note = Tree()->GetThreads()[0];
    ASSERT_EQ(note->GetReplies().size(), 1u);
    CommentsBranchWidget* reply = note->GetReplies()[0];
    // invokeMethod returns false if the meta-object knows no such slot, so renaming it or making
    // it a plain method fails here and not in the compiler. Within one thread the call is direct,
    // and the effect can be checked on the next line.
    ASSERT_TRUE(QMetaObject::invokeMethod(note, "Collapse"));
    // isHidden asks whether the widget itself was hidden and does not depend on whether its
    // parents are showing.
    EXPECT_TRUE(reply->isHidden());
    EXPECT_FALSE(Comment(note)->isHidden()) << "the own comment stays shown";
    ASSERT_TRUE(QMetaObject::invokeMethod(note, "Expand"));
    EXPECT_FALSE(reply->isHidden());
}

// A root thread added with its replies after the fill goes last, reads its
// replies in turns of the event loop and passes its requests to the tree.
TEST_F(AnnotationsPanelTest, ARootThreadAddedWithItsRepliesPassesRequestsToTheTree)
{
    Open("100 0 R 102 0 R 103 0 R", Threads());
    // Taken before the removal, because the comment widget that hands it out goes away with its
    // thread.
    const AnnotationPtr note = Comment(Tree()->GetThreads()[0])->GetAnnotation();
    Tree()->OnRootAnnotationRemoved(note);
    Tree()->AddRootCommentsBranchWidget(note);
    // The thread stands in the tree from the start, but its replies are read later, so the reply
    // count is checked only once the fill has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Tree()->IsFilling(); }, 120000));
    ASSERT_EQ(Tree()->GetThreads().size(), 2);
    CommentsBranchWidget* added = Tree()->GetThreads()[1];
    EXPECT_EQ(Comment(added)->GetAnnotation()->GetName(), QStringLiteral("n1"));
    ASSERT_EQ(added->GetReplies().size(), 1u);
    QSignalSpy rootAsked(Tree(), &CommentsTreeWidget::DeleteRootAnnotationRequest);
    QSignalSpy replyAsked(Tree(), &CommentsTreeWidget::DeleteReplyRequested);
    Comment(added)->GetDeleteButton()->click();
    Comment(added->GetReplies()[0])->GetDeleteButton()->click();
    ASSERT_EQ(rootAsked.count(), 1);
    // The highlight alone was left and has position 0, so the thread added behind it must ask for
    // its deletion as position 1.
    EXPECT_EQ(rootAsked[0][1].toInt(), 1);
    ASSERT_EQ(replyAsked.count(), 1);
    EXPECT_EQ(replyAsked[0][0].value<AnnotationPtr>()->GetName(), QStringLiteral("r1"));
}

// A root removed and reported back (its deletion undone) comes back in its
// place with the replies it still has.
TEST_F(AnnotationsPanelTest, ARootReportedBackBringsItsReplies)
{
    Open("100 0 R 102 0 R 103 0 R", Threads());
    const AnnotationPtr note = Comment(Tree()->GetThreads()[0])->GetAnnotation();
    Tree()->OnRootAnnotationRemoved(note);
    ASSERT_EQ(Tree()->GetThreads().size(), 1);
    // Only the root is reported; r1 is found again because it still answers the annotation in the
    // document. As with a fill, its replies arrive in later turns, hence the wait.
    Tree()->OnRootAnnotationAdded(note, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Tree()->IsFilling(); }, 120000));
    ASSERT_EQ(Tree()->GetThreads().size(), 2);
    CommentsBranchWidget* back = Tree()->GetThreads()[0];
    EXPECT_EQ(Comment(back)->GetAnnotation()->GetName(), QStringLiteral("n1"));
    ASSERT_EQ(back->GetReplies().size(), 1u);
    EXPECT_EQ(Comment(back->GetReplies()[0])->GetAnnotation()->GetName(), QStringLiteral("r1"));
}

// A reply removed and reported back (its deletion undone) comes back with
// the replies it still has; a hidden one of them stays out as at the fill.
TEST_F(AnnotationsPanelTest, AReplyReportedBackBringsItsReplies)
{
    // Object 106 answers the reply 103, which gives a thread three levels deep: n1, r1, r2. Object
    // 107 also answers 103 but has a flag that keeps it from view, so it must be missing both at
    // the fill and after the return.
    auto objects = Threads();
    objects[106] = "<< " + kNote + " /NM (r2) /T (Ann) /Contents (sub) /IRT 103 0 R >>";
    objects[107] = "<< " + kNote + " /NM (r3) /F 32 /IRT 103 0 R >>";
    Open("100 0 R 103 0 R 106 0 R 107 0 R", objects);
    CommentsBranchWidget* note = Tree()->GetThreads()[0];
    ASSERT_EQ(note->GetReplies().size(), 1u);
    ASSERT_EQ(note->GetReplies()[0]->GetReplies().size(), 1u);
    const AnnotationPtr reply = Comment(note->GetReplies()[0])->GetAnnotation();
    Tree()->OnAnnotationReplyRemoved(reply);
    ASSERT_EQ(note->GetReplies().size(), 0u);
    // The note's own thread was not touched, so the pointer to it is still good and the reply goes
    // back to its position 0. Its sub-reply is not reported and has to be found by the tree.
    Tree()->OnAnnotationReplyAdded(Comment(note)->GetAnnotation(), reply, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Tree()->IsFilling(); }, 120000));
    ASSERT_EQ(note->GetReplies().size(), 1u);
    CommentsBranchWidget* back = note->GetReplies()[0];
    EXPECT_EQ(Comment(back)->GetAnnotation()->GetName(), QStringLiteral("r1"));
    // The reply reported back becomes the current comment, as any added comment does, and this
    // must still hold after its replies have come in.
    EXPECT_EQ(Tree()->GetCurrentComment(), Comment(back));
    ASSERT_EQ(back->GetReplies().size(), 1u);
    EXPECT_EQ(Comment(back->GetReplies()[0])->GetAnnotation()->GetName(), QStringLiteral("r2"));
    EXPECT_TRUE(Comment(back->GetReplies()[0])->IsSelected()) << "it stands in the current thread";
    // Its requests still reach the tree: a delete names it under its parent.
    QSignalSpy asked(Tree(), &CommentsTreeWidget::DeleteReplyRequested);
    Comment(back->GetReplies()[0])->GetDeleteButton()->click();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked[0][1].value<AnnotationPtr>()->GetName(), QStringLiteral("r1"));
    EXPECT_EQ(asked[0][2].toInt(), 0);
}

// Keep-visible requests travel up the threads of the fill in their holders'
// coordinates and scroll the tree: the top of a comment taller than the
// view, the bottom of a growing reply. A thread added later passes them on
// only as far as itself.
TEST_F(AnnotationsPanelTest, FillThreadsKeepCommentEdgesInViewAndLaterThreadsDoNot)
{
    // Thirty short notes come first, so the tall one at the end starts far below the view, and a
    // scroll value above 0 can only come from a request to show it.
    std::map<std::uint64_t, std::string> objects;
    std::string annots = Notes(30, objects);
    std::string lines;
    // Eighty lines and the final "end" make one comment of 81 lines, much taller than the 300
    // pixels of the tree.
    for (int i = 0; i < 80; ++i) lines += "line\\r";
    objects[2000] = "<< " + kNote + " /NM (tall) /Contents (" + lines + "end) >>";
    objects[2001] = "<< " + kNote + " /NM (answer) /Contents (a) /IRT 2000 0 R >>";
    annots += "2000 0 R 2001 0 R";
    PdfDocument document(Put("keep.pdf", Tavro::Test::MakePdf({TestPage{"/MediaBox [0 0 612 792] /Annots [" + annots + "]"}},
                                                                 "", "", objects)),
                         QString(), nullptr);
    QWidget holder;
    holder.resize(400, 300);
    holder.show();
    auto* tree = new CommentsTreeWidget(true, &document, &holder);
    tree->resize(400, 300);
    tree->show();
    tree->FinishFilling();
    QScrollBar* bar = tree->GetScrollArea()->verticalScrollBar();
    QWidget* content = tree->GetScrollArea()->widget();
    const int viewHeight = tree->GetScrollArea()->viewport()->height();
    CommentsBranchWidget* tall = tree->GetThreads().back();
    ASSERT_EQ(Comment(tall)->GetAnnotation()->GetName(), QStringLiteral("tall"));
    // Sizes settle only when layouts have run. Without a scroll range and a comment taller than
    // the view, the checks below would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0 && Comment(tall)->height() > viewHeight; }, 120000));
    // Whether a height in content coordinates lies in the visible part, which reaches from the
    // bar's value down by the height of the viewport.
    const auto shown = [&](int y) { return bar->value() <= y && y <= bar->value() + viewHeight; };

    QSignalSpy topAsked(Comment(tall), &CommentWidget::MakeSureCommentsHorizontalEdgeVisible);
    tree->OnCurrentAnnotationChanged(Comment(tall));
    const int top = Comment(tall)->mapTo(content, QPoint(0, 0)).y();
    // The scroll may follow the request later, so both are waited for together: exactly one
    // request from the comment, and its top edge in view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return topAsked.count() == 1 && shown(top); }, 120000))
        << "top " << top << " value " << bar->value();

    ASSERT_EQ(tall->GetReplies().size(), 1u);
    CommentsBranchWidget* answer = tall->GetReplies()[0];
    QSignalSpy passed(tall, &CommentsBranchWidget::MakeSureBottomCommentEdgeVisibleOnNewLineAdded);
    // Back to the very top, so that any value above 0 later on is due to the reply's request.
    bar->setValue(0);
    // The corner is in the coordinates of the branch that holds the comment. Each thread on the
    // way up has to convert it for its own holder, or the tree would scroll to the wrong height.
    const QPoint bottom = Comment(answer)->frameGeometry().bottomLeft();
    // Sent by hand in place of typing a new line into the reply, which is when a comment would ask
    // for this.
    emit Comment(answer)->MakeSureBottomCommentEdgeVisibleOnNewLineAdded(bottom);
    ASSERT_EQ(passed.count(), 1);
    // What the thread passes on must be the same point, now seen from its own parent.
    EXPECT_EQ(passed[0][0].toPoint(), answer->mapTo(tall->parentWidget(), bottom));
    const int bottomY = answer->mapTo(content, bottom).y();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0 && shown(bottomY); }, 120000));

    // The same thread added again after the fill.
    const AnnotationPtr a = Comment(tall)->GetAnnotation();
    tree->OnRootAnnotationRemoved(a);
    tree->OnRootAnnotationAdded(a, -1);
    CommentsBranchWidget* later = tree->GetThreads().back();
    ASSERT_EQ(Comment(later)->GetAnnotation()->GetName(), QStringLiteral("tall"));
    // Lets the layout and any scrolling caused by adding the thread finish first; otherwise it
    // could move the bar after it is set to 0 and spoil the last check.
    QTest::qWait(20);
    QSignalSpy laterPassed(later, &CommentsBranchWidget::MakeSureBottomCommentEdgeVisibleOnNewLineAdded);
    bar->setValue(0);
    emit Comment(later)->MakeSureBottomCommentEdgeVisibleOnNewLineAdded(Comment(later)->frameGeometry().bottomLeft());
    // The thread does pass the request on once, so the unmoved bar below comes from the tree not
    // listening to it and not from a request that was lost.
    EXPECT_EQ(laterPassed.count(), 1);
    QTest::qWait(20);
    EXPECT_EQ(bar->value(), 0) << "a thread added later does not scroll the tree";
}

// The tool buttons are the side panel's tool buttons: each shows its
// picture at 20 by 20 in the grid of the "Annotations" group, never takes
// the focus, and all but the watermark button check.
TEST_F(AnnotationsPanelTest, ToolButtonsAreTheSidePanelsToolButtonsInTheirGrid)
{
    // Any document with a note will do, as only the buttons are looked at. Five of them stand for
    // the rest, with places spread over the rows and columns of the grid.
    Open("100 0 R", Threads());
    PDFAnnotationsPanel& panel = Panel();
    struct Tool {
        int tool, row, column;
        const char* picture;
        const char* tip;
    };
    using P = PDFAnnotationsPanel;
    const Tool tools[] = {
        {P::StickyNoteTool, 0, 1, "AddStickyNote", "Add Sticky Note"},
        {P::HighlightTool, 0, 4, "AddHighlight", "Add Highlight"},
        {P::CaretTool, 1, 4, "AddCaret", "Add Caret"},
        {P::WatermarkTool, 2, 2, "AddWatermark", "Add Watermark"},
        {P::DeleteTool, 3, 1, "Delete", "Delete Annotation"},
    };
    QCoreApplication::processEvents();  // the pending layouts
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.tip);
        RightSidePanel::ToolButton* b = panel.GetToolButton(t.tool);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(dynamic_cast<Button*>(b) != nullptr);
        ASSERT_NE(b->GetImageLabel(), nullptr);
        EXPECT_TRUE(b->GetImageLabel()->EnabledImage().contains(QStringLiteral("PDFAnnotations-") + t.picture))
            << b->GetImageLabel()->EnabledImage().toStdString();
        EXPECT_EQ(b->GetImageLabel()->size(), QSize(UIScaled(20), UIScaled(20)));
        EXPECT_EQ(b->toolTip(), QString::fromLatin1(t.tip));
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(b->isCheckable(), t.tool != P::WatermarkTool);
        // The button's place is read from the layout of its parent, which must be a grid; indexOf
        // gives -1 if the button sits in some other layout, and that is ruled out before the
        // position is asked for.
        auto* grid = qobject_cast<QGridLayout*>(b->parentWidget()->layout());
        ASSERT_NE(grid, nullptr);
        const int at = grid->indexOf(b);
        ASSERT_GE(at, 0);
        int row = -1, column = -1, rows = 0, columns = 0;
        grid->getItemPosition(at, &row, &column, &rows, &columns);
        EXPECT_EQ(row, t.row);
        EXPECT_EQ(column, t.column);
        // Laid out in the shown window, the button hugs its whole picture:
        // the picture is not cut by the button's edges, and the frame does
        // not spread over the column.
        const QRect picture = b->GetImageLabel()->geometry();
        EXPECT_TRUE(b->rect().contains(picture)) << picture.x() << "," << picture.y() << " in " << b->width() << "x"
                                                 << b->height();
        // Holds only if the layout does not stretch the button, since a stretched one would be
        // larger than its hint.
        EXPECT_EQ(b->size(), b->sizeHint());
        // The picture's 20 and a margin of 2 above and below, each scaled on its own for the
        // screen.
        EXPECT_GE(b->height(), UIScaled(20) + 2 * UIScaled(2));
    }
}

// Follows the colour and opacity controls through one long session, so the order matters: an edit
// without a tool is a request, a tool sets its own values, unchecking brings the earlier ones
// back, and what the user sets with a tool active stays for the tools after it. The counts of the
// spies run through the whole test.
TEST_F(AnnotationsPanelTest, ToolsPresetTheirPropertiesWithoutRequests)
{
    Open("100 0 R", Threads());
    PDFAnnotationsPanel& panel = Panel();
    QSignalSpy colour(&panel, &PDFAnnotationsPanel::ColorChanged);
    QSignalSpy opacity(&panel, &PDFAnnotationsPanel::OpacityChanged);
    QSignalSpy underline(&panel, &PDFAnnotationsPanel::UnderlineToolActivated);
    panel.GetOpacitySpinBox()->setValue(50);
    ASSERT_EQ(opacity.count(), 1) << "no tool: the edit is a request";
    // Each tool shows the colour and opacity the library gives its kind.
    struct Preset {
        int tool, modeTool;
        bool useColor;
        QColor color;
        int opacity;
    };
    const Preset presets[] = {
        {PDFAnnotationsPanel::HighlightTool, 5, true, QColor(255, 255, 0), 20},
        {PDFAnnotationsPanel::StickyNoteTool, 2, false, QColor(), 100},
        {PDFAnnotationsPanel::SquigglyTool, 7, true, QColor(255, 0, 0), 80},
        {PDFAnnotationsPanel::CaretTool, 9, true, QColor(0, 0, 255), 100},
        {PDFAnnotationsPanel::StrikeOutTool, 8, true, QColor(0, 0, 0), 80},
        {PDFAnnotationsPanel::FileAttachmentTool, 10, false, QColor(), 100},
        {PDFAnnotationsPanel::UnderlineTool, 6, true, QColor(0, 0, 255), 80},
    };
    // The click asks for the tool and the following call answers as the controller would, with the
    // tool's number in the third place of the mode. Values are compared after both, and the colour
    // only where the tool uses one.
    for (const Preset& p : presets) {
        SCOPED_TRACE(p.tool);
        panel.GetToolButton(p.tool)->click();
        panel.OnInteractionModeChanged(InteractionMode{3, 0, p.modeTool, 0});
        EXPECT_EQ(panel.GetColorCheckBox()->isChecked(), p.useColor);
        if (p.useColor) {
            EXPECT_EQ(panel.GetColorButton()->GetColor(), p.color);
        }
        EXPECT_EQ(panel.GetOpacitySpinBox()->value(), p.opacity);
    }
    // The activation signal was watched from the start, and the underline button was clicked once
    // in the loop.
    EXPECT_EQ(underline.count(), 1);
    EXPECT_FALSE(panel.GetToolButton(PDFAnnotationsPanel::HighlightTool)->isChecked());
    // Unchecking the highlight gives back the value it replaced.
    panel.GetToolButton(PDFAnnotationsPanel::HighlightTool)->click();
    panel.OnInteractionModeChanged(InteractionMode{3, 0, 5, 0});
    panel.GetToolButton(PDFAnnotationsPanel::HighlightTool)->click();
    // The loop ended with the underline tool at 80; the highlight set 20, and its second click
    // unchecks it, so 80 must be back.
    EXPECT_EQ(panel.GetOpacitySpinBox()->value(), 80);
    panel.GetToolButton(PDFAnnotationsPanel::UnderlineTool)->click();
    panel.OnInteractionModeChanged(InteractionMode{3, 0, 6, 0});
    // These edits come while the underline tool is active. They count as the user's own choice for
    // later tools and send nothing: the colour spy stays at 0 and the opacity spy at the 1 from
    // the start.
    panel.GetColorButton()->SetColor(Qt::green);
    panel.GetOpacitySpinBox()->setValue(30);
    EXPECT_EQ(colour.count(), 0) << "while a tool is active edits only preset";
    EXPECT_EQ(opacity.count(), 1);
    // Starts as true so that the false checked below must have been written by GetColor.
    bool noColor = true;
    EXPECT_EQ(panel.GetColor(&noColor), QColor(Qt::green));
    EXPECT_FALSE(noColor);
    // What the user set wins over every later tool's own values.
    panel.GetToolButton(PDFAnnotationsPanel::HighlightTool)->click();
    panel.OnInteractionModeChanged(InteractionMode{3, 0, 5, 0});
    // On its own the highlight would show yellow and 20, as in the table above; the user's green
    // and 30 stand instead.
    EXPECT_EQ(panel.GetColorButton()->GetColor(), QColor(Qt::green));
    EXPECT_EQ(panel.GetOpacitySpinBox()->value(), 30);
    panel.GetToolButton(PDFAnnotationsPanel::StickyNoteTool)->click();
    panel.OnInteractionModeChanged(InteractionMode{3, 0, 2, 0});
    EXPECT_TRUE(panel.GetColorCheckBox()->isChecked()) << "a note in the user's colour, not without one";
    EXPECT_EQ(panel.GetColorButton()->GetColor(), QColor(Qt::green));
    panel.OnInteractionModeChanged(InteractionMode{3, 0, 4, 0});
    EXPECT_FALSE(panel.GetColorCheckBox()->isEnabled()) << "the stamp tool has no properties";
    // Back from the stamp tool, the note's controls must return with their icon page.
    panel.OnInteractionModeChanged(InteractionMode{3, 0, 2, 0});
    EXPECT_EQ(panel.GetIconPage(), 1);
    EXPECT_EQ(panel.GetStickyNoteIconName(), QStringLiteral("Note"));
}

// Which property controls each interaction mode and each selected kind of
// annotation enables; a placed annotation (tool 1) unchecks the tools and
// leaves the controls, an open dialog (tool 0) resets them, and a busy
// document disables the whole panel.
TEST_F(AnnotationsPanelTest, ModesAndSelectionsEnableTheirPropertiesOnly)
{
    // Three roots: the plain note, a caret at opacity 0.6 and a note at 0.4 whose icon name is not
    // in the panel's list.
    Open("100 0 R 106 0 R 107 0 R",
         {{100, Threads().at(100)},
          {106, "<< /Type /Annot /Subtype /Caret /Rect [40 40 60 60] /P 10 0 R /NM (c1) /CA 0.6 /C [1 0 0] >>"},
          {107, "<< " + kNote + " /NM (n2) /Name /NoSuchIcon /CA 0.4 >>"}});
    PDFAnnotationsPanel& panel = Panel();
    struct State {
        int page;
        bool label, colour, opacity;
    };
    // Gathers the icon page and which of the label, colour and opacity controls are enabled, so
    // that modes and selections are checked by the same four values.
    const auto now = [&] {
        return State{panel.GetIconPage(), panel.GetIconLabel()->isEnabled(), panel.GetColorCheckBox()->isEnabled(),
                     panel.GetOpacitySpinBox()->isEnabled()};
    };
    // Gives the one checked tool, -1 if there is none and -2 if there are two or more. As -2
    // matches no row, a second button left checked fails the test.
    const auto checkedTool = [&] {
        int checked = -1;
        for (int t = 0; t < PDFAnnotationsPanel::ToolCount; ++t)
            if (panel.GetToolButton(t)->isChecked()) checked = checked == -1 ? t : -2;
        return checked;
    };
    struct ModeCase {
        int tool;  // of an annotation-tool mode
        State expected;
        int checked;  // the one tool button checked, -1 for none
    };
    // The rows build on each other and must keep their order. The row for tool 1 expects page 2
    // because the attachment tool before it left that page, and the row for tool 0 shows that
    // those controls are then reset.
    const ModeCase modes[] = {
        {2, {1, true, true, true}, PDFAnnotationsPanel::StickyNoteTool},
        {4, {0, false, false, false}, PDFAnnotationsPanel::StampTool},
        {6, {0, false, true, true}, PDFAnnotationsPanel::UnderlineTool},
        {10, {2, true, true, true}, PDFAnnotationsPanel::FileAttachmentTool},
        {1, {2, true, true, true}, -1},  // placed: as they were
        {0, {0, false, false, false}, -1},
        {9, {0, false, false, false}, PDFAnnotationsPanel::CaretTool},
    };
    for (const ModeCase& m : modes) {
        SCOPED_TRACE(m.tool);
        panel.OnInteractionModeChanged(InteractionMode{3, 0, m.tool, 0});
        const State s = now();
        EXPECT_EQ(s.page, m.expected.page);
        EXPECT_EQ(s.label, m.expected.label);
        EXPECT_EQ(s.colour, m.expected.colour);
        EXPECT_EQ(s.opacity, m.expected.opacity);
        EXPECT_EQ(checkedTool(), m.checked);
        EXPECT_TRUE(panel.isEnabled());
    }
    // Only the fourth value differs between the two modes, so it alone turns the panel off and on
    // again.
    panel.OnInteractionModeChanged(InteractionMode{2, 0, 0, 1});
    EXPECT_FALSE(panel.isEnabled());
    panel.OnInteractionModeChanged(InteractionMode{2, 0, 0, 0});
    EXPECT_TRUE(panel.isEnabled());

    // Selections: a caret shows its opacity with every control disabled; a
    // note whose icon is none of the list leaves the list on its item.
    AnnotationPtr caret, note;
    for (const CommentsBranchWidget* thread : Tree()->GetThreads()) {
        const AnnotationPtr a = Comment(thread)->GetAnnotation();
        if (a && a->GetType() == Caret) caret = a;
        if (a && a->GetName() == QStringLiteral("n2")) note = a;
    }
    ASSERT_TRUE(caret && note);
    QSignalSpy opacity(&panel, &PDFAnnotationsPanel::OpacityChanged);
    QSignalSpy icon(&panel, &PDFAnnotationsPanel::StickyNoteIconNameChanged);
    // Puts the list on an item that is neither of the selected notes' icons, so that an unwanted
    // change would show. The setting may itself send a signal, which is why the spy is cleared
    // afterwards.
    panel.GetStickyNoteIconCombo()->setCurrentText(QStringLiteral("Key"));
    icon.clear();
    panel.OnCurrentAnnotationChanged(caret);
    State s = now();
    EXPECT_EQ(s.page, 0);
    EXPECT_FALSE(s.label || s.colour || s.opacity);
    EXPECT_FALSE(panel.GetColorButton()->isEnabled());
    // The caret's 0.6 is shown as 60 percent although its spin box cannot be used; the note's 0.4
    // becomes 40 in the same way.
    EXPECT_EQ(panel.GetOpacitySpinBox()->value(), 60);
    panel.OnCurrentAnnotationChanged(note);
    s = now();
    EXPECT_EQ(s.page, 1);
    EXPECT_TRUE(s.label && s.colour && s.opacity);
    EXPECT_EQ(panel.GetStickyNoteIconName(), QStringLiteral("Key"));
    EXPECT_EQ(panel.GetOpacitySpinBox()->value(), 40);
    EXPECT_EQ(opacity.count(), 0) << "showing a selection requests nothing";
    EXPECT_EQ(icon.count(), 0);
}

// A changed comment becomes the current one: it alone is marked, and the
// next annotation selected takes the mark from it.
TEST_F(AnnotationsPanelTest, AChangedCommentIsCurrentUntilAnotherAnnotationIsSelected)
{
    Open("100 0 R 102 0 R", Threads());
    PDFAnnotationsPanel& panel = Panel();
    ASSERT_EQ(Tree()->GetThreads().size(), 2);
    CommentWidget* note = Comment(Tree()->GetThreads()[0]);
    CommentWidget* highlight = Comment(Tree()->GetThreads()[1]);
    // Two starting points, since the mark must go to the changed comment both when there is no
    // mark to take away and when the note holds it. Selecting null clears the selection, which
    // also undoes the end of the first round.
    for (const bool selectedBefore : {false, true}) {
        SCOPED_TRACE(selectedBefore ? "the note selected before" : "nothing selected before");
        panel.OnCurrentAnnotationChanged(selectedBefore ? note->GetAnnotation() : nullptr);
        highlight->GetAnnotation()->SetAnnotationContent(QStringLiteral("changed"));
        panel.OnAnnotationCommentChanged(highlight->GetAnnotation());
        EXPECT_TRUE(highlight->IsSelected());
        EXPECT_FALSE(note->IsSelected());
        EXPECT_EQ(Tree()->GetCurrentComment(), highlight);
        // The current comment came from a change and not from a selection, yet the tree must
        // remember it as the one to unmark.
        panel.OnCurrentAnnotationChanged(note->GetAnnotation());
        EXPECT_TRUE(note->IsSelected());
        EXPECT_FALSE(highlight->IsSelected()) << "two comments marked";
    }
}

// A selection on the page, and every report that changes the threads, scroll
// the panel to its comments when they lie below what it shows.
TEST_F(AnnotationsPanelTest, SelectionsAndThreadReportsBringTheCommentsIntoView)
{
    Open("100 0 R 102 0 R", Threads());
    // A panel of its own, lower than its contents.
    PDFAnnotationsPanel panel(nullptr);
    panel.resize(400, 250);
    panel.show();
    // The panel builds a comment tree of its own for the view, separate from the one in the
    // window's panel, so it has to be filled to its end here.
    panel.SetMainDocView(view.get());
    ASSERT_NE(panel.GetCommentTree(), nullptr);
    panel.GetCommentTree()->FinishFilling();
    QCoreApplication::processEvents();
    // Searches the direct children only: the comment tree has a scroll area too, and a full search
    // could return that one.
    auto* frame = panel.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(frame, nullptr);
    ASSERT_GT(frame->verticalScrollBar()->maximum(), 0) << "the panel must be taller than its frame";
    ASSERT_EQ(panel.GetCommentTree()->GetThreads().size(), 2);
    const AnnotationPtr note = Comment(panel.GetCommentTree()->GetThreads()[0])->GetAnnotation();
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"selection", [&] { panel.OnCurrentAnnotationChanged(note); }},
        {"comment", [&] { panel.OnAnnotationCommentChanged(note); }},
        {"review state", [&] { panel.OnAnnotationStateSet(note); }},
        {"marked state", [&] { panel.OnAnnotationMarkedStateSet(note); }},
    };
    for (const auto& [what, report] : cases) {
        // Each report starts from the top, so it has to scroll by itself and cannot profit from
        // the case before.
        frame->verticalScrollBar()->setValue(0);
        report();
        // The panel may scroll only once pending events have run, so the value is read after them.
        QCoreApplication::processEvents();
        EXPECT_GT(frame->verticalScrollBar()->value(), 0) << what;
    }
}

// A selected drawn annotation shows its colour (ticked, in its colour) and
// its opacity, the controls enabled, as the text markups do; showing them
// requests nothing.
TEST_F(AnnotationsPanelTest, DrawnKindsShowTheirColourAndOpacity)
{
    // Object references shared by all the drawn kinds. The square also has a yellow fill in IC,
    // which must not be mistaken for its colour in C, and the last circle has neither colour nor
    // opacity.
    const std::string p = " /P 10 0 R ";
    Open("200 0 R 201 0 R 202 0 R 203 0 R 204 0 R 205 0 R 206 0 R 207 0 R",
         {{200, "<< /Type /Annot /Subtype /Circle /Rect [10 10 90 90] /NM (circle) /C [1 0 0] /CA 0.5" + p + ">>"},
          {201, "<< /Type /Annot /Subtype /Square /Rect [100 10 190 90] /NM (square) /C [0 0 1] /IC [1 1 0]" + p + ">>"},
          {202, "<< /Type /Annot /Subtype /Line /Rect [10 100 90 120] /L [12 110 88 110] /NM (line) /C [0 1 0]" + p +
                    ">>"},
          {203, "<< /Type /Annot /Subtype /Polygon /Rect [100 100 190 190] /Vertices [100 100 190 100 150 190] "
                "/NM (polygon) /C [1 0 1] /CA 0.25" + p + ">>"},
          {204, "<< /Type /Annot /Subtype /PolyLine /Rect [10 200 90 290] /Vertices [10 200 50 290 90 200] "
                "/NM (polyline) /C [0 1 1]" + p + ">>"},
          {205, "<< /Type /Annot /Subtype /Ink /Rect [100 200 190 290] /InkList [[100 200 150 290 190 200]] /NM (ink) "
                "/C [1 0.5 0]" + p + ">>"},
          {206, "<< /Type /Annot /Subtype /FreeText /Rect [10 300 190 340] /DA (/Helv 12 Tf 0 g) /NM (free) "
                "/C [0.5 0.5 1] /Contents (text)" + p + ">>"},
          {207, "<< /Type /Annot /Subtype /Circle /Rect [200 10 290 90] /NM (plain)" + p + ">>"}});
    PDFAnnotationsPanel& panel = Panel();
    // The kinds are looked up by name, so the table below does not depend on the order of the
    // threads. A kind that got no thread leaves a null pointer, which the loop rejects.
    std::map<QString, AnnotationPtr> byName;
    for (const CommentsBranchWidget* thread : Tree()->GetThreads())
        if (const AnnotationPtr a = Comment(thread)->GetAnnotation()) byName[a->GetName()] = a;
    struct KindCase {
        const char* name;
        bool coloured;
        QColor colour;
        int opacity;
    };
    // The values follow from the file: C holds parts from 0 to 1, so 1 becomes 255 and 0.5 about
    // 128, and CA 0.25 becomes 25. Without CA the opacity is the full 100; without C the colour
    // box stays unticked.
    const KindCase kinds[] = {
        {"circle", true, QColor(255, 0, 0), 50},  {"square", true, QColor(0, 0, 255), 100},
        {"line", true, QColor(0, 255, 0), 100},   {"polygon", true, QColor(255, 0, 255), 25},
        {"polyline", true, QColor(0, 255, 255), 100}, {"ink", true, QColor(255, 128, 0), 100},
        {"free", true, QColor(128, 128, 255), 100},   {"plain", false, QColor(), 100},
    };
    QSignalSpy colour(&panel, &PDFAnnotationsPanel::ColorChanged);
    QSignalSpy opacity(&panel, &PDFAnnotationsPanel::OpacityChanged);
    for (const KindCase& k : kinds) {
        SCOPED_TRACE(k.name);
        const AnnotationPtr a = byName[QString::fromLatin1(k.name)];
        ASSERT_TRUE(a);
        // Each starts from another colour, shown unticked.
        panel.SetColor(true, QColor(10, 20, 30));
        panel.OnCurrentAnnotationChanged(a);
        EXPECT_TRUE(panel.GetColorCheckBox()->isEnabled());
        EXPECT_EQ(panel.GetColorCheckBox()->isChecked(), k.coloured);
        // The colour button follows the tick: the plain circle leaves the box enabled, so a colour
        // can be given, but the button off.
        EXPECT_EQ(panel.GetColorButton()->isEnabled(), k.coloured);
        if (k.coloured) {
            const QColor c = panel.GetColorButton()->GetColor();
            // Half of 255 is 127.5, which may be rounded either way, so a difference of one is
            // allowed.
            EXPECT_NEAR(c.red(), k.colour.red(), 1);
            EXPECT_NEAR(c.green(), k.colour.green(), 1);
            EXPECT_NEAR(c.blue(), k.colour.blue(), 1);
        }
        EXPECT_TRUE(panel.GetOpacitySpinBox()->isEnabled());
        EXPECT_EQ(panel.GetOpacitySpinBox()->value(), k.opacity);
        EXPECT_EQ(panel.GetIconPage(), 0);
    }
    EXPECT_EQ(colour.count(), 0) << "showing a selection requests nothing";
    EXPECT_EQ(opacity.count(), 0);
}

// ---------------------------------------------------------------- features

using FeaturesPanelTest = Tavro::Test::DocumentFixture;

// Builds a content folder for the dark theme and reads it through the panel. The four banners each
// try one thing: a picture path that leaves the folder together with a file link, a missing
// picture, a script link, and a banner with nothing wrong.
TEST_F(FeaturesPanelTest, CellsKeepPicturesInsideTheirFolderAndOpenOnlyWebLinks)
{
    const fs::path content = Files() / "web";
    const fs::path folder = content / "sidePanel" / "D";
    fs::create_directories(folder);
    // The file really exists one level above the theme's folder. A path taken over as written
    // would therefore reach it, and the check on the picture's path would show that.
    ASSERT_TRUE(Tavro::Test::WriteFile(content / "sidePanel" / "secret.png", "no"));
    ASSERT_TRUE(Tavro::Test::WriteFile(
        folder / "content.xml",
        "<content>"
        "<banner><title>&lt;b&gt;One</title><description>d1</description><img>../secret.png</img>"
        "<url>file:///etc/passwd</url></banner>"
        "<banner><title>Two</title><description>d2</description><url>https://example.org/</url></banner>"
        "<banner><title>Three</title><description>d3</description><img>p.png</img><url>javascript:alert(1)</url></banner>"
        "<banner><title>Four</title><description>d4</description><img>q.png</img><url>https://example.org/4</url></banner>"
        "</content>"));
    // Folder and theme must be set before the panel is made, because they decide which content it
    // reads.
    ResDownloader::SetContentFolder(Q(content));
    CommonUIOptions::GetInstance().SetUITheme(UITheme::Dark);
    // Stands in for the desktop during the test and keeps the links that were opened, so no
    // browser starts and the list can be compared at the end.
    DesktopUrlRecorder recorder;
    {
        ProFeaturesDescriptionPanel panel(nullptr);
        // The content arrives through the event loop, hence the wait. Three cells come from four
        // banners, as the second has no picture, so cell 1 is the banner titled Three.
        ASSERT_TRUE(WaitFor([&] { return panel.GetCells().size() == 3; }));
        const auto& cells = panel.GetCells();
        // The XML escapes are resolved to a literal tag in the title; the labels checked below
        // show it as plain text instead of bold.
        EXPECT_EQ(cells[0]->GetEntry().title, QStringLiteral("<b>One"));
        EXPECT_EQ(cells[0]->GetEntry().picture, Q(folder / "secret.png")) << "the bare name, inside the folder";
        EXPECT_EQ(cells[1]->GetEntry().title, QStringLiteral("Three"));
        for (QLabel* label : cells[0]->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // All three buttons are clicked, and just the link of the fourth banner may reach the
        // recorder: the file and script links are refused.
        for (auto* cell : cells) cell->GetLearnMoreButton()->click();
    }
    ResDownloader::SetContentFolder(QString());
    EXPECT_EQ(recorder.GetOpened(), QList<QUrl>{QUrl(QStringLiteral("https://example.org/4"))});
}

// Announcements fill the entries of their own theme only: another content's
// is ignored, the theme not shown keeps its cells for a later switch, a new
// announcement replaces a theme's entries, and an unreadable file leaves the
// theme without cells. A banner without one of its four parts is skipped.
TEST_F(FeaturesPanelTest, AnnouncementsFillTheirThemesEntries)
{
    ResDownloader::SetContentFolder(QString());
    CommonUIOptions::GetInstance().SetUITheme(UITheme::Dark);
    // Writes one banner; with the flag off it lacks its picture and so must be skipped, as the
    // banner titled B is.
    const auto banner = [](const char* title, bool img) {
        return std::string("<banner><title>") + title + "</title><description>d</description>" +
               (img ? "<img>p.png</img>" : "") + "<url>https://example.org/</url></banner>";
    };
    const fs::path dark = Files() / "dark" / "content.xml", light = Files() / "light" / "content.xml",
                   later = Files() / "later" / "content.xml", broken = Files() / "broken" / "content.xml";
    for (const fs::path& f : {dark, light, later, broken}) fs::create_directories(f.parent_path());
    ASSERT_TRUE(Tavro::Test::WriteFile(dark, "<content>" + banner("A", true) + banner("B", false) + banner("C", true) + "</content>"));
    ASSERT_TRUE(Tavro::Test::WriteFile(light, "<content>" + banner("L1", true) + banner("Λέξη كلمة", true) + "</content>"));
    ASSERT_TRUE(Tavro::Test::WriteFile(later, "<content>" + banner("D", true) + "</content>"));
    // Breaks off in the middle of a banner, so the file cannot be read as XML.
    ASSERT_TRUE(Tavro::Test::WriteFile(broken, "<content><banner><title>E</title>"));
    ProFeaturesDescriptionPanel panel(nullptr);
    const auto titles = [&] {
        QStringList out;
        for (const auto* cell : panel.GetCells()) out << cell->GetEntry().title;
        return out;
    };
    // The steps share one panel and run in order. The light content arrives while dark is shown,
    // so nothing appears yet; dark then shows A and C, is replaced by D alone and is emptied by
    // the broken file. What remains at the end is the light content, kept but not yet seen.
    const struct {
        const char* what;
        UITheme theme;
        const char* name;
        fs::path file;
        QStringList shown;
    } steps[] = {
        {"another content", UITheme::Dark, "toolbar", dark, {}},
        {"the theme not shown", UITheme::Light, "sidePanel", light, {}},
        {"the theme shown", UITheme::Dark, "sidePanel", dark, {"A", "C"}},
        {"again, replaced", UITheme::Dark, "sidePanel", later, {"D"}},
        {"an unreadable file", UITheme::Dark, "sidePanel", broken, {}},
    };
    for (const auto& step : steps) {
        panel.OnResDownloaderResourcesUpdated(step.theme, QString::fromLatin1(step.name), Q(step.file));
        EXPECT_EQ(titles(), step.shown) << step.what;
    }
    // The option and the panel are both switched, and the titles from the second step appear with
    // no new announcement.
    CommonUIOptions::GetInstance().SetUITheme(UITheme::Light);
    panel.SetUITheme(UITheme::Light);
    // Titles of other scripts come through as written.
    EXPECT_EQ(titles(), (QStringList{"L1", "Λέξη كلمة"}));
    // The picture's name is resolved against the folder of the announced file, here the light one.
    EXPECT_EQ(panel.GetCells()[0]->GetEntry().picture, Q(light.parent_path() / "p.png"));
    CommonUIOptions::GetInstance().SetUITheme(UITheme::Dark);
    panel.SetUITheme(UITheme::Dark);
    // Dark stays empty: the broken file replaced its entries, and the earlier ones do not come
    // back with the switch.
    EXPECT_TRUE(titles().isEmpty());
}

}  // namespace

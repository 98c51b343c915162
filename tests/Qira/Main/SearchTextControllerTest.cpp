// Find-next in the window: Ctrl+F focuses the search box, Return and F3 go
// from hit to hit bringing each page into view, the highlight is the hit's
// box, a pass that found nothing more says "No matches found." and starts
// over; a request while a search runs is ignored, and a view destroyed
// mid-search waits for its thread.
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "Conversion/TextDocumentFixture.h"
#include "Qira/Actions/ActionManager.h"
#include "Qira/Conversion/ClipboardConversion.h"
#include "Qira/Conversion/ConversionSelection.h"
#include "Qira/Conversion/ConversionSelectionController.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Main/SearchTextController.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/FooterToolBar.h"
#include "Qira/Widgets/MainTabWidget.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Widgets/SearchBox.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace {

using namespace Corvane::Qira;

// Drives the text search of a document view from the request to its visible result: the hit's
// page, its highlight, the messages and the list of recent searches. Each test makes a small PDF
// with one text per page, so that a page number tells which hit was found. A search runs in its
// own thread and reports its end by a signal; Done wraps a request and waits for that signal.
// Where a test needs a search caught midway, it holds the document's conversion lock, which keeps
// the thread from getting on. Dialog texts are collected in the fixture instead of being shown.
class SearchTextControllerTest : public Tavro::Test::TextDocumentFixture {
protected:
    void SetUp() override
    {
        TextDocumentFixture::SetUp();
        InitScreenMetrics();
        InfoMessageDialog::SetDisplay([this](const QString& text, QWidget*) { messages << text; });
        ErrorMessageDialog::SetDisplay([this](const QString& text, QWidget*) { errors << text; });
    }
    void TearDown() override
    {
        // The display functions set in SetUp hold this fixture's address, so they are taken back
        // before the fixture goes.
        InfoMessageDialog::SetDisplay({});
        ErrorMessageDialog::SetDisplay({});
        ActionManager::DestroyInstance();
        MainUIOptions::ReleaseInstance();
        TextDocumentFixture::TearDown();
    }
    // Page numbers count from 1: the text at index 1 is on page 2. The caller sees to the view's
    // end, by a window's tab, a unique_ptr or a delete.
    MainDocView* MakeView(const std::vector<std::string>& pages)
    {
        auto* doc = new PdfDocument(Put("doc.pdf", Tavro::Test::MakeTextPdf(pages)), QString(), nullptr);
        return MainDocView::Create(doc, nullptr, nullptr);
    }
    // The view as the window's current tab, the window shown and active; the
    // search commands are enabled as the controller enables them.
    static bool ShowInWindow(MainWindow& window, MainDocView* view)
    {
        window.GetMainTabWidget()->AddTab(QStringLiteral("doc.pdf"), view);
        view->Initialize();
        window.SetMainDocView(view);
        ActionManager::GetInstance()->SetView(view);
        ActionManager::GetInstance()->SetInteractionMode(view->GetInteractionMode());
        window.resize(900, 600);
        window.show();
        window.activateWindow();
        // Keyboard focus exists only in an active window, so a false here makes the focus and key
        // checks of the caller pointless.
        return QTest::qWaitForWindowActive(&window);
    }
    // Waits for the end of the search that request starts.
    static bool Done(SearchTextController& c, const std::function<void()>& request)
    {
        // The spy comes before the request, so that a search which ends inside the call is
        // recorded too.
        QSignalSpy done(&c, &SearchTextController::SearchingSessionDone);
        request();
        // wait() counts only signals that arrive after it is called; without the look at count()
        // first, a search already done would cost the full minute and fail.
        return done.count() > 0 || done.wait(60000);
    }

    // What the information and error dialogs would have shown, in order, since the start of the
    // test.
    QStringList messages, errors;
};

TEST_F(SearchTextControllerTest, ReturnAndF3CycleThroughTheHitsOfTheWindowsView)
{
    // Opened first, so that the searches below run with the log being written; the end of the test
    // reads it.
    MessagesLogger::GetInstance()->Open();
    MainWindow window;
    // "cat" is on pages 2 and 5 only, so one pass is two hits and then the message.
    MainDocView* view = MakeView({"dog", "a cat", "dog", "dog", "cat", "dog"});
    ASSERT_TRUE(ShowInWindow(window, view));
    SearchTextController& c = *view->GetSearchTextController();
    SearchTextWidget* box = window.GetFooterToolBar()->GetSearchBox();
    QLineEdit* edit = box->GetLineEdit();

    QCoreApplication::processEvents();
    EXPECT_FALSE(edit->hasFocus()) << "the document keeps the first focus, "
                                   << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // Sent to the window, not to the box: the shortcut has to move the focus.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("cat"));
    ASSERT_TRUE(Done(c, [&] { QTest::keyClick(edit, Qt::Key_Return); }));
    EXPECT_EQ(c.GetHitPageNo(), 2u);
    EXPECT_TRUE(view->GetVisiblePages().contains(2));
    // "a cat": the hit starts after "a " (Helvetica 12 pt: 10 pt on).
    const QRectF first = view->GetPageItem(2)->GetSearchHighlight();
    // The highlight is in pixels; divided by this it can be compared with widths in points.
    const double ppp = BasicPageItem::PixelsPerPoint();
    // In Helvetica "a " is 0.556 + 0.278 em, 10 pt at 12 pt, so a text line starting at 72 pt puts
    // the hit at 82.
    EXPECT_NEAR(first.left() / ppp, 82, 1.5);
    // "cat" is 0.500 + 0.556 + 0.278 em, which is 16 pt at this size.
    EXPECT_NEAR(first.width() / ppp, 16, 1.5);
    EXPECT_TRUE(edit->hasFocus()) << "the box has the focus back";
    EXPECT_EQ(MainUIOptions::GetInstance()->GetRecentSearches().value(0), QStringLiteral("cat"));

    ASSERT_TRUE(Done(c, [&] { QTest::keyClick(&window, Qt::Key_F3); }));
    EXPECT_EQ(c.GetHitPageNo(), 5u);
    EXPECT_TRUE(view->GetVisiblePages().contains(5));
    EXPECT_FALSE(view->GetVisiblePages().contains(2));
    // The old page must lose its highlight when the hit moves on, or two hits would be shown.
    EXPECT_TRUE(view->GetPageItem(2)->GetSearchHighlight().isEmpty());
    EXPECT_FALSE(view->GetPageItem(5)->GetSearchHighlight().isEmpty());
    EXPECT_TRUE(messages.isEmpty());

    // Page 5 held the last "cat": this request ends the pass, gives the message and leaves no hit,
    // shown as page 0.
    ASSERT_TRUE(Done(c, [&] { QTest::keyClick(&window, Qt::Key_F3); }));
    EXPECT_EQ(messages, QStringList{QStringLiteral("No matches found.")});
    EXPECT_EQ(c.GetHitPageNo(), 0u);
    EXPECT_TRUE(view->GetPageItem(5)->GetSearchHighlight().isEmpty());

    ASSERT_TRUE(Done(c, [&] { QTest::keyClick(&window, Qt::Key_F3); }));
    EXPECT_EQ(c.GetHitPageNo(), 2u) << "the next pass starts over";
    EXPECT_TRUE(view->GetVisiblePages().contains(2));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(view->GetInteractionMode().busy, 0);

    // What the user searches for stays out of the log.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("quokka"));
    ASSERT_TRUE(Done(c, [&] { QTest::keyClick(edit, Qt::Key_Return); }));
    // The second message is for "quokka", which is on no page; the first came from the end of the
    // "cat" pass.
    EXPECT_EQ(messages.size(), 2);
    const QString logPath = MessagesLogger::GetPath();
    // The logger is closed before its file is read; its path was taken while it was still open.
    MessagesLogger::DestroyInstance();
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // An empty log would pass the next check without proving anything.
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains("quokka"));
}

// As the user meets it: searches of earlier sessions fill the drop-down, and
// the keys come through the window, not straight to the box.
TEST_F(SearchTextControllerTest, ReturnSearchesWithRecentSearchesInTheDropDown)
{
    // No entries, entries without the typed word, and the typed word as a later entry: none of
    // them may change what is typed or take the Return for itself.
    for (const QStringList& recent : {QStringList{}, QStringList{QStringLiteral("dog"), QStringLiteral("bird")},
                                      QStringList{QStringLiteral("bird"), QStringLiteral("cat")}}) {
        // Set before the window is made, as entries left by an earlier session would be.
        MainUIOptions::GetInstance()->SetRecentSearches(recent);
        MainWindow window;
        MainDocView* view = MakeView({"dog", "a cat"});
        ASSERT_TRUE(ShowInWindow(window, view));
        SearchTextController& c = *view->GetSearchTextController();
        QLineEdit* edit = window.GetFooterToolBar()->GetSearchBox()->GetLineEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        ASSERT_TRUE(edit->hasFocus());
        // The window passes each key to the widget with the focus, which is why the click on the
        // box comes first.
        for (const char ch : {'c', 'a', 't'}) QTest::keyClick(window.windowHandle(), ch);
        ASSERT_EQ(edit->text(), QStringLiteral("cat"));
        ASSERT_TRUE(Done(c, [&] { QTest::keyClick(window.windowHandle(), Qt::Key_Return); })) << recent.join(',').toStdString();
        EXPECT_EQ(c.GetHitPageNo(), 2u) << recent.join(',').toStdString();
        EXPECT_EQ(edit->text(), QStringLiteral("cat"));
        // Only page 2 has the word, so a second search from the same key would have ended the pass
        // with a message.
        EXPECT_TRUE(messages.isEmpty()) << "one Return searches once";
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(SearchTextControllerTest, RequestsWhileASearchRunsAreIgnoredAndRecentSearchesKeepTen)
{
    MainDocView* view = MakeView({"one", "two", "three"});
    view->resize(600, 400);
    view->show();
    view->Initialize();
    SearchTextController& c = *view->GetSearchTextController();
    {
        // The search thread waits for the conversion lock held here.
        auto lock = view->GetDocument()->LockMorx();
        // The call returns although the thread cannot get on, so the state of a running search can
        // be checked without a race.
        c.SearchNext(QStringLiteral("three"));
        ASSERT_TRUE(c.IsSearching());
        EXPECT_EQ(view->GetInteractionMode().busy, 1);
        c.SearchNext(QStringLiteral("two"));  // returns at once
    }
    QSignalSpy done(&c, &SearchTextController::SearchingSessionDone);
    ASSERT_TRUE(done.wait(60000));
    // Had the second request counted, the hit would be on page 2 and "two" would be among the
    // recent searches.
    EXPECT_EQ(c.GetHitPageNo(), 3u);
    EXPECT_EQ(MainUIOptions::GetInstance()->GetRecentSearches(), QStringList{QStringLiteral("three")});

    // None of these words is in the document, but a search without a hit is remembered as well.
    // With "three" that makes thirteen different texts, more than the list keeps.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(Done(c, [&] { c.SearchNext(QStringLiteral("w%1").arg(i)); }));
    // A repeated text moves to the front instead of being entered twice.
    ASSERT_TRUE(Done(c, [&] { c.SearchNext(QStringLiteral("w5")); }));
    const QStringList recent = MainUIOptions::GetInstance()->GetRecentSearches();
    EXPECT_EQ(recent.size(), kMaxRecentEntries);
    EXPECT_EQ(recent.value(0), QStringLiteral("w5"));
    EXPECT_EQ(recent.count(QStringLiteral("w5")), 1);

    // A search from another tool ends in the view's default tool, idle.
    for (const InteractionMode from : {InteractionMode{3, 0, 2, 0}, InteractionMode{2, 0, 0, 0}}) {
        view->SetInteractionMode(from);
        // Asked after the starting mode is set, so the expected tool follows the view's state at
        // the time of the search.
        const InteractionMode home = view->IsHandToolBase() ? InteractionMode{2, 0, 0, 0} : InteractionMode{1, 0, 0, 0};
        ASSERT_TRUE(Done(c, [&] { c.SearchNext(QStringLiteral("one")); }));
        EXPECT_EQ(view->GetInteractionMode(), home) << from.kind;
    }
    delete view;
}

// A press of the area-selection tool leaves the shown hit: its highlight
// goes and the next search of the same text starts afresh at that page.
TEST_F(SearchTextControllerTest, ASelectionPressEndsTheSearchSession)
{
    std::unique_ptr<MainDocView> view(MakeView({"dog", "a cat", "dog", "dog", "cat", "dog"}));
    view->resize(600, 400);
    view->show();
    view->Initialize();
    SearchTextController& c = *view->GetSearchTextController();
    ASSERT_TRUE(Done(c, [&] { c.SearchNext(QStringLiteral("cat")); }));
    ASSERT_EQ(c.GetHitPageNo(), 2u);
    // The press has to reach the selection controller with its own tool chosen.
    view->OnInteractionToolSelected();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    view->GetConversionSelectionController()->MousePress(&press);
    // The release completes the gesture, so that no half-made selection is left; by then no button
    // is held, hence NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    view->GetConversionSelectionController()->MouseRelease(&release);
    EXPECT_EQ(c.GetHitPageNo(), 0u);
    EXPECT_TRUE(view->GetPageItem(2)->GetSearchHighlight().isEmpty());
    ASSERT_TRUE(Done(c, [&] { c.SearchNext(QStringLiteral("cat")); }));
    // A session still going would have gone on to page 5.
    EXPECT_EQ(c.GetHitPageNo(), 2u) << "the search starts over";
}

// A copy changes what the conversion library has selected: the shown hit
// goes, and the next search starts from the beginning again.
TEST_F(SearchTextControllerTest, CopyingTheSelectionDropsTheShownHit)
{
    std::unique_ptr<MainDocView> view(MakeView({"dog", "a cat", "cat"}));
    view->resize(600, 400);
    view->show();
    view->Initialize();
    SearchTextController& c = *view->GetSearchTextController();
    ASSERT_TRUE(Done(c, [&] { c.SearchNext(QStringLiteral("cat")); }));
    ASSERT_EQ(c.GetHitPageNo(), 2u);
    ASSERT_FALSE(view->GetPageItem(2)->GetSearchHighlight().isEmpty());

    // Gives the copy something to convert.
    view->GetDocument()->GetConversionSelection()->SelectPage(1);
    ConversionController& copy = *view->GetConversionController();
    ASSERT_TRUE(copy.StartConversion(std::make_unique<ClipboardConversionOperation>(true, false, false)));
    // Checked before any events are processed: the hit goes when the copy starts, not when it
    // ends.
    EXPECT_EQ(c.GetHitPageNo(), 0u);
    EXPECT_TRUE(view->GetPageItem(2)->GetSearchHighlight().isEmpty());
    // The conversion finishes through the event loop; the next search is asked for only when the
    // view is idle again.
    QTRY_VERIFY_WITH_TIMEOUT(!copy.IsConverting() && !view->GetInteractionMode().busy, 60000);

    ASSERT_TRUE(Done(c, [&] { c.SearchNext(QStringLiteral("cat")); }));
    // Going on from the old hit would have given page 3.
    EXPECT_EQ(c.GetHitPageNo(), 2u) << "the search starts over";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// A new text goes on from the page of the last hit; a cancelled search says
// nothing, clears the shown hit and leaves the next search working.
TEST_F(SearchTextControllerTest, ANewTextStartsAtTheLastHitAndACancelledSearchSaysNothing)
{
    std::unique_ptr<MainDocView> view(MakeView({"bird", "a cat", "x", "x", "cat", "bird"}));
    view->resize(600, 400);
    view->show();
    view->Initialize();
    SearchTextController& c = *view->GetSearchTextController();
    ASSERT_TRUE(Done(c, [&] { c.SearchNext(QStringLiteral("cat")); }));
    // The second search for the same text moves from page 2 to page 5, so that the next text has a
    // place to go on from.
    ASSERT_TRUE(Done(c, [&] { c.SearchNext(QStringLiteral("cat")); }));
    ASSERT_EQ(c.GetHitPageNo(), 5u);
    ASSERT_TRUE(Done(c, [&] { c.SearchNext(QStringLiteral("bird")); }));
    // "bird" is on pages 1 and 6; going on from page 5 finds the later one.
    EXPECT_EQ(c.GetHitPageNo(), 6u) << "not page 1";
    EXPECT_EQ(MainUIOptions::GetInstance()->GetRecentSearches().mid(0, 2),
              (QStringList{QStringLiteral("bird"), QStringLiteral("cat")}));

    QSignalSpy done(&c, &SearchTextController::SearchingSessionDone);
    {
        // With the lock held the search cannot end by itself before the abort is given.
        auto lock = view->GetDocument()->LockMorx();
        c.SearchNext(QStringLiteral("quokka"));
        ASSERT_TRUE(c.IsSearching());
        c.GetSearcher()->GetMonitor()->OnProcessAbort();
    }
    ASSERT_TRUE(done.count() > 0 || done.wait(60000));
    // "quokka" is on no page, so a search that ran to its end would have said so here.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(c.GetHitPageNo(), 0u);
    EXPECT_TRUE(view->GetPageItem(6)->GetSearchHighlight().isEmpty());
    EXPECT_EQ(view->GetInteractionMode().busy, 0);

    ASSERT_TRUE(Done(c, [&] { c.SearchNext(QStringLiteral("cat")); }));
    // Only some hit is asked for, page 2 or 5; where a search resumes after a cancel is left open.
    EXPECT_NE(c.GetHitPageNo(), 0u);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SearchTextControllerTest, DestroyingTheViewMidSearchWaitsForTheThread)
{
    // A view without a document searches nothing.
    std::unique_ptr<MainDocView> empty(MainDocView::Create(nullptr, nullptr, nullptr));
    empty->GetSearchTextController()->SearchNext(QStringLiteral("x"));
    EXPECT_FALSE(empty->GetSearchTextController()->IsSearching());

    MainDocView* view = MakeView({"one", "two", "three", "four"});
    view->Initialize();
    SearchTextController& c = *view->GetSearchTextController();
    // Atomic because the lambda below has no context object and so runs in the search thread,
    // while the test reads the flag in its own.
    std::atomic<bool> finished{false};
    {
        auto lock = view->GetDocument()->LockMorx();
        c.SearchNext(QStringLiteral("four"));
        ASSERT_TRUE(c.IsSearching());
        // Connected while the lock still holds the thread back, so that its end cannot be missed.
        QObject::connect(c.GetSearcher(), &QThread::finished, [&] { finished = true; });
    }
    delete view;
    // No events are processed after the delete, so the flag can be relied on only if the
    // destructor itself waited for the thread.
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(errors.isEmpty());
}

}  // namespace

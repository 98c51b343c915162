// The main controller with its window, offscreen: files of the command line
// and dropped ones become tabs (one per file however it is named), closing a
// tab ends its renderer thread, scripted openings (wrong password, failure,
// cancel) leave the tab lists as they were, the footer and its shortcuts
// move between pages, recent files survive a restart, themes paint the palette roles, and
// closing while a file opens ends cleanly.

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QStackedWidget>
#include <QThread>
#include <QUrl>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "Qira/AcroForms/acroformfielditem.h"
#include "Qira/AcroForms/choiceformfielditems.h"
#include "Qira/AcroForms/textformfielditem.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Annotations/annotationviewitem.h"
#include "Qira/Actions/ActionManager.h"
#include "Qira/Conversion/ClipboardConversion.h"
#include "Qira/Conversion/ConversionSelection.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Dialogs/AboutDialog.h"
#include "Qira/Dialogs/CommandDialogs.h"
#include "Qira/Dialogs/DocumentInformationDialog.h"
#include "Qira/Dialogs/GoToPageDialog.h"
#include "Qira/Dialogs/OptionsDialogs.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/DocumentPrompts.h"
#include "Qira/Main/MainController.h"
#include "Qira/Main/PrintController.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Main/UndoCommand.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Panels/AnnotationsPanel.h"
#include "Qira/Panels/AttachmentsPanel.h"
#include "Qira/Panels/BookmarksPanel.h"
#include "Qira/Panels/CommentThreads.h"
#include "Qira/Panels/DigitalSignaturesPanel.h"
#include "Qira/Panels/SidePanels.h"
#include "Qira/Panels/ThumbnailsPanel.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/BasicScrollArea.h"
#include "Qira/Widgets/FooterToolBar.h"
#include "Qira/Widgets/MainTabBar.h"
#include "Qira/Widgets/MainTabWidget.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Widgets/SearchBox.h"
#include "Qira/Widgets/StartPageWidget.h"
#include "Qira/Wrappers/DocumentActions.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Dialogs/DialogTestUtil.h"
#include "Wrappers/DocumentTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

class MainControllerTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        Tavro::Test::UseLargeTestScreen();
        // Error texts are collected instead of shown. Tests in which nothing may go wrong check at
        // their end that the list is empty.
        ErrorMessageDialog::SetDisplay([this](const QString& text, QWidget*) { shown << text; });
        SetOpenErrorPrompt([this](const QString& name, const Corvane::Bast::Errors&, bool) { failed << name; });
        SetPasswordPrompt([this](const QString&, bool again, QString& password) {
            // Each prompt notes its flag and takes the first answer left; an empty list declines.
            // With the answers "bad" and "dev" two prompts run, and promptedAgain becomes false,
            // true.
            ++asked;
            promptedAgain << again;
            if (answers.isEmpty()) return false;
            password = answers.takeFirst();
            return true;
        });
    }
    void TearDown() override
    {
        // The controller goes first, while the recorders and the option singletons it uses are
        // still in place. Anything reported during its destruction lands in the lists of this
        // fixture and opens no dialog.
        controller.reset();
        SetOpenFileNamesFunction({});
        SetGoToPageFunction({});
        QuestionMessageDialog::SetAsker({});
        SetPasswordPrompt({});
        SetOpenErrorPrompt({});
        ErrorMessageDialog::SetDisplay({});
        RecentFiles::DestroyInstance();
        MainUIOptions::ReleaseInstance();
        // The theme is shared by the whole process and some tests switch it. The palette test
        // counts on starting in Dark, as its first click must give Light.
        CommonUIOptions::GetInstance().SetUITheme(UITheme::Dark);
        DocumentFixture::TearDown();
    }
    MainController& Start()
    {
        // The assignment destroys an earlier controller after the new one has been built. A test
        // that starts twice therefore resets the pointer itself first, so that two controllers do
        // not exist together.
        controller = std::make_unique<MainController>();
        // As the program installs it: the keys the views take.
        QApplication::instance()->installEventFilter(controller.get());
        // A fixed size gives the pictures grabbed after separate starts the same dimensions.
        controller->GetMainWindow()->resize(1000, 700);
        QCoreApplication::processEvents();
        return *controller;
    }
    // Needs a live controller: the pointer is followed without a check, so call it after Start and
    // before a reset.
    MainTabWidget& Tabs() const { return *controller->GetMainWindow()->GetMainTabWidget(); }
    // The window shown and active with a file of ten pages open; its view.
    MainDocView* ShowTenPages()
    {
        Start();
        MainWindow* window = controller->GetMainWindow();
        // Shown and active, the window can hold the keyboard focus. The shortcut tests send their
        // keys to QApplication::focusWidget(), which is null without an active window.
        window->show();
        QApplication::setActiveWindow(window);
        controller->OnOpenFileRequested(Pages("ten.pdf", 10), QString());
        // Null means that the wait ran out or that the current tab has no document view; callers
        // assert on it before they go on.
        return Settled() ? Tabs().CurrentMainDocView() : nullptr;
    }
    // Every opening has ended and the views have their pages.
    bool Settled()
    {
        return WaitFor([this] {
            // As long as a factory is left, a tab can still come or go, so the views are looked at
            // only after the last one has ended.
            if (controller->GetDispatcher()->GetFactoryCount() != 0) return false;
            for (int i = 0; i < Tabs().GetTabCount(); ++i) {
                const MainDocView* v = Tabs().GetMainDocView(i);
                // Tabs without a document view, such as the start page, and hidden views are
                // passed over. A visible view must have its pages drawn and no jump outstanding,
                // otherwise its current page number could still change.
                if (v != nullptr && v->isVisible() && (!v->AreVisiblePagesRendered() || v->IsJumpPending()))
                    return false;
            }
            return true;
        });
    }
    // Titles in the order of the tab bar, with the start page first, so one comparison checks the
    // number, the order and the names of the tabs.
    QStringList Titles() const
    {
        QStringList titles;
        MainTabBar* bar = Tabs().GetTabBar();
        for (int i = 0; i < bar->GetTabCount(); ++i) titles << bar->GetTab(i)->GetTitleLabel()->GetTitle();
        return titles;
    }
    void Drop(const QStringList& paths)
    {
        // The event refers to this object and does not own it. That is enough here, since event()
        // is called directly and returns before data goes out of scope.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // As the drag manager delivers it, to the window's own handler.
        static_cast<QObject*>(controller->GetMainWindow())->event(&drop);
    }
    // Writes a file with the given number of default pages and returns its path. The name matters,
    // as the tests compare it with the tab's title.
    QString Pages(const std::string& name, int count)
    {
        return Put(name, MakePdf(std::vector<TestPage>(static_cast<std::size_t>(count), TestPage{})));
    }

    // Null until Start, and null again where a test resets it to check what the destruction leaves
    // behind.
    std::unique_ptr<MainController> controller;
    QStringList shown;
    // Names passed to the open-error prompt, one for each failed opening. A declined password adds
    // nothing here.
    QStringList failed;
    // Passwords for the coming prompts, used up from the front. A test sets the list before it
    // starts the opening.
    QStringList answers;
    int asked = 0;
    // One entry per prompt, in order: whether the prompt was told that an earlier password was
    // wrong.
    QList<bool> promptedAgain;
};

TEST_F(MainControllerTest, OneTabPerFileFromTheCommandLineAndDrops)
{
    const QString a = Pages("a.pdf", 2), b = Pages("b.pdf", 1), c = Pages("c.pdf", 1);
    Start();
    // The controller hears of document tabs only, never of opening tabs.
    int changes = 0;
    // The widget at the announced index must be a document view at the moment of the signal. A
    // signal sent for a tab that still shows an opening in progress would fail here.
    QObject::connect(&Tabs(), &MainTabWidget::CurrentChanged, [&](int index) {
        ++changes;
        EXPECT_NE(qobject_cast<MainDocView*>(Tabs().GetWidget(index)), nullptr) << index;
    });
    controller->OnOpenFileRequested(a, QString());
    ASSERT_TRUE(Settled());
    // The first document to open collapses the start page, whose tab stays at index 0.
    EXPECT_TRUE(qobject_cast<StartPageWidget*>(Tabs().GetWidget(0))->IsMinimized());
    Drop({b, c});
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Titles(), (QStringList{"Start Page", "a.pdf", "b.pdf", "c.pdf"}));
    // One change for each of the three documents is the least expected; the bound is open above,
    // because the exact number of signals is not what is tested.
    EXPECT_GE(changes, 3);
    // The same file under other names adds nothing and shows its tab.
    ASSERT_EQ(::symlink(a.toLocal8Bit().constData(), (Files() / "link.pdf").c_str()), 0);
    // The working directory belongs to the whole process, so it is changed just for the request
    // and put back at once. The relative name must therefore be resolved during the call.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(Q(Files()));
    controller->OnOpenFilesRequested({{QStringLiteral("./a.pdf"), QString()}});
    QDir::setCurrent(cwd);
    // Checked without a wait: for a file that is already open, the request itself selects the tab.
    // Index 1 is a.pdf, behind the start page.
    EXPECT_EQ(Tabs().GetCurrentIndex(), 1);
    // Another tab is made current first, so that the return to index 1 can be told from no change
    // at all.
    Tabs().SetCurrentIndex(3);
    Drop({Q(Files() / "link.pdf"), a});
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Tabs().GetTabCount(), 4);
    EXPECT_EQ(Tabs().GetCurrentIndex(), 1);
    EXPECT_TRUE(shown.isEmpty() && failed.isEmpty()) << shown.join(QLatin1Char('|')).toStdString() << failed.join(QLatin1Char('|')).toStdString();
}

// What other objects connect to by name, and the listener interface found
// through the meta-object.
TEST_F(MainControllerTest, NamedSignalsSlotsAndTheListenerInterface)
{
    // An index at or above methodOffset() means that MainController itself declares the method and
    // does not inherit it. A name that is not found gives -1 and fails the same comparison.
    MainController& c = Start();
    const QMetaObject* meta = c.metaObject();
    EXPECT_GE(meta->indexOfSignal("EmitSaveButtonDisabledSignal(bool)"), meta->methodOffset());
    EXPECT_GE(meta->indexOfSignal("TabKeyPressed()"), meta->methodOffset());
    for (const char* slot : {"OnPrintAction()", "OnPageSetupAction()", "OnOpenActionTriggered()",
                             "OnZoomToActionTriggered()", "GoToPageDialogSlot()"})
        EXPECT_GE(meta->indexOfSlot(slot), meta->methodOffset()) << slot;
    // A recent-file or start-page request names only the path: no password.
    EXPECT_GE(meta->indexOfSlot("OnOpenFileRequested(QString)"), meta->methodOffset());
    EXPECT_GE(meta->indexOfSlot("OnOpenFileRequested(QString,QString)"), meta->methodOffset());
    // With several bases the interface can lie at another address than the object. The meta-object
    // cast must give the same address as the language's own conversion, since qobject_cast to the
    // interface rests on it.
    AbstractDocumentFactoryListener* listener = &c;
    EXPECT_EQ(c.qt_metacast("Qira::AbstractDocumentFactoryListener"), static_cast<void*>(listener));
}

TEST_F(MainControllerTest, APdfAConfirmedActionNamesOpensInATabAtItsPage)
{
    const QString a = Pages("a.pdf", 2), target = Pages("target.pdf", 5);
    Start();
    // The window installs how a confirmed PDF target opens; take it to call it.
    OpenDocumentFunction open = SetOpenDocumentFunction({});
    ASSERT_TRUE(open);
    SetOpenDocumentFunction(open);
    controller->OnOpenFileRequested(a, QString());
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(open(target, 4));
    ASSERT_TRUE(Settled());
    // The start page, a.pdf and target.pdf.
    ASSERT_EQ(Tabs().GetTabCount(), 3);
    MainDocView* view = Tabs().CurrentMainDocView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(QFileInfo(view->GetDocument()->GetFilePathName()).fileName(), QStringLiteral("target.pdf"));
    EXPECT_EQ(view->GetCurrentPageNo(), 4u);
    // Already open: its tab is shown at the new page; a page past the end
    // leaves it where it is.
    Tabs().SetCurrentIndex(1);
    EXPECT_TRUE(open(target, 2));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Tabs().GetTabCount(), 3);
    EXPECT_EQ(Tabs().CurrentMainDocView(), view);
    EXPECT_EQ(view->GetCurrentPageNo(), 2u);
    // The result tells about the file and not about the page: page 99 of 5 still gives true, while
    // the view stays on page 2.
    EXPECT_TRUE(open(target, 99));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(view->GetCurrentPageNo(), 2u);
    // The window gone, nothing is installed any more.
    controller.reset();
    // The swap returns what was installed, and an empty function converts to false.
    EXPECT_FALSE(SetOpenDocumentFunction({}));
}

TEST_F(MainControllerTest, TheCloseButtonEndsTheTabAndItsRendererThread)
{
    Start();
    controller->OnOpenFileRequested(Pages("a.pdf", 3), QString());
    ASSERT_TRUE(Settled());
    MainDocView* view = Tabs().GetMainDocView(1);
    ASSERT_NE(view, nullptr);
    Renderer* renderer = view->GetDocument()->GetRenderer();
    ASSERT_TRUE(renderer->isRunning());
    std::atomic<bool> ended{false};
    // A direct connection runs the lambda in the renderer's own thread as that thread ends,
    // without waiting for an event loop. That is why the flag is atomic, and why it can be read as
    // soon as the click has returned.
    QObject::connect(renderer, &QThread::finished, renderer, [&ended] { ended = true; }, Qt::DirectConnection);
    // Turns null when the view is destroyed. No events are processed between the click and the
    // check, so a deletion merely put off would be noticed.
    QPointer<MainDocView> watch(view);
    QTest::mouseClick(Tabs().GetTabBar()->GetTab(1)->GetCloseButton(), Qt::LeftButton);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(Tabs().GetTabCount(), 1);
    EXPECT_EQ(controller->GetMainWindow()->GetMainDocView(), nullptr);
    // The start page, minimised when the file was opened, is the current tab
    // again, still collapsed to its icon; its icon brings it back whole.
    auto* start = qobject_cast<StartPageWidget*>(Tabs().CurrentWidget());
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->isVisible());
    EXPECT_TRUE(start->IsMinimized());
    EXPECT_TRUE(Tabs().GetTabBar()->GetTab(0)->IsMinimized());
    // The point lies near the corner of the tab, which is narrowed to its icon while the page is
    // minimised.
    QTest::mouseClick(Tabs().GetTabBar()->GetTab(0), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_FALSE(start->IsMinimized());
    EXPECT_FALSE(Tabs().GetTabBar()->GetTab(0)->IsMinimized());
    EXPECT_EQ(Tabs().CurrentWidget(), start);
}

TEST_F(MainControllerTest, ClosingATabDropsWhatTheSidePanelsKeptOfItsDocument)
{
    // Two files with an outline and an attachment each: every left panel
    // keeps something of both once each tab has been shown.
    const std::string catalog = "/Outlines 99 0 R /Names << /EmbeddedFiles << /Names [(k) 101 0 R] >> >>";
    // One outline entry and one three-byte attachment. That gives the bookmarks panel and the
    // attachments panel something to keep for each of the two documents.
    const std::map<std::uint64_t, std::string> objects = {
        {99, "<< /Type /Outlines /First 100 0 R /Last 100 0 R /Count 1 >>"},
        {100, "<< /Title (One) /Parent 99 0 R /Dest [10 0 R /Fit] >>"},
        {101, "<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 102 0 R >> >>"},
        {102, "<< /Type /EmbeddedFile /Length 3 >>\nstream\nabc\nendstream"},
    };
    const QString a = Put("a.pdf", MakePdf({TestPage{}, TestPage{}}, catalog, "", objects));
    const QString b = Put("b.pdf", MakePdf({TestPage{}}, catalog, "", objects));
    Start();
    MainWindow* window = controller->GetMainWindow();
    window->show();
    controller->OnOpenFileRequested(a, QString());
    ASSERT_TRUE(Settled());
    controller->OnOpenFileRequested(b, QString());
    ASSERT_TRUE(Settled());
    // b.pdf was opened last and is current. Going back to index 1 shows a.pdf again, so both
    // documents have been shown before the counts are read.
    Tabs().SetCurrentIndex(1);
    ASSERT_TRUE(Settled());
    LeftSidePanels* panels = window->GetLeftSidePanels();
    ASSERT_NE(panels, nullptr);
    // Thumbnails, bookmarks, attachments, in this order. The panels are asked anew at each call,
    // so the counts can be compared before and after a tab closes.
    const auto kept = [panels] {
        return std::vector<int>{panels->GetThumbnailsPanel()->GetCachedCount(),
                                panels->GetBookmarksPanel()->GetCachedCount(),
                                panels->GetAttachmentsPanel()->GetCachedCount()};
    };
    // The last two panels must hold both documents here, or the later drop to 1 would prove
    // nothing. For the thumbnails just an upper bound is checked after each close.
    ASSERT_EQ(kept()[1], 2);
    ASSERT_EQ(kept()[2], 2);
    // The current tab first, then the other one while a third is shown.
    ASSERT_TRUE(controller->CloseDocView(Tabs().GetMainDocView(1), false));
    ASSERT_TRUE(Settled());
    EXPECT_LE(kept()[0], 1);
    EXPECT_EQ(kept()[1], 1);
    EXPECT_EQ(kept()[2], 1);
    // The first close left the start page and b.pdf. Opened again, a.pdf takes index 2 and becomes
    // current, so index 1 is now b.pdf in the background.
    controller->OnOpenFileRequested(a, QString());
    ASSERT_TRUE(Settled());
    ASSERT_EQ(Tabs().GetTabCount(), 3);
    MainDocView* other = Tabs().GetMainDocView(1);
    ASSERT_NE(other, Tabs().CurrentMainDocView());
    ASSERT_TRUE(controller->CloseDocView(other, false));
    ASSERT_TRUE(Settled());
    EXPECT_LE(kept()[0], 1);
    EXPECT_EQ(kept()[1], 1);
    EXPECT_EQ(kept()[2], 1);
    // What is left belongs to the tab shown, whose outline is still there.
    EXPECT_EQ(panels->GetBookmarksPanel()->GetTree()->topLevelItemCount(), 1);
}

TEST_F(MainControllerTest, ScriptedOpeningsLeaveTheTabsAsTheyWere)
{
    const QString locked = Copy(fs::path(TAVRO_TEST_DATA) / "document/aes-128.pdf", "locked.pdf");
    const QString damaged = Put("damaged.pdf", "%PDF-1.4\nnothing else");
    const QString empty = Put("empty.pdf", "");
    const QString text = Put("notes.pdf", "Some notes, and no PDF in them.\n");
    const QString a = Pages("a.pdf", 1);
    Start();
    controller->OnOpenFileRequested(a, QString());
    ASSERT_TRUE(Settled());
    // Counts the changes of the current document tab. An opening that fails or is declined must
    // not add to it, even though a tab for the opening came and went.
    QSignalSpy current(&Tabs(), &MainTabWidget::CurrentChanged);
    // One row per opening: the answers to its prompts and the state it must leave. The rows share
    // one window and run in order. The row that succeeds is the last, as its tab would otherwise
    // appear in the titles of the following rows.
    const struct {
        QString path;
        QStringList answers;
        QStringList titles;
        int changes;
        int failures;
        QList<bool> again;  // per prompt: it says that the last password was wrong
    } cases[] = {
        // The opening tab comes and goes unannounced; a.pdf stays current.
        {damaged, {}, {"Start Page", "a.pdf"}, 0, 1, {}},
        // An empty file and a text file are reported; no tab is left for them.
        {empty, {}, {"Start Page", "a.pdf"}, 0, 1, {}},
        {text, {}, {"Start Page", "a.pdf"}, 0, 1, {}},
        {locked, {}, {"Start Page", "a.pdf"}, 0, 0, {false}},                  // password refused
        {locked, {"wrong"}, {"Start Page", "a.pdf"}, 0, 0, {false, true}},     // wrong, then refused
        {locked, {"bad", "dev"}, {"Start Page", "a.pdf", "locked.pdf"}, 1, 0, {false, true}},  // wrong, then right
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        current.clear();
        failed.clear();
        promptedAgain.clear();
        // The whole list is replaced, so an answer left over from one row cannot serve the next.
        answers = c.answers;
        Tabs().SetCurrentIndex(1);
        // Selecting tab 1 may itself be announced. This clear drops that signal, and what is
        // counted afterwards belongs to the opening.
        current.clear();
        controller->OnOpenFilesRequested({{c.path, QString()}});
        ASSERT_TRUE(Settled());
        EXPECT_EQ(Titles(), c.titles);
        EXPECT_EQ(current.size(), c.changes);
        // A declined password is a cancelled opening and not a failure: the rows with locked.pdf
        // expect no report, the damaged, empty and text files one each.
        EXPECT_EQ(failed.size(), c.failures);
        EXPECT_EQ(promptedAgain, c.again);
    }
    EXPECT_EQ(Tabs().CurrentMainDocView()->GetDocument()->GetFileName(), QStringLiteral("locked.pdf"));
    // A password given with the request and refused: the first prompt
    // already says it was not correct.
    controller->CloseDocView(Tabs().CurrentMainDocView(), false);
    promptedAgain.clear();
    answers.clear();
    // The password in the request counts as the first attempt. The single prompt that follows
    // finds no answer in the list and is declined, which leaves one entry, true.
    controller->OnOpenFilesRequested({{locked, QStringLiteral("not it")}});
    ASSERT_TRUE(Settled());
    EXPECT_EQ(promptedAgain, QList<bool>{true});
}

TEST_F(MainControllerTest, FooterButtonsShortcutsAndPageEntryMoveBetweenPages)
{
    MainDocView* view = ShowTenPages();
    ASSERT_NE(view, nullptr);
    MainWindow* window = controller->GetMainWindow();
    // Mode 1 is the value that the layout test at the end of this file expects for OneColumn.
    ASSERT_EQ(view->GetViewMode(), 1);
    FooterToolBar* footer = window->GetFooterToolBar();
    // Return commits the typed text, as a user would do it; setting the text alone moves nothing.
    auto entry = [&](const QString& text) {
        footer->GetPageNoEdit()->setText(text);
        QTest::keyClick(footer->GetPageNoEdit(), Qt::Key_Return);
        EXPECT_TRUE(Settled());
    };
    // The assertion inside ends this lambda and not the test, which then goes on to its next
    // check.
    auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // The key step follows the steps that type into the page field, so this also checks that
        // the field has handed the focus back to the pages.
        EXPECT_TRUE(focus == static_cast<QWidget*>(view->GetScrollArea())) << focus->metaObject()->className();
        // A key as the window system gives it, so that shortcuts see it.
        QTest::keyClick(focus, static_cast<Qt::Key>(k), m);
        EXPECT_TRUE(Settled());
    };
    auto click = [&](FooterToolBar::ButtonId id) {
        QTest::mouseClick(footer->GetButton(id), Qt::LeftButton);
        EXPECT_TRUE(Settled());
    };
    // Each row starts where the one before it ended, so the order matters. After "3" come four
    // entries that must be refused: zero, nothing, a number too large for 64 bits, and 11 in a
    // file of ten pages. Each leaves page 3.
    const struct {
        std::function<void()> step;
        quint32 page;
    } steps[] = {
        {[&] { click(FooterToolBar::Next); }, 2},
        {[&] { click(FooterToolBar::Last); }, 10},
        {[&] { click(FooterToolBar::Previous); }, 9},
        {[&] { click(FooterToolBar::First); }, 1},
        {[&] { entry(QStringLiteral("3")); }, 3},
        {[&] { entry(QStringLiteral("0")); }, 3},
        {[&] { entry(QString()); }, 3},
        {[&] { entry(QStringLiteral("99999999999999999999")); }, 3},
        {[&] { entry(QStringLiteral("11")); }, 3},
        {[&] { key(Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier); }, 10},
    };
    int i = 0;
    for (const auto& s : steps) {
        s.step();
        EXPECT_EQ(view->GetCurrentPageNo(), s.page) << "step " << i;
        ++i;
    }
    // The field shows the page reached by the last step, so the refused entries have left no trace
    // in it.
    EXPECT_EQ(footer->GetPageNoEdit()->text(), QStringLiteral("10"));
    EXPECT_EQ(footer->GetPageCountLabel()->text(), QStringLiteral("10"));
}

// A change that leaves the document's bytes alone but counts as one.
class ShortcutChange : public UndoCommand {
public:
    // The tests create these with new, hand them to ExecuteCommand and do not delete them.
    explicit ShortcutChange(MainDocView* view) : UndoCommand(view, nullptr) {}

protected:
    // With all three steps empty, what the tests observe is the bookkeeping of the undo stack:
    // modified, clean, and what can be undone or redone.
    void Apply() override {}
    void Reapply() override {}
    void Revert() override {}
};

// Closing a view whose copy is still running stops the copy before the
// save question, also when the answer keeps the tab open.
TEST_F(MainControllerTest, ClosingABusyViewCancelsItsCopyFirst)
{
    MainDocView* view = ShowTenPages();
    ASSERT_NE(view, nullptr);
    // Without a change the view would close with no save question, and the moment this test looks
    // at would not come.
    ASSERT_TRUE(view->ExecuteCommand(new ShortcutChange(view)));
    ASSERT_TRUE(view->IsDocumentModified());
    // Set in the converter's thread and read in the test's thread, hence atomic.
    std::atomic<bool> started{false};
    const SelectionTextConverter old = AsyncDocumentConverter::SetTextConverter(
        [&started](ConversionDocument&, const QVector<SelectedArea>&, ProgressMonitorMorx& monitor) -> QString {
            // Runs until it is cancelled (at most a minute).
            started = true;
            // The clock bounds the loop, so that a cancel that does not arrive makes the test fail
            // and does not hang it.
            QElapsedTimer clock;
            clock.start();
            while (!monitor.IsAborted() && clock.elapsed() < 60000) QThread::msleep(1);
            // The converter ends with the aborted error and returns no text, so nothing is handed
            // over for the clipboard.
            CORVANE_THROW(Corvane::Bast::aborted, "Tavro::Test::ClosingABusyViewCancelsItsCopyFirst");
        });
    // The copy needs a selection to work on, and the selection needs the selection tool.
    view->OnInteractionToolSelected();
    view->GetDocument()->GetConversionSelection()->SelectPage(2);
    ConversionController* copy = view->GetConversionController();
    ASSERT_NE(copy, nullptr);
    copy->ConvertToClipboard();
    // Closing before the converter runs would test a copy that had not started. The wait makes
    // sure that there is work in progress to stop.
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    ASSERT_TRUE(view->GetInteractionMode().busy);
    // Starts as true, so that the check below also fails if the question is never asked.
    bool copyingWhenAsked = true;
    QuestionMessageDialog::SetAsker([&](const QString&, int, int, const QString&, QWidget*) {
        // Sampled at the moment of the question, since what matters is the order: the thread must
        // have ended before the user is asked.
        copyingWhenAsked = copy->GetConverter()->isRunning();
        return int(QuestionMessageDialog::Cancel);
    });
    // Cancel makes the close report false and keeps the tab, yet the copy stays stopped.
    EXPECT_FALSE(controller->CloseDocView(view, false));
    EXPECT_FALSE(copyingWhenAsked);
    EXPECT_GE(Tabs().IndexOf(view), 0);
    // The thread has ended by now, but the controller's own state and the view's busy flag may
    // follow through the event loop, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return !copy->IsConverting() && !view->GetInteractionMode().busy; }));
    AsyncDocumentConverter::SetTextConverter(old);
}

// The window's shortcuts run their commands through the application's
// actions, on the view of the current tab.
TEST_F(MainControllerTest, TheWindowsShortcutsRunTheirCommands)
{
    MainDocView* view = ShowTenPages();
    ASSERT_NE(view, nullptr);
    MainWindow* window = controller->GetMainWindow();
    const QString second = Pages("second.pdf", 2);
    // Captured by reference. The test empties the list later, and the same function then stands
    // for a cancelled file dialog.
    QStringList openAnswer{second};
    SetOpenFileNamesFunction([&](QWidget*, const QString&, const QString& filter) {
        EXPECT_EQ(filter, QStringLiteral("PDF Files (*.pdf)"));
        return openAnswer;
    });
    // Answers page 7. The expected values, 10 pages and current page 1, fit just the first step,
    // so the command must be used before any other movement.
    SetGoToPageFunction([](QWidget*, quint32 count, quint32 current, quint32& page) {
        EXPECT_EQ(count, 10u);
        EXPECT_EQ(current, 1u);
        page = 7;
        return true;
    });
    QStringList questions;
    // Also read by reference: Cancel for the first Ctrl+Q, and No for the second.
    int answer = QuestionMessageDialog::Cancel;
    QuestionMessageDialog::SetAsker([&](const QString& text, int, int, const QString&, QWidget*) {
        questions << text;
        return answer;
    });
    // Goes to whatever has the focus, as a user's key would. The focus is looked up on each call,
    // because opening and closing tabs moves it.
    auto key = [&](int k, Qt::KeyboardModifiers m) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, static_cast<Qt::Key>(k), m);
        EXPECT_TRUE(Settled());
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    ConversionSelection* selection = view->GetDocument()->GetConversionSelection();

    key(Qt::Key_N, ctrl);
    EXPECT_EQ(view->GetCurrentPageNo(), 7u);
    key(Qt::Key_PageUp, ctrlShift);
    EXPECT_EQ(view->GetCurrentPageNo(), 1u);
    key(Qt::Key_PageDown, ctrlShift);
    EXPECT_EQ(view->GetCurrentPageNo(), 10u);
    // Selecting needs the selection tool: the hand tool leaves Ctrl+A alone.
    key(Qt::Key_A, ctrl);
    EXPECT_TRUE(selection->GetSelectedPages().isEmpty());
    // The tool is switched through the application's action, so the same Ctrl+A that did nothing a
    // moment ago now selects all ten pages.
    ActionManager::GetInstance()->GetAction(kActionSelectionTool)->trigger();
    EXPECT_EQ(view->GetInteractionMode(), (InteractionMode{1, 0, 0, 0}));
    key(Qt::Key_A, ctrl);
    EXPECT_EQ(selection->GetSelectedPages().size(), 10);
    key(Qt::Key_A, ctrlShift);
    EXPECT_TRUE(selection->GetSelectedPages().isEmpty());
    // The second number of the mode tells the snapshot from plain selection. It is 1 until Escape
    // sets it back to 0.
    key(Qt::Key_C, ctrlShift);
    EXPECT_EQ(view->GetInteractionMode(), (InteractionMode{1, 1, 0, 0}));
    // Escape leaves the snapshot for the tool it replaced.
    key(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(view->GetInteractionMode(), (InteractionMode{1, 0, 0, 0}));
    // The mode that was left is remembered as the previous one, so it now holds the snapshot.
    EXPECT_EQ(view->GetPreviousInteractionMode(), (InteractionMode{1, 1, 0, 0}));
    // Undo and redo, then a save empties the stack.
    ASSERT_TRUE(view->ExecuteCommand(new ShortcutChange(view)));
    // The stack holds this one command. After the undo nothing is left to undo and one step can be
    // redone; the redo turns that round.
    key(Qt::Key_Z, ctrl);
    EXPECT_FALSE(view->GetUndoStack()->CanUndo());
    EXPECT_TRUE(view->GetUndoStack()->CanRedo());
    key(Qt::Key_Y, ctrl);
    EXPECT_TRUE(view->GetUndoStack()->CanUndo());
    key(Qt::Key_S, ctrl);
    EXPECT_TRUE(view->GetUndoStack()->IsClean());
    EXPECT_FALSE(view->IsDocumentModified());
    // Ctrl+O opens a second tab; Ctrl+W closes the current one.
    key(Qt::Key_O, ctrl);
    // The start page, ten.pdf and second.pdf. The new tab is current, as its two pages show.
    ASSERT_EQ(Tabs().GetTabCount(), 3);
    ASSERT_NE(Tabs().CurrentMainDocView(), nullptr);
    EXPECT_EQ(Tabs().CurrentMainDocView()->GetPageCount(), 2u);
    openAnswer.clear();
    key(Qt::Key_O, ctrl);
    EXPECT_EQ(Tabs().GetTabCount(), 3) << "a cancelled dialog opens nothing";
    // second.pdf has no changes, so it closes without a question. The count of one after the first
    // Ctrl+Q confirms that nothing was asked here.
    key(Qt::Key_W, ctrl);
    EXPECT_EQ(Tabs().GetTabCount(), 2);
    EXPECT_EQ(Tabs().CurrentMainDocView(), view);
    // Ctrl+Q asks about the modified document: Cancel keeps the window.
    ASSERT_TRUE(view->ExecuteCommand(new ShortcutChange(view)));
    key(Qt::Key_Q, ctrl);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Tabs().GetTabCount(), 2);
    answer = QuestionMessageDialog::No;
    // The window goes away this time, so the key is sent directly, without the helper's wait for
    // settled pages.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, ctrl);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
}

// Page and arrow keys typed into the window (to whatever has the focus)
// step the page view's bar by its steps, and the current page and the
// footer's page entry follow, in continuous and single-page arrangements.
TEST_F(MainControllerTest, PageAndArrowKeysInTheWindowMoveThePages)
{
    MainDocView* view = ShowTenPages();
    ASSERT_NE(view, nullptr);
    MainWindow* window = controller->GetMainWindow();
    FooterToolBar* footer = window->GetFooterToolBar();
    // Steps are measured on this bar and not by page number, since one step need not reach another
    // page.
    BasicScrollBar* bar = view->GetScrollArea()->GetScrollBar(Qt::Vertical);
    // Also the neighbours' images: a step is refused while they are missing.
    auto settled = [&] {
        return Settled() && WaitFor([&] {
                   return view->GetDocument()->GetRenderer()->IsIdle() && view->AllPredictionRendered();
               });
    };
    // Waits for the neighbouring images after each key. Otherwise the next key could be refused,
    // and the bar would stand still for a reason that is not under test.
    auto key = [&](int k) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, static_cast<Qt::Key>(k));
        ASSERT_TRUE(settled());
    };
    // In the layout test below, 1 is what OneColumn gives and 0 what SinglePage gives: a
    // continuous arrangement and one of single pages.
    for (const int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        view->SetArrangement(mode);
        view->GoToFirstPage();
        ASSERT_TRUE(settled());
        ASSERT_EQ(view->GetCurrentPageNo(), 1u);
        // The starting value is read and not assumed, so that the step up can be checked to undo
        // the step down exactly.
        const int start = bar->value();
        key(Qt::Key_Down);
        EXPECT_GT(bar->value(), start);
        key(Qt::Key_Up);
        EXPECT_EQ(bar->value(), start);
        quint32 previous = 1;
        // Each step must move the bar, while the page number may stay the same for a step but must
        // not fall. After four steps it has to be past page 1.
        for (int i = 0; i < 4; ++i) {
            const int before = bar->value();
            key(Qt::Key_PageDown);
            EXPECT_GT(bar->value(), before) << i;
            EXPECT_GE(view->GetCurrentPageNo(), previous) << i;
            previous = view->GetCurrentPageNo();
        }
        EXPECT_GT(previous, 1u);
        EXPECT_EQ(footer->GetPageNoEdit()->text(), QString::number(previous));
        // Stops as soon as the top is reached. The limit of twelve keeps a bar that no longer
        // moves from looping for ever; the check that follows then fails.
        for (int i = 0; i < 12 && bar->value() > 0; ++i) key(Qt::Key_PageUp);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(view->GetCurrentPageNo(), 1u);
        EXPECT_EQ(footer->GetPageNoEdit()->text(), QStringLiteral("1"));
    }
}

TEST_F(MainControllerTest, RecentFilesSurviveARestartAndOpenFromTheStartPage)
{
    const QString a = Pages("a.pdf", 1), b = Pages("b.pdf", 1);
    Start();
    controller->OnOpenFileRequested(a, QString());
    ASSERT_TRUE(Settled());
    controller->OnOpenFileRequested(b, QString());
    ASSERT_TRUE(Settled());
    // The window closes and the controller goes before the singletons are released. What the next
    // instances know can then come just from what was saved.
    controller->GetMainWindow()->close();
    controller.reset();
    RecentFiles::DestroyInstance();
    MainUIOptions::ReleaseInstance();
    // Both are loaded before the second Start, so that the start page finds the list when it fills
    // its rows.
    MainUIOptions::GetInstance()->Load();
    RecentFiles::GetInstance()->Load();
    Start();
    auto* start = qobject_cast<StartPageWidget*>(Tabs().GetWidget(0));
    ASSERT_NE(start, nullptr);
    const auto& rows = start->GetContent()->GetRecentFiles()->GetRows();
    // Newest first: b.pdf was opened after a.pdf, so it takes row 0.
    EXPECT_EQ(rows[0]->Link(), b);
    EXPECT_EQ(rows[1]->Link(), a);
    QTest::mouseClick(rows[1], Qt::LeftButton);
    ASSERT_TRUE(Settled());
    // The restart does not bring back the earlier tabs; a.pdf is here because its row was clicked.
    EXPECT_EQ(Titles(), (QStringList{"Start Page", "a.pdf"}));
    // Opening a file that is already listed moves it to the front: the order b, a becomes a, b.
    EXPECT_EQ(RecentFiles::GetInstance()->GetFiles().first(), a);
}

TEST_F(MainControllerTest, ThemesPaintThePaletteRolesAndTwoSwitchesRestoreTheWindow)
{
    Start();
    controller->OnOpenFileRequested(Pages("a.pdf", 1), QString());
    ASSERT_TRUE(Settled());
    MainWindow* window = controller->GetMainWindow();
    FooterToolBar* footer = window->GetFooterToolBar();
    MainTabBar* bar = Tabs().GetTabBar();
    EXPECT_EQ(footer->height(), 34);
    EXPECT_EQ(bar->height(), 24);
    auto grab = [&] { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // The scroll areas show or hide their bars a turn of the event loop
    // after their ranges change.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    // Taken in Dark, the theme the fixture leaves behind. The loop below clicks to Light and then
    // back, and the last picture must equal this one in every pixel.
    const QImage before = grab();
    for (UITheme theme : {UITheme::Light, UITheme::Dark}) {
        QTest::mouseClick(footer->GetThemeButton(), Qt::LeftButton);
        ASSERT_EQ(CurrentUITheme(), theme);
        const QImage image = grab();
        // The picture is of the whole window, so each point is mapped to the window's coordinates.
        // The points lie close to the edges, on plain background away from texts, icons and
        // buttons.
        const QPoint footerAt = footer->mapTo(window, QPoint(footer->width() / 2, footer->height() - 3));
        const QPoint barAt = bar->mapTo(window, QPoint(bar->width() - 5, 5));
        // Tab 1 is the document's tab and the selected one. Its background has its own colour
        // role, different from the bar behind it.
        MainTabBar::Tab* selected = bar->GetTab(1);
        const QPoint tabAt = selected->mapTo(window, QPoint(selected->width() - 8, 3));
        const QPoint viewAt = Tabs().CurrentMainDocView()->mapTo(window, QPoint(3, 3));
        EXPECT_EQ(image.pixelColor(footerAt), GetUIColor(theme, 25));
        EXPECT_EQ(image.pixelColor(barAt), GetUIColor(theme, 20));
        EXPECT_EQ(image.pixelColor(tabAt), GetUIColor(theme, 7));
        EXPECT_EQ(image.pixelColor(viewAt), GetUIColor(theme, kMainWindowBackgroundRole));
    }
    EXPECT_EQ(grab(), before) << "two switches restore the window";
}

// A theme switched while the window runs reaches every themed widget of the
// right dock, its panels' own frames included: the dock looks as after a
// start in that theme.
TEST_F(MainControllerTest, ALiveThemeSwitchRestylesTheRightDockAsAFreshStart)
{
    const QString file = Pages("a.pdf", 1);
    auto dock = [&] {
        RightSidePanels* right = controller->GetMainWindow()->GetRightSidePanels();
        EXPECT_TRUE(right->isVisible());
        return right->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (UITheme theme : {UITheme::Light, UITheme::Dark}) {
        const UITheme other = theme == UITheme::Light ? UITheme::Dark : UITheme::Light;
        // The first run starts in the other theme and switches while running, the second starts in
        // the tested theme. The option is set before Start, so that the widgets are built with it.
        CommonUIOptions::GetInstance().SetUITheme(other);
        Start();
        controller->OnOpenFileRequested(file, QString());
        ASSERT_TRUE(Settled());
        controller->OnChangeUITheme(theme);
        // The same number of turns is given before both pictures, so that scroll bars which appear
        // late do not make a difference between them.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        const QImage switched = dock();
        // The first controller must be gone before the option changes. Otherwise the change would
        // happen while its window is still there, and the second run would not be a fresh start.
        controller.reset();
        CommonUIOptions::GetInstance().SetUITheme(theme);
        Start();
        controller->OnOpenFileRequested(file, QString());
        ASSERT_TRUE(Settled());
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        const QImage fresh = dock();
        controller.reset();
        // Sizes are compared first, so that a difference in layout is not reported as one of
        // colours.
        ASSERT_EQ(switched.size(), fresh.size());
        EXPECT_TRUE(switched == fresh) << "theme " << int(theme);
    }
}

TEST_F(MainControllerTest, ClosingWhileAFileOpensAbortsTheOpening)
{
    // Whichever comes first, the opening or the close, nothing is left: no
    // opening tab, no factory, no thread, and the document (if it arrived)
    // is gone with its tab.
    Start();
    // Many pages make it likely that the opening is still running when the window closes. There is
    // no wait here on purpose, and the checks hold for either order.
    controller->OnOpenFileRequested(Pages("many.pdf", 400), QString());
    EXPECT_TRUE(controller->GetMainWindow()->close());
    EXPECT_EQ(Tabs().GetTabCount(), 1);
    // One more turn delivers what the opening may have queued before it was stopped. A late result
    // must not bring a tab back, so the same count is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(Tabs().GetTabCount(), 1);
    controller.reset();
    EXPECT_TRUE(shown.isEmpty() && failed.isEmpty());
}

// A tab's signature badge brings the signatures panel forward, but not while
// its view is busy (printing, submitting).
TEST_F(MainControllerTest, ASignatureBadgeShowsTheSignaturesPanelUnlessTheViewIsBusy)
{
    MainDocView* view = ShowTenPages();
    ASSERT_NE(view, nullptr);
    ConversionPanels* panels = controller->GetMainWindow()->GetRightSidePanels()->GetConversionPanels();
    const QWidget* annotations = panels->GetAnnotationsPanel();
    const QWidget* signatures = panels->GetDigitalSignaturesPanel();
    const InteractionMode idle = view->GetInteractionMode();
    InteractionMode busy = idle;
    // Just the busy flag differs from the idle mode, so the two rounds show the effect of that
    // flag alone.
    busy.busy = 1;
    for (const bool isBusy : {true, false}) {
        SCOPED_TRACE(isBusy);
        // Each round starts from the annotations panel, so that staying there and changing to the
        // signatures can be told apart.
        panels->ActivateAnnotationsPanel();
        ASSERT_EQ(panels->GetPanelStack()->currentWidget(), annotations);
        view->SetInteractionMode(isBusy ? busy : idle);
        // The signal is sent directly, as the tab widget would send it for a badge, so the file
        // needs no signature.
        emit Tabs().DigSigInfoRequested(view);
        EXPECT_EQ(panels->GetPanelStack()->currentWidget(), isBusy ? annotations : signatures);
    }
    view->SetInteractionMode(idle);
}

// Once the window has closed, what the print controller, the options dialog
// and the controller send reaches no one.
TEST_F(MainControllerTest, TheClosedWindowsControllersSendToNoOne)
{
    Start();
    PrintController* print = controller->GetPrintController();
    // The options dialog is a child of the window from the start, and it can be found without
    // being opened.
    auto* options = controller->GetMainWindow()->findChild<AdvancedUIOptionsDialog*>();
    ASSERT_NE(options, nullptr);
    // The spies are connected before the window closes and by the test itself. Zero counts
    // afterwards therefore mean that the senders reach nobody at all, and not just that the
    // controller has dropped its own connections.
    QSignalSpy printed(print, &PrintController::PrintFinished);
    QSignalSpy accepted(options, &QDialog::accepted);
    QSignalSpy finished(controller.get(), &MainController::OpeningsFinished);
    ASSERT_TRUE(controller->GetMainWindow()->close());
    // The window is closed but not destroyed, so the three senders still exist and can be made to
    // send.
    emit print->PrintFinished();
    emit options->accepted();
    emit controller->OpeningsFinished();
    EXPECT_EQ(printed.count(), 0);
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(MainControllerTest, TheProgramClosedWhileAFileOpensExitsCleanly)
{
    // So many pages should keep the opening busy when the signal arrives.
    const QString file = Pages("many.pdf", 2000);
    const pid_t pid = ::fork();
    // The child turns into the program itself. If that fails it leaves at once with 127, without
    // running the test's own cleanup, and the check for exit code 0 fails.
    if (pid == 0) {
        const std::string program = TAVRO_PROGRAM;
        const std::string path = file.toStdString();
        ::execl(program.c_str(), program.c_str(), path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const fs::path log = env.UserData() / "Main.log";
    // The signal must not be sent before the program's event loop runs. The line in the log shows
    // that it does; it is looked for every tenth of a second, 600 times at most.
    for (int i = 0; i < 600; ++i) {  // at most a minute
        if (fs::exists(log) && ReadFile(log).find("Event loop idle") != std::string::npos) break;
        ::usleep(100000);
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // True for a program that ended by itself. One killed by the signal fails here, so the program
    // has to catch SIGTERM and shut down in order.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string text = ReadFile(log);
    // The closing line is searched from the end. Nothing may follow it but its own line break, so
    // anything logged after the log was finished is noticed.
    const std::size_t end = text.rfind("Logging finished on ");
    ASSERT_NE(end, std::string::npos);
    const std::size_t lineEnd = text.find('\n', end);
    EXPECT_TRUE(lineEnd == std::string::npos || lineEnd == text.size() - 1) << "the log ends with its closing line";
}

// The window's commands open the dialogs of the kit over the window, and
// each closes again; Escape at the save question on close keeps the
// document open and modified.
TEST_F(MainControllerTest, TheWindowsDialogsOpenAndClose)
{
    MainDocView* view = ShowTenPages();
    ASSERT_NE(view, nullptr);
    MainWindow* window = controller->GetMainWindow();
    // Makes the callable that brings up a dialog for WhileModal. The other callable gets the
    // dialog once it is open, and has to end it so that the command can return.
    auto trigger = [](int id) {
        return [id] {
            ActionManager::GetInstance()->GetAction(id)->trigger();
            return 0;
        };
    };
    WhileModal(
        [](QDialog* d) {
            auto* dialog = qobject_cast<GoToPageDialog*>(d);
            ASSERT_NE(dialog, nullptr);
            // The dialog is driven through its own field and button this time, whereas the
            // shortcut test replaces it with a function.
            dialog->PageField()->setText("6");
            dialog->OkButton()->click();
        },
        [&] {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
            return 0;
        });
    EXPECT_TRUE(Settled());
    EXPECT_EQ(view->GetCurrentPageNo(), 6u);
    WhileModal(
        [](QDialog* d) {
            auto* dialog = qobject_cast<ZoomToDialog*>(d);
            ASSERT_NE(dialog, nullptr);
            // Setting the text from code does not emit editingFinished, so the signal is sent by
            // hand to make the combo box take the value. 200 percent becomes a scale of 2.0.
            dialog->Combo()->lineEdit()->setText("200");
            emit dialog->Combo()->lineEdit()->editingFinished();
            dialog->OkButton()->click();
        },
        trigger(kActionZoomTo));
    EXPECT_EQ(view->GetZoom().mode, 3);
    EXPECT_DOUBLE_EQ(view->GetZoom().scale, 2.0);
    // The others open and close.
    const std::pair<int, std::function<QAbstractButton*(QDialog*)>> dialogs[] = {
        {kActionDocumentInformation,
         [](QDialog* d) {
             auto* dialog = qobject_cast<DocumentInformationDialog*>(d);
             return dialog != nullptr ? dialog->CloseButton() : nullptr;
         }},
        {kActionAbout,
         [](QDialog* d) {
             auto* dialog = qobject_cast<AboutDialog*>(d);
             return dialog != nullptr ? dialog->GetCloseButton() : nullptr;
         }},
        {kActionOptions,
         [](QDialog* d) {
             auto* dialog = qobject_cast<OptionsDialog*>(d);
             return dialog != nullptr ? dialog->CancelButton() : nullptr;
         }},
        {kActionAdvancedUIOptions,
         [](QDialog* d) {
             auto* dialog = qobject_cast<AdvancedUIOptionsDialog*>(d);
             return dialog != nullptr ? dialog->CancelButton() : nullptr;
         }},
    };
    for (const auto& [id, closer] : dialogs) {
        // Stays false if no dialog appears at all, so a command that does nothing fails as well.
        // Otherwise it takes the dialog's visibility right after the click.
        bool closed = false;
        WhileModal(
            [&closer = closer, &closed](QDialog* d) {
                QAbstractButton* button = closer(d);
                ASSERT_NE(button, nullptr) << d->metaObject()->className();
                button->click();
                closed = !d->isVisible();
            },
            trigger(id));
        EXPECT_TRUE(closed) << id;
    }
    // OK in Options: the menu's check marks follow.
    WhileModal(
        [](QDialog* d) {
            auto* dialog = qobject_cast<OptionsDialog*>(d);
            ASSERT_NE(dialog, nullptr);
            // The choice in the dialog and the two menu actions stand for the same options, so
            // after OK one mark must be set, the other cleared, and the stored option must agree.
            dialog->ReadButton()->click();
            dialog->OkButton()->click();
        },
        trigger(kActionOptions));
    EXPECT_TRUE(ActionManager::GetInstance()->GetAction(kActionReadApplyViewerPreferences)->isChecked());
    EXPECT_FALSE(ActionManager::GetInstance()->GetAction(kActionSameViewerPreferences)->isChecked());
    EXPECT_FALSE(MainUIOptions::GetInstance()->GetUseViewerPreferencesForAllDocs());
    bool scaleOptions = false;
    WhileModal(
        [&](QDialog* d) {
            // Only the type of the dialog is noted here. It is then rejected, so the shortcut is
            // checked without any option being changed.
            scaleOptions = qobject_cast<AdvancedUIOptionsDialog*>(d) != nullptr;
            d->reject();
        },
        [&] {
            QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
            return 0;
        });
    EXPECT_TRUE(scaleOptions);

    // Escape at the save question is Cancel.
    ASSERT_TRUE(view->ExecuteCommand(new ShortcutChange(view)));
    const int tabs = Tabs().GetTabCount();
    WhileModal(
        [](QDialog* d) {
            // This test installs no asker, so the real question appears, and Escape goes to it as
            // a key.
            ASSERT_NE(qobject_cast<QuestionMessageDialog*>(d), nullptr);
            QTest::keyClick(d, Qt::Key_Escape);
        },
        trigger(kActionClose));
    // The tab, its place as the current one and the unsaved change must all outlast the refused
    // close.
    EXPECT_EQ(Tabs().GetTabCount(), tabs);
    EXPECT_EQ(Tabs().CurrentMainDocView(), view);
    EXPECT_TRUE(view->IsDocumentModified());
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
}

// Typing in a text field or an editable combo box is a change at once: Save
// is enabled, the tab and the title are marked, and Ctrl+S right after
// typing saves the typed text (the editor's text is sent first). Typing back
// to the saved text is no change.
TEST_F(MainControllerTest, TypingInATextFieldEnablesSaveAndCtrlSSavesIt)
{
    // One page with two fields: a text field that holds "old", and a choice field with the options
    // a and b that holds "a". Their order in the page's list is the order in which the saved
    // fields are read back below.
    const QString path = Put("form.pdf", DalTest::BuildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] /DA (/Helv 10 Tf 0 g) >> >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R] /Contents 4 0 R >>"},
         {4, DalTest::StreamObject("")},
         {5, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (old) /Rect [10 700 210 720] /P 3 0 R >>"},
         {6, "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 393216 /T (pick) /Opt [(a) (b)] /V (a) "
             "/Rect [10 600 210 620] /P 3 0 R >>"}},
        "/Root 1 0 R"));
    Start();
    MainWindow* window = controller->GetMainWindow();
    window->show();
    QApplication::setActiveWindow(window);
    controller->OnOpenFileRequested(path, QString());
    ASSERT_TRUE(Settled());
    MainDocView* view = Tabs().CurrentMainDocView();
    ASSERT_NE(view, nullptr);
    TextEditFormFieldMainViewItem* item = nullptr;
    ComboBoxFormFieldMainViewItem* combo = nullptr;
    // The page item and its field items may not exist yet when the file has opened, so they are
    // looked for until both kinds have been found.
    ASSERT_TRUE(WaitFor([&] {
        BasicPageItem* page = view->GetPageItem(1);
        if (page != nullptr)
            for (AcroFormFieldItem* i : page->GetFormFieldItems()) {
                if (auto* t = qobject_cast<TextEditFormFieldMainViewItem*>(i)) item = t;
                if (auto* c = qobject_cast<ComboBoxFormFieldMainViewItem*>(i)) combo = c;
            }
        return item != nullptr && combo != nullptr;
    }));
    ASSERT_NE(item->GetLineEdit(), nullptr);
    Action* save = ActionManager::GetInstance()->GetAction(kActionSave);
    MainTabBar::Tab::TitleLabel* label = Tabs().GetTabBar()->GetTab(Tabs().GetCurrentIndex())->GetTitleLabel();
    // The change must be visible in three places at once: the action, the tab and the window's
    // title. The counterpart asks for all three to be clear and is not the mere opposite, so a
    // half-updated state fails both.
    auto marked = [&] { return save->isEnabled() && label->IsModified() && window->isWindowModified(); };
    auto unmarked = [&] { return !save->isEnabled() && !label->IsModified() && !window->isWindowModified(); };
    EXPECT_TRUE(unmarked());

    ActionManager::GetInstance()->GetAction(kActionSelectionTool)->trigger();
    // The item is made active before its editor gets the focus. With the cursor at the end, "er"
    // turns "old" into "older".
    item->SetActive(true);
    QCoreApplication::processEvents();
    QLineEdit* edit = item->GetLineEdit();
    edit->setFocus();
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("er"));
    EXPECT_EQ(edit->text(), QStringLiteral("older"));
    EXPECT_TRUE(marked()) << "typing alone is a change";
    // The mark comes from the text in the editor and not from a command, as the undo stack is
    // still empty.
    EXPECT_EQ(view->GetUndoStack()->GetCount(), 0) << "nothing is sent while the editor is in use";
    // Two steps back from "older" give "old" again, the saved value, and all three marks must go.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(unmarked()) << "the saved text typed back is no change";

    QTest::keyClicks(edit, QStringLiteral(" new"));
    ASSERT_TRUE(marked());
    // Ctrl+S from the editor itself.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // The key goes to the focused editor, so the shortcut has to work while a field is being
    // edited, and the text must be sent before the file is written.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(unmarked()) << "the save took the typed text";
    EXPECT_EQ(edit->text(), QStringLiteral("old new"));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
    {
        // A second, independent document read from the disk shows what was written and not what
        // the view remembers. The block closes it before the next save to the same path.
        PdfDocument saved(path, QString(), nullptr);
        const auto text = std::dynamic_pointer_cast<TextAcroForm>(saved.GetPdfPage(1)->GetFormField(0));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->GetText(), QStringLiteral("old new"));
    }
    // Typing on after the save is a change again; taking it back is none.
    QTest::keyClicks(edit, QStringLiteral("!"));
    EXPECT_TRUE(marked());
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(unmarked());

    // The editable combo box's typed text, saved the same way.
    QLineEdit* front = combo->GetFrontEdit();
    ASSERT_FALSE(front->isReadOnly());
    combo->SetActive(true);
    QCoreApplication::processEvents();
    // All of the old value is selected, so that the typed text replaces "a" and is not added to
    // it.
    front->selectAll();
    QTest::keyClicks(front, QStringLiteral("zz"));
    EXPECT_TRUE(marked()) << "typing in the combo box is a change";
    // Saved through the action this time and not by a key, which must send the editor's text just
    // the same.
    save->trigger();
    EXPECT_TRUE(unmarked());
    {
        PdfDocument saved(path, QString(), nullptr);
        const auto pick = std::dynamic_pointer_cast<ComboBoxAcroForm>(saved.GetPdfPage(1)->GetFormField(1));
        ASSERT_TRUE(pick);
        // "zz" is neither of the options a and b, so the file must keep it as typed text.
        EXPECT_TRUE((pick->GetSelection() == ComboBoxSelection{2, -1, QStringLiteral("zz")}));
    }
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MainControllerTest, DeleteTypedIntoATextFieldOfTheWindowLeavesTheSelectedAnnotation)
{
    const QString path = Put("square.pdf", DalTest::BuildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] /Contents 4 0 R >>"},
         {4, DalTest::StreamObject("")},
         {5, "<< /Type /Annot /Subtype /Square /Rect [200 40 260 90] /NM (sq) /C [0 0 1] /P 3 0 R >>"}},
        "/Root 1 0 R"));
    // Yes is answered to any question, so that a deletion of the annotation could not be held back
    // by a prompt and stay unnoticed.
    QuestionMessageDialog::SetAsker([](const QString&, int, int, const QString&, QWidget*) {
        return static_cast<int>(QuestionMessageDialog::Yes);
    });
    Start();
    MainWindow* window = controller->GetMainWindow();
    window->show();
    QApplication::setActiveWindow(window);
    controller->OnOpenFileRequested(path, QString());
    ASSERT_TRUE(Settled());
    MainDocView* view = Tabs().CurrentMainDocView();
    ASSERT_NE(view, nullptr);
    AnnotationController* annotations = view->GetAnnotationController();
    ASSERT_NE(annotations, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !annotations->GetViewItems().isEmpty(); }));
    // Finds the square by its name and selects it. It is called again before each round, so that
    // every Delete has an annotation it could remove by mistake.
    auto select = [&] {
        QVector<AnnotationViewItem*> square;
        for (AnnotationViewItem* item : annotations->GetViewItems())
            if (item->GetAnnotation()->GetName() == QStringLiteral("sq")) square.append(item);
        ASSERT_EQ(square.size(), 1);
        annotations->SelectItems(square);
        ASSERT_TRUE(annotations->HasSelection());
    };

    // A comment being written in the side panel and the search box: Delete
    // edits the text there and never reaches the page.
    auto* comment = new CommentWidgetText(window);
    comment->setPlainText(QStringLiteral("abc"));
    comment->show();
    QLineEdit* search = window->GetFooterToolBar()->GetSearchBox()->GetLineEdit();
    ASSERT_NE(search, nullptr);
    search->setText(QStringLiteral("abc"));
    // One text field under test, with its own way of reading the text, as the two widgets have no
    // common function for it.
    struct Field {
        const char* name;
        QWidget* widget;
        std::function<QString()> text;
    };
    const std::vector<Field> fields = {
        {"comment", comment, [&] { return comment->toPlainText(); }},
        {"search box", search, [&] { return search->text(); }},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        select();
        f.widget->setFocus();
        QCoreApplication::processEvents();
        // The search box's line edit types through its combo box.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus != nullptr && (focus == f.widget || focus->isAncestorOf(f.widget)));
        // With the cursor at the start, Delete turns "abc" into "bc". At the end of the text it
        // would remove nothing, and the key's arrival could not be seen.
        if (auto* edit = qobject_cast<QLineEdit*>(f.widget)) edit->setCursorPosition(0);
        if (auto* edit = qobject_cast<QTextEdit*>(f.widget)) edit->moveCursor(QTextCursor::Start);
        QTest::keyClick(focus, Qt::Key_Delete);
        EXPECT_EQ(f.text(), QStringLiteral("bc")) << "the key edits the field";
        // An empty undo stack and a selection still in place together show that the page did not
        // act on the key.
        EXPECT_EQ(view->GetUndoStack()->GetCount(), 0) << "the annotation is not deleted";
        EXPECT_TRUE(annotations->HasSelection());
    }

    // With the page's view focused the key deletes the selected annotation.
    select();
    // The counter-check: the same key with the same selection does delete once the view has the
    // focus. Without it, the rounds above would also pass if Delete did nothing anywhere.
    view->setFocus();
    QCoreApplication::processEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_EQ(view->GetUndoStack()->GetCount(), 1);
    delete comment;
}

TEST_F(MainControllerTest, TheProcessWideToolFollowsTheCurrentTab)
{
    Start();
    MainWindow* window = controller->GetMainWindow();
    window->show();
    controller->OnOpenFileRequested(Pages("a.pdf", 2), QString());
    ASSERT_TRUE(Settled());
    MainDocView* a = Tabs().CurrentMainDocView();
    controller->OnOpenFileRequested(Pages("b.pdf", 2), QString());
    ASSERT_TRUE(Settled());
    MainDocView* b = Tabs().CurrentMainDocView();
    ASSERT_TRUE(a != nullptr && b != nullptr && a != b);
    const InteractionMode selection{1, 0, 0, 0};
    // Set on the view, but read back through the free function, which has one value for the whole
    // process and not one for each tab.
    b->SetInteractionMode(selection);
    EXPECT_EQ(Corvane::Qira::GetInteractionMode(), selection);
    // A's tab with the delete tool, then B's tab again: the form items see
    // B's tool, not the one A set last.
    Tabs().SetCurrentIndex(Tabs().IndexOf(a));
    const InteractionMode erase{3, 0, 11, 0};
    // Each view keeps its own mode. After this line the shared value is that of a, and the change
    // of tab below has to put back the one of b.
    a->SetInteractionMode(erase);
    EXPECT_EQ(Corvane::Qira::GetInteractionMode(), erase);
    Tabs().SetCurrentIndex(Tabs().IndexOf(b));
    EXPECT_EQ(Corvane::Qira::GetInteractionMode(), selection);
    // The start page: no view, no tool.
    Tabs().SetCurrentIndex(0);
    EXPECT_EQ(Corvane::Qira::GetInteractionMode(), InteractionMode{});
}

TEST_F(MainControllerTest, AnOpenedDocumentTakesTheArrangementOfTheViewerPreferences)
{
    // Writes a file of two pages that share one empty content stream. The layout name goes into
    // the catalog as /PageLayout; for an empty name the entry is left out.
    auto file = [this](const std::string& name, const std::string& layout) {
        return Put(name, DalTest::BuildPdf(
            {{1, "<< /Type /Catalog /Pages 2 0 R" + (layout.empty() ? std::string() : " /PageLayout /" + layout) + " >>"},
             {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"},
             {4, DalTest::StreamObject("")},
             {5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"}},
            "/Root 1 0 R"));
    };
    // One row: the layout in the file, the two switches that say which source is used, the layout
    // in the options, and the view mode expected.
    struct Case {
        const char* layout;
        bool readDocument;
        bool useOptions;
        const char* optionLayout;
        int mode;
    };
    // A catalog without PageLayout reads as the PDF default, SinglePage.
    const Case cases[] = {
        {"TwoColumnRight", true, false, "", 3},   {"TwoColumnLeft", true, true, "Single Page", 3},
        {"TwoPageLeft", true, false, "", 2},      {"SinglePage", true, false, "", 0},
        {"OneColumn", true, false, "", 1},        {"", true, false, "", 0},
        {"TwoPageRight", false, true, "Two Page", 2},
        {"TwoPageRight", false, true, "Single Page", 0},
        {"SinglePage", false, true, "Two Page Continuous", 3},
        {"SinglePage", false, true, "Automatic", 1},
        {"TwoPageRight", false, false, "Two Page", 1},
    };
    Start();
    controller->GetMainWindow()->show();
    // Numbers the files, so that each row opens a new one. A repeated path would just show the
    // existing tab with the mode it already has.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " / " + c.optionLayout);
        MainUIOptions* options = MainUIOptions::GetInstance();
        // The options are set before the file is opened, as the arrangement is chosen at the
        // opening. The tabs of earlier rows stay open and are not looked at again.
        options->SetReadApplyDocViewerPreferences(c.readDocument);
        options->SetUseViewerPreferencesForAllDocs(c.useOptions);
        options->SetViewerPreferencesPageLayout(QString::fromLatin1(c.optionLayout));
        controller->OnOpenFileRequested(file("layout" + std::to_string(n++) + ".pdf", c.layout), QString());
        ASSERT_TRUE(Settled());
        MainDocView* view = Tabs().CurrentMainDocView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetViewMode(), c.mode);
    }
}

}  // namespace
}  // namespace Tavro::Test

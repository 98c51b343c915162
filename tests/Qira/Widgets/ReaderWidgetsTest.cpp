// The reader window's widgets on their own: the tab bar's and the tab widget's lists, titles,
// badges, errors, drags and shrinking, the zoom box's entries and typing,
// the start page's rows, buttons and slider, and the web-content banner on
// stand-in content.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QUrl>

#include "Qira/Actions/ActionManager.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/ProgressDialogs.h"
#include "Qira/Dialogs/ResDownloader.h"
#include "Qira/Main/DocumentFactory.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewOverlay.h"
#include "Qira/Widgets/FooterToolBar.h"
#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/MainTabBar.h"
#include "Qira/Widgets/MainTabWidget.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Widgets/SearchBox.h"
#include "Qira/Widgets/StartPageWidget.h"
#include "Qira/Widgets/SvgWebViewWidget.h"
#include "Qira/Options/MainUIOptions.h"
#include "WidgetTestUtil.h"

namespace Tavro::Test {

// Records the links the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

namespace {

using namespace Corvane::Qira;

class ReaderWidgetsTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        ErrorMessageDialog::SetDisplay([this](const QString& text, QWidget*) { errors << text; });
    }
    void TearDown() override
    {
        ErrorMessageDialog::SetDisplay({});
        RecentFiles::DestroyInstance();
        MainUIOptions::ReleaseInstance();
        ResDownloader::SetContentFolder(QString());
        WidgetTest::TearDown();
    }
    static void Send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    QStringList errors;
};

TEST_F(ReaderWidgetsTest, TabListKeepsTheCurrentTabAsTheBarSays)
{
    MainTabBar bar;
    QSignalSpy current(&bar, &MainTabBar::CurrentChanged);
    bar.AddStartPageTab(QStringLiteral("Start Page"), false);
    for (const char* t : {"a.pdf", "b.pdf", "c.pdf"}) bar.AddStdTab(QString::fromLatin1(t));
    EXPECT_EQ(bar.GetCurrentIndex(), 3);
    bar.SetCurrentIndex(1);
    bar.RemoveTab(0);  // before the current one: same tab, index one lower, no signal
    EXPECT_EQ(bar.GetCurrentIndex(), 0);
    current.clear();
    bar.SetCurrentIndex(2);
    bar.RemoveTab(2);  // the current last tab: the previous one
    ASSERT_EQ(current.size(), 2);
    EXPECT_EQ(current.last().at(0).toInt(), 1);
    bar.RemoveTab(0);
    bar.RemoveTab(0);  // the only one: -1
    EXPECT_EQ(current.last().at(0).toInt(), -1);
    EXPECT_EQ(bar.GetCurrentIndex(), -1);
    EXPECT_TRUE(errors.isEmpty());
}

// An opening tab comes and goes without CurrentChanged, titled with the file
// name; its "Opening..." panel keeps the whole path, and a restart after a
// password puts a fresh panel on the same tab.
TEST_F(ReaderWidgetsTest, AnOpeningTabShowsAPanelThatKeepsTheFilesPath)
{
    MainTabWidget tabs(nullptr);
    tabs.AddTab(QStringLiteral("a.pdf"), new QWidget);
    QSignalSpy current(&tabs, &MainTabWidget::CurrentChanged);
    const QString path = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/some folder/report.pdf"));
    DocumentFactory factory(path, QString(), nullptr);
    const auto panel = [&] {
        MainDocViewOverlay* tab = tabs.GetOpeningTab(&factory);
        return tab != nullptr ? qobject_cast<ListeningProgressDialog*>(tab->GetDialog()) : nullptr;
    };
    tabs.ShowOpeningTab(&factory);
    ASSERT_EQ(tabs.GetTabCount(), 2);
    EXPECT_EQ(tabs.IndexOf(tabs.GetOpeningTab(&factory)), 1);
    ListeningProgressDialog* first = panel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetFilePath(), path);
    tabs.ClearOpeningTabDialog(&factory);
    EXPECT_EQ(panel(), nullptr);
    tabs.ShowOpeningTab(&factory);
    EXPECT_EQ(tabs.GetTabCount(), 2);
    EXPECT_EQ(tabs.IndexOf(tabs.GetOpeningTab(&factory)), 1);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->GetFilePath(), path);
    tabs.RemoveOpeningTab(&factory);
    EXPECT_EQ(tabs.GetOpeningTab(&factory), nullptr);
    EXPECT_EQ(tabs.GetTabCount(), 1);
    EXPECT_EQ(current.count(), 0);
    EXPECT_TRUE(errors.isEmpty());
}

// The tab widget's list follows its bar: the start page goes first and
// becomes current, documents after the last tab; a removal keeps the current
// widget, or takes the one before when the last went, or none; closing the
// start page only folds it; a bad index is shown and changes nothing.
TEST_F(ReaderWidgetsTest, TabWidgetKeepsItsWidgetsInStepWithItsBar)
{
    MainTabWidget tabs(nullptr);
    QSignalSpy current(&tabs, &MainTabWidget::CurrentChanged);
    auto* a = new QWidget;
    auto* b = new QWidget;
    auto* start = new StartPageWidget;
    auto* c = new QWidget;
    EXPECT_EQ(tabs.AddTab(QStringLiteral("a.pdf"), a), 0);
    EXPECT_EQ(tabs.AddTab(QStringLiteral("b.pdf"), b), 1);
    EXPECT_EQ(tabs.AddTab(QStringLiteral("Start Page"), start), 0);
    EXPECT_EQ(tabs.AddTab(QStringLiteral("c.pdf"), c), 3);
    EXPECT_EQ(tabs.AddTab(QString(), new QWidget(&tabs)), -1);
    ASSERT_EQ(errors.size(), 1);
    const auto shows = [&](QWidget* w) {
        for (QWidget* other : {static_cast<QWidget*>(start), a, b, c})
            if (tabs.IndexOf(other) >= 0 && other->isHidden() != (other != w)) return false;
        return tabs.CurrentWidget() == w;
    };
    EXPECT_EQ(tabs.GetTabCount(), 4);
    EXPECT_EQ(tabs.GetWidget(0), start);
    EXPECT_EQ(tabs.GetWidget(1), a);
    EXPECT_TRUE(shows(c));

    tabs.SetCurrentIndex(2);
    EXPECT_TRUE(shows(b));
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(current.last().at(0).toInt(), 2);
    tabs.RemoveTab(a);  // before the current one
    EXPECT_TRUE(shows(b));
    EXPECT_EQ(tabs.IndexOf(b), 1);
    tabs.SetCurrentIndex(2);
    tabs.RemoveTab(2);  // the current last one: the one before
    EXPECT_TRUE(shows(b));
    EXPECT_EQ(current.last().at(0).toInt(), 1);

    tabs.OnTabCloseRequested(0);
    EXPECT_EQ(tabs.GetTabCount(), 2);
    EXPECT_TRUE(start->IsMinimized());
    tabs.Maximize(0);
    EXPECT_FALSE(start->IsMinimized());

    errors.clear();
    tabs.Maximize(1);
    tabs.Minimize(1);
    tabs.RemoveTab(5);
    QMetaObject::invokeMethod(&tabs, "OnTabMoved", Q_ARG(int, 0), Q_ARG(int, 5));
    EXPECT_EQ(tabs.GetWidget(7), nullptr);
    const struct {
        const char* function;
        const char* data;  // the index (or both), then the tab count
    } shown[] = {
        {"MainTabWidget::Maximize", "Data1: 1, Data2: 2"},
        {"MainTabWidget::Minimize", "Data1: 1, Data2: 2"},
        {"MainTabWidget::RemoveTab", "Data1: 5, Data2: 2"},
        {"MainTabWidget::OnTabMoved", "Data1: 0, Data2: 5, Data3: 2"},
        {"MainTabWidget::GetWidget", ""},
    };
    ASSERT_EQ(errors.size(), int(std::size(shown)));
    for (std::size_t i = 0; i < std::size(shown); ++i) {
        SCOPED_TRACE(errors[int(i)].toStdString());
        EXPECT_TRUE(errors[int(i)].contains(QStringLiteral("Qira::ERR_WRONG_PARAM")));
        EXPECT_TRUE(errors[int(i)].contains(QString::fromLatin1(shown[i].function)));
        EXPECT_EQ(errors[int(i)].contains(QStringLiteral("Data1")), *shown[i].data != 0);
        EXPECT_TRUE(errors[int(i)].trimmed().endsWith(QString::fromLatin1(shown[i].data)));
    }
    EXPECT_FALSE(start->IsMinimized());
    EXPECT_EQ(tabs.GetTabCount(), 2);
    EXPECT_TRUE(shows(b));

    tabs.RemoveTab(1);
    tabs.RemoveTab(0);  // the only one: none current
    EXPECT_EQ(current.last().at(0).toInt(), -1);
    EXPECT_EQ(tabs.CurrentWidget(), nullptr);
    EXPECT_EQ(tabs.GetTabCount(), 0);
}

TEST_F(ReaderWidgetsTest, TitlesModifiedMarksBadgesAndBadArguments)
{
    MainTabBar bar;
    bar.AddStartPageTab(QStringLiteral("Start Page"), false);
    bar.AddStdTab(QStringLiteral("a.pdf"));
    MainTabBar::Tab* tab = bar.GetTab(1);
    const struct {
        std::function<void()> step;
        const char* text;
    } steps[] = {
        {[] {}, "a.pdf   "},
        {[&] { bar.SetTabIsModified(1, true); }, "*a.pdf   "},
        {[&] { bar.SetTabText(1, QStringLiteral("b.pdf")); }, "*b.pdf"},
        {[&] { bar.SetTabIsModified(1, true); }, "*b.pdf   "},
        {[&] { bar.SetTabIsModified(1, false); }, "b.pdf   "},
    };
    for (const auto& s : steps) {
        s.step();
        EXPECT_EQ(tab->GetTitleLabel()->text(), QString::fromLatin1(s.text));
    }
    EXPECT_EQ(tab->toolTip(), QStringLiteral("b.pdf"));
    bar.SetDigSigStatus(1, 2);
    EXPECT_FALSE(tab->GetDigSigButton()->isHidden());
    EXPECT_TRUE(tab->GetDigSigButton()->GetPictures().normalImage.contains(QStringLiteral("Warning")));
    bar.SetDigSigStatus(1, 0);
    EXPECT_TRUE(tab->GetDigSigButton()->isHidden());
    EXPECT_TRUE(tab->GetDigSigButton()->GetPictures().normalImage.contains(QStringLiteral("Warning")));
    bar.MinimizeTab(0);
    bar.MinimizeTab(0);
    EXPECT_TRUE(bar.GetTab(0)->IsMinimized());
    EXPECT_TRUE(bar.GetTab(0)->GetTitleLabel()->isHidden());
    ASSERT_TRUE(errors.isEmpty());
    // Failed preconditions are shown and change nothing.
    bar.RemoveTab(7);
    bar.SetTabText(1, QString());
    bar.MaximizeTab(1);
    EXPECT_EQ(bar.GetTabCount(), 2);
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Qira::ERR_WRONG_PARAM")));
    EXPECT_TRUE(errors[0].contains(QStringLiteral("MainTabBar::RemoveTab")));
    EXPECT_TRUE(errors[0].contains(QStringLiteral("7"))) << errors[0].toStdString();
}

TEST_F(ReaderWidgetsTest, DraggingReordersTabsAndTheWidgetListFollows)
{
    MainTabWidget tabs;
    tabs.resize(900, 400);
    auto* start = new StartPageWidget;
    tabs.AddTab(QStringLiteral("Start Page"), start);
    QVector<QWidget*> docs;
    for (const char* t : {"one.pdf", "two.pdf", "three.pdf"}) {
        docs << new QWidget;
        tabs.AddTab(QString::fromLatin1(t), docs.last());
    }
    tabs.show();
    QCoreApplication::processEvents();
    MainTabBar* bar = tabs.GetTabBar();
    QSignalSpy moved(bar, &MainTabBar::TabMoved);
    // Drag "one" (index 1) to the far right, in small steps.
    MainTabBar::Tab* one = bar->GetTab(1);
    const QPoint press(one->width() / 2, one->height() / 2);
    Send(one, QEvent::MouseButtonPress, press, Qt::LeftButton);
    for (int dx = 10; dx <= 900; dx += 10) Send(one, QEvent::MouseMove, press + QPoint(dx, 0), Qt::LeftButton);
    EXPECT_EQ(one->geometry().right(), bar->width() - 1) << "stops at the bar's right side";
    Send(one, QEvent::MouseButtonRelease, press + QPoint(900, 0), Qt::NoButton);
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(bar->GetTab(3), one);
    EXPECT_EQ(tabs.GetWidget(3), docs[0]);
    EXPECT_EQ(tabs.GetWidget(1), docs[1]);
    EXPECT_EQ(tabs.GetWidget(0), start);
    EXPECT_EQ(tabs.CurrentWidget(), docs[0]);
    // And back to the far left: never past the start-page tab.
    Send(one, QEvent::MouseButtonPress, press, Qt::LeftButton);
    for (int dx = -10; dx >= -900; dx -= 10) Send(one, QEvent::MouseMove, press + QPoint(dx, 0), Qt::LeftButton);
    EXPECT_EQ(one->x(), bar->GetTab(0)->width());
    Send(one, QEvent::MouseButtonRelease, press, Qt::NoButton);
    EXPECT_EQ(tabs.GetWidget(1), docs[0]);
    EXPECT_EQ(tabs.GetWidget(0), start);
    // A press on the start-page tab asks for the start page, nothing more.
    QSignalSpy startAsked(&tabs, &MainTabWidget::OpenStartPage);
    Send(bar->GetTab(0), QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
    EXPECT_EQ(startAsked.size(), 1);
    EXPECT_EQ(tabs.GetCurrentIndex(), 1);
}

// What a press, a move and a release of a document tab send: a click alone
// is no drag, an up-and-down move is a drag without a move request, and a
// drag short of the neighbour's centre exchanges nothing and snaps back.
TEST_F(ReaderWidgetsTest, ShortDragsExchangeNothing)
{
    MainTabBar bar;
    bar.resize(900, 24);
    bar.AddStartPageTab(QStringLiteral("Start Page"), false);
    for (const char* t : {"one.pdf", "two.pdf"}) bar.AddStdTab(QString::fromLatin1(t));
    bar.show();
    QCoreApplication::processEvents();
    MainTabBar::Tab* one = bar.GetTab(1);
    MainTabBar::Tab* two = bar.GetTab(2);
    const QPoint slot = one->pos();
    const QPoint press(one->width() / 2, one->height() / 2);
    QSignalSpy released(one, &MainTabBar::Tab::Released);
    QSignalSpy moving(one, &MainTabBar::Tab::AboutToMove);
    QSignalSpy moved(&bar, &MainTabBar::TabMoved);
    const struct {
        const char* what;
        std::vector<QPoint> moves;
        int releases, moveRequests;
    } cases[] = {
        {"click", {}, 0, 0},
        {"up and down only", {press + QPoint(0, 5), press + QPoint(0, -5)}, 1, 0},
        {"short of the centre", {press + QPoint(5, 0), press + QPoint(two->width() / 2 - 10, 0)}, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        released.clear();
        moving.clear();
        Send(one, QEvent::MouseButtonPress, press, Qt::LeftButton);
        for (const QPoint& at : c.moves) Send(one, QEvent::MouseMove, at, Qt::LeftButton);
        Send(one, QEvent::MouseButtonRelease, c.moves.empty() ? press : c.moves.back(), Qt::NoButton);
        EXPECT_EQ(released.size(), c.releases);
        EXPECT_EQ(moving.size(), c.moveRequests);
        EXPECT_EQ(one->pos(), slot) << "back in its slot";
        EXPECT_EQ(bar.GetTab(1), one);
        EXPECT_EQ(bar.GetCurrentIndex(), 1);
    }
    // The last drag went rightwards only: each request says so (1).
    ASSERT_EQ(moving.size(), 2);
    for (const QList<QVariant>& request : moving) {
        EXPECT_EQ(request.at(0).value<MainTabBar::TabMoveDirection>(), MainTabBar::Right);
        EXPECT_EQ(request.at(0).toInt(), 1);
    }
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

// The bar's failed preconditions are shown with their code, the operation
// and the numbers, and change nothing: no tab comes for an empty title, and
// a null tab or one of another bar is an inconsistency.
TEST_F(ReaderWidgetsTest, TabBarShowsItsRefusalsAndChangesNothing)
{
    MainTabBar bar;
    MainTabBar other;
    EXPECT_EQ(bar.AddStdTab(QStringLiteral("a.pdf")), 0);
    other.AddStdTab(QStringLiteral("b.pdf"));
    QSignalSpy current(&bar, &MainTabBar::CurrentChanged);
    const struct {
        const char* function;
        std::function<void()> step;
        const char* code;
        const char* data;  // the last data texts shown
    } cases[] = {
        {"MainTabBar::AddStartPageTab", [&] { bar.AddStartPageTab(QString(), false); }, "Qira::ERR_WRONG_PARAM", ""},
        {"MainTabBar::AddStdTab", [&] { EXPECT_EQ(bar.AddStdTab(QString()), -1); }, "Qira::ERR_WRONG_PARAM", ""},
        {"MainTabBar::SetCurrentTab", [&] { bar.SetCurrentTab(nullptr); }, "Qira::ERR_INCONSISTENCY", ""},
        {"MainTabBar::SetCurrentTab", [&] { bar.SetCurrentTab(other.GetTab(0)); }, "Qira::ERR_INCONSISTENCY",
         "Data1: 1"},
        {"MainTabBar::SetCurrentIndex", [&] { bar.SetCurrentIndex(1); }, "Qira::ERR_WRONG_PARAM", "Data1: 1, Data2: 1"},
        {"MainTabBar::SetTabIsModified", [&] { bar.SetTabIsModified(-1, true); }, "Qira::ERR_WRONG_PARAM",
         "Data1: -1, Data2: 1"},
        {"MainTabBar::SetDigSigStatus", [&] { bar.SetDigSigStatus(2, 1); }, "Qira::ERR_WRONG_PARAM",
         "Data1: 2, Data2: 1"},
        {"MainTabBar::MinimizeTab", [&] { bar.MinimizeTab(1); }, "Qira::ERR_WRONG_PARAM", "Data1: 1, Data2: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        errors.clear();
        c.step();
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QString::fromLatin1(c.code))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromLatin1(c.function)));
        EXPECT_EQ(errors[0].contains(QStringLiteral("Data1")), *c.data != 0) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].trimmed().endsWith(QString::fromLatin1(c.data))) << errors[0].toStdString();
        EXPECT_EQ(bar.GetTabCount(), 1);
        EXPECT_EQ(bar.GetCurrentIndex(), 0);
    }
    EXPECT_TRUE(current.isEmpty());
    EXPECT_EQ(bar.GetTab(0)->GetTitleLabel()->text(), QStringLiteral("a.pdf   "));
    EXPECT_TRUE(bar.GetTab(0)->GetDigSigButton()->isHidden());
}

// A fast drag that jumps past several tabs in one mouse move exchanges the
// dragged tab with one neighbour only; the next move takes the next one.
TEST_F(ReaderWidgetsTest, AFastDragExchangesOneNeighbourPerMove)
{
    MainTabBar bar;
    bar.resize(900, 24);
    bar.AddStartPageTab(QStringLiteral("Start Page"), false);
    for (const char* t : {"one.pdf", "two.pdf", "three.pdf"}) bar.AddStdTab(QString::fromLatin1(t));
    bar.show();
    QCoreApplication::processEvents();
    MainTabBar::Tab* one = bar.GetTab(1);
    ASSERT_GT(bar.width(), bar.GetTab(3)->geometry().right() + 1) << "every tab in sight";
    QSignalSpy moved(&bar, &MainTabBar::TabMoved);
    const QPoint press(one->width() / 2, one->height() / 2);
    Send(one, QEvent::MouseButtonPress, press, Qt::LeftButton);
    const int far = bar.width() - one->x();
    Send(one, QEvent::MouseMove, press + QPoint(far, 0), Qt::LeftButton);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.last().at(0).toInt(), 1);
    EXPECT_EQ(moved.last().at(1).toInt(), 2);
    EXPECT_EQ(bar.GetTab(2), one);
    Send(one, QEvent::MouseMove, press + QPoint(far + 1, 0), Qt::LeftButton);
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(moved.last().at(0).toInt(), 2);
    EXPECT_EQ(moved.last().at(1).toInt(), 3);
    EXPECT_EQ(bar.GetTab(3), one);
    Send(one, QEvent::MouseButtonRelease, press + QPoint(far + 1, 0), Qt::NoButton);
    EXPECT_EQ(bar.GetCurrentIndex(), 3);
    EXPECT_EQ(one->x(), bar.GetTab(2)->geometry().right() + 1) << "snapped into its slot";
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ReaderWidgetsTest, ThirtyTabsKeepTheWindowWithinTheScreenAndTheirWholeTitles)
{
    const int screenWidth = QGuiApplication::primaryScreen()->availableSize().width();
    MainWindow window;
    window.show();
    MainTabWidget* tabs = window.GetMainTabWidget();
    for (int i = 0; i < 30; ++i)
        tabs->AddTab(QStringLiteral("a rather long document name %1.pdf").arg(i), new QWidget);
    // The layout pass and the bar's queued placement after it.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_LE(window.minimumSizeHint().width(), screenWidth);
    EXPECT_LE(window.width(), screenWidth);
    // Titles are never elided: every tab is as wide as its whole title, in
    // list order, even where the row runs past the bar's right edge.
    MainTabBar* bar = tabs->GetTabBar();
    // The row scrolls (the current tab, the last one, is in sight): the tabs
    // stand side by side from the scrolled-off left end.
    int x = -bar->GetScrollOffset();
    for (int i = 0; i < bar->GetTabCount(); ++i) {
        MainTabBar::Tab* tab = bar->GetTab(i);
        MainTabBar::Tab::TitleLabel* label = tab->GetTitleLabel();
        EXPECT_EQ(label->ShownText(), label->text()) << i;
        EXPECT_FALSE(label->ShownText().contains(QChar(0x2026))) << i;
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text().trimmed())) << i;
        EXPECT_EQ(tab->x(), x) << i;
        x += tab->width();
    }
    EXPECT_GT(x + bar->GetScrollOffset(), bar->width()) << "thirty long titles do not fit";
    EXPECT_EQ(bar->GetTab(5)->toolTip(), QStringLiteral("a rather long document name 5.pdf"));
    // Too many tabs: they do not run off the bar's end; the current one lies
    // inside it, and the arrows scroll the row back to its start.
    ASSERT_TRUE(bar->IsOverflowing());
    const MainTabBar::Tab* current = bar->GetTab(bar->GetCurrentIndex());
    EXPECT_GE(current->x(), 0);
    EXPECT_LT(current->geometry().right(), bar->width());
    EXPECT_GT(bar->GetScrollOffset(), 0);
    for (int i = 0; i < bar->GetTabCount() && bar->GetScrollOffset() > 0; ++i) bar->ScrollTabs(-1);
    EXPECT_EQ(bar->GetScrollOffset(), 0);
    EXPECT_EQ(bar->GetTab(0)->x(), 0);
    bar->SetCurrentIndex(0);
    bar->SetCurrentIndex(bar->GetTabCount() - 1);
    QCoreApplication::processEvents();
    EXPECT_LT(bar->GetTab(bar->GetCurrentIndex())->geometry().right(), bar->width())
        << "a tab made current out of sight scrolls into it";
}

TEST_F(ReaderWidgetsTest, ZoomBoxListsStepsFollowsTheViewAndTakesTypedEntries)
{
    FooterToolBar::ZoomComboBox box(nullptr);
    auto* view = MainDocView::Create(nullptr, nullptr, nullptr);
    std::unique_ptr<MainDocView> owner(view);
    box.SetMainDocView(view);
    ASSERT_EQ(box.count(), 14);
    EXPECT_EQ(box.itemText(0), QStringLiteral("400%"));
    EXPECT_EQ(box.itemText(10), QStringLiteral("5%"));
    EXPECT_EQ(box.itemText(13), QStringLiteral("Fit Width"));
    EXPECT_EQ(box.currentText(), QStringLiteral("100%"));
    QSignalSpy asked(&box, &FooterToolBar::ZoomComboBox::ZoomToScale);
    const struct {
        const char* typed;
        const char* shown;
        double scale;  // asked of the view; 0: nothing asked
        int mode;      // the view's fitting mode afterwards
    } cases[] = {
        {"150", "150%", 1.5, 3},
        {"87.349%", "87.34%", 0.8734, 3},
        {"87.34", "87.34%", 0.8734, 3},  // a free factor is asked again, as typed
        {"150%", "150%", 1.5, 3},  // the current entry, which the view left: again
        {"150%", "150%", 0, 3},    // the current entry the view shows: nothing
        {"fit page", "Fit Page", 0, 1},
        {"", "Actual Size", 0, 0},
        {".", "Actual Size", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        asked.clear();
        box.setEditText(QString::fromLatin1(c.typed));
        // To the box, which has the focus for its line edit (its proxy).
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_EQ(box.currentText(), QString::fromLatin1(c.shown));
        if (c.scale > 0) {
            ASSERT_EQ(asked.size(), 1);
            EXPECT_DOUBLE_EQ(asked.first().at(0).toDouble(), c.scale);
        } else {
            EXPECT_TRUE(asked.isEmpty());
        }
        EXPECT_EQ(view->GetZoom().mode, c.mode);
    }
    // The entry the list shows, picked again after a typed factor changed the
    // view's zoom, applies again; picked while the view has it, nothing.
    const int fitted = box.currentIndex();
    box.setEditText(QStringLiteral("87"));
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);
    ASSERT_EQ(view->GetZoom().mode, 3);
    ASSERT_EQ(box.currentIndex(), fitted);
    emit box.activated(fitted);
    EXPECT_EQ(view->GetZoom().mode, 0) << "the entry shown is not applied again";
    asked.clear();
    emit box.activated(fitted);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(view->GetZoom().mode, 0);
    // A free zoom of the view shows cut to two decimals; the entry stays.
    const int index = box.currentIndex();
    box.OnMainDocViewZoomChanged(Zoom{3, 1, 1.23456789});
    EXPECT_EQ(box.currentText(), QStringLiteral("123.45%"));
    EXPECT_EQ(box.currentIndex(), index);
    // Letters beyond the fitting names, a second point or a comma are refused.
    for (const char* bad : {"1.2.3", "12,5", "abc"}) {
        int pos = 0;
        QString text = QString::fromLatin1(bad);
        EXPECT_EQ(box.lineEdit()->validator()->validate(text, pos), QValidator::Invalid) << bad;
    }
    box.SetMainDocView(nullptr);
    EXPECT_EQ(box.count(), 0);
}

// A typed factor leaves the list's entry as it was; typing that entry's
// factor or fitting name afterwards applies it again, since the view no
// longer shows it.
TEST_F(ReaderWidgetsTest, ZoomBoxTypedEntryAppliesAgainAfterATypedFactor)
{
    FooterToolBar::ZoomComboBox box(nullptr);
    auto* view = MainDocView::Create(nullptr, nullptr, nullptr);
    std::unique_ptr<MainDocView> owner(view);
    box.SetMainDocView(view);
    const struct {
        const char* typed;
        const char* shown;
        int mode;  // the view's zoom afterwards
        double scale;
    } steps[] = {
        {"150", "150%", 3, 1.5},          {"87", "87%", 3, 0.87},   {"150%", "150%", 3, 1.5},
        {"fit width", "Fit Width", 2, 0}, {"64", "64%", 3, 0.64},   {"FIT WIDTH", "Fit Width", 2, 0},
        {"Fit Width", "Fit Width", 2, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.typed);
        box.setEditText(QString::fromLatin1(s.typed));
        QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        EXPECT_EQ(box.currentText(), QString::fromLatin1(s.shown));
        EXPECT_EQ(view->GetZoom().mode, s.mode);
        if (s.mode == 3) EXPECT_DOUBLE_EQ(view->GetZoom().scale, s.scale);
    }
}

// The wheel over the zoom box zooms the view a step (away from the user
// in, towards the user out), and the box only follows the view; the arrow
// and page keys do nothing in it.
TEST_F(ReaderWidgetsTest, ZoomBoxWheelStepsTheViewAndArrowKeysDoNothing)
{
    FooterToolBar::ZoomComboBox box(nullptr);
    auto* view = MainDocView::Create(nullptr, nullptr, nullptr);
    std::unique_ptr<MainDocView> owner(view);
    box.SetMainDocView(view);
    ASSERT_EQ(box.currentText(), QStringLiteral("100%"));
    QSignalSpy asked(&box, &FooterToolBar::ZoomComboBox::ZoomToScale);
    const struct {
        int delta;
        const char* shown;  // the view's zoom after the turn, as the box shows it
    } turns[] = {{120, "125%"}, {120, "150%"}, {-120, "125%"}, {0, "125%"}, {-120, "100%"}, {-120, "75%"}};
    for (const auto& t : turns) {
        SCOPED_TRACE(t.delta);
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, t.delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&box, &wheel);
        EXPECT_EQ(box.currentText(), QString::fromLatin1(t.shown));
        EXPECT_EQ(view->GetZoom().mode, 3);
    }
    EXPECT_DOUBLE_EQ(view->GetZoom().scale, 0.75);
    const int index = box.currentIndex();
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
        QTest::keyClick(&box, key);
        EXPECT_EQ(box.currentIndex(), index) << key;
    }
    EXPECT_DOUBLE_EQ(view->GetZoom().scale, 0.75);
    EXPECT_TRUE(asked.isEmpty()) << "the box sends nothing back while it follows";
}

// With the application's actions on the box's view, a fitting entry is
// applied by triggering its action.
TEST_F(ReaderWidgetsTest, ZoomBoxFitsThroughTheApplicationsActions)
{
    FooterToolBar::ZoomComboBox box(nullptr);
    auto* view = MainDocView::Create(nullptr, nullptr, nullptr);
    std::unique_ptr<MainDocView> owner(view);
    ActionManager* manager = ActionManager::GetInstance();
    manager->SetView(view);
    manager->SetInteractionMode(InteractionMode{2, 0, 0, 0});
    box.SetMainDocView(view);
    const struct {
        const char* typed;
        int action;
        int mode;  // the view's fitting mode afterwards
    } cases[] = {{"fit page", kActionFitPage, 1}, {"Fit Width", kActionFitWidth, 2}, {"", kActionActualSize, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_NE(manager->GetAction(c.action), nullptr);
        QSignalSpy fired(manager->GetAction(c.action), &QAction::triggered);
        box.setEditText(QString::fromLatin1(c.typed));
        QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        EXPECT_EQ(fired.size(), 1);
        EXPECT_EQ(view->GetZoom().mode, c.mode);
    }
    manager->SetView(nullptr);
}

// The search box on its own: the recent searches fill its list while it
// starts empty; Next follows the text; Return searches only with a text;
// keys with Control or Alt leave the text alone; leaving by Tab or a click
// empties it, other ways keep it; a full list takes no new text.
TEST_F(ReaderWidgetsTest, SearchBoxTypingHistoryAndFocus)
{
    MainUIOptions::GetInstance()->SetRecentSearches({QStringLiteral("alpha"), QStringLiteral("beta")});
    SearchTextWidget box(nullptr);
    SearchTextWidget::SearchTextComboWidget* strip = box.findChild<SearchTextWidget::SearchTextComboWidget*>();
    ASSERT_NE(strip, nullptr);
    QComboBox* combo = strip->GetComboBox();
    QLineEdit* edit = box.GetLineEdit();
    auto* next = strip->GetNextButton();
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("alpha"));
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Search"));
    EXPECT_FALSE(next->isEnabled());

    QSignalSpy searches(strip, &SearchTextWidget::SearchTextComboWidget::SearchNext);
    // The keys are told by the line edit's signals, which the strip's follow.
    using Edit = SearchTextWidget::SearchTextComboBox::LineEdit;
    QSignalSpy editSearches(strip->GetComboBox()->GetLineEdit(), &Edit::SearchNext);
    QSignalSpy editEscapes(strip->GetComboBox()->GetLineEdit(), &Edit::EscapeSearch);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(searches.count(), 0) << "no search without a text";
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_TRUE(next->isEnabled());
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_FALSE(next->isEnabled());

    QTest::keyClicks(edit, QStringLiteral("dog"));
    // Command keys travel on to the window and leave the text alone...
    for (const auto& [held, key] : std::vector<std::pair<Qt::KeyboardModifiers, Qt::Key>>{
             {Qt::ControlModifier, Qt::Key_K},
             {Qt::ControlModifier, Qt::Key_S},
             {Qt::AltModifier, Qt::Key_A},
             {Qt::AltModifier, Qt::Key_Z}}) {
        QTest::keyClick(edit, key, held);
        EXPECT_EQ(edit->text(), QStringLiteral("dog")) << key << " " << held;
    }
    // ... but the keys of text editing edit the box, as in every text field:
    // select all and type over, delete a word, undo, paste text of another
    // script.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("cat dog"));
    EXPECT_EQ(edit->text(), QStringLiteral("cat dog"));
    QTest::keyClick(edit, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("cat "));
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("cat dog"));
    QGuiApplication::clipboard()->setText(QStringLiteral("\u043f\u0440\u0438\u0432\u0435\u0442"));
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("\u043f\u0440\u0438\u0432\u0435\u0442"));
    edit->setText(QStringLiteral("dog"));
    // One key, one request: without a view a search is an error shown once.
    QSignalSpy escapes(strip, &SearchTextWidget::SearchTextComboWidget::EscapeSearch);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(searches.count(), 1);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("dog")) << "a new text goes to the top of the list";
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(searches.count(), 2);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(escapes.count(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("dog"));

    const struct {
        Qt::FocusReason reason;
        bool kept;
    } leaving[] = {{Qt::ActiveWindowFocusReason, true}, {Qt::OtherFocusReason, true}, {Qt::PopupFocusReason, true},
                   {Qt::TabFocusReason, false}, {Qt::MouseFocusReason, false}};
    for (const auto& l : leaving) {
        edit->setText(QStringLiteral("cat"));
        QFocusEvent out(QEvent::FocusOut, l.reason);
        QCoreApplication::sendEvent(edit, &out);
        EXPECT_EQ(edit->text().isEmpty(), !l.kept) << l.reason;
    }

    // Twenty entries: Return searches with a new text but the list stays.
    for (int i = combo->count(); i < 20; ++i) combo->addItem(QStringLiteral("w%1").arg(i));
    edit->setText(QStringLiteral("fresh"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(searches.count(), 3);
    EXPECT_EQ(combo->count(), 20);
    EXPECT_EQ(combo->findText(QStringLiteral("fresh")), -1);
    EXPECT_EQ(editSearches.count(), 3);
    EXPECT_EQ(editEscapes.count(), 1);
    next->click();
    EXPECT_EQ(searches.count(), 4) << "the Next button searches too";
    EXPECT_EQ(editSearches.count(), 3);
    errors.clear();
}

// While the view is busy (printing, a form submission) or no view is
// current, every control of the footer that acts on the view is off, the
// search box too; the theme button stays.
TEST_F(ReaderWidgetsTest, FooterControlsFollowTheInteractionMode)
{
    FooterToolBar footer(nullptr, nullptr);
    auto* view = MainDocView::Create(nullptr, nullptr, nullptr);
    std::unique_ptr<MainDocView> owner(view);
    footer.SetMainDocView(view);
    const struct {
        InteractionMode mode;
        bool enabled;
    } cases[] = {
        {InteractionMode{2, 0, 0, 0}, true},
        {InteractionMode{2, 0, 0, 1}, false},
        {InteractionMode{1, 1, 0, 0}, true},
        {InteractionMode{0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode.kind * 10 + c.mode.busy);
        footer.UpdateInteractionMode(c.mode);
        EXPECT_EQ(footer.GetSearchBox()->isEnabled(), c.enabled);
        EXPECT_EQ(footer.GetZoomBox()->isEnabled(), c.enabled);
        EXPECT_EQ(footer.GetPageNoEdit()->isEnabled(), c.enabled);
        EXPECT_EQ(footer.GetButton(FooterToolBar::Next)->isEnabled(), c.enabled);
        EXPECT_TRUE(footer.GetThemeButton()->isEnabled());
    }
    footer.SetMainDocView(nullptr);
}

// The footer's page-number entry takes digits only; Return asks for the
// typed page, and for 0 (which the view ignores) with an empty text or a
// number past 32 bits. With no view current, Single Page Continuous View is
// checked.
TEST_F(ReaderWidgetsTest, FooterPageEntryAsksForTheTypedPage)
{
    FooterToolBar footer(nullptr, nullptr);
    FooterToolBar::PageNoLineEdit* edit = footer.GetPageNoEdit();
    QSignalSpy asked(edit, &FooterToolBar::PageNoLineEdit::PageNoChanged);
    const struct {
        const char* typed;
        const char* shown;
        quint32 page;
    } cases[] = {
        {"12", "12", 12},
        {"", "", 0},
        {"a1b2", "12", 12},
        {"4294967295", "4294967295", 4294967295u},
        {"4294967296", "4294967296", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_EQ(asked.count(), 1);
        EXPECT_EQ(asked.takeFirst().at(0).value<quint32>(), c.page);
    }
    footer.GetButton(FooterToolBar::TwoPage)->setChecked(true);
    footer.UpdateInteractionMode(InteractionMode{0, 0, 0, 0});
    EXPECT_TRUE(footer.GetButton(FooterToolBar::SinglePageContinuous)->isChecked());
    EXPECT_FALSE(footer.GetButton(FooterToolBar::TwoPage)->isChecked());
}

// A disabled zoom box fills with the footer's field colour in both themes,
// not the see-through white of the dialogs' combo boxes.
TEST_F(ReaderWidgetsTest, DisabledZoomBoxShowsTheFieldColour)
{
    for (UITheme theme : {UITheme::Dark, UITheme::Light}) {
        FooterToolBar::ZoomComboBox box(nullptr);
        box.SetUITheme(theme);
        box.setFixedSize(100, 20);
        box.setEnabled(false);
        const QImage image = Grab(box);
        EXPECT_EQ(At(image, 3, 3), GetUIColor(theme, 25)) << static_cast<int>(theme);
        EXPECT_EQ(At(image, 0, 10), GetUIColor(theme, 12)) << "the border";
    }
}

TEST_F(ReaderWidgetsTest, StartPageRowsClearThemeButtonsAndScale)
{
    RecentFiles* recent = RecentFiles::GetInstance();
    for (const char* p : {"/d/c.pdf", "/d/b.pdf", "/d/a.pdf"}) recent->AddFile(QString::fromLatin1(p));
    StartPageWidget page;
    auto* rows = page.GetContent()->GetRecentFiles();
    ASSERT_EQ(rows->GetRows().size(), 10);
    EXPECT_EQ(rows->GetRows()[0]->Link(), QStringLiteral("/d/a.pdf"));
    EXPECT_EQ(rows->GetRows()[2]->Link(), QStringLiteral("/d/c.pdf"));
    EXPECT_TRUE(rows->GetRows()[3]->Link().isEmpty());
    EXPECT_EQ(rows->GetRows()[3]->cursor().shape(), Qt::ArrowCursor);
    QSignalSpy open(&page, &StartPageWidget::OpenRecentFile);
    QTest::mouseClick(rows->GetRows()[1], Qt::LeftButton);
    QTest::mouseClick(rows->GetRows()[5], Qt::LeftButton);
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.first().at(0).toString(), QStringLiteral("/d/b.pdf"));
    QTest::mouseClick(rows->GetClearButton(), Qt::LeftButton);
    for (auto* row : rows->GetRows()) EXPECT_TRUE(row->Link().isEmpty());

    auto* ui = page.GetContent()->GetUserInterface();
    QSignalSpy theme(&page, &StartPageWidget::ChangeUITheme);
    QTest::mouseClick(ui->GetDarkButton(), Qt::LeftButton);  // already checked
    EXPECT_TRUE(theme.isEmpty());
    QTest::mouseClick(ui->GetLightButton(), Qt::LeftButton);
    ASSERT_EQ(theme.size(), 1);
    EXPECT_EQ(theme.first().at(0).value<UITheme>(), UITheme::Light);

    auto* scale = ui->GetScaleWidget();
    EXPECT_EQ(scale->GetInitialPosition(), 0);
    EXPECT_FALSE(scale->GetMinus()->isEnabled());
    scale->GetSlider()->setValue(20);
    EXPECT_FALSE(scale->GetPlus()->isEnabled());
    EXPECT_FALSE(ui->GetRestartIndicator()->isHidden());
    EXPECT_DOUBLE_EQ(CommonUIOptions::GetInstance().GetUIScaleFactorOption(), GetMaxUIScaleFactor());
    scale->GetSlider()->setValue(0);
    EXPECT_TRUE(ui->GetRestartIndicator()->isHidden());
    EXPECT_DOUBLE_EQ(CommonUIOptions::GetInstance().GetUIScaleFactorOption(), 1.0);
    page.Minimize();
    EXPECT_EQ(At(Grab(page), 2, 2), GetUIColor(UITheme::Dark, 32));
}

// The factor the slider stored comes back to the same position at the next
// start, on screens whose largest factor makes the steps inexact in binary
// (1.25 and 1.5: most positions would fall one short).
TEST_F(ReaderWidgetsTest, TheScaleSliderStartsWhereItWasLeft)
{
    using ScaleWidget = StartPageWidget::ContentContainerWidget::UserInterfaceWidget::ScaleWidget;
    for (const QSize available : {QSize(1280, 800), QSize(1536, 900), QSize(2048, 1200)}) {
        ScreenValues screen;
        screen.present = true;
        screen.availableSize = available;
        ResetScreenMetrics();
        InitScreenMetrics(screen);
        const double m = GetMaxUIScaleFactor();
        ASSERT_GT(m, 1.0);
        for (int a = 0; a <= 20; ++a) {
            ResetScreenMetrics();
            SetUIScaleFactor((m - 1) * a / 20 + 1);
            InitScreenMetrics(screen);
            ScaleWidget widget(nullptr);
            EXPECT_EQ(widget.GetInitialPosition(), a) << "largest factor " << m;
        }
    }
    ResetScreenMetrics();
    Tavro::Test::UseLargeTestScreen();
}

// A file opened while the page shows goes to the top of its rows (one
// already listed moves up); names of any script show as they are, with the
// whole path as the tool tip.
TEST_F(ReaderWidgetsTest, StartPageRowsFollowOpenedFilesOfAnyScript)
{
    RecentFiles* recent = RecentFiles::GetInstance();
    recent->AddFile(QStringLiteral("/d/a.pdf"));
    StartPageWidget page;
    page.resize(1000, 800);
    page.show();
    auto* rows = page.GetContent()->GetRecentFiles();
    const QString names[] = {QStringLiteral("/d/\u041e\u0442\u0447\u0451\u0442.pdf"),
                             QStringLiteral("/d/\u62a5\u544a.pdf"), QStringLiteral("/d/\u05d3\u05d5\u05d7.pdf")};
    for (const QString& name : names) recent->AddFile(name);
    recent->AddFile(QStringLiteral("/d/a.pdf"));
    QCoreApplication::processEvents();  // the new rows are shown, and so named
    const QString expected[] = {QStringLiteral("/d/a.pdf"), names[2], names[1], names[0]};
    ASSERT_EQ(rows->GetRows().size(), 10);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto* row = rows->GetRows()[i];
        EXPECT_EQ(row->Link(), expected[i]);
        EXPECT_EQ(row->text(), QFileInfo(expected[i]).fileName());
        EXPECT_EQ(row->toolTip(), expected[i]);
        EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_TRUE(rows->GetRows()[4]->Link().isEmpty());
}

// A theme change reaching the start page through the window's walk checks
// the button of the new theme without asking for the change again.
TEST_F(ReaderWidgetsTest, StartPageFollowsAThemeChangeSilently)
{
    StartPageWidget page;
    auto* ui = page.GetContent()->GetUserInterface();
    ASSERT_TRUE(ui->GetDarkButton()->isChecked());
    QSignalSpy theme(&page, &StartPageWidget::ChangeUITheme);
    for (const UITheme t : {UITheme::Light, UITheme::Dark}) {
        SCOPED_TRACE(ThemeName(t));
        SetTheme(t);
        ApplyUIThemeToDescendants(&page, t);
        EXPECT_EQ(ui->GetLightButton()->isChecked(), t == UITheme::Light);
        EXPECT_EQ(ui->GetDarkButton()->isChecked(), t == UITheme::Dark);
    }
    EXPECT_TRUE(theme.isEmpty());
}

TEST_F(ReaderWidgetsTest, BannerReadsItsFolderOnlyAndOpensWebLinksOnly)
{
    const fs::path folder = env.Root() / "content";
    ResDownloader::SetContentFolder(Q(folder));
    const fs::path dark = folder / "startPage" / "D";
    fs::create_directories(dark);
    ASSERT_TRUE(WriteFile(folder / "outside.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
    UrlRecorder recorder;
    for (const char* scheme : {"http", "https", "file", "javascript"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "Open");
    const struct {
        const char* img;
        const char* url;
        bool opens;
    } cases[] = {
        {"../../outside.svg", "https://example.org/start", true},
        {"/etc/passwd", "http://example.org/", true},
        {"pic.svg", "file:///etc/passwd", false},
        {"pic.svg", "javascript:alert(1)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_TRUE(WriteFile(dark / "content.xml", std::string("<c><img>") + c.img + "</img><url>" + c.url +
                                                        "</url></c>"));
        SvgWebViewWidget banner(QStringLiteral("startPage"));
        QCoreApplication::processEvents();
        const QString picture = banner.GetPicturePath(UITheme::Dark);
        EXPECT_TRUE(picture.startsWith(Q(dark))) << picture.toStdString();
        EXPECT_EQ(QFileInfo(picture).fileName(), QFileInfo(QString::fromLatin1(c.img)).fileName());
        recorder.opened.clear();
        QTest::mouseClick(&banner, Qt::LeftButton);
        EXPECT_EQ(recorder.opened.size(), c.opens ? 1 : 0);
    }
    // Another content object's report changes nothing; a damaged index file
    // empties the theme's picture and link.
    SvgWebViewWidget banner(QStringLiteral("startPage"));
    QCoreApplication::processEvents();
    banner.OnResDownloaderResourcesUpdated(UITheme::Dark, QStringLiteral("toolbar"), QString());
    EXPECT_FALSE(banner.GetLink(UITheme::Dark).isEmpty());
    ASSERT_TRUE(WriteFile(dark / "content.xml", "<c><img>pic.svg</img><url>https://x.org/"));
    banner.OnResDownloaderResourcesUpdated(UITheme::Dark, QStringLiteral("startPage"), Q(dark / "content.xml"));
    EXPECT_TRUE(banner.GetLink(UITheme::Dark).isEmpty());
    EXPECT_TRUE(banner.GetPicturePath(UITheme::Dark).isEmpty());
    for (const char* scheme : {"http", "https", "file", "javascript"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST_F(ReaderWidgetsTest, BannerPaintsTheReportedPictureStretchedAndClicksOnRelease)
{
    SetTheme(UITheme::Dark);
    const fs::path folder = env.Root() / "content";
    ResDownloader::SetContentFolder(Q(folder));  // nothing downloaded for the banner yet
    const fs::path dark = folder / "startPage" / "D";
    fs::create_directories(dark);
    // Red over blue, twice as high as wide: a stretched picture fills every corner.
    ASSERT_TRUE(WriteFile(dark / "pic.svg",
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"20\" viewBox=\"0 0 10 20\">"
                          "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
                          "<rect y=\"10\" width=\"10\" height=\"10\" fill=\"#0000ff\"/></svg>"));
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "Open");
    QWidget parent;
    auto* banner = new SvgWebViewWidget(QStringLiteral("startPage"), &parent);
    banner->setGeometry(0, 0, 440, 400);
    QSignalSpy clicked(banner, &SvgWebViewWidget::Clicked);
    const auto report = [&](const std::string& index) {
        ASSERT_TRUE(WriteFile(dark / "content.xml", index));
        banner->OnResDownloaderResourcesUpdated(UITheme::Dark, QStringLiteral("startPage"), Q(dark / "content.xml"));
    };
    const auto corners = [&] {
        const QImage image = Grab(*banner);
        return std::vector<QColor>{At(image, 4, 4), At(image, 435, 4), At(image, 4, 395), At(image, 435, 395)};
    };
    const QColor red(255, 0, 0), blue(0, 0, 255);
    const auto click = [&](QPoint release) {
        recorder.opened.clear();
        Send(banner, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
        Send(banner, QEvent::MouseButtonRelease, release, Qt::NoButton);
        return recorder.opened.size();
    };

    // Before any report: nothing over what lies below, no link to open, yet
    // the hand shows.
    const std::vector<QColor> blank = corners();
    for (const QColor& c : blank) EXPECT_TRUE(c != red && c != blue);
    EXPECT_EQ(click(QPoint(20, 20)), 0);
    EXPECT_EQ(clicked.size(), 1);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(banner, &enter);
    EXPECT_EQ(banner->cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(banner, &leave);
    EXPECT_EQ(banner->cursor().shape(), Qt::ArrowCursor);

    report("<any><img>pic.svg</img><url>https://example.org/one</url></any>");
    EXPECT_EQ(corners(), (std::vector<QColor>{red, red, blue, blue}));
    EXPECT_EQ(click(QPoint(20, 20)), 1);
    EXPECT_EQ(recorder.opened.value(0), QUrl(QStringLiteral("https://example.org/one")));
    // Released outside the widget: no click.
    clicked.clear();
    EXPECT_EQ(click(QPoint(500, 20)), 0);
    EXPECT_EQ(clicked.size(), 0);

    // A picture without a link (or the reverse) keeps what the theme had.
    report("<any><img>other.svg</img></any>");
    report("<any><url>https://example.org/two</url></any>");
    EXPECT_EQ(banner->GetLink(UITheme::Dark), QStringLiteral("https://example.org/one"));
    EXPECT_EQ(corners(), (std::vector<QColor>{red, red, blue, blue}));

    // A picture that is not on disk paints nothing; its link still opens.
    report("<any><img>gone.svg</img><url>https://example.org/three</url></any>");
    EXPECT_EQ(corners(), blank);
    EXPECT_EQ(click(QPoint(20, 20)), 1);
    EXPECT_EQ(recorder.opened.value(0), QUrl(QStringLiteral("https://example.org/three")));

    // The light theme's report is kept for the light theme only.
    report("<any><img>pic.svg</img><url>https://example.org/one</url></any>");
    banner->OnResDownloaderResourcesUpdated(UITheme::Light, QStringLiteral("startPage"), Q(dark / "missing.xml"));
    EXPECT_TRUE(banner->GetLink(UITheme::Light).isEmpty());
    SetTheme(UITheme::Light);
    banner->SetUITheme(UITheme::Light);
    EXPECT_EQ(corners(), blank);
    EXPECT_EQ(click(QPoint(20, 20)), 0);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// Downloaded content may sit in a folder of any script and name a picture
// and a link in any script: the picture shows, the link opens as written.
TEST_F(ReaderWidgetsTest, BannerTakesItsIndexPictureAndLinkInAnyScript)
{
    SetTheme(UITheme::Dark);
    const fs::path folder = env.Root() / fs::path("\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b \u65e5\u672c") /
                            fs::path("\u0639\u0631\u0628\u064a");
    fs::create_directories(folder);
    ASSERT_TRUE(WriteFile(folder / fs::path("\u0915\u093f\u0924\u093e\u092c.svg"),
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                          "<rect width=\"4\" height=\"4\" fill=\"#00ff00\"/></svg>"));
    ASSERT_TRUE(WriteFile(folder / "content.xml",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><c><img>\u0915\u093f\u0924\u093e\u092c.svg</img>"
                          "<url>https://example.org/\u0441\u0442\u0430\u0440\u0442/\u05e2\u05d1\u05e8\u05d9\u05ea</url></c>"));
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "Open");
    QWidget parent;
    auto* banner = new SvgWebViewWidget(QStringLiteral("startPage"), &parent);
    banner->setGeometry(0, 0, 40, 40);
    banner->OnResDownloaderResourcesUpdated(UITheme::Dark, QStringLiteral("startPage"), Q(folder / "content.xml"));
    EXPECT_EQ(QFileInfo(banner->GetPicturePath(UITheme::Dark)).fileName(),
              QString::fromUtf8("\u0915\u093f\u0924\u093e\u092c.svg"));
    EXPECT_EQ(At(Grab(*banner), 20, 20), QColor(0, 255, 0));
    Send(banner, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
    Send(banner, QEvent::MouseButtonRelease, QPoint(20, 20), Qt::NoButton);
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first().path(),
              QString::fromUtf8("/\u0441\u0442\u0430\u0440\u0442/\u05e2\u05d1\u05e8\u05d9\u05ea"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

}  // namespace
}  // namespace Tavro::Test

#include "ReaderWidgetsTest.moc"

// The side panel docks: the tab bars' sizes, collapsing and expanding the
// left stack, the start panel by page mode with the viewer-preferences
// option on and off (and revisiting a tab), the right dock following the
// interaction mode, and the thumbnails panel's column following its view
// and going before its document; the right panels' tool buttons.
#include <QGroupBox>
#include <QStackedWidget>
#include <QTest>

#include "Qira/Options/MainUIOptions.h"
#include "Qira/Panels/AnnotationsPanel.h"
#include "Qira/Panels/SidePanels.h"
#include "Qira/Panels/ThumbnailsPanel.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/ThumbnailView.h"
#include "Qira/Widgets/MainTabWidget.h"
#include "Qira/Widgets/LinkLabels.h"
#include "Qira/Widgets/MainWindow.h"
#include "Wrappers/DocumentTestUtil.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::TestPage;

class SidePanelsTest : public Tavro::Test::DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        InitScreenMetrics();
    }
    void TearDown() override
    {
        MainUIOptions::ReleaseInstance();
        DocumentFixture::TearDown();
    }
    MainDocView* MakeView(const std::string& name, const std::string& catalogExtra = "")
    {
        return MainDocView::Create(
            new PdfDocument(Put(name, Tavro::Test::MakePdf({TestPage{}, TestPage{}}, catalogExtra)), QString(), nullptr),
            nullptr, nullptr);
    }
    // The window with the view as its current tab, its interaction mode
    // passed on, and the queued start-panel choice done.
    void MakeCurrent(MainWindow& window, MainDocView* view)
    {
        if (window.GetMainTabWidget()->IndexOf(view) < 0) window.GetMainTabWidget()->AddTab(QStringLiteral("doc"), view);
        window.SetMainDocView(view);
        window.UpdateInteractionMode(InteractionMode{2, 0, 0, 0});
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

TEST_F(SidePanelsTest, TabBarsAreThirtySixByFortyEightPerTab)
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    std::unique_ptr<MainDocView> view(MakeView("a.pdf"));
    MakeCurrent(window, view.get());
    SidePanelsTabBar* left = window.GetLeftSidePanels()->GetTabBar();
    SidePanelsTabBar* right = window.GetRightSidePanels()->GetConversionPanels()->GetTabBar();
    for (SidePanelsTabBar* bar : {left, right}) {
        ASSERT_EQ(bar->count(), 3);
        EXPECT_EQ(bar->size(), QSize(36, 144));
        EXPECT_EQ(bar->tabRect(0).size(), QSize(36, 48));
    }
    EXPECT_EQ(left->tabToolTip(0), QStringLiteral("Thumbnails"));
    EXPECT_EQ(right->tabToolTip(1), QStringLiteral("Digital Signatures"));
    EXPECT_TRUE(window.GetRightSidePanels()->isVisible());
    EXPECT_EQ(window.GetRightSidePanels()->width(),
              window.GetRightSidePanels()->GetConversionPanels()->GetPanelsWidth());
    window.SetMainDocView(nullptr);
    window.UpdateInteractionMode(InteractionMode{});
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.GetRightSidePanels()->isVisible()) << "no view, no right dock";
}

TEST_F(SidePanelsTest, ChoosingTheSelectedTabCollapsesAndAnyTabExpands)
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    std::unique_ptr<MainDocView> view(MakeView("a.pdf"));
    MakeCurrent(window, view.get());
    LeftSidePanels* dock = window.GetLeftSidePanels();
    ASSERT_TRUE(dock->GetPanelStack()->isVisible()) << "the option off: always shown";
    EXPECT_EQ(dock->GetPanelStack()->currentIndex(), LeftSidePanels::kThumbnails);
    dock->SetCurrentStackIndex(LeftSidePanels::kThumbnails);
    EXPECT_FALSE(dock->GetPanelStack()->isVisible());
    EXPECT_TRUE(dock->GetState().collapsed);
    EXPECT_EQ(dock->width(), dock->GetTabBar()->width());
    dock->SetCurrentStackIndex(LeftSidePanels::kOutline);
    EXPECT_TRUE(dock->GetPanelStack()->isVisible());
    EXPECT_EQ(dock->GetPanelStack()->currentIndex(), LeftSidePanels::kOutline);
    EXPECT_EQ(dock->maximumWidth(), 10000);
    EXPECT_FALSE(dock->GetState().collapsed);

    // The right stack: the selected tab again hides it, the dock shrinks to
    // the tab bar; bringing the signatures panel forward never hides it.
    RightSidePanels* right = window.GetRightSidePanels();
    ConversionPanels* panels = right->GetConversionPanels();
    right->ActivatePDFDigitalSignaturesPanel();
    right->ActivatePDFDigitalSignaturesPanel();
    EXPECT_TRUE(panels->GetPanelStack()->isVisible());
    EXPECT_EQ(panels->GetPanelStack()->currentIndex(), 1);
    emit panels->SetCurrentTab(1);
    EXPECT_FALSE(panels->GetPanelStack()->isVisible());
    EXPECT_EQ(right->width(), panels->GetTabBar()->width());
    // An annotation tool brings the annotations panel forward, shown.
    window.UpdateInteractionMode(InteractionMode{3, 0, 4, 0});
    EXPECT_TRUE(panels->GetPanelStack()->isVisible());
    EXPECT_EQ(panels->GetPanelStack()->currentIndex(), 0);
}

// Clicks on the right dock's tabs as the user makes them: the annotations
// tab collapses and shows the stack again, another panel and back; each
// time the annotations panel comes back whole, drawn as at the start.
TEST_F(SidePanelsTest, TheAnnotationsPanelComesBackWholeAfterACollapseAndAnotherPanel)
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    std::unique_ptr<MainDocView> view(MakeView("a.pdf"));
    MakeCurrent(window, view.get());
    RightSidePanels* right = window.GetRightSidePanels();
    ConversionPanels* panels = right->GetConversionPanels();
    SidePanelsTabBar* bar = panels->GetTabBar();
    PDFAnnotationsPanel* annotations = right->GetPDFAnnotationsPanel();
    auto settle = [] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    auto click = [&](int tab) {
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tab).center());
        settle();
    };
    auto picture = [&] { return annotations->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    ASSERT_TRUE(annotations->isVisible());
    settle();
    const QImage start = picture();
    const QSize startSize = annotations->size();
    click(0);
    EXPECT_FALSE(panels->GetPanelStack()->isVisible()) << "the selected tab again collapses";
    EXPECT_EQ(right->width(), bar->width());
    const struct {
        std::vector<int> clicks;
        const char* what;
    } cases[] = {{{0}, "shown again"}, {{1, 0}, "back from the signatures"}, {{2, 0}, "back from the features"}};
    for (const auto& c : cases) {
        for (int tab : c.clicks) click(tab);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bar->currentIndex(), 0);
        EXPECT_EQ(panels->GetPanelStack()->currentWidget(), annotations);
        ASSERT_TRUE(annotations->isVisible());
        EXPECT_EQ(annotations->size(), startSize);
        EXPECT_EQ(right->width(), panels->GetPanelsWidth());
        const QList<QGroupBox*> groups = annotations->findChildren<QGroupBox*>();
        ASSERT_EQ(groups.size(), 3);
        for (QGroupBox* g : groups) EXPECT_TRUE(g->isVisible() && !g->rect().isEmpty()) << g->title().toStdString();
        EXPECT_TRUE(picture() == start);
    }
}

TEST_F(SidePanelsTest, StartPanelFollowsThePageModeWithTheOptionOn)
{
    MainUIOptions::GetInstance()->SetReadApplyDocViewerPreferences(true);
    struct Case {
        const char* mode;
        int panel;
        bool shown;
    };
    const Case cases[] = {{"", 0, false},           {"/PageMode /UseOutlines", 1, true},
                          {"/PageMode /UseThumbs", 0, true}, {"/PageMode /FullScreen", 0, false},
                          {"/PageMode /UseOC", 0, false},    {"/PageMode /UseAttachments", 2, true}};
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    int n = 0;
    std::vector<std::unique_ptr<MainDocView>> views;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        views.emplace_back(MakeView("m" + std::to_string(n++) + ".pdf", c.mode));
        MakeCurrent(window, views.back().get());
        LeftSidePanels* dock = window.GetLeftSidePanels();
        EXPECT_EQ(dock->GetPanelStack()->currentIndex(), c.panel);
        EXPECT_EQ(dock->GetPanelStack()->isVisible(), c.shown);
        EXPECT_EQ(dock->GetState().collapsed, !c.shown);
    }
    // Revisiting a tab: its own state comes back, not the page mode's.
    LeftSidePanels* dock = window.GetLeftSidePanels();
    MakeCurrent(window, views[1].get());
    dock->OnCollapseClicked();
    MakeCurrent(window, views[5].get());
    EXPECT_TRUE(dock->GetPanelStack()->isVisible());
    MakeCurrent(window, views[1].get());
    EXPECT_FALSE(dock->GetPanelStack()->isVisible());
    EXPECT_EQ(dock->GetPanelStack()->currentIndex(), 1);
    for (auto& v : views) window.GetMainTabWidget()->RemoveTab(v.get());
    window.SetMainDocView(nullptr);
}

TEST_F(SidePanelsTest, WithTheOptionOffARevisitedTabShowsItsLastPanelExpanded)
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    std::unique_ptr<MainDocView> a(MakeView("a.pdf", "/PageMode /UseOutlines"));
    std::unique_ptr<MainDocView> b(MakeView("b.pdf"));
    LeftSidePanels* dock = window.GetLeftSidePanels();
    MakeCurrent(window, a.get());
    EXPECT_EQ(dock->GetPanelStack()->currentIndex(), 0) << "the page mode is not read";
    dock->SetCurrentStackIndex(LeftSidePanels::kAttachments);
    dock->OnCollapseClicked();
    MakeCurrent(window, b.get());
    EXPECT_EQ(dock->GetPanelStack()->currentIndex(), 0);
    MakeCurrent(window, a.get());
    EXPECT_EQ(dock->GetPanelStack()->currentIndex(), LeftSidePanels::kAttachments);
    EXPECT_TRUE(dock->GetPanelStack()->isVisible());
    window.GetMainTabWidget()->RemoveTab(a.get());
    window.GetMainTabWidget()->RemoveTab(b.get());
    window.SetMainDocView(nullptr);
}

TEST_F(SidePanelsTest, ThumbnailColumnsAreKeptWhileBusyAndGoBeforeTheirDocument)
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    MainDocView* a = MakeView("a.pdf");
    std::unique_ptr<MainDocView> b(MakeView("b.pdf"));
    ThumbnailsPanel* panel = window.GetLeftSidePanels()->GetThumbnailsPanel();
    MakeCurrent(window, a);
    ThumbnailViewArea* first = panel->GetThumbnailViewArea();
    ASSERT_NE(first, nullptr);
    // The panel follows the mode: disabled while busy, its column told.
    const InteractionMode busy{2, 0, 0, 1};
    panel->OnInteractionModeChanged(busy);
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_EQ(first->GetInteractionMode(), busy);
    panel->OnInteractionModeChanged(InteractionMode{2, 0, 0, 0});
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_EQ(first->GetInteractionMode().busy, 0);
    // Busy when left and when come back: the same column, kept meanwhile.
    a->SetInteractionMode(busy);
    MakeCurrent(window, b.get());
    EXPECT_EQ(panel->GetCachedCount(), 1);
    MakeCurrent(window, a);
    EXPECT_EQ(panel->GetThumbnailViewArea(), first);
    // Its tab closes while the column is kept: it goes at once, with its
    // renderer stopped, before the document.
    MakeCurrent(window, b.get());
    QPointer<ThumbnailViewArea> kept(first);
    window.GetMainTabWidget()->RemoveTab(a);
    delete a;
    EXPECT_TRUE(kept.isNull());
    EXPECT_EQ(panel->GetCachedCount(), 0);
    // Not busy: a fresh column each time.
    QPointer<ThumbnailViewArea> old(panel->GetThumbnailViewArea());
    window.SetMainDocView(nullptr);
    MakeCurrent(window, b.get());
    EXPECT_NE(panel->GetThumbnailViewArea(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull()) << "deleted on the event loop";
    window.GetMainTabWidget()->RemoveTab(b.get());
    window.SetMainDocView(nullptr);
}

// Pages go both ways between the column and the main view; the two actions
// zoom the column, and a column kept while busy comes back at zoom 1.
TEST_F(SidePanelsTest, ThumbnailColumnFollowsAndMovesTheMainViewAndZooms)
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    std::unique_ptr<MainDocView> a(MakeView("a.pdf")), b(MakeView("b.pdf"));
    ThumbnailsPanel* panel = window.GetLeftSidePanels()->GetThumbnailsPanel();
    MakeCurrent(window, a.get());
    ThumbnailViewArea* column = panel->GetThumbnailViewArea();
    ASSERT_NE(column, nullptr);
    auto settle = [] {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    // A page chosen among the thumbnails: the main view goes there.
    emit column->SinglePageSelected(2);
    settle();
    EXPECT_EQ(a->GetCurrentPageNo(), 2u);
    // The main view moved: the column marks its page.
    a->GoToPage(1);
    settle();
    EXPECT_EQ(column->GetFocusedPageNo(), 1u);
    a->GoToPage(2);
    settle();
    EXPECT_EQ(column->GetFocusedPageNo(), 2u);

    const double start = column->GetZoom().scale;
    panel->GetEnlargeAction()->trigger();
    const double larger = column->GetZoom().scale;
    EXPECT_GT(larger, start);
    panel->GetReduceAction()->trigger();
    panel->GetReduceAction()->trigger();
    EXPECT_LT(column->GetZoom().scale, larger);

    // Left while busy and back while still busy: the same column, zoom 1,
    // and one action step zooms it once, not twice.
    const InteractionMode busy{2, 0, 0, 1};
    panel->GetEnlargeAction()->trigger();
    a->SetInteractionMode(busy);
    MakeCurrent(window, b.get());
    window.SetMainDocView(a.get());
    settle();
    ASSERT_EQ(panel->GetThumbnailViewArea(), column);
    EXPECT_EQ(column->GetZoom().scale, 1.0);
    panel->GetEnlargeAction()->trigger();
    const double once = column->GetZoom().scale;
    column->SetZoom(1.0, false);
    column->OnRequestZoomIn();
    EXPECT_EQ(once, column->GetZoom().scale);
    window.GetMainTabWidget()->RemoveTab(a.get());
    window.GetMainTabWidget()->RemoveTab(b.get());
    window.SetMainDocView(nullptr);
}

// The panel shown again (its stack hidden and shown, with no word from the
// dock): the column goes to the main view's page, whatever it showed
// meanwhile.
TEST_F(SidePanelsTest, ThumbnailColumnShownAgainGoesToTheMainViewsPage)
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    std::unique_ptr<MainDocView> a(MakeView("a.pdf"));
    ThumbnailsPanel* panel = window.GetLeftSidePanels()->GetThumbnailsPanel();
    MakeCurrent(window, a.get());
    ThumbnailViewArea* column = panel->GetThumbnailViewArea();
    ASSERT_NE(column, nullptr);
    auto settle = [] {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    LeftSidePanels* dock = window.GetLeftSidePanels();
    ASSERT_EQ(dock->GetPanelStack()->currentIndex(), LeftSidePanels::kThumbnails);
    a->GoToPage(2);
    settle();
    dock->GetPanelStack()->hide();
    settle();
    ASSERT_FALSE(panel->isVisible());
    column->JumpToPage(1);
    settle();
    ASSERT_EQ(column->GetFocusedPageNo(), 1u);
    dock->GetPanelStack()->show();
    settle();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(column->GetFocusedPageNo(), 2u);
    window.GetMainTabWidget()->RemoveTab(a.get());
    window.SetMainDocView(nullptr);
}

}  // namespace

namespace {

// The right panels' tool buttons: a centred picture (none for an empty
// path), and the action button's wiring through every change of its action.
TEST_F(SidePanelsTest, ToolButtonsShowTheirPictureAndFollowTheirAction)
{
    using ToolButton = RightSidePanel::ToolButton;
    using ActionToolButton = RightSidePanel::ActionToolButton;
    const QString picture = QStringLiteral(":/Images/SidePanels/PDFAnnotations-ReplyButton.svg");
    ToolButton plain(picture, UIScaled(20), UIScaled(20), nullptr);
    EXPECT_TRUE(plain.text().isEmpty());
    EXPECT_EQ(plain.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(plain.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(plain.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    ASSERT_NE(plain.GetImageLabel(), nullptr);
    EXPECT_EQ(plain.GetImageLabel()->parentWidget(), &plain);
    ASSERT_NE(plain.layout(), nullptr);
    EXPECT_EQ(plain.layout()->spacing(), UIScaled(2));
    // The button asks for room for its picture and the margins around it,
    // and at its hint the laid-out picture is whole.
    const QSize holds(UIScaled(20) + 2 * UIScaled(2), UIScaled(20) + 2 * UIScaled(2));
    EXPECT_EQ(plain.sizeHint(), holds);
    EXPECT_EQ(plain.minimumSizeHint(), holds);
    plain.resize(plain.sizeHint());
    plain.layout()->activate();
    EXPECT_EQ(plain.GetImageLabel()->geometry(),
              QRect(QPoint(UIScaled(2), UIScaled(2)), QSize(UIScaled(20), UIScaled(20))));
    ToolButton none(QString(), 20, 20, nullptr);
    EXPECT_EQ(none.GetImageLabel(), nullptr);
    EXPECT_EQ(none.layout(), nullptr);

    QAction action(QStringLiteral("tool"), nullptr);
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    ActionToolButton button(&action, picture, UIScaled(20), UIScaled(20), nullptr);
    EXPECT_EQ(button.GetAction(), &action);
    // A plain action: a click triggers it once.
    EXPECT_FALSE(button.isCheckable());
    button.click();
    EXPECT_EQ(triggered, 1);
    action.setEnabled(false);
    EXPECT_FALSE(button.isEnabled());
    action.setEnabled(true);
    EXPECT_TRUE(button.isEnabled());

    // Checkable: the two check each other, and a click no longer triggers.
    action.setCheckable(true);
    EXPECT_TRUE(button.isCheckable());
    action.setChecked(true);
    EXPECT_TRUE(button.isChecked());
    button.click();
    EXPECT_FALSE(action.isChecked());
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(triggered, 1);

    // Plain again: the checking is gone and a click triggers again.
    action.setCheckable(false);
    EXPECT_FALSE(button.isCheckable());
    button.click();
    EXPECT_EQ(triggered, 2);
    action.setCheckable(true);
    action.setChecked(true);
    button.click();
    EXPECT_FALSE(action.isChecked());
    EXPECT_EQ(triggered, 2);
}

}  // namespace

// Every left panel's collapse button says what it does; a tab bar, a spacer
// and a right panel take the colours of the theme they are given.
TEST_F(SidePanelsTest, CollapseButtonsAreNamedAndFramesTakeTheThemeGiven)
{
    MainWindow window;
    LeftSidePanels* left = window.GetLeftSidePanels();
    int collapseButtons = 0;
    for (QPushButton* button : left->findChildren<QPushButton*>())
        if (dynamic_cast<LeftSidePanel::CollapseButton*>(button) != nullptr) {
            ++collapseButtons;
            EXPECT_EQ(button->toolTip(), QStringLiteral("Hide Side Panels"));
        }
    EXPECT_EQ(collapseButtons, 3);

    QWidget* leftSpacer = left->findChild<QWidget*>(QStringLiteral("leftTabBarSpacer"));
    QWidget* rightSpacer = window.GetRightSidePanels()->findChild<QWidget*>(QStringLiteral("rightTabBarSpacer"));
    ASSERT_NE(leftSpacer, nullptr);
    ASSERT_NE(rightSpacer, nullptr);
    auto* panel = window.GetRightSidePanels()->GetPDFAnnotationsPanel();
    ASSERT_NE(panel, nullptr);
    // Tab background (role 20) and panel body (role 7) of each theme.
    const struct {
        UITheme theme;
        const char* tab;
        const char* body;
    } themes[] = {{UITheme::Dark, "rgb(55, 55, 55)", "rgb(66, 66, 66)"},
                  {UITheme::Light, "rgb(215, 215, 215)", "rgb(224, 224, 224)"}};
    for (const auto& t : themes) {
        SCOPED_TRACE(int(t.theme));
        for (SidePanelsTabBar* bar : {left->GetTabBar(), window.GetRightSidePanels()->GetConversionPanels()->GetTabBar()}) {
            bar->SetUITheme(t.theme);
            EXPECT_TRUE(bar->styleSheet().startsWith(QStringLiteral("QTabBar::tab{\tbackground: ") + t.tab + ";"))
                << bar->styleSheet().toStdString();
        }
        for (QWidget* spacer : {leftSpacer, rightSpacer}) {
            dynamic_cast<UIThemedWidget*>(spacer)->SetUITheme(t.theme);
            EXPECT_TRUE(spacer->styleSheet().contains(QStringLiteral("background: ") + t.tab + ";"))
                << spacer->styleSheet().toStdString();
        }
        panel->SetUITheme(t.theme);
        EXPECT_EQ(panel->styleSheet(), QStringLiteral("QWidget{\tbackground-color: ") + t.body + ";}");
    }
}

// The main view's tools on a real document, shown offscreen: the hand
// drag's panning and its picture, the snapshot's clipboard image against
// the view's own picture (clipped to the page, nothing for an empty drag),
// the area drag's selection and its outline, the Escape and Delete table,
// and Ctrl+wheel keeping the page point under the cursor.

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QCursor>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "Qira/Actions/Action.h"
#include "Qira/Actions/ActionManager.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Conversion/ConversionSelection.h"
#include "Qira/Conversion/ConversionSelectionController.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/CoverItems.h"
#include "Qira/Views/DocViewMouseHandlers.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Widgets/BasicScrollArea.h"
#include "Views/MainDocViewTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

using MainDocViewToolsTest = MainDocViewFixture;

// The log as written so far.
QString LogText()
{
    if (FILE* f = MessagesLogger::GetInstance()->GetFile()) std::fflush(f);
    QFile log(MessagesLogger::GetPath());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

TEST_F(MainDocViewToolsTest, HandDragMovesTheScrollValuesAndThePicture)
{
    MainDocView& v = Show(2.0);
    v.OnHandToolSelected();
    EXPECT_TRUE(v.GetHandToolCoverItem()->isVisible());
    EXPECT_TRUE(v.IsHandToolBase());
    const int v0 = Scroll(Qt::Vertical), h0 = Scroll(Qt::Horizontal);
    ASSERT_GE(v.GetScrollMaximum(Qt::Horizontal) - h0, 100);
    const QImage before = Shot();
    Drag(QPoint(400, 400), QPoint(300, 150));
    ASSERT_TRUE(Settle());
    EXPECT_NEAR(Scroll(Qt::Vertical) - v0, 250, 1);
    EXPECT_NEAR(Scroll(Qt::Horizontal) - h0, 100, 1);
    // The picture moved with the pages: what was at (100, 250) is at the origin.
    const QImage after = Shot();
    const QRect common(0, 0, before.width() - 101, before.height() - 251);
    EXPECT_LE(MaxDifference(after.copy(common), before.copy(common.translated(100, 250))), 8);
    // The arrow tool leaves the hand: no cover, no panning.
    v.OnInteractionToolSelected();
    EXPECT_FALSE(v.GetHandToolCoverItem()->isVisible());
    const int v1 = Scroll(Qt::Vertical);
    Drag(QPoint(400, 400), QPoint(400, 300));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Scroll(Qt::Vertical), v1);
}

TEST_F(MainDocViewToolsTest, EveryMoveOfTheVerticalBarIsRelayedWithItsValue)
{
    MainDocView& v = Show(1.0);
    const quint32 page = v.GetCurrentPageNo();
    QSignalSpy moved(&v, &MainDocView::VerticalScrollBarsValueChanged);
    BasicScrollBar* bar = v.GetScrollArea()->GetScrollBar(Qt::Vertical);
    const int from = bar->value();
    ASSERT_GE(bar->maximum() - from, 40);
    // A step within the first page: the page does not change, the bar does
    // (an annotation's tooltip must not stay behind).
    bar->setValue(from + 20);
    EXPECT_EQ(v.GetCurrentPageNo(), page);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.first().first().toInt(), from + 20);
    ASSERT_TRUE(Settle());
}

TEST_F(MainDocViewToolsTest, SnapshotCopiesTheViewsPictureOfTheAreaClippedToThePage)
{
    MainDocView& v = Show(0.5);
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    const QRectF pageF = v.GetMainDocViewPageItem(1)->sceneBoundingRect();
    const QRect page = pageF.toAlignedRect();
    ASSERT_TRUE(page.left() > 60 && page.right() < 740) << page.left() << " " << page.right();
    struct Case {
        const char* name;
        QPoint from, to;
        QRect expected;  // empty: nothing is copied
    };
    const Case cases[] = {
        {"inside", page.topLeft() + QPoint(20, 30), page.topLeft() + QPoint(220, 180),
         QRect(page.topLeft() + QPoint(20, 30), QSize(200, 150))},
        {"larger than the page", QPoint(30, 5), QPoint(770, 590),
         QRectF(QPointF(30, 5), QPointF(770, 590)).intersected(pageF).toRect()},
        {"zero width", page.topLeft() + QPoint(50, 50), page.topLeft() + QPoint(50, 150), {}},
        {"outside the pages", QPoint(5, 300), QPoint(40, 400), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard->setText(QStringLiteral("kept"));
        infos.clear();
        v.SetInteractionMode(InteractionMode{1, 1, 0, 0});
        EXPECT_TRUE(v.GetTakeSnapshotCoverItem()->isVisible());
        const QImage shot = Shot();
        Drag(c.from, c.to);
        // One snapshot per activation: back to the area selection.
        EXPECT_EQ(v.GetInteractionMode(), (InteractionMode{1, 0, 0, 0}));
        EXPECT_FALSE(v.GetTakeSnapshotCoverItem()->isVisible());
        ASSERT_EQ(infos.size(), 1);
        if (c.expected.isEmpty()) {
            EXPECT_EQ(infos[0], QStringLiteral("No selection was made."));
            EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
            EXPECT_FALSE(clipboard->mimeData()->hasImage());
            continue;
        }
        EXPECT_EQ(infos[0], QStringLiteral("The selected area has been copied to the clipboard."));
        const QImage image = clipboard->image();
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), c.expected.size());
        EXPECT_LE(MaxDifference(image, shot.copy(c.expected)), 2);
        // The outline is gone from the page.
        EXPECT_TRUE(v.GetMainDocViewPageItem(1)->GetSnapshotSelection().isEmpty());
    }
}

// A snapshot drag over two pages: the current page wins over the other
// page the first move meets, and a page once chosen stays for the later
// moves of the drag.
TEST_F(MainDocViewToolsTest, SnapshotOverTwoPagesTakesTheCurrentOrTheFirstChosenPage)
{
    MainDocView& v = Show(0.25);
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    const QRectF viewport(Target()->rect());
    // The first page current, then the second: the page before the current
    // one comes first in the search, and must still lose to it.
    for (const quint32 current : {1u, 2u}) {
        SCOPED_TRACE(current);
        v.GetDocument()->SetCurrentPageNo(current);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(v.GetCurrentPageNo(), current);
        // A neighbour of the current page that the view shows too.
        quint32 other = 0;
        for (const quint32 n : {current - 1, current + 1}) {
            if (n < 1 || n > v.GetPageCount() || v.GetMainDocViewPageItem(n) == nullptr) continue;
            if (v.GetMainDocViewPageItem(n)->sceneBoundingRect().intersected(viewport).height() > 40) {
                other = n;
                break;
            }
        }
        ASSERT_NE(other, 0u) << "the view shows no second page";
        const QRectF currentPage = v.GetMainDocViewPageItem(current)->sceneBoundingRect().intersected(viewport);
        const QRectF otherPage = v.GetMainDocViewPageItem(other)->sceneBoundingRect().intersected(viewport);
        ASSERT_GT(currentPage.height(), 40);
        // Points 20 pixels inside each page, on the sides that face each other.
        const bool otherAbove = otherPage.center().y() < currentPage.center().y();
        const QPoint inOther(int(otherPage.left()) + 30,
                             int(otherAbove ? otherPage.bottom() - 20 : otherPage.top() + 20));
        const QPoint nearInOther = inOther + QPoint(40, otherAbove ? -10 : 10);
        const QPoint inCurrent(int(currentPage.left()) + 90,
                               int(otherAbove ? currentPage.top() + 20 : currentPage.bottom() - 20));
        struct Case {
            const char* name;
            std::vector<QPoint> moves;
            QRectF page;  // the page the picture is cut to
        };
        const Case cases[] = {
            {"one move over both pages", {inCurrent}, currentPage},
            {"the other page met first", {nearInOther, inCurrent}, otherPage},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            infos.clear();
            v.SetInteractionMode(InteractionMode{1, 1, 0, 0});
            Mouse(QEvent::MouseButtonPress, inOther, Qt::LeftButton);
            for (const QPoint& at : c.moves) Mouse(QEvent::MouseMove, at, Qt::LeftButton);
            Mouse(QEvent::MouseButtonRelease, c.moves.back(), Qt::NoButton);
            ASSERT_EQ(infos.size(), 1);
            EXPECT_EQ(infos[0], QStringLiteral("The selected area has been copied to the clipboard."));
            const QRect expected =
                QRectF(QPointF(inOther), QPointF(c.moves.back())).normalized().intersected(c.page).toRect();
            EXPECT_EQ(clipboard->image().size(), expected.size());
            EXPECT_EQ(v.GetInteractionMode(), (InteractionMode{1, 0, 0, 0}));
        }
    }
}

TEST_F(MainDocViewToolsTest, AreaDragSelectsTheDraggedRectangleAndHandClearsIt)
{
    MainDocView& v = Show(1.0);
    v.OnInteractionToolSelected();
    MainDocViewPageItem* item = v.GetMainDocViewPageItem(1);
    const QPointF origin = item->sceneBoundingRect().topLeft();
    const double f = BasicPageItem::PixelsPerPoint();
    ConversionSelection* selection = v.GetDocument()->GetConversionSelection();
    qRegisterMetaType<MainDocView*>("Corvane::Qira::MainDocView*const");
    QSignalSpy changed(&v, &MainDocView::ConversionSelectionChanged);
    const QPoint a = (origin + QPointF(40 * f, 30 * f)).toPoint(), b = (origin + QPointF(140 * f, 90 * f)).toPoint();
    Drag(a, b);
    ASSERT_EQ(selection->GetSelectionRectsFromPage(1).size(), 1);
    const QRectF r = selection->GetSelectionRectsFromPage(1)[0];
    // Without the conversion library's tokens the dragged area is selected.
    const QPointF pa = item->mapFromScene(QPointF(a)) / f, pb = item->mapFromScene(QPointF(b)) / f;
    EXPECT_NEAR(r.left(), pa.x(), 1e-6);
    EXPECT_NEAR(r.top(), pa.y(), 1e-6);
    EXPECT_NEAR(r.right(), pb.x(), 1e-6);
    EXPECT_NEAR(r.bottom(), pb.y(), 1e-6);
    EXPECT_GE(changed.count(), 1);
    EXPECT_FALSE(item->GetSelectionOutline().isEmpty());
    EXPECT_TRUE(item->GetInteractiveSelectionPath().isEmpty());
    // Ctrl adds; a plain press starts again.
    Drag(b + QPoint(20, 20), b + QPoint(60, 60), Qt::ControlModifier);
    EXPECT_EQ(selection->GetSelectionRectsFromPage(1).size(), 2);
    EXPECT_EQ(selection->GetHistorySize(), 2u);
    v.GetConversionSelectionController()->DeselectLast();
    EXPECT_EQ(selection->GetSelectionRectsFromPage(1).size(), 1);
    Drag(b + QPoint(20, 20), b + QPoint(60, 60));
    EXPECT_EQ(selection->GetHistorySize(), 1u);
    // The hand tool drops the page's selection and its outline.
    v.OnHandToolSelected();
    EXPECT_TRUE(selection->GetSelectionRectsFromPage(1).isEmpty());
    EXPECT_TRUE(item->GetSelectionOutline().isEmpty());
    EXPECT_EQ(item->cursor().shape(), Qt::OpenHandCursor);
    // Select All on Page: whole page with an entry, then nothing more.
    const std::size_t entries = selection->GetHistorySize();
    v.GetConversionSelectionController()->SelectCurrentPage();
    EXPECT_TRUE(selection->IsWholePageSelected(1));
    EXPECT_EQ(selection->GetHistorySize(), entries + 1);
    v.GetConversionSelectionController()->SelectCurrentPage();
    EXPECT_EQ(selection->GetHistorySize(), entries + 1);
}

// A drag that leaves the view is cut at the view's edges; "Select All on
// Page" over a page's rectangles makes them one whole-page selection without
// a history entry of its own.
TEST_F(MainDocViewToolsTest, ADragPastTheViewStopsAtItsEdgesAndAPagesRectanglesBecomeTheWholePage)
{
    MainDocView& v = Show(1.0);
    v.OnInteractionToolSelected();
    MainDocViewPageItem* item = v.GetMainDocViewPageItem(1);
    const double f = BasicPageItem::PixelsPerPoint();
    ConversionSelection* selection = v.GetDocument()->GetConversionSelection();
    const QRectF bounds(v.GetGraphicsView()->rect());
    const QRectF page = item->sceneBoundingRect();
    ASSERT_GT(page.right(), bounds.right()) << "the page reaches past the view";
    ASSERT_GT(page.bottom(), bounds.bottom());
    const QPoint a = (page.topLeft() + QPointF(40 * f, 30 * f)).toPoint();
    ASSERT_TRUE(bounds.contains(a));
    Drag(a, QPoint(int(bounds.right()) + 300, int(bounds.bottom()) + 200));
    ASSERT_EQ(selection->GetSelectionRectsFromPage(1).size(), 1);
    const QRectF r = selection->GetSelectionRectsFromPage(1)[0];
    const QPointF corner = item->mapFromScene(bounds.bottomRight()) / f;
    EXPECT_NEAR(r.right(), corner.x(), 2 / f);
    EXPECT_NEAR(r.bottom(), corner.y(), 2 / f);
    EXPECT_NEAR(r.left(), (item->mapFromScene(QPointF(a)) / f).x(), 1e-6);

    const std::size_t entries = selection->GetHistorySize();
    ASSERT_EQ(entries, 1u);
    v.GetConversionSelectionController()->SelectCurrentPage();
    EXPECT_TRUE(selection->IsWholePageSelected(1));
    EXPECT_TRUE(selection->GetSelectionRectsFromPage(1).isEmpty());
    EXPECT_EQ(selection->GetHistorySize(), entries);
}

// Each tool's cursor and layers on the pages; the outline's switch keeps
// the paths; a whole page is outlined whole while there are no tokens.
TEST_F(MainDocViewToolsTest, PageItemsFollowTheTool)
{
    MainDocView& v = Show(1.0);
    MainDocViewPageItem* item = v.GetMainDocViewPageItem(1);
    struct Case {
        InteractionMode mode;
        Qt::CursorShape cursor;
        bool selectionLayer, snapshotLayer;
    };
    const Case cases[] = {{{2, 0, 0, 0}, Qt::OpenHandCursor, true, false},
                          {{1, 1, 0, 0}, Qt::CrossCursor, false, true},
                          {{1, 0, 0, 0}, Qt::ArrowCursor, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.kind * 10 + c.mode.selectionTool);
        item->SetSearchHighlight(QRectF(1, 1, 5, 5));
        v.SetInteractionMode(c.mode);
        EXPECT_EQ(item->GetInteractionMode(), c.mode);
        EXPECT_EQ(item->cursor().shape(), c.cursor);
        EXPECT_EQ(item->GetLayer(MainDocViewPageItem::SelectionLayer)->isVisible(), c.selectionLayer);
        EXPECT_EQ(item->GetLayer(MainDocViewPageItem::SnapshotLayer)->isVisible(), c.snapshotLayer);
        // Entering the snapshot tool clears the found text.
        EXPECT_EQ(item->GetSearchHighlight().isEmpty(), c.mode.selectionTool == 1);
    }
    v.GetDocument()->GetConversionSelection()->SelectPage(1);
    EXPECT_EQ(item->GetSelectionOutline().boundingRect(), item->boundingRect());
    item->SetConversionSelectionVisible(false);
    EXPECT_FALSE(item->IsSelectionOutlineVisible());
    EXPECT_EQ(item->GetSelectionOutline().boundingRect(), item->boundingRect());
    item->SetConversionSelectionVisible(true);
    EXPECT_TRUE(item->IsSelectionOutlineVisible());
}

// A page item made after the tools changed is as the items that were
// there: the mode, its cursor and layers, and the hand's moves scroll.
TEST_F(MainDocViewToolsTest, ALaterPageItemTakesWhatTheToolsGaveTheOthers)
{
    const std::vector<InteractionMode> sequences[] = {
        {},
        {{1, 1, 0, 0}},
        {{1, 0, 0, 0}, {3, 2, 0, 0}},
        {{1, 1, 0, 0}, {2, 0, 0, 0}, {3, 2, 0, 0}},
        {{2, 0, 0, 0}},
    };
    for (const auto& modes : sequences) {
        SCOPED_TRACE(modes.size());
        MainDocView& v = Show(1.0);
        for (const InteractionMode& m : modes) v.SetInteractionMode(m);
        ASSERT_EQ(v.GetMadePageItem(5), nullptr);
        MainDocViewPageItem* early = v.GetMainDocViewPageItem(1);
        MainDocViewPageItem* late = v.GetMainDocViewPageItem(5);
        ASSERT_NE(late, nullptr);
        EXPECT_EQ(late->GetInteractionMode(), early->GetInteractionMode());
        EXPECT_EQ(late->hasCursor(), early->hasCursor());
        if (early->hasCursor()) {
            EXPECT_EQ(late->cursor().shape(), early->cursor().shape());
        }
        const std::pair<const LayerItem*, const LayerItem*> layers[] = {
            {late->GetLayer(MainDocViewPageItem::SelectionLayer), early->GetLayer(MainDocViewPageItem::SelectionLayer)},
            {late->GetLayer(MainDocViewPageItem::SnapshotLayer), early->GetLayer(MainDocViewPageItem::SnapshotLayer)},
            {late->GetFormFieldLayer(), early->GetFormFieldLayer()}};
        // Shown within their page (the late page itself is off screen).
        for (const auto& [mine, theirs] : layers) {
            EXPECT_EQ(mine->isVisibleTo(late), theirs->isVisibleTo(early));
            EXPECT_EQ(mine->isEnabled(), theirs->isEnabled());
        }
        const int before = v.GetScrollArea()->GetScrollBar(Qt::Vertical)->sliderPosition();
        emit late->MouseMoved(QPoint(0, 40));
        EXPECT_EQ(v.GetScrollArea()->GetScrollBar(Qt::Vertical)->sliderPosition(), before + 40);
        ASSERT_TRUE(Settle());
    }
}

// A drag that leaves the viewport scrolls one step at once and one per
// tick of the timer until it comes back; never in a page-by-page mode.
TEST_F(MainDocViewToolsTest, DragOutOfTheViewportScrollsAutomatically)
{
    MainDocView& v = Show(1.0);
    v.OnInteractionToolSelected();
    const int v0 = Scroll(Qt::Vertical);
    Mouse(QEvent::MouseButtonPress, QPoint(400, 300), Qt::LeftButton);
    Mouse(QEvent::MouseMove, QPoint(400, 500), Qt::LeftButton);
    EXPECT_FALSE(v.IsAutoScrolling());
    Mouse(QEvent::MouseMove, QPoint(400, 700), Qt::LeftButton);
    EXPECT_TRUE(v.IsAutoScrolling());
    // One single step of the view.
    const int step = Scroll(Qt::Vertical) - v0;
    ASSERT_GT(step, 0);
    Mouse(QEvent::MouseMove, QPoint(400, 720), Qt::LeftButton);
    EXPECT_EQ(Scroll(Qt::Vertical), v0 + step);
    v.ScrollPagesAutomatic();
    EXPECT_EQ(Scroll(Qt::Vertical), v0 + 2 * step);
    Mouse(QEvent::MouseMove, QPoint(400, 300), Qt::LeftButton);
    EXPECT_FALSE(v.IsAutoScrolling());
    Mouse(QEvent::MouseMove, QPoint(400, -50), Qt::LeftButton);
    EXPECT_EQ(Scroll(Qt::Vertical), v0 + step);
    Mouse(QEvent::MouseButtonRelease, QPoint(400, -50), Qt::NoButton);
    EXPECT_FALSE(v.IsAutoScrolling());
    v.ScrollPagesAutomatic();
    EXPECT_EQ(Scroll(Qt::Vertical), v0 + step);
    ASSERT_TRUE(Settle());

    v.OnActionViewViewModeSinglePageTriggered();
    ASSERT_TRUE(Settle());
    const int d0 = Scroll(Qt::Vertical);
    Mouse(QEvent::MouseButtonPress, QPoint(400, 300), Qt::LeftButton);
    Mouse(QEvent::MouseMove, QPoint(400, 700), Qt::LeftButton);
    EXPECT_FALSE(v.IsAutoScrolling());
    Mouse(QEvent::MouseButtonRelease, QPoint(400, 700), Qt::NoButton);
    EXPECT_EQ(Scroll(Qt::Vertical), d0);
}

// The start of an area drag stays on the page point it was pressed on while
// the pages scroll under the drag.
TEST_F(MainDocViewToolsTest, AnAreaDragStartsWhereItWasPressedWhenThePagesScroll)
{
    MainDocView& v = Show(1.0);
    v.OnInteractionToolSelected();
    MainDocViewPageItem* item = v.GetMainDocViewPageItem(1);
    const double f = BasicPageItem::PixelsPerPoint();
    ConversionSelection* selection = v.GetDocument()->GetConversionSelection();
    const QPoint press(400, 300), back(420, 500);
    const QPointF pressed = item->mapFromScene(QPointF(press)) / f;
    const int v0 = Scroll(Qt::Vertical);
    Mouse(QEvent::MouseButtonPress, press, Qt::LeftButton);
    Mouse(QEvent::MouseMove, QPoint(400, 700), Qt::LeftButton);
    ASSERT_GT(Scroll(Qt::Vertical), v0) << "the drag scrolled the pages";
    Mouse(QEvent::MouseMove, back, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, back, Qt::NoButton);
    ASSERT_EQ(selection->GetSelectionRectsFromPage(1).size(), 1);
    const QRectF r = selection->GetSelectionRectsFromPage(1)[0];
    const QPointF released = item->mapFromScene(QPointF(back)) / f;
    EXPECT_NEAR(r.left(), pressed.x(), 1e-6);
    EXPECT_NEAR(r.top(), pressed.y(), 1e-6);
    EXPECT_NEAR(r.right(), released.x(), 1e-6);
    EXPECT_NEAR(r.bottom(), released.y(), 1e-6);
}

TEST_F(MainDocViewToolsTest, EscapeAndDeleteTable)
{
    MainDocView& v = Show(1.0);
    const InteractionMode hand{2, 0, 0, 0}, select{1, 0, 0, 0}, snapshot{1, 1, 0, 0};
    struct Case {
        const char* name;
        InteractionMode before;  // set after the base tool below
        bool handBase;
        int key;
        bool consumed;
        InteractionMode after;
    };
    const Case cases[] = {
        {"snapshot", snapshot, true, Qt::Key_Escape, true, select},
        {"annotation tool over the hand", {3, 5, 0, 0}, true, Qt::Key_Escape, true, hand},
        {"annotation tool over selection", {3, 0, 9, 0}, false, Qt::Key_Escape, true, select},
        {"annotation tool 1", {3, 0, 1, 0}, true, Qt::Key_Escape, false, {3, 0, 1, 0}},
        {"selection", select, false, Qt::Key_Escape, false, select},
        {"busy snapshot", {1, 1, 0, 1}, true, Qt::Key_Escape, false, {1, 1, 0, 1}},
        {"delete in the hand", hand, true, Qt::Key_Delete, false, hand},
        {"delete in selection", select, false, Qt::Key_Delete, false, select},
        {"busy delete", {1, 0, 0, 1}, false, Qt::Key_Delete, false, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v.SetInteractionMode(c.handBase ? hand : select);
        InteractionMode before = c.before;
        // An annotation tool's number lives in its own field.
        if (before.kind == 3 && before.annotationTool == 0) std::swap(before.selectionTool, before.annotationTool);
        InteractionMode after = c.after;
        if (after.kind == 3 && after.annotationTool == 0) std::swap(after.selectionTool, after.annotationTool);
        v.SetInteractionMode(before);
        v.GetMainDocViewPageItem(1)->SetSearchHighlight(QRectF(1, 1, 5, 5));
        EXPECT_EQ(v.ProcessKeyPress(c.key), c.consumed);
        EXPECT_EQ(v.GetInteractionMode(), after);
        // Escape that is not used clears the found text (unless busy).
        if (c.key == Qt::Key_Escape && !c.consumed && !before.busy) {
            EXPECT_TRUE(v.GetMainDocViewPageItem(1)->GetSearchHighlight().isEmpty());
        }
    }
}

// The tool bar's hand and selection actions follow the view's change of
// base tool; snapshots, annotation tools and busy work leave them as they
// are, and the manager passing a mode on does not touch them.
TEST_F(MainDocViewToolsTest, ToolActionsFollowTheBaseToolOnly)
{
    MainDocView& v = Show(1.0);
    ActionManager* manager = ActionManager::GetInstance();
    Action* hand = manager->GetAction(kActionHandTool);
    Action* select = manager->GetAction(kActionSelectionTool);
    ASSERT_TRUE(hand != nullptr && select != nullptr);
    const auto checks = [&] { return std::make_pair(hand->isChecked(), select->isChecked()); };
    const std::pair<bool, bool> handChecked{true, false}, selectChecked{false, true};
    struct Step {
        const char* name;
        InteractionMode mode;
        std::pair<bool, bool> checked;
        bool handCover;
    };
    const Step steps[] = {
        {"hand", {2, 0, 0, 0}, handChecked, true},
        {"annotation tool over the hand", {3, 0, 5, 0}, handChecked, true},
        {"busy hand", {2, 0, 0, 1}, handChecked, true},
        {"snapshot from the hand", {1, 1, 0, 0}, selectChecked, false},
        {"hand again", {2, 0, 0, 0}, handChecked, true},
        {"selection", {1, 0, 0, 0}, selectChecked, false},
        {"busy selection", {1, 0, 0, 1}, selectChecked, false},
        {"annotation tool over selection", {3, 0, 9, 0}, selectChecked, false},
        {"snapshot from selection", {1, 1, 0, 0}, selectChecked, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        v.SetInteractionMode(s.mode);
        manager->SetInteractionMode(v.GetInteractionMode());
        EXPECT_EQ(checks(), s.checked);
        EXPECT_EQ(v.GetHandToolCoverItem()->isVisible(), s.handCover);
    }
    // A view bound again (its tab chosen) while an annotation tool is in
    // force there shows its base tool.
    v.SetInteractionMode(InteractionMode{2, 0, 0, 0});
    v.SetInteractionMode(InteractionMode{3, 0, 5, 0});
    manager->SetView(nullptr);
    manager->SetView(&v);
    EXPECT_EQ(checks(), handChecked);
    manager->SetView(nullptr);
    // A second switch to the hand tool changes the actions no more.
    v.SetInteractionMode(InteractionMode{2, 0, 0, 0});
    QSignalSpy toggled(hand, &QAction::toggled);
    v.SetInteractionMode(InteractionMode{2, 0, 0, 0});
    EXPECT_EQ(toggled.count(), 0);
    ActionManager::DestroyInstance();
}

// A form field that holds the keys (scrolling off while it has them) stops
// the hand's panning for that time; which tool is the base tool stays as
// the user chose it, whatever tool was in force meanwhile.
TEST_F(MainDocViewToolsTest, AFormFieldHoldingTheKeysLeavesTheBaseTool)
{
    MainDocView& v = Show(2.0);
    ActionManager* manager = ActionManager::GetInstance();
    Action* handAction = manager->GetAction(kActionHandTool);
    Action* selectAction = manager->GetAction(kActionSelectionTool);
    ASSERT_TRUE(handAction != nullptr && selectAction != nullptr);
    const InteractionMode hand{2, 0, 0, 0}, select{1, 0, 0, 0};
    struct Case {
        const char* name;
        InteractionMode base, during;
        bool letGoFirst;  // the field lets the keys go before the base tool comes back
    };
    const Case cases[] = {
        {"hand, field still holding", hand, hand, false},
        {"hand, field let go", hand, hand, true},
        {"selection, field still holding", select, select, false},
        {"annotation tool 1 over selection, field let go", select, {3, 0, 1, 0}, true},
        {"annotation tool 1 over selection, field still holding", select, {3, 0, 1, 0}, false},
        {"annotation tool 1 over the hand, field still holding", hand, {3, 0, 1, 0}, false},
        {"no tool over selection, field let go", select, {0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v.SetInteractionMode(c.base);
        v.SetInteractionMode(c.during);
        v.SetScrollingEnabled(false);
        if (c.letGoFirst) v.SetScrollingEnabled(true);
        v.RestoreDefaultInteractionMode();
        v.SetScrollingEnabled(true);
        const bool isHand = c.base.kind == 2;
        EXPECT_EQ(v.GetInteractionMode(), c.base);
        EXPECT_EQ(v.IsHandToolBase(), isHand);
        EXPECT_EQ(handAction->isChecked(), isHand);
        EXPECT_EQ(selectAction->isChecked(), !isHand);
        EXPECT_EQ(v.GetHandToolCoverItem()->isVisible(), isHand);
    }
    // While the field holds the keys the hand does not pan; afterwards it does.
    v.SetInteractionMode(hand);
    v.SetScrollingEnabled(false);
    const int v0 = Scroll(Qt::Vertical);
    ASSERT_GE(v.GetScrollMaximum(Qt::Vertical) - v0, 300);
    Drag(QPoint(400, 400), QPoint(400, 150));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Scroll(Qt::Vertical), v0);
    EXPECT_EQ(v.GetInteractionMode(), hand);
    v.SetScrollingEnabled(true);
    Drag(QPoint(400, 400), QPoint(400, 150));
    ASSERT_TRUE(Settle());
    EXPECT_NEAR(Scroll(Qt::Vertical) - v0, 250, 1);
    ActionManager::DestroyInstance();
}

// A press beside the pages ends an annotation tool: back to the hand tool
// over its cover, or to the selection tool through the view itself.
TEST_F(MainDocViewToolsTest, APressBesideThePagesEndsAnAnnotationTool)
{
    MainDocView& v = Show(0.5);
    const QPoint beside(10, 300);
    for (quint32 p = 1; p <= v.GetPageCount(); ++p) {
        if (BasicPageItem* item = v.GetPageItem(p)) {
            ASSERT_FALSE(item->sceneBoundingRect().contains(v.GetGraphicsView()->mapToScene(beside))) << p;
        }
    }
    const InteractionMode hand{2, 0, 0, 0}, select{1, 0, 0, 0};
    for (const InteractionMode& base : {hand, select}) {
        SCOPED_TRACE(base.kind);
        v.SetInteractionMode(base);
        v.SetInteractionMode(InteractionMode{3, 0, 5, 0});
        Mouse(QEvent::MouseButtonPress, beside, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, beside, Qt::NoButton);
        EXPECT_EQ(v.GetInteractionMode(), base);
    }
    ASSERT_TRUE(Settle());
}

TEST_F(MainDocViewToolsTest, CtrlWheelKeepsThePagePointUnderTheCursor)
{
    MainDocView& v = Show(1.0);
    v.OnHandToolSelected();
    const double f = BasicPageItem::PixelsPerPoint();
    for (const QPoint at : {QPoint(300, 200), QPoint(620, 450)}) {
        for (const int delta : {120, -120}) {
            SCOPED_TRACE(testing::Message() << at.x() << "," << at.y() << " " << delta);
            QCursor::setPos(Target()->mapToGlobal(at));
            if (Target()->mapFromGlobal(QCursor::pos()) != at) GTEST_SKIP() << "the platform keeps no cursor position";
            // The page and the point (in points) under the cursor.
            MainDocViewPageItem* under = nullptr;
            for (quint32 p = 1; p <= v.GetPageCount() && under == nullptr; ++p) {
                MainDocViewPageItem* item = v.GetMainDocViewPageItem(p);
                if (item->isVisible() && item->sceneBoundingRect().contains(at)) under = item;
            }
            ASSERT_NE(under, nullptr);
            const QPointF points = under->mapFromScene(QPointF(at)) / f;
            const double scale = v.GetZoom().scale;
            // Qt hands a synthetic wheel event to its receiver only (a real one
            // travels up from the graphics view): it goes to the scroll area's
            // viewport, where the real one ends.
            QWidget* viewport = v.GetViewport();
            const QPoint local = Target()->mapTo(viewport, at);
            QWheelEvent wheel(QPointF(local), QPointF(viewport->mapToGlobal(local)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
            ASSERT_TRUE(Settle());
            EXPECT_NE(v.GetZoom().scale, scale);
            const QPointF back = under->mapToScene(points * f);
            EXPECT_NEAR(back.x(), at.x(), 1.0);
            EXPECT_NEAR(back.y(), at.y(), 1.0);
        }
    }
}

TEST_F(MainDocViewToolsTest, SetViewModeTakesTheFourArrangementsAndLogsAnyOther)
{
    MainDocView& v = Show(1.0);
    for (const int mode : {0, 3, 2, 1}) {
        v.SetViewMode(mode);
        EXPECT_EQ(v.GetViewMode(), mode);
    }
    const QString before = LogText();
    for (const int mode : {7, -1}) {
        v.SetViewMode(mode);
        EXPECT_EQ(v.GetViewMode(), 1) << mode;
    }
    const QString added = LogText().mid(before.size());
    EXPECT_TRUE(added.contains(QStringLiteral("Unknown view mode: 7"))) << added.toStdString();
    EXPECT_TRUE(added.contains(QStringLiteral("Unknown view mode: -1"))) << added.toStdString();
    EXPECT_TRUE(Settle());
}

// The renderer's first failure is shown, later ones are not; a cancelled
// rendering is no failure and leaves the next one to be shown.
TEST_F(MainDocViewToolsTest, TheFirstRendererFailureIsShownOnceAndCancellationsNever)
{
    MainDocView& v = Show(1.0);
    int shown = 0;
    QWidget* parent = nullptr;
    const ErrorMessageDialog::Display old = ErrorMessageDialog::SetDisplay([&](const QString&, QWidget* p) {
        ++shown;
        parent = p;
    });
    const Corvane::Bast::Errors aborted(Corvane::Bast::ToErrorInfo(Corvane::Bast::aborted), "Render", __LINE__);
    const Corvane::Bast::Errors failed(ToErrorInfo(ERR_UNKNOWN), "Render", __LINE__);
    const struct {
        const Corvane::Bast::Errors& errors;
        int shown;
    } steps[] = {{aborted, 0}, {aborted, 0}, {failed, 1}, {failed, 1}, {aborted, 1}};
    for (const auto& step : steps) {
        emit v.RendererException(step.errors);
        EXPECT_EQ(shown, step.shown) << step.errors.LastCode();
    }
    ErrorMessageDialog::SetDisplay(old);
    EXPECT_EQ(parent, &v) << "the dialog shows over the view";
    EXPECT_TRUE(Settle());
}

// A failure handed to the view is reported through ErrorOccured, shown over
// the view, and leaves the view in area selection.
TEST_F(MainDocViewToolsTest, SignalErrorShowsTheFailureOverTheViewAndSelectsAreas)
{
    MainDocView& v = Show(1.0);
    v.OnHandToolSelected();
    QWidget* parent = nullptr;
    int shown = 0;
    const ErrorMessageDialog::Display old = ErrorMessageDialog::SetDisplay([&](const QString&, QWidget* p) {
        ++shown;
        parent = p;
    });
    QSignalSpy reported(&v, &MainDocView::ErrorOccured);
    v.SignalError(Corvane::Bast::Errors(ToErrorInfo(ERR_UNKNOWN), "Convert", __LINE__));
    ErrorMessageDialog::SetDisplay(old);
    EXPECT_EQ(reported.count(), 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(parent, &v);
    EXPECT_EQ(v.GetInteractionMode().kind, 1);
    EXPECT_EQ(v.GetInteractionMode().selectionTool, 0);
    EXPECT_TRUE(Settle());
}

// Page numbers outside the document leave the form-field work alone; the
// one-screen arrangements are the discrete ones.
TEST_F(MainDocViewToolsTest, FormFieldPagesOutsideTheDocumentAreIgnored)
{
    MainDocView& v = Show(1.0);
    const quint32 count = v.GetPageCount();
    for (const quint32 pageNo : {0u, count + 1}) {
        QVector<QVector<QImage>> images(1, QVector<QImage>(3));
        v.RenderFormFieldsOnPage(pageNo, images);
        EXPECT_EQ(images.size(), 1) << pageNo;
    }
    v.UpdateFormsGeometryOnPages(1, count + 1);
    v.UpdateFormsGeometryOnPages(1, count);
    for (const auto& [mode, discrete] : {std::pair{0, true}, {1, false}, {2, true}, {3, false}}) {
        v.SetViewMode(mode);
        EXPECT_EQ(v.IsDiscreteViewMode(), discrete) << mode;
    }
    EXPECT_TRUE(Settle());
}

}  // namespace
}  // namespace Tavro::Test

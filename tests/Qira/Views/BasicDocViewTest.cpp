// The document view on a real document and its renderer thread, shown
// offscreen: page frames in the four arrangements, fitting, keys and the
// current page, deferred jumps, failed pages, zooming without needless
// renderings, and the empty view. Results are awaited on the renderer's
// idle state, never on time.

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <functional>
#include <map>
#include <cmath>
#include <stdexcept>

#include "Qira/Main/Renderer.h"
#include "Qira/Views/ArrangedDocView.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Widgets/BasicScrollArea.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/MainUIOptions.h"
#include "varn/dal/Core.h"
#include "Wrappers/DocumentTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Letter, A4 landscape, Letter turned by 90 degrees, 3 x 5 in, then Letter pages.
std::vector<TestPage> Fixture(int letterPagesAfter)
{
    std::vector<TestPage> pages = {{"/MediaBox [0 0 612 792]"},
                                   {"/MediaBox [0 0 842 595]"},
                                   {"/MediaBox [0 0 612 792] /Rotate 90"},
                                   {"/MediaBox [0 0 216 360]"}};
    for (int i = 0; i < letterPagesAfter; ++i) pages.push_back({"/MediaBox [0 0 612 792]"});
    return pages;
}

// A page that cannot be drawn.
class ThrowingJob : public PageRenderingJob {
public:
    using PageRenderingJob::PageRenderingJob;

protected:
    bool RenderPage(ConversionPage&, QImage&) override { throw std::runtime_error("scripted failure"); }
};

// A view that counts its jobs and can make one page fail.
class CountingView : public ArrangedDocView {
public:
    using ArrangedDocView::ArrangedDocView;
    mutable int jobs = 0;
    quint32 failingPage = 0;

protected:
    std::shared_ptr<PageRenderingJob> MakeRenderingJob(const BasicPageItem& item, int priorityClass) const override
    {
        ++jobs;
        if (item.GetPageNo() != failingPage) return ArrangedDocView::MakeRenderingJob(item, priorityClass);
        const double f = BasicPageItem::PixelsPerPoint();
        return std::make_shared<ThrowingJob>(item.GetPageNo(), 1.0, 1.0, f, f, item.GetImageSize(), 0, false,
                                             priorityClass);
    }
};

class BasicDocViewTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        Tavro::Test::UseLargeTestScreen();
    }
    void TearDown() override
    {
        view.reset();
        doc.reset();
        DocumentFixture::TearDown();
    }
    void Open(int letterPagesAfter = 0, const std::string& catalogExtra = "")
    {
        doc = std::make_unique<PdfDocument>(Put("pages.pdf", MakePdf(Fixture(letterPagesAfter), catalogExtra)),
                                            QString(), nullptr);
    }
    CountingView& Show(int arrangement, QSize size = QSize(800, 600), quint16 rotation = 0, quint32 failing = 0)
    {
        view.reset();
        doc->SetCurrentPageNo(1);
        view = std::make_unique<CountingView>(doc.get(), arrangement, nullptr, rotation);
        view->failingPage = failing;
        view->resize(size);
        view->show();
        view->Initialize();
        EXPECT_TRUE(Settle());
        return *view;
    }
    // The events are handled and every page asked for is back.
    bool Settle()
    {
        const std::function<bool()> done = [this] {
            return doc->GetRenderer()->IsIdle() && view->AreVisiblePagesRendered() &&
                   view->AllPredictionRendered() && !view->IsJumpPending();
        };
        // Twice: what the first round's events posted is handled too.
        if (!WaitFor(done)) return false;
        QCoreApplication::processEvents();
        return WaitFor(done);
    }
    int Value() const { return view->GetScrollArea()->GetScrollBar(Qt::Vertical)->value(); }
    void Key(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(view->GetScrollArea(), &press);
        ASSERT_TRUE(Settle());
    }
    static QSizeF PageSize(int t)
    {
        const QSizeF sizes[] = {{612, 792}, {842, 595}, {792, 612}, {216, 360}};
        return t < 4 ? sizes[t] : QSizeF(612, 792);
    }

    std::unique_ptr<PdfDocument> doc;
    std::unique_ptr<CountingView> view;
};

// Every visible page sits inside the viewport at its size times the zoom
// (turned with the view), white, in reading order without overlaps, on the
// theme's background; the zoom record follows.
TEST_F(BasicDocViewTest, PageFramesInEveryArrangementZoomAndRotation)
{
    Open();
    const double f = BasicPageItem::PixelsPerPoint();
    for (int arrangement = 0; arrangement < 4; ++arrangement) {
        for (const double zoom : {0.05, 1.0, 4.0}) {
            for (const quint16 rotation : {quint16(0), quint16(90)}) {
                SCOPED_TRACE(testing::Message() << arrangement << " " << zoom << " " << rotation);
                CountingView& v = Show(arrangement, QSize(900, 700), rotation);
                v.OnZoomToScale(zoom);
                ASSERT_TRUE(Settle());
                EXPECT_DOUBLE_EQ(v.GetZoom().scale, zoom);
                ASSERT_FALSE(v.GetVisiblePages().isEmpty());
                const QImage shot = v.GetViewport()->grab().toImage();
                QRectF previous;
                for (quint32 p = 1; p <= v.GetPageCount(); ++p) {
                    BasicPageItem* item = v.GetPageItem(p);
                    EXPECT_EQ(item->isVisible(), v.GetVisiblePages().contains(p));
                    if (!item->isVisible()) continue;
                    const QRectF r = item->sceneBoundingRect();
                    QSizeF expected = PageSize(static_cast<int>(p - 1)) * f * zoom;
                    if (rotation == 90) expected.transpose();
                    EXPECT_NEAR(r.width(), expected.width(), 1e-6);
                    EXPECT_NEAR(r.height(), expected.height(), 1e-6);
                    if (!previous.isNull()) {
                        EXPECT_FALSE(r.intersects(previous));
                        EXPECT_TRUE(r.left() >= previous.right() || r.top() >= previous.bottom());
                    }
                    previous = r;
                    const QPoint centre = r.center().toPoint();
                    if (shot.rect().contains(centre)) {
                        EXPECT_EQ(shot.pixelColor(centre), QColor(Qt::white));
                    }
                }
            }
        }
    }
}

// Pages wider than the view show their left edge (the gap before the page
// in sight), at the opening, at actual size and after a page jump alike,
// in every arrangement: never the middle of the page with its left part cut.
TEST_F(BasicDocViewTest, AWidePageShowsItsLeftEdgeOnOpeningAndAfterAJump)
{
    doc = std::make_unique<PdfDocument>(
        Put("wide.pdf", MakePdf(std::vector<TestPage>(4, TestPage{"/MediaBox [0 0 1200 400]"}))), QString(), nullptr);
    const double gap = 10 * BasicPageItem::PixelsPerPoint();
    for (int arrangement = 0; arrangement < 4; ++arrangement) {
        SCOPED_TRACE(testing::Message() << "arrangement " << arrangement);
        CountingView& v = Show(arrangement, QSize(600, 500));
        const auto left = [&v](quint32 p) { return v.GetPageItem(p)->sceneBoundingRect().left(); };
        ASSERT_GT(v.GetScrollMaximum(Qt::Horizontal), 0) << "the page is wider than the view";
        EXPECT_NEAR(left(1), gap, 1.0) << "opening";
        v.SetZoomKind(0);
        ASSERT_TRUE(Settle());
        EXPECT_NEAR(left(1), gap, 1.0) << "actual size";
        const quint32 target = arrangement >= 2 ? 3 : 2;
        v.GoToPage(target);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(v.GetCurrentPageNo(), target);
        EXPECT_NEAR(left(target), gap, 1.0) << "after the jump";
    }
}

// Until the user scrolls across, a resize or a zoom keeps the page's left
// edge in sight (the window narrows as its docks appear, the opening zoom
// comes after); a place the user scrolled to is kept instead.
TEST_F(BasicDocViewTest, TheLeftEdgeStaysUntilTheUserScrollsAcross)
{
    doc = std::make_unique<PdfDocument>(
        Put("wide.pdf", MakePdf(std::vector<TestPage>(2, TestPage{"/MediaBox [0 0 1200 400]"}))), QString(), nullptr);
    const double gap = 10 * BasicPageItem::PixelsPerPoint();
    CountingView& v = Show(1, QSize(700, 500));
    const auto left = [&v] { return v.GetPageItem(1)->sceneBoundingRect().left(); };
    for (const QSize size : {QSize(600, 500), QSize(900, 500)}) {
        v.resize(size);
        ASSERT_TRUE(Settle());
        EXPECT_NEAR(left(), gap, 1.0) << size.width();
    }
    v.SetZoomKind(0);
    ASSERT_TRUE(Settle());
    ASSERT_GT(v.GetScrollMaximum(Qt::Horizontal), 0);
    EXPECT_NEAR(left(), gap, 1.0) << "actual size";
    QScrollBar* bar = v.GetScrollArea()->GetScrollBar(Qt::Horizontal);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_TRUE(Settle());
    ASSERT_LT(left(), gap - 10) << "scrolled across";
    v.resize(QSize(650, 500));
    ASSERT_TRUE(Settle());
    EXPECT_LT(left(), gap - 10) << "the user's place stays";
}

TEST_F(BasicDocViewTest, FitWidthAndFitPageGiveTheStatedScales)
{
    Open();
    const double f = BasicPageItem::PixelsPerPoint();
    CountingView& v = Show(1, QSize(700, 500));
    v.OnFitPageWidthActionTriggered();
    ASSERT_TRUE(Settle());
    // The widest page (A4 landscape) and a gap on each side fill the width.
    const QSize viewport = v.GetViewportSize();
    EXPECT_EQ(v.GetZoom().mode, 2);
    EXPECT_NEAR(v.GetZoom().scale, viewport.width() / ((842 + 20) * f), 1e-3);
    v.OnFitPageActionTriggered();
    ASSERT_TRUE(Settle());
    // The current (Letter) page and its two gaps fill the height.
    const double height = v.GetViewportSize().height();
    EXPECT_EQ(v.GetZoom().mode, 1);
    EXPECT_NEAR(v.GetZoom().scale, std::min(height / ((792 + 20) * f), viewport.width() / ((842 + 20) * f)), 1e-3);
    // The fitted factor typed as a zoom leaves the fitting at that factor.
    const double fitted = v.GetZoom().scale;
    v.OnZoomToScale(fitted);
    EXPECT_EQ(v.GetZoom().mode, 3);
    EXPECT_DOUBLE_EQ(v.GetZoom().scale, fitted);
    v.OnActualSizeActionTriggered();
    EXPECT_EQ(v.GetZoom().scale, 1.0);
}

// Page Down, Page Up and the arrows step the bar by the mode's steps, the
// current page follows the scrolling, and stepping past the last page
// does nothing.
TEST_F(BasicDocViewTest, KeysStepTheBarAndTheCurrentPageFollows)
{
    Open(6);
    for (const int arrangement : {1, 0}) {
        SCOPED_TRACE(arrangement);
        CountingView& v = Show(arrangement);
        AbstractViewMode* mode = v.GetCurrentViewMode();
        EXPECT_EQ(v.GetCurrentPageNo(), 1u);
        Key(Qt::Key_Down);
        EXPECT_EQ(Value(), mode->GetVSingleStep());
        Key(Qt::Key_Up);
        EXPECT_EQ(Value(), 0);
        int before = Value();
        Key(Qt::Key_PageDown);
        if (arrangement == 1) {
            EXPECT_EQ(Value(), before + mode->GetVPageStep());
        }
        EXPECT_GT(Value(), before);
        for (int i = 0; i < 40 && v.GetCurrentPageNo() < 3; ++i) Key(Qt::Key_PageDown);
        EXPECT_GE(v.GetCurrentPageNo(), 3u);
        before = Value();
        Key(Qt::Key_PageUp);
        EXPECT_LT(Value(), before);
        v.GoToLastPage();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(v.GetCurrentPageNo(), v.GetPageCount());
        before = Value();
        const int jobs = v.jobs;
        v.GoToNextPage();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Value(), before);
        EXPECT_EQ(v.jobs, jobs);
        EXPECT_EQ(v.GetCurrentPageNo(), v.GetPageCount());
    }
}

// In single-page mode a value more than half a viewport into the next row
// snaps to that row.
TEST_F(BasicDocViewTest, DiscreteModeSnapsToTheNextRowPastHalfTheViewport)
{
    Open(2);
    CountingView& v = Show(0, QSize(800, 400));
    auto* mode = dynamic_cast<DiscreteViewMode*>(v.GetCurrentViewMode());
    ASSERT_NE(mode, nullptr);
    const int slot = static_cast<int>(mode->GetSlotHeight());
    const int h = v.GetViewportSize().height();
    ASSERT_GT(slot, h);
    // The viewport's bottom lies past the row's end by more than half.
    EXPECT_EQ(mode->AdjustVScrollValue(slot - h / 4), slot);
    // Less than half: back to the row's end.
    EXPECT_EQ(mode->AdjustVScrollValue(slot - h + h / 4), slot - h);
    v.MoveVerticalFromCurrentPosition(slot - h / 4);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Value(), slot);
    EXPECT_EQ(v.GetCurrentPageNo(), 2u);
    // A shift leaving the range does not move at all.
    v.MoveVerticalFromCurrentPosition(1 << 30);
    EXPECT_EQ(Value(), slot);
}

// A page whose rendering throws shows white with its mark and counts as
// rendered: a jump over it completes and the view still scrolls. It is
// asked for again only when its content changes.
TEST_F(BasicDocViewTest, AFailedPageNeverBlocksTheView)
{
    Open(4);
    for (const int arrangement : {1, 0}) {
        SCOPED_TRACE(arrangement);
        CountingView& v = Show(arrangement, QSize(800, 600), 0, 3);
        int exceptions = 0;
        QObject::connect(&v, &BasicDocView::RendererException, [&] { ++exceptions; });
        v.GoToPage(3);
        EXPECT_TRUE(v.IsJumpPending());
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(v.IsJumpPending());
        EXPECT_EQ(v.GetCurrentPageNo(), 3u);
        EXPECT_TRUE(v.GetPageItem(3)->HasFailed());
        EXPECT_TRUE(v.GetScrollArea()->IsScrollingEnabled());
        EXPECT_EQ(exceptions, 1);
        const int before = Value();
        Key(Qt::Key_PageDown);
        EXPECT_GT(Value(), before);
        const int jobs = v.jobs;
        Key(Qt::Key_PageUp);
        Key(Qt::Key_PageDown);
        v.UpdateFromModel(3, 3);
        ASSERT_TRUE(Settle());
        EXPECT_GT(v.jobs, jobs);
        EXPECT_EQ(exceptions, 2);
    }
}

// A jump to the page already current, and a change of no pages, ask for no
// rendering and keep every image.
TEST_F(BasicDocViewTest, NoChangeQueuesNothing)
{
    Open(4);
    CountingView& v = Show(1);
    const QImage before = v.GetPageItem(1)->GetImage();
    ASSERT_FALSE(before.isNull());
    const int jobs = v.jobs;
    v.GoToPage(v.GetCurrentPageNo());
    EXPECT_FALSE(v.IsJumpPending());
    v.UpdateFromModel(3, 2);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(v.jobs, jobs);
    EXPECT_EQ(v.GetPageItem(1)->GetImage().cacheKey(), before.cacheKey());
}

// After a zoom the pages keep their old image, stretched, until the new one
// comes; a zoom that leaves the pixel sizes alone renders nothing.
TEST_F(BasicDocViewTest, ZoomKeepsOldImagesAndSkipsUnchangedSizes)
{
    Open();
    CountingView& v = Show(1);
    BasicPageItem* first = v.GetPageItem(1);
    const QSize before = first->GetImage().size();
    ASSERT_FALSE(before.isEmpty());
    int jobs = v.jobs;
    v.OnZoomToScale(1.0001);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(v.jobs, jobs);
    v.OnRequestZoomIn();
    EXPECT_DOUBLE_EQ(v.GetZoom().scale, 1.25);
    EXPECT_EQ(first->GetImage().size(), before);
    EXPECT_NE(first->GetState(), BasicPageItem::Rendered);
    ASSERT_TRUE(Settle());
    EXPECT_GT(v.jobs, jobs);
    EXPECT_EQ(first->GetImage().size(), first->GetImageSize());
    // Zoom steps end at both ends; a typed scale is clamped into them.
    v.OnZoomToScale(40);
    EXPECT_DOUBLE_EQ(v.GetZoom().scale, 4.0);
    v.OnRequestZoomIn();
    EXPECT_DOUBLE_EQ(v.GetZoom().scale, 4.0);
    v.OnZoomToScale(0.001);
    EXPECT_DOUBLE_EQ(v.GetZoom().scale, 0.05);
    v.OnRequestZoomOut();
    EXPECT_DOUBLE_EQ(v.GetZoom().scale, 0.05);
    ASSERT_TRUE(Settle());
}

TEST_F(BasicDocViewTest, RotationTurnsEveryPageAndFourTurnsComeBack)
{
    Open();
    CountingView& v = Show(1);
    v.RotateCCW();
    EXPECT_EQ(v.GetRotation(), 270);
    EXPECT_EQ(v.GetPageItem(1)->GetRotation(), 270);
    v.RotateCW();
    EXPECT_EQ(v.GetRotation(), 0);
    for (const int expected : {90, 180, 270, 0}) {
        v.RotateCW();
        EXPECT_EQ(v.GetRotation(), expected);
        EXPECT_EQ(v.GetPageItem(4)->GetRotation(), expected);
    }
    ASSERT_TRUE(Settle());
}

// The zoom steps stop at their ends; a typed scale outside them is clamped
// for the record and the items alike; the next page of the last page and
// the previous page of the first are no move.
TEST_F(BasicDocViewTest, ZoomStepsStopAtTheEndsAndPagesAtTheDocumentsEnds)
{
    Open(2);
    CountingView& v = Show(1);
    QSignalSpy zoomed(&v, &BasicDocView::ZoomChanged);
    const struct {
        double typed, kept;
    } scales[] = {{9.0, 4.0}, {0.01, 0.05}, {1.5, 1.5}};
    for (const auto& c : scales) {
        v.OnZoomToScale(c.typed);
        EXPECT_EQ(v.GetZoom().mode, 3);
        EXPECT_DOUBLE_EQ(v.GetZoom().scale, c.kept) << c.typed;
        EXPECT_DOUBLE_EQ(v.GetPageItem(1)->scale(), c.kept) << c.typed;
    }
    ASSERT_TRUE(Settle());
    EXPECT_EQ(zoomed.size(), 3);
    v.OnZoomToScale(4.0);
    v.OnRequestZoomIn();
    EXPECT_DOUBLE_EQ(v.GetZoom().scale, 4.0);
    v.OnZoomToScale(0.05);
    v.OnRequestZoomOut();
    EXPECT_DOUBLE_EQ(v.GetZoom().scale, 0.05);
    zoomed.clear();
    // The same scale again only moves the focus.
    v.OnZoomToScale(0.05);
    EXPECT_TRUE(zoomed.isEmpty());
    v.OnRequestZoomIn();
    EXPECT_DOUBLE_EQ(v.GetZoom().scale, 0.1);
    v.OnZoomToScale(1.0);
    ASSERT_TRUE(Settle());

    const int top = Value();
    v.GoToPreviousPage();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Value(), top);
    EXPECT_EQ(v.GetCurrentPageNo(), 1u);
    v.GoToLastPage();
    ASSERT_TRUE(Settle());
    const quint32 last = v.GetPageCount();
    ASSERT_EQ(v.GetCurrentPageNo(), last);
    const int end = Value();
    v.GoToNextPage();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(v.GetCurrentPageNo(), last);
    EXPECT_EQ(Value(), end);
}

// First Page, Last Page and the page number of the current page, asked for
// while that page is current but scrolled away from its top, bring its top
// back: the bar and the page items alike, in the continuous and the
// single-page arrangement. The current page stays.
TEST_F(BasicDocViewTest, AJumpToTheCurrentPageBringsItsTopBack)
{
    Open(2);
    const struct {
        const char* name;
        bool last;
        std::function<void(CountingView&)> go;
    } cases[] = {
        {"first page", false, [](CountingView& v) { v.GoToFirstPage(); }},
        {"last page", true, [](CountingView& v) { v.GoToLastPage(); }},
        {"its number", false, [](CountingView& v) { v.GoToPage(v.GetCurrentPageNo()); }},
    };
    for (const int arrangement : {1, 0}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << arrangement << " " << c.name);
            CountingView& v = Show(arrangement);
            v.SetZoomKind(0);
            ASSERT_TRUE(Settle());
            const quint32 page = c.last ? v.GetPageCount() : 1;
            if (c.last) {
                v.GoToLastPage();
                ASSERT_TRUE(Settle());
            }
            ASSERT_EQ(v.GetCurrentPageNo(), page);
            int top = 0, h = 0;
            v.GetCurrentViewMode()->GetPageScrollPosition(page, top, h);
            ASSERT_EQ(Value(), top);
            EXPECT_TRUE(v.ShowsPageTop(page));
            const double itemTop = v.GetPageItem(page)->sceneBoundingRect().top();
            v.MoveVerticalFromCurrentPosition(120);
            ASSERT_TRUE(Settle());
            ASSERT_EQ(Value(), top + 120);
            ASSERT_EQ(v.GetCurrentPageNo(), page) << "the page is still the current one";
            EXPECT_NEAR(v.GetPageItem(page)->sceneBoundingRect().top(), itemTop - 120, 1.0);
            EXPECT_FALSE(v.ShowsPageTop(page));
            c.go(v);
            ASSERT_TRUE(Settle());
            EXPECT_EQ(Value(), top);
            EXPECT_NEAR(v.GetPageItem(page)->sceneBoundingRect().top(), itemTop, 1.0);
            EXPECT_EQ(v.GetCurrentPageNo(), page);
            EXPECT_TRUE(v.ShowsPageTop(page));
        }
    }
}

// While a neighbouring page of the main view has no image, the vertical
// bar's arrows and trough do not scroll; once it has one they do.
TEST_F(BasicDocViewTest, TheBarWaitsForTheNeighboursImages)
{
    Open(6);
    CountingView& v = Show(1);
    ASSERT_FALSE(v.GetPredictionPages().isEmpty());
    QScrollBar* bar = v.GetScrollArea()->GetScrollBar(Qt::Vertical);
    for (const auto action : {QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderPageStepAdd}) {
        SCOPED_TRACE(static_cast<int>(action));
        const quint32 neighbour = *v.GetPredictionPages().begin();
        v.GetPageItem(neighbour)->ResetImage();
        const int before = Value();
        bar->triggerAction(action);
        QCoreApplication::processEvents();
        EXPECT_EQ(Value(), before);
        EXPECT_EQ(bar->sliderPosition(), before);
        v.QueuePageForRendering(neighbour);
        ASSERT_TRUE(Settle());
        bar->triggerAction(action);
        ASSERT_TRUE(Settle());
        EXPECT_GT(Value(), before);
    }
}

// The view's slots, reachable by name through the meta-object system.
TEST_F(BasicDocViewTest, TheViewsSlotsAreReachableByName)
{
    const QMetaObject& meta = BasicDocView::staticMetaObject;
    for (const char* slot :
         {"OnActualSizeActionTriggered()", "OnFitPageActionTriggered()", "OnFitPageWidthActionTriggered()",
          "OnRequestZoomIn()", "OnRequestZoomOut()", "OnZoomToScale(double)", "GoToPage(quint32,bool)",
          "GoToPage(quint32)", "GoToPreviousPage()", "GoToNextPage()", "GoToFirstPage()", "GoToLastPage()",
          "RotateCW()", "RotateCCW()", "MoveVerticalFromCurrentPosition(int)", "FocusRequested()",
          "SetScrollingEnabled(bool)", "SetWheelEnabled(bool)", "QueuePageForRendering(quint32)",
          "UpdateFromModel(quint32,quint32)", "OnConversionSelectionChanged()", "OnVScrollBarActionTriggered(int)",
          "OnHScrollBarActionTriggered(int)", "OnScrollBarValueChanged()", "OnScrollAreaResized()",
          "SliderDraggedToSomePosition()", "DisconnectSliders()", "ConnectSliders()", "SliderReleasedSlot()",
          "SliderMoved(int)"})
        EXPECT_GE(meta.indexOfSlot(QMetaObject::normalizedSignature(slot).constData()), 0) << slot;
}

// A long document gets items for the pages shown and their neighbours
// only; the layout takes every other page from its size alone, exactly as
// from its item; an item asked for later is made where the layout puts it,
// hidden, at the view's zoom and turn.
TEST_F(BasicDocViewTest, PageItemsAreMadeWhenAskedFor)
{
    Open(60);
    for (int arrangement = 0; arrangement < 4; ++arrangement) {
        for (const quint16 rotation : {quint16(0), quint16(90)}) {
            for (const double zoom : {0.05, 4.0}) {
                SCOPED_TRACE(testing::Message() << arrangement << " " << rotation << " " << zoom);
                CountingView& v = Show(arrangement, QSize(900, 700), rotation);
                v.OnZoomToScale(zoom);
                ASSERT_TRUE(Settle());
                const quint32 n = v.GetPageCount();
                ASSERT_EQ(n, 64u);
                for (quint32 p = 1; p <= n; ++p) {
                    if (v.GetMadePageItem(p) != nullptr) {
                        EXPECT_TRUE(v.GetVisiblePages().contains(p) || v.GetPredictionPages().contains(p)) << p;
                    }
                }
                ASSERT_EQ(v.GetMadePageItem(40), nullptr);
                const QVector<QSizeF> fromSizes = v.GetLaidOutPageSizes();
                // The items' own measure, every item made for it.
                const QVector<QSizeF> fromItems = v.ViewModeHost::GetLaidOutPageSizes();
                ASSERT_EQ(fromSizes.size(), fromItems.size());
                for (int i = 0; i < fromSizes.size(); ++i) {
                    EXPECT_NEAR(fromSizes[i].width(), fromItems[i].width(), 1e-9) << i;
                    EXPECT_NEAR(fromSizes[i].height(), fromItems[i].height(), 1e-9) << i;
                }
                BasicPageItem* late = v.GetMadePageItem(40);
                ASSERT_NE(late, nullptr);
                EXPECT_FALSE(late->isVisible());
                EXPECT_DOUBLE_EQ(late->scale(), v.GetZoom().scale);
                EXPECT_EQ(late->GetRotation(), rotation);
                // Placing the pages again leaves it where it was made.
                const QPointF madeAt = late->sceneBoundingRect().topLeft();
                v.UpdateVisiblePages(0, true);
                EXPECT_NEAR(late->sceneBoundingRect().left(), madeAt.x(), 1e-6);
                EXPECT_NEAR(late->sceneBoundingRect().top(), madeAt.y(), 1e-6);
                v.GoToPage(40, true);
                ASSERT_TRUE(Settle());
                EXPECT_TRUE(late->isVisible());
                EXPECT_FALSE(late->GetImage().isNull());
            }
        }
    }
}

// The open destination's zoom and page count only when the options say to
// read them; the zoom for every document overrides the destination's.
TEST_F(BasicDocViewTest, ViewerPreferencesGiveTheOpeningZoomAndPage)
{
    const struct {
        bool read, forAll;
        const char* zoomText;
        const char* action;  // pages are objects 10, 12, 14 ...
        int mode;
        double scale;
        quint32 page;
    } cases[] = {
        {false, false, "400%", "/OpenAction [14 0 R /XYZ 0 0 2]", 3, 1.0, 1},
        {true, false, "400%", "/OpenAction [14 0 R /XYZ 0 0 2]", 3, 2.0, 3},
        {true, false, "", "/OpenAction [12 0 R /Fit]", 1, -1, 2},
        {true, false, "", "/OpenAction << /S /GoTo /D [16 0 R /FitH 100] >>", 2, -1, 4},
        {true, false, "", "/OpenAction [12 0 R /FitR 0 0 10 10]", 0, 1.0, 1},
        {true, true, "150%", "/OpenAction [12 0 R /FitH 100]", 3, 1.5, 2},
        {false, true, "Fit Width", "/OpenAction [12 0 R /XYZ 0 0 3]", 2, -1, 1},
        {false, true, "5%", "", 3, 0.05, 1},
        {true, true, "Automatic", "", 0, 1.0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action + std::string(" ") + c.zoomText);
        MainUIOptions* options = MainUIOptions::GetInstance();
        options->SetReadApplyDocViewerPreferences(c.read);
        options->SetUseViewerPreferencesForAllDocs(c.forAll);
        options->SetViewerPreferencesZoom(QString::fromLatin1(c.zoomText));
        view.reset();
        Open(2, c.action);
        CountingView& v = Show(1, QSize(700, 500));
        QSignalSpy pageChanges(&v, &BasicDocView::CurrentPageNoChanged);
        v.ApplyViewerPreferencesZoom();
        v.ApplyDocumentOpenPage();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(v.GetZoom().mode, c.mode);
        if (c.scale > 0) {
            EXPECT_DOUBLE_EQ(v.GetZoom().scale, c.scale);
        }
        EXPECT_EQ(v.GetCurrentPageNo(), c.page);
        EXPECT_EQ(pageChanges.size(), c.page != 1 ? 1 : 0);
        EXPECT_TRUE(v.GetVisiblePages().contains(c.page));
    }
    MainUIOptions::ReleaseInstance();
}

// A document longer than the pages its open reads: the view starts with a
// first slice of them, takes the rest in slices after the first image (the count signal
// rising to the document's count) with the current page and the bar's value
// kept, and ends laid out as a view made on the whole list.
TEST_F(BasicDocViewTest, ALongDocumentsViewGrowsToEveryPageAndKeepsItsPlace)
{
    const quint32 known = static_cast<quint32>(Corvane::Varn::DAL::Core::kFirstPages);
    for (int arrangement = 0; arrangement < 4; ++arrangement) {
        SCOPED_TRACE(arrangement);
        Open(600);
        doc->SetCurrentPageNo(1);
        view = std::make_unique<CountingView>(doc.get(), arrangement, nullptr, 0);
        // More than the open read (a first slice), not all.
        const quint32 first = view->GetPageCount();
        EXPECT_GT(first, known);
        EXPECT_LT(first, 604u);
        EXPECT_FALSE(view->HasAllPages());
        QSignalSpy counts(view.get(), &BasicDocView::PageCountChanged);
        view->resize(800, 600);
        view->show();
        view->Initialize();
        view->GoToPage(20, true);
        const quint32 current = view->GetCurrentPageNo();
        const int value = Value();
        EXPECT_EQ(current, 20u);
        QTRY_VERIFY_WITH_TIMEOUT(view->HasAllPages(), 60000);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(view->GetPageCount(), 604u);
        EXPECT_EQ(doc->GetPageCount(), 604u);
        ASSERT_GE(counts.size(), 2);  // more than one slice
        quint32 last = first;
        for (const QList<QVariant>& signal : counts) {
            EXPECT_GT(signal.at(0).toUInt(), last);
            last = signal.at(0).toUInt();
        }
        EXPECT_EQ(last, 604u);
        EXPECT_EQ(view->GetCurrentPageNo(), current);
        EXPECT_EQ(Value(), value);

        auto whole = std::make_unique<CountingView>(doc.get(), arrangement, nullptr, 0);
        EXPECT_TRUE(whole->HasAllPages());
        whole->resize(800, 600);
        whole->show();
        whole->Initialize();
        whole->GoToPage(20, true);
        EXPECT_EQ(whole->GetScrollMaximum(Qt::Vertical), view->GetScrollMaximum(Qt::Vertical));
        EXPECT_EQ(whole->GetScrollValue(Qt::Vertical), Value());
        EXPECT_EQ(whole->GetLaidOutPageSizes(), view->GetLaidOutPageSizes());
        for (const quint32 p : {1u, 20u, 300u, 604u}) {
            int v1 = 0, h1 = 0, v2 = 0, h2 = 0;
            whole->GetCurrentViewMode()->GetPageScrollPosition(p, v1, h1);
            view->GetCurrentViewMode()->GetPageScrollPosition(p, v2, h2);
            EXPECT_EQ(v1, v2) << p;
            EXPECT_EQ(h1, h2) << p;
        }
        whole.reset();
        view.reset();
        doc.reset();
    }
}

// Going to a page past those taken so far, or asking for its item, takes
// the rest first: the jump lands on the real page.
TEST_F(BasicDocViewTest, GoingPastTheTakenPagesLandsOnTheRealPage)
{
    const struct {
        const char* name;
        std::function<void(CountingView&)> go;
        quint32 page;
    } cases[] = {
        {"last page", [](CountingView& v) { v.GoToLastPage(); }, 604},
        {"page 500", [](CountingView& v) { v.GoToPage(500); }, 500},
        {"position on page 450", [](CountingView& v) { v.GoToPagePosition(450, QPointF(0, 0), 0, 0); }, 450},
        // An item asked for by the document's number; the view stays.
        {"item of page 550", [](CountingView& v) { EXPECT_NE(v.GetPageItem(550), nullptr); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(600);
        doc->SetCurrentPageNo(1);
        view = std::make_unique<CountingView>(doc.get(), 1, nullptr, 0);
        view->resize(800, 600);
        view->show();
        view->Initialize();
        ASSERT_FALSE(view->HasAllPages());
        c.go(*view);
        EXPECT_TRUE(view->HasAllPages());
        ASSERT_TRUE(Settle());
        EXPECT_EQ(view->GetPageCount(), 604u);
        EXPECT_EQ(view->GetCurrentPageNo(), c.page);
        EXPECT_TRUE(view->GetVisiblePages().contains(c.page));
        view.reset();
        doc.reset();
    }
}

// A page tree damaged past the pages the open reads (a kid that is no page,
// a missing one, a cycle back to the root, a node in between), within the
// view's first slice and past it: the grown view has the pages, in their
// order and sizes, of a view made on the list read at once.
TEST_F(BasicDocViewTest, ADamagedTreePastTheFirstPagesGrowsToTheSameList)
{
    std::map<std::uint64_t, std::string> objects;
    std::string kids;
    std::string nodeKids[2];
    for (int i = 0; i < 400; ++i) {
        const std::uint64_t n = 10 + 2 * static_cast<std::uint64_t>(i);
        const int at = i % 300;  // the same damage at 40 and at 340
        const int node = i / 300;
        std::string parent = "2 0 R";
        if (i >= 40 && at == 40) kids += "5 0 R ";      // no page
        else if (i >= 40 && at == 42) kids += "7 0 R ";  // missing
        else if (i >= 40 && at == 44) kids += "2 0 R ";  // the root again
        else if (i >= 40 && at == 46) kids += std::to_string(8 + node) + " 0 R ";  // a node of two pages
        else if (i >= 40 && (at == 50 || at == 51)) {
            nodeKids[node] += std::to_string(n) + " 0 R ";
            parent = std::to_string(8 + node) + " 0 R";
        } else {
            kids += std::to_string(n) + " 0 R ";
        }
        objects[n] = "<< /Type /Page /Parent " + parent + " /MediaBox [0 0 " + std::to_string(200 + i % 97) + " " +
                     std::to_string(300 + i) + "] /Contents " + std::to_string(n + 1) + " 0 R >>";
        objects[n + 1] = DalTest::StreamObject("0 0 1 1 re f");
    }
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count 400 >>";
    objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (int node = 0; node < 2; ++node)
        objects[8 + static_cast<std::uint64_t>(node)] =
            "<< /Type /Pages /Parent 2 0 R /Kids [" + nodeKids[node] + "] /Count 2 >>";
    const QString path = Put("damaged.pdf", DalTest::BuildPdf(objects));

    PdfDocument once(path, QString(), nullptr);
    const quint32 count = once.GetPageCount();  // the whole list read at once
    ASSERT_GT(count, 300u);
    once.SetCurrentPageNo(1);
    CountingView whole(&once, 1, nullptr, 0);
    whole.resize(800, 600);
    whole.show();
    whole.Initialize();

    doc = std::make_unique<PdfDocument>(path, QString(), nullptr);
    doc->SetCurrentPageNo(1);
    view = std::make_unique<CountingView>(doc.get(), 1, nullptr, 0);
    ASSERT_FALSE(view->HasAllPages());
    EXPECT_LT(view->GetPageCount(), count);
    view->resize(800, 600);
    view->show();
    view->Initialize();
    QTRY_VERIFY_WITH_TIMEOUT(view->HasAllPages(), 60000);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(view->GetPageCount(), count);
    EXPECT_EQ(doc->GetPageCount(), count);
    EXPECT_EQ(view->GetLaidOutPageSizes(), whole.GetLaidOutPageSizes());
    std::vector<Corvane::Bast::Errors> errors;
    const std::vector<SizeXUS> sizes = doc->GetPageSizes(errors);
    const std::vector<SizeXUS> onceSizes = once.GetPageSizes(errors);
    ASSERT_EQ(sizes.size(), onceSizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(sizes[i].width, onceSizes[i].width) << i;
        EXPECT_EQ(sizes[i].height, onceSizes[i].height) << i;
    }
}

// No document pages: no items, no jobs, ranges of 0, and every request is
// ignored.
TEST_F(BasicDocViewTest, AnEmptyViewHasNothingToShow)
{
    CountingView v(nullptr, 1, nullptr);
    v.resize(400, 300);
    v.show();
    v.Initialize();
    v.GoToNextPage();
    v.GoToLastPage();
    v.OnFitPageActionTriggered();
    v.OnRequestZoomIn();
    v.RotateCW();
    v.QueuePageForRendering(1);
    v.UpdateFromModel(1, 3);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(v.GetScrollArea(), &press);
    QCoreApplication::processEvents();
    EXPECT_EQ(v.GetPageCount(), 0u);
    EXPECT_TRUE(v.GetVisiblePages().isEmpty());
    EXPECT_EQ(v.jobs, 0);
    EXPECT_EQ(v.GetScrollMaximum(Qt::Vertical), 0);
}

}  // namespace
}  // namespace Tavro::Test

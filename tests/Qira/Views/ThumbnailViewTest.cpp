// The thumbnail column: the cell's geometry for an A4 page, the column's
// layout at two zooms, the keys, and the column following the main view
// (and the main view following a chosen thumbnail) through queued
// connections in the window's dock.
#include <QAbstractSlider>
#include <QSignalSpy>
#include <QImage>
#include <QTest>

#include <cmath>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Main/UndoCommand.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Panels/SidePanels.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/ThumbnailView.h"
#include "Qira/Widgets/MainTabWidget.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Annotations/annotation.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Qira/Options/MainUIOptions.h"
#include "Wrappers/DocumentTestUtil.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::TestPage;

class ThumbnailViewTest : public Tavro::Test::DocumentFixture {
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
    // The document shown in the window's main view, the thumbnails in its dock.
    MainDocView* ShowInWindow(MainWindow& window, const std::string& name, const std::string& pdf, PdfDocument*& doc)
    {
        doc = new PdfDocument(Put(name, pdf), QString(), nullptr);
        MainDocView* main = MainDocView::Create(doc, nullptr, nullptr);
        window.GetMainTabWidget()->AddTab(QString::fromStdString(name), main);
        main->Initialize();
        window.resize(1000, 700);
        window.show();
        window.GetLeftSidePanels()->show();
        window.SetMainDocView(main);
        QCoreApplication::processEvents();
        return main;
    }
    MainDocView* MakeMainView(int pages, const std::string& box = "/MediaBox [0 0 612 792]")
    {
        const std::vector<TestPage> list(static_cast<std::size_t>(pages), TestPage{box});
        return MainDocView::Create(new PdfDocument(Put("doc.pdf", Tavro::Test::MakePdf(list)), QString(), nullptr),
                                   nullptr, nullptr);
    }
};

TEST_F(ThumbnailViewTest, AnA4CellAtScaleOneAndZoomOne)
{
    std::unique_ptr<MainDocView> main(MakeMainView(1, "/MediaBox [0 0 595 842]"));
    std::unique_ptr<ThumbnailViewArea> view(CreateThumbnailViewArea(main.get(), nullptr));
    const ThumbnailPageItem* item = view->GetThumbnailItem(1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->boundingRect(), QRectF(0, 0, 150, 150));
    EXPECT_NEAR(item->GetPictureSize().width(), 86.9, 0.05);
    EXPECT_NEAR(item->GetPictureSize().height(), 123, 1e-9);
    EXPECT_EQ(item->GetImageSize(), QSize(87, 123));
    EXPECT_NEAR(item->GetImageOffset().x(), 31.5, 0.05);
    EXPECT_NEAR(item->GetImageOffset().y(), 4, 1e-9);
    EXPECT_NEAR(item->GetPageNumberText()->pos().y(), 131, 1e-9);
    EXPECT_TRUE(item->IsSelectedPage());
    EXPECT_TRUE(item->IsCurrentPage());
    EXPECT_EQ(view->GetZoomSteps().front(), 0.35);
    EXPECT_EQ(view->GetZoomSteps().back(), 3.0);
}

// At the largest zoom a cell is three times as large on screen; the gaps
// around the picture and the page number keep their pixel sizes, so the
// picture box is 150 - 9 item units.
TEST_F(ThumbnailViewTest, AtZoomThreeTheCellGrowsAndItsNumberKeepsItsSize)
{
    std::unique_ptr<MainDocView> main(MakeMainView(1, "/MediaBox [0 0 595 842]"));
    std::unique_ptr<ThumbnailViewArea> view(CreateThumbnailViewArea(main.get(), nullptr));
    view->resize(600, 600);
    view->show();
    view->Initialize();
    view->SetZoom(3.0, false);
    ASSERT_EQ(view->GetZoom().scale, 3.0);
    const ThumbnailPageItem* item = view->GetThumbnailItem(1);
    ASSERT_NE(item, nullptr);
    EXPECT_NEAR(item->sceneBoundingRect().height(), 450, 1e-9);
    EXPECT_NEAR(item->GetPictureSize().height(), 141, 1e-9);
    EXPECT_NEAR(item->GetPictureSize().width(), 595.0 * 141 / 842, 1e-9);
    EXPECT_EQ(item->GetImageSize(), QSize(299, 423));
    EXPECT_NEAR(item->GetImageOffset().y(), 4.0 / 3, 1e-9);
    EXPECT_NEAR(item->GetPageNumberText()->pos().y(), 150 - 19.0 / 3, 1e-9);
    EXPECT_EQ(item->GetPageNumberText()->font().pixelSize(), 11);
    EXPECT_TRUE(item->GetPageNumberText()->flags() & QGraphicsItem::ItemIgnoresTransformations);
    // The zoom-in at the last step changes nothing.
    view->OnRequestZoomIn();
    EXPECT_EQ(view->GetZoom().scale, 3.0);
}

// The picture turns with the view; the page number keeps its place under
// it, upright, at every angle.
TEST_F(ThumbnailViewTest, ThePageNumberStaysUnderThePictureAtEveryAngle)
{
    std::unique_ptr<MainDocView> main(MakeMainView(1, "/MediaBox [0 0 595 842]"));
    std::unique_ptr<ThumbnailViewArea> view(CreateThumbnailViewArea(main.get(), nullptr));
    ThumbnailPageItem* item = view->GetThumbnailItem(1);
    ASSERT_NE(item, nullptr);
    const auto numberAt = [&] { return item->mapToScene(item->GetPageNumberText()->pos()); };
    const auto picture = [&] { return item->mapRectToScene(item->GetPictureRect()); };
    const QPointF upright = numberAt();
    const QRectF uprightPicture = picture();
    for (const int angle : {90, 180, 270, 0}) {
        SCOPED_TRACE(angle);
        view->RotateCW();
        ASSERT_EQ(view->GetRotation(), angle);
        const QPointF at = numberAt();
        EXPECT_NEAR(at.x(), upright.x(), 1e-6);
        EXPECT_NEAR(at.y(), upright.y(), 1e-6);
        // The picture turns in its place: same centre, sides swapped at 90 and 270.
        const QRectF turned = picture();
        EXPECT_NEAR(turned.center().x(), uprightPicture.center().x(), 1e-6);
        EXPECT_NEAR(turned.center().y(), uprightPicture.center().y(), 1e-6);
        EXPECT_NEAR(turned.height(), angle % 180 == 0 ? uprightPicture.height() : uprightPicture.width(), 1e-6);
        EXPECT_GE(at.y(), turned.bottom() - 1e-6);
        // The frame goes round the picture.
        const QRectF frame = item->GetFrameItem()->mapRectToScene(item->GetFrameItem()->boundingRect());
        EXPECT_TRUE(frame.contains(turned));
        EXPECT_NEAR(frame.center().x(), turned.center().x(), 1e-6);
        EXPECT_NEAR(frame.center().y(), turned.center().y(), 1e-6);
        EXPECT_LT(frame.width() - turned.width(), 3);
    }
}

TEST_F(ThumbnailViewTest, ColumnLayoutAndKeys)
{
    std::unique_ptr<MainDocView> main(MakeMainView(20));
    std::unique_ptr<ThumbnailViewArea> view(CreateThumbnailViewArea(main.get(), nullptr));
    view->resize(200, 500);
    view->show();
    view->Initialize();
    ThumbnailViewMode* mode = view->GetThumbnailViewMode();
    EXPECT_EQ(mode->GetContentHeight(), 3000);
    EXPECT_EQ(mode->GetContentWidth(), 150);
    EXPECT_EQ(mode->GetPageTops().value(10), 1500);
    view->SetZoom(0.35, false);
    EXPECT_EQ(mode->GetContentHeight(), 1060);  // ceil(52.5) = 53 a cell
    view->SetZoom(1.0, false);
    // Room for three whole cells and part of a fourth.
    ASSERT_GE(view->GetViewportSize().height(), 450);
    ASSERT_LT(view->GetViewportSize().height(), 600);
    QSignalSpy chosen(view.get(), &ThumbnailViewArea::SinglePageSelected);

    struct Case {
        quint32 from;
        int key;
        Qt::KeyboardModifiers mods;
        quint32 to;
    };
    const Case cases[] = {
        {2, Qt::Key_PageUp, Qt::NoModifier, 1},    {19, Qt::Key_PageDown, Qt::NoModifier, 20},
        {1, Qt::Key_Up, Qt::NoModifier, 1},        {20, Qt::Key_Down, Qt::NoModifier, 20},
        {5, Qt::Key_Down, Qt::ShiftModifier, 5},   {5, Qt::Key_Down, Qt::ControlModifier, 5},
        {5, Qt::Key_Home, Qt::NoModifier, 1},      {5, Qt::Key_End, Qt::NoModifier, 20},
        {5, Qt::Key_PageDown, Qt::NoModifier, 8},  {9, Qt::Key_PageUp, Qt::NoModifier, 6},
    };
    for (const Case& c : cases) {
        view->JumpToPage(c.from);
        QCoreApplication::processEvents();
        ASSERT_EQ(mode->GetFullyVisiblePagesCount(), 3) << "from " << c.from;
        QTest::keyClick(view.get(), static_cast<Qt::Key>(c.key), c.mods);
        EXPECT_EQ(view->GetFocusedPageNo(), c.to) << "from " << c.from << " key " << c.key;
    }
    EXPECT_EQ(chosen.count(), 0) << "keys move only the focus";
    view->JumpToPage(4);
    for (int i = 0; i < 3; ++i) QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(view->GetFocusedPageNo(), 7u);
    EXPECT_TRUE(view->GetThumbnailItem(4)->IsSelectedPage());
    EXPECT_FALSE(view->GetThumbnailItem(7)->IsSelectedPage());
    QTest::keyClick(view.get(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toUInt(), 7u);
    EXPECT_TRUE(view->GetThumbnailItem(7)->IsSelectedPage());
    EXPECT_FALSE(view->GetThumbnailItem(4)->IsSelectedPage());
    view->JumpToPage(99);
    EXPECT_EQ(view->GetFocusedPageNo(), 7u);
    EXPECT_EQ(chosen.count(), 1) << "a jump tells nobody";
    // A page chosen while the focus is away from the selection leaves one
    // dotted mark: the chosen page's.
    QTest::keyClick(view.get(), Qt::Key_Down);
    ASSERT_TRUE(view->GetThumbnailItem(8)->IsCurrentPage());
    view->JumpToPage(12);
    int current = 0;
    for (quint32 p = 1; p <= 20; ++p) current += view->GetThumbnailItem(p)->IsCurrentPage() ? 1 : 0;
    EXPECT_EQ(current, 1);
    EXPECT_TRUE(view->GetThumbnailItem(12)->IsCurrentPage());
    EXPECT_TRUE(view->GetThumbnailItem(12)->IsSelectedPage());
    EXPECT_FALSE(view->GetThumbnailItem(7)->IsSelectedPage());
}

// Going to a page scrolls only when its cell is not wholly in sight: a cell
// below ends at the viewport's bottom, one above starts at its top; a wheel
// step is 30 pixels times the zoom.
TEST_F(ThumbnailViewTest, GoingToAPageScrollsOnlyAsFarAsItsCellNeeds)
{
    std::unique_ptr<MainDocView> main(MakeMainView(20));
    std::unique_ptr<ThumbnailViewArea> view(CreateThumbnailViewArea(main.get(), nullptr));
    view->resize(200, 500);
    view->show();
    view->Initialize();
    QCoreApplication::processEvents();
    const int h = view->GetViewportSize().height();
    ASSERT_GE(h, 450);
    ASSERT_LT(h, 600);
    const auto jump = [&](quint32 page) {
        view->JumpToPage(page);
        QCoreApplication::processEvents();
        return view->GetScrollValue(Qt::Vertical);
    };
    EXPECT_EQ(jump(1), 0);
    EXPECT_EQ(jump(10), 1500 - h);
    EXPECT_EQ(jump(9), 1500 - h) << "wholly in sight";
    EXPECT_EQ(jump(2), 150);
    view->SetZoom(2.0, false);
    QCoreApplication::processEvents();
    const int before = view->GetScrollValue(Qt::Vertical);
    EXPECT_EQ(view->GetThumbnailViewMode()->GetVScrollValueForAction(QAbstractSlider::SliderSingleStepAdd), before + 60);
    EXPECT_EQ(view->GetThumbnailViewMode()->GetVScrollValueForAction(QAbstractSlider::SliderSingleStepSub), before - 60);
}

// A column lower and narrower than the viewport is centred both ways and
// does not scroll.
TEST_F(ThumbnailViewTest, AShortColumnIsCentredInTheViewport)
{
    std::unique_ptr<MainDocView> main(MakeMainView(2));
    std::unique_ptr<ThumbnailViewArea> view(CreateThumbnailViewArea(main.get(), nullptr));
    view->resize(301, 500);
    view->show();
    view->Initialize();
    QCoreApplication::processEvents();
    const QSize viewport = view->GetViewportSize();
    ASSERT_GT(viewport.width(), 150);
    ASSERT_GT(viewport.height(), 300);
    EXPECT_EQ(view->GetScrollMaximum(Qt::Vertical), 0);
    QVector<QPointF> positions;
    QSet<quint32> visible, prediction;
    quint32 current = 0;
    double scale = 0;
    bool hOverflow = true, vOverflow = true;
    view->GetThumbnailViewMode()->GetVisiblePagesPositions(positions, visible, prediction, current, scale, hOverflow,
                                                            vOverflow, true);
    EXPECT_FALSE(hOverflow);
    EXPECT_FALSE(vOverflow);
    EXPECT_EQ(visible, (QSet<quint32>{1, 2}));
    EXPECT_TRUE(prediction.isEmpty());
    EXPECT_EQ(current, 1u);
    ASSERT_EQ(positions.size(), 2);
    EXPECT_EQ(positions[0], QPointF(std::floor((viewport.width() - 150) / 2.0 + 0.5),
                                    std::floor((viewport.height() - 300) / 2.0)));
    EXPECT_EQ(positions[1], positions[0] + QPointF(0, 150));
}

// A right click moves no mark; a left click selects the cell and tells it
// once.
TEST_F(ThumbnailViewTest, OnlyALeftClickChoosesAPage)
{
    std::unique_ptr<MainDocView> main(MakeMainView(3));
    std::unique_ptr<ThumbnailViewArea> view(CreateThumbnailViewArea(main.get(), nullptr));
    view->resize(200, 500);
    view->show();
    view->Initialize();
    QCoreApplication::processEvents();
    QSignalSpy chosen(view.get(), &ThumbnailViewArea::SinglePageSelected);
    ThumbnailPageItem* second = view->GetThumbnailItem(2);
    ASSERT_NE(second, nullptr);
    QWidget* target = view->GetGraphicsView()->viewport();
    const QPoint at = view->GetGraphicsView()->mapFromScene(second->mapToScene(second->boundingRect().center()));
    QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_FALSE(second->IsSelectedPage());
    EXPECT_TRUE(view->GetThumbnailItem(1)->IsSelectedPage());
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toUInt(), 2u);
    EXPECT_TRUE(second->IsSelectedPage());
    EXPECT_TRUE(second->IsCurrentPage());
    EXPECT_FALSE(view->GetThumbnailItem(1)->IsSelectedPage());
    EXPECT_FALSE(view->GetThumbnailItem(1)->IsCurrentPage());
}

// The zoom steps end at 0.35 and 3.0; at 3.0 a cell is 450 pixels high on
// screen, its number keeps its pixel size and the picture box is 141 units.
TEST_F(ThumbnailViewTest, TheLargestAndSmallestZoomsAreTheEnds)
{
    std::unique_ptr<MainDocView> main(MakeMainView(2, "/MediaBox [0 0 595 842]"));
    std::unique_ptr<ThumbnailViewArea> view(CreateThumbnailViewArea(main.get(), nullptr));
    view->resize(600, 600);
    view->show();
    view->Initialize();
    view->SetZoom(3.0, false);
    view->OnRequestZoomIn();
    EXPECT_EQ(view->GetZoom().scale, 3.0);
    const ThumbnailPageItem* item = view->GetThumbnailItem(1);
    ASSERT_NE(item, nullptr);
    EXPECT_NEAR(item->sceneBoundingRect().height(), 450, 1e-9);
    EXPECT_NEAR(item->GetPictureSize().height(), 141, 1e-9);
    EXPECT_EQ(item->GetPageNumberText()->font().pixelSize(), 11);
    EXPECT_TRUE(item->GetPageNumberText()->flags() & QGraphicsItem::ItemIgnoresTransformations);
    view->OnRequestZoomOut();
    EXPECT_EQ(view->GetZoom().scale, 2.5);
    view->SetZoom(0.35, false);
    view->OnRequestZoomOut();
    EXPECT_EQ(view->GetZoom().scale, 0.35);
    view->OnRequestZoomIn();
    EXPECT_EQ(view->GetZoom().scale, 0.4);
}

// Cells scrolled away withdraw their pictures before they are drawn (the
// column's jobs all go in the background class), so that a column scrolled
// far draws its new cells next instead of those it left. The lock held here
// keeps the renderer from taking the jobs meanwhile.
TEST_F(ThumbnailViewTest, CellsScrolledAwayWithdrawTheirPictures)
{
    std::unique_ptr<MainDocView> main(MakeMainView(20));
    std::unique_ptr<ThumbnailViewArea> view(CreateThumbnailViewArea(main.get(), nullptr));
    Renderer* renderer = main->GetDocument()->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    view->resize(200, 500);
    view->show();
    auto lock = main->GetDocument()->Lock();
    view->Initialize();
    ASSERT_TRUE(view->GetVisiblePages().contains(1));
    view->JumpToPage(20);
    const QSet<quint32> visible = view->GetVisiblePages();
    const QSet<quint32> prediction = view->GetPredictionPages();
    ASSERT_TRUE(visible.contains(20));
    ASSERT_FALSE(visible.contains(1));
    for (quint32 p : visible + prediction) EXPECT_TRUE(view->GetThumbnailItem(p)->GetPendingJob()) << p;
    // At most these are queued; one of them may be the renderer's already,
    // waiting for the lock.
    EXPECT_LE(renderer->GetQueuedJobCount(), static_cast<int>((visible + prediction).size()));
}

TEST_F(ThumbnailViewTest, TheDockFollowsTheMainViewAndLeadsIt)
{
    MainWindow window;
    MainDocView* main = MakeMainView(8);
    window.GetMainTabWidget()->AddTab(QStringLiteral("doc.pdf"), main);
    main->Initialize();
    window.resize(1000, 700);
    window.show();
    window.GetLeftSidePanels()->show();
    window.SetMainDocView(main);
    // The side panels choose their start panel on the event loop.
    QCoreApplication::processEvents();
    ThumbnailViewArea* thumbs = window.GetThumbnailViewArea();
    ASSERT_NE(thumbs, nullptr);

    main->GoToPage(5);
    ASSERT_TRUE(WaitFor([&] { return thumbs->GetThumbnailItem(5)->IsSelectedPage(); }));
    EXPECT_EQ(thumbs->GetFocusedPageNo(), 5u);
    EXPECT_TRUE(thumbs->GetVisiblePages().contains(5));
    // The main view's own jump ends first: a jump asked while one is still
    // waiting for its images is dropped, as the view defers jumps.
    ASSERT_TRUE(WaitFor([&] { return main->GetCurrentPageNo() == 5 && !main->IsJumpPending(); }));

    thumbs->SelectPage(2, true);
    EXPECT_NE(main->GetCurrentPageNo(), 2u) << "queued: the main view moves later";
    ASSERT_TRUE(WaitFor([&] { return main->GetCurrentPageNo() == 2 && !main->IsJumpPending(); }));
    // The pictures turn with the main view: an upright page lies on its side.
    const auto picture = [&] {
        ThumbnailPageItem* item = thumbs->GetThumbnailItem(1);
        return item->mapRectToScene(item->GetPictureRect());
    };
    ASSERT_LT(picture().width(), picture().height());
    main->RotateCW();
    EXPECT_EQ(thumbs->GetRotation(), 90);
    EXPECT_GT(picture().width(), picture().height());
    main->RotateCCW();
    main->RotateCCW();
    EXPECT_EQ(thumbs->GetRotation(), 270);
    main->RotateCW();
    EXPECT_EQ(thumbs->GetRotation(), 0);
    // A closed tab takes its column with it before its document goes.
    delete main;
    EXPECT_EQ(window.GetThumbnailViewArea(), nullptr);
}

// Widgets of a file without an AcroForm have no field item: the page's own
// picture carries them, as other readers draw them (here one with no field
// type and one text field); one marked NoView stays off the screen.
TEST_F(ThumbnailViewTest, WidgetsOfAFileWithoutAFormAreInTheThumbnail)
{
    std::map<std::uint64_t, std::string> objects;
    objects[100] = "<< /Type /Annot /Subtype /Widget /Rect [0 396 612 792] /F 4 /AP << /N 101 0 R >> >>";
    objects[101] = DalTest::StreamObject("0 0 1 rg 0 0 10 10 re f", " /Type /XObject /Subtype /Form /BBox [0 0 10 10]");
    objects[102] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [0 0 306 396] /F 4 /AP << /N 103 0 R >> >>";
    objects[103] = DalTest::StreamObject("0 1 0 rg 0 0 10 10 re f", " /Type /XObject /Subtype /Form /BBox [0 0 10 10]");
    objects[104] = "<< /Type /Annot /Subtype /Widget /Rect [306 0 612 396] /F 36 /AP << /N 105 0 R >> >>";
    objects[105] = DalTest::StreamObject("1 0 0 rg 0 0 10 10 re f", " /Type /XObject /Subtype /Form /BBox [0 0 10 10]");
    const std::string pdf = Tavro::Test::MakePdf(
        {TestPage{"/MediaBox [0 0 612 792] /Annots [100 0 R 102 0 R 104 0 R]"}}, "", "", objects);
    MainWindow window;
    MainDocView* main = MainDocView::Create(new PdfDocument(Put("widgets.pdf", pdf), QString(), nullptr), nullptr, nullptr);
    window.GetMainTabWidget()->AddTab(QStringLiteral("widgets.pdf"), main);
    main->Initialize();
    window.resize(1000, 700);
    window.show();
    window.GetLeftSidePanels()->show();
    window.SetMainDocView(main);
    QCoreApplication::processEvents();
    ThumbnailViewArea* thumbs = window.GetThumbnailViewArea();
    ASSERT_NE(thumbs, nullptr);
    ThumbnailPageItem* item = thumbs->GetThumbnailItem(1);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(WaitFor([&] { return item->GetState() == BasicPageItem::Rendered; }));
    const QImage image = item->GetImage();
    ASSERT_FALSE(image.isNull());
    const int w = image.width(), h = image.height();
    EXPECT_EQ(image.pixelColor(w / 2, h / 4), QColor(Qt::blue));          // no field type
    EXPECT_EQ(image.pixelColor(w / 4, h * 3 / 4), QColor(Qt::green));     // a field no form lists
    EXPECT_EQ(image.pixelColor(w * 3 / 4, h * 3 / 4), QColor(Qt::white)); // NoView
    delete main;
}

// A command that hides or shows the page's first annotation.
class HideAnnotationCommand : public UndoCommand {
public:
    HideAnnotationCommand(PdfDocument* doc, MainDocView* view) : UndoCommand(doc, nullptr, view), doc(doc) {}

protected:
    void Apply() override { SetHidden(true); }
    void Reapply() override { SetHidden(true); }
    void Revert() override { SetHidden(false); }

private:
    void SetHidden(bool hidden)
    {
        const auto annotations = doc->GetPdfPage(1)->GetAnnotations();
        annotations->at(0)->SetFlag(2, hidden);
    }
    PdfDocument* doc;
};

// A thumbnail shows its page's annotations, and shows them again as a
// command, its undo and its redo change them.
TEST_F(ThumbnailViewTest, AnnotationsAreInTheThumbnailAndFollowTheCommands)
{
    std::map<std::uint64_t, std::string> objects;
    objects[100] = "<< /Type /Annot /Subtype /Square /Rect [0 396 612 792] /F 4 /AP << /N 101 0 R >> >>";
    objects[101] = DalTest::StreamObject("1 0 0 rg 0 0 10 10 re f", " /Type /XObject /Subtype /Form /BBox [0 0 10 10]");
    objects[102] = "<< /Type /Annot /Subtype /Square /Rect [0 0 612 396] /F 36 /AP << /N 103 0 R >> >>";
    objects[103] = DalTest::StreamObject("0 1 0 rg 0 0 10 10 re f", " /Type /XObject /Subtype /Form /BBox [0 0 10 10]");
    const std::string pdf =
        Tavro::Test::MakePdf({TestPage{"/MediaBox [0 0 612 792] /Annots [100 0 R 102 0 R]"}}, "", "", objects);
    MainWindow window;
    PdfDocument* doc = nullptr;
    MainDocView* main = ShowInWindow(window, "squares.pdf", pdf, doc);
    ThumbnailViewArea* thumbs = window.GetThumbnailViewArea();
    ASSERT_NE(thumbs, nullptr);
    ThumbnailPageItem* item = thumbs->GetThumbnailItem(1);
    ASSERT_NE(item, nullptr);
    // The colour of the upper half once the thumbnail shows a picture with
    // the wanted colour there (the lower half's annotation is NoView).
    const auto shows = [&](QColor upper) {
        return WaitFor([&] {
            const QImage image = item->GetImage();
            return item->GetState() == BasicPageItem::Rendered && !image.isNull() &&
                   image.pixelColor(image.width() / 2, image.height() / 4) == upper &&
                   image.pixelColor(image.width() / 2, image.height() * 3 / 4) == QColor(Qt::white);
        });
    };
    EXPECT_TRUE(shows(Qt::red));
    ASSERT_TRUE(main->GetUndoStack()->Push(new HideAnnotationCommand(doc, main)));
    EXPECT_TRUE(shows(Qt::white));
    main->GetUndoStack()->Undo();
    EXPECT_TRUE(shows(Qt::red));
    main->GetUndoStack()->Redo();
    EXPECT_TRUE(shows(Qt::white));
    // The panels let the document go before it is deleted.
    window.SetMainDocView(nullptr);
    QCoreApplication::processEvents();
    delete main;
}

TEST_F(ThumbnailViewTest, ASignedFieldShowsItsSignedLookInTheThumbnail)
{
    std::map<std::uint64_t, std::string> objects;
    objects[100] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /F 4 /Rect [20 500 592 772] /P 10 0 R >>";
    const std::string pdf = Tavro::Test::MakePdf({TestPage{"/MediaBox [0 0 612 792] /Annots [100 0 R]"}},
                                                 "/AcroForm << /Fields [100 0 R] >>", "", objects);
    MainWindow window;
    PdfDocument* doc = nullptr;
    MainDocView* main = ShowInWindow(window, "sig.pdf", pdf, doc);
    ThumbnailViewArea* thumbs = window.GetThumbnailViewArea();
    ASSERT_NE(thumbs, nullptr);
    ThumbnailPageItem* item = thumbs->GetThumbnailItem(1);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(WaitFor([&] { return item->GetState() == BasicPageItem::Rendered && item->AreFormItemsInserted(); }));
    // Ink inside the cell's picture: the caption's grey and black pixels.
    const auto dark = [&] {
        QGraphicsView* view = thumbs->GetGraphicsView();
        const QRect cell = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
        const QImage shot = view->viewport()->grab().toImage();
        int n = 0;
        for (int y = std::max(0, cell.top()); y <= std::min(shot.height() - 1, cell.bottom()); ++y)
            for (int x = std::max(0, cell.left()); x <= std::min(shot.width() - 1, cell.right()); ++x)
                n += qGray(shot.pixel(x, y)) < 200 ? 1 : 0;
        return n;
    };
    const int before = dark();
    auto signature = std::dynamic_pointer_cast<SignatureAcroFormField>(doc->GetPdfPage(1)->GetFormField(0));
    ASSERT_TRUE(signature);
    signature->Sign(CertificateInfo{std::string(20, '\x01'), L"Issuer", L"A Signer With A Long Name"}, QImage());
    // Signing is saved at once, with no command: the signal alone redraws it.
    emit main->SignatureFieldSigned(signature);
    EXPECT_TRUE(WaitFor([&] { return dark() > before + 20; })) << before;
    signature->CancelSigning();
    signature.reset();  // before the document goes
    window.SetMainDocView(nullptr);
    QCoreApplication::processEvents();
    delete main;
}

}  // namespace

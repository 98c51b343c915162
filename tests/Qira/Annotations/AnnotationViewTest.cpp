// Annotations on the pages of a main document view: where the items lie for
// every page matrix, zoom and view turn, their pictures (size, orientation,
// hostile rectangles), hover, click and keys, the registry under scripted
// commands, and the undo frame's failures.
#include "Annotations/AnnotationTestUtil.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Qira/Annotations/Icons/iconannotationviewitems.h"
#include "Qira/Annotations/annotationcontenteditor.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Annotations/annotationspanelstandin.h"
#include "Qira/Annotations/annotationtooltipdisplay.h"
#include "Qira/Annotations/markupannotationviewitem.h"
#include "Qira/Annotations/StickyNote/stickynoteannotationviewitem.h"
#include "Qira/Annotations/pagecontentoverlay.h"
#include "Qira/Annotations/watermarkcommands.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "varn/cos/Document.h"
#include "varn/cos/SignatureFields.h"
#include "varn/cos/sign/CertStore.h"
#include "varn/dal/ContentEditor.h"
#include "varn/dal/Document.h"
#include "varn/dal/ImageToken.h"
#include "varn/dal/Page.h"
#include "varn/dal/TextMarkup.h"
#include "varn/io/File.h"
#include "varn/io/SafeSave.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::AnnotatedPage;

class AnnotationViewTest : public Tavro::Test::AnnotationFixture {
protected:
    void SetUp() override
    {
        AnnotationFixture::SetUp();
        Tavro::Test::UseLargeTestScreen();
        oldError = ErrorMessageDialog::SetDisplay([this](const QString& text, QWidget*) { errors << text; });
    }
    void TearDown() override
    {
        view.reset();
        ErrorMessageDialog::SetDisplay(oldError);
        AnnotationFixture::TearDown();
    }
    MainDocView& Show(const std::vector<AnnotatedPage>& pages, double zoom = 1, QSize size = QSize(900, 900),
                      const std::string& content = "")
    {
        auto* doc = new PdfDocument(Put("annots.pdf", Tavro::Test::MakeAnnotatedPdf(pages, content)), QString(), nullptr);
        doc->SetCurrentPageNo(1);
        view.reset(MainDocView::Create(doc, nullptr, nullptr));
        view->resize(size);
        view->show();
        view->Initialize();
        EXPECT_TRUE(Settle());
        view->OnZoomToScale(zoom);
        EXPECT_TRUE(Settle());
        return *view;
    }
    bool Settle()
    {
        const std::function<bool()> done = [this] {
            return view->GetDocument()->GetRenderer()->IsIdle() && view->AreVisiblePagesCurrent() &&
                   view->AllPredictionRendered() && !view->IsJumpPending();
        };
        if (!WaitFor(done)) return false;
        QCoreApplication::processEvents();
        return WaitFor(done);
    }
    AnnotationController& Controller() const { return *view->GetAnnotationController(); }
    PdfDocument& Doc() const { return *dynamic_cast<PdfDocument*>(view->GetDocument()); }
    QWidget* Target() const { return view->GetGraphicsView()->viewport(); }
    // The viewport point over a point of the page space.
    QPoint At(quint32 pageNo, double x, double y) const
    {
        const BasicPageItem* page = view->GetPageItem(pageNo);
        const QPointF scene = page->mapToScene(BasicPageItem::PointsToPixels(QPointF(x, y)));
        return view->GetGraphicsView()->mapFromScene(scene);
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, at, Target()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(Target(), &event);
    }
    void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        Mouse(QEvent::MouseMove, at);
        Mouse(QEvent::MouseButtonPress, at, button);
        Mouse(QEvent::MouseButtonRelease, at, button);
    }
    // The annotation's place on its page in scene coordinates.
    static QRectF SceneRect(const AnnotationViewItem* item)
    {
        return item->parentItem()->mapRectToScene(QRectF(item->pos(), item->GetRect().size()));
    }
    // Every root annotation of the page has exactly one item.
    ::testing::AssertionResult OneItemPerAnnotation(quint32 pageNo)
    {
        const auto roots = Annots(Doc(), pageNo);
        int itemsOnPage = 0;
        for (AnnotationViewItem* item : Controller().GetViewItems())
            if (item->GetPageItem()->GetPageNo() == pageNo) ++itemsOnPage;
        if (itemsOnPage != roots.size())
            return ::testing::AssertionFailure() << itemsOnPage << " items for " << roots.size() << " annotations";
        for (const AnnotationPtr& a : roots) {
            int count = 0;
            for (AnnotationViewItem* item : Controller().GetViewItems())
                if (*item->GetAnnotation() == *a) ++count;
            if (count != 1) return ::testing::AssertionFailure() << count << " items for one annotation";
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<MainDocView> view;
    QStringList errors;
    ErrorMessageDialog::Display oldError;
};

struct PlaceCase {
    const char* entries;
    RectXUS rect;  // Rect [10 20 110 70] in the page space
    // Another annotation (and the rect where it shows).
    const char* annot = "/Subtype /Square /Rect [10 20 110 70] /C [1 0 0]";
};

// A free text kept upright (NoRotate) on a turned page shows unturned,
// hanging from the upper-left corner of its Rect [100 150 150 170].
constexpr const char* kUprightFreeText =
    "/Subtype /FreeText /F 20 /Rect [100 150 150 170] /DA (0 0 0 rg /Helv 10 Tf) /Contents (Up)";

TEST_F(AnnotationViewTest, ItemsLieOnTheirRectangleForEveryPageMatrixZoomAndViewTurn)
{
    const PlaceCase cases[] = {
        {"/MediaBox [0 0 200 400]", RectXUS(10, 330, 110, 380)},
        {"/MediaBox [0 0 200 400] /Rotate 90", RectXUS(20, 10, 70, 110)},
        {"/MediaBox [0 0 200 400] /Rotate 180", RectXUS(90, 20, 190, 70)},
        {"/MediaBox [0 0 200 400] /Rotate 270", RectXUS(330, 90, 380, 190)},
        {"/MediaBox [0 0 200 400] /UserUnit 2", RectXUS(20, 660, 220, 760)},
        {"/MediaBox [0 0 300 500] /CropBox [5 10 205 410]", RectXUS(5, 340, 105, 390)},
        {"/MediaBox [0 0 200 400]", RectXUS(100, 230, 150, 250), kUprightFreeText},
        {"/MediaBox [0 0 200 400] /Rotate 90", RectXUS(170, 100, 220, 120), kUprightFreeText},
        {"/MediaBox [0 0 200 400] /Rotate 180", RectXUS(100, 170, 150, 190), kUprightFreeText},
        {"/MediaBox [0 0 200 400] /Rotate 270", RectXUS(230, 100, 280, 120), kUprightFreeText},
    };
    std::vector<AnnotatedPage> pages;
    for (const PlaceCase& c : cases) pages.push_back({c.entries, {c.annot}});
    Show(pages);
    for (const double zoom : {1.0, 2.0}) {
        for (const bool turned : {false, true}) {
            view->OnZoomToScale(zoom);
            if (turned) view->RotateCW();
            ASSERT_TRUE(Settle());
            for (quint32 i = 0; i < std::size(cases); ++i) {
                SCOPED_TRACE(std::string(cases[i].entries) + " zoom " + std::to_string(zoom) + (turned ? " turned" : ""));
                Controller().LoadPageAnnotations(i + 1);
                const auto items = Controller().GetPageItems(i + 1);
                ASSERT_EQ(items.size(), 1);
                const BasicPageItem* page = view->GetPageItem(i + 1);
                const QRectF expected = page->mapRectToScene(BasicPageItem::PointsToPixelsRect(cases[i].rect));
                const QRectF got = SceneRect(items[0]);
                EXPECT_NEAR(got.left(), expected.left(), 1);
                EXPECT_NEAR(got.top(), expected.top(), 1);
                EXPECT_NEAR(got.width(), expected.width(), 1);
                EXPECT_NEAR(got.height(), expected.height(), 1);
            }
            if (turned) {
                for (int k = 0; k < 3; ++k) view->RotateCW();
                ASSERT_TRUE(Settle());
            }
        }
    }
}

TEST_F(AnnotationViewTest, PicturesHaveTheOnScreenSizeAndTheirUpperHalfOnTop)
{
    // A form that fills only the upper half of its box.
    std::map<std::uint64_t, std::string> all;
    all[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    all[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    all[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [100 0 R] /Contents 11 0 R >>";
    all[11] = DalTest::StreamObject("0 0 1 1 re f");
    all[100] = "<< /Type /Annot /P 10 0 R /Subtype /Square /Rect [100 100 200 200] /AP << /N 130 0 R >> >>";
    all[130] = DalTest::StreamObject("0 0 0 rg 0 50 100 50 re f", "/Type /XObject /Subtype /Form /BBox [0 0 100 100]");
    const std::string bytes = DalTest::BuildPdf(all, "/Root 1 0 R");
    auto* doc = new PdfDocument(Put("form.pdf", bytes), QString(), nullptr);
    doc->SetCurrentPageNo(1);
    view.reset(MainDocView::Create(doc, nullptr, nullptr));
    view->resize(900, 900);
    view->show();
    view->Initialize();
    ASSERT_TRUE(Settle());
    for (const double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        view->OnZoomToScale(zoom);
        ASSERT_TRUE(Settle());
        const auto items = Controller().GetPageItems(1);
        ASSERT_EQ(items.size(), 1);
        const AnnotationViewItem* item = items[0];
        const QImage& image = item->GetCachedImage(0);
        const double side = 100 * BasicPageItem::PixelsPerPoint() * zoom;
        EXPECT_NEAR(image.width(), side, 1);
        EXPECT_NEAR(image.height(), side, 1);
        ASSERT_FALSE(image.isNull());
        const QColor top = image.pixelColor(image.width() / 2, image.height() / 4);
        const QColor bottom = image.pixelColor(image.width() / 2, image.height() * 3 / 4);
        EXPECT_GT(top.alpha(), 200);
        EXPECT_LT(top.red() + top.green() + top.blue(), 60);
        EXPECT_LT(bottom.alpha(), 50);
    }
}

// A free text kept upright (NoRotate) on a page turned by 90 degrees: its
// item's picture and the page's picture of its annotations draw it
// unturned in its upright box (its appearance fills only the left half),
// not squeezed into the turned Rect.
TEST_F(AnnotationViewTest, AnUprightAnnotationIsDrawnUnturnedOnATurnedPage)
{
    std::map<std::uint64_t, std::string> all;
    all[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    all[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    all[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 400] /Rotate 90 /Annots [100 0 R] >>";
    all[100] = "<< /Type /Annot /P 10 0 R /Subtype /FreeText /F 20 /Rect [100 150 150 170] "
               "/DA (0 0 0 rg /Helv 10 Tf) /AP << /N 130 0 R >> >>";
    all[130] = DalTest::StreamObject("0 0 0 rg 0 0 25 20 re f", "/Type /XObject /Subtype /Form /BBox [0 0 50 20]");
    auto* doc = new PdfDocument(Put("upright.pdf", DalTest::BuildPdf(all, "/Root 1 0 R")), QString(), nullptr);
    doc->SetCurrentPageNo(1);
    view.reset(MainDocView::Create(doc, nullptr, nullptr));
    view->resize(900, 900);
    view->show();
    view->Initialize();
    ASSERT_TRUE(Settle());
    const auto items = Controller().GetPageItems(1);
    ASSERT_EQ(items.size(), 1);
    const QImage& image = items[0]->GetCachedImage(0);
    ASSERT_FALSE(image.isNull());
    const double ppp = BasicPageItem::PixelsPerPoint();
    EXPECT_NEAR(image.width(), 50 * ppp, 1);
    EXPECT_NEAR(image.height(), 20 * ppp, 1);
    EXPECT_GT(image.pixelColor(image.width() / 4, image.height() / 2).alpha(), 200);
    EXPECT_LT(image.pixelColor(image.width() * 3 / 4, image.height() / 2).alpha(), 50);

    // The page's picture at one pixel per point: the upright box is
    // (170, 100) to (220, 120); the turned Rect would be (150, 100) to
    // (170, 150).
    QImage paper(400, 200, QImage::Format_RGB32);
    paper.fill(Qt::white);
    Doc().GetPdfPage(1)->PaintAnnotations(paper, false);
    const struct {
        QPoint at;
        bool dark;
    } points[] = {{{180, 110}, true}, {{210, 110}, false}, {{160, 140}, false}};
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << p.at.x() << "," << p.at.y());
        EXPECT_EQ(qGray(paper.pixel(p.at)) < 100, p.dark);
    }

    // A new box given for it (a resize) is where it then shows: its Rect
    // hangs the box's width and height from the same corner.
    emit items[0]->BoundingRectChanged(1, items[0], RectXUS(170, 100, 230, 130));
    ASSERT_TRUE(Settle());
    const RectXUS stored = items[0]->GetAnnotation()->GetBoundingRect();
    EXPECT_NEAR(stored.x0, 140, 1e-6);
    EXPECT_NEAR(stored.y0, 100, 1e-6);
    EXPECT_NEAR(stored.x1, 170, 1e-6);
    EXPECT_NEAR(stored.y1, 160, 1e-6);
    const QRectF placed(items[0]->pos(), items[0]->GetRect().size());
    const QRectF wanted = BasicPageItem::PointsToPixelsRect(RectXUS(170, 100, 230, 130));
    EXPECT_NEAR(placed.left(), wanted.left(), 1);
    EXPECT_NEAR(placed.top(), wanted.top(), 1);
    EXPECT_NEAR(placed.width(), wanted.width(), 1);
    EXPECT_NEAR(placed.height(), wanted.height(), 1);
}

TEST_F(AnnotationViewTest, HostileRectanglesGiveSmallItemsOnThePage)
{
    const char* annots[] = {
        "/Subtype /Square /Rect [0 0 1e308 1e308]",
        "/Subtype /Square /Rect [-1e30 -1e30 1e30 1e30]",
        "/Subtype /Square /Rect [110 70 10 20]",
        "/Subtype /Square /Rect [10 20 110]",
        "/Subtype /Highlight /Rect [10 20 110 70] /QuadPoints [0 0 1e300 0 1e300 1e300 0 1e300] /C [1 1 0]",
    };
    std::vector<AnnotatedPage> pages;
    for (const char* a : annots) pages.push_back({"/MediaBox [0 0 200 400] /UserUnit 2", {a}});
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    Show(pages);
    for (quint32 i = 0; i < std::size(annots); ++i) {
        SCOPED_TRACE(annots[i]);
        Controller().LoadPageAnnotations(i + 1);
        const BasicPageItem* page = view->GetPageItem(i + 1);
        for (AnnotationViewItem* item : Controller().GetPageItems(i + 1)) {
            item->UpdateBackgroundImages();
            const QRectF inPage(item->pos(), item->GetRect().size());
            const QRectF bounds = page->boundingRect().adjusted(-1, -1, 1, 1);
            EXPECT_TRUE(inPage.left() >= bounds.left() && inPage.top() >= bounds.top() &&
                        inPage.right() <= bounds.right() && inPage.bottom() <= bounds.bottom());
            const QSize size = item->GetImageSize();
            EXPECT_LE(size.width(), AnnotationViewItem::kMaxSide);
            EXPECT_LE(qint64(size.width()) * size.height(), AnnotationViewItem::kMaxPixels);
        }
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 400 * 1024) << "kilobytes";
}

// Highlights, underlines and squiggles lay the page's content over their
// mark. Their pictures leave it out and the page's one overlay, drawn once
// for all of them, is laid over each: the view shows the content over the
// marks, and shows the page as it is after an edit, an undo and a zoom.
TEST_F(AnnotationViewTest, TextMarkupsShareOnePageContentPictureThatFollowsEditsUndosAndZoom)
{
    // A black image square at 100..140 points under a grid of markups, one
    // of them (105..125 x 110..120) wholly over it; a strike-out beside.
    std::vector<std::string> annots;
    const char* kinds[] = {"Highlight", "Underline", "Squiggly"};
    for (int i = 0; i < 16; ++i) {
        const int x = 80 + 25 * (i % 4), y = 95 + 15 * (i / 4);
        const auto n = [](int v) { return std::to_string(v) + " "; };
        annots.push_back(std::string("/Subtype /") + kinds[i % 4 == 1 ? 0 : i % 3] + " /Rect [" + n(x) + n(y) +
                         n(x + 20) + n(y + 10) + "] /QuadPoints [" + n(x) + n(y + 10) + n(x + 20) + n(y + 10) + n(x) +
                         n(y) + n(x + 20) + n(y) + "] /C [1 1 0]");
    }
    annots.push_back("/Subtype /StrikeOut /Rect [200 100 260 120] /QuadPoints [200 120 260 120 200 100 260 100] /C [1 0 0]");
    const std::string content = std::string("q 40 0 0 40 100 100 cm BI /W 1 /H 1 /CS /G /BPC 8 ID ") + '\0' + " EI Q";
    Show({{"/MediaBox [0 0 400 400]", annots}}, 1, QSize(900, 900), content);
    Controller().LoadPageAnnotations(1);
    ASSERT_TRUE(Settle());
    const auto items = Controller().GetPageItems(1);
    ASSERT_EQ(items.size(), 17);
    PageContentOverlay* overlay = items[0]->GetContentOverlay();
    ASSERT_NE(overlay, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(items[i]->GetContentOverlay(), overlay) << i;
    EXPECT_EQ(items[16]->GetContentOverlay(), nullptr);
    const auto shot = [&] { return view->GetGraphicsView()->viewport()->grab().toImage(); };
    // The image's black over the mark inside it; the mark's yellow beside.
    const auto inside = [&](const QImage& image) { return image.pixelColor(At(1, 115, 285)); };
    const auto beside = [&](const QImage& image) { return image.pixelColor(At(1, 90, 300)); };
    const auto black = [](const QColor& c) { return c.red() + c.green() + c.blue() < 60; };
    const auto yellow = [](const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() < 100; };
    QImage image = shot();
    EXPECT_TRUE(black(inside(image))) << inside(image).name().toStdString();
    EXPECT_TRUE(yellow(beside(image))) << beside(image).name().toStdString();
    // One drawing of the page's content for the sixteen items and the views
    // they were painted in.
    EXPECT_EQ(overlay->GetDrawCount(), 1);

    // The image deleted: the mark shows where it was.
    PdfDocument& doc = Doc();
    {
        auto lock = doc.Lock();
        const auto native = doc.GetNativeDocument();
        std::vector<std::shared_ptr<Corvane::Varn::DAL::ImageToken>> images;
        native->GetPage(1)->GetContentEditor()->GetImageTokens(images);
        ASSERT_EQ(images.size(), 1u);
        native->TakeSnapshot();
        images[0]->Delete();
    }
    view->UpdateFromModel(1, 1);
    ASSERT_TRUE(Settle());
    image = shot();
    EXPECT_TRUE(yellow(inside(image))) << inside(image).name().toStdString();
    // Undone: the image is back over the mark.
    {
        auto lock = doc.Lock();
        doc.GetNativeDocument()->Undo(false);
    }
    view->UpdateFromModel(1, 1);
    ASSERT_TRUE(Settle());
    image = shot();
    EXPECT_TRUE(black(inside(image))) << inside(image).name().toStdString();
    EXPECT_TRUE(yellow(beside(image))) << beside(image).name().toStdString();

    // At zoom 2 the picture has the items' new scale, still on its place.
    view->OnZoomToScale(2);
    ASSERT_TRUE(Settle());
    image = shot();
    EXPECT_TRUE(black(inside(image))) << inside(image).name().toStdString();
    EXPECT_TRUE(yellow(beside(image))) << beside(image).name().toStdString();
    const double scale = view->GetPageItem(1)->scale() * GetDevicePixelRatio();
    EXPECT_NEAR(overlay->GetImage().width(), overlay->GetCoveredRect().width() * scale, 1);
    EXPECT_NEAR(overlay->GetImage().height(), overlay->GetCoveredRect().height() * scale, 1);
}

// A page that paints its whole ground, as scans and exported slides do:
// the view shows a highlight and an underline over it, tinted by the
// ground, with the page's black square still dark over the highlight.
TEST_F(AnnotationViewTest, MarkupsShowOverAPageThatPaintsItsGround)
{
    const std::vector<std::string> annots{
        "/Subtype /Highlight /Rect [80 100 160 120] /QuadPoints [80 120 160 120 80 100 160 100] /C [1 1 0]",
        "/Subtype /Underline /Rect [80 200 160 220] /QuadPoints [80 220 160 220 80 200 160 200] /C [0 0 1]"};
    Show({{"/MediaBox [0 0 400 400]", annots}}, 1, QSize(900, 900), "0.9 g 0 0 400 400 re f 0 g 100 100 40 40 re f");
    Controller().LoadPageAnnotations(1);
    ASSERT_TRUE(Settle());
    const auto items = Controller().GetPageItems(1);
    ASSERT_EQ(items.size(), 2);
    ASSERT_NE(items[0]->GetContentOverlay(), nullptr);
    const QImage image = view->GetGraphicsView()->viewport()->grab().toImage();
    // (The view's points run from the page's top.)
    const QColor mark = image.pixelColor(At(1, 90, 290)), square = image.pixelColor(At(1, 120, 290));
    EXPECT_TRUE(mark.red() > 200 && mark.green() > 200 && mark.blue() < 60) << mark.name().toStdString();
    EXPECT_LT(square.red() + square.green() + square.blue(), 60) << square.name().toStdString();
    // The underline's stroke along the bottom of its box.
    int blue = 0;
    for (int y = 195; y <= 205; ++y) {
        const QColor c = image.pixelColor(At(1, 120, y));
        if (c.blue() > 150 && c.red() < 80) ++blue;
    }
    EXPECT_GT(blue, 0);
}

// The overlay keeps to its size: at a zoom where markups at opposite
// corners would make it larger, the one that would grow it draws the page's
// content into its own picture, as every markup did before.
TEST_F(AnnotationViewTest, AMarkupBeyondTheOverlaySizeDrawsThePageContentItself)
{
    const std::string content = std::string("q 20 0 0 20 20 20 cm BI /W 1 /H 1 /CS /G /BPC 8 ID ") + '\0' +
                                " EI Q q 20 0 0 20 960 960 cm BI /W 1 /H 1 /CS /G /BPC 8 ID " + '\0' + " EI Q";
    Show({{"/MediaBox [0 0 1000 1000]",
           {"/Subtype /Highlight /Rect [20 20 40 40] /QuadPoints [20 40 40 40 20 20 40 20] /C [1 1 0]",
            "/Subtype /Highlight /Rect [960 960 980 980] /QuadPoints [960 980 980 980 960 960 980 960] /C [1 1 0]"}}},
         1, QSize(600, 600), content);
    // The whole page at this zoom (within the view's largest) is a little
    // more than the overlay may hold.
    const double side = 1000 * BasicPageItem::PixelsPerPoint() * GetDevicePixelRatio();
    view->OnZoomToScale(std::sqrt(1.2 * PageContentOverlay::kMaxPixels) / side);
    ASSERT_TRUE(Settle());
    Controller().LoadPageAnnotations(1);
    ASSERT_TRUE(Settle());
    const auto items = Controller().GetPageItems(1);
    ASSERT_EQ(items.size(), 2);
    const double scale = view->GetPageItem(1)->scale() * GetDevicePixelRatio();
    ASSERT_GT(side * side * scale * scale, PageContentOverlay::kMaxPixels);
    int withOverlay = 0;
    for (const AnnotationViewItem* item : items) {
        const QImage& picture = item->GetCachedImage(0);
        ASSERT_FALSE(picture.isNull());
        const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        // The image square's black in the picture exactly when the item has
        // no overlay to lay it over the mark.
        const bool black = middle.red() + middle.green() + middle.blue() < 60 && middle.alpha() > 200;
        EXPECT_EQ(black, item->GetContentOverlay() == nullptr) << middle.name(QColor::HexArgb).toStdString();
        if (item->GetContentOverlay() != nullptr) ++withOverlay;
    }
    EXPECT_EQ(withOverlay, 1);
}

// A page's load finds the group members of its annotations (read once for
// the page), members of members too, and gives each an item.
TEST_F(AnnotationViewTest, APageLoadMakesItemsForGroupMembers)
{
    Show({{"/MediaBox [0 0 400 400]",
           {"/Subtype /Square /Rect [10 10 50 50] /C [1 0 0]",
            "/Subtype /Square /Rect [60 10 100 50] /C [0 1 0] /IRT @0 /RT /Group",
            "/Subtype /Circle /Rect [110 10 150 50] /C [0 0 1] /IRT @1 /RT /Group",
            "/Subtype /Square /Rect [160 10 200 50] /C [0 0 0]",
            "/Subtype /Text /Rect [210 10 230 30] /IRT @3 /Contents (a reply)"}}});
    Controller().LoadPageAnnotations(1);
    ASSERT_TRUE(Settle());
    QStringList rects;
    for (const AnnotationViewItem* item : Controller().GetPageItems(1)) {
        const RectXUS r = item->GetAnnotation()->GetBoundingRect();
        rects << QString::number(std::lround(r.x0));
    }
    rects.sort();
    // The three of the group and the square beside have one item each (the
    // members stand in Annots too); a reply has none.
    EXPECT_EQ(rects.join(' ').toStdString(), "10 110 160 60");
}

// The panel selects an annotation of a page whose items were never made:
// the pages up to it get theirs first, the page is drawn, the view goes to
// the annotation and the selection changes through an empty one.
TEST_F(AnnotationViewTest, SelectingAnAnnotationOfAPageNotLoadedLoadsThePagesUpToItFirst)
{
    std::vector<AnnotatedPage> pages;
    for (int k = 1; k <= 7; ++k)
        pages.push_back({"/MediaBox [0 0 612 792]",
                         {"/Subtype /Square /Rect [300 400 340 440] /C [1 0 0] /NM (s" + std::to_string(k) + ")"}});
    Show(pages);
    ASSERT_FALSE(Controller().IsPageLoaded(5));
    ASSERT_FALSE(Controller().IsPageLoaded(4));
    AnnotationsPanelStandIn panel;
    Controller().SetAnnotationsPanel(&panel);
    Controller().ConnectAnnotationsPanel();
    QStringList current;
    QObject::connect(&Controller(), &AnnotationController::CurrentAnnotationChanged,
                     [&](AnnotationPtr a) { current << (a ? a->GetName() : QStringLiteral("null")); });

    emit panel.AnnotationSelectionRequest(Annots(Doc(), 5)[0]);
    for (quint32 p = 1; p <= 5; ++p) EXPECT_TRUE(Controller().IsPageLoaded(p)) << p;
    EXPECT_FALSE(view->GetPageItem(5)->GetImage().isNull());
    ASSERT_EQ(Controller().GetSelectedItems().size(), 1);
    EXPECT_EQ(Controller().GetSelectedItems()[0]->GetAnnotation()->GetName(), QStringLiteral("s5"));
    ASSERT_GE(current.size(), 2);
    EXPECT_EQ(current.mid(current.size() - 2), (QStringList{QStringLiteral("null"), QStringLiteral("s5")}));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(view->GetCurrentPageNo(), 5u);
    // Every page loaded once: one item per annotation.
    for (quint32 p = 1; p <= 5; ++p) EXPECT_TRUE(OneItemPerAnnotation(p)) << p;
    Controller().DisconnectAnnotationsPanel();
    Controller().SetAnnotationsPanel(nullptr);
}

// An item made for a new or restored annotation takes the place it is
// given in the registry (-1: the end), a second request gives the same
// item, and an annotation is found by its identity also among replies of
// replies.
TEST_F(AnnotationViewTest, NewItemsGoWhereAskedAndRepliesAreFoundByTheirIdentity)
{
    Show({{"/MediaBox [0 0 400 400]",
           {"/Subtype /Square /Rect [10 10 50 50] /NM (a)", "/Subtype /Square /Rect [60 10 100 50] /NM (b)",
            "/Subtype /Square /Rect [110 10 150 50] /NM (c)", "/Subtype /Square /Rect [160 10 200 50] /NM (d)",
            "/Subtype /Text /Rect [210 10 230 30] /NM (n) /Contents (root)",
            "/Subtype /Square /Rect [210 60 230 80] /NM (r) /IRT @4", "/Subtype /Circle /Rect [210 90 230 110] /NM (rr) /IRT @5"}}});
    Controller().LoadPageAnnotations(1);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Controller().GetViewItems().size(), 5);

    const std::shared_ptr<PdfPage> page = Doc().GetPdfPage(1);
    const AnnotationPtr inserted = page->AddHighlightAnnotation(RectXUS(300, 300, 320, 320));
    const AnnotationPtr appended = page->AddUnderlineAnnotation(RectXUS(300, 200, 320, 220));
    ASSERT_TRUE(inserted && appended);
    AnnotationViewItem* at2 = Controller().AddViewItem(inserted, 2);
    ASSERT_NE(at2, nullptr);
    EXPECT_EQ(Controller().GetViewItems().indexOf(at2), 2);
    EXPECT_EQ(Controller().GetViewItems()[3]->GetAnnotation()->GetName(), QStringLiteral("c"));
    AnnotationViewItem* last = Controller().AddViewItem(appended, -1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(Controller().GetViewItems().last(), last);
    EXPECT_EQ(Controller().AddViewItem(inserted, 0), at2);
    EXPECT_EQ(Controller().GetViewItems().size(), 7);
    EXPECT_EQ(Controller().FindViewItem(inserted), at2);
    EXPECT_TRUE(OneItemPerAnnotation(1));

    // The reply of a reply has no item of its own.
    const AnnotationPtr note = Annots(Doc(), 1)[4];
    ASSERT_EQ(note->GetName(), QStringLiteral("n"));
    const auto replies = note->GetMarkupReplies();
    ASSERT_EQ(replies->size(), 1);
    const auto nested = replies->front()->GetMarkupReplies();
    ASSERT_EQ(nested->size(), 1);
    const AnnotationPtr deep = nested->front();
    EXPECT_EQ(Controller().FindViewItem(deep), nullptr);
    const AnnotationPtr found = Controller().FindAnnotation(deep->GetAnnotationInfo());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetName(), QStringLiteral("rr"));
    EXPECT_EQ(Controller().FindAnnotation(AnnotationInfo{1, AnnotationType::Ink, -1}), nullptr);
}

// A markup item asks for a reply and for its pop-up once each, and its own
// opacity is the item's alone: the annotation keeps what it stores.
TEST_F(AnnotationViewTest, MarkupItemsAskForRepliesAndPopUpsAndKeepTheirOpacityToThemselves)
{
    Show({{"/MediaBox [0 0 400 400]", {"/Subtype /Square /Rect [10 10 50 50] /C [1 0 0] /CA 0.8"}}});
    Controller().LoadPageAnnotations(1);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Controller().GetPageItems(1).size(), 1);
    auto* item = dynamic_cast<MarkupAnnotationViewItem*>(Controller().GetPageItems(1).front());
    ASSERT_NE(item, nullptr);
    QSignalSpy replies(item, &MarkupAnnotationViewItem::AddReplayRequested);
    QSignalSpy popUps(item, &AnnotationViewItem::ShowPopUp);
    item->Replay();
    EXPECT_EQ(replies.count(), 1);
    EXPECT_EQ(popUps.count(), 0);
    ASSERT_EQ(replies.front().value(0).value<MarkupAnnotationViewItem*>(), item);
    item->SetOpacity(0.3);
    EXPECT_DOUBLE_EQ(item->GetAnnotation()->GetOpacity(), 0.8);
    EXPECT_EQ(view->GetUndoStack()->GetCount(), 0) << "nothing of the document changed";
    item->OpenPopNote();
    EXPECT_EQ(popUps.count(), 1);
    EXPECT_EQ(replies.count(), 1);
}

TEST_F(AnnotationViewTest, HoverShowsTheTextLiterallyAndClicksSelectOnlyWithoutMovement)
{
    Show({{"/MediaBox [0 0 400 400]",
           {"/Subtype /Square /Rect [100 300 150 350] /T (Alice) /Contents (<b>x</b> & y) /C [1 0 0] /IC [1 1 1]",
            "/Subtype /Square /Rect [200 300 250 350] /C [0 0 1] /IC [1 1 1]"}}});
    QSignalSpy shows(&Controller(), &AnnotationController::ShowAnnotationToolTip);
    QSignalSpy hides(&Controller(), &AnnotationController::HideAnnotationToolTip);
    QSignalSpy current(&Controller(), &AnnotationController::CurrentAnnotationChanged);
    Mouse(QEvent::MouseMove, At(1, 10, 10));
    Mouse(QEvent::MouseMove, At(1, 125, 75));
    ASSERT_EQ(shows.size(), 1);
    const auto data = shows[0][0].value<AnnotationToolTipData>();
    EXPECT_EQ(data.title, QStringLiteral("Alice"));
    EXPECT_EQ(data.content, QStringLiteral("<b>x</b> & y"));
    EXPECT_EQ(data.reviewState, ReviewNone);
    EXPECT_EQ(data.markedState, StateUnmarked);
    AnnotationTooltipDisplay display;
    display.SetData(data);
    EXPECT_EQ(display.GetContentLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(display.GetContentLabel()->text(), QStringLiteral("<b>x</b> & y"));
    // An annotation without text has no tooltip; leaving always hides.
    Mouse(QEvent::MouseMove, At(1, 225, 75));
    EXPECT_EQ(shows.size(), 1);
    EXPECT_GE(hides.size(), 1);

    Click(At(1, 125, 75));
    ASSERT_EQ(Controller().GetSelectedItems().size(), 1);
    EXPECT_EQ(Controller().GetCurrentAnnotation()->GetTitle(), QStringLiteral("Alice"));
    Click(At(1, 225, 75));
    ASSERT_EQ(Controller().GetSelectedItems().size(), 1);
    EXPECT_EQ(Controller().GetCurrentAnnotation()->GetTitle(), QString());
    // A right click and a press moved before its release select nothing.
    Controller().ClearSelection(true);
    Click(At(1, 125, 75), Qt::RightButton);
    EXPECT_FALSE(Controller().HasSelection());
    Mouse(QEvent::MouseButtonPress, At(1, 125, 75));
    Mouse(QEvent::MouseButtonRelease, At(1, 125, 75) + QPoint(2, 0));
    EXPECT_FALSE(Controller().HasSelection());
    // A tool that places annotations lets the click through (to the page,
    // which asks for a drag).
    QStringList told;
    const auto oldInfo = InfoMessageDialog::SetDisplay([&](const QString& text, QWidget*) { told << text; });
    view->SetInteractionMode(InteractionMode{3, 0, 5, 0});
    Click(At(1, 125, 75));
    EXPECT_FALSE(Controller().HasSelection());
    EXPECT_EQ(told.size(), 1);
    InfoMessageDialog::SetDisplay(oldInfo);
}

TEST_F(AnnotationViewTest, TabStepsThroughThePageInAnnotsOrderAndEscapeAndDeleteActWhereverTheFocusIs)
{
    Show({{"/MediaBox [0 0 400 400]",
           {"/Subtype /Square /Rect [10 10 50 50] /NM (a)", "/Subtype /Square /Rect [300 300 350 350] /NM (b)",
            "/Subtype /Square /Rect [100 100 150 150] /NM (c)"}}});
    const auto name = [this] {
        const AnnotationPtr a = Controller().GetCurrentAnnotation();
        return a ? a->GetName() : QStringLiteral("none");
    };
    QStringList deletes;
    QObject::connect(&Controller(), &AnnotationController::DeleteRootAnnotationRequested,
                     [&](AnnotationPtr a) { deletes << a->GetName(); });
    // From the view.
    EXPECT_TRUE(view->ProcessKeyPress(Qt::Key_Tab));
    EXPECT_EQ(name(), QStringLiteral("a"));
    // Escape lets the selection go and passes on.
    EXPECT_FALSE(view->ProcessKeyPress(Qt::Key_Escape));
    EXPECT_EQ(name(), QStringLiteral("none"));
    EXPECT_TRUE(view->ProcessKeyPress(Qt::Key_Backtab));
    EXPECT_EQ(name(), QStringLiteral("c"));
    // From the focused item, through the scene.
    QGraphicsItem* focus = view->GetGraphicsView()->scene()->focusItem();
    ASSERT_NE(focus, nullptr);
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        view->GetGraphicsView()->scene()->sendEvent(view->GetGraphicsView()->scene()->focusItem(), &event);
    };
    press(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(name(), QStringLiteral("a"));
    press(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(name(), QStringLiteral("b"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(name(), QStringLiteral("a"));
    // Delete deletes it, as one command, and its item with the selection.
    press(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(deletes, QStringList{QStringLiteral("a")});
    EXPECT_EQ(view->GetUndoStack()->GetCount(), 1);
    EXPECT_EQ(name(), QStringLiteral("none"));
}

// Letting the selection go with restoring always returns to the base tool,
// also from the hand and the text selection tools; while a long operation
// holds the view the mode stays as it is.
TEST_F(AnnotationViewTest, ClearSelectionRestoresTheBaseToolUnlessTheViewIsBusy)
{
    Show({{"/MediaBox [0 0 400 400]", {"/Subtype /Square /Rect [10 10 50 50] /NM (a)"}}});
    const struct {
        const char* name;
        InteractionMode base, mode, after;
    } cases[] = {
        {"hand", {2, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}},
        {"text selection", {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"annotation tool over the hand", {2, 0, 0, 0}, {3, 0, 5, 0}, {2, 0, 0, 0}},
        {"snapshot", {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 0, 0}},
        {"busy hand", {2, 0, 0, 0}, {2, 0, 0, 1}, {2, 0, 0, 1}},
        {"busy annotation tool", {2, 0, 0, 0}, {3, 0, 5, 1}, {3, 0, 5, 1}},
        {"busy snapshot", {1, 0, 0, 0}, {1, 1, 0, 1}, {1, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->SetInteractionMode(c.base);
        view->SetInteractionMode(c.mode);
        QSignalSpy changed(view.get(), &MainDocView::InteractionModeChanged);
        Controller().ClearSelection(true);
        EXPECT_EQ(view->GetInteractionMode(), c.after);
        EXPECT_EQ(changed.count(), c.mode.busy ? 0 : 1);
    }
}

// --- scripted commands over the registry and the frame ---

// Runs a script of the command's three actions.
class ScriptedCommand : public AnnotationUndoCommand {
public:
    ScriptedCommand(MainDocView* view, std::function<void()> first, std::function<void()> undo,
                    std::function<void()> redo)
        : AnnotationUndoCommand(view), first(std::move(first)), undoScript(std::move(undo)), redoScript(std::move(redo))
    {
    }

protected:
    void UndoAction() override { undoScript(); }
    void FirstTimeRedoAction() override { first(); }
    void RedoAction() override { redoScript(); }

private:
    std::function<void()> first, undoScript, redoScript;
};

TEST_F(AnnotationViewTest, ScriptedAddsDeletesUndosAndRedosKeepOneItemPerAnnotation)
{
    Show({{"/MediaBox [0 0 400 400]",
           {"/Subtype /Square /Rect [10 10 50 50]", "/Subtype /Square /Rect [60 10 100 50]",
            "/Subtype /Square /Rect [110 10 150 50]"}}});
    ASSERT_TRUE(OneItemPerAnnotation(1));
    AnnotationController& c = Controller();
    // Add: a new highlight, its item on the first run and on redo.
    auto added = std::make_shared<AnnotationPtr>();
    const auto add = [&] {
        std::shared_ptr<Corvane::Varn::DAL::Annotation> native;
        {
            auto lock = Doc().Lock();
            native = Doc().GetNativeDocument()->GetPage(1)->AddRootHighlight(
                Corvane::Varn::DAL::PageRect(200, 200, 300, 220), false, L"");
        }
        *added = Annotation::Create(native, &Doc(), Doc().GetPdfPage(1));
        c.AddViewItem(*added, -1);
    };
    // Delete one (its item goes) and several (their items go together).
    // Undo finds them again by their place, redo by their wrappers.
    auto deleted = std::make_shared<QVector<AnnotationInfo>>();
    auto gone = std::make_shared<QVector<AnnotationPtr>>();
    const auto deleteOne = [&] {
        const AnnotationPtr a = c.GetPageItems(1).first()->GetAnnotation();
        deleted->append(a->GetAnnotationInfo());
        gone->append(a);
        a->DeleteOrThrow();
        c.DeleteViewItem(a);
    };
    const auto deleteTwo = [&] {
        QList<AnnotationViewItem*> items;
        for (AnnotationViewItem* item : c.GetPageItems(1).mid(0, 2)) {
            deleted->append(item->GetAnnotation()->GetAnnotationInfo());
            gone->append(item->GetAnnotation());
            items.append(item);
        }
        for (AnnotationViewItem* item : items) item->GetAnnotation()->DeleteOrThrow();
        c.DeleteViewItems(items, true);
    };
    const auto restoreDeleted = [&] {
        for (const AnnotationInfo& info : *deleted) c.AddViewItemAt(info);
    };
    const auto dropDeleted = [&] {
        for (const AnnotationPtr& a : *gone) c.DeleteViewItem(a);
    };
    UndoStack* stack = view->GetUndoStack();
    ASSERT_TRUE(view->ExecuteCommand(new ScriptedCommand(
        view.get(), add, [&] { c.DeleteViewItem(*added); }, [&] { c.AddViewItem(*added, -1); })));
    QCoreApplication::processEvents();
    EXPECT_TRUE(OneItemPerAnnotation(1));
    stack->Undo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(OneItemPerAnnotation(1));
    stack->Redo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(OneItemPerAnnotation(1));

    ASSERT_TRUE(view->ExecuteCommand(new ScriptedCommand(view.get(), deleteOne, restoreDeleted, dropDeleted)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(OneItemPerAnnotation(1));
    stack->Undo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(OneItemPerAnnotation(1));
    stack->Redo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(OneItemPerAnnotation(1));
    deleted->clear();
    gone->clear();

    ASSERT_TRUE(view->ExecuteCommand(new ScriptedCommand(view.get(), deleteTwo, restoreDeleted, dropDeleted)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(OneItemPerAnnotation(1));
    stack->Undo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(OneItemPerAnnotation(1));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(AnnotationViewTest, AFailedChangeRollsBackIsShownAndLeavesNoCommand)
{
    Show({{"/MediaBox [0 0 400 400]", {"/Subtype /Square /Rect [10 10 50 50] /Contents (before)"}}});
    const AnnotationPtr a = Annots(Doc(), 1)[0];
    UndoStack* stack = view->GetUndoStack();
    const std::size_t steps = Doc().GetUndoStepCount();
    // The first write lands, the second fails: both are undone.
    EXPECT_FALSE(view->ExecuteCommand(new ScriptedCommand(
        view.get(),
        [&] {
            a->SetAnnotationContentOrThrow(QStringLiteral("after"));
            a->SetFlagOrThrow(3, true);
        },
        [] {}, [] {})));
    EXPECT_EQ(a->GetAnnotationContent(), QStringLiteral("before"));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(stack->GetCount(), 0);
    EXPECT_EQ(Doc().GetUndoStepCount(), steps);
    EXPECT_FALSE(view->IsDocumentModified());
}

TEST_F(AnnotationViewTest, AFailedUndoDropsTheCommandsAndAsksToCloseAfterwards)
{
    Show({{"/MediaBox [0 0 400 400]", {"/Subtype /Square /Rect [10 10 50 50]"}}});
    QSignalSpy closes(view.get(), &MainDocView::CloseDocumentSignal);
    UndoStack* stack = view->GetUndoStack();
    ASSERT_TRUE(view->ExecuteCommand(new ScriptedCommand(
        view.get(), [] {},
        [] { CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Qira::Test::Undo"); }, [] {})));
    stack->Undo();
    // Nothing closes from inside the stack's own call.
    EXPECT_EQ(closes.size(), 0);
    EXPECT_EQ(errors.size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(closes.size(), 1);
    EXPECT_EQ(stack->GetCount(), 0);
    EXPECT_FALSE(stack->CanRedo());
    // The changes stay unsaved: the close path asks about them.
    EXPECT_TRUE(view->IsDocumentModified());
}

TEST_F(AnnotationViewTest, ClosingWithASelectionAndAShownTooltipIsClean)
{
    Show({{"/MediaBox [0 0 400 400]", {"/Subtype /Square /Rect [100 300 150 350] /Contents (text) /IC [1 1 1]"}}});
    Mouse(QEvent::MouseMove, At(1, 125, 75));
    Click(At(1, 125, 75));
    ASSERT_TRUE(Controller().HasSelection());
    view.reset();
    QCoreApplication::processEvents();
}

class AnnotationReplayWidgetTest : public Tavro::Test::AnnotationFixture {};

// A comment's widget nests a widget per markup reply, a tree deep (sticky-note
// replies get none), and its requests reach the top one: a deletion with the
// widget that holds the one to delete, an added reply with the annotation to
// answer.
TEST_F(AnnotationReplayWidgetTest, RepliesNestAndTheirRequestsReachTheTop)
{
    auto doc = Open({{"/MediaBox [0 0 612 792]",
                      {"/Subtype /Square /Rect [100 600 150 650] /T (Alice) /Contents (root text)",
                       "/Subtype /Text /Rect [160 600 180 620] /T (Sam) /IRT @0",
                       "/Subtype /Square /Rect [100 500 150 550] /T (Bob) /Contents (reply) /IRT @0",
                       "/Subtype /Circle /Rect [100 400 150 450] /T (Carol) /Contents (nested) /IRT @2",
                       "/Subtype /Square /Rect [300 600 350 650] /T (Dan) /Contents (alone)",
                       "/Subtype /Text /Rect [360 600 380 620] /T (Eve) /IRT @4"}}});
    MarkupAnnotationPtr alice, dan;
    for (const AnnotationPtr& a : Annots(*doc, 1)) {
        if (a->GetTitle() == QLatin1String("Alice")) alice = std::dynamic_pointer_cast<MarkupAnnotation>(a);
        if (a->GetTitle() == QLatin1String("Dan")) dan = std::dynamic_pointer_cast<MarkupAnnotation>(a);
    }
    ASSERT_TRUE(alice && dan);
    AnnotationReplayWidget top(alice);
    EXPECT_EQ(top.GetText(), QStringLiteral("root text"));
    const QList<AnnotationReplayWidget*> replies = top.GetReplyWidgets();
    ASSERT_EQ(replies.size(), 1) << "the sticky note gets no widget";
    EXPECT_EQ(replies[0]->GetAnnotation()->GetTitle(), QStringLiteral("Bob"));
    EXPECT_EQ(replies[0]->GetText(), QStringLiteral("reply"));
    const QList<AnnotationReplayWidget*> nested = replies[0]->GetReplyWidgets();
    ASSERT_EQ(nested.size(), 1) << "direct replies only";
    EXPECT_EQ(nested[0]->GetAnnotation()->GetTitle(), QStringLiteral("Carol"));
    EXPECT_TRUE(nested[0]->GetReplyWidgets().isEmpty());

    QVector<QPair<AnnotationReplayWidget*, AnnotationReplayWidget*>> removals;
    QStringList answered;
    QObject::connect(&top, &AnnotationReplayWidget::RemoveReply,
                     [&](AnnotationReplayWidget* holder, AnnotationReplayWidget* reply) {
                         removals.append(qMakePair(holder, reply));
                     });
    QObject::connect(&top, &AnnotationReplayWidget::RequestAddReplay,
                     [&](AnnotationPtr a) { answered.append(a ? a->GetTitle() : QString()); });
    ASSERT_TRUE(QMetaObject::invokeMethod(nested[0], "EmitDeleteReplay"));
    ASSERT_EQ(removals.size(), 1);
    EXPECT_EQ(removals[0].first, replies[0]);
    EXPECT_EQ(removals[0].second, nested[0]);
    ASSERT_TRUE(QMetaObject::invokeMethod(replies[0], "EmitDeleteReplay"));
    ASSERT_EQ(removals.size(), 2);
    EXPECT_EQ(removals[1].first, &top);
    EXPECT_EQ(removals[1].second, replies[0]);
    ASSERT_TRUE(QMetaObject::invokeMethod(nested[0], "EmitAddNewReplay"));
    EXPECT_EQ(answered, QStringList{QStringLiteral("Carol")});

    AnnotationReplayWidget lone(dan);
    EXPECT_TRUE(lone.GetReplyWidgets().isEmpty()) << "only a sticky-note reply";
    EXPECT_EQ(lone.GetText(), QStringLiteral("alone"));

    // A reply widget added later is nested, asks for an update, and its
    // requests reach the top like the others.
    QSignalSpy updates(&lone, &AnnotationReplayWidget::UpdateRequest);
    QVector<QPair<AnnotationReplayWidget*, AnnotationReplayWidget*>> later;
    QObject::connect(&lone, &AnnotationReplayWidget::RemoveReply,
                     [&](AnnotationReplayWidget* holder, AnnotationReplayWidget* reply) {
                         later.append(qMakePair(holder, reply));
                     });
    ASSERT_TRUE(QMetaObject::invokeMethod(&lone, "AddReplayWidget", Qt::DirectConnection,
                                          Q_ARG(Corvane::Qira::MarkupAnnotationPtr, alice)));
    EXPECT_EQ(updates.count(), 1);
    const QList<AnnotationReplayWidget*> added = lone.GetReplyWidgets();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0]->GetAnnotation()->GetTitle(), QStringLiteral("Alice"));
    ASSERT_TRUE(QMetaObject::invokeMethod(added[0], "EmitDeleteReplay"));
    ASSERT_EQ(later.size(), 1);
    EXPECT_EQ(later[0].first, &lone);
    EXPECT_EQ(later[0].second, added[0]);
}

class AnnotationContentEditorTest : public Tavro::Test::AnnotationFixture {};

// The editor of a pop-up note: the author heads a markup annotation's editor
// only, the contents stay the stored text however much they look like
// markup, one reply widget per reply that is no sticky note, and the
// buttons and reply requests come out as the editor's own signals.
TEST_F(AnnotationContentEditorTest, HeaderTextRepliesAndSignals)
{
    auto doc = Open({{"/MediaBox [0 0 612 792]",
                      {"/Subtype /Square /Rect [100 600 150 650] /T (Alice) /Contents (<b>root</b> text)",
                       "/Subtype /Text /Rect [160 600 180 620] /T (Sam) /IRT @0",
                       "/Subtype /Square /Rect [100 500 150 550] /T (Bob) /Contents (reply) /IRT @0",
                       "/Subtype /Square /Rect [300 600 350 650] /T (Dan) /Contents (alone)",
                       "/Subtype /Text /Rect [360 600 380 620] /T (Eve) /IRT @3",
                       "/Subtype /Link /Rect [10 10 50 50] /Contents (a link)"}}});
    AnnotationPtr alice, dan, link;
    for (const AnnotationPtr& a : Annots(*doc, 1)) {
        if (a->GetTitle() == QLatin1String("Alice")) alice = a;
        if (a->GetTitle() == QLatin1String("Dan")) dan = a;
        if (a->GetAnnotationContent() == QLatin1String("a link")) link = a;
    }
    ASSERT_TRUE(alice && dan && link);

    const struct {
        const char* what;
        AnnotationPtr annotation;
        QString title;  // empty: no title label
        QString text;
        QStringList replies;
    } cases[] = {
        {"markup with replies", alice, "Alice", "<b>root</b> text", {"Bob"}},
        {"only a sticky-note reply", dan, "Dan", "alone", {}},
        {"no markup annotation", link, "", "a link", {}},
    };
    for (const auto& c : cases) {
        AnnotationContentEditorWidget editor(200, 120, c.annotation, nullptr);
        EXPECT_EQ(editor.GetAnnotation(), c.annotation) << c.what;
        EXPECT_EQ(editor.size(), QSize(200, 120)) << c.what;
        EXPECT_EQ(editor.GetText(), c.text) << c.what;
        // The header's labels: the author (markup only), then the date.
        QStringList labels;
        for (const QLabel* label : editor.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            labels << label->text();
        ASSERT_EQ(labels.size(), c.title.isEmpty() ? 1 : 2) << c.what;
        if (!c.title.isEmpty()) {
            EXPECT_EQ(labels.front(), c.title) << c.what;
        }
        EXPECT_EQ(labels.back(), c.annotation->GetModificationDate()) << c.what;
        QStringList replies;
        for (const AnnotationReplayWidget* w : editor.GetReplayWidgets()) replies << w->GetAnnotation()->GetTitle();
        EXPECT_EQ(replies, c.replies) << c.what;
    }

    AnnotationContentEditorWidget editor(200, 120, alice, nullptr);
    editor.SetText(QStringLiteral("<i>new</i>"));
    EXPECT_EQ(editor.GetText(), QStringLiteral("<i>new</i>"));
    QSignalSpy accepted(&editor, &AnnotationContentEditorWidget::Accepted);
    QSignalSpy rejected(&editor, &AnnotationContentEditorWidget::Rejected);
    editor.GetAcceptButton()->click();
    editor.GetCancelButton()->click();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(rejected.count(), 1);
    QStringList answered;
    QVector<AnnotationReplayWidget*> removed;
    QObject::connect(&editor, qOverload<AnnotationPtr>(&AnnotationContentEditorWidget::RequestAddReplay),
                     [&](AnnotationPtr a) { answered << (a ? a->GetTitle() : QString()); });
    QObject::connect(&editor, qOverload<AnnotationReplayWidget*>(&AnnotationContentEditorWidget::RemoveReply),
                     [&](AnnotationReplayWidget* w) { removed << w; });
    const QVector<AnnotationReplayWidget*> widgets = editor.GetReplayWidgets();
    ASSERT_EQ(widgets.size(), 1);
    ASSERT_TRUE(QMetaObject::invokeMethod(widgets[0], "EmitAddNewReplay"));
    ASSERT_TRUE(QMetaObject::invokeMethod(&editor, "RequestAddReplay"));
    EXPECT_EQ(answered, (QStringList{"Bob", "Alice"}));
    ASSERT_TRUE(QMetaObject::invokeMethod(widgets[0], "EmitDeleteReplay"));
    ASSERT_TRUE(QMetaObject::invokeMethod(&editor, "EmitDeleteReplay", Q_ARG(Corvane::Qira::AnnotationReplayWidget*, widgets[0])));
    EXPECT_EQ(removed, (QVector<AnnotationReplayWidget*>{widgets[0], widgets[0]}));
}

// The header shows the author as the document stores it: an author that
// looks like markup is drawn as its literal text (so as wide as that text
// in a plain label), never formatted. Authors in other scripts come out as
// they are.
TEST_F(AnnotationContentEditorTest, TheAuthorIsShownLiterally)
{
    auto doc = Open({{"/MediaBox [0 0 612 792]",
                      {"/Subtype /Square /Rect [100 600 150 650] /T (<i>Al</i><br>x) /Contents (a)",
                       "/Subtype /Square /Rect [200 600 250 650] /T <FEFF041C043004400438044F> /Contents (b)"}}});
    const QStringList expected = {QStringLiteral("<i>Al</i><br>x"), QString::fromUtf8("Мария")};
    QStringList seen;
    for (const AnnotationPtr& a : Annots(*doc, 1)) {
        AnnotationContentEditorWidget editor(200, 120, a, nullptr);
        const QList<QLabel*> labels = editor.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(labels.size(), 2);
        QLabel literal(labels.front()->text());
        literal.setTextFormat(Qt::PlainText);
        literal.setFont(labels.front()->font());
        EXPECT_EQ(labels.front()->sizeHint(), literal.sizeHint()) << labels.front()->text().toStdString();
        seen << labels.front()->text();
    }
    EXPECT_EQ(seen, expected);
}

// The adding layer shows the tool's cursor over the whole scene: its hot
// spot at the lower-left corner in mode 1, in the middle otherwise, and it
// covers the rectangle it is given.
class AddingAnnotationsLayerTest : public Tavro::Test::AnnotationFixture {};

TEST_F(AddingAnnotationsLayerTest, CursorHotSpotsAndRectangle)
{
    AddingAnnotationsLayer layer(nullptr);
    EXPECT_TRUE(layer.boundingRect().isNull());
    EXPECT_EQ(layer.zValue(), 3.0);
    EXPECT_EQ(layer.cursor().shape(), Qt::BlankCursor);
    QImage image(16, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    layer.SetCursorImage(image, 1);
    EXPECT_EQ(layer.cursor().hotSpot(), QPoint(0, 32));
    layer.SetCursorImage(image, 0);
    EXPECT_EQ(layer.cursor().hotSpot(), QPoint(8, 16));
    EXPECT_EQ(layer.cursor().pixmap().size(), QSize(16, 32));
    layer.SetBoundingRect(QRectF(0, 0, 300, 400));
    EXPECT_EQ(layer.boundingRect(), QRectF(0, 0, 300, 400));
}

TEST(AnnotationTooltipDisplayTest, StatesOutsideTheirRangeShowNoneAndUnmarked)
{
    EXPECT_EQ(AnnotationTooltipDisplay::ReviewStatePicture(7), AnnotationTooltipDisplay::ReviewStatePicture(4));
    EXPECT_TRUE(AnnotationTooltipDisplay::ReviewStatePicture(7).contains(QStringLiteral("-None-")));
    EXPECT_TRUE(AnnotationTooltipDisplay::MarkedStatePicture(0).contains(QStringLiteral("-Marked-")));
    EXPECT_TRUE(AnnotationTooltipDisplay::MarkedStatePicture(5).contains(QStringLiteral("-Unmarked-")));
}

}  // namespace

namespace {

using namespace Corvane::Qira;

class StickyNoteViewTest : public AnnotationViewTest {};

TEST_F(StickyNoteViewTest, ASelectedNoteDragsInsideThePageAndStaysUprightWhenTheViewTurns)
{
    Show({{"/MediaBox [0 0 400 400]", {"/Subtype /Text /Rect [300 300 320 320] /Contents (note)"}}});
    const auto items = Controller().GetPageItems(1);
    ASSERT_EQ(items.size(), 1);
    AnnotationViewItem* note = items[0];
    // The dragged outline is the note's own and knows the note.
    const auto* outline = dynamic_cast<StickyNoteAnnotationPrediction*>(note->GetPrediction());
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->GetAnnotation(), note->GetAnnotation());
    QSignalSpy moved(note, &AnnotationViewItem::ItemMoved);
    const auto drag = [&](QPoint from, QPoint by) {
        Mouse(QEvent::MouseMove, from);
        Mouse(QEvent::MouseButtonPress, from);
        for (int i = 1; i <= 4; ++i) {
            QMouseEvent event(QEvent::MouseMove, from + by * i / 4, Target()->mapToGlobal(from + by * i / 4),
                              Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Target(), &event);
        }
        Mouse(QEvent::MouseButtonRelease, from + by);
    };
    // Not selected: no drag.
    drag(At(1, 310, 90), QPoint(40, 0));
    EXPECT_EQ(moved.size(), 0);
    Controller().SelectParticularAnnotation(note->GetAnnotation(), false);
    ASSERT_TRUE(note->IsSelected());
    // Far past the right edge: the note's right edge stops on the page's.
    drag(At(1, 310, 90), QPoint(400, 0));
    ASSERT_EQ(moved.size(), 1);
    const auto offset = moved[0][2].value<OffsetXUS>();
    EXPECT_NEAR(offset.x, 400 - 320, 0.5);
    EXPECT_NEAR(offset.y, 0, 0.5);
    // The move ran as a command: the note is at the edge now. One pixel is
    // a move.
    EXPECT_EQ(view->GetUndoStack()->GetCount(), 1);
    drag(At(1, 390, 90), QPoint(0, 1));
    EXPECT_EQ(moved.size(), 2);

    // The view turned by 90 degrees: the icon is turned back around its corner.
    view->RotateCW();
    ASSERT_TRUE(Settle());
    const QTransform t = note->sceneTransform();
    const QPointF x = t.map(QPointF(1, 0)) - t.map(QPointF(0, 0));
    EXPECT_GT(x.x(), 0.9);
    EXPECT_NEAR(x.y(), 0, 1e-9);
}

// The caret's outline knows its caret. An unselected caret shows no outline
// while dragged; a selected one released after less than a page pixel
// reports no move and hides its outline again; a turned view turns the caret
// back about its top-left corner.
TEST_F(StickyNoteViewTest, ACaretMovesByAPagePixelOrMoreAndTurnsBackAboutItsCorner)
{
    Show({{"/MediaBox [0 0 400 400]", {"/Subtype /Caret /Rect [300 300 320 320] /Contents (here)"}}}, 2);
    const auto items = Controller().GetPageItems(1);
    ASSERT_EQ(items.size(), 1);
    auto* caret = dynamic_cast<CaretAnnotationViewItem*>(items[0]);
    ASSERT_NE(caret, nullptr);
    ASSERT_TRUE(caret->GetCaretAnnotation());
    EXPECT_TRUE(*caret->GetCaretAnnotation() == *caret->GetAnnotation());
    const auto* outline = dynamic_cast<CaretAnnotationPrediction*>(caret->GetPrediction());
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->GetAnnotation(), caret->GetCaretAnnotation());
    EXPECT_FALSE(outline->isVisible());
    QSignalSpy moved(caret, &AnnotationViewItem::ItemMoved);
    bool shown = false;
    const auto drag = [&](QPoint from, QPoint by) {
        shown = false;
        Mouse(QEvent::MouseMove, from);
        Mouse(QEvent::MouseButtonPress, from);
        for (int i = 1; i <= 2; ++i) {
            const QPoint at = from + by * i / 2;
            QMouseEvent event(QEvent::MouseMove, at, Target()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(Target(), &event);
            shown = shown || outline->isVisible();
        }
        Mouse(QEvent::MouseButtonRelease, from + by);
    };
    drag(At(1, 310, 90), QPoint(40, 0));
    EXPECT_FALSE(shown) << "not selected";
    EXPECT_EQ(moved.size(), 0);
    Controller().SelectParticularAnnotation(caret->GetAnnotation(), false);
    ASSERT_TRUE(caret->IsSelected());
    // At zoom 2 one screen pixel is half a page pixel.
    drag(At(1, 310, 90), QPoint(1, 0));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(outline->isVisible());
    EXPECT_EQ(moved.size(), 0);
    drag(At(1, 310, 90), QPoint(2, 0));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_NEAR(moved[0][2].value<OffsetXUS>().x, BasicPageItem::PixelsToPoints(QPointF(1, 0)).x(), 1e-6);
    EXPECT_NEAR(moved[0][2].value<OffsetXUS>().y, 0, 1e-6);
    ASSERT_TRUE(Settle());

    AnnotationViewItem* item = Controller().GetPageItems(1).value(0);
    ASSERT_NE(item, nullptr);
    const BasicPageItem* page = view->GetPageItem(1);
    const QPointF corner = item->mapToItem(page, item->GetRect().topLeft());
    view->RotateCW();
    ASSERT_TRUE(Settle());
    item = Controller().GetPageItems(1).value(0);
    ASSERT_NE(item, nullptr);
    const QTransform t = item->sceneTransform();
    const QPointF x = t.map(QPointF(1, 0)) - t.map(QPointF(0, 0));
    EXPECT_GT(x.x(), 0.9);
    EXPECT_NEAR(x.y(), 0, 1e-9);
    const QPointF at = item->mapToScene(item->GetRect().topLeft()), expected = page->mapToScene(corner);
    EXPECT_NEAR(at.x(), expected.x(), 1e-6);
    EXPECT_NEAR(at.y(), expected.y(), 1e-6);
}

TEST_F(StickyNoteViewTest, TheAnnotationsPanelHearsOfTheCurrentAnnotationAndSelectsThroughTheController)
{
    Show({{"/MediaBox [0 0 400 400]",
           {"/Subtype /Square /Rect [10 10 50 50] /NM (a)", "/Subtype /Square /Rect [100 100 150 150] /NM (b)"}}});
    AnnotationsPanelStandIn panel;
    Controller().SetAnnotationsPanel(&panel);
    Controller().ConnectAnnotationsPanel();
    emit panel.AnnotationSelectionRequest(Annots(Doc(), 1)[1]);
    ASSERT_TRUE(panel.GetCurrentAnnotation());
    EXPECT_EQ(panel.GetCurrentAnnotation()->GetName(), QStringLiteral("b"));
    EXPECT_EQ(panel.GetRecord(), (QStringList{QStringLiteral("OnCurrentAnnotationChanged(null)"),
                                              QStringLiteral("OnCurrentAnnotationChanged(1)")}));
    Controller().DisconnectAnnotationsPanel();
    Controller().ClearSelection(true);
    EXPECT_EQ(panel.GetRecord().size(), 2);
}

}  // namespace

namespace {

using namespace Corvane::Qira;
namespace COS = Corvane::Varn::COS;
namespace IO = Corvane::Varn::IO;

class SignedAnnotationTest : public AnnotationViewTest {
protected:
    void SetUp() override
    {
        AnnotationViewTest::SetUp();
        saved = COS::GetCertStoreSettings();
        std::filesystem::create_directories(env.Root() / "trust");
        std::filesystem::copy_file(std::filesystem::path(TAVRO_TEST_DATA) / "sign/rsa-cert.pem", env.Root() / "trust/rsa-cert.pem");
        COS::CertStoreSettings s = saved;
        s.trustedFolder = Corvane::Bast::StrToWStr((env.Root() / "trust").string() + "/");
        s.personalFolder = Corvane::Bast::StrToWStr((env.Root() / "my").string() + "/");
        s.useSystemAnchors = false;
        COS::SetCertStoreSettings(s);
    }
    void TearDown() override
    {
        QuestionMessageDialog::SetAsker(oldAsker);
        AnnotationViewTest::TearDown();
        COS::SetCertStoreSettings(saved);
    }
    // The annotated pages, signed once with the test certificate.
    QString Signed(const std::vector<AnnotatedPage>& pages)
    {
        const QString plain = Put("plain.pdf", Tavro::Test::MakeAnnotatedPdf(pages));
        const std::filesystem::path out = Files() / "signed.pdf";
        auto file = std::make_shared<IO::File>(plain.toStdWString(), false, true);
        COS::Document doc(file, false, nullptr, 0, COS::DocumentOptions{}, nullptr);
        IO::SafeSave target(Corvane::Bast::StrToWStr(out.string()));
        doc.SwitchStream(target.GetStream(), nullptr);
        COS::SignParams params;
        params.file.path = Corvane::Bast::StrToWStr(std::string(TAVRO_TEST_DATA) + "/sign/rsa.p12");
        params.file.password = Corvane::Bast::StrToWStr("rsa-pass");
        COS::AddSignatureField(doc, L"Signature1", params);
        EXPECT_TRUE(doc.Finalize(nullptr));
        target.Commit();
        return Q(out);
    }
    COS::CertStoreSettings saved;
    QuestionMessageDialog::Asker oldAsker;
};

TEST_F(SignedAnnotationTest, AnsweringNoOnASignedDocumentChangesNothing)
{
    auto* doc = new PdfDocument(Signed({{"/MediaBox [0 0 400 400]", {"/Subtype /Square /Rect [10 10 50 50] /Contents (kept)"}}}),
                                QString(), nullptr);
    doc->SetCurrentPageNo(1);
    view.reset(MainDocView::Create(doc, nullptr, nullptr));
    view->resize(600, 600);
    view->show();
    view->Initialize();
    ASSERT_TRUE(Settle());
    int asked = 0;
    oldAsker = QuestionMessageDialog::SetAsker([&](const QString& text, int, int, const QString&, QWidget*) {
        ++asked;
        EXPECT_TRUE(text.contains(QStringLiteral("Digital Signature(s)")));
        return int(QuestionMessageDialog::No);
    });
    const AnnotationPtr a = Annots(Doc(), 1)[0];
    bool ran = false;
    EXPECT_FALSE(view->ExecuteCommand(new ScriptedCommand(
        view.get(),
        [&] {
            ran = true;
            a->SetAnnotationContentOrThrow(QStringLiteral("changed"));
        },
        [] {}, [] {})));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(a->GetAnnotationContent(), QStringLiteral("kept"));
    EXPECT_EQ(view->GetUndoStack()->GetCount(), 0);
    EXPECT_EQ(Doc().GetUndoStepCount(), 0u);
    EXPECT_TRUE(Doc().GetSignaturesInfo().value(0).coversWholeDocument);
}

// Declining a group's new opacity on a signed document leaves the opacity
// alone and selects every member of the group, not only the one the
// change was made on.
TEST_F(SignedAnnotationTest, DecliningAGroupOpacitySelectsTheWholeGroup)
{
    auto* doc = new PdfDocument(Signed({{"/MediaBox [0 0 400 400]",
                                         {"/Subtype /Watermark /Rect [10 10 60 60] /NM (wm)",
                                          "/Subtype /Watermark /Rect [200 200 250 250] /NM (wm)"}}}),
                                QString(), nullptr);
    doc->SetCurrentPageNo(1);
    view.reset(MainDocView::Create(doc, nullptr, nullptr));
    view->resize(600, 600);
    view->show();
    view->Initialize();
    ASSERT_TRUE(Settle());
    oldAsker = QuestionMessageDialog::SetAsker(
        [](const QString&, int, int, const QString&, QWidget*) { return int(QuestionMessageDialog::No); });
    const auto items = Controller().GetPageItems(1);
    ASSERT_EQ(items.size(), 2);
    const AnnotationPtr first = items[0]->GetAnnotation();
    const double opacity = first->GetOpacity();
    EXPECT_FALSE(view->ExecuteCommand(new ChangeAnnotationGroupOpacityCommand(1, 0.25, first, view.get(), &Controller())));
    EXPECT_EQ(first->GetOpacity(), opacity);
    EXPECT_EQ(view->GetUndoStack()->GetCount(), 0);
    QVector<AnnotationViewItem*> selected = Controller().GetSelectedItems();
    std::sort(selected.begin(), selected.end());
    QVector<AnnotationViewItem*> expected(items.begin(), items.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
}

}  // namespace

namespace {

using namespace Corvane::Qira;

class FreeTextViewTest : public AnnotationViewTest {};

// An edit area moved over the page reports the border moved with it, the
// new area in page points and the callout (none here) as it is; the old
// values are the annotation's own.
TEST_F(FreeTextViewTest, AMovedEditAreaReportsTheBorderMovedAlike)
{
    Show({{"/MediaBox [0 0 400 400]",
           {"/Subtype /FreeText /Rect [100 100 200 150] /RD [5 5 5 5] /DA (0 0 0 rg /Helv 12 Tf) /Contents (Hi)"}}});
    const auto items = Controller().GetPageItems(1);
    ASSERT_EQ(items.size(), 1);
    auto* item = dynamic_cast<FreeTextAnnotationViewItem*>(items[0]);
    ASSERT_NE(item, nullptr);
    auto* text = dynamic_cast<FreeTextAnnotation*>(item->GetAnnotation().get());
    ASSERT_NE(text, nullptr);
    // Without a callout the full rectangle is the text box.
    const QRectF box = item->MapRectToItem(text->GetInnerRect());
    EXPECT_EQ(item->GetFullRect(), box);
    EXPECT_TRUE(item->GetCalloutLine().isEmpty());

    int emitted = 0;
    RectXUS oldBorder, oldArea, newBorder, newArea;
    QVector<PointXUS> oldCallout{{1, 1}}, newCallout{{1, 1}};
    QObject::connect(item, &FreeTextAnnotationViewItem::EditRectChanged,
                     [&](FreeTextAnnotationViewItem* invoker, RectXUS ob, RectXUS oa, QVector<PointXUS> oc,
                         FreeTextAppearanceText, RectXUS nb, RectXUS na, QVector<PointXUS> nc,
                         FreeTextAppearanceText) {
                         EXPECT_EQ(invoker, item);
                         ++emitted;
                         oldBorder = ob, oldArea = oa, oldCallout = oc, newBorder = nb, newArea = na, newCallout = nc;
                     });
    const QRectF moved = box.translated(12, -7);
    ASSERT_TRUE(QMetaObject::invokeMethod(item, "ProcessEditRectPositionChange", Q_ARG(QRectF, moved)));
    ASSERT_EQ(emitted, 1);
    const RectXUS border = text->GetBoundingRect(), area = text->GetInnerRect(), expected = item->MapRectToUser(moved);
    for (const auto& [got, want] : {std::pair{oldBorder, border}, std::pair{oldArea, area}, std::pair{newArea, expected}}) {
        EXPECT_NEAR(got.x0, want.x0, 1e-6);
        EXPECT_NEAR(got.y0, want.y0, 1e-6);
        EXPECT_NEAR(got.x1, want.x1, 1e-6);
        EXPECT_NEAR(got.y1, want.y1, 1e-6);
    }
    const double dx = newArea.x0 - oldArea.x0, dy = newArea.y0 - oldArea.y0;
    EXPECT_GT(std::fabs(dx), 1);
    // The item lies on the annotation's rectangle to the pixel.
    EXPECT_NEAR(newBorder.x0 - oldBorder.x0, dx, 0.5);
    EXPECT_NEAR(newBorder.x1 - oldBorder.x1, dx, 0.5);
    EXPECT_NEAR(newBorder.y0 - oldBorder.y0, dy, 0.5);
    EXPECT_NEAR(newBorder.y1 - oldBorder.y1, dy, 0.5);
    EXPECT_TRUE(oldCallout.isEmpty());
    EXPECT_TRUE(newCallout.isEmpty());
    // Nothing in the document changed.
    EXPECT_EQ(text->GetBoundingRect().x0, border.x0);
}

}  // namespace

// The page item: which returned images it takes, its size in pixels for
// sizes a file may give (zero, NaN, huge), painting without an image or
// after a failure, placement of rotated pages and the point conversions.

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

#include "Qira/Views/BasicPageItem.h"
#include "Widgets/WidgetTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// The tests build jobs and images with these helpers, pass them to an item through SetPendingJob
// and SetRenderedImage, and judge it by its state, its image and the pixels it paints.
class BasicPageItemTest : public WidgetTest {
protected:
    // Each call makes a new record, so two calls with the same arguments give jobs that are equal
    // in content but not the same object. That lets a test show that an item compares values and
    // not pointers.
    static std::shared_ptr<PageRenderingJob> Job(quint32 pageNo, QSize size, int priorityClass = 0,
                                                 double scale = 1.0, bool formFields = false)
    {
        const double f = BasicPageItem::PixelsPerPoint();
        return std::make_shared<PageRenderingJob>(pageNo, scale, scale, f, f, size, 0, formFields, priorityClass);
    }
    static QImage Filled(QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_RGB888);
        image.fill(colour);
        return image;
    }
};

TEST_F(BasicPageItemTest, TakesAnImageOnlyForAJobEqualToTheLastOneSent)
{
    const QSize size(100, 120);
    // Each job after the first differs from Job(3, size) in one respect, so a failing row names
    // the field that the comparison ignores.
    const struct {
        const char* name;
        std::shared_ptr<PageRenderingJob> returned;
        bool taken;
    } cases[] = {
        {"an equal job (a fresh record)", Job(3, size), true},
        {"another size", Job(3, QSize(101, 120)), false},
        {"another page", Job(4, size), false},
        {"another class", Job(3, size, 1), false},
        {"another scale", Job(3, size, 0, 2.0), false},
        {"form fields asked for", Job(3, size, 0, 1.0, true), false},
        {"no job", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BasicPageItem item(nullptr, 3, QSizeF(72, 86.4), nullptr);
        item.SetPendingJob(Job(3, size));
        ASSERT_EQ(item.GetState(), BasicPageItem::Queued);
        // The pending job is a separate record and gets no image. The unequal jobs carry a real
        // one, so they are refused for their difference and not for want of an image.
        if (c.returned) c.returned->image = Filled(size, Qt::red);
        item.SetRenderedImage(nullptr, c.returned);
        EXPECT_EQ(item.GetState(), c.taken ? BasicPageItem::Rendered : BasicPageItem::Queued);
        EXPECT_EQ(item.GetImage().isNull(), !c.taken);
        // A refused image leaves the pending job in place, so a stray result does not end the wait
        // for the right one.
        EXPECT_EQ(item.GetPendingJob() == nullptr, c.taken);
    }
}

TEST_F(BasicPageItemTest, DropsAnImageWhenNotQueuedOrAfterAReset)
{
    BasicPageItem item(nullptr, 1, QSizeF(72, 72), nullptr);
    auto job = Job(1, QSize(10, 10));
    job->image = Filled(QSize(10, 10), Qt::red);
    item.SetRenderedImage(nullptr, job);  // never queued
    EXPECT_TRUE(item.GetImage().isNull());
    item.SetPendingJob(Job(1, QSize(10, 10)));
    // The job returned next equals the pending one and would be taken without this reset.
    // ResetImage therefore has to withdraw the request as well as clear the image.
    item.ResetImage();
    item.SetRenderedImage(nullptr, job);
    EXPECT_TRUE(item.GetImage().isNull());
    EXPECT_EQ(item.GetState(), BasicPageItem::NeedsRendering);
}

TEST_F(BasicPageItemTest, AFailedJobCountsAsRenderedAndPaintsWhiteWithAMark)
{
    BasicPageItem item(nullptr, 1, QSizeF(72, 72), nullptr);
    const QSize size = item.GetImageSize();
    item.SetPendingJob(Job(1, size));
    auto job = Job(1, size);
    // A failed job brings no image, so Rendered alone does not prove that there is one to draw;
    // HasFailed tells the two outcomes apart.
    job->failed = true;
    item.SetRenderedImage(nullptr, job);
    EXPECT_EQ(item.GetState(), BasicPageItem::Rendered);
    EXPECT_TRUE(item.HasFailed());
    EXPECT_TRUE(item.GetImage().isNull());

    QImage canvas(size, QImage::Format_ARGB32);
    // On black, a pixel that the item leaves unpainted counts as neither white nor red below.
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    item.paint(&painter, nullptr, nullptr);
    painter.end();
    int red = 0, white = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const QColor c = canvas.pixelColor(x, y);
            // White has to match exactly, while red has some room: (255, 0, 0) counts, but a pale
            // blend such as (255, 128, 128) counts as neither.
            if (c == Qt::white) ++white;
            else if (c.red() > 150 && c.green() < 80) ++red;
        }
    EXPECT_GT(red, 0);
    // The mark may take up less than a quarter of the page: on a 100 x 100 canvas more than 7500
    // pixels have to stay white.
    EXPECT_GT(white, canvas.width() * canvas.height() * 3 / 4);
    // A later reset asks for the page again.
    item.ResetImage();
    EXPECT_FALSE(item.HasFailed());
    EXPECT_EQ(item.GetState(), BasicPageItem::NeedsRendering);
}

TEST_F(BasicPageItemTest, WithoutAnImageItPaintsAWhitePageOfItsSize)
{
    BasicPageItem item(nullptr, 1, QSizeF(612, 792), nullptr);
    const double f = BasicPageItem::PixelsPerPoint();
    EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 612 * f, 792 * f));
    // The canvas is four pixels larger each way than the page, which leaves a strip that must stay
    // black and so shows painting outside the bounds.
    const QSize size(qRound(612 * f) + 4, qRound(792 * f) + 4);
    QImage canvas(size, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    item.paint(&painter, nullptr, nullptr);
    painter.end();
    EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::white));
    // This is the last pixel the page covers in full. With a fractional page size the next one
    // would be covered only in part, and its colour would depend on the edge.
    EXPECT_EQ(canvas.pixelColor(int(612 * f) - 1, int(792 * f) - 1), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(size.width() - 1, size.height() - 1), QColor(Qt::black));
}

TEST_F(BasicPageItemTest, ImageSizesStayUsableForAnySizeAFileGives)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rows reach the limits in different ways: sides that are zero, NaN, infinite or negative,
    // sides too large in themselves, and an ordinary page made too large by the zoom of 400.
    const struct {
        double w, h, zoom;
    } cases[] = {
        {0, 0, 1}, {nan, 792, 1}, {612, inf, 1}, {-5, 10, 1}, {1e6, 1e6, 1}, {1e6, 10, 4}, {612, 792, 400}, {612, 792, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.zoom);
        BasicPageItem item(nullptr, 1, QSizeF(c.w, c.h), nullptr);
        item.setScale(c.zoom);
        // Comparisons with NaN are false, so this also fails if a NaN side gets through.
        EXPECT_GE(item.GetPageSize().width(), 1.0);
        EXPECT_GE(item.GetPageSize().height(), 1.0);
        const QSize s = item.GetImageSize();
        EXPECT_GE(s.width(), 1);
        EXPECT_GE(s.height(), 1);
        EXPECT_LE(s.width(), kMaxPageImageSide);
        EXPECT_LE(s.height(), kMaxPageImageSide);
        // The area is multiplied as double, so it cannot overflow int whatever the side limit is.
        EXPECT_LE(double(s.width()) * s.height(), kMaxPageImagePixels);
    }
    // An ordinary page is not touched by the caps.
    BasicPageItem letter(nullptr, 1, QSizeF(612, 792), nullptr);
    // The image is sized in device pixels, so the screen's ratio comes in here although
    // boundingRect leaves it out.
    const double f = BasicPageItem::PixelsPerPoint() * GetDevicePixelRatio();
    EXPECT_EQ(letter.GetImageSize(), QSize(int(std::floor(612 * f + 0.5)), int(std::floor(792 * f + 0.5))));
}

TEST_F(BasicPageItemTest, CappedSizesKeepTheAspectRatio)
{
    // The third row is held by the side limit: 65534 is halved to 32767, and 100 with it to 50.
    // The fourth is held by the area: both sides shrink by the square root of one half, 10000 to
    // 7071.07, and lose the fraction. The second shows that a side never drops to zero.
    const struct {
        double w, h;
        QSize expected;
    } cases[] = {
        {100, 200, QSize(100, 200)},
        {0.2, 0.3, QSize(1, 1)},
        {65534, 100, QSize(32767, 50)},
        {10000, 10000, QSize(7071, 7071)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(CappedImageSize(c.w, c.h), c.expected);
    }
}

TEST_F(BasicPageItemTest, MoveTopLeftToPlacesARotatedScaledPage)
{
    QGraphicsScene scene;
    for (quint16 rotation : {quint16(0), quint16(90), quint16(180), quint16(270)}) {
        SCOPED_TRACE(rotation);
        // The scene owns the item once it is added and deletes it at the end of the test. Items of
        // earlier turns stay in the scene, which does no harm because each rectangle is read from
        // its own item.
        auto* item = new BasicPageItem(nullptr, 1, QSizeF(300, 100), nullptr);
        scene.addItem(item);
        item->setScale(1.5);
        item->SetRotation(rotation);
        // The move comes last because the box it places depends on the scale and rotation already
        // set.
        item->MoveTopLeftTo(QPointF(20, 30));
        const QRectF r = item->sceneBoundingRect();
        EXPECT_NEAR(r.left(), 20, 1e-6);
        EXPECT_NEAR(r.top(), 30, 1e-6);
        const double f = BasicPageItem::PixelsPerPoint() * 1.5;
        // A quarter turn swaps the sides of the box: 300 x 100 at 90 or 270 degrees is 100 wide
        // and 300 high before scaling.
        const bool sideways = rotation % 180 != 0;
        EXPECT_NEAR(r.width(), (sideways ? 100 : 300) * f, 1e-6);
        EXPECT_NEAR(r.height(), (sideways ? 300 : 100) * f, 1e-6);
    }
}

TEST_F(BasicPageItemTest, PointConversionsRoundTripAndNormalise)
{
    const double f = BasicPageItem::PixelsPerPoint();
    // The rectangle runs backwards from (10, 20) by 4 and 6 points, so its normalised corner is
    // (10 - 4, 20 - 6) = (6, 14) and its size turns positive.
    const RectXUS r = BasicPageItem::PixelsToPointsRect(QRectF(10 * f, 20 * f, -4 * f, -6 * f));
    EXPECT_NEAR(r.x0, 6, 1e-9);
    EXPECT_NEAR(r.y0, 14, 1e-9);
    EXPECT_NEAR(r.Width(), 4, 1e-9);
    EXPECT_NEAR(r.Height(), 6, 1e-9);
    const QRectF back = BasicPageItem::PointsToPixelsRect(r);
    EXPECT_NEAR(back.left(), 6 * f, 1e-9);
    EXPECT_NEAR(back.width(), 4 * f, 1e-9);
    EXPECT_EQ(BasicPageItem::PixelsToPoints(BasicPageItem::PointsToPixels(QPointF(3, 5))), QPointF(3, 5));
    const auto polygons = BasicPageItem::PointsToPixelsPolygons({{QPointF(1, 2)}, {QPointF(3, 4), QPointF(5, 6)}});
    // The count is asserted first because the next line indexes into the result.
    ASSERT_EQ(polygons.size(), 2);
    EXPECT_EQ(polygons[1][1], QPointF(5 * f, 6 * f));
}

TEST_F(BasicPageItemTest, TheSearchOutlineIsOneScreenPixelAtAnyZoom)
{
    // An outline whose width grew with the zoom would be four pixels wide in the second round.
    for (double zoom : {1.0, 4.0}) {
        SCOPED_TRACE(zoom);
        QGraphicsScene scene;
        auto* item = new BasicPageItem(nullptr, 1, QSizeF(60, 60), nullptr);
        scene.addItem(item);
        item->setScale(zoom);
        item->MoveTopLeftTo(QPointF(0, 0));
        // The box spans 10 to 30 in the item's own pixels, so its middle column is 20 at zoom 1
        // and 80 at zoom 4.
        item->SetSearchHighlight(QRectF(10, 10, 20, 20));
        const QRectF sceneRect = item->sceneBoundingRect();
        QImage canvas(sceneRect.size().toSize(), QImage::Format_ARGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        scene.render(&painter, QRectF(QPointF(0, 0), canvas.size()), sceneRect);
        painter.end();
        // Down a column through the box's middle: the outline rows are the
        // ones bluer than the fill.
        const int x = int((10 + 10) * zoom);
        int outline = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            const QColor c = canvas.pixelColor(x, y);
            // Black and white have equal blue and green, so neither is counted. The margin of 5
            // keeps the fill out too.
            if (c.blue() > c.green() + 5) ++outline;
        }
        // Top and bottom edges, each one pixel (antialiasing off).
        EXPECT_EQ(outline, 2);
    }
}

}  // namespace
}  // namespace Tavro::Test

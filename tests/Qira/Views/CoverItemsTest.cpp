// The tools' cover items, the layer item and the tab overlay: the signals a
// press gives, covers that follow the scene, a layer without an image, and
// dialogs centred, replaced and removed only by their own request.

#include <QDialog>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <memory>

#include "Qira/Views/CoverItems.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewOverlay.h"
#include "Widgets/WidgetTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Feeds hand-made mouse events, dialogs and paint calls to the cover items, the image layer and
// the tab overlay, and checks what comes back as signals, geometry and pixels. Send delivers an
// event straight to one item, so stacking and hit testing play no part. The tests share only that
// helper, and each builds its own view, layer or tab. Within a test the steps build on one
// another: covers must be visible before they are pressed, and the overlay goes through one chain
// of dialogs whose sizes and positions depend on the tab's last resize.
class CoverItemsTest : public WidgetTest {
protected:
    // The same point is given as item and scene position, which agree only for an item that sits
    // at the scene's origin without a transformation.
    static void Send(QGraphicsScene& scene, QGraphicsItem* item, QEvent::Type type, QPointF pos)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setPos(pos);
        event.setScenePos(pos);
        event.setButton(Qt::LeftButton);
        // buttons() holds the state after the event, so a press includes the left button and a
        // release no longer does.
        event.setButtons(type == QEvent::GraphicsSceneMousePress ? Qt::LeftButton : Qt::NoButton);
        scene.sendEvent(item, &event);
    }
};

TEST_F(CoverItemsTest, CoversTurnPressesIntoSignalsAndFollowTheScene)
{
    auto* view = MainDocView::Create(nullptr, nullptr, nullptr);
    // The owner also deletes the view when a failed ASSERT leaves the test early.
    std::unique_ptr<MainDocView> owner(view);
    HandToolCoverItem* hand = view->GetHandToolCoverItem();
    TakeSnapshotCoverItem* snapshot = view->GetTakeSnapshotCoverItem();
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_FALSE(hand->isVisible());
    EXPECT_FALSE(snapshot->isVisible());
    EXPECT_LT(hand->zValue(), 1);
    EXPECT_GT(snapshot->zValue(), 1);

    QGraphicsScene* scene = view->GetGraphicsView()->GetGraphicsScene();
    // The checks follow without any event processing, so the covers have to take the new rectangle
    // while setSceneRect runs.
    scene->setSceneRect(0, 0, 640, 480);
    EXPECT_EQ(hand->boundingRect(), QRectF(0, 0, 640, 480));
    EXPECT_EQ(snapshot->boundingRect(), QRectF(0, 0, 640, 480));

    // QGraphicsItem swallows the events of an invisible item, so without these two calls the
    // presses would give no signal.
    hand->show();
    snapshot->show();
    // The snapshot cover first: a press on the hand cover lets the view
    // go back to its base tool, which hides the snapshot cover.
    QSignalSpy snapped(snapshot, &TakeSnapshotCoverItem::MousePressed);
    Send(*scene, snapshot, QEvent::GraphicsSceneMousePress, QPointF(10.6, 20.4));
    Send(*scene, snapshot, QEvent::GraphicsSceneMouseRelease, QPointF(50, 50));
    ASSERT_EQ(snapped.count(), 1) << "the release gives no signal";
    // Rounded to the nearest whole point: 10.6 gives 11 and 20.4 gives 20. Cutting off the
    // fractions would give (10, 20).
    EXPECT_EQ(snapped.at(0).at(0).toPoint(), QPoint(11, 20));
    EXPECT_EQ(snapshot->cursor().shape(), Qt::CrossCursor);

    QSignalSpy pressed(hand, &HandToolCoverItem::MousePressed);
    QSignalSpy released(hand, &HandToolCoverItem::MouseReleased);
    Send(*scene, hand, QEvent::GraphicsSceneMousePress, QPointF(10.25, 20.75));
    // The cursor is read between press and release, because the release changes it back to the
    // open hand.
    EXPECT_EQ(hand->cursor().shape(), Qt::ClosedHandCursor);
    Send(*scene, hand, QEvent::GraphicsSceneMouseRelease, QPointF(30.5, 40));
    EXPECT_EQ(hand->cursor().shape(), Qt::OpenHandCursor);
    ASSERT_EQ(pressed.count(), 1);
    ASSERT_EQ(released.count(), 1);
    // The hand cover's points keep their fractions, unlike the snapshot cover's.
    EXPECT_EQ(pressed.at(0).at(0).toPointF(), QPointF(10.25, 20.75));
    EXPECT_EQ(released.at(0).at(0).toPointF(), QPointF(30.5, 40));
}

TEST_F(CoverItemsTest, LayerPaintsItsImageScaledAndNothingWithout)
{
    const struct {
        bool withImage;
        QRgb inside;
    } cases[] = {{false, qRgb(255, 255, 255)}, {true, qRgb(0, 0, 255)}};
    for (const auto& c : cases) {
        LayerItem layer;
        // The rectangle runs from (10, 10) up to but not including (50, 30), so (49, 29) is its
        // last pixel and (5, 5) lies outside.
        layer.SetBoundingRect(QRectF(10, 10, 40, 20));
        if (c.withImage) {
            // At 4 by 2 the image has to grow tenfold each way to fill the 40 by 20 rectangle.
            // Drawn unscaled, it would leave the pixel at (30, 20) white.
            QImage image(4, 2, QImage::Format_RGB32);
            image.fill(Qt::blue);
            layer.SetImage(image);
        }
        QImage target(60, 40, QImage::Format_RGB32);
        target.fill(Qt::white);
        QPainter p(&target);
        // No style option and no widget are passed, so paint has to do without both.
        layer.paint(&p, nullptr, nullptr);
        p.end();
        EXPECT_EQ(target.pixel(30, 20), c.inside) << c.withImage;
        EXPECT_EQ(target.pixel(5, 5), qRgb(255, 255, 255)) << "outside the rectangle";
        EXPECT_EQ(target.pixel(49, 29), c.inside) << "the image fills the whole rectangle";
    }
    LayerItem layer;
    EXPECT_FALSE(layer.flags() & QGraphicsItem::ItemIgnoresTransformations);
    layer.SetIgnoresTransformations(true);
    EXPECT_TRUE(layer.flags() & QGraphicsItem::ItemIgnoresTransformations);
}

TEST_F(CoverItemsTest, OverlayCentresReplacesAndRemovesOnlyOnItsDialogsRequest)
{
    QWidget tab;
    tab.resize(400, 300);
    auto* overlay = new MainDocViewOverlay(&tab);
    tab.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(overlay->isVisible()) << "hidden without a dialog";
    EXPECT_EQ(overlay->size(), QSize(400, 300));

    auto* wide = new QDialog;
    wide->setFixedSize(500, 100);
    // Centred by halves of the difference: (400 - 500) / 2 = -50 across and (300 - 100) / 2 = 100
    // down. After the resize to 600 by 500 the same sum gives (50, 200).
    overlay->SetDialog(wide);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(wide->pos(), QPoint(-50, 100)) << "wider than the tab: centred and cut on both sides";

    tab.resize(600, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->size(), QSize(600, 500));
    EXPECT_EQ(wide->pos(), QPoint(50, 200));

    // A second dialog replaces the first, whose later finish changes nothing.
    QPointer<QDialog> first(wide);
    auto* second = new QDialog;
    second->setFixedSize(100, 50);
    overlay->SetDialog(second);
    EXPECT_FALSE(first->isVisible());
    // The replaced dialog is still alive here, since its deletion is only posted, so its signal
    // can be given by hand.
    emit first->finished(0);
    EXPECT_EQ(overlay->GetDialog(), second);
    EXPECT_TRUE(overlay->isVisible());
    // With no event loop running, deferred deletes wait until they are asked for by their event
    // type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "deleted later";

    // A request through another object's signal leaves the dialog.
    QDialog other;
    QObject::connect(&other, &QDialog::finished, overlay, [overlay] { overlay->SetDialog(nullptr); });
    // A connection by name fails at run time if the slot is unknown, hence the check of c. The
    // emission then runs both connections in the order made, and the dialog must survive
    // SetDialog(nullptr) as well as RemoveDialog.
    QMetaObject::Connection c = QObject::connect(&other, SIGNAL(finished(int)), overlay, SLOT(RemoveDialog()));
    ASSERT_TRUE(c);
    emit other.finished(0);
    EXPECT_EQ(overlay->GetDialog(), second) << "a foreign sender removes nothing";
    EXPECT_TRUE(overlay->isVisible());

    second->done(0);
    EXPECT_EQ(overlay->GetDialog(), nullptr);
    EXPECT_FALSE(overlay->isVisible());

    // A dialog its owner deletes without finishing it leaves the tab free.
    auto* third = new QDialog;
    third->setFixedSize(100, 50);
    overlay->SetDialog(third);
    ASSERT_TRUE(overlay->isVisible());
    delete third;
    // Read right after the delete, so the overlay must not hold on to the dead pointer.
    EXPECT_EQ(overlay->GetDialog(), nullptr);
    EXPECT_FALSE(overlay->isVisible());
    // A dialog its owner sized keeps that size; one left unsized takes its
    // contents' size.
    for (const bool sized : {true, false}) {
        auto* laidOut = new QDialog;
        auto* layout = new QVBoxLayout(laidOut);
        layout->addWidget(new QLabel(QStringLiteral("Working...")));
        if (sized) laidOut->resize(350, 120);
        overlay->SetDialog(laidOut);
        const QSize expected = sized ? QSize(350, 120) : laidOut->sizeHint();
        EXPECT_EQ(laidOut->size(), expected) << sized;
        // The tab is still 600 by 500 from the resize above, so the sized dialog lands at (125,
        // 190).
        EXPECT_EQ(laidOut->pos(), QPoint((600 - expected.width()) / 2, (500 - expected.height()) / 2)) << sized;
    }
    // Deleted with the overlay, a dialog sends nothing back to it.
    overlay->SetDialog(new QDialog);
    delete overlay;
}

}  // namespace
}  // namespace Tavro::Test

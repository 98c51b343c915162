// The document views' graphics view: dropped files become one open request,
// the scene follows the viewport's size, and the wheel and keys travel on
// to the widget around it.

#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QSignalSpy>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "Qira/Views/GraphicsView.h"
#include "Widgets/WidgetTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Sends drops, wheel turns, keys and presses to a graphics view inside a plain parent widget and
// checks what the view turns into a signal, what it keeps and what it lets through. Outer stands
// for that parent and counts what arrives. Drop plays a whole drag for the two drop tests, while
// the others show the parent and process events first, so that sizes and visibility are settled
// before they are read.
class GraphicsViewTest : public WidgetTest {};

// The widget around the view: counts the keys and presses that reach it.
class Outer : public QWidget {
public:
    int keys = 0;
    int presses = 0;

protected:
    // Accepting ends the event's way up through the parents, so each key press is counted once and
    // goes no further.
    void keyPressEvent(QKeyEvent* e) override
    {
        ++keys;
        e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        e->accept();
    }
};

// Qt hands a drop to the widget that accepted the drag enter before it, so the enter has to come
// first. Both events are sent at once and not posted, so data may live on the caller's stack.
void Drop(GraphicsView& view, QMimeData& data)
{
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
}

TEST_F(GraphicsViewTest, DroppedFilesBecomeOneRequestInDropOrder)
{
    Outer outer;
    auto* view = new GraphicsView(&outer);
    QSignalSpy spy(view, &GraphicsView::OpenFilesRequested);
    QMimeData data;
    // A name in other scripts (Cyrillic, Greek, Arabic, CJK) comes through whole.
    const QString scripts = QStringLiteral("/tmp/\u041e\u0442\u0447\u0451\u0442 \u03b1\u03c1\u03c7\u03b5\u03af\u03bf "
                                           "\u0645\u0633\u062a\u0646\u062f \u5831\u544a.pdf");
    // The order b before a shows that the list is not sorted. The web address is no local file, so
    // its path comes out empty, but it keeps its place: four addresses give four entries.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b.pdf")), QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf")),
                  QUrl(QStringLiteral("https://example.org/c.pdf")), QUrl::fromLocalFile(scripts)});
    Drop(*view, data);
    ASSERT_EQ(spy.count(), 1);
    const auto files = spy.at(0).at(0).value<FilePathsAndSourceNames>();
    ASSERT_EQ(files.size(), 4);
    EXPECT_EQ(files[0].first, QStringLiteral("/tmp/b.pdf"));
    EXPECT_EQ(files[1].first, QStringLiteral("/tmp/a.pdf"));
    EXPECT_TRUE(files[2].first.isEmpty());
    EXPECT_EQ(files[3].first, scripts);
    for (const auto& f : files) EXPECT_TRUE(f.second.isEmpty());
}

TEST_F(GraphicsViewTest, DroppedTextWithoutAddressesAsksForNothing)
{
    Outer outer;
    auto* view = new GraphicsView(&outer);
    QSignalSpy spy(view, &GraphicsView::OpenFilesRequested);
    QMimeData data;
    // The text looks like a path, but only a list of addresses counts.
    data.setText(QStringLiteral("/tmp/a.pdf"));
    Drop(*view, data);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(GraphicsViewTest, TheSceneHasTheViewportsSizeAndNeverScrolls)
{
    Outer outer;
    auto* layout = new QVBoxLayout(&outer);
    // Without margins the view gets exactly the parent's size, which the size check below relies
    // on.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new GraphicsView(&outer);
    layout->addWidget(view);
    for (const QSize size : {QSize(300, 200), QSize(640, 480), QSize(120, 900)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        outer.resize(size);
        outer.show();
        QCoreApplication::processEvents();
        // The scene rectangle is compared with the view's outer size, so a frame around the
        // viewport would fail here too.
        EXPECT_EQ(view->GetGraphicsScene()->sceneRect(), QRectF(QPointF(0, 0), view->size()));
        EXPECT_EQ(view->size(), size);
        EXPECT_FALSE(view->verticalScrollBar()->isVisible());
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    }
    // Without an index the scene looks through its items one by one and has no tree to keep up
    // when they move.
    EXPECT_EQ(view->GetGraphicsScene()->itemIndexMethod(), QGraphicsScene::NoIndex);
}

TEST_F(GraphicsViewTest, WheelIsLeftForTheParentUnlessAllowedAndKeysAndPressesAlwaysGoOn)
{
    for (const bool wheelEnabled : {false, true}) {
        SCOPED_TRACE(wheelEnabled);
        // A new parent for each pass starts both counters at 0.
        Outer outer;
        auto* view = new GraphicsView(&outer);
        view->resize(200, 200);
        view->SetWheelEnabled(wheelEnabled);
        outer.show();
        QCoreApplication::processEvents();
        // An angle delta of -120 is one notch of a common wheel, turned down.
        QWheelEvent wheel(QPointF(10, 10), QPointF(view->viewport()->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
        // Left unaccepted, a real wheel event travels on to the parent (Qt
        // hands on only spontaneous ones, so the test looks at the flag).
        if (!wheelEnabled) {
            EXPECT_FALSE(wheel.isAccepted());
        }
        QTest::keyClick(view, Qt::Key_Down);
        EXPECT_EQ(outer.keys, 1);
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        EXPECT_EQ(outer.presses, 1);
        // The release ends the press, so no button is left held for the next pass.
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    }
}

}  // namespace
}  // namespace Tavro::Test

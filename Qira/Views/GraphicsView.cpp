/*
 * Hosts the scene at the size of the viewport and decides who gets the input. Mouse and key events
 * go to the base class, and through it to the items, before most of them are marked ignored so
 * that the parent widget gets them as well. Drags are accepted whatever the items say, and a drop
 * becomes a list of paths in a signal.
 */
#include "Qira/Views/GraphicsView.h"

#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QUrl>
#include <QWheelEvent>

#include "Qira/Common/MessagesLogger.h"

namespace Corvane::Qira {

// Without an index nothing has to be updated when items move; in return, finding the items at a
// point goes through all of them.
GraphicsScene::GraphicsScene(QObject* parent) : QGraphicsScene(parent) { setItemIndexMethod(QGraphicsScene::NoIndex); }

void GraphicsScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    // The rollback resets the flag on leaving, also by an exception. The base call delivers the
    // event before it returns, so items see the flag set.
    const QScopedValueRollback<bool> delivering(deliveringDoubleClick, true);
    QGraphicsScene::mouseDoubleClickEvent(event);
}

GraphicsView::GraphicsView(QWidget* parent) : QGraphicsView(parent), graphicsScene(new GraphicsScene(this))
{
    // Lets the type travel through queued connections under this name.
    qRegisterMetaType<FilePathsAndSourceNames>("Corvane::Qira::FilePathsAndSourceNames");
    setScene(graphicsScene);
    setStyleSheet(QStringLiteral("background: transparent"));
    setWindowOpacity(0);
    setFrameStyle(0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::WheelFocus);
    setAcceptDrops(true);
    // Scene coordinates are viewport coordinates.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void GraphicsView::resizeEvent(QResizeEvent* e)
{
    // A changed rectangle makes the scene emit sceneRectChanged, which items covering the scene
    // can follow.
    graphicsScene->setSceneRect(0, 0, e->size().width(), e->size().height());
}

void GraphicsView::wheelEvent(QWheelEvent* e)
{
    if (wheelEnabled)
        QGraphicsView::wheelEvent(e);
    else
        e->ignore();
}

void GraphicsView::mousePressEvent(QMouseEvent* e)
{
    // Ignored before the base call, unlike in the handlers below, so the base call has the last
    // word: a press that an item accepts stays accepted.
    e->ignore();
    QGraphicsView::mousePressEvent(e);
}

void GraphicsView::mouseReleaseEvent(QMouseEvent* e)
{
    QGraphicsView::mouseReleaseEvent(e);
    e->ignore();
}

void GraphicsView::mouseDoubleClickEvent(QMouseEvent* e)
{
    QGraphicsView::mouseDoubleClickEvent(e);
    e->ignore();
}

void GraphicsView::mouseMoveEvent(QMouseEvent* e)
{
    // Stored before delivery, so an item's handler already reads the new position.
    lastPointer = e->pos();
    pointerInside = true;
    QGraphicsView::mouseMoveEvent(e);
    e->ignore();
}

bool GraphicsView::viewportEvent(QEvent* e)
{
    // Leaving clears the flag but keeps the last position.
    if (e->type() == QEvent::Leave) pointerInside = false;
    return QGraphicsView::viewportEvent(e);
}

void GraphicsView::keyPressEvent(QKeyEvent* e)
{
    static constexpr const char* fn = "Corvane::Qira::GraphicsView::keyPressEvent";
    LOG_AT(fn);
    QGraphicsView::keyPressEvent(e);
    qDebug().noquote() << QStringLiteral("ACCEPT");
    e->ignore();
}

void GraphicsView::keyReleaseEvent(QKeyEvent* e)
{
    static constexpr const char* fn = "Corvane::Qira::GraphicsView::keyReleaseEvent";
    LOG_AT(fn);
    QGraphicsView::keyReleaseEvent(e);
    // Unlike a key press, a release ends here.
    e->accept();
}

void GraphicsView::dragEnterEvent(QDragEnterEvent* e)
{
    QGraphicsView::dragEnterEvent(e);
    // The base call ignores a drag that no item takes, so accepting has to follow it, or the drop
    // would not arrive.
    e->acceptProposedAction();
    e->accept();
}

void GraphicsView::dragMoveEvent(QDragMoveEvent* e)
{
    QGraphicsView::dragMoveEvent(e);
    e->acceptProposedAction();
    e->accept();
}

void GraphicsView::dragLeaveEvent(QDragLeaveEvent* e)
{
    QGraphicsView::dragLeaveEvent(e);
    e->accept();
}

void GraphicsView::dropEvent(QDropEvent* e)
{
    if (e->mimeData() != nullptr && e->mimeData()->hasUrls()) {
        FilePathsAndSourceNames files;
        for (const QUrl& url : e->mimeData()->urls()) {
            // A URL that is not a local file keeps its place in the list with an empty path.
            const QString path = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : QString();
            files.append(qMakePair(path, QString()));
        }
        emit OpenFilesRequested(files);
    }
    e->acceptProposedAction();
    e->accept();
    QGraphicsView::dropEvent(e);
}

}  // namespace Corvane::Qira

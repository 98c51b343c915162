#pragma once
// The scene and view of every document view. The view is a transparent,
// frameless window onto a scene as large as itself and never scrolls (the
// document view moves its page items). It passes keys and mouse events on to
// the document view around it, gives the wheel to the items only when
// allowed, and turns dropped files into an open request.

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVector>

namespace Corvane::Qira {

// One open request: (file path, password) pairs.
using FilePathsAndSourceNames = QVector<QPair<QString, QString>>;

class GraphicsScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit GraphicsScene(QObject* parent);

    // True while a double click is delivered. The scene hands a double click
    // to an item other than the one that took the press before as a press:
    // an item that showed under the pointer between the two clicks (the
    // outline of an annotation its first click selected) can tell it so.
    bool IsDeliveringDoubleClick() const { return deliveringDoubleClick; }

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    bool deliveringDoubleClick = false;
};

class GraphicsView : public QGraphicsView {
    Q_OBJECT
public:
    explicit GraphicsView(QWidget* parent);

    GraphicsScene* GetGraphicsScene() const { return graphicsScene; }
    void SetWheelEnabled(bool enabled) { wheelEnabled = enabled; }
    bool IsWheelEnabled() const { return wheelEnabled; }
    // Where the pointer last moved over the viewport (viewport coordinates),
    // and whether it is over the viewport still.
    QPoint GetLastPointerPos() const { return lastPointer; }
    bool IsPointerInside() const { return pointerInside; }

signals:
    void OpenFilesRequested(const Corvane::Qira::FilePathsAndSourceNames& files);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    QPoint lastPointer;
    bool pointerInside = false;
    bool wheelEnabled = false;
    GraphicsScene* graphicsScene;
};

}  // namespace Corvane::Qira

Q_DECLARE_METATYPE(Corvane::Qira::FilePathsAndSourceNames)

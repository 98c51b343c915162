#pragma once
// Scene items of the main view that are not pages. The two cover items lie
// over the whole scene while their tool is active and turn presses into
// signals: the hand tool's below the pages (it gets the presses the pages
// leave), the snapshot tool's above them (it gets every press). A layer item
// groups one kind of item on a page and may paint an image of its own.

#include <QGraphicsObject>
#include <QImage>

namespace Corvane::Qira {

class HandToolCoverItem : public QGraphicsObject {
    Q_OBJECT

public:
    explicit HandToolCoverItem(QGraphicsItem* parent = nullptr);

    QRectF boundingRect() const override { return rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void MousePressed(QPointF pos);
    void MouseReleased(QPointF pos);

public slots:
    void SetBoundingRect(QRectF boundingRect);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QRectF rect;
};

class TakeSnapshotCoverItem : public QGraphicsObject {
    Q_OBJECT

public:
    explicit TakeSnapshotCoverItem(QGraphicsItem* parent = nullptr);

    QRectF boundingRect() const override { return rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    // The press position in whole pixels.
    void MousePressed(QPoint pos);

public slots:
    void SetBoundingRect(QRectF boundingRect);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QRectF rect;
};

class LayerItem : public QGraphicsItem {
public:
    explicit LayerItem(QGraphicsItem* parent = nullptr);

    // The image is drawn scaled into the whole rectangle; a null one paints
    // nothing.
    void SetImage(const QImage& image);
    const QImage& GetImage() const { return image; }
    void SetBoundingRect(const QRectF& boundingRect);
    void SetIgnoresTransformations(bool ignores);

    QRectF boundingRect() const override { return rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF rect;
    QImage image;
};

}  // namespace Corvane::Qira

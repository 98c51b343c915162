#pragma once
// The main view hands its mouse events to one exchangeable handler per tool:
// the hand tool's does nothing (the view pans itself), the area selection's
// forwards to the selection controller, and the snapshot's lets the user
// drag a rectangle on one page and copies that part of the view to the
// clipboard as a 32-bit ARGB image. Positions are the view's scene
// coordinates.

#include <QObject>
#include <QRectF>

#include "Qira/Views/PageRenderingJob.h"

class QMouseEvent;

namespace Corvane::Qira {

class ConversionSelectionController;
class MainDocView;

class AbstractDocViewMouseHandler : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void MousePressEvent(QMouseEvent* event) = 0;
    virtual void MouseMoveEvent(QMouseEvent* event) = 0;
    virtual void MouseReleaseEvent(QMouseEvent* event) = 0;
    virtual void MouseDoubleClickEvent(QMouseEvent* event) = 0;
    virtual void Deactivate() = 0;
};

class NoOpDocViewMouseHandler : public AbstractDocViewMouseHandler {
    Q_OBJECT
public:
    explicit NoOpDocViewMouseHandler(QObject* parent) : AbstractDocViewMouseHandler(parent) {}
    void MousePressEvent(QMouseEvent*) override {}
    void MouseMoveEvent(QMouseEvent*) override {}
    void MouseReleaseEvent(QMouseEvent*) override {}
    void MouseDoubleClickEvent(QMouseEvent*) override {}
    void Deactivate() override {}
};

class ConversionDocViewMouseHandler : public NoOpDocViewMouseHandler {
    Q_OBJECT
public:
    explicit ConversionDocViewMouseHandler(ConversionSelectionController* controller);
    void MousePressEvent(QMouseEvent* event) override;
    void MouseMoveEvent(QMouseEvent* event) override;
    void MouseReleaseEvent(QMouseEvent* event) override;

private:
    ConversionSelectionController* controller;
};

class SnapshotDocViewMouseHandler : public NoOpDocViewMouseHandler {
    Q_OBJECT
public:
    explicit SnapshotDocViewMouseHandler(MainDocView* view);
    void MousePressEvent(QMouseEvent* event) override;
    void MouseMoveEvent(QMouseEvent* event) override;
    void MouseReleaseEvent(QMouseEvent* event) override;

    // The outlined area in scene coordinates (null before a drag met a page).
    QRectF GetRect() const { return rect; }
    quint32 GetPageNo() const { return pageChosen ? pageNo : 0; }

signals:
    void RequestSetInteractionMode(Corvane::Qira::InteractionMode mode);

private:
    void ShowOnPage();
    // The image of the area, clipped to the view; null when empty.
    QImage Grab(const QRectF& area) const;

    MainDocView* view;
    bool pageChosen = false;
    quint32 pageNo = 0;
    QRectF rect;
};

}  // namespace Corvane::Qira

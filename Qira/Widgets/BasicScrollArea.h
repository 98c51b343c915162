#pragma once
// The scroll area of every document view: a transparent viewport and two
// themed bars in a grid. It scrolls nothing itself; the view owns the bars'
// ranges and values. Keys and the wheel become slider actions, Ctrl+wheel
// becomes a zoom request.
//
// Wheel deltas are summed, and a step (or a zoom request) is taken once per
// 120 eighths of a degree, so a touchpad's many small events make one step
// per notch's worth of movement while a notched wheel steps once per event.

#include <QAbstractSlider>
#include <QScrollArea>

#include "Qira/Widgets/ScrollBar.h"

class QGridLayout;
class QKeyEvent;
class QResizeEvent;
class QWheelEvent;

namespace Corvane::Qira {

// The sum of wheel deltas, in eighths of a degree, turned into whole steps.
class WheelAccumulator {
public:
    static constexpr int kStep = 120;
    // Adds a delta; the number of whole steps it completes (positive away
    // from the user). A change of direction starts a fresh sum.
    int Add(int delta);
    void Reset() { sum = 0; }
    int GetRemainder() const { return sum; }

private:
    int sum = 0;
};

class BasicScrollBar : public ScrollBar {
    Q_OBJECT
public:
    BasicScrollBar(Qt::Orientation orientation, QWidget* parent);
    // Ends an arrow or groove press's auto-repeat.
    void StopRepeat() { setRepeatAction(SliderNoAction, 500, 50); }

signals:
    void ScrollBarsValueChanged();
    void RequestZoomIn();
    void RequestZoomOut();

protected:
    bool event(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    WheelAccumulator scrollSum;
    WheelAccumulator zoomSum;
};

class Viewport : public QWidget {
    Q_OBJECT
public:
    explicit Viewport(QWidget* parent);
    void SetScrollBars(BasicScrollBar* vertical, BasicScrollBar* horizontal);
    void SetScrollingEnabled(bool enabled) { scrollingEnabled = enabled; }

protected:
    void wheelEvent(QWheelEvent* e) override;

private:
    bool scrollingEnabled = true;
    BasicScrollBar* verticalBar = nullptr;
    BasicScrollBar* horizontalBar = nullptr;
};

class BasicScrollArea : public QScrollArea, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    BasicScrollArea(bool bordered, QWidget* parent);

    BasicScrollBar* GetScrollBar(Qt::Orientation orientation) const;
    void ShowScrollBar(Qt::Orientation orientation, bool show);
    void SetScrollingEnabled(bool enabled);
    bool IsScrollingEnabled() const { return scrollingEnabled; }
    void StopScrollRepeat();
    void TriggerScrollAction(Qt::Orientation orientation, QAbstractSlider::SliderAction action);
    Viewport* GetViewport() const { return viewportWidget; }
    void SetUITheme(UITheme theme) override;

signals:
    void VerticalScrollBarsValueChanged(int value);
    void HorizontalScrollBarsValueChanged(int value);
    void Resized();
    void RequestZoomIn();
    void RequestZoomOut();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool bordered;
    bool scrollingEnabled = true;
    QGridLayout* grid = nullptr;
    Viewport* viewportWidget = nullptr;
    BasicScrollBar* verticalBar = nullptr;
    BasicScrollBar* horizontalBar = nullptr;
};

}  // namespace Corvane::Qira

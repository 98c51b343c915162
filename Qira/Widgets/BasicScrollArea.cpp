/*
 * Turns wheel and key input into slider actions and zoom requests for an area whose contents are
 * drawn by its owner. A wheel event over the viewport is copied to one bar, which sums the deltas
 * and either steps itself or asks for a zoom. The area passes both bars' zoom requests and the
 * vertical bar's value changes on as its own signals. Keys skip the viewport and act on the bars
 * directly. Only the bars' minimum of 0 is set here.
 */
#include "Qira/Widgets/BasicScrollArea.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QWheelEvent>

namespace Corvane::Qira {

// The remainder is carried between calls and stays below one step in size. With 100 in the sum, a
// delta of 50 gives 150: one step is returned and 30 kept. A delta of -50 then discards those 30,
// returns 0 and leaves -50, so a reversal never has to work off the old direction first.
int WheelAccumulator::Add(int delta)
{
    if (delta == 0) return 0;
    if ((sum > 0 && delta < 0) || (sum < 0 && delta > 0)) sum = 0;
    // Summed in 64 bits: a flood of events cannot overflow.
    const long long total = static_cast<long long>(sum) + delta;
    // Truncation keeps the remainder on the side of the movement: -150 gives -1 step and -30 left.
    // Rounding down would give -2 and +90, which the next negative delta would throw away as a
    // reversal.
    const long long steps = total / kStep;  // truncates towards zero
    sum = static_cast<int>(total - steps * kStep);
    return static_cast<int>(steps);
}

namespace {

// The wheel's vertical delta, or the horizontal one for a sideways wheel.
int WheelDelta(const QWheelEvent& e)
{
    const QPoint d = e.angleDelta();
    return d.y() != 0 ? d.y() : d.x();
}

}  // namespace

BasicScrollBar::BasicScrollBar(Qt::Orientation orientation, QWidget* parent) : ScrollBar(orientation, parent) {}

// Wheel events go straight to the handler because QWidget drops them for a disabled widget.
// Ctrl+wheel therefore still zooms when the bar is disabled; the handler checks isEnabled() itself
// before it scrolls.
bool BasicScrollBar::event(QEvent* e)
{
    if (e->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(e));
        return true;
    }
    return ScrollBar::event(e);
}

void BasicScrollBar::wheelEvent(QWheelEvent* e)
{
    const Qt::KeyboardModifiers modifiers = e->modifiers();
    const int delta = WheelDelta(*e);
    // An exact comparison: Ctrl with any further modifier scrolls instead of zooming. Each branch
    // resets the other's sum, so half a notch of scrolling never counts towards a zoom.
    if (modifiers == Qt::ControlModifier) {
        scrollSum.Reset();
        const int steps = zoomSum.Add(delta);
        // The sign of steps lets at most one of the two loops run: a delta of 240 on an empty sum
        // asks for two zooms in, -240 for two out.
        for (int i = 0; i < steps; ++i) emit RequestZoomIn();
        for (int i = 0; i > steps; --i) emit RequestZoomOut();
    } else if (isEnabled()) {
        zoomSum.Reset();
        const int steps = scrollSum.Add(delta);
        for (int i = 0; i < steps; ++i) triggerAction(SliderSingleStepSub);
        for (int i = 0; i > steps; --i) triggerAction(SliderSingleStepAdd);
    }
    emit ScrollBarsValueChanged();
    e->accept();
}

Viewport::Viewport(QWidget* parent) : QWidget(parent) {}

void Viewport::SetScrollBars(BasicScrollBar* vertical, BasicScrollBar* horizontal)
{
    verticalBar = vertical;
    horizontalBar = horizontal;
}

void Viewport::wheelEvent(QWheelEvent* e)
{
    if (!scrollingEnabled) return;
    const Qt::KeyboardModifiers modifiers = e->modifiers();
    // Ctrl alone reaches the vertical bar, which zooms. Ctrl+Shift reaches the horizontal bar,
    // whose exact test for Ctrl fails, so it scrolls sideways.
    BasicScrollBar* target = (modifiers & Qt::ShiftModifier) ? horizontalBar : verticalBar;
    if (target == nullptr) return;
    e->setAccepted(false);
    // Handed on at once as a fresh, synthetic event.
    QWheelEvent copy(e->position(), e->globalPosition(), e->pixelDelta(), e->angleDelta(), e->buttons(),
                     e->modifiers(), e->phase(), e->inverted(), Qt::MouseEventSynthesizedByApplication);
    // sendEvent returns only after the bar has handled the event, so the copy may live on the
    // stack.
    QApplication::sendEvent(target, &copy);
    e->accept();
}

BasicScrollArea::BasicScrollArea(bool bordered, QWidget* parent) : QScrollArea(parent), bordered(bordered)
{
    grid = new QGridLayout(this);
    verticalBar = new BasicScrollBar(Qt::Vertical, this);
    connect(verticalBar, &BasicScrollBar::RequestZoomIn, this, &BasicScrollArea::RequestZoomIn);
    connect(verticalBar, &BasicScrollBar::RequestZoomOut, this, &BasicScrollArea::RequestZoomOut);
    horizontalBar = new BasicScrollBar(Qt::Horizontal, this);
    connect(horizontalBar, &BasicScrollBar::RequestZoomIn, this, &BasicScrollArea::RequestZoomIn);
    connect(horizontalBar, &BasicScrollBar::RequestZoomOut, this, &BasicScrollArea::RequestZoomOut);
    viewportWidget = new Viewport(this);
    viewportWidget->SetScrollBars(verticalBar, horizontalBar);
    viewportWidget->setStyleSheet(QStringLiteral("QWidget{background-color: transparent;}"));
    // The area's own viewport lies under the grid: the owner's background
    // shows through it.
    viewport()->setAutoFillBackground(false);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->addWidget(viewportWidget, 0, 0);
    grid->addWidget(verticalBar, 0, 1);
    grid->addWidget(horizontalBar, 1, 0);
    verticalBar->setMinimum(0);
    horizontalBar->setMinimum(0);
    connect(verticalBar, &QScrollBar::valueChanged, this, &BasicScrollArea::VerticalScrollBarsValueChanged);
    BasicScrollArea::SetUITheme(CurrentUITheme());
}

BasicScrollBar* BasicScrollArea::GetScrollBar(Qt::Orientation orientation) const
{
    return orientation == Qt::Vertical ? verticalBar : horizontalBar;
}

void BasicScrollArea::ShowScrollBar(Qt::Orientation orientation, bool show)
{
    GetScrollBar(orientation)->setVisible(show);
}

// The two flags must change together: the area's own gates the keys, the viewport's gates the
// wheel. TriggerScrollAction heeds neither.
void BasicScrollArea::SetScrollingEnabled(bool enabled)
{
    scrollingEnabled = enabled;
    viewportWidget->SetScrollingEnabled(enabled);
}

void BasicScrollArea::StopScrollRepeat()
{
    verticalBar->StopRepeat();
}

void BasicScrollArea::TriggerScrollAction(Qt::Orientation orientation, QAbstractSlider::SliderAction action)
{
    GetScrollBar(orientation)->triggerAction(action);
}

// The colour and the scaled width are written into the style sheet as text, so it has to be
// rebuilt at each theme change. A borderless area gets no style sheet here.
void BasicScrollArea::SetUITheme(UITheme theme)
{
    if (bordered) {
        setStyleSheet(QStringLiteral("QScrollArea{\tbackground-color: transparent;\tborder: %1px solid ")
                          .arg(UIScaled(1)) +
                      RoleToStyleSheet(theme, kMainWindowBackgroundRole) + QStringLiteral(";}"));
    }
    update();
}

void BasicScrollArea::keyPressEvent(QKeyEvent* e)
{
    // A key held with Ctrl, Alt or Meta belongs to a command (First and Last
    // Page, the tabs): when the command is off or not taken, it scrolls
    // nothing either.
    const bool command = (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    if (scrollingEnabled && !command) {
        // The horizontal bar is asked directly: the area itself may be hidden.
        const bool horizontalShown = !horizontalBar->isHidden();
        switch (e->key()) {
        case Qt::Key_Left:
            if (horizontalShown) horizontalBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Qt::Key_Right:
            if (horizontalShown) horizontalBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case Qt::Key_Up: verticalBar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case Qt::Key_Down: verticalBar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case Qt::Key_PageUp: verticalBar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case Qt::Key_PageDown: verticalBar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        // The start and the end of the document, as in every reader.
        case Qt::Key_Home: verticalBar->triggerAction(QAbstractSlider::SliderToMinimum); break;
        case Qt::Key_End: verticalBar->triggerAction(QAbstractSlider::SliderToMaximum); break;
        default: break;
        }
    }
    // The document view around the area sees every key as well.
    e->ignore();
}

// The base class's handling is not run; the grid, being the area's layout, places the viewport and
// the bars. Resized tells the owner that the space has changed.
void BasicScrollArea::resizeEvent(QResizeEvent* e)
{
    Q_UNUSED(e);
    emit Resized();
}

}  // namespace Corvane::Qira

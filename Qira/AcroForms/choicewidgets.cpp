#include "Qira/AcroForms/choicewidgets.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "Qira/Options/CommonUIOptions.h"

namespace Corvane::Qira {

namespace ComboBoxItem {

void FrontComboBoxTextEditWidget::HideContent()
{
    hideContent = true;
    update();
}

void FrontComboBoxTextEditWidget::ShowContent()
{
    hideContent = false;
    update();
}

void FrontComboBoxTextEditWidget::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    ShowContent();
}

void FrontComboBoxTextEditWidget::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    emit Deactivated();
    HideContent();
}

void FrontComboBoxTextEditWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up) emit SelectionUp();
    if (event->key() == Qt::Key_Down) emit SelectionDown();
    if (!isReadOnly() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) emit EditedCompleted(text());
    QLineEdit::keyPressEvent(event);
}

void FrontComboBoxTextEditWidget::mousePressEvent(QMouseEvent* event)
{
    emit Activated(!isReadOnly());
    QLineEdit::mousePressEvent(event);
}

void FrontComboBoxTextEditWidget::mouseReleaseEvent(QMouseEvent* event)
{
    emit Released();
    QLineEdit::mouseReleaseEvent(event);
}

void FrontComboBoxTextEditWidget::paintEvent(QPaintEvent* event)
{
    // Hidden, the edit leaves the field's picture below it to show (a fill in
    // source mode would clear the scene's pixels under the proxy).
    if (hideContent) {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::transparent);
        return;
    }
    QLineEdit::paintEvent(event);
}

ComboBoxArrowButton::ComboBoxArrowButton(QWidget* parent) : QFrame(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(1);
    setAutoFillBackground(true);
    SetWindowColor(QColor(220, 220, 220));
}

void ComboBoxArrowButton::SetWindowColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::All, QPalette::Window, color);
    setPalette(p);
}

double ComboBoxArrowButton::ArrowSide(double w, double h)
{
    return std::clamp(std::min(w, h) - 2, 0.0, std::max(0.0, UIScaledF(10)));
}

void ComboBoxArrowButton::mousePressEvent(QMouseEvent* event)
{
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Raised);
    SetWindowColor(QColor(210, 210, 210));
    event->accept();
    emit Pressed();
}

void ComboBoxArrowButton::mouseReleaseEvent(QMouseEvent*)
{
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Sunken);
    SetWindowColor(QColor(220, 220, 220));
    emit Released();
}

void ComboBoxArrowButton::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    emit Deactivated();
}

void ComboBoxArrowButton::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double w = width(), h = height();
    const double s = ArrowSide(w, h);
    if (s <= 0) return;
    const double left = w / 2 - s / 2, top = h / 2 - s / 2;
    QPainterPath arrow;
    arrow.moveTo(left, top + s / 5);
    arrow.lineTo(left + s, top + s / 5);
    arrow.lineTo(left + s / 2, top + 4 * s / 5);
    arrow.closeSubpath();
    painter.fillPath(arrow, QBrush(Qt::black));
}

void ListWidget::focusInEvent(QFocusEvent* event)
{
    QListWidget::focusInEvent(event);
    emit Activated();
}

void ListWidget::focusOutEvent(QFocusEvent* event)
{
    QListWidget::focusOutEvent(event);
    emit Deactivated();
}

void ListWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) emit ConfirmSelection(currentItem());
    QListWidget::keyPressEvent(event);
}

void ListWidget::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    QListWidget::mousePressEvent(event);
}

void ListWidget::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    QListWidget::mouseReleaseEvent(event);
}

}  // namespace ComboBoxItem

QColor ChoiceHighlightColor()
{
    QColor c;
    c.setRedF(0.00392);
    c.setGreenF(0.70588);
    c.setBlueF(0.96078);
    return c;
}

ListWidgetItemDelegate::ListWidgetItemDelegate(int indent, const QColor& background, const QColor& text,
                                               const QColor& highlight, const QColor& highlightedText,
                                               QObject* parent)
    : QStyledItemDelegate(parent),
      textIndent(indent),
      backgroundColor(background),
      highlightColor(highlight),
      textColor(text),
      highlightedTextColor(highlightedText),
      hoverColor(highlight)
{
    hoverColor.setAlpha(100);
}

void ListWidgetItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    QRect textRect = o.rect;
    textRect.setLeft(textRect.left() + textIndent);
    if (o.state & QStyle::State_Selected) {
        painter->fillRect(o.rect, highlightColor);
        painter->save();
        painter->setPen(highlightedTextColor);
        painter->setFont(o.font);
        painter->drawText(textRect, int(o.displayAlignment), o.text);
        painter->restore();
        return;
    }
    painter->fillRect(o.rect, (o.state & QStyle::State_MouseOver) ? hoverColor : backgroundColor);
    QPen pen = painter->pen();
    pen.setColor(textColor);
    painter->save();
    painter->setPen(pen);
    painter->setFont(o.font);
    painter->drawText(textRect, int(o.displayAlignment), o.text);
    painter->restore();
}

}  // namespace Corvane::Qira

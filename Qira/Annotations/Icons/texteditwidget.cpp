/*
 * Wraps the press and focus-loss handlers of a text edit with signals, keeping the base handling.
 */
#include "Qira/Annotations/Icons/texteditwidget.h"

#include <QFocusEvent>
#include <QMouseEvent>

namespace Corvane::Qira {

TextEditWidget::TextEditWidget(QWidget* parent) : QTextEdit(parent) {}

void TextEditWidget::mousePressEvent(QMouseEvent* e)
{
    emit Clicked();
    QTextEdit::mousePressEvent(e);
}

void TextEditWidget::focusOutEvent(QFocusEvent* e)
{
    // The base finishes first, so listeners find its handling done.
    QTextEdit::focusOutEvent(e);
    emit FocusOut(e);
    emit LostInputFocus();
}

}  // namespace Corvane::Qira

#pragma once
// The text field of a free text's in-place editing: a text edit that tells
// of a press in it and of losing the keyboard focus, so that its owner can
// end the editing. The free-text item does not edit in place yet; the field
// is ready for it.

#include <QTextEdit>

class QFocusEvent;
class QMouseEvent;

namespace Corvane::Qira {

class TextEditWidget : public QTextEdit {
    Q_OBJECT
public:
    explicit TextEditWidget(QWidget* parent = nullptr);

signals:
    // A mouse press in the field, before the field handles it.
    void Clicked();
    // The field lost the keyboard focus: FocusOut with the event, then
    // LostInputFocus.
    void FocusOut(QFocusEvent* e);
    void LostInputFocus();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

}  // namespace Corvane::Qira

#pragma once
// The small widgets of the choice fields: the combo box's front edit, arrow
// button and drop-down list, and the row painter that gives the rows of
// the drop-down list and of list boxes the field's colours. The widgets only
// report what the user does.

#include <QColor>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QStyledItemDelegate>

namespace Corvane::Qira {

namespace ComboBoxItem {

class FrontComboBoxTextEditWidget : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    bool IsContentHidden() const { return hideContent; }

signals:
    void Activated(bool editable);
    void SelectionUp();
    void SelectionDown();
    void Deactivated();
    void Released();
    void EditedCompleted(QString text);

public slots:
    void HideContent();
    void ShowContent();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool hideContent = true;
};

class ComboBoxArrowButton : public QFrame {
    Q_OBJECT
public:
    explicit ComboBoxArrowButton(QWidget* parent = nullptr);
    // The side of the arrow's square for a button of w x h.
    static double ArrowSide(double w, double h);

signals:
    void Released();
    void Deactivated();
    void Pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetWindowColor(const QColor& color);
};

class ListWidget : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

signals:
    void ConfirmSelection(QListWidgetItem* item);
    void Activated();
    void Deactivated();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace ComboBoxItem

// The selection colour both choice items pass: rgb(1, 180, 245).
QColor ChoiceHighlightColor();

class ListWidgetItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ListWidgetItemDelegate(int textIndent, const QColor& backgroundColor, const QColor& textColor,
                           const QColor& highlightColor, const QColor& highlightedTextColor, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int textIndent;
    QColor backgroundColor, highlightColor, textColor, highlightedTextColor, hoverColor;
};

}  // namespace Corvane::Qira

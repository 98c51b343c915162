#pragma once
// The themed basic controls: one thin class over each standard Qt widget that
// builds its style sheet from the palette roles and scaled lengths of the
// current theme. Button also paints a one-pixel frame that follows hover,
// press, focus and check state.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include "Qira/Widgets/UIThemedWidget.h"

namespace Corvane::Qira {

class Button : public QPushButton, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit Button(const QString& text, QWidget* parent = nullptr, bool outlined = false);
    void SetUITheme(UITheme theme) override;

    // The frame's colour in the button's present state.
    QColor FrameColor() const;
    bool IsOutlined() const { return outlined; }

protected:
    void enterEvent(WidgetEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool outlined;
    bool hovered = false;
    bool pressed = false;
};

// An outlined Button of the dialogs' standard size, 100 x 26 before scaling.
class StandardButton : public Button {
    Q_OBJECT

public:
    explicit StandardButton(const QString& text, QWidget* parent = nullptr);
};

class Label : public QLabel, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit Label(const QString& text, QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;
};

class CheckBox : public QCheckBox, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit CheckBox(const QString& text, QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;
};

class RadioButton : public QRadioButton, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit RadioButton(const QString& text, QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;
};

class LineEdit : public QLineEdit, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit LineEdit(QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;
};

class TextEdit : public QTextEdit, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit TextEdit(QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;
};

// Its pop-up list scrolls with a themed ScrollBar.
class ComboBox : public QComboBox, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit ComboBox(QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;
};

class SpinBox : public QSpinBox, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit SpinBox(QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;
};

class DoubleSpinBox : public QDoubleSpinBox, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit DoubleSpinBox(QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;
};

class GroupBox : public QGroupBox, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit GroupBox(const QString& title, QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;
};

// Draws no sort indicator.
class HeaderView : public QHeaderView, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit HeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;
};

// Themed scroll bars and both headers.
class TableWidget : public QTableWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit TableWidget(QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;
};

// Themed scroll bars; the standard header.
class TreeWidget : public QTreeWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit TreeWidget(QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;
};


// The picture files the check box, combo box and spin boxes name in their
// style sheets (for the current image suffix), in style-sheet order.
QStringList BasicControlImagePaths(UITheme theme);

}  // namespace Corvane::Qira

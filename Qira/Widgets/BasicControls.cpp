/*
 * Gives Qt's standard controls one look by building style sheets from numbered theme colours,
 * scaled sizes and resource images. Constructors apply CurrentUITheme() through SetUITheme, which
 * writes a whole new sheet over the last one, so a theme switch needs that call again on the
 * widgets already built. Selectors name the Qt base classes, which match derived widgets too.
 * Button differs: its sheet styles only the text, while its event handlers keep hover and press
 * flags from which paintEvent draws the frame. The image names used in the sheets are also listed
 * by BasicControlImagePaths, and the two must stay in step.
 */
#include "Qira/Widgets/BasicControls.h"

#include <QAbstractItemView>
#include <QMenu>
#include <QPainter>

#include "Qira/Widgets/ScrollBar.h"

namespace Corvane::Qira {

namespace {

// The name "spin-up-hover" becomes :/Images/OptionsDialog/spin-up-hover, a dot and the current
// image suffix. The name is read as Latin-1 and copied into the result, so callers may pass a
// temporary buffer.
QString OptionsImage(const char* name)
{
    return QStringLiteral(":/Images/OptionsDialog/%1.%2").arg(QLatin1String(name), GetUIImageSuffix());
}

QString Url(const QString& path) { return QStringLiteral("url(%1)").arg(path); }

// The enabled and disabled rules of the input fields.
QString FieldStyle(const char* selector, UITheme theme)
{
    // %2 takes the state part of the selector, empty for the plain rule, and %4 serves as both
    // border width and corner radius. One arg() call fills every marker in a single pass, so a
    // percent sign inside a value is not taken for another marker.
    const QString rule = QStringLiteral("%1%2{background: %3;border: %4 solid %5;border-radius: %4;"
                                        "font-size: %6;color: %7;}");
    const QString border = RoleToStyleSheet(theme, 12);
    const QString sel = QLatin1String(selector);
    // The order counts: :disabled and [readOnly="true"] weigh the same, so for a field that is
    // both, the later read-only rule wins and the text takes role 15, not 14.
    return rule.arg(sel, QString(), RoleToStyleSheet(theme, 10), ScaledPx(1), border, ScaledPx(11),
                    RoleToStyleSheet(theme, 13)) +
           rule.arg(sel, QStringLiteral(":disabled"), RoleToStyleSheet(theme, 11), ScaledPx(1), border, ScaledPx(11),
                    RoleToStyleSheet(theme, 14)) +
           // A read-only field shows its text as a label does, on the window's
           // own background: nothing invites typing.
           rule.arg(sel, QStringLiteral("[readOnly=\"true\"]"), QStringLiteral("transparent"), ScaledPx(1), border,
                    ScaledPx(11), RoleToStyleSheet(theme, 15));
}

QString TextStyle(const char* selector, UITheme theme)
{
    return QStringLiteral("%1{font-size: %2;color: %3;}%1:disabled{font-size: %2;color: %4;}")
        .arg(QLatin1String(selector), ScaledPx(11), RoleToStyleSheet(theme, 15), RoleToStyleSheet(theme, 16));
}

// Pairs a selector, its state included, with the OptionsImage name to show for it. Both pointers
// refer to string literals, so nothing here is owned.
struct ImageRule {
    const char* selector;
    const char* image;
};

// Selectors with two states outweigh plain :unchecked and :checked wherever they stand. Among
// themselves they weigh the same and the later wins, so pressed must follow hover: a box pressed
// with the mouse is hovered as well.
const ImageRule kCheckBoxRules[] = {
    {"QCheckBox::indicator:unchecked", "check-box-off-normal"},
    {"QCheckBox::indicator:unchecked:disabled", "check-box-off-disabled"},
    {"QCheckBox::indicator:unchecked:hover", "check-box-off-hover"},
    {"QCheckBox::indicator:unchecked:pressed", "check-box-off-pressed"},
    {"QCheckBox::indicator:checked", "check-box-on-normal"},
    {"QCheckBox::indicator:checked:disabled", "check-box-on-disabled"},
    {"QCheckBox::indicator:checked:hover", "check-box-on-hover"},
    {"QCheckBox::indicator:checked:pressed", "check-box-on-pressed"},
};

// ComboBox::SetUITheme appends these behind the rule that sets the drop-down's place and size.
// They replace only the image, since style sheet rules merge property by property.
const ImageRule kComboRules[] = {
    {"QComboBox::drop-down", "drop-down-btn-normal"},
    {"QComboBox::drop-down:on", "drop-down-btn-down"},
    {"QComboBox::drop-down:hover", "drop-down-btn-hover"},
    {"QComboBox::drop-down:disabled", "drop-down-btn-disabled"},
};

// Image and state stay apart here because GetThemedImagePath takes the state as an argument, where
// the check box table spells it in the image name. Pressed follows hover for the same reason as
// there.
const struct {
    const char* selector;
    const char* image;
    UIImageState state;
} kRadioRules[] = {
    {"QRadioButton::indicator:unchecked", "Unchecked", UIImageStateNormal},
    {"QRadioButton::indicator:unchecked:hover", "Unchecked", UIImageStateHover},
    {"QRadioButton::indicator:unchecked:pressed", "Unchecked", UIImageStatePressed},
    {"QRadioButton::indicator:unchecked:disabled", "Unchecked", UIImageStateDisabled},
    {"QRadioButton::indicator:checked", "Checked", UIImageStateNormal},
    {"QRadioButton::indicator:checked:hover", "Checked", UIImageStateHover},
    {"QRadioButton::indicator:checked:pressed", "Checked", UIImageStatePressed},
    {"QRadioButton::indicator:checked:disabled", "Checked", UIImageStateDisabled},
};

QString RadioImage(UITheme theme, const char* image, UIImageState state)
{
    return GetThemedImagePath(theme, state,
                              QStringLiteral(":/Images/RadioButton/%1.%2").arg(QLatin1String(image), GetUIImageSuffix()));
}

// The spin boxes' state rules; SpinBox orders them hover, pressed, disabled,
// DoubleSpinBox disabled, hover, pressed (of equal selectors the later wins).
QString SpinStyle(const char* selector, UITheme theme, bool isDouble)
{
    const QString sel = QLatin1String(selector);
    const QString t1 = ScaledPx(1);
    QString s = FieldStyle(selector, theme);
    // An invisible border one scaled pixel wide holds the buttons off the field's right edge and
    // its top or bottom without drawing a line.
    const QString clear = QStringLiteral("%1 solid #00000000").arg(t1);
    // %4 is either a whole declaration with its own semicolon or empty, so the rule stays well
    // formed both ways. The normal image is set here; the state rules further down replace nothing
    // but the image.
    s += QStringLiteral("%1::down-button{subcontrol-origin: padding;subcontrol-position: bottom right;"
                        "image: %2 1;border-bottom: %3;border-right: %3;%4width: %5;height: %6;}")
             .arg(sel, Url(OptionsImage("spin-down-normal")), clear,
                  isDouble ? QStringLiteral("border-top: 0px solid red;") : QString(), ScaledPx(12), ScaledPx(8));
    s += QStringLiteral("%1::up-button{subcontrol-origin: padding;subcontrol-position: top right;"
                        "image: %2 1;border-top: %3;border-right: %3;%4width: %5;height: %6;}")
             .arg(sel, Url(OptionsImage("spin-up-normal")), clear,
                  isDouble ? QStringLiteral("border-bottom: 0px solid red;") : QString(), ScaledPx(12), ScaledPx(8));
    // Both arrays need the same length: the conditional in the loop below then yields an array.
    // With different lengths it would decay to a pointer, which a range-based for cannot walk.
    const char* const singleOrder[] = {"hover", "pressed", "disabled"};
    const char* const doubleOrder[] = {"disabled", "hover", "pressed"};
    // Two buttons by three states give six rules, such as QSpinBox::down-button:hover with
    // spin-down-hover. The toLatin1() temporary lives until the whole statement ends, by which
    // time OptionsImage has copied the name.
    for (const char* button : {"down", "up"})
        for (const char* state : isDouble ? doubleOrder : singleOrder)
            s += QStringLiteral("%1::%2-button:%3{image: %4;}")
                     .arg(sel, QLatin1String(button), QLatin1String(state),
                          Url(OptionsImage(QStringLiteral("spin-%1-%2")
                                               .arg(QLatin1String(button), QLatin1String(state))
                                               .toLatin1()
                                               .constData())));
    return s;
}

}  // namespace

// --- Button -------------------------------------------------------------------

Button::Button(const QString& text, QWidget* parent, bool outlined) : QPushButton(text, parent), outlined(outlined)
{
    // Layouts then place the widget by its full rectangle instead of the smaller one some platform
    // styles report, so scaled sizes come out as set.
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    SetUITheme(CurrentUITheme());
}

// The sheet takes away border and background, so the only frame is the one paintEvent draws
// beneath the text.
void Button::SetUITheme(UITheme theme)
{
    setStyleSheet(QStringLiteral("QPushButton{background: transparent;border: none;font-size: %1;color: %2;}"
                                 "QPushButton:disabled{background: transparent;border: none;font-size: %1;color: %3;}")
                      .arg(ScaledPx(11), RoleToStyleSheet(theme, 15), RoleToStyleSheet(theme, 16)));
}

// The first match wins: disabled, hovered but not pressed, checked or pressed, focused, outlined.
// A checked button under the mouse thus shows role 1, and role 0 once it is pressed or the mouse
// leaves. The theme is read at paint time, not remembered from SetUITheme, so CurrentUITheme() has
// to be switched before the repaint for frame and text to match.
QColor Button::FrameColor() const
{
    const UITheme theme = CurrentUITheme();
    if (!isEnabled()) return outlined ? QColor(128, 128, 128, 102) : QColor(Qt::transparent);
    if (hovered && !pressed) return GetUIColor(theme, 1);
    if (isChecked() || pressed) return GetUIColor(theme, 0);
    if (hasFocus()) return GetUIColor(theme, 1);
    if (outlined) return QColor(128, 128, 128);
    return QColor(Qt::transparent);
}

// The sheet has no hover rule, so the flag and the explicit update() are what make the frame
// change.
void Button::enterEvent(WidgetEnterEvent* event)
{
    hovered = true;
    QPushButton::enterEvent(event);
    update();
}

void Button::leaveEvent(QEvent* event)
{
    hovered = false;
    QPushButton::leaveEvent(event);
    update();
}

// The flag is set for whichever mouse button went down, and before the base call, so a repaint
// during that call already shows the pressed frame. The call goes to QAbstractButton directly,
// passing over QPushButton's own handler.
void Button::mousePressEvent(QMouseEvent* event)
{
    pressed = true;
    QAbstractButton::mousePressEvent(event);
    update();
    // A button with a menu opens it on the pressed signal sent inside the base call. The menu may
    // swallow the release and leave events that would reset the flags, so they are cleared here;
    // otherwise the frame could stay lit after the menu closes.
    if (menu() != nullptr) {
        // The menu took the mouse.
        hovered = false;
        pressed = false;
        update();
    }
}

// Cleared before the base call, which emits clicked(): a slot that opens a dialog then does not
// leave the button drawn as pressed behind it.
void Button::mouseReleaseEvent(QMouseEvent* event)
{
    pressed = false;
    QAbstractButton::mouseReleaseEvent(event);
    update();
}

void Button::paintEvent(QPaintEvent* event)
{
    const QColor frame = FrameColor();
    if (!rect().isEmpty()) {
        // The painter lives in this block so that it has ended before QPushButton::paintEvent
        // opens its own; a widget takes one active painter at a time.
        QPainter painter(this);
        const int w = UIScaled(1);
        QPen pen(frame);
        pen.setWidth(w);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the rectangle's line, so the rectangle shrinks to keep the stroke
        // inside the widget. With w = 1 the insets are 0, 0, -1, -1; with w = 2 they are 1, 1, -1,
        // -1; with w = 3 they are 1, 1, -2, -2.
        painter.drawRect(rect().adjusted(w / 2, w / 2, -((w + 1) / 2), -((w + 1) / 2)));
    }
    // Without text the base painting is skipped altogether, so such a button shows its frame alone
    // and an icon set on it is not drawn here.
    if (!text().isEmpty()) QPushButton::paintEvent(event);
}

StandardButton::StandardButton(const QString& text, QWidget* parent) : Button(text, parent, true)
{
    // Scaled once, at construction: SetUITheme renews the font size but not this size, and a long
    // text does not widen the button.
    setFixedSize(UIScaled(100), UIScaled(26));
}

// --- labels, boxes and fields ------------------------------------------------

Label::Label(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    SetUITheme(CurrentUITheme());
}

void Label::SetUITheme(UITheme theme)
{
    setStyleSheet(QStringLiteral("QLabel{font-size: %1;color: %2;background: transparent;}"
                                 "QLabel:disabled{font-size: %1;color: %3;background: transparent;}")
                      .arg(ScaledPx(11), RoleToStyleSheet(theme, 15), RoleToStyleSheet(theme, 16)));
    update();
}

CheckBox::CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    SetUITheme(CurrentUITheme());
}

// Builds up in layers: text colours from TextStyle, then the indicator's size, then one image rule
// per state from kCheckBoxRules.
void CheckBox::SetUITheme(UITheme theme)
{
    QString s = TextStyle("QCheckBox", theme);
    s += QStringLiteral("QCheckBox::indicator{width: %1;height: %1;border: 0px solid %2;}")
             .arg(ScaledPx(14), RoleToStyleSheet(theme, 12));
    for (const ImageRule& r : kCheckBoxRules)
        s += QStringLiteral("%1{image: %2;}").arg(QLatin1String(r.selector), Url(OptionsImage(r.image)));
    setStyleSheet(s);
    update();
}

RadioButton::RadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    SetUITheme(CurrentUITheme());
}

// Here the theme picks the images as well as the colours, through RadioImage.
void RadioButton::SetUITheme(UITheme theme)
{
    QString s = QStringLiteral("QRadioButton{font-size: %1;color: %2;}QRadioButton:disabled{color: %3;}")
                    .arg(ScaledPx(11), RoleToStyleSheet(theme, 15), RoleToStyleSheet(theme, 16));
    s += QStringLiteral("QRadioButton::indicator{width: %1;height: %1;}").arg(ScaledPx(14));
    for (const auto& r : kRadioRules)
        s += QStringLiteral("%1{image: %2;}").arg(QLatin1String(r.selector), Url(RadioImage(theme, r.image, r.state)));
    setStyleSheet(s);
    update();
}

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setFixedHeight(UIScaled(22));
    SetUITheme(CurrentUITheme());
}

void LineEdit::SetUITheme(UITheme theme)
{
    setStyleSheet(FieldStyle("QLineEdit", theme));
    update();
}

TextEdit::TextEdit(QWidget* parent) : QTextEdit(parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    SetUITheme(CurrentUITheme());
}

void TextEdit::SetUITheme(UITheme theme)
{
    setStyleSheet(FieldStyle("QTextEdit", theme));
    update();
}

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setFixedHeight(UIScaled(22));
    // The popup list is a widget of its own, so it needs its own themed bar. The view takes
    // ownership and deletes the bar it had; a view set later with setView() would not have this
    // one.
    view()->setVerticalScrollBar(new ScrollBar(Qt::Vertical, view()));
    SetUITheme(CurrentUITheme());
}

void ComboBox::SetUITheme(UITheme theme)
{
    const QString border = RoleToStyleSheet(theme, 12);
    const QString rule = QStringLiteral("QComboBox%1{border: %2 solid %3;border-radius: %2;height: %4;font-size: %5;"
                                        "color: %6;background: %7;}");
    QString s = rule.arg(QString(), ScaledPx(1), border, ScaledPx(22), ScaledPx(11), RoleToStyleSheet(theme, 13),
                         RoleToStyleSheet(theme, 10));
    s += rule.arg(QStringLiteral(":disabled"), ScaledPx(1), border, ScaledPx(22), ScaledPx(11),
                  RoleToStyleSheet(theme, 14), RoleToStyleSheet(theme, 11));
    // Text and selected text share %3, so a selected entry keeps its text colour; the zero outline
    // removes the focus rectangle around the current entry.
    s += QStringLiteral("QComboBox QAbstractItemView{border: %1 solid %2;color: %3;background: %4;"
                        "selection-color: %3;outline: 0px;}")
             .arg(ScaledPx(1), border, RoleToStyleSheet(theme, 13), RoleToStyleSheet(theme, 10));
    s += QStringLiteral("QComboBox::drop-down{subcontrol-origin: margin;subcontrol-position: center right;"
                        "margin: %1;height: %2;width: %3;image: %4;}")
             .arg(MarginsToStyleSheet(UIScaled(1), UIScaled(1), UIScaled(1), 0), ScaledPx(20), ScaledPx(16),
                  Url(OptionsImage("drop-down-btn-normal")));
    for (const ImageRule& r : kComboRules)
        s += QStringLiteral("%1{image: %2;}").arg(QLatin1String(r.selector), Url(OptionsImage(r.image)));
    setStyleSheet(s);
    update();
}

SpinBox::SpinBox(QWidget* parent) : QSpinBox(parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setFixedHeight(UIScaled(22));
    SetUITheme(CurrentUITheme());
}

void SpinBox::SetUITheme(UITheme theme)
{
    setStyleSheet(SpinStyle("QSpinBox", theme, false));
    update();
}

DoubleSpinBox::DoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setFixedHeight(UIScaled(22));
    SetUITheme(CurrentUITheme());
}

void DoubleSpinBox::SetUITheme(UITheme theme)
{
    setStyleSheet(SpinStyle("QDoubleSpinBox", theme, true));
    update();
}

GroupBox::GroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    SetUITheme(CurrentUITheme());
}

// The top margin leaves a strip above the frame, and the title is placed from that margin's top
// left corner. At scale 1 the border starts 8 px down, so the 11 px title runs across it, 10 px in
// from the left.
void GroupBox::SetUITheme(UITheme theme)
{
    setStyleSheet(QStringLiteral("QGroupBox{font-size: %1;background: %2;border: %3 solid %4;margin-top: %5;"
                                 "border-radius: %6;}"
                                 "QGroupBox::title{subcontrol-origin: margin;subcontrol-position: top left;"
                                 "left: %7;color: %8;}")
                      .arg(ScaledPx(11), RoleToStyleSheet(theme, 7), ScaledPx(1), RoleToStyleSheet(theme, 19),
                           ScaledPx(8), ScaledPx(2), ScaledPx(10), RoleToStyleSheet(theme, 15)));
    update();
}

HeaderView::HeaderView(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent)
{
    SetUITheme(CurrentUITheme());
}

// Sections draw only their right and bottom borders, so neighbours share a single line instead of
// doubling it. Both arrow images are none, which hides the sort indicator.
void HeaderView::SetUITheme(UITheme theme)
{
    const QString panel = RoleToStyleSheet(theme, 7);
    const QString text = RoleToStyleSheet(theme, 15);
    setStyleSheet(QStringLiteral("QHeaderView{background: %1;font-size: %2;color: %3;}"
                                 "QHeaderView::down-arrow{image: none;}QHeaderView::up-arrow{image: none;}"
                                 "QHeaderView::section{border-top: 0px transparent;border-left: 0px transparent;"
                                 "border-right: %4 solid %5;border-bottom: %4 solid %5;background: %1;"
                                 "font-size: %2;color: %3;}")
                      .arg(panel, ScaledPx(11), text, ScaledPx(1), RoleToStyleSheet(theme, 12)));
    update();
}

TableWidget::TableWidget(QWidget* parent) : QTableWidget(parent)
{
    // The table takes ownership of the bars and headers and drops its former ones. The new headers
    // start from QHeaderView's defaults, where sections are not clickable, so an owner that wants
    // clicks on them has to turn that on.
    setHorizontalScrollBar(new ScrollBar(Qt::Horizontal, this));
    setVerticalScrollBar(new ScrollBar(Qt::Vertical, this));
    setHorizontalHeader(new HeaderView(Qt::Horizontal, this));
    setVerticalHeader(new HeaderView(Qt::Vertical, this));
    SetUITheme(CurrentUITheme());
}

// Restyles the table's own surface only; the headers carry separate sheets and follow a theme
// change through their own SetUITheme.
void TableWidget::SetUITheme(UITheme theme)
{
    setStyleSheet(QStringLiteral("QTableWidget{background: %1;border: %2 solid %3;font-size: %4;color: %5;}")
                      .arg(RoleToStyleSheet(theme, 17), ScaledPx(1), RoleToStyleSheet(theme, 12), ScaledPx(11),
                           RoleToStyleSheet(theme, 15)));
    update();
}

TreeWidget::TreeWidget(QWidget* parent) : QTreeWidget(parent)
{
    setHorizontalScrollBar(new ScrollBar(Qt::Horizontal, this));
    setVerticalScrollBar(new ScrollBar(Qt::Vertical, this));
    SetUITheme(CurrentUITheme());
}

void TreeWidget::SetUITheme(UITheme theme)
{
    setStyleSheet(QStringLiteral("QTreeWidget{background: %1;border: %2 solid %3;font-size: %4;color: %5;}")
                      .arg(RoleToStyleSheet(theme, 7), ScaledPx(1), RoleToStyleSheet(theme, 12), ScaledPx(11),
                           RoleToStyleSheet(theme, 15)));
    update();
}

// Answers bare resource paths, without the url() wrapping: 8 check box, 4 combo, 8 spin and 8
// radio entries, 28 in all. Only the radio paths depend on the theme.
QStringList BasicControlImagePaths(UITheme theme)
{
    QStringList paths;
    for (const ImageRule& r : kCheckBoxRules) paths << OptionsImage(r.image);
    for (const ImageRule& r : kComboRules) paths << OptionsImage(r.image);
    // The spin names are spelled out again here rather than read from a table, so a state added to
    // SpinStyle has to be added to this list too. "normal" is included because SpinStyle uses it
    // in its base rules.
    for (const char* button : {"down", "up"})
        for (const char* state : {"normal", "hover", "pressed", "disabled"})
            paths << OptionsImage(
                QStringLiteral("spin-%1-%2").arg(QLatin1String(button), QLatin1String(state)).toLatin1().constData());
    for (const auto& r : kRadioRules) paths << RadioImage(theme, r.image, r.state);
    return paths;
}

}  // namespace Corvane::Qira

/*
 * Styles the menu and the label through style sheets, and supplies the parts and the default
 * dialog that show progress. Menu and label build their sheet in the constructor and again on a
 * theme change, taking the scaled sizes anew each time. The dots move on a timer that the owner
 * must start, and the percentage needs SetRange before SetValue has an effect. MakeWaitDialog asks
 * one replaceable factory, shared by the whole program, before it falls back to its own dialog.
 */
#include "Qira/Widgets/ProgressWidgets.h"

#include <QTimer>

#include "Qira/Dialogs/ProgressDialogs.h"

namespace Corvane::Qira {

Menu::Menu(QWidget* parent) : QMenu(parent) { SetUITheme(CurrentUITheme()); }

void Menu::SetUITheme(UITheme theme)
{
    const QString sheet = QStringLiteral("QMenu{\tfont-size: %1px;\tbackground-color: ") + RoleToStyleSheet(theme, 7) +
                          QStringLiteral(";\tcolor: ") + RoleToStyleSheet(theme, 15) +
                          QStringLiteral(";\tmargin: %2px;}QMenu::item:selected{\tbackground: rgba(100, 100, 100, 150);}");
    // The first arg fills %1 with the font size, the second %2 with the margin. The colours are in
    // the string by then, so they must bring no percent markers of their own.
    setStyleSheet(sheet.arg(UIScaled(11)).arg(UIScaled(1)));
}

namespace Progress {

Label::Label(QWidget* parent) : QLabel(QString(), parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    SetUITheme(CurrentUITheme());
}

void Label::SetUITheme(UITheme theme)
{
    setStyleSheet(QStringLiteral("QLabel{\tfont-size: %1px;\tcolor: ").arg(UIScaled(11)) +
                  RoleToStyleSheet(theme, 15) + QStringLiteral(";}"));
    update();
}

AnimatedDotsLabel::AnimatedDotsLabel(const QString& text, QWidget* parent)
    : Label(parent), baseText(text), timer(new QTimer(this))
{
    timer->setInterval(250);
    timer->setSingleShot(false);
    connect(timer, &QTimer::timeout, this, &AnimatedDotsLabel::OnTimer);
}

void AnimatedDotsLabel::OnTimer()
{
    // Six ticks, 1.5 seconds, make one round: "Opening ." up to "Opening .....", then plain
    // "Opening".
    dotCount = (dotCount + 1) % 6;
    setText(dotCount == 0 ? baseText : baseText + QLatin1Char(' ') + QString(dotCount, QLatin1Char('.')));
}

void AnimatedDotsLabel::SetBaseText(const QString& text)
{
    // Cuts "Opening..." to "Opening", so the animated dots do not add to written ones; a text of
    // dots alone becomes empty.
    int end = text.size();
    while (end > 0 && text[end - 1] == QLatin1Char('.')) --end;
    baseText = text.left(end);
}

ProgressLabel::ProgressLabel(QWidget* parent) : Label(parent)
{
    setText(QStringLiteral("0%"));
    setAlignment(Qt::AlignTop);
}

void ProgressLabel::SetRange(int minV, int maxV)
{
    minValue = minV;
    maxValue = maxV;
}

void ProgressLabel::SetValue(int value)
{
    // An empty range, which is also the state before SetRange, keeps the old text and avoids a
    // division by zero.
    if (maxValue == minValue) return;
    // In 64 bits: a byte count above 21 million times 100 leaves int.
    const long long percent =
        static_cast<long long>(value) * 100 / (static_cast<long long>(maxValue) - static_cast<long long>(minValue));
    // The division drops the fraction: 2 of 3 shows 66%.
    setText(QString::number(percent) + QLatin1Char('%'));
}

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setAlignment(Qt::AlignCenter);
    setFixedSize(UIScaled(300), UIScaled(10));
    setStyleSheet(QStringLiteral("QProgressBar{border: %1px solid gray;border-radius: %1px;color: black;}"
                                 "QProgressBar::chunk{background-color: rgb(0, 164, 212);}")
                      .arg(UIScaled(1)));
}

StandardButton::StandardButton(const QString& text, QWidget* parent) : Qira::StandardButton(text, parent)
{
    setFixedSize(UIScaled(100), UIScaled(26));
    setFocusPolicy(Qt::NoFocus);
}

CloseButton::CloseButton(QWidget* parent)
    : ImageButton(QStringLiteral(":/Images/MainTabWidget/close.%1").arg(GetUIImageSuffix()), parent)
{
    setFixedSize(UIScaled(14), UIScaled(14));
    setFocusPolicy(Qt::NoFocus);
}

namespace {

WaitDialogFactory& Factory()
{
    // Built on the first call and handed out by reference, so SetWaitDialogFactory can assign to
    // it.
    static WaitDialogFactory factory;
    return factory;
}

}  // namespace

QDialog* MakeWaitDialog(const QString& caption, QWidget* parent)
{
    if (Factory()) return Factory()(caption, parent);
    auto* dialog = new ConversionProgressDialog(caption, true, parent);
    dialog->setWindowTitle(caption);
    return dialog;
}

void SetWaitDialogFactory(WaitDialogFactory factory) { Factory() = std::move(factory); }

}  // namespace Progress
}  // namespace Corvane::Qira

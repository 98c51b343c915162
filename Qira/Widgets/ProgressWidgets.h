#pragma once
// The themed context menu, and the parts progress dialogs are built from: a
// message with animated dots, a percentage, a thin bar, a dialog button and a
// close button; the progress panels of the dialog kit are made of them.

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>

#include <functional>

#include "Qira/Widgets/BasicControls.h"
#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/UIThemedWidget.h"

class QTimer;

namespace Corvane::Qira {

class Menu : public QMenu, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit Menu(QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;
};

namespace Progress {

class Label : public QLabel, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit Label(QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;
};

// The message followed by a blank and one to five dots, one more at every
// tick of its timer (250 ms; the owner starts it), then none again.
class AnimatedDotsLabel : public Label {
    Q_OBJECT

public:
    explicit AnimatedDotsLabel(const QString& text, QWidget* parent = nullptr);
    // Drops the text's trailing dots; shown from the next tick on.
    void SetBaseText(const QString& text);

    QTimer* Timer() const { return timer; }
    const QString& BaseText() const { return baseText; }

public slots:
    void OnTimer();

private:
    QString baseText;
    int dotCount = 0;
    QTimer* timer;
};

// The value as a percentage of the range's width ("75%"); the value is not
// shifted by the range's minimum, as the progress dialogs start at 0.
class ProgressLabel : public Label {
    Q_OBJECT

public:
    explicit ProgressLabel(QWidget* parent = nullptr);

public slots:
    void SetValue(int value);
    void SetRange(int minValue, int maxValue);

private:
    int minValue = 0;
    int maxValue = 0;
};

// 300 x 10 before scaling, without text; the same in both themes.
class ProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit ProgressBar(QWidget* parent = nullptr);
};

// A dialog button of 100 x 26 before scaling that takes no focus.
class StandardButton : public Qira::StandardButton {
    Q_OBJECT

public:
    explicit StandardButton(const QString& text, QWidget* parent = nullptr);
};

// The close picture of the tab widget, 14 x 14 before scaling.
class CloseButton : public ImageButton {
    Q_OBJECT

public:
    explicit CloseButton(QWidget* parent = nullptr);
};

// Makes the progress panel (ConversionProgressDialog, with Cancel) the
// document and reader windows show while a file opens ("Opening...") or work
// runs ("Searching", "Converting"); the caption is its title and first
// message. Replaceable, as the other dialogs are (tests); the caller owns it
// and connects it to its monitor.
using WaitDialogFactory = std::function<QDialog*(const QString& caption, QWidget* parent)>;
QDialog* MakeWaitDialog(const QString& caption, QWidget* parent);
// An empty factory restores the default.
void SetWaitDialogFactory(WaitDialogFactory factory);

}  // namespace Progress
}  // namespace Corvane::Qira

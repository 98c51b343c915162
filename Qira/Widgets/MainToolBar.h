#pragma once
// The row of large captioned buttons across the top of the main window. Each
// button fronts one application action: it shows the action's enabled state,
// triggers it on a click and, for the tools, shows which tool is chosen.
// Separators group the buttons; right of them, after a stretch, sit the
// notification button (once a notification was accepted) and the tool-bar
// advertising banner. The tool bar starts the one notification fetch.

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QToolBar>
#include <QWidget>

#include "Qira/Widgets/LinkLabels.h"
#include "Qira/Widgets/UIThemedWidget.h"

class QAction;
class QEvent;
class QHBoxLayout;
class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

namespace Corvane::Qira {

struct InteractionMode;
class ToolBarAdvertisingBanner;

class MainToolBar : public QToolBar {
    Q_OBJECT

public:
    class ToolButton;
    class SelectableToolButton;
    class Separator;
    class PNReadingThread;
    class PNButton;

    explicit MainToolBar(QWidget* parent = nullptr);

    // Draws the Snapshot button pressed while the view takes a snapshot.
    void UpdateInteractionMode(const InteractionMode& mode);
    // False while the start page is the current tab: shows or hides the
    // banner and starts or stops its rotation.
    void SetAdvertisingBannerActive(bool active);
    bool IsAdvertisingBannerActive() const { return bannerActive; }
    ToolBarAdvertisingBanner* GetAdvertisingBanner() const { return banner; }
    // Null until a notification was accepted.
    PNButton* GetPNButton() const { return pnButton; }
    PNReadingThread* GetPNReadingThread() const { return pnReadingThread; }

    ToolButton* GetOpenButton() const { return openButton; }
    ToolButton* GetSaveButton() const { return saveButton; }
    SelectableToolButton* GetSnapshotButton() const { return snapshotButton; }

public slots:
    // Checks a notification document and shows it when it is accepted.
    void OnPNArrived(const QString& body);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The banner gives way when the buttons need its room.
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateBannerRoom();

    QHBoxLayout* row = nullptr;
    QWidget* buttonBox = nullptr;
    ToolBarAdvertisingBanner* banner = nullptr;
    PNButton* pnButton = nullptr;
    PNReadingThread* pnReadingThread = nullptr;
    ToolButton* openButton = nullptr;
    ToolButton* saveButton = nullptr;
    SelectableToolButton* snapshotButton = nullptr;
    bool bannerActive = false;
};

// A captioned button bound to one action: the icon over the caption, one
// click target for both. An empty transparent widget when the action is null.
class MainToolBar::ToolButton : public QWidget {
    Q_OBJECT

public:
    class Button;
    class Label;

    ToolButton(const QString& caption, QAction* action, const QString& imagePath, QWidget* parent);

    QAction* GetAction() const { return action; }
    Button* GetButton() const { return button; }
    Label* GetLabel() const { return label; }
    bool IsChecked() const { return checked; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(WidgetEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    // Clears the pressed look; true when the release lies inside the button.
    bool EndPress(const QMouseEvent* event);
    // Checks or unchecks a checkable action, then sends its triggered signal.
    void Fire(bool check);
    void SetHovered(bool hovered);

protected slots:
    void OnSetChecked(bool checked);
    void OnActionChanged();

private:
    bool checked = false;
    QPointer<QAction> action;
    Button* button = nullptr;
    Label* label = nullptr;
};

// A tool that, once chosen, stays chosen: a click never unchecks it.
class MainToolBar::SelectableToolButton : public ToolButton {
    Q_OBJECT

public:
    SelectableToolButton(const QString& caption, QAction* action, const QString& imagePath, QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The square icon area; its mouse events go on to the tool button.
class MainToolBar::ToolButton::Button : public QPushButton, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    Button(const QString& imagePath, QWidget* parent);
    ~Button() override;
    void SetUITheme(UITheme theme) override;

    QSize sizeHint() const override;

    bool IsHovered() const { return hovered; }
    bool IsPressed() const { return pressed; }
    void SetHovered(bool value) { hovered = value; }
    void SetPressed(bool value) { pressed = value; }
    // The icon picture; null without an image path.
    ImageLabel* GetImage() const { return image; }
    const QString& HoverImage() const { return hoverImage; }
    const QString& PressedImage() const { return pressedImage; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(WidgetEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool hovered = false;
    bool pressed = false;
    QString hoverImage;
    QString pressedImage;
    ImageLabel* image = nullptr;
};

// The caption under the icon; its mouse events go on to the tool button.
class MainToolBar::ToolButton::Label : public QLabel, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    Label(const QString& text, QWidget* parent);
    void SetUITheme(UITheme theme) override;

    bool IsHovered() const { return hovered; }
    bool IsPressed() const { return pressed; }
    bool IsCheckable() const { return checkable; }
    bool IsChecked() const { return checked; }
    void SetHovered(bool value) { hovered = value; }
    void SetPressed(bool value) { pressed = value; }
    void SetCheckable(bool value) { checkable = value; }
    void SetChecked(bool value) { checked = value; }

signals:
    void clicked(bool checked);
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(WidgetEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered = false;
    bool pressed = false;
    bool checkable = false;
    bool checked = false;
};

class MainToolBar::Separator : public ImageLabel {
    Q_OBJECT

public:
    explicit Separator(QWidget* parent);
};

}  // namespace Corvane::Qira

/*
 * Declares the page as a tree of nested widget classes, in which the outer ones hand on the
 * signals of the inner ones. Each widget is a Qt child of the one that holds it, so the raw
 * pointers here are not deleted by hand, and what the getters return lives no longer than the
 * page. Themed parts implement SetUITheme one by one; the page's own version does not pass the
 * call on to its children.
 */
#pragma once
// The start page of the first tab, centred both ways: the recent files
// (ten rows, a Clear button), the theme buttons and the UI scale slider
// (taking effect at the next start, which an icon says), and the web-content
// banner of the content object "startPage".

#include <QLabel>
#include <QSlider>
#include <QVector>
#include <QWidget>

#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/LinkLabels.h"
#include "Qira/Widgets/UIThemedWidget.h"

class QButtonGroup;
class QVBoxLayout;
class QHBoxLayout;

namespace Corvane::Qira {

class SvgWebViewWidget;

class StartPageWidget : public QWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    // Only declared here and defined further down, because moc does not accept Q_OBJECT in a class
    // written inside another class's body.
    class ContentContainerWidget;

    explicit StartPageWidget(QWidget* parent = nullptr);

    void Maximize();
    void Minimize();
    bool IsMinimized() const { return minimized; }
    ContentContainerWidget* GetContent() const { return content; }
    void SetUITheme(UITheme theme) override;

signals:
    void OpenRecentFile(const QString& path);
    // The type carries its full namespace because moc records it as text, and string-based
    // connections and queued calls look it up by that text.
    void ChangeUITheme(Corvane::Qira::UITheme theme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Hidden while minimized, but never destroyed before the page, so the getter stays valid in
    // both states.
    ContentContainerWidget* content;
    bool minimized = false;
};

// Places the two cells and the banner side by side and relays the cells' signals under the same
// names.
class StartPageWidget::ContentContainerWidget : public QWidget {
    Q_OBJECT
public:
    class Cell;
    class RecentFilesWidget;
    class UserInterfaceWidget;
    class AdvertisingBanner;

    explicit ContentContainerWidget(QWidget* parent);
    RecentFilesWidget* GetRecentFiles() const { return recent; }
    UserInterfaceWidget* GetUserInterface() const { return ui; }
    // Returns the web view inside the banner, not the banner itself. The body is in the source
    // file because AdvertisingBanner is still incomplete at this point.
    SvgWebViewWidget* GetBanner() const;

signals:
    void OpenRecentFile(const QString& path);
    void ChangeUITheme(Corvane::Qira::UITheme theme);

private:
    RecentFilesWidget* recent;
    UserInterfaceWidget* ui;
    AdvertisingBanner* banner;
};

// A titled cell of a fixed width: the title row above a column of content.
class StartPageWidget::ContentContainerWidget::Cell : public QWidget {
    Q_OBJECT
public:
    class HeaderLabel;

    Cell(int width, const QString& title, QWidget* parent);

protected:
    // Open to the derived cells, which add their widgets to these three layouts. They are ready as
    // soon as the Cell constructor has run.
    QVBoxLayout* mainColumn;
    QHBoxLayout* headerRow;
    QVBoxLayout* contentColumn;
};

// Has no SetUITheme: its grey is fixed and serves both themes.
class StartPageWidget::ContentContainerWidget::Cell::HeaderLabel : public QLabel {
    Q_OBJECT
public:
    HeaderLabel(const QString& text, QWidget* parent);
};

class StartPageWidget::ContentContainerWidget::RecentFilesWidget : public Cell {
    Q_OBJECT
public:
    class FileLabel;

    explicit RecentFilesWidget(QWidget* parent);
    // The labels are replaced at each UpdateFileLabels, so fetch them anew after a file has been
    // added.
    const QVector<FileLabel*>& GetRows() const { return rows; }
    ImageCaptionButton* GetClearButton() const { return clear; }

signals:
    void OpenRecentFile(const QString& path);

public slots:
    void UpdateFileLabels();

private:
    void OnCleared();

    ImageCaptionButton* clear;
    // Holds kMaxFiles labels once constructed, including the blank ones; its size does not tell
    // how many files there are.
    QVector<FileLabel*> rows;
};

// Takes one colour role for the resting text and another for the text under the mouse.
class StartPageWidget::ContentContainerWidget::RecentFilesWidget::FileLabel : public FilePathLinkLabel,
                                                                               public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    FileLabel(const QString& path, QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

class StartPageWidget::ContentContainerWidget::UserInterfaceWidget : public Cell {
    Q_OBJECT
public:
    class Label;
    class ThemeLightButton;
    class ThemeDarkButton;
    class ScaleWidget;

    explicit UserInterfaceWidget(QWidget* parent);
    // Defined in the source file: the conversion to the base pointer needs the full button class,
    // which follows below.
    ImageCaptionButton* GetLightButton() const;
    ImageCaptionButton* GetDarkButton() const;
    ScaleWidget* GetScaleWidget() const { return scale; }
    ImageCaptionButton* GetRestartIndicator() const { return restart; }

signals:
    // Comes from a button being checked by a click, not from SetUITheme, which checks silently.
    // That keeps a theme change from triggering itself again.
    void ChangeUITheme(Corvane::Qira::UITheme theme);

private:
    ThemeLightButton* light;
    ThemeDarkButton* dark;
    ScaleWidget* scale;
    // Visible exactly when the restart icon is not, once the scale has changed.
    QWidget* placeholder;
    ImageCaptionButton* restart;
};

// The "Theme:" and "Scale:" captions.
class StartPageWidget::ContentContainerWidget::UserInterfaceWidget::Label : public QLabel,
                                                                            public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    Label(const QString& text, QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

// A new theme only checks the button of that theme, without announcing it
// again (the theme is in force already).
class StartPageWidget::ContentContainerWidget::UserInterfaceWidget::ThemeLightButton
    : public ImageCaptionButton,
      public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    explicit ThemeLightButton(QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

// The counterpart of ThemeLightButton; the two rely on sharing an exclusive group.
class StartPageWidget::ContentContainerWidget::UserInterfaceWidget::ThemeDarkButton
    : public ImageCaptionButton,
      public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    explicit ThemeDarkButton(QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

// Translates between a factor from 1 to the maximum and a whole slider position.
class StartPageWidget::ContentContainerWidget::UserInterfaceWidget::ScaleWidget : public QWidget {
    Q_OBJECT
public:
    class Slider;

    explicit ScaleWidget(QWidget* parent);
    QSlider* GetSlider() const;
    ImageButton* GetMinus() const { return minus; }
    ImageButton* GetPlus() const { return plus; }
    // The position at construction, against which each later one is compared to decide whether a
    // restart is due.
    int GetInitialPosition() const { return initial; }
    // Gives 21 positions, 0 to 20. With a maximum factor of 2 neighbouring positions lie 0.05
    // apart.
    static constexpr int kSteps = 20;

signals:
    void RestartRequired(bool required);

private:
    void OnValueChanged(int value);

    int initial = 0;
    ImageButton* minus;
    Slider* slider;
    ImageButton* plus;
};

// The same look in both themes.
class StartPageWidget::ContentContainerWidget::UserInterfaceWidget::ScaleWidget::Slider
    : public QSlider,
      public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    explicit Slider(QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

// The web-content banner of the content object "startPage", on a
// transparent ground.
class StartPageWidget::ContentContainerWidget::AdvertisingBanner : public QWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    explicit AdvertisingBanner(QWidget* parent);
    SvgWebViewWidget* GetWebView() const { return webView; }
    // Nothing to do here, as the banner has no colours of its own and the web view inside is
    // themed separately.
    void SetUITheme(UITheme) override {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SvgWebViewWidget* webView;
};

}  // namespace Corvane::Qira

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
    class ContentContainerWidget;
    class Cell;
    class RecentFilesWidget;
    class FileLabel;
    class UserInterfaceWidget;
    class ScaleWidget;

    explicit StartPageWidget(QWidget* parent = nullptr);

    void Maximize();
    void Minimize();
    bool IsMinimized() const { return minimized; }
    ContentContainerWidget* GetContent() const { return content; }
    void SetUITheme(UITheme theme) override;

signals:
    void OpenRecentFile(const QString& path);
    void ChangeUITheme(Corvane::Qira::UITheme theme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ContentContainerWidget* content;
    bool minimized = false;
};

class StartPageWidget::Cell : public QWidget {
    Q_OBJECT
public:
    Cell(int width, const QString& title, QWidget* parent);

protected:
    QHBoxLayout* headerRow;
    QVBoxLayout* contentColumn;
    QVBoxLayout* mainColumn;
};

class StartPageWidget::FileLabel : public FilePathLinkLabel, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    FileLabel(const QString& path, QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

class StartPageWidget::RecentFilesWidget : public Cell {
    Q_OBJECT
public:
    explicit RecentFilesWidget(QWidget* parent);
    const QVector<FileLabel*>& GetRows() const { return rows; }
    ImageCaptionButton* GetClearButton() const { return clear; }

signals:
    void OpenRecentFile(const QString& path);

public slots:
    void UpdateFileLabels();

private:
    void OnCleared();

    ImageCaptionButton* clear;
    QVector<FileLabel*> rows;
};

class StartPageWidget::ScaleWidget : public QWidget {
    Q_OBJECT
public:
    explicit ScaleWidget(QWidget* parent);
    QSlider* GetSlider() const { return slider; }
    ImageButton* GetMinus() const { return minus; }
    ImageButton* GetPlus() const { return plus; }
    int GetInitialPosition() const { return initial; }
    static constexpr int kSteps = 20;

signals:
    void RestartRequired(bool required);

private:
    void OnValueChanged(int value);

    int initial = 0;
    ImageButton* minus;
    QSlider* slider;
    ImageButton* plus;
};

class StartPageWidget::UserInterfaceWidget : public Cell, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    explicit UserInterfaceWidget(QWidget* parent);
    ImageCaptionButton* GetLightButton() const { return light; }
    ImageCaptionButton* GetDarkButton() const { return dark; }
    ScaleWidget* GetScaleWidget() const { return scale; }
    ImageCaptionButton* GetRestartIndicator() const { return restart; }
    void SetUITheme(UITheme theme) override;

signals:
    void ChangeUITheme(Corvane::Qira::UITheme theme);

private:
    ImageCaptionButton* light;
    ImageCaptionButton* dark;
    ScaleWidget* scale;
    QWidget* placeholder;
    ImageCaptionButton* restart;
    QVector<QLabel*> captions;
};

class StartPageWidget::ContentContainerWidget : public QWidget {
    Q_OBJECT
public:
    explicit ContentContainerWidget(QWidget* parent);
    RecentFilesWidget* GetRecentFiles() const { return recent; }
    UserInterfaceWidget* GetUserInterface() const { return ui; }
    SvgWebViewWidget* GetBanner() const { return banner; }

signals:
    void OpenRecentFile(const QString& path);
    void ChangeUITheme(Corvane::Qira::UITheme theme);

private:
    RecentFilesWidget* recent;
    UserInterfaceWidget* ui;
    SvgWebViewWidget* banner;
};

}  // namespace Corvane::Qira

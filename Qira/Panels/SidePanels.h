#pragma once
// The two docks beside the document tabs. The left one carries a vertical
// tab bar on its outer edge and a stack of panels (thumbnails, outline,
// attachments); choosing the selected tab again collapses the stack to the
// tab bar, and each document view keeps which panel it showed, how wide and
// whether collapsed. The right one holds the review panels (annotations,
// digital signatures, features) with a tab bar on the right edge; it is
// shown while a document view is current.

#include <QAction>
#include <QDockWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QWidget>

#include "Qira/Panels/SidePanelsState.h"
#include "Qira/Widgets/BasicControls.h"
#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/UIThemedWidget.h"

class QMenu;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace Corvane::Qira {

class AttachmentsPanel;
class PDFAnnotationsPanel;
class ProFeaturesDescriptionPanel;
class BookmarksPanel;
class ImageLabel;
class ConversionDocument;
class LeftSidePanels;
class MainDocView;
class PDFDigitalSignaturesPanel;
class ThumbnailsPanel;
struct InteractionMode;

// The tab icon of a panel from its base path ("...%1"): the pressed or the
// normal picture.
QString SidePanelTabIconPath(const QString& basePath, bool pressed);

class LeftSidePanel : public QWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    class MenuButton : public Button {
    public:
        MenuButton(const QString& title, QWidget* parent);
        QSize sizeHint() const override;
    };
    class CollapseButton : public ImageButton {
    public:
        using ImageButton::ImageButton;
    };

    LeftSidePanel(const QString& title, const QString& tabIconBase, LeftSidePanels* parent);

    QString GetTitle() const { return title; }
    QString GetPressedTabIconPath() const { return pressedIcon; }
    QString GetNormalTabIconPath() const { return normalIcon; }
    void SetUITheme(UITheme theme) override;
    // A null view: no document view is current.
    virtual void SetMainDocView(MainDocView* view) = 0;
    virtual void OnInteractionModeChanged(const InteractionMode&) {}
    // What the panel keeps for a document whose tab is closing goes now.
    virtual void OnDocumentClosing(ConversionDocument*) {}

signals:
    void CollapseClicked();

protected:
    // The header row (menu button, the extra widgets, collapse button).
    void CreateHeader(QMenu* menu, QWidget* extra1 = nullptr, QWidget* extra2 = nullptr, QWidget* extra3 = nullptr,
                      QWidget* extra4 = nullptr);
    void paintEvent(QPaintEvent* event) override;

    QVBoxLayout* mainLayout;

private:
    QString title;
    QString pressedIcon;
    QString normalIcon;
    MenuButton* menuButton = nullptr;
    CollapseButton* collapseButton = nullptr;
};

// The tab bar of either dock: every tab 36 x 48 (scaled), and choosing the
// current tab again is reported as a change to it.
class SidePanelsTabBar : public QTabBar, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    SidePanelsTabBar(bool left, QWidget* parent);
    void SetUITheme(UITheme theme) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QSize tabSizeHint(int index) const override;

private:
    bool left;
};

class SidePanelsTabBarSpacer : public QWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    SidePanelsTabBarSpacer(bool left, QWidget* parent);
    void SetUITheme(UITheme theme) override;

private:
    bool left;
};

class LeftSidePanels : public QDockWidget {
    Q_OBJECT
public:
    // The dock's tab bar and the themed filler under it.
    using TabBar = SidePanelsTabBar;
    using TabBarSpacer = SidePanelsTabBarSpacer;

    static constexpr int kThumbnails = 0;
    static constexpr int kOutline = 1;
    static constexpr int kAttachments = 2;

    explicit LeftSidePanels(QWidget* mainWindow);

    void AddPanel(LeftSidePanel* panel);
    void SetCurrentPanel(int index);
    void SetMainDocView(MainDocView* view);
    void OnInteractionModeChanged(const InteractionMode& mode);
    void OnDocumentClosing(ConversionDocument* document);
    // The current document's attachments changed (an attachment annotation
    // was added or removed); the view passed is not consulted.
    void ReloadAttachments(MainDocView* view);

    ThumbnailsPanel* GetThumbnailsPanel() const { return thumbnails; }
    BookmarksPanel* GetBookmarksPanel() const { return outline; }
    AttachmentsPanel* GetAttachmentsPanel() const { return attachments; }
    SidePanelsTabBar* GetTabBar() const { return tabBar; }
    QStackedWidget* GetPanelStack() const { return stack; }
    const SidePanelsState& GetState() const { return state; }

signals:
    void SetStartPanel();
    void Resize(QSize size);

public slots:
    void SetCurrentStackIndex(int index);
    void OnCollapseClicked();
    void OnSetStartPanel();
    void OnResize(QSize size) { resize(size); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Collapse();
    void ShowCurrentPageInThumbnails();

    bool shownOnce = false;
    SidePanelsTabBar* tabBar;
    TabBarSpacer* spacer;
    QStackedWidget* stack;
    ThumbnailsPanel* thumbnails = nullptr;
    BookmarksPanel* outline = nullptr;
    AttachmentsPanel* attachments = nullptr;
    MainDocView* view = nullptr;
    SidePanelsState state;
};

// Themed: its own style sheets (panel, scroll area, content) follow a theme
// change, so that what it holds is restyled as after a fresh start.
class RightSidePanel : public QWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    // A themed button showing a picture centred in it (none for an empty
    // path); imageWidth and imageHeight are already scaled.
    class ToolButton : public Button {
    public:
        ToolButton(const QString& imagePath, int imageWidth, int imageHeight, QWidget* parent);
        ImageLabel* GetImageLabel() const { return image; }
        // With a picture, the button is sized to hold it with its margins,
        // not to the text hint of a push button (lower than the picture).
        QSize sizeHint() const override;
        QSize minimumSizeHint() const override;

    private:
        ImageLabel* image = nullptr;
    };
    // A ToolButton that follows an action: its enabled state, and its
    // checkable state with the wiring that goes with it (a checkable action
    // and the button check each other; a plain action is triggered by a
    // click).
    class ActionToolButton : public ToolButton {
    public:
        ActionToolButton(QAction* action, const QString& imagePath, int imageWidth, int imageHeight,
                         QWidget* parent);
        QAction* GetAction() const { return action; }
        void OnActionChanged();

    private:
        QPointer<QAction> action;
        QMetaObject::Connection actionChecksButton, buttonChecksAction, clickTriggers;
    };

    RightSidePanel(const QString& title, const QString& tabIconBase, QWidget* parent,
                   Qt::WindowFlags flags = Qt::WindowFlags());

    QString GetTitle() const { return title; }
    QString GetPressedTabIconPath() const { return pressedIcon; }
    QString GetNormalTabIconPath() const { return normalIcon; }
    int GetScrollAreaWidth() const;
    void SetScrollAreaWidth(int width);

    void SetUITheme(UITheme theme) override;
    virtual void SetMainDocView(MainDocView* view) = 0;
    virtual void OnInteractionModeChanged(const InteractionMode& mode) = 0;

protected:
    // Once, at the end of a subclass's constructor.
    void FinishLayout(bool limitHeight, QWidget* first = nullptr, QWidget* second = nullptr);
    void paintEvent(QPaintEvent* event) override;
    QWidget* ContentWidget() const { return content; }
    // Scrolls the panel so that widget (of its content) shows, with the
    // margins (scaled), once the layouts have settled.
    void EnsureWidgetVisibleLater(QWidget* widget, int xMargin, int yMargin);

private:
    QVBoxLayout* mainLayout;
    QScrollArea* scrollArea;
    QWidget* content;
    QString title;
    QString pressedIcon;
    QString normalIcon;
};

class TabbedRightSidePanels : public QWidget {
    Q_OBJECT
public:
    // The column's tab bar and the themed filler under it.
    using TabBar = SidePanelsTabBar;
    using TabBarSpacer = SidePanelsTabBarSpacer;

    explicit TabbedRightSidePanels(QWidget* parent);

    void AddPanel(RightSidePanel* panel);
    void EqualizeWidths();
    int GetPanelsWidth() const;
    virtual void SetMainDocView(MainDocView* view);
    virtual void OnInteractionModeChanged(const InteractionMode& mode);
    SidePanelsTabBar* GetTabBar() const { return tabBar; }
    QStackedWidget* GetPanelStack() const { return stack; }

signals:
    void Shown();
    void Hidden();
    void CurrentTabSet(int index);
    void SetCurrentTab(int index);

protected slots:
    void SetCurrentStackIndex(int index);

protected:
    // Brings the panel forward, never hiding the stack.
    void Activate(QWidget* panel);

private:
    bool toggleOnReselect = true;
    SidePanelsTabBar* tabBar;
    QStackedWidget* stack;
};

class ConversionPanels : public TabbedRightSidePanels {
    Q_OBJECT
public:
    explicit ConversionPanels(QWidget* parent);

    void OnInteractionModeChanged(const InteractionMode& mode) override;
    void ActivateAnnotationsPanel();
    void ActivateDigitalSignaturesPanel();
    PDFAnnotationsPanel* GetAnnotationsPanel() const { return annotations; }
    PDFDigitalSignaturesPanel* GetDigitalSignaturesPanel() const { return signatures; }
    ProFeaturesDescriptionPanel* GetFeaturesPanel() const { return features; }

public slots:
    void OnPDFReviewPanelsActionToggled(bool checked);

private:
    int lastKind = 0;
    PDFAnnotationsPanel* annotations;
    PDFDigitalSignaturesPanel* signatures;
    ProFeaturesDescriptionPanel* features;
};

class RightSidePanels : public QDockWidget {
    Q_OBJECT
public:
    explicit RightSidePanels(QWidget* mainWindow);

    void SetMainDocView(MainDocView* view);
    void OnInteractionModeChanged(const InteractionMode& mode);
    ConversionPanels* GetConversionPanels() const { return panels; }
    PDFAnnotationsPanel* GetPDFAnnotationsPanel() const { return panels->GetAnnotationsPanel(); }
    PDFDigitalSignaturesPanel* GetPDFDigitalSignaturesPanel() const { return panels->GetDigitalSignaturesPanel(); }

public slots:
    void ActivatePDFDigitalSignaturesPanel() { panels->ActivateDigitalSignaturesPanel(); }
    void ActivatePDFAnnotationsPanel() { panels->ActivateAnnotationsPanel(); }

protected slots:
    void OnConversionPanelsShown();
    void OnPanelHidden();

private slots:
    void OnCurrentTabSet(int index);

private:
    ConversionPanels* panels;
};

}  // namespace Corvane::Qira

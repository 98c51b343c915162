#pragma once
// The status bar of the main window: page navigation with the page-number
// entry and the page count, rotation, zoom buttons and the zoom box, the
// four view modes, and the theme button at its right end. It keeps no
// document state: everything it shows comes from the attached view.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStatusBar>
#include <QVector>

#include "Qira/Widgets/BasicControls.h"
#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/LinkLabels.h"
#include "Qira/Widgets/UIThemedWidget.h"

class QAction;
class QButtonGroup;

namespace Corvane::Qira {

class MainDocView;
class SearchTextWidget;
struct Zoom;
struct InteractionMode;

class FooterToolBar : public QStatusBar, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    class Label;
    class PageCountLabel;
    class PageNoLineEdit;
    class Separator;
    class ThemeButton;
    class ZoomComboBox;

    FooterToolBar(QWidget* owner, QWidget* parent = nullptr);

    void SetMainDocView(MainDocView* view);
    void UpdateInteractionMode(const InteractionMode& mode);
    void UpdateViewModeButtons();
    void SetUITheme(UITheme theme) override;

    // The buttons in table order: First, Previous, Next, Last, RotateCW,
    // RotateCCW, ZoomIn, ZoomOut, the four view modes.
    enum ButtonId { First, Previous, Next, Last, RotateCW, RotateCCW, ZoomIn, ZoomOut, SinglePage,
                    SinglePageContinuous, TwoPage, TwoPageContinuous, ButtonCount };
    ImageCaptionButton* GetButton(ButtonId id) const { return buttons[id]; }
    PageNoLineEdit* GetPageNoEdit() const { return pageNo; }
    PageCountLabel* GetPageCountLabel() const { return pageCount; }
    ZoomComboBox* GetZoomBox() const { return zoomBox; }
    ImageCaptionButton* GetThemeButton() const;
    QAction* GetAction(ButtonId id) const;
    SearchTextWidget* GetSearchBox() const { return searchBox; }

signals:
    void Theme();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* owner;
    QPointer<MainDocView> view;
    QVector<ImageCaptionButton*> buttons;
    QVector<QAction*> actions;  // First, Previous, Next, Last, ZoomIn, ZoomOut
    PageNoLineEdit* pageNo = nullptr;
    Label* slash = nullptr;
    PageCountLabel* pageCount = nullptr;
    ZoomComboBox* zoomBox = nullptr;
    QButtonGroup* viewModes = nullptr;
    ThemeButton* themeButton = nullptr;
    QVector<QMetaObject::Connection> viewConnections;
    // Text search.
    SearchTextWidget* searchBox = nullptr;
};

class FooterToolBar::Label : public QLabel, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    Label(const QString& text, QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

class FooterToolBar::PageCountLabel : public Label {
    Q_OBJECT
    // The footer connects the attached view's count to it.
    friend class FooterToolBar;

public:
    explicit PageCountLabel(QWidget* parent) : Label(QString(), parent) {}

protected slots:
    void OnPageCountChanged(quint32 count) { setText(QStringLiteral("%1").arg(count, 0, 10)); }
};

class FooterToolBar::PageNoLineEdit : public QLineEdit, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    PageNoLineEdit(QWidget* parent, QObject* validatorOwner);
    void SetUITheme(UITheme theme) override;
signals:
    void PageNoChanged(quint32 pageNo);
public slots:
    void SetPageNo(quint32 pageNo) { setText(QString::number(pageNo)); }
    void OnReturnPressed();
};

class FooterToolBar::Separator : public ImageLabel {
    Q_OBJECT
public:
    explicit Separator(QWidget* parent);
};

class FooterToolBar::ThemeButton : public ImageCaptionButton, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    explicit ThemeButton(QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

class FooterToolBar::ZoomComboBox : public ComboBox {
    Q_OBJECT
public:
    explicit ZoomComboBox(QWidget* parent);
    void SetMainDocView(MainDocView* view);
    void SetUITheme(UITheme theme) override;

signals:
    void ZoomToScale(qreal scale);

public slots:
    void OnMainDocViewZoomChanged(const Corvane::Qira::Zoom& zoom);

protected slots:
    void OnCurrentIndexChanged();
    void OnReturnPressed();
    // An entry picked in the list: also the entry that is current already,
    // when a typed factor or another control has changed the view's zoom
    // since (the box then applies it again).
    void OnActivated(int index);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The fitting entries and the wheel trigger the application's actions
    // when these drive the box's view, and reach the view directly
    // otherwise (a box on a view that is not the current tab's).
    void Trigger(int id, void (MainDocView::*direct)());
    void Fit(int mode);
    int FindScale(double scale) const;
    // Makes the entry current; one that is current already applies again
    // when the view no longer shows it.
    void ChooseEntry(int index);
    // Whether the view's zoom is the one entry index stands for.
    bool ViewShowsEntry(int index) const;

    QPointer<MainDocView> view;
    // From a Return in the line edit to the end of its handling.
    bool returnTyped = false;
    QString actualSize;
    QString fitPage;
    QString fitWidth;
};

}  // namespace Corvane::Qira

#pragma once
// Combo boxes and list boxes on the page. Rows and texts the program puts
// into the widgets are set with their signals blocked, so that only the
// user's own changes leave as requests.

#include <QPointer>

#include "Qira/AcroForms/acroformfielditem.h"
#include "Qira/AcroForms/choicewidgets.h"

namespace Corvane::Qira {

class ListFormFieldMainViewItem : public MainViewAcroFormFieldItem {
    Q_OBJECT
public:
    // The list over the field's pictures: it paints nothing until it has the
    // keyboard focus, so that the page shows the field's appearance.
    class ListWidget : public ComboBoxItem::ListWidget {
    public:
        using ComboBoxItem::ListWidget::ListWidget;
        bool IsContentHidden() const { return hideContent; }
        // The rows start this many pixels below the widget's top edge.
        void SetTopMargin(int pixels) { setViewportMargins(0, pixels, 0, 0); }

    protected:
        void focusInEvent(QFocusEvent* event) override;
        void focusOutEvent(QFocusEvent* event) override;
        void paintEvent(QPaintEvent* event) override;

    private:
        bool hideContent = true;
    };

    ListFormFieldMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field, BasicPageItem* pageItem,
                              QObject* parent = nullptr);
    ~ListFormFieldMainViewItem() override;
    void UpdateGeometry() override;
    void SetPictures(QVector<QImage> pictures) override;
    void UpdateState() override;
    void SetActive(bool active) override;
    void SetEnabled(bool enabled) override;
    void UpdateProperties() override;
    ListWidget* GetListWidget() const { return listWidget; }

signals:
    void SelectionChanged(Corvane::Qira::ListBoxAcroFormPtr listBoxAcroForm, QVector<int> selection);

public slots:
    void ActivateWidget();
    void DeactivateWidget();
    void OnCurrentItemChanged();
    // The field's font, text colour and background colour on the list.
    void UpdateWidgetFont();
    void UpdateWidgetTextColor();
    void UpdateWidgetBackgroundColor();

public:
    void UpdateTextColor() override;
    void UpdateBackgroundColor() override;
    void UpdateFont() override;

private:
    // The field's options as rows and its selection as the rows selected.
    // Rows that are the options already stay, with the current row; with
    // keepView they also stay scrolled where they are (a choice of the
    // user's that came back from the document).
    void LoadRows(bool keepView = false);
    // Lays the rows over those the field's look draws: the same top, the
    // same height each, the look's first option in the first row.
    void PlaceRows(bool scroll = true);
    AcroFormFieldBackgroundItem* backgroundItem;
    FormsGraphicsProxyWidget* proxy;
    ListWidget* listWidget;
};

class ComboBoxFormFieldMainViewItem : public MainViewAcroFormFieldItem {
    Q_OBJECT
public:
    ComboBoxFormFieldMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field, BasicPageItem* pageItem,
                                  QObject* parent = nullptr);
    ~ComboBoxFormFieldMainViewItem() override;
    void UpdateGeometry() override;
    void SetPictures(QVector<QImage> pictures) override;
    void UpdateState() override;
    void SetActive(bool active) override;
    void SetEnabled(bool enabled) override;
    void UpdateProperties() override;
    // The typed text of an editable combo box, sent when it differs from the
    // shown value; declined or failed, the value is shown again.
    void CommitEdit() override;

    ComboBoxItem::FrontComboBoxTextEditWidget* GetFrontEdit() const { return frontEdit; }
    ComboBoxItem::ListWidget* GetDropDown() const { return dropDown; }
    ComboBoxItem::ComboBoxArrowButton* GetArrowButton() const { return arrow; }
    AcroFormFieldMainViewComboBoxBackgroundItem* GetBackground() const { return backgroundItem; }
    bool IsDropDownShown() const { return dropProxy != nullptr && dropProxy->isVisible(); }
    void ShowDropDown(bool shown);

signals:
    void SelectionChanged(Corvane::Qira::ComboBoxAcroFormPtr comboBoxAcroForm,
                          Corvane::Qira::ComboBoxSelection selection);

public slots:
    // A release on the arrow button or the front edit.
    void ComboButtonReleased();
    // The front edit lost the focus (queued): unless the item itself moved
    // the focus, the typed text is sent and the editing pass ends.
    void ComboDeactivated();
    // The arrow button lost the focus (queued).
    void ComboButtonDeactivated();
    // A press on the front edit: an editable one takes the typing (the
    // picture goes from under it, the view stops scrolling), a read-only
    // one opens or closes the list.
    void ComboEditFieldPressed(bool editable);
    // A press on the arrow button, or on a read-only front edit: opens or
    // closes the list.
    void ExpandCollapseListView();
    // A click on a row, or Return in the list.
    void OnItemClicked(QListWidgetItem* item);
    // Return in an editable front edit.
    void OnEditingFinished(const QString& text);
    // The drop-down list lost the focus (queued): it closes; unless the
    // front edit took the focus, the editing pass ends as when the edit is
    // left.
    void ListDeactivated();
    // The arrow keys of the front edit: Up asks for the next option, Down
    // for the previous one; past either end nothing is asked.
    void OnSelectionUp();
    void OnSelectionDown();
    // The field's font, text colour and background colour on the widgets.
    void UpdateWidgetFont();
    void UpdateWidgetTextColor();
    void UpdateWidgetBackgroundColor();

public:
    void UpdateTextColor() override;
    void UpdateBackgroundColor() override;
    void UpdateFont() override;

private:
    // Sizes the drop-down list's rows for its font and width; its height.
    int FitDropDownRows(int width);
    void Place();
    void LoadValue();
    // The text the front edit shows for the field's value.
    QString ShownText() const;
    // Whether the front edit holds typing that is not the value's text.
    bool HasTyping() const;
    void CheckPendingEdit() { SetEditPending(HasTyping()); }
    void Request(const ComboBoxSelection& selection);
    // Asks for the option step rows after the chosen one.
    void SelectionStep(int step);
    ComboBoxAcroFormPtr Combo() const { return std::dynamic_pointer_cast<ComboBoxAcroForm>(field); }

    AcroFormFieldMainViewComboBoxBackgroundItem* backgroundItem;
    FormsGraphicsProxyWidget* frontProxy;
    FormsGraphicsProxyWidget* arrowProxy;
    FormsGraphicsProxyWidget* dropProxy;
    ComboBoxItem::FrontComboBoxTextEditWidget* frontEdit;
    ComboBoxItem::ComboBoxArrowButton* arrow;
    ComboBoxItem::ListWidget* dropDown;
    // The item itself moves the focus between its widgets.
    bool interacting = false;
};

// The field on a thumbnail: its pictures only, no input.
class ListFormFieldThumbnailViewItem : public ThumbnailAcroFormFieldItem {
    Q_OBJECT
public:
    using ThumbnailAcroFormFieldItem::ThumbnailAcroFormFieldItem;
};

// The field on a thumbnail: its pictures only, no input.
class ComboBoxFormFieldThumbnailViewItem : public ThumbnailAcroFormFieldItem {
    Q_OBJECT
public:
    using ThumbnailAcroFormFieldItem::ThumbnailAcroFormFieldItem;
};

}  // namespace Corvane::Qira

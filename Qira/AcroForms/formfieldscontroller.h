#pragma once
// The form fields of a document view: one item per shown field of a page,
// made once when the page first shows its picture and owned by the page
// item (so they go with it), drawn again when the page's scale or picture
// size changes. The main view's controller also keeps the active item, walks
// the focus from field to field, receives the items' change requests and
// runs push-button actions. No slot lets an exception out.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVector>

#include <functional>
#include <memory>

#include "Qira/AcroForms/acroformfielditem.h"

namespace Corvane::Qira {

class BasicDocView;
class MainDocView;
class MainWindow;
class PDFAction;
class PDFDigitalSignaturesPanel;
class ThumbnailViewArea;
class UndoCommand;

namespace Model::PDF {
class SubmitAction;
}

using PDFActionPtr = std::shared_ptr<PDFAction>;

class FormFieldsController : public QObject {
    Q_OBJECT
public:
    FormFieldsController(AcroFormFieldItem::ViewKind kind, QObject* parent);

    // The item of the field's kind, appended to the page item's list; null
    // for a null field, an unsupported kind (logged) and a signature field
    // without area.
    AcroFormFieldItem* InsertParticularAcroFormViewItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                                        BasicPageItem* pageItem);
    // The page item showed a new picture: the first time its items are
    // made, later they are drawn again when the scale or size changed.
    void OnPageRendered(BasicPageItem* pageItem);

public slots:
    // Items for the page's fields of positive size that are not hidden,
    // with the pictures given (entry i for field i; missing entries are
    // drawn by the items); a page that has items re-renders them instead.
    void InsertAndRepaintFormFields(quint32 pageNo, const Corvane::Qira::ImageVector& images);

    // The item of each kind, made without a QObject parent: the main view's
    // live items or the thumbnails' pictures.
    virtual AcroFormFieldItem* CreateListBoxItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                                 BasicPageItem* pageItem) = 0;
    virtual AcroFormFieldItem* CreateComboBoxItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                                  BasicPageItem* pageItem) = 0;
    virtual AcroFormFieldItem* CreateTextItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                              BasicPageItem* pageItem) = 0;
    virtual AcroFormFieldItem* CreateRadioButtonItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                                     BasicPageItem* pageItem) = 0;
    virtual AcroFormFieldItem* CreateCheckBoxItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                                  BasicPageItem* pageItem) = 0;
    virtual AcroFormFieldItem* CreatePushButtonItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                                    BasicPageItem* pageItem) = 0;
    virtual AcroFormFieldItem* CreateSignatureItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                                   BasicPageItem* pageItem) = 0;

protected:
    virtual BasicPageItem* PageItemOf(quint32 pageNo) const = 0;
    virtual void ConnectItem(AcroFormFieldItem*, BasicPageItem*) {}
    // The render record of the view's kind.
    std::unique_ptr<AcroFormsRenderJobInfo> NewRenderJobInfo() const;
    void InsertAndRepaint(BasicPageItem* pageItem, const ImageVector& images);

    AcroFormFieldItem::ViewKind kind;
};

class MainViewFormFieldsController : public FormFieldsController {
    Q_OBJECT
public:
    MainViewFormFieldsController(MainWindow* mainWindow, MainDocView* view);
    ~MainViewFormFieldsController() override;

    AcroFormFieldItem* CreateListBoxItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                         BasicPageItem* pageItem) override;
    AcroFormFieldItem* CreateComboBoxItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                          BasicPageItem* pageItem) override;
    AcroFormFieldItem* CreateTextItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                      BasicPageItem* pageItem) override;
    AcroFormFieldItem* CreateRadioButtonItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                             BasicPageItem* pageItem) override;
    AcroFormFieldItem* CreateCheckBoxItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                          BasicPageItem* pageItem) override;
    AcroFormFieldItem* CreatePushButtonItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                            BasicPageItem* pageItem) override;
    AcroFormFieldItem* CreateSignatureItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                           BasicPageItem* pageItem) override;

    AcroFormFieldItem* GetActiveItem() const { return activeItem; }
    // The push button's action that has not reported its end yet, if any.
    PDFAction* GetPendingAction() const { return pendingAction.get(); }
    // The running submission, if any.
    Model::PDF::SubmitAction* GetPendingSubmission() const { return pendingSubmit.get(); }
    // Stops a running submission and waits for its thread (a closing tab).
    void AbortPendingAction();
    // The typing that an item's editor holds, sent as its request (before a
    // save, a close or a tab switch).
    void CommitFocusedEditor();
    // Every item of the loaded pages shows its field's current value again.
    void UpdateAllItems();
    // Tab and Shift+Tab from the active item: the item after it (before it)
    // in page and field order, wrapping round the document, becomes the
    // active one and is scrolled to. False without an active item or while
    // the view is busy.
    bool StepFocus(bool forward);

signals:
    // A change request was carried out (one undo step).
    void FieldChangeRequested(quint32 pageNo, Corvane::Qira::AcroFormPtr field);
    // The push button's action has run or ended (a submission: ended).
    void PushButtonActionEnded(Corvane::Qira::PushButtonAcroFormPtr button);
    // A submission ended: its outcome (SubmitAction::Outcome), the HTTP
    // status when sent, else the refusal's reason or the failure's text.
    void SubmissionEnded(Corvane::Qira::PushButtonAcroFormPtr button, int outcome, int status, QString text);

public slots:
    // The focus walk: the next item in page and field order (page after
    // page, from page 1 again after the last field) becomes the active one;
    // only in the selection mode. One round of the pages without an item
    // ends the walk.
    void SelectNextFormFieldItem();
    void SelectNextFormFieldItem(Corvane::Qira::AcroFormFieldItem* formFieldItem);
    void OnTextBoxFormFieldTextChangeRequested(quint32 pageNo, Corvane::Qira::TextAcroFormPtr textBoxForm,
                                               QString newText);
    void OnListBoxFormFieldTextChangeRequested(quint32 pageNo, Corvane::Qira::ListBoxAcroFormPtr listBoxForm,
                                               QVector<int> selection);
    void OnRadioButtonFormFieldChangeRequested(quint32 pageNo, Corvane::Qira::RadioButtonAcroFormPtr radioButtonForm);
    void OnCheckBoxFormFieldStateChangeRequested(quint32 pageNo, Corvane::Qira::CheckBoxAcroFormPtr checkBoxForm);
    void OnComboBoxFormFieldSelectionChangeRequested(quint32 pageNo, Corvane::Qira::ComboBoxAcroFormPtr comboBoxForm,
                                                     Corvane::Qira::ComboBoxSelection selection);
    void OnPushButtonClickRequested(Corvane::Qira::PushButtonAcroFormPtr pushButtonForm);
    // The push button's action has ended its run: it is let go.
    void OnActionExecutionTerminated(Corvane::Qira::PDFActionPtr pdfActionPtr);
    // An empty field is signed through the view (question, certificate,
    // signing, save); a signed one shows its card in the signatures panel.
    void OnSignatureClicked(const Corvane::Qira::SignatureAcroFormPtr& signature);
    // The signed file was written: the item looks signed, the panel gains
    // the card.
    void OnSignatureFieldSigned(const Corvane::Qira::SignatureAcroFormPtr& signature);
    // A card of the signatures panel was pressed: the field's item becomes
    // the active one (without toggling that card's details again); null
    // deactivates the active item.
    void OnDigitalSignatureFormFieldCardClicked(const Corvane::Qira::SignatureAcroFormPtr& signature);

protected:
    BasicPageItem* PageItemOf(quint32 pageNo) const override;
    void ConnectItem(AcroFormFieldItem* item, BasicPageItem* pageItem) override;

private:
    PDFDigitalSignaturesPanel* SignaturesPanel() const;
    // The items whose editors hold unsent typing; the view's undo stack
    // counts them as a change.
    void SetEditPending(const QObject* item, bool pending);
    QSet<const QObject*> pendingEdits;
    // The card of the pressed field name, while this view is the window's.
    void OnCardPressed(const QString& fieldName);
    // The signatures panel follows the active item: a signature item's card
    // is marked (details toggled unless the card itself was pressed), any
    // other item clears the mark.
    void ShowCardOf(AcroFormFieldItem* item, bool toggleDetails);
    void OnSubmissionEnded(const PushButtonAcroFormPtr& button);
    void Execute(quint32 pageNo, const AcroFormPtr& field, const std::function<UndoCommand*()>& make);

    quint32 currentPage = 1;
    quint32 nextIndex = 0;
    bool cardClick = false;
    QPointer<AcroFormFieldItem> activeItem;
    QPointer<MainDocView> view;
    MainWindow* mainWindow;
    std::shared_ptr<Model::PDF::SubmitAction> pendingSubmit;
    // The push button's action being run, kept until it reports its end.
    PDFActionPtr pendingAction;
};

class ThumbnailFormFieldsController : public FormFieldsController {
    Q_OBJECT
public:
    explicit ThumbnailFormFieldsController(ThumbnailViewArea* view);

    AcroFormFieldItem* CreateListBoxItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                         BasicPageItem* pageItem) override;
    AcroFormFieldItem* CreateComboBoxItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                          BasicPageItem* pageItem) override;
    AcroFormFieldItem* CreateTextItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                      BasicPageItem* pageItem) override;
    AcroFormFieldItem* CreateRadioButtonItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                             BasicPageItem* pageItem) override;
    AcroFormFieldItem* CreateCheckBoxItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                          BasicPageItem* pageItem) override;
    AcroFormFieldItem* CreatePushButtonItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                            BasicPageItem* pageItem) override;
    AcroFormFieldItem* CreateSignatureItem(const QVector<QImage>& pictures, const AcroFormPtr& field,
                                           BasicPageItem* pageItem) override;

protected:
    BasicPageItem* PageItemOf(quint32 pageNo) const override;

private:
    ThumbnailViewArea* view;
};

}  // namespace Corvane::Qira

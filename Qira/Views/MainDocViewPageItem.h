#pragma once
// The page item of the main document view: the plain page item with four
// child layers (annotations, selection, form fields, snapshot), the outline
// of the page's copy selection and of the selection being dragged, the
// snapshot rectangle, and the cursor of the current tool. The annotation
// and form-field layers stay empty until those subsystems come.
//
// The selection outline is made of the highlight rectangles of the page's
// conversion tokens. While the document has no conversion-library view
// there are no tokens: selections are then drawn as they were dragged (a
// whole page as the page).

#include <QPainterPath>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Views/BasicDocView.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/CoverItems.h"
#include "Qira/Wrappers/ConversionDocument.h"

namespace Corvane::Qira {

class AcroFormFieldItem;
class CustomGraphicsPathItem;
class MainDocView;
class LayerItem;
class MainDocViewPageItem;

class MainDocViewPageItemFactory : public AbstractPageItemFactory {
public:
    BasicPageItem* CreatePageItem(std::shared_ptr<ConversionPage> page, quint32 pageNo, QSizeF pageSize,
                                  BasicDocView* view) override;
};

class MainDocViewPageItem : public BasicPageItem {
    Q_OBJECT
public:
    enum LayerType { AnnotationLayer = 0, SelectionLayer = 2, SnapshotLayer = 4 };

    MainDocViewPageItem(std::shared_ptr<ConversionPage> page, quint32 pageNo, QSizeF pageSize, BasicDocView* view);

    void SetInteractionMode(const InteractionMode& mode);
    InteractionMode GetInteractionMode() const { return interactionMode; }
    LayerItem* GetLayer(int type) const;
    LayerItem* GetFormFieldLayer() const override { return formFieldLayer; }

    void SetRenderedImage(const std::shared_ptr<ConversionPage>& page,
                          const std::shared_ptr<PageRenderingJob>& job) override;
    void ResetImage() override;
    // A page image drawn synchronously: shown at once, annotation pictures
    // drawn again.
    void SetPageImage(QImage pageImage);

    // The committed outline and the one being dragged, in item pixels.
    const QPainterPath& GetPageSelectionPath() const { return pageSelectionPath; }
    const QPainterPath& GetInteractiveSelectionPath() const { return interactiveSelectionPath; }
    // What the selection outline item shows.
    QPainterPath GetSelectionOutline() const;
    bool IsSelectionOutlineVisible() const;
    // The rectangle (in points) that a drag over area (item pixels) selects:
    // the bounds of the tokens it touches, or the area itself without tokens.
    QRectF SelectedAreaInPoints(const QRectF& area) const;

signals:
    // The page's form field widgets reach the controllers through these;
    // each carries the page number first.
    void CheckBoxFormFieldStateChangeRequested(quint32 pageNo, Corvane::Qira::CheckBoxAcroFormPtr checkBoxForm);
    void ComboBoxFormFieldSelectionChangeRequested(quint32 pageNo, Corvane::Qira::ComboBoxAcroFormPtr comboBoxForm,
                                                   Corvane::Qira::ComboBoxSelection selection);
    void PushButtonClickRequested(Corvane::Qira::PushButtonAcroFormPtr pushButtonForm);
    void RadioButtonFormFieldStateChangeRequested(quint32 pageNo,
                                                  Corvane::Qira::RadioButtonAcroFormPtr radioButtonForm);
    void ListBoxFormFieldSelectionChangeRequested(quint32 pageNo, Corvane::Qira::ListBoxAcroFormPtr listBoxForm,
                                                  QVector<int> selection);
    void TextBoxFormFieldTextChangeRequested(quint32 pageNo, Corvane::Qira::TextAcroFormPtr textBoxForm,
                                             QString text);
    // A click or drag with an adding tool: the normalised rectangle from the
    // press to the release, in item coordinates.
    void AddAnnotationRequest(quint32 pageNo, QPointF topLeftPoint, QPointF bottomRightPoint);
    // Offered to the content-editing and redaction tools; this item emits
    // none of them.
    void AddNewContentAndRedactRequest(quint32 pageNo, QRectF contentRect);
    void DrawingTokenPlacementRectStarted(quint32 pageNo);
    void PageIsPressed();
    void ConversionSelectionChanged();
    // Relayed from the page's widgets to the view.
    void RequestForFocus();
    void SetScrollingEnabledRequest(bool enable);
    void SetWheelEnabledRequest(bool enable);
    void ClearCachedImages();
    void RenderAndCacheImages();
    void MouseMoved(QPoint shift);
    // A click on a signature field that is not signed yet.
    void OnEmptySignatureClicked(Corvane::Qira::SignatureAcroFormPtr signatureFormField);

public slots:
    void SetSnapshotSelection(QRectF rect);
    QRectF GetSnapshotSelection() const;
    void ClearInteractiveConversionSelection();
    void SetConversionSelectionVisible(bool visible);
    void SetInteractiveConversionSelection(QRectF rect);
    void OnPageConversionSelectionChanged();
    void ClearSelection();
    // Draws the page again at once, under the document lock, and repaints
    // area (item pixels; empty: the whole item).
    void RepaintAreaOnPage(QRectF area = QRectF());
    void OnSignatureClicked(Corvane::Qira::SignatureAcroFormPtr signatureFormField);
    void OnCheckBoxFormFieldStateChangeRequested(Corvane::Qira::CheckBoxAcroFormPtr checkBoxForm);
    void OnComboBoxFormFieldSelectionChangeRequested(Corvane::Qira::ComboBoxAcroFormPtr comboBoxForm,
                                                     Corvane::Qira::ComboBoxSelection selection);
    void OnPushButtonClicked(Corvane::Qira::PushButtonAcroFormPtr pushButtonForm);
    void OnRadioButtonFormFieldStateChangeRequested(Corvane::Qira::RadioButtonAcroFormPtr radioButtonForm);
    void OnListBoxFormFieldSelectionChangeRequested(Corvane::Qira::ListBoxAcroFormPtr listBoxForm,
                                                    QVector<int> selection);
    void OnTextBoxFormFieldTextChangeRequested(Corvane::Qira::TextAcroFormPtr textBoxForm, QString text);
    // Makes the widget item of one field on this page (signature fields
    // only; another kind is logged and gets none) and relays its focus,
    // scrolling and wheel requests through this item.
    Corvane::Qira::AcroFormFieldItem* InsertParticularFormFieldOnPage(Corvane::Qira::AcroFormPtr formField);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    bool HasTokens() const;
    // The page's tokens, fetched when first asked for (and again after every
    // new image).
    const QVector<ConversionToken>& Tokens() const;
    ConversionDocument* Document() const;
    // The highlight rectangles of the tokens whose rectangle meets area
    // (item pixels); area itself without tokens.
    QPainterPath TokensPath(const QRectF& area) const;
    void ShowOutline();
    // The tools that add an annotation over a dragged rectangle.
    bool DrawsPlacementRect() const;
    MainDocView* MainView() const;

    InteractionMode interactionMode{1, 0, 0, 0};
    LayerItem* annotationLayer = nullptr;
    LayerItem* selectionLayer = nullptr;
    LayerItem* formFieldLayer = nullptr;
    LayerItem* snapshotLayer = nullptr;
    QPointF pressPosition;
    QPainterPath pageSelectionPath;
    QPainterPath interactiveSelectionPath;
    CustomGraphicsPathItem* selectionOutline = nullptr;
    mutable QVector<ConversionToken> tokens;
    mutable bool tokensFetched = false;
    CustomGraphicsPathItem* snapshotOutline = nullptr;
};

}  // namespace Corvane::Qira

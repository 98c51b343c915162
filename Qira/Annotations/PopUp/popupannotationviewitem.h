#pragma once
// The note window of a pop-up annotation on its page: a white box framed in
// the pop-up's colour holding the editor of the parent's text and replies.
// The border moves the window, its edges and corners resize it; only the
// dashed outline follows the pointer, kept on the page both ways, and the
// release asks the controller for the move or resize. The window changes
// nothing in the document itself: accepting sends the changed texts.

#include <QMap>
#include <QPair>

#include "Qira/Annotations/PopUp/popupannotation.h"
#include "Qira/Annotations/annotationviewitem.h"

class QGraphicsProxyWidget;

namespace Corvane::Qira {

class AnnotationContentEditorWidget;
class AnnotationReplayWidget;

class PopUpAnnotationViewItemPrediction : public AnnotationViewPrediciton {
    Q_OBJECT
public:
    PopUpAnnotationViewItemPrediction(AnnotationPtr annotation, QGraphicsItem* parent);
    void Resize(double width, double height) override;
    void SetBoundingRect(QRectF rect) override;
    QRectF boundingRect() const override { return rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF rect;
    AnnotationPtr annotation;
};

class PopUpAnnotationViewItem : public AnnotationViewItem {
    Q_OBJECT
public:
    // parentAnnotation: the wrapper the controller holds for the pop-up's
    // parent; without it the window has no editor.
    PopUpAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent,
                            AnnotationPtr parentAnnotation);
    ~PopUpAnnotationViewItem() override;

    void Resize(double width, double height) override;
    void RenderBackgroundImages() override;
    void SetBorderRect(Qira::RectXUS rectXUS) override;
    void UpdateGeometry() override;
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    AnnotationPtr GetParentAnnotation() const { return parentAnnotation; }
    AnnotationContentEditorWidget* GetEditor() const { return editor; }
    // Builds the editor again from the document (after replies came or went,
    // or a text changed).
    void RebuildEditor();
    // Shows the stored texts again (after a text changed).
    void RefreshTexts();
    // The edge bits under a point in item coordinates: 1 left, 2 right,
    // 4 top, 8 bottom.
    int EdgesAt(const QPointF& p) const;
    // The outline's rectangle while a drag runs, in page-item pixels.
    QRectF GetDragRect() const { return dragRect; }
    // The texts the last accept changed, with their annotations (replies
    // share one AnnotationInfo, so the map SaveContent carries cannot name
    // them apart).
    const QVector<QPair<AnnotationPtr, QString>>& GetSavedChanges() const { return savedChanges; }

signals:
    void RequestAddReplay(Corvane::Qira::PopUpAnnotationViewItem* parent, Corvane::Qira::AnnotationPtr invoker);
    void ClosePopUp(Corvane::Qira::AnnotationViewItem* invoker);
    void RemoveReply(Corvane::Qira::AnnotationViewItem* parentPopUp, Corvane::Qira::AnnotationReplayWidget* replay);
    void RemoveReply(Corvane::Qira::AnnotationViewItem* parentPopUp, Corvane::Qira::AnnotationReplayWidget* parentReplay,
                     Corvane::Qira::AnnotationReplayWidget* replay);

public slots:
    void Hide() { setVisible(false); }
    void Show() { setVisible(true); }
    void Update(QRectF rect = QRectF());
    void EmitClosePopUp();
    void EmitAddReplay(Corvane::Qira::AnnotationPtr invoker);
    void EmitDeleteReplay(Corvane::Qira::AnnotationReplayWidget* replay);
    void EmitDeleteReplay(Corvane::Qira::AnnotationReplayWidget* parentReplay, Corvane::Qira::AnnotationReplayWidget* replay);
    void SaveContentData();

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void BuildEditor();
    void FitEditor();
    void ResetOutline();
    void RefreshFromParent();
    QPointF InPage(const QPointF& scenePos) const;

    double scale = 1.0;
    int resizeEdges = 0;
    QPointF pressPoint;
    QRectF pressRect;
    QRectF dragRect;
    QPointF lastPoint;
    int rotation = 0;
    double edgeMargin = 5.0;
    QGraphicsProxyWidget* proxy = nullptr;
    AnnotationContentEditorWidget* editor = nullptr;
    std::shared_ptr<PopUpAnnotation> popUp;
    AnnotationPtr parentAnnotation;
    QVector<QPair<AnnotationPtr, QString>> savedChanges;
};

}  // namespace Corvane::Qira

Q_DECLARE_METATYPE(Corvane::Qira::PopUpAnnotationViewItem*)

#pragma once
// The item of a screen annotation: the area where a rendition would play.
// The page rendering shows its appearance; the item takes the pointer over
// its whole area (grown by half its border and frame), is selected by a
// click and deleted like any other annotation. A click with Alt or Ctrl
// held (as on a link) runs the screen's action through the view's action
// executer, which asks before anything leaves the document. Nothing plays
// inside the page: a rendition action's request to play reaches PlayMedia,
// which does nothing (the executer hands a confirmed clip to the desktop).

#include <QPainterPath>

#include <memory>

#include "Qira/Annotations/Icons/draggedannotationviewitem.h"
#include "Qira/Annotations/markupannotationviewitem.h"

namespace Corvane::Qira {

class PDFAction;
class PDFRenditionAction;

// A screen's outline: its rectangle in a solid blue line of one pixel,
// hidden (a screen is not dragged); a resize keeps its top left corner.
class ScreenAnnotationPrediction : public DraggedAnnotationPrediction {
    Q_OBJECT
public:
    explicit ScreenAnnotationPrediction(QGraphicsItem* parent) : DraggedAnnotationPrediction(parent, Qt::SolidLine) {}
    void Resize(double width, double height) override;
};

class ScreenAnnotationViewItem : public PlainAnnotationViewItem {
    Q_OBJECT
public:
    ScreenAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    ~ScreenAnnotationViewItem() override;

    QPainterPath shape() const override { return shapePath; }
    void UpdateGeometry() override;
    // The screen's action, kept while the item lives (null without one).
    PDFAction* GetAction() const { return action.get(); }
    // The action when it is a rendition, whose request to play reaches
    // PlayMedia; null otherwise.
    PDFRenditionAction* GetRenditionTrigger() const;
    int GetPenWidth() const { return penWidth; }
    // The screen's line colour, which stands in for the annotation colour.
    QColor GetStoredColor() const { return color; }
    int GetBorderStyle() const { return borderStyle; }

public slots:
    void SetPenThickness(double penWidth);
    // Kept with the border style read anew; the page rendering draws them.
    void SetBorderDashPattern(Corvane::Qira::DashPattern dashPattern) override;
    void SetBorderRect(Qira::RectXUS rectInUserSpace) override;
    void SetBorderStyle(Qira::BorderStyle style) { borderStyle = style; }
    void PlayMedia(QString filePath);
    void UpdateShape();
    // Runs the screen's action against the main view (nothing without one).
    void RunAction();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    int penWidth = 0;
    int borderStyle = 0;
    QPainterPath shapePath;
    std::shared_ptr<PDFAction> action;
};

}  // namespace Corvane::Qira

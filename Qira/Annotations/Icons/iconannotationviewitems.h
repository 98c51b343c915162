#pragma once
// Free texts, carets, file attachments, movies and sounds on their page,
// dragged as a whole (free texts with their callout, whose outline shows text box,
// callout and ending). A file attachment opens its file on Alt+click and
// saves it on Alt+Shift+click; both act only after the user's answer, and
// nothing is ever run: the file opens with the desktop's viewer for it, a
// program (by name or content) never.

#include <QPainterPath>

#include "Qira/Annotations/Icons/draggedannotationviewitem.h"
#include "Qira/Annotations/typedannotations.h"

namespace Corvane::Qira {

class FileAttachmentAnnotation;

class FreeTextAnnotationViewItemPrediction : public DraggedAnnotationPrediction {
    Q_OBJECT
public:
    explicit FreeTextAnnotationViewItemPrediction(QGraphicsItem* parent);
    // The text box and callout (parent coordinates) with the ending's style
    // and width, drawn dashed as the annotation's border is. The outline's
    // rectangle becomes their bounds, which a drag keeps on the page.
    void SetShape(const QRectF& textBox, const QVector<QPointF>& callout, int lineEnding, double lineWidth,
                  const Qira::DashPattern& dashPattern = {});
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    QRectF GetTextBox() const { return textBox; }
    QVector<QPointF> GetCallout() const { return callout; }

private:
    QRectF textBox;
    QVector<QPointF> callout;
    int lineEnding = 5;
    double lineWidth = 1;
    Qira::DashPattern dashPattern;
};

// The item keeps its own copy of the callout for the hover test, the
// selection path and the full rectangle; it is set only through
// SetCalloutLine, and only once it holds points. The editing signals and
// slots are declared for in-place editing of the box and the callout; no
// part of the program connects them yet.
class FreeTextAnnotationViewItem : public DraggedAnnotationViewItem {
    Q_OBJECT
public:
    FreeTextAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    QPainterPath shape() const override;

    QVector<QPointF> GetCalloutLine() const { return calloutLine; }
    QPainterPath GetLineEndingPath() const { return lineEndingPath; }
    QPainterPath GetSelectionPath() const { return selectionPath; }
    QRectF GetFullRect() const { return fullRect; }
    int GetCalloutSide() const { return calloutSide; }

    // The closed band of half-width halfWidth around a polyline whose
    // segments are lengthened by extend at both ends; empty for fewer than
    // two distinct points.
    static QPainterPath CalloutBand(const QVector<QPointF>& points, double halfWidth = 3, double extend = 5);
    // The side of box (3 top, 10 right, 12 bottom, 5 left) that the line from
    // the knee of a three-point callout to the box's centre crosses, tested
    // in that order; side when none is crossed. The callout's end point
    // moves to the middle of the side found; another side leaves it.
    static int AttachCalloutEnd(QVector<QPointF>& callout, const QRectF& box, int side);

signals:
    void EditRectChanged(Corvane::Qira::FreeTextAnnotationViewItem* invoker, Corvane::Qira::RectXUS oldBorderRect,
                         Corvane::Qira::RectXUS oldEditAreaRect, QVector<Corvane::Qira::PointXUS> oldCalloutLine,
                         Corvane::Qira::FreeTextAppearanceText oldText, Corvane::Qira::RectXUS newBorderRect,
                         Corvane::Qira::RectXUS newEditAreaRect, QVector<Corvane::Qira::PointXUS> newCalloutLine,
                         Corvane::Qira::FreeTextAppearanceText newText);
    void CalloutPositionChanged(Corvane::Qira::FreeTextAnnotationViewItem* invoker, Corvane::Qira::RectXUS oldBorderRect,
                                QVector<Corvane::Qira::PointXUS> oldCalloutLine, QPainterPath oldLineEnd,
                                Corvane::Qira::RectXUS newBorderRect, QVector<Corvane::Qira::PointXUS> newCalloutLine,
                                QPainterPath newLineEnd);
    void ContentTextChanged(Corvane::Qira::FreeTextAnnotationViewItem* invoker, QString oldText,
                            Corvane::Qira::FreeTextAppearanceText oldApText, QString newText,
                            Corvane::Qira::FreeTextAppearanceText newApText);

protected:
    void ResetPrediction() override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;

private slots:
    void UpdateFocus(QFocusEvent* e);
    // newEditAreaRect in item coordinates.
    void ProcessEditRectPositionChange(QRectF newEditAreaRect);
    void SetCalloutLine(QVector<Corvane::Qira::PointXUS> calloutLine);
    void SetLineEnding(QPainterPath lineEndingPath);

private:
    // The text box in item coordinates.
    QRectF TextBoxInItem() const;
    void RebuildSelection();

    QVector<QPointF> calloutLine;
    QPainterPath lineEndingPath;
    int calloutSide = 0;
    double lineWidth = 1;
    int lineEndingStyle = 5;
    QRectF fullRect;
    QPainterPath selectionPath;
};

// A caret's outline while it is dragged: its rectangle, dashed. It knows
// the caret it stands for.
class CaretAnnotationPrediction : public DraggedAnnotationPrediction {
    Q_OBJECT
public:
    CaretAnnotationPrediction(std::shared_ptr<CaretAnnotation> annotation_, QGraphicsItem* parent)
        : DraggedAnnotationPrediction(parent), annotation(std::move(annotation_))
    {
    }
    const std::shared_ptr<CaretAnnotation>& GetAnnotation() const { return annotation; }

private:
    std::shared_ptr<CaretAnnotation> annotation;
};

class CaretAnnotationViewItem : public DraggedAnnotationViewItem {
    Q_OBJECT
public:
    CaretAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent)
        : DraggedAnnotationViewItem(annotation, pageItem, parent, true,
                                    new CaretAnnotationPrediction(std::dynamic_pointer_cast<CaretAnnotation>(annotation),
                                                                  parent)),
          caret(std::dynamic_pointer_cast<CaretAnnotation>(annotation))
    {
    }
    // Null when the item was made for another kind of annotation.
    const std::shared_ptr<CaretAnnotation>& GetCaretAnnotation() const { return caret; }

private:
    std::shared_ptr<CaretAnnotation> caret;
};

// Movies and sounds: upright icon frames over what the page rendering
// shows, selected by a click and not dragged (a press and a release are
// the plain item's); nothing plays them. Their outlines are dashed
// rectangles, hidden.
class MediaIconViewItem : public DraggedAnnotationViewItem {
    Q_OBJECT
public:
    MediaIconViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent,
                      DraggedAnnotationPrediction* outline = nullptr)
        : DraggedAnnotationViewItem(std::move(annotation), pageItem, parent, true, outline)
    {
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override { AnnotationViewItem::mousePressEvent(event); }
    void mouseMoveEvent(QGraphicsSceneMouseEvent*) override {}
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override { AnnotationViewItem::mouseReleaseEvent(event); }
};

class MovieAnnotationPrediciton : public DraggedAnnotationPrediction {
    Q_OBJECT
public:
    using DraggedAnnotationPrediction::DraggedAnnotationPrediction;
};

class SoundAnnotationPrediciton : public DraggedAnnotationPrediction {
    Q_OBJECT
public:
    using DraggedAnnotationPrediction::DraggedAnnotationPrediction;
};

class MovieAnnotationViewItem : public MediaIconViewItem {
    Q_OBJECT
public:
    MovieAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent)
        : MediaIconViewItem(std::move(annotation), pageItem, parent, new MovieAnnotationPrediciton(parent))
    {
    }
};

class SoundAnnotationViewItem : public MediaIconViewItem {
    Q_OBJECT
public:
    SoundAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent)
        : MediaIconViewItem(std::move(annotation), pageItem, parent, new SoundAnnotationPrediciton(parent))
    {
    }
};

// A file attachment's outline while it is dragged: its rectangle, dashed.
class FileAttachmentAnnotationPrediction : public DraggedAnnotationPrediction {
    Q_OBJECT
public:
    explicit FileAttachmentAnnotationPrediction(QGraphicsItem* parent) : DraggedAnnotationPrediction(parent) {}
};

class FileAttachmentAnnotationViewItem : public DraggedAnnotationViewItem {
    Q_OBJECT
public:
    FileAttachmentAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);

    // After the user's yes, a copy in the private temporary folder (a new
    // file, mode 0600, named "~" and the file's name reduced to a safe bare
    // name)
    // opened with the desktop's viewer. A program is refused and its copy
    // removed; a failure opens nothing. Each ends with a message.
    static void OpenAttachment(FileAttachmentAnnotation& attachment, QWidget* parent);
    // To the path the save dialog gives: a new file beside it that replaces
    // it once complete, so a failure leaves an existing file as it was.
    static void SaveAttachmentAs(FileAttachmentAnnotation& attachment, QWidget* parent);
    // Whether the file at path (named name) is a program: an executable or
    // library, a script, a desktop entry or a file of a program's extension.
    static bool IsProgramFile(const QString& path, const QString& name);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
};

}  // namespace Corvane::Qira

#pragma once
// Free texts, carets, file attachments, movies and sounds on their page,
// dragged as a whole (free texts with their callout, whose outline shows text box,
// callout and ending). A file attachment opens its file on Alt+click and
// saves it on Alt+Shift+click; both act only after the user's answer, and
// nothing is ever run: the file opens with the desktop's viewer for it, a
// program (by name or content) never.

#include "Qira/Annotations/Icons/draggedannotationviewitem.h"

namespace Corvane::Qira {

class FileAttachmentAnnotation;
class FreeTextAnnotation;

class FreeTextAnnotationViewItemPrediction : public DraggedAnnotationPrediction {
    Q_OBJECT
public:
    explicit FreeTextAnnotationViewItemPrediction(QGraphicsItem* parent);
    // The text box and callout (parent coordinates) with the ending's style
    // and width, drawn dashed as the annotation's border is.
    void SetShape(const QRectF& textBox, const QVector<QPointF>& callout, int lineEnding, double lineWidth,
                  const Qira::DashPattern& dashPattern = {});
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF textBox;
    QVector<QPointF> callout;
    int lineEnding = 5;
    double lineWidth = 1;
    Qira::DashPattern dashPattern;
};

class FreeTextAnnotationViewItem : public DraggedAnnotationViewItem {
    Q_OBJECT
public:
    FreeTextAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    QPainterPath shape() const override;

protected:
    void ResetPrediction() override;
};

// A caret's outline while it is dragged: its rectangle, dashed.
class CaretAnnotationPrediction : public DraggedAnnotationPrediction {
    Q_OBJECT
public:
    explicit CaretAnnotationPrediction(QGraphicsItem* parent) : DraggedAnnotationPrediction(parent) {}
};

class CaretAnnotationViewItem : public DraggedAnnotationViewItem {
    Q_OBJECT
public:
    CaretAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent)
        : DraggedAnnotationViewItem(std::move(annotation), pageItem, parent, true, new CaretAnnotationPrediction(parent))
    {
    }
};

// Movies and sounds: upright icon frames over what the page rendering
// shows, selected by a click and not dragged (a press and a release are
// the plain item's); nothing plays them.
class MediaIconViewItem : public DraggedAnnotationViewItem {
    Q_OBJECT
public:
    MediaIconViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent)
        : DraggedAnnotationViewItem(std::move(annotation), pageItem, parent, true)
    {
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override { AnnotationViewItem::mousePressEvent(event); }
    void mouseMoveEvent(QGraphicsSceneMouseEvent*) override {}
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override { AnnotationViewItem::mouseReleaseEvent(event); }
};

class MovieAnnotationViewItem : public MediaIconViewItem {
    Q_OBJECT
public:
    using MediaIconViewItem::MediaIconViewItem;
};

class SoundAnnotationViewItem : public MediaIconViewItem {
    Q_OBJECT
public:
    using MediaIconViewItem::MediaIconViewItem;
};

class FileAttachmentAnnotationViewItem : public DraggedAnnotationViewItem {
    Q_OBJECT
public:
    FileAttachmentAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);

    // After the user's yes, a copy in the private temporary folder (a new
    // file, mode 0600, under the file's name reduced to a safe bare name)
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

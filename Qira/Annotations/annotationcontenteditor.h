#pragma once
// The editor inside a pop-up note window: the author, the date, accept and
// cancel, the annotation's text and one reply widget per markup reply that
// is not a sticky note. It never writes to the annotation: the window reads
// its texts and asks the controller for the change. Also the transparent
// layer that carries an adding tool's cursor over the whole scene.

#include <QGraphicsObject>
#include <QVector>
#include <QWidget>

#include "Qira/Annotations/markupannotation.h"

class QLabel;
class QScrollArea;
class QSplitter;
class QTextEdit;
class QVBoxLayout;

namespace Corvane::Qira {

class AnnotationReplayWidget;
class PixmapButton;

class AnnotationContentEditorWidget : public QWidget {
    Q_OBJECT
public:
    AnnotationContentEditorWidget(int width, int height, AnnotationPtr annotation, QWidget* parent = nullptr);
    ~AnnotationContentEditorWidget() override;

    AnnotationPtr GetAnnotation() const { return annotation; }
    // The text as typed (plain text); empty without a text field.
    QString GetText() const;
    // Shows text as it is stored: plain text, never read as markup.
    void SetText(const QString& text);
    QVector<AnnotationReplayWidget*> GetReplayWidgets() const;
    QTextEdit* GetTextField() const { return textField; }
    PixmapButton* GetAcceptButton() const { return acceptButton; }
    PixmapButton* GetCancelButton() const { return cancelButton; }

signals:
    void Accepted();
    void Rejected();
    void RequestAddReplay(Corvane::Qira::AnnotationPtr invoker);
    void RemoveReply(Corvane::Qira::AnnotationReplayWidget* parentReplay, Corvane::Qira::AnnotationReplayWidget* replay);
    void RemoveReply(Corvane::Qira::AnnotationReplayWidget* replay);

private slots:
    void AddReplayWidget(Corvane::Qira::MarkupAnnotation*) {}
    void RequestAddReplay();
    void EmitDeleteReplay(Corvane::Qira::AnnotationReplayWidget* replay);

private:
    QLabel* titleLabel = nullptr;
    QLabel* dateLabel = nullptr;
    PixmapButton* acceptButton = nullptr;
    PixmapButton* cancelButton = nullptr;
    QVBoxLayout* contentLayout = nullptr;
    QScrollArea* scrollArea = nullptr;
    QTextEdit* textField = nullptr;
    QSplitter* outerSplitter = nullptr;
    QSplitter* repliesSplitter = nullptr;
    AnnotationPtr annotation;
};

class AddingAnnotationsLayer : public QGraphicsObject {
    Q_OBJECT
public:
    explicit AddingAnnotationsLayer(QGraphicsItem* parent = nullptr);
    QRectF boundingRect() const override { return rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // Hot spot at the lower-left corner for mode 1, at the centre otherwise.
    void SetCursorImage(const QImage& image, int mode);

public slots:
    void SetBoundingRect(QRectF boundingRect);

private:
    QRectF rect;
};

}  // namespace Corvane::Qira

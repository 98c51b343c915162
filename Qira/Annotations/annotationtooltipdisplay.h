#pragma once
// The tooltip window of an annotation (author, date, text and the pictures
// of its review and marked states) and the comment widget of a markup
// annotation with the widgets of its replies nested below it. Document text
// is shown as plain text, never as rich text.

#include <QWidget>

#include "Qira/Annotations/annotationviewitem.h"
#include "Qira/Annotations/markupannotation.h"
#include "Qira/Widgets/LinkLabels.h"

class QHBoxLayout;
class QLabel;
class QSplitter;
class QTextEdit;
class QVBoxLayout;

namespace Corvane::Qira {

class Label;

class AnnotationReviewStateToolTipLabel : public ImageLabel {
    Q_OBJECT
public:
    using ImageLabel::ImageLabel;
};

class AnnotationMarkedStateToolTipLabel : public ImageLabel {
    Q_OBJECT
public:
    using ImageLabel::ImageLabel;
};

class AnnotationTooltipDisplay : public QWidget {
public:
    explicit AnnotationTooltipDisplay(QWidget* parent = nullptr);

    void SetData(const AnnotationToolTipData& data);

    // The pictures of the states (any other value: None, Unmarked), with
    // "%1" for the picture suffix.
    static QString ReviewStatePicture(int state);
    static QString MarkedStatePicture(int state);

    QLabel* GetTitleLabel() const;
    QLabel* GetDateLabel() const;
    QLabel* GetContentLabel() const;
    ImageLabel* GetReviewStateLabel() const;
    ImageLabel* GetMarkedStateLabel() const;

private:
    Label* titleLabel;
    Label* dateLabel;
    Label* contentLabel;
    AnnotationReviewStateToolTipLabel* reviewStateLabel;
    AnnotationMarkedStateToolTipLabel* markedStateLabel;
};

// The text a plain-text field shows for text, as its toPlainText gives it
// back: every line end (CR, CR LF, the Unicode line and paragraph
// separators) becomes LF. Stored contents are compared with an edited
// field in this form, so that a field left alone is no change.
QString ShownPlainText(const QString& text);

class AnnotationReplayWidget : public QWidget {
    Q_OBJECT
public:
    // Builds the widgets of the whole reply tree (sticky-note replies get
    // none); the reply lists raise their failures.
    AnnotationReplayWidget(MarkupAnnotationPtr annotation, QWidget* parent = nullptr, int depth = 0);

    MarkupAnnotationPtr GetAnnotation() const { return annotation; }
    QString GetText() const;
    QList<AnnotationReplayWidget*> GetReplyWidgets() const;

signals:
    void RemoveReply(Corvane::Qira::AnnotationReplayWidget* parentReplay, Corvane::Qira::AnnotationReplayWidget* replay);
    void ReadyToBeDeleted(Corvane::Qira::AnnotationReplayWidget* widget);
    void RequestAddReplay(Corvane::Qira::AnnotationPtr widget);
    void UpdateRequest();

public slots:
    void SetContentText(QString content);

private slots:
    void EmitAddNewReplay();
    void EmitDeleteReplay();
    void ReEmitDeleteReplaySignal(Corvane::Qira::AnnotationReplayWidget* replay);
    void AddReplayWidget(Corvane::Qira::MarkupAnnotationPtr replayPtr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ConnectChild(AnnotationReplayWidget* child);

    MarkupAnnotationPtr annotation;
    QSplitter* splitter;
    QVBoxLayout* outerLayout;
    QHBoxLayout* headerLayout;
    QTextEdit* textField;
    QLabel* titleLabel;
    QLabel* dateLabel;
    int depth;
};

}  // namespace Corvane::Qira

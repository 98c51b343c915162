#pragma once
// What the annotation controller needs of the annotations side panel until
// the panel itself exists: the panel's signals and slots under their names
// (so the controller's connections hold), the values of its controls
// (colour, opacity, icon names), and a record of what the controller told
// it, for checks.

#include <QColor>
#include <QObject>
#include <QStringList>

#include "Qira/Annotations/annotation.h"

namespace Corvane::Qira {

class AnnotationsPanelStandIn : public QObject {
    Q_OBJECT
public:
    explicit AnnotationsPanelStandIn(QObject* parent = nullptr) : QObject(parent) {}

    QColor GetColor(bool& noColorOut) const
    {
        noColorOut = noColor;
        return color;
    }
    double GetOpacity() const { return opacity; }
    QString GetStickyNoteIconName() const { return stickyNoteIcon; }
    QString GetFileAttachmentIconName() const { return fileAttachmentIcon; }
    void SetColorControls(bool noColorIn, const QColor& colorIn)
    {
        noColor = noColorIn;
        color = colorIn;
    }

    // "Slot(NUM)" per call, NUM the annotation's index on its page.
    const QStringList& GetRecord() const { return record; }
    AnnotationPtr GetCurrentAnnotation() const { return current; }

    QColor color = Qt::yellow;
    bool noColor = false;
    double opacity = 1.0;
    QString stickyNoteIcon = QStringLiteral("Note");
    QString fileAttachmentIcon = QStringLiteral("PushPin");

signals:
    void AnnotationSelectionRequest(AnnotationPtr annotation);
    void StickyNoteIconNameChanged(QString name);
    void FileAttachmentIconNameChanged(QString name);
    void ColorChanged(bool noColor, QColor color);
    void OpacityChanged(double opacity);

public slots:
    void OnCurrentAnnotationChanged(AnnotationPtr annotation)
    {
        current = annotation;
        Note("OnCurrentAnnotationChanged", annotation);
    }
    void OnAnnotationCommentChanged(AnnotationPtr annotation) { Note("OnAnnotationCommentChanged", annotation); }
    void OnAnnotationReplyAdded(AnnotationPtr parent, AnnotationPtr, int) { Note("OnAnnotationReplyAdded", parent); }
    void OnAnnotationReplyRemoved(AnnotationPtr annotation) { Note("OnAnnotationReplyRemoved", annotation); }
    void OnAnnotationStateSet(AnnotationPtr annotation) { Note("OnAnnotationStateSet", annotation); }
    void OnAnnotationMarkedStateSet(AnnotationPtr annotation) { Note("OnAnnotationMarkedStateSet", annotation); }
    void OnRootAnnotationAdded(AnnotationPtr annotation, int) { Note("OnRootAnnotationAdded", annotation); }
    void OnRootAnnotationRemoved(AnnotationPtr annotation) { Note("OnRootAnnotationRemoved", annotation); }

private:
    void Note(const char* slot, const AnnotationPtr& annotation)
    {
        record << QStringLiteral("%1(%2)")
                      .arg(QLatin1String(slot))
                      .arg(annotation ? QString::number(qint32(annotation->GetAnnotationIndex())) : QStringLiteral("null"));
    }

    QStringList record;
    AnnotationPtr current;
};

}  // namespace Corvane::Qira

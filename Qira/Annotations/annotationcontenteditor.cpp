/*
 * Builds the editing area shown for one annotation, plus a scene layer whose visible effect is its
 * cursor. The constructor fills the widgets from the annotation once; later changes to the
 * annotation reach the text field only through SetText. Typed text leaves through GetText, while
 * the buttons and the reply widgets are joined directly to this widget's own signals, so the owner
 * of the editor decides what a click does. The layer takes its size from SetBoundingRect and its
 * cursor from SetCursorImage, and the two can be called in either order.
 */
#include "Qira/Annotations/annotationcontenteditor.h"

#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Qira/Annotations/annotationtooltipdisplay.h"
#include "Qira/Widgets/ImageButtons.h"

namespace Corvane::Qira {

// The annotation may be null: the date and the text are then empty and no reply widgets are made.
// Width and height fix the size for good, since they are set as both minimum and maximum at the
// end.
AnnotationContentEditorWidget::AnnotationContentEditorWidget(int width, int height, AnnotationPtr annotation_,
                                                             QWidget* parent)
    : QWidget(parent), annotation(std::move(annotation_))
{
    auto markup = std::dynamic_pointer_cast<MarkupAnnotation>(annotation);
    // An annotation that is not markup has no title, so titleLabel stays null and each later use
    // has to test it.
    if (markup) titleLabel = new QLabel(markup->GetTitle(), this);
    scrollArea = new QScrollArea(this);
    dateLabel = new QLabel(annotation ? annotation->GetModificationDate() : QString(), this);
    // The author and the date as the document stores them: a title that
    // looks like markup is shown literally, as in the reply widgets.
    if (titleLabel != nullptr) titleLabel->setTextFormat(Qt::PlainText);
    dateLabel->setTextFormat(Qt::PlainText);
    acceptButton = new PixmapButton(QStringLiteral(":/Images/Annotations/PopUp/accept.png"), 16, 16, QString(), this);
    cancelButton = new PixmapButton(QStringLiteral(":/Images/Annotations/PopUp/cancel.png"), 16, 16, QString(), this);
    acceptButton->setFixedSize(16, 16);
    cancelButton->setFixedSize(16, 16);

    auto* mainLayout = new QVBoxLayout;
    auto* headerLayout = new QHBoxLayout;
    contentLayout = new QVBoxLayout;
    if (titleLabel != nullptr) headerLayout->addWidget(titleLabel, 0);
    headerLayout->addWidget(dateLabel, 0, Qt::AlignLeft);
    // The expanding spacer takes up the spare width, which keeps the date on the left and the two
    // buttons at the right edge.
    headerLayout->addSpacerItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    headerLayout->addWidget(acceptButton, 0, Qt::AlignRight);
    headerLayout->addWidget(cancelButton, 0, Qt::AlignRight);

    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    textField = new QTextEdit;
    // The stored text as it is: text that looks like markup stays literal.
    textField->setAcceptRichText(false);
    textField->setPlainText(annotation ? annotation->GetAnnotationContent() : QString());
    textField->setMinimumSize(50, 30);
    textField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // No parent is given here because the scroll area takes ownership in setWidget below.
    outerSplitter = new QSplitter(Qt::Vertical);
    outerSplitter->addWidget(textField);
    repliesSplitter = new QSplitter(Qt::Vertical, outerSplitter);
    outerSplitter->addWidget(repliesSplitter);

    if (annotation) {
        const auto replies = annotation->GetMarkupReplies();
        for (const AnnotationPtr& reply : *replies) {
            // Sticky-note replies get no widget, and the cast below passes over replies that are
            // not markup. GetReplayWidgets can therefore return fewer entries than the annotation
            // has replies.
            if (reply->GetType() == AnnotationType::StickyNote) continue;
            auto replyMarkup = std::dynamic_pointer_cast<MarkupAnnotation>(reply);
            if (!replyMarkup) continue;
            auto* widget = new AnnotationReplayWidget(replyMarkup, this);
            repliesSplitter->addWidget(widget);
            // Signal to signal: the request goes on unchanged to whoever listens to this editor.
            // qOverload is needed because RequestAddReplay is also the name of a slot without
            // arguments, and RemoveReply has two signal forms.
            connect(widget, &AnnotationReplayWidget::RequestAddReplay, this,
                    qOverload<AnnotationPtr>(&AnnotationContentEditorWidget::RequestAddReplay));
            connect(widget, &AnnotationReplayWidget::ReadyToBeDeleted, this,
                    qOverload<AnnotationReplayWidget*>(&AnnotationContentEditorWidget::RemoveReply));
            connect(widget, &AnnotationReplayWidget::RemoveReply, this,
                    qOverload<AnnotationReplayWidget*, AnnotationReplayWidget*>(&AnnotationContentEditorWidget::RemoveReply));
        }
    }
    scrollArea->setWidget(outerSplitter);
    scrollArea->setWidgetResizable(true);
    contentLayout->addWidget(scrollArea, 0);

    mainLayout->addLayout(headerLayout);
    mainLayout->addWidget(separator, 0);
    mainLayout->addLayout(contentLayout);
    setLayout(mainLayout);
    setMinimumSize(width, height);
    setMaximumSize(width, height);

    connect(acceptButton, &QAbstractButton::clicked, this, &AnnotationContentEditorWidget::Accepted);
    connect(cancelButton, &QAbstractButton::clicked, this, &AnnotationContentEditorWidget::Rejected);
}

AnnotationContentEditorWidget::~AnnotationContentEditorWidget() = default;

QString AnnotationContentEditorWidget::GetText() const
{
    return textField != nullptr ? textField->toPlainText() : QString();
}

void AnnotationContentEditorWidget::SetText(const QString& text)
{
    if (textField != nullptr) textField->setPlainText(text);
}

// Reads the widgets back from the splitter in their order there, so no second list has to be kept
// in step with it.
QVector<AnnotationReplayWidget*> AnnotationContentEditorWidget::GetReplayWidgets() const
{
    QVector<AnnotationReplayWidget*> widgets;
    if (repliesSplitter == nullptr) return widgets;
    for (int i = 0; i < repliesSplitter->count(); ++i)
        if (auto* w = qobject_cast<AnnotationReplayWidget*>(repliesSplitter->widget(i))) widgets.append(w);
    return widgets;
}

// Turns a call without arguments into the signal of the same name, with the editor's own
// annotation as the one to reply to.
void AnnotationContentEditorWidget::RequestAddReplay()
{
    emit RequestAddReplay(annotation);
}

void AnnotationContentEditorWidget::EmitDeleteReplay(AnnotationReplayWidget* replay)
{
    emit RemoveReply(replay);
}

AddingAnnotationsLayer::AddingAnnotationsLayer(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    setAcceptHoverEvents(false);
    setZValue(3.0);
    setCursor(Qt::BlankCursor);
    // The layer shows the cursor only: presses go through to the pages.
    setAcceptedMouseButtons(Qt::NoButton);
}

void AddingAnnotationsLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // A transparent fill leaves the pixels below as they are.
    if (!rect.isEmpty()) painter->fillRect(rect, Qt::transparent);
}

// Without an explicit hot spot QCursor uses the middle of the pixmap: a 32 by 32 picture points
// with its pixel (16, 16).
void AddingAnnotationsLayer::SetCursorImage(const QImage& image, int mode)
{
    const QPixmap pixmap = QPixmap::fromImage(image);
    if (mode == 1)
        setCursor(QCursor(pixmap, 0, image.height()));
    else
        setCursor(QCursor(pixmap));
}

void AddingAnnotationsLayer::SetBoundingRect(QRectF boundingRect)
{
    // Has to come before rect changes, as the scene's index still holds the item under its old
    // bounds.
    prepareGeometryChange();
    rect = boundingRect;
}

}  // namespace Corvane::Qira

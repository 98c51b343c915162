/*
 * Lays out the labels of an annotation's tooltip window and the comment widgets of a markup
 * annotation with its replies. The tooltip starts with empty texts and neutral state pictures, and
 * SetData fills it, as often as needed. A comment widget reads its annotation in its constructor
 * and creates the widgets of its replies there, so the tree is built from the top down. Requests
 * to add or delete a reply travel the other way, from child to parent by signals; the annotations
 * themselves are not changed here.
 */
#include "Qira/Annotations/annotationtooltipdisplay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Qira/Common/UIHelpers.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Widgets/BasicControls.h"

namespace Corvane::Qira {

namespace AnnotationTooltipDetail {

// Replies nest at most this deep in one widget tree.
constexpr int kMaxReplyDepth = 32;

// The tail must hold %2 and close the brace that the rule opens. Both arg calls run on the joined
// text: the font size goes to %1, the lowest marker, then the margin to %2 in the tail.
QString LabelRule(const QString& tail)
{
    return (QStringLiteral("QLabel{\tfont-size: %1px;\tcolor: ") + ColorToStyleSheet(GetUIColor(1, 15)) + tail)
        .arg(UIScaled(11))
        .arg(UIScaled(2));
}

}  // namespace AnnotationTooltipDetail

AnnotationTooltipDisplay::AnnotationTooltipDisplay(QWidget* parent) : QWidget(parent)
{
    using AnnotationTooltipDetail::LabelRule;
    // Makes it a top-level window even when it has a parent, which still owns it.
    setWindowFlags(Qt::ToolTip);
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout();
    auto* right = new QVBoxLayout();
    right->setSpacing(UIScaled(0));
    right->setContentsMargins(UIScaled(1), UIScaled(1), UIScaled(1), UIScaled(1));
    outer->addLayout(left);
    outer->addLayout(right);

    titleLabel = new Label(QString(), this);
    dateLabel = new Label(QString(), this);
    contentLabel = new Label(QString(), this);
    // A QLabel guesses the format by default, so a title that looks like HTML would be rendered as
    // HTML.
    for (Label* label : {titleLabel, dateLabel, contentLabel}) label->setTextFormat(Qt::PlainText);
    titleLabel->setStyleSheet(titleLabel->styleSheet() +
                              LabelRule(QStringLiteral(";\tborder: 0px solid transparent;\tmargin: %2;\tfont-weight: "
                                                       "bold;\ttext-align: left;}")));
    dateLabel->setStyleSheet(dateLabel->styleSheet() +
                             LabelRule(QStringLiteral(";\tborder: 0px solid transparent;\tmargin: %2;\tfont-weight: "
                                                      "bold;\ttext-align: right;}")));
    contentLabel->setStyleSheet(contentLabel->styleSheet() +
                                LabelRule(QStringLiteral(";\tborder: 0px solid transparent;\tmargin: %2;}")));
    contentLabel->setWordWrap(true);

    auto* header = new QHBoxLayout();
    header->addWidget(titleLabel, 0, Qt::AlignLeft);
    header->addWidget(dateLabel, 0, Qt::AlignRight);
    left->addLayout(header);
    left->addWidget(contentLabel);
    left->addStretch();

    const QString suffix = GetUIImageSuffix();
    const int side = UIScaled(15);
    reviewStateLabel = new AnnotationReviewStateToolTipLabel(ReviewStatePicture(ReviewNone).arg(suffix), side, side, this);
    markedStateLabel = new AnnotationMarkedStateToolTipLabel(MarkedStatePicture(StateUnmarked).arg(suffix), side, side, this);
    for (ImageLabel* label : {static_cast<ImageLabel*>(reviewStateLabel), static_cast<ImageLabel*>(markedStateLabel)}) {
        label->setFixedSize(side, side);
        right->addWidget(label);
    }
    right->addStretch();

    // This sheet reaches the child labels too, but a widget's own sheet wins over an inherited
    // one, so the three text labels keep their transparent zero border. The arg call binds to the
    // border text alone, not to the sheet in front of it.
    setStyleSheet(titleLabel->styleSheet() + QStringLiteral("QWidget{\tbackground-color: ") +
                  ColorToStyleSheet(GetUIColor(1, 12)) +
                  QStringLiteral(";\tborder: %1px solid ").arg(UIScaled(1)) + ColorToStyleSheet(GetUIColor(1, 7)) +
                  QStringLiteral(";}"));
}

// The name is filled in first and only then is the second %1 appended, so that one stays open for
// the caller's suffix: state 1 ends in Rejected-Normal.%1, state 7 in None-Normal.%1.
QString AnnotationTooltipDisplay::ReviewStatePicture(int state)
{
    static const char* const names[] = {"Accepted", "Rejected", "Cancelled", "Completed", "None"};
    const char* name = state >= 0 && state <= 4 ? names[state] : names[4];
    return QStringLiteral(":/Images/SidePanels/PDFAnnotations-ReviewStateButton-%1-Normal.").arg(QLatin1String(name)) +
           QStringLiteral("%1");
}

QString AnnotationTooltipDisplay::MarkedStatePicture(int state)
{
    return state == StateMarked ? QStringLiteral(":/Images/SidePanels/PDFAnnotations-MarkedStateButton-Marked-Normal.%1")
                                : QStringLiteral(":/Images/SidePanels/PDFAnnotations-MarkedStateButton-Unmarked-Normal.%1");
}

void AnnotationTooltipDisplay::SetData(const AnnotationToolTipData& data)
{
    titleLabel->setText(data.title);
    dateLabel->setText(data.modificationDate);
    contentLabel->setText(data.content);
    const QString suffix = GetUIImageSuffix();
    const int side = UIScaled(15);
    reviewStateLabel->SetImage(ReviewStatePicture(data.reviewState).arg(suffix), side, side);
    markedStateLabel->SetImage(MarkedStatePicture(data.markedState).arg(suffix), side, side);
}

// Defined here because the header only declares Label; turning it into a QLabel pointer needs the
// full class.
QLabel* AnnotationTooltipDisplay::GetTitleLabel() const { return titleLabel; }
QLabel* AnnotationTooltipDisplay::GetDateLabel() const { return dateLabel; }
QLabel* AnnotationTooltipDisplay::GetContentLabel() const { return contentLabel; }
ImageLabel* AnnotationTooltipDisplay::GetReviewStateLabel() const { return reviewStateLabel; }
ImageLabel* AnnotationTooltipDisplay::GetMarkedStateLabel() const { return markedStateLabel; }

// ---------------------------------------------------------------- replies

AnnotationReplayWidget::AnnotationReplayWidget(MarkupAnnotationPtr annotation_, QWidget* parent, int depth_)
    : QWidget(parent), annotation(std::move(annotation_)), depth(depth_)
{
    setMinimumHeight(0);
    // A null annotation is allowed and gives empty texts and no replies.
    titleLabel = new QLabel(annotation ? annotation->GetTitle() : QString(), this);
    dateLabel = new QLabel(annotation ? annotation->GetModificationDate() : QString(), this);
    titleLabel->setTextFormat(Qt::PlainText);
    dateLabel->setTextFormat(Qt::PlainText);
    headerLayout = new QHBoxLayout();
    headerLayout->addWidget(titleLabel, 0, Qt::AlignLeft);
    headerLayout->addWidget(dateLabel, 0, Qt::AlignRight);
    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);
    textField = new QTextEdit(splitter);
    textField->setAcceptRichText(false);
    textField->setPlainText(annotation ? annotation->GetAnnotationContent() : QString());
    textField->setMinimumSize(50, 30);
    textField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The text field is the first pane, so the replies follow below it.
    splitter->addWidget(textField);
    // The top widget normally has depth 0 and each child one more, so a widget at depth 32 still
    // appears but builds no children. A chain of replies ends there, even one that leads back to
    // itself.
    if (annotation && depth < AnnotationTooltipDetail::kMaxReplyDepth) {
        const auto replies = annotation->GetMarkupReplies();
        for (const AnnotationPtr& reply : *replies) {
            if (reply->GetType() == AnnotationType::StickyNote) continue;
            auto markupReply = std::dynamic_pointer_cast<MarkupAnnotation>(reply);
            if (!markupReply) continue;
            auto* child = new AnnotationReplayWidget(markupReply, this, depth + 1);
            splitter->addWidget(child);
            ConnectChild(child);
        }
    }
    outerLayout = new QVBoxLayout();
    outerLayout->addLayout(headerLayout);
    outerLayout->addWidget(splitter);
    setLayout(outerLayout);
}

// The direct parent turns a child's ReadyToBeDeleted into RemoveReply, adding itself; from there
// RemoveReply is passed up unchanged. With B a reply of A and A a reply of the top widget, B's
// request leaves the top as RemoveReply(A, B). RequestAddReplay is passed up as it is, still
// naming the annotation that was asked about.
void AnnotationReplayWidget::ConnectChild(AnnotationReplayWidget* child)
{
    connect(child, &AnnotationReplayWidget::RequestAddReplay, this, &AnnotationReplayWidget::RequestAddReplay);
    connect(child, &AnnotationReplayWidget::ReadyToBeDeleted, this, &AnnotationReplayWidget::ReEmitDeleteReplaySignal);
    connect(child, &AnnotationReplayWidget::RemoveReply, this, &AnnotationReplayWidget::RemoveReply);
}

// QTextEdit keeps its text in a QTextDocument too, so a round trip through one changes the text
// just as the field does.
QString ShownPlainText(const QString& text)
{
    QTextDocument document;
    document.setPlainText(text);
    return document.toPlainText();
}

QString AnnotationReplayWidget::GetText() const
{
    return textField->toPlainText();
}

// Direct replies only, in pane order; the cast steps over the text field.
QList<AnnotationReplayWidget*> AnnotationReplayWidget::GetReplyWidgets() const
{
    QList<AnnotationReplayWidget*> widgets;
    for (int i = 0; i < splitter->count(); ++i)
        if (auto* w = qobject_cast<AnnotationReplayWidget*>(splitter->widget(i))) widgets.append(w);
    return widgets;
}

void AnnotationReplayWidget::SetContentText(QString content)
{
    textField->setPlainText(content);
}

void AnnotationReplayWidget::EmitAddNewReplay()
{
    emit RequestAddReplay(annotation);
}

// Removes nothing itself. A nested widget is answered by its parent through
// ReEmitDeleteReplaySignal; for the top widget only outside listeners can act.
void AnnotationReplayWidget::EmitDeleteReplay()
{
    emit ReadyToBeDeleted(this);
}

void AnnotationReplayWidget::ReEmitDeleteReplaySignal(AnnotationReplayWidget* replay)
{
    emit RemoveReply(this, replay);
}

// The splitter becomes the parent and owner of the new widget, whose constructor also builds the
// replies below it. Without ConnectChild its requests would not travel up.
void AnnotationReplayWidget::AddReplayWidget(MarkupAnnotationPtr replayPtr)
{
    auto* child = new AnnotationReplayWidget(std::move(replayPtr), nullptr, depth + 1);
    splitter->addWidget(child);
    ConnectChild(child);
    emit UpdateRequest();
}

void AnnotationReplayWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(200, 210, 210));
    painter.drawRect(rect().adjusted(2, 2, -2, -2));
}

}  // namespace Corvane::Qira

/*
 * Shows a document's annotation comments as a scrolled list of threads and passes the user's edits
 * on as requests. A reader thread reads pages in batches on request under the document's lock; a
 * timer on the GUI side turns them into pending roots, then widgets, whose replies join a queue of
 * their own, so a long document fills in short turns. Requests climb as signals from a comment
 * through its threads to the tree, and the widgets change when the tree's On... handlers report
 * what was done. Those handlers first raise the generation, which marks pages and indexes read
 * earlier as stale. Where both locks are needed, the document's is taken before the reader's
 * mutex.
 */
#include "Qira/Panels/CommentThreads.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QAction>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Qira/Annotations/StickyNote/stickynoteannotation.h"
#include "Qira/Common/UIHelpers.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Widgets/LinkLabels.h"
#include "Qira/Widgets/ProgressWidgets.h"
#include "Qira/Widgets/ScrollBar.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/Document.h"
#include "varn/dal/Page.h"

namespace Corvane::Qira {

namespace {

// Indexed by AnnotationReviewState, so the order must stay that of the enum and of the menu
// actions in ReviewStateButton.
const char* const kReviewImages[] = {
    ":/Images/SidePanels/PDFAnnotations-ReviewStateButton-Accepted.svg",
    ":/Images/SidePanels/PDFAnnotations-ReviewStateButton-Rejected.svg",
    ":/Images/SidePanels/PDFAnnotations-ReviewStateButton-Cancelled.svg",
    ":/Images/SidePanels/PDFAnnotations-ReviewStateButton-Completed.svg",
    ":/Images/SidePanels/PDFAnnotations-ReviewStateButton-None.svg",
};

QString ThemeColour(int role) { return RoleToStyleSheet(CurrentUITheme(), role); }

}  // namespace

// ---------------------------------------------------------------- text

CommentWidgetText::CommentWidgetText(QWidget* parent) : TextEdit(parent)
{
    // Pasted text loses its formatting, so what is shown is what toPlainText later hands on.
    setAcceptRichText(false);
    // The scroll bars are switched off by CommentWidget, so the widget has to grow with its text
    // or the end would be out of reach.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &CommentWidgetText::SizeChanged);
}

QSize CommentWidgetText::sizeHint() const { return document()->documentLayout()->documentSize().toSize(); }

// Runs on each change of the laid-out size, by typing or by ShowContents. The bottom edge is
// reported only while the user is in the text; otherwise filling the tree would scroll the view.
void CommentWidgetText::SizeChanged(const QSizeF& size)
{
    setFixedHeight(UIScaled(size.toSize().height()));
    if (hasFocus()) emit BottomEdgePositionChanged();
}

void CommentWidgetText::mousePressEvent(QMouseEvent* event)
{
    TextEdit::mousePressEvent(event);
    emit Clicked();
}

// An ignored wheel event goes on to the parent, so the thread list scrolls even with the pointer
// over a text.
void CommentWidgetText::wheelEvent(QWheelEvent* event) { event->ignore(); }

// Enter ends the edit and Shift+Enter breaks the line. Other combinations, such as Ctrl+Enter, and
// read-only texts take the base class's way.
void CommentWidgetText::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !isReadOnly()) {
        // Enter on the number pad carries KeypadModifier; with it masked out, both Enter keys
        // count as unmodified.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier) {
            // Losing the focus runs focusOutEvent, which sends the text. Emitting here as well
            // would send it twice.
            clearFocus();
            event->accept();
            return;
        }
        if (modifiers == Qt::ShiftModifier) {
            // A plain line break, never the line separator of a soft break.
            textCursor().insertText(QStringLiteral("\n"));
            event->accept();
            return;
        }
    }
    TextEdit::keyPressEvent(event);
}

// Sent on each loss of focus, changed or not; CommentWidget::OnTextChangeRequested drops a text
// equal to the stored one.
void CommentWidgetText::focusOutEvent(QFocusEvent* event)
{
    TextEdit::focusOutEvent(event);
    emit NewContentRequested(toPlainText());
}

// ---------------------------------------------------------------- buttons

CommentWidget::CommentLabel::CommentLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    // Document text: never rich text.
    setTextFormat(Qt::PlainText);
    setText(text);
    // The layout then places the widget by its plain rectangle, without the margins a platform
    // style may add.
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    SetUITheme(CurrentUITheme());
}

// The theme argument is not used: the grey is fixed and just the font size follows the UI scale.
void CommentWidget::CommentLabel::SetUITheme(UITheme)
{
    setStyleSheet(QStringLiteral("QLabel{\tfont-size: %1px;\tfont-weight: bold;\tcolor: rgb(100, 100, 100);\tbackground: "
                                 "transparent;}")
                      .arg(UIScaled(11)));
}

CommentWidget::Button::Button(const QString& imagePath, QWidget* parent)
    : PushButton(imagePath, true, QString(), UIScaled(11), parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    // Appended to the style sheet the base class set, so its rules stay in force and only the
    // caption turns transparent over the image.
    setStyleSheet(styleSheet() + QStringLiteral("QPushButton{color: rgba(0, 0, 0, 0);}"));
    setFixedSize(UIScaled(15), UIScaled(15));
    // The button itself takes no keyboard focus, by click or by Tab.
    setFocusPolicy(Qt::NoFocus);
}

CommentWidget::ReplyButton::ReplyButton(QWidget* parent)
    : Button(QStringLiteral(":/Images/SidePanels/PDFAnnotations-ReplyButton.svg"), parent)
{
}

CommentWidget::DeleteReplyButton::DeleteReplyButton(QWidget* parent)
    : Button(QStringLiteral(":/Images/SidePanels/PDFAnnotations-DeleteReplyButton.svg"), parent)
{
}

CommentWidget::MarkedStateButton::MarkedStateButton(QWidget* parent)
    : Button(QStringLiteral(":/Images/SidePanels/PDFAnnotations-MarkedStateButton-Unmarked.svg"), parent)
{
    setToolTip(tr("Mark"));
}

// Changes the picture and the stored state but emits nothing. A click asks for the change through
// CommentWidget, and the tree calls this once the annotation has its new state.
void CommentWidget::MarkedStateButton::SetState(AnnotationMarkedState s)
{
    state = s;
    SetImage(s == StateMarked ? QStringLiteral(":/Images/SidePanels/PDFAnnotations-MarkedStateButton-Marked.svg")
                              : QStringLiteral(":/Images/SidePanels/PDFAnnotations-MarkedStateButton-Unmarked.svg"),
             true);
    update();
}

CommentWidget::ReviewStateButton::ReviewStateButton(QWidget* parent)
    : Button(QString::fromLatin1(kReviewImages[ReviewNone]), parent)
{
    // No action group keeps the five actions exclusive; SetState does, by unchecking the old
    // action before it checks the new one.
    menu = new Menu(this);
    // Same order as the enum and kReviewImages, because SetState and Request use the state as
    // index into actions.
    static const char* const names[] = {"Accepted", "Rejected", "Cancelled", "Completed", "None"};
    for (int i = 0; i < 5; ++i) {
        actions[i] = new QAction(tr(names[i]), this);
        actions[i]->setCheckable(true);
        menu->addAction(actions[i]);
    }
    connect(actions[ReviewAccepted], &QAction::triggered, this, &ReviewStateButton::OnAcceptedRequested);
    connect(actions[ReviewRejected], &QAction::triggered, this, &ReviewStateButton::OnRejectedRequested);
    connect(actions[ReviewCancelled], &QAction::triggered, this, &ReviewStateButton::OnCancelledRequested);
    connect(actions[ReviewCompleted], &QAction::triggered, this, &ReviewStateButton::OnCompletedRequested);
    connect(actions[ReviewNone], &QAction::triggered, this, &ReviewStateButton::OnNoneRequested);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click arrives here through the context menu policy, a left press through
    // mousePressEvent, which emits the same signal.
    connect(this, &QWidget::customContextMenuRequested, this, &ReviewStateButton::ShowContextMenu);
    setToolTip(tr("Review"));
}

// Qt has already toggled the chosen action when this runs, though the annotation is not changed
// yet. The tick is put back to the state shown: with Rejected current, choosing Accepted unticks
// Accepted again until SetState confirms it, and choosing Rejected once more restores the tick
// that Qt took away.
void CommentWidget::ReviewStateButton::Request(AnnotationReviewState s)
{
    QAction* chosen = actions[s];
    {
        // Putting the tick back is no user action, so the action sends no toggled signal for it.
        const QSignalBlocker block(chosen);
        chosen->setChecked(chosen == current);
    }
    emit ReviewStateSetRequest(s);
}

// pos is in the button's coordinates. exec runs its own event loop and returns when the menu
// closes.
void CommentWidget::ReviewStateButton::ShowContextMenu(const QPoint& pos) { menu->exec(mapToGlobal(pos)); }

QMenu* CommentWidget::ReviewStateButton::GetMenu() const { return menu; }

// The menu opens inside the emit, so the base class sees the press after the menu has closed.
void CommentWidget::ReviewStateButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) emit customContextMenuRequested(event->pos());
    Button::mousePressEvent(event);
}

// Shows a state without requesting it. A value outside the enum becomes ReviewNone, since it would
// index past the images and actions.
void CommentWidget::ReviewStateButton::SetState(AnnotationReviewState s)
{
    if (s < ReviewAccepted || s > ReviewNone) s = ReviewNone;
    // current is null until the constructor of CommentWidget sets the first state.
    if (current != nullptr) current->setChecked(false);
    state = s;
    SetImage(QString::fromLatin1(kReviewImages[s]), true);
    current = actions[s];
    current->setChecked(true);
    update();
}

// ---------------------------------------------------------------- comment

CommentWidget::CommentWidget(AnnotationPtr annotation_, QWidget* parent, bool isRoot_, bool noStateReplies)
    : QWidget(parent), isRoot(isRoot_), annotation(std::move(annotation_))
{
    // A title row above a date row stands on the left, the four buttons on the right, and the text
    // below them over the full width.
    auto* mainLayout = new QVBoxLayout;
    mainLayout->setSpacing(UIScaled(5));
    mainLayout->setContentsMargins(UIScaled(5), UIScaled(5), UIScaled(5), UIScaled(5));
    auto* row = new QHBoxLayout;
    row->setSpacing(UIScaled(10));
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(UIScaled(5));
    column->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout;
    dateRow = new QHBoxLayout;
    for (QHBoxLayout* l : {titleRow, dateRow}) {
        l->setSpacing(0);
        l->setContentsMargins(0, 0, 0, 0);
    }
    // A reply gets one arrow: before its author or, without an author, at the start of the date
    // row. A root gets none.
    const auto arrow = [this] {
        return new ImageLabel(QStringLiteral(":/Images/SidePanels/PDFAnnotations-ReplyArrow.%1").arg(GetUIImageSuffix()),
                              UIScaled(15), UIScaled(15), this);
    };
    const QString title = annotation->GetTitle();
    bool arrowPlaced = false;
    if (!title.isEmpty()) {
        if (!isRoot) {
            titleRow->addWidget(arrow());
            arrowPlaced = true;
        }
        author = new CommentLabel(title, this);
        titleRow->addWidget(author);
    }
    titleRow->addStretch();
    // A reply without a title still needs its arrow, so the date row becomes arrow, date, stretch.
    // ShowModificationDate relies on the stretch coming last.
    if (!isRoot && !arrowPlaced) dateRow->addWidget(arrow());
    const QString when = annotation->GetModificationDate();
    if (!when.isEmpty()) {
        date = new CommentLabel(when, this);
        dateRow->addWidget(date);
    }
    dateRow->addStretch();
    column->addLayout(titleRow);
    column->addLayout(dateRow);
    row->addLayout(column);
    row->addStretch();

    auto* buttonsColumn = new QVBoxLayout;
    buttonsColumn->setSpacing(UIScaled(10));
    buttonsColumn->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    reviewButton = new ReviewStateButton(this);
    // noStateReplies means the page's index lists no state replies for this annotation, so the
    // state is known without reading it. A read that fails shows None and the comment is still
    // built.
    try {
        reviewButton->SetState(noStateReplies ? ReviewNone : annotation->GetStateReview());
    } catch (...) {
        reviewButton->SetState(ReviewNone);
    }
    // The button knows just the state; SetStateRequested is where the request reaches this
    // comment, which holds the annotation.
    connect(reviewButton, &ReviewStateButton::ReviewStateSetRequest, this, &CommentWidget::SetStateRequested);
    markedButton = new MarkedStateButton(this);
    try {
        markedButton->SetState(noStateReplies ? StateUnmarked : annotation->GetStateMarked());
    } catch (...) {
        markedButton->SetState(StateUnmarked);
    }
    connect(markedButton, &QPushButton::clicked, this, &CommentWidget::MarkedStateSetRequested);
    replyButton = new ReplyButton(this);
    replyButton->setToolTip(tr("Reply"));
    connect(replyButton, &QPushButton::clicked, this, &CommentWidget::Reply);
    deleteButton = new DeleteReplyButton(this);
    deleteButton->setToolTip(tr("Delete"));
    connect(deleteButton, &QPushButton::clicked, this, &CommentWidget::Delete);
    for (QWidget* b : {static_cast<QWidget*>(reviewButton), static_cast<QWidget*>(markedButton),
                       static_cast<QWidget*>(replyButton), static_cast<QWidget*>(deleteButton)})
        buttons->addWidget(b);
    buttonsColumn->addLayout(buttons);
    buttonsColumn->addStretch();
    row->addLayout(buttonsColumn);
    mainLayout->addLayout(row);

    text = new CommentWidgetText(this);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height follows the text, so there is nothing to scroll inside, and the text cannot slip
    // by a few pixels while a line is added.
    text->verticalScrollBar()->setMaximum(0);
    // A click starts an edit; Tab does not stop in the texts of a long thread.
    text->setFocusPolicy(Qt::ClickFocus);
    text->setFixedHeight(int(text->document()->size().height()));
    // Filled before the connections below are made, so loading the contents cannot be taken for an
    // edit.
    ShowContents();
    connect(text, &CommentWidgetText::Clicked, this, &CommentWidget::OnTextClicked);
    connect(text, &CommentWidgetText::NewContentRequested, this, &CommentWidget::OnTextChangeRequested);
    connect(text, &CommentWidgetText::BottomEdgePositionChanged, this,
            &CommentWidget::MakeSureBottomCommentEdgeVisibleOnNewLineAddedSlot);
    mainLayout->addWidget(text);
    setLayout(mainLayout);
    // The size hint is the upper limit of the height, so spare room in the thread does not stretch
    // a comment.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    auto* replyAction = new QAction(tr("Reply"), this);
    auto* deleteAction = new QAction(tr("Delete"), this);
    contextMenu = new Menu(this);
    contextMenu->addAction(replyAction);
    contextMenu->addAction(deleteAction);
    connect(replyAction, &QAction::triggered, this, &CommentWidget::OnAddReplyRequest);
    connect(deleteAction, &QAction::triggered, this, &CommentWidget::DeleteReply);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CommentWidget::ShowContextMenu);
}

// An empty title makes no author label, and the answer is then a null string.
QString CommentWidget::GetAuthorText() const { return author != nullptr ? author->text() : QString(); }

QString CommentWidget::GetDateText() const { return date != nullptr ? date->text() : QString(); }

// The blocker silences what text itself emits. The size signal comes from the document's layout,
// not from text, so the height still follows the new contents.
void CommentWidget::ShowContents()
{
    const QSignalBlocker block(text);
    text->setPlainText(annotation->GetContents());
}

// A label that exists is refilled and hidden when the date is empty, not deleted. One is created
// when the first date appears on a comment built without any.
void CommentWidget::ShowModificationDate()
{
    const QString when = annotation->GetModificationDate();
    if (date != nullptr) {
        date->setText(when);
        date->setVisible(!when.isEmpty());
    } else if (!when.isEmpty()) {
        // Placed where the constructor puts it: after a reply's arrow, before
        // the row's closing stretch.
        date = new CommentLabel(when, this);
        // The last entry is the stretch. With the stretch alone the count is 1 and the date goes
        // to 0; with an arrow before it the count is 2 and the date goes to 1, between the two.
        dateRow->insertWidget(std::max(0, dateRow->count() - 1), date);
    }
}

// Compares a normalised copy of the stored contents with the text, so merely clicking into a
// comment and leaving it requests no change.
void CommentWidget::OnTextChangeRequested(const QString& newText)
{
    // The text shows each stored line end, \r\n included, as one break.
    QString stored = annotation->GetContents();
    // Pairs go first: "a\r\nb" becomes "a\nb". Replacing single \r first would turn the pair into
    // two breaks and make an untouched text look edited.
    stored.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    stored.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (stored != newText) emit AnnotationCommentChangeRequested(annotation, newText);
}

// The state is read from the annotation, not from the button, and the opposite is requested. A
// failed read or a value that is neither of the two requests nothing, and the button keeps its
// picture.
void CommentWidget::MarkedStateSetRequested()
{
    AnnotationMarkedState state;
    try {
        state = annotation->GetStateMarked();
    } catch (...) {
        return;
    }
    if (state == StateMarked) emit MarkStateSetRequest(annotation, StateUnmarked);
    else if (state == StateUnmarked) emit MarkStateSetRequest(annotation, StateMarked);
}

void CommentWidget::ShowContextMenu(const QPoint& pos) { contextMenu->exec(mapToGlobal(pos)); }

void CommentWidget::MakeSureBottomCommentEdgeVisibleOnNewLineAddedSlot()
{
    // frameGeometry is in the coordinates of the parent, the thread widget; its slot maps the
    // point one level further up.
    emit MakeSureBottomCommentEdgeVisibleOnNewLineAdded(frameGeometry().bottomLeft());
}

void CommentWidget::Select()
{
    selected = true;
    update();
}

void CommentWidget::Deselect()
{
    selected = false;
    update();
}

// A press on a root asks to make its annotation the current one; a press on a reply's background
// asks for nothing.
void CommentWidget::mousePressEvent(QMouseEvent* event)
{
    if (isRoot && event->button() == Qt::LeftButton) emit AnnotationSelectionRequest(annotation);
    QWidget::mousePressEvent(event);
}

void CommentWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The selection colour wins over the difference between root and reply.
    painter.fillRect(rect(), selected ? QColor(255, 214, 64) : isRoot ? QColor(255, 243, 204) : QColor(255, 252, 240));
}

// ---------------------------------------------------------------- thread

CommentsBranchWidget::CommentsBranchWidget(AnnotationPtr annotation, AnnotationPtr parentAnnotation_, QWidget* parent,
                                           bool isRoot, bool noStateReplies)
    : QWidget(parent), parentAnnotation(std::move(parentAnnotation_))
{
    // The comment is item 0, the replies' layout is put in at 1 when the first reply comes, and a
    // note is appended after them.
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(UIScaled(5));
    comment = new CommentWidget(std::move(annotation), this, isRoot, noStateReplies);
    mainLayout->addWidget(comment);
    connect(comment, &CommentWidget::AddReplyRequested, this, &CommentsBranchWidget::AddReplyRequested);
    // Unlike the other requests, a deletion is not passed on as it comes: this widget adds the
    // parent annotation and the position, which the comment does not know.
    connect(comment, &CommentWidget::DeleteReplyRequested, this, &CommentsBranchWidget::OnDeleteAnnotationCommentRequested);
    connect(comment, &CommentWidget::AnnotationSelectionRequest, this, &CommentsBranchWidget::AnnotationSelectionRequest);
    connect(comment, &CommentWidget::AnnotationCommentChangeRequested, this,
            &CommentsBranchWidget::AnnotationCommentChangeRequested);
    connect(comment, &CommentWidget::MarkStateSetRequest, this, &CommentsBranchWidget::MarkStateSetRequest);
    connect(comment, &CommentWidget::ReviewStateSetRequest, this, &CommentsBranchWidget::ReviewStateSetRequest);
    // Scroll requests go through slots of this class, since their point has to be mapped at each
    // level.
    connect(comment, &CommentWidget::MakeSureBottomCommentEdgeVisibleOnNewLineAdded, this,
            &CommentsBranchWidget::MakeSureBottomCommentEdgeVisibleOnNewLineAddedSlot);
    connect(comment, &CommentWidget::MakeSureCommentsHorizontalEdgeVisible, this,
            &CommentsBranchWidget::MakeSureCommentsHorizontalEdgeVisibleSlot);
}

CommentsBranchWidget::~CommentsBranchWidget() = default;

// Puts the reply at index, or at the end when index is negative or too large. replies and
// repliesLayout keep the same order, so one index serves both.
void CommentsBranchWidget::InsertReply(CommentsBranchWidget* reply, int index, bool builtWithThread)
{
    if (repliesLayout == nullptr) {
        repliesLayout = new QVBoxLayout;
        repliesLayout->setContentsMargins(UIScaled(20), 0, 0, 0);
        repliesLayout->setSpacing(UIScaled(5));
        // Position 1 is right after the comment and stays above a note that was added earlier.
        mainLayout->insertLayout(1, repliesLayout);
    }
    if (index < 0 || index > int(replies.size())) index = int(replies.size());
    reply->setParent(this);
    repliesLayout->insertWidget(index, reply);
    // The request signals of a nested reply are chained from thread to thread, so one from any
    // depth leaves through the root thread, the only one the tree is connected to.
    replies.insert(replies.begin() + index, reply);
    connect(reply, &CommentsBranchWidget::AddReplyRequested, this, &CommentsBranchWidget::AddReplyRequested);
    connect(reply, &CommentsBranchWidget::DeleteReplyRequested, this, &CommentsBranchWidget::DeleteReplyRequested);
    connect(reply, &CommentsBranchWidget::AnnotationCommentChangeRequested, this,
            &CommentsBranchWidget::AnnotationCommentChangeRequested);
    connect(reply, &CommentsBranchWidget::MarkStateSetRequest, this, &CommentsBranchWidget::MarkStateSetRequest);
    connect(reply, &CommentsBranchWidget::ReviewStateSetRequest, this, &CommentsBranchWidget::ReviewStateSetRequest);
    if (builtWithThread) {
        connect(reply, &CommentsBranchWidget::MakeSureBottomCommentEdgeVisibleOnNewLineAdded, this,
                &CommentsBranchWidget::MakeSureBottomCommentEdgeVisibleOnNewLineAddedSlot);
        connect(reply, &CommentsBranchWidget::MakeSureCommentsHorizontalEdgeVisible, this,
                &CommentsBranchWidget::MakeSureCommentsHorizontalEdgeVisibleSlot);
    }
    // A child added to a parent that is already on screen stays hidden until it is shown.
    reply->show();
}

// A thread that is not a direct reply is ignored. One that is found proves repliesLayout exists,
// as InsertReply makes it before adding to replies.
void CommentsBranchWidget::RemoveReply(CommentsBranchWidget* reply)
{
    const auto it = std::find(replies.begin(), replies.end(), reply);
    if (it == replies.end()) return;
    replies.erase(it);
    repliesLayout->removeWidget(reply);
    // deleteLater leaves the widget a child until the event loop runs, so it is hidden now.
    // Deleting at once could destroy it while one of its own signals is still being handled.
    reply->hide();
    reply->deleteLater();
}

// Makes a thread for one reply under this comment. The replies that reply may have are not read
// here; MakeThread in the tree does that.
CommentWidget* CommentsBranchWidget::AddReplyWidget(AnnotationPtr reply, int index)
{
    auto* thread = new CommentsBranchWidget(std::move(reply), comment->GetAnnotation(), this, false);
    InsertReply(thread, index, false);
    return thread->GetComment();
}

// Looks at direct replies only. The thread's own comment is refused, because removing it means
// removing this whole widget, which is up to its holder.
void CommentsBranchWidget::DeleteAnnotationComment(CommentWidget* commentWidgetToDelete)
{
    if (commentWidgetToDelete == nullptr || commentWidgetToDelete == comment) return;
    for (CommentsBranchWidget* reply : replies)
        if (reply->GetComment() == commentWidgetToDelete) {
            DeleteAnnotationCommentBranch(reply);
            return;
        }
}

void CommentsBranchWidget::OnDeleteAnnotationCommentRequested(AnnotationPtr annotation)
{
    if (!annotation) return;
    // The widget's own flag is the fallback when the annotation cannot be read.
    bool root = comment->IsRoot();
    try {
        root = annotation->IsRoot();
    } catch (...) {
    }
    if (root) {
        // The thread goes along so that the tree can turn it into an index among its roots.
        emit DeleteRootAnnotationRequest(annotation, this);
        return;
    }
    auto* holder = qobject_cast<CommentsBranchWidget*>(parentWidget());
    if (holder == nullptr || !parentAnnotation) return;
    // The position among the parent annotation's replies shown in the
    // holder (below the nesting cap a holder also shows deeper replies).
    int index = 0;
    // With replies of A, B and A shown in one holder, deleting the third gives index 1: the first
    // counts, B's does not. Counting widgets would give 2, a position A's replies do not have.
    for (const CommentsBranchWidget* sibling : holder->GetReplies()) {
        if (sibling == this) break;
        if (sibling->GetParentAnnotation() && *sibling->GetParentAnnotation() == *parentAnnotation) ++index;
    }
    emit DeleteReplyRequested(annotation, parentAnnotation, index);
}

// The point arrives in this widget's coordinates, from its comment or from a nested reply, and
// leaves in those of the holder. After the root thread it is in the block's coordinates, which
// CommentContentPoint resolves.
void CommentsBranchWidget::MakeSureBottomCommentEdgeVisibleOnNewLineAddedSlot(QPoint pos)
{
    emit MakeSureBottomCommentEdgeVisibleOnNewLineAdded(mapToParent(pos));
}

void CommentsBranchWidget::MakeSureCommentsHorizontalEdgeVisibleSlot(QPoint pos)
{
    emit MakeSureCommentsHorizontalEdgeVisible(mapToParent(pos));
}

// Compares annotations, not pointers, so another wrapper of the same annotation is found too. Null
// gives null.
CommentWidget* CommentsBranchWidget::FindCommentWidget(const AnnotationPtr& annotation) const
{
    if (!annotation) return nullptr;
    std::vector<const CommentsBranchWidget*> work{this};
    while (!work.empty()) {
        const CommentsBranchWidget* b = work.back();
        work.pop_back();
        if (*b->comment->GetAnnotation() == *annotation) return b->comment;
        // Replies are pushed in reverse so that the first is popped next: the search follows the
        // order on screen, each reply before its own replies.
        work.insert(work.end(), b->replies.rbegin(), b->replies.rend());
    }
    return nullptr;
}

void CommentsBranchWidget::SetNote(const QString& text)
{
    if (text.isEmpty()) {
        // Deleting the label also takes it out of the layout, and the next text makes a new one.
        delete note;
        note = nullptr;
        return;
    }
    if (note == nullptr) {
        note = new QLabel(this);
        note->setTextFormat(Qt::PlainText);
        mainLayout->addWidget(note);
    }
    note->setText(text);
}

void CommentsBranchWidget::SelectBranch()
{
    // Work list: the thread's comments and those of its reply threads.
    std::vector<CommentsBranchWidget*> work{this};
    while (!work.empty()) {
        CommentsBranchWidget* b = work.back();
        work.pop_back();
        b->comment->Select();
        work.insert(work.end(), b->replies.begin(), b->replies.end());
    }
}

void CommentsBranchWidget::DeselectBranch()
{
    std::vector<CommentsBranchWidget*> work{this};
    while (!work.empty()) {
        CommentsBranchWidget* b = work.back();
        work.pop_back();
        b->comment->Deselect();
        work.insert(work.end(), b->replies.begin(), b->replies.end());
    }
}

// Touches the direct replies; deeper threads keep their own setting and appear or vanish with the
// reply that holds them.
void CommentsBranchWidget::Expand()
{
    for (CommentsBranchWidget* r : replies) r->setVisible(true);
}

void CommentsBranchWidget::Collapse()
{
    for (CommentsBranchWidget* r : replies) r->setVisible(false);
}

void CommentsBranchWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), GetUIColor(CurrentUITheme(), 7));
}

// ---------------------------------------------------------------- tree

// One page as the reader read it: its root annotations and the index of
// its thread children (made and dropped under the document's lock).
struct CommentsTreeWidget::ReadPage {
    quint32 pageNo = 0;
    // Null when the page could not be opened. The page, the roots and the index all hold document
    // handles.
    std::shared_ptr<Varn::DAL::Page> page;
    std::vector<std::shared_ptr<Varn::DAL::Annotation>> roots;
    // Null for a page without roots or Annots, or after a failed read; ReadIndexedReplies then
    // makes an index when it first needs one.
    std::shared_ptr<const Varn::DAL::AnnotChildIndex> index;
    std::uint64_t generation = 0;  // the tree's changes when it was asked for
};

// The reader thread's side of the fill. The GUI asks (wanted) and the reader
// answers (ready); mutex guards the fields but stopping.
struct CommentsTreeWidget::Reader {
    std::mutex mutex;
    // Wakes the reader for a new request or a cancel.
    std::condition_variable wake;
    // Wakes FinishFilling, the one place where the GUI waits for the reader.
    std::condition_variable answered;
    // Pages read and not yet taken. They hold handles, so they are taken and cleared under the
    // document's lock.
    std::deque<ReadPage> ready;
    // A request is open: set by RequestPages, cleared by the reader when it hands over the batch.
    bool wanted = false;
    bool cancelled = false;
    // No further pages will come, though ready may still hold some; the fill is over when both are
    // exhausted.
    bool finished = false;
    // The tree's generation at the time of the request, copied into each page of the batch.
    std::uint64_t generation = 0;
    // Atomic because the reader polls it between pages, without taking the mutex.
    std::atomic<bool> stopping{false};
    std::thread thread;
};

CommentsTreeWidget::ScrollArea::ScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    SetUITheme(CurrentUITheme());
}

void CommentsTreeWidget::ScrollArea::SetUITheme(UITheme)
{
    setStyleSheet(QStringLiteral("QScrollArea{\tbackground-color: ") + ThemeColour(7) +
                  QStringLiteral(";\tborder: 0px solid transparent;}"));
    update();
}

CommentsTreeWidget::ScrollAreaWidget::ScrollAreaWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    SetUITheme(CurrentUITheme());
}

void CommentsTreeWidget::ScrollAreaWidget::SetUITheme(UITheme)
{
    setStyleSheet(QStringLiteral("QWidget{\tbackground-color: ") + ThemeColour(7) + QStringLiteral(";}"));
    update();
}

// Without fill, or without a document, nothing is read: the tree stays empty until roots are added
// to it.
CommentsTreeWidget::CommentsTreeWidget(bool fill, PdfDocument* document_, QWidget* parent)
    : QWidget(parent), builtEmpty(!fill), document(document_)
{
    scrollArea = new ScrollArea(this);
    scrollArea->setVerticalScrollBar(new ScrollBar(Qt::Vertical, scrollArea));
    scrollContent = new ScrollAreaWidget(this);
    QPalette p = scrollContent->palette();
    p.setBrush(QPalette::All, QPalette::Window, QColor(235, 235, 235));
    scrollContent->setPalette(p);
    scrollContent->setAutoFillBackground(true);
    contentLayout = new QVBoxLayout;
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(UIScaled(10));
    scrollContent->setLayout(contentLayout);
    scrollArea->setWidget(scrollContent);
    // The content takes the width of the view, so the texts wrap instead of running out to the
    // right.
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setFrameShadow(QFrame::Plain);
    scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* own = new QVBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    own->addWidget(scrollArea);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    filler = new QTimer(this);
    // FillStep starts the timer again while there is work, so painting and input get their turn
    // between two steps.
    filler->setSingleShot(true);
    filler->setInterval(0);
    connect(filler, &QTimer::timeout, this, &CommentsTreeWidget::FillStep);
    if (fill && document != nullptr) {
        native = document->GetNativeDocument();
        const quint32 pageCount = document->GetPageCount();
        // Set even when there is nothing to read: the first FillStep then finds no reader and ends
        // the fill in the usual way.
        filling = true;
        if (native && pageCount > 0) {
            reader = std::make_shared<Reader>();
            // Set before the thread starts, so the first batch is read without waiting for
            // FillStep to ask.
            reader->wanted = true;
            // The thread holds its own references to the shared state and the document.
            reader->thread = std::thread(RunReader, reader, native, pageCount);
        }
        filler->start();
    }
}

CommentsTreeWidget::~CommentsTreeWidget()
{
    // The thread is joined first; destroying a std::thread that is still joinable ends the
    // program.
    StopReader();
    pendingReplies.clear();
    pendingRoots.clear();
}

bool CommentsTreeWidget::IsFilling() const { return filling; }

// Holds up the building of widgets. The reader finishes the batch it was asked for and then waits,
// as new requests come from the fill.
void CommentsTreeWidget::SetFillPaused(bool pause)
{
    paused = pause;
    // A paused FillStep returns without starting the timer again, so it has to be started here.
    if (!paused && filling && !filler->isActive()) filler->start(0);
}

// Runs in the reader thread. Each round waits for a request, reads pages under the document's lock
// within limits of roots and time, hands them over and gives the lock back, so the GUI can get at
// the document between batches.
void CommentsTreeWidget::RunReader(std::shared_ptr<Reader> r, std::shared_ptr<Varn::DAL::Document> doc,
                                   quint32 pageCount)
{
    using Clock = std::chrono::steady_clock;
    quint32 next = 1;
    try {
        while (next <= pageCount) {
            std::uint64_t stamp = 0;
            {
                std::unique_lock<std::mutex> wait(r->mutex);
                r->wake.wait(wait, [&] { return r->cancelled || r->wanted; });
                if (r->cancelled) break;
                // Taken before the pages are read: a change made while they are read leaves them
                // with the older stamp, and TakeReadPages then does not rely on them.
                stamp = r->generation;
            }
            const Clock::time_point start = Clock::now();
            std::size_t roots = 0;
            // Handles are made and dropped only under the document's lock.
            auto lock = doc->Lock();
            std::deque<ReadPage> batch;
            // The limits are checked between pages. A page is read whole, so the last one may take
            // the count past kReadRoots.
            while (next <= pageCount && roots < kReadRoots && Clock::now() - start < kReadTime) {
                ReadPage p;
                p.pageNo = next++;
                p.generation = stamp;
                try {
                    p.page = doc->GetPage(p.pageNo);
                    if (p.page) p.roots = p.page->GetRootAnnotations();
                    // The thread children of the whole page, found once.
                    if (!p.roots.empty() && p.page->GetHandle()->annots)
                        p.index = std::make_shared<const Varn::DAL::AnnotChildIndex>(p.page->GetHandle());
                } catch (...) {
                    // A page that cannot be read contributes no threads.
                    p.roots.clear();
                    // Roots and index go together; the page still joins the batch, just without
                    // threads.
                    p.index.reset();
                }
                roots += p.roots.size();
                batch.push_back(std::move(p));
                // Checked after each page, so a stop does not have to wait for the rest of the
                // batch.
                if (r->stopping.load()) break;
            }
            {
                const std::lock_guard<std::mutex> hand(r->mutex);
                if (!r->cancelled)
                    for (ReadPage& p : batch) r->ready.push_back(std::move(p));
                // Cleared in the same hold of the mutex that adds the pages, so RequestPages sees
                // either an open request or its answer.
                r->wanted = false;
                if (next > pageCount) r->finished = true;
            }
            // A cancelled batch still holds its pages, and they must be released while the
            // document's lock is held.
            batch.clear();
            r->answered.notify_all();
        }
    } catch (...) {
        // Out of memory or a lock that failed: the fill ends with what it has.
    }
    {
        // Reached at the end of the pages, on a cancel and after an exception alike. Without it
        // FinishFilling could wait for an answer that no longer comes.
        const std::lock_guard<std::mutex> hand(r->mutex);
        r->finished = true;
    }
    r->answered.notify_all();
}

// Ends the thread and frees what it left. The caller must not hold the document's lock: the reader
// may be waiting for it, and the join would then never return. A second call finds no reader and
// does nothing.
void CommentsTreeWidget::StopReader()
{
    if (!reader) return;
    {
        const std::lock_guard<std::mutex> hand(reader->mutex);
        // Set under the mutex, so a reader about to wait cannot miss it; stopping, set next, cuts
        // short a batch already being read.
        reader->cancelled = true;
    }
    reader->stopping.store(true);
    reader->wake.notify_all();
    if (reader->thread.joinable()) reader->thread.join();
    if (native) {
        // The thread is gone, but the pages left over hold handles, which are released under this
        // lock.
        auto lock = native->Lock();
        reader->ready.clear();
    }
    reader.reset();
}

// At most one request is open, and none is made while pages wait to be taken, so the reader is no
// more than one batch ahead.
void CommentsTreeWidget::RequestPages()
{
    if (!reader) return;
    {
        const std::lock_guard<std::mutex> hand(reader->mutex);
        if (reader->finished || reader->wanted || !reader->ready.empty()) return;
        reader->wanted = true;
        reader->generation = generation;
    }
    reader->wake.notify_one();
}

// Turns the pages read into pending roots. True means that pages were taken, even if they had no
// roots, so callers go on; false means that nothing is ready now, not that the fill is over.
bool CommentsTreeWidget::TakeReadPages()
{
    if (!reader || !document) return false;
    {
        // A look under the mutex alone: with nothing ready, the GUI does not wait for the
        // document's lock, which the reader may hold for a whole batch.
        const std::lock_guard<std::mutex> hand(reader->mutex);
        if (reader->ready.empty()) return false;
    }
    // The document's lock first, the reader's mutex second, as the reader
    // takes them.
    auto lock = document->Lock();
    std::deque<ReadPage> got;
    {
        const std::lock_guard<std::mutex> hand(reader->mutex);
        got.swap(reader->ready);
    }
    try {
        for (ReadPage& p : got) {
            // A page read before the last change is read again here (the
            // lock is held): a root removed since must not come back.
            if (p.generation != generation && p.page) p.roots = p.page->GetRootAnnotations();
            if (p.roots.empty()) continue;
            // A stale index could list removed replies. A page stamped 3 when the generation is 4
            // has its roots read again above and its index left out; ReadIndexedReplies makes a
            // new one when needed.
            if (p.index && p.generation == generation) childIndexes[p.page->GetHandle().GetRep()] = p.index;
            const std::shared_ptr<PdfPage> page = document->GetPdfPage(p.pageNo);
            for (const auto& root : p.roots)
                if (AnnotationPtr wrapper = Annotation::Create(root, document, page)) pendingRoots.push_back(wrapper);
        }
    } catch (...) {
        // What was taken so far stays; the rest of these pages is left out.
    }
    // Releases the pages' handles while the lock is still held.
    got.clear();
    return true;
}

// One turn of the fill. Replies come before roots and roots before new pages, so a thread is
// complete before the next one begins, and the queues stay short.
void CommentsTreeWidget::FillStep()
{
    if (!filling || paused) return;
    if (!document) {
        // The document went: nothing more is read or built.
        StopReader();
        pendingRoots.clear();
        pendingReplies.clear();
        filling = false;
        return;
    }
    ++fillSlices;
    QElapsedTimer clock;
    clock.start();
    // Lasts to the end of the turn, so the rows made in it are laid out once, together.
    const LayoutHold hold(*this);
    // The first item is built without a look at the clock, so the fill moves on even where one
    // item takes longer than a slice.
    for (int items = 0; items < kSliceItems && (items == 0 || clock.elapsed() < kSliceMilliseconds); ++items) {
        if (!pendingReplies.empty()) BuildReply();
        else if (!pendingRoots.empty()) BuildRoot();
        else if (!TakeReadPages()) break;
    }
    if (!pendingReplies.empty() || !pendingRoots.empty()) {
        filler->start(0);
        return;
    }
    // Without a reader, as when later replies restart the fill, empty queues mean the end.
    bool finished = true, waiting = false;
    if (reader) {
        const std::lock_guard<std::mutex> hand(reader->mutex);
        waiting = !reader->ready.empty();
        finished = reader->finished && !waiting;
    }
    if (!finished) {
        // The reader is at work: look again shortly.
        RequestPages();
        // The reader may have delivered since TakeReadPages looked; those pages are taken in the
        // next turn without the pause.
        filler->start(waiting ? 0 : kPollMilliseconds);
        return;
    }
    EndFill();
}

void CommentsTreeWidget::EndFill()
{
    filling = false;
    filler->stop();
    StopReader();
    DropIndexes();
    // The stretch keeps a few threads at the top. A fill can start again for the replies of an
    // added root, and the flag stops its end from adding a second one.
    if (!stretchAdded && !builtEmpty) {
        contentLayout->addStretch();
        stretchAdded = true;
    }
}

// Does the rest of the fill in one go, waiting for the reader where needed, even when the fill is
// paused.
void CommentsTreeWidget::FinishFilling()
{
    const LayoutHold hold(*this);
    while (filling) {
        if (!document) {
            // FillStep holds the clean-up for a document that is gone.
            FillStep();
            return;
        }
        while (!pendingReplies.empty() || !pendingRoots.empty() || TakeReadPages()) {
            if (!pendingReplies.empty()) BuildReply();
            else if (!pendingRoots.empty()) BuildRoot();
        }
        bool finished = true;
        if (reader) {
            RequestPages();
            std::unique_lock<std::mutex> wait(reader->mutex);
            // The document's lock must not be held here: the reader needs it to read the pages
            // waited for.
            reader->answered.wait(wait, [&] { return reader->finished || !reader->ready.empty(); });
            finished = reader->finished && reader->ready.empty();
        }
        if (finished) EndFill();
    }
}

// While the object lives, the layouts around new threads are switched off. Otherwise each inserted
// widget would lay out the tree again.
CommentsTreeWidget::LayoutHold::LayoutHold(CommentsTreeWidget& tree_) : tree(tree_)
{
    if (tree.holdingLayouts) return;
    tree.holdingLayouts = true;
    tree.HoldLayouts(tree.scrollContent);
}

CommentsTreeWidget::LayoutHold::~LayoutHold() { tree.ReleaseLayouts(); }

// Switches off the layouts from a widget up to the scroll content and remembers them. A layout
// already off is skipped, so it is listed once; outside a hold nothing happens.
void CommentsTreeWidget::HoldLayouts(QWidget* from)
{
    if (!holdingLayouts) return;
    for (QWidget* w = from; w != nullptr; w = w->parentWidget()) {
        QLayout* l = w->layout();
        if (l != nullptr && l->isEnabled()) {
            l->setEnabled(false);
            heldLayouts.emplace_back(l);
        }
        if (w == scrollContent) break;
    }
}

void CommentsTreeWidget::ReleaseLayouts()
{
    if (!holdingLayouts) return;
    holdingLayouts = false;
    // Kept as guarded pointers, since a thread may be deleted with its layout during the hold.
    std::vector<QPointer<QLayout>> held;
    held.swap(heldLayouts);
    // Two passes: activating a layout also reaches the layouts above it, which would ignore that
    // while still off.
    for (const QPointer<QLayout>& l : held)
        if (l) l->setEnabled(true);
    for (const QPointer<QLayout>& l : held)
        if (l) l->activate();
}

void CommentsTreeWidget::DropIndexes()
{
    // The indexes hold handles, released under the document's lock (the
    // reader thread takes handles under it meanwhile).
    decltype(childIndexes) dropped;
    dropped.swap(childIndexes);
    if (!dropped.empty() && native) {
        auto lock = native->Lock();
        dropped.clear();
    }
    // Raised even with no index to drop: it also marks the pages the reader has read or is reading
    // as older than the change.
    ++generation;
}

// Takes one root from the queue. It may end without a thread, as links have none.
void CommentsTreeWidget::BuildRoot()
{
    const AnnotationPtr a = std::move(pendingRoots.front());
    pendingRoots.pop_front();
    if (!a || a->GetType() == Link) return;
    // The same watermark tends to stand on many pages; the first of a name gets a thread and the
    // later ones are skipped, so 300 pages with one watermark give one thread.
    if (a->GetType() == Watermark) {
        const QString name = a->GetName();
        if (watermarkNames.contains(name)) return;
        watermarkNames << name;
    }
    AddRootCommentsBranchWidget(a);
}

void CommentsTreeWidget::AddRootCommentsBranchWidget(AnnotationPtr annotation)
{
    if (!annotation) return;
    CommentsBranchWidget* thread = MakeThread(annotation, nullptr, scrollContent, true, 0, nullptr, true);
    InsertRoot(thread, -1);
    ConnectRoot(thread, true);
    // The thread may have started a new block, whose layout is not held yet.
    HoldLayouts(thread->parentWidget());
    thread->show();
    // Outside the fill the replies read come in the same bounded turns.
    if (!filling && !pendingReplies.empty()) {
        // The fill starts again without a reader and ends when the queue of replies is empty.
        filling = true;
        filler->start(0);
    }
}

// Replies with type 0 and neither Hidden nor NoView set pass. One that cannot be read is left out
// and does not stop the rest.
bool CommentsTreeWidget::ShownAtFill(const AnnotationPtr& reply)
{
    try {
        const auto& native = reply->GetNative();
        auto lock = reply->GetDocument()->Lock();
        using Varn::DAL::AnnotationFlag;
        return native->GetType() == 0 && !native->GetFlag(AnnotationFlag::Hidden) && !native->GetFlag(AnnotationFlag::NoView);
    } catch (...) {
        return false;
    }
}

// Reads the replies through one index per page instead of searching the page's annotations for
// each comment. False tells MakeThread to ask the annotation itself; noStates true spares the
// comment its two state reads.
bool CommentsTreeWidget::ReadIndexedReplies(const AnnotationPtr& annotation, std::vector<AnnotationPtr>& replies,
                                            bool& noStates)
{
    using Varn::DAL::AnnotChildIndex;
    // The cautious answer: the comment then reads its states itself.
    noStates = false;
    if (!annotation || !annotation->GetNative() || annotation->GetDocument() == nullptr) return false;
    try {
        const std::shared_ptr<Varn::DAL::Annotation>& native = annotation->GetNative();
        std::vector<std::shared_ptr<Varn::DAL::Annotation>> natives;
        {
            // Held for the handles and the index; the wrappers are made after it is released.
            auto lock = annotation->GetDocument()->Lock();
            const auto& page = native->GetPageHandle();
            const auto& handle = native->GetHandle();
            // Only what the annotation's own reading would answer: a root or
            // a reply on a page with Annots.
            if (!page || !handle || !page->annots) return false;
            if (!Varn::DAL::AnnotIsRoot(handle) && !Varn::DAL::AnnotIsReply(handle)) return false;
            // A reference into the map, so an index made here stays for the page's other
            // annotations until DropIndexes.
            std::shared_ptr<const AnnotChildIndex>& index = childIndexes[page.GetRep()];
            if (!index) index = std::make_shared<const AnnotChildIndex>(page);
            for (const auto& h : index->Get(handle, AnnotChildIndex::Reply))
                natives.push_back(Varn::DAL::Annotation::Create(native->GetCore(), page, h));
            noStates = index->Get(handle, AnnotChildIndex::StateReply).empty();
        }
        for (const auto& n : natives)
            if (AnnotationPtr wrapper = Annotation::Create(n, annotation->GetDocument(), annotation->GetPdfPage()))
                replies.push_back(std::move(wrapper));
        return true;
    } catch (...) {
        // A half-read list would mix with what GetReplies brings, so the caller gets an empty one.
        replies.clear();
        noStates = false;
        return false;
    }
}

// Makes the widget for one annotation and queues its replies instead of building them. That keeps
// a deep thread from recursing and lets the turns of the fill stay short.
CommentsBranchWidget* CommentsTreeWidget::MakeThread(const AnnotationPtr& annotation, const AnnotationPtr& parent,
                                                     QWidget* holder, bool isRoot, int depth, CommentsBranchWidget* root,
                                                     bool readReplies)
{
    std::vector<AnnotationPtr> replies;
    bool childlessOfStates = false;
    if (readReplies && !ReadIndexedReplies(annotation, replies, childlessOfStates)) annotation->GetReplies(replies);
    auto* thread = new CommentsBranchWidget(annotation, parent, holder, isRoot, childlessOfStates);
    if (root == nullptr) root = thread;
    // At depth kMaxNesting, depth + 1 is over the cap, so the replies go to the holder, beside
    // this thread. Their own replies get the same holder in turn, and the indentation stops
    // growing.
    if (readReplies) {
        // Deeper than the nesting cap, replies follow flat in the deepest thread.
        CommentsBranchWidget* container = depth + 1 > kMaxNesting && thread->parentWidget() != nullptr
                                              ? qobject_cast<CommentsBranchWidget*>(holder)
                                              : thread;
        // The holder of a root is no thread, so the root takes its replies itself.
        if (container == nullptr) container = thread;
        // The true parent annotation is kept even when another thread shows the reply; a later
        // deletion counts its position by it.
        for (const AnnotationPtr& r : replies)
            if (r && ShownAtFill(r)) pendingReplies.push_back({container, r, annotation, depth + 1, root});
    }
    return thread;
}

// Builds the oldest queued reply; its own replies join the end of the queue, so a thread grows
// level by level.
void CommentsTreeWidget::BuildReply()
{
    PendingReply p = std::move(pendingReplies.front());
    pendingReplies.pop_front();
    // Both are guarded pointers: the thread may have been deleted while the reply waited.
    if (!p.container || !p.root) return;
    int& shown = shownPerRoot[p.root.data()];
    // The count is for the whole root thread, not for one level. A reply beyond it is dropped
    // before its own replies are read, so they are not queued either.
    if (shown >= kMaxShownReplies) {
        p.root->SetNote(tr("Further replies are not shown."));
        return;
    }
    ++shown;
    HoldLayouts(p.container);
    CommentsBranchWidget* reply = MakeThread(p.annotation, p.parent, p.container, false, p.depth, p.root, true);
    p.container->InsertReply(reply, -1, true);
    // A reply that arrives in the current thread is marked with it.
    if (p.container->GetComment()->IsSelected()) reply->SelectBranch();
}

void CommentsTreeWidget::ConnectRoot(CommentsBranchWidget* thread, bool keepVisible)
{
    using Branch = CommentsBranchWidget;
    connect(thread, &Branch::AddReplyRequested, this, &CommentsTreeWidget::AddReplyRequested);
    connect(thread, &Branch::DeleteReplyRequested, this, &CommentsTreeWidget::DeleteReplyRequested);
    connect(thread, &Branch::AnnotationSelectionRequest, this, &CommentsTreeWidget::AnnotationSelectionRequest);
    connect(thread, &Branch::AnnotationCommentChangeRequested, this, &CommentsTreeWidget::AnnotationCommentChangeRequested);
    connect(thread, &Branch::MarkStateSetRequest, this, &CommentsTreeWidget::MarkStateSetRequest);
    connect(thread, &Branch::ReviewStateSetRequest, this, &CommentsTreeWidget::ReviewStateSetRequest);
    // This one goes through a slot, because the tree's own signal carries an index instead of the
    // thread.
    connect(thread, &Branch::DeleteRootAnnotationRequest, this, &CommentsTreeWidget::OnRootAnnotationDeleteRequested);
    if (keepVisible) {
        connect(thread, &Branch::MakeSureBottomCommentEdgeVisibleOnNewLineAdded, this,
                &CommentsTreeWidget::MakeSureBottomCommentEdgeVisibleOnNewLineAddedSlot);
        connect(thread, &Branch::MakeSureCommentsHorizontalEdgeVisible, this,
                &CommentsTreeWidget::MakeSureCommentsHorizontalEdgeVisible);
    }
}

// Relies on a comment being a direct child of its thread, as CommentsBranchWidget makes it.
CommentsBranchWidget* CommentsTreeWidget::ThreadOf(const CommentWidget* comment)
{
    return comment != nullptr ? qobject_cast<CommentsBranchWidget*>(comment->parentWidget()) : nullptr;
}

void CommentsTreeWidget::OnRootAnnotationDeleteRequested(AnnotationPtr annotation, CommentsBranchWidget* thread)
{
    // The position counts over all blocks. A thread that is no longer in the list sends nothing.
    const int index = threads.indexOf(thread);
    if (index >= 0) emit DeleteRootAnnotationRequest(annotation, index);
}

CommentWidget* CommentsTreeWidget::FindCommentWidget(const AnnotationPtr& annotation) const
{
    if (!annotation) return nullptr;
    for (const CommentsBranchWidget* t : threads)
        if (CommentWidget* found = t->FindCommentWidget(annotation)) return found;
    return nullptr;
}

// findChildren goes down through the nested threads, so replies are updated as well as roots.
void CommentsTreeWidget::ShowModificationDates()
{
    for (CommentWidget* comment : findChildren<CommentWidget*>()) comment->ShowModificationDate();
}

CommentsBranchWidget* CommentsTreeWidget::RootThreadOf(const CommentWidget* comment) const
{
    // The current comment may be a reply (one whose text changed): the whole
    // thread it stands in was selected with its root.
    if (comment == nullptr) return nullptr;
    for (CommentsBranchWidget* t : threads)
        if (t->FindCommentWidget(comment->GetAnnotation()) == comment) return t;
    // A thread being removed has left the list, but its widgets live until the event loop runs;
    // its comment still gets the thread it stands in.
    return ThreadOf(comment);
}

// Compares the root comments alone; a reply's annotation finds nothing here.
CommentsBranchWidget* CommentsTreeWidget::FindRootBranch(const AnnotationPtr& annotation) const
{
    if (!annotation) return nullptr;
    for (CommentsBranchWidget* t : threads)
        if (*t->GetComment()->GetAnnotation() == *annotation) return t;
    return nullptr;
}

void CommentsTreeWidget::ScrollToLater(QWidget* widget)
{
    // The layout settles first; then the latest target is shown.
    scrollTarget = widget;
    // Two calls in one turn start two timers, and both show the target set last.
    QTimer::singleShot(0, this, [this] { ScrollToTarget(false); });
}

void CommentsTreeWidget::ScrollToTarget(bool topEdge)
{
    // The target is a guarded pointer and may have been deleted before the timer ran.
    if (!scrollTarget) return;
    auto* comment = qobject_cast<CommentWidget*>(scrollTarget.data());
    if (topEdge && comment != nullptr && scrollArea->height() < comment->height()) {
        // Taller than the view: its top edge, through its thread.
        emit comment->MakeSureCommentsHorizontalEdgeVisible(comment->frameGeometry().topLeft());
        return;
    }
    scrollArea->ensureWidgetVisible(scrollTarget, UIScaled(50), UIScaled(50));
}

// Several requests in one turn end in one scroll, to the point given last.
void CommentsTreeWidget::EnsureVisibleLater(QPoint contentPos)
{
    visiblePoint = contentPos;
    if (visiblePointPending) return;
    visiblePointPending = true;
    QTimer::singleShot(0, this, [this] {
        visiblePointPending = false;
        scrollArea->ensureVisible(visiblePoint.x(), visiblePoint.y(), UIScaled(50), UIScaled(50));
    });
}

namespace {

// A point from a root thread, in its holder's coordinates, in the scroll
// content's (a point given directly is taken as the content's already).
QPoint CommentContentPoint(const QObject* from, const QWidget* content, QPoint pos)
{
    const auto* thread = qobject_cast<const CommentsBranchWidget*>(from);
    const QWidget* holder = thread != nullptr ? thread->parentWidget() : nullptr;
    // For a thread in a block that starts at 4000, a point at 120 in the block becomes 4120 in the
    // content.
    if (holder != nullptr && holder != content && content->isAncestorOf(holder)) return holder->mapTo(content, pos);
    return pos;
}

}  // namespace

void CommentsTreeWidget::MakeSureBottomCommentEdgeVisibleOnNewLineAddedSlot(QPoint pos)
{
    QScrollBar* bar = scrollArea->verticalScrollBar();
    // The scroll range does not yet include the line being added; the extra room lets the view
    // move past the old end.
    bar->setMaximum(bar->maximum() + 10);
    // sender() is null when the slot is called directly, and the point then counts as one of the
    // content.
    EnsureVisibleLater(CommentContentPoint(sender(), scrollContent, pos));
}

void CommentsTreeWidget::MakeSureCommentsHorizontalEdgeVisible(QPoint pos)
{
    EnsureVisibleLater(CommentContentPoint(sender(), scrollContent, pos));
}

// Unmarks the whole old thread, then marks the new comment and the replies below it. Null just
// clears the selection.
void CommentsTreeWidget::OnCurrentAnnotationChanged(CommentWidget* comment)
{
    // Must come before currentComment changes, which still names the old comment here.
    if (CommentsBranchWidget* old = RootThreadOf(currentComment)) old->DeselectBranch();
    currentComment = comment;
    if (CommentsBranchWidget* now = ThreadOf(comment)) {
        now->SelectBranch();
        scrollTarget = comment;
        QTimer::singleShot(0, this, [this] { ScrollToTarget(true); });
    }
}

// Root threads stand in blocks, each with a layout of its own, so no single layout has to hold all
// of them. at is the index in blocks as well as in contentLayout, where a stretch stays behind the
// last block.
QWidget* CommentsTreeWidget::NewBlock(int at)
{
    auto* block = new QWidget(scrollContent);
    block->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    // The same gap inside and between blocks, so the borders of the blocks do not show.
    layout->setSpacing(contentLayout->spacing());
    contentLayout->insertWidget(at, block);
    blocks.insert(at, block);
    block->show();
    return block;
}

// Places a root at its position over all blocks; -1 or too large an index means the end.
void CommentsTreeWidget::InsertRoot(CommentsBranchWidget* thread, int index)
{
    if (index < 0 || index > threads.size()) index = threads.size();
    // The block where index falls; the end of a full last block starts a
    // new one.
    int block = 0, offset = index;
    // With blocks of 50 and 20 threads, index 60 becomes offset 10 in the second, while index 50
    // stays at the end of the first.
    while (block + 1 < blocks.size() && offset > blocks[block]->layout()->count())
        offset -= blocks[block++]->layout()->count();
    if (blocks.isEmpty() ||
        (block + 1 == blocks.size() && offset >= kBlockThreads && offset == blocks[block]->layout()->count())) {
        // New blocks start only at the very end. An insertion in the middle goes into the block
        // found, even if that takes it past kBlockThreads.
        NewBlock(blocks.size());
        block = blocks.size() - 1;
        offset = 0;
    }
    static_cast<QVBoxLayout*>(blocks[block]->layout())->insertWidget(offset, thread);
    // threads is the flat order that the indexes of the tree's signals refer to, so it must match
    // the order in the blocks.
    threads.insert(index, thread);
}

// -1 appends; a lower index, a null annotation or a link gives null and changes nothing.
CommentsBranchWidget* CommentsTreeWidget::InsertRootAnnotation(AnnotationPtr annotation, int index)
{
    if (!annotation || annotation->GetType() == Link || index < -1) return nullptr;
    // A root that comes back (a deletion undone) brings its replies: they
    // are read as at the fill, in the same bounded turns.
    CommentsBranchWidget* thread = MakeThread(annotation, nullptr, scrollContent, true, 0, nullptr, true);
    InsertRoot(thread, index);
    ConnectRoot(thread, false);
    if (!filling && !pendingReplies.empty()) {
        filling = true;
        filler->start(0);
    }
    return thread;
}

void CommentsTreeWidget::OnRootAnnotationAdded(AnnotationPtr annotation, int index)
{
    // Before the replies are read, or they would come from an index made before the change.
    DropIndexes();
    if (CommentsBranchWidget* thread = InsertRootAnnotation(std::move(annotation), index)) {
        ScrollToLater(thread->GetComment());
        OnCurrentAnnotationChanged(thread->GetComment());
    }
}

void CommentsTreeWidget::DeleteRootCommentsBranchWidget(CommentsBranchWidget* thread)
{
    if (thread == nullptr) return;
    // A thread inside another thread is a reply, which its holder has to remove from its own
    // lists.
    if (auto* holder = qobject_cast<CommentsBranchWidget*>(thread->parentWidget())) {
        holder->DeleteAnnotationCommentBranch(thread);
        return;
    }
    threads.removeOne(thread);
    QWidget* block = thread->parentWidget();
    if (block != nullptr && block->layout() != nullptr) block->layout()->removeWidget(thread);
    thread->hide();
    thread->deleteLater();
    // An empty block would leave a gap.
    if (blocks.contains(block) && block->layout()->count() == 0) {
        // Taken out of blocks and contentLayout together, as NewBlock uses one index for both.
        blocks.removeOne(block);
        contentLayout->removeWidget(block);
        block->deleteLater();
    }
}

void CommentsTreeWidget::OnRootAnnotationRemoved(AnnotationPtr annotation)
{
    DropIndexes();
    // A root still waiting to be built would otherwise appear after its removal. Pages not taken
    // yet are covered by the generation raised above.
    if (annotation)
        pendingRoots.erase(std::remove_if(pendingRoots.begin(), pendingRoots.end(),
                                          [&](const AnnotationPtr& a) { return a && *a == *annotation; }),
                           pendingRoots.end());
    if (CommentsBranchWidget* thread = FindRootBranch(annotation)) DeleteRootCommentsBranchWidget(thread);
    // The selection is cleared whichever root was removed. This must precede the reset, as the
    // current comment leads to the marked thread.
    if (CommentsBranchWidget* t = RootThreadOf(currentComment)) t->DeselectBranch();
    currentComment = nullptr;
}

void CommentsTreeWidget::OnAnnotationReplyAdded(AnnotationPtr parentAnnotation, AnnotationPtr reply, int index)
{
    DropIndexes();
    CommentsBranchWidget* parent = ThreadOf(FindCommentWidget(parentAnnotation));
    // The parent may not be shown, for instance beyond the limit of shown replies; then nothing is
    // added.
    if (parent == nullptr || !reply) return;
    // A reply that comes back (its deletion undone) brings the replies it
    // still has, read as at the fill and in the same bounded turns.
    int depth = 1;
    // Climbs to the root thread and counts the levels: under a root the new reply has depth 1,
    // under a direct reply 2. MakeThread needs both, for the nesting cap and for the limit per
    // root.
    CommentsBranchWidget* root = parent;
    for (auto* up = qobject_cast<CommentsBranchWidget*>(parent->parentWidget()); up != nullptr;
         up = qobject_cast<CommentsBranchWidget*>(up->parentWidget())) {
        root = up;
        ++depth;
    }
    CommentsBranchWidget* thread =
        MakeThread(reply, parent->GetComment()->GetAnnotation(), parent, false, depth, root, true);
    parent->InsertReply(thread, index, false);
    if (!filling && !pendingReplies.empty()) {
        filling = true;
        filler->start(0);
    }
    CommentWidget* added = thread->GetComment();
    ScrollToLater(added);
    OnCurrentAnnotationChanged(added);
}

// The holder removes the widget with the replies inside it. A root thread has no thread as holder
// and is left alone here.
void CommentsTreeWidget::OnAnnotationReplyRemoved(AnnotationPtr annotation)
{
    DropIndexes();
    CommentsBranchWidget* thread = ThreadOf(FindCommentWidget(annotation));
    if (thread != nullptr)
        if (auto* holder = qobject_cast<CommentsBranchWidget*>(thread->parentWidget()))
            holder->DeleteAnnotationCommentBranch(thread);
    if (CommentsBranchWidget* t = RootThreadOf(currentComment)) t->DeselectBranch();
    currentComment = nullptr;
}

void CommentsTreeWidget::OnAnnotationStateSet(AnnotationPtr annotation)
{
    // States are stored as replies of their own kind, so an index made before the change would
    // miss the new one.
    DropIndexes();
    if (CommentWidget* c = FindCommentWidget(annotation)) {
        try {
            // Read back from the annotation, so the button shows what was stored. If that fails,
            // the earlier picture stays.
            c->GetReviewStateButton()->SetState(annotation->GetStateReview());
        } catch (...) {
        }
    }
}

void CommentsTreeWidget::OnAnnotationMarkedStateSet(AnnotationPtr annotation)
{
    DropIndexes();
    if (CommentWidget* c = FindCommentWidget(annotation)) {
        try {
            c->GetMarkedStateButton()->SetState(annotation->GetStateMarked());
        } catch (...) {
        }
    }
}

void CommentsTreeWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), GetUIColor(CurrentUITheme(), 7));
}

}  // namespace Corvane::Qira

#pragma once
// The comments area of the annotations panel: one thread per top-level
// annotation of the document, its replies nested below. A comment shows
// its author and date, its text (edited in place, committed when the text
// loses focus and only when it changed) and four buttons: review state,
// marked state, reply and delete. Nothing here changes the document: every
// user action leaves the tree as a request signal carrying the annotation,
// and the widgets change when the annotation controller reports the change
// back through the panel.
//
// Every text from the document is shown as plain text. The tree fills
// itself from the event loop: a reader thread reads the pages' annotations
// (the root list and the index of thread children of each page, under the
// document's lock), and each turn of the event loop builds at most
// kSliceItems threads or works kSliceMilliseconds, whichever ends first.
// Replies are nested at most kMaxNesting levels deep (deeper ones follow
// flat beneath the deepest thread) and a thread shows at most
// kMaxShownReplies replies, so neither a long document nor a long reply
// chain holds the GUI or recurses. The tree is usable while it fills;
// destroying it stops the reader and the fill.

#include <QHash>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QVector>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Qira/Annotations/annotation.h"
#include "Qira/Widgets/BasicControls.h"
#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/UIThemedWidget.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace Corvane::Varn::DAL {
class AnnotChildIndex;
class Document;
}

namespace Corvane::Qira {

class Menu;
class PdfDocument;

class CommentWidgetText : public TextEdit {
    Q_OBJECT
public:
    explicit CommentWidgetText(QWidget* parent);
    QSize sizeHint() const override;

signals:
    void Clicked();
    void NewContentRequested(QString text);
    void BottomEdgePositionChanged();

private slots:
    void SizeChanged(const QSizeF& size);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Return or Enter ends the edit (the text is then committed as on
    // leaving it); Shift with either starts a new line.
    void keyPressEvent(QKeyEvent* event) override;
};

class CommentWidget : public QWidget {
    Q_OBJECT
public:
    class CommentLabel;
    class Button : public PushButton {
    public:
        Button(const QString& imagePath, QWidget* parent);
    };
    class ReplyButton : public Button {
    public:
        explicit ReplyButton(QWidget* parent);
    };
    class DeleteReplyButton : public Button {
    public:
        explicit DeleteReplyButton(QWidget* parent);
    };
    class MarkedStateButton : public Button {
    public:
        explicit MarkedStateButton(QWidget* parent);
        void SetState(AnnotationMarkedState state);
        AnnotationMarkedState GetState() const { return state; }

    private:
        AnnotationMarkedState state = StateUnmarked;
    };
    class ReviewStateButton;

    // noStateReplies: the annotation is known to have no state replies, so
    // its states are Unmarked and None without asking.
    CommentWidget(AnnotationPtr annotation, QWidget* parent, bool isRoot, bool noStateReplies = false);

    bool IsRoot() const { return isRoot; }
    bool IsSelected() const { return selected; }
    CommentWidgetText* GetText() const { return text; }
    ReviewStateButton* GetReviewStateButton() const { return reviewButton; }
    MarkedStateButton* GetMarkedStateButton() const { return markedButton; }
    ReplyButton* GetReplyButton() const { return replyButton; }
    DeleteReplyButton* GetDeleteButton() const { return deleteButton; }
    // The author and date labels' texts (empty when left out).
    QString GetAuthorText() const;
    QString GetDateText() const;
    // The annotation's contents shown again (after a reported change).
    void ShowContents();
    // The annotation's modification date shown again: every edit stamps a
    // new one, and an undo brings the old one back.
    void ShowModificationDate();

signals:
    void AddReplyRequested(AnnotationPtr annotationPtr);
    void DeleteReplyRequested(AnnotationPtr annotationPtr);
    void AnnotationCommentChangeRequested(AnnotationPtr annotation, QString text);
    void AnnotationSelectionRequest(AnnotationPtr annotationPtr);
    void MarkStateSetRequest(AnnotationPtr annotationPtr, Corvane::Qira::AnnotationMarkedState state);
    void ReviewStateSetRequest(AnnotationPtr annotationPtr, Corvane::Qira::AnnotationReviewState state);
    void MakeSureBottomCommentEdgeVisibleOnNewLineAdded(QPoint bottomLeft);
    // Raised on this widget by the thread tree to show its top edge.
    void MakeSureCommentsHorizontalEdgeVisible(QPoint position);

public slots:
    void OnAddReplyRequest() { emit AddReplyRequested(annotation); }
    void DeleteReply() { emit DeleteReplyRequested(annotation); }
    AnnotationPtr GetAnnotation() const { return annotation; }
    void Select();
    void Deselect();

private slots:
    void OnTextClicked() { emit AnnotationSelectionRequest(annotation); }
    void OnTextChangeRequested(const QString& text);
    void Reply() { emit AddReplyRequested(annotation); }
    void Delete() { emit DeleteReplyRequested(annotation); }
    void SetStateRequested(Corvane::Qira::AnnotationReviewState state) { emit ReviewStateSetRequest(annotation, state); }
    void MarkedStateSetRequested();
    void ShowContextMenu(const QPoint& pos);
    void MakeSureBottomCommentEdgeVisibleOnNewLineAddedSlot();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool isRoot;
    bool selected = false;
    Menu* contextMenu;
    CommentWidgetText* text;
    AnnotationPtr annotation;
    CommentLabel* author = nullptr;
    CommentLabel* date = nullptr;
    QHBoxLayout* dateRow;
    ReviewStateButton* reviewButton;
    MarkedStateButton* markedButton;
    ReplyButton* replyButton;
    DeleteReplyButton* deleteButton;
};

class CommentWidget::CommentLabel : public QLabel, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    CommentLabel(const QString& text, QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

class CommentWidget::ReviewStateButton : public CommentWidget::Button {
    Q_OBJECT
public:
    explicit ReviewStateButton(QWidget* parent);
    void SetState(AnnotationReviewState state);
    AnnotationReviewState GetState() const { return state; }
    QMenu* GetMenu() const;
    // The action of a state (0 accepted ... 4 none).
    QAction* GetAction(int state) const { return actions[state]; }

signals:
    void ReviewStateSetRequest(Corvane::Qira::AnnotationReviewState state);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private slots:
    void OnAcceptedRequested() { Request(ReviewAccepted); }
    void OnRejectedRequested() { Request(ReviewRejected); }
    void OnCancelledRequested() { Request(ReviewCancelled); }
    void OnCompletedRequested() { Request(ReviewCompleted); }
    void OnNoneRequested() { Request(ReviewNone); }
    void ShowContextMenu(const QPoint& pos);

private:
    // The check mark stays where it was until the change is reported
    // (SetState); the request leaves as the signal.
    void Request(AnnotationReviewState state);

    QAction* actions[5] = {};
    QAction* current = nullptr;
    Menu* menu;
    AnnotationReviewState state = ReviewNone;
};

// One thread: its own comment, then its reply threads (indented 20).
class CommentsBranchWidget : public QWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    // parentAnnotation: the annotation this one replies to (null for a root).
    CommentsBranchWidget(AnnotationPtr annotation, AnnotationPtr parentAnnotation, QWidget* parent, bool isRoot,
                         bool noStateReplies = false);
    ~CommentsBranchWidget() override;

    CommentWidget* GetComment() const { return comment; }
    const AnnotationPtr& GetParentAnnotation() const { return parentAnnotation; }
    // The reply threads held here, in order.
    const std::vector<CommentsBranchWidget*>& GetReplies() const { return replies; }
    // builtWithThread: the reply was read with this thread (its requests to
    // keep a point in view are passed on too); a reply added later passes on
    // only its requests about annotations.
    void InsertReply(CommentsBranchWidget* reply, int index, bool builtWithThread);
    void RemoveReply(CommentsBranchWidget* reply);
    // The comment of the annotation in this thread or its reply threads.
    CommentWidget* FindCommentWidget(const AnnotationPtr& annotation) const;
    // A note below the replies (a thread cut short); empty removes it.
    void SetNote(const QString& text);
    void SetUITheme(UITheme) override { update(); }
    void SelectBranch();
    void DeselectBranch();

signals:
    // The requests of the own comment and of the reply threads held here,
    // passed on towards the tree.
    void AddReplyRequested(AnnotationPtr annotationPtr);
    void AnnotationCommentChangeRequested(AnnotationPtr annotationPtr, QString text);
    // Only the own comment's: a reply thread's is not passed on.
    void AnnotationSelectionRequest(AnnotationPtr annotationPtr);
    void DeleteRootAnnotationRequest(AnnotationPtr annotationToDelete, Corvane::Qira::CommentsBranchWidget* CBWP);
    // indexInParent: the position among the parent annotation's replies
    // shown in the thread holding this one.
    void DeleteReplyRequested(AnnotationPtr annotationToDelete, AnnotationPtr parentAnnotation, int indexInParent);
    void MarkStateSetRequest(AnnotationPtr annotationPtr, Corvane::Qira::AnnotationMarkedState state);
    void ReviewStateSetRequest(AnnotationPtr annotationPtr, Corvane::Qira::AnnotationReviewState state);
    // Points to keep in view, in the coordinates of this thread's parent.
    void MakeSureBottomCommentEdgeVisibleOnNewLineAdded(QPoint pos);
    void MakeSureCommentsHorizontalEdgeVisible(QPoint pos);

public slots:
    // Shows or hides every reply thread held here.
    void Expand();
    void Collapse();
    // A reply thread for a reply added later, at index among the replies
    // held here (last for -1); its comment.
    Corvane::Qira::CommentWidget* AddReplyWidget(AnnotationPtr replyAnnotation, int indexInParentLayout);
    // The reply thread whose own comment this is taken out and deleted
    // later. This thread's own comment stays: a thread goes as a whole.
    void DeleteAnnotationComment(Corvane::Qira::CommentWidget* commentWidgetToDelete);
    // A reply thread held here taken out and deleted later.
    void DeleteAnnotationCommentBranch(Corvane::Qira::CommentsBranchWidget* commentBranchToDelete)
    {
        RemoveReply(commentBranchToDelete);
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    // The own comment's delete request: a root deletion with this thread,
    // or a reply deletion with the reply's position.
    void OnDeleteAnnotationCommentRequested(AnnotationPtr annotation);
    // A point in this thread's coordinates, passed on in the parent's.
    void MakeSureBottomCommentEdgeVisibleOnNewLineAddedSlot(QPoint pos);
    void MakeSureCommentsHorizontalEdgeVisibleSlot(QPoint pos);

private:
    QVBoxLayout* mainLayout;
    QVBoxLayout* repliesLayout = nullptr;
    CommentWidget* comment;
    AnnotationPtr parentAnnotation;
    std::vector<CommentsBranchWidget*> replies;
    QLabel* note = nullptr;
};

class CommentsTreeWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxNesting = 16;
    static constexpr int kMaxShownReplies = 1000;
    // One turn of the fill: at most this many threads, and no new one
    // once this many milliseconds have passed.
    static constexpr int kSliceItems = 16;
    static constexpr int kSliceMilliseconds = 8;
    // Root threads sit in blocks of this many, so that a thread coming in
    // lays out its block and the list of blocks, not every thread.
    static constexpr int kBlockThreads = 64;

    class ScrollArea;
    class ScrollAreaWidget;

    CommentsTreeWidget(bool fill, PdfDocument* document, QWidget* parent);
    ~CommentsTreeWidget() override;

    bool IsBuiltEmpty() const { return builtEmpty; }
    // Whether pages or replies are still waiting to be read.
    bool IsFilling() const;
    // Reads everything left now (tools and tests).
    void FinishFilling();
    // The turns of the event loop the fill has taken so far.
    int GetFillSlices() const { return fillSlices; }
    // While paused (the document is busy) no turn of the fill runs and
    // the reader is asked for nothing more.
    void SetFillPaused(bool paused);
    const QVector<CommentsBranchWidget*>& GetThreads() const { return threads; }
    CommentWidget* GetCurrentComment() const { return currentComment; }
    // Makes a comment the current one without selecting or scrolling (its
    // caller marks it), so that the next change of the current one clears
    // its mark.
    void SetCurrentComment(CommentWidget* comment) { currentComment = comment; }
    CommentWidget* FindCommentWidget(const AnnotationPtr& annotation) const;
    // Every comment shows its annotation's modification date again (after a
    // change to the document, which may have stamped or restored any).
    void ShowModificationDates();
    CommentsBranchWidget* FindRootBranch(const AnnotationPtr& annotation) const;
    // The root thread holding comment (its own thread when no root holds it).
    CommentsBranchWidget* RootThreadOf(const CommentWidget* comment) const;
    ScrollArea* GetScrollArea() const { return scrollArea; }

signals:
    void AddReplyRequested(AnnotationPtr annotationPtr);
    void DeleteReplyRequested(AnnotationPtr annotationPtr, AnnotationPtr parentAnnotationPtr, int indexInParent);
    void DeleteRootAnnotationRequest(AnnotationPtr annotationPtr, int index);
    void AnnotationCommentChangeRequested(AnnotationPtr annotationPtr, QString text);
    void AnnotationSelectionRequest(AnnotationPtr annotationPtr);
    void MarkStateSetRequest(AnnotationPtr annotationPtr, Corvane::Qira::AnnotationMarkedState state);
    void ReviewStateSetRequest(AnnotationPtr annotationPtr, Corvane::Qira::AnnotationReviewState state);

public slots:
    void OnCurrentAnnotationChanged(Corvane::Qira::CommentWidget* comment);
    void OnAnnotationReplyAdded(AnnotationPtr parentAnnotation, AnnotationPtr annotationReply, int indexInParentAnnotation);
    void OnAnnotationReplyRemoved(AnnotationPtr annotation);
    void OnAnnotationStateSet(AnnotationPtr annotationPtr);
    void OnAnnotationMarkedStateSet(AnnotationPtr annotationPtr);
    void OnRootAnnotationAdded(AnnotationPtr annotationPtr, int index);
    void OnRootAnnotationRemoved(AnnotationPtr annotation);
    // A root thread read with its replies, added last and passing on every
    // request (the fill builds its threads this way).
    void AddRootCommentsBranchWidget(AnnotationPtr annotation);
    // A root thread taken out of the tree (when it is there) and deleted
    // later.
    void DeleteRootCommentsBranchWidget(Corvane::Qira::CommentsBranchWidget* commentBranchToDelete);
    // Scrolls to the widget at the next turn of the event loop.
    void ScrollToLater(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void FillStep();
    // Asks for the deletion of a root thread's annotation with the thread's
    // position; the thread stays until the removal is reported.
    void OnRootAnnotationDeleteRequested(AnnotationPtr annotationPtr, Corvane::Qira::CommentsBranchWidget* CBWP);
    // A root thread for an annotation added after the fill (a deletion
    // undone brings its replies, read in the fill's bounded turns): at
    // index, or last for -1; null for an index below -1 or a link.
    Corvane::Qira::CommentsBranchWidget* InsertRootAnnotation(AnnotationPtr annotationPtr, int index);
    // Points to keep in view, from a root thread in its holder's coordinates;
    // scrolled to at the next turn of the event loop, once laid out. A
    // growing comment also gets a little more room below.
    void MakeSureBottomCommentEdgeVisibleOnNewLineAddedSlot(QPoint pos);
    void MakeSureCommentsHorizontalEdgeVisible(QPoint pos);

private:
    struct Reader;
    struct ReadPage;
    struct PendingReply {
        QPointer<CommentsBranchWidget> container;
        AnnotationPtr annotation;
        AnnotationPtr parent;
        int depth;
        QPointer<CommentsBranchWidget> root;
    };
    // A thread for the annotation (its replies queued); null for a link.
    CommentsBranchWidget* MakeThread(const AnnotationPtr& annotation, const AnnotationPtr& parent, QWidget* holder,
                                     bool isRoot, int depth, CommentsBranchWidget* root, bool readReplies);
    // keepVisible: the thread's requests to keep a point in view are taken
    // too (threads of the fill).
    void ConnectRoot(CommentsBranchWidget* thread, bool keepVisible);
    void EnsureVisibleLater(QPoint contentPos);
    // After the layout settles: shows the scroll target, a comment taller
    // than the view from its top edge when topEdge is set.
    void ScrollToTarget(bool topEdge);
    void InsertRoot(CommentsBranchWidget* thread, int index);
    // A new empty block of root threads at a position of the content.
    QWidget* NewBlock(int at);
    // Takes the pages the reader has read; false when none was waiting.
    bool TakeReadPages();
    // Asks the reader for more pages when it has none waiting.
    void RequestPages();
    void BuildRoot();
    void BuildReply();
    void EndFill();
    // Stops and joins the reader (never called under the document's lock,
    // which the reader may be waiting for).
    void StopReader();
    static void RunReader(std::shared_ptr<Reader> reader, std::shared_ptr<Varn::DAL::Document> doc, quint32 pageCount);
    // The replies of annotation read from its page's index of thread
    // children (built once while the panel fills, so that a long chain
    // reads the page's annotations once, not once per reply); noStates
    // tells whether it has no state replies. False when the index cannot
    // answer (replies then come from the annotation itself).
    bool ReadIndexedReplies(const AnnotationPtr& annotation, std::vector<AnnotationPtr>& replies, bool& noStates);
    // Any reported change, and the end of the fill, drops the indexes
    // (those read before the change are not taken either).
    void DropIndexes();
    // The thread a comment belongs to.
    static CommentsBranchWidget* ThreadOf(const CommentWidget* comment);
    static bool ShownAtFill(const AnnotationPtr& reply);
    // Showing a widget lays out each of its visible ancestors at once, over
    // all of its items. While the fill builds, the layouts from a holder up
    // to the tree's content are held (disabled) instead, and laid out once
    // when the building ends.
    void HoldLayouts(QWidget* from);
    void ReleaseLayouts();
    struct LayoutHold {
        explicit LayoutHold(CommentsTreeWidget& tree);
        ~LayoutHold();
        CommentsTreeWidget& tree;
    };

    // The reader hands pages over once it has read this many root
    // annotations or worked this long; the fill looks for them this often.
    static constexpr std::size_t kReadRoots = 64;
    static constexpr std::chrono::milliseconds kReadTime{20};
    static constexpr int kPollMilliseconds = 4;

    bool builtEmpty;
    QPointer<PdfDocument> document;
    std::shared_ptr<Varn::DAL::Document> native;
    QVBoxLayout* contentLayout;
    ScrollArea* scrollArea;
    ScrollAreaWidget* scrollContent;
    QPointer<CommentWidget> currentComment;
    QVector<CommentsBranchWidget*> threads;
    QVector<QWidget*> blocks;  // in order; their threads in threads' order
    QStringList watermarkNames;
    bool filling = false;
    bool paused = false;
    bool stretchAdded = false;
    int fillSlices = 0;
    std::uint64_t generation = 0;
    std::shared_ptr<Reader> reader;
    std::deque<AnnotationPtr> pendingRoots;
    std::deque<PendingReply> pendingReplies;
    // Thread children by page (the page record's identity), while filling.
    std::unordered_map<const void*, std::shared_ptr<const Varn::DAL::AnnotChildIndex>> childIndexes;
    QHash<CommentsBranchWidget*, int> shownPerRoot;
    QTimer* filler;
    QPointer<QWidget> scrollTarget;
    QPoint visiblePoint;  // in the scroll content's coordinates
    bool visiblePointPending = false;
    bool holdingLayouts = false;
    std::vector<QPointer<QLayout>> heldLayouts;  // innermost first
};

class CommentsTreeWidget::ScrollArea : public QScrollArea, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    explicit ScrollArea(QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

class CommentsTreeWidget::ScrollAreaWidget : public QWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    explicit ScrollAreaWidget(QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

}  // namespace Corvane::Qira

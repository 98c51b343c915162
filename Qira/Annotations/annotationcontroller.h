#pragma once
// The annotations of one main document view: one item per annotation of
// every page whose annotations were loaded (created when the page first
// shows its picture), the selection, the keys that act on it, the tooltip
// requests relayed to the view, the erase tool's layer and the connection
// to the annotations panel. Every change to annotations runs as an undo
// command (AnnotationUndoCommand) through the view's undo stack; the
// commands call the registry back to create, find and delete items.
//
// The registry keeps exactly one item per annotation of the loaded pages:
// deleting an item takes it out of the selection and the pop-up map and
// deletes the items of its group members; an add on a page not loaded yet
// creates nothing (the load will). No slot lets an exception out.

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVector>

#include "Qira/Annotations/annotationviewitem.h"
#include "Qira/Main/UndoCommand.h"
#include "Qira/Views/PageRenderingJob.h"

class QKeyEvent;
class QGraphicsSceneMouseEvent;

namespace Corvane::Qira {

class MainDocView;
class MainDocViewPageItem;
class RemovingAnnotationLayer;

class AnnotationController : public QObject {
    Q_OBJECT
public:
    AnnotationController(QWidget* window, MainDocView* view);
    ~AnnotationController() override;

    // --- registry ---
    // The item of a new or restored annotation, inserted at index (negative:
    // appended); null on a page not loaded or for a kind without item.
    AnnotationViewItem* AddViewItem(AnnotationPtr annotation, int index);
    // The item of the root annotation info names, on a loaded page; an
    // existing item is returned as it is.
    AnnotationViewItem* AddViewItemAt(AnnotationInfo info);
    void DeleteViewItem(AnnotationPtr annotation);
    // Takes the items off their pages (a deletion of several annotations).
    void DeleteViewItems(QList<AnnotationViewItem*> items, bool firstRun);
    AnnotationViewItem* FindViewItem(AnnotationPtr annotation) const;
    AnnotationPtr FindAnnotation(AnnotationInfo info) const;
    void LoadPageAnnotations(quint32 pageNo);
    bool IsPageLoaded(quint32 pageNo) const { return loadedPages.value(pageNo, false); }
    const QVector<AnnotationViewItem*>& GetViewItems() const { return viewItems; }
    // The items of a page in Annots order.
    QVector<AnnotationViewItem*> GetPageItems(quint32 pageNo) const;

    // --- selection ---
    const QVector<AnnotationViewItem*>& GetSelectedItems() const { return selectedItems; }
    bool HasSelection() const { return !selectedItems.isEmpty(); }
    AnnotationPtr GetCurrentAnnotation() const;
    void AddItemToSelection(AnnotationViewItem* item);
    void SelectItems(QVector<AnnotationViewItem*> items);
    bool IsAnnotationActive() const { return annotationActive; }
    void ApplyInteractionMode(Corvane::Qira::InteractionMode mode);

    // The keys that act on annotations, wherever the focus is: Delete asks
    // to delete the first selected annotation, Escape clears the selection,
    // Tab and Shift+Tab step through the current page's annotations. True
    // when the key was used.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);

    // The annotations panel (any object with its signals and slots).
    void SetAnnotationsPanel(QObject* panel) { annotationsPanel = panel; }
    void ConnectAnnotationsPanel();
    void DisconnectAnnotationsPanel();

    MainDocView* GetView() const { return view; }
    RemovingAnnotationLayer* GetRemovingLayer() const { return removingLayer; }

signals:
    void CurrentAnnotationChanged(AnnotationPtr currentAnnotation);
    void PDFAnnotationCommentChanged(AnnotationPtr annotation);
    void PDFAnnotationReplyAdded(AnnotationPtr parentAnnotation, AnnotationPtr annotationReply,
                                 int indexInParentAnnotation);
    void PDFAnnotationReplyRemoved(AnnotationPtr annotToReplyOn);
    void PDFRootAnnotationAdded(AnnotationPtr annotationPtr, int index);
    void PDFRootAnnotationRemoved(AnnotationPtr annotationPtr);
    void PDFAnnotationReviewStateSet(AnnotationPtr annotationPtr);
    void PDFAnnotationMarkedStateSet(AnnotationPtr annotationPtr);
    void ShowAnnotationToolTip(Corvane::Qira::AnnotationToolTipData data, Corvane::Qira::AnnotationViewItem* item);
    void HideAnnotationToolTip();
    // A root annotation is to be deleted (the delete command takes it).
    void DeleteRootAnnotationRequested(AnnotationPtr annotationPtr);

public slots:
    void ClearSelection(bool restoreInteractinMode = true);
    void SelectParticularAnnotation(AnnotationPtr annotation, bool scrollPage = true);
    void OnPDFAnnotationDeleteRootRequested(Corvane::Qira::AnnotationViewItem* item);
    void OnPDFAnnotationCommentChanged(AnnotationPtr annotation);
    void OnPDFAnnotationReviewStateSet(AnnotationPtr annotationPtr);
    void OnPDFAnnotationMarkedStateSet(AnnotationPtr annotationPtr);
    void OnPDFAnnotationReplyAdded(AnnotationPtr parentAnnotation, AnnotationPtr annotationReply,
                                   int indexInParentAnnotation);
    void OnPDFAnnotationReplyRemoved(AnnotationPtr annotation);
    void OnPDFRootAnnotationAdded(AnnotationPtr annotationPtr, int index);
    void OnPDFRootAnnotationRemoved(AnnotationPtr annotationPtr);
    void OnZoomChanged();

private slots:
    void ProcessItemClickEvent(Corvane::Qira::AnnotationViewItem* invoker, QGraphicsSceneMouseEvent* event);
    void ProcessItemKeyEvent(Corvane::Qira::AnnotationViewItem* invoker, QKeyEvent* event);
    void RemoveItemFromSelection(Corvane::Qira::AnnotationViewItem* item);
    void ProcessItemDeleteRequest(Corvane::Qira::AnnotationViewItem* invoker);
    void ActivateAnnotation(bool active);

private:
    AnnotationViewItem* CreateViewItem(const AnnotationPtr& annotation, MainDocViewPageItem* pageItem, int index,
                                       int depth = 0);
    void ConnectViewItem(AnnotationViewItem* item);
    void DisconnectViewItem(AnnotationViewItem* item);
    // Takes one item out of every list and deletes it (later).
    void DisposeItem(AnnotationViewItem* item);
    void ScrollTo(const AnnotationPtr& annotation);
    void StepSelection(bool forward);

    bool annotationActive = false;
    QVector<AnnotationViewItem*> selectedItems;
    QMap<AnnotationViewItem*, AnnotationViewItem*> popUpItems;
    QMap<quint32, bool> loadedPages;
    MainDocView* view;
    QWidget* window;
    QVector<AnnotationViewItem*> viewItems;
    RemovingAnnotationLayer* removingLayer = nullptr;
    QPointer<QObject> annotationsPanel;
};

// The frame of every annotation command: the change itself runs once after
// the document's snapshot; undo and redo let the document restore its
// snapshots and only bring the items in line. Commands write through the
// raising setters, so a failed change rolls back and never reaches the
// stack. A command never merges and keeps no items, only annotations.
class AnnotationUndoCommand : public SignedDocChangeStateUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(AnnotationUndoCommand)
public:
    explicit AnnotationUndoCommand(MainDocView* view);

protected:
    // UndoAction, FirstTimeRedoAction and RedoAction of the commands.
    virtual void UndoAction() = 0;
    virtual void FirstTimeRedoAction() = 0;
    virtual void RedoAction() = 0;

    AnnotationController* Controller() const;
    // Shows the annotation's page around the centre of rect.
    void NavigateTo(quint32 pageNo, const RectXUS& rect) const;

private:
    void Revert() final { UndoAction(); }
    void Apply() final { FirstTimeRedoAction(); }
    void Reapply() final { RedoAction(); }
};

}  // namespace Corvane::Qira

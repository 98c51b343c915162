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

#include <QColor>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>
#include <memory>

#include "Qira/Annotations/annotationviewitem.h"
#include "Qira/Main/UndoCommand.h"
#include "Qira/Views/PageRenderingJob.h"

namespace Corvane::Varn::DAL {
class AnnotChildIndex;
}

class QKeyEvent;
class QGraphicsSceneMouseEvent;

namespace Corvane::Qira {

class AddingAnnotationsLayer;
class AnnotationGroupItem;
class AnnotationReplayWidget;
class MainDocView;
class MainDocViewPageItem;
class MarkupAnnotationViewItem;
class PdfDocument;
class PdfFont;
class StampAnnotationViewItem;
class WatermarkAnnotationViewItem;
class PolygonAnnotationViewItem;
class PopUpAnnotationViewItem;
class RemovingAnnotationLayer;

// What adding tool the controller is in (the adding kind).
enum AnnotationAddingKind : int {
    AddingStickyNote = 0,
    AddingFreeText = 1,
    AddingLink = 2,
    AddingStamp = 3,
    AddingHighlight = 4,
    AddingUnderline = 5,
    AddingSquiggly = 6,
    AddingStrikeOut = 7,
    AddingCaret = 8,
    AddingFileAttachment = 9,
    AddingWatermark = 10,
    AddingNothing = 11
};

// The choices of the link tool's dialog.
struct LinkChoice {
    bool toUri = false;
    bool toPage = false;
    QString uri;
    int page = 1;
    int fit = 0;
    double zoom = 0;
};

// The dialogs the tools open, replaceable (tests and tools answer them).
// Each answers false when the user cancelled.
using LinkDialogFunction = std::function<bool(QWidget* parent, quint32 pageCount, LinkChoice& choice)>;
using StampDialogFunction = std::function<bool(QWidget* parent, int& stampType)>;
// The path of the chosen file, a null string when cancelled.
using OpenFileFunction = std::function<QString(QWidget* parent, const QString& filter)>;
// The choices of the watermark tool's dialog: a text in a system font or
// an image file, placed on a page range (angles counter-clockwise degrees,
// margin a fraction of the page's smaller side, opacity and scale 0..1).
struct WatermarkChoice {
    bool image = false;
    QString text;
    // 0 left, 1 centred, 2 right.
    int alignment = 1;
    double lineSpacing = 1;
    std::shared_ptr<const PdfFont> font;
    double fontSize = 48;
    QColor color = Qt::gray;
    QString imagePath;
    double scale = 1;
    double opacity = 1;
    double angle = 0;
    int anchor = 4;
    double margin = 0;
    int firstPage = 1;
    int lastPage = 1;
};
using WatermarkDialogFunction = std::function<bool(QWidget* parent, PdfDocument* document, WatermarkChoice& choice)>;
LinkDialogFunction SetLinkDialogFunction(LinkDialogFunction function);
// Without a function each tool runs its own dialog.
WatermarkDialogFunction SetWatermarkDialogFunction(WatermarkDialogFunction function);
StampDialogFunction SetStampDialogFunction(StampDialogFunction function);
OpenFileFunction SetOpenFileFunction(OpenFileFunction function);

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
    // Ctrl+click and Ctrl+Space: the item joins the selection, or leaves it
    // when it was in it.
    void ToggleItemInSelection(AnnotationViewItem* item);
    // The group of the selection's movable items of one page when there are
    // two or more (text markups and carets never join); null otherwise.
    AnnotationGroupItem* GetGroupItem() const { return groupItem; }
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
    AddingAnnotationsLayer* GetAddingLayer() const { return addingLayer; }
    // What the link tool's dialog gave last: it serves every link added.
    LinkChoice GetLinkChoice() const
    {
        return {linkToUri, linkToPage, linkUri, linkPage, linkDestinationKind, linkZoom};
    }
    int GetAddingKind() const { return addingKind; }

    // The annotation's place among the panel's root entries (which list no
    // links); -1 when it is not a root of a loaded page.
    int GetPanelIndex(const AnnotationPtr& annotation) const;
    // Moves every annotation shown with that identity.
    void MoveAnnotation(AnnotationInfo info, OffsetXUS offset);
    void MoveAnnotations(QVector<AnnotationInfo> infos, OffsetXUS offset);

    // --- pop-up windows ---
    // The rectangle of a new pop-up beside its parent (250 x 250, 20 off the
    // corner that faces the page's centre, kept on the page).
    RectXUS NewPopUpRect(const AnnotationPtr& parent) const;
    RectXUS CalculatePopUpRect(MainDocViewPageItem* pageItem, RectXUS rect, double width, double height) const;
    // Opens the window of the parent's existing pop-up (nothing when it is
    // open, has no pop-up or no item); closes it.
    PopUpAnnotationViewItem* OpenPopUpWindow(const AnnotationPtr& parent);
    void ClosePopUpWindow(const AnnotationPtr& parent);
    QList<PopUpAnnotationViewItem*> GetPopUpWindows() const;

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
    // A turned item's request: a stamp's new angle, a watermark's change.
    void ProcessRotationRequest(quint32 pageNo, qreal rotation, Corvane::Qira::AnnotationViewItem* item);

    // --- tools ---
    void OnStickyNoteToolActivated();
    void OnLinkToolSelected();
    void OnStampToolSelected();
    void OnHighlightToolActivated();
    void OnUnderlineToolActivated();
    void OnSquigglyToolActivated();
    void OnStrikeOutToolActivated();
    void OnCaretToolActivated();
    void OnFileAttachmentToolSelected();
    void OnWatermarkToolSelected();
    void OnDeleteToolActivated();
    void OnToolDeactivated();

    // --- edit requests from the panel ---
    void OnColorChangedInView(bool newTransparency, QColor newColor);
    void OnOpacityChangedInView(double newOpacity);
    void OnLineWidthChangedInView(double newLineWidth);
    void OnDashPatternChangedInView(Corvane::Qira::DashPattern newDashPattern);
    void OnStickyNoteIconNameChangedInView(QString name);
    void OnFileAttachmentIconNameChangedInView(QString name);
    void OnPDFAnnotationCommentChangeRequested(AnnotationPtr annotationPtr, QString text);
    void OnPDFAnnotationAddReplyRequested(AnnotationPtr annotationPtr);
    void OnPDFAnnotationDeleteReplyRequested(AnnotationPtr annotationPtr, AnnotationPtr parentAnnotationPtr,
                                             int indexInParentAnnotation);
    void OnPDFAnnotationDeleteRootRequested(AnnotationPtr annotationPtr, int index);
    void OnPDFAnnotationReviewSetStateRequested(AnnotationPtr annotationPtr, Corvane::Qira::AnnotationReviewState state);
    void OnPDFAnnotationMarkSetStateRequested(AnnotationPtr annotationPtr, Corvane::Qira::AnnotationMarkedState state);
    // The whole selection, as one command.
    void DeleteSelectedAnnotations();

    // --- pop-up windows ---
    void ShowPopUp(Corvane::Qira::AnnotationViewItem* parentViewItem);
    void ClosePopUp(Corvane::Qira::AnnotationViewItem* popUpViewItem);
    void ProcessOpenAllPopup();
    void ProcessMinimizeAllPopup();

    void ProcessAddAnnotationRequest(uint pageNo, QPointF topLeftPoint, QPointF bottomRightPoint);
    void ProcessItemMoveRequest(quint32 pageNo, Corvane::Qira::AnnotationViewItem* invoker,
                                Corvane::Qira::OffsetXUS translationVector);
    void ProcessBoundingRectSizeChangeRequest(quint32 pageNo, Corvane::Qira::AnnotationViewItem* invoker,
                                              Corvane::Qira::RectXUS newRectangle);
    // A watermark's move, resize and turn change its whole group; the page
    // number is not used. The erase tool refuses the move and the resize.
    void ProccesGroupWatermarkMoveRequest(quint32 pageNo, Corvane::Qira::WatermarkAnnotationViewItem* invoker,
                                          Corvane::Qira::OffsetXUS translationVector);
    void ProcessGroupWatermarkBoundingRectSizeChangeRequest(quint32 pageNo,
                                                            Corvane::Qira::WatermarkAnnotationViewItem* invoker,
                                                            Corvane::Qira::RectXUS newRectXUS);
    void ProcessWatermarkAnnotationRotationChangeRequest(quint32 pageNo, double rotation,
                                                         Corvane::Qira::WatermarkAnnotationViewItem* watermarkItem);
    void ProcessStampAnnotationRotationChangeRequest(quint32 pageNo, double rotation,
                                                     Corvane::Qira::StampAnnotationViewItem* stampItem);
    // New vertices of a polygon item, as an undoable edit.
    void ProcessPolygonPointsChangeRequest(Corvane::Qira::PolygonAnnotationViewItem* invoker,
                                           Corvane::Qira::RectXUS oldRect, QVector<Corvane::Qira::PointXUS> oldPoints,
                                           Corvane::Qira::RectXUS newRect, QVector<Corvane::Qira::PointXUS> newPoints);
    // New points of a line (its first two), polyline or polygon, as an
    // undoable edit; other kinds change nothing.
    void ProcessShapesCoordinatesChangeRequest(uint pageNo, QVector<Corvane::Qira::PointXUS> points,
                                               Corvane::Qira::AnnotationPtr annotation);
    void ProcessSetReviewStateRequest(Corvane::Qira::AnnotationViewItem* invoker, Corvane::Qira::AnnotationReviewState state);
    void ProcessSetMarkedStateRequest(Corvane::Qira::AnnotationViewItem* invoker, Corvane::Qira::AnnotationMarkedState state);
    void ProcessContentChangeRequest(Corvane::Qira::AnnotationViewItem* invoker,
                                     QMap<Corvane::Qira::AnnotationInfo, QPair<QString, QString>> changedContentMap);
    // A reply asked for on a markup item: its note window opens, where the
    // reply is written (as from the annotations panel). The items' own
    // request is not connected to it: a reply is started from the panel or
    // the note window.
    void ProcessAddReplayRequest(Corvane::Qira::MarkupAnnotationViewItem* invoker);
    void ProcessAddReplayRequest(Corvane::Qira::PopUpAnnotationViewItem* parent, Corvane::Qira::AnnotationPtr invoker);
    void ProcessDeleteReplayRequest(Corvane::Qira::AnnotationViewItem* parentPopUp,
                                    Corvane::Qira::AnnotationReplayWidget* replay);
    void ProcessDeleteReplayRequest(Corvane::Qira::AnnotationViewItem* parentPopUp,
                                    Corvane::Qira::AnnotationReplayWidget* parentReplay,
                                    Corvane::Qira::AnnotationReplayWidget* replay);

private slots:
    void ProcessItemClickEvent(Corvane::Qira::AnnotationViewItem* invoker, QGraphicsSceneMouseEvent* event);
    void ProcessItemKeyEvent(Corvane::Qira::AnnotationViewItem* invoker, QKeyEvent* event);
    void ProcessGroupKeyEvents(QKeyEvent* event);
    void ProcessGroupMoveRequest(Corvane::Qira::AnnotationGroupItem* group, Corvane::Qira::OffsetXUS translationVector);
    void RemoveItemFromSelection(Corvane::Qira::AnnotationViewItem* item);
    void ProcessItemDeleteRequest(Corvane::Qira::AnnotationViewItem* invoker);
    void ActivateAnnotation(bool active);
    // The stamp's picture as the adding cursor at the current zoom; its size
    // at zoom 1 is the stamp's rectangle. Raised.
    void AdjustAddingStampCursor();

private:
    // The annotations a page's load has made items for.
    struct MadeItems;
    // groups, when given, is an index of the page's Annots (a page's load):
    // an annotation it knows no group members of is not searched for them.
    // made, when given, keeps an annotation from getting a second item (a
    // group member stands in Annots too). Null when made already had it.
    AnnotationViewItem* CreateViewItem(const AnnotationPtr& annotation, MainDocViewPageItem* pageItem, int index,
                                       int depth = 0, const Varn::DAL::AnnotChildIndex* groups = nullptr,
                                       MadeItems* made = nullptr);
    void ConnectViewItem(AnnotationViewItem* item);
    void DisconnectViewItem(AnnotationViewItem* item);
    // Takes one item out of every list and deletes it (later).
    void DisposeItem(AnnotationViewItem* item);
    // Takes a note window's item off its page (DisposeItem); one that is
    // not among the items is left alone. The pop-up stays in the document.
    void DestroyPopUpItem(AnnotationViewItem* item);
    void ScrollTo(const AnnotationPtr& annotation);
    // Brings the note window of parentItem into view when part of it stands
    // outside the viewport (the window a user asked for, not those opened
    // all at once).
    void RevealPopUpWindow(AnnotationViewItem* parentItem);
    // Brings the group in line with the selection; DissolveGroup puts every
    // member back on its page.
    void SyncGroup();
    void DissolveGroup();
    void StepSelection(bool forward);
    bool Push(UndoCommand* command);
    bool EraseToolActive() const;
    // The current style of the panel (the stand-in's values, else defaults).
    void PanelStyle(QColor& color, bool& noColor, double& opacity, QString& noteIcon, QString& attachmentIcon) const;
    void ShowAddingLayer(const QCursor& cursor);
    void HideAddingLayer();
    void StartAddingTool(int kind, int tool, const QCursor& cursor);
    QCursor ImageCursor(const char* name) const;
    void RefreshPopUpEditors();
    AnnotationViewItem* ItemOfParent(const AnnotationPtr& parent) const;

    bool annotationActive = false;
    QVector<AnnotationViewItem*> selectedItems;
    QMap<AnnotationViewItem*, AnnotationViewItem*> popUpItems;
    QMap<quint32, bool> loadedPages;
    MainDocView* view;
    QWidget* window;
    QVector<AnnotationViewItem*> viewItems;
    AnnotationGroupItem* groupItem = nullptr;
    RemovingAnnotationLayer* removingLayer = nullptr;
    AddingAnnotationsLayer* addingLayer = nullptr;
    QPointer<QObject> annotationsPanel;
    int addingKind = AddingNothing;
    int stampType = 4;
    QRectF stampRect;
    WatermarkChoice watermark;
    QString attachmentPath;
    // The link tool's choices: a web address, or a page with its fitting
    // (0 top-left, 1 whole page, 2 page width) and zoom (0 keeps it).
    bool linkToUri = false;
    bool linkToPage = false;
    QString linkUri;
    bool linkUriFlag = false;
    int linkPage = 1;
    int linkDestinationKind = 0;
    double linkZoom = 0;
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
    // Whether the change may go ahead on a signed document (asked only when
    // it carries signatures): the user's answer. The commands that override
    // it bring their items back in line when the user declines.
    virtual bool CheckSignedDocEditingAllowance() { return SignedDocChangeStateUndoCommand::ConfirmChange(); }

    AnnotationController* Controller() const;
    // Shows the annotation's page around the centre of rect, drawn first
    // when it is not the current page (so that its items have pictures
    // before they are touched).
    void NavigateTo(quint32 pageNo, const RectXUS& rect) const;

private:
    void Revert() final { UndoAction(); }
    void Apply() final { FirstTimeRedoAction(); }
    void Reapply() final { RedoAction(); }
    bool ConfirmChange() final { return CheckSignedDocEditingAllowance(); }
};

}  // namespace Corvane::Qira

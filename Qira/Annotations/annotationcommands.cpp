/*
 * Carries out edits to PDF annotations as undoable commands and keeps the page items, the comments
 * list and the selection in step with them. The first run makes the change in the document through
 * the annotation wrappers and stores what later steps need. Redo, undo and the resync methods do
 * not repeat the edit; they bring the interface in line with what the document then holds, so they
 * rely on the first run having happened. Annotations are held by shared pointer, while view items
 * are mostly looked up again through the controller, because an item can be removed and made anew
 * between steps.
 */
#include "Qira/Annotations/annotationcommands.h"

#include <algorithm>
#include <cmath>

#include "Qira/Annotations/PopUp/popupannotation.h"
#include "Qira/Annotations/Shapes/drawnshapeitems.h"
#include "Qira/Annotations/Shapes/shapeannotations.h"
#include "Qira/Annotations/StickyNote/stickynoteannotation.h"
#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/markupannotation.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/dal/FileAttachmentAnnotation.h"

namespace Corvane::Qira {

namespace AnnotationCommandsDetail {

// Goes from the view to its document and on to the page. The result is null when there is no view
// or when the view's document is not a PdfDocument, so a caller must test it. AddAnnotationCommand
// calls this in its constructor and tests the result only at its first run.
std::shared_ptr<PdfPage> PageOf(MainDocView* view, quint32 pageNo)
{
    auto* document = view != nullptr ? dynamic_cast<PdfDocument*>(view->GetDocument()) : nullptr;
    // A dynamic_cast of a null pointer gives null, so this one test covers both a failed cast and
    // a view without a document.
    return document != nullptr ? document->GetPdfPage(pageNo) : nullptr;
}

// Turns a null result into an exception and otherwise passes the pointer through, so it can wrap a
// creating call and the caller can use the result without a further test.
AnnotationPtr Required(AnnotationPtr annotation, const char* function)
{
    if (!annotation) CORVANE_THROW(ERR_INCONSISTENCY, function);
    return annotation;
}

// Re-lays an item out over its annotation's rectangle and renders it.
void ReplaceItem(AnnotationController* controller, const AnnotationPtr& annotation)
{
    // Without a controller there are no items to lay out. An annotation for which no item is found
    // is skipped on the next line as well; the change in the document stands either way.
    if (controller == nullptr) return;
    if (AnnotationViewItem* item = controller->FindViewItem(annotation)) item->UpdateGeometry();
}

// The function name is a parameter because this helper serves several commands. The ChangeOne
// methods pass the name of FirstTimeRedoAction, the step that calls them, so searching the log for
// ChangeOne finds nothing.
void LogCommand(const char* function, const QString& text)
{
    LogMessage(LOG_AT(function), text);
}

}  // namespace AnnotationCommandsDetail

using AnnotationCommandsDetail::PageOf;
using AnnotationCommandsDetail::ReplaceItem;
using AnnotationCommandsDetail::Required;

// ---------------------------------------------------------------- adding

AddAnnotationCommand::AddAnnotationCommand(MainDocView* view, quint32 pageNo_, AnnotationController* controller_)
    : AnnotationUndoCommand(view), pageNo(pageNo_), controller(controller_), page(PageOf(view, pageNo_))
{
}

// Shared by the first run and redo, which differ only in scrollPage. The selection comes last,
// when both the page item and the list entry exist. Both add calls get -1 instead of a remembered
// place; undoing a deletion, by contrast, passes the stored indices.
void AddAnnotationCommand::Announce(bool scrollPage)
{
    if (controller == nullptr) return;
    controller->AddViewItem(annotation, -1);
    controller->OnPDFRootAnnotationAdded(annotation, -1);
    controller->SelectParticularAnnotation(annotation, scrollPage);
}

// Fixes the order of steps for every adding command: the derived class makes the annotation in
// Create and sets its look in Style, and only then is it shown. An exception in either step leaves
// the interface untouched.
void AddAnnotationCommand::FirstTimeRedoAction()
{
    // The Create overrides use page without testing it, so a missing page must be stopped here.
    if (!page) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::AddAnnotationCommand::FirstTimeRedoAction",
                             Bast::ToWStr(pageNo));
    annotation = Required(Create(), "Corvane::Qira::AddAnnotationCommand::FirstTimeRedoAction");
    Style();
    // Read after Style, because Style may set the rectangle, as the file attachment command does.
    shownRect = annotation->GetBoundingRect();
    Announce(false);
    Announced();
}

void AddAnnotationCommand::RedoAction()
{
    // The rectangle is read again rather than taken from the first run, so that the view goes to
    // where the annotation lies now. The stored copy then serves the next undo.
    shownRect = annotation->GetBoundingRect();
    NavigateTo(pageNo, shownRect);
    Announce(true);
    Announced();
}

void AddAnnotationCommand::UndoAction()
{
    // Uses the stored rectangle and does not ask the annotation, which this step takes away. The
    // view moves first, so the user sees the place where the item disappears.
    NavigateTo(pageNo, shownRect);
    if (controller != nullptr) {
        controller->DeleteViewItem(annotation);
        controller->OnPDFRootAnnotationRemoved(annotation);
    }
    Announced();
}

AddStickyNoteAnnotationCommand::AddStickyNoteAnnotationCommand(quint32 pageNo_, PointXUS point_, RectXUS rect_,
                                                               QString iconName_, bool noColor_, QColor color_,
                                                               double opacity_, AnnotationController* controller_,
                                                               MainDocView* view)
    : AddAnnotationCommand(view, pageNo_, controller_), point(point_), rect(rect_), iconName(std::move(iconName_)),
      noColor(noColor_), color(color_), opacity(opacity_)
{
}

AnnotationPtr AddStickyNoteAnnotationCommand::Create() { return page->AddAnnotation(0, rect); }

void AddStickyNoteAnnotationCommand::Style()
{
    // The icon is set only when the new annotation really is a sticky note and a name was given;
    // with an empty name it keeps the icon it was created with. Colour and opacity are applied in
    // both cases.
    if (auto note = std::dynamic_pointer_cast<StickyNoteAnnotation>(annotation)) {
        if (!iconName.isEmpty()) note->SetIconTypeOrThrow(iconName);
    }
    annotation->SetColorOrThrow(color, noColor);
    annotation->SetOpacityOrThrow(opacity);
}

AddToolAnnotationCommand::AddToolAnnotationCommand(int kind_, quint32 pageNo_, PointXUS point_, RectXUS rect_,
                                                   bool noColor_, QColor color_, double opacity_,
                                                   AnnotationController* controller_, MainDocView* view)
    : AddAnnotationCommand(view, pageNo_, controller_), kind(kind_), point(point_), rect(rect_), noColor(noColor_),
      color(color_), opacity(opacity_)
{
}

// The kind is handed to the page unchecked; if the page answers with null, Required in the first
// run throws.
AnnotationPtr AddToolAnnotationCommand::Create() { return page->AddAnnotation(kind, rect); }

void AddToolAnnotationCommand::Style()
{
    annotation->SetColorOrThrow(color, noColor);
    annotation->SetOpacityOrThrow(opacity);
}

// The caller gives only a point, and the rectangle is built as a square of 20 units around it. A
// point at (100, 200) gives corners (90, 190) and (110, 210).
AddFileAttachmentAnnotationCommand::AddFileAttachmentAnnotationCommand(quint32 pageNo_, PointXUS point_,
                                                                       QString filePath_, QString iconName_,
                                                                       bool noColor_, QColor color_, double opacity_,
                                                                       MainDocView* view,
                                                                       AnnotationController* controller_)
    : AddAnnotationCommand(view, pageNo_, controller_), point(point_),
      rect(point_.x - 10, point_.y - 10, point_.x + 10, point_.y + 10), filePath(std::move(filePath_)),
      iconName(std::move(iconName_)), noColor(noColor_), color(color_), opacity(opacity_)
{
}

AnnotationPtr AddFileAttachmentAnnotationCommand::Create()
{
    return page->AddFileAttachmentAnnotation(rect, filePath, QString(), iconName);
}

void AddFileAttachmentAnnotationCommand::Style()
{
    // The rectangle was already passed to Create, but it is set once more so that the annotation
    // ends on the square around the point whatever box creation gave it. The base class reads the
    // bounding rectangle after this.
    annotation->SetBoundingRectOrThrow(rect);
    annotation->SetColorOrThrow(color, noColor);
    annotation->SetOpacityOrThrow(opacity);
}

AddTextMarkupAnnotationCommand::AddTextMarkupAnnotationCommand(int kind_, quint32 pageNo_, RectXUS rect_,
                                                               QColor color_, double opacity_,
                                                               AnnotationController* controller_, MainDocView* view)
    : AddAnnotationCommand(view, pageNo_, controller_), kind(kind_), rect(rect_), color(color_), opacity(opacity_)
{
}

// Each kind has its own creating call on the page. Any kind other than these four throws before
// anything is added to the document.
AnnotationPtr AddTextMarkupAnnotationCommand::Create()
{
    switch (kind) {
    case AnnotationType::Highlight: return page->AddHighlightAnnotation(rect);
    case AnnotationType::Underline: return page->AddUnderlineAnnotation(rect);
    case AnnotationType::Squiggly: return page->AddSquigglyAnnotation(rect);
    case AnnotationType::StrikeOut: return page->AddStrikeOutAnnotation(rect);
    default: CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::AddTextMarkupAnnotationCommand::Create", Bast::ToWStr(kind));
    }
}

void AddTextMarkupAnnotationCommand::Style()
{
    // The second argument is the no-colour flag. Text markup made here always takes the given
    // colour, so this command has no such option.
    annotation->SetColorOrThrow(color, false);
    annotation->SetOpacityOrThrow(opacity);
}

AddStampAnnotationCommand::AddStampAnnotationCommand(quint32 pageNo_, RectXUS rect_, int stampKind_, double opacity_,
                                                     AnnotationController* controller_, MainDocView* view)
    : AddAnnotationCommand(view, pageNo_, controller_), rect(rect_), stampKind(stampKind_), opacity(opacity_)
{
}

AnnotationPtr AddStampAnnotationCommand::Create() { return page->AddStampAnnotation(rect, stampKind); }

// The look of a stamp is settled in Create through stampKind, which leaves only the opacity to
// set.
void AddStampAnnotationCommand::Style() { annotation->SetOpacityOrThrow(opacity); }

AddLinkAnnotationCommand::AddLinkAnnotationCommand(quint32 pageNo_, RectXUS rect_, bool noColor_, QColor color_,
                                                   double opacity_, MainDocView* view,
                                                   AnnotationController* controller_)
    : AddAnnotationCommand(view, pageNo_, controller_), rect(rect_), noColor(noColor_), color(color_),
      opacity(opacity_)
{
}

// Serves both link commands; they differ only in the destination they pass in Create.
void AddLinkAnnotationCommand::Style()
{
    annotation->SetColorOrThrow(color, noColor);
    // A link has no opacity of its own; only a value other than 1 is a change.
    if (opacity != 1.0) annotation->SetOpacityOrThrow(opacity);
}

AddLinkGoToPageAnnotationCommand::AddLinkGoToPageAnnotationCommand(quint32 pageNo_, RectXUS rect_, bool noColor_,
                                                                   QColor color_, double opacity_, MainDocView* view,
                                                                   AnnotationController* controller_,
                                                                   int destinationPage_, int destinationKind_,
                                                                   double zoom_)
    : AddLinkAnnotationCommand(pageNo_, rect_, noColor_, color_, opacity_, view, controller_),
      destinationPage(destinationPage_), destinationKind(destinationKind_), zoom(zoom_)
{
}

AnnotationPtr AddLinkGoToPageAnnotationCommand::Create()
{
    // A negative page number is raised to 0 before the cast. Without that, -1 would turn into
    // 4294967295 as a quint32, while 3 stays 3 either way.
    return page->AddGoToPageLinkAnnotation(rect, quint32(std::max(destinationPage, 0)), destinationKind,
                                           RectXUS(0, 0, 0, 0), zoom);
}

AddLinkGoToUriAnnotationCommand::AddLinkGoToUriAnnotationCommand(quint32 pageNo_, RectXUS rect_, bool noColor_,
                                                                 QColor color_, double opacity_, MainDocView* view,
                                                                 AnnotationController* controller_, QString uri_,
                                                                 bool uriFlag_)
    : AddLinkAnnotationCommand(pageNo_, rect_, noColor_, color_, opacity_, view, controller_), uri(std::move(uri_)),
      uriFlag(uriFlag_)
{
}

AnnotationPtr AddLinkGoToUriAnnotationCommand::Create() { return page->AddGoToUriLinkAnnotation(rect, uri, uriFlag); }

AddReplayToAnnotationCommand::AddReplayToAnnotationCommand(MainDocView* view, AnnotationPtr parent_,
                                                           AnnotationController* controller_)
    : AnnotationUndoCommand(view), parent(std::move(parent_)), controller(controller_)
{
}

// The reply starts on its parent's rectangle. It is created once and kept, so later undo and redo
// steps report the same object. Ending in RedoAction means the first run and every redo tell the
// controller in the same way.
void AddReplayToAnnotationCommand::FirstTimeRedoAction()
{
    static constexpr const char* fn = "Corvane::Qira::AddReplayToAnnotationCommand::FirstTimeRedoAction";
    if (!parent) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    reply = Required(parent->AddReply(parent->GetBoundingRect()), fn);
    RedoAction();
}

void AddReplayToAnnotationCommand::RedoAction()
{
    // The place is given as -1, since a new reply has no earlier position to return to; compare
    // the undo of DeleteAnnotationReplayCommand, which passes a stored index.
    if (controller != nullptr) controller->OnPDFAnnotationReplyAdded(parent, reply, -1);
}

void AddReplayToAnnotationCommand::UndoAction()
{
    // Only the controller is told here; the reply object stays in the command so that a redo can
    // report it again.
    if (controller != nullptr) controller->OnPDFAnnotationReplyRemoved(reply);
}

// ---------------------------------------------------------------- changing

ChangeAnnotationBaseCommand::ChangeAnnotationBaseCommand(QVector<AnnotationViewItem*> items_, MainDocView* view,
                                                         AnnotationController* controller_)
    : AnnotationUndoCommand(view), controller(controller_)
{
    // Null items and items without an annotation are dropped, so the ChangeOne methods can use
    // their argument without testing it. The two lists match entry by entry only at this point:
    // Refresh later rebuilds items from those it can find, so an index into one must not be used
    // for the other.
    for (AnnotationViewItem* item : items_) {
        if (item == nullptr || !item->GetAnnotation()) continue;
        annotations.append(item->GetAnnotation());
        items.append(item);
    }
}

// Applies the derived class's ChangeOne to every annotation before any item is drawn again. If one
// change throws, no image has been renewed yet. The items are looked up through the controller
// instead of through the pointers stored by the constructor.
void ChangeAnnotationBaseCommand::FirstTimeRedoAction()
{
    for (const AnnotationPtr& a : annotations) ChangeOne(a);
    for (const AnnotationPtr& a : annotations)
        if (AnnotationViewItem* item = controller != nullptr ? controller->FindViewItem(a) : nullptr)
            item->UpdateBackgroundImages();
}

// Appends to items without emptying it, so the caller has to clear the list first, as Refresh
// does; otherwise items would be listed twice.
void ChangeAnnotationBaseCommand::UpdateViewItems()
{
    for (const AnnotationPtr& a : annotations) {
        AnnotationViewItem* item = controller != nullptr ? controller->FindViewItem(a) : nullptr;
        if (item == nullptr) {
            AnnotationCommandsDetail::LogCommand("Corvane::Qira::ChangeAnnotationBaseCommand::UpdateViewItems",
                                                 QStringLiteral("What?"));
            // An annotation without an item is logged and passed over, which also keeps it out of
            // the selection that Refresh makes from the list.
            continue;
        }
        item->UpdateBackgroundImages();
        items.append(item);
    }
}

// Drops the stored item pointers, finds the present items for the same annotations, and selects
// them. The pointers must be renewed before SelectItems, because an item may have been replaced
// since the last step.
void ChangeAnnotationBaseCommand::Refresh()
{
    items.clear();
    UpdateViewItems();
    if (!annotations.isEmpty() && GetView() != nullptr) {
        // The last annotation decides which page is rendered. Nothing is rendered here when that
        // page is the current one, since UpdateViewItems has just renewed the images of the items
        // it found.
        const quint32 pageNo = quint32(annotations.last()->GetPageNo());
        if (pageNo != GetView()->GetCurrentPageNo()) GetView()->RenderPage(pageNo);
    }
    if (controller != nullptr) controller->SelectItems(QVector<AnnotationViewItem*>(items.begin(), items.end()));
}

ChangeAnnotationColorCommand::ChangeAnnotationColorCommand(QVector<AnnotationViewItem*> items_, MainDocView* view,
                                                           AnnotationController* controller_, bool noColor_,
                                                           QColor color_)
    : ChangeAnnotationBaseCommand(std::move(items_), view, controller_), noColor(noColor_), color(color_)
{
}

void ChangeAnnotationColorCommand::ChangeOne(const AnnotationPtr& a) { a->SetColorOrThrow(color, noColor); }

ChangeAnnotationOpacityCommand::ChangeAnnotationOpacityCommand(QVector<AnnotationViewItem*> items_,
                                                               MainDocView* view, AnnotationController* controller_,
                                                               double opacity_)
    : ChangeAnnotationBaseCommand(std::move(items_), view, controller_), opacity(opacity_)
{
}

// Unlike the line width and dash commands, this one does not filter by type but leaves the
// decision to each wrapper.
void ChangeAnnotationOpacityCommand::ChangeOne(const AnnotationPtr& a)
{
    // Every wrapper is asked: markups and watermarks fade, a link keeps its
    // full opacity and the other plain wrappers log that they have none.
    a->SetOpacityOrThrow(opacity);
}

bool ChangeAnnotationOpacityCommand::CheckSignedDocEditingAllowance()
{
    // When editing is refused, the items held by the command are selected again and the caller
    // gets false. No annotation is touched on this path.
    if (AnnotationUndoCommand::CheckSignedDocEditingAllowance()) return true;
    if (controller != nullptr) controller->SelectItems(QVector<AnnotationViewItem*>(items.begin(), items.end()));
    return false;
}

ChangeAnnotationLineWidthCommand::ChangeAnnotationLineWidthCommand(QVector<AnnotationViewItem*> items_,
                                                                   MainDocView* view,
                                                                   AnnotationController* controller_, double width_)
    : ChangeAnnotationBaseCommand(std::move(items_), view, controller_), width(width_)
{
}

// Only links, underlines and strike-outs take a line width here. Another type is logged and not
// thrown, so a mixed selection still gets what it can: with a link and a highlight selected, the
// link changes and the highlight yields a log entry.
void ChangeAnnotationLineWidthCommand::ChangeOne(const AnnotationPtr& a)
{
    const int type = a->GetType();
    if (type == AnnotationType::Link || type == AnnotationType::Underline || type == AnnotationType::StrikeOut)
        a->SetBorderLineWidthOrThrow(width);
    else
        AnnotationCommandsDetail::LogCommand("Corvane::Qira::ChangeAnnotationLineWidthCommand::FirstTimeRedoAction",
                                             QStringLiteral("Not [yet] supported type: %1").arg(type));
}

ChangeAnnotationDashPatternCommand::ChangeAnnotationDashPatternCommand(QVector<AnnotationViewItem*> items_,
                                                                       MainDocView* view,
                                                                       AnnotationController* controller_,
                                                                       QVector<qreal> dashArray, qreal phase)
    : ChangeAnnotationBaseCommand(std::move(items_), view, controller_)
{
    // The pattern is put together once here, and ChangeOne gives the same one to each annotation.
    pattern.dashArray = std::move(dashArray);
    pattern.phase = phase;
}

// Accepts the same three types as the line width command and treats the rest the same way, with a
// log entry and no exception. A type added to one of the two lists is not thereby added to the
// other.
void ChangeAnnotationDashPatternCommand::ChangeOne(const AnnotationPtr& a)
{
    const int type = a->GetType();
    if (type == AnnotationType::Link || type == AnnotationType::Underline || type == AnnotationType::StrikeOut)
        a->SetBorderDashPatternOrThrow(pattern);
    else
        AnnotationCommandsDetail::LogCommand(
            "Corvane::Qira::ChangeAnnotationDashPatternCommand::FirstTimeRedoAction",
            QStringLiteral("Not [yet] supported type: %1").arg(type));
}

ChangeAnnotationStickyNoteIconCommand::ChangeAnnotationStickyNoteIconCommand(QVector<AnnotationViewItem*> items_,
                                                                             MainDocView* view,
                                                                             AnnotationController* controller_,
                                                                             QString iconName_)
    : ChangeAnnotationBaseCommand(std::move(items_), view, controller_), iconName(std::move(iconName_))
{
}

void ChangeAnnotationStickyNoteIconCommand::ChangeOne(const AnnotationPtr& a)
{
    auto note = std::dynamic_pointer_cast<StickyNoteAnnotation>(a);
    // Both the wrapper class and the reported type must match. The cast result is tested first,
    // and an annotation that fails either test is logged and keeps its icon.
    if (note && a->GetType() == AnnotationType::StickyNote)
        note->SetIconTypeOrThrow(iconName);
    else
        AnnotationCommandsDetail::LogCommand(
            "Corvane::Qira::ChangeAnnotationStickyNoteIconCommand::FirstTimeRedoAction",
            QStringLiteral("Illegal type: %1").arg(a->GetType()));
}

ChangeAnnotationFileAttachmentIconCommand::ChangeAnnotationFileAttachmentIconCommand(
    QVector<AnnotationViewItem*> items_, MainDocView* view, AnnotationController* controller_, QString iconName_)
    : ChangeAnnotationBaseCommand(std::move(items_), view, controller_), iconName(std::move(iconName_))
{
}

void ChangeAnnotationFileAttachmentIconCommand::ChangeOne(const AnnotationPtr& a)
{
    auto attachment = std::dynamic_pointer_cast<FileAttachmentAnnotation>(a);
    // The same double test as for sticky notes, written as an early return. After it, attachment
    // is known not to be null.
    if (a->GetType() != AnnotationType::FileAttachment || !attachment) {
        AnnotationCommandsDetail::LogCommand(
            "Corvane::Qira::ChangeAnnotationFileAttachmentIconCommand::FirstTimeRedoAction",
            QStringLiteral("Illegal type: %1").arg(a->GetType()));
        return;
    }
    attachment->SetIconTypeOrThrow(iconName);
}

// The rectangle is normalised once here, so whichever setter the first run chooses gets the
// normalised form and not the corners as the caller gave them.
ChangeAnnotationBoundingRectSizeCommand::ChangeAnnotationBoundingRectSizeCommand(MainDocView* view, quint32 pageNo_,
                                                                                 RectXUS newRect_,
                                                                                 AnnotationPtr annotation_,
                                                                                 std::shared_ptr<PdfPage> page_)
    : AnnotationUndoCommand(view), pageNo(pageNo_), newRect(newRect_.Normalized()), annotation(std::move(annotation_)),
      page(std::move(page_))
{
}

// One factor serves both axes, so shapes keep their proportions. The width decides, and the height
// is used only when the old width is 0. Going from 100 by 50 to 200 by 400 gives 2; the new height
// plays no part. If the old width and height are both 0, the factor stays 1.
double ChangeAnnotationBoundingRectSizeCommand::ScaleFactor(const RectXUS& from, const RectXUS& to)
{
    const double w0 = from.Width(), h0 = from.Height();
    double s = 1.0;
    if (w0 != 0)
        s = to.Width() / w0;
    else if (h0 != 0)
        s = to.Height() / h0;
    // A very small old width can push the quotient past the range of a double: 1e10 / 1e-300 is
    // infinite. Such a factor, or one that is not a number, is replaced by 1, so that points are
    // only shifted and not scaled.
    return std::isfinite(s) ? s : 1.0;
}

// Takes the point's distance from the old rectangle's first corner, scales it and adds it to the
// new first corner. With an old rectangle from (10, 20) to (110, 70) and a new one from (0, 0) to
// (50, 25) the factor is 0.5, so (30, 40) becomes (20 * 0.5, 20 * 0.5) = (10, 10).
PointXUS ChangeAnnotationBoundingRectSizeCommand::ScalePoint(const PointXUS& p, const RectXUS& from,
                                                            const RectXUS& to)
{
    const double s = ScaleFactor(from, to);
    // A factor of 0 (a new rectangle without width) puts every point on the
    // new corner, also one so far off that its distance is not finite.
    const auto scaled = [s](double d, double origin) {
        const double v = d * s;
        // Infinity times 0 is NaN, and adding the origin would keep it NaN; the test replaces it
        // with the origin itself.
        return std::isnan(v) ? origin : v + origin;
    };
    return PointXUS(scaled(p.x - from.x0, to.x0), scaled(p.y - from.y0, to.y0));
}

void ChangeAnnotationBoundingRectSizeCommand::ScalePoints(QVector<PointXUS>& points, const RectXUS& from,
                                                          const RectXUS& to)
{
    // The points are replaced in place, so their number and order stay the same and the first
    // corner of the old rectangle remains the fixed reference for all of them.
    for (PointXUS& p : points) p = ScalePoint(p, from, to);
}

void ChangeAnnotationBoundingRectSizeCommand::FirstTimeRedoAction()
{
    // Tested up front because a null annotation would also fail the cast below, and the other
    // branch would then call through the null pointer.
    if (!annotation) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::ChangeAnnotationBoundingRectSizeCommand");
    // The kinds drawn through points carry their points along.
    if (auto* shape = dynamic_cast<PointsShapeAnnotation*>(annotation.get()))
        shape->ScaleToOrThrow(newRect);
    else
        annotation->SetBoundingRectOrThrow(newRect);
    // Runs after the document has taken the new size, since UpdateGeometry lays the item out over
    // the annotation's rectangle.
    ReplaceItem(Controller(), annotation);
}

// Without navigate, only the item is laid out again and the view and selection stay as they are.
// With it, the page is brought into view first and the annotation is selected at the end, once its
// item has the right geometry.
void ChangeAnnotationBoundingRectSizeCommand::Resync(bool navigate)
{
    if (navigate) NavigateTo(pageNo, annotation->GetBoundingRect());
    ReplaceItem(Controller(), annotation);
    if (navigate && Controller() != nullptr) Controller()->SelectParticularAnnotation(annotation, true);
}

bool ChangeAnnotationBoundingRectSizeCommand::CheckSignedDocEditingAllowance()
{
    if (AnnotationUndoCommand::CheckSignedDocEditingAllowance()) return true;
    // The item may already show the size the user asked for. Laying it out over the unchanged
    // annotation brings it back to what the document holds.
    ReplaceItem(Controller(), annotation);
    return false;
}

ChangePolygonPointsCommand::ChangePolygonPointsCommand(MainDocView* view, quint32 pageNo_, QVector<PointXUS> points_,
                                                       AnnotationPtr annotation_)
    : AnnotationUndoCommand(view), pageNo(pageNo_), points(std::move(points_)), annotation(std::move(annotation_))
{
}

void ChangePolygonPointsCommand::FirstTimeRedoAction()
{
    auto* polygon = dynamic_cast<PolygonAnnotation*>(annotation.get());
    // This covers a null annotation as well as one of another kind, as the cast gives null for
    // both.
    if (polygon == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::ChangePolygonPointsCommand");
    // The setter takes a list of strokes, so the points are wrapped as a list holding a single
    // stroke.
    polygon->SetStrokesOrThrow({points});
    ReplaceItem(Controller(), annotation);
}

void ChangePolygonPointsCommand::Resync()
{
    // The rectangle is read at this moment and not stored, because a change of points can alter
    // the bounding rectangle.
    NavigateTo(pageNo, annotation->GetBoundingRect());
    ReplaceItem(Controller(), annotation);
    if (Controller() != nullptr) Controller()->SelectParticularAnnotation(annotation, true);
}

bool ChangePolygonPointsCommand::CheckSignedDocEditingAllowance()
{
    if (AnnotationUndoCommand::CheckSignedDocEditingAllowance()) return true;
    // As with resizing, a refused edit puts the item back over the annotation, which still has its
    // old points.
    ReplaceItem(Controller(), annotation);
    return false;
}

ShapesCoordinatesChangeCommand::ShapesCoordinatesChangeCommand(quint32 pageNo_, QVector<PointXUS> points_,
                                                               AnnotationPtr annotation_, MainDocView* view)
    : AnnotationUndoCommand(view), pageNo(pageNo_), points(std::move(points_)), annotation(std::move(annotation_))
{
}

// Tries line, polyline and polygon in turn, and the first match handles the change. When a setter
// answers false, the method returns without touching the item, so the view keeps showing the
// earlier shape. An annotation of some other kind passes through unchanged.
void ShapesCoordinatesChangeCommand::FirstTimeRedoAction()
{
    if (!annotation) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::ShapesCoordinatesChangeCommand");
    if (auto* line = dynamic_cast<LineAnnotation*>(annotation.get())) {
        // The size test stands first so that points[0] and points[1] are read only when they
        // exist. A line uses just these two; further points are ignored, and with fewer than two
        // nothing changes.
        if (points.size() < 2 || !line->SetCoordinatesOrThrow(points[0], points[1])) return;
        if (auto* item = dynamic_cast<LineAnnotationViewItem*>(
                Controller() != nullptr ? Controller()->FindViewItem(annotation) : nullptr)) {
            // The ends are read back from the annotation and not taken from points, so the item
            // shows what the document holds.
            PointXUS first, second;
            line->GetCoordinates(first, second);
            item->SetCoordinates(first, second);
        }
        return;
    }
    // If the item is missing or of another class, the vertices cannot be handed over, and the
    // general layout through ReplaceItem takes their place. ReplaceItem itself copes with a
    // missing item.
    if (auto* polyline = dynamic_cast<PolyLineAnnotation*>(annotation.get())) {
        if (!polyline->SetPolyLineOrThrow(points)) return;
        // The item takes the vertices as the wrapper reads them back.
        if (auto* item = dynamic_cast<PolyLineAnnotationViewItem*>(
                Controller() != nullptr ? Controller()->FindViewItem(annotation) : nullptr))
            item->SetPolyLinePoints(polyline->GetPolyLine());
        else
            ReplaceItem(Controller(), annotation);
        return;
    }
    if (auto* polygon = dynamic_cast<PolygonAnnotation*>(annotation.get())) {
        if (!polygon->SetPolygonOrThrow(points)) return;
        // The item takes the vertices as the wrapper reads them back.
        if (auto* item = dynamic_cast<PolygonAnnotationViewItem*>(
                Controller() != nullptr ? Controller()->FindViewItem(annotation) : nullptr))
            item->SetPolygonPoints(polygon->GetPolygon());
        else
            ReplaceItem(Controller(), annotation);
    }
}

// A polygon's item receives its vertices again from the annotation; lines, polylines and polygons
// without a matching item go through the general layout. This step neither moves the view nor
// changes the selection.
void ShapesCoordinatesChangeCommand::Resync()
{
    auto* polygon = dynamic_cast<PolygonAnnotation*>(annotation.get());
    auto* item = polygon != nullptr && Controller() != nullptr
                     ? dynamic_cast<PolygonAnnotationViewItem*>(Controller()->FindViewItem(annotation))
                     : nullptr;
    if (item != nullptr)
        item->SetPolygonPoints(polygon->GetPolygon());
    else
        ReplaceItem(Controller(), annotation);
}

ChangeAnnotationContentCommand::ChangeAnnotationContentCommand(MainDocView* view, QString text,
                                                               AnnotationPtr annotation,
                                                               AnnotationController* controller_)
    : AnnotationUndoCommand(view), controller(controller_)
{
    // A single change is stored as a list of one, so the rest of the class handles both
    // constructors with the same loops.
    changes.append({std::move(annotation), std::move(text)});
}

ChangeAnnotationContentCommand::ChangeAnnotationContentCommand(MainDocView* view,
                                                               QVector<QPair<AnnotationPtr, QString>> changes_,
                                                               AnnotationController* controller_)
    : AnnotationUndoCommand(view), changes(std::move(changes_)), controller(controller_)
{
}

// Every text is written before the interface hears of any of them. Entries without an annotation
// are skipped here and again in Announce.
void ChangeAnnotationContentCommand::FirstTimeRedoAction()
{
    for (const auto& change : changes)
        if (change.first) change.first->SetAnnotationContentOrThrow(change.second);
    Announce();
}

// Passes on only the annotation and not the new text, so a listener that wants the contents has to
// get them from the annotation. That makes the method usable both after a change and after a
// refused one.
void ChangeAnnotationContentCommand::Announce()
{
    if (controller == nullptr) return;
    // A free text shows its contents and a line its caption: the items are
    // drawn again from the new look.
    for (const auto& change : changes)
        if (change.first) {
            ReplaceItem(controller, change.first);
            controller->OnPDFAnnotationCommentChanged(change.first);
        }
}

bool ChangeAnnotationContentCommand::CheckSignedDocEditingAllowance()
{
    if (AnnotationUndoCommand::CheckSignedDocEditingAllowance()) return true;
    // On refusal the contents are unchanged, and announcing them makes the items and listeners
    // return to the text the document still has.
    Announce();
    return false;
}

// ---------------------------------------------------------------- moving

MoveAnnotationCommand::MoveAnnotationCommand(quint32 pageNo_, OffsetXUS offset_, AnnotationViewItem* item,
                                             MainDocView* view)
    : AnnotationUndoCommand(view), pageNo(pageNo_), offset(offset_), movedItem(item),
      annotation(item != nullptr ? item->GetAnnotation() : nullptr), controller(Controller())
{
}

void MoveAnnotationCommand::FirstTimeRedoAction()
{
    if (!annotation) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::MoveAnnotationCommand::FirstTimeRedoAction");
    // The replies move by the same offset, so they keep their position relative to the annotation.
    annotation->MoveWithRepliesOrThrow(offset);
    ReplaceItem(controller, annotation);
    // The item pointer is given up after the first run, because the item may be deleted and
    // created again later. From here on the item is found through the annotation.
    movedItem = nullptr;
}

void MoveAnnotationCommand::Resync()
{
    // The annotation's present rectangle is used, so the same code fits undo and redo: the view
    // goes to wherever the annotation now lies.
    NavigateTo(pageNo, annotation->GetBoundingRect());
    ReplaceItem(controller, annotation);
    if (controller != nullptr) controller->SelectParticularAnnotation(annotation, true);
}

bool MoveAnnotationCommand::CheckSignedDocEditingAllowance()
{
    if (AnnotationUndoCommand::CheckSignedDocEditingAllowance()) return true;
    // The item may have been dragged before the edit was refused; this returns it to the
    // annotation's place.
    ReplaceItem(controller, annotation);
    return false;
}

// This form stores descriptions that are turned into annotations only at the first run; the other
// constructor takes the annotations directly and leaves identities empty.
MoveMultipleAnnotationsCommand::MoveMultipleAnnotationsCommand(MainDocView* view, QVector<AnnotationInfo> identities_,
                                                               OffsetXUS offset_, AnnotationController* controller_)
    : AnnotationUndoCommand(view), identities(std::move(identities_)), offset(offset_), controller(controller_)
{
}

MoveMultipleAnnotationsCommand::MoveMultipleAnnotationsCommand(MainDocView* view, QVector<AnnotationPtr> annotations_,
                                                               OffsetXUS offset_, AnnotationController* controller_)
    : AnnotationUndoCommand(view), offset(offset_), controller(controller_), annotations(std::move(annotations_))
{
}

// Descriptions are resolved into annotations once, and Resync later works with that result. A
// description without a match is left out. With the other constructor identities is empty, so the
// given annotations are used as they are. Without a controller nothing moves.
void MoveMultipleAnnotationsCommand::FirstTimeRedoAction()
{
    if (controller == nullptr) return;
    if (!identities.isEmpty()) {
        annotations.clear();
        for (const AnnotationInfo& info : identities)
            if (AnnotationPtr a = controller->FindAnnotation(info)) annotations.append(a);
    }
    // The document is changed for all annotations before any item is laid out, so an exception
    // during the move leaves every item where it was.
    for (const AnnotationPtr& a : annotations) a->MoveWithRepliesOrThrow(offset);
    for (const AnnotationPtr& a : annotations) ReplaceItem(controller, a);
}

void MoveMultipleAnnotationsCommand::Resync()
{
    // The items go onto the rectangles the document now holds.
    QVector<AnnotationViewItem*> items;
    for (const AnnotationPtr& a : annotations) {
        ReplaceItem(controller, a);
        // The lookup may find no item for an annotation; such an annotation is left out of the new
        // selection.
        if (AnnotationViewItem* item = controller->FindViewItem(a)) items.append(item);
    }
    controller->SelectItems(items);
}

// ---------------------------------------------------------------- deleting

DeleteAnnotationCommand::DeleteAnnotationCommand(int itemIndex_, int panelIndex_, AnnotationPtr annotation_,
                                                 MainDocView* view, AnnotationController* controller_)
    : AnnotationUndoCommand(view), itemIndex(itemIndex_), panelIndex(panelIndex_),
      pageNo(annotation_ ? quint32(annotation_->GetPageNo()) : 0),
      rect(annotation_ ? annotation_->GetBoundingRect() : RectXUS(0, 0, 0, 0)), annotation(std::move(annotation_)),
      controller(controller_)
{
}

void DeleteAnnotationCommand::FirstTimeRedoAction()
{
    if (!annotation) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::DeleteAnnotationCommand::FirstTimeRedoAction");
    // The view moves only to a page that is not the current one: a deletion
    // on the page in view leaves the view where the user has it.
    if (GetView() != nullptr && GetView()->GetCurrentPageNo() != pageNo) NavigateTo(pageNo, rect);
    // Its pop-up, its replies and their replies go with it.
    annotation->DeleteOrThrow();
    // Comes after the deletion in the document, so if that throws, the item and the list entry are
    // still there.
    RemoveUserInterface();
}

// Used by the first run and by redo, so both take the annotation out of the page and the list in
// the same order.
void DeleteAnnotationCommand::RemoveUserInterface()
{
    if (controller == nullptr) return;
    controller->DeleteViewItem(annotation);
    controller->OnPDFRootAnnotationRemoved(annotation);
}

void DeleteAnnotationCommand::RedoAction()
{
    // The page and rectangle were stored by the constructor while the annotation was still in
    // place, so neither redo nor undo has to ask a deleted annotation for them.
    NavigateTo(pageNo, rect);
    RemoveUserInterface();
}

// The page items and the comments list each get their own stored index, since an annotation need
// not have the same position in both.
void DeleteAnnotationCommand::UndoAction()
{
    NavigateTo(pageNo, rect);
    if (controller == nullptr) return;
    controller->AddViewItem(annotation, itemIndex);
    controller->OnPDFRootAnnotationAdded(annotation, panelIndex);
}

DeleteAnnotationReplayCommand::DeleteAnnotationReplayCommand(MainDocView* view, int index_, AnnotationPtr reply_,
                                                             AnnotationPtr parent_, AnnotationController* controller_)
    : AnnotationUndoCommand(view), index(index_), reply(std::move(reply_)), parent(std::move(parent_)),
      controller(controller_)
{
}

void DeleteAnnotationReplayCommand::FirstTimeRedoAction()
{
    if (!reply) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::DeleteAnnotationReplayCommand::FirstTimeRedoAction");
    reply->DeleteOrThrow();
    // The first run ends in the redo step, so the reply is reported as removed in one way only,
    // and only after the document has let go of it.
    RedoAction();
}

void DeleteAnnotationReplayCommand::RedoAction()
{
    if (controller != nullptr) controller->OnPDFAnnotationReplyRemoved(reply);
}

void DeleteAnnotationReplayCommand::UndoAction()
{
    // The stored index lets the reply return to its former position among its parent's replies.
    if (controller != nullptr) controller->OnPDFAnnotationReplyAdded(parent, reply, index);
}

DeleteMultipleAnnotationsCommand::DeleteMultipleAnnotationsCommand(MainDocView* view,
                                                                   QVector<AnnotationInfo> identities_,
                                                                   QList<AnnotationViewItem*> items_,
                                                                   AnnotationController* controller_)
    : AnnotationUndoCommand(view), identities(std::move(identities_)), items(std::move(items_)),
      controller(controller_)
{
}

// Works in a strict order: find the annotations, note their places, note the watermark groups,
// delete, and clear the interface last. The three lists annotations, itemIndices and panelIndices
// run in parallel, and undo depends on that; an entry must be added to all three or to none.
void DeleteMultipleAnnotationsCommand::FirstTimeRedoAction()
{
    static constexpr const char* fn = "Corvane::Qira::DeleteMultipleAnnotationsCommand::FirstTimeRedoAction";
    if (controller == nullptr) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    // Every annotation is found before any goes: a deletion renumbers the
    // page's later annotations.
    annotations.clear();
    itemIndices.clear();
    panelIndices.clear();
    for (const AnnotationInfo& info : identities) {
        AnnotationPtr a = controller->FindAnnotation(info);
        // A description that matches nothing is skipped, and the command goes on with the rest.
        // Only when none is left does it throw.
        if (!a) continue;
        bool seen = false;
        // Compares the annotations themselves and not the pointers, so two wrappers for the same
        // annotation count as one. A duplicate would otherwise be deleted twice and shown twice
        // after undo.
        for (const AnnotationPtr& b : annotations) seen = seen || *a == *b;
        if (seen) continue;
        annotations.append(a);
        AnnotationViewItem* item = controller->FindViewItem(a);
        // The places are taken while all items are still there. For items A, B, C with A and C
        // going, this stores 0 and 2; taken after A had gone, C would have 1. An annotation
        // without an item gets -1.
        itemIndices.append(item != nullptr ? int(controller->GetViewItems().indexOf(item)) : -1);
        panelIndices.append(controller->GetPanelIndex(a));
    }
    if (annotations.isEmpty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // Watermark groups that go whole leave the document's registry with
    // them (and come back on undo); the comments list shows such a group
    // by its first member only.
    groups.clear();
    // True if the given annotation is among those being deleted. A null member counts as not
    // deleted, so a group that contains one is not treated as going whole.
    const auto deleted = [&](const AnnotationPtr& m) {
        return std::any_of(annotations.begin(), annotations.end(), [&](const AnnotationPtr& a) { return m && *a == *m; });
    };
    for (const AnnotationPtr& a : annotations) {
        // Only watermarks with a name can belong to a group. The last test makes sure each group
        // is looked at no further once it has been recorded through an earlier member.
        if (a->GetType() != AnnotationType::Watermark || a->GetName().isEmpty() || groups.contains(a->GetName())) continue;
        PdfDocument* document = a->GetDocument();
        const QVector<AnnotationPtr> members =
            document != nullptr ? document->GetAnnotationGroup(a->GetName()) : QVector<AnnotationPtr>();
        // The test for emptiness protects first() and also matters for all_of, which is true for
        // an empty list. If two of a group's three members are selected, the group is not recorded
        // and its registry entry stays.
        if (!members.isEmpty() && deleted(members.first()) && std::all_of(members.begin(), members.end(), deleted))
            groups.insert(a->GetName(), members);
    }
    // All deletions in the document come before the interface is touched, so an exception here
    // leaves the items and the list as they were.
    for (const AnnotationPtr& a : annotations) a->DeleteOrThrow();
    RemoveUserInterface();
    // The items have just been removed from the view, so the stored pointers must not be used
    // again. Undo fills the list with the items it creates.
    items.clear();
}

// Decides which annotations undo reports to the comments list. Other kinds are always reported,
// and so is a watermark whose group was not recorded. In a recorded group with members on three
// pages, only the first one is.
bool DeleteMultipleAnnotationsCommand::ListedInPanel(const AnnotationPtr& a) const
{
    const auto group = groups.constFind(a->GetName());
    return a->GetType() != AnnotationType::Watermark || group == groups.constEnd() || *group->first() == *a;
}

void DeleteMultipleAnnotationsCommand::RemoveUserInterface()
{
    for (const AnnotationPtr& a : annotations) {
        controller->DeleteViewItem(a);
        controller->OnPDFRootAnnotationRemoved(a);
    }
    // A group is recorded only when it has members, so first() is valid here and leads to the
    // document that holds the registry.
    for (auto g = groups.constBegin(); g != groups.constEnd(); ++g)
        if (PdfDocument* document = g->first()->GetDocument()) document->RemoveAnnotationGroup(g.key());
}

void DeleteMultipleAnnotationsCommand::RedoAction()
{
    // Works from the annotations and groups found in the first run; the descriptions are not
    // resolved a second time.
    RemoveUserInterface();
    items.clear();
}

void DeleteMultipleAnnotationsCommand::UndoAction()
{
    // Back at their places, lowest place first so that each lands where it
    // was.
    QVector<int> order(annotations.size());
    // Sorting a list of positions leaves annotations, itemIndices and panelIndices in their common
    // order, so one number still reads all three.
    for (int i = 0; i < order.size(); ++i) order[i] = i;
    // With A, B, C, D and places 1 and 3 removed, A and C remain. Adding B at 1 gives A, B, C, and
    // D then fits at 3; the other way round, place 3 would not exist yet. The stable sort keeps
    // entries with equal places in their recorded order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return itemIndices[a] < itemIndices[b]; });
    items.clear();
    for (int i : order)
        if (AnnotationViewItem* item = controller->AddViewItem(annotations[i], itemIndices[i])) items.append(item);
    // The groups are back in the registry before the list is told of any annotation, so a listener
    // that asks for a group at that point can find it.
    for (auto g = groups.constBegin(); g != groups.constEnd(); ++g)
        if (PdfDocument* document = g->first()->GetDocument()) document->SetAnnotationGroup(g.key(), g.value());
    // The list has an order of its own, so the same positions are sorted again by their list
    // places. ListedInPanel then leaves out the later members of recorded groups.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return panelIndices[a] < panelIndices[b]; });
    for (int i : order)
        if (ListedInPanel(annotations[i])) controller->OnPDFRootAnnotationAdded(annotations[i], panelIndices[i]);
    // The selection is made from the items just created, after the page and the list are complete.
    controller->SelectItems(QVector<AnnotationViewItem*>(items.begin(), items.end()));
}

// ---------------------------------------------------------------- states

SetStateAnnotationCommand::SetStateAnnotationCommand(MainDocView* view, AnnotationReviewState state_,
                                                     AnnotationPtr annotation_, AnnotationController* controller_)
    : AnnotationUndoCommand(view), state(state_), annotation(std::move(annotation_)), controller(controller_)
{
}

// The state is written to the annotation before the controller is told, so a listener that reads
// it back gets the new value. The view moves to the annotation in between.
void SetStateAnnotationCommand::FirstTimeRedoAction()
{
    if (!annotation) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::SetStateAnnotationCommand::FirstTimeRedoAction");
    annotation->SetStateReview(unsigned(state));
    NavigateTo(quint32(annotation->GetPageNo()), annotation->GetBoundingRect());
    if (controller != nullptr) controller->OnPDFAnnotationReviewStateSet(annotation);
}

// Moves the view and reports the state like the first run, and also selects the annotation. No
// state is passed along: the controller receives the annotation, which carries the value that now
// applies.
void SetStateAnnotationCommand::Resync()
{
    NavigateTo(quint32(annotation->GetPageNo()), annotation->GetBoundingRect());
    if (controller == nullptr) return;
    controller->OnPDFAnnotationReviewStateSet(annotation);
    controller->SelectParticularAnnotation(annotation, true);
}

SetMarkedStateAnnotationCommand::SetMarkedStateAnnotationCommand(MainDocView* view, AnnotationMarkedState state_,
                                                                 AnnotationPtr annotation_,
                                                                 AnnotationController* controller_)
    : AnnotationUndoCommand(view), state(state_), annotation(std::move(annotation_)), controller(controller_)
{
}

void SetMarkedStateAnnotationCommand::FirstTimeRedoAction()
{
    if (!annotation)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::SetMarkedStateAnnotationCommand::FirstTimeRedoAction");
    // Comes ahead of navigation and reporting, so the interface is only refreshed from an
    // annotation that already has its new state.
    annotation->SetStateMarked(int(state));
    NavigateTo(quint32(annotation->GetPageNo()), annotation->GetBoundingRect());
    if (controller == nullptr) return;
    controller->OnPDFAnnotationMarkedStateSet(annotation);
    controller->SelectParticularAnnotation(annotation, true);
}

// Does the same as the end of the first run but without setting a state; writing the stored one
// here would undo an undo.
void SetMarkedStateAnnotationCommand::Resync()
{
    NavigateTo(quint32(annotation->GetPageNo()), annotation->GetBoundingRect());
    if (controller == nullptr) return;
    controller->OnPDFAnnotationMarkedStateSet(annotation);
    controller->SelectParticularAnnotation(annotation, true);
}

// ---------------------------------------------------------------- pop-ups

CreatePopUpAnnotationsCommand::CreatePopUpAnnotationsCommand(MainDocView* view, QVector<AnnotationPtr> parents_,
                                                             AnnotationController* controller_)
    : AnnotationUndoCommand(view), parents(std::move(parents_)), controller(controller_)
{
}

void CreatePopUpAnnotationsCommand::FirstTimeRedoAction()
{
    static constexpr const char* fn = "Corvane::Qira::CreatePopUpAnnotationsCommand::FirstTimeRedoAction";
    // The controller is required from the start because it supplies the rectangle for each new
    // pop-up and opens the windows.
    if (controller == nullptr || parents.isEmpty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    for (const AnnotationPtr& parent : parents) {
        auto markup = std::dynamic_pointer_cast<MarkupAnnotation>(parent);
        // Pop-ups are added through the markup wrapper, so a parent of another class, or a null
        // one, stops the command.
        if (!markup) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        const std::shared_ptr<PopUpAnnotation> popup = markup->AddPopup();
        if (!popup) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        // The window's box is where it shows: a pop-up never turns with its
        // page, so on a turned page its Rect lies otherwise.
        popup->SetBoundingRectOrThrow(popup->BoundingRectOf(controller->NewPopUpRect(parent)));
    }
    // The windows open only after every parent has its pop-up, with the rectangles already set.
    RedoAction();
}

void CreatePopUpAnnotationsCommand::RedoAction()
{
    // The controller is used without a test because the first run throws when there is none.
    // Windows are addressed by their parent annotation, so the command keeps no pointers to the
    // pop-ups.
    for (const AnnotationPtr& parent : parents) controller->OpenPopUpWindow(parent);
}

void CreatePopUpAnnotationsCommand::UndoAction()
{
    // Closes the windows through the same parents that opened them, so undo and redo stay paired.
    for (const AnnotationPtr& parent : parents) controller->ClosePopUpWindow(parent);
}

}  // namespace Corvane::Qira

/*
 * Shows the note of a markup annotation as a window on the page: a framed item with an embedded
 * text editor that the user can move and resize. A drag changes only a dashed outline, in page
 * item coordinates; the release converts the result to points and emits it as a signal, leaving
 * the window's own rectangle to whoever answers. Accepting the editor gathers the changed texts of
 * the note and its replies into one signal and then hides the window; rejecting it announces the
 * close and hides it too. Scale and rotation come from the page item and set the width of the grab
 * margin and the cursor shapes.
 */
#include "Qira/Annotations/PopUp/popupannotationviewitem.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "Qira/Annotations/annotationcontenteditor.h"
#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/annotationtooltipdisplay.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"

namespace Corvane::Qira {

namespace PopUpViewItemDetail {

// Runs body and logs a failure under the given function name. A return in body leaves only the
// lambda, so what the caller does afterwards, such as passing a mouse event to the base class,
// still happens.
template <class F>
void PopUpGuarded(const char* function, F&& body)
{
    try {
        body();
    }
    QIRA_ANNOT_CATCH_LOG(function)
}

// The shortest side a resize drag leaves before the rectangle is cut to the page, in page item
// coordinates.
constexpr double kMinimumSide = 5.0;

// Collects the changed texts of a reply tree, depth first, then shows the
// stored texts again.
void CollectReplies(AnnotationReplayWidget* widget, QMap<AnnotationInfo, QPair<QString, QString>>& map,
                    QVector<QPair<AnnotationPtr, QString>>& changes, int depth)
{
    // Levels 0 to 32 are visited; the cap bounds the recursion however deep the replies are
    // nested.
    if (widget == nullptr || depth > 32) return;
    const AnnotationPtr reply = widget->GetAnnotation();
    if (reply) {
        const QString stored = reply->GetAnnotationContent();
        const QString edited = widget->GetText();
        // Compared with the stored text as the field shows it, so that a difference made only by
        // displaying it does not count as an edit.
        if (ShownPlainText(stored) != edited) {
            map.insert(reply->GetAnnotationInfo(), {stored, edited});
            changes.append({reply, edited});
        }
    }
    for (AnnotationReplayWidget* child : widget->GetReplyWidgets()) CollectReplies(child, map, changes, depth + 1);
}

// Puts the stored texts back into a reply tree. It overwrites what the user typed, so edits that
// are to be kept must be collected first. A widget without an annotation is left as it is, but its
// children are still visited.
void RestoreReplies(AnnotationReplayWidget* widget, int depth)
{
    if (widget == nullptr || depth > 32) return;
    if (widget->GetAnnotation()) widget->SetContentText(widget->GetAnnotation()->GetAnnotationContent());
    for (AnnotationReplayWidget* child : widget->GetReplyWidgets()) RestoreReplies(child, depth + 1);
}

}  // namespace PopUpViewItemDetail

using PopUpViewItemDetail::PopUpGuarded;

PopUpAnnotationViewItemPrediction::PopUpAnnotationViewItemPrediction(AnnotationPtr annotation_, QGraphicsItem* parent)
    : AnnotationViewPrediciton(parent), annotation(std::move(annotation_))
{
    // Hidden until a drag moves it; mouseMoveEvent shows it and mouseReleaseEvent hides it again.
    setVisible(false);
}

void PopUpAnnotationViewItemPrediction::Resize(double width, double height)
{
    // Has to come before rect changes, while the scene can still find the item by its old bounds.
    prepareGeometryChange();
    rect.setSize(QSizeF(width, height));
}

void PopUpAnnotationViewItemPrediction::SetBoundingRect(QRectF r)
{
    prepareGeometryChange();
    rect = r;
    update();
}

void PopUpAnnotationViewItemPrediction::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setClipRect(rect.adjusted(-1, -1, 1, 1));
    QPen pen(Qt::blue);
    // A cosmetic pen keeps its width on the screen whatever the zoom.
    pen.setCosmetic(true);
    pen.setWidthF(UIScaled(1));
    pen.setStyle(Qt::DashLine);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
}

// The order of the steps matters: the scale is read first because the margin depends on it, and
// the outline must exist before ResetOutline places it. popUp is null when the annotation is of
// another class. BuildEditor is guarded, so a failure there still leaves a constructed window,
// without a working editor.
PopUpAnnotationViewItem::PopUpAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                 QGraphicsItem* parent, AnnotationPtr parentAnnotation_)
    : AnnotationViewItem(annotation_, pageItem_, parent),
      popUp(std::dynamic_pointer_cast<PopUpAnnotation>(annotation_)), parentAnnotation(std::move(parentAnnotation_))
{
    // The window travels in queued signals by its short name too.
    static const int registered = qRegisterMetaType<PopUpAnnotationViewItem*>("PopUpAnnotationViewItem*");
    (void)registered;
    setAcceptHoverEvents(true);
    RefreshFromParent();
    auto* outline = new PopUpAnnotationViewItemPrediction(annotation, this);
    outline->setZValue(2.0);
    prediction = outline;
    ResetOutline();
    PopUpGuarded("Corvane::Qira::PopUpAnnotationViewItem::PopUpAnnotationViewItem", [&] { BuildEditor(); });
    // Above the other annotations of the page.
    setZValue(1.5);
}

PopUpAnnotationViewItem::~PopUpAnnotationViewItem() = default;

// Takes scale and rotation from the parent item, then from the page item, which wins when there is
// one. A scale of zero or less counts as 1, which keeps the division for the margin valid.
void PopUpAnnotationViewItem::RefreshFromParent()
{
    if (QGraphicsItem* p = parentItem()) {
        scale = p->scale() > 0 ? p->scale() : 1.0;
        rotation = int(std::lround(p->rotation()));
    }
    if (pageItem != nullptr) {
        const double s = pageItem->scale() > 0 ? pageItem->scale() : 1.0;
        scale = s;
        // The remainder keeps its sign in C++: -90 stays -90 here and becomes 270 in the next
        // step, so hoverMoveEvent can test plain ranges from 0 to 359.
        rotation = int(std::lround(pageItem->rotation())) % 360;
        if (rotation < 0) rotation += 360;
    }
    // The margin is in the window's own units and shrinks as the page grows: at scale 2 it is 2.5
    // units, which again covers 5 once scaled.
    edgeMargin = 5.0 / scale;
}

// Creates the editor in the window's size and wires its signals. Without a parent annotation there
// is nothing to edit, and editor and proxy stay null; the methods that use them check for that.
void PopUpAnnotationViewItem::BuildEditor()
{
    if (!parentAnnotation) return;
    const QRectF r = GetRect();
    // Rounded down so that the editor does not exceed the frame, but at least 1: a width of 120.7
    // gives 120, one of 0.4 gives 1.
    editor = new AnnotationContentEditorWidget(std::max(1, int(std::floor(r.width()))),
                                               std::max(1, int(std::floor(r.height()))), parentAnnotation);
    proxy = new QGraphicsProxyWidget(this);
    proxy->setWidget(editor);
    proxy->setPos(0, 0);
    // Slots run in the order of connection, so the texts are saved before the window hides. The
    // same holds for Rejected, where ClosePopUp goes out before Hide.
    connect(editor, &AnnotationContentEditorWidget::Accepted, this, &PopUpAnnotationViewItem::SaveContentData);
    connect(editor, &AnnotationContentEditorWidget::Accepted, this, &PopUpAnnotationViewItem::Hide);
    connect(editor, &AnnotationContentEditorWidget::Rejected, this, &PopUpAnnotationViewItem::EmitClosePopUp);
    connect(editor, &AnnotationContentEditorWidget::Rejected, this, &PopUpAnnotationViewItem::Hide);
    connect(editor, qOverload<AnnotationPtr>(&AnnotationContentEditorWidget::RequestAddReplay), this,
            &PopUpAnnotationViewItem::EmitAddReplay);
    connect(editor, qOverload<AnnotationReplayWidget*>(&AnnotationContentEditorWidget::RemoveReply), this,
            qOverload<AnnotationReplayWidget*>(&PopUpAnnotationViewItem::EmitDeleteReplay));
    connect(editor,
            qOverload<AnnotationReplayWidget*, AnnotationReplayWidget*>(&AnnotationContentEditorWidget::RemoveReply),
            this, qOverload<AnnotationReplayWidget*, AnnotationReplayWidget*>(&PopUpAnnotationViewItem::EmitDeleteReplay));
}

// Replaces the editor by a new one, dropping texts not yet saved. With this as the timer's
// context, the call is cancelled if the window is destroyed first.
void PopUpAnnotationViewItem::RebuildEditor()
{
    // Not inside the editor's own signals (an accept ends here): once the
    // current event is done. The proxy owns the editor.
    QTimer::singleShot(0, this, [this] {
        PopUpGuarded("Corvane::Qira::PopUpAnnotationViewItem::RebuildEditor", [&] {
            delete proxy;
            // Both pointers are cleared before building, since the editor died with its proxy and
            // BuildEditor can return without setting new ones.
            proxy = nullptr;
            editor = nullptr;
            BuildEditor();
        });
    });
}

// Shows the stored texts again in the note and all its replies down to the depth limit; unsaved
// typing is overwritten.
void PopUpAnnotationViewItem::RefreshTexts()
{
    PopUpGuarded("Corvane::Qira::PopUpAnnotationViewItem::RefreshTexts", [&] {
        if (editor == nullptr || !editor->GetAnnotation()) return;
        editor->SetText(editor->GetAnnotation()->GetAnnotationContent());
        for (AnnotationReplayWidget* reply : editor->GetReplayWidgets()) PopUpViewItemDetail::RestoreReplies(reply, 0);
    });
}

void PopUpAnnotationViewItem::FitEditor()
{
    if (editor == nullptr) return;
    const QRectF r = GetRect();
    const int w = std::max(1, int(std::floor(r.width()))), h = std::max(1, int(std::floor(r.height())));
    // Equal minimum and maximum fix the size, so the editor's layout cannot grow it beyond the
    // frame.
    editor->setMinimumSize(w, h);
    editor->setMaximumSize(w, h);
    if (proxy != nullptr) proxy->resize(w, h);
}

// Puts the outline back on the window's rectangle and ends the drag: a null dragRect is the mark
// for no drag that the move and release handlers test.
void PopUpAnnotationViewItem::ResetOutline()
{
    if (prediction != nullptr) prediction->SetBoundingRect(mapRectToItem(prediction, GetRect()));
    dragRect = QRectF();
}

void PopUpAnnotationViewItem::Resize(double width, double height)
{
    AnnotationViewItem::Resize(width, height);
    FitEditor();
}

void PopUpAnnotationViewItem::RenderBackgroundImages()
{
    // The window is drawn by paint and its editor; no appearance pictures.
}

// The base must take the new rectangle first, because the outline and the editor are both fitted
// to what GetRect then returns.
void PopUpAnnotationViewItem::SetBorderRect(Qira::RectXUS rectXUS)
{
    AnnotationViewItem::SetBorderRect(rectXUS);
    ResetOutline();
    FitEditor();
}

void PopUpAnnotationViewItem::UpdateGeometry()
{
    if (annotation) SetBorderRect(annotation->GetBoundingRect());
    update();
}

// Wider than the frame by the grab margin. EdgesAt sets no outer limit, so a point in this outer
// band still counts as an edge.
QRectF PopUpAnnotationViewItem::boundingRect() const
{
    return GetRect().adjusted(-edgeMargin, -edgeMargin, edgeMargin, edgeMargin);
}

void PopUpAnnotationViewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    RefreshFromParent();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipRect(boundingRect().adjusted(-1, -1, 1, 1));
    const QRectF r = GetRect();
    painter->fillRect(r, Qt::white);
    bool none = false;
    const QColor c = annotation ? annotation->GetColor(none) : QColor(Qt::black);
    // GetColor reports through none that there is no colour; the frame is then black. The colour
    // is fetched in a statement of its own so that none is set before it is read here.
    QPen pen(none ? QColor(Qt::black) : c);
    pen.setCosmetic(true);
    pen.setWidth(2);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(r);
}

void PopUpAnnotationViewItem::Update(QRectF r)
{
    // An empty rectangle asks for a repaint of the whole window.
    if (r.isEmpty())
        update();
    else
        update(r);
}

void PopUpAnnotationViewItem::EmitClosePopUp() { emit ClosePopUp(this); }

void PopUpAnnotationViewItem::EmitAddReplay(AnnotationPtr invoker) { emit RequestAddReplay(this, invoker); }

void PopUpAnnotationViewItem::EmitDeleteReplay(AnnotationReplayWidget* replay) { emit RemoveReply(this, replay); }

void PopUpAnnotationViewItem::EmitDeleteReplay(AnnotationReplayWidget* parentReplay, AnnotationReplayWidget* replay)
{
    emit RemoveReply(this, parentReplay, replay);
}

// Collects the edited texts as pairs of stored and new text and emits them together. The fields
// already show the stored texts again by then, so the new ones live only in map and savedChanges.
// The signal is sent even when nothing changed, with an empty map.
void PopUpAnnotationViewItem::SaveContentData()
{
    PopUpGuarded("Corvane::Qira::PopUpAnnotationViewItem::SaveContentData", [&] {
        if (editor == nullptr || !editor->GetAnnotation()) return;
        QMap<AnnotationInfo, QPair<QString, QString>> map;
        savedChanges.clear();
        const AnnotationPtr edited = editor->GetAnnotation();
        const QString stored = edited->GetAnnotationContent();
        const QString text = editor->GetText();
        // The field shows each stored line end as one break: only a text
        // the user changed is saved.
        if (text != ShownPlainText(stored)) {
            map.insert(edited->GetAnnotationInfo(), {stored, text});
            savedChanges.append({edited, text});
        }
        editor->SetText(stored);
        for (AnnotationReplayWidget* reply : editor->GetReplayWidgets()) {
            // Collecting must precede restoring, which wipes the typed text from the same widgets.
            PopUpViewItemDetail::CollectReplies(reply, map, savedChanges, 0);
            PopUpViewItemDetail::RestoreReplies(reply, 0);
        }
        emit SaveContent(this, map);
    });
}

// Tells which edges a point in item coordinates grabs, as a sum of bits: 1 left, 2 right, 4 top, 8
// bottom, 0 for the inside. With a window of 200 by 100 at the origin and a margin of 5, the point
// (3, 98) gives 1 + 8 = 9, the bottom left corner.
int PopUpAnnotationViewItem::EdgesAt(const QPointF& p) const
{
    const QRectF r = GetRect();
    const double m = edgeMargin;
    int edges = 0;
    if (p.x() < r.left() + m) edges |= 1;
    if (p.x() > r.left() + r.width() - m) edges |= 2;
    if (p.y() < r.top() + m) edges |= 4;
    if (p.y() > r.top() + r.height() - m) edges |= 8;
    return edges;
}

// Drag points are kept in page item coordinates, the same as pressRect and dragRect; without a
// page item the scene position is used unchanged.
QPointF PopUpAnnotationViewItem::InPage(const QPointF& scenePos) const
{
    return pageItem != nullptr ? pageItem->mapFromScene(scenePos) : scenePos;
}

void PopUpAnnotationViewItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    const int e = EdgesAt(event->pos());
    // Cursors do not turn with the page, so near a quarter turn the shapes are swapped: at 90
    // degrees the window's left edge lies at the top of the screen and needs the vertical cursor.
    const bool sideways = (rotation >= 45 && rotation <= 134) || (rotation >= 225 && rotation <= 314);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (e == (1 | 4) || e == (2 | 8))
        shape = sideways ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor;
    else if (e == (2 | 4) || e == (1 | 8))
        shape = sideways ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    else if (e & (4 | 8))
        shape = sideways ? Qt::SizeHorCursor : Qt::SizeVerCursor;
    else if (e & (1 | 2))
        shape = sideways ? Qt::SizeVerCursor : Qt::SizeHorCursor;
    setCursor(shape);
}

// Starts a drag by recording the point, the grabbed edges and the rectangle. For another button,
// or when the item takes no mouse events, no drag is begun here; the base class gets the event
// either way.
void PopUpAnnotationViewItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    PopUpGuarded("Corvane::Qira::PopUpAnnotationViewItem::mousePressEvent", [&] {
        if (event->button() == Qt::LeftButton && TakesMouseEvents()) {
            pressPoint = InPage(event->scenePos());
            lastPoint = pressPoint;
            resizeEdges = EdgesAt(event->pos());
            pressRect = pageItem != nullptr ? mapRectToItem(pageItem, GetRect()) : GetRect();
            dragRect = pressRect;
            if (resizeEdges == 0) setCursor(Qt::SizeAllCursor);
        }
    });
    AnnotationViewItem::mousePressEvent(event);
}

void PopUpAnnotationViewItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    PopUpGuarded("Corvane::Qira::PopUpAnnotationViewItem::mouseMoveEvent", [&] {
        // The left button must be the only one held; pressing a second one pauses the drag.
        if (event->buttons() != Qt::LeftButton || dragRect.isNull() || prediction == nullptr) return;
        const QPointF at = InPage(event->scenePos());
        // Steps are taken from the last event and added to the already limited rectangle, so a
        // window stopped at the page's edge moves back as soon as the pointer turns round.
        const double dx = at.x() - lastPoint.x(), dy = at.y() - lastPoint.y();
        lastPoint = at;
        const QRectF page = pageItem != nullptr ? pageItem->boundingRect() : QRectF();
        QRectF r = dragRect;
        if (resizeEdges == 0) {
            // The whole window stays on the page, both ways.
            r.translate(dx, dy);
            if (!page.isEmpty()) {
                // On a page from 0 to 600 a window 200 wide keeps its left side between 0 and 400.
                // For a window wider than the page the inner max raises the upper bound to the
                // page's left, as clamp needs bounds in order.
                const double x = std::clamp(r.left(), page.left(), std::max(page.left(), page.right() - r.width()));
                const double y = std::clamp(r.top(), page.top(), std::max(page.top(), page.bottom() - r.height()));
                r.moveTopLeft(QPointF(x, y));
            }
        } else {
            const double m = PopUpViewItemDetail::kMinimumSide;
            // A side cannot cross its opposite: with left 0 and right 50, a step of -60 would give
            // -10, and the right side stops at 5.
            if (resizeEdges & 2) r.setRight(std::max(r.right() + dx, r.left() + m));
            if (resizeEdges & 1) r.setLeft(std::min(r.left() + dx, r.right() - m));
            if (resizeEdges & 4) r.setTop(std::min(r.top() + dy, r.bottom() - m));
            if (resizeEdges & 8) r.setBottom(std::max(r.bottom() + dy, r.top() + m));
            if (!page.isEmpty()) {
                r.setLeft(std::max(r.left(), page.left()));
                r.setTop(std::max(r.top(), page.top()));
                r.setRight(std::min(r.right(), page.right()));
                r.setBottom(std::min(r.bottom(), page.bottom()));
            }
        }
        dragRect = r;
        prediction->setVisible(true);
        // The outline is a child of the window, so the rectangle is mapped from the page item into
        // the outline's own coordinates.
        prediction->SetBoundingRect(pageItem != nullptr ? prediction->mapRectFromItem(pageItem, r) : r);
        event->accept();
    });
}

void PopUpAnnotationViewItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    PopUpGuarded("Corvane::Qira::PopUpAnnotationViewItem::mouseReleaseEvent", [&] {
        if (prediction != nullptr) prediction->setVisible(false);
        if (event->button() != Qt::LeftButton || dragRect.isNull() || pageItem == nullptr) return;
        const QPointF at = InPage(event->scenePos());
        // Copied because ResetOutline clears dragRect.
        const QRectF r = dragRect;
        ResetOutline();
        setCursor(Qt::ArrowCursor);
        // A pointer released within one unit of the press is a click, not a drag. An unchanged
        // rectangle, as when the page's edge stopped the move, is not reported either.
        if (QLineF(at, pressPoint).length() <= 1.0 || r == pressRect) return;
        if (resizeEdges == 0) {
            const QPointF to = BasicPageItem::PixelsToPoints(r.topLeft());
            const QPointF from = BasicPageItem::PixelsToPoints(pressRect.topLeft());
            // A move is sent as the offset between the two corners in points, a resize as the
            // whole new rectangle.
            emit ItemMoved(pageItem->GetPageNo(), this, OffsetXUS{to.x() - from.x(), to.y() - from.y()});
        } else {
            emit BoundingRectChanged(pageItem->GetPageNo(), this, BasicPageItem::PixelsToPointsRect(r));
        }
    });
    AnnotationViewItem::mouseReleaseEvent(event);
}

}  // namespace Corvane::Qira

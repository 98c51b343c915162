/*
 * Places an annotation as a graphics item on its page, keeps pictures of its three looks and turns
 * mouse, key and menu input into signals or state changes. Everything starts from the item's
 * rectangle: PlaceOver sets it, the picture size is derived from it and the page's scale, and
 * RenderBackgroundImages fills the pictures, so rendering has to follow a change of geometry. The
 * mouse handlers only choose which picture is shown. Plain paint draws just the frame;
 * PaintImageAndFrame puts the picture under it.
 */
#include "Qira/Annotations/annotationviewitem.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/pagecontentoverlay.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Wrappers/PdfPage.h"

namespace Corvane::Qira {

namespace AnnotationViewItemDetail {

// Runs body, logging whatever it raises (event handlers and slots).
template <class F>
void ItemGuarded(const char* function, F&& body)
{
    try {
        body();
    }
    // Supplies the catch clauses, so it must directly follow the try block. Nothing gets past it,
    // as Qt does not support exceptions that pass through its event delivery.
    QIRA_ANNOT_CATCH_LOG(function)
}

}  // namespace AnnotationViewItemDetail

using AnnotationViewItemDetail::ItemGuarded;

AnnotationViewPrediciton::AnnotationViewPrediciton(QGraphicsItem* parent) : QGraphicsObject(parent) {}

void AnnotationViewPrediciton::Resize(double, double) {}

void AnnotationViewPrediciton::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    // The press handling decides whether the outline takes the click; one it
    // lets pass reaches the item below it.
    QGraphicsObject::mouseDoubleClickEvent(event);
    if (event->isAccepted() && event->button() == Qt::LeftButton) emit DoubleClicked();
}

// Qt turns a double click into a press when the item is not the one that got the previous mouse
// event. The scene's flag tells such a press apart, and it is handled as the double click it was.
// In any other kind of scene, or none, the cast gives null and the press stays a press.
bool AnnotationViewPrediciton::sceneEvent(QEvent* event)
{
    if (event->type() == QEvent::GraphicsSceneMousePress) {
        const auto* graphicsScene = qobject_cast<const GraphicsScene*>(scene());
        if (graphicsScene != nullptr && graphicsScene->IsDeliveringDoubleClick()) {
            mouseDoubleClickEvent(static_cast<QGraphicsSceneMouseEvent*>(event));
            return true;
        }
    }
    return QGraphicsObject::sceneEvent(event);
}

void AnnotationViewPrediciton::SetBoundingRect(QRectF) {}

AnnotationViewItem::AnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_, QGraphicsItem* parent)
    : QGraphicsObject(parent), annotation(std::move(annotation_)), pageItem(pageItem_)
{
    setFlag(QGraphicsItem::ItemIsFocusable);
    setFlag(QGraphicsItem::ItemIsSelectable);
    setAcceptHoverEvents(true);
    setCursor(Qt::ArrowCursor);
    // Reads the colour and, through the out parameter, whether the annotation has none.
    if (annotation) color = annotation->GetColor(noColor);
    if (annotation && pageItem != nullptr) {
        // Keeps the full rectangle in page pixels; PlaceOver cuts only the item's own rectangle to
        // the page.
        annotationRectInPage = BasicPageItem::PointsToPixelsRect(annotation->ShownRectOf(annotation->GetBoundingRect()));
        PlaceOver(annotationRectInPage);
    }
    // The cast gives null for a null page and for other kinds of page item. On those, no signal
    // set up here clears or renders the pictures.
    if (auto* mainPage = qobject_cast<MainDocViewPageItem*>(pageItem)) {
        connect(mainPage, &MainDocViewPageItem::ClearCachedImages, this, &AnnotationViewItem::ClearCachedImages);
        connect(mainPage, &MainDocViewPageItem::RenderAndCacheImages, this,
                &AnnotationViewItem::UpdateBackgroundImages);
    }
    // One slot per look, indexed by paintState: 0 normal, 1 rollover, 2 down.
    if (cachedImages.isEmpty()) cachedImages.resize(3);
    setZValue(1.0);
    // A new scale only adjusts the prediction here; new pictures come with the page's
    // RenderAndCacheImages.
    if (pageItem != nullptr) connect(pageItem, &QGraphicsObject::scaleChanged, this, &AnnotationViewItem::PageScaled);
}

// The overlay was handed this item in Register, so the item must sign off before it goes.
AnnotationViewItem::~AnnotationViewItem()
{
    if (contentOverlay) contentOverlay->Unregister(this);
}

PageContentOverlay* AnnotationViewItem::GetContentOverlay() const
{
    return contentOverlay;
}

// Null detaches the item. The old overlay is left before the new one is joined; passing the same
// overlay again registers again without leaving it first.
void AnnotationViewItem::SetContentOverlay(PageContentOverlay* overlay)
{
    if (contentOverlay && contentOverlay != overlay) contentOverlay->Unregister(this);
    contentOverlay = overlay;
    if (overlay != nullptr) overlay->Register(this);
}

// Returns whether the item moved or changed size. Its rectangle starts at its own origin and its
// position carries the offset: on a page 600 wide, a box at x 590 with width 30 is cut to width 10
// and becomes a rectangle from 0 to 10 at position 590. Without a page nothing is cut.
bool AnnotationViewItem::PlaceOver(const QRectF& inPage)
{
    QRectF shown = inPage.normalized();
    if (pageItem != nullptr) {
        const QRectF page = pageItem->boundingRect();
        const QRectF clipped = shown.intersected(page);
        // A size that is not finite could pass the emptiness test, so it is checked for
        // separately. A box starting at x 700 on that 600 wide page ends up as an empty item at x
        // 600.
        if (clipped.isEmpty() || !std::isfinite(clipped.width()) || !std::isfinite(clipped.height())) {
            // Nothing of it on the page: an empty item at the nearest corner.
            const double x = std::clamp(std::isfinite(shown.left()) ? shown.left() : 0.0, page.left(), page.right());
            const double y = std::clamp(std::isfinite(shown.top()) ? shown.top() : 0.0, page.top(), page.bottom());
            shown = QRectF(x, y, 0, 0);
        } else {
            shown = clipped;
        }
    }
    const QRectF local(0, 0, shown.width(), shown.height());
    // An unchanged placement returns before the scene is told anything, which saves a repaint.
    if (local == rect && std::abs(pos().x() - shown.left()) <= 1e-12 && std::abs(pos().y() - shown.top()) <= 1e-12)
        return false;
    // Has to come before the rectangle changes, because the scene still needs the old bounds to
    // update its index.
    prepareGeometryChange();
    rect = local;
    update();
    setPos(shown.topLeft());
    return true;
}

// Sets the size as given, without the cut to the page that PlaceOver makes, and leaves the
// position alone.
void AnnotationViewItem::Resize(double width, double height)
{
    prepareGeometryChange();
    rect.setSize(QSizeF(width, height));
}

void AnnotationViewItem::UpdateGeometry()
{
    if (annotation) {
        annotationRectInPage = BasicPageItem::PointsToPixelsRect(annotation->ShownRectOf(annotation->GetBoundingRect()));
        prepareGeometryChange();
        // Clearing the rectangle keeps PlaceOver from taking its early return when a box with a
        // real size has not changed. The geometry notice above must come before this.
        rect = QRectF();
        PlaceOver(annotationRectInPage);
    }
    // Rendered last, since the picture size depends on the new rectangle. A null annotation is
    // turned away inside.
    UpdateBackgroundImages();
}

// Moves the item only: the annotation is not written to and the pictures are not drawn again.
void AnnotationViewItem::SetBorderRect(Qira::RectXUS rectXUS)
{
    // Where it shows: an annotation kept upright on its turned page stands
    // in its unturned box.
    annotationRectInPage = BasicPageItem::PointsToPixelsRect(annotation ? annotation->ShownRectOf(rectXUS) : rectXUS);
    PlaceOver(annotationRectInPage);
}

// Sets the item's own flag, which the frame's colour depends on, not Qt's selection state.
void AnnotationViewItem::SetSelected(bool on)
{
    selected = on;
    update();
}

// With the combine flag the shift is applied before the present transform, so it is measured in
// item units: under a scale of 2, a shift of 3 moves the item by 6 in its parent.
void AnnotationViewItem::TranslateLocal(double dx, double dy)
{
    setTransform(QTransform().translate(dx, dy), true);
}

// Here the shift is set first and the old transform is combined into it, so the shift is applied
// last and counts in parent units: a shift of 3 moves the item by 3 whatever its scale.
void AnnotationViewItem::TranslateInParent(double dx, double dy)
{
    const QTransform current = transform();
    setTransform(QTransform().translate(dx, dy));
    setTransform(current, true);
}

// The event lives only as long as its delivery, so receivers must be connected directly, not
// queued.
void AnnotationViewItem::MouseClickEvent(QGraphicsSceneMouseEvent* event)
{
    emit Clicked(this, event);
}

QRectF AnnotationViewItem::boundingRect() const
{
    return rect.adjusted(-margin, -margin, margin, margin);
}

void AnnotationViewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    PaintFrame(painter);
}

void AnnotationViewItem::PaintImageAndFrame(QPainter* painter)
{
    // An index without a slot gives a null image, and then only the frame is drawn.
    const QImage& image = cachedImages.value(paintState);
    if (!image.isNull() && !rect.isEmpty()) {
        // When there is an overlay, the picture was rendered without the page's content, so
        // Compose has to add it at painting time.
        painter->drawImage(GetPictureRect(image), contentOverlay ? contentOverlay->Compose(this, image) : image);
    }
    PaintFrame(painter);
}

void AnnotationViewItem::PaintFrame(QPainter* painter)
{
    QPen pen(Qt::DashLine);
    // A cosmetic pen keeps its width on screen however far the page is zoomed.
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::RoundCap);
    pen.setWidthF(GetFramePenWidth());
    // The erase colour wins over selection and focus.
    if (eraseHover)
        pen.setColor(Qt::red);
    else if (selected || hasFocus())
        pen.setColor(frameColor);
    else
        pen.setColor(Qt::transparent);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(boundingRect());
}

double AnnotationViewItem::GetFramePenWidth()
{
    return UIScaled(1);
}

namespace {

// The picture's size in device pixels before rounding, capped as page
// pictures are: the longest side, then the pixel count; empty for a size
// that is not finite or not positive.
QSizeF CappedPictureSize(const QSizeF& onScreen)
{
    QSizeF size = onScreen;
    // Tested before any division, because NaN would pass the comparisons with zero.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() <= 0 || size.height() <= 0)
        return QSizeF(0, 0);
    const double side = std::max(size.width(), size.height());
    if (side > AnnotationViewItem::kMaxSide) size *= AnnotationViewItem::kMaxSide / side;
    const double pixels = size.width() * size.height();
    // Both sides shrink by the root, which keeps their ratio: at four times the allowed pixels,
    // each side is halved.
    if (pixels > double(AnnotationViewItem::kMaxPixels))
        size *= std::sqrt(double(AnnotationViewItem::kMaxPixels) / pixels);
    return size;
}

}  // namespace

// Gives the area the picture has to fill so that one picture pixel meets one device pixel. A
// rectangle 10.4 wide at scale 1 and ratio 1 has a picture 10 wide, drawn over a width of 10.4 *
// 10 / 10.4 = 10; stretched to 10.4 it would blur.
QRectF AnnotationViewItem::GetPictureRect(const QImage& picture) const
{
    const double scale = pageItem != nullptr ? pageItem->scale() : 1.0;
    const QSizeF onScreen = rect.size() * scale * GetDevicePixelRatio();
    const QSizeF exact = CappedPictureSize(onScreen);
    // A capped picture, or one left from another scale or size, cannot match pixel for pixel and
    // is stretched over the whole rectangle.
    if (picture.isNull() || exact.isEmpty() || picture.size() != GetImageSize() || exact != onScreen) return rect;
    return QRectF(rect.topLeft(), QSizeF(rect.width() * picture.width() / exact.width(),
                                         rect.height() * picture.height() / exact.height()));
}

QSize AnnotationViewItem::GetImageSize() const
{
    const double scale = pageItem != nullptr ? pageItem->scale() : 1.0;
    const QSizeF size = CappedPictureSize(rect.size() * scale * GetDevicePixelRatio());
    if (size.isEmpty()) return QSize(0, 0);
    QSize whole = size.toSize();
    // Rounding can give 0 for a very thin item: 0.3 becomes 0 and is raised to 1, so an item with
    // an area always has a picture to draw into.
    whole.setWidth(std::clamp(whole.width(), 1, kMaxSide));
    whole.setHeight(std::clamp(whole.height(), 1, kMaxSide));
    return whole;
}

QPainterPath AnnotationViewItem::GetSelectionPath() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void AnnotationViewItem::SetHoverEnabled(bool enabled)
{
    setAcceptHoverEvents(enabled);
    if (prediction != nullptr) prediction->setAcceptHoverEvents(enabled);
}

// Drops any transform the prediction carries, puts it back at the item's position and shows it
// only if the item is selected.
void AnnotationViewItem::RealignPrediction()
{
    if (prediction == nullptr) return;
    prediction->setTransform(QTransform());
    prediction->setPos(pos());
    prediction->ShowPrediction(selected);
}

void AnnotationViewItem::SetVisible(bool visible)
{
    setVisible(visible);
    if (prediction != nullptr) prediction->ShowPrediction(visible);
}

// ---------------------------------------------------------------- pictures

void AnnotationViewItem::UpdateBackgroundImages()
{
    static constexpr const char* fn = "Corvane::Qira::AnnotationViewItem::UpdateBackgroundImages";
    try {
        if (!annotation) return;
        const int type = annotation->GetNativeType();
        // For these native types nothing is rendered and the cached pictures stay as they are.
        if (type == 17 || type == 18 || type == 19) return;
        RenderBackgroundImages();
        update();
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some error during the rendering annotation's background has been occurred."));
    }
}

void AnnotationViewItem::RenderBackgroundImages()
{
    if (!annotation || pageItem == nullptr) return;
    const QSize size = GetImageSize();
    if (size.isEmpty() || rect.isEmpty()) {
        // Old pictures must go as well, or they would be painted again once the item regained an
        // area.
        for (QImage& image : cachedImages) image = QImage();
        SetContentOverlay(nullptr);
        return;
    }
    // Premultiplied and started from zero (no background): the renderer blends
    // onto the colour it starts from, and its default white would stay under
    // the partly covered pixels of every edge.
    QImage work(size, QImage::Format_RGBA8888_Premultiplied);
    // QImage reports a failed allocation by being null.
    if (work.isNull()) CORVANE_THROW(ERR_UNKNOWN, "Corvane::Qira::AnnotationViewItem::RenderBackgroundImages");
    const std::vector<double> values{0, 0, 0};
    int pageRotation = 0;
    if (auto* page = dynamic_cast<PdfPage*>(pageItem->GetPage().get()))
        pageRotation = Bast::RightAngles<Bast::RightAnglesDegsCS>(std::int16_t(page->GetRotation()), true).Get();
    // With flag 16 (NoRotate) the picture is drawn unturned. On a page turned by 90 that makes 0
    // against 90, which rules out the overlay below; on an unturned page both are 0 and the
    // overlay may still be used.
    const int rotation = annotation->GetFlag(16) ? 0 : pageRotation;
    // A highlight, underline or squiggly draws the page's content over its
    // mark. Drawn in every item's picture, a page of many markups would draw
    // its content once per markup: the pictures leave it out and the page's
    // overlay, drawn once for all of them, is laid over each when it is
    // painted. A picture turned otherwise than its page (NoRotate), and one
    // that would grow the overlay beyond its size, still draws the content
    // itself.
    PageContentOverlay* overlay = nullptr;
    if (rotation == pageRotation && annotation->DrawsPageContentOver()) overlay = PageContentOverlay::Of(pageItem);
    if (overlay != nullptr && !overlay->Takes(this)) overlay = nullptr;
    // Also leaves the overlay of an earlier rendering when this one uses none; otherwise painting
    // would lay the content over a picture that already has it.
    SetContentOverlay(overlay);
    // The area is the annotation's full box, while the shown rectangle below covers only the part
    // left on the page.
    const RectXUS whole = annotation->GetBoundingRect();
    const RectAltXUS area(whole.x0, whole.y0, whole.x1, whole.y1);
    // The part of the page space the picture covers: the item's rectangle
    // grown or shrunk to the picture's whole pixels.
    const QRectF picture = GetPictureRect(work);
    const RectXUS shownRect = BasicPageItem::PixelsToPointsRect(QRectF(pos() + picture.topLeft(), picture.size()));
    const RectAltXUS shown(shownRect.x0, shownRect.y0, shownRect.x1, shownRect.y1);
    for (int i = 0; i < 3; ++i) {
        // A rollover or down look that is the normal appearance's stream
        // draws its picture: the picture is shared, not drawn again (a text
        // markup's drawing walks the page's content under it).
        if (i > 0 && annotation->SharesNormalAppearance(i)) {
            cachedImages[i] = cachedImages[0];
            continue;
        }
        // The buffer serves each look in turn, so the one before would show through if it were not
        // cleared.
        work.fill(Qt::transparent);
        // The library's rows run bottom-up with a negative stride from the
        // buffer's first row, as the page renderer hands them over.
        if (overlay != nullptr)
            annotation->RenderWithoutPageContent(i, work.bits(), work.width(), work.height(), 3, values, true,
                                                 -work.bytesPerLine(), area, rotation, &shown);
        else
            annotation->Render(i, work.bits(), work.width(), work.height(), 3, values, true, -work.bytesPerLine(),
                               area, rotation, &shown);
        // Each slot is replaced only after its look is drawn. If the second look fails, the first
        // is already new and the later ones keep their old pictures.
        cachedImages[i] = work.copy();
    }
}

// Empties the slots but keeps their number, so indexing by look stays valid; until the next
// rendering only the frame is painted.
void AnnotationViewItem::ClearCachedImages()
{
    for (QImage& image : cachedImages) image = QImage();
}

// ---------------------------------------------------------------- slots

void AnnotationViewItem::Delete()
{
    // Only asks for the deletion; the item stays until a receiver acts.
    emit DeleteRequested(this);
}

void AnnotationViewItem::SetBorderDashPattern(Qira::DashPattern pattern)
{
    if (pattern == dashPattern) return;
    dashPattern = pattern;
    update();
}

void AnnotationViewItem::SetBorderLineWidth(double width)
{
    if (width == borderWidth) return;
    borderWidth = width;
    update();
}

void AnnotationViewItem::UpdateTotalRotation()
{
    if (pageItem != nullptr) totalRotation = pageItem->rotation();
    update();
}

void AnnotationViewItem::HideAnnotationToolTipSlot()
{
    emit HideAnnotationToolTip();
}

void AnnotationViewItem::PageScaled()
{
    ItemGuarded("Corvane::Qira::AnnotationViewItem::PageScaled", [this] { AdjustPredictionOnScale(); });
}

void AnnotationViewItem::SetReviewState(unsigned state)
{
    // Writes the state to the annotation; ReviewStateChanged is not emitted here but by
    // EmitReviewStateChanged.
    ItemGuarded("Corvane::Qira::AnnotationViewItem::SetReviewState", [&] {
        if (annotation) annotation->SetStateReview(state);
    });
}

void AnnotationViewItem::SetStatusNone() { SetReviewState(ReviewNone); }
void AnnotationViewItem::SetStatusAccept() { SetReviewState(ReviewAccepted); }
void AnnotationViewItem::SetStatusCancelled() { SetReviewState(ReviewCancelled); }
void AnnotationViewItem::SetStatusCompleted() { SetReviewState(ReviewCompleted); }
void AnnotationViewItem::SetStatusRejected() { SetReviewState(ReviewRejected); }

void AnnotationViewItem::EmitReviewStateChanged(int state)
{
    emit ReviewStateChanged(this, AnnotationReviewState(state));
}

void AnnotationViewItem::EmitMarkedStateChanged(int state)
{
    emit MarkedStateChanged(this, AnnotationMarkedState(state));
}

void AnnotationViewItem::UpdateSensitivity()
{
    if (pageItem != nullptr) pageScale = pageItem->scale();
    // A scale of zero or less keeps the old margin. Otherwise the margin is 5 units on the scaled
    // page: at scale 2 it is 2.5 item units. It is part of boundingRect, hence the geometry
    // notice.
    if (pageScale > 0) {
        prepareGeometryChange();
        margin = 5 / pageScale;
    }
    update();
}

// ---------------------------------------------------------------- events

bool AnnotationViewItem::TakesMouseEvents() const
{
    auto* view = pageItem != nullptr ? dynamic_cast<MainDocView*>(pageItem->GetView()) : nullptr;
    // Outside a main document view no mode can claim the mouse, so the item takes it.
    if (view == nullptr) return true;
    const InteractionMode mode = view->GetInteractionMode();
    // The range stops short of tool 11, the erase tool, whose clicks must still reach the item.
    if (mode.kind == 3 && mode.annotationTool >= 2 && mode.annotationTool <= 10) return false;
    if (mode.kind == 1 && mode.selectionTool == 1) return false;
    return true;
}

// Needs an annotation; ShowToolTip checks for one before calling.
AnnotationToolTipData AnnotationViewItem::MakeToolTipData() const
{
    AnnotationToolTipData data;
    data.title = annotation->GetTitle();
    data.modificationDate = annotation->GetModificationDate();
    data.content = annotation->GetAnnotationContent();
    data.reviewState = annotation->GetStateReview();
    data.markedState = annotation->GetStateMarked();
    return data;
}

void AnnotationViewItem::ShowToolTip(bool show)
{
    if (!show) {
        emit HideAnnotationToolTip();
        return;
    }
    // An empty content shows no tooltip, even if there is a title or a state to tell.
    if (!annotation || annotation->GetAnnotationContent().isEmpty()) return;
    emit ShowAnnotationToolTip(MakeToolTipData(), this);
}

void AnnotationViewItem::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    ItemGuarded("Corvane::Qira::AnnotationViewItem::hoverEnterEvent", [this] {
        ShowToolTip(true);
        paintState = 1;
        auto* view = pageItem != nullptr ? dynamic_cast<MainDocView*>(pageItem->GetView()) : nullptr;
        if (view != nullptr) {
            const InteractionMode mode = view->GetInteractionMode();
            // Under the erase tool the frame turns red while the pointer is over the item.
            if (mode.kind == 3 && mode.annotationTool == 11) eraseHover = true;
        }
        update();
    });
}

void AnnotationViewItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    emit HideAnnotationToolTip();
    paintState = 0;
    eraseHover = false;
    update();
}

void AnnotationViewItem::keyPressEvent(QKeyEvent* event)
{
    emit KeyPresssed(this, event);
}

void AnnotationViewItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    ItemGuarded("Corvane::Qira::AnnotationViewItem::mousePressEvent", [&] {
        if (!TakesMouseEvents()) {
            // An ignored press is offered to the item below.
            event->ignore();
            return;
        }
        // Kept in scene coordinates, so the comparison on release holds even if the item has moved
        // meanwhile.
        pressPoint = mapToScene(event->pos());
        paintState = 2;
        update();
        emit AnnotationActivated(true);
    });
}

void AnnotationViewItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    ItemGuarded("Corvane::Qira::AnnotationViewItem::mouseReleaseEvent", [&] {
        if (!TakesMouseEvents()) {
            event->ignore();
            return;
        }
        // Less than one scene unit of movement counts as a click: from (100, 100) to (100.6,
        // 100.6) is about 0.85 and clicks, to (101, 100) is exactly 1 and does not.
        if (event->button() == Qt::LeftButton && QLineF(event->scenePos(), pressPoint).length() < 1.0)
            MouseClickEvent(event);
        paintState = 0;
        update();
    });
}

void AnnotationViewItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    // Runs as a press first, which also decides whether the item takes the event. If it was
    // ignored, nothing is emitted and no note is opened.
    mousePressEvent(event);
    if (!event->isAccepted() || event->button() != Qt::LeftButton) return;
    emit DoubleClicked(this, event);
    OpenPopNoteOnDoubleClick();
}

void AnnotationViewItem::OpenPopNoteOnDoubleClick()
{
    ItemGuarded("Corvane::Qira::AnnotationViewItem::OpenPopNoteOnDoubleClick", [&] {
        // The erase tool's click deletes; it opens nothing.
        auto* view = pageItem != nullptr ? dynamic_cast<MainDocView*>(pageItem->GetView()) : nullptr;
        if (view != nullptr) {
            const InteractionMode mode = view->GetInteractionMode();
            if (mode.kind == 3 && mode.annotationTool == 11) return;
        }
        OpenPopNote();
    });
}

bool AnnotationViewItem::sceneEvent(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab and Backtab go straight to keyPressEvent, and so out as a signal, before Qt's own
        // handling sees them.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QGraphicsObject::sceneEvent(event);
}

void AnnotationViewItem::focusInEvent(QFocusEvent* event)
{
    QGraphicsObject::focusInEvent(event);
    // The frame's colour depends on the focus, so both focus handlers repaint.
    update();
}

void AnnotationViewItem::focusOutEvent(QFocusEvent* event)
{
    QGraphicsObject::focusOutEvent(event);
    update();
}

// ---------------------------------------------------------------- coordinates

QPointF AnnotationViewItem::MapPointToItem(const Qira::PointXUS& point) const
{
    const QPointF inPage = BasicPageItem::PointsToPixels(QPointF(point.x, point.y));
    // Mapping through the page item includes this item's transform; without a page only its
    // position is taken off.
    return pageItem != nullptr ? pageItem->mapToItem(this, inPage) : inPage - pos();
}

QVector<QPointF> AnnotationViewItem::MapPointsToItem(const QVector<Qira::PointXUS>& points) const
{
    QVector<QPointF> out;
    out.reserve(points.size());
    for (const auto& p : points) out.append(MapPointToItem(p));
    return out;
}

QLineF AnnotationViewItem::MapLineToItem(const Qira::PointXUS& p1, const Qira::PointXUS& p2) const
{
    return QLineF(MapPointToItem(p1), MapPointToItem(p2));
}

QRectF AnnotationViewItem::MapRectToItem(const Qira::RectXUS& r) const
{
    // The mapping may swap the corners, so the result is normalized to a width and height that are
    // not negative.
    return QRectF(MapPointToItem({r.x0, r.y0}), MapPointToItem({r.x1, r.y1})).normalized();
}

QSizeF AnnotationViewItem::MapSizeToItem(const Qira::OffsetXUS& offset) const
{
    // Subtracting the mapped origin cancels every shift and leaves scale and direction. The result
    // can be negative where an axis runs the other way.
    const QPointF d = MapPointToItem({offset.x, offset.y}) - MapPointToItem({0, 0});
    return QSizeF(d.x(), d.y());
}

// The reverse of MapPointToItem, with the steps in opposite order: item to page pixels, then
// pixels to points.
Qira::PointXUS AnnotationViewItem::MapPointToUser(const QPointF& point) const
{
    const QPointF inPage = pageItem != nullptr ? mapToItem(pageItem, point) : point + pos();
    const QPointF p = BasicPageItem::PixelsToPoints(inPage);
    return {p.x(), p.y()};
}

QVector<Qira::PointXUS> AnnotationViewItem::MapPointsToUser(const QVector<QPointF>& points) const
{
    QVector<Qira::PointXUS> out;
    out.reserve(points.size());
    for (const QPointF& p : points) out.append(MapPointToUser(p));
    return out;
}

Qira::RectXUS AnnotationViewItem::MapRectToUser(const QRectF& r) const
{
    // Under a turned transform this gives the upright box around the rectangle, not its turned
    // outline.
    const QRectF inPage = pageItem != nullptr ? mapRectToItem(pageItem, r) : r.translated(pos());
    return BasicPageItem::PixelsToPointsRect(inPage);
}

// Turns page pixels into item coordinates by position alone; a transform on the item is not taken
// into account.
void AnnotationViewItem::MakeRelativeToPos(QVector<QPointF>& points) const
{
    for (QPointF& p : points) p -= pos();
}

void AnnotationViewItem::MakeRelativeToPos(QVector<QVector<QPointF>>& lines) const
{
    for (auto& line : lines) MakeRelativeToPos(line);
}

}  // namespace Corvane::Qira

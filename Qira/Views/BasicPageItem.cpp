/*
 * Keeps one page's geometry, its current picture and its form field items together, and matches
 * rendering results to requests. SetPendingJob records a job and enters Queued; SetRenderedImage
 * accepts a result only in that state, stores it and schedules the repaint in which paint shows
 * it. The size in points feeds boundingRect, and from that rectangle come the image size to
 * request, the area painted, the rotation centre and the placement in the scene. Form field
 * pictures follow a separate record, checked against the item's scale and image size.
 */
#include "Qira/Views/BasicPageItem.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <utility>

#include "Qira/AcroForms/acroformfielditem.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicDocView.h"
#include "Qira/Wrappers/ConversionDocument.h"
#include "Qira/Wrappers/PdfPage.h"

namespace Corvane::Qira {

namespace {

// Nearest integer, halves away from zero.
double RoundAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

}  // namespace

BasicPageItem::BasicPageItem(std::shared_ptr<ConversionPage> page, quint32 pageNo, QSizeF pageSize,
                             BasicDocView* view, QGraphicsItem* parent)
    : QGraphicsObject(parent),
      page(std::move(page)),
      pageNo(pageNo),
      view(view),
      foundText(0, 0, 0, 0),
      pageSize(UsableSide(pageSize.width()), UsableSide(pageSize.height()))
{
}

BasicPageItem::~BasicPageItem() { DeleteFormItems(); }

void BasicPageItem::DeleteFormItems()
{
    // The items delete the graphics items they placed on this page, which
    // must still exist then.
    const QVector<AcroFormFieldItem*> items = std::exchange(formItems, {});
    // The list was emptied first, so a lookup made while an item is being destroyed finds nothing
    // instead of a dangling pointer.
    for (AcroFormFieldItem* item : items) delete item;
    formItemsInserted = false;
}

void BasicPageItem::SetFormsRenderJobInfo(std::unique_ptr<AcroFormsRenderJobInfo> info)
{
    // The previous record is destroyed here; passing null makes NeedsFormFieldsRendering answer
    // true again for a PDF page.
    formsJobInfo = std::move(info);
}

double BasicPageItem::UsableSide(double points)
{
    // So 612 stays 612, while 0.4, -5 and NaN all become 1; later divisions and scalings never
    // meet an empty page.
    return std::isfinite(points) && points >= 1 ? points : 1.0;
}

// At a content scale of 1 and 96 dpi this is 96 / 72 = 1.333, so a page 612 pt wide is 816 item
// pixels wide.
double BasicPageItem::PixelsPerPoint() { return GetContentScaleFactor() * GetLogicalDpiX() / 72.0; }

QRectF BasicPageItem::boundingRect() const
{
    const double f = PixelsPerPoint();
    return QRectF(0, 0, pageSize.width() * f, pageSize.height() * f);
}

void BasicPageItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF r = boundingRect();
    // The white sheet comes first, so a page whose image has not arrived still looks like a page.
    painter->fillRect(r, Qt::white);
    if (!image.isNull()) DrawImage(*painter, r);
    if (failed) {
        // A small cross in the top-left corner: this page could not be drawn.
        const double s = std::min({r.width(), r.height(), 12.0 * PixelsPerPoint()});
        QPen pen(QColor(200, 0, 0));
        // A cosmetic pen keeps its width on the device, so the cross stays thin at every zoom,
        // although its arms grow with the item.
        pen.setCosmetic(true);
        pen.setWidth(std::max(1, UIScaled(1)));
        painter->setPen(pen);
        const QRectF mark(r.left() + s * 0.25, r.top() + s * 0.25, s * 0.5, s * 0.5);
        painter->drawLine(mark.topLeft(), mark.bottomRight());
        painter->drawLine(mark.topRight(), mark.bottomLeft());
    }
    if (!foundText.isEmpty()) {
        // The highlight is widened by one item pixel on each side, then clipped so that its fill
        // stays on the page.
        const QRectF h = foundText.adjusted(-1, -1, 1, 1).intersected(r);
        painter->fillRect(h, QColor(255, 242, 128, 100));
        const double itemScale = scale() > 0 ? scale() : 1.0;
        // This pen is scaled with the item, hence the division: at scale 2 a width of 1 becomes
        // 0.5 and still comes out as 1.
        QPen pen(QColor(100, 100, 255, 100), UIScaled(1) / itemScale, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(h);
    }
}

void BasicPageItem::DrawImage(QPainter& painter, const QRectF& r) const
{
    // An image made for the size the item has on the device goes to the
    // nearest whole device pixels, one image pixel on one device pixel:
    // stretching it by a fraction of a pixel would only blur it.
    const QTransform t = painter.deviceTransform();
    // Rotated, sheared or mirrored painting fails this test and takes the plain stretch below,
    // since whole-pixel snapping assumes axes that run the usual way.
    const bool upright = t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0;
    if (upright) {
        const QRectF device = t.mapRect(r);
        // A device width of 816.4 accepts an 816 pixel image; after zooming to twice the size, the
        // same image fails here and is stretched until a new one arrives.
        if (std::abs(device.width() - image.width()) <= 1 && std::abs(device.height() - image.height()) <= 1) {
            const QRectF snapped(std::floor(device.x() + 0.5), std::floor(device.y() + 0.5), image.width(),
                                 image.height());
            // The snapped rectangle is in device pixels, but the painter still applies its
            // transform, so the rectangle is mapped back to item coordinates first.
            painter.drawImage(t.inverted().mapRect(snapped), image, QRectF(0, 0, image.width(), image.height()));
            return;
        }
    }
    painter.drawImage(r, image);
}

QSize BasicPageItem::GetImageSize() const
{
    const QSize scaled = GetScaledSize();
    const double ratio = GetDevicePixelRatio();
    // With a scaled width of 1224 and a device ratio of 1.5, a width of 1836 is asked for before
    // the cap applies.
    return CappedImageSize(RoundAway(scaled.width() * ratio), RoundAway(scaled.height() * ratio));
}

QSize BasicPageItem::GetScaledSize() const
{
    const QRectF r = boundingRect();
    const double s = scale();
    // Checked in double: a huge page at a high zoom must not overflow int.
    const auto side = [](double v) {
        // The clamp must precede the cast, because converting a double outside int's range is
        // undefined.
        return static_cast<int>(std::clamp(RoundAway(v), 0.0, static_cast<double>(kMaxPageImageSide) * 64));
    };
    return QSize(side(r.width() * s), side(r.height() * s));
}

void BasicPageItem::SetRenderedImage(const std::shared_ptr<ConversionPage>& renderedPage,
                                     const std::shared_ptr<PageRenderingJob>& job)
{
    // Jobs are compared by value, so an equal job in another object still matches. A late result
    // for a replaced job is dropped, as is one arriving after ResetImage or MarkNeedsRendering,
    // both of which leave Queued.
    if (state != Queued || !job || !pendingJob || *pendingJob != *job) return;
    // Either both pages are null or both exist and compare equal; the first test also keeps the
    // dereference valid.
    if ((renderedPage == nullptr) != (page == nullptr) || (page && *renderedPage != *page)) return;
    state = Rendered;
    pendingJob.reset();
    failed = job->failed;
    // A failure discards the old image too, leaving the white sheet with the cross.
    image = failed ? QImage() : job->image;
    if (!image.isNull()) image.setDevicePixelRatio(GetDevicePixelRatio());
    update();
}

void BasicPageItem::ResetImage()
{
    // Unlike MarkNeedsRendering, this also drops the shown image and the failure mark; it
    // schedules no repaint itself.
    state = NeedsRendering;
    pendingJob.reset();
    image = QImage();
    failed = false;
}

void BasicPageItem::SetPendingJob(std::shared_ptr<PageRenderingJob> job)
{
    pendingJob = std::move(job);
    state = Queued;
}

void BasicPageItem::SetRotation(quint16 degrees)
{
    rotationDegrees = degrees;
    // Turning about the centre moves the top left corner: an 816 x 1056 item at the origin,
    // unscaled and turned by 90, covers the scene from (-120, 120) with size 1056 x 816.
    setTransformOriginPoint(boundingRect().center());
    setRotation(degrees);
}

void BasicPageItem::ApplyViewRotation()
{
    if (view != nullptr) view->ApplyRotationToPageItem(this);
    else SetRotation(0);
}

AcroFormFieldItem* BasicPageItem::GetFormFieldItem(const std::shared_ptr<AcroFormField>& field) const
{
    if (!field) return nullptr;
    for (AcroFormFieldItem* item : formItems)
        if (item != nullptr && item->GetField() && *item->GetField() == *field) return item;
    return nullptr;
}

void BasicPageItem::RemoveFormFieldItems(const QVector<std::shared_ptr<AcroFormField>>& fields)
{
    for (const auto& field : fields)
        if (AcroFormFieldItem* item = GetFormFieldItem(field)) {
            // Taken off the list before deletion, so the list never holds a deleted item.
            formItems.removeOne(item);
            delete item;
        }
}

// A null page gives a null cast and therefore false.
bool BasicPageItem::CanCarryFormFields() const { return dynamic_cast<const PdfPage*>(page.get()) != nullptr; }

bool BasicPageItem::NeedsFormFieldsRendering(const InteractionMode& mode) const
{
    if (!CanCarryFormFields()) return false;
    return formsJobInfo == nullptr || formsJobInfo->NeedsRendering(scale(), GetImageSize(), mode);
}

void BasicPageItem::MarkFormFieldsRendered(const InteractionMode& mode)
{
    // Without a record nothing is noted, so NeedsFormFieldsRendering keeps answering true for a
    // PDF page.
    if (formsJobInfo != nullptr) formsJobInfo->Update(scale(), GetImageSize(), mode);
}

void BasicPageItem::RepaintFormField(const std::shared_ptr<AcroFormField>& field)
{
    if (AcroFormFieldItem* item = GetFormFieldItem(field)) item->RenderPictures();
}

void BasicPageItem::UpdateFormFieldItemsState()
{
    for (AcroFormFieldItem* item : formItems) item->UpdateState();
}

void BasicPageItem::UpdateFormFieldItemsGeometry()
{
    for (AcroFormFieldItem* item : formItems) item->UpdateGeometry();
}

void BasicPageItem::RepaintFormFieldItems()
{
    for (AcroFormFieldItem* item : formItems) item->RenderPictures();
}

void BasicPageItem::UpdatePageSize(QSizeF pointsSize)
{
    // Must run before the size changes, because the scene still indexes the item by its old
    // rectangle.
    prepareGeometryChange();
    pageSize = QSizeF(UsableSide(pointsSize.width()), UsableSide(pointsSize.height()));
    // The origin is a stored point, not derived from the size, so it has to be set again or later
    // rotation and scaling would use the old centre.
    setTransformOriginPoint(boundingRect().center());
}

void BasicPageItem::MoveTopLeftTo(QPointF p)
{
    // Moves by the difference to the scene rectangle rather than setting the position, since scale
    // and rotation about the centre put the visible corner away from the item's own origin.
    moveBy(p.x() - sceneBoundingRect().left(), p.y() - sceneBoundingRect().top());
}

QPointF BasicPageItem::PointsToPixels(QPointF p) { return p * PixelsPerPoint(); }

QRectF BasicPageItem::PointsToPixelsRect(const RectXUS& r)
{
    const double f = PixelsPerPoint();
    return QRectF(r.x0 * f, r.y0 * f, r.Width() * f, r.Height() * f);
}

QVector<QPointF> BasicPageItem::PointsToPixelsPolygon(const QVector<QPointF>& polygon)
{
    QVector<QPointF> out;
    out.reserve(polygon.size());
    for (const QPointF& p : polygon) out.append(PointsToPixels(p));
    return out;
}

QVector<QVector<QPointF>> BasicPageItem::PointsToPixelsPolygons(const QVector<QVector<QPointF>>& polygons)
{
    QVector<QVector<QPointF>> out;
    out.reserve(polygons.size());
    for (const auto& polygon : polygons) out.append(PointsToPixelsPolygon(polygon));
    return out;
}

QPointF BasicPageItem::PixelsToPoints(QPointF p) { return p / PixelsPerPoint(); }

RectXUS BasicPageItem::PixelsToPointsRect(const QRectF& r)
{
    const double f = PixelsPerPoint();
    // A QRectF may have a negative width or height: left 100 with width -40 gives x from 60 and a
    // width of 40, before division by the factor.
    const double x = std::min(r.left(), r.right()) / f;
    const double y = std::min(r.top(), r.bottom()) / f;
    return RectXUS(x, y, x + std::abs(r.width()) / f, y + std::abs(r.height()) / f);
}

}  // namespace Corvane::Qira

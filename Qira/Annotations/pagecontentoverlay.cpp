/*
 * Draws a page's content into one shared picture and multiplies the matching part of it over each
 * markup's own picture. An item asks Takes whether it fits, registers, and then calls Compose at
 * each paint; Compose calls Make when the shared picture is missing or too small for the item.
 * Both the shared picture and the composed results are kept until Drop clears them. Items are held
 * by raw pointer, so each must unregister before it is destroyed.
 */
#include "Qira/Annotations/pagecontentoverlay.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/annotationviewitem.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Wrappers/PdfPage.h"

namespace Corvane::Qira {

PageContentOverlay* PageContentOverlay::Of(BasicPageItem* pageItem)
{
    auto* mainPage = qobject_cast<MainDocViewPageItem*>(pageItem);
    if (mainPage == nullptr) return nullptr;
    // Looking among the direct children first keeps it at one overlay, and one pair of
    // connections, per page item.
    if (auto* existing = mainPage->findChild<PageContentOverlay*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    auto* made = new PageContentOverlay(mainPage);
    // Whether the items render their new pictures before or after: the
    // picture is made again at the next paint.
    connect(mainPage, &MainDocViewPageItem::ClearCachedImages, made, &PageContentOverlay::Drop);
    connect(mainPage, &MainDocViewPageItem::RenderAndCacheImages, made, &PageContentOverlay::Drop);
    return made;
}

PageContentOverlay::PageContentOverlay(BasicPageItem* pageItem_) : QObject(pageItem_), pageItem(pageItem_) {}

// The box is clipped to the page before its pixels are counted. At scale 2, a box of 2000 by 1000
// gives 4000 * 2000 = 8,000,000 pixels, which is within the limit.
bool PageContentOverlay::Takes(const AnnotationViewItem* item)
{
    const QRectF box = RegisteredBox().united(RectInPage(item)).intersected(pageItem->boundingRect());
    const double scale = pageItem->scale() * GetDevicePixelRatio();
    return box.width() * scale * box.height() * scale <= kMaxPixels;
}

QRectF PageContentOverlay::RegisteredBox()
{
    // A union can grow in place but cannot shrink, so after an item leaves or moves the box is
    // built again from all rectangles, and only when somebody asks for it.
    if (registeredStale) {
        registered = QRectF();
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            if (!it.value().isEmpty()) registered = registered.united(it.value());
        registeredStale = false;
    }
    return registered;
}

void PageContentOverlay::Register(AnnotationViewItem* item)
{
    if (item == nullptr) return;
    const QRectF r = RectInPage(item);
    const auto known = items.constFind(item);
    // A changed rectangle may have left the old box too large, so the box is marked stale instead
    // of being extended. A new item, or one at its old place, needs only the union below.
    if (known != items.cend() && known.value() != r) registeredStale = true;
    items.insert(item, r);
    if (!registeredStale && !r.isEmpty()) registered = registered.united(r);
}

void PageContentOverlay::Unregister(AnnotationViewItem* item)
{
    // Done before the early return because Compose also keeps results for items that never
    // registered.
    composed.remove(item);
    if (items.remove(item) == 0) return;
    // With the last item gone, the shared picture's memory is released too.
    if (items.isEmpty()) {
        Drop();
        registered = QRectF();
        registeredStale = false;
    } else {
        registeredStale = true;
    }
}

void PageContentOverlay::Drop()
{
    image = QImage();
    covered = wanted = QRectF();
    // Clearing the flag lets the next paint try again after a failure. The registered items stay,
    // since only the pictures are out of date.
    failed = false;
    composed.clear();
}

QRectF PageContentOverlay::RectInPage(const AnnotationViewItem* item) const
{
    return item->mapRectToItem(pageItem, item->GetRect());
}

QImage PageContentOverlay::Compose(AnnotationViewItem* item, const QImage& picture)
{
    static constexpr const char* fn = "Corvane::Qira::PageContentOverlay::Compose";
    const QRectF inPage = RectInPage(item);
    const QRectF place = item->GetPictureRect(picture);
    // Also keeps the divisions by the width and height of place below from dividing by zero.
    if (inPage.isEmpty() || place.isEmpty() || picture.isNull()) return picture;
    // The tolerance keeps rounding from making the picture again for an
    // item it was made for.
    if (!failed && (image.isNull() || !wanted.adjusted(-0.01, -0.01, 0.01, 0.01).contains(inPage))) {
        try {
            Make(item);
        } catch (const Bast::Errors& e) {
            // Stops each later paint from trying, and logging, the same failure again until Drop.
            // Make has cleared the picture by then, so the item's plain picture is returned below.
            failed = true;
            LogMessage(LOG_AT(fn), ErrorsToQString(e));
        } catch (...) {
            failed = true;
            LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
        }
    }
    if (image.isNull()) return picture;
    // A new entry starts with a null result, which the check below takes as nothing kept. The
    // cache keys change with the image contents, so comparing them is enough to notice a new
    // picture on either side.
    Composed& kept = composed[item];
    if (kept.picture == picture.cacheKey() && kept.content == image.cacheKey() && !kept.result.isNull())
        return kept.result;
    // The page's part under the item, in the item picture's pixels.
    QImage result = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRectF over = item->mapRectFromItem(pageItem, covered);
    // Picture pixels per item unit. With a place 50 wide and a picture of 100 pixels sx is 2, so a
    // shared picture starting 10 units left of the place is drawn from x = -20 and clipped by the
    // painter.
    const double sx = picture.width() / place.width(), sy = picture.height() / place.height();
    const QRectF target((over.left() - place.left()) * sx, (over.top() - place.top()) * sy, over.width() * sx,
                        over.height() * sy);
    QPainter p(&result);
    // Where the page's picture is transparent, multiplying leaves the item's pixels as they are.
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
    // The painter must be finished before the image is stored and returned, as copying an image
    // still being painted on makes a deep copy.
    p.end();
    kept = {picture.cacheKey(), image.cacheKey(), result};
    return result;
}

void PageContentOverlay::Make(AnnotationViewItem* source)
{
    static constexpr const char* fn = "Corvane::Qira::PageContentOverlay::Make";
    // Cleared first, so that each early return and each exception below leaves no picture rather
    // than an old one.
    image = QImage();
    covered = wanted = QRectF();
    const AnnotationPtr annotation = source->GetAnnotation();
    if (!annotation) return;
    // Every registered item, and the one painting.
    const QRectF page = pageItem->boundingRect();
    QRectF box = RectInPage(source);
    for (auto it = items.begin(); it != items.end(); ++it) {
        // Items may have moved or been rescaled since they registered, so their rectangles are
        // measured again here.
        it.value() = RectInPage(it.key());
        if (!it.value().isEmpty()) box = box.united(it.value());
    }
    // Kept before clipping to the page: an item reaching past the page edge would never lie inside
    // the clipped box, and Compose would make the picture at every paint.
    wanted = box;
    registered = box;
    registeredStale = false;
    box = box.intersected(page);
    const double scale = pageItem->scale() * GetDevicePixelRatio();
    // The negated comparison also catches a scale that is not a number.
    if (box.isEmpty() || !(scale > 0) || !std::isfinite(scale) || !std::isfinite(box.width()) ||
        !std::isfinite(box.height()))
        return;
    // Whole device pixels from the page item's corner, as its own picture.
    const double left = std::floor(box.left() * scale), top = std::floor(box.top() * scale);
    const double right = std::ceil(box.right() * scale), bottom = std::ceil(box.bottom() * scale);
    const QRectF snapped =
        QRectF(left / scale, top / scale, (right - left) / scale, (bottom - top) / scale).intersected(page);
    if (snapped.isEmpty()) return;
    // Within the side of page pictures and the overlay's own pixel count
    // (which the items keep to when they register; a zoom before they
    // render again may ask for more: a coarser picture until they do).
    QSizeF size = snapped.size() * scale;
    const double side = std::max(size.width(), size.height());
    if (side > AnnotationViewItem::kMaxSide) size *= AnnotationViewItem::kMaxSide / side;
    const double pixels = size.width() * size.height();
    // The root spreads the cut over both sides: 64 million pixels give sqrt(16 / 64) = 0.5, half
    // the width and half the height.
    if (pixels > kMaxPixels) size *= std::sqrt(kMaxPixels / pixels);
    // A very thin box could round to 0, which would make a null image, hence the lower bound of 1.
    const QSize whole(std::clamp(int(std::lround(size.width())), 1, AnnotationViewItem::kMaxSide),
                      std::clamp(int(std::lround(size.height())), 1, AnnotationViewItem::kMaxSide));
    // As the items' pictures: premultiplied, from transparent, rows handed
    // over bottom-up from the first one.
    QImage work(whole, QImage::Format_RGBA8888_Premultiplied);
    if (work.isNull()) CORVANE_THROW(ERR_UNKNOWN, fn);
    work.fill(Qt::transparent);
    int rotation = 0;
    if (auto* pdfPage = dynamic_cast<PdfPage*>(pageItem->GetPage().get()))
        rotation = Bast::RightAngles<Bast::RightAnglesDegsCS>(std::int16_t(pdfPage->GetRotation()), true).Get();
    const RectXUS shownRect = BasicPageItem::PixelsToPointsRect(snapped);
    const RectAltXUS shown(shownRect.x0, shownRect.y0, shownRect.x1, shownRect.y1);
    const std::vector<double> values{0, 0, 0};
    ++drawCount;
    annotation->RenderPageContent(work.bits(), work.width(), work.height(), 3, values, true, -work.bytesPerLine(),
                                  shown, rotation, &shown);
    // Set only once the drawing has returned, so an exception never leaves a half-drawn picture
    // behind.
    image = work;
    covered = snapped;
}

}  // namespace Corvane::Qira

#pragma once
// The page's content drawn once for the text markups of one page item.
//
// A highlight, underline or squiggly picture carries the page's content
// multiplied over the mark, so that the text stays legible and a page that
// paints its own ground (a filled page, a scan) tints the mark instead of
// covering it. Drawn by every item,
// a page of many markups would draw its content once per markup (and per
// look). Instead such an item draws its appearance alone and lays its part
// of this one picture over it: the page's content, on a transparent ground,
// over the bounding box of the items registered here, at the page item's
// scale in device pixels and on the page item's pixel grid.
//
// The picture is made when an item first paints and is dropped whenever
// the page item's own pictures are (a new page image after a zoom, an edit
// or an undo; the image released), so no stale pixels show; an item that
// lies outside it makes it again over all the items. It keeps to
// kMaxPixels: an item that would grow it beyond draws the content into its
// own pictures. Only main view page items tell of their new images: others
// get no overlay (Of is null).

#include <QHash>
#include <QImage>
#include <QObject>
#include <QRectF>

class QPainter;

namespace Corvane::Qira {

class AnnotationViewItem;
class BasicPageItem;

class PageContentOverlay : public QObject {
    Q_OBJECT
public:
    // The overlay of a main view page item, made on first use as its child;
    // null for other page items.
    static PageContentOverlay* Of(BasicPageItem* pageItem);

    // The most pixels the picture may have (64 MB): beyond, at high zoom
    // over markups far apart, items draw the content into their own
    // pictures again.
    static constexpr double kMaxPixels = 16'000'000;

    // Whether the picture, grown to take item in at the page item's current
    // scale, stays within kMaxPixels.
    bool Takes(const AnnotationViewItem* item);
    // The items that lay the picture over theirs; an item unregisters
    // before it goes.
    void Register(AnnotationViewItem* item);
    void Unregister(AnnotationViewItem* item);
    // Item's picture (showing its rectangle) with the page's content
    // multiplied over it, making the page's picture first when it is
    // missing or does not cover the item; the picture itself while the
    // page's cannot be made (failures are logged once per picture). The
    // result is kept for the item until either picture changes.
    QImage Compose(AnnotationViewItem* item, const QImage& picture);

    // The picture and the part of the page item (item pixels) it covers.
    const QImage& GetImage() const { return image; }
    QRectF GetCoveredRect() const { return covered; }
    // How many times the page's content was drawn (a picture made).
    int GetDrawCount() const { return drawCount; }

public slots:
    // Drops the picture; the next paint makes it again.
    void Drop();

private:
    explicit PageContentOverlay(BasicPageItem* pageItem);
    // The item's rectangle in page-item pixels.
    QRectF RectInPage(const AnnotationViewItem* item) const;
    QRectF RegisteredBox();
    void Make(AnnotationViewItem* source);

    BasicPageItem* pageItem;
    // The registered items and their rectangles in page-item pixels when
    // they registered (exact again after each picture).
    QHash<AnnotationViewItem*, QRectF> items;
    QImage image;
    // What the picture shows (whole device pixels) and the items' box it
    // was made for.
    QRectF covered;
    QRectF wanted;
    // The box of the registered items' rectangles; stale after an item left.
    QRectF registered;
    bool registeredStale = false;
    bool failed = false;
    int drawCount = 0;
    // The last composed picture of each item and the two pictures it was
    // made from.
    struct Composed {
        qint64 picture = 0, content = 0;
        QImage result;
    };
    QHash<AnnotationViewItem*, Composed> composed;
};

}  // namespace Corvane::Qira

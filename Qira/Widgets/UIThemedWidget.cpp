#include "Qira/Widgets/UIThemedWidget.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QSvgRenderer>
#include <QWidget>

#include <cmath>
#include <memory>
#include <unordered_map>

namespace Corvane::Qira {

namespace {

void Walk(QWidget* parent, UITheme theme)
{
    const QObjectList children = parent->children();
    for (QObject* child : children) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w == nullptr) continue;
        if (auto* themed = dynamic_cast<UIThemedWidget*>(w)) themed->SetUITheme(theme);
        Walk(w, theme);
    }
}

struct PixmapKey {
    QString path;
    int width;
    int height;
    qreal ratio;
    bool operator==(const PixmapKey& o) const
    {
        return path == o.path && width == o.width && height == o.height && ratio == o.ratio;
    }
};
struct PixmapKeyHash {
    size_t operator()(const PixmapKey& k) const
    {
        return qHash(k.path) ^ (static_cast<size_t>(k.width) * 31u) ^ (static_cast<size_t>(k.height) * 131u) ^
               std::hash<double>()(k.ratio);
    }
};

// The caches live on the GUI thread only, as every widget does.
struct ImageCache {
    std::unordered_map<std::string, std::unique_ptr<QSvgRenderer>> renderers;
    std::unordered_map<PixmapKey, QImage, PixmapKeyHash> pixmaps;
    std::unordered_map<std::string, QImage> rasters;
    // A bound on what the cache keeps: a long session resizing one picture
    // many times drops the pixmaps and starts over.
    static constexpr size_t kMaxPixmaps = 2048;
};

ImageCache& Cache()
{
    // Never destroyed: the application object's post routine empties it, and
    // an application object that is itself a static may go after the
    // function statics made later (its routine would clear a destroyed cache).
    static ImageCache* const cache = new ImageCache;
    static const bool registered = [] {
        // Nothing of Qt's outlives the application object that made it.
        qAddPostRoutine(ClearImageFileCache);
        return true;
    }();
    (void)registered;
    return *cache;
}

// A widget's picture: a file whose header names a picture larger than any
// widget shows (a downloaded picture is not trusted) is not decoded, and
// shows nothing, as a missing file does.
constexpr int kMaxPictureSide = 8192;
constexpr qint64 kMaxPicturePixels = 16 * 1024 * 1024;

QImage ReadPicture(const QString& path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
        qint64(size.width()) * size.height() > kMaxPicturePixels)
        return QImage();
    QImage image;
    reader.read(&image);
    return image;
}

QSvgRenderer* CachedSvgRenderer(const QString& path)
{
    auto& r = Cache().renderers[path.toStdString()];
    if (!r) r = std::make_unique<QSvgRenderer>(path);
    return r->isValid() ? r.get() : nullptr;
}

}  // namespace

void ApplyUIThemeToDescendants(QWidget* root, UITheme theme)
{
    if (root != nullptr) Walk(root, theme);
}

void PaintWidgetFrame(QWidget* widget, const QColor& fill, const QColor& line, bool left, bool top, bool right,
                      bool bottom, int width)
{
    if (widget == nullptr || widget->rect().isEmpty() || width == 0) return;
    QPainter painter(widget);
    painter.fillRect(widget->rect(), fill);
    const int w = UIScaled(width);
    QPen pen(line);
    pen.setWidth(w);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    const QRect r = widget->rect().adjusted(w / 2, w / 2, -((w - 1) / 2), -((w - 1) / 2));
    if (left) painter.drawLine(r.bottomLeft(), r.topLeft());
    if (top) painter.drawLine(r.topLeft(), r.topRight());
    if (right) painter.drawLine(r.topRight(), r.bottomRight());
    if (bottom) painter.drawLine(r.bottomRight(), r.bottomLeft());
}

bool IsSvgPath(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0;
}

void PaintImageFile(QPainter& painter, const QRectF& rect, const QString& path, bool isSvg)
{
    if (path.isEmpty() || rect.isEmpty()) return;
    ImageCache& cache = Cache();
    if (!isSvg) {
        auto it = cache.rasters.find(path.toStdString());
        if (it == cache.rasters.end()) it = cache.rasters.emplace(path.toStdString(), ReadPicture(path)).first;
        if (!it->second.isNull()) painter.drawImage(rect, it->second, QRectF(it->second.rect()));
        return;
    }
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const int w = static_cast<int>(std::ceil(rect.width() * ratio));
    const int h = static_cast<int>(std::ceil(rect.height() * ratio));
    if (w <= 0 || h <= 0) return;
    const PixmapKey key{path, w, h, ratio};
    auto it = cache.pixmaps.find(key);
    if (it == cache.pixmaps.end()) {
        QSvgRenderer* renderer = CachedSvgRenderer(path);
        QImage image;
        if (renderer != nullptr) {
            image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            renderer->render(&p, QRectF(0, 0, w, h));
            p.end();
            image.setDevicePixelRatio(ratio);
        }
        if (cache.pixmaps.size() >= ImageCache::kMaxPixmaps) cache.pixmaps.clear();
        it = cache.pixmaps.emplace(key, image).first;
    }
    if (!it->second.isNull()) painter.drawImage(QPointF(rect.topLeft()), it->second);
}

void ClearImageFileCache()
{
    Cache().renderers.clear();
    Cache().pixmaps.clear();
    Cache().rasters.clear();
}

int ImageFileCacheSize()
{
    return static_cast<int>(Cache().pixmaps.size() + Cache().rasters.size());
}

}  // namespace Corvane::Qira

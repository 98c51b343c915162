/*
 * Finds pictures by building resource names from theme and state and testing whether they exist,
 * with an empty string for "none found". The themed search runs the state search first on the
 * theme's folder, then on the path as given. SVG files are rendered at device pixels, so pictures
 * and icons follow the screen's pixel ratio, while other files are loaded at their own size.
 * Colours come from a fixed table indexed by role, and web pages reach the browser only through
 * one function that checks the address.
 */
#include "Qira/Common/UIHelpers.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QUrl>

#include <cmath>

#include "Qira/Common/Product.h"
#include "Qira/Options/CommonUIOptions.h"

namespace Corvane::Qira {

namespace {

// Each array holds red, green, blue and alpha, in the order in which GetUIColor hands them to
// QColor.
struct RoleColor {
    int light[4];
    int dark[4];
};
#define GREY(v) {v, v, v, 255}
#define GREYA(v, a) {v, v, v, a}
// The position in the table is the role number, so inserting or removing a row shifts the roles
// after it. Role 12, the main window background, is grey 192 in the light theme and grey 44 in the
// dark one.
const RoleColor kRoles[] = {
    {{18, 161, 161, 255}, {18, 161, 161, 255}},    // 0
    {{48, 191, 191, 255}, {48, 191, 191, 255}},    // 1
    {{108, 251, 251, 255}, {108, 251, 251, 255}},  // 2
    {{100, 179, 86, 255}, {100, 179, 86, 255}},    // 3
    {{114, 203, 98, 255}, {114, 203, 98, 255}},    // 4
    {{129, 230, 111, 255}, {129, 230, 111, 255}},  // 5
    {{143, 255, 123, 255}, {143, 255, 123, 255}},  // 6
    {GREY(224), GREY(66)},                         // 7
    {GREY(192), GREY(44)},                         // 8
    {GREY(192), GREY(55)},                         // 9
    {GREY(255), GREY(255)},                        // 10
    {GREYA(255, 102), GREYA(255, 102)},            // 11
    {GREY(192), GREY(44)},                         // 12
    {GREY(64), GREY(66)},                          // 13
    {GREYA(64, 102), GREYA(66, 102)},              // 14
    {GREY(64), GREY(222)},                         // 15
    {GREYA(64, 102), GREYA(222, 102)},             // 16
    {GREY(255), GREY(66)},                         // 17
    {GREY(224), GREY(66)},                         // 18
    {GREY(192), GREY(44)},                         // 19
    {GREY(215), GREY(55)},                         // 20
    {GREY(192), GREY(44)},                         // 21
    {GREY(192), GREY(44)},                         // 22
    {GREY(128), GREY(128)},                        // 23
    {GREY(66), GREY(222)},                         // 24
    {GREY(215), GREY(55)},                         // 25
    {GREY(192), GREY(44)},                         // 26
    {GREY(224), GREY(77)},                         // 27
    {GREY(192), GREY(55)},                         // 28
    {GREY(160), GREY(44)},                         // 29
    {GREY(224), GREY(77)},                         // 30
    {GREY(128), GREY(60)},                         // 31
    {GREY(204), GREY(60)},                         // 32
    {{48, 191, 191, 255}, {48, 191, 191, 255}},    // 33
    {GREYA(128, 230), GREYA(128, 230)},            // 34
    {{48, 191, 191, 255}, {48, 191, 191, 255}},    // 35
    {{18, 161, 161, 255}, {18, 161, 161, 255}},    // 36
    {GREY(66), GREY(255)},                         // 37
    {GREY(128), GREY(128)},                        // 38
};
#undef GREY
#undef GREYA

// The plain state and unknown values give an empty suffix, which leaves the file name unchanged.
const char* StateSuffix(UIImageState state)
{
    switch (state) {
    case UIImageStateEnabled: return "-Enabled";
    case UIImageStateDisabled: return "-Disabled";
    case UIImageStateHover: return "-Hover";
    case UIImageStatePressed: return "-Pressed";
    case UIImageStateFocus: return "-Focus";
    case UIImageStateNormal: return "-Normal";
    default: return "";
    }
}

QString Existing(const QString& path) { return QFileInfo::exists(path) ? path : QString(); }

// Rounds a half away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int RoundHalfAway(double v) { return static_cast<int>(v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5)); }

}  // namespace

QColor GetUIColor(int lightTheme, UIColorRole role)
{
    // Both ends are tested because a role is a plain int; outside the table the result is an
    // invalid QColor, not a black one.
    if (role < 0 || role >= static_cast<int>(std::size(kRoles))) return QColor();
    const int* c = lightTheme != 0 ? kRoles[role].light : kRoles[role].dark;
    return QColor(c[0], c[1], c[2], c[3]);
}

// Puts the state between base name and extension: "dir/a.svg" for Hover becomes "dir/a-Hover.svg".
// If that file is missing, a related state is tried when fallback is set, then the plain path; the
// result is empty if none exists.
QString GetStateImagePath(UIImageState state, const QString& path, bool fallback)
{
    if (path.isEmpty()) return QString();
    if (state == UIImageStatePlain) return Existing(path);
    const QFileInfo info(path);
    const QString ext = info.suffix();
    if (ext.isEmpty()) return Existing(path);
    // completeBaseName keeps all but the last extension, so "a.b.png" becomes "a.b-Hover.png" and
    // not "a-Hover.png".
    const QString candidate =
        info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(StateSuffix(state)) +
        QLatin1Char('.') + ext;
    if (QFileInfo::exists(candidate)) return candidate;
    if (!fallback) return Existing(path);
    // Enabled and Normal stand in for each other, as do Hover and Focus. The inner call passes
    // false for fallback; without that, two missing partners would call each other endlessly.
    switch (state) {
    case UIImageStateEnabled: return GetStateImagePath(UIImageStateNormal, path, false);
    case UIImageStateNormal: return GetStateImagePath(UIImageStateEnabled, path, false);
    case UIImageStateHover: return GetStateImagePath(UIImageStateFocus, path, false);
    case UIImageStateFocus: return GetStateImagePath(UIImageStateHover, path, false);
    default: return Existing(path);
    }
}

// For a resource such as ":/Images/a.png" the light theme looks at ":/Images/L/a.png" and the dark
// one at ":/Images/D/a.png" before the path itself. Paths outside that prefix have no themed form.
QString GetThemedImagePath(int lightTheme, UIImageState state, const QString& path)
{
    if (path.isEmpty()) return QString();
    static const QString prefix = QStringLiteral(":/Images/");
    if (path.startsWith(prefix)) {
        const QString themed =
            prefix + (lightTheme != 0 ? QStringLiteral("L/") : QStringLiteral("D/")) + path.mid(prefix.size());
        // The themed search runs with all its fallbacks first, so a themed plain picture wins over
        // an unthemed one made for the exact state.
        QString found = GetStateImagePath(state, themed, true);
        if (!found.isEmpty()) return found;
        if (QFileInfo::exists(themed)) return themed;
    }
    QString found = GetStateImagePath(state, path, true);
    if (!found.isEmpty()) return found;
    return Existing(path);
}

QString GetUIImageSuffix()
{
    return GetUIScaleFactor() != 1 || GetDevicePixelRatio() != 1 ? QStringLiteral("svg") : QStringLiteral("png");
}

std::unique_ptr<QIcon> MakeIcon(const QString& path) { return std::make_unique<QIcon>(path); }

std::unique_ptr<QPixmap> RenderSvgPixmap(const QString& path, int width, int height)
{
    auto pixmap = std::make_unique<QPixmap>(width, height);
    // A new QPixmap has undefined contents, so it is cleared to transparent first. An SVG that
    // can't be loaded therefore gives an empty picture of the requested size, not a null pointer.
    pixmap->fill(QColor(0, 0, 0, 0));
    QPainter painter(pixmap.get());
    QSvgRenderer renderer(path);
    if (renderer.isValid()) renderer.render(&painter, QRectF(0, 0, width, height));
    return pixmap;
}

// Width and height count only for SVG files, where they are multiplied by the pixel ratio and
// truncated: 15 at ratio 1.5 gives 22.
std::unique_ptr<QPixmap> MakePixmap(const QString& path, int width, int height)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        const double r = GetDevicePixelRatio();
        return RenderSvgPixmap(path, static_cast<int>(width * r), static_cast<int>(height * r));
    }
    return std::make_unique<QPixmap>(path);
}

// Fills one icon with four sizes. At ratio 1.5 the sizes 16, 24, 32 and 48 become 24, 36, 48 and
// 72 device pixels.
std::unique_ptr<QIcon> MakeIconFromImageName(const QString& basePath)
{
    std::unique_ptr<QPixmap> png;
    if (QFileInfo::exists(basePath + QStringLiteral(".png")))
        png = std::make_unique<QPixmap>(basePath + QStringLiteral(".png"));
    auto icon = std::make_unique<QIcon>();
    for (int size : {16, 24, 32, 48}) {
        const int device = RoundHalfAway(size * GetDevicePixelRatio());
        // The PNG is used only where its width matches exactly, so it is never rescaled here: one
        // 24 pixels wide serves size 24 at ratio 1 and size 16 at ratio 1.5. The remaining sizes
        // are drawn from the SVG.
        if (png && !png->isNull() && png->width() == device)
            AddIconPixmap(*icon, *png);
        else
            AddIconPixmap(*icon, *RenderSvgPixmap(basePath + QStringLiteral(".svg"), device, device));
    }
    return icon;
}

void AddIconPixmap(QIcon& icon, const QPixmap& pixmap) { icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off); }

QString ColorToStyleSheet(const QColor& color)
{
    if (color.alpha() == 255)
        return QStringLiteral("rgb(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue());
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QString PixelsToStyleSheet(int pixels) { return QStringLiteral("%1px").arg(pixels); }

// A style sheet reads four lengths as top, right, bottom, left, so pass them in that order.
QString MarginsToStyleSheet(int a, int b, int c, int d)
{
    return QStringLiteral("%1px %2px %3px %4px").arg(a).arg(b).arg(c).arg(d);
}

bool HasSupportPage() { return kSupportPageUrl[0] != '\0'; }

bool OpenMakerPage(const QString& url)
{
    const QUrl u(url);
    // QUrl stores the scheme in lower case, so "HTTPS" passes too. The result is false as well
    // when the desktop could not open the address.
    if (!u.isValid() || u.scheme() != QLatin1String("https") || u.host().isEmpty()) return false;
    return QDesktopServices::openUrl(u);
}

void OpenSupportPage(const char* anchor)
{
    if (!HasSupportPage()) return;
    QString url = QString::fromUtf8(kSupportPageUrl);
    // A null or empty anchor opens the page without a fragment.
    if (anchor != nullptr && anchor[0] != '\0') url += QLatin1Char('#') + QString::fromUtf8(anchor);
    OpenMakerPage(url);
}

bool HasProductPage() { return kProductPageUrl[0] != '\0'; }

void OpenProductPage()
{
    if (HasProductPage()) OpenMakerPage(QString::fromUtf8(kProductPageUrl));
}

}  // namespace Corvane::Qira

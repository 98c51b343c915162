/*
 * Shows a picture and opens a link that the shared resource downloader delivers. The constructor
 * registers the content object by name; each ResourcesUpdated signal for that name has its index
 * file parsed and a path and link stored under the theme it came for. Painting and clicking then
 * look up the entry of the theme in force at that moment, so a theme change needs no more than a
 * repaint.
 */
#include "Qira/Widgets/SvgWebViewWidget.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/ResDownloader.h"
#include "bast/XML.h"

namespace Corvane::Qira {

namespace {

// Logs whatever a read or a registration throws, with the place it ran in;
// answers whether the body ran through.
template <class F>
bool LoggedIfThrows(const char* fn, F&& body)
{
    // A plain return inside the body counts as having run through; only an exception gives false.
    // Nothing thrown gets past this function into Qt's event handling.
    try {
        body();
        return true;
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
    } catch (const std::exception& e) {
        LogMessage(LOG_AT(fn), QString::fromUtf8(e.what()));
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
    }
    return false;
}

}  // namespace

SvgWebViewWidget::SvgWebViewWidget(const QString& name, QWidget* parent)
    : QWidget(parent), contentObjectName(name), downloader(ResDownloader::GetInstance())
{
    static constexpr const char* fn = "Corvane::Qira::SvgWebViewWidget::SvgWebViewWidget";
    // Connected before the registration below, so that a signal sent while registering would not
    // be missed.
    connect(downloader.get(), &ResDownloader::ResourcesUpdated, this,
            &SvgWebViewWidget::OnResDownloaderResourcesUpdated);
    LoggedIfThrows(fn, [&] { downloader->RegisterResource(contentObjectName, QStringLiteral("content.xml")); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(this, &SvgWebViewWidget::Clicked, this, &SvgWebViewWidget::Onclicked);
    update();
}

void SvgWebViewWidget::SetUITheme(UITheme) { update(); }

// Needs both a web scheme and a host: a mailto or file address fails on the scheme, a bare file
// name on the missing host. The tool bar banner applies the same test to its entries.
bool SvgWebViewWidget::IsOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void SvgWebViewWidget::OnResDownloaderResourcesUpdated(UITheme theme, const QString& name, const QString& mainFilePath)
{
    static constexpr const char* fn = "Corvane::Qira::SvgWebViewWidget::OnResDownloaderResourcesUpdated";
    // The downloader is shared, so updates for other content objects arrive here as well.
    if (name != contentObjectName) return;
    const bool read = LoggedIfThrows(fn, [&] {
        const Bast::XML::Doc doc(QStringToWString(QDir::toNativeSeparators(mainFilePath)));
        const Bast::XML::Node root = doc.GetRootNode();
        if (!root.Has(L"img") || !root.Has(L"url")) return;
        // Only the bare file name, inside the index file's folder.
        const QString img =
            WStringToQString(root.Get(L"img").GetValue()).trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Folders in the value are dropped: "..\pics\a.svg" has become "../pics/a.svg" above and
        // leaves "a.svg". A value ending in a slash leaves nothing, and the picture path is then
        // emptied.
        const QString bare = QFileInfo(img).fileName();
        const bool usable = !bare.isEmpty() && bare != QLatin1String(".") && bare != QLatin1String("..");
        picturePaths[theme] = usable ? QDir::toNativeSeparators(QFileInfo(mainFilePath).absolutePath() +
                                                                QDir::separator() + bare)
                                     : QString();
        // Stored as it is; whether it may be opened is decided at the click.
        links[theme] = WStringToQString(root.Get(L"url").GetValue()).trimmed();
    });
    // An exception may strike after the path was stored but before the link was. Emptying both
    // keeps a new picture from being paired with an old link.
    if (!read) {
        picturePaths[theme].clear();
        links[theme].clear();
    }
    // Data for the other theme just waits in the maps until that theme is in force.
    if (theme == CurrentUITheme()) SetUITheme(theme);
}

void SvgWebViewWidget::Onclicked()
{
    const QString link = links.value(CurrentUITheme());
    if (link.isEmpty()) return;
    const QUrl url(link, QUrl::TolerantMode);
    if (IsOpenableLink(url)) QDesktopServices::openUrl(url);
}

// Reads the file at each repaint, so a replaced picture shows at the next one. With no path, no
// file or an invalid SVG the parent's background stays visible.
void SvgWebViewWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::transparent);
    const QString path = picturePaths.value(CurrentUITheme());
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    QSvgRenderer renderer(path);
    if (renderer.isValid()) renderer.render(&p, QRectF(rect()));
}

void SvgWebViewWidget::enterEvent(WidgetEnterEvent* event)
{
    QWidget::enterEvent(event);
    setCursor(Qt::PointingHandCursor);
}

void SvgWebViewWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setCursor(Qt::ArrowCursor);
}

void SvgWebViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // A press that is dragged off the widget and released outside does not count as a click.
    if (rect().contains(event->pos())) emit Clicked();
}

}  // namespace Corvane::Qira

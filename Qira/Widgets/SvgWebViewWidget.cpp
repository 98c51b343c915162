#include "Qira/Widgets/SvgWebViewWidget.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>
#include <QXmlStreamReader>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/ResDownloader.h"

namespace Corvane::Qira {

namespace {

// The texts of the root's "img" and "url" children; throws on a file that
// does not read or parse. Index files are small: more than 1 MiB is refused.
void ReadContentIndex(const QString& path, QString& img, QString& url, bool& hasImg, bool& hasUrl)
{
    static constexpr const char* fn = "Corvane::Qira::SvgWebViewWidget::OnResDownloaderResourcesUpdated";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) CORVANE_THROW(ERR_FILE_OPEN, fn, path.toStdWString());
    if (file.size() > (1 << 20)) CORVANE_THROW(ERR_WRONG_FORMAT, fn, path.toStdWString());
    QXmlStreamReader xml(&file);
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && xml.name() == QLatin1String("img")) {
                img = xml.readElementText(QXmlStreamReader::SkipChildElements);
                hasImg = true;
                --depth;
            } else if (depth == 2 && xml.name() == QLatin1String("url")) {
                url = xml.readElementText(QXmlStreamReader::SkipChildElements);
                hasUrl = true;
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (xml.hasError()) CORVANE_THROW(ERR_WRONG_FORMAT, fn, path.toStdWString(), xml.errorString().toStdWString());
}

}  // namespace

SvgWebViewWidget::SvgWebViewWidget(const QString& name, QWidget* parent)
    : QWidget(parent), contentObjectName(name), downloader(ResDownloader::GetInstance())
{
    static constexpr const char* fn = "Corvane::Qira::SvgWebViewWidget::SvgWebViewWidget";
    connect(downloader.get(), &ResDownloader::ResourcesUpdated, this,
            &SvgWebViewWidget::OnResDownloaderResourcesUpdated);
    try {
        downloader->RegisterResource(contentObjectName, QStringLiteral("content.xml"));
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
    } catch (const std::exception& e) {
        LogMessage(LOG_AT(fn), QString::fromUtf8(e.what()));
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(this, &SvgWebViewWidget::Clicked, this, &SvgWebViewWidget::Onclicked);
    update();
}

void SvgWebViewWidget::SetUITheme(UITheme) { update(); }

bool SvgWebViewWidget::IsOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void SvgWebViewWidget::OnResDownloaderResourcesUpdated(UITheme theme, const QString& name, const QString& mainFilePath)
{
    static constexpr const char* fn = "Corvane::Qira::SvgWebViewWidget::OnResDownloaderResourcesUpdated";
    if (name != contentObjectName) return;
    try {
        QString img, url;
        bool hasImg = false, hasUrl = false;
        ReadContentIndex(QDir::toNativeSeparators(mainFilePath), img, url, hasImg, hasUrl);
        if (hasImg && hasUrl) {
            // Only the bare file name, inside the index file's folder.
            const QString bare = QFileInfo(img.trimmed()).fileName();
            picturePaths[theme] =
                bare.isEmpty() ? QString()
                               : QDir::toNativeSeparators(QFileInfo(mainFilePath).absolutePath() + QDir::separator() + bare);
            links[theme] = url.trimmed();
        }
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
        picturePaths[theme].clear();
        links[theme].clear();
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
        picturePaths[theme].clear();
        links[theme].clear();
    }
    if (theme == CurrentUITheme()) SetUITheme(theme);
}

void SvgWebViewWidget::Onclicked()
{
    const QString link = links.value(CurrentUITheme());
    if (link.isEmpty()) return;
    const QUrl url(link, QUrl::TolerantMode);
    if (IsOpenableLink(url)) QDesktopServices::openUrl(url);
}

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
    if (rect().contains(event->pos())) emit Clicked();
}

}  // namespace Corvane::Qira

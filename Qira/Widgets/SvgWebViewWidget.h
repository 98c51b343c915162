#pragma once
// One downloaded SVG picture per theme with a link, read from the content
// object's index file ("img": a file name inside the index file's folder,
// "url": the link). A click opens the current theme's link when it is an
// http or https address.

#include <QMap>
#include <QSharedPointer>
#include <QWidget>

#include <memory>

#include "Qira/Widgets/UIThemedWidget.h"

namespace Corvane::Qira {

class ResDownloader;

class SvgWebViewWidget : public QWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    SvgWebViewWidget(const QString& contentObjectName, QWidget* parent = nullptr);

    QString GetPicturePath(UITheme theme) const { return picturePaths.value(theme); }
    QString GetLink(UITheme theme) const { return links.value(theme); }
    void SetUITheme(UITheme theme) override;

    // Whether a link may be opened from downloaded content.
    static bool IsOpenableLink(const QUrl& url);

signals:
    void Clicked();

public slots:
    void Onclicked();
    virtual void OnResDownloaderResourcesUpdated(Corvane::Qira::UITheme theme, const QString& contentObjectName,
                                                 const QString& mainFilePath);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(WidgetEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString contentObjectName;
    QSharedPointer<ResDownloader> downloader;
    QMap<UITheme, QString> picturePaths;
    QMap<UITheme, QString> links;
};

}  // namespace Corvane::Qira

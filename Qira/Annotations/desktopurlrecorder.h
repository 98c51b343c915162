#pragma once
// Takes the place of the desktop's handlers for the schemes it is given
// while it lives: every address the program would open with them is only
// recorded and announced. For the tools and tests that answer for the user.

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include "Qira/Wrappers/DocumentActions.h"

namespace Corvane::Qira {

class DesktopUrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit DesktopUrlRecorder(QStringList schemes_ = {"http", "https", "mailto", "file", "ftp", "javascript", "data"},
                                QObject* parent = nullptr)
        : QObject(parent), schemes(std::move(schemes_))
    {
        for (const QString& scheme : schemes) QDesktopServices::setUrlHandler(scheme, this, "Open");
        // Web addresses of links go through the desktop's services too (and
        // so to the handlers above), not to a watched opener of their own.
        previousOpener = SetOpenWebAddressFunction([](const QUrl& url, QWidget*) { return QDesktopServices::openUrl(url); });
    }
    ~DesktopUrlRecorder() override
    {
        SetOpenWebAddressFunction(std::move(previousOpener));
        for (const QString& scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
    }
    const QList<QUrl>& GetOpened() const { return opened; }

signals:
    void Opened(QUrl url);

public slots:
    void Open(const QUrl& url)
    {
        opened.append(url);
        emit Opened(url);
    }

private:
    QStringList schemes;
    QList<QUrl> opened;
    OpenWebAddressFunction previousOpener;
};

}  // namespace Corvane::Qira

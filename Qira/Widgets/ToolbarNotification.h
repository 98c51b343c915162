#pragma once
// The tool-bar notification: once per start the main tool bar asks the
// maker's notification server (the setting "Network/NotificationHost"; empty
// turns it off) for a short document
//     <Qira><PN><ID/><Line1><Style/><Text/></Line1>...<URL/><Hide/></PN></Qira>
// and shows an accepted one as a button. The fetch runs asynchronously on
// the GUI thread: HTTPS, no redirects, 10 s without data ends it, at most
// 64 KiB are taken, and destroying the reader aborts it. A link must lead
// into the maker's web site ("Network/MakerSiteHost"; empty refuses every
// link). A dismissed notification's identifier is remembered in the main
// options and refused from then on.

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include "Qira/Widgets/MainToolBar.h"

namespace Corvane::Qira {

struct ToolbarNotification {
    static constexpr int kMaxLineLength = 20;

    QString id;
    QString styles[3];
    QString texts[3];
    bool hasLine[3] = {false, false, false};
    QString link;
    QString hide;

    // Checks a document; false (quietly) for anything it does not accept.
    static bool Parse(const QString& text, const QString& idToIgnore, const QString& siteHost,
                      ToolbarNotification& out);
};

// The notification fetch. It needs no thread of its own: the request runs
// through the GUI thread's event loop and PNArrived comes from there.
class MainToolBar::PNReadingThread : public QObject {
    Q_OBJECT

public:
    static constexpr int kTimeoutMs = 10'000;
    static constexpr qint64 kMaxBodySize = 64 << 10;

    explicit PNReadingThread(QObject* parent);
    ~PNReadingThread() override;
    // Starts the one fetch; false when no notification host is set (then
    // nothing is sent and no socket is opened) or it was started before.
    bool Start();
    bool IsRunning() const { return reply != nullptr; }

signals:
    void PNArrived(const QString& body);

private:
    QPointer<QNetworkReply> reply;
    QByteArray body;
    bool started = false;
    bool overCap = false;
};

class MainToolBar::PNButton : public QPushButton, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    PNButton(const ToolbarNotification& notification, QWidget* parent);
    void SetUITheme(UITheme theme) override;

    const QString& GetLink() const { return link; }
    const QString& GetId() const { return id; }
    const QString& GetHide() const { return hideText; }

protected slots:
    void OnClicked();

private:
    QString link;
    QString id;
    QString hideText;
};

}  // namespace Corvane::Qira

#include "Qira/Widgets/ToolbarNotification.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include "Qira/Common/Common.h"
#include "Qira/Main/NetworkSettings.h"
#include "Qira/Options/MainUIOptions.h"
#include "bast/XML.h"

namespace Corvane::Qira {

bool ToolbarNotification::Parse(const QString& text, const QString& idToIgnore, const QString& siteHost,
                                ToolbarNotification& out)
{
    out = ToolbarNotification();
    try {
        const Bast::XML::Doc doc(text.toStdString());
        const Bast::XML::Node root = doc.GetRootNode();
        if (root.GetName() != L"Qira" || !root.Has(L"PN")) return false;
        const Bast::XML::Node pn = root.Get(L"PN");
        if (pn.Has(L"ID")) {
            out.id = WStringToQString(pn.Get(L"ID").GetValue());
            if (out.id.isEmpty() || out.id == idToIgnore) return false;
        }
        const wchar_t* lines[] = {L"Line1", L"Line2", L"Line3"};
        for (int i = 0; i < 3; ++i) {
            if (!pn.Has(lines[i])) continue;
            const Bast::XML::Node line = pn.Get(lines[i]);
            out.hasLine[i] = true;
            if (line.Has(L"Style")) out.styles[i] = WStringToQString(line.Get(L"Style").GetValue());
            if (line.Has(L"Text")) {
                const std::wstring t = line.Get(L"Text").GetValue();
                if (t.size() <= static_cast<size_t>(kMaxLineLength)) out.texts[i] = WStringToQString(t);
            }
        }
        if (pn.Has(L"URL")) {
            out.link = WStringToQString(pn.Get(L"URL").GetValue());
            if (!out.link.isEmpty() && !NetworkSettings::IsSiteLink(out.link, siteHost)) return false;
        }
        if (pn.Has(L"Hide")) out.hide = WStringToQString(pn.Get(L"Hide").GetValue());
        return true;
    } catch (...) {
        out = ToolbarNotification();
        return false;
    }
}

MainToolBar::PNReadingThread::PNReadingThread(QObject* parent) : QObject(parent) {}

MainToolBar::PNReadingThread::~PNReadingThread()
{
    if (reply) {
        reply->disconnect(this);
        reply->abort();
    }
}

bool MainToolBar::PNReadingThread::Start()
{
    if (started) return false;
    const QUrl url =
        NetworkSettings::ServerUrl(NetworkSettings::Get().notificationHost, QStringLiteral("/pn/GrevikProFull-2"));
    if (!url.isValid()) return false;
    started = true;
    auto* manager = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    NetworkSettings::PrepareRequest(request, kTimeoutMs);
    reply = manager->get(request);
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        body += reply->readAll();
        if (body.size() > kMaxBodySize) {
            overCap = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this] {
        QNetworkReply* r = reply;
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!overCap && r->error() == QNetworkReply::NoError && status == 200) {
            body += r->readAll();
            if (body.size() <= kMaxBodySize) emit PNArrived(QString::fromUtf8(body));
        }
        body.clear();
        reply = nullptr;
        r->deleteLater();
    });
    return true;
}

MainToolBar::PNButton::PNButton(const ToolbarNotification& n, QWidget* parent)
    : QPushButton(parent), link(n.link), id(n.id), hideText(n.hide)
{
    QStringList lines;
    for (int i = 0; i < 3; ++i)
        if (!n.texts[i].isEmpty()) lines << n.texts[i];
    // QPushButton shows its text as plain text, but takes a single "&" as the
    // mark of a shortcut letter: the server's "&" is doubled to stay text.
    setText(lines.join(QLatin1Char('\n')).replace(QLatin1Char('&'), QStringLiteral("&&")));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(this, &QPushButton::clicked, this, &PNButton::OnClicked);
    SetUITheme(CurrentUITheme());
}

void MainToolBar::PNButton::SetUITheme(UITheme theme)
{
    const int light = theme == UITheme::Light ? 1 : 0;
    setStyleSheet(QStringLiteral("QPushButton{font-size: %1;color: %2;background: transparent;border: %3 solid %4;"
                                 "border-radius: %5;padding: %6;}")
                      .arg(ScaledPx(12), ColorToStyleSheet(GetUIColor(light, 15)), ScaledPx(1),
                           ColorToStyleSheet(GetUIColor(light, 8)), ScaledPx(2), ScaledPx(4)));
}

void MainToolBar::PNButton::OnClicked()
{
    if (!link.isEmpty()) QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
    if (hideText != QLatin1String("false")) {
        if (!id.isEmpty()) MainUIOptions::GetInstance()->SetPNIDToIgnore(id);
        hide();
    }
}

}  // namespace Corvane::Qira

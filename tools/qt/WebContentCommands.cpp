/*
 * Runs the download, resource, banner and notification commands and prints what each one brings.
 * WebContentCommand passes Run to RunProgram; Run reads all the options, stores the network
 * settings, connects the recorder that prints opened addresses, and then takes the branch of the
 * command. The settings have to be stored first, because the branches use the downloader, the
 * resource handler and the tool bar. Waits for network work are bounded, and a branch goes on with
 * whatever has arrived when the time is up.
 */
#include "tools/qt/WebContentCommands.h"
#include "tools/qt/CommandText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

#include "Qira/Annotations/desktopurlrecorder.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/ResDownloader.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/MissingResourceHandler.h"
#include "Qira/Main/NetworkSettings.h"
#include "Qira/Main/Startup.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Widgets/MainToolBar.h"
#include "Qira/Widgets/ToolBarAdvertisingBanner.h"
#include "Qira/Widgets/ToolbarNotification.h"

using namespace Corvane::Qira;

namespace TavroQt {

// Starts with seven spaces, so that it lines up under another "usage:" line. WebContentCommand
// skips six of them, the length of "usage:", and keeps one as the gap. The extern declaration in
// the header gives this constant its external linkage.
const char* const kWebContentUsage =
    "       tavro-qt download NAME... | resource NAME | banner [--click] | notification [--click]\n"
    "                [--host H] [--pn-host H] [--site H] [--ca FILE] [--loopback-http]\n";

namespace {

// Milliseconds, for each wait and not for the whole command.
constexpr int kWaitMs = 60'000;

// Waits (a bound, for a server that never answers) for the downloader.
void Settle(ResDownloader& d)
{
    (void)QTest::qWaitFor([&] { return d.IsSettled(); }, kWaitMs);
    // Reached after a timeout too, since the result of the wait is dropped; handles events still
    // queued before the caller reads any state.
    QCoreApplication::processEvents();
}

int Run(Application&, const QStringList& all)
{
    // value() gives an empty string when there is no such word, which matches no command and ends
    // in status 2.
    const QString command = all.value(1);
    QStringList names;
    bool click = false;
    // Starts from the current settings, so an option replaces only its own value.
    NetworkSettingsValues v = NetworkSettings::Get();
    for (int i = 2; i < all.size(); ++i) {
        const QString& a = all[i];
        // An option that lacks its value matches none of the value branches and falls through to
        // the "--" test, which returns 2. A following word is taken as the value even when it
        // begins with dashes.
        const bool hasValue = i + 1 < all.size();
        if (a == QLatin1String("--host") && hasValue)
            v.downloadHost = all[++i];
        else if (a == QLatin1String("--pn-host") && hasValue)
            v.notificationHost = all[++i];
        else if (a == QLatin1String("--site") && hasValue)
            v.makerSiteHost = all[++i];
        else if (a == QLatin1String("--ca") && hasValue)
            v.caFile = all[++i];
        else if (a == QLatin1String("--loopback-http"))
            v.allowLoopbackHttp = true;
        else if (a == QLatin1String("--click"))
            click = true;
        else if (a.startsWith(QLatin1String("--")))
            return 2;
        else
            names << a;
    }
    NetworkSettings::Set(v);
    DesktopUrlRecorder recorder;
    QObject::connect(&recorder, &DesktopUrlRecorder::Opened, [](const QUrl& url) { PrintLine("opened " + url.toString()); });

    if (command == QLatin1String("resource")) {
        if (names.size() != 1) return 2;
        const bool fetched = MissingResourceHandler::GetInstance().GetMissingResource(names[0].toStdString());
        PrintLine(fetched ? QStringLiteral("fetched: yes") : QStringLiteral("fetched: no"));
        return fetched ? 0 : 1;
    }
    if (command == QLatin1String("download")) {
        if (names.isEmpty()) return 2;
        // Decides the exit status alone: one announcement and one error still give 0.
        int announced = 0;
        auto d = ResDownloader::GetInstance();
        // The context of both connections. It is destroyed before announced, which cuts the
        // connections, so a downloader that lives on cannot call a lambda whose reference has
        // ended.
        QObject receiver;
        QObject::connect(d.get(), &ResDownloader::ResourcesUpdated, &receiver,
                         [&](UITheme theme, const QString&, const QString& path) {
                             ++announced;
                             PrintLine(QStringLiteral("announced %1 %2").arg(theme == UITheme::Dark ? "d" : "l", path));
                         });
        QObject::connect(d.get(), &ResDownloader::Errors, &receiver, [](const Corvane::Bast::Errors& e) {
            for (const auto& r : e) PrintLine(QStringLiteral("error ") + QString::fromStdString(r.code));
        });
        for (const QString& name : names) {
            // A name that is refused prints its codes and the loop goes on to the next.
            try {
                d->RegisterResource(name, QStringLiteral("content.xml"));
            } catch (const Corvane::Bast::Errors& e) {
                for (const auto& r : e) PrintLine(QStringLiteral("error ") + QString::fromStdString(r.code));
            }
        }
        Settle(*d);
        // Released while receiver is still connected and before announced is read, so an
        // announcement made during the release counts.
        d.reset();
        return announced > 0 ? 0 : 1;
    }
    if (command == QLatin1String("banner")) {
        ToolBarAdvertisingBanner banner;
        // The banner is built first, so the wait also covers what its construction may have
        // requested. With no downloader there is nothing to wait for.
        if (auto d = ResDownloader::GetInstance()) Settle(*d);
        for (const auto& e : banner.GetEntries(CurrentUITheme()))
            PrintLine(QStringLiteral("entry %1|%2|%3").arg(e.line1, e.line2, e.url));
        PrintLine(banner.isHidden() ? QStringLiteral("banner: hidden") : QStringLiteral("banner: shown"));
        if (click) banner.OnClick();
        QCoreApplication::processEvents();
        // Asked again after the click: a banner that the click hides gives 1 although "banner:
        // shown" was printed.
        return banner.isHidden() ? 1 : 0;
    }
    if (command == QLatin1String("notification")) {
        MainToolBar bar;
        (void)QTest::qWaitFor([&] { return !bar.GetPNReadingThread()->IsRunning(); }, kWaitMs);
        // The button is looked up only after the queued events have run, as the reading thread's
        // result may arrive through them.
        QCoreApplication::processEvents();
        MainToolBar::PNButton* button = bar.GetPNButton();
        if (button == nullptr) {
            PrintLine(QStringLiteral("notification: none"));
            return 1;
        }
        PrintLine(QStringLiteral("notification: ") + button->GetId());
        // The lines as shown: the button's text doubles every "&".
        const QStringList lines =
            button->text().replace(QStringLiteral("&&"), QStringLiteral("&")).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) PrintLine(QStringLiteral("line %1 %2").arg(i + 1).arg(lines[i]));
        if (click) {
            bar.show();
            button->click();
            QCoreApplication::processEvents();
            PrintLine(button->isHidden() ? QStringLiteral("dismissed: yes") : QStringLiteral("dismissed: no"));
            MainUIOptions::GetInstance()->Save();
        }
        // A notification that was found gives 0, whether or not the click dismissed it.
        return 0;
    }
    return 2;
}

}  // namespace

int WebContentCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), Run});
    if (rc == 2) std::fprintf(stderr, "usage:%s", kWebContentUsage + 6);
    return rc;
}

}  // namespace TavroQt

/*
 * Opens files in a real main window and writes a picture of it. WindowShot passes ShotRun to
 * RunProgram; ShotRun has Parse fill a ShotOptions, applies scale, theme and prompts, and only
 * then creates the controller with its window. It waits for the openings, grabs the window and
 * prints the page lines if the picture was written.
 */
#include "tools/qt/WindowShot.h"
#include "tools/qt/CommandText.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <string>

#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/DocumentPrompts.h"
#include "Qira/Main/MainController.h"
#include "Qira/Main/ScreenshotHook.h"
#include "Qira/Main/Startup.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Widgets/MainWindow.h"

using namespace Corvane::Qira;

namespace TavroQt {

namespace {

struct ShotOptions {
    // Applied even without --theme, so the picture does not depend on the theme in the stored
    // options.
    UITheme theme = UITheme::Dark;
    double scale = 0;  // 0: the options' factor
    QStringList files;
    QString out;
};

// On false, o may be partly filled and must not be used.
bool Parse(const QStringList& args, ShotOptions& o)
{
    if (args.size() < 3 || args[2] != QLatin1String("--window")) return false;
    for (int i = 3; i < args.size(); ++i) {
        const QString& name = args[i];
        // Handled before the check for a value, since it takes any number of words: "--open a.pdf
        // b.pdf --scale 2" adds two files and stops at "--scale". A second --open adds to the
        // list.
        if (name == QLatin1String("--open")) {
            while (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1Char('-'))) o.files << args[++i];
            continue;
        }
        if (i + 1 >= args.size()) return false;
        const QString& value = args[++i];
        if (name == QLatin1String("--theme")) {
            if (value == QLatin1String("dark")) o.theme = UITheme::Dark;
            else if (value == QLatin1String("light")) o.theme = UITheme::Light;
            else return false;
        } else if (name == QLatin1String("--scale")) {
            bool ok = false;
            o.scale = value.toDouble(&ok);
            // Rejects NaN as well, and keeps 0 out of reach, so 0 can stand for "not given".
            if (!ok || !(o.scale >= 0.5 && o.scale <= 4)) return false;
        } else if (name == QLatin1String("-o")) {
            o.out = value;
        } else {
            return false;
        }
    }
    return !o.out.isEmpty();
}

int ShotRun(Application&, const QStringList& args)
{
    ShotOptions o;
    if (!Parse(args, o)) return 2;
    if (o.scale > 0) SetUIScaleFactor(o.scale);
    CommonUIOptions::GetInstance().SetUITheme(o.theme);
    // Answers at once in place of a dialog, which nobody would be there to close.
    SetPasswordPrompt([](const QString&, bool, QString&) { return false; });
    // Only reports: a file that fails to open does not change the exit status.
    SetOpenErrorPrompt([](const QString& name, const Corvane::Bast::Errors&, bool) {
        std::fprintf(stderr, "tavro-qt: %s: could not be opened\n", name.toUtf8().constData());
    });
    MainController controller;
    if (!o.files.isEmpty()) {
        FilePathsAndSourceNames pairs;
        for (const QString& f : o.files) pairs.append({f, QString()});
        QEventLoop loop;
        // Connected before the request, so that no finish signal is missed.
        QObject::connect(&controller, &MainController::OpeningsFinished, &loop, &QEventLoop::quit);
        // A file that never finishes opening does not hold the tool forever.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        controller.OnOpenFilesRequested(pairs);
        // A quit sent before exec() has no effect. If the openings ended within the request,
        // entering the loop would wait for the two-minute timer, so it runs only while factories
        // remain. After a timeout the window is still grabbed as it stands.
        if (controller.GetDispatcher()->GetFactoryCount() > 0) loop.exec();
    }
    QCoreApplication::processEvents();
    bool written = false;
    const QString lines = WriteWindowShot(*controller.GetMainWindow(), o.out, written);
    if (!written) {
        std::fprintf(stderr, "tavro-qt: %s: cannot write the picture\n", o.out.toUtf8().constData());
        return 1;
    }
    // Reached only with a written picture, so a failed run leaves no page lines on standard
    // output.
    std::fputs(lines.toUtf8().constData(), stdout);
    std::fflush(stdout);
    controller.GetMainWindow()->close();
    return 0;
}

}  // namespace

int WindowShot(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), ShotRun});
    if (rc == 2)
        std::fprintf(stderr, "usage: tavro-qt shot --window [--theme dark|light] [--scale S] [--open FILE...] -o OUT.png\n");
    return rc;
}

}  // namespace TavroQt

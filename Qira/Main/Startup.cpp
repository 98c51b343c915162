/*
 * Runs the program from start to exit code: options, log and fonts, then the library steps in
 * order, the main window's event loop, and the shut-down in reverse. RunProgram drives the steps
 * and the run function it is given; DefaultLibrarySteps and RunMainWindow provide the usual ones.
 * A failing start step throws to the handlers in RunProgram, which report it and go on to the
 * shut-down, so libraries already up are still taken down. The exit code comes from the event loop
 * first, then from a failed library shut-down, then from a failed start.
 */
#include "Qira/Main/Startup.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>

#include "Qira/Actions/ActionManager.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/MainController.h"
#include "Qira/Main/MissingResourceHandler.h"
#include "Qira/Main/NetworkSettings.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Main/TerminationSignals.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Options/WatermarkOptions.h"
#include "bast/Dirs.h"
#include "bast/Init.h"
#include "glyx/Init.h"
#include "morx/Init.h"
#include "varn/dal/Library.h"
#include "varn/dal/helpers/CMap.h"

namespace Corvane::Qira {

namespace {

constexpr const char* kMain = "main";
const QString kRule = QStringLiteral("---------------------------------------- ");

// An entry at main's own location.
#define LogLine(text) LogMessage(LOG_AT(kMain), text)


// Started when RunProgram begins; the log gives the time to an idle event loop.
QElapsedTimer programClock;


// Turns a function that throws Bast::Errors into one that returns them, as the library steps
// expect. Other exceptions pass through to the handlers in RunProgram.
Bast::Errors Guarded(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Bast::Errors& e) {
        return e;
    }
    return {};
}

void Report(const QString& text)
{
    // The failure goes to the log and to standard error, so it can also be read from a terminal.
    LogLine(text);
    std::fprintf(stderr, "tavro: %s\n", text.toUtf8().constData());
}

}  // namespace

std::vector<std::wstring> LibraryDataFolders()
{
    // Varn and Morx are both given this list, with the library data folder ahead of the
    // application data folder.
    return {GetLibraryDataDirPath().toStdWString(), GetAppDataDirPath(true).toStdWString()};
}

QStringList BundleFontPaths()
{
    // The ":/" paths lie in Qt's resource system, not on the disk.
    return {QStringLiteral(":/Fonts/AlexBrush-Regular.ttf"),       QStringLiteral(":/Fonts/Allura-Regular.ttf"),
            QStringLiteral(":/Fonts/ClickerScript-Regular.ttf"),   QStringLiteral(":/Fonts/DancingScript-Regular.ttf"),
            QStringLiteral(":/Fonts/HerrVonMuellerhoff-Regular.ttf"), QStringLiteral(":/Fonts/Italianno-Regular.ttf"),
            QStringLiteral(":/Fonts/OpenSans-Bold.ttf"),           QStringLiteral(":/Fonts/OpenSans-Regular.ttf"),
            QStringLiteral(":/Fonts/RobotoCondensed-Regular.ttf")};
}

std::vector<LibraryStep> DefaultLibrarySteps()
{
    // The order matters: the steps start from first to last and are shut down from last to first.
    // The number at the end of a step is the exit code for its failed shut-down.
    std::vector<LibraryStep> steps;
    steps.push_back({QStringLiteral("Bast"), true, [] { return Bast::Initialize(); },
                     [] { return Bast::UnInitialize(); }, [] { return Bast::IsInitialized(); }, 411});
    // Without a state query the shut-down relies on the started flag for this step. The code 0
    // means that a failed shut-down is logged but leaves the exit code alone, and false leaves out
    // the log line at the start.
    steps.push_back({QStringLiteral("file system"), false, [] { return Guarded(InitFileSystem); },
                     [] { return Guarded(UnInitFileSystem); }, nullptr, 0});
    steps.push_back({QStringLiteral("Glyx"), true, [] { return Glyx::Initialize(); },
                     [] { return Glyx::UnInitialize(); }, [] { return Glyx::IsInitialized(); }, 373});
    steps.push_back({QStringLiteral("Varn"), true,
                     [] {
                         Bast::Errors e = Varn::DAL::Initialize(LibraryDataFolders(), std::wstring(),
                                                                &MissingResourceHandler::GetInstance(), 1, 3, 6, true);
                         // Predefined CMaps no data folder holds are asked of the download server, when
                         // one is set.
                         if (e.empty())
                             Varn::DAL::Helpers::SetCMapResourceRequests(
                                 !NetworkSettings::Get().downloadHost.isEmpty());
                         return e;
                     },
                     [] { return Varn::DAL::UnInitialize(); }, [] { return Varn::DAL::IsInitialized(); }, 350});
    steps.push_back({QStringLiteral("Morx"), true,
                     [] { return Morx::Initialize(LibraryDataFolders(), std::wstring(), &MissingResourceHandler::GetInstance()); },
                     [] { return Morx::UnInitialize(); }, [] { return Morx::IsInitialized(); }, 327});
    return steps;
}

int RunMainWindow(Application& app, const QStringList& arguments)
{
    // Held by pointer so that it can be destroyed before this function returns, while the
    // application still exists and the libraries are still up.
    auto controller = std::make_unique<MainController>();
    // Installed on the application object, the filter sees the events of all its objects in the
    // GUI thread before they do.
    app.installEventFilter(controller.get());
    TerminationSignals closer;
    QObject::connect(&closer, &TerminationSignals::TerminationRequested, controller.get(),
                     &MainController::OnTerminationRequested);
    // Argument 0 is the program's own name. The second argument goes along with the file, as an
    // empty string when it is not given; further ones are ignored here.
    if (arguments.size() > 1)
        controller->OnOpenFileRequested(arguments.at(1), arguments.size() > 2 ? arguments.at(2) : QString());
    // A timer of 0 ms fires once the loop has worked off the events already waiting, which makes
    // it the measure of the start.
    QTimer::singleShot(0, &app, [] {
        LogLine(QStringLiteral("Event loop idle %1 ms after the start").arg(programClock.elapsed()));
    });
    const int result = QApplication::exec();
    controller.reset();
    return result;
}

int RunProgram(int argc, char** argv, const ProgramParts& parts)
{
    programClock.start();
    // These stand outside the try block because the handlers and the shut-down need them after a
    // failure at any point.
    int exitCode = 0;
    int loopResult = 0;
    bool startFailed = false;
    std::vector<bool> started(parts.libraries.size(), false);
    try {
        // Nothing in the window draws through OpenGL: plain raster windows
        // spare the start the loading of the system's GL driver, which the
        // first window would otherwise pick a GL-capable visual with.
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, true);
        // Lives only inside this try block: by the time the libraries are shut down below, the
        // application object is gone.
        Application app(argc, argv);
        QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);

        // These options come first because the scale factors must be set before the screen metrics
        // are worked out and before UIScaled is used for the style sheet.
        CommonUIOptions& ui = CommonUIOptions::GetInstance();
        ui.Load();
        SetUIScaleFactor(ui.GetUIScaleFactorOption());
        SetContentScaleFactor(ui.GetContentScaleFactorOption());
        InitScreenMetrics();

        // Opened ahead of the first log line written here.
        MessagesLogger::GetInstance()->Open();

        // Fonts the system lacks are left out of the bundle; their failure is ignored.
        for (const QString& font : BundleFontPaths()) QFontDatabase::addApplicationFont(font);
        app.setStyleSheet(QStringLiteral("QMainWindow::separator{\tbackground: rgb( 160, 160, 160 );\twidth: %1px;}")
                              .arg(UIScaled(1.0)));

        LogLine(kRule + QStringLiteral("Loading options..."));
        MainUIOptions::GetInstance()->Load();
        RecentFiles::GetInstance()->Load();
        WatermarkOptions::GetInstance().LoadDefault();

        LogLine(kRule + QStringLiteral("Initialing libraries..."));
        GetDataDirPath(true);
        GetAppDataDirPath(true);
        for (std::size_t i = 0; i < parts.libraries.size(); ++i) {
            const LibraryStep& step = parts.libraries[i];
            if (step.logStart) LogLine(kRule + QStringLiteral("Initialing ") + step.name + QStringLiteral("..."));
            // A step without an init function counts as started.
            Bast::Errors errors = step.init ? step.init() : Bast::Errors();
            // The first failure ends the loop. If the third of five steps fails, the flags are
            // true, true, false, false, false, and the last two are never tried.
            if (!errors.empty()) throw errors;
            started[i] = true;
        }
        LogLine(QStringLiteral("Libraries started %1 ms after the start").arg(programClock.elapsed()));

        loopResult = parts.run ? parts.run(app, QCoreApplication::arguments()) : 0;
        // A loop result other than 0 is thrown as an error just to have it reported with its
        // value; the result itself remains the exit code.
        if (loopResult != 0)
            throw Bast::Errors(ToErrorInfo(ERR_UNKNOWN), kMain, __LINE__, Bast::ToWStr(loopResult));
    } catch (const Bast::Errors& e) {
        Report(ErrorsToQString(e));
        // Tells a failed start from a loop that returned an error: a library failure leaves
        // loopResult at 0 and sets the flag, while a loop result of 3 leaves it false and the
        // program exits with 3.
        startFailed = loopResult == 0;
    } catch (const std::exception& e) {
        Report(ErrorsToQString(Bast::Errors(Bast::ErrorInfo::FromStdException(e), kMain, __LINE__)));
        startFailed = loopResult == 0;
    } catch (...) {
        Report(ErrorsToQString(Bast::Errors(ToErrorInfo(ERR_UNKNOWN), kMain, __LINE__)));
        startFailed = loopResult == 0;
    }
    exitCode = loopResult;

    // Shut-down: each step on its own, so that a failure never skips the next.
    // The actions go first (a main window that was never made, or one whose
    // controller is gone, may have left them behind).
    try {
        ActionManager::DestroyInstance();
    } catch (...) {
        LogLine(ErrorsToQString(Bast::Errors(ToErrorInfo(ERR_UNKNOWN), kMain, __LINE__)));
    }
    bool libraryFailed = false;
    // The index is tested before it is lowered, so five steps are visited as 4 to 0 and an empty
    // list not at all, without the unsigned index running below 0 inside the loop.
    for (std::size_t k = parts.libraries.size(); k-- > 0;) {
        const LibraryStep& step = parts.libraries[k];
        try {
            // The library's own answer goes before the flag: a step whose init failed but which
            // reports itself as initialized is still shut down.
            const bool up = step.isInitialized ? step.isInitialized() : static_cast<bool>(started[k]);
            if (!up) continue;
            LogLine(kRule + QStringLiteral("Uninitialing ") + step.name + QStringLiteral("..."));
            Bast::Errors errors = step.uninit ? step.uninit() : Bast::Errors();
            if (!errors.empty()) {
                LogLine(ErrorsToQString(errors));
                // Only the first failing library in shut-down order sets the code, and only after
                // a loop result of 0. If Morx and then Varn fail, the exit code is 327, not 350.
                if (step.shutDownExitCode != 0 && exitCode == 0 && !libraryFailed) {
                    exitCode = step.shutDownExitCode;
                    libraryFailed = true;
                }
            }
        } catch (...) {
            // An exception from one step is logged without touching the exit code, and the loop
            // goes on with the next library.
            LogLine(ErrorsToQString(Bast::Errors(ToErrorInfo(ERR_UNKNOWN), kMain, __LINE__)));
        }
    }
    // A failed start gives 1 unless a library's shut-down has already set its own code.
    if (exitCode == 0 && startFailed) exitCode = 1;
    try {
        LogLine(kRule + QStringLiteral("Uninitialing the rest..."));
        RecentFiles::DestroyInstance();
        MainUIOptions::ReleaseInstance();
        // The logger goes last, after the final log line and the other instances.
        MessagesLogger::DestroyInstance();
    } catch (...) {
    }
    return exitCode;
}

}  // namespace Corvane::Qira

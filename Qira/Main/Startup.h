#pragma once
// The life of the process from main to exit: the application object, the
// options, the log, the fonts and style sheet, the in-house libraries started
// in the order of one table and stopped in reverse, and the exit code.
//
// Exit codes: the event loop's result when it is not 0; else the shut-down
// code of the first library (in shut-down order) that fails to stop; else 1
// when start-up failed (its error is logged and written to standard error);
// else 0.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "bast/Error.h"

namespace Corvane::Qira {

class Application;

struct LibraryStep {
    QString name;  // as the log names it
    bool logStart = true;
    std::function<Bast::Errors()> init;    // a non-empty list stops start-up
    std::function<Bast::Errors()> uninit;  // a non-empty list is logged
    // Whether the library is up at shut-down; when null, whether init succeeded.
    std::function<bool()> isInitialized;
    // What a failing uninit makes of the exit code (0: nothing).
    int shutDownExitCode = 0;
};

// The folders the libraries find their data in (the predefined CMaps, the
// fonts): the installed data folder (bin/../share/tavro, the build tree's
// share/tavro alike), then the user's data folder.
std::vector<std::wstring> LibraryDataFolders();

// Bast, the application's file system, Glyx, Varn.
std::vector<LibraryStep> DefaultLibrarySteps();

struct ProgramParts {
    std::vector<LibraryStep> libraries;
    // Runs once the libraries are up and returns the event loop's result.
    std::function<int(Application& app, const QStringList& arguments)> run;
};

// The main window, the command line's file and the event loop.
int RunMainWindow(Application& app, const QStringList& arguments);

int RunProgram(int argc, char** argv, const ProgramParts& parts);

// The nine fonts of the resource bundle, in the order they are registered.
QStringList BundleFontPaths();

}  // namespace Corvane::Qira

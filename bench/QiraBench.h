#pragma once
// The one application object of the reader's benchmarks (headless), and the
// libraries and folders the document objects need, started once.

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Options/CommonUIOptions.h"
#include "bast/Init.h"
#include "varn/dal/Library.h"

namespace TavroBench {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "tavro-bench";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto a = std::make_unique<QApplication>(argc, argv);
        Corvane::Qira::SetUIScaleFactor(1.5);  // SVG pictures, the costly case
        Corvane::Qira::ScreenValues screen;
        screen.present = true;
        screen.availableSize = QSize(8192, 8192);
        Corvane::Qira::InitScreenMetrics(screen);
        return a;
    }();
    return *app;
}

// True when the libraries are up (they stay up for the program's life).
inline bool DocumentLibraries()
{
    static const bool up = [] {
        App();
        Corvane::Qira::MessagesLogger::SetRedirectStdout(false);
        if (!Corvane::Bast::Initialize().empty()) return false;
        Corvane::Qira::InitFileSystem();
        return Corvane::Varn::DAL::Initialize({Corvane::Qira::GetLibraryDataDirPath().toStdWString()}, L"", nullptr,
                                              1, 3, 6, true)
            .empty();
    }();
    return up;
}

}  // namespace TavroBench

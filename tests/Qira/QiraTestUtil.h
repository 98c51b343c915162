#pragma once
// What the application's tests share: a fresh home, XDG folders and TMPDIR
// for every test, the offscreen Qt platform, the log kept off standard
// output, and an application object for the tests that need one.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Qira/Actions/ActionManager.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/Application.h"
#include "Qira/Options/CommonUIOptions.h"
#include "TestUtil.h"

namespace Tavro::Test {

// The per-user data folder below the fresh XDG_DATA_HOME.
inline fs::path UserDataDir(const fs::path& home) { return home / "data" / "Corvane" / "QXV" / "2.0"; }

class QiraEnvironment {
public:
    QiraEnvironment() : dir("tavro-qira")
    {
        const fs::path root = dir.Path();
        for (const char* sub : {"home", "data", "config", "cache", "runtime", "tmp"})
            fs::create_directories(root / sub);
        fs::permissions(root / "runtime", fs::perms::owner_all);
        Set("HOME", root / "home");
        Set("XDG_DATA_HOME", root / "data");
        Set("XDG_CONFIG_HOME", root / "config");
        Set("XDG_CACHE_HOME", root / "cache");
        Set("XDG_RUNTIME_DIR", root / "runtime");
        Set("TMPDIR", root / "tmp");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        Corvane::Qira::MessagesLogger::SetRedirectStdout(false);
    }
    ~QiraEnvironment() { ::setenv("TMPDIR", savedTmp.c_str(), 1); }

    const fs::path& Root() const { return dir.Path(); }
    fs::path UserData() const { return UserDataDir(dir.Path()); }

private:
    static void Set(const char* name, const fs::path& value) { ::setenv(name, value.c_str(), 1); }

    std::string savedTmp = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
    TempDir dir;
};

// The screen metrics the reader's tests draw with: a screen of 8192 x 8192
// pixels, so that no window size is capped by it, at the given UI scale.
inline void UseLargeTestScreen(double scale = 1)
{
    Corvane::Qira::ResetScreenMetrics();
    Corvane::Qira::SetUIScaleFactor(scale);
    Corvane::Qira::ScreenValues screen;
    screen.present = true;
    screen.availableSize = QSize(8192, 8192);
    Corvane::Qira::InitScreenMetrics(screen);
}

// A test with its own folders; the application object is made on demand.
class QiraTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The window actions register their shortcuts with the application
        // that was running when they were made: they go with it.
        Corvane::Qira::ActionManager::DestroyInstance();
        app.reset();
        Corvane::Qira::MessagesLogger::DestroyInstance();
        Corvane::Qira::ResetScreenMetrics();
    }
    Corvane::Qira::Application& App()
    {
        if (!app) app = std::make_unique<Corvane::Qira::Application>(argc, argv);
        return *app;
    }
    QString Q(const fs::path& p) const { return QString::fromStdString(p.string()); }

    QiraEnvironment env;

private:
    int argc = 1;
    char name[8] = "tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<Corvane::Qira::Application> app;
};

}  // namespace Tavro::Test

// The main window: its title, the theme's colour, and a remembered size
// from a hostile file.

#include <QPalette>

#include "Qira/Common/UIHelpers.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Widgets/MainWindow.h"
#include "QiraTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

class MainWindowTest : public QiraTest {
protected:
    void TearDown() override
    {
        MainUIOptions::ReleaseInstance();
        RecentFiles::DestroyInstance();
        CommonUIOptions::GetInstance().SetUITheme(UITheme::Dark);
        QiraTest::TearDown();
    }
};

TEST_F(MainWindowTest, TitleAndThemeColour)
{
    App();
    for (UITheme theme : {UITheme::Dark, UITheme::Light}) {
        CommonUIOptions::GetInstance().SetUITheme(theme);
        MainWindow w;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavro PDF Reader"));
        EXPECT_EQ(w.palette().color(QPalette::Window), GetUIColor(static_cast<int>(theme), kMainWindowBackgroundRole));
    }
}

TEST_F(MainWindowTest, RememberedSizeIsBoundedByTheScreen)
{
    App();
    InitScreenMetrics();
    MainUIOptions::GetInstance()->SetMainWindowSize(QSize(2000000000, 2000000000));
    MainWindow w;
    w.show();
    EXPECT_LE(w.width(), MainWindow::kMaxWindowSide);
    EXPECT_LE(w.height(), MainWindow::kMaxWindowSide);
    w.close();
    // Closing stores the window's state for the next start.
    EXPECT_EQ(MainUIOptions::GetInstance()->GetMainWindowSize(), w.size());
    EXPECT_FALSE(MainUIOptions::GetInstance()->GetMainWindowGeometry().isEmpty());
}

}  // namespace
}  // namespace Tavro::Test

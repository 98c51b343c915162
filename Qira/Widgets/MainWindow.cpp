#include "Qira/Widgets/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <algorithm>

#include "Qira/Common/UIHelpers.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Widgets/UIThemedWidget.h"

namespace Corvane::Qira {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QCoreApplication::applicationName());
    setWindowIcon(*MakeIconFromImageName(QStringLiteral(":/Icons/QiraP")));
    setCentralWidget(new QWidget(this));
    ApplyTheme();
    MainUIOptions* options = MainUIOptions::GetInstance();
    const QSize size = options->GetMainWindowSize();
    resize(size.isValid() && size.width() > 0 && size.height() > 0 ? size : QSize(UIScaled(1024), UIScaled(700)));
    if (!options->GetMainWindowGeometry().isEmpty()) restoreGeometry(options->GetMainWindowGeometry());
    if (!options->GetMainWindowState().isEmpty()) restoreState(options->GetMainWindowState());
    // The remembered size comes from a file: never larger than the screen's
    // work area (a window's pixels are allocated for its whole size).
    const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    const QSize limit = s != nullptr ? s->availableSize() : QSize(kMaxWindowSide, kMaxWindowSide);
    if (width() > limit.width() || height() > limit.height())
        resize(std::min(width(), std::max(limit.width(), 1)), std::min(height(), std::max(limit.height(), 1)));
}

void MainWindow::ApplyTheme()
{
    const int light = static_cast<int>(CommonUIOptions::GetInstance().GetUITheme());
    QPalette p = palette();
    p.setColor(QPalette::Window, GetUIColor(light, kMainWindowBackgroundRole));
    setPalette(p);
    setAutoFillBackground(true);
    centralWidget()->setPalette(p);
    centralWidget()->setAutoFillBackground(true);
}

void MainWindow::ApplyUITheme(UITheme theme)
{
    ApplyTheme();
    ApplyUIThemeToDescendants(this, theme);
    update();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    MainUIOptions* options = MainUIOptions::GetInstance();
    options->SetMainWindowGeometry(saveGeometry());
    options->SetMainWindowState(saveState());
    options->SetMainWindowSize(size());
    RecentFiles::GetInstance()->Save();
    QMainWindow::closeEvent(event);
}

}  // namespace Corvane::Qira

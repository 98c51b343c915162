#include "Qira/Main/MainController.h"

#include <QCoreApplication>

#include "Qira/Common/MessagesLogger.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Widgets/MainWindow.h"

namespace Corvane::Qira {

MainController::MainController() : window(std::make_unique<MainWindow>())
{
    window->show();
}

MainController::~MainController()
{
    window.reset();
    if (!MainUIOptions::GetInstance()->Save())
        LogMessage(LOG_AT("Corvane::Qira::MainController::~MainController"),
                   QStringLiteral("The main options could not be saved"));
    if (!CommonUIOptions::GetInstance().Save())
        LogMessage(LOG_AT("Corvane::Qira::MainController::~MainController"),
                   QStringLiteral("The UI options could not be saved"));
}

void MainController::OnOpenFileRequested(const QString& filePath, const QString& password)
{
    (void)password;
    LogMessage(LOG_AT("Corvane::Qira::MainController::OnOpenFileRequested"), QStringLiteral("File to open:"));
    LogMessage(QString(), filePath);
}

void MainController::OnTerminationRequested()
{
    LogMessage(LOG_AT("Corvane::Qira::MainController::OnTerminationRequested"),
               QStringLiteral("Termination requested; closing the main window"));
    if (window) window->close();
    QCoreApplication::quit();
}

bool MainController::eventFilter(QObject* watched, QEvent* event) { return QObject::eventFilter(watched, event); }

}  // namespace Corvane::Qira

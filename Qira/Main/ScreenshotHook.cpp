/*
 * Takes one picture of the main window after start-up and reports where its pages lie.
 * ArmScreenshotHook reads the environment and connects a one-time trigger. The trigger polls until
 * the current view is up to date or the wait runs out, then WriteWindowShot saves the grab and
 * returns the page lines. The report goes out before the window is asked to close, so a reader of
 * standard error has the geometry while the window still shows.
 */
#include "Qira/Main/ScreenshotHook.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Qira/Main/MainController.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/MainTabWidget.h"
#include "Qira/Widgets/MainWindow.h"

namespace Corvane::Qira {

QString WriteWindowShot(MainWindow& window, const QString& pngPath, bool& written)
{
    QString lines;
    if (MainDocView* view = window.GetMainTabWidget()->CurrentMainDocView()) {
        const auto rects = view->GetVisiblePageRects();
        for (auto it = rects.constBegin(); it != rects.constEnd(); ++it) {
            // The rectangles are in the view's coordinates; mapTo shifts them to the window's, the
            // same ones the grabbed picture uses.
            const QPoint at = view->mapTo(&window, it.value().topLeft());
            lines += QStringLiteral("page %1: %2 %3 %4 %5\n")
                         .arg(it.key())
                         .arg(at.x())
                         .arg(at.y())
                         .arg(it.value().width())
                         .arg(it.value().height());
        }
        // The whole page rectangles, with fractions, for checks that draw
        // the page themselves.
        const auto frames = view->GetVisiblePageFrames();
        for (auto it = frames.constBegin(); it != frames.constEnd(); ++it) {
            // Only the view's origin is mapped, as whole pixels; the frame's fraction is added
            // afterwards and so survives. An origin of (200, 80) and a top left of (10.25, -3.5)
            // print as 210.2500 76.5000.
            const QPointF at = it.value().topLeft() + QPointF(view->mapTo(&window, QPoint(0, 0)));
            lines += QStringLiteral("frame %1: %2 %3 %4 %5\n")
                         .arg(it.key())
                         .arg(at.x(), 0, 'f', 4)
                         .arg(at.y(), 0, 'f', 4)
                         .arg(it.value().width(), 0, 'f', 4)
                         .arg(it.value().height(), 0, 'f', 4);
        }
    }
    // A failed save only clears written; the page lines are returned all the same.
    written = window.grab().save(pngPath, "PNG");
    return lines;
}

void ArmScreenshotHook(MainController& controller)
{
    const char* target = std::getenv("TAVRO_SCREENSHOT");
    if (target == nullptr || *target == '\0') return;
    const QString path = QString::fromLocal8Bit(target);
    const char* holdText = std::getenv("TAVRO_SCREENSHOT_HOLD_MS");
    // Text that is no number counts as 0 and a negative value is raised to 0, so "-5" closes
    // without a hold and "250" waits 250 ms.
    const int hold = holdText != nullptr ? std::max(std::atoi(holdText), 0) : 0;
    // path and hold are captured by value because the lambda runs long after this function has
    // returned.
    auto shoot = [&controller, path, hold] {
        MainWindow* window = controller.GetMainWindow();
        if (window == nullptr) return;
        bool written = false;
        const QString lines = WriteWindowShot(*window, path, written);
        // Where the grabbed area lies on the screen.
        const QPoint at = window->mapToGlobal(QPoint(0, 0));
        const QString place =
            QStringLiteral("window: %1 %2 %3 %4\n").arg(at.x()).arg(at.y()).arg(window->width()).arg(window->height());
        const QString report = lines + place + (written ? QStringLiteral("screenshot: ") : QStringLiteral("screenshot failed: ")) + path;
        std::fprintf(stderr, "%s\n", report.toLocal8Bit().constData());
        std::fflush(stderr);
        // With the window as context, the timer is dropped if the window goes before the hold is
        // over.
        QTimer::singleShot(hold, window, [window] { window->close(); });
    };
    // After the start's open request was made and its layout has run.
    auto armed = std::make_shared<bool>(false);
    // Then as soon as the current view shows every visible page (its image,
    // or its frame while rendering fails), at most half a minute later.
    auto fire = [shoot, armed, &controller] {
        // Both triggers at the end hold their own copy of this lambda; the shared flag lets just
        // the first one start a poll.
        if (*armed) return;
        *armed = true;
        auto* poll = new QTimer(&controller);
        auto* clock = new QElapsedTimer;
        clock->start();
        QObject::connect(poll, &QTimer::timeout, &controller, [poll, clock, shoot, &controller] {
            const MainWindow* window = controller.GetMainWindow();
            const MainDocView* view = window != nullptr ? window->GetMainTabWidget()->CurrentMainDocView() : nullptr;
            // Without a current view there is nothing to wait for, so the shot is taken at the
            // first tick.
            const bool shown = view == nullptr || (view->AreVisiblePagesCurrent() && !view->IsJumpPending());
            if (!shown && clock->elapsed() < 30000) return;
            poll->stop();
            // The poll is deleted later because this code runs inside its own signal; the clock is
            // no QObject and is deleted by hand.
            poll->deleteLater();
            delete clock;
            shoot();
        });
        poll->start(20);
    };
    QObject::connect(&controller, &MainController::OpeningsFinished, &controller, fire);
    // Runs once the event loop turns; with a factory count of 0 the poll starts without waiting
    // for OpeningsFinished.
    QTimer::singleShot(0, &controller, [&controller, fire] {
        if (controller.GetDispatcher()->GetFactoryCount() == 0) fire();
    });
}

}  // namespace Corvane::Qira

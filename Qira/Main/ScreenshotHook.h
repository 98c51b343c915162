#pragma once
// A test hook, off unless TAVRO_SCREENSHOT names a PNG file: once the
// openings of the start have ended and every visible page shows, the main
// window's grab is written there, one line "page N: X Y W H" (window
// coordinates) per visible page, "frame N: X Y W H" (the whole page
// rectangle with fractions, not clipped), "window: X Y W H" (its place on
// the screen) and "screenshot: PATH" go to standard error (standard output
// belongs to the log), and the window closes after TAVRO_SCREENSHOT_HOLD_MS
// (default 0) milliseconds.

#include <QString>

namespace Corvane::Qira {

class MainController;
class MainWindow;

// Arms the hook when the variable is set.
void ArmScreenshotHook(MainController& controller);

// Writes the grab and returns the page lines (also used by tavro-qt).
QString WriteWindowShot(MainWindow& window, const QString& pngPath, bool& written);

}  // namespace Corvane::Qira

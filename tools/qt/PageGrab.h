#pragma once
// tavro-qt grab FILE -o OUT.png [--page N] [--mode 0-3] [--zoom S|actual|fit-page|fit-width]
//                [--rotate R] [--viewport WxH] [--search TEXT]
//                [--tool hand|select|snapshot [--drag X Y DX DY] [--clipboard OUT2.png]]
//   the document view alone, offscreen: the file in one of the four page
//   arrangements (default 1, single page continuous), zoomed, turned by R
//   degrees (0, 90, 180, 270) and showing page N (default 1) in a viewport
//   of W x H pixels (default 800x600). Once every visible page has its image
//   (or has failed), the viewport's grab goes to OUT.png and standard output
//   gets one "page N: X Y W H" line per visible page (viewport coordinates,
//   not clipped to it), "current: N", "zoom: MODE SCALE", "viewport: W H",
//   "scroll: V H" (the two scroll values) and "pixels-per-point: F". Exit
//   0 when the picture was written, 1 when the file cannot be opened or the
//   pages never settle. With --search, the first hit of TEXT from page N on
//   is highlighted and scrolled into sight first, and a last line
//   "found: PAGE X Y W H" gives the highlight (viewport pixels) or
//   "found: none".
//   --fields shows the form field items (a main-view grab shows none
//   otherwise) and lists them as "field PAGE INDEX KIND NAME X Y W H";
//   --focus NAME makes that field's item the active one first (its editor
//   open) and adds "focus: NAME" or "focus: none".
//   With --tool the main document view is grabbed, in that tool. --drag
//   presses the left button at (X, Y) of the viewport, moves it by (DX, DY)
//   and releases it before the grab; the output then also has "message: T"
//   per message the view showed, "tool: KIND VARIANT" (the tool afterwards),
//   "selected: P X Y W H" (points) or "selected: P whole" per selection of
//   the copy selection, and with --clipboard "clipboard: W H" (the image is
//   written to OUT2.png) or "clipboard: none".

#include <QString>

#include <functional>

class QWidget;

namespace TavroQt {

int PageGrab(int argc, char** argv);
// Runs the event loop until done answers true; false after limitMs.
bool WaitUntil(const std::function<bool()>& done, int limitMs);

// Saves the viewport's part of view as a PNG picture at out, then prints
// lines; 0, or 1 (with a message) when the picture cannot be written.
int WriteViewportGrab(QWidget& view, const QWidget& viewport, const QString& out, const QString& lines);

}  // namespace TavroQt

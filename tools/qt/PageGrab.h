#pragma once
// tavro-qt grab FILE -o OUT.png [--page N] [--mode 0-3] [--zoom S|actual|fit-page|fit-width]
//                [--rotate R] [--viewport WxH] [--search TEXT]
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

#include <QString>

class QWidget;

namespace TavroQt {

int PageGrab(int argc, char** argv);

// Saves the viewport's part of view as a PNG picture at out, then prints
// lines; 0, or 1 (with a message) when the picture cannot be written.
int WriteViewportGrab(QWidget& view, const QWidget& viewport, const QString& out, const QString& lines);

}  // namespace TavroQt

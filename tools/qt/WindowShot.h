#pragma once
// tavro-qt shot --window [--theme dark|light] [--scale S] [--open FILE...] -o OUT.png
//   the main window with its controller, offscreen: the files opened into
//   tabs (a password is refused, a failure is written to standard error),
//   then the window grabbed into OUT.png and one "page N: X Y W H" line per
//   visible page of the current tab. Exit 0 when the picture was written.

namespace TavroQt {

int WindowShot(int argc, char** argv);

}  // namespace TavroQt

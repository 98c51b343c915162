#pragma once
// tavro-qt copy FILE (--pages A-B | --rect P X Y W H)...
//   the main document view's copy command, offscreen: the pages A to B
//   selected whole, the rectangles (points of page P's displayed space)
//   added as one drag each, then the selection copied as text. Standard
//   output gets the text/plain the clipboard received, as it is. A scanned
//   page prints "scanned page P" and copies nothing. Exit 0 when the copy
//   ran, 1 when the file cannot be opened or the copy failed (the errors go
//   to standard error), 2 for bad arguments.

namespace TavroQt {

int CopyCommand(int argc, char** argv);

}  // namespace TavroQt

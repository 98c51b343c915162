#pragma once
// tavro-qt thumbs FILE -o OUT.png [--zoom Z] [--height H]
//   the thumbnail column of the file alone, offscreen, at thumbnail zoom Z
//   (default 1, one of the column's steps 0.35 to 3), H pixels high
//   (default 600). Once the visible pictures are drawn the column's viewport
//   goes to OUT.png, and standard output gets one "page N: X Y W H" line per
//   visible picture (viewport pixels) and "zoom: Z". Exit 0 when written, 1
//   when the file cannot be opened or the pictures never come. The form
//   field items are hidden unless --fields, which shows them and adds one
//   "field PAGE NAME X Y W H" line per item of a visible page.

namespace TavroQt {

int ThumbCommand(int argc, char** argv);

}  // namespace TavroQt

#pragma once
// tavro-qt saveas FILE OUT [--edit]
//   the document view's Save As, offscreen, with the save dialog answering
//   OUT (and cancelling when it asks again). --edit first changes the
//   document's Title to "Edited by tavro-qt" through an undoable command of
//   the view. Prints the messages the view showed ("message: ..."), then
//   "saved" or "not saved", "path: P" (the document's file afterwards) and
//   "clean: yes|no" (the view's undo stack). Exit 0 when saved, 1 when not.

namespace TavroQt {

int SaveAs(int argc, char** argv);

}  // namespace TavroQt

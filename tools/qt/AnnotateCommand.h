#pragma once
// tavro-qt annotate FILE OUT [--page N] [--zoom Z] [--rotate R] STEPS...
//   drives a main document view offscreen: tools add annotations by clicks
//   and drags on the viewport (points in PDF user space of page N), the
//   selection is edited through the controller's requests, and --undo,
//   --redo and --save-to PATH (a copy: the document keeps its file) run in
//   the order given. OUT gets the final save. See the usage text for the
//   steps and the output lines.

namespace TavroQt {

int Annotate(int argc, char** argv);

}  // namespace TavroQt

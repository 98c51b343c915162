#pragma once
// tavro-qt print FILE -o OUT.pdf [--pages A-B|--current N] [--paper letter|a4]
//                    [--landscape] [--dpi N] [--cancel-after K] [--printer NAME]
//   prints the pages through the reader's print controller, its dialog
//   answered by the options: into a PDF file (the file printer) or, with
//   --printer, on that CUPS queue. --cancel-after K cancels once K pages were
//   painted, as the progress dialog's Cancel does. Prints "printed: N pages"
//   (the pages sent); exit 1 when the file cannot be opened or a page fails.

namespace TavroQt {

int PrintCommand(int argc, char** argv);
extern const char* const kPrintUsage;

}  // namespace TavroQt

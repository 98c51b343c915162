#pragma once
// tavro-qt search FILE TEXT [--case] [--words]
//   find-next over the whole document as the reader runs it, from page 1
//   once round: one "page P: x y w h" line per hit (the application's page
//   space, points, two decimals), then "end of pass". Exit 0; 1 when the
//   file cannot be opened or the search fails.
#include <QStringList>

namespace TavroQt {

// -1 when args[1] is not "search"; 2 for a usage error; else the exit code.
int RunSearchCommand(int argc, char** argv);
extern const char* const kSearchUsage;

}  // namespace TavroQt

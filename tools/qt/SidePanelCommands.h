#pragma once
// tavro-qt's commands over the outline, attachments, annotations and feature
// panels (offscreen, through the main window as a user would use them):
//
//   tavro-qt panel FILE --outline [--expand all|I.J...] [--click I.J...]
//     the rows shown, "I.J TITLE -> page N|action KIND|none", two spaces
//     per level, "+ " before a closed row with kids; --click: "goto N" (the
//     view's page afterwards) or "confirm KIND TARGET" (answered no).
//   tavro-qt panel FILE --attachments [--sort COLUMN asc|desc]
//     the table's rows, its five columns tab-separated as shown.
//   tavro-qt panel FILE --annotations [--request reply|delete|text|review|mark ROW [ARG]]
//     the comment threads, "KIND NAME author: T date: D review: R marked: M"
//     and "> CONTENTS", two spaces per level; --request: the user's action on
//     the ROW-th comment, and the signal the panel sends (to a recorder, not
//     the controller).
//   tavro-qt panel --features --content DIR [--theme dark|light]
//     "TITLE | IMG | URL" per cell, then "opened URL" for each cell's link
//     that "Learn more" opened.
//   tavro-qt attach FILE (--export ROW OUT | --save-all DIR | --open ROW --answer yes|no)
//     "written PATH", "error PATH TEXT" or "opened URL" per file.

#include <QStringList>

namespace Corvane::Qira {
class MainController;
}

namespace TavroQt {

int OutlinePanelCommand(Corvane::Qira::MainController& controller, const QStringList& args);
int AttachmentsPanelCommand(Corvane::Qira::MainController& controller, const QStringList& args);
int AnnotationsPanelCommand(Corvane::Qira::MainController& controller, const QStringList& args);
int FeaturesPanelCommand(const QStringList& args);
int AttachCommand(int argc, char** argv);

}  // namespace TavroQt

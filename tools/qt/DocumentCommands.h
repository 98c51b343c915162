#pragma once
// tavro-qt's document commands (open, render, info, outline, signatures,
// save): the reader's document objects driven from the command line.
#include <QStringList>

namespace TavroQt {

// -1 when args[1] names no document command; else the exit code.
int RunDocumentCommand(const QStringList& args);
extern const char* const kDocumentUsage;

}  // namespace TavroQt

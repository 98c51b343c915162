#pragma once
// tavro-qt's document commands (open, render, info, outline, signatures,
// save): the reader's document objects driven from the command line.
#include <QDateTime>
#include <QStringList>

namespace TavroQt {

// -1 when args[1] names no document command; else the exit code.
int RunDocumentCommand(const QStringList& args);
extern const char* const kDocumentUsage;
// A signature's signing time as "yyyy-MM-ddTHH:mm:ss+hh:mm", "-" without one.
QString SigningTimeIso(bool hasTime, const QDateTime& time);

}  // namespace TavroQt

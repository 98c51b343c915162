#pragma once
// tavro-qt's editing-service commands (annot-add, annots, groups,
// attachments, certs): the document wrappers' new annotations, lookups,
// groups, attachments and signing certificates from the command line.
#include <QStringList>

namespace TavroQt {

// -1 when args[1] names none of these commands; else the exit code
// (2: bad arguments).
int RunAnnotCommand(const QStringList& args);
extern const char* const kAnnotUsage;

}  // namespace TavroQt

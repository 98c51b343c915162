#pragma once
// tavro-qt's form-field commands (field-pictures): the field wrappers'
// appearance pictures from the command line.
#include <QStringList>

namespace TavroQt {

// -1 when args[1] names none of these commands; else the exit code
// (2: bad arguments).
int RunFieldCommand(const QStringList& args);
extern const char* const kFieldUsage;
// tavro-qt fields / field-request: the field items over the main view.
int FieldItemsCommand(int argc, char** argv);
int FieldRequestCommand(int argc, char** argv);
int FieldResetCommand(int argc, char** argv);
int FieldSubmitCommand(int argc, char** argv);

}  // namespace TavroQt

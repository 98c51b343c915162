#pragma once
// tavro-qt actions: the actions of a page's links and screen annotations,
// their wrappers and resolved targets, and running them through the
// executer with the question answered from the command line.
#include <QStringList>

namespace TavroQt {

// The whole program for "tavro-qt actions ..." (the application and its
// libraries are started for it).
int ActionsProgram(int argc, char** argv);
// Once they are: 2 on bad arguments, else the exit code.
int ActionsCommand(const QStringList& args);

}  // namespace TavroQt

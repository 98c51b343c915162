// tavro [FILE [PASSWORD]]: the reader program.

#include "Qira/Main/Startup.h"

int main(int argc, char** argv)
{
    using namespace Corvane::Qira;
    return RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), RunMainWindow});
}

/*
 * Searches a document from page 1 and prints each hit as it is found. Search checks the arguments,
 * opens the document without a view and calls PdfDocument::Search until it answers false;
 * RunSearchCommand wraps it in the program's start-up and adds the usage text.
 */
#include "tools/qt/SearchCommands.h"

#include <cstdio>
#include <memory>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/Startup.h"
#include "Qira/Wrappers/PdfDocument.h"

using namespace Corvane::Qira;

namespace TavroQt {

// RunSearchCommand drops six of the seven leading blanks to make room for "usage:".
const char* const kSearchUsage = "       tavro-qt search FILE TEXT [--case] [--words]\n";

namespace {

int Search(Application&, const QStringList& args)
{
    // The file may not begin with a dash, but the text may. An empty text is refused.
    if (args.size() < 4 || args[2].startsWith(QLatin1Char('-')) || args[3].isEmpty()) return 2;
    SearchOptions how;
    for (int i = 4; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--case")) how.matchCase = true;
        else if (args[i] == QLatin1String("--words")) how.wholeWords = true;
        else return 2;
    }
    std::unique_ptr<PdfDocument> document;
    try {
        document = std::make_unique<PdfDocument>(args[2], QString(), nullptr);
    } catch (const Corvane::Bast::Errors& e) {
        std::fprintf(stderr, "tavro-qt: %s: %s\n", args[2].toUtf8().constData(), ErrorsToQString(e).toUtf8().constData());
        return 1;
    }
    // A document without pages skips the search and still ends with the closing line.
    if (document->GetPageCount() > 0) {
        quint32 page = 1;
        QRectF hit;
        Corvane::Bast::Errors errors;
        // page and hit carry the place of the last hit from one round to the next, so they are set
        // up once, outside the loop. False means either the end or a failure; errors tells which.
        while (document->Search(page, args[3], how, nullptr, &hit, &errors))
            std::printf("page %u: %.2f %.2f %.2f %.2f\n", page, hit.x(), hit.y(), hit.width(), hit.height());
        if (!errors.empty()) {
            std::fprintf(stderr, "tavro-qt: %s\n", ErrorsToQString(errors).toUtf8().constData());
            return 1;
        }
    }
    std::printf("end of pass\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int RunSearchCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), Search});
    if (rc == 2) std::fprintf(stderr, "usage:%s", kSearchUsage + 6);
    return rc;
}

}  // namespace TavroQt

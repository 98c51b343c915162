// tavro-tool commands over a document's annotations.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>

#include "bast/Strings.h"
#include "tools/AnnotDetail.h"
#include "tools/Tool.h"
#include "varn/adp/Annotation.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/DocumentWalk.h"
#include "varn/adp/FormField.h"

namespace {

namespace ADP = Corvane::Varn::ADP;
namespace Bast = Corvane::Bast;
using Tavro::Tool::TypedSession;

using Tavro::Tool::AnnotNumber;
using Tavro::Tool::AnnotLineText;

// Prints one line per annotation of a PDF, page by page, or hands the file to the detail or roots
// listing. The command checks its arguments, opens a TypedSession, asks for the page list and
// walks the annotations of each page. Bast::Errors are caught per annotation and per page, so the
// walk goes on after one, and the exit status becomes 1. Errors thrown while the session opens or
// the pages are listed are not caught here.
std::string AnnotsId(const Corvane::Varn::ADP::Memory::SwapablePtrBase& h)
{
    // An annotation stored directly has no object number; two dashes keep the NUM and GEN columns
    // in place.
    if (!h.IsIndirect()) return "- -";
    const auto id = h.GetObjID();
    return std::to_string(id.number) + " " + std::to_string(id.generation);
}

int AnnotsCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    // The option counts only as the second argument, so "FILE --detail --roots" has three
    // arguments and ends in Usage.
    const bool detail = args.size() == 2 && args[1] == "--detail";
    const bool roots = args.size() == 2 && args[1] == "--roots";
    if (args.size() != 1 && !detail && !roots) return Tavro::Tool::Usage();
    if (detail) return Tavro::Tool::AnnotsDetail(args[0], password);
    if (roots) return Tavro::Tool::AnnotsRoots(args[0], password);
    TypedSession session(args[0], password);
    Bast::Errors problems;
    const auto pages = ADP::ListDocumentPages(session.Doc(), &problems);
    // Problems met while listing the pages set the exit status now but are printed after the
    // annotation lines.
    bool failed = !problems.empty();
    std::size_t n = 0;
    for (const auto& entry : pages) {
        // Counted before anything can skip or throw, so a page without annotations still uses up
        // its number.
        ++n;
        try {
            const auto annots = entry.page->annots;
            if (!annots) continue;
            for (const auto& item : annots->items) {
                try {
                    std::array<double, 4> r{};
                    std::string subtype, id;
                    if (item.first) {
                        subtype = item.first->subtype.empty() ? "-" : item.first->subtype;
                        r = item.first->NormalizedRect();
                        id = AnnotsId(item.first);
                    } else if (item.second) {
                        subtype = item.second->SubtypeName();
                        r = item.second->NormalizedRect();
                        id = AnnotsId(item.second);
                    } else {
                        // An item with neither pointer set is passed over without counting as a
                        // failure.
                        continue;
                    }
                    // Written only once subtype, rectangle and id are all read, so an error in
                    // those leaves no partial line.
                    std::cout << n << " " << id << " " << subtype << " " << AnnotNumber(r[0]) << " "
                              << AnnotNumber(r[1]) << " " << AnnotNumber(r[2]) << " " << AnnotNumber(r[3]) << "\n";
                } catch (const Bast::Errors& e) {
                    Tavro::Tool::PrintErrors(e);
                    failed = true;
                }
            }
        } catch (const Bast::Errors& e) {
            Tavro::Tool::PrintErrors(e);
            failed = true;
        }
    }
    std::cout.flush();
    if (!problems.empty()) Tavro::Tool::PrintErrors(problems);
    return failed ? 1 : 0;
}

Tavro::Tool::CommandRegistration annotsReg("annots", &AnnotsCommand,
                                           "  annots FILE [--detail | --roots]\n"
                                           "                       one line per annotation: PAGE NUM GEN SUBTYPE X0 Y0 X1 Y1;\n"
                                           "                       --detail adds nm, contents, title, subject, color, opacity,\n"
                                           "                       flags, irt, popup, ap, state, icon, file, dest and parent\n"
                                           "                       lines; --roots: the top-level annotations with replies N\n");

}  // namespace

// tavro-tool commands over sticky notes, file attachments, links and
// popups: replies, the export of an attached file, the page's top-level
// annotations, and their lines of the --detail block.
#include <iostream>
#include <string>

#include "bast/Strings.h"
#include "tools/AnnotDetail.h"
#include "tools/DalSession.h"
#include "tools/Tool.h"
#include "varn/Errors.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/Destination.h"
#include "varn/dal/FileAttachmentAnnotation.h"
#include "varn/dal/LinkAnnotation.h"
#include "varn/dal/MediaAnnotations.h"
#include "varn/dal/Page.h"
#include "varn/dal/TextAnnotation.h"

namespace {

namespace ADP = Corvane::Varn::ADP;
namespace DAL = Corvane::Varn::DAL;
namespace Bast = Corvane::Bast;
using Tavro::Tool::AnnotLineText;
using Tavro::Tool::AnnotNumber;
using Tavro::Tool::DalSession;

// Replies to annotations, exports attached files and prints annotation lines for the listings.
// Both commands read their arguments, find one annotation by name or object number with NoteFind,
// and work on it through a typed annotation object while they hold the document lock. The reply
// command and the listing of root annotations share one line format, built by NoteLine. The
// listing gathers errors page by page and goes on, while the two commands leave errors to their
// caller.
std::string NoteObjId(const ADP::Memory::SwapablePtrBase& h)
{
    if (!h || !h.IsIndirect()) return "- -";
    const auto id = h.GetObjID();
    return std::to_string(id.number) + " " + std::to_string(id.generation);
}

// Gives page, object and generation number, subtype and the rectangle's four numbers. The handle
// is dereferenced unchecked, so it must not be null.
std::string NoteLine(std::uint32_t n, const DAL::AnnotHandle& h)
{
    const auto r = h->NormalizedRect();
    return std::to_string(n) + " " + NoteObjId(h) + " " + h->SubtypeName() + " " + AnnotNumber(r[0]) + " " +
           AnnotNumber(r[1]) + " " + AnnotNumber(r[2]) + " " + AnnotNumber(r[3]);
}

// The annotation named by --nm or --obj on any page.
bool NoteFind(DAL::Document& doc, const std::string& nm, long obj, std::uint32_t& pageNumber, DAL::AnnotHandle& found)
{
    // With obj above 0 the object number decides and nm is ignored; otherwise the name does. The
    // first match wins, in page order and then in the order of the page's list, so a name used
    // twice finds the earlier one.
    const std::wstring name = Bast::U8ToU16(nm);
    for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n) {
        const auto annots = doc.GetPage(n)->GetHandle()->annots;
        if (!annots) continue;
        for (const auto& item : annots->items) {
            // Null entries must be passed over here, since both ways of matching use the handle.
            if (!item.second) continue;
            // Only an indirect annotation can match a number, so one stored directly in the list
            // is found by name alone. The generation is not compared.
            const bool match = obj > 0 ? item.second.IsIndirect() &&
                                             item.second.GetObjID().number == static_cast<std::uint64_t>(obj)
                                       : item.second->name == name;
            if (match) {
                pageNumber = n;
                found = item.second;
                return true;
            }
        }
    }
    return false;
}

// --nm NAME or --obj NUM at args[i].
bool NoteTargetArg(const std::vector<std::string>& args, std::size_t& i, std::string& nm, long& obj, bool& byName)
{
    // The option needs a value after it. On success i stands on that value, so the caller's loop
    // goes on with the argument behind it.
    if (i + 1 >= args.size()) return false;
    if (args[i] == "--nm") {
        nm = args[++i];
        byName = true;
        return true;
    }
    double v = 0;
    // Object numbers are whole and start at 1: 12.5 is refused because the cast gives 12. The
    // lower bound also lets callers read obj > 0 as "--obj was given".
    if (!Tavro::Tool::ParseReal(args[++i], v) || v < 1 || v > 9999999999.0 || v != static_cast<long>(v)) return false;
    obj = static_cast<long>(v);
    return true;
}

int AnnotReplyCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    using Tavro::Tool::Usage;
    std::string file, out, nm;
    long obj = 0;
    bool byName = false, undo = false;
    std::optional<std::wstring> contents, title;
    std::vector<double> rect;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--nm" || a == "--obj") {
            if (!NoteTargetArg(args, i, nm, obj, byName)) return Usage();
        } else if (a == "--rect") {
            // Takes numbers until four are held, so a negative coordinate is read as a value here
            // and never as an option. Fewer than four are refused after the loop.
            while (rect.size() < 4 && i + 1 < args.size()) {
                double v = 0;
                if (!Tavro::Tool::ParseReal(args[++i], v)) return Usage();
                rect.push_back(v);
            }
        } else if ((a == "--contents" || a == "--title") && hasValue) {
            (a == "--contents" ? contents : title) = Bast::U8ToU16(args[++i]);
        } else if (a == "--undo") {
            undo = true;
        } else if (file.empty() && !a.empty() && a[0] != '-') {
            // The first bare argument is the input and the second the output, wherever the options
            // stand between them.
            file = a;
        } else if (out.empty() && !a.empty() && a[0] != '-') {
            out = a;
        } else {
            return Usage();
        }
    }
    // The comparison is true when both --nm and --obj were given or neither was, so exactly one
    // must be there. The contents may be empty text but the option can't be left out.
    if (file.empty() || out.empty() || byName == (obj > 0) || rect.size() != 4 || !contents) return Usage();
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    std::uint32_t pageNumber = 0;
    DAL::AnnotHandle target;
    if (!NoteFind(doc, nm, obj, pageNumber, target)) {
        std::cerr << "tavro-tool: no such annotation\n";
        return 1;
    }
    const char* fn = "tavro-tool annot-reply";
    // Both texts are checked before the snapshot and the new note, so a refused text leaves the
    // document unchanged.
    DAL::RequirePdfText(*contents, fn);
    if (title) DAL::RequirePdfText(*title, fn);
    const std::shared_ptr<DAL::Core> core = doc.GetCore();
    const DAL::AnnotPageHandle page = doc.GetPage(pageNumber)->GetHandle();
    // Taken before the first change, so that --undo has a state from before the reply to go back
    // to.
    doc.TakeSnapshot();
    // The note starts with empty text and gets its contents, and the title if there is one, in the
    // steps that follow.
    const auto reply = DAL::Annotation::Create(core, page, target)
                           ->AddReplyStickyNote(DAL::AnnotRect(rect[0], rect[1], rect[2], rect[3]), L"");
    reply->SetContents(*contents);
    if (title) std::dynamic_pointer_cast<DAL::MarkupAnnotation>(reply)->SetTitle(*title);
    // The line is put together while the reply is still in the document, as an undo takes it back.
    // It is printed only after the save, so a failed save doesn't report "added".
    const DAL::AnnotHandle made = reply->GetHandle();
    const std::string line = NoteLine(pageNumber, made) + " nm=" + AnnotLineText(reply->GetName()) + " irt " +
                             NoteObjId(made->inReplyTo);
    // The undo comes before the save, so with --undo the output is written without the reply, and
    // both "added" and "undone" are printed.
    if (undo) doc.Undo(false);
    doc.SaveAs(Bast::U8ToU16(out), nullptr);
    Tavro::Tool::PrintSaveWarnings(core->GetStore().GetSaveWarnings());
    std::cout << "added " << line << "\n";
    if (undo) std::cout << "undone\n";
    return 0;
}

int AnnotExportCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    using Tavro::Tool::Usage;
    std::string file, out, nm;
    long obj = 0;
    bool byName = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--nm" || a == "--obj") {
            if (!NoteTargetArg(args, i, nm, obj, byName)) return Usage();
        } else if (file.empty() && !a.empty() && a[0] != '-') {
            file = a;
        } else if (out.empty() && !a.empty() && a[0] != '-') {
            out = a;
        } else {
            return Usage();
        }
    }
    if (file.empty() || out.empty() || byName == (obj > 0)) return Usage();
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    std::uint32_t pageNumber = 0;
    DAL::AnnotHandle target;
    if (!NoteFind(doc, nm, obj, pageNumber, target)) {
        std::cerr << "tavro-tool: no such annotation\n";
        return 1;
    }
    // The cast gives null when the annotation found is of another kind, which ends the command
    // with status 1 before any output is written.
    const auto att = std::dynamic_pointer_cast<DAL::FileAttachment>(
        DAL::Annotation::Create(doc.GetCore(), doc.GetPage(pageNumber)->GetHandle(), target));
    if (!att) {
        std::cerr << "tavro-tool: not a file attachment\n";
        return 1;
    }
    // The export comes first, so "exported" is printed only once the file has been written.
    att->ExportFile(Bast::U8ToU16(out));
    std::cout << "exported " << att->GetFileStreamSize() << " " << AnnotLineText(att->GetFileName()) << "\n";
    return 0;
}

Tavro::Tool::CommandRegistration annotReplyReg(
    "annot-reply", &AnnotReplyCommand,
    "  annot-reply FILE OUT (--nm NAME | --obj NUM) --rect X0 Y0 X1 Y1 --contents TEXT [--title AUTHOR] [--undo]\n"
    "                       adds a sticky note replying to the annotation and saves OUT incrementally;\n"
    "                       prints added, its annots line, nm=NAME and irt NUM GEN\n");
Tavro::Tool::CommandRegistration annotExportReg(
    "annot-export", &AnnotExportCommand,
    "  annot-export FILE (--nm NAME | --obj NUM) OUT\n"
    "                       writes the file a file attachment carries to OUT (never over an existing\n"
    "                       file); prints exported SIZE NAME\n");

}  // namespace

namespace Tavro::Tool {

// Builds the extra lines by subtype, each indented by two spaces and ended by a line feed.
// Subtypes without a case give an empty string.
std::string AnnotNoteDetail(const std::shared_ptr<DAL::Core>& core, const DAL::AnnotPageHandle& page,
                            const DAL::AnnotHandle& h)
{
    std::string out;
    const auto a = h.operator->();
    // Each value is fetched in its own call, so an error blanks just that value: an unreadable
    // name with a readable size of 1200 gives "file - 1200".
    const auto orDash = [](const auto& get) -> std::string {
        try {
            return get();
        } catch (const Bast::Errors&) {
            return "-";
        }
    };
    switch (a->subtype) {
    case ADP::Text: out += "  icon " + a->text.icon + "\n"; break;
    case ADP::Sound: out += "  icon " + a->sound.icon + "\n"; break;
    case ADP::FileAttachment: {
        out += "  icon " + a->fileAttachment.icon + "\n";
        const DAL::FileAttachment att(h, page, core);
        out += "  file " + orDash([&] { return AnnotLineText(att.GetFileName()); }) + " " +
               orDash([&] { return std::to_string(att.GetFileStreamSize()); }) + "\n";
        break;
    }
    case ADP::Link: {
        const DAL::Link link(h, page, core);
        out += "  dest " + orDash([&]() -> std::string {
                   const auto dest = link.GetDestination();
                   // "none" means the link has no destination, while "-" means that reading it
                   // failed.
                   if (!dest) return "none";
                   return "page " + std::to_string(dest->GetPageNo());
               }) + "\n";
        break;
    }
    case ADP::Popup:
        // A popup without a parent gets no parent line at all, not a dash.
        if (a->popupKeys.parent) out += "  parent " + NoteObjId(a->popupKeys.parent) + "\n";
        break;
    default: break;
    }
    return out;
}

int AnnotsRoots(const std::string& file, const std::optional<std::string>& password)
{
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    Bast::Errors problems;
    for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n) {
        // An error that escapes to this level ends the current page only; the next page is still
        // listed.
        try {
            const auto page = doc.GetPage(n);
            for (const auto& a : page->GetRootAnnotations(&problems)) {
                std::size_t replies = 0;
                // A failed count has its own handler, so the annotation is still printed, with 0
                // replies, and the error joins the problems.
                try {
                    DAL::AnnotList list;
                    DAL::AnnotGetReplies(page->GetHandle(), a->GetHandle(), list);
                    replies = list.size();
                } catch (const Bast::Errors& e) {
                    problems.insert(problems.end(), e.begin(), e.end());
                }
                std::cout << NoteLine(n, a->GetHandle()) << " replies " << replies << "\n";
            }
        } catch (const Bast::Errors& e) {
            problems.insert(problems.end(), e.begin(), e.end());
        }
    }
    std::cout.flush();
    // Status 0 means that no problem was met on any page; otherwise the lines already printed
    // stand and the status is 1.
    if (problems.empty()) return 0;
    PrintErrors(problems);
    return 1;
}

}  // namespace Tavro::Tool

// tavro-tool commands that add and delete annotations through the document
// access layer, and the --detail block of annots.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <unordered_set>

#include "bast/Strings.h"
#include "tools/AnnotDetail.h"
#include "tools/DalSession.h"
#include "tools/Tool.h"
#include "varn/Errors.h"
#include "varn/adp/Annotation.h"
#include "varn/adp/Appearance.h"
#include "varn/cos/Document.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/MarkupAnnotation.h"
#include "varn/dal/TextMarkup.h"
#include "varn/io/Buffers.h"

namespace {

namespace ADP = Corvane::Varn::ADP;
namespace COS = Corvane::Varn::COS;
namespace DAL = Corvane::Varn::DAL;
namespace IO = Corvane::Varn::IO;
namespace Bast = Corvane::Bast;
namespace Varn = Corvane::Varn;
using Tavro::Tool::DalSession;

using Tavro::Tool::AnnotLineText;
using Tavro::Tool::AnnotNumber;

std::string AnnotObjId(const ADP::Memory::SwapablePtrBase& h)
{
    if (!h || !h.IsIndirect()) return "- -";
    const auto id = h.GetObjID();
    return std::to_string(id.number) + " " + std::to_string(id.generation);
}

// The annots line of one annotation on page n.
std::string AnnotLine(std::uint32_t n, const DAL::AnnotHandle& h)
{
    const auto r = h->NormalizedRect();
    return std::to_string(n) + " " + AnnotObjId(h) + " " + h->SubtypeName() + " " + AnnotNumber(r[0]) + " " +
           AnnotNumber(r[1]) + " " + AnnotNumber(r[2]) + " " + AnnotNumber(r[3]);
}

// The numbers following args[i] up to the next option.
bool AnnotNumbers(const std::vector<std::string>& args, std::size_t& i, std::vector<double>& out)
{
    while (i + 1 < args.size() && !(args[i + 1].size() > 2 && args[i + 1].compare(0, 2, "--") == 0)) {
        double v = 0;
        if (!Tavro::Tool::ParseReal(args[++i], v)) return false;
        out.push_back(v);
    }
    return true;
}

// A full save of the document as it stands: every object copied under its
// own number into a new file.
void AnnotSaveFull(DAL::Document& doc, const std::string& out)
{
    std::string bytes;
    doc.SaveTo(std::make_shared<IO::StringBuffer>(bytes), nullptr);
    auto saved = std::make_shared<IO::StringBuffer>(bytes);
    COS::DocumentOptions options;
    options.keepDanglingReferences = true;
    COS::Document src(saved, false, nullptr, 0, options, nullptr);
    Tavro::Tool::SaveFullCopy(src, out, nullptr, false);
}

int AnnotAddCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    using Tavro::Tool::Usage;
    std::string file, out, type, nm;
    std::optional<std::wstring> contents, title;
    std::vector<double> quads, color;
    std::optional<double> opacity;
    long pageNumber = 0;
    bool full = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--page" && hasValue) {
            double v = 0;
            if (!Tavro::Tool::ParseReal(args[++i], v) || v < 1 || v > 1e9 || v != static_cast<long>(v)) return Usage();
            pageNumber = static_cast<long>(v);
        } else if (a == "--type" && hasValue) {
            type = args[++i];
        } else if (a == "--quads") {
            if (!AnnotNumbers(args, i, quads)) return Usage();
        } else if (a == "--color") {
            if (!AnnotNumbers(args, i, color) || color.size() != 3) return Usage();
        } else if (a == "--opacity" && hasValue) {
            double v = 0;
            if (!Tavro::Tool::ParseReal(args[++i], v)) return Usage();
            opacity = v;
        } else if (a == "--contents" && hasValue) {
            contents = Bast::U8ToU16(args[++i]);
        } else if (a == "--title" && hasValue) {
            title = Bast::U8ToU16(args[++i]);
        } else if (a == "--nm" && hasValue) {
            nm = args[++i];
        } else if (a == "--full") {
            full = true;
        } else if (file.empty() && !a.empty() && a[0] != '-') {
            file = a;
        } else if (out.empty() && !a.empty() && a[0] != '-') {
            out = a;
        } else {
            return Usage();
        }
    }
    ADP::AnnotationSubtype subtype;
    if (type == "Highlight") subtype = ADP::Highlight;
    else if (type == "Underline") subtype = ADP::Underline;
    else if (type == "Squiggly") subtype = ADP::Squiggly;
    else if (type == "StrikeOut") subtype = ADP::StrikeOut;
    else return Usage();
    if (file.empty() || out.empty() || pageNumber < 1 || quads.empty() || quads.size() % 8 != 0) return Usage();

    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    const std::shared_ptr<DAL::Core> core = doc.GetCore();
    const auto pageObject = doc.GetPage(static_cast<std::uint32_t>(pageNumber));
    const DAL::AnnotPageHandle page = pageObject->GetHandle();
    // The QuadPoints order of the file (upper left, upper right, lower
    // left, lower right for upright text) into the points of the classes.
    DAL::TextMarkupAnnotation::Points points;
    for (std::size_t i = 0; i < quads.size(); i += 8) {
        points.push_back({quads[i + 4], quads[i + 5]});
        points.push_back({quads[i + 6], quads[i + 7]});
        points.push_back({quads[i + 2], quads[i + 3]});
        points.push_back({quads[i + 0], quads[i + 1]});
    }
    const std::wstring name = Bast::U8ToU16(nm);
    // Everything the classes would refuse is refused before the document changes.
    const char* fn = "tavro-tool annot-add";
    if (!DAL::AnnotIsNameUnique(page, name)) CORVANE_THROW(Varn::ERR_WRONG_PARAM, fn, name);
    std::optional<DAL::Annotation::ColorRGB> rgb;
    if (!color.empty()) rgb = DAL::Annotation::ColorRGB(color);
    if (opacity && !(*opacity >= 0 && *opacity <= 1)) CORVANE_THROW(Varn::ERR_WRONG_PARAM, fn, Bast::ToWStr(*opacity));
    DAL::RequirePdfText(name, fn);
    if (contents) DAL::RequirePdfText(*contents, fn);
    if (title) DAL::RequirePdfText(*title, fn);

    doc.TakeSnapshot();
    DAL::AnnotHandle annot;
    annot.New();
    annot->page = page;
    core->GetStore().AddNewObject(annot);
    DAL::PageAddAnnot(page, annot);
    std::shared_ptr<DAL::TextMarkupSubtype> made;
    switch (subtype) {
    case ADP::Highlight: made = std::make_shared<DAL::Highlight>(core, annot, page, points, DAL::QuadPairs{}, name); break;
    case ADP::Underline: made = std::make_shared<DAL::Underline>(core, annot, page, points, DAL::QuadPairs{}, name); break;
    case ADP::Squiggly: made = std::make_shared<DAL::Squiggly>(core, annot, page, points, DAL::QuadPairs{}, name); break;
    default: made = std::make_shared<DAL::StrikeOut>(core, annot, page, points, DAL::QuadPairs{}, name); break;
    }
    if (contents) made->SetContents(*contents);
    if (title) made->SetTitle(*title);
    if (rgb) made->SetColor(*rgb);
    if (opacity) made->SetOpacity(*opacity);

    if (full) {
        AnnotSaveFull(doc, out);
    } else {
        doc.SaveAs(Bast::U8ToU16(out), nullptr);
        Tavro::Tool::PrintSaveWarnings(core->GetStore().GetSaveWarnings());
    }
    std::cout << "added " << AnnotLine(static_cast<std::uint32_t>(pageNumber), annot)
              << " nm=" << AnnotLineText(made->GetName()) << "\n";
    return 0;
}

// The annotation named by --nm or --obj on any page: its page number and handle.
bool AnnotFind(DAL::Document& doc, const std::string& nm, long obj, std::uint32_t& pageNumber, DAL::AnnotHandle& found)
{
    const std::wstring name = Bast::U8ToU16(nm);
    for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n) {
        const auto annots = doc.GetPage(n)->GetHandle()->annots;
        if (!annots) continue;
        for (const auto& item : annots->items) {
            if (!item.second) continue;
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

int AnnotDeleteCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    using Tavro::Tool::Usage;
    std::string file, out, nm;
    long obj = 0;
    bool undo = false, byName = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--nm" && hasValue) {
            nm = args[++i];
            byName = true;
        } else if (a == "--obj" && hasValue) {
            double v = 0;
            if (!Tavro::Tool::ParseReal(args[++i], v) || v < 1 || v > 9999999999.0 || v != static_cast<long>(v))
                return Usage();
            obj = static_cast<long>(v);
        } else if (a == "--undo") {
            undo = true;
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
    DAL::AnnotHandle annot;
    if (!AnnotFind(doc, nm, obj, pageNumber, annot)) {
        std::cerr << "tavro-tool: no such annotation\n";
        return 1;
    }
    doc.TakeSnapshot();
    DAL::AnnotDeleteResult result;
    DAL::AnnotDelete(doc.GetCore(), doc.GetPage(pageNumber)->GetHandle(), annot, &result);
    for (const auto& d : result.deleted)
        std::cout << "deleted " << d.id.number << " " << d.id.generation << " " << d.subtype << "\n";
    for (const auto& h : result.detached) std::cout << "detached " << AnnotObjId(h) << "\n";
    if (undo) {
        doc.Undo(false);
        std::cout << "undone\n";
    }
    doc.SaveAs(Bast::U8ToU16(out), nullptr);
    Tavro::Tool::PrintSaveWarnings(doc.GetCore()->GetStore().GetSaveWarnings());
    return 0;
}

// The state line of a root or reply; "-" for a lookup the file's state
// replies make fail.
std::string AnnotStateLine(const DAL::Annotation& a)
{
    if (!a.IsRoot() && !a.IsReply()) return {};
    static constexpr const char* marked[] = {"Marked", "Unmarked"};
    static constexpr const char* review[] = {"Accepted", "Rejected", "Cancelled", "Completed", "None"};
    std::string m = "-", r = "-";
    try {
        m = marked[a.GetStateMarked()];
    } catch (const Bast::Errors&) {
    }
    try {
        r = review[a.GetStateReview()];
    } catch (const Bast::Errors&) {
    }
    return "  state " + m + " " + r + "\n";
}

// The annots line and --detail block of one annotation.
std::string AnnotBlock(std::uint32_t n, const std::shared_ptr<DAL::Core>& core, const DAL::AnnotPageHandle& page,
                       const DAL::AnnotHandle& h)
{
    std::string out = AnnotLine(n, h) + "\n" + Tavro::Tool::AnnotDetail(*h.Get());
    try {
        out += Tavro::Tool::AnnotNoteDetail(core, page, h);
    } catch (const Bast::Errors&) {
    }
    try {
        out += AnnotStateLine(DAL::Annotation(h, page, core));
    } catch (const Bast::Errors&) {
    }
    return out;
}

// The target of --nm NAME or --obj NUM at args[i].
bool AnnotTargetArg(const std::vector<std::string>& args, std::size_t& i, std::string& nm, long& obj, bool& byName)
{
    if (i + 1 >= args.size()) return false;
    if (args[i] == "--nm") {
        nm = args[++i];
        byName = true;
        return true;
    }
    double v = 0;
    if (!Tavro::Tool::ParseReal(args[++i], v) || v < 1 || v > 9999999999.0 || v != static_cast<long>(v)) return false;
    obj = static_cast<long>(v);
    return true;
}

int AnnotFlagBit(const std::string& name)
{
    static constexpr const char* names[] = {"invisible", "hidden", "print", "nozoom", "norotate",
                                            "noview", "readonly", "locked", "togglenoview", "lockedcontents"};
    for (int i = 0; i < 10; ++i)
        if (name == names[i]) return 1 << i;
    return 0;
}

int AnnotEditCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    using Tavro::Tool::Usage;
    std::string file, out, nm, replyTo, state, author;
    long obj = 0;
    bool undo = false, byName = false, authorGiven = false;
    std::optional<std::wstring> contents, title, subject;
    std::optional<std::vector<double>> color, rect, dash;
    std::optional<double> opacity, border;
    std::optional<int> style;
    std::vector<std::pair<int, bool>> flags;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--nm" || a == "--obj") {
            if (!AnnotTargetArg(args, i, nm, obj, byName)) return Usage();
        } else if ((a == "--contents" || a == "--title" || a == "--subject") && hasValue) {
            (a == "--contents" ? contents : a == "--title" ? title : subject) = Bast::U8ToU16(args[++i]);
        } else if (a == "--color") {
            if (hasValue && args[i + 1] == "none") {
                ++i;
                color = std::vector<double>{};
            } else {
                std::vector<double> v;
                if (!AnnotNumbers(args, i, v) || v.size() != 3) return Usage();
                color = v;
            }
        } else if (a == "--rect") {
            std::vector<double> v;
            if (!AnnotNumbers(args, i, v) || v.size() != 4) return Usage();
            rect = v;
        } else if (a == "--dash") {
            std::vector<double> v;
            if (!AnnotNumbers(args, i, v)) return Usage();
            dash = v;
        } else if ((a == "--opacity" || a == "--border") && hasValue) {
            double v = 0;
            if (!Tavro::Tool::ParseReal(args[++i], v)) return Usage();
            (a == "--opacity" ? opacity : border) = v;
        } else if (a == "--style" && hasValue) {
            static const std::string styles = "SDBIU";
            const std::string v = args[++i];
            if (v.size() != 1 || styles.find(v[0]) == std::string::npos) return Usage();
            style = static_cast<int>(styles.find(v[0]));
        } else if (a == "--flag" && i + 2 < args.size()) {
            const int bit = AnnotFlagBit(args[i + 1]);
            const std::string on = args[i + 2];
            if (bit == 0 || (on != "on" && on != "off")) return Usage();
            flags.emplace_back(bit, on == "on");
            i += 2;
        } else if (a == "--reply-to" && hasValue) {
            replyTo = args[++i];
        } else if (a == "--state" && hasValue) {
            state = args[++i];
        } else if (a == "--author" && hasValue) {
            author = args[++i];
            authorGiven = true;
        } else if (a == "--undo") {
            undo = true;
        } else if (file.empty() && !a.empty() && a[0] != '-') {
            file = a;
        } else if (out.empty() && !a.empty() && a[0] != '-') {
            out = a;
        } else {
            return Usage();
        }
    }
    static constexpr const char* marked[] = {"Marked", "Unmarked"};
    static constexpr const char* review[] = {"Accepted", "Rejected", "Cancelled", "Completed", "None"};
    int markedState = -1, reviewState = -1;
    for (int k = 0; k < 2; ++k)
        if (state == marked[k]) markedState = k;
    for (int k = 0; k < 5; ++k)
        if (state == review[k]) reviewState = k;
    if (!state.empty() && ((markedState < 0 && reviewState < 0) || !authorGiven)) return Usage();
    if (file.empty() || out.empty() || byName == (obj > 0)) return Usage();

    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    std::uint32_t pageNumber = 0;
    DAL::AnnotHandle handle, target;
    if (!AnnotFind(doc, nm, obj, pageNumber, handle)) {
        std::cerr << "tavro-tool: no such annotation\n";
        return 1;
    }
    std::uint32_t targetPage = 0;
    if (!replyTo.empty() && !AnnotFind(doc, replyTo, 0, targetPage, target)) {
        std::cerr << "tavro-tool: no annotation " << replyTo << "\n";
        return 1;
    }
    const std::shared_ptr<DAL::Core> core = doc.GetCore();
    const DAL::AnnotPageHandle page = doc.GetPage(pageNumber)->GetHandle();
    const auto annot = DAL::Annotation::Create(core, page, handle);
    auto* markup = dynamic_cast<DAL::MarkupAnnotation*>(annot.get());
    if ((title || subject || opacity) && !markup) {
        std::cerr << "tavro-tool: not a markup annotation\n";
        return 1;
    }
    doc.TakeSnapshot();
    if (contents) annot->SetContents(*contents);
    if (title) markup->SetTitle(*title);
    if (subject) markup->SetSubject(*subject);
    if (rect) annot->SetRect(DAL::AnnotRect((*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]));
    for (const auto& [bit, on] : flags) annot->SetFlag(static_cast<DAL::AnnotationFlag>(bit), on);
    if (border) annot->SetBorderLineWidth(*border);
    if (dash) annot->SetBorderDashPattern({*dash, 0});
    if (style) annot->SetBorderStyle(static_cast<ADP::BorderStyleKind>(*style));
    if (color) annot->SetColor(DAL::Annotation::ColorRGB(*color));
    if (opacity) markup->SetOpacity(*opacity);
    if (target) DAL::Annotation::Create(core, doc.GetPage(targetPage)->GetHandle(), target)->AddReply(handle);
    if (markedState >= 0) annot->SetStateMarked(static_cast<DAL::Annotation::StateMarked>(markedState), Bast::U8ToU16(author));
    if (reviewState >= 0) annot->SetStateReview(static_cast<DAL::Annotation::StateReview>(reviewState), Bast::U8ToU16(author));
    if (undo) doc.Undo(false);
    doc.SaveAs(Bast::U8ToU16(out), nullptr);
    Tavro::Tool::PrintSaveWarnings(core->GetStore().GetSaveWarnings());
    const DAL::AnnotPageHandle after = doc.GetPage(pageNumber)->GetHandle();
    std::cout << AnnotBlock(pageNumber, core, after, handle);
    return 0;
}

int AnnotThreadCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    using Tavro::Tool::Usage;
    std::string file, nm;
    long obj = 0;
    bool byName = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--nm" || args[i] == "--obj") {
            if (!AnnotTargetArg(args, i, nm, obj, byName)) return Usage();
        } else if (file.empty() && !args[i].empty() && args[i][0] != '-') {
            file = args[i];
        } else {
            return Usage();
        }
    }
    if (file.empty() || byName == (obj > 0)) return Usage();
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    std::uint32_t pageNumber = 0;
    DAL::AnnotHandle root;
    if (!AnnotFind(doc, nm, obj, pageNumber, root)) {
        std::cerr << "tavro-tool: no such annotation\n";
        return 1;
    }
    const DAL::AnnotChildIndex index(doc.GetPage(pageNumber)->GetHandle());
    // Depth first with a work list; an annotation met again is not
    // followed, and a thread deeper than the chain cap is cut there.
    std::vector<std::pair<DAL::AnnotHandle, std::size_t>> work{{root, 0}};
    std::unordered_set<const void*> seen{root.GetRep()};
    while (!work.empty()) {
        const auto [h, depth] = work.back();
        work.pop_back();
        std::cout << std::string(depth * 2, ' ') << AnnotLine(pageNumber, h) << "\n";
        const DAL::AnnotList replies = index.Get(h, DAL::AnnotChildIndex::Reply);
        if (!replies.empty() && depth + 1 >= ADP::kMaxAnnotationChain) {
            std::cout << std::string((depth + 1) * 2, ' ') << "...\n";
            continue;
        }
        for (auto it = replies.rbegin(); it != replies.rend(); ++it)
            if (seen.insert(it->GetRep()).second) work.emplace_back(*it, depth + 1);
    }
    return 0;
}

Tavro::Tool::CommandRegistration annotEditReg(
    "annot-edit", &AnnotEditCommand,
    "  annot-edit FILE OUT (--nm NAME | --obj NUM) [--contents T] [--title T] [--subject T] [--color R G B|none]\n"
    "            [--opacity A] [--rect X0 Y0 X1 Y1] [--flag NAME on|off] [--border W] [--dash D...]\n"
    "            [--style S|D|B|I|U] [--reply-to NAME] [--state STATE --author NAME] [--undo]\n"
    "                       edits one annotation in one snapshot (--undo: undone) and saves OUT; prints\n"
    "                       its annots line and --detail block\n");
Tavro::Tool::CommandRegistration annotThreadReg(
    "annot-thread", &AnnotThreadCommand,
    "  annot-thread FILE (--nm NAME | --obj NUM)\n"
    "                       the reply tree below the annotation, two spaces per level\n");
Tavro::Tool::CommandRegistration annotAddReg(
    "annot-add", &AnnotAddCommand,
    "  annot-add FILE OUT --page N --type Highlight|Underline|Squiggly|StrikeOut --quads X1 Y1 ... X8 Y8 ...\n"
    "            [--contents TEXT] [--title TEXT] [--color R G B] [--opacity A] [--nm NAME] [--full]\n"
    "                       adds a text markup (quads in QuadPoints order, colours 0..1) and saves OUT\n"
    "                       incrementally (--full: rewritten); prints added and the annots line, nm=NAME\n");
Tavro::Tool::CommandRegistration annotDeleteReg(
    "annot-delete", &AnnotDeleteCommand,
    "  annot-delete FILE OUT (--nm NAME | --obj NUM) [--undo]\n"
    "                       deletes an annotation with its popup, replies and state replies and saves OUT;\n"
    "                       one deleted NUM GEN SUBTYPE line per object, detached NUM GEN per group member\n");

}  // namespace

namespace Tavro::Tool {

std::string AnnotNumber(double v)
{
    if (v == 0) v = 0;  // no -0
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string AnnotLineText(const std::wstring& text)
{
    std::string out;
    for (const char c : Corvane::Bast::U16ToU8(text)) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

int AnnotsDetail(const std::string& file, const std::optional<std::string>& password)
{
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    bool failed = false;
    for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n) {
        try {
            const DAL::AnnotPageHandle page = doc.GetPage(n)->GetHandle();
            const auto annots = page->annots;
            if (!annots) continue;
            for (const auto& item : annots->items) {
                try {
                    if (item.second) {
                        std::cout << AnnotBlock(n, doc.GetCore(), page, item.second);
                    } else if (item.first) {
                        const auto r = item.first->NormalizedRect();
                        std::cout << n << " " << AnnotObjId(item.first) << " "
                                  << (item.first->subtype.empty() ? std::string("-") : item.first->subtype) << " "
                                  << AnnotNumber(r[0]) << " " << AnnotNumber(r[1]) << " " << AnnotNumber(r[2]) << " "
                                  << AnnotNumber(r[3]) << "\n";
                    }
                } catch (const Bast::Errors& e) {
                    PrintErrors(e);
                    failed = true;
                }
            }
        } catch (const Bast::Errors& e) {
            PrintErrors(e);
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

std::string AnnotDetail(const ADP::Dictionary_Annotation& a)
{
    std::string out;
    out += "  nm " + AnnotLineText(a.name) + "\n";
    out += "  contents " + AnnotLineText(a.contents) + "\n";
    out += "  title " + AnnotLineText(a.title) + "\n";
    out += "  subject " + AnnotLineText(a.subject) + "\n";
    const std::vector<double>& c = a.color;
    std::vector<double> rgb;
    if (c.size() == 1) rgb = {c[0], c[0], c[0]};
    else if (c.size() == 3) rgb = c;
    else if (c.size() == 4) rgb = {(1 - c[3]) * (1 - c[0]), (1 - c[3]) * (1 - c[1]), (1 - c[3]) * (1 - c[2])};
    if (rgb.empty()) out += "  color none\n";
    else out += "  color " + AnnotNumber(rgb[0]) + " " + AnnotNumber(rgb[1]) + " " + AnnotNumber(rgb[2]) + "\n";
    out += "  opacity " + AnnotNumber(a.opacity) + "\n";
    static constexpr const char* flagNames[] = {"invisible", "hidden", "print", "nozoom", "norotate",
                                                "noview", "readonly", "locked", "togglenoview", "lockedcontents"};
    std::string names;
    for (unsigned i = 0; i < 10; ++i) {
        if ((a.flags & (1u << i)) == 0) continue;
        if (!names.empty()) names += ",";
        names += flagNames[i];
    }
    out += "  flags " + std::to_string(a.flags) + " (" + names + ")\n";
    if (a.inReplyTo) out += "  irt " + AnnotObjId(a.inReplyTo) + (a.replyType == 1 ? " group" : " reply") + "\n";
    if (a.popup) out += "  popup " + AnnotObjId(a.popup) + "\n";
    std::string ap;
    if (a.appearance) {
        const auto d = a.appearance.operator->();
        if (d->normal) ap += "N";
        if (d->rollover) ap += ap.empty() ? "R" : ",R";
        if (d->down) ap += ap.empty() ? "D" : ",D";
    }
    out += "  ap " + (ap.empty() ? std::string("none") : ap) + "\n";
    return out;
}

}  // namespace Tavro::Tool

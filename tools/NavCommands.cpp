// Navigation commands that go through the document access layer: the
// outline, the named destinations and adding an outline item.
#include <cmath>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "tools/DalSession.h"
#include "tools/Tool.h"
#include "varn/Errors.h"
#include "varn/ErrorText.h"
#include "varn/adp/Values.h"
#include "varn/dal/Destination.h"
#include "varn/dal/NameTree.h"
#include "varn/dal/Outline.h"

namespace Tavro::Tool {

namespace DAL = Corvane::Varn::DAL;
namespace ADP = Corvane::Varn::ADP;
namespace Varn = Corvane::Varn;
using Corvane::Bast::Errors;

// Lists a PDF's outline and named destinations and adds outline items, as commands of the tool. A
// command opens a DalSession and holds the document lock while it walks the outline or the
// catalog. The two listings gather errors from single titles, targets and destinations in a shared
// problem list, carry on with the next entry, and report the list after their output. Adding an
// item checks its arguments before the file is opened, then walks from the outline root to the
// parent, inserts the kid and saves; its errors go to the caller.
int NavOutline(const std::string& file, const std::optional<std::string>& password);

namespace {

std::string NavPageText(const std::shared_ptr<DAL::Destination>& dest)
{
    // Page 0 stands for no page, whether the destination is null or GetPageNo finds none;
    // NavTarget turns the empty text into "none".
    const std::uint32_t n = dest ? dest->GetPageNo() : 0;
    return n == 0 ? std::string() : "page " + std::to_string(n);
}


// "page N", "uri U", "action TYPE" or "none".
std::string NavTarget(const DAL::Outline& item)
{
    // An item may go nowhere (a heading of its kids): that is no fault.
    if (!item.HasTarget()) return "none";
    // A destination on the item itself wins; the action is looked at only when there is none.
    if (const auto dest = item.GetDestination()) {
        const std::string page = NavPageText(dest);
        return page.empty() ? "none" : page;
    }
    const auto action = item.GetHandle()->action;
    if (!action) return "none";
    const ADP::Dictionary_Action& a = *action;
    if (a.type == ADP::Dictionary_Action::URI) return "uri " + a.uri;
    // Only GoTo actions go on to the page lookup below; other types end here with their type name.
    if (a.type != ADP::Dictionary_Action::GoTo) return std::string("action ") + a.TypeName();
    const std::string page = NavPageText(DAL::GetActionDestination(a, item.GetCore()));
    return page.empty() ? "none" : page;
}

// Walks depth first, so an item's line comes before those of its kids. The seen set is shared by
// the whole walk, not by one branch, so an item reachable from two parents is printed once.
void NavPrintKids(const DAL::Outline& parent, std::size_t depth, std::set<const void*>& seen, Errors& problems)
{
    // The root's kids have depth 0, so at most kMaxOutlineDepth levels are printed and the
    // recursion stays bounded.
    if (depth >= ADP::kMaxOutlineDepth) return;
    std::vector<std::shared_ptr<DAL::Outline>> kids;
    parent.GetKids(kids);
    for (const auto& kid : kids) {
        // Items are told apart by the address behind the handle, not by title. The loop stops
        // instead of skipping the item, as the siblings after a repeated one belong to the same
        // chain.
        if (!seen.insert(kid->GetHandle().GetRep()).second) break;  // the chain came back
        std::string title, target = "none";
        // Title and target are read in separate try blocks: if one fails, the line still shows the
        // other, with an empty title or "none" in its place.
        try {
            title = Corvane::Bast::U16ToU8(kid->GetTitle());
        } catch (const Errors& e) {
            problems.insert(problems.end(), e.begin(), e.end());
        }
        try {
            target = NavTarget(*kid);
        } catch (const Errors& e) {
            problems.insert(problems.end(), e.begin(), e.end());
        }
        std::cout << std::string(2 * depth, ' ') << title << " -> " << target << "\n";
        NavPrintKids(*kid, depth + 1, seen, problems);
    }
}

// Named destinations as pdfinfo lists them: those naming a page of this
// document by its object, by page and then by name; the name tree's and
// the Dests dictionary's both, a name listed once per page.
int NavDests(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() != 1) return Usage();
    DalSession session(args[0], password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    const auto core = doc.GetCore();
    const auto& catalog = core->GetCatalog();
    Errors problems;
    // The set gives the output order and drops repeats. Pages compare as numbers, so page 2 comes
    // before page 10, and names compare as stored, before decoding.
    std::set<std::pair<std::uint32_t, std::string>> listed;
    auto add = [&](const std::string& name, const DAL::DestHandle& d) {
        try {
            // A destination that doesn't name its page by object is left out silently; it is not
            // counted as a problem.
            if (!d || d->pageForm != ADP::Destination::PageForm::Object || !d->page) return;
            listed.emplace(DAL::Destination(false, d, core).GetPageNo(), name);
        } catch (const Errors& err) {
            problems.insert(problems.end(), err.begin(), err.end());
        }
    };
    // A named destination may be wrapped in a dictionary that holds it under d. A null or
    // unreadable wrapper gives an empty handle, which add then ignores.
    auto ofDictionary = [&](const auto& dd) {
        try {
            return dd ? dd->d : DAL::DestHandle();
        } catch (const Errors& err) {
            problems.insert(problems.end(), err.begin(), err.end());
            return DAL::DestHandle();
        }
    };
    if (catalog->names && catalog->names->dests)
        for (const auto& e : ADP::ListTreeEntries(catalog->names->dests, &problems))
            add(e.key, e.value.first ? e.value.first : ofDictionary(e.value.second));
    if (catalog->dests) {
        // Pinned while its entries are walked: an entry that leads back to
        // the dictionary itself is then refused instead of replacing it.
        const ADP::Memory::AutoLockPtr pin(catalog->dests);
        const auto& dests = *catalog->dests;
        for (const auto& [name, d] : dests.entries1) add(name, d);
        for (const auto& [name, dd] : dests.entries2) add(name, ofDictionary(dd));
    }
    for (const auto& [page, name] : listed)
        std::cout << Corvane::Bast::U16ToU8(ADP::DecodeTextLeniently(name)) << " -> page " << page << "\n";
    std::cout.flush();
    Tavro::Tool::PrintProblems("dests", problems);
    return 0;
}

// Takes digits only, so signs and spaces are refused. Nine digits give at most 999999999, which
// fits 32 bits, so neither stoul nor the cast can overflow. On failure out is left as it was.
bool NavNumber(const std::string& text, std::uint32_t& out)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = static_cast<std::uint32_t>(std::stoul(text));
    return true;
}

// INDEXPATH: "root", or 1-based positions among the kids joined by ".".
bool NavPath(const std::string& text, std::vector<std::uint32_t>& out)
{
    // "root" leaves the path empty, which NavOutlineAdd takes as the root itself; "2.1" gives {2,
    // 1}.
    out.clear();
    if (text == "root") return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        std::uint32_t n = 0;
        // Without a further dot the length is still large enough for substr to take the rest.
        // Empty parts, as in "1..2" or "1.", fail in NavNumber, and 0 is refused because positions
        // start at 1.
        if (!NavNumber(text.substr(start, dot - start), n) || n == 0) return false;
        out.push_back(n);
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

int NavOutlineAdd(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    // FILE, OUT and four pairs of flag and value. As the count is fixed, a repeated flag means
    // another is missing, which the check after the loop catches.
    if (args.size() != 10) return Usage();
    std::vector<std::uint32_t> path;
    std::uint32_t pos = 0, page = 0;
    std::string title;
    bool havePath = false, havePos = false, haveTitle = false, havePage = false;
    for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
        const std::string& flag = args[i];
        const std::string& value = args[i + 1];
        if (flag == "--parent" && NavPath(value, path)) havePath = true;
        else if (flag == "--pos" && NavNumber(value, pos)) havePos = true;
        else if (flag == "--title") { title = value; haveTitle = true; }
        else if (flag == "--page" && NavNumber(value, page) && page > 0) havePage = true;
        else return Usage();
    }
    if (!havePath || !havePos || !haveTitle || !havePage) return Usage();

    DalSession session(args[0], password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    const auto core = doc.GetCore();
    if (page > doc.GetPageCount())
        throw Varn::PageMissing("tavro-tool outline-add", page, doc.GetPageCount());
    // The flag is true only for the path "root"; with positions it is false, and a null root ends
    // the command.
    std::shared_ptr<DAL::Outline> parent = DAL::GetOutlineRoot(core, path.empty());
    if (!parent) CORVANE_THROW(Varn::ERR_OBJECT_NOT_FOUND, "tavro-tool outline-add", L"root");
    for (const std::uint32_t index : path) {
        std::vector<std::shared_ptr<DAL::Outline>> kids;
        parent->GetKids(kids);
        if (index > kids.size())
            CORVANE_THROW(Varn::ERR_OBJECT_NOT_FOUND, "tavro-tool outline-add", Corvane::Bast::U8ToU16(args[3]));
        // NavPath let no 0 through, so index - 1 can't wrap: {2, 1} takes kids[1] of the root,
        // then kids[0] of that item.
        parent = kids[index - 1];
    }
    const auto dest = std::make_shared<DAL::Destination>(core, false, page, false);
    parent->InsertKid(pos, Corvane::Bast::U8ToU16(title), dest);
    doc.SaveAs(Corvane::Bast::U8ToU16(args[1]), nullptr);
    PrintSaveWarnings(core->GetStore().GetSaveWarnings());
    return 0;
}

CommandRegistration navDestsRegistration("dests", &NavDests,
                                         "  dests FILE                     named destinations: NAME -> page N\n");
CommandRegistration navOutlineAddRegistration(
    "outline-add", &NavOutlineAdd,
    "  outline-add FILE OUT --parent INDEXPATH --pos K --title T --page N\n"
    "                                 adds an outline item going to page N as kid K (0 first) of the\n"
    "                                 item INDEXPATH (root, or 1-based positions joined by \".\") and saves OUT\n");

}  // namespace

int NavOutline(const std::string& file, const std::optional<std::string>& password)
{
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    Errors problems;
    if (const auto root = DAL::GetOutlineRoot(doc.GetCore())) {
        // The root counts as seen from the start, so a kid that leads back to it is not printed as
        // an item.
        std::set<const void*> seen{root->GetHandle().GetRep()};
        NavPrintKids(*root, 0, seen, problems);
    }
    std::cout.flush();
    Tavro::Tool::PrintProblems("outline", problems);
    return 0;
}

}  // namespace Tavro::Tool

// The media command: the media clips that the document's renditions name,
// one line each, and the export of an embedded clip into a fresh private
// folder (or a folder the caller names) under its safe name. Nothing is
// played, decoded for playing, fetched or run.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "tools/DalSession.h"
#include "tools/MediaDetail.h"
#include "tools/Tool.h"
#include "varn/Errors.h"
#include "varn/adp/Annotation.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/PageTree.h"
#include "varn/dal/Action.h"
#include "varn/dal/Core.h"
#include "varn/dal/MediaAnnotations.h"
#include "varn/dal/Rendition.h"

namespace Tavro::Tool {

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace ADP = Corvane::Varn::ADP;
namespace Bast = Corvane::Bast;
using Corvane::Bast::Errors;

// A text in double quotes, control characters, quotes and backslashes escaped.
std::string MediaQuote(const std::wstring& text)
{
    std::string out = "\"";
    // The bytes must be unsigned: a UTF-8 byte of 0x80 or more would be negative as a signed char,
    // and so would count as a control character and index hex below its start. Such bytes pass
    // through unchanged. A tab, 0x09, comes out as the four characters \x09, and each quote or
    // backslash gains one backslash.
    for (unsigned char c : Bast::U16ToU8(text)) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7F) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

// Bounds two separate walks, the section chain in MediaDataOf and the selector nesting in
// MediaCollectClips, so that deeply nested or circular documents end.
constexpr std::size_t kMediaMostSteps = 32;  // clip sections of sections, selectors of selectors

// The clip data a clip stands for: itself, or the clip a section (of a
// section...) is of; null when the chain ends elsewhere.
std::shared_ptr<DAL::MediaClipData> MediaDataOf(std::shared_ptr<DAL::MediaClip> clip,
                                                const std::shared_ptr<DAL::Core>& core)
{
    std::set<const void*> seen;
    // A clip already seen ends the walk, so a section that names itself, or two that name each
    // other, give null. The clip is tested for data before it is followed: for a section of a
    // section of data, steps 0 and 1 follow the links and step 2 returns the data. With 32 steps,
    // data behind more than 31 sections is not reached.
    for (std::size_t step = 0; clip && step < kMediaMostSteps && seen.insert(clip->GetHandle().GetRep()).second;
         ++step) {
        if (auto data = std::dynamic_pointer_cast<DAL::MediaClipData>(clip)) return data;
        const auto& h = clip->GetHandle();
        const auto of = h->sectionKeys.clip;
        if (!of) return {};
        clip = DAL::MediaClip::Create(of, core);
    }
    return {};
}

// " type \"T\" file \"F\"" of clip data (empty texts for none).
std::string MediaTypeAndFile(const std::shared_ptr<DAL::MediaClipData>& data)
{
    std::wstring file;
    std::string type;
    if (data) {
        type = data->GetContentType();
        // A missing file name is ordinary here and leaves the text empty, so the line still shows
        // file "". Any other error goes on to the caller, which reports the clip as failed.
        try {
            file = data->GetFileName();
        } catch (const Errors& e) {
            if (!Corvane::Varn::CheckErrorCode(e, Corvane::Varn::ERR_OBJECT_NOT_FOUND)) throw;
        }
    }
    return " type " + MediaQuote(Bast::U8ToU16(type)) + " file " + MediaQuote(file);
}

// The clips the rendition leads to (a selector's alternatives too), each
// dictionary once, appended to out.
void MediaCollectClips(const DAL::Rendition::Handle& first, const std::shared_ptr<DAL::Core>& core,
                       std::set<const void*>& seenRenditions, std::set<const void*>& seenClips,
                       std::vector<std::shared_ptr<DAL::MediaClip>>& out)
{
    // An explicit stack replaces recursion; each entry carries its nesting depth, which starts at
    // 0 for the rendition given.
    std::vector<std::pair<DAL::Rendition::Handle, std::size_t>> pending{{first, 0}};
    while (!pending.empty()) {
        auto [h, depth] = pending.back();
        pending.pop_back();
        // The order of the tests matters: a rendition that is too deep is dropped before it is
        // marked as seen, so a shorter path met later can still list it. The insert fails for one
        // already visited, which ends cycles among selectors.
        if (!h || depth > kMediaMostSteps || !seenRenditions.insert(h.GetRep()).second) continue;
        const auto rendition = DAL::Rendition::Create(h, core);
        if (const auto media = std::dynamic_pointer_cast<DAL::MediaRendition>(rendition)) {
            // Two renditions may share one clip dictionary; the second insert fails, so the clip
            // keeps the place and number of its first mention. A rendition without a clip adds
            // nothing.
            if (media->GetClipHandle() && seenClips.insert(media->GetClipHandle().GetRep()).second)
                out.push_back(media->GetMediaClip());
            continue;
        }
        const auto list = h->selector.renditions;
        if (!list) continue;
        const auto& items = list->items;
        // Pushed in reverse because the stack is popped from its end: for alternatives A, B the
        // pushes are B, A, so A and all it leads to are listed before B.
        for (auto it = items.rbegin(); it != items.rend(); ++it) pending.emplace_back(*it, depth + 1);
    }
}

// Every action handle the document's pages, open action and outline-free
// places hold: the catalog's OpenAction, each annotation's A, then the
// Renditions name tree's renditions.
std::vector<std::shared_ptr<DAL::MediaClip>> MediaListClips(DAL::Document& doc, Errors& problems)
{
    const auto core = doc.GetCore();
    std::vector<DAL::Action::Handle> actions;
    std::vector<DAL::Rendition::Handle> renditions;
    const auto catalog = core->GetCatalog();
    if (catalog) {
        // An open action can also be a plain destination; then there is no action dictionary to
        // get and nothing is added.
        if (const auto open = catalog->openAction.Get<ADP::Dictionary_Action>()) actions.push_back(open);
    }
    for (const auto& page : core->GetPages()) {
        const auto annots = page->annots;
        if (!annots) continue;
        for (const auto& item : annots->items) {
            const auto annot = item.second;
            if (!annot) continue;
            // Only the A entries of link and screen annotations are gathered; the other subtypes
            // are passed over. Pages go in order and annotations in array order, which fixes the
            // clip numbers.
            if (annot->subtype == ADP::Link && annot->link.action) actions.push_back(annot->link.action);
            if (annot->subtype == ADP::Screen && annot->screen.action) actions.push_back(annot->screen.action);
        }
    }
    if (catalog && catalog->names) {
        if (const auto tree = catalog->names->renditions)
            for (const auto& e : ADP::ListTreeEntries(tree, &problems)) renditions.push_back(e.value.value);
    }
    // Both sets are shared by all actions and by the name tree below, so a clip reached in several
    // ways is listed once, where it is met first. Since listing and export both number the clips
    // by this order, a change to it changes what K means to the user.
    std::set<const void*> seenRenditions, seenClips;
    std::vector<std::shared_ptr<DAL::MediaClip>> out;
    for (const auto& h : actions) {
        // Each action has its own try block: an error ends the walk of that action's chain, while
        // the clips already appended stay and the next action is still followed.
        try {
            std::vector<std::shared_ptr<DAL::Action>> pending{DAL::Action::Create(h, core)};
            while (!pending.empty()) {
                const auto a = pending.back();
                pending.pop_back();
                if (const auto r = std::dynamic_pointer_cast<DAL::RenditionAction>(a); r && r->GetRendition())
                    MediaCollectClips(r->GetRendition()->GetHandle(), core, seenRenditions, seenClips, out);
                // The next actions are stacked in reverse, so the first is taken first, together
                // with its own followers, before the second. That is depth first, in document
                // order.
                pending.insert(pending.end(), a->GetNextActions().rbegin(), a->GetNextActions().rend());
            }
        } catch (const Errors& e) {
            problems.insert(problems.end(), e.begin(), e.end());
        }
    }
    // The name tree comes last, so it adds only clips that no action has led to.
    for (const auto& h : renditions) {
        try {
            MediaCollectClips(h, core, seenRenditions, seenClips, out);
        } catch (const Errors& e) {
            problems.insert(problems.end(), e.begin(), e.end());
        }
    }
    return out;
}

// A fresh private folder (mode 0700) under $TMPDIR, else /tmp.
std::string MediaPrivateFolder()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. With TMPDIR=/var/tmp the path starts with
    // /var/tmp/tavro-media-, and mkdtemp writes its own characters over the six X in place, which
    // is why it needs the string's writable buffer. Failure gives an empty string, which the
    // caller must test.
    std::string path = std::string(base && *base ? base : "/tmp") + "/tavro-media-XXXXXX";
    if (!::mkdtemp(path.data())) return {};
    return path;
}

int MediaCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    std::string file, to;
    long exportIndex = 0;
    bool replace = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--export" && i + 1 < args.size()) {
            char* end = nullptr;
            exportIndex = std::strtol(args[++i].c_str(), &end, 10);
            // Text after the number, as in 5x, leaves end short of the terminator, and an empty
            // argument gives 0; both show the usage. So an index that passes is at least 1, and 0
            // stays free to mean that no export was asked for.
            if (*end != '\0' || exportIndex < 1) return Usage();
        } else if (args[i] == "--to" && i + 1 < args.size()) {
            to = args[++i];
        } else if (args[i] == "--replace") {
            replace = true;
        } else if (file.empty() && args[i].rfind("--", 0) != 0) {
            file = args[i];
        } else {
            return Usage();
        }
    }
    // A folder or --replace has meaning only for an export, so either one without --export is
    // refused before the document is opened.
    if (file.empty() || ((!to.empty() || replace) && exportIndex == 0)) return Usage();
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    // Held until the command returns. The lock and the clips are declared after the session, so
    // they are destroyed before it, the clips while the lock is still held.
    auto lock = doc.Lock();
    const auto core = doc.GetCore();
    Errors problems;
    const auto clips = MediaListClips(doc, problems);
    // Errors met while gathering are reported, but the clips that were found are still listed or
    // exported.
    if (!problems.empty()) PrintErrors(problems);
    if (exportIndex == 0) {
        bool failed = false;
        for (std::size_t k = 0; k < clips.size(); ++k) {
            // A clip that fails gets an error line under its own number, and the loop goes on, so
            // the numbers of the later clips stay valid for --export. One failure is enough for
            // exit status 1.
            try {
                const auto& clip = clips[k];
                const bool section = clip->GetMediaClipType() == DAL::MediaClipType::Section;
                const auto data = MediaDataOf(clip, core);
                std::string source = " none";
                if (data) {
                    switch (data->GetDataSource()) {
                    case DAL::MediaClipData::DataSource::Embedded:
                        source = " embedded " + std::to_string(data->GetEmbededFileStream().size());
                        break;
                    case DAL::MediaClipData::DataSource::URL: source = " url"; break;
                    case DAL::MediaClipData::DataSource::None: break;
                    }
                }
                std::cout << k + 1 << (section ? " section" : " data") << MediaTypeAndFile(data) << source << "\n";
            } catch (const Errors& e) {
                std::cout << k + 1 << " error " << e.LastCode() << "\n";
                PrintErrors(e);
                failed = true;
            }
        }
        return failed ? 1 : 0;
    }
    // The index is known to be positive here, so the cast keeps its value. With 3 clips, 3 selects
    // clips[2] and 4 ends with the message.
    if (static_cast<std::size_t>(exportIndex) > clips.size()) {
        std::cerr << "media: no clip " << exportIndex << "\n";
        return 1;
    }
    const auto data = MediaDataOf(clips[static_cast<std::size_t>(exportIndex) - 1], core);
    if (!data) {
        std::cerr << "media: clip " << exportIndex << " has no data to export\n";
        return 1;
    }
    std::string dir = to;
    // Remembers who made the folder, because the cleanup below may remove only one made here, not
    // the caller's.
    const bool fresh = dir.empty();
    if (fresh) {
        dir = MediaPrivateFolder();
        if (dir.empty()) {
            std::cerr << "media: no private folder could be made\n";
            return 1;
        }
    }
    try {
        std::cout << Bast::U16ToU8(data->ExportToFolder(Bast::U8ToU16(dir), replace)) << "\n";
    } catch (const Errors&) {
        // rmdir removes only an empty folder, so a file already written there is kept along with
        // its folder. The error is passed on after the cleanup.
        if (fresh) ::rmdir(dir.c_str());
        throw;
    }
    return 0;
}

CommandRegistration mediaReg("media", &MediaCommand,
                             "  media FILE [--export K [--to DIR] [--replace]]\n"
                             "                       one line per media clip the renditions name (K data|section\n"
                             "                       type \"T\" file \"F\" embedded SIZE|url|none); --export writes\n"
                             "                       clip K's embedded file into a fresh private folder (or DIR)\n"
                             "                       under its safe name and prints the path; nothing is played\n");

}  // namespace

std::string DescribeRenditionAction(const DAL::RenditionAction& action)
{
    std::string out = "rendition ";
    const auto& rendition = action.GetRendition();
    if (!rendition) out += "none";
    else out += rendition->GetRenditionType() == DAL::RenditionType::Media ? "media" : "selector";
    out += " op " + std::to_string(action.GetOperation()) + " screen ";
    const auto& screen = action.GetScreen();
    // Only an indirect object has a number to print; a screen annotation written in place is shown
    // as direct.
    if (screen && screen->GetHandle().IsIndirect()) out += std::to_string(screen->GetHandle().GetObjID().number);
    else out += screen ? "direct" : "none";
    // The cast gives null both for a selector and for no rendition at all, so those descriptions
    // end after the screen part.
    const auto media = std::dynamic_pointer_cast<DAL::MediaRendition>(rendition);
    if (!media) return out;
    if (!media->GetClipHandle()) return out + " clip none";
    const auto clip = media->GetMediaClip();
    const bool section = clip->GetMediaClipType() == DAL::MediaClipType::Section;
    // Type and file come from the data behind the clip, found through MediaDataOf, so a section
    // shows those of the clip it cuts from, or empty texts if its chain ends without data.
    return out + (section ? " clip section" : " clip data") + MediaTypeAndFile(MediaDataOf(clip, action.GetCore()));
}

}  // namespace Tavro::Tool

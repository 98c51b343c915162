// The action commands: the document's actions with their resolved targets
// (nothing is ever run), a button's reset, a button's submission (sent only
// to the target the caller confirmed), and the export and import of form
// data. Field values are printed only where a command's output is the data.
#include <expat.h>
#include <netdb.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "tools/DalSession.h"
#include "tools/MediaDetail.h"
#include "tools/Tool.h"
#include "varn/Errors.h"
#include "varn/adp/Annotation.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/FormField.h"
#include "varn/adp/Outline.h"
#include "varn/adp/PageTree.h"
#include "varn/cos/Reader.h"
#include "varn/cos/TextString.h"
#include "varn/io/Buffers.h"
#include "varn/dal/Action.h"
#include "varn/dal/Core.h"
#include "varn/dal/Destination.h"
#include "varn/dal/FormField.h"
#include "varn/dal/Outline.h"
#include "varn/dal/Rendition.h"
#include "varn/dal/TextField.h"

namespace Tavro::Tool {

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace ADP = Corvane::Varn::ADP;
namespace COS = Corvane::Varn::COS;
namespace Varn = Corvane::Varn;
namespace Bast = Corvane::Bast;
using Corvane::Bast::Errors;
using ActHandle = DAL::Action::Handle;
using FieldDict = ADP::Dictionary_InteractiveForm_Field;

// A text in double quotes, control characters, quotes and backslashes escaped.
std::string ActQuote(const std::wstring& text)
{
    std::string out = "\"";
    // Works on UTF-8 bytes as unsigned values, so bytes of 0x80 and above fail the control test
    // and pass through unchanged. With a signed char they would be negative and get escaped.
    for (unsigned char c : Bast::U16ToU8(text)) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7F) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            // The high half of the byte comes first: a line feed, 0x0A, becomes \x0a. This keeps a
            // text on one output line.
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

std::string ActVerdict(const DAL::ActionTarget& t)
{
    // Starts with a space because callers append it straight to the target.
    return t.allowed ? " allowed" : " refused (" + t.reason + ")";
}

std::string ActDestination(const std::shared_ptr<DAL::Destination>& d)
{
    // A missing destination is printed as a word, so the line keeps its form.
    if (!d) return "none";
    if (d->GetKind() == DAL::Destination::kindNamed) {
        // A named destination holds its name in one of two forms; the second is taken when the
        // first is empty.
        const std::string name = d->GetName().empty() ? d->GetStringName() : d->GetName();
        if (!d->IsRemote()) {
            try {
                // Page 0 stands for a name that did not resolve. That case and a thrown error both
                // fall through to printing the name, so one dangling name does not fail the whole
                // line. Remote names are not looked up here.
                if (const std::uint32_t n = d->GetPageNo()) return "page " + std::to_string(n);
            } catch (const Errors&) {
            }
        }
        return "dest " + ActQuote(Bast::StrToWStr(name, L'?'));
    }
    // Errors from this call are not caught here; they reach the per-entry handler in ActActions.
    return "page " + std::to_string(d->GetPageNo());
}

// The kind and target of one action.
std::string ActDescribe(const DAL::Action& a, const std::wstring& docPath)
{
    // The type tag alone decides the static_cast in each case, so a tag must stay paired with its
    // class.
    switch (a.GetType()) {
    case DAL::ActionType::GoTo: return "goto " + ActDestination(static_cast<const DAL::GoToAction&>(a).GetDestination());
    case DAL::ActionType::RemoteGoTo: {
        const auto& r = static_cast<const DAL::RemoteGoToAction&>(a);
        // The target is resolved against the document's own path. For file targets the verdict is
        // printed only when it is a refusal, whereas a URI line carries it either way.
        const DAL::ActionTarget t = r.GetTarget(docPath);
        return "gotor file " + ActQuote(t.text) + " " + ActDestination(r.GetDestination()) +
               (t.allowed ? "" : ActVerdict(t));
    }
    case DAL::ActionType::Launch: {
        const auto& l = static_cast<const DAL::LaunchAction&>(a);
        const DAL::ActionTarget t = l.GetTarget(docPath);
        return "launch file " + ActQuote(t.text) + " op " +
               (l.GetOperation() == DAL::LaunchOperation::Print ? "print" : "open") + (t.allowed ? "" : ActVerdict(t));
    }
    case DAL::ActionType::URI: {
        const DAL::ActionTarget t = static_cast<const DAL::URIAction&>(a).GetTarget();
        return "uri " + ActQuote(t.text) + ActVerdict(t);
    }
    case DAL::ActionType::SubmitForm: {
        const auto& s = static_cast<const DAL::SubmitFormAction&>(a);
        // Indexed by GetFormat, so the order must follow that enum. ActSubmit has the same table
        // and one of content types in the same order.
        static constexpr const char* formats[] = {"fdf", "html", "xfdf", "pdf"};
        return "submit url " + ActQuote(Bast::StrToWStr(s.GetURLBytes(), L'?')) + " format " + formats[s.GetFormat()] +
               " method " + (s.GetHTMLSubmitMethod() == DAL::SubmitFormAction::Get ? "get" : "post") + " fields " +
               std::to_string(s.GetFields().size()) + (s.IsInclude() ? " include" : " exclude");
    }
    case DAL::ActionType::ResetForm: {
        const auto& r = static_cast<const DAL::ResetFormAction&>(a);
        return "reset fields " + std::to_string(r.GetFields().size()) + (r.IsInclude() ? " include" : " exclude");
    }
    case DAL::ActionType::Rendition: return DescribeRenditionAction(static_cast<const DAL::RenditionAction&>(a));
    default: break;
    }
    // What has no case above is taken to be an OtherAction. A new action type with its own class
    // therefore needs its own case, or this cast would be wrong.
    return "other " + static_cast<const DAL::OtherAction&>(a).GetTypeName();
}

void ActPrint(const DAL::Action& a, const std::wstring& docPath, std::size_t depth)
{
    // Two spaces a level, so the nesting of Next actions can be read from the indent.
    if (depth) std::cout << std::string(2 * depth, ' ');
    std::cout << ActDescribe(a, docPath) << "\n";
    if (a.GetType() == DAL::ActionType::Rendition) {
        // The script is kept as text and never run: only its length is shown.
        const std::wstring& script = static_cast<const DAL::RenditionAction&>(a).GetScript();
        if (!script.empty())
            std::cout << std::string(2 * (depth + 1), ' ') << "script (" << script.size() << " chars)\n";
    }
    // Goes depth first: an action's own followers are printed before the next action beside it.
    for (const auto& n : a.GetNextActions()) ActPrint(*n, docPath, depth + 1);
}

// One place that holds an action, and how to store a new one there.
struct ActEntry {
    // The label printed before the action, such as "page 2 link 1".
    std::string source;
    ActHandle action;
    // Holds its owner's handle by value, so it can run after the walk that made it has finished.
    // It marks the owner modified before replacing the action.
    std::function<void(const ActHandle&)> store;
};

std::wstring ActFullName(const FieldDict::Field& field)
{
    std::wstring name;
    // Walks from the field up to the root and puts each name in front: "city" below "addr" gives
    // "addr.city". The set of visited dictionaries ends a parent chain that loops, and its size
    // bounds the climb.
    std::set<const void*> seen;
    for (FieldDict::Field at = field; at && seen.insert(at.GetRep()).second && seen.size() <= ADP::kMaxFieldDepth;) {
        const std::wstring part = at->partialName;
        // A level without a partial name, such as a widget below its field, adds neither text nor
        // dot.
        if (!part.empty()) name = name.empty() ? part : part + L"." + name;
        // The parent is copied out before at is replaced, because at->parent lives in the
        // dictionary that at refers to.
        FieldDict::Field up = at->parent;
        at = std::move(up);
    }
    return name;
}

void ActOutlineEntries(const DAL::Outline& parent, std::size_t depth, std::set<const void*>& seen, std::size_t& index,
                       std::vector<ActEntry>& out)
{
    // Bounds the recursion for deeply nested outlines.
    if (depth >= ADP::kMaxOutlineDepth) return;
    std::vector<std::shared_ptr<DAL::Outline>> kids;
    parent.GetKids(kids);
    for (const auto& kid : kids) {
        // Meeting an item again means the sibling list has run back on itself, so the rest of it
        // is dropped and not just this item.
        if (!seen.insert(kid->GetHandle().GetRep()).second) break;
        // Counted before the action is looked at, and shared by the levels. The number is thus the
        // item's place in the whole outline, items without an action included.
        ++index;
        const auto item = kid->GetHandle();
        if (const ActHandle a = item->action)
            out.push_back({"outline " + std::to_string(index), a, [item](const ActHandle& h) {
                               item.SetModified();
                               item->action = h;
                           }});
        // Children follow their parent directly, which gives the numbers the order in which an
        // expanded outline is read.
        ActOutlineEntries(*kid, depth + 1, seen, index, out);
    }
}

// The additional actions of a field or widget dictionary, one entry each.
void ActTriggerEntries(const FieldDict::Field& dict, const std::string& name, std::vector<ActEntry>& out)
{
    const auto aa = dict->additionalActions;
    if (!aa) return;
    // Goes through the dictionary's key table instead of naming the triggers, so a key added there
    // is listed here too. It relies on every member in the table being an action handle, as the
    // cast assumes.
    for (const ADP::KeyDef& k : ADP::Dictionary_AdditionalActions::keys) {
        ADP::Dictionary_AdditionalActions& d = *aa;
        auto* member = static_cast<ActHandle*>(k.member(&d));
        if (!*member) continue;
        const std::string key(k.key);
        // Copies aa and the key description, and finds the member again when the entry is stored,
        // instead of keeping the raw pointer from this pass.
        out.push_back({"field " + name + " trigger " + key, *member, [aa, k](const ActHandle& h) {
                           aa.SetModified();
                           ADP::Dictionary_AdditionalActions& target = *aa;
                           *static_cast<ActHandle*>(k.member(&target)) = h;
                       }});
    }
}

// Collects the entries in output order: the open action, outline items, annotations page by page,
// then field triggers. They are gathered before a caller stores anything, so rewriting does not
// disturb the walk.
std::vector<ActEntry> ActEntries(DAL::Document& doc)
{
    std::vector<ActEntry> out;
    const auto core = doc.GetCore();
    const auto catalog = core->GetCatalog();
    if (catalog) {
        // The open action may also be a plain destination, in which case there is no entry for it.
        if (const ActHandle open = catalog->openAction.Get<ADP::Dictionary_Action>())
            out.push_back({"open", open, [catalog](const ActHandle& h) {
                               catalog.SetModified();
                               catalog->openAction.Set<ADP::Dictionary_Action>(h);
                           }});
    }
    if (const auto root = DAL::GetOutlineRoot(core)) {
        std::set<const void*> seen;
        std::size_t index = 0;
        ActOutlineEntries(*root, 0, seen, index, out);
    }
    // Maps a widget's dictionary to its field's full name, so the page walk can name a widget
    // without climbing its parents.
    std::map<const void*, std::wstring> names;
    std::vector<ADP::FieldEntry> terminals;
    if (catalog) terminals = ADP::ListTerminalFields(catalog->acroForm, nullptr);
    for (const auto& f : terminals)
        for (const auto& w : f.widgets) names.emplace(w.GetRep(), f.fullName);
    const auto& pages = core->GetPages();
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const auto annots = pages[p]->annots;
        if (!annots) continue;
        // Start again on each page and count annotations without an action too, so "link 3" is the
        // third link of the page and not the third one printed.
        std::size_t links = 0, screens = 0;
        for (const auto& item : annots->items) {
            const std::string page = "page " + std::to_string(p + 1);
            // An item is a pair: its first part is a widget, its second another kind of
            // annotation.
            if (const auto annot = item.second; annot && annot->subtype == ADP::Screen) {
                ++screens;
                if (const ActHandle a = annot->screen.action)
                    out.push_back({page + " screen " + std::to_string(screens), a, [annot](const ActHandle& h) {
                                       annot.SetModified();
                                       annot->screen.action = h;
                                   }});
            }
            if (const auto annot = item.second; annot && annot->subtype == ADP::Link) {
                ++links;
                if (const ActHandle a = annot->link.action)
                    out.push_back({page + " link " + std::to_string(links), a, [annot](const ActHandle& h) {
                                       annot.SetModified();
                                       annot->link.action = h;
                                   }});
            }
            if (const auto widget = item.first) {
                const ActHandle a = widget->action;
                if (!a) continue;
                const auto it = names.find(widget.GetRep());
                // A widget on a page that the form's field list does not reach still gets a name,
                // built from its parents.
                const std::wstring name = it != names.end() ? it->second : ActFullName(widget);
                out.push_back({page + " widget " + Bast::U16ToU8(name), a, [widget](const ActHandle& h) {
                                   widget.SetModified();
                                   widget->action = h;
                               }});
            }
        }
    }
    for (const auto& f : terminals) {
        const std::string name = Bast::U16ToU8(f.fullName);
        ActTriggerEntries(f.field, name, out);
        // A field with a single widget may share one dictionary with it. The comparison keeps its
        // triggers from being listed twice.
        for (const auto& w : f.widgets)
            if (w.GetRep() != f.field.GetRep()) ActTriggerEntries(w, name, out);
    }
    return out;
}

std::wstring ActDocPath(const std::string& file)
{
    char* real = ::realpath(file.c_str(), nullptr);
    // realpath returns null when the file cannot be resolved; the path then stays as typed. The
    // result was allocated by realpath, and free accepts null.
    std::string path = real ? real : file;
    std::free(real);
    return Bast::U8ToU16(path);
}

int ActActions(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    std::string file, rewrite;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Takes the next argument as the option's value and steps over it.
        if (args[i] == "--rewrite" && i + 1 < args.size()) rewrite = args[++i];
        else if (file.empty()) file = args[i];
        else return Usage();
    }
    if (file.empty()) return Usage();
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    // Held until the function returns and released before the session, which was declared earlier.
    auto lock = doc.Lock();
    const std::wstring docPath = ActDocPath(file);
    bool failed = false;
    for (const ActEntry& e : ActEntries(doc)) {
        // An entry that fails is reported on its own line and the loop goes on; the failure shows
        // in the exit code at the end.
        try {
            // Built before the label is printed, so an action that cannot be read gives one line
            // with its error code.
            const auto action = DAL::Action::Create(e.action, doc.GetCore());
            std::cout << e.source << ": ";
            ActPrint(*action, docPath, 0);
            if (!action->GetWarnings().empty()) PrintErrors(action->GetWarnings());
            // Writes the action back from its parsed form, so the saved file shows what parsing
            // and writing preserve.
            if (!rewrite.empty()) e.store(action->MakeADPObject({}));
        } catch (const Errors& err) {
            std::cout << e.source << ": error " << err.LastCode() << "\n";
            PrintErrors(err);
            failed = true;
        }
    }
    std::cout.flush();
    // Saves even if some entries failed; an entry whose action could not be read stays as it was.
    if (!rewrite.empty()) doc.SaveAs(Bast::U8ToU16(rewrite), nullptr);
    return failed ? 1 : 0;
}

// The first action of the given kind in the chain of the button's widgets.
template <class T>
std::shared_ptr<const T> ActFindButtonAction(DAL::Document& doc, const std::string& button)
{
    // An empty result covers a missing catalog, an unknown button and a button without such an
    // action, which callers report alike.
    const auto core = doc.GetCore();
    const auto catalog = core->GetCatalog();
    if (!catalog) return {};
    for (const auto& f : ADP::ListTerminalFields(catalog->acroForm, nullptr)) {
        if (Bast::U16ToU8(f.fullName) != button) continue;
        std::vector<FieldDict::Field> dicts = f.widgets;
        // The field's own dictionary comes last, so an action on a widget wins over one on the
        // field.
        dicts.push_back(f.field);
        for (const auto& w : dicts) {
            const ActHandle h = w->action;
            if (!h) continue;
            // A stack takes the place of recursion: the last element is visited next.
            std::vector<std::shared_ptr<DAL::Action>> pending{DAL::Action::Create(h, core)};
            while (!pending.empty()) {
                // The copy keeps the action alive after it is popped, and while the insert below
                // may move the vector's storage.
                const auto a = pending.back();
                pending.pop_back();
                if (const auto typed = std::dynamic_pointer_cast<const T>(a)) return typed;
                // Pushed in reverse so that the first follower is on top. For A followed by B and
                // C the stack becomes C, B, and B is visited next, with its own followers before
                // C.
                pending.insert(pending.end(), a->GetNextActions().rbegin(), a->GetNextActions().rend());
            }
        }
    }
    return {};
}


// ---------------------------------------------------------------- setting values

// Sets a field's value on its dictionaries, for the field kinds whose own
// classes are not there yet: text and combo boxes a text, list boxes the
// texts as an array (one: a text) with their option indices, check boxes
// and radio groups a name, each widget showing it where it has that state
// (else Off). Returns false for a kind that takes no value here.
bool ActSetValueInDictionary(const std::shared_ptr<DAL::Core>& core, const ADP::FieldEntry& f,
                             const std::vector<std::wstring>& values)
{
    const auto field = f.field;
    const auto kind = DAL::FormField::GetType(field);
    // A text field without widgets has no look to rebuild and takes the dictionary path below.
    if (kind == DAL::FormField::TextKind && !f.widgets.empty()) {
        // The text field's own class: it also rebuilds the look, and keeps a
        // Password value in memory only.
        const auto widget = f.widgets.front();
        // If the object made is not a text field, the cast yields null and the value is set in the
        // dictionary instead.
        const auto text = std::dynamic_pointer_cast<DAL::Text>(DAL::FormField::Create(core, widget->page, field, widget));
        if (text) {
            // A text field takes one text; further values under the same name are ignored.
            text->SetText(values.empty() ? L"" : values.front());
            return true;
        }
    }
    field.SetModified();
    FieldDict& d = *field;
    switch (kind) {
    case DAL::FormField::TextKind:
    case DAL::FormField::ComboBoxKind: {
        auto s = std::make_unique<ADP::TextString>();
        s->text = values.empty() ? L"" : values.front();
        d.value.Set<ADP::TextString>(ADP::Memory::SwapablePtr<ADP::TextString>::Make(std::move(s)));
        return true;
    }
    case DAL::FormField::ListBoxKind: {
        // One choice is stored as a plain text. Several, or none, are stored as an array, which is
        // empty for none.
        if (values.size() == 1) {
            auto s = std::make_unique<ADP::TextString>();
            s->text = values.front();
            d.value.Set<ADP::TextString>(ADP::Memory::SwapablePtr<ADP::TextString>::Make(std::move(s)));
        } else {
            auto list = std::make_unique<FieldDict::TextList>();
            for (const std::wstring& v : values) {
                auto s = std::make_unique<ADP::TextString>();
                s->text = v;
                list->items.push_back(ADP::Memory::SwapablePtr<ADP::TextString>::Make(std::move(s)));
            }
            d.value.Set<FieldDict::TextList>(ADP::Memory::SwapablePtr<FieldDict::TextList>::Make(std::move(list)));
        }
        // I: the indices of the chosen options, in order.
        d.selected.clear();
        // Loops over the options and not the values, so the indices come out ascending. For
        // options a, b, c and the values c, a the result is 0, 2. A value that matches no option
        // gets no index.
        if (const auto opt = d.options) {
            for (std::size_t i = 0; i < opt->items.size(); ++i) {
                const auto& item = opt->items[i];
                std::wstring exportValue;
                // An option is either a plain text, which is its own export value, or an array
                // whose first element is the export value.
                if (item.first) exportValue = item.first->text;
                else if (item.second && !item.second->items.empty() && item.second->items[0])
                    exportValue = item.second->items[0]->text;
                if (std::find(values.begin(), values.end(), exportValue) != values.end())
                    d.selected.push_back(static_cast<std::int32_t>(i));
            }
        }
        return true;
    }
    case DAL::FormField::CheckBoxKind:
    case DAL::FormField::RadioButtonKind: {
        // The value is the name of an appearance state; no value at all means Off.
        const std::string state = Bast::U16ToU8(values.empty() ? L"Off" : values.front());
        d.value.Set<ADP::Name>(ADP::Memory::SwapablePtr<ADP::Name>::Make(std::make_unique<ADP::Name>(state)));
        for (const auto& w : f.widgets) {
            // Each widget decides for itself. In a group whose widgets have the states "1" and
            // "2", the value "2" leaves the first showing Off and the second showing 2. A widget
            // without named states shows Off.
            std::string shown = "Off";
            if (const auto ap = w->appearance)
                if (const auto states = ap->normal.Get<ADP::Dictionary_Appearance::StateForms>())
                    if (states->entries.count(state)) shown = state;
            w.SetModified();
            w->appearanceState = shown;
        }
        return true;
    }
    default: return false;
    }
}

// The values by field name, in the order given; a list box's "[]" pairs
// gathered under its name.
using ActValues = std::vector<std::pair<std::wstring, std::vector<std::wstring>>>;

void ActAddValue(ActValues& values, std::wstring name, std::wstring value)
{
    // Turns "list[]" into "list". The length test leaves a name that is just "[]" as it is.
    if (name.size() > 2 && name.compare(name.size() - 2, 2, L"[]") == 0) name.resize(name.size() - 2);
    // A search in order instead of a map keeps the fields in the order first given; a repeated
    // name adds to its list.
    for (auto& [n, list] : values)
        if (n == name) {
            list.push_back(std::move(value));
            return;
        }
    values.push_back({std::move(name), {std::move(value)}});
}

// Sets every named value; names are matched exactly, unknown names are
// reported. Returns the number of unknown names.
std::size_t ActApplyValues(DAL::Document& doc, const ActValues& values)
{
    const auto catalog = doc.GetCore()->GetCatalog();
    // Stays empty without a catalog, so that every given name is then reported as unknown.
    std::vector<ADP::FieldEntry> fields;
    if (catalog) fields = ADP::ListTerminalFields(catalog->acroForm, nullptr);
    std::size_t unknown = 0;
    for (const auto& entry : values) {
        const std::wstring& name = entry.first;
        const std::vector<std::wstring>& list = entry.second;
        // Compares the full dotted name, case included; a partial name does not match.
        const auto it = std::find_if(fields.begin(), fields.end(), [&](const ADP::FieldEntry& f) {
            return f.fullName == name;
        });
        if (it == fields.end()) {
            std::cerr << "unknown field " << Bast::U16ToU8(name) << "\n";
            ++unknown;
            continue;
        }
        // A field that takes no value is reported but not counted, so it does not change the
        // caller's exit code.
        if (!ActSetValueInDictionary(doc.GetCore(), *it, list)) std::cerr << "field " << Bast::U16ToU8(name) << " takes no value\n";
    }
    return unknown;
}

// ---------------------------------------------------------------- sending

// One connection, plain or TLS (the peer's certificate verified against the
// system's trust anchors and the host name).
class ActConnection {
public:
    ActConnection() = default;
    // Not copyable, because the destructor releases the handles and a copy would release them
    // twice.
    ActConnection(const ActConnection&) = delete;
    ActConnection& operator=(const ActConnection&) = delete;
    ~ActConnection()
    {
        // The TLS session goes first, since it works on the socket. SSL_set_fd does not hand over
        // ownership of the descriptor, so it is closed separately.
        if (ssl) SSL_free(ssl);
        if (ctx) SSL_CTX_free(ctx);
        if (fd >= 0) ::close(fd);
    }
    bool Open(const std::string& host, const std::string& port, bool tls)
    {
        addrinfo hints{};
        // The family is left open, so IPv4 and IPv6 addresses are both returned. Fixing the socket
        // type avoids one entry per protocol for the same address.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
            std::cerr << "cannot resolve " << host << "\n";
            return false;
        }
        // Tries the addresses in turn and stops at the first that connects, when fd becomes valid.
        for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (fd < 0) continue;
            // Ten seconds for each blocking send or receive, so a silent server cannot hold the
            // command for ever. Set before connecting, because on Linux the send timeout also
            // bounds connect.
            timeval tv{10, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                ::close(fd);
                // Back to -1 so that the loop goes on and the destructor does not close the number
                // a second time.
                fd = -1;
            }
        }
        ::freeaddrinfo(found);
        if (fd < 0) {
            std::cerr << "cannot connect to " << host << "\n";
            return false;
        }
        // Send and Receive choose the plain path when ssl is null, which is how it stays here.
        if (!tls) return true;
        ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx || SSL_CTX_set_default_verify_paths(ctx) != 1 ||
            SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1)
            return false;
        // Makes the handshake itself fail when the certificate chain does not verify.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        ssl = SSL_new(ctx);
        // The host name is set twice for two purposes: once so the server can pick its
        // certificate, once so that the certificate is checked against the name. Both have to be
        // in place before SSL_connect.
        if (!ssl || SSL_set_fd(ssl, fd) != 1 || SSL_set_tlsext_host_name(ssl, host.c_str()) != 1 ||
            SSL_set1_host(ssl, host.c_str()) != 1)
            return false;
        if (SSL_connect(ssl) != 1 || SSL_get_verify_result(ssl) != X509_V_OK) {
            std::cerr << "the server's certificate is not trusted for " << host << "\n";
            return false;
        }
        return true;
    }
    bool Send(const std::string& bytes)
    {
        // One call may take less than it is given, so the loop carries on from what was sent.
        for (std::size_t sent = 0; sent < bytes.size();) {
            const std::size_t left = bytes.size() - sent;
            // SSL_write takes an int length, so a piece is held to 1 MiB. On the plain path
            // MSG_NOSIGNAL turns a closed connection into an error result where SIGPIPE would end
            // the process.
            const long n = ssl ? SSL_write(ssl, bytes.data() + sent, static_cast<int>(std::min<std::size_t>(left, 1 << 20)))
                               : ::send(fd, bytes.data() + sent, left, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    // A result of 0 or less means the end of the data or a failure; the caller treats both as the
    // end. The size must fit an int for the TLS path.
    long Receive(char* buffer, std::size_t size)
    {
        return ssl ? SSL_read(ssl, buffer, static_cast<int>(size)) : ::recv(fd, buffer, size, 0);
    }

private:
    // -1 means no socket; the destructor and the loop in Open depend on it.
    int fd = -1;
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
};

// Sends one request to an http or https URL and prints the reply's status
// line; no redirect is followed, no cookie or credential is sent, the reply
// is read up to a cap. false when it could not be sent.
bool ActSendHttp(const std::string& url, const std::string& method, const std::string& contentType,
                 const std::string& body)
{
    // 1 MiB, tested before each read, so the reply can exceed it by less than one buffer.
    static constexpr std::size_t kReplyCap = 1 << 20;
    const bool tls = url.rfind("https://", 0) == 0;
    if (!tls && url.rfind("http://", 0) != 0) {
        std::cerr << "only http and https are sent\n";
        return false;
    }
    const std::string rest = url.substr(tls ? 8 : 7);
    // The host ends at the first slash, question mark or hash. From "h:81?x=1#t" the host part is
    // "h:81" and the path "?x=1#t", which becomes "/?x=1#t" and then "/?x=1", since a fragment is
    // not part of a request.
    const std::size_t slash = rest.find_first_of("/?#");
    const std::string hostPort = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (path[0] != '/') path = "/" + path;
    if (const std::size_t hash = path.find('#'); hash != std::string::npos) path.resize(hash);
    // Checked on the host part only, so an @ in the path or query does not stop the request.
    if (hostPort.find('@') != std::string::npos) {
        std::cerr << "credentials in the URL are not sent\n";
        return false;
    }
    std::string host = hostPort, port = tls ? "443" : "80";
    // A bracketed IPv6 host contains colons of its own. If the text ends in a bracket there is no
    // port; otherwise the last colon separates it, so "[v6]:81" gives "[v6]" and "81".
    if (const std::size_t colon = hostPort.rfind(':'); colon != std::string::npos && hostPort.back() != ']') {
        host = hostPort.substr(0, colon);
        port = hostPort.substr(colon + 1);
    }
    // The resolver wants the address without brackets; the Host header below keeps them.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    ActConnection connection;
    if (!connection.Open(host, port, tls)) return false;
    // Asking the server to close the connection gives the read loop its end, since the reply's
    // length is not parsed.
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + hostPort + "\r\nConnection: close\r\n";
    // A GET is sent without a body, and so without the two headers that describe one.
    if (method == "POST")
        request += "Content-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    if (!connection.Send(request)) {
        std::cerr << "sending failed\n";
        return false;
    }
    std::string reply;
    char buffer[4096];
    while (reply.size() < kReplyCap) {
        const long n = connection.Receive(buffer, sizeof buffer);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    std::cout << "reply " << reply.substr(0, reply.find("\r\n")) << "\n";
    // True means that the request went out. The server's answer, an error status included, is only
    // printed.
    return true;
}

int ActSubmit(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    std::string file, button, confirmed;
    // Tells the two modes apart: without --url the data are printed and nothing is sent.
    bool haveUrl = false;
    ActValues values;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--field" && i + 1 < args.size()) {
            button = args[++i];
        } else if (args[i] == "--set" && i + 1 < args.size()) {
            const std::string& pair = args[++i];
            // Splits at the first equals sign, so "a=b=c" sets a to "b=c".
            const std::size_t eq = pair.find('=');
            if (eq == std::string::npos) return Usage();
            ActAddValue(values, Bast::U8ToU16(pair.substr(0, eq)), Bast::U8ToU16(pair.substr(eq + 1)));
        } else if (args[i] == "--url" && i + 1 < args.size()) {
            confirmed = args[++i];
            haveUrl = true;
        } else if (file.empty()) {
            file = args[i];
        } else {
            return Usage();
        }
    }
    if (file.empty() || button.empty()) return Usage();
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    const auto submit = ActFindButtonAction<DAL::SubmitFormAction>(doc, button);
    if (!submit) {
        std::cerr << "no submit-form action on button " << button << "\n";
        return 1;
    }
    // The values go into the open document only, as this command never saves it. An unknown name
    // ends the command before any data are built, so a typing error does not produce an incomplete
    // submission.
    if (ActApplyValues(doc, values) != 0) return 1;
    std::string bytes;
    DAL::SubmitPairs pairs;
    // Fills both outputs; the pairs serve the GET form and the bytes the others.
    submit->Execute(session.Shared(), ActDocPath(file), bytes, pairs);
    static constexpr const char* formats[] = {"fdf", "html", "xfdf", "pdf"};
    static constexpr const char* types[] = {"application/vnd.fdf", "application/x-www-form-urlencoded",
                                            "application/vnd.adobe.xfdf", "application/pdf"};
    // GET carries name-value pairs only: an FDF or XFDF form asking for it
    // is posted all the same, as the reader's submission does.
    const bool get = submit->GetFormat() == DAL::SubmitFormAction::HTML &&
                     submit->GetHTMLSubmitMethod() == DAL::SubmitFormAction::Get;
    const DAL::ActionTarget target = submit->GetTarget();
    std::cout << "url " << submit->GetURLBytes() << "\n"
              << "format " << formats[submit->GetFormat()] << "\n"
              << "method " << (get ? "get" : "post") << "\n";
    // What would be sent is printed before the checks below, so it is seen even when sending is
    // refused.
    if (get)
        for (const auto& p : pairs) std::cout << Bast::U16ToU8(p.name) << "=" << Bast::U16ToU8(p.value) << "\n";
    else
        std::cout << bytes;
    // Flushed so that the data come out ahead of the messages on standard error.
    std::cout.flush();
    if (!haveUrl) return 0;
    // The caller's confirmation stands for the user's: it must name the
    // very target, and the target must be one that may be sent to.
    if (!target.allowed) {
        std::cerr << "not sent: the target is refused (" << target.reason << ")\n";
        return 1;
    }
    // The whole target must match character for character; a mere difference in case or a trailing
    // slash is enough to refuse.
    if (Bast::U16ToU8(target.text) != confirmed) {
        std::cerr << "not sent: the confirmed URL is not the target\n";
        return 1;
    }
    std::string url = submit->GetURLBytes();
    if (get) {
        // The fields replace the address's own query (and its fragment).
        const std::size_t end = url.find_first_of("?#");
        // "p?old=1#x" is cut to "p" before the new query is added.
        if (end != std::string::npos) url.resize(end);
        std::vector<DAL::SubmitPair> list(pairs.begin(), pairs.end());
        url += "?" + DAL::EncodeHTMLPairs(list);
    }
    // For a GET the body is empty and the content type goes unused. The exit code says whether the
    // request was sent.
    return ActSendHttp(url, get ? "GET" : "POST", types[submit->GetFormat()], get ? std::string() : bytes) ? 0 : 1;
}

// ---------------------------------------------------------------- export and import

// Every widget that a submission would send.
DAL::FormTargets ActExportTargets(const std::shared_ptr<DAL::Core>& core)
{
    DAL::FormTargets out;
    for (DAL::FormTarget& t : DAL::CollectAllFormTargets(core)) {
        const DAL::FormTargetValue v = DAL::ReadFormTargetValue(core, t);
        // Push buttons hold no value and are left out along with fields that have this flag set.
        if (v.kind == DAL::FormField::PushButtonKind || (v.flags & 4) != 0) continue;
        // Keeps password text from reaching an export file.
        if (v.kind == DAL::FormField::TextKind && (v.flags & ADP::kFieldFlagPassword) != 0) continue;
        // The target is moved out of the collected list, which is a temporary of this loop.
        out.push_back(std::move(t));
    }
    return out;
}

bool ActWriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing first flushes the buffer, so the test below also catches an error that shows only
    // then, such as a full disk.
    out.close();
    if (!out) std::cerr << "cannot write " << path << "\n";
    return static_cast<bool>(out);
}

int ActFieldsExport(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() != 3) return Usage();
    const std::string& format = args[1];
    // Arguments are checked before the document is opened, so a wrong format costs no load and
    // leaves OUT alone.
    if (format != "--fdf" && format != "--xfdf" && format != "--html") return Usage();
    DalSession session(args[0], password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    const auto core = doc.GetCore();
    // One list of targets for the three formats, so they export the same fields.
    const DAL::FormTargets targets = ActExportTargets(core);
    std::string bytes;
    if (format == "--fdf") {
        DAL::SubmitFormAction::WriteFDFObject(core, ActDocPath(args[0]), true, targets, true, bytes);
    } else if (format == "--xfdf") {
        DAL::SubmitFormAction::WriteXFDFObject(core, ActDocPath(args[0]), true, targets, true, bytes);
    } else {
        // The HTML form is built in two steps, pairs first and then their encoding, the same
        // encoding that a GET submission uses.
        DAL::SubmitPairs pairs;
        DAL::SubmitFormAction::WriteHTMLPairs(core, targets, true, pairs);
        bytes = DAL::EncodeHTMLPairs(pairs);
    }
    return ActWriteFile(args[2], bytes) ? 0 : 1;
}

// 16 MiB, or 16,777,216 bytes.
constexpr std::size_t kActMaxImport = 16u << 20;
// Bounds the number of pairs read, the number of names gathered from XFDF and, times four, the
// tokens read from an FDF file.
constexpr std::size_t kActMaxImportValues = 100000;

std::wstring ActPercentDecode(const std::string& text)
{
    // Gathers raw bytes and converts them once at the end, because a character may span several
    // escapes: %C3%A9 is the one letter é.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto digit = [](char c) {
            return (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        };
        // Needs two hex digits inside the text: "%41" gives 4 * 16 + 1 = 65, an 'A'. A percent
        // sign without them is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() + 0 && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2])));
            i += 2;
        } else if (text[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(text[i]);
        }
    }
    return Bast::U8ToU16(out);
}

// name=value pairs joined by "&" or by line breaks.
bool ActParsePairs(const std::string& data, ActValues& values)
{
    std::string item;
    std::istringstream in(data);
    std::size_t count = 0;
    // Handles one pair and returns false to end the parse. An empty piece, from a blank line or a
    // trailing "&", is passed over, but one without an equals sign means the data are not pairs.
    const auto take = [&](const std::string& piece) {
        if (piece.empty()) return true;
        const std::size_t eq = piece.find('=');
        if (eq == std::string::npos) return false;
        if (++count > kActMaxImportValues) return false;
        // Split first and decoded after, so an encoded %3D in a name is not taken for the
        // separator.
        ActAddValue(values, ActPercentDecode(piece.substr(0, eq)), ActPercentDecode(piece.substr(eq + 1)));
        return true;
    };
    std::string line;
    while (std::getline(in, line)) {
        // getline stops at the line feed, so lines ending in CR LF still carry the carriage
        // return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t at = 0;
        for (;;) {
            const std::size_t amp = line.find('&', at);
            // Without a further "&" the piece runs to the end of the line. "a=1&b=2" gives "a=1",
            // then "b=2", then stops.
            if (!take(line.substr(at, amp == std::string::npos ? std::string::npos : amp - at))) return false;
            if (amp == std::string::npos) break;
            at = amp + 1;
        }
    }
    return true;
}

// XFDF, read with expat into a small element tree: each element's name as
// written (prefix and local name), its attributes and its first run of
// character data (ended by a child element, a comment, a processing
// instruction or a CDATA section, whose text is not a value). External
// entities are refused and nesting is capped.
struct ActXmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    // Once set, later character data of this element are dropped.
    bool textDone = false;
    std::vector<std::unique_ptr<ActXmlElement>> children;

    // Looks at direct children only and returns the first match. The tree keeps ownership, so the
    // pointer is valid as long as the tree.
    const ActXmlElement* Child(const std::string& wanted) const
    {
        for (const auto& c : children)
            if (c->name == wanted) return c.get();
        return nullptr;
    }
    std::string Attribute(const std::string& wanted) const
    {
        for (const auto& [n, v] : attributes)
            if (n == wanted) return v;
        // A missing attribute and an empty one look the same to the caller.
        return {};
    }
};

class ActXmlReader {
public:
    static constexpr int kMaxDepth = 256;

    // The root element, or null with the reason in error.
    std::unique_ptr<ActXmlElement> Read(const std::string& data, std::string& error)
    {
        // The tab separates the parts of an expanded name; Written takes them apart again.
        XML_Parser parser = XML_ParserCreateNS(nullptr, '\t');
        if (!parser) {
            error = "out of memory";
            return nullptr;
        }
        // Adds the prefix as a third part; without it the name as written could not be rebuilt.
        XML_SetReturnNSTriplet(parser, 1);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
        // The handlers are plain functions, so they reach the reader's state through this pointer.
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &ActXmlReader::Start, &ActXmlReader::End);
        XML_SetCharacterDataHandler(parser, &ActXmlReader::Characters);
        XML_SetCommentHandler(parser, [](void* self, const XML_Char*) { static_cast<ActXmlReader*>(self)->EndRun(); });
        XML_SetProcessingInstructionHandler(
            parser, [](void* self, const XML_Char*, const XML_Char*) { static_cast<ActXmlReader*>(self)->EndRun(); });
        XML_SetCdataSectionHandler(
            parser, [](void* self) { static_cast<ActXmlReader*>(self)->StartCdata(); },
            [](void* self) { static_cast<ActXmlReader*>(self)->inCdata = false; });
        XML_SetExternalEntityRefHandler(parser, [](XML_Parser p, const XML_Char*, const XML_Char*, const XML_Char*,
                                                   const XML_Char*) {
            // Here the first argument is the parser, not the user data. The reason is recorded
            // before the error is returned, so that it replaces expat's general message below.
            static_cast<ActXmlReader*>(XML_GetUserData(p))->failure = "external entity refused";
            return int(XML_STATUS_ERROR);
        });
        // Start needs the parser to be able to stop it.
        self = parser;
        bool ok = true;
        // expat takes at most INT_MAX bytes a call.
        constexpr std::size_t kPiece = 1u << 30;
        // The test for position 0 lets empty data reach expat once, so that it reports the missing
        // root element.
        for (std::size_t at = 0; ok && (at < data.size() || at == 0);) {
            const std::size_t n = std::min(kPiece, data.size() - at);
            const bool last = at + n == data.size();
            // The last flag tells expat that the document is complete, which is when unclosed
            // elements are found.
            ok = XML_Parse(parser, data.data() + at, int(n), last) == XML_STATUS_OK;
            at += n;
            if (last) break;
        }
        if (!ok) {
            // A reason noted by a handler goes before expat's own. Message and line number are
            // fetched while the parser still exists.
            if (failure.empty()) failure = XML_ErrorString(XML_GetErrorCode(parser));
            error = failure + " (line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ")";
            // Drops the part of the tree built before the error, so a caller never sees half a
            // document.
            root.reset();
        }
        XML_ParserFree(parser);
        // root is a member, so it has to be moved out explicitly. After a failed parse the stack,
        // depth and reason keep their values; a reader serves one document.
        return std::move(root);
    }

private:
    // "URI\tlocal\tprefix" or "URI\tlocal" with a namespace, the local
    // name alone without one: the name as written.
    static std::string Written(const XML_Char* name)
    {
        // "u\tfield\tp" becomes "p:field", "u\tfield" becomes "field", and a name without a tab is
        // returned whole.
        const std::string full = name;
        const std::size_t first = full.find('\t');
        if (first == std::string::npos) return full;
        const std::size_t second = full.find('\t', first + 1);
        if (second == std::string::npos) return full.substr(first + 1);
        return full.substr(second + 1) + ":" + full.substr(first + 1, second - first - 1);
    }

    static void Start(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto& r = *static_cast<ActXmlReader*>(data);
        // Level 256 is accepted and 257 stops the parse; the element is not added.
        if (++r.depth > kMaxDepth) {
            r.failure = "elements nested too deeply";
            XML_StopParser(r.self, XML_FALSE);
            return;
        }
        // A child's start ends the parent's text, so "ab", a child and then "cd" leave the parent
        // with "ab".
        r.EndRun();
        auto element = std::make_unique<ActXmlElement>();
        element->name = Written(name);
        // expat passes names and values alternately, ended by a null name.
        for (const XML_Char** a = attributes; a && a[0]; a += 2) element->attributes.emplace_back(Written(a[0]), a[1]);
        // Taken before ownership moves into the tree. The element stays at its address even when
        // the parent's vector of children grows.
        ActXmlElement* raw = element.get();
        if (r.open.empty()) {
            r.root = std::move(element);
        } else {
            r.open.back()->children.push_back(std::move(element));
        }
        r.open.push_back(raw);
    }

    static void End(void* data, const XML_Char*)
    {
        auto& r = *static_cast<ActXmlReader*>(data);
        --r.depth;
        if (!r.open.empty()) {
            // The closed element takes no more text. After the pop its parent is on top, and
            // EndRun below ends the parent's run if that had begun.
            r.open.back()->textDone = true;
            r.open.pop_back();
        }
        r.EndRun();
    }

    static void Characters(void* data, const XML_Char* text, int length)
    {
        auto& r = *static_cast<ActXmlReader*>(data);
        if (r.open.empty() || r.inCdata) return;
        ActXmlElement& e = *r.open.back();
        // Appends because expat may deliver one run in several calls, for instance around an
        // entity such as &amp;.
        if (!e.textDone) e.text.append(text, std::size_t(length));
    }

    // The open element's first run of text ends once it has begun.
    void EndRun()
    {
        // Text that has not begun is left open, so a comment ahead of a value does not cost the
        // value.
        if (!open.empty() && !open.back()->text.empty()) open.back()->textDone = true;
    }
    void StartCdata()
    {
        EndRun();
        inCdata = true;
    }

    XML_Parser self = nullptr;
    std::unique_ptr<ActXmlElement> root;
    // The path from the root to the current element, innermost last. The pointers do not own; the
    // tree below root does.
    std::vector<ActXmlElement*> open;
    int depth = 0;
    bool inCdata = false;
    // The reason set by a handler; empty when the error is expat's own.
    std::string failure;
};

// XFDF: the field elements below fields, a nested field named by its
// parent's name, a dot and its own; each value element one value.
void ActXfdfFields(const ActXmlElement& node, const std::wstring& prefix, std::size_t depth, ActValues& values)
{
    // Stops at deep nesting or too many names. What was gathered before is kept, and the import
    // goes on with it.
    if (depth > ADP::kMaxFieldDepth || values.size() > kActMaxImportValues) return;
    for (const auto& f : node.children) {
        if (f->name != "field") continue;
        const std::wstring own = Bast::U8ToU16(f->Attribute("name"));
        // A field "city" inside "addr" becomes "addr.city", the form in which ActApplyValues looks
        // names up.
        const std::wstring name = prefix.empty() ? own : prefix + L"." + own;
        // Several value elements of one field gather under one name, which is how a list box gets
        // more than one choice.
        for (const auto& v : f->children)
            if (v->name == "value") ActAddValue(values, name, Bast::U8ToU16(v->text));
        ActXfdfFields(*f, name, depth + 1, values);
    }
}

bool ActParseXfdf(const std::string& data, ActValues& values)
{
    std::string error;
    const std::unique_ptr<ActXmlElement> root = ActXmlReader().Read(data, error);
    if (!root) {
        std::cerr << "XFDF: " << error << "\n";
        return false;
    }
    // Reaches the fields through the root's direct child; another root or a missing child makes
    // the data invalid.
    const ActXmlElement* fields = root->name == "xfdf" ? root->Child("fields") : nullptr;
    if (!fields) return false;
    ActXfdfFields(*fields, L"", 0, values);
    return true;
}

// FDF: the objects of the file read one after another, the trailer's Root,
// its FDF Fields walked with a visited set and a depth cap; T joined with
// dots, V a string, a name or an array of strings.
struct ActFdf {
    // Keyed by object number alone; a generation number does not take part in the lookup.
    std::map<std::uint64_t, COS::ObjectPtr> objects;
    COS::ObjectPtr Resolve(COS::ObjectPtr o) const
    {
        // Follows a reference that leads to another reference, at most 32 times, so 5 to 6 and
        // back to 5 comes to an end.
        for (int i = 0; o && o->IsReference() && i < 32; ++i) {
            const auto it = objects.find(o->GetID().number);
            o = it == objects.end() ? COS::ObjectPtr() : it->second;
        }
        // What is still a reference after the last step yields null, so callers meet either a real
        // object or null.
        return o && o->IsReference() ? COS::ObjectPtr() : o;
    }
};

std::wstring ActFdfText(const COS::ObjectPtr& v)
{
    // Types other than string and name, a number for example, give an empty text. The pointer must
    // not be null.
    std::wstring out;
    if (v->IsString()) COS::TextStringDecode(out, v->Text(), false);
    else if (v->IsName()) out = Bast::U8ToU16(v->Text());
    return out;
}

void ActFdfFields(const ActFdf& fdf, const COS::ObjectPtr& list, const std::wstring& prefix, std::size_t depth,
                  std::set<const COS::Object*>& seen, ActValues& values)
{
    // The list itself may be a reference; a null or a non-array ends this branch quietly.
    const COS::ObjectPtr array = fdf.Resolve(list);
    if (!array || !array->IsArray() || depth > ADP::kMaxFieldDepth) return;
    for (std::size_t i = 0; i < array->GetArray().Count(); ++i) {
        const COS::ObjectPtr field = fdf.Resolve(array->GetArray().Get(i));
        // The set is shared by the whole walk, so a field reached a second time, through a loop or
        // a shared kid, is skipped.
        if (!field || !field->IsDictionary() || !seen.insert(field.get()).second) continue;
        const COS::Dictionary& d = field->GetDictionary();
        std::wstring own;
        if (const COS::ObjectPtr t = fdf.Resolve(d.Get("T")); t && t->IsString()) own = ActFdfText(t);
        // At the top the field's own name stands alone. A kid without a name keeps its parent's,
        // and otherwise the two are joined by a dot.
        const std::wstring name = prefix.empty() ? own : own.empty() ? prefix : prefix + L"." + own;
        if (const COS::ObjectPtr v = fdf.Resolve(d.Get("V"))) {
            if (v->IsArray()) {
                // Adds the elements one by one under the same name; an element that resolves to
                // nothing is skipped.
                for (std::size_t k = 0; k < v->GetArray().Count(); ++k)
                    if (const COS::ObjectPtr e = fdf.Resolve(v->GetArray().Get(k))) ActAddValue(values, name, ActFdfText(e));
            } else {
                ActAddValue(values, name, ActFdfText(v));
            }
        }
        // Handed on unresolved, since the call resolves its list itself.
        if (const COS::ObjectPtr kids = d.Get("Kids")) ActFdfFields(fdf, kids, name, depth + 1, seen, values);
    }
}

bool ActParseFdf(const std::string& data, ActValues& values)
{
    try {
        COS::Reader reader(nullptr, 2, false, std::make_shared<Corvane::Varn::IO::ConstStringBuffer>(data));
        ActFdf fdf;
        COS::ObjectPtr trailer;
        // The last two tokens seen. In "12 0 obj" they are 12 and 0 when the keyword arrives, so
        // the object number is the earlier one.
        std::vector<COS::ObjectPtr> recent;
        // Bounds the loop to 400,000 passes for data that never reach a trailer.
        for (std::size_t count = 0; count < kActMaxImportValues * 4; ++count) {
            COS::ObjectPtr o = reader.TryRead(false, false);
            if (!o) break;
            if (o->IsKeyword("obj") && recent.size() >= 2 && recent[recent.size() - 2]->IsNumber()) {
                const std::uint64_t number = static_cast<std::uint64_t>(recent[recent.size() - 2]->ToInt());
                // Reads the object's body whole and files it. A later object with the same number
                // replaces the earlier one.
                fdf.objects[number] = reader.Read(false, false);
                recent.clear();
                continue;
            }
            if (o->IsKeyword("trailer")) {
                // Reading ends at the first trailer; objects behind it are not seen.
                trailer = reader.Read(false, false);
                break;
            }
            recent.push_back(std::move(o));
            // Other tokens pass through here and are forgotten after two steps.
            if (recent.size() > 2) recent.erase(recent.begin());
        }
        if (!trailer || !trailer->IsDictionary()) return false;
        // Each link, from the trailer to Root to FDF, may be a reference and has to lead to a
        // dictionary.
        const COS::ObjectPtr root = fdf.Resolve(trailer->GetDictionary().Get("Root"));
        if (!root || !root->IsDictionary()) return false;
        const COS::ObjectPtr inner = fdf.Resolve(root->GetDictionary().Get("FDF"));
        if (!inner || !inner->IsDictionary()) return false;
        std::set<const COS::Object*> seen;
        ActFdfFields(fdf, inner->GetDictionary().Get("Fields"), L"", 0, seen, values);
        return true;
    } catch (const Errors& e) {
        // The reader's errors are printed here; the caller then adds its general message.
        PrintErrors(e);
        return false;
    }
}

int ActFieldsImport(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() != 3) return Usage();
    std::ifstream in(args[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << args[1] << "\n";
        return 1;
    }
    std::string data;
    // One byte more than the limit: if that byte is filled, the file is too large, and no more of
    // it has to be read to know.
    data.resize(kActMaxImport + 1);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(in.gcount()));
    if (data.size() > kActMaxImport) {
        std::cerr << "the data file is too large\n";
        return 1;
    }
    ActValues values;
    // FDF is recognised by its first bytes, XFDF by its root tag anywhere in the data, as a
    // declaration may come before it. Everything else is tried as pairs.
    const bool fdfData = data.rfind("%FDF", 0) == 0;
    const bool xfdfData = !fdfData && data.find("<xfdf") != std::string::npos;
    // Parsed before the document is opened, so unusable data end the command with no output file.
    if (fdfData ? !ActParseFdf(data, values) : xfdfData ? !ActParseXfdf(data, values) : !ActParsePairs(data, values)) {
        std::cerr << "the data are not FDF, XFDF or name=value pairs\n";
        return 1;
    }
    DalSession session(args[0], password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    const std::size_t unknown = ActApplyValues(doc, values);
    // Saved even when names were unknown: OUT holds the fields that matched, and exit code 1
    // reports the rest.
    doc.SaveAs(Bast::U8ToU16(args[2]), nullptr);
    return unknown ? 1 : 0;
}

// Built during static initialisation with the command's name, its handler and its help text, so
// the options described there must be kept in step with the handler's parsing.
CommandRegistration actActionsReg("actions", &ActActions,
                                  "  actions FILE [--rewrite OUT]\n"
                                  "                       one line per action with its kind and resolved target,\n"
                                  "                       Next actions indented; nothing is run. --rewrite stores\n"
                                  "                       each action written back in its entry and saves OUT\n");
CommandRegistration actSubmitReg("submit", &ActSubmit,
                                 "  submit FILE --field BUTTON [--set FIELD=VALUE]... [--url URL]\n"
                                 "                       the form data of BUTTON's submit-form action; with --url\n"
                                 "                       (the confirmed target) sent there over http or https\n");
CommandRegistration actExportReg("fields-export", &ActFieldsExport,
                                 "  fields-export FILE --fdf|--xfdf|--html OUT\n"
                                 "                       every field's value as form data\n");
CommandRegistration actImportReg("fields-import", &ActFieldsImport,
                                 "  fields-import FILE DATA OUT\n"
                                 "                       sets the fields DATA names (FDF, XFDF or name=value pairs)\n");

}  // namespace

// fields-reset FILE OUT --button NAME: the reset-form action of the button
// run, OUT saved (the fields-reset command's button form).
int ActFieldsResetButton(const std::string& file, const std::string& out, const std::string& button,
                         const std::optional<std::string>& password)
{
    // Unlike the handlers above, this function is outside the unnamed namespace and can be called
    // from other source files.
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    // Takes the first reset action in the button's chain; other actions of the chain are not run.
    const auto reset = ActFindButtonAction<DAL::ResetFormAction>(doc, button);
    if (!reset) {
        std::cerr << "no reset-form action on button " << button << "\n";
        return 1;
    }
    // Warnings from reading the action are shown but do not stop the reset.
    if (!reset->GetWarnings().empty()) PrintErrors(reset->GetWarnings());
    reset->Execute(session.Shared());
    // Written after the reset has changed the open document, and still under the lock.
    doc.SaveAs(Bast::U8ToU16(out), nullptr);
    return 0;
}

}  // namespace Tavro::Tool

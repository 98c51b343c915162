/*
 * Turns PDF action dictionaries into action objects, decides whether the addresses and files they
 * name may be opened, and writes actions back as dictionaries. Action::Create walks the Next tree,
 * has ActionMakeOne pick a class for each dictionary, then links the objects. Each constructor
 * pins its dictionary, checks its type and raises an error when a required entry is missing.
 * Targets are judged later, on request, and a refusal comes back as a reason instead of an error.
 * An object read from a file keeps its dictionary and is written from it; one made from parts
 * builds a new one.
 */
#include "varn/dal/Action.h"

#include <cstddef>
#include <set>
#include <utility>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/Library.h"
#include "varn/cos/TextString.h"
#include "varn/dal/Core.h"
#include "varn/dal/Destination.h"
#include "varn/dal/FileSpecUrl.h"
#include "varn/dal/Rendition.h"

namespace Corvane::Varn::DAL {

namespace {

using ActionDict = ADP::Dictionary_Action;

// Bytes of a path or URL as a PDF gives them: a text string with its
// byte-order mark, else UTF-8, else one code point per byte.
std::wstring ActionBytesToWide(const std::string& bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        std::wstring out;
        // A marked string that does not decode goes on to the UTF-8 attempt below.
        if (COS::TextStringDecode(out, bytes, false)) return out;
    }
    try {
        return Bast::U8ToU16(bytes);
    } catch (const Bast::Errors&) {
        std::wstring out;
        // The last resort accepts whatever the bytes are: a lone E9, which is not UTF-8, becomes
        // U+00E9.
        for (unsigned char c : bytes) out.push_back(static_cast<wchar_t>(c));
        return out;
    }
}

// The file path of F (a file specification or its string form) and whether
// it is of the URL file system; false when F gives no path.
bool ActionFilePath(const ActionDict& a, std::wstring& path, bool& url)
{
    url = false;
    // The string form wins when it has text; an empty one falls through to the file specification.
    if (const std::string* s = a.file.Get<ADP::StringForm>(); s && !s->empty()) {
        path = ActionBytesToWide(*s);
        return true;
    }
    const auto spec = a.file.Get<ADP::Dictionary_FileSpecification>();
    if (!spec) return false;
    const ADP::Memory::AutoLockPtr pin(spec);
    const ADP::Dictionary_FileSpecification& fs = *spec;
    url = fs.fs == "URL";
    // Tried in the order UF, F, DOS, and the first one with text is taken. UF is assigned as it
    // is, the other two are byte strings and need decoding.
    if (!fs.uf.empty()) path = fs.uf;
    else if (!fs.f.empty()) path = ActionBytesToWide(fs.f);
    else if (!fs.dos.empty()) path = ActionBytesToWide(fs.dos);
    else return false;
    return true;
}

// NewWindow when the dictionary holds a boolean under it.
NewWindowMode ActionNewWindow(const ActionDict& a, ADP::Document& store)
{
    // Read from the source dictionary so that an absent entry can be told from false: absent or
    // not a boolean gives ViewerDefault, false gives SameWindow.
    const COS::ObjectPtr& src = a.GetSource();
    if (!src) return NewWindowMode::ViewerDefault;
    const COS::ObjectPtr v = ADP::ResolveReference(false, src->GetDictionary().Get("NewWindow"), store);
    if (!v || !v->IsBoolean()) return NewWindowMode::ViewerDefault;
    return v->ToBoolean() ? NewWindowMode::NewWindow : NewWindowMode::SameWindow;
}

// The three forms of D for another file: an explicit destination, a name or a string. An empty
// name or string counts as none, and the null result makes the RemoteGoToAction constructor raise
// its error.
std::shared_ptr<Destination> ActionRemoteDestination(const ActionDict& a)
{
    if (const auto d = a.destination.Get<ADP::Destination>()) return std::make_shared<Destination>(true, d, nullptr);
    if (const std::string* name = a.destination.Get<ADP::NameForm>(); name && !name->empty())
        return std::make_shared<Destination>(true, Destination::NameHandle::Make(std::make_unique<ADP::Name>(*name)),
                                             nullptr);
    if (const std::string* string = a.destination.Get<ADP::StringForm>(); string && !string->empty()) {
        auto s = std::make_unique<ADP::ByteString>();
        s->value = *string;
        return std::make_shared<Destination>(true, Destination::StringHandle::Make(std::move(s)), nullptr);
    }
    return {};
}

bool ActionIsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// The scheme of a URI in lower case, empty when it has none.
std::wstring ActionScheme(const std::wstring& uri)
{
    if (uri.empty() || !ActionIsAsciiAlpha(uri[0])) return {};
    for (std::size_t i = 1; i < uri.size(); ++i) {
        const wchar_t c = uri[i];
        if (c == L':') {
            std::wstring s = uri.substr(0, i);
            for (wchar_t& ch : s)
                if (ch >= L'A' && ch <= L'Z') ch = static_cast<wchar_t>(ch - L'A' + L'a');
            return s;
        }
        if (!(ActionIsAsciiAlpha(c) || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.')) return {};
    }
    return {};
}

// Whether the authority of a hierarchical URI (after "scheme:" at from)
// holds a user part: an @ before the path, query or fragment starts.
bool ActionHasUserInfo(const std::wstring& uri, std::size_t from)
{
    if (uri.compare(from, 2, L"//") != 0) return false;
    for (std::size_t i = from + 2; i < uri.size(); ++i) {
        const wchar_t c = uri[i];
        if (c == L'/' || c == L'?' || c == L'#' || c == L'\\') return false;
        if (c == L'@') return true;
    }
    return false;
}

// A mailto URI without the header fields that would attach local files
// (attach, attachment; names compared without case, percent escapes
// decoded).
std::wstring ActionMailtoWithoutAttachments(const std::wstring& uri)
{
    const std::size_t query = uri.find(L'?');
    if (query == std::wstring::npos) return uri;
    const auto decodedName = [](const std::wstring& field) {
        std::wstring name;
        const std::wstring raw = field.substr(0, field.find(L'='));
        for (std::size_t i = 0; i < raw.size(); ++i) {
            wchar_t c = raw[i];
            // An escape needs two hex digits after the percent sign, otherwise the sign stays as a
            // plain character. "%61ttach" decodes to "attach", as 6 * 16 + 1 is 97, the letter a.
            if (c == L'%' && i + 2 < raw.size()) {
                const auto hex = [](wchar_t h) {
                    return h >= L'0' && h <= L'9'   ? int(h - L'0')
                           : h >= L'a' && h <= L'f' ? int(h - L'a' + 10)
                           : h >= L'A' && h <= L'F' ? int(h - L'A' + 10)
                                                    : -1;
                };
                const int hi = hex(raw[i + 1]), lo = hex(raw[i + 2]);
                if (hi >= 0 && lo >= 0) {
                    c = static_cast<wchar_t>(hi * 16 + lo);
                    i += 2;
                }
            }
            if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
            name.push_back(c);
        }
        return name;
    };
    std::wstring out = uri.substr(0, query);
    std::wstring fields;
    std::size_t at = query + 1;
    // The last field ends at the string's end, which puts at one past it and stops the loop. An at
    // equal to the size is still a turn, with an empty field that is dropped.
    while (at <= uri.size()) {
        std::size_t end = uri.find(L'&', at);
        if (end == std::wstring::npos) end = uri.size();
        const std::wstring field = uri.substr(at, end - at);
        const std::wstring name = decodedName(field);
        // Only the comparison uses the decoded name; a field that stays is copied with its escapes
        // untouched.
        if (!field.empty() && name != L"attach" && name != L"attachment" && name != L"attachments") {
            if (!fields.empty()) fields.push_back(L'&');
            fields += field;
        }
        at = end + 1;
    }
    // The question mark comes back only with a field behind it: "mailto:a@b?attach=f" becomes
    // "mailto:a@b", and "mailto:a@b?subject=x&attach=f" becomes "mailto:a@b?subject=x".
    if (!fields.empty()) out += L"?" + fields;
    return out;
}

// The URI policy shared by links and submissions.
ActionTarget ActionCheckURI(const std::string& bytes, const std::string& base, bool mailto)
{
    // allowed is set at the very end, so every early return is a refusal with its reason. From the
    // conversion on, text is filled in even then, so a caller can show what was refused.
    ActionTarget t;
    if (bytes.empty()) {
        t.reason = "empty";
        return t;
    }
    std::string joined = bytes;
    const auto hasScheme = [](const std::string& b) { return !ActionScheme(ActionBytesToWide(b)).empty(); };
    // The base is used only for an address without a scheme of its own; an absolute one ignores
    // it.
    if (!hasScheme(bytes) && !base.empty()) {
        // A relative reference against the base, with one slash between them.
        const char last = base.back();
        joined = base;
        if (last == '/' || last == '?') joined += bytes[0] == '/' ? bytes.substr(1) : bytes;
        else joined += (bytes[0] == '/' ? "" : "/") + bytes;
    }
    try {
        t.text = Bast::U8ToU16(joined);
    } catch (const Bast::Errors&) {
        t.text = ActionBytesToWide(joined);
        t.reason = "not UTF-8";
        return t;
    }
    // The checks run over the joined text, so characters and a scheme that come from the base are
    // held to the same rules as the address itself.
    for (wchar_t c : t.text) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            t.reason = "control character";
            return t;
        }
        if (c == L' ' || c == 0xA0 || c == 0x2028 || c == 0x2029 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A)) {
            t.reason = "white space";
            return t;
        }
        // Bidi controls and zero-width characters would make the address
        // shown read otherwise than the one opened.
        if (IsHiddenCodePoint(c)) {
            t.reason = "invisible character";
            return t;
        }
    }
    const std::wstring scheme = ActionScheme(t.text);
    if (scheme.empty()) {
        t.reason = "relative";
        return t;
    }
    // A list of what is let through, compared in lower case. A drive path such as "C:\x" reads as
    // scheme "c" and is refused here.
    if (!(scheme == L"http" || scheme == L"https" || (mailto && scheme == L"mailto"))) {
        t.reason = "scheme";
        return t;
    }
    // A mailto address is not refused for its attachment fields; they are cut out and text holds
    // the shortened address, which is the one to open.
    if (scheme == L"mailto") {
        t.text = ActionMailtoWithoutAttachments(t.text);
    } else if (ActionHasUserInfo(t.text, scheme.size() + 1)) {
        // A user name or password before the host: it would be sent, and
        // the part before the @ hides where the address goes.
        t.reason = "credentials";
        return t;
    }
    t.allowed = true;
    return t;
}

constexpr const char* kActionCreate = "Corvane::Varn::DAL::Action::Create";

// The object for one dictionary, without its Next actions.
Action::Ptr ActionMakeOne(const Action::Handle& h, const std::shared_ptr<Core>& core)
{
    std::int32_t type = 0;
    {
        // The pin covers just this read; the constructor chosen below takes its own.
        const ADP::Memory::AutoLockPtr pin(h);
        type = static_cast<std::int32_t>(h->type);
    }
    switch (type) {
    case ActionDict::GoTo: return std::make_shared<GoToAction>(h, core);
    case ActionDict::GoToR: return std::make_shared<RemoteGoToAction>(h, core);
    case ActionDict::Launch: return std::make_shared<LaunchAction>(h, core);
    case ActionDict::URI: return std::make_shared<URIAction>(h, core);
    case ActionDict::SubmitForm: return std::make_shared<SubmitFormAction>(h, core);
    case ActionDict::ResetForm: return std::make_shared<ResetFormAction>(h, core);
    case ActionDict::Rendition: return std::make_shared<RenditionAction>(h, core);
    default: break;
    }
    // A known kind without a class of its own becomes an OtherAction; a number outside the
    // enumeration is an error.
    if (type < 0 || type > ActionDict::GoTo3DView) CORVANE_THROW(ERR_INCONSISTENCY, kActionCreate, Bast::ToWStr(type));
    return std::make_shared<OtherAction>(h, core);
}

}  // namespace

ActionTarget ResolveURITarget(const std::string& uri, const std::string& base)
{
    return ActionCheckURI(uri, base, true);
}

// Without a base, a relative address has nothing to be joined to and is refused, as is mailto.
ActionTarget ResolveSubmitTarget(const std::string& url) { return ActionCheckURI(url, {}, false); }

// Works on the text alone and never looks at the disk: a relative path is taken from the
// document's folder, then normalised. With "/a/b/doc.pdf" and "..\c.pdf" the path is first
// "/a/b/../c.pdf", then "/a/c.pdf".
ActionTarget ResolveFileTarget(const std::wstring& documentPath, const std::wstring& filePath, bool pdfOnly)
{
    ActionTarget t;
    std::wstring path = filePath;
    for (wchar_t& c : path)
        if (c == L'\\') c = L'/';
    if (path.empty()) {
        t.reason = "empty";
        return t;
    }
    if (path[0] != L'/') {
        std::wstring folder = documentPath;
        for (wchar_t& c : folder)
            if (c == L'\\') c = L'/';
        const std::size_t slash = folder.rfind(L'/');
        // A document path without a slash stands for the current folder. For a document directly
        // under the root the cut leaves an empty folder, which the next line turns back into "/".
        folder = slash == std::wstring::npos ? L"." : folder.substr(0, slash);
        if (folder.empty()) folder = L"/";
        path = folder + L"/" + path;
    }
    // Normalise: no empty, "." or ".." parts (".." at the top stays at the top).
    const bool absolute = path[0] == L'/';
    std::vector<std::wstring> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find(L'/', at);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring part = path.substr(at, end - at);
        if (part == L"..") {
            // A ".." removes the part before it. With none left it is dropped from an absolute
            // path but kept in a relative one, so "../../x" stays as it is; a kept ".." must not
            // be removed by the next one.
            if (!parts.empty() && parts.back() != L"..") parts.pop_back();
            else if (!absolute) parts.push_back(part);
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::wstring out = absolute ? L"/" : L"";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? L"/" : L"") + parts[i];
    t.text = out;
    // Checked after text is set, so the refused path can still be reported.
    for (wchar_t c : out)
        if (c < 0x20 || c == 0x7F) {
            t.reason = "control character";
            return t;
        }
    if (pdfOnly) {
        // Compares the last four characters without regard to ASCII case, so "A.PDF" passes.
        std::wstring tail = out.size() >= 4 ? out.substr(out.size() - 4) : out;
        for (wchar_t& c : tail)
            if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (tail != L".pdf" || parts.empty()) {
            t.reason = "not a PDF file";
            return t;
        }
    }
    t.allowed = true;
    return t;
}

// ---------------------------------------------------------------- Action

Action::Action(ActionType k, const Handle& action, const std::shared_ptr<Core>& c) : kind(k), source(action), core(c)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Action::Action";
    // The base is built first, so the derived constructors can pin the action and use the core
    // without testing them again.
    if (!action || !core) CORVANE_THROW(ERR_WRONG_PARAM, fn);
}

Action::~Action() = default;

Action::Ptr Action::Create(const Handle& first, const std::shared_ptr<Core>& core)
{
    // A null core is refused by the first action's construction.
    if (!first) CORVANE_THROW(ERR_WRONG_PARAM, kActionCreate);
    // The walk of the Next tree: each dictionary once, the first one to
    // reach it its parent; a dictionary met again ends that branch.
    static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
    // The parent is kept as an index into nodes, which stays good when the vector grows and moves
    // its elements.
    struct Node {
        Handle handle;
        std::size_t parent;
    };
    std::vector<Node> nodes;
    std::set<const void*> seen;
    std::vector<Node> pending{{first, kNoParent}};
    bool capped = false;
    while (!pending.empty()) {
        Node n = std::move(pending.back());
        pending.pop_back();
        // Null entries of a Next list are skipped. The seen set also ends cycles: an action whose
        // Next leads back to itself is built once.
        if (!n.handle || seen.count(n.handle.GetRep())) continue;
        // The limit is tested only for a new dictionary, so a tree of exactly kMaxActionChain
        // actions raises no warning. At the limit the rest of the tree is left out, and what was
        // collected is still built.
        if (nodes.size() >= ADP::kMaxActionChain) {
            capped = true;
            break;
        }
        seen.insert(n.handle.GetRep());
        std::vector<Handle> after;
        {
            const ADP::Memory::AutoLockPtr pin(n.handle);
            const auto& next = n.handle->next;
            if (const Handle one = next.Get<ActionDict>()) after.push_back(one);
            if (const auto list = next.Get<ActionDict::ActionList>()) {
                const ADP::Memory::AutoLockPtr pinList(list);
                after = list->items;
            }
        }
        const std::size_t index = nodes.size();
        nodes.push_back(std::move(n));
        // Pushed in reverse because the last one pushed is taken first, which makes the walk
        // follow list order, depth first. If A has Next [B, C] and B has Next C, the order is A,
        // B, C; C hangs under B, and A's own entry for C is skipped as seen.
        for (auto it = after.rbegin(); it != after.rend(); ++it) pending.push_back({*it, index});
    }
    std::vector<Ptr> built;
    built.reserve(nodes.size());
    // An error in any constructor leaves Create, so one damaged dictionary in the walked tree
    // fails the whole call.
    for (const Node& n : nodes) built.push_back(ActionMakeOne(n.handle, core));
    // Only the root has no parent, hence the start at 1. Parents come before their children in
    // nodes, and children are appended in the order of the Next list.
    for (std::size_t i = 1; i < nodes.size(); ++i) built[nodes[i].parent]->next.push_back(built[i]);
    if (capped) {
        // The error object is never thrown; its records are added to the root's warnings.
        const Bast::Errors w(ToErrorInfo(ERR_PDF_STRUCTURE), kActionCreate, __LINE__, L"Next");
        built[0]->warnings.insert(built[0]->warnings.end(), w.begin(), w.end());
    }
    return built[0];
}

Action::Handle Action::MakeADPObject(Handle out) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Action::MakeADPObject";
    if (!source) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    // The dictionary as it stands now, as a new direct object: every entry
    // it holds comes back, references to the same objects.
    COS::ObjectPtr cos;
    {
        const ADP::Memory::AutoLockPtr pin(source);
        source->SaveSerialize(cos);
    }
    // Whatever handle the caller passed in as out is replaced.
    out = Handle::Make(std::make_unique<ActionDict>(core->GetStore(), cos));
    return out;
}

ADP::Dictionary_Action& Action::BeginNew(Handle& out, ADP::Dictionary_Action::Type type) const
{
    // The reference returned points into the object that out now holds, so it is good only as long
    // as a handle keeps that object.
    out = Handle::Make(std::make_unique<ActionDict>());
    ActionDict& a = *out.Get();
    a.type = type;
    return a;
}

const ADP::Dictionary_Action& Action::CheckSource(ADP::Dictionary_Action::Type type, const char* function) const
{
    // The reference goes straight into the source, so the caller keeps its pin while using it, as
    // the constructors here do. A mismatch means the wrong class was chosen, not a damaged file.
    const ActionDict& a = *source.Get();
    if (a.type != type) CORVANE_THROW(ERR_INCONSISTENCY, function, Bast::ToWStr(static_cast<int>(a.type)));
    return a;
}

// ---------------------------------------------------------------- go-to

GoToAction::GoToAction(const Handle& action, const std::shared_ptr<Core>& core)
    : Action(ActionType::GoTo, action, core)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::GoToAction::GoToAction";
    const ADP::Memory::AutoLockPtr pin(action);
    destination = GetActionDestination(CheckSource(ActionDict::GoTo, fn), core);
    if (!destination) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"D");
}

GoToAction::GoToAction(std::shared_ptr<Destination> dest) : Action(ActionType::GoTo), destination(std::move(dest))
{
    if (!destination) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::GoToAction::GoToAction");
}

GoToAction::~GoToAction() = default;

Action::Handle GoToAction::MakeADPObject(Handle out) const
{
    // An action read from a file is written from its dictionary, which keeps entries this class
    // does not know. Only one made from a destination goes through the code below.
    if (GetSource()) return Action::MakeADPObject(std::move(out));
    ActionDict& a = BeginNew(out, ActionDict::GoTo);
    const DestinationForms forms = WriteDestination(destination);
    // Just one form is written: the explicit destination first, then a name, and the string when
    // neither is there.
    if (forms.dest) a.destination.Set<ADP::Destination>(forms.dest);
    else if (!forms.name.empty()) a.destination.SetValue<ADP::NameForm>(forms.name);
    else a.destination.SetValue<ADP::StringForm>(forms.stringName);
    return out;
}

// ---------------------------------------------------------------- remote go-to

RemoteGoToAction::RemoteGoToAction(const Handle& action, const std::shared_ptr<Core>& core)
    : Action(ActionType::RemoteGoTo, action, core)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::RemoteGoToAction::RemoteGoToAction";
    const ADP::Memory::AutoLockPtr pin(action);
    const ActionDict& a = CheckSource(ActionDict::GoToR, fn);
    // Both F and D are required here: without a path or a destination the action cannot be built.
    if (!ActionFilePath(a, filePath, url)) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"F");
    destination = ActionRemoteDestination(a);
    if (!destination) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"D");
    newWindow = ActionNewWindow(a, core->GetStore());
}

RemoteGoToAction::~RemoteGoToAction() = default;

ActionTarget RemoteGoToAction::GetTarget(const std::wstring& documentPath) const
{
    // A path of the URL file system follows the address rules without mailto; any other must lead
    // to a file ending in ".pdf".
    if (url) return ActionCheckURI(Bast::U16ToU8(filePath), {}, false);
    return ResolveFileTarget(documentPath, filePath, true);
}

// ---------------------------------------------------------------- launch

LaunchAction::LaunchAction(const Handle& action, const std::shared_ptr<Core>& core)
    : Action(ActionType::Launch, action, core)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::LaunchAction::LaunchAction";
    const ADP::Memory::AutoLockPtr pin(action);
    const ActionDict& a = CheckSource(ActionDict::Launch, fn);
    const bool fromF = ActionFilePath(a, filePath, url);
    // A file dictionary that names no file is damage; only an absent F
    // leaves the file to Win.
    if (!fromF && a.file.Get<ADP::Dictionary_FileSpecification>()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"F");
    newWindow = ActionNewWindow(a, core->GetStore());
    if (const auto win = a.windows) {
        const ADP::Memory::AutoLockPtr pinWin(win);
        const ADP::Dictionary_WindowsLaunchParameter& w = *win;
        // The Win file name serves only when F gave none, whereas the directory and parameters are
        // taken from Win in either case.
        if (!fromF && !w.fileName.empty()) filePath = ActionBytesToWide(w.fileName);
        defaultDirectory = ActionBytesToWide(w.defaultDirectory);
        parameters = ActionBytesToWide(w.parameters);
        // O is "open" or "print", nothing else: an empty string or a value
        // of another kind is as wrong as another word. Only an absent O
        // (or a null one) leaves the default.
        const COS::ObjectPtr& winSource = w.GetSource();
        const COS::ObjectPtr o = winSource && winSource->IsDictionary()
                                     ? ADP::ResolveReference(false, winSource->GetDictionary().Get("O"), core->GetStore())
                                     : nullptr;
        // The typed field alone cannot tell an absent O from an empty or mistyped one, so the raw
        // entry is looked at too. An O that holds a number is present but is neither word, and
        // raises the error.
        const bool hasO = (o && !o->IsNull()) || !w.operation.empty();
        if (w.operation == "print") operation = LaunchOperation::Print;
        else if (hasO && w.operation != "open")
            CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"O");
    }
    // Reached with an empty path when F gave none and Win is absent or has no file name either.
    if (filePath.empty()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"F");
}

LaunchAction::~LaunchAction() = default;

ActionTarget LaunchAction::GetTarget(const std::wstring& documentPath) const
{
    // Wider than a remote go-to: mailto is accepted, and a file may have any ending.
    if (url) return ActionCheckURI(Bast::U16ToU8(filePath), {}, true);
    return ResolveFileTarget(documentPath, filePath, false);
}

// ---------------------------------------------------------------- URI

URIAction::URIAction(const Handle& action, const std::shared_ptr<Core>& core) : Action(ActionType::URI, action, core)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::URIAction::URIAction";
    {
        const ADP::Memory::AutoLockPtr pin(action);
        const ActionDict& a = CheckSource(ActionDict::URI, fn);
        uri = a.uri;
        isMap = a.isMap;
    }
    const auto& catalog = core->GetCatalog();
    // Without a catalog or its URI dictionary no base is read, and a relative address is later
    // refused by GetTarget.
    if (!catalog) return;
    const ADP::Memory::AutoLockPtr pinCatalog(catalog);
    if (const auto u = catalog->uri) {
        const ADP::Memory::AutoLockPtr pinUri(u);
        base = u->base;
    }
}

URIAction::URIAction(std::string bytes, bool map) : Action(ActionType::URI), uri(std::move(bytes)), isMap(map)
{
    // Empty bytes are an error only on this way in; an empty URI read from a file builds the
    // object and is refused by GetTarget.
    if (uri.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::URIAction::URIAction");
}

URIAction::~URIAction() = default;

ActionTarget URIAction::GetTarget() const { return ActionCheckURI(uri, base, true); }

Action::Handle URIAction::MakeADPObject(Handle out) const
{
    if (GetSource()) return Action::MakeADPObject(std::move(out));
    ActionDict& a = BeginNew(out, ActionDict::URI);
    a.uri = uri;
    a.isMap = isMap;
    return out;
}

// ---------------------------------------------------------------- other kinds

OtherAction::OtherAction(const Handle& action, const std::shared_ptr<Core>& c) : Action(ActionType::Other, action, c)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::OtherAction::OtherAction";
    const ADP::Memory::AutoLockPtr pin(action);
    const std::int32_t type = action->type;
    // The kinds with a class of their own are refused, which keeps this list in step with the
    // switch in ActionMakeOne: a kind given a class has to be added to both.
    switch (type) {
    case ActionDict::GoTo:
    case ActionDict::GoToR:
    case ActionDict::Launch:
    case ActionDict::URI:
    case ActionDict::SubmitForm:
    case ActionDict::ResetForm:
    case ActionDict::Rendition: CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(type));
    default: break;
    }
    // Only the kinds the typed dictionary knows.
    if (type < 0 || type > ActionDict::GoTo3DView) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(type));
}

OtherAction::~OtherAction() = default;

std::string OtherAction::GetTypeName() const
{
    const ADP::Memory::AutoLockPtr pin(GetSource());
    return GetSource()->TypeName();
}

Action::Handle OtherAction::MakeADPObject(Handle out) const
{
    // Hands back the source handle itself, not a new object made from the dictionary as the base
    // class does.
    out = GetSource();
    return out;
}

// The same as Action::Create, with the two arguments in the other order.
std::shared_ptr<Action> CreateActionObject(const std::shared_ptr<Core>& core, const Action::Handle& action)
{
    return Action::Create(action, core);
}

}  // namespace Corvane::Varn::DAL

// The submit-form action and the form data it produces: HTML pairs and
// their POST body, XFDF and FDF. Field values never reach an error record
// or a log; errors name fields only.
#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "bast/Init.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/FileSpec.h"
#include "varn/adp/FormField.h"
#include "varn/cos/Forms.h"
#include "varn/cos/TextString.h"
#include "varn/dal/Action.h"
#include "varn/dal/Core.h"
#include "varn/dal/Document.h"
#include "varn/dal/FileSpecUrl.h"
#include "varn/dal/FormField.h"
#include "varn/dal/Library.h"
#include "varn/io/Buffers.h"

namespace Corvane::Varn {

std::string GetLibraryVersion() { return Bast::MakeVersionString("Varn PDF Library", 3, 8); }

}  // namespace Corvane::Varn

namespace Corvane::Varn::DAL {

namespace {

using FieldDict = ADP::Dictionary_InteractiveForm_Field;

constexpr const char* kSubmitExecute = "Corvane::Varn::DAL::SubmitFormAction::Execute";
constexpr std::uint32_t kSubmitRequired = 2, kSubmitNoExport = 4, kSubmitPassword = 1u << 13;

// Object addresses with a number each, in one block (open addressing):
// the look-ups of a submission's fields make no allocation per field.
class SubmitAddressTable {
public:
    explicit SubmitAddressTable(std::size_t expected) { Rehash(expected); }
    // The entry of p: its number, and whether it was added now (with value).
    std::pair<std::int32_t*, bool> Emplace(const void* p, std::int32_t value)
    {
        if (2 * (count + 1) > slots.size()) Rehash(2 * (count + 1));
        std::size_t i = Slot(p);
        for (; slots[i].used; i = (i + 1) & (slots.size() - 1))
            if (slots[i].key == p) return {&slots[i].value, false};
        slots[i] = {p, value, true};
        ++count;
        return {&slots[i].value, true};
    }
    bool Insert(const void* p) { return Emplace(p, 0).second; }
    // Asks for p's slot ahead of a look-up (a hint).
    void Prefetch(const void* p) const noexcept { __builtin_prefetch(&slots[Slot(p)]); }
    bool Contains(const void* p) const { return Find(p) != nullptr; }
    // The number of p, or null when p is not in the table.
    const std::int32_t* Find(const void* p) const
    {
        for (std::size_t i = Slot(p); slots[i].used; i = (i + 1) & (slots.size() - 1))
            if (slots[i].key == p) return &slots[i].value;
        return nullptr;
    }

private:
    struct Entry {
        const void* key = nullptr;
        std::int32_t value = 0;
        bool used = false;
    };
    std::size_t Slot(const void* p) const noexcept
    {
        const auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 32) & (slots.size() - 1);
    }
    void Rehash(std::size_t expected)
    {
        std::size_t n = 16;
        while (n < 2 * expected) n *= 2;
        if (n <= slots.size()) return;
        std::vector<Entry> old(n);
        old.swap(slots);
        count = 0;
        for (const Entry& e : old)
            if (e.used) Emplace(e.key, e.value);
    }
    std::vector<Entry> slots;
    std::size_t count = 0;
};

using SubmitRecord = SubmitPair;

constexpr std::uint32_t kNoRecord = 0xFFFFFFFFu;

// One record per field (the first of its widgets to come), in order: a list
// box with several selections one per selection, named with "[]"; a field
// without value only with includeNoValue ("Off" for buttons, else empty);
// signature fields none. Each goes to emit as its name (TM, else key) and
// value (emit may take it); the texts are freed once handed on (keys stay).
template <class Emit>
void SubmitEachRecord(std::vector<FormTargetValue>& values, bool includeNoValue, Emit&& emit)
{
    // The keys stay where they are while the names and values move out: the
    // set holds positions in values (open addressing, one block).
    std::size_t slots = 16;
    while (slots < 2 * values.size()) slots *= 2;
    std::vector<std::uint32_t> seen(slots, kNoRecord);
    const std::hash<std::wstring_view> hash;
    const auto firstOfKey = [&](std::uint32_t index) {
        const std::wstring_view key = values[index].key;
        for (std::size_t i = hash(key) & (seen.size() - 1);; i = (i + 1) & (seen.size() - 1)) {
            if (seen[i] == kNoRecord) {
                seen[i] = index;
                return true;
            }
            if (values[seen[i]].key == key) return false;
        }
    };
    for (std::uint32_t index = 0; index < values.size(); ++index) {
        FormTargetValue& v = values[index];
        if (v.kind == FormField::PushButtonKind || v.kind == FormField::SignatureKind) continue;
        if (!firstOfKey(index)) continue;
        const bool button = v.kind == FormField::CheckBoxKind || v.kind == FormField::RadioButtonKind;
        const std::wstring& exportName = v.exportName.empty() ? v.key : v.exportName;
        if (v.hasValue) {
            if (v.kind == FormField::ListBoxKind && v.values.size() > 1) {
                for (std::wstring& text : v.values) {
                    const std::wstring name = exportName + L"[]";
                    emit(name, text);
                }
            } else if (v.values.empty()) {
                std::wstring none;
                emit(exportName, none);
            } else {
                emit(exportName, v.values.front());
            }
        } else if (includeNoValue) {
            std::wstring none(button ? L"Off" : L"");
            emit(exportName, none);
        }
        std::wstring().swap(v.exportName);
        std::vector<std::wstring>().swap(v.values);
    }
}

std::vector<SubmitRecord> SubmitRecords(std::vector<FormTargetValue>&& values, bool includeNoValue)
{
    std::vector<SubmitRecord> out;
    out.reserve(values.size());
    SubmitEachRecord(values, includeNoValue, [&out](const std::wstring& name, std::wstring& value) {
        out.push_back({name, std::move(value)});
    });
    return out;
}

// The room the records of values take as they are (escapes may add some),
// each with markup bytes.
std::size_t SubmitTextSize(const std::vector<FormTargetValue>& values, std::size_t markup)
{
    std::size_t size = 0;
    for (const FormTargetValue& v : values) {
        size += markup + (v.exportName.empty() ? v.key : v.exportName).size();
        for (const std::wstring& text : v.values) size += text.size();
    }
    return size;
}

// The POST body's pairs, appended one at a time: UTF-8, every byte but
// A-Z a-z 0-9 - . _ ~ as %XX (upper-case), "name=value" joined by "&".
class SubmitHTMLWriter {
public:
    explicit SubmitHTMLWriter(std::string& out) : out(out) {}
    void Pair(const std::wstring& name, const std::wstring& value)
    {
        if (!first) out.push_back('&');
        first = false;
        Encode(name);
        out.push_back('=');
        Encode(value);
    }

private:
    void Encode(const std::wstring& text)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        Bast::U16ToU8Sys(text, utf8);
        for (const char ch : utf8) {
            const auto c = static_cast<unsigned char>(ch);
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~') {
                out.push_back(static_cast<char>(c));
            } else {
                out.push_back('%');
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
            }
        }
    }
    std::string& out;
    std::string utf8;
    bool first = true;
};

// What the FDF writer reads of one chosen field, read beside its value while
// the field's dictionaries are at hand: the root of its tree and, for a
// field the writer lists with its value, the node's kind, its T and its V
// in FDF form. A part whose reading raised is left unknown; the writer
// then reads it where it needs it, with the same outcome as without.
struct SubmitFdfNode {
    bool rootKnown = false;
    bool levelKnown = false;  // kind, and for a terminal node name and value
    bool terminal = false;
    int kind = 0;
    FieldHandle root;
    COS::ObjectPtr name;   // the T string; null for a node without name
    COS::ObjectPtr value;  // the V; null when the node has none to write
};

SubmitFdfNode SubmitFdfNodeFacts(const FieldHandle& field, const FormNodeFacts* nodes);

// The fields of a submission, each once, in the order of their first
// widget, with the values read at that widget (and, for FDF, the writer's
// facts of each).
struct SubmitFields {
    std::vector<FieldHandle> fields;  // for FDF only (the writers of the others read the values)
    std::vector<FormTargetValue> values;
    std::vector<SubmitFdfNode> fdf;
};

// Reads the targets' fields, each field's dictionaries once: a field's
// further widgets add nothing, but for a text field, whose own class is
// asked again at each widget for what it raises (the value stays the first
// widget's). With filter, a required field without value stops the reading
// (its name) and push buttons, NoExport and Password fields are left out.
// With records (one per target, as the form's walk read them), a field's
// value comes from its record wherever the record gives it.
SubmitFields SubmitReadFields(const std::shared_ptr<Core>& core, const FormTargets& targets, bool filter,
                              bool fdf = false, const FormNodeFacts* nodes = nullptr,
                              FormFieldRecords* records = nullptr)
{
    SubmitFields out;
    if (fdf) out.fields.reserve(targets.size());
    out.values.reserve(targets.size());
    if (fdf) out.fdf.reserve(targets.size());
    SubmitAddressTable kinds(targets.size());  // each field read, with its kind
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // The slots and records of the targets ahead, asked for while this
        // one is read (hints).
        if (i + 8 < targets.size()) kinds.Prefetch(targets[i + 8].field.GetRep());
        if (records && i + 4 < targets.size()) {
            __builtin_prefetch(targets[i + 4].field.GetRep());
            __builtin_prefetch(targets[i + 4].widget.GetRep());
        }
        const FormTarget& t = targets[i];
        const auto [kind, first] = kinds.Emplace(t.field.GetRep(), -1);
        if (!first && *kind != FormField::TextKind) continue;
        FormFieldRecord* const record = first && records ? records->Usable(i, t) : nullptr;
        FormTargetValue v = record ? std::move(record->value) : ReadFormTargetValue(core, t);
        *kind = v.kind;
        if (filter && (v.flags & kSubmitRequired) && !v.hasValue)
            CORVANE_THROW(ERR_FORM_NO_DATA, kSubmitExecute, v.key);
        if (!first) continue;
        if (filter && ((v.flags & kSubmitNoExport) || (v.kind == FormField::TextKind && (v.flags & kSubmitPassword)) ||
                       v.kind == FormField::PushButtonKind))
            continue;
        out.values.push_back(std::move(v));
        if (fdf) {
            out.fields.push_back(t.field);
            out.fdf.push_back(SubmitFdfNodeFacts(t.field, nodes));
        }
    }
    return out;
}

// Each terminal field of targets once, in the order of its first widget.
std::vector<FieldHandle> SubmitUniqueFields(const FormTargets& targets)
{
    std::vector<FieldHandle> out;
    out.reserve(targets.size());
    SubmitAddressTable seen(targets.size());
    for (const FormTarget& t : targets)
        if (seen.Insert(t.field.GetRep())) out.push_back(t.field);
    return out;
}

std::wstring SubmitFileNamePart(const std::wstring& path)
{
    const std::size_t cut = path.find_last_of(L":/\\");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The XML text of UTF-8 bytes appended to out (EscapeXFDFText).
void AppendXFDFText(std::string& out, std::string_view utf8)
{
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case 0x0A: out += "&#xA;"; break;
        case 0x0D: out += "&#xD;"; break;
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out.push_back('\\');
                out.push_back(static_cast<char>('0' + (c >> 6)));
                out.push_back(static_cast<char>('0' + ((c >> 3) & 7)));
                out.push_back(static_cast<char>('0' + (c & 7)));
            } else {
                out.push_back(ch);
            }
        }
    }
}

constexpr std::string_view kXFDFHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n";
constexpr std::string_view kXFDFFieldOpen = "\t\t<field name=\"", kXFDFValueOpen = "\">\n\t\t\t<value>",
                           kXFDFFieldClose = "</value>\n\t\t</field>\n";
constexpr std::size_t kXFDFMarkup = kXFDFFieldOpen.size() + kXFDFValueOpen.size() + kXFDFFieldClose.size();

// The XFDF document of the records that eachRecord hands to the writer it is
// given (a callable taking a name and a value); size is the room the records
// take as they are.
template <class EachRecord>
std::string SubmitXFDF(const std::shared_ptr<Core>& core, const std::wstring& documentPath, bool withHref,
                       std::size_t size, EachRecord&& eachRecord)
{
    std::string out;
    out.reserve(kXFDFHead.size() + 64 + size);
    out += kXFDFHead;
    if (withHref) {
        out += "\t<f href=\"";
        AppendXFDFText(out, Bast::U16ToU8Sys(SubmitFileNamePart(documentPath)));
        out += "\"/>\n";
    }
    std::string first, second;
    core->GetStore().GetFileID(first, second);
    if (!first.empty())
        out += "<ids original=\"" + BytesToHexText(first) + "\" modified=\"" + BytesToHexText(second) + "\"/>\n";
    out += "\t<fields>\n";
    std::string utf8;
    eachRecord([&](const std::wstring& name, const std::wstring& value) {
        out += kXFDFFieldOpen;
        Bast::U16ToU8Sys(name, utf8);
        AppendXFDFText(out, utf8);
        out += kXFDFValueOpen;
        Bast::U16ToU8Sys(value, utf8);
        AppendXFDFText(out, utf8);
        out += kXFDFFieldClose;
    });
    out += "\t</fields>\n</xfdf>\n";
    return out;
}

// The XFDF document of values' records (SubmitEachRecord).
std::string SubmitXFDF(const std::shared_ptr<Core>& core, const std::wstring& documentPath, bool withHref,
                       std::vector<FormTargetValue>& values, bool includeNoValue)
{
    return SubmitXFDF(core, documentPath, withHref, SubmitTextSize(values, kXFDFMarkup), [&](auto&& write) {
        SubmitEachRecord(values, includeNoValue, write);
    });
}

// ---- FDF

struct SubmitFdf {
    COS::Forms& forms;
    SubmitAddressTable terminals;  // the chosen fields' terminal dictionaries, with their facts' index
    bool includeNoValue = false;
    SubmitAddressTable visited;
    std::vector<std::pair<COS::ObjID, COS::ObjectPtr>> objects;
    std::vector<SubmitFdfNode>* facts = nullptr;  // null, or one per chosen field
    const FormNodeFacts* nodes = nullptr;          // what the form's walk read, if it ran
};

// FormActionNodeKind's answer, from what the form's walk read where it can.
int SubmitNodeKind(const FieldHandle& node, const FormNodeFacts* nodes)
{
    if (nodes)
        if (const FormNodeFacts::Facts* f = nodes->Find(node.GetRep()); f && f->kind >= 0) return f->kind;
    return FormActionNodeKind(node);
}

// The root of a field's tree; a Parent chain that comes back or passes the
// depth cap raises ERR_PDF_STRUCTURE.
FieldHandle SubmitFdfRoot(const FieldHandle& field, std::vector<const void*>& seen)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::SubmitFormAction::WriteFDFObject";
    FieldHandle top = field;
    // The walk up is short (the depth cap), so a repeat is found among the
    // nodes passed directly.
    seen.assign(1, top.GetRep());
    for (;;) {
        FieldHandle up;
        {
            const ADP::Memory::AutoLockPtr pin(top);
            up = top->parent;
        }
        if (!up) break;
        if (std::find(seen.begin(), seen.end(), up.GetRep()) != seen.end() || seen.size() >= ADP::kMaxFieldDepth)
            CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"Parent");
        seen.push_back(up.GetRep());
        top = std::move(up);
    }
    return top;
}

// The T a node is written with: its TM, else its partial name; null for none.
COS::ObjectPtr SubmitFdfName(const FieldHandle& node)
{
    const ADP::Memory::AutoLockPtr pin(node);
    const std::wstring& name = node->mappingName.empty() ? node->partialName : node->mappingName;
    return name.empty() ? COS::ObjectPtr() : COS::NewString(COS::TextStringEncode(name));
}

// The value V in force of a node, in FDF form: names and texts as strings,
// a text list as an array of strings; signatures never.
COS::ObjectPtr SubmitFdfValue(const FieldHandle& node)
{
    // The walk up is short (the depth cap), so a repeat is found among the
    // nodes passed directly.
    std::vector<const void*> seen;
    for (FieldHandle at = node; at && seen.size() < ADP::kMaxFieldDepth &&
                                std::find(seen.begin(), seen.end(), at.GetRep()) == seen.end();) {
        seen.push_back(at.GetRep());
        const ADP::Memory::AutoLockPtr pin(at);
        const FieldDict::Value& v = at->value;
        if (const auto n = v.Get<ADP::Name>()) {
            const ADP::Memory::AutoLockPtr p(n);
            std::wstring text;
            try {
                text = Bast::U8ToU16(n->value);
            } catch (const Bast::Errors&) {
                text = Bast::StrToWStr(n->value, L'?');
            }
            return COS::NewString(COS::TextStringEncode(text));
        }
        if (const auto t = v.Get<ADP::TextString>()) {
            const ADP::Memory::AutoLockPtr p(t);
            return COS::NewString(COS::TextStringEncode(t->text));
        }
        if (const auto list = v.Get<FieldDict::TextList>()) {
            const ADP::Memory::AutoLockPtr p(list);
            COS::ObjectPtr array = COS::NewArray();
            for (const auto& item : list->items) {
                if (!item) continue;
                const ADP::Memory::AutoLockPtr pi(item);
                array->GetArray().PushBack(COS::NewString(COS::TextStringEncode(item->text)));
            }
            return array;
        }
        if (v) return {};  // a signature: never written
        FieldHandle up = at->parent;
        at = std::move(up);
    }
    return {};
}

// Whether a node that is no bare widget (kind 0 or 1) is written with its
// value: a merged field and widget, or a field whose Kids are empty or are
// widgets; kids gets the Kids of any other.
bool SubmitFdfTerminal(const FieldHandle& node, int kind, std::vector<FieldHandle>& kids, const FormNodeFacts* nodes)
{
    if (kind == 1) return true;
    if (nodes)
        if (const FormNodeFacts::Facts* f = nodes->Find(node.GetRep()); f && f->widgetKids == 1) return true;
    kids = GetFormFieldKids(node);
    return kids.empty() || (kids.front() && SubmitNodeKind(kids.front(), nodes) == 2);
}

SubmitFdfNode SubmitFdfNodeFacts(const FieldHandle& field, const FormNodeFacts* nodes)
{
    SubmitFdfNode out;
    try {
        std::vector<const void*> seen;
        out.root = SubmitFdfRoot(field, seen);
        out.rootKnown = true;
    } catch (const Bast::Errors&) {
    }
    try {
        if (!field) return out;
        out.kind = SubmitNodeKind(field, nodes);
        if (out.kind != 2) {
            out.name = SubmitFdfName(field);
            std::vector<FieldHandle> kids;
            out.terminal = SubmitFdfTerminal(field, out.kind, kids, nodes);
            if (out.terminal) out.value = SubmitFdfValue(field);
        }
        out.levelKnown = out.kind == 2 || out.terminal;
    } catch (const Bast::Errors&) {
        out.levelKnown = false;
    }
    return out;
}

// Writes one level of the field tree; the id of its array, or an invalid id
// when nothing of it was written.
COS::ObjID SubmitFdfLevel(SubmitFdf& fdf, const std::vector<FieldHandle>& nodes, std::size_t depth)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::SubmitFormAction::WriteFDFObject";
    if (depth > ADP::kMaxFieldDepth) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"Kids");
    COS::ObjectPtr level = COS::NewArray();
    for (const FieldHandle& node : nodes) {
        if (!node || !fdf.visited.Insert(node.GetRep())) continue;
        const std::int32_t* const chosen = fdf.terminals.Find(node.GetRep());
        SubmitFdfNode* const known =
            chosen && fdf.facts && (*fdf.facts)[static_cast<std::size_t>(*chosen)].levelKnown
                ? &(*fdf.facts)[static_cast<std::size_t>(*chosen)]
                : nullptr;
        const int kind = known ? known->kind : SubmitNodeKind(node, fdf.nodes);
        if (kind == 2) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        COS::ObjectPtr dict = COS::NewDictionary();
        if (COS::ObjectPtr name = known ? std::move(known->name) : SubmitFdfName(node))
            dict->GetDictionary().Set("T", std::move(name));
        std::vector<FieldHandle> kids;
        const bool terminal = known ? known->terminal : SubmitFdfTerminal(node, kind, kids, fdf.nodes);
        if (terminal) {
            if (!chosen) continue;
            COS::ObjectPtr value = known ? std::move(known->value) : SubmitFdfValue(node);
            if (value) dict->GetDictionary().Set("V", std::move(value));
            else if (!fdf.includeNoValue) continue;
        } else {
            const COS::ObjID kidsId = SubmitFdfLevel(fdf, kids, depth + 1);
            if (!kidsId.IsValid()) continue;
            dict->GetDictionary().Set("Kids", COS::NewObject(kidsId));
        }
        level->GetArray().PushBack(std::move(dict));
    }
    if (level->GetArray().Empty()) return COS::ObjID();
    const COS::ObjID id = fdf.forms.CRTGetFreeEntry();
    fdf.objects.emplace_back(id, std::move(level));
    return id;
}

// The FDF document of the terminal fields, each listed once.
// With facts (one per field, as SubmitFdfNodeFacts reads them), the fields'
// dictionaries are not read again.
void SubmitWriteFDF(const std::shared_ptr<Core>& core, const std::wstring& documentPath, bool withF,
                    const std::vector<FieldHandle>& fields, bool includeNoValue, std::string& bytes,
                    std::vector<SubmitFdfNode>* facts = nullptr, const FormNodeFacts* nodes = nullptr)
{
    bytes.clear();
    auto stream = std::make_shared<IO::StringBuffer>(bytes);
    COS::Forms forms(stream, false, COS::Forms::Version{0, false});
    SubmitFdf fdf{forms, SubmitAddressTable(fields.size()), includeNoValue, SubmitAddressTable(fields.size()), {},
                  facts && facts->size() == fields.size() ? facts : nullptr, nodes};
    // The roots of the chosen fields' trees, each once, in the order reached.
    std::vector<FieldHandle> roots;
    SubmitAddressTable rootSeen(fields.size());
    std::vector<const void*> seen;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldHandle& field = fields[i];
        fdf.terminals.Emplace(field.GetRep(), static_cast<std::int32_t>(i));
        SubmitFdfNode* const known = fdf.facts && (*fdf.facts)[i].rootKnown ? &(*fdf.facts)[i] : nullptr;
        FieldHandle top = known ? std::move(known->root) : SubmitFdfRoot(field, seen);
        if (rootSeen.Insert(top.GetRep())) roots.push_back(std::move(top));
    }
    const COS::ObjID top = SubmitFdfLevel(fdf, roots, 0);
    COS::ObjectPtr inner = COS::NewDictionary();
    if (withF) inner->GetDictionary().Set("F", COS::NewString(COS::TextStringEncode(SubmitFileNamePart(documentPath))));
    std::string first, second;
    core->GetStore().GetFileID(first, second);
    if (!first.empty()) {
        COS::ObjectPtr ids = COS::NewArray();
        ids->GetArray().PushBack(COS::NewString(first));
        ids->GetArray().PushBack(COS::NewString(second));
        inner->GetDictionary().Set("ID", std::move(ids));
    }
    if (top.IsValid()) inner->GetDictionary().Set("Fields", COS::NewObject(top));
    COS::ObjectPtr root = COS::NewDictionary();
    root->GetDictionary().Set("FDF", std::move(inner));
    forms.WriteIndirectObject(forms.GetRootID(), *root);
    std::sort(fdf.objects.begin(), fdf.objects.end(),
              [](const auto& a, const auto& b) { return a.first.number < b.first.number; });
    for (const auto& [id, object] : fdf.objects) forms.WriteIndirectObject(id, *object);
    forms.Finalize();
}

std::wstring SubmitBytesToWide(const std::string& bytes)
{
    try {
        return Bast::U8ToU16(bytes);
    } catch (const Bast::Errors&) {
        return Bast::StrToWStr(bytes, L'?');
    }
}

}  // namespace

std::string EncodeHTMLPairs(const SubmitPairs& pairs)
{
    std::size_t size = 0;
    for (const SubmitPair& p : pairs) size += p.name.size() + p.value.size() + 2;
    std::string out;
    out.reserve(size);  // the texts as they are; escapes may add some
    SubmitHTMLWriter writer(out);
    for (const SubmitPair& p : pairs) writer.Pair(p.name, p.value);
    return out;
}

std::string EscapeXFDFText(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    AppendXFDFText(out, utf8);
    return out;
}

std::string BytesToHexText(const std::string& bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

// ---------------------------------------------------------------- the action

SubmitFormAction::SubmitFormAction(const Handle& action, const std::shared_ptr<Core>& core)
    : Action(ActionType::SubmitForm, action, core)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::SubmitFormAction::SubmitFormAction";
    {
        const ADP::Memory::AutoLockPtr pin(action);
        const ADP::Dictionary_Action& a = CheckSource(ADP::Dictionary_Action::SubmitForm, fn);
        if (const std::string* s = a.file.Get<ADP::StringForm>()) {
            urlBytes = *s;
        } else if (const auto spec = a.file.Get<ADP::Dictionary_FileSpecification>()) {
            const ADP::Memory::AutoLockPtr pinSpec(spec);
            if (spec->fs != "URL") CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"FS");
            urlBytes = spec->f;
        }
    }
    if (urlBytes.empty()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"F");
    flags = GetFormActionFlags(action, core->GetStore());
    if (const COS::ObjectPtr list = GetFormActionFields(action)) {
        FormReadFields(core, list, fields, warnings);
        include = (flags & kExclude) == 0;
    } else {
        include = false;
    }
    format = (flags & kSubmitPDF) ? PDF : (flags & kExportFormat) ? HTML : (flags & kXFDF) ? XFDF : FDF;
    method = (flags & kGetMethod) ? Get : Post;
}

SubmitFormAction::~SubmitFormAction() = default;

std::wstring SubmitFormAction::GetURL() const
{
    try {
        return FileSpecificationStringURL2URI(urlBytes);
    } catch (const Bast::Errors&) {
        return SubmitBytesToWide(urlBytes);
    }
}

ActionTarget SubmitFormAction::GetTarget() const { return ResolveSubmitTarget(urlBytes); }

void SubmitFormAction::Execute(const std::shared_ptr<Document>& doc, const std::wstring& documentPath,
                               std::string& bytes, SubmitPairs& pairs) const
{
    bytes.clear();
    pairs.clear();
    if (!doc) CORVANE_THROW(ERR_WRONG_PARAM, kSubmitExecute);
    const std::shared_ptr<Core> core = doc->GetCore();
    if (core != GetCore()) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kSubmitExecute);
    FormTargets candidates;
    FormNodeFacts nodes;
    // The walk's records for HTML and XFDF. FDF keeps the value pass, which
    // reads beside each value what the FDF writer needs of the field (with
    // the records, large forms ran slower), and the walk's node facts.
    FormFieldRecords records;
    const bool useRecords = !include && format != FDF;
    if (include) {
        candidates = fields;
    } else {
        std::unordered_set<const void*> left;
        left.reserve(fields.size());
        for (const FormTarget& t : fields) left.insert(t.widget.GetRep());
        FormTargets all =
            CollectAllFormTargets(core, format == FDF ? &nodes : nullptr, useRecords ? &records : nullptr);
        if (left.empty()) {
            candidates = std::move(all);
        } else {
            std::size_t kept = 0;
            for (std::size_t i = 0; i < all.size(); ++i) {
                if (left.count(all[i].widget.GetRep())) continue;
                candidates.push_back(std::move(all[i]));
                if (useRecords) records.ofTarget[kept] = records.ofTarget[i];
                ++kept;
            }
            if (useRecords) records.ofTarget.resize(kept);
        }
    }
    SubmitFields chosen =
        SubmitReadFields(core, candidates, true, format == FDF, &nodes, useRecords ? &records : nullptr);
    if (chosen.values.empty()) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kSubmitExecute);
    const bool includeNoValue = (flags & kIncludeNoValueFields) != 0;
    switch (format) {
    case FDF:
        if (flags & kEmbedForm) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kSubmitExecute, L"EmbedForm");
        SubmitWriteFDF(core, documentPath, (flags & kExclFKey) == 0, chosen.fields, includeNoValue, bytes,
                       &chosen.fdf, &nodes);
        return;
    case HTML:
        if (method == Get) {
            pairs = SubmitRecords(std::move(chosen.values), includeNoValue);
        } else {
            // Each pair written as it comes: the texts are read once, while
            // they are at hand.
            std::string body;
            body.reserve(SubmitTextSize(chosen.values, 2));  // escapes may add some
            SubmitHTMLWriter writer(body);
            SubmitEachRecord(chosen.values, includeNoValue,
                             [&writer](const std::wstring& name, const std::wstring& value) { writer.Pair(name, value); });
            bytes = std::move(body);
        }
        return;
    case XFDF:
        bytes = SubmitXFDF(core, documentPath, (flags & kExclFKey) == 0, chosen.values, includeNoValue);
        return;
    case PDF: CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kSubmitExecute, L"SubmitPDF");
    }
    CORVANE_THROW(ERR_INCONSISTENCY, kSubmitExecute, Bast::ToWStr(static_cast<int>(format)));
}

void SubmitFormAction::WriteHTMLPairs(const std::shared_ptr<Core>& core, const FormTargets& fields,
                                      bool includeNoValue, SubmitPairs& pairs)
{
    pairs.clear();
    pairs = SubmitRecords(SubmitReadFields(core, fields, false).values, includeNoValue);
}

void SubmitFormAction::WriteXFDFObject(const std::shared_ptr<Core>& core, const std::wstring& documentPath,
                                       bool withHref, const FormTargets& fields, bool includeNoValue,
                                       std::string& bytes)
{
    std::vector<FormTargetValue> values = SubmitReadFields(core, fields, false).values;
    std::string out = SubmitXFDF(core, documentPath, withHref, values, includeNoValue);
    if (bytes.empty()) bytes = std::move(out);
    else bytes += out;
}

void SubmitFormAction::WriteFDFObject(const std::shared_ptr<Core>& core, const std::wstring& documentPath,
                                      bool withF, const FormTargets& fields, bool includeNoValue, std::string& bytes)
{
    SubmitWriteFDF(core, documentPath, withF, SubmitUniqueFields(fields), includeNoValue, bytes);
}

}  // namespace Corvane::Varn::DAL

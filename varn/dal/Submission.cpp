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

// Object addresses with a number each, in one block (open addressing; the
// null address has a slot of its own): the look-ups of a submission's fields
// make no allocation per field, in a block of two words a slot.
class SubmitAddressTable {
public:
    explicit SubmitAddressTable(std::size_t expected) { Rehash(expected); }
    // The entry of p: its number, and whether it was added now (with value).
    std::pair<std::int32_t*, bool> Emplace(const void* p, std::int32_t value)
    {
        if (!p) return {&(nullUsed ? nullValue : (nullValue = value)), !std::exchange(nullUsed, true)};
        if (4 * (count + 1) > 3 * slots.size()) Rehash(count + 1);
        std::size_t i = Slot(p);
        for (; slots[i].key; i = (i + 1) & (slots.size() - 1))
            if (slots[i].key == p) return {&slots[i].value, false};
        slots[i] = {p, value};
        ++count;
        return {&slots[i].value, true};
    }
    bool Insert(const void* p) { return Emplace(p, 0).second; }
    // Asks for p's slot ahead of a look-up (a hint).
    void Prefetch(const void* p) const noexcept { __builtin_prefetch(&slots[Slot(p)]); }
    // The number of p, or null when p is not in the table.
    const std::int32_t* Find(const void* p) const
    {
        if (!p) return nullUsed ? &nullValue : nullptr;
        for (std::size_t i = Slot(p); slots[i].key; i = (i + 1) & (slots.size() - 1))
            if (slots[i].key == p) return &slots[i].value;
        return nullptr;
    }

private:
    struct Entry { const void* key = nullptr; std::int32_t value = 0; };  // no key: a free slot
    std::size_t Slot(const void* p) const noexcept
    {
        const auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 32) & (slots.size() - 1);
    }
    void Rehash(std::size_t expected)
    {
        std::size_t n = 16;
        while (3 * n < 4 * expected) n *= 2;
        if (n <= slots.size()) return;
        std::vector<Entry> old(n);
        old.swap(slots);
        count = 0;
        for (const Entry& e : old)
            if (e.key) Emplace(e.key, e.value);
    }
    std::vector<Entry> slots;
    std::size_t count = 0;
    std::int32_t nullValue = 0;
    bool nullUsed = false;
};

using SubmitRecord = SubmitPair;

constexpr std::uint32_t kNoRecord = 0xFFFFFFFFu;

// What the FDF writer reads of a chosen field beside its value, while the field's dictionaries are at hand: the
// root of its tree and, for a field listed with its value, its kind and its dictionary (T and V in FDF form) as
// written, in one block for all fields. A part whose reading raised is left unknown; the writer then reads it.
struct SubmitFdfNode {
    bool read = false;  // read at all (the walk passes the fields that go unsent)
    bool rootKnown = false;
    bool rootIsField = false;  // the field is its tree's root: the targets hold its handle
    bool levelKnown = false;   // kind, and for a terminal node its dictionary
    bool terminal = false;
    bool hasValue = false;  // a V written; without, the dictionary holds a T at most
    std::int8_t kind = 0;              // 0 to 2, a small block for a large form's fields
    FieldHandle root;                  // unless rootIsField
    std::uint32_t at = 0, length = 0;  // the dictionary's bytes in SubmitFields::fdfBytes
};

// The fields of a submission, each once, in the order of their first widget: the records
// sent (texts in one block: the walk's records, else own); for FDF the fields and facts.
struct SubmitFields {
    std::size_t count = 0;
    std::vector<std::uint32_t> chosen;  // records in Packed(), for all but FDF
    std::vector<const FieldHandle*> fields;  // for FDF only, the targets' (the others read the records)
    std::vector<SubmitFdfNode> fdf;
    std::vector<SubmitFdfNode> walkFacts;  // for FDF, those the walk read, by record (moved to fdf when sent)
    std::string fdfBytes;  // the dictionaries of fdf and walkFacts, one after another
    COS::Forms::ElementBytes fdfWriter{fdfBytes};
    FormFieldRecords* walk = nullptr;
    FormFieldRecords own;
    const FormFieldRecords& Packed() const noexcept { return walk ? *walk : own; }
};

// One record per field (the first of its widgets to come), in order: a list
// box with several selections one per selection, named with "[]"; a field
// without value only with includeNoValue ("Off" for buttons, else empty);
// signature fields none. Each goes to emit as its name (TM, else key) and
// value, views of the records' texts.
template <class Emit>
void SubmitEachRecord(const SubmitFields& fields, bool includeNoValue, Emit&& emit)
{
    const FormFieldRecords& packed = fields.Packed();
    const std::vector<std::uint32_t>& chosen = fields.chosen;
    const auto keyOf = [&](std::uint32_t at) {
        const FormFieldRecord& r = packed.records[chosen[at]];
        return packed.Text(r.key, r.keyLength);
    };
    // The positions in chosen of the keys met (open addressing, one block).
    std::size_t slots = 16;
    while (slots < 2 * chosen.size()) slots *= 2;
    std::vector<std::uint32_t> seen(slots, kNoRecord);
    const std::hash<std::wstring_view> hash;
    const auto firstOfKey = [&](std::uint32_t index, std::wstring_view key) {
        for (std::size_t i = hash(key) & (seen.size() - 1);; i = (i + 1) & (seen.size() - 1)) {
            if (seen[i] == kNoRecord) {
                seen[i] = index;
                return true;
            }
            if (keyOf(seen[i]) == key) return false;
        }
    };
    std::wstring listName;
    for (std::uint32_t index = 0; index < chosen.size(); ++index) {
        const FormFieldRecord& v = packed.records[chosen[index]];
        if (v.kind == FormField::PushButtonKind || v.kind == FormField::SignatureKind) continue;
        const std::wstring_view key = packed.Text(v.key, v.keyLength);
        if (!firstOfKey(index, key)) continue;
        const bool button = v.kind == FormField::CheckBoxKind || v.kind == FormField::RadioButtonKind;
        const std::wstring_view exportName = v.exportNameLength ? packed.Text(v.exportName, v.exportNameLength) : key;
        if (v.hasValue) {
            if (v.kind == FormField::ListBoxKind && v.valueCount > 1) {
                listName.assign(exportName);
                listName += L"[]";
                for (std::size_t k = 0; k < v.valueCount; ++k) {
                    const auto& [at, length] = packed.spans[v.values + k];
                    emit(std::wstring_view(listName), packed.Text(at, length));
                }
            } else if (v.valueCount == 0) {
                emit(exportName, std::wstring_view());
            } else {
                const auto& [at, length] = packed.spans[v.values];
                emit(exportName, packed.Text(at, length));
            }
        } else if (includeNoValue) {
            emit(exportName, std::wstring_view(button ? L"Off" : L""));
        }
    }
}

// A push button has no value to send: one among the fields handed to a
// writer (Execute leaves them out before) is the caller's fault.
void SubmitRefusePushButtons(const SubmitFields& fields, const char* writer)
{
    const FormFieldRecords& packed = fields.Packed();
    for (const std::uint32_t index : fields.chosen) {
        const FormFieldRecord& v = packed.records[index];
        if (v.kind == FormField::PushButtonKind)
            CORVANE_THROW(ERR_INCONSISTENCY, writer, std::wstring(packed.Text(v.key, v.keyLength)));
    }
}

// The chosen records as pairs (at the end of this file).
std::vector<SubmitRecord> SubmitRecords(const SubmitFields& fields, bool includeNoValue);

// The room the chosen records take as they are (escapes may add some), each
// with markup bytes.
std::size_t SubmitTextSize(const SubmitFields& fields, std::size_t markup)
{
    const FormFieldRecords& packed = fields.Packed();
    std::size_t size = 0;
    for (const std::uint32_t index : fields.chosen) {
        const FormFieldRecord& v = packed.records[index];
        size += markup + (v.exportNameLength ? v.exportNameLength : v.keyLength);
        for (std::size_t k = 0; k < v.valueCount; ++k) size += packed.spans[v.values + k].second;
    }
    return size;
}

// Appends the UTF-8 bytes of text to out, each ASCII one as ascii(out, c)
// writes it and each other one as other(out, c); a text that is not all
// ASCII is taken as Bast::U16ToU8Sys converts it (with its error).
template <class Ascii, class Other>
void SubmitAppendUtf8(std::string& out, std::wstring_view text, std::string& scratch, Ascii&& ascii, Other&& other)
{
    const std::size_t mark = out.size();
    for (const wchar_t ch : text) {
        const auto c = static_cast<char32_t>(ch);
        if (c >= 0x80) {
            out.resize(mark);
            Bast::U16ToU8Sys(std::wstring(text), scratch);
            for (const char b : scratch) {
                const auto u = static_cast<unsigned char>(b);
                if (u < 0x80) ascii(out, u);
                else other(out, u);
            }
            return;
        }
        ascii(out, static_cast<unsigned char>(c));
    }
}

SubmitFdfNode SubmitFdfNodeFacts(const FieldHandle&, const FormNodeFacts*, COS::Forms::ElementBytes&, int kind = -1);
// Asks for the lines that reading the targets i + 8 and i + 4 reads first, ahead of their use (hints:
// nothing is read through the addresses but the records that the targets hold).
void SubmitReadAhead(const FormTargets& targets, std::size_t i, const SubmitAddressTable& kinds, bool records) noexcept;

// Reads the targets' fields, each field's dictionaries once (a text field's class asked again at each
// further widget for what it raises, the value staying the first widget's). With filter, a required field
// without value stops the reading (its name) and push buttons, NoExport and Password fields are left out;
// for FDF no text is read (the writer gets each field's dictionary as written, the walk's where it read it). With
// records (one per target, as the form's walk read them), a field's value comes from its record where it gives it.
void SubmitReadFields(const std::shared_ptr<Core>& core, const FormTargets& targets, bool filter, SubmitFields& out,
                      bool fdf = false, const FormNodeFacts* nodes = nullptr, FormFieldRecords* records = nullptr)
{
    out.walk = records;
    if (fdf) out.fields.reserve(targets.size());
    else out.chosen.reserve(targets.size());
    if (fdf) out.fdf.reserve(targets.size());
    FormFieldRecords& packed = records ? *records : out.own;
    FormTargetValue v;
    // Each field read, with its kind: a target with a walk record by the record (all targets of a field share
    // its one record), in a block in the records' order, no slot at random; another by its field's address.
    std::vector<std::int32_t> recordKinds(records ? records->records.size() : 0, INT32_MIN);  // not read yet
    const auto firstRead = [](std::int32_t& k) {  // as kinds.Emplace(field, -1)
        return std::pair(&k, std::exchange(k, k == INT32_MIN ? -1 : k) == INT32_MIN); };
    SubmitAddressTable kinds(records ? 0 : targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // Hints for the targets ahead, asked for while this one is read: a walk record, else the fields' records.
        SubmitReadAhead(targets, i, kinds, records != nullptr);
        if (records) records->Prefetch(i + 8);
        const FormTarget& t = targets[i];
        const std::uint32_t rec = records && i < records->ofTarget.size() ? records->ofTarget[i] : kNoRecord;
        const auto [kind, first] =
            rec < recordKinds.size() ? firstRead(recordKinds[rec]) : kinds.Emplace(t.field.GetRep(), -1);
        if (!first && *kind != FormField::TextKind) continue;
        const FormFieldRecord* const record = first && records ? records->Usable(i, t) : nullptr;
        if (!record) v = fdf ? ReadFormTargetState(core, t) : ReadFormTargetValue(core, t);
        const std::int32_t kindOf = record ? record->kind : v.kind;
        const std::uint32_t flags = record ? record->flags : v.flags;
        *kind = kindOf;
        if (filter && (flags & kSubmitRequired) && !(record ? record->hasValue : v.hasValue))
            CORVANE_THROW(ERR_FORM_NO_DATA, kSubmitExecute, record ? std::wstring(packed.Key(*record)) : v.key);
        if (!first) continue;
        if (filter && ((flags & kSubmitNoExport) || (kindOf == FormField::TextKind && (flags & kSubmitPassword)) ||
                       kindOf == FormField::PushButtonKind))
            continue;
        ++out.count;
        if (fdf) {
            out.fields.push_back(&t.field);
            const std::uint32_t at = record ? records->ofTarget[i] : kNoRecord;  // what the walk read of it
            if (at < out.walkFacts.size() && out.walkFacts[at].read) out.fdf.push_back(std::move(out.walkFacts[at]));
            else out.fdf.push_back(SubmitFdfNodeFacts(t.field, nodes, out.fdfWriter));
        } else if (record) {
            out.chosen.push_back(records->ofTarget[i]);
        } else {
            out.chosen.push_back(static_cast<std::uint32_t>(packed.records.size()));
            packed.Add(v);
        }
    }
}

// The XML text of one UTF-8 byte appended to out (EscapeXFDFText).
void AppendXFDFByte(std::string& out, unsigned char c)
{
    switch (c) {
    case 0x0A: out += "&#xA;"; break;
    case 0x0D: out += "&#xD;"; break;
    case '"': out += "&quot;"; break;
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default:
        if (c < 0x20 || c == 0x7F) {
            const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                  static_cast<char>('0' + (c & 7))};
            out.append(octal, 4);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

void AppendXFDFText(std::string& out, std::string_view bytes) { for (const char c : bytes) AppendXFDFByte(out, c); }

constexpr std::string_view kXFDFHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n";
constexpr std::string_view kXFDFFieldOpen = "\t\t<field name=\"", kXFDFValueOpen = "\">\n\t\t\t<value>",
                           kXFDFFieldClose = "</value>\n\t\t</field>\n";
constexpr std::size_t kXFDFMarkup = kXFDFFieldOpen.size() + kXFDFValueOpen.size() + kXFDFFieldClose.size();

// The XFDF document of the records that eachRecord hands to the writer it is given (a callable taking a
// name and a value); size is the room the records take as they are.
template <class EachRecord>
std::string SubmitXFDF(const std::shared_ptr<Core>& core, const std::wstring& documentPath, bool withHref,
                       std::size_t size, EachRecord&& eachRecord)
{
    std::string out;
    out.reserve(kXFDFHead.size() + 64 + size);
    out += kXFDFHead;
    if (withHref) {
        // The file's name alone, as FDF's F: the folders of the user's own
        // disk are no business of the server the data go to.
        out += "\t<f href=\"";
        AppendXFDFText(out, Bast::U16ToU8Sys(GetPathFileName(documentPath)));
        out += "\"/>\n";
    }
    std::string first, second;
    core->GetStore().GetFileID(first, second);
    if (!first.empty())
        out += "<ids original=\"" + BytesToHexText(first) + "\" modified=\"" + BytesToHexText(second) + "\"/>\n";
    out += "\t<fields>\n";
    std::string utf8;
    eachRecord([&](std::wstring_view name, std::wstring_view value) {
        out += kXFDFFieldOpen;
        SubmitAppendUtf8(out, name, utf8, AppendXFDFByte, AppendXFDFByte);
        out += kXFDFValueOpen;
        SubmitAppendUtf8(out, value, utf8, AppendXFDFByte, AppendXFDFByte);
        out += kXFDFFieldClose;
    });
    out += "\t</fields>\n</xfdf>\n";
    return out;
}

// The XFDF document of the chosen records (SubmitEachRecord).
std::string SubmitXFDF(const std::shared_ptr<Core>& core, const std::wstring& documentPath, bool withHref,
                       const SubmitFields& fields, bool includeNoValue)
{
    return SubmitXFDF(core, documentPath, withHref, SubmitTextSize(fields, kXFDFMarkup), [&](auto&& write) {
        SubmitEachRecord(fields, includeNoValue, write);
    });
}

// ---- FDF

// The FDF writer's state. The chosen fields are unique: a node's index among them is looked for first at the
// field after the last one found (the levels list them in that order as a rule), in a table of all only after.
struct SubmitFdf {
    COS::Forms& forms;
    const std::vector<const FieldHandle*>& fields;  // the chosen fields
    bool includeNoValue = false;
    std::vector<SubmitFdfNode>* facts = nullptr;  // null, or one per chosen field
    const std::string* dictionaries = nullptr;    // the facts' dictionaries
    const FormNodeFacts* nodes = nullptr;          // what the form's walk read, if it ran
    std::vector<std::pair<COS::ObjID, std::string>> objects;  // the levels, each its array's bytes
    std::vector<char> met;            // the chosen fields written or passed, by index
    SubmitAddressTable othersMet{0};  // the other nodes written or passed
    std::size_t next = 0;
    SubmitAddressTable index{0};  // each chosen field's index, filled when first needed
    bool indexed = false;
    // The index of node among fields, or -1.
    std::int32_t Chosen(const void* node);
    // Whether node (chosen: its index, or -1) is met for the first time; it is met now.
    bool Meet(const void* node, std::int32_t chosen);
};

// FormActionNodeKind's answer, from what the form's walk read where it can.
int SubmitNodeKind(const FieldHandle& node, const FormNodeFacts* nodes)
{
    if (nodes)
        if (const FormNodeFacts::Facts* f = nodes->Find(node.GetRep()); f && f->kind >= 0) return f->kind;
    return FormActionNodeKind(node);
}

// The root of a field's tree; a Parent chain that comes back or passes the depth cap raises ERR_PDF_STRUCTURE.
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

void SubmitReadAhead(const FormTargets& targets, std::size_t i, const SubmitAddressTable& kinds, bool records) noexcept
{
    const auto prefetch = [](const void* p, int lines) {
        for (int k = 0; k < lines; ++k) __builtin_prefetch(static_cast<const char*>(p) + 64 * k);
    };
    if (i + 8 < targets.size()) kinds.Prefetch(targets[i + 8].field.GetRep());
    if (records) return;
    if (i + 8 < targets.size())
        if (const void* rep = targets[i + 8].field.GetRep()) prefetch(rep, 2);
    if (i + 4 < targets.size())
        if (const ADP::Memory::ObjRep* rep = targets[i + 4].field.GetRep(); rep && rep->object)
            prefetch(rep->object.get(), 6);
}

std::int32_t SubmitFdf::Chosen(const void* node)
{
    if (next < fields.size() && fields[next]->GetRep() == node) return static_cast<std::int32_t>(next++);
    if (!std::exchange(indexed, true))
        for (std::size_t i = 0; i < fields.size(); ++i) index.Emplace(fields[i]->GetRep(), static_cast<std::int32_t>(i));
    const std::int32_t* const found = index.Find(node);
    if (!found) return -1;
    next = static_cast<std::size_t>(*found) + 1;
    return *found;
}

// Writes one level of the field tree; the id of its array, or an invalid id
// when nothing of it was written.
COS::ObjID SubmitFdfLevel(SubmitFdf& fdf, const std::vector<const FieldHandle*>& nodes, std::size_t depth)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::SubmitFormAction::WriteFDFObject";
    if (depth > ADP::kMaxFieldDepth) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"Kids");
    COS::Forms::ArrayBytes level;  // each node written as it is made, then freed
    for (const FieldHandle* const at : nodes) {
        const FieldHandle& node = *at;
        const std::int32_t chosen = node ? fdf.Chosen(node.GetRep()) : -1;
        if (!node || !fdf.Meet(node.GetRep(), chosen)) continue;
        SubmitFdfNode* const known =
            chosen >= 0 && fdf.facts && (*fdf.facts)[static_cast<std::size_t>(chosen)].levelKnown
                ? &(*fdf.facts)[static_cast<std::size_t>(chosen)] : nullptr;
        const int kind = known ? known->kind : SubmitNodeKind(node, fdf.nodes);
        if (kind == 2) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        if (known) {  // a terminal, its dictionary as it would be written here
            if (known->hasValue || fdf.includeNoValue)
                level.AddWritten(std::string_view(*fdf.dictionaries).substr(known->at, known->length));
            continue;
        }
        COS::ObjectPtr dict = COS::NewDictionary();
        if (COS::ObjectPtr name = SubmitFdfName(node)) dict->GetDictionary().Set("T", std::move(name));
        std::vector<FieldHandle> kids;
        if (SubmitFdfTerminal(node, kind, kids, fdf.nodes)) {
            if (chosen < 0) continue;
            if (COS::ObjectPtr value = SubmitFdfValue(node)) dict->GetDictionary().Set("V", std::move(value));
            else if (!fdf.includeNoValue) continue;
        } else {
            std::vector<const FieldHandle*> below(kids.size());
            for (std::size_t k = 0; k < kids.size(); ++k) below[k] = &kids[k];
            const COS::ObjID kidsId = SubmitFdfLevel(fdf, below, depth + 1);
            if (!kidsId.IsValid()) continue;
            dict->GetDictionary().Set("Kids", COS::NewObject(kidsId));
        }
        level.Add(*dict);
    }
    if (level.Empty()) return COS::ObjID();
    const COS::ObjID id = fdf.forms.CRTGetFreeEntry();
    fdf.objects.emplace_back(id, level.Take());
    return id;
}

// The FDF document of the terminal fields, each listed once.
// With facts (one per field, as SubmitFdfNodeFacts reads them), the fields'
// dictionaries are not read again.
void SubmitWriteFDF(const std::shared_ptr<Core>& core, const std::wstring& documentPath, bool withF,
                    const std::vector<const FieldHandle*>& fields, bool includeNoValue, std::string& bytes,
                    std::vector<SubmitFdfNode>* facts = nullptr, const FormNodeFacts* nodes = nullptr,
                    const std::string* dictionaries = nullptr)
{
    bytes.clear();
    auto stream = std::make_shared<IO::StringBuffer>(bytes);
    COS::Forms forms(stream, false, COS::Forms::Version{0, false});
    const bool withFacts = facts && dictionaries && facts->size() == fields.size();
    SubmitFdf fdf{forms, fields, includeNoValue, withFacts ? facts : nullptr, dictionaries, nodes, {},
                  std::vector<char>(fields.size()), SubmitAddressTable(0), 0, SubmitAddressTable(0), false};
    // The roots of the chosen fields' trees, each once, in the order reached:
    // the handles of the fields and facts, else of those read here.
    std::vector<const FieldHandle*> roots;
    std::vector<FieldHandle> read;
    read.reserve(fields.size());  // no handle moves while roots points to it
    std::vector<char> rootMet(fields.size());
    SubmitAddressTable otherRoots(0);
    std::vector<const void*> seen;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldHandle& field = *fields[i];
        SubmitFdfNode* const known = fdf.facts && (*fdf.facts)[i].rootKnown ? &(*fdf.facts)[i] : nullptr;
        const FieldHandle* top = known && known->rootIsField ? &field : known ? &known->root : nullptr;
        if (!top) top = &read.emplace_back(SubmitFdfRoot(field, seen));
        const void* const rep = top->GetRep();
        const std::int32_t chosen = rep == field.GetRep() ? static_cast<std::int32_t>(i) : fdf.Chosen(rep);
        if (chosen >= 0 ? !std::exchange(rootMet[static_cast<std::size_t>(chosen)], char{1}) : otherRoots.Insert(rep))
            roots.push_back(top);
    }
    const COS::ObjID top = SubmitFdfLevel(fdf, roots, 0);
    COS::ObjectPtr inner = COS::NewDictionary();
    if (withF) inner->GetDictionary().Set("F", COS::NewString(COS::TextStringEncode(GetPathFileName(documentPath))));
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
    for (const auto& [id, array] : fdf.objects) forms.WriteIndirectArray(id, array);
    forms.Finalize();
}

// The POST body of the chosen records and that of pairs (the writer is at the end of this file): each pair
// written as it comes, its texts read once, while they are at hand.
void SubmitWriteHTMLPairs(const SubmitFields& fields, bool includeNoValue, std::string& body);
void SubmitWalkFacts(FormFieldRecords& records, SubmitFields& out, const FormNodeFacts& nodes);
std::string SubmitHTMLPairsBody(const SubmitPairs& pairs);
std::wstring SubmitBytesToWide(const std::string& bytes);

}  // namespace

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
    // An address whose escapes do not decode is refused here, with the
    // decoder's error, rather than at the first submission.
    FileSpecificationStringURL2URI(urlBytes);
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
    const FormTargetsRelease release(candidates);  // let go in order, the records ahead asked for first
    FormNodeFacts nodes;
    SubmitFields chosen;
    // The walk's records, for FDF without texts: FDF reads what its writer needs of each field as the walk
    // meets it, while the field's dictionaries are at hand (the end of this file), with the walk's node facts.
    FormFieldRecords records;
    const bool useRecords = !include;
    if (format == FDF) SubmitWalkFacts(records, chosen, nodes);
    if (!include) {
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
    const FormTargets& targets = include ? fields : candidates;  // the action's own list where it is, not copied
    SubmitReadFields(core, targets, true, chosen, format == FDF, &nodes, useRecords ? &records : nullptr);
    if (!chosen.count) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kSubmitExecute);
    const bool includeNoValue = (flags & kIncludeNoValueFields) != 0;
    switch (format) {
    case FDF:
        if (flags & kEmbedForm) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kSubmitExecute, L"EmbedForm");
        SubmitWriteFDF(core, documentPath, (flags & kExclFKey) == 0, chosen.fields, includeNoValue, bytes,
                       &chosen.fdf, &nodes, &chosen.fdfBytes);
        return;
    case HTML:
        if (method == Get) {
            pairs = SubmitRecords(chosen, includeNoValue);
        } else {
            // Each pair written as it comes: the texts are read once, while
            // they are at hand, from the one block that the records keep
            // them in: no pair, name or value has a block of its own (the
            // writer is at the end of this file).
            std::string body;
            body.reserve(SubmitTextSize(chosen, 2));  // escapes may add some
            SubmitWriteHTMLPairs(chosen, includeNoValue, body);
            bytes = std::move(body);
        }
        return;
    case XFDF:
        bytes = SubmitXFDF(core, documentPath, (flags & kExclFKey) == 0, chosen, includeNoValue);
        return;
    case PDF: CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kSubmitExecute, L"SubmitPDF");
    }
    CORVANE_THROW(ERR_INCONSISTENCY, kSubmitExecute, Bast::ToWStr(static_cast<int>(format)));
}

void SubmitFormAction::WriteHTMLPairs(const std::shared_ptr<Core>& core, const FormTargets& fields,
                                      bool includeNoValue, SubmitPairs& pairs)
{
    pairs.clear();
    SubmitFields chosen;
    SubmitReadFields(core, fields, false, chosen);
    SubmitRefusePushButtons(chosen, "Corvane::Varn::DAL::SubmitFormAction::WriteHTMLPairs");
    pairs = SubmitRecords(chosen, includeNoValue);
}

void SubmitFormAction::WriteXFDFObject(const std::shared_ptr<Core>& core, const std::wstring& documentPath,
                                       bool withHref, const FormTargets& fields, bool includeNoValue,
                                       std::string& bytes)
{
    SubmitFields chosen;
    SubmitReadFields(core, fields, false, chosen);
    SubmitRefusePushButtons(chosen, "Corvane::Varn::DAL::SubmitFormAction::WriteXFDFObject");
    std::string out = SubmitXFDF(core, documentPath, withHref, chosen, includeNoValue);
    if (bytes.empty()) bytes = std::move(out);
    else bytes += out;
}

namespace {

// Each terminal field of targets once, in the order of its first widget (the targets' handles).
std::vector<const FieldHandle*> SubmitUniqueFields(const FormTargets& targets)
{
    std::vector<const FieldHandle*> out;
    out.reserve(targets.size());
    SubmitAddressTable seen(targets.size());
    for (const FormTarget& t : targets)
        if (seen.Insert(t.field.GetRep())) out.push_back(&t.field);
    return out;
}

}  // namespace

void SubmitFormAction::WriteFDFObject(const std::shared_ptr<Core>& core, const std::wstring& documentPath,
                                      bool withF, const FormTargets& fields, bool includeNoValue, std::string& bytes)
{
    SubmitWriteFDF(core, documentPath, withF, SubmitUniqueFields(fields), includeNoValue, bytes);
}

// ---------------------------------------------------------------- the writers of the records

std::string EncodeHTMLPairs(const SubmitPairs& pairs)
{
    return SubmitHTMLPairsBody(pairs);
}

namespace {

std::wstring SubmitBytesToWide(const std::string& bytes)
{
    try {
        return Bast::U8ToU16(bytes);
    } catch (const Bast::Errors&) {
        return Bast::StrToWStr(bytes, L'?');
    }
}

bool SubmitFdf::Meet(const void* node, std::int32_t chosen)
{
    if (chosen < 0) return othersMet.Insert(node);
    return !std::exchange(met[static_cast<std::size_t>(chosen)], char{1});
}

// A kind (0 or 1) is the field's as a terminal of the form's walk (its Kids bare widgets for 0), else -1.
SubmitFdfNode SubmitFdfNodeFacts(const FieldHandle& field, const FormNodeFacts* nodes, COS::Forms::ElementBytes& out,
                                 int kind)
{
    SubmitFdfNode node;
    node.read = true;
    try {
        std::vector<const void*> seen;
        node.root = SubmitFdfRoot(field, seen);
        node.rootKnown = true;
        node.rootIsField = node.root.GetRep() == field.GetRep();
        if (node.rootIsField) node.root = FieldHandle();  // let go while its record is at hand
    } catch (const Bast::Errors&) {
    }
    try {
        if (!field) return node;
        node.kind = static_cast<std::int8_t>(kind >= 0 ? kind : SubmitNodeKind(field, nodes));
        if (node.kind != 2) {
            // The dictionary SubmitFdfLevel would make of the field, written now.
            COS::ObjectPtr dict = COS::NewDictionary();
            if (COS::ObjectPtr name = SubmitFdfName(field)) dict->GetDictionary().Set("T", std::move(name));
            std::vector<FieldHandle> kids;
            node.terminal = kind >= 0 || SubmitFdfTerminal(field, node.kind, kids, nodes);
            if (node.terminal) {
                COS::ObjectPtr value = SubmitFdfValue(field);
                node.hasValue = value != nullptr;
                if (value) dict->GetDictionary().Set("V", std::move(value));
                const std::size_t at = out.Size();
                out.Write(*dict);
                // Bytes past 32-bit places are not kept: the writer makes the dictionary again.
                if (out.Size() > 0xFFFFFFFFu) return node;
                node.at = static_cast<std::uint32_t>(at);
                node.length = static_cast<std::uint32_t>(out.Size() - at);
            }
        }
        node.levelKnown = node.kind == 2 || node.terminal;
    } catch (const Bast::Errors&) {
        node.levelKnown = false;
    }
    return node;
}

void SubmitWalkFacts(FormFieldRecords& records, SubmitFields& out, const FormNodeFacts& nodes)
{
    // Each record's facts beside it (a root whose walk failed took its records back, and so its facts), read
    // for the fields a submission can send: a record that gives the field's value, and no field left out.
    records.texts = false;
    records.walked = [&records, &out, &nodes](const FieldHandle& field, int kind) {
        if (out.walkFacts.empty()) out.walkFacts.reserve(records.records.capacity());  // room for all at once
        out.walkFacts.resize(records.records.size() - 1);
        const FormFieldRecord& r = records.records.back();
        const bool left = r.kind == FormField::PushButtonKind || (r.flags & kSubmitNoExport) ||
                          (r.kind == FormField::TextKind && (r.flags & kSubmitPassword)) ||
                          ((r.flags & kSubmitRequired) && !r.hasValue);
        out.walkFacts.push_back(r.known && !left ? SubmitFdfNodeFacts(field, &nodes, out.fdfWriter, kind)
                                                 : SubmitFdfNode());
    };
}


// The POST body's pairs, appended one at a time: UTF-8, every byte but
// A-Z a-z 0-9 - . _ ~ as %XX (upper-case), "name=value" joined by "&".
class SubmitHTMLWriter {
public:
    explicit SubmitHTMLWriter(std::string& out) : out(out) {}
    void Pair(std::wstring_view name, std::wstring_view value)
    {
        if (!first) out.push_back('&');
        first = false;
        Encode(name);
        out.push_back('=');
        Encode(value);
    }

private:
    static void Escape(std::string& to, unsigned char c)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        const char escaped[] = {'%', hex[c >> 4], hex[c & 15]};
        to.append(escaped, 3);
    }
    void Encode(std::wstring_view text)
    {
        SubmitAppendUtf8(
            out, text, utf8,
            [](std::string& to, unsigned char c) {
                if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~')
                    to.push_back(static_cast<char>(c));
                else
                    Escape(to, c);
            },
            &Escape);
    }
    std::string& out;
    std::string utf8;
    bool first = true;
};

void SubmitWriteHTMLPairs(const SubmitFields& fields, bool includeNoValue, std::string& body)
{
    SubmitHTMLWriter writer(body);
    SubmitEachRecord(fields, includeNoValue,
                     [&writer](std::wstring_view name, std::wstring_view value) { writer.Pair(name, value); });
}

std::vector<SubmitRecord> SubmitRecords(const SubmitFields& fields, bool includeNoValue)
{
    std::vector<SubmitRecord> out;
    out.reserve(fields.chosen.size());
    SubmitEachRecord(fields, includeNoValue, [&out](std::wstring_view name, std::wstring_view value) {
        out.push_back({std::wstring(name), std::wstring(value)});
    });
    return out;
}

std::string SubmitHTMLPairsBody(const SubmitPairs& pairs)
{
    std::size_t size = 0;
    for (const SubmitPair& p : pairs) size += p.name.size() + p.value.size() + 2;
    std::string out;
    out.reserve(size);  // the texts as they are; escapes may add some
    SubmitHTMLWriter writer(out);
    for (const SubmitPair& p : pairs) writer.Pair(p.name, p.value);
    return out;
}

}  // namespace

}  // namespace Corvane::Varn::DAL

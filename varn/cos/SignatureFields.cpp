/*
 * Adds a signature field to a document and its form, finds a free name for such a field, and lists
 * the fields that already hold a signature. Adding writes the signature dictionary and the field
 * as two new indirect objects, then links the field from the first page's Annots and the form's
 * Fields. Objects are read, changed in memory and written back under their own numbers, so each
 * change needs its matching write. The name search and the listing start from the same top-level
 * Fields array and treat a missing form as having no fields.
 */
#include "varn/cos/SignatureFields.h"

#include <functional>
#include <unordered_set>

#include "varn/Errors.h"
#include "varn/cos/TextString.h"

namespace Corvane::Varn::COS {

namespace {

constexpr const char* kAdd = "Corvane::Varn::COS::AddSignatureField";
// Bounds both the descent to the first page and the recursion through form fields. A page tree
// whose first kid points back to its parent would otherwise loop forever.
constexpr int kMaxDepth = 32;

// Null, and a reference to an object that does not exist, both give null, so callers need a single
// test before looking at the type.
ObjectPtr Resolve(Document& doc, ObjectPtr o)
{
    if (o && o->IsReference()) return doc.CheckIfIndirectObjectExists(o->GetID()) ? doc.ReadIndirectObject(*o) : nullptr;
    return o;
}

// The first page of the page tree.
ObjID FirstPage(Document& doc, const Object& catalog)
{
    ObjectPtr node = catalog.GetDictionary().Get("Pages");
    // Only references are followed, because the caller needs the page's object number for P and
    // for writing the page back.
    for (int depth = 0; depth < kMaxDepth && node && node->IsReference(); ++depth) {
        const ObjID id = node->GetID();
        auto dict = Resolve(doc, node);
        if (!dict || !dict->IsDictionary()) break;
        auto type = dict->GetDictionary().Get("Type");
        if (type && type->IsName("Page")) return id;
        auto kids = Resolve(doc, dict->GetDictionary().Get("Kids"));
        if (!kids || !kids->IsArray() || kids->GetArray().Empty()) break;
        node = kids->GetArray().Get(0);
    }
    CORVANE_THROW(ERR_PDF_STRUCTURE, kAdd, L"Pages");
}

// Appends value to the array held under key of holder (direct or indirect);
// returns true when holder itself changed.
bool AppendToArray(Document& doc, Object& holder, const char* key, ObjectPtr value)
{
    auto current = holder.GetDictionary().Get(key);
    if (current && current->IsReference() && doc.CheckIfIndirectObjectExists(current->GetID())) {
        auto array = doc.ReadIndirectObject(*current);
        if (array->IsArray()) {
            array->GetArray().PushBack(value);
            // The array is an object of its own: with Annots given as 12 0 R, object 12 is
            // rewritten and the page stays as it was.
            doc.WriteIndirectObject(current->GetID(), *array);
            return false;
        }
    }
    // A missing key, a dangling reference or a value that is not an array gives way to a new array
    // holding just the new value.
    auto array = current && current->IsArray() ? current : NewArray();
    array->GetArray().PushBack(value);
    holder.GetDictionary().Set(key, array);
    return true;
}

// The form's Fields array, or null when the catalog has no form or its
// Fields is not an array.
ObjectPtr TopFields(Document& doc)
{
    auto catalog = doc.ReadIndirectObjectOrDefault(doc.GetRootID());
    if (!catalog->IsDictionary()) return nullptr;
    auto form = Resolve(doc, catalog->GetDictionary().Get("AcroForm"));
    if (!form || !form->IsDictionary()) return nullptr;
    auto fields = Resolve(doc, form->GetDictionary().Get("Fields"));
    return fields && fields->IsArray() ? fields : nullptr;
}

}  // namespace

// Returns the number of the signature dictionary, not of the field. The name is not compared with
// existing fields here.
ObjID AddSignatureField(Document& doc, const std::wstring& name, const SignParams& params)
{
    const ObjID rootId = doc.GetRootID();
    auto catalog = doc.ReadIndirectObjectOrDefault(rootId);
    if (!catalog->IsDictionary()) CORVANE_THROW(ERR_PDF_STRUCTURE, kAdd, L"Root");
    // Looked up before any number is reserved or object written, so a document without a usable
    // first page fails unchanged.
    const ObjID pageId = FirstPage(doc, *catalog);
    auto page = doc.ReadIndirectObject(Object(pageId));

    const ObjID sigId = doc.ReserveObjectNumber();
    const ObjID fieldId = doc.ReserveObjectNumber();
    auto field = NewDictionary();
    auto& f = field->GetDictionary();
    f.Set("FT", NewName("Sig"));
    f.Set("T", NewString(TextStringEncode(name)));
    f.Set("V", NewObject(sigId));
    // Field and widget annotation share one dictionary, which is why the same fieldId goes into
    // both Annots and Fields.
    f.Set("Type", NewName("Annot"));
    f.Set("Subtype", NewName("Widget"));
    auto rect = NewArray();
    for (int i = 0; i < 4; ++i) rect->GetArray().PushBack(NewObject(0));
    f.Set("Rect", rect);
    // 132 is 4 (print) plus 128 (locked).
    f.Set("F", NewObject(132));  // print, locked
    f.Set("P", NewObject(pageId));

    doc.SetSignParams(sigId, params);
    auto sig = NewDictionary();
    sig->GetDictionary().Set("Type", NewName("Sig"));
    doc.WriteIndirectObject(sigId, *sig);
    doc.WriteIndirectObject(fieldId, *field);

    if (AppendToArray(doc, *page, "Annots", NewObject(fieldId))) doc.WriteIndirectObject(pageId, *page);

    auto form = catalog->GetDictionary().Get("AcroForm");
    if (form && form->IsReference() && doc.CheckIfIndirectObjectExists(form->GetID())) {
        auto dict = doc.ReadIndirectObject(*form);
        if (dict->IsDictionary()) {
            // The result can be ignored: SigFlags changes this dictionary anyway, so it is written
            // in both cases.
            AppendToArray(doc, *dict, "Fields", NewObject(fieldId));
            // 3 is 1 (signatures exist) plus 2 (append only).
            dict->GetDictionary().Set("SigFlags", NewObject(3));
            doc.WriteIndirectObject(form->GetID(), *dict);
            return sigId;
        }
    }
    // Here the form is direct, absent or unusable, so it is stored inside the catalog and the
    // catalog is what gets written.
    auto dict = form && form->IsDictionary() ? form : NewDictionary();
    AppendToArray(doc, *dict, "Fields", NewObject(fieldId));
    dict->GetDictionary().Set("SigFlags", NewObject(3));
    catalog->GetDictionary().Set("AcroForm", dict);
    doc.WriteIndirectObject(rootId, *catalog);
    return sigId;
}

// Only top-level names count. With Sig1 and Sig3 taken, the stem Sig gives Sig2.
std::wstring UnusedFieldName(Document& doc, const std::wstring& stem)
{
    std::unordered_set<std::wstring> taken;
    if (auto fields = TopFields(doc)) {
        for (const auto& kid : fields->GetArray()) {
            auto node = Resolve(doc, kid);
            if (!node || !node->IsDictionary()) continue;
            if (auto t = node->GetDictionary().Get("T"); t && t->IsString()) {
                std::wstring name;
                TextStringDecode(name, t->Text(), false);
                taken.insert(std::move(name));
            }
        }
    }
    // More numbers than names: one of them is free.
    for (size_t n = 1;; ++n) {
        std::wstring name = stem + std::to_wstring(n);
        if (!taken.count(name)) return name;
    }
}

std::vector<SignatureField> ListSignatureFields(Document& doc)
{
    std::vector<SignatureField> out;
    auto fields = TopFields(doc);
    if (!fields) return out;

    // Each field node once: a set, since large forms have many thousands.
    std::unordered_set<ObjID> visited;
    std::function<void(const Array&, const std::wstring&, const std::string&, int)> walk =
        [&](const Array& kids, const std::wstring& prefix, const std::string& inheritedType, int depth) {
            // The visited set already stops cycles; this limit keeps a long chain of distinct
            // nodes from exhausting the stack.
            if (depth > kMaxDepth) return;
            for (const auto& kid : kids) {
                if (!kid->IsReference()) continue;
                if (!visited.insert(kid->GetID()).second) continue;
                auto node = Resolve(doc, kid);
                if (!node || !node->IsDictionary()) continue;
                const auto& d = node->GetDictionary();
                std::wstring name = prefix;
                if (auto t = d.Get("T"); t && t->IsString()) {
                    std::wstring part;
                    TextStringDecode(part, t->Text(), false);
                    // A node without T keeps its parent's name; T "b" below "a" gives "a.b".
                    name = prefix.empty() ? part : prefix + L"." + part;
                }
                // FT passes down from parent to kid, but V does not: a node is listed only for its
                // own V, and unsigned fields are left out.
                std::string type = inheritedType;
                if (auto ft = d.Get("FT"); ft && ft->IsName()) type = ft->Text();
                if (type == "Sig") {
                    if (auto v = Resolve(doc, d.Get("V")); v && v->IsDictionary()) out.push_back({name, v});
                }
                if (auto sub = Resolve(doc, d.Get("Kids")); sub && sub->IsArray())
                    walk(sub->GetArray(), name, type, depth + 1);
            }
        };
    walk(fields->GetArray(), std::wstring(), std::string(), 0);
    return out;
}

}  // namespace Corvane::Varn::COS

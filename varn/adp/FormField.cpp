/*
 * Reads and writes form fields and the form dictionary, and works out what a field inherits. The
 * constructors fill members from the key tables and then settle values the tables alone cannot;
 * the SaveRules methods adjust the dictionary about to be written. ResolveField climbs from one
 * field through Parent, while ListTerminalFields goes down from the form's Fields through Kids.
 * Both lay nodes over their ancestors with FieldInherit, from the top down, so the nearest value
 * wins. As the tree may loop or be damaged, both keep a set of nodes seen and a depth limit, and
 * add errors to problems if the caller gave it.
 */
#include "varn/adp/FormField.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "varn/Errors.h"
#include "varn/adp/Form.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/adp/LeadingEntries.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Resource.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

const KeyDef Dictionary_AdditionalActions::keys[20] = {
    Key<&A::enter>("E"), Key<&A::exit>("X"), Key<&A::down>("D"), Key<&A::up>("U"),
    Key<&A::focus>("Fo"), Key<&A::blur>("Bl"), Key<&A::pageOpened>("PO"), Key<&A::pageClosed>("PC"),
    Key<&A::pageVisible>("PV"), Key<&A::pageInvisible>("PI"), Key<&A::open>("O"), Key<&A::close>("C"),
    Key<&A::keystroke>("K"), Key<&A::format>("F"), Key<&A::validate>("V"), Key<&A::willClose>("WC"),
    Key<&A::willSave>("WS"), Key<&A::didSave>("DS"), Key<&A::willPrint>("WP"), Key<&A::didPrint>("DP"),
};

// The order matters beyond reading: SaveRules writes a new widget's H before the first key that
// stands after H here, so moving an entry across H changes where H lands.
const KeyDef Dictionary_InteractiveForm_Field::keys[37] = {
    NameKey<&F::fieldType>("FT"),
    Key<&F::parent>("Parent"),
    Key<&F::kids>("Kids"),
    Key<&F::partialName>("T"),
    Key<&F::alternateName>("TU"),
    Key<&F::mappingName>("TM"),
    Key<&F::flags>("Ff"),
    Key<&F::value>("V"),
    Key<&F::defaultValue>("DV"),
    Key<&F::additionalActions>("AA"),
    Key<&F::defaultAppearance>("DA"),
    Key<&F::quadding>("Q"),
    Key<&F::defaultStyle>("DS"),
    Key<&F::richValue>("RV"),
    Key<&F::options>("Opt"),
    Key<&F::maxLength>("MaxLen"),
    Key<&F::topIndex>("TI"),
    Key<&F::selected>("I"),
    Key<&F::lock>("Lock"),
    Key<&F::seedValue>("SV"),
    NameKey<&F::subtype>("Subtype"),
    Key<&F::rect>("Rect"),
    Key<&F::contents>("Contents"),
    Key<&F::page>("P"),
    Key<&F::name>("NM"),
    Key<&F::modified>("M"),
    FlagsKey<&F::annotationFlags>("F"),
    Key<&F::appearance>("AP"),
    NameKey<&F::appearanceState>("AS"),
    Key<&F::structParent>("StructParent", optional, -1),
    Key<&F::oc>("OC"),
    ChoiceKey<&F::highlight, Names::widgetHighlight>("H", optional, F::HighlightInvert),
    Key<&F::characteristics>("MK"),
    Key<&F::action>("A"),
    Key<&F::borderStyle>("BS"),
    Key<&F::color>("C"),
    ChoiceKey<&F::apTemplate, Names::apTemplate>("CorvAPTemplate", optional, NoTemplate),
};

// Three of these need more than the table: the constructor reads SigFlags a second way when it
// comes out as 0, and SaveRules supplies a missing Fields and may drop NeedAppearances.
const KeyDef Dictionary_InteractiveForm::keys[8] = {
    Key<&A::fields>("Fields"),
    Key<&A::needAppearances>("NeedAppearances"),
    Key<&A::sigFlags>("SigFlags"),
    Key<&A::calculationOrder>("CO"),
    Key<&A::defaultResources>("DR"),
    Key<&A::defaultAppearance>("DA"),
    Key<&A::quadding>("Q"),
    Key<&A::xfa>("XFA"),
};

using FieldPtr = Memory::SwapablePtr<Dictionary_InteractiveForm_Field>;

Dictionary_InteractiveForm_Field::Dictionary_InteractiveForm_Field(Document& doc, const COS::ObjectPtr& object)
    : AnnotsDictionary(doc, object)
{
    if (!Accepts(*object, true))
        CORVANE_THROW(ERR_PDF_SYNTAX,
                      "Corvane::Varn::ADP::Dictionary_InteractiveForm_Field::Dictionary_InteractiveForm_Field",
                      L"Subtype");
    ReadKeys(doc);
    // Remembers which keys the file had, so that SaveRules can tell a Kids array read empty from
    // one emptied later.
    if (const COS::ObjectPtr& source = GetSource(); source && source->IsDictionary())
        sourceKeys = SourceKeyBits(source->GetDictionary());
    // The program's own template key names a template whatever it holds: a
    // value it does not know is the plain gray one.
    if (apTemplate == NoTemplate) {
        // NoTemplate stands both for an absent key and for a value the table does not know; the
        // raw value tells the two apart. A null counts as absent.
        const COS::ObjectPtr v = KeyedSource::Value("CorvAPTemplate");
        if (v && !v->IsNull()) apTemplate = Gray;
    }
}

std::uint32_t Dictionary_InteractiveForm_Field::SourceKeyBits(const COS::Dictionary& dict) noexcept
{
    std::uint32_t bits = 0;
    for (const COS::Dictionary::Entry& e : dict) {
        if (!e.value || e.key.empty()) continue;
        for (std::size_t i = 0; i < std::size(kSourceKeys); ++i) {
            // The length and first byte tell most keys apart at once.
            if (e.key.size() != kSourceKeys[i].size() || e.key[0] != kSourceKeys[i][0] || e.key != kSourceKeys[i])
                continue;
            // Bit i belongs to kSourceKeys[i], so the order of that list and constants such as
            // kSourceKids must change together.
            bits |= 1u << i;
            if ((1u << i) == kSourceKids && e.value->IsArray() && e.value->GetArray().Count() > 0)
                bits |= kSourceKidsFilled;
            break;
        }
    }
    return bits;
}

void Dictionary_InteractiveForm_Field::SaveRules(COS::Dictionary& dict) const
{
    if (const COS::ObjectPtr k = dict.Get("Kids"); k && k->IsArray() && k->GetArray().Empty()) {
        // A Kids array that the file already had empty is kept. One that held kids and was emptied
        // since, or that was never in the file, is removed instead of being written as an empty
        // array.
        const bool readEmpty = (sourceKeys & kSourceKids) != 0 && (sourceKeys & kSourceKidsFilled) == 0;
        if (!readEmpty) dict.Remove("Kids");
    }
    // Only a widget made here is completed below; one that was read keeps its gaps.
    if (GetSource() || !IsWidget()) return;
    const bool addType = !dict.Get("Type"), addRect = !dict.Get("Rect"), addH = !dict.Get("H");
    if (!addType && !addRect && !addH) return;
    // H stands before the keys that follow it in the table.
    std::size_t hAt = std::size(keys);
    for (std::size_t i = 0; i < std::size(keys); ++i)
        if (keys[i].key == "H") hAt = i;
    // With H at index 31 this holds for MK, A, BS, C and CorvAPTemplate. Keys that are not in the
    // table do not count as following H.
    const auto afterH = [&](const std::string& key) {
        for (std::size_t i = hAt + 1; i < std::size(keys); ++i)
            if (keys[i].key == key) return true;
        return false;
    };
    const auto highlightName = [&] {
        for (const NameChoice& c : Names::widgetHighlight)
            if (c.value == highlight) return COS::NewName(std::string(c.name));
        // A highlight value without a name in the list is written as I, the inverting highlight.
        return COS::NewName("I");
    };
    // The entries are taken out and set again one by one so that the added keys land at their
    // places. For example, Subtype, AP, MK becomes Type, Subtype, Rect, AP, H, MK. Type and Rect
    // are placed around the Subtype entry, so they are added only when dict has one.
    std::vector<std::pair<std::string, COS::ObjectPtr>> entries;
    for (const auto& e : dict) entries.emplace_back(e.key, e.value);
    dict.Clear();
    bool hDone = !addH;
    for (auto& [key, value] : entries) {
        if (key == "Subtype" && addType) dict.Set("Type", COS::NewName("Annot"));
        if (!hDone && afterH(key)) {
            dict.Set("H", highlightName());
            hDone = true;
        }
        const bool subtype = key == "Subtype";
        dict.Set(key, std::move(value));
        if (subtype && addRect) {
            COS::ObjectPtr rectangle = COS::NewArray();
            for (int i = 0; i < 4; ++i) rectangle->GetArray().PushBack(COS::NewObject(0.0));
            dict.Set("Rect", std::move(rectangle));
        }
    }
    // No key that follows H was present, so H goes last.
    if (!hDone) dict.Set("H", highlightName());
}

Dictionary_InteractiveForm_Field::FieldType Dictionary_InteractiveForm_Field::Type() const noexcept
{
    for (const NameChoice& c : Names::fieldType)
        if (c.name == fieldType) return static_cast<FieldType>(c.value);
    // Reached for an empty field type as well as for a name not in the list.
    return None;
}

std::array<double, 4> Dictionary_InteractiveForm_Field::NormalizedRect() const
{
    if (!rect) return {0, 0, 0, 0};
    const auto r = rect.Get();
    const double x0 = r->llx.GetValue(), y0 = r->lly.GetValue(), x1 = r->urx.GetValue(), y1 = r->ury.GetValue();
    // The corners may come in either order: 100 50 20 10 is returned as 20 10 100 50. A field
    // without a Rect gives four zeros above.
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

Dictionary_InteractiveForm::Dictionary_InteractiveForm(Document& doc, const COS::ObjectPtr& object)
    : AnnotsDictionary(doc, object)
{
    ReadKeys(doc);
    // SigFlags is a set of 32 bits: a negative number, as writers that keep
    // it in a signed word store a set with the top bit, is its bit pattern.
    if (sigFlags == 0) {
        const COS::ObjectPtr v = ResolveReference(false, Value("SigFlags"), doc);
        if (v && v->IsNumber()) {
            const std::int64_t n = v->ToInt();
            // For example, -2147483645 becomes 0x80000003. A number below the 32-bit minimum is no
            // such bit pattern and leaves the flags at 0.
            if (n < 0 && n >= std::numeric_limits<std::int32_t>::min()) sigFlags = static_cast<std::uint32_t>(n);
        }
    }
}

void Dictionary_InteractiveForm::SaveRules(COS::Dictionary& dict) const
{
    if (!dict.Get("Fields")) PutEntriesFirst(dict, {{"Fields", COS::NewArray()}});
    // A flag cleared since it was read goes; one read as false, or a value
    // of another kind, stays as read.
    const COS::ObjectPtr v = dict.Get("NeedAppearances");
    if (needAppearances || !v || !v->IsBoolean() || v->ToBoolean()) return;
    const COS::ObjectPtr& source = GetSource();
    const COS::ObjectPtr read =
        source && source->IsDictionary() ? source->GetDictionary().Get("NeedAppearances") : COS::ObjectPtr();
    // At this point dict holds false. It stays only if the source held false too; after a true
    // that was cleared the key is removed, since an absent NeedAppearances means false.
    if (!read || !read->IsBoolean() || read->ToBoolean()) dict.Remove("NeedAppearances");
}

namespace {

// The inheritable entries of one node laid over what its ancestors gave.
void FieldInherit(FieldEntry& entry, const Dictionary_InteractiveForm_Field& node)
{
    // A type name that is present but unknown still replaces the inherited type, with None.
    if (!node.fieldType.empty()) entry.type = node.Type();
    // Flags are replaced as a whole, not combined: 1 on the parent and 4096 on the kid gives 4096.
    if (node.flags) entry.flags = node.flags->value;
    if (const auto& v = node.value) {
        // All four forms of the value are overwritten together, so a text on the kid cannot stand
        // beside a name left from an ancestor.
        entry.valueName = v.Get<Name>();
        entry.valueText = v.Get<TextString>();
        entry.valueList = v.Get<Dictionary_InteractiveForm_Field::TextList>();
        entry.valueSignature = v.Get<Dictionary_Signature>();
        entry.hasValue = true;
    }
    if (!node.defaultAppearance.empty()) entry.defaultAppearance = node.defaultAppearance;
}

void FieldProblem(Bast::Errors* problems, const Bast::Errors& e)
{
    if (problems) problems->insert(problems->end(), e.begin(), e.end());
}

void FieldStructureProblem(Bast::Errors* problems, const wchar_t* what)
{
    if (!problems) return;
    try {
        // Thrown and caught on the spot so that a structure problem has the same form as the
        // errors that reading raises, and joins them in one list.
        CORVANE_THROW(ERR_PDF_STRUCTURE, "Corvane::Varn::ADP::ListTerminalFields", what);
    } catch (const Bast::Errors& e) {
        FieldProblem(problems, e);
    }
}

}  // namespace

// Fills in the field, its id and the values it has or inherits. The full name and the widgets stay
// empty here; ListTerminalFields works those out.
FieldEntry ResolveField(const FieldPtr& field, Bast::Errors* problems)
{
    FieldEntry entry;
    entry.field = field;
    if (!field) return entry;
    if (field.IsIndirect()) entry.id = field.GetObjID();
    // Nearest first: collect the chain, then lay it over from the root down.
    std::vector<FieldPtr> chain;
    std::set<const void*> seen;
    FieldPtr at = field;
    while (at) {
        // A node met twice means that the Parent chain loops. The climb stops, and the nodes
        // collected so far still count.
        if (!seen.insert(at.GetRep()).second) {
            FieldStructureProblem(problems, L"Parent");
            break;
        }
        if (chain.size() >= kMaxFieldDepth) {
            FieldStructureProblem(problems, L"Parent");
            break;
        }
        chain.push_back(at);
        try {
            at = at->parent;
        } catch (const Bast::Errors& e) {
            FieldProblem(problems, e);
            // This node could not be loaded. Left in the chain, it would be tried again below and
            // could be reported a second time.
            chain.pop_back();
            break;
        }
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        try {
            // Each node has its own try, so one that fails is reported and the nearer ones are
            // still applied.
            FieldInherit(entry, **it);
        } catch (const Bast::Errors& e) {
            FieldProblem(problems, e);
        }
    }
    return entry;
}

std::vector<FieldEntry> ListTerminalFields(const Memory::SwapablePtr<Dictionary_InteractiveForm>& form,
                                           Bast::Errors* problems)
{
    std::vector<FieldEntry> out;
    if (!form) return out;
    std::vector<FieldPtr> roots;
    FieldEntry base;
    try {
        if (form->fields) roots = [&] {
            std::vector<FieldPtr> r;
            for (const FieldPtr& f : form->fields->items) r.push_back(f);
            return r;
        }();
        // The form's default appearance is the starting value for every root, and stands wherever
        // no node on the way down has its own.
        base.defaultAppearance = form->defaultAppearance;
    } catch (const Bast::Errors& e) {
        FieldProblem(problems, e);
        // Without the form's Fields there is nothing to walk, so the list is empty; a failure
        // further down costs only the node concerned and what lies below it.
        return out;
    }
    // Depth first in tree order, from an explicit stack: each item a node and
    // what its ancestors gave it.
    struct Item {
        FieldPtr node;
        FieldEntry inherited;
        std::size_t depth;
    };
    std::vector<Item> stack;
    // Pushed in reverse, so that the first root is on top and is handled first.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(Item{*it, base, 0});
    std::set<const void*> seen;
    std::size_t visited = 0;
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        if (!item.node) continue;
        // A node is refused when it was seen before, lies too deep or exceeds the total allowed.
        // The tests run in that order, so visited counts only new nodes within the depth limit.
        if (!seen.insert(item.node.GetRep()).second || item.depth >= kMaxFieldDepth || ++visited > kMaxFieldNodes) {
            FieldStructureProblem(problems, L"Kids");
            continue;
        }
        try {
            const auto node = item.node.Get();
            FieldEntry entry = std::move(item.inherited);
            FieldInherit(entry, *node);
            // A node adds to the name if it has a partial name, was made here, or has a T at all.
            // So person and name give person.name, a T that is empty below a still gives "a.", and
            // a read node without T adds nothing.
            if (!node->partialName.empty() || node->GetSource() == nullptr ||
                node->GetSource()->GetDictionary().Get("T")) {
                if (!entry.fullName.empty()) entry.fullName += L'.';
                entry.fullName += node->partialName;
            }
            std::vector<FieldPtr> kids;
            if (node->kids) kids.assign(node->kids->items.begin(), node->kids->items.end());
            // Kids that are fields (they have T) make this node a non-terminal one;
            // kids without T are its widgets.
            std::vector<FieldPtr> fieldKids, widgetKids;
            for (const FieldPtr& kid : kids) {
                if (!kid) continue;
                bool named = false;
                try {
                    const COS::ObjectPtr& source = kid->GetSource();
                    named = source && source->GetDictionary().Get("T") != nullptr;
                } catch (const Bast::Errors& e) {
                    FieldProblem(problems, e);
                    // A kid that cannot be loaded is neither field nor widget; its siblings are
                    // still sorted.
                    continue;
                }
                (named ? fieldKids : widgetKids).push_back(kid);
            }
            if (fieldKids.empty()) {
                entry.field = item.node;
                entry.id = item.node.IsIndirect() ? item.node.GetObjID() : COS::ObjID();
                // A field merged with its single widget is its own widget and comes first in the
                // list.
                if (node->IsWidget()) entry.widgets.push_back(item.node);
                // Widgets go through the same set as the nodes, so one that is listed twice, or
                // below two fields, is given once.
                for (const FieldPtr& w : widgetKids)
                    if (seen.insert(w.GetRep()).second) entry.widgets.push_back(w);
                out.push_back(std::move(entry));
                continue;
            }
            // Each field kid starts from its own copy of entry, so what one sibling sets does not
            // reach another. Reverse order again keeps the output in tree order.
            for (auto it = fieldKids.rbegin(); it != fieldKids.rend(); ++it)
                stack.push_back(Item{*it, entry, item.depth + 1});
        } catch (const Bast::Errors& e) {
            FieldProblem(problems, e);
        }
    }
    return out;
}

}  // namespace Corvane::Varn::ADP

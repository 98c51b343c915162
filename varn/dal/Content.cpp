/*
 * Reads the content stream of a page or form into a list of operators, edits that list with undo
 * and redo, and encodes it again on request. The constructors fill the list and decide whether it
 * may be edited. The edit methods then pass RequireWritable, and BackupOperator files what is
 * needed to go back in the newest set of undoList. Undo and Redo exchange operators between the
 * list nodes and those records, one set per call. New resources take another path: a copy of the
 * dictionary is completed first and only then attached to the page or form.
 */
#include "varn/dal/Content.h"

#include <limits>
#include <optional>

#include "varn/Errors.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/adp/content/InlineImage.h"
#include "varn/adp/content/PageContent.h"
#include "varn/dal/Date.h"
#include "varn/dal/helpers/Resources.h"

namespace Corvane::Varn::DAL {

namespace {

using ADP::Memory::SwapablePtr;
namespace AC = ADP::Content;

// Form XObjects nested deeper than this are not searched for names.
constexpr int kContentMaxFormDepth = 64;

// Gives the copy a map object of its own, so that a key added to it does not appear in the source.
// The handles in the map are copied, not the objects they refer to. An absent category stays
// absent.
template <class Map>
ADP::Memory::SwapablePtr<Map> ContentCopyMap(const ADP::Memory::SwapablePtr<Map>& map)
{
    if (!map) return {};
    return ADP::Memory::SwapablePtr<Map>::Make(std::make_unique<Map>(*map));
}

// Only the keys are looked at, so a name whose handle is empty counts as taken too.
template <class Map>
void ContentAddKeys(const Map& entries, std::set<std::string>& names)
{
    for (const auto& [key, value] : entries) names.insert(key);
}

// Whether a tolerant read lost bytes: it counts a fault for each record it
// kept verbatim (a refused record kept as an undocumented operator, an inline
// image kept undecoded), which is written back as it was read; any fault
// beyond those (bytes the tokenizer stepped over, a stream that did not
// decode) is content that could not be read in full.
bool ContentLostInRead(const AC::ReadReport& report, const AC::Operators& operators)
{
    std::size_t verbatim = 0;
    for (const AC::Operator::Ptr& op : operators) {
        // A well-formed undocumented operator caused no fault. Counting it would raise verbatim
        // and could hide a real loss.
        if (op->GetType() == AC::Code::Undocumented) {
            if (static_cast<const AC::Operator_Undocumented&>(*op).IsMalformed()) ++verbatim;
        } else if (op->GetType() == AC::Code::BI_ID_EI) {
            if (!static_cast<const AC::Operator_BI_ID_EI&>(*op).IsDecoded()) ++verbatim;
        }
    }
    // For example, three faults with one malformed operator and one undecoded image give 3 > 2, so
    // bytes were lost. With two faults, both are accounted for and the content stays editable.
    return report.skipped > verbatim;
}

}  // namespace

SwapablePtr<ADP::Dictionary_Resource> CopyResources(const SwapablePtr<ADP::Dictionary_Resource>& resources)
{
    const ADP::Dictionary_Resource& source = *resources;
    // The copy keeps the dictionary as read (the keys no class models) and
    // shares the entries' objects; the category maps are its own.
    auto copy = std::make_unique<ADP::Dictionary_Resource>(source);
    // A category added to the dictionary class needs its line here as well, or a name added to the
    // copy could show up in the source.
    copy->extGState = ContentCopyMap(source.extGState);
    copy->colorSpace = ContentCopyMap(source.colorSpace);
    copy->pattern = ContentCopyMap(source.pattern);
    copy->shading = ContentCopyMap(source.shading);
    copy->xObject = ContentCopyMap(source.xObject);
    copy->font = ContentCopyMap(source.font);
    copy->properties = ContentCopyMap(source.properties);
    copy->procSet = source.procSet;
    return SwapablePtr<ADP::Dictionary_Resource>::Make(std::move(copy));
}

Content::Content(ADP::Document& o, PageHandle p, std::int32_t undo) : owner(o), maxUndo(undo), page(std::move(p))
{
    // p has already been moved into the member, so the member is what must be tested.
    if (!page) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Content::Content");
    AC::PageContent read(owner, page, false);
    // The list is moved out of the reader, so the check below has to count in the member and not
    // in the reader's own list.
    operators = std::move(read.GetOperators());
    // Decided here, before any edit, because the faults in the report can only be matched against
    // the list exactly as it was read.
    readOnly = !read.IsComplete() || ContentLostInRead(read.GetReport(), operators);
}

Content::Content(ADP::Document& o, std::int32_t undo, FormHandle f) : owner(o), maxUndo(undo), form(std::move(f))
{
    if (!form) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Content::Content");
    ADP::Memory::AutoLockPtr pin(form);
    std::string bytes;
    // A form whose data cannot be decoded still yields an object, with an empty list and edits
    // refused. Only GetData is inside the try, so errors raised by Read go to the caller.
    try {
        bytes = form->GetData();
    } catch (const Bast::Errors&) {
        readOnly = true;
        return;
    }
    Read(bytes, owner.GetFormat().versionCode);
}

Content::~Content() = default;

void Content::Read(const std::string& bytes, std::int32_t version)
{
    AC::ReadReport report;
    operators = AC::ReadOperators(bytes, version, false, &report);
    // The flag is only ever raised here, never cleared, so a reason found earlier would stand.
    if (ContentLostInRead(report, operators)) readOnly = true;
}

// The edit methods call this before they change anything. A detached content is reported as
// detached even when it is also read-only, because that test comes first. function names the
// caller in the error.
void Content::RequireWritable(const char* function) const
{
    if (detached) CORVANE_THROW(ERR_NOT_INITIALIZED, function, L"document closed");
    if (readOnly) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, function, L"read-only content");
}

// The form is asked first and its Resources are returned even when empty, so a form never falls
// back to a page. The methods that add resources rely on this to refuse a form without a
// dictionary.
Content::ResourcesHandle Content::GetResources() const
{
    if (detached) CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Varn::DAL::Content::GetResources", L"document closed");
    if (form) return form->resources;
    if (page) return PageGetResourcesADP(page);
    return {};
}

// Gathers the names of all categories handled here into one set, so a font called CS0 also rules
// out CS0 for a colour space. It then recurses into the resources of the form XObjects it found.
// visited holds the addresses of dictionaries and forms alike, which ends cycles and keeps shared
// ones from being read twice.
void Content::CollectResourceNames(const ResourcesHandle& resources, std::set<std::string>& names,
                                   std::set<const void*>& visited, int depth)
{
    // The outermost call has depth 0, so a dictionary at depth 64 is still read and one at 65 is
    // not. Forms without Resources arrive here as an empty handle and add nothing.
    if (!resources || depth > kContentMaxFormDepth || !visited.insert(resources.GetRep()).second) return;
    const ADP::Dictionary_Resource& r = *resources;
    // Entries kept as read (no class took them) are written back under
    // their names, so those names are taken too.
    if (r.extGState) {
        ContentAddKeys(r.extGState->entries, names);
        r.extGState->KeptKeys(names);
    }
    if (r.colorSpace) {
        ContentAddKeys(r.colorSpace->entries, names);
        r.colorSpace->KeptKeys(names);
    }
    if (r.pattern) {
        ContentAddKeys(r.pattern->entries1, names);
        ContentAddKeys(r.pattern->entries2, names);
        r.pattern->KeptKeys(names);
    }
    if (r.shading) {
        ContentAddKeys(r.shading->entries, names);
        r.shading->KeptKeys(names);
    }
    if (r.font) {
        ContentAddKeys(r.font->entries, names);
        r.font->KeptKeys(names);
    }
    // The forms are collected as handles and walked after the last category, so the recursion does
    // not depend on r or its maps.
    std::vector<FormHandle> forms;
    if (r.xObject) {
        ContentAddKeys(r.xObject->entries1, names);
        ContentAddKeys(r.xObject->entries2, names);
        ContentAddKeys(r.xObject->entries3, names);
        r.xObject->KeptKeys(names);
        for (const auto& [key, f] : r.xObject->entries3)
            if (f) forms.push_back(f);
    }
    if (r.properties) {
        ContentAddKeys(r.properties->entries1, names);
        ContentAddKeys(r.properties->entries2, names);
        ContentAddKeys(r.properties->entries3, names);
        r.properties->KeptKeys(names);
    }
    for (const FormHandle& f : forms) {
        // A form listed under two names, or one that lists itself, is walked once.
        if (!visited.insert(f.GetRep()).second) continue;
        ResourcesHandle inner = f->resources;
        CollectResourceNames(inner, names, visited, depth + 1);
    }
}

// Takes the first free number: with prefix CS and CS0 and CS2 in use, the result is CS1. The name
// is not reserved, so a caller that needs several must enter each one into resources before asking
// for the next.
void Content::GenerateUniqueName(ResourcesHandle resources, std::string& name)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Content::GenerateUniqueName";
    if (!resources) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (name.empty()) name = "RES";
    std::set<std::string> used{"PDF", "Text", "ImageB", "ImageC", "ImageI"};
    std::set<const void*> visited;
    CollectResourceNames(resources, used, visited, 0);
    // The set holds finitely many names, so a free number is found within
    // its size plus one candidates.
    for (std::int64_t i = 0; i < std::numeric_limits<std::int32_t>::max(); ++i) {
        std::string candidate = name + std::to_string(i);
        if (!used.count(candidate)) {
            name = std::move(candidate);
            return;
        }
    }
    CORVANE_THROW(ERR_NOT_ENOUGH_RESOURCES, fn);
}

// Compares handles and not colour values, so an equal colour space held in another object gets its
// own name. A match returns before anything changes and leaves modified as it was.
std::string Content::AddResourceIfNotExists(SwapablePtr<ADP::ColorSpace> colourSpace)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Content::AddResourceIfNotExists";
    if (!colourSpace) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    RequireWritable(fn);
    ResourcesHandle current = GetResources();
    if (current && current->colorSpace) {
        for (const auto& [key, cs] : current->colorSpace->entries)
            if (cs == colourSpace) return key;
    }
    if (form && !current) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn, L"Resources");
    // Built completely before anything in the document changes.
    ResourcesHandle own;
    if (current) own = CopyResources(current);
    else own.CreateNew();
    std::string name = "CS";
    GenerateUniqueName(own, name);
    // Without a ColorSpace category the handle is empty and needs a map before the entry can go
    // in.
    if (!own->colorSpace) own->colorSpace.New();
    own->colorSpace->entries[name] = colourSpace;
    // A page that inherited its resources has a dictionary of its own from here on, and later
    // GetResources calls find that one before any ancestor's.
    if (form) {
        form.SetModified();
        form->resources = own;
    } else {
        page.SetModified();
        page->resources = own;
    }
    modified = true;
    return name;
}

// Works in two passes so that the dictionary is copied at most once, however many fonts are new.
// The first looks each font up and leaves an empty name where it finds none; the second names and
// adds just those. Result k belongs to font k.
std::vector<std::string> Content::AddFontResources(const std::vector<std::pair<std::string, FontHandle>>& fonts)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Content::AddFontResources";
    // All handles are checked before any work, so one empty font fails the call with nothing
    // added.
    for (const auto& entry : fonts)
        if (!entry.second) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    RequireWritable(fn);
    const ResourcesHandle current = GetResources();
    std::vector<std::string> names(fonts.size());
    bool missing = false;
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        if (current && current->font) {
            for (const auto& [key, font] : current->font->entries) {
                if (font == fonts[k].second) {
                    names[k] = key;
                    break;
                }
            }
        }
        missing = missing || names[k].empty();
    }
    // When each font already has a name, or the list is empty, the resources and the modified flag
    // stay as they are.
    if (!missing) return names;
    if (form && !current) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn, L"Resources");
    // Built completely before anything in the document changes.
    ResourcesHandle own;
    if (current) own = CopyResources(current);
    else own.CreateNew();
    if (!own->font) own->font.New();
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        if (!names[k].empty()) continue;
        std::string name = fonts[k].first.empty() ? "F" : fonts[k].first;
        GenerateUniqueName(own, name);
        // The entry goes in before the next name is generated. Two new fonts without a prefix thus
        // become F0 and F1; if both were entered later, both would be called F0.
        own->font->entries[name] = fonts[k].second;
        names[k] = std::move(name);
    }
    if (form) {
        form.SetModified();
        form->resources = own;
    } else {
        page.SetModified();
        page->resources = own;
    }
    modified = true;
    return names;
}

// Replays the matrix operators from the start of the list up to, but not including, position, so
// the cost grows with the position. An operator that does not paint is left alone without an
// error.
void Content::CalcCTMCache(Position position)
{
    if (position == operators.end()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Content::CalcCTMCache");
    AC::DrawingOperator* drawing = (*position)->AsDrawing();
    if (!drawing) return;
    AC::CTMCache::BaseMatrix ctm;
    std::vector<AC::CTMCache::BaseMatrix> stack;
    for (auto it = operators.begin(); it != position; ++it) {
        const AC::Operator& op = **it;
        switch (op.GetType()) {
        case AC::Code::q:
            stack.push_back(ctm);
            break;
        case AC::Code::Q:
            // A Q without a matching q keeps the current matrix.
            if (!stack.empty()) {
                ctm = stack.back();
                stack.pop_back();
            }
            break;
        case AC::Code::cm: {
            const auto& v = static_cast<const AC::Operator_cm&>(op).Values();
            AC::CTMCache::BaseMatrix m;
            m.a = v[0], m.b = v[1], m.c = v[2], m.d = v[3], m.e = v[4], m.f = v[5];
            // The new matrix is the left factor, so it acts before those already in force: after a
            // translation by 10 20, a scale by 2 takes the point 1 1 to 2 2 and then to 12 22.
            ctm = m.Times(ctm);
            break;
        }
        default:
            break;
        }
    }
    drawing->ctm.SetFromMatrix(ctm);
}

// The operator goes in front of position, so passing End() appends it.
void Content::InsertOperator(Position position, OperatorPtr op)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Content::InsertOperator";
    if (!op) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    RequireWritable(fn);
    modified = true;
    const Position added = operators.insert(position, std::move(op));
    if ((*added)->AsDrawing()) CalcCTMCache(added);
    // Recorded after the insertion, unlike in the other two edits: the record needs the position
    // of the new node, which undo will empty.
    BackupOperator(added, Inserted);
}

// Keeps the node and exchanges the operator in it. The matrix at a node depends on the operators
// before it, which stay the same, so the cache of an old painting operator is carried over. The
// replay is needed only when the old operator did not paint.
void Content::ReplaceOperator(Position position, OperatorPtr op)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Content::ReplaceOperator";
    if (!op || position == operators.end()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    RequireWritable(fn);
    modified = true;
    std::optional<AC::CTMCache> oldCtm, oldText;
    bool oldTextInitialized = false;
    if (const AC::DrawingOperator* d = (*position)->AsDrawing()) {
        oldCtm = d->ctm;
        // Text state passes only from one text operator to another, and the flag travels with its
        // cache so that the two stay consistent.
        if (const auto* t = dynamic_cast<const AC::TextDrawingOperator*>(d)) {
            oldText = t->textCache;
            oldTextInitialized = t->textInitialized;
        }
    }
    // Must come before the assignment, because it clones the operator still in the node. It also
    // refuses a node holding an Operator_Null, so a deleted operator cannot be replaced.
    BackupOperator(position, Changed);
    *position = std::move(op);
    if (AC::DrawingOperator* d = (*position)->AsDrawing()) {
        if (oldCtm) d->ctm = *oldCtm;
        else CalcCTMCache(position);
        if (auto* t = dynamic_cast<AC::TextDrawingOperator*>(d); t && oldText) {
            t->textCache = *oldText;
            t->textInitialized = oldTextInitialized;
        }
    }
}

void Content::DeleteOperator(Position position)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Content::DeleteOperator";
    if (position == operators.end()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    RequireWritable(fn);
    modified = true;
    // Created before the record is made, so that a failed allocation leaves the list and the
    // history untouched.
    auto null = std::make_unique<AC::Operator_Null>();
    // Only a new record is sure to be at the back of the newest set. When 0 is returned there may
    // be no set at all, or the node's earlier record has been dealt with already.
    const bool recorded = BackupOperator(position, Deleted) != 0;
    if (recorded) {
        // The record keeps the operator itself, so that undo puts the very
        // object back where positions held elsewhere expect it.
        undoList.back().records.back().saved = std::move(*position);
    }
    *position = std::move(null);
}

// Keeps at most one record per node in a snapshot, enough to return to the state when it was
// taken. Two changes in a row keep the first saved operator. A change followed by a deletion
// becomes a deletion that still holds the original. An insertion followed by a deletion leaves no
// record, since undo has nothing to restore.
std::int32_t Content::BackupOperator(Position position, BackupType type)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Content::BackupOperator";
    if (position == operators.end()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    RequireWritable(fn);
    modified = true;
    const std::int32_t code = (*position)->GetType();
    if (code == AC::Code::Null || code == AC::Code::Undocumented) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (undoList.empty()) return 0;
    // With a core attached the core is told of the change and nothing is cleared here; without
    // one, this content drops its own redo steps.
    if (core) core->OnChange();
    else ClearRedo();
    BackupSet& set = undoList.back();
    for (auto it = set.records.begin(); it != set.records.end(); ++it) {
        if (it->position != position) continue;
        // A node deleted in this snapshot cannot change again, and a node that already has a
        // record cannot be newly inserted. Either case means that the list and the records
        // disagree.
        if (it->type == Deleted || type == Inserted) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        if (type == Changed) return 0;
        // Deleted after an earlier record in this snapshot.
        if (it->type == Changed) it->type = Deleted;
        else set.records.erase(it);
        return 0;
    }
    BackupRecord record{type, nullptr, position};
    // An insertion saves nothing. Otherwise a clone is needed, because the operator itself stays
    // in the list until the caller replaces it.
    if (type != Inserted) record.saved = AC::Operator::Clone(**position);
    set.records.push_back(std::move(record));
    return 1;
}

// Looks inside the sets, because a snapshot without edits leaves an empty one, so a step count
// above zero does not prove a change.
bool Content::HasRecordedChanges() const noexcept
{
    for (const BackupSet& s : undoList)
        if (!s.records.empty()) return true;
    for (const BackupSet& s : redoList)
        if (!s.records.empty()) return true;
    return false;
}

// Opens the set that BackupOperator fills from now on. With a limit of 3, the fourth snapshot
// drops the oldest set and 3 is returned again. A limit of zero or less turns snapshots off.
std::uint32_t Content::TakeSnapshot()
{
    if (maxUndo <= 0) return 0;
    redoList.clear();
    if (undoList.size() >= static_cast<std::size_t>(maxUndo)) undoList.pop_front();
    undoList.push_back(BackupSet{{}, modified});
    return static_cast<std::uint32_t>(undoList.size());
}

std::uint32_t Content::Undo(bool keepRedo)
{
    // Nothing to undo changes no operator and keeps the modified flag; the
    // step still counts: kept for redo, it is an empty step there, so that
    // this content redoes in step with the core's other snapshots.
    if (undoList.empty()) {
        if (keepRedo && maxUndo > 0) redoList.push_back(BackupSet{{}, modified});
        return 0;
    }
    BackupSet& set = undoList.back();
    // Takes the modified flag before it is overwritten below, so that redo can return to it.
    BackupSet redo{{}, modified};
    // A node appears at most once in a set, so the order of the records does not matter.
    for (BackupRecord& r : set.records) {
        OperatorPtr current = std::move(*r.position);
        switch (r.type) {
        case Inserted:
            *r.position = std::make_unique<AC::Operator_Null>();
            break;
        case Changed:
        case Deleted:
            *r.position = std::move(r.saved);
            break;
        }
        // Redoing a deletion only needs a fresh Operator_Null, so nothing is kept for it. The
        // other kinds pass on the operator just taken out of the node.
        if (keepRedo) redo.records.push_back(BackupRecord{r.type, r.type == Deleted ? nullptr : std::move(current), r.position});
    }
    modified = set.modified;
    undoList.pop_back();
    if (keepRedo) redoList.push_back(std::move(redo));
    return static_cast<std::uint32_t>(undoList.size());
}

std::uint32_t Content::Redo()
{
    // Nothing to redo changes no operator, but the step opens an empty
    // undo step, as any redo does: edits made next are recorded there and
    // undone with the core's snapshot.
    if (redoList.empty()) {
        if (maxUndo > 0) undoList.push_back(BackupSet{{}, modified});
        return 0;
    }
    BackupSet& set = redoList.back();
    BackupSet undo{{}, modified};
    // The reverse of Undo: insertions and changes get their saved operator back, and deletions
    // empty the node again.
    for (BackupRecord& r : set.records) {
        OperatorPtr current = std::move(*r.position);
        switch (r.type) {
        case Inserted:
        case Changed:
            *r.position = std::move(r.saved);
            break;
        case Deleted:
            *r.position = std::make_unique<AC::Operator_Null>();
            break;
        }
        undo.records.push_back(BackupRecord{r.type, r.type == Inserted ? nullptr : std::move(current), r.position});
    }
    modified = set.modified;
    redoList.pop_back();
    // This set is now the newest one, so edits made next are recorded in it together with the
    // redone ones.
    undoList.push_back(std::move(undo));
    return static_cast<std::uint32_t>(redoList.size());
}

void Content::ClearRedo() noexcept { redoList.clear(); }

void Content::ClearHistory() noexcept
{
    undoList.clear();
    redoList.clear();
}

void Content::WriteBack()
{
    // Tested before detached, so a detached content with nothing to write returns without an
    // error.
    if (!modified || readOnly) return;
    if (detached) CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Varn::DAL::Content::WriteBack", L"document closed");
    const std::int32_t version = owner.GetFormat().versionCode;
    // Encoded apart first: a failure leaves the stream as it was.
    std::string bytes = AC::WriteEditedContent(operators, version);
    if (page) {
        // The stream and the date are both ready before the document or the page is touched.
        auto stream = SwapablePtr<ADP::Stream>::Make(std::make_unique<ADP::Stream>());
        stream->SetData(std::move(bytes));
        SwapablePtr<ADP::Date> stamp = Date::Now().ToADP();
        owner.AddNewObject(stream);
        page.SetModified();
        // The whole list is in the new stream: an array of streams gives
        // way to it, as a single stream does.
        ADP::Dictionary_Page& p = *page;
        p.contents = stream;
        p.lastModified = stamp;
    } else {
        form.SetModified();
        ADP::Memory::AutoLockPtr pin(form);
        form->SetData(std::move(bytes));
    }
    // Cleared last, so an error in a step above leaves it set and a later call tries again.
    modified = false;
}

}  // namespace Corvane::Varn::DAL

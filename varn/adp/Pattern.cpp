/*
 * Reads, checks and writes tiling and shading patterns. Accepts looks only at the raw object,
 * without a document to resolve references, so the constructors test PatternType again and may
 * reject what Accepts let through. Faulty geometry raises nothing on reading; GetBBox, GetMatrix
 * and IsUsable report it later from the members. The tiling constructor does not run CheckNesting,
 * which is a separate call because it opens the resources of nested cells.
 */
#include "varn/adp/Pattern.h"

#include <algorithm>
#include <set>
#include <utility>

#include "varn/Errors.h"
#include "varn/adp/LeadingEntries.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace {

// Whether the dictionary's PatternType is absent or the number given.
bool PatternTypeAbsentOr(const COS::Object& o, std::string_view type) noexcept
{
    const COS::ObjectPtr t = o.GetDictionary().Get("PatternType");
    // A reference passes, since it cannot be followed here; CheckPatternType judges its target. A
    // direct number is compared as text, not by value.
    return !t || (t->IsNumber() && t->Text() == type) || t->IsReference();
}

// The Type check and the PatternType every pattern must carry.
void CheckPatternType(Document& doc, const COS::ObjectPtr& object, std::int64_t expected, const char* fn)
{
    CheckDictionaryType(doc, object, "Pattern", true, true);
    const COS::ObjectPtr value = object->GetDictionary().Get("PatternType");
    std::int64_t type = 0;
    // Unlike Accepts, this takes no absent PatternType: a stream without one is accepted there and
    // raises here.
    if (!value || !GetInteger(true, value, doc, type) || type != expected)
        CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"PatternType");
}

// The caller passes presence separately because an empty vector alone does not tell an absent
// Matrix from a malformed one. Absent gives the identity; a Matrix of four numbers gives false and
// leaves out as it was.
bool PatternMatrixOf(const std::vector<double>& matrix, bool present, std::array<double, 6>& out)
{
    if (!present) {
        out = {1, 0, 0, 1, 0, 0};
        return true;
    }
    if (matrix.size() != 6) return false;
    std::copy(matrix.begin(), matrix.end(), out.begin());
    return true;
}

// The handles a pattern cell's resources lead on through: its tiling
// patterns and forms, as (identity, their resources).
using NestedCell = std::pair<const void*, Memory::SwapablePtr<Dictionary_Resource>>;

std::vector<NestedCell> CellsOf(const Memory::SwapablePtr<Dictionary_Resource>& resources)
{
    std::vector<NestedCell> out;
    if (!resources) return out;
    std::vector<Memory::SwapablePtr<Stream_Pattern_Type1>> patterns;
    std::vector<Memory::SwapablePtr<Stream_XObject_Form>> forms;
    try {
        // Both maps are fetched before either is walked, so if one fails to load, neither
        // contributes cells.
        const Memory::SwapablePtr<Dictionary_Resource::PatternMap> p = resources->pattern;
        const Memory::SwapablePtr<Dictionary_Resource::XObjectMap> x = resources->xObject;
        if (p)
            for (const auto& [key, h] : p->entries1) patterns.push_back(h);
        if (x)
            for (const auto& [key, h] : x->entries3) forms.push_back(h);
    } catch (const Bast::Errors&) {
        // Resources that cannot be read lead nowhere.
    }
    // Each handle is opened in its own try, so one broken cell does not hide the others. The pair
    // is added only once both its parts are obtained.
    const auto add = [&](const auto& h) {
        if (!h) return;
        try {
            out.emplace_back(h.GetRep(), h->resources);
        } catch (const Bast::Errors&) {
            // Fails when used.
        }
    };
    for (const auto& h : patterns) add(h);
    for (const auto& h : forms) add(h);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- tiling

bool Stream_Pattern_Type1::Accepts(const COS::Object& o, bool) noexcept
{
    return o.IsStream() && Detail::NameAbsentOr(o, "Type", {"Pattern"}) && PatternTypeAbsentOr(o, "1");
}

Stream_Pattern_Type1::Stream_Pattern_Type1(Document& doc, const COS::ObjectPtr& object) : TypedStream(doc, object)
{
    static constexpr const char* fn = "Corvane::Varn::ADP::Stream_Pattern_Type1::Stream_Pattern_Type1";
    CheckPatternType(doc, object, 1, fn);
    ReadKeys(doc);
    // Value tells whether the key is there; the member alone could hold a default.
    if (!Value("PaintType") || (paintType != 1 && paintType != 2)) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"PaintType");
    if (!Value("TilingType") || tilingType < 1 || tilingType > 3) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"TilingType");
    for (const char* key : {"BBox", "XStep", "YStep", "Resources"})
        if (!Value(key)) CORVANE_THROW(ERR_PDF_SYNTAX, fn, Bast::ToWStr(std::string(key)));
}

void Stream_Pattern_Type1::SaveRules(COS::Dictionary& dict) const
{
    if (!GetSource())
        PutEntriesFirst(dict, {{"Type", COS::NewName("Pattern")}, {"PatternType", COS::NewObject(std::int64_t{1})}});
}

bool Stream_Pattern_Type1::GetBBox(std::array<double, 4>& out) const
{
    if (bbox.size() != 4) return false;
    // Opposite corners may come in either order: [100 50 0 0] gives {0, 0, 100, 50}.
    out = {std::min(bbox[0], bbox[2]), std::min(bbox[1], bbox[3]), std::max(bbox[0], bbox[2]),
           std::max(bbox[1], bbox[3])};
    return true;
}

bool Stream_Pattern_Type1::GetMatrix(std::array<double, 6>& out) const
{
    return PatternMatrixOf(matrix, Value("Matrix") != nullptr, out);
}

bool Stream_Pattern_Type1::IsUsable() const
{
    std::array<double, 4> box{};
    std::array<double, 6> m{};
    // GetBBox must run before box is compared, as it fills it. Negative steps pass; a box without
    // width or height, such as [0 0 0 10], does not.
    return xStep != 0 && yStep != 0 && GetBBox(box) && box[0] < box[2] && box[1] < box[3] && GetMatrix(m);
}

void Stream_Pattern_Type1::CheckNesting() const
{
    static constexpr const char* fn = "Corvane::Varn::ADP::Stream_Pattern_Type1::CheckNesting";
    // Depth first, keeping the chain of cells above; a cell explored to the
    // end is not explored again, so shared cells cost once.
    struct Frame {
        const void* identity;
        std::vector<NestedCell> cells;
        std::size_t next = 0;
    };
    std::set<const void*> done;
    std::vector<Frame> chain;
    chain.push_back({this, CellsOf(resources)});
    while (!chain.empty()) {
        // This reference dies when push_back below grows the chain, so the cell is copied out and
        // next advanced beforehand; nothing may use top after the push.
        Frame& top = chain.back();
        if (top.next >= top.cells.size()) {
            done.insert(top.identity);
            chain.pop_back();
            continue;
        }
        const NestedCell cell = top.cells[top.next++];
        // Only cells still open count as a cycle. If A draws B and B draws A, the chain is A, B
        // when A turns up again, and this raises. If A names B twice, B is already done the second
        // time and is skipped.
        if (std::any_of(chain.begin(), chain.end(), [&](const Frame& f) { return f.identity == cell.first; }))
            CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"cycle");
        if (done.count(cell.first) != 0) continue;
        // The chain includes the starting pattern: with a kMaxDepth of 16, it and 15 cells nested
        // below it pass, and one more raises.
        if (chain.size() >= static_cast<std::size_t>(kMaxDepth)) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"depth");
        chain.push_back({cell.first, CellsOf(cell.second)});
    }
}

// ---------------------------------------------------------------- shading

bool Dictionary_Pattern_Type2::Accepts(const COS::Object& o, bool) noexcept
{
    return o.IsDictionary() && Detail::NameAbsentOr(o, "Type", {"Pattern"}) && PatternTypeAbsentOr(o, "2");
}

Dictionary_Pattern_Type2::Dictionary_Pattern_Type2(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    static constexpr const char* fn = "Corvane::Varn::ADP::Dictionary_Pattern_Type2::Dictionary_Pattern_Type2";
    CheckPatternType(doc, object, 2, fn);
    ReadKeys(doc);
    // The shading is checked at once: a reference to anything but a
    // shading leaves the member empty (the value stays as read).
    if (const COS::ObjectPtr v = Value("Shading"); v && v->IsReference()) {
        // An unresolved reference and a target that Shading does not accept are treated alike,
        // without raising. A direct value skips this step.
        const COS::ObjectPtr found = ResolveReference(false, v, doc);
        if (!found || !Shading::Accepts(*found, false)) ForgetMember(keys, this, &shading);
    }
}

void Dictionary_Pattern_Type2::SaveRules(COS::Dictionary& dict) const
{
    // Only a pattern with no source object gets these entries; one that was read keeps its own.
    if (!GetSource())
        PutEntriesFirst(dict, {{"Type", COS::NewName("Pattern")}, {"PatternType", COS::NewObject(std::int64_t{2})}});
}

bool Dictionary_Pattern_Type2::GetMatrix(std::array<double, 6>& out) const
{
    return PatternMatrixOf(matrix, Value("Matrix") != nullptr, out);
}

}  // namespace Corvane::Varn::ADP

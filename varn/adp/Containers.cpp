/*
 * Supplies the non-template half of the typed containers: readable type names, the common first
 * step of each Fill, and the bookkeeping of values that no handle took. Array fills and saves hand
 * their present layout to Place, which matches it against the one stored by the last Set to find
 * the kept value for each empty slot. Dictionary fills call Forget for keys a handle took, then
 * Keep for refused entries; saves call WriteMissing once the maps are written.
 */
#include "varn/adp/Containers.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "varn/Errors.h"
#include "varn/adp/Library.h"

namespace Corvane::Varn::ADP::Detail {

namespace {

// The colon counts as a name character, so a qualified name such as std::string is scanned and
// compared as one word.
bool IsIdentifierStart(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool IsIdentifierChar(char c) noexcept { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Words that start a template argument without naming a class.
bool IsBuiltinWord(std::string_view word) noexcept
{
    static constexpr std::string_view builtins[] = {
        "bool",  "char",    "char8_t", "char16_t", "char32_t", "wchar_t", "short",    "int",  "long",
        "float", "double",  "void",    "signed",   "unsigned", "const",   "volatile", "decltype",
    };
    return std::find(std::begin(builtins), std::end(builtins), word) != std::end(builtins);
}

}  // namespace

// One pass over the name: "A<B<C>, int>" becomes "A<class B<class C>,int>", and both "A<B<C>>" and
// "A<B<C> >" become "A<class B<class C> >".
std::string ToQualifiedForm(std::string_view demangled)
{
    std::string out;
    out.reserve(demangled.size() + 32);
    std::size_t i = 0;
    while (i < demangled.size()) {
        const char c = demangled[i];
        if (c == '<' || c == ',') {
            out += c;
            ++i;
            while (i < demangled.size() && demangled[i] == ' ') ++i;
            std::size_t end = i;
            while (end < demangled.size() && IsIdentifierChar(demangled[end])) ++end;
            // The word is only looked at here; i still points to its start, so the last branch
            // copies it. A number argument gets no prefix, since a digit cannot start a name.
            if (end > i && IsIdentifierStart(demangled[i]) && !IsBuiltinWord(demangled.substr(i, end - i)))
                out += "class ";
        } else if (c == '>') {
            if (!out.empty() && out.back() == '>') out += ' ';
            out += c;
            ++i;
        } else if (c == ' ' && i + 1 < demangled.size() && demangled[i + 1] == '>') {
            ++i;  // the space is put back where two brackets meet
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string QualifiedTypeName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If it
    // fails, the raw type name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return ToQualifiedForm(status == 0 && name ? std::string_view(name.get()) : std::string_view(type.name()));
}

COS::ObjectPtr ResolveFillValue(Document& doc, bool strict, const COS::ObjectPtr& value, bool wantArray,
                                const char* function)
{
    // An absent value is no error, even when strict.
    if (!value) return {};
    COS::ObjectPtr object = ResolveReference(strict, value, doc);
    if (!object) return {};
    if (wantArray ? object->IsArray() : object->IsDictionary()) return object;
    if (strict) CORVANE_THROW(ERR_PDF_SYNTAX, function, Bast::ToWStr(COS::GetKindName(object->GetKind())));
    return {};
}

void KeptElements::Set(std::vector<const void*> current, std::vector<COS::ObjectPtr> kept,
                       std::vector<Memory::RefPtr> shared)
{
    // Place reads values with indices of layout, so both must be equally long. The check comes
    // before any member changes.
    if (kept.size() != current.size()) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::Detail::KeptElements::Set");
    layout = std::move(current);
    values = std::move(kept);
    holds = std::move(shared);
}

std::vector<COS::ObjectPtr> KeptElements::Place(const std::vector<const void*>& current) const
{
    std::vector<COS::ObjectPtr> out(current.size());
    if (layout.empty()) return out;
    // Where each identity first stood in the layout.
    std::unordered_map<const void*, std::size_t> at;
    at.reserve(layout.size());
    for (std::size_t i = 0; i < layout.size(); ++i)
        if (layout[i]) at.emplace(layout[i], i);

    // The slots between two handles found in both, in the same order (or the
    // ends), form a gap of each; its empty slots take the layout gap's values
    // in order when both gaps hold as many empty slots, else slot by slot when
    // both gaps are as long (an empty slot was given a handle), else none.
    // Handles out of order count as new; the gaps do not overlap, so this is
    // linear.
    const auto placeGap = [&](std::size_t curFrom, std::size_t curTo, std::size_t layFrom, std::size_t layTo) {
        std::size_t curEmpty = 0, layEmpty = 0;
        for (std::size_t k = curFrom; k < curTo; ++k) curEmpty += current[k] ? 0 : 1;
        for (std::size_t k = layFrom; k < layTo; ++k) layEmpty += layout[k] ? 0 : 1;
        // With B erased from [A, x, B, y], where x and y are kept values, the slots [A, empty,
        // empty] get x and y. Equal counts also keep the unchecked search for the next empty
        // layout slot inside the gap.
        if (curEmpty == layEmpty) {
            std::size_t k = layFrom;
            for (std::size_t c = curFrom; c < curTo; ++c) {
                if (current[c]) continue;
                while (layout[k]) ++k;
                out[c] = values[k++];
            }
        } else if (curTo - curFrom == layTo - layFrom) {
            for (std::size_t c = curFrom, k = layFrom; c < curTo; ++c, ++k)
                if (!current[c] && !layout[k]) out[c] = values[k];
        }
    };
    std::size_t curFrom = 0, layFrom = 0;
    // The extra round at current.size() closes the last gap, with p at the layout's end.
    for (std::size_t i = 0; i <= current.size(); ++i) {
        std::size_t p = layout.size();
        if (i < current.size()) {
            if (!current[i]) continue;
            const auto it = at.find(current[i]);
            // A second occurrence of a handle already matched also lands here, because layFrom has
            // moved past its index.
            if (it == at.end() || it->second < layFrom) continue;  // new here: part of the gap
            p = it->second;
        }
        placeGap(curFrom, i, layFrom, p);
        curFrom = i + 1;
        layFrom = p + 1;
    }
    return out;
}

COS::ObjectPtr CopyValue(const COS::ObjectPtr& value) { return value ? COS::NewObject(*value) : COS::ObjectPtr(); }

// The maps are not touched: if one still holds the key, the kept value stays unwritten until that
// handle is removed.
void KeptEntries::Keep(const std::string& key, const COS::ObjectPtr& value)
{
    if (!entries) entries = COS::NewDictionary();
    entries->GetDictionary().Set(key, value);
}

// Without this, a value kept by an earlier Fill would reappear on saving after the user erased the
// newer handle.
void KeptEntries::Forget(const std::string& key) noexcept
{
    if (entries) entries->GetDictionary().Remove(key);
}

bool KeptEntries::Has(std::string_view key) const
{
    if (!entries) return false;
    const COS::ObjectPtr value = entries->GetDictionary().Get(key);
    return value && !value->IsNull();
}

void KeptEntries::AddKeys(std::set<std::string>& out) const
{
    if (!entries) return;
    for (const COS::DictionaryEntry& e : entries->GetDictionary())
        if (e.value && !e.value->IsNull()) out.insert(e.key);
}

// The maps must already be in out, or kept values would take their keys. Unlike Has and AddKeys,
// this does not filter out null values.
void KeptEntries::WriteMissing(COS::Dictionary& out) const
{
    if (!entries) return;
    for (const COS::DictionaryEntry& e : entries->GetDictionary()) {
        if (!out.Get(e.key)) out.Set(e.key, CopyValue(e.value));
    }
}

}  // namespace Corvane::Varn::ADP::Detail

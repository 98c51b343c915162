#include "varn/adp/Containers.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "varn/Errors.h"
#include "varn/adp/Library.h"

namespace Corvane::Varn::ADP::Detail {

namespace {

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
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return ToQualifiedForm(status == 0 && name ? std::string_view(name.get()) : std::string_view(type.name()));
}

COS::ObjectPtr ResolveFillValue(Document& doc, bool strict, const COS::ObjectPtr& value, bool wantArray,
                                const char* function)
{
    if (!value) return {};
    COS::ObjectPtr object = ResolveReference(strict, value, doc);
    if (!object) return {};
    if (wantArray ? object->IsArray() : object->IsDictionary()) return object;
    if (strict) CORVANE_THROW(ERR_PDF_SYNTAX, function, Bast::ToWStr(COS::GetKindName(object->GetKind())));
    return {};
}

COS::ObjectPtr KeptElements::At(std::size_t index) const
{
    const auto it = std::lower_bound(values.begin(), values.end(), index,
                                     [](const auto& entry, std::size_t i) { return entry.first < i; });
    return it != values.end() && it->first == index ? it->second : COS::ObjectPtr();
}

COS::ObjectPtr CopyValue(const COS::ObjectPtr& value) { return value ? COS::NewObject(*value) : COS::ObjectPtr(); }

void KeptEntries::Keep(const std::string& key, const COS::ObjectPtr& value)
{
    if (!entries) entries = COS::NewDictionary();
    entries->GetDictionary().Set(key, value);
}

void KeptEntries::Forget(const std::string& key) noexcept
{
    if (entries) entries->GetDictionary().Remove(key);
}

void KeptEntries::WriteMissing(COS::Dictionary& out) const
{
    if (!entries) return;
    for (const COS::DictionaryEntry& e : entries->GetDictionary()) {
        if (!out.Get(e.key)) out.Set(e.key, CopyValue(e.value));
    }
}

}  // namespace Corvane::Varn::ADP::Detail

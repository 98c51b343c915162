/*
 * Converts COS values to C++ values and back. The typed Get functions first pass through Accept,
 * which swaps a reference for its target and checks the kind; the array forms then run each
 * element through the matching scalar function, so elements may be references as well. raise
 * travels down through these calls, so one flag decides whether a wrong kind throws or returns
 * false. The Make functions build the opposite way, and GetDictionaryType chooses a class from a
 * dictionary's keys.
 */
#include "varn/adp/Accessors.h"

#include <utility>

#include "varn/adp/Library.h"
#include "varn/cos/TextString.h"

namespace Corvane::Varn::ADP {

namespace {

using Kind = COS::Object::Kind;

std::wstring KindText(const COS::ObjectPtr& value)
{
    return value ? Bast::ToWStr(COS::GetKindName(value->GetKind())) : std::wstring(L"(none)");
}

// A wrong kind: raises with raise set, else reports failure.
bool WrongKind(bool raise, const char* function, const COS::ObjectPtr& value)
{
    // The throw leaves the function, so false is returned only with raise clear, and callers can
    // return this result directly.
    if (raise) CORVANE_THROW(ERR_PDF_SYNTAX, function, KindText(value));
    return false;
}

// Resolves value and checks its kind; the common head of every accessor.
bool Accept(bool raise, COS::ObjectPtr& value, ObjectResolver& doc, Kind kind, const char* function)
{
    // value is the caller's own variable, so after success the caller reads the resolved object
    // and not the reference.
    if (value && value->IsReference()) {
        // Nothing comes back only with raise clear.
        value = ResolveReference(raise, std::move(value), doc);
        if (!value) return false;
    }
    // An absent entry arrives as a null pointer and counts as a wrong kind, reported as "(none)".
    if (!value || !value->Is(kind)) return WrongKind(raise, function, value);
    return true;
}

// The shared body of the vector forms.
template <class T, class Element>
bool GetVector(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::vector<T>& out, const char* function,
               Element element)
{
    // Cleared before the kind is checked, so a refused value leaves out empty and not with old
    // contents.
    out.clear();
    if (!Accept(raise, value, doc, Kind::Array, function)) return false;
    const COS::Array& array = value->GetArray();
    out.reserve(array.Count());
    for (const COS::ObjectPtr& item : array) {
        T converted{};
        // The element function takes its own copy of the pointer, so resolving a reference leaves
        // the array unchanged. [1 2 (x)] read as doubles stops here with 1.0 and 2.0 in out; with
        // raise set, the record names the scalar function.
        if (!element(raise, item, doc, converted)) return false;
        out.push_back(std::move(converted));
    }
    return true;
}

// The shared body of the span forms.
template <class T, class Element>
bool GetFixed(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::span<T> out, const char* function,
              Element element)
{
    if (!Accept(raise, value, doc, Kind::Array, function)) return false;
    const COS::Array& array = value->GetArray();
    // A wrong count is reported with the array's kind name as data, not with the two counts.
    if (array.Count() != out.size()) return WrongKind(raise, function, value);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // A local keeps std::span<bool> and the other element types alike.
        T converted{};
        if (!element(raise, array.Get(i), doc, converted)) return false;
        out[i] = std::move(converted);
    }
    return true;
}

COS::ObjectPtr ArrayOf(const std::vector<std::string>& values, bool names)
{
    // names chooses names over strings for the elements. An empty vector gives an empty array
    // here; leaving the object out is up to the callers.
    COS::ObjectPtr array = COS::NewArray();
    array->GetArray().Reserve(values.size());
    for (const std::string& v : values) array->GetArray().PushBack(COS::NewObject(v, names));
    return array;
}

}  // namespace

// ---------------------------------------------------------------- scalars

bool GetBoolean(bool raise, COS::ObjectPtr value, ObjectResolver& doc, bool& out)
{
    if (!Accept(raise, value, doc, Kind::Boolean, "Corvane::Varn::ADP::GetBoolean")) return false;
    out = value->ToBoolean();
    return true;
}

template <AccessorInteger T>
bool GetInteger(bool raise, COS::ObjectPtr value, ObjectResolver& doc, T& out)
{
    static const char* const fn = "Corvane::Varn::ADP::GetInteger";
    if (!Accept(raise, value, doc, Kind::Number, fn)) return false;
    const std::int64_t v = value->ToInt();
    // std::in_range compares the true values: -1 for std::uint32_t and 300 for std::uint8_t are
    // refused, where a bare cast would give 4294967295 and 44.
    if (!std::in_range<T>(v)) {
        if (raise) CORVANE_THROW(ERR_OUT_OF_RANGE, fn, Bast::ToWStr(static_cast<long long>(v)));
        return false;
    }
    out = static_cast<T>(v);
    return true;
}

// The template body is visible only in this source, so each type that AccessorInteger admits needs
// its instantiation here and one for GetArrayOfIntegerT1; without them a caller fails to link.
template bool GetInteger<std::int64_t>(bool, COS::ObjectPtr, ObjectResolver&, std::int64_t&);
template bool GetInteger<std::int32_t>(bool, COS::ObjectPtr, ObjectResolver&, std::int32_t&);
template bool GetInteger<std::uint64_t>(bool, COS::ObjectPtr, ObjectResolver&, std::uint64_t&);
template bool GetInteger<std::uint32_t>(bool, COS::ObjectPtr, ObjectResolver&, std::uint32_t&);
template bool GetInteger<std::uint8_t>(bool, COS::ObjectPtr, ObjectResolver&, std::uint8_t&);

bool GetDouble(bool raise, COS::ObjectPtr value, ObjectResolver& doc, double& out)
{
    if (!Accept(raise, value, doc, Kind::Number, "Corvane::Varn::ADP::GetDouble")) return false;
    out = value->ToDouble();
    return true;
}

bool GetString(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::string& out)
{
    if (!Accept(raise, value, doc, Kind::String, "Corvane::Varn::ADP::GetString")) return false;
    out = value->Text();
    return true;
}

bool GetName(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::string& out)
{
    // Strings and names are separate kinds though both are read with Text(): (Foo) is refused
    // here, and /Foo in GetString.
    if (!Accept(raise, value, doc, Kind::Name, "Corvane::Varn::ADP::GetName")) return false;
    out = value->Text();
    return true;
}

bool GetTextString(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::wstring& out)
{
    static const char* const fn = "Corvane::Varn::ADP::GetTextString";
    if (!Accept(raise, value, doc, Kind::String, fn)) return false;
    // Decoding goes into a local, so out is untouched if it fails or raises.
    std::wstring text;
    // Strict decoding is what raises; without raise it reports failure.
    if (!COS::TextStringDecode(text, value->Text(), raise)) return false;
    out = std::move(text);
    return true;
}

// ---------------------------------------------------------------- arrays

bool GetArrayOfString(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::vector<std::string>& out)
{
    return GetVector(raise, std::move(value), doc, out, "Corvane::Varn::ADP::GetArrayOfString", GetString);
}

bool GetArrayOfString(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::span<std::string> out)
{
    return GetFixed(raise, std::move(value), doc, out, "Corvane::Varn::ADP::GetArrayOfString", GetString);
}

bool GetArrayOfName(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::vector<std::string>& out)
{
    return GetVector(raise, std::move(value), doc, out, "Corvane::Varn::ADP::GetArrayOfName", GetName);
}

bool GetArrayOfBoolean(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::span<bool> out)
{
    return GetFixed(raise, std::move(value), doc, out, "Corvane::Varn::ADP::GetArrayOfBoolean", GetBoolean);
}

template <AccessorInteger T>
bool GetArrayOfIntegerT1(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::vector<T>& out)
{
    // T must be spelled out, because Element cannot be deduced from the bare name of a template.
    return GetVector(raise, std::move(value), doc, out, "Corvane::Varn::ADP::GetArrayOfIntegerT1", GetInteger<T>);
}

template bool GetArrayOfIntegerT1<std::int64_t>(bool, COS::ObjectPtr, ObjectResolver&, std::vector<std::int64_t>&);
template bool GetArrayOfIntegerT1<std::int32_t>(bool, COS::ObjectPtr, ObjectResolver&, std::vector<std::int32_t>&);
template bool GetArrayOfIntegerT1<std::uint64_t>(bool, COS::ObjectPtr, ObjectResolver&, std::vector<std::uint64_t>&);
template bool GetArrayOfIntegerT1<std::uint32_t>(bool, COS::ObjectPtr, ObjectResolver&, std::vector<std::uint32_t>&);
template bool GetArrayOfIntegerT1<std::uint8_t>(bool, COS::ObjectPtr, ObjectResolver&, std::vector<std::uint8_t>&);

bool GetArrayOfDoubleT1(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::vector<double>& out)
{
    return GetVector(raise, std::move(value), doc, out, "Corvane::Varn::ADP::GetArrayOfDoubleT1", GetDouble);
}

bool GetArrayOfDoubleT2(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::span<double> out)
{
    // Zeroed before any check: a wrong count leaves all zeros, and [1 2 /x 4] read into four
    // places leaves 1, 2, 0, 0.
    for (double& d : out) d = 0.0;
    return GetFixed(raise, std::move(value), doc, out, "Corvane::Varn::ADP::GetArrayOfDoubleT2", GetDouble);
}

// ---------------------------------------------------------------- classes

DictionaryType GetDictionaryType(const COS::ObjectPtr& dict, ObjectResolver& doc, int question)
{
    static const char* const fn = "Corvane::Varn::ADP::GetDictionaryType";
    if (!dict || !(dict->IsDictionary() || dict->IsStream())) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const COS::Dictionary& d = dict->GetDictionary();
    if (question == kAskAnnotationOrField) {
        const COS::ObjectPtr subtype = ResolveReference(true, d.Get("Subtype"), doc);
        return !subtype || subtype->Text() == "Widget" ? DictionaryType::FormField : DictionaryType::Annotation;
    }
    if (question != kAskPageTreeNodeOrPage) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(question));

    const COS::ObjectPtr type = ResolveReference(true, d.Get("Type"), doc);
    if (!type) {
        // Without Type the keys tell: Kids marks a node, Contents or a
        // MediaBox without Kids a page.
        if (d.Get("Kids")) return DictionaryType::PageTreeNode;
        return d.Get("Contents") || d.Get("MediaBox") ? DictionaryType::Page : DictionaryType::None;
    }
    if (type->Text() == "Page") {
        // Kids outweighs Type here, but only as a direct, non-empty array: an empty array or a
        // reference to an array still gives Page, since Kids is not resolved.
        const COS::ObjectPtr kids = d.Get("Kids");
        return kids && kids->IsArray() && !kids->GetArray().Empty() ? DictionaryType::PageTreeNode
                                                                    : DictionaryType::Page;
    }
    // Contents outweighs Type in turn: a "Pages" dictionary that has it counts as a page.
    if (type->Text() == "Pages") return d.Get("Contents") ? DictionaryType::Page : DictionaryType::PageTreeNode;
    // Another Type, such as "Catalog", gives None even with Kids present, since the keys decide
    // alone only when Type is absent.
    return DictionaryType::None;
}

// ---------------------------------------------------------------- builders

void MakeBoolean(COS::ObjectPtr& out, bool value) { out = COS::NewObject(value); }
void MakeDouble(COS::ObjectPtr& out, double value) { out = COS::NewObject(value); }
void MakeString(COS::ObjectPtr& out, std::string bytes) { out = COS::NewString(std::move(bytes)); }
void MakeName(COS::ObjectPtr& out, std::string bytes) { out = COS::NewName(std::move(bytes)); }
// This is an object of kind null, unlike the empty pointer that the vector builders leave for an
// empty vector.
void MakeNull(COS::ObjectPtr& out) { out = COS::NewNull(); }
void MakeTextString(COS::ObjectPtr& out, const std::wstring& text)
{
    out = COS::NewString(COS::TextStringEncode(text));
}

void MakeArrayOfString(COS::ObjectPtr& out, const std::vector<std::string>& values)
{
    // Tested before ArrayOf, which would make an empty array; out lets go of any earlier object.
    if (values.empty()) {
        out.reset();
        return;
    }
    out = ArrayOf(values, false);
}

void MakeArrayOfString(COS::ObjectPtr& out, std::span<const std::string, 2> values)
{
    // The braces copy the pair into a temporary vector. There is no empty case, so two empty
    // strings still make an array of two.
    out = ArrayOf({values[0], values[1]}, false);
}

void MakeArrayOfName(COS::ObjectPtr& out, const std::vector<std::string>& values)
{
    if (values.empty()) {
        out.reset();
        return;
    }
    out = ArrayOf(values, true);
}

void MakeArrayOfDouble(COS::ObjectPtr& out, const std::vector<double>& values)
{
    if (values.empty()) {
        out.reset();
        return;
    }
    // The explicit span picks the other overload; passing values itself would call this function
    // again without end.
    MakeArrayOfDouble(out, std::span<const double>(values));
}

void MakeArrayOfDouble(COS::ObjectPtr& out, std::span<const double> values)
{
    COS::ObjectPtr array = COS::NewArray();
    array->GetArray().Reserve(values.size());
    for (double v : values) array->GetArray().PushBack(COS::NewObject(v));
    // out is replaced only once the array is complete, so a refused value, such as a NaN, leaves
    // it as it was.
    out = std::move(array);
}

void MakeArrayOfBoolean(COS::ObjectPtr& out, std::span<const bool, 2> values)
{
    COS::ObjectPtr array = COS::NewArray();
    array->GetArray().PushBack(COS::NewObject(values[0]));
    array->GetArray().PushBack(COS::NewObject(values[1]));
    out = std::move(array);
}

}  // namespace Corvane::Varn::ADP

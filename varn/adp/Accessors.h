#pragma once
// Conversions between COS values and the members of typed objects.
//
// A typed object's constructor looks a key up in its COS dictionary and hands
// the entry to a Get accessor; its write-back builds COS values with the Make
// builders. Every Get accessor takes
//   raise  true: a wrong kind, or a reference that cannot be read, raises;
//          false: the accessor returns false instead,
//   value  the entry (a reference is resolved through doc),
//   doc    the document the entry belongs to,
//   output written only on success (the array forms: see there),
// and returns true when the output holds the converted value. A conversion
// error of the COS object itself (a malformed number) raises whatever raise
// says. A wrong kind raises ERR_PDF_SYNTAX.

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varn/Errors.h"
#include "varn/adp/ObjectResolver.h"
#include "varn/cos/Object.h"

namespace Corvane::Varn::ADP {

// The member types the integer accessors and builders serve.
template <class T>
concept AccessorInteger = std::same_as<T, std::int64_t> || std::same_as<T, std::int32_t> ||
                          std::same_as<T, std::uint64_t> || std::same_as<T, std::uint32_t> ||
                          std::same_as<T, std::uint8_t>;

// ---------------------------------------------------------------- scalars

bool GetBoolean(bool raise, COS::ObjectPtr value, ObjectResolver& doc, bool& out);
// A number; a real is truncated toward zero. A value outside T's range is
// refused, never wrapped: ERR_OUT_OF_RANGE with raise, else false.
template <AccessorInteger T>
bool GetInteger(bool raise, COS::ObjectPtr value, ObjectResolver& doc, T& out);
bool GetDouble(bool raise, COS::ObjectPtr value, ObjectResolver& doc, double& out);
// The bytes of a string or a name.
bool GetString(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::string& out);
bool GetName(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::string& out);
// A string decoded as PDF text (COS::TextStringDecode). A string that is not
// valid text (odd-length UTF-16) counts as a wrong kind.
bool GetTextString(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::wstring& out);

// ---------------------------------------------------------------- arrays
// The vector forms empty the vector first; when an element fails they stop
// there, keeping the elements converted so far. The span forms require an
// array of exactly out.size() elements (another count is a wrong kind) and
// write element i to out[i]; they clear nothing first, except
// GetArrayOfDoubleT2, which sets every place to 0.0 first.

bool GetArrayOfString(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::vector<std::string>& out);
bool GetArrayOfString(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::span<std::string> out);
bool GetArrayOfName(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::vector<std::string>& out);
bool GetArrayOfBoolean(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::span<bool> out);
template <AccessorInteger T>
bool GetArrayOfIntegerT1(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::vector<T>& out);
bool GetArrayOfDoubleT1(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::vector<double>& out);
bool GetArrayOfDoubleT2(bool raise, COS::ObjectPtr value, ObjectResolver& doc, std::span<double> out);

// ---------------------------------------------------------------- classes

// Which typed class a dictionary belongs to where the object model must choose.
enum class DictionaryType : int {
    None = 0,
    Annotation = 1,    // an annotation other than a widget
    FormField = 2,     // a widget, or a dictionary without Subtype
    PageTreeNode = 3,
    Page = 4,
};
inline constexpr int kAskAnnotationOrField = 0;  // answered by Subtype
inline constexpr int kAskPageTreeNodeOrPage = 1;  // answered by Type, Kids and Contents
// Subtype and Type are resolved (an unreadable one raises) and compared by
// text whatever their kind; Kids, Contents and MediaBox are taken as they
// stand. Without Type, Kids makes a node, Contents or MediaBox a page.
// A dict that is not a dictionary or stream, or another question, raises
// ERR_WRONG_PARAM.
DictionaryType GetDictionaryType(const COS::ObjectPtr& dict, ObjectResolver& doc, int question);

// ---------------------------------------------------------------- builders
// Each sets out to a new object. Names with a zero byte and non-finite reals
// are refused with ERR_WRONG_PARAM.

void MakeBoolean(COS::ObjectPtr& out, bool value);
template <AccessorInteger T>
void MakeInteger(COS::ObjectPtr& out, T value)
{
    out = COS::NewObject(value);
}
void MakeDouble(COS::ObjectPtr& out, double value);
void MakeString(COS::ObjectPtr& out, std::string bytes);
void MakeName(COS::ObjectPtr& out, std::string bytes);
void MakeNull(COS::ObjectPtr& out);
// A string holding text as PDF text (COS::TextStringEncode).
void MakeTextString(COS::ObjectPtr& out, const std::wstring& text);

// The vector forms leave out empty for an empty vector.
void MakeArrayOfString(COS::ObjectPtr& out, const std::vector<std::string>& values);
void MakeArrayOfString(COS::ObjectPtr& out, std::span<const std::string, 2> values);
void MakeArrayOfName(COS::ObjectPtr& out, const std::vector<std::string>& values);
template <AccessorInteger T>
void MakeArrayOfInteger(COS::ObjectPtr& out, const std::vector<T>& values)
{
    if (values.empty()) {
        out.reset();
        return;
    }
    COS::ObjectPtr array = COS::NewArray();
    array->GetArray().Reserve(values.size());
    for (T v : values) array->GetArray().PushBack(COS::NewObject(v));
    out = std::move(array);
}
void MakeArrayOfDouble(COS::ObjectPtr& out, const std::vector<double>& values);
// Always an array, empty for an empty span.
void MakeArrayOfDouble(COS::ObjectPtr& out, std::span<const double> values);
void MakeArrayOfBoolean(COS::ObjectPtr& out, std::span<const bool, 2> values);

// ---------------------------------------------------------------- members

// What the write-back of a typed member needs of its handle (the object
// model's counted handle provides it):
//   static_cast<bool>(h)   true when the handle holds an object
//   h.IsIndirect()         the object has a valid identifier of its own
//   h.GetObjID()           that identifier
//   h->SaveSerialize(out)  writes the object's COS form into out (fills the
//                          fresh object out points to, or replaces it)
template <class H>
concept SerializableHandle = requires(const H& h, COS::ObjectPtr& out) {
    static_cast<bool>(h);
    { h.IsIndirect() } -> std::convertible_to<bool>;
    { h.GetObjID() } -> std::convertible_to<COS::ObjID>;
    h->SaveSerialize(out);
};

// The COS form of a member: null for an empty handle, a reference for an
// indirect object, else the object's own serialisation.
template <SerializableHandle H>
void SaveSerializeToObject(COS::ObjectPtr& out, const H& member)
{
    if (!static_cast<bool>(member)) {
        out = COS::NewNull();
        return;
    }
    if (member.IsIndirect()) {
        out = COS::NewObject(static_cast<COS::ObjID>(member.GetObjID()));
        return;
    }
    COS::ObjectPtr result = COS::NewObject();
    member->SaveSerialize(result);
    out = std::move(result);
}

// Stores the COS form of a non-empty member under key, replacing any value;
// an empty member leaves the dictionary as it is. A serialisation that
// yields nothing raises ERR_INCONSISTENCY rather than dropping the key.
template <SerializableHandle H>
void SaveSerializeToDictionary(COS::Dictionary& dict, std::string_view key, const H& member)
{
    if (!static_cast<bool>(member)) return;
    COS::ObjectPtr value;
    SaveSerializeToObject(value, member);
    if (!value) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::SaveSerializeToDictionary");
    dict.Set(key, std::move(value));
}

}  // namespace Corvane::Varn::ADP

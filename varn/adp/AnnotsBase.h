#pragma once
// What the annotation, form-field and signature classes share: their typed
// dictionary base and the class tests on names.

#include <initializer_list>
#include <string_view>

#include "varn/adp/Bases.h"

namespace Corvane::Varn::ADP {

namespace Detail {

// Whether a dictionary's key is absent or one of the names, given directly.
inline bool KeyAbsentOrNamed(const COS::Object& dict, std::string_view key,
                             std::initializer_list<std::string_view> names)
{
    const COS::ObjectPtr v = dict.GetDictionary().Get(key);
    if (!v) return true;
    for (const std::string_view n : names)
        if (v->IsName(n)) return true;
    return false;
}

}  // namespace Detail

// The base of the annotation, form-field and signature dictionaries.
template <class C>
class AnnotsDictionary : public TypedDictionary<C> {
protected:
    AnnotsDictionary() noexcept = default;
    AnnotsDictionary(Document& doc, const COS::ObjectPtr& object) : TypedDictionary<C>(doc, object) {}
};

}  // namespace Corvane::Varn::ADP

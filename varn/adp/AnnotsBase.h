#pragma once
// What the annotation, form-field and signature classes share: a typed
// dictionary whose keys may be held by several handle members, and the
// class tests on names.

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

// A typed dictionary some of whose keys are held by one handle member per
// class. A reference binds unread to every member whose class binds
// references unread, so after reading SortReference looks at the object it
// names once and clears the members whose class does not take it.
template <class C>
class AnnotsDictionary : public TypedDictionary<C> {
protected:
    AnnotsDictionary() noexcept = default;
    AnnotsDictionary(Document& doc, const COS::ObjectPtr& object) : TypedDictionary<C>(doc, object) {}

    template <class... T>
    void SortReference(Document& doc, std::string_view key, Memory::SwapablePtr<T>&... members)
    {
        const COS::ObjectPtr value = this->Value(key);
        if (!value || !value->IsReference()) return;
        COS::ObjectPtr found;
        const Bast::Errors errors = doc.PeekCOSObject(value, found);
        if (!errors.empty() || !found) return;
        C* self = static_cast<C*>(this);
        ((members && !T::Accepts(*found, false) ? this->ForgetMember(C::keys, self, &members) : void()), ...);
    }
};

}  // namespace Corvane::Varn::ADP

#pragma once
// Stand-ins for typed classes not built yet. A member whose class is still to
// come is bound to a placeholder of that class's name: it takes the object
// (a dictionary, or a stream for the stream form), keeps it as read, writes
// it back unchanged and walks nothing below it. The real class replaces the
// placeholder's declaration when it is built; members keep their type name.
//
//     class Dictionary_Outline final : public PlaceholderDictionary<Dictionary_Outline> {
//         using PlaceholderDictionary::PlaceholderDictionary;
//     };
//
// A placeholder whose class test decides which of several classes an entry
// becomes declares the Accepts (and reference policy) the real class will
// have.

#include <array>
#include <initializer_list>
#include <string_view>

#include "varn/adp/Bases.h"

namespace Corvane::Varn::ADP {

template <class Self>
class PlaceholderDictionary : public TypedDictionary<Self> {
public:
    PlaceholderDictionary() noexcept = default;
    PlaceholderDictionary(Document& doc, const COS::ObjectPtr& object) : TypedDictionary<Self>(doc, object) {}
    static constexpr std::array<KeyDef, 0> keys{};
};

template <class Self>
class PlaceholderStream : public StreamBase {
public:
    PlaceholderStream() noexcept = default;
    PlaceholderStream(Document& doc, const COS::ObjectPtr& object) : StreamBase(doc, object) {}
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsStream(); }
};

// A value of any kind (an array, a name) kept as read and written back as it
// is; Self gives the Accepts.
template <class Self>
class PlaceholderValue : public CommonProperties {
public:
    PlaceholderValue() noexcept : CommonProperties(kindValue) {}
    PlaceholderValue(Document&, const COS::ObjectPtr& object)
        : CommonProperties(kindValue, object), value(COS::NewObject(*object))
    {
    }
    void SaveSerialize(COS::ObjectPtr& out) const override
    {
        out = value ? COS::NewObject(*value) : COS::NewNull();
    }
    const COS::ObjectPtr& GetValue() const noexcept { return value; }
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;

private:
    COS::ObjectPtr value;  // a private copy
};

namespace Detail {

// Whether a dictionary's key is absent or one of the names given directly.
inline bool NameAbsentOr(const COS::Object& dict, std::string_view key, std::initializer_list<std::string_view> names)
{
    const COS::ObjectPtr v = dict.GetDictionary().Get(key);
    if (!v) return true;
    for (const std::string_view n : names)
        if (v->IsName(n)) return true;
    return false;
}
inline bool HasName(const COS::Object& dict, std::string_view key, std::string_view name)
{
    const COS::ObjectPtr v = dict.GetDictionary().Get(key);
    return v && v->IsName(name);
}

}  // namespace Detail

}  // namespace Corvane::Varn::ADP

// Multimedia (criteria, clips, renditions, movies), web capture and slide shows.
#include "varn/adp/Media.h"
#include "varn/adp/WebCapture.h"

// The navigation classes (outline, actions, destinations, trees, file
// specifications, page labels, threads, document information).
#include "varn/adp/NameTree.h"
// Optional content (groups, membership, properties).
#include "varn/adp/OptionalContent.h"
#include "varn/adp/Outline.h"

// Annotations, their appearances and borders, form fields and signatures.
#include "varn/adp/Appearance.h"
#include "varn/adp/Multimedia.h"
#include "varn/adp/Signature.h"
#include "varn/adp/Annotation.h"
#include "varn/adp/FormField.h"

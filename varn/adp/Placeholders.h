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

#include <array>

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

}  // namespace Corvane::Varn::ADP

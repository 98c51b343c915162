#pragma once
// Transparency group attributes (the Group of a page or form XObject) and
// soft-mask dictionaries (the SMask of a graphics state parameter
// dictionary; the name None there stays with the graphics state).

#include <cstdint>
#include <string>

#include "varn/adp/ColorSpace.h"
#include "varn/adp/Containers.h"
#include "varn/adp/Function.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class TypedWalk;
class Stream_XObject_Form;

namespace Names {
inline constexpr NameChoice groupSubtype[] = {{"Transparency", 1}};
inline constexpr NameChoice softMaskSubtype[] = {{"Alpha", 0}, {"Luminosity", 1}};
}  // namespace Names

// Only transparency groups exist: a group of another subtype is refused.
class Dictionary_GroupAttributes final : public TypedDictionary<Dictionary_GroupAttributes> {
public:
    using Self = Dictionary_GroupAttributes;
    enum Subtype : std::int32_t { None = 0, Transparency = 1 };

    // A new transparency group.
    Dictionary_GroupAttributes() { SetKeyDefaults(), s = Transparency; }
    // A Type other than Group raises ERR_PDF_SYNTAX (a missing one is
    // accepted); S missing, not a name or other than Transparency
    // ERR_PDF_SYNTAX.
    Dictionary_GroupAttributes(Document& doc, const COS::ObjectPtr& object);

    std::int32_t s;                       // Subtype
    Memory::SwapablePtr<ColorSpace> cs;   // a reference that leads to no colour space leaves it empty
    Memory::SwapablePtr<Boolean> i, k;    // absent: empty (the flags are then false)

    static constexpr KeyDef keys[] = {
        ChoiceKey<&Self::s, Names::groupSubtype>("S", required),
        Key<&Self::cs>("CS"),
        Key<&Self::i>("I"),
        Key<&Self::k>("K"),
    };

    bool IsIsolated() const { return i && i->value; }
    bool IsKnockout() const { return k && k->value; }

    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return o.IsDictionary() && Detail::NameAbsentOr(o, "Type", {"Group"});
    }

protected:
    void SaveRules(COS::Dictionary& dict) const override;
};

class Dictionary_SoftMask final : public TypedDictionary<Dictionary_SoftMask> {
public:
    using Self = Dictionary_SoftMask;
    using Numbers = Array<Memory::SwapablePtr<Number>>;
    enum Subtype : std::int32_t { Alpha = 0, Luminosity = 1 };

    Dictionary_SoftMask() { SetKeyDefaults(); }
    // A Type other than Mask raises ERR_PDF_SYNTAX (a missing one is
    // accepted); S missing, not a name, or neither Alpha nor Luminosity, and
    // G missing raise ERR_PDF_SYNTAX. A G that is no form leaves g empty.
    Dictionary_SoftMask(Document& doc, const COS::ObjectPtr& object);

    std::int32_t s;                             // Subtype
    Memory::SwapablePtr<Stream_XObject_Form> g;  // the group that makes the mask
    Memory::SwapablePtr<Numbers> bc;            // backdrop colour, not compared with the group's space
    // The transfer function: a function, or a name (any name; Identity is
    // the usual one).
    OneOf<Function, NameForm> tr;

    static constexpr KeyDef keys[] = {
        ChoiceKey<&Self::s, Names::softMaskSubtype>("S", required),
        Key<&Self::g>("G", required),
        Key<&Self::bc>("BC"),
        Key<&Self::tr>("TR"),
    };

    // References are always read, so that the name None, a group or any
    // other object under SMask gives no soft mask.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return o.IsDictionary() && Detail::NameAbsentOr(o, "Type", {"Mask"});
    }

protected:
    void SaveRules(COS::Dictionary& dict) const override;
};

}  // namespace Corvane::Varn::ADP

// The form XObject completes the soft mask (forms refer to groups in turn).
#include "varn/adp/Form.h"

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class Array<Memory::SwapablePtr<Number>>;

}  // namespace Corvane::Varn::ADP

#pragma once
// The logical structure of tagged files: the structure tree root with its
// parent and identifier trees and role map, structure elements, marked-content
// and object references, user properties, the mark information dictionary,
// and the reference dictionary of reference XObjects. Keys a class does not
// model (attributes, class arrays, kid arrays of mixed kinds) are written back
// as read, however deeply they nest.

#include <cstddef>
#include <string>
#include <vector>

#include "varn/adp/Bases.h"
#include "varn/adp/Containers.h"
#include "varn/adp/FileSpec.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/adp/NameTree.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class TypedWalk;
class Dictionary_StructureTreeRoot;
class Dictionary_StructureElement;

class Dictionary_MarkedContentReference final : public TypedDictionary<Dictionary_MarkedContentReference> {
public:
    using Self = Dictionary_MarkedContentReference;
    Dictionary_MarkedContentReference() { SetKeyDefaults(); }
    Dictionary_MarkedContentReference(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Name> type;
    Memory::SwapablePtr<Dictionary_Page> page;
    Memory::SwapablePtr<Stream> contentStream;
    Memory::SwapablePtr<Integer> mcid;

    static constexpr KeyDef keys[] = {
        Key<&Self::type>("Type"),
        Key<&Self::page>("Pg"),
        Key<&Self::contentStream>("Stm"),
        Key<&Self::mcid>("MCID"),
    };
    // Type MCR; references are read at once, so that a kid is bound to the
    // one class it belongs to.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept;
};

class Dictionary_ObjectReference final : public TypedDictionary<Dictionary_ObjectReference> {
public:
    using Self = Dictionary_ObjectReference;
    Dictionary_ObjectReference() { SetKeyDefaults(); }
    Dictionary_ObjectReference(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Name> type;
    Memory::SwapablePtr<Dictionary_Page> page;
    // Obj (the annotation or XObject referred to) is kept as read.

    static constexpr KeyDef keys[] = {
        Key<&Self::type>("Type"),
        Key<&Self::page>("Pg"),
    };
    // Type OBJR, references read at once.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept;
};

class Dictionary_UserProperty final : public TypedDictionary<Dictionary_UserProperty> {
public:
    using Self = Dictionary_UserProperty;
    Dictionary_UserProperty() { SetKeyDefaults(); }
    Dictionary_UserProperty(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Name> propertyName;
    Memory::SwapablePtr<String> formattedValue;
    Memory::SwapablePtr<Boolean> hidden;

    static constexpr KeyDef keys[] = {
        Key<&Self::propertyName>("N"),
        Key<&Self::formattedValue>("F"),
        Key<&Self::hidden>("H"),
    };
};

class Dictionary_MarkInformation final : public TypedDictionary<Dictionary_MarkInformation> {
public:
    using Self = Dictionary_MarkInformation;
    Dictionary_MarkInformation() { SetKeyDefaults(); }
    Dictionary_MarkInformation(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Boolean> marked;
    Memory::SwapablePtr<Boolean> userProperties;
    Memory::SwapablePtr<Boolean> suspects;

    static constexpr KeyDef keys[] = {
        Key<&Self::marked>("Marked"),
        Key<&Self::userProperties>("UserProperties"),
        Key<&Self::suspects>("Suspects"),
    };
};

class Dictionary_StructureElement final : public TypedDictionary<Dictionary_StructureElement> {
public:
    using Self = Dictionary_StructureElement;
    template <class T>
    using H = Memory::SwapablePtr<T>;
    Dictionary_StructureElement() { SetKeyDefaults(); }
    // A Type other than StructElem raises ERR_PDF_SYNTAX; a missing one is
    // accepted.
    Dictionary_StructureElement(Document& doc, const COS::ObjectPtr& object);

    std::string structureType;  // S
    OneOf<Dictionary_StructureTreeRoot, Dictionary_StructureElement> parent;  // P: the root or an element
    H<ByteString> id;
    H<Dictionary_Page> page;
    // K: a marked-content id, a marked-content reference, an object
    // reference, an element, or an array, held as its element kids (the
    // other kids in it kept as read in their places).
    using ElementArray = Array<H<Dictionary_StructureElement>>;
    OneOf<Integer, Dictionary_MarkedContentReference, Dictionary_ObjectReference, Dictionary_StructureElement,
          ElementArray>
        kids;
    // A: attributes, kept only as a reference that loads as a stream (any
    // other value stays as read); C: the attribute class, as a name.
    H<Stream> attributes;
    std::string className;
    H<Integer> revision;
    H<String> title;
    H<String> language;
    H<String> alternateDescription;
    H<String> expansion;
    H<String> actualText;

    static constexpr KeyDef keys[] = {
        NameKey<&Self::structureType>("S"),
        Key<&Self::parent>("P"),
        Key<&Self::id>("ID"),
        Key<&Self::page>("Pg"),
        Key<&Self::kids>("K"),
        Key<&Self::attributes>("A"),
        NameKey<&Self::className>("C"),
        Key<&Self::revision>("R"),
        Key<&Self::title>("T"),
        Key<&Self::language>("Lang"),
        Key<&Self::alternateDescription>("Alt"),
        Key<&Self::expansion>("E"),
        Key<&Self::actualText>("ActualText"),
    };
    // Type StructElem or none, and not a reference of another kind; read at
    // once behind a reference.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept;
};

namespace Detail {
// A parent tree's value: one element (an object's parent) or an array of
// them (a content stream's marked-content parents).
using ParentTreeSlot = TreeSlot2<Memory::SwapablePtr<Dictionary_StructureElement>,
                                 Memory::SwapablePtr<Array<Memory::SwapablePtr<Dictionary_StructureElement>>>>;
}  // namespace Detail

class Dictionary_ParentTreeNode final
    : public TreeNode<Dictionary_ParentTreeNode, Detail::NumberKeyTraits, Detail::ParentTreeSlot> {
public:
    using TreeNode::TreeNode;
    Dictionary_ParentTreeNode() = default;
};

class Dictionary_StructureTreeRoot final : public TypedDictionary<Dictionary_StructureTreeRoot> {
public:
    using Self = Dictionary_StructureTreeRoot;
    template <class T>
    using H = Memory::SwapablePtr<T>;
    Dictionary_StructureTreeRoot() { SetKeyDefaults(); }
    // Type must be StructTreeRoot: missing ERR_PDF_OBJECT_DAMAGED, another
    // value ERR_PDF_SYNTAX.
    Dictionary_StructureTreeRoot(Document& doc, const COS::ObjectPtr& object);

    // The standard structure type that type stands for through the role
    // map: each mapping followed once, so a chain that comes back on itself
    // ends (at the type where it would repeat). A type with no mapping, or a
    // role map that cannot be read, gives type itself.
    std::string ResolveRole(const std::string& type) const;

    std::string type;
    // K: one element or an array of them.
    OneOf<Dictionary_StructureElement, Dictionary_StructureElement::ElementArray> kids;
    H<Dictionary_NameTreeNode<H<Dictionary_StructureElement>>> idTree;
    H<Dictionary_ParentTreeNode> parentTree;
    H<Integer> parentTreeNextKey;
    H<Dictionary<H<Name>>> roleMap;
    H<Dictionary_UserProperty> classMap;

    static constexpr KeyDef keys[] = {
        NameKey<&Self::type>("Type", required, "StructTreeRoot"),
        Key<&Self::kids>("K"),
        Key<&Self::idTree>("IDTree"),
        Key<&Self::parentTree>("ParentTree"),
        Key<&Self::parentTreeNextKey>("ParentTreeNextKey"),
        Key<&Self::roleMap>("RoleMap"),
        Key<&Self::classMap>("ClassMap"),
    };
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept;
};

// The reference dictionary of a reference XObject: the page of another file
// shown in place of the form.
class Dictionary_Reference final : public TypedDictionary<Dictionary_Reference> {
public:
    using Self = Dictionary_Reference;
    template <class T>
    using H = Memory::SwapablePtr<T>;
    Dictionary_Reference() { SetKeyDefaults(); }
    Dictionary_Reference(Document& doc, const COS::ObjectPtr& object);

    H<Dictionary_FileSpecification> file;
    OneOf<Integer, TextString> page;  // Page: a page's number or its label
    H<Array<H<ByteString>>> fileId;

    static constexpr KeyDef keys[] = {
        Key<&Self::file>("F"),
        Key<&Self::page>("Page"),
        Key<&Self::fileId>("ID"),
    };
};

}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class TreeNode<Dictionary_ParentTreeNode, Detail::NumberKeyTraits, Detail::ParentTreeSlot>;
extern template class TreeNode<Dictionary_NameTreeNode<Memory::SwapablePtr<Dictionary_StructureElement>>,
    Detail::NameKeyTraits, Detail::TreeSlot<Memory::SwapablePtr<Dictionary_StructureElement>>>;
extern template class Array<Memory::SwapablePtr<ByteString>>;
extern template class Array<Memory::SwapablePtr<Dictionary_StructureElement>>;

}  // namespace Corvane::Varn::ADP

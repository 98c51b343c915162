#pragma once
// Portable collections: the collection dictionary, its schema of fields and
// its sort order. No Type is tested; keys a class does not model are written
// back as read.

#include <map>
#include <string>

#include "varn/adp/Bases.h"
#include "varn/adp/Containers.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class TypedWalk;

class Dictionary_CollectionField final : public TypedDictionary<Dictionary_CollectionField> {
public:
    using Self = Dictionary_CollectionField;
    Dictionary_CollectionField() { SetKeyDefaults(); }
    Dictionary_CollectionField(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Name> type;
    Memory::SwapablePtr<Name> subtype;  // the kind of data in the column
    Memory::SwapablePtr<TextString> heading;
    Memory::SwapablePtr<Integer> order;
    Memory::SwapablePtr<Boolean> visible;
    Memory::SwapablePtr<Boolean> editable;

    static constexpr KeyDef keys[] = {
        Key<&Self::type>("Type"),
        Key<&Self::subtype>("Subtype"),
        Key<&Self::heading>("N"),
        Key<&Self::order>("O"),
        Key<&Self::visible>("V"),
        Key<&Self::editable>("E"),
    };
    // References are read at once: a schema entry is a field only when its
    // object is a dictionary.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
};

// The schema: its entries are field names chosen by the document's author.
class Dictionary_CollectionSchema final : public TypedDictionary<Dictionary_CollectionSchema> {
public:
    using Self = Dictionary_CollectionSchema;
    Dictionary_CollectionSchema() { SetKeyDefaults(); }
    // Every entry whose value is a field dictionary (direct or behind a
    // reference) is a field, Type included; the others are kept as read.
    Dictionary_CollectionSchema(Document& doc, const COS::ObjectPtr& object);
    void Walk(TypedWalk& walk) const;

    Memory::SwapablePtr<Name> type;
    std::map<std::string, Memory::SwapablePtr<Dictionary_CollectionField>> fields;

    static constexpr KeyDef keys[] = {
        Key<&Self::type>("Type"),
    };

protected:
    // Fields written under their keys; a field read and then taken out of
    // the map removes its key.
    void SaveRules(COS::Dictionary& dict) const override;

private:
    std::vector<std::string> readFields;
};

class Dictionary_CollectionSort final : public TypedDictionary<Dictionary_CollectionSort> {
public:
    using Self = Dictionary_CollectionSort;
    template <class T>
    using H = Memory::SwapablePtr<T>;
    Dictionary_CollectionSort() { SetKeyDefaults(); }
    Dictionary_CollectionSort(Document& doc, const COS::ObjectPtr& object);

    H<Name> type;
    using NameList = Array<H<Name>>;
    using BooleanList = Array<H<Boolean>>;
    OneOf<Name, NameList> fields;           // S: one field or an array of them, first one first
    OneOf<Boolean, BooleanList> ascending;  // A: one value or one per field

    static constexpr KeyDef keys[] = {
        Key<&Self::type>("Type"),
        Key<&Self::fields>("S"),
        Key<&Self::ascending>("A"),
    };
};

class Dictionary_Collection final : public TypedDictionary<Dictionary_Collection> {
public:
    using Self = Dictionary_Collection;
    Dictionary_Collection() { SetKeyDefaults(); }
    Dictionary_Collection(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Name> type;
    Memory::SwapablePtr<Dictionary_CollectionSchema> schema;
    Memory::SwapablePtr<ByteString> initialDocument;  // D: a name in the embedded-files tree
    Memory::SwapablePtr<Name> view;
    Memory::SwapablePtr<Dictionary_CollectionSort> sort;

    static constexpr KeyDef keys[] = {
        Key<&Self::type>("Type"),
        Key<&Self::schema>("Schema"),
        Key<&Self::initialDocument>("D"),
        Key<&Self::view>("View"),
        Key<&Self::sort>("Sort"),
    };
};

}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class Array<Memory::SwapablePtr<Boolean>>;
extern template class Array<Memory::SwapablePtr<Name>>;

}  // namespace Corvane::Varn::ADP

#pragma once
// Document requirements: the features a viewer must support to process the
// document, each with the handlers that can check it. Names are kept as
// read; keys a class does not model are written back as read.

#include "varn/adp/Bases.h"
#include "varn/adp/Containers.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class TypedWalk;

class Dictionary_RequirementHandler final : public TypedDictionary<Dictionary_RequirementHandler> {
public:
    using Self = Dictionary_RequirementHandler;
    Dictionary_RequirementHandler() { SetKeyDefaults(); }
    Dictionary_RequirementHandler(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Name> type;
    Memory::SwapablePtr<Name> handlerType;
    Memory::SwapablePtr<TextString> script;

    static constexpr KeyDef keys[] = {
        Key<&Self::type>("Type"),
        Key<&Self::handlerType>("S"),
        Key<&Self::script>("Script"),
    };
};

class Dictionary_Requirement final : public TypedDictionary<Dictionary_Requirement> {
public:
    using Self = Dictionary_Requirement;
    Dictionary_Requirement() { SetKeyDefaults(); }
    Dictionary_Requirement(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Name> type;
    Memory::SwapablePtr<Name> requirementType;
    // RH as an array; a single handler dictionary is kept as read.
    Memory::SwapablePtr<Array<Memory::SwapablePtr<Dictionary_RequirementHandler>>> handlers;

    static constexpr KeyDef keys[] = {
        Key<&Self::type>("Type"),
        Key<&Self::requirementType>("S"),
        Key<&Self::handlers>("RH"),
    };
};

}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class Array<Memory::SwapablePtr<Dictionary_RequirementHandler>>;

}  // namespace Corvane::Varn::ADP

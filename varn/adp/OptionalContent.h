#pragma once
// Optional content (layers): groups, membership dictionaries with their
// visibility expressions, usage dictionaries, and the document's properties
// with its configurations. Keys a class does not model are written back as
// read; so are arrays nested deeper than the order's two typed levels.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "varn/adp/Bases.h"
#include "varn/adp/Containers.h"
#include "varn/adp/Values.h"
#include "varn/cos/ObjID.h"

namespace Corvane::Varn::ADP {

class TypedWalk;
class Dictionary_OC_Usage;

namespace Names {
inline constexpr NameChoice visibilityPolicy[] = {{"AllOn", 0}, {"AnyOn", 1}, {"AnyOff", 2}, {"AllOff", 3}};
}  // namespace Names

// The intents of a group or configuration: a name, or an array of names up
// to the first element that is not one.
std::vector<std::string> ReadIntents(Document& doc, const COS::ObjectPtr& value);
// Their COS form: none for no intent or the single default "View", a name
// for one other, an array for two or more.
COS::ObjectPtr WriteIntents(const std::vector<std::string>& intents);

class Dictionary_OC_Group final : public TypedDictionary<Dictionary_OC_Group> {
public:
    using Self = Dictionary_OC_Group;
    Dictionary_OC_Group() { SetKeyDefaults(); }
    // Type must be OCG: missing ERR_PDF_OBJECT_DAMAGED, another value
    // ERR_PDF_SYNTAX. A Name that is no string, or no valid text, reads as
    // no name and is written back as read: other readers still list such a
    // layer, and the layers list would lose it if the group were refused.
    Dictionary_OC_Group(Document& doc, const COS::ObjectPtr& object);

    std::string type;
    std::wstring name;
    std::vector<std::string> intents;  // read and written by hand
    Memory::SwapablePtr<Dictionary_OC_Usage> usage;

    static constexpr KeyDef keys[] = {
        NameKey<&Self::type>("Type", required, "OCG"),
        Key<&Self::name>("Name", required),
        Key<&Self::usage>("Usage"),
    };
    static bool Accepts(const COS::Object& o, bool) noexcept;

protected:
    void SaveRules(COS::Dictionary& dict) const override;

private:
    std::vector<std::string> readIntents;
};

// Lists of groups bind their references unread.
using Array_OC_Groups = Array<Memory::SwapablePtr<Dictionary_OC_Group>>;

// The deepest a visibility expression is followed, and the most of its
// nodes evaluated (shared sub-expressions count each time they are met).
inline constexpr std::size_t kMaxVisibilityDepth = 32;
inline constexpr std::size_t kMaxVisibilityNodes = 100000;

class Dictionary_OC_Membership final : public TypedDictionary<Dictionary_OC_Membership> {
public:
    using Self = Dictionary_OC_Membership;
    enum Policy : std::int32_t { AllOn = 0, AnyOn = 1, AnyOff = 2, AllOff = 3 };

    Dictionary_OC_Membership() { SetKeyDefaults(); }
    // Type must be OCMD (as for the group); a P that is not a name raises
    // ERR_PDF_SYNTAX. A policy name outside the four is kept in the file and
    // read as AnyOn.
    Dictionary_OC_Membership(Document& doc, const COS::ObjectPtr& object);

    // Whether content under this dictionary is visible, groupOn telling the
    // state of each group by its object. VE decides where it is given, else
    // P over OCGs; no groups at all means visible. A visibility expression
    // deeper than kMaxVisibilityDepth, or with more than kMaxVisibilityNodes
    // nodes, raises ERR_PDF_STRUCTURE; a malformed one raises ERR_PDF_SYNTAX.
    bool IsVisible(Document& doc, const std::function<bool(const COS::ObjID&)>& groupOn) const;

    std::string type;
    OneOf<Dictionary_OC_Group, Array_OC_Groups> groups;  // OCGs: one group or an array of them
    Policy policy;
    Memory::SwapablePtr<Stub> visibilityExpression;     // VE as read

    static constexpr KeyDef keys[] = {
        NameKey<&Self::type>("Type", required, "OCMD"),
        Key<&Self::groups>("OCGs"),
        ChoiceKey<&Self::policy, Names::visibilityPolicy>("P", optional, AnyOn),
        Key<&Self::visibilityExpression>("VE"),
    };
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept;
};

class Dictionary_OC_Usage final : public TypedDictionary<Dictionary_OC_Usage> {
public:
    using Self = Dictionary_OC_Usage;
    template <class T>
    using H = Memory::SwapablePtr<T>;
    Dictionary_OC_Usage() { SetKeyDefaults(); }
    Dictionary_OC_Usage(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    H<Stub> creatorInfo;
    H<Dictionary2<H<TextString>, H<Name>>> language;
    H<Dictionary<H<Name>>> exportState;
    H<Dictionary<H<Number>>> zoom;
    H<Dictionary<H<Name>>> print;
    H<Dictionary<H<Name>>> view;
    H<Dictionary2<H<Name>, H<TextString>>> user;
    H<Dictionary<H<Name>>> pageElement;

    static constexpr KeyDef keys[] = {
        Key<&Self::creatorInfo>("CreatorInfo"),
        Key<&Self::language>("Language"),
        Key<&Self::exportState>("Export"),
        Key<&Self::zoom>("Zoom"),
        Key<&Self::print>("Print"),
        Key<&Self::view>("View"),
        Key<&Self::user>("User"),
        Key<&Self::pageElement>("PageElement"),
    };
};

class Dictionary_UsageApplication final : public TypedDictionary<Dictionary_UsageApplication> {
public:
    using Self = Dictionary_UsageApplication;
    Dictionary_UsageApplication() { SetKeyDefaults(); }
    Dictionary_UsageApplication(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Name> event;
    Memory::SwapablePtr<Array_OC_Groups> groups;
    std::vector<std::string> category;

    static constexpr KeyDef keys[] = {
        Key<&Self::event>("Event"),
        Key<&Self::groups>("OCGs"),
        NameKey<&Self::category>("Category"),
    };
};

// The presentation order: top-level entries are groups or sub-lists, a
// sub-list's entries labels or groups. An array nested inside a sub-list is
// kept as read in its place.
using Array_OC_OrderSubList = Array2<Memory::SwapablePtr<TextString>, Memory::SwapablePtr<Dictionary_OC_Group>>;
using Array_OC_Order = Array2<Memory::SwapablePtr<Dictionary_OC_Group>, Memory::SwapablePtr<Array_OC_OrderSubList>>;

class Dictionary_OC_Configuration final : public TypedDictionary<Dictionary_OC_Configuration> {
public:
    using Self = Dictionary_OC_Configuration;
    template <class T>
    using H = Memory::SwapablePtr<T>;
    Dictionary_OC_Configuration() { SetKeyDefaults(); }
    Dictionary_OC_Configuration(Document& doc, const COS::ObjectPtr& object);

    // Whether the configuration turns the group with that object on: the
    // base state, then ON, then OFF; a base state other than OFF (absent,
    // ON, Unchanged or a name of no meaning) counts as on.
    bool IsGroupOn(const COS::ObjID& group) const;
    // The same for every group at once, in one pass over ON and OFF: the
    // groups they name with their states; any other group has the base
    // state, BaseOn.
    std::map<COS::ObjID, bool> GroupStates() const;
    bool BaseOn() const;

    H<TextString> name;
    H<TextString> creator;
    H<Name> baseState;
    H<Array_OC_Groups> on;
    H<Array_OC_Groups> off;
    std::vector<std::string> intents;  // read and written by hand
    H<Array<H<Dictionary_UsageApplication>>> usageApplications;
    H<Array_OC_Order> order;
    H<Name> listMode;
    H<Array<H<Array_OC_Groups>>> radioButtonGroups;
    H<Array_OC_Groups> locked;

    static constexpr KeyDef keys[] = {
        Key<&Self::name>("Name"),
        Key<&Self::creator>("Creator"),
        Key<&Self::baseState>("BaseState"),
        Key<&Self::on>("ON"),
        Key<&Self::off>("OFF"),
        Key<&Self::usageApplications>("AS"),
        Key<&Self::order>("Order"),
        Key<&Self::listMode>("ListMode"),
        Key<&Self::radioButtonGroups>("RBGroups"),
        Key<&Self::locked>("Locked"),
    };

protected:
    void SaveRules(COS::Dictionary& dict) const override;

private:
    std::vector<std::string> readIntents;
};

class Dictionary_OC_Properties final : public TypedDictionary<Dictionary_OC_Properties> {
public:
    using Self = Dictionary_OC_Properties;
    template <class T>
    using H = Memory::SwapablePtr<T>;
    Dictionary_OC_Properties() { SetKeyDefaults(); }
    Dictionary_OC_Properties(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    H<Array_OC_Groups> groups;
    H<Dictionary_OC_Configuration> defaultConfiguration;
    H<Array<H<Dictionary_OC_Configuration>>> configurations;

    static constexpr KeyDef keys[] = {
        Key<&Self::groups>("OCGs"),
        Key<&Self::defaultConfiguration>("D"),
        Key<&Self::configurations>("Configs"),
    };
};

// One group of the document as its default configuration sets it.
struct LayerInfo {
    COS::ObjID id;       // invalid for a direct group
    std::wstring name;
    bool on = true;
};

// The groups of OCGs in order, each once, with the state the default
// configuration gives them (on where there is none). A group that cannot be
// loaded is left out, its errors added to problems.
std::vector<LayerInfo> ListLayers(const Dictionary_OC_Properties& properties, Bast::Errors* problems = nullptr);

}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class Array2<Memory::SwapablePtr<Dictionary_OC_Group>,
    Memory::SwapablePtr<Array2<Memory::SwapablePtr<TextString>, Memory::SwapablePtr<Dictionary_OC_Group>>>>;
extern template class Array2<Memory::SwapablePtr<TextString>, Memory::SwapablePtr<Dictionary_OC_Group>>;
extern template class Array<Memory::SwapablePtr<Array<Memory::SwapablePtr<Dictionary_OC_Group>>>>;
extern template class Array<Memory::SwapablePtr<Dictionary_OC_Configuration>>;
extern template class Array<Memory::SwapablePtr<Dictionary_OC_Group>>;
extern template class Array<Memory::SwapablePtr<Dictionary_UsageApplication>>;
extern template class Dictionary2<Memory::SwapablePtr<Name>, Memory::SwapablePtr<TextString>>;
extern template class Dictionary2<Memory::SwapablePtr<TextString>, Memory::SwapablePtr<Name>>;
extern template class Dictionary<Memory::SwapablePtr<Name>>;
extern template class Dictionary<Memory::SwapablePtr<Number>>;

}  // namespace Corvane::Varn::ADP

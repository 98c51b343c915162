#pragma once
// What of the document's optional content its default configuration shows:
// a group by the configuration's base state, ON and OFF lists; a
// membership dictionary by its visibility expression or its policy over
// its groups. A document without optional-content properties shows
// everything; so does a value that is neither a group nor a membership
// dictionary, or one too damaged to evaluate.

#include <map>
#include <memory>

#include "varn/cos/ObjID.h"
#include "varn/cos/Object.h"

namespace Corvane::Varn::DAL {

class Core;

class OptionalContentView {
public:
    explicit OptionalContentView(const std::shared_ptr<Core>& core) : core(core) {}

    // value: an OC entry (a group or a membership dictionary, by reference
    // or in place).
    bool IsVisible(const COS::ObjectPtr& value);
    // The state of the group with that object.
    bool IsGroupOn(const COS::ObjID& group);

private:
    std::shared_ptr<Core> core;
    std::map<COS::ObjID, bool> groups;  // the states the configuration gives, read once
    bool baseOn = true;                 // the state of any other group
    bool read = false;
};

}  // namespace Corvane::Varn::DAL

#pragma once
// What the object model's library core needs of a document: turning a
// reference into the object it names. The typed object store implements it
// (changed objects from the store, the rest from the file container), and
// tests supply a table.

#include "bast/Error.h"
#include "varn/cos/Object.h"

namespace Corvane::Varn::ADP {

class ObjectResolver {
public:
    // For a reference object, sets found to the object with that number and
    // generation (a stream decrypted and decoded) and returns an empty list.
    // Failures are returned, not raised: the file layer's errors as they
    // came, ERR_WRONG_PARAM for an argument that is not a reference. found is
    // meaningful only with an empty list. The object found may itself be a
    // reference; following it is the caller's business.
    virtual Bast::Errors GetCOSObject(const COS::ObjectPtr& reference, COS::ObjectPtr& found) = 0;

    virtual ~ObjectResolver() = default;
};

}  // namespace Corvane::Varn::ADP

#pragma once
// Anything that hands out indirect objects by identifier: the file container,
// the form-data file and the typed object store. Readers and codecs that must
// resolve an indirect value (a stream's Length, a filter parameter) take one.

#include "varn/cos/ObjID.h"
#include "varn/cos/Object.h"

namespace Corvane::Varn::COS {

class ObjectSource {
public:
    // The object with this number and generation; a stream comes decrypted
    // and decoded. Raises the source's error when it cannot be read.
    virtual ObjectPtr GetObject(const ObjID& id) = 0;
    virtual ~ObjectSource() = default;
};

}  // namespace Corvane::Varn::COS

#include "varn/adp/GraphicsState.h"

#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

Dictionary_GraphicsStateParameter::Dictionary_GraphicsStateParameter(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "ExtGState", true, true);
    ReadKeys(doc);
    // A function given by reference is kept only when it names a dictionary
    // or a stream (the keys of several forms tell their form on reading).
    for (const auto& [key, member] : std::initializer_list<std::pair<const char*, const void*>>{{"BG", &bg}, {"UCR", &ucr}}) {
        const COS::ObjectPtr value = Value(key);
        if (!value || !value->IsReference()) continue;
        const COS::ObjectPtr found = ResolveReference(false, value, doc);
        if (!found || !(found->IsDictionary() || found->IsStream())) ForgetMember(keys, this, member);
    }
}

}  // namespace Corvane::Varn::ADP

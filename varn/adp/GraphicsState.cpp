#include "varn/adp/GraphicsState.h"

#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

Dictionary_GraphicsStateParameter::Dictionary_GraphicsStateParameter(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "ExtGState", true, true);
    ReadKeys(doc);
    // A reference offered to members of several classes is resolved once
    // and kept only by the member of its kind.
    const auto keepMatching = [&](const char* key, std::initializer_list<std::pair<const void*, bool>> members) {
        const COS::ObjectPtr value = Value(key);
        if (!value || !value->IsReference()) return;
        const COS::ObjectPtr found = ResolveReference(false, value, doc);
        const bool isArray = found && found->IsArray();
        const bool isObject = found && (found->IsDictionary() || found->IsStream());
        for (const auto& [member, wantsArray] : members)
            if (wantsArray ? !isArray : !isObject) ForgetMember(keys, this, member);
    };
    keepMatching("TR", {{&tr, false}, {&trArray, true}});
    keepMatching("TR2", {{&tr2, false}, {&tr2Array, true}});
    for (const auto& [key, member] : std::initializer_list<std::pair<const char*, const void*>>{
             {"BG", &bg}, {"BG2", &bg2}, {"UCR", &ucr}, {"UCR2", &ucr2}, {"HT", &halftone}, {"SMask", &sMask}})
        keepMatching(key, {{member, false}});
}

}  // namespace Corvane::Varn::ADP

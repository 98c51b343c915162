#include "varn/adp/Halftone.h"

#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

Halftone::Halftone(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionaryOrStream(doc, object, "Corvane::Varn::ADP::Halftone::Halftone")
{
    CheckDictionaryType(doc, object, "Halftone", true, true);
    ReadKeys(doc);
    // Only a number that names no halftone type is refused; a halftone
    // without the key, or with a value of another kind, keeps type 0 and
    // its entries as read.
    const COS::ObjectPtr type = ResolveReference(false, Value("HalftoneType"), doc);
    if (!type || !type->IsNumber()) {
        halftoneType = 0;
        return;
    }
    if (halftoneType != 1 && halftoneType != 5 && halftoneType != 6 && halftoneType != 10 && halftoneType != 16)
        CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::ADP::Halftone::Halftone", L"HalftoneType");
}

}  // namespace Corvane::Varn::ADP

#include "varn/adp/OutputIntent.h"

#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace output_intent_detail {

// Whether a stream's N is one the ICC profile class accepts.
bool HasProfileComponents(const COS::Object& stream)
{
    if (!stream.IsStream()) return false;
    const COS::ObjectPtr n = stream.GetDictionary().Get("N");
    if (!n || !n->IsNumber()) return false;
    const std::string& t = n->Text();
    if (t.empty() || t.size() > 2 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    const int v = std::stoi(t);
    return v >= 1 && v <= static_cast<int>(ColorSpace::kMaxColorants);
}

}  // namespace output_intent_detail

Dictionary_PDF_X_OutputIntent::Dictionary_PDF_X_OutputIntent(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    ReadKeys(doc);
    const COS::ObjectPtr v = Value("DestOutputProfile");
    if (!v) return;
    bool profile = destOutputProfile.IsSet();
    if (v->IsReference()) {
        const COS::ObjectPtr found = ResolveReference(false, v, doc);
        profile = found && output_intent_detail::HasProfileComponents(*found);
    }
    ForgetMember(keys, this, profile ? static_cast<const void*>(&destOutputProfileStream)
                                     : static_cast<const void*>(&destOutputProfile));
}

void Dictionary_PDF_X_OutputIntent::CheckDestOutputProfile() const
{
    if (destOutputProfile) {
        destOutputProfile->CheckHeader();
        return;
    }
    if (destOutputProfileStream)
        CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::ADP::Dictionary_PDF_X_OutputIntent::CheckDestOutputProfile",
                      L"N");
}

}  // namespace Corvane::Varn::ADP

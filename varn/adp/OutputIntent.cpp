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
    // A stream named by reference is a profile only when its N is one the
    // profile class takes (a direct one was built and checked already).
    const COS::ObjectPtr v = Value("DestOutputProfile");
    if (!v || !v->IsReference() || !destOutputProfile.Holds<Stream_ICC_Profile>()) return;
    const COS::ObjectPtr found = ResolveReference(false, v, doc);
    if (!found || !output_intent_detail::HasProfileComponents(*found))
        destOutputProfile = GetSwapablePtr<Stream>(doc, v, true);
}

void Dictionary_PDF_X_OutputIntent::CheckDestOutputProfile() const
{
    if (const auto profile = destOutputProfile.Get<Stream_ICC_Profile>()) {
        profile->CheckHeader();
        return;
    }
    if (destOutputProfile.Holds<Stream>())
        CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::ADP::Dictionary_PDF_X_OutputIntent::CheckDestOutputProfile",
                      L"N");
}

}  // namespace Corvane::Varn::ADP

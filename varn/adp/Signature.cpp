/*
 * Loads signature values and their references, checking the dictionary's type before its keys are
 * read. Objects built from scratch get their Type when saved, whereas those read from a document
 * are left as they are. The remaining methods turn loosely formed entries into plain lists,
 * answering with an empty list when the data cannot be used.
 */
#include "varn/adp/Signature.h"

#include <cmath>

#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace {

// A new dictionary's Type, as its first entry.
void PutTypeFirst(COS::Dictionary& dict, const char* type)
{
    // Rebuilt in a second dictionary so that Type leads; a Type already present is skipped in the
    // loop and so replaced.
    COS::Dictionary ordered;
    ordered.Set("Type", COS::NewName(type));
    for (const COS::Dictionary::Entry& e : dict)
        if (e.key != "Type") ordered.Set(e.key, e.value);
    dict = std::move(ordered);
}

}  // namespace

Dictionary_SignatureReference::Dictionary_SignatureReference(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "SigRef", true, true);
    // Tested before ReadKeys, so a reference without a transform method is refused before its
    // members are filled.
    if (!Value("TransformMethod"))
        CORVANE_THROW(ERR_PDF_STRUCTURE,
                      "Corvane::Varn::ADP::Dictionary_SignatureReference::Dictionary_SignatureReference");
    ReadKeys(doc);
}

Dictionary_Signature::Dictionary_Signature(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    // A document time stamp is a signature value too.
    if (!CheckDictionaryType(doc, object, "DocTimeStamp", false, true)) CheckDictionaryType(doc, object, "Sig", true, true);
    ReadKeys(doc);
}

void Dictionary_SignatureReference::SaveRules(COS::Dictionary& dict) const
{
    if (!GetSource()) PutTypeFirst(dict, "SigRef");
}

void Dictionary_Signature::SaveRules(COS::Dictionary& dict) const
{
    if (!GetSource()) PutTypeFirst(dict, "Sig");
}

bool Dictionary_Signature::IsTimeStamp() const
{
    // Looks at the source dictionary, so a signature not read from a document is never a time
    // stamp.
    const COS::ObjectPtr& source = GetSource();
    if (!source || !source->IsDictionary()) return false;
    const COS::ObjectPtr type = source->GetDictionary().Get("Type");
    return type && type->IsName("DocTimeStamp");
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> Dictionary_Signature::ByteRanges() const
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    if (byteRange.empty() || byteRange.size() % 2 != 0) return ranges;
    constexpr double limit = 9007199254740992.0;  // integers beyond lose their exactness
    // All values are checked before any pair is added, so one bad number yields no ranges at all.
    // Written as a negation, the test also rejects NaN.
    for (const double v : byteRange)
        if (!(v >= 0 && v < limit) || std::floor(v) != v) return ranges;
    // Values are taken two by two: 0, 840, 960, 240 gives (0, 840) and (960, 240).
    for (std::size_t i = 0; i < byteRange.size(); i += 2)
        ranges.emplace_back(static_cast<std::uint64_t>(byteRange[i]), static_cast<std::uint64_t>(byteRange[i + 1]));
    return ranges;
}

std::vector<std::string> Dictionary_Signature::Certificates() const
{
    // The entry may hold a list or a single string; either way the caller gets a list, and an
    // empty string counts as no certificate.
    if (const auto* list = certificates.Get<StringsForm>(); list && !list->empty()) return *list;
    if (const std::string* one = certificates.Get<StringForm>(); one && !one->empty()) return {*one};
    return {};
}

}  // namespace Corvane::Varn::ADP

/*
 * Turns the stored print range into usable page pairs, and loads, recognises and writes back
 * metadata streams. The range getter works from the typed member and falls back to the raw entry
 * when that member is empty. For metadata, Accepts decides what a handle may bind, and the
 * constructor checks the names for itself before it reads the keys.
 */
#include "varn/adp/ViewerPreferences.h"

#include "varn/adp/Library.h"
#include "varn/adp/Placeholders.h"

namespace Corvane::Varn::ADP {

std::vector<std::uint32_t> Dictionary_ViewerPreferences::GetPrintPageRanges() const
{
    std::vector<std::int64_t> numbers(printPageRange.begin(), printPageRange.end());
    // An array with something else than numbers in it is not read into the
    // member: the numbers before the first other element count.
    if (const COS::ObjectPtr v = Value("PrintPageRange"); numbers.empty() && v && v->IsArray()) {
        for (const COS::ObjectPtr& item : v->GetArray()) {
            if (!item->IsNumber()) break;
            try {
                numbers.push_back(item->ToInt());
            } catch (const Bast::Errors&) {
                break;
            }
        }
    }
    std::vector<std::uint32_t> out;
    // Clearing the lowest bit leaves whole pairs, before any sign is checked: 1 3 -5 has size 3,
    // so n is 2 and the result is 1 3, while 1 -3 gives an empty result.
    const std::size_t n = numbers.size() & ~std::size_t{1};
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (numbers[i] < 0) return {};
        out.push_back(static_cast<std::uint32_t>(numbers[i]));
    }
    return out;
}

Stream_Metadata::Stream_Metadata(Document& doc, const COS::ObjectPtr& object) : StreamBase(doc, object)
{
    CheckDictionaryNameValue(doc, object, "Type", "Metadata", true, true);
    CheckDictionaryNameValue(doc, object, "Subtype", "XML", true, true);
    ReadKeys(doc, this, keys, false);
}

void Stream_Metadata::SaveSerialize(COS::ObjectPtr& out) const
{
    // SaveStream must come first: it sets out, whose dictionary WriteKeys then fills.
    SaveStream(out, nullptr);
    WriteKeys(out->GetDictionary(), this, keys);
}

bool Stream_Metadata::Accepts(const COS::Object& o, bool direct) noexcept
{
    if (!o.IsStream()) return false;
    return !direct || (Detail::HasName(o, "Type", "Metadata") && Detail::HasName(o, "Subtype", "XML"));
}

}  // namespace Corvane::Varn::ADP

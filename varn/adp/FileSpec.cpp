#include "varn/adp/FileSpec.h"

#include <string_view>

#include "varn/Errors.h"
#include "varn/adp/LeadingEntries.h"
#include "varn/adp/Library.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

Stream_File::Stream_File(Document& doc, const COS::ObjectPtr& object) : TypedStream(doc, object)
{
    CheckDictionaryNameValue(doc, object, "Type", "EmbeddedFile", true, true);
    ReadKeys(doc);
}

bool Stream_File::Accepts(const COS::Object& o, bool) noexcept
{
    return o.IsStream() && Detail::NameAbsentOr(o, "Type", {"EmbeddedFile"});
}

void Stream_File::SaveRules(COS::Dictionary& dict) const
{
    // A new embedded file says what it is; one read keeps the Type it had.
    if (!GetSource()) PutEntriesFirst(dict, {{"Type", COS::NewName("EmbeddedFile")}});
}

Memory::SwapablePtr<Stream_File> Dictionary_EmbeddedFileStreams::Preferred() const
{
    for (const auto* h : {&uf, &f, &unix_, &mac, &dos})
        if (*h) return *h;
    return {};
}

Dictionary_FileSpecification::Dictionary_FileSpecification(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    // Each name is tried in turn; a Type given by reference is followed, and
    // one that cannot be read counts as missing.
    const auto typed = [&](std::string_view name) { return CheckDictionaryType(doc, object, name, false, true); };
    if (!typed("Filespec") && !typed("F") && !typed("FileSpec"))
        CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::ADP::Dictionary_FileSpecification::Dictionary_FileSpecification");
    ReadKeys(doc);
    if (id.size() != 2) ForgetMember(keys, this, &id);
}

bool Dictionary_FileSpecification::Accepts(const COS::Object& o, bool) noexcept
{
    return o.IsDictionary() && Detail::NameAbsentOr(o, "Type", {"Filespec", "F", "FileSpec"});
}

void Dictionary_FileSpecification::SaveRules(COS::Dictionary& dict) const
{
    // A new file specification gets its Type; one read keeps the Type it had.
    if (!GetSource()) PutEntriesFirst(dict, {{"Type", COS::NewName("Filespec")}});
}

std::vector<RelatedFile> ListRelatedFiles(const RelatedFilesArray& array, Bast::Errors* problems)
{
    constexpr const char* function = "Corvane::Varn::ADP::ListRelatedFiles";
    std::vector<RelatedFile> out;
    const auto& items = array.items;
    auto note = [&](std::size_t index) {
        if (!problems) return;
        const Bast::Errors e(ToErrorInfo(ERR_PDF_STRUCTURE), function, __LINE__, Bast::ToWStr(index));
        problems->insert(problems->end(), e.begin(), e.end());
    };
    for (std::size_t i = 0; i < items.size();) {
        if (items[i].first && i + 1 < items.size() && items[i + 1].second) {
            try {
                out.push_back({items[i].first->value, items[i + 1].second});
            } catch (const Bast::Errors& e) {
                if (problems) problems->insert(problems->end(), e.begin(), e.end());
            }
            i += 2;
            continue;
        }
        note(i);
        ++i;
    }
    return out;
}

std::wstring Dictionary_FileSpecification::DisplayName() const
{
    if (!uf.empty()) return uf;
    for (const std::string* s : {&f, &unix_, &mac, &dos})
        if (!s->empty()) return DecodeTextLeniently(*s);
    return {};
}

std::string ReadEmbeddedFile(const Stream_File& file, std::uint64_t maxBytes)
{
    constexpr const char* function = "Corvane::Varn::ADP::ReadEmbeddedFile";
    if (file.params) {
        const std::int64_t declared = file.params->size;
        if (declared > 0 && static_cast<std::uint64_t>(declared) > maxBytes)
            CORVANE_THROW(ERR_OUT_OF_RANGE, function, Bast::ToWStr(declared));
    }
    const std::string& data = file.GetData();
    if (data.size() > maxBytes) CORVANE_THROW(ERR_OUT_OF_RANGE, function, Bast::ToWStr(data.size()));
    return data;
}

}  // namespace Corvane::Varn::ADP

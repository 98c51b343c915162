/*
 * Reads and writes Differences arrays, embedded CMaps and ToUnicode CMaps. The reading
 * constructors turn the file's values into members, and the CMap ones refuse a wrong Type before
 * any key is read. A Differences map and a CMap's UseCMap name also keep a second copy as read.
 * Saving compares the member with that copy: if they are equal the source value stands, otherwise
 * a new value is built from the member.
 */
#include "varn/adp/FontStreams.h"

#include <string>
#include <utility>

#include "varn/Errors.h"
#include "varn/adp/Library.h"

namespace Corvane::Varn::ADP {

namespace {

// Whether a dictionary's or stream's Type is the name given (a reference
// does not count); an absent Type gives acceptMissing.
bool TypeIs(const COS::Object& o, std::string_view name, bool acceptMissing)
{
    if (!o.IsDictionary() && !o.IsStream()) return false;
    const COS::ObjectPtr type = o.GetDictionary().Get("Type");
    if (!type) return acceptMissing;
    return type->IsName() && type->Text() == name;
}

}  // namespace

namespace Detail {

void EnterValueReferences(TypedWalk& walk, const COS::ObjectPtr& source, std::initializer_list<std::string_view> keys,
                          std::string_view owner)
{
    if (!source) return;
    for (const std::string_view key : keys) {
        const COS::ObjectPtr value = source->GetDictionary().Get(key);
        // A direct value has no object number of its own, so there is nothing to list for it.
        if (value && value->IsReference())
            walk.Enter(value->GetID(), std::string(owner) + "::" + std::string(key));
    }
}

}  // namespace Detail

// ---------------------------------------------------------------- font programs

// ---------------------------------------------------------------- Differences

Array_Font_Encoding_Differences::Array_Font_Encoding_Differences(Document& doc, const COS::ObjectPtr& object)
    : ArrayBase(doc, object), source(object)
{
    // -1: the last number was out of range, or the names ran past 255.
    std::int64_t code = 0;
    for (const COS::ObjectPtr& element : object->GetArray()) {
        const COS::ObjectPtr e = ResolveReference(false, element, doc);
        if (e && e->IsNumber()) {
            std::int64_t n = -1;
            try {
                // A number that ToInt refuses leaves n at -1, so it counts as out of range and
                // does not fail the array.
                n = e->ToInt();
            } catch (const Bast::Errors&) {
            }
            code = n >= 0 && n <= 255 ? n : -1;
        } else if (e && (e->IsName() || e->IsString())) {
            // When a code is named twice, the later name replaces the earlier one.
            if (code >= 0) map.insert_or_assign(static_cast<std::uint8_t>(code), e->Text());
            // With 254 /a /b /c, a takes 254 and b takes 255; the code is then -1 and c is dropped
            // until another number comes.
            code = code >= 0 && code < 255 ? code + 1 : -1;
        } else {
            ++skipped;
        }
    }
    read = map;
}

void Array_Font_Encoding_Differences::SaveSerialize(COS::ObjectPtr& out) const
{
    if (source && map == read) {
        out = COS::NewObject(*source);
        return;
    }
    COS::ObjectPtr array = COS::NewArray();
    COS::Array& a = array->GetArray();
    int expected = -1;
    for (const auto& [code, glyph] : map) {
        // A code is written only where a run starts: 65 A, 66 B, 70 F gives 65 /A /B 70 /F. The
        // starting -1 equals no code, so the first one is written too.
        if (code != expected) a.PushBack(COS::NewObject(static_cast<std::int64_t>(code)));
        COS::ObjectPtr name;
        MakeName(name, glyph);
        a.PushBack(std::move(name));
        expected = code + 1;
    }
    out = std::move(array);
}

// ---------------------------------------------------------------- CMaps

Stream_CMap::Stream_CMap(Document& doc, const COS::ObjectPtr& object) : TypedStream(doc, object)
{
    CheckDictionaryType(doc, object, "CMap", true, false);
    ReadKeys(doc);
    const COS::ObjectPtr use = Value("UseCMap");
    if (!use) return;
    if (use->IsName()) {
        UseCMapName = use->Text();
    } else {
        UseCMap = GetSwapablePtr<Stream_CMap>(doc, use);
        // A reference that led to no CMap stream may still lead to a name.
        if (!UseCMap && use->IsReference()) GetName(false, use, doc, UseCMapName);
    }
    readUseCMapName = UseCMapName;
    if (UseCMap || !UseCMapName.empty()) MarkRead("UseCMap");
}

bool Stream_CMap::Accepts(const COS::Object& o, bool) noexcept { return o.IsStream() && TypeIs(o, "CMap", false); }

void Stream_CMap::SaveRules(COS::Dictionary& dict) const
{
    COS::ObjectPtr value;
    if (UseCMap) {
        value = Detail::WriteHandle(UseCMap);
    } else if (!UseCMapName.empty()) {
        // Leaving dict alone keeps the value in the form the file had, such as a reference to the
        // name.
        if (UseCMapName == readUseCMapName) return;  // as read
        MakeName(value, UseCMapName);
    }
    SaveValue(dict, "UseCMap", std::move(value));
}

void Stream_CMap::Walk(TypedWalk& walk) const
{
    walk.Reach(UseCMap);
}

Stream_Font_ToUnicode::Stream_Font_ToUnicode(Document& doc, const COS::ObjectPtr& object) : TypedStream(doc, object)
{
    CheckDictionaryType(doc, object, "CMap", true, true);
    ReadKeys(doc);
}

bool Stream_Font_ToUnicode::Accepts(const COS::Object& o, bool) noexcept
{
    return o.IsStream() && TypeIs(o, "CMap", true);
}

void Stream_Font_ToUnicode::SaveRules(COS::Dictionary& dict) const
{
    if (!GetSource()) dict.Set("Type", COS::NewName("CMap"));
}

}  // namespace Corvane::Varn::ADP

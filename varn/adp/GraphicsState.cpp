/*
 * Reads a graphics state dictionary into typed members and supplies the handlers for the three
 * values with their own formats: dash pattern, font with size, and blend mode list. Each format
 * has a set of functions that read, compare, write, reset and test a member through an untyped
 * pointer, gathered in a KeyKind object that the key table reaches by the member's type or value
 * form. The read and compare functions share one decoder for dashes and one for blend modes, so
 * both accept the same input. The constructor checks the Type, runs the key table, then drops
 * function references that lead to the wrong kind of object.
 */
#include "varn/adp/GraphicsState.h"

#include <cmath>

#include "varn/adp/Font.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace {

// A direct, finite number.
bool GsNumber(const COS::ObjectPtr& v, double& out)
{
    if (!v || !v->IsNumber()) return false;
    try {
        out = v->ToDouble();
    } catch (const Bast::Errors&) {
        return false;
    }
    return std::isfinite(out);
}

// Decodes [[3 2] 0] to dashes {3, 2} and phase 0, while [[3 /X] 0] or an array without exactly two
// elements is refused. An empty dash array is accepted. Since GsNumber does not resolve
// references, a reference in place of a number is refused too.
bool DecodeDash(const COS::ObjectPtr& value, DashPattern& out)
{
    if (!value || !value->IsArray() || value->GetArray().Count() != 2) return false;
    const COS::ObjectPtr dashes = value->GetArray().Get(0);
    if (!dashes->IsArray()) return false;
    DashPattern read;
    read.dashes.reserve(dashes->GetArray().Count());
    for (const COS::ObjectPtr& e : dashes->GetArray()) {
        double d = 0;
        if (!GsNumber(e, d)) return false;
        read.dashes.push_back(d);
    }
    if (!GsNumber(value->GetArray().Get(1), read.phase)) return false;
    // The result is handed over only once every part has decoded, so a refusal halfway leaves out
    // unchanged.
    out = std::move(read);
    return true;
}

bool DashRead(Document&, const COS::ObjectPtr& value, void* member)
{
    DashPattern read;
    if (!DecodeDash(value, read)) return false;
    *static_cast<std::optional<DashPattern>*>(member) = std::move(read);
    return true;
}

// Compares decoded values, not objects, so two spellings of the same number count as equal. An
// empty member matches nothing.
bool DashSame(const COS::ObjectPtr& value, const void* member)
{
    const auto& dash = *static_cast<const std::optional<DashPattern>*>(member);
    DashPattern read;
    return dash && DecodeDash(value, read) && read == *dash;
}

COS::ObjectPtr DashWrite(const void* member)
{
    // The cast must name the exact member type, here and in every handler below, because the
    // untyped pointer gives the compiler nothing to check.
    const auto& dash = *static_cast<const std::optional<DashPattern>*>(member);
    if (!dash) return {};
    COS::ObjectPtr dashes;
    MakeArrayOfDouble(dashes, dash->dashes);
    COS::ObjectPtr out = COS::NewArray();
    out->GetArray().PushBack(std::move(dashes));
    COS::ObjectPtr phase;
    MakeDouble(phase, dash->phase);
    out->GetArray().PushBack(std::move(phase));
    return out;
}

// The KeyDefault is ignored: for an optional member, absence itself is the default.
template <class T>
void OptionalReset(void* member, const KeyDefault&)
{
    static_cast<std::optional<T>*>(member)->reset();
}

template <class T>
bool OptionalEmpty(const void* member, const KeyDefault&)
{
    return !static_cast<const std::optional<T>*>(member)->has_value();
}

bool FontRead(Document& doc, const COS::ObjectPtr& value, void* member)
{
    if (!value || !value->IsArray() || value->GetArray().Count() != 2) return false;
    const COS::ObjectPtr font = value->GetArray().Get(0);
    if (!font->IsReference() && !font->IsDictionary()) return false;
    FontAndSize read;
    if (!GsNumber(value->GetArray().Get(1), read.size)) return false;
    try {
        // Throwing becomes a refusal here, so one bad font does not stop the rest of the graphics
        // state from being read.
        read.font = MakeTypedHandle<Dictionary_Font>(doc, font, false);
    } catch (const Bast::Errors&) {
        return false;  // a direct font its class refuses
    }
    if (!read.font) return false;
    *static_cast<std::optional<FontAndSize>*>(member) = std::move(read);
    return true;
}

// A font held by reference is compared by object ID alone, without looking into the font; one
// given in place is compared by what it would write. The size must match exactly in both cases.
bool FontSame(const COS::ObjectPtr& value, const void* member)
{
    const auto& held = *static_cast<const std::optional<FontAndSize>*>(member);
    if (!held || !held->font) return false;
    if (!value || !value->IsArray() || value->GetArray().Count() != 2) return false;
    const COS::ObjectPtr font = value->GetArray().Get(0);
    double size = 0;
    if (!GsNumber(value->GetArray().Get(1), size) || size != held->size) return false;
    if (held->font.IsIndirect()) return font->IsReference() && font->GetID() == held->font.GetObjID();
    // A font given in place is the same while it writes what was read.
    if (!font->IsDictionary()) return false;
    const COS::ObjectPtr written = Detail::WriteHandle(held->font);
    return written && *written == *font;
}

COS::ObjectPtr FontWrite(const void* member)
{
    const auto& held = *static_cast<const std::optional<FontAndSize>*>(member);
    if (!held || !held->font) return {};
    COS::ObjectPtr out = COS::NewArray();
    out->GetArray().PushBack(Detail::WriteHandle(held->font));
    COS::ObjectPtr size;
    MakeDouble(size, held->size);
    out->GetArray().PushBack(std::move(size));
    return out;
}

// Hands the held font to the walk, since it sits inside the optional pair and not directly in a
// member of handle type.
void FontReach(TypedWalk& walk, const void* member)
{
    const auto& held = *static_cast<const std::optional<FontAndSize>*>(member);
    if (held && held->font) Detail::Reach(walk, held->font);
}

// The leading names of an array; false for no array or no leading name.
bool LeadingNames(const COS::ObjectPtr& value, std::vector<std::string>& out)
{
    out.clear();
    if (!value || !value->IsArray()) return false;
    for (const COS::ObjectPtr& e : value->GetArray()) {
        // Stops at the first element that is no name: [/Multiply /Screen 5 /Darken] yields
        // Multiply and Screen, and Darken is not reached.
        if (!e || !e->IsName()) break;
        out.push_back(e->Text());
    }
    return !out.empty();
}

bool BlendModesRead(Document&, const COS::ObjectPtr& value, void* member)
{
    std::vector<std::string> read;
    if (!LeadingNames(value, read)) return false;
    *static_cast<std::vector<std::string>*>(member) = std::move(read);
    return true;
}

bool BlendModesSame(const COS::ObjectPtr& value, const void* member)
{
    std::vector<std::string> read;
    return LeadingNames(value, read) && read == *static_cast<const std::vector<std::string>*>(member);
}

COS::ObjectPtr BlendModesWrite(const void* member)
{
    const auto& names = *static_cast<const std::vector<std::string>*>(member);
    COS::ObjectPtr out;
    // A list of one is written as a plain name, so [/Multiply] becomes /Multiply; an empty list
    // yields no object.
    if (names.size() == 1) MakeName(out, names.front());
    else if (!names.empty()) MakeArrayOfName(out, names);
    return out;
}

void BlendModesReset(void* member, const KeyDefault&) { static_cast<std::vector<std::string>*>(member)->clear(); }

bool BlendModesEmpty(const void* member, const KeyDefault&)
{
    return static_cast<const std::vector<std::string>*>(member)->empty();
}

}  // namespace

namespace Detail {
// The order of the functions is fixed: read, same, write, reset, empty, then an optional reach.
// Only the font kind holds a handle to another object, so only it fills the last place.
const KeyKind blendModesKind{&BlendModesRead, &BlendModesSame, &BlendModesWrite, &BlendModesReset, &BlendModesEmpty};
const KeyKind dashPatternKind{&DashRead, &DashSame, &DashWrite, &OptionalReset<DashPattern>,
                              &OptionalEmpty<DashPattern>};
const KeyKind fontAndSizeKind{&FontRead,  &FontSame, &FontWrite, &OptionalReset<FontAndSize>,
                              &OptionalEmpty<FontAndSize>, &FontReach};
}  // namespace Detail

Dictionary_GraphicsStateParameter::Dictionary_GraphicsStateParameter(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "ExtGState", true, true);
    ReadKeys(doc);
    // A function given by reference is kept only when it names a dictionary
    // or a stream (the keys of several forms tell their form on reading).
    for (const auto& [key, member] : std::initializer_list<std::pair<const char*, const void*>>{{"BG", &bg}, {"UCR", &ucr}}) {
        // This must follow ReadKeys, which fills the members tested here. Values given in place
        // are skipped, and a reference that resolves to nothing is dropped like one of the wrong
        // kind.
        const COS::ObjectPtr value = Value(key);
        if (!value || !value->IsReference()) continue;
        const COS::ObjectPtr found = ResolveReference(false, value, doc);
        if (!found || !(found->IsDictionary() || found->IsStream())) ForgetMember(keys, this, member);
    }
}

std::string Dictionary_GraphicsStateParameter::BlendModeName() const
{
    if (const std::string* one = blendMode.Get<NameForm>()) return *one;
    // A list read from a file has at least one name, but one set by the program may be empty, so
    // front needs this check.
    if (const auto* list = blendMode.Get<NamesForm>(); list && !list->empty()) return list->front();
    return {};
}

}  // namespace Corvane::Varn::ADP

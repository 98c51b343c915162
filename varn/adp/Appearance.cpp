/*
 * Ties the entries of appearance, icon fit, border, fixed print, measure and viewport dictionaries
 * to C++ members through static key tables, and adds the rules a table cannot express.
 * Constructors fill the members with ReadKeys, some checking Type or a name set as well. The raw
 * members keep what was given, while accessors such as Position, Rotation and UsableColor derive
 * the usable form that the SaveRules overrides write. On saving, whether GetSource holds anything
 * separates a new dictionary, which gets its entries in a set order, from one that was read.
 */
#include "varn/adp/Appearance.h"

#include "varn/Errors.h"
#include "varn/adp/Form.h"
#include "varn/adp/LeadingEntries.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

const KeyDef Dictionary_Appearance::keys[3] = {
    Key<&A::normal>("N"),
    Key<&A::rollover>("R"),
    Key<&A::down>("D"),
};

const KeyDef Dictionary_IconFit::keys[4] = {
    ChoiceKey<&I::scaleWhen, Names::iconScaleWhen>("SW", optional, Always),
    ChoiceKey<&I::scaleType, Names::iconScaleType>("S", optional, Proportional),
    Key<&I::position>("A"),
    Key<&I::fitBounds>("FB"),
};

// R, BC, BG and TP are bound here as plain values; SaveRules puts their normal form in place of
// changed ones.
const KeyDef Dictionary_AppearanceCharacteristics::keys[11] = {
    Key<&M::rotation>("R"),
    Key<&M::borderColor>("BC"),
    Key<&M::backgroundColor>("BG"),
    Key<&M::caption>("CA"),
    Key<&M::rolloverCaption>("RC"),
    Key<&M::downCaption>("AC"),
    Key<&M::icon>("I"),
    Key<&M::rolloverIcon>("RI"),
    Key<&M::downIcon>("IX"),
    Key<&M::iconFit>("IF"),
    Key<&M::captionPosition>("TP"),
};

// A dash array of 3, 2, a name and 1 gives the dash 3, 2.
const KeyDef Dictionary_BorderStyle::keys[3] = {
    Key<&B::width>("W", optional, 1),
    ChoiceKey<&B::style, Names::borderStyle>("S", optional, Solid),
    // The numbers ahead of an element that is none still make the dash.
    NumberPrefixKey<&B::dash>("D"),
};

const KeyDef Dictionary_BorderEffect::keys[2] = {
    NameKey<&E::effect>("S", optional, "S"),
    Key<&E::intensity>("I"),
};

const KeyDef Dictionary_FixedPrint::keys[3] = {
    Key<&F::matrix>("Matrix"),
    Key<&F::horizontal>("H"),
    Key<&F::vertical>("V"),
};

const KeyDef Dictionary_Measure::keys[3] = {
    NameKey<&M::type>("Type"),
    NameKey<&M::subtype>("Subtype"),
    Key<&M::ratio>("R"),
};

const KeyDef Dictionary_Viewport::keys[4] = {
    NameKey<&V::type>("Type"),
    Key<&V::bbox>("BBox"),
    Key<&V::name>("Name"),
    Key<&V::measure>("Measure"),
};

Dictionary_Appearance::Dictionary_Appearance(Document& doc, const COS::ObjectPtr& object)
    : AnnotsDictionary(doc, object)
{
    // Reading happens in this body, not in the base constructor, because the members do not exist
    // until the base is built and their initialisers would overwrite anything stored earlier.
    ReadKeys(doc);
}

std::array<double, 2> Dictionary_IconFit::Position() const noexcept
{
    if (position.size() == 2) {
        // One coordinate outside 0 to 1 drops the pair: 0.2, 1.5 gives the centre, not 0.2, 1. The
        // negated test also catches NaN.
        for (const double v : position)
            if (!(v >= 0 && v <= 1)) return {0.5, 0.5};
        return {position[0], position[1]};
    }
    // A given A that is no pair of numbers: an array of two elements counts
    // the numbers before the first element of another kind, each number not
    // read is 0; anything else is 0, 0. Without A, or for a new icon fit
    // whose position is not a pair, the centre.
    COS::ObjectPtr a;
    // The function is noexcept, so an exception leaving it would end the program; a failed lookup
    // leaves a null and counts as no A.
    try {
        a = Value("A");
    } catch (...) {
    }
    if (!a || a->IsNull() || !GetSource()) return {0.5, 0.5};
    if (!a->IsArray() || a->GetArray().Count() != 2) return {0.0, 0.0};
    const COS::ObjectPtr first = a->GetArray().Get(0);
    double left = 0;
    try {
        if (first && first->IsNumber()) left = first->ToDouble();
    } catch (...) {
    }
    // An array of 0.3 and a name ends as 0.3, 0, whereas 1.5 and a name falls back to the centre.
    if (!(left >= 0 && left <= 1)) return {0.5, 0.5};
    return {left, 0.0};
}

void Dictionary_IconFit::SaveRules(COS::Dictionary& dict) const
{
    // An entry still as read is left alone, so even an odd A survives a save that did not touch
    // it.
    if (EntryAsRead(dict, Value("A"), "A") || !dict.Get("A")) return;
    const std::array<double, 2> at = Position();
    // The centre is the default and is expressed by leaving A out; an out-of-range position also
    // arrives here as the centre.
    if (at[0] == 0.5 && at[1] == 0.5) {
        dict.Remove("A");
        return;
    }
    COS::ObjectPtr a = COS::NewArray();
    for (const double v : at) {
        COS::ObjectPtr n;
        MakeDouble(n, v);
        a->GetArray().PushBack(std::move(n));
    }
    dict.Set("A", std::move(a));
}

void Dictionary_AppearanceCharacteristics::SaveRules(COS::Dictionary& dict) const
{
    if (!GetSource()) {
        // A new dictionary always has R, ahead of its other keys.
        dict.Remove("R");
        // R is written even when the rotation is 0, and in normal form: -90 goes out as 270.
        PutEntriesFirst(dict, {{"R", COS::NewObject(static_cast<std::int64_t>(Rotation()))}});
    } else if (!EntryAsRead(dict, Value("R"), "R")) {
        dict.Set("R", COS::NewObject(static_cast<std::int64_t>(Rotation())));
    }
    for (const auto& [key, color] : {std::pair{"BC", &borderColor}, std::pair{"BG", &backgroundColor}}) {
        if (EntryAsRead(dict, Value(key), key)) continue;
        const std::vector<double> usable = UsableColor(*color);
        // An empty result means no usable colour, so a changed colour of two components removes
        // the key.
        if (usable.empty()) {
            dict.Remove(key);
            continue;
        }
        COS::ObjectPtr a = COS::NewArray();
        for (const double v : usable) {
            COS::ObjectPtr n;
            MakeDouble(n, v);
            a->GetArray().PushBack(std::move(n));
        }
        dict.Set(key, std::move(a));
    }
    if (!EntryAsRead(dict, Value("TP"), "TP")) {
        if (CaptionPosition() == 0) dict.Remove("TP");
        else dict.Set("TP", COS::NewObject(static_cast<std::int64_t>(CaptionPosition())));
    }
}

std::int32_t Dictionary_AppearanceCharacteristics::Rotation() const noexcept
{
    // Only quarter turns count: 45 gives 0, 450 gives 90. The remainder keeps the sign of its
    // operand, so -90 stays -90 until 360 is added, making 270.
    if (rotation % 90 != 0) return 0;
    const std::int64_t r = rotation % 360;
    return static_cast<std::int32_t>(r < 0 ? r + 360 : r);
}

std::vector<double> Dictionary_AppearanceCharacteristics::UsableColor(const std::vector<double>& components)
{
    const std::size_t n = components.size();
    // One, three or four components stand for grey, RGB or CMYK. A single component outside 0 to 1
    // rejects the whole colour; nothing is clamped.
    if (n != 1 && n != 3 && n != 4) return {};
    for (const double c : components)
        if (!(c >= 0 && c <= 1)) return {};
    return components;
}

namespace {

// A new dictionary's entries behind a leading Type; one read keeps its own.
void PutTypeFirst(bool fresh, COS::ObjectPtr& dict, const char* type)
{
    if (!fresh || dict->GetDictionary().Get("Type")) return;
    COS::ObjectPtr typed = COS::NewDictionary();
    COS::Dictionary& d = typed->GetDictionary();
    d.Set("Type", COS::NewName(type));
    const COS::Dictionary& from = dict->GetDictionary();
    // The old entries follow Type in their old order. The loop reads through a reference into the
    // old dictionary, so dict may be replaced only after it.
    for (std::uint32_t i = 0; i < from.Count(); ++i) d.Set(from[i].key, from[i].value);
    dict = std::move(typed);
}

}  // namespace

Dictionary_BorderStyle::Dictionary_BorderStyle(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "Border", true, true);
    ReadKeys(doc);
}

void Dictionary_BorderStyle::SaveSerialize(COS::ObjectPtr& out) const
{
    // Checked before anything is built, so a style out of range throws with out untouched.
    if (style < Solid || style > Underline)
        CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::Dictionary_BorderStyle::SaveSerialize",
                      Bast::ToWStr(static_cast<int>(style)));
    COS::ObjectPtr dict;
    TypedDictionary::SaveSerialize(dict);
    // A new border style leaves the default dash of one 3-unit dash unsaid.
    if (!GetSource() && dash == std::vector<double>{3}) dict->GetDictionary().Remove("D");
    PutTypeFirst(!GetSource(), dict, "Border");
    out = std::move(dict);
}

namespace {
// A border effect's S: none or cloudy.
constexpr NameChoice kBorderEffects[] = {{"S", 0}, {"C", 1}};
}  // namespace

Dictionary_BorderEffect::Dictionary_BorderEffect(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    ReadKeys(doc);
    // The key table takes S as a plain name, so the permitted set is checked separately, against
    // the same list that Accepts uses.
    Detail::RequireChoice(doc, Value("S"), kBorderEffects,
                          "Corvane::Varn::ADP::Dictionary_BorderEffect::Dictionary_BorderEffect");
}

bool Dictionary_BorderEffect::Accepts(const COS::Object& o, bool) noexcept
{
    // The dictionary test comes first, so the key is looked up only in an object that has keys.
    return o.IsDictionary() && Detail::ChoiceAbsentOrKnown(o, "S", kBorderEffects);
}

Dictionary_FixedPrint::Dictionary_FixedPrint(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "FixedPrint", true, false);
    ReadKeys(doc);
}

void Dictionary_FixedPrint::SaveSerialize(COS::ObjectPtr& out) const
{
    COS::ObjectPtr dict;
    TypedDictionary::SaveSerialize(dict);
    PutTypeFirst(!GetSource(), dict, "FixedPrint");
    out = std::move(dict);
}

std::array<double, 6> Dictionary_FixedPrint::Matrix() const noexcept
{
    // Anything but exactly six numbers gives the identity matrix; a list of five is not padded.
    if (matrix.size() != 6) return {1, 0, 0, 1, 0, 0};
    return {matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
}

}  // namespace Corvane::Varn::ADP

#include "varn/adp/Appearance.h"

#include "varn/Errors.h"
#include "varn/adp/Form.h"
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

const KeyDef Dictionary_BorderStyle::keys[3] = {
    Key<&B::width>("W", optional, 1),
    ChoiceKey<&B::style, Names::borderStyle>("S", optional, Solid),
    Key<&B::dash>("D"),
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
    ReadKeys(doc);
}

std::array<double, 2> Dictionary_IconFit::Position() const noexcept
{
    if (position.size() != 2) return {0.5, 0.5};
    for (const double v : position)
        if (!(v >= 0 && v <= 1)) return {0.5, 0.5};
    return {position[0], position[1]};
}

std::int32_t Dictionary_AppearanceCharacteristics::Rotation() const noexcept
{
    if (rotation % 90 != 0) return 0;
    const std::int32_t r = rotation % 360;
    return r < 0 ? r + 360 : r;
}

std::vector<double> Dictionary_AppearanceCharacteristics::UsableColor(const std::vector<double>& components)
{
    const std::size_t n = components.size();
    if (n != 1 && n != 3 && n != 4) return {};
    for (const double c : components)
        if (!(c >= 0 && c <= 1)) return {};
    return components;
}

void Dictionary_BorderStyle::SaveSerialize(COS::ObjectPtr& out) const
{
    if (style < Solid || style > Underline)
        CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::Dictionary_BorderStyle::SaveSerialize",
                      Bast::ToWStr(static_cast<int>(style)));
    TypedDictionary::SaveSerialize(out);
}

std::array<double, 6> Dictionary_FixedPrint::Matrix() const noexcept
{
    if (matrix.size() != 6) return {1, 0, 0, 1, 0, 0};
    return {matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
}

}  // namespace Corvane::Varn::ADP

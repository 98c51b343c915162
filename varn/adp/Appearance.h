#pragma once
// How an annotation or a widget looks: its appearance streams (AP), a
// widget's appearance characteristics (MK) and icon fit, border styles and
// effects, a watermark's fixed-print placement, and the measure and
// viewport dictionaries of measured regions. Keys a class does not model,
// and values it does not accept, are written back as read; the accessors
// give the values in the normal form the drawing code wants.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "varn/adp/AnnotsBase.h"
#include "varn/adp/Containers.h"
#include "varn/adp/Rect.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class Stream_XObject_Form;
class TypedWalk;

// A state dictionary given by reference is read at once and bound only when
// it is a dictionary, whoever asks for it.
template <>
inline constexpr ReferencePolicy containerReferencePolicy<Dictionary<Memory::SwapablePtr<Stream_XObject_Form>>> =
    ReferencePolicy::AlwaysChecked;

// The appearance dictionary: each of N, R and D one form XObject or a
// dictionary of them by appearance state.
class Dictionary_Appearance final : public AnnotsDictionary<Dictionary_Appearance> {
public:
    using Form = Memory::SwapablePtr<Stream_XObject_Form>;
    using StateForms = Dictionary<Form>;
    using States = Memory::SwapablePtr<StateForms>;
    using Appearances = OneOf<Stream_XObject_Form, StateForms>;

    Dictionary_Appearance() { SetKeyDefaults(); }
    Dictionary_Appearance(Document& doc, const COS::ObjectPtr& object);

    Appearances normal, rollover, down;

    using A = Dictionary_Appearance;
    static const KeyDef keys[3];
};

namespace Names {
inline constexpr NameChoice iconScaleWhen[] = {{"A", 0}, {"B", 1}, {"S", 2}, {"N", 3}};
inline constexpr NameChoice iconScaleType[] = {{"A", 0}, {"P", 1}};
inline constexpr NameChoice borderStyle[] = {{"S", 0}, {"D", 1}, {"B", 2}, {"I", 3}, {"U", 4}};
}  // namespace Names

class Dictionary_IconFit final : public TypedDictionary<Dictionary_IconFit> {
public:
    enum ScaleWhen : std::int32_t { Always, Bigger, Smaller, Never };
    enum ScaleType : std::int32_t { Anamorphic, Proportional };

    Dictionary_IconFit() { SetKeyDefaults(); }
    Dictionary_IconFit(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object) { ReadKeys(doc); }
    // A: the leftover space's fractions left and below; 0.5, 0.5 when A is
    // absent or a number of the pair lies outside 0 to 1; an A that is no
    // pair of numbers gives 0 for every number it does not give.
    std::array<double, 2> Position() const noexcept;

    ScaleWhen scaleWhen;
    ScaleType scaleType;
    std::vector<double> position;
    bool fitBounds;

    using I = Dictionary_IconFit;
    static const KeyDef keys[4];

protected:
    // A position written anew is the one Position() gives, left out at the
    // centre.
    void SaveRules(COS::Dictionary& dict) const override;
};

// A widget's appearance characteristics.
class Dictionary_AppearanceCharacteristics final : public TypedDictionary<Dictionary_AppearanceCharacteristics> {
public:
    Dictionary_AppearanceCharacteristics() { SetKeyDefaults(); }
    Dictionary_AppearanceCharacteristics(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }
    // R brought to 0, 90, 180 or 270; 0 when it is no multiple of 90. R is
    // read as a 64-bit integer, so a multiple of 90 beyond 32 bits counts.
    std::int32_t Rotation() const noexcept;
    // A colour of 1, 3 or 4 components within 0 to 1, else none (empty).
    static std::vector<double> UsableColor(const std::vector<double>& components);
    // TP: 0 to 6, 0 for any other value.
    std::int32_t CaptionPosition() const noexcept { return captionPosition >= 0 && captionPosition <= 6 ? captionPosition : 0; }

    std::int64_t rotation;
    std::vector<double> borderColor, backgroundColor;
    std::wstring caption;
    // RC and AC: none when absent; an empty text present is a caption too.
    std::optional<std::wstring> rolloverCaption, downCaption;
    Memory::SwapablePtr<Stream_XObject_Form> icon, rolloverIcon, downIcon;
    Memory::SwapablePtr<Dictionary_IconFit> iconFit;
    std::int32_t captionPosition;

    using M = Dictionary_AppearanceCharacteristics;
    static const KeyDef keys[11];

protected:
    // Values written anew are the ones the accessors give: R as 0, 90, 180
    // or 270 (a new dictionary always has it), a colour only when usable, TP
    // only when 1 to 6. Values read and left alone stay as read.
    void SaveRules(COS::Dictionary& dict) const override;
};

class Dictionary_BorderStyle final : public TypedDictionary<Dictionary_BorderStyle> {
public:
    enum Style : std::int32_t { Solid, Dashed, Beveled, Inset, Underline };

    Dictionary_BorderStyle() { SetKeyDefaults(); }
    // A Type other than Border raises ERR_PDF_SYNTAX.
    Dictionary_BorderStyle(Document& doc, const COS::ObjectPtr& object);
    // D, or the default dash of one 3-unit dash when none was given.
    std::vector<double> DashArray() const { return dash.empty() ? std::vector<double>{3} : dash; }

    double width;
    Style style;  // a name outside the five stays in the file and reads as solid
    std::vector<double> dash;

    // A style set outside the five raises ERR_INCONSISTENCY (its number). A
    // new border style names its Type.
    void SaveSerialize(COS::ObjectPtr& out) const override;

    using B = Dictionary_BorderStyle;
    static const KeyDef keys[3];

    // Only a dictionary that names no other Type is taken, references too.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return o.IsDictionary() && Detail::KeyAbsentOrNamed(o, "Type", {"Border"});
    }
};

using BorderStyleKind = Dictionary_BorderStyle::Style;

class Dictionary_BorderEffect final : public TypedDictionary<Dictionary_BorderEffect> {
public:
    Dictionary_BorderEffect() { SetKeyDefaults(); }
    // An S that is no name raises ERR_PDF_SYNTAX (from GetName); a name other
    // than S and C raises ERR_PDF_SYNTAX (the name as data).
    Dictionary_BorderEffect(Document& doc, const COS::ObjectPtr& object);
    // S C is the cloudy border.
    bool IsCloudy() const noexcept { return effect == "C"; }

    std::string effect;  // S: "S" (no effect) or "C" (cloudy)
    double intensity;

    using E = Dictionary_BorderEffect;
    static const KeyDef keys[2];

    // Only a dictionary whose S can be an effect is taken, references too
    // (an S given by reference is left to the constructor).
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept;
};

// Where a watermark is printed whatever the page size.
class Dictionary_FixedPrint final : public TypedDictionary<Dictionary_FixedPrint> {
public:
    Dictionary_FixedPrint() { SetKeyDefaults(); }
    // Type must be FixedPrint: absent raises ERR_PDF_OBJECT_DAMAGED, another
    // value ERR_PDF_SYNTAX.
    Dictionary_FixedPrint(Document& doc, const COS::ObjectPtr& object);
    // The six matrix numbers; the identity unless Matrix gives six.
    std::array<double, 6> Matrix() const noexcept;

    std::vector<double> matrix;
    double horizontal, vertical;

    // A new fixed-print dictionary names its Type.
    void SaveSerialize(COS::ObjectPtr& out) const override;

    using F = Dictionary_FixedPrint;
    static const KeyDef keys[3];

    // Only a dictionary whose Type is FixedPrint is taken, references too.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        if (!o.IsDictionary()) return false;
        const COS::ObjectPtr type = o.GetDictionary().Get("Type");
        return type && type->IsName("FixedPrint");
    }
};

// A measure dictionary: the measurement system's type; the number formats
// of a rectilinear measure are kept as read.
class Dictionary_Measure final : public TypedDictionary<Dictionary_Measure> {
public:
    Dictionary_Measure() { SetKeyDefaults(); }
    Dictionary_Measure(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object) { ReadKeys(doc); }

    std::string type;     // Measure, when given
    std::string subtype;  // RL (rectilinear) or GEO, as a name
    std::string ratio;    // R: the scale ratio text, bytes as stored

    using M = Dictionary_Measure;
    static const KeyDef keys[3];
};

// A page region with a measurement system of its own.
class Dictionary_Viewport final : public TypedDictionary<Dictionary_Viewport> {
public:
    Dictionary_Viewport() { SetKeyDefaults(); }
    Dictionary_Viewport(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object) { ReadKeys(doc); }

    std::string type;  // Viewport, when given
    Memory::SwapablePtr<Rectangle> bbox;
    std::string name;  // bytes as stored
    Memory::SwapablePtr<Dictionary_Measure> measure;

    using V = Dictionary_Viewport;
    static const KeyDef keys[4];
};

}  // namespace Corvane::Varn::ADP

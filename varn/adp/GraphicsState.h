#pragma once
// Graphics state parameter dictionaries (ExtGState). Each key is held in the
// member of its own type, a key of several forms in one member holding the
// form read; a key given in a form no member takes (a dash pattern whose
// parts are not all numbers, a font that is no reference) stays as read, and
// so does every key the class does not know.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "varn/adp/Containers.h"
#include "varn/adp/Function.h"
#include "varn/adp/Halftone.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/ViewerPreferences.h"

namespace Corvane::Varn::ADP {

class TypedWalk;
class Dictionary_SoftMask;
class Dictionary_Font;

// D: the dash array (lengths in user space) and the phase.
struct DashPattern {
    std::vector<double> dashes;
    double phase = 0;
    bool operator==(const DashPattern&) const = default;
};

// Font: the font dictionary and the size to set it in.
struct FontAndSize {
    Memory::SwapablePtr<Dictionary_Font> font;
    double size = 0;
};

namespace Detail {
// D: an array of an array of direct numbers and a direct number. Font: an
// array of a font (a reference to it, or a direct dictionary) and a direct
// number. Anything else is refused and stays as read.
extern const KeyKind dashPatternKind, fontAndSizeKind;
// BM as an array: its names up to the first element that is no name (an
// array that starts with none is refused); a list of one writes as a name.
extern const KeyKind blendModesKind;
template <>
struct KindFor<std::optional<DashPattern>> {
    static constexpr const KeyKind* kind = &dashPatternKind;
};
template <>
struct KindFor<std::optional<FontAndSize>> {
    static constexpr const KeyKind* kind = &fontAndSizeKind;
};
}  // namespace Detail

// BM given as an array: the blend modes in order, the first one the reader
// knows to be used.
using NamesForm = ValueForm<std::vector<std::string>, Detail::blendModesKind>;

class Dictionary_GraphicsStateParameter final : public TypedDictionary<Dictionary_GraphicsStateParameter> {
public:
    using Self = Dictionary_GraphicsStateParameter;
    using FunctionArray = Array<Memory::SwapablePtr<Function>>;

    // A new graphics state names its Type; one read without it stays so.
    Dictionary_GraphicsStateParameter()
    {
        SetKeyDefaults();
        type = "ExtGState";
    }
    // A Type other than ExtGState raises ERR_PDF_SYNTAX.
    Dictionary_GraphicsStateParameter(Document& doc, const COS::ObjectPtr& object);

    std::string type;  // Type: ExtGState, or empty when the file has none
    double lineWidth, miterLimit, flatness, smoothness, strokeAlpha, fillAlpha;
    std::int32_t lineCap, lineJoin, overprintMode;
    std::string intent;
    bool overprintStroke, overprintFill, strokeAdjust, alphaIsShape, textKnockout;
    std::optional<DashPattern> dash;  // D
    std::optional<FontAndSize> font;  // Font
    // BM: one blend mode, or a list of them.
    OneOf<NameForm, NamesForm> blendMode;
    Memory::SwapablePtr<Function> bg, ucr;
    // BG2, UCR2: a function or a name (Default).
    OneOf<Function, NameForm> bg2, ucr2;
    // TR, TR2: one function, one per colour component, or a name (Identity,
    // Default).
    OneOf<Function, FunctionArray, NameForm> tr, tr2;
    OneOf<Halftone, NameForm> halftone;  // HT: a halftone or a name (Default)
    OneOf<Dictionary_SoftMask, NameForm> sMask;  // SMask: a soft mask or a name (None)

    static constexpr KeyDef keys[] = {
        NameKey<&Self::type>("Type"),
        Key<&Self::lineWidth>("LW"),
        Key<&Self::lineCap>("LC"),
        Key<&Self::lineJoin>("LJ"),
        Key<&Self::miterLimit>("ML"),
        Key<&Self::dash>("D"),
        NameKey<&Self::intent>("RI"),
        Key<&Self::overprintStroke>("OP"),
        Key<&Self::overprintFill>("op"),
        Key<&Self::overprintMode>("OPM"),
        Key<&Self::font>("Font"),
        Key<&Self::bg>("BG"),
        Key<&Self::bg2>("BG2"),
        Key<&Self::ucr>("UCR"),
        Key<&Self::ucr2>("UCR2"),
        Key<&Self::tr>("TR"),
        Key<&Self::tr2>("TR2"),
        Key<&Self::halftone>("HT"),
        Key<&Self::flatness>("FL"),
        Key<&Self::smoothness>("SM"),
        Key<&Self::strokeAdjust>("SA"),
        Key<&Self::blendMode>("BM"),
        Key<&Self::sMask>("SMask"),
        Key<&Self::strokeAlpha>("CA", optional, 1),
        Key<&Self::fillAlpha>("ca", optional, 1),
        Key<&Self::alphaIsShape>("AIS"),
        Key<&Self::textKnockout>("TK", optional, 1),
    };

    // The blend mode BM names: its one name, or the first name of its list;
    // empty without one.
    std::string BlendModeName() const;

    // A dictionary given in place with another Type is no graphics state
    // (and raises nothing).
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return o.IsDictionary() && Detail::NameAbsentOr(o, "Type", {"ExtGState"});
    }
};

}  // namespace Corvane::Varn::ADP

// The soft mask completes the graphics state (its group is a form, whose
// resources hold graphics states in turn).
#include "varn/adp/Group.h"

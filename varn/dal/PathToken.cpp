/*
 * Reads and changes the line style and colours that apply to one path in a content stream. A
 * getter searches backwards from the path's first operator for the one that last set the parameter
 * and falls back to the initial value when there is none. A setter compares with the current
 * value, puts the new operator before the path (in place of the old one where nothing between
 * depends on it), and repeats the old value after the path where later content relies on it.
 * Decisions and new operators are made before the operator list is touched, because the positions
 * and current values are read from that same list.
 */
#include "varn/dal/PathToken.h"

#include <cmath>
#include <optional>
#include <string>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/Library.h"
#include "varn/dal/helpers/Colors.h"
#include "varn/dal/helpers/Resources.h"

namespace Corvane::Varn::DAL {

namespace AC = ADP::Content;

// One line-style property: its parameter, its operator and its
// graphics-state entry.
struct PathToken::Style {
    GSParm param;
    std::int32_t code;
    const char* entry;
};

// One side of the colours: stroke or fill.
struct PathToken::ColorSide {
    GSParm spaceParam, colorParam;
    // The gray, rgb and cmyk operators set space and colour at once, so one operator can be the
    // setter of both; SetColor treats that case apart in several places.
    std::int32_t spaceCode, componentsCode, patternCode, grayCode, rgbCode, cmykCode;
};

namespace {

constexpr const char* kPathTokenName = "Corvane::Varn::DAL::PathToken::PathToken";

const PathToken::Style kPathWidth{GSParms::LineWidth, AC::Code::w, "LW"};
const PathToken::Style kPathCap{GSParms::LineCap, AC::Code::J, "LC"};
const PathToken::Style kPathJoin{GSParms::LineJoin, AC::Code::j, "LJ"};
const PathToken::Style kPathMiter{GSParms::MiterLimit, AC::Code::M, "ML"};
const PathToken::Style kPathDash{GSParms::Dash, AC::Code::d, "D"};

const PathToken::ColorSide kPathStroke{GSParms::StrokeColorSpace, GSParms::StrokeColor, AC::Code::CS, AC::Code::SC,
                                       AC::Code::SCN, AC::Code::G, AC::Code::RG, AC::Code::K};
const PathToken::ColorSide kPathFill{GSParms::FillColorSpace, GSParms::FillColor, AC::Code::cs, AC::Code::sc,
                                     AC::Code::scn, AC::Code::g, AC::Code::rg, AC::Code::k};

// A number operand of a graphics-state entry.
double PathNumber(const COS::ObjectPtr& v, const char* function)
{
    if (!v || !v->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, function);
    const double d = v->ToDouble();
    // Infinity and NaN are refused too, so callers can truncate and cast the result.
    if (!std::isfinite(d)) CORVANE_THROW(ERR_PDF_SYNTAX, function);
    return d;
}

// Takes a DashPattern for all properties: the one-number operators read only its phase, and the
// dash operator, the default case, uses both parts.
AC::Operator::Ptr PathStyleOperator(std::int32_t code, const DashPattern& v)
{
    const double x = v.phase;
    switch (code) {
    case AC::Code::w: return std::make_unique<AC::Operator_w>(std::array<double, 1>{x});
    case AC::Code::M: return std::make_unique<AC::Operator_M>(std::array<double, 1>{x});
    // The setters let through only 0, 1 and 2, which a double holds exactly, so the cast loses
    // nothing.
    case AC::Code::J: return std::make_unique<AC::Operator_J>(static_cast<std::int32_t>(x));
    case AC::Code::j: return std::make_unique<AC::Operator_j>(static_cast<std::int32_t>(x));
    default: return std::make_unique<AC::Operator_d>(v.phase, v.array);
    }
}

// An operator of one of the colour codes with the components.
AC::Operator::Ptr PathColorOperator(std::int32_t code, const std::vector<double>& c)
{
    // at() raises std::out_of_range when there are too few components, and extra ones are ignored.
    // The SC and sc operators take the list as it is, whatever its length.
    switch (code) {
    case AC::Code::G: return std::make_unique<AC::Operator_G>(std::array<double, 1>{c.at(0)});
    case AC::Code::g: return std::make_unique<AC::Operator_g>(std::array<double, 1>{c.at(0)});
    case AC::Code::RG: return std::make_unique<AC::Operator_RG>(std::array<double, 3>{c.at(0), c.at(1), c.at(2)});
    case AC::Code::rg: return std::make_unique<AC::Operator_rg>(std::array<double, 3>{c.at(0), c.at(1), c.at(2)});
    case AC::Code::K:
        return std::make_unique<AC::Operator_K>(std::array<double, 4>{c.at(0), c.at(1), c.at(2), c.at(3)});
    case AC::Code::k:
        return std::make_unique<AC::Operator_k>(std::array<double, 4>{c.at(0), c.at(1), c.at(2), c.at(3)});
    case AC::Code::SC: return std::make_unique<AC::Operator_SC>(c);
    default: return std::make_unique<AC::Operator_sc>(c);
    }
}

}  // namespace

PathToken::PathToken(std::int32_t kind, std::shared_ptr<Core> core, std::shared_ptr<Content> content,
                     const Position& position)
    : Token(kind, std::move(core), std::move(content), position)
{
    (void)kPathTokenName;
}

PathToken::Position PathToken::FindSetter(GSParm param) const
{
    const Position first = GetTokenFirstOpIt();
    // Nothing stands before the path, and std::prev of the first position would be invalid. End is
    // the answer for "never set", which the readers turn into the initial value.
    if (first == GetContent()->Begin()) return GetContent()->End();
    // Starting one before the path's first operator leaves the path's own operators out of the
    // search.
    return GetParamChangingOp(std::prev(first), param);
}

void PathToken::ResetPropertiesToDefaults()
{
    Token::ResetPropertiesToDefaults();
    // With colour-space preferences in use, black in the preferred RGB kind can be written as a
    // single RG or rg operator. The setters below add nothing where the value already is the
    // default.
    const std::int32_t rgb = GetPreferredRGBCSKind();
    SetStrokeColor(rgb, {0, 0, 0});
    SetFillColor(rgb, {0, 0, 0});
    SetLineWidth(1.0);
    SetLineCap(0);
    SetLineJoin(0);
    SetMiterLimit(10.0);
    SetLineDashPattern({});
}

// ---- line style

double PathToken::GetStyleNumber(const Style& style, Position& at, const char* function) const
{
    RequireLive(function);
    // Hands the setter's position back to the caller as well; SetStyle needs it to decide whether
    // that operator can be replaced.
    at = FindSetter(style.param);
    const Position end = GetContent()->End();
    // The initial values of the PDF graphics state: width 1, miter limit 10, and 0 for cap and
    // join.
    if (at == end) {
        if (style.code == AC::Code::w) return 1.0;
        if (style.code == AC::Code::M) return 10.0;
        return 0;
    }
    const AC::Operator& op = OperatorAt(at, function);
    // Goes by the type of the operator found, since the value can come from the property's own
    // operator or from a gs.
    switch (op.GetType()) {
    case AC::Code::w: return static_cast<const AC::Operator_w&>(op).Get(0);
    case AC::Code::M: return static_cast<const AC::Operator_M&>(op).Get(0);
    case AC::Code::J: return static_cast<const AC::Operator_J&>(op).Get();
    case AC::Code::j: return static_cast<const AC::Operator_j&>(op).Get();
    default: break;
    }
    // a gs whose dictionary has the entry
    const Content::ResourcesHandle resources = GetContent()->GetResources();
    if (!resources) CORVANE_THROW(ERR_PDF_STRUCTURE, function);
    const GSHandle gs = MapGSNameToGS(resources, static_cast<const AC::Operator_gs&>(op).name);
    const COS::ObjectPtr v = GSEntry(gs, style.entry);
    // The gs was found as the setter of this very parameter, so a missing entry contradicts the
    // search and is an error, not a reason to use the default.
    if (!v) CORVANE_THROW(ERR_INCONSISTENCY, function);
    const double n = PathNumber(v, function);
    if (style.code == AC::Code::J || style.code == AC::Code::j) {
        // An integer entry: the digits before any point.
        const double i = std::trunc(n);
        // Anything but 1 or 2 reads as 0: 1.9 is cut to 1, while 3 and -1 both give 0.
        return i == 1 || i == 2 ? i : 0;
    }
    return n;
}

double PathToken::GetLineWidth(Position& at) const
{
    return GetStyleNumber(kPathWidth, at, "Corvane::Varn::DAL::PathToken::GetLineWidth");
}

std::int32_t PathToken::GetLineCap(Position& at) const
{
    return static_cast<std::int32_t>(GetStyleNumber(kPathCap, at, "Corvane::Varn::DAL::PathToken::GetLineCap"));
}

std::int32_t PathToken::GetLineJoin(Position& at) const
{
    return static_cast<std::int32_t>(GetStyleNumber(kPathJoin, at, "Corvane::Varn::DAL::PathToken::GetLineJoin"));
}

double PathToken::GetMiterLimit(Position& at) const
{
    return GetStyleNumber(kPathMiter, at, "Corvane::Varn::DAL::PathToken::GetMiterLimit");
}

DashPattern PathToken::GetLineDashPattern(Position& at) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::PathToken::GetLineDashPattern";
    RequireLive(fn);
    at = FindSetter(GSParms::Dash);
    // An empty pattern with phase 0 is a solid line.
    if (at == GetContent()->End()) return {};
    const AC::Operator& op = OperatorAt(at, fn);
    if (op.GetType() == AC::Code::d) {
        const auto& d = static_cast<const AC::Operator_d&>(op);
        return {d.GetDashes(), d.GetPhase()};
    }
    const Content::ResourcesHandle resources = GetContent()->GetResources();
    if (!resources) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
    const GSHandle gs = MapGSNameToGS(resources, static_cast<const AC::Operator_gs&>(op).name);
    const COS::ObjectPtr v = GSEntry(gs, "D");
    if (!v) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    // The dash array, its phase and the single dash lengths can each be a reference, so each is
    // looked up before it is read.
    auto resolve = [&](COS::ObjectPtr o) {
        if (o && o->IsReference()) o = GetCore()->GetStore().GetCOSObject(o->GetID());
        return o;
    };
    // The entry is an array of two parts, the dashes and the phase: [[3 2] 1] gives the dashes 3
    // and 2 with phase 1.
    if (!v->IsArray() || v->GetArray().Count() < 2) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
    const COS::ObjectPtr array = resolve(v->GetArray().Get(0)), phase = resolve(v->GetArray().Get(1));
    if (!array || !array->IsArray()) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
    DashPattern out;
    out.phase = PathNumber(phase, fn);
    const std::size_t n = array->GetArray().Count();
    out.array.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.array.push_back(PathNumber(resolve(array->GetArray().Get(i)), fn));
    return out;
}

// The scheme of every line-style setter; value.phase carries the number of
// the one-number properties.
void PathToken::SetStyle(const Style& style, const DashPattern& value, const char* function)
{
    const std::shared_ptr<Content>& content = GetContent();
    Position at;
    DashPattern current;
    if (style.code == AC::Code::d) current = GetLineDashPattern(at);
    else current.phase = GetStyleNumber(style, at, function);
    // A value already in force adds no operator, so setting the same value twice leaves the
    // content alone.
    if (current == value) return;
    const Position first = GetTokenFirstOpIt(), last = GetTokenLastOpIt(), end = content->End();
    // Decided before the list changes.
    const bool inPlace = at != end && OperatorAt(at, function).GetType() == style.code &&
                         IsGSParmSafeToChange(style.param, std::next(at), first);
    // True when something after the path still depends on the value in force now. Setting width 3
    // on a path where no width was set then gives 3 w before the path and 1 w after it.
    const bool restore = !IsGSParmSafeToChange(style.param, std::next(last), end);
    AC::Operator::Ptr next = PathStyleOperator(style.code, value);
    // Built from the value read, not copied from the setter, so it also works when that value came
    // from a gs or was the default.
    AC::Operator::Ptr old = restore ? PathStyleOperator(style.code, current) : nullptr;
    if (restore) content->InsertOperator(std::next(last), std::move(old));
    if (inPlace) content->ReplaceOperator(at, std::move(next));
    else content->InsertOperator(first, std::move(next));
}

void PathToken::SetLineWidth(double width)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::PathToken::SetLineWidth";
    RequireLive(fn);
    // The negated comparison also refuses NaN; a width of 0 is allowed.
    if (!(width >= 0) || !std::isfinite(width)) CORVANE_THROW(ERR_OUT_OF_RANGE, fn);
    SetStyle(kPathWidth, {{}, width}, fn);
}

void PathToken::SetMiterLimit(double limit)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::PathToken::SetMiterLimit";
    RequireLive(fn);
    // Takes the same range as the line width: 0 or more, and finite.
    if (!(limit >= 0) || !std::isfinite(limit)) CORVANE_THROW(ERR_OUT_OF_RANGE, fn);
    SetStyle(kPathMiter, {{}, limit}, fn);
}

void PathToken::SetLineCap(std::int32_t cap)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::PathToken::SetLineCap";
    RequireLive(fn);
    if (cap < 0 || cap > 2) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    SetStyle(kPathCap, {{}, static_cast<double>(cap)}, fn);
}

void PathToken::SetLineJoin(std::int32_t join)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::PathToken::SetLineJoin";
    RequireLive(fn);
    if (join < 0 || join > 2) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    SetStyle(kPathJoin, {{}, static_cast<double>(join)}, fn);
}

void PathToken::SetLineDashPattern(const DashPattern& dash)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::PathToken::SetLineDashPattern";
    RequireLive(fn);
    // A dash length of 0 is refused along with negative and non-finite ones. An empty array passes
    // and means a solid line.
    for (const double d : dash.array)
        if (!(d > 0) || !std::isfinite(d)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // The phase only has to be finite; it may be negative.
    if (!std::isfinite(dash.phase)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    SetStyle(kPathDash, dash, fn);
}

// ---- colours

void PathToken::ReadColor(const ColorSide& side, ColorSpaceHandle& space, Position& spaceAt, Position& colorAt,
                          std::vector<double>& components, const char* function) const
{
    RequireLive(function);
    const std::shared_ptr<Content>& content = GetContent();
    const Position end = content->End();
    // Space and colour are searched for separately. Both searches can end at the same operator,
    // for instance an rg, and callers compare the two positions to find that out.
    spaceAt = FindSetter(side.spaceParam);
    colorAt = FindSetter(side.colorParam);
    // Fetched at first use and then kept; a colour operator with a space already known by other
    // means never asks for the resources again.
    std::optional<Content::ResourcesHandle> resources;
    auto res = [&]() -> const Content::ResourcesHandle& {
        if (!resources) resources = content->GetResources();
        return *resources;
    };
    const Core& core = *GetCore();
    // The initial colour space is gray when no operator has set one.
    if (spaceAt == end) {
        space = FindDefaultGrayCS(res(), core);
    } else {
        const AC::Operator& op = OperatorAt(spaceAt, function);
        const std::int32_t type = op.GetType();
        // The short colour operators name no space, so the space follows from the operator's type.
        if (type == side.grayCode) space = FindDefaultGrayCS(res(), core);
        else if (type == side.rgbCode) space = FindDefaultRGBCS(res(), core);
        else if (type == side.cmykCode) space = FindDefaultCMYKCS(res(), core);
        else {
            // What remains must be a CS or cs: any type other than cs is read as a CS.
            const std::string& name = type == AC::Code::cs ? static_cast<const AC::Operator_cs&>(op).name
                                                           : static_cast<const AC::Operator_CS&>(op).name;
            // The device names are matched before the resources are searched, so a resource entry
            // under one of these names is not used. A Pattern space raises an error, which also
            // stops SetColor, since it reads the current colour first.
            if (name == "DeviceGray") space = FindDefaultGrayCS(res(), core);
            else if (name == "DeviceRGB") space = FindDefaultRGBCS(res(), core);
            else if (name == "DeviceCMYK" || name == "CalCMYK") space = FindDefaultCMYKCS(res(), core);
            else if (name == "Pattern") CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, function);
            else {
                const Content::ResourcesHandle& r = res();
                if (!r) CORVANE_THROW(ERR_PDF_STRUCTURE, function);
                const auto map = r->colorSpace;
                if (!map) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, function);
                // A name the resources do not hold is an error; no other space is put in its
                // place.
                const auto it = map->entries.find(name);
                if (it == map->entries.end() || !it->second)
                    CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, function);
                space = it->second;
            }
        }
    }
    components.clear();
    // Without a colour operator the space's own default colour holds.
    if (colorAt == end) {
        Colors::GetDefaultColor(space, components);
        return;
    }
    const AC::Operator& op = OperatorAt(colorAt, function);
    const std::int32_t type = op.GetType();
    // Each side's operators are classes of their own.
    auto numbers = [&](const auto& o) {
        const auto& v = o.Values();
        components.assign(v.begin(), v.end());
    };
    // Appends, which is right only because components was cleared above.
    auto counted = [&](const auto& o) {
        for (std::size_t i = 0; i < o.Count(); ++i) components.push_back(o.Get(i));
    };
    if (type == AC::Code::SC) {
        counted(static_cast<const AC::Operator_SC&>(op));
    } else if (type == AC::Code::sc) {
        counted(static_cast<const AC::Operator_sc&>(op));
    } else if (type == AC::Code::SCN) {
        components = static_cast<const AC::Operator_SCN&>(op).Components();
    } else if (type == AC::Code::scn) {
        components = static_cast<const AC::Operator_scn&>(op).Components();
    } else if (type == AC::Code::G) {
        numbers(static_cast<const AC::Operator_G&>(op));
    } else if (type == AC::Code::g) {
        numbers(static_cast<const AC::Operator_g&>(op));
    } else if (type == AC::Code::RG) {
        numbers(static_cast<const AC::Operator_RG&>(op));
    } else if (type == AC::Code::rg) {
        numbers(static_cast<const AC::Operator_rg&>(op));
    } else if (type == AC::Code::K) {
        numbers(static_cast<const AC::Operator_K&>(op));
    } else if (type == AC::Code::k) {
        numbers(static_cast<const AC::Operator_k&>(op));
    } else {
        // Reached when the colour's setter is a CS or cs: choosing a space also sets the colour to
        // that space's default.
        Colors::GetDefaultColor(space, components);
    }
    // A colour of a count that names no device space, set in a space of
    // another count, is the space's colour as the page draws it: the missing
    // components 0, the extra numbers dropped.
    const std::size_t n = Colors::GetCompNum(space);
    // Five numbers in a space of two components are cut to the first two, and none become two
    // zeros. A count of 1, 3 or 4 is left alone even where it does not fit the space.
    if (n > 0 && components.size() != n && components.size() != 1 && components.size() != 3 &&
        components.size() != 4)
        components.resize(n, 0.0);
}

void PathToken::GetStrokeColor(ColorSpaceHandle& space, Position& spaceAt, Position& colorAt,
                               std::vector<double>& components) const
{
    ReadColor(kPathStroke, space, spaceAt, colorAt, components, "Corvane::Varn::DAL::PathToken::GetStrokeColor");
}

void PathToken::GetFillColor(ColorSpaceHandle& space, Position& spaceAt, Position& colorAt,
                             std::vector<double>& components) const
{
    ReadColor(kPathFill, space, spaceAt, colorAt, components, "Corvane::Varn::DAL::PathToken::GetFillColor");
}

namespace {

void PathRequireKind(std::int32_t kind, const char* function)
{
    // The same range for reading and setting, tested before the kind is used for a conversion.
    if (kind < 1 || kind > 6) CORVANE_THROW(ERR_WRONG_PARAM, function);
}

}  // namespace

std::vector<double> PathToken::ConvertedColor(const ColorSide& side, std::int32_t kind, const char* function) const
{
    PathRequireKind(kind, function);
    ColorSpaceHandle space;
    Position spaceAt, colorAt, at;
    std::vector<double> components, out;
    ReadColor(side, space, spaceAt, colorAt, components, function);
    // Undercolour removal and black generation can change the converted numbers, so the functions
    // in force at the path are looked up first. Where they were set does not matter here.
    const FunctionHandle ucr = GetColorFunction(true, at, function), bg = GetColorFunction(false, at, function);
    GetCore()->GetColors().ConvertColor(space, components, kind, out, bg, ucr);
    return out;
}

std::vector<double> PathToken::GetStrokeColor(std::int32_t kind) const
{
    return ConvertedColor(kPathStroke, kind, "Corvane::Varn::DAL::PathToken::GetStrokeColor");
}

std::vector<double> PathToken::GetFillColor(std::int32_t kind) const
{
    return ConvertedColor(kPathFill, kind, "Corvane::Varn::DAL::PathToken::GetFillColor");
}

void PathToken::SetStrokeColor(std::int32_t kind, const std::vector<double>& components)
{
    SetColor(kPathStroke, kind, components, "Corvane::Varn::DAL::PathToken::SetStrokeColor");
}

void PathToken::SetFillColor(std::int32_t kind, const std::vector<double>& components)
{
    SetColor(kPathFill, kind, components, "Corvane::Varn::DAL::PathToken::SetFillColor");
}

void PathToken::SetColor(const ColorSide& side, std::int32_t kind, const std::vector<double>& components,
                         const char* function)
{
    RequireLive(function);
    PathRequireKind(kind, function);
    // The count must fit the kind asked for, not the space in force now; the numbers are converted
    // later where the two differ.
    if (components.size() != Colors::GetCompNum(kind))
        CORVANE_THROW(ERR_WRONG_PARAM, function);
    for (const double c : components)
        if (!std::isfinite(c)) CORVANE_THROW(ERR_WRONG_PARAM, function);
    // An exact comparison in the caller's own kind. When the path already has this colour nothing
    // is written, even if its space is a different one.
    if (ConvertedColor(side, kind, function) == components) return;

    const std::shared_ptr<Content>& content = GetContent();
    const Colors& colors = GetCore()->GetColors();
    ColorSpaceHandle space;
    Position spaceAt, colorAt, at;
    std::vector<double> current;
    // Read again without conversion, because the steps below need the actual space and both setter
    // positions.
    ReadColor(side, space, spaceAt, colorAt, current, function);
    const FunctionHandle ucr = GetColorFunction(true, at, function), bg = GetColorFunction(false, at, function);
    const Position first = GetTokenFirstOpIt(), last = GetTokenLastOpIt(), end = content->End();

    // What later content needs back, decided and made before the list changes.
    auto copyOf = [&](Position p) {
        // The old setter is cloned, so its exact operands come back. Where there was none, gray 0
        // brings back the initial space and the initial black together.
        return p != end ? AC::Operator::Clone(OperatorAt(p, function))
                        : PathColorOperator(side.grayCode, {0});
    };
    AC::Operator::Ptr restoreColor, restoreSpace;
    if (!IsGSParmSafeToChange(side.colorParam, std::next(last), end)) restoreColor = copyOf(colorAt);
    const bool spaceChanges = !colors.IsEqualCS(kind, space);
    // When one operator set both, the copy made for the colour restores the space as well, and a
    // second copy would be redundant.
    if (spaceChanges && !IsGSParmSafeToChange(side.spaceParam, std::next(last), end) && spaceAt != colorAt)
        restoreSpace = copyOf(spaceAt);

    const bool prefs = GetUseCSKindPreferences();
    std::int32_t preferredCode = 0;
    // The first match wins, so a kind preferred for more than one role is written with the gray
    // operator before the rgb one, and the rgb one before the cmyk one. Code 0 means that no short
    // operator may be used.
    if (prefs && kind == GetPreferredGrayCSKind()) preferredCode = side.grayCode;
    else if (prefs && kind == GetPreferredRGBCSKind()) preferredCode = side.rgbCode;
    else if (prefs && kind == GetPreferredCMYKCSKind()) preferredCode = side.cmykCode;
    // A setter can be changed in place only if nothing between it and the path depends on it;
    // otherwise the new operator must stand closer to the path.
    const bool spaceSafe = spaceAt != end && IsGSParmSafeToChange(side.spaceParam, std::next(spaceAt), first);
    const bool colorSafe = colorAt != end && IsGSParmSafeToChange(side.colorParam, std::next(colorAt), first);

    AC::Operator::Ptr made, components2;  // the new operator and, after a CS, its SC
    if (spaceChanges) {
        if (preferredCode != 0) {
            // One short operator sets space and colour, so components2 stays empty, and the
            // placing steps below test for that.
            made = PathColorOperator(preferredCode, components);
        } else {
            const Content::ResourcesHandle resources = content->GetResources();
            ColorSpaceHandle target;
            std::string name;
            if (resources && resources->colorSpace) {
                // An equal space already in the resources is used again under its name, so
                // repeated colour changes do not pile up entries.
                for (const auto& [key, cs] : resources->colorSpace->entries) {
                    if (cs && colors.IsEqualCS(kind, cs)) {
                        target = cs;
                        name = key;
                        break;
                    }
                }
            }
            std::vector<double> converted;
            if (!target) {
                target = colors.CreateColorSpace(kind);
                colors.ConvertColor(kind, components, target, converted, bg, ucr);
                // The name has to come from the call that adds the space, since the operator made
                // below refers to the space by it.
                name = content->AddResourceIfNotExists(target);
            } else {
                colors.ConvertColor(kind, components, target, converted, bg, ucr);
            }
            if (side.spaceCode == AC::Code::cs) made = std::make_unique<AC::Operator_cs>(name);
            else made = std::make_unique<AC::Operator_CS>(name);
            // The components follow in an operator of their own, converted to the target space,
            // because CS and cs carry only a name.
            components2 = PathColorOperator(side.componentsCode, converted);
        }
    } else if (preferredCode != 0) {
        // The space is already equal to the kind. If its operator also serves content before the
        // path, it stays and only the components are written, with no conversion.
        if (spaceAt != end && !spaceSafe) made = PathColorOperator(side.componentsCode, components);
        else made = PathColorOperator(preferredCode, components);
    } else {
        std::vector<double> converted;
        // The space in force may be equal to the kind without being written the same way, so the
        // numbers are converted into the space object itself.
        colors.ConvertColor(kind, components, space, converted, bg, ucr);
        made = PathColorOperator(side.componentsCode, converted);
    }

    // Later content first, then the token's own colour.
    if (restoreColor) content->InsertOperator(std::next(last), std::move(restoreColor));
    // Also inserted right after the path, and so in front of the colour put there just before. The
    // order must come out as space, then colour, since a space operator resets the colour.
    if (restoreSpace) content->InsertOperator(std::next(last), std::move(restoreSpace));
    if (spaceChanges) {
        if (spaceSafe) {
            if (colorAt == end) {
                content->ReplaceOperator(spaceAt, std::move(made));
                // Relies on spaceAt still naming the same place after the replacement; the
                // components must come directly after their space.
                if (components2) content->InsertOperator(std::next(spaceAt), std::move(components2));
            } else if (components2) {
                // One operator held both, as in 1 0 0 rg. The new space operator goes in front of
                // it and the components take its place, so both stand where the old one was.
                if (spaceAt == colorAt) {
                    content->InsertOperator(spaceAt, std::move(made));
                    content->ReplaceOperator(colorAt, std::move(components2));
                } else {
                    content->ReplaceOperator(spaceAt, std::move(made));
                    content->ReplaceOperator(colorAt, std::move(components2));
                }
            } else {
                content->ReplaceOperator(spaceAt, std::move(made));
                // The new operator already sets the colour. An old colour operator left between it
                // and the path would override it.
                if (colorAt != spaceAt) content->DeleteOperator(colorAt);
            }
        } else if (colorSafe) {
            // The old space operator must stay for other content, but the old colour's place is
            // free, so the new space and its components both go there in that order.
            if (components2) {
                content->InsertOperator(colorAt, std::move(made));
                content->ReplaceOperator(colorAt, std::move(components2));
            } else {
                content->ReplaceOperator(colorAt, std::move(made));
            }
        } else {
            // Neither setter may be touched, so everything goes directly before the path. Both
            // calls insert in front of first, which leaves the space operator ahead of its
            // components.
            content->InsertOperator(first, std::move(made));
            if (components2) content->InsertOperator(first, std::move(components2));
        }
        return;
    }
    // From here on the space stays as it is. What matters is whether the new operator holds only
    // components, which need a space operator before them, or is a short one that sets its own
    // space.
    const bool isComponents = made->GetType() == side.componentsCode;
    if (spaceSafe) {
        // The colour-space operator is kept where the new operator is
        // components of that space.
        if (isComponents) {
            // With no colour operator of its own, the colour came with the space operator; that
            // one is kept and the components are added right behind it.
            if (colorAt == end || colorAt == spaceAt) content->InsertOperator(std::next(spaceAt), std::move(made));
            else content->ReplaceOperator(colorAt, std::move(made));
        } else {
            // The short operator takes over the space operator's place, and a separate old colour
            // operator after it has to go, or it would win.
            const Position oldColor = colorAt;
            content->ReplaceOperator(spaceAt, std::move(made));
            if (oldColor != end && oldColor != spaceAt) content->DeleteOperator(oldColor);
        }
    } else if (colorSafe && !(isComponents && colorAt == spaceAt)) {
        content->ReplaceOperator(colorAt, std::move(made));
    } else {
        content->InsertOperator(first, std::move(made));
    }
}

// ---- undercolour removal and black generation

PathToken::FunctionHandle PathToken::GetColorFunction(bool ucr, Position& at, const char* function) const
{
    const std::shared_ptr<Content>& content = GetContent();
    // End tells the caller that no graphics state set the function. An empty handle alone does not
    // say so, since an explicit Default returns one as well, with at naming its gs.
    at = content->End();
    const Content::ResourcesHandle resources = content->GetResources();
    if (!resources) return {};
    Position it = GetTokenFirstOpIt();
    // Steps back from the path through earlier gs operators; the nearest one that sets the
    // function decides, and the others are not looked at.
    while (FindLastOpSameContext(0, it)) {
        const AC::Operator& op = OperatorAt(it, function);
        // The search is expected to stop at gs operators only, and the cast to Operator_gs below
        // depends on that.
        if (op.GetType() != AC::Code::gs) CORVANE_THROW(ERR_INCONSISTENCY, function, Bast::ToWStr(op.GetType()));
        const auto map = resources->extGState;
        if (!map) continue;
        const auto found = map->entries.find(static_cast<const AC::Operator_gs&>(op).name);
        // A name without a dictionary sets nothing, so the search goes on to an earlier gs.
        if (found == map->entries.end() || !found->second) continue;
        const ADP::Dictionary_GraphicsStateParameter& gs = *found->second;
        const auto& second = ucr ? gs.ucr2 : gs.bg2;
        // UCR2 and BG2 are looked at before UCR and BG, so where one dictionary has both, the
        // newer entry decides.
        if (GSEntry(found->second, ucr ? "UCR2" : "BG2")) {
            if (const FunctionHandle f = second.Get<ADP::Function>()) {
                at = it;
                return f;
            }
            if (const std::string* name = second.Get<ADP::NameForm>()) {
                // Default is the only name accepted in place of a function.
                if (*name != "Default") CORVANE_THROW(ERR_PDF_SYNTAX, function, Bast::StrToWStr(*name));
                at = it;
                return {};
            }
        }
        const FunctionHandle f = ucr ? gs.ucr : gs.bg;
        // Reached when the newer entry is missing or gave neither a function nor a name. If this
        // entry gives no function either, the loop moves on to an earlier gs.
        if (f && GSEntry(found->second, ucr ? "UCR" : "BG")) {
            at = it;
            return f;
        }
    }
    return {};
}

PathToken::FunctionHandle PathToken::GetUCR(Position& at) const
{
    return GetColorFunction(true, at, "Corvane::Varn::DAL::PathToken::GetUCR");
}

PathToken::FunctionHandle PathToken::GetBG(Position& at) const
{
    return GetColorFunction(false, at, "Corvane::Varn::DAL::PathToken::GetBG");
}

}  // namespace Corvane::Varn::DAL

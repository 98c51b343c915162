/*
 * Gives access to one run of text in a content stream, which starts at a TJ: its state, placement,
 * box and picture. State is read by walking back from a position to the operator that last set a
 * parameter, and matrices by replaying operators from the nearest BT or Tm. The text line matrix
 * combined with the CTM is cached in the TJ operators, and the placement setters alter a copy of
 * that cache, then hand it to PropagateTMCTMCacheChangesToOps. Changes to operators are first
 * collected in a Plan and then run by Execute, with extra operators that keep the text outside the
 * token where and as it was. Measuring and painting start at the first TJ of the line, since the
 * text before the token decides where it begins.
 */
#include "varn/dal/TextObject.h"

#include "varn/dal/Font.h"

#include <array>
#include <cmath>

#include "bast/Strings.h"
#include "varn/dal/Core.h"
#include "varn/dal/RenderingMonitor.h"
#include "varn/dal/TextMeasure.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL {

namespace AC = ADP::Content;
using TextDetail::TextCursor;

namespace {

// One bit for each text-state parameter, as GetParamChangingOp and IsGSParmSafeToChange take them.
// kFont can lead to a Tf or to a gs, which is why OpItToTffs accepts both.
constexpr std::uint64_t kTc = 0x200000, kTw = 0x400000, kTz = 0x800000, kTL = 0x1000000, kFont = 0x2000000,
                        kTr = 0x4000000, kTs = 0x8000000;

using Matrix = TextObject::Matrix;

// Dereferences p, so the caller must have ruled out End. An empty slot raises ERR_INCONSISTENCY
// under the caller's name.
const AC::Operator& OpOf(Content::Position p, const char* fn)
{
    if (!*p) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    return **p;
}

// translate(tx, ty) followed by m.
Matrix Translated(double tx, double ty, const Matrix& m)
{
    // The offset is in m's own space, so m's linear part scales and turns it. With a = d = 2, b =
    // c = 0 and e = f = 5, moving by (10, 0) gives e = 25 and f = 5.
    Matrix r = m;
    r.e = tx * m.a + ty * m.c + m.e;
    r.f = tx * m.b + ty * m.d + m.f;
    return r;
}

bool IsUsable(const Bast::SimpleMatrix<ContentSpace, UserSpace>& m)
{
    // The determinant is tested for being finite as well, because finite entries can still
    // overflow when multiplied. A matrix that passes can be inverted, which the placement code
    // depends on.
    const double det = m.a * m.d - m.b * m.c;
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.e) && std::isfinite(m.f) && det != 0 && std::isfinite(det);
}

AC::Operator::Ptr MakeTm(const Matrix& m)
{
    return std::make_unique<AC::Operator_Tm>(std::array<double, 6>{m.a, m.b, m.c, m.d, m.e, m.f});
}
AC::Operator::Ptr MakeTd(double x, double y) { return std::make_unique<AC::Operator_Td>(std::array<double, 2>{x, y}); }

std::wstring Decimal(double v) { return Bast::ToWStr(v); }

}  // namespace

// ---------------------------------------------------------------- OldChar

TextObject::OldChar::OldChar(std::wstring t, std::string c, const TextRect& r)
    : text(std::move(t)), code(std::move(c)), rect(r)
{
    if (code.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::TextObject::OldChar::OldChar");
}

// ---------------------------------------------------------------- construction

TextObject::TextObject(std::int32_t kind, std::shared_ptr<Core> c, std::shared_ptr<Content> ct, const Position& position)
    : PathToken(kind, std::move(c), std::move(ct), position)
{
    const AC::Operator& op = OpOf(First(), "Corvane::Varn::DAL::TextObject::TextObject");
    // The matrix cache lives in the TJ that heads the token, so a token cannot begin on any other
    // operator.
    if (op.GetType() != AC::Code::TJ)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::TextObject::TextObject",
                      Bast::ToWStr(static_cast<long long>(op.GetType())));
}

TextObject::~TextObject() = default;

// ---------------------------------------------------------------- text state

TextObject::Position TextObject::GetTffsOpIt(Position from) const
{
    RequireLive("Corvane::Varn::DAL::TextObject::GetTffsOpIt");
    const Position p = GetParamChangingOp(from, kFont);
    // The token itself must have a font. From another position End is returned instead, and
    // OpItToTffs turns that into an empty font and size 0.
    if (p == GetContent()->End() && from == First()) CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::DAL::TextObject::GetTffsOpIt");
    return p;
}
// Like the lookups below, this returns End when nothing sets the parameter; the matching OpItTo
// method turns End into the default value.
TextObject::Position TextObject::GetThOpIt(Position from) const
{
    RequireLive("Corvane::Varn::DAL::TextObject::GetThOpIt");
    return GetParamChangingOp(from, kTz);
}
TextObject::Position TextObject::GetTlOpIt(Position from) const
{
    RequireLive("Corvane::Varn::DAL::TextObject::GetTlOpIt");
    return GetParamChangingOp(from, kTL);
}
TextObject::Position TextObject::GetTriseOpIt(Position from) const
{
    RequireLive("Corvane::Varn::DAL::TextObject::GetTriseOpIt");
    return GetParamChangingOp(from, kTs);
}
TextObject::Position TextObject::GetTcOpIt(Position from) const
{
    RequireLive("Corvane::Varn::DAL::TextObject::GetTcOpIt");
    return GetParamChangingOp(from, kTc);
}
TextObject::Position TextObject::GetTwOpIt(Position from) const
{
    RequireLive("Corvane::Varn::DAL::TextObject::GetTwOpIt");
    return GetParamChangingOp(from, kTw);
}
TextObject::Position TextObject::GetTmodeOpIt(Position from) const
{
    RequireLive("Corvane::Varn::DAL::TextObject::GetTmodeOpIt");
    return GetParamChangingOp(from, kTr);
}

void TextObject::OpItToTffs(Position it, FontHandle& font, double& size) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::OpItToTffs";
    RequireLive(fn);
    // The results are cleared before any check, so after a throw the caller holds an empty font
    // and size 0 rather than the old values.
    font = FontHandle();
    size = 0;
    if (it == GetContent()->End()) return;
    const AC::Operator& op = OpOf(it, fn);
    const Content::ResourcesHandle resources = GetContent()->GetResources();
    if (!resources) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
    if (op.GetType() == AC::Code::Tf) {
        const auto& tf = static_cast<const AC::Operator_Tf&>(op);
        font = MapFontNameToFont(resources, tf.font);
        size = tf.GetSize();
        return;
    }
    if (op.GetType() != AC::Code::gs) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    // The graphics state must be one of the resources (its lookup's errors
    // pass through) and must set the font.
    const std::string& name = static_cast<const AC::Operator_gs&>(op).name;
    static_cast<void>(MapGSNameToGS(resources, name));
    if (!TextDetail::FontOfGState(*GetCore(), resources, name, font, size, fn)) CORVANE_THROW(ERR_INCONSISTENCY, fn);
}

TextObject::FontHandle TextObject::OpItToTf(Position it) const
{
    FontHandle font;
    double size = 0;
    OpItToTffs(it, font, size);
    return font;
}

namespace {
// T and code must name the same operator: the comparison with code is what makes the static_cast
// to T valid. End stands for an unset parameter and gives dflt.
template <class T>
double OneNumber(const Content::Position& it, const Content::Position& end, double dflt, std::int32_t code,
                 const char* fn)
{
    if (it == end) return dflt;
    const AC::Operator& op = OpOf(it, fn);
    if (op.GetType() != code) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<long long>(op.GetType())));
    return static_cast<const T&>(op).Get(0);
}
}  // namespace

double TextObject::OpItToTh(Position it) const
{
    RequireLive("Corvane::Varn::DAL::TextObject::OpItToTh");
    // The default is 1 and not 100, because scaling is kept as a fraction here and multiplies the
    // advance directly, as th does in TextCursor.
    return OneNumber<AC::Operator_Tz>(it, GetContent()->End(), 1.0, AC::Code::Tz, "Corvane::Varn::DAL::TextObject::OpItToTh");
}
double TextObject::OpItToTl(Position it) const
{
    RequireLive("Corvane::Varn::DAL::TextObject::OpItToTl");
    return OneNumber<AC::Operator_TL>(it, GetContent()->End(), 0, AC::Code::TL, "Corvane::Varn::DAL::TextObject::OpItToTl");
}
double TextObject::OpItToTrise(Position it) const
{
    RequireLive("Corvane::Varn::DAL::TextObject::OpItToTrise");
    return OneNumber<AC::Operator_Ts>(it, GetContent()->End(), 0, AC::Code::Ts,
                                      "Corvane::Varn::DAL::TextObject::OpItToTrise");
}
double TextObject::OpItToTc(Position it) const
{
    RequireLive("Corvane::Varn::DAL::TextObject::OpItToTc");
    return OneNumber<AC::Operator_Tc>(it, GetContent()->End(), 0, AC::Code::Tc, "Corvane::Varn::DAL::TextObject::OpItToTc");
}
double TextObject::OpItToTw(Position it) const
{
    RequireLive("Corvane::Varn::DAL::TextObject::OpItToTw");
    return OneNumber<AC::Operator_Tw>(it, GetContent()->End(), 0, AC::Code::Tw, "Corvane::Varn::DAL::TextObject::OpItToTw");
}
std::int32_t TextObject::OpItToTmode(Position it) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::OpItToTmode";
    RequireLive(fn);
    if (it == GetContent()->End()) return 0;
    const AC::Operator& op = OpOf(it, fn);
    if (op.GetType() != AC::Code::Tr) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<long long>(op.GetType())));
    return static_cast<const AC::Operator_Tr&>(op).Get();
}

TextObject::FontHandle TextObject::GetTf(Position from) const { return OpItToTf(GetTffsOpIt(from)); }

std::shared_ptr<Font> TextObject::GetFont() const
{
    // The font is the one in force at the token's first operator, which need not be First(). A
    // font held directly, not as an indirect object, is refused; an empty handle gets past this
    // check.
    const FontHandle font = GetTf(GetTokenFirstOpIt());
    if (font && !font.IsIndirect())
        CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, "Corvane::Varn::DAL::TextObject::GetFont");
    return std::make_shared<Font>(GetCore(), font);
}
void TextObject::GetTffs(Position from, FontHandle& font, double& size) const
{
    OpItToTffs(GetTffsOpIt(from), font, size);
}
double TextObject::GetTh(Position from) const { return OpItToTh(GetThOpIt(from)); }
double TextObject::GetTl(Position from) const { return OpItToTl(GetTlOpIt(from)); }
double TextObject::GetTrise(Position from) const { return OpItToTrise(GetTriseOpIt(from)); }
double TextObject::GetTc(Position from) const { return OpItToTc(GetTcOpIt(from)); }
double TextObject::GetTw(Position from) const { return OpItToTw(GetTwOpIt(from)); }
std::int32_t TextObject::GetTmode(Position from) const { return OpItToTmode(GetTmodeOpIt(from)); }

// ---------------------------------------------------------------- line structure

TextObject::Position TextObject::GetTmOpRel(Position from) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::GetTmOpRel";
    // Tested first because End of an empty content has no predecessor for the std::prev below.
    if (GetContent()->Begin() == GetContent()->End()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
    Position p = from == GetContent()->End() ? std::prev(from) : from;
    for (;;) {
        const std::int32_t t = OpOf(p, fn).GetType();
        // Either operator fixes the line matrix without regard to what came before, BT to identity
        // and Tm to its operands, so a replay can start there.
        if (t == AC::Code::BT || t == AC::Code::Tm) return p;
        if (p == GetContent()->Begin()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
        --p;
    }
}

TextObject::Position TextObject::GetLineFirstOpIt(Position from) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::GetLineFirstOpIt";
    if (from == GetContent()->End()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
    // Walks back to the operator that began the line and remembers the earliest TJ passed. For Td,
    // TJ, Tc, TJ with from at the second TJ, the result is the first TJ. With no TJ on the way,
    // from itself comes back.
    Position p = from, result = from;
    for (;;) {
        const std::int32_t t = OpOf(p, fn).GetType();
        if (t == AC::Code::BT || t == AC::Code::Td || t == AC::Code::Tm || t == AC::Code::T_star) return result;
        if (t == AC::Code::TJ) result = p;
        if (p == GetContent()->Begin()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
        --p;
    }
}

TextObject::Position TextObject::GetLineLastOpIt(Position from) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::GetLineLastOpIt";
    // The counterpart of GetLineFirstOpIt: it walks forward and returns the last TJ before the
    // next line move or ET, or from when there is none. Running off the end means ET is absent,
    // which is an error.
    Position p = from, result = from;
    for (;;) {
        if (p == GetContent()->End()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
        const std::int32_t t = OpOf(p, fn).GetType();
        if (t == AC::Code::ET || t == AC::Code::Td || t == AC::Code::Tm || t == AC::Code::T_star) return result;
        if (t == AC::Code::TJ) result = p;
        ++p;
    }
}

// ---------------------------------------------------------------- text-state setters

namespace {
// The operator that sets one text-state parameter to value.
AC::Operator::Ptr MakeStateOp(std::int32_t code, double value)
{
    // Any code not listed becomes Tr, with value cut to an integer, so callers may pass only these
    // four codes or Tr.
    switch (code) {
    case AC::Code::Tc: return std::make_unique<AC::Operator_Tc>(std::array<double, 1>{value});
    case AC::Code::Tw: return std::make_unique<AC::Operator_Tw>(std::array<double, 1>{value});
    case AC::Code::Tz: return std::make_unique<AC::Operator_Tz>(std::array<double, 1>{value});
    case AC::Code::Ts: return std::make_unique<AC::Operator_Ts>(std::array<double, 1>{value});
    default: return std::make_unique<AC::Operator_Tr>(static_cast<std::int32_t>(value));
    }
}
}  // namespace

void TextObject::SetStateParam(std::uint64_t bit, std::int32_t code, double value, bool changeOnlyNonZero,
                               const char* function)
{
    // Changes one parameter for the token alone. With Tc 0 in force and 2 wanted, a Tc of 2 goes
    // before the token and, where later operators depend on the parameter, a Tc of 0 goes after
    // it. The plan is complete before the content is touched, so an error while planning changes
    // nothing.
    RequireLive(function);
    if (!std::isfinite(value)) CORVANE_THROW(ERR_WRONG_PARAM, function, Decimal(value));
    const Position end = GetContent()->End();
    const Position p = GetParamChangingOp(First(), bit);
    double old = 0;
    switch (code) {
    // The old value serves twice: to skip a change that would do nothing, and to restore the
    // parameter behind the token.
    case AC::Code::Tc: old = OpItToTc(p); break;
    case AC::Code::Tw: old = OpItToTw(p); break;
    case AC::Code::Tz: old = OpItToTh(p); break;
    case AC::Code::Ts: old = OpItToTrise(p); break;
    default: old = OpItToTmode(p); break;
    }
    if (old == value || (changeOnlyNonZero && old == 0)) return;
    Plan plan;
    // The setter in force is rewritten only if nothing between it and the token depends on the
    // parameter; otherwise that earlier text would change too, and a new operator goes in front of
    // the token.
    if (p != end && OpOf(p, function).GetType() == code && IsGSParmSafeToChange(bit, std::next(p), First()))
        plan.push_back({Edit::replace, p, MakeStateOp(code, value)});
    else
        plan.push_back({Edit::insertBefore, First(), MakeStateOp(code, value)});
    const Position last = GetTokenLastOpIt();
    // Text after the token was laid out with the old value, so that value is put back unless
    // IsGSParmSafeToChange finds no need for it up to the end of the content.
    if (!IsGSParmSafeToChange(bit, std::next(last), end)) plan.push_back({Edit::insertAfter, last, MakeStateOp(code, old)});
    Execute(plan, function);
}

void TextObject::SetHorScaling(double fraction)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::SetHorScaling";
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers;
    // infinity is caught in SetStateParam.
    if (!(fraction > 0)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Decimal(fraction));
    SetStateParam(kTz, AC::Code::Tz, fraction, false, fn);
}

void TextObject::SetTextRise(double rise)
{
    SetStateParam(kTs, AC::Code::Ts, rise, false, "Corvane::Varn::DAL::TextObject::SetTextRise");
}

void TextObject::SetTmode(std::int32_t mode)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::SetTmode";
    // Tr holds 0 to 7 only; another value has no operator to write.
    if (mode < 0 || mode > 7) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<long long>(mode)));
    SetStateParam(kTr, AC::Code::Tr, mode, false, fn);
}

void TextObject::ResetPropertiesToDefaults()
{
    RequireLive("Corvane::Varn::DAL::TextObject::ResetPropertiesToDefaults");
    PathToken::ResetPropertiesToDefaults();
    SetStateParam(kTc, AC::Code::Tc, 0, true, "Corvane::Varn::DAL::TextObject::ResetPropertiesToDefaults");
    SetStateParam(kTw, AC::Code::Tw, 0, true, "Corvane::Varn::DAL::TextObject::ResetPropertiesToDefaults");
    // Scaling goes back to 1, since 0 would give the text no width. A parameter already at its
    // default adds no operator, and these calls leave font, size and leading alone.
    SetHorScaling(1.0);
    SetTmode(0);
    SetTextRise(0);
}

// ---------------------------------------------------------------- rendering modes

namespace {
// The tables are indexed by the Tr mode. Modes 0 to 3 are fill, stroke, both and neither; 4 to 7
// repeat them with clipping added.
constexpr bool kStroke[8] = {false, true, true, false, false, true, true, false};
constexpr std::int32_t kFill[8] = {1, 0, 1, 0, 1, 0, 1, 0};
constexpr std::int32_t kClip[8] = {0, 0, 0, 0, 1, 1, 1, 1};
// The mode after a change, -1 where nothing changes.
constexpr std::int32_t kStrokeOn[8] = {2, -1, -1, 1, 6, -1, -1, 5};
// Mode 2 (fill and stroke) becomes 0, and mode 1 (stroke) becomes 3, which paints nothing. Modes 0
// and 3 have no stroke to remove, hence -1.
constexpr std::int32_t kStrokeOff[8] = {-1, 3, 0, -1, -1, 7, 4, -1};
// Mode 1 becomes 2 and mode 3 becomes 0; clipping is kept, so 5 becomes 6 and 7 becomes 4.
constexpr std::int32_t kFillOn[8] = {-1, 2, -1, 0, -1, 6, -1, 4};
constexpr std::int32_t kFillOff[8] = {3, -1, 1, -1, 7, -1, 5, -1};
// Clipping adds 4 to the mode and leaves fill and stroke as they are; kClipOff takes the 4 away
// again.
constexpr std::int32_t kClipOn[8] = {4, 5, 6, 7, -1, -1, -1, -1};
constexpr std::int32_t kClipOff[8] = {-1, -1, -1, -1, 0, 1, 2, 3};
}  // namespace

std::int32_t TextObject::CurrentMode(const char* function) const
{
    RequireLive(function);
    const std::int32_t mode = GetTmode(First());
    // The mode comes from the document and is used as an index into the eight-entry tables, so it
    // must be checked here before any of them is read.
    if (mode < 0 || mode > 7) CORVANE_THROW(ERR_INCONSISTENCY, function, Bast::ToWStr(static_cast<long long>(mode)));
    return mode;
}

bool TextObject::GetStrokeMode() const { return kStroke[CurrentMode("Corvane::Varn::DAL::TextObject::GetStrokeMode")]; }
std::int32_t TextObject::GetFillMode() const { return kFill[CurrentMode("Corvane::Varn::DAL::TextObject::GetFillMode")]; }
std::int32_t TextObject::GetClipMode() const { return kClip[CurrentMode("Corvane::Varn::DAL::TextObject::GetClipMode")]; }

void TextObject::SetStrokeMode(bool on)
{
    const std::int32_t mode = CurrentMode("Corvane::Varn::DAL::TextObject::SetStrokeMode");
    const std::int32_t next = on ? kStrokeOn[mode] : kStrokeOff[mode];
    // A -1 from the table means the mode already has the wanted property, and the content is then
    // not edited at all.
    if (next >= 0) SetTmode(next);
}

void TextObject::SetFillMode(std::int32_t value)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::SetFillMode";
    const std::int32_t mode = CurrentMode(fn);
    // Fill and clip are numbers rather than booleans because 2 is a distinct request: it is
    // refused as unsupported, while other values outside 0 and 1 are wrong parameters.
    if (value == 2) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    if (value != 0 && value != 1) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<long long>(value)));
    const std::int32_t next = value == 1 ? kFillOn[mode] : kFillOff[mode];
    if (next >= 0) SetTmode(next);
}

void TextObject::SetClipMode(std::int32_t value)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::SetClipMode";
    if (value == 2) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    if (value != 0 && value != 1) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<long long>(value)));
    const std::int32_t mode = CurrentMode(fn);
    const std::int32_t next = value == 1 ? kClipOn[mode] : kClipOff[mode];
    if (next >= 0) SetTmode(next);
}

// ---------------------------------------------------------------- matrices

TextObject::Matrix TextObject::CalcTlmRel(Position from) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::CalcTlmRel";
    RequireLive(fn);
    // Replays the line moves from the nearest BT or Tm up to from, which is itself left out. TJ
    // advances are ignored, since they move the text matrix and not the line matrix. The CTM is
    // not part of the result.
    const Position s = GetTmOpRel(from);
    Matrix m;
    if (OpOf(s, fn).GetType() == AC::Code::Tm) {
        const auto& v = static_cast<const AC::Operator_Tm&>(**s).Values();
        m.a = v[0], m.b = v[1], m.c = v[2], m.d = v[3], m.e = v[4], m.f = v[5];
    }
    // T_star needs the leading, which may have been set before the starting operator; a TL met on
    // the way replaces it. After BT, a Td of (100, 700), a TL of 14 and a T_star, the origin is
    // (100, 686).
    double leading = GetTl(s);
    for (Position p = std::next(s); p != from && p != GetContent()->End(); ++p) {
        const AC::Operator& op = OpOf(p, fn);
        switch (op.GetType()) {
        case AC::Code::TL: leading = static_cast<const AC::Operator_TL&>(op).Get(0); break;
        case AC::Code::Td: {
            const auto& td = static_cast<const AC::Operator_Td&>(op);
            m = Translated(td.Get(0), td.Get(1), m);
            break;
        }
        case AC::Code::T_star: m = Translated(0, -leading, m); break;
        default: break;
        }
    }
    return m;
}

void TextObject::StartCursor(TextCursor& cursor, Position at, bool withLeading) const
{
    // One walk back for the whole text state, with the rules of
    // GetParamChangingOp: q...Q blocks that close before at are passed over,
    // the nearest setter of each parameter at at's level or an enclosing one
    // wins.
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::StartCursor";
    const Content::ResourcesHandle resources = GetContent()->GetResources();
    cursor.resources = resources;
    cursor.tc = cursor.tw = cursor.tl = cursor.ts = 0;
    cursor.th = 1;
    enum : unsigned { tc = 1, tw = 2, tz = 4, tl = 8, ts = 16, font = 32, all = 63 };
    // When the caller does not need the leading it counts as found already: tl stays 0 and the
    // walk can stop sooner.
    unsigned found = withLeading ? 0u : unsigned(tl);
    FontHandle fontHandle;
    double size = 0;
    const Position begin = GetContent()->Begin(), end = GetContent()->End();
    if (begin == end) return;
    std::int64_t depth = 0;
    for (Position p = at == end ? std::prev(end) : at;; --p) {
        const AC::Operator& op = OpOf(p, fn);
        const std::int32_t t = op.GetType();
        // Going backwards, Q enters a closed block and its q leaves it. For "4 Tc q 9 Tc Q TJ", Q
        // takes depth to -1, the 9 is skipped, q brings depth back to 0 and the 4 is taken. A q
        // met at depth 0 opens a block around the position, so depth stays 0 and setters before it
        // still count.
        if (t == AC::Code::Q) {
            --depth;
        } else if (t == AC::Code::q) {
            if (depth < 0) ++depth;
        } else if (depth == 0) {
            auto take = [&](unsigned bit, double& into, double value) {
                // The walk meets the nearest setter first, so a later find for the same parameter
                // is older and must not overwrite it.
                if (found & bit) return;
                into = value;
                found |= bit;
            };
            switch (t) {
            case AC::Code::Tc: take(tc, cursor.tc, static_cast<const AC::Operator_Tc&>(op).Get(0)); break;
            case AC::Code::Tw: take(tw, cursor.tw, static_cast<const AC::Operator_Tw&>(op).Get(0)); break;
            case AC::Code::Tz: take(tz, cursor.th, static_cast<const AC::Operator_Tz&>(op).Get(0)); break;
            case AC::Code::TL: take(tl, cursor.tl, static_cast<const AC::Operator_TL&>(op).Get(0)); break;
            case AC::Code::Ts: take(ts, cursor.ts, static_cast<const AC::Operator_Ts&>(op).Get(0)); break;
            case AC::Code::Tf:
                if (!(found & font)) {
                    if (!resources) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
                    const auto& tf = static_cast<const AC::Operator_Tf&>(op);
                    fontHandle = MapFontNameToFont(resources, tf.font);
                    size = tf.GetSize();
                    found |= font;
                }
                break;
            case AC::Code::gs:
                // A gs ends the search for a font only if its graphics state has a Font entry;
                // otherwise an earlier Tf or gs still applies.
                if (!(found & font) &&
                    TextDetail::FontOfGState(*GetCore(), resources, static_cast<const AC::Operator_gs&>(op).name,
                                             fontHandle, size, fn))
                    found |= font;
                break;
            default: break;
            }
        }
        // The test stands at the end of the body so that the first operator of the content is
        // examined too, and p is never moved before it.
        if (found == all || p == begin) break;
    }
    // The font is loaded once, after the walk. If none was found the cursor has no helper, and the
    // error comes only when Show is asked to walk text.
    cursor.SetFont(fontHandle, size);
}

TextObject::Matrix TextObject::CalcTmRel(Position from) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::CalcTmRel";
    RequireLive(fn);
    const Position s = GetTmOpRel(from);
    Matrix tlm;
    if (OpOf(s, fn).GetType() == AC::Code::Tm) {
        const auto& v = static_cast<const AC::Operator_Tm&>(**s).Values();
        tlm.a = v[0], tlm.b = v[1], tlm.c = v[2], tlm.d = v[3], tlm.e = v[4], tlm.f = v[5];
    }
    // Two matrices are tracked: tlm is the start of the current line and tm the pen position. A
    // line move works from tlm and resets both, while a TJ moves only tm.
    Matrix tm = tlm;
    TextCursor cursor(*GetCore());
    // The text state must be the one at the starting operator; state operators after it are then
    // applied in order, so each TJ is measured with the values in force at that TJ.
    StartCursor(cursor, s, true);
    for (Position p = std::next(s); p != from && p != GetContent()->End(); ++p) {
        const AC::Operator& op = OpOf(p, fn);
        if (cursor.ApplyState(op, fn)) continue;
        switch (op.GetType()) {
        case AC::Code::Td: {
            const auto& td = static_cast<const AC::Operator_Td&>(op);
            tm = tlm = Translated(td.Get(0), td.Get(1), tlm);
            break;
        }
        case AC::Code::T_star: tm = tlm = Translated(0, -cursor.tl, tlm); break;
        case AC::Code::TJ: {
            double px = 0, py = 0;
            // Only the advance is wanted, so the glyph callback does nothing.
            cursor.Show(static_cast<const AC::Operator_TJ&>(op), px, py, [](std::string_view, double, double, double) {},
                        fn);
            // The advance is in text space and is therefore applied before tm. An advance of 30
            // with tm.a = 2 and tm.b = 0 moves e by 60.
            tm = Translated(px, py, tm);
            break;
        }
        default: break;
        }
    }
    return tm;
}

Bast::Point<UnscaledTextSpace> TextObject::AdvanceToFirst() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::AdvanceToFirst";
    // Adds up the advances of the TJs that come before the token on its line, in text space. The
    // cached matrix describes the line's origin, so this is the distance from there to the token's
    // first glyph, and (0, 0) for a token that starts its line.
    const Position f0 = GetLineFirstOpIt(First());
    double px = 0, py = 0;
    if (f0 == First()) return {px, py};
    TextCursor cursor(*GetCore());
    // The leading is not needed, because no line move can lie between the line's first TJ and the
    // token.
    StartCursor(cursor, f0, false);
    for (Position p = f0; p != First(); ++p) {
        const AC::Operator& op = OpOf(p, fn);
        if (cursor.ApplyState(op, fn)) continue;
        if (op.GetType() == AC::Code::TJ)
            cursor.Show(static_cast<const AC::Operator_TJ&>(op), px, py, [](std::string_view, double, double, double) {},
                        fn);
    }
    return {px, py};
}

void TextObject::InitTMCTMCache() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::InitTMCTMCache";
    // The cache is a member of the drawing operator, not of this object, so it can be filled from
    // a const method, and another TextObject on the same TJ sees the same values.
    const auto* head = dynamic_cast<const AC::TextDrawingOperator*>(OpOf(First(), fn).AsDrawing());
    if (head == nullptr)
        CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<long long>(OpOf(First(), fn).GetType())));
    if (head->textInitialized) return;
    const Matrix c = GetCTMCacheRef().GetFlattened();
    // This is the matrix of the line, not of the pen. A token that starts inside a line gets the
    // line's origin, and AdvanceToFirst supplies the rest where it matters.
    const Matrix m = CalcTlmRel(First()).Times(c);
    const Position last = GetTokenLastOpIt();
    for (Position p = First();; ++p) {
        if (p == GetContent()->End()) break;
        if (!*p) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        AC::Operator& op = **p;
        if (op.GetType() == AC::Code::TJ) {
            auto* t = dynamic_cast<AC::TextDrawingOperator*>(op.AsDrawing());
            // Every TJ of the token that has no cache yet receives the first one's matrix; one
            // that was already filled keeps its own.
            if (t != nullptr && !t->textInitialized) {
                t->textCache.SetFromMatrix(m);
                t->textInitialized = true;
            }
        }
        if (p == last) break;
    }
}

AC::CTMCache& TextObject::GetTMCTMCacheRef()
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::GetTMCTMCacheRef";
    RequireLive(fn);
    auto* t = dynamic_cast<AC::TextDrawingOperator*>((*First())->AsDrawing());
    if (t == nullptr || (*First())->GetType() != AC::Code::TJ)
        CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<long long>((*First())->GetType())));
    // The cache is filled on first use. Writing through the returned reference does not change any
    // operator: PropagateTMCTMCacheChangesToOps does that.
    if (!t->textInitialized) InitTMCTMCache();
    return t->textCache;
}

const AC::CTMCache& TextObject::GetTMCTMCacheRef() const
{
    // Casting const away serves only to share the fill on first use; callers of this overload
    // still get a const reference.
    return const_cast<TextObject*>(this)->GetTMCTMCacheRef();
}

// ---------------------------------------------------------------- placement

TextObject::Matrix TextObject::GetTransMtxN() const { return GetTMCTMCacheRef().base; }
TextObject::ComponentMatrix TextObject::GetTransMtxD() const { return GetTMCTMCacheRef().GetComponentMatrix(); }
TextObject::Matrix TextObject::GetTransMtxF() const { return GetTMCTMCacheRef().GetFlattened(); }

TextObject::UserPoint TextObject::GetTranslate() const
{
    const AC::CTMCache& c = GetTMCTMCacheRef();
    return {c.tx, c.ty};
}
double TextObject::GetRotate() const { return GetTMCTMCacheRef().rotation; }
void TextObject::GetScale(double& sx, double& sy) const
{
    const AC::CTMCache& c = GetTMCTMCacheRef();
    sx = c.sx, sy = c.sy;
}
void TextObject::GetSkew(double& a1, double& a2) const
{
    const AC::CTMCache& c = GetTMCTMCacheRef();
    a1 = c.alpha, a2 = c.beta;
}

void TextObject::SetTransMtxF(const Matrix& m)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::SetTransMtxF";
    RequireLive(fn);
    if (!IsUsable(m)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const AC::CTMCache& cache = GetTMCTMCacheRef();
    // Setting the matrix the token already has adds no operators and makes no backup.
    if (cache.GetFlattened() == m) return;
    // The change is made on a copy, so a matrix that is refused later leaves the operator's cache
    // as it was.
    AC::CTMCache next = cache;
    next.SetFromMatrix(m);
    PropagateTMCTMCacheChangesToOps(next, fn);
}

void TextObject::Translate(const UserPoint& offset)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::Translate";
    RequireLive(fn);
    if (offset.x == 0 && offset.y == 0) return;
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Decimal(offset.x), Decimal(offset.y));
    AC::CTMCache next = GetTMCTMCacheRef();
    // The offset is in user space and goes straight to the translation parts; rotation, scale and
    // skew keep their values.
    next.tx += offset.x;
    next.ty += offset.y;
    PropagateTMCTMCacheChangesToOps(next, fn);
}

void TextObject::PivotEdit(const UserPoint& pivot, const char* function,
                           const std::function<void(AC::CTMCache&)>& change)
{
    if (!std::isfinite(pivot.x) || !std::isfinite(pivot.y))
        CORVANE_THROW(ERR_WRONG_PARAM, function, Decimal(pivot.x), Decimal(pivot.y));
    const AC::CTMCache& cache = GetTMCTMCacheRef();
    // q is the pivot in the token's own space. Once the change is made q lands somewhere else, and
    // the translation takes up the difference so that the pivot stays put. From an identity
    // matrix, doubling sx about (10, 0) sends q to (20, 0), so tx drops by 10.
    const auto q = cache.GetFlattened().GetInverted().Transform(pivot);
    AC::CTMCache next = cache;
    change(next);
    const auto moved = next.GetFlattened().Transform(q);
    next.tx += pivot.x - moved.x;
    next.ty += pivot.y - moved.y;
    PropagateTMCTMCacheChangesToOps(next, function);
}

void TextObject::Rotate(const UserPoint& pivot, double degrees)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::Rotate";
    RequireLive(fn);
    if (degrees == 0) return;
    if (!std::isfinite(degrees)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Decimal(degrees));
    PivotEdit(pivot, fn, [degrees](AC::CTMCache& c) {
        // fmod keeps the sign of its argument: 350 + 20 gives 10, but 10 - 30 gives -20, which
        // becomes 340.
        double r = std::fmod(c.rotation + degrees, 360.0);
        if (r < 0) r += 360;
        // Adding 360 to a tiny negative remainder can round to exactly 360; this brings it back to
        // 0, so the stored angle stays below 360.
        if (r >= 360) r -= 360;
        c.rotation = r;
    });
}

void TextObject::Scale(const UserPoint& pivot, double fx, double fy)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::Scale";
    RequireLive(fn);
    if (fx == 1 && fy == 1) return;
    // A zero factor would flatten the text to a line and leave a matrix without an inverse.
    // Negative factors are accepted and mirror the text.
    if (!std::isfinite(fx) || !std::isfinite(fy) || fx == 0 || fy == 0)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Decimal(fx), Decimal(fy));
    PivotEdit(pivot, fn, [fx, fy](AC::CTMCache& c) {
        // Factors build up on the stored scale: doubling twice leaves sx four times as large.
        c.sx *= fx;
        c.sy *= fy;
    });
}

void TextObject::Skew(const UserPoint& pivot, double a1, double a2)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::Skew";
    RequireLive(fn);
    if (a1 == 0 && a2 == 0) return;
    if (!std::isfinite(a1) || !std::isfinite(a2)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Decimal(a1), Decimal(a2));
    PivotEdit(pivot, fn, [a1, a2](AC::CTMCache& c) {
        // Both angles are in radians, unlike the rotation, which is in degrees; Shear adds the
        // results of atan to the same two members.
        c.alpha += a1;
        c.beta += a2;
    });
}

void TextObject::Shear(const UserPoint& pivot, double shx, double shy)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::Shear";
    RequireLive(fn);
    if (shx == 0 && shy == 0) return;
    if (!std::isfinite(shx) || !std::isfinite(shy)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Decimal(shx), Decimal(shy));
    PivotEdit(pivot, fn, [shx, shy](AC::CTMCache& c) {
        // The factors cross over: the vertical one goes to alpha and the horizontal one to beta. A
        // factor of 1 adds about 0.785, which is 45 degrees.
        c.alpha += std::atan(shy);
        c.beta += std::atan(shx);
    });
}

void TextObject::FlattenTransMtx()
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::FlattenTransMtx";
    RequireLive(fn);
    CTMCache& cache = GetTMCTMCacheRef();
    RequireWritable(fn);
    // The backup is taken before the cache changes, because the cache belongs to the operator. No
    // operator is inserted or replaced here.
    GetContent()->BackupOperator(First(), Content::Changed);
    cache.Flatten();
}

void TextObject::RequireWritable(const char* function) const
{
    if (GetContent()->IsReadOnly() || GetContent()->IsDetached()) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, function);
}

void TextObject::Execute(Plan& plan, const char* function)
{
    RequireWritable(function);
    // Edits run in plan order and name positions, not indexes, so an insertion does not shift the
    // targets of later ones. The operators are moved out, so a plan can be run only once.
    for (Edit& e : plan) {
        switch (e.kind) {
        case Edit::insertBefore: GetContent()->InsertOperator(e.at, std::move(e.op)); break;
        case Edit::insertAfter: GetContent()->InsertOperator(std::next(e.at), std::move(e.op)); break;
        case Edit::replace: GetContent()->ReplaceOperator(e.at, std::move(e.op)); break;
        }
    }
}

void TextObject::PlanExclude(bool useTm, Plan& plan) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::ExcludeOpFromLinePar";
    const Position end = GetContent()->End();
    const Position last = GetTokenLastOpIt();
    // An ET has to follow the token, so a token that ends the content is malformed.
    if (std::next(last) == end) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
    Position lastShown = last;
    for (Position p = std::next(last);; ++p) {
        if (p == end) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
        const std::int32_t t = OpOf(p, fn).GetType();
        // A Tm or ET ends the search: text beyond it does not depend on the matrix the token
        // leaves behind.
        if (t == AC::Code::Tm || t == AC::Code::ET) break;
        if (t == AC::Code::TJ) lastShown = p;
    }
    // No text follows that depends on the token's position, so nothing needs to be held in place.
    if (lastShown == last) return;
    // From here on there is later text to protect, either on the same line as the token's end or
    // on lines reached from it by Td or T_star.
    const Position lineEnd = GetLineLastOpIt(last);
    // The line matrix of the line the token ends on.
    const Matrix t1 = CalcTmRel(GetLineFirstOpIt(last));
    if (lineEnd == last) {
        // Only later lines depend on the token. Its line matrix is written out again after it, as
        // they are measured from there. Without useTm a lone TJ is being taken out, which leaves
        // the line matrix alone.
        if (useTm) plan.push_back({Edit::insertAfter, last, MakeTm(t1)});
        return;
    }
    // Text follows on the same line: it stays where the token's advance put
    // it. Td operands live in the line matrix's space, so the move of the
    // origin is mapped back through the inverse of its linear part.
    const Matrix t2 = CalcTmRel(std::next(last));
    // The translation is left out because a difference of two points is mapped, not a point. If
    // t1.a is 2, b and c are 0 and the token moved the pen 60 along x, shift.x is 30.
    const Matrix linear(t1.a, t1.b, t1.c, t1.d, 0, 0);
    if (!IsUsable(linear)) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
    const auto shift = linear.GetInverted().Transform({t2.e - t1.e, t2.f - t1.f});
    if (!std::isfinite(shift.x) || !std::isfinite(shift.y)) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
    // Tm puts the line origin where the pen stood after the token, whatever the token does to the
    // matrix. The Td of the other branch suffices only while the line matrix is still t1.
    if (useTm) plan.push_back({Edit::insertAfter, last, MakeTm(t2)});
    else plan.push_back({Edit::insertAfter, last, MakeTd(shift.x, shift.y)});
    if (lastShown == lineEnd) return;
    // The next line move was relative to the old line origin.
    for (Position p = std::next(lineEnd); p != end; ++p) {
        const AC::Operator& op = OpOf(p, fn);
        if (op.GetType() == AC::Code::Td) {
            const auto& td = static_cast<const AC::Operator_Td&>(op);
            // Only the first move needs this: once it has reached the true origin of the next
            // line, the ones after it are right again. With a shift of (30, 0), a Td of (0, -14)
            // becomes (-30, -14).
            plan.push_back({Edit::replace, p, MakeTd(td.Get(0) - shift.x, td.Get(1) - shift.y)});
            break;
        }
        if (op.GetType() == AC::Code::T_star) {
            // T_star has no operands to correct, so a separate Td takes the shift back before it.
            plan.push_back({Edit::insertBefore, p, MakeTd(-shift.x, -shift.y)});
            break;
        }
    }
}

void TextObject::PropagateTMCTMCacheChangesToOps(const AC::CTMCache& next, const char* function)
{
    const Matrix m = next.GetFlattened();
    if (!IsUsable(m)) CORVANE_THROW(ERR_WRONG_PARAM, function);
    const Matrix ctm = GetCTMCacheRef().GetFlattened();
    if (!IsUsable(ctm)) CORVANE_THROW(ERR_PDF_SYNTAX, function);
    // The cached matrix includes the CTM, but a Tm operand must not, so the CTM is divided out of
    // what is written.
    const auto ctmInverse = ctm.GetInverted();
    Plan plan;
    // Must come before any edit, because it measures where the following text stands now.
    PlanExclude(true, plan);
    // A token that starts inside its line is written with the text matrix at
    // its own start, the advance of the text before it included.
    const auto advance = AdvanceToFirst();
    // With an advance of 30, m a plain move to (100, 700) and a CTM that doubles, the origin goes
    // to (130, 700) and is written as (65, 350).
    const Matrix placed = Translated(advance.x, advance.y, m).Times(ctmInverse);
    if (!IsUsable(placed)) CORVANE_THROW(ERR_WRONG_PARAM, function);
    const Position s = GetTmOpRel(First());
    // The governing Tm can be rewritten only if no text or line move lies between it and the
    // token; otherwise that text would move along, or the move would be applied on top of the new
    // matrix. In those cases, and after a bare BT, a new Tm goes directly before the token.
    bool direct = OpOf(s, function).GetType() == AC::Code::Tm;
    for (Position p = std::next(s); direct && p != First(); ++p) {
        const std::int32_t t = OpOf(p, function).GetType();
        if (t == AC::Code::Td || t == AC::Code::T_star || t == AC::Code::TJ) direct = false;
    }
    if (direct) plan.push_back({Edit::replace, s, MakeTm(placed)});
    else plan.push_back({Edit::insertBefore, First(), MakeTm(placed)});
    // The token's own line moves were relative to its old line start: the
    // first of them takes the advance back out.
    if (advance.x != 0 || advance.y != 0) {
        const Position last = GetTokenLastOpIt();
        // p is advanced before it is looked at, so the first TJ is skipped and the last operator
        // of the token is included.
        for (Position p = First(); p != last;) {
            ++p;
            const AC::Operator& op = OpOf(p, function);
            if (op.GetType() == AC::Code::Td) {
                const auto& td = static_cast<const AC::Operator_Td&>(op);
                plan.push_back({Edit::replace, p, MakeTd(td.Get(0) - advance.x, td.Get(1) - advance.y)});
                break;
            }
            if (op.GetType() == AC::Code::T_star) {
                plan.push_back({Edit::insertBefore, p, MakeTd(-advance.x, -advance.y)});
                break;
            }
        }
    }
    // Execute makes the same check, but by then the cache would already be changed; testing here
    // keeps cache and operators in agreement when the content cannot be edited.
    RequireWritable(function);
    GetContent()->BackupOperator(First(), Content::Changed);
    AC::CTMCache& cache = GetTMCTMCacheRef();
    cache = next;
    // The new Tm places the line origin at the token itself, so the advance to it is now 0 and the
    // cached base has to move by the old one.
    if (advance.x != 0 || advance.y != 0) cache.base = Translated(advance.x, advance.y, cache.base);
    Execute(plan, function);
}

void TextObject::Delete()
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::Delete";
    RequireLive(fn);
    if (First() == GetContent()->End()) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    const Position last = GetTokenLastOpIt();
    // The whole token is checked before the first edit, so one with an operator that is not
    // expected here is refused with the content unchanged.
    for (Position p = First();; ++p) {
        const std::int32_t t = OpOf(p, fn).GetType();
        if (t != AC::Code::Null && t != AC::Code::Tc && t != AC::Code::Tw && t != AC::Code::TL &&
            t != AC::Code::Td && t != AC::Code::T_star && t != AC::Code::TJ)
            CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<long long>(t)));
        if (p == last) break;
    }
    Plan plan;
    // A token of several operators may contain line moves that vanish with it, so the text after
    // it is placed by an absolute Tm. A single TJ never touched the line matrix, and a relative Td
    // is enough.
    PlanExclude(First() != last, plan);
    // Has to run before the deletion, since the plan inserts next to the token's last operator.
    Execute(plan, fn);
    for (Position p = First();; ++p) {
        const std::int32_t t = (*p)->GetType();
        const bool stop = p == last;
        // Tc, Tw and TL stay in the content, because text after the token may still rely on the
        // values they set.
        if (t == AC::Code::Td || t == AC::Code::T_star || t == AC::Code::TJ) GetContent()->DeleteOperator(p);
        if (stop) break;
    }
}

// ---------------------------------------------------------------- measuring

TextObject::TextRect TextObject::GetBoundingRectOUTS() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::GetBoundingRectOUTS";
    RequireLive(fn);
    const Position f0 = GetLineFirstOpIt(First());
    const Position last = GetTokenLastOpIt();
    TextCursor cursor(*GetCore());
    // Only a token of more than one operator can contain a T_star, so only then is the leading
    // looked up.
    StartCursor(cursor, f0, First() != last);
    TextRect result;
    // x and y hold the origin of the current line, px and py the pen. Both start at 0 at the
    // origin of the line the token begins on, so the result is relative to that line's matrix.
    double x = 0, y = 0, px = 0, py = 0;
    bool inside = false, drawn = false;
    auto close = [&] {
        // A line on which no glyph was drawn still adds a very narrow box of the font's height, so
        // empty text has a place.
        if (!drawn) result.Unite(cursor.EmptyLineRect(px, py));
        drawn = false;
    };
    for (Position p = f0;; ++p) {
        const AC::Operator& op = OpOf(p, fn);
        if (!cursor.ApplyState(op, fn)) {
            switch (op.GetType()) {
            case AC::Code::Td: {
                const auto& td = static_cast<const AC::Operator_Td&>(op);
                // A purely horizontal Td stays at the same height and does not end the line; an
                // empty stretch before it gets no box of its own.
                if (inside && td.Get(1) != 0) close();
                x += td.Get(0), y += td.Get(1);
                px = x, py = y;
                break;
            }
            case AC::Code::T_star:
                if (inside) close();
                y -= cursor.tl;
                px = x, py = y;
                break;
            case AC::Code::TJ:
                // The TJs before the token run through Show as well, for their advance, but the
                // callback leaves their glyphs out of the box until First() is reached.
                if (p == First()) inside = true;
                cursor.Show(
                    static_cast<const AC::Operator_TJ&>(op), px, py,
                    [&](std::string_view, double w, double gx, double gy) {
                        if (!inside) return;
                        result.Unite(cursor.GlyphRect(w, gx, gy));
                        drawn = true;
                    },
                    fn);
                break;
            default: break;
            }
        }
        if (p == last) break;
    }
    // No line move follows the last line, so it is closed here.
    close();
    return result;
}

TextObject::OwnRect TextObject::GetBoundingRectO() const
{
    const TextRect r = GetBoundingRectOUTS();
    return OwnRect(r.x0, r.y0, r.x1, r.y1);
}

bool TextObject::IsInside(const UserPoint& point) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::IsInside";
    RequireLive(fn);
    // The point is taken into the token's own space, where the box is upright, so rotated or
    // skewed text needs no special case. The edges count as inside, and so do gaps between lines,
    // as there is one box for the whole token.
    const auto q = GetTMCTMCacheRef().GetFlattened().GetInverted().Transform(point);
    const TextRect r = GetBoundingRectOUTS();
    return q.x >= r.x0 && q.x <= r.x1 && q.y >= r.y0 && q.y <= r.y1;
}


// ---------------------------------------------------------------- painting

void TextObject::Render(void* buffer, std::uint32_t width, std::uint32_t height, std::int32_t colourKind,
                        const std::vector<double>& background, bool flag, std::int64_t stride,
                        const PageRect& pageBox, PageRotation rotation) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextObject::Render";
    RequireLive(fn);
    // The renderer takes a 32-bit stride, so a larger value is refused before the cast below could
    // cut it. Negative strides pass.
    if (stride < INT32_MIN || stride > INT32_MAX) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(stride));
    const Position end = GetContent()->End();
    const Position f0 = GetLineFirstOpIt(First());
    const Position last = GetTokenLastOpIt();
    const Matrix ctm = GetCTMCacheRef().GetFlattened();
    if (!IsUsable(ctm)) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
    // The list below applies the CTM with its own cm, so it is taken out of the cached matrix
    // here; otherwise it would act twice.
    const Matrix tm = GetTMCTMCacheRef().GetFlattened().Times(ctm.GetInverted());

    AC::Operators list;
    auto copy = [&](Position p) {
        // End means the parameter was never set; nothing is copied and the renderer's default
        // applies.
        if (p != end && *p) list.push_back(AC::Operator::Clone(**p));
    };
    if (!ctm.IsIdentity())
        list.push_back(std::make_unique<AC::Operator_cm>(std::array<double, 6>{ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f}));
    // End doubles as the mark for a token with nothing in front of it, which has no state to
    // collect.
    const Position before = First() == GetContent()->Begin() ? end : std::prev(First());
    // The colours and the line style in force at the token.
    if (before != end) {
        const Position strokeSpace = GetParamChangingOp(before, GSParms::StrokeColorSpace);
        const Position strokeColour = GetParamChangingOp(before, GSParms::StrokeColor);
        const Position fillSpace = GetParamChangingOp(before, GSParms::FillColorSpace);
        const Position fillColour = GetParamChangingOp(before, GSParms::FillColor);
        copy(strokeSpace);
        // The colour space goes first because choosing a space resets the colour. When one
        // operator sets both, the two positions are equal and it is copied once.
        if (strokeColour != strokeSpace) copy(strokeColour);
        copy(fillSpace);
        if (fillColour != fillSpace) copy(fillColour);
        for (GSParm bit : {GSParms::LineWidth, GSParms::LineCap, GSParms::LineJoin, GSParms::MiterLimit, GSParms::Dash})
            copy(GetParamChangingOp(before, bit));
    }
    list.push_back(std::make_unique<AC::Operator_BT>());
    if (!tm.IsIdentity()) list.push_back(MakeTm(tm));
    // The text state is taken at the line's first TJ and not at the token: changes between the two
    // are among the operators copied below and take effect in their turn.
    for (GSParm bit : {GSParms::CharSpacing, GSParms::WordSpacing, GSParms::HorizontalScaling})
        copy(GetParamChangingOp(f0, bit));
    if (First() != last) copy(GetParamChangingOp(f0, GSParms::Leading));
    for (GSParm bit : {GSParms::TextFont, GSParms::TextRenderingMode, GSParms::TextRise})
        copy(GetParamChangingOp(f0, bit));
    const AC::Operator* target = nullptr;
    for (Position p = f0;; ++p) {
        const AC::Operator& op = OpOf(p, fn);
        if (op.GetType() != AC::Code::Null) {
            list.push_back(AC::Operator::Clone(op));
            // The monitor is given the copy in the list, since the renderer never sees the
            // original. The list holds pointers, so the address stays good as it grows.
            if (p == First()) target = list.back().get();
        }
        if (p == last) break;
    }
    list.push_back(std::make_unique<AC::Operator_ET>());
    RenderingMonitor monitor(target);

    const double box[4] = {pageBox.x0, pageBox.y0, pageBox.x1, pageBox.y1};
    Rendering::Renderer renderer(static_cast<unsigned char*>(buffer), width, height, colourKind, background, flag,
                                 static_cast<std::int32_t>(stride), box);
    Rendering::Renderer::RenderOptions options;
    const std::int16_t angle = rotation.Get();
    // The renderer takes an unsigned turn, so -90 is passed as 270.
    const std::uint16_t turn = static_cast<std::uint16_t>(angle < 0 ? angle + 360 : angle);
    renderer.Render(GetCore(), {pageBox.x0, pageBox.y0, pageBox.x1, pageBox.y1}, turn, Rendering::Renderer::kAppearanceClipRounding, list,
                    GetContent()->GetResources(), &options, &monitor, nullptr);
}

}  // namespace Corvane::Varn::DAL

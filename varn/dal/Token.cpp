#include "varn/dal/Token.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/Image.h"
#include "varn/adp/content/InlineImage.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/helpers/Resources.h"

namespace Corvane::Varn::DAL {

namespace AC = ADP::Content;
using ADP::Memory::SwapablePtr;

namespace {

using GSHandle = SwapablePtr<ADP::Dictionary_GraphicsStateParameter>;
using CMMatrix = Bast::Matrix<ContentSpace, ContentSpace>;

bool TokenFinite(const Bast::SimpleMatrix<ContentSpace, UserSpace>& m)
{
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.e) && std::isfinite(m.f);
}

// A matrix a placement may end with: finite and invertible.
bool TokenUsable(const Bast::SimpleMatrix<ContentSpace, UserSpace>& m)
{
    const double det = m.Determinant();
    return TokenFinite(m) && det != 0 && std::isfinite(det);
}

void TokenRequireFinite(const char* function, std::initializer_list<double> values)
{
    for (const double v : values)
        if (!std::isfinite(v)) CORVANE_THROW(ERR_WRONG_PARAM, function, Bast::ToWStr(v));
}

AC::Operator::Ptr TokenMakeCm(const Bast::SimpleMatrix<ContentSpace, UserSpace>& m)
{
    return std::make_unique<AC::Operator_cm>(std::array<double, 6>{m.a, m.b, m.c, m.d, m.e, m.f});
}

CMMatrix TokenCmMatrix(const AC::Operator& op)
{
    const auto& v = static_cast<const AC::Operator_cm&>(op).Values();
    CMMatrix m;
    m.a = v[0], m.b = v[1], m.c = v[2], m.d = v[3], m.e = v[4], m.f = v[5];
    return m;
}

// The entries of a graphics-state dictionary: the dictionary it was read
// from; one made in memory gives what it would write.
COS::ObjectPtr TokenGSDictionary(const GSHandle& gs)
{
    if (!gs) return {};
    const ADP::Dictionary_GraphicsStateParameter& p = *gs;
    COS::ObjectPtr source = p.GetSource();
    if (!source) p.SaveSerialize(source);
    return source && source->IsDictionary() ? source : COS::ObjectPtr();
}

bool TokenGSHas(const GSHandle& gs, const char* key)
{
    const COS::ObjectPtr d = TokenGSDictionary(gs);
    return d && d->GetDictionary().Get(key);
}

// The parameters a graphics-state dictionary sets, by its entries.
GSParm TokenGSBits(const GSHandle& gs)
{
    struct Entry {
        const char* key;
        GSParm bits;
    };
    static constexpr Entry kEntries[] = {
        {"LW", GSParms::LineWidth},
        {"LC", GSParms::LineCap},
        {"LJ", GSParms::LineJoin},
        {"ML", GSParms::MiterLimit},
        {"D", GSParms::Dash},
        {"RI", GSParms::RenderingIntent},
        {"SA", GSParms::StrokeAdjustment},
        {"SMask", GSParms::SoftMask},
        {"CA", GSParms::StrokeAlpha},
        {"ca", GSParms::FillAlpha},
        {"AIS", GSParms::AlphaSource},
        {"Font", GSParms::TextFont},
        {"TK", GSParms::TextKnockout},
        {"OP", GSParms::StrokeOverprint},
        {"op", GSParms::FillOverprint},
        {"OPM", GSParms::OverprintMode},
        {"BG", GSParms::BlackGeneration},
        {"BG2", GSParms::BlackGeneration},
        {"UCR", GSParms::UndercolorRemoval},
        {"UCR2", GSParms::UndercolorRemoval},
        {"TR", GSParms::TransferFunction},
        {"TR2", GSParms::TransferFunction},
        {"HT", GSParms::Halftone},
        {"FL", GSParms::Flatness},
        {"SM", GSParms::Smoothness},
    };
    GSParm bits = 0;
    for (const Entry& e : kEntries)
        if (TokenGSHas(gs, e.key)) bits |= e.bits;
    if (TokenGSHas(gs, "BM") && !gs->BlendModeName().empty()) bits |= GSParms::BlendMode;
    return bits;
}

// The single parameters that an operator sets (and GetParamChangingOp looks for).
constexpr GSParm kSearchable = GSParms::CTM | GSParms::StrokeColorSpace | GSParms::StrokeColor |
                               GSParms::FillColorSpace | GSParms::FillColor | GSParms::LineWidth |
                               GSParms::LineCap | GSParms::LineJoin | GSParms::MiterLimit | GSParms::Dash |
                               GSParms::CharSpacing | GSParms::WordSpacing | GSParms::HorizontalScaling |
                               GSParms::Leading | GSParms::TextFont | GSParms::TextRenderingMode |
                               GSParms::TextRise;

// What the painting and text operators draw with.
constexpr GSParm kStrokeUse = GSParms::CTM | GSParms::StrokeColorSpace | GSParms::StrokeColor | GSParms::LineWidth |
                              GSParms::LineCap | GSParms::LineJoin | GSParms::MiterLimit | GSParms::Dash;
constexpr GSParm kFillUse = GSParms::CTM | GSParms::FillColorSpace | GSParms::FillColor | GSParms::LineWidth |
                            GSParms::LineCap | GSParms::LineJoin | GSParms::MiterLimit | GSParms::Dash;
constexpr GSParm kBothUse = kStrokeUse | kFillUse;
constexpr GSParm kTextUse = kBothUse | GSParms::TextLinePosition | GSParms::TextMatrix | GSParms::CharSpacing |
                            GSParms::WordSpacing | GSParms::HorizontalScaling | GSParms::TextFont |
                            GSParms::TextRenderingMode | GSParms::TextRise;

// The parameter an operator of a single-parameter kind sets.
GSParm TokenOwnBit(std::int32_t type)
{
    switch (type) {
    case AC::Code::cm: return GSParms::CTM;
    case AC::Code::w: return GSParms::LineWidth;
    case AC::Code::J: return GSParms::LineCap;
    case AC::Code::j: return GSParms::LineJoin;
    case AC::Code::M: return GSParms::MiterLimit;
    case AC::Code::d: return GSParms::Dash;
    case AC::Code::ri: return GSParms::RenderingIntent;
    case AC::Code::i: return GSParms::Flatness;
    case AC::Code::Tc: return GSParms::CharSpacing;
    case AC::Code::Tw: return GSParms::WordSpacing;
    case AC::Code::Tz: return GSParms::HorizontalScaling;
    case AC::Code::TL: return GSParms::Leading;
    case AC::Code::Tf: return GSParms::TextFont;
    case AC::Code::Tr: return GSParms::TextRenderingMode;
    case AC::Code::Ts: return GSParms::TextRise;
    case AC::Code::BT:
    case AC::Code::Tm: return GSParms::TextLinePosition | GSParms::TextMatrix;
    case AC::Code::CS:
    case AC::Code::G:
    case AC::Code::RG:
    case AC::Code::K: return GSParms::StrokeColorSpace | GSParms::StrokeColor;
    case AC::Code::SC:
    case AC::Code::SCN: return GSParms::StrokeColor;
    case AC::Code::cs:
    case AC::Code::g:
    case AC::Code::rg:
    case AC::Code::k: return GSParms::FillColorSpace | GSParms::FillColor;
    case AC::Code::sc:
    case AC::Code::scn: return GSParms::FillColor;
    default: return 0;
    }
}

// The content's resources, fetched on first use.
class TokenResources {
public:
    explicit TokenResources(const Content& c) : content(c) {}
    const Content::ResourcesHandle& Get()
    {
        if (!fetched) {
            resources = content.GetResources();
            fetched = true;
        }
        return resources;
    }
    // The graphics state a gs names; no resources raise ERR_PDF_STRUCTURE.
    // strict: a name the resources lack raises as MapGSNameToGS does; else
    // it gives an empty handle.
    GSHandle State(const std::string& name, bool strict, const char* function)
    {
        const Content::ResourcesHandle& r = Get();
        if (!r) CORVANE_THROW(ERR_PDF_STRUCTURE, function, Bast::StrToWStr(name));
        if (strict) return MapGSNameToGS(r, name);
        const auto map = r->extGState;
        if (!map) return {};
        const auto it = map->entries.find(name);
        return it == map->entries.end() ? GSHandle() : it->second;
    }

private:
    const Content& content;
    Content::ResourcesHandle resources;
    bool fetched = false;
};

}  // namespace

// What UpdateCTMOps will write, worked out before anything changes.
struct Token::CTMPlan {
    bool nothing = true;
    bool inPlace = false;
    Position changing;  // the cm rewritten in place
    Matrix matrix;      // its new matrix, or the inserted cm's
    bool bracket = false;
};

Token::Token(std::int32_t k, std::shared_ptr<Core> c, std::shared_ptr<Content> ct, const Position& position)
    : kind(k), core(std::move(c)), guard(core), content(std::move(ct)), first(position)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Token::Token";
    if (!content) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (first == content->End()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!*first) CORVANE_THROW(ERR_WRONG_PARAM, fn);
}

Token::~Token()
{
    content.reset();
}

const AC::Operator& Token::OperatorAt(Position position, const char* function) const
{
    if (!*position) CORVANE_THROW(ERR_INCONSISTENCY, function);
    return **position;
}

bool Token::IsNull() const
{
    return OperatorAt(first, "Corvane::Varn::DAL::Token::IsNull").GetType() == AC::Code::Null;
}

void Token::RequireLive(const char* function) const
{
    if (IsNull()) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, function);
}

Token::Position Token::GetTokenFirstOpIt() const
{
    RequireLive("Corvane::Varn::DAL::Token::GetTokenFirstOpIt");
    return first;
}

Token::Position Token::GetTokenLastOpIt() const
{
    RequireLive("Corvane::Varn::DAL::Token::GetTokenLastOpIt");
    return first;
}

AC::CTMCache& Token::GetCTMCacheRef()
{
    return const_cast<AC::CTMCache&>(static_cast<const Token*>(this)->GetCTMCacheRef());
}

const AC::CTMCache& Token::GetCTMCacheRef() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Token::GetCTMCacheRef";
    RequireLive(fn);
    AC::Operator& op = **first;
    AC::DrawingOperator* drawing = op.AsDrawing();
    if (!drawing) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(op.GetType()));
    return drawing->ctm;
}

COS::ObjectPtr Token::GSEntry(const GSHandle& gs, const char* key) const
{
    const COS::ObjectPtr d = TokenGSDictionary(gs);
    if (!d) return {};
    COS::ObjectPtr v = d->GetDictionary().Get(key);
    if (v && v->IsReference()) v = core->GetStore().GetCOSObject(v->GetID());
    return v;
}

// ---- placement

// Each getter names itself when the token was deleted.
Token::Matrix Token::GetTransMtxN() const
{
    RequireLive("Corvane::Varn::DAL::Token::GetTransMtxN");
    return GetCTMCacheRef().base;
}

Token::ComponentMatrix Token::GetTransMtxD() const
{
    RequireLive("Corvane::Varn::DAL::Token::GetTransMtxD");
    return GetCTMCacheRef().GetComponentMatrix();
}

Token::Matrix Token::GetTransMtxF() const
{
    RequireLive("Corvane::Varn::DAL::Token::GetTransMtxF");
    return GetCTMCacheRef().GetFlattened();
}

Token::UserPoint Token::GetTranslate() const
{
    RequireLive("Corvane::Varn::DAL::Token::GetTranslate");
    const CTMCache& c = GetCTMCacheRef();
    return {c.tx, c.ty};
}

double Token::GetRotate() const
{
    RequireLive("Corvane::Varn::DAL::Token::GetRotate");
    return GetCTMCacheRef().rotation;
}

void Token::GetScale(double& sx, double& sy) const
{
    RequireLive("Corvane::Varn::DAL::Token::GetScale");
    const CTMCache& c = GetCTMCacheRef();
    sx = c.sx;
    sy = c.sy;
}

void Token::GetSkew(double& alpha, double& beta) const
{
    RequireLive("Corvane::Varn::DAL::Token::GetSkew");
    const CTMCache& c = GetCTMCacheRef();
    alpha = c.alpha;
    beta = c.beta;
}

void Token::ResetPropertiesToDefaults() { SetTransMtxF(Matrix()); }

void Token::Place(const CTMCache& next, const char* function)
{
    CTMCache& cache = GetCTMCacheRef();
    if (next == cache) return;
    const Matrix oldMatrix = cache.GetFlattened(), newMatrix = next.GetFlattened();
    if (!TokenUsable(oldMatrix)) CORVANE_THROW(ERR_PDF_SYNTAX, function);
    if (!TokenUsable(newMatrix))
        CORVANE_THROW(ERR_WRONG_PARAM, function, Bast::ToWStr(newMatrix.a), Bast::ToWStr(newMatrix.b),
                      Bast::ToWStr(newMatrix.c), Bast::ToWStr(newMatrix.d));
    const CTMPlan plan = PlanCTMOps(oldMatrix, newMatrix, function);
    content->BackupOperator(first, Content::Changed);
    const CTMCache saved = cache;
    cache = next;
    try {
        ApplyCTMPlan(plan);
    } catch (...) {
        cache = saved;
        throw;
    }
}

void Token::SetTransMtxF(const Matrix& m)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Token::SetTransMtxF";
    RequireLive(fn);
    if (!TokenUsable(m))
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(m.a), Bast::ToWStr(m.b), Bast::ToWStr(m.c), Bast::ToWStr(m.d));
    const CTMCache& cache = GetCTMCacheRef();
    if (cache.GetFlattened() == m) return;
    CTMCache next = cache;
    next.SetFromMatrix(m);
    Place(next, fn);
}

void Token::Translate(const UserPoint& delta)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Token::Translate";
    RequireLive(fn);
    TokenRequireFinite(fn, {delta.x, delta.y});
    if (delta.x == 0 && delta.y == 0) return;
    CTMCache next = GetCTMCacheRef();
    next.tx += delta.x;
    next.ty += delta.y;
    Place(next, fn);
}

Token::CTMCache Token::AboutPoint(const UserPoint& p, const char* function, void (*change)(CTMCache&, double, double),
                                  double u, double v) const
{
    const CTMCache& cache = GetCTMCacheRef();
    const Matrix old = cache.GetFlattened();
    // The point of the token under p stays under p.
    const Bast::Point<ContentSpace> q = old.GetInverted().Transform(p);
    CTMCache next = cache;
    change(next, u, v);
    const UserPoint moved = next.GetFlattened().Transform(q);
    next.tx += p.x - moved.x;
    next.ty += p.y - moved.y;
    if (!std::isfinite(next.tx) || !std::isfinite(next.ty)) CORVANE_THROW(ERR_WRONG_PARAM, function);
    return next;
}

void Token::Rotate(const UserPoint& p, double angle)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Token::Rotate";
    RequireLive(fn);
    TokenRequireFinite(fn, {p.x, p.y, angle});
    if (angle == 0) return;
    const CTMCache next = AboutPoint(
        p, fn,
        [](CTMCache& c, double a, double) {
            c.rotation = NormalizeAngle(std::fmod(c.rotation, 360) + std::fmod(a, 360), true);
        },
        angle, 0);
    Place(next, fn);
}

void Token::Scale(const UserPoint& p, double sx, double sy)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Token::Scale";
    RequireLive(fn);
    TokenRequireFinite(fn, {p.x, p.y, sx, sy});
    if (sx == 1 && sy == 1) return;
    if (sx == 0 || sy == 0) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(sx), Bast::ToWStr(sy));
    const CTMCache next = AboutPoint(
        p, fn,
        [](CTMCache& c, double x, double y) {
            c.sx *= x;
            c.sy *= y;
        },
        sx, sy);
    Place(next, fn);
}

void Token::Skew(const UserPoint& p, double alpha, double beta)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Token::Skew";
    RequireLive(fn);
    TokenRequireFinite(fn, {p.x, p.y, alpha, beta});
    if (alpha == 0 && beta == 0) return;
    const CTMCache next = AboutPoint(
        p, fn,
        [](CTMCache& c, double a, double b) {
            c.alpha += a;
            c.beta += b;
        },
        alpha, beta);
    Place(next, fn);
}

void Token::Shear(const UserPoint& p, double shx, double shy)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Token::Shear";
    RequireLive(fn);
    TokenRequireFinite(fn, {p.x, p.y, shx, shy});
    if (shx == 0 && shy == 0) return;
    const CTMCache next = AboutPoint(
        p, fn,
        [](CTMCache& c, double x, double y) {
            c.alpha += std::atan(y);
            c.beta += std::atan(x);
        },
        shx, shy);
    Place(next, fn);
}

void Token::FlattenTransMtx()
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Token::FlattenTransMtx";
    RequireLive(fn);
    CTMCache& cache = GetCTMCacheRef();
    CTMCache next = cache;
    next.Flatten();
    if (next == cache) return;
    content->BackupOperator(first, Content::Changed);
    cache = next;
}

void Token::UpdateCTMOps(const Matrix& oldMatrix, const Matrix& newMatrix)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Token::UpdateCTMOps";
    RequireLive(fn);
    ApplyCTMPlan(PlanCTMOps(oldMatrix, newMatrix, fn));
}

Token::CTMPlan Token::PlanCTMOps(const Matrix& oldMatrix, const Matrix& newMatrix, const char* function) const
{
    if (kind == kTextToken || kind == kTextBlock) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, function);
    if (!TokenUsable(oldMatrix)) CORVANE_THROW(ERR_PDF_SYNTAX, function);
    if (!TokenUsable(newMatrix)) CORVANE_THROW(ERR_WRONG_PARAM, function);
    CTMPlan plan;
    if (oldMatrix == newMatrix) return plan;
    plan.nothing = false;
    const Position end = content->End();
    const Position last = GetTokenLastOpIt();
    const Position afterLast = std::next(last);
    const Position changing = GetParamChangingOp(first, GSParms::CTM);
    const bool safeAfter = IsGSParmSafeToChange(GSParms::CTM, afterLast, end);
    bool inPlace = changing != end && IsGSParmSafeToChange(GSParms::CTM, std::next(changing), first) && safeAfter;
    if (inPlace) {
        // The cm may sit at an enclosing save level: then what follows the
        // token's own level draws with it too, up to the end of the cm's level.
        std::size_t open = 0;
        for (Position it = std::next(changing); it != first; ++it) {
            const std::int32_t type = OperatorAt(it, function).GetType();
            if (type == AC::Code::q) ++open;
            else if (type == AC::Code::Q && open > 0) --open;
        }
        if (open > 0) {
            // Walk on from the token as if at the cm's level.
            GSParm s = GSParms::CTM;
            std::size_t depth = open;
            for (Position it = afterLast; it != end && inPlace; ++it) {
                const AC::Operator& op = OperatorAt(it, function);
                const std::int32_t type = op.GetType();
                if (type == AC::Code::q) ++depth;
                else if (type == AC::Code::Q) {
                    if (depth == 0) break;
                    --depth;
                } else if (UsedBits(op) & s) {
                    inPlace = false;
                }
            }
        }
    }
    if (inPlace) {
        // The CTM before the cm, from the cms that built it, earliest last.
        std::vector<CMMatrix> chain;
        if (changing != content->Begin()) {
            Position start = std::prev(changing);
            for (;;) {
                const Position p = GetParamChangingOp(start, GSParms::CTM);
                if (p == end) break;
                chain.push_back(TokenCmMatrix(OperatorAt(p, function)));
                if (p == content->Begin()) break;
                start = std::prev(p);
            }
        }
        Matrix x = newMatrix;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) x = x.Times(it->GetInverted());
        if (!TokenFinite(x)) CORVANE_THROW(ERR_WRONG_PARAM, function);
        plan.inPlace = true;
        plan.changing = changing;
        plan.matrix = x;
        return plan;
    }
    plan.bracket = !safeAfter;
    plan.matrix = newMatrix.Times(oldMatrix.GetInverted());
    if (!TokenFinite(plan.matrix)) CORVANE_THROW(ERR_WRONG_PARAM, function);
    return plan;
}

void Token::ApplyCTMPlan(const CTMPlan& plan)
{
    if (plan.nothing) return;
    if (plan.inPlace) {
        content->ReplaceOperator(plan.changing, TokenMakeCm(plan.matrix));
        return;
    }
    AC::Operator::Ptr cm = TokenMakeCm(plan.matrix);
    if (plan.bracket) {
        AC::Operator::Ptr q = std::make_unique<AC::Operator_q>(), Q = std::make_unique<AC::Operator_Q>();
        const Position last = GetTokenLastOpIt();
        content->InsertOperator(first, std::move(q));
        content->InsertOperator(std::next(last), std::move(Q));
    }
    content->InsertOperator(first, std::move(cm));
}

// ---- graphics-state searches

GSParm Token::SetBits(const AC::Operator& op, const char* function) const
{
    (void)function;
    // a cm concatenates: what follows still depends on the CTM before it
    if (op.GetType() == AC::Code::cm) return 0;
    return TokenOwnBit(op.GetType());
}

GSParm Token::UsedBits(const AC::Operator& op) const
{
    switch (op.GetType()) {
    case AC::Code::S:
    case AC::Code::s: return kStrokeUse;
    case AC::Code::f:
    case AC::Code::f_star: return kFillUse;
    case AC::Code::B:
    case AC::Code::B_star:
    case AC::Code::b:
    case AC::Code::b_star: return kBothUse;
    case AC::Code::n:
    case AC::Code::sh: return GSParms::CTM;
    case AC::Code::BI_ID_EI:
        // A stencil mask paints with the fill colour.
        if (static_cast<const AC::Operator_BI_ID_EI&>(op).attributes.imageMask)
            return GSParms::CTM | GSParms::FillColorSpace | GSParms::FillColor;
        return GSParms::CTM;
    case AC::Code::Do: {
        // An image uses the CTM (a stencil mask the fill colour too); a form
        // draws with the whole state it inherits.
        const std::string& name = static_cast<const AC::Operator_Do&>(op).name;
        const Content::ResourcesHandle r = content->GetResources();
        if (r && r->xObject) {
            const auto& images = r->xObject->entries1;
            const auto it = images.find(name);
            if (it != images.end() && it->second) {
                const ADP::Stream_XObject_Image& image = *it->second;
                if (image.imageMask) return GSParms::CTM | GSParms::FillColorSpace | GSParms::FillColor;
                return GSParms::CTM;
            }
        }
        return GSParms::All;
    }
    case AC::Code::TJ: return kTextUse;
    default: return 0;
    }
}

Token::Position Token::GetParamChangingOp(Position from, GSParm param) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Token::GetParamChangingOp";
    if (param == 0 || (param & (param - 1)) != 0 || (param & kSearchable) == 0)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(param)));
    const Position end = content->End();
    if (content->Begin() == end) return end;
    Position p = from == end ? std::prev(end) : from;
    TokenResources resources(*content);
    std::int64_t depth = 0;
    for (;;) {
        const AC::Operator& op = OperatorAt(p, fn);
        const std::int32_t type = op.GetType();
        bool found = false;
        if (type == AC::Code::q) {
            if (depth < 0) ++depth;
        } else if (type == AC::Code::Q) {
            --depth;
        } else if (depth == 0 && type >= AC::Code::cm && type <= AC::Code::k) {
            if (type == AC::Code::gs) {
                const GSHandle gs = resources.State(static_cast<const AC::Operator_gs&>(op).name, true, fn);
                static constexpr GSParm kFromGS = GSParms::LineWidth | GSParms::LineCap | GSParms::LineJoin |
                                                  GSParms::MiterLimit | GSParms::Dash | GSParms::TextFont;
                found = (param & kFromGS) != 0 && (TokenGSBits(gs) & param) != 0;
            } else {
                found = (TokenOwnBit(type) & param) != 0;
            }
        }
        if (found) return p;
        if (p == content->Begin()) return end;
        --p;
    }
}

bool Token::FindLastOpSameContext(std::int32_t, Position& it) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Token::FindLastOpSameContext";
    RequireLive(fn);
    if (it == content->Begin()) return false;
    std::int64_t depth = 0;
    Position p = it;
    do {
        --p;
        const std::int32_t type = OperatorAt(p, fn).GetType();
        if (type == AC::Code::q) {
            if (depth < 0) ++depth;
        } else if (type == AC::Code::Q) {
            --depth;
        } else if (type == AC::Code::gs && depth == 0) {
            it = p;
            return true;
        }
    } while (p != content->Begin());
    return false;
}

bool Token::IsGSParmSafeToChange(GSParm param, Position from, Position to) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Token::IsGSParmSafeToChange";
    RequireLive(fn);
    if (param == 0) return true;
    TokenResources resources(*content);
    GSParm s = param;
    std::vector<GSParm> saved;
    // While every parameter is set anew inside a save level, the operators
    // up to the Q that closes it (nested levels counted) cannot see the change.
    bool skipping = false;
    std::size_t skipDepth = 0;
    for (Position it = from; it != to; ++it) {
        const AC::Operator& op = OperatorAt(it, fn);
        const std::int32_t type = op.GetType();
        if (skipping) {
            if (type == AC::Code::q) {
                ++skipDepth;
                continue;
            }
            if (type != AC::Code::Q) continue;
            if (skipDepth > 0) {
                --skipDepth;
                continue;
            }
        }
        if (type == AC::Code::q) {
            saved.push_back(s);
        } else if (type == AC::Code::Q) {
            if (saved.empty()) return true;  // the save level of from ends here
            s = saved.back();
            saved.pop_back();
            skipping = false;
        } else {
            if (type == AC::Code::gs) {
                s &= ~TokenGSBits(resources.State(static_cast<const AC::Operator_gs&>(op).name, false, fn));
            } else {
                s &= ~SetBits(op, fn);
            }
            if ((type == AC::Code::Td || type == AC::Code::T_star) && (s & GSParms::Leading))
                s |= GSParms::TextLinePosition;
            if (UsedBits(op) & s) return false;
        }
        if (s == 0) {
            if (saved.empty()) return true;
            skipping = true;
            skipDepth = 0;
        }
    }
    return true;
}

Token::UserRect Token::GetBoundingRectF() const
{
    RequireLive("Corvane::Varn::DAL::Token::GetBoundingRectF");
    return GetTransMtxF().TransformBoundingRect(GetBoundingRectO());
}

}  // namespace Corvane::Varn::DAL

/*
 * Walks a page's content operators and tells a receiver about the visible stroke segments, filled
 * polygons and text runs, without rendering anything. Draw resets the walk, starts from the page
 * rectangle as clip and passes each operator to DrawOperator, which updates the graphics state,
 * collects the path or reports. A form's content goes through the same dispatch by way of DoForm
 * and RunOperators, sharing the page's operator budget. The path is collected in user space, while
 * the clip path and the reported geometry are in page space. A failing operator costs a warning; a
 * cancel or exhausted memory ends the walk.
 */
#include "morx/pdf/LightInterpreter.h"

#include <algorithm>
#include <cstdint>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/Progress.h"
#include "morx/pdf/ClipPolygons.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Page.h"
#include "varn/Errors.h"
#include "varn/adp/Font.h"
#include "varn/adp/Form.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/Resource.h"
#include "varn/adp/content/Content.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/Colors.h"
#include "varn/dal/helpers/Font.h"

namespace Corvane::Morx::PDF {

namespace {

namespace Code = Varn::ADP::Content::Code;
namespace C = Varn::ADP::Content;

// Tells Paint that the stroke or the fill is not wanted.
constexpr std::uint32_t kNoColor = 0x00FFFFFF;
constexpr const char* kDrawFn = "Corvane::Morx::PDF::TrivialDrawer::Draw";

// The cast is unchecked, so T must match the operator's type code, as it does under the case
// labels below.
template <class T>
const T& As(const C::Operator& op)
{
    return static_cast<const T&>(op);
}

// A cancel and exhausted memory end the walk; other failures are the
// content's.
bool EndsTheWalk(const Bast::Errors& e)
{
    // One matching entry anywhere in the list is enough. Names are compared because the errors may
    // come from any of three modules, each with its own codes.
    for (const Bast::Error& r : e)
        if (r.code == Bast::GetErrorCodeName(Bast::aborted) || r.code == Bast::GetErrorCodeName(Bast::notEnoughMemory) ||
            r.code == Morx::GetErrorCodeName(Morx::aborted) || r.code == Morx::GetErrorCodeName(Morx::notEnoughMemory) ||
            r.code == Varn::GetErrorCodeName(Varn::ERR_NOT_ENOUGH_MEMORY))
            return true;
    return false;
}

std::wstring Describe(const Bast::Errors& e)
{
    if (e.empty()) return L"failure";
    const Bast::Error& r = e.back();
    std::wstring text = Bast::StrToWStr(r.code);
    if (!r.Data1.empty()) text += L" " + r.Data1;
    return text;
}

bool IsFiniteValue(double v) { return std::isfinite(v); }

// Calls edge(ax, ay, bx, by) for every edge of the closed contours of clip
// (an open contour is closed by the edge back to its start).
template <class Edge>
void ForEachClipEdge(const agg::path_storage& clip, Edge edge)
{
    // (sx, sy) is the start of the current contour and (px, py) the last point reached; open tells
    // whether a closing edge is still owed.
    double sx = 0, sy = 0, px = 0, py = 0;
    bool open = false;
    for (unsigned i = 0; i < clip.total_vertices(); ++i) {
        double vx, vy;
        const unsigned cmd = clip.vertex(i, &vx, &vy);
        if (agg::is_move_to(cmd)) {
            // A new contour begins before the previous one was closed, so its closing edge is
            // supplied first. The last contour gets the same after the loop.
            if (open) edge(px, py, sx, sy);
            sx = px = vx, sy = py = vy;
            open = true;
        } else if (agg::is_vertex(cmd)) {
            edge(px, py, vx, vy);
            px = vx, py = vy;
        } else if (agg::is_end_poly(cmd) && open) {
            edge(px, py, sx, sy);
            px = sx, py = sy;
            open = false;
        }
    }
    if (open) edge(px, py, sx, sy);
}

// Winding number of (x, y) against the closed contours of clip.
int Winding(const agg::path_storage& clip, double x, double y)
{
    int wind = 0;
    auto edge = [&](double ax, double ay, double bx, double by) {
        // An edge counts if it starts at or below y and ends above it, or the reverse, so a vertex
        // exactly at height y is not counted twice. In the square from 0 to 10, drawn
        // counter-clockwise, the point (5, 5) has only the rising edge at x = 10 to its right,
        // which gives 1.
        if (ay <= y) {
            if (by > y && (bx - ax) * (y - ay) - (x - ax) * (by - ay) > 0) ++wind;
        } else if (by <= y && (bx - ax) * (y - ay) - (x - ax) * (by - ay) < 0) {
            --wind;
        }
    };
    ForEachClipEdge(clip, edge);
    return wind;
}

bool Inside(const agg::path_storage& clip, int rule, double x, double y)
{
    const int w = Winding(clip, x, y);
    // Rule 0 is even-odd and any other value is nonzero winding; the callers in the drawer use 0
    // and 1.
    return rule == 0 ? (w & 1) != 0 : w != 0;
}

}  // namespace

// Cuts the segment wherever it crosses an edge of the region and keeps the intervals whose
// midpoint is inside. The line from (-5, 5) to (15, 5) against the square from 0 to 10 is cut at
// 0.25 and 0.75, and only the piece from (0, 5) to (10, 5) is added. Pieces are appended, so out
// may already hold those of other segments.
void ClipSegment(const StrokeSegment& s, const agg::path_storage& clip, int rule, std::vector<StrokeSegment>& out)
{
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    if (!(IsFiniteValue(s.x1) && IsFiniteValue(s.y1) && IsFiniteValue(s.x2) && IsFiniteValue(s.y2))) return;
    // Where the segment crosses the region's edges, as parameters 0..1.
    std::vector<double> cuts{0.0, 1.0};
    auto edge = [&](double ax, double ay, double bx, double by) {
        const double ex = bx - ax, ey = by - ay;
        const double den = dx * ey - dy * ex;
        // Parallel edges give no cut. A segment of zero length gives none either and is kept or
        // dropped whole by the test of its one point.
        if (den == 0) return;
        // t is the position of the crossing along the segment and u the position along the edge;
        // the crossing counts only if it falls within both.
        const double t = ((ax - s.x1) * ey - (ay - s.y1) * ex) / den;
        const double u = ((ax - s.x1) * dy - (ay - s.y1) * dx) / den;
        if (t > 0 && t < 1 && u >= 0 && u <= 1) cuts.push_back(t);
    };
    ForEachClipEdge(clip, edge);
    std::sort(cuts.begin(), cuts.end());
    bool pending = false;
    StrokeSegment piece;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double a = cuts[i], b = cuts[i + 1];
        // A crossing at a shared vertex may be found on both edges, leaving an interval of
        // practically no length whose midpoint says nothing reliable. Skipping it does not split
        // the piece being built.
        if (b - a <= 1e-12) continue;
        const double m = (a + b) / 2;
        if (!Inside(clip, rule, s.x1 + m * dx, s.y1 + m * dy)) {
            if (pending) out.push_back(piece);
            pending = false;
            continue;
        }
        // Neighbouring inside intervals are joined: the start is set once and only the end moves
        // on, so a cut with both sides inside does not break the segment.
        if (!pending) {
            piece.x1 = s.x1 + a * dx, piece.y1 = s.y1 + a * dy;
            pending = true;
        }
        // The original end point is used as it stands, since computing it from b could move it by
        // a rounding error.
        piece.x2 = b == 1.0 ? s.x2 : s.x1 + b * dx;
        piece.y2 = b == 1.0 ? s.y2 : s.y1 + b * dy;
    }
    if (pending) out.push_back(piece);
}

TrivialGraphicsState::TrivialGraphicsState(std::shared_ptr<Varn::DAL::Core> c, std::shared_ptr<Page> page)
    : core(std::move(c))
{
    if (page) {
        const auto m = page->GetUserToOriginalMatrix();
        ctm = agg::trans_affine(m.a, m.b, m.c, m.d, m.e, m.f);
    }
    if (core) {
        // Both colours start as the default of the stroke space, so they are valid before the
        // content sets any.
        colors.strokeColor = colors.fillColor = DefaultColorToARGB(core->GetColors(), colors.strokeSpace);
    }
}

TrivialDrawer::TrivialDrawer(Document* doc, std::shared_ptr<Page> page, bool text, bool strokes,
                             TrivialDrawerReceiver* r)
    : Morx::TrivialDrawer(doc, page, text, strokes, r), pdfDocument(doc), pdfPage(std::move(page))
{
    // pdfPage is tested rather than page, which has been moved from by now.
    if (pdfPage == nullptr) CORVANE_THROW(wrongParam, "Corvane::Morx::PDF::TrivialDrawer::TrivialDrawer");
    core = pdfDocument->GetCore();
}

ColorSpaceHandle TrivialDrawer::GetColorSpace(const std::string& name) const
{
    return PDF::GetColorSpace(resources, name);
}

std::uint32_t TrivialDrawer::DefaultColorToARGB(const ColorSpaceHandle& space) const
{
    return PDF::DefaultColorToARGB(core->GetColors(), space);
}

std::uint32_t TrivialDrawer::ColorValuesToARGB(const std::vector<double>& values, const ColorSpaceHandle& space) const
{
    return PDF::ColorValuesToARGB(core->GetColors(), values, space);
}

TrivialDrawer::~TrivialDrawer()
{
    // The document must outlive the drawer: its lock is held while the states and the resource
    // handles are let go.
    auto lock = pdfDocument->LockPDF();
    state.reset();
    stateStack.clear();
    resourceStack.clear();
    resources = {};
    path.remove_all();
}

void TrivialDrawer::Warn(const std::wstring& what)
{
    // The count goes on past the limit, so Draw can add how many warnings were left out.
    if (++warningCount <= kMaxWarnings) warnings.push_back(what);
}

void TrivialDrawer::Draw(ProgressMonitor* monitor)
{
    // The lock is held for the whole walk, including the calls to the receiver.
    auto lock = pdfDocument->LockPDF();
    // Everything is reset at the start as well as at the end, because a walk ended by an exception
    // skips the clean-up at the bottom.
    warnings.clear();
    warningCount = 0;
    stateStack.clear();
    stateFloor = 0;
    refusedSaves = 0;
    resourceStack.clear();
    openForms.clear();
    path.remove_all();
    clipPending = false;
    fillRule = 1;
    pendingClipRule = 1;
    textMatrix.reset();
    lineMatrix.reset();
    pageOps = formWalks = topLevelOps = 0;
    budgetWarned = false;
    try {
        state = std::make_shared<TrivialGraphicsState>(core, pdfPage);
        const Bast::Size<OriginalSpace> size = pdfPage->GetOriginalSize();
        // The first clip is the page rectangle in page space, so strokes and fills outside the
        // page are cut away even if the content sets no clip.
        state->clipPath.remove_all();
        state->clipPath.move_to(0, 0);
        state->clipPath.line_to(size.width, 0);
        state->clipPath.line_to(size.width, size.height);
        state->clipPath.line_to(0, size.height);
        state->clipPath.close_polygon();
        state->clipRule = 1;
        resources = pdfPage->GetResourcesADP();
        // Declared before content, so it is destroyed after that pointer has been dropped.
        Varn::DAL::Core::AutoContentRelease release(core);
        const std::shared_ptr<Varn::DAL::Content> content = core->GetContent(pdfPage->GetHandle());
        const C::Operators& ops = content->GetOperators();
        Morx::ProgressReporter progress(monitor, ops.size(), 0);
        for (const C::Operator::Ptr& op : ops) {
            // Progress counts the page's own operators only, to match the total given above;
            // operators inside forms count towards pageOps but not here.
            progress.SetProgress(std::int64_t(topLevelOps++));
            // pageOps includes the operators run inside forms, so a short page can reach the limit
            // through them. The flag keeps the warning to one, whichever loop notices first.
            if (pageOps >= kMaxOperators) {
                if (!budgetWarned) Warn(L"operator budget of the page used up");
                budgetWarned = true;
                break;
            }
            if (!op) continue;
            ++pageOps;
            DrawOperator(*op);
        }
        progress.SetProgress(std::int64_t(ops.size()));
    } catch (const Bast::Errors&) {
        throw;
    } catch (const std::bad_alloc&) {
        // From here on callers see one kind of exception: what is not already a Bast::Errors is
        // turned into one.
        CORVANE_THROW(notEnoughMemory, kDrawFn);
    } catch (const std::exception& e) {
        throw Bast::Errors(Bast::ErrorInfo::FromStdException(e), kDrawFn, __LINE__);
    } catch (...) {
        CORVANE_THROW(unknown, kDrawFn);
    }
    if (warningCount > kMaxWarnings)
        warnings.push_back(std::to_wstring(warningCount - kMaxWarnings) + L" further warnings");
    path.remove_all();
    clipPending = false;
    stateStack.clear();
    stateFloor = 0;
    refusedSaves = 0;
    topLevelOps = 0;
}

void TrivialDrawer::RunOperators(const C::Operators& ops)
{
    for (const C::Operator::Ptr& op : ops) {
        if (pageOps >= kMaxOperators) {
            if (!budgetWarned) Warn(L"operator budget of the page used up");
            budgetWarned = true;
            // Leaving this loop is enough to stop the page, since the enclosing loops find the
            // same budget used up.
            return;
        }
        if (!op) continue;
        ++pageOps;
        DrawOperator(*op);
    }
}

bool TrivialDrawer::Save()
{
    if (stateStack.size() >= kMaxSavedStates) {
        Warn(L"too many saved graphics states");
        return false;
    }
    // The copy goes on the stack and the current object stays in use, so later changes do not
    // reach the saved state.
    stateStack.push_back(std::make_shared<TrivialGraphicsState>(*state));
    return true;
}

void TrivialDrawer::Restore()
{
    // Inside a form the floor is the stack's height at entry, so surplus Q operators cannot take
    // away states saved by the form's caller.
    if (stateStack.size() <= stateFloor) return;
    state = std::move(stateStack.back());
    stateStack.pop_back();
}

void TrivialDrawer::DrawOperator(const C::Operator& op)
{
    try {
        const std::int32_t code = op.GetType();
        switch (code) {
        case Code::q:
            // A refused save is counted so that its Q is swallowed later. With the stack full, "q
            // q Q Q" counts up to 2 and back to 0, and the states saved earlier keep their own Q.
            if (!Save()) ++refusedSaves;
            break;
        case Code::Q:
            if (refusedSaves > 0)
                --refusedSaves;
            else
                Restore();
            break;
        case Code::cm: {
            const auto& v = As<C::Operator_cm>(op).Values();
            // The new matrix applies before the existing one: under a scale of 2, a translation by
            // 10 moves the page by 20. One value that is not finite would spoil all later
            // coordinates, so such an operator is ignored whole.
            if (std::all_of(v.begin(), v.end(), IsFiniteValue))
                state->ctm.premultiply(agg::trans_affine(v[0], v[1], v[2], v[3], v[4], v[5]));
            break;
        }
        case Code::w:
            if (reportStrokes) state->lineWidth = As<C::Operator_w>(op).Get(0);
            break;
        case Code::gs: GetObjectNamedExtGState(As<C::Operator_gs>(op)); break;
        case Code::m:
        case Code::l:
        case Code::c:
        case Code::v:
        case Code::y:
        case Code::h:
        case Code::re:
            // Fills depend on this path too, so they are reported only when strokes are.
            if (reportStrokes) BuildPath(op);
            break;
        case Code::S:
        case Code::s:
            if (!reportStrokes) break;
            // The closing edge must be in the path before painting, or the stroke would lack its
            // last side.
            if (code == Code::s) EndSubpath(path, agg::path_flags_close);
            Paint(state->colors.strokeColor, kNoColor);
            break;
        case Code::f:
        case Code::f_star:
            if (!reportStrokes) break;
            if (code == Code::f) EndSubpath(path, agg::path_flags_close);
            fillRule = code == Code::f ? 1 : 0;
            Paint(kNoColor, state->colors.fillColor);
            break;
        case Code::B:
        case Code::B_star:
        case Code::b:
        case Code::b_star:
            if (!reportStrokes) break;
            if (code == Code::b || code == Code::b_star) EndSubpath(path, agg::path_flags_close);
            fillRule = code == Code::B || code == Code::b ? 1 : 0;
            Paint(state->colors.strokeColor, state->colors.fillColor);
            break;
        // Nothing is painted, but Paint still applies a pending clip and empties the path.
        case Code::n: Paint(kNoColor, kNoColor); break;
        case Code::W:
            // The clip is only noted here. It takes effect in Paint, when the operator that ends
            // the path arrives.
            clipPending = true;
            fillRule = pendingClipRule = 1;
            break;
        case Code::W_star:
            clipPending = true;
            fillRule = pendingClipRule = 0;
            break;
        case Code::BT:
            if (!reportText) break;
            textMatrix.reset();
            lineMatrix.reset();
            break;
        case Code::Tc:
            if (reportText) state->charSpacing = As<C::Operator_Tc>(op).Get(0);
            break;
        case Code::Tw:
            if (reportText) state->wordSpacing = As<C::Operator_Tw>(op).Get(0);
            break;
        case Code::Tz:
            if (reportText) state->horizontalScaling = As<C::Operator_Tz>(op).Get(0);
            break;
        case Code::TL:
            if (reportText) state->leading = As<C::Operator_TL>(op).Get(0);
            break;
        case Code::Ts:
            if (reportText) state->rise = As<C::Operator_Ts>(op).Get(0);
            break;
        case Code::Tf:
            if (!reportText) break;
            // A font that is not found leaves the state without one, and text is then skipped
            // until another font is set.
            state->font = FontByName(As<C::Operator_Tf>(op).font);
            state->fontSize = As<C::Operator_Tf>(op).GetSize();
            break;
        case Code::Td: {
            if (!reportText) break;
            const auto& t = As<C::Operator_Td>(op);
            // The move starts from the beginning of the current line, not from where the last text
            // ended, so the line matrix is changed first and then copied.
            lineMatrix.premultiply(agg::trans_affine_translation(t.Get(0), t.Get(1)));
            textMatrix = lineMatrix;
            break;
        }
        case Code::Tm: {
            if (!reportText) break;
            const auto& v = As<C::Operator_Tm>(op).Values();
            // Unlike Td, this replaces the line matrix instead of adding to it.
            lineMatrix = agg::trans_affine(v[0], v[1], v[2], v[3], v[4], v[5]);
            textMatrix = lineMatrix;
            break;
        }
        case Code::T_star:
            if (!reportText) break;
            lineMatrix.premultiply(agg::trans_affine_translation(0, -state->leading));
            textMatrix = lineMatrix;
            break;
        case Code::TJ:
            if (reportText) TextRun(As<C::Operator_TJ>(op));
            break;
        case Code::CS:
        case Code::cs:
        case Code::SC:
        case Code::SCN:
        case Code::sc:
        case Code::scn:
        case Code::G:
        case Code::g:
        case Code::RG:
        case Code::rg:
        case Code::K:
        case Code::k: SetColorOperator(op); break;
        case Code::Do: DoForm(As<C::Operator_Do>(op).name); break;
        default: break;
        }
    } catch (const Bast::Errors& e) {
        // Other errors are confined to this operator and become a warning, so one bad operator
        // does not lose the rest of the page.
        if (EndsTheWalk(e)) throw;
        Warn(Describe(e));
    } catch (const std::bad_alloc&) {
        // Passed on for Draw to report as notEnoughMemory.
        throw;
    } catch (const std::exception& e) {
        Warn(Bast::StrToWStr(e.what()));
    }
}

void TrivialDrawer::BuildPath(const C::Operator& op)
{
    AppendPathOperator(path, op, state->ctm);
}

void TrivialDrawer::SetColorOperator(const C::Operator& op)
{
    const Varn::DAL::Colors& colors = core->GetColors();
    DrawerColorState& cs = state->colors;
    switch (op.GetType()) {
    case Code::CS: cs.SetSpace(true, colors, resources, As<C::Operator_CS>(op).name); break;
    case Code::cs: cs.SetSpace(false, colors, resources, As<C::Operator_cs>(op).name); break;
    // The other colour operators carry their values themselves, so no resources are needed for
    // them.
    default: cs.ApplyValueOperator(colors, op); break;
    }
}

void TrivialDrawer::Paint(std::uint32_t stroke, std::uint32_t fill)
{
    // Empties the path however Paint is left, by an early return or an exception, so the next path
    // starts fresh.
    struct Empty {
        agg::path_storage& p;
        ~Empty() { p.remove_all(); }
    } emptied{path};
    if (clipPending) {
        clipPending = false;
        if (stroke == kNoColor || fill == kNoColor) EndSubpath(path, 0);
        agg::path_storage result;
        const agg::trans_affine identity;
        // The path is brought to page space by the current matrix, while the old clip is there
        // already and takes the identity. The result replaces the clip of this state only, so a Q
        // brings the wider one back.
        Intersect(path, state->ctm, pendingClipRule, state->clipPath, identity, state->clipRule, result);
        state->clipPath = std::move(result);
        return;
    }
    // The operator being run is the pageOps-th of the page.
    const int order = int(std::min<std::uint64_t>(pageOps, std::uint64_t(INT32_MAX)));
    // The fill is told before the stroke, as the stroke lies on top; both carry the same order
    // number.
    if (fill != kNoColor && reportFills) ReportFill(fill, order);
    if (stroke == kNoColor) return;
    ReportStroke(stroke, order);
}

void TrivialDrawer::ReportFill(std::uint32_t color, int order)
{
    agg::path_storage filled, result;
    // Filling closes every contour, but the stroke that may follow must not gain those edges, so a
    // copy is closed.
    filled = path;
    EndSubpath(filled, agg::path_flags_close);
    const agg::trans_affine identity;
    Intersect(filled, state->ctm, fillRule, state->clipPath, identity, state->clipRule, result);
    std::vector<std::vector<TrivialDrawerReceiver::Point>> polygons;
    for (unsigned i = 0; i < result.total_vertices(); ++i) {
        double x, y;
        const unsigned cmd = result.vertex(i, &x, &y);
        if (agg::is_move_to(cmd)) polygons.emplace_back();
        // AGG's is_vertex also holds for a move_to, so the starting point goes into the polygon
        // just opened.
        if (agg::is_vertex(cmd) && !polygons.empty()) polygons.back().emplace_back(x, y);
    }
    // Fewer than three points enclose no area. If no polygon is left the receiver hears nothing,
    // not even the order number.
    polygons.erase(std::remove_if(polygons.begin(), polygons.end(), [](const auto& p) { return p.size() < 3; }),
                   polygons.end());
    if (polygons.empty()) return;
    receiver->OnDrawingOrder(order);
    receiver->OnFilledPolygons(polygons, color);
}

void TrivialDrawer::ReportStroke(std::uint32_t color, int order)
{
    // The path's straight pieces in page space, closing edges included.
    std::vector<StrokeSegment> pieces;
    double sx = 0, sy = 0, px = 0, py = 0;
    bool started = false;
    const agg::trans_affine& m = state->ctm;
    for (unsigned i = 0; i < path.total_vertices(); ++i) {
        double x, y;
        const unsigned cmd = path.vertex(i, &x, &y);
        if (agg::is_move_to(cmd)) {
            m.transform(&x, &y);
            sx = px = x, sy = py = y;
            started = true;
        } else if (agg::is_vertex(cmd)) {
            m.transform(&x, &y);
            // A line without a starting point before it is taken to start at the page origin.
            if (!started) sx = px = sy = py = 0, started = true;
            pieces.push_back({px, py, x, y});
            px = x, py = y;
        } else if (agg::is_end_poly(cmd) && (agg::get_close_flag(cmd) & agg::path_flags_close) && started) {
            // The closing edge is added only if the contour has not already returned to its start,
            // which avoids a piece of zero length.
            if (px != sx || py != sy) pieces.push_back({px, py, sx, sy});
            // After closing, the current point is the contour's start, and a following line
            // continues from there.
            px = sx, py = sy;
        }
    }
    std::vector<StrokeSegment> visible;
    // One piece may yield no segment, one, or several where the clip has gaps.
    for (const StrokeSegment& s : pieces) ClipSegment(s, state->clipPath, state->clipRule, visible);
    // Every stroke is told, one of no visible segment (no path, or a path
    // wholly outside the clip) with an empty list.
    receiver->OnDrawingOrder(order);
    // The width is passed as the w operator set it, without the matrix applied.
    receiver->OnStrokedSegments(visible, color, state->lineWidth);
}

std::shared_ptr<Varn::DAL::Helpers::BasicFont> TrivialDrawer::FontByName(const std::string& name)
{
    if (name.empty() || !resources) return {};
    Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Font> dict;
    {
        // The resources are pinned only while their map is read. The font's handle is copied out,
        // so the pin is gone before the font is loaded.
        Varn::ADP::Memory::AutoLockPtr pin(resources);
        const auto& map = resources->font;
        if (!map) return {};
        const auto it = map->entries.find(name);
        if (it == map->entries.end() || !it->second) return {};
        dict = it->second;
    }
    try {
        return core->GetFonts().CacheFont(dict);
    } catch (const Bast::Errors& e) {
        if (EndsTheWalk(e)) throw;
        // A font that cannot be loaded is treated like one that is not there: its text is skipped
        // and the walk goes on.
        return {};
    }
}

void TrivialDrawer::TextRun(const C::Operator_TJ& op)
{
    if (!state->font) return;
    Varn::DAL::Helpers::BasicFont& font = *state->font;
    const double fs = state->fontSize, th = state->horizontalScaling;
    // Takes em units to text space: font size and horizontal scaling across, font size and rise
    // upwards. runMatrix then applies the text matrix and the page matrix, in that order.
    const agg::trans_affine S(fs * th, 0, 0, fs, 0, state->rise);
    auto runMatrix = [&] {
        agg::trans_affine t = S;
        t.multiply(textMatrix);
        t.multiply(state->ctm);
        return t;
    };
    const agg::trans_affine t0 = runMatrix();
    // The end starts out equal to the beginning, so a run without any character codes has no
    // width.
    agg::trans_affine t1 = t0;
    std::wstring text;
    double pending = 0;
    bool adjusting = false;
    auto flushAdjustment = [&] {
        // Adjustments in a row are added up and applied only when text follows or the run ends.
        if (!adjusting) return;
        textMatrix.premultiply(agg::trans_affine_translation(pending * fs * th, 0));
        pending = 0;
        adjusting = false;
    };
    for (const auto& item : op.Items()) {
        if (item.IsAdjustment()) {
            pending += item.AsAdjTS();
            adjusting = true;
            continue;
        }
        flushAdjustment();
        std::string_view bytes = item.AsStr();
        while (!bytes.empty()) {
            std::uint32_t n = 0;
            try {
                n = font.GetCharCodeSize(bytes);
            } catch (const Bast::Errors&) {
                n = 0;
            }
            if (n == 0) {
                // A byte that begins no valid code is dropped alone; without this step the loop
                // would never end.
                bytes.remove_prefix(1);
                continue;
            }
            // A code cut off by the end of the string is passed on with the bytes that are left,
            // never reading past them.
            const std::string_view code = bytes.substr(0, std::min<std::size_t>(n, bytes.size()));
            try {
                std::u16string u;
                font.GetU16Code(code, u);
                text += Bast::Utf16ToWStr(u);
            } catch (const Bast::Errors&) {
            }
            double w = 1.0;
            try {
                w = font.GetWidth(code);
            } catch (const Bast::Errors&) {
                w = 1.0;
            }
            if (!IsFiniteValue(w)) w = 0;
            // Word spacing applies to the single-byte space code only, not to a longer code that
            // stands for a space.
            const double ws = n == 1 && code[0] == ' ' ? state->wordSpacing : 0.0;
            // A width of 0.5 em at size 12 with character spacing 1 and scaling 1 advances 7
            // units; a word spacing of 2 on a space makes it 9.
            const double tx = (w * fs + state->charSpacing + ws) * th;
            textMatrix.premultiply(agg::trans_affine_translation(tx, 0));
            t1 = runMatrix();
            bytes.remove_prefix(code.size());
        }
    }
    // A trailing adjustment moves the text matrix for the next run, but t1 was taken after the
    // last character, so the reported end does not include it.
    flushAdjustment();
    // Without a usable bounding box the run reaches from the baseline to one em above it. A box
    // turned inside out counts as unusable.
    double descent = 0, ascent = 1;
    try {
        Varn::DAL::Helpers::FontBox box;
        if (font.GetBoundingBox(box) && box.left < box.right && box.bottom < box.top) {
            descent = box.bottom;
            ascent = box.top;
        }
    } catch (...) {
    }
    // Maps a height in em units on the glyph origin's vertical to page space. t0 gives the start
    // of the run and t1 its end, so the receiver gets the corners of a possibly slanted box, then
    // the baseline's two ends.
    auto at = [](const agg::trans_affine& t, double y) {
        double x = 0;
        t.transform(&x, &y);
        return TrivialDrawerReceiver::Point{x, y};
    };
    receiver->OnTextRun(text, at(t0, ascent), at(t1, ascent), at(t0, descent), at(t1, descent), at(t0, 0), at(t1, 0));
}

// The header names gs's operator class by its kind code.
static_assert(std::is_same_v<C::Operator_gs, C::NameOperator<20>>);

void TrivialDrawer::GetObjectNamedExtGState(const C::Operator_gs& op)
{
    const std::string& name = op.name;
    if (name.empty() || !resources) return;
    Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_GraphicsStateParameter> entry;
    {
        Varn::ADP::Memory::AutoLockPtr pin(resources);
        const auto& map = resources->extGState;
        if (!map) return;
        const auto it = map->entries.find(name);
        if (it == map->entries.end() || !it->second) return;
        entry = it->second;
    }
    // The font is the only entry taken from the parameter dictionary, so nothing further is needed
    // when text is not reported.
    if (!reportText) return;
    const Varn::COS::ObjectPtr& source = entry->GetSource();
    const Varn::COS::Dictionary* dict = source && source->IsDictionary() ? &source->GetDictionary() : nullptr;
    if (dict == nullptr) return;
    const Varn::COS::ObjectPtr f = dict->Get("Font");
    // The entry must be an array of a font followed by its size. Anything else leaves the current
    // font and size as they were.
    if (!f || !f->IsArray() || f->GetArray().Count() < 2) return;
    const Varn::COS::ObjectPtr size = f->GetArray().Get(1);
    if (!size || !size->IsNumber() || !IsFiniteValue(size->ToDouble())) return;
    const auto fontDict = Varn::ADP::GetSwapablePtr<Varn::ADP::Dictionary_Font>(core->GetStore(), f->GetArray().Get(0));
    std::shared_ptr<Varn::DAL::Helpers::BasicFont> font;
    if (fontDict) {
        try {
            font = core->GetFonts().CacheFont(fontDict);
        } catch (const Bast::Errors& e) {
            if (EndsTheWalk(e)) throw;
        }
    }
    // A font that fails to load still replaces the old one, by none, so the text after it is
    // skipped rather than measured with the wrong font.
    state->font = std::move(font);
    state->fontSize = size->ToDouble();
}

void TrivialDrawer::DoForm(const std::string& name)
{
    if (name.empty() || !resources) return;
    FormHandle form;
    {
        Varn::ADP::Memory::AutoLockPtr pin(resources);
        const auto& map = resources->xObject;
        if (!map) return;
        if (const auto it = map->entries3.find(name); it != map->entries3.end()) form = it->second;
    }
    if (!form) return;
    const Varn::ADP::Stream_XObject_Form& f = *form;
    if (f.metadata && f.pieceInfo) {
        const Varn::COS::ObjectPtr& source = f.GetSource();
        if (source && (source->IsStream() || source->IsDictionary()) && source->GetDictionary().Get("Ref")) return;
    }
    // Forms are told apart by the address of the object behind the handle. If form A draws B and B
    // draws A again, the second A is found in the list and not entered.
    const void* key = form.GetRep();
    if (std::find(openForms.begin(), openForms.end(), key) != openForms.end()) {
        Warn(L"a form draws itself");
        return;
    }
    if (openForms.size() >= kMaxFormDepth) {
        Warn(L"forms nested too deep");
        return;
    }
    // The depth limit alone does not bound the work: forms that each draw the next one twice would
    // be walked 1024 times at the tenth level below the first.
    if (++formWalks > kMaxFormWalks) {
        if (formWalks == kMaxFormWalks + 1) Warn(L"form budget of the page used up");
        return;
    }
    std::array<double, 6> m{1, 0, 0, 1, 0, 0};
    if (!f.GetMatrix(m) || !std::all_of(m.begin(), m.end(), IsFiniteValue)) m = {1, 0, 0, 1, 0, 0};
    // Tested before saving, because the form may only be entered if its state was really pushed;
    // leave always takes one back.
    if (stateStack.size() >= kMaxSavedStates) {
        Warn(L"too many saved graphics states");
        return;
    }
    Save();
    const std::size_t floor = stateFloor;
    // Set after the save, so the caller's state lies below the floor, out of reach of the form's
    // own Q operators.
    stateFloor = stateStack.size();
    const std::size_t refusedOutside = refusedSaves;
    // Refused saves of the caller must not swallow a Q inside the form, so the form counts its own
    // and leave brings the old count back.
    refusedSaves = 0;
    state->ctm.premultiply(agg::trans_affine(m[0], m[1], m[2], m[3], m[4], m[5]));
    resourceStack.push_back(resources);
    openForms.push_back(key);
    // A form without resources of its own uses those of the content that draws it.
    if (f.resources) resources = f.resources;
    auto leave = [&] {
        refusedSaves = refusedOutside;
        while (stateStack.size() > stateFloor) Restore();
        // The loop above drops states the form left open. The floor must be lowered before the
        // last Restore, which would otherwise refuse to take back the caller's state.
        stateFloor = floor;
        Restore();
        resources = resourceStack.back();
        resourceStack.pop_back();
        openForms.pop_back();
    };
    try {
        Varn::DAL::Core::AutoContentRelease release(core);
        const std::shared_ptr<Varn::DAL::Content> content = core->GetContent(form);
        RunOperators(content->GetOperators());
    } catch (...) {
        // The caller's state, resources and list of open forms are put back on failure too, since
        // DrawOperator may turn the error into a warning and carry on.
        leave();
        throw;
    }
    leave();
}

}  // namespace Corvane::Morx::PDF

// Painting and clipping of the current path: what a stroke or fill hands to
// the rule analysis of the drawing frame, the fill rule each painting
// operator sets, and the pending clip applied after the painting (the clip
// keeps the rule of its W or W*, see ApplyClip).
//
// A fill counts as a box that hides what lies under it (the rules it
// paints over, a recorded filled box) only when it is opaque: fill alpha of
// at least kOpaqueFillAlpha and the Normal blend mode. A translucent
// highlight leaves the rules and the text under it alone.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "morx/Options.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokens.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/ClipPolygons.h"
#include "morx/pdf/Draw.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/content/Operator.h"

namespace Corvane::Morx::PDF {

namespace {

namespace PaintCode = Varn::ADP::Content::Code;

constexpr std::uint32_t kOpaqueFillAlpha = 200;
// Paths of more points give no rules (the rule analysis ignores them).
constexpr std::size_t kMaxRulePoints = 5000;
// Paths of more points give no shapes.
constexpr std::size_t kMaxShapePoints = 20000;

// 0xAARRGGBB as 0x00BBGGRR.
int RuleColour(std::uint32_t argb)
{
    return int(((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF));
}

bool IsPatternSpace(const ColorSpaceHandle& space)
{
    return space && space->family == Varn::ADP::ColorSpaceParams::Pattern;
}

// The vertices of p under m as rule points: 0 move-to, 1 line-to, 2 the
// point a close flag ends; non-finite points dropped, the rest clamped.
void PathToRulePoints(const agg::path_storage& p, const agg::trans_affine& m, std::vector<Draw::PathPoint>& points,
                      std::vector<int>& commands)
{
    points.reserve(points.size() + p.total_vertices());
    commands.reserve(commands.size() + p.total_vertices());
    for (unsigned i = 0; i < p.total_vertices(); ++i) {
        double x, y;
        const unsigned cmd = p.vertex(i, &x, &y);
        if (agg::is_vertex(cmd)) {
            m.transform(&x, &y);
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            points.emplace_back(std::clamp(x, -kMaxCoordinate, kMaxCoordinate),
                                std::clamp(y, -kMaxCoordinate, kMaxCoordinate));
            commands.push_back(agg::is_move_to(cmd) || commands.empty() || commands.back() == 2 ? 0 : 1);
        } else if (agg::is_end_poly(cmd) && agg::is_closed(cmd) && !commands.empty() && commands.back() != 0) {
            commands.back() = 2;
        }
    }
}

}  // namespace

struct Draw::PagePath {
    std::vector<PathPoint> points;
    std::vector<int> commands;
    // Made (not refused for its length), and cut by the clip as the areas
    // form cuts it.
    bool made{false};
    bool asAreas{false};
};

double Draw::DeviceLineWidth() const
{
    const agg::trans_affine& m = state->ctm;
    const double w = std::sqrt(std::fabs(m.sx * m.sy - m.shy * m.shx)) * state->lineWidth;
    return std::isfinite(w) ? std::min(w, kMaxCoordinate) : 0.0;
}

void Draw::MakePagePath(bool clipped, PagePath& out, std::size_t limit, bool areas)
{
    // Paths too long give none; counting is enough.
    if (path.total_vertices() > 2 * limit + 2) {
        unsigned n = 0;
        for (unsigned i = 0; i < path.total_vertices(); ++i) n += agg::is_vertex(path.command(i)) ? 1 : 0;
        if (n > limit) return;
    }
    out.made = true;
    PathToRulePoints(path, state->ctm, out.points, out.commands);
    out.asAreas = clipped;
    if (!clipped || out.points.empty()) return;
    // Figures inside one another are holes only by the fill rule (under the
    // non-zero rule two squares turning the same way paint as one): the
    // intersection says which parts are painted.
    const bool figures = std::count(out.commands.begin(), out.commands.end(), 0) > 1;
    if (state->clipIsRect && !(areas && figures)) {
        // A path inside a rectangular clip is its own intersection.
        const double* c = state->clipRect;
        bool inside = true;
        for (const PathPoint& q : out.points)
            if (q.first < c[0] || q.first > c[2] || q.second < c[1] || q.second > c[3]) {
                inside = false;
                break;
            }
        if (inside) {
            // The intersection's figures are closed.
            for (std::size_t i = 0; i < out.commands.size(); ++i)
                if (out.commands[i] == 1 && (i + 1 == out.commands.size() || out.commands[i + 1] == 0))
                    out.commands[i] = 2;
            out.asAreas = areas || !figures;
            return;
        }
    }
    agg::path_storage result;
    IntersectWithClip(fillRule, result);
    out.points.clear();
    out.commands.clear();
    PathToRulePoints(result, agg::trans_affine(), out.points, out.commands);
}

void Draw::IntersectWithClip(int rule, agg::path_storage& result)
{
    if (!state->clipIsRect && state->clipPath && state->clipPolygons) {
        Intersect(path, state->ctm, rule, *state->clipPolygons, state->clipRule, result);
        return;
    }
    agg::path_storage clip;
    ClipRegionPath(clip);
    Intersect(path, state->ctm, rule, clip, agg::trans_affine(), state->clipRule, result);
}

void Draw::ClipRegionPath(agg::path_storage& out) const
{
    if (state->clipIsRect || !state->clipPath) {
        const double* c = state->clipRect;
        out.move_to(c[0], c[1]);
        out.line_to(c[2], c[1]);
        out.line_to(c[2], c[3]);
        out.line_to(c[0], c[3]);
        out.close_polygon();
    } else {
        out = *state->clipPath;
    }
}

void Draw::AddVectorPicture(std::uint32_t strokeColor, std::uint32_t fillColor)
{
    agg::path_storage result;
    IntersectWithClip(nonZero, result);
    std::vector<PathVertex> vertices;
    double x0 = kMaxCoordinate, y0 = kMaxCoordinate, x1 = -kMaxCoordinate, y1 = -kMaxCoordinate;
    for (unsigned i = 0; i < result.total_vertices(); ++i) {
        double x, y;
        const unsigned cmd = result.vertex(i, &x, &y);
        vertices.push_back({x, y, cmd});
        if (!agg::is_vertex(cmd)) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    if (x0 >= x1 || y0 >= y1) return;
    tokenizer->AddVGPictureToken(std::make_unique<VGPictureToken>(TokenBox(x0, y0, x1, y1),
                                                                  std::move(vertices), int(fillColor),
                                                                  int(strokeColor), drawOrder));
}

void Draw::AddHorizontalRules(std::uint32_t color, bool isFill, const PagePath& p)
{
    if (TokenizationDone() || p.points.size() < 2) return;
    // The clip's box, its least values no less than 0.
    double x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    auto take = [&](double x, double y) {
        x0 = x0 < 0 ? std::max(x, 0.0) : std::max(std::min(x0, x), 0.0);
        y0 = y0 < 0 ? std::max(y, 0.0) : std::max(std::min(y0, y), 0.0);
        x1 = std::max(x1, x), y1 = std::max(y1, y);
    };
    if (state->clipIsRect || !state->clipPath) {
        take(state->clipRect[0], state->clipRect[1]);
        take(state->clipRect[2], state->clipRect[3]);
    } else if (state->clipPathBoxed) {
        take(state->clipPathBox[0], state->clipPathBox[1]);
        take(state->clipPathBox[2], state->clipPathBox[3]);
    }
    const PathPoint corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const bool opaque = !isFill || (GetAlpha(color) >= kOpaqueFillAlpha && state->normalBlend);
    AddVGHL(p.points, p.commands, int(p.points.size()), corners, RuleColour(color), drawOrder, isFill,
            DeviceLineWidth(), opaque);
}

void Draw::AddVerticalRules(std::uint32_t color, bool isFill, const PagePath& p)
{
    if (TokenizationDone() || p.points.size() < 2) return;
    const bool opaque = !isFill || (GetAlpha(color) >= kOpaqueFillAlpha && state->normalBlend);
    AddVGVL(p.points, p.commands, int(p.points.size()), RuleColour(color), drawOrder, isFill, DeviceLineWidth(),
            opaque);
}

bool Draw::MatchesRecordedRule()
{
    const auto& used = tokenizer->usedDecorationRules;
    if (used.empty()) return false;
    PagePath p;
    PathToRulePoints(path, state->ctm, p.points, p.commands);
    if (p.points.size() < 2 || p.points.size() > 4) return false;
    if (std::count(p.commands.begin(), p.commands.end(), 0) > 1) return false;
    std::unordered_set<int> keys;
    for (const DecorationRuleUse& u : used) keys.insert(u.key);
    double x0 = p.points[0].first, x1 = x0, y0 = p.points[0].second, y1 = y0;
    for (const PathPoint& q : p.points) {
        x0 = std::min(x0, q.first), x1 = std::max(x1, q.first);
        y0 = std::min(y0, q.second), y1 = std::max(y1, q.second);
    }
    const bool pointTest = tokenizer->options.PointTest;
    for (const RuleSegment& s : tokenizer->horizontalRuns) {
        if (!keys.count(int(s.key))) continue;
        auto inBand = [&s](double x, double y) {
            return y >= s.position - 3 && y <= s.position + 3 && x >= s.from - 3 && x <= s.to + 3;
        };
        bool on = true;
        if (pointTest) {
            for (const PathPoint& q : p.points) on = on && inBand(q.first, q.second);
        } else {
            on = inBand(x0, y0) && inBand(x1, y1);
        }
        if (on) return true;
    }
    return false;
}

int Draw::RecordedRuleStatus(bool strokeRule)
{
    for (const DecorationRuleUse& u : tokenizer->usedDecorationRules)
        if (u.key == drawOrder) return u.x < 0 && u.y < 0 ? 2 : strokeRule ? 1 : 2;
    return MatchesRecordedRule() ? 2 : 0;
}

double Draw::SegmentStrokeWidth(const PathPoint& from, const PathPoint& to) const
{
    // The segment in user space: the line width across it, mapped to the
    // page, measured against the segment's page line.
    agg::trans_affine inverse = state->ctm;
    if (!(std::fabs(inverse.determinant()) > 1e-300)) return -1.0;
    inverse.invert();
    double px = from.first, py = from.second, qx = to.first, qy = to.second;
    inverse.transform(&px, &py);
    inverse.transform(&qx, &qy);
    const float length = float(std::hypot(qx - px, qy - py));
    if (!(length >= 1e-10f)) return -1.0;
    const double sign = qy - py < 0 ? -1.0 : 1.0;
    double ox = px - sign * (qy - py) / length * state->lineWidth;
    double oy = py + sign * (qx - px) / length * state->lineWidth;
    state->ctm.transform(&ox, &oy);
    const double dx = to.first - from.first, dy = to.second - from.second;
    const double pageLength = std::hypot(dx, dy);
    double d;
    if (pageLength >= options->GetPathTolerance() && pageLength > 0) {
        d = std::fabs((ox - from.first) * dy - (oy - from.second) * dx) / pageLength;
    } else {
        d = std::hypot(ox - (from.first + to.first) / 2, oy - (from.second + to.second) / 2);
    }
    if (!std::isfinite(d)) return -1.0;
    return d > 2 ? d + 0.5 : d;
}

void Draw::AddPathShape(const PagePath& page, bool fill, bool findBoxes, bool countPoints, bool record,
                        std::uint32_t colour)
{
    if ((findBoxes && !fill) || page.points.size() < 2) return;
    const double lw = DeviceLineWidth();
    // Figures end with a closing point, except for the lines a stroke
    // becomes, where only a closed figure goes back to its start; thin out
    // points that add nothing.
    const bool shapes = !findBoxes && !record;
    const bool strokeLines = shapes && !fill;
    const std::size_t n = page.points.size();
    std::vector<PathPoint>& points = shapePoints;
    std::vector<int>& commands = shapeCommands;
    points.clear();
    commands.clear();
    const bool dropLines = findBoxes && n > 20 && n % 2 == 0;
    const double near = fill ? 0.1 : 0.2;
    // A stroke a writer shows otherwise at a place leaves out the points
    // there.
    std::vector<const DecorationRuleUse*> marks;
    if (strokeLines)
        for (const DecorationRuleUse& u : tokenizer->usedDecorationRules)
            if (u.key == drawOrder && (u.x >= 0 || u.y >= 0)) marks.push_back(&u);
    auto marked = [&](const PathPoint& q) {
        for (const DecorationRuleUse* u : marks)
            if ((u->x >= 0 && std::fabs(q.first - u->x) <= 2) || (u->y >= 0 && std::fabs(q.second - u->y) <= 2))
                return true;
        return false;
    };
    bool restart = false;  // the point kept next starts a figure
    for (std::size_t i = 0; i < n; ++i) {
        int c = page.commands[i];
        if (!marks.empty()) {
            if (marked(page.points[i])) {
                restart = true;
                continue;
            }
            if (restart) c = 0, restart = false;
        }
        if (!strokeLines && c != 0 && (i + 1 == n || page.commands[i + 1] == 0)) c = 2;
        if (c == 1 && !points.empty()) {
            if (dropLines) continue;
            const double dx = page.points[i].first - points.back().first;
            const double dy = page.points[i].second - points.back().second;
            if (std::sqrt(dx * dx + dy * dy) < near) continue;
        }
        points.push_back(page.points[i]);
        commands.push_back(c);
    }
    if (!strokeLines && !commands.empty() && commands.back() != 0) commands.back() = 2;
    if (points.size() < 2) return;
    double x0 = points[0].first, x1 = x0, y0 = points[0].second, y1 = y0;
    for (const PathPoint& q : points) {
        x0 = std::min(x0, q.first), x1 = std::max(x1, q.first);
        y0 = std::min(y0, q.second), y1 = std::max(y1, q.second);
    }
    const int maxX = int(lw + 3 + x1), maxY = int(lw + 3 + y1), minX = int(x0 - 3 - lw), minY = int(y0 - 3 - lw);
    // The clip: a clip path of a few contours as it is, any other as its
    // box (a clip of many contours is not copied for every path painted
    // under it).
    std::vector<PathPoint>& clip = shapeClip;
    std::vector<int>& clipCommands = shapeClipCommands;
    clip.clear();
    clipCommands.clear();
    if (shapes && !state->clipIsRect && state->clipPath && state->clipPath->total_vertices() <= kMaxShapeClipVertices) {
        for (unsigned i = 0; i < state->clipPath->total_vertices(); ++i) {
            double x, y;
            const unsigned cmd = state->clipPath->vertex(i, &x, &y);
            if (!agg::is_vertex(cmd)) continue;
            clip.emplace_back(x, y);
            clipCommands.push_back(agg::is_move_to(cmd) ? 0 : 1);
        }
    }
    if (clip.empty()) {
        const double* c = state->clipIsRect || !state->clipPath ? state->clipRect
                          : state->clipPathBoxed                ? state->clipPathBox
                                                                : nullptr;
        if (c) {
            clip = {{c[0], c[1]}, {c[2], c[1]}, {c[2], c[3]}, {c[0], c[3]}};
            clipCommands = {0, 1, 1, 1};
        }
    }
    // A stroke made into shapes: each segment's drawn width, kept with the
    // point it starts at.
    std::vector<double> widths;
    if (strokeLines) {
        widths.assign(points.size(), -1.0);
        std::size_t first = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (commands[i] == 0) first = i;
            if (commands[i] == 2) widths[i] = SegmentStrokeWidth(points[i], points[first]);
            else if (i + 1 < points.size() && commands[i + 1] != 0)
                widths[i] = SegmentStrokeWidth(points[i], points[i + 1]);
        }
    }
    AddPath(points, commands, int(points.size()), clip, clipCommands, maxX, minY, minX, maxY, drawOrder, findBoxes,
            countPoints, fill, record, widths.empty() ? nullptr : widths.data(), colour, lw);
}

bool Draw::StrokePath()
{
    PagePath p;
    if (!TokenizationDone()) MakePagePath(false, p, kMaxRulePoints);
    if (options->UseHorizontalRules) AddHorizontalRules(state->colors.strokeColor, false, p);
    if (options->UseVerticalRules) AddVerticalRules(state->colors.strokeColor, false, p);
    const int status = RecordedRuleStatus(true);
    const DrawSettings& s = tokenizer->drawSettings;
    // A stroke is painted into the page image unless shapes stand in for
    // it.
    bool answer = false;
    if (s.convertVectors && status < 2) {
        if (s.shapesInsteadOfRaster) {
            if (p.points.empty()) MakePagePath(false, p, kMaxShapePoints);
            AddPathShape(p, false, false, false, false, state->colors.strokeColor);
        } else {
            answer = true;
        }
    }
    if (!TokenizationDone()) AddPathShape(p, false, false, false, true);
    return answer;
}

bool Draw::FillPath()
{
    const DrawSettings& s = tokenizer->drawSettings;
    const bool pattern = IsPatternSpace(state->colors.fillSpace);
    if (s.patternsToRaster && pattern) return true;
    const std::uint32_t fill = state->colors.fillColor;
    const bool tokenizing = !TokenizationDone();
    // Only an opaque fill hides what lies under it: a translucent highlight
    // or a blended fill leaves the text under it to the text and the search.
    const bool opaque = GetAlpha(fill) >= kOpaqueFillAlpha && state->normalBlend;
    const bool boxes = options->FindBoxes && opaque;
    PagePath p;
    // The box search looks at every pass's fills, the rest only while tokenizing.
    if (tokenizing || boxes) MakePagePath(true, p, kMaxRulePoints);
    if (boxes) AddPathShape(p, true, true, false, false);
    if (tokenizing) {
        AddPathShape(p, true, false, noShapesYet, true);
        if (GetAlpha(fill) < kOpaqueFillAlpha) tokenizer->translucentOrShaded = true;
    }
    if (!pattern && options->UseHorizontalRules) AddHorizontalRules(fill, true, p);
    if (!pattern && options->UseVerticalRules) AddVerticalRules(fill, true, p);
    if (!s.convertVectors) return false;
    if (RecordedRuleStatus(false) != 0) return false;
    if (s.shapesInsteadOfRaster) {
        // The path made for the rules serves when the areas form would cut
        // it the same way (a path made within the rules' limit is within
        // the shapes' one too).
        if (p.made && p.asAreas) {
            AddPathShape(p, true, false, false, false, fill);
        } else {
            PagePath areas;
            MakePagePath(true, areas, kMaxShapePoints, true);
            AddPathShape(areas, true, false, false, false, fill);
        }
        return false;
    }
    if (pattern) return false;
    state->colors.fillColor = WithAlpha(fill, state->colors.fillAlpha);
    return true;
}

// The page statistics of a painted path: its vertices, its box (grown by
// half the line width when stroked, cut by the clip) and whether shapes can
// show its paint.
void Draw::CountPaintedPath(bool fill, bool stroke)
{
    double box[4] = {0, 0, 0, 0};
    bool any = false;
    std::int64_t vertices = 0;
    for (unsigned i = 0; i < path.total_vertices(); ++i) {
        double x, y;
        if (!agg::is_vertex(path.vertex(i, &x, &y))) continue;
        ++vertices;
        state->ctm.transform(&x, &y);
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        if (!any) box[0] = box[2] = x, box[1] = box[3] = y;
        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
        any = true;
    }
    statistics.pathElements += vertices;
    if ((fill && IsPatternSpace(state->colors.fillSpace)) || (stroke && IsPatternSpace(state->colors.strokeSpace)))
        statistics.inexpressibleGraphics = statistics.patternRaster = true;
    if (!state->normalBlend) statistics.inexpressibleGraphics = true;
    if (!any) return;
    if (stroke) {
        const double half = std::min(std::max(DeviceLineWidth(), 1.0), 1e4) / 2;
        box[0] -= half, box[1] -= half, box[2] += half, box[3] += half;
    }
    double clip[4];
    if (ClipBounds(clip))
        box[0] = std::max(box[0], clip[0]), box[1] = std::max(box[1], clip[1]), box[2] = std::min(box[2], clip[2]),
        box[3] = std::min(box[3], clip[3]);
    // A hairline along an axis still covers a point.
    if (box[2] - box[0] < 1) box[0] -= 0.5, box[2] += 0.5;
    if (box[3] - box[1] < 1) box[1] -= 0.5, box[3] += 0.5;
    AddStatisticsBox(box, drawOrder, false);
}

// Painting: the operator's closing and fill rule, the stroke and fill, the
// pending clip, and the path is done.
bool Draw::PaintPath(std::int32_t code)
{
    bool stroke = false, fill = false;
    switch (code) {
    case PaintCode::S: stroke = true; break;
    case PaintCode::s: stroke = true, EndSubpath(path, agg::path_flags_close); break;
    case PaintCode::f: fill = true, fillRule = 1, EndSubpath(path, agg::path_flags_close); break;
    case PaintCode::f_star: fill = true, fillRule = 0; break;
    case PaintCode::B: fill = stroke = true, fillRule = 1; break;
    case PaintCode::B_star: fill = stroke = true, fillRule = 0; break;
    case PaintCode::b: fill = stroke = true, fillRule = 1, EndSubpath(path, agg::path_flags_close); break;
    case PaintCode::b_star: fill = stroke = true, fillRule = 0, EndSubpath(path, agg::path_flags_close); break;
    default: break;
    }
    if (code == PaintCode::S || code == PaintCode::s || code == PaintCode::f || code == PaintCode::f_star)
        EndSubpath(path, 0);
    bool answer = false;
    if ((fill || stroke) && tokenizer && !TokenizationDone()) CountPaintedPath(fill, stroke);
    if ((fill || stroke) && tokenizer) {
        const bool convert = !markedContent.GetDoNotConvert();
        if (!TokenizationDone() && !clipPending && tokenizer->drawSettings.makeVectorPictures) {
            // A vector picture stands for the path: a stroke shows no fill
            // and a fill no stroke (white).
            if (convert)
                AddVectorPicture(stroke ? state->colors.strokeColor : 0xFFFFFF,
                                 fill ? state->colors.fillColor : 0xFFFFFF);
        } else if (convert) {
            if (fill) answer = FillPath() || answer;
            if (stroke) answer = StrokePath() || answer;
        }
    }
    ApplyClip();
    path.remove_all();
    return answer;
}

}  // namespace Corvane::Morx::PDF

/*
 * Reads and edits the line data of an annotation and turns it into drawing operators. Setters
 * check their input, return early when nothing changes, call Touch before the first write and then
 * rebuild the appearance. BuildOps does the drawing in a fixed order: colours and width, leader
 * lines and the line as one path, the two endings through CreateLEOps, and last the caption. It
 * grows the caller's box with each part. The caption's text comes from GetCaptionText, which
 * AddResources also asks, so that the font it registers matches the text drawn.
 */
#include "varn/dal/LineAnnotation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <utility>

#include "varn/Errors.h"
#include "varn/adp/Resource.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/RotationAngle.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/TextFallback.h"
#include "varn/dal/helpers/TypeSetter.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;

// The index is the numeric value of ADP::LineEndingStyle, and casts go both ways, so the order
// here must follow that enum.
constexpr const char* kLineEndingNames[] = {"Square", "Circle",     "Diamond",      "OpenArrow", "ClosedArrow",
                                            "None",   "Butt",       "ROpenArrow",   "RClosedArrow", "Slash"};

// With a stroke colour these styles are only stroked, even when an interior colour is set: they
// enclose no area to fill.
bool LineIsOpen(ADP::LineEndingStyle s)
{
    return s == ADP::LineEndOpenArrow || s == ADP::LineEndButt || s == ADP::LineEndROpenArrow || s == ADP::LineEndSlash;
}

// What a stroke adds around the points of an ending: half the width and the
// miter of the sharpest corner (the arrows' tips, half-angle about 26.6
// degrees: 1.12 widths), plus a pixel's worth of smoothing.
double LinePad(double w) { return 1.2 * w + 1; }

// A stored array without exactly four numbers reads as a line from (0, 0) to (0, 0), so callers
// may index all four.
std::vector<double> LineValues(const ADP::Dictionary_Annotation& d)
{
    const std::vector<double>& l = d.line.line;
    if (l.size() != 4) return {0, 0, 0, 0};
    return l;
}

// Hands value back only when key is present in the source dictionary. This tells an absent key
// from one that holds the default, which the parsed number alone cannot show.
double LineNumberKey(const ADP::Dictionary_Annotation& d, const char* key, double value, const char* fn)
{
    const auto& src = d.GetSource();
    if (!src || !src->IsDictionary() || !src->GetDictionary().Get(key)) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    return value;
}

// The text of rich text: what lies outside its tags, with the entities
// of markup turned back into their characters; a paragraph's end becomes
// a line feed.
std::wstring LinePlainText(const std::wstring& rich)
{
    // "<p>A &amp; B</p><p>C</p>" gives "A & B", a line feed and "C": the feed after the last
    // paragraph is trimmed at the end. A tag that is never closed swallows the rest of the text.
    std::wstring out, tag;
    bool inTag = false;
    for (std::size_t i = 0; i < rich.size(); ++i) {
        const wchar_t c = rich[i];
        if (inTag) {
            if (c == L'>') {
                inTag = false;
                // No feed is added at the start or after another feed, so empty paragraphs leave
                // no blank lines. The tag was gathered in lower case, so "</P>" matches too, but a
                // br with attributes does not.
                if ((tag == L"/p" || tag == L"br/" || tag == L"br" || tag == L"br /") && !out.empty() &&
                    out.back() != L'\n')
                    out += L'\n';
            } else {
                tag += wchar_t(std::towlower(wint_t(c)));
            }
            continue;
        }
        if (c == L'<') {
            inTag = true;
            tag.clear();
            continue;
        }
        if (c == L'&') {
            // Only these five names are turned back; other references, numeric ones included, stay
            // in the text as written.
            static constexpr std::pair<const wchar_t*, wchar_t> entities[] = {
                {L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}};
            bool done = false;
            for (const auto& [name, ch] : entities)
                if (rich.compare(i, std::wcslen(name), name) == 0) {
                    out += ch;
                    // One less than the name's length, since the loop's own step adds the last
                    // one. Scanning goes on behind the entity, so "&amp;lt;" becomes "&lt;" and is
                    // not decoded twice.
                    i += std::wcslen(name) - 1;
                    done = true;
                    break;
                }
            if (done) continue;
        }
        out += c;
    }
    while (!out.empty() && (out.back() == L'\n' || out.back() == L' ')) out.pop_back();
    return out;
}

}  // namespace

const char* LineEndingName(ADP::LineEndingStyle style) noexcept
{
    // A negative value turns into a huge unsigned one, so the single comparison catches both ends
    // of the range.
    const auto i = static_cast<std::size_t>(style);
    return i < std::size(kLineEndingNames) ? kLineEndingNames[i] : "None";
}

// Names must match in case as well. On false, style keeps the value it had.
bool ParseLineEnding(const std::string& name, ADP::LineEndingStyle& style) noexcept
{
    for (std::size_t i = 0; i < std::size(kLineEndingNames); ++i)
        if (name == kLineEndingNames[i]) {
            style = static_cast<ADP::LineEndingStyle>(i);
            return true;
        }
    return false;
}

Line::Line(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : DrawnMarkup(std::move(a), std::move(p), std::move(c), "Corvane::Varn::DAL::Line::Line", {ADP::Line})
{
}

Line::Line(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const AnnotRect& rect, double x1, double y1,
           double x2, double y2, ADP::LineEndingStyle start, ADP::LineEndingStyle end, const std::wstring& name)
    : DrawnMarkup(std::move(c), std::move(a), std::move(p), ADP::Line, rect, name)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Line::Line";
    for (const double v : {x1, y1, x2, y2})
        if (!std::isfinite(v)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // These bounds keep the casts into the name table valid, so LineEndingName cannot quietly
    // store "None" for a bad style.
    if (start < ADP::LineEndSquare || start > ADP::LineEndSlash || end < ADP::LineEndSquare || end > ADP::LineEndSlash)
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    {
        const auto d = annot.operator->();
        d->line.line = {x1, y1, x2, y2};
        d->line.lineEndings = {LineEndingName(start), LineEndingName(end)};
    }
    RebuildAppearance(&rect);
}

void Line::SetIntent(const std::string& intent)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Line::SetIntent";
    RequireOwn(fn);
    // An empty intent passes too; other names are refused before the base class is called.
    if (!intent.empty() && intent != "LineArrow" && intent != "LineDimension")
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(intent));
    MarkupAnnotation::SetIntent(intent);
}

// Moves both end points by the same amount and leaves an array of another length alone. There is
// no Touch, date or rebuild here.
void Line::ShiftPoints(double dx, double dy)
{
    std::vector<double>& l = annot->line.line;
    if (l.size() == 4) l[0] += dx, l[1] += dy, l[2] += dx, l[3] += dy;
}

void Line::GetCoordinates(double& x1, double& y1, double& x2, double& y2) const
{
    RequireOwn("Corvane::Varn::DAL::Line::GetCoordinates");
    const std::vector<double> l = LineValues(*annot.Get());
    x1 = l[0], y1 = l[1], x2 = l[2], y2 = l[3];
}

void Line::SetCoordinates(double x1, double y1, double x2, double y2)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Line::SetCoordinates";
    RequireOwn(fn);
    for (const double v : {x1, y1, x2, y2})
        if (!std::isfinite(v)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const std::vector<double> next{x1, y1, x2, y2};
    // Compared with the raw array, not with GetCoordinates: a malformed array reads there as
    // zeros, yet setting four zeros must still replace it.
    if (annot->line.line == next) return;
    Touch();
    annot->line.line = next;
    SetModificationDate();
    RebuildAppearance();
}

double Line::GetLeaderLineLength() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Line::GetLeaderLineLength";
    RequireOwn(fn);
    return LineNumberKey(*annot.Get(), "LL", annot->line.leaderLength, fn);
}

double Line::GetLeaderLineExtensionLength() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Line::GetLeaderLineExtensionLength";
    RequireOwn(fn);
    return LineNumberKey(*annot.Get(), "LLE", annot->line.leaderExtension, fn);
}

double Line::GetLeaderLineOffsetLength() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Line::GetLeaderLineOffsetLength";
    RequireOwn(fn);
    return LineNumberKey(*annot.Get(), "LLO", annot->line.leaderOffset, fn);
}

void Line::SetContents(const std::wstring& text)
{
    RequireOwn("Corvane::Varn::DAL::Line::SetContents");
    if (text == GetContents()) return;
    DrawnMarkup::SetContents(text);
    // The contents double as the caption's text, so only a line that shows a caption needs
    // redrawing.
    if (annot->line.caption) RebuildAppearance();
}

bool Line::GetDisplayCaption() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Line::GetDisplayCaption";
    RequireOwn(fn);
    // Called only for its check that Cap is present; the 0 it returns is dropped.
    LineNumberKey(*annot.Get(), "Cap", 0, fn);
    return annot->line.caption;
}

std::int32_t Line::GetCaptionPositioning() const
{
    RequireOwn("Corvane::Varn::DAL::Line::GetCaptionPositioning");
    // 1 means on top of the line. An absent or unknown name counts as 0, inline, just as BuildOps
    // treats it.
    return annot->line.captionPosition == "Top" ? 1 : 0;
}

double Line::GetCaptionOffset(bool horizontal) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Line::GetCaptionOffset";
    RequireOwn(fn);
    const std::vector<double>& co = annot->line.captionOffset;
    // Raises when there is no pair of offsets, whereas BuildOps draws such a caption with an
    // offset of 0.
    if (co.size() != 2) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    return horizontal ? co[0] : co[1];
}

void Line::GetLineEnding(ADP::LineEndingStyle& start, ADP::LineEndingStyle& end) const
{
    RequireOwn("Corvane::Varn::DAL::Line::GetLineEnding");
    const std::vector<std::string>& le = annot->line.lineEndings;
    start = end = ADP::LineEndNone;
    // Both endings stay None unless exactly two names are stored; a single name is not applied to
    // either end.
    if (le.size() != 2) return;
    start = ADP::LineEndingOf(le[0]);
    end = ADP::LineEndingOf(le[1]);
}

void Line::SetLineEnding(ADP::LineEndingStyle start, ADP::LineEndingStyle end)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Line::SetLineEnding";
    RequireOwn(fn);
    if (start < ADP::LineEndSquare || start > ADP::LineEndSlash || end < ADP::LineEndSquare || end > ADP::LineEndSlash)
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    ADP::LineEndingStyle s, e;
    GetLineEnding(s, e);
    // The size test matters for None and None: an absent array reads the same way, but the call
    // must still write the two names.
    if (s == start && e == end && annot->line.lineEndings.size() == 2) return;
    Touch();
    annot->line.lineEndings = {LineEndingName(start), LineEndingName(end)};
    SetModificationDate();
    RebuildAppearance();
}

Annotation::ColorRGB Line::GetInteriorColor() const
{
    RequireOwn("Corvane::Varn::DAL::Line::GetInteriorColor");
    return AnnotInteriorColor(annot->line.interiorColor);
}

void Line::SetInteriorColor(const ColorRGB& color)
{
    RequireOwn("Corvane::Varn::DAL::Line::SetInteriorColor");
    if (color == GetInteriorColor()) return;
    Touch();
    annot->line.interiorColor = color.GetComponents();
    SetModificationDate();
    RebuildAppearance();
}

// Draws one ending centred on tip and turned to the direction from base to tip. The shape is built
// aside in a square of side s, so the early returns leave ops as it was. Line width, colours and
// dash are those the caller has already put into ops.
void Line::CreateLEOps(ADP::LineEndingStyle style, const AnnotPoint& base, const AnnotPoint& tip,
                       const ColorRGB& stroke, bool interiorNoColor, double width, C::Operators& ops, AnnotBox* box)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Line::CreateLEOps";
    // Equal points give no direction. This comes before the width check, so a None ending never
    // raises.
    if (style == ADP::LineEndNone || (base.x == tip.x && base.y == tip.y)) return;
    if (!std::isfinite(base.x) || !std::isfinite(base.y) || !std::isfinite(tip.x) || !std::isfinite(tip.y)) return;
    // Written as a negation so that NaN is refused too.
    if (!(width > 0) || !std::isfinite(width)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(width));
    // The ending's square is seven line widths wide, so endings grow with the line.
    const double s = 7 * width;
    const double dx = tip.x - base.x, dy = tip.y - base.y;
    double theta = 0;
    if (dx != 0) {
        // atan covers only -90 to 90 degrees, so a leftward direction needs half a turn more: dx =
        // -1, dy = 1 gives -45, then 135. A vertical line has no quotient and is handled apart.
        theta = std::atan(dy / dx) * 180 / 3.14159265358979;
        if (dx < 0) theta += 180;
    } else {
        theta = dy > 0 ? 90 : 270;
    }
    theta = RotationAngle(theta, false).CounterClockwise() * 3.14159265358979 / 180;
    const double c = std::cos(theta), n = std::sin(theta);
    // A rotation and a shift that take the square's centre (s/2, s/2) to tip. With width 1, a line
    // to the right and tip (100, 50), s is 7 and the shift is (96.5, 46.5). Nothing is scaled, so
    // the stroke keeps its width.
    const std::array<double, 6> m{c, n, -n, c, tip.x - s / 2 * (c - n), tip.y - s / 2 * (n + c)};
    // How far a control point lies from the square's corner when four Bezier curves approximate
    // the circle; about 1.567 for s = 7.
    const double k = (1 - 4 * (std::sqrt(2.0) - 1) / 3) * s / 2;
    const double h = s / 2;
    std::vector<std::array<double, 2>> points;  // the path's points, for the box
    C::Operators path;
    const auto move = [&](double x, double y) {
        path.push_back(std::make_unique<C::Operator_m>(std::array<double, 2>{x, y}));
        points.push_back({x, y});
    };
    const auto line = [&](double x, double y) {
        path.push_back(std::make_unique<C::Operator_l>(std::array<double, 2>{x, y}));
        points.push_back({x, y});
    };
    const auto curve = [&](double a, double b, double c2, double d, double e, double f) {
        path.push_back(std::make_unique<C::Operator_c>(std::array<double, 6>{a, b, c2, d, e, f}));
        // Control points are included: a Bezier curve lies within the hull of its points, so the
        // box cannot come out too small.
        points.push_back({a, b}), points.push_back({c2, d}), points.push_back({e, f});
    };
    switch (style) {
    case ADP::LineEndSquare:
        path.push_back(std::make_unique<C::Operator_re>(std::array<double, 4>{0, 0, s, s}));
        // A re is one operator without separate points, so its corners are listed by hand for the
        // box.
        points = {{0, 0}, {s, 0}, {s, s}, {0, s}};
        break;
    case ADP::LineEndCircle:
        move(0, h);
        curve(0, k, k, 0, h, 0);
        curve(s - k, 0, s, k, s, h);
        curve(s, s - k, s - k, s, h, s);
        curve(k, s, 0, s - k, 0, h);
        break;
    case ADP::LineEndDiamond:
        move(0, h), line(h, 0), line(s, h), line(h, s), line(0, h);
        break;
    // The arrow's point is the centre (h, h), which lands on tip, and its arms start at -h, a full
    // s behind it. The R variants start at 3h instead, so their arms lie beyond the tip and open
    // outward.
    case ADP::LineEndOpenArrow: move(-h, 0), line(h, h), line(-h, s); break;
    case ADP::LineEndClosedArrow: move(-h, 0), line(h, h), line(-h, s), line(-h, 0); break;
    // Butt is a bar straight across the line through tip, Slash the same kind of bar leaning
    // forward.
    case ADP::LineEndButt: move(h, 0), line(h, s); break;
    case ADP::LineEndROpenArrow: move(3 * h, 0), line(h, h), line(3 * h, s); break;
    case ADP::LineEndRClosedArrow: move(3 * h, 0), line(h, h), line(3 * h, s), line(3 * h, 0); break;
    case ADP::LineEndSlash: move(s / 4, 0), line(3 * s / 4, s); break;
    default: return;
    }
    // q and Q keep the cm from reaching the operators that follow, such as the second ending or
    // the caption.
    ops.push_back(std::make_unique<C::Operator_q>());
    ops.push_back(std::make_unique<C::Operator_cm>(m));
    for (auto& op : path) ops.push_back(std::move(op));
    // Without C an ending has no outline: it is filled in IC, and without
    // IC either it shows nothing (a fill would take the default black).
    if (stroke.noColor && interiorNoColor) ops.push_back(std::make_unique<C::Operator_n>());
    else if (stroke.noColor) ops.push_back(std::make_unique<C::Operator_f>());
    else if (interiorNoColor || LineIsOpen(style)) ops.push_back(std::make_unique<C::Operator_S>());
    else ops.push_back(std::make_unique<C::Operator_b>());
    ops.push_back(std::make_unique<C::Operator_Q>());
    if (!box) return;
    AnnotBox own;
    // The points are mapped by the same matrix as the cm, because the box is kept in the
    // coordinates outside q and Q.
    for (const auto& p : points) own.Add(m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5]);
    box->Add(own.Grown(LinePad(width)));
}

void Line::BuildOps(C::Operators& ops, AnnotBox& box) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Line::RenderMissing";
    RequireOwn(fn);
    const ColorRGB color = GetColor();
    const ColorRGB interior = GetInteriorColor();
    const double w = GetBorderLineWidth();
    // Endings are sized by the width drawn: 1 for 0, and for a negative
    // width of the file, which the outline draws at its default of 1.
    const double wp = w > 0 && std::isfinite(w) ? w : 1;
    if (!color.noColor) AnnotDraw::AppendColor(ops, true, color.GetComponents(), fn);
    if (!interior.noColor) AnnotDraw::AppendColor(ops, false, interior.GetComponents(), fn);
    AnnotDraw::AppendWidthDash(ops, w, GetBorderDashPattern());
    const std::vector<double>& l = annot->line.line;
    // From here a return leaves only colour and width operators in ops, nothing painted, and the
    // box as it came.
    if (l.size() != 4) return;
    for (const double v : l)
        if (!std::isfinite(v)) return;  // a line of the file that no reader can draw
    const AnnotPoint q1{l[0], l[1]}, q2{l[2], l[3]};
    // Leader lines: the line proper runs LL away from its points, on the
    // left of its direction for a positive LL, and a leader joins each point
    // to it, starting LLO from the point and running LLE past the line.
    const auto finiteOr0 = [](double v) { return std::isfinite(v) ? v : 0.0; };
    // A length of the file that is not finite counts as 0, which keeps it out of the operators and
    // the box.
    const double ll = finiteOr0(annot->line.leaderLength);
    const double lle = finiteOr0(annot->line.leaderExtension), llo = finiteOr0(annot->line.leaderOffset);
    const double length = std::hypot(q2.x - q1.x, q2.y - q1.y);
    AnnotPoint p1 = q1, p2 = q2;
    AnnotBox body;
    // A line without length has no normal to move along, so its leaders are left out and the
    // division stays valid.
    if (ll != 0 && length > 0 && std::isfinite(length)) {
        const double nx = -(q2.y - q1.y) / length, ny = (q2.x - q1.x) / length;
        const double side = ll > 0 ? 1 : -1;
        p1 = {q1.x + nx * ll, q1.y + ny * ll};
        p2 = {q2.x + nx * ll, q2.y + ny * ll};
        // For (0, 0) to (100, 0) with LL 20, LLE 5 and LLO 2, the line moves to y = 20 and the
        // first leader runs from (0, 2) to (0, 25). With LL -20 side is -1 and all of it is
        // mirrored below. No paint operator follows here: the leaders share the path of the line
        // and are painted with it.
        for (const AnnotPoint& q : {q1, q2}) {
            const AnnotPoint from{q.x + nx * side * llo, q.y + ny * side * llo};
            const AnnotPoint to{q.x + nx * (ll + side * lle), q.y + ny * (ll + side * lle)};
            ops.push_back(std::make_unique<C::Operator_m>(std::array<double, 2>{from.x, from.y}));
            ops.push_back(std::make_unique<C::Operator_l>(std::array<double, 2>{to.x, to.y}));
            body.Add(from.x, from.y);
            body.Add(to.x, to.y);
        }
    }
    // The caption, laid out once in the line's own frame: x along the line
    // from p1, y to its left. Inline it sits on the line's middle and the
    // line is broken around it; when it does not fit between the line's
    // ends with its margins, or with CP Top, it stands on the line. CO moves
    // it along and across the line.
    const std::wstring caption = GetCaptionText();
    const double main = std::hypot(p2.x - p1.x, p2.y - p1.y);
    std::unique_ptr<Helpers::TypeSetter> setter;
    std::shared_ptr<Helpers::FallbackFonts> fallback;
    double textLeft = 0, textBottom = 0, textWidth = 0, textHeight = 0;
    bool inline_ = false;
    if (!caption.empty() && std::isfinite(main)) {
        const std::shared_ptr<Helpers::BasicFont> font =
            core->GetFonts().CacheFont(core->GetTemporaryStdFont(captionFontId));
        fallback = std::make_shared<Helpers::FallbackFonts>(font->BaseFontName());
        Helpers::TypeSetter::Options o;
        // The first layout gets a huge box so that its width does not wrap the text; it serves
        // only to measure the lines.
        o.SetBox({0, 0, 1e6, 1e6})
            .SetFont(font)
            .SetFallback(fallback)
            .SetFontName(captionFontName)
            .SetFontSize(captionFontSize)
            .SetColor({0})
            .SetText(caption);
        const Helpers::TypeSetter measure(o);
        std::size_t lines = 0;
        for (const auto& column : measure.Columns())
            for (const auto& line : column.lines) textWidth = std::max(textWidth, line.width), ++lines;
        // The lines' own height: the first line's size and a pitch for
        // every further one; the last baseline sits a descent above the
        // bottom.
        textHeight = lines > 0 ? captionFontSize * (1 + Helpers::TypeSetter::linePitch * double(lines - 1)) : 0;
        if (lines > 0 && textWidth > 0) {
            const std::vector<double>& co = annot->line.captionOffset;
            const double dx = co.size() == 2 && std::isfinite(co[0]) ? co[0] : 0;
            const double dy = co.size() == 2 && std::isfinite(co[1]) ? co[1] : 0;
            // The fit is judged by width alone, without the offset; a caption moved past an end is
            // dealt with by the clamps below.
            inline_ = annot->line.captionPosition != "Top" && textWidth <= main - 2 * captionMargin;
            textLeft = (main - textWidth) / 2 + dx;
            // Inline, the block straddles the line, half above and half below. Otherwise it stands
            // clear of it by the line's width and the margin.
            textBottom = (inline_ ? -textHeight / 2 : w + captionMargin) + dy;
            // Laid out again in a box of the measured size, so that shorter lines are centred
            // under the widest one. A setter that stays null tells the rest of the method that
            // there is no caption.
            o.SetBox({0, 0, textWidth, textHeight}).SetHorizontalAlignment(Helpers::TypeSetter::alignCenter);
            setter = std::make_unique<Helpers::TypeSetter>(o);
        }
    }
    // The unit direction of the line. With both ends in one place it falls back to (1, 0), which
    // avoids a division by zero and leaves the caption level.
    const double ux = main > 0 ? (p2.x - p1.x) / main : 1, uy = main > 0 ? (p2.y - p1.y) / main : 0;
    const auto along = [&](double x, double y) { return AnnotPoint{p1.x + ux * x - uy * y, p1.y + uy * x + ux * y}; };
    ops.push_back(std::make_unique<C::Operator_m>(std::array<double, 2>{p1.x, p1.y}));
    if (setter && inline_) {
        // With main 200 and a text 60 wide, textLeft is 70 and the gap runs from 70 to 130,
        // widened by the margin on each side. An offset of 100 moves the text to 170 to 230, and
        // the clamp ends the gap at 200 so that the line is not drawn past p2.
        const double from = std::clamp(textLeft - captionMargin, 0.0, main);
        const double to = std::clamp(textLeft + textWidth + captionMargin, 0.0, main);
        const AnnotPoint a = along(from, 0), b = along(to, 0);
        ops.push_back(std::make_unique<C::Operator_l>(std::array<double, 2>{a.x, a.y}));
        ops.push_back(std::make_unique<C::Operator_m>(std::array<double, 2>{b.x, b.y}));
    }
    ops.push_back(std::make_unique<C::Operator_l>(std::array<double, 2>{p2.x, p2.y}));
    // No C, no colour to stroke the line and its leaders in.
    if (color.noColor) ops.push_back(std::make_unique<C::Operator_n>());
    else ops.push_back(std::make_unique<C::Operator_S>());
    // These are the moved ends, not the stored points; with leaders, body already holds the
    // leaders' ends as well.
    body.Add(p1.x, p1.y);
    body.Add(p2.x, p2.y);
    box.Add(body.Grown(wp / 2 + 1));
    ADP::LineEndingStyle start, end;
    GetLineEnding(start, end);
    // Each ending takes the opposite end as its base, so both point outward. They sit on the moved
    // line, not at the feet of the leaders.
    CreateLEOps(start, p2, p1, color, interior.noColor != 0, wp, ops, &box);
    CreateLEOps(end, p1, p2, color, interior.noColor != 0, wp, ops, &box);
    if (!setter) return;
    // The text starts at its baseline, a descent above the block's bottom, and the cm below turns
    // it along the line.
    const AnnotPoint origin = along(textLeft, textBottom + captionDescent * captionFontSize);
    ops.push_back(std::make_unique<C::Operator_q>());
    ops.push_back(std::make_unique<C::Operator_cm>(std::array<double, 6>{ux, uy, -uy, ux, origin.x, origin.y}));
    setter->GenerateOps(ops);
    ops.push_back(std::make_unique<C::Operator_Q>());
    drawnFonts = fallback->MakeFonts();
    AnnotBox text;
    // All four corners are mapped, since on a slanted line two of them would not give the extent
    // of the turned block.
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {textWidth, 0.0}, {textWidth, textHeight}, {0.0, textHeight}}) {
        const AnnotPoint q = along(textLeft + x, textBottom + y);
        text.Add(q.x, q.y);
    }
    box.Add(text.Grown(1));
}

std::wstring Line::GetCaptionText() const
{
    RequireOwn("Corvane::Varn::DAL::Line::GetCaptionText");
    // Contents win over the rich text, which serves only when they are empty. An empty result
    // means no caption, for BuildOps and AddResources alike.
    if (!annot->line.caption) return {};
    std::wstring text = GetContents();
    if (text.empty()) text = LinePlainText(GetText());
    return text;
}

void Line::AddResources(ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>& resources, bool written) const
{
    if (GetCaptionText().empty()) return;
    // written picks between a font added through the core and the temporary one that BuildOps
    // measures with; both use the same font id.
    const auto font = written ? core->AddStdFontResADP(captionFontId) : core->GetTemporaryStdFont(captionFontId);
    // Created only where missing, so existing resources and fonts are kept.
    if (!resources) resources.New();
    if (!resources->font) resources->font.New();
    // The key must be the name BuildOps gives to SetFontName, or the caption's text operators
    // would name a font that the resources lack.
    resources->font->entries[captionFontName] = font;
}

}  // namespace Corvane::Varn::DAL

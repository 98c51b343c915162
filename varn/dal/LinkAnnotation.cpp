#include "varn/dal/LinkAnnotation.h"

#include <cmath>
#include <limits>

#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/content/Content.h"
#include "varn/cos/Object.h"
#include "varn/dal/Action.h"
#include "varn/dal/AnnotDrawing.h"
#include "varn/dal/Destination.h"

namespace Corvane::Varn::DAL {

namespace {

constexpr const char* kLinkCtor = "Corvane::Varn::DAL::Link::Link";

// A coordinate as the file gets it: to a ten-thousandth of a point, which
// is finer than any device draws (text boxes come out of font metrics with
// every binary digit).
double LinkRounded(double v)
{
    return std::fabs(v) < 1e12 ? std::round(v * 1e4) / 1e4 : v;
}

// The bounding box of the points once they passed their checks.
AnnotRect LinkCheckedBox(const Link::Points& points, const std::shared_ptr<Action>& action,
                         const std::shared_ptr<Destination>& destination, double width)
{
    if (points.empty() || points.size() % 4 != 0)
        CORVANE_THROW(ERR_WRONG_PARAM, kLinkCtor, Bast::ToWStr(static_cast<unsigned long>(points.size())));
    if (static_cast<bool>(action) == static_cast<bool>(destination)) CORVANE_THROW(ERR_WRONG_PARAM, kLinkCtor);
    if (!(width >= 0) || !std::isfinite(width)) CORVANE_THROW(ERR_WRONG_PARAM, kLinkCtor, Bast::ToWStr(width));
    double x0 = std::numeric_limits<double>::max(), y0 = x0;
    double x1 = -std::numeric_limits<double>::max(), y1 = x1;
    for (const AnnotPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) CORVANE_THROW(ERR_WRONG_PARAM, kLinkCtor);
        x0 = std::min(x0, LinkRounded(p.x)), y0 = std::min(y0, LinkRounded(p.y));
        x1 = std::max(x1, LinkRounded(p.x)), y1 = std::max(y1, LinkRounded(p.y));
    }
    // A degenerate box (all points on a line) still makes a valid Rect.
    if (!(x0 < x1)) x1 = x0 + 1;
    if (!(y0 < y1)) y1 = y0 + 1;
    return AnnotRect(x0, y0, x1, y1);
}

void LinkRequire(const Annotation::AnnotHandle& annot, const char* fn)
{
    if (!annot) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    if (annot->subtype != ADP::Link) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

}  // namespace

Link::Link(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c) : Annotation(std::move(a), std::move(p), std::move(c))
{
    if (annot->subtype != ADP::Link) CORVANE_THROW(ERR_WRONG_PARAM, kLinkCtor, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

Link::Link(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const Points& points,
           const std::shared_ptr<Action>& action, const std::shared_ptr<Destination>& destination,
           const std::wstring& name, double borderWidth)
    : Annotation(std::move(c), std::move(a), std::move(p), ADP::Link, LinkCheckedBox(points, action, destination, borderWidth),
                 name)
{
    const DestinationForms forms = destination ? WriteDestination(destination) : DestinationForms{};
    // The action's dictionary is made before anything changes.
    const Action::Handle actionDict = action ? action->MakeADPObject(Action::Handle()) : Action::Handle();
    const auto d = annot.operator->();
    // No white frame across the text: no colour, and the border as asked
    // (PDF's default border is 1 pt wide).
    d->color.clear();
    d->border = {0, 0, borderWidth};
    std::vector<double>& q = d->link.quadPoints;
    q.clear();
    for (const AnnotPoint& pt : points) q.insert(q.end(), {LinkRounded(pt.x), LinkRounded(pt.y)});
    d->link.destination.Reset();
    if (action) {
        d->link.action = actionDict;
        return;
    }
    if (forms.dest) d->link.destination.Set<ADP::Destination>(forms.dest);
    else if (!forms.name.empty()) d->link.destination.SetValue<ADP::NameForm>(forms.name);
    else d->link.destination.SetValue<ADP::StringForm>(forms.stringName);
}

Link::~Link() = default;

std::shared_ptr<Action> Link::GetAction() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Link::GetAction";
    LinkRequire(annot, fn);
    if (!annot->link.action) return {};
    return Action::Create(annot->link.action, core);
}

std::shared_ptr<Destination> Link::GetDestination() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Link::GetDestination";
    LinkRequire(annot, fn);
    const auto d = annot.operator->();
    if (d->link.action) return {};
    if (const auto dest = d->link.destination.Get<ADP::Destination>()) return std::make_shared<Destination>(false, dest, core);
    if (const std::string* n = d->link.destination.Get<ADP::NameForm>(); n && !n->empty())
        return std::make_shared<Destination>(false, Destination::NameHandle::Make(std::make_unique<ADP::Name>(*n)), core);
    if (const std::string* s = d->link.destination.Get<ADP::StringForm>(); s && !s->empty()) {
        auto h = std::make_unique<ADP::ByteString>();
        h->value = *s;
        return std::make_shared<Destination>(false, Destination::StringHandle::Make(std::move(h)), core);
    }
    return {};
}

bool Link::RenderMissing(Rendering::Renderer& renderer, std::int32_t, const AnnotRect* area,
                         const AnnotRotation* rotation)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Link::RenderMissing";
    LinkRequire(annot, fn);
    if (!area) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // (a copy: the dictionary may be swapped out once the handle lets go)
    const COS::ObjectPtr src = annot->GetSource();
    const auto inFile = [&](const char* key) {
        return src && src->IsDictionary() && static_cast<bool>(src->GetDictionary().Get(key));
    };
    // Only a border the link states is drawn: readers leave the many links
    // without Border or BS unframed.
    if (!annot->borderStyle && annot->border.size() < 3 && !inFile("Border")) return false;
    const double w = GetBorderLineWidth();
    if (!(w > 0) || !std::isfinite(w)) return false;
    std::vector<double> color = GetColor().GetComponents();
    if (color.empty()) {
        // C given (empty: transparent, or unusable) hides the border; a
        // link without C shows it in black, as readers do.
        if (inFile("C")) return false;
        color = {0.0};
    }
    const AnnotRect r = GetRect().Normalized();
    if (!(r.Width() > 0) || !(r.Height() > 0)) return false;
    namespace C = ADP::Content;
    C::Operators ops;
    AnnotDraw::AppendColor(ops, true, color, fn);
    const double half = std::min({w, r.Width(), r.Height()}) / 2;
    // A dash of a file that cannot be drawn (no positive length, a
    // negative or infinite one) draws the border solid.
    DashPattern dash = GetBorderDashPattern();
    bool drawable = false;
    for (const double d : dash.array) {
        if (!(d >= 0) || !std::isfinite(d)) {
            drawable = false;
            break;
        }
        drawable = drawable || d > 0;
    }
    if (!drawable) dash = DashPattern();
    AnnotDraw::AppendWidthDash(ops, 2 * half, dash);
    if (GetBorderStyle() == ADP::BorderStyleKind::Underline) {
        ops.push_back(std::make_unique<C::Operator_m>(std::array<double, 2>{r.x0, r.y0 + half}));
        ops.push_back(std::make_unique<C::Operator_l>(std::array<double, 2>{r.x1, r.y0 + half}));
    } else {
        ops.push_back(std::make_unique<C::Operator_re>(
            std::array<double, 4>{r.x0 + half, r.y0 + half, r.Width() - 2 * half, r.Height() - 2 * half}));
    }
    ops.push_back(std::make_unique<C::Operator_S>());
    AnnotDraw::Render(renderer, core, r, area, rotation, ops);
    return true;
}

}  // namespace Corvane::Varn::DAL

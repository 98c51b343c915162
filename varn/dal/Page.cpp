#include "varn/dal/Page.h"

#include <cmath>

#include "varn/Errors.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL {

using ADP::Memory::SwapablePtr;

namespace {

PageRect PageReadRect(const SwapablePtr<ADP::Rectangle>& box)
{
    const ADP::Rectangle& r = *box;
    const double x0 = r.llx.GetValue(), y0 = r.lly.GetValue(), x1 = r.urx.GetValue(), y1 = r.ury.GetValue();
    return PageRect{std::fmin(x0, x1), std::fmin(y0, y1), std::fmax(x0, x1), std::fmax(y0, y1)};
}

// The crop box in force, else the media box in force.
PageRect PageReadCropBox(Detail::PageSizeReader& reader)
{
    const SwapablePtr<ADP::Rectangle> crop = PageGetCropBoxADP(reader);
    return PageReadRect(crop ? crop : PageGetMediaBoxADP(reader));
}

double PageReadUserUnit(Detail::PageSizeReader& reader)
{
    return reader.Read("Corvane::Varn::DAL::Page::GetUserUnit", Detail::PageSizeEntries::kUserUnit).userUnit;
}

PageRotation PageReadRotation(Detail::PageSizeReader& reader)
{
    const SwapablePtr<ADP::Integer> rotate = PageGetRotateADP(reader);
    const std::int64_t value = rotate ? rotate->value : 0;
    return PageRotation(static_cast<std::int16_t>(ADP::NormalizeRotation(value)), true);
}

}  // namespace

Page::Page(std::shared_ptr<Core> c, PageHandle p) : core(std::move(c)), page(std::move(p))
{
    if (!core || !page) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Page::Page");
}

Page::~Page()
{
    page.Reset();
    core.reset();
}

void Page::RequirePage(const char* function) const
{
    if (!page) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, function);
}

bool Page::operator==(const Page& other) const
{
    RequirePage("Corvane::Varn::DAL::Page::operator ==");
    other.RequirePage("Corvane::Varn::DAL::Page::operator ==");
    return page == other.page;
}

std::uint32_t Page::GetPageNo() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::GetPageNo";
    RequirePage(fn);
    const std::uint32_t n = core->GetPageNumber(page.GetRep());
    if (n == 0) {
        const bool indirect = page.IsIndirect();
        const COS::ObjID id = indirect ? page.GetObjID() : COS::ObjID();
        CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<unsigned long long>(id.number)),
                      Bast::ToWStr(static_cast<unsigned>(id.generation)));
    }
    return n;
}

double Page::GetUserUnit() const
{
    RequirePage("Corvane::Varn::DAL::Page::GetUserUnit");
    Detail::PageSizeReader reader(page);
    return PageReadUserUnit(reader);
}

PageRect Page::GetMediaBox() const
{
    RequirePage("Corvane::Varn::DAL::Page::GetMediaBox");
    return PageReadRect(PageGetMediaBoxADP(page));
}

PageRect Page::GetCropBox() const
{
    RequirePage("Corvane::Varn::DAL::Page::GetCropBox");
    Detail::PageSizeReader reader(page);
    return PageReadCropBox(reader);
}

PageRotation Page::GetRotation() const
{
    RequirePage("Corvane::Varn::DAL::Page::GetRotation");
    Detail::PageSizeReader reader(page);
    return PageReadRotation(reader);
}

Page::Geometry Page::GetGeometry() const
{
    RequirePage("Corvane::Varn::DAL::Page::GetGeometry");
    Detail::PageSizeReader reader(page);
    Geometry g;
    g.cropBox = PageReadCropBox(reader);
    g.userUnit = PageReadUserUnit(reader);
    g.rotation = PageReadRotation(reader);
    return g;
}

void Page::Render(void* buffer, std::uint32_t width, std::uint32_t height, std::int32_t colourKind,
                  const std::vector<double>& background, bool flag, std::int64_t stride, const PageRect& pageBox,
                  const PageRect& area, PageRotation rotation, std::int32_t mode, const void* options, std::int32_t,
                  void* monitor, RenderWarnings* warnings) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Page::Render";
    Core::AutoContentRelease guard(core);
    const std::shared_ptr<Content> content = core->GetContent(page);
    if (stride < INT32_MIN || stride > INT32_MAX) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(stride));
    const double box[4] = {pageBox.x0, pageBox.y0, pageBox.x1, pageBox.y1};
    Rendering::Renderer renderer(static_cast<unsigned char*>(buffer), width, height, colourKind, background, flag,
                                 static_cast<std::int32_t>(stride), box);
    const Rendering::Renderer::RenderOptions defaults;
    const auto* opts = options ? static_cast<const Rendering::Renderer::RenderOptions*>(options) : &defaults;
    const std::int16_t angle = rotation.Get();
    const std::uint16_t turn = static_cast<std::uint16_t>(angle < 0 ? angle + 360 : angle);
    const ADP::Memory::SwapablePtr<ADP::Dictionary_Resource> resources = content->GetResources();
    renderer.Render(core, {area.x0, area.y0, area.x1, area.y1}, turn, mode, content->GetOperators(), resources, opts,
                    static_cast<Rendering::Renderer::Monitor*>(monitor), nullptr);
    if (warnings) {
        warnings->records = renderer.Warnings();
        warnings->count = renderer.WarningCount();
    }
}

FitMatrix CreateScaleRotateFitMtx(const PageRect& box, PageRotation rotation, double sx, double sy)
{
    const double w = box.x1 - box.x0, h = box.y1 - box.y0;
    switch (rotation.Get()) {
    case 0:
        return FitMatrix(sx, 0, 0, sy, 0, 0);
    case 90:
        return FitMatrix(0, -sx, sy, 0, 0, h);
    case 180:
        return FitMatrix(-sx, 0, 0, -sy, w, h);
    case 270:
        return FitMatrix(0, sx, -sy, 0, w, 0);
    default:
        CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::DAL::CreateScaleRotateFitMtx",
                      Bast::ToWStr(static_cast<int>(rotation.Get())));
    }
}

double InvertRotationAngle(double angle)
{
    if (!std::isfinite(angle)) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::InvertRotationAngle");
    double r = 360 - angle;
    if (r >= 360) r = std::fmod(r, 360);
    return r;
}

double NormalizeAngle(double angle, bool keep)
{
    if (!std::isfinite(angle)) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::NormalizeAngle");
    double r = std::fmod(keep ? angle : 360 - angle, 360);
    if (r < 0) r += 360;
    if (r >= 360) r -= 360;  // a tiny negative value rounds up to 360
    return r;
}

}  // namespace Corvane::Varn::DAL

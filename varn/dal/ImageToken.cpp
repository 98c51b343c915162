/*
 * Treats one painted image as an object on the page. Construction accepts a position only when its
 * operator paints an image, so the other methods can work on the unit square without looking at
 * the type again. Hit tests pull the point back through the inverted CTM, while rendering builds a
 * short operator list around a clone and hands it to a renderer with the content's resources. Only
 * Delete changes the content.
 */
#include "varn/dal/ImageToken.h"

#include <array>

#include "varn/Errors.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL {

namespace AC = ADP::Content;

ImageToken::ImageToken(std::shared_ptr<Core> core, std::shared_ptr<Content> content, const Position& position)
    : Token(kImageToken, std::move(core), std::move(content), position)
{
    // The Token base is built first, so a failure of its own checks is raised before this one.
    const std::int32_t type = OperatorAt(position, "Corvane::Varn::DAL::ImageToken::ImageToken").GetType();
    if (type != AC::Code::Do && type != AC::Code::BI_ID_EI)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::ImageToken::ImageToken", Bast::ToWStr(type));
}

bool ImageToken::IsInside(const UserPoint& p) const
{
    RequireLive("Corvane::Varn::DAL::ImageToken::IsInside");
    // With a CTM of [200 0 0 100 50 50] the point (150, 100) goes back to (0.5, 0.5) and is
    // inside. Testing in the unit square also suits rotated and skewed images, where a page
    // rectangle would take in too much.
    const Bast::Point<ContentSpace> u = GetCTMCacheRef().GetFlattened().GetInverted().Transform(p);
    return u.x >= 0 && u.x <= 1 && u.y >= 0 && u.y <= 1;
}

ImageToken::OwnRect ImageToken::GetBoundingRectO() const
{
    RequireLive("Corvane::Varn::DAL::ImageToken::GetBoundingRectO");
    return {0, 0, 1, 1};
}

void ImageToken::Render(void* buffer, std::uint32_t width, std::uint32_t height, std::int32_t colourKind,
                        const std::vector<double>& background, bool flag, std::int64_t stride,
                        const PageRect& pageBox, PageRotation rotation) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ImageToken::Render";
    RequireLive(fn);
    // Checked in 64 bits, because the cast to 32 bits for the renderer below would lose the high
    // part.
    if (stride < INT32_MIN || stride > INT32_MAX) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(stride));
    // The image alone: its placement as one cm, then a copy of its operator.
    AC::Operators ops;
    const Matrix m = GetTransMtxF();
    if (!m.IsIdentity())
        ops.push_back(std::make_unique<AC::Operator_cm>(std::array<double, 6>{m.a, m.b, m.c, m.d, m.e, m.f}));
    // A clone, so that its ctm can be set without touching the content's operator; it has to agree
    // with the cm pushed above.
    AC::Operator::Ptr image = AC::Operator::Clone(OperatorAt(GetTokenFirstOpIt(), fn));
    image->AsDrawing()->ctm.SetFromMatrix(m);
    ops.push_back(std::move(image));

    const double box[4] = {pageBox.x0, pageBox.y0, pageBox.x1, pageBox.y1};
    Rendering::Renderer renderer(static_cast<unsigned char*>(buffer), width, height, colourKind, background, flag,
                                 static_cast<std::int32_t>(stride), box);
    Rendering::Renderer::RenderOptions options;
    options.drawText = options.drawImages = options.drawForms = options.drawPaths = options.applyClipping = true;
    options.pageRendering = false;
    options.curveScale = 2.0;
    options.firstFlag = options.smoothImages = options.minimumLineWidth = options.glyphBitmaps =
        options.prepareImages = true;
    options.standardFontFallback = false;
    const std::int16_t angle = rotation.Get();
    // A negative angle gets its positive equal before the unsigned cast: -90 becomes 270, where a
    // bare cast would give 65446.
    const std::uint16_t turn = static_cast<std::uint16_t>(angle < 0 ? angle + 360 : angle);
    renderer.Render(GetCore(), {pageBox.x0, pageBox.y0, pageBox.x1, pageBox.y1}, turn, Rendering::Renderer::kAppearanceClipRounding, ops,
                    GetContent()->GetResources(), &options, nullptr, nullptr);
}

void ImageToken::Delete()
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ImageToken::Delete";
    RequireLive(fn);
    const Position first = GetTokenFirstOpIt();
    if (first == GetContent()->End()) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    GetContent()->DeleteOperator(first);
}

}  // namespace Corvane::Varn::DAL

/*
 * Settles a PDF page's box, own rotation and unit once at construction, then derives sizes,
 * matrices and renderings from those stored values. SpaceScale and MatrixFor are the common base:
 * the size getters and the two public matrices go through them, so a size and its matrix must be
 * built from the same rotation. Render runs the other way, inverting the user-to-Space matrix to
 * find which part of the page an area covers, and then paints into a new buffer. Content analysis
 * and rendering hold the document's PDF lock while they read the page. The drawers need shared
 * ownership of the page, which they get back from the document by page number.
 */
#include "morx/pdf/Page.h"
#include "morx/pdf/Draw.h"
#include "morx/pdf/LightInterpreter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/layout/TextUtil.h"
#include "morx/pdf/ContentAnalyzer.h"
#include "morx/pdf/Document.h"
#include "varn/adp/FormField.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Rect.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/Page.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Morx::PDF {

namespace {

// Corners may come in any order: 612 792 0 0 reads the same as 0 0 612 792, so the code below can
// count on x0 <= x1 and y0 <= y1.
Bast::Rect<Varn::UserSpace> ReadBox(const Varn::ADP::Rectangle& r)
{
    return Bast::Rect<Varn::UserSpace>(r.llx.GetValue(), r.lly.GetValue(), r.urx.GetValue(), r.ury.GetValue())
        .Normalized();
}

// The negated comparisons refuse NaN as well as negative values, while zero passes. With swap, 612
// x 792 becomes 792 x 612. fn is the function name the error reports.
template <class S>
Bast::Size<S> CheckedSize(double w, double h, bool swap, const char* fn)
{
    if (!(w >= 0) || !(h >= 0)) CORVANE_THROW(Bast::wrongParam, fn);
    return swap ? Bast::Size<S>{h, w} : Bast::Size<S>{w, h};
}

// True for 90 and 270, where width and height trade places; 0 and 180 leave them as they are.
bool Turned(Rotation r) { return r.Get() % 180 != 0; }

}  // namespace

Page::Page(std::shared_ptr<Varn::DAL::Core> c, PageHandle p, BoxHandle mediaBox, BoxHandle cropBox,
           RotateHandle rotate, Document* doc, int pageNo)
    : Morx::Page(doc, pageNo), pdfDocument(doc), core(std::move(c)), page(std::move(p))
{
    static constexpr const char* fn = "Corvane::Morx::PDF::Page::Page";
    // The checks read the members, because c and p have already been moved from in the initializer
    // list.
    if (!core) CORVANE_THROW(wrongParam, fn);
    if (!page) CORVANE_THROW(wrongParam, fn);
    // The page's own values, else the nearest ancestor's (the look-up keeps a
    // visited set and a depth cap), else what the caller inherited.
    BoxHandle crop = Varn::DAL::PageGetCropBoxADP(page);
    if (!crop) crop = cropBox;
    BoxHandle media = Varn::DAL::PageGetMediaBoxADP(page);
    if (!media) media = mediaBox;
    // This default stays only when there is neither a media box nor a crop box.
    box = Bast::Rect<Varn::UserSpace>(0, 0, 612, 792);
    if (media) box = ReadBox(*media);
    if (crop) {
        // The crop box shows no more than the media box holds (as viewers
        // and ISO 32000 take it); one wholly outside stands as given.
        const Bast::Rect<Varn::UserSpace> c = ReadBox(*crop);
        // The intersection of the two boxes. Media 0 0 612 792 with crop -10 20 600 800 gives 0 20
        // 600 792.
        const Bast::Rect<Varn::UserSpace> clipped(std::fmax(c.x0, box.x0), std::fmax(c.y0, box.y0),
                                                  std::fmin(c.x1, box.x1), std::fmin(c.y1, box.y1));
        // Without a media box, the box held so far is just the default and must not cut the crop
        // box: a crop of 0 0 1000 1000 then stays whole instead of shrinking to 612 x 792.
        box = media && !clipped.IsEmpty() ? clipped : c;
    }
    RotateHandle turn = Varn::DAL::PageGetRotateADP(page);
    if (!turn) turn = rotate;
    if (turn) {
        const std::int64_t v = turn->value;
        // Brings any multiple of 90 into 0..270: -90 gives 270 and 450 gives 90. Taking the
        // remainder before adding 360 keeps the sum from overflowing for a huge value. Other
        // angles, such as 45, are ignored.
        if (v % 90 == 0) SetOwnRotation(Rotation(static_cast<std::int16_t>(((v % 360) + 360) % 360), true));
    }
    using Entries = Varn::DAL::Detail::PageSizeEntries;
    const double unit = Varn::DAL::Detail::ReadPageSizeEntries(page, fn, Entries::kUserUnit).userUnit;
    // A zero, negative, infinite or NaN unit would ruin the sizes and matrices that multiply by
    // it, so 1.0 replaces it.
    userUnit = std::isfinite(unit) && unit > 0 ? unit : 1.0;
}

Page::~Page()
{
    // The page handle goes first and this object's share of the core second, whatever order the
    // members are declared in.
    page.Reset();
    core.reset();
}

// Conversion units per user space unit. With Scale 2 and a user unit of 1.5 the factor is 3, so a
// box 612 wide measures 1836.
double Page::SpaceScale() const { return GetDocument().GetOptions().Scale * userUnit; }

// Takes the same rotation as GetUserToMorxMatrix, so the transformed box fills exactly this size.
Bast::Size<Space> Page::GetSize() const
{
    const double s = SpaceScale();
    return CheckedSize<Space>(s * box.Width(), s * box.Height(), Turned(GetRotation()),
                              "Corvane::Bast::Size<class Corvane::Morx::Space>::Size");
}

Bast::Size<UnrotatedSpace> Page::GetUnrotatedSize() const
{
    const double s = SpaceScale();
    return CheckedSize<UnrotatedSpace>(s * box.Width(), s * box.Height(), false,
                                       "Corvane::Bast::Size<class Corvane::Morx::UnrotatedSpace>::Size");
}

// Counterpart of GetUserToOriginalMatrix: the page's own rotation alone decides whether the sides
// swap.
Bast::Size<OriginalSpace> Page::GetOriginalSize() const
{
    const double s = SpaceScale();
    return CheckedSize<OriginalSpace>(s * box.Width(), s * box.Height(), Turned(GetOwnRotation()),
                                      "Corvane::Bast::Size<class Corvane::Morx::OriginalSpace>::Size");
}

// Maps the box so that its displayed top left corner lands on 0,0 with y growing downwards; user
// space has y growing upwards, hence the mirrored terms. For box 0 0 612 792 and s = 1, no
// rotation takes 0,792 to 0,0, while 90 takes 0,0 to 0,0 and 612,792 to 792,612. The offsets use
// the box corners, so a box that does not start at zero is shifted too.
template <class To>
Bast::SimpleMatrix<Varn::UserSpace, To> Page::MatrixFor(Rotation r) const
{
    const double s = SpaceScale();
    const double x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
    switch (r.Get()) {
    case 90:
        return {0, s, s, 0, -s * y0, -s * x0};
    case 180:
        return {-s, 0, 0, s, s * x1, -s * y0};
    case 270:
        return {0, -s, -s, 0, s * y1, s * x1};
    default:
        return {s, 0, 0, -s, -s * x0, s * y1};
    }
}

Bast::SimpleMatrix<Varn::UserSpace, Space> Page::GetUserToMorxMatrix() const { return MatrixFor<Space>(GetRotation()); }

Bast::SimpleMatrix<Varn::UserSpace, OriginalSpace> Page::GetUserToOriginalMatrix() const
{
    return MatrixFor<OriginalSpace>(GetOwnRotation());
}

std::shared_ptr<Morx::Draw> Page::CreateDrawer()
{
    // The drawer keeps a shared pointer, which this raw object cannot supply itself. The document
    // must return this very object for the page number; otherwise the drawer would work on another
    // page instance, so that case throws.
    const std::shared_ptr<Page> self = pdfDocument->GetPDFPage(std::uint32_t(GetPageNo()));
    if (self.get() != this) CORVANE_THROW(inconsistency, "Corvane::Morx::PDF::Page::CreateDrawer");
    return std::make_shared<PDF::Draw>(pdfDocument, self);
}

std::shared_ptr<Morx::TrivialDrawer> Page::CreateTrivialDrawer(bool reportText, bool reportStrokes,
                                                               TrivialDrawerReceiver* receiver)
{
    const std::shared_ptr<Page> self = pdfDocument->GetPDFPage(std::uint32_t(GetPageNo()));
    if (self.get() != this) CORVANE_THROW(inconsistency, "Corvane::Morx::PDF::Page::CreateTrivialDrawer");
    return std::make_shared<PDF::TrivialDrawer>(pdfDocument, self, reportText, reportStrokes, receiver);
}

ContentInfo Page::GetContentInfo()
{
    // A valid summary is returned without taking the lock; the analysis below runs under it.
    if (StoredContentInfo().IsValid()) return StoredContentInfo();
    auto lock = pdfDocument->LockPDF();
    std::vector<FieldHandle> fields;
    GetFormFields(fields);
    {
        BasicContentAnalyzer analyzer(core, GetDocument().GetOptions());
        SetContentInfo(analyzer.AnalyzePage(page, BasicContentAnalyzer::PageHasWidgets(page)));
    }
    if (!StoredContentInfo().IsValid()) CORVANE_THROW(inconsistency, "Corvane::Morx::Page::GetContentInfo");
    return StoredContentInfo();
}

// Replaces whatever out held. A page without annotations gives an empty list, and annotation
// entries with no field handle are skipped.
void Page::GetFormFields(std::vector<FieldHandle>& out) const
{
    out.clear();
    if (!page->annots) return;
    for (const auto& item : page->annots->items)
        if (item.first.IsSet()) out.push_back(item.first);
}

Page::ResourcesHandle Page::GetResourcesADP() const { return Varn::DAL::PageGetResourcesADP(page); }

std::shared_ptr<std::uint8_t[]> Page::Render(const Bast::Rect<Space>& area, double scale, int format,
                                             std::uint32_t& width, std::uint32_t& height, std::uint32_t& rowLength,
                                             Bast::ProgressMonitor* monitor, bool withAlpha, bool drawText,
                                             bool drawImages, Varn::DAL::Rendering::Renderer::Monitor* operators)
{
    static constexpr const char* fn = "Corvane::Morx::PDF::Page::Render";
    // The negated comparisons catch NaN and reversed or empty areas; the finite tests catch
    // infinite edges.
    if (!(area.x0 < area.x1) || !(area.y0 < area.y1) || !std::isfinite(area.x0) || !std::isfinite(area.x1) ||
        !std::isfinite(area.y0) || !std::isfinite(area.y1))
        CORVANE_THROW(wrongParam, fn);
    if (!(scale > 0) || !std::isfinite(scale)) CORVANE_THROW(wrongParam, fn, Bast::ToWStr(scale));
    // An unknown colour format is refused by the component count.
    const std::uint32_t components = std::uint32_t(GetNumOfColorComponents(format)) + (withAlpha ? 1 : 0);
    const int kind = Document::GetColorSpaceVarn(format);
    // Held until the function returns, so it covers reading the content as well as painting it.
    auto lock = pdfDocument->LockPDF();
    const Bast::Matrix<Varn::UserSpace, Space> toSpace(GetUserToMorxMatrix());
    // Sizes in doubles first: an area a caller made huge fails here, before
    // anything is allocated.
    const double w = std::round(scale * (area.x1 - area.x0)), h = std::round(scale * (area.y1 - area.y0));
    // An area that rounds to no pixel is refused: a width of 0.4 at scale 1 gives 0, while 0.5
    // gives 1.
    if (!(w >= 1) || !(h >= 1)) CORVANE_THROW(wrongParam, fn, Bast::ToWStr(w), Bast::ToWStr(h));
    // The area keeps the exact scale on the whole pixels, as the page
    // rendering does: the last column and row show what lies past its right
    // and bottom edges (or a little less of it), never a stretched page.
    const Bast::Rect<Space> exact(area.x0, area.y0, area.x0 + w / scale, area.y0 + h / scale);
    // A bounding rectangle, because the inverse mirrors the y axis and may exchange the axes, so
    // corners do not map to like corners.
    const Bast::Rect<Varn::UserSpace> user = toSpace.GetInverted().TransformBoundingRect(exact);
    // Tested before the casts, so width and height fit 32 bits. The second bound keeps a row
    // within a signed 32-bit value, since the renderer is handed the row length negated.
    if (w * h > double(kMaxRenderPixels) || w * components > double(std::numeric_limits<std::int32_t>::max()))
        CORVANE_THROW(notEnoughMemory, fn, Bast::ToWStr(w), Bast::ToWStr(h));
    // A refused area leaves the caller's outputs untouched; a failed allocation below comes after
    // they are set.
    width = static_cast<std::uint32_t>(w);
    height = static_cast<std::uint32_t>(h);
    rowLength = width * components;
    const std::uint64_t bytes = std::uint64_t(rowLength) * height;
    std::shared_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[bytes]);
    if (!pixels) CORVANE_THROW(notEnoughMemory, fn, Bast::ToWStr(bytes));

    Varn::DAL::Rendering::Renderer::RenderOptions options;
    options.applyClipping = GetDocument().GetOptions().GetApplyTextClip();
    options.pageRendering = false;
    options.curveScale = 2.0;
    // The image switch stays on: without it soft masks would be dropped.
    options.standardFontFallback = false;
    options.drawText = drawText;
    options.drawImages = drawImages;

    // Declared ahead of content, so on leaving, by return or by throw, the content pointer is
    // dropped before the guard runs.
    Varn::DAL::Core::AutoContentRelease guard(core);
    const std::shared_ptr<Varn::DAL::Content> content = core->GetContent(page);
    const double userArea[4] = {user.x0, user.y0, user.x1, user.y1};
    Varn::DAL::Rendering::Renderer renderer(pixels.get(), width, height, kind, {}, withAlpha,
                                            -static_cast<std::int32_t>(rowLength), userArea);
    // With alpha the page starts fully transparent (premultiplied zero).
    if (withAlpha) std::fill(pixels.get(), pixels.get() + bytes, std::uint8_t(0));
    const std::uint16_t turn = static_cast<std::uint16_t>(GetRotation().Get());
    renderer.Render(core, {user.x0, user.y0, user.x1, user.y1}, turn, 2, content->GetOperators(), GetResourcesADP(),
                    &options, operators, monitor);
    return pixels;
}

// Takes the boxes and rotation from sizes without any look-up or inherited fallback. A media box
// is present here, so the 612 x 792 default plays no part.
Page::Page(std::shared_ptr<Varn::DAL::Core> c, PageHandle p, const Varn::DAL::PagePlainSizes& sizes, Document* doc,
           int pageNo)
    : Morx::Page(doc, pageNo), pdfDocument(doc), core(std::move(c)), page(std::move(p))
{
    static constexpr const char* fn = "Corvane::Morx::PDF::Page::Page";
    if (!core) CORVANE_THROW(wrongParam, fn);
    if (!page) CORVANE_THROW(wrongParam, fn);
    // As the constructor above: the crop box within the media box.
    const Varn::DAL::PageRect& m = sizes.media;
    box = Bast::Rect<Varn::UserSpace>(m.x0, m.y0, m.x1, m.y1);
    if (sizes.crop) {
        const Varn::DAL::PageRect& k = *sizes.crop;
        const Bast::Rect<Varn::UserSpace> c(k.x0, k.y0, k.x1, k.y1);
        const Bast::Rect<Varn::UserSpace> clipped(std::fmax(c.x0, box.x0), std::fmax(c.y0, box.y0),
                                                  std::fmin(c.x1, box.x1), std::fmin(c.y1, box.y1));
        box = !clipped.IsEmpty() ? clipped : c;
    }
    if (sizes.rotate) {
        const std::int64_t v = *sizes.rotate;
        if (v % 90 == 0) SetOwnRotation(Rotation(static_cast<std::int16_t>(((v % 360) + 360) % 360), true));
    }
    userUnit = 1.0;
}

}  // namespace Corvane::Morx::PDF

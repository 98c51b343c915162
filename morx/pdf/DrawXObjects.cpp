// Colours, images and form XObjects.

#include <algorithm>
#include <cmath>

#include "bast/Numbers.h"
#include "morx/Errors.h"
#include "morx/Image.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/ClipPolygons.h"
#include "morx/pdf/Draw.h"
#include "morx/pdf/DrawerColors.h"
#include "morx/pdf/Image.h"
#include "morx/pdf/Page.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/Form.h"
#include "varn/adp/Image.h"
#include "varn/adp/Resource.h"
#include "varn/adp/content/Content.h"
#include "varn/adp/content/InlineImage.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/Colors.h"

namespace Corvane::Morx::PDF {

namespace {

namespace XCode = Varn::ADP::Content::Code;
namespace XC = Varn::ADP::Content;

constexpr const char* kFormFn = "Corvane::Morx::PDF::Draw::DrawForm";

template <class T>
const T& OperatorAs(const XC::Operator& op)
{
    return static_cast<const T&>(op);
}

}  // namespace

// ---- colours

void Draw::SetColorOperator(const Operator& op)
{
    const Varn::DAL::Colors& colors = core->GetColors();
    DrawerColorState& cs = state->colors;
    switch (op.GetType()) {
    case XCode::CS:
    case XCode::cs: {
        const bool stroke = op.GetType() == XCode::CS;
        const std::string& name = stroke ? OperatorAs<XC::Operator_CS>(op).name : OperatorAs<XC::Operator_cs>(op).name;
        cs.SetSpace(stroke, colors, resources, name);
        const ColorSpaceHandle& space = stroke ? cs.strokeSpace : cs.fillSpace;
        if (space->family == Varn::ADP::ColorSpaceParams::Pattern && settings->patternsToRaster &&
            !TokenizationDone())
            tokenizer->translucentOrShaded = tokenizer->shadingOrPattern = true;
        break;
    }
    default: cs.ApplyValueOperator(colors, op); break;
    }
}

ColorSpaceHandle Draw::GetColorSpace(const std::string& name) const
{
    return PDF::GetColorSpace(resources, name);
}

// ---- XObjects

Draw::FormHandle Draw::GetForm(const std::string& name)
{
    if (name.empty() || !resources) return {};
    Varn::ADP::Memory::AutoLockPtr pin(resources);
    const auto& map = resources->xObject;
    if (!map) return {};
    const auto it = map->entries3.find(name);
    return it == map->entries3.end() ? FormHandle() : it->second;
}

std::shared_ptr<Morx::Image> Draw::GetImage(const std::string& name)
{
    if (name.empty() || !resources) return {};
    Varn::ADP::Memory::SwapablePtr<Varn::ADP::Stream_XObject_Image> stream;
    {
        Varn::ADP::Memory::AutoLockPtr pin(resources);
        const auto& map = resources->xObject;
        if (!map) return {};
        const auto it = map->entries1.find(name);
        if (it == map->entries1.end() || !it->second) return {};
        stream = it->second;
    }
    return ImageOfStream(stream);
}

bool Draw::DoXObject(const std::string& name)
{
    if (name.empty() || !resources) return true;
    Varn::ADP::Memory::SwapablePtr<Varn::ADP::Stream_XObject_Image> image;
    FormHandle form;
    {
        Varn::ADP::Memory::AutoLockPtr pin(resources);
        const auto& map = resources->xObject;
        if (!map) return true;
        if (const auto it = map->entries1.find(name); it != map->entries1.end()) image = it->second;
        if (const auto it = map->entries3.find(name); it != map->entries3.end()) form = it->second;
    }
    if (image) {
        if (markedContent.GetDoNotConvert()) return false;
        const Varn::ADP::Stream_XObject_Image& i = *image;
        return DrawImage(i.width, i.height, i.imageMask, [&] { return GetImage(name); });
    }
    if (form) {
        // In the image pass the renderer walks the form, telling OnOperator
        // of each of its operators.
        if (passType == secondPass) return !IsReferenceForm(*form);
        return DrawForm(form);
    }
    return true;
}

// A reference XObject with its page-piece data stands for content kept
// elsewhere: it is neither walked nor painted.
bool Draw::IsReferenceForm(const Varn::ADP::Stream_XObject_Form& f)
{
    if (!f.metadata || !f.pieceInfo) return false;
    const Varn::COS::ObjectPtr& source = f.GetSource();
    return source && (source->IsStream() || source->IsDictionary()) && source->GetDictionary().Get("Ref");
}

bool Draw::DrawForm(const FormHandle& form)
{
    const Varn::ADP::Stream_XObject_Form& f = *form;
    if (IsReferenceForm(f)) return false;
    std::array<double, 6> m{1, 0, 0, 1, 0, 0};
    if (!f.GetMatrix(m) || !std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); }))
        m = {1, 0, 0, 1, 0, 0};
    return WalkForm(form.GetRep(), m, f.resources, [&] {
        Varn::DAL::Core::AutoContentRelease release(core);
        const std::shared_ptr<Varn::DAL::Content> content = core->GetContent(form);
        RunOperators(content->GetOperators());
    });
}

// The walk of a form's operators (run) as a form: under its matrix and its
// resources (the ones in force without), what it leaves behind undone.
bool Draw::WalkForm(const void* key, const std::array<double, 6>& m, const ResourcesHandle& formResources,
                    const std::function<void()>& run)
{
    // A form on the path of forms being walked draws itself: its content
    // would never end. Deep nesting is cut off the same way.
    if (std::find(openForms.begin(), openForms.end(), key) != openForms.end()) {
        Warn(kFormFn, L"a form draws itself");
        return true;
    }
    if (openForms.size() >= kMaxFormDepth) {
        Warn(kFormFn, L"forms nested too deep");
        return true;
    }
    if (++formWalks > kMaxFormWalks) {
        if (formWalks == kMaxFormWalks + 1) Warn(kFormFn, L"form budget of the page used up");
        return true;
    }
    // With the saved states full the form cannot be walked safely.
    if (!Save()) return true;
    openForms.push_back(key);
    markedContent.Save();
    const std::size_t floor = stateFloor;
    stateFloor = stateStack.size();
    const std::size_t refusedOutside = refusedSaves;
    refusedSaves = 0;
    state->ctm.premultiply(agg::trans_affine(m[0], m[1], m[2], m[3], m[4], m[5]));
    resourceStack.push_back(resources);
    if (formResources) resources = formResources;
    // What the form leaves behind is undone whatever happens inside it.
    auto leave = [&] {
        refusedSaves = refusedOutside;
        while (stateStack.size() > stateFloor) Restore();
        stateFloor = floor;
        Restore();
        try {
            markedContent.Restore();
        } catch (const Bast::Errors& e) {
            Warn(e);
        }
        resources = resourceStack.back();
        resourceStack.pop_back();
        openForms.pop_back();
        path.remove_all();
        clipPending = false;
    };
    try {
        run();
    } catch (...) {
        leave();
        throw;
    }
    leave();
    SyncActualText();
    return true;
}

// ---- images

std::shared_ptr<Morx::Image> Draw::ImageOfStream(
    const Varn::ADP::Memory::SwapablePtr<Varn::ADP::Stream_XObject_Image>& stream)
{
    const void* key = stream.GetRep();
    if (const auto it = images.find(key); it != images.end()) return it->second;
    std::shared_ptr<Morx::Image> made;
    // An image that cannot be made is left out; the page goes on.
    Guarded([&] { made = std::make_shared<PDF::Image>(core, stream); });
    images.emplace(key, made);
    return made;
}

bool Draw::DrawInlineImage(const Varn::ADP::Content::Operator_BI_ID_EI& op)
{
    if (markedContent.GetDoNotConvert()) return false;
    const auto make = [&]() -> std::shared_ptr<Morx::Image> {
        std::shared_ptr<Morx::Image> made;
        Guarded([&] {
            const std::string& name = op.attributes.colorSpaceName;
            PDF::Image::ColorSpaceHandle space;
            if (!op.attributes.imageMask && !name.empty()) {
                space = GetColorSpace(name);
                if (!space) return;
            }
            made = std::make_shared<PDF::Image>(op, core, space);
        });
        return made;
    };
    const bool answer = DrawImage(op.attributes.width, op.attributes.height, op.attributes.imageMask, make);
    if (!TokenizationDone()) tokenizer->rotatedTextOrInlineImage = true;
    return answer;
}

// A placed image: counters, page marks, the drawn extent and, when the
// drawing asks for them, a bitmap token with the image's place, turn, flip,
// visible part and colour.
bool Draw::DrawImage(std::int64_t width, std::int64_t height, bool imageMask,
                     const std::function<std::shared_ptr<Morx::Image>()>& makeImage)
{
    if (noBitmapsYet) ++tokenizer->bitmapCounter;
    if (width <= 0 || height <= 0) return false;
    if (state->renderMode >= 4 && state->renderMode <= 7) return false;
    const bool small = width <= 10 && height <= 10;
    if (TokenizationDone()) return tokenizer->drawSettings.imagesToRaster || passFlags.skipFlag || small;
    const agg::trans_affine& m = state->ctm;
    const bool skewed = (std::fabs(m.shx) > 0.001 || std::fabs(m.shy) > 0.001) &&
                        (std::fabs(m.sx) > 0.001 || std::fabs(m.sy) > 0.001);
    if (skewed) tokenizer->skewedOrSmallImage = true;
    // The unit square's bounding box in page space, clamped to the page.
    double xs[4] = {0, 1, 0, 1}, ys[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) m.transform(&xs[i], &ys[i]);
    double x0 = std::min({xs[0], xs[1], xs[2], xs[3]}), x1 = std::max({xs[0], xs[1], xs[2], xs[3]});
    double y0 = std::min({ys[0], ys[1], ys[2], ys[3]}), y1 = std::max({ys[0], ys[1], ys[2], ys[3]});
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) return false;
    const Bast::Size<Space> size = page->GetSize();
    x0 = std::clamp(x0, 0.0, size.width), x1 = std::clamp(x1, 0.0, size.width);
    y0 = std::clamp(y0, 0.0, size.height), y1 = std::clamp(y1, 0.0, size.height);
    auto grow = [](int& low, int& high, double a, double b) {
        const int lo = int(std::max(0.0, a)), hi = int(std::max(0.0, b + 0.9));
        low = low == -1 ? lo : std::min(low, lo);
        high = high == -1 ? hi : std::max(high, hi);
    };
    // The part the clip lets through (with the clipped-content switch): a
    // picture cut down to a small window draws no more than the window.
    double shown[4] = {x0, y0, x1, y1};
    if (!skewed && options->ApplyTextClip) {
        double clip[4];
        if (ClipBounds(clip)) {
            shown[0] = std::max(shown[0], clip[0]), shown[1] = std::max(shown[1], clip[1]);
            shown[2] = std::min(shown[2], clip[2]), shown[3] = std::min(shown[3], clip[3]);
        }
    }
    if (shown[0] <= shown[2] && shown[1] <= shown[3]) {
        grow(tokenizer->drawnMinX, tokenizer->drawnMaxX, shown[0], shown[2]);
        grow(tokenizer->drawnMinY, tokenizer->drawnMaxY, shown[1], shown[3] + 1);
    }
    ++statistics.imagesDrawn;
    if (skewed) statistics.skewedImage = true;
    if (!state->normalBlend) statistics.inexpressibleGraphics = true;
    {
        double box[4] = {x0, y0, x1, y1}, clip[4];
        if (ClipBounds(clip))
            box[0] = std::max(box[0], clip[0]), box[1] = std::max(box[1], clip[1]),
            box[2] = std::min(box[2], clip[2]), box[3] = std::min(box[3], clip[3]);
        if (box[0] <= 1 && box[1] <= 1 && box[2] >= size.width - 1 && box[3] >= size.height - 1)
            statistics.wholePagePicture = true;
        AddStatisticsBox(box, drawOrder, true);
    }
    {
        // The image's box for what lies under it: a skewed image counts as
        // covering the page.
        double box[4] = {shown[0], shown[1], shown[2], shown[3]};
        if (skewed) box[0] = box[1] = 0, box[2] = size.width, box[3] = size.height;
        if (options->MiscFlagAG && box[0] < box[2] && box[1] < box[3])
            for (FilledBox& b : tokenizer->filledBoxes)
                if (b.drawOrder <= drawOrder && b.x < box[2] && box[0] < double(b.x) + b.width && b.y < box[3] &&
                    box[1] < double(b.y) + b.height)
                    b.mark = -2;
        if (passFlags.recordRegions && box[0] <= box[2] && box[1] <= box[3])
            AddRegion(int(box[0]), int(box[1]), int(std::ceil(box[2])), int(std::ceil(box[3])), drawOrder);
    }
    if (shown[2] - shown[0] <= 1 && shown[3] - shown[1] <= 1) tokenizer->translucentOrShaded = true;
    if (lastImageOrder != drawOrder) {
        if (small) {
            tokenizer->skewedOrSmallImage = true;
        } else {
            // The painting orders of the page's images.
            if (tokenizer->minImageOrder == 0 || drawOrder < tokenizer->minImageOrder)
                tokenizer->minImageOrder = drawOrder;
            tokenizer->maxImageOrder = std::max(tokenizer->maxImageOrder, drawOrder);
            // A mask painted in the fill colour, or a see-through fill, is
            // no opaque picture.
            if (imageMask || (state->colors.fillColor >> 24) < 200) tokenizer->translucentOrShaded = true;
            if (!skewed && tokenizer->drawSettings.bitmapTokens) AddImageToken(makeImage);
        }
        lastImageOrder = drawOrder;
    }
    return tokenizer->drawSettings.imagesToRaster || passFlags.skipFlag || small;
}

void Draw::AddImageToken(const std::function<std::shared_ptr<Morx::Image>()>& makeImage)
{
    const agg::trans_affine& m = state->ctm;
    const double a = m.sx, b = m.shy, c = m.shx, d = m.sy, e = m.tx, f = m.ty;
    // The turn (clockwise, in right angles) and flip that show the image's
    // rows as the matrix places them.
    int rotation = 0;
    bool flip = false;
    if (d != 0 && a > 0) rotation = 0, flip = d > 0;
    else if (d != 0) rotation = 180, flip = d < 0;
    else if (b < 0) rotation = 270, flip = c > 0;
    else rotation = 90, flip = c < 0;
    // The box: x, y its upper left corner, width and height as placed.
    double x, y, w, h;
    if (d != 0) {
        x = e, y = d < 0 ? f + d : f, w = a, h = std::fabs(d);
    } else {
        x = e + c, y = f + b, w = -c, h = -b;
    }
    if (w < 0) x += w, w = -w;
    if (h < 0) y += h, h = -h;
    x = double(float(x)), y = double(float(y)), w = double(float(w)), h = double(float(h));
    if (!(std::isfinite(x) && std::isfinite(y) && w > 0.001 && h > 0.001 && std::isfinite(w) && std::isfinite(h)))
        return;
    // The visible part: the box cut by the clip's bounds and the page, the
    // crop (fractions of the image as placed) following each cut.
    double left = x, top = y, right = x + w, bottom = y + h;
    if (options->ApplyTextClip) {
        double clip[4];
        if (ClipBounds(clip)) {
            left = std::max(left, clip[0]), top = std::max(top, clip[1]);
            right = std::min(right, clip[2]), bottom = std::min(bottom, clip[3]);
        }
    }
    const Bast::Size<Space> size = page->GetSize();
    left = std::max(left, 0.0), top = std::max(top, 0.0);
    right = std::min(right, size.width), bottom = std::min(bottom, size.height);
    if (!(right > left) || !(bottom > top)) return;
    Bast::Rect<UnitImageSpace> crop((left - x) / w, (top - y) / h, (right - x) / w, (bottom - y) / h);
    std::shared_ptr<Morx::Image> image = makeImage ? makeImage() : nullptr;
    if (!image) return;
    std::uint32_t colour = state->colors.fillColor;
    colour &= 0xFFFFFFu;
    const std::uint16_t turn = std::uint16_t(rotation);
    auto token = std::make_unique<BitmapToken>(TokenBox(left, top, right, bottom), std::uint8_t(flip ? 1 : 0), &turn,
                                               drawOrder, int(colour), &crop, std::uint8_t(0), -1, std::move(image));
    if (options->ApplyTextClip && !state->clipIsRect && state->clipPath)
        token->clipSet = RecordImageClip(left, top, right, bottom);
    // The token says whether an outline was recorded for it, and which;
    // an outlined picture is no plain rectangle on the page.
    if (token->clipSet >= 0) {
        token->extraFlag = 1;
        token->extra = token->clipSet;
        tokenizer->translucentOrShaded = true;
    }
    tokenizer->AddBitmapToken(std::move(token));
}

void Draw::AddStatisticsBox(const double box[4], int order, bool image)
{
    const Bast::Size<Space> size = page->GetSize();
    statistics.AddDrawnBox(std::clamp(box[0], 0.0, size.width), std::clamp(box[1], 0.0, size.height),
                           std::clamp(box[2], 0.0, size.width), std::clamp(box[3], 0.0, size.height), order, image);
}

bool Draw::ClipBounds(double out[4]) const
{
    if (state->clipIsRect || !state->clipPath) {
        out[0] = std::min(state->clipRect[0], state->clipRect[2]), out[1] = std::min(state->clipRect[1], state->clipRect[3]);
        out[2] = std::max(state->clipRect[0], state->clipRect[2]), out[3] = std::max(state->clipRect[1], state->clipRect[3]);
        return true;
    }
    // Worked out when the clip was set: a painted path or image must not
    // walk a clip of very many vertices again.
    std::copy(state->clipPathBox, state->clipPathBox + 4, out);
    return state->clipPathBoxed;
}

// ---- the image pass

void Draw::EnteringXObjectForm(const std::string& name)
{
    const FormHandle form = GetForm(name);
    if (!form) CORVANE_THROW(inconsistency, "Corvane::Morx::PDF::Draw::EnteringXObjectForm");
    std::array<double, 6> m{1, 0, 0, 1, 0, 0};
    if (!form->GetMatrix(m)) m = {1, 0, 0, 1, 0, 0};
    // The renderer walks the form as a level of its own: what its content
    // saves and does not restore is undone on leaving, and its Q operators
    // do not reach the states saved around it. The drawer's state follows.
    const bool saved = Save();
    enteredForms.push_back({saved, refusedSaves, stateFloor});
    refusedSaves = 0;
    if (saved) stateFloor = stateStack.size();
    state->ctm.premultiply(agg::trans_affine(m[0], m[1], m[2], m[3], m[4], m[5]));
    resourceStack.push_back(resources);
    if (form->resources) resources = form->resources;
}

void Draw::ExitingXObjectForm(const std::string&)
{
    if (resourceStack.empty()) CORVANE_THROW(inconsistency, "Corvane::Morx::PDF::Draw::ExitingXObjectForm");
    resources = resourceStack.back();
    resourceStack.pop_back();
    if (enteredForms.empty()) CORVANE_THROW(inconsistency, "Corvane::Morx::PDF::Draw::ExitingXObjectForm");
    const EnteredForm entered = enteredForms.back();
    enteredForms.pop_back();
    refusedSaves = entered.refusedOutside;
    if (!entered.saved) return;
    while (stateStack.size() > stateFloor) Restore();
    stateFloor = entered.floorOutside;
    Restore();
}

// The page image of the second pass: the renderer paints the page's
// content, asking OnOperator before each operator, so that what became
// tokens stays out of the picture (rows top down, 8 bits per component).
std::shared_ptr<ImageConverter> Draw::ImagePass()
{
    const Bast::SPI spi(static_cast<unsigned>(std::max(0, options->ImageResolution)));
    const Bast::Size<Space> size = page->GetSize();
    const int format = options->ImageColorFormat;
    std::uint32_t width = 0, height = 0, rowLength = 0;
    const std::shared_ptr<std::uint8_t[]> pixels = pdfPage->Render(
        Bast::Rect<Space>(0, 0, size.width, size.height), spi.GetScale(), format, width, height, rowLength, nullptr,
        false, true, true, this);
    return std::make_shared<ImageConverter>(pixels.get(), width, height, format <= 1 ? 8u : 24u, rowLength, false,
                                            nullptr);
}

int Draw::RecordImageClip(double left, double top, double right, double bottom)
{
    // A full list takes no more sets: spare the intersection.
    if (tokenizer->clipPoints.Size() >= kMaxClipPoints) return -1;
    agg::path_storage box, result;
    box.move_to(left, top);
    box.line_to(right, top);
    box.line_to(right, bottom);
    box.line_to(left, bottom);
    box.close_polygon();
    const agg::trans_affine identity;
    if (state->clipPolygons) {
        Intersect(box, identity, nonZero, *state->clipPolygons, state->clipRule, result);
    } else {
        agg::path_storage clip(*state->clipPath);
        Intersect(box, identity, nonZero, clip, identity, state->clipRule, result);
    }
    // The polygons in twips from the box's top-left corner, within the box.
    const std::int32_t width = PointsToTwips(right - left), height = PointsToTwips(bottom - top);
    if (width <= 0 || height <= 0) return -1;
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> polygons;
    std::size_t points = 0;
    for (unsigned i = 0; i < result.total_vertices(); ++i) {
        double x, y;
        const unsigned cmd = result.vertex(i, &x, &y);
        if (agg::is_move_to(cmd)) polygons.emplace_back();
        if (!agg::is_vertex(cmd) || polygons.empty()) continue;
        const std::pair<std::int32_t, std::int32_t> p(std::clamp(PointsToTwips(x - left), 0, width),
                                                      std::clamp(PointsToTwips(y - top), 0, height));
        auto& polygon = polygons.back();
        if (!polygon.empty() && polygon.back() == p) continue;
        polygon.push_back(p);
        if (++points > kMaxClipPointsPerImage) return -1;
    }
    for (auto& polygon : polygons)
        if (polygon.size() > 1 && polygon.front() == polygon.back()) polygon.pop_back();
    polygons.erase(std::remove_if(polygons.begin(), polygons.end(), [](const auto& p) { return p.size() < 3; }),
                   polygons.end());
    if (polygons.empty()) return -1;
    // A clip that leaves the box whole needs no set.
    if (polygons.size() == 1 && polygons[0].size() == 4) {
        bool corners = true;
        for (const auto& [x, y] : polygons[0]) corners = corners && (x == 0 || x == width) && (y == 0 || y == height);
        if (corners) return -1;
    }
    ClipPointRecords& list = tokenizer->clipPoints;
    if (list.Size() + points + polygons.size() > kMaxClipPoints) return -1;
    const std::int32_t set = list.NextSet();
    for (std::size_t k = 0; k < polygons.size(); ++k) {
        const std::int32_t n = std::int32_t(polygons[k].size()), index = std::int32_t(k);
        list.Insert({width, height, set, index, n, drawOrder});
        for (const auto& [x, y] : polygons[k]) list.Insert({x, y, set, index, n, drawOrder});
    }
    return set;
}

}  // namespace Corvane::Morx::PDF

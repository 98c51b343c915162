// Pattern painting: a path side whose colour is a pattern is painted by
// clipping to its area and drawing the pattern there. Tiling patterns run
// their cell once per step over the area (each cell clipped to BBox and
// inside a state of its own); shading patterns paint their shading there
// in pattern space.

#include <algorithm>
#include <cmath>

#include "varn/adp/content/Content.h"
#include "varn/dal/render/ContentRunner.h"

namespace Corvane::Varn::DAL::Rendering {

namespace {

constexpr const char* kPatternFn = "Corvane::Varn::DAL::Rendering::Renderer::DrawPatternType1";
constexpr const char* kDispatchFn = "Corvane::Varn::DAL::Rendering::Renderer::StrokeAndFillWithPattern";

// The cell of a tiling pattern that the typed model refuses only for a
// missing Resources or TilingType, as shown content reads it: no
// resources, tiling type 1. The typed model keeps refusing it, so that
// checking and saving still see the damage; null when the pattern lacks
// something else or cannot be read.
std::unique_ptr<ADP::Stream_Pattern_Type1> TolerantCell(ADP::Document& store, const ADP::Memory::ObjRep* rep)
{
    if (!rep || !rep->id.IsValid()) return nullptr;
    const COS::ObjectPtr found = store.GetCOSObject(rep->id);
    if (!found || !found->IsStream()) return nullptr;
    const COS::Dictionary& dict = found->GetDictionary();
    const bool noResources = !dict.Get("Resources"), noTiling = !dict.Get("TilingType");
    if (!noResources && !noTiling) return nullptr;
    // The data come decoded: the copy carries no filters.
    COS::ObjectPtr copy = COS::NewObject(*found);
    COS::Dictionary& entries = copy->GetDictionary();
    for (const char* key : {"Filter", "DecodeParms", "DL"}) entries.Remove(key);
    if (noResources) entries.Set("Resources", COS::NewDictionary());
    if (noTiling) entries.Set("TilingType", COS::NewObject(std::int64_t{1}));
    return std::make_unique<ADP::Stream_Pattern_Type1>(store, copy);
}

}  // namespace

void Renderer::StrokeAndFillWithPattern(const RenderOptions& options, bool fill, bool stroke, bool nonZero)
{
    ContentRunner run{*this, *content};
    if (fill) {
        if (content->x.fillPattern) run.PaintPatternArea(false, path, nonZero);
        else FillPath(options, nonZero);
    }
    if (stroke) {
        if (!content->x.strokePattern) return StrokePath(options);
        // The stroke's outline as a solid stroke would cover it: its dashes,
        // a hairline one pixel wide, the minimum width.
        agg::path_storage area;
        const Outline outline = StrokeOutline(options, area);
        if (outline == Outline::tooLarge)
            return run.Warn(Bast::Errors(ToErrorInfo(ERR_NOT_ENOUGH_RESOURCES), kDispatchFn, __LINE__,
                                         L"stroke outline", Bast::ToWStr(kMaxStrokeOutlineVertices)));
        if (outline == Outline::none) return;
        run.PaintPatternArea(true, area, true, true);
    }
}

bool Renderer::SetUpTilingPatternFill(const agg::trans_affine& toDevice, const double* cell, double xStep,
                                      double yStep, double* range)
{
    // The cells that can reach the painted area's device box.
    double box[4] = {deviceClip[0], deviceClip[1], deviceClip[2], deviceClip[3]};
    ContentRunner{*this, *content}.ClipBox(box);
    if (!(box[0] < box[2]) || !(box[1] < box[3])) return false;
    agg::trans_affine inverse = toDevice;
    inverse.invert();
    double px0 = 1e300, py0 = 1e300, px1 = -1e300, py1 = -1e300;
    for (int k = 0; k < 4; ++k) {
        double x = box[k & 1 ? 2 : 0], y = box[k & 2 ? 3 : 1];
        inverse.transform(&x, &y);
        px0 = std::min(px0, x), py0 = std::min(py0, y), px1 = std::max(px1, x), py1 = std::max(py1, y);
    }
    // Cell i covers cell[0] + i x xStep to cell[2] + i x xStep: the cells
    // that overlap the box (touching is not enough).
    range[0] = std::floor((px0 - cell[2]) / xStep) + 1, range[2] = std::ceil((px1 - cell[0]) / xStep) - 1;
    range[1] = std::floor((py0 - cell[3]) / yStep) + 1, range[3] = std::ceil((py1 - cell[1]) / yStep) - 1;
    return !(range[2] < range[0] || range[3] < range[1]);
}

ContentRunner::NamedPattern ContentRunner::FindPattern(const Renderer::ResourcesHandle& res, const std::string& name)
{
    NamedPattern found;
    const auto map = res ? res->pattern : decltype(res->pattern){};
    if (!map) return found;
    if (const auto it = map->entries1.find(name); it != map->entries1.end()) found.tiling = it->second;
    if (found.tiling) return found;
    if (const auto it = map->entries2.find(name); it != map->entries2.end()) found.shading = it->second;
    return found;
}

void ContentRunner::PaintPatternArea(bool stroke, const agg::path_storage& area, bool nonZero, bool deviceSpace)
{
    const std::string& name = stroke ? c.x.strokePatternName : c.x.fillPatternName;
    if (name.empty()) return;
    const Renderer::ResourcesHandle& chosenIn = stroke ? c.x.strokePatternResources : c.x.fillPatternResources;
    const Renderer::ResourcesHandle& res = chosenIn ? chosenIn : Resources();
    const NamedPattern found = FindPattern(res, name);
    if (!found) CORVANE_THROW(ERR_PDF_STRUCTURE, kDispatchFn, Bast::StrToWStr(name));
    const SwapablePtr<ADP::Stream_Pattern_Type1>& tiling = found.tiling;
    const SwapablePtr<ADP::Dictionary_Pattern_Type2>& shading = found.shading;
    // The area becomes the clip; the path and its flags come back after.
    const agg::path_storage path = r.path;
    const bool pathOpen = c.pathOpen, clipPending = c.clipPending, clipEvenOdd = c.clipEvenOdd;
    const std::vector<double> colour = stroke ? gs().strokeColor : gs().fillColor;
    r.ProcessOperator_q();
    struct Back {
        ContentRunner& run;
        const agg::path_storage& path;
        bool pathOpen, clipPending, clipEvenOdd;
        ~Back()
        {
            run.r.ProcessOperator_Q();
            run.r.path = path;
            run.c.pathOpen = pathOpen, run.c.clipPending = clipPending, run.c.clipEvenOdd = clipEvenOdd;
        }
    } back{*this, path, pathOpen, clipPending, clipEvenOdd};
    if (deviceSpace) {
        const agg::trans_affine ctm = gs().ctm;
        gs().ctm = agg::trans_affine();
        r.IntersectClip(area, !nonZero);
        gs().ctm = ctm;
    } else {
        r.IntersectClip(area, !nonZero);
    }
    r.path.remove_all();
    c.pathOpen = c.clipPending = false;
    // An uncoloured cell paints in the side's colour with either operator.
    gs().fillColor = gs().strokeColor = colour;
    c.x.fillPattern = c.x.strokePattern = false;
    if (shading) return PaintShadingPattern(shading, stroke);
    DrawPatternType1(tiling);
}

void ContentRunner::DrawPatternType1(const SwapablePtr<ADP::Stream_Pattern_Type1>& handle)
{
    if (c.patternDepth >= Renderer::ContentState::kMaxPatternDepth)
        return Warn(Bast::Errors(ToErrorInfo(ERR_PDF_STRUCTURE), kPatternFn, __LINE__, L"depth"));
    Nesting entry(*this, handle.GetRep(), "pattern");
    if (!entry) return;
    ADP::Memory::AutoLockPtr pin(handle);
    std::unique_ptr<ADP::Stream_Pattern_Type1> tolerant;
    const ADP::Stream_Pattern_Type1* read = nullptr;
    try {
        read = &*handle;
    } catch (const Bast::Errors& e) {
        if (IsFatal(e)) throw;
        try {
            tolerant = TolerantCell(c.core->GetStore(), handle.GetRep());
        } catch (const Bast::Errors& again) {
            if (IsFatal(again)) throw;
        }
        if (!tolerant) throw;
        read = tolerant.get();
    }
    const ADP::Stream_Pattern_Type1& pattern = *read;
    const double xs = std::fabs(pattern.xStep), ys = std::fabs(pattern.yStep);
    agg::trans_affine m;
    if (pattern.matrix.size() == 6)
        m = agg::trans_affine(pattern.matrix[0], pattern.matrix[1], pattern.matrix[2], pattern.matrix[3],
                              pattern.matrix[4], pattern.matrix[5]);
    agg::trans_affine toDevice = m;
    toDevice.multiply(c.baseMatrix);
    const double det = toDevice.determinant();
    if (!(xs > 0) || !(ys > 0) || !std::isfinite(xs) || !std::isfinite(ys) || pattern.bbox.size() != 4 ||
        !std::isfinite(det) || det == 0 || !std::isfinite(1 / det))
        return Warn(Bast::Errors(ToErrorInfo(ERR_PDF_SYNTAX), kPatternFn, __LINE__, L"XStep, YStep, BBox or Matrix"));
    const double bx0 = std::min(pattern.bbox[0], pattern.bbox[2]), bx1 = std::max(pattern.bbox[0], pattern.bbox[2]);
    const double by0 = std::min(pattern.bbox[1], pattern.bbox[3]), by1 = std::max(pattern.bbox[1], pattern.bbox[3]);

    const double cellBox[4] = {bx0, by0, bx1, by1};
    double range[4];
    if (!r.SetUpTilingPatternFill(toDevice, cellBox, xs, ys, range)) return;
    const double i0 = range[0], j0 = range[1], i1 = range[2], j1 = range[3];
    const double cells = (i1 - i0 + 1) * (j1 - j0 + 1);
    if (!std::isfinite(cells) || cells > Renderer::ContentState::kMaxPatternCells)
        return Warn(Bast::Errors(ToErrorInfo(ERR_NOT_ENOUGH_RESOURCES), kPatternFn, __LINE__, L"cells",
                                 Bast::ToWStr(std::isfinite(cells) ? cells : -1.0)));

    std::string holder;
    const std::string_view data = StreamData(pattern, holder);
    const ADP::Content::Operators cell =
        ADP::Content::ReadOperators(std::string(data), c.core->GetStore().GetFormat().versionCode);
    const Renderer::ResourcesHandle own = pattern.resources;
    const Renderer::ResourcesHandle* resources = c.resources;
    const agg::trans_affine baseMatrix = c.baseMatrix;
    const bool uncolored = r.uncoloredGlyph;
    struct Unwind {
        ContentRunner& run;
        const Renderer::ResourcesHandle* resources;
        agg::trans_affine baseMatrix;
        bool uncolored;
        ~Unwind()
        {
            run.c.resources = resources;
            run.c.baseMatrix = baseMatrix;
            run.r.SetUncoloredGlyph(uncolored);
            run.c.colorCache.clear();
            --run.c.patternDepth;
        }
    } unwind{*this, resources, baseMatrix, uncolored};
    ++c.patternDepth;
    if (own) c.resources = &own;
    // A coloured cell sets its own colours, even as the fill of an uncoloured
    // Type 3 glyph; an uncoloured one paints in the colour given with it.
    r.SetUncoloredGlyph(pattern.paintType == 2);
    c.colorCache.clear();
    // Cells that abut overlap by half a device pixel, so that the
    // anti-aliased edges of neighbours leave no seam between them.
    const double pad = bx1 - bx0 >= xs && by1 - by0 >= ys ? 0.5 / std::max(1e-9, toDevice.scale()) : 0.0;
    for (double j = j0; j <= j1; ++j)
        for (double i = i0; i <= i1; ++i) {
            if (!Afford()) return;
            NestedState cellState(*this, false);
            agg::trans_affine ctm = agg::trans_affine_translation(i * xs, j * ys);
            ctm.multiply(toDevice);
            gs().ctm = ctm;
            c.baseMatrix = ctm;
            gs().lineWidth = 1.0;
            // The cell's text is filled as text starts out: the mode of the
            // text being painted with the pattern (stroke, invisible, clip)
            // is not the cell's.
            c.x.textMode = 0;
            ClipToBox(bx0 - pad, by0 - pad, bx1 + pad, by1 + pad);
            // The cell is the pattern's own drawing: the monitor of the
            // content that paints with the pattern neither hears of its
            // operators nor vetoes them.
            Process(cell, nullptr, nullptr);
        }
}

}  // namespace Corvane::Varn::DAL::Rendering

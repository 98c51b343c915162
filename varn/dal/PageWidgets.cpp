/*
 * Finds the widgets of a page that no usable form field covers and blends their appearance into an
 * existing raster of that page. Each widget is first rendered into a small picture of its own with
 * alpha, at whole-pixel bounds that PageRasterMap works out, and that picture is then laid over
 * the page buffer. The map is used in both directions: user space to pixels to find the bounds,
 * and back again to tell the renderer which area the picture covers.
 */
#include "varn/dal/PageWidgets.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "varn/Errors.h"
#include "varn/adp/FormField.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/FormField.h"
#include "varn/dal/PageFormFields.h"

namespace Corvane::Varn::DAL {

void GetUnlistedWidgets(const Page& page, std::vector<FieldHandle>& out)
{
    out.clear();
    std::vector<FieldHandle> widgets;
    GetWidgetFieldDicts(page, widgets);
    if (widgets.empty()) return;
    FormFieldPairs pairs;
    try {
        EnumTerminalFormFields(page, pairs);
    } catch (const Bast::Errors&) {
        // A form that cannot be walked lists nothing here.
        pairs.clear();
    }
    // A pair whose field has no kind that a field object could take is no
    // listing: such a widget is drawn here too.
    std::unordered_set<const void*> seen;
    for (const FormFieldPair& p : pairs) {
        if (!p.widget) continue;
        try {
            // Called only for whether it throws; the type itself is not used.
            FormField::GetType(p.field);
        } catch (const Bast::Errors&) {
            continue;
        }
        seen.insert(p.widget.GetRep());
    }
    for (const FieldHandle& w : widgets) {
        // The insert does two jobs: it fails for a widget that a field lists, and for one already
        // taken from an earlier Annots entry.
        if (!w || !w->IsWidget() || !seen.insert(w.GetRep()).second) continue;
        out.push_back(w);
    }
}

// The rotation is brought into 0 to 359 even when negative: -90 % 360 is -90, plus 360 gives 270.
PageRasterMap::PageRasterMap(const PageRect& shown, PageRotation rotation, std::uint32_t width,
                             std::uint32_t height)
    : box(shown.Normalized()), turn(((rotation.Get() % 360) + 360) % 360)
{
    const bool turned = turn == 90 || turn == 270;
    const double bw = box.x1 - box.x0, bh = box.y1 - box.y0;
    usable = bw > 0 && bh > 0;
    if (!usable) return;
    // A quarter turn swaps which side of the box runs along the raster's width. A box of 200 x 100
    // turned by 90 on a raster of 300 x 600 gives sx = 300 / 100 = 3 and sy = 600 / 200 = 3.
    sx = double(width) / (turned ? bh : bw), sy = double(height) / (turned ? bw : bh);
}

void PageRasterMap::ToPixel(double x, double y, double& px, double& py) const noexcept
{
    // Without a turn only y is flipped, as user space runs up and the raster down. At 90 the axes
    // change places: with the 200 x 100 box at the origin and a scale of 3, the corner (200, 0)
    // lands on pixel (0, 600), the lower left.
    switch (turn) {
    case 90: px = (y - box.y0) * sx, py = (x - box.x0) * sy; break;
    case 180: px = (box.x1 - x) * sx, py = (y - box.y0) * sy; break;
    case 270: px = (box.y1 - y) * sx, py = (box.x1 - x) * sy; break;
    default: px = (x - box.x0) * sx, py = (box.y1 - y) * sy; break;
    }
}

std::pair<double, double> PageRasterMap::ToUser(double px, double py) const noexcept
{
    // The exact inverse of ToPixel, case by case. It divides by the scales, so the map must be
    // usable and the raster's width and height not zero.
    switch (turn) {
    case 90: return {box.x0 + py / sy, box.y0 + px / sx};
    case 180: return {box.x1 - px / sx, box.y0 + py / sy};
    case 270: return {box.x1 - py / sy, box.y1 - px / sx};
    default: return {box.x0 + px / sx, box.y1 - py / sy};
    }
}

std::size_t DrawUnlistedWidgets(const Page& page, unsigned char* buffer, std::uint32_t width, std::uint32_t height,
                                std::int32_t pixelKind, std::int64_t stride, const PageRect& shown,
                                PageRotation rotation, bool print, Bast::Errors* problems)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::DrawUnlistedWidgets";
    // Colour bytes per pixel of the page buffer; 0 marks a kind that is not taken.
    const unsigned inks = pixelKind == 1 ? 1 : pixelKind == 3 ? 3 : pixelKind == 6 ? 4 : 0;
    if (buffer == nullptr || inks == 0) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(pixelKind));
    const std::uint64_t rowBytes = std::uint64_t(width) * inks;
    // Only the size of the stride counts here: the rows are always addressed from buffer onwards,
    // top row first.
    const std::uint64_t step = std::uint64_t(stride < 0 ? -stride : stride);
    if (step < rowBytes) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<long long>(stride)));
    std::vector<FieldHandle> widgets;
    GetUnlistedWidgets(page, widgets);
    // Comes after the argument checks, so wrong arguments raise an error even on a page with
    // nothing to draw.
    if (widgets.empty() || width == 0 || height == 0) return 0;

    const PageRasterMap map(shown, rotation, width, height);
    if (!map.Usable()) return 0;
    const auto toPixel = [&](double x, double y, double& px, double& py) { map.ToPixel(x, y, px, py); };
    const auto toUser = [&](double px, double py) { return map.ToUser(px, py); };
    const int turn = map.Turn();
    // The widget's picture has one more byte per pixel than the page, its alpha.
    const unsigned pixel = inks + 1;
    const int blank = inks == 4 ? 0 : 255;
    std::size_t drawn = 0;
    std::vector<unsigned char> picture;
    for (const FieldHandle& widget : widgets) {
        try {
            const std::uint32_t flags = widget->annotationFlags;
            if (flags & 2u) continue;                                      // Hidden
            if (print ? (flags & 4u) == 0 : (flags & 32u) != 0) continue;  // Print / NoView
            const auto rc = widget->NormalizedRect();
            const AnnotRect rect(rc[0], rc[1], rc[2], rc[3]);
            if (rect.IsEmpty()) continue;
            double ax, ay, bx, by;
            toPixel(rect.x0, rect.y0, ax, ay);
            toPixel(rect.x1, rect.y1, bx, by);
            // The whole pixels the Rect touches; the appearance is mapped onto
            // the Rect itself, and only the part inside the raster is laid over.
            const double fl = std::floor(std::min(ax, bx)), ft = std::floor(std::min(ay, by));
            const double fr = std::ceil(std::max(ax, bx)), fb = std::ceil(std::max(ay, by));
            // Written as negated comparisons so that a NaN bound is skipped as well. The limit of
            // 30000 bounds the size of the picture, and together with the overlap tests it keeps
            // the casts to long below within range.
            if (!(fr - fl <= 30000) || !(fb - ft <= 30000) || !(fl < double(width)) || !(ft < double(height)) ||
                !(fr > 0) || !(fb > 0))
                continue;
            const long left = long(fl), top = long(ft);
            // Edges at 10.2 and 15.1 give left 10 and w = 16 - 10 = 6. At least one pixel is kept
            // when floor and ceil meet on the same whole number.
            const long w = std::max(1L, long(fr - fl)), h = std::max(1L, long(fb - ft));
            // The whole-pixel box taken back to user space; it can reach a little past the Rect,
            // and the renderer needs it to place the Rect at its exact fraction of a pixel.
            const auto c0 = toUser(double(left), double(top)), c1 = toUser(double(left + w), double(top + h));
            const AnnotRect view = AnnotRect(c0.first, c0.second, c1.first, c1.second).Normalized();
            // Cleared for every widget, so pixels it does not paint have alpha 0 whatever the last
            // one left there.
            picture.assign(std::size_t(w) * std::size_t(h) * pixel, 0);
            std::shared_ptr<FormField> field;
            try {
                field = FormField::Create(page.GetCore(), page.GetHandle(), widget, widget);
            } catch (const Bast::Errors&) {
                field.reset();  // no field type anywhere: drawn from its stream
            }
            if (field) {
                const std::array<double, 4> target{rect.x0, rect.y0, rect.x1, rect.y1};
                const std::array<double, 4> area{view.x0, view.y0, view.x1, view.y1};
                field->Render(0, picture.data(), std::uint32_t(w), std::uint32_t(h), pixelKind, {}, true,
                              -std::int32_t(w * pixel), target, turn, &area);
            } else {
                const AnnotRotation angle(static_cast<std::int16_t>(turn), true);
                Annotation::RenderStoredAppearance(page.GetCore(), widget, picture.data(), std::uint32_t(w),
                                                   std::uint32_t(h), pixelKind, {}, true, -std::int32_t(w * pixel),
                                                   &rect, &angle, &view);
            }
            // A widget that starts off the raster is clipped by its own rows and columns: with top
            // at -3 the first row read is 3, which lands on page row 0.
            for (long y = std::max(0L, -top); y < h && top + y < long(height); ++y) {
                unsigned char* row = buffer + std::size_t(top + y) * step;
                for (long x = std::max(0L, -left); x < w && left + x < long(width); ++x) {
                    const unsigned char* src = &picture[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * pixel];
                    unsigned char* dst = row + std::size_t(left + x) * inks;
                    const unsigned a = src[inks];
                    // The picture holds colour drawn over its background
                    // (white, for CMYK no ink) and the coverage in alpha: what
                    // the background gave is replaced by the page.
                    for (unsigned c = 0; c < inks; ++c) {
                        // Adding or taking 127 makes the truncating division round to nearest. An
                        // untouched pixel has src 255 and a 0, so a page value of 100 gives 255 +
                        // (-155 * 255 - 127) / 255 = 255 - 155 = 100, unchanged. Half-covered
                        // black has src 127 and a 128, and gives 127 - 77 = 50.
                        const int v =
                            int(src[c]) + ((int(dst[c]) - blank) * int(255 - a) + (dst[c] >= blank ? 127 : -127)) / 255;
                        dst[c] = static_cast<unsigned char>(std::clamp(v, 0, 255));
                    }
                }
            }
            ++drawn;
        } catch (const Bast::Errors& e) {
            // Rendering goes to the picture first, so a widget that fails there leaves the page
            // buffer as it was.
            if (problems != nullptr) problems->insert(problems->end(), e.begin(), e.end());
        }
    }
    return drawn;
}

}  // namespace Corvane::Varn::DAL

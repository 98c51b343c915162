/*
 * Draws a PDF page into pixels at a requested resolution, and either stores the result as a JPEG
 * or PNG file or hands the RGB raster back to the caller. Both entry points reject a resolution
 * that is not positive and finite, then let PictureScale turn it into pixels per page unit. That
 * scale may come out lower than asked, in which case a warning is added to the caller's list and
 * drawing goes on. Rendering happens under the document's lock.
 */
#include "morx/writers/PagePictures.h"

#include <algorithm>
#include <cmath>

#include "morx/Document.h"
#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Page.h"
#include "morx/writers/ImageConversion.h"
#include "morx/writers/OutputFiles.h"

namespace Corvane::Morx {

namespace {

// The page's scale at the resolution, lowered (with a warning beginning with
// told) until its picture stays within the pixel cap and, for JPEG, the
// format's side limit.
double PictureScale(PDF::Page& page, const Bast::Rect<Space>& area, double resolution, bool jpeg, const wchar_t* told,
                    std::vector<std::wstring>& warnings)
{
    const double unitScale = page.GetDocument().GetOptions().Scale;
    // With a Scale of 1, 144 pixels per inch gives 2 pixels per page unit; with a Scale of 2 it
    // gives 1.
    double scale = resolution / 72.0 / (unitScale > 0 ? unitScale : 1.0);
    const double w = (area.x1 - area.x0) * scale, h = (area.y1 - area.y0) * scale;
    double factor = 1.0;
    if (jpeg && std::max(w, h) > double(kMaxJPEGSide)) factor = double(kMaxJPEGSide) / std::max(w, h);
    // The pixel count grows with the square of the scale, hence the root: four times too many
    // pixels halves the scale. The stricter of the two limits wins.
    if (w * h > double(kMaxPagePicturePixels))
        factor = std::min(factor, std::sqrt(double(kMaxPagePicturePixels) / (w * h)));
    if (factor < 1.0) {
        // A little below the limit, so that rounding the sides stays within it.
        factor *= 0.999;
        scale *= factor;
        // The figure told is cut to a whole number: 300 with a factor of 0.4995 reads 149.
        warnings.push_back(told + std::to_wstring(int(resolution * factor)) +
                           L" pixels per inch: a picture of it holds no more");
    }
    return scale;
}

}  // namespace

void WritePagePicture(PDF::Page& page, const PagePictureSettings& settings, const std::wstring& path, bool replace,
                      std::vector<std::wstring>& warnings)
{
    static constexpr const char* fn = "Corvane::Morx::WritePagePicture";
    if (!(settings.resolution > 0) || !std::isfinite(settings.resolution))
        CORVANE_THROW(wrongParam, fn, std::to_wstring(settings.resolution));
    if (settings.jpeg && (settings.quality < 1 || settings.quality > 100))
        CORVANE_THROW(wrongParam, fn, std::to_wstring(settings.quality));
    const Bast::Rect<Space> area = page.GetPageRect();
    const double scale = PictureScale(page, area, settings.resolution, settings.jpeg, L"the page is drawn at ", warnings);
    const bool alpha = settings.alpha && !settings.jpeg;
    std::uint32_t width = 0, height = 0, row = 0;
    // The document is locked while the page is drawn only: encoding and
    // writing the picture need none of it.
    const auto pixels = [&] {
        auto lock = page.GetPDFDocument().LockPDF();
        return page.Render(area, scale, 2, width, height, row, nullptr, alpha);
    }();
    if (settings.jpeg) {
        const ByteBuffer bytes = ToJPEGRGB(pixels.get(), width, row, height, settings.quality);
        // Binary mode, as text mode would turn each line feed byte of the JPEG into CR LF. Nothing
        // appears at the path until Close succeeds.
        File file(path, false, true, replace);
        file.Write(bytes.Data(), bytes.Length());
        file.Close();
        return;
    }
    if (alpha) {
        // The renderer's colour is premultiplied; PNG's is not.
        std::uint8_t* p = pixels.get();
        for (std::uint64_t i = 0, n = std::uint64_t(width) * height; i < n; ++i, p += 4) {
            const unsigned a = p[3];
            // Zero would divide by zero below, and full opacity leaves the colour unchanged.
            if (a == 0 || a == 255) continue;
            // Half of a is added to round to nearest: colour 64 at alpha 128 becomes 128.
            for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(std::min(255u, (p[k] * 255u + a / 2) / a));
        }
    }
    ToPNGFile(alpha ? pngRGBAlpha : pngRGB, pixels.get(), nullptr, height, width, row, path, replace);
}

PageRaster PageBackgroundRaster(PDF::Page& page, const PagePictureSettings& settings, bool withImages,
                                std::vector<std::wstring>& warnings)
{
    static constexpr const char* fn = "Corvane::Morx::PageBackgroundRaster";
    if (!(settings.resolution > 0) || !std::isfinite(settings.resolution))
        CORVANE_THROW(wrongParam, fn, std::to_wstring(settings.resolution));
    const Bast::Rect<Space> area = page.GetPageRect();
    // The JPEG side limit applies here whatever settings.jpeg says.
    const double scale = PictureScale(page, area, settings.resolution, true, L"the page's picture is drawn at ", warnings);
    PageRaster raster;
    raster.pixels = [&] {
        auto lock = page.GetPDFDocument().LockPDF();
        return page.Render(area, scale, 2, raster.width, raster.height, raster.rowBytes, nullptr, false, false,
                           withImages);
    }();
    // The scale after any lowering, so that PixelBox finds the right pixels: at 2, a left edge of
    // 36 is column 72.
    raster.pixelsPerUnit = scale;
    return raster;
}

}  // namespace Corvane::Morx

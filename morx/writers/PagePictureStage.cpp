// The picture stage of a page: the choice between vector shapes and a
// picture of the page's graphics, the picture itself (the whole page, its
// drawn content or separate regions), where the pictures go (the page, the
// header and footer, between the paragraphs), and the order of the leading
// object items of the chain.

#include "morx/writers/DocumentConversion.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "bast/Dirs.h"
#include "bast/Files.h"
#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/layout/Tokens.h"
#include "morx/pdf/Page.h"
#include "morx/writers/PagePictures.h"
#include "morx/writers/WordML.h"

namespace Corvane::Morx {

namespace {

constexpr int kMaxTwips = 31680;

// Steps of the chain that moving the leading picture items may take.
constexpr std::size_t kMergeSteps = 20'000'000;

int Twips(double points) { return std::clamp(PointsToTwips(std::isfinite(points) ? points : 0.0), 0, kMaxTwips); }

bool IsObjectItem(const Token* t) { return t->type != textToken; }

double PictureItemTop(const Token* t) { return std::min(t->y1, t->y2); }

// The pixels of raster that show the page box left..bottom (page units),
// cut to the raster; false when nothing is left.
bool PixelBox(const PageRaster& raster, double left, double top, double right, double bottom, PixelRect& out)
{
    auto px = [&](double v, std::uint32_t limit) {
        const double p = std::round(v * raster.pixelsPerUnit);
        return std::uint32_t(std::clamp(std::isfinite(p) ? p : 0.0, 0.0, double(limit)));
    };
    const std::uint32_t x0 = px(left, raster.width), x1 = px(right, raster.width);
    const std::uint32_t y0 = px(top, raster.height), y1 = px(bottom, raster.height);
    if (x1 <= x0 || y1 <= y0) return false;
    out = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

ByteBuffer EncodeCut(const PageRaster& raster, const PixelRect& r, std::uint8_t quality)
{
    const std::uint8_t* start = raster.pixels.get() + std::size_t(r.top) * raster.rowBytes + std::size_t(r.left) * 3;
    return ToJPEGRGB(start, r.width, raster.rowBytes, r.height, quality);
}

}  // namespace

void PDF2Document::PicturePage(Page& page, const PageStatistics* statistics, Token*& firstItem, bool headerGroups)
{
    pictureFlags.backgroundPicture = false;
    pagePicture = ByteBuffer();
    pictureInHeader = false;
    pictureRegions.clear();
    zOrder = -10000;
    pageStatistics = statistics ? *statistics : PageStatistics();
    PageStatistics& s = pageStatistics;
    s.rasterNeeded = false;
    vectorShapesOn = options.WriteVectorGraphics;
    // The choice between shapes and a picture.
    if (odfOutput) {
        pictureFlags.backgroundPicture = true;
        vectorShapesOn = false;
    } else if (options.AutoPagePicture) {
        const bool keep = !statistics || PageKeepsVectorShapes(s, options.RotatedTextAsPicture);
        pictureFlags.backgroundPicture = !keep;
        vectorShapesOn = keep;
    } else {
        pictureFlags.backgroundPicture = options.PagePictureDefault;
        // The picture stands for the shapes.
        if (pictureFlags.backgroundPicture) vectorShapesOn = false;
    }
    pictureFlags.separatePictures = options.SeparatePictures && mediaImageCount <= 32000;
    if (vectorShapesOn) s.patternRaster = false;
    const bool inlineRegions = PicturesByParagraph() && exactLayout && !odfOutput;
    if (inlineRegions) {
        if (!pictureFlags.backgroundPicture) MergeLeadingObjectTokens(firstItem);
        if (pictureFlags.separatePictures)
            std::stable_sort(s.pictureRegions.begin(), s.pictureRegions.end(),
                             [](const PictureRegion& a, const PictureRegion& b) {
                                 return a.top != b.top ? a.top < b.top : a.left < b.left;
                             });
    }
    s.contentRight = std::min(s.contentRight, pageWidth);
    s.contentBottom = std::min(s.contentBottom, pageHeight);
    s.textRasterNeeded = false;
    // A page drawn without statistics keeps its picture items.
    if (!statistics) {
        pictureFlags.backgroundPicture = false;
        return;
    }

    if (odfOutput) {
        MakeODFPagePicture(page);
        return;
    }
    // Whether a picture would show anything: paths the shapes leave to it,
    // or what it shows for a background picture. A page of text alone
    // needs none.
    const bool inexpressible = s.inexpressibleGraphics && !vectorShapesOn;
    const bool needed = (s.pathElements > 0 && !vectorShapesOn) || s.rasterNeeded ||
                        (pictureFlags.backgroundPicture && (s.imagesDrawn > 0 || s.wholePagePicture)) || inexpressible;
    if (!needed || !(pictureFlags.backgroundPicture || !vectorShapesOn || s.rasterNeeded)) return;
    auto* pdfPage = dynamic_cast<PDF::Page*>(&page);
    if (!pdfPage) return;

    // The page's graphics without its text; without a background picture
    // the images are picture items of their own and stay out of it.
    PagePictureSettings settings;
    settings.resolution = std::max(1, options.GetImageResolution());
    settings.quality = std::uint8_t(std::clamp(int(options.GetJPEGQuality()), 1, 100));
    bool wholeCut = false;  // the picture is the whole raster, whatever the content box
    std::vector<std::wstring> notes;
    auto failed = [&](const std::wstring& text) {
        pagePicture = ByteBuffer();
        pictureRegions.clear();
        if (pictureFlags.backgroundPicture) {
            // The page keeps its shapes and picture items.
            pictureFlags.backgroundPicture = false;
            vectorShapesOn = options.AutoPagePicture || options.WriteVectorGraphics;
            Warn(L"the page's picture could not be made; its shapes and pictures are written instead: " + text);
        } else {
            Warn(L"the picture of the page's graphics could not be made; they are left out: " + text);
        }
    };
    try {
        const PageRaster raster = PageBackgroundRaster(*pdfPage, settings, pictureFlags.backgroundPicture, notes);
        if (s.wholePagePicture) {
            pagePicture = ToJPEGRGB(raster.pixels.get(), raster.width, raster.rowBytes, raster.height, settings.quality);
        } else if (pictureFlags.separatePictures) {
            pictureRegions = s.pictureRegions;
            for (PictureRegion& r : s.pictureRegions) r.picture = ByteBuffer();
            for (PictureRegion& r : pictureRegions) {
                // Without a background picture the images are written as
                // themselves.
                if (r.source != 0 && !pictureFlags.backgroundPicture) continue;
                r.left = std::max(r.left, 0.0), r.top = std::max(r.top, 0.0);
                r.right = std::min(r.right, pageWidth), r.bottom = std::min(r.bottom, pageHeight);
                PixelRect cut;
                if (!(r.right > r.left) || !(r.bottom > r.top) || !PixelBox(raster, r.left, r.top, r.right, r.bottom, cut))
                    continue;
                r.picture = EncodeCut(raster, cut, settings.quality);
            }
        } else {
            PixelRect cut{0, 0, raster.width, raster.height};
            if (s.HasContentBox() &&
                (s.contentLeft > 0 || s.contentTop > 0 || pageWidth > s.contentRight + 1 ||
                 pageHeight > s.contentBottom + 1) &&
                !PixelBox(raster, s.contentLeft, s.contentTop, s.contentRight, s.contentBottom, cut)) {
                // Content thinner than a pixel: the whole page's picture,
                // placed over the whole page.
                cut = {0, 0, raster.width, raster.height};
                wholeCut = true;
            }
            pagePicture = EncodeCut(raster, cut, settings.quality);
        }
    } catch (const Bast::Errors& e) {
        const std::string code = e.LastCode();
        if (code == "Bast::aborted" || code == "Morx::aborted") throw;
        failed(e.ToString(true));
    } catch (const std::bad_alloc&) {
        failed(L"not enough memory");
    }
    for (const std::wstring& n : notes) Warn(n);

    // Where the pictures go.
    if (s.wholePagePicture || s.textRasterNeeded || !s.HasContentBox() || wholeCut) {
        pagePictureBox = {0, 0, std::trunc(pageWidth), std::trunc(pageHeight)};
    } else {
        pagePictureBox = {s.contentLeft, s.contentTop, std::min(s.contentRight, pageWidth),
                          std::min(s.contentBottom, pageHeight)};
    }
    // In RTF the picture waits only for a group that will be written: one
    // of the bands has an extent.
    const bool bandPictures = options.HeaderFooterPictures && headerGroups &&
                              (wordML || GetHeaderExtent() > 0 || GetFooterExtent() > 0);
    pictureInHeader = pagePicture.Data() && bandPictures;
    if (bandPictures) {
        auto whole = [](double v) { return int(std::clamp(std::trunc(v), -1e9, 1e9)); };
        for (PictureRegion& r : pictureRegions)
            if (r.picture.Data() && !r.inHeaderFooter &&
                (IsInHeaderZone(whole(r.top)) || IsInFooterZone(whole(r.bottom))))
                r.inHeaderFooter = true;
    }
}

void PDF2Document::PlacePagePicture()
{
    if (pagePicture.Data() && !pictureInHeader) {
        WritePagePicture(pagePicture, pagePictureBox[0], pagePictureBox[1], pagePictureBox[2], pagePictureBox[3],
                         zOrder, false);
        pagePicture = ByteBuffer();
    }
    // Between the paragraphs, when they go there.
    const bool inlineRegions = PicturesByParagraph() && exactLayout && !odfOutput;
    for (PictureRegion& r : pictureRegions) {
        if (!r.picture.Data() || r.written || r.inHeaderFooter || inlineRegions) continue;
        WritePagePicture(r.picture, r.left, r.top, r.right, r.bottom, r.zOrder, false);
        r.picture = ByteBuffer();
        r.written = true;
    }
}

void PDF2Document::WritePagePicture(const ByteBuffer& jpeg, double left, double top, double right, double bottom,
                                    int z, bool byParagraph, int base)
{
    if (!jpeg.Data()) return;
    ++pictureSerial;
    if (wordML) {
        WriteMediaImage(jpeg);
        if (!byParagraph) {
            WriteMSWordPicture(Twips(left), std::max(1, Twips(top)), Twips(right), Twips(bottom), z, false);
            return;
        }
        // By the paragraph just written, as the shapes in flow stand.
        TextOut waiting = std::move(wmlPendingDrawings);
        wmlPendingDrawings = TextOut();
        WriteMSWordPicture(Twips(left), std::max(1, Twips(top)) - base, Twips(right), Twips(bottom) - base, z, true);
        TextOut run = std::move(wmlPendingDrawings);
        wmlPendingDrawings = std::move(waiting);
        InsertPendingDrawings(run);
        return;
    }
    WriteRTFPictureShape(jpeg, Twips(left), Twips(top) - base, Twips(right), Twips(bottom) - base, z, byParagraph, true);
}

std::vector<PDF2Document::BandPicture> PDF2Document::TakeBandPagePictures(int band)
{
    std::vector<BandPicture> pictures;
    // The header takes it; without a header group the footer does.
    if (pictureInHeader && pagePicture.Data()) {
        pictures.push_back({std::move(pagePicture), pagePictureBox[0], pagePictureBox[1], pagePictureBox[2],
                            pagePictureBox[3], zOrder});
        pagePicture = ByteBuffer();
        pictureInHeader = false;
        ++pictureSerial;
    }
    auto whole = [](double v) { return int(std::clamp(std::trunc(v), -1e9, 1e9)); };
    for (PictureRegion& r : pictureRegions) {
        if (!r.picture.Data() || r.written || !r.inHeaderFooter) continue;
        const bool inBand = band == 1 ? IsInHeaderZone(whole(r.top)) : !IsInHeaderZone(whole(r.top));
        if (!inBand) continue;
        pictures.push_back({std::move(r.picture), r.left, r.top, r.right, r.bottom, r.zOrder});
        r.picture = ByteBuffer();
        r.written = true;
        ++pictureSerial;
    }
    return pictures;
}

void PDF2Document::WriteInlinePictureRegions(const Token* from)
{
    if (!PicturesByParagraph() || !exactLayout || !pictureFlags.separatePictures || pictureRegions.empty() || odfOutput) return;
    const Token* nextText = from;
    while (nextText && !(nextText->use && nextText->type == textToken)) nextText = nextText->next;
    const int base = int(std::trunc(20 * marginTop + yOffset)) + previousY;
    for (PictureRegion& r : pictureRegions) {
        if (!r.picture.Data() || r.written || r.inHeaderFooter) continue;
        if (nextText && !(PictureItemTop(nextText) > r.top)) continue;
        WritePagePicture(r.picture, r.left, r.top, r.right, r.bottom, r.zOrder, true, base);
        r.picture = ByteBuffer();
        r.written = true;
    }
}

void PDF2Document::MergeLeadingObjectTokens(Token*& head)
{
    Token* first = head;
    while (first && IsObjectItem(first)) first = first->next;
    if (!first) return;
    Token* q = head;
    // Each leading item walks the chain from its first text item: a page of
    // very many pictures and lines would take for ever, so the walks share
    // a budget, and the items left when it is spent keep their place.
    std::size_t budget = kMergeSteps;
    while (q && q != first && IsObjectItem(q)) {
        Token* following = q->next;
        // The first item below q's top, passing over the later segments of
        // column groups.
        Token* p = first;
        Token* last = nullptr;
        while (p && (!(PictureItemTop(p) > PictureItemTop(q)) || (p->colParRegion > 0 && p->colParMarker != 1))) {
            last = p;
            p = p->next;
            if (--budget == 0) return;
        }
        if (q->next != p) {
            // The order from before the first move, for RestoreTokenOrder.
            if (!tokenOrderSaved) {
                savedTokenOrder.clear();
                for (Token* t = head; t; t = t->next) savedTokenOrder.emplace_back(t, t->next);
                tokenOrderSaved = true;
            }
            if (q == head) head = q->next;
            // Unlink q.
            if (q->previous) q->previous->next = q->next;
            if (q->next) q->next->previous = q->previous;
            // Link it in before p (at the end without one).
            Token* before = p ? p->previous : last;
            q->previous = before;
            q->next = p;
            if (before) before->next = q;
            if (p) p->previous = q;
            if (p == first) first = q;
        }
        q = following;
    }
}

void PDF2Document::RestoreTokenOrder()
{
    if (!tokenOrderSaved) return;
    for (const auto& [token, next] : savedTokenOrder) token->next = next;
    savedTokenOrder.clear();
    tokenOrderSaved = false;
}

void PDF2Document::MakeODFPagePicture(Page& page)
{
    const PageStatistics& s = pageStatistics;
    if (!(s.imagesDrawn > 0 || s.pathElements > 0 || s.rotatedTextRuns > 0 || s.inexpressibleGraphics)) {
        // Nothing for a picture to show: the page's picture items stay.
        pictureFlags.backgroundPicture = false;
        return;
    }
    auto* pdfPage = dynamic_cast<PDF::Page*>(&page);
    if (!pdfPage) {
        pictureFlags.backgroundPicture = false;
        return;
    }
    PagePictureSettings settings;
    settings.resolution = std::max(1, options.GetImageResolution());
    std::vector<std::wstring> notes;
    // The graphic style places the frame from the page's corner: the
    // picture is the whole page.
    const int width = int(std::trunc(pageWidth)), height = int(std::trunc(pageHeight));
    try {
        const PageRaster raster = PageBackgroundRaster(*pdfPage, settings, true, notes);
        // A folder of this picture's own, removed with what it holds.
        const std::unique_ptr<Bast::TempDirHandle, void (*)(Bast::TempDirHandle*)> folder(
            Bast::TempDirHandle::Create(L"", L"", 0, 0), [](Bast::TempDirHandle* d) {
                if (d) d->Release();
            });
        const std::wstring path = folder->GetFilePath(L"bgr", L"png");
        FileAutoRemove remove;
        // A page of drawn graphics without images is mostly flat ground.
        ToPNGFile(pngRGB, raster.pixels.get(), nullptr, raster.height, raster.width, raster.rowBytes, path, false,
                  s.imagesDrawn == 0);
        remove.Attach(path);
        ++odfPictureCount;
        const std::string p = std::to_string(odfPictureCount);
        const std::string name = "Pictures/" + p + ".png";
        package.OpenFile(name, ArchiveZip::stored);
        package.WriteToFile(path);
        package.CloseFile();
        packageEntries.push_back(name);
        // Behind the page's other frames.
        odfPictureFrames = "<draw:frame draw:style-name=\"gr1\" draw:name=\"graphics" + p +
                           "\" text:anchor-type=\"paragraph\" svg:width=\"" + std::to_string(width) +
                           "pt\" svg:height=\"" + std::to_string(height) +
                           "pt\" svg:x=\"0.0pt\" svg:y=\"0.0pt\" draw:z-index=\"0\"><draw:image xlink:href=\"" + name +
                           "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\" /></draw:frame>" +
                           odfPictureFrames;
    } catch (const Bast::Errors& e) {
        const std::string code = e.LastCode();
        if (code == "Bast::aborted" || code == "Morx::aborted") throw;
        Warn(L"the page's picture could not be made; its pictures are written instead: " + e.ToString(true));
        pictureFlags.backgroundPicture = false;
    } catch (const std::bad_alloc&) {
        Warn(L"the page's picture is too large for the memory; its pictures are written instead");
        pictureFlags.backgroundPicture = false;
    }
    for (const std::wstring& n : notes) Warn(n);
}

}  // namespace Corvane::Morx

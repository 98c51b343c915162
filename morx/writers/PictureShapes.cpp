// The page's pictures in RTF: each picture item becomes a picture frame
// shape holding JPEG data in hexadecimal, placed where it stood on the
// page. A picture that cannot be made is left out with a warning; the
// page's text is written all the same.

#include <algorithm>
#include <cmath>
#include <optional>

#include "bast/Error.h"
#include "morx/Image.h"
#include "morx/Options.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/layout/Tokens.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Page.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/ImageConversion.h"

namespace Corvane::Morx {

namespace {

constexpr int kPictureMaxTwips = 31680;
// Colour bitmaps of the conversion's colour formats.
constexpr int kPictureRGBModel = 2;

int PictureTwips(double points)
{
    return std::clamp(PointsToTwips(std::isfinite(points) ? points : 0.0), 0, kPictureMaxTwips);
}

// Lengths of a picture frame in points, on the page and never negative.
double FramePoints(double points, double page)
{
    return std::isfinite(points) ? std::clamp(points, 0.0, std::max(0.0, page)) : 0.0;
}

}  // namespace

void PDF2Document::WriteODFPictureFrame(const ByteBuffer& jpeg, double left, double top, double right, double bottom,
                                        int z)
{
    if (!jpeg.Data()) return;
    const double x0 = FramePoints(left, pageWidth), y0 = FramePoints(top, pageHeight);
    const double x1 = FramePoints(right, pageWidth), y1 = FramePoints(bottom, pageHeight);
    ++odfPictureCount;
    const std::string name = "Pictures/picture" + std::to_string(odfPictureCount) + ".jpg";
    package.OpenFile(name, ArchiveZip::stored);
    package.WriteToFile(jpeg.Data(), unsigned(jpeg.Length()));
    package.CloseFile();
    packageEntries.push_back(name);
    odfPictureFrames += "<draw:frame draw:style-name=\"gr1\" draw:name=\"Picture" + std::to_string(odfPictureCount) +
                        "\" text:anchor-type=\"paragraph\" svg:x=\"" + Fixed(x0, 2) + "pt\" svg:y=\"" + Fixed(y0, 2) +
                        "pt\" svg:width=\"" + Fixed(std::max(0.01, x1 - x0), 2) + "pt\" svg:height=\"" +
                        Fixed(std::max(0.01, y1 - y0), 2) + "pt\" draw:z-index=\"" + std::to_string(std::max(0, z)) +
                        "\"><draw:image xlink:href=\"" + EscapeXML(name) +
                        "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\" /></draw:frame>";
}

void PDF2Document::PlaceODFPictureFrames(long long pageStart)
{
    if (odfPictureFrames.empty()) return;
    // The page's first paragraph carries the page's master page, so frames
    // anchored there stand on this page.
    const std::string head = "<text:p text:style-name=\"P" + std::to_string(pageNumber) + "_1\">";
    const std::size_t from = std::size_t(std::clamp(pageStart, 0LL, odfBody.Position()));
    std::size_t at = odfBody.text.find(head, from);
    if (at == std::string::npos) {
        // A page without a paragraph of its own: one for the pictures.
        WriteODFParagraphStyle("");
        WriteODFParagraph(odfPictureFrames);
        odfPictureFrames.clear();
        return;
    }
    odfBody.InsertAt(static_cast<long long>(at + head.size()), odfPictureFrames);
    odfPictureFrames.clear();
}

void PDF2Document::WriteRTFPictureShape(const ByteBuffer& picture, int left, int top, int right, int bottom, int zord,
                                        bool byParagraph, bool belowText)
{
    if (!picture.Data()) return;
    TextOut& out = GetRTFBodyStream();
    const char* placement = belowText ? (byParagraph ? "\\shpbxpage\\shpbypara\\shpwr3\\shpfblwtxt1\\shpz"
                                                     : "\\shpbxpage\\shpbypage\\shpwr3\\shpfblwtxt1\\shpz")
                                      : (byParagraph ? "\\shpwr3\\shpfblwtxt0\\shpbxpage\\shpbypara\\shpz"
                                                     : "\\shpwr3\\shpfblwtxt0\\shpbxpage\\shpbypage\\shpz");
    out << "{\\shp" << "\n{\\*\\shpinst\\shpleft" << left << "\\shptop" << top << "\\shpright" << right
        << "\\shpbottom" << bottom << placement
        << zord << "\\shplid" << pictureSerial << "\n{\\sp{\\sn shapeType}{\\sv 75}}"
        << "\n{\\sp{\\sn fBehindDocument}{\\sv 1}}" << "\n{\\sp{\\sn pib}{\\sv {\\pict\\jpegblip\n";
    HexadecimalEncoding(picture, out);
    out << "}}}}}\n";
}

ByteBuffer PDF2Document::PictureJPEG(Token* item, bool& missingWarned)
{
    const BitmapToken& bitmap = item->AsBitmap();
    if (!bitmap.image) {
        if (!missingWarned) Warn(L"a picture without image data is left out");
        missingWarned = true;
        return {};
    }
    const std::uint64_t pixels = std::uint64_t(bitmap.image->width) * bitmap.image->height;
    if (pixels > kMaxImagePixels) {
        Warn(L"a picture of " + Bast::ToWStr(bitmap.image->width) + L" x " + Bast::ToWStr(bitmap.image->height) +
             L" pixels is too large and is left out");
        return {};
    }
    const double limit = std::max(1, options.GetImageResolution()) / 72.0;
    ByteBuffer jpeg;
    try {
        std::shared_ptr<ImageConverter> converted;
        {
            // The samples come from the document, which the worker drawing
            // the next pages reads at the same time under its lock.
            std::optional<PDF::DocumentLock> lock;
            if (auto* pdfPage = dynamic_cast<PDF::Page*>(convertingPage)) lock.emplace(pdfPage->GetPDFDocument().LockPDF());
            converted = bitmap.GetImage(options.DownsampleImages, &limit, kPictureRGBModel);
        }
        if (converted) {
            std::vector<std::wstring> notes;
            jpeg = converted->EncodeJPEG(options.GetJPEGQuality(), &notes);
            for (const std::wstring& note : notes) Warn(note);
        }
    } catch (const Bast::Errors& e) {
        Warn(L"a picture could not be converted and is left out: " + e.ToString(true));
        return {};
    } catch (const std::bad_alloc&) {
        Warn(L"a picture is too large for the memory and is left out");
        return {};
    }
    if (!jpeg.Data()) {
        if (!missingWarned) Warn(L"a picture without image data is left out");
        missingWarned = true;
    }
    return jpeg;
}

bool PDF2Document::PicturesByParagraph() const
{
    return options.InlinePictures || options.AnchorImagesToParagraphs;
}

bool PDF2Document::ShapesByParagraph() const
{
    return options.WriterFlagP || options.AnchorImagesToParagraphs;
}

namespace {

int BandExtent(bool detected, double size, double lineSpacing)
{
    if (!detected || !(size > 0)) return 0;
    const double extent = std::trunc(lineSpacing + size);
    // A page is at most a few thousand points: anything beyond is no band.
    return std::isfinite(extent) ? int(std::clamp(extent, -1e6, 1e6)) : 0;
}

}  // namespace

int PDF2Document::GetHeaderExtent() const
{
    return BandExtent(options.WriteHeader, headerSize, options.HeaderLineSpacing);
}

int PDF2Document::GetFooterExtent() const
{
    return BandExtent(options.WriteFooter, footerSize, options.HeaderLineSpacing);
}

bool PDF2Document::IsInHeaderZone(int y) const
{
    if (!(options.AlwaysUseHeaderFooterBands || (pageContent && pageContent->headerFound))) return false;
    const int h = GetHeaderExtent();
    return h > 0 && y < h;
}

bool PDF2Document::IsInFooterZone(int y) const
{
    if (!(options.AlwaysUseHeaderFooterBands || (pageContent && pageContent->footerFound))) return false;
    const int f = GetFooterExtent();
    return f > 0 && y > pageHeight - f;
}

void PDF2Document::MarkBandPictures(Token* firstItem)
{
    // The ODF package places its pages' bands as laid out too.
    if (!exactLayout && !odfOutput) return;
    auto whole = [](double v) { return std::isfinite(v) ? int(std::clamp(std::trunc(v), -1e9, 1e9)) : 0; };
    for (Token* t = firstItem; t; t = t->next) {
        if (!t->use || t->type != bitmapToken || !t->AsBitmap().image) continue;
        if (IsInHeaderZone(whole(std::min(t->y1, t->y2))))
            t->headerFooter = 1;
        else if (IsInFooterZone(whole(std::max(t->y1, t->y2))))
            t->headerFooter = 2;
    }
}

std::vector<PDF2Document::BandPicture> PDF2Document::BandPictures(Token* firstItem, int band)
{
    std::vector<BandPicture> pictures;
    // The page's picture holds them.
    if (pictureFlags.backgroundPicture) return pictures;
    bool missingWarned = false;
    for (Token* t = firstItem; t; t = t->next) {
        if (!t->use || t->type != bitmapToken || t->headerFooter != band) continue;
        ByteBuffer jpeg = PictureJPEG(t, missingWarned);
        if (!jpeg.Data()) continue;
        ++pictureSerial;
        pictures.push_back({jpeg, FramePoints(t->x1, pageWidth), FramePoints(std::min(t->y1, t->y2), pageHeight),
                            FramePoints(std::max(t->x2, t->rightEdge), pageWidth),
                            FramePoints(std::max(t->y1, t->y2), pageHeight), t->drawOrder, t});
    }
    return pictures;
}

void PDF2Document::WritePictureItems(Token* firstItem, PagePictures& state)
{
    for (Token* item = firstItem; item; item = item->next) {
        // Pictures of the header and footer bands are written there.
        if (!item->use || item->type != bitmapToken || item->headerFooter != 0) continue;
        if (state.written.count(item)) continue;
        WritePicture(item, state);
    }
}

void PDF2Document::WritePicture(Token* item, PagePictures& state, bool inLoop)
{
    state.written.insert(item);
    const ByteBuffer jpeg = PictureJPEG(item, state.missingWarned);
    if (!jpeg.Data()) return;
    const double top = std::min(item->y1, item->y2), bottom = std::max(item->y1, item->y2);
    const double right = std::max(item->x2, item->rightEdge);
    ++pictureSerial;
    if (odfOutput) {
        WriteODFPictureFrame(jpeg, item->x1, top, right, bottom, item->drawOrder);
        return;
    }
    if (pptOutput) {
        WritePPTPicture(jpeg, item->x1, top, right, bottom);
        return;
    }
    // By the paragraph, its place counted from the paragraph's top.
    const bool byParagraph = inLoop && PicturesByParagraph() && exactLayout && item->headerFooter == 0;
    const int base = byParagraph ? int(std::trunc(sectionTop * 20 + yOffset)) + previousY : 0;
    const int L = PictureTwips(item->x1), T = std::max(1, PictureTwips(top)) - base;
    const int R = PictureTwips(right), B = PictureTwips(bottom) - base;
    // The word-processing runs by the paragraph go into the paragraph just
    // written, as the shapes in flow do.
    TextOut waiting;
    if (wordML && byParagraph) std::swap(waiting, wmlPendingDrawings);
    const auto placeRun = [&] {
        if (!(wordML && byParagraph)) return;
        TextOut run;
        std::swap(run, wmlPendingDrawings);
        std::swap(wmlPendingDrawings, waiting);
        InsertPendingDrawings(run);
    };
    if (WriteClippedPicture(*item, jpeg, L, T, R, B, state.clipSets, byParagraph)) {
        placeRun();
        return;
    }
    if (wordML) {
        WriteMediaImage(jpeg);
        WriteMSWordPicture(L, T, R, B, item->drawOrder, byParagraph);
        placeRun();
        return;
    }
    WriteRTFPictureShape(jpeg, L, byParagraph ? T : PictureTwips(top), R, B, item->drawOrder, byParagraph, true);
}

void PDF2Document::WriteLoopPicture(Token* item, bool zonedHeaderFooter, PagePictures& state)
{
    // The shapes drawn before the picture come first, so that the body
    // keeps the page's drawing order.
    if (shapesInFlow && !shapes.IsEnd()) {
        if (zonedHeaderFooter) {
            TextOut runs;
            WriteShapes(shapes, item->drawOrder, -1, wordML, runs, pictureFlags.backgroundPicture, 0, item);
            InsertPendingDrawings(runs);
        } else {
            const double bottom = std::max(item->y1, item->y2) + 5.0;
            WriteShapesAbove(PointsToTwips(std::isfinite(bottom) ? std::clamp(bottom, -1e6, 1e6) : 0.0), item);
        }
    }
    // A picture of the header or footer band stands in its group.
    if (item->headerFooter != 0) return;
    WritePicture(item, state, true);
}

}  // namespace Corvane::Morx

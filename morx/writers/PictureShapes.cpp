// The page's pictures in RTF: each picture item becomes a picture frame
// shape holding JPEG data in hexadecimal, placed where it stood on the
// page. A picture that cannot be made is left out with a warning; the
// page's text is written all the same.

#include <algorithm>
#include <cmath>

#include "bast/Error.h"
#include "morx/Image.h"
#include "morx/Options.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokens.h"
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

}  // namespace

void PDF2Document::WriteRTFPictureShape(const ByteBuffer& picture, int left, int top, int right, int bottom, int zord,
                                        bool byParagraph)
{
    if (!picture.Data()) return;
    TextOut& out = GetRTFBodyStream();
    out << "{\\shp" << "\n{\\*\\shpinst\\shpleft" << left << "\\shptop" << top << "\\shpright" << right
        << "\\shpbottom" << bottom
        << (byParagraph ? "\\shpwr3\\shpfblwtxt0\\shpbxpage\\shpbypara\\shpz"
                        : "\\shpwr3\\shpfblwtxt0\\shpbxpage\\shpbypage\\shpz")
        << zord << "\\shplid" << pictureSerial << "\n{\\sp{\\sn shapeType}{\\sv 75}}"
        << "\n{\\sp{\\sn fBehindDocument}{\\sv 1}}" << "\n{\\sp{\\sn pib}{\\sv {\\pict\\jpegblip\n";
    HexadecimalEncoding(picture, out);
    out << "}}}}}\n";
}

void PDF2Document::WritePictureItems(Token* firstItem)
{
    bool missingWarned = false;
    const double limit = std::max(1, options.GetImageResolution()) / 72.0;
    for (Token* item = firstItem; item; item = item->next) {
        if (!item->use || item->type != bitmapToken) continue;
        const BitmapToken& bitmap = item->AsBitmap();
        if (!bitmap.image) {
            if (!missingWarned) Warn(L"a picture without image data is left out");
            missingWarned = true;
            continue;
        }
        const std::uint64_t pixels = std::uint64_t(bitmap.image->width) * bitmap.image->height;
        if (pixels > kMaxImagePixels) {
            Warn(L"a picture of " + Bast::ToWStr(bitmap.image->width) + L" x " + Bast::ToWStr(bitmap.image->height) +
                 L" pixels is too large and is left out");
            continue;
        }
        ByteBuffer jpeg;
        try {
            const std::shared_ptr<ImageConverter> converted = bitmap.GetImage(true, &limit, kPictureRGBModel);
            if (converted) {
                std::vector<std::wstring> notes;
                jpeg = converted->EncodeJPEG(options.GetJPEGQuality(), &notes);
                for (const std::wstring& note : notes) Warn(note);
            }
        } catch (const Bast::Errors& e) {
            Warn(L"a picture could not be converted and is left out: " + e.ToString(true));
            continue;
        } catch (const std::bad_alloc&) {
            Warn(L"a picture is too large for the memory and is left out");
            continue;
        }
        if (!jpeg.Data()) {
            if (!missingWarned) Warn(L"a picture without image data is left out");
            missingWarned = true;
            continue;
        }
        const double top = std::min(item->y1, item->y2), bottom = std::max(item->y1, item->y2);
        const double right = std::max(item->x2, item->rightEdge);
        ++pictureSerial;
        if (wordML) {
            WriteMediaImage(jpeg);
            WriteMSWordPicture(PictureTwips(item->x1), std::max(1, PictureTwips(top)), PictureTwips(right),
                               PictureTwips(bottom), item->drawOrder, false);
            continue;
        }
        WriteRTFPictureShape(jpeg, PictureTwips(item->x1), PictureTwips(top), PictureTwips(right),
                             PictureTwips(bottom), item->drawOrder, false);
    }
}

}  // namespace Corvane::Morx

// PdfDocument: images and installed fonts brought into the document for new
// content.
#include <QDebug>
#include <QImage>

#include <algorithm>
#include <span>
#include <vector>

#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/WrapperFailures.h"
#include "varn/dal/Document.h"
#include "varn/dal/Font.h"
#include "varn/dal/Image.h"

namespace Corvane::Qira {

namespace {

// Colour kinds of the library's images.
constexpr std::int32_t kResourcesGrayKind = 2;
constexpr std::int32_t kResourcesRgbKind = 3;

// What one AddImage call of the library gets.
struct ResourcesImageData {
    std::uint32_t width = 0, stride = 0, height = 0;
    // The defaults describe 8-bit RGB; the alpha branch and the final branch of
    // ResourcesDescribeImage rely on them and set neither kind nor bits.
    std::int32_t kind = kResourcesRgbKind;
    std::uint32_t bits = 8;
    QImage keep;  // the image whose bits are handed on
    // Samples rewritten here rather than taken from the image. When this is not empty it wins over
    // keep in Samples().
    std::vector<std::uint8_t> own;
    // One alpha byte per pixel, without row padding. Empty means the image has no alpha, which is
    // how AddImage picks its call.
    std::vector<std::uint8_t> mask;

    // The span points into this object's own storage, so the object must outlive the library call
    // that reads it.
    std::span<const std::uint8_t> Samples() const
    {
        if (!own.empty()) return {own.data(), own.size()};
        return {keep.constBits(), std::size_t(keep.sizeInBytes())};
    }
};

// Picks the cheapest form the library can take: one-bit and 8-bit grey images go over with their
// own bits, an image with alpha is split into colour and mask, and the rest becomes RGB888. A mono
// image with fewer than two colours, or with its bits in the other order, falls through to the
// later branches.
ResourcesImageData ResourcesDescribeImage(const QImage& image)
{
    ResourcesImageData d;
    d.width = std::uint32_t(image.width());
    d.height = std::uint32_t(image.height());
    const QImage::Format format = image.format();
    if (format == QImage::Format_Mono && image.colorCount() >= 2) {
        // The library reads bit 0 as black: a table whose colour 0 is the
        // lighter one needs the bits turned over.
        d.kind = kResourcesGrayKind;
        d.bits = 1;
        d.keep = image;
        d.stride = std::uint32_t(image.bytesPerLine());
        // With colour 0 white and colour 1 black the greys are 255 and 0, so a byte 0xF0 is handed
        // on as 0x0F. Row padding is turned over too, which keeps the stride as it was.
        if (qGray(image.color(0)) > qGray(image.color(1))) {
            const uchar* from = image.constBits();
            d.own.assign(from, from + image.sizeInBytes());
            for (std::uint8_t& b : d.own) b = std::uint8_t(~b);
        }
        return d;
    }
    if (format == QImage::Format_Grayscale8) {
        d.kind = kResourcesGrayKind;
        d.keep = image;
        d.stride = std::uint32_t(image.bytesPerLine());
        return d;
    }
    if (image.hasAlphaChannel()) {
        // ARGB32 holds colours not multiplied by alpha, so the colour samples and the mask can be
        // stored apart without darkening the picture.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        const std::size_t w = d.width, h = d.height;
        d.own.resize(w * h * 3);
        d.mask.resize(w * h);
        for (std::size_t y = 0; y < h; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(int(y)));
            std::uint8_t* colour = d.own.data() + y * w * 3;
            std::uint8_t* alpha = d.mask.data() + y * w;
            for (std::size_t x = 0; x < w; ++x) {
                colour[3 * x] = std::uint8_t(qRed(row[x]));
                colour[3 * x + 1] = std::uint8_t(qGreen(row[x]));
                colour[3 * x + 2] = std::uint8_t(qBlue(row[x]));
                alpha[x] = std::uint8_t(qAlpha(row[x]));
            }
        }
        // The rows were packed without padding: a width of 5 gives 15 here, while Qt pads an
        // RGB888 row of that width to 16. That is why the other branches ask bytesPerLine().
        d.stride = std::uint32_t(w * 3);
        return d;
    }
    d.keep = format == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
    d.stride = std::uint32_t(d.keep.bytesPerLine());
    return d;
}

}  // namespace

std::shared_ptr<PdfImage> PdfDocument::AddImage(const QImage& image, Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::AddImage";
    if (errors != nullptr) errors->clear();
    return QIRA_RETHROW(fn, errors, [&] {
        const int format = static_cast<int>(image.format());
        if (image.isNull()) {
            LogMessage(LOG_AT(fn), QStringLiteral("Cannot open image. Unsuported image format or compression. Format:") +
                                       QLatin1Char(' ') + IntToQString(format));
            CORVANE_THROW(ERR_UNKNOWN, fn, Bast::ToWStr(format));
        }
        // The product is taken in 64 bits, since 50000 by 50000 is 2500000000 and would overflow
        // an int.
        if (image.width() > kMaxImageSide || image.height() > kMaxImageSide ||
            qint64(image.width()) * image.height() > kMaxImagePixels)
            CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(image.width()), Bast::ToWStr(image.height()));
        // Converting the pixels can take long, so it is done before the lock is taken.
        const ResourcesImageData d = ResourcesDescribeImage(image);
        auto lock = Lock();
        std::shared_ptr<Varn::DAL::Image> added;
        if (d.mask.empty())
            added = native->AddImage(d.width, d.stride, d.height, d.kind, d.bits, d.Samples());
        else
            added = native->AddImage(d.width, d.stride, d.height, d.kind, d.bits, d.Samples(), d.width, d.width,
                                     d.height, 8, {d.mask.data(), d.mask.size()});
        return std::make_shared<PdfImage>(std::move(added));
    });
}

void PdfDocument::GetSystemFonts(QMap<QString, PdfFont::Ptr>& fonts, Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::GetSystemFonts";
    QIRA_RETHROW(fn, errors, [&] {
        std::vector<Varn::DAL::SystemFont> installed;
        {
            auto lock = Lock();
            native->GetSystemFonts(installed);
        }
        // The wrappers are built after the lock is released. Fonts already in the map stay, and of
        // two with the same name the later one replaces the earlier. The key must be made before
        // the name is moved out.
        for (Varn::DAL::SystemFont& f : installed) {
            const QString key = QString::fromStdString(f.name);
            fonts.insert(key, std::make_shared<PdfSysFont>(std::move(f.name), std::move(f.path)));
        }
    });
}

void PdfDocument::AddSystemFont(const std::string& faceName, const std::wstring& identification, QString& name,
                                PdfFont::Ptr& font, bool& isNew, Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::AddSystemFont";
    (void)faceName;
    name.clear();
    isNew = true;
    QIRA_RETHROW(fn, errors, [&] {
        auto lock = Lock();
        std::vector<std::shared_ptr<Varn::DAL::Font>> present;
        // The list must be taken before the font is added: afterwards it could contain the new
        // font itself, and isNew would come out false.
        native->GetDocumentFonts(present);
        std::shared_ptr<Varn::DAL::Font> added = native->AddSystemFont(identification, true);
        if (!added) CORVANE_THROW(ERR_NOT_FOUND, fn, identification);
        // The library hands out a new object per call: the font dictionary
        // tells whether the document had it already.
        isNew = std::none_of(present.begin(), present.end(), [&](const std::shared_ptr<Varn::DAL::Font>& f) {
            return f == added || (f && f->GetFont() && added->GetFont() && f->GetFont() == added->GetFont());
        });
        auto docFont = std::make_shared<PdfDocFont>(added);
        name = docFont->GetName();
        font = docFont;
    });
}

}  // namespace Corvane::Qira

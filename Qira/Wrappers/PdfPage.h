#pragma once
// One page of a PDF document for the user interface: its number, rotation,
// size and box in the application's page space, the matrices between the
// page's PDF space and that space, and rendering into an RGB image. Made
// anew for every request; compared with ==, never by address.
#include <QImage>
#include <QList>
#include <QVector>

#include "Qira/Wrappers/ConversionDocument.h"

namespace Corvane::Varn::DAL {
class Page;
}

namespace Corvane::Qira {

class Annotation;
class PdfDocument;
class RenderingAbortEvent;

using UserToQiraMatrix = Bast::SimpleMatrix<Varn::UserSpace, QiraUserSpace>;

class PdfPage : public ConversionPage, public std::enable_shared_from_this<PdfPage> {
    Q_OBJECT
public:
    // The most pixels, and the longest side, of an image handed to rendering.
    static constexpr qint64 kMaxPixels = 50'000'000;
    static constexpr int kMaxSide = 32767;

    // Made by the document's page getter under the document lock.
    PdfPage(PdfDocument* document, std::shared_ptr<Varn::DAL::Page> page, quint32 pageNo, QObject* parent);
    // Releases the native page under the document lock.
    ~PdfPage() override;

    bool operator==(const ConversionPage& other) const override;
    bool operator!=(const ConversionPage& other) const override;
    // Between two PDF pages (exact matches, so that C++20's reversed
    // candidates do not compete).
    bool operator==(const PdfPage& other) const { return *this == static_cast<const ConversionPage&>(other); }
    bool operator!=(const PdfPage& other) const { return *this != static_cast<const ConversionPage&>(other); }
    unsigned GetKind() const override { return 0; }
    PdfDocument* GetPdfDocument() const { return pdfDocument; }
    quint32 GetPageNo() const override;
    quint32 GetRotation() const override;
    // The crop box times the user unit, sides exchanged at 90 and 270.
    SizeXUS GetSize() const override;
    RectXUS GetBox() const override;
    UserToQiraMatrix GetUserSpaceToQiraMatrix() const;
    Bast::SimpleMatrix<Morx::Space, QiraUserSpace> GetMorx2UserMatrix() const override;

    // Whether Render draws the page content; without the page renderer it
    // only fills the image with the background.
    static bool IsPageRendererAvailable();

    // Renders the areas (the whole page when none) into image, which stands
    // for the whole crop box. The image is filled with the background once
    // per call, then every area is drawn into it. The caller holds the
    // document lock. Rethrows Bast::Errors; true when done.
    bool Render(QImage& image, const std::shared_ptr<RenderingAbortEvent>& abort, const QList<RectAltXUS>& areas,
                bool printing);
    // One area (empty: the whole page) into image, which must be a non-null
    // RGB888 image of at most kMaxPixels and kMaxSide a side (else
    // ERR_WRONG_PARAM). fill paints the background first.
    void RenderOneRenderBox(QImage& image, const std::shared_ptr<RenderingAbortEvent>& abort, const RectAltXUS& area,
                            bool printing, bool fill = true);

    // The native page's crop box, laid out: a side that is zero or not
    // finite counts as 1 pt; and the user unit, 1 when not positive and finite.
    static Varn::DAL::PageRect UsableCropBox(const Varn::DAL::PageRect& box);
    static double UsableUserUnit(double unit);
    // Wrappers of the page's root annotations in Annots order (the kinds
    // without a wrapper left out); an entry that cannot be read is left out
    // and its error added to errors when given.
    std::shared_ptr<QVector<std::shared_ptr<Annotation>>> GetAnnotations(Bast::Errors* errors = nullptr);
    // The wrapper of the root annotation at index; null when there is none.
    std::shared_ptr<Annotation> GetAnnotation(quint32 index, Bast::Errors* errors = nullptr);

    static UserToQiraMatrix MakeUserSpaceToQiraMatrix(const Varn::DAL::PageRect& crop, double unit, int rotation);

private:
    PdfDocument* pdfDocument;
    std::shared_ptr<Varn::DAL::Page> page;
};

}  // namespace Corvane::Qira

#pragma once
// One page of a PDF document for the user interface: its number, rotation,
// size and box in the application's page space, the matrices between the
// page's PDF space and that space, and rendering into an RGB image. Made
// anew for every request; compared with ==, never by address.
#include <QColor>
#include <QImage>
#include <QList>
#include <QVector>

#include <functional>

#include "Qira/Wrappers/ConversionDocument.h"

namespace Corvane::Varn::DAL {
class Page;
}

namespace Corvane::Qira {

class AcroFormField;
class Annotation;
class PdfDocument;
class PdfFont;
class PdfImage;
class PDFAction;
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
    // The library page; use it under the document lock.
    const std::shared_ptr<Varn::DAL::Page>& GetNativePage() const { return page; }
    quint32 GetPageNo() const override;
    quint32 GetRotation() const override;
    // Without a conversion page there is no turn beyond the page's own.
    quint32 GetNative2MorxRotation(Bast::Errors* errors = nullptr) const override;
    // The crop box times the user unit, sides exchanged at 90 and 270.
    SizeXUS GetSize() const override;
    RectXUS GetBox() const override;
    // GetBox of a native page; the caller holds the document lock.
    static RectXUS BoxOf(const Varn::DAL::Page& page);
    // The same from the page's geometry (Page::GetGeometry).
    static RectXUS BoxOf(const Varn::DAL::Page::Geometry& geometry);
    UserToQiraMatrix GetUserSpaceToQiraMatrix() const;
    Bast::SimpleMatrix<Morx::Space, QiraUserSpace> GetMorx2UserMatrix() const override;

    // Whether Render draws the page content; without the page renderer it
    // only fills the image with the background.
    static bool IsPageRendererAvailable();

    // Renders the areas (the whole page when none) into image, which stands
    // for the whole crop box. The image is filled with the background once
    // per call, then every area is drawn into it, with the widgets the form
    // does not list (printing: those with the Print flag). The caller holds
    // the document lock. Rethrows Bast::Errors; true when done.
    bool Render(QImage& image, const std::shared_ptr<RenderingAbortEvent>& abort, const QList<RectAltXUS>& areas,
                bool printing);
    // One area (corners in any order; one without width or height: the
    // whole page) into image, which must be a non-null RGB888 image of at
    // most kMaxPixels and kMaxSide a side (else ERR_WRONG_PARAM). fill
    // paints the background first.
    void RenderOneRenderBox(QImage& image, const std::shared_ptr<RenderingAbortEvent>& abort, const RectAltXUS& area,
                            bool printing, bool fill = true);
    // Draws the page's annotations over image, which stands for the whole
    // page (GetSize), each by its normal appearance at the pixels its
    // rectangle touches: on paper those with the Print flag, on screen those
    // the view shows (neither NoView nor Hidden); never a hidden one. One
    // that cannot be drawn is logged and left out; stop (may be empty) is
    // asked before each annotation whether to give up.
    void PaintAnnotations(QImage& image, bool printing, const std::function<bool()>& stop = {});
    // The three appearance pictures (normal, rollover, down) of each of the
    // page's form fields, in field order: one entry of three images per
    // field, drawn by its wrapper at the job's scale values; a field without
    // a wrapper or without area keeps three null images. size and color are
    // taken and not used. The caller holds the document lock; a failure of
    // one field's lookup ends the list there and is raised.
    void RenderFormFields(double scaleX, double scaleY, double pixelsPerPointX, double pixelsPerPointY,
                          const QSize& size, QVector<QVector<QImage>>& pictures, const QColor& color);

    // The native page's crop box, laid out: a side that is zero or not
    // finite counts as 1 pt; and the user unit, 1 when not positive and finite.
    static Varn::DAL::PageRect UsableCropBox(const Varn::DAL::PageRect& box);
    static double UsableUserUnit(double unit);
    // Wrappers of the page's root annotations in Annots order (pop-ups and
    // the kinds without a wrapper left out); an entry that cannot be read is
    // left out and its error added to errors when given. Never null.
    std::shared_ptr<QVector<std::shared_ptr<Annotation>>> GetAnnotations(Bast::Errors* errors = nullptr);
    // The wrapper of the root annotation at index; null when there is none,
    // for a pop-up and a watermark. Reads the whole root list: a loop over
    // the annotations takes GetAnnotations.
    std::shared_ptr<Annotation> GetAnnotation(quint32 index, Bast::Errors* errors = nullptr);
    // Appends the wrappers of every root annotation that has one, pop-ups
    // and watermarks included; false on failure (what was appended stays).
    bool GetRootAnnotations(QVector<std::shared_ptr<Annotation>>& out);
    // The page's form-field widgets; 0 on failure.
    quint32 GetNumberOfFormFields(Bast::Errors* errors = nullptr);
    // The wrapper of the field at index; null past the end or for a kind
    // without one. Raises its failures.
    std::shared_ptr<AcroFormField> GetFormField(quint32 index, Bast::Errors* errors = nullptr);
    // Every field's wrapper in widget order (null for a kind without one),
    // from one walk of the page's widgets: what a loop over the fields takes.
    // Raises its failures as GetFormField does.
    QVector<std::shared_ptr<AcroFormField>> GetFormFields(Bast::Errors* errors = nullptr);

    // ---- new annotations at rect (the page space). Each is created under
    // the document lock and returned in its wrapper; failures are logged,
    // copied into errors when given and raised again.

    // tool 0 sticky note, 1 free text, 8 caret; null for another tool.
    std::shared_ptr<Annotation> AddAnnotation(int tool, const RectXUS& rect, Bast::Errors* errors = nullptr);
    std::shared_ptr<Annotation> AddFileAttachmentAnnotation(const RectXUS& rect, const QString& path,
                                                            const QString& description, const QString& icon,
                                                            Bast::Errors* errors = nullptr);
    std::shared_ptr<Annotation> AddHighlightAnnotation(const RectXUS& rect, Bast::Errors* errors = nullptr);
    std::shared_ptr<Annotation> AddUnderlineAnnotation(const RectXUS& rect, Bast::Errors* errors = nullptr);
    std::shared_ptr<Annotation> AddSquigglyAnnotation(const RectXUS& rect, Bast::Errors* errors = nullptr);
    std::shared_ptr<Annotation> AddStrikeOutAnnotation(const RectXUS& rect, Bast::Errors* errors = nullptr);
    // stampType 0 to kStampCount - 1 (ERR_WRONG_PARAM, the number as data,
    // otherwise).
    std::shared_ptr<Annotation> AddStampAnnotation(const RectXUS& rect, int stampType, Bast::Errors* errors = nullptr);
    static constexpr int kStampCount = 31;
    static const char* StampName(int stampType);
    // A link to the 1-based page, shown as the fit type asks.
    std::shared_ptr<Annotation> AddGoToPageLinkAnnotation(const RectXUS& rect, quint32 pageNo, int fitType,
                                                          const RectXUS& fitArea, double zoom,
                                                          Bast::Errors* errors = nullptr);
    // A link whose action opens uri (http, https or mailto only: any other
    // scheme is refused with ERR_WRONG_PARAM, the text as data); isMap asks
    // for the click position to be appended.
    std::shared_ptr<Annotation> AddGoToUriLinkAnnotation(const RectXUS& rect, const QString& uri, bool isMap,
                                                         Bast::Errors* errors = nullptr);
    // A link that runs action (a link with no action is refused by the page).
    std::shared_ptr<Annotation> AddLinkAnnotation(const RectXUS& rect, const std::shared_ptr<PDFAction>& action);
    // size in the page space; angle in degrees counter-clockwise as the user
    // turns it. name: the watermark group's name.
    std::shared_ptr<Annotation> AddImageWatermarkAnnotation(const RectXUS& rect, const std::shared_ptr<PdfImage>& image,
                                                            const SizeXUS& size, double angle, const QString& name,
                                                            Bast::Errors* errors = nullptr);
    // font: a document font (ERR_WRONG_PARAM for one without a library
    // font); alignment Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter
    // (ERR_WRONG_PARAM, the value as data, for another).
    std::shared_ptr<Annotation> AddTextWatermarkAnnotation(const RectXUS& rect, const QString& text,
                                                           const std::shared_ptr<const PdfFont>& font, double fontSize,
                                                           const QColor& color, int alignment, double lineSpacing,
                                                           double angle, const QString& name,
                                                           Bast::Errors* errors = nullptr);
    // The angle a watermark is stored with for the user's angle: 360 minus
    // it, brought into [0, 360). ERR_WRONG_PARAM for one not finite.
    static double WatermarkPageAngle(double angle);

    static UserToQiraMatrix MakeUserSpaceToQiraMatrix(const Varn::DAL::PageRect& crop, double unit, int rotation);

private:
    // rect in the page's PDF space.
    Varn::DAL::PageRect ToPageRect(const RectXUS& rect) const;

    PdfDocument* pdfDocument;
    std::shared_ptr<Varn::DAL::Page> page;
};

}  // namespace Corvane::Qira

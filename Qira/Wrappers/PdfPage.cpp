/*
 * Wraps one page of a PDF document for display and printing: it turns crop box, user unit and
 * rotation into an upright page space with its origin at the top left, draws the page into an
 * image and hands out annotation wrappers. Sizes, matrices and drawn pixels agree because they
 * come from the same cleaned values and the same matrix function. Render draws its areas one after
 * the other through RenderOneRenderBox, while RenderFormFields and PaintAnnotations are separate
 * passes. Where the conversion library's lock is held together with the document's lock, it is
 * taken first.
 */
#include "Qira/Wrappers/PdfPage.h"

#include <QColor>
#include <QPainter>

#include <cmath>
#include <typeinfo>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Annotations/annotation.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/WrapperFailures.h"
#include "bast/Progress.h"
#include "morx/pdf/Page.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/Page.h"
#include "varn/dal/PageWidgets.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Qira {

PdfPage::PdfPage(PdfDocument* document, std::shared_ptr<Varn::DAL::Page> page_, quint32 pageNo, QObject* parent)
    : ConversionPage(document, parent), pdfDocument(document), page(std::move(page_))
{
    LogMessage(LOG_AT("Corvane::Qira::PdfPage::PdfPage"), QStringLiteral("Start creating page no ") + UIntToQString(pageNo));
}

PdfPage::~PdfPage()
{
    // Often the last reference goes with a delivered image on the window's
    // thread: the lock is asked for so that the renderer gives way.
    auto lock = pdfDocument->Lock();
    // Reset here, not left to the member's own destruction, which runs after this body has ended
    // and the lock is gone.
    page.reset();
    // The conversion page holds handles of the same store.
    SetConversionPage(nullptr);
}

bool PdfPage::operator==(const ConversionPage& other) const
{
    try {
        // The reference cast throws std::bad_cast for another kind of page, so a page of a
        // different class ends up as not equal instead of raising an error.
        const PdfPage& o = dynamic_cast<const PdfPage&>(other);
        return *page == *o.page;
    } catch (const std::bad_cast&) {
        LogMessage(LOG_AT("Corvane::Qira::PdfPage::operator=="), QStringLiteral("Bad cast exception raised"));
    } catch (...) {
        LogMessage(LOG_AT("Corvane::Qira::PdfPage::operator=="), QStringLiteral("Some unknown exception is caught"));
    }
    return false;
}

bool PdfPage::operator!=(const ConversionPage& other) const
{
    try {
        const PdfPage& o = dynamic_cast<const PdfPage&>(other);
        return *page != *o.page;
    } catch (const std::bad_cast&) {
        LogMessage(LOG_AT("Corvane::Qira::PdfPage::operator!="), QStringLiteral("Bad cast exception raised"));
    } catch (...) {
        LogMessage(LOG_AT("Corvane::Qira::PdfPage::operator!="), QStringLiteral("Some unknown exception is caught"));
    }
    // A comparison that fails counts as different, which matches the false of operator== on the
    // same failure.
    return true;
}

quint32 PdfPage::GetPageNo() const
{
    try {
        auto lock = pdfDocument->Lock();
        return page->GetPageNo();
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT("Corvane::Qira::PdfPage::GetPageNo"), ErrorsToQString(e));
    } catch (...) {
        LogMessage(LOG_AT("Corvane::Qira::PdfPage::GetPageNo"), QStringLiteral("Some unknown exception is caught"));
    }
    // Failures are logged and become 0; no exception reaches the caller.
    return 0;
}

quint32 PdfPage::GetRotation() const
{
    try {
        auto lock = pdfDocument->Lock();
        return static_cast<quint32>(page->GetRotation().Get());
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT("Corvane::Qira::PdfPage::GetRotation"), ErrorsToQString(e));
    } catch (...) {
        LogMessage(LOG_AT("Corvane::Qira::PdfPage::GetRotation"), QStringLiteral("Some unknown exception is caught"));
    }
    // 0 is also the rotation of an upright page, so the caller cannot tell a failure from it; only
    // the log shows the difference.
    return 0;
}

quint32 PdfPage::GetNative2MorxRotation(Bast::Errors* errors) const
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::GetNative2MorxRotation";
    return QIRA_OR_VALUE(fn, errors, quint32(0), [&] {
        const std::shared_ptr<Morx::Page> morx = GetMorxPage();
        // Without a conversion page there is nothing to compare with, and the answer is no turn.
        if (!morx) return quint32(0);
        // The conversion library's lock comes before the PDF lock.
        auto morxLock = GetDocument()->LockMorx();
        auto lock = pdfDocument->Lock();
        const std::uint16_t converted = static_cast<std::uint16_t>(morx->GetRotation().Get());
        const std::uint16_t native = static_cast<std::uint16_t>(page->GetRotation().Get());
        // Adding 360 before the remainder keeps the difference from going negative: converted 0
        // and native 90 give 270, converted 90 and native 270 give 180.
        return quint32(std::uint16_t(converted - native + 360) % 360);
    });
}

Varn::DAL::PageRect PdfPage::UsableCropBox(const Varn::DAL::PageRect& box)
{
    // Later code divides by the box's width and height, so each axis is repaired on its own. A
    // lower edge that is not finite becomes 0, and an upper edge that is not finite or not above
    // the lower one becomes lower + 1: 100 to 100 turns into 100 to 101, NaN to 50 into 0 to 50.
    Varn::DAL::PageRect r = box.Normalized();
    auto fix = [](double& lo, double& hi) {
        if (!std::isfinite(lo)) lo = 0;
        // The negated comparison also catches NaN, and the last test catches two finite edges
        // whose distance overflows.
        if (!std::isfinite(hi) || !(hi - lo > 0) || !std::isfinite(hi - lo)) hi = lo + 1;
    };
    fix(r.x0, r.x1);
    fix(r.y0, r.y1);
    return r;
}

// Zero, negative, infinite and NaN units count as 1, since the unit scales the matrix and a zero
// would leave it without an inverse.
double PdfPage::UsableUserUnit(double unit) { return std::isfinite(unit) && unit > 0 ? unit : 1.0; }

// Moves the crop box's displayed top left corner to 0,0 with y running down, scaled by u. For a
// crop of 10,20 to 110,220 and u = 1, rotation 0 sends 10,220 to 0,0. Rotation 90 sends 10,20 to
// 0,0 and 110,220 to 200,100, so width and height change places. The crop must be normalized
// already.
UserToQiraMatrix PdfPage::MakeUserSpaceToQiraMatrix(const Varn::DAL::PageRect& crop, double u, int rotation)
{
    const double x0 = crop.x0, y0 = crop.y0, x1 = crop.x1, y1 = crop.y1;
    switch (rotation) {
    case 0: return UserToQiraMatrix(u, 0, 0, -u, -x0 * u, y1 * u);
    case 90: return UserToQiraMatrix(0, u, u, 0, -y0 * u, -x0 * u);
    case 180: return UserToQiraMatrix(-u, 0, 0, u, x1 * u, -y0 * u);
    case 270: return UserToQiraMatrix(0, -u, -u, 0, y1 * u, x1 * u);
    // Only the four values above are handled; another angle gets a default matrix that knows
    // nothing of the crop or the unit.
    default: return UserToQiraMatrix();
    }
}

UserToQiraMatrix PdfPage::GetUserSpaceToQiraMatrix() const
{
    // One lock spans the three reads, so the box, the unit and the rotation belong to the same
    // state of the page.
    auto lock = pdfDocument->Lock();
    return MakeUserSpaceToQiraMatrix(UsableCropBox(page->GetShownBox()), UsableUserUnit(page->GetUserUnit()),
                                     page->GetRotation().Get());
}

Bast::SimpleMatrix<Morx::Space, QiraUserSpace> PdfPage::GetMorx2UserMatrix() const
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::GetMorx2UserMatrix";
    // The shared pointer stays in scope because the cast below yields a raw pointer that depends
    // on it.
    const std::shared_ptr<Morx::Page> held = GetMorxPage();
    const auto* morx = dynamic_cast<const Morx::PDF::Page*>(held.get());
    // Reached both when there is no conversion page and when it is not a PDF one, as the cast
    // gives null for either.
    if (morx == nullptr) CORVANE_THROW(ERR_NOT_INITIALIZED, fn);
    Bast::Matrix<Varn::UserSpace, Morx::Space> toMorx;
    {
        // The inner block ends this lock before GetUserSpaceToQiraMatrix asks for the document's
        // lock, so the two are not nested here.
        auto lock = GetDocument()->LockMorx();
        toMorx = morx->GetUserToMorxMatrix();
    }
    // The left factor applies first: conversion space back to PDF user space, then on to the page
    // space.
    return toMorx.GetInverted() * GetUserSpaceToQiraMatrix();
}

SizeXUS PdfPage::GetSize() const
{
    // Taken from the turned and scaled box, so a page rotated by 90 or 270 already reports its
    // width and height exchanged.
    const RectXUS box = GetBox();
    return SizeXUS{box.Width(), box.Height()};
}

RectXUS PdfPage::GetBox() const
{
    auto lock = pdfDocument->Lock();
    return BoxOf(*page);
}

RectXUS PdfPage::BoxOf(const Varn::DAL::Page& page)
{
    // The crop box read once, for the box and for its matrix; the page's
    // entries read once for the three values.
    return BoxOf(page.GetGeometry());
}

RectXUS PdfPage::BoxOf(const Varn::DAL::Page::Geometry& g)
{
    // The cleaned crop serves both as the matrix's input and as the rectangle it transforms, which
    // is why the result starts at 0,0. A crop of 100 by 200 with unit 2 and rotation 90 gives a
    // box of 400 by 200. Only values are used, so no lock is needed.
    const Varn::DAL::PageRect crop = UsableCropBox(g.shownBox);
    return MakeUserSpaceToQiraMatrix(crop, UsableUserUnit(g.userUnit), g.rotation.Get()).TransformAlignedRect(crop);
}

bool PdfPage::IsPageRendererAvailable() { return true; }

// The result is true or an exception, never false: a cancelled job also leaves by an exception,
// after it has been logged.
bool PdfPage::Render(QImage& image, const std::shared_ptr<RenderingAbortEvent>& abort, const QList<RectAltXUS>& areas,
                     bool printing)
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::Render";
    try {
        // One background for the whole job, so that every area keeps what it drew.
        const QList<RectAltXUS> copy = areas;
        bool fill = true;
        // No areas at all means the whole page, which an empty rectangle stands for further down.
        if (copy.isEmpty()) {
            RenderOneRenderBox(image, abort, RectAltXUS(), printing, fill);
        } else {
            for (const RectAltXUS& area : copy) {
                RenderOneRenderBox(image, abort, area, printing, fill);
                // RenderOneRenderBox clears the complete image, not just its area, so a second
                // fill would wipe the areas already drawn.
                fill = false;
            }
        }
        return true;
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
        throw;
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught, rethrow"));
        // Exceptions of other types are replaced by ERR_UNKNOWN, while Bast::Errors go on
        // unchanged.
        CORVANE_THROW(ERR_UNKNOWN, fn);
    }
}

namespace {

// The job's cancel flag as the renderer's progress monitor: a page given up
// (zoomed or scrolled past) stops within 100 operators.
class TrivialProgressMonitor final : public Bast::ProgressMonitor {
public:
    explicit TrivialProgressMonitor(const std::shared_ptr<RenderingAbortEvent>& abort) : abort(abort) {}
    // The range is a formality: progress is ignored and only IsAborted carries information.
    bool Attach(std::int64_t& first, std::int64_t& last) override
    {
        first = 0;
        last = 1;
        return true;
    }
    void SetProgress(std::int64_t) override {}
    void Detach() override {}
    // Without an event the job cannot be cancelled.
    bool IsAborted() override { return abort && abort->IsSet(); }

private:
    std::shared_ptr<RenderingAbortEvent> abort;
};

}  // namespace

// Fills pictures in step with GetFormFields: entry i belongs to field i and holds three images. A
// page without fields leaves the list empty.
void PdfPage::RenderFormFields(double scaleX, double scaleY, double pixelsPerPointX, double pixelsPerPointY,
                               const QSize&, QVector<QVector<QImage>>& pictures, const QColor&)
{
    pictures.clear();
    // One walk of the page's fields: asking for them one by one would walk
    // them again for each.
    const QVector<std::shared_ptr<AcroFormField>> fields = GetFormFields();
    if (fields.isEmpty()) return;
    // This local hides the member page for the rest of the method.
    const QString page = QString::number(GetPageNo());
    LogMessage(LOG_AT("Corvane::Qira::PdfPage::RenderFormFields"),
               QStringLiteral("Render form fields started for page ") + page);
    pictures.reserve(fields.size());
    for (const std::shared_ptr<AcroFormField>& field : fields) {
        // Appended before the checks below, so that a null field or one without an area keeps its
        // place with three null images and later fields do not shift.
        pictures.append(QVector<QImage>(3));
        if (!field) continue;
        const QRectF box = field->GetBoundingRect();
        if (!(box.width() > 0) || !(box.height() > 0)) continue;
        field->RenderPictures(scaleX, scaleY, pixelsPerPointX, pixelsPerPointY, pictures.back());
    }
    LogMessage(LOG_AT("Corvane::Qira::PdfPage::RenderFormFields"),
               QStringLiteral("Render form fields is finished for page ") + page);
}

void PdfPage::RenderOneRenderBox(QImage& image, const std::shared_ptr<RenderingAbortEvent>& abort,
                                 const RectAltXUS& area, bool printing, bool fill)
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::RenderOneRenderBox";
    // The byte arithmetic below relies on three bytes per pixel, hence the single format allowed.
    // The product is formed in 64 bits so that large sides cannot overflow before the limit is
    // tested.
    if (image.isNull() || image.format() != QImage::Format_RGB888 || image.width() > kMaxSide ||
        image.height() > kMaxSide || qint64(image.width()) * image.height() > kMaxPixels)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(image.width()), Bast::ToWStr(image.height()),
                      Bast::ToWStr(static_cast<int>(image.format())));
    // Tested before the fill, so a job cancelled early leaves the image untouched.
    if (abort && abort->IsSet()) CORVANE_THROW(Bast::aborted, fn);
    if (fill) image.fill(Qt::white);
    if (!IsPageRendererAvailable()) return;

    // The image stands for the whole crop box; the area (empty: all of it)
    // becomes whole pixels of the image, and those pixels the part of the
    // crop box that the renderer shows in them, so that every area draws
    // into its own pixels and leaves the rest of the image as it is.
    const Varn::DAL::PageRect crop = UsableCropBox(page->GetShownBox());
    const double unit = UsableUserUnit(page->GetUserUnit());
    const int rotation = page->GetRotation().Get();
    const UserToQiraMatrix toQira = MakeUserSpaceToQiraMatrix(crop, unit, rotation);
    const RectXUS box = toQira.TransformAlignedRect(crop);
    if (!(box.Width() > 0) || !(box.Height() > 0)) return;
    // Pixels per unit, separately for each axis: an image 400 wide for a box 200 wide gives kx =
    // 2. The sides were checked above, so there is no division by zero.
    const double kx = image.width() / box.Width(), ky = image.height() / box.Height();
    double px0 = 0, py0 = 0, px1 = image.width(), py1 = image.height();
    // The area's corners may come in any order; one without width or
    // height stands for the whole page, as the empty one does.
    const RectXUS part = RectXUS(area.x0, area.y0, area.x1, area.y1).Normalized();
    if (!part.IsEmpty()) {
        // Rounds outwards so that partly touched pixels are included. With kx = 2, an area from
        // 10.3 to 20.2 gives 20.6 to 40.4, thus pixels 20 to 41, which stand for 10 to 20.5 on the
        // page. Neighbouring areas can therefore share a pixel column or row.
        px0 = std::floor((part.x0 - box.x0) * kx);
        py0 = std::floor((part.y0 - box.y0) * ky);
        px1 = std::ceil((part.x1 - box.x0) * kx);
        py1 = std::ceil((part.y1 - box.y0) * ky);
        // Clamping to the image keeps the write pointer and the size passed to the renderer inside
        // the buffer.
        px0 = std::fmax(px0, 0.0), py0 = std::fmax(py0, 0.0);
        px1 = std::fmin(px1, double(image.width())), py1 = std::fmin(py1, double(image.height()));
        // An area beside the page ends up with its edges crossed, for example 450 to 400 in an
        // image 400 wide.
        if (!(px1 - px0 >= 1) || !(py1 - py0 >= 1)) return;  // nothing of the page
    }
    // Those pixels back in the page's PDF space.
    const RectXUS pixels(box.x0 + px0 / kx, box.y0 + py0 / ky, box.x0 + px1 / kx, box.y0 + py1 / ky);
    // For the four right angles this is minus the unit squared, negative because y is flipped. It
    // can still overflow or vanish for extreme units, and then there is no inverse to draw with.
    const double det = toQira.Determinant();
    if (!std::isfinite(det) || det == 0) return;
    // The inverse written out. With unit 2, rotation 0 and a crop from 0,0 to 100,200, the matrix
    // is 2, 0, 0, -2, 0, 400 and its inverse 0.5, 0, 0, -0.5, 0, 200, so y = 0 at the top leads
    // back to 200.
    const Bast::SimpleMatrix<QiraUserSpace, Varn::UserSpace> toUser(
        toQira.d / det, -toQira.b / det, -toQira.c / det, toQira.a / det, (toQira.c * toQira.f - toQira.d * toQira.e) / det,
        (toQira.b * toQira.e - toQira.a * toQira.f) / det);
    const Varn::DAL::PageRect shown = toUser.TransformAlignedRect(pixels);

    Varn::DAL::Rendering::Renderer::RenderOptions options;  // minimum stroke width and glyph bitmaps on
    options.pageRendering = printing;  // the page's byte carries the caller's printing flag
    const int x = int(px0), y = int(py0), w = int(px1 - px0), h = int(py1 - py0);
    // Top left pixel of the area. For x = 20, y = 5 and rows of 1200 bytes the offset is 6000 +
    // 60.
    uchar* first = image.bits() + qint64(y) * image.bytesPerLine() + qint64(x) * 3;
    Varn::DAL::Page::RenderWarnings warnings;
    TrivialProgressMonitor cancel(abort);
    // The pointer names the top row while the stride is passed negated; the other draw calls here
    // use the same pairing, so change both together or not at all. The rectangle is the one of the
    // rounded pixels, not of the requested area, which would stretch the drawing slightly.
    page->Render(first, std::uint32_t(w), std::uint32_t(h), 3, {}, false, -qint64(image.bytesPerLine()), shown, shown,
                 page->GetRotation(), 2, &options, 0, nullptr, &warnings, abort ? &cancel : nullptr);
    // Warnings are logged one by one and do not fail the job.
    for (const Bast::Error& record : warnings.records) {
        Bast::Errors one;
        one.push_back(record);
        LogMessage(LOG_AT(fn), ErrorsToQString(one));
    }
    // Asked again because a renderer stopped by the flag may have left a partial picture, which
    // must not pass as finished.
    if (abort && abort->IsSet()) CORVANE_THROW(Bast::aborted, fn);
    // Widgets the form does not list (a document without a form among them)
    // have no field item over the page: the page's picture shows them, on
    // paper those with the Print flag.
    Bast::Errors problems;
    // Gets the same pixels and rectangle as the page itself, so the widgets line up with it, and
    // runs afterwards, so they lie on top.
    Varn::DAL::DrawUnlistedWidgets(*page, first, std::uint32_t(w), std::uint32_t(h), 3, -qint64(image.bytesPerLine()),
                                   shown, page->GetRotation(), printing, &problems);
    if (!problems.empty()) LogMessage(LOG_AT(fn), ErrorsToQString(problems));
}

void PdfPage::PaintAnnotations(QImage& image, bool printing, const std::function<bool()>& stop)
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::PaintAnnotations";
    const SizeXUS size = GetSize();
    // Rejects sizes that would make the scale factors below infinite or NaN.
    if (image.isNull() || !(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) ||
        !std::isfinite(size.height))
        return;
    // (GetAnnotations logs what it could not read)
    const auto annotations = GetAnnotations();
    if (annotations->isEmpty()) return;
    const double sx = image.width() / size.width, sy = image.height() / size.height;
    const int pageRotation = Bast::RightAngles<Bast::RightAnglesDegsCS>(std::int16_t(GetRotation()), true).Get();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    using Flag = Varn::DAL::AnnotationFlag;
    for (const AnnotationPtr& annotation : *annotations) {
        // Asked before each annotation; those painted so far stay in the image.
        if (stop && stop()) return;
        if (!annotation || annotation->GetFlag(int(Flag::Hidden))) continue;
        // Paper needs the Print flag, the screen only the absence of NoView. An annotation with
        // both flags appears on paper alone.
        if (printing ? !annotation->GetFlag(int(Flag::Print)) : annotation->GetFlag(int(Flag::NoView))) continue;
        const RectXUS r = annotation->GetBoundingRect();
        // The whole pixels of the place it shows in (an upright box for one
        // kept upright on a turned page), within the image.
        const RectXUS placed = annotation->ShownRectOf(r);
        const double left = std::floor(std::max(0.0, placed.x0 * sx)), top = std::floor(std::max(0.0, placed.y0 * sy));
        const double right = std::ceil(std::min(double(image.width()), placed.x1 * sx));
        const double bottom = std::ceil(std::min(double(image.height()), placed.y1 * sy));
        if (!(right - left >= 1) || !(bottom - top >= 1)) continue;
        const QRect pixels(int(left), int(top), int(right - left), int(bottom - top));
        // Each annotation gets a picture of its own with alpha, so that the painter can blend it
        // over what is already in the image.
        QImage picture(pixels.size(), QImage::Format_RGBA8888_Premultiplied);
        if (picture.isNull()) continue;
        // A new QImage has undefined contents, so it must be cleared before anything is drawn in
        // it.
        picture.fill(Qt::transparent);
        const RectAltXUS area(r.x0, r.y0, r.x1, r.y1);
        // The whole pixels converted back to page units: with sx = 2, pixels 20 to 41 are 10 to
        // 20.5. The annotation's own rectangle goes along separately as area.
        const RectAltXUS shown(left / sx, top / sy, right / sx, bottom / sy);
        const int rotation = annotation->GetFlag(int(Flag::NoRotate)) ? 0 : pageRotation;
        try {
            annotation->Render(0, picture.bits(), picture.width(), picture.height(), 3, {0, 0, 0}, true,
                               -picture.bytesPerLine(), area, rotation, &shown);
        } catch (const Bast::Errors& e) {
            // One that cannot be drawn leaves the others on the page.
            LogMessage(LOG_AT(fn), ErrorsToQString(e));
            // Skips the drawImage below, so a half-drawn picture does not reach the page.
            continue;
        }
        painter.drawImage(pixels, picture);
    }
}

std::shared_ptr<QVector<AnnotationPtr>> PdfPage::GetAnnotations(Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::GetAnnotations";
    // Made before anything can fail, so the caller always gets a list, if need be an empty one;
    // PaintAnnotations uses it without a null check.
    auto result = std::make_shared<QVector<AnnotationPtr>>();
    try {
        std::vector<std::shared_ptr<Varn::DAL::Annotation>> roots;
        Bast::Errors problems;
        {
            // The lock covers only the reading of the roots and is released before the wrappers
            // are made.
            auto lock = pdfDocument->Lock();
            roots = page->GetRootAnnotations(&problems);
        }
        if (!problems.empty()) {
            LogMessage(LOG_AT(fn), ErrorsToQString(problems));
            // Problems are appended to what the caller already collected, and the annotations that
            // could be read are still returned.
            if (errors != nullptr) errors->insert(errors->end(), problems.begin(), problems.end());
        }
        // Needs a page owned by a shared_ptr; otherwise this throws and ends in the catch-all
        // below.
        const std::shared_ptr<PdfPage> self = shared_from_this();
        result->reserve(int(roots.size()));
        for (const auto& root : roots) {
            AnnotationPtr wrapper = Annotation::Create(root, pdfDocument, self);
            // Positions here can differ from the index GetAnnotation takes: if the second of three
            // roots is a pop-up, the third root is entry 1 here but index 2 there.
            if (!wrapper || wrapper->GetType() == AnnotationType::PopUp) continue;
            // A free text's text area is kept with it for its item.
            if (auto* freeText = dynamic_cast<FreeTextAnnotation*>(wrapper.get())) freeText->StoreInnerRect();
            result->append(wrapper);
        }
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
        if (errors != nullptr) errors->insert(errors->end(), e.begin(), e.end());
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
        if (errors != nullptr) {
            const Bast::Errors one(ToErrorInfo(ERR_UNKNOWN), fn, __LINE__);
            errors->insert(errors->end(), one.begin(), one.end());
        }
    }
    return result;
}

AnnotationPtr PdfPage::GetAnnotation(quint32 index, Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::GetAnnotation";
    try {
        std::shared_ptr<Varn::DAL::Annotation> root;
        {
            auto lock = pdfDocument->Lock();
            // The index counts all roots, pop-ups included, and at() throws when it is too large.
            root = page->GetRootAnnotations().at(index);
        }
        AnnotationPtr wrapper = Annotation::Create(root, pdfDocument, shared_from_this());
        // Watermarks are held back here, although GetAnnotations lists them. Null without a
        // reported error thus means an annotation that is not handed out.
        if (wrapper && (wrapper->GetType() == AnnotationType::PopUp || wrapper->GetType() == AnnotationType::Watermark))
            return nullptr;
        return wrapper;
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
        if (errors != nullptr) errors->insert(errors->end(), e.begin(), e.end());
    } catch (...) {
        // An index past the end comes here too.
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
        if (errors != nullptr) {
            const Bast::Errors one(ToErrorInfo(ERR_UNKNOWN), fn, __LINE__);
            errors->insert(errors->end(), one.begin(), one.end());
        }
    }
    return nullptr;
}

// Unlike GetAnnotations, keeps pop-ups in the list and reports failure by its result. Wrappers are
// added to out without clearing it, and after false it may hold some of them.
bool PdfPage::GetRootAnnotations(QVector<AnnotationPtr>& out)
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::GetRootAnnotations";
    try {
        std::vector<std::shared_ptr<Varn::DAL::Annotation>> roots;
        {
            auto lock = pdfDocument->Lock();
            roots = page->GetRootAnnotations();
        }
        const std::shared_ptr<PdfPage> self = shared_from_this();
        for (const auto& root : roots)
            if (AnnotationPtr wrapper = Annotation::Create(root, pdfDocument, self)) out.append(wrapper);
        return true;
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
    }
    return false;
}

}  // namespace Corvane::Qira

#include "Qira/Wrappers/PdfPage.h"

#include <QColor>

#include <cmath>
#include <typeinfo>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/Page.h"

namespace Corvane::Qira {

PdfPage::PdfPage(PdfDocument* document, std::shared_ptr<Varn::DAL::Page> page_, quint32 pageNo, QObject* parent)
    : ConversionPage(document, parent), pdfDocument(document), page(std::move(page_))
{
    LogMessage(LOG_AT("Corvane::Qira::PdfPage::PdfPage"), QStringLiteral("Start creating page no ") + UIntToQString(pageNo));
}

PdfPage::~PdfPage()
{
    auto lock = pdfDocument->LockNative();
    page.reset();
}

bool PdfPage::operator==(const ConversionPage& other) const
{
    try {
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
    return 0;
}

Varn::DAL::PageRect PdfPage::UsableCropBox(const Varn::DAL::PageRect& box)
{
    Varn::DAL::PageRect r = box.Normalized();
    auto fix = [](double& lo, double& hi) {
        if (!std::isfinite(lo)) lo = 0;
        if (!std::isfinite(hi) || !(hi - lo > 0) || !std::isfinite(hi - lo)) hi = lo + 1;
    };
    fix(r.x0, r.x1);
    fix(r.y0, r.y1);
    return r;
}

double PdfPage::UsableUserUnit(double unit) { return std::isfinite(unit) && unit > 0 ? unit : 1.0; }

UserToQiraMatrix PdfPage::MakeUserSpaceToQiraMatrix(const Varn::DAL::PageRect& crop, double u, int rotation)
{
    const double x0 = crop.x0, y0 = crop.y0, x1 = crop.x1, y1 = crop.y1;
    switch (rotation) {
    case 0: return UserToQiraMatrix(u, 0, 0, -u, -x0 * u, y1 * u);
    case 90: return UserToQiraMatrix(0, u, u, 0, -y0 * u, -x0 * u);
    case 180: return UserToQiraMatrix(-u, 0, 0, u, x1 * u, -y0 * u);
    case 270: return UserToQiraMatrix(0, -u, -u, 0, y1 * u, x1 * u);
    default: return UserToQiraMatrix();
    }
}

UserToQiraMatrix PdfPage::GetUserSpaceToQiraMatrix() const
{
    auto lock = pdfDocument->Lock();
    return MakeUserSpaceToQiraMatrix(UsableCropBox(page->GetCropBox()), UsableUserUnit(page->GetUserUnit()),
                                     page->GetRotation().Get());
}

SizeXUS PdfPage::GetSize() const
{
    const RectXUS box = GetBox();
    return SizeXUS{box.Width(), box.Height()};
}

RectXUS PdfPage::GetBox() const
{
    auto lock = pdfDocument->Lock();
    const Varn::DAL::PageRect crop = UsableCropBox(page->GetCropBox());
    return GetUserSpaceToQiraMatrix().TransformAlignedRect(crop);
}

bool PdfPage::IsPageRendererAvailable() { return false; }

bool PdfPage::Render(QImage& image, const std::shared_ptr<RenderingAbortEvent>& abort, const QList<RectAltXUS>& areas,
                     bool printing)
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::Render";
    try {
        // One background for the whole job, so that every area keeps what it drew.
        const QList<RectAltXUS> copy = areas;
        bool fill = true;
        if (copy.isEmpty()) {
            RenderOneRenderBox(image, abort, RectAltXUS(), printing, fill);
        } else {
            for (const RectAltXUS& area : copy) {
                RenderOneRenderBox(image, abort, area, printing, fill);
                fill = false;
            }
        }
        return true;
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
        throw;
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught, rethrow"));
        CORVANE_THROW(ERR_UNKNOWN, fn);
    }
}

void PdfPage::RenderOneRenderBox(QImage& image, const std::shared_ptr<RenderingAbortEvent>& abort,
                                 const RectAltXUS& area, bool printing, bool fill)
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::RenderOneRenderBox";
    (void)printing;
    (void)area;
    if (image.isNull() || image.format() != QImage::Format_RGB888 || image.width() > kMaxSide ||
        image.height() > kMaxSide || qint64(image.width()) * image.height() > kMaxPixels)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(image.width()), Bast::ToWStr(image.height()),
                      Bast::ToWStr(static_cast<int>(image.format())));
    if (abort && abort->IsSet()) CORVANE_THROW(Bast::aborted, fn);
    if (fill) image.fill(Qt::white);
    if (!IsPageRendererAvailable()) return;
    // The page renderer draws the render box (the area in PDF space, or the
    // crop box for an empty area) here once it is part of the library.
}

}  // namespace Corvane::Qira

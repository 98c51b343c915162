// The wrappers of the annotations that turn by any angle: stamps and
// watermarks. Angles are the library's: clockwise degrees in [0, 360).
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/dal/Document.h"
#include "varn/dal/StampAnnotation.h"
#include "varn/dal/WatermarkAnnotation.h"

namespace Corvane::Qira {

namespace TurnedAnnotationDetail {

// The four corners of the annotation's box through its content matrix,
// then the page matrix: (x0, y0), (x1, y0), (x0, y1), (x1, y1). Zero points
// when the library fails (logged).
template <class Typed>
void TurnedCorners(const Typed& typed, PdfDocument* document, const PdfPage& page, PointXUS& p1, PointXUS& p2,
                   PointXUS& p3, PointXUS& p4, const char* function)
{
    // Set before anything can fail, as the handler below only logs and the caller reads the points
    // either way.
    p1 = p2 = p3 = p4 = PointXUS(0, 0);
    try {
        Varn::DAL::AnnotRect box;
        Varn::DAL::AnnotMatrix m{};
        {
            // The lock covers just the two reads from the library; the mapping works on copies
            // after it is released.
            auto lock = document->Lock();
            box = typed.GetRectC();
            m = typed.GetTransMtxF();
        }
        const UserToQiraMatrix q = page.GetUserSpaceToQiraMatrix();
        const auto map = [&](double x, double y) {
            // The matrix holds a, b, c, d, e, f in PDF order. With {0, 1, -1, 0, 10, 0}, a quarter
            // turn and a shift, the point (2, 3) becomes (0*2 - 1*3 + 10, 1*2 + 0*3 + 0) = (7, 2).
            const Bast::Point<Varn::UserSpace> u(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
            return q.Transform(u);
        };
        p1 = map(box.x0, box.y0);
        p2 = map(box.x1, box.y0);
        p3 = map(box.x0, box.y1);
        p4 = map(box.x1, box.y1);
    }
    QIRA_ANNOT_CATCH_LOG(function)
}

// Unlike the corners, the angle has no fallback value: a failure is logged and passed on, so
// callers must be ready for an exception.
template <class Typed>
qreal RotationOf(const Typed& typed, PdfDocument* document, const char* function)
{
    try {
        auto lock = document->Lock();
        return typed.GetRotation().Get();
    }
    QIRA_ANNOT_CATCH_LOG_RETHROW(function)
}

template <class Typed>
void Turn(Typed& typed, PdfDocument* document, qreal degrees, const char* function)
{
    try {
        // Reduced before the lock is taken, so that an unusable angle throws without the document
        // being touched.
        const double a = TurnedAnnotation::ReduceAngle(degrees, function);
        auto lock = document->Lock();
        typed.SetRotation(Varn::DAL::RotationAngle(a, true));
    }
    QIRA_ANNOT_CATCH_LOG_RETHROW(function)
}

}  // namespace TurnedAnnotationDetail

// The remainder keeps the sign of its input, so negative results are moved up by one turn: 725
// gives 5, and -90 gives -90 and then 270.
double TurnedAnnotation::ReduceAngle(double degrees, const char* function)
{
    // Infinities and NaN have no remainder to reduce to, so they are refused with the value in the
    // error.
    if (!std::isfinite(degrees)) CORVANE_THROW(ERR_WRONG_PARAM, function, Bast::ToWStr(degrees));
    // fmod, not a loop of 360 steps: 1e300 is reduced at once.
    double a = std::fmod(degrees, 360.0);
    if (a < 0) a += 360.0;
    if (a >= 360.0) a = 0;  // a tiny negative value rounds up to 360
    // The remainder of -360 is negative zero, which the test for a < 0 lets through; this turns it
    // into plain zero.
    return a == 0 ? 0.0 : a;
}

// ---------------------------------------------------------------- stamps

StampAnnotation::StampAnnotation(std::shared_ptr<Varn::DAL::Stamp> annotation_, PdfDocument* document_,
                                 std::shared_ptr<PdfPage> page_, QObject* parent)
    : MarkupAnnotation(annotation_, document_, std::move(page_), parent), typed(std::move(annotation_))
{
}

StampAnnotation::~StampAnnotation() = default;

void StampAnnotation::GetOrigRectPoints(PointXUS& p1, PointXUS& p2, PointXUS& p3, PointXUS& p4) const
{
    TurnedAnnotationDetail::TurnedCorners(*typed, document, *page, p1, p2, p3, p4,
                                          "Corvane::Qira::StampAnnotation::GetOrigRectPoints");
}

qreal StampAnnotation::GetRotate() const
{
    return TurnedAnnotationDetail::RotationOf(*typed, document, "Corvane::Qira::StampAnnotation::GetRotate");
}

void StampAnnotation::SetRotate(qreal degrees)
{
    TurnedAnnotationDetail::Turn(*typed, document, degrees, "Corvane::Qira::StampAnnotation::SetRotate");
}

// Renders page 1 of the stamp's icon document at the size it has on the primary screen at the
// given zoom. Failures are thrown, not logged here.
void StampAnnotation::GetCursorImage(int stampType, QImage& image, qreal zoom)
{
    static constexpr const char* fn = "Corvane::Qira::StampAnnotation::GetCursorImage";
    const char* name = PdfPage::StampName(stampType);
    // An unknown type is no error at this point: it is logged, and the null pointer is replaced
    // because name is used as text from here on.
    if (name == nullptr) {
        LogMessage(LOG_AT(fn), QStringLiteral("Warning: unrecongnized icon name"));
        name = "";
    }
    const std::shared_ptr<Varn::DAL::Document> icons = Varn::DAL::Stamp::GetIconDocument(name);
    if (!icons) CORVANE_THROW(Varn::ERR_OBJECT_NOT_FOUND, fn, Bast::U8ToU16(name));
    // This is the icon document's own lock, not that of a user's document. It is held to the end
    // of the function because the page is read and rendered below.
    auto lock = icons->Lock();
    const std::shared_ptr<Varn::DAL::Page> iconPage = icons->GetPage(1);
    if (!iconPage) CORVANE_THROW(Varn::ERR_OBJECT_NOT_FOUND, fn, Bast::U8ToU16(name));
    const Varn::DAL::PageRect crop = iconPage->GetCropBox();
    const double unit = PdfPage::UsableUserUnit(iconPage->GetUserUnit());
    const UserToQiraMatrix m = PdfPage::MakeUserSpaceToQiraMatrix(crop, unit, iconPage->GetRotation().Get());
    // The crop box after the page's unit and rotation. The picture takes its shape from this box,
    // since a quarter turn swaps width and height.
    const RectXUS box = m.TransformAlignedRect(crop);
    // Written as negated comparisons so that NaN sides are refused along with negative ones.
    if (!(crop.Width() >= 0) || !(crop.Height() >= 0) || !(box.Width() >= 0) || !(box.Height() >= 0))
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(box.Width()), Bast::ToWStr(box.Height()));
    // Without a screen, 96 dpi and a ratio of 1 stand in.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
    const double ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    // Device pixels per point. With zoom and content scale 1, 96 dpi and a ratio of 2, k is 96 /
    // 72 * 2 = 2.667, so a box 72 points wide becomes 192 pixels wide.
    const double k = zoom * GetContentScaleFactor() * dpi / 72.0 * ratio;
    double w = box.Width() * k, h = box.Height() * k;
    // Checked before rounding, because converting an infinite or NaN value to an integer gives no
    // usable size.
    if (!std::isfinite(w) || !std::isfinite(h)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(w), Bast::ToWStr(h));
    // A cursor is small: the picture keeps its shape within the cap.
    const double side = std::max(w, h);
    // Both sides shrink by the same factor, taken from the longer one: if that is twice the cap,
    // each side is halved.
    if (side > kMaxCursorSide) w *= kMaxCursorSide / side, h *= kMaxCursorSide / side;
    // A zoom of zero still gives a picture of 1 by 1 pixel, not a null image.
    const QSize size(std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h))));
    // Premultiplied and started from zero, as the annotation pictures are.
    QImage picture(size, QImage::Format_RGBA8888_Premultiplied);
    if (picture.isNull()) CORVANE_THROW(Varn::ERR_NOT_ENOUGH_RESOURCES, fn);
    picture.fill(Qt::transparent);
    iconPage->Render(picture.bits(), std::uint32_t(size.width()), std::uint32_t(size.height()), 3, {0, 0, 0}, true,
                     -qint64(picture.bytesPerLine()), crop, crop, iconPage->GetRotation(), 2, nullptr, 0, nullptr);
    // Assigned last, so that the caller's image is untouched when something above throws.
    image = picture;
}

// ---------------------------------------------------------------- watermarks

WatermarkAnnotation::WatermarkAnnotation(std::shared_ptr<Varn::DAL::Watermark> annotation_, PdfDocument* document_,
                                         std::shared_ptr<PdfPage> page_, QObject* parent)
    : Annotation(annotation_, document_, std::move(page_), parent), typed(std::move(annotation_))
{
}

WatermarkAnnotation::~WatermarkAnnotation() = default;

// A failed read is logged and answered with 0.5, so callers cannot tell it from a real half
// opacity.
qreal WatermarkAnnotation::GetOpacity() const
{
    try {
        auto lock = document->Lock();
        return typed->GetOpacity();
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::WatermarkAnnotation::GetOpacity")
    return 0.5;
}

// The value goes to the library without being clamped here, and a failure is logged and then
// thrown on to the caller.
void WatermarkAnnotation::SetOpacityOrThrow(qreal opacity)
{
    try {
        auto lock = document->Lock();
        typed->SetOpacity(opacity);
    }
    QIRA_ANNOT_CATCH_LOG_RETHROW("Corvane::Qira::WatermarkAnnotation::SetOpacity")
}

void WatermarkAnnotation::GetOrigRectPoints(PointXUS& p1, PointXUS& p2, PointXUS& p3, PointXUS& p4) const
{
    TurnedAnnotationDetail::TurnedCorners(*typed, document, *page, p1, p2, p3, p4,
                                          "Corvane::Qira::WatermarkAnnotation::GetOrigRectPoints");
}

// Can throw, as the stamp's reading can.
qreal WatermarkAnnotation::GetRotate() const
{
    return TurnedAnnotationDetail::RotationOf(*typed, document, "Corvane::Qira::WatermarkAnnotation::GetRotate");
}

// Takes any finite angle; 450 is stored as 90.
void WatermarkAnnotation::SetRotate(qreal degrees)
{
    TurnedAnnotationDetail::Turn(*typed, document, degrees, "Corvane::Qira::WatermarkAnnotation::SetRotate");
}

// Converts the rectangle from Qira's space to the page's user space before taking the lock.
// Nothing is caught here, so a failure of the library reaches the caller without being logged by
// this method.
void WatermarkAnnotation::SetWatermarkRect(const RectXUS& rect)
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ToUser(rect, x0, y0, x1, y1);
    auto lock = document->Lock();
    typed->SetRect(Varn::DAL::AnnotRect(x0, y0, x1, y1));
}

}  // namespace Corvane::Qira

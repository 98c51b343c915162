/*
 * Implements what the annotation wrappers have in common over the library's PDF annotations:
 * reading and writing entries, moving, rendering, replies and the choice of the typed wrapper.
 * Calls into the library run under the document's lock. Entry setters such as SetName come in
 * pairs: the OrThrow form skips a value already stored and lets errors out, the plain form calls
 * it and logs them. Geometry passes between page space and the file's user space through ToQira
 * and ToUser, which refuse non-finite rectangles. Annotations kept upright on a turned page need a
 * second mapping, on which ShownRectOf, ShownPointOf, BoundingRectOf and NativeAreaOf have to
 * agree.
 */
#include "Qira/Annotations/annotation.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <unordered_set>

#include "Qira/Annotations/PopUp/popupannotation.h"
#include "Qira/Annotations/StickyNote/stickynoteannotation.h"
#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/markupannotation.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/dal/AnnotDrawing.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/CaretAnnotation.h"
#include "varn/dal/FileAttachmentAnnotation.h"
#include "varn/dal/FreeTextAnnotation.h"
#include "varn/dal/InkAnnotation.h"
#include "varn/dal/LineAnnotation.h"
#include "varn/dal/LinkAnnotation.h"
#include "varn/dal/MarkupAnnotation.h"
#include "varn/dal/MediaAnnotations.h"
#include "varn/dal/Page.h"
#include "varn/dal/PolyAnnotation.h"
#include "varn/dal/PopupAnnotation.h"
#include "varn/dal/ShapeAnnotation.h"
#include "varn/dal/StampAnnotation.h"
#include "varn/dal/TextAnnotation.h"
#include "varn/dal/TextMarkup.h"
#include "varn/dal/WatermarkAnnotation.h"

namespace Corvane::Qira {

namespace AnnotationDetail {

// The wrapper of class W over a library object of class L, or null when the
// object is not of that class.
template <class W, class L>
AnnotationPtr WrapAs(const std::shared_ptr<Varn::DAL::Annotation>& native, PdfDocument* document,
                     const std::shared_ptr<PdfPage>& page)
{
    // The cast is checked, so an object whose class does not fit its type code gives null and not
    // a wrapper of the wrong kind.
    auto typed = std::dynamic_pointer_cast<L>(native);
    if (!typed) return nullptr;
    // Made without a QObject parent: the shared pointer owns the wrapper, and a parent would
    // delete it a second time.
    return std::make_shared<W>(typed, document, page, nullptr);
}

// One NaN or infinite coordinate is enough to throw; the error carries all four values.
void RequireFiniteRect(const RectXUS& r, const char* function)
{
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1))
        CORVANE_THROW(ERR_WRONG_PARAM, function, Bast::ToWStr(r.x0), Bast::ToWStr(r.y0), Bast::ToWStr(r.x1),
                      Bast::ToWStr(r.y1));
}

}  // namespace AnnotationDetail

// The document is held by a plain pointer and has to outlive the wrapper, whose destructor still
// locks it.
Annotation::Annotation(std::shared_ptr<Varn::DAL::Annotation> annotation_, PdfDocument* document_,
                       std::shared_ptr<PdfPage> page_, QObject* parent)
    : QObject(parent), page(std::move(page_)), document(document_), annotation(std::move(annotation_))
{
}

Annotation::~Annotation()
{
    // The library objects hold handles of the document's store.
    if (document != nullptr && annotation) {
        // The members of a subclass are already destroyed here, so this reset may drop the last
        // reference to the library object, which is why it is done under the lock.
        try {
            auto lock = document->Lock();
            annotation.reset();
        } catch (...) {
            // Taking the lock can throw, and a destructor must not let that out; the reference is
            // then dropped without it.
            annotation.reset();
        }
    }
}

// ---------------------------------------------------------------- geometry

RectXUS Annotation::ToQira(double x0, double y0, double x1, double y1) const
{
    // The matrix turns with the page, so x0 of the result need not come from x0 of the argument.
    const UserToQiraMatrix m = page->GetUserSpaceToQiraMatrix();
    const RectXUS r = m.TransformAlignedRect(Bast::Rect<Varn::UserSpace>(x0, y0, x1, y1));
    AnnotationDetail::RequireFiniteRect(r, "Corvane::Qira::Annotation::ToQira");
    return r;
}

// The inverse of ToQira. The corners may come in either order, and the four results are written
// only if nothing throws.
void Annotation::ToUser(const RectXUS& rect, double& x0, double& y0, double& x1, double& y1) const
{
    AnnotationDetail::RequireFiniteRect(rect, "Corvane::Qira::Annotation::ToUser");
    const Bast::Matrix<Varn::UserSpace, QiraUserSpace> m(page->GetUserSpaceToQiraMatrix());
    const auto r = m.GetInverted().TransformAlignedRect(rect.Normalized());
    x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
}

// The index counts the page's root annotations only, and the match is made with the library's own
// comparison, not by pointer.
quint32 Annotation::GetAnnotationIndex() const
{
    static constexpr const char* fn = "Corvane::Qira::Annotation::GetAnnotationIndex";
    try {
        auto lock = document->Lock();
        const auto roots = annotation->GetPage()->GetRootAnnotations();
        for (std::size_t i = 0; i < roots.size(); ++i)
            if (roots[i] && *roots[i] == *annotation) return quint32(i);
        // Reached when no root matches. The handler below catches and logs it, so the caller gets
        // 4294967295 and no exception.
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    }
    QIRA_ANNOT_CATCH_LOG(fn)
    return 4294967295u;
}

// A failed read also gives an empty string, which callers cannot tell from an annotation without a
// name.
QString Annotation::GetName() const
{
    try {
        auto lock = document->Lock();
        return WStringToQString(annotation->GetName());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::GetName")
    return QString();
}

// Reads the same entry as GetContents; only the name written to the log differs.
QString Annotation::GetAnnotationContent() const
{
    try {
        auto lock = document->Lock();
        return WStringToQString(annotation->GetContents());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::GetAnnotationContent")
    return QString();
}

QString Annotation::GetContents() const
{
    try {
        auto lock = document->Lock();
        return WStringToQString(annotation->GetContents());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::GetContents")
    return QString();
}

// Gives the modification date in local time, or for a markup annotation without one its creation
// date. When neither is set, the text the library left in raw is returned as it stands.
QString Annotation::GetModificationDate() const
{
    static constexpr const char* fn = "Corvane::Qira::Annotation::GetModificationDate";
    Varn::DAL::Date date;
    std::wstring raw;
    try {
        auto lock = document->Lock();
        const bool markup = annotation->IsMarkupAnnotation();
        try {
            annotation->GetModificationDate(date, raw);
        } catch (const Bast::Errors& e) {
            // A markup annotation that lacks the entry goes on to its creation date. Any other
            // error, or a missing entry on another kind of annotation, goes to the outer handler
            // and is logged.
            if (!(markup && e.LastCode() == "Varn::ERR_OBJECT_NOT_FOUND")) throw;
        }
        if (!date.IsSet() && markup) {
            auto m = std::dynamic_pointer_cast<Varn::DAL::MarkupAnnotation>(annotation);
            if (m) date = m->GetCreationDate();
        }
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
    } catch (...) {
        LogMessage(LOG_AT(fn), ErrorsToQString(Bast::Errors(ToErrorInfo(ERR_UNKNOWN), fn, __LINE__)));
    }
    if (!date.IsSet()) return WStringToQString(raw);
    // The file's time at its own offset from universal time, shown in local
    // time (the offset's minutes carry its sign).
    const int offset = (int(date.GetOffsetHours()) * 60 + int(date.GetOffsetMinutes())) * 60;
    // Hours 5 and minutes 30 give (5 * 60 + 30) * 60 = 19800 seconds; hours -3 and minutes -30
    // give -12600. Fields that form no valid date end up as an empty string.
    const QDateTime at(QDate(date.GetYear(), date.GetMonth(), date.GetDay()),
                       QTime(date.GetHour(), date.GetMinute(), date.GetSecond()), Qt::OffsetFromUTC, offset);
    return at.toLocalTime().toString(Qt::TextDate);
}

// The corner is picked after the transform, so it is the first corner in page space, not the
// file's. A failure gives (0, 0).
PointXUS Annotation::GetPosition() const
{
    try {
        auto lock = document->Lock();
        const auto r = annotation->GetRect();
        const RectXUS q = ToQira(r.x0, r.y0, r.x1, r.y1);
        return {q.x0, q.y0};
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::GetPosition")
    return {0, 0};
}

// Computed from the file's rectangle on each call, so a change of the page's rotation shows at
// once. A failure is logged and gives an empty rectangle at the origin.
RectXUS Annotation::GetBoundingRect() const
{
    try {
        auto lock = document->Lock();
        const auto r = annotation->GetRect();
        return ToQira(r.x0, r.y0, r.x1, r.y1);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::GetBoundingRect")
    return RectXUS(0, 0, 0, 0);
}

QString Annotation::GetRectFault() const
{
    try {
        auto lock = document->Lock();
        return QString::fromStdString(annotation->GetRectFault());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::GetRectFault")
    return {};
}

// Has no handler, so a failure reaches the caller.
bool Annotation::SharesNormalAppearance(int kind) const
{
    auto lock = document->Lock();
    return annotation->SharesNormalAppearance(kind);
}

void Annotation::SetBoundingRect(const RectXUS& rect)
{
    try {
        SetBoundingRectOrThrow(rect);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::SetBoundingRect")
}

void Annotation::SetBoundingRectOrThrow(const RectXUS& rect)
{
    // Compared in page space before any conversion, so an unchanged rectangle is not rewritten
    // with the rounding of a trip through the matrix.
    if (GetBoundingRect() == rect) return;
    double x0, y0, x1, y1;
    ToUser(rect, x0, y0, x1, y1);
    auto lock = document->Lock();
    annotation->SetRect(Varn::DAL::AnnotRect(x0, y0, x1, y1));
}

// Shifts both corners alike and so keeps the size: (10, 10, 30, 20) moved by (5, -3) becomes (15,
// 7, 35, 17).
void Annotation::MoveRectangleOrThrow(OffsetXUS offset)
{
    if (offset.x == 0 && offset.y == 0) return;
    const RectXUS r = GetBoundingRect();
    SetBoundingRectOrThrow(RectXUS(r.x0 + offset.x, r.y0 + offset.y, r.x1 + offset.x, r.y1 + offset.y));
}

// For annotations whose drawing has to move along with the rectangle. The offset is found as the
// difference of two converted rectangles, which cancels the matrix's translation and leaves its
// turn and scale. On an unturned page with a unit of 1, (5, 3) becomes (5, -3), since y grows
// upwards in user space.
void Annotation::MoveDrawingOrThrow(Varn::DAL::DrawnMarkup& drawn, OffsetXUS offset)
{
    if (offset.x == 0 && offset.y == 0) return;
    const RectXUS r = GetBoundingRect();
    double x0, y0, x1, y1, mx0, my0, mx1, my1;
    ToUser(r, x0, y0, x1, y1);
    ToUser(RectXUS(r.x0 + offset.x, r.y0 + offset.y, r.x1 + offset.x, r.y1 + offset.y), mx0, my0, mx1, my1);
    auto lock = document->Lock();
    drawn.Move(mx0 - x0, my0 - y0);
}

// Moves the annotation through the virtual MoveOrThrow and then shifts its replies, at every
// depth, by the distance its rectangle really travelled in user space. That distance is measured
// and not computed from offset, so it holds for turned pages and for subclasses that move in their
// own way.
void Annotation::MoveWithRepliesOrThrow(OffsetXUS offset)
{
    Varn::DAL::AnnotRect before;
    {
        auto lock = document->Lock();
        before = annotation->GetRect();
    }
    MoveOrThrow(offset);
    auto lock = document->Lock();
    // An annotation that is neither a root nor a reply moves alone.
    if (!annotation->IsRoot() && !annotation->IsReply()) return;
    const Varn::DAL::AnnotRect after = annotation->GetRect();
    // The note's top left corner travelled this far (a note keeps its size).
    const double dx = after.x0 - before.x0, dy = after.y1 - before.y1;
    // A non-finite distance would spoil the rectangle of every reply, so the replies then stay
    // where they are.
    if ((dx == 0 && dy == 0) || !std::isfinite(dx) || !std::isfinite(dy)) return;
    std::vector<std::shared_ptr<Varn::DAL::Annotation>> work = annotation->GetReplies();
    // Each reply once, however the file links them.
    std::unordered_set<const void*> moved{annotation->GetHandle().GetRep()};
    // The set starts with the annotation itself, so links that lead back to it end there. After
    // 65536 replies the walk stops and the rest are not moved.
    while (!work.empty() && moved.size() <= (std::size_t(1) << 16)) {
        const std::shared_ptr<Varn::DAL::Annotation> reply = work.back();
        work.pop_back();
        // The insertion fails for a handle already seen, which drops duplicates and ends cycles.
        if (!reply || !moved.insert(reply->GetHandle().GetRep()).second) continue;
        const Varn::DAL::AnnotRect r = reply->GetRect();
        reply->SetRect(Varn::DAL::AnnotRect(r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy));
        for (auto& deeper : reply->GetReplies()) work.push_back(std::move(deeper));
    }
}

void Annotation::Move(OffsetXUS offset)
{
    try {
        MoveOrThrow(offset);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::Move")
}

// ---------------------------------------------------------------- entries

bool Annotation::GetFlag(int flag) const
{
    try {
        auto lock = document->Lock();
        return annotation->GetFlag(static_cast<Varn::DAL::AnnotationFlag>(flag));
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::GetFlag")
    return false;
}

void Annotation::SetFlag(int flag, bool on)
{
    try {
        SetFlagOrThrow(flag, on);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::SetFlag")
}

void Annotation::SetFlagOrThrow(int flag, bool on)
{
    // A flag that already has the wanted value is not written, so the document is left unchanged.
    if (GetFlag(flag) == on) return;
    auto lock = document->Lock();
    annotation->SetFlag(static_cast<Varn::DAL::AnnotationFlag>(flag), on);
}

// The colour has alpha 255 in each case; whether there is a colour at all is told by noColor
// alone. A failure reports black with noColor set.
QColor Annotation::GetColor(bool& noColor) const
{
    try {
        auto lock = document->Lock();
        const auto c = annotation->GetColor();
        noColor = c.noColor != 0;
        return QColor(c.red, c.green, c.blue, 255);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::GetColor")
    noColor = true;
    return QColor(Qt::black);
}

// Unlike SetFlag or SetName, this one throws again after logging, so callers have to be ready for
// an exception.
void Annotation::SetColor(const QColor& color, bool noColor)
{
    try {
        SetColorOrThrow(color, noColor);
    }
    QIRA_ANNOT_CATCH_LOG_RETHROW("Corvane::Qira::Annotation::SetColor")
}

void Annotation::SetColorOrThrow(const QColor& color, bool noColor)
{
    bool currentNoColor = false;
    const QColor current = GetColor(currentNoColor);
    // The stored colour is read back with alpha 255, so a translucent colour counts as different
    // and is written, without its alpha.
    if (current == color && currentNoColor == noColor) return;
    Varn::DAL::Annotation::ColorRGB c(std::uint8_t(color.red()), std::uint8_t(color.green()),
                                      std::uint8_t(color.blue()));
    c.noColor = noColor ? 1 : 0;
    auto lock = document->Lock();
    annotation->SetColor(c);
}

void Annotation::SetOpacity(qreal opacity)
{
    try {
        SetOpacityOrThrow(opacity);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::SetOpacity")
}

// The base class writes nothing and does not throw, despite the name; it leaves a line in the log.
// Kinds that have an opacity override it.
void Annotation::SetOpacityOrThrow(qreal)
{
    LogMessage(LOG_AT("Corvane::Qira::Annotation::SetOpacity"), QStringLiteral("Override me!"));
}

// The fallback of 1.0 is also the width PDF assumes when an annotation states none.
qreal Annotation::GetBorderLineWidth() const
{
    try {
        auto lock = document->Lock();
        return annotation->GetBorderLineWidth();
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::GetBorderLineWidth")
    return 1.0;
}

void Annotation::SetBorderLineWidth(qreal width)
{
    try {
        SetBorderLineWidthOrThrow(width);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::SetBorderLineWidth")
}

void Annotation::SetBorderLineWidthOrThrow(qreal width)
{
    if (GetBorderLineWidth() == width) return;
    auto lock = document->Lock();
    annotation->SetBorderLineWidth(width);
}

DashPattern Annotation::GetBorderDashPattern() const
{
    try {
        auto lock = document->Lock();
        const auto p = annotation->GetBorderDashPattern();
        DashPattern result;
        // Copied value by value, since the two sides use different containers. An empty array
        // stands for a solid line.
        for (double v : p.array) result.dashArray.append(v);
        result.phase = p.phase;
        return result;
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::GetBorderDashPattern")
    return DashPattern();
}

void Annotation::SetBorderDashPattern(const DashPattern& pattern)
{
    try {
        SetBorderDashPatternOrThrow(pattern);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::SetBorderDashPattern")
}

void Annotation::SetBorderDashPatternOrThrow(const DashPattern& pattern)
{
    // Both the dashes and the phase belong to the pattern, so they are read, compared and written
    // together.
    if (GetBorderDashPattern() == pattern) return;
    Varn::DAL::DashPattern p;
    for (qreal v : pattern.dashArray) p.array.push_back(v);
    p.phase = pattern.phase;
    auto lock = document->Lock();
    annotation->SetBorderDashPattern(p);
}

int Annotation::GetBorderStyle() const
{
    try {
        auto lock = document->Lock();
        const int s = int(annotation->GetBorderStyle());
        // Styles 1 to 4 pass; anything else the library reports, such as 5, is given as 0.
        return s >= 1 && s <= 4 ? s : 0;
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::GetBorderStyle")
    return 0;
}

void Annotation::SetBorderStyle(int style)
{
    try {
        SetBorderStyleOrThrow(style);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::SetBorderStyle")
}

void Annotation::SetBorderStyleOrThrow(int style)
{
    if (GetBorderStyle() == style) return;
    // The same limits as in GetBorderStyle: 7 is written as 0. The comparison above uses the
    // unlimited value, so 7 leads to a write even where 0 is stored.
    const int written = style >= 1 && style <= 4 ? style : 0;
    auto lock = document->Lock();
    annotation->SetBorderStyle(static_cast<Varn::ADP::BorderStyleKind>(written));
}

void Annotation::SetName(const QString& name)
{
    try {
        SetNameOrThrow(name);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::SetName")
}

void Annotation::SetNameOrThrow(const QString& name)
{
    if (GetName() == name) return;
    auto lock = document->Lock();
    annotation->SetName(QStringToWString(name));
}

void Annotation::SetAnnotationContent(const QString& text)
{
    try {
        SetAnnotationContentOrThrow(text);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::SetAnnotationContent")
}

void Annotation::SetAnnotationContentOrThrow(const QString& text)
{
    // The comparison is made on the converted text; the conversion back to a wide string is needed
    // only for a write.
    if (GetAnnotationContent() == text) return;
    auto lock = document->Lock();
    annotation->SetContents(QStringToWString(text));
}

// ---------------------------------------------------------------- drawing

// The library's rectangles and turn of a drawing request (page space to the
// file's user space).
struct Annotation::NativeArea {
    Varn::DAL::AnnotRect area, shown;
    // The value of shown counts only while this is set; otherwise the library is given a null
    // pointer in its place.
    bool hasShown = false;
    Varn::DAL::AnnotRotation turn;
};

void Annotation::Render(int appearance, uchar* bits, int width, int height, int pixelFormat,
                        const std::vector<double>& values, bool alpha, int stride, const RectAltXUS& area,
                        const int& rotation, const RectAltXUS* shown)
{
    // A failure goes to the item that asked for the picture, which logs it
    // once.
    auto lock = document->Lock();
    // NativeAreaOf reads a flag through GetFlag, which locks the document again, so the lock has
    // to be one that the same thread can take twice.
    const NativeArea n = NativeAreaOf(area, rotation, shown);
    // The size goes over as unsigned, so it must not be negative: -1 would become 4294967295. The
    // pointers refer to the local n, which lives until the call returns.
    annotation->Render(appearance, bits, std::uint32_t(width), std::uint32_t(height), pixelFormat, values, alpha,
                       stride, &n.area, &n.turn, n.hasShown ? &n.shown : nullptr);
}

bool Annotation::DrawsPageContentOver() const
{
    auto lock = document->Lock();
    return annotation->DrawsPageContentOver();
}

// Maps area and shown just as Render does, so pictures made with the same arguments cover the same
// part of the annotation. Errors go to the caller.
void Annotation::RenderWithoutPageContent(int appearance, uchar* bits, int width, int height, int pixelFormat,
                                          const std::vector<double>& values, bool alpha, int stride,
                                          const RectAltXUS& area, const int& rotation, const RectAltXUS* shown)
{
    auto lock = document->Lock();
    const NativeArea n = NativeAreaOf(area, rotation, shown);
    annotation->RenderWithoutPageContent(appearance, bits, std::uint32_t(width), std::uint32_t(height), pixelFormat,
                                         values, alpha, stride, &n.area, &n.turn, n.hasShown ? &n.shown : nullptr);
}

// Takes no appearance kind, unlike the other two; the mapping of the rectangles is the same.
void Annotation::RenderPageContent(uchar* bits, int width, int height, int pixelFormat,
                                   const std::vector<double>& values, bool alpha, int stride, const RectAltXUS& area,
                                   const int& rotation, const RectAltXUS* shown)
{
    auto lock = document->Lock();
    const NativeArea n = NativeAreaOf(area, rotation, shown);
    annotation->RenderPageContent(bits, std::uint32_t(width), std::uint32_t(height), pixelFormat, values, alpha,
                                  stride, &n.area, &n.turn, n.hasShown ? &n.shown : nullptr);
}

// True only for an annotation with the NoRotate flag on a turned page. On an unturned page the
// upright and the ordinary mapping coincide, so the special handling is left out.
bool Annotation::IsShownUpright() const
{
    if (!page || !GetFlag(int(Varn::DAL::AnnotationFlag::NoRotate))) return false;
    return Bast::RightAngles<Bast::RightAnglesDegsCS>(std::int16_t(page->GetRotation()), true).Get() != 0;
}

namespace AnnotationDetail {

// The unturned box of an annotation kept upright: the page-space image of
// the upper-left corner of its Rect (x0, y1 in the PDF space) and the sides
// of Rect as the page space measures them.
struct UprightBox {
    double x = 0, y = 0, width = 0, height = 0;
};

// The sides are measured as distances between transformed corners, so they hold for any turn: a
// Rect of 100 by 50 on a page turned by 90 degrees, at a unit of 1, gives a box of 100 by 50,
// although its image in page space is 50 wide and 100 high.
UprightBox UprightBoxOf(const UserToQiraMatrix& m, double x0, double y0, double x1, double y1)
{
    using UserPoint = Bast::Point<Varn::UserSpace>;
    const auto corner = m.Transform(UserPoint{x0, y1});
    const auto right = m.Transform(UserPoint{x1, y1});
    const auto below = m.Transform(UserPoint{x0, y0});
    return {corner.x, corner.y, std::hypot(right.x - corner.x, right.y - corner.y),
            std::hypot(below.x - corner.x, below.y - corner.y)};
}

}  // namespace AnnotationDetail

// Turns the rectangle the file implies into the one the eye sees. An annotation that is not kept
// upright, or a failure, gives bounding back unchanged.
RectXUS Annotation::ShownRectOf(const RectXUS& bounding) const
{
    try {
        if (!IsShownUpright()) return bounding;
        double x0, y0, x1, y1;
        ToUser(bounding, x0, y0, x1, y1);
        // With a matrix that sends (x, y) to (y, x), bounding (200, 100, 250, 200) is the Rect
        // (100, 200, 200, 250). Its upper-left corner (100, 250) lands on (250, 100), and the box
        // becomes (250, 100, 350, 150).
        const auto box = AnnotationDetail::UprightBoxOf(page->GetUserSpaceToQiraMatrix(), x0, y0, x1, y1);
        const RectXUS shown(box.x, box.y, box.x + box.width, box.y + box.height);
        AnnotationDetail::RequireFiniteRect(shown, "Corvane::Qira::Annotation::ShownRectOf");
        return shown;
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::ShownRectOf")
    return bounding;
}

// Carries a point of the annotation to the place it has when the annotation is shown upright,
// keeping its relative position within Rect.
PointXUS Annotation::ShownPointOf(const PointXUS& point) const
{
    try {
        if (!IsShownUpright()) return point;
        double x0, y0, x1, y1;
        ToUser(GetBoundingRect(), x0, y0, x1, y1);
        const UserToQiraMatrix m = page->GetUserSpaceToQiraMatrix();
        const auto box = AnnotationDetail::UprightBoxOf(m, x0, y0, x1, y1);
        // A Rect without width or height would make the divisions below fail; the negated form
        // catches NaN as well.
        if (!(x1 > x0) || !(y1 > y0)) return point;
        const auto p = Bast::Matrix<Varn::UserSpace, QiraUserSpace>(m).GetInverted().Transform(point);
        // With the matrix and Rect used for ShownRectOf, the point (225, 150) is (150, 225) in
        // user space, and gives x = 250 + 50 * 100 / 100 = 300 and y = 100 + 25 * 50 / 50 = 125:
        // the middle stays the middle.
        const PointXUS shown{box.x + (p.x - x0) * box.width / (x1 - x0), box.y + (y1 - p.y) * box.height / (y1 - y0)};
        // A non-finite result falls through to the unchanged point.
        if (std::isfinite(shown.x) && std::isfinite(shown.y)) return shown;
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::ShownPointOf")
    return point;
}

// The inverse of ShownRectOf: finds the page-space rectangle to store so that the annotation
// appears at shown. A change to one of the two has to be matched in the other.
RectXUS Annotation::BoundingRectOf(const RectXUS& shown) const
{
    try {
        if (!IsShownUpright()) return shown;
        const RectXUS box = shown.Normalized();
        const UserToQiraMatrix m = page->GetUserSpaceToQiraMatrix();
        // The page's matrix turns and scales by the user unit alike on both
        // axes.
        const double unit = std::hypot(m.a, m.b);
        // Rules out a division by zero or by NaN below.
        if (!(unit > 0) || !std::isfinite(unit)) return shown;
        const auto corner = Bast::Matrix<Varn::UserSpace, QiraUserSpace>(m).GetInverted().Transform(
            PointXUS{box.x0, box.y0});
        const double w = box.Width() / unit, h = box.Height() / unit;
        // The corner is the upper-left one, so Rect reaches right and down from it. The box (250,
        // 100, 350, 150) has its corner at (100, 250) and sides 100 and 50, which gives Rect (100,
        // 200, 200, 250) and again the bounding rectangle (200, 100, 250, 200).
        return ToQira(corner.x, corner.y - h, corner.x + w, corner.y);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::BoundingRectOf")
    return shown;
}

// Shared by the three render methods. The area is the annotation's ordinary bounding rectangle in
// page space; shown, if given, is the part to draw, measured for upright annotations on the
// upright box.
Annotation::NativeArea Annotation::NativeAreaOf(const RectAltXUS& area, int rotation,
                                                      const RectAltXUS* shown) const
{
    NativeArea n;
    double x0, y0, x1, y1;
    ToUser(area.Normalized(), x0, y0, x1, y1);
    n.area = Varn::DAL::AnnotRect(x0, y0, x1, y1);
    if (IsShownUpright()) {
        // Drawn unturned onto its upright box: a point of the box stands for
        // the point of Rect as far from its upper-left corner.
        const auto box = AnnotationDetail::UprightBoxOf(page->GetUserSpaceToQiraMatrix(), x0, y0, x1, y1);
        // With a box of no size there is nothing to scale by; hasShown stays false and the whole
        // area is drawn.
        if (shown != nullptr && box.width > 0 && box.height > 0) {
            const RectAltXUS s = shown->Normalized();
            const double fx = (x1 - x0) / box.width, fy = (y1 - y0) / box.height;
            // The vertical edges change places because y grows downwards in page space and upwards
            // in user space. For the box (250, 100, 350, 150) over Rect (100, 200, 200, 250), the
            // right half (300, 100, 350, 150) becomes (150, 200, 200, 250).
            n.shown = Varn::DAL::AnnotRect(x0 + (s.x0 - box.x) * fx, y1 - (s.y1 - box.y) * fy,
                                           x0 + (s.x1 - box.x) * fx, y1 - (s.y0 - box.y) * fy);
            n.hasShown = true;
        }
        // The rotation argument is ignored here: the picture is drawn unturned.
        n.turn = Varn::DAL::AnnotRotation(0, true);
        return n;
    }
    if (shown != nullptr) {
        // The four variables can be reused, as n.area already holds its own copy.
        ToUser(shown->Normalized(), x0, y0, x1, y1);
        n.shown = Varn::DAL::AnnotRect(x0, y0, x1, y1);
        n.hasShown = true;
    }
    n.turn = Varn::DAL::AnnotRotation(std::int16_t(rotation), true);
    return n;
}

// ---------------------------------------------------------------- identity

bool Annotation::operator==(const Annotation& other) const
{
    // The same wrapper is equal to itself even without a library object; two different wrappers of
    // which one has none are unequal. Otherwise the library decides, so separate wrappers of one
    // annotation compare equal.
    if (this == &other) return true;
    if (!annotation || !other.annotation) return false;
    try {
        auto lock = document->Lock();
        return *annotation == *other.annotation;
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::operator==")
    return false;
}

AnnotationInfo Annotation::GetAnnotationInfo() const
{
    AnnotationInfo info;
    info.pageNo = quint32(GetPageNo());
    info.type = GetType();
    // An annotation not found among the roots has the index 4294967295, which becomes -1 here.
    info.index = qint32(GetAnnotationIndex());
    return info;
}

int Annotation::GetPageNo() const
{
    try {
        auto lock = document->Lock();
        return int(annotation->GetPage()->GetPageNo());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::GetPageNo")
    return 0;
}

// The library's type code, on which Create chooses a wrapper. It is separate from GetType, which
// the wrapper classes define themselves.
int Annotation::GetNativeType() const
{
    auto lock = document->Lock();
    return int(annotation->GetType());
}

// Has no fallback answer: a failure is logged and then thrown on.
bool Annotation::IsRoot() const
{
    try {
        auto lock = document->Lock();
        return annotation->IsRoot();
    }
    QIRA_ANNOT_CATCH_LOG_RETHROW("Corvane::Qira::Annotation::IsRoot")
}

// ---------------------------------------------------------------- states

QString Annotation::UserName()
{
    // USER is the usual variable on Unix systems and USERNAME on Windows. With neither set the
    // result is empty, and callers supply their own replacement where they need one.
    QByteArray name = qgetenv("USER");
    if (name.isEmpty()) name = qgetenv("USERNAME");
    return QString::fromUtf8(name);
}

AnnotationMarkedState Annotation::GetStateMarked() const
{
    auto lock = document->Lock();
    return annotation->GetStateMarked() == Varn::DAL::Annotation::Marked ? StateMarked : StateUnmarked;
}

AnnotationReviewState Annotation::GetStateReview() const
{
    auto lock = document->Lock();
    const int s = int(annotation->GetStateReview());
    // Only 0 to 3 are passed on; any other state of the library is reported as ReviewNone.
    return s >= 0 && s <= 3 ? AnnotationReviewState(s) : ReviewNone;
}

// The state is stored together with the name of the user who set it. A value other than the two
// known ones changes nothing and raises no error.
void Annotation::SetStateMarked(int state)
{
    QString author = UserName();
    if (author.isEmpty()) author = tr("Unknown");
    auto lock = document->Lock();
    if (state == StateMarked)
        annotation->SetStateMarked(Varn::DAL::Annotation::Marked, QStringToWString(author));
    else if (state == StateUnmarked)
        annotation->SetStateMarked(Varn::DAL::Annotation::Unmarked, QStringToWString(author));
}

void Annotation::SetStateReview(unsigned state)
{
    QString author = UserName();
    if (author.isEmpty()) author = tr("Unknown");
    auto lock = document->Lock();
    // The parameter is unsigned, so a negative number arrives as a very large one and is ignored
    // like any value above 4.
    if (state <= 4)
        annotation->SetStateReview(static_cast<Varn::DAL::Annotation::StateReview>(state), QStringToWString(author));
}

// ---------------------------------------------------------------- replies

AnnotationPtr Annotation::AddReply(const RectXUS& rect)
{
    // Every failure in here, also of the conversion of rect, is logged and gives null.
    try {
        const std::wstring author = QStringToWString(UserName());
        double x0, y0, x1, y1;
        ToUser(rect, x0, y0, x1, y1);
        auto lock = document->Lock();
        auto reply = annotation->AddReplyStickyNote(Varn::DAL::AnnotRect(x0, y0, x1, y1), std::wstring());
        auto note = std::dynamic_pointer_cast<Varn::DAL::StickyNote>(reply);
        // The wrapper needs the sticky note class, so a reply of another class, or none, is
        // treated as an error.
        if (!note) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Qira::Annotation::AddReply");
        note->SetTitle(author);
        // A reply is read in its note's thread; on the page it draws nothing,
        // in other readers too.
        note->SetBlankAppearance();
        return std::make_shared<StickyNoteAnnotation>(note, document, page, nullptr);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::AddReply")
    return nullptr;
}

void Annotation::Delete()
{
    try {
        DeleteOrThrow();
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::Delete")
}

// The wrapper keeps its pointer to the library object afterwards, so a null test does not tell
// whether the annotation was deleted.
void Annotation::DeleteOrThrow()
{
    auto lock = document->Lock();
    annotation->Delete();
}

// Null has three meanings here: the annotation is no markup, it has no pop-up, or the read failed.
// Each call makes a new wrapper, so results should be compared by value and not by pointer.
std::shared_ptr<PopUpAnnotation> Annotation::GetPopUpAnnotation() const
{
    try {
        std::shared_ptr<Varn::DAL::Popup> popup;
        {
            auto lock = document->Lock();
            auto markup = std::dynamic_pointer_cast<Varn::DAL::MarkupAnnotation>(annotation);
            if (!markup) return nullptr;
            popup = std::dynamic_pointer_cast<Varn::DAL::Popup>(markup->GetMarkupPopup());
        }
        if (!popup) return nullptr;
        return std::make_shared<PopUpAnnotation>(popup, document, page, nullptr);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::GetPopUpAnnotation")
    return nullptr;
}

// Appends to replies without clearing it. Replies for which Create has no wrapper are left out,
// and false may leave some already appended.
bool Annotation::GetReplies(std::vector<AnnotationPtr>& replies) const
{
    try {
        std::vector<std::shared_ptr<Varn::DAL::Annotation>> natives;
        {
            auto lock = document->Lock();
            natives = annotation->GetReplies();
        }
        for (const auto& native : natives)
            if (AnnotationPtr wrapper = Create(native, document, page)) replies.push_back(wrapper);
        return true;
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::Annotation::GetReplies")
    return false;
}

// Takes only replies that CreateMarkup can wrap, so links and pop-ups are left out. Errors reach
// the caller, unlike in GetReplies.
std::shared_ptr<QVector<AnnotationPtr>> Annotation::GetMarkupReplies() const
{
    auto result = std::make_shared<QVector<AnnotationPtr>>();
    std::vector<std::shared_ptr<Varn::DAL::Annotation>> natives;
    {
        auto lock = document->Lock();
        natives = annotation->GetReplies();
    }
    for (const auto& native : natives)
        if (AnnotationPtr wrapper = CreateMarkup(native, document, page)) result->append(wrapper);
    return result;
}

std::shared_ptr<QVector<AnnotationPtr>> Annotation::GetGroupSubordinates() const
{
    auto result = std::make_shared<QVector<AnnotationPtr>>();
    std::vector<std::shared_ptr<Varn::DAL::Annotation>> natives;
    {
        auto lock = document->Lock();
        // The list is fetched under the lock; the wrappers are then made without holding it.
        natives = annotation->GetGroupSubordinates();
    }
    for (const auto& native : natives)
        if (AnnotationPtr wrapper = CreateMarkup(native, document, page)) result->append(wrapper);
    return result;
}

// ---------------------------------------------------------------- typed creation

AnnotationPtr Annotation::Create(const std::shared_ptr<Varn::DAL::Annotation>& native, PdfDocument* document,
                                 const std::shared_ptr<PdfPage>& page)
{
    using AnnotationDetail::WrapAs;
    if (!native) return nullptr;
    int code;
    {
        auto lock = document->Lock();
        code = int(native->GetType());
    }
    // Each case names a library class besides the wrapper, so code and class have to agree; a
    // mismatch gives null.
    switch (code) {
    case 0: return WrapAs<StickyNoteAnnotation, Varn::DAL::StickyNote>(native, document, page);
    case 1: return WrapAs<LinkAnnotation, Varn::DAL::Link>(native, document, page);
    case 2: return WrapAs<FreeTextAnnotation, Varn::DAL::FreeText>(native, document, page);
    case 3: return WrapAs<LineAnnotation, Varn::DAL::Line>(native, document, page);
    case 4: return WrapAs<SquareAnnotation, Varn::DAL::Square>(native, document, page);
    case 5: return WrapAs<CircleAnnotation, Varn::DAL::Circle>(native, document, page);
    case 6: return WrapAs<PolygonAnnotation, Varn::DAL::Polygon>(native, document, page);
    case 7: return WrapAs<PolyLineAnnotation, Varn::DAL::PolyLine>(native, document, page);
    case 8: return WrapAs<HighlightAnnotation, Varn::DAL::Highlight>(native, document, page);
    case 9: return WrapAs<UnderlineAnnotation, Varn::DAL::Underline>(native, document, page);
    case 10: return WrapAs<SquigglyAnnotation, Varn::DAL::Squiggly>(native, document, page);
    case 11: return WrapAs<StrikeOutAnnotation, Varn::DAL::StrikeOut>(native, document, page);
    case 12: return WrapAs<StampAnnotation, Varn::DAL::Stamp>(native, document, page);
    case 13: return WrapAs<CaretAnnotation, Varn::DAL::Caret>(native, document, page);
    case 14: return WrapAs<InkAnnotation, Varn::DAL::Ink>(native, document, page);
    case 15: return WrapAs<PopUpAnnotation, Varn::DAL::Popup>(native, document, page);
    case 16: return WrapAs<FileAttachmentAnnotation, Varn::DAL::FileAttachment>(native, document, page);
    case 17: return WrapAs<SoundAnnotation, Varn::DAL::Sound>(native, document, page);
    case 18: return WrapAs<MovieAnnotation, Varn::DAL::Movie>(native, document, page);
    case 19: return WrapAs<ScreenAnnotation, Varn::DAL::Screen>(native, document, page);
    case 22: return WrapAs<WatermarkAnnotation, Varn::DAL::Watermark>(native, document, page);
    // Codes without a wrapper, such as 20 and 21, are no error; GetReplies skips them.
    default: return nullptr;
    }
}

// Chooses by the object's class and not by its type code, so it needs no lock. Kinds outside the
// table, such as links, pop-ups, movies, screens and watermarks, give null.
AnnotationPtr Annotation::CreateMarkup(const std::shared_ptr<Varn::DAL::Annotation>& native, PdfDocument* document,
                                       const std::shared_ptr<PdfPage>& page)
{
    using AnnotationDetail::WrapAs;
    if (!native) return nullptr;
    using Maker = AnnotationPtr (*)(const std::shared_ptr<Varn::DAL::Annotation>&, PdfDocument*,
                                    const std::shared_ptr<PdfPage>&);
    // Built once, on the first call. A new markup kind has to be entered here as well as in
    // Create, or it will be missing from replies and groups.
    static const Maker makers[] = {
        &WrapAs<CaretAnnotation, Varn::DAL::Caret>,
        &WrapAs<CircleAnnotation, Varn::DAL::Circle>,
        &WrapAs<FileAttachmentAnnotation, Varn::DAL::FileAttachment>,
        &WrapAs<FreeTextAnnotation, Varn::DAL::FreeText>,
        &WrapAs<HighlightAnnotation, Varn::DAL::Highlight>,
        &WrapAs<InkAnnotation, Varn::DAL::Ink>,
        &WrapAs<LineAnnotation, Varn::DAL::Line>,
        &WrapAs<PolygonAnnotation, Varn::DAL::Polygon>,
        &WrapAs<PolyLineAnnotation, Varn::DAL::PolyLine>,
        &WrapAs<SoundAnnotation, Varn::DAL::Sound>,
        &WrapAs<SquareAnnotation, Varn::DAL::Square>,
        &WrapAs<SquigglyAnnotation, Varn::DAL::Squiggly>,
        &WrapAs<StampAnnotation, Varn::DAL::Stamp>,
        &WrapAs<StrikeOutAnnotation, Varn::DAL::StrikeOut>,
        &WrapAs<StickyNoteAnnotation, Varn::DAL::StickyNote>,
        &WrapAs<UnderlineAnnotation, Varn::DAL::Underline>,
    };
    // The first class that fits wins, so the order would matter if one library class in the table
    // derived from another.
    for (Maker make : makers)
        if (AnnotationPtr wrapper = make(native, document, page)) return wrapper;
    return nullptr;
}

}  // namespace Corvane::Qira

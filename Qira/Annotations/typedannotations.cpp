/*
 * Gives the application typed access to the library's annotations: each wrapper hands the native
 * object to its base class and keeps a second, typed pointer to the same object. Getters take the
 * document's lock, read from the library and, where needed, convert to Qira's space or types; on
 * failure they log and return a fallback. Setters whose names end in OrThrow let the failure
 * through, and their namesakes without it call them and only log. Fallbacks often equal a real
 * answer, so callers that must know about a failure need the throwing form where there is one.
 */
#include "Qira/Annotations/typedannotations.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Qira/Annotations/annotationlog.h"

#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/Errors.h"
#include "varn/dal/Action.h"
#include "varn/dal/CaretAnnotation.h"
#include "varn/dal/Destination.h"
#include "varn/dal/FileAttachmentAnnotation.h"
#include "varn/dal/FreeTextAnnotation.h"
#include "varn/dal/InkAnnotation.h"
#include "varn/dal/LineAnnotation.h"
#include "varn/dal/LinkAnnotation.h"
#include "varn/dal/MediaAnnotations.h"
#include "varn/dal/PolyAnnotation.h"
#include "varn/dal/ShapeAnnotation.h"
#include "varn/dal/StampAnnotation.h"
#include "varn/dal/WatermarkAnnotation.h"

namespace Corvane::Qira {

namespace {

// The application's wrapper of an annotation's action, owned by the caller
// alone (the document must not delete it too); none when it has no action.
template <class Typed>
std::unique_ptr<PDFAction> OwnedActionOf(const Typed& typed, PdfDocument* document)
{
    // Declared outside the block so that the action outlives the lock; the wrapper is made after
    // the lock is released.
    std::shared_ptr<Varn::DAL::Action> action;
    {
        auto lock = document->Lock();
        action = typed.GetAction();
    }
    if (!action) return nullptr;
    std::unique_ptr<PDFAction> wrapper(PDFAction::Create(action, document));
    // Clearing the Qt parent leaves the returned pointer as the only owner. With a parent still
    // set, the wrapper could be deleted twice.
    if (wrapper) wrapper->setParent(nullptr);
    return wrapper;
}

}  // namespace

// The base class gets a copy of the pointer and typed takes the original. This order is needed:
// the base is initialised first, and moving there would leave typed null.
#define QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(Name, BaseClass, Native)                                         \
    Name::Name(std::shared_ptr<Varn::DAL::Native> annotation_, PdfDocument* document_,                        \
               std::shared_ptr<PdfPage> page_, QObject* parent)                                               \
        : BaseClass(annotation_, document_, std::move(page_), parent), typed(std::move(annotation_))          \
    {                                                                                                         \
    }                                                                                                         \
    Name::~Name() = default;

QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(CaretAnnotation, MarkupAnnotation, Caret)
QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(MovieAnnotation, Annotation, Movie)

#undef QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE

SoundAnnotation::SoundAnnotation(std::shared_ptr<Varn::DAL::Sound> annotation_, PdfDocument* document_,
                                 std::shared_ptr<PdfPage> page_, QObject* parent)
    : MarkupAnnotation(annotation_, document_, std::move(page_), parent), typed(std::move(annotation_))
{
}

SoundAnnotation::~SoundAnnotation() = default;

// Turns the icon's name into a number, so "Mic" gives 1. A name not listed falls out of the try
// block to the same 4 that a failure gives, and 3 is never returned.
int SoundAnnotation::GetIconType() const
{
    try {
        std::string icon;
        {
            auto lock = document->Lock();
            icon = typed->GetIcon();
        }
        if (icon == "Speaker") return 0;
        if (icon == "Mic") return 1;
        if (icon == "Ear") return 2;
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::SoundAnnotation::GetIconType")
    return 4;
}

ScreenAnnotation::ScreenAnnotation(std::shared_ptr<Varn::DAL::Screen> annotation_, PdfDocument* document_,
                                   std::shared_ptr<PdfPage> page_, QObject* parent)
    : Annotation(annotation_, document_, std::move(page_), parent), typed(std::move(annotation_))
{
}

ScreenAnnotation::~ScreenAnnotation() = default;

// An empty string means either an empty title or a failed read.
QString ScreenAnnotation::GetTitle() const
{
    try {
        auto lock = document->Lock();
        return QString::fromStdWString(typed->GetTitle());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::ScreenAnnotation::GetTitle")
    return QString();
}

// Makes a new wrapper at each call, owned by the caller. Null stands for no action as well as for
// a failure.
std::unique_ptr<PDFAction> ScreenAnnotation::GetAction() const
{
    try {
        return OwnedActionOf(*typed, document);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::ScreenAnnotation::GetAction")
    return nullptr;
}

// Asks the library directly and makes no wrapper, which is cheaper than GetAction when only the
// presence matters.
bool ScreenAnnotation::HasAction() const
{
    try {
        auto lock = document->Lock();
        return bool(typed->GetAction());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::ScreenAnnotation::HasAction")
    return false;
}

QColor ScreenAnnotation::GetLineColor() const
{
    try {
        std::vector<double> c;
        {
            auto lock = document->Lock();
            c = typed->GetLineColor(3);
        }
        // Anything but three components is shown as fully transparent, the same answer as for a
        // failure.
        if (c.size() != 3) return QColor(Qt::transparent);
        // Clamped because QColor takes components from 0 to 1 here: 1.2 becomes 1 and -0.1 becomes
        // 0.
        return QColor::fromRgbF(std::clamp(c[0], 0.0, 1.0), std::clamp(c[1], 0.0, 1.0), std::clamp(c[2], 0.0, 1.0),
                                1.0);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::ScreenAnnotation::GetLineColor")
    return QColor(Qt::transparent);
}

}  // namespace Corvane::Qira

// ---------------------------------------------------------------- links, free texts, attachments

namespace Corvane::Qira {

LinkAnnotation::LinkAnnotation(std::shared_ptr<Varn::DAL::Link> annotation_, PdfDocument* document_,
                               std::shared_ptr<PdfPage> page_, QObject* parent)
    : Annotation(annotation_, document_, std::move(page_), parent), typed(std::move(annotation_))
{
}

LinkAnnotation::~LinkAnnotation() = default;

// Null covers both a link without an action and a failed read; the caller owns the wrapper.
std::unique_ptr<PDFAction> LinkAnnotation::GetAction() const
{
    try {
        return OwnedActionOf(*typed, document);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::LinkAnnotation::GetAction")
    return nullptr;
}

// The destination is shared with the library, not copied into a wrapper. Using it later happens
// outside the lock taken here.
std::shared_ptr<Varn::DAL::Destination> LinkAnnotation::GetDestination() const
{
    try {
        auto lock = document->Lock();
        return typed->GetDestination();
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::LinkAnnotation::GetDestination")
    return nullptr;
}

FreeTextAnnotation::FreeTextAnnotation(std::shared_ptr<Varn::DAL::FreeText> annotation_, PdfDocument* document_,
                                       std::shared_ptr<PdfPage> page_, QObject* parent)
    : MarkupAnnotation(annotation_, document_, std::move(page_), parent), typed(std::move(annotation_))
{
}

FreeTextAnnotation::~FreeTextAnnotation() = default;

// Returns the text area in Qira's space. The box and the check of its indents are read under one
// lock, so both describe the same state of the annotation.
RectXUS FreeTextAnnotation::GetInnerRect() const
{
    try {
        Varn::DAL::AnnotRect box;
        bool fits = true;
        {
            auto lock = document->Lock();
            box = typed->GetTextBox();
            // Indents that do not fit the rectangle leave no text box.
            try {
                // Called only to see whether it throws; its result is not used.
                typed->GetInnerIndent();
            } catch (const Bast::Errors& errors) {
                // Only an inconsistency reported as the first error means indents that do not fit.
                // Everything else goes on to the outer handler, which logs it.
                if (errors.empty() || errors.front().code != Varn::GetErrorCodeName(Varn::ERR_INCONSISTENCY)) throw;
                fits = false;
            }
        }
        // A box with x0 = 50 and x1 = 40 is replaced by an empty one, and so is a box with NaN
        // sides, because the comparisons are negated. The empty box is still mapped below, so it
        // lands where the user space origin lies in Qira's space.
        if (!fits || !(box.x1 >= box.x0) || !(box.y1 >= box.y0)) box = Varn::DAL::AnnotRect(0, 0, 0, 0);
        return ToQira(box.x0, box.y0, box.x1, box.y1);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::FreeTextAnnotation::GetInnerRect")
    return RectXUS(0, 0, 0, 0);
}

// Returns up to three points in Qira's space, or an empty list when there is no callout.
QVector<PointXUS> FreeTextAnnotation::GetCalloutCoordinates() const
{
    QVector<PointXUS> out;
    try {
        std::array<double, 6> c{};
        {
            auto lock = document->Lock();
            c = typed->GetCalloutCoordinates();
        }
        // The library's array has a fixed size and marks unused points with -1. A point counts as
        // missing as soon as either coordinate is -1.
        const auto present = [&](int i) { return c[2 * i] != -1 && c[2 * i + 1] != -1; };
        if (!present(0)) return out;
        const UserToQiraMatrix m = page->GetUserSpaceToQiraMatrix();
        // Points count only without a gap: {10, 20, 30, 40, -1, -1} gives two points, and if the
        // second is missing the third is ignored.
        const int count = present(1) ? (present(2) ? 3 : 2) : 1;
        for (int i = 0; i < count; ++i) out.append(m.Transform(Bast::Point<Varn::UserSpace>(c[2 * i], c[2 * i + 1])));
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::FreeTextAnnotation::GetCalloutCoordinates")
    return out;
}

void FreeTextAnnotation::SetCalloutCoordinatesOrThrow(const QVector<PointXUS>& points)
{
    // Setting the points already there leaves the document unchanged. The comparison reads under
    // its own lock, which is released before the one below is taken.
    if (points == GetCalloutCoordinates()) return;
    // Starts with all points absent. An empty list, or one of more than three points, stores just
    // this, which GetCalloutCoordinates reads back as no callout. Two points fill the first four
    // numbers and leave the last two at -1.
    std::array<double, 6> c{-1, -1, -1, -1, -1, -1};
    if (points.size() >= 1 && points.size() <= 3) {
        // The page's matrix leads from user space to Qira's space, so its inverse is needed to
        // bring the points back.
        const Bast::Matrix<Varn::UserSpace, QiraUserSpace> m(page->GetUserSpaceToQiraMatrix());
        const auto back = m.GetInverted();
        for (int i = 0; i < points.size(); ++i) {
            const auto u = back.Transform(points[i]);
            c[2 * i] = u.x, c[2 * i + 1] = u.y;
        }
    }
    auto lock = document->Lock();
    typed->SetCalloutCoordinates(c);
}

void FreeTextAnnotation::SetCalloutCoordinates(const QVector<PointXUS>& points)
{
    try {
        SetCalloutCoordinatesOrThrow(points);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::FreeTextAnnotation::SetCalloutCoordinates")
}

void FreeTextAnnotation::MoveOrThrow(OffsetXUS offset)
{
    // The whole rectangle moves, and the text box and the callout with it:
    // the margins around the box (RD) stay as they are.
    MoveDrawingOrThrow(*typed, offset);
}

// Maps an outline to Qira's space and tidies it on the way. Kind 1 moves to a new start, 2 draws a
// line, 3 draws a curve with two control points and 0 closes the figure. The end point is in
// points[2] for each kind that has one.
QVector<FreeTextPathElement> FreeTextAnnotation::MapLineEnding(const std::vector<Varn::DAL::PathElement>& elements,
                                                               const UserToQiraMatrix& m)
{
    QVector<FreeTextPathElement> out;
    const auto map = [&m](const Varn::DAL::AnnotPoint& p) { return PointXUS(m.Transform(Bast::Point<Varn::UserSpace>(p.x, p.y))); };
    // An outline that draws before it moves starts at the user space origin. A single line to (5,
    // 5) therefore comes out as a move to the mapped (0, 0) and then the line.
    const auto startAtOrigin = [&] {
        if (!out.isEmpty()) return;
        FreeTextPathElement move;
        move.kind = 1;
        move.end = map(Varn::DAL::AnnotPoint{0, 0});
        out.append(move);
    };
    for (const Varn::DAL::PathElement& e : elements) {
        FreeTextPathElement element;
        element.kind = e.kind;
        switch (e.kind) {
        case 0:
            // A close with nothing before it, or right after another close, is dropped.
            if (out.isEmpty() || out.last().kind == 0) break;
            if (out.last().kind == 1) out.removeLast();
            out.append(element);
            break;
        case 1:
            element.end = map(e.points[2]);
            // Of several moves in a row only the last has an effect, so it replaces the one before
            // instead of adding an empty figure.
            if (!out.isEmpty() && out.last().kind == 1)
                out.last() = element;
            else
                out.append(element);
            break;
        case 2:
            startAtOrigin();
            element.end = map(e.points[2]);
            out.append(element);
            break;
        case 3:
            startAtOrigin();
            element.control1 = map(e.points[0]);
            element.control2 = map(e.points[1]);
            element.end = map(e.points[2]);
            out.append(element);
            break;
        // Unknown kinds are left out, and the rest of the outline is still mapped.
        default: break;
        }
    }
    return out;
}

// Copies the outline under the lock and maps it afterwards. An empty list means no line ending or
// a failed read.
QVector<FreeTextPathElement> FreeTextAnnotation::GetLineEnding() const
{
    try {
        Varn::DAL::PathOutline elements;
        {
            auto lock = document->Lock();
            elements = typed->GetLineEnding();
        }
        return MapLineEnding(elements, page->GetUserSpaceToQiraMatrix());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::FreeTextAnnotation::GetLineEnding")
    return {};
}

void FreeTextAnnotation::StoreInnerRect()
{
    const RectXUS r = GetInnerRect();
    // The last two arguments are width and height, not a corner: an inner rectangle from (10, 20)
    // to (110, 70) is stored as 10, 20, 100, 50. This is a snapshot, so later changes to the
    // annotation do not reach it until the method is called again.
    storedInnerRect = QRectF(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

int FreeTextAnnotation::GetLineEndingStyle() const
{
    try {
        auto lock = document->Lock();
        const int style = int(typed->GetLineEndingStyle());
        // Styles outside 0 to 9 are reported as 5, the value a failure gives too, so callers can
        // rely on the range.
        return style >= 0 && style <= 9 ? style : 5;
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::FreeTextAnnotation::GetLineEndingStyle")
    return 5;
}

namespace TypedAnnotationsDetail {

// Tells two cases apart: no components give a valid colour that is fully transparent, while a
// count other than three gives an invalid QColor. Callers can test for the second with isValid.
QColor ColorOfComponents(const std::vector<double>& c)
{
    if (c.empty()) return QColor(Qt::transparent);
    if (c.size() != 3) return QColor();
    return QColor::fromRgbF(std::clamp(c[0], 0.0, 1.0), std::clamp(c[1], 0.0, 1.0), std::clamp(c[2], 0.0, 1.0));
}

// The components of one of a free text's colours. The library tells an
// appearance that sets no such colour by ERR_WRONG_PARAM of the reading
// function itself: that is no colour (no components), not a failure.
std::vector<double> FreeTextComponents(const Varn::DAL::FreeText& text, bool line)
{
    // Takes no lock itself, so the caller must hold the document's lock.
    try {
        return line ? text.GetLineColor() : text.GetTextColor();
    } catch (const Bast::Errors& errors) {
        const char* const reader =
            line ? "Corvane::Varn::DAL::FreeText::GetLineColor" : "Corvane::Varn::DAL::FreeText::GetTextColor";
        // The match is strict on purpose of the rule above: exactly one error, with that code,
        // from the reading function itself. The same code raised deeper down is passed on as a
        // failure. The null test must come before the string_view, which cannot be built from a
        // null pointer.
        if (errors.size() == 1 && errors.front().code == Varn::GetErrorCodeName(Varn::ERR_WRONG_PARAM) &&
            errors.front().function != nullptr && std::string_view(errors.front().function) == reader)
            return {};
        throw;
    }
}

}  // namespace TypedAnnotationsDetail

// An appearance without a line colour gives transparent, while a failed read gives an invalid
// colour.
QColor FreeTextAnnotation::GetLineColor() const
{
    try {
        auto lock = document->Lock();
        return TypedAnnotationsDetail::ColorOfComponents(TypedAnnotationsDetail::FreeTextComponents(*typed, true));
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::FreeTextAnnotation::GetLineColor")
    return QColor();
}

// Follows the same rule as the line colour: transparent for none, invalid for a failure.
QColor FreeTextAnnotation::GetTextColor() const
{
    try {
        auto lock = document->Lock();
        return TypedAnnotationsDetail::ColorOfComponents(TypedAnnotationsDetail::FreeTextComponents(*typed, false));
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::FreeTextAnnotation::GetTextColor")
    return QColor();
}

FileAttachmentAnnotation::FileAttachmentAnnotation(std::shared_ptr<Varn::DAL::FileAttachment> annotation_,
                                                   PdfDocument* document_, std::shared_ptr<PdfPage> page_,
                                                   QObject* parent)
    : MarkupAnnotation(annotation_, document_, std::move(page_), parent), typed(std::move(annotation_))
{
}

FileAttachmentAnnotation::~FileAttachmentAnnotation() = default;

// The name is passed on as the library gives it, without a check against known icons; a failed
// read gives "PushPin".
QString FileAttachmentAnnotation::GetIconType() const
{
    try {
        auto lock = document->Lock();
        return QString::fromStdString(typed->GetIcon());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::FileAttachmentAnnotation::GetIconType")
    return QStringLiteral("PushPin");
}

// An empty name can also mean that the read failed and was logged.
QString FileAttachmentAnnotation::GetFileName() const
{
    try {
        auto lock = document->Lock();
        return QString::fromStdWString(typed->GetFileName());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::FileAttachmentAnnotation::GetFileName")
    return QString();
}

// The caller learns nothing of a failure here; SetIconTypeOrThrow reports it.
void FileAttachmentAnnotation::SetIconType(const QString& name)
{
    try {
        SetIconTypeOrThrow(name);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::FileAttachmentAnnotation::SetIconType")
}

void FileAttachmentAnnotation::SetIconTypeOrThrow(const QString& name)
{
    // The current icon changes nothing and takes no lock for the change.
    if (GetIconType() == name) return;
    auto lock = document->Lock();
    typed->SetIcon(name.toUtf8().toStdString());
}

// Returns normally even when no file could be written, so callers that must tell the user need
// ExportFileOrThrow.
void FileAttachmentAnnotation::ExportFile(const QString& path) const
{
    try {
        ExportFileOrThrow(path);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::FileAttachmentAnnotation::ExportFile")
}

void FileAttachmentAnnotation::ExportFileOrThrow(const QString& path) const
{
    // Held for the whole export, so other work that needs this document's lock waits until the
    // library is done with the file.
    auto lock = document->Lock();
    typed->ExportFile(path.toStdWString());
}

}  // namespace Corvane::Qira

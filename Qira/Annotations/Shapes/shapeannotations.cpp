/*
 * Reads and writes the geometry, colours and line endings of square, circle, line, polygon,
 * polyline and ink annotations, converting between the PDF's user space and Qira's page space.
 * Native calls made here run under the document lock, mostly in a small scope that ends before
 * points are converted. Squares and circles share an inner rectangle; the other kinds are lists of
 * strokes, and their base class compares and scales them through GetStrokesOrThrow and
 * WriteStrokesOrThrow, which each kind supplies. Methods ending in OrThrow leave errors to the
 * caller, while most others log them and return a default.
 */
#include "Qira/Annotations/Shapes/shapeannotations.h"

#include <array>
#include <cmath>

#include "Qira/Annotations/annotationcommands.h"
#include "Qira/Annotations/annotationlog.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/dal/InkAnnotation.h"
#include "varn/dal/LineAnnotation.h"
#include "varn/dal/PolyAnnotation.h"
#include "varn/dal/ShapeAnnotation.h"

namespace Corvane::Qira {

namespace ShapeAnnotationsDetail {

QColor InteriorColor(const Varn::DAL::Annotation::ColorRGB& c)
{
    // Transparency is the mark for "no colour"; real colours get alpha 255, so black stays
    // distinct from none.
    if (c.noColor) return Qt::transparent;
    return QColor::fromRgb(c.red, c.green, c.blue, 255);
}

int EndingCode(std::int32_t style)
{
    // The codes are those of LINE_ENDING_STYLE, where 5 is None. A value outside the range, such
    // as -1 or 12, becomes 5, so callers can use the result as a style without checking it.
    return style >= 0 && style <= 9 ? int(style) : 5;
}

// The interior colour of a library object that has one, logged on failure.
template <class Native>
QColor ReadInteriorColor(PdfDocument* document, const Native& native, const char* function)
{
    try {
        // Taken inside the try, so a failure to lock is logged like a failure to read.
        auto lock = document->Lock();
        return InteriorColor(native->GetInteriorColor());
    }
    QIRA_ANNOT_CATCH_LOG(function)
    return Qt::transparent;
}

// The two line endings of a library object that has them, 5 and 5 on
// failure (logged).
template <class Native>
void ReadLineEnding(PdfDocument* document, const Native& native, int& first, int& second, const char* function)
{
    // Set before anything can throw. The library fills the locals a and b, and the results are
    // assigned only after the call succeeded, so a failure cannot leave one ending new and the
    // other at its default.
    first = second = 5;
    try {
        Varn::ADP::LineEndingStyle a{}, b{};
        {
            auto lock = document->Lock();
            native->GetLineEnding(a, b);
        }
        first = EndingCode(a), second = EndingCode(b);
    }
    QIRA_ANNOT_CATCH_LOG(function)
}

}  // namespace ShapeAnnotationsDetail

// ---------------------------------------------------------------- squares and circles

InnerRectAnnotation::InnerRectAnnotation(std::shared_ptr<Varn::DAL::ShapeAnnotation> annotation_,
                                         PdfDocument* document_, std::shared_ptr<PdfPage> page_,
                                         const char* className_, QObject* parent)
    : MarkupAnnotation(annotation_, document_, std::move(page_), parent), shape(std::move(annotation_)),
      innerRectSource(std::string(className_) + "::GetInnerRect"),
      interiorColorSource(std::string(className_) + "::GetInteriorColor")
{
}

// Defined here although it is defaulted, like the other destructors in these classes.
InnerRectAnnotation::~InnerRectAnnotation() = default;

void InnerRectAnnotation::MoveOrThrow(OffsetXUS offset) { MoveDrawingOrThrow(*shape, offset); }

RectXUS InnerRectAnnotation::GetInnerRect() const
{
    try {
        std::array<double, 4> rd{};
        Varn::DAL::AnnotRect r;
        {
            auto lock = document->Lock();
            // Indents and rectangle are read under one lock so that they belong to the same state
            // of the annotation.
            rd = shape->GetInnerIndent();
            r = shape->GetRect().Normalized();
        }
        // Without RD the library answers -1 four times: nothing is indented.
        if (rd[0] == -1 && rd[1] == -1 && rd[2] == -1 && rd[3] == -1) rd = {0, 0, 0, 0};
        // The indents come as bottom, top, left, right, and y grows upwards in user space, so
        // bottom is added to y0 and top taken from y1. A rectangle (10, 10, 110, 60) with indents
        // 1, 2, 3, 4 gives (13, 11, 106, 58).
        const double bottom = rd[0], top = rd[1], left = rd[2], right = rd[3];
        const double x0 = r.x0 + left, y0 = r.y0 + bottom, x1 = r.x1 - right, y1 = r.y1 - top;
        // Indents larger than the rectangle would turn it inside out; they give the zero rectangle
        // instead. The negated form also catches NaN. An inner rectangle of exactly zero width or
        // height passes.
        if (!(x1 >= x0) || !(y1 >= y0)) return RectXUS(0, 0, 0, 0);
        return ToQira(x0, y0, x1, y1);
    }
    QIRA_ANNOT_CATCH_LOG(innerRectSource.c_str())
    return RectXUS(0, 0, 0, 0);
}

void InnerRectAnnotation::GetInnerIndents(double& left, double& top, double& right, double& bottom) const
{
    // Zero indents are the answer for every early exit, so the outputs are set first.
    left = top = right = bottom = 0;
    const RectXUS inner = GetInnerRect().Normalized(), outer = GetBoundingRect().Normalized();
    // The zero rectangle at the origin is how GetInnerRect reports a failure or impossible
    // indents. Without this test the distance from the origin to the annotation would come out as
    // an indent.
    if (inner.Width() == 0 && inner.Height() == 0 && inner.x0 == 0 && inner.y0 == 0) return;
    // Here y grows downwards, so y0 is the top edge. An outer (0, 0, 100, 50) with an inner (3, 2,
    // 96, 49) gives left 3, top 2, right 4, bottom 1.
    left = inner.x0 - outer.x0, top = inner.y0 - outer.y0;
    right = outer.x1 - inner.x1, bottom = outer.y1 - inner.y1;
}

QColor InnerRectAnnotation::GetInteriorColor() const
{
    return ShapeAnnotationsDetail::ReadInteriorColor(document, shape, interiorColorSource.c_str());
}

SquareAnnotation::SquareAnnotation(std::shared_ptr<Varn::DAL::Square> annotation_, PdfDocument* document_,
                                   std::shared_ptr<PdfPage> page_, QObject* parent)
    : InnerRectAnnotation(annotation_, document_, std::move(page_), "Corvane::Qira::SquareAnnotation", parent),
      typed(std::move(annotation_))
{
}

SquareAnnotation::~SquareAnnotation() = default;

CircleAnnotation::CircleAnnotation(std::shared_ptr<Varn::DAL::Circle> annotation_, PdfDocument* document_,
                                   std::shared_ptr<PdfPage> page_, QObject* parent)
    : InnerRectAnnotation(annotation_, document_, std::move(page_), "Corvane::Qira::CircleAnnotation", parent),
      typed(std::move(annotation_))
{
}

CircleAnnotation::~CircleAnnotation() = default;

// ---------------------------------------------------------------- the kinds drawn through points

Bast::Point<Varn::UserSpace> PointsShapeAnnotation::ToUserPoint(const PointXUS& p) const
{
    // The typed matrix fixes the direction: inverted, it leads from Qira's space back to user
    // space. It is fetched from the page on each call, so no stale copy can survive a change of
    // the page's matrix.
    const Bast::Matrix<Varn::UserSpace, QiraUserSpace> m(page->GetUserSpaceToQiraMatrix());
    return m.GetInverted().Transform(p);
}

PointXUS PointsShapeAnnotation::ToQiraPoint(const Bast::Point<Varn::UserSpace>& p) const
{
    return page->GetUserSpaceToQiraMatrix().Transform(p);
}

// An empty list can mean a logged failure as well as an annotation without strokes; code that must
// tell them apart needs GetStrokesOrThrow.
QVector<LineXUS> PointsShapeAnnotation::GetStrokes() const
{
    try {
        return GetStrokesOrThrow();
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::PointsShapeAnnotation::GetStrokes")
    return {};
}

void PointsShapeAnnotation::SetStrokesOrThrow(const QVector<LineXUS>& strokes)
{
    // An unchanged set never reaches the library. The comparison reads the current strokes, so a
    // failed read throws before anything is written.
    if (strokes == GetStrokesOrThrow()) return;
    WriteStrokesOrThrow(strokes);
}

void PointsShapeAnnotation::MoveOrThrow(OffsetXUS offset)
{
    // The library shifts the points and Rect together and keeps a look
    // another program wrote (redrawing it from the points would lose it).
    const auto drawn = std::dynamic_pointer_cast<Varn::DAL::DrawnMarkup>(GetNative());
    // Each kind built on this class must wrap a native object that is a DrawnMarkup; another one
    // ends here with an exception and nothing is moved.
    if (!drawn) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Qira::PointsShapeAnnotation::MoveOrThrow");
    MoveDrawingOrThrow(*drawn, offset);
}

void PointsShapeAnnotation::ScaleToOrThrow(const RectXUS& newRect)
{
    // The old box is read before the strokes are written, because the scaling is defined by the
    // old and the new box together.
    const RectXUS from = GetBoundingRect().Normalized(), to = newRect.Normalized();
    QVector<LineXUS> strokes = GetStrokesOrThrow();
    for (LineXUS& stroke : strokes) ChangeAnnotationBoundingRectSizeCommand::ScalePoints(stroke, from, to);
    SetStrokesOrThrow(strokes);
    // The box comes last, so it ends up as the requested one. It is set even when scaling left the
    // strokes equal and SetStrokesOrThrow wrote nothing.
    SetBoundingRectOrThrow(to);
}

LineAnnotation::LineAnnotation(std::shared_ptr<Varn::DAL::Line> annotation_, PdfDocument* document_,
                               std::shared_ptr<PdfPage> page_, QObject* parent)
    : PointsShapeAnnotation(annotation_, document_, std::move(page_), parent), typed(std::move(annotation_))
{
}

LineAnnotation::~LineAnnotation() = default;

QVector<LineXUS> LineAnnotation::GetStrokesOrThrow() const
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    {
        auto lock = document->Lock();
        typed->GetCoordinates(x1, y1, x2, y2);
    }
    // A line is one stroke of exactly two points; GetCoordinates indexes them without a check and
    // relies on that.
    return {LineXUS{ToQiraPoint({x1, y1}), ToQiraPoint({x2, y2})}};
}

void LineAnnotation::WriteStrokesOrThrow(const QVector<LineXUS>& strokes)
{
    // The size of the list is tested first, since first() must not be called on an empty one. The
    // indexing below depends on both tests.
    if (strokes.size() != 1 || strokes.first().size() != 2)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::LineAnnotation::WriteStrokesOrThrow");
    // Converted before the lock is taken, so the lock covers only the library call and a failing
    // conversion leaves the line as it was.
    const auto a = ToUserPoint(strokes[0][0]), b = ToUserPoint(strokes[0][1]);
    auto lock = document->Lock();
    typed->SetCoordinates(a.x, a.y, b.x, b.y);
}

// Logs and throws again, as there is no point that could stand for "unknown". The outputs are
// assigned only after a successful read.
void LineAnnotation::GetCoordinates(PointXUS& first, PointXUS& second) const
{
    try {
        const QVector<LineXUS> strokes = GetStrokesOrThrow();
        first = strokes[0][0], second = strokes[0][1];
    }
    QIRA_ANNOT_CATCH_LOG_RETHROW("Corvane::Qira::LineAnnotation::GetCoordinates")
}

// Drops the result of SetCoordinatesOrThrow and logs its errors, so the caller learns neither of a
// failure nor that nothing changed.
void LineAnnotation::SetCoordinates(PointXUS first, PointXUS second)
{
    try {
        SetCoordinatesOrThrow(first, second);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::LineAnnotation::SetCoordinates")
}

// Returns true only if the line was written. The order of the points counts: swapping the two ends
// is a change, as each end has its own line ending.
bool LineAnnotation::SetCoordinatesOrThrow(PointXUS first, PointXUS second)
{
    PointXUS a, b;
    GetCoordinates(a, b);
    if (a == first && b == second) return false;
    // Goes straight to the writer, since the comparison SetStrokesOrThrow would make has just been
    // done.
    WriteStrokesOrThrow({LineXUS{first, second}});
    return true;
}

void LineAnnotation::GetLineEnding(int& first, int& second) const
{
    ShapeAnnotationsDetail::ReadLineEnding(document, typed, first, second,
                                           "Corvane::Qira::LineAnnotation::GetLineEnding");
}

QColor LineAnnotation::GetInteriorColor() const
{
    return ShapeAnnotationsDetail::ReadInteriorColor(document, typed,
                                                     "Corvane::Qira::LineAnnotation::GetInteriorColor");
}

QVector<LineXUS> LineAnnotation::GetLeaderLines() const
{
    static constexpr const char* fn = "Corvane::Qira::LineAnnotation::GetLeaderLines";
    QVector<LineXUS> out;
    try {
        double ll = 0, lle = 0, llo = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        {
            auto lock = document->Lock();
            // Each length is read on its own: one that throws or is not finite counts as 0 without
            // losing the others. The coordinates are read outside this guard, because without them
            // nothing can be drawn, and their failure ends in the outer handler.
            const auto read = [&](double (Varn::DAL::Line::*get)() const) {
                try {
                    const double v = ((*typed).*get)();
                    return std::isfinite(v) ? v : 0.0;
                } catch (...) {
                    return 0.0;
                }
            };
            ll = read(&Varn::DAL::Line::GetLeaderLineLength);
            lle = read(&Varn::DAL::Line::GetLeaderLineExtensionLength);
            llo = read(&Varn::DAL::Line::GetLeaderLineOffsetLength);
            typed->GetCoordinates(x1, y1, x2, y2);
        }
        const double length = std::hypot(x2 - x1, y2 - y1);
        // No leader length means no leader lines. Points that coincide have no direction to be
        // perpendicular to, and dividing by their distance would fail; the negated test covers NaN
        // too.
        if (ll == 0 || !(length > 0) || !std::isfinite(length)) return out;
        // As the library draws them: the segment LL away from the points
        // (on the left of their direction for a positive LL), each leader
        // from LLO off its point to LLE past the segment.
        const double nx = -(y2 - y1) / length, ny = (x2 - x1) / length;
        // The sign of LL picks the side, and offset and extension must follow it. In user space,
        // the points (0, 0) and (10, 0) with LL 5, LLE 2 and LLO 1 give leaders (0, 1) to (0, 7)
        // and (10, 1) to (10, 7) and the segment (0, 5) to (10, 5). With LL -5 each y changes its
        // sign.
        const double side = ll > 0 ? 1 : -1;
        const auto at = [&](double x, double y, double along) {
            return ToQiraPoint({x + nx * along, y + ny * along});
        };
        out.append(LineXUS{at(x1, y1, side * llo), at(x1, y1, ll + side * lle)});
        out.append(LineXUS{at(x2, y2, side * llo), at(x2, y2, ll + side * lle)});
        // The segment comes third, after the leader of the first point and that of the second. LL
        // already carries its sign, so side is not applied.
        out.append(LineXUS{at(x1, y1, ll), at(x2, y2, ll)});
    }
    QIRA_ANNOT_CATCH_LOG(fn)
    return out;
}

bool LineAnnotation::GetDisplayCaption() const
{
    try {
        auto lock = document->Lock();
        return typed->GetDisplayCaption();
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::LineAnnotation::GetDisplayCaption")
    return false;
}

// Passes on the library's number as it is; 0 is also the answer after a logged failure.
int LineAnnotation::GetCaptionPositioning() const
{
    try {
        auto lock = document->Lock();
        return int(typed->GetCaptionPositioning());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::LineAnnotation::GetCaptionPositioning")
    return 0;
}

QPointF LineAnnotation::GetCaptionOffset() const
{
    try {
        double dx = 0, dy = 0;
        {
            auto lock = document->Lock();
            // The flag selects the component: true reads the horizontal offset, false the vertical
            // one.
            dx = typed->GetCaptionOffset(true);
            dy = typed->GetCaptionOffset(false);
        }
        // A vector: the page matrix without its translation.
        const PointXUS origin = ToQiraPoint({0, 0}), end = ToQiraPoint({dx, dy});
        // If the page matrix flips y and adds 800, the offset (3, 4) maps to (3, 796) and the
        // origin to (0, 800), which leaves (3, -4).
        return QPointF(end.x - origin.x, end.y - origin.y);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::LineAnnotation::GetCaptionOffset")
    return QPointF();
}

VerticesAnnotation::VerticesAnnotation(std::shared_ptr<Varn::DAL::PolyAnnotation> annotation_,
                                       PdfDocument* document_, std::shared_ptr<PdfPage> page_,
                                       const char* className_, QObject* parent)
    : PointsShapeAnnotation(annotation_, document_, std::move(page_), parent), poly(std::move(annotation_)),
      lineEndingSource(std::string(className_) + "::GetLineEnding"),
      interiorColorSource(std::string(className_) + "::GetInteriorColor")
{
}

VerticesAnnotation::~VerticesAnnotation() = default;

QVector<LineXUS> VerticesAnnotation::GetStrokesOrThrow() const
{
    Varn::DAL::PolyAnnotation::Points points;
    {
        auto lock = document->Lock();
        points = poly->GetPoints();
    }
    LineXUS stroke;
    stroke.reserve(int(points.size()));
    for (const auto& p : points) stroke.append(ToQiraPoint(p));
    // Always one stroke, an empty one if the annotation has no points, so the list itself is never
    // empty.
    return {stroke};
}

void VerticesAnnotation::WriteStrokesOrThrow(const QVector<LineXUS>& strokes)
{
    // Polygons and polylines hold a single run of points. Their number is not limited here, and an
    // empty stroke is passed on as an empty list.
    if (strokes.size() != 1) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::VerticesAnnotation::WriteStrokesOrThrow");
    Varn::DAL::PolyAnnotation::Points points;
    points.reserve(std::size_t(strokes[0].size()));
    for (const PointXUS& p : strokes[0]) points.push_back(ToUserPoint(p));
    auto lock = document->Lock();
    poly->SetPoints(points);
}

void VerticesAnnotation::GetLineEnding(int& first, int& second) const
{
    // The source name was built from the class name given to the constructor, so the log tells
    // polygon from polyline although both run this code.
    ShapeAnnotationsDetail::ReadLineEnding(document, poly, first, second,
                                           lineEndingSource.c_str());
}

QColor VerticesAnnotation::GetInteriorColor() const
{
    return ShapeAnnotationsDetail::ReadInteriorColor(document, poly,
                                                     interiorColorSource.c_str());
}

PolygonAnnotation::PolygonAnnotation(std::shared_ptr<Varn::DAL::Polygon> annotation_, PdfDocument* document_,
                                     std::shared_ptr<PdfPage> page_, QObject* parent)
    : VerticesAnnotation(annotation_, document_, std::move(page_), "Corvane::Qira::PolygonAnnotation", parent),
      typed(std::move(annotation_))
{
}

PolygonAnnotation::~PolygonAnnotation() = default;

QVector<PointXUS> PolygonAnnotation::GetPolygon() const
{
    try {
        QVector<LineXUS> strokes = GetStrokesOrThrow();
        LineXUS points = strokes.isEmpty() ? LineXUS() : strokes.first();
        // The stored outline may repeat its first point at the end; callers get it open, so A, B,
        // C, A becomes A, B, C. Only one closing point is removed, and a single point stays.
        if (points.size() > 1 && points.first() == points.last()) points.removeLast();
        return points;
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::PolygonAnnotation::GetPolygon")
    return {};
}

void PolygonAnnotation::SetPolygon(const QVector<PointXUS>& points)
{
    try {
        SetPolygonOrThrow(points);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::PolygonAnnotation::SetPolygon")
}

bool PolygonAnnotation::SetPolygonOrThrow(const QVector<PointXUS>& points)
{
    // Compared in the open form GetPolygon returns, before the closing point is added.
    if (points == GetPolygon()) return false;
    LineXUS closed = points;
    // Puts back the closing point that GetPolygon removes: A, B, C is stored as A, B, C, A. A list
    // that is already closed, a single point and an empty list are left alone.
    if (closed.size() > 1 && closed.first() != closed.last()) closed.append(closed.first());
    SetStrokesOrThrow({closed});
    return true;
}

int PolygonAnnotation::GetIntent() const
{
    try {
        std::string intent;
        {
            auto lock = document->Lock();
            intent = typed->GetIntent();
        }
        // The codes are 1 for a cloud and 2 for a dimension. Any other intent, none at all or a
        // logged failure gives 0.
        if (intent == "PolygonCloud") return 1;
        if (intent == "PolygonDimension") return 2;
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::PolygonAnnotation::GetIntent")
    return 0;
}

PolyLineAnnotation::PolyLineAnnotation(std::shared_ptr<Varn::DAL::PolyLine> annotation_, PdfDocument* document_,
                                       std::shared_ptr<PdfPage> page_, QObject* parent)
    : VerticesAnnotation(annotation_, document_, std::move(page_), "Corvane::Qira::PolyLineAnnotation", parent),
      typed(std::move(annotation_))
{
}

PolyLineAnnotation::~PolyLineAnnotation() = default;

// Points come back as stored: unlike in GetPolygon, equal first and last points both stay, since a
// polyline may end where it began. Errors are logged and thrown again.
QVector<PointXUS> PolyLineAnnotation::GetPolyLine() const
{
    try {
        const QVector<LineXUS> strokes = GetStrokesOrThrow();
        return strokes.isEmpty() ? LineXUS() : strokes.first();
    }
    QIRA_ANNOT_CATCH_LOG_RETHROW("Corvane::Qira::PolyLineAnnotation::GetPolyLine")
}

void PolyLineAnnotation::SetPolyLine(const QVector<PointXUS>& points)
{
    try {
        SetPolyLineOrThrow(points);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::PolyLineAnnotation::SetPolyLine")
}

bool PolyLineAnnotation::SetPolyLineOrThrow(const QVector<PointXUS>& points)
{
    // As GetPolyLine throws on failure, the new points are never compared with a default. False
    // means that nothing was written.
    if (points == GetPolyLine()) return false;
    WriteStrokesOrThrow({points});
    return true;
}

InkAnnotation::InkAnnotation(std::shared_ptr<Varn::DAL::Ink> annotation_, PdfDocument* document_,
                             std::shared_ptr<PdfPage> page_, QObject* parent)
    : PointsShapeAnnotation(annotation_, document_, std::move(page_), parent), typed(std::move(annotation_))
{
}

InkAnnotation::~InkAnnotation() = default;

QVector<LineXUS> InkAnnotation::GetStrokesOrThrow() const
{
    Varn::DAL::Ink::Strokes strokes;
    {
        auto lock = document->Lock();
        strokes = typed->GetLines();
    }
    QVector<LineXUS> out;
    out.reserve(int(strokes.size()));
    // Order and number of strokes are kept, and an empty stroke stays as an empty line, so indexes
    // match those in the library.
    for (const auto& stroke : strokes) {
        LineXUS line;
        line.reserve(int(stroke.size()));
        for (const auto& p : stroke) line.append(ToQiraPoint(p));
        out.append(std::move(line));
    }
    return out;
}

QVector<LineXUS> InkAnnotation::GetLines() const
{
    // Declared outside the try, so strokes converted before a failure are still returned;
    // GetStrokes would return none.
    QVector<LineXUS> out;
    try {
        Varn::DAL::Ink::Strokes strokes;
        {
            auto lock = document->Lock();
            strokes = typed->GetLines();
        }
        out.reserve(int(strokes.size()));
        for (const auto& stroke : strokes) {
            out.append(LineXUS());
            out.back().reserve(int(stroke.size()));
            for (const auto& p : stroke) out.back().append(ToQiraPoint(p));
        }
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::InkAnnotation::GetLines")
    return out;
}

void InkAnnotation::SetLines(QVector<LineXUS> linesXUS)
{
    try {
        // Goes through the comparing setter, so setting the lines already stored writes nothing.
        SetStrokesOrThrow(linesXUS);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::InkAnnotation::SetLines")
}

void InkAnnotation::WriteStrokesOrThrow(const QVector<LineXUS>& strokes)
{
    // Ink may have any number of strokes of any length, so nothing is rejected here, and an empty
    // list is handed on as one. The whole set is replaced: a caller that adds a stroke must pass
    // the existing ones too.
    Varn::DAL::Ink::Strokes lines;
    lines.reserve(std::size_t(strokes.size()));
    for (const LineXUS& stroke : strokes) {
        Varn::DAL::Ink::Stroke line;
        line.reserve(std::size_t(stroke.size()));
        for (const PointXUS& p : stroke) line.push_back(ToUserPoint(p));
        lines.push_back(std::move(line));
    }
    auto lock = document->Lock();
    typed->SetLines(lines);
}

}  // namespace Corvane::Qira

/*
 * Turns a line and an ending style into geometry: key points first, then a painter path or a
 * bounding rectangle built from them. GetLineEndingPoints is the common source;
 * CreateLineEndingPath joins its points, and GetPolyLineBoundingRect merges those of both ends
 * with the polyline. The circle is the exception, since its two entries are a centre and a pair of
 * radii, so both callers treat it apart. Nothing is kept between calls.
 */
#include "Qira/Annotations/Shapes/lineendings.h"

#include <QPolygonF>

namespace Corvane::Qira::Annotations {

namespace {

// A segment of length extent from p1 at the line's angle plus turn.
QPointF Wing(const QLineF& line, double turn, double extent)
{
    // Starts with length 1 because QLineF can turn and stretch only a line that has a length. For
    // a line from (0, 0) to (10, 0), turn 30 and extent 10 give about (8.66, -5).
    QLineF wing(line.p1(), line.p1() + QPointF(1, 0));
    wing.setAngle(line.angle() + turn);
    wing.setLength(extent);
    // A line without direction gives no wing: every point is p1.
    return line.length() > 0 ? wing.p2() : line.p1();
}

// The normal of the line at length extent, turned by turn degrees and
// centred on p1; its two ends.
QVector<QPointF> CentredNormal(const QLineF& line, double turn, double extent)
{
    QLineF normal = line.normalVector();
    normal.setLength(extent);
    if (turn != 0) normal.setAngle(normal.angle() + turn);
    // Half the normal on either side puts p1 in the middle: (0, 0) to (10, 0) with extent 10 gives
    // (0, 5) and (0, -5). A line without length has a null normal, so both ends are p1.
    const QPointF half = (normal.p2() - normal.p1()) / 2;
    return {line.p1() - half, line.p1() + half};
}

}  // namespace

QVector<QPointF> GetLineEndingPoints(const QLineF& line, const LINE_ENDING_STYLE& style, const double& width,
                                     const double& size)
{
    const double extent = 2 * width + size;
    const double h = extent / 2;
    const double x = line.p1().x(), y = line.p1().y();
    // A line without length has nothing to scale a shape by: every shape
    // but the circle collapses onto its start point.
    if (line.length() == 0 && (style == Square || style == Diamond)) return QVector<QPointF>(4, line.p1());
    switch (style) {
    case Square: return {{x + h, y + h}, {x + h, y - h}, {x - h, y - h}, {x - h, y + h}};
    case Circle: return {line.p1(), QPointF(2 * width + 5, 2 * width + 5)};
    case Diamond: return {{x, y + h}, {x - h, y}, {x, y - h}, {x + h, y}};
    case OpenArrow:
    // The tip stands between the wings, so a path through the points is an arrowhead and closing
    // it joins the wings. Turns of 30 degrees lean back along the line; the 150 and 210 below lean
    // out beyond p1.
    case ClosedArrow: return {Wing(line, 30, extent), line.p1(), Wing(line, -30, extent)};
    case ROpenArrow:
    case RClosedArrow: return {Wing(line, 150, extent), line.p1(), Wing(line, 210, extent)};
    case Butt: return CentredNormal(line, 0, extent);
    case Slash: return CentredNormal(line, 20, extent);
    default: return {};
    }
}

QPainterPath CreateLineEndingPath(const QLineF& line, const LINE_ENDING_STYLE& style, const double& width,
                                  const double& size)
{
    QPainterPath path;
    if (style == Circle) {
        const double side = 2 * width + 5;
        return CreateEllipsePath(QRectF(line.p1() - QPointF(side / 2, side / 2), QSizeF(side, side)));
    }
    const QVector<QPointF> points = GetLineEndingPoints(line, style, width, size);
    if (points.isEmpty()) return path;
    path.moveTo(points.first());
    for (int i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    if (style == Square || style == Diamond || style == ClosedArrow || style == RClosedArrow) path.closeSubpath();
    return path;
}

QPainterPath CreateEllipsePath(const QRectF& r)
{
    // Control points lie 0.552 of the radius from the axis; halved, the factor applies to the full
    // width or height: 27.6 for a width of 100.
    const double k = 0.552 * 0.5;
    const double cx = r.center().x(), cy = r.center().y(), w = r.width(), h = r.height();
    QPainterPath path;
    path.moveTo(r.left(), cy);
    path.cubicTo(r.left(), cy - k * h, cx - k * w, r.top(), cx, r.top());
    path.cubicTo(cx + k * w, r.top(), r.right(), cy - k * h, r.right(), cy);
    path.cubicTo(r.right(), cy + k * h, cx + k * w, r.bottom(), cx, r.bottom());
    path.cubicTo(cx - k * w, r.bottom(), r.left(), cy + k * h, r.left(), cy);
    path.closeSubpath();
    return path;
}

QRectF GetPolyLineBoundingRect(QVector<QPointF> points, LINE_ENDING_STYLE firstStyle, LINE_ENDING_STYLE secondStyle,
                               double width)
{
    if (points.size() < 2) return QRectF();
    const auto ends = [width](const QLineF& line, LINE_ENDING_STYLE style) {
        QVector<QPointF> p = GetLineEndingPoints(line, style, width, 9);
        if (style == Circle && p.size() == 2) {
            // Radii are no position, so they become two opposite corners before joining the
            // polygon: centre (10, 10) with radii (7, 7) gives (3, 3) and (17, 17).
            const QPointF centre = p[0], radii = p[1];
            p[1] = centre - radii;
            p.append(centre + radii);
        }
        return p;
    };
    QPolygonF all(points);
    all << ends(QLineF(points[0], points[1]), firstStyle);
    // The last segment is passed backwards, because an ending sits at p1 and faces p2.
    all << ends(QLineF(points.last(), points[points.size() - 2]), secondStyle);
    return all.boundingRect().adjusted(-width, -width, width, width);
}

}  // namespace Corvane::Qira::Annotations

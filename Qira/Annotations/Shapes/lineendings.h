#pragma once
// The shapes line, polyline and callout ends take (square, circle, diamond,
// arrows, butt, slash), computed for the items and outlines that draw them
// while the user edits. Every shape sits at the line's start point p1; its
// extent is 2 * width + size. Angles are QLineF's (degrees, counter-
// clockwise on the screen).

#include <QLineF>
#include <QPainterPath>
#include <QRectF>
#include <QVector>

namespace Corvane::Qira::Annotations {

// In the order of the PDF line-ending names; any other value is "None".
enum LINE_ENDING_STYLE : int {
    Square = 0,
    Circle = 1,
    Diamond = 2,
    OpenArrow = 3,
    ClosedArrow = 4,
    None = 5,
    Butt = 6,
    ROpenArrow = 7,
    RClosedArrow = 8,
    Slash = 9
};

// The key points of the shape: corners, wing-tip-wing, segment ends; for
// the circle its centre and radii. Empty for "None".
QVector<QPointF> GetLineEndingPoints(const QLineF& line, const LINE_ENDING_STYLE& style, const double& width,
                                     const double& size);
// The shape's outline; empty for "None".
QPainterPath CreateLineEndingPath(const QLineF& line, const LINE_ENDING_STYLE& style, const double& width,
                                  const double& size);
// A closed ellipse inscribed in rect, of four cubic curves.
QPainterPath CreateEllipsePath(const QRectF& rect);
// The polyline with its two endings (size 9), grown by width; the null
// rectangle for fewer than two points.
QRectF GetPolyLineBoundingRect(QVector<QPointF> points, LINE_ENDING_STYLE firstStyle, LINE_ENDING_STYLE secondStyle,
                               double width);

}  // namespace Corvane::Qira::Annotations

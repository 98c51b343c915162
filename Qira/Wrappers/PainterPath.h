#pragma once
// A path given as segment records (the line endings of a free-text
// annotation's callout) as a QPainterPath.

#include <QPainterPath>
#include <QPointF>

#include <cstdint>
#include <vector>

namespace Corvane::Qira {

struct PathSegment {
    enum Kind : std::int32_t { Close = 0, MoveTo = 1, LineTo = 2, CurveTo = 3 };
    std::int32_t kind = Close;
    QPointF first, second, third;  // a curve's control points, then the end point
};

// The segments in order: Close closes the current subpath, MoveTo moves to
// the third point, LineTo draws a line to it, CurveTo a cubic curve through
// the first and second points to it; other kinds add nothing.
QPainterPath ToQPainterPath(const std::vector<PathSegment>& segments);

}  // namespace Corvane::Qira

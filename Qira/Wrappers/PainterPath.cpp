#include "Qira/Wrappers/PainterPath.h"

namespace Corvane::Qira {

QPainterPath ToQPainterPath(const std::vector<PathSegment>& segments)
{
    QPainterPath path;
    for (const PathSegment& s : segments) {
        switch (s.kind) {
        case PathSegment::Close: path.closeSubpath(); break;
        case PathSegment::MoveTo: path.moveTo(s.third); break;
        case PathSegment::LineTo: path.lineTo(s.third); break;
        case PathSegment::CurveTo: path.cubicTo(s.first, s.second, s.third); break;
        default: break;
        }
    }
    return path;
}

}  // namespace Corvane::Qira

#pragma once
// The application's page space: the crop box as shown after the page's own
// rotation, origin at its top-left corner, x to the right, y downwards, one
// unit per PDF unit times the page's user unit.
#include <QMetaType>

#include "bast/Geometry.h"

namespace Corvane::Qira {

struct QiraUserSpace {
    static constexpr const char* name = "Corvane::Qira::QiraUserSpace";
};

using RectXUS = Bast::Rect<QiraUserSpace>;
using RectAltXUS = Bast::RectAlt<QiraUserSpace>;
using SizeXUS = Bast::Size<QiraUserSpace>;

// A vector of the page space, from (x1, y1) to (x2, y2).
struct VectorXUS {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const VectorXUS&) const = default;
};

// One coordinate of the page space and whether it holds one.
struct PositionXUS {
    double value = 0;
    bool valid = true;
    bool operator==(const PositionXUS&) const = default;
};

}  // namespace Corvane::Qira

Q_DECLARE_METATYPE(Corvane::Qira::VectorXUS)
Q_DECLARE_METATYPE(Corvane::Qira::PositionXUS)

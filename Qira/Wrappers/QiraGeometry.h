#pragma once
// The application's page space: the crop box as shown after the page's own
// rotation, origin at its top-left corner, x to the right, y downwards, one
// unit per PDF unit times the page's user unit.
#include "bast/Geometry.h"

namespace Corvane::Qira {

struct QiraUserSpace {
    static constexpr const char* name = "Corvane::Qira::QiraUserSpace";
};

using RectXUS = Bast::Rect<QiraUserSpace>;
using RectAltXUS = Bast::RectAlt<QiraUserSpace>;
using SizeXUS = Bast::Size<QiraUserSpace>;

}  // namespace Corvane::Qira

#pragma once
// The coordinate spaces of a conversion page, tags of the common geometry
// templates. Each has its origin at the top-left corner of the page box as
// displayed, y downward, scaled by the Scale option times the page's user
// unit.
//   UnrotatedSpace  the page box without any rotation (selections, search hits)
//   OriginalSpace   the page as its own /Rotate shows it
//   Space           the page as the rotation in force shows it (tokens)

#include "bast/Geometry.h"

namespace Corvane::Morx {

struct UnrotatedSpace {
    static constexpr const char* name = "Corvane::Morx::UnrotatedSpace";
};
struct OriginalSpace {
    static constexpr const char* name = "Corvane::Morx::OriginalSpace";
};
struct Space {
    static constexpr const char* name = "Corvane::Morx::Space";
};

using Rotation = Bast::RightAngles<Bast::RightAnglesDegsCS>;

}  // namespace Corvane::Morx

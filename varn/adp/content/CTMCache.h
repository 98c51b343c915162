#pragma once
// The placement record of what a content operator paints: the transformation
// matrix in effect, split into a base matrix and placement components
// (translation, scale, clockwise rotation in degrees, two skew angles) that
// the editing layer changes one at a time.

#include "bast/Geometry.h"

namespace Corvane::Varn::ADP::Content {

class CTMCache {
public:
    using BaseMatrix = Bast::Matrix<ContentSpace, UserSpace>;
    using ComponentMatrix = Bast::Matrix<UserSpace, UserSpace>;

    BaseMatrix base;            // identity when new
    double tx = 0, ty = 0;      // translation
    double sx = 1, sy = 1;      // scale
    double rotation = 0;        // degrees, clockwise
    double alpha = 0, beta = 0; // skew of the x and y axes, radians

    // base := m, components reset, then Decompose.
    void SetFromMatrix(const BaseMatrix& m);
    // Moves the translation, a right-angle rotation and an axis-aligned
    // scale out of the base into the components; does nothing unless every
    // component is at its reset value.
    void Decompose();
    // Skew, then scale, then the clockwise rotation, then the translation.
    ComponentMatrix GetComponentMatrix() const;
    // The base followed by the components: where the operator paints.
    BaseMatrix GetFlattened() const;
    // base := GetFlattened(), components reset.
    void Flatten();
    bool ComponentsReset() const noexcept
    {
        return tx == 0 && ty == 0 && sx == 1 && sy == 1 && rotation == 0 && alpha == 0 && beta == 0;
    }
    void ResetComponents() noexcept
    {
        tx = ty = 0;
        sx = sy = 1;
        rotation = alpha = beta = 0;
    }
    bool operator==(const CTMCache&) const = default;
};

}  // namespace Corvane::Varn::ADP::Content

#pragma once
// The angle of the turned annotations (stamps and watermarks): clockwise
// degrees in [0, 360). The Rotate entry and the appearance matrices hold
// its counter-clockwise equivalent, InvertRotationAngle of the value.

#include "varn/dal/Page.h"

namespace Corvane::Varn::DAL {

class RotationAngle {
public:
    RotationAngle() noexcept = default;
    // clockwise: the degrees as given; else 360 minus them; then brought
    // into [0, 360). A non-finite angle raises ERR_WRONG_PARAM.
    RotationAngle(double degrees, bool clockwise) : value(NormalizeAngle(degrees, clockwise)) {}
    double Get() const noexcept { return value; }
    // The counter-clockwise equivalent, in degrees and in radians.
    double CounterClockwise() const { return InvertRotationAngle(value); }
    double Radians() const { return CounterClockwise() * 3.14159265358979 / 180; }
    // This angle minus other, brought into [0, 360).
    RotationAngle operator-(const RotationAngle& other) const { return RotationAngle(value - other.value, true); }
    bool operator==(const RotationAngle& other) const noexcept { return value == other.value; }

private:
    double value = 0;
};

}  // namespace Corvane::Varn::DAL

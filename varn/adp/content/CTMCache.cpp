/*
 * Splits a transformation matrix into rotation, scale and translation, keeps in base what it does
 * not split off, and multiplies the two parts together again. SetFromMatrix stores and splits,
 * GetFlattened gives base times the components, and Flatten folds that product back into base.
 */
#include "varn/adp/content/CTMCache.h"

#include <cmath>

namespace Corvane::Varn::ADP::Content {

void CTMCache::SetFromMatrix(const BaseMatrix& m)
{
    base = m;
    // Without this reset Decompose could return at once and leave old components applied to the
    // new base.
    ResetComponents();
    Decompose();
}

void CTMCache::Decompose()
{
    if (!ComponentsReset()) return;
    BaseMatrix& m = base;
    tx = m.e;
    ty = m.f;
    // tx and ty now carry the translation; left in base as well, it would count twice in
    // GetFlattened.
    m.e = m.f = 0;
    if (m.a * m.d - m.b * m.c == 0) return;
    if (m.a > 0 && m.b == 0 && m.c == 0) {
        // no rotation
    } else if (m.a == 0 && m.c < 0 && m.d == 0) {
        // For the matrix 0 2 -3 0 10 20 this gives rotation 270, then sx 2, sy 3, and base ends as
        // the identity.
        rotation = 270;
        m = BaseMatrix(m.b, 0, 0, -m.c, 0, 0);
    } else if (m.a < 0 && m.b == 0 && m.c == 0) {
        rotation = 180;
        m = BaseMatrix(-m.a, 0, 0, -m.d, 0, 0);
    } else if (m.a == 0 && m.c > 0 && m.d == 0) {
        rotation = 90;
        m = BaseMatrix(-m.b, 0, 0, m.c, 0, 0);
    }
    if (m.b == 0 && m.c == 0) {
        sx = m.a;
        sy = m.d;
        m.a = m.d = 1;
    }
}

CTMCache::ComponentMatrix CTMCache::GetComponentMatrix() const
{
    double theta = 360 - rotation;
    while (theta >= 360) theta -= 360;
    double cosT, sinT;
    // Quarter turns take exact values, since std::cos of a rounded right angle is not exactly 0.
    if (theta == 0) {
        cosT = 1, sinT = 0;
    } else if (theta == 90) {
        cosT = 0, sinT = 1;
    } else if (theta == 180) {
        cosT = -1, sinT = 0;
    } else if (theta == 270) {
        cosT = 0, sinT = -1;
    } else {
        const double r = theta * 3.14159265358979 / 180;
        cosT = std::cos(r);
        sinT = std::sin(r);
    }
    // alpha and beta are in radians, unlike rotation, which is in degrees.
    const double ta = std::tan(alpha), tb = std::tan(beta);
    ComponentMatrix d;
    d.a = sx * cosT - ta * sy * sinT;
    d.b = sx * sinT + ta * sy * cosT;
    d.c = tb * sx * cosT - sy * sinT;
    d.d = tb * sx * sinT + sy * cosT;
    d.e = tx;
    d.f = ty;
    return d;
}

CTMCache::BaseMatrix CTMCache::GetFlattened() const { return base * GetComponentMatrix(); }

void CTMCache::Flatten()
{
    base = GetFlattened();
    // Only after the product is stored, because GetFlattened still reads the components.
    ResetComponents();
}

}  // namespace Corvane::Varn::ADP::Content

/*
 * Builds the 2D transforms as three rows and combines, inverts and applies them. Points are
 * columns on the right, so in a product the rightmost matrix acts first, and the compound builders
 * depend on that order. Inverse and IsInvertible run the same elimination and differ only in what
 * they do when it fails.
 */
#include "core/matrix3.h"

#include <cmath>
#include <numbers>
#include <ostream>

#include "core/matrix_inverse.h"

geMatrix3 geMatrix3::Identity()
{
    return {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
}

geMatrix3 geMatrix3::Translation(const gePoint2& offset)
{
    return {{1.0, 0.0, offset.x}, {0.0, 1.0, offset.y}, {0.0, 0.0, 1.0}};
}

geMatrix3 geMatrix3::Scaling(const gePoint2& factors)
{
    return {{factors.x, 0.0, 0.0}, {0.0, factors.y, 0.0}, {0.0, 0.0, 1.0}};
}

geMatrix3 geMatrix3::ScalingAbout(const gePoint2& centre, const gePoint2& factors)
{
    // Read from the right: centre goes to the origin, the scale acts, and centre goes back. With
    // centre (2, 0) and factors (3, 1), the point (3, 0) becomes (1, 0), then (3, 0), then (5, 0).
    return Translation(centre) * Scaling(factors) * Translation(-centre);
}

geMatrix3 geMatrix3::Rotation(const gePoint2& centre, double angleDeg)
{
    const double angle = angleDeg * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The last column is centre minus the turned centre, which keeps centre fixed. For centre (1,
    // 0) and 90 degrees it is (1, -1), so (2, 0) lands on (1, 1), up to rounding.
    return {{c, -s, (1.0 - c) * centre.x + s * centre.y},
            {s, c, (1.0 - c) * centre.y - s * centre.x},
            {0.0, 0.0, 1.0}};
}

std::optional<geMatrix3> geMatrix3::Inverse() const
{
    double w[3][3];
    double r[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The elimination overwrites its input, so it works on a copy and this matrix stays
            // unchanged.
            w[i][j] = m_rows[i][j];
        }
    }
    if (!ge_detail::gaussJordanInverse<3>(w, r)) {
        ge_detail::reportSingularMatrix();
        return std::nullopt;
    }
    return geMatrix3{{r[0][0], r[0][1], r[0][2]}, {r[1][0], r[1][1], r[1][2]}, {r[2][0], r[2][1], r[2][2]}};
}

bool geMatrix3::IsInvertible() const
{
    double w[3][3];
    double r[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            w[i][j] = m_rows[i][j];
        }
    }
    return ge_detail::gaussJordanInverse<3>(w, r);
}

geMatrix3 operator*(const geMatrix3& a, const geMatrix3& b)
{
    geMatrix3 product;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            product[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        }
    }
    return product;
}

gePoint2 operator*(const geMatrix3& m, const gePoint2& p)
{
    return {m[0].x * p.x + m[0].y * p.y + m[0].z, m[1].x * p.x + m[1].y * p.y + m[1].z};
}

gePoint3 TransformHomogeneous(const geMatrix3& m, const gePoint2& p)
{
    return {m[0].x * p.x + m[0].y * p.y + m[0].z, m[1].x * p.x + m[1].y * p.y + m[1].z,
            m[2].x * p.x + m[2].y * p.y + m[2].z};
}

std::ostream& operator<<(std::ostream& stream, const geMatrix3& m)
{
    return stream << '[' << m[0] << ' ' << m[1] << ' ' << m[2] << ']';
}

/*
 * Builds, multiplies and inverts the 4x4 transforms of column vectors. Arrays of either element
 * type and either storage order pass through fromValues, so the layout rule stands in one place.
 * Points are applied in two ways: operator* on a gePoint3 drops w, while Transform divides by it.
 */
#include "core/matrix4.h"

#include <ostream>

#include "core/matrix_inverse.h"

namespace {
template <typename Value>
geMatrix4 fromValues(const Value* values, bool columnMajor)
{
    geMatrix4 m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Element (0, 3), the x translation, comes from values[12] in column-major order and
            // from values[3] in row-major order.
            m[r][c] = static_cast<double>(columnMajor ? values[r + 4 * c] : values[4 * r + c]);
        }
    }
    return m;
}
}  // namespace

geMatrix4::geMatrix4(const double (&values)[16], bool columnMajor) : geMatrix4(FromDoubles(values, columnMajor)) {}

geMatrix4::geMatrix4(const float (&values)[16], bool columnMajor) : geMatrix4(FromFloats(values, columnMajor)) {}

// The pointer must lead to at least 16 values; the array constructors enforce that through their
// parameter type, this form cannot.
geMatrix4 geMatrix4::FromDoubles(const double* values, bool columnMajor)
{
    return fromValues(values, columnMajor);
}

geMatrix4 geMatrix4::FromFloats(const float* values, bool columnMajor)
{
    return fromValues(values, columnMajor);
}

geMatrix4 geMatrix4::Identity()
{
    return {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
}

geMatrix4 geMatrix4::Translation(const gePoint3& v)
{
    return {{1, 0, 0, v.x}, {0, 1, 0, v.y}, {0, 0, 1, v.z}, {0, 0, 0, 1}};
}

geMatrix4 geMatrix4::Scaling(const gePoint3& v)
{
    return {{v.x, 0, 0, 0}, {0, v.y, 0, 0}, {0, 0, v.z, 0}, {0, 0, 0, 1}};
}

std::optional<geMatrix4> geMatrix4::Inverse() const
{
    double w[4][4];
    double r[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            w[i][j] = m_rows[i][j];
        }
    }
    // The elimination has already altered w and r when it fails, so neither is used and the caller
    // gets an empty result.
    if (!ge_detail::gaussJordanInverse<4>(w, r)) {
        ge_detail::reportSingularMatrix();
        return std::nullopt;
    }
    geMatrix4 inverse;
    for (int i = 0; i < 4; ++i) {
        inverse[i] = {r[i][0], r[i][1], r[i][2], r[i][3]};
    }
    return inverse;
}

geMatrix4 operator*(const geMatrix4& a, const geMatrix4& b)
{
    geMatrix4 product;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            product[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
        }
    }
    return product;
}

gePoint4 operator*(const geMatrix4& m, const gePoint4& p)
{
    gePoint4 result;
    for (int i = 0; i < 4; ++i) {
        result[i] = m[i].x * p.x + m[i].y * p.y + m[i].z * p.z + m[i].w * p.w;
    }
    return result;
}

gePoint3 operator*(const geMatrix4& m, const gePoint3& p)
{
    const gePoint4 result = m * gePoint4(p);
    return {result.x, result.y, result.z};
}

gePoint3 geMatrix4::Transform(const gePoint3& point) const
{
    // The :: is needed: inside the class the plain name finds this one-argument member and hides
    // the free function.
    return ::Transform(*this, point);
}

gePoint3 Transform(const geMatrix4& m, const gePoint3& p)
{
    const gePoint4 result = m * gePoint4(p);
    // When the last row is (0, 0, 0, 1), w is 1 and the result equals that of operator*. With any
    // other last row w can vary from point to point, so the division belongs here, after the
    // product.
    return {result.x / result.w, result.y / result.w, result.z / result.w};
}

std::ostream& operator<<(std::ostream& stream, const geMatrix4& m)
{
    return stream << '[' << m[0] << ' ' << m[1] << ' ' << m[2] << ' ' << m[3] << ']';
}

#pragma once
// geMatrix4: the 3D homogeneous transform of the 3D view, four gePoint4 rows
// applied to column vectors (x, y, z, 1). The default matrix holds geUnset
// everywhere.

#include <iosfwd>
#include <optional>

#include "core/point4.h"

class geMatrix4 {
public:
    geMatrix4() = default;
    geMatrix4(const gePoint4& row0, const gePoint4& row1, const gePoint4& row2, const gePoint4& row3)
        : m_rows{row0, row1, row2, row3} {}
    // From 16 values: columnMajor clear, row r is values 4r to 4r + 3; set, row r
    // is values r, r + 4, r + 8, r + 12 (the graphics library's order).
    geMatrix4(const double (&values)[16], bool columnMajor);
    geMatrix4(const float (&values)[16], bool columnMajor);
    static geMatrix4 FromDoubles(const double* values, bool columnMajor);
    static geMatrix4 FromFloats(const float* values, bool columnMajor);

    gePoint4& operator[](int row) { return m_rows[row]; }
    const gePoint4& operator[](int row) const { return m_rows[row]; }

    static geMatrix4 Identity();
    // The identity with (v.x, v.y, v.z) in the last column of rows 0 to 2.
    static geMatrix4 Translation(const gePoint3& v);
    // diag(v.x, v.y, v.z, 1).
    static geMatrix4 Scaling(const gePoint3& v);

    // Gauss-Jordan with partial pivoting; a singular matrix shows "Geometry
    // Error" through the message service and gives none.
    std::optional<geMatrix4> Inverse() const;

    // The product with (x, y, z, 1), x, y and z each divided by the resulting w.
    gePoint3 Transform(const gePoint3& point) const;

    bool operator==(const geMatrix4&) const = default;

private:
    gePoint4 m_rows[4];
};

geMatrix4 operator*(const geMatrix4& a, const geMatrix4& b);
gePoint4 operator*(const geMatrix4& matrix, const gePoint4& point);
// The product with (x, y, z, 1), keeping x, y and z without dividing by w.
gePoint3 operator*(const geMatrix4& matrix, const gePoint3& point);
// The product with (x, y, z, 1), x, y and z each divided by the resulting w.
gePoint3 Transform(const geMatrix4& matrix, const gePoint3& point);

std::ostream& operator<<(std::ostream& stream, const geMatrix4& matrix);

#pragma once
// geMatrix3: the 2D affine transform of the drawing, three gePoint3 rows
// applied to column vectors (x, y, 1): x' = m00 x + m01 y + m02,
// y' = m10 x + m11 y + m12. The transforms built here keep row 2 at (0, 0, 1).
// The default matrix holds geUnset everywhere.

#include <iosfwd>
#include <optional>

#include "core/point3.h"

class geMatrix3 {
public:
    geMatrix3() = default;
    geMatrix3(const gePoint3& row0, const gePoint3& row1, const gePoint3& row2) : m_rows{row0, row1, row2} {}

    // Row by index 0 to 2.
    gePoint3& operator[](int row) { return m_rows[row]; }
    const gePoint3& operator[](int row) const { return m_rows[row]; }

    static geMatrix3 Identity();
    // Moves by (offset.x, offset.y).
    static geMatrix3 Translation(const gePoint2& offset);
    // Scales about the origin by (factors.x, factors.y).
    static geMatrix3 Scaling(const gePoint2& factors);
    static geMatrix3 Scaling(double xFactor, double yFactor) { return Scaling(gePoint2{xFactor, yFactor}); }
    // Scales about centre: Translation(centre) x Scaling(factors) x Translation(-centre).
    // A factor of -1 mirrors about the line through centre across that axis.
    static geMatrix3 ScalingAbout(const gePoint2& centre, const gePoint2& factors);
    // Turns anticlockwise (y up) by angleDeg degrees about centre.
    static geMatrix3 Rotation(const gePoint2& centre, double angleDeg);

    // The determinant of the upper-left 2x2 part: negative when the transform mirrors.
    double Determinant2x2() const { return m_rows[0].x * m_rows[1].y - m_rows[0].y * m_rows[1].x; }

    // The inverse by Gauss-Jordan elimination with partial pivoting. A singular
    // matrix (a pivot of exactly 0) shows "Geometry Error" through the message
    // service and gives none, so the caller can leave its data as it was.
    std::optional<geMatrix3> Inverse() const;
    // Whether Inverse would succeed, asked quietly (no message): callers that
    // record a transform (a zero scale from a handle) refuse it up front.
    bool IsInvertible() const;

    bool operator==(const geMatrix3&) const = default;

private:
    gePoint3 m_rows[3];
};

// The matrix product: applied to a point, b acts first, then a.
geMatrix3 operator*(const geMatrix3& a, const geMatrix3& b);
// The image of a 2D point (rows 0 and 1; row 2 unused).
gePoint2 operator*(const geMatrix3& matrix, const gePoint2& point);
// The full product with (x, y, 1): x', y' and w' = m20 x + m21 y + m22.
gePoint3 TransformHomogeneous(const geMatrix3& matrix, const gePoint2& point);

std::ostream& operator<<(std::ostream& stream, const geMatrix3& matrix);

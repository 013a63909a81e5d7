#pragma once
// The single-precision vector and quaternions of the 3D view's trackball.
// They serve only the trackball and the view's standard rotations, so they
// stay in float as the graphics library's matrices do.

#include <iosfwd>

// A 3-vector of floats.
struct bcVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr bcVector3() = default;
    constexpr bcVector3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}

    bcVector3 operator+(const bcVector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    bcVector3 operator-(const bcVector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    bcVector3 operator-() const { return {-x, -y, -z}; }
    bcVector3 operator*(float factor) const { return {x * factor, y * factor, z * factor}; }
    bool operator==(const bcVector3&) const = default;

    float Dot(const bcVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    bcVector3 Cross(const bcVector3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float Length() const;
    // This divided by its length; the zero vector stays zero.
    bcVector3 Normalised() const;
    // This, or fallback when all three components are below 1e-7 in magnitude
    // (a direction too short to mean anything).
    bcVector3 OrIfTiny(const bcVector3& fallback) const;
};

std::ostream& operator<<(std::ostream& stream, const bcVector3& vector);

// A quaternion w + xi + yj + zk, w the scalar part.
class bcQuaternion {
public:
    bcQuaternion() = default;
    bcQuaternion(float w, float x, float y, float z) : m_w(w), m_x(x), m_y(y), m_z(z) {}
    virtual ~bcQuaternion() = default;
    bcQuaternion(const bcQuaternion&) = default;
    bcQuaternion& operator=(const bcQuaternion&) = default;

    // The rotation matrix in the element order the graphics library's matrix
    // multiply takes (column by column), with s = 2 / |q|^2 (0 for the zero
    // quaternion, so it gives the identity).
    virtual void GetMatrix(float matrix[16]) const;

    float W() const { return m_w; }
    float X() const { return m_x; }
    float Y() const { return m_y; }
    float Z() const { return m_z; }
    bcVector3 Vector() const { return {m_x, m_y, m_z}; }

protected:
    // Fills the matrix with the given factor s.
    void FillMatrix(float s, float matrix[16]) const;

    float m_w = 1.0f;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_z = 0.0f;
};

// A quaternion of length 1: a rotation.
class bcUnitQuaternion : public bcQuaternion {
public:
    // The identity rotation.
    bcUnitQuaternion() = default;
    // The rotation by angleRad about axis (normalised here); a zero axis gives
    // the identity, since it names no rotation.
    bcUnitQuaternion(float angleRad, const bcVector3& axis);
    // The quaternion divided by its length; the zero quaternion gives the
    // identity.
    explicit bcUnitQuaternion(const bcQuaternion& quaternion);

    // s = 2: the length is 1 by construction.
    void GetMatrix(float matrix[16]) const override;

    // This becomes this times other (Hamilton product, this first), so other
    // is the rotation applied first to a vector.
    void Multiply(const bcUnitQuaternion& other);

    bool operator==(const bcUnitQuaternion& o) const
    {
        return m_w == o.m_w && m_x == o.m_x && m_y == o.m_y && m_z == o.m_z;
    }
};

std::ostream& operator<<(std::ostream& stream, const bcQuaternion& quaternion);

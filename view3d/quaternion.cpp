/*
 * Turns an angle and axis into a quaternion and quaternions into 4x4 matrices, and writes vectors
 * and quaternions to streams. Both GetMatrix methods share FillMatrix and differ in the factor
 * they hand it: the base class works it out from the length, the unit class passes a fixed 2. That
 * constant holds because the constructors here either normalise or fall back to the identity.
 */
#include "view3d/quaternion.h"

#include <cmath>
#include <ostream>

namespace {
// Below this a direction's components are taken as rounding noise.
constexpr float kTinyComponent = 1e-7f;
}

float bcVector3::Length() const { return std::sqrt(Dot(*this)); }

bcVector3 bcVector3::Normalised() const
{
    const float length = Length();
    return length > 0.0f ? *this * (1.0f / length) : bcVector3{};
}

bcVector3 bcVector3::OrIfTiny(const bcVector3& fallback) const
{
    const bool tiny = std::fabs(x) < kTinyComponent && std::fabs(y) < kTinyComponent && std::fabs(z) < kTinyComponent;
    return tiny ? fallback : *this;
}

std::ostream& operator<<(std::ostream& stream, const bcVector3& vector)
{
    return stream << '(' << vector.x << ", " << vector.y << ", " << vector.z << ')';
}

void bcQuaternion::GetMatrix(float matrix[16]) const
{
    // Dividing by the squared length cancels the quaternion's scale: (1, 1, 0, 0) gives s = 1 and
    // matrix[5] = 1 - 1 * 1 = 0, as its unit form does with s = 2.
    const float lengthSquared = m_w * m_w + m_x * m_x + m_y * m_y + m_z * m_z;
    FillMatrix(lengthSquared > 0.0f ? 2.0f / lengthSquared : 0.0f, matrix);
}

void bcQuaternion::FillMatrix(float s, float matrix[16]) const
{
    const float w = m_w, x = m_x, y = m_y, z = m_z;
    matrix[0] = 1.0f - s * (y * y + z * z);
    matrix[1] = s * (x * y - w * z);
    matrix[2] = s * (x * z + w * y);
    matrix[3] = 0.0f;
    matrix[4] = s * (x * y + w * z);
    matrix[5] = 1.0f - s * (x * x + z * z);
    matrix[6] = s * (y * z - w * x);
    matrix[7] = 0.0f;
    matrix[8] = s * (x * z - w * y);
    matrix[9] = s * (y * z + w * x);
    matrix[10] = 1.0f - s * (x * x + y * y);
    matrix[11] = 0.0f;
    matrix[12] = matrix[13] = matrix[14] = 0.0f;
    matrix[15] = 1.0f;
}

std::ostream& operator<<(std::ostream& stream, const bcQuaternion& quaternion)
{
    return stream << '(' << quaternion.W() << "; " << quaternion.X() << ", " << quaternion.Y() << ", "
                  << quaternion.Z() << ')';
}

bcUnitQuaternion::bcUnitQuaternion(float angleRad, const bcVector3& axis)
{
    const bcVector3 unitAxis = axis.Normalised();
    // Returning here leaves the members at their defaults 1, 0, 0, 0.
    if (unitAxis == bcVector3{})
        return;
    // The quaternion holds half the angle: a quarter turn about x gives w = x = 0.7071.
    const float sine = std::sin(angleRad / 2.0f);
    m_w = std::cos(angleRad / 2.0f);
    m_x = unitAxis.x * sine;
    m_y = unitAxis.y * sine;
    m_z = unitAxis.z * sine;
}

bcUnitQuaternion::bcUnitQuaternion(const bcQuaternion& quaternion) : bcQuaternion(quaternion)
{
    const float length = std::sqrt(m_w * m_w + m_x * m_x + m_y * m_y + m_z * m_z);
    // The negated test sends a NaN length to the identity as well.
    if (!(length > 0.0f)) {
        m_w = 1.0f;
        m_x = m_y = m_z = 0.0f;
        return;
    }
    m_w /= length;
    m_x /= length;
    m_y /= length;
    m_z /= length;
}

void bcUnitQuaternion::GetMatrix(float matrix[16]) const { FillMatrix(2.0f, matrix); }

void bcUnitQuaternion::Multiply(const bcUnitQuaternion& other)
{
    const bcVector3 a = Vector();
    const bcVector3 b = other.Vector();
    // Both parts are finished before a member is written, since v needs the old m_w and other may
    // be this same object.
    const float w = m_w * other.m_w - a.Dot(b);
    const bcVector3 v = b * m_w + a * other.m_w + a.Cross(b);
    m_w = w;
    m_x = v.x;
    m_y = v.y;
    m_z = v.z;
}

/*
 * Turns mouse drags into a rotation held as a unit quaternion. Pixels are scaled to the -1 .. 1
 * square, lifted onto the trackball and, in a constrained mode, moved onto the circle round the
 * chosen axis; the turn between two successive points is then multiplied into the current
 * rotation. Moves outside a drag choose the axis, which stays fixed during the drag.
 */
#include "view3d/ball_controller.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kMinRadius = 0.1f;
constexpr float kMaxRadius = 1.0f;

void SetIdentity(float matrix[16])
{
    std::fill(matrix, matrix + 16, 0.0f);
    matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f;
}
}  // namespace

CBallController::CBallController(float radius, const bcUnitQuaternion& rotation)
    : m_radius(std::clamp(radius, kMinRadius, kMaxRadius))
{
    SetRotation(rotation);
}

void CBallController::SetRotation(const bcUnitQuaternion& rotation)
{
    m_lastX = m_lastY = 0.0f;
    m_dragging = false;
    m_constraintAxis = 0;
    m_cameraAxes[0] = {1.0f, 0.0f, 0.0f};
    m_cameraAxes[1] = {0.0f, 1.0f, 0.0f};
    m_cameraAxes[2] = {0.0f, 0.0f, 1.0f};
    std::copy(m_cameraAxes, m_cameraAxes + 3, m_modelAxes);
    SetIdentity(m_matrix);
    m_atDragStart = bcUnitQuaternion{};
    m_current = rotation;
}

void CBallController::GetMatrix(float matrix[16]) const { m_current.GetMatrix(matrix); }

bcVector3 CBallController::Normalise(int x, int y) const
{
    const float width = static_cast<float>(std::max(m_windowWidth, 1));
    const float height = static_cast<float>(std::max(m_windowHeight, 1));
    // In a 200 x 100 window, pixel (150, 25) gives x = (300 - 200) / 200 = 0.5 and y = (100 - 50)
    // / 100 = 0.5.
    return {(2.0f * static_cast<float>(x) - width) / width, (height - 2.0f * static_cast<float>(y)) / height, 0.0f};
}

bcVector3 CBallController::MapToSphere(const bcVector3& point) const
{
    const float e = point.x * point.x + point.y * point.y;
    // With a radius of 0.8, r2 is 0.64 and the two branches meet at e = 0.32, where both give z of
    // about 0.566.
    const float r2 = m_radius * m_radius;
    // Inside half the sphere's squared radius the sphere itself; beyond, the
    // sheet z = r^2 / (2 |p|), which meets it there with the same slope.
    const float z = e < r2 / 2.0f ? std::sqrt(r2 - e) : r2 / (2.0f * std::sqrt(e));
    return {point.x, point.y, z};
}

bcVector3 CBallController::ConstrainToAxis(const bcVector3& point, const bcVector3& axis)
{
    // Removes the part of the point along the axis, which works only for an axis of unit length.
    bcVector3 onPlane = point - axis * axis.Dot(point);
    const float length = onPlane.Length();
    if (length > 0.0f) {
        if (onPlane.z < 0.0f)
            onPlane = -onPlane;
        return onPlane * (1.0f / length);
    }
    if (axis.z != 1.0f)
        return bcVector3{-axis.y, axis.x, 0.0f}.Normalised();
    return {1.0f, 0.0f, 0.0f};
}

int CBallController::NearestAxis(const bcVector3& point) const
{
    const bcVector3* axes = SelectedAxes();
    float best = -1.0f;
    int nearest = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float dot = point.Dot(ConstrainToAxis(point, axes[axis]));
        if (dot > best) {
            best = dot;
            nearest = axis;
        }
    }
    return nearest;
}

bcUnitQuaternion CBallController::RotationBetween(const bcVector3& previous, const bcVector3& current) const
{
    const bcVector3 axis = current.Cross(previous).OrIfTiny({1.0f, 0.0f, 0.0f});
    // A chord is 2 r sin(angle / 2), so t is the sine of half the angle: a chord of 0.8 at radius
    // 0.8 gives 0.5, a turn of 60 degrees. Points on the sheet can lie further apart than the
    // diameter, so the clamp keeps asin in its domain.
    const float t = std::clamp((previous - current).Length() / (2.0f * m_radius), -1.0f, 1.0f);
    return bcUnitQuaternion(2.0f * std::asin(t), axis);
}

void CBallController::MouseDown(int x, int y)
{
    const bcVector3 position = Normalise(x, y);
    m_lastX = position.x;
    m_lastY = position.y;
    m_atDragStart = m_current;
    m_dragging = true;
}

void CBallController::MouseMove(int x, int y)
{
    bcVector3 previous{m_lastX, m_lastY, 0.0f};
    bcVector3 current = Normalise(x, y);
    if (m_dragging) {
        previous = MapToSphere(previous);
        current = MapToSphere(current);
        if (m_constraintMode != Free) {
            const bcVector3& axis = SelectedAxes()[m_constraintAxis];
            previous = ConstrainToAxis(previous, axis);
            current = ConstrainToAxis(current, axis);
        }
        // Applies only the step since the last move, whose end becomes the start of the next.
        m_current.Multiply(RotationBetween(previous, current));
        const bcVector3 position = Normalise(x, y);
        m_lastX = position.x;
        m_lastY = position.y;
    } else if (m_constraintMode != Free) {
        m_constraintAxis = NearestAxis(MapToSphere(current));
    }
}

void CBallController::MouseUp(int /*x*/, int /*y*/)
{
    m_lastX = m_lastY = 0.0f;
    m_dragging = false;
    // The model axes are taken here and not in MouseMove, so a ModelAxis drag turns about an
    // unchanging axis.
    m_current.GetMatrix(m_matrix);
    m_modelAxes[0] = {m_matrix[0], m_matrix[1], m_matrix[2]};
    m_modelAxes[1] = {m_matrix[4], m_matrix[5], m_matrix[6]};
    m_modelAxes[2] = {m_matrix[8], m_matrix[9], m_matrix[10]};
}

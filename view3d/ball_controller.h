#pragma once
// CBallController: the virtual trackball of the 3D view. The window is mapped
// onto a sphere (joined smoothly to a hyperbolic sheet outside it) and a drag
// from one point of it to another rotates the model by the unit quaternion
// between them. The view writes the window size on every resize and sets the
// constraint mode before every MouseDown.

#include "view3d/quaternion.h"

class CBallController {
public:
    // How a drag may rotate.
    enum ConstraintMode { Free = 0, CameraAxis = 1, ModelAxis = 2 };

    // radius in normalised window units (the window spans -1 .. 1), clamped to
    // 0.1 .. 1.0.
    CBallController(float radius, const bcUnitQuaternion& rotation);
    virtual ~CBallController() = default;

    // x, y in window pixels, y downwards.
    void MouseDown(int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(int x, int y);

    // Replaces the rotation and ends any drag; the constraint mode is kept.
    void SetRotation(const bcUnitQuaternion& rotation);
    // The rotation matrix of the current rotation, column by column.
    void GetMatrix(float matrix[16]) const;

    void SetWindowSize(int width, int height)
    {
        m_windowWidth = width;
        m_windowHeight = height;
    }
    void SetConstraintMode(int mode) { m_constraintMode = mode; }
    int ConstraintModeValue() const { return m_constraintMode; }
    int ConstraintAxis() const { return m_constraintAxis; }
    float Radius() const { return m_radius; }
    bool IsDragging() const { return m_dragging; }
    const bcUnitQuaternion& Current() const { return m_current; }
    // The matrix as of the end of the last drag.
    const float* LastMatrix() const { return m_matrix; }
    const bcVector3* ModelAxes() const { return m_modelAxes; }

    // The normalised position of a pixel: -1 .. 1 across the window, y upwards.
    // A window size below 1 counts as 1.
    bcVector3 Normalise(int x, int y) const;
    // The point of the trackball over (x', y') of a normalised point.
    bcVector3 MapToSphere(const bcVector3& point) const;
    // The point projected onto the plane through the origin perpendicular to
    // axis, turned to the viewer (z >= 0) and made unit; a point on the axis
    // gives a unit vector perpendicular to it.
    static bcVector3 ConstrainToAxis(const bcVector3& point, const bcVector3& axis);
    // The index of the axis of the selected set whose constrained point lies
    // nearest the point's direction.
    int NearestAxis(const bcVector3& point) const;
    // The rotation taking previous to current on the trackball.
    bcUnitQuaternion RotationBetween(const bcVector3& previous, const bcVector3& current) const;

private:
    const bcVector3* SelectedAxes() const { return m_constraintMode == ModelAxis ? m_modelAxes : m_cameraAxes; }

    float m_radius = 0.8f;
    int m_windowWidth = 1;
    int m_windowHeight = 1;
    float m_lastX = 0.0f;
    float m_lastY = 0.0f;
    bcUnitQuaternion m_current;
    bcUnitQuaternion m_atDragStart;
    bool m_dragging = false;
    int m_constraintMode = Free;
    int m_constraintAxis = 0;
    bcVector3 m_cameraAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    bcVector3 m_modelAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    float m_matrix[16] = {};
};

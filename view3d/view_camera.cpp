#include "view3d/view_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "core/drawable_list.h"

namespace {
// The fit leaves 5 % of the scene's diagonal spare around it.
constexpr double kFitMargin = 1.05;
// Half the edge of the cube fitted when the scene has no bounds.
constexpr double kEmptySceneHalfEdge = 50.0;
// The perspective fit's scale leaves this much room around the scene.
constexpr double kPerspectiveFill = 1.2;
// A rotated scene size at or below 0 counts as this in the fit's divisions.
constexpr double kMinSceneSize = 0.01;
// A view direction component beyond this looks along a model axis in the plane.
constexpr double kAlongPlaneAxis = 0.999;
constexpr double kMinFieldOfViewDeg = 1.0;
constexpr double kMaxFieldOfViewDeg = 88.0;
// A ray whose depth changes less than this per unit runs parallel to a Z plane.
constexpr double kParallelRay = 1e-12;

// glOrtho's matrix.
geMatrix4 OrthoMatrix(double left, double right, double bottom, double top, double nearPlane, double farPlane)
{
    return {{2.0 / (right - left), 0.0, 0.0, -(right + left) / (right - left)},
            {0.0, 2.0 / (top - bottom), 0.0, -(top + bottom) / (top - bottom)},
            {0.0, 0.0, -2.0 / (farPlane - nearPlane), -(farPlane + nearPlane) / (farPlane - nearPlane)},
            {0.0, 0.0, 0.0, 1.0}};
}

// glFrustum's matrix.
geMatrix4 FrustumMatrix(double left, double right, double bottom, double top, double nearPlane, double farPlane)
{
    return {{2.0 * nearPlane / (right - left), 0.0, (right + left) / (right - left), 0.0},
            {0.0, 2.0 * nearPlane / (top - bottom), (top + bottom) / (top - bottom), 0.0},
            {0.0, 0.0, -(farPlane + nearPlane) / (farPlane - nearPlane),
             -2.0 * farPlane * nearPlane / (farPlane - nearPlane)},
            {0.0, 0.0, -1.0, 0.0}};
}

// Normalised device coordinates to window coordinates of a viewport at the
// origin, depth mapped to 0 .. 1.
geMatrix4 ViewportMatrix(int width, int height)
{
    return {{width / 2.0, 0.0, 0.0, width / 2.0},
            {0.0, height / 2.0, 0.0, height / 2.0},
            {0.0, 0.0, 0.5, 0.5},
            {0.0, 0.0, 0.0, 1.0}};
}

geMatrix4 UniformScaling(double scale) { return geMatrix4::Scaling({scale, scale, scale}); }

int RoundToPixel(double value) { return static_cast<int>(std::floor(value + 0.5)); }
}  // namespace

z3kViewCamera::z3kViewCamera() : m_trackball(0.8f, bcUnitQuaternion(0.0f, {0.0f, 1.0f, 0.0f})) {}

void z3kViewCamera::SetWindowSize(int width, int height)
{
    m_width = width;
    m_height = height;
    m_trackball.SetWindowSize(width, height);
}

void z3kViewCamera::SetFieldOfView(double fieldOfViewDeg)
{
    m_fieldOfViewDeg = std::clamp(fieldOfViewDeg, kMinFieldOfViewDeg, kMaxFieldOfViewDeg);
}

bool z3kViewCamera::TakeLightRequest() { return std::exchange(m_lightRequested, false); }

void z3kViewCamera::ToColumnMajor(const geMatrix4& matrix, double values[16])
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            values[column * 4 + row] = matrix[row][column];
}

geMatrix4 z3kViewCamera::TakeRotation()
{
    float values[16];
    m_trackball.GetMatrix(values);
    m_matrices.rotation = geMatrix4(values, true);
    m_matrices.rotationValid = true;
    return m_matrices.rotation;
}

void z3kViewCamera::ZoomExtents(const z3kDrawableList& list)
{
    geBox3 box;
    list.GetBounds(box);
    if (box.IsEmpty())
        box = geBox3({-kEmptySceneHalfEdge, -kEmptySceneHalfEdge, -kEmptySceneHalfEdge},
                     {kEmptySceneHalfEdge, kEmptySceneHalfEdge, kEmptySceneHalfEdge});
    m_panX = m_panY = 0.0;
    FitView(box);
    if (m_invalidate)
        m_invalidate();
}

void z3kViewCamera::SetOrthographicProjection()
{
    m_projection = OrthoMatrix(-m_extentWidth / 2.0, m_extentWidth / 2.0, -m_extentHeight / 2.0,
                               m_extentHeight / 2.0, m_nearPlane, m_farPlane);
}

void z3kViewCamera::FitView(const geBox3& box)
{
    if (box.IsEmpty() || m_width < 1 || m_height < 1)
        return;
    const double width = m_width;
    const double height = m_height;
    const double diagonal = std::sqrt(box.Width() * box.Width() + box.Height() * box.Height() +
                                      box.Depth() * box.Depth());
    // The larger window side gets the larger extent.
    m_extentWidth = m_extentHeight = kFitMargin * diagonal;
    if (width < height)
        m_extentHeight = kFitMargin * diagonal * height / width;
    else
        m_extentWidth = kFitMargin * diagonal * width / height;
    m_centre = box.Centre();
    // The rotation is taken from the trackball now: a standard view sets it
    // just before fitting, and sizing the scene by the rotation last applied
    // would fit the old view's outline and let the new one overflow.
    const geMatrix4 rotation = TakeRotation();

    if (m_orthographic) {
        m_scale = 1.0;
        m_nearPlane = 1.0;
        m_farPlane = 2.1 * diagonal + 1.0;
        SetOrthographicProjection();
        m_eyeDistance = (m_nearPlane + m_farPlane) / 2.0;
    } else {
        const double t = std::tan(m_fieldOfViewDeg / 2.0 * std::numbers::pi / 180.0);
        // The scene's sizes as the camera sees them.
        geBox3 rotated;
        for (const gePoint3& corner : box.GetCorners())
            rotated.Extend(rotation * corner);
        const double sceneWidth = std::max(rotated.Width(), kMinSceneSize);
        const double sceneHeight = std::max(rotated.Height(), kMinSceneSize);
        const double sceneDepth = rotated.Depth();

        m_nearPlane = 1.5 / t;
        const double aspect = width / height;
        // The visible size where the view's edge meets a 45-degree line from
        // the near plane's axis point.
        const double s = 2.0 * m_nearPlane * t / (1.0 - t);
        m_visibleSize = s;
        m_scale = kPerspectiveFill * std::min(s / sceneWidth, (s / aspect) / sceneHeight);
        m_eyeDistance = sceneDepth * m_scale * 0.5 + m_nearPlane + s;
        m_farPlane = m_eyeDistance + s;
        const double halfWidth = m_nearPlane * t;
        m_projection = FrustumMatrix(-halfWidth, halfWidth, -halfWidth / aspect, halfWidth / aspect, m_nearPlane,
                                     3.0 * m_farPlane);
        m_extentWidth = 2.0 * m_eyeDistance * t / m_scale;
        m_extentHeight = m_extentWidth / aspect;
    }

    geMatrix4 modelView = geMatrix4::Translation({0.0, 0.0, -m_eyeDistance});
    if (!m_orthographic)
        modelView = modelView * UniformScaling(m_scale);
    modelView = modelView * rotation * geMatrix4::Translation(-m_centre);
    m_modelView = modelView;
    m_lightRequested = true;
    UpdatePixelMapping();
}

void z3kViewCamera::ApplyModelView()
{
    if (m_centre.IsUnset())
        return;
    const gePoint3 pan{m_extentWidth * m_panX * m_scale, m_extentHeight * m_panY * m_scale, -m_eyeDistance};
    m_modelView = geMatrix4::Translation(pan) * TakeRotation() * UniformScaling(m_scale) *
                  geMatrix4::Translation(-m_centre);
    UpdatePixelMapping();
}

void z3kViewCamera::Zoom(int direction, double step)
{
    const double factor = direction < 0 ? 1.0 + step : 1.0 - step;
    if (!(factor > 0.0))
        return;
    m_extentWidth *= factor;
    m_extentHeight *= factor;
    if (m_orthographic) {
        SetOrthographicProjection();
    } else {
        m_scale /= factor;
        m_panX /= factor;
        m_panY /= factor;
    }
    UpdatePixelMapping();
    if (m_invalidate)
        m_invalidate();
}

void z3kViewCamera::UpdatePixelMapping()
{
    if (m_width < 1 || m_height < 1)
        return;
    const geMatrix4 projectionModelView = m_projection * m_modelView;
    m_matrices.worldToWindow = ViewportMatrix(m_width, m_height) * projectionModelView;
    if (const std::optional<geMatrix4> inverse = m_modelView.Inverse())
        m_matrices.eyeToModel = *inverse;
    if (const std::optional<geMatrix4> inverse = m_matrices.worldToWindow.Inverse())
        m_windowToModel = *inverse;

    // The eye looks along -Z of eye space; the rotation's inverse is its
    // transpose, so the model direction is minus its third row.
    const geMatrix4& rotation = m_matrices.rotation;
    m_viewDirection = -gePoint3{rotation[2].x, rotation[2].y, rotation[2].z};
    m_viewDirection.Normalise();

    const int right = m_width - 1;
    const int bottom = m_height - 1;
    m_pixelOrigin = Unproject(0, bottom, 0.0);
    // Steps per pixel: the corner pixels lie width - 1 and height - 1 steps
    // apart (at least one, for a window one pixel across).
    m_pixelStepX = (Unproject(right, bottom, 0.0) - m_pixelOrigin) / std::max(right, 1);
    m_pixelStepY = (Unproject(0, 0, 0.0) - m_pixelOrigin) / std::max(bottom, 1);
}

gePoint3 z3kViewCamera::PixelToModel(int x, int y) const
{
    return m_pixelOrigin + m_pixelStepX * x + m_pixelStepY * (m_height - y - 1);
}

gePoint3 z3kViewCamera::Unproject(int x, int y, double z) const
{
    // Pixel row y has its centre on window row height - y - 1, where
    // ProjectPoint puts it back.
    const double windowX = x;
    const double windowY = m_height - y - 1;
    const gePoint3 first = Transform(m_windowToModel, {windowX, windowY, m_nearPlane});
    if (!m_orthographic)
        return first;
    if (std::fabs(m_viewDirection.x) > kAlongPlaneAxis || std::fabs(m_viewDirection.y) > kAlongPlaneAxis)
        return first;
    const gePoint3 second = Transform(m_windowToModel, {windowX, windowY, m_farPlane});
    const gePoint3 along = second - first;
    if (std::fabs(along.z) < kParallelRay)
        return (first + second) * 0.5;
    return first + along * ((z - first.z) / along.z);
}

z3kPixel z3kViewCamera::ProjectPoint(const gePoint3& point) const
{
    const gePoint3 window = Transform(m_matrices.worldToWindow, point);
    return {RoundToPixel(window.x), m_height - RoundToPixel(window.y) - 1};
}

bool z3kViewCamera::ProjectBoxToRect(const geBox3& box, z3kPixelRect& rect) const
{
    if (box.IsEmpty())
        return false;
    bool first = true;
    for (const gePoint3& corner : box.GetCorners()) {
        if ((m_matrices.worldToWindow * gePoint4(corner)).w <= 0.0) {
            rect = {0, 0, m_width - 1, m_height - 1};
            return m_width > 0 && m_height > 0;
        }
        const z3kPixel pixel = ProjectPoint(corner);
        if (first) {
            rect = {pixel.x, pixel.y, pixel.x, pixel.y};
            first = false;
            continue;
        }
        rect.left = std::min(rect.left, pixel.x);
        rect.right = std::max(rect.right, pixel.x);
        rect.top = std::min(rect.top, pixel.y);
        rect.bottom = std::max(rect.bottom, pixel.y);
    }
    if (rect.right < 0 || rect.left >= m_width || rect.bottom < 0 || rect.top >= m_height)
        return false;
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, m_width - 1);
    rect.bottom = std::min(rect.bottom, m_height - 1);
    return true;
}

gePoint3 z3kViewCamera::EyeToModel(const gePoint3& point) const { return Transform(m_matrices.eyeToModel, point); }

#pragma once
// z3kViewCamera: the camera of the 3D view. It fits the scene into the window
// in an orthographic or a perspective projection, builds the projection and
// model-view matrices from pan, zoom and the trackball's rotation, and
// converts window pixels and model points into each other for picking,
// ray-casting and partial redraws.
//
// The matrices follow the graphics library's conventions (glOrtho, glFrustum,
// post-multiplied model-view, gluUnProject) but are built here, so the
// camera works and is tested without a rendering context; the view loads
// Projection() and ModelView() into its context after every change.
//
// Pixels are (x, y) with y downwards from the window's top row; the window
// coordinates of the matrices have y upwards, as the viewport has.

#include <functional>

#include "core/box3.h"
#include "core/matrix4.h"
#include "core/point3.h"
#include "core/point4.h"
#include "view3d/ball_controller.h"

class z3kDrawableList;

struct z3kViewMatrices {
    bool rotationValid = false;
    // Model point to window coordinates (x, y upwards, depth 0 .. 1 inside
    // the clipping volume), with the homogeneous divide.
    geMatrix4 worldToWindow = geMatrix4::Identity();
    // The inverse of the model-view matrix.
    geMatrix4 eyeToModel = geMatrix4::Identity();
    // The trackball's matrix as last applied.
    geMatrix4 rotation = geMatrix4::Identity();
};

// A window pixel, y downwards.
struct z3kPixel {
    int x = 0;
    int y = 0;
    bool operator==(const z3kPixel&) const = default;
};

// A rectangle of window pixels, edges inclusive, top <= bottom.
struct z3kPixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const z3kPixelRect&) const = default;
};

class z3kViewCamera {
public:
    // The trackball the view starts with: radius 0.8, no rotation.
    z3kViewCamera();

    // The window size in pixels; the trackball gets it too. Fitting waits for
    // a size of at least 1 x 1.
    void SetWindowSize(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void SetOrthographic(bool orthographic) { m_orthographic = orthographic; }
    bool IsOrthographic() const { return m_orthographic; }
    // The horizontal perspective angle in degrees, kept within 1 .. 88: from
    // 90 degrees the fit's visible size s divides by zero or turns negative.
    void SetFieldOfView(double fieldOfViewDeg);
    double FieldOfView() const { return m_fieldOfViewDeg; }

    // Called where the view must repaint (after ZoomExtents and Zoom).
    void SetInvalidate(std::function<void()> invalidate) { m_invalidate = std::move(invalidate); }

    CBallController& Trackball() { return m_trackball; }
    const CBallController& Trackball() const { return m_trackball; }

    // Pan offsets as fractions of the visible extent.
    void SetPan(double panX, double panY)
    {
        m_panX = panX;
        m_panY = panY;
    }
    double PanX() const { return m_panX; }
    double PanY() const { return m_panY; }

    // Fits the list's bounds, or the cube of edge 100 about the origin when it
    // has none, with the pan cleared; then repaints.
    void ZoomExtents(const z3kDrawableList& list);
    // Fits the box into the window; nothing for an empty box or before the
    // window has a size.
    void FitView(const geBox3& box);
    // Rebuilds the model-view from pan, zoom, rotation and centre.
    void ApplyModelView();
    // Zooms in by 1 - step for a direction >= 0, out by 1 + step for a
    // negative one (extents times the factor); a factor of 0 or less is
    // ignored. Callers rebuild the model-view with ApplyModelView afterwards.
    void Zoom(int direction, double step);
    // Remakes the pixel mapping from the current matrices.
    void UpdatePixelMapping();

    // The model point of a pixel on the plane the pixel mapping spans
    // (orthographic: Z = 0; perspective: behind the eye, on the pixel's ray).
    gePoint3 PixelToModel(int x, int y) const;
    // The model point of a pixel: perspective, the point on the pixel's ray at
    // window depth nearPlane; orthographic, where the pixel's ray meets the
    // plane Z = z (the first point when looking along X or Y, the midpoint of
    // the two when the ray runs parallel to the plane).
    gePoint3 Unproject(int x, int y, double z) const;
    // The pixel of a model point, rounded to the nearest.
    z3kPixel ProjectPoint(const gePoint3& point) const;
    // The pixel rectangle bounding the box's corners, clamped to the window;
    // false when it lies wholly outside. A box reaching behind the eye gives
    // the whole window, as its corners have no pixels there.
    bool ProjectBoxToRect(const geBox3& box, z3kPixelRect& rect) const;

    // The unit vector from the eye into the scene, in model space.
    gePoint3 GetViewDirection() const { return m_viewDirection; }
    gePoint3 GetEyePosition() const { return EyeToModel({0.0, 0.0, 0.0}); }
    gePoint3 EyeToModel(const gePoint3& point) const;

    const geMatrix4& Projection() const { return m_projection; }
    const geMatrix4& ModelView() const { return m_modelView; }
    const z3kViewMatrices& Matrices() const { return m_matrices; }
    // The 16 values in the graphics library's order (column by column).
    static void ToColumnMajor(const geMatrix4& matrix, double values[16]);

    // After a fit the view sets light 0 at this eye-space position (a
    // directional light fixed to the camera) before loading the model-view.
    static constexpr gePoint4 kLightPosition{1.0, 1.0, -100.0, 0.0};
    // True once after every fit.
    bool TakeLightRequest();

    const gePoint3& Centre() const { return m_centre; }
    // Rotations then turn about this point (a pan re-centres on what the
    // window's middle shows); callers apply the model-view afterwards.
    void SetCentre(const gePoint3& centre) { m_centre = centre; }
    double ExtentWidth() const { return m_extentWidth; }
    double ExtentHeight() const { return m_extentHeight; }
    double NearPlane() const { return m_nearPlane; }
    double FarPlane() const { return m_farPlane; }
    double Scale() const { return m_scale; }
    double EyeDistance() const { return m_eyeDistance; }
    // The visible size at the fit's reference distance (perspective), kept
    // from the last perspective fit.
    double VisibleSize() const { return m_visibleSize; }

private:
    void SetOrthographicProjection();
    // The trackball's matrix, stored as the rotation.
    geMatrix4 TakeRotation();

    int m_width = 0;
    int m_height = 0;
    bool m_orthographic = false;
    double m_fieldOfViewDeg = 30.0;
    CBallController m_trackball;
    std::function<void()> m_invalidate;

    gePoint3 m_centre;
    z3kViewMatrices m_matrices;
    geMatrix4 m_projection = geMatrix4::Identity();
    geMatrix4 m_modelView = geMatrix4::Identity();
    // Window coordinates with depth back to model points (gluUnProject's matrix).
    geMatrix4 m_windowToModel = geMatrix4::Identity();
    gePoint3 m_viewDirection{0.0, 0.0, -1.0};
    gePoint3 m_pixelOrigin{0.0, 0.0, 0.0};
    gePoint3 m_pixelStepX{0.0, 0.0, 0.0};
    gePoint3 m_pixelStepY{0.0, 0.0, 0.0};
    double m_panX = 0.0;
    double m_panY = 0.0;
    double m_extentWidth = 1.0;
    double m_extentHeight = 1.0;
    double m_nearPlane = 1.0;
    double m_farPlane = 100.0;
    double m_scale = 1.0;
    double m_eyeDistance = 49.5;
    double m_visibleSize = 0.0;
    bool m_lightRequested = false;
};

#pragma once
// z3kGraphicsView: the 3D view's window, a QOpenGLWidget drawing with OpenGL
// 1.1 and GLU (Mesa) over z3kGraphicsViewCore. It has no front buffer and no
// partial swap: every present is a full composite of the image and the lines.

#include <QOpenGLWidget>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

#include "view3d/graphics_view_core.h"

class z3kGraphicsView : public QOpenGLWidget, public z3kGraphicsViewCore {
public:
    explicit z3kGraphicsView(QWidget* parent = nullptr);
    ~z3kGraphicsView() override;

    // Double buffer, 24-bit colour, 8 alpha, 16 depth, compatibility profile.
    static QSurfaceFormat RequiredFormat();

    // False until a usable context was made (the view then paints nothing).
    bool HasUsableContext() const { return m_contextUsable; }
    // The GL renderer's name and whether it is a software one (llvmpipe,
    // softpipe), for the About box.
    const QString& RendererName() const { return m_renderer; }
    bool IsSoftwareRenderer() const;
    // The parent frame's title ("3D View").
    void SetFrameTitle(const QString& title);
    // Makes the rendering context and its frame buffer anew, as moving to
    // another window does; the camera, the image and the settings stay.
    // Once another document window has covered the view, the old buffer no
    // longer reaches the screen when the view comes to the front again (the
    // area stays black): the document area renews it then.
    void RenewSurface();

    // The hover read-out: a point, or none to clear it.
    std::function<void(std::optional<gePoint3>)> statusPoint;
    // The overlay's button picture (75 x 20).
    static QImage OverlayPicture();

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    // z3kGraphicsViewCore
    void RequestRepaint() override { update(); }
    void SetClearColour(uint32_t colour) override;
    void ShowStatusPoint(const gePoint3& point) override;
    void ClearStatusPoint() override;
    bool IsShiftAndCtrlHeld() const override;
    void BeginScene() override;
    void CopyImage(const z3kImageBuffer& image, const z3kImageRect& rect) override;
    void DrawStrip(const std::vector<gePoint3>& points, uint32_t colour) override;
    void DrawOverlayImage(int left, int top) override;
    bool ReadBackBuffer(std::vector<uint8_t>& rgb) override;
    void ReportSaveFailure(const std::string& path) override;

private:
    unsigned FlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) const;

    bool m_contextUsable = false;
    bool m_failureShown = false;
    QString m_renderer;
    uint32_t m_clearColour = 0;
    std::vector<uint8_t> m_overlayPixels;  // RGBA, bottom row first
};

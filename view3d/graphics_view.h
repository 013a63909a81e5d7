#pragma once
// z3kGraphicsView: the 3D view's window over z3kGraphicsViewCore. It presents
// a frame one of two ways, chosen when the view is made:
// - Gl: a QOpenGLWidget child drawing with OpenGL 1.1 and GLU, for a GPU. It
//   has no front buffer and no partial swap: every present is a full
//   composite of the image and the lines.
// - Raster: no GL at all. The frame is drawn with QPainter into an image of
//   the view's size and shown as an ordinary widget's picture. The relief is
//   ray-cast on the CPU anyway, and a software GL (llvmpipe) would spend more
//   on rendering and composing the GL widget than on the whole frame here.
// Automatic picks Raster when there is no usable GL or its renderer is a
// software one, Gl otherwise.

#include <QImage>
#include <QString>
#include <QSurfaceFormat>
#include <QWidget>

#include <functional>
#include <optional>

#include "view3d/graphics_view_core.h"

class QPainter;

class z3kGraphicsView : public QWidget, public z3kGraphicsViewCore {
public:
    enum class Presenter { Automatic, Gl, Raster };

    explicit z3kGraphicsView(QWidget* parent = nullptr, Presenter presenter = Presenter::Automatic);
    ~z3kGraphicsView() override;

    // Double buffer, 24-bit colour, 8 alpha, 16 depth, compatibility profile.
    static QSurfaceFormat RequiredFormat();
    // The name of the GL renderer a context of RequiredFormat gets here
    // (empty when none can be made), from a short-lived offscreen context.
    static QString ProbeRendererName();
    // Whether a renderer of that name draws in software (llvmpipe, softpipe).
    static bool IsSoftwareRendererName(const QString& name);

    // Gl or Raster: how this view presents.
    Presenter PresentedBy() const { return m_presenter; }
    // False while the view cannot draw: GL presenting without a usable
    // context (the view then paints nothing). A raster view always draws.
    bool CanPaint() const;
    // The GL renderer's name and whether the view draws in software (a
    // software GL, or no GL at all), for the About box.
    const QString& RendererName() const { return m_renderer; }
    bool IsSoftwareRenderer() const;
    // The parent frame's title ("3D View").
    void SetFrameTitle(const QString& title);
    // Makes the rendering context and its frame buffer anew, as moving to
    // another window does; the camera, the image and the settings stay.
    // Once another document window has covered the view, the old buffer no
    // longer reaches the screen when the view comes to the front again (the
    // area stays black): the document area renews it then. Nothing to renew
    // for a raster view.
    void RenewSurface();
    // Paints a frame now and returns it, as the window shows it.
    QImage grabFramebuffer();

    // The hover read-out: a point, or none to clear it.
    std::function<void(std::optional<gePoint3>)> statusPoint;
    // The overlay's button picture (75 x 20).
    static QImage OverlayPicture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    // z3kGraphicsViewCore
    void RequestRepaint() override;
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
    class GlSurface;
    friend class GlSurface;

    unsigned FlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) const;
    // The GL surface's hooks.
    void InitialiseGl();
    void ResizeGl(int width, int height);
    void PaintGl();
    // Draws the frame into m_frame (raster).
    void PaintFrame();

    Presenter m_presenter = Presenter::Raster;
    GlSurface* m_surface = nullptr;  // Gl only, a child filling the view
    bool m_contextUsable = false;
    bool m_failureShown = false;
    QString m_renderer;
    uint32_t m_clearColour = 0;
    std::vector<uint8_t> m_overlayPixels;  // RGBA, bottom row first (Gl)
    QImage m_overlay;                      // premultiplied (Raster)
    // Raster: the frame, and the painter drawing into it during a paint.
    QImage m_frame;
    uchar* m_frameBits = nullptr;
    QPainter* m_painter = nullptr;
};

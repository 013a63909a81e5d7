#pragma once
// z3kGraphicsViewCore: everything of the 3D view that needs no window or
// rendering context: the camera and trackball, the view settings, the
// software image, the paint order, the overlay buttons, the mouse modes and
// the commands with their update states. The GL widget (z3kGraphicsView)
// derives from it and supplies the drawing and the platform (repaints, mouse
// capture, keys); tests drive it headless.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/drawable_list.h"
#include "machining/toolpath_progress_monitor.h"
#include "view3d/image_buffer.h"
#include "view3d/relief_view.h"
#include "view3d/view_camera.h"

// The view settings of the process, kept by the view and its commands.
// Colours are Windows colour values (0x00BBGGRR).
struct z3kViewSettings {
    uint32_t backgroundTop = 0xFFB4B4;     // red 180, green 180, blue 255
    uint32_t backgroundBottom = 0xFFE2E2;  // red 226, green 226, blue 255
    uint32_t gradientTop = 0xFFB4B4;
    uint32_t gradientBottom = 0xFFE2E2;
    bool drawOrigin = false;
    bool lightFollowsView = false;
    // The projection the shaded view returns to (perspective unless chosen).
    bool savedProjection = false;
};
z3kViewSettings& z3kViewSettingsOf();

// Key and button flags of mouse events, with the values of the platform's
// mouse messages.
enum z3kMouseFlags : unsigned {
    z3kLeftButton = 0x01,
    z3kRightButton = 0x02,
    z3kShiftKey = 0x04,
    z3kControlKey = 0x08,
    z3kMiddleButton = 0x10,
};

class z3kGraphicsViewCore;

// A component's hook into left presses or hover moves: true when it handled
// the event.
struct z3kViewEventCBRecord {
    bool (*callback)(z3kGraphicsViewCore* view, unsigned flags, int x, int y, uint32_t userData) = nullptr;
    uint32_t userData = 0;
};

// The enabled and checked state of a command's menu item.
struct z3kCommandState {
    bool enabled = true;
    bool checked = false;
};

class z3kGraphicsViewCore : public z3kReliefView, public mcSimulationView {
public:
    static constexpr int kOverlayWidth = 75;
    static constexpr int kOverlayHeight = 20;
    // The pen of toolpaths and vectors (red 150, green 150, blue 50).
    static constexpr uint32_t kDrawingPen = 0x329696;
    enum class MouseMode { Hover, Rotate, Pan, Zoom };

    // Attaches to the global drawable list.
    z3kGraphicsViewCore();
    // Detaches from the list.
    ~z3kGraphicsViewCore() override;
    z3kGraphicsViewCore(const z3kGraphicsViewCore&) = delete;
    z3kGraphicsViewCore& operator=(const z3kGraphicsViewCore&) = delete;

    // The window's new client size. The first usable size turns to the plan
    // view; every usable size fits the scene. The image is dropped.
    void Resize(int width, int height);
    bool IsInitialised() const { return m_initialised; }

    // One paint: the image or the surfaces, then toolpaths and vectors, the
    // origin, a pending save, the overlay and the simulation's tool outline.
    void Paint();
    bool IsPainting() const { return m_painting; }
    bool IsImageValid() const { return m_imageValid; }

    // Mouse input, pixel coordinates y downwards, flags of z3kMouseFlags.
    void OnLeftButtonDown(unsigned flags, int x, int y);
    void OnLeftButtonUp(unsigned flags, int x, int y);
    void OnRightButtonDown(unsigned flags, int x, int y);
    void OnRightButtonUp(unsigned flags, int x, int y);
    // The middle button pans while held: it holds the mouse like the others.
    void OnMiddleButtonDown(unsigned flags, int x, int y);
    void OnMiddleButtonUp(unsigned flags, int x, int y);
    void OnMouseMove(unsigned flags, int x, int y);
    // delta in wheel units (120 a notch), positive away from the user.
    void OnMouseWheel(unsigned flags, int delta);
    static MouseMode ModeOf(unsigned flags);
    // The overlay button at the pixel (0 zoom extents, 1 iso, 2 plan) or -1.
    int HitOverlay(int x, int y) const;
    void AddButtonDownCallback(const z3kViewEventCBRecord& record) { m_buttonDownCallbacks.push_back(record); }
    void AddMouseMoveCallback(const z3kViewEventCBRecord& record) { m_mouseMoveCallbacks.push_back(record); }

    // The view's commands; false for a command it does not handle.
    bool OnCommand(int id);
    bool OnUpdateCommand(int id, z3kCommandState& state) const;
    // "Save Shaded Image": asks for a file; the next paint writes it.
    void OnSaveShadedImage();
    // Turns the trackball to a standard view and fits the scene.
    void SetStandardView(int commandId);

    z3kViewCamera& Camera() { return m_camera; }
    const z3kViewCamera& Camera() const override { return m_camera; }
    bool IsLeftDragging() const { return m_leftDragging; }
    bool IsRightDragging() const { return m_rightDragging; }
    bool IsSavePending() const { return m_savePending; }
    const std::string& SaveFileName() const { return m_saveFileName; }
    int SaveType() const { return m_saveType; }
    uint32_t PenColour() const { return m_penColour; }

    // z3kReliefView
    z3kImageBuffer* GetImageBuffer() override;
    bool GetTextureFile(std::string& path) const override;
    bool UseInlayColour() const override;
    uint32_t GetInlayColour() const override;
    uint32_t BackgroundTopColour() const override;
    uint32_t BackgroundBottomColour() const override;
    bool LightFollowsView() const override;
    bool IsDragging() const override { return m_leftDragging || m_rightDragging; }
    void DrawImageBufferRect(const z3kImageRect& rect) override;
    // z3kDrawableView
    void Invalidate() override;
    bool IsColourShaded() const override { return m_colourShaded; }
    void SetOverlayPenColor(uint32_t colour) override { m_penColour = colour; }
    bool DrawPolyline(const std::vector<gePoint2>& points, double z, int count) override;
    void DrawLineStrip(const gePoint3* points, int count) override;

    // mcSimulationView. There is no front buffer and no partial swap: a
    // region is rendered into the image and presented by a repaint. While
    // the view's own repainting is off (a simulation runs) a paint shows only
    // what the simulation asked to present: the image, the overlay and the
    // tool outline; every other paint request waits for repainting to return.
    void SetPaintingEnabled(bool enabled) override;
    void InvalidateWindow() override { Invalidate(); }
    int ViewWidth() const override { return m_camera.Width(); }
    int ViewHeight() const override { return m_camera.Height(); }
    void DrawSimulation(rlfRelief* simulation) override;
    mcPixelRect DrawSimulationRegion(rlfRelief* simulation, const geBox3& box) override;
    void SwapBuffersRect(const mcPixelRect& rect) override;
    void DrawImageBufferRect(const mcPixelRect& rect) override;
    mcPixelRect DrawToolOutline(const std::vector<gePoint3>& outline, int count, const gePoint3& position) override;
    void Flush() override { RequestPresent(); }
    bool IsRepaintEnabled() const { return m_repaintEnabled; }
    // The simulation's outline now waiting to be drawn (empty: none).
    const std::vector<gePoint3>& ToolOutline() const { return m_toolOutline; }
    // Paints that showed the simulation's picture while repainting was off.
    int SimulationPresents() const { return m_simulationPresents; }

protected:
    // --- the platform ---
    // Asks for a paint (the widget's update()).
    virtual void RequestRepaint() = 0;
    virtual void SetMouseCapture(bool captured) { m_captured = captured; }
    virtual bool HasMouseCapture() const { return m_captured; }
    // Posts a command to the main window.
    virtual void PostCommand(int id);
    // The clear colour, a Windows colour value.
    virtual void SetClearColour(uint32_t colour) { (void)colour; }
    // The three-coordinate read-out; the base keeps nothing.
    void ShowStatusPoint(const gePoint3& point) override { (void)point; }
    void ClearStatusPoint() override {}
    bool IsShiftAndCtrlHeld() const override { return false; }

    // --- drawing inside a paint ---
    // Loads the camera's matrices and clears the buffers.
    virtual void BeginScene() {}
    // Copies a rectangle (the whole image for an empty one) of the image to the window.
    virtual void CopyImage(const z3kImageBuffer& image, const z3kImageRect& rect) { (void)image, (void)rect; }
    // One line strip of model points in the pen's colour (grey for the tool).
    virtual void DrawStrip(const std::vector<gePoint3>& points, uint32_t colour) { (void)points, (void)colour; }
    virtual void DrawOverlayImage(int left, int top) { (void)left, (void)top; }
    // The back buffer as RGB rows, bottom row first; false when unreadable.
    virtual bool ReadBackBuffer(std::vector<uint8_t>& rgb) { (void)rgb; return false; }
    // The save failed: tells the user (the widget defers it past the paint).
    virtual void ReportSaveFailure(const std::string& path);

    void DrawOriginAxes();
    void SaveImageNow();

private:
    void AfterNavigation(bool panned);
    // Asks for a paint that shows the simulation's image even while the
    // view's own repainting is off.
    void RequestPresent();
    void PresentSimulation();
    int OverlayLeft() const { return m_camera.Width() - m_overlayRightMargin - kOverlayWidth; }
    int OverlayTop() const
    {
        return m_overlayBottomMargin >= 0 ? m_camera.Height() - m_overlayBottomMargin - kOverlayHeight
                                          : m_overlayTopMargin;
    }

    z3kViewCamera m_camera;
    z3kDrawableList& m_drawables;
    bool m_initialised = false;
    bool m_painting = false;
    bool m_repaintEnabled = true;
    bool m_presentPending = false;
    int m_simulationPresents = 0;
    z3kImageBuffer m_image;
    bool m_imageMade = false;
    bool m_imageValid = false;
    bool m_colourShaded = true;
    bool m_leftDragging = false;
    bool m_rightDragging = false;
    bool m_captured = false;
    int m_lastX = 0;
    int m_lastY = 0;
    uint32_t m_penColour = 0;
    int m_overlayRightMargin = 5;
    int m_overlayTopMargin = 7;
    int m_overlayBottomMargin = -1;
    bool m_overlayShown = true;
    bool m_savePending = false;
    std::string m_saveFileName;
    int m_saveType = 1;
    std::vector<z3kViewEventCBRecord> m_buttonDownCallbacks;
    std::vector<z3kViewEventCBRecord> m_mouseMoveCallbacks;
    // The simulation's tool, drawn at the end of the next paint.
    std::vector<gePoint3> m_toolOutline;
};

/*
 * Draws and steers a 3D view without knowing its window: painting, mouse, view commands and image
 * saving reach the screen through virtual calls such as RequestRepaint, BeginScene and CopyImage,
 * which the window class supplies. m_imageValid tells Paint whether the ray-cast image can be
 * copied again or must be cast anew, and Invalidate clears it. m_repaintEnabled tells Paint
 * whether to draw the drawables or, during a simulation run, to present the image with the tool
 * outline over it. Paint does nothing until a Resize with a real size has set the first view.
 */
#include "view3d/graphics_view_core.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cad/raster_image.h"
#include "core/app_profile.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "machining/toolpath.h"
#include "platform/command_poster.h"
#include "platform/file_dialogs.h"
#include "platform/message_service.h"
#include "platform/services.h"
#include "platform/string_table.h"
#include "view3d/drawable_relief.h"
#include "view3d/preview_settings.h"

namespace {
constexpr char kSaveImageSection[] = "SaveImage";
constexpr char kImageTypeKey[] = "ImageType";
constexpr uint32_t kWhite = 0xFFFFFF;
// The simulation's tool outline (0.4, 0.4, 0.4).
constexpr uint32_t kToolOutlineColour = 0x666666;
// The origin axes: X red, Y green, Z blue (Windows colour values), their
// size a share of the visible extent.
constexpr uint32_t kAxisX = 0x0000C8;
constexpr uint32_t kAxisY = 0x00C800;
// The lowest byte is red in these values, so 0xC80000 is blue at 200 of 255.
constexpr uint32_t kAxisZ = 0xC80000;
constexpr double kAxisShare = 0.04;
// A pan re-centres on the point under the window's middle when it lies
// within the scene grown by this share of its largest size.
constexpr double kRecentreSlack = 0.01;
// Right-drag zoom: a tenth of the window's height per step, small moves
// gathering until they pass this many pixels.
constexpr int kZoomDeadZone = 5;
constexpr double kDragZoomStep = 0.1;
constexpr double kWheelZoomStep = 0.2;
// Holding Ctrl doubles the wheel's zoom step.
constexpr double kWheelZoomStepCtrl = 0.4;

float Radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

// The save formats by file extension; the filter index is the order the
// dialog lists them in.
struct ImageKind {
    const char* extension;
    kxRasterImage::SaveType type;
    // Counts from 1. It is what the profile remembers as the last type, and minus one it is the
    // index into kImageKinds.
    int filterIndex;
};
// The order must match the filter string in OnSaveShadedImage, and each filterIndex must be its
// position plus one. A fourth kind also needs the clamp to 1..3 there widened.
constexpr ImageKind kImageKinds[] = {{"bmp", kxRasterImage::SaveType::Bmp, 1},
                                     {"jpg", kxRasterImage::SaveType::Jpeg, 2},
                                     {"gif", kxRasterImage::SaveType::Gif, 3}};

// The text after the last dot, in lower case and without the dot: "plate.JPG" gives "jpg". Empty
// when there is no extension.
std::string LowerExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "/jobs.v2/plate" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII letters.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}
}  // namespace

// One object for the whole process, made on the first call, so a setting changed through one view
// holds for the others too.
z3kViewSettings& z3kViewSettingsOf()
{
    static z3kViewSettings settings;
    return settings;
}

z3kGraphicsViewCore::z3kGraphicsViewCore() : m_drawables(z3kDrawableList::Global())
{
    // The projection is set before the invalidate hook is in place. The hook ends in
    // RequestRepaint, which the derived window implements and which cannot be reached while this
    // base is still being constructed.
    m_camera.SetOrthographic(z3kViewSettingsOf().savedProjection);
    m_camera.SetInvalidate([this] { Invalidate(); });
    m_drawables.SetView(this);
}

z3kGraphicsViewCore::~z3kGraphicsViewCore()
{
    // Another view may have registered itself since, and its entry must stay.
    if (m_drawables.GetView() == this)
        m_drawables.SetView(nullptr);
}

void z3kGraphicsViewCore::Resize(int width, int height)
{
    // The same size again keeps the cast image and the user's zoom.
    if (width == m_camera.Width() && height == m_camera.Height())
        return;
    m_camera.SetWindowSize(width, height);
    // The image has the window's size, so it cannot outlive a change of it. GetImageBuffer makes
    // the next one when it is asked for.
    m_image = {};
    m_imageMade = false;
    m_imageValid = false;
    if (width <= 0 || height <= 0)
        return;
    // The first real size chooses the plan view, which includes the zoom to the extents. A window
    // still at zero size leaves this for later.
    if (!m_initialised) {
        m_initialised = true;
        SetStandardView(ID_VIEW_PLAN.value);
        return;
    }
    // Later sizes keep the rotation and fit the scene to the new window.
    m_camera.ZoomExtents(m_drawables);
}

// --- painting ------------------------------------------------------------------

void z3kGraphicsViewCore::Paint()
{
    // Order matters here: the image or a fresh cast first, then the axes, the pending save, the
    // overlay and last the tool outline, each over what came before.
    if (!m_initialised || m_camera.Width() <= 0 || m_camera.Height() <= 0)
        return;
    // A paint the window needs during a run (exposed, or asked for by the
    // simulation) shows the simulation's picture, never a fresh cast.
    if (!m_repaintEnabled) {
        PresentSimulation();
        return;
    }
    m_presentPending = false;
    BeginScene();
    // A valid ray-cast image is copied, not cast again.
    bool drawSurfaces = true;
    // Needs colour shading, an existing buffer and a valid cast in it. Lines and other drawables
    // are still drawn by DrawAll; the flag it gets leaves out the surfaces.
    if (m_colourShaded && m_imageValid && m_imageMade) {
        CopyImage(m_image, {});
        drawSurfaces = false;
    }
    // While this is set, DrawImageBufferRect copies into the frame being drawn. Without it a cast
    // made by DrawAll would ask for another repaint instead of showing.
    m_painting = true;
    // Each frame starts with the same pen, whatever colour the last one ended with.
    m_penColour = kDrawingPen;
    m_drawables.DrawAll(this, drawSurfaces);
    if (z3kViewSettingsOf().drawOrigin)
        DrawOriginAxes();
    // Saved after the axes but before the overlay and the tool outline, so the file shows the axes
    // and neither of the other two. A save asked for during a run waits for the first full paint
    // after it, as PresentSimulation does not look at this flag.
    if (m_savePending) {
        SaveImageNow();
        m_savePending = false;
    }
    if (m_overlayShown)
        DrawOverlayImage(OverlayLeft(), OverlayTop());
    if (m_toolOutline.size() >= 2)
        DrawStrip(m_toolOutline, kToolOutlineColour);
    m_painting = false;
}

// The simulation's back buffer as it would be after its swaps: the image
// holds the material (whole after the first draw, then region by region),
// the outline is drawn over it. Toolpaths and vectors are not drawn again:
// the simulation's first full draw covered them.
void z3kGraphicsViewCore::PresentSimulation()
{
    m_presentPending = false;
    ++m_simulationPresents;
    BeginScene();
    m_painting = true;
    // Before the first image exists the frame is just the cleared scene.
    if (m_imageMade)
        CopyImage(m_image, {});
    if (m_overlayShown)
        DrawOverlayImage(OverlayLeft(), OverlayTop());
    if (m_toolOutline.size() >= 2)
        DrawStrip(m_toolOutline, kToolOutlineColour);
    m_painting = false;
}

void z3kGraphicsViewCore::RequestPresent()
{
    // Set before the request, so that a paint done at once still finds the flag and clears it.
    m_presentPending = true;
    RequestRepaint();
}

void z3kGraphicsViewCore::SetPaintingEnabled(bool enabled)
{
    // False for the length of a simulation run: Paint then goes to PresentSimulation, and
    // DrawImageBufferRect asks for presents. Enabling again asks for no repaint by itself.
    m_repaintEnabled = enabled;
    // A run is over: no outline outlives it.
    if (enabled) {
        m_toolOutline.clear();
        m_presentPending = false;
    }
}

void z3kGraphicsViewCore::DrawOriginAxes()
{
    // Taken from the visible extent, so the axes keep their size on screen while zooming. An
    // extent of 200 x 100 gives b = 8: the tip lies at 8.4, the barb at 6 along the axis and 2.4
    // to the side.
    const double b = kAxisShare * std::max(m_camera.ExtentWidth(), m_camera.ExtentHeight());
    const gePoint3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    struct Arrow {
        int axis;
        int side;
        uint32_t colour;
    };
    // Two half arrows per axis, each lying in the plane with one of the other two axes. Looking
    // straight along one plane, the half in the other plane still shows.
    const Arrow arrows[] = {{0, 2, kAxisX}, {0, 1, kAxisX}, {1, 0, kAxisY}, {1, 2, kAxisY}, {2, 0, kAxisZ}, {2, 1, kAxisZ}};
    for (const Arrow& arrow : arrows) {
        const gePoint3 u = axes[arrow.axis] * b;
        const gePoint3 v = axes[arrow.side] * b;
        // One open strip: from the origin to the tip, back to the barb, in to the shaft and along
        // it, stopping short of the origin.
        const gePoint3 halfArrow[] = {{0, 0, 0}, u * 1.05, u * 0.75 + v * 0.3, u * 0.75 + v * 0.15, u * 0.15 + v * 0.15};
        SetOverlayPenColor(arrow.colour);
        DrawLineStrip(halfArrow, 5);
    }
}

// Works in the middle of Paint, on the frame drawn so far. A failed read-back, conversion or write
// all end in the same message.
void z3kGraphicsViewCore::SaveImageNow()
{
    if (m_saveFileName.empty())
        return;
    // m_saveType holds a SaveType value, not a filter index; in the filter list 2 is JPEG.
    // Anything but 2 and 3 is saved as BMP.
    kxRasterImage::SaveType type = kxRasterImage::SaveType::Bmp;
    if (m_saveType == 2)
        type = kxRasterImage::SaveType::Gif;
    else if (m_saveType == 3)
        type = kxRasterImage::SaveType::Jpeg;
    std::vector<uint8_t> rgb;
    std::unique_ptr<kxRasterImage> picture;
    if (ReadBackBuffer(rgb))
        picture = kxRasterImage::FromBottomUpRgb(rgb.data(), m_camera.Width(), m_camera.Height());
    if (!picture || !picture->Save(m_saveFileName, type))
        ReportSaveFailure(m_saveFileName);
}

void z3kGraphicsViewCore::ReportSaveFailure(const std::string& path)
{
    showPlainMessage(appString(IDS_SAVE_IMAGE_FAILED, {path}));
}

// Makes the buffer on first use after a resize, and returns null if that fails. The buffer stays
// the view's own and its picture lasts until the next change of size.
z3kImageBuffer* z3kGraphicsViewCore::GetImageBuffer()
{
    if (!m_imageMade) {
        if (!z3kImageBuffer::Make(m_image, m_camera.Width(), m_camera.Height()))
            return nullptr;
        m_imageMade = true;
        // A new buffer holds no cast yet, so Paint must not copy it as a finished picture.
        m_imageValid = false;
    }
    return &m_image;
}

void z3kGraphicsViewCore::DrawImageBufferRect(const z3kImageRect& rect)
{
    // Outside a paint the image keeps the rectangle and a repaint shows it;
    // while a simulation holds the repainting that repaint is a present.
    if (!m_painting) {
        if (m_repaintEnabled)
            RequestRepaint();
        else
            RequestPresent();
        return;
    }
    CopyImage(m_image, rect);
    // From here on paints copy this picture until Invalidate or a resize.
    m_imageValid = true;
}

// For changes that alter the cast, such as the camera or the light. What is drawn over the image
// needs RequestRepaint alone, which spares the cast. The buffer itself is kept for reuse.
void z3kGraphicsViewCore::Invalidate()
{
    m_imageValid = false;
    RequestRepaint();
}

bool z3kGraphicsViewCore::DrawPolyline(const std::vector<gePoint2>& points, double z, int count)
{
    // Zero or a negative count means all points, and a count beyond the end is cut to the size.
    // With 5 points, 0 draws 5, 3 draws 3 and 9 draws 5.
    const size_t n = count <= 0 ? points.size() : std::min(points.size(), size_t(count));
    // A single point makes no line; that counts as done, not as a failure.
    if (n < 2)
        return true;
    std::vector<gePoint3> strip;
    strip.reserve(n);
    for (size_t i = 0; i < n; ++i)
        strip.push_back({points[i].x, points[i].y, z});
    DrawStrip(strip, m_penColour);
    return true;
}

void z3kGraphicsViewCore::DrawLineStrip(const gePoint3* points, int count)
{
    if (points == nullptr || count < 2)
        return;
    DrawStrip(std::vector<gePoint3>(points, points + count), m_penColour);
}

// --- the shading settings ------------------------------------------------------------

bool z3kGraphicsViewCore::GetTextureFile(std::string& path) const
{
    // With no texture selected the caller's path is left as it was.
    const std::string* texture = z3kPreview().GetSelectedTexturePath();
    if (texture == nullptr)
        return false;
    path = *texture;
    return true;
}

bool z3kGraphicsViewCore::UseInlayColour() const { return z3kPreview().useFill; }
uint32_t z3kGraphicsViewCore::GetInlayColour() const { return z3kPreview().inlayColour; }
uint32_t z3kGraphicsViewCore::BackgroundTopColour() const { return z3kViewSettingsOf().backgroundTop; }
uint32_t z3kGraphicsViewCore::BackgroundBottomColour() const { return z3kViewSettingsOf().backgroundBottom; }
bool z3kGraphicsViewCore::LightFollowsView() const { return z3kViewSettingsOf().lightFollowsView; }

// --- the simulation's drawing ------------------------------------------------------------

void z3kGraphicsViewCore::DrawSimulation(rlfRelief* simulation)
{
    // Null, and any relief that is not drawable, ends up as null here and draws nothing.
    auto* relief = dynamic_cast<rlfDrawableRelief*>(simulation);
    // The whole image is cast again, so it is the picture later copies show.
    if (relief != nullptr && relief->RenderView(this))
        m_imageValid = true;
}

mcPixelRect z3kGraphicsViewCore::DrawSimulationRegion(rlfRelief* simulation, const geBox3& box)
{
    auto* relief = dynamic_cast<rlfDrawableRelief*>(simulation);
    z3kImageRect rect;
    // The unset rectangle tells the caller that nothing changed on screen.
    if (relief == nullptr || !relief->RedrawRegion(box, this, &rect) || rect.IsEmpty())
        return {};
    // z3kImageRect ends one past the last pixel, mcPixelRect on it: x0 = 10, x1 = 20 becomes left
    // 10, right 19.
    return {rect.x0, rect.y0, rect.x1 - 1, rect.y1 - 1};
}

// The rectangle is not used, because a present composes the whole frame. The same holds for the
// overload below.
void z3kGraphicsViewCore::SwapBuffersRect(const mcPixelRect&) { RequestPresent(); }

// What is restored is the picture without the tool: the outline goes with it.
void z3kGraphicsViewCore::DrawImageBufferRect(const mcPixelRect&)
{
    m_toolOutline.clear();
    RequestPresent();
}

mcPixelRect z3kGraphicsViewCore::DrawToolOutline(const std::vector<gePoint3>& outline, int count,
                                                 const gePoint3& position)
{
    // Here a negative count means all points and zero means none, unlike in DrawPolyline. Zero
    // therefore removes the outline and returns an unset rectangle.
    const size_t n = count < 0 ? outline.size() : std::min(outline.size(), size_t(count));
    m_toolOutline.clear();
    mcPixelRect rect;
    for (size_t i = 0; i < n; ++i) {
        // The outline is given relative to the tool, and kept in scene coordinates so that later
        // presents project it with the camera of that moment.
        const gePoint3 point = outline[i] + position;
        m_toolOutline.push_back(point);
        const z3kPixel pixel = m_camera.ProjectPoint(point);
        // The first point starts the box, the others widen it. Both edges are inclusive.
        if (!rect.IsSet()) {
            rect = {pixel.x, pixel.y, pixel.x, pixel.y};
        } else {
            rect.left = std::min(rect.left, pixel.x);
            rect.top = std::min(rect.top, pixel.y);
            rect.right = std::max(rect.right, pixel.x);
            rect.bottom = std::max(rect.bottom, pixel.y);
        }
    }
    RequestPresent();
    return rect;
}

// --- mouse -----------------------------------------------------------------------------------

z3kGraphicsViewCore::MouseMode z3kGraphicsViewCore::ModeOf(unsigned flags)
{
    const bool left = flags & z3kLeftButton;
    const bool right = flags & z3kRightButton;
    const bool control = flags & z3kControlKey;
    // Tested before the single buttons, since pairs would otherwise count as zoom or rotate. Two
    // of left, right and Ctrl together pan, as does the middle button alone; Ctrl without a button
    // hovers.
    if ((left && right) || (left && control) || (right && control) || (flags & z3kMiddleButton))
        return MouseMode::Pan;
    if (right)
        return MouseMode::Zoom;
    if (left)
        return MouseMode::Rotate;
    return MouseMode::Hover;
}

// The button under the point, counted from the left, or -1 when the overlay is hidden or missed.
// The right and bottom edges are exclusive.
int z3kGraphicsViewCore::HitOverlay(int x, int y) const
{
    if (!m_overlayShown)
        return -1;
    const int left = OverlayLeft();
    const int top = OverlayTop();
    if (x < left || x >= left + kOverlayWidth || y < top || y >= top + kOverlayHeight)
        return -1;
    // Integer division: should the width not divide by three, the last pixels give 3, which is why
    // the caller limits the result to 2.
    return (x - left) / (kOverlayWidth / 3);
}

void z3kGraphicsViewCore::PostCommand(int id)
{
    // Without a poster service the command is dropped.
    if (CommandPoster* poster = Services<CommandPoster>::get())
        poster->PostCommand(id);
}

// The overlay comes first, then the callbacks, and only a press neither takes starts a drag. A
// press they take sets no capture, so OnMouseMove treats the moves after it as hovering even with
// the button down.
void z3kGraphicsViewCore::OnLeftButtonDown(unsigned flags, int x, int y)
{
    const int button = HitOverlay(x, y);
    if (button >= 0) {
        const CommandId commands[] = {ID_ZOOM_TO_DRAWING, ID_VIEW_ISO, ID_VIEW_PLAN};
        PostCommand(commands[std::min(button, 2)].value);
        return;
    }
    // The first callback to return true takes the press, and those after it are not asked.
    for (const z3kViewEventCBRecord& record : m_buttonDownCallbacks)
        if (record.callback && record.callback(this, flags, x, y, record.userData))
            return;
    CBallController& trackball = m_camera.Trackball();
    // Set before MouseDown, so the drag starts under the right constraint. Ctrl wins over Shift
    // when both are held.
    trackball.SetConstraintMode((flags & z3kControlKey)  ? CBallController::CameraAxis
                                : (flags & z3kShiftKey) ? CBallController::ModelAxis
                                                        : CBallController::Free);
    trackball.MouseDown(x, y);
    SetMouseCapture(true);
    m_leftDragging = true;
    m_lastX = x;
    m_lastY = y;
    m_camera.ApplyModelView();
    Invalidate();
}

void z3kGraphicsViewCore::OnLeftButtonUp(unsigned, int x, int y)
{
    m_camera.Trackball().MouseUp(x, y);
    m_leftDragging = false;
    // The capture is shared by the buttons: a right drag still going on keeps it.
    if (!m_rightDragging)
        SetMouseCapture(false);
    m_camera.ApplyModelView();
    Invalidate();
}

void z3kGraphicsViewCore::OnRightButtonDown(unsigned, int x, int y)
{
    m_lastX = x;
    m_lastY = y;
    m_rightDragging = true;
    SetMouseCapture(true);
}

void z3kGraphicsViewCore::OnRightButtonUp(unsigned, int x, int y)
{
    m_lastX = x;
    m_lastY = y;
    m_rightDragging = false;
    if (!m_leftDragging) {
        SetMouseCapture(false);
        Invalidate();
    }
}

void z3kGraphicsViewCore::OnMiddleButtonDown(unsigned, int x, int y)
{
    m_lastX = x;
    m_lastY = y;
    // Gives the trackball a fresh start point, as panning does on each move, so that a rotation
    // following the pan does not jump.
    m_camera.Trackball().MouseDown(x, y);
    SetMouseCapture(true);
}

void z3kGraphicsViewCore::OnMiddleButtonUp(unsigned, int, int)
{
    // The middle button has no dragging flag of its own; the capture goes when neither other
    // button is dragging.
    if (!m_leftDragging && !m_rightDragging) {
        SetMouseCapture(false);
        Invalidate();
    }
}

void z3kGraphicsViewCore::OnMouseMove(unsigned flags, int x, int y)
{
    const MouseMode mode = ModeOf(flags);
    // Without capture the press was not taken as a drag here, so a held button alone must not turn
    // the view.
    if (mode == MouseMode::Hover || !HasMouseCapture()) {
        for (const z3kViewEventCBRecord& record : m_mouseMoveCallbacks)
            if (record.callback && record.callback(this, flags, x, y, record.userData))
                return;
        // Reached when no callback has taken the move.
        m_drawables.HoverPick(this, x, y);
        return;
    }
    // At least 1, as both are divisors below.
    const int width = std::max(m_camera.Width(), 1);
    const int height = std::max(m_camera.Height(), 1);
    switch (mode) {
    case MouseMode::Rotate:
        m_camera.Trackball().MouseMove(x, y);
        m_lastX = x;
        m_lastY = y;
        break;
    case MouseMode::Pan:
        // Pan is a share of the window: 60 pixels to the right in a window 600 wide add 0.1. The y
        // term is subtracted because window y grows downwards.
        m_camera.SetPan(m_camera.PanX() + double(x - m_lastX) / width, m_camera.PanY() - double(y - m_lastY) / height);
        m_lastX = x;
        m_lastY = y;
        // A rotation started later turns from here.
        m_camera.Trackball().MouseDown(x, y);
        break;
    case MouseMode::Zoom: {
        const int dy = y - m_lastY;
        // Whole tenths of the height moved since the last step. At a height of 600, 130 pixels
        // give int(2.17) = 2 steps and 40 pixels give 0.
        const int k = int(std::fabs(double(dy) / height) * 10.0);
        // Less than a tenth but past the dead zone counts as one step. At 5 pixels or fewer
        // m_lastY stays, so slow moves add up until they pass it.
        if (k == 0 && std::abs(dy) > kZoomDeadZone) {
            m_camera.Zoom(dy <= 0 ? 1 : -1, kDragZoomStep);
            m_lastX = x;
            m_lastY = y;
        } else if (k > 0) {
            // Moving up passes positive steps to Zoom, moving down negative ones.
            m_camera.Zoom(dy <= 0 ? k : -k, kDragZoomStep);
            m_lastX = x;
            m_lastY = y;
        }
        break;
    }
    case MouseMode::Hover:
        break;
    }
    AfterNavigation(mode == MouseMode::Pan);
}

void z3kGraphicsViewCore::AfterNavigation(bool panned)
{
    m_camera.ApplyModelView();
    Invalidate();
    if (!panned)
        return;
    // Rotations then turn about what the middle of the window shows, when
    // that is part of the scene.
    const gePoint3 centre = m_camera.Unproject(m_camera.Width() / 2, m_camera.Height() / 2, 0.0);
    geBox3 scene;
    m_drawables.GetBounds(scene);
    if (centre.IsUnset() || scene.IsEmpty())
        return;
    // For a scene of 300 x 200 x 20 the slack is 3 units on the scene's own scale, enough for a
    // middle that lands just outside a flat relief.
    const double slack = kRecentreSlack * std::max({scene.Width(), scene.Height(), scene.Depth()});
    // Panned off the scene, the old centre and the pan both stay, so rotation keeps turning about
    // the scene.
    if (!scene.Contains(centre, slack))
        return;
    m_camera.SetCentre(centre);
    // The pan has moved into the centre. Both must change together, or the picture would shift by
    // the pan a second time.
    m_camera.SetPan(0.0, 0.0);
    m_camera.ApplyModelView();
}

void z3kGraphicsViewCore::OnMouseWheel(unsigned flags, int delta)
{
    // The wheel's delta is the number of steps, its sign the direction.
    m_camera.Zoom(delta, (flags & z3kControlKey) ? kWheelZoomStepCtrl : kWheelZoomStep);
    m_camera.ApplyModelView();
    Invalidate();
}

// --- commands ----------------------------------------------------------------------------------

void z3kGraphicsViewCore::SetStandardView(int commandId)
{
    // The identity: a zero angle about any axis.
    bcUnitQuaternion rotation(0.0f, {0.0f, 0.0f, 1.0f});
    // Any id not tested here, the plan view among them, keeps the identity.
    if (commandId == ID_VIEW_ISO.value) {
        // The turns do not commute, so their order is part of the view.
        rotation = bcUnitQuaternion(Radians(-15.0f), {0.0f, 0.0f, 1.0f});
        rotation.Multiply(bcUnitQuaternion(Radians(34.0f), {1.0f, 0.0f, 0.0f}));
        rotation.Multiply(bcUnitQuaternion(Radians(-10.0f), {0.0f, 1.0f, 0.0f}));
    } else if (commandId == ID_VIEW_ALONG_X.value) {
        rotation = bcUnitQuaternion(Radians(90.0f), {1.0f, 0.0f, 0.0f});
        rotation.Multiply(bcUnitQuaternion(Radians(-90.0f), {0.0f, 1.0f, 0.0f}));
    } else if (commandId == ID_VIEW_ALONG_Y.value) {
        rotation = bcUnitQuaternion(Radians(90.0f), {1.0f, 0.0f, 0.0f});
    }
    m_camera.Trackball().SetRotation(rotation);
    m_camera.SetPan(0.0, 0.0);
    // Comes last, so that the extents are fitted with the new rotation and no pan.
    m_camera.ZoomExtents(m_drawables);
}

// Returns false for an id that is not the view's own. The ids handled here and in OnUpdateCommand
// must stay the same set.
bool z3kGraphicsViewCore::OnCommand(int id)
{
    z3kViewSettings& settings = z3kViewSettingsOf();
    z3kMoveDrawSwitches& moves = z3kMoveSwitches();
    auto toggleAndRepaint = [this](bool& flag) {
        // The flag is a reference into the shared settings, so the change is already in place when
        // the repaint is asked for.
        flag = !flag;
        m_drawables.InvalidateView();
    };
    if (id == ID_ZOOM_TO_DRAWING.value) {
        m_camera.ZoomExtents(m_drawables);
    } else if (id == ID_VIEW_PLAN.value || id == ID_VIEW_ISO.value || id == ID_VIEW_ALONG_X.value ||
               id == ID_VIEW_ALONG_Y.value) {
        SetStandardView(id);
    } else if (id == ID_VIEW_LIGHT_FOLLOWS_VIEW.value) {
        toggleAndRepaint(settings.lightFollowsView);
    } else if (id == ID_VIEW_DRAW_RAPID_MOVES.value) {
        toggleAndRepaint(moves.drawRapidMoves);
    } else if (id == ID_VIEW_DRAW_PLUNGE_MOVES.value) {
        toggleAndRepaint(moves.drawPlungeMoves);
    } else if (id == ID_VIEW_DRAW_RETRACT_MOVES.value) {
        toggleAndRepaint(moves.drawRetractMoves);
    } else if (id == ID_VIEW_DRAW_FEED_MOVES.value) {
        toggleAndRepaint(moves.drawFeedMoves);
    } else if (id == ID_VIEW_DRAW_ORIGIN.value) {
        // The axes are drawn over the image, which stays valid.
        settings.drawOrigin = !settings.drawOrigin;
        RequestRepaint();
    } else if (id == ID_VIEW_COLOUR_SHADED.value) {
        m_colourShaded = !m_colourShaded;
        // Without colour shading the view is white and orthographic. savedProjection is not
        // written, so switching back brings the earlier projection again.
        if (m_colourShaded) {
            m_camera.SetOrthographic(settings.savedProjection);
            SetClearColour(settings.backgroundTop);
        } else {
            SetClearColour(kWhite);
            m_camera.SetOrthographic(true);
        }
        Invalidate();
        // The projection may have changed, so the scene is fitted anew.
        m_camera.ZoomExtents(m_drawables);
    } else if (id == ID_VIEW_SHADED_BACKGROUND.value) {
        // Equal top and bottom colours mean a plain background; there is no separate flag.
        // Switching to plain uses the gradient's top colour for both, and switching back takes
        // both from the stored gradient.
        if (settings.backgroundTop == settings.backgroundBottom) {
            settings.backgroundTop = settings.gradientTop;
            settings.backgroundBottom = settings.gradientBottom;
        } else {
            settings.backgroundTop = settings.backgroundBottom = settings.gradientTop;
        }
        Invalidate();
    } else if (id == ID_VIEW_SAVE_SHADED_IMAGE.value) {
        OnSaveShadedImage();
    } else {
        return false;
    }
    return true;
}

bool z3kGraphicsViewCore::OnUpdateCommand(int id, z3kCommandState& state) const
{
    const z3kViewSettings& settings = z3kViewSettingsOf();
    const z3kMoveDrawSwitches& moves = z3kMoveSwitches();
    // Cleared first, so commands without a check mark, such as the standard views, report the
    // default state.
    state = {};
    if (id == ID_VIEW_LIGHT_FOLLOWS_VIEW.value)
        state.checked = settings.lightFollowsView;
    else if (id == ID_VIEW_DRAW_RAPID_MOVES.value)
        state.checked = moves.drawRapidMoves;
    else if (id == ID_VIEW_DRAW_PLUNGE_MOVES.value)
        state.checked = moves.drawPlungeMoves;
    else if (id == ID_VIEW_DRAW_RETRACT_MOVES.value)
        state.checked = moves.drawRetractMoves;
    else if (id == ID_VIEW_DRAW_FEED_MOVES.value)
        state.checked = moves.drawFeedMoves;
    else if (id == ID_VIEW_DRAW_ORIGIN.value)
        state.checked = settings.drawOrigin;
    else if (id == ID_VIEW_COLOUR_SHADED.value)
        state.checked = m_colourShaded;
    else if (id == ID_VIEW_SHADED_BACKGROUND.value)
        state.checked = settings.backgroundTop != settings.backgroundBottom;
    else if (id != ID_ZOOM_TO_DRAWING.value && id != ID_VIEW_PLAN.value && id != ID_VIEW_ISO.value &&
             id != ID_VIEW_ALONG_X.value && id != ID_VIEW_ALONG_Y.value && id != ID_VIEW_SAVE_SHADED_IMAGE.value)
        return false;
    return true;
}

// Asks for the name and notes the wish; the file is written by the next full Paint, which has a
// frame to read back.
void z3kGraphicsViewCore::OnSaveShadedImage()
{
    // The clamp keeps the array index below in range whatever the profile holds: 0 becomes 1 and 7
    // becomes 3.
    const int lastType = std::clamp(GetAppProfileInt(kSaveImageSection, kImageTypeKey, 1), 1, 3);
    FileDialogRequest request;
    request.filter = appString(IDS_IMAGE_TYPE_BMP) + " (*.bmp);;" + appString(IDS_IMAGE_TYPE_JPEG) + " (*.jpg);;" +
                     appString(IDS_IMAGE_TYPE_GIF) + " (*.gif)";
    const char* defaultExtension = kImageKinds[lastType - 1].extension;
    request.defaultName = std::string("*.") + defaultExtension;
    std::optional<std::string> chosen = utGetSaveFileName(request);
    if (!chosen || chosen->empty())
        return;
    std::string path = *chosen;
    // A name typed without an extension takes the last type's.
    std::string extension = LowerExtension(path);
    // With JPEG used last, "plate" becomes "plate.jpg". A typed extension decides the format,
    // whichever filter was chosen in the dialog.
    if (extension.empty()) {
        path += std::string(".") + defaultExtension;
        extension = defaultExtension;
    }
    const ImageKind* kind = nullptr;
    for (const ImageKind& candidate : kImageKinds)
        if (extension == candidate.extension)
            kind = &candidate;
    // An extension such as "png" ends here, before the pending save or the remembered type is
    // touched.
    if (kind == nullptr) {
        showPlainMessage(appString(IDS_UNKNOWN_IMAGE_TYPE));
        return;
    }
    m_savePending = true;
    m_saveFileName = path;
    m_saveType = int(kind->type);
    WriteAppProfileInt(kSaveImageSection, kImageTypeKey, kind->filterIndex);
    // The cast image is still valid, so a plain repaint is enough to get the frame saved.
    RequestRepaint();
}

#pragma once
// kxCadImageView: the 2D drawing view's logic and painting. It maps world
// coordinates (y up) to client pixels (y down), keeps the zoom and scroll
// state, routes mouse and key events to the document's active tool, and
// paints the machine bed, the material, the axes and the document into a
// QImage of the client size. Feedback (rubber bands, markers, tips) is drawn
// straight into that image in XOR mode and shown at once, as on a window
// with its own device context; drawing the same XOR figure twice restores
// the image byte for byte.
//
// The widget that shows the image lives in ui/ and reaches the view only
// through the calls below; the view reaches its widget through
// kxCadViewWindow (capture, scroll bars, cursor, showing a changed rectangle).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "cad/cad_view.h"
#include "cad/view_clip.h"
#include "core/box2.h"
#include "core/point2.h"

class kxCadImageView;
class kxCadTool;
struct kxMouseEvent;
class kxDrawingDocument;
class mcMachineProperties;
class umUndoRedoState;

// What the view needs of the widget that shows it.
class kxCadViewWindow {
public:
    virtual ~kxCadViewWindow() = default;
    // Copies this rectangle of the view's image to the screen now.
    virtual void ShowImageRect(const QRect& rect) = 0;
    // Part of the image waits to be painted again: schedule a paint.
    virtual void SchedulePaint() = 0;
    // Takes or gives back the mouse for the view's window.
    virtual void SetMouseCapture(bool capture) = 0;
    // Some window of the program holds the mouse capture.
    virtual bool IsMouseCaptured() const = 0;
    // Windows scroll-bar terms: range min..max with the page inside it.
    virtual void SetScrollBar(bool horizontal, int minimum, int maximum, int page, int position) = 0;
    // A cursor resource id (0: the arrow).
    virtual void SetViewCursor(int resourceId) = 0;
    virtual bool IsViewVisible() const = 0;
    virtual bool IsMainWindowMaximised() const = 0;
    // The main window's restored size; empty when there is no main window.
    virtual QSize MainWindowRestoredSize() const = 0;
    // Restores the view's window, titles it and brings its frame to the top.
    virtual void ActivateWindow(const std::string& title) = 0;
    // Titles the view's window (its tab) without bringing it forward.
    virtual void SetWindowTitle(const std::string& title) { (void)title; }
};

// The select tool's start of a guide drag from a ruler (its own Part).
class kxGuideDragStarter {
public:
    virtual ~kxGuideDragStarter() = default;
    virtual void StartGuideDrag(kxCadImageView* view, const QPoint& pixel, const gePoint2& world,
                                bool vertical) = 0;
};

// Command ids the view handles.
enum kxCadViewCommand : int {
    kxCmdZoomExtents = 32800,
    kxCmdZoomWorkpiece = 33047,
    kxCmdZoomMachineBed = 33048,
    kxCmdSelectTool = 33049,
    kxCmdNodeEditTool = 33050,
    kxCmdToggleNodeEditing = 33076,
    kxCmdFilePrint = 57607,
    kxCmdFilePrintDirect = 57608,
    kxCmdFilePrintPreview = 57609,
};

// The window system's own cursors, as SetViewCursor takes them beside the
// resource ids (0 is the arrow).
enum kxSystemCursor : int {
    kxCursorSizeNWSE = 32642,
    kxCursorSizeNESW = 32643,
    kxCursorSizeWE = 32644,
    kxCursorSizeNS = 32645,
    kxCursorSizeAll = 32646,
};

// Scroll-bar actions (the window system's codes).
enum kxScrollCode : int {
    kxScrollLineUp = 0,
    kxScrollLineDown = 1,
    kxScrollPageUp = 2,
    kxScrollPageDown = 3,
    kxScrollThumbPosition = 4,
    kxScrollThumbTrack = 5,
};

// The view's colours as Windows colour values (0x00BBGGRR).
constexpr int32_t kxRgb(int red, int green, int blue) { return red | (green << 8) | (blue << 16); }
constexpr int32_t kxOutsideBedColour = kxRgb(220, 220, 220);
constexpr int32_t kxMaterialColour = kxRgb(255, 255, 255);
constexpr int32_t kxOutlineColour = kxRgb(0, 0, 0);
constexpr int32_t kxShadowColour = kxRgb(128, 128, 128);
constexpr int32_t kxAxisColour = kxRgb(200, 200, 200);
constexpr int32_t kxSelectionPenColour = kxRgb(255, 0, 255);

class kxCadImageView : public kxCadView {
public:
    static constexpr double kMinScale = 0.00001;
    static constexpr double kMaxScale = 100000.0;
    // The border the zoom commands leave around a box (a share of its size).
    static constexpr double kZoomBorder = 0.05;
    // Scroll bars run over 0..kScrollRange.
    static constexpr int kScrollRange = 1000;

    explicit kxCadImageView(kxDrawingDocument* document = nullptr, kxCadViewWindow* window = nullptr);
    ~kxCadImageView() override;
    kxCadImageView(const kxCadImageView&) = delete;
    kxCadImageView& operator=(const kxCadImageView&) = delete;

    kxDrawingDocument* GetDocument() const { return m_document; }
    void SetDocument(kxDrawingDocument* document) { m_document = document; }
    kxCadViewWindow* GetWindow() const { return m_window; }
    void SetWindow(kxCadViewWindow* window) { m_window = window; }

    // --- kxCadView: what the drawing objects use.
    void SetPen(int32_t colour, bool dotted) override;
    int32_t GetPenColour() const override { return m_penColour; }
    bool IsPenDotted() const override { return m_penDotted; }
    int32_t GetSelectionColour() const override { return m_selectionColour; }
    bool IsSelectionDotted() const override { return m_selectionDotted; }
    double GetScale() const override { return m_scale; }
    void DrawPolyline(const std::vector<gePoint2>& worldPoints, bool xorMode) override;
    void DrawPolylinePoints(const gePoint2* worldPoints, size_t count, bool xorMode) override;
    void DrawKeptPolyline(const std::vector<gePoint2>& worldPoints, kxKeptPixels& pixels) override;
    void DrawPixelPolyline(const std::vector<gePoint2>& pixelPoints) override;
    void DrawFilledCircle(const gePoint2& worldCentre, int radiusPixels, int32_t colour) override;
    void DrawFilledPolygon(const std::vector<gePoint2>& worldPoints, int32_t colour) override;
    void DrawMarker(const gePoint2& worldPoint, int halfSizePixels, int32_t penColour, bool xorPen,
                    std::optional<int32_t> fillColour) override;
    void DrawPicture(const kxRasterImage& picture, int x, int y, int width, int height) override;
    kxDrawingDocument* GetDrawingDocument() const override { return m_document; }
    gePoint2 WorldToPixel(const gePoint2& worldPoint) const override;
    // While painting: the world box of the clip, a few pixels wider.
    geBox2 GetPaintBox() const override { return m_paintBox; }
    void Invalidate() override { InvalidateAll(true); }

    // --- Coordinates. Pixels are truncated as the window system's were:
    // px = int((x - origin.x) * scale + 0.5), py = height - int(...) - 1.
    QPoint WorldToPixelPoint(const gePoint2& world) const;
    gePoint2 PixelToWorld(const QPoint& pixel) const;
    gePoint2 PixelToWorld(double px, double py) const;

    const gePoint2& GetOrigin() const { return m_origin; }
    const geBox2& GetVisibleBox() const { return m_visibleBox; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetPickPixels() const { return m_pickDistance; }
    int GetHorizontalPage() const { return m_horizontalPage; }
    int GetVerticalPage() const { return m_verticalPage; }
    bool IsPanning() const { return m_panning; }
    bool GetShowAxes() const { return m_showAxes; }
    const QFont& GetTipFont() const { return m_tipFont; }
    // Reused by drawing objects that flatten curves for drawing.
    std::vector<gePoint2>& ScratchPoints() { return m_scratchPoints; }
    // Sets the scale (clamped) and origin directly, then the visible box.
    void SetViewState(const gePoint2& origin, double scale);

    // --- Navigation.
    void SetViewSize(int width, int height);
    // Zoom about a pixel: steps > 0 multiplies the scale by 1.25 x steps,
    // steps < 0 by 0.8 / |steps|; the world point under the pixel stays.
    void Zoom(int px, int py, int steps);
    // Shows the box with a border (a share of its size); a zero width takes
    // the height and the other way round. With keepOnResize the view fits the
    // box again whenever its size changes (panels opening beside it), until
    // the user zooms, pans or scrolls.
    void ZoomToBox(const geBox2& box, double border, bool keepOnResize = false);
    // The job's material block, kept fitted on resize.
    void ZoomToMaterial(double border);
    // True while the view keeps a box fitted on resize.
    bool KeepsBoxFitted() const { return m_keptFit.has_value(); }
    // Moves the view so that world point from shows where to was; false when
    // either is unset or they lie less than one pixel apart.
    bool PanBy(const gePoint2& from, const gePoint2& to);
    void UpdateScrollBars();
    void OnScroll(bool horizontal, int code, int position);
    // The world displacement of a scroll action on the interval [low, low + size]
    // inside [rangeMin, rangeMax].
    static double ScrollStep(int code, int position, int page, double low, double size, double rangeMin,
                             double rangeMax);
    // The material box extended by the default machine's bed: the range the
    // scroll bars cover (empty without material).
    geBox2 GetScrollRangeBox() const;
    void ActivateView();
    // The view's window takes the document's title (the tab follows a rename).
    void UpdateWindowTitle();
    bool AddUndoState(std::unique_ptr<umUndoRedoState> state);
    void ResetSelectionPen();
    // Shows a cursor resource over the view (0: the arrow); tools set theirs.
    void SetViewCursor(int resourceId);
    void SetSelectionPen(int32_t colour, bool dotted);

    // --- Commands; false for an id the view does not handle.
    bool OnCommand(int id);

    // --- Input from the widget. flags are kxMouseFlag values; pixels are
    // client pixels.
    void OnLButtonDown(int flags, const QPoint& pixel);
    void OnLButtonUp(int flags, const QPoint& pixel);
    void OnRButtonDown(int flags, const QPoint& pixel);
    void OnRButtonUp(int flags, const QPoint& pixel);
    void OnLButtonDblClk(int flags, const QPoint& pixel);
    void OnMouseMove(int flags, const QPoint& pixel);
    // cursorPixel: where the cursor is now, in client pixels.
    void OnKeyDown(int key, int repeat, int keyFlags, const QPoint& cursorPixel);
    void OnMButtonDown(int flags, const QPoint& pixel);
    void OnMButtonUp(int flags, const QPoint& pixel);
    // A wheel turn at a client pixel; nothing while a button is held.
    void OnMouseWheel(int flags, int delta, const QPoint& pixel);
    // A press (leftDown) or release over the rulers beside the client area,
    // in client coordinates (negative left of and above it).
    void OnRulerHit(const QPoint& clientPoint, bool leftDown);
    // A new client size; the first one taken zooms to the material.
    void OnSize(int width, int height);

    // --- Painting.
    // Paints the invalid area into the image (clipped to it); true when
    // something was painted.
    bool PaintInvalid();
    // Paints everything into the image now.
    void PaintAll();
    // The paint routine on any painter in client pixels (printing).
    void PaintOn(QPainter& painter, const QRect& clip);
    const QImage& GetImage() const { return m_image; }
    // The area waiting to be painted (empty when none).
    const QRect& GetInvalidRect() const { return m_invalid; }

    // --- Drawing services of tools and guides.
    void DrawWorldPolyline(const gePoint2* points, int count, bool xorMode);
    void DrawPixelPolyline(const QPoint* pixels, int count, bool xorMode);
    void DrawPointArray(const std::vector<gePoint2>& points, int count, bool xorMode);
    // A closed rectangle through the two pixel corners in XOR mode.
    void DrawXorRect(const QPoint& corner1, const QPoint& corner2, bool dotted, int32_t colour);
    void InvalidateAll(bool erase);
    // The box's pixels grown by inflate, clipped to the client area.
    void InvalidateWorldBox(const geBox2& box, int inflate);
    // A copy of the image under the rectangle (clipped to the image).
    QImage SaveBackground(const QRect& rect) const;
    void RestoreBackground(const QImage& background, const QRect& rect);
    // Lines split at "\n" (at most 20 non-empty) with the tip font, its box
    // from (x - 2, y - 2); the pixels under it saved first when background
    // is given. False for an empty text.
    bool DrawTipText(const std::string& text, int x, int y, QRect* rect, QImage* background, bool transparent,
                     int32_t textColour);

private:
    class DrawScope;
    friend class DrawScope;

    void updateVisibleBox();
    const mcMachineProperties* machine() const;
    kxCadTool* activeTool() const;
    void routeMouse(void (kxCadTool::*operation)(const kxMouseEvent&), int flags, const QPoint& pixel,
                    bool ignoreWhilePanning);
    void invalidateRect(const QRect& rect);
    void showChanged(const QRect& rect);
    void scrollContents(int dx, int dy);
    void paintBedAndMaterial(QPainter& painter, const QRect& clip);
    void paintAxes(QPainter& painter, const QRect& clip);
    // The cosmetic pen of lines in this colour and style.
    const QPen& linePen(int32_t colour, bool dotted);
    // Maps count world points to pixels, clipped, into m_runs.
    void mapWorldPolyline(const gePoint2* points, int count);
    // Draws m_runs with the pen (and mode, or the painter's own).
    void drawPixelRuns(std::optional<QPainter::CompositionMode> mode);
    void startGuideDrag(const QPoint& clientPoint, bool vertical);
    void toggleGuides();

    kxDrawingDocument* m_document;
    kxCadViewWindow* m_window;
    gePoint2 m_origin{0.0, 0.0};
    geBox2 m_visibleBox;
    double m_scale = 10.0;
    // The box and border ZoomToBox keeps fitted on resize, while set.
    struct KeptFit {
        geBox2 box;
        double border;
    };
    std::optional<KeptFit> m_keptFit;
    int m_height = 0;
    int m_width = 0;
    bool m_showAxes = true;
    int m_horizontalPage = 1;
    int m_verticalPage = 1;
    int m_pickDistance = kPickPixels;
    int32_t m_penColour = kxRgb(1, 2, 3);
    bool m_penDotted = false;
    int32_t m_selectionColour = kxSelectionPenColour;
    bool m_selectionDotted = true;
    bool m_rulerCornerPressed = false;
    bool m_panning = false;
    gePoint2 m_panAnchor;
    QFont m_tipFont;
    std::vector<gePoint2> m_scratchPoints;

    QImage m_image;
    QRect m_invalid;
    // The painter of the paint in progress; drawing services use it.
    QPainter* m_painter = nullptr;
    // Reused by every polyline drawn: its continuous pixel points and its
    // clipped runs of pixels.
    std::vector<gePoint2> m_continuous;
    kxPixelRuns m_runs;
    QPen m_linePen;
    int32_t m_linePenColour = 0;
    bool m_linePenDotted = false;
    bool m_linePenValid = false;
    geBox2 m_paintBox;
};

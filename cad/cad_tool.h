#pragma once
// kxCadTool: the base of every interactive tool of the 2D view (select, node
// editing, drawing, text entry, tabs, zoom, pan, measure). The view hands
// each mouse and key event to the document's active tool as a small event
// record, with the position in client pixels (y down) and in world units
// (y up), so tools run and are tested without a window.
// kxRubberBand: the dragged rectangle of the drawing, zoom and select tools.
// kxCadToolList: the document's tools, owned, with the active one.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>
#include <QRect>

#include "core/box2.h"
#include "core/point2.h"

class kxCadImageView;
class kxCadLayerManager;
class kxDrawingDocument;

// Key-state flags of mouse events (the window messages' values).
enum kxMouseFlag : int {
    kxMouseLeftButton = 0x01,
    kxMouseRightButton = 0x02,
    kxMouseShift = 0x04,
    kxMouseControl = 0x08,
    kxMouseMiddleButton = 0x10,
};

// Virtual-key codes the tools test (the window system's values).
enum kxVirtualKey : int {
    kxKeyBack = 0x08,
    kxKeyReturn = 0x0D,
    kxKeyShift = 0x10,
    kxKeyControl = 0x11,
    kxKeyEscape = 0x1B,
    kxKeyLeft = 0x25,
    kxKeyUp = 0x26,
    kxKeyRight = 0x27,
    kxKeyDown = 0x28,
    kxKeyDelete = 0x2E,
};

// Key flags: set when the key was already down (auto-repeat).
constexpr int kxKeyFlagRepeat = 0x4000;

// One mouse event: the view, its key-state flags (kxMouseFlag), the client
// pixel and the world point of that pixel.
struct kxMouseEvent {
    kxCadImageView* view = nullptr;
    int flags = 0;
    int px = 0;
    int py = 0;
    gePoint2 world;
};

// One key-down event: the virtual key, its repeat count and flags, the
// cursor's client pixel when the key went down and its world point, which is
// unset (DBL_MAX) when the cursor is outside the client area.
struct kxKeyEvent {
    kxCadImageView* view = nullptr;
    int key = 0;
    int repeat = 1;
    int flags = 0;
    int px = 0;
    int py = 0;
    gePoint2 world;
};

class kxCadTool {
public:
    // The tool's name is its class name ("kxSelectTool", ...).
    kxCadTool(std::string_view name, kxDrawingDocument* document);
    virtual ~kxCadTool();
    kxCadTool(const kxCadTool&) = delete;
    kxCadTool& operator=(const kxCadTool&) = delete;

    // The tool becomes active; the base answers true.
    virtual bool Activate(kxCadImageView* view);
    // The tool stops being active; the base hides the position tip.
    virtual void Deactivate(kxCadImageView* view);
    // The tool's overlay: with true before the drawing objects, with false after.
    virtual void OnDraw(kxCadImageView* view, bool beforeObjects);
    // After every Undo (true) and Redo (false) of the document.
    virtual void OnUndoRedo(bool undone);
    virtual void OnLButtonDown(const kxMouseEvent& event);
    virtual void OnLButtonUp(const kxMouseEvent& event);
    virtual void OnRButtonDown(const kxMouseEvent& event);
    virtual void OnRButtonUp(const kxMouseEvent& event);
    // The base shows the world point in the status bar's cursor pane.
    virtual void OnMouseMove(const kxMouseEvent& event);
    virtual void OnKeyDown(const kxKeyEvent& event);
    virtual void OnLButtonDblClk(const kxMouseEvent& event);
    // "X:<x>\nY:<y>" in the current units as a tip box 5 pixels right of and
    // below the pixel, when the snap manager's cursor text is on; nothing for
    // a null view or an unset world point.
    virtual void ShowPositionTip(kxCadImageView* view, const QPoint& pixel, const gePoint2& world);
    // Puts back the pixels under the tip (when a view is given) and forgets them.
    virtual void HideTip(kxCadImageView* view);
    // Pulls raw to a snap target within the pick distance. snapped is always
    // written; cursor receives the cursor resource of the snap; reference is
    // the point drawn from (may be unset). False: no snap (or Shift held, or
    // the tool does not snap).
    virtual bool Snap(kxCadImageView* view, const gePoint2& raw, gePoint2& snapped, int& cursor,
                      const gePoint2& reference);
    // Tool-specific targets: a point whose y (horizontal hook) or x (vertical
    // hook) matters. The base offers none.
    virtual bool SnapHorizontalHook(kxCadImageView* view, const gePoint2& raw, gePoint2& out);
    virtual bool SnapVerticalHook(kxCadImageView* view, const gePoint2& raw, gePoint2& out);

    const std::string& GetName() const { return m_name; }
    // False for an empty name, else the names compared without regard to case.
    bool IsNamed(std::string_view name) const;
    kxDrawingDocument* GetDocument() const { return m_document; }
    kxCadLayerManager& GetLayerManager() const;

    // Mouse capture for the view's window, taken and released once.
    void CaptureMouse(kxCadImageView* view);
    void ReleaseMouse();
    bool IsCaptured() const { return m_captured; }

    // The world point in the status bar's cursor-position pane.
    static void ShowStatusPosition(const gePoint2& world);
    // One arrow-key step in world units: the pick distance, times 5 with
    // Shift, else divided by 5 with Ctrl; up is +y. Other keys: (0, 0).
    static gePoint2 GetNudgeOffset(int key, const kxCadImageView* view, bool shift, bool ctrl);

    bool UsesSnapping() const { return m_usesSnapping; }
    void SetUsesSnapping(bool uses) { m_usesSnapping = uses; }
    bool HasTip() const { return !m_tipBackground.isNull(); }
    const QRect& GetTipRect() const { return m_tipRect; }

    // World point of a drawing tool's last press; unset otherwise.
    gePoint2 pressPoint;

protected:
    bool m_usesSnapping = false;
    int m_tipOffsetX = 5;
    int m_tipOffsetY = 5;

private:
    std::string m_name;
    kxDrawingDocument* m_document;
    kxCadImageView* m_captureView = nullptr;
    QImage m_tipBackground;
    QRect m_tipRect;
    bool m_captured = false;
};

class kxRubberBand {
public:
    // colour: a Windows colour value (0x00BBGGRR).
    kxRubberBand(bool dotted, int32_t colour) : m_dotted(dotted), m_colour(colour) {}

    // Starts at a pixel and its world point; the current point becomes unset.
    void Start(const QPoint& pixel, const gePoint2& world);
    // Erases the band (when draw and shown), takes the new corner and the
    // constraints, and draws it again (when draw).
    void Move(kxCadImageView* view, const QPoint& pixel, const gePoint2& world, bool fromCentre, bool square,
              bool draw);
    // With draw, erases the band when it is shown.
    void Erase(kxCadImageView* view, bool draw);
    // Draws the band's box in XOR mode; drawing twice restores the image.
    void Draw(kxCadImageView* view) const;
    // The dragged box under the constraints; false until both points are set.
    bool GetBox(geBox2& box) const;
    // The current point lies left of the start.
    bool IsLeftward() const;

    const gePoint2& GetStartWorld() const { return m_startWorld; }
    const gePoint2& GetCurrentWorld() const { return m_currentWorld; }
    const QPoint& GetStartPixel() const { return m_startPixel; }
    const QPoint& GetCurrentPixel() const { return m_currentPixel; }

private:
    QPoint m_startPixel;
    gePoint2 m_startWorld;
    QPoint m_currentPixel;
    gePoint2 m_currentWorld;
    bool m_fromCentre = false;
    bool m_square = false;
    bool m_dotted;
    int32_t m_colour;
};

class kxCadToolList {
public:
    kxCadToolList() = default;
    // Deletes the tools in list order.
    ~kxCadToolList();
    kxCadToolList(const kxCadToolList&) = delete;
    kxCadToolList& operator=(const kxCadToolList&) = delete;

    // Appends; the first tool added becomes active without being activated.
    void AddTool(std::unique_ptr<kxCadTool> tool);
    // Index of the first tool of that name (case-insensitive), or -1.
    int FindTool(std::string_view name) const;
    // Unknown name: false, nothing changes. Else the active tool is
    // deactivated, the named one made active and its Activate answered (also
    // when it was active already).
    bool SetActiveTool(std::string_view name, kxCadImageView* view);
    kxCadTool* GetActiveTool() const { return m_active; }
    int GetCount() const { return static_cast<int>(m_tools.size()); }
    kxCadTool* GetTool(int index) const { return m_tools[static_cast<size_t>(index)].get(); }

private:
    std::vector<std::unique_ptr<kxCadTool>> m_tools;
    kxCadTool* m_active = nullptr;
};

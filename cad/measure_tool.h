#pragma once
// kxMeasureTool: measures in the 2D view. In point mode two clicks, each
// pulled to a node of a drawing object under the cursor, give a first and a
// second point joined by a dotted line; in span mode a click picks the span
// of a vector (or of a text outline) under the cursor, shows it, marks an
// arc's centre and gathers facts about its contour. The tool computes
// nothing for display: every kxMeasureToolMonitor (the measure form) is told
// of each change and reads the state below.
//
// Modes: 0 waiting for a first point -> (click) 1 first point given ->
// (click) 0 with the pair kept; 2 span mode, entered and left only through
// SwitchMode.

#include <list>
#include <memory>
#include <string_view>

#include "cad/select_tool.h"
#include "core/point2.h"

class kxMeasureTool;
class vdSpan;

// An observer of every measure tool of the process.
class kxMeasureToolMonitor {
public:
    // Links the monitor at the head of the process-wide list.
    kxMeasureToolMonitor();
    // Unlinks it wherever it stands.
    virtual ~kxMeasureToolMonitor();
    kxMeasureToolMonitor(const kxMeasureToolMonitor&) = delete;
    kxMeasureToolMonitor& operator=(const kxMeasureToolMonitor&) = delete;

    virtual void OnMeasureChanged(kxMeasureTool* tool) = 0;

    // The monitors, newest first.
    static const std::list<kxMeasureToolMonitor*>& GetMonitors();
};

// Cursor resources of the measure tool.
enum kxMeasureCursor : int {
    kxCursorMeasureSpanMode = 306,
    kxCursorMeasureSpanMove = 314,
    kxCursorMeasurePoint = 347,
    kxCursorMeasureOverObject = 348,
};

enum kxMeasureMode : int {
    kxMeasureWaitingForFirst = 0,
    kxMeasureFirstGiven = 1,
    kxMeasureSpans = 2,
};

// Facts about the contour of the picked span.
struct kxMeasureContourFacts {
    bool valid = false;
    bool open = false;    // the contour is not closed
    double area = 0.0;    // absolute area, square world units
    double length = 0.0;  // world units
    int spanCount = 0;
};

class kxMeasureTool : public kxSelectTool {
public:
    // The XOR colours of the line and the arc centre's cross, and of the
    // picked span (Windows colour values).
    static constexpr int32_t kLineColour = kxRgb(0, 200, 200);
    static constexpr int32_t kSpanColour = kxRgb(200, 0, 0);

    explicit kxMeasureTool(kxDrawingDocument* document);
    ~kxMeasureTool() override;

    // --- kxCadTool
    // False without a view; else mode 0, everything cleared.
    bool Activate(kxCadImageView* view) override;
    // Erases the feedback shown and clears everything.
    void Deactivate(kxCadImageView* view) override;
    void OnDraw(kxCadImageView* view, bool beforeObjects) override;
    void OnLButtonDown(const kxMouseEvent& event) override;
    void OnLButtonUp(const kxMouseEvent& event) override;
    void OnMouseMove(const kxMouseEvent& event) override;
    // Closes the measure form, which returns to the select tool.
    void OnRButtonDown(const kxMouseEvent& event) override;
    void OnKeyDown(const kxKeyEvent& event) override;

    // toPoints leaves span mode for mode 0; otherwise point mode is left for
    // span mode with both points forgotten. Nothing when already there.
    void SwitchMode(bool toPoints, kxCadImageView* view);
    // Points unset, no feedback, no span; mode 0 unless in span mode.
    void Clear();
    void ClearSpan();
    // OnMeasureChanged on every monitor, newest first.
    static void NotifyMonitors(kxMeasureTool* tool);
    // The node of a drawing object within tolerance (world units) of the
    // point; out is unset without one.
    bool SnapToObject(kxCadImageView* view, const gePoint2& point, double tolerance, gePoint2& out);

    const gePoint2& GetFirstPoint() const { return m_firstPoint; }
    const gePoint2& GetSecondPoint() const { return m_secondPoint; }
    const gePoint2& GetCursorPoint() const { return m_cursorPoint; }
    // A copy of the picked span in world coordinates, or null.
    const vdSpan* GetPickedSpan() const { return m_pickedSpan.get(); }
    const kxMeasureContourFacts& GetContourFacts() const { return m_facts; }
    // The picked arc's centre; unset for other spans.
    const gePoint2& GetArcCentre() const { return m_arcCentre; }
    bool IsFeedbackShown() const { return m_feedbackShown; }
    int GetMode() const { return m_mode; }
    bool SnapsToObjects() const { return m_snapToObjects; }
    void SetSnapToObjects(bool snap) { m_snapToObjects = snap; }

private:
    void clickPoint(kxCadImageView* view, const gePoint2& world);
    void pickSpan(kxCadImageView* view, const gePoint2& world);
    // XOR drawings: a second call erases the first.
    void drawLine(kxCadImageView* view);
    void drawSpan(kxCadImageView* view);
    void eraseLine(kxCadImageView* view);
    void eraseSpan(kxCadImageView* view);
    void showLine(kxCadImageView* view);
    // Closes the drawing panel's form as the last thing the tool does.
    void closeForm();

    gePoint2 m_firstPoint;
    gePoint2 m_secondPoint;
    gePoint2 m_cursorPoint;
    std::unique_ptr<vdSpan> m_pickedSpan;
    kxMeasureContourFacts m_facts;
    gePoint2 m_arcCentre;
    bool m_feedbackShown = false;
    int m_mode = kxMeasureWaitingForFirst;
    bool m_snapToObjects = true;
};

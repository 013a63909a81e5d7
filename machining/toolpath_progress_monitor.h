#pragma once
// Keeps the user informed while a toolpath is cut into the simulation grid
// without slowing the cutting: collects the 3D region the cutter changed and
// redraws only that region at a fixed interval, draws the cutter's outline
// at a quarter of that interval, shows a progress bar with Cancel and tells
// the simulation when Cancel was pressed.
//
// Redrawing the whole grid after every stamp would dominate the simulation
// time, hence the dirty box. Waiting events are pumped at most every
// kPumpIntervalMs from inside the stamps, never once per stamp.
//
// The drawing itself belongs to the 3D view, reached through
// mcSimulationView; times come from a utTickClock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/box3.h"
#include "core/point3.h"
#include "machining/cut_monitor.h"
#include "platform/tick_clock.h"

class rlfRelief;
class mcHeightMapCutter;
class StatusProgressBar;

// A window rectangle in pixels; right = -1 means none.
struct mcPixelRect {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;

    bool IsSet() const { return right != -1; }
    friend bool operator==(const mcPixelRect&, const mcPixelRect&) = default;
};

// What the monitor needs of the 3D view that shows the simulated material.
class mcSimulationView {
public:
    virtual ~mcSimulationView() = default;
    // While off, the view does not repaint itself on paint requests.
    virtual void SetPaintingEnabled(bool enabled) = 0;
    // Invalidates the whole window, erasing the background.
    virtual void InvalidateWindow() = 0;
    virtual int ViewWidth() const = 0;
    virtual int ViewHeight() const = 0;
    // Draws the whole simulated material into the back buffer.
    virtual void DrawSimulation(rlfRelief* simulation) = 0;
    // Draws the part of the material inside the box; the window rectangle touched.
    virtual mcPixelRect DrawSimulationRegion(rlfRelief* simulation, const geBox3& box) = 0;
    // Shows that rectangle of the back buffer.
    virtual void SwapBuffersRect(const mcPixelRect& rect) = 0;
    // Restores that rectangle from the view's saved image buffer.
    virtual void DrawImageBufferRect(const mcPixelRect& rect) = 0;
    // Draws the outline (the first count points, all for -1) translated to
    // the position straight onto the window; the pixel rectangle covered.
    virtual mcPixelRect DrawToolOutline(const std::vector<gePoint3>& outline, int count,
                                        const gePoint3& position) = 0;
    // Pushes what was drawn to the screen.
    virtual void Flush() = 0;
};

class mcToolpathProgressMonitor : public mcCutMonitor {
public:
    // Events are pumped from inside the cutting at most this often.
    static constexpr uint64_t kPumpIntervalMs = 10;

    // tool: whose outline is drawn (not owned; may be null: no outline);
    // simulation and view: not owned, view may be null (no drawing);
    // redrawIntervalMs 0 switches every display update off; total: the
    // whole of the bar (0 or less counts as 1); showBar also disables the
    // command bars while the monitor lives. clock: not owned, the system's
    // clock when null.
    mcToolpathProgressMonitor(mcHeightMapCutter* tool, rlfRelief* simulation, float topZ, mcSimulationView* view,
                              int redrawIntervalMs, bool drawTool, const std::string& caption, double total,
                              bool showBar, const utTickClock* clock = nullptr);
    ~mcToolpathProgressMonitor() override;
    mcToolpathProgressMonitor(const mcToolpathProgressMonitor&) = delete;
    mcToolpathProgressMonitor& operator=(const mcToolpathProgressMonitor&) = delete;

    // mcCutMonitor: a stamp or a band changed cells; both grow the dirty box
    // up to the top and refresh when the interval has passed.
    void ToolAt(const gePoint3& tip, double radius) override;
    void SegmentCut(const gePoint3& from, const gePoint3& to, double radius) override;
    // Redraws the dirty box at once and takes the outline off the screen.
    void UpdateDisplay() override;
    // Takes the outline off the screen.
    void EraseToolImage();
    // The distance done so far; false once the user pressed Cancel (after a
    // final redraw). Only a change of the whole percentage touches the bar.
    bool SetProgress(double value);
    // True once the user pressed Cancel (seen when events were last pumped).
    bool CancelPressed() const;

    const geBox3& DirtyBox() const { return m_dirtyBox; }
    int RedrawInterval() const { return m_redrawInterval; }
    int LastPercentage() const { return m_lastPercentage; }
    const mcPixelRect& ToolRect() const { return m_toolRect; }

private:
    // Pumps (rate-limited), draws the whole view the first time, then the
    // dirty region when the redraw time has come. True when it redrew.
    bool Refresh();
    void RestoreUnderTool();
    void GrowDirtyBox(const gePoint3& p, double radius);
    mcPixelRect ClampToView(mcPixelRect rect) const;

    rlfRelief* m_simulation;
    mcSimulationView* m_view;
    mcHeightMapCutter* m_tool;
    const utTickClock& m_clock;
    uint64_t m_nextRedrawTime;
    int m_redrawInterval;
    geBox3 m_dirtyBox;
    float m_topZ;
    bool m_drawTool;
    gePoint3 m_lastToolPosition;
    mcPixelRect m_toolRect;
    uint64_t m_nextToolTime;
    int m_toolInterval;
    uint64_t m_nextPumpTime;
    bool m_firstUpdate = true;
    std::unique_ptr<StatusProgressBar> m_progressBar;
    double m_total;
    double m_current = 0.0;
    int m_lastPercentage = -1;
};

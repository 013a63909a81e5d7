/*
 * Time stands still until a test assigns a new value, and no drawing reaches a window: calls are
 * counted, or their arguments appended to public vectors in call order, for the test to read
 * afterwards. One object implements both view interfaces, so a single instance can be passed
 * wherever either is wanted. The rectangles that draws return are plain fields, which a test can
 * change beforehand.
 */
#pragma once
// A clock the test moves and a 3D view that records what the simulation
// drew, for the progress monitor and simulation output tests.

#include <string>
#include <vector>

#include "core/drawable_list.h"
#include "machining/toolpath_progress_monitor.h"
#include "platform/tick_clock.h"

namespace simfix {

class FakeClock : public utTickClock {
public:
    uint64_t NowMs() const override { return now; }
    uint64_t now = 1000;
};

class RecordingView : public z3kDrawableView, public mcSimulationView {
public:
    int width = 200;
    int height = 100;
    bool painting = true;
    int invalidations = 0;
    int viewInvalidations = 0;
    int wholeDraws = 0;
    std::vector<geBox3> regions;
    std::vector<mcPixelRect> swaps;
    std::vector<mcPixelRect> restores;
    std::vector<gePoint3> outlinePositions;
    // Returned by DrawToolOutline whatever the position. It differs from regionRect, so a
    // rectangle found in swaps or restores can be traced to the draw it came from.
    mcPixelRect outlineRect{10, 10, 20, 20};
    mcPixelRect regionRect{5, 6, 50, 60};

    // z3kDrawableView
    void SetOverlayPenColor(uint32_t) override {}
    bool DrawPolyline(const std::vector<gePoint2>&, double, int) override { return true; }
    void DrawLineStrip(const gePoint3*, int) override {}
    void Invalidate() override { ++viewInvalidations; }
    bool IsColourShaded() const override { return true; }
    bool IsShiftAndCtrlHeld() const override { return false; }
    void ShowStatusPoint(const gePoint3&) override {}
    void ClearStatusPoint() override {}

    // mcSimulationView
    void SetPaintingEnabled(bool enabled) override { painting = enabled; }
    // Counted apart from Invalidate, which arrives through the other interface and raises
    // viewInvalidations.
    void InvalidateWindow() override { ++invalidations; }
    int ViewWidth() const override { return width; }
    int ViewHeight() const override { return height; }
    void DrawSimulation(rlfRelief*) override { ++wholeDraws; }
    mcPixelRect DrawSimulationRegion(rlfRelief*, const geBox3& box) override
    {
        // Only the box is kept; the relief is never touched, so null will do.
        regions.push_back(box);
        return regionRect;
    }
    void SwapBuffersRect(const mcPixelRect& rect) override { swaps.push_back(rect); }
    void DrawImageBufferRect(const mcPixelRect& rect) override { restores.push_back(rect); }
    mcPixelRect DrawToolOutline(const std::vector<gePoint3>&, int, const gePoint3& position) override
    {
        outlinePositions.push_back(position);
        return outlineRect;
    }
    void Flush() override {}
};

}  // namespace simfix

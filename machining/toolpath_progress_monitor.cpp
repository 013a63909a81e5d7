/*
 * Turns the cutter's stream of stamps and bands into occasional screen updates. ToolAt and
 * SegmentCut grow one shared dirty box, and Refresh redraws and empties it once the redraw time
 * has come. ToolAt may then draw the outline, whose window rectangle is kept so that
 * RestoreUnderTool can remove it later. SetProgress works separately on the bar and carries Cancel
 * back to the caller. The view's own painting stays off from the constructor to the destructor.
 */
#include "machining/toolpath_progress_monitor.h"

#include <algorithm>
#include <cfloat>

#include "core/units.h"
#include "machining/height_map_cutter.h"
#include "platform/app_services.h"
#include "platform/progress.h"

// A negative interval becomes 0. The outline's interval is computed from the stored redraw
// interval, so that member must stay declared before it: 200 ms gives 50 ms.
mcToolpathProgressMonitor::mcToolpathProgressMonitor(mcHeightMapCutter* tool, rlfRelief* simulation, float topZ,
                                                     mcSimulationView* view, int redrawIntervalMs, bool drawTool,
                                                     const std::string& caption, double total, bool showBar,
                                                     const utTickClock* clock)
    : m_simulation(simulation),
      m_view(view),
      m_tool(tool),
      m_clock(clock != nullptr ? *clock : utSystemTickClock()),
      m_redrawInterval(std::max(0, redrawIntervalMs)),
      m_topZ(topZ),
      m_drawTool(drawTool),
      m_lastToolPosition{DBL_MAX, DBL_MAX, DBL_MAX},
      m_toolInterval(m_redrawInterval / 4),
      m_total(total > 0.0 ? total : 1.0)
{
    // All three deadlines start at the present, so the first Refresh pumps and redraws without
    // waiting.
    const uint64_t now = m_clock.NowMs();
    m_nextRedrawTime = now;
    m_nextToolTime = now;
    m_nextPumpTime = now;
    if (m_view != nullptr)
        m_view->SetPaintingEnabled(false);
    StatusProgressOptions options;
    options.caption = caption;
    options.range = 100;
    options.step = 1;
    options.show = showBar;
    options.textMode = 1;  // the message and the percent
    m_progressBar = createStatusProgressBar(options);
    if (showBar)
        appServices().enableBars(false);
}

mcToolpathProgressMonitor::~mcToolpathProgressMonitor()
{
    m_progressBar.reset();
    if (m_view != nullptr) {
        m_view->SetPaintingEnabled(true);
        m_view->InvalidateWindow();
    }
    appServices().enableBars(true);
}

// Needs a view. RestoreUnderTool grows its rectangle by a pixel, so a left edge of 0 arrives here
// as -1 and goes back to 0.
mcPixelRect mcToolpathProgressMonitor::ClampToView(mcPixelRect rect) const
{
    rect.left = std::clamp(rect.left, 0, m_view->ViewWidth());
    rect.right = std::clamp(rect.right, 0, m_view->ViewWidth());
    rect.top = std::clamp(rect.top, 0, m_view->ViewHeight());
    rect.bottom = std::clamp(rect.bottom, 0, m_view->ViewHeight());
    return rect;
}

bool mcToolpathProgressMonitor::Refresh()
{
    const uint64_t now = m_clock.NowMs();
    if (m_progressBar && now >= m_nextPumpTime) {
        PumpWaitingMessages();
        m_nextPumpTime = now + kPumpIntervalMs;
    }
    if (m_firstUpdate) {
        if (m_view != nullptr) {
            m_view->DrawSimulation(m_simulation);
            m_view->SwapBuffersRect({0, 0, m_view->ViewWidth(), m_view->ViewHeight()});
        }
        m_firstUpdate = false;
    }
    // Before the deadline the dirty box is kept, so later stamps add to it and no changed region
    // is dropped.
    if (now < m_nextRedrawTime)
        return false;
    if (m_view != nullptr && !m_dirtyBox.IsEmpty()) {
        const mcPixelRect touched = m_view->DrawSimulationRegion(m_simulation, m_dirtyBox);
        m_view->SwapBuffersRect(touched);
    }
    m_nextRedrawTime = now + uint64_t(m_redrawInterval);
    m_dirtyBox.Reset();
    return true;
}

void mcToolpathProgressMonitor::GrowDirtyBox(const gePoint3& p, double radius)
{
    // With the tip at (10, 20, -3), radius 2 and top 0, the box grows to cover 8..12, 18..22 and
    // -3..0.
    m_dirtyBox.Extend(p.x - radius, p.y - radius, p.z);
    m_dirtyBox.Extend(p.x + radius, p.y + radius, double(m_topZ));
}

void mcToolpathProgressMonitor::RestoreUnderTool()
{
    if (m_view == nullptr || !m_toolRect.IsSet())
        return;
    const mcPixelRect grown = ClampToView(
        {m_toolRect.left - 1, m_toolRect.top - 1, m_toolRect.right + 1, m_toolRect.bottom + 1});
    m_view->DrawImageBufferRect(grown);
    m_view->SwapBuffersRect(grown);
    m_toolRect = {};
}

void mcToolpathProgressMonitor::ToolAt(const gePoint3& tip, double radius)
{
    if (m_redrawInterval == 0)
        return;
    GrowDirtyBox(tip, radius);
    Refresh();
    if (!m_drawTool || m_view == nullptr || m_tool == nullptr)
        return;
    const uint64_t now = m_clock.NowMs();
    if (now < m_nextToolTime)
        return;
    // The old outline must go before its rectangle is overwritten below, or nothing would remember
    // where to erase it.
    RestoreUnderTool();
    const std::vector<gePoint3>& outline = m_tool->GetDisplayOutline(appUnits(), true);
    m_toolRect = m_view->DrawToolOutline(outline, -1, tip);
    m_lastToolPosition = tip;
    m_view->Flush();
    m_nextToolTime = now + uint64_t(m_toolInterval);
}

void mcToolpathProgressMonitor::SegmentCut(const gePoint3& from, const gePoint3& to, double radius)
{
    if (m_redrawInterval == 0)
        return;
    GrowDirtyBox(from, radius);
    GrowDirtyBox(to, radius);
    Refresh();
}

void mcToolpathProgressMonitor::UpdateDisplay()
{
    if (m_redrawInterval == 0 || m_dirtyBox.IsEmpty())
        return;
    // Moving the deadline to the present lets Refresh pass its interval test at once.
    m_nextRedrawTime = m_clock.NowMs();
    Refresh();
    if (m_drawTool)
        RestoreUnderTool();
}

void mcToolpathProgressMonitor::EraseToolImage()
{
    if (m_redrawInterval != 0 && m_drawTool)
        RestoreUnderTool();
}

bool mcToolpathProgressMonitor::SetProgress(double value)
{
    m_current = value;
    // Truncated, so 37.9 of 50 gives 75. The last percentage starts at -1, so 0 reaches the bar
    // too. While the figure is unchanged, Cancel is not looked at here; CancelPressed answers in
    // between.
    const int percentage = int(value / m_total * 100.0);
    if (percentage == m_lastPercentage)
        return true;
    m_lastPercentage = percentage;
    if (!m_progressBar)
        return true;
    m_progressBar->SetPos(percentage, true);
    // Pumped before the test below, so that a click already waiting counts.
    PumpWaitingMessages();
    m_nextPumpTime = m_clock.NowMs() + kPumpIntervalMs;
    if (m_progressBar->IsCancelled()) {
        UpdateDisplay();
        return false;
    }
    return true;
}

bool mcToolpathProgressMonitor::CancelPressed() const { return m_progressBar && m_progressBar->IsCancelled(); }

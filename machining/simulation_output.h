#pragma once
// The output that cuts toolpaths into the simulation's height grid instead
// of writing text: a copy of the toolpath's tool sweeps each move through
// the grid, lowering the cells it passes, while a progress monitor shows the
// progress, redraws the 3D view when animation is on and offers Cancel.
// mcToolpath::Simulate makes one through the installed
// mcSimulationOutputFactory when it is given no output.
//
// Moves and the grid share the header's units; the tool copy is made in the
// units of the toolpath's position data.
//
// Moves are cut in batches (mcCutQueue, on the worker threads): a move is
// queued, and once the queue holds enough work it is cut while the next
// moves are queued; at a retract that redraws, when Cancel was pressed, and
// when the run pauses or ends (Flush) every queued move is cut before the
// call returns. The progress of each move is reported after its batch is
// cut, in order, while no batch is being cut (a report may redraw the
// grid); Cancel stops the run at the first move whose report sees it, and
// moves queued after that batch are not cut.

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/session_state.h"
#include "machining/cut_queue.h"
#include "machining/height_map_cutter.h"
#include "machining/toolpath.h"
#include "machining/toolpath_output.h"
#include "machining/toolpath_progress_monitor.h"
#include "platform/perf_timer.h"

class mcTool;
class rlfRelief;
class z3kDrawableView;

// The session's simulation toggles (mcSimulationOptions, core/session_state.h).
mcSimulationOptions& mcSimulationToggles();

class mcSimulationPostProcessor : public mcToolpathOutput {
    BRANTOL_DECLARE_ABSTRACT(mcSimulationPostProcessor)
public:
    // The tool copy comes from tool, or else the toolpath's tool. Without a
    // copy the output is failed() and nothing else is set up. view: the 3D
    // view, which also draws the simulation when it implements
    // mcSimulationView (null: no drawing). The options "Shading"/
    // "AnimateSimulation" (redraw every 100 ms, else never) and
    // "Shading"/"DrawTool" are read from the settings, both on by default.
    mcSimulationPostProcessor(mcToolpath& toolpath, rlfRelief* relief, z3kDrawableView* view,
                              const mcTool* tool = nullptr, bool showProgress = true,
                              const utTickClock* clock = nullptr);
    ~mcSimulationPostProcessor() override;

    bool failed() const { return m_failed; }

    // No feature: arcs arrive as their straight moves, rotary toolpaths are
    // refused by the move walk.
    bool Supports(int) const override { return false; }
    // False without a relief (or a tool copy); the last point becomes the
    // header's home position.
    bool Begin(mcToolpathOutputHeader& header, const mcToolpath* toolpath) override;
    // One toolpath per run: false.
    bool NextToolpath(mcToolpathOutputHeader&) override { return false; }
    // Rapids are swept only below the material top; feeds, plunges (unless
    // the tip does not move) and retracts (unless after a feed) are swept.
    // False for arcs and unknown kinds, and when the user pressed Cancel.
    bool OutputMove(const mcToolpathOutputMove& move, bool firstMove) override;
    // Cuts the queued moves, then detaches the tool, makes the last redraw,
    // shows the time when asked, and releases monitor, tool copy and timer.
    // True.
    bool End() override;
    // Cuts the queued moves and reports their progress; false when Cancel
    // was seen (now or before).
    bool Flush() override;

    double DistanceCut() const { return m_distanceCut; }
    // The work at which the queue is cut: mcCutBatchCells unless set.
    void SetBatchCells(uint64_t cells)
    {
        if (m_queue)
            m_queue->SetBatchCells(cells);
    }
    mcToolpathProgressMonitor* Monitor() const { return m_monitor.get(); }
    bool Animating() const { return m_animate; }

private:
    void CutTo(const gePoint3& to, bool newCut);
    // Queues the progress report of the move just handled; starts cutting
    // the queue when it is full, cuts it when Cancel was pressed. False
    // once Cancel was seen.
    bool Progress();
    // Reports the progress of the moves cut; false once Cancel was seen
    // (now or before).
    bool Report(std::span<const double> progress);

    bool m_failed = false;
    std::unique_ptr<mcTool> m_tool;
    rlfRelief* m_relief = nullptr;
    z3kDrawableView* m_view = nullptr;
    float m_stepLength = 0.0f;
    float m_lowest = 0.0f;
    float m_highest = 0.0f;
    double m_distanceCut = 0.0;
    bool m_animate = true;
    std::unique_ptr<mcToolpathProgressMonitor> m_monitor;
    std::unique_ptr<utPerfTimer> m_timer;
    gePoint3 m_last;
    int m_lastKind = mcMoveNone;
    // The moves to cut, and the progress to report after them (with a
    // relief and a tool copy).
    std::optional<mcCutQueue> m_queue;
    bool m_cancelled = false;
};

// Makes simulation outputs for mcToolpath::Simulate; the application
// installs it as the mcSimulationOutputFactory service.
class mcSimulationOutputMaker : public mcSimulationOutputFactory {
public:
    std::unique_ptr<mcToolpathOutput> MakeSimulationOutput(mcToolpath& toolpath, rlfRelief* simulation,
                                                           z3kDrawableView* window) override;
};

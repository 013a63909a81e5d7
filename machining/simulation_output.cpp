/*
 * Simulates a toolpath by cutting its moves into a relief with a private copy of the tool. The
 * calls run in the order constructor, Begin, OutputMove for each move, End. OutputMove decides
 * whether a move cuts, CutTo queues it from the last position, and Progress hands full batches to
 * the queue and reports finished ones to the monitor. A Cancel seen in a report is kept in
 * m_cancelled and stops further moves.
 */
#include "machining/simulation_output.h"

#include <cfloat>
#include <cmath>

#include "core/app_profile.h"
#include "core/drawable_list.h"
#include "core/number_format.h"
#include "core/relief.h"
#include "core/session_state.h"
#include "core/single_precision.h"
#include "machining/tool.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

BRANTOL_IMPLEMENT_ABSTRACT(mcSimulationPostProcessor, mcToolpathOutput)

namespace {
constexpr int kAnimatedRedrawIntervalMs = 100;
// A plunge whose tip moves less than this (per coordinate) sweeps nothing.
constexpr float kSamePointTolerance = 0.0001f;

// Both the home position and the move ends pass through here, so m_last and the next point are
// compared at the same precision.
gePoint3 singlePrecision(double x, double y, double z)
{
    return {geToSinglePrecision(x), geToSinglePrecision(y), geToSinglePrecision(z)};
}
}  // namespace

// Returns a reference into the session state, so a change made through it holds for later
// simulations too.
mcSimulationOptions& mcSimulationToggles()
{
    return sessionState().simulation;
}

mcSimulationPostProcessor::mcSimulationPostProcessor(mcToolpath& toolpath, rlfRelief* relief, z3kDrawableView* view,
                                                     const mcTool* tool, bool showProgress, const utTickClock* clock)
    : m_last{FLT_MAX, FLT_MAX, FLT_MAX}
{
    // A tool passed in takes precedence over the toolpath's own. The clone is made in the
    // toolpath's units, and without one the object is marked failed and left without monitor or
    // queue.
    const mcTool* source = tool != nullptr ? tool : toolpath.GetTool();
    if (source != nullptr)
        m_tool = source->Clone(utUnitsFromInMM(toolpath.GetPosData().unitsMm));
    if (!m_tool) {
        m_failed = true;
        return;
    }
    m_relief = relief;
    m_view = view;
    if (m_relief != nullptr) {
        m_relief->GetZRange(m_lowest, m_highest);
        m_stepLength = m_relief->GetMeanCellSize();
    }
    const double total = toolpath.GetStatistics().feedLength;
    m_animate = GetAppProfileBool("Shading", "AnimateSimulation", true);
    const bool drawTool = GetAppProfileBool("Shading", "DrawTool", true);
    m_monitor = std::make_unique<mcToolpathProgressMonitor>(
        m_tool.get(), m_relief, m_highest, dynamic_cast<mcSimulationView*>(view),
        m_animate ? kAnimatedRedrawIntervalMs : 0, drawTool, appString(IDS_SIMULATE_TOOLPATH), total, showProgress,
        clock);
    // The tool is prepared before the queue is built on it. Without a relief there is no queue,
    // and Begin then refuses the run.
    m_tool->BeginSimulation(m_relief, m_monitor.get());
    if (m_relief != nullptr)
        m_queue.emplace(*m_tool, *m_relief);
    m_timer = std::make_unique<utPerfTimer>();
    m_timer->Start();
}

mcSimulationPostProcessor::~mcSimulationPostProcessor()
{
    // A batch still being cut (the run left by an exception) is waited for
    // while the tool can answer its threads.
    m_queue.reset();
    // End resets m_tool after a completed run, so this does not end the simulation twice.
    if (m_tool)
        m_tool->EndSimulation();
}

bool mcSimulationPostProcessor::Begin(mcToolpathOutputHeader& header, const mcToolpath*)
{
    if (m_relief == nullptr || !m_tool || !m_monitor)
        return false;
    m_header = &header;
    m_outputMm = header.unitsMm;
    m_lastKind = mcMoveNone;
    // The first move is cut from the home position, and with no previous kind a first feed counts
    // as a new cut.
    m_last = singlePrecision(header.posData.homeX, header.posData.homeY, header.posData.homeZ);
    return true;
}

// Adds the straight length to the running distance: from (0, 0, 0) to (3, 4, 0) adds 5. It leaves
// m_last alone; OutputMove advances it once the move is dealt with.
void mcSimulationPostProcessor::CutTo(const gePoint3& to, bool newCut)
{
    const double dx = to.x - m_last.x;
    const double dy = to.y - m_last.y;
    const double dz = to.z - m_last.z;
    m_distanceCut += std::sqrt(dx * dx + dy * dy + dz * dz);
    m_queue->Add({m_last, to, newCut, m_highest, utUnitsFromInMM(m_outputMm)});
}

bool mcSimulationPostProcessor::Progress()
{
    // The mark ties the distance so far to this point in the queue, so progress is reported only
    // when the moves before it are cut.
    m_queue->AddMark(m_distanceCut);
    if (m_monitor->CancelPressed())
        return Flush();
    if (m_queue->Full()) {
        // The batch before is reported before this one starts: a report
        // may redraw the grid. Moves queued after a batch whose report saw
        // Cancel are not cut.
        if (!Report(m_queue->FinishBatch())) {
            m_queue->Discard();
            return false;
        }
        m_queue->StartBatch();
    }
    return !m_cancelled;
}

bool mcSimulationPostProcessor::Report(std::span<const double> progress)
{
    // Every move of a batch was cut: its progress is shown even after
    // Cancel.
    for (const double value : progress)
        if (!m_monitor->SetProgress(value))
            m_cancelled = true;
    return !m_cancelled;
}

// Cuts what is still queued and reports it before returning. With a part missing it just tells
// whether the run was cancelled.
bool mcSimulationPostProcessor::Flush()
{
    if (m_relief == nullptr || !m_tool || !m_monitor || !m_queue)
        return !m_cancelled;
    return Report(m_queue->CutAll());
}

bool mcSimulationPostProcessor::OutputMove(const mcToolpathOutputMove& move, bool)
{
    if (m_relief == nullptr || !m_tool || !m_monitor || m_cancelled)
        return false;
    const gePoint3 to = singlePrecision(move.x, move.y, move.z);
    switch (move.kind) {
    case mcMoveRapid:
        // Rapids above the material cost nothing.
        if (double(m_highest) > to.z || double(m_highest) > m_last.z) {
            CutTo(to, true);
            if (!Progress())
                return false;
        }
        break;
    case mcMoveFeed:
        // Feeds in a row continue one cut; a feed after another kind starts a new one.
        CutTo(to, m_lastKind != mcMoveFeed);
        if (!Progress())
            return false;
        break;
    case mcMovePlunge: {
        const bool samePoint = std::fabs(to.x - m_last.x) < kSamePointTolerance &&
                               std::fabs(to.y - m_last.y) < kSamePointTolerance &&
                               std::fabs(to.z - m_last.z) < kSamePointTolerance;
        if (!samePoint)
            CutTo(to, true);
        // Called even for a plunge that stays in place, so Cancel is still noticed.
        if (!Progress())
            return false;
        break;
    }
    case mcMoveRetract:
        if (m_lastKind != mcMoveFeed) {
            CutTo(to, true);
            if (!Progress())
                return false;
        }
        if (m_animate && mcSimulationToggles().updateEveryRetract) {
            // The queued moves must be in the relief before it is shown.
            if (!Flush())
                return false;
            m_monitor->UpdateDisplay();
        }
        break;
    default:
        // What came before is still cut.
        Flush();
        return false;
    }
    // Advanced for skipped moves too, otherwise the next cut would start from where the skipped
    // move began.
    m_last = to;
    m_lastKind = move.kind;
    return true;
}

bool mcSimulationPostProcessor::End()
{
    Flush();
    // The queue works with the tool, so it goes before EndSimulation.
    m_queue.reset();
    if (m_timer)
        m_timer->Stop();
    if (m_monitor)
        m_monitor->EraseToolImage();
    if (m_tool)
        m_tool->EndSimulation();
    if (m_monitor && m_animate && mcSimulationToggles().updateEveryRetract)
        m_monitor->UpdateDisplay();
    else
        z3kDrawableList::Global().InvalidateView();
    if (m_timer && mcSimulationToggles().displayTime) {
        showPlainMessage(appString(IDS_SIMULATION_TIME, {formatFixed(m_timer->ElapsedSeconds(), 4, 2)}));
    }
    m_timer.reset();
    // The monitor was given a plain pointer to the tool, so it is released first.
    m_monitor.reset();
    m_tool.reset();
    m_header = nullptr;
    m_relief = nullptr;
    m_view = nullptr;
    return true;
}

std::unique_ptr<mcToolpathOutput> mcSimulationOutputMaker::MakeSimulationOutput(mcToolpath& toolpath,
                                                                               rlfRelief* simulation,
                                                                               z3kDrawableView* window)
{
    auto output = std::make_unique<mcSimulationPostProcessor>(toolpath, simulation, window);
    // Only a missing tool gives null here; a null relief shows up later, when Begin returns false.
    if (output->failed())
        return nullptr;
    return output;
}

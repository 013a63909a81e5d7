// Toolpaths cut into a small simulation grid through the simulation output:
// what is swept, Cancel, failed tool copies and the end of a run.
#include <gtest/gtest.h>

#include "core/app_profile.h"
#include "core/drawable_list.h"
#include "core/entity_group.h"
#include "core/relief.h"
#include "core/session_state.h"
#include "machining/simulation_output.h"
#include "platform/services.h"
#include "platform/worker_threads.h"
#include "simulation_fakes.h"
#include "support/fake_progress_service.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "toolpath_fixtures.h"

using namespace simfix;

namespace {

// A 40 x 40 mm grid of 1 mm cells at the origin, material top at Z 0.
std::unique_ptr<rlfRelief> makeGrid()
{
    // Forty cells over 40 mm make a cell index equal to its position in mm, so GetHeightAt(25, 20)
    // reads the height near X 25, Y 20.
    auto grid = std::make_unique<rlfRelief>(40, 40, 40.0f, 40.0f);
    grid->SetOrigin(0.0f, 0.0f, 0.0f);
    grid->ResetHeights(0.0f, true);
    return grid;
}

// Counts the cells cut below the material top at 0. The bounds are those of makeGrid, so other
// grid sizes do not fit.
int lowered(const rlfRelief& grid)
{
    int count = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            count += grid.GetHeightAt(x, y) < 0.0f ? 1 : 0;
    return count;
}

struct SimulationRig {
    // Declared first, so the separate configuration is in place before the other members are built
    // and outlasts them.
    ScopedConfigHome config;
    FakeProgressService progress;
    RecordingMessageService messages;
    RecordingView view;
    FakeClock clock;
    std::unique_ptr<rlfRelief> grid = makeGrid();

    ScopedSessionState session;  // the simulation toggles start as the program starts
};

mcToolpathOutputMove move(int kind, double x, double y, double z)
{
    mcToolpathOutputMove m;
    m.kind = kind;
    m.x = x;
    m.y = y;
    m.z = z;
    return m;
}

}  // namespace

TEST(SimulationOutput, RapidsAboveTheTopAreNotSwept)
{
    SimulationRig rig;
    auto toolpath = tpfix::makeToolpath();
    mcSimulationPostProcessor output(*toolpath, rig.grid.get(), &rig.view, nullptr, true, &rig.clock);
    ASSERT_FALSE(output.failed());
    mcToolpathOutputHeader header;
    ASSERT_TRUE(header.SetFromToolpath(*toolpath));
    ASSERT_TRUE(output.Begin(header, toolpath.get()));
    // The second argument is true for the first move of a walk and false after it.
    EXPECT_TRUE(output.OutputMove(move(mcMoveRapid, 20, 20, 5), true));
    EXPECT_TRUE(output.OutputMove(move(mcMoveRapid, 20, 20, 0.5), false));
    // Neither rapid goes below Z 0, so they add no distance and lower no cell.
    EXPECT_EQ(output.DistanceCut(), 0.0);
    EXPECT_EQ(lowered(*rig.grid), 0);
    // Down into the material and along: cut.
    EXPECT_TRUE(output.OutputMove(move(mcMovePlunge, 20, 20, -1), false));
    EXPECT_TRUE(output.OutputMove(move(mcMoveFeed, 30, 20, -1), false));
    // The plunge runs from Z 0.5 to -1, which is 1.5 mm, and the feed from X 20 to 30 adds 10 mm.
    EXPECT_NEAR(output.DistanceCut(), 1.5 + 10.0, 1e-6);
    // Queued until the batch is cut.
    EXPECT_TRUE(output.Flush());
    // Heights may be read only after Flush, as accepted moves can still be waiting in the batch.
    EXPECT_GT(lowered(*rig.grid), 0);
    EXPECT_EQ(rig.grid->GetHeightAt(25, 20), -1.0f);
    // This cell is 15 mm from the path, far outside the tool, and keeps the top's height.
    EXPECT_EQ(rig.grid->GetHeightAt(25, 35), 0.0f);
    // A plunge where the tool already is sweeps nothing but reports.
    const double before = output.DistanceCut();
    EXPECT_TRUE(output.OutputMove(move(mcMovePlunge, 30, 20, -1), false));
    EXPECT_EQ(output.DistanceCut(), before);
    // Arcs never arrive here; they are refused.
    EXPECT_FALSE(output.OutputMove(move(mcMoveArcClockwise, 31, 20, -1), false));
    EXPECT_TRUE(output.End());
    // End gives up the progress monitor, so anything needed from it must be read before.
    EXPECT_EQ(output.Monitor(), nullptr);
}

TEST(SimulationOutput, SimulateCutsTheToolpathThroughTheInstalledFactory)
{
    SimulationRig rig;
    mcSimulationOutputMaker maker;
    ScopedService<mcSimulationOutputFactory> install(&maker);
    auto toolpath = tpfix::makeToolpath();
    // No output is passed in, so Simulate has to get one from the factory installed above.
    ASSERT_TRUE(toolpath->Simulate(rig.grid.get(), &rig.view, nullptr, nullptr));
    // The section cuts from (10, 0) to (10, 10) at Z -1 with a 6 mm end mill.
    EXPECT_EQ(rig.grid->GetHeightAt(10, 5), -1.0f);
    // This cell lies 2 mm beside the path, within the tool's 3 mm radius, so it is cut to the full
    // depth.
    EXPECT_EQ(rig.grid->GetHeightAt(12, 9), -1.0f);
    EXPECT_EQ(rig.grid->GetHeightAt(30, 30), 0.0f);
    EXPECT_EQ(rig.progress.liveBarCount(), 0);
    EXPECT_EQ(rig.progress.bars.at(0)->options.caption, "Simulate Toolpath");
    // After the run the bar is closed, painting is on again and no message was shown.
    EXPECT_TRUE(rig.view.painting);
    EXPECT_TRUE(rig.messages.shown.empty());
}

TEST(SimulationOutput, CancelStopsTheRunAndEndStillRepaints)
{
    SimulationRig rig;
    // The setting is written before the output is constructed, and Animating() then confirms that
    // it was taken up.
    WriteAppProfileBool("Shading", "AnimateSimulation", false);
    z3kDrawableList::Global().SetView(&rig.view);
    auto toolpath = tpfix::makeToolpath();
    auto output = std::make_unique<mcSimulationPostProcessor>(*toolpath, rig.grid.get(), &rig.view, nullptr, true,
                                                              &rig.clock);
    EXPECT_FALSE(output->Animating());
    // The constructor has already made the progress bar, so Cancel can be pressed before the run
    // starts.
    rig.progress.bars.at(0)->cancelled = true;
    const int repaints = rig.view.viewInvalidations;
    EXPECT_FALSE(toolpath->Simulate(rig.grid.get(), &rig.view, output.get(), nullptr));
    // The cut went as far as the segment before Cancel was seen: the entry
    // plunge, not the feed along Y.
    EXPECT_EQ(rig.grid->GetHeightAt(10, 0), -1.0f);
    EXPECT_EQ(rig.grid->GetHeightAt(10, 9), 0.0f);
    // The test made this output itself and so ends it itself. End succeeds even though the run was
    // cancelled.
    EXPECT_TRUE(output->End());
    EXPECT_GT(rig.view.viewInvalidations, repaints);
    EXPECT_EQ(rig.progress.liveBarCount(), 0);
    // The drawable list is global and outlives the rig, so it must not keep a pointer to the rig's
    // view.
    z3kDrawableList::Global().SetView(nullptr);
}

TEST(SimulationOutput, ToolThatCannotBeCopiedGivesAFailedOutput)
{
    SimulationRig rig;
    mcToolpath toolpath;  // no tool
    mcSimulationPostProcessor output(toolpath, rig.grid.get(), &rig.view);
    // The constructor cannot return an error, so failure is kept as a state: there is no monitor
    // and Begin refuses. The factory turns the same failure into a null pointer.
    EXPECT_TRUE(output.failed());
    EXPECT_EQ(output.Monitor(), nullptr);
    mcToolpathOutputHeader header;
    EXPECT_FALSE(output.Begin(header, &toolpath));
    mcSimulationOutputMaker maker;
    EXPECT_EQ(maker.MakeSimulationOutput(toolpath, rig.grid.get(), &rig.view), nullptr);
    // Neither attempt got as far as opening a progress bar.
    EXPECT_TRUE(rig.progress.bars.empty());
}

TEST(SimulationOutput, BeginRefusesAMissingGrid)
{
    SimulationRig rig;
    auto toolpath = tpfix::makeToolpath();
    // A missing grid does no harm at construction; it is Begin that turns it down.
    mcSimulationPostProcessor output(*toolpath, nullptr, &rig.view, nullptr, true, &rig.clock);
    mcToolpathOutputHeader header;
    EXPECT_FALSE(output.Begin(header, toolpath.get()));
    EXPECT_FALSE(output.NextToolpath(header));
    for (int feature = 0; feature < 10; ++feature)
        EXPECT_FALSE(output.Supports(feature));
}

TEST(SimulationOutput, TimeIsShownWhenAsked)
{
    SimulationRig rig;
    mcSimulationToggles().displayTime = true;
    mcSimulationOutputMaker maker;
    ScopedService<mcSimulationOutputFactory> install(&maker);
    auto toolpath = tpfix::makeToolpath();
    ASSERT_TRUE(toolpath->Simulate(rig.grid.get(), &rig.view, nullptr, nullptr));
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    const std::string& text = rig.messages.lastText();
    // A result of 0 from rfind with start position 0 means that the text begins with these words.
    // The time itself is not compared.
    EXPECT_EQ(text.rfind(" Time taken = ", 0), 0u) << text;
    // The ending is nine characters long: a space, seven letters and the line break.
    EXPECT_EQ(text.substr(text.size() - 9), " seconds\n");
}

namespace {

// A zigzag of short feeds over a finer grid (40 x 30 mm at 0.2 mm), driven
// through the output move by move as a toolpath's walk drives it; Cancel is
// pressed after cancelAfter moves (never when negative).
struct ZigzagRun {
    std::vector<uint8_t> grid;  // the grid block afterwards
    int accepted = 0;           // moves the output took
    int total = 0;
    double distance = 0;
    int lastPercentage = -1;
};

// A batchCells of 0 serves as the move by move reference. The rig is local, so whatever the tests
// compare is copied into the returned run.
ZigzagRun runZigzag(int threads, uint64_t batchCells, int cancelAfter)
{
    SimulationRig rig;
    WriteAppProfileBool("Shading", "AnimateSimulation", false);
    // The thread count applies to the whole program, so it is set back to 0 before returning.
    utSetWorkerThreadCount(threads);
    rlfRelief grid(200, 150, 40.0f, 30.0f);
    grid.ResetHeights(0.0f, true);
    auto toolpath = tpfix::makeToolpath();
    mcSimulationPostProcessor output(*toolpath, &grid, &rig.view, nullptr, true, &rig.clock);
    output.SetBatchCells(batchCells);
    mcToolpathOutputHeader header;
    EXPECT_TRUE(header.SetFromToolpath(*toolpath));
    EXPECT_TRUE(output.Begin(header, toolpath.get()));
    std::vector<mcToolpathOutputMove> moves = {move(mcMoveRapid, 2, 2, 5), move(mcMovePlunge, 2, 2, -1)};
    // Even lines run from X 2 to 38 and odd lines back again, with Z sinking from -1.05 to -1.45
    // along the nine pieces. Neighbouring lines are 2.2 mm apart, less than the tool's 6 mm, so
    // their cuts overlap and a cell can be lowered by several moves.
    for (int line = 0; line < 12; ++line) {
        const double y = 2 + 2.2 * line;
        for (int piece = 1; piece <= 9; ++piece) {
            const double x = line % 2 == 0 ? 2 + 4.0 * piece : 38 - 4.0 * piece;
            moves.push_back(move(mcMoveFeed, x, y, -1 - 0.05 * piece));
        }
        // The step to the next line starts at the end just reached. Nine pieces and one step on 12
        // lines, with two moves before and one after, make 123 moves.
        moves.push_back(move(mcMoveFeed, line % 2 == 0 ? 38 : 2, y + 2.2, -1));
    }
    // The last line is odd and ends at X 2, with its step reaching Y 28.4, so this goes straight
    // up.
    moves.push_back(move(mcMoveRetract, 2, 28.4, 5));
    ZigzagRun run;
    run.total = int(moves.size());
    for (const mcToolpathOutputMove& m : moves) {
        // The count of accepted moves starts at 0 and only grows, so a cancelAfter of -1 never
        // matches.
        if (run.accepted == cancelAfter)
            rig.progress.bars.at(0)->cancelled = true;
        if (!output.OutputMove(m, run.accepted == 0))
            break;
        ++run.accepted;
    }
    // As the walk ends: every move queued is cut and reported.
    output.Flush();
    run.distance = output.DistanceCut();
    // Read before End, after which the output has no monitor.
    run.lastPercentage = output.Monitor()->LastPercentage();
    EXPECT_TRUE(output.End());
    EXPECT_EQ(rig.progress.liveBarCount(), 0);
    // Called with null, WriteGridBlock gives the size needed; the second call fills the buffer.
    run.grid.resize(grid.WriteGridBlock(nullptr));
    grid.WriteGridBlock(run.grid.data());
    utSetWorkerThreadCount(0);
    return run;
}

}  // namespace

TEST(SimulationOutput, BatchesOnManyThreadsCutAsMoveByMove)
{
    // One thread without batches gives the reference that the batched runs must match.
    const ZigzagRun moveByMove = runZigzag(1, 0, -1);
    EXPECT_EQ(moveByMove.accepted, moveByMove.total);
    for (const int threads : {1, 4}) {
        const ZigzagRun batched = runZigzag(threads, 60000, -1);
        EXPECT_EQ(batched.accepted, batched.total) << threads;
        EXPECT_TRUE(batched.grid == moveByMove.grid) << threads << " threads";
        // The distances are compared exactly, so batching may not even change how the sum is
        // rounded.
        EXPECT_EQ(batched.distance, moveByMove.distance);
        EXPECT_EQ(batched.lastPercentage, moveByMove.lastPercentage);
    }
}

TEST(SimulationOutput, CancelDuringBatchesStopsWhereMoveByMoveStops)
{
    const ZigzagRun moveByMove = runZigzag(1, 0, 40);
    ASSERT_LT(moveByMove.accepted, moveByMove.total);
    // Cancel is pressed once 40 moves are accepted, so the run must stop at 40 or later but before
    // the last of the 123.
    ASSERT_GE(moveByMove.accepted, 40);
    // An uncancelled run shows that Cancel left a visible difference; otherwise equal grids below
    // would prove little.
    const ZigzagRun whole = runZigzag(1, 0, -1);
    EXPECT_FALSE(moveByMove.grid == whole.grid);  // the later lines were not cut
    for (const int threads : {1, 4}) {
        const ZigzagRun batched = runZigzag(threads, 60000, 40);
        // A batch must not hide Cancel: the batched run may neither accept more moves than the
        // reference nor leave deeper cuts in the grid.
        EXPECT_EQ(batched.accepted, moveByMove.accepted) << threads;
        EXPECT_TRUE(batched.grid == moveByMove.grid) << threads << " threads";
        EXPECT_EQ(batched.lastPercentage, moveByMove.lastPercentage);
    }
}

// Toolpaths cut into a small simulation grid through the simulation output:
// what is swept, Cancel, failed tool copies and the end of a run.
#include <gtest/gtest.h>

#include "core/app_profile.h"
#include "core/drawable_list.h"
#include "core/entity_group.h"
#include "core/relief.h"
#include "machining/simulation_output.h"
#include "platform/services.h"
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
    auto grid = std::make_unique<rlfRelief>(40, 40, 40.0f, 40.0f);
    grid->SetOrigin(0.0f, 0.0f, 0.0f);
    grid->ResetHeights(0.0f, true);
    return grid;
}

int lowered(const rlfRelief& grid)
{
    int count = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            count += grid.GetHeightAt(x, y) < 0.0f ? 1 : 0;
    return count;
}

struct SimulationRig {
    ScopedConfigHome config;
    FakeProgressService progress;
    RecordingMessageService messages;
    RecordingView view;
    FakeClock clock;
    std::unique_ptr<rlfRelief> grid = makeGrid();

    SimulationRig() { mcSimulationToggles() = {}; }
    ~SimulationRig() { mcSimulationToggles() = {}; }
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
    EXPECT_TRUE(output.OutputMove(move(mcMoveRapid, 20, 20, 5), true));
    EXPECT_TRUE(output.OutputMove(move(mcMoveRapid, 20, 20, 0.5), false));
    EXPECT_EQ(output.DistanceCut(), 0.0);
    EXPECT_EQ(lowered(*rig.grid), 0);
    // Down into the material and along: cut.
    EXPECT_TRUE(output.OutputMove(move(mcMovePlunge, 20, 20, -1), false));
    EXPECT_TRUE(output.OutputMove(move(mcMoveFeed, 30, 20, -1), false));
    EXPECT_NEAR(output.DistanceCut(), 1.5 + 10.0, 1e-6);
    EXPECT_GT(lowered(*rig.grid), 0);
    EXPECT_EQ(rig.grid->GetHeightAt(25, 20), -1.0f);
    EXPECT_EQ(rig.grid->GetHeightAt(25, 35), 0.0f);
    // A plunge where the tool already is sweeps nothing but reports.
    const double before = output.DistanceCut();
    EXPECT_TRUE(output.OutputMove(move(mcMovePlunge, 30, 20, -1), false));
    EXPECT_EQ(output.DistanceCut(), before);
    // Arcs never arrive here; they are refused.
    EXPECT_FALSE(output.OutputMove(move(mcMoveArcClockwise, 31, 20, -1), false));
    EXPECT_TRUE(output.End());
    EXPECT_EQ(output.Monitor(), nullptr);
}

TEST(SimulationOutput, SimulateCutsTheToolpathThroughTheInstalledFactory)
{
    SimulationRig rig;
    mcSimulationOutputMaker maker;
    ScopedService<mcSimulationOutputFactory> install(&maker);
    auto toolpath = tpfix::makeToolpath();
    ASSERT_TRUE(toolpath->Simulate(rig.grid.get(), &rig.view, nullptr, nullptr));
    // The section cuts from (10, 0) to (10, 10) at Z -1 with a 6 mm end mill.
    EXPECT_EQ(rig.grid->GetHeightAt(10, 5), -1.0f);
    EXPECT_EQ(rig.grid->GetHeightAt(12, 9), -1.0f);
    EXPECT_EQ(rig.grid->GetHeightAt(30, 30), 0.0f);
    EXPECT_EQ(rig.progress.liveBarCount(), 0);
    EXPECT_EQ(rig.progress.bars.at(0)->options.caption, "Simulate Toolpath");
    EXPECT_TRUE(rig.view.painting);
    EXPECT_TRUE(rig.messages.shown.empty());
}

TEST(SimulationOutput, CancelStopsTheRunAndEndStillRepaints)
{
    SimulationRig rig;
    WriteAppProfileBool("Shading", "AnimateSimulation", false);
    z3kDrawableList::Global().SetView(&rig.view);
    auto toolpath = tpfix::makeToolpath();
    auto output = std::make_unique<mcSimulationPostProcessor>(*toolpath, rig.grid.get(), &rig.view, nullptr, true,
                                                              &rig.clock);
    EXPECT_FALSE(output->Animating());
    rig.progress.bars.at(0)->cancelled = true;
    const int repaints = rig.view.viewInvalidations;
    EXPECT_FALSE(toolpath->Simulate(rig.grid.get(), &rig.view, output.get(), nullptr));
    // The cut went as far as the segment before Cancel was seen: the entry
    // plunge, not the feed along Y.
    EXPECT_EQ(rig.grid->GetHeightAt(10, 0), -1.0f);
    EXPECT_EQ(rig.grid->GetHeightAt(10, 9), 0.0f);
    EXPECT_TRUE(output->End());
    EXPECT_GT(rig.view.viewInvalidations, repaints);
    EXPECT_EQ(rig.progress.liveBarCount(), 0);
    z3kDrawableList::Global().SetView(nullptr);
}

TEST(SimulationOutput, ToolThatCannotBeCopiedGivesAFailedOutput)
{
    SimulationRig rig;
    mcToolpath toolpath;  // no tool
    mcSimulationPostProcessor output(toolpath, rig.grid.get(), &rig.view);
    EXPECT_TRUE(output.failed());
    EXPECT_EQ(output.Monitor(), nullptr);
    mcToolpathOutputHeader header;
    EXPECT_FALSE(output.Begin(header, &toolpath));
    mcSimulationOutputMaker maker;
    EXPECT_EQ(maker.MakeSimulationOutput(toolpath, rig.grid.get(), &rig.view), nullptr);
    EXPECT_TRUE(rig.progress.bars.empty());
}

TEST(SimulationOutput, BeginRefusesAMissingGrid)
{
    SimulationRig rig;
    auto toolpath = tpfix::makeToolpath();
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
    EXPECT_EQ(text.rfind(" Time taken = ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 9), " seconds\n");
}

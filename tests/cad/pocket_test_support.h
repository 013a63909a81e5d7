#pragma once
// What the pocket, drilling and tab form tests share: a design with a job
// block, the toolpath forms' environment filled with recorders, a
// simulation of a toolpath's cuts into a height grid, and the pocket and
// drilling forms' fixtures.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cad/cad_layer.h"
#include "cad/cad_test_support.h"
#include "cad/drill_form.h"
#include "cad/pocket_form.h"
#include "cad/shape_builders.h"
#include "cad/toolpath_form.h"
#include "core/relief.h"
#include "core/session_state.h"
#include "generated/control_ids.h"
#include "machining/composite_toolpath.h"
#include "machining/job_material.h"
#include "machining/move_block.h"
#include "machining/tool.h"
#include "machining/toolpath_manager.h"
#include "platform/services.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "support/tool_builders.h"

namespace pockettest {

// A 200 x 200 x 20 block with Z zero on top, the forms' environment on a
// test design, default tools in a folder of their own, a fresh session.
class FormFixture {
public:
    FormFixture()
    {
        job.block().Set(true, 200, 200, 20, 0, {0, 0}, mcZOriginTop);
        environment.activeDocument = [this] { return &document; };
        environment.simulationExists = [this] { return simulationExists; };
        environment.simulate = [this] {
            ++simulations;
            simulationExists = true;
        };
        environment.swapTo3dWhenCalcToolpath = [this] { return swapTo3d; };
        environment.create2dToolpathPreviews = [this] { return previews; };
        environment.showSimulation = [this] { ++simulationShows; };
        environment.refreshToolpathPanel = [this] { ++panelRefreshes; };
        environment.userDefaultsFolder = defaults.path();
    }
    ~FormFixture() { document.selection.RemoveAll(); }
    FormFixture(const FormFixture&) = delete;
    FormFixture& operator=(const FormFixture&) = delete;

    // Adds the object to the active layer, selected.
    template <typename Object>
    Object* addSelected(Object* object)
    {
        document.layers.GetActiveLayer()->AddObject(object);
        document.selection.AddObject(object);
        return object;
    }

    ScopedConfigHome config;
    ScopedSessionState session;  // name counters and display switches start fresh
    ScopedToolpathManager toolpaths;  // the job's toolpaths, fresh for each case
    TempDir defaults;
    mcScopedJobServices job;
    RecordingMessageService messages;
    TestDocument document;
    bool simulationExists = true;
    bool swapTo3d = false;
    bool previews = true;
    int simulations = 0;
    int simulationShows = 0;
    int panelRefreshes = 0;
    // The forms' environment, installed while the fixture lives.
    uiToolpathFormEnvironment environment;
    ScopedService<uiToolpathFormEnvironment> environmentSlot{&environment};
};

// Every toolpath of a composite, depth first; the toolpath itself otherwise.
inline void leaves(mcToolpath* toolpath, std::vector<mcToolpath*>& out)
{
    if (auto* composite = dynamic_cast<mcCompositeToolpath*>(toolpath)) {
        for (int i = 0; i < composite->GetChildCount(); ++i) {
            leaves(composite->GetChild(i), out);
        }
    } else if (toolpath != nullptr) {
        out.push_back(toolpath);
    }
}

// Cuts every feed and plunge of the toolpath (and of its children) with its
// tool into a grid over the box, top at Z 0.
struct Simulation {
    std::unique_ptr<rlfRelief> grid;
    float cell;

    Simulation(mcToolpath& toolpath, double minX, double minY, double maxX, double maxY, float cellSize)
        : cell(cellSize)
    {
        const float width = float(maxX - minX);
        const float height = float(maxY - minY);
        grid = std::make_unique<rlfRelief>(int(width / cell), int(height / cell), width, height);
        grid->SetOrigin(float(minX), float(minY), 0.0f);
        grid->ResetHeights(0.0f, true);
        std::vector<mcToolpath*> parts;
        leaves(&toolpath, parts);
        for (mcToolpath* part : parts) {
            mcTool* tool = part->GetTool();
            tool->BeginSimulation(grid.get(), nullptr);
            const std::vector<uint8_t>& block = part->GetBlock();
            for (size_t at : mcWalkOffsets(block.data(), block.size(), {})) {
                const mcMoveRecord r = mcReadMoveRecord(block.data() + at);
                if (r.type == mcRecordFeed || r.type == mcRecordPlunge) {
                    tool->CutSegment(r.start.ToPoint3(), r.end.ToPoint3(), true, 0.0f, utUnits::Millimetres, *grid);
                }
            }
            tool->EndSimulation();
        }
    }
    gePoint2 Centre(int i, int j) const
    {
        return {double(float(i) * grid->CellSizeX() + grid->OriginX()),
                double(float(j) * grid->CellSizeY() + grid->OriginY())};
    }
};

// The pocket form's cases: a 6 mm end mill and this cut depth, unless a
// case says otherwise.
constexpr double kRadius = 3.0;
constexpr double kCutDepth = 2.0;

class PocketFormTest : public ::testing::Test, public FormFixture {
protected:
    // A new form with a 6 mm end mill and the cut depth given.
    std::unique_ptr<uiPocketMachineForm> newForm(double cutDepth = kCutDepth)
    {
        auto form = std::make_unique<uiPocketMachineForm>();
        form->OnInitDialog();
        form->SetTool(testtool::endMill(2 * kRadius));
        form->OnEditChanged(IDC_PROFILE_CUT_DEPTH, std::to_string(cutDepth));
        form->UpdateControls();
        return form;
    }

    mcCompositeToolpath* current()
    {
        return dynamic_cast<mcCompositeToolpath*>(mcToolpathManager::Global().GetCurrentToolpath());
    }
};

class DrillFormTest : public ::testing::Test, public FormFixture {
protected:
    // Three circles and a rectangle, all selected.
    void drawHoles()
    {
        addSelected(CreateCadCircle(10.0, {20, 20}).release());
        addSelected(CreateCadCircle(8.0, {80, 30}).release());
        addSelected(CreateCadCircle(6.0, {50, 90}).release());
        addSelected(makeRectangleObject(100, 100, 40, 20));
    }

    // A new form with a 6 mm end mill (pass depth 3).
    std::unique_ptr<uiDrillForm> newForm(double cutDepth, bool peck)
    {
        auto form = std::make_unique<uiDrillForm>();
        form->OnInitDialog();
        form->SetTool(testtool::endMill(6.0));
        form->OnEditChanged(IDC_PROFILE_CUT_DEPTH, std::to_string(cutDepth));
        form->OnPeckDrilling(peck);
        return form;
    }

    mcDrillingToolpath* current()
    {
        return dynamic_cast<mcDrillingToolpath*>(mcToolpathManager::Global().GetCurrentToolpath());
    }
};

}  // namespace pockettest

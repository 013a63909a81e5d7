#pragma once
// What the profile form tests share: a drawn 100 x 50 rectangle, selected,
// on a design with a 200 x 200 x 20 job block, and the toolpath forms'
// environment on it.

#include <gtest/gtest.h>

#include <memory>

#include "cad/cad_layer.h"
#include "cad/cad_test_support.h"
#include "cad/profile_form.h"
#include "cad/toolpath_form.h"
#include "cad/toolpath_preview.h"
#include "core/session_state.h"
#include "generated/control_ids.h"
#include "machining/job_material.h"
#include "machining/toolpath_manager.h"
#include "platform/services.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "support/tool_builders.h"

namespace profiletest {

class ProfileFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        job.block().Set(true, 200, 200, 20, 0, {0, 0}, mcZOriginTop);
        environment.activeDocument = [this] { return &document; };
        environment.simulationExists = [] { return true; };
        environment.swapTo3dWhenCalcToolpath = [] { return false; };
        environment.create2dToolpathPreviews = [] { return true; };
        environment.refreshToolpathPanel = [this] { ++panelRefreshes; };
        environment.userDefaultsFolder = defaults.path();
        square = makeRectangleObject(0, 0, 100, 50);
        document.layers.GetActiveLayer()->AddObject(square);
        document.selection.AddObject(square);
    }
    void TearDown() override { document.selection.RemoveAll(); }

    // A new form with a 6 mm end mill, cut depth 5, the profile type given.
    std::unique_ptr<uiProfileMachineForm> newForm(int profileType, double diameter = 6.0)
    {
        auto form = std::make_unique<uiProfileMachineForm>();
        form->OnInitDialog();
        form->SetTool(testtool::endMill(diameter));
        form->OnEditChanged(IDC_PROFILE_CUT_DEPTH, "5");
        form->OnProfileType(profileType);
        return form;
    }

    kxCadToolpathPreview* previewOf(const GUID& id) { return document.FindToolpathPreview(id); }

    ScopedConfigHome config;
    ScopedSessionState session;
    ScopedToolpathManager toolpaths;  // the job's toolpaths, fresh for each case
    TempDir defaults;
    mcScopedJobServices job;
    RecordingMessageService messages;
    TestDocument document;
    kxCadContour* square = nullptr;
    int panelRefreshes = 0;

private:
    uiToolpathFormEnvironment environment;
    ScopedService<uiToolpathFormEnvironment> environmentSlot{&environment};
};

}  // namespace profiletest

#pragma once
// A toolpath manager with its services for the toolpath panel's widget
// tests: toolpaths of a given tool kind and name, a host that counts what
// the manager asks of the design, and a form registry that records the
// forms opened.

#include <memory>
#include <string>
#include <vector>

#include "core/drawable_list.h"
#include "core/entity_group.h"
#include "machining/job_material.h"
#include "machining/tool_shapes.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "platform/services.h"
#include "support/tool_builders.h"

namespace tplist {

class CountingHost : public mcToolpathManagerHost {
public:
    int modified = 0;
    int vectorSelections = 0;
    void SetActiveDocModified() override { ++modified; }
    bool SelectPreviewVectors(const veEntityGroup&) override
    {
        ++vectorSelections;
        return true;
    }
    void RepaintMainWindow() override {}
    bool HasToolpathPreview(const GUID&) override { return false; }
    void RedrawFirstView() override {}
    bool IsShiftAndCtrlHeld() override { return false; }
    GUID CopyToolpathOutline(const veEntityGroup&) override { return GUID(); }
    void AddToolpathIdToOutline(const GUID&, const GUID&) override {}
};

class RecordingForms : public mcToolpathFormRegistry {
public:
    std::vector<std::string> opened;  // "class toolpath-name"
    bool OpenForm(const std::string& formClass, DialogId, StringId, mcToolpath& toolpath) override
    {
        opened.push_back(formClass + " " + toolpath.GetName());
        return true;
    }
    bool RecalculateToolpath(const std::string&, mcToolpath&, const mcToolpathPosData&, utProgressBar*) override
    {
        return false;
    }
    mcToolpathPosData DefaultPositionData() override { return {}; }
    void CloseToolpathPanelForm() override {}
};

enum class Kind { EndMill, VBit, BallNose };

// A toolpath with its own preview group, so a click has vectors to select.
inline std::unique_ptr<mcToolpath> toolpath(const std::string& name, Kind kind = Kind::EndMill,
                                            const char* toolName = "6 mm end mill")
{
    const mcToolData data = testtool::cuttingData(6.0, true, toolName);
    std::unique_ptr<mcTool> tool;
    switch (kind) {
    case Kind::EndMill:
        tool = std::make_unique<mcEndMillTool>(data);
        break;
    case Kind::VBit:
        tool = std::make_unique<mcVBitTool>(90.0, data);
        break;
    case Kind::BallNose:
        tool = std::make_unique<mcBallNoseTool>(data);
        break;
    }
    auto group = std::make_unique<veEntityGroup>(std::vector<GUID>{GUID::create()});
    return std::make_unique<mcToolpath>(name, std::move(tool), mcToolpathPosData(), std::move(group));
}

// The manager and its services, installed for one test.
struct Job {
    Job() : hostSlot(&host), formSlot(&forms) { manager.SetDrawableList(&drawables); }

    mcScopedJobServices services;
    z3kDrawableList drawables;
    CountingHost host;
    ScopedService<mcToolpathManagerHost> hostSlot;
    RecordingForms forms;
    ScopedService<mcToolpathFormRegistry> formSlot;
    mcToolpathManager manager;
};

}  // namespace tplist

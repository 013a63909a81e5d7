#pragma once
// What the headless logic of the imported toolpath form and the V-bit
// carving form asks of the program around it: whether a design is open,
// selecting a toolpath's vectors in it, the tool chooser, the Preview form
// and closing the form. The task-panel layer fills it from the toolpath
// forms' environment; tests give recorders. An empty function answers
// "none": no design, nothing chosen, nothing shown.

#include <functional>
#include <memory>
#include <vector>

#include "machining/tool.h"

class veEntityGroup;

struct mcToolpathFormHooks {
    std::function<bool()> designOpen;
    // Makes the group the design's selection; false without a design.
    std::function<bool(const veEntityGroup& group)> selectVectors;
    // "Select ..." (edit false: the whole database, current preselected) or
    // "Edit ..." (the current tool alone); a copy of the chosen tool or null.
    std::function<std::unique_ptr<mcTool>(const std::vector<mcToolType>& types, const mcTool* current, bool edit)>
        chooseTool;
    // The 3D view and the Preview form, which replaces the form.
    std::function<void()> showSimulation;
    // Lays the toolpath panel out again, which closes the form.
    std::function<void()> closeForm;

    bool IsDesignOpen() const { return designOpen && designOpen(); }
    bool SelectVectors(const veEntityGroup& group) const { return selectVectors && selectVectors(group); }
    std::unique_ptr<mcTool> ChooseTool(const std::vector<mcToolType>& types, const mcTool* current, bool edit) const
    {
        if (!chooseTool || (edit && current == nullptr))
            return nullptr;
        return chooseTool(types, current, edit);
    }
};

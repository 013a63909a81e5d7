#pragma once
// The drilling toolpath form's logic (dialog 278, "Drilling Toolpath"):
// one hole at the centre of each selected closed vector, drilled in one
// plunge or in pecks of the tool's pass depth. The static calculation is
// also what the toolpath manager uses to recalculate without a form.
//
// The cut-through warning is asked before the preview, the simulation block
// and the 3D view are made, so its Cancel leaves nothing behind; a failed or
// cancelled rebuild keeps the toolpath it would replace.

#include <memory>
#include <string>
#include <vector>

#include "cad/toolpath_form.h"
#include "cad/toolpath_form_base.h"
#include "core/form_controls.h"
#include "core/point3.h"
#include "machining/drilling_toolpath.h"
#include "machining/drilling_toolpath_builder.h"
#include "machining/toolpath_parameters.h"
#include "machining/toolpath_pos_data.h"

class mcToolpath;
class vdContourGroup;
class veEntityGroup;

class uiDrillForm : public uiToolpathFormBase {
public:
    static constexpr const char* kClassName = kDrillingEditingDialog;
    static constexpr const char* kSection = "uiDrillForm";
    static constexpr const char* kDefaultToolFile = "Drilling.default";
    // Tool types offered, in order: the pocket's and the drill.
    static const std::vector<mcToolType>& ToolTypes();

    // A new toolpath's form: default record, the job's position data, no
    // tool, the next free name.
    uiDrillForm();
    uiDrillForm(const uiDrillForm&) = delete;
    uiDrillForm& operator=(const uiDrillForm&) = delete;

    // --- Records -------------------------------------------------------------------------
    mcDrillingParameterData drilling;

    // --- The form ------------------------------------------------------------------------
    bool LoadToolpath(mcToolpath& toolpath) override;
    void OnInitDialog() override;
    void OnEditChanged(ControlId id, const std::string& text) override;
    // "Peck Drilling": toggles the record's flag only.
    void OnPeckDrilling(bool peck);
    // Enables the controls by the record and writes the peck depth; true
    // when a tool is chosen.
    bool UpdateControls() override;
    void ReadControls() override;
    uiCalculation OnCalculate() override;
    void LoadLastValues() override;
    void SaveLastValues() override;

    // --- The calculation (also used without a form) ---------------------------------------
    // Builds from the open design's selection (BuildDrillingToolpath,
    // machining/) and registers the result (added for a nil record GUID,
    // else in place of that toolpath): message 435 when no contour gives a
    // hole, then the cut-through warning (always asked; anything but OK
    // cancels), then the preview, or without previews the simulation block
    // and the 3D view. True when a toolpath was registered.
    static bool CalculateToolpath(bool showMessages, mcDrillingParameterData& drilling,
                                  const mcToolpathPosData& posData, const mcTool* tool, bool previews,
                                  uiCalculation* outcome = nullptr);
    // The holes' drill markers as the toolpath's 2D preview; false without
    // holes, toolpath, tool or design, or when a marker cannot be made.
    static bool AddDrillPreview(const std::vector<gePoint3>& holes, mcToolpath* toolpath, double startZ,
                                const mcTool* tool);
    static bool ReadToolpathParameters(mcToolpath* toolpath, mcDrillingParameterData& drilling,
                                       std::unique_ptr<mcTool>& tool);
    static void ReadParameterRecord(utParameterObject& parameters, mcDrillingParameterData& drilling);
    static void WriteToolpathParameters(const std::string& kind, mcToolpath& toolpath,
                                        const mcDrillingParameterData& drilling);
    static bool Recalculate(mcToolpath& toolpath, const mcToolpathPosData& posData);

protected:
    std::vector<mcBoundField> FormFields() override;
    const std::vector<mcToolType>& FormToolTypes() const override { return ToolTypes(); }

private:
    void loadControls() override;
};

#pragma once
// The pocket toolpath form's logic (dialog 277, "Pocket Toolpath"): clears
// the area inside the selected closed vectors region by region, by offset
// rings or by a raster with an optional profile pass, with optional ramped
// plunges. Every outline with its islands is one region and one child of a
// composite toolpath (BuildPocketToolpath, machining/). The static
// calculation gathers the vectors, builds and asks about cutting through;
// it is also what the toolpath manager uses to recalculate a pocket without
// a form.
//
// As with the profile form, a Calculate that fails, is cancelled (the
// progress or the cut-through warning) or stops early changes nothing: the
// toolpath it would replace keeps its place, GUID and previews, and no
// "No toolpath generated" follows a cancel.

#include <memory>
#include <string>
#include <vector>

#include "cad/toolpath_form.h"
#include "cad/toolpath_form_base.h"
#include "core/form_controls.h"
#include "machining/composite_toolpath.h"
#include "machining/pocket_toolpath_builder.h"
#include "machining/toolpath_parameters.h"
#include "machining/toolpath_pos_data.h"

class mcToolpath;
class utProgressBar;
class vdContourGroup;
class veEntityGroup;

class uiPocketMachineForm : public uiToolpathFormBase {
public:
    static constexpr const char* kClassName = kPocketEditingDialog;
    static constexpr const char* kSection = "uiPocketMachineForm";
    static constexpr const char* kDefaultToolFile = "PocketMachine.default";
    // Tool types offered, in order: end mill, radiused end mill, V-bit, ball
    // nose, engraving, radiused engraving.
    static const std::vector<mcToolType>& ToolTypes();
    // The profile-pass list's items, for none, first and last.
    static std::vector<std::string> ProfilePassItems();

    // A new toolpath's form: default records, the job's position data, no
    // tool, the next free name.
    uiPocketMachineForm();
    uiPocketMachineForm(const uiPocketMachineForm&) = delete;
    uiPocketMachineForm& operator=(const uiPocketMachineForm&) = delete;

    // --- Records -------------------------------------------------------------------------
    mcPocketParameterData pocket;

    // --- The form ------------------------------------------------------------------------
    // Re-edit keeps the job's position data.
    bool LoadToolpath(mcToolpath& toolpath) override;
    void OnInitDialog() override;

    // --- The controls --------------------------------------------------------------------
    // The profile-pass list's selection (0 none, 1 first, 2 last; -1 none).
    int ProfilePassSelection() const { return m_profilePassSelection; }
    // The raster allowance is read at once, since it decides the picture.
    void OnEditChanged(ControlId id, const std::string& text) override;
    void OnCutDirection(int direction);   // 0 climb, 1 conventional
    void OnClearance(bool raster);        // "Offset" or "Raster"
    void OnProfilePass(int selection);    // the list's new selection
    void OnRampPlunges(bool ramp);
    // Enables the controls by the record; true when a tool is chosen.
    bool UpdateControls() override;
    // The controls' values into the record.
    void ReadControls() override;
    // "Calculate" runs inside a busy bar with Cancel.
    uiCalculation OnCalculate() override;
    void LoadLastValues() override;
    void SaveLastValues() override;

    // --- The calculation (also used without a form) ---------------------------------------
    // Builds from the open design's selection and registers the result:
    // added for a nil record GUID, else in place of the toolpath with that
    // GUID. With previews, the tool-centre contours become its 2D preview.
    // Messages only with showMessages; the cut-through warning (127), asked
    // then, cancels on anything but OK. outcome, when given, says how it ended.
    static mcToolpath* CalculateToolpath(bool showMessages, mcPocketParameterData& pocket,
                                         const mcToolpathPosData& posData, const mcTool* tool, utProgressBar* progress,
                                         bool previews, uiCalculation* outcome = nullptr);
    // The depth below the top of the block that a toolpath reaching down to
    // lowestZ cuts (the job block's surface Z minus lowestZ).
    static double DepthBelowTop(double lowestZ);
    static bool ReadToolpathParameters(mcToolpath* toolpath, mcPocketParameterData& pocket,
                                       std::unique_ptr<mcTool>& tool);
    static void ReadParameterRecord(utParameterObject& parameters, mcPocketParameterData& pocket);
    static void WriteToolpathParameters(const std::string& kind, mcToolpath& toolpath,
                                        const mcPocketParameterData& pocket);
    // Recalculation without a form: a fresh record read from the toolpath,
    // then CalculateToolpath without messages, with previews.
    static bool Recalculate(mcToolpath& toolpath, const mcToolpathPosData& posData, utProgressBar* progress);

protected:
    std::vector<mcBoundField> FormFields() override;
    const std::vector<mcToolType>& FormToolTypes() const override { return ToolTypes(); }

private:
    void loadControls() override;

    int m_profilePassSelection = -1;
};

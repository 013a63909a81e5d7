#pragma once
// The profile toolpath form's logic (dialog 276, "2D Profile Toolpath"): the
// records it edits, the state of its controls, Calculate, re-edit, the
// hand-over around the holding-tab form, and the static calculation that the
// toolpath manager also uses to recalculate a profile without a form: it
// gathers the selected vectors and their tabs, asks what needs asking, and
// leaves the geometry to BuildProfileToolpath (machining/).
//
// A failed or cancelled Calculate, and one that stops early (nothing
// selected, nothing left, a warning answered Cancel), changes nothing: the
// toolpath it would replace keeps its place, GUID and previews, and the
// form keeps its GUID, so the next Calculate still replaces it.

#include <memory>
#include <string>
#include <vector>

#include "cad/toolpath_form.h"
#include "cad/toolpath_form_base.h"
#include "core/form_controls.h"
#include "machining/profile_toolpath.h"
#include "machining/profile_toolpath_builder.h"
#include "machining/toolpath_parameters.h"
#include "machining/toolpath_pos_data.h"

class kxDrawingDocument;
class mcToolpath;
class utProgressBar;
class vdContourGroup;
class veEntityGroup;

class uiProfileMachineForm : public uiToolpathFormBase {
public:
    static constexpr const char* kClassName = kProfileEditingDialog;
    static constexpr const char* kSection = "uiProfileMachineForm";
    static constexpr const char* kTabSection = "uiTabForm";
    static constexpr const char* kDefaultToolFile = "ProfileMachine.default";
    // Tool types offered, in order: end mill, radiused end mill, V-bit, ball
    // nose, engraving, radiused engraving.
    static const std::vector<mcToolType>& ToolTypes();

    // A new toolpath's form (or one rebuilt after the holding-tab form, from
    // its hand-over record): default records, the job's position data, no
    // tool, the next free name.
    explicit uiProfileMachineForm(std::unique_ptr<uiToolpathDialogData> handOver = nullptr);
    ~uiProfileMachineForm() override;
    uiProfileMachineForm(const uiProfileMachineForm&) = delete;
    uiProfileMachineForm& operator=(const uiProfileMachineForm&) = delete;

    // --- Records -------------------------------------------------------------------------
    mcProfileParameterData profile;
    mcTabsData tabs;
    mcRampingData ramping;
    mcLeadData leads;

    // --- Opening -------------------------------------------------------------------------
    // Re-edit: the job's position data, then the toolpath's records and a
    // copy of its tool. Called before OnInitDialog.
    bool LoadToolpath(mcToolpath& toolpath) override;
    // For a new toolpath (nil GUID): tab, ramp and lead defaults, then the
    // hand-over record or the last values; then the controls show the
    // records and are read back, and UpdateControls runs.
    void OnInitDialog() override;

    // --- The controls --------------------------------------------------------------------
    // A text typed into an edit box (the name, depths, allowance, ramp
    // distance, tab length and thickness), kept as typed.
    void OnEditChanged(ControlId id, const std::string& text) override;
    void OnProfileType(int type);         // 0 outside, 1 inside, 2 on the line
    void OnCutDirection(int direction);   // 0 climb, 1 conventional
    void OnKeepStartPoints(bool keep);
    void OnUseTabs(bool use);
    void OnRampPlunges(bool ramp);
    // Enables the controls by the records; true when a tool is chosen.
    bool UpdateControls() override;
    // The controls' values into the records.
    void ReadControls() override;
    uiCalculation OnCalculate() override;
    // "Edit Tabs ....": the hand-over record for the holding-tab form (the
    // tool goes with it), or null when it cannot be made.
    std::unique_ptr<uiToolpathDialogData> OnEditTabs();
    // "Close": hides the start points, then as every toolpath form.
    void OnClose() override;

    // --- The hand-over record ------------------------------------------------------------
    std::unique_ptr<uiToolpathDialogData> MakeDialogData();
    void ReadDialogData(uiToolpathDialogData& data);

    // --- Last values ---------------------------------------------------------------------
    void LoadLastValues() override;
    void SaveLastValues() override;

    // --- The calculation (also used without a form) ---------------------------------------
    static bool IsCornerSharpenTool(const mcTool* tool, const mcProfileParameterData& profile);
    // Builds from the open design's selection and registers the result:
    // added for a nil record GUID, else in place of the toolpath with that
    // GUID (same GUID and list position). With previews, the tool-centre
    // contours become its 2D preview. Messages only with showMessages, but
    // 351 and 350 (tabs) always. outcome, when given, says how it ended.
    static mcToolpath* CalculateToolpath(bool showMessages, mcProfileParameterData& profile, mcTabsData& tabs,
                                         mcRampingData& ramping, mcLeadData& leads, const mcToolpathPosData& posData,
                                         const mcTool* tool, utProgressBar* progress, bool previews,
                                         uiCalculation* outcome = nullptr);
    static bool ReadToolpathParameters(mcToolpath* toolpath, mcProfileParameterData& profile, mcTabsData& tabs,
                                       mcRampingData& ramping, mcLeadData& leads, std::unique_ptr<mcTool>& tool);
    static void ReadParameterRecord(utParameterObject& parameters, mcProfileParameterData& profile, mcTabsData& tabs,
                                    mcRampingData& ramping, mcLeadData& leads);
    static void WriteToolpathParameters(const std::string& kind, mcToolpath& toolpath,
                                        const mcProfileParameterData& profile, const mcTabsData& tabs,
                                        const mcRampingData& ramping, const mcLeadData& leads);
    // Recalculation without a form: fresh records read from the toolpath,
    // then CalculateToolpath without messages, with previews.
    static bool Recalculate(mcToolpath& toolpath, const mcToolpathPosData& posData, utProgressBar* progress);

protected:
    const std::vector<mcToolType>& FormToolTypes() const override { return ToolTypes(); }
    // A chosen tool keeps what the controls hold.
    void BeforeToolChange() override { ReadControls(); }
    // The profile record's fields and the ramp controls' fields.
    std::vector<mcBoundField> FormFields() override;

private:
    void loadControls() override;
    void refreshDrawing();

    std::unique_ptr<uiToolpathDialogData> m_handOver;
};

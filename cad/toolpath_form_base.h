#pragma once
// What the profile, pocket and drilling forms share: the tool and the
// job's position data they build with, their controls, "Select ...",
// "Edit ..." and "Close", and how a Calculate ends once the builder has
// answered (the outcome, "No toolpath generated", registering the result).

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/form_controls.h"
#include "machining/tool.h"
#include "machining/toolpath_form_fields.h"
#include "machining/toolpath_pos_data.h"
#include "platform/guid.h"
#include "platform/resource_id.h"

class kxDrawingDocument;
class mcToolpath;
struct uiSelectedVectors;

// How a calculation ended.
enum class uiCalculation {
    Built,        // a toolpath was made and registered
    Stopped,      // nothing to build: no design, tool or vectors, or a depth check
    Cancelled,    // a warning or the progress was cancelled
    BuildFailed,  // the offsets, the sorting or the moves gave nothing
};

// The start every Calculate shares: the outcome (the caller's, or one kept
// here when the caller asks for none) says Stopped until the build says
// otherwise, and the open design is looked up; without a tool there is
// nothing to build and `document` is null.
struct uiCalculationStart {
    uiCalculationStart(const mcTool* tool, uiCalculation* outcome);
    uiCalculationStart(const uiCalculationStart&) = delete;
    uiCalculationStart& operator=(const uiCalculationStart&) = delete;

    // The design's selected vectors, as uiGatherSelectedVectors gives them;
    // none when there is no document to take them from.
    std::optional<uiSelectedVectors> GatherSelectedVectors(bool removeOpen, bool showMessages) const;

    uiCalculation ignored = uiCalculation::Stopped;
    uiCalculation& result;
    kxDrawingDocument* document = nullptr;
};

class uiToolpathFormBase {
public:
    virtual ~uiToolpathFormBase();
    uiToolpathFormBase(const uiToolpathFormBase&) = delete;
    uiToolpathFormBase& operator=(const uiToolpathFormBase&) = delete;

    mcToolpathPosData posData;
    const mcTool* GetTool() const { return m_tool.get(); }
    void SetTool(std::unique_ptr<mcTool> tool) { m_tool = std::move(tool); }
    const utFormControls& Controls() const { return m_controls; }

    // Re-edit: the toolpath's record and a copy of its tool. Called before
    // OnInitDialog; false when the toolpath cannot be edited.
    virtual bool LoadToolpath(mcToolpath& toolpath) = 0;
    // For a new toolpath (nil GUID) the last values first; then the
    // controls show the record and are read back, and UpdateControls runs.
    virtual void OnInitDialog() = 0;
    // A text typed into an edit box, kept as typed.
    virtual void OnEditChanged(ControlId id, const std::string& text) = 0;
    // "Calculate": a new form adds a toolpath at every Calculate, a form
    // re-editing a toolpath replaces it. The outcome of the calculation it
    // ran (Stopped when it ran none).
    virtual uiCalculation OnCalculate() = 0;
    // The values a new toolpath starts from, remembered in the form's section.
    virtual void LoadLastValues() = 0;
    virtual void SaveLastValues() = 0;

    // "Select ..." and "Edit ..." through the environment's tool chooser,
    // among the form's tool types; a chosen tool replaces the form's and
    // the controls are enabled again.
    void OnSelectTool();
    void OnEditTool();
    // Enables the controls by the records; true when a tool is chosen.
    virtual bool UpdateControls() = 0;
    // Takes the controls' values into the records.
    virtual void ReadControls() = 0;
    // "Close": asks the environment to lay the toolpath panel out again.
    virtual void OnClose();

protected:
    // Validates the job's position data and takes it.
    uiToolpathFormBase();

    virtual const std::vector<mcToolType>& FormToolTypes() const = 0;
    // The form's records' fields, bound to the form's own records.
    virtual std::vector<mcBoundField> FormFields() = 0;
    // Runs just before a chosen tool replaces the form's.
    virtual void BeforeToolChange() {}

    // The records read back from the controls, and the controls enabled again.
    void ReadAndUpdate();
    // "Calculate"'s start: the controls read; true when the tool may cut.
    bool ReadyToCalculate();
    // A check box or option clicked: the control takes the state, the
    // records are read back and the controls enabled again.
    void SetCheckedAndRead(ControlId id, bool checked);
    // The tool's name (or "no tool"), "Select ..." enabled and "Edit ..."
    // with a tool; true when a tool is chosen.
    bool ShowTool();
    // The controls show the records and are read back; the units boxes
    // of the fields and these others show "mm" or "inches".
    void ShowRecords(std::initializer_list<ControlId> unitControls);
    // The last values' position data (validated) and default tool.
    void LoadLastPositionAndTool(const char* defaultToolFile);
    // The job's units beside the lengths just written, and the position data.
    void SaveLastPosition(const char* section);
    void SaveLastTool(const char* defaultToolFile) const;
    // "Climb" checked for 0, "Conventional" for 1.
    void ShowCutDirection(int direction);
    // A cut direction chosen: into the record's field, shown, and the
    // controls enabled again.
    void ChooseCutDirection(int& field, int direction);
    // The fields of the form's tables (FormFields) into their controls:
    // lengths by ShowLength beside their units captions, option buttons
    // checked by the value, check boxes, texts and angles as they are.
    void ShowFields();
    // The fields back from their controls; option buttons of which none is
    // checked leave the value as it was.
    void ReadFields();
    // The fields kept in the form's section: Kept ones loaded (lengths in
    // the job's units), ResetOnLoad ones set to their default.
    void LoadLastFields(const char* section);
    // The fields kept in the form's section, lengths in millimetres.
    void SaveLastFields(const char* section);
    // The dialog's start for a form whose new toolpath begins at the last
    // values: those (for a new toolpath only), the records shown, the
    // controls enabled.
    void StartDialog(bool newToolpath, std::initializer_list<ControlId> unitControls);
    // The number typed into an edit box (0 for none).
    double ControlNumber(ControlId id) const;
    // A length shown in an edit box in the job's units. The box shows it
    // rounded; the value itself is kept at full precision for ControlLength.
    void ShowLength(ControlId id, double length);
    // The length of an edit box: the value ShowLength put there while the
    // box still shows that text, else the number typed. A length that only
    // passes through a form is never rounded to its text.
    double ControlLength(ControlId id) const;

    // The end of a Calculate once the builder has answered: without a
    // toolpath, Cancelled or BuildFailed (and with showMessages "No
    // toolpath generated" after a failure) and null; else the toolpath is
    // registered (added for a nil editedId, else in place of that
    // toolpath) and Built. Null, BuildFailed, when it cannot be registered.
    static mcToolpath* RegisterBuilt(std::unique_ptr<mcToolpath> built, bool cancelled, bool showMessages,
                                     const GUID& editedId, kxDrawingDocument* document, uiCalculation& result);

    std::unique_ptr<mcTool> m_tool;
    utFormControls m_controls;
    // What ShowLength put into each edit box: its text and the full value.
    std::map<int, std::pair<std::string, double>> m_shownLengths;

private:
    // The records into the controls.
    virtual void loadControls() = 0;
    void chooseTool(bool edit);
};

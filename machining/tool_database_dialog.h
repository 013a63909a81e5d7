#pragma once
// The tool database form's logic: the list of the database's tools (or one
// tool alone, "Edit Tool"), the shown tool's values as the controls hold
// them, the layout by tool type, the default name, the stepover and
// percentage pairs, the up-down rules, the rate conversion, and what New,
// Copy, Delete, reorder, Apply and OK do to the list and the file. The
// widget (ui/tool_database_dialog_widget.h) mirrors Controls() and passes every
// user action back here; tests drive it without widgets.
//
// Edits hold their text in Controls() (the logic reads the numbers back as
// the edit box helpers do); combo choices and the list are kept apart.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/contour_data.h"
#include "core/form_controls.h"
#include "machining/tool.h"
#include "machining/tool_chooser.h"
#include "machining/tool_database.h"

class vdContour;

// Control ids of the form that other forms' tables name already (one name
// per id across the program): the list, the angle edit and the stepover label.
inline constexpr int kToolDbListControl = 1133;
inline constexpr int kToolDbAngleControl = 1005;
inline constexpr int kToolDbStepoverLabel = 1063;

class mcToolDatabaseDialog {
public:
    // What the form asks of the application.
    struct Hooks {
        // Shift and Ctrl both held (locks an applied tool; Copy deletes).
        std::function<bool()> shiftAndCtrlHeld;
        // The vectors of the drawing's selected objects, one per object (a
        // form tool's profile is drawn there).
        std::function<std::vector<std::unique_ptr<vdContour>>()> selectedContours;
    };

    struct TypeEntry {
        std::string text;
        int32_t type;
    };

    // Database mode loads the file at databasePath (empty: the machine
    // list's); single-tool mode edits a clone of choice.toolToEdit.
    mcToolDatabaseDialog(const mcToolChoice& choice, Hooks hooks = {},
                              std::filesystem::path databasePath = {});
    ~mcToolDatabaseDialog();
    mcToolDatabaseDialog(const mcToolDatabaseDialog&) = delete;
    mcToolDatabaseDialog& operator=(const mcToolDatabaseDialog&) = delete;

    // --- what the widget shows ---
    const utFormControls& Controls() const { return m_controls; }
    const std::string& Caption() const { return m_caption; }
    bool IsSingleToolMode() const { return m_single != nullptr; }
    bool IsEditingDisabled() const { return m_editingDisabled; }
    // The type combo's entries and the chosen one (-1: none).
    const std::vector<TypeEntry>& TypeEntries() const { return m_typeEntries; }
    int TypeIndex() const;
    int32_t ShownType() const { return m_type; }
    // The list: each tool's name and type code.
    std::vector<TypeEntry> ListEntries() const;
    int Selection() const { return m_selection; }
    bool UnitsMm() const { return m_unitsMm; }
    int RateUnits() const { return m_data.rateUnits; }
    // The read-only state of the value controls (a locked tool, no editing).
    bool ValuesReadOnly() const { return m_readOnly; }
    bool IsModified() const { return m_modified; }
    // The profile the form-tool picture draws, or null.
    const veContourData* FormToolProfile() const { return m_formProfile.get(); }
    const mcToolDatabase& Database() const { return m_database; }
    const std::filesystem::path& DatabasePath() const { return m_path; }

    // --- the user's actions ---
    // The list asks to show another tool: the unapplied-changes question
    // first; false keeps the shown tool.
    bool SelectTool(int index);
    void OnNew();
    void OnCopy();
    void OnDelete();
    void OnMove(bool up);
    void OnTypeChosen(int comboIndex);
    void OnUnitsChosen(bool mm);
    void OnRateUnitsChosen(int rateUnits);
    // An edit's new text (the id of the edit).
    void OnEdited(int id, const std::string& text);
    // An up-down's arrow (the id of the up-down).
    void OnSpin(int id, bool up);
    bool OnApply() { return ApplyTool(false); }
    // True when the form closes with OK.
    bool OnOk();

    // A clone in its own units of the selected list tool, or of the single
    // tool when nothing is selected; null when neither exists.
    std::unique_ptr<mcTool> CopySelectedTool() const;

    // The copy name of a name among the list's: "base (n)".
    std::string MakeCopyName(const std::string& name) const;
    // Reads the controls, validates and stores the tool; false after a message.
    bool ApplyTool(bool checkAllowed);
    // The form-tool profile of the drawing's selection, or null.
    std::unique_ptr<vdContour> ProfileFromSelection() const;

private:
    void FillTypeEntries(const std::vector<int32_t>& allowed);
    void ShowTool(const mcTool& tool);
    void ShowValues();
    void ApplyLayout();
    void HideEverything();
    void UpdateButtons();
    void SetReadOnly(bool readOnly);
    void ReadControls();
    bool ValidateForm(bool checkAllowed, std::string& messages);
    std::unique_ptr<mcTool> CreateToolFromForm() const;
    void RefreshDefaultName();
    void LoadTypeDefaults();
    void StoreTypeDefaults() const;
    void StartNewTool();
    double Width() const;
    void SetLengthFromPercent(int lengthId, int percentId);
    void SetPercentFromLength(int lengthId, int percentId, double stored);
    void StepPercent(int lengthId, int percentId, bool up, bool limited);
    void StepAngle(bool up);
    void SetText(int id, const std::string& text) { m_controls.Edit(id).text = text; }
    std::string Text(int id) const { return m_controls.Control(id).text; }
    double Number(int id) const;
    std::string FormatLength(double value) const;
    const mcTool* EditedTool() const;
    bool Shift() const { return m_hooks.shiftAndCtrlHeld && m_hooks.shiftAndCtrlHeld(); }

    Hooks m_hooks;
    mcToolDatabase m_database;
    std::filesystem::path m_path;
    std::unique_ptr<mcTool> m_single;
    std::vector<int32_t> m_allowed;
    std::vector<TypeEntry> m_typeEntries;
    std::string m_invalidTypeText;
    bool m_geometryEditable = true;
    bool m_editingDisabled = false;
    int m_selection = -1;
    int32_t m_type = -1;
    mcToolData m_data;
    double m_angle = 90.0;
    double m_tipOrFlat = 0.0;
    double m_lineWidth = 0.1;
    std::string m_lastDefaultName;
    bool m_modified = false;
    bool m_readOnly = false;
    bool m_unitsMm = true;
    bool m_showing = false;  // controls being filled: edits mark nothing
    std::string m_caption;
    std::unique_ptr<veContourData> m_formProfile;
    utFormControls m_controls;
};

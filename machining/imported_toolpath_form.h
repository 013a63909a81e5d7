#pragma once
// The imported toolpath form's logic (dialog 345, "Imported Toolpath"). It
// edits a toolpath whose moves this program did not make (any toolpath, when
// Shift and Ctrl are held at Edit Toolpath): only the start depth, the tool
// and its feed rates, the name and the position data change. Apply moves
// every cut up or down by the change of start depth, leaving the moves at
// safe Z, and gives the toolpath the job's safe Z and home.
//
// Depths are held in the application's units. The form has no Calculate;
// recalculating an imported toolpath is refused by the toolpath manager.

#include <string>
#include <vector>

#include "core/form_controls.h"
#include "machining/toolpath_form_hooks.h"
#include "machining/tool.h"
#include "machining/toolpath_pos_data.h"
#include "platform/guid.h"
#include "platform/resource_id.h"

class mcToolpath;

class uiImportedToolpathForm {
public:
    static constexpr const char* kClassName = "uiImportedToolpathForm";
    // What Apply writes as "ToolpathType".
    static constexpr const char* kToolpathType = "ImportedToolpath";
    // Start-depth changes this small move nothing (millimetres, inches).
    static constexpr double kMinShiftMm = 0.001;
    static constexpr double kMinShiftInches = 0.0001;
    // Position data this close counts as the job's (millimetres, inches).
    static constexpr double kSamePositionMm = 0.001;
    static constexpr double kSamePositionInches = 0.00004;
    // Tool types offered by "Edit ...", in order.
    static const std::vector<mcToolType>& ToolTypes();

    // No toolpath yet: nil GUID, zero depths, no tool; the job's position
    // data, which the toolpath's stands for until one is loaded.
    explicit uiImportedToolpathForm(mcToolpathFormHooks hooks = {});
    uiImportedToolpathForm(const uiImportedToolpathForm&) = delete;
    uiImportedToolpathForm& operator=(const uiImportedToolpathForm&) = delete;

    // --- Values --------------------------------------------------------------------------
    std::string name;
    GUID toolpathId;  // nil until loaded
    double startDepth = 0.0;
    double loadedStartDepth = 0.0;
    double cutDepth = 0.0;  // below the start depth
    bool toolChanged = false;
    bool startDepthEdited = false;
    bool nameEdited = false;
    bool positionDiffers = false;
    mcToolpathPosData toolpathPosData;  // shown in the captions
    mcToolpathPosData jobPosData;       // what Apply gives the toolpath
    const mcTool* GetTool() const { return m_tool.get(); }

    // --- Loading ---------------------------------------------------------------------------
    // The toolpath's name (trimmed), GUID, a copy of its tool, its depths and
    // position data; its vectors become the design's selection. False for
    // null, for a toolpath keeping vectors while no design is open, and for
    // one without a tool.
    bool LoadToolpath(mcToolpath* toolpath);
    // "StartDepth" (default: the value held) and the cut depth from the
    // lowest point below the material surface, in the application's units.
    void ReadToolpathValues(mcToolpath& toolpath);
    // "EditingDialog", "ToolpathType" (the text given), "StartDepth", "InMM".
    void WriteToolpathParameters(const std::string& type, mcToolpath& toolpath) const;

    // --- The controls ------------------------------------------------------------------------
    // Without a toolpath: the plain message and false. Otherwise the values
    // into the controls, the unit captions, UpdateControls, true.
    bool OnInitDialog();
    const utFormControls& Controls() const { return m_controls; }
    // The start-depth and name edits mark themselves edited on every change.
    void OnEditChanged(ControlId id, const std::string& text);
    // Depths as absolute values, and the name.
    void ReadControls();
    // The tool caption and "Edit ...", and Apply while something changed;
    // true when a tool is held.
    bool UpdateControls();
    // "Edit ...": the tool alone, or the whole database (selection mode)
    // while Shift and Ctrl are held at the click.
    void OnEditTool(bool shiftAndCtrlHeld);
    // True when the toolpath was changed (the Preview form then replaces the
    // form); false when nothing was applied.
    bool OnApply();
    // "Cancel": closes the form.
    void OnCancel();

private:
    void loadControls();

    mcToolpathFormHooks m_hooks;
    std::unique_ptr<mcTool> m_tool;
    utFormControls m_controls;
};

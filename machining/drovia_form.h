#pragma once
// The V-bit carving form's logic (dialog 250, "Drovia / Engraving
// Toolpath"). It holds a V-bit carving job's settings: the start depth, an
// optional flat bottom at a flat depth, the carving tool and an optional
// flat area clearance tool, whose toolpath is the carving toolpath's
// companion named with " [Pocket]". It calculates nothing: V-bit carving
// toolpaths come from design files, and the form shows and stores their
// settings. Its controls show the values it holds.
//
// Lengths are held in the application's units.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/form_controls.h"
#include "machining/toolpath_form_hooks.h"
#include "machining/tool.h"
#include "machining/toolpath_parameters.h"
#include "machining/toolpath_pos_data.h"
#include "platform/resource_id.h"

class mcToolpath;
class utParameterObject;

class uiDroviaForm {
public:
    static constexpr const char* kClassName = "uiDroviaForm";
    static constexpr const char* kSection = "uiDroviaForm";
    static constexpr const char* kDefaultToolFile = "Drovia.default";
    // "ToolpathType" of the carving toolpath and of its companion.
    static constexpr const char* kCarvingType = "DroviaToolpath";
    static constexpr const char* kAreaClearType = "AreaClearToolpath";
    // "Select ..." and "Edit ..." of the carving tool and of the flat tool.
    static const std::vector<mcToolType>& CarvingToolTypes();
    static const std::vector<mcToolType>& FlatToolTypes();

    // The record's defaults, the job's position data, no tools, the next
    // free "Drovia %d" name.
    explicit uiDroviaForm(mcToolpathFormHooks hooks = {});
    uiDroviaForm(const uiDroviaForm&) = delete;
    uiDroviaForm& operator=(const uiDroviaForm&) = delete;

    mcDroviaParameterData record;
    mcToolpathPosData posData;
    const mcTool* GetCarvingTool() const { return m_carvingTool.get(); }
    const mcTool* GetFlatTool() const { return m_flatTool.get(); }

    // --- Loading -------------------------------------------------------------------------------
    // The section's three keys, the position data from "Material"; with
    // readTools, the two tools of the default-tool archive at toolArchive.
    void LoadLastValues(bool readTools, const std::filesystem::path& toolArchive = {});
    // False for none; else the last values without the tools, then
    // ReadToolpathParameters into this form.
    bool LoadToolpath(mcToolpath* toolpath);
    // The carving job the toolpath belongs to: its name without the
    // companion's ending, its vectors selected, both GUIDs, a copy of each
    // member's tool and the record. False for null, for a toolpath in no
    // group or in a group of neither one nor two toolpaths, for a member of
    // another type or without a tool, and for vectors without a design.
    static bool ReadToolpathParameters(mcToolpath* toolpath, mcDroviaParameterData& record,
                                       std::unique_ptr<mcTool>& carvingTool, std::unique_ptr<mcTool>& flatTool,
                                       const mcToolpathFormHooks& hooks);
    // The keyed entries when "_kxpdVersion" is there, else the plain keys
    // with the record's values as defaults, converted by "InMM".
    static void ReadPlainParameters(utParameterObject& parameters, mcDroviaParameterData& record);
    // The name trimmed, without a final " [Pocket]" (or, when the name holds
    // no "[Pocket]", a final "(Pocket)"), trimmed again.
    static std::string CarvingName(const std::string& toolpathName);
    // Both tools of a default-tool archive (version 1: int32 version, int32
    // count, the carving tool, the flat tool); a missing file or another
    // version leaves both null; a broken one shows the loading error.
    static void ReadDefaultTools(const std::filesystem::path& path, std::unique_ptr<mcTool>& carvingTool,
                                 std::unique_ptr<mcTool>& flatTool);

    // --- The controls ------------------------------------------------------------------------
    // The values into the controls, the unit captions, UpdateControls.
    void ShowValues();
    const utFormControls& Controls() const { return m_controls; }
    // The start depth, flat depth and name edits as typed.
    void OnEditChanged(ControlId id, const std::string& text);
    // Pictures, enabling and tool captions; true when the carving tool is
    // chosen and, with flat bottom and area clearance both on, the flat tool.
    bool UpdateControls();
    void OnFlatDepth();
    void OnUseAreaClearTool();
    void OnSelectCarvingTool();
    void OnEditCarvingTool();
    void OnSelectFlatTool();
    void OnEditFlatTool();
    // "Calculate" has no action: this form calculates nothing.
    void OnCalculate() {}
    void OnClose();

private:
    void showFlatDepth();

    mcToolpathFormHooks m_hooks;
    std::unique_ptr<mcTool> m_carvingTool;
    std::unique_ptr<mcTool> m_flatTool;
    utFormControls m_controls;
};

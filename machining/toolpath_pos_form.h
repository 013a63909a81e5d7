#pragma once
// The logic of the "Material Setup" form of the toolpath panel (dialog 205):
// where Z zero lies (material surface or machine bed), the material
// thickness, the rapid clearance gap and the home position. OK writes them
// to the job's block and to the job's position data, which every toolpath
// form starts from; Cancel changes nothing.
//
// A toolpath command issued while the job's block has no box shows this
// form holding the command (PendingCommand); OK posts it again once the
// values are stored. So that the command then opens its form instead of
// this one again, OK first gives a box-less block one: over the drawing's
// extents, or the new-file block for an empty drawing, with the thickness
// and Z zero entered here.
//
// The widget (ui/toolpath_pos_form_widget.h) mirrors Controls() and passes the
// user's actions here; what the form does to the window and the design goes
// through ToolpathPosFormHost.

#include <string>

#include "core/box2.h"
#include "core/form_controls.h"
#include "generated/control_ids.h"
#include "machining/job_position.h"
#include "platform/resource_id.h"

// The values as shown, read back from the controls; OK compares the
// record taken at opening with the one taken at OK.
struct MaterialSetupValues {
    bool valid = false;
    bool zZeroOnSurface = false;
    double thickness = 0.0;
    // The gap as an absolute Z through the job block's current Z zero.
    double safeZ = 0.0;
    double homeX = 0.0;
    double homeY = 0.0;
    double homeZ = 0.0;
};

// What the form does outside itself.
class ToolpathPosFormHost {
public:
    virtual ~ToolpathPosFormHost() = default;
    // A design is open and active.
    virtual bool HasActiveDesign() = 0;
    // The open design's drawing extents (empty without objects or design).
    virtual geBox2 DrawingExtents() = 0;
    virtual void RepaintDrawingPanel() = 0;
    // The program's simulation block.
    virtual bool HasSimulationBlock() = 0;
    virtual void DeleteSimulationBlock() = 0;
    virtual void RebuildSimulationBlock() = 0;
    // Runs the command once the current handler has returned.
    virtual void PostCommand(int id) = 0;
    // Closes the form shown in the toolpath panel (deleted later).
    virtual void CloseForm() = 0;
    virtual void SetDesignModified() = 0;
    // With toolpaths: message 237 when they must be recalculated, else the
    // warning for toolpaths cutting below the block.
    virtual void CheckMaterialDepths(bool recalculate) = 0;
};

class ToolpathPosForm : public mcJobPosition {
public:
    // Where the block's box comes from for an empty drawing.
    static constexpr const char* kNewFileSection = "NewFileMaterialBlock";
    // Controls of dialog 205 that the other forms' tables name.
    static constexpr ControlId kOk = IDC_OK;
    static constexpr ControlId kCancel = IDC_FORM_CLOSE;

    // The job's block through mcJobMaterialBlock(); the host outlives the form.
    explicit ToolpathPosForm(ToolpathPosFormHost& host);
    virtual ~ToolpathPosForm() = default;
    ToolpathPosForm(const ToolpathPosForm&) = delete;
    ToolpathPosForm& operator=(const ToolpathPosForm&) = delete;

    // The command posted again after OK (0: none).
    int PendingCommand = 0;

    // The form is shown: values from the block and the "Material" section
    // into the controls, and the opening record taken from them.
    void OnInitDialog();

    // User actions; edits carry the text as typed.
    void OnEditChange(ControlId id, const std::string& text);
    // 0: Z zero on the material surface, 1: on the machine bed.
    void OnZZeroChoice(int choice);
    // OK: false when a value is refused and the form stays open.
    bool OnAccept();
    void OnCancel();

    // Reads the controls and fills the record.
    MaterialSetupValues GetFormValues();

    const utFormControls& Controls() const { return m_controls; }
    int ZZeroChoice() const { return m_zZeroChoice; }
    double Thickness() const { return m_thickness; }
    const mcToolpathPosData& WorkingData() const { return m_working; }
    // The picture shown for the Z zero choice (control 208 or 209).
    int ZZeroPicture() const;
    // OK or Cancel went through.
    bool IsClosed() const { return m_closed; }

protected:
    // The widget redraws the pictures and the form.
    virtual void RepaintForm() {}

private:
    void takeFromBlock();
    void readForm();
    void writeForm();
    // Gives a box-less job block one for a held command.
    void giveBlockABox();

    ToolpathPosFormHost& m_host;
    utFormControls m_controls;
    int m_zZeroChoice = 0;
    double m_thickness = 0.0;
    mcToolpathPosData m_working;
    MaterialSetupValues m_opening;
    bool m_closed = false;
};

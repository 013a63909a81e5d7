#pragma once
// The logic of the job material form ("Material Setup", dialog 208): the
// size, thickness, Z zero, XY origin with its offset, the units and the
// centring of the drawing in the material. What is typed reaches the job's
// block live (a short delay after the last keystroke) and moves the drawing
// with the block; OK keeps it, Cancel puts block, drawing place and drawing
// scale back as they were when the form opened.
//
// Three callers show it: File New (new-file mode, in the start-up panel),
// Material Size and the opening of a drawing or design without material.
// The widget (ui/sheet_form_widget.h) mirrors Controls(), runs the one timer the
// logic asks for and passes the user's actions here; everything the form
// does to the design and the window goes through SheetFormHost.

#include <cstdint>

#include "core/box2.h"
#include "core/form_controls.h"
#include "generated/control_ids.h"
#include "machining/material_block.h"

class geMatrix3;

// What the form reads from its controls, compared at OK with what it read
// when it opened.
struct MaterialSizeValues {
    bool valid = false;
    double width = 0.0;
    double height = 0.0;
    bool zZeroOnSurface = false;
    double thickness = 0.0;
    int32_t xyOrigin = 0;
    bool offsetUsed = false;
    double offsetX = 0.0;
    double offsetY = 0.0;
    bool centreVectors = false;
    bool millimetres = false;
    // Kept for the record's shape; the form always sets both to 0.
    int32_t furtherInt = 0;
    double furtherDouble = 0.0;

    // True when the size, XY origin, offset (when used on both sides),
    // centring, units or the further values differ. Thickness and Z zero are
    // not compared; doubles are compared exactly (both sides are read from
    // the same controls).
    bool Differs(const MaterialSizeValues& other) const;
};

// How a caller opens the form.
struct SheetFormOptions {
    // A new design's form in the start-up panel: OK stores the block as the
    // new-file defaults, Cancel closes the new design.
    bool newFileMode = false;
    // Posted once OK has closed the form (not in new-file mode); 0: none.
    int pendingCommand = 0;
    bool canCancel = true;
    bool unitsChangeable = true;
    // A unit switch converts the block's numbers and scales the drawing.
    bool convertsDrawing = false;
    // "Center vectors in material" is offered.
    bool canCentre = false;
};

// What the form does to the open design and the window.
class SheetFormHost {
public:
    virtual ~SheetFormHost() = default;
    // A design is open and active.
    virtual bool HasActiveDesign() = 0;
    virtual void ClearSelection() = 0;
    // Every object of every layer.
    virtual geBox2 DrawingExtents() = 0;
    // Applies the transform to every object of every layer, recording no
    // undo state, and redraws the first view.
    virtual void TransformDrawing(const geMatrix3& matrix) = 0;
    virtual void ZoomToMaterial(double margin) = 0;
    virtual void SetDesignModified(bool modified) = 0;
    // The program's simulation block.
    virtual bool HasSimulationBlock() = 0;
    virtual void DeleteSimulationBlock() = 0;
    virtual void RebuildSimulationBlock() = 0;
    // Selects every object on visible, unlocked layers (text, groups and
    // toolpath outlines included), centres them in the job's material in X
    // and Y and clears the selection. True when they moved.
    virtual bool CentreDrawingInMaterial() = 0;
    // The design's undo and redo steps all go.
    virtual void ClearUndoHistory() = 0;
    // With toolpaths: message 237 when they must be recalculated, else the
    // warning for toolpaths cutting below the block.
    virtual void CheckMaterialDepths(bool recalculate) = 0;
    virtual void PostCommand(int id) = 0;
    virtual void UpdateSelectionPane() = 0;
    // Destroys this form in its panel (the start-up panel in new-file mode,
    // else the drawing panel, whose command groups come back). The form is
    // deleted later, once its handler has returned.
    virtual void DestroyForm(bool newFileMode) = 0;
    virtual void SetNoDocumentLayout(bool noDocument) = 0;
    // The drawing pane with its command groups.
    virtual void CloseDrawingForm() = 0;
    // The keyboard focus goes to the active design's first view.
    virtual void FocusFirstView() = 0;
};

class SheetForm {
public:
    // Control ids of dialog 208 the form and its tests reach by role.
    static constexpr int kOkId = IDC_OK.value;
    static constexpr int kCancelId = IDC_FORM_CLOSE.value;
    static constexpr int kWidthUnitsId = IDC_SHEET_WIDTH_UNITS.value;
    static constexpr int kUnitsCaptionId = IDC_SHEET_UNITS_CAPTION.value;
    static constexpr int kMillimetresId = IDC_SHEET_MILLIMETRES.value;
    static constexpr int kThicknessUnitsId = IDC_SHEET_THICKNESS_UNITS.value;
    static constexpr int kWidthLabelId = IDC_SHEET_WIDTH_LABEL.value;
    static constexpr int kHeightLabelId = IDC_SHEET_HEIGHT_LABEL.value;
    static constexpr int kOriginCaptionId = IDC_SHEET_ORIGIN_CAPTION.value;
    // The XY origin radios in the order of the block's XY modes 0 to 4:
    // bottom left, bottom right, top right, top left, centre.
    static constexpr int kOriginIds[5] = {IDC_SHEET_ORIGIN_BOTTOM_LEFT.value, IDC_SHEET_ORIGIN_BOTTOM_RIGHT.value,
                                          IDC_SHEET_ORIGIN_TOP_RIGHT.value, IDC_SHEET_ORIGIN_TOP_LEFT.value,
                                          IDC_SHEET_ORIGIN_CENTRE.value};
    // The one timer of the form and its three delays.
    static constexpr int kTimerId = 1234321;
    static constexpr int kOpeningDelayMs = 1000;
    static constexpr int kEditDelayMs = 500;
    static constexpr int kUnitSwitchDelayMs = 100;
    // The profile section OK fills in new-file mode.
    static constexpr const char* kNewFileSection = "NewFileMaterialBlock";

    // True from the construction of a form to its destruction; drawing
    // edits are refused meanwhile.
    static inline bool IsOpen = false;

    // target is the job's block, changed live; host outlives the form.
    SheetForm(mcMaterialBlock& target, const SheetFormOptions& options, SheetFormHost& host);
    virtual ~SheetForm();
    SheetForm(const SheetForm&) = delete;
    SheetForm& operator=(const SheetForm&) = delete;

    // The form is shown: controls written, the opening delay started and
    // the opening values and drawing extents taken.
    void OnInitDialog();

    // User actions. Edits carry the text as typed.
    void OnEditChange(int id, const std::string& text);
    void OnTimer();
    void OnOriginChoice(int id);
    void OnCentreVectors(bool checked);
    void OnUseOffset(bool checked);
    void OnZZeroChoice(int id);
    void OnInches();
    void OnMillimetres();
    // OK: false when the values are refused (the form stays open).
    bool OnAccept();
    void OnCancelForm();

    // Reads the controls into the working block and the record.
    MaterialSizeValues GetFormValues();

    const utFormControls& Controls() const { return m_controls; }
    const SheetFormOptions& Options() const { return m_options; }
    const mcMaterialBlock& WorkingBlock() const { return m_working; }
    // The delay the running timer was started with; 0 when none runs.
    int TimerDelay() const { return m_timerDelay; }
    // The form is closed (OK or Cancel went through).
    bool IsClosed() const { return m_closed; }
    // The Z zero picture shown (its control id), 0 for none: the top face
    // for Z zero on the surface, the bottom for the bed, none for a block
    // whose Z zero lies in its middle.
    int ZZeroPicture() const { return m_picture; }

protected:
    // The widget's timer (one at a time; starting replaces a running one).
    virtual void StartTimer(int delayMs) { (void)delayMs; }
    virtual void KillTimer() {}
    // The first tick after opening puts the focus in the width edit.
    virtual void FocusWidthEdit() {}
    // The whole form repaints (pictures follow the Z zero choice).
    virtual void RepaintForm() {}

private:
    void startTimer(int delayMs);
    void killTimer();
    // DoDataExchange: reading sets the working block from the controls,
    // writing sets the controls from it.
    void readForm();
    void writeForm();
    void updateControls();
    void updateUnitLabels();
    void updatePictures();
    void applyValues();
    void moveDrawing(bool keepPlace);
    void scaleDrawingForUnits(bool toMillimetres);
    void switchUnits(bool toMillimetres);
    double editValue(int id) const;
    void setEditValue(int id, double value);
    bool checked(int id) const { return m_controls.Control(id).checked; }
    void setRadio(const int* ids, int count, int chosen);
    int xyOriginChoice() const;

    mcMaterialBlock& m_target;
    mcMaterialBlock m_saved;
    mcMaterialBlock m_working;
    SheetFormOptions m_options;
    SheetFormHost& m_host;
    utFormControls m_controls;
    MaterialSizeValues m_opening;
    geBox2 m_openingExtents;
    int m_timerDelay = 0;
    int m_picture = 0;
    bool m_firstTick = true;
    bool m_updating = false;
    // The form moved or scaled the drawing (no undo state recorded).
    bool m_drawingChanged = false;
    bool m_closed = false;
};

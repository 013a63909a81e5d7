#pragma once
// The logic of the "Preview" form of the toolpath panel (dialog 185): it
// previews the current or every toolpath into the simulation block, resets
// the block, deletes the waste around parts cut free and saves an image of
// the 3D view; it also sets how the block looks (a texture or the inlay
// colour, the fill) and whether the simulation animates and draws its tool.
// Its statics own the one simulation block and the preview settings
// (view3d/preview_settings.h), kept in the profile's "Shading" section. The
// widget (ui/simulation_form_widget.h) mirrors the control states and passes the
// user's actions here.

#include <cstdint>
#include <string>

#include "core/colour_picker.h"
#include "core/form_controls.h"
#include "generated/control_ids.h"

class mcToolpathManager;
class z3kGraphicsViewCore;
struct z3kPreviewSettings;

// What the form needs of the application.
class CSimulationFormHost {
public:
    virtual ~CSimulationFormHost() = default;
    // The 3D view, or null when it does not exist.
    virtual z3kGraphicsViewCore* Find3dView() = 0;
    // Shows the 3D view, making it when needed; null when it cannot be made.
    virtual z3kGraphicsViewCore* ShowOrCreate3dView() = 0;
    virtual bool Is3dViewActive() = 0;
    // Builds the simulation block for the active design.
    virtual void SimulateActiveDoc() = 0;
    virtual void SetActiveDocModified() = 0;
    // The toolpaths previewed.
    virtual mcToolpathManager& ToolpathManager() = 0;
    // Closes the form shown in the toolpath panel.
    virtual void DestroyCurrentForm() = 0;
};

class CSimulationForm {
public:
    static constexpr char kSection[] = "Shading";
    // Dialog 185 gives these ids, which other dialogs' tables name, to its
    // Reset Preview, Delete Waste Material and Close buttons.
    static constexpr int kResetPreviewId = IDC_TOOLPATH_MOVE_DOWN.value;
    static constexpr int kDeleteWasteId = IDC_TOOLPATH_LIST_SPARE.value;
    static constexpr int kCloseId = IDC_FORM_CLOSE.value;
    // The user colours the inlay colour's picker offers: red 150, green 150
    // and blue 150 (Windows colour values).
    static constexpr uint32_t kCustomColours[3] = {0x000096, 0x009600, 0x960000};

    // Loads the settings; the destructor saves them.
    explicit CSimulationForm(CSimulationFormHost& host);
    virtual ~CSimulationForm();
    CSimulationForm(const CSimulationForm&) = delete;
    CSimulationForm& operator=(const CSimulationForm&) = delete;

    // The five options of "Shading" (material index, inlay colour, use fill,
    // animate, draw tool), read with the values held as defaults. The design
    // file reads and writes them through the same calls, on the program's
    // settings or on those a caller holds.
    static void LoadSettings();
    static void SaveSettings();
    static void LoadSettings(z3kPreviewSettings& settings);
    static void SaveSettings(const z3kPreviewSettings& settings);
    // Builds the material list from the install folder's "Textures" tree
    // when it is empty, then reads the material index and the quality. True.
    static bool LoadTextureList(const std::string& installFolder);
    // A new simulation block of columns x rows cells over width x height at
    // the origin, full to the job material's top, shown in the 3D view;
    // false (with a message, and no block left) when its cells cannot be had.
    static bool CreateSimulation(int columns, int rows, double width, double height, double originX,
                                 double originY, double originZ);
    static void DeleteSimulationRelief();
    // Stores the quality (0 to 2) and writes it.
    static void SetSimulationQuality(int quality);
    // The job material's top and thickness, which the block is cut from.
    static void MaterialTopAndThickness(float& top, float& thickness);

    // The form is shown: controls, the block and the 3D view.
    void OnInitDialog();
    // The material list's choice (the widget then shows Controls' selection).
    void OnMaterialChoice(int index);
    void OnUseFill(bool checked);
    // The picker's choice, a Windows colour value.
    void OnInlayColour(uint32_t colour);
    void OnAnimateOption(bool animate, bool drawTool);
    void OnPreviewToolpath();
    void OnPreviewAllToolpaths();
    void OnDeleteWasteMaterial();
    void ResetPreview();
    void OnSavePreviewImage();
    void OnClose();

    const utFormControls& Controls() const { return m_controls; }
    // The entry the material list shows selected.
    int SelectedMaterial() const;
    uint32_t InlayColour() const;
    // The inlay colour's picker: it shows the inlay colour, its default is
    // the system's window-text colour (which the widget knows) and its user
    // colours are exactly the three of kCustomColours.
    utColourPicker InlayColourPicker(uint32_t windowTextColour) const;

protected:
    // The widget repaints itself and mirrors the states; the base keeps nothing.
    virtual void RepaintForm() {}

private:
    void Preview(bool all);
    void UpdateControls();
    void RepaintView();
    void RepaintBlock();

    CSimulationFormHost& m_host;
    utFormControls m_controls;
};

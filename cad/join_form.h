#pragma once
// The logic of the "Join Vectors" form (dialog 249): how many closed and
// open vectors are selected and how many the contour rejoiner would leave,
// and Join, which replaces every selected open vector by the rejoiner's
// result on the active layer under one "Join Vectors" step. Groups and text
// are never joined: they leave the selection as soon as the form looks at
// it. The tolerance is shown in the application's units and stored in
// millimetres ("JoinVectors"/"ToleranceInMM").

#include <memory>
#include <string>

#include "cad/drawing_form_base.h"
#include "cad/selection_list.h"
#include "cad/view_seams.h"

class vdContourGroup;

class JoinForm : public kxDrawingFormBase, public kxDrawingPanelForm, public kxSelectionMonitor {
public:
    explicit JoinForm(DocumentSource activeDocument);
    ~JoinForm() override;

    bool IsExclusiveForm() const override { return true; }

    bool OnInitDialog();
    // The counts before and after joining; nothing in the drawing changes.
    void UpdatePreview();
    void OnApply();
    void OnClose();
    // Empties the four counts and disables Join.
    void ClearCounts();

    // --- kxSelectionMonitor
    void OnChanged() override;

    double GetTolerance() const { return m_tolerance; }

protected:
    void OnEditChanged(int id) override;
    void OnClicked(int id) override;

private:
    void LoadSettings();
    void SaveSettings() const;
    // False (counts cleared) for a tolerance not above 0.
    bool takeTolerance();

    double m_tolerance = 0.01;
    // The tolerance's text as the form wrote it.
    std::string m_shownTolerance;
    bool m_busy = false;
};

// The contours of the selected objects on visible, unlocked layers, in
// drawing order, each tagged with its object's GUID, at the job's tolerance
// for gathering contours (0.01 mm or 0.0003937007874 inch); null when there
// is none. Shows no message.
std::unique_ptr<vdContourGroup> kxSelectionContourGroup(kxDrawingDocument* document);

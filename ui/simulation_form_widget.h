#pragma once
// CSimulationFormWidget: the "Preview" form of the toolpath panel (dialog 185). Its
// logic is CSimulationForm (view3d/simulation_form.h), which also owns
// the simulation block and the preview settings; this widget builds the
// controls, mirrors the logic's states and passes the user's actions on.
// The inlay colour is chosen through a colour-picker popup
// (ui/colour_picker_popup.h): the window-text colour as its default, red,
// green and blue of 150 as its only user colours, and the full dialog.

#include <cstdint>
#include <functional>
#include <optional>

#include "ui/task_panel_dlg.h"
#include "view3d/simulation_form.h"

class QComboBox;
class QPushButton;

class CSimulationFormWidget : public utTaskPanelDlg, public CSimulationForm {
    Q_OBJECT
public:
    explicit CSimulationFormWidget(CSimulationFormHost& host, QWidget* parent = nullptr);
    ~CSimulationFormWidget() override;

    bool OnInitDialog() override;
    void Refresh() override { Apply(); }

    // Asks for the inlay colour (a Windows colour value) starting from the
    // current one; none when cancelled. The form pops its colour picker up
    // unless a test answers instead.
    std::function<std::optional<uint32_t>(uint32_t current)> chooseColour;

protected:
    bool BuildTemplate(int templateId) override;
    void RepaintForm() override { Apply(); }

private:
    // Mirrors the logic onto the controls.
    void Apply();
    void OnColourButton();
    std::optional<uint32_t> AskColour(uint32_t current);

    QComboBox* m_material = nullptr;
    QPushButton* m_colour = nullptr;
    bool m_applying = false;
};

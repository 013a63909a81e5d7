/*
 * Lays out the drilling form from top to bottom with a shared layout helper, then binds the
 * controls to the logic's states. Actions run the logic first and then apply(), so the form shows
 * what the action changed. The show function builds the widget and passes it to the toolbox.
 */
#include "ui/drill_form_widget.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/form_control_ids.h"
#include "ui/toolbox.h"
#include "ui/toolpath_form_layout.h"

namespace {

// Ids this form shares by number with dialogs named first.
using mcformids::kCalculate;
using mcformids::kClose;
constexpr ControlId kPeckDrilling = IDC_SHOW_2D_PREVIEWS;            // 1000
constexpr ControlId kRetractGap = IDC_PROFILE_TAB_LENGTH;            // 1186
constexpr ControlId kRetractGapUnits = IDC_PROFILE_ALLOWANCE_UNITS;  // 1086

}  // namespace

uiDrillFormWidget::uiDrillFormWidget(std::unique_ptr<uiDrillForm> logic, QWidget* parent)
    : uiToolpathFormWidget(std::move(logic), parent)
{
}

uiDrillFormWidget::~uiDrillFormWidget() = default;

bool uiDrillFormWidget::BuildTemplate(int templateId)
{
    // Another template id is refused before any control is made.
    if (templateId != IDD_DRILL_FORM.value) {
        return false;
    }
    const uiToolpathFormLayout form(this, uiToolpathFormActionsOf(*m_logic, [this] { apply(); }, false));

    form.AddDepths();
    form.AddTool();

    QCheckBox* peck = form.Check("Peck Drilling", kPeckDrilling, true);
    // The logic gets the new check state first; apply() then shows whatever that changes in the
    // other controls.
    connect(peck, &QCheckBox::clicked, this, [this](bool checked) {
        m_logic->OnPeckDrilling(checked);
        apply();
    });
    form.Row({form.Label("Retract Gap", IDC_DRILL_RETRACT_GAP_CAPTION), form.Edit(kRetractGap),
              form.Label("", kRetractGapUnits)});
    form.Row({form.Label("Peck Depth", IDC_DRILL_PECK_DEPTH_CAPTION), form.Label("", IDC_DRILL_PECK_DEPTH)});
    QLabel* note = form.Label("Note: Peck depth is controlled by the 'Pass Depth' for the tool", IDC_DRILL_PECK_NOTE);
    note->setWordWrap(true);
    form.Add(note);

    form.AddPositionAndName();
    form.AddCalculateAndClose();

    // Binding comes after the last control is added, and the tab order after that because it is
    // set through the binding.
    BindControls();
    m_binding->SetTabOrder({IDC_PROFILE_START_DEPTH.value, IDC_PROFILE_CUT_DEPTH.value,
                            IDC_PROFILE_SELECT_TOOL.value, IDC_PROFILE_EDIT_TOOL.value, kPeckDrilling.value,
                            kRetractGap.value, IDC_PROFILE_NAME.value, kCalculate.value, kClose.value});
    return true;
}

bool uiShowDrillForm(BrantolAppToolbox& host, std::unique_ptr<uiDrillForm> logic)
{
    // Checked before the widget is made, so a refusal leaves no form behind; the logic passed in
    // is freed on return.
    if (!host.HasWindow()) {
        return false;
    }
    auto* form = new uiDrillFormWidget(std::move(logic));
    host.CloseForm();
    return host.ShowForm(form, IDD_DRILL_FORM.value, IDS_DRILLING_TOOLPATH, IDD_DRILL_FORM.value) != nullptr;
}

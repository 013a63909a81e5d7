#include "ui/profile_form_widget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "ui/tab_form.h"
#include "ui/toolbox.h"
#include "ui/toolpath_form_layout.h"

namespace {

// Ids this form shares by number with dialogs named first.
constexpr ControlId kUseTabs = IDC_SHOW_2D_PREVIEWS;
constexpr ControlId kAllowanceUnits2 = IDC_TOOLPATH_LIST_ROWS;

}  // namespace

uiProfileMachineFormWidget::uiProfileMachineFormWidget(std::unique_ptr<uiProfileMachineForm> logic, QWidget* parent)
    : utTaskPanelDlg(parent), m_logic(std::move(logic))
{
    if (!m_logic) {
        m_logic = std::make_unique<uiProfileMachineForm>();
    }
    SetExclusive(true);
}

uiProfileMachineFormWidget::~uiProfileMachineFormWidget() = default;

bool uiProfileMachineFormWidget::BuildTemplate(int templateId)
{
    if (templateId != IDD_PROFILE_FORM.value) {
        return false;
    }
    const uiToolpathFormLayout form(this, uiToolpathFormActionsOf(*m_logic, [this] { apply(); }, false));
    auto check = [this, &form](const char* text, ControlId id, void (uiProfileMachineForm::*handler)(bool),
                               bool bold) {
        QCheckBox* box = form.Check(text, id, bold);
        connect(box, &QCheckBox::clicked, this, [this, handler](bool checked) {
            (m_logic.get()->*handler)(checked);
            apply();
        });
        return box;
    };

    form.AddDepths();
    form.AddTool();

    form.Add(form.Bold("Machine Vectors...", IDC_PROFILE_MACHINE_CAPTION));
    const ControlId types[] = {IDC_PROFILE_OUTSIDE, IDC_PROFILE_INSIDE, IDC_PROFILE_ON};
    const char* typeTexts[] = {"Outside", "Inside", "On"};
    auto* typeRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        QRadioButton* radio = form.Radio(typeTexts[i], types[i], true);
        typeRow->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, i] {
            m_logic->OnProfileType(i);
            apply();
        });
    }
    form.Layout()->addLayout(typeRow);
    form.Add(form.Bold("Direction", IDC_PROFILE_DIRECTION_CAPTION));
    QRadioButton* climb = form.Radio("Climb", IDC_PROFILE_CLIMB, false);
    QRadioButton* conventional = form.Radio("Conventional", IDC_PROFILE_CONVENTIONAL, false);
    form.Row({climb, conventional});
    connect(climb, &QRadioButton::clicked, this, [this] {
        m_logic->OnCutDirection(0);
        apply();
    });
    connect(conventional, &QRadioButton::clicked, this, [this] {
        m_logic->OnCutDirection(1);
        apply();
    });
    form.Row({form.Label("Allowance offset", IDC_PROFILE_ALLOWANCE_CAPTION), form.Edit(IDC_PROFILE_ALLOWANCE),
              form.Label("", IDC_PROFILE_ALLOWANCE_UNITS), form.Label("", kAllowanceUnits2)});
    check("Use vector start points (don't optimize)", IDC_PROFILE_KEEP_START_POINTS,
          &uiProfileMachineForm::OnKeepStartPoints, false);

    check(" Ramp Plunge Moves", IDC_PROFILE_RAMP, &uiProfileMachineForm::OnRampPlunges, true);
    form.AddRampDistance(IDC_PROFILE_RAMP_DISTANCE_UNITS);

    check(" Add tabs to toolpath ", kUseTabs, &uiProfileMachineForm::OnUseTabs, true);
    form.Row({form.Label("Length", IDC_PROFILE_TAB_LENGTH_CAPTION), form.Edit(IDC_PROFILE_TAB_LENGTH),
              form.Label("", IDC_PROFILE_TAB_LENGTH_UNITS)});
    form.Row({form.Label("Thickness", IDC_PROFILE_TAB_THICKNESS_CAPTION), form.Edit(IDC_PROFILE_TAB_THICKNESS),
              form.Label("", IDC_PROFILE_TAB_THICKNESS_UNITS)});
    auto* editTabs = uiNamed(new QPushButton(QStringLiteral("Edit Tabs ...."), this), IDC_PROFILE_EDIT_TABS.value);
    form.Add(editTabs);
    connect(editTabs, &QPushButton::clicked, this, [this] {
        // The holding-tab form takes this form's state and its place.
        std::unique_ptr<uiToolpathDialogData> handOver = m_logic->OnEditTabs();
        const auto& show = uiTabForms().showTabForm;
        if (handOver && show) {
            show(std::move(handOver));
            return;
        }
        if (handOver && handOver->HasTool()) {
            m_logic->SetTool(handOver->TakeTool());
        }
        apply();
    });

    form.AddPositionAndName();
    form.AddCalculateAndClose();

    m_binding = std::make_unique<uiFormBinding>(this, &m_logic->Controls());
    return true;
}

bool uiProfileMachineFormWidget::OnInitDialog()
{
    utTaskPanelDlg::OnInitDialog();
    m_logic->OnInitDialog();
    apply();
    return true;
}

bool uiProfileMachineFormWidget::UpdateControls()
{
    const bool hasTool = m_logic->UpdateControls();
    apply();
    return hasTool;
}

void uiProfileMachineFormWidget::apply()
{
    if (!m_binding) {
        return;
    }
    m_binding->Apply();
}

bool uiShowProfileForm(BrantolAppToolbox& host, std::unique_ptr<uiProfileMachineForm> logic)
{
    return uiShowProfileForm(host, std::move(logic), nullptr);
}

bool uiShowProfileForm(BrantolAppToolbox& host, std::unique_ptr<uiProfileMachineForm> logic,
                       const std::function<void(bool exclusive)>& afterClose)
{
    if (!host.HasWindow()) {
        return false;
    }
    auto* form = new uiProfileMachineFormWidget(std::move(logic));
    host.CloseForm();
    if (afterClose) {
        afterClose(form->IsExclusive());
    }
    return host.ShowForm(form, IDD_PROFILE_FORM.value, IDS_PROFILE_TOOLPATH, IDD_PROFILE_FORM.value) != nullptr;
}

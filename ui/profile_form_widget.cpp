#include "ui/profile_form_widget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "cad/tab_form.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "ui/toolbox.h"
#include "ui/toolpath_form_layout.h"

namespace {

// Ids this form shares by number with dialogs named first.
constexpr ControlId kUseTabs = IDC_SHOW_2D_PREVIEWS;
constexpr ControlId kAllowanceUnits2 = IDC_TOOLPATH_LIST_ROWS;

// The direction pictures, all in one place, one shown at a time; and the
// pictures' sizes, as scripts/make-icons draws them.
constexpr ControlId kDirectionPictures[] = {
    IDC_PROFILE_PICTURE_OUTSIDE_CLIMB, IDC_PROFILE_PICTURE_OUTSIDE_CONVENTIONAL,
    IDC_PROFILE_PICTURE_INSIDE_CLIMB,  IDC_PROFILE_PICTURE_INSIDE_CONVENTIONAL,
    IDC_PROFILE_PICTURE_ON_CLIMB,      IDC_PROFILE_PICTURE_ON_CONVENTIONAL,
};
constexpr int kDirectionPictureWidth = 96;
constexpr int kDirectionPictureHeight = 64;
constexpr int kTabPictureWidth = 64;
constexpr int kTabPictureHeight = 32;

}  // namespace

uiProfileMachineFormWidget::uiProfileMachineFormWidget(std::unique_ptr<uiProfileMachineForm> logic, QWidget* parent)
    : uiToolpathFormWidget(std::move(logic), parent)
{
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
    form.AddCutDirection(form.Bold("Direction", IDC_PROFILE_DIRECTION_CAPTION), [this](int direction) {
        m_logic->OnCutDirection(direction);
        apply();
    });
    auto* pictures = new QGridLayout;
    for (ControlId id : kDirectionPictures) {
        pictures->addWidget(form.Picture(id, kDirectionPictureWidth, kDirectionPictureHeight), 0, 0);
    }
    auto* pictureRow = new QHBoxLayout;
    pictureRow->addStretch();
    pictureRow->addLayout(pictures);
    pictureRow->addStretch();
    form.Layout()->addLayout(pictureRow);
    form.Row({form.Label("Allowance offset", IDC_PROFILE_ALLOWANCE_CAPTION), form.Edit(IDC_PROFILE_ALLOWANCE),
              form.Label("", IDC_PROFILE_ALLOWANCE_UNITS), form.Label("", kAllowanceUnits2)});
    check("Use vector start points (don't optimize)", IDC_PROFILE_KEEP_START_POINTS,
          &uiProfileMachineForm::OnKeepStartPoints, false);

    check(" Ramp Plunge Moves", IDC_PROFILE_RAMP, &uiProfileMachineForm::OnRampPlunges, true);
    form.AddRampDistance(IDC_PROFILE_RAMP_DISTANCE_UNITS);

    check(" Add tabs to toolpath ", kUseTabs, &uiProfileMachineForm::OnUseTabs, true);
    // Each tab diagram beside the value it shows.
    form.Row({form.Label("Length", IDC_PROFILE_TAB_LENGTH_CAPTION), form.Edit(IDC_PROFILE_TAB_LENGTH),
              form.Label("", IDC_PROFILE_TAB_LENGTH_UNITS),
              form.Picture(IDC_PROFILE_TAB_LENGTH_PICTURE, kTabPictureWidth, kTabPictureHeight)});
    form.Row({form.Label("Thickness", IDC_PROFILE_TAB_THICKNESS_CAPTION), form.Edit(IDC_PROFILE_TAB_THICKNESS),
              form.Label("", IDC_PROFILE_TAB_THICKNESS_UNITS),
              form.Picture(IDC_PROFILE_TAB_THICKNESS_PICTURE, kTabPictureWidth, kTabPictureHeight)});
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

    BindControls();
    return true;
}

void uiProfileMachineFormWidget::AfterApply()
{
    // The pictures are drawn by the form, not by their labels: the shown one
    // is repainted, which covers the one it replaces in the same place.
    uiSwitchPictures(*this, m_logic->Controls(), kDirectionPictures, [](ControlId, bool shown) { return shown; });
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

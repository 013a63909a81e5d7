#include "ui/pocket_form_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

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
constexpr ControlId kRasterAllowanceUnits = IDC_PROFILE_TAB_THICKNESS;  // 1189
constexpr ControlId kRampDistanceUnits = IDC_TOOLPATH_LIST_ROWS;        // 1190

// The pictures, one shown at a time; the last one repaints at once.
constexpr ControlId kPictures[] = {
    IDC_POCKET_PICTURE_OFFSET_CONVENTIONAL,         IDC_POCKET_PICTURE_OFFSET_CLIMB,
    IDC_POCKET_PICTURE_RASTER,                      IDC_POCKET_PICTURE_RASTER_PROFILE_CONVENTIONAL,
    IDC_POCKET_PICTURE_RASTER_PROFILE_CLIMB,        IDC_POCKET_PICTURE_RASTER_ALLOWANCE_CONVENTIONAL,
    IDC_POCKET_PICTURE_RASTER_ALLOWANCE_CLIMB,
};

}  // namespace

uiPocketMachineFormWidget::uiPocketMachineFormWidget(std::unique_ptr<uiPocketMachineForm> logic, QWidget* parent)
    : uiToolpathFormWidget(std::move(logic), parent)
{
}

uiPocketMachineFormWidget::~uiPocketMachineFormWidget() = default;

bool uiPocketMachineFormWidget::BuildTemplate(int templateId)
{
    if (templateId != IDD_POCKET_FORM.value) {
        return false;
    }
    const uiToolpathFormLayout form(this, uiToolpathFormActionsOf(*m_logic, [this] { apply(); }, true));

    form.AddDepths();
    form.AddTool();

    form.Add(form.Bold("Clear Pocket ...", IDC_PROFILE_MACHINE_CAPTION));
    QRadioButton* offset = form.Radio("Offset", IDC_POCKET_OFFSET, true);
    QRadioButton* raster = form.Radio("Raster", IDC_POCKET_RASTER, true);
    form.Row({offset, raster});
    connect(offset, &QRadioButton::clicked, this, [this] {
        m_logic->OnClearance(false);
        apply();
    });
    connect(raster, &QRadioButton::clicked, this, [this] {
        m_logic->OnClearance(true);
        apply();
    });
    form.AddCutDirection(form.Label("Cut Direction", IDC_PROFILE_DIRECTION_CAPTION), [this](int direction) {
        m_logic->OnCutDirection(direction);
        apply();
    });

    // One picture shown at a time, all in one place.
    auto* pictures = new QHBoxLayout;
    for (ControlId id : kPictures) {
        pictures->addWidget(form.Picture(id, 96, 64));
    }
    form.Layout()->addLayout(pictures);

    form.Row({form.Label("Raster Angle", IDC_POCKET_RASTER_ANGLE_CAPTION), form.Edit(IDC_POCKET_RASTER_ANGLE),
              form.Label("degrees", IDC_POCKET_RASTER_ANGLE_UNITS)});
    auto* profilePass = uiNamed(new QComboBox(this), IDC_POCKET_PROFILE_PASS.value);
    // The resource's own items; the form replaces them when it opens.
    profilePass->addItems({QStringLiteral("None"), QStringLiteral("First"), QStringLiteral("Last")});
    form.Row({form.Label("Profile Pass", IDC_POCKET_PROFILE_PASS_CAPTION), profilePass});
    connect(profilePass, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_logic->OnProfilePass(index);
        apply();
    });
    form.Row({form.Label("Raster Allowance", IDC_POCKET_RASTER_ALLOWANCE_CAPTION),
              form.Edit(IDC_POCKET_RASTER_ALLOWANCE), form.Label("", kRasterAllowanceUnits)});

    QCheckBox* ramp = form.Check("Ramp Plunge Moves", IDC_PROFILE_RAMP, true);
    connect(ramp, &QCheckBox::clicked, this, [this](bool checked) {
        m_logic->OnRampPlunges(checked);
        apply();
    });
    form.AddRampDistance(kRampDistanceUnits);

    form.AddPositionAndName();
    form.AddCalculateAndClose();

    BindControls();
    m_binding->SetTabOrder({IDC_PROFILE_START_DEPTH.value, IDC_PROFILE_CUT_DEPTH.value,
                            IDC_PROFILE_SELECT_TOOL.value, IDC_PROFILE_EDIT_TOOL.value, IDC_POCKET_OFFSET.value,
                            IDC_POCKET_RASTER.value, IDC_PROFILE_CLIMB.value, IDC_PROFILE_CONVENTIONAL.value,
                            IDC_POCKET_RASTER_ANGLE.value, IDC_POCKET_PROFILE_PASS.value,
                            IDC_POCKET_RASTER_ALLOWANCE.value, IDC_PROFILE_RAMP.value, IDC_PROFILE_RAMP_DISTANCE.value,
                            IDC_PROFILE_NAME.value, kCalculate.value, kClose.value});
    return true;
}

void uiPocketMachineFormWidget::AfterLogicOpened()
{
    // The list's items become the program's own texts, the selection kept.
    if (auto* list = uiFindControl<QComboBox>(this, IDC_POCKET_PROFILE_PASS.value)) {
        const QSignalBlocker blocker(list);
        list->clear();
        for (const std::string& item : uiPocketMachineForm::ProfilePassItems()) {
            list->addItem(QString::fromStdString(item));
        }
    }
}

void uiPocketMachineFormWidget::AfterApply()
{
    if (auto* list = uiFindControl<QComboBox>(this, IDC_POCKET_PROFILE_PASS.value)) {
        const QSignalBlocker blocker(list);
        list->setCurrentIndex(m_logic->ProfilePassSelection());
    }
    // Only the last picture repaints at once.
    uiSwitchPictures(*this, m_logic->Controls(), kPictures,
                     [](ControlId id, bool) { return id == IDC_POCKET_PICTURE_RASTER_ALLOWANCE_CLIMB; });
}

bool uiShowPocketForm(BrantolAppToolbox& host, std::unique_ptr<uiPocketMachineForm> logic)
{
    if (!host.HasWindow()) {
        return false;
    }
    auto* form = new uiPocketMachineFormWidget(std::move(logic));
    host.CloseForm();
    return host.ShowForm(form, IDD_POCKET_FORM.value, IDS_POCKET_TOOLPATH, IDD_POCKET_FORM.value) != nullptr;
}

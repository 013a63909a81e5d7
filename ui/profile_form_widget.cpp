#include "ui/profile_form_widget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "ui/tab_form.h"
#include "ui/toolbox.h"

namespace {

// Ids this form shares by number with dialogs named first.
constexpr ControlId kCalculate = IDC_OK;
constexpr ControlId kClose = IDC_FORM_CLOSE;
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
    auto* layout = new QVBoxLayout(this);
    auto label = [this](const char* text, ControlId id) {
        return uiNamed(new QLabel(QString::fromLatin1(text), this), id.value);
    };
    auto edit = [this](ControlId id) {
        auto* line = uiNamed(new QLineEdit(this), id.value);
        connect(line, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            m_logic->OnEditChanged(id, text.toStdString());
        });
        return line;
    };
    auto row = [&](std::initializer_list<QWidget*> widgets) {
        auto* line = new QHBoxLayout;
        for (QWidget* widget : widgets) {
            line->addWidget(widget);
        }
        layout->addLayout(line);
    };

    layout->addWidget(label("Cutting Depths", IDC_PROFILE_DEPTHS_CAPTION));
    row({new QLabel(QStringLiteral("Start Depth (D)"), this), edit(IDC_PROFILE_START_DEPTH),
         label("", IDC_PROFILE_START_DEPTH_UNITS)});
    row({new QLabel(QStringLiteral("Cut Depth (C)"), this), edit(IDC_PROFILE_CUT_DEPTH),
         label("", IDC_PROFILE_CUT_DEPTH_UNITS)});

    layout->addWidget(label("Tool", IDC_PROFILE_TOOL_CAPTION));
    layout->addWidget(label("", IDC_PROFILE_TOOL_NAME));
    auto* select = uiNamed(new QPushButton(QStringLiteral("Select ..."), this), IDC_PROFILE_SELECT_TOOL.value);
    auto* editTool = uiNamed(new QPushButton(QStringLiteral("Edit ..."), this), IDC_PROFILE_EDIT_TOOL.value);
    row({select, editTool});
    connect(select, &QPushButton::clicked, this, [this] {
        m_logic->OnSelectTool();
        apply();
    });
    connect(editTool, &QPushButton::clicked, this, [this] {
        m_logic->OnEditTool();
        apply();
    });

    layout->addWidget(label("Machine Vectors...", IDC_PROFILE_MACHINE_CAPTION));
    const std::pair<ControlId, const char*> types[] = {
        {IDC_PROFILE_OUTSIDE, "Outside"}, {IDC_PROFILE_INSIDE, "Inside"}, {IDC_PROFILE_ON, "On"}};
    auto* typeRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* radio = uiNamed(new QRadioButton(QString::fromLatin1(types[i].second), this), types[i].first.value);
        radio->setAutoExclusive(false);
        typeRow->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, i] {
            m_logic->OnProfileType(i);
            apply();
        });
    }
    layout->addLayout(typeRow);
    layout->addWidget(label("Direction", IDC_PROFILE_DIRECTION_CAPTION));
    auto* climb = uiNamed(new QRadioButton(QStringLiteral("Climb"), this), IDC_PROFILE_CLIMB.value);
    auto* conventional = uiNamed(new QRadioButton(QStringLiteral("Conventional"), this), IDC_PROFILE_CONVENTIONAL.value);
    climb->setAutoExclusive(false);
    conventional->setAutoExclusive(false);
    row({climb, conventional});
    connect(climb, &QRadioButton::clicked, this, [this] {
        m_logic->OnCutDirection(0);
        apply();
    });
    connect(conventional, &QRadioButton::clicked, this, [this] {
        m_logic->OnCutDirection(1);
        apply();
    });
    row({label("Allowance offset", IDC_PROFILE_ALLOWANCE_CAPTION), edit(IDC_PROFILE_ALLOWANCE),
         label("", IDC_PROFILE_ALLOWANCE_UNITS), label("", kAllowanceUnits2)});
    auto* keep = uiNamed(new QCheckBox(QStringLiteral("Use vector start points (don't optimize)"), this),
                         IDC_PROFILE_KEEP_START_POINTS.value);
    layout->addWidget(keep);
    connect(keep, &QCheckBox::clicked, this, [this](bool checked) {
        m_logic->OnKeepStartPoints(checked);
        apply();
    });

    auto* ramp = uiNamed(new QCheckBox(QStringLiteral(" Ramp Plunge Moves"), this), IDC_PROFILE_RAMP.value);
    layout->addWidget(ramp);
    connect(ramp, &QCheckBox::clicked, this, [this](bool checked) {
        m_logic->OnRampPlunges(checked);
        apply();
    });
    row({label("Distance", IDC_PROFILE_RAMP_DISTANCE_CAPTION), edit(IDC_PROFILE_RAMP_DISTANCE),
         label("", IDC_PROFILE_RAMP_DISTANCE_UNITS)});

    auto* tabs = uiNamed(new QCheckBox(QStringLiteral(" Add tabs to toolpath "), this), kUseTabs.value);
    layout->addWidget(tabs);
    connect(tabs, &QCheckBox::clicked, this, [this](bool checked) {
        m_logic->OnUseTabs(checked);
        apply();
    });
    row({label("Length", IDC_PROFILE_TAB_LENGTH_CAPTION), edit(IDC_PROFILE_TAB_LENGTH),
         label("", IDC_PROFILE_TAB_LENGTH_UNITS)});
    row({label("Thickness", IDC_PROFILE_TAB_THICKNESS_CAPTION), edit(IDC_PROFILE_TAB_THICKNESS),
         label("", IDC_PROFILE_TAB_THICKNESS_UNITS)});
    auto* editTabs = uiNamed(new QPushButton(QStringLiteral("Edit Tabs ...."), this), IDC_PROFILE_EDIT_TABS.value);
    layout->addWidget(editTabs);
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

    row({new QLabel(QStringLiteral("Safe Z"), this), label("", IDC_PROFILE_SAFE_Z)});
    row({new QLabel(QStringLiteral("Home Position"), this), label("", IDC_PROFILE_HOME)});
    row({new QLabel(QStringLiteral("Name:"), this), edit(IDC_PROFILE_NAME)});

    auto* calculate = uiNamed(new QPushButton(QStringLiteral("Calculate"), this), kCalculate.value);
    auto* close = uiNamed(new QPushButton(QStringLiteral("Close"), this), kClose.value);
    row({calculate, close});
    connect(calculate, &QPushButton::clicked, this, [this] {
        m_logic->OnCalculate();
        apply();
    });
    connect(close, &QPushButton::clicked, this, [this] { m_logic->OnClose(); });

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
    if (!host.HasWindow()) {
        return false;
    }
    auto* form = new uiProfileMachineFormWidget(std::move(logic));
    host.CloseForm();
    return host.ShowForm(form, IDD_PROFILE_FORM.value, IDS_PROFILE_TOOLPATH, IDD_PROFILE_FORM.value) != nullptr;
}

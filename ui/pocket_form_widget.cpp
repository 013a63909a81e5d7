#include "ui/pocket_form_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "ui/toolbox.h"

namespace {

// Ids this form shares by number with dialogs named first.
constexpr ControlId kCalculate = IDC_OK;
constexpr ControlId kClose = IDC_FORM_CLOSE;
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
    : utTaskPanelDlg(parent), m_logic(std::move(logic))
{
    if (!m_logic) {
        m_logic = std::make_unique<uiPocketMachineForm>();
    }
    SetExclusive(true);
}

uiPocketMachineFormWidget::~uiPocketMachineFormWidget() = default;

bool uiPocketMachineFormWidget::BuildTemplate(int templateId)
{
    if (templateId != IDD_POCKET_FORM.value) {
        return false;
    }
    auto* layout = new QVBoxLayout(this);
    auto label = [this](const char* text, ControlId id) {
        return uiNamed(new QLabel(QString::fromLatin1(text), this), id.value);
    };
    auto bold = [&](const char* text, ControlId id) {
        QLabel* caption = label(text, id);
        QFont font = caption->font();
        font.setBold(true);
        caption->setFont(font);
        return caption;
    };
    auto edit = [this](ControlId id) {
        auto* line = uiNamed(new QLineEdit(this), id.value);
        connect(line, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            m_logic->OnEditChanged(id, text.toStdString());
            apply();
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
    auto radio = [this](const char* text, ControlId id, bool boldText) {
        auto* button = uiNamed(new QRadioButton(QString::fromLatin1(text), this), id.value);
        button->setAutoExclusive(false);
        if (boldText) {
            QFont font = button->font();
            font.setBold(true);
            button->setFont(font);
        }
        return button;
    };

    layout->addWidget(bold("Cutting Depths", IDC_PROFILE_DEPTHS_CAPTION));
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

    layout->addWidget(bold("Clear Pocket ...", IDC_PROFILE_MACHINE_CAPTION));
    auto* offset = radio("Offset", IDC_POCKET_OFFSET, true);
    auto* raster = radio("Raster", IDC_POCKET_RASTER, true);
    row({offset, raster});
    connect(offset, &QRadioButton::clicked, this, [this] {
        m_logic->OnClearance(false);
        apply();
    });
    connect(raster, &QRadioButton::clicked, this, [this] {
        m_logic->OnClearance(true);
        apply();
    });
    layout->addWidget(label("Cut Direction", IDC_PROFILE_DIRECTION_CAPTION));
    auto* climb = radio("Climb", IDC_PROFILE_CLIMB, false);
    auto* conventional = radio("Conventional", IDC_PROFILE_CONVENTIONAL, false);
    row({climb, conventional});
    connect(climb, &QRadioButton::clicked, this, [this] {
        m_logic->OnCutDirection(0);
        apply();
    });
    connect(conventional, &QRadioButton::clicked, this, [this] {
        m_logic->OnCutDirection(1);
        apply();
    });

    // Pictures are labels with a placeholder; the base draws them.
    auto* pictures = new QHBoxLayout;
    for (ControlId id : kPictures) {
        QLabel* picture = label("", id);
        QPixmap placeholder(96, 64);
        placeholder.fill(Qt::transparent);
        picture->setPixmap(placeholder);
        pictures->addWidget(picture);
    }
    layout->addLayout(pictures);

    row({label("Raster Angle", IDC_POCKET_RASTER_ANGLE_CAPTION), edit(IDC_POCKET_RASTER_ANGLE),
         label("degrees", IDC_POCKET_RASTER_ANGLE_UNITS)});
    auto* profilePass = uiNamed(new QComboBox(this), IDC_POCKET_PROFILE_PASS.value);
    // The resource's own items; the form replaces them when it opens.
    profilePass->addItems({QStringLiteral("None"), QStringLiteral("First"), QStringLiteral("Last")});
    row({label("Profile Pass", IDC_POCKET_PROFILE_PASS_CAPTION), profilePass});
    connect(profilePass, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_logic->OnProfilePass(index);
        apply();
    });
    row({label("Raster Allowance", IDC_POCKET_RASTER_ALLOWANCE_CAPTION), edit(IDC_POCKET_RASTER_ALLOWANCE),
         label("", kRasterAllowanceUnits)});

    auto* ramp = uiNamed(new QCheckBox(QStringLiteral("Ramp Plunge Moves"), this), IDC_PROFILE_RAMP.value);
    layout->addWidget(ramp);
    connect(ramp, &QCheckBox::clicked, this, [this](bool checked) {
        m_logic->OnRampPlunges(checked);
        apply();
    });
    row({label("Distance", IDC_PROFILE_RAMP_DISTANCE_CAPTION), edit(IDC_PROFILE_RAMP_DISTANCE),
         label("", kRampDistanceUnits)});

    row({new QLabel(QStringLiteral("Safe Z"), this), label("", IDC_PROFILE_SAFE_Z)});
    row({new QLabel(QStringLiteral("Home Position"), this), label("", IDC_PROFILE_HOME)});
    row({new QLabel(QStringLiteral("Name:"), this), edit(IDC_PROFILE_NAME)});

    auto* calculate = uiNamed(new QPushButton(QStringLiteral("Calculate"), this), kCalculate.value);
    auto* close = uiNamed(new QPushButton(QStringLiteral("Close"), this), kClose.value);
    row({calculate, close});
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
    }
    connect(calculate, &QPushButton::clicked, this, [this] {
        m_logic->OnCalculate();
        apply();
    });
    connect(close, &QPushButton::clicked, this, [this] { m_logic->OnClose(); });

    m_binding = std::make_unique<uiFormBinding>(this, &m_logic->Controls());
    m_binding->SetTabOrder({IDC_PROFILE_START_DEPTH.value, IDC_PROFILE_CUT_DEPTH.value,
                            IDC_PROFILE_SELECT_TOOL.value, IDC_PROFILE_EDIT_TOOL.value, IDC_POCKET_OFFSET.value,
                            IDC_POCKET_RASTER.value, IDC_PROFILE_CLIMB.value, IDC_PROFILE_CONVENTIONAL.value,
                            IDC_POCKET_RASTER_ANGLE.value, IDC_POCKET_PROFILE_PASS.value,
                            IDC_POCKET_RASTER_ALLOWANCE.value, IDC_PROFILE_RAMP.value, IDC_PROFILE_RAMP_DISTANCE.value,
                            IDC_PROFILE_NAME.value, kCalculate.value, kClose.value});
    return true;
}

bool uiPocketMachineFormWidget::OnInitDialog()
{
    utTaskPanelDlg::OnInitDialog();
    m_logic->OnInitDialog();
    // The list's items become the program's own texts, the selection kept.
    if (auto* list = uiFindControl<QComboBox>(this, IDC_POCKET_PROFILE_PASS.value)) {
        const QSignalBlocker blocker(list);
        list->clear();
        for (const std::string& item : uiPocketMachineForm::ProfilePassItems()) {
            list->addItem(QString::fromStdString(item));
        }
    }
    apply();
    return true;
}

bool uiPocketMachineFormWidget::UpdateControls()
{
    const bool hasTool = m_logic->UpdateControls();
    apply();
    return hasTool;
}

void uiPocketMachineFormWidget::apply()
{
    if (!m_binding) {
        return;
    }
    m_binding->Apply();
    if (auto* list = uiFindControl<QComboBox>(this, IDC_POCKET_PROFILE_PASS.value)) {
        const QSignalBlocker blocker(list);
        list->setCurrentIndex(m_logic->ProfilePassSelection());
    }
    const utFormControls& controls = m_logic->Controls();
    for (ControlId id : kPictures) {
        if (auto* picture = uiFindControl<QLabel>(this, id.value)) {
            picture->hide();
        }
        SetImageState(id.value, controls.Control(id.value).visible ? 1 : 0,
                      id == IDC_POCKET_PICTURE_RASTER_ALLOWANCE_CLIMB);
    }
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

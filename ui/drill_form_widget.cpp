#include "ui/drill_form_widget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "ui/toolbox.h"

namespace {

// Ids this form shares by number with dialogs named first.
constexpr ControlId kCalculate = IDC_OK;
constexpr ControlId kClose = IDC_FORM_CLOSE;
constexpr ControlId kPeckDrilling = IDC_SHOW_2D_PREVIEWS;            // 1000
constexpr ControlId kRetractGap = IDC_PROFILE_TAB_LENGTH;            // 1186
constexpr ControlId kRetractGapUnits = IDC_PROFILE_ALLOWANCE_UNITS;  // 1086

}  // namespace

uiDrillFormWidget::uiDrillFormWidget(std::unique_ptr<uiDrillForm> logic, QWidget* parent)
    : utTaskPanelDlg(parent), m_logic(std::move(logic))
{
    if (!m_logic) {
        m_logic = std::make_unique<uiDrillForm>();
    }
    SetExclusive(true);
}

uiDrillFormWidget::~uiDrillFormWidget() = default;

bool uiDrillFormWidget::BuildTemplate(int templateId)
{
    if (templateId != IDD_DRILL_FORM.value) {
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

    QLabel* depths = label("Cutting Depths", IDC_PROFILE_DEPTHS_CAPTION);
    QFont boldFont = depths->font();
    boldFont.setBold(true);
    depths->setFont(boldFont);
    layout->addWidget(depths);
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

    auto* peck = uiNamed(new QCheckBox(QStringLiteral("Peck Drilling"), this), kPeckDrilling.value);
    peck->setFont(boldFont);
    layout->addWidget(peck);
    connect(peck, &QCheckBox::clicked, this, [this](bool checked) {
        m_logic->OnPeckDrilling(checked);
        apply();
    });
    row({label("Retract Gap", IDC_DRILL_RETRACT_GAP_CAPTION), edit(kRetractGap), label("", kRetractGapUnits)});
    row({label("Peck Depth", IDC_DRILL_PECK_DEPTH_CAPTION), label("", IDC_DRILL_PECK_DEPTH)});
    QLabel* note = label("Note: Peck depth is controlled by the 'Pass Depth' for the tool", IDC_DRILL_PECK_NOTE);
    note->setWordWrap(true);
    layout->addWidget(note);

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
                            IDC_PROFILE_SELECT_TOOL.value, IDC_PROFILE_EDIT_TOOL.value, kPeckDrilling.value,
                            kRetractGap.value, IDC_PROFILE_NAME.value, kCalculate.value, kClose.value});
    return true;
}

bool uiDrillFormWidget::OnInitDialog()
{
    utTaskPanelDlg::OnInitDialog();
    m_logic->OnInitDialog();
    apply();
    return true;
}

bool uiDrillFormWidget::UpdateControls()
{
    const bool hasTool = m_logic->UpdateControls();
    apply();
    return hasTool;
}

void uiDrillFormWidget::apply()
{
    if (m_binding) {
        m_binding->Apply();
    }
}

bool uiShowDrillForm(BrantolAppToolbox& host, std::unique_ptr<uiDrillForm> logic)
{
    if (!host.HasWindow()) {
        return false;
    }
    auto* form = new uiDrillFormWidget(std::move(logic));
    host.CloseForm();
    return host.ShowForm(form, IDD_DRILL_FORM.value, IDS_DRILLING_TOOLPATH, IDD_DRILL_FORM.value) != nullptr;
}

/*
 * Builds the Qt controls of the imported toolpath form and leaves the decisions to a logic object
 * that the widget owns. An edit or a click goes to the logic, and apply() then has the binding
 * bring the logic's control states back to the widgets. The logic is initialised before the base
 * dialog, and a refusal there stops the form. One free function fills the hooks through which the
 * logic reaches the active document, the tool chooser, the simulation and the toolpath panel;
 * another puts a form into the toolbox.
 */
#include "ui/imported_toolpath_form_widget.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "cad/drawing_document.h"
#include "cad/entity_group_drawing.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "platform/string_table.h"
#include "ui/toolbox.h"
#include "ui/toolpath_form.h"

namespace {

constexpr ControlId kApply = IDC_OK;
constexpr ControlId kCancel = IDC_FORM_CLOSE;

}  // namespace

// The hooks capture nothing and look up the document or the forms' environment when they are
// called, so one set keeps working while designs open and close.
mcToolpathFormHooks uiToolpathFormHooks()
{
    mcToolpathFormHooks hooks;
    hooks.designOpen = [] { return uiActiveDocument() != nullptr; };
    hooks.selectVectors = [](const veEntityGroup& group) {
        kxDrawingDocument* document = uiActiveDocument();
        if (document == nullptr) {
            return false;
        }
        // The old selection is dropped first, so the group replaces it instead of being added to
        // it.
        document->ClearSelectionAndUpdate();
        SelectInDocument(group, document, true);
        return true;
    };
    hooks.chooseTool = [](const std::vector<mcToolType>& types, const mcTool* current, bool edit) {
        return uiChooseFormTool(types, current, edit);
    };
    hooks.showSimulation = [] {
        if (const auto& show = uiToolpathForms().showSimulation) {
            show();
        }
    };
    hooks.closeForm = [] {
        if (const auto& refresh = uiToolpathForms().refreshToolpathPanel) {
            refresh();
        }
    };
    return hooks;
}

uiImportedToolpathFormWidget::uiImportedToolpathFormWidget(std::unique_ptr<uiImportedToolpathForm> logic, QWidget* parent)
    : utTaskPanelDlg(parent), m_logic(std::move(logic))
{
    // A null logic is replaced by a new one on the program's own hooks, so m_logic is set from
    // here on and the other methods use it unchecked.
    if (!m_logic) {
        m_logic = std::make_unique<uiImportedToolpathForm>(uiToolpathFormHooks());
    }
    SetExclusive(true);
}

// Members are destroyed in reverse order: the binding, which was given the address of the logic's
// controls, goes before the logic.
uiImportedToolpathFormWidget::~uiImportedToolpathFormWidget() = default;

bool uiImportedToolpathFormWidget::BuildTemplate(int templateId)
{
    if (templateId != IDD_IMPORTED_TOOLPATH_FORM.value) {
        return false;
    }
    auto* layout = new QVBoxLayout(this);
    auto label = [this](const QString& text, ControlId id) { return uiNamed(new QLabel(text, this), id.value); };
    auto edit = [this](ControlId id) {
        auto* line = uiNamed(new QLineEdit(this), id.value);
        // textEdited reports the user's typing but not setText, so a text written while the states
        // are mirrored does not come back as another edit.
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
        return line;
    };

    QLabel* note = new QLabel(QString::fromStdString(appString(IDS_IMPORTED_FORM_NOTE)), this);
    note->setWordWrap(true);
    layout->addWidget(note);

    QLabel* depths = label(QStringLiteral("Cutting Depths"), IDC_PROFILE_DEPTHS_CAPTION);
    QFont boldFont = depths->font();
    boldFont.setBold(true);
    depths->setFont(boldFont);
    auto* depthsBlock = new QHBoxLayout;
    auto* depthsRows = new QVBoxLayout;
    depthsBlock->addLayout(depthsRows);
    depthsBlock->addWidget(uiPictureLabel(this, IDC_IMPORTED_DEPTHS_PICTURE.value, 48, 48));
    layout->addWidget(depths);
    layout->addLayout(depthsBlock);
    // Like row(), but the lines go into the inner column, so they stack beside the depths picture
    // and not below it.
    auto depthRow = [&](std::initializer_list<QWidget*> widgets) {
        auto* line = new QHBoxLayout;
        for (QWidget* widget : widgets) {
            line->addWidget(widget);
        }
        depthsRows->addLayout(line);
    };
    depthRow({new QLabel(QStringLiteral("Start Depth (D)"), this), edit(IDC_PROFILE_START_DEPTH),
              label(QString(), IDC_PROFILE_START_DEPTH_UNITS)});
    QLineEdit* cutDepth = edit(IDC_PROFILE_CUT_DEPTH);
    cutDepth->setReadOnly(true);
    depthRow({new QLabel(QStringLiteral("Cut Depth (C)"), this), cutDepth,
              label(QString(), IDC_PROFILE_CUT_DEPTH_UNITS)});

    QLabel* toolCaption = label(QStringLiteral("Tool"), IDC_PROFILE_TOOL_CAPTION);
    toolCaption->setFont(boldFont);
    row({toolCaption, uiPictureLabel(this, IDC_IMPORTED_TOOL_PICTURE.value, 48, 48)});
    layout->addWidget(label(QString(), IDC_PROFILE_TOOL_NAME));
    auto* select = uiNamed(new QPushButton(QStringLiteral("Select ..."), this), IDC_PROFILE_SELECT_TOOL.value);
    // A child hidden explicitly stays hidden when its parent is shown, and a layout gives it no
    // room.
    select->hide();
    auto* editTool = uiNamed(new QPushButton(QStringLiteral("Edit ..."), this), IDC_PROFILE_EDIT_TOOL.value);
    row({select, editTool});
    connect(editTool, &QPushButton::clicked, this, [this] {
        const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers();
        // Both keys must be down at the click: Shift alone or Ctrl alone passes false.
        m_logic->OnEditTool(held.testFlag(Qt::ShiftModifier) && held.testFlag(Qt::ControlModifier));
        apply();
    });

    row({new QLabel(QStringLiteral("Safe Z"), this), label(QString(), IDC_PROFILE_SAFE_Z)});
    row({new QLabel(QStringLiteral("Home Position"), this), label(QString(), IDC_PROFILE_HOME)});
    row({new QLabel(QStringLiteral("Name:"), this), edit(IDC_PROFILE_NAME)});

    auto* applyButton = uiNamed(new QPushButton(QStringLiteral("Apply"), this), kApply.value);
    auto* cancel = uiNamed(new QPushButton(QStringLiteral("Cancel"), this), kCancel.value);
    row({applyButton, cancel});
    // Runs after the last button is made, since findChildren sees just the existing ones.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
    }
    // The logic's Apply may replace this form with the Preview form, which
    // deletes it: nothing of the form is touched after the call.
    connect(applyButton, &QPushButton::clicked, this, [this] {
        // The guard is a local that turns null if the form is destroyed during the call; a form
        // still alive gets its apply().
        QPointer<uiImportedToolpathFormWidget> alive(this);
        m_logic->OnApply();
        if (alive) {
            apply();
        }
    });
    // No apply() follows, so nothing of the form is touched if cancelling deletes it.
    connect(cancel, &QPushButton::clicked, this, [this] { m_logic->OnCancel(); });

    m_binding = std::make_unique<uiFormBinding>(this, &m_logic->Controls());
    m_binding->SetTabOrder({IDC_PROFILE_START_DEPTH.value, IDC_PROFILE_CUT_DEPTH.value, IDC_PROFILE_EDIT_TOOL.value,
                            IDC_PROFILE_NAME.value, kApply.value, kCancel.value});
    return true;
}

bool uiImportedToolpathFormWidget::OnInitDialog()
{
    if (!m_logic->OnInitDialog()) {
        return false;
    }
    utTaskPanelDlg::OnInitDialog();
    apply();
    return true;
}

bool uiImportedToolpathFormWidget::UpdateControls()
{
    const bool hasTool = m_logic->UpdateControls();
    apply();
    return hasTool;
}

void uiImportedToolpathFormWidget::apply()
{
    // Does nothing until BuildTemplate has made the binding, so UpdateControls may be called on a
    // form not yet built.
    if (m_binding) {
        m_binding->Apply();
    }
}

bool uiShowImportedToolpathForm(BrantolAppToolbox& host, std::unique_ptr<uiImportedToolpathForm> logic)
{
    // Tested before the widget is made: on false the logic is destroyed with the parameter.
    if (!host.HasWindow()) {
        return false;
    }
    auto* form = new uiImportedToolpathFormWidget(std::move(logic));
    host.CloseForm();
    return host.ShowForm(form, IDD_IMPORTED_TOOLPATH_FORM.value, IDS_IMPORTED_TOOLPATH,
                         IDD_IMPORTED_TOOLPATH_FORM.value) != nullptr;
}

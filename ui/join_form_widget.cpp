/*
 * One object is both the panel window and the join logic, by inheriting from utTaskPanelDlg and
 * JoinForm. BuildTemplate lays out the counts before and after joining with the tolerance between
 * them, then connects the controls to the logic. The way back is ControlsChanged, which mirrors
 * the logic's control states into the widgets.
 */
#include "ui/join_form_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "ui/drawing_form_widget.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"

namespace {

// "Closed:" and "Open:" with their numbers.
void addCounts(QVBoxLayout* layout, QWidget* form, int closedId, int openId)
{
    // Used twice with different ids, for the numbers before joining and for those after it.
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Closed:"), form), 0, 0);
    grid->addWidget(uiNamed(new QLabel(form), closedId), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Open:"), form), 1, 0);
    grid->addWidget(uiNamed(new QLabel(form), openId), 1, 1);
    layout->addLayout(grid);
}

QPushButton* pushButton(QWidget* parent, const QString& text, int id, bool isDefault = false)
{
    auto* button = uiNamed(new QPushButton(text, parent), id);
    // Without auto-default a button does not become the default by taking the focus, so Join keeps
    // that role.
    button->setAutoDefault(false);
    button->setDefault(isDefault);
    return button;
}

}  // namespace

JoinFormWidget::JoinFormWidget(DocumentSource activeDocument, QWidget* parent)
    : utTaskPanelDlg(parent), JoinForm(std::move(activeDocument))
{
    SetExclusive(true);
}

bool JoinFormWidget::BuildTemplate(int templateId)
{
    if (templateId != IDD_JOIN_FORM.value)
        return false;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(uiBoldLabel(this, QStringLiteral("Selected vectors:"), IDC_JOIN_SELECTED_HEADING.value));
    addCounts(layout, this, IDC_JOIN_CLOSED_BEFORE.value, IDC_JOIN_OPEN_BEFORE.value);
    auto* toleranceRow = new QHBoxLayout;
    auto* caption = uiBoldLabel(this, QStringLiteral("Tolerance:"), IDC_JOIN_TOLERANCE_LABEL.value);
    auto* tolerance = uiNamed(new QLineEdit(this), IDC_JOIN_TOLERANCE.value);
    caption->setBuddy(tolerance);
    toleranceRow->addWidget(caption);
    toleranceRow->addWidget(tolerance);
    toleranceRow->addWidget(uiNamed(new QLabel(this), IDC_WIDTH_UNITS.value));
    layout->addLayout(toleranceRow);
    layout->addWidget(uiBoldLabel(this, QStringLiteral("Vectors after joining:"), IDC_JOIN_AFTER_HEADING.value));
    addCounts(layout, this, IDC_JOIN_CLOSED_AFTER.value, IDC_JOIN_OPEN_AFTER.value);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pushButton(this, QStringLiteral("Join"), IDC_OK.value, true));
    buttons->addWidget(pushButton(this, QStringLiteral("Close"), IDC_FORM_CLOSE.value));
    layout->addLayout(buttons);
    // The object is passed twice, once as the window and once as the logic.
    uiConnectFormControls(this, this);
    // This binding is a temporary that just sets the tab order; ControlsChanged does the
    // mirroring.
    uiFormBinding(this, &Controls()).SetTabOrder({IDC_JOIN_TOLERANCE.value, IDC_OK.value, IDC_FORM_CLOSE.value});
    return true;
}

// The window comes first: if it fails, the logic's own initialisation is not run.
bool JoinFormWidget::OnInitDialog() { return utTaskPanelDlg::OnInitDialog() && JoinForm::OnInitDialog(); }

void JoinFormWidget::ControlsChanged() { uiMirrorFormControls(this, *this); }

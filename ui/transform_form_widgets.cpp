/*
 * Builds the windows of four forms that change the drawing, all on one pattern. BuildTemplate
 * creates the controls under their ids, connects them to the form and sets the tab order.
 * OnInitDialog starts the panel side and then the logic side, and UpdateControls runs the logic
 * and copies its control states to the widgets through ControlsChanged. The helpers at the top
 * hold the parts that several forms share, so a change there shows in each form that uses them.
 */
#include "ui/transform_form_widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "ui/drawing_form_widget.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"

namespace {

// Shared by Move and Set Size, which both use the width and height ids for their two edits.
constexpr int kHeightUnits = IDC_HEIGHT_UNITS.value;
constexpr int kLinkXY = IDC_LINK_XY.value;

// Auto-default is turned off so that, in a dialog, a button does not become the one Enter presses
// just by having the focus. Only the caller's isDefault decides that, and it is true for Apply
// alone.
QPushButton* pushButton(QWidget* parent, const QString& text, int id, bool isDefault = false)
{
    auto* button = uiNamed(new QPushButton(text, parent), id);
    button->setAutoDefault(false);
    button->setDefault(isDefault);
    return button;
}

// Passing the form to the layout's constructor installs the layout on it, so this may be called
// once per form.
QVBoxLayout* formLayout(QWidget* form)
{
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(6, 6, 6, 6);
    return layout;
}

// The transform forms' grid: tab order top-left, top-right, bottom-left, bottom-right, centre.
void addAnchorGrid(QVBoxLayout* layout, QWidget* form)
{
    layout->addWidget(uiBoldLabel(form, QStringLiteral("Anchor Point"), IDC_ANCHOR_HEADING.value));
    // Move, Set Size and Rotate repeat these five ids in the same order at the start of their
    // SetTabOrder lists; a change of order here has to be made there too.
    layout->addWidget(uiAnchorGrid(form,
                                   {IDC_ANCHOR_BUTTON_A.value, IDC_ANCHOR_BUTTON_B.value, IDC_ANCHOR_BUTTON_C.value,
                                    IDC_ANCHOR_BUTTON_D.value, IDC_ANCHOR_CENTRE.value},
                                   {0, 1, 2, 3, 4}));
}

// Bold heading above an edit with its units label.
void addLengthRow(QVBoxLayout* layout, QWidget* form, const QString& heading, int headingId, int editId, int unitsId)
{
    // The heading is made before the edit it belongs to, so the buddy link is set only once the
    // edit exists. The units label is created without text.
    auto* caption = uiBoldLabel(form, heading, headingId);
    layout->addWidget(caption);
    auto* row = new QHBoxLayout;
    auto* edit = uiNamed(new QLineEdit(form), editId);
    caption->setBuddy(edit);
    row->addWidget(edit);
    row->addWidget(uiNamed(new QLabel(form), unitsId));
    layout->addLayout(row);
}

// Apply carries IDC_OK and is the default button. Mirror passes false for withApply, since it has
// a separate button for each of its actions.
void addApplyClose(QVBoxLayout* layout, QWidget* form, bool withApply)
{
    auto* buttons = new QHBoxLayout;
    if (withApply)
        buttons->addWidget(pushButton(form, QStringLiteral("Apply"), IDC_OK.value, true));
    buttons->addWidget(pushButton(form, QStringLiteral("Close"), IDC_FORM_CLOSE.value));
    layout->addLayout(buttons);
}

}  // namespace

// --- Move -------------------------------------------------------------------------------------

MoveFormWidget::MoveFormWidget(DocumentSource activeDocument, QWidget* parent)
    : utTaskPanelDlg(parent), MoveForm(std::move(activeDocument))
{
    // The bases are constructed in the order the class declares them, so the panel window exists
    // before the form logic is constructed.
    SetExclusive(true);
}

// Returns false without creating anything when the id belongs to another form. Otherwise the rows
// are added from top to bottom, in the order they appear on the form.
bool MoveFormWidget::BuildTemplate(int templateId)
{
    if (templateId != IDD_MOVE_FORM.value)
        return false;
    QVBoxLayout* layout = formLayout(this);
    addAnchorGrid(layout, this);
    layout->addWidget(uiBoldLabel(this, QStringLiteral("Type of Move"), IDC_MOVE_KIND_HEADING.value));
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(uiNamed(new QRadioButton(QStringLiteral("Absolute"), this), IDC_MOVE_ABSOLUTE.value));
    kinds->addWidget(uiNamed(new QRadioButton(QStringLiteral("Relative"), this), IDC_MOVE_RELATIVE.value));
    layout->addLayout(kinds);
    // Both radio buttons are children of the form itself, like the other controls, so they are
    // grouped explicitly by id instead of relying on a shared parent.
    uiRadioGroup(this, {IDC_MOVE_ABSOLUTE.value, IDC_MOVE_RELATIVE.value});
    // The X and Y positions use the width and height ids. Here a value in IDC_WIDTH_EDIT is
    // therefore a position, while in Set Size the same id holds a width.
    addLengthRow(layout, this, QStringLiteral("X Position"), IDC_WIDTH_CAPTION.value, IDC_WIDTH_EDIT.value,
                 IDC_WIDTH_UNITS.value);
    addLengthRow(layout, this, QStringLiteral("Y Position"), IDC_HEIGHT_CAPTION.value, IDC_HEIGHT_EDIT.value,
                 kHeightUnits);
    addApplyClose(layout, this, true);
    // Connecting and setting the tab order come last, when every control they refer to by id has
    // been created.
    uiConnectFormControls(this, this);
    uiFormBinding(this, &Controls())
        .SetTabOrder({IDC_ANCHOR_BUTTON_A.value, IDC_ANCHOR_BUTTON_B.value, IDC_ANCHOR_BUTTON_C.value,
                      IDC_ANCHOR_BUTTON_D.value, IDC_ANCHOR_CENTRE.value, IDC_MOVE_ABSOLUTE.value,
                      IDC_MOVE_RELATIVE.value, IDC_WIDTH_EDIT.value, IDC_HEIGHT_EDIT.value, IDC_OK.value,
                      IDC_FORM_CLOSE.value});
    return true;
}

// The panel side goes first, and if it fails the && keeps the move logic from starting on a form
// that is not ready.
bool MoveFormWidget::OnInitDialog() { return utTaskPanelDlg::OnInitDialog() && MoveForm::OnInitDialog(); }

// The logic works out the new states first, and only then are they copied to the widgets. The copy
// is made whatever the result, and the result is returned unchanged.
bool MoveFormWidget::UpdateControls()
{
    const bool result = MoveForm::UpdateControls();
    ControlsChanged();
    return result;
}

// The form is passed twice, once as the window that holds the widgets and once as the logic whose
// states are shown.
void MoveFormWidget::ControlsChanged() { uiMirrorFormControls(this, *this); }

// --- Set size ---------------------------------------------------------------------------------

SizeFormWidget::SizeFormWidget(DocumentSource activeDocument, QWidget* parent)
    : utTaskPanelDlg(parent), SizeForm(std::move(activeDocument))
{
    SetExclusive(true);
}

// Differs from Move in having no choice of kind and in adding the link box; the anchor grid and
// the two length rows come from the same helpers.
bool SizeFormWidget::BuildTemplate(int templateId)
{
    if (templateId != IDD_SIZE_FORM.value)
        return false;
    QVBoxLayout* layout = formLayout(this);
    addAnchorGrid(layout, this);
    addLengthRow(layout, this, QStringLiteral("Width (X)"), IDC_WIDTH_CAPTION.value, IDC_WIDTH_EDIT.value,
                 IDC_WIDTH_UNITS.value);
    addLengthRow(layout, this, QStringLiteral("Height (Y)"), IDC_HEIGHT_CAPTION.value, IDC_HEIGHT_EDIT.value,
                 kHeightUnits);
    auto* link = uiNamed(new QCheckBox(QStringLiteral("Link XY"), this), kLinkXY);
    // The check box's own font is copied and made bold, so its family and size stay as they were.
    QFont bold = link->font();
    bold.setBold(true);
    link->setFont(bold);
    layout->addWidget(link);
    addApplyClose(layout, this, true);
    uiConnectFormControls(this, this);
    // The link box comes after both edits and before Apply, which matches its place on the form.
    uiFormBinding(this, &Controls())
        .SetTabOrder({IDC_ANCHOR_BUTTON_A.value, IDC_ANCHOR_BUTTON_B.value, IDC_ANCHOR_BUTTON_C.value,
                      IDC_ANCHOR_BUTTON_D.value, IDC_ANCHOR_CENTRE.value, IDC_WIDTH_EDIT.value,
                      IDC_HEIGHT_EDIT.value, kLinkXY, IDC_OK.value, IDC_FORM_CLOSE.value});
    return true;
}

// As in Move, the size logic starts only after the panel side has succeeded.
bool SizeFormWidget::OnInitDialog() { return utTaskPanelDlg::OnInitDialog() && SizeForm::OnInitDialog(); }

// Mirroring before the logic has run would show the states of the previous update, so this order
// has to stay.
bool SizeFormWidget::UpdateControls()
{
    const bool result = SizeForm::UpdateControls();
    ControlsChanged();
    return result;
}

void SizeFormWidget::ControlsChanged() { uiMirrorFormControls(this, *this); }

// --- Rotate -----------------------------------------------------------------------------------

RotateFormWidget::RotateFormWidget(DocumentSource activeDocument, QWidget* parent)
    : utTaskPanelDlg(parent), RotateForm(std::move(activeDocument))
{
    SetExclusive(true);
}

// One anchor grid and one edit make up this form.
bool RotateFormWidget::BuildTemplate(int templateId)
{
    if (templateId != IDD_ROTATE_FORM.value)
        return false;
    QVBoxLayout* layout = formLayout(this);
    addAnchorGrid(layout, this);
    // The angle has no units label, so the row is laid out here and not with addLengthRow. The
    // caption is still the edit's buddy, as it is in the length rows.
    auto* caption = uiBoldLabel(this, QStringLiteral("Angle"), IDC_ANGLE_LABEL.value);
    layout->addWidget(caption);
    auto* angle = uiNamed(new QLineEdit(this), IDC_ANGLE.value);
    caption->setBuddy(angle);
    layout->addWidget(angle);
    addApplyClose(layout, this, true);
    uiConnectFormControls(this, this);
    uiFormBinding(this, &Controls())
        .SetTabOrder({IDC_ANCHOR_BUTTON_A.value, IDC_ANCHOR_BUTTON_B.value, IDC_ANCHOR_BUTTON_C.value,
                      IDC_ANCHOR_BUTTON_D.value, IDC_ANCHOR_CENTRE.value, IDC_ANGLE.value, IDC_OK.value,
                      IDC_FORM_CLOSE.value});
    return true;
}

// A false result from either side makes the whole start fail.
bool RotateFormWidget::OnInitDialog() { return utTaskPanelDlg::OnInitDialog() && RotateForm::OnInitDialog(); }

// Follows the same order as the other forms: logic first, then the widgets, with the logic's
// result passed on.
bool RotateFormWidget::UpdateControls()
{
    const bool result = RotateForm::UpdateControls();
    ControlsChanged();
    return result;
}

void RotateFormWidget::ControlsChanged() { uiMirrorFormControls(this, *this); }

// --- Mirror -----------------------------------------------------------------------------------

MirrorFormWidget::MirrorFormWidget(DocumentSource activeDocument, QWidget* parent)
    : utTaskPanelDlg(parent), MirrorForm(std::move(activeDocument))
{
    SetExclusive(true);
}

// Has no anchor grid: the edge is chosen by the button pressed.
bool MirrorFormWidget::BuildTemplate(int templateId)
{
    if (templateId != IDD_MIRROR_FORM.value)
        return false;
    QVBoxLayout* layout = formLayout(this);
    // Of the nine cells of this grid the corners stay empty, so each button stands on the side of
    // the picture that it names.
    auto* edges = new QGridLayout;
    edges->addWidget(pushButton(this, QStringLiteral("Top"), IDC_MIRROR_TOP.value), 0, 1);
    edges->addWidget(pushButton(this, QStringLiteral("Left"), IDC_MIRROR_LEFT.value), 1, 0);
    edges->addWidget(uiPictureLabel(this, IDC_MIRROR_PICTURE.value, 48, 48), 1, 1, Qt::AlignCenter);
    edges->addWidget(pushButton(this, QStringLiteral("Right"), IDC_MIRROR_RIGHT.value), 1, 2);
    edges->addWidget(pushButton(this, QStringLiteral("Bottom"), IDC_MIRROR_BOTTOM.value), 2, 1);
    layout->addLayout(edges);
    layout->addWidget(uiNamed(new QCheckBox(QStringLiteral("Create a mirrored copy"), this), IDC_MIRROR_COPY.value));
    auto* flips = new QGridLayout;
    flips->addWidget(pushButton(this, QStringLiteral("Flip Horizontal"), IDC_FLIP_HORIZONTAL.value), 0, 0);
    flips->addWidget(uiPictureLabel(this, IDC_FLIP_HORIZONTAL_PICTURE.value, 32, 32), 0, 1);
    flips->addWidget(pushButton(this, QStringLiteral("FlipVertical"), IDC_FLIP_VERTICAL.value), 1, 0);
    flips->addWidget(uiPictureLabel(this, IDC_FLIP_VERTICAL_PICTURE.value, 32, 32), 1, 1);
    layout->addLayout(flips);
    // Without Apply this form has no default button.
    addApplyClose(layout, this, false);
    uiConnectFormControls(this, this);
    // The picture labels are left out because they take no input. The order runs through the
    // edges, the copy box, the flips and then Close.
    uiFormBinding(this, &Controls())
        .SetTabOrder({IDC_MIRROR_TOP.value, IDC_MIRROR_LEFT.value, IDC_MIRROR_RIGHT.value, IDC_MIRROR_BOTTOM.value,
                      IDC_MIRROR_COPY.value, IDC_FLIP_HORIZONTAL.value, IDC_FLIP_VERTICAL.value,
                      IDC_FORM_CLOSE.value});
    return true;
}

bool MirrorFormWidget::OnInitDialog() { return utTaskPanelDlg::OnInitDialog() && MirrorForm::OnInitDialog(); }

// The logic's result is kept across the mirroring, so the caller sees the logic's answer.
bool MirrorFormWidget::UpdateControls()
{
    const bool result = MirrorForm::UpdateControls();
    ControlsChanged();
    return result;
}

void MirrorFormWidget::ControlsChanged() { uiMirrorFormControls(this, *this); }

/*
 * Builds the panels for drawing rectangles, ellipses and circles. Each class is both the task
 * panel and the form logic: BuildTemplate creates the controls and names them by id, and the logic
 * works on control states kept under the same ids. Actions on the controls are connected to the
 * form, and after each UpdateControls the states are mirrored back to the widgets. An id must
 * therefore agree between the layout, the tab order and the logic. Initialization runs the panel
 * part first and the form part only if that succeeds.
 */
#include "ui/shape_form_widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "generated/command_ids.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "ui/drawing_form_widget.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"

namespace {

constexpr int kAnchorXEdit = IDC_ANCHOR_X.value;
constexpr int kAnchorYEdit = IDC_ANCHOR_Y.value;
constexpr int kHeightUnits = IDC_HEIGHT_UNITS.value;
constexpr int kF4 = 115;                                      // the Windows virtual key of F4

QPushButton* pushButton(QWidget* parent, const QString& text, int id, bool isDefault = false)
{
    auto* button = uiNamed(new QPushButton(text, parent), id);
    // In a Qt dialog a focused push button with auto default on takes the Enter key. With it off,
    // Enter stays with the button marked as default.
    button->setAutoDefault(false);
    button->setDefault(isDefault);
    return button;
}

// A row of label, edit and units label.
void addValueRow(QGridLayout* grid, int row, QWidget* parent, QLabel* caption, int editId, int unitsId)
{
    auto* edit = uiNamed(new QLineEdit(parent), editId);
    caption->setBuddy(edit);
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    // A negative id means a row without units, as for the X and Y coordinates, which pass -1; the
    // third column then stays empty. Otherwise the units label is created without text.
    if (unitsId >= 0)
        grid->addWidget(uiNamed(new QLabel(parent), unitsId), row, 2);
}

// The first button is the default one and carries the OK id whatever its text, so "Apply" and
// "Create" reach the logic as the same control.
void addButtons(QVBoxLayout* layout, QWidget* parent, const QString& applyText)
{
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pushButton(parent, applyText, IDC_OK.value, true));
    buttons->addWidget(pushButton(parent, QStringLiteral("Close"), IDC_FORM_CLOSE.value));
    layout->addLayout(buttons);
}

}  // namespace

// --- Rectangle and ellipse ---------------------------------------------------------------------

RectangleEllipseFormWidget::RectangleEllipseFormWidget(DocumentSource activeDocument, bool rectangle,
                                                       QWidget* parent)
    : utTaskPanelDlg(parent), RectangleEllipseForm(std::move(activeDocument), rectangle)
{
    SetExclusive(true);
}

bool RectangleEllipseFormWidget::BuildTemplate(int templateId)
{
    // The layout follows the template id alone and does not look at the rectangle flag given to
    // the constructor, so the two have to match. An id that is neither of the two is refused
    // before any control is created.
    const bool rectangleLayout = templateId == IDD_RECTANGLE_FORM.value;
    if (!rectangleLayout && templateId != IDD_ELLIPSE_FORM.value)
        return false;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(uiBoldLabel(this, QStringLiteral("Anchor Point"), IDC_ANCHOR_HEADING.value));
    auto* anchorRow = new QHBoxLayout;
    // Tab order top-left, top-right, bottom-right, bottom-left, centre.
    anchorRow->addWidget(uiAnchorGrid(this,
                                      {IDC_ANCHOR_BUTTON_A.value, IDC_ANCHOR_BUTTON_B.value, IDC_ANCHOR_BUTTON_D.value,
                                       IDC_ANCHOR_BUTTON_C.value, IDC_ANCHOR_CENTRE.value},
                                      {0, 1, 3, 2, 4}));
    auto* anchorEdits = new QGridLayout;
    addValueRow(anchorEdits, 0, this, uiNamed(new QLabel(QStringLiteral("X:"), this), IDC_ANCHOR_X_LABEL.value),
                kAnchorXEdit, -1);
    addValueRow(anchorEdits, 1, this, uiNamed(new QLabel(QStringLiteral("Y:"), this), IDC_ANCHOR_Y_LABEL.value),
                kAnchorYEdit, -1);
    anchorRow->addLayout(anchorEdits);
    layout->addLayout(anchorRow);

    layout->addWidget(uiBoldLabel(this, QStringLiteral("Size"), IDC_SIZE_HEADING.value));
    auto* size = new QGridLayout;
    addValueRow(size, 0, this, uiNamed(new QLabel(QStringLiteral("Width (X)"), this), IDC_WIDTH_CAPTION.value),
                IDC_WIDTH_EDIT.value, IDC_WIDTH_UNITS.value);
    addValueRow(size, 1, this, uiNamed(new QLabel(QStringLiteral("Height (Y)"), this), IDC_HEIGHT_CAPTION.value),
                IDC_HEIGHT_EDIT.value, kHeightUnits);
    layout->addLayout(size);

    // The ellipse ends after the size rows; corner type, pictures and radius exist only in the
    // rectangle layout.
    if (rectangleLayout) {
        layout->addWidget(uiBoldLabel(this, QStringLiteral("Corner Type"), IDC_CORNER_HEADING.value));
        auto* corners = new QHBoxLayout;
        auto* kinds = new QVBoxLayout;
        kinds->addWidget(uiNamed(new QRadioButton(QStringLiteral("Square"), this), IDC_CORNER_SQUARE.value));
        kinds->addWidget(
            uiNamed(new QRadioButton(QStringLiteral("Radiused External"), this), IDC_CORNER_EXTERNAL.value));
        kinds->addWidget(
            uiNamed(new QRadioButton(QStringLiteral("Radiused Internal"), this), IDC_CORNER_INTERNAL.value));
        corners->addLayout(kinds);
        // The three corner pictures share one place.
        auto* pictures = new QGridLayout;
        // Sharing cell 0,0 keeps the layout still when the corner type changes, but it also means
        // that no more than one picture should be visible at a time.
        pictures->addWidget(uiPictureLabel(this, IDC_SQUARE_CORNER_PICTURE.value, 40, 40), 0, 0);
        pictures->addWidget(uiPictureLabel(this, IDC_EXTERNAL_CORNER_PICTURE.value, 40, 40), 0, 0);
        pictures->addWidget(uiPictureLabel(this, IDC_INTERNAL_CORNER_PICTURE.value, 40, 40), 0, 0);
        corners->addLayout(pictures);
        layout->addLayout(corners);
        // The group is given ids and no pointers, so it comes after the three buttons have been
        // created and named.
        uiRadioGroup(this, {IDC_CORNER_SQUARE.value, IDC_CORNER_EXTERNAL.value, IDC_CORNER_INTERNAL.value});
        auto* radius = new QGridLayout;
        addValueRow(radius, 0, this, uiNamed(new QLabel(QStringLiteral("Radius"), this), IDC_RADIUS_LABEL.value),
                    IDC_CORNER_RADIUS.value, IDC_CORNER_RADIUS_UNITS.value);
        layout->addLayout(radius);
    }
    addButtons(layout, this, QStringLiteral("Apply"));
    // Connected only now that the last control, the Close button, exists. A control added to the
    // layout belongs above this call.
    uiConnectFormControls(this, this);
    // One list serves both layouts. For an ellipse, the three corner type ids and the corner
    // radius id name controls that were not built.
    uiFormBinding(this, &Controls())
        .SetTabOrder({IDC_ANCHOR_BUTTON_A.value, IDC_ANCHOR_BUTTON_B.value, IDC_ANCHOR_BUTTON_D.value,
                      IDC_ANCHOR_BUTTON_C.value, IDC_ANCHOR_CENTRE.value, kAnchorXEdit, kAnchorYEdit,
                      IDC_WIDTH_EDIT.value, IDC_HEIGHT_EDIT.value, IDC_CORNER_SQUARE.value,
                      IDC_CORNER_EXTERNAL.value, IDC_CORNER_INTERNAL.value, IDC_CORNER_RADIUS.value, IDC_OK.value,
                      IDC_FORM_CLOSE.value});
    return true;
}

bool RectangleEllipseFormWidget::OnInitDialog()
{
    // Both bases have an OnInitDialog, so each is called by name. If the panel part fails, the
    // form part is skipped and the failure is returned.
    if (!utTaskPanelDlg::OnInitDialog())
        return false;
    return RectangleEllipseForm::OnInitDialog();
}

bool RectangleEllipseFormWidget::UpdateControls()
{
    // The logic changes the control states first and the widgets are brought in line afterwards.
    // The result is held back so that the mirroring also happens when the logic returns false.
    const bool result = RectangleEllipseForm::UpdateControls();
    ControlsChanged();
    return result;
}

// The object is passed twice because it is at once the widget that holds the controls and the form
// whose states are copied to them.
void RectangleEllipseFormWidget::ControlsChanged() { uiMirrorFormControls(this, *this); }

// --- Circle ------------------------------------------------------------------------------------

CCircleFormWidget::CCircleFormWidget(DocumentSource activeDocument, QWidget* parent)
    : utTaskPanelDlg(parent), CCircleForm(std::move(activeDocument))
{
    SetExclusive(true);
    // F4 is tied to the snapping options command for this form only; the rectangle and ellipse
    // form registers no key.
    AddAccelerator(kF4, ID_SNAPPING_OPTIONS.value);
}

bool CCircleFormWidget::BuildTemplate(int templateId)
{
    if (templateId != IDD_CIRCLE_FORM.value)
        return false;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(uiBoldLabel(this, QStringLiteral("Center Point"), IDC_ANCHOR_HEADING.value));
    auto* centreRow = new QHBoxLayout;
    centreRow->addWidget(uiPictureLabel(this, IDC_CENTRE_PICTURE.value, 40, 40));
    auto* centre = new QGridLayout;
    // These two captions get no control id, unlike the X and Y captions of the rectangle form, so
    // the logic cannot address them.
    addValueRow(centre, 0, this, new QLabel(QStringLiteral("X:"), this), IDC_CENTRE_X.value, -1);
    addValueRow(centre, 1, this, new QLabel(QStringLiteral("Y:"), this), IDC_CENTRE_Y.value, -1);
    centreRow->addLayout(centre);
    layout->addLayout(centreRow);

    auto* sizeRow = new QHBoxLayout;
    auto* choice = new QVBoxLayout;
    auto* radius = uiNamed(new QRadioButton(QStringLiteral("Radius"), this), IDC_USE_RADIUS.value);
    auto* diameter = uiNamed(new QRadioButton(QStringLiteral("Diameter"), this), IDC_USE_DIAMETER.value);
    for (QRadioButton* button : {radius, diameter}) {
        // Starts from the button's own font so that only the weight changes, not the family or the
        // size.
        QFont font = button->font();
        font.setBold(true);
        button->setFont(font);
        choice->addWidget(button);
    }
    sizeRow->addLayout(choice);
    auto* pictures = new QGridLayout;
    // The two pictures overlap in one cell, as the corner pictures of the rectangle do, so only
    // the one for the chosen radio button should be visible.
    pictures->addWidget(uiPictureLabel(this, IDC_RADIUS_PICTURE.value, 40, 40), 0, 0);
    pictures->addWidget(uiPictureLabel(this, IDC_DIAMETER_PICTURE.value, 40, 40), 0, 0);
    sizeRow->addLayout(pictures);
    layout->addLayout(sizeRow);
    uiRadioGroup(this, {IDC_USE_RADIUS.value, IDC_USE_DIAMETER.value});
    auto* size = new QGridLayout;
    // One edit takes the size for both choices, so the number in it means a radius or a diameter
    // depending on the radio button. The label starts as "R:".
    addValueRow(size, 0, this, uiNamed(new QLabel(QStringLiteral("R:"), this), IDC_RADIUS_LABEL.value),
                IDC_CIRCLE_SIZE.value, IDC_CIRCLE_SIZE_UNITS.value);
    layout->addLayout(size);
    addButtons(layout, this, QStringLiteral("Create"));
    // The radio buttons' captions are what the size label shows the first letter of.
    m_controls.Edit(IDC_USE_RADIUS.value).text = radius->text().toStdString();
    // The form state needs the captions as well as the widgets. "Radius" gives R and "Diameter"
    // gives D, so a changed or translated caption changes the label too, and both should begin
    // with different letters.
    m_controls.Edit(IDC_USE_DIAMETER.value).text = diameter->text().toStdString();
    uiConnectFormControls(this, this);
    uiFormBinding(this, &Controls())
        .SetTabOrder({IDC_CENTRE_X.value, IDC_CENTRE_Y.value, IDC_USE_RADIUS.value, IDC_USE_DIAMETER.value,
                      IDC_CIRCLE_SIZE.value, IDC_OK.value, IDC_FORM_CLOSE.value});
    return true;
}

bool CCircleFormWidget::OnInitDialog()
{
    if (!utTaskPanelDlg::OnInitDialog())
        return false;
    return CCircleForm::OnInitDialog();
}

bool CCircleFormWidget::UpdateControls()
{
    // As in the rectangle form, the states are settled before they are mirrored, and a false
    // result does not skip the mirroring.
    const bool result = CCircleForm::UpdateControls();
    ControlsChanged();
    return result;
}

void CCircleFormWidget::ControlsChanged() { uiMirrorFormControls(this, *this); }

/*
 * Builds a measuring form in code from Qt widgets: one radio button heads two-point readings, the
 * other heads span and contour readings. The class joins two bases, utTaskPanelDlg for the panel
 * widget and uiMeasureForm for the form logic, which receives the document source. BuildTemplate
 * creates the controls under their numeric ids and then connects them. Later traffic between
 * widgets and form logic goes through the ui helpers, which are given this one object in both
 * roles. No measuring is done here, and the value labels start out empty.
 */
#include "ui/measure_form_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "ui/drawing_form_widget.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"

namespace {

// The form is the parent from the start, so Qt deletes the label with the form whichever nested
// layout it is placed in.
QLabel* label(QWidget* form, const QString& text, int id)
{
    return uiNamed(new QLabel(text, form), id);
}

// A caption and its value in one row of the grid, with an optional picture before them.
void addValue(QGridLayout* grid, int row, QWidget* form, int pictureId, const QString& caption, int captionId,
              int valueId)
{
    // A negative id means no picture. Column 0 then stays empty and the caption still goes in
    // column 1, so rows with and without pictures line up.
    if (pictureId >= 0)
        grid->addWidget(uiPictureLabel(form, pictureId, 16, 16), row, 0);
    grid->addWidget(label(form, caption, captionId), row, 1);
    // The value spans columns 2 to 4, the same columns that addPoint fills with the X value, the Y
    // caption and the Y value.
    grid->addWidget(label(form, QString(), valueId), row, 2, 1, 3);
}

// A point heading with its X and Y values in one row.
void addPoint(QGridLayout* grid, int row, QWidget* form, int pictureId, const QString& caption, int captionId,
              int xLabelId, int xId, int yLabelId, int yId)
{
    // A point takes two grid rows, the heading on row and the coordinates on row + 1, so the
    // caller's next entry must start at row + 2.
    if (pictureId >= 0)
        grid->addWidget(uiPictureLabel(form, pictureId, 16, 16), row, 0);
    grid->addWidget(label(form, caption, captionId), row, 1, 1, 4);
    grid->addWidget(label(form, QStringLiteral("X:"), xLabelId), row + 1, 1);
    grid->addWidget(label(form, QString(), xId), row + 1, 2);
    grid->addWidget(label(form, QStringLiteral("Y:"), yLabelId), row + 1, 3);
    grid->addWidget(label(form, QString(), yId), row + 1, 4);
}

QRadioButton* boldOption(QWidget* form, const QString& text, int id)
{
    auto* option = uiNamed(new QRadioButton(text, form), id);
    // font() gives the widget's current font, so only the weight changes on this copy; it has no
    // effect until setFont hands it back.
    QFont font = option->font();
    font.setBold(true);
    option->setFont(font);
    return option;
}

}  // namespace

uiMeasureFormWidget::uiMeasureFormWidget(DocumentSource activeDocument, QWidget* parent)
    : utTaskPanelDlg(parent), uiMeasureForm(std::move(activeDocument))
{
    SetExclusive(true);
}

bool uiMeasureFormWidget::BuildTemplate(int templateId)
{
    // Another template id is refused before any widget or layout is made, so the form is left
    // untouched.
    if (templateId != IDD_MEASURE_FORM.value)
        return false;
    // Constructing the layout with this installs it as the form's own. A widget holds only one
    // layout, so this part is meant to run once per form.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(boldOption(this, QStringLiteral("Measure Between 2 Points "), IDC_MEASURE_POINTS.value));
    // The nested layouts are made without a parent; addLayout later gives each one to the layout
    // that holds it.
    auto* points = new QGridLayout;
    addValue(points, 0, this, IDC_MEASURE_DISTANCE_PICTURE.value, QStringLiteral("Distance:"),
             IDC_MEASURE_DISTANCE_LABEL.value, IDC_MEASURE_DISTANCE.value);
    addValue(points, 1, this, IDC_MEASURE_ANGLE_PICTURE.value, QStringLiteral("Angle:"),
             IDC_MEASURE_ANGLE_LABEL.value, IDC_MEASURE_ANGLE.value);
    addValue(points, 2, this, IDC_MEASURE_X_PICTURE.value, QStringLiteral("X Distance:"),
             IDC_MEASURE_X_DISTANCE_LABEL.value, IDC_MEASURE_X_DISTANCE.value);
    addValue(points, 3, this, IDC_MEASURE_Y_PICTURE.value, QStringLiteral("Y Distance:"),
             IDC_MEASURE_Y_DISTANCE_LABEL.value, IDC_MEASURE_Y_DISTANCE.value);
    addPoint(points, 4, this, IDC_MEASURE_FIRST_PICTURE.value, QStringLiteral("First Point:"),
             IDC_MEASURE_FIRST_LABEL.value, IDC_MEASURE_FIRST_X_LABEL.value, IDC_MEASURE_FIRST_X.value,
             IDC_MEASURE_FIRST_Y_LABEL.value, IDC_MEASURE_FIRST_Y.value);
    // The first point fills rows 4 and 5, so this one starts at row 6.
    addPoint(points, 6, this, IDC_MEASURE_CURSOR_PICTURE.value, QStringLiteral("Cursor Position:"),
             IDC_MEASURE_CURSOR_LABEL.value, IDC_MEASURE_CURSOR_X_LABEL.value, IDC_MEASURE_CURSOR_X.value,
             IDC_MEASURE_CURSOR_Y_LABEL.value, IDC_MEASURE_CURSOR_Y.value);
    layout->addLayout(points);

    layout->addWidget(boldOption(this, QStringLiteral("Span / Contour Properties"), IDC_MEASURE_SPANS.value));
    auto* spanRow = new QHBoxLayout;
    // The line, Bezier and arc pictures share one place.
    auto* kinds = new QGridLayout;
    // QGridLayout accepts several widgets in one cell and lays them over each other, so what is
    // seen there depends on which pictures are visible.
    kinds->addWidget(uiPictureLabel(this, IDC_MEASURE_LINE_PICTURE.value, 32, 32), 0, 0);
    kinds->addWidget(uiPictureLabel(this, IDC_MEASURE_BEZIER_PICTURE.value, 32, 32), 0, 0);
    kinds->addWidget(uiPictureLabel(this, IDC_MEASURE_ARC_PICTURE.value, 32, 32), 0, 0);
    spanRow->addLayout(kinds);
    auto* type = new QHBoxLayout;
    type->addWidget(label(this, QStringLiteral("Type:"), IDC_MEASURE_TYPE_LABEL.value));
    // The stretch of 1 gives the spare width to the value, keeping the caption beside it.
    type->addWidget(label(this, QString(), IDC_MEASURE_TYPE.value), 1);
    spanRow->addLayout(type, 1);
    layout->addLayout(spanRow);
    auto* span = new QGridLayout;
    addValue(span, 0, this, -1, QStringLiteral("Length:"), IDC_MEASURE_LENGTH_LABEL.value, IDC_MEASURE_LENGTH.value);
    // Rows continue from the length in row 0: the three points start at 1, 3 and 5, two rows each,
    // which leaves row 7 for the radius.
    addPoint(span, 1, this, -1, QStringLiteral("Start Point:"), IDC_MEASURE_START_LABEL.value,
             IDC_MEASURE_START_X_LABEL.value, IDC_MEASURE_START_X.value, IDC_MEASURE_START_Y_LABEL.value,
             IDC_MEASURE_START_Y.value);
    addPoint(span, 3, this, -1, QStringLiteral("End Point:"), IDC_MEASURE_END_LABEL.value,
             IDC_MEASURE_END_X_LABEL.value, IDC_MEASURE_END_X.value, IDC_MEASURE_END_Y_LABEL.value,
             IDC_MEASURE_END_Y.value);
    addPoint(span, 5, this, -1, QStringLiteral("Center Point:"), IDC_MEASURE_CENTRE_LABEL.value,
             IDC_MEASURE_CENTRE_X_LABEL.value, IDC_MEASURE_CENTRE_X.value, IDC_MEASURE_CENTRE_Y_LABEL.value,
             IDC_MEASURE_CENTRE_Y.value);
    addValue(span, 7, this, -1, QStringLiteral("Radius:"), IDC_MEASURE_RADIUS_LABEL.value, IDC_MEASURE_RADIUS.value);
    layout->addLayout(span);
    auto* vectorRow = new QHBoxLayout;
    vectorRow->addWidget(uiPictureLabel(this, IDC_MEASURE_VECTOR_PICTURE.value, 32, 32));
    vectorRow->addWidget(label(this, QStringLiteral("Vector"), IDC_MEASURE_VECTOR_HEADING.value), 1);
    layout->addLayout(vectorRow);
    auto* vector = new QGridLayout;
    addValue(vector, 0, this, -1, QStringLiteral("Area:"), IDC_MEASURE_AREA_LABEL.value, IDC_MEASURE_AREA.value);
    addValue(vector, 1, this, -1, QStringLiteral("Perimeter:"), IDC_MEASURE_PERIMETER_LABEL.value,
             IDC_MEASURE_PERIMETER.value);
    addValue(vector, 2, this, -1, QStringLiteral("Num. Spans:"), IDC_MEASURE_SPAN_COUNT_LABEL.value,
             IDC_MEASURE_SPAN_COUNT.value);
    layout->addLayout(vector);
    auto* close = uiNamed(new QPushButton(QStringLiteral("Close"), this), IDC_FORM_CLOSE.value);
    // Push buttons inside a QDialog are auto-default, so without this Enter could press Close.
    close->setAutoDefault(false);
    layout->addWidget(close);
    // This call and the two after it are given the form and control ids instead of widget
    // pointers, so they come after the last control is created.
    uiRadioGroup(this, {IDC_MEASURE_POINTS.value, IDC_MEASURE_SPANS.value});
    uiConnectFormControls(this, this);
    uiFormBinding(this, &Controls())
        .SetTabOrder({IDC_MEASURE_POINTS.value, IDC_MEASURE_SPANS.value, IDC_FORM_CLOSE.value});
    return true;
}

bool uiMeasureFormWidget::OnInitDialog()
{
    // Both bases have an OnInitDialog, hence the qualified names. The panel's runs first, and if
    // it returns false the form logic's is skipped and the result is false.
    return utTaskPanelDlg::OnInitDialog() && uiMeasureForm::OnInitDialog();
}

// The same object is passed twice, first as the widget that holds the controls and then as the
// form they belong to.
void uiMeasureFormWidget::ControlsChanged() { uiMirrorFormControls(this, *this); }

/*
 * Builds the controls of the material setup form in code and ties them to the SheetForm logic that
 * the widget inherits. A user's action goes to a logic handler such as OnEditChange or
 * OnOriginChoice, and Apply then copies the logic's control states back onto the widgets, so the
 * decisions stay in the logic. OnInitDialog starts the panel base first, then the logic, then
 * shows the result. In the other direction the logic reaches the window through small overrides
 * for the timer, the focus and repainting.
 */
#include "ui/sheet_form_widget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/session_state.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/task_panel_paint.h"

namespace {
// Works on a copy of the widget's current font, so family and size stay as they are and just the
// weight changes.
QFont boldOf(const QWidget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    return font;
}

// The bold font is derived from the new label itself, so it follows whatever font the label took
// from the form.
QLabel* boldLabel(QWidget* form, const char* text, int id)
{
    auto* label = uiNamed(new QLabel(QString::fromUtf8(text), form), id);
    label->setFont(boldOf(label));
    return label;
}

// A picture label: CreateImages draws ":/bitmaps/<id>.png" in its place.
QLabel* pictureLabel(QWidget* form, int id) { return uiPictureLabel(form, id, 40, 32); }
}  // namespace

// Bases are built in the order of the class's base list, so SheetFormHostHolder already owns the
// host when SheetForm receives *ownedHost. Moving the holder behind SheetForm there would
// dereference a pointer that isn't set up yet. The host must not be null, since it is dereferenced
// here.
SheetFormWidget::SheetFormWidget(mcMaterialBlock& target, const SheetFormOptions& options, std::unique_ptr<SheetFormHost> host,
                     QWidget* parent)
    : utTaskPanelDlg(parent), SheetFormHostHolder(std::move(host)), SheetForm(target, options, *ownedHost)
{
    SetExclusive(true);
    // One StartTimer gives one OnTimer; for another tick the timer has to be started again.
    m_timer.setSingleShot(true);
    // The timeout handler may change control states like a user's action does, so Apply follows it
    // as well.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        OnTimer();
        Apply();
    });
    // The start-up panel stops drawing its own page while the form stands in it.
    if (options.newFileMode)
        sessionState().display.startPageShown = false;
}

// Stops the timer and gives the start-up page back its drawing, mirroring the constructor.
// Options() can still be asked here because the SheetForm base is destroyed after this body has
// run.
SheetFormWidget::~SheetFormWidget()
{
    m_timer.stop();
    if (Options().newFileMode)
        sessionState().display.startPageShown = true;
}

bool SheetFormWidget::BuildTemplate(int templateId)
{
    // A foreign template id is turned down before a layout or control exists, so a false return
    // leaves the form untouched.
    if (templateId != IDD_SHEET_FORM.value)
        return false;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    auto* sizes = new QGridLayout;
    // The outer lambda captures by reference, which is fine because it is called just within this
    // function and lets the target grid be swapped below. The inner slot outlives the function and
    // therefore copies editId.
    auto addSize = [&](int row, const char* caption, int labelId, int editId, int unitsId) {
        QLabel* label = boldLabel(this, caption, labelId);
        auto* edit = uiNamed(new QLineEdit(this), editId);
        label->setBuddy(edit);
        sizes->addWidget(label, row, 0);
        sizes->addWidget(edit, row, 1);
        sizes->addWidget(uiNamed(new QLabel(this), unitsId), row, 2);
        // textEdited reports the user's typing but not setText, so text written by the program
        // does not come back as an edit.
        connect(edit, &QLineEdit::textEdited, this, [this, editId](const QString& text) {
            OnEditChange(editId, text.toStdString());
            Apply();
        });
    };
    addSize(0, "Width (x):", kWidthLabelId, IDC_SHEET_WIDTH.value, kWidthUnitsId);
    addSize(1, "Height (y):", kHeightLabelId, IDC_SHEET_HEIGHT.value, IDC_SHEET_HEIGHT_UNITS.value);
    layout->addLayout(sizes);

    // Z zero: two radios with the picture of the chosen face beside them.
    layout->addWidget(boldLabel(this, "Z Zero", IDC_SHEET_Z_ZERO_LABEL.value));
    auto* zZero = new QHBoxLayout;
    auto* zRadios = new QVBoxLayout;
    // Radios with the same parent exclude each other by default. The Z zero and unit radios are
    // both children of the form, so without groups of their own choosing "mm" would clear the Z
    // zero choice.
    auto* zGroup = new QButtonGroup(this);
    for (auto [id, caption] : {std::pair{IDC_SHEET_Z_ZERO_SURFACE.value, "Material surface"},
                               std::pair{IDC_SHEET_Z_ZERO_BED.value, "Machine bed"}}) {
        auto* radio = uiNamed(new QRadioButton(QString::fromUtf8(caption), this), id);
        zGroup->addButton(radio);
        zRadios->addWidget(radio);
        // clicked is not emitted by setChecked, so setting the radio from the logic's state does
        // not call the handler again.
        connect(radio, &QRadioButton::clicked, this, [this, id = id] {
            OnZZeroChoice(id);
            Apply();
        });
    }
    zZero->addLayout(zRadios);
    auto* pictures = new QGridLayout;
    // Both pictures share one cell because they stand for alternative choices; Apply decides which
    // one is switched on.
    pictures->addWidget(pictureLabel(this, IDC_SHEET_Z_SURFACE_PICTURE.value), 0, 0);
    pictures->addWidget(pictureLabel(this, IDC_SHEET_Z_BED_PICTURE.value), 0, 0);
    zZero->addLayout(pictures);
    layout->addLayout(zZero);

    auto* thickness = new QGridLayout;
    // addSize sees this reassignment through its reference, so the thickness row goes into its own
    // grid below the Z zero part. Row 0 is free there, although Width took row 0 of the first
    // grid.
    sizes = thickness;
    addSize(0, "Thickness (z):", IDC_SHEET_THICKNESS_LABEL.value, IDC_SHEET_THICKNESS.value,
            kThicknessUnitsId);
    layout->addLayout(thickness);

    // The XY origin: five radios at the corners and the centre of a frame.
    layout->addWidget(boldLabel(this, "XY Origin Position", kOriginCaptionId));
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* corners = new QGridLayout(frame);
    auto* originGroup = new QButtonGroup(this);
    // Grid position of each origin id: row 0 is the top and column 0 the left. Index 0 at {2, 0}
    // is thus the bottom left, and 1, 2 and 3 go on counter-clockwise to the top left at {0, 0},
    // with 4 in the centre. The order of kOriginIds and these positions must be changed together.
    const struct {
        int id, row, column;
    } origins[] = {{kOriginIds[0], 2, 0},
                   {kOriginIds[1], 2, 2},
                   {kOriginIds[2], 0, 2},
                   {kOriginIds[3], 0, 0},
                   {kOriginIds[4], 1, 1}};
    for (const auto& origin : origins) {
        auto* radio = uiNamed(new QRadioButton(frame), origin.id);
        originGroup->addButton(radio);
        corners->addWidget(radio, origin.row, origin.column, Qt::AlignCenter);
        connect(radio, &QRadioButton::clicked, this, [this, id = origin.id] {
            OnOriginChoice(id);
            Apply();
        });
    }
    layout->addWidget(frame);

    auto* useOffset = uiNamed(new QCheckBox(QStringLiteral("Use origin offset"), this), IDC_SHEET_USE_OFFSET.value);
    useOffset->setFont(boldOf(useOffset));
    connect(useOffset, &QCheckBox::clicked, this, [this](bool checked) {
        OnUseOffset(checked);
        Apply();
    });
    layout->addWidget(useOffset);
    auto* offsets = new QHBoxLayout;
    for (auto [labelId, editId, caption] : {std::tuple{IDC_SHEET_OFFSET_X_LABEL.value, IDC_SHEET_OFFSET_X.value, "X:"},
                                            std::tuple{IDC_SHEET_OFFSET_Y_LABEL.value, IDC_SHEET_OFFSET_Y.value, "Y:"}}) {
        auto* label = uiNamed(new QLabel(QString::fromUtf8(caption), this), labelId);
        auto* edit = uiNamed(new QLineEdit(this), editId);
        label->setBuddy(edit);
        offsets->addWidget(label);
        offsets->addWidget(edit);
        // Uses the same logic handler as the size fields; the copied id tells it which field was
        // edited.
        connect(edit, &QLineEdit::textEdited, this, [this, id = editId](const QString& text) {
            OnEditChange(id, text.toStdString());
            Apply();
        });
    }
    layout->addLayout(offsets);

    auto* centre =
        uiNamed(new QCheckBox(QStringLiteral("Center vectors in material"), this), IDC_SHEET_CENTRE_VECTORS.value);
    centre->setFont(boldOf(centre));
    connect(centre, &QCheckBox::clicked, this, [this](bool checked) {
        OnCentreVectors(checked);
        Apply();
    });
    layout->addWidget(centre);

    layout->addWidget(boldLabel(this, "Units", kUnitsCaptionId));
    auto* units = new QHBoxLayout;
    auto* unitGroup = new QButtonGroup(this);
    auto* inches = uiNamed(new QRadioButton(QStringLiteral("inches"), this), IDC_SHEET_INCHES.value);
    auto* millimetres = uiNamed(new QRadioButton(QStringLiteral("mm"), this), kMillimetresId);
    unitGroup->addButton(inches);
    unitGroup->addButton(millimetres);
    units->addWidget(inches);
    units->addWidget(millimetres);
    layout->addLayout(units);
    connect(inches, &QRadioButton::clicked, this, [this] {
        OnInches();
        Apply();
    });
    connect(millimetres, &QRadioButton::clicked, this, [this] {
        OnMillimetres();
        Apply();
    });

    auto* buttons = new QHBoxLayout;
    auto* ok = uiNamed(new QPushButton(QStringLiteral("OK"), this), kOkId);
    auto* cancel = uiNamed(new QPushButton(QStringLiteral("Cancel"), this), kCancelId);
    // With autoDefault off, a button does not take over the default role when it gets the focus,
    // so OK keeps it.
    for (QPushButton* button : {ok, cancel}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        // OK may destroy the form; nothing of it is touched afterwards.
        if (!OnAccept())
            Apply();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancelForm(); });
    layout->addLayout(buttons);
    layout->addStretch(1);

    // The origin radios are visited row by row as seen on the form: top left (3), top right (2),
    // centre (4), bottom left (0), bottom right (1). That is why their indexes are not in rising
    // order.
    uiFormBinding(this, &Controls())
        .SetTabOrder({IDC_SHEET_WIDTH.value, IDC_SHEET_HEIGHT.value, IDC_SHEET_Z_ZERO_SURFACE.value,
                      IDC_SHEET_Z_ZERO_BED.value, IDC_SHEET_THICKNESS.value, kOriginIds[3],
                      kOriginIds[2], kOriginIds[4],
                      kOriginIds[0], kOriginIds[1],
                      IDC_SHEET_USE_OFFSET.value, IDC_SHEET_OFFSET_X.value, IDC_SHEET_OFFSET_Y.value,
                      IDC_SHEET_CENTRE_VECTORS.value, IDC_SHEET_INCHES.value, kMillimetresId, kOkId, kCancelId});
    return true;
}

// If the base fails, the logic is never started. The call to the logic names SheetForm explicitly,
// since a plain OnInitDialog() would call this override again.
bool SheetFormWidget::OnInitDialog()
{
    if (!utTaskPanelDlg::OnInitDialog())
        return false;
    SheetForm::OnInitDialog();
    Apply();
    return true;
}

// Reports true even if Apply returns at once because another Apply is still running.
bool SheetFormWidget::UpdateControls()
{
    Apply();
    return true;
}

// Copies the logic's states onto the widgets. A call that arrives while one is running returns at
// once, so a change made here that leads back to Apply cannot recurse; the outer call finishes the
// work.
void SheetFormWidget::Apply()
{
    if (m_applying)
        return;
    m_applying = true;
    uiFormBinding(this, &Controls()).Apply();
    // The picture whose id ZZeroPicture() returns gets state 1 and the other 0. Should it return
    // neither id, both are 0.
    SetImageState(IDC_SHEET_Z_SURFACE_PICTURE.value, ZZeroPicture() == IDC_SHEET_Z_SURFACE_PICTURE.value ? 1 : 0,
                  true);
    SetImageState(IDC_SHEET_Z_BED_PICTURE.value, ZZeroPicture() == IDC_SHEET_Z_BED_PICTURE.value ? 1 : 0, true);
    m_applying = false;
}

// Starting a running QTimer restarts it, so a new delay replaces the pending one instead of adding
// a second timeout.
void SheetFormWidget::StartTimer(int delayMs) { m_timer.start(delayMs); }

void SheetFormWidget::KillTimer() { m_timer.stop(); }

// Does nothing while the width field cannot be found, for example before BuildTemplate has made
// it.
void SheetFormWidget::FocusWidthEdit()
{
    if (auto* width = uiFindControl<QLineEdit>(this, IDC_SHEET_WIDTH.value))
        width->setFocus();
}

// update() queues a paint for the event loop, so several requests in a row can end in a single
// paint.
void SheetFormWidget::RepaintForm() { update(); }

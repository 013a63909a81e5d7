/*
 * Builds the widgets of the material setup form and ties them to the logic in ToolpathPosForm.
 * User actions go to the logic, which keeps its results in the control records from Controls().
 * apply() then copies those records to the widgets and picks the Z zero picture. A handler that
 * should show a changed state therefore has to call apply() after the logic has run.
 */
#include "ui/toolpath_pos_form_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "generated/dialog_ids.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"

namespace {

// font() gives the label's present font; a copy is made bold and set back, so family and size stay
// as they were.
QLabel* boldLabel(QWidget* form, const char* text, ControlId id)
{
    auto* label = uiNamed(new QLabel(QString::fromUtf8(text), form), id.value);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A picture label: CreateImages draws ":/bitmaps/<id>.png" in its place.
QLabel* pictureLabel(QWidget* form, ControlId id) { return uiPictureLabel(form, id.value, 40, 32); }

}  // namespace

// The holder base comes before ToolpathPosForm in the class, so ownedHost is already filled when
// it is dereferenced here. Swapping the two bases would break that. The host must not be null.
ToolpathPosFormWidget::ToolpathPosFormWidget(std::unique_ptr<ToolpathPosFormHost> host, QWidget* parent)
    : utTaskPanelDlg(parent), ToolpathPosFormHostHolder(std::move(host)), ToolpathPosForm(*ownedHost)
{
    SetExclusive(true);
}

// Bases are destroyed in reverse order, so the logic goes before the host it was given.
ToolpathPosFormWidget::~ToolpathPosFormWidget() = default;

bool ToolpathPosFormWidget::BuildTemplate(int templateId)
{
    if (templateId != IDD_TOOLPATH_POS_FORM.value) {
        return false;
    }
    auto* layout = new QVBoxLayout(this);
    // Makes an edit field that reports each user edit to the logic under its own id. The id is
    // captured by value because the connection outlives this call. No apply() follows, so the slot
    // itself does not rewrite the text being typed.
    auto edit = [this](ControlId id) {
        auto* line = uiNamed(new QLineEdit(this), id.value);
        connect(line, &QLineEdit::textEdited, this,
                [this, id](const QString& text) { OnEditChange(id, text.toStdString()); });
        return line;
    };

    layout->addWidget(boldLabel(this, "Z Zero", IDC_POS_Z_ZERO_CAPTION));
    auto* zZero = new QHBoxLayout;
    auto* radios = new QVBoxLayout;
    const std::pair<ControlId, const char*> choices[] = {{IDC_POS_Z_ZERO_SURFACE, "Material Surface"},
                                                         {IDC_POS_Z_ZERO_BED, "Machine Bed"}};
    for (int i = 0; i < 2; ++i) {
        auto* radio = uiNamed(new QRadioButton(QString::fromUtf8(choices[i].second), this), choices[i].first.value);
        // Without Qt's own exclusion a click merely toggles the one button, so the apply() after
        // OnZZeroChoice has to set both from the logic. The choice passed is 0 for the surface and
        // 1 for the bed.
        radio->setAutoExclusive(false);
        radios->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, i] {
            OnZZeroChoice(i);
            apply();
        });
    }
    zZero->addLayout(radios);
    auto* pictures = new QGridLayout;
    // Both pictures share one grid cell, and apply() decides which of them is shown.
    pictures->addWidget(pictureLabel(this, IDC_POS_SURFACE_PICTURE), 0, 0);
    pictures->addWidget(pictureLabel(this, IDC_POS_BED_PICTURE), 0, 0);
    zZero->addLayout(pictures);
    layout->addLayout(zZero);

    layout->addWidget(boldLabel(this, "Thickness", IDC_POS_THICKNESS_CAPTION));
    auto* thickness = new QHBoxLayout;
    thickness->addWidget(edit(IDC_POS_THICKNESS));
    thickness->addWidget(uiNamed(new QLabel(this), IDC_POS_THICKNESS_UNITS.value));
    layout->addLayout(thickness);

    layout->addWidget(boldLabel(this, "Rapid clearance gap", IDC_POS_GAP_CAPTION));
    auto* gap = new QHBoxLayout;
    gap->addWidget(edit(IDC_POS_GAP));
    gap->addWidget(uiNamed(new QLabel(this), IDC_POS_GAP_UNITS.value));
    layout->addLayout(gap);

    layout->addWidget(boldLabel(this, "Home Position", IDC_POS_HOME_CAPTION));
    auto* home = new QHBoxLayout;
    const std::pair<ControlId, ControlId> axes[] = {{IDC_POS_HOME_X_LABEL, IDC_POS_HOME_X},
                                                    {IDC_POS_HOME_Y_LABEL, IDC_POS_HOME_Y},
                                                    {IDC_POS_HOME_Z_LABEL, IDC_POS_HOME_Z}};
    // Matched to axes by position, so the two arrays must keep the same order and length.
    const char* axisNames[] = {"X:", "Y:", "Z:"};
    for (int i = 0; i < 3; ++i) {
        home->addWidget(uiNamed(new QLabel(QString::fromLatin1(axisNames[i]), this), axes[i].first.value));
        home->addWidget(edit(axes[i].second));
    }
    layout->addLayout(home);

    auto* buttons = new QHBoxLayout;
    auto* ok = uiNamed(new QPushButton(QStringLiteral("OK"), this), kOk.value);
    auto* cancel = uiNamed(new QPushButton(QStringLiteral("Cancel"), this), kCancel.value);
    for (QPushButton* button : {ok, cancel}) {
        // With auto-default off, focus on Cancel does not take the default role from OK.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        // OK closes the form when it accepts; nothing of it is touched then.
        if (!OnAccept()) {
            apply();
        }
    });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    layout->addLayout(buttons);
    layout->addStretch(1);

    // Comes last because the tab order can only link widgets that already exist.
    uiFormBinding(this, &Controls())
        .SetTabOrder({IDC_POS_Z_ZERO_SURFACE.value, IDC_POS_Z_ZERO_BED.value, IDC_POS_THICKNESS.value, IDC_POS_GAP.value, IDC_POS_HOME_X.value,
                      IDC_POS_HOME_Y.value, IDC_POS_HOME_Z.value, kOk.value, kCancel.value});
    return true;
}

bool ToolpathPosFormWidget::OnInitDialog()
{
    // The base builds the widgets, the logic then fills the control records, and apply() shows
    // them; each step needs the one before it.
    if (!utTaskPanelDlg::OnInitDialog()) {
        return false;
    }
    ToolpathPosForm::OnInitDialog();
    apply();
    return true;
}

bool ToolpathPosFormWidget::UpdateControls()
{
    apply();
    return true;
}

// Only asks Qt for a repaint. Changed control values reach the widgets through apply().
void ToolpathPosFormWidget::RepaintForm() { update(); }

void ToolpathPosFormWidget::apply()
{
    uiFormBinding(this, &Controls()).Apply();
    // Each picture gets state 1 only if ZZeroPicture() names it, so at most one is on. For the
    // surface the states are 1 and 0, for the bed 0 and 1.
    SetImageState(IDC_POS_SURFACE_PICTURE.value, ZZeroPicture() == IDC_POS_SURFACE_PICTURE.value ? 1 : 0, true);
    SetImageState(IDC_POS_BED_PICTURE.value, ZZeroPicture() == IDC_POS_BED_PICTURE.value ? 1 : 0, true);
}

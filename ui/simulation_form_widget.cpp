/*
 * Shows the toolpath preview form with a picture column to the left of its controls, over the
 * CSimulationForm logic. BuildTemplate lays out the rows and connects the signals, OnInitDialog
 * loads the material names and starts the logic, and Apply brings the widgets, the colour swatch
 * and the switched pictures in line with the logic's state. Refresh and RepaintForm also end in
 * Apply, so the logic can ask for the same update. The m_applying flag keeps the program's own
 * changes to the material list from being taken as the user's.
 */
#include "ui/simulation_form_widget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QComboBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "generated/dialog_ids.h"
#include "ui/colour_picker_popup.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "view3d/preview_settings.h"

namespace {
// A picture's label: a transparent stand-in the form turns into its image.
QLabel* Picture(QWidget* form, int id) { return uiPictureLabel(form, id, 20, 20); }

// A control with its picture (or pictures sharing one place) to its left.
void AddRow(QWidget* form, QVBoxLayout* layout, QWidget* control, std::initializer_list<int> pictures)
{
    // Column 0 holds the pictures and column 1 the control. Several pictures go into the same
    // cell, so an on/off pair overlaps and takes the room of one.
    auto* row = new QGridLayout;
    row->setContentsMargins(0, 0, 0, 0);
    for (int id : pictures)
        row->addWidget(Picture(form, id), 0, 0);
    // Reserves the 20 pixels a picture would take, so controls without a picture line up with the
    // others.
    if (pictures.size() == 0)
        row->setColumnMinimumWidth(0, 20);
    row->addWidget(control, 0, 1);
    // Gives spare width to the control, not to the picture column.
    row->setColumnStretch(1, 1);
    layout->addLayout(row);
}

// Picture id 0 stands for no picture, so 0 cannot be used as a real picture id here.
QPushButton* AddButton(QWidget* form, QVBoxLayout* layout, const char* caption, int id, int picture = 0)
{
    auto* button = uiNamed(new QPushButton(QString::fromUtf8(caption), form), id);
    if (picture != 0)
        AddRow(form, layout, button, {picture});
    else
        AddRow(form, layout, button, {});
    return button;
}

// The pictures whose state follows the options.
constexpr int kSwitchedPictures[] = {
    IDC_PREVIEW_TEXTURE_PICTURE.value,  IDC_PREVIEW_NO_TEXTURE_PICTURE.value, IDC_PREVIEW_FILL_ON_PICTURE.value,
    IDC_PREVIEW_FILL_OFF_PICTURE.value, IDC_PREVIEW_ANIMATE_ON_PICTURE.value, IDC_PREVIEW_ANIMATE_OFF_PICTURE.value};
}  // namespace

CSimulationFormWidget::CSimulationFormWidget(CSimulationFormHost& host, QWidget* parent)
    : utTaskPanelDlg(parent), CSimulationForm(host)
{
    SetExclusive(false);
}

CSimulationFormWidget::~CSimulationFormWidget() = default;

bool CSimulationFormWidget::BuildTemplate(int templateId)
{
    // Any other id is refused before a control is made, which leaves m_material and m_colour null.
    if (templateId != IDD_PREVIEW_FORM.value)
        return false;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_material = uiNamed(new QComboBox(this), IDC_PREVIEW_MATERIAL.value);
    // The two pictures stand for a texture and for none; they share one place, and Apply sets the
    // state of each.
    AddRow(this, layout, m_material, {IDC_PREVIEW_TEXTURE_PICTURE.value, IDC_PREVIEW_NO_TEXTURE_PICTURE.value});
    auto* useFill = uiNamed(new QCheckBox(QStringLiteral("Use fill "), this), IDC_PREVIEW_USE_FILL.value);
    AddRow(this, layout, useFill, {IDC_PREVIEW_FILL_ON_PICTURE.value, IDC_PREVIEW_FILL_OFF_PICTURE.value});
    m_colour = uiNamed(new QPushButton(QStringLiteral("Inlay Color ..."), this), IDC_PREVIEW_INLAY_COLOUR.value);
    AddRow(this, layout, m_colour, {});
    auto* animate = uiNamed(new QCheckBox(QStringLiteral("Animate preview"), this), IDC_PREVIEW_ANIMATE.value);
    AddRow(this, layout, animate, {IDC_PREVIEW_ANIMATE_ON_PICTURE.value, IDC_PREVIEW_ANIMATE_OFF_PICTURE.value});
    auto* drawTool = uiNamed(new QCheckBox(QStringLiteral("Draw tool"), this), IDC_PREVIEW_DRAW_TOOL.value);
    AddRow(this, layout, drawTool, {});
    QPushButton* preview =
        AddButton(this, layout, "Preview Toolpath", IDC_PREVIEW_TOOLPATH.value, IDC_PREVIEW_TOOLPATH_PICTURE.value);
    QPushButton* previewAll = AddButton(this, layout, "Preview All Toolpaths", IDC_PREVIEW_ALL_TOOLPATHS.value,
                                        IDC_PREVIEW_ALL_PICTURE.value);
    QPushButton* waste =
        AddButton(this, layout, "Delete Waste Material", kDeleteWasteId, IDC_PREVIEW_WASTE_PICTURE.value);
    QPushButton* reset = AddButton(this, layout, "Reset Preview", kResetPreviewId, IDC_PREVIEW_RESET_PICTURE.value);
    QPushButton* save =
        AddButton(this, layout, "Save Preview Image", IDC_PREVIEW_SAVE_IMAGE.value, IDC_PREVIEW_SAVE_PICTURE.value);
    QPushButton* close = AddButton(this, layout, "Close", kCloseId);

    // This signal fires for changes by the program too, so those made under m_applying are
    // skipped, as is the negative index of an empty list.
    connect(m_material, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_applying || index < 0)
            return;
        OnMaterialChoice(index);
        Apply();
    });
    connect(useFill, &QCheckBox::clicked, this, [this](bool checked) {
        OnUseFill(checked);
        Apply();
    });
    connect(m_colour, &QPushButton::clicked, this, &CSimulationFormWidget::OnColourButton);
    // The logic receives the animate and draw-tool options as a pair, so a click on either box
    // sends the state of both.
    auto animateChanged = [this, animate, drawTool] {
        OnAnimateOption(animate->isChecked(), drawTool->isChecked());
        Apply();
    };
    connect(animate, &QCheckBox::clicked, this, animateChanged);
    connect(drawTool, &QCheckBox::clicked, this, animateChanged);
    connect(preview, &QPushButton::clicked, this, [this] { OnPreviewToolpath(); });
    connect(previewAll, &QPushButton::clicked, this, [this] { OnPreviewAllToolpaths(); });
    connect(waste, &QPushButton::clicked, this, [this] { OnDeleteWasteMaterial(); });
    connect(reset, &QPushButton::clicked, this, [this] { ResetPreview(); });
    connect(save, &QPushButton::clicked, this, [this] { OnSavePreviewImage(); });
    // The host deletes the form later, so the click's handler may finish.
    connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
    return true;
}

// Fills the material list before the logic starts, so its selected index has entries to refer to.
// The flag is raised meanwhile because clear() and the first addItem() can change the current
// index, which would otherwise count as the user choosing material 0. CSimulationForm is named
// explicitly, as an unqualified call would come back to this override.
bool CSimulationFormWidget::OnInitDialog()
{
    if (!utTaskPanelDlg::OnInitDialog())
        return false;
    m_applying = true;
    m_material->clear();
    for (const std::string& name : z3kPreview().textureNames)
        m_material->addItem(QString::fromStdString(name));
    m_applying = false;
    CSimulationForm::OnInitDialog();
    Apply();
    return true;
}

void CSimulationFormWidget::Apply()
{
    // Refresh and RepaintForm can lead here before BuildTemplate has made the controls.
    if (m_material == nullptr)
        return;
    m_applying = true;
    const int selected = SelectedMaterial();
    // The index is checked against the list, so with three names a selection of 3 or -1 leaves the
    // shown entry unchanged.
    if (selected >= 0 && selected < m_material->count())
        m_material->setCurrentIndex(selected);
    m_applying = false;
    // Repaints the button's icon in the logic's current inlay colour, so the swatch never depends
    // on which path changed it.
    QPixmap swatch(16, 16);
    swatch.fill(uiColourOf(InlayColour()));
    m_colour->setIcon(QIcon(swatch));
    uiFormBinding(this, &Controls()).Apply();
    // The pictures are drawn by the form, not their labels: the state decides.
    for (int id : kSwitchedPictures) {
        // The state comes from the logic's visible flag, not from the label: the label is hidden
        // just below, so asking the widget would give "off" for a picture that should show. Labels
        // are hidden only if the form has images to draw; with none, they stay as the binding left
        // them.
        SetImageState(id, Controls().Control(id).visible ? 1 : 0, true);
        if (QWidget* label = uiFindControl<QWidget>(this, id); label != nullptr && !Images().empty())
            label->hide();
    }
    update();
}

// A chooseColour function takes precedence over the popup. The popup's default colour is read from
// the palette at each call, so it follows a changed colour scheme.
std::optional<uint32_t> CSimulationFormWidget::AskColour(uint32_t current)
{
    if (chooseColour)
        return chooseColour(current);
    return uiRunColourPicker(InlayColourPicker(uiColourRefOf(palette().color(QPalette::WindowText))), m_colour);
}

// Without a chosen colour the logic is not told anything and the swatch stays as it is.
void CSimulationFormWidget::OnColourButton()
{
    if (const std::optional<uint32_t> colour = AskColour(InlayColour())) {
        OnInlayColour(*colour);
        Apply();
    }
}

/*
 * Shows the toolpath preview form as one plain column of controls over CSimulationFormLogic.
 * BuildTemplate makes the controls and connects them, OnInitDialog fills the material list from
 * the preview settings, and from then on option changes go to the logic and come back through
 * Apply. The command buttons call the logic directly without an Apply of their own. The m_applying
 * flag separates the program's changes to the material list from the user's.
 */
#include "ui/simulation_form.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "generated/dialog_ids.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "view3d/preview_settings.h"

namespace {
// Unpacks a colour with red in the lowest byte, then green, then blue; the top byte is ignored.
// For example 0x00FF8040 gives red 64, green 128, blue 255.
QColor ColourOf(uint32_t colourRef)
{
    return QColor(int(colourRef & 0xFF), int((colourRef >> 8) & 0xFF), int((colourRef >> 16) & 0xFF));
}

// The inverse of ColourOf: red 64, green 128 and blue 255 become 0x00FF8040. Alpha is dropped.
uint32_t ColourRefOf(const QColor& colour)
{
    return uint32_t(colour.red()) | (uint32_t(colour.green()) << 8) | (uint32_t(colour.blue()) << 16);
}

QPushButton* AddButton(QWidget* form, QVBoxLayout* layout, const char* caption, int id)
{
    auto* button = uiNamed(new QPushButton(QString::fromUtf8(caption), form), id);
    layout->addWidget(button);
    return button;
}
}  // namespace

CSimulationForm::CSimulationForm(CSimulationFormHost& host, QWidget* parent)
    : utTaskPanelDlg(parent), CSimulationFormLogic(host)
{
    SetExclusive(false);
}

CSimulationForm::~CSimulationForm() = default;

bool CSimulationForm::BuildTemplate(int templateId)
{
    // Checked before anything is created, so a refused id leaves m_material as it was.
    if (templateId != IDD_PREVIEW_FORM.value)
        return false;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_material = uiNamed(new QComboBox(this), IDC_PREVIEW_MATERIAL.value);
    layout->addWidget(m_material);
    auto* useFill = uiNamed(new QCheckBox(QStringLiteral("Use fill "), this), IDC_PREVIEW_USE_FILL.value);
    layout->addWidget(useFill);
    m_colour = uiNamed(new QPushButton(QStringLiteral("Inlay Color ..."), this), IDC_PREVIEW_INLAY_COLOUR.value);
    layout->addWidget(m_colour);
    auto* animate = uiNamed(new QCheckBox(QStringLiteral("Animate preview"), this), IDC_PREVIEW_ANIMATE.value);
    layout->addWidget(animate);
    auto* drawTool = uiNamed(new QCheckBox(QStringLiteral("Draw tool"), this), IDC_PREVIEW_DRAW_TOOL.value);
    layout->addWidget(drawTool);
    QPushButton* preview = AddButton(this, layout, "Preview Toolpath", IDC_PREVIEW_TOOLPATH.value);
    QPushButton* previewAll = AddButton(this, layout, "Preview All Toolpaths", IDC_PREVIEW_ALL_TOOLPATHS.value);
    QPushButton* waste = AddButton(this, layout, "Delete Waste Material", kDeleteWasteId);
    QPushButton* reset = AddButton(this, layout, "Reset Preview", kResetPreviewId);
    QPushButton* save = AddButton(this, layout, "Save Preview Image", IDC_PREVIEW_SAVE_IMAGE.value);
    QPushButton* close = AddButton(this, layout, "Close", kCloseId);

    // Unlike clicked, currentIndexChanged also fires when the program changes the list. m_applying
    // filters out those changes, and a negative index means that nothing is selected, as after
    // clear().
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
    connect(m_colour, &QPushButton::clicked, this, &CSimulationForm::OnColourButton);
    // Both check boxes share this handler because the logic takes the two states together; it
    // reads each box afresh whichever one was clicked.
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

bool CSimulationForm::OnInitDialog()
{
    if (!utTaskPanelDlg::OnInitDialog())
        return false;
    // Clearing the list and adding the first name both can move the current index. Without the
    // flag, filling the list would report material 0 as the user's choice before the logic has
    // started.
    m_applying = true;
    m_material->clear();
    for (const std::string& name : z3kPreview().textureNames)
        m_material->addItem(QString::fromStdString(name));
    m_applying = false;
    // The logic starts after the list is filled, so the Apply that follows can select its material
    // by index.
    CSimulationFormLogic::OnInitDialog();
    Apply();
    return true;
}

void CSimulationForm::Apply()
{
    // Lets Apply be called before the controls are built.
    if (m_material == nullptr)
        return;
    m_applying = true;
    const int selected = SelectedMaterial();
    // With five textures, 0 to 4 are accepted; -1 or 5 leaves the list's current entry alone.
    if (selected >= 0 && selected < m_material->count())
        m_material->setCurrentIndex(selected);
    m_applying = false;
    // The inlay button carries the current colour as its icon, redrawn here so that it follows
    // each change.
    QPixmap swatch(16, 16);
    swatch.fill(ColourOf(InlayColour()));
    m_colour->setIcon(QIcon(swatch));
    uiFormBinding(this, &Controls()).Apply();
    update();
}

// A chooseColour function, when set, answers in place of the dialog. The optional keeps a
// cancelled choice apart from black, whose value is 0.
std::optional<uint32_t> CSimulationForm::AskColour(uint32_t current)
{
    if (chooseColour)
        return chooseColour(current);
    // QColorDialog keeps its custom colours for the whole application, so they are set again
    // before each opening.
    for (int i = 0; i < 3; ++i)
        QColorDialog::setCustomColor(i, ColourOf(kCustomColours[i]));
    const QColor chosen = QColorDialog::getColor(ColourOf(current), this);
    // getColor returns an invalid colour when the user cancels.
    if (!chosen.isValid())
        return std::nullopt;
    return ColourRefOf(chosen);
}

// A cancelled choice changes nothing: neither the logic nor the button's swatch is touched.
void CSimulationForm::OnColourButton()
{
    if (const std::optional<uint32_t> colour = AskColour(InlayColour())) {
        OnInlayColour(*colour);
        Apply();
    }
}

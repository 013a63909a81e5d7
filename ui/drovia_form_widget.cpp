/*
 * Builds the V-bit carving form and passes edits and clicks to its logic object, whose control
 * states come back through a binding. The binding is made at the end of BuildTemplate, so apply()
 * does nothing before then; OnInitDialog and UpdateControls refresh the logic first and apply
 * afterwards. The static calculation works without a form, on the active document's selection: it
 * checks and prepares the vectors, then answers null on every path. CurrentForm is the state
 * shared between instances.
 */
#include "ui/drovia_form_widget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QVBoxLayout>

#include "cad/drawing_document.h"
#include "cad/entity_group_drawing.h"
#include "cad/pocket_form_support.h"
#include "cad/selection_list.h"
#include "cad/toolpath_form.h"
#include "core/app_message_box.h"
#include "core/contour_group.h"
#include "core/contour_tree.h"
#include "core/entity_group.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/form_control_ids.h"
#include "machining/toolpath.h"
#include "platform/message_service.h"
#include "platform/progress.h"
#include "platform/string_table.h"
#include "text/text_block.h"
#include "ui/imported_toolpath_form_widget.h"
#include "ui/toolbox.h"
#include "ui/wrapping_check_box.h"

using namespace uiformtext;

namespace {

using mcformids::kCalculate;
using mcformids::kClose;
// The two pictures share one place; the logic shows one of them.
constexpr ControlId kPictures[] = {IDC_DROVIA_PICTURE_NO_FLAT, IDC_DROVIA_PICTURE_FLAT};

// The contours of each text block on its own (the carving of text works
// block by block).
std::vector<std::unique_ptr<vdContourGroup>> collectTextContours(kxDrawingDocument& document)
{
    std::vector<std::unique_ptr<vdContourGroup>> groups;
    const double tolerance = uiGatherTolerance();
    for (kxCadObject* object : document.GetSelection().GetObjects()) {
        auto group = std::make_unique<vdContourGroup>(true);
        bool flag = true;
        // A null object, or one whose contours can't be added, is passed over and its group is
        // freed at the end of the turn. The result can therefore be shorter than the selection:
        // three objects with one null give at most two groups.
        if (object != nullptr && object->AppendContours(*group, tolerance, &flag)) {
            groups.push_back(std::move(group));
        }
    }
    return groups;
}

}  // namespace

uiDroviaFormWidget* uiDroviaFormWidget::CurrentForm = nullptr;

uiDroviaFormWidget::uiDroviaFormWidget(std::unique_ptr<uiDroviaForm> logic, QWidget* parent)
    : utTaskPanelDlg(parent), m_logic(std::move(logic))
{
    // A missing logic is replaced by one with default hooks, because the slots, the binding and
    // Logic() all dereference m_logic without a check.
    if (!m_logic) {
        m_logic = std::make_unique<uiDroviaForm>(uiToolpathFormHooks());
    }
    SetExclusive(true);
    CurrentForm = this;
}

uiDroviaFormWidget::~uiDroviaFormWidget()
{
    // A newer form may already have taken CurrentForm over. uiShowDroviaForm makes the new form
    // before closing the old one, so clearing the pointer without this test would lose the new
    // form.
    if (CurrentForm == this) {
        CurrentForm = nullptr;
    }
}

bool uiDroviaFormWidget::BuildTemplate(int templateId)
{
    if (templateId != IDD_DROVIA_FORM.value) {
        return false;
    }
    auto* layout = new QVBoxLayout(this);
    auto label = [this](const QString& text, ControlId id) { return uiNamed(new QLabel(text, this), id.value); };
    auto edit = [this](ControlId id) {
        auto* line = uiNamed(new QLineEdit(this), id.value);
        // Typing goes to the logic with no apply() afterwards, unlike a button click. textEdited
        // is used because it stays silent when the binding sets the text from code.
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
    // Takes the logic's method as a member pointer, so one helper serves each button that acts and
    // then refreshes. The action runs before apply(), which must read the states the action
    // leaves.
    auto button = [this](const char* text, ControlId id, void (uiDroviaForm::*action)()) {
        auto* push = uiNamed(new QPushButton(QString::fromLatin1(text), this), id.value);
        connect(push, &QPushButton::clicked, this, [this, action] {
            (m_logic.get()->*action)();
            apply();
        });
        return push;
    };

    QLabel* depths = label(QStringLiteral("Cutting Depths"), IDC_PROFILE_DEPTHS_CAPTION);
    QFont boldFont = depths->font();
    boldFont.setBold(true);
    depths->setFont(boldFont);
    layout->addWidget(depths);

    // Captions, edits and units in columns, the flat-depth switch on a line
    // of its own and the pictures under them: side by side they do not fit
    // the panel's width.
    auto* depthsGrid = new QGridLayout;
    depthsGrid->addWidget(new QLabel(QStringLiteral("Start Depth (D)"), this), 0, 0);
    depthsGrid->addWidget(edit(IDC_PROFILE_START_DEPTH), 0, 1);
    depthsGrid->addWidget(label(QString(), IDC_PROFILE_START_DEPTH_UNITS), 0, 2);
    auto* flatBottom = uiNamed(new QCheckBox(QStringLiteral(" Flat Depth (F)"), this), IDC_DROVIA_FLAT_BOTTOM.value);
    connect(flatBottom, &QCheckBox::clicked, this, [this] {
        m_logic->OnFlatDepth();
        apply();
    });
    // The switch spans all three columns, so its long text doesn't widen the caption column.
    depthsGrid->addWidget(flatBottom, 1, 0, 1, 3);
    depthsGrid->addWidget(label(QStringLiteral("Flat Depth"), IDC_DROVIA_FLAT_DEPTH_CAPTION), 2, 0);
    depthsGrid->addWidget(edit(IDC_DROVIA_FLAT_DEPTH), 2, 1);
    // The units beside the flat depth carry the cut depth units' id, so that is the id the logic
    // has to use for their text.
    depthsGrid->addWidget(label(QString(), IDC_PROFILE_CUT_DEPTH_UNITS), 2, 2);
    // Spare width goes to the edits, leaving captions and units at their natural width.
    depthsGrid->setColumnStretch(1, 1);
    layout->addLayout(depthsGrid);
    // Square places: the two pictures are square (they are the profile and
    // pocket forms' pictures), and a picture is drawn at its place's width.
    auto* pictures = new QGridLayout;
    for (ControlId id : kPictures) {
        pictures->addWidget(uiPictureLabel(this, id.value, 48, 48), 0, 0, Qt::AlignHCenter);
    }
    layout->addLayout(pictures);

    QLabel* carvingCaption = label(QStringLiteral("V Tool"), IDC_PROFILE_TOOL_CAPTION);
    // Reuses the bold font made for the depths heading, so both headings look alike.
    carvingCaption->setFont(boldFont);
    row({carvingCaption, uiPictureLabel(this, IDC_DROVIA_CARVING_TOOL_PICTURE.value, 32, 32)});
    layout->addWidget(label(QString(), IDC_PROFILE_TOOL_NAME));
    row({button("Select ...", IDC_PROFILE_SELECT_TOOL, &uiDroviaForm::OnSelectCarvingTool),
         button("Edit ...", IDC_PROFILE_EDIT_TOOL, &uiDroviaForm::OnEditCarvingTool)});

    auto* areaClear = uiNamed(new uiWrappingCheckBox(QStringLiteral("Use Flat Area Clearance Tool"), this),
                              IDC_DROVIA_USE_AREA_CLEAR.value);
    connect(areaClear, &QCheckBox::clicked, this, [this] {
        m_logic->OnUseAreaClearTool();
        apply();
    });
    row({areaClear, uiPictureLabel(this, IDC_DROVIA_FLAT_TOOL_PICTURE.value, 32, 32)});
    layout->addWidget(label(QString(), IDC_DROVIA_FLAT_TOOL_NAME));
    row({button("Select ...", IDC_DROVIA_SELECT_FLAT_TOOL, &uiDroviaForm::OnSelectFlatTool),
         button("Edit ...", IDC_DROVIA_EDIT_FLAT_TOOL, &uiDroviaForm::OnEditFlatTool)});

    // Fixed captions such as this one get no id, so the binding has no number to find them by; the
    // value beside it has one.
    row({new QLabel(QStringLiteral("Safe Z"), this), label(QString(), IDC_PROFILE_SAFE_Z)});
    layout->addWidget(new QLabel(QStringLiteral("Home Position"), this));
    layout->addWidget(label(QString(), IDC_PROFILE_HOME));
    row({new QLabel(QStringLiteral("Name:"), this), edit(IDC_PROFILE_NAME)});

    auto* calculate = button("Calculate", kCalculate, &uiDroviaForm::OnCalculate);
    // Calculate makes no V-bit carving toolpath here; the status bar says
    // so while the pointer is over the button and once it is pressed.
    const QString notCalculated = QString::fromStdString(appString(IDS_DROVIA_NOT_CALCULATED));
    calculate->setStatusTip(notCalculated);
    // This is the button's second click handler. Qt runs handlers in the order they were
    // connected, so OnCalculate and apply() have finished before the tip is sent.
    connect(calculate, &QPushButton::clicked, this, [this, notCalculated] {
        QStatusTipEvent tip(notCalculated);
        // Sending is synchronous, so an event on the stack is enough. Qt passes a status tip up
        // through the parent widgets until one accepts it, as a main window does.
        QCoreApplication::sendEvent(this, &tip);
    });
    // Connected by hand instead of through button(), so that no apply() touches the form after
    // OnClose, which may have closed it.
    auto* close = uiNamed(new QPushButton(QStringLiteral("Close"), this), kClose.value);
    connect(close, &QPushButton::clicked, this, [this] { m_logic->OnClose(); });
    row({calculate, close});
    // Qt makes push buttons in a dialog auto-default, and Enter in an edit field could then press
    // one. The loop reaches only the buttons that exist by now, so it has to follow the last of
    // them.
    for (QPushButton* push : findChildren<QPushButton*>()) {
        push->setAutoDefault(false);
    }

    // Made once all named controls exist. It points into the logic's control states; m_logic is
    // declared before m_binding, so the binding is destroyed first and never outlives them.
    m_binding = std::make_unique<uiFormBinding>(this, &m_logic->Controls());
    m_binding->SetTabOrder({IDC_PROFILE_START_DEPTH.value, IDC_DROVIA_FLAT_BOTTOM.value, IDC_DROVIA_FLAT_DEPTH.value,
                            IDC_PROFILE_SELECT_TOOL.value, IDC_PROFILE_EDIT_TOOL.value,
                            IDC_DROVIA_USE_AREA_CLEAR.value, IDC_DROVIA_SELECT_FLAT_TOOL.value,
                            IDC_DROVIA_EDIT_FLAT_TOOL.value, IDC_PROFILE_NAME.value, kCalculate.value, kClose.value});
    return true;
}

bool uiDroviaFormWidget::OnInitDialog()
{
    utTaskPanelDlg::OnInitDialog();
    // Values go into the logic's states first and then onto the controls; the other order would
    // show the states from before loading.
    m_logic->ShowValues();
    apply();
    return true;
}

bool uiDroviaFormWidget::UpdateControls()
{
    // The answer is kept while the form is refreshed, so the controls are updated whether or not
    // the logic is ready.
    const bool ready = m_logic->UpdateControls();
    apply();
    return ready;
}

void uiDroviaFormWidget::apply()
{
    // There is no binding before BuildTemplate has run, or after it refused a template id.
    if (!m_binding) {
        return;
    }
    m_binding->Apply();
    // The filter accepts both pictures, so the choice between them rests on the logic's states
    // alone.
    uiSwitchPictures(*this, m_logic->Controls(), kPictures, [](ControlId, bool) { return true; });
}

std::unique_ptr<mcToolpath> uiDroviaFormWidget::CalculateToolpath(bool showMessages, const mcDroviaParameterData& record,
                                                            const mcToolpathPosData& posData,
                                                            const mcTool* carvingTool, utProgressBar* progress,
                                                            const mcTool* flatTool, bool previews)
{
    // The carving itself is not made here: the settings are taken and kept only.
    (void)posData;
    (void)carvingTool;
    (void)flatTool;
    (void)previews;
    kxDrawingDocument* document = uiActiveDocument();
    // Without an open document there is nothing to prepare, and no message is shown even when
    // messages are asked for.
    if (document == nullptr) {
        return nullptr;
    }
    std::optional<uiSelectedVectors> vectors = uiGatherSelectedVectors(*document, true, showMessages);
    if (!vectors) {
        return nullptr;
    }
    // Borrowed from vectors, which must stay alive while the tree below uses the group.
    vdContourGroup* group = vectors->contours.get();
    if (group->GetCount() == 0) {
        return nullptr;
    }
    // A selection containing text takes the block-by-block path. It builds no tree, so it can't
    // end in a failed build and doesn't use the progress bar.
    if (document->GetSelection().ContainsKindOf(BRANTOL_RUNTIME_CLASS(txtBlock), true)) {
        collectTextContours(*document);
    } else {
        vdContourTree tree(group, false, false, record.tolerance, progress);
        if (tree.IsBuildFailed()) {
            // A failed build leaves before the message below, so the user isn't told that no
            // toolpath was generated.
            return nullptr;
        }
    }
    // A null progress bar counts as not cancelled: with messages on and no bar the box appears,
    // with a cancelled bar it doesn't.
    if (showMessages && !(progress != nullptr && progress->IsCancelled())) {
        AppMessageBoxFromResource(IDS_NO_TOOLPATH_GENERATED, MB_OK);
    }
    return nullptr;
}

bool uiDroviaFormWidget::Recalculate(mcToolpath& toolpath, const mcToolpathPosData& posData, utProgressBar* progress)
{
    mcDroviaParameterData record;
    std::unique_ptr<mcTool> carvingTool;
    std::unique_ptr<mcTool> flatTool;
    // Fills the record and both tools from the stored toolpath; if they can't be read, the
    // calculation isn't started.
    if (!uiDroviaForm::ReadToolpathParameters(&toolpath, record, carvingTool, flatTool, uiToolpathFormHooks())) {
        return false;
    }
    // The tools stay owned here and are lent as plain pointers for the length of the call.
    // Messages are off, so this path doesn't raise the box for a missing toolpath.
    return CalculateToolpath(false, record, posData, carvingTool.get(), progress, flatTool.get(), true) != nullptr;
}

bool uiShowDroviaForm(BrantolAppToolbox& host, std::unique_ptr<uiDroviaForm> logic)
{
    // Tested before the widget exists, so a refusal leaves CurrentForm unchanged and frees the
    // passed logic on return.
    if (!host.HasWindow()) {
        return false;
    }
    // The constructor points CurrentForm at this form before the old one is closed; the old form's
    // destructor then sees that it is no longer current and leaves the pointer alone.
    auto* form = new uiDroviaFormWidget(std::move(logic));
    host.CloseForm();
    return host.ShowForm(form, IDD_DROVIA_FORM.value, IDS_DROVIA_TOOLPATH, IDD_DROVIA_FORM.value) != nullptr;
}

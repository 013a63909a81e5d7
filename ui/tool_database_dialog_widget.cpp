/*
 * Builds the tool database dialog around an mcToolDatabaseDialog, which keeps the tools, the
 * selection and the values being edited. Handlers pass the user's action to that logic and then
 * call Refresh to rewrite the controls from it; those that can change the list's rows call
 * FillList first. The m_refreshing flag keeps the list's row signal, which Qt also raises for
 * changes made by code, from being taken for a choice by the user. Sample tools supply the
 * outlines for the type icons and pictures. uiToolChooser runs the dialog modally and returns a
 * copy of the tool selected in it.
 */
#include "ui/tool_database_dialog_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_profile.h"
#include "core/contour_data.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/tool_data.h"
#include "machining/tool_shapes.h"
#include "platform/string_table.h"
#include "ui/draw_vector_button.h"

namespace {

constexpr int kOk = 1;
constexpr int kCancel = 2;

QString Text(StringId id) { return QString::fromStdString(appString(id)); }

// A tool of the type, 6 mm across, whose side profile stands for the type.
std::unique_ptr<mcTool> SampleTool(int32_t type)
{
    // The sizes are in millimetres. The 6 mm diameter matters to TypeIcon, whose cut-off height of
    // 12 is twice this value.
    mcToolData data;
    data.unitsMm = true;
    data.toolDia = 6.0;
    data.stepdown = 1.0;
    data.stepover = 2.0;
    switch (type) {
    case mcToolBallNose:
        return std::make_unique<mcBallNoseTool>(data);
    case mcToolEndMill:
        return std::make_unique<mcEndMillTool>(data);
    case mcToolRadiusedEndMill:
        return std::make_unique<mcRadiusedEndMillTool>(1.0, data);
    case mcToolVBit:
        return std::make_unique<mcVBitTool>(90.0, data);
    case mcToolEngraving:
        return std::make_unique<mcEngravingTool>(30.0, 1.0, data);
    case mcToolRadiusedEngraving:
        return std::make_unique<mcRadiusedEngravingTool>(30.0, 0.5, data);
    case mcToolDrill:
    // Both drill types share one sample, so their icons look the same.
    case mcToolBradPointDrill:
        return std::make_unique<mcDrillTool>(data, 118.0);
    case mcToolDiamondDrag:
        return std::make_unique<mcDiamondDragTool>(0.2, 90.0, data);
    // A type without a sample gives null. TypeIcon then draws a plain rectangle, and the picture
    // buttons in Build are left without a shape.
    default:
        return nullptr;
    }
}

// The list's 16 x 16 icon of a type: the whole cutter's outline.
QIcon TypeIcon(int32_t type)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined contents, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    std::unique_ptr<mcTool> tool = SampleTool(type);
    std::vector<gePoint2> points;
    // The plain shape stands in when there is no sample, when the profile cannot be worked out, or
    // when it has fewer than two points and so gives no line.
    if (!tool || !tool->ApproximateProfile(points) || points.size() < 2) {
        QPainter painter(&pixmap);
        painter.setPen(QColor(20, 20, 20));
        painter.drawRect(4, 1, 7, 13);  // a form tool: a plain shank
        return QIcon(pixmap);
    }
    // Only the cutting end: up to twice the diameter above the tip.
    double top = 0;
    for (const gePoint2& p : points)
        top = std::max(top, std::min(p.y, 12.0));
    // top is capped at 12 above, so the divisor is 12 and the types share one scale of 14 / 12,
    // about 1.17 pixels per mm. A radius of 3 mm then reaches 3.5 pixels from the middle, and 12
    // mm of height takes 14 pixels.
    const double scale = 14.0 / std::max(top, 12.0);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 20, 20), 1.0));
    QPolygonF right;
    QPolygonF left;
    for (const gePoint2& p : points) {
        // Higher points are left out rather than clipped, so the outline is made only of points at
        // or below 12 mm.
        if (p.y > 12.0)
            continue;
        // The profile gives one side of the cutter, with x measured from its axis, so it is drawn
        // twice, mirrored about x = 8. Pixmap rows count downwards, hence the subtraction: a tip
        // at (0, 0) lands on (8, 15).
        right << QPointF(8.0 + p.x * scale, 15.0 - p.y * scale);
        left << QPointF(8.0 - p.x * scale, 15.0 - p.y * scale);
    }
    painter.drawPolyline(right);
    painter.drawPolyline(left);
    return QIcon(pixmap);
}

// An id of 0 leaves the label without a control name; that is used for fixed captions such as the
// spindle speed's.
QLabel* Label(QWidget* parent, const QString& text, int id = 0)
{
    auto* label = new QLabel(text, parent);
    if (id != 0)
        uiNamed(label, id);
    return label;
}

// The group is made without a parent and gets one when the layout it is added to belongs to a
// widget.
QGroupBox* Group(const QString& title, int id)
{
    auto* group = uiNamed(new QGroupBox(title), id);
    QFont bold = group->font();
    bold.setBold(true);
    group->setFont(bold);
    return group;
}

}  // namespace

// A pair of arrow buttons that holds no value: it only reports the direction, and whoever listens
// to stepped changes the number. The loop makes the up arrow first, so it sits on top.
uiUpDown::uiUpDown(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (bool up : {true, false}) {
        auto* arrow = new QToolButton(this);
        arrow->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
        arrow->setObjectName(up ? "up" : "down");
        arrow->setFixedSize(16, 11);
        connect(arrow, &QToolButton::clicked, this, [this, up] { emit stepped(up); });
        layout->addWidget(arrow);
    }
}

// m_binding is given the logic's controls, so m_logic must be initialised before it, which depends
// on the order of declaration in the class. Build has to come before FillList and Refresh, as both
// use the widgets it creates.
mcToolDatabaseDialogWidget::mcToolDatabaseDialogWidget(const mcToolChoice& choice, mcToolDatabaseDialog::Hooks hooks,
                                           std::filesystem::path databasePath, QWidget* parent)
    : QDialog(parent),
      m_logic(std::make_unique<mcToolDatabaseDialog>(choice, std::move(hooks), std::move(databasePath))),
      m_binding(this, &m_logic->Controls())
{
    setObjectName(uiControlName(IDD_TOOL_DATABASE.value));
    setWindowTitle(QString::fromStdString(m_logic->Caption()));
    Build();
    FillList();
    Refresh();
}

mcToolDatabaseDialogWidget::~mcToolDatabaseDialogWidget() = default;

// textEdited is raised by typing and not by setText, so the rewriting done in Refresh does not
// return here as an edit. Refresh follows each keystroke, so whatever the logic changed in answer
// shows at once.
QLineEdit* mcToolDatabaseDialogWidget::Edit(int id)
{
    auto* edit = uiNamed(new QLineEdit(this), id);
    edit->setMaximumWidth(90);
    connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        m_logic->OnEdited(id, text.toStdString());
        Refresh();
    });
    return edit;
}

// Runs once, from the constructor. It only creates, lays out and connects the widgets; their
// values come from the first Refresh.
void mcToolDatabaseDialogWidget::Build()
{
    auto* outer = new QHBoxLayout(this);

    // The list and its commands.
    auto* listGroup = Group(tr("Tool List"), IDC_TOOL_DB_LIST_GROUP.value);
    auto* listLayout = new QGridLayout(listGroup);
    m_list = uiNamed(new QListWidget(listGroup), kToolDbListControl);
    m_list->setIconSize(QSize(16, 16));
    m_list->setMinimumWidth(200);
    m_list->setToolTip(Text(IDS_TOOLPATH_LIST_DESCRIPTION));
    listLayout->addWidget(m_list, 0, 0, 1, 3);
    auto* order = uiNamed(new uiUpDown(listGroup), IDC_TOOL_DB_ORDER_SPIN.value);
    listLayout->addWidget(order, 0, 3, Qt::AlignVCenter);
    auto* newButton = uiNamed(new QPushButton(tr("New ..."), listGroup), IDC_TOOL_DB_NEW.value);
    auto* copyButton = uiNamed(new QPushButton(tr("Copy ..."), listGroup), IDC_TOOL_DB_COPY.value);
    auto* deleteButton = uiNamed(new QPushButton(tr("Delete"), listGroup), IDC_TOOL_DB_DELETE.value);
    listLayout->addWidget(newButton, 1, 0);
    listLayout->addWidget(copyButton, 1, 1);
    listLayout->addWidget(deleteButton, 1, 2);
    outer->addWidget(listGroup);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // Ignored are rows set by FillList and Refresh, the -1 Qt reports when no row is current,
        // and the row the logic has selected already.
        if (m_refreshing || row < 0 || row == m_logic->Selection())
            return;
        m_logic->SelectTool(row);
        // Filling and refreshing both set the current row from Selection(), so the list ends up on
        // the row the logic settled on, even if that is not the one clicked.
        FillList();
        Refresh();
    });
    // A double click goes through the overridden accept(), so it passes the same check as the OK
    // button.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    // The logic moves the tool and its selection, and the list is then rebuilt from it; the rows
    // are not moved directly.
    connect(order, &uiUpDown::stepped, this, [this](bool up) {
        m_logic->OnMove(up);
        FillList();
        Refresh();
    });
    connect(newButton, &QPushButton::clicked, this, [this] {
        m_logic->OnNew();
        FillList();
        Refresh();
    });
    connect(copyButton, &QPushButton::clicked, this, [this] {
        m_logic->OnCopy();
        FillList();
        Refresh();
    });
    connect(deleteButton, &QPushButton::clicked, this, [this] {
        m_logic->OnDelete();
        FillList();
        Refresh();
    });

    // The shown tool.
    auto* right = new QVBoxLayout;
    auto* info = Group(tr("Tool Info"), IDC_TOOL_DB_INFO_GROUP.value);
    auto* infoLayout = new QGridLayout(info);
    infoLayout->addWidget(Label(info, tr("Name"), IDC_TOOL_DB_NAME_LABEL.value), 0, 0);
    QLineEdit* name = Edit(IDC_TOOL_DB_NAME.value);
    // Lifts the 90 pixel limit that Edit() puts on every field, so the name can use the full
    // width.
    name->setMaximumWidth(QWIDGETSIZE_MAX);
    infoLayout->addWidget(name, 0, 1, 1, 3);
    infoLayout->addWidget(Label(info, tr("Tool Type"), IDC_TOOL_DB_TYPE_LABEL.value), 1, 0);
    m_type = uiNamed(new QComboBox(info), IDC_TOOL_DB_TYPE.value);
    // OnTypeChosen receives the row and TypeIndex() is set as one, so the rows must stay in the
    // order of TypeEntries().
    for (const auto& entry : m_logic->TypeEntries())
        m_type->addItem(TypeIcon(entry.type), QString::fromStdString(entry.text), entry.type);
    infoLayout->addWidget(m_type, 1, 1, 1, 3);
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        m_logic->OnTypeChosen(index);
        Refresh();
    });

    auto* geometry = Group(tr("Geometry"), IDC_TOOL_DB_GEOMETRY_GROUP.value);
    auto* geometryLayout = new QGridLayout(geometry);
    geometryLayout->addWidget(Label(geometry, tr("Diameter (D)"), IDC_TOOL_DB_DIAMETER_LABEL.value), 0, 0);
    geometryLayout->addWidget(Edit(IDC_TOOL_DB_DIAMETER.value), 0, 1);
    m_units = uiNamed(new QComboBox(geometry), IDC_TOOL_DB_UNITS.value);
    // Millimetres must stay first: row 0 is passed on as true, and Refresh turns UnitsMm() back
    // into row 0 or 1.
    m_units->addItems({Text(IDS_UNITS_MM), Text(IDS_UNITS_INCHES)});
    geometryLayout->addWidget(m_units, 0, 2, 1, 2);
    connect(m_units, &QComboBox::activated, this, [this](int index) {
        m_logic->OnUnitsChosen(index == 0);
        Refresh();
    });
    geometryLayout->addWidget(Label(geometry, {}, IDC_TOOL_DB_ANGLE_LABEL.value), 1, 0);
    geometryLayout->addWidget(Edit(kToolDbAngleControl), 1, 1);
    auto* angleSpin = uiNamed(new uiUpDown(geometry), IDC_TOOL_DB_ANGLE_SPIN.value);
    geometryLayout->addWidget(angleSpin, 1, 2);
    geometryLayout->addWidget(Label(geometry, tr("degrees"), IDC_TOOL_DB_ANGLE_UNIT.value), 1, 3);
    geometryLayout->addWidget(Label(geometry, {}, IDC_TOOL_DB_FLAT_LABEL.value), 2, 0);
    geometryLayout->addWidget(Edit(IDC_TOOL_DB_FLAT.value), 2, 1);
    geometryLayout->addWidget(Label(geometry, {}, IDC_TOOL_DB_FLAT_UNIT.value), 2, 3);
    // One picture per type, only the shown type's visible.
    auto* pictures = new QHBoxLayout;
    const std::pair<int, int32_t> kinds[] = {
        {IDC_TOOL_DB_PICTURE_BALL_NOSE.value, mcToolBallNose},
        {IDC_TOOL_DB_PICTURE_END_MILL.value, mcToolEndMill},
        {IDC_TOOL_DB_PICTURE_RADIUSED_END_MILL.value, mcToolRadiusedEndMill},
        {IDC_TOOL_DB_PICTURE_VBIT.value, mcToolVBit},
        {IDC_TOOL_DB_PICTURE_ENGRAVING.value, mcToolEngraving},
        {IDC_TOOL_DB_PICTURE_RADIUSED_ENGRAVING.value, mcToolRadiusedEngraving},
        {IDC_TOOL_DB_PICTURE_DRILL.value, mcToolDrill},
        {IDC_TOOL_DB_PICTURE_DIAMOND_DRAG.value, mcToolDiamondDrag},
    };
    for (const auto& [id, type] : kinds) {
        auto* picture = uiNamed(new mcDrawVectorButton(geometry), id);
        picture->setFixedSize(64, 64);
        picture->setFlat(true);
        // These buttons are used as pictures only, so they take no focus and mouse events pass
        // through them.
        picture->setFocusPolicy(Qt::NoFocus);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (std::unique_ptr<mcTool> sample = SampleTool(type); sample && sample->GetProfile())
            picture->SetShapeFromProfile(*sample->GetProfile());
        pictures->addWidget(picture);
    }
    // The form tool has no fixed sample; its shape is set or cleared in Refresh from the profile
    // of the tool being shown.
    m_formTool = uiNamed(new mcDrawVectorButton(geometry), IDC_TOOL_DB_FORM_TOOL_DRAW.value);
    m_formTool->setFixedSize(64, 64);
    m_formTool->setFocusPolicy(Qt::NoFocus);
    pictures->addWidget(m_formTool);
    // The pictures stand in a column of their own beside the three rows of fields.
    geometryLayout->addLayout(pictures, 0, 4, 3, 1);

    auto* cutting = Group(tr("Cutting Parameters"), IDC_TOOL_DB_CUTTING_GROUP.value);
    auto* cuttingLayout = new QGridLayout(cutting);
    cuttingLayout->addWidget(Label(cutting, {}, IDC_TOOL_DB_PASS_DEPTH_LABEL.value), 0, 0);
    cuttingLayout->addWidget(Edit(IDC_TOOL_DB_PASS_DEPTH.value), 0, 1);
    cuttingLayout->addWidget(Label(cutting, {}, IDC_TOOL_DB_PASS_DEPTH_UNIT.value), 0, 2);
    // The control ids of one stepover row, so that both rows come from the same loop and have the
    // same layout and handling.
    struct StepRow {
        int label, length, unit, percent, spin, sign;
    };
    const StepRow rows[] = {
        {kToolDbStepoverLabel, IDC_TOOL_DB_STEPOVER.value, IDC_TOOL_DB_STEPOVER_UNIT.value,
         IDC_TOOL_DB_STEPOVER_PERCENT.value, IDC_TOOL_DB_STEPOVER_SPIN.value, IDC_TOOL_DB_STEPOVER_PERCENT_SIGN.value},
        {IDC_TOOL_DB_CLEAR_LABEL.value, IDC_TOOL_DB_CLEAR_STEPOVER.value, IDC_TOOL_DB_CLEAR_UNIT.value,
         IDC_TOOL_DB_CLEAR_PERCENT.value, IDC_TOOL_DB_CLEAR_SPIN.value, IDC_TOOL_DB_CLEAR_PERCENT_SIGN.value},
    };
    // Row 0 already holds the pass depth.
    int row = 1;
    for (const StepRow& step : rows) {
        cuttingLayout->addWidget(Label(cutting, tr("Clearance Pass Stepover"), step.label), row, 0);
        cuttingLayout->addWidget(Edit(step.length), row, 1);
        cuttingLayout->addWidget(Label(cutting, {}, step.unit), row, 2);
        cuttingLayout->addWidget(Edit(step.percent), row, 3);
        auto* spin = uiNamed(new uiUpDown(cutting), step.spin);
        cuttingLayout->addWidget(spin, row, 4);
        cuttingLayout->addWidget(Label(cutting, "%", step.sign), row, 5);
        // Copied to a local because step refers to an array that is gone when Build returns, while
        // the handler runs much later.
        const int spinId = step.spin;
        connect(spin, &uiUpDown::stepped, this, [this, spinId](bool up) {
            m_logic->OnSpin(spinId, up);
            Refresh();
        });
        ++row;
    }

    auto* feeds = Group(tr("Feeds and Speeds"), IDC_TOOL_DB_FEEDS_GROUP.value);
    auto* feedsLayout = new QGridLayout(feeds);
    feedsLayout->addWidget(Label(feeds, tr("Spindle Speed")), 0, 0);
    feedsLayout->addWidget(Edit(IDC_TOOL_DB_SPINDLE_SPEED.value), 0, 1);
    feedsLayout->addWidget(Label(feeds, tr("r.p.m")), 0, 2);
    feedsLayout->addWidget(Label(feeds, tr("Feed Rate")), 1, 0);
    feedsLayout->addWidget(Edit(IDC_TOOL_DB_FEED_RATE.value), 1, 1);
    feedsLayout->addWidget(Label(feeds, tr("Plunge Rate")), 2, 0);
    feedsLayout->addWidget(Edit(IDC_TOOL_DB_PLUNGE_RATE.value), 2, 1);
    m_rateUnits = uiNamed(new QComboBox(feeds), IDC_TOOL_DB_RATE_UNITS.value);
    // The row number is handed to OnRateUnitsChosen and RateUnits() is set as a row, so the rows
    // must follow the order of the enumeration. The captions come from a temporary tool record,
    // which keeps the wording the same as GetRateUnitsText() gives for real tools.
    for (int units = mcRateMmPerSecond; units <= mcRateFeetPerMinute; ++units) {
        mcToolData data;
        data.rateUnits = units;
        m_rateUnits->addItem(QString::fromStdString(data.GetRateUnitsText()));
    }
    // Spans the feed rate and plunge rate rows, as one unit applies to both.
    feedsLayout->addWidget(m_rateUnits, 1, 2, 2, 1);
    connect(m_rateUnits, &QComboBox::activated, this, [this](int index) {
        m_logic->OnRateUnitsChosen(index);
        Refresh();
    });
    feedsLayout->addWidget(Label(feeds, tr("Tool Number")), 3, 0);
    feedsLayout->addWidget(Edit(IDC_TOOL_DB_TOOL_NUMBER.value), 3, 1);
    auto* numberSpin = uiNamed(new uiUpDown(feeds), IDC_TOOL_DB_TOOL_NUMBER_SPIN.value);
    feedsLayout->addWidget(numberSpin, 3, 2, Qt::AlignLeft);

    for (uiUpDown* spin : {angleSpin, numberSpin}) {
        // The id is worked out here and copied into the handler, so both arrows can share one
        // piece of code and the logic can tell them apart.
        const int spinId = spin == angleSpin ? IDC_TOOL_DB_ANGLE_SPIN.value : IDC_TOOL_DB_TOOL_NUMBER_SPIN.value;
        connect(spin, &uiUpDown::stepped, this, [this, spinId](bool up) {
            m_logic->OnSpin(spinId, up);
            Refresh();
        });
    }

    auto* infoBody = new QVBoxLayout;
    infoBody->addWidget(geometry);
    infoBody->addWidget(cutting);
    infoBody->addWidget(feeds);
    infoLayout->addLayout(infoBody, 2, 0, 1, 4);
    right->addWidget(info);

    auto* buttons = new QHBoxLayout;
    auto* apply = uiNamed(new QPushButton(tr("Apply"), this), IDC_TOOL_DB_APPLY.value);
    auto* ok = uiNamed(new QPushButton(tr("OK"), this), kOk);
    auto* cancel = uiNamed(new QPushButton(tr("Cancel"), this), kCancel);
    // Enter in a field presses OK through this.
    ok->setDefault(true);
    buttons->addWidget(apply);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    right->addLayout(buttons);
    outer->addLayout(right);
    // Apply leaves the dialog open, so the list and the fields are brought up to date with what
    // the logic now holds.
    connect(apply, &QPushButton::clicked, this, [this] {
        m_logic->OnApply();
        FillList();
        Refresh();
    });
    connect(ok, &QPushButton::clicked, this, &mcToolDatabaseDialogWidget::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Rebuilds the rows from the logic. clear(), adding items and setCurrentRow() can all raise
// currentRowChanged, and without the flag the handler would select tools while the list is only
// half filled. The flag is a plain bool, so this must not be called from within Refresh, or it
// would end that protection early.
void mcToolDatabaseDialogWidget::FillList()
{
    m_refreshing = true;
    m_list->clear();
    for (const auto& entry : m_logic->ListEntries())
        m_list->addItem(new QListWidgetItem(TypeIcon(entry.type), QString::fromStdString(entry.text)));
    m_list->setCurrentRow(m_logic->Selection());
    // No item is current when the list is empty or the selection is -1. Otherwise the selected
    // tool is brought into view, since clearing the list loses its scroll position.
    if (QListWidgetItem* item = m_list->currentItem())
        m_list->scrollToItem(item);
    m_refreshing = false;
}

// Writes the logic's state onto the controls without rebuilding the list, so a changed name or
// type appears there only after FillList. The combo boxes report through activated, which
// setCurrentIndex does not raise; the flag is there for the list.
void mcToolDatabaseDialogWidget::Refresh()
{
    m_refreshing = true;
    m_binding.Apply();
    m_type->setCurrentIndex(m_logic->TypeIndex());
    m_units->setCurrentIndex(m_logic->UnitsMm() ? 0 : 1);
    m_rateUnits->setCurrentIndex(m_logic->RateUnits());
    // Only a form tool is expected to have a profile here. Clearing the button otherwise keeps the
    // last form tool's shape from staying behind.
    if (const veContourData* profile = m_logic->FormToolProfile())
        m_formTool->SetShapeFromProfile(*profile);
    else
        m_formTool->ClearShape();
    if (m_list->currentRow() != m_logic->Selection())
        m_list->setCurrentRow(m_logic->Selection());
    m_refreshing = false;
}

// Two keys let the single tool dialog and the full database remember separate sizes and positions.
const char* mcToolDatabaseDialogWidget::PlacementKey() const
{
    return m_logic->IsSingleToolMode() ? "EditToolGeometry" : "DatabaseGeometry";
}

void mcToolDatabaseDialogWidget::showEvent(QShowEvent* event)
{
    // Restores the geometry at the first show only, so hiding and showing the dialog again leaves
    // it where the user put it. It is done before the base class handles the event, and with
    // nothing stored Qt's own placement stands.
    if (!m_placed) {
        m_placed = true;
        const std::string kept = GetAppProfileString(kPlacementSection, PlacementKey(), "");
        if (!kept.empty()) {
            restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(kept)));
        }
    }
    QDialog::showEvent(event);
}

void mcToolDatabaseDialogWidget::done(int result)
{
    // QDialog ends both accept() and reject() here, so the geometry is kept after Cancel as well
    // as OK. It is saved before the base class hides the window, and as base64 because the profile
    // stores text while saveGeometry() gives binary data.
    WriteAppProfileString(kPlacementSection, PlacementKey(), saveGeometry().toBase64().toStdString());
    QDialog::done(result);
}

// The logic decides whether the dialog may close. The list and fields are refreshed either way, so
// after a refusal the open dialog shows the logic's present state.
void mcToolDatabaseDialogWidget::accept()
{
    const bool closes = m_logic->OnOk();
    FillList();
    Refresh();
    if (closes)
        QDialog::accept();
}

// Blocks until the dialog is closed. Null means the user cancelled, so callers must be ready for
// it.
std::unique_ptr<mcTool> uiToolChooser::ChooseTool(const mcToolChoice& choice)
{
    mcToolDatabaseDialog::Hooks hooks;
    hooks.shiftAndCtrlHeld = [] {
        // Asks for the keys held at the moment of the call, whereas keyboardModifiers() reports
        // those of the last event handled. Both Shift and Ctrl must be down.
        const Qt::KeyboardModifiers held = QApplication::queryKeyboardModifiers();
        return held.testFlag(Qt::ShiftModifier) && held.testFlag(Qt::ControlModifier);
    };
    hooks.selectedContours = selectedContours;
    // The active window becomes the parent, so the dialog is modal above it; if there is none the
    // parent is null and the dialog stands alone.
    mcToolDatabaseDialogWidget dialog(choice, std::move(hooks), {}, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    // The dialog is a local and dies on return together with its logic, so the caller is given its
    // own copy of the tool.
    return dialog.CopySelectedTool();
}

/*
 * Keeps a list of toolpaths in step with the toolpath manager in both directions. Clicks on rows
 * and buttons become calls to the manager, and its reports come back through the monitor
 * overrides, which refill or update rows, selection and buttons. The rebuilding flag is raised
 * around both directions so that one does not set off the other. The preview checks instead mirror
 * a layer of the open design, reached through a shared host pointer that may be null. Controls
 * exist only once BuildTemplate has run, so methods a report can reach test for them first.
 */
#include "ui/toolpath_list_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "cad/cad_layer.h"
#include "core/session_state.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/tool.h"
#include "machining/toolpath.h"
#include "platform/string_table.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/toolpath_management.h"

namespace {

// Shared by all lists and not owned. It has to be cleared through SetHost before the host is
// destroyed, because it is read afresh at each use.
uiToolpathListHost* g_host = nullptr;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The outline of a cutter seen from the side, in a 16 x 16 box: shank at
// the top, the cutting end at the bottom.
enum class CutterEnd { Flat, Ball, Radiused, Vee, Point, Narrow, NarrowRadiused, Form, Diamond };

// Paints one outline, filled with the colour and edged in a darker shade of it. The coordinates
// are fixed for a 16 x 16 box and are not scaled to the image size. Most edges lie on half pixels
// because a pen one pixel wide centred on 4.5 covers exactly the column from 4 to 5.
QIcon cutterIcon(CutterEnd end, QColor colour)
{
    QPixmap pixmap(CListCtrlEx::kImageSize, CListCtrlEx::kImageSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour.darker(160), 1.0));
    painter.setBrush(colour);
    QPainterPath path;
    switch (end) {
    case CutterEnd::Flat:
        path.addRect(4.5, 1.5, 7, 13);
        break;
    case CutterEnd::Ball:
        path.moveTo(4.5, 1.5);
        path.lineTo(11.5, 1.5);
        path.lineTo(11.5, 11);
        // The arc's box is 7 x 7 with its centre at (8, 11). Angle 0 is its right end (11.5, 11),
        // where the line above stopped, and the negative sweep runs clockwise through the bottom
        // (8, 14.5) to (4.5, 11).
        path.arcTo(4.5, 7.5, 7, 7, 0, -180);
        path.closeSubpath();
        break;
    case CutterEnd::Radiused:
        path.addRoundedRect(4.5, 1.5, 7, 13, 2.5, 2.5);
        path.addRect(4.5, 1.5, 7, 5);
        path = path.simplified();
        break;
    case CutterEnd::Vee:
        path.moveTo(3.5, 1.5);
        path.lineTo(12.5, 1.5);
        path.lineTo(12.5, 6);
        path.lineTo(8, 14.5);
        path.lineTo(3.5, 6);
        path.closeSubpath();
        break;
    case CutterEnd::Narrow:
        path.moveTo(5.5, 1.5);
        path.lineTo(10.5, 1.5);
        path.lineTo(10.5, 8);
        path.lineTo(8, 14.5);
        path.lineTo(5.5, 8);
        path.closeSubpath();
        break;
    case CutterEnd::NarrowRadiused:
        path.moveTo(5.5, 1.5);
        path.lineTo(10.5, 1.5);
        path.lineTo(10.5, 8);
        // The point (8, 16) only pulls the curve and is not on it. The tip is halfway along, at y
        // = 8/4 + 16/2 + 8/4 = 12.
        path.quadTo(8, 16, 5.5, 8);
        path.closeSubpath();
        break;
    case CutterEnd::Point:
        path.moveTo(5.5, 1.5);
        path.lineTo(10.5, 1.5);
        path.lineTo(10.5, 11);
        path.lineTo(8, 14.5);
        path.lineTo(5.5, 11);
        path.closeSubpath();
        break;
    case CutterEnd::Form:
        path.moveTo(4.5, 1.5);
        path.lineTo(11.5, 1.5);
        path.lineTo(11.5, 7);
        path.lineTo(13.5, 10);
        path.lineTo(11.5, 14.5);
        path.lineTo(4.5, 14.5);
        path.lineTo(2.5, 10);
        path.lineTo(4.5, 7);
        path.closeSubpath();
        break;
    case CutterEnd::Diamond:
        path.addRect(6.5, 1.5, 3, 7);
        // The shank ends at 1.5 + 7 = 8.5, so the diamond touches it in one point without
        // overlapping. An overlap would be left unfilled by the path's default odd-even rule.
        path.moveTo(8, 8.5);
        path.lineTo(11.5, 11.5);
        path.lineTo(8, 14.5);
        path.lineTo(4.5, 11.5);
        path.closeSubpath();
        break;
    }
    painter.drawPath(path);
    return QIcon(pixmap);
}

}  // namespace

// Returns a reference into the session state, so assigning to the result changes the setting for
// every list.
bool& uiSolidToolpathPreviews()
{
    return sessionState().display.toolpathListSolidPreviews;
}

// The order is a contract with SetRow, which asks for image type + 1: type 1, the end mill, takes
// the third entry. A new kind of tool needs its picture at the matching place, or the rows after
// it show the wrong one.
std::vector<QIcon> uiToolTypeImageList()
{
    const QColor steel(150, 160, 176);
    const QColor carbide(196, 160, 90);
    // Index = tool type + 1; index 0 is never drawn and the last entry
    // repeats the radiused engraving picture, as the list has always had.
    return {
        cutterIcon(CutterEnd::Ball, steel),            // (unused)
        cutterIcon(CutterEnd::Ball, steel),            // ball nose
        cutterIcon(CutterEnd::Flat, steel),            // end mill
        cutterIcon(CutterEnd::Radiused, steel),        // radiused end mill
        cutterIcon(CutterEnd::Vee, carbide),           // V-bit
        cutterIcon(CutterEnd::Narrow, carbide),        // engraving
        cutterIcon(CutterEnd::NarrowRadiused, carbide),  // radiused engraving
        cutterIcon(CutterEnd::Point, steel),           // drill
        cutterIcon(CutterEnd::Point, carbide),         // brad point drill
        cutterIcon(CutterEnd::Form, steel),            // form
        cutterIcon(CutterEnd::Diamond, QColor(120, 170, 210)),  // diamond drag
        cutterIcon(CutterEnd::NarrowRadiused, carbide),
    };
}

// --- The list control ----------------------------------------------------------------

CToolListCtrlEx::CToolListCtrlEx(mcToolpathManager* manager, QWidget* parent)
    : CListCtrlEx(parent), m_manager(manager)
{
}

// The row number is used directly as the manager's index, which holds because RebuildList inserts
// rows in the manager's order. An empty text, meaning no tip, is the answer away from the icon and
// for a toolpath without a tool.
QString CToolListCtrlEx::GetCellTipText(int item, int subItem, int hitFlags) const
{
    (void)subItem;
    if (hitFlags != uiListHitOnIcon)
        return {};
    const mcToolpath* toolpath = m_manager->GetToolpath(item);
    if (toolpath == nullptr || toolpath->GetTool() == nullptr)
        return {};
    return QString::fromUtf8(toolpath->GetTool()->GetName());
}

// --- The form ------------------------------------------------------------------------

CToolpathListDialog::CToolpathListDialog(mcToolpathManager* manager, QWidget* parent)
    : utTaskPanelDlg(parent), mcToolpathMonitor(manager), m_manager(manager)
{
}

CToolpathListDialog::~CToolpathListDialog()
{
    // Done here, while the members are still alive, since the manager's reports land in overrides
    // that use them.
    Detach();
}

// The host is asked first. If there is none, or it answers false as the default
// RefreshToolpathPanel does, the registry closes the form instead, and with neither installed
// nothing happens.
void uiCloseToolpathPanelForm()
{
    if (uiToolpathListHost* host = CToolpathListDialog::Host(); host != nullptr && host->RefreshToolpathPanel())
        return;
    if (mcToolpathFormRegistry* forms = Services<mcToolpathFormRegistry>::get())
        forms->CloseToolpathPanelForm();
}

void CToolpathListDialog::SetHost(uiToolpathListHost* host)
{
    g_host = host;
}

uiToolpathListHost* CToolpathListDialog::Host()
{
    return g_host;
}

// Refuses any other template id before a widget is made. The signals are connected last, when all
// the controls exist.
bool CToolpathListDialog::BuildTemplate(int templateId)
{
    if (templateId != IDD_TOOLPATH_LIST.value)
        return false;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    m_list = uiNamed(new CToolListCtrlEx(m_manager, this), IDC_TOOLPATH_LIST_ROWS.value);
    m_list->setMinimumHeight(80);
    layout->addWidget(m_list, 1);

    auto* row = new QHBoxLayout;
    auto iconButton = [&](int id, QStyle::StandardPixmap icon, StringId tip) {
        auto* button = uiNamed(new QToolButton(this), id);
        button->setIcon(style()->standardIcon(icon));
        button->setAutoRaise(true);
        button->setToolTip(qs(appString(tip)));
        row->addWidget(button);
        return button;
    };
    m_up = iconButton(IDC_TOOLPATH_MOVE_UP.value, QStyle::SP_ArrowUp, IDS_MOVE_TOOLPATH_UP_TIP);
    m_down = iconButton(IDC_TOOLPATH_MOVE_DOWN.value, QStyle::SP_ArrowDown, IDS_MOVE_TOOLPATH_DOWN_TIP);
    // The management window is not made by this list; its button stays hidden.
    m_management = iconButton(IDC_TOOLPATH_MANAGEMENT.value, QStyle::SP_FileDialogDetailedView,
                              IDS_TOGGLE_TOOLPATH_MANAGER_TIP);
    m_management->hide();
    m_previews = uiNamed(new QCheckBox(QStringLiteral("Show 2D previews "), this), IDC_SHOW_2D_PREVIEWS.value);
    // The third state is there for the code to show that no layer exists. It also makes a user's
    // click step through all three states, so the handlers don't read the box but set it again
    // from the layer.
    m_previews->setTristate(true);
    row->addWidget(m_previews);
    m_solid = uiNamed(new QCheckBox(QStringLiteral("Solid"), this), IDC_SOLID_PREVIEWS.value);
    m_solid->setTristate(true);
    m_solid->hide();
    row->addWidget(m_solid);
    row->addStretch(1);
    layout->addLayout(row);
    auto* spare = uiNamed(new QListWidget(this), IDC_TOOLPATH_LIST_SPARE.value);
    spare->hide();

    connect(m_list, &CListCtrlEx::itemChanged, this, &CToolpathListDialog::OnItemChanged);
    connect(m_list, &CListCtrlEx::itemDoubleClicked, this, [this](int) { OnDoubleClick(); });
    connect(m_up, &QToolButton::clicked, this, &CToolpathListDialog::OnMoveUp);
    connect(m_down, &QToolButton::clicked, this, &CToolpathListDialog::OnMoveDown);
    // Both checks use clicked, which Qt emits for the user's clicks but not for setCheckState.
    // UpdatePreviewChecks can therefore set the boxes without running these handlers.
    connect(m_previews, &QCheckBox::clicked, this, &CToolpathListDialog::OnShow2dPreviews);
    connect(m_solid, &QCheckBox::clicked, this, &CToolpathListDialog::OnSolidPreviews);
    connect(m_management, &QToolButton::clicked, this, &CToolpathListDialog::OnToggleManagement);
    return true;
}

// The list is used without a null test after the base call, so BuildTemplate must have run by
// then.
bool CToolpathListDialog::OnInitDialog()
{
    if (!utTaskPanelDlg::OnInitDialog())
        return false;
    // The one column, "Description"; the list shows no header.
    m_list->setAccessibleName(qs(appString(IDS_TOOLPATH_LIST_DESCRIPTION)));
    m_list->SetImageList(uiToolTypeImageList());
    m_list->SetCheckBoxes(true);
    m_list->EnableCellTips(true);
    m_controls.Edit(IDC_SOLID_PREVIEWS.value).checked = uiSolidToolpathPreviews();
    RebuildList();
    UpdateMoveButtons();
    // Comes after UpdateMoveButtons, which applies the stored control states, so that the boxes
    // end up showing the layer's state.
    UpdatePreviewChecks();
    return true;
}

// A toolpath without a tool counts as type -1 and so gets image 0, while type 3 gets image 4, the
// V-bit. Setting the tick makes the list report a change, so callers raise m_rebuilding first.
void CToolpathListDialog::SetRow(int index, const mcToolpath& toolpath)
{
    const int type = toolpath.GetTool() != nullptr ? int(toolpath.GetTool()->GetType()) : -1;
    m_list->SetItemText(index, QString::fromStdString(toolpath.GetName()));
    m_list->SetItemImage(index, type + 1);
    m_list->SetCheck(index, toolpath.IsVisible());
}

void CToolpathListDialog::RebuildList()
{
    if (m_list == nullptr)
        return;
    m_rebuilding = true;
    m_list->DeleteAllItems();
    for (int i = 0; i < m_manager->GetCount(); ++i) {
        const mcToolpath* toolpath = m_manager->GetToolpath(i);
        m_list->InsertItem(i, QString(), 0);
        SetRow(i, *toolpath);
        UpdatePreviewChecks();
    }
    // Must be lowered before the selection, because SelectItem returns at once while the flag is
    // up.
    m_rebuilding = false;
    SelectItem(m_manager->GetCurrentIndex());
}

// Out-of-range indexes are ignored, so having no current toolpath or an empty list needs no test
// by the caller. The rebuilding test also stops an echo: when a click made the toolpath current,
// the manager's report does not select the row again.
void CToolpathListDialog::SelectItem(int index)
{
    if (m_rebuilding || m_list == nullptr || index < 0 || index >= m_list->GetItemCount())
        return;
    m_list->SelectItem(index);
}

// With three toolpaths, current index 0 allows only down, 1 allows both and 2 allows only up,
// since 2 < 3 - 1 fails.
void CToolpathListDialog::UpdateMoveButtons()
{
    const int count = m_manager->GetCount();
    const int current = m_manager->GetCurrentIndex();
    m_controls.Edit(IDC_TOOLPATH_MOVE_UP.value).enabled = count > 1 && current > 0;
    m_controls.Edit(IDC_TOOLPATH_MOVE_DOWN.value).enabled = count > 1 && current < count - 1;
    ApplyControls();
}

// Without a host or an open design the boxes are left as they are. Solid can be used only while
// the preview layer is visible.
void CToolpathListDialog::UpdatePreviewChecks()
{
    uiToolpathListHost* host = Host();
    if (host == nullptr || !host->HasOpenDesign() || m_previews == nullptr)
        return;
    if (const kxCadLayer* layer = host->GetToolpathPreviewLayer()) {
        m_previews->setCheckState(layer->IsVisible() ? Qt::Checked : Qt::Unchecked);
        m_solid->setCheckState(uiSolidToolpathPreviews() ? Qt::Checked : Qt::Unchecked);
        m_solid->setEnabled(layer->IsVisible());
    } else {
        m_previews->setCheckState(Qt::PartiallyChecked);
        m_solid->setCheckState(Qt::PartiallyChecked);
        m_solid->setEnabled(false);
    }
}

void CToolpathListDialog::ApplyControls()
{
    // The buttons are not built yet, so there is nothing to apply; the states stay in m_controls
    // for a later call.
    if (m_up == nullptr)
        return;
    uiFormBinding(this, &m_controls).Apply();
    // The binding shows what the logic touched; these two stay hidden.
    m_management->hide();
    m_solid->hide();
}

void CToolpathListDialog::OnItemChanged(const uiListItemChange& change)
{
    // Changes reported while the list is hidden, or while code is filling rows, are not the user's
    // and must not reach the manager.
    if (m_list == nullptr || !m_list->isVisible() || change.item < 0 || m_rebuilding)
        return;
    // The manager may report back during these calls, and the flag keeps that from selecting rows
    // or re-entering here. It was down on entry, so it can simply be lowered afterwards. Selection
    // and tick are tested separately because one change may carry both.
    m_rebuilding = true;
    if (change.BecameSelected())
        m_manager->SetCurrentToolpath(change.item, m_list->IsLeftButtonDown());
    if (change.CheckChanged())
        m_manager->SetToolpathVisible(change.item, change.checkedAfter, true);
    m_rebuilding = false;
}

// Works from the selected row, not the one the signal names, and does nothing without a selection.
// The toolpath is made current first, because both ways of editing act on the current one.
void CToolpathListDialog::OnDoubleClick()
{
    const int row = m_list != nullptr ? m_list->GetSelectedItem() : -1;
    if (row < 0)
        return;
    m_manager->SetCurrentToolpath(row, false);
    if (uiToolpathListHost* host = Host())
        host->OnEditToolpath();
    else
        m_manager->EditToolpath(m_manager->GetCurrentIndex());
}

// Only asks the manager to reorder. The rows, selection and buttons follow when its reports
// arrive, as they do for moving down.
void CToolpathListDialog::OnMoveUp()
{
    m_manager->MoveCurrentUp();
}

void CToolpathListDialog::OnMoveDown()
{
    m_manager->MoveCurrentDown();
}

void CToolpathListDialog::OnShow2dPreviews()
{
    uiToolpathListHost* host = Host();
    if (host == nullptr || !host->HasOpenDesign()) {
        // Nothing to show or hide: the check keeps no state of its own.
        m_previews->setCheckState(Qt::PartiallyChecked);
        return;
    }
    if (kxCadLayer* layer = host->GetToolpathPreviewLayer()) {
        // The layer's own visibility is flipped, whatever the box shows after the click.
        layer->SetVisible(!layer->IsVisible());
        layer->NotifyChanged();
        host->InvalidateFirstView();
    }
    // Corrects the step the box took by itself. After hiding, the next click moves it from
    // unchecked to indeterminate, but the layer is now visible, so it is set to checked.
    UpdatePreviewChecks();
}

void CToolpathListDialog::OnToggleManagement()
{
    if (uiToolpathManagementDialog* window = uiToolpathManagementDialog::ManagementWindow()) {
        window->setVisible(!window->isVisible());
        return;
    }
    auto* window = new uiToolpathManagementDialog(m_manager, palette().color(QPalette::Button));
    // Closing then only hides the window and keeps the object, so a later click can show it again.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // A window that could not be created is deleted here, and the next click starts afresh.
    if (!window->Create(IDD_TOOLPATH_MANAGEMENT.value, nullptr)) {
        delete window;
        return;
    }
    window->show();
}

void CToolpathListDialog::OnSolidPreviews()
{
    // The setting flips before the host is looked at, so it changes even with no design open. A
    // repaint is requested only while the layer is visible, since otherwise no preview is on show.
    uiSolidToolpathPreviews() = !uiSolidToolpathPreviews();
    uiToolpathListHost* host = Host();
    if (host == nullptr || !host->HasOpenDesign()) {
        m_solid->setCheckState(Qt::PartiallyChecked);
        return;
    }
    if (const kxCadLayer* layer = host->GetToolpathPreviewLayer()) {
        if (layer->IsVisible())
            host->InvalidateFirstView();
    }
    UpdatePreviewChecks();
}

// Updates one row in place. A toolpath the manager does not find, or one that has no row yet, is
// skipped.
void CToolpathListDialog::ToolpathChanged(mcToolpath* toolpath)
{
    if (toolpath == nullptr || m_list == nullptr)
        return;
    const int index = m_manager->IndexOf(toolpath->GetId());
    if (index < 0 || index >= m_list->GetItemCount())
        return;
    // The tick follows the toolpath; it is no new request to show or hide it.
    const bool rebuilding = m_rebuilding;
    // The earlier value is put back instead of false, because this report can arrive while
    // OnItemChanged is still setting the visibility and needs its flag to stay up.
    m_rebuilding = true;
    SetRow(index, *toolpath);
    m_rebuilding = rebuilding;
    UpdatePreviewChecks();
}

// A null toolpath leaves selection and buttons alone. The upper bound of the index is checked in
// SelectItem, and the buttons are updated even if that call was skipped for rebuilding.
void CToolpathListDialog::CurrentToolpathChanged(mcToolpath* toolpath)
{
    if (toolpath == nullptr || m_list == nullptr)
        return;
    const int index = m_manager->IndexOf(toolpath->GetId());
    if (index < 0)
        return;
    SelectItem(index);
    UpdateMoveButtons();
}

// The rows come first, as the refill also restores the selection. The preview checks come last so
// that the stored states applied with the buttons do not override them.
void CToolpathListDialog::ToolpathListChanged()
{
    RebuildList();
    UpdateMoveButtons();
    UpdatePreviewChecks();
}

/*
 * Shows the toolpath manager's toolpaths in a window and turns clicks, ticks and typing into calls
 * on the manager. Row i of the list stands for toolpath i of the manager, so row numbers serve
 * directly as indexes. Control runs both ways: widget signals reach the manager through the
 * handlers, and the monitor overrides write the manager's state back to the widgets. m_rebuilding
 * keeps the two paths from feeding each other. Enabled states and the name text are recorded in
 * m_controls first, then put on the widgets by ApplyControls.
 */
#include "ui/toolpath_management.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/tool.h"
#include "machining/toolpath.h"
#include "platform/string_table.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/toolpath_list_dialog.h"

namespace {

// Set by the constructor and cleared by the destructor. The next constructor deletes through this
// pointer, so a window has to be created with new.
uiToolpathManagementDialog* g_window = nullptr;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// White space off both ends.
std::string trimmed(const std::string& text)
{
    return qs(text).trimmed().toStdString();
}

}  // namespace

uiToolpathManagementDialog::uiToolpathManagementDialog(mcToolpathManager* manager, QColor background)
    : utTaskPanelDlg(nullptr, IDD_TOOLPATH_MANAGEMENT.value), mcToolpathMonitor(manager), m_manager(manager)
{
    // Deleting the old window runs its destructor, which clears g_window, so the pointer is set
    // only afterwards.
    delete g_window;
    g_window = this;
    // The default argument QColor() is not valid, so a caller that passes no colour sets no
    // override.
    if (background.isValid())
        SetColourOverride(background);
}

uiToolpathManagementDialog::~uiToolpathManagementDialog()
{
    // Runs before anything is torn down, while the members that the monitor overrides use still
    // exist.
    Detach();
    if (g_window == this)
        g_window = nullptr;
}

uiToolpathManagementDialog* uiToolpathManagementDialog::ManagementWindow()
{
    return g_window;
}

// Builds the widgets for this one template; for any other id it returns false with nothing made.
// Each widget gets its control id through uiNamed, and the records in m_controls are kept under
// those same ids.
bool uiToolpathManagementDialog::BuildTemplate(int templateId)
{
    if (templateId != IDD_TOOLPATH_MANAGEMENT.value)
        return false;
    // The anchoring of the template: the list takes every edge, the rest
    // keeps to the bottom, the name and the Hide button stretched across.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 7);
    m_showAll = uiNamed(new QCheckBox(QStringLiteral("Toolpaths"), this), IDC_SHOW_ALL_TOOLPATHS.value);
    // The third state is needed for a mix of shown and hidden toolpaths; UpdateShowAllCheck sets
    // it.
    m_showAll->setTristate(true);
    QFont bold = m_showAll->font();
    bold.setBold(true);
    m_showAll->setFont(bold);
    layout->addWidget(m_showAll);
    m_list = uiNamed(new CToolListCtrlEx(m_manager, this), IDC_MANAGEMENT_LIST.value);
    layout->addWidget(m_list, 1);

    auto* moves = new QHBoxLayout;
    moves->addStretch(1);
    auto iconButton = [&](int id, QStyle::StandardPixmap icon, StringId tip) {
        auto* button = uiNamed(new QToolButton(this), id);
        button->setIcon(style()->standardIcon(icon));
        button->setAutoRaise(true);
        button->setToolTip(qs(appString(tip)));
        moves->addWidget(button);
        return button;
    };
    QToolButton* up = iconButton(IDC_TOOLPATH_MOVE_UP.value, QStyle::SP_ArrowUp, IDS_MOVE_TOOLPATH_UP_TIP);
    QToolButton* down = iconButton(IDC_TOOLPATH_MOVE_DOWN.value, QStyle::SP_ArrowDown, IDS_MOVE_TOOLPATH_DOWN_TIP);
    layout->addLayout(moves);

    layout->addWidget(
        uiNamed(new QLabel(QStringLiteral("Toolpath Properties"), this), IDC_TOOLPATH_PROPERTIES_CAPTION.value));
    auto* nameRow = new QGridLayout;
    auto* nameLabel = uiNamed(new QLabel(QStringLiteral("Name:"), this), IDC_TOOLPATH_NAME_LABEL.value);
    m_name = uiNamed(new QLineEdit(this), IDC_TOOLPATH_NAME.value);
    nameLabel->setBuddy(m_name);
    auto* apply = uiNamed(new QPushButton(QStringLiteral("Apply"), this), IDC_APPLY_TOOLPATH_NAME.value);
    // In a Qt dialog Enter can press an auto-default button. It is off here and on Hide, so Enter
    // in the name field neither renames nor hides.
    apply->setAutoDefault(false);
    nameRow->addWidget(nameLabel, 0, 0);
    nameRow->addWidget(apply, 0, 1, Qt::AlignRight);
    nameRow->addWidget(m_name, 1, 0, 1, 2);
    layout->addLayout(nameRow);
    auto* line = uiNamed(new QFrame(this), IDC_MANAGEMENT_ETCHED_LINE.value);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto* hide = uiNamed(new QPushButton(QStringLiteral("Hide"), this), IDC_FORM_CLOSE.value);
    hide->setAutoDefault(false);
    layout->addWidget(hide);

    connect(m_list, &CListCtrlEx::itemChanged, this, &uiToolpathManagementDialog::OnItemChanged);
    connect(m_list, &CListCtrlEx::itemDoubleClicked, this, [this](int) { OnDoubleClick(); });
    connect(up, &QToolButton::clicked, this, [this] { m_manager->MoveCurrentUp(); });
    connect(down, &QToolButton::clicked, this, [this] { m_manager->MoveCurrentDown(); });
    // clicked comes from the user and not from setCheckState, so UpdateShowAllCheck can set the
    // box without starting OnShowAll again. textEdited below likewise stays silent when the
    // program sets the name.
    connect(m_showAll, &QCheckBox::clicked, this, [this] { OnShowAll(); });
    connect(m_name, &QLineEdit::textEdited, this, [this] { OnNameChange(); });
    connect(apply, &QPushButton::clicked, this, &uiToolpathManagementDialog::OnApplyName);
    connect(hide, &QPushButton::clicked, this, &uiToolpathManagementDialog::OnCancel);
    return true;
}

// The base call comes first because it leads to BuildTemplate; the lines after it use m_list
// without a test.
bool uiToolpathManagementDialog::OnInitDialog()
{
    if (!utTaskPanelDlg::OnInitDialog())
        return false;
    // A window of its own (made without a parent, which also reset its flags).
    setWindowFlags(Qt::Window | Qt::Dialog);
    setWindowTitle(QStringLiteral("Toolpath Control"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    m_list->setAccessibleName(qs(appString(IDS_TOOLPATH_LIST_DESCRIPTION)));
    m_list->SetImageList(uiToolTypeImageList());
    m_list->SetCheckBoxes(true);
    m_list->EnableCellTips(true);
    // Gives the new widgets their first contents, by the same path as a later change in the
    // manager.
    ToolpathListChanged();
    // Only ever enlarges: a width of 100 becomes 180, while 500 stays 500.
    resize(std::max(width(), kMinimumWidth), std::max(height(), kMinimumHeight));
    return true;
}

void uiToolpathManagementDialog::OnCancel()
{
    hide();
}

void uiToolpathManagementDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    utTaskPanelDlg::keyPressEvent(event);
}

void uiToolpathManagementDialog::closeEvent(QCloseEvent* event)
{
    // The window's close box hides it like Hide; it lives on.
    event->ignore();
    OnCancel();
}

// Writes name, picture and tick of one existing row. Setting them can raise itemChanged, so both
// callers set m_rebuilding around the call.
void uiToolpathManagementDialog::SetRow(int index, const mcToolpath& toolpath)
{
    const int type = toolpath.GetTool() != nullptr ? int(toolpath.GetTool()->GetType()) : -1;
    m_list->SetItemText(index, qs(toolpath.GetName()));
    // Picture 0 is for a toolpath without a tool, and tool types follow from 1: no tool gives -1 +
    // 1 = 0, type 0 gives picture 1.
    m_list->SetItemImage(index, type + 1);
    m_list->SetCheck(index, toolpath.IsVisible());
}

// Empties the list and fills it again in the manager's order, which keeps row and toolpath index
// equal. Does nothing until the list has been built.
void uiToolpathManagementDialog::RebuildList()
{
    if (m_list == nullptr)
        return;
    // Deleting, ticking and selecting rows would otherwise reach OnItemChanged and be sent to the
    // manager as if the user had done it.
    m_rebuilding = true;
    m_list->DeleteAllItems();
    for (int i = 0; i < m_manager->GetCount(); ++i) {
        m_list->InsertItem(i, QString(), 0);
        SetRow(i, *m_manager->GetToolpath(i));
    }
    // The current index is checked against the rows, so with no current toolpath nothing is
    // selected.
    const int current = m_manager->GetCurrentIndex();
    if (current >= 0 && current < m_list->GetItemCount())
        m_list->SelectItem(current);
    m_rebuilding = false;
}

void uiToolpathManagementDialog::UpdateShowAllCheck()
{
    const int count = m_manager->GetCount();
    const int visible = m_manager->CountVisibleToolpaths();
    // Zero is tested first, so an empty list, where visible and count are both 0, shows unticked
    // and not ticked.
    if (m_showAll != nullptr)
        m_showAll->setCheckState(visible == 0       ? Qt::Unchecked
                                 : visible == count ? Qt::Checked
                                                    : Qt::PartiallyChecked);
}

void uiToolpathManagementDialog::OnShowAll()
{
    const int count = m_manager->GetCount();
    const int visible = m_manager->CountVisibleToolpaths();
    // The halving is in whole numbers. With 4 toolpaths, 1 visible is below 2 and all are shown;
    // with 2 visible all are hidden.
    const bool show = (count > 1 && visible < count / 2) || (count == 1 && visible == 0);
    m_manager->SetAllVisible(show, true);
    // The check shows what the toolpaths are, not where its own click cycled it.
    UpdateShowAllCheck();
}

void uiToolpathManagementDialog::UpdateMoveButtons()
{
    const int count = m_manager->GetCount();
    const int current = m_manager->GetCurrentIndex();
    // With 3 toolpaths, the first (index 0) can only move down and the last (index 2) only up. A
    // single toolpath can do neither.
    m_controls.Edit(IDC_TOOLPATH_MOVE_UP.value).enabled = count > 1 && current > 0;
    m_controls.Edit(IDC_TOOLPATH_MOVE_DOWN.value).enabled = count > 1 && current < count - 1;
    ApplyControls();
}

// Puts the current toolpath's stored name in the field, or empties and disables it when there is
// none. Text typed but not applied is replaced each time this runs. Apply goes off because the
// field again holds the stored name.
void uiToolpathManagementDialog::UpdateProperties()
{
    const mcToolpath* toolpath = m_manager->GetCurrentToolpath();
    m_controls.Edit(IDC_TOOLPATH_NAME_LABEL.value).enabled = toolpath != nullptr;
    m_controls.Edit(IDC_TOOLPATH_NAME.value).enabled = toolpath != nullptr;
    m_controls.Edit(IDC_TOOLPATH_NAME.value).text = toolpath != nullptr ? toolpath->GetName() : std::string();
    m_controls.Edit(IDC_APPLY_TOOLPATH_NAME.value).enabled = false;
    ApplyControls();
}

void uiToolpathManagementDialog::OnNameChange()
{
    const std::string typed = m_name != nullptr ? m_name->text().toStdString() : std::string();
    // The text is recorded as typed, spaces included, so that ApplyControls does not put an older
    // text back over it. Only the checks use the trimmed name.
    m_controls.Edit(IDC_TOOLPATH_NAME.value).text = typed;
    const std::string name = trimmed(typed);
    m_controls.Edit(IDC_APPLY_TOOLPATH_NAME.value).enabled =
        !m_busy && !name.empty() && !m_manager->NameExists(name);
    ApplyControls();
}

void uiToolpathManagementDialog::OnApplyName()
{
    mcToolpath* toolpath = m_manager->GetCurrentToolpath();
    if (toolpath == nullptr || m_name == nullptr)
        return;
    const std::string name = trimmed(m_name->text().toStdString());
    const std::string current = trimmed(toolpath->GetName());
    // The name is checked again here, not left to the button's state. An empty name, or one found
    // under NameExists that differs from the current name, puts the stored name back in the field.
    if (name.empty() || (name != current && m_manager->NameExists(name))) {
        m_controls.Edit(IDC_TOOLPATH_NAME.value).text = toolpath->GetName();
        ApplyControls();
        return;
    }
    // An unchanged name needs no rename; " Pocket " typed over "Pocket" ends here after trimming.
    if (name == current)
        return;
    m_manager->RenameToolpath(toolpath->GetId(), name);
}

// Passes the user's selection and tick changes on to the manager. Changes made while the list is
// hidden or being written by the program are ignored.
void uiToolpathManagementDialog::OnItemChanged(const uiListItemChange& change)
{
    if (m_list == nullptr || !m_list->isVisible() || change.item < 0 || m_rebuilding)
        return;
    // Held during the manager calls, so that a CurrentToolpathChanged they cause does not select
    // the row again. One change may carry both a selection and a tick, hence two separate tests.
    m_rebuilding = true;
    if (change.BecameSelected()) {
        m_manager->SetCurrentToolpath(change.item, m_list->IsLeftButtonDown());
        UpdateProperties();
    }
    if (change.CheckChanged())
        m_manager->SetToolpathVisible(change.item, change.checkedAfter, true);
    m_rebuilding = false;
}

void uiToolpathManagementDialog::OnDoubleClick()
{
    const int row = m_list != nullptr ? m_list->GetSelectedItem() : -1;
    if (row < 0)
        return;
    // The row is made current first, because both ways of editing below work on the current
    // toolpath.
    m_manager->SetCurrentToolpath(row, false);
    if (uiToolpathListHost* host = CToolpathListDialog::Host())
        host->OnEditToolpath();
    else
        m_manager->EditToolpath(m_manager->GetCurrentIndex());
}

// Before the widgets exist this does nothing; the values wait in m_controls for a later call.
void uiToolpathManagementDialog::ApplyControls()
{
    if (m_list != nullptr)
        uiFormBinding(this, &m_controls).Apply();
}

void uiToolpathManagementDialog::ToolpathChanged(mcToolpath* toolpath)
{
    if (toolpath == nullptr || m_list == nullptr)
        return;
    const int index = m_manager->IndexOf(toolpath->GetId());
    if (index >= 0 && index < m_list->GetItemCount()) {
        // The earlier value is restored, not simply false, so a call that arrives while
        // OnItemChanged holds the flag does not release it early.
        const bool rebuilding = m_rebuilding;
        m_rebuilding = true;
        SetRow(index, *toolpath);
        m_rebuilding = rebuilding;
    }
    UpdateShowAllCheck();
    UpdateProperties();
}

void uiToolpathManagementDialog::CurrentToolpathChanged(mcToolpath* toolpath)
{
    if (toolpath == nullptr || m_list == nullptr)
        return;
    const int index = m_manager->IndexOf(toolpath->GetId());
    // Skipped when the change began in the list itself, where the row is already selected. The
    // buttons and the name are still updated below.
    if (index >= 0 && index < m_list->GetItemCount() && !m_rebuilding) {
        m_rebuilding = true;
        m_list->SelectItem(index);
        m_rebuilding = false;
    }
    UpdateMoveButtons();
    UpdateProperties();
}

// The move buttons, the check and the name all depend on the count or the current index, so they
// are refreshed along with the rows.
void uiToolpathManagementDialog::ToolpathListChanged()
{
    RebuildList();
    UpdateMoveButtons();
    UpdateShowAllCheck();
    UpdateProperties();
}

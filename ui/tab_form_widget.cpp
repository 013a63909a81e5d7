/*
 * Shows the form for editing holding tabs by mouse, and swaps it with the profile form in both
 * directions. The widget decides nothing itself: button clicks and the tool's deactivation go to
 * the uiTabForm it owns, and a uiFormBinding joins the named child widgets to that logic's
 * controls. BuildTemplate has to succeed before OnInitDialog runs, because it creates the binding
 * that OnInitDialog applies.
 */
#include "ui/tab_form_widget.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "cad/cad_contour.h"
#include "cad/drawing_document.h"
#include "core/session_state.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "ui/main_frame.h"
#include "ui/profile_form_widget.h"
#include "ui/toolbox.h"

namespace {
constexpr ControlId kClose = IDC_FORM_CLOSE;
}  // namespace

uiTabFormWidget::uiTabFormWidget(std::unique_ptr<uiTabForm> logic, QWidget* parent)
    : utTaskPanelDlg(parent), m_logic(std::move(logic))
{
    // Every later method dereferences m_logic unchecked, so a null argument is replaced by a
    // default form here.
    if (!m_logic) {
        m_logic = std::make_unique<uiTabForm>();
    }
    SetExclusive(true);
}

uiTabFormWidget::~uiTabFormWidget() = default;

bool uiTabFormWidget::BuildTemplate(int templateId)
{
    // A foreign id is refused before any child exists; m_binding then stays null.
    if (templateId != IDD_TAB_FORM.value) {
        return false;
    }
    auto* layout = new QVBoxLayout(this);
    auto caption = [&](const char* text, ControlId id) {
        auto* label = uiNamed(new QLabel(QString::fromLatin1(text), this), id.value);
        label->setWordWrap(true);
        layout->addWidget(label);
        return label;
    };
    QLabel* heading = caption("Interactive tab entry", IDC_TAB_FORM_HEADING);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    caption("Add Tab - Click on a selected vector to insert a tab at the cursor position.", IDC_TAB_FORM_ADD_NOTE);
    caption("Delete Existing Tab - Click on it.", IDC_TAB_FORM_DELETE_NOTE);
    caption("Move Tab - Click on it and drag it to the new position with the button pressed",
            IDC_TAB_FORM_MOVE_NOTE);
    caption("Select or Deselect Vector - Press Shift key while clicking on the vector", IDC_TAB_FORM_SELECT_NOTE);
    auto* deleteAll = uiNamed(new QPushButton(QStringLiteral("Delete All Tabs"), this), IDC_TAB_FORM_DELETE_ALL.value);
    auto* close = uiNamed(new QPushButton(QStringLiteral("Close"), this), kClose.value);
    // In a QDialog an auto-default button can be pressed by Enter; turning it off keeps a stray
    // Enter from deleting all tabs.
    deleteAll->setAutoDefault(false);
    close->setAutoDefault(false);
    layout->addWidget(deleteAll);
    layout->addWidget(close);
    connect(deleteAll, &QPushButton::clicked, this, [this] { m_logic->OnDeleteAllTabs(); });
    connect(close, &QPushButton::clicked, this, [this] { m_logic->OnClose(); });
    // Made after the children it is to bind. It points into m_logic, which is declared before it
    // in the class and so outlives it on destruction.
    m_binding = std::make_unique<uiFormBinding>(this, &m_logic->Controls());
    m_binding->SetTabOrder({IDC_TAB_FORM_DELETE_ALL.value, kClose.value});
    return true;
}

bool uiTabFormWidget::OnInitDialog()
{
    utTaskPanelDlg::OnInitDialog();
    m_logic->OnInitDialog();
    m_binding->Apply();
    return true;
}

void uiTabFormWidget::OnToolDeactivated()
{
    // Passes true, unlike the Close button, which calls OnClose with its default argument.
    m_logic->OnClose(true);
}

bool uiShowTabForm(BrantolAppToolbox& host, std::unique_ptr<uiToolpathDialogData> handOver)
{
    if (!host.HasWindow()) {
        return false;
    }
    // The form shown now (the profile form) is deleted once its own handler
    // has returned, and it hides the tabs as it goes: the tab tool shows
    // them again then.
    QPointer<QObject> previous = host.GetCurrentForm();
    auto* form = new uiTabFormWidget(std::make_unique<uiTabForm>(std::move(handOver)));
    host.CloseForm();
    if (host.ShowForm(form, IDD_TAB_FORM.value, IDS_TOOLPATH_TABS_CAPTION, IDD_TAB_FORM.value) == nullptr) {
        return false;
    }
    // Null when no form was shown or CloseForm has already deleted it. With form as the context
    // object, the connection ends if the new form dies first.
    if (previous) {
        QObject::connect(previous, &QObject::destroyed, form, [] {
            // Looked up when the old form dies, not captured, since the active document or its
            // tool may have changed by then.
            kxDrawingDocument* document = uiActiveDocument();
            if (document != nullptr && document->IsToolActive(uiTabForm::kToolName)) {
                sessionState().display.showToolpathTabs = true;
                document->InvalidateFirstView();
            }
        });
    }
    return true;
}

bool uiShowProfileFormAfterTabs(MainFrame& frame, std::unique_ptr<uiProfileMachineForm> logic)
{
    return uiShowProfileForm(frame.ToolpathHost(), std::move(logic), [&frame](bool exclusive) {
        frame.ShowToolpathPanel(!exclusive, false);
    });
}

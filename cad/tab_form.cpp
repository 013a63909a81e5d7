/*
 * Carries the holding-tab form from opening to closing, switching the active design between the
 * tab tool and the select tool. The hand-over record stays with the form until OnClose moves it
 * into a new profile form; without a record the toolpath panel is refreshed instead. Panel actions
 * are optional functions, so each is tested before it is called.
 */
#include "cad/tab_form.h"

#include "cad/cad_tool.h"
#include "cad/drawing_document.h"
#include "cad/profile_form.h"
#include "platform/services.h"

const uiTabFormPanel& uiTabForms()
{
    if (const uiTabFormPanel* installed = Services<uiTabFormPanel>::get())
        return *installed;
    static const uiTabFormPanel none;
    return none;
}

uiTabForm::uiTabForm(std::unique_ptr<uiToolpathDialogData> handOver) : m_handOver(std::move(handOver)) {}

uiTabForm::~uiTabForm()
{
    if (kxDrawingDocument* document = uiActiveDocument()) {
        document->SelectSelectTool(0, false);
    }
}

void uiTabForm::OnInitDialog()
{
    tabs.LoadDefaults(kSection);
    if (m_handOver) {
        tabs.ReadParameters(m_handOver.get());
    }
    if (kxDrawingDocument* document = uiActiveDocument()) {
        document->GetToolList().SetActiveTool(kToolName, document->GetFirstView());
    }
    if (const auto& activate = uiTabForms().activateDrawingView) {
        activate();
    }
}

void uiTabForm::OnDeleteAllTabs()
{
    kxDrawingDocument* document = uiActiveDocument();
    if (document == nullptr) {
        return;
    }
    document->AddTabsToSelection(0.0, 0, 0, false);
    document->InvalidateFirstView();
}

void uiTabForm::OnClose(bool toolDeactivated)
{
    if (m_closing) {
        return;
    }
    // Set before the tool changes, because deactivating the tab tool notifies the panel's form and
    // can lead back here.
    m_closing = true;
    if (!toolDeactivated) {
        if (kxDrawingDocument* document = uiActiveDocument()) {
            document->SelectSelectTool(0, false);
        }
    }
    if (m_handOver) {
        // The rebuilt profile form owns the record from here on.
        auto profile = std::make_unique<uiProfileMachineForm>(std::move(m_handOver));
        // The new form takes this one's place, so no member is used after the call.
        if (const auto& show = uiTabForms().showProfileForm) {
            show(std::move(profile));
        }
        return;
    }
    if (const auto& refresh = uiToolpathForms().refreshToolpathPanel) {
        refresh();
    }
}

#pragma once
// The holding-tab form's logic (dialog 275, "Toolpath Tabs"): the profile
// form's "Edit Tabs ...." hands its whole state over in a record and this
// form makes the tab tool current, so the user places tabs on the drawn
// vectors with the mouse; "Delete All Tabs" clears the selected vectors'
// tabs; Close rebuilds the profile form from the record. The form's end
// (however it comes) makes the select tool current again.

#include <functional>
#include <memory>

#include "cad/toolpath_form.h"
#include "core/form_controls.h"
#include "machining/toolpath_parameters.h"

class uiProfileMachineForm;

// How the holding-tab form reaches the toolpath panel. The application's
// service set fills one and installs it; what is left empty does nothing.
struct uiTabFormPanel {
    // Shows a holding-tab form with the hand-over record in the toolpath
    // panel in place of the form there (the profile form's "Edit Tabs ....").
    std::function<bool(std::unique_ptr<uiToolpathDialogData> handOver)> showTabForm;
    // Shows the profile form rebuilt from the record in place of this form.
    std::function<bool(std::unique_ptr<uiProfileMachineForm> form)> showProfileForm;
    // Brings the 2D view forward.
    std::function<void()> activateDrawingView;
};

// The panel functions in force: the ones in the slot Services<uiTabFormPanel>
// (the application's service set, or a test's), else empty ones.
const uiTabFormPanel& uiTabForms();

class uiTabForm {
public:
    static constexpr const char* kClassName = "uiTabForm";
    static constexpr const char* kSection = "uiTabForm";
    static constexpr const char* kToolName = "kxToolpathTabTool";

    // Keeps the record (may be null: the form opened alone).
    explicit uiTabForm(std::unique_ptr<uiToolpathDialogData> handOver = nullptr);
    // The select tool becomes current again, which hides the tabs; a record
    // still held goes with its tool.
    ~uiTabForm();
    uiTabForm(const uiTabForm&) = delete;
    uiTabForm& operator=(const uiTabForm&) = delete;

    // Read from "uiTabForm", then from the record's "tabs" entries; nothing
    // else reads it.
    mcTabsData tabs;
    const uiToolpathDialogData* HandOver() const { return m_handOver.get(); }

    // The tab record's values, then the tab tool made current on the open
    // design and its view brought forward.
    void OnInitDialog();
    const utFormControls& Controls() const { return m_controls; }
    // "Delete All Tabs": the selected vectors lose their tabs in one undo
    // step (102 with nothing selected); nothing without a design.
    void OnDeleteAllTabs();
    // "Close" (and the form's cancel): the select tool made current (unless
    // the tab tool's own deactivation closes the form), then the profile
    // form rebuilt from the record, or without one the toolpath panel laid
    // out again. Once only.
    void OnClose(bool toolDeactivated = false);

private:
    std::unique_ptr<uiToolpathDialogData> m_handOver;
    bool m_closing = false;
    utFormControls m_controls;
};

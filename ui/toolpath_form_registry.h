#pragma once
// The toolpath forms as the machining model reaches them by "EditingDialog":
// the profile, pocket, drilling, imported and V-bit carving forms open; the
// first three recalculate, the V-bit carving form's recalculation always
// fails; other classes answer false. The application installs one (Services<mcToolpathFormRegistry>)
// and gives it the way to show a form in the toolpath panel.

#include <memory>

#include "machining/toolpath_manager.h"

class uiProfileMachineForm;
class uiPocketMachineForm;
class uiDrillForm;
class uiImportedToolpathForm;
class uiDroviaForm;

// Where the registry shows a form it has loaded: the toolpath panel. Each
// shows the form with the dialog and caption ids; false when it could not
// be shown.
class uiToolpathFormPanel {
public:
    virtual ~uiToolpathFormPanel() = default;
    virtual bool ShowProfileForm(std::unique_ptr<uiProfileMachineForm> form, DialogId dialogId,
                                 StringId captionId) = 0;
    // Dialog 277, caption 352.
    virtual bool ShowPocketForm(std::unique_ptr<uiPocketMachineForm> form, DialogId dialogId, StringId captionId) = 0;
    // Dialog 278, caption 355.
    virtual bool ShowDrillForm(std::unique_ptr<uiDrillForm> form, DialogId dialogId, StringId captionId) = 0;
    // Dialog 345, caption 379.
    virtual bool ShowImportedForm(std::unique_ptr<uiImportedToolpathForm> form, DialogId dialogId,
                                  StringId captionId) = 0;
    // Dialog 250, caption 117.
    virtual bool ShowDroviaForm(std::unique_ptr<uiDroviaForm> form, DialogId dialogId, StringId captionId) = 0;
};

class uiToolpathFormRegistry : public mcToolpathFormRegistry {
public:
    // Without a panel (null) no form opens: OpenForm answers false.
    explicit uiToolpathFormRegistry(uiToolpathFormPanel* panel = nullptr) : m_panel(panel) {}
    void SetPanel(uiToolpathFormPanel* panel) { m_panel = panel; }
    uiToolpathFormPanel* Panel() const { return m_panel; }

    bool OpenForm(const std::string& formClass, DialogId dialogId, StringId captionStringId,
                  mcToolpath& toolpath) override;
    // The toolpath is left as it was when reading or calculating fails.
    bool RecalculateToolpath(const std::string& formClass, mcToolpath& toolpath, const mcToolpathPosData& posData,
                             utProgressBar* progress) override;
    // ValidatePositionData, then GetDefaultPositionData.
    mcToolpathPosData DefaultPositionData() override;
    // Through the environment's refreshToolpathPanel.
    void CloseToolpathPanelForm() override;

private:
    uiToolpathFormPanel* m_panel = nullptr;
};

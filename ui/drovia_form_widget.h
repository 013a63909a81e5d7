#pragma once
// The V-bit carving form's widget (dialog 250, "Drovia / Engraving
// Toolpath"): builds the controls, names each "idc_<id>", hands every action
// to uiDroviaForm and mirrors its control states; and the form's static
// calculation, which the toolpath manager's recalculation reaches. The form
// calculates nothing: its Calculate has no action and CalculateToolpath
// answers no toolpath, so recalculating a V-bit carving toolpath fails.

#include <memory>

#include "machining/drovia_form.h"
#include "machining/toolpath_parameters.h"
#include "machining/toolpath_pos_data.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/task_panel_dlg.h"

class BrantolAppToolbox;
class mcTool;
class mcToolpath;
class utProgressBar;

class uiDroviaFormWidget : public utTaskPanelDlg {
    Q_OBJECT
public:
    explicit uiDroviaFormWidget(std::unique_ptr<uiDroviaForm> logic = nullptr, QWidget* parent = nullptr);
    ~uiDroviaFormWidget() override;

    // The form shown now, or null (set by the constructor, cleared by the
    // destructor).
    static uiDroviaFormWidget* CurrentForm;

    // Shows the values the logic holds.
    bool OnInitDialog() override;
    bool UpdateControls() override;
    uiDroviaForm& Logic() { return *m_logic; }

    // The selection checks of every toolpath form (messages 102 and 229 when
    // showing messages), then a preparation whose result is dropped: one
    // contour group per text block of a selection of text, else the vectors
    // nested at the record's tolerance. No toolpath for any input; 285 when
    // showing messages, unless the preparation failed or was cancelled.
    static std::unique_ptr<mcToolpath> CalculateToolpath(bool showMessages, const mcDroviaParameterData& record,
                                                         const mcToolpathPosData& posData, const mcTool* carvingTool,
                                                         utProgressBar* progress, const mcTool* flatTool,
                                                         bool previews);
    // Recalculation without a form: the toolpath's record and tools, then
    // CalculateToolpath without messages; always false.
    static bool Recalculate(mcToolpath& toolpath, const mcToolpathPosData& posData, utProgressBar* progress);

protected:
    bool BuildTemplate(int templateId) override;

private:
    void apply();

    std::unique_ptr<uiDroviaForm> m_logic;
    std::unique_ptr<uiFormBinding> m_binding;
};

// Shows the form in the toolpath panel (closing the form shown there) with
// dialog 250, caption 117 and icon 250; false without a panel window.
bool uiShowDroviaForm(BrantolAppToolbox& host, std::unique_ptr<uiDroviaForm> logic);

#pragma once
// What the profile, pocket and drilling forms' widgets share: the form's
// logic they own (a new form's when none is given), the binding that
// mirrors its control states, and how opening and enabling hand over to it.
// Each widget lays its controls out in BuildTemplate and ends by binding them.

#include <memory>
#include <utility>

#include "ui/form_binding.h"
#include "ui/task_panel_dlg.h"

template <class Form>
class uiToolpathFormWidget : public utTaskPanelDlg {
public:
    ~uiToolpathFormWidget() override = default;

    // The form opens, then the widgets show its records.
    bool OnInitDialog() override
    {
        utTaskPanelDlg::OnInitDialog();
        m_logic->OnInitDialog();
        AfterLogicOpened();
        apply();
        return true;
    }
    bool UpdateControls() override
    {
        const bool hasTool = m_logic->UpdateControls();
        apply();
        return hasTool;
    }
    Form& Logic() { return *m_logic; }

protected:
    // Exclusive in the toolpath panel.
    uiToolpathFormWidget(std::unique_ptr<Form> logic, QWidget* parent)
        : utTaskPanelDlg(parent), m_logic(logic ? std::move(logic) : std::make_unique<Form>())
    {
        SetExclusive(true);
    }

    // The controls just laid out, bound to the form's states.
    void BindControls() { m_binding = std::make_unique<uiFormBinding>(this, &m_logic->Controls()); }
    // Mirrors the states, edit texts included, into the bound widgets; then
    // AfterApply for what the binding does not know.
    void apply()
    {
        if (!m_binding) {
            return;
        }
        m_binding->Apply();
        AfterApply();
    }
    // Between the form's OnInitDialog and the first apply.
    virtual void AfterLogicOpened() {}
    virtual void AfterApply() {}

    std::unique_ptr<Form> m_logic;
    std::unique_ptr<uiFormBinding> m_binding;
};

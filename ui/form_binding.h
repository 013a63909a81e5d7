#pragma once
// The widget half of a form: finds the controls of a form widget by their
// object names ("idc_<id>", the dialog's control ids) and mirrors the
// logic's control states onto them (core/form_controls.h). A form widget
// builds its controls, names them, binds them here, forwards each user action
// to its logic and calls Apply() afterwards; nothing else lives in it.

#include <initializer_list>

#include <QString>
#include <QWidget>

#include "core/form_controls.h"

// "idc_<id>", the object name of control `id`.
QString uiControlName(int id);

// Names `control` after `id` and returns it, so a form can build and name a
// control in one expression.
template <typename Control>
Control* uiNamed(Control* control, int id)
{
    control->setObjectName(uiControlName(id));
    return control;
}

// The control `id` of `form` of the given kind, or null.
template <typename Control>
Control* uiFindControl(const QWidget* form, int id)
{
    return form->findChild<Control*>(uiControlName(id));
}

class uiFormBinding {
public:
    // `states` belong to the form's logic and outlive the binding.
    uiFormBinding(QWidget* form, const utFormControls* states);

    // Mirrors every state the logic has set onto the control of the same id:
    // enabled, shown, checked (check boxes and radio buttons) and text (an
    // edit's text is its value, kept by the logic; an empty text leaves the
    // caption of a button or label as the form built it). A state
    // without a control is skipped: the logic may know more controls than a
    // form shows.
    void Apply() const;

    // Tab moves through the controls in this order, the dialog's control
    // order, and the first of them takes the focus when the form does.
    void SetTabOrder(std::initializer_list<int> ids) const;

private:
    QWidget* m_form;
    const utFormControls* m_states;
};

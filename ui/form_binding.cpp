/*
 * Carries control states one way, from a form's logic to its Qt widgets; nothing here reads a
 * widget back. Both methods look controls up by object name on each call, so no control pointer is
 * kept between calls.
 */
#include "ui/form_binding.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

QString uiControlName(int id)
{
    return QStringLiteral("idc_%1").arg(id);
}

uiFormBinding::uiFormBinding(QWidget* form, const utFormControls* states) : m_form(form), m_states(states) {}

void uiFormBinding::Apply() const
{
    for (const auto& [id, state] : m_states->All()) {
        QWidget* control = uiFindControl<QWidget>(m_form, id);
        if (control == nullptr)
            continue;
        control->setEnabled(state.enabled);
        control->setHidden(!state.visible);
        const QString text = QString::fromStdString(state.text);
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            // setChecked() emits toggled but not clicked, so a handler tied to clicked does not
            // run from here.
            if (button->isCheckable())
                button->setChecked(state.checked);
            if (!text.isEmpty() && button->text() != text)
                button->setText(text);
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            if (!text.isEmpty() && label->text() != text)
                label->setText(text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            // Setting an equal text would still move the cursor of a user typing.
            if (edit->text() != text)
                edit->setText(text);
        }
    }
}

void uiFormBinding::SetTabOrder(std::initializer_list<int> ids) const
{
    QWidget* previous = nullptr;
    for (int id : ids) {
        QWidget* control = uiFindControl<QWidget>(m_form, id);
        // Labels take no focus: Tab skips them, their mnemonic reaches their buddy.
        if (control == nullptr || control->focusPolicy() == Qt::NoFocus)
            continue;
        // With ids 1, 2, 3 where 2 is a label, 1 becomes the form's focus proxy and the one link
        // made is 1 to 3.
        if (previous == nullptr)
            m_form->setFocusProxy(control);
        else
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

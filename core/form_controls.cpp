/*
 * Looks up control states without inserting; unknown ids share one default object.
 */
#include "core/form_controls.h"

const utFormControl& utFormControls::Control(int id) const
{
    static const utFormControl untouched;
    auto found = m_controls.find(id);
    return found == m_controls.end() ? untouched : found->second;
}

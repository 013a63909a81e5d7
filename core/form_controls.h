#pragma once
// What a form shows of its controls, decided by the form's logic. A form's
// logic is a headless class (values, validation, unit conversion, what its
// buttons do) that keeps one state per control id here; the form's widget
// only mirrors these states onto the controls named "idc_<id>" and passes
// the user's actions back as calls. Tests drive the logic without widgets.

#include <map>
#include <string>

struct utFormControl {
    bool enabled = true;
    bool visible = true;
    // For check boxes and radio buttons; ignored by other controls.
    bool checked = false;
    // The caption of a button or label, the text of an edit; empty leaves a
    // control's own caption alone.
    std::string text;

    bool operator==(const utFormControl&) const = default;
};

class utFormControls {
public:
    // The state of control `id`; one the logic never touched is enabled,
    // visible, unchecked and without text.
    const utFormControl& Control(int id) const;
    // The state of control `id` for the logic to change.
    utFormControl& Edit(int id) { return m_controls[id]; }
    // Every control the logic has touched, by id.
    const std::map<int, utFormControl>& All() const { return m_controls; }

private:
    std::map<int, utFormControl> m_controls;
};

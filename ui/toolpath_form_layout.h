#pragma once
// The layout the profile, pocket and drilling forms' widgets share: the
// cutting depths with their diagram, the tool with its picture and the two
// tool buttons, the safe Z, home and name rows, and Calculate and Close.
// Each form adds its own controls between these parts, in its dialog's
// order. Controls are named "idc_<id>"; pictures are labels holding a
// placeholder of the picture's size, which utTaskPanelDlg draws over. The
// layout object is needed only while the form is built: the controls keep
// copies of the actions.

#include <functional>
#include <initializer_list>
#include <string>

#include "platform/resource_id.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;
class QWidget;

// What the shared controls do; each is the form's logic call followed by
// its widget's mirroring of the control states. Empty ones do nothing.
struct uiToolpathFormActions {
    std::function<void(ControlId id, const std::string& text)> editChanged;
    std::function<void()> selectTool;
    std::function<void()> editTool;
    std::function<void()> calculate;
    std::function<void()> close;
};

// The actions of a form whose logic has OnEditChanged, OnSelectTool,
// OnEditTool, OnCalculate and OnClose: `mirror` (the widget's mirroring of
// the control states) runs after each but Close, and after typing only when
// mirrorAfterTyping is set. The logic outlives the form's controls.
template <typename Logic>
uiToolpathFormActions uiToolpathFormActionsOf(Logic& logic, const std::function<void()>& mirror,
                                              bool mirrorAfterTyping)
{
    Logic* form = &logic;
    uiToolpathFormActions actions;
    actions.editChanged = [form, mirror, mirrorAfterTyping](ControlId id, const std::string& text) {
        form->OnEditChanged(id, text);
        if (mirrorAfterTyping) {
            mirror();
        }
    };
    actions.selectTool = [form, mirror] {
        form->OnSelectTool();
        mirror();
    };
    actions.editTool = [form, mirror] {
        form->OnEditTool();
        mirror();
    };
    actions.calculate = [form, mirror] {
        form->OnCalculate();
        mirror();
    };
    actions.close = [form] { form->OnClose(); };
    return actions;
}

class uiToolpathFormLayout {
public:
    // Lays `form` out top to bottom.
    uiToolpathFormLayout(QWidget* form, uiToolpathFormActions actions);

    QVBoxLayout* Layout() const { return m_layout; }

    QLabel* Label(const char* text, ControlId id) const;
    QLabel* Bold(const char* text, ControlId id) const;
    // A label without a control id (a caption the forms never change).
    QLabel* Caption(const char* text) const;
    // An edit whose typing goes to the editChanged action.
    QLineEdit* Edit(ControlId id) const;
    // Radio buttons that the logic checks itself (not auto-exclusive).
    QRadioButton* Radio(const char* text, ControlId id, bool bold) const;
    // A check box added as a row of its own.
    QCheckBox* Check(const char* text, ControlId id, bool bold) const;
    // A picture label of width x height pixels.
    QLabel* Picture(ControlId id, int width, int height) const;
    // The widgets side by side in a new row.
    void Row(std::initializer_list<QWidget*> widgets) const;
    void Add(QWidget* widget) const;

    // "Cutting Depths" with the start and cut depth rows beside the depth
    // diagram (290).
    void AddDepths() const;
    // "Tool" with the tool picture (278), the tool's name, "Select ..." and
    // "Edit ...".
    void AddTool() const;
    // The caption, then "Climb" and "Conventional" in a row; a click hands
    // 0 or 1 to `choose`.
    void AddCutDirection(QLabel* caption, const std::function<void(int direction)>& choose) const;
    // The ramp distance row with the ramp diagram (386) beside it; the
    // distance's unit caption is the form's own.
    void AddRampDistance(ControlId unitsCaption) const;
    // "Safe Z", "Home Position" and "Name:".
    void AddPositionAndName() const;
    // "Calculate" (1) and "Close" (2); after this no button of the form
    // takes Enter, since a form closes only through its host.
    void AddCalculateAndClose() const;

private:
    QWidget* m_form;
    QVBoxLayout* m_layout;
    uiToolpathFormActions m_actions;
};

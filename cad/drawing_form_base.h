#pragma once
// What the drawing and transform forms of the drawing task panel share as
// headless logic: the control states their widgets mirror, the edits read and
// written with the application's precision, the pictures switched on and
// off, and the design they act on. The design is asked for every time (the
// active design may close while a form is still shown), never kept.
//
// The widget forwards the user's actions here (EditTyped, Clicked) and
// mirrors the states after each; a change that does not start from the
// widget (a drawing tool feeding the form, a selection change) ends in
// ControlsChanged, which the widget overrides to mirror the states again.

#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/form_controls.h"

class kxDrawingDocument;

class kxDrawingFormBase {
public:
    // Answers the open design, or null.
    using DocumentSource = std::function<kxDrawingDocument*()>;

    explicit kxDrawingFormBase(DocumentSource activeDocument);
    virtual ~kxDrawingFormBase() = default;
    kxDrawingFormBase(const kxDrawingFormBase&) = delete;
    kxDrawingFormBase& operator=(const kxDrawingFormBase&) = delete;

    const utFormControls& Controls() const { return m_controls; }
    // Picture ids and their states (0: not drawn), as utTaskPanelDlg::SetImageState takes them.
    const std::map<int, int>& Pictures() const { return m_pictures; }
    int PictureState(int id) const;
    // The controls whose text the form sets itself, labels included.
    const std::set<int>& OwnedTexts() const { return m_ownedTexts; }

    // The user typed into edit id: the text becomes its value, then the
    // form's own reaction (OnEditChanged) runs.
    void EditTyped(int id, const std::string& text);
    // The user clicked button id: a radio button is checked and the others
    // of its group cleared, a check box toggles, then OnClicked runs.
    void Clicked(int id);

    // The form's window; the base only knows none.
    virtual void ControlsChanged() {}

protected:
    kxDrawingDocument* ActiveDocument() const { return m_activeDocument ? m_activeDocument() : nullptr; }

    // The edit shows value with 3 decimals in millimetres or 4 in inches
    // (trailing zeros trimmed, at least one decimal).
    void SetWindowDouble(int id, double value);
    // The edit's number; text that is not a number reads as 0.
    double GetWindowDouble(int id) const;
    const std::string& WindowText(int id) const { return m_controls.Control(id).text; }
    // The text is the form's own: an empty one empties a label too.
    void SetWindowText(int id, const std::string& text)
    {
        m_controls.Edit(id).text = text;
        m_ownedTexts.insert(id);
    }
    void Enable(int id, bool enabled) { m_controls.Edit(id).enabled = enabled; }
    bool IsEnabled(int id) const { return m_controls.Control(id).enabled; }
    void Show(int id, bool visible) { m_controls.Edit(id).visible = visible; }
    void Check(int id, bool checked) { m_controls.Edit(id).checked = checked; }
    bool IsChecked(int id) const { return m_controls.Control(id).checked; }
    // Checks the index-th button of the group and clears the others.
    void CheckRadio(std::initializer_list<int> group, int index);
    // The index of the checked button of the group, or -1.
    int CheckedRadio(std::initializer_list<int> group) const;
    // The old state.
    int SetImageState(int id, int state);
    // The radio groups of the form, each in its tab order.
    void AddRadioGroup(std::initializer_list<int> group) { m_radioGroups.emplace_back(group); }

    virtual void OnEditChanged(int id) { (void)id; }
    virtual void OnClicked(int id) { (void)id; }

    utFormControls m_controls;

private:
    DocumentSource m_activeDocument;
    std::map<int, int> m_pictures;
    std::set<int> m_ownedTexts;
    std::vector<std::vector<int>> m_radioGroups;
};

// "mm" or "inches" by the application's units flag.
std::string kxUnitsText();
// Sets the drawing tool by name when it is not already the current one.
void kxSetCurrentTool(kxDrawingDocument* document, const char* name);
// Refreshes the status bar's selection pane.
void kxUpdateSelectionPane();

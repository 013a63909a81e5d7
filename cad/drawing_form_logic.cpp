/*
 * Mirrors a form's controls in memory and reports user actions to the form through virtual hooks.
 * Typed text and clicks are written to m_controls before the hook is called, so a hook must not
 * expect to find the previous value there. Picture states live in a separate map, and the free
 * functions at the end reach the application's units, current tool and selection pane.
 */
#include "cad/drawing_form_logic.h"

#include <algorithm>

#include "cad/cad_tool.h"
#include "cad/drawing_document.h"
#include "cad/view_seams.h"
#include "core/number_text.h"
#include "generated/string_ids.h"
#include "platform/app_services.h"
#include "platform/string_table.h"

kxDrawingFormLogic::kxDrawingFormLogic(DocumentSource activeDocument) : m_activeDocument(std::move(activeDocument)) {}

int kxDrawingFormLogic::PictureState(int id) const
{
    // Looking up with find adds no entry, so asking about a picture that was never set leaves the
    // map as it was and answers 0.
    const auto it = m_pictures.find(id);
    return it == m_pictures.end() ? 0 : it->second;
}

void kxDrawingFormLogic::EditTyped(int id, const std::string& text)
{
    m_controls.Edit(id).text = text;
    OnEditChanged(id);
}

void kxDrawingFormLogic::Clicked(int id)
{
    for (const std::vector<int>& group : m_radioGroups) {
        if (std::find(group.begin(), group.end(), id) != group.end()) {
            for (int other : group) {
                Check(other, other == id);
            }
            OnClicked(id);
            return;
        }
    }
    // Only ids outside the radio groups get here, so a button missing from its group's
    // registration would toggle like a check box.
    utFormControl& control = m_controls.Edit(id);
    control.checked = !control.checked;
    OnClicked(id);
}

void kxDrawingFormLogic::SetWindowDouble(int id, double value)
{
    SetWindowText(id, FormatWindowDouble(value, appIsMetric(), -1));
}

double kxDrawingFormLogic::GetWindowDouble(int id) const { return ParseWindowDouble(WindowText(id)); }

void kxDrawingFormLogic::CheckRadio(std::initializer_list<int> group, int index)
{
    int i = 0;
    for (int id : group) {
        Check(id, i++ == index);
    }
}

int kxDrawingFormLogic::CheckedRadio(std::initializer_list<int> group) const
{
    int i = 0;
    for (int id : group) {
        if (IsChecked(id)) {
            return i;
        }
        ++i;
    }
    return -1;
}

int kxDrawingFormLogic::SetImageState(int id, int state)
{
    // The old state has to be read before the assignment overwrites it.
    const int old = PictureState(id);
    m_pictures[id] = state;
    return old;
}

std::string kxUnitsText() { return appString(appIsMetric() ? IDS_UNITS_MM : IDS_UNITS_INCHES); }

void kxSetCurrentTool(kxDrawingDocument* document, const char* name)
{
    // The null test must come first, as the design may be closed; an active tool is left alone
    // rather than activated again.
    if (document != nullptr && !document->IsToolActive(name)) {
        document->GetToolList().SetActiveTool(name, document->GetFirstView());
    }
}

void kxUpdateSelectionPane()
{
    if (kxCadApplication* application = kxApplication()) {
        application->UpdateSelectionPane();
    }
}

/*
 * Holds the state of a form's controls and pictures without any widget, so a user's action and a
 * change made by code end up in the same stored values. A user's action enters through EditTyped
 * or Clicked, which store the new state first and then call the virtual hook, so an override reads
 * values that are already current. Numbers pass through the edits as text, formatted on the way
 * out and parsed on the way back.
 */
#include "cad/drawing_form_base.h"

#include <algorithm>

#include "cad/cad_tool.h"
#include "cad/drawing_document.h"
#include "cad/view_seams.h"
#include "core/number_text.h"
#include "generated/string_ids.h"
#include "platform/app_services.h"
#include "platform/string_table.h"

kxDrawingFormBase::kxDrawingFormBase(DocumentSource activeDocument) : m_activeDocument(std::move(activeDocument)) {}

int kxDrawingFormBase::PictureState(int id) const
{
    const auto it = m_pictures.find(id);
    return it == m_pictures.end() ? 0 : it->second;
}

void kxDrawingFormBase::EditTyped(int id, const std::string& text)
{
    m_controls.Edit(id).text = text;
    OnEditChanged(id);
}

void kxDrawingFormBase::Clicked(int id)
{
    // Returning from inside the loop keeps a radio button away from the toggle below, which would
    // uncheck a button clicked twice; OnClicked still runs for that second click.
    for (const std::vector<int>& group : m_radioGroups) {
        if (std::find(group.begin(), group.end(), id) != group.end()) {
            for (int other : group) {
                Check(other, other == id);
            }
            OnClicked(id);
            return;
        }
    }
    utFormControl& control = m_controls.Edit(id);
    control.checked = !control.checked;
    OnClicked(id);
}

void kxDrawingFormBase::SetWindowDouble(int id, double value)
{
    SetWindowText(id, FormatWindowDouble(value, appIsMetric(), -1));
}

double kxDrawingFormBase::GetWindowDouble(int id) const { return ParseWindowDouble(WindowText(id)); }

void kxDrawingFormBase::CheckRadio(std::initializer_list<int> group, int index)
{
    // The position advances for each id, so an index outside the group, such as -1, matches
    // nothing and clears every button.
    int i = 0;
    for (int id : group) {
        Check(id, i++ == index);
    }
}

int kxDrawingFormBase::CheckedRadio(std::initializer_list<int> group) const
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

int kxDrawingFormBase::SetImageState(int id, int state)
{
    const int old = PictureState(id);
    m_pictures[id] = state;
    return old;
}

std::string kxUnitsText() { return appString(appIsMetric() ? IDS_UNITS_MM : IDS_UNITS_INCHES); }

void kxSetCurrentTool(kxDrawingDocument* document, const char* name)
{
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

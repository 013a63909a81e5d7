// The design's tab placement on its selection (kxDrawingDocument).

#include <memory>
#include <vector>

#include "cad/cad_contour.h"
#include "cad/cad_object_group.h"
#include "cad/drawing_document.h"
#include "cad/selection_list.h"
#include "cad/undo_manager.h"
#include "cad/vector_undo_states.h"
#include "core/app_message_box.h"
#include "generated/string_ids.h"
#include "platform/message_service.h"
#include "platform/persistent.h"
#include "platform/string_table.h"

// The result turns true once CreateTabs of a directly selected contour returns true; a group adds
// only to the count of ignored objects.
bool kxDrawingDocument::AddTabsToSelection(double spacing, int minimumCount, int maximumCount, bool firstAtStart)
{
    kxSelectionList& selection = GetSelection();
    if (selection.IsEmpty()) {
        AppMessageBoxFromResource(IDS_NO_VECTORS_SELECTED, MB_OK);
        return false;
    }
    // Without a registered class no object counts as text, and the question below is not asked.
    const RuntimeClass* textClass = ClassRegistry::find("txtBlock");
    const auto isText = [textClass](const kxCadObject* object) {
        return textClass != nullptr && object->IsKindOf(textClass);
    };
    bool hasText = false;
    for (const kxCadObject* object : selection.GetObjects()) {
        hasText = hasText || isText(object);
    }
    // Any answer but Yes leaves the text as it is and goes on with the selection. After Yes, a
    // missing view or a failed conversion ends the call before a tab is placed or a snapshot is
    // taken here.
    if (hasText && AppMessageBoxFromResource(IDS_UNABLE_TO_ADD_TABS_TO_TEXT, MB_YESNO) == IDYES) {
        kxCadImageView* view = GetFirstView();
        if (view == nullptr || !ConvertTextToCurves(view)) {
            return false;
        }
    }

    // Every object about to change is snapshot first, so the whole placement
    // is one undo step that marks the design modified.
    const std::vector<kxCadObject*> objects(selection.GetObjects().begin(), selection.GetObjects().end());
    std::vector<std::unique_ptr<umVectorModifyState>> states;
    for (kxCadObject* object : objects) {
        // Tests the same two types as the placement loop, so that whatever that loop may change
        // has its snapshot.
        if (dynamic_cast<kxCadContour*>(object) != nullptr || dynamic_cast<kxCadObjectGroup*>(object) != nullptr) {
            states.push_back(std::make_unique<umVectorModifyState>(IDS_UNDO_EDIT_TABS, object));
        }
    }
    int ignored = 0;
    bool placed = false;
    for (kxCadObject* object : objects) {
        if (auto* contour = dynamic_cast<kxCadContour*>(object)) {
            // CreateTabs stands left of the ||, so it still runs for later contours when an
            // earlier one has set placed.
            placed = contour->CreateTabs(spacing, minimumCount, maximumCount, firstAtStart) || placed;
        } else if (auto* group = dynamic_cast<kxCadObjectGroup*>(object)) {
            ignored += group->CreateTabs(spacing, minimumCount, maximumCount, firstAtStart);
        } else {
            ++ignored;
        }
    }
    // With no contour or group in the selection there is no snapshot, and no empty undo step is
    // opened.
    if (!states.empty()) {
        umUndoBatch batch(*this, IDS_UNDO_EDIT_TABS);
        for (auto& state : states) {
            AddUndoState(std::move(state));
        }
        batch.Close();
    }
    if (ignored > 0) {
        AppMessageBox(appString(IDS_OBJECTS_NOT_CONTOURS, {std::to_string(ignored)}), MB_OK);
    }
    InvalidateFirstView();
    return placed;
}

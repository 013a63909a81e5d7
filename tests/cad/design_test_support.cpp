/*
 * Gives DesignDocument a clipboard held as serialised bytes: copying stores the selection, and
 * pasting loads new objects, adds them to the layers, selects them and records an undo state. Both
 * log their command before any refusal.
 */
#include "design_test_support.h"

#include "cad/cad_layer.h"
#include "cad/vector_undo_states.h"
#include "generated/string_ids.h"

bool DesignDocument::CopySelectionToClipboard()
{
    commands.push_back("copy");
    // A refused copy leaves the earlier clipboard bytes in place.
    if (copyFails || selection.IsEmpty()) {
        return false;
    }
    const kxCadObjectList copy = kxCadObjectList::CopyOf(selection);
    clipboard = storeObject(&copy);
    return true;
}

bool DesignDocument::PasteFromClipboard(int mode)
{
    commands.push_back("paste " + std::to_string(mode));
    if (pasteFails || clipboard.empty()) {
        return false;
    }
    std::unique_ptr<kxCadObjectList> pasted = loadObject<kxCadObjectList>(clipboard);
    if (!pasted || pasted->IsEmpty()) {
        return false;
    }
    pasted->NewIdsForAll();
    selection.DeselectAll();
    std::vector<kxCadObject*> objects(pasted->GetObjects().begin(), pasted->GetObjects().end());
    // The layers take the objects over, so this list must not delete them when it goes.
    pasted->SetOwning(false);
    kxCadObjectList pastedView = kxCadObjectList::CopyOf(*pasted);
    layers.AddObjects(pasted.get(), false);
    for (kxCadObject* object : objects) {
        selection.AddObject(object, true, true);
    }
    selection.NotifyChanged();
    AddUndoState(std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_VECTORS, &pastedView));
    return true;
}

// Copy, cut and paste of the design's drawing objects. The clipboard holds
// one private format whose bytes are the archive of one kxCadObjectList, the
// same records the design file uses, so a copy pastes into any design of
// any running copy of the program.

#include <exception>
#include <optional>
#include <vector>

#include "app/brantol_cad_doc.h"
#include "cad/cad_layer.h"
#include "cad/cad_object.h"
#include "cad/cad_object_list.h"
#include "cad/vector_undo_states.h"
#include "generated/string_ids.h"
#include "platform/archive.h"
#include "platform/clipboard_service.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {

// The selection in its order without toolpath outlines: an outline stands
// for toolpaths of the design it was imported into and does not travel.
// Pictures do travel: the archive carries them, though they never clone.
kxCadObjectList transferableSelection(const kxSelectionList& selection)
{
    kxCadObjectList objects(false);
    for (kxCadObject* object : selection.GetObjects()) {
        if (!BrantolCadDoc::IsToolpathOutline(object)) {
            objects.AddTail(object);
        }
    }
    return objects;
}

}  // namespace

bool BrantolCadDoc::IsClipboardFormatAvailable() { return utClipboard().HasData(kClipboardFormat); }

bool BrantolCadDoc::CopySelectionToClipboard()
{
    if (m_selection.IsEmpty() || GetFirstView() == nullptr) {
        return false;
    }
    const kxCadObjectList objects = transferableSelection(m_selection);
    return !objects.IsEmpty() && WriteObjectsToClipboard(&objects);
}

bool BrantolCadDoc::WriteObjectsToClipboard(const kxCadObjectList* objects)
{
    if (objects == nullptr || objects->IsEmpty() || GetFirstView() == nullptr) {
        return false;
    }
    std::vector<uint8_t> bytes;
    try {
        MemoryStream stream;
        {
            Archive archive(stream, Archive::Mode::Store);
            archive.WriteObject(objects);
        }
        bytes = stream.takeBytes();
    } catch (const std::exception&) {
        // The clipboard keeps what it held.
        return false;
    }
    ClipboardService& clipboard = utClipboard();
    clipboard.SetData(kClipboardFormat, bytes);
    if (!clipboard.HasData(kClipboardFormat)) {
        showPlainMessage(appString(IDS_CLIPBOARD_COPY_FAILED));
        return false;
    }
    return true;
}

bool BrantolCadDoc::CutSelection()
{
    if (m_selection.IsEmpty() || GetFirstView() == nullptr) {
        return false;
    }
    // Exactly what went to the clipboard is deleted, so a paste brings all
    // of it back; outlines stay in place and selected.
    const kxCadObjectList objects = transferableSelection(m_selection);
    if (objects.IsEmpty() || !WriteObjectsToClipboard(&objects)) {
        return false;
    }
    AddUndoState(std::make_unique<umVectorDeleteState>(IDS_UNDO_CUT_VECTORS, &objects));
    geBox2 box;
    for (kxCadObject* object : objects.GetObjects()) {
        box.Extend(object->GetBounds());
    }
    for (kxCadObject* object : objects.GetObjects()) {
        m_selection.RemoveObject(object, true);
        // Only an object its layer gave up is ours to delete.
        if (m_layers.RemoveObject(object)) {
            delete object;
        }
    }
    m_selection.NotifyChanged();
    invalidateDeletedArea(box);
    updateSelectionPane();
    return true;
}

bool BrantolCadDoc::PasteFromClipboard(int keepLayers)
{
    ClipboardService& clipboard = utClipboard();
    if (!clipboard.HasData(kClipboardFormat) || GetFirstView() == nullptr) {
        return false;
    }
    std::optional<std::vector<uint8_t>> bytes = clipboard.GetData(kClipboardFormat);
    if (!bytes) {
        return false;
    }
    // Read everything before touching the design: data of another version,
    // another class or cut short is refused with the design as it was.
    std::unique_ptr<kxCadObjectList> pasted;
    try {
        MemoryStream stream(std::move(*bytes));
        Archive archive(stream, Archive::Mode::Load);
        pasted.reset(archive.ReadOwnedObjectAs<kxCadObjectList>());
    } catch (const std::exception&) {
        return false;
    }
    if (!pasted) {
        return false;
    }
    kxCadLayer* active = m_layers.GetActiveLayer();
    if (active != nullptr && !active->IsVisible()) {
        active->SetVisible(true);
        active->NotifyChanged();
    }
    if (!pasted->IsEmpty()) {
        // The same data pasted twice gives two distinct sets.
        pasted->NewIdsForAll();
        const kxCadObjectList added = kxCadObjectList::CopyOf(*pasted);
        // The list still owns whatever no layer took.
        if (!m_layers.AddObjects(pasted.get(), keepLayers != 0)) {
            return false;
        }
        m_selection.DeselectAll();
        for (kxCadObject* object : added.GetObjects()) {
            m_selection.AddObject(object, true, true);
        }
        m_selection.NotifyChanged();
        AddUndoState(std::make_unique<umVectorCreateState>(IDS_UNDO_PASTE_VECTORS, &added));
    }
    InvalidateFirstView();
    updateSelectionPane();
    return true;
}

void BrantolCadDoc::OnEditPaste()
{
    if (PasteFromClipboard(0)) {
        InvalidateFirstView();
        updateSelectionPane();
    }
}

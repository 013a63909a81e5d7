// EPS, Illustrator and PDF import into the design (BrantolCadDoc).
#include <QCoreApplication>

#include <memory>
#include <optional>

#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/layer_undo_states.h"
#include "cad/ps_file_reader.h"
#include "cad/vector_undo_states.h"
#include "core/app_message_box.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "generated/string_ids.h"
#include "platform/app_services.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "platform/text_encoding.h"

namespace {

// "PSInclude" lies in the install folder; without a running application (a
// test) it is the one of this program's build tree.
std::string installFolder()
{
    // An application whose install folder is still empty also falls through to the folder derived
    // from the executable's path.
    if (BrantolApp* app = BrantolApp::Instance(); app != nullptr && !app->GetInstallFolder().empty()) {
        return app->GetInstallFolder();
    }
    return BrantolApp::InstallFolderOf(QCoreApplication::applicationFilePath().toStdString());
}

}  // namespace

// Reads the file into contours, finds or makes the target layer, then moves the contours onto it
// one by one. With a label it makes a new layer and records undo states; without one it uses the
// active layer and records none, so the GUIDs put in group are then the caller's only list of what
// was added.
bool BrantolCadDoc::ImportPostScriptFile(const std::string& path, const std::string* layerLabel, geBox2* bounds,
                                         veEntityGroup* group)
{
    // Reset before anything can fail, so a failed read does not leave the caller with an old box.
    if (bounds != nullptr) {
        bounds->Reset();
    }
    PScriptFileReader reader(path, installFolder());
    // A cancelled import ends without a message, so this is asked before the error code.
    if (reader.WasCancelled()) {
        return false;
    }
    if (reader.GetErrorCode() != PScriptFileReader::kNoError) {
        std::string text = appString(IDS_PS_IMPORT_FAILED, {std::to_string(reader.GetErrorCode())});
        if (!reader.GetFailureReason().empty()) {
            text += "\n\n" + reader.GetFailureReason();
        }
        // The failure reason is added unescaped, which suits a plain text box; the procedure set's
        // name below is escaped for its HTML box.
        showPlainMessage(text, MB_OK);
        return false;
    }
    std::unique_ptr<vdContourGroup> contours = reader.GetContours(appIsMetric());
    if (!contours || contours->IsEmpty()) {
        if (!reader.GetMissingProcedureSet().empty()) {
            // Not "only bitmap data": the file could not be converted at all.
            AppMessageBox(appString(IDS_PS_IMPORT_NEEDS_PROCEDURE_SET, {escapeHtml(reader.GetMissingProcedureSet())}),
                          MB_OK);
        } else {
            AppMessageBoxFromResource(IDS_PS_IMPORT_NO_VECTORS, MB_OK);
        }
        return false;
    }
    // Must come before the loop below, which empties the contour group.
    if (bounds != nullptr) {
        contours->ExtendBounds(*bounds);
    }

    kxCadLayer* layer = nullptr;
    // A new layer and what is drawn on it are one step.
    std::optional<umUndoBatch<BrantolCadDoc>> batch;
    if (layerLabel != nullptr) {
        auto made = std::make_unique<kxCadLayer>(appString(IDS_IMPORT_LAYER_PREFIX) + " - " + *layerLabel);
        layer = made.get();
        // release() gives up the pointer before the result is known, so a refused layer has to be
        // deleted here.
        if (!m_layers.AddLayer(made.release(), -1)) {
            delete layer;
            return false;
        }
        // Opened only after the layer is in, so a refusal leaves no empty undo step.
        batch.emplace(*this, IDS_UNDO_IMPORT_FILE);
        AddUndoState(std::make_unique<umLayerCreateState>(IDS_UNDO_CREATE_LAYER, layer));
    } else {
        layer = m_layers.GetActiveLayer();
        if (layer == nullptr) {
            auto made = std::make_unique<kxCadLayer>(appString(IDS_LAYER_1));
            layer = made.get();
            if (!m_layers.AddLayer(made.release(), -1)) {
                delete layer;
                return false;
            }
        }
    }

    // The undo step needs the new objects even when the caller keeps no group.
    veEntityGroup own{std::vector<GUID>{}};
    veEntityGroup* members = group != nullptr ? group : &own;
    while (vdContour* contour = contours->RemoveFirstContour()) {
        auto* object = new kxCadContour(contour);
        // An object the layer refuses is deleted and left out of the group; the import goes on
        // with the next contour and still returns true.
        if (!layer->AddObject(object)) {
            delete object;
            continue;
        }
        members->AddGuid(object->GetId());
    }
    if (layerLabel != nullptr) {
        // With no objects the step holds just the new layer.
        if (members->GetCount() > 0) {
            AddUndoState(std::make_unique<umVectorCreateState>(IDS_UNDO_IMPORT_FILE, members));
        }
        // Ends the batch, after both states have been added to it.
        batch.reset();
    }
    contours.reset();
    InvalidateFirstView();
    return true;
}

/*
 * Routes each file to the reader that takes it, by its lower-case extension or, when opening,
 * first by a storage-file test. Opening fills the design, records path and title, sizes empty
 * material from the drawing's extents and then posts a zoom command. It can return false after the
 * design was partly filled, so the caller must not go on using that design. Importing sets no
 * path, title or material here. The installed commands reach import and sibling loading through
 * the active document.
 */
#include "app/doc_file_commands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "app/design_file.h"
#include "cad/cad_engine.h"
#include "cad/cad_engine_entities.h"
#include "cad/entity_group_drawing.h"
#include "cad/view_seams.h"
#include "core/app_message_box.h"
#include "core/box2.h"
#include "core/entity_group.h"
#include "core/ss_file.h"
#include "generated/command_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/material_block.h"
#include "platform/file_dialogs.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {

// "Name (*.a;*.b)|*.a;*.b|...||" as the dialogs take it: "Name (*.a *.b);;...".
std::string dialogFilter(const std::string& filter)
{
    std::string result;
    size_t at = 0;
    while (at < filter.size()) {
        const size_t bar = filter.find('|', at);
        // A pair needs a name before its bar, so the closing "||" ends the loop: in "Eps
        // (*.eps)|*.eps||" the second round starts on the last bar, where bar == at.
        if (bar == std::string::npos || bar == at) {
            break;
        }
        const size_t next = filter.find('|', bar + 1);
        std::string name = filter.substr(at, bar - at);
        std::string patterns = filter.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
        std::replace(patterns.begin(), patterns.end(), ';', ' ');
        // Patterns listed in the name are cut off because the real ones are appended below: "Art
        // (*.ai)" with "*.ai;*.eps" becomes "Art (*.ai *.eps)".
        const size_t open = name.find(" (");
        if (open != std::string::npos) {
            name.erase(open);
        }
        if (!result.empty()) {
            result += ";;";
        }
        result += name + " (" + patterns + ")";
        if (next == std::string::npos) {
            break;
        }
        at = next + 1;
    }
    return result;
}

// Uses the job's own block when the design has a job, otherwise the one from mcJobMaterialBlock().
// The job's block is dereferenced untested, so a design with a job must also have a block.
mcMaterialBlock& materialOf(BrantolCadDoc& doc)
{
    return doc.Host().job != nullptr ? *doc.Host().MaterialBlock() : mcJobMaterialBlock();
}

bool isPostScriptKind(const std::string& kind) { return kind == ".eps" || kind == ".ai" || kind == ".pdf"; }
bool isSiblingKind(const std::string& kind) { return kind == ".pqw" || kind == ".z3n" || kind == ".z3k"; }

// The sibling products' readers by the file's kind; false for any other kind.
bool readSiblingToolpaths(BrantolCadDoc& doc, const std::string& path)
{
    const std::string kind = FileKindOf(path);
    if (kind == ".pqw") {
        return doc.ReadLumetraFile(path);
    }
    if (kind == ".z3n") {
        return doc.ReadZ3x_file(path);
    }
    if (kind == ".z3k") {
        return doc.ImportZ3kFile(path);
    }
    return false;
}

// Shared by the unknown kinds and by drawings that need an engine when there is none.
void showFormatNotImplemented() { showPlainMessage(appString(IDS_FORMAT_NOT_IMPLEMENTED), MB_OK); }

}  // namespace

// The cast to unsigned char matters because tolower is undefined for negative values, which bytes
// outside ASCII can give. "Logo.DXF" yields ".dxf"; a file named just ".dqz" has no extension and
// yields "".
std::string FileKindOf(const std::string& path)
{
    std::string kind = std::filesystem::path(path).extension().string();
    std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return kind;
}

bool OpenDesignOrDrawing(BrantolCadDoc& doc, const std::string& path, const DocFileHost& host)
{
    if (path.empty()) {
        return false;
    }
    geBox2 extents;
    bool imported = false;
    if (utIsStorageFile(path)) {
        if (!ReadDesignFile(doc, path)) {
            return false;
        }
    } else {
        if (isPostScriptKind(FileKindOf(path))) {
            if (!doc.ImportPostScriptFile(path, nullptr, &extents, nullptr)) {
                return false;
            }
        } else {
            if (host.engine == nullptr) {
                showFormatNotImplemented();
                return false;
            }
            kxCadDrawingImporter importer(doc, *host.engine);
            const bool join = !kxIsControlDown();
            if (!importer.ImportCadEngineFile(path, &extents, false, join)) {
                return false;
            }
        }
        // Tells the material step below that extents already holds the drawing's box, so it is not
        // asked for again.
        imported = true;
    }
    doc.SetPathName(path);
    doc.SetTitleFromPath();
    if (BrantolCadDocPanels* panels = doc.Host().panels) {
        panels->ShowOpenedDesignLayout();
    }

    mcMaterialBlock& material = materialOf(doc);
    // Material that is already set stays as it is, whatever the size of the drawing.
    if (material.IsEmpty()) {
        if (!imported) {
            // A design saved without material opens with the material over
            // its drawing, or the new-file block when it has none.
            extents = doc.GetDrawingExtents();
        }
        if (extents.IsEmpty()) {
            // An imported drawing without extent gives nothing to size the material by, so the
            // opening fails, although path and title are already set.
            if (imported) {
                return false;
            }
            material.LoadDefaults("NewFileMaterialBlock");
        } else {
            // Units and Z origin mode are kept from the block. A drawing from (10, 5) to (310,
            // 205) passes width 300, height 200 and corner (10, 5).
            material.Set(material.InMM(), extents.Width(), extents.Height(), material.InMM() ? 25.0 : 1.0, 0,
                         {extents.minX, extents.minY}, material.GetZOriginMode());
        }
        if (BrantolCadDocPanels* panels = doc.Host().panels) {
            panels->ShowOpenedDesignMaterialForm(imported);
        }
    }
    doc.Host().PostCommand(ID_ZOOM_WORKPIECE.value);
    return true;
}

bool SaveDesignFile(BrantolCadDoc& doc)
{
    // A design opened from "logo.dxf" carries that path, so without the extension test Save would
    // write a design over the drawing.
    if (!doc.GetPathName().empty() && FileKindOf(doc.GetPathName()) == ".dqz") {
        return WriteDesignFile(doc, doc.GetPathName());
    }
    return SaveDesignFileAs(doc);
}

bool SaveDesignFileAs(BrantolCadDoc& doc)
{
    FileDialogRequest request;
    request.filter = dialogFilter(appString(IDS_DESIGN_FILE_FILTER));
    if (!doc.GetPathName().empty()) {
        // For a design at "/jobs/logo.dxf" the dialog is offered the folder "/jobs" and the name
        // "logo.dqz".
        std::filesystem::path proposed(doc.GetPathName());
        proposed.replace_extension(".dqz");
        request.folder = proposed.parent_path().string();
        request.defaultName = proposed.filename().string();
    } else {
        request.defaultName = doc.GetTitle();
    }
    std::optional<std::string> chosen = utGetSaveFileName(request);
    if (!chosen || chosen->empty()) {
        return false;
    }
    // An extension the user typed is kept; only a bare name gets the design's own.
    if (std::filesystem::path(*chosen).extension().empty()) {
        *chosen += ".dqz";
    }
    return WriteDesignFile(doc, *chosen);
}

void ImportFileIntoDesign(BrantolCadDoc& doc, const std::string& path, const DocFileHost& host)
{
    doc.ClearSelectionAndUpdate();
    const std::string kind = FileKindOf(path);
    // Without an engine a DXF or DWG matches none of the branches below either and ends in the
    // format message.
    if ((kind == ".dxf" || kind == ".dwg") && host.engine != nullptr) {
        doc.ClearSelectionAndUpdate();
        kxCadDrawingImporter importer(doc, *host.engine);
        geBox2 extents;
        importer.ImportCadEngineFile(path, &extents, true, !kxIsControlDown());
        doc.InvalidateFirstView();
    } else if (isSiblingKind(kind)) {
        if (!readSiblingToolpaths(doc, path)) {
            AppMessageBox(appString(IDS_FAILED_TO_IMPORT_TOOLPATHS, {path}), MB_USERICON);
        }
    } else if (isPostScriptKind(kind)) {
        // The file name without its extension goes along as the title: "/art/leaf.ai" gives
        // "leaf". Opening passes null instead.
        const std::string title = std::filesystem::path(path).stem().string();
        geBox2 extents;
        veEntityGroup group{std::vector<GUID>{}};
        doc.ImportPostScriptFile(path, &title, &extents, &group);
        // The group starts empty and is filled by the import, so a count of zero means there is
        // nothing to select or redraw.
        if (group.GetCount() > 0) {
            SelectInDocument(group, &doc, true);
            doc.InvalidateFirstView();
        }
    } else {
        showFormatNotImplemented();
    }
}

void ImportIntoDesign(BrantolCadDoc& doc, const DocFileHost& host)
{
    FileDialogRequest request;
    request.filter = dialogFilter(appString(IDS_IMPORT_FILTER));
    const std::optional<std::string> path = utGetOpenFileName(request);
    if (!path || path->empty()) {
        return;
    }
    ImportFileIntoDesign(doc, *path, host);
}

bool LoadSiblingToolpath(BrantolCadDoc& doc)
{
    FileDialogRequest request;
    request.filter = dialogFilter(appString(IDS_SIBLING_TOOLPATH_FILTER));
    const std::optional<std::string> path = utGetOpenFileName(request);
    // Cancel and any kind without a sibling reader both return false before the design is touched.
    if (!path || !isSiblingKind(FileKindOf(*path))) {
        return false;
    }
    return readSiblingToolpaths(doc, *path);
}

DocFileHost DocFileHostFor(BrantolApp& app)
{
    DocFileHost host;
    host.engine = app.CadEngine();
    return host;
}

// The handlers hold app by reference, so it must outlive its command map.
void InstallDocFileCommands(BrantolApp& app)
{
    app.OnCommand(ID_FILE_IMPORT, [&app] {
        auto* doc = dynamic_cast<BrantolCadDoc*>(app.GetActiveCadDoc());
        // The cast also gives null when no document is active; the command then turns into File
        // Open.
        if (doc == nullptr) {
            app.Router().PostCommand(ID_FILE_OPEN.value);
            return;
        }
        // Passes this command's own id along; a false answer ends this run before the file dialog
        // appears.
        if (!app.CloseDrawingFormAndRepost(ID_FILE_IMPORT.value)) {
            return;
        }
        ImportIntoDesign(*doc, DocFileHostFor(app));
    });
    app.OnUpdate(ID_FILE_IMPORT, [&app](CommandState& state) { state.enabled = app.CountOpenDocs() > 0; });
    app.OnCommand(ID_LOAD_SIBLING_TOOLPATH, [&app] {
        if (auto* doc = dynamic_cast<BrantolCadDoc*>(app.GetActiveCadDoc())) {
            LoadSiblingToolpath(*doc);
        }
    });
}

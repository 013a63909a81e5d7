/*
 * Turns a design and the job-wide objects around it into a compound file and back. ReadDesignFile
 * and WriteDesignFile first resolve which objects to work on, then go through the storages in a
 * fixed order; readStream and writeStream wrap each stream in an archive and reduce exceptions to
 * a result that becomes a numbered error. The record functions serve both directions, chosen by
 * the archive's mode, and begin with a version number that loading checks. Reading fills the
 * document and the job as it goes, while writing abandons the file at the first failure and
 * touches the document's path and flags only after the file is closed.
 */
#include "app/design_file.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "cad/cad_engine.h"
#include "cad/guide_line.h"
#include "cad/snap_grid.h"
#include "core/app_profile.h"
#include "core/session_state.h"
#include "core/ss_file.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "machining/job_position.h"
#include "machining/material_block.h"
#include "machining/toolpath_manager.h"
#include "platform/archive.h"
#include "platform/compound_file.h"
#include "platform/leftover_files.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "view3d/graphics_view_core.h"
#include "view3d/preview_settings.h"
#include "view3d/simulation_form.h"

namespace {

// Loading refuses a record with a higher number than these. The simulation record demands an exact
// match, so raising its number also shuts out existing files unless its check changes too.
constexpr int32_t kVersionInfoVersion = 1;
constexpr int32_t kDocumentDataVersion = 7;
constexpr int32_t kCadDataVersion = 1;
constexpr int32_t kSimulationVersion = 1;

// What the version block says about the program that wrote the file.
constexpr const char* kProgramName = "Brantol Halix";
// DesignFileErrorText compares against 4 and 900 written out there, so a change here has to be
// made there as well, or files from this program would be reported as coming from a later one.
constexpr int kMajorVersion = 4;
constexpr int kMinorVersion = 900;
constexpr const char* kBuildDate = "Mar 13 2008";

// Holds references only: the objects belong to the caller or the running program and must outlive
// the read or write.
struct ResolvedJob {
    mcMaterialBlock& material;
    mcToolpathManager& toolpaths;
    z3kPreviewSettings& preview;
};

ResolvedJob resolve(BrantolCadDoc& doc, const DesignFileJob& job)
{
    mcMaterialBlock* material = job.material;
    // The caller's block comes first, then the block of the host's job, and the global one only
    // when the host has no job.
    if (material == nullptr) {
        material = doc.Host().job != nullptr ? doc.Host().MaterialBlock() : &mcJobMaterialBlock();
    }
    return {*material, job.toolpaths != nullptr ? *job.toolpaths : mcToolpathManager::Global(),
            job.preview != nullptr ? *job.preview : z3kPreview()};
}

// Missing means the stream could not be opened or created, Failed that its body threw. The callers
// give the two different codes, and some accept Missing.
enum class StreamResult { Done, Missing, Failed };

// Runs one record over a stream of the current storage. Any exception (a
// wrong version, broken or short data, memory) counts as the stream's failure.
template <typename Body>
StreamResult readStream(utSSFile& file, const char* name, Body&& body)
{
    OleStreamFile stream;
    if (!file.OpenStream(name, stream)) {
        return StreamResult::Missing;
    }
    try {
        // The archive lives inside the try block, so it is gone before the stream it works on is
        // closed, on success and on failure alike.
        Archive archive(stream, Archive::Mode::Load);
        // The raw stream is passed too because the old "2dData" image is plain bytes, not an
        // archive record.
        body(archive, stream);
    } catch (...) {
        stream.Close();
        return StreamResult::Failed;
    }
    stream.Close();
    return StreamResult::Done;
}

template <typename Body>
StreamResult writeStream(utSSFile& file, const char* name, Body&& body)
{
    OleStreamFile stream;
    if (!file.CreateStream(name, stream)) {
        return StreamResult::Missing;
    }
    try {
        // Whatever the archive still does at its end happens while the stream is open, since its
        // scope ends before either Close.
        Archive archive(stream, Archive::Mode::Store);
        body(archive);
    } catch (...) {
        stream.Close();
        return StreamResult::Failed;
    }
    stream.Close();
    return StreamResult::Done;
}

bool updateEveryRetract()
{
    BrantolApp* app = BrantolApp::Instance();
    // Without an application object the record gets the value for "on".
    return app == nullptr || app->UpdateSimulationEveryRetract;
}

// The drawing image of an old file goes to the CAD engine, which cannot read
// it here (its format is the closed engine's own): the read fails.
bool importOldDrawing(BrantolCadDoc&, const std::vector<uint8_t>& image)
{
    kxCadEngine* engine = BrantolApp::Instance() != nullptr ? BrantolApp::Instance()->CadEngine() : nullptr;
    if (engine == nullptr) {
        return false;
    }
    veCadHandle drawing = engine->CadCreate();
    // A zero handle counts as not loaded. A handle that was made is released below whatever the
    // outcome.
    const int loaded = drawing != 0 ? engine->CadFileOpenMem(drawing, 0, image) : 0;
    if (drawing != 0) {
        engine->CadDelete(drawing);
    }
    return loaded != 0;
}

}  // namespace

int32_t& SimulationKeptValue()
{
    // A reference into the session state, so a value loaded from one design stays until another
    // file's record replaces it, and goes into each save in between.
    return sessionState().designFile.simulationKeptValue;
}

void SerializeVersionInfo(Archive& archive, std::string& versionText)
{
    if (archive.IsStoring()) {
        char version[32];
        // Gives "4.900" followed by two spaces. The minor number is padded to three digits, so 5
        // would be written as "005".
        std::snprintf(version, sizeof version, "%d.%03d %s", kMajorVersion, kMinorVersion, " ");
        archive << kVersionInfoVersion;
        archive << std::string(kProgramName) << std::string(version) << std::string(kBuildDate) << std::string(" ");
        archive << std::string() << std::string() << int32_t{0};
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > kVersionInfoVersion) {
        // Thrown before any text is read, so the error box for such a file has no version line.
        throwWrongVersion("BrantolCadDoc::SerializeVersionInfo");
    }
    std::string dropped;
    archive >> dropped;
    archive >> versionText;
    // Four strings are skipped: the build date, the single space and the two empty ones. Their
    // number and order must match the storing branch, or the integer after them is read from the
    // wrong place.
    archive >> dropped >> dropped >> dropped >> dropped;
    int32_t opaque = 0;
    archive >> opaque;
}

// Each version added its part at the end of the record, so loading takes as many parts as the
// version promises. A version 5 record has the byte, the integer and the parameters, and the
// document keeps the guides and grid it already has. Storing writes the full version 7 layout.
void DoSerialize(BrantolCadDoc& doc, Archive& archive, int32_t& version)
{
    if (archive.IsStoring()) {
        version = kDocumentDataVersion;
        archive << version << uint8_t{0} << int32_t{0};
        doc.ParametersSerialize(archive);
        archive.WriteObject(doc.GetGuideManager());
        archive.WriteObject(doc.GetSnapGrid());
        return;
    }
    // Also handed to the caller, where version 1 sends ReadDesignFile to the old drawing stream.
    archive >> version;
    if (version > kDocumentDataVersion) {
        throwWrongVersion("BrantolCadDoc::DoSerialize");
    }
    if (version >= 4) {
        uint8_t opaqueByte = 0;
        int32_t opaqueInt = 0;
        archive >> opaqueByte >> opaqueInt;
    }
    if (version >= 5) {
        doc.ParametersSerialize(archive);
    }
    if (version >= 6) {
        std::unique_ptr<kxGuideLineManager> guides(archive.ReadOwnedObjectAs<kxGuideLineManager>());
        // A record may hold no guide manager; the document then keeps its own.
        if (guides) {
            // A design always opens with its guides hidden.
            guides->SetVisible(false);
            doc.SetGuideManager(std::move(guides));
        }
    }
    if (version >= 7) {
        std::unique_ptr<kxSnapGrid> grid(archive.ReadOwnedObjectAs<kxSnapGrid>());
        if (grid) {
            // Called on the class and not on the grid just read: visibility is shared by all snap
            // grids.
            kxSnapGrid::SetVisible(false);
            doc.SetSnapGrid(std::move(grid));
        }
    }
}

void SerializeCadData(BrantolCadDoc& doc, Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kCadDataVersion;
    } else {
        int32_t version = 0;
        archive >> version;
        if (version > kCadDataVersion) {
            throwWrongVersion("BrantolCadDoc::SerializeCadData");
        }
    }
    // Called in both modes, after the version, so a newer file is refused before any layer is
    // touched.
    doc.GetLayerManager().Serialize(archive);
}

void SerializeSimulationRecord(Archive& archive, z3kPreviewSettings& preview)
{
    if (archive.IsStoring()) {
        // Entry 0 is the inlay colour, not a texture, and an index outside
        // the list names nothing: both are stored as no name (the lookup
        // still repairs the index).
        const bool namesTexture =
            preview.materialIndex > 0 && static_cast<size_t>(preview.materialIndex) < preview.texturePaths.size();
        // Called even when its answer is not used, for its repair of the index. namesTexture has
        // to be worked out before it: with four paths, index 2 stores a name, while 0 and 7 store
        // an empty one, even if the lookup then turns 7 into a valid index.
        const std::string* selected = preview.GetSelectedTextureName();
        const std::string* name = namesTexture ? selected : nullptr;
        // Eight integers and then the name, in the order the loading branch reads them. The fixed
        // 100 fills a place whose value loading drops.
        archive << kSimulationVersion << static_cast<int32_t>(preview.inlayColour)
                << int32_t{preview.animate ? 1 : 0} << int32_t{updateEveryRetract() ? 1 : 0}
                << SimulationKeptValue() << int32_t{100} << int32_t{preview.useFill ? 1 : 0}
                << int32_t{z3kViewSettingsOf().lightFollowsView ? 1 : 0} << int32_t{preview.drawTool ? 1 : 0};
        archive << (name != nullptr ? *name : std::string());
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != kSimulationVersion) {
        throwWrongVersion("CSimulationForm::Serialize");
    }
    int32_t inlay = 0, animate = 0, everyRetract = 0, kept = 0, constant = 0, useFill = 0, movingLight = 0,
            drawTool = 0;
    // The whole record is read before any setting changes, so broken or short data leaves the
    // preview as it was. The values for animation, retract updates, the constant, the light and
    // tool drawing are read only to move past them.
    archive >> inlay >> animate >> everyRetract >> kept >> constant >> useFill >> movingLight >> drawTool;
    std::string material;
    archive >> material;
    // The colour is stored as a signed number; the cast back restores the same 32 bits, even for
    // one that was written as negative.
    preview.inlayColour = static_cast<uint32_t>(inlay);
    SimulationKeptValue() = kept;
    preview.useFill = useFill != 0;
    // Turned off whatever the file says.
    z3kViewSettingsOf().lightFollowsView = false;
    // The record carries the name and not the index, so the texture is found again when the list
    // is in another order.
    preview.materialIndex = preview.FindTextureIndex(material);
}

std::string DesignFileErrorText(const std::string& path, StringId messageId, int code, const std::string& versionText,
                                const std::string& reason)
{
    std::string text;
    // A message without a text is left out; the path, code and version still follow.
    if (auto message = findAppString(messageId)) {
        text = std::string(*message);
    }
    text += "\r\n" + path;
    text += "\r\n" + appString(IDS_FILE_ERROR_CODE, {std::to_string(code)});
    if (!reason.empty()) {
        text += "\r\n" + reason;
    }
    if (!versionText.empty()) {
        text += "\r\n\r\n";
        int major = 0, minor = 0;
        // Text after the two numbers is ignored, so "4.900" and its trailing spaces read as 4 and
        // 900. A text that does not start with two such numbers gets no warning but still gets the
        // version line below.
        if (std::sscanf(versionText.c_str(), "%d.%d", &major, &minor) == 2) {
            const auto umajor = static_cast<unsigned>(major);
            const auto uminor = static_cast<unsigned>(minor);
            // 4.900 passes without a warning, 4.901 and 5.0 get one. Numbers are compared, not
            // decimals: "4.95" counts as 95 and so as earlier. A negative number becomes huge when
            // made unsigned and counts as later.
            if (umajor > 4 || (umajor == 4 && uminor > 900)) {
                text += appString(IDS_FILE_FROM_LATER_VERSION) + "\r\n\r\n";
            }
        }
        text += appString(IDS_FILE_WRITTEN_BY_VERSION, {versionText}) + "\r\n";
    }
    return text;
}

void ShowFileError(const std::string& path, StringId messageId, int code, const std::string& versionText,
                   const std::string& reason)
{
    showPlainMessage(DesignFileErrorText(path, messageId, code, versionText, reason), MB_OK);
}

bool ReadDesignFile(BrantolCadDoc& doc, const std::string& path, const DesignFileJob& jobIn)
{
    // What a killed save left beside the design goes now.
    RemoveSaveLeftovers(std::filesystem::path(path).parent_path());
    ResolvedJob job = resolve(doc, jobIn);
    utSSFile ownFile;
    // A file object given by the caller is used in place of the local one, and is closed here in
    // either case.
    utSSFile& file = jobIn.file != nullptr ? *jobIn.file : ownFile;
    if (!file.Open(path, STGM_READ | STGM_SHARE_EXCLUSIVE)) {
        ShowFileError(path, IDS_FAILED_TO_OPEN_FILE, 1, {});
        return false;
    }
    std::string versionText;
    // Captures versionText by reference: once the version block is read, later failures name the
    // version that wrote the file. Closing comes before the box, so the file is not held open
    // while the message shows.
    auto fail = [&](int code, bool withVersion = true) {
        file.Close();
        ShowFileError(path, IDS_FAILED_TO_OPEN_FILE, code, withVersion ? versionText : std::string());
        return false;
    };

    // Until "MaterialSize" is read the job has no material.
    job.material.ResetBox();

    // A file without this storage is accepted and just has no version to report. When the storage
    // is there, its stream must be too.
    if (file.OpenStorage("VersionData")) {
        switch (readStream(file, "Version", [&](Archive& a, OleStreamFile&) { SerializeVersionInfo(a, versionText); })) {
        case StreamResult::Missing: return fail(2002, false);
        case StreamResult::Failed: return fail(2003);
        case StreamResult::Done: break;
        }
        file.CloseStorage();
    }

    if (!file.OpenStorage("VectorData")) {
        return fail(2);
    }
    if (readStream(file, "MaterialSize", [&](Archive& a, OleStreamFile&) {
            // Read into a copy, so a record that breaks off half way leaves the job's block empty
            // and not half filled. A missing stream is no error and also leaves it empty.
            mcMaterialBlock read(job.material);
            read.Serialize(a);
            job.material = read;
        }) == StreamResult::Failed) {
        return fail(203);
    }
    // Starts at 1 because a missing "DocumentData" stream is accepted: such a file is then taken
    // for an old one with its drawing in "2dData".
    int32_t documentVersion = 1;
    if (readStream(file, "DocumentData", [&](Archive& a, OleStreamFile&) { DoSerialize(doc, a, documentVersion); }) ==
        StreamResult::Failed) {
        return fail(102);
    }
    if (documentVersion != 1) {
        switch (readStream(file, "2dDataV2", [&](Archive& a, OleStreamFile&) { SerializeCadData(doc, a); })) {
        case StreamResult::Missing: return fail(3);
        case StreamResult::Failed: return fail(103);
        case StreamResult::Done: break;
        }
    } else {
        std::vector<uint8_t> image;
        int code = 0;
        const StreamResult result = readStream(file, "2dData", [&](Archive&, OleStreamFile& stream) {
            const uint64_t length = stream.GetLength();
            if (length == 0) {
                // Ends the body normally, so the result is Done and the code has to be checked
                // separately below. Exceptions that leave the body become code 6.
                code = 4;
                return;
            }
            try {
                // The buffer gets ten bytes more than the stream while it is read and is cut back
                // afterwards: 1000 bytes are read into 1010, and the image handed on is 1000 long.
                // The catch gives a failed allocation its own code, 5 in place of 6.
                image.resize(length + 10);
            } catch (const std::exception&) {
                code = 5;
                return;
            }
            if (stream.read(image.data(), length) != length) {
                throw ArchiveError("short old drawing");
            }
            image.resize(length);
        });
        if (result == StreamResult::Missing) {
            return fail(3);
        }
        if (result == StreamResult::Failed) {
            return fail(6);
        }
        if (code != 0) {
            return fail(code);
        }
        if (!importOldDrawing(doc, image)) {
            return fail(7);
        }
    }
    file.CloseStorage();

    // The storage is optional, but once present it must hold all three streams.
    if (file.OpenStorage("Toolpaths")) {
        switch (readStream(file, "ToolpathData", [&](Archive& a, OleStreamFile&) { job.toolpaths.Serialize(a); })) {
        case StreamResult::Missing: return fail(9);
        case StreamResult::Failed: return fail(10);
        case StreamResult::Done: break;
        }
        switch (readStream(file, "ToolpathPosData",
                           [&](Archive& a, OleStreamFile&) { mcJobPosition::Serialize(a); })) {
        case StreamResult::Missing: return fail(11);
        case StreamResult::Failed: return fail(12);
        case StreamResult::Done: break;
        }
        // The file's fill, colour and material become the user's; animation
        // and tool drawing stay the user's own.
        CSimulationForm::LoadSettings(job.preview);
        // The settings are loaded beforehand because the record fills only some of them, and the
        // saving below would otherwise store whatever the preview held for the rest. A failed
        // record returns before anything is saved.
        const bool animate = job.preview.animate;
        const bool drawTool = job.preview.drawTool;
        const StreamResult simulation =
            readStream(file, "Simulation", [&](Archive& a, OleStreamFile&) { SerializeSimulationRecord(a, job.preview); });
        if (simulation == StreamResult::Missing) {
            return fail(13);
        }
        if (simulation == StreamResult::Failed) {
            return fail(14);
        }
        job.preview.animate = animate;
        job.preview.drawTool = drawTool;
        CSimulationForm::SaveSettings(job.preview);
        file.CloseStorage();
    }
    file.Close();

    auto post = [&doc](CommandId id) {
        doc.Host().PostCommand(id.value);
    };
    // The simulation needs both something to cut with and something to cut: toolpaths alone, or a
    // block alone, leave it out.
    if (job.toolpaths.GetCount() > 0 && !job.material.IsEmpty()) {
        doc.Simulate();
        post(ID_DISPLAY_3D_VIEW);
    }
    post(ID_SET_DOC_NAME);
    // Posted after the 3D view, so that with the commands taken in turn the drawing view is
    // activated last.
    post(ID_DISPLAY_2D_VIEW);
    // Stays behind the loading and the simulation, so that changes they make to the document do
    // not count as the user's.
    doc.SetModified(false);
    return true;
}

bool WriteDesignFile(BrantolCadDoc& doc, const std::string& pathAsGiven, const DesignFileJob& jobIn)
{
    ResolvedJob job = resolve(doc, jobIn);
    utSSFile ownFile;
    utSSFile& file = jobIn.file != nullptr ? *jobIn.file : ownFile;

    // The folder becomes the current one below: a relative path must be
    // made whole first, or it would then name a file inside that folder.
    std::string path = pathAsGiven;
    if (!path.empty()) {
        std::error_code failed;
        // With /work as the current folder, "jobs/../a.dqz" becomes "/work/a.dqz". If the folder
        // cannot be determined, the path stays as given.
        const std::filesystem::path whole = std::filesystem::absolute(path, failed);
        if (!failed) {
            path = whole.lexically_normal().string();
        }
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::error_code ignored;
        // A failure here does not stop the save.
        std::filesystem::current_path(folder, ignored);
    }
    // What a killed save left beside the design goes now.
    RemoveSaveLeftovers(folder);
    if (!file.Create(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE)) {
        ShowFileError(path, IDS_FAILED_TO_CREATE_FILE, 1, {}, file.GetLastError());
        return false;
    }
    // Nothing reaches the target until every stream is written.
    auto fail = [&](int code) {
        file.Abandon();
        ShowFileError(path, IDS_FAILED_TO_CREATE_FILE, code, {});
        return false;
    };
    // Answers 0 for success, so "if (int code = write(...))" enters only on failure; the codes
    // passed in must therefore not be 0. The first stands for a stream that could not be created,
    // the second for a body that threw.
    auto write = [&](const char* name, int createCode, int exceptionCode, auto&& body) {
        switch (writeStream(file, name, body)) {
        case StreamResult::Missing: return createCode;
        case StreamResult::Failed: return exceptionCode;
        case StreamResult::Done: break;
        }
        return 0;
    };

    if (!file.CreateStorage("VersionData")) {
        return fail(2000);
    }
    // Only the signature asks for it: storing leaves the text empty.
    std::string versionText;
    if (int code = write("Version", 2002, 2003, [&](Archive& a) { SerializeVersionInfo(a, versionText); })) {
        return fail(code);
    }
    file.CloseStorage();

    if (!file.CreateStorage("VectorData")) {
        return fail(2);
    }
    if (int code = write("MaterialSize", 202, 203, [&](Archive& a) { job.material.Serialize(a); })) {
        return fail(code);
    }
    int32_t documentVersion = 0;
    if (int code = write("DocumentData", 101, 102, [&](Archive& a) { DoSerialize(doc, a, documentVersion); })) {
        return fail(code);
    }
    // Drawings are always saved in this form, so an old file that is opened and saved no longer
    // has a "2dData" stream.
    if (int code = write("2dDataV2", 3, 103, [&](Archive& a) { SerializeCadData(doc, a); })) {
        return fail(code);
    }
    file.CloseStorage();

    if (!file.CreateStorage("Toolpaths")) {
        return fail(7);
    }
    // These codes are not the reader's: 9 means here that writing the toolpaths failed, and in
    // ReadDesignFile that their stream is missing. The box's message tells which of the two
    // applies.
    if (int code = write("ToolpathData", 8, 9, [&](Archive& a) { job.toolpaths.Serialize(a); })) {
        return fail(code);
    }
    if (int code = write("ToolpathPosData", 10, 11, [&](Archive& a) { mcJobPosition::Serialize(a); })) {
        return fail(code);
    }
    if (int code = write("Simulation", 12, 13, [&](Archive& a) { SerializeSimulationRecord(a, job.preview); })) {
        return fail(code);
    }
    file.CloseStorage();
    // This is the step that replaces the target, so its result decides whether the save counts.
    if (!file.Close()) {
        // The temporary file could not be put in place: the old file stays.
        ShowFileError(path, IDS_FAILED_TO_CREATE_FILE, 1, {}, file.GetLastError());
        return false;
    }

    // Reached only with the new file in place, so a failed save keeps the document's old path and
    // its modified flag. The path has to be set before the title, which is made from it.
    doc.SetPathName(path);
    doc.SetTitleFromPath();
    doc.Host().AddRecentFile(path);
    doc.SetModified(false);
    return true;
}

#pragma once
// The design file (".dqz"): a compound file with three storages.
//
//   "VersionData"  "Version"          the program and version that wrote it
//   "VectorData"   "MaterialSize"     the job's material block
//                  "DocumentData"     parameters, guides and snap grid
//                  "2dDataV2"         the layers with their objects
//                  ("2dData"          an old engine drawing image, read only)
//   "Toolpaths"    "ToolpathData"     the toolpath list
//                  "ToolpathPosData"  the job's toolpath position data
//                  "Simulation"       the preview settings
//
// Each stream holds one archive record. Reading and writing show one coded
// error box on failure (ShowFileError) and answer false. A write goes to a
// temporary file beside the target that replaces it only once every stream
// is written, so a failed save keeps the old file.

#include <cstdint>
#include <string>

#include "platform/resource_id.h"

class Archive;
class BrantolCadDoc;
class mcMaterialBlock;
class mcToolpathManager;
class utSSFile;
struct z3kPreviewSettings;

// The job-wide objects a design file carries besides the design. Every
// member may be left null: the running program's own is taken. The job's
// toolpath position data is always mcJobPosition::JobPosData, whose own
// record (mcJobPosition::Serialize) the "ToolpathPosData" stream holds.
struct DesignFileJob {
    mcMaterialBlock* material = nullptr;     // the document host's block
    mcToolpathManager* toolpaths = nullptr;  // mcToolpathManager::Global()
    z3kPreviewSettings* preview = nullptr;   // z3kPreview()
    utSSFile* file = nullptr;                // a compound file of its own
};

// Reads the whole file into a fresh document and the job-wide objects.
// After a read the guides and the snap grid are hidden, the modified flag is
// clear and the title, 2D view (and, with toolpaths and material, the
// simulation block and 3D view) commands are posted.
bool ReadDesignFile(BrantolCadDoc& doc, const std::string& path, const DesignFileJob& job = {});
// Writes the whole file; on success the path is the document's, it joins the
// recent files and the modified flag is clear.
bool WriteDesignFile(BrantolCadDoc& doc, const std::string& path, const DesignFileJob& job = {});

// The records of the streams, both ways (the archive's mode decides).
// Version block: on reading, versionText receives the version it names.
void SerializeVersionInfo(Archive& archive, std::string& versionText);
// Document data: version receives the record's version (7 when writing).
void DoSerialize(BrantolCadDoc& doc, Archive& archive, int32_t& version);
void SerializeCadData(BrantolCadDoc& doc, Archive& archive);
// "Simulation": the preview settings the record keeps (inlay colour, fill,
// material by name, the kept value); the rest is written and dropped.
void SerializeSimulationRecord(Archive& archive, z3kPreviewSettings& preview);

// The value the "Simulation" record carries through for older programs: 0
// until a file sets it, written back on the next save.
int32_t& SimulationKeptValue();

// The error box's text: the message, the path, the code, the system's
// reason when one is known and, for a known version, the later-version
// warning and the version line.
std::string DesignFileErrorText(const std::string& path, StringId messageId, int code, const std::string& versionText,
                                const std::string& reason = {});
void ShowFileError(const std::string& path, StringId messageId, int code, const std::string& versionText,
                   const std::string& reason = {});

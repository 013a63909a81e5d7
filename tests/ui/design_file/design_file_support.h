#pragma once
// A design with something of every kind, written and read through the
// design file with a private job (material, toolpaths, position data,
// preview settings), and the streams of a written file by name.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/brantol_cad_doc.h"
#include "app/design_file.h"
#include "cad/cad_layer.h"
#include "cad/guide_line.h"
#include "cad/snap_grid.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "machining/job_position.h"
#include "machining/material_block.h"
#include "machining/toolpath_manager.h"
#include "machining/toolpath_pos_data.h"
#include "platform/archive.h"
#include "platform/compound_file.h"
#include "support/recording_message_service.h"
#include "support/shape_builders.h"
#include "support/temp_dir.h"
#include "../support/fake_cad_doc_host.h"
#include "core/drawable_list.h"
#include "view3d/preview_settings.h"

namespace designfile {

// Every stream of a compound file as "Storage/Stream" -> bytes.
inline std::map<std::string, std::vector<uint8_t>> streamsOf(const std::string& path)
{
    std::map<std::string, std::vector<uint8_t>> streams;
    CompoundFile file;
    if (!file.open(path)) {
        return streams;
    }
    for (const CompoundEntry& storage : file.list()) {
        if (!storage.isStorage || !file.openStorage(storage.name)) {
            continue;
        }
        for (const CompoundEntry& entry : file.list()) {
            OleStreamFile stream;
            if (entry.isStorage || !file.openStream(entry.name, stream)) {
                continue;
            }
            std::vector<uint8_t> bytes(stream.GetLength());
            stream.read(bytes.data(), bytes.size());
            streams[storage.name + "/" + entry.name] = std::move(bytes);
        }
        file.closeStorage();
    }
    return streams;
}

// The job a design file carries, private to a test, and a document host
// that records what a read posts.
class Job {
public:
    Job()
    {
        manager.SetDrawableList(&drawables);
        job.material = &material;
        program.block = &material;
        job.toolpaths = &manager;
        job.preview = &preview;
        preview.textureNames = {"None", "Woods", "Oak", " Pine Board "};
        preview.texturePaths = {"", "", "/textures/oak.png", "/textures/pine.png"};
        preview.materialIndex = 0;
    }

    // A write makes the file's folder current; later tests keep theirs.
    // The job's position data is the program's one; it is put back.
    ~Job()
    {
        mcJobPosition::JobPosData = m_savedPosData;
        std::error_code ignored;
        std::filesystem::current_path(m_folder, ignored);
    }

    // A design of this job, with the design files (for the recent list).
    std::unique_ptr<BrantolCadDoc> newDoc() { return std::make_unique<BrantolCadDoc>(program.host(true)); }

    mcScopedJobServices services;
    z3kDrawableList drawables;
    mcMaterialBlock material;
    mcToolpathManager manager;
    mcToolpathPosData& posData = mcJobPosition::JobPosData;
    z3kPreviewSettings preview;
    DesignFileJob job;
    // The program around the design; what a read posts, adds to the recent
    // list or simulates is recorded there.
    FakeCadDocHost program;
    std::vector<int>& posted = program.posted;
    std::vector<std::string>& recent = program.recent;

private:
    mcToolpathPosData m_savedPosData = mcJobPosition::JobPosData;
    std::filesystem::path m_folder = std::filesystem::current_path();
};

}  // namespace designfile

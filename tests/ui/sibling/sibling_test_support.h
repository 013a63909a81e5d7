#pragma once
// An open design with a recording host and the program's toolpath manager
// on a private drawable list, for the sibling products' readers.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/brantol_cad_doc.h"
#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/toolpath_outline.h"
#include "core/drawable_list.h"
#include "core/entity_group.h"
#include "machining/job_material.h"
#include "machining/material_block.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "sibling_files.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "../support/fake_cad_doc_host.h"

namespace sibling {

// The marking colour of the sibling files' pixels.
inline constexpr uint32_t kGreen = 0x00FF00;

class SiblingDesign : public ::testing::Test {
protected:
    SiblingDesign()
    {
        manager().SetDrawableList(&drawables);
        program.block = &job;
        doc = std::make_unique<BrantolCadDoc>(program.host());
        doc->OnNewDocument();
        job = material(true);
        posted.clear();
        doc->SetModified(false);
    }
    ~SiblingDesign() override
    {
        doc.reset();
    }

    static mcToolpathManager& manager() { return mcToolpathManager::Global(); }
    std::string path(const std::string& name) const { return (folder.path() / name).string(); }

    // Every object of every layer but the toolpath previews.
    std::vector<kxCadObject*> objects()
    {
        std::vector<kxCadObject*> found;
        kxCadLayerManager& layers = doc->GetLayerManager();
        for (kxCadLayer* layer : layers.GetLayers()) {
            if (layer == layers.GetToolpathPreviewLayer(false)) {
                continue;
            }
            for (kxCadObject* object : layer->GetObjects().GetObjects()) {
                found.push_back(object);
            }
        }
        return found;
    }
    std::vector<kxCadToolpathOutline*> outlines()
    {
        std::vector<kxCadToolpathOutline*> found;
        for (kxCadObject* object : objects()) {
            if (auto* outline = dynamic_cast<kxCadToolpathOutline*>(object)) {
                found.push_back(outline);
            }
        }
        return found;
    }
    std::vector<std::string> toolpathNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < manager().GetCount(); ++i) {
            names.push_back(manager().GetToolpath(i)->GetName());
        }
        return names;
    }
    // Nothing of a file is in the design.
    void expectNothingAdded()
    {
        EXPECT_TRUE(objects().empty());
        EXPECT_EQ(manager().GetCount(), 0);
        EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);
    }

    ScopedConfigHome config;
    RecordingMessageService messages;
    TempDir folder;
    mcScopedJobServices services;
    z3kDrawableList drawables;
    ScopedToolpathManager toolpaths;  // the job's toolpaths, shown in drawables
    // The design's and the program's job block are one, as in the program.
    mcMaterialBlock& job = services.block();
    // The program around the design: what a read posts, simulates and shows.
    FakeCadDocHost program;
    std::vector<int>& posted = program.posted;
    int& views3d = program.views3d;
    std::unique_ptr<BrantolCadDoc> doc;
};

}  // namespace sibling

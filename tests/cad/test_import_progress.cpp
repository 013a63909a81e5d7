// A long drawing import shows a bar with Cancel; Cancel, whenever pressed,
// leaves the design's objects as they were and shows no message.

#include <gtest/gtest.h>

#include <string>

#include "cad/cad_engine.h"
#include "cad/cad_engine_entities.h"
#include "cad/cad_layer.h"
#include "core/box2.h"
#include "design_test_support.h"
#include "machining/job_material.h"
#include "platform/services.h"
#include "support/dxf_text.h"
#include "support/fake_progress_service.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

namespace {

// Presses Cancel at the first pump once the bar has reached a position.
class CancellingProgress : public FakeProgressService {
public:
    bool pumpWaitingMessages() override
    {
        if (cancelAtPosition >= 0 && !bars.empty() && bars.back()->position >= cancelAtPosition) {
            bars.back()->cancelled = true;
            positionAtCancel = bars.back()->position;
        }
        return FakeProgressService::pumpWaitingMessages();
    }
    int cancelAtPosition = -1;
    int positionAtCancel = -1;
};

class ImportProgressTest : public ::testing::Test {
protected:
    ImportProgressTest() : installed(&engine)
    {
        // Lines on two layers, none meeting another.
        std::string entities;
        for (int i = 0; i < 3000; ++i) {
            entities += dxfLine(i, 0, i, 1, i % 2 == 0 ? "Even" : "Odd");
        }
        writeText(folder / "lines.dxf", dxfFile(entities));
        doc.layers.AddLayer(new kxCadLayer("Layer 1"), -1);
        doc.layers.GetLayers().front()->AddObject(new kxCadContour(makeOpenContour({{0, 0}, {5, 5}})));
    }

    int objectCount()
    {
        int count = 0;
        for (kxCadLayer* layer : doc.layers.GetLayers()) {
            count += layer->GetObjects().GetCount();
        }
        return count;
    }

    bool import(bool undo)
    {
        kxCadDrawingImporter importer(doc, engine);
        importer.SetProgressDelay(std::chrono::milliseconds(0));
        geBox2 box;
        const bool imported = importer.ImportCadEngineFile((folder / "lines.dxf").string(), &box, undo, true);
        cancelled = importer.WasCancelled();
        return imported;
    }

    mcScopedJobServices job;
    RecordingMessageService messages;
    CancellingProgress progress;
    TempDir folder;
    kxCadEngine engine;
    ScopedService<veCadEngineAccess> installed;
    DesignDocument doc;
    bool cancelled = false;
};

TEST_F(ImportProgressTest, TheBarRunsThroughReadingAndConvertingAndGoesAway)
{
    ASSERT_TRUE(import(false));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(objectCount(), 3001);
    ASSERT_EQ(progress.bars.size(), 1u);
    EXPECT_TRUE(progress.bars[0]->options.withCancel);
    // The conversion is the bar's second half.
    EXPECT_GE(progress.bars[0]->position, 50);
    EXPECT_GT(progress.pumpCount, 0);
    EXPECT_EQ(progress.liveBarCount(), 0);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ImportProgressTest, CancelTakesOutEveryImportedObjectWithoutAMessage)
{
    // At once (while reading, or converting when the reading was quicker),
    // and half-way through the conversion.
    for (int position : {0, 75}) {
        for (bool undo : {false, true}) {
            SCOPED_TRACE("cancel at " + std::to_string(position) + (undo ? " with undo" : ""));
            progress.cancelAtPosition = position;
            progress.positionAtCancel = -1;
            EXPECT_FALSE(import(undo));
            EXPECT_TRUE(cancelled);
            EXPECT_GE(progress.positionAtCancel, position);
            EXPECT_EQ(objectCount(), 1);
            EXPECT_EQ(doc.selection.GetCount(), 0);
            EXPECT_TRUE(messages.shown.empty());
            EXPECT_EQ(progress.liveBarCount(), 0);
        }
    }
}

}  // namespace

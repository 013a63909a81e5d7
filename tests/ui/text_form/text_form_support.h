#pragma once
// A design with a view, a frame that shows one drawing form, a command
// poster, the units flag and a recording message box: what the text form,
// the text tool and the guide and node dialogs work against.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/brantol_cad_doc.h"
#include "cad/cad_layer.h"
#include "cad/view.h"
#include "cad/view_test_support.h"
#include "machining/material_block.h"
#include "platform/app_services.h"
#include "platform/services.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "../support/fake_cad_doc_host.h"

inline const char* const kRealFace = "DejaVu Sans";

class TextDesign : public ::testing::Test {
protected:
    TextDesign()
    {
        units.setMetric(true);
        doc = std::make_unique<BrantolCadDoc>(fake.host());
        view = std::make_unique<kxCadImageView>(doc.get(), &window);
        fake.view = view.get();
        view->SetViewSize(400, 300);
        view->SetViewState({0.0, 0.0}, 2.0);
        doc->GetLayerManager().GetActiveLayer();
    }
    ~TextDesign() override
    {
        doc->GetSelection().DeselectAll();
    }

    kxCadLayer* activeLayer() { return doc->GetLayerManager().GetActiveLayer(); }
    umUndoRedoManager& undo() { return doc->GetUndoManager(); }
    std::string undoText()
    {
        const std::string* text = undo().GetUndoText();
        return text != nullptr ? *text : std::string();
    }

    ScopedConfigHome config;
    RecordingMessageService messages;
    BasicApplicationServices units;
    ScopedService<ApplicationServices> unitsSlot{&units};
    TestFrame frame;
    ScopedService<kxCadFrame> frameSlot{&frame};
    RecordingPoster poster;
    ScopedService<CommandPoster> posterSlot{&poster};
    TestInputState input;
    ScopedService<kxInputState> inputSlot{&input};
    RecordingWindow window;
    FakeCadDocHost fake;
    mcMaterialBlock& material = fake.material;
    std::unique_ptr<BrantolCadDoc> doc;
    std::unique_ptr<kxCadImageView> view;
};

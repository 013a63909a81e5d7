#pragma once
// A design with a headless first view, a private clipboard and a recording
// host, for the selection, editing and clipboard commands.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/brantol_cad_doc.h"
#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/cad_object_group.h"
#include "cad/toolpath_outline.h"
#include "cad/view.h"
#include "cad/view_test_support.h"
#include "core/contour.h"
#include "machining/material_block.h"
#include "platform/archive.h"
#include "platform/clipboard_service.h"
#include "platform/services.h"
#include "support/recording_message_service.h"
#include "support/shape_builders.h"
#include "support/temp_dir.h"
#include "../support/fake_cad_doc_host.h"

inline vdContour* polylineContour(const std::vector<gePoint2>& points)
{
    auto* contour = new vdContour(-1, 0.001);
    contour->MoveTo2D(points.front());
    for (size_t i = 1; i < points.size(); ++i) {
        contour->LineTo2D(points[i]);
    }
    return contour;
}

// The bytes of an object's own record with its identity and layer left
// out: equal for a copy that kept geometry and attributes.
inline std::vector<uint8_t> shapeFingerprint(kxCadObject& object)
{
    const GUID id = object.GetId();
    const GUID layer = object.GetLayerId();
    object.SetId(GUID());
    object.SetLayerId(GUID());
    MemoryStream stream;
    {
        Archive archive(stream, Archive::Mode::Store);
        archive.WriteObject(&object);
    }
    object.SetId(id);
    object.SetLayerId(layer);
    return stream.takeBytes();
}

// A picture on the drawing, as far as selecting and the design are concerned.
class TestBitmap : public kxCadContour {
public:
    using kxCadContour::kxCadContour;
    bool IsImage() const override { return true; }
};

class EditDesign {
public:
    // The design exports through the writers given (none: it cannot).
    explicit EditDesign(BrantolCadDocExport* exporter = nullptr)
    {
        fake.view = &view;
        BrantolCadDocHost host = fake.host();
        host.exporter = exporter;
        doc = std::make_unique<BrantolCadDoc>(host);
        doc->OnNewDocument();
        view.SetDocument(doc.get());
        view.SetViewSize(400, 300);
        doc->SetModified(false);
    }

    // Whether the design has its 2D view.
    void setHasView(bool has) { fake.view = has ? &view : nullptr; }

    ~EditDesign()
    {
        doc.reset();
        view.SetDocument(nullptr);
    }
    EditDesign(const EditDesign&) = delete;
    EditDesign& operator=(const EditDesign&) = delete;

    kxCadLayer* active() { return doc->GetLayerManager().GetActiveLayer(); }

    kxCadContour* add(vdContour* contour, kxCadLayer* layer = nullptr)
    {
        auto* object = new kxCadContour(contour);
        (layer != nullptr ? layer : active())->AddObject(object);
        return object;
    }

    // An outline holding one square of the given size, on the layer (the
    // active one by default).
    kxCadToolpathOutline* addOutline(double x, double y, double size, kxCadLayer* layer = nullptr)
    {
        auto* outline = new kxCadToolpathOutline();
        outline->AddObject(new kxCadContour(testshape::drawnSquare(x, y, size)));
        (layer != nullptr ? layer : active())->AddObject(outline);
        return outline;
    }

    kxCadLayer* addLayer(const std::string& name)
    {
        // A new layer becomes the active one: the active layer stays as it was.
        kxCadLayer* was = doc->GetLayerManager().PeekActiveLayer();
        auto* layer = new kxCadLayer(name);
        doc->GetLayerManager().AddLayer(layer, -1);
        doc->GetLayerManager().SetActiveLayer(was);
        return layer;
    }

    std::vector<kxCadObject*> selected() const
    {
        const auto& objects = doc->GetSelection().GetObjects();
        return {objects.begin(), objects.end()};
    }

    void select(std::initializer_list<kxCadObject*> objects)
    {
        doc->GetSelection().DeselectAll();
        for (kxCadObject* object : objects) {
            doc->GetSelection().AddObject(object);
        }
    }

    bool run(CommandId id) { return doc->Commands()->RunCommand(id.value); }
    CommandState update(CommandId id)
    {
        CommandState state;
        doc->Commands()->UpdateCommand(id.value, state);
        return state;
    }

    int objectCount() const { return doc->GetLayerManager().CountObjects(); }

    ScopedConfigHome config;
    RecordingMessageService messages;
    MemoryClipboard clipboard;
    ScopedService<ClipboardService> clipboardSlot{&clipboard};
    FakeCadDocHost fake;
    mcMaterialBlock& material = fake.material;
    int& paneUpdates = fake.paneUpdates;
    RecordingWindow window;
    kxCadImageView view{nullptr, &window};
    std::unique_ptr<BrantolCadDoc> doc;
};

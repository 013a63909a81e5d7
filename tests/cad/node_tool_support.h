#pragma once
// The node editing tool active on a real view, layers, selection and undo
// manager, with the services it reaches scripted (menu, input state, command
// poster, message boxes, the node properties dialog, snapping).

#include <memory>
#include <string>
#include <vector>

#include "cad/handle_edit_tool.h"
#include "node_test_support.h"
#include "select_test_support.h"
#include "support/recording_message_service.h"

// Answers the node properties dialog from a script.
class ScriptedNodeDialog : public kxNodePropertiesService {
public:
    bool EditNodePosition(kxCadImageView*, double& x, double& y) override
    {
        ++shown;
        shownAt = {x, y};
        if (!accept) {
            return false;
        }
        x = typed.x;
        y = typed.y;
        return true;
    }
    bool accept = true;
    gePoint2 typed;
    gePoint2 shownAt;
    int shown = 0;
};

// Snaps everything to a target and keeps the reference it was given.
class ReferenceSnap : public ScriptedSnap {
public:
    int Snap(kxCadImageView* view, const gePoint2& raw, gePoint2& snapped, double tolerance, int& cursor,
             const gePoint2& from) override
    {
        references.push_back(from);
        return ScriptedSnap::Snap(view, raw, snapped, tolerance, cursor, from);
    }
    std::vector<gePoint2> references;
};

class NodeToolTest : public SelectToolTest {
protected:
    NodeToolTest()
    {
        auto owned = std::make_unique<kxHandleEditTool>(&document);
        nodeTool = owned.get();
        document.tools.AddTool(std::move(owned));
        view.SetViewSize(400, 300);
        view.SetViewState({-10.0, -10.0}, 10.0);
        document.tools.SetActiveTool("kxHandleEditTool", &view);
        tool = nodeTool;
    }

    // Adds the object and makes it the one node-edited.
    kxCadContour* edit(kxCadContour* object)
    {
        layer->AddObject(object);
        document.selection.DeselectAll();
        document.selection.AddObject(object);
        nodeTool->RebuildHandles(&view);
        return object;
    }
    kxContourHandleList* handles() const { return dynamic_cast<kxContourHandleList*>(nodeTool->GetHandleList()); }
    void keyAt(int virtualKey, const gePoint2& world)
    {
        const QPoint pixel = view.WorldToPixelPoint(world);
        nodeTool->OnKeyDown({&view, virtualKey, 1, 0, pixel.x(), pixel.y(), world});
    }
    void rightClick(const gePoint2& world, int flags = 0)
    {
        nodeTool->OnRButtonDown(mouse(world, flags | kxMouseRightButton));
    }
    // Selects the handles at the points (without notification).
    void selectHandles(const std::vector<gePoint2>& points)
    {
        for (const gePoint2& point : points) {
            kxHandle* handle = handles()->FindHandleAt(point, 1e-6);
            ASSERT_NE(handle, nullptr) << point.x << "," << point.y;
            handle->SetSelected(true, handles(), false);
        }
    }
    std::string undoText() { return document.undo.GetUndoText() ? *document.undo.GetUndoText() : std::string(); }
    kxCadContour* objectById(const GUID& id) const
    {
        return dynamic_cast<kxCadContour*>(document.layers.FindObject(id));
    }

    RecordingMessageService messages;
    ScriptedNodeDialog dialog;
    ScopedService<kxNodePropertiesService> dialogSlot{&dialog};
    kxHandleEditTool* nodeTool = nullptr;
};

// The design's tool list holds the drawing, zoom and pan tools under their
// names, and the frame's commands make them current.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/brantol_cad_doc.h"
#include "cad/draw_tool.h"
#include "cad/measure_tool.h"
#include "cad/pan_zoom_tool.h"
#include "generated/command_ids.h"
#include "support/temp_dir.h"
#include "../support/fake_cad_doc_host.h"

namespace {

TEST(DesignTools, TheCommandsMakeTheirToolsCurrentAndEscapeReturnsToTheSelectTool)
{
    // Declared before the document, so it is destroyed after it and stays in force for the
    // document's whole life.
    ScopedConfigHome config;
    FakeCadDocHost fake;
    BrantolCadDoc doc(fake.host());

    struct Case {
        CommandId command;
        const char* tool;
        int cursor;
    };
    const std::vector<Case> cases = {
        {ID_DRAW_RECTANGLE, "kxDrawRectangleTool", kxCursorDrawRectangle},
        {ID_DRAW_ELLIPSE, "kxDrawEllipseTool", kxCursorDrawEllipse},
        {ID_CENTRE_AND_RADIUS, "kxDrawCircleTool", kxCursorDrawCircle},
        {ID_ZOOM_BOX, "kxZoomTool", kxCursorZoomTool},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(doc.Commands()->RunCommand(c.command.value)) << c.tool;
        ASSERT_TRUE(doc.IsToolActive(c.tool)) << c.tool;
        auto* tool = dynamic_cast<kxDrawTool*>(doc.GetCurrentTool());
        // The cast must succeed before the cursor is read and the key sent; failing here ends the
        // test instead of using a null pointer.
        ASSERT_NE(tool, nullptr) << c.tool << " is a drawing tool";
        EXPECT_EQ(tool->GetCursorId(), c.cursor) << c.tool;
        // Escape goes straight to the tool, which has to hand over to the select tool by itself.
        // Each further case therefore starts from the select tool.
        tool->OnKeyDown({nullptr, kxKeyEscape, 1, 0, 0, 0, gePoint2()});
        EXPECT_TRUE(doc.IsToolActive("kxSelectTool")) << c.tool;
    }
    ASSERT_TRUE(doc.Commands()->RunCommand(ID_PAN.value));
    EXPECT_NE(dynamic_cast<kxPanTool*>(doc.GetCurrentTool()), nullptr);
    ASSERT_TRUE(doc.Commands()->RunCommand(ID_MEASURE_TOOL.value));
    EXPECT_NE(dynamic_cast<kxMeasureTool*>(doc.GetCurrentTool()), nullptr);
    // Counts the whole list, including tools this test never makes current, so adding or removing
    // a tool means changing this number.
    EXPECT_EQ(doc.GetToolList().GetCount(), 10);
}

}  // namespace

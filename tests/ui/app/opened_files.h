#pragma once
// The files the open and save tests hand to the running application: a
// drawing (DXF) and a design (".dqz") of the same rectangle.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../design_file/design_file_support.h"
#include "support/shape_builders.h"

namespace openedfiles {

// A 300 x 200 rectangle with its lower-left corner at (10, 20), as a DXF
// drawing or inside a design with material under it.
constexpr double kLeft = 10.0;
constexpr double kBottom = 20.0;
constexpr double kWidth = 300.0;
constexpr double kHeight = 200.0;

inline void writeDrawing(const std::string& path)
{
    const std::string command = std::string(BRANTOL_PYTHON) + " '" + BRANTOL_TEST_DATA +
                                "/cad/make_import_drawings.py' sheet '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

inline void writeDesign(const std::string& path)
{
    designfile::Job job;
    auto doc = job.newDoc();
    doc->GetLayerManager().AddLayer(new kxCadLayer("Layer 1"), -1);
    auto* group = new vdContourGroup(true);
    group->AddContour(testshape::drawnRectangle(kLeft, kBottom, kWidth, kHeight));
    ASSERT_NE(doc->AddContoursToActiveLayer(group, false, false, IDS_LAYER_1), nullptr);
    job.material.Set(true, 400.0, 300.0, 18.0, 0, {0.0, 0.0}, job.material.GetZOriginMode());
    ASSERT_TRUE(WriteDesignFile(*doc, path, job.job));
}

}  // namespace openedfiles

#pragma once
// A small pocket toolpath for the 3D view's tests: something to preview and simulate.

#include <memory>

#include "core/contour.h"
#include "core/contour_group.h"
#include "machining/pocket_toolpath.h"
#include "offset/voronoi_driver.h"
#include "tests/machining/toolpath_fixtures.h"

// A 20 x 10 rectangle at (20, 10), pocketed 2 deep with the 6 mm end mill.
inline std::unique_ptr<mcToolpath> SmallPocket()
{
    auto region = std::make_unique<vdContourGroup>(true);
    auto contour = std::make_unique<vdContour>(0, 0.01);
    contour->MoveTo2D({20, 10});
    contour->LineTo2D({40, 10});
    contour->LineTo2D({40, 20});
    contour->LineTo2D({20, 20});
    contour->LineTo2D({20, 10});
    region->AddContour(contour.release());
    vdVoronoiDriver driver;
    driver.Setup(region.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    auto tool = tpfix::endMill();
    mcPocketParameterData parameters;
    parameters.toolpathName = "Pocket";
    parameters.cutDepth = 2.0;
    parameters.doRaster = false;
    vdContourGroup* preview = nullptr;
    std::unique_ptr<mcContourGroupToolpath> toolpath =
        CreatePocketToolpath(&driver, tool.get(), nullptr, parameters, mcRampingData(), tpfix::posData(), &preview);
    delete preview;
    return toolpath;
}

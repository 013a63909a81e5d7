/*
 * Pairs a factory for each tool shape with a closed formula for the height of its side, so that a
 * tool's profile can be held against plain geometry. Proportions appear twice, as shares of the
 * diameter in the factory and of the radius in the formula, and must change together.
 */
#pragma once
// Tools of every shape for the tool and tool database tests.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machining/tool_shapes.h"
#include "support/tool_builders.h"

namespace toolfix {

using testtool::cuttingData;

struct ShapeCase {
    std::string name;
    std::function<std::unique_ptr<mcTool>(const mcToolData&)> make;
    // The exact height of the side at a radius of the tool made from a 6 mm
    // (or 0.25 inch) diameter; used inside the cutting edge.
    std::function<double(double r, double radius)> height;
};

inline std::vector<ShapeCase> shapeCases()
{
    // Half the 60 degree angle, captured by value below because the formula outlives this call.
    const double tan30 = std::tan(30.0 * M_PI / 180.0);
    return {
        {"BallNose", [](const mcToolData& d) { return std::make_unique<mcBallNoseTool>(d); },
         [](double r, double radius) { return radius - std::sqrt(radius * radius - r * r); }},
        {"EndMill", [](const mcToolData& d) { return std::make_unique<mcEndMillTool>(d); },
         [](double, double) { return 0.0; }},
        {"RadiusedEndMill",
         [](const mcToolData& d) { return std::make_unique<mcRadiusedEndMillTool>(d.toolDia / 6, d); },
         [](double r, double radius) {
             // For a 6 mm tool the corner radius is 1 and the bottom is flat out to r 2; at r 2.5
             // the height is 1 - sqrt(0.75), about 0.134.
             const double tip = radius / 3;
             const double x = r - (radius - tip);
             return x <= 0 ? 0.0 : tip - std::sqrt(tip * tip - x * x);
         }},
        {"VBit90", [](const mcToolData& d) { return std::make_unique<mcVBitTool>(90.0, d); },
         [](double r, double) { return r; }},
        {"Engraving60", [](const mcToolData& d) { return std::make_unique<mcEngravingTool>(60.0, d.toolDia / 6, d); },
         [tan30](double r, double radius) {
             // The factory passes the flat's full width, 1 for a 6 mm tool, so half of it is 0.5
             // here.
             const double flat = radius / 6;
             return r <= flat ? 0.0 : (r - flat) / tan30;
         }},
        {"RadiusedEngraving90",
         [](const mcToolData& d) { return std::make_unique<mcRadiusedEngravingTool>(90.0, d.toolDia / 12, d); },
         [](double r, double radius) {
             const double tip = radius / 6;
             // The ball passes into the 45 degree flank where their slopes agree: for a 6 mm tool
             // at about (0.354, 0.146), so r 1 gives about 0.793.
             const double xt = tip * std::cos(M_PI / 4);
             const double yt = tip * (1 - std::sin(M_PI / 4));
             return r <= xt ? tip - std::sqrt(tip * tip - r * r) : (r - xt) + yt;
         }},
        {"Drill118", [](const mcToolData& d) { return std::make_unique<mcDrillTool>(d, 118.0); },
         [](double r, double) { return r / std::tan(59.0 * M_PI / 180.0); }},
        {"DiamondDrag90", [](const mcToolData& d) { return std::make_unique<mcDiamondDragTool>(0.2, 90.0, d); },
         [](double r, double) { return r; }},
    };
}

}  // namespace toolfix

#pragma once
// Builds a drilling toolpath from the selected closed vectors: one hole at
// the centroid of each, down to the cut depth below the start depth,
// drilled in one plunge or in pecks of the tool's pass depth and put in
// machining order. The drilling form, its re-edit and recalculation without
// a form all build through here.

#include <memory>
#include <string>
#include <vector>

#include "core/point3.h"
#include "machining/drilling_toolpath.h"
#include "machining/toolpath_build.h"
#include "machining/toolpath_parameters.h"

// The name kept under "EditingDialog" in drilling toolpaths.
inline constexpr const char* kDrillingEditingDialog = "uiDrillForm";
// The peck step of a single plunge (longer than any hole).
inline constexpr double kSinglePlungeStep = 99999.9;

struct mcDrillingBuildResult {
    std::unique_ptr<mcDrillingToolpath> toolpath;
    mcBuildOutcome outcome = mcBuildOutcome::Failed;
    // No contour had a centroid to drill at.
    bool noHoles = false;
    // The holes (X, Y and the bottom's Z) and the Z the pecks start from,
    // for the preview's markers.
    std::vector<gePoint3> holes;
    double startZ = 0.0;
};

// The toolpath takes the record's GUID when it has one. Failed without
// holes or when no hole gives a move; the cut-through check is the caller's.
mcDrillingBuildResult BuildDrillingToolpath(const mcToolpathBuildInput& input, const mcDrillingParameterData& drilling);

// The drilling record into the toolpath's parameters, with "EditingDialog"
// and the "ToolpathType" kind.
void WriteDrillingToolpathParameters(const std::string& kind, mcToolpath& toolpath,
                                     const mcDrillingParameterData& drilling);

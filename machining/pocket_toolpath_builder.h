#pragma once
// Builds a pocket toolpath from the selected closed vectors: every outline
// with its direct islands is one region, cleared by offsets or a raster
// (CreatePocketToolpath) as one child of a composite toolpath; several
// outlines are put in machining order from the origin. Regions side by side
// each have a diagram of their own, computed at once on the worker threads;
// a single outline (with islands, and parts inside their holes) keeps one
// diagram of the whole, whose contours a diagram per region would start and
// round differently. The pocket form, its re-edit and recalculation without
// a form all build through here.

#include <memory>
#include <string>

#include "machining/composite_toolpath.h"
#include "machining/toolpath_build.h"
#include "machining/toolpath_parameters.h"

// The name kept under "EditingDialog" in pocket toolpaths.
inline constexpr const char* kPocketEditingDialog = "uiPocketMachineForm";

struct mcPocketBuildResult {
    std::unique_ptr<mcCompositeToolpath> toolpath;
    mcBuildOutcome outcome = mcBuildOutcome::Failed;
};

// Failed when the containment tree or a region's diagram cannot be built
// or no region gives a child; Cancelled when the progress was cancelled on
// the way. The cut-through check is the caller's (the toolpath's bounds
// against the block).
mcPocketBuildResult BuildPocketToolpath(const mcToolpathBuildInput& input, const mcPocketParameterData& pocket);

// The pocket record into the toolpath's parameters, with "EditingDialog"
// and the "ToolpathType" kind.
void WritePocketToolpathParameters(const std::string& kind, mcToolpath& toolpath, const mcPocketParameterData& pocket);

#pragma once
// The area clearance of one pocket region: repeated offsets inwards by the
// tool's stepover (offset clearance), or zig-zag raster lines inside the
// tool-radius boundary with an optional cross pass and an optional profile
// pass round the boundary (raster clearance). The result is one
// contour-group toolpath that cuts its contours at every pass depth; the
// pocket builder calls this once per region and gathers the results in a
// composite toolpath.

#include <memory>

#include "machining/contour_group_toolpath.h"

class mcTool;
class vdContourGroup;
class vdVoronoiDriver;

// driver: set up over the region's contours (the caller destroys it);
// profileTool: unused (the pocket builder passes none); previewGroup: when
// given, a copy of the toolpath's contours is appended to the group there
// (which is made when null). Lengths are in the job's units. Null when the
// tool or driver is missing, the driver failed, the region is too small for
// the tool, the offsetting was cancelled, or a step failed.
std::unique_ptr<mcContourGroupToolpath> CreatePocketToolpath(vdVoronoiDriver* driver, const mcTool* tool,
                                                             const mcTool* profileTool,
                                                             const mcPocketParameterData& parameters,
                                                             const mcRampingData& ramping,
                                                             const mcToolpathPosData& posData,
                                                             vdContourGroup** previewGroup);

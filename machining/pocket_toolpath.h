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

// CreatePocketToolpath in its two steps, so the clearances of many regions
// can be computed at once on the worker threads (each on its own driver)
// and their toolpaths made in order on the calling thread.
enum class mcClearanceOutcome {
    Made,       // contours to cut
    Nothing,    // the region gives no toolpath (too small for the tool)
    Undecided,  // a step failed or was cancelled where it could not tell the
                // user: the region is to be computed again on the calling thread
};
struct mcPocketClearance {
    std::unique_ptr<vdContourGroup> contours;  // the tool-centre contours when Made
    mcClearanceOutcome outcome = mcClearanceOutcome::Nothing;
};
// The contours CreatePocketToolpath cuts: the offset rings, or the raster
// lines with the profile pass. Calls no service in parallel work (the
// wait cursor of a raster is the caller's).
mcPocketClearance CreatePocketClearance(vdVoronoiDriver* driver, const mcTool& tool,
                                        const mcPocketParameterData& parameters, bool units);
// The toolpath that cuts a clearance's contours at every pass depth, with
// the preview copy as CreatePocketToolpath makes it.
std::unique_ptr<mcContourGroupToolpath> CreatePocketToolpathFromClearance(const vdContourGroup& contours,
                                                                          const mcTool& tool,
                                                                          const mcPocketParameterData& parameters,
                                                                          const mcRampingData& ramping,
                                                                          const mcToolpathPosData& posData,
                                                                          vdContourGroup** previewGroup);

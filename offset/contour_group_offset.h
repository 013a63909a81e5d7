#pragma once
// The offset entry of contour groups: offsets of a group as a new group,
// optionally linked by GUID to the source contours they came from. These
// stand for the group's own CreateOffset and LinkOffsetsToSources, which the
// core library cannot implement (they run the Voronoi engine).

#include <cstdint>
#include <memory>

class utProgressBar;
class vdContourGroup;
class vdDepthOfRadius;

// Offsets of the group at the signed distance (model units, as the job's
// units flag says): above 0 outward, below 0 inward, exactly 0 an oriented
// copy (outlines anticlockwise, islands clockwise). stepover > 0 gives
// repeated offsets inward, stepover apart, at most passCount passes (0 or
// less: until they run out); keepArcs hands arcs to the engine whole so that
// offsets of arcs come out as arcs; linkToSources gives each offset the GUID
// of its source contour (single offsets only); keepZ keeps the depths of
// centre-line pieces (else every z is 0); offsetTool maps depths by a tool's
// profile. The source group is not changed, except the ids of its contours
// (2) when offsets are linked to several sources. Null for an empty group,
// a failed engine computation or walk, a cancel, or an empty result; an
// empty result outward or round an open contour, where there is always one,
// is an engine failure and is shown as such. A single offset has nothing of
// no width (a slot exactly twice the distance wide closes), unless
// keepExactFits: then such a slot gives its centre line, out and back, as a
// closed contour of no area, which is kept (a groove cut in one pass).
std::unique_ptr<vdContourGroup> CreateOffset(vdContourGroup& group, double distance, double stepover,
                                             int32_t passCount, bool keepArcs, bool linkToSources, bool keepZ,
                                             const vdDepthOfRadius* offsetTool, utProgressBar* progress,
                                             bool keepExactFits = false);

// Hands every offset contour the GUID of its source contour in the group and
// starts closed offsets nearest their source's start. False for no offsets,
// distance 0, or a failed containment tree.
bool LinkOffsetsToSources(vdContourGroup& group, vdContourGroup* offsets, double distance, utProgressBar* progress);

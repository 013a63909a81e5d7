#pragma once
// Offsets of a contour group part by part. Contours that lie far enough
// apart cannot see each other at a distance: a point at distance D from one
// is farther than D from the other. So a group (a page of text, a sheet of
// parts) splits into independent parts, the connected sets of contours whose
// boxes grown by D meet (a hole always goes with its outline), and every
// part gets a small diagram of its own instead of one diagram of the whole.
// The parts run at once on the worker threads (platform/worker_threads.h),
// each on its thread's own engine; the result is the same on any number of
// threads.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/packed_contours.h"
#include "core/units.h"

class vdContourGroup;
class vdDepthOfRadius;

// The independent parts for offsets up to `reach` (model units): lists of
// contour positions in the group, each list ascending, the lists ordered by
// their first position. Contours without bounds (empty) join no part.
std::vector<std::vector<int32_t>> vdSplitIntoParts(const vdContourGroup& group, double reach);

struct geBox2;
class vdContour;
// The frame an outward offset puts round the box: a rectangle whose inward
// offset is the largest contour of the result.
std::unique_ptr<vdContour> vdFrameRectangle(const geBox2& box, double tolerance);

struct vdPartOffsetOptions {
    // Outward offsets: each part is offset inside a frame of its own (its
    // box grown by three distances), whose offset is dropped again.
    bool outward = false;
    utUnits units = utUnits::Millimetres;
    bool keepArcs = false;
    bool centreLinePieces = false;  // as vdOffsetCreator::CreateSingleOffset
    double tolerance = 0.01;        // of the offset creator (model units)
    bool tiesClose = false;         // as vdOffsetCreator::SetTiesClose
    const vdDepthOfRadius* offsetTool = nullptr;
    // Parts whose engine input repeats an earlier part's take its diagram
    // (offset/voronoi_diagram_reuse.h); the offsets are the same either way.
    bool reuseDiagrams = true;
};

struct vdPartOffsets {
    // One store per distance, contours in the order of the parts. Each part's
    // worker packs its offsets as soon as it has walked them: every distance
    // is held at a fraction of the memory of spans, and a part's spans are
    // freed on the thread that made them.
    std::vector<vdPackedContours> offsets;
    bool failed = false;     // a part's diagram or walk failed (said to the user)
    bool cancelled = false;  // Cancel was pressed

    // The offsets at the distance of that index unpacked into a group of
    // their own, and no longer held here; null when nothing came out there
    // (or they were taken before).
    std::unique_ptr<vdContourGroup> Take(size_t index);
};

// Single offsets of the group at each distance (positive, model units),
// inward or outward as the options say, one diagram per part. Parts are computed in batches between which
// the progress bar (a vdProgress of its own unless one is live) steps and
// may cancel; the engines' reports reach the log in the order of the parts.
vdPartOffsets vdOffsetByParts(const vdContourGroup& group, const std::vector<double>& distances,
                              const vdPartOffsetOptions& options);

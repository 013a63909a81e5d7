#pragma once
// Builds a profile toolpath from the selected vectors: the tool runs
// outside, inside or on them, offset by its radius at the cut depth (plus
// the allowance), with square or sharpened corners, sorted for machining
// from the home position, with holding tabs where the drawn contours carry
// them, in passes planned from the records. The profile form, its re-edit
// and recalculation without a form all build through here.

#include <memory>
#include <string>
#include <vector>

#include "core/point2.h"
#include "machining/profile_toolpath.h"
#include "machining/toolpath_build.h"
#include "machining/toolpath_parameters.h"
#include "platform/guid.h"

class mcTool;
class vdContour;

// The name kept under "EditingDialog" in profile toolpaths: the form that
// re-edits them.
inline constexpr const char* kProfileEditingDialog = "uiProfileMachineForm";

// The holding tabs a drawn contour carries, where they lie on it; the
// tool-centre contours built from it name it by GUID.
struct mcContourTabs {
    GUID contourId;
    std::vector<gePoint2> points;
};

// The tabs of the drawing the selection was gathered from.
struct mcProfileTabSource {
    // A selected contour, or one inside a selected group, holds a tab.
    bool selectionHasTabs = false;
    // The drawn contours with tabs that the gathered contours name, first
    // match first.
    std::vector<mcContourTabs> contours;
};

// What a build reports about the tabs asked for (profile.useTabs).
enum class mcTabReport {
    None,                // not asked for, laid, or not asked for here (sharpened corners)
    NoTabsOnSelection,   // asked for, but no selected contour holds one
    InvalidTabSettings,  // asked for with a length or thickness not above 0
};

struct mcProfileBuildResult {
    std::unique_ptr<mcProfileToolpath> toolpath;
    mcBuildOutcome outcome = mcBuildOutcome::Failed;
    bool leadsClipped = false;  // a lead was shortened or dropped
    mcTabReport tabs = mcTabReport::None;
};

// A pointed tool (V-bit, engraving, radiused engraving, type 10) cutting
// outside or inside to a depth above 0 can sharpen the corners.
bool mcIsCornerSharpenTool(const mcTool* tool, const mcProfileParameterData& profile);

// Builds the toolpath. input.contours become the tool-centre contours of a
// profile on the line (converted, re-started and tabbed in place). Failed
// when a sharpening tool is narrower than its cut at the depth, or when the
// offsets, the sorting or the moves give nothing; Cancelled when the
// progress was cancelled on the way.
mcProfileBuildResult BuildProfileToolpath(const mcToolpathBuildInput& input, const mcProfileParameterData& profile,
                                          const mcTabsData& tabs, const mcRampingData& ramping, const mcLeadData& leads,
                                          const mcProfileTabSource& tabSource);

// Lays the tabs of a drawn contour onto a tool-centre contour reach away
// from it (0 on the line): each tab is found within a search distance of
// its point and lifted tabHeight over tabLength, then shaped (tabs3d:
// sloped ends). An arc under a tab becomes tab lines, flattened no coarser
// than flatteningTolerance (model units; not above 0: the contour's own
// tolerance): an offset contour's tolerance is the offset's, coarser than
// the cut may sag into the part. False for an empty tool-centre contour or
// a length or height not above 0.
bool mcLayContourTabs(vdContour& toolCentre, const std::vector<gePoint2>& points, double reach, double tabLength,
                      double tabHeight, bool tabs3d, double flatteningTolerance = 0.0);

// The profile record, ramping, leads and tabs into the toolpath's
// parameters, with "EditingDialog" and the "ToolpathType" kind.
void WriteProfileToolpathParameters(const std::string& kind, mcToolpath& toolpath,
                                    const mcProfileParameterData& profile, const mcTabsData& tabs,
                                    const mcRampingData& ramping, const mcLeadData& leads);

#pragma once
// The checks a toolpath form makes around a build, with the warnings they
// show: whether a corner-sharpening tool reaches the cut depth, and whether
// a cut goes through the job's block. They sit beside the builders, which
// never ask the user, so a form only gathers its records and calls down;
// recalculation without a form makes the same checks with messages off.

#include "machining/toolpath_parameters.h"

class mcTool;
class mcToolpath;

// How a check before a build ended.
enum class mcCutCheck {
    Go,         // build
    Stop,       // the cut cannot be made (warned about when messages are on)
    Cancelled,  // the user answered Cancel
};

// Warning 127 when a cut reaching depth below the block's top goes deeper
// than the block by more than margin (both in the job's units): true to go
// on (no warning, or OK), false for Cancel.
bool mcConfirmCutDepth(double depth, double margin);

// Before a profile is built: a sharpening tool (mcIsCornerSharpenTool, with
// corner sharpening on) must reach the cut depth within its own size, else
// Stop, and with messages warning 359 names the deepest depth its cutting
// edge allows; then, with messages and for any tool but the diamond drag, a
// cut (or nose cone) deeper than the block asks warning 127, Cancelled on
// its Cancel.
mcCutCheck mcCheckProfileCut(const mcTool& tool, const mcProfileParameterData& profile, bool showMessages);

// After a pocket is built: with messages and for any tool but the diamond
// drag, a toolpath (or nose cone) deeper than the block by more than the
// margin asks warning 127. False for its Cancel.
bool mcConfirmPocketCut(mcToolpath& built, const mcPocketParameterData& pocket, const mcTool& tool, bool showMessages);

// After a drilling toolpath is built: holes deeper than the block by more
// than the margin ask warning 127, messages on or off. False for its Cancel.
bool mcConfirmDrillingCut(mcToolpath& built);

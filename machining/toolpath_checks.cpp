/*
 * Decides whether a build may go on and asks the user about a cut that goes through the block. A
 * profile is checked before it is built, so its depth comes from the parameters; a pocket or
 * drilling toolpath is checked afterwards, from the lowest Z of its geometry. All three end in the
 * same comparison with the block's thickness, and a Cancel there goes back to the caller as false
 * or Cancelled.
 */
#include "machining/toolpath_checks.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/app_message_box.h"
#include "core/number_format.h"
#include "generated/string_ids.h"
#include "machining/form_text.h"
#include "machining/job_position.h"
#include "machining/profile_toolpath_builder.h"
#include "machining/tool.h"
#include "machining/toolpath.h"
#include "machining/toolpath_build.h"
#include "platform/app_services.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {

// A sharpening tool may cut this share of its edge at most.
constexpr double kCuttingEdgeShare = 0.99;
// The diamond drag scratches the surface: it never cuts through.
constexpr mcToolType kNoCutThroughCheckType = mcToolDiamondDrag;
// A pocket or holes deeper than the block by more than this cut through it
// (in the job's units; rounding of the depth passes stays below it).
constexpr double kCutThroughMargin = 0.00099;

// A warning's numbers, as its "%4.3f" fields print them.
std::vector<std::string> depthTexts(std::initializer_list<double> values)
{
    std::vector<std::string> texts;
    for (double value : values) {
        texts.push_back(formatFixed(value, 4, 3));
    }
    return texts;
}

}  // namespace

bool mcConfirmCutDepth(double depth, double margin)
{
    const double thickness = mcJobPosition::GetMaterialThickness();
    // An excess equal to the margin does not ask. With an 18 thick block and a margin of 0.00099,
    // 18.0005 passes silently and 18.002 asks.
    if (!(depth - thickness > margin)) {
        return true;
    }
    const std::vector<std::string> numbers = depthTexts({thickness, depth});
    // MB_DEFBUTTON2 puts the default on Cancel, so pressing Enter by reflex does not accept the
    // cut.
    const int answer = AppMessageBox(appString(IDS_TOOL_CUTS_THROUGH, numbers), MB_OKCANCEL | MB_DEFBUTTON2);
    return answer == IDOK;
}

mcCutCheck mcCheckProfileCut(const mcTool& tool, const mcProfileParameterData& profile, bool showMessages)
{
    const utUnits units = appUnits();
    if (mcIsCornerSharpenTool(&tool, profile) && profile.cornerSharpen) {
        const double r = tool.ProfileRadiusAtDepth(float(std::fabs(profile.cutDepth)), units);
        const double toolRadius = tool.GetSizeInUnits(units);
        // Equality passes: a cut that needs exactly the tool's size can still be made.
        if (toolRadius < r) {
            if (showMessages) {
                // The depth is taken at 99% of the size, for example at 9.9 for a size of 10, so
                // entering the suggested value does not land on the limit itself.
                const double deepest = tool.ProfileDepthAtRadius(float(kCuttingEdgeShare * toolRadius), units);
                std::vector<std::string> texts = depthTexts({deepest});
                texts.push_back(mcformtext::unitsText());
                AppMessageBox(appString(IDS_DEPTH_EXCEEDS_CUTTING_EDGE, texts), MB_OK);
            }
            return mcCutCheck::Stop;
        }
    }
    // The cut depth counts from the start depth, so a start of 12 and a cut of 6 reach 18 below
    // the surface.
    double deepest = profile.cutDepth + profile.startDepth;
    if (profile.doEngraving && profile.useNoseCone) {
        deepest = profile.noseConeDepth + profile.startDepth;
    }
    if (tool.GetType() != kNoCutThroughCheckType && showMessages && !mcConfirmCutDepth(deepest, 0.0)) {
        return mcCutCheck::Cancelled;
    }
    return mcCutCheck::Go;
}

bool mcConfirmPocketCut(mcToolpath& built, const mcPocketParameterData& pocket, const mcTool& tool, bool showMessages)
{
    // Empty bounds have no lowest Z to measure, so there is nothing to ask about.
    if (built.GetBounds().IsEmpty()) {
        return true;
    }
    double depth = mcDepthBelowTop(built.GetBounds().minZ);
    // With a nose cone the depth from the settings replaces the measured one, and the start depth
    // must be added because it is not taken from the geometry.
    if (pocket.doEngraving && pocket.useNoseCone) {
        depth = pocket.noseConeDepth + pocket.startDepth;
    }
    return tool.GetType() == kNoCutThroughCheckType || !showMessages || mcConfirmCutDepth(depth, kCutThroughMargin);
}

bool mcConfirmDrillingCut(mcToolpath& built)
{
    return built.GetBounds().IsEmpty() || mcConfirmCutDepth(mcDepthBelowTop(built.GetBounds().minZ), kCutThroughMargin);
}

#pragma once
// Small texts the pocket and drilling forms share: lengths in edit boxes,
// the unit caption, the safe Z and home captions; and their cut-through
// warning.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "core/app_message_box.h"
#include "core/number_text.h"
#include "generated/string_ids.h"
#include "machining/form_text.h"
#include "machining/job_position.h"
#include "machining/toolpath_pos_data.h"
#include "platform/app_services.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace uiformtext {

using mcformtext::lengthText;
using mcformtext::trimmed;
using mcformtext::unitsText;

// A number through a printf format such as "%4.3f" (for texts the string
// table gives with that field).
inline std::string formatFixed(double value, const char* format)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The safe Z caption: 3 decimals in millimetres, 4 in inches, and the unit.
inline std::string safeZText(const mcToolpathPosData& posData)
{
    return std::string(utFormatReal(posData.GetSafeZ(), 0, appIsMetric() ? 3 : 4, 1)) + " " + unitsText();
}

// The home caption "X:%4.2f Y:%4.2f Z:%4.2f".
inline std::string homeText(const mcToolpathPosData& posData)
{
    char home[128];
    std::snprintf(home, sizeof home, "X:%4.2f Y:%4.2f Z:%4.2f", double(posData.homeX), double(posData.homeY),
                  double(posData.homeZ));
    return home;
}

}  // namespace uiformtext

// Warning 127 when a toolpath cutting depth below the block's top goes
// deeper than the block by more than margin (both in the job's units):
// true to go on (no warning, or OK), false for Cancel.
inline bool uiConfirmCutDepth(double depth, double margin)
{
    const double thickness = mcJobPosition::GetMaterialThickness();
    if (!(depth - thickness > margin)) {
        return true;
    }
    const int answer = AppMessageBox(appString(IDS_TOOL_CUTS_THROUGH, {uiformtext::formatFixed(thickness, "%4.3f"),
                                                                       uiformtext::formatFixed(depth, "%4.3f")}),
                                     MB_OKCANCEL | MB_DEFBUTTON2);
    return answer == IDOK;
}

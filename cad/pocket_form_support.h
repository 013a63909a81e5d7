#pragma once
// Small texts the pocket and drilling forms share: lengths in edit boxes,
// the unit caption, the safe Z and home captions.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "core/number_text.h"
#include "generated/string_ids.h"
#include "machining/form_text.h"
#include "machining/toolpath_pos_data.h"
#include "platform/app_services.h"
#include "platform/string_table.h"

namespace uiformtext {

using mcformtext::lengthText;
using mcformtext::trimmed;
using mcformtext::unitsText;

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

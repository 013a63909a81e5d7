#pragma once
// Texts the toolpath forms put in and read from their controls, in the
// application's units.

#include <algorithm>
#include <cctype>
#include <string>

#include "core/number_text.h"
#include "generated/string_ids.h"
#include "platform/app_services.h"
#include "platform/string_table.h"

namespace mcformtext {

// White space off both ends.
inline std::string trimmed(std::string text)
{
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

// A length as SetWindowDouble writes it in the application's units.
inline std::string lengthText(double value) { return FormatWindowDouble(value, appIsMetric(), -1); }

// "mm" or "inches".
inline std::string unitsText() { return appString(appIsMetric() ? IDS_UNITS_MM : IDS_UNITS_INCHES); }

}  // namespace mcformtext

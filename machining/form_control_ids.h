#pragma once
// The controls every depth-and-tool toolpath form has, by the numbers they
// share with the profile form's dialog, and the buttons that end it.

#include "generated/control_ids.h"

namespace mcformids {

inline constexpr ControlId kCalculate = IDC_OK;                                // 1
inline constexpr ControlId kClose = IDC_FORM_CLOSE;
inline constexpr ControlId kStartDepth = IDC_PROFILE_START_DEPTH;              // 1182
inline constexpr ControlId kCutDepth = IDC_PROFILE_CUT_DEPTH;                  // 1183
inline constexpr ControlId kStartDepthUnits = IDC_PROFILE_START_DEPTH_UNITS;   // 1085
inline constexpr ControlId kCutDepthUnits = IDC_PROFILE_CUT_DEPTH_UNITS;       // 1184
inline constexpr ControlId kToolName = IDC_PROFILE_TOOL_NAME;                  // 1188
inline constexpr ControlId kSelectTool = IDC_PROFILE_SELECT_TOOL;              // 1177
inline constexpr ControlId kEditTool = IDC_PROFILE_EDIT_TOOL;                  // 1178
inline constexpr ControlId kSafeZ = IDC_PROFILE_SAFE_Z;                        // 1058
inline constexpr ControlId kHome = IDC_PROFILE_HOME;                           // 1054
inline constexpr ControlId kName = IDC_PROFILE_NAME;                           // 1047

}  // namespace mcformids

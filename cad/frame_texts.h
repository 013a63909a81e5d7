#pragma once
// The texts and placements the main frame and its task panels draw, as pure
// functions so they are tested without windows: the status-bar panes, the
// toolbox width setting, the greyscale of command icons, the job
// dimensions at the foot of the drawing panel, the toolpath summary of the
// toolpath panel and the workspace picture's place.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class mcMaterialBlock;
class mcToolpath;

// n x dpi / 96, truncated towards zero (panel widths are given at 96 dpi).
int ScaleForScreenDpi(int n, int dpi);

// "X:%8.4f Y:%8.4f " and "X:%8.4f Y:%8.4f Z:%8.4f"; a single blank when not shown.
std::string CursorPosText(bool show, double x, double y);
std::string CursorPos3dText(bool show, double x, double y, double z);
// "W:%.3f   H:%.3f  S:%d ": the selection's width, height and object count.
std::string SelectionPaneText(double width, double height, int count);

// The toolbox width from the setting text "TOOLBOX_TAB_WIDTH=<n>": the
// number after the key when it is above the current width and below 500,
// else the current width. keyFound tells whether the text holds the key.
int ParseToolboxWidth(std::string_view setting, int currentWidth, bool* keyFound);

// The grey of a command icon's pixel: 255 x (luminance / 255) ^ 0.9, truncated.
int GreyscaleValue(int red, int green, int blue);

// Top-left of a picture centred in the client area (integer halves).
std::pair<int, int> WorkspaceImagePosition(int clientWidth, int clientHeight, int imageWidth, int imageHeight);

// One line of text a panel draws, at its top-left in panel pixels.
struct PanelTextLine {
    int x = 0;
    int y = 0;
    std::string text;
    bool operator==(const PanelTextLine&) const = default;
};

// What decides whether the drawing panel shows the job dimensions.
struct JobDimensionsInput {
    int panelHeight = 0;
    int gridStep = 10;            // ScaleForScreenDpi(10)
    int minimumHeight = 460;      // at 96 dpi
    bool panelHasGroups = true;
    bool nonExclusiveFormShown = false;
};

// "Job Dimensions" and the width, height and depth lines at the panel's
// foot, or nothing when the panel is too short, holds no group, shows a
// form that is not exclusive, or the block has no material.
std::vector<PanelTextLine> JobDimensionLines(const JobDimensionsInput& input, const mcMaterialBlock& block,
                                             bool inMM, const std::string& unitsText);

// The values the toolpath summary shows.
struct ToolpathSummaryValues {
    std::string name;
    std::string toolDescription;
    int toolNumber = 0;
    double feedRate = 0.0;
    double plungeRate = 0.0;
    std::string rateUnits;
    int spindleSpeed = 0;
    double homeX = 0.0, homeY = 0.0, homeZ = 0.0;
    double safeZ = 0.0;
    double lowestZ = 0.0;
    bool zZeroOnSurface = true;   // else on the machine bed
    double materialThickness = 0.0;
};

// The deepest cut: minus the lowest Z with Z zero on the surface, the
// thickness minus the lowest Z with Z zero on the bed.
double ToolpathMaxDepth(const ToolpathSummaryValues& values);

// The summary's lines from its top (y) with the line height, labels at 20
// and values at 20 + labelWidth; the last line is "Max. Depth:", drawn in
// its own colour.
std::vector<PanelTextLine> ToolpathSummaryLines(const ToolpathSummaryValues& values, int top, int lineHeight,
                                                int labelWidth, bool inMM, const std::string& unitsText);

// The summary values of a toolpath of the job (material from the job's block).
ToolpathSummaryValues ToolpathSummaryOf(mcToolpath& toolpath, const mcMaterialBlock& block);

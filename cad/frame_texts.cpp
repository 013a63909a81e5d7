/*
 * Formats the figures shown by the main frame and its panels and works out where they go, handing
 * back strings, numbers and lists of placed lines for others to draw. For the toolpath summary,
 * ToolpathSummaryOf first copies the values out of the toolpath and the block;
 * ToolpathSummaryLines then lays them out and gets the depth from ToolpathMaxDepth. Numbers in
 * both panel lists go through number(), which ties their decimals to the units.
 */
#include "cad/frame_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/number_text.h"
#include "machining/material_block.h"
#include "machining/tool.h"
#include "machining/toolpath.h"
#include "generated/string_ids.h"
#include "platform/string_table.h"

namespace {

constexpr char kToolboxKey[] = "TOOLBOX_TAB_WIDTH=";
// Length of the key without its terminating null; the two must change together, as the number is
// read from this offset.
constexpr int kToolboxKeyLength = 18;
constexpr int kMaximumToolboxWidth = 500;

std::string printed(const char* format, auto... values)
{
    // snprintf cuts longer text at 127 characters and still terminates it, so a huge coordinate
    // gives a shortened text.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

int lengthDecimals(bool inMM)
{
    // Keeps the last digit of similar size in both units: 0.001 mm against 0.0001 inch, which is
    // about 0.0025 mm.
    return inMM ? 3 : 4;
}

std::string number(double value, bool inMM, int minDecimals = 1)
{
    return utFormatReal(value, 3, lengthDecimals(inMM), minDecimals);
}

std::string padded(std::string label, size_t length)
{
    if (label.size() < length)
        label.append(length - label.size(), ' ');
    return label;
}

}  // namespace

int ScaleForScreenDpi(int n, int dpi)
{
    // Multiplies in 64 bits so that a large n cannot overflow before the division. 10 at 120 dpi
    // is 1200 / 96 = 12.5, giving 12.
    return int(int64_t(n) * dpi / 96);
}

std::string CursorPosText(bool show, double x, double y)
{
    return show ? printed("X:%8.4f Y:%8.4f ", x, y) : std::string(" ");
}

std::string CursorPos3dText(bool show, double x, double y, double z)
{
    return show ? printed("X:%8.4f Y:%8.4f Z:%8.4f", x, y, z) : std::string(" ");
}

std::string SelectionPaneText(double width, double height, int count)
{
    return printed("W:%.3f   H:%.3f  S:%d ", width, height, count);
}

int ParseToolboxWidth(std::string_view setting, int currentWidth, bool* keyFound)
{
    const bool found = setting.find(kToolboxKey) != std::string_view::npos;
    if (keyFound)
        *keyFound = found;
    if (!found || setting.size() < size_t(kToolboxKeyLength))
        return currentWidth;
    // The number follows the first 18 characters, as the setting is written.
    const std::string rest(setting.substr(kToolboxKeyLength));
    const long value = std::strtol(rest.c_str(), nullptr, 10);
    // Both limits are exclusive, and strtol gives 0 for text that is not a number. With a current
    // width of 200, a setting of 350 is taken, while 200, 500 or "abc" leave 200.
    if (value > currentWidth && value < kMaximumToolboxWidth)
        return int(value);
    return currentWidth;
}

int GreyscaleValue(int red, int green, int blue)
{
    // The weights add up to one, so luminance runs from 0 to 1, and the exponent below one
    // lightens the middle tones: a grey of 128 gives about 0.502 and comes out as 137.
    const double luminance = (0.299 * red + 0.587 * green + 0.114 * blue) / 255.0;
    return std::clamp(int(255.0 * std::pow(luminance, 0.9)), 0, 255);
}

std::pair<int, int> WorkspaceImagePosition(int clientWidth, int clientHeight, int imageWidth, int imageHeight)
{
    // A picture larger than the client area gets negative coordinates and so overhangs both sides
    // equally: 800 - 1000 gives -100.
    return {(clientWidth - imageWidth) / 2, (clientHeight - imageHeight) / 2};
}

std::vector<PanelTextLine> JobDimensionLines(const JobDimensionsInput& input, const mcMaterialBlock& block,
                                             bool inMM, const std::string& unitsText)
{
    const int g = input.gridStep;
    // Scales the minimum with the grid step once that exceeds 10. The panel must hold the minimum
    // plus the nine steps of the text block: 460 + 90 = 550 pixels at a step of 10, and 920 + 180
    // = 1100 at a step of 20.
    const int minimum = g > 10 ? input.minimumHeight * g / 10 : input.minimumHeight;
    if (!input.panelHasGroups || input.nonExclusiveFormShown || block.IsEmpty()
        || input.panelHeight - 9 * g < minimum)
        return {};
    const std::string labels[3] = {appString(IDS_JOB_WIDTH), appString(IDS_JOB_HEIGHT), appString(IDS_JOB_DEPTH)};
    size_t length = 0;
    for (const std::string& label : labels)
        length = std::max(length, label.size());
    // One more than the longest label, so that even that one keeps a blank before its axis. The
    // padding counts characters, so the values line up exactly only in a fixed-width font.
    ++length;
    const int h = input.panelHeight;
    const auto line = [&](int which, const char* axis, double value) {
        return padded(labels[which], length) + axis + number(value, inMM) + " " + unitsText;
    };
    return {
        {g, h - 9 * g, appString(IDS_JOB_DIMENSIONS)},
        {2 * g, h - 7 * g, line(0, "(X): ", block.GetWidth())},
        {2 * g, h - 5 * g, line(1, "(Y): ", block.GetHeight())},
        {2 * g, h - 3 * g, line(2, "(Z): ", block.GetThickness())},
    };
}

double ToolpathMaxDepth(const ToolpathSummaryValues& values)
{
    // Either way the result is measured down from the material's surface. A lowest Z of -6 from
    // the surface gives 6; in 18 thick material with zero on the bed, a lowest Z of 12 also gives
    // 18 - 12 = 6.
    return values.zZeroOnSurface ? -values.lowestZ : values.materialThickness - values.lowestZ;
}

std::vector<PanelTextLine> ToolpathSummaryLines(const ToolpathSummaryValues& values, int top, int lineHeight,
                                                int labelWidth, bool inMM, const std::string& unitsText)
{
    constexpr int kHeadingLeft = 10;
    constexpr int kLineLeft = 20;
    const int valueLeft = kLineLeft + labelWidth;
    const int lh = lineHeight;
    std::vector<PanelTextLine> lines;
    int y = top;
    // Adds label and value as two entries on the same y and leaves y alone, so each caller has to
    // advance it before the next row.
    const auto labelled = [&](StringId labelId, const std::string& value) {
        lines.push_back({kLineLeft, y, appString(labelId)});
        lines.push_back({valueLeft, y, value});
    };
    lines.push_back({kHeadingLeft, y, appString(IDS_TOOLPATH_SUMMARY)});
    y += lh + 5;
    lines.push_back({kLineLeft, y, values.name});
    y += lh + 5;
    lines.push_back({kLineLeft, y, appString(IDS_SUMMARY_TOOL) + " " + values.toolDescription});
    y += lh;
    labelled(IDS_SUMMARY_TOOL_NUMBER, number(values.toolNumber, inMM, 0));
    y += lh;
    labelled(IDS_SUMMARY_FEED, number(values.feedRate, inMM) + " " + values.rateUnits);
    y += lh;
    labelled(IDS_SUMMARY_PLUNGE, number(values.plungeRate, inMM) + " " + values.rateUnits);
    y += lh;
    labelled(IDS_SUMMARY_SPINDLE, number(values.spindleSpeed, inMM, 0) + " " + appString(IDS_SUMMARY_RPM));
    y += lh + lh / 3;
    labelled(IDS_SUMMARY_HOME, number(values.homeX, inMM, 0) + "," + number(values.homeY, inMM, 0) + ","
                      + number(values.homeZ, inMM, 0));
    y += lh;
    labelled(IDS_SUMMARY_SAFE_Z, number(values.safeZ, inMM) + " " + unitsText);
    y += lh;
    labelled(IDS_SUMMARY_MIN_Z, number(values.lowestZ, inMM) + " " + unitsText);
    // Each third is truncated by itself: a line height of 17 advances 5 + 5 + 17 = 27, where two
    // thirds taken at once would give 28.
    y += lh / 3 + lh / 3 + lh;
    labelled(IDS_SUMMARY_MAX_DEPTH, number(ToolpathMaxDepth(values), inMM) + " " + unitsText);
    return lines;
}

ToolpathSummaryValues ToolpathSummaryOf(mcToolpath& toolpath, const mcMaterialBlock& block)
{
    ToolpathSummaryValues values;
    values.name = toolpath.GetName();
    // Without a tool the description and rate units stay empty and the numbers zero, so the
    // summary still has all its rows.
    if (const mcTool* tool = toolpath.GetTool()) {
        const mcToolData& data = tool->Data();
        values.toolDescription = tool->GetDescription();
        values.toolNumber = data.toolNumber;
        values.feedRate = data.feedRate;
        values.plungeRate = data.plungeRate;
        values.rateUnits = data.GetRateUnitsText();
        values.spindleSpeed = data.spindleSpeed;
    }
    const mcToolpathPosData& position = toolpath.GetPosData();
    values.homeX = position.homeX;
    values.homeY = position.homeY;
    values.homeZ = position.homeZ;
    values.safeZ = position.GetSafeZ();
    values.lowestZ = toolpath.GetStatistics().lowestZ;
    // Any origin mode other than the bottom one counts as zero on the surface, which decides the
    // formula ToolpathMaxDepth uses.
    values.zZeroOnSurface = block.GetZOriginMode() != mcZOriginBottom;
    values.materialThickness = block.GetThickness();
    return values;
}

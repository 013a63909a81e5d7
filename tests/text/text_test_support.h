#pragma once
// Shared helpers of the text tests: a font of boxes whose sizes the tests
// choose, the DejaVu Sans font of Debian's fonts-dejavu-core, archive round
// trips and a recording 2D view.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cad/cad_view.h"
#include "core/contour_group.h"
#include "platform/archive.h"
#include "support/archive_bytes.h"
#include "text/text_block.h"
#include "text/text_font.h"
#include "text/text_line.h"
#include "text/ttf_font.h"

inline const char* const kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A font whose letters are rectangles: ink inkWidth wide and as high as the
// font's height, starting bearing after the pen, advance inkWidth + 2 x
// bearing; a space has no outline and advance spaceAdvance. Codes in
// `missing` are refused. Kerning: kerning between every two letters.
class BoxFont : public txtFont {
public:
    explicit BoxFont(double inkWidth = 1.0, double bearing = 0.25, double spaceAdvance = 0.5)
        : txtFont(10.0, txtFontTrueType), m_inkWidth(inkWidth), m_bearing(bearing), m_spaceAdvance(spaceAdvance)
    {
        m_name = "Box";
    }
    txtChar* GetChar(int code, txtChar* previous) override
    {
        for (int refused : missing) {
            if (refused == code) {
                return nullptr;
            }
        }
        auto* outline = new vdContourGroup(true);
        double advance = m_spaceAdvance;
        if (code != txtSpaceCode) {
            auto* box = new vdContour(-1, 0.001);
            const double x0 = m_bearing;
            const double x1 = m_bearing + m_inkWidth;
            const double top = m_height;
            box->MoveTo2D({x0, 0});
            box->LineTo2D({x1, 0});
            box->LineTo2D({x1, top});
            box->LineTo2D({x0, top});
            box->LineTo2D({x0, 0});
            outline->AddContour(box);
            advance = m_inkWidth + 2 * m_bearing;
        }
        auto* character = new txtChar(code, GetDescription(), outline, advance);
        if (previous != nullptr && kerning != 0.0 && previous->GetFontDescription() == GetDescription() &&
            !previous->IsSpace() && code != txtSpaceCode) {
            previous->SetExtraSpacing(kerning);
        }
        return character;
    }
    std::string GetDescription() const override { return DescribeMetrics() + "1,"; }
    void SetVertical(bool vertical) { m_vertical = vertical; }

    std::vector<int> missing;
    double kerning = 0.0;

private:
    double m_inkWidth;
    double m_bearing;
    double m_spaceAdvance;
};

inline std::unique_ptr<txtTtfFont> openDejaVu(int weight = 400, bool italic = false)
{
    return std::unique_ptr<txtTtfFont>(txtTtfFont::FromFile(kDejaVuSansPath, 0, "DejaVu Sans", weight, italic, 10.0));
}

// The bounds of every point of a group's contours flattened finely.
inline geBox2 flatBounds(const vdContourGroup& group, double tolerance = 0.001)
{
    geBox2 box;
    std::vector<gePoint2> points;
    for (vdContour* contour : group.GetContours()) {
        points.clear();
        contour->Flatten(points, tolerance);
        for (const gePoint2& point : points) {
            box.Extend(point);
        }
    }
    return box;
}

// The block's outlines in one group (owned by the caller).
inline std::unique_ptr<vdContourGroup> outlinesOf(txtBlock& block)
{
    auto group = std::make_unique<vdContourGroup>(true);
    block.AppendContours(*group, 0.01, nullptr);
    return group;
}

// Records polylines; scale in pixels per drawing unit.
class TextRecordingView : public kxCadView {
public:
    explicit TextRecordingView(double scale = 10.0) : m_scale(scale) {}
    void SetPen(int32_t colour, bool dotted) override
    {
        penColour = colour;
        penDotted = dotted;
    }
    int32_t GetPenColour() const override { return penColour; }
    bool IsPenDotted() const override { return penDotted; }
    int32_t GetSelectionColour() const override { return 0xFF00FF; }
    bool IsSelectionDotted() const override { return true; }
    double GetScale() const override { return m_scale; }
    void DrawPolyline(const std::vector<gePoint2>& worldPoints, bool xorMode) override
    {
        polylines.push_back(worldPoints);
        xorModes.push_back(xorMode);
    }
    void DrawPixelPolyline(const std::vector<gePoint2>&) override {}
    void DrawMarker(const gePoint2&, int, int32_t, bool, std::optional<int32_t>) override {}
    gePoint2 WorldToPixel(const gePoint2& worldPoint) const override
    {
        return {worldPoint.x * m_scale, -worldPoint.y * m_scale};
    }
    void Invalidate() override {}

    int32_t penColour = 0;
    bool penDotted = false;
    std::vector<std::vector<gePoint2>> polylines;
    std::vector<bool> xorModes;

private:
    double m_scale;
};

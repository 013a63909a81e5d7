#pragma once
// The 2D picture of one toolpath on the drawing: a copy of its tool-centre
// contours with the cutting width, drawn as centre lines with direction
// arrows, a start marker and the ends of holding tabs, or, while
// the session's solidToolpathPreviews is on, as the band the tool sweeps. It names its
// toolpath by GUID only: a toolpath that is deleted or hidden leaves the
// preview in its layer drawing nothing and not hit. It cannot be moved,
// transformed or copied.

#include <memory>

#include "cad/cad_object.h"
#include "core/units.h"
#include "platform/guid.h"

class vdContour;
class vdContourGroup;

// What the contours of a preview stand for.
enum kxPreviewStyle : int32_t {
    kxPreviewOffsetPaths = 0,   // profile and pocket centre lines
    kxPreviewVariableWidth = 1, // z of each span end is the cutting radius there
    kxPreviewHoles = 2,         // drill markers whose z is the hole diameter
    kxPreviewLinesOnly = 3,     // lines, no arrows, never solid
};

class kxCadToolpathPreview : public kxCadObject {
    BRANTOL_DECLARE_PERSISTENT(kxCadToolpathPreview)

public:
    // Colours (0x00BBGGRR).
    static constexpr int32_t kCentreLineColour = 0x9696C8;
    static constexpr int32_t kArrowColour = 0x323232;
    static constexpr int32_t kTabMarkColour = 0x96C896;
    static constexpr int32_t kStartMarkerFill = 0x00C800;
    static constexpr int32_t kSolidColour = 0xFFC8C8;
    // Arrow spacing and size, and the largest solid band radius, in pixels.
    static constexpr double kArrowSpacingPixels = 60.0;
    static constexpr double kArrowSizePixels = 6.0;
    static constexpr int kMaxSolidRadiusPixels = 2000;

    // A new GUID as the toolpath, no contours, style 0, width 0 in
    // millimetres, start marker on, no tabs.
    kxCadToolpathPreview();
    // Takes the group. toolWidth is the cutting diameter in millimetres or
    // inches by widthUnits (0 or less: none). Has tabs when the width is
    // positive and a span of the group is a tab line.
    kxCadToolpathPreview(const GUID& toolpathId, std::unique_ptr<vdContourGroup> centreLines, int32_t style,
                         double toolWidth, utUnits widthUnits, bool startMarker);
    ~kxCadToolpathPreview() override;

    // After the object record: int32 version 4, the toolpath GUID, the
    // contours as an object (or null), double width, bool millimetres, bool
    // start marker (from 2), bool has tabs (from 3), int32 style (from 4).
    // Older records keep the empty object's values; a later version throws
    // "kxCadToolpathPreview::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    bool CanTransform(int kinds) const override;
    void Transform(const geMatrix3& matrix) override;
    void DrawTransformed(kxCadView* view, const geMatrix3& matrix, int32_t colour) override;
    void Draw(kxCadView* view, const kxCadLayer* layer, const kxCadObject* parent) override;
    // Only for requests whose mode holds kHitPreviews (the select tool's
    // double-click): nodes first, then spans, of a shown toolpath.
    bool HitTest(kxHitTestRequest& request) override;
    void ComputeBounds() override;
    const GUID* GetPreviewToolpathId() const override { return &m_toolpathId; }

    static constexpr int kHitPreviews = 16;

    const GUID& GetToolpathId() const { return m_toolpathId; }
    // Re-keys the preview to another toolpath (a recalculated toolpath takes
    // the GUID of the one it replaces).
    void SetToolpathId(const GUID& id) { m_toolpathId = id; }
    const vdContourGroup* GetCentreLines() const { return m_centreLines.get(); }
    int32_t GetStyle() const { return m_style; }
    double GetToolWidth() const { return m_toolWidth; }
    bool IsWidthInMM() const { return m_widthInMM; }
    bool HasStartMarker() const { return m_startMarker; }
    bool HasTabs() const { return m_hasTabs; }

private:
    // True when its toolpath is listed and shown.
    bool isToolpathShown() const;
    // Half the width in the job's units.
    double radiusInJobUnits() const;
    bool drawSolid(kxCadView* view);

    GUID m_toolpathId;
    std::unique_ptr<vdContourGroup> m_centreLines;
    int32_t m_style = kxPreviewOffsetPaths;
    double m_toolWidth = 0.0;
    bool m_widthInMM = true;
    bool m_startMarker = true;
    bool m_hasTabs = false;
};

// The drilling preview's marker of one hole: a circle of the diameter round
// the centre with a cross, every span end at z = diameter. Null for an unset
// centre or a diameter not above 0.
std::unique_ptr<vdContour> MakeDrillMarkerContour(const gePoint2& centre, double diameter);

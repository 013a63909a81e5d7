#pragma once
// kxCadContour: the drawing object of a vector. It owns one vdContour and
// the holding tabs placed on it, and carries the operations behind Join,
// Close, node editing's span edits and tab placement. kxCadPolyline is a
// contour built point by point; kxCadContourHitInfo is what a contour's hit
// test gives back.

#include <memory>
#include <span>
#include <vector>

#include "cad/cad_object.h"
#include "cad/cursor_hit_info.h"
#include "cad/kept_pixels.h"
#include "core/contour.h"

class kxCadLayerManager;
class kxToolpathTab;

class kxCadContourHitInfo : public vCursorHitInfo {
public:
    kxCadContourHitInfo(int kind, kxCadObject* object, const gePoint2& point, double distanceSquared)
        : vCursorHitInfo(kind, object, point, distanceSquared), m_contour(object) {}

    // The contour object hit (a group's hit keeps its member here).
    kxCadObject* m_contour = nullptr;
    // The parameter along the span hit: 0 at a start node, 1 at the end node.
    double m_parameter = 0.0;
    vdSpanPosition m_spanPosition;
};

// How JoinWith and CloseWith bridge ends that do not meet.
enum kxBridgeKind : int {
    kxBridgeLine = 0,      // a straight line
    kxBridgeCurve = 1,     // a Bezier along the end tangents
    kxBridgeMoveEnds = 2,  // both ends move to their midpoint
};

class kxCadContour : public kxCadObject {
    BRANTOL_DECLARE_PERSISTENT(kxCadContour)

public:
    // Whether tabs are drawn and the start point of a selected contour is
    // marked: the session's display switches (sessionState().display).

    // No contour (dynamic creation, a polyline before its first point).
    kxCadContour() = default;
    // Takes ownership of the contour (null allowed).
    explicit kxCadContour(vdContour* contour) : m_contour(contour) {}
    ~kxCadContour() override;

    // The kxCadObject record, then int32 version 2, the contour as a
    // reference, int32 tab count (from 2) and the tabs as references. A
    // later version throws "kxCadContour::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    void OnChanged() override;
    kxCadObject* Clone() const override;
    void Transform(const geMatrix3& matrix) override;
    void DrawTransformed(kxCadView* view, const geMatrix3& matrix, int32_t colour) override;
    void Draw(kxCadView* view, const kxCadLayer* layer, const kxCadObject* parent) override;
    // Nodes (mode 1) win over spans (mode 2); the end node of the last span
    // reports parameter 1.
    bool HitTest(kxHitTestRequest& request) override;
    // With crossing: any point flattened at a tenth of the pick distance lies
    // strictly inside the box.
    bool InBox(const geBox2& box, bool crossing, kxCadView* view) override;
    vdContour* GetContour() const override { return m_contour.get(); }
    bool CanNodeEdit() const override;
    // Node editing: a kxContourHandleList over the contour; its working copy
    // drawn in XOR as drag feedback; its positions written into the contour.
    kxHandleList* CreateHandleList() override;
    void DrawHandles(kxCadView* view, kxHandleList* handles, int32_t colour) override;
    bool ApplyHandles(kxHandleList* handles) override;
    const vdSnapPoint* FindSnapPoint(const gePoint2& point, double distance, bool nodes, bool midPoints,
                                     bool arcCentres, bool centroid) override;
    void ComputeBounds() override;
    // The flattened contour lies on it; tabs and the start marker are a few
    // pixels round points of it.
    bool IsDrawnWithinBounds() const override { return true; }

    // The flattened points at the tolerance replace the array's contents;
    // their count (0 without a contour or for a single point).
    virtual int Approximate(std::vector<gePoint2>& points, double tolerance);

    // Unset without a contour or spans.
    gePoint2 GetStartPoint() const;
    gePoint2 GetEndPoint() const;
    // The start point, span index 0 (-1 without spans), parameter 0.
    void GetStartPosition(gePoint2& point, int& spanIndex, double& parameter) const;
    bool IsClosedOrMissing() const;
    bool CanAppendContour(const vdContour* contour) const;
    // Takes ownership of the argument whatever the result.
    bool AppendContour(vdContour* contour);
    bool HasSpanPosition(vdSpanPosition position) const;
    vdSpan* ConvertSpanToBezier(vdSpanPosition position);
    bool ConvertSpanToLine(vdSpanPosition position);
    bool ConvertSpanToArc(vdSpanPosition position);

    // Splits at the span (a closed contour first starts at it): the spans
    // from it on go to a new object on this object's layer (else the active
    // layer), the span itself dropped with removeSpan. At the first span,
    // removeSpan only takes it off. The new object, or null.
    kxCadContour* CutAtSpan(vdSpan* span, bool removeSpan, kxCadLayerManager* layers);
    // A new object: this contour (reversed when asked) followed by the other
    // (reversed unless otherForward), the gap bridged by kind. Null unless
    // both are open with spans, or for an unknown kind where a bridge is needed.
    kxCadContour* JoinWith(const kxCadContour& other, bool reverseThis, bool otherForward, int kind) const;
    // A new closed object from an open contour of at least 2 spans.
    kxCadContour* CloseWith(int kind) const;

    // --- Holding tabs ---
    std::span<kxToolpathTab* const> GetTabs() const
    {
        return m_extras ? std::span<kxToolpathTab* const>(m_extras->tabs) : std::span<kxToolpathTab* const>();
    }
    int GetTabCount() const { return m_extras ? static_cast<int>(m_extras->tabs.size()) : 0; }
    // Evenly spaced tabs on a closed contour (see the tab placement rules).
    bool CreateTabs(double spacing, int minimumCount, int maximumCount, bool firstAtStart);
    kxToolpathTab* AddTabAt(const gePoint2& point);
    // The tab nearest the point within the distance (inclusive), the first on equal distance.
    kxToolpathTab* FindTab(const gePoint2& point, double distance) const;
    // Unlinks and deletes the tab; false when it is not here.
    bool RemoveTab(kxToolpathTab* tab);
    void RemoveAllTabs();
    // True when there are tabs and a contour with spans to place them on.
    bool HasTabsToLay() const;
    // Where the tabs lie on the contour, in order; tabs that cannot be
    // placed are left out.
    std::vector<gePoint2> GetTabPoints() const;
    // Lays each tab on the toolpath contour near the tab's point, then shapes
    // the tab runs (tabFlag: ramped).
    bool AddTabsToToolpathContour(vdContour* toolpathContour, double reach, double tabLength,
                                  double tabHeight, bool tabFlag) const;

protected:
    // Copies the attributes and the contour into target (not the tabs).
    bool copyContourInto(kxCadContour& target) const;
    void setContour(vdContour* contour)
    {
        m_contour.reset(contour);
        forgetDrawn();
    }

private:
    // What a contour object has once given tabs or drawn. Made when first
    // needed: a drawing of a million lines has a million contour objects,
    // most never given tabs nor drawn, and each empty member would cost its
    // bytes a million times.
    struct Extras {
        // The holding tabs in order.
        std::vector<kxToolpathTab*> tabs;
        // The contour as last flattened for drawing, at drawnTolerance (0:
        // none kept): a repaint or a pan at the same zoom draws it again
        // without flattening. Dropped by OnChanged, which every change of
        // the contour reports.
        std::vector<gePoint2> drawnPoints;
        double drawnTolerance = 0.0;
        int drawnCount = 0;
        // Those points as the view last drew them, for a repaint in the
        // same view state; forgotten with the points.
        kxKeptPixels drawnPixels;
    };

    Extras& extras();
    void forgetDrawn()
    {
        if (m_extras) {
            m_extras->drawnTolerance = 0.0;
            m_extras->drawnPixels.Forget();
        }
    }

    std::unique_ptr<vdContour> m_contour;
    std::unique_ptr<Extras> m_extras;
};

class kxCadPolyline : public kxCadContour {
    BRANTOL_DECLARE_PERSISTENT(kxCadPolyline)

public:
    kxCadPolyline() = default;

    // The contour record, then int32 version 1; another version throws
    // "kxCadPolyline::Serialize - wrong version".
    void Serialize(Archive& archive) override;
    // A copy without the holding tabs.
    kxCadObject* Clone() const override;

    // The first call creates the contour and only moves to the point; later
    // calls add a line (type 1) or an arc with the bulge to the point, at z 0.
    bool AddLineTo(const gePoint2& point);
    bool AddArcTo(const gePoint2& point, double bulge);

private:
    bool addTo(const gePoint2& point, double bulge, bool arc);
};

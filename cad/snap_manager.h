#pragma once
// kxSnapManager: the process-wide snapping settings and the search that
// pulls a tool's raw point to a guide, a grid point, a point of a drawing
// object, or a constraint relative to the point drawn from. The tools reach
// it through the kxSnapService slot (kxCadTool::Snap); start-up reaches its
// switches through the kxSnapSettings slot. The application installs
// Instance() in both.
// kxGeomSnapOptions: which points of drawing objects count, and the search
// over the layers.

#include "cad/snap_settings.h"
#include "cad/view_seams.h"
#include "core/point2.h"

class kxCadLayerManager;
class kxDrawingDocument;
class kxGuideLineManager;
class kxSnapGrid;

class kxGeomSnapOptions {
public:
    // Writes "kxGSM_Version" 1 to section "kxGeomSnap" and reads the four
    // options with the present values as defaults.
    void LoadSettings();
    // The nearest snap point of the objects that are hit-testable snap
    // targets on visible layers with snapping on (the first on ties):
    // kxSnapNode, kxSnapMidPoint, kxSnapArcCentre or kxSnapCentroid with out
    // set, else kxSnapNone.
    int FindNearest(const gePoint2& raw, gePoint2& out, double tolerance, kxCadLayerManager& layers) const;
    void SetAll(bool on) { objectCentres = ends = midPoints = arcCentres = on; }

    bool objectCentres = true;  // "kxGSM_SnapObjCentres"
    bool ends = true;           // "kxGSM_SnapEnds"
    bool midPoints = true;      // "kxGSM_SnapMidPoints"
    bool arcCentres = true;     // "kxGSM_SnapArcCentres"
};

class kxSnapManager : public kxSnapService, public kxSnapSettings {
public:
    // The cursor resource of each snap kind (0 to 12).
    static int CursorForKind(int kind);

    // The manager of the process.
    static kxSnapManager& Instance();

    // --- kxSnapSettings.
    // Writes "kxSM_Version" 1 to section "kxSnapManager", reads every setting
    // with the present value as default, then the geometry options.
    void LoadSettings() override;
    bool HasGeometrySnap() const override { return true; }
    void SetGeometrySnap(bool on) override { snapGeometry = on; }
    void SetGeometrySnapKinds(bool centres, bool ends, bool midPoints, bool arcCentres) override;
    void SetConstraintSnap(bool on) override { snapConstraints = on; }
    void SetCursorText(bool on) override { displayCursorText = on; }
    // What start-up does: LoadSettings, then geometry snapping (and its four
    // options), constraint snapping and the cursor text off.
    void ApplyStartupSettings();

    // --- kxSnapService. Guides, then the grid, then geometry, then the
    // constraints; the first that snaps answers its kind. The design is the
    // view's document; without one nothing snaps.
    int Snap(kxCadImageView* view, const gePoint2& raw, gePoint2& snapped, double tolerance, int& cursor,
             const gePoint2& reference) override;
    bool SnapLengths() const override { return snapLengths; }
    bool DisplayCursorText() const override { return displayCursorText; }
    bool SnapGuideDragging() const override { return snapGuideDragging; }
    double RoundToNiceStep(double value, double stepHint) const override;

    // The design's guide manager and grid, or null.
    static kxGuideLineManager* GetGuideManager(kxDrawingDocument* document);
    static kxSnapGrid* GetSnapGrid(kxDrawingDocument* document);
    // The anticlockwise angle of to - from in degrees, in (-180, 180]; 0 for
    // a zero vector.
    static double DirectionAngle(const gePoint2& from, const gePoint2& to);
    // The direction from the reference rounded to the nearest multiple of
    // the constraint angle, when within the angle tolerance; out is the point
    // at the raw distance along it, taken only when strictly closer than the
    // tolerance to raw.
    bool AngleSnap(const gePoint2& raw, const gePoint2& reference, gePoint2& out, double tolerance) const;

    bool snapGeometry = true;          // "kxSM_SnapGeometry"
    bool snapConstraints = true;       // "kxSM_SnapConstraints"
    bool snapVertHoriz = true;         // "kxSM_SnapVertHoriz"
    bool snapAngular = true;           // "kxSM_SnapAngular"
    double constraintAngle = 15.0;     // "kxSM_ConstraintAngle", degrees
    double constraintAngleTol = 3.0;   // "kxSM_ConstraintAngleTol", degrees
    bool displayCursorText = true;     // "kxSM_DispCursorText"
    bool display0And90Angles = true;   // "kxSM_Disp0_90_Angles", kept only
    bool snapLengths = true;           // "kxSM_SnapLengths"
    bool snapGuideDragging = true;     // "kxSM_SnapGuideDragging"
    kxGeomSnapOptions geometry;
};

/*
 * Pulls a raw point to the best snapping target and loads the switches that decide which targets
 * count. Snap tries its sources in a fixed order and stops at the first hit, so a guide wins over
 * a closer grid point or object point. FindNearest supplies the geometry stage, while
 * DirectionAngle and AngleSnap supply the angular part of the constraint stage, which needs a
 * reference point. Each answer carries both a kind and the cursor that CursorForKind gives for it.
 * All settings are plain members of one shared manager, so a change applies to every view at once.
 */
#include "cad/snap_manager.h"

#include <cmath>

#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_object.h"
#include "cad/drawing_document.h"
#include "cad/guide_line.h"
#include "cad/snap_grid.h"
#include "cad/view.h"
#include "core/app_profile.h"

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr const char* kManagerSection = "kxSnapManager";
constexpr const char* kGeometrySection = "kxGeomSnap";

// |value| rounded to the nearest multiple of step (half rounds up), the sign kept.
double roundToStep(double value, double step)
{
    // The step must be positive, as fmod by zero gives NaN; RoundToNiceStep passes only positive
    // steps.
    const double magnitude = std::fabs(value);
    const double remainder = std::fmod(magnitude, step);
    double rounded = magnitude - remainder;
    if (remainder >= step * 0.5) {
        rounded += step;
    }
    return value < 0.0 ? -rounded : rounded;
}

}  // namespace

// --- kxGeomSnapOptions

void kxGeomSnapOptions::LoadSettings()
{
    WriteAppProfileInt(kGeometrySection, "kxGSM_Version", 1);
    objectCentres = GetAppProfileBool(kGeometrySection, "kxGSM_SnapObjCentres", objectCentres);
    ends = GetAppProfileBool(kGeometrySection, "kxGSM_SnapEnds", ends);
    midPoints = GetAppProfileBool(kGeometrySection, "kxGSM_SnapMidPoints", midPoints);
    arcCentres = GetAppProfileBool(kGeometrySection, "kxGSM_SnapArcCentres", arcCentres);
}

int kxGeomSnapOptions::FindNearest(const gePoint2& raw, gePoint2& out, double tolerance,
                                   kxCadLayerManager& layers) const
{
    // A separate flag marks the first hit, since a distance of 0 is a real result when raw lies
    // exactly on a snap point.
    bool found = false;
    int foundKind = 0;
    double foundDistance = 0.0;
    gePoint2 foundPoint;
    for (kxCadLayer* layer : layers.GetLayers()) {
        if (!layer->IsVisible() || !layer->IsSnapEnabled()) {
            continue;
        }
        for (kxCadObject* object : layer->GetObjects().GetObjects()) {
            if (!object->TestFlag(kxFlagHitTestable) || !object->TestFlag(kxFlagSnapTarget)) {
                continue;
            }
            // The switches go in as ends, mid points, arc centres, object centres, which is not
            // the order of SetGeometrySnapKinds. All are bool, so the compiler would not notice a
            // swap.
            const vdSnapPoint* snap = object->FindSnapPoint(raw, tolerance, ends, midPoints, arcCentres, objectCentres);
            if (snap == nullptr) {
                continue;
            }
            const gePoint2 point{snap->x, snap->y};
            // Squared lengths order the candidates just as lengths do and save the square root.
            const double distance = (point - raw).LengthSquared();
            if (!found || distance < foundDistance) {
                found = true;
                foundKind = snap->kind;
                foundDistance = distance;
                foundPoint = point;
            }
        }
    }
    if (!found) {
        return kxSnapNone;
    }
    // Translates the object's kind into the manager's. A kind without a case answers kxSnapNone
    // and leaves out untouched.
    switch (foundKind) {
    case vdSnapNode:
        out = foundPoint;
        return kxSnapNode;
    case vdSnapMidPoint:
        out = foundPoint;
        return kxSnapMidPoint;
    case vdSnapArcCentre:
        out = foundPoint;
        return kxSnapArcCentre;
    case vdSnapCentroid:
        out = foundPoint;
        return kxSnapCentroid;
    default:
        return kxSnapNone;
    }
}

// --- kxSnapManager

int kxSnapManager::CursorForKind(int kind)
{
    // Indexed by the numeric kind, so the entries must keep the order of the kinds: kind 3 gives
    // 476, and kinds 8 and 9 share 471. A number outside the table gets the first entry.
    static constexpr int kCursors[] = {475, 465, 466, 476, 467, 468, 469, 470, 471, 471, 472, 473, 474};
    if (kind < 0 || kind >= static_cast<int>(std::size(kCursors))) {
        return kCursors[0];
    }
    return kCursors[kind];
}

kxSnapManager& kxSnapManager::Instance()
{
    static kxSnapManager manager;
    return manager;
}

void kxSnapManager::LoadSettings()
{
    WriteAppProfileInt(kManagerSection, "kxSM_Version", 1);
    snapGeometry = GetAppProfileBool(kManagerSection, "kxSM_SnapGeometry", snapGeometry);
    snapConstraints = GetAppProfileBool(kManagerSection, "kxSM_SnapConstraints", snapConstraints);
    snapVertHoriz = GetAppProfileBool(kManagerSection, "kxSM_SnapVertHoriz", snapVertHoriz);
    snapAngular = GetAppProfileBool(kManagerSection, "kxSM_SnapAngular", snapAngular);
    constraintAngle = GetAppProfileDouble(kManagerSection, "kxSM_ConstraintAngle", constraintAngle);
    constraintAngleTol = GetAppProfileDouble(kManagerSection, "kxSM_ConstraintAngleTol", constraintAngleTol);
    displayCursorText = GetAppProfileBool(kManagerSection, "kxSM_DispCursorText", displayCursorText);
    display0And90Angles = GetAppProfileBool(kManagerSection, "kxSM_Disp0_90_Angles", display0And90Angles);
    snapLengths = GetAppProfileBool(kManagerSection, "kxSM_SnapLengths", snapLengths);
    snapGuideDragging = GetAppProfileBool(kManagerSection, "kxSM_SnapGuideDragging", snapGuideDragging);
    geometry.LoadSettings();
}

void kxSnapManager::SetGeometrySnapKinds(bool centres, bool ends, bool midPoints, bool arcCentres)
{
    geometry.objectCentres = centres;
    geometry.ends = ends;
    geometry.midPoints = midPoints;
    geometry.arcCentres = arcCentres;
}

void kxSnapManager::ApplyStartupSettings()
{
    // Loading comes first because the calls below override what it read; in the reverse order the
    // profile could switch the snaps on again. The vertical/horizontal and angular switches keep
    // their loaded values and take effect once constraint snapping is turned on.
    LoadSettings();
    SetGeometrySnap(false);
    SetGeometrySnapKinds(false, false, false, false);
    SetConstraintSnap(false);
    SetCursorText(false);
}

kxGuideLineManager* kxSnapManager::GetGuideManager(kxDrawingDocument* document)
{
    return document != nullptr ? document->GetGuideManager() : nullptr;
}

kxSnapGrid* kxSnapManager::GetSnapGrid(kxDrawingDocument* document)
{
    return document != nullptr ? document->GetSnapGrid() : nullptr;
}

int kxSnapManager::Snap(kxCadImageView* view, const gePoint2& raw, gePoint2& snapped, double tolerance, int& cursor,
                        const gePoint2& reference)
{
    // Set before any early return, so the caller gets a usable point and cursor even without a
    // view or document.
    snapped = raw;
    cursor = CursorForKind(kxSnapNone);
    kxDrawingDocument* document = view != nullptr ? view->GetDocument() : nullptr;
    if (document == nullptr) {
        return kxSnapNone;
    }
    const auto answer = [&](int kind) {
        cursor = CursorForKind(kind);
        return kind;
    };
    if (const kxGuideLineManager* guides = GetGuideManager(document); guides != nullptr && guides->IsVisible()) {
        // The guides write to a local, so snapped changes only when they report a kind.
        gePoint2 out = raw;
        if (const int kind = guides->Snap(raw, tolerance, out); kind != 0) {
            snapped = out;
            return answer(kind);
        }
    }
    if (const kxSnapGrid* grid = GetSnapGrid(document); grid != nullptr && grid->IsSnapping()) {
        if (grid->SnapPoint(raw, tolerance, snapped)) {
            return answer(kxSnapGridPoint);
        }
    }
    if (snapGeometry) {
        if (const int kind = geometry.FindNearest(raw, snapped, tolerance, document->GetLayerManager());
            kind != kxSnapNone) {
            return answer(kind);
        }
    }
    // Alignment and angle are measured from the reference, so without one this stage is skipped.
    if (snapConstraints && (snapVertHoriz || snapAngular) && !reference.IsUnset()) {
        // Compares the distance across the line, not an angle. With reference (10, 10), raw (40,
        // 10.3) and tolerance 0.5, the result is (40, 10). When both axes are within tolerance,
        // the horizontal alignment wins because it is tested first.
        if (snapVertHoriz && std::fabs(reference.y - raw.y) < tolerance) {
            snapped = {raw.x, reference.y};
            return answer(kxSnapHorizontalAlignment);
        }
        if (snapVertHoriz && std::fabs(reference.x - raw.x) < tolerance) {
            snapped = {reference.x, raw.y};
            return answer(kxSnapVerticalAlignment);
        }
        if (snapAngular && constraintAngle > 0.0 && AngleSnap(raw, reference, snapped, tolerance)) {
            return answer(kxSnapAngleStep);
        }
    }
    snapped = raw;
    return answer(kxSnapNone);
}

double kxSnapManager::RoundToNiceStep(double value, double hint) const
{
    double step = 0.00001;
    // The bounds are strict, so a hint of exactly 50 falls to step 25. A hint of 30 also gives 25,
    // and a value of 47 then leaves remainder 22 and becomes 50. Hints of 0.0001 or less, negative
    // ones included, keep the finest step.
    if (hint > 50) {
        step = 100;
    } else if (hint > 20) {
        step = 25;
    } else if (hint > 10) {
        step = 20;
    } else if (hint > 1) {
        step = 10;
    } else if (hint > 0.1) {
        step = 1;
    } else if (hint > 0.05) {
        step = 0.5;
    } else if (hint > 0.01) {
        step = 0.1;
    } else if (hint > 0.001) {
        step = 0.01;
    } else if (hint > 0.0001) {
        step = 0.001;
    }
    return roundToStep(value, step);
}

double kxSnapManager::DirectionAngle(const gePoint2& from, const gePoint2& to)
{
    const gePoint2 d = to - from;
    if (d.x == 0.0 && d.y == 0.0) {
        return 0.0;
    }
    const double angle = std::atan2(d.y, d.x) / kDegreesToRadians;
    // atan2 can return -180 for a leftward vector whose y is negative zero; adding 360 keeps the
    // result inside the half-open range.
    return angle <= -180.0 ? angle + 360.0 : angle;
}

bool kxSnapManager::AngleSnap(const gePoint2& raw, const gePoint2& reference, gePoint2& out, double tolerance) const
{
    if (!(constraintAngle > 0.0) || !(tolerance > 0.0)) {
        return false;
    }
    double angle = DirectionAngle(reference, raw);
    // Moved to 0 to 360 so that truncation below works on a non-negative angle.
    if (angle < 0.0) {
        angle += 360.0;
    }
    double steps = std::trunc(angle / constraintAngle);
    // With a constraint angle of 15, a direction of 43 degrees gives 2 whole steps and 13 left
    // over, so it goes to 3 steps, or 45. 359 degrees goes to 360, which needs no wrapping because
    // cosine and sine repeat there.
    if (angle - steps * constraintAngle >= constraintAngle * 0.5) {
        steps += 1.0;
    }
    const double snappedAngle = steps * constraintAngle;
    // With the angle tolerance at 3, a direction of 43 passes for 45, but 41 is 4 degrees off and
    // is refused.
    if (std::fabs(snappedAngle - angle) > constraintAngleTol) {
        return false;
    }
    const double length = (raw - reference).Length();
    const double radians = snappedAngle * kDegreesToRadians;
    const gePoint2 candidate = reference + gePoint2{std::cos(radians), std::sin(radians)} * length;
    // The angle test alone is not enough, because the shift grows with length: 2 degrees at a
    // length of 100 moves the point by about 3.5 units.
    if (!candidate.IsWithin(raw, tolerance)) {
        return false;
    }
    out = candidate;
    return true;
}

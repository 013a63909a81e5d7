// The writers behind "Selected Vectors to EPS", "to AI" and "to DXF": the
// selection's contours as they would be machined, written for other
// programs.

#include <memory>

#include "app/brantol_cad_doc.h"
#include "cad/cad_engine.h"
#include "core/arc_span.h"
#include "core/contour.h"
#include "core/contour_group.h"

namespace {

// DXF export flattens Beziers within 5 x the default contour tolerance.
constexpr double kDxfToleranceMm = 0.005;
// Used for a job in inches: 0.0002 inch is 0.00508 mm, so both units flatten curves about equally
// finely.
constexpr double kDxfToleranceInch = 0.0002;

}  // namespace

// False for an empty path or a selection without contours, before the writer is called; otherwise
// the writer's own result.
bool BrantolCadDoc::ExportSelectionToEpsFile(const std::string& path)
{
    if (path.empty())
        return false;
    std::unique_ptr<vdContourGroup> group = MakeSelectionContourGroup();
    if (!group || group->IsEmpty())
        return false;
    return group->ExportEps(path, isMetric());
}

bool BrantolCadDoc::ExportSelectionToAiFile(const std::string& path)
{
    if (path.empty())
        return false;
    std::unique_ptr<vdContourGroup> group = MakeSelectionContourGroup();
    if (!group || group->IsEmpty())
        return false;
    return group->ExportAi(path, isMetric());
}

// Writes one polyline for each contour that is not empty. A tolerance of zero or less picks the
// default for the job's unit. Once the engine's drawing exists, every return must delete it first.
bool BrantolCadDoc::WriteDxfFile(const std::string& path, double tolerance, kxCadEngine& engine)
{
    if (path.empty())
        return false;
    if (tolerance <= 0.0)
        tolerance = isMetric() ? kDxfToleranceMm : kDxfToleranceInch;
    std::unique_ptr<vdContourGroup> group = MakeSelectionContourGroup();
    if (!group || group->IsEmpty())
        return false;
    // Beziers have to go first: the vertices below can describe just straight lines and, through
    // the bulge, arcs.
    group->ConvertBeziersToLines(tolerance, true);
    const veCadHandle drawing = engine.CadCreate();
    if (drawing == 0)
        return false;
    engine.CadSetDxfVersion(kxCadEngine::kDxfVersionR2000);
    engine.CadFileNew(drawing, 0);
    for (vdContour* contour : group->GetContours()) {
        if (contour->IsEmpty())
            continue;
        engine.CadClearVertices();
        // Each span adds its start point, carrying the bulge of the stretch that begins there. The
        // contour's end point follows after the loop with a bulge of 0, so four spans make five
        // vertices.
        vdSpanPosition position = contour->GetHeadPosition();
        while (position) {
            const vdSpan* span = contour->GetNextSpan(position);
            double bulge = 0.0;
            if (span->IsArcKind())
                if (const auto* arc = dynamic_cast<const vdArcSpan*>(span))
                    bulge = arc->bulge;
            engine.CadAddVertex2(span->start.x, span->start.y, 0.0, bulge, 0, 0);
        }
        const gePoint3 end = contour->GetEndPoint();
        engine.CadAddVertex2(end.x, end.y, 0.0, 0.0, 0, 0);
        if (engine.CadAddPolyline(drawing, 0, 0) == 0) {
            engine.CadDelete(drawing);
            return false;
        }
    }
    const bool saved = engine.CadFileSaveAs(drawing, 0, path) != 0;
    engine.CadDelete(drawing);
    return saved;
}

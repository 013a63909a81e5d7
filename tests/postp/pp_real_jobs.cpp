/*
 * Builds ready-made jobs in code: a profile with tabs and arc leads, a pocket of rings, peck
 * drilling, and the three together. Each shape is written in millimetres through a builder that
 * remembers the current point, so the meaning of a call depends on the calls before it. The unit
 * is settled at the end, when the toolpath is copied out. Arcs carry their straight moves with
 * them, so a job can be run with or without arc support.
 */
#include "pp_real_jobs.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

// Builds a toolpath in millimetres and scales it to inches when asked.
class ToolpathBuilder {
public:
    ToolpathBuilder(const std::string& name, int toolNumber, double feed, double plunge, int spindle)
    {
        m_toolpath.name = name;
        m_toolpath.tool.name = "Tool " + std::to_string(toolNumber);
        m_toolpath.tool.toolNumber = toolNumber;
        m_toolpath.tool.feedRate = feed;
        m_toolpath.tool.plungeRate = plunge;
        m_toolpath.tool.rateUnits = mcRateMmPerMinute;
        m_toolpath.tool.spindleSpeed = spindle;
        m_toolpath.pos.homeZ = 20.0f;
        m_toolpath.pos.safeZGap = 5.0;
        m_toolpath.material = {0, 0, -12, 120, 90, 0};
    }

    void move(int kind, double x, double y, double z)
    {
        JobMove m;
        m.move.kind = kind;
        m.move.x = x;
        m.move.y = y;
        m.move.z = z;
        m_toolpath.moves.push_back(m);
        // The end point is remembered because plunge, retract and arc start from it; without the
        // update they would land in the wrong place.
        m_x = x;
        m_y = y;
        m_z = z;
    }
    void rapid(double x, double y, double z) { move(mcMoveRapid, x, y, z); }
    void feed(double x, double y, double z) { move(mcMoveFeed, x, y, z); }
    void plunge(double z) { move(mcMovePlunge, m_x, m_y, z); }
    void retract(double z) { move(mcMoveRetract, m_x, m_y, z); }

    // An arc from the current point about a centre through a signed sweep
    // (positive anticlockwise), with the straight moves that stand for it.
    void arc(double centreX, double centreY, double sweep)
    {
        // Radius and start angle come from the current point, so the arc begins where the last
        // move ended and no mismatched radius can be passed in.
        const double radius = std::hypot(m_x - centreX, m_y - centreY);
        const double start = std::atan2(m_y - centreY, m_x - centreX);
        JobMove m;
        m.move.kind = sweep > 0 ? mcMoveArcAnticlockwise : mcMoveArcClockwise;
        m.move.arcStartX = m_x;
        m.move.arcStartY = m_y;
        m.move.arcCentreX = centreX;
        m.move.arcCentreY = centreY;
        // Half the sweep gives a point on the arc itself, whichever way it turns.
        m.move.arcMidX = centreX + radius * std::cos(start + sweep / 2);
        m.move.arcMidY = centreY + radius * std::sin(start + sweep / 2);
        m.move.arcRadius = radius;
        // The sign is kept: a sweep of -pi/2 is stored as -90 degrees, in line with the clockwise
        // kind.
        m.move.arcAngle = sweep * 180.0 / kPi;
        m.move.x = centreX + radius * std::cos(start + sweep);
        m.move.y = centreY + radius * std::sin(start + sweep);
        m.move.z = m_z;
        // Steps are at most pi/16, or 11.25 degrees, so a quarter turn gives 8 segments. A tiny
        // sweep still gets 2.
        const int segments = std::max(2, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 16))));
        for (int i = 1; i <= segments; ++i) {
            mcToolpathOutputMove straight;
            straight.kind = mcMoveFeed;
            const double angle = start + sweep * i / segments;
            // The last point is copied from the arc's end, so both forms finish on identical
            // coordinates.
            straight.x = i == segments ? m.move.x : centreX + radius * std::cos(angle);
            straight.y = i == segments ? m.move.y : centreY + radius * std::sin(angle);
            straight.z = m_z;
            m.straightMoves.push_back(straight);
        }
        m_toolpath.moves.push_back(m);
        m_x = m.move.x;
        m_y = m.move.y;
    }

    // Scales every length into inches and gives the rates in inches per minute.
    JobToolpath finish(bool mm)
    {
        if (mm)
            return m_toolpath;
        // Scaling a copy leaves the builder in millimetres, so a second call would not scale
        // twice.
        JobToolpath t = m_toolpath;
        const double s = 1.0 / 25.4;
        t.unitsMm = false;
        t.pos.unitsMm = false;
        t.tool.unitsMm = false;
        t.tool.rateUnits = mcRateInchesPerMinute;
        // 1200 mm/min becomes about 47.24 inches per minute.
        t.tool.feedRate *= s;
        t.tool.plungeRate *= s;
        t.pos.homeZ = static_cast<float>(t.pos.homeZ * s);
        t.pos.safeZGap *= s;
        t.material = {t.material.minX * s, t.material.minY * s, t.material.minZ * s,
                      t.material.maxX * s, t.material.maxY * s, t.material.maxZ * s};
        // arcAngle is left out because an angle does not change with the unit.
        auto scale = [s](mcToolpathOutputMove& m) {
            for (double* v : {&m.x, &m.y, &m.z, &m.arcStartX, &m.arcStartY, &m.arcMidX, &m.arcMidY, &m.arcCentreX,
                              &m.arcCentreY, &m.arcRadius})
                *v *= s;
        };
        for (JobMove& m : t.moves) {
            scale(m.move);
            // The straight moves need the same scaling, or a run without arcs would mix units.
            for (auto& straight : m.straightMoves)
                scale(straight);
        }
        return t;
    }

private:
    JobToolpath m_toolpath;
    double m_x = 0.0, m_y = 0.0, m_z = 0.0;
};

JobToolpath profileToolpath(bool mm)
{
    // A 70 x 40 rectangle with 8 mm corner radii, cut outside with a 6 mm
    // tool: the tool centre runs 3 mm out, along x 17..93, y 17..63 with
    // corner radii of 11. Two passes; the second leaves two holding tabs
    // 2 mm high. Arc leads in and out below the bottom edge.
    ToolpathBuilder b("Profile 1", 1, 1200, 400, 18000);
    const double safe = 5.0, r = 11.0;
    b.rapid(0, 0, safe);
    for (double depth : {-3.0, -6.0}) {
        // The limit of -5 lies between the two depths, so the pass at -6 gets tabs, with their
        // tops at -4.
        const bool tabs = depth < -5.0;
        const double tabZ = depth + 2.0;
        // The first pass ends above (45, 12), so this returns to the start of the lead-in at safe
        // height.
        b.rapid(35, 12, safe);
        b.plunge(depth);
        b.arc(40, 12, -kPi / 2);  // lead in to (40, 17), tangent to the bottom edge
        if (tabs) {
            b.feed(55, 17, depth);
            // Climbs 2 mm over 1 mm of travel, stays at -4 from x 56 to 64, then drops back by x
            // 65.
            b.feed(56, 17, tabZ);
            b.feed(64, 17, tabZ);
            b.feed(65, 17, depth);
        }
        b.feed(93 - r, 17, depth);
        // From (82, 17) about (82, 28) to (93, 28). The contour runs anticlockwise, so its corners
        // have positive sweeps while the leads turn clockwise.
        b.arc(93 - r, 17 + r, kPi / 2);
        b.feed(93, 63 - r, depth);
        b.arc(93 - r, 63 - r, kPi / 2);
        if (tabs) {
            b.feed(60, 63, depth);
            // The top edge is cut towards smaller x, so this tab runs from 59 down to 51.
            b.feed(59, 63, tabZ);
            b.feed(51, 63, tabZ);
            b.feed(50, 63, depth);
        }
        b.feed(17 + r, 63, depth);
        b.arc(17 + r, 63 - r, kPi / 2);
        b.feed(17, 17 + r, depth);
        b.arc(17 + r, 17 + r, kPi / 2);
        // Closes the contour at (40, 17), where the lead-in met it, before leading out.
        b.feed(40, 17, depth);
        b.arc(40, 12, -kPi / 2);  // lead out to (45, 12)
        b.retract(safe);
    }
    b.rapid(0, 0, 20);
    return b.finish(mm);
}

JobToolpath pocketToolpath(bool mm)
{
    // Offset rings around (60, 45), 2.5 mm apart, at two depths.
    ToolpathBuilder b("Pocket 2", 2, 1500, 300, 16000);
    const double safe = 5.0, cx = 60.0, cy = 45.0;
    b.rapid(cx, cy, safe);
    for (double depth : {-2.0, -4.0}) {
        b.rapid(cx, cy, safe);
        b.plunge(depth);
        for (int ring = 0; ring < 5; ++ring) {
            // Half sizes grow from 5 by 2 to 15 by 12, so the last ring spans x 45 to 75 and y 33
            // to 57.
            const double hx = 5.0 + 2.5 * ring, hy = 2.0 + 2.5 * ring;
            // Steps outward at depth, from the centre or from the previous ring's lower left
            // corner.
            b.feed(cx - hx, cy - hy, depth);
            b.feed(cx + hx, cy - hy, depth);
            b.feed(cx + hx, cy + hy, depth);
            b.feed(cx - hx, cy + hy, depth);
            b.feed(cx - hx, cy - hy, depth);
        }
        b.retract(safe);
    }
    return b.finish(mm);
}

JobToolpath drillingToolpath(bool mm)
{
    // Four holes 9 mm deep in three pecks, clearing to 0.5 mm above the top between pecks.
    ToolpathBuilder b("Drill 3", 3, 800, 250, 12000);
    const double safe = 5.0;
    b.rapid(0, 0, safe);
    const double holes[][2] = {{10, 10}, {110, 10}, {110, 80}, {10, 80}};
    for (const auto& hole : holes) {
        b.rapid(hole[0], hole[1], safe);
        for (double depth : {-3.0, -6.0, -9.0}) {
            b.plunge(depth);
            // After -3 and -6 the tool lifts to 0.5; after -9 it lifts to 5, so the rapid to the
            // next hole travels at safe height.
            b.retract(depth > -9.0 ? 0.5 : safe);
        }
    }
    return b.finish(mm);
}

}  // namespace

Job profileWithTabsAndLeads(bool mm)
{
    return Job{{profileToolpath(mm)}};
}

Job offsetPocket(bool mm)
{
    return Job{{pocketToolpath(mm)}};
}

Job peckDrilling(bool mm)
{
    return Job{{drillingToolpath(mm)}};
}

Job allThreeInOneFile(bool mm)
{
    // The three get the same flag, so the whole job is in one unit.
    return Job{{profileToolpath(mm), pocketToolpath(mm), drillingToolpath(mm)}};
}

#pragma once
// The one seam between the core's path-data blocks and the CAD engine that
// reads and writes drawings: the entity queries the block builders make and
// the engine's point functions that rotate, scale and mirror. The block
// builders are handed the engine that holds the entities (an importer's
// own); the transforms reach the drawing layer's engine through
// Services<veCadEngineAccess> and report failure with nothing installed.
// Tests hand over or install fakes.

#include <cstdint>

// An engine handle: 32 bits, 0 means none.
using veCadHandle = uint32_t;

class veCadEngineAccess {
public:
    // Entity types and arc kinds the builders tell apart.
    static constexpr int kEntityPolyline = 3;
    static constexpr int kEntityArc = 4;
    static constexpr int kEntityCustom = 77;
    static constexpr int kArcCircle = 1;
    static constexpr int kArcArc = 2;
    static constexpr int kArcPath = 3;

    virtual ~veCadEngineAccess() = default;

    // Polylines: non-zero when fitted (a spline fit the blocks cannot hold).
    virtual int PlineGetFit(veCadHandle entity) = 0;
    virtual int PlineGetNumVers(veCadHandle entity) = 0;
    virtual int PlineGetClosed(veCadHandle entity) = 0;
    virtual void PlineGetVer(veCadHandle entity, int index, double& x, double& y, double& z) = 0;
    // The bulge on vertex index (towards the next vertex).
    virtual double PlineGetPrm(veCadHandle entity, int index) = 0;

    // Circles and arcs: kArcCircle, kArcArc or kArcPath.
    virtual int ArcGetType(veCadHandle entity) = 0;
    virtual void ArcGetCenter(veCadHandle entity, double& x, double& y, double& z) = 0;
    virtual double ArcGetRadius(veCadHandle entity) = 0;
    virtual void ArcGetStartPt(veCadHandle entity, double& x, double& y, double& z) = 0;
    virtual void ArcGetMidPt(veCadHandle entity, double& x, double& y, double& z) = 0;
    virtual void ArcGetEndPt(veCadHandle entity, double& x, double& y, double& z) = 0;

    // Vertex paths of any entity; vertex indexes run across all paths.
    virtual int EntityGetNumPaths(veCadHandle entity) = 0;
    virtual int EntityGetPathSize(veCadHandle entity, int path) = 0;
    virtual void EntityGetVer(veCadHandle entity, int vertexIndex, double& x, double& y) = 0;

    // The engine's point functions (vuRotatePoint, vuScalePoint,
    // vuMirrorPoint): x and y are transformed in place, z is the path's height.
    virtual void RotatePoint(double& x, double& y, double z, double centreX, double centreY, double centreZ,
                             double angle, int flag) = 0;
    virtual void ScalePoint(double& x, double& y, double z, double baseX, double baseY, double baseZ,
                            double factorX, double factorY, double factorZ) = 0;
    virtual void MirrorPoint(double& x, double& y, double z, double value1, double value2, int flag) = 0;
};

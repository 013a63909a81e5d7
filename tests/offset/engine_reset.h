#pragma once
// The Voronoi engine freed to its starting state, with no progress hook, so
// that each offset or diagram test starts and ends from nothing left over.

#include "offset/voronoi_engine.h"

inline void freeWholeEngine()
{
    vdFreeSites();
    vdFreeDiagram();
    vdFreeEdgeData();
    vdFreeWorkLists();
    vdGridFree();
    vdNearTreeFree();
    vdFreePointUses();
    vdResetInput();
    vdResetRestarts();
    vdInjectAllocationFailure(-1);
    vdEngine.progressHook = nullptr;
    vdEngine.progressUser = nullptr;
}

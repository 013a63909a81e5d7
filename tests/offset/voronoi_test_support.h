#pragma once
// Shared set-up of the Voronoi engine tests: every test starts from a freed
// engine and leaves it freed.

#include <gtest/gtest.h>

#include "offset/voronoi_engine.h"

inline void freeWholeEngine()
{
    vdFreeSites();
    vdFreeDiagram();
    vdFreeEdgeData();
    vdFreeWorkLists();
    vdResetInput();
    vdInjectAllocationFailure(-1);
}

class VoronoiTest : public testing::Test {
protected:
    void SetUp() override
    {
        freeWholeEngine();
        vdSetFarBound();
    }
    void TearDown() override { freeWholeEngine(); }
};

#pragma once
// The per-tool cache of the material simulation: the grid being cut with its
// stamp spacing, the monitor told about changed regions, and the tool's three
// wire outlines that the 3D view draws while a simulation runs.

#include <array>
#include <cstdint>
#include <vector>

#include "core/point3.h"
#include "core/units.h"

class rlfRelief;
class mcCutMonitor;

struct mcToolCache {
    // The grid being cut, or null outside a simulation (not owned).
    rlfRelief* grid = nullptr;
    // The grid's mean cell size.
    float cellSize = 0;
    // Spacing of the stamps along a stepped cut; equal to cellSize.
    float step = 0;
    // Squared horizontal length above which a level move is cut as one swept
    // band: (5 x step) squared.
    float longMove = 0;
    // Told about every changed region, or null (not owned).
    mcCutMonitor* monitor = nullptr;
    // Counts requests for an outline; cycles the three rotations.
    int32_t outlineCounter = 0;
    // The wire outlines at three start angles, and the units each is held in.
    std::array<std::vector<gePoint3>, 3> outlines;
    std::array<utUnits, 3> outlineUnits = {utUnits::Millimetres, utUnits::Millimetres, utUnits::Millimetres};

    // Cells the cutting has examined since BeginSimulation: the clipped square
    // window of every stamp and the row stretches of every band. Counted once
    // per stamp or band row, never per cell; benchmarks report it.
    uint64_t cellVisits = 0;
};

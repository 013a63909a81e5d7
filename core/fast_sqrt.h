#pragma once
// The table square root of the inner loops (tool shapes, toolpaths, drawing):
// 65536 entries give about 15 bits of input precision. Exact for 0, 1, 4,
// 0.25 and every other power of four; negative inputs are not meaningful.

// Fills the table; runs once at start-up, and again harmlessly when called.
void utBuildSqrtTables();

float utFastSqrt(float value);

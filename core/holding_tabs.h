#pragma once
// Holding tabs laid on a contour: the member operations are declared with
// vdContour (AddTab, TabSpanRange, ConvertSpanToTab, ShapeTabs, ShapeTabRun,
// AddTabWalls, SplitTabAtMiddle); this is the ramp profile they share.

// The height share of a ramped tab at the position f along its run (0 to 1):
// rises linearly from 0 at the start to 1 at the middle and falls back to 0
// at the end; 0 outside [0, 1].
double vdTabRampFraction(double f);

#pragma once
// Jobs shaped like the ones the toolpaths make: a profile with two passes,
// holding tabs and arc leads, an offset pocket, and peck drilling, each in
// millimetres or (the same shapes scaled) in inches.

#include "pp_job.h"

Job profileWithTabsAndLeads(bool mm);
Job offsetPocket(bool mm);
Job peckDrilling(bool mm);
// The three as three toolpaths of one file, each with its own tool.
Job allThreeInOneFile(bool mm);

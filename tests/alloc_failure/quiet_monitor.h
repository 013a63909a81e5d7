#pragma once
// A cut monitor that shows nothing, for cuts watched only for their failures.

#include "core/point3.h"
#include "machining/cut_monitor.h"

struct QuietMonitor : mcCutMonitor {
    void ToolAt(const gePoint3&, double) override {}
    void SegmentCut(const gePoint3&, const gePoint3&, double) override {}
    void UpdateDisplay() override {}
};

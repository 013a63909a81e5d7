/*
 * Tests whether a build has its required inputs, measures depth from the job block's top, and owns
 * the progress object behind the busy bar.
 */
#include "machining/toolpath_build.h"

#include "core/contour_group.h"
#include "machining/job_material.h"
#include "machining/material_block.h"
#include "offset/geometry_progress.h"

bool mcToolpathBuildInput::HasWork() const
{
    return contours != nullptr && contours->GetCount() > 0 && selection != nullptr && tool != nullptr &&
           posData != nullptr;
}

double mcDepthBelowTop(double lowestZ)
{
    return mcJobMaterialBlock().GetSurfaceZ() - lowestZ;
}

mcGeometryBusyBar::mcGeometryBusyBar(const std::string& caption) : m_progress(std::make_unique<vdProgress>(caption)) {}

// Defaulted here because unique_ptr needs the complete vdProgress to delete it, and the header
// only forward-declares that type.
mcGeometryBusyBar::~mcGeometryBusyBar() = default;

utProgressBar* mcGeometryBusyBar::Bar()
{
    return m_progress.get();
}

void mcGeometryBusyBar::End()
{
    m_progress->EndProgress();
}

/*
 * Fills the shared ClassRegistry with the run-time class objects of the machining types. One call
 * does the whole job: the offset library adds its classes through its own function, then the
 * machining classes go in one by one, tool types first and toolpath types last.
 */
#include "machining/register_classes.h"

#include "machining/contour_group_toolpath.h"
#include "machining/drilling_toolpath.h"
#include "machining/composite_toolpath.h"
#include "machining/drovia_toolpath.h"
#include "machining/machines.h"
#include "machining/profile_toolpath.h"
#include "machining/material_block.h"
#include "machining/tool.h"
#include "machining/tool_shapes.h"
#include "offset/register_classes.h"
#include "machining/tool_data.h"
#include "machining/toolpath.h"
#include "machining/toolpath_depths.h"
#include "machining/toolpath_pos_data.h"
#include "platform/persistent.h"

// Works by side effect alone and returns nothing. A persistent machining class added later needs
// its own line in this list and its header included above, since the macro takes the class by
// name.
void registerMachiningClasses()
{
    // The lower library goes first, so its classes are already registered when the machining ones
    // follow.
    registerOffsetClasses();
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcToolData));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcTool));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcBallNoseTool));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcEndMillTool));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcRadiusedEndMillTool));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcVBitTool));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcEngravingTool));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcRadiusedEngravingTool));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcDrillTool));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcFormTool));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcDiamondDragTool));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcMaterialBlock));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcToolpathPosData));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcMachineProperties));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcToolpath));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcCompositeToolpath));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcDroviaToolpath));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcToolpathDepths));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcDrillingToolpath));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcContourGroupToolpath));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcProfileToolpathData));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcProfileToolpath));
}

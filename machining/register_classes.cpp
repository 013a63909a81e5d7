#include "machining/register_classes.h"

#include "machining/material_block.h"
#include "machining/tool_data.h"
#include "machining/toolpath_pos_data.h"
#include "platform/persistent.h"

void registerMachiningClasses()
{
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcToolData));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcMaterialBlock));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(mcToolpathPosData));
}

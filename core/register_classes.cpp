#include "core/register_classes.h"

#include "core/parameter_list.h"
#include "platform/persistent.h"

void registerCoreClasses()
{
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(utParameter));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(utParameterList));
}

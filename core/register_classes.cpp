#include "core/register_classes.h"

#include "platform/persistent.h"

void registerCoreClasses()
{
}

/*
 * Registers the core classes first, then vrRasterSpan, in the one ClassRegistry.
 */
#include "offset/register_classes.h"

#include "core/register_classes.h"
#include "offset/raster_span.h"
#include "platform/persistent.h"

void registerOffsetClasses()
{
    registerCoreClasses();
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(vrRasterSpan));
}

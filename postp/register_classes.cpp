/*
 * Passes class registration straight on to the machining library below.
 */
#include "postp/register_classes.h"

#include "machining/register_classes.h"

void registerPostpClasses()
{
    registerMachiningClasses();
}

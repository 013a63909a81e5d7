#include <cstdio>

#include "core/register_classes.h"
#include "machining/register_classes.h"
#include "offset/register_classes.h"
#include "platform/persistent.h"
#include "text/register_classes.h"

int main()
{
    registerPlatformClasses();
    registerCoreClasses();
    registerOffsetClasses();
    registerMachiningClasses();
    registerTextClasses();
    std::puts("Brantol Halix: the engine libraries are built; the program has no window yet.");
    return 0;
}

#include <cstdio>

#include "platform/persistent.h"

int main()
{
    registerPlatformClasses();
    std::puts("Brantol Halix: the engine libraries are built; the program has no window yet.");
    return 0;
}

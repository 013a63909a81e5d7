/*
 * Builds the one process-wide guard on the first call.
 */
#include "platform/busy_guard.h"

BusyGuard& BusyGuard::instance()
{
    static BusyGuard guard;
    return guard;
}

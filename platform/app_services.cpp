/*
 * Looks up the installed services on every call and lends one static default otherwise.
 */
#include "platform/app_services.h"

#include "platform/services.h"

ApplicationServices& appServices()
{
    if (ApplicationServices* service = Services<ApplicationServices>::get()) {
        return *service;
    }
    static BasicApplicationServices fallback;
    return fallback;
}

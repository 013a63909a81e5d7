/*
 * Looks up the job's material block through the service registry, with a static block to fall back
 * on, and swaps a job's services into that registry for a scope.
 */
#include "machining/job_material.h"

#include "platform/services.h"

mcMaterialBlock& mcJobMaterialBlock()
{
    if (mcJobMaterialService* service = Services<mcJobMaterialService>::get())
        return service->JobMaterialBlock();
    static mcMaterialBlock headless;
    // Reset on every call, so changes made through an earlier reference are lost.
    headless = mcMaterialBlock();
    headless.SetUnits(appIsMetric(), false);
    return headless;
}

mcJobApplicationServices::mcJobApplicationServices()
{
    m_jobMaterial.SetUnits(true, false);
}

mcScopedJobServices::mcScopedJobServices()
    : m_previousApplication(Services<ApplicationServices>::get()),
      m_previousMaterial(Services<mcJobMaterialService>::get())
{
    Services<ApplicationServices>::install(&m_services);
    Services<mcJobMaterialService>::install(&m_services);
}

mcScopedJobServices::~mcScopedJobServices()
{
    // Nested scopes have to end in reverse order for the right services to return.
    Services<ApplicationServices>::install(m_previousApplication);
    Services<mcJobMaterialService>::install(m_previousMaterial);
}

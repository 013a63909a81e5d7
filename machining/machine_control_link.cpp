/*
 * Attaches to a running controller program on construction and forwards two calls to it, which do
 * nothing while detached.
 */
#include "machining/machine_control_link.h"

#include "platform/message_service.h"
#include "platform/services.h"
#include "platform/string_table.h"

mcMachineControlLink::mcMachineControlLink()
{
    mcAutomationHost* host = Services<mcAutomationHost>::get();
    // A missing host is reported like a program that is not installed.
    if (host == nullptr || !host->IsRegistered(mcMachineControllerProgramId)) {
        showPlainMessage(appString(IDS_MACH_NOT_INSTALLED));
        return;
    }
    m_dispatch = host->GetActiveObject(mcMachineControllerProgramId);
    if (!m_dispatch) {
        showPlainMessage(appString(IDS_MACH_ATTACH_FAILED));
        return;
    }
    // Set only once an interface is held, so the methods below can test this flag alone before
    // using m_dispatch.
    m_attached = true;
}

mcMachineControlLink::~mcMachineControlLink() = default;

void mcMachineControlLink::PrepareLoad()
{
    if (m_attached)
        m_dispatch->Invoke(mcDispatchPrepareLoad, {});
}

bool mcMachineControlLink::LoadFile(const std::string& path)
{
    if (m_attached)
        m_dispatch->Invoke(mcDispatchLoadFile, {path});
    return false;
}

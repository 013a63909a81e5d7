#include "machining/machine_control_link.h"

#include "platform/message_service.h"
#include "platform/services.h"

mcMachineControlLink::mcMachineControlLink()
{
    mcAutomationHost* host = Services<mcAutomationHost>::get();
    if (host == nullptr || !host->IsRegistered(mcMachineControllerProgramId)) {
        showPlainMessage("failed to find data on installed version of Mach");
        return;
    }
    m_dispatch = host->GetActiveObject(mcMachineControllerProgramId);
    if (!m_dispatch) {
        showPlainMessage("Failed to attach to Mach");
        return;
    }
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

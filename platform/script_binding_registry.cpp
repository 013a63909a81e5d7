#include "platform/script_binding_registry.h"

namespace {

std::vector<ScriptBinding>& registrations()
{
    static std::vector<ScriptBinding> list;
    return list;
}

}  // namespace

void ScriptBindingRegistry::Add(const std::string& name, ScriptBindingRoutine routine)
{
    if (Find(name) == nullptr) {
        registrations().push_back({name, routine});
    }
}

ScriptBindingRoutine ScriptBindingRegistry::Find(const std::string& name)
{
    for (const ScriptBinding& binding : registrations()) {
        if (binding.name == name) {
            return binding.routine;
        }
    }
    return nullptr;
}

const std::vector<ScriptBinding>& ScriptBindingRegistry::All()
{
    return registrations();
}
